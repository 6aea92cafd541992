// CmpDictTest.cpp: the length and distance codes, the encoder's choices (items, blocks, the old-source
// cursor) and the decoders on hand-made streams, sound and damaged.
#include "Base/Compress/CmpDict.h"

#include "Base/Compress/Tests/CmpTestData.h"

#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <string>

namespace {

// Encodes with the dictionary coder alone, into a buffer that cannot overflow; the stream includes the mode.
Bytes Encode(const Bytes& source, const Bytes* old = nullptr) {
    Bytes stream(source.size() * 2 + 1024);
    CCmpBitWriter writer;
    writer.Init(stream.data(), (unsigned)stream.size());
    writer.Write(old ? 1 : 0, 4);
    bool ok = old ? CmpDictEncodeDelta(&writer, source.data(), (unsigned)source.size(), old->data(),
                                       (unsigned)old->size())
                  : CmpDictEncodePlain(&writer, source.data(), (unsigned)source.size());
    writer.Flush();
    EXPECT_TRUE(ok);
    stream.resize(writer.Bytes());
    return stream;
}

std::vector<CmpTestBlock> Parse(const Bytes& stream, size_t outputBytes) {
    std::vector<CmpTestBlock> blocks;
    std::string error;
    EXPECT_TRUE(CmpTestParse(stream.data(), stream.size(), (unsigned)outputBytes, &blocks, &error)) << error;
    return blocks;
}

std::vector<CmpTestItem> Items(const std::vector<CmpTestBlock>& blocks) {
    std::vector<CmpTestItem> items;
    for (const CmpTestBlock& b : blocks) items.insert(items.end(), b.items.begin(), b.items.end());
    return items;
}

// Decodes a stream (mode included) with the dictionary decoders.
bool Decode(const Bytes& stream, Bytes* output, const Bytes* old = nullptr) {
    CCmpBitReader reader;
    reader.Init(stream.data(), (unsigned)stream.size());
    unsigned mode = reader.Read(4);
    if (mode == 0) return CmpDictDecodePlain(&reader, output->data(), (unsigned)output->size());
    return CmpDictDecodeDelta(&reader, output->data(), (unsigned)output->size(), old ? old->data() : nullptr,
                              old ? (unsigned)old->size() : 0);
}

std::vector<uint64_t> Freq(std::initializer_list<std::pair<unsigned, uint64_t>> used) {
    std::vector<uint64_t> freq;
    for (auto [symbol, count] : used) {
        if (freq.size() <= symbol) freq.resize(symbol + 1);
        freq[symbol] = count;
    }
    return freq;
}

// A source that ends with its first three (or four) bytes again, with other orders of those three bytes
// between, which share their summed hash: the copy back to the start is the rules' 256th candidate, or with
// past their 257th, one too far.
Bytes CrowdedCopy(bool four, bool past) {
    std::string s = four ? "XYZW!" : "XYZ!";
    for (unsigned i = 0; i < 85; ++i) s += "ZYX";
    s += past ? "ZYX-" : "ZY-"; // the dash ends the run's copy
    s += four ? "XYZW" : "XYZ#";
    return Bytes(s.begin(), s.end());
}

} // namespace

TEST(CmpDictCodes, LengthAndDistanceCodes) {
    struct Case {
        unsigned value, code, base, bits;
    };
    const Case lengths[] = {
        {0, 0, 0, 0},      {7, 7, 7, 0},      {8, 8, 8, 1},      {9, 8, 8, 1},
        {10, 9, 10, 1},    {15, 11, 14, 1},   {16, 12, 16, 2},   {127, 23, 112, 4},
        {128, 24, 128, 5}, {254, 27, 224, 5}, {255, 28, 255, 0}, // always its own code
    };
    for (const Case& c : lengths) {
        SCOPED_TRACE(c.value);
        unsigned code = CmpDictLengthCode(c.value);
        EXPECT_EQ(code, c.code);
        EXPECT_EQ(CmpDictLengthExtra(code).base, c.base);
        EXPECT_EQ(CmpDictLengthExtra(code).bits, c.bits);
    }
    const Case distances[] = {
        // value = distance - 1
        {0, 0, 0, 0},       {3, 3, 3, 0},           {4, 4, 4, 1},           {5, 4, 4, 1},
        {6, 5, 6, 1},       {8, 6, 8, 2},           {12, 7, 12, 2},         {16, 8, 16, 3},
        {1023, 19, 768, 8}, {24575, 28, 16384, 13}, {24576, 29, 24576, 13}, {32767, 29, 24576, 13},
    };
    for (const Case& c : distances) {
        SCOPED_TRACE(c.value);
        unsigned code = CmpDictDistanceCode(c.value);
        EXPECT_EQ(code, c.code);
        EXPECT_EQ(CmpDictDistanceExtra(code).base, c.base);
        EXPECT_EQ(CmpDictDistanceExtra(code).bits, c.bits);
    }
    // Offsets: even symbols positive, odd ones zero or negative; the largest magnitude is 2^31 - 1.
    EXPECT_EQ(CmpDictOffsetExtra(1).base, 0u);
    EXPECT_EQ(CmpDictOffsetExtra(9).base, 4u);
    EXPECT_EQ(CmpDictOffsetExtra(122).base, 3u << 29);
    EXPECT_EQ(CmpDictOffsetExtra(123).bits, 29u);
}

TEST(CmpDictEncode, FortyEqualBytes) {
    Bytes source(40, 'a');
    auto items = Items(Parse(Encode(source), source.size()));
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].kind, CmpTestItem::LITERAL);
    EXPECT_EQ(items[0].value, (unsigned)'a');
    EXPECT_EQ(items[1].kind, CmpTestItem::WINDOW);
    EXPECT_EQ(items[1].value, 39u);
    EXPECT_EQ(items[1].where, 1);
}

// Over the corpus: items stay within the format's limits, blocks are full but the last, and streams decode.
TEST(CmpDictEncode, ItemsAndBlocksStayWithinTheFormat) {
    struct Case {
        const char* name;
        Bytes data;
        unsigned firstBlockItems; // 0: not checked
    };
    const Case cases[] = {
        {"run", Bytes(20000, 'x'), 0},
        {"text", CmpTestText(300000, 1), 4096}, // copies come so often that the first block ends at once
        {"binary", CmpTestBinary(200000, 2), 0},
        {"random", CmpTestRandom(70000, 3), 65536}, // almost no copies: the largest block
        {"runs", CmpTestRuns(100000, 4), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes stream = Encode(c.data);
        auto blocks = Parse(stream, c.data.size());
        ASSERT_FALSE(blocks.empty());
        if (c.firstBlockItems) {
            EXPECT_EQ(blocks[0].items.size(), c.firstBlockItems);
        }
        size_t produced = 0;
        for (size_t b = 0; b < blocks.size(); ++b) {
            const CmpTestBlock& block = blocks[b];
            if (b + 1 < blocks.size()) {
                EXPECT_EQ(block.items.size(), block.announced) << "block " << b;
            }
            EXPECT_LE(block.items.size(), block.announced);
            EXPECT_GT(block.items.size() + CMP_DICT_BLOCK_UNIT, block.announced); // the smallest totalCode
            for (const CmpTestItem& item : block.items) {
                if (item.kind == CmpTestItem::WINDOW) {
                    EXPECT_GE(item.value, MIN_LENGTH);
                    EXPECT_LE(item.value, CMP_DICT_MAX_LENGTH);
                    EXPECT_GE(item.where, 1);
                    EXPECT_LE(item.where, (int64_t)std::min<size_t>(produced, CMP_DICT_WINDOW));
                }
                produced += item.kind == CmpTestItem::LITERAL ? 1 : item.value;
            }
        }
        EXPECT_EQ(produced, c.data.size());
        Bytes output(c.data.size());
        EXPECT_TRUE(Decode(stream, &output));
        EXPECT_TRUE(output == c.data);
    }
}

// Every item the encoder writes is the one the match rules give, in both modes: a faster search that finds
// other copies still decodes, so only this comparison sees it.
TEST(CmpDictEncode, ItemsFollowTheMatchRules) {
    const Bytes text = CmpTestText(40000, 31), records = CmpTestBinary(30000, 32);
    const Bytes near = CmpTestEdit(text, 34), nearRecords = CmpTestEdit(records, 39);
    const Bytes fixed = CmpTestFixedText(6000, 2),
                moved = CmpTestMovedBlock(fixed, CmpTestFixedText(3000, 5));
    struct Case {
        const char* name;
        Bytes data;
        const Bytes* old;
    };
    const Case cases[] = {
        {"text of 4 KB", CmpTestFixedText(4096, 1), nullptr},
        {"text", text, nullptr},
        {"records", records, nullptr},
        {"runs", CmpTestRuns(20000, 36), nullptr},
        // 65,536 positions of the run's three bytes, then a copy of four, or of three, back to the last.
        {"a copy of four across 65,536 places", CmpTestConcat({Bytes(65538, 'x'), {'y', 'x', 'x', 'x', 'y'}}),
         nullptr},
        {"a copy of three across 65,536 places", CmpTestConcat({Bytes(65538, 'x'), {'y', 'x', 'x', 'x', 'z'}}),
         nullptr},
        {"text with a random tail", CmpTestConcat({CmpTestText(5000, 37), CmpTestRandom(3000, 38)}), nullptr},
        {"random of 16 KiB", CmpTestRandom(16384, 40), nullptr},
        {"records of 16 KiB", CmpTestBinary(16384, 41), nullptr},
        {"four bytes", {'a', 'b', 'a', 'b'}, nullptr},
        {"nine bytes", {'a', 'b', 'c', 'a', 'b', 'c', 'a', 'b', 'c'}, nullptr},
        {"a copy of three at the 256th place", CrowdedCopy(false, false), nullptr},
        {"a copy of three past the 256th place", CrowdedCopy(false, true), nullptr},
        {"a copy of four at the 256th place", CrowdedCopy(true, false), nullptr},
        {"a copy of four past the 256th place", CrowdedCopy(true, true), nullptr},
        {"a moved block against its old place", moved, &fixed},
        {"an edited text against the original", near, &text},
        {"records against text", records, &text},
        {"edited records against the original", nearRecords, &records},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<CmpTestItem> expected = CmpTestModelItems(c.data, c.old);
        const std::vector<CmpTestItem> items = Items(Parse(Encode(c.data, c.old), c.data.size()));
        ASSERT_EQ(items.size(), expected.size());
        for (size_t i = 0; i < items.size(); ++i) {
            const CmpTestItem &a = items[i], &e = expected[i];
            ASSERT_TRUE(a.kind == e.kind && a.value == e.value && a.where == e.where)
                << "item " << i << ": kind " << a.kind << " value " << a.value << " where " << a.where
                << ", expected kind " << e.kind << " value " << e.value << " where " << e.where;
        }
    }
}

TEST(CmpDictEncode, LongestCopies) {
    // A run: one literal, then copies of 258 at distance 1 (the search stops at 258), and the rest.
    Bytes source(1 + 258 * 4 + 100, 'r');
    auto items = Items(Parse(Encode(source), source.size()));
    ASSERT_EQ(items.size(), 6u);
    for (unsigned i = 1; i < 5; ++i) {
        EXPECT_EQ(items[i].value, 258u);
        EXPECT_EQ(items[i].where, 1);
    }
    EXPECT_EQ(items[5].value, 100u);

    // The same data as an old source: old copies of 261, each at offset 0 (coded as symbol 1).
    Bytes old = CmpTestRandom(261 * 3 + 50, 5);
    auto delta = Items(Parse(Encode(old, &old), old.size()));
    ASSERT_EQ(delta.size(), 4u);
    for (unsigned i = 0; i < 4; ++i) {
        EXPECT_EQ(delta[i].kind, CmpTestItem::OLD);
        EXPECT_EQ(delta[i].value, i < 3 ? 261u : 50u);
        EXPECT_EQ(delta[i].where, 0);
        EXPECT_EQ(delta[i].symbol, 1u);
    }
}

// The cursor follows near copies and ignores far jumps, so a moved section costs two offsets and then zeros.
TEST(CmpDictEncode, OldSourceCursor) {
    Bytes a = CmpTestRandom(2000, 6), b = CmpTestRandom(2000, 7);
    Bytes old = a, source = b;
    old.insert(old.end(), b.begin(), b.end());
    source.insert(source.end(), a.begin(), a.end());

    Bytes stream = Encode(source, &old);
    auto items = Items(Parse(stream, source.size()));
    std::vector<int64_t> offsets;
    for (const CmpTestItem& item : items) {
        ASSERT_EQ(item.kind, CmpTestItem::OLD);
        offsets.push_back(item.where);
    }
    // b from old 2000: far, so the cursor runs on (261) and the next copy needs 2000 again; then near copies.
    // a from old 0 after the cursor reached 4000: the same, with -4000.
    const std::vector<int64_t> expected = {2000, 2000, 0, 0, 0, 0, 0, 0, -4000, -4000, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(offsets, expected);

    Bytes output(source.size());
    EXPECT_TRUE(Decode(stream, &output, &old));
    EXPECT_TRUE(output == source);
}

TEST(CmpDictDecode, HandMadeStreams) {
    const Bytes old = {'0', '1', '2', '3', '4', '5', '6', '7'};
    struct Case {
        const char* name;
        bool delta;
        std::function<void(CCmpTestStream&)> write;
        unsigned outputBytes;
        bool withOld;
        const char* expected; // null: corrupt
    };
    const Case cases[] = {
        {"literals then a window copy", false,
         [](CCmpTestStream& s) {
             s.Block(Freq({{'a', 1}, {'b', 1}, {256, 1}}), Freq({{1, 1}}), {}, 0);
             s.Literal('a');
             s.Literal('b');
             s.Window(0, 0, 1, 0); // 3 bytes from 2 back
         },
         5, false, "ababa"},
        {"stops inside the block at the output size", false,
         [](CCmpTestStream& s) {
             s.Block(Freq({{'a', 1}, {'b', 1}}), {}, {}, 0);
             s.Literal('a');
             s.Literal('b');
             s.Literal('a');
         },
         2, false, "ab"},
        {"distance beyond the output so far", false,
         [](CCmpTestStream& s) {
             s.Block(Freq({{'a', 1}, {256, 1}}), Freq({{1, 1}}), {}, 0);
             s.Literal('a');
             s.Window(0, 0, 1, 0); // 2 back, 1 produced
         },
         4, false, nullptr},
        {"distance code 30", false,
         [](CCmpTestStream& s) {
             s.Block(Freq({{'a', 1}, {256, 1}}), Freq({{30, 1}}), {}, 0);
             s.Literal('a');
             s.Window(0, 0, 30, 0);
         },
         4, false, nullptr},
        {"copy past the end of the output", false,
         [](CCmpTestStream& s) {
             s.Block(Freq({{'a', 1}, {256 + 7, 1}}), Freq({{0, 1}}), {}, 0);
             s.Literal('a');
             s.Window(7, 0, 0, 0); // 10 bytes into 4
         },
         5, false, nullptr},
        {"literal/length count beyond the plain alphabet", false,
         [](CCmpTestStream& s) {
             s.Block(Freq({{'a', 1}, {290, 1}}), {}, {}, 0);
             s.Literal('a');
         },
         4, false, nullptr},
        {"no literal/length symbols", false, [](CCmpTestStream& s) { s.Block({}, {}, {}, 0); }, 4, false,
         nullptr},
        {"a second block", false,
         [](CCmpTestStream& s) {
             s.Block(Freq({{'a', 1}}), {}, {}, 0);
             for (int i = 0; i < 4096; ++i) s.Literal('a');
             s.Block(Freq({{'z', 1}}), {}, {}, 0);
             s.Literal('z');
         },
         4097, false, nullptr /* checked below */},
        {"old copy", true,
         [](CCmpTestStream& s) {
             s.Block(Freq({{'x', 1}, {285, 1}}), {}, Freq({{2, 1}}), 0);
             s.Literal('x');
             s.Old(0, 0, 2, 0); // 6 bytes from the cursor 1 plus the offset 1
         },
         7, true, "x234567"},
        {"old copy past the old source", true,
         [](CCmpTestStream& s) {
             s.Block(Freq({{285, 1}}), {}, Freq({{8, 1}}), 0);
             s.Old(0, 0, 8, 0); // 6 bytes from 4: 4..9 of 8
         },
         6, true, nullptr},
        {"old copy before the old source", true,
         [](CCmpTestStream& s) {
             s.Block(Freq({{285, 1}}), {}, Freq({{3, 1}}), 0);
             s.Old(0, 0, 3, 0); // offset -1 from cursor 0
         },
         6, true, nullptr},
        {"old copy without the old source", true,
         [](CCmpTestStream& s) {
             s.Block(Freq({{'x', 1}, {285, 1}}), {}, Freq({{1, 1}}), 0);
             s.Literal('x');
             s.Old(0, 0, 1, 0);
         },
         7, false, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CCmpTestStream s(c.delta);
        c.write(s);
        Bytes stream = s.Finish();
        Bytes output(c.outputBytes);
        bool ok = Decode(stream, &output, c.withOld ? &old : nullptr);
        if (std::string(c.name) == "a second block") {
            ASSERT_TRUE(ok);
            EXPECT_EQ(output[4095], 'a');
            EXPECT_EQ(output[4096], 'z');
            continue;
        }
        EXPECT_EQ(ok, c.expected != nullptr);
        if (ok && c.expected) {
            EXPECT_EQ(std::string(output.begin(), output.end()), c.expected);
        }
    }
}

TEST(CmpDictDecode, TruncatedStreamIsCorrupt) {
    // The zero bits read past a cut stream are a valid code here ('b'): only the count of bits taken past the
    // end tells the damage apart.
    CCmpTestStream s(false);
    s.Block(Freq({{'a', 1}, {'b', 1}}), {}, {}, 0);
    s.Literal('a');
    for (int i = 0; i < 100; ++i) s.Literal('b');
    Bytes whole = s.Finish();
    Bytes made(101);
    ASSERT_TRUE(Decode(whole, &made));
    Bytes cut(whole.begin(), whole.end() - 4);
    EXPECT_FALSE(Decode(cut, &made));

    Bytes source = CmpTestText(20000, 8);
    Bytes stream = Encode(source);
    Bytes output(source.size());
    ASSERT_TRUE(Decode(stream, &output));
    for (size_t cut : {size_t(4), size_t(8), stream.size() / 2}) {
        SCOPED_TRACE(cut);
        Bytes shorter(stream.begin(), stream.end() - (ptrdiff_t)cut);
        EXPECT_FALSE(Decode(shorter, &output));
    }
}
