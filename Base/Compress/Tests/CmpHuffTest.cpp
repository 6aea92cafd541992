// CmpHuffTest.cpp: code lengths and canonical codes, the fixed run code, stored tables and damaged tables.
#include "Base/Compress/CmpHuff.h"

#include "Base/Compress/Tests/CmpTestData.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace {

std::string Pattern(uint32_t code, unsigned length) {
    std::string bits;
    for (unsigned i = length; i-- > 0;) bits += (code >> i) & 1 ? '1' : '0';
    return bits;
}

// Kraft sum of the used lengths, scaled by 2^31: exactly 2^31 for a complete code.
uint64_t KraftScaled(const CCmpHuffCode& code) {
    uint64_t sum = 0;
    for (unsigned s = 0; s < code.count; ++s)
        if (code.length[s]) sum += 1ull << (CMP_HUFF_MAX_BITS - code.length[s]);
    return sum;
}

// Builds a code from freq with its stored form, reads the stored form back and decodes every used symbol from
// its own code; also checks that each decode takes exactly the code's bits.
void RoundTrip(const std::vector<uint64_t>& freq) {
    CCmpHuffCode code;
    Bytes buffer(4096);
    CCmpBitWriter writer;
    writer.Init(buffer.data(), (unsigned)buffer.size());
    CmpHuffBuild(&code, (unsigned)freq.size(), freq.data(), &writer);
    std::vector<unsigned> used;
    for (unsigned s = 0; s < code.count; ++s)
        if (freq[s]) {
            used.push_back(s);
            CmpHuffWriteSymbol(code, s, &writer);
        }
    writer.Write(0x5A5A, 16); // a marker after the symbols
    writer.Flush();
    ASSERT_FALSE(writer.Overflowed());

    CCmpBitReader reader;
    reader.Init(buffer.data(), writer.Bytes());
    CCmpHuffTable* table = new CCmpHuffTable;
    ASSERT_TRUE(CmpHuffRead(table, (unsigned)freq.size(), &reader));
    for (unsigned s : used) EXPECT_EQ(CmpHuffDecode(*table, &reader), s);
    EXPECT_EQ(reader.Read(16), 0x5A5Au);
    EXPECT_FALSE(reader.Overran());
    delete table;
}

} // namespace

TEST(CmpHuffRunCode, CompleteWithTheListedPatterns) {
    const CCmpHuffCode& run = CmpHuffRunCode();
    EXPECT_EQ(KraftScaled(run), 1ull << CMP_HUFF_MAX_BITS);
    struct Case {
        unsigned value;
        const char* bits;
    };
    const Case cases[] = {
        {8, "111"},        {9, "110"},      {10, "101"}, // one symbol of length 8, 9 or 10
        {0, "1001"},       {0xE0, "01000"},              // one and eight unused symbols
        {1, "0000011011"},                               // one symbol of length 1
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(Pattern(run.code[c.value], run.length[c.value]), c.bits);
    }
    for (unsigned v = 0; v < CMP_HUFF_RUN_SYMBOLS; ++v)
        EXPECT_LT(run.code[v], 256u) << v; // an encoder may keep each code in one byte
}

TEST(CmpHuffAssignCodes, CanonicalAndOversubscribed) {
    const uint8_t lengths[] = {1, 2, 2};
    uint32_t codes[3];
    ASSERT_TRUE(CmpHuffAssignCodes(lengths, 3, codes));
    EXPECT_EQ(Pattern(codes[0], 1), "1");
    EXPECT_EQ(Pattern(codes[1], 2), "01");
    EXPECT_EQ(Pattern(codes[2], 2), "00");

    const uint8_t tooMany[] = {1, 1, 1};
    EXPECT_FALSE(CmpHuffAssignCodes(tooMany, 3, codes));
    const uint8_t deepTooMany[] = {1, 2, 3, 3, 3}; // one 3-bit code too many
    EXPECT_FALSE(CmpHuffAssignCodes(deepTooMany, 5, codes));
}

TEST(CmpHuffBuild, LengthsFromFrequencies) {
    CCmpHuffCode code;

    const uint64_t pair[] = {3, 3};
    CmpHuffBuild(&code, 2, pair, nullptr);
    EXPECT_EQ(code.length[0], 1);
    EXPECT_EQ(code.length[1], 1);
    EXPECT_EQ(code.code[0], 1u); // the lower symbol gets the code 1

    std::vector<uint64_t> equal(300, 7);
    CmpHuffBuild(&code, 300, equal.data(), nullptr);
    for (unsigned s = 0; s < 300; ++s)
        EXPECT_EQ(code.length[s], s < 212 ? 8 : 9) << s; // 212 x 2^-8 + 88 x 2^-9 = 1

    std::vector<uint64_t> powers;
    for (unsigned i = 0; i <= 40; ++i) powers.push_back(1ull << i);
    CmpHuffBuild(&code, (unsigned)powers.size(), powers.data(), nullptr);
    for (unsigned s = 0; s <= 40; ++s) {
        EXPECT_GE(code.length[s], 1);
        EXPECT_LE(code.length[s], CMP_HUFF_MAX_BITS);
        if (s) {
            EXPECT_LE(code.length[s], code.length[s - 1]) << s; // more frequent, never longer
        }
    }
    EXPECT_EQ(KraftScaled(code), 1ull << CMP_HUFF_MAX_BITS);
}

TEST(CmpHuffBuild, CountIsTrimmedAndOneSymbolCostsNothing) {
    CCmpHuffCode code;
    std::vector<uint64_t> freq(CMP_HUFF_MAX_SYMBOLS, 0);
    CmpHuffBuild(&code, (unsigned)freq.size(), freq.data(), nullptr);
    EXPECT_EQ(code.count, 0u);

    freq[97] = 40;
    CmpHuffBuild(&code, (unsigned)freq.size(), freq.data(), nullptr);
    EXPECT_EQ(code.count, 98u);
    for (unsigned s = 0; s < code.count; ++s) EXPECT_EQ(code.length[s], 0) << s;

    // The stored form is the count and runs of zero lengths; decoding 97 then takes no bits.
    Bytes buffer(64);
    CCmpBitWriter writer;
    writer.Init(buffer.data(), (unsigned)buffer.size());
    CmpHuffBuild(&code, (unsigned)freq.size(), freq.data(), &writer);
    writer.Write(0x1234, 16);
    writer.Flush();
    CCmpBitReader reader;
    reader.Init(buffer.data(), writer.Bytes());
    CCmpHuffTable* table = new CCmpHuffTable;
    ASSERT_TRUE(CmpHuffRead(table, CMP_HUFF_MAX_SYMBOLS, &reader));
    for (int i = 0; i < 3; ++i) EXPECT_EQ(CmpHuffDecode(*table, &reader), 97u);
    EXPECT_EQ(reader.Read(16), 0x1234u);
    delete table;
}

TEST(CmpHuffRead, StoredTablesRoundTrip) {
    std::mt19937 random(11);
    std::vector<std::vector<uint64_t>> cases = {
        {5, 9},                      // two symbols
        {0, 0, 0, 1, 0, 0, 0, 0, 1}, // gaps of unused symbols
        std::vector<uint64_t>(256, 1),
    };
    std::vector<uint64_t> powers; // lengths up to 31: the decoder's longer rows
    for (unsigned i = 0; i < 45; ++i) powers.push_back(1ull << (i < 40 ? i : 40));
    cases.push_back(powers);
    for (int n = 0; n < 20; ++n) { // skewed random frequencies over the largest alphabet
        std::vector<uint64_t> freq(CMP_HUFF_MAX_SYMBOLS);
        for (uint64_t& f : freq) f = random() % 3 ? 0 : (1ull << (random() % 24)) + random() % 5;
        cases.push_back(freq);
    }
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        RoundTrip(cases[i]);
    }
}

// Stored tables made bit by bit: damage must be reported, never guessed at.
TEST(CmpHuffRead, DamagedTables) {
    const CCmpHuffCode& run = CmpHuffRunCode();
    struct Case {
        const char* name;
        unsigned maxSymbols;
        unsigned count;
        std::vector<std::pair<unsigned, unsigned>> runs; // {run of symbols, length}, from the top symbol down
        bool readOk;
    };
    const Case cases[] = {
        {"count above the alphabet", 32, 33, {{8, 0}, {8, 0}, {8, 0}, {8, 0}, {1, 0}}, false},
        {"run past symbol 0", 32, 3, {{4, 2}}, false},
        {"oversubscribed", 32, 3, {{3, 1}}, false},
        {"incomplete but readable", 32, 3, {{1, 2}, {1, 0}, {1, 2}}, true},
        {"input ends inside the table", 314, 314, {{8, 0}, {4, 0}, {1, 1}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes buffer(64);
        CCmpBitWriter writer;
        writer.Init(buffer.data(), (unsigned)buffer.size());
        writer.Write(c.count, 16);
        for (auto [n, length] : c.runs) {
            unsigned v = (n - 1) * 32 + length;
            writer.Write(run.code[v], run.length[v]);
        }
        writer.Flush();
        CCmpBitReader reader;
        reader.Init(buffer.data(), writer.Bytes());
        CCmpHuffTable* table = new CCmpHuffTable;
        bool ok = CmpHuffRead(table, c.maxSymbols, &reader);
        // A table that reads back may still have run out of input: the stream decoder reports that.
        EXPECT_EQ(ok && !reader.Overran(), c.readOk);
        delete table;
    }
}

// An incomplete code: prefixes no code covers decode as CMP_HUFF_BAD and consume nothing, both within the
// first lookup and among the longer codes.
TEST(CmpHuffDecode, UncoveredPrefixesAreBad) {
    CCmpHuffTable* table = new CCmpHuffTable;
    struct Case {
        std::vector<uint8_t> lengths;
        uint32_t word; // the next 32 bits
        unsigned symbol;
    };
    const Case cases[] = {
        {{1}, 0x80000000u, 0},            // the code 1 alone
        {{1}, 0x00000000u, CMP_HUFF_BAD}, // nothing starts with 0
        {{2, 2}, 0xC0000000u, 0},         // codes 11 and 10
        {{2, 2}, 0x80000000u, 1},
        {{2, 2}, 0x40000000u, CMP_HUFF_BAD}, // 01
        {{1, 14, 14}, 0x7FFC0000u, 1},       // 14-bit codes 01111111111111 and ...10
        {{1, 14, 14}, 0x7FF80000u, 2},
        {{1, 14, 14}, 0x7FF40000u, CMP_HUFF_BAD}, // ...01: shares their 11-bit prefix, matches no row
        {{1, 14, 14}, 0x20000000u, CMP_HUFF_BAD}, // 001: no code of any length
        {{}, 0x80000000u, CMP_HUFF_BAD},          // no symbols at all
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.lengths.size() << " lengths, word " << std::hex << c.word);
        ASSERT_TRUE(CmpHuffBuildTable(table, c.lengths.data(), (unsigned)c.lengths.size()));
        uint8_t bytes[4] = {(uint8_t)c.word, (uint8_t)(c.word >> 8), (uint8_t)(c.word >> 16),
                            (uint8_t)(c.word >> 24)};
        CCmpBitReader reader;
        reader.Init(bytes, 4);
        EXPECT_EQ(CmpHuffDecode(*table, &reader), c.symbol);
        if (c.symbol == CMP_HUFF_BAD) {
            EXPECT_EQ(reader.Read(31), c.word >> 1); // nothing consumed
        }
    }
    delete table;
}
