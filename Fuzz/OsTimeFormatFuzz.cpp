// OsTimeFormatFuzz.cpp: the locale time format's mapping over arbitrary format strings and buffer sizes: the
// pattern is always terminated inside its buffer and nothing past the buffer is written; the clock flags of
// any pattern (the mapped one and the raw input) stay within their three bits and never ask for the 24-hour
// clock and the meridiem together, which the clock's formatter refuses.
//
// Input: byte 0 the pattern buffer's size (0 to 255); the rest the format, cut at the first 0 byte.
#include "Base/Os/Win32/OsSysLocal.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr uint8_t OS_TIME_FUZZ_CANARY = 0xA5;
constexpr size_t OS_TIME_FUZZ_GUARD = 64;

void OsTimeFuzzCheckFlags(unsigned flags) {
    if (flags > 7) abort();
    if ((flags & 3) == 3) abort();
}

} // namespace

int OsTimeFormatFuzzOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > 4096) return 0;
    const unsigned bytes = data[0];
    const std::string format((const char*)data + 1, strnlen((const char*)data + 1, size - 1));

    uint8_t buffer[256 + OS_TIME_FUZZ_GUARD];
    memset(buffer, OS_TIME_FUZZ_CANARY, sizeof(buffer));
    char* pattern = (char*)buffer;
    OsTimePatternOfFormat(format.c_str(), pattern, bytes);
    for (size_t i = bytes; i < sizeof(buffer); ++i)
        if (buffer[i] != OS_TIME_FUZZ_CANARY) abort();
    if (bytes) {
        if (!memchr(pattern, 0, bytes)) abort();
        OsTimeFuzzCheckFlags(OsTimeClockFormatOfPattern(pattern));
    }
    OsTimeFuzzCheckFlags(OsTimeClockFormatOfPattern(format.c_str()));
    return 0;
}
