// Base64.cpp: the Base64 encoder and the decoder that reads outside text.
#include "Base/Services/Base64.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"

namespace {

// A character's index here is its 6-bit value. The encoder indexes this string directly and the
// decode table is built by inverting it, so the order of the characters must not change.
constexpr char s_alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Value of a character that ends the data: "=" and everything outside the alphabet.
constexpr uint8_t END = 0xFF;

// Built at compile time with an entry for each possible byte, so a lookup needs no range check as
// long as the character is cast to uint8_t first. END is filled in before the alphabet overwrites
// its 64 entries.
struct SDecodeTable {
    uint8_t value[256];
    constexpr SDecodeTable() : value() {
        for (unsigned c = 0; c < 256; ++c) value[c] = END;
        for (unsigned k = 0; k < 64; ++k) value[(uint8_t)s_alphabet[k]] = (uint8_t)k;
        value[(uint8_t)'-'] = 63; // read like "/"
    }
};
constexpr SDecodeTable s_decode;

} // namespace

// An upper bound that includes the terminating zero: 1 byte gives 1 + 4 = 5, exactly "xx==" and
// the zero, while 3 bytes give 8 although 5 are written. The 64-bit product keeps a large size
// from wrapping before the assert sees it.
unsigned Base64EncodeSize(unsigned sourceBytes) {
    uint64_t chars = (uint64_t)sourceBytes * 4 / 3 + 4;
    ASSERT(chars <= 0xFFFFFFFFu);
    return (unsigned)chars;
}

// Rounds up generously: 4 characters ask for 6 bytes though they decode to at most 3. Base64Decode
// asserts this size, so a buffer of the exact decoded length is refused.
unsigned Base64DecodeSize(unsigned sourceChars) {
    return (unsigned)((uint64_t)sourceChars * 3 / 4 + 3);
}

unsigned Base64Encode(const void* source, unsigned sourceBytes, char* dest, unsigned destChars) {
    const uint8_t* srcData = (const uint8_t*)source;
    char* dstData = dest;
    ASSERT(srcData);
    ASSERT(destChars >= Base64EncodeSize(sourceBytes));
    ASSERT(dstData);
    char* out = dest;
    unsigned left = sourceBytes;
    for (; left >= 3; left -= 3, srcData += 3) {
        uint32_t group = (uint32_t)srcData[0] << 16 | (uint32_t)srcData[1] << 8 | srcData[2];
        *out++ = s_alphabet[group >> 18];
        *out++ = s_alphabet[(group >> 12) & 63];
        *out++ = s_alphabet[(group >> 6) & 63];
        *out++ = s_alphabet[group & 63];
    }
    // The missing low bytes count as zero bits. The single byte 0x4D gives the values 19 and 16,
    // hence "TQ==".
    if (left) {
        uint32_t group = (uint32_t)srcData[0] << 16 | (left == 2 ? (uint32_t)srcData[1] << 8 : 0);
        *out++ = s_alphabet[group >> 18];
        *out++ = s_alphabet[(group >> 12) & 63];
        *out++ = left == 2 ? s_alphabet[(group >> 6) & 63] : '=';
        *out++ = '=';
    }
    *out++ = 0;
    // The count includes the terminating zero, so one source byte returns 5.
    return (unsigned)(out - dest);
}

unsigned Base64Decode(const char* source, unsigned sourceChars, void* dest, unsigned destBytes) {
    const char* srcData = source;
    uint8_t* dstData = (uint8_t*)dest;
    ASSERT(srcData);
    ASSERT(destBytes >= Base64DecodeSize(sourceChars));
    ASSERT(dstData);
    uint8_t* out = dstData;
    unsigned at = 0;
    // Comparing the remainder avoids the overflow that at + 4 could have near the 32-bit limit.
    for (; sourceChars - at >= 4; at += 4) {
        const uint8_t c1 = s_decode.value[(uint8_t)source[at]];
        const uint8_t c2 = s_decode.value[(uint8_t)source[at + 1]];
        const uint8_t c3 = s_decode.value[(uint8_t)source[at + 2]];
        const uint8_t c4 = s_decode.value[(uint8_t)source[at + 3]];
        // Why: an end marker among the first two characters is malformed text; forming a byte from it would
        // hand the caller a byte that the text never held, so the data ends before it.
        if (c1 == END || c2 == END) {
            LogMsg(LOG_ERROR, "Base64Decode: character %u is not Base64; kept the %u bytes before it",
                   c1 == END ? at : at + 1, (unsigned)(out - dstData));
            return (unsigned)(out - dstData);
        }
        *out++ = (uint8_t)(c1 << 2 | c2 >> 4);
        // An end marker in the last two places finishes the data, even if more groups follow.
        // "TQ==" yields one byte, and a valid third character yields a second.
        if (c3 == END || c4 == END) {
            if (c3 != END) *out++ = (uint8_t)(c2 << 4 | c3 >> 2);
            const unsigned bad = c3 == END ? at + 2 : at + 3;
            // Proper "=" padding ends silently; in "TQ=x" the character at + 3 is logged, but the
            // decoded byte is kept.
            if (source[bad] != '=' || (c3 == END && source[at + 3] != '='))
                LogMsg(LOG_ERROR, "Base64Decode: character %u is not Base64; kept the %u bytes before it",
                       source[bad] != '=' ? bad : at + 3, (unsigned)(out - dstData));
            return (unsigned)(out - dstData);
        }
        *out++ = (uint8_t)(c2 << 4 | c3 >> 2);
        *out++ = (uint8_t)(c3 << 6 | c4);
    }
    // Reached only when no group held an end marker; 6 characters decode the first 4 and drop 2.
    if (at < sourceChars)
        LogMsg(LOG_ERROR, "Base64Decode: ignored %u characters after the last group of 4", sourceChars - at);
    return (unsigned)(out - dstData);
}
