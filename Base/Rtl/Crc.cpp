// Crc.cpp: CRC-32 eight bytes at a step through eight derived tables, over three interleaved lanes, then byte
// by byte.
#include "Base/Rtl/Crc.h"

#include "Base/Rtl/Assert.h"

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

} // namespace

uint32_t CrcCompute(uint32_t crc, const void* data, unsigned bytes) {
    ASSERT(data || !bytes);
    const unsigned char* p = static_cast<const unsigned char*>(data);
    crc = ~crc;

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
    return ~crc;
}
