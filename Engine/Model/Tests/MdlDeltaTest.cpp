// The delta codecs: byte forms from the format's tables, every failure level with its text and where the
// cursors stop, and random runs through the encoder in its shortest and padded forms.
#include "Engine/Model/MdlDelta.h"
#include "Engine/Gr/Tests/GrLogCapture.h"
#include "Engine/Model/Tests/MdlDeltaWriter.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

struct WordCase {
    std::vector<uint8_t> bytes;
    uint16_t previous;
    int level; // -1: decodes
    uint16_t result;
    size_t consumed;
};
const WordCase s_wordCases[] = {
    {{0x00}, 7, -1, 7, 1},                  // step 0
    {{0xC1, 0x01}, 10, -1, 65481, 2},       // 65 down from 10 wraps
    {{0x3F}, 65535, -1, 62, 1},             // 63 up from the top wraps
    {{0x80, 0x80, 0x07}, 0, -1, 0xE000, 3}, // the top three bits
    {{0x05, 0x99}, 0, -1, 5, 1},            // stops after its own byte
    {{}, 0, 0, 0, 0},                       // nothing at all
    {{0x80}, 0, 1, 0, 1},                   // second byte missing
    {{0x80, 0x80}, 0, 2, 0, 2},             // third byte missing
    {{0x80, 0x80, 0x08}, 0, 3, 0, 3},       // bit 3 of the third byte
    {{0xFF, 0xFF, 0x80}, 0, 3, 0, 3},       // bit 7 of the third byte
};

TEST(MdlDeltaWord, Cases) {
    for (const WordCase& c : s_wordCases) {
        SCOPED_TRACE(testing::PrintToString(c.bytes));
        GrLogCapture log;
        const uint8_t* cursor = c.bytes.data();
        uint16_t result = 0x1234;
        const unsigned ok =
            ExpandSignedDeltaVLEToWord(&cursor, c.bytes.data() + c.bytes.size(), &result, c.previous);
        EXPECT_EQ(ok, c.level < 0 ? 1u : 0u);
        EXPECT_EQ(result, c.level < 0 ? c.result : 0x1234);
        EXPECT_EQ((size_t)(cursor - c.bytes.data()), c.consumed);
        const std::string text =
            "ExpandSignedDeltaVLEToWord() parse error lvl(" + std::to_string(c.level) + ")";
        EXPECT_EQ(log.Count(LOG_ERROR, text.c_str()), c.level < 0 ? 0u : 1u);
    }
}

struct DwordCase {
    std::vector<uint8_t> bytes;
    unsigned count;
    int level; // -1: decodes; 99: fails without a line
    std::vector<uint32_t> stored;
    size_t consumed;
};
const DwordCase s_dwordCases[] = {
    {{0x00}, 1, -1, {0}, 1},
    {{0x45, 0x00, 0x00}, 3, -1, {5, 10, 15}, 3},              // on the prediction
    {{0x45, 0x00, 0x03}, 3, -1, {5, 10, 12}, 3},              // 3 below it
    {{0x45, 0x05}, 2, -1, {5, 5}, 2},                         // equal values
    {{0xFF, 0xFF, 0xFF, 0xFF, 0x1F}, 1, -1, {0xFFFFFFFF}, 5}, // the largest magnitude
    {{0xC0, 0x80, 0x80, 0x00}, 1, -1, {0}, 4},                // a longer form than needed
    {{}, 0, -1, {}, 0},                                       // nothing asked
    {{}, 1, 99, {}, 0},                                       // first byte missing: no line
    {{0x80}, 1, 0, {}, 1},
    {{0x80, 0x80}, 1, 1, {}, 2},
    {{0x80, 0x80, 0x80}, 1, 2, {}, 3},
    {{0x80, 0x80, 0x80, 0x80}, 1, 3, {}, 4},
    {{0xFF, 0xFF, 0xFF, 0xFF, 0x20}, 1, 4, {}, 5},
    {{0x45, 0x06}, 2, 5, {5}, 2},           // well formed, but 4 after 5
    {{0x45, 0x00, 0x80}, 3, 0, {5, 10}, 3}, // values before the failure stay
};

TEST(MdlDeltaDword, Cases) {
    for (const DwordCase& c : s_dwordCases) {
        SCOPED_TRACE(testing::PrintToString(c.bytes));
        GrLogCapture log;
        std::vector<uint32_t> values(c.count + 1, 0xAAAAAAAA);
        uint32_t* out = values.data();
        const uint8_t* cursor = c.bytes.data();
        const unsigned ok =
            ExpandUnsignedDeltaDeltaVLEToDword(&out, &cursor, c.bytes.data() + c.bytes.size(), c.count);
        EXPECT_EQ(ok, c.level < 0 ? 1u : 0u);
        EXPECT_EQ(out, values.data() + (c.level < 0 ? c.count : 0));
        EXPECT_EQ((size_t)(cursor - c.bytes.data()), c.consumed);
        for (size_t i = 0; i < c.stored.size(); ++i) EXPECT_EQ(values[i], c.stored[i]) << i;
        EXPECT_EQ(values[c.stored.size()], 0xAAAAAAAAu);
        const unsigned lines = log.Count(LOG_ERROR, "ExpandUnsignedDeltaDeltaVLEToDword()");
        if (c.level < 0 || c.level == 99) {
            EXPECT_EQ(lines, 0u);
            continue;
        }
        const std::string text = "parse error lvl(" + std::to_string(c.level) + ")";
        EXPECT_EQ(log.Count(LOG_ERROR, text.c_str()), 1u);
        EXPECT_EQ(lines, c.level == 5 ? 2u : 1u);
    }
}

TEST(MdlDeltaDword, FallingRunNamesItsValues) {
    GrLogCapture log;
    const uint8_t bytes[] = {0x45, 0x06};
    uint32_t values[2];
    uint32_t* out = values;
    const uint8_t* cursor = bytes;
    EXPECT_EQ(ExpandUnsignedDeltaDeltaVLEToDword(&out, &cursor, bytes + 2, 2), 0u);
    EXPECT_EQ(log.Count(LOG_ERROR, "ExpandUnsignedDeltaDeltaVLEToDword() decomp error 4 5 0 6"), 1u);
}

// Random chains through the encoder: the decoder gives back every value and ends exactly after the bytes;
// the shortest form is never longer than the padded one, which always takes the longest form.
TEST(MdlDeltaRoundTrip, RandomRuns) {
    std::mt19937 random(53);
    for (int run = 0; run < 200; ++run) {
        for (bool padded : {false, true}) {
            SCOPED_TRACE(testing::Message() << "run " << run << " padded " << padded);
            const unsigned count = 1 + random() % 40;
            std::vector<uint16_t> words(count);
            std::vector<uint32_t> times(count);
            uint32_t time = random() % 1000;
            for (unsigned i = 0; i < count; ++i) {
                // Small steps and whole-range jumps alike.
                words[i] =
                    (uint16_t)(run % 2 ? random() : (i ? words[i - 1] + (int)(random() % 129) - 64 : 0));
                const uint32_t step = run % 3 == 0   ? random() % 100
                                      : run % 3 == 1 ? random() % 100000
                                                     : random();
                time = time + step < time ? 0xFFFFFFFF : time + step;
                times[i] = time;
            }
            std::vector<uint8_t> wordBytes, timeBytes;
            for (unsigned i = 0; i < count; ++i)
                MdlEncodeWord(&wordBytes, words[i], i ? words[i - 1] : 0, padded);
            MdlEncodeDwords(&timeBytes, times.data(), count, padded);
            if (padded) {
                EXPECT_EQ(wordBytes.size(), 3u * count);
                EXPECT_EQ(timeBytes.size(), 5u * count);
            }

            const uint8_t* cursor = wordBytes.data();
            uint16_t previous = 0;
            for (unsigned i = 0; i < count; ++i) {
                uint16_t value = 0;
                ASSERT_EQ(ExpandSignedDeltaVLEToWord(&cursor, wordBytes.data() + wordBytes.size(), &value,
                                                     previous),
                          1u);
                ASSERT_EQ(value, words[i]) << i;
                previous = value;
            }
            EXPECT_EQ(cursor, wordBytes.data() + wordBytes.size());

            std::vector<uint32_t> decoded(count);
            uint32_t* out = decoded.data();
            cursor = timeBytes.data();
            ASSERT_EQ(
                ExpandUnsignedDeltaDeltaVLEToDword(&out, &cursor, timeBytes.data() + timeBytes.size(), count),
                1u);
            EXPECT_EQ(decoded, times);
            EXPECT_EQ(cursor, timeBytes.data() + timeBytes.size());
        }
    }
}

// The shortest form takes the fewest bytes the magnitude needs, at each boundary of the tables.
TEST(MdlDeltaRoundTrip, ShortestLengths) {
    const struct {
        uint32_t magnitude;
        size_t wordBytes, dwordBytes;
    } cases[] = {{63, 1, 1},       {64, 2, 2},
                 {8191, 2, 2},     {8192, 3, 3},
                 {32768, 3, 3},    {(1u << 20) - 1, 0, 3},
                 {1u << 20, 0, 4}, {(1u << 27) - 1, 0, 4},
                 {1u << 27, 0, 5}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.magnitude);
        if (c.wordBytes) {
            std::vector<uint8_t> bytes;
            MdlEncodeWord(&bytes, (uint16_t)c.magnitude, 0, false);
            EXPECT_EQ(bytes.size(), c.wordBytes);
        }
        std::vector<uint8_t> bytes;
        MdlEncodeDwords(&bytes, &c.magnitude, 1, false);
        EXPECT_EQ(bytes.size(), c.dwordBytes);
    }
}

} // namespace
