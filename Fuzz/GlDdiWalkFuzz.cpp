// GlDdiWalkFuzz.cpp: the GL ES 3 back end's walk over made-up command buffers with every handler stubbed:
// the walk must end, and nothing outside the buffer may be read (the buffer is an exact heap copy, so the
// address sanitiser sees any read past it). Each record the stub receives is read in full.
//
// Input: the buffer's bytes as they stand.
#include "Base/Rtl/Assert.h"
#include "Engine/Gr/Gles3/GlDdi.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

struct Seen {
    const uint8_t* begin;
    const uint8_t* end;
    uint32_t records;
    uint32_t sum;
};

uint32_t ReadWhole(const DdiCmd& cmd, void* param) {
    Seen* seen = (Seen*)param;
    const uint8_t* at = (const uint8_t*)&cmd;
    ASSERT(at >= seen->begin && at + cmd.bytes <= seen->end);
    for (uint32_t i = 0; i < cmd.bytes; ++i) seen->sum += at[i];
    ++seen->records;
    return cmd.type % 10;
}

} // namespace

int GlDdiWalkFuzzOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 16) return 0;
    uint8_t* buffer = new uint8_t[size ? size : 1];
    if (size) memcpy(buffer, data, size);
    Seen seen = {buffer, buffer + size, 0, 0};
    const uint32_t status = DdiWalk(buffer, (uint32_t)size, ReadWhole, &seen);
    ASSERT(status < 10);
    // Why: every record is at least 8 bytes, so a walk that ends has seen no more than that many.
    ASSERT(seen.records <= size / 8);
    delete[] buffer;
    return 0;
}
