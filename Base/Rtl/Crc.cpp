// Crc.cpp: CRC-32 by carry-less multiplication where the processor has it, else eight bytes at a step through
// eight derived tables over three interleaved lanes; then byte by byte.
#include "Base/Rtl/Crc.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/CrcLocal.h"

#include <atomic>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace {

constexpr uint32_t POLY = 0xEDB88320;

struct CrcTables {
    uint32_t t[8][256];
};

// t[0] is the classic byte table; t[k][b] is the CRC of byte b followed by k zero bytes.
constexpr CrcTables MakeTables() {
    CrcTables tables{};
    for (uint32_t b = 0; b < 256; ++b) {
        uint32_t crc = b;
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (POLY & (0u - (crc & 1)));
        tables.t[0][b] = crc;
    }
    for (uint32_t b = 0; b < 256; ++b)
        for (int k = 1; k < 8; ++k)
            tables.t[k][b] = (tables.t[k - 1][b] >> 8) ^ tables.t[0][tables.t[k - 1][b] & 0xFF];
    return tables;
}

// Why: constant-initialised, so a CRC computed from another file's static initialiser finds the tables ready.
constexpr CrcTables s_tables = MakeTables();

// Product of two polynomials modulo the CRC polynomial, in the CRC's bit order (bit 31 is x^0).
constexpr uint32_t MultModPoly(uint32_t a, uint32_t b) {
    uint32_t product = 0;
    for (int i = 0; i < 32; ++i) {
        if (a & (0x80000000u >> i)) product ^= b;
        b = (b >> 1) ^ (POLY & (0u - (b & 1)));
    }
    return product;
}

// Bytes of each lane of a three-lane step, and x^(8 LANE) modulo the polynomial: what running a CRC register
// over LANE zero bytes multiplies it by.
constexpr unsigned LANE = 4096;
constexpr uint32_t LaneShift() {
    uint32_t power = 0x40000000; // x^1
    for (unsigned bits = 1; bits < 8 * LANE; bits *= 2) power = MultModPoly(power, power);
    return power;
}
constexpr uint32_t LANE_SHIFT = LaneShift();
static_assert((LANE & (LANE - 1)) == 0 && LANE % 8 == 0, "the lane shift is made by squaring");

uint64_t Load64(const unsigned char* p) {
    uint64_t word = 0;
    for (int i = 7; i >= 0; --i) word = word << 8 | p[i];
    return word;
}

inline uint32_t Step8(uint32_t crc, const unsigned char* p) {
    const auto& t = s_tables.t;
    uint64_t word = Load64(p);
    uint32_t low = (uint32_t)word ^ crc;
    uint32_t high = (uint32_t)(word >> 32);
    return t[7][low & 0xFF] ^ t[6][(low >> 8) & 0xFF] ^ t[5][(low >> 16) & 0xFF] ^ t[4][low >> 24] ^
           t[3][high & 0xFF] ^ t[2][(high >> 8) & 0xFF] ^ t[1][(high >> 16) & 0xFF] ^ t[0][high >> 24];
}

// x^n modulo the polynomial, in the CRC's bit order.
constexpr uint32_t XPow(unsigned n) {
    uint32_t result = 0x80000000; // x^0
    uint32_t square = 0x40000000; // x^1
    for (; n; n >>= 1) {
        if (n & 1) result = MultModPoly(result, square);
        square = MultModPoly(square, square);
    }
    return result;
}

// The register after bytes bytes, from the register as it stands (no complement either side).
uint32_t TableRun(uint32_t crc, const unsigned char* p, unsigned bytes) {
    // Why three lanes: each step waits for the previous step's CRC; three independent CRCs over adjacent
    // pieces keep the processor busy, and joining them is exact because the CRC is linear: the register after
    // a piece is the piece's own CRC from zero plus the register before it carried over the piece's length.
    for (; bytes >= 3 * LANE; bytes -= 3 * LANE, p += 3 * LANE) {
        uint32_t a = crc, b = 0, c = 0;
        for (unsigned i = 0; i < LANE; i += 8) {
            a = Step8(a, p + i);
            b = Step8(b, p + LANE + i);
            c = Step8(c, p + 2 * LANE + i);
        }
        crc = MultModPoly(LANE_SHIFT, MultModPoly(LANE_SHIFT, a) ^ b) ^ c;
    }
    for (; bytes >= 8; bytes -= 8, p += 8) crc = Step8(crc, p);
    for (; bytes; --bytes, ++p) crc = (crc >> 8) ^ s_tables.t[0][(crc ^ *p) & 0xFF];
    return crc;
}

#if defined(__x86_64__)

// Folding. A 16-byte block loaded little-endian is a polynomial of degree below 128 whose first bit (bit 0 of
// byte 0) is the highest power; its low half H and high half L make H x^64 + L. Moving the block d bits
// further along the message multiplies it by x^d, and modulo the polynomial that is H (x^(64+d) mod P) +
// L (x^d mod P): a sum of degree below 128 again, which is added into the block found d bits on. A carry-less
// product of two halves in this bit order carries one extra factor x, and a 32-bit constant held in the low
// half of its lane another x^32, hence the exponents below.
struct FoldKeys {
    uint64_t high; // x^(d+31) mod P: for the block's low half
    uint64_t low;  // x^(d-33) mod P: for its high half
};
constexpr FoldKeys MakeFoldKeys(unsigned bits) {
    return {XPow(bits + 31), XPow(bits - 33)};
}
constexpr FoldKeys FOLD_BY_4 = MakeFoldKeys(4 * 128); // over four blocks
constexpr FoldKeys FOLD_BY_1 = MakeFoldKeys(128);     // over one block

__attribute__((target("pclmul,sse4.1"))) inline __m128i Fold(__m128i block, __m128i keys) {
    return _mm_xor_si128(_mm_clmulepi64_si128(block, keys, 0x00), _mm_clmulepi64_si128(block, keys, 0x11));
}

// The register after bytes (at least 64) bytes. The register enters as the first four bytes of the message
// would; what remains once every whole block is folded into one is run through the tables, from a zero
// register, as the block's own 16 bytes and then the tail.
__attribute__((target("pclmul,sse4.1"))) uint32_t FoldRun(uint32_t crc, const unsigned char* p,
                                                          unsigned bytes) {
    const __m128i by4 = _mm_set_epi64x((long long)FOLD_BY_4.low, (long long)FOLD_BY_4.high);
    const __m128i by1 = _mm_set_epi64x((long long)FOLD_BY_1.low, (long long)FOLD_BY_1.high);
    __m128i x0 = _mm_xor_si128(_mm_loadu_si128((const __m128i*)p), _mm_cvtsi32_si128((int)crc));
    __m128i x1 = _mm_loadu_si128((const __m128i*)(p + 16));
    __m128i x2 = _mm_loadu_si128((const __m128i*)(p + 32));
    __m128i x3 = _mm_loadu_si128((const __m128i*)(p + 48));
    p += 64;
    bytes -= 64;
    for (; bytes >= 64; bytes -= 64, p += 64) {
        x0 = _mm_xor_si128(Fold(x0, by4), _mm_loadu_si128((const __m128i*)p));
        x1 = _mm_xor_si128(Fold(x1, by4), _mm_loadu_si128((const __m128i*)(p + 16)));
        x2 = _mm_xor_si128(Fold(x2, by4), _mm_loadu_si128((const __m128i*)(p + 32)));
        x3 = _mm_xor_si128(Fold(x3, by4), _mm_loadu_si128((const __m128i*)(p + 48)));
    }
    x1 = _mm_xor_si128(Fold(x0, by1), x1);
    x2 = _mm_xor_si128(Fold(x1, by1), x2);
    x3 = _mm_xor_si128(Fold(x2, by1), x3);
    for (; bytes >= 16; bytes -= 16, p += 16)
        x3 = _mm_xor_si128(Fold(x3, by1), _mm_loadu_si128((const __m128i*)p));
    unsigned char folded[16];
    _mm_storeu_si128((__m128i*)folded, x3);
    return TableRun(TableRun(0, folded, sizeof(folded)), p, bytes);
}

// The same folding over four blocks per lane of 64-byte registers: the register after bytes (at least 256)
// bytes. Four registers move 256 bytes on per step; once the input runs short they are folded into one, whose
// four blocks are then folded as FoldRun folds its four.
constexpr FoldKeys FOLD_BY_16 = MakeFoldKeys(16 * 128);

__attribute__((target("avx512f,vpclmulqdq"))) inline __m512i WideFold(__m512i blocks, __m512i keys) {
    return _mm512_xor_si512(_mm512_clmulepi64_epi128(blocks, keys, 0x00),
                            _mm512_clmulepi64_epi128(blocks, keys, 0x11));
}

__attribute__((target("avx512f"))) inline __m512i WideKeys(const FoldKeys& keys) {
    const long long high = (long long)keys.high, low = (long long)keys.low;
    return _mm512_set_epi64(low, high, low, high, low, high, low, high);
}

__attribute__((target("avx512f,vpclmulqdq,pclmul,sse4.1"))) uint32_t
WideFoldRun(uint32_t crc, const unsigned char* p, unsigned bytes) {
    const __m512i by16 = WideKeys(FOLD_BY_16);
    const __m512i by4 = WideKeys(FOLD_BY_4);
    const __m128i by1 = _mm_set_epi64x((long long)FOLD_BY_1.low, (long long)FOLD_BY_1.high);
    __m512i z0 = _mm512_xor_si512(_mm512_loadu_si512(p),
                                  _mm512_set_epi32(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, (int)crc));
    __m512i z1 = _mm512_loadu_si512(p + 64);
    __m512i z2 = _mm512_loadu_si512(p + 128);
    __m512i z3 = _mm512_loadu_si512(p + 192);
    p += 256;
    bytes -= 256;
    for (; bytes >= 256; bytes -= 256, p += 256) {
        z0 = _mm512_xor_si512(WideFold(z0, by16), _mm512_loadu_si512(p));
        z1 = _mm512_xor_si512(WideFold(z1, by16), _mm512_loadu_si512(p + 64));
        z2 = _mm512_xor_si512(WideFold(z2, by16), _mm512_loadu_si512(p + 128));
        z3 = _mm512_xor_si512(WideFold(z3, by16), _mm512_loadu_si512(p + 192));
    }
    z1 = _mm512_xor_si512(WideFold(z0, by4), z1);
    z2 = _mm512_xor_si512(WideFold(z1, by4), z2);
    z3 = _mm512_xor_si512(WideFold(z2, by4), z3);
    for (; bytes >= 64; bytes -= 64, p += 64) z3 = _mm512_xor_si512(WideFold(z3, by4), _mm512_loadu_si512(p));
    // Why through memory: the compiler's lane extraction warns of an undefined operand.
    unsigned char lanes[64];
    _mm512_storeu_si512(lanes, z3);
    __m128i x = _mm_loadu_si128((const __m128i*)lanes);
    for (unsigned lane = 16; lane < sizeof(lanes); lane += 16)
        x = _mm_xor_si128(Fold(x, by1), _mm_loadu_si128((const __m128i*)(lanes + lane)));
    for (; bytes >= 16; bytes -= 16, p += 16)
        x = _mm_xor_si128(Fold(x, by1), _mm_loadu_si128((const __m128i*)p));
    unsigned char folded[16];
    _mm_storeu_si128((__m128i*)folded, x);
    return TableRun(TableRun(0, folded, sizeof(folded)), p, bytes);
}

unsigned BestWay() {
    __builtin_cpu_init(); // a CRC may be asked for before the processor model is filled in
    if (!__builtin_cpu_supports("pclmul") || !__builtin_cpu_supports("sse4.1")) return CRC_WAY_TABLES;
    if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("vpclmulqdq"))
        return CRC_WAY_WIDE_FOLDING;
    return CRC_WAY_FOLDING;
}

#else

uint32_t FoldRun(uint32_t crc, const unsigned char* p, unsigned bytes) {
    return TableRun(crc, p, bytes);
}

uint32_t WideFoldRun(uint32_t crc, const unsigned char* p, unsigned bytes) {
    return TableRun(crc, p, bytes);
}

unsigned BestWay() {
    return CRC_WAY_TABLES;
}

#endif

std::atomic<unsigned> s_wayLimit{CRC_WAY_WIDE_FOLDING};

// Why a function-local static: decided on first use, whichever file's static initialiser that comes from.
unsigned Way() {
    static const unsigned s_best = BestWay();
    const unsigned limit = s_wayLimit.load(std::memory_order_relaxed);
    return s_best < limit ? s_best : limit;
}

// Below these, the narrower way finishes before the wider one would have started.
constexpr unsigned WIDE_FOLD_MIN_BYTES = 256;
// Below this, the tables finish before the folding would have started.
constexpr unsigned FOLD_MIN_BYTES = 64;

} // namespace

uint32_t CrcCompute(uint32_t crc, const void* data, unsigned bytes) {
    ASSERT(data || !bytes);
    const unsigned char* p = static_cast<const unsigned char*>(data);
    if (bytes >= FOLD_MIN_BYTES) {
        const unsigned way = Way();
        if (way == CRC_WAY_WIDE_FOLDING && bytes >= WIDE_FOLD_MIN_BYTES) return ~WideFoldRun(~crc, p, bytes);
        if (way >= CRC_WAY_FOLDING) return ~FoldRun(~crc, p, bytes);
    }
    return ~TableRun(~crc, p, bytes);
}

void CrcTestLimitWay(unsigned way) {
    s_wayLimit.store(way, std::memory_order_relaxed);
}
