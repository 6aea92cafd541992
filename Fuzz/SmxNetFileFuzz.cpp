// SmxNetFileFuzz.cpp: a network file reading a made-up server response through a scripted socket: the
// status line, headers, redirects (every connection gets the same bytes), chunk sizes and ICY metadata
// blocks; the body is then read and sought forward until it ends.
#include "Smx/src/SmxFileNet.h"
#include "Smx/src/SmxLog.h"
#include "Smx/src/SmxNet.h"

#include <cstdint>
#include <vector>

using namespace Smx;

namespace {

std::vector<uint8_t> s_response;

void Quiet(const char*) {}

Result ScriptedConnect(const char*, unsigned, NetSocket** out) {
    *out = netScripted(s_response.data(), unsigned(s_response.size()));
    return *out ? RESULT_OK : RESULT_OUT_OF_MEMORY;
}

} // namespace

int SmxNetFileFuzzOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 16)) return 0;
    logSetHandler(Quiet);
    netSetConnectForTests(ScriptedConnect);
    s_response.assign(data, data + size);
    NetFile file;
    unsigned length = 0;
    if (file.deviceOpen("http://radio.test/stream.mp3", &length) == RESULT_OK) {
        uint8_t buffer[5000];
        unsigned got = 0;
        for (int i = 0; i < 64 && file.deviceRead(buffer, sizeof buffer, &got) == RESULT_OK; ++i) {
            if (got != sizeof buffer) __builtin_trap();
            file.deviceSeek(file.bytesRead + 100);
        }
        Metadata* tags = nullptr;
        file.getTags(&tags);
    }
    file.deviceClose();
    return 0;
}
