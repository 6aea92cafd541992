// DiagLineSplitterFuzz.cpp: the line splitter over command output read in arbitrary pieces: the report gets
// every byte once, in order, and each piece it gets ends a line or fills a whole block, but for the last.
#include "Net/DiagLib/DiagLocal.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

std::string s_got;
bool s_badPiece;

void OnAppend(const char* data, size_t bytes) {
    if (bytes == 0 || (data[bytes - 1] != '\n' && bytes != CDiagLineSplitter::BLOCK_BYTES)) s_badPiece = true;
    s_got.append(data, bytes);
}

} // namespace

int DiagLineSplitterFuzzOneInput(const uint8_t* data, size_t size) {
    // Each piece: one length byte (times 64, so that blocks fill up), then that many bytes of output.
    s_got.clear();
    s_badPiece = false;
    DiagSetAppendHook(OnAppend);
    CDiagText report;
    CDiagLineSplitter splitter;
    std::string sent;
    size_t at = 0;
    while (at < size) {
        size_t want = (size_t)data[at++] * 64 + 1;
        while (want && at < size) {
            unsigned space;
            char* into = splitter.Space(&space);
            const size_t take = std::min({want, (size_t)space, size - at});
            memcpy(into, data + at, take);
            splitter.Commit((unsigned)take, &report);
            sent.append((const char*)data + at, take);
            at += take;
            want -= take;
        }
    }
    const bool badBeforeFinish = s_badPiece;
    splitter.Finish(&report);
    DiagSetAppendHook(nullptr);
    if (badBeforeFinish || s_got != sent || report.Text() != sent) abort();
    return 0;
}
