// MdlDelta.cpp: the word and dword delta codecs of compressed model files.
#include "Engine/Model/MdlDelta.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"

namespace {

// Level is the number of bytes read before the failure for a missing byte (0, 1 or 2), and 3 for a
// third byte with bits out of range.
unsigned WordFail(int level) {
    LogMsg(LOG_ERROR, "ExpandSignedDeltaVLEToWord() parse error lvl(%d)", level);
    return 0;
}

unsigned DwordFail(int level) {
    LogMsg(LOG_ERROR, "ExpandUnsignedDeltaDeltaVLEToDword() parse error lvl(%d)", level);
    return 0;
}

// One dword form: its magnitude and its up bit. Answers the failure level, -1 for a missing first byte
// (not logged), or 6 for success.
int ReadDword(const uint8_t** cursor, const uint8_t* end, uint32_t* magnitude, bool* up) {
    const uint8_t* at = *cursor;
    if (at >= end) return -1;
    uint8_t byte = *at++;
    uint32_t value = byte & 0x3F;
    *up = (byte & 0x40) != 0;
    // Bytes 1 to 3 carry 7 bits each at shifts 6, 13 and 20; byte 4 the top 5 bits at 27.
    int level = 0;
    // Level counts the continuation bytes already taken, so running out at shift 6 answers 0 and
    // at shift 27 answers 3. Bytes 0xC5 0x02 read as 5 with the up bit set, then 2 << 6, giving
    // magnitude 133.
    for (unsigned shift = 6; byte & 0x80; shift += 7, ++level) {
        if (at >= end) {
            *cursor = at;
            return level;
        }
        byte = *at++;
        if (shift == 27) {
            // Only bits 27 to 31 are left, so bits 5 to 7 must be clear. That covers the
            // continuation bit too, which is why the number ends here.
            if (byte & 0xE0) {
                *cursor = at;
                return 4;
            }
            value |= (uint32_t)byte << 27;
            break;
        }
        value |= (uint32_t)(byte & 0x7F) << shift;
    }
    *cursor = at;
    *magnitude = value;
    return 6;
}

} // namespace

unsigned ExpandSignedDeltaVLEToWord(const uint8_t** cursor, const uint8_t* end, uint16_t* result,
                                    uint16_t previous) {
    const uint8_t* at = *cursor;
    if (at >= end) return WordFail(0);
    uint8_t byte = *at++;
    // Bit 6 means the opposite of the dword form: set, it steps down. Byte 0x43 with previous 10
    // gives 7.
    uint32_t magnitude = byte & 0x3F;
    const bool subtract = (byte & 0x40) != 0;
    if (byte & 0x80) {
        if (at >= end) {
            *cursor = at;
            return WordFail(1);
        }
        byte = *at++;
        magnitude |= (uint32_t)(byte & 0x7F) << 6;
        if (byte & 0x80) {
            if (at >= end) {
                *cursor = at;
                return WordFail(2);
            }
            byte = *at++;
            // 6 + 7 + 3 bits fill the 16-bit range, so a third byte above 7 is refused.
            if (byte & 0xF8) {
                *cursor = at;
                return WordFail(3);
            }
            magnitude |= (uint32_t)byte << 13;
        }
    }
    *cursor = at;
    *result = (uint16_t)(subtract ? previous - magnitude : previous + magnitude);
    return 1;
}

unsigned ExpandUnsignedDeltaDeltaVLEToDword(uint32_t** out, const uint8_t** cursor, const uint8_t* end,
                                            unsigned count) {
    uint32_t* values = *out;
    // With both at 0 the first prediction is 0, so the first value is its own magnitude.
    uint32_t last = 0, beforeLast = 0;
    for (unsigned i = 0; i < count; ++i) {
        uint32_t magnitude = 0;
        bool up = false;
        const int level = ReadDword(cursor, end, &magnitude, &up);
        if (level < 0) return 0;
        if (level < 6) return DwordFail(level);
        // Holds because a value below last is refused before the pair moves on.
        ASSERT(last >= beforeLast);
        // Continues the last step: after 10 and 14 the prediction is 18, and a magnitude of 3 down
        // gives 15. The arithmetic is modulo 2^32; a result that ends up below last is caught by
        // the test after it.
        const uint32_t prediction = last + (last - beforeLast);
        const uint32_t value = up ? prediction + magnitude : prediction - magnitude;
        if (value < last) {
            LogMsg(LOG_ERROR, "ExpandUnsignedDeltaDeltaVLEToDword() decomp error %u %u %u %u", value, last,
                   beforeLast, magnitude);
            return DwordFail(5);
        }
        values[i] = value;
        beforeLast = last;
        last = value;
    }
    *out = values + count;
    return 1;
}
