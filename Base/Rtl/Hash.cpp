// Hash.cpp: the byte-string hash and the string hashes.
#include "Base/Rtl/Hash.h"

// With 0 bytes the loop does not run and the result is HASH_DATA_SEED.
uint32_t HashData(const void* data, unsigned bytes) {
    ASSERT(data || !bytes);
    const uint8_t* byte = static_cast<const uint8_t*>(data);
    uint32_t h = HASH_DATA_SEED;
    for (unsigned i = 0; i < bytes; ++i) h = HashStep(h, byte[i]);
    return h;
}

namespace {

constexpr uint32_t STR_HASH_MIX[16] = {
    0x92B9A528, 0x25D4FC88, 0xEDCBEFB8, 0x51063A80, 0x91341C61, 0x0261229D, 0x726F48ED, 0xCE1C088C,
    0x76253EB5, 0x31E3A0DE, 0xA2AAD215, 0xCA7D6D27, 0xA5F98970, 0x0541C365, 0x3C14FF04, 0x5056AF4F,
};

// c is the character's 32-bit value: narrow ones sign-extended, wide ones zero-extended.
template <bool FOLD, typename CH> uint32_t StrHashOf(const CH* text, unsigned maxChars) {
    ASSERT(text);
    uint32_t s = 0xE2C15C9D, r = 0x325D1EAE, a = 0x2170A28A;
    // The limit is tested before the character is read, so a text of maxChars characters needs no
    // terminator. An empty text returns the start value of r.
    for (; maxChars && *text; --maxChars, ++text) {
        CH ch = *text;
        if (FOLD && ch >= 'a' && ch <= 'z') ch = (CH)(ch - ('a' - 'A'));
        uint32_t c;
        // Plain char is signed or unsigned by platform; the cast makes the hash the same on both.
        // Narrow and wide texts agree while their characters are below 0x80.
        if constexpr (sizeof(CH) == 1)
            c = (uint32_t)(int32_t)(signed char)ch;
        else
            c = (uint32_t)ch;
        s = c ^ (s << 3);
        // The index takes the character's low four bits, with bit 3 flipped when the previous s
        // was odd: a leading "A" (0x41) picks entry 9.
        a += STR_HASH_MIX[s & 15];
        r ^= a + s;
    }
    return r;
}

} // namespace

uint32_t StrHash(const char* text, unsigned maxChars) {
    return StrHashOf<false>(text, maxChars);
}
uint32_t StrHash(const wchar* text, unsigned maxChars) {
    return StrHashOf<false>(text, maxChars);
}
uint32_t StrHashI(const char* text, unsigned maxChars) {
    return StrHashOf<true>(text, maxChars);
}
uint32_t StrHashI(const wchar* text, unsigned maxChars) {
    return StrHashOf<true>(text, maxChars);
}
