// CptRc4.cpp: RC4 and the derivation of its key from short key material.
#include "Base/Crypt/CptRc4.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Mem.h"

#include <cstring>

namespace {

uint32_t RotlKeyWord(uint32_t value, unsigned bits) {
    return (value << bits) | (value >> (32 - bits));
}

uint32_t LoadKeyWord(const uint8_t* p) {
    return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

void StoreKeyWord(uint8_t* p, uint32_t value) {
    p[0] = (uint8_t)value;
    p[1] = (uint8_t)(value >> 8);
    p[2] = (uint8_t)(value >> 16);
    p[3] = (uint8_t)(value >> 24);
}

} // namespace

void CptRc4Init(CptRc4State* state, unsigned bytes, const uint8_t* key) {
    ASSERT(bytes);
    ASSERT(key);
    for (unsigned k = 0; k < 256; ++k) state->s[k] = (uint8_t)k;
    uint8_t j = 0;
    unsigned pos = 0;
    for (unsigned k = 0; k < 256; ++k) {
        uint8_t a = state->s[k];
        j = (uint8_t)(j + a + key[pos]);
        if (++pos == bytes) pos = 0;
        state->s[k] = state->s[j];
        state->s[j] = a;
    }
    state->i = 0;
    state->j = 0;
}

void CptRc4Process(CptRc4State* state, unsigned bytes, const uint8_t* source, uint8_t* dest) {
    static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "keystream bytes are packed low byte first");
    uint8_t* s = state->s;
    unsigned i = state->i & 255, j = state->j & 255;
    unsigned n = 0;
    // Eight keystream bytes are gathered into one word and applied with one load and one store, which keeps
    // the memory traffic off the permutation's loads and stores.
    for (; n + 8 <= bytes; n += 8) {
        uint64_t stream = 0;
#pragma GCC unroll 8
        for (unsigned k = 0; k < 8; ++k) {
            i = (i + 1) & 255;
            unsigned a = s[i];
            j = (j + a) & 255;
            unsigned b = s[j];
            s[j] = (uint8_t)a;
            s[i] = (uint8_t)b;
            stream |= (uint64_t)s[(a + b) & 255] << (8 * k);
        }
        uint64_t word;
        memcpy(&word, source + n, sizeof(word));
        word ^= stream;
        memcpy(dest + n, &word, sizeof(word));
    }
    for (; n < bytes; ++n) {
        i = (i + 1) & 255;
        unsigned a = s[i];
        j = (j + a) & 255;
        unsigned b = s[j];
        s[j] = (uint8_t)a;
        s[i] = (uint8_t)b;
        dest[n] = source[n] ^ s[(a + b) & 255];
    }
    state->i = i;
    state->j = j;
}

void CptRc4DeriveKey(unsigned bytes, const uint8_t* material, uint8_t key[20]) {
    ASSERT(bytes);
    ASSERT(material);
    uint8_t fold[20];
    for (unsigned k = 0; k < 20; ++k) fold[k] = material[k % bytes];
    for (unsigned k = 20; k < bytes; ++k) fold[k % 20] ^= material[k];

    uint32_t x[5];
    for (unsigned k = 0; k < 5; ++k) x[k] = LoadKeyWord(fold + 4 * k);
    uint32_t a = 0x67452301u, b = 0xEFCDAB89u, c = 0x98BADCFEu, d = 0x10325476u, e = 0xC3D2E1F0u;
    for (unsigned t = 0; t < 5; ++t) {
        uint32_t temp = RotlKeyWord(a, 5) + ((b & c) | (~b & d)) + e + 0x5A827999u + x[t];
        e = d;
        d = c;
        c = RotlKeyWord(b, 30);
        b = a;
        a = temp;
    }
    // The key words themselves, not the initial values, receive the feed-forward.
    x[0] += a;
    x[1] += b;
    x[2] += c;
    x[3] += d;
    x[4] += e;
    for (unsigned k = 0; k < 5; ++k) StoreKeyWord(key + 4 * k, x[k]);

    // Why: the folded material and the mixing words are the key in other forms.
    MemZeroSecure(fold, sizeof(fold));
    MemZeroSecure(x, sizeof(x));
}
