// CptSha.cpp: SHA-1 and SHA-256 (FIPS 180-4), portable block functions and ones on the x86 SHA extensions.
#include "Base/Crypt/CptSha.h"

#include "Base/Crypt/CptShaLocal.h"
#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Mem.h"

#include <atomic>
#include <cpuid.h>
#include <immintrin.h>

namespace {

// Hashes a message given in pieces with SHA-1 or SHA-256. Init sets the starting state, each
// non-empty Update goes to Absorb, which gathers 64-byte blocks, and Final has Pad close the
// message before it writes the digest. Absorb and Pad serve both hashes because the block function
// comes in as a pointer, picked anew on each call from the processor's features and a process-wide
// switch. The portable and accelerated functions take and leave the state as plain words in the
// same order, so a message may begin with one and end with the other.
typedef void (*FBlocks)(uint32_t* state, const uint8_t* data, size_t blocks);

// bits must be 1 to 31: with 0 the right shift would be by 32, which is undefined for a 32-bit
// value.
uint32_t Rotl(uint32_t value, unsigned bits) {
    return (value << bits) | (value >> (32 - bits));
}
uint32_t Rotr(uint32_t value, unsigned bits) {
    return (value >> bits) | (value << (32 - bits));
}

// Reading byte by byte needs no alignment, and the casts keep a top byte of 0x80 or more from
// shifting into an int's sign bit. Bytes 61 62 63 80 give 0x61626380.
uint32_t LoadBe32(const uint8_t* p) {
    return (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | (uint32_t)p[3];
}

void StoreBe32(uint8_t* p, uint32_t value) {
    p[0] = (uint8_t)(value >> 24);
    p[1] = (uint8_t)(value >> 16);
    p[2] = (uint8_t)(value >> 8);
    p[3] = (uint8_t)value;
}

void StoreLe32(uint8_t* p, uint32_t value) {
    p[0] = (uint8_t)value;
    p[1] = (uint8_t)(value >> 8);
    p[2] = (uint8_t)(value >> 16);
    p[3] = (uint8_t)(value >> 24);
}

// Kept in round order, because Sha256Step loads four neighbours at once from 4 * G; its load is
// unaligned, so the array needs no special alignment.
const uint32_t s_sha256K[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2,
};

// Portable block functions.

void Sha1Blocks(uint32_t* state, const uint8_t* data, size_t blocks) {
    for (; blocks; --blocks, data += 64) {
        uint32_t w[80];
        for (unsigned t = 0; t < 16; ++t) w[t] = LoadBe32(data + 4 * t);
        // Each word needs words 3, 8, 14 and 16 places back, so the schedule must be filled in
        // rising order; w[16] comes from w[13], w[8], w[2] and w[0].
        for (unsigned t = 16; t < 80; ++t) w[t] = Rotl(w[t - 3] ^ w[t - 8] ^ w[t - 14] ^ w[t - 16], 1);
        uint32_t a = state[0], b = state[1], c = state[2], d = state[3], e = state[4];
        for (unsigned t = 0; t < 80; ++t) {
            uint32_t f, k;
            if (t < 20) {
                f = (b & c) | (~b & d);
                k = 0x5A827999u;
            } else if (t < 40) {
                f = b ^ c ^ d;
                k = 0x6ED9EBA1u;
            } else if (t < 60) {
                f = (b & c) | (b & d) | (c & d);
                k = 0x8F1BBCDCu;
            } else {
                f = b ^ c ^ d;
                k = 0xCA62C1D6u;
            }
            uint32_t temp = Rotl(a, 5) + f + e + k + w[t];
            // The shift runs from e up to a so that each variable takes its neighbour's old value;
            // temp is computed first because it needs all five old values.
            e = d;
            d = c;
            c = Rotl(b, 30);
            b = a;
            a = temp;
        }
        // Adding the working variables to the state they started from chains the blocks: the next
        // block starts from these sums.
        state[0] += a;
        state[1] += b;
        state[2] += c;
        state[3] += d;
        state[4] += e;
        // Why: the schedule holds the message, which may be a secret.
        MemZeroSecure(w, sizeof(w));
    }
}

// Same shape as Sha1Blocks: expand 16 message words, run the rounds on a copy of the state, then
// add the copy back. With blocks 0 the state stays as it was.
void Sha256Blocks(uint32_t* state, const uint8_t* data, size_t blocks) {
    for (; blocks; --blocks, data += 64) {
        uint32_t w[64];
        for (unsigned t = 0; t < 16; ++t) w[t] = LoadBe32(data + 4 * t);
        for (unsigned t = 16; t < 64; ++t) {
            uint32_t s0 = Rotr(w[t - 15], 7) ^ Rotr(w[t - 15], 18) ^ (w[t - 15] >> 3);
            uint32_t s1 = Rotr(w[t - 2], 17) ^ Rotr(w[t - 2], 19) ^ (w[t - 2] >> 10);
            w[t] = w[t - 16] + s0 + w[t - 7] + s1;
        }
        uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
        uint32_t e = state[4], f = state[5], g = state[6], h = state[7];
        for (unsigned t = 0; t < 64; ++t) {
            uint32_t s1 = Rotr(e, 6) ^ Rotr(e, 11) ^ Rotr(e, 25);
            uint32_t t1 = h + s1 + ((e & f) ^ (~e & g)) + s_sha256K[t] + w[t];
            uint32_t s0 = Rotr(a, 2) ^ Rotr(a, 13) ^ Rotr(a, 22);
            uint32_t t2 = s0 + ((a & b) ^ (a & c) ^ (b & c));
            h = g;
            g = f;
            f = e;
            // e must take d + t1 before the next line overwrites d with c.
            e = d + t1;
            d = c;
            c = b;
            b = a;
            a = t1 + t2;
        }
        state[0] += a;
        state[1] += b;
        state[2] += c;
        state[3] += d;
        state[4] += e;
        state[5] += f;
        state[6] += g;
        state[7] += h;
        MemZeroSecure(w, sizeof(w));
    }
}

// Block functions on the SHA extensions. Four rounds per step; the message schedule runs a few steps ahead
// in four registers that take turns.

#define CPT_SHA_TARGET __attribute__((target("sha,sse4.1,ssse3")))

// SHA-1 rounds 4g .. 4g + 3. e0 and e1 take turns holding the next E.
template <int G> CPT_SHA_TARGET inline void Sha1Step(__m128i& abcd, __m128i& e0, __m128i& e1, __m128i* msg) {
    // The roles swap with the parity of G, so what one step leaves in next is what the following
    // step finds in current.
    __m128i& current = G % 2 ? e1 : e0;
    __m128i& next = G % 2 ? e0 : e1;
    // The first step has E itself in the top lane and just adds the words. Later steps hold an
    // earlier A there, which becomes E only after the rotation by 30 that sha1nexte does while
    // adding.
    if (G == 0)
        current = _mm_add_epi32(current, msg[0]);
    else
        current = _mm_sha1nexte_epu32(current, msg[G % 4]);
    // Must come before the rounds change abcd: its A, in the top lane, is the source of E four
    // rounds later.
    next = abcd;
    // A register is turned into the words 16 places later over three steps: msg1, then the xor,
    // then msg2. Words 16 to 19 replace msg[0] with msg1 at G = 1, the xor at G = 2 and msg2 at G
    // = 3, just in time for G = 4. The limits on G stop the work once words 76 to 79 are made.
    if (G >= 3 && G <= 18) msg[(G + 1) % 4] = _mm_sha1msg2_epu32(msg[(G + 1) % 4], msg[G % 4]);
    // G / 5 selects the round function and constant: steps 0 to 4 are rounds 0 to 19 and give 0,
    // steps 15 to 19 give 3. It must be a compile-time constant, hence the template.
    abcd = _mm_sha1rnds4_epu32(abcd, current, G / 5);
    if (G >= 1 && G <= 16) msg[(G + 3) % 4] = _mm_sha1msg1_epu32(msg[(G + 3) % 4], msg[G % 4]);
    if (G >= 2 && G <= 17) msg[(G + 2) % 4] = _mm_xor_si128(msg[(G + 2) % 4], msg[G % 4]);
}

CPT_SHA_TARGET void Sha1BlocksAccel(uint32_t* state, const uint8_t* data, size_t blocks) {
    // Reverses all 16 bytes, which makes the words big-endian and also puts the earliest word in
    // the top lane, where the SHA-1 instructions expect it.
    const __m128i mask = _mm_set_epi64x(0x0001020304050607LL, 0x08090a0b0c0d0e0fLL);
    // 0x1B reverses the four lanes, so A lands in the top one.
    __m128i abcd = _mm_shuffle_epi32(_mm_loadu_si128((const __m128i*)state), 0x1B);
    __m128i e0 = _mm_set_epi32((int)state[4], 0, 0, 0);
    for (; blocks; --blocks, data += 64) {
        const __m128i abcdSave = abcd, eSave = e0;
        __m128i e1;
        __m128i msg[4];
        for (unsigned k = 0; k < 4; ++k)
            msg[k] = _mm_shuffle_epi8(_mm_loadu_si128((const __m128i*)(data + 16 * k)), mask);
        Sha1Step<0>(abcd, e0, e1, msg);
        Sha1Step<1>(abcd, e0, e1, msg);
        Sha1Step<2>(abcd, e0, e1, msg);
        Sha1Step<3>(abcd, e0, e1, msg);
        Sha1Step<4>(abcd, e0, e1, msg);
        Sha1Step<5>(abcd, e0, e1, msg);
        Sha1Step<6>(abcd, e0, e1, msg);
        Sha1Step<7>(abcd, e0, e1, msg);
        Sha1Step<8>(abcd, e0, e1, msg);
        Sha1Step<9>(abcd, e0, e1, msg);
        Sha1Step<10>(abcd, e0, e1, msg);
        Sha1Step<11>(abcd, e0, e1, msg);
        Sha1Step<12>(abcd, e0, e1, msg);
        Sha1Step<13>(abcd, e0, e1, msg);
        Sha1Step<14>(abcd, e0, e1, msg);
        Sha1Step<15>(abcd, e0, e1, msg);
        Sha1Step<16>(abcd, e0, e1, msg);
        Sha1Step<17>(abcd, e0, e1, msg);
        Sha1Step<18>(abcd, e0, e1, msg);
        Sha1Step<19>(abcd, e0, e1, msg);
        // Step 19 is odd, so e0 holds the abcd from before the last four rounds. sha1nexte rotates
        // its A into the final E and adds the saved E in one go, leaving e0 ready for the next
        // block's step 0.
        e0 = _mm_sha1nexte_epu32(e0, eSave);
        abcd = _mm_add_epi32(abcd, abcdSave);
    }
    _mm_storeu_si128((__m128i*)state, _mm_shuffle_epi32(abcd, 0x1B));
    state[4] = (uint32_t)_mm_extract_epi32(e0, 3);
}

// SHA-256 rounds 4g .. 4g + 3 on the state halves {A, B, E, F} and {C, D, G, H}.
template <int G> CPT_SHA_TARGET inline void Sha256Step(__m128i& abef, __m128i& cdgh, __m128i* msg) {
    __m128i words = _mm_add_epi32(msg[G % 4], _mm_loadu_si128((const __m128i*)(s_sha256K + 4 * G)));
    // Does two rounds with the low two words. The result is the new {A, B, E, F} although it sits
    // in cdgh, and the old abef now serves as {C, D, G, H}; the second call swaps the roles back,
    // so the names are right again after four rounds.
    cdgh = _mm_sha256rnds2_epu32(cdgh, abef, words);
    if (G >= 3 && G <= 14) {
        __m128i& ahead = msg[(G + 1) % 4];
        // Adds the words 7 places back: for G = 3, words 9 to 12 join the sums for words 16 to 19.
        // This has to run before the msg1 line below, which overwrites msg[(G + 3) % 4] while its
        // plain words are still needed here.
        ahead = _mm_add_epi32(ahead, _mm_alignr_epi8(msg[G % 4], msg[(G + 3) % 4], 4));
        ahead = _mm_sha256msg2_epu32(ahead, msg[G % 4]);
    }
    // 0x0E moves the upper two words into the low lanes, the only ones the instruction reads.
    abef = _mm_sha256rnds2_epu32(abef, cdgh, _mm_shuffle_epi32(words, 0x0E));
    if (G >= 1 && G <= 12) msg[(G + 3) % 4] = _mm_sha256msg1_epu32(msg[(G + 3) % 4], msg[G % 4]);
}

CPT_SHA_TARGET void Sha256BlocksAccel(uint32_t* state, const uint8_t* data, size_t blocks) {
    // Swaps the bytes within each word but leaves the word order alone, unlike the SHA-1 mask:
    // here the earliest word belongs in the lowest lane.
    const __m128i mask = _mm_set_epi64x(0x0c0d0e0f08090a0bLL, 0x0405060700010203LL);
    __m128i dcba = _mm_shuffle_epi32(_mm_loadu_si128((const __m128i*)state), 0xB1);
    __m128i hgfe = _mm_shuffle_epi32(_mm_loadu_si128((const __m128i*)(state + 4)), 0x1B);
    // The instructions want A, B, E, F and C, D, G, H from the top lane down, while the state is
    // stored A to H. The two shuffles and these two merges regroup it once, before the loop, so
    // that blocks need no reordering in between.
    __m128i abef = _mm_alignr_epi8(dcba, hgfe, 8);
    __m128i cdgh = _mm_blend_epi16(hgfe, dcba, 0xF0);
    for (; blocks; --blocks, data += 64) {
        const __m128i abefSave = abef, cdghSave = cdgh;
        __m128i msg[4];
        for (unsigned k = 0; k < 4; ++k)
            msg[k] = _mm_shuffle_epi8(_mm_loadu_si128((const __m128i*)(data + 16 * k)), mask);
        Sha256Step<0>(abef, cdgh, msg);
        Sha256Step<1>(abef, cdgh, msg);
        Sha256Step<2>(abef, cdgh, msg);
        Sha256Step<3>(abef, cdgh, msg);
        Sha256Step<4>(abef, cdgh, msg);
        Sha256Step<5>(abef, cdgh, msg);
        Sha256Step<6>(abef, cdgh, msg);
        Sha256Step<7>(abef, cdgh, msg);
        Sha256Step<8>(abef, cdgh, msg);
        Sha256Step<9>(abef, cdgh, msg);
        Sha256Step<10>(abef, cdgh, msg);
        Sha256Step<11>(abef, cdgh, msg);
        Sha256Step<12>(abef, cdgh, msg);
        Sha256Step<13>(abef, cdgh, msg);
        Sha256Step<14>(abef, cdgh, msg);
        Sha256Step<15>(abef, cdgh, msg);
        abef = _mm_add_epi32(abef, abefSave);
        cdgh = _mm_add_epi32(cdgh, cdghSave);
    }
    // Undoes the regrouping, so that state again holds A to H in memory order as Sha256Blocks
    // expects.
    __m128i feba = _mm_shuffle_epi32(abef, 0x1B);
    __m128i dchg = _mm_shuffle_epi32(cdgh, 0xB1);
    _mm_storeu_si128((__m128i*)state, _mm_blend_epi16(feba, dchg, 0xF0));
    _mm_storeu_si128((__m128i*)(state + 4), _mm_alignr_epi8(dchg, feba, 8));
}

// Needs the SSE levels as well as the SHA bit, because the accelerated functions also use byte
// shuffles, blends and lane extracts. sse is saved before the second query reuses c; a processor
// without either leaf counts as having no support.
bool DetectAccel() {
    unsigned a, b, c, d;
    if (!__get_cpuid(1, &a, &b, &c, &d)) return false;
    const bool sse = (c & bit_SSSE3) && (c & bit_SSE4_1);
    if (!__get_cpuid_count(7, 0, &a, &b, &c, &d)) return false;
    return sse && (b & bit_SHA);
}

// The static is initialised once, even with several threads arriving together, so the processor is
// queried a single time.
bool HasAccel() {
    static const bool has = DetectAccel();
    return has;
}

// Why: read on every hash from any thread; the seam changes it only while nothing hashes.
std::atomic<bool> s_useAccel{true};

// Both conditions must hold, so leaving the switch on never selects the SHA instructions on a
// processor that lacks them.
FBlocks Sha1Func() {
    return s_useAccel.load(std::memory_order_relaxed) && HasAccel() ? Sha1BlocksAccel : Sha1Blocks;
}
FBlocks Sha256Func() {
    return s_useAccel.load(std::memory_order_relaxed) && HasAccel() ? Sha256BlocksAccel : Sha256Blocks;
}

// Feeds bytes through the block buffer into blocks; shared by both hashes.
void Absorb(uint64_t* bits, uint32_t* used, uint8_t* block, uint32_t* state, FBlocks run, const uint8_t* data,
            unsigned bytes) {
    *bits += (uint64_t)bytes * 8;
    // With 60 bytes waiting and 200 arriving, 4 complete the block, 192 run straight from data as
    // three blocks, and 4 are left waiting.
    if (*used) {
        unsigned take = 64 - *used < bytes ? 64 - *used : bytes;
        MemCopy(block + *used, data, take);
        *used += take;
        data += take;
        bytes -= take;
        // Still short of a full block means the piece is used up; going on would hash a partly
        // filled block.
        if (*used < 64) return;
        run(state, block, 1);
        *used = 0;
    }
    if (bytes >= 64) {
        run(state, data, bytes / 64);
        // Advances by whole blocks and must come before bytes is cut to the remainder.
        data += bytes & ~63u;
        bytes &= 63;
    }
    if (bytes) {
        MemCopy(block, data, bytes);
        *used = bytes;
    }
}

// Appends the padding and the big-endian bit length, and runs the last block or two.
void Pad(uint64_t bits, uint32_t used, uint8_t* block, uint32_t* state, FBlocks run) {
    // There is always room for this byte, as Absorb leaves at most 63 waiting.
    block[used++] = 0x80;
    // The length needs the last 8 bytes of a block. A 55-byte tail becomes 56 with the marker and
    // fits in one block; a 56-byte tail becomes 57, so this block is zero-filled and run, and the
    // length goes into a second one.
    if (used > 56) {
        MemZero(block + used, 64 - used);
        run(state, block, 1);
        used = 0;
    }
    MemZero(block + used, 56 - used);
    StoreBe32(block + 56, (uint32_t)(bits >> 32));
    StoreBe32(block + 60, (uint32_t)bits);
    run(state, block, 1);
}

} // namespace

void CptSha1Init(CptSha1Ctx* shsInfo) {
    ASSERT(shsInfo);
    shsInfo->bits = 0;
    shsInfo->used = 0;
    shsInfo->state[0] = 0x67452301u;
    shsInfo->state[1] = 0xEFCDAB89u;
    shsInfo->state[2] = 0x98BADCFEu;
    shsInfo->state[3] = 0x10325476u;
    shsInfo->state[4] = 0xC3D2E1F0u;
}

void CptSha1Update(CptSha1Ctx* shsInfo, const void* buffer, unsigned bytes) {
    ASSERT(shsInfo);
    ASSERT(buffer || !bytes);
    if (bytes)
        Absorb(&shsInfo->bits, &shsInfo->used, shsInfo->block, shsInfo->state, Sha1Func(),
               (const uint8_t*)buffer, bytes);
}

void CptSha1Final(CptSha1Ctx* shsInfo, uint8_t digest[20]) {
    ASSERT(shsInfo);
    ASSERT(digest);
    Pad(shsInfo->bits, shsInfo->used, shsInfo->block, shsInfo->state, Sha1Func());
    // State word 0xA9993E36 goes out as 36 3E 99 A9, so comparing with a usual SHA-1 byte string
    // needs each group of four reversed.
    for (unsigned k = 0; k < 5; ++k) StoreLe32(digest + 4 * k, shsInfo->state[k]);
    // This zeroes the state words too, so the context needs Init before it can hash again.
    MemZeroSecure(shsInfo, sizeof(*shsInfo));
}

void CptSha256Init(CptSha256Ctx* ctx) {
    ASSERT(ctx);
    static const uint32_t initial[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                        0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
    ctx->bits = 0;
    ctx->used = 0;
    MemCopy(ctx->state, initial, sizeof(initial));
}

void CptSha256Update(CptSha256Ctx* ctx, const void* buffer, unsigned bytes) {
    ASSERT(ctx);
    ASSERT(buffer || !bytes);
    if (bytes)
        Absorb(&ctx->bits, &ctx->used, ctx->block, ctx->state, Sha256Func(), (const uint8_t*)buffer, bytes);
}

void CptSha256Final(CptSha256Ctx* ctx, uint8_t digest[32]) {
    ASSERT(ctx);
    ASSERT(digest);
    Pad(ctx->bits, ctx->used, ctx->block, ctx->state, Sha256Func());
    for (unsigned k = 0; k < 8; ++k) StoreBe32(digest + 4 * k, ctx->state[k]);
    MemZeroSecure(ctx, sizeof(*ctx));
}

// Reports what the processor has, whatever the switch is set to.
bool CptShaHasAccel() {
    return HasAccel();
}

void CptShaUseAccel(bool use) {
    s_useAccel.store(use, std::memory_order_relaxed);
}
