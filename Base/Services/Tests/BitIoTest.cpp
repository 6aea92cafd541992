// BitIoTest.cpp: bit order both ways, reads past the end, and random round trips through writer and reader.
#include "Base/Services/BitIo.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

// Packs values into bytes with CBitWriter and takes them apart again with CBitReader, checking
// both against byte values worked out by hand and against random sequences. The bytes carry no
// widths, so a reader must ask for the same widths in the same order as they were written. Flush
// has to come before the bytes are read, since a last partial byte stays in the writer until then.
TEST(BitIo, SmallValuesShareAByteLowBitsFirst) {
    TArray<uint8_t> bytes;
    CBitWriter writer;
    writer.Initialize(&bytes);
    writer.Write(3, 5);
    writer.Write(5, 1);
    writer.Flush();
    ASSERT_EQ(bytes.Count(), 1u);
    // 5 takes bits 0 to 2 and 1 lands on bit 3: 5 | 1 << 3 = 0x0D.
    EXPECT_EQ(bytes[0], 0x0D);

    CBitReader reader;
    reader.Initialize(bytes);
    EXPECT_EQ(reader.Read(3), 5u);
    EXPECT_FALSE(reader.IsAtEnd());
    EXPECT_EQ(reader.Read(5), 1u);
    EXPECT_TRUE(reader.IsAtEnd());
    EXPECT_FALSE(reader.HasError());
    EXPECT_EQ(reader.GetBytesRead(), 1u);
}

TEST(BitIo, FlushPadsWithZerosAndAddsNothingWhenEmpty) {
    TArray<uint8_t> bytes;
    CBitWriter writer;
    writer.Initialize(&bytes);
    writer.Flush();
    EXPECT_EQ(bytes.Count(), 0u);
    writer.Write(12, 0xABC);
    EXPECT_EQ(bytes.Count(), 1u); // whole bytes go out as they fill
    writer.Flush();
    ASSERT_EQ(bytes.Count(), 2u);
    // The low eight bits of 0xABC left at once as 0xBC; the remaining 0xA waits for Flush, which
    // pads it to 0x0A.
    EXPECT_EQ(bytes[0], 0xBC);
    EXPECT_EQ(bytes[1], 0x0A);
    writer.Write(32, 0xFFFFFFFFu);
    writer.Write(0, 0);
    writer.Flush();
    // The flush ended on a byte boundary, so 32 bits add exactly four bytes to the two, and the
    // write of width 0 adds none.
    EXPECT_EQ(bytes.Count(), 6u);
}

TEST(BitIo, ReadingPastTheEnd) {
    const uint8_t one[] = {0xA7};
    struct Case {
        const char* name;
        std::vector<unsigned> reads;
        std::vector<uint32_t> values;
        bool error;
        unsigned bytesRead;
    };
    // In the last row 0xA7 is 10100111 in binary: 3 bits give 7, the five left give 10100 = 0x14,
    // and the two missing bits read as 0 and set the error.
    const Case cases[] = {
        {"9 bits of one byte", {9}, {0xA7}, true, 1}, // bit 8 reads as 0
        {"exactly the byte", {8}, {0xA7}, false, 1},
        {"0 bits at the end", {8, 0}, {0xA7, 0}, false, 1}, // no error for an empty read
        {"1 bit at the end", {8, 1}, {0xA7, 0}, true, 1},
        {"32 bits", {32}, {0xA7}, true, 1},
        {"rack then past", {3, 7}, {7, 0x14}, true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CBitReader reader;
        reader.Initialize(one, sizeof(one));
        for (unsigned k = 0; k < c.reads.size(); ++k) EXPECT_EQ(reader.Read(c.reads[k]), c.values[k]) << k;
        EXPECT_EQ(reader.HasError(), c.error);
        EXPECT_EQ(reader.GetBytesRead(), c.bytesRead);
        EXPECT_TRUE(reader.IsAtEnd());
    }
}

TEST(BitIo, ClearedAndReinitialisedReaders) {
    CBitReader reader;
    EXPECT_TRUE(reader.IsAtEnd());
    EXPECT_EQ(reader.Read(0), 0u);
    EXPECT_FALSE(reader.HasError());
    EXPECT_EQ(reader.Read(5), 0u);
    EXPECT_TRUE(reader.HasError());
    EXPECT_EQ(reader.GetBytesRead(), 0u);

    const uint8_t two[] = {0x34, 0x12};
    reader.Initialize(two, sizeof(two)); // clears the flag and the rack
    EXPECT_FALSE(reader.HasError());
    // The first byte is the low one: 0x34 | 0x12 << 8.
    EXPECT_EQ(reader.Read(16), 0x1234u);

    reader.Initialize(two, sizeof(two));
    EXPECT_EQ(reader.Read(4), 4u);
    EXPECT_EQ(reader.GetBytesRead(), 1u); // bits waiting in the rack count as taken
    reader.Initialize(nullptr, 0);
    // Four bits of 0x34 were still waiting, so this holds only if Initialize drops them.
    EXPECT_TRUE(reader.IsAtEnd());
}

TEST(BitIo, RandomRoundTrips) {
    std::mt19937 random(5);
    for (unsigned round = 0; round < 200; ++round) {
        std::vector<std::pair<unsigned, uint32_t>> values(random() % 100);
        unsigned bits = 0;
        for (auto& v : values) {
            v.first = random() % 33;
            // The reader returns just the bits written, so the value is cut to its width: width 3
            // gives the mask 7. Width 32 stands apart because shifting a 32-bit 1 by 32 is
            // undefined.
            v.second = v.first == 32 ? (uint32_t)random() : (uint32_t)random() & ((1u << v.first) - 1);
            bits += v.first;
        }
        TArray<uint8_t> bytes;
        CBitWriter writer;
        writer.Initialize(&bytes);
        for (auto& v : values) writer.Write(v.first, v.second);
        writer.Flush();
        ASSERT_EQ(bytes.Count(), (bits + 7) / 8);

        CBitReader reader;
        reader.Initialize(bytes);
        for (auto& v : values) ASSERT_EQ(reader.Read(v.first), v.second);
        ASSERT_FALSE(reader.HasError());
        EXPECT_EQ(reader.GetBytesRead(), bytes.Count());
        // 13 bits leave 3 bits of padding. A multiple of 8 leaves none, and reading 8 there would
        // set the error.
        reader.Read(bits % 8 ? 8 - bits % 8 : 0); // the flushed padding
        EXPECT_TRUE(reader.IsAtEnd());
        EXPECT_FALSE(reader.HasError());
    }
}

} // namespace
