// CrcTest.cpp: CRC-32 against known values, continuation at every split, and zlib over random buffers, both
// through each way of computing the processor offers.
#include "Base/Rtl/Crc.h"
#include "Base/Rtl/CrcLocal.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>
#include <zlib.h>

// Checks CrcCompute against fixed results, against itself when the input is cut in two, and
// against zlib's crc32. The first argument is the CRC so far: 0 starts afresh, and an earlier
// result continues from there. One test also limits the way of computing before each round; that
// setting outlives the call, so the test sets it once more at the end.
TEST(Crc, KnownValues) {
    struct Case {
        const char* text;
        uint32_t crc;
    };
    const Case cases[] = {
        {"", 0},
        {"a", 0xE8B7BE43},
        {"abc", 0x352441C2},
        {"123456789", 0xCBF43926},
        {"The quick brown fox jumps over the lazy dog", 0x414FA339},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(CrcCompute(0, c.text, (unsigned)strlen(c.text)), c.crc);
    }
}

TEST(Crc, EmptyInputReturnsTheStartValue) {
    EXPECT_EQ(CrcCompute(0x12345678, "x", 0), 0x12345678u);
    // A null pointer is accepted as long as the byte count is zero.
    EXPECT_EQ(CrcCompute(0xDEADBEEF, nullptr, 0), 0xDEADBEEFu);
}

TEST(Crc, ContinuingGivesTheCrcOfTheWhole) {
    std::vector<unsigned char> data(67);
    // The multiplier 37 is odd, so all 67 bytes differ modulo 256 and a repeated or skipped byte
    // changes the input.
    for (unsigned i = 0; i < data.size(); ++i) data[i] = (unsigned char)(i * 37 + 11);
    uint32_t whole = CrcCompute(0, data.data(), (unsigned)data.size());
    // Splits 0 and 67 are included, so either half may be empty.
    for (unsigned split = 0; split <= data.size(); ++split) {
        uint32_t first = CrcCompute(0, data.data(), split);
        EXPECT_EQ(CrcCompute(first, data.data() + split, (unsigned)data.size() - split), whole) << split;
    }
}

TEST(Crc, MatchesZlibOnRandomBuffers) {
    std::mt19937 rng(7);
    std::vector<unsigned char> buffer(70000);
    for (unsigned char& b : buffer) b = (unsigned char)rng();
    for (int i = 0; i < 300; ++i) {
        unsigned offset = rng() % 16; // any alignment
        // The first 200 rounds stay below 64 bytes and the rest reach 68999. With the largest
        // offset of 15 that ends at 69014, inside the 70000-byte buffer.
        unsigned bytes = rng() % (i < 200 ? 64 : 69000);
        uint32_t start = i % 3 ? rng() : 0;
        ASSERT_EQ(CrcCompute(start, buffer.data() + offset, bytes),
                  (uint32_t)crc32(start, buffer.data() + offset, bytes))
            << "offset " << offset << " bytes " << bytes;
    }
}

// Every length around the blocks and groups that the ways fold, at several alignments, through each way.
TEST(Crc, EveryWayAgreesWithZlibAtEveryLengthNearTheBlocks) {
    std::mt19937 rng(11);
    std::vector<unsigned char> buffer(13000);
    for (unsigned char& b : buffer) b = (unsigned char)rng();
    for (unsigned way : {CRC_WAY_TABLES, CRC_WAY_FOLDING, CRC_WAY_WIDE_FOLDING}) {
        SCOPED_TRACE(way);
        CrcTestLimitWay(way);
        for (unsigned bytes = 0; bytes <= 700; ++bytes) {
            // Offsets 0, 5, 10 and 15 are tried for each length.
            for (unsigned offset = 0; offset < 16; offset += 5) {
                // Odd lengths continue from a random CRC and even ones start from 0.
                const uint32_t start = bytes % 2 ? rng() : 0;
                ASSERT_EQ(CrcCompute(start, buffer.data() + offset, bytes),
                          (uint32_t)crc32(start, buffer.data() + offset, bytes))
                    << "offset " << offset << " bytes " << bytes;
            }
        }
        // Past the three lanes of the tables.
        for (unsigned bytes : {12287u, 12288u, 12289u, 12999u}) {
            // The longest run starts at offset 1 and takes 12999 bytes, ending exactly at the end
            // of the buffer.
            ASSERT_EQ(CrcCompute(7, buffer.data() + 1, bytes), (uint32_t)crc32(7, buffer.data() + 1, bytes))
                << bytes;
        }
    }
    // Tests that run later in the same process use whatever limit is left here.
    CrcTestLimitWay(CRC_WAY_WIDE_FOLDING);
}

TEST(CrcDeathTest, NullDataWithBytesAsserts) {
    // One byte is the smallest count for which null data must be refused.
    EXPECT_EXIT(CrcCompute(0, nullptr, 1), testing::ExitedWithCode(1), "data \\|\\| !bytes");
}
