// CptSha.h: SHA-1 and SHA-256 over pieces of data, with the processor's hash instructions where it has them.
#pragma once

#include "Base/Rtl/Types.h"

struct CptSha1Ctx {
    uint64_t bits; // message length so far
    uint32_t state[5];
    uint32_t used; // bytes waiting in block
    uint8_t block[64];
};

struct CptSha256Ctx {
    uint64_t bits;
    uint32_t state[8];
    uint32_t used;
    uint8_t block[64];
};

// Init, then Update for each piece in order (buffer may be null when bytes is 0), then Final, which writes
// the digest and clears the context. One context per thread at a time.
void CptSha1Init(CptSha1Ctx* shsInfo);
void CptSha1Update(CptSha1Ctx* shsInfo, const void* buffer, unsigned bytes);
void CptSha1Final(CptSha1Ctx* shsInfo, uint8_t digest[20]); // H0 to H4, each little-endian

void CptSha256Init(CptSha256Ctx* ctx);
void CptSha256Update(CptSha256Ctx* ctx, const void* buffer, unsigned bytes);
void CptSha256Final(CptSha256Ctx* ctx, uint8_t digest[32]); // the standard big-endian byte order
