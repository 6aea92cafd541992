// SmxUrlFuzz.cpp: made-up text split as a URL and read as a response status line by the sound library's
// network stream helpers; what they accept must fit its buffers and name a port of 16 bits.
#include "Smx/src/SmxUrl.h"

#include <cstdint>
#include <cstring>
#include <string>

using namespace Smx;

int SmxUrlFuzzOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    ParsedUrl u;
    if (parseUrl(text.c_str(), &u) == RESULT_OK) {
        if (strlen(u.host) >= sizeof u.host || strlen(u.path) >= sizeof u.path || u.path[0] != '/' ||
            u.port < 1 || u.port > 65535)
            __builtin_trap();
    }
    int protocol = 0, status = 0;
    parseStatusLine(text.data(), int(text.size()), &protocol, &status);
    char out[64];
    base64Encode(text.c_str(), out, sizeof out);
    return 0;
}
