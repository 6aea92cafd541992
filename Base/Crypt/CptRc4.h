// CptRc4.h: the RC4 stream cipher's state and the derivation of an RC4 key from short key material.
#pragma once

#include "Base/Rtl/Types.h"

// i and j are kept in 32 bits and used modulo 256.
struct CptRc4State {
    uint32_t i;
    uint32_t j;
    uint8_t s[256];
};

// Runs the key schedule over bytes (>= 1) of key, used cyclically.
void CptRc4Init(CptRc4State* state, unsigned bytes, const uint8_t* key);

// dest = source XOR the next bytes of keystream; dest may equal source (not overlap it otherwise).
void CptRc4Process(CptRc4State* state, unsigned bytes, const uint8_t* source, uint8_t* dest);

// Folds bytes (>= 1) of material into 20 bytes and mixes them with the first five steps of the SHA-1 round,
// the words themselves receiving the feed-forward; writes the 20-byte key.
void CptRc4DeriveKey(unsigned bytes, const uint8_t* material, uint8_t key[20]);
