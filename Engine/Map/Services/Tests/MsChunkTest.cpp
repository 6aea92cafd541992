// MsChunkTest.cpp: record headers in both encodings, their bounds, and the load progress ranges.
#include "Engine/Map/Services/MsChunk.h"
#include "Engine/Map/Services/MsProgress.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// Runs the record header calls on hand-built bytes and the progress ranges through a recording
// callback. Header makes a record whose size field is independent of its real length (total, at
// least 5), so the cases can claim payloads that are not there. The write test checks the size
// field's position and value, then reads its records back. The death tests match a piece of the
// failed assertion's text, so rewording an assertion breaks them.
std::vector<uint8_t> Header(uint8_t tag, uint32_t size, unsigned total) {
    std::vector<uint8_t> data(total, 0xAB);
    data[0] = tag;
    memcpy(data.data() + 1, &size, 4);
    return data;
}

// advanced is how far the cursor should move: 5 even when the payload or tag is refused, 0 when
// the header is cut.
struct ReadCase {
    const char* name;
    unsigned stage;
    std::vector<uint8_t> data;
    unsigned expectTag;
    unsigned result;
    unsigned advanced;
    uint32_t size; // checked when the stage stores one and the header fit
};

} // namespace

TEST(MsChunk, ReadTable) {
    // Seven bytes leave two after the header, so a size of 2 just fits, while 3 and 4 are refused.
    const ReadCase cases[] = {
        {"payload ends at the end", MAP_STAGE_BLOAT, Header(7, 2, 7), 7, 1, 5, 2},
        {"payload one byte past the end", MAP_STAGE_BLOAT, Header(7, 3, 7), 7, 0, 5, 3},
        {"payload two bytes past the end", MAP_STAGE_BLOAT, Header(7, 4, 7), 7, 0, 5, 4},
        {"size near 2^32 does not wrap", MAP_STAGE_RAW, Header(7, 0xFFFFFFFF, 7), 7, 0, 5, 0xFFFFFFFF},
        {"other tag", MAP_STAGE_RAW, Header(8, 0, 5), 7, 0, 5, 0},
        {"header cut", MAP_STAGE_BLOAT, {7, 0, 0, 0}, 7, 0, 0, 0},
        {"empty", MAP_STAGE_RAW, {}, 7, 0, 0, 0},
        {"stripped tag byte", MAP_STAGE_STRIP, {7, 1, 2}, 7, 1, 1, 0},
        {"stripped other tag", MAP_STAGE_STRIP, {6}, 7, 0, 1, 0},
        {"stripped empty", MAP_STAGE_STRIP, {}, 7, 0, 0, 0},
    };
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.name);
        const uint8_t* cursor = c.data.data();
        uint32_t size = 0;
        // The stripped stage asserts a null size, so the call below passes one only when the stage
        // stores it.
        const bool stores = c.stage != MAP_STAGE_STRIP;
        EXPECT_EQ(MsChunkRead(c.stage, &cursor, c.data.data() + c.data.size(), c.expectTag,
                              stores ? &size : nullptr),
                  c.result);
        EXPECT_EQ(cursor - c.data.data(), (ptrdiff_t)c.advanced);
        // A cut header leaves size unwritten, so there is nothing to compare.
        if (stores && c.advanced) {
            EXPECT_EQ(size, c.size);
        }
    }
}

TEST(MsChunk, ReadAnyAndSkip) {
    // A tag above 127 would come back wrong if the byte were read as signed.
    std::vector<uint8_t> data = Header(200, 2, 7);
    const uint8_t* cursor = data.data();
    unsigned tag = 0;
    uint32_t size = 0;
    EXPECT_EQ(MsChunkReadAny(MAP_STAGE_BLOAT, &cursor, data.data() + 7, &tag, &size), 1u);
    EXPECT_EQ(tag, 200u);
    EXPECT_EQ(size, 2u);

    cursor = data.data();
    EXPECT_EQ(MsChunkSkip(MAP_STAGE_BLOAT, &cursor, data.data() + 7), 1u);
    EXPECT_EQ(cursor, data.data() + 7);
    // A record longer than the data is refused and never moves the cursor past the end.
    cursor = data.data();
    // The header fits in 6 bytes but leaves one for a payload of two, so the cursor rests at 5.
    EXPECT_EQ(MsChunkSkip(MAP_STAGE_BLOAT, &cursor, data.data() + 6), 0u);
    EXPECT_LE(cursor, data.data() + 6);

    cursor = data.data();
    EXPECT_EQ(MsChunkReadAny(MAP_STAGE_STRIP, &cursor, data.data() + 1, &tag, nullptr), 1u);
    EXPECT_EQ(tag, 200u);
}

TEST(MsChunk, WriteThenReadBack) {
    TArray<uint8_t> array;
    unsigned sizeOffset = 0;
    // The size 0 is a placeholder until MsChunkWriteEnd below.
    MsChunkWrite(MAP_STAGE_RAW, 1, 0, &sizeOffset, &array);
    EXPECT_EQ(sizeOffset, 1u);
    for (uint8_t i = 0; i < 10; ++i) array.Add(i);
    MsChunkWriteEnd(MAP_STAGE_RAW, sizeOffset, &array);
    uint32_t stored;
    memcpy(&stored, array.Ptr() + 1, 4);
    EXPECT_EQ(stored, 10u);

    // A second record after the first: its size offset counts from the array's start.
    MsChunkWrite(MAP_STAGE_BLOAT, 2, 3, &sizeOffset, &array);
    // The first record takes 5 + 10 = 15 bytes, so the second tag lies at 15 and its size at 16.
    EXPECT_EQ(sizeOffset, 16u);
    array.Add((const uint8_t*)"abc", 3);

    const uint8_t* cursor = array.Ptr();
    const uint8_t* end = array.Term();
    uint32_t size = 0;
    // Raw and bloated headers are laid out alike, so the record written as raw reads as bloated.
    ASSERT_EQ(MsChunkRead(MAP_STAGE_BLOAT, &cursor, end, 1, &size), 1u);
    // MsChunkRead stops at the payload, so the caller steps over it.
    cursor += size;
    ASSERT_EQ(MsChunkRead(MAP_STAGE_BLOAT, &cursor, end, 2, &size), 1u);
    EXPECT_EQ(size, 3u);

    TArray<uint8_t> stripped;
    // The size 1234 is dropped, as a stripped header has no field for it.
    MsChunkWrite(MAP_STAGE_STRIP, 9, 1234, nullptr, &stripped);
    ASSERT_EQ(stripped.Count(), 1u);
    EXPECT_EQ(stripped[0], 9u);
}

TEST(MsChunkDeathTest, CallerMistakes) {
    uint8_t data[8] = {};
    const uint8_t* cursor = data;
    uint32_t size;
    TArray<uint8_t> array;
    EXPECT_DEATH(MsChunkRead(MAP_STAGE_STRIP, &cursor, data + 8, 0, &size), "size == nullptr");
    EXPECT_DEATH(MsChunkSkip(MAP_STAGE_STRIP, &cursor, data + 8), "MAP_STAGE_STRIP");
    EXPECT_DEATH(MsChunkWrite(MAP_STAGE_RAW, 256, 0, nullptr, &array), "tag < 256");
    EXPECT_DEATH(MsChunkWriteEnd(MAP_STAGE_STRIP, 0, &array), "MAP_STAGE_STRIP");
}

namespace {
struct Reports {
    std::vector<float> values;
};
// value is the pointer given to the MsProgress constructor.
void Record(void* value, float fraction) {
    static_cast<Reports*>(value)->values.push_back(fraction);
}
} // namespace

TEST(MsProgress, NestedRangesReportOverallFractions) {
    Reports reports;
    MsProgress progress(Record, &reports);
    progress.Push(0.5f); // [0, 0.5]
    progress.Push(0.5f); // [0, 0.25]
    progress.Set(1.0f);
    progress.Pop(); // 0.25
    progress.Set(1.0f);
    progress.Pop();      // 0.5
    progress.Push(0.5f); // [0.5, 1.0]
    progress.Set(0.5f);
    progress.Pop();
    // Each Set and Pop reports once and Push does not, giving six values. Halves and quarters are
    // exact in a float, so plain equality holds.
    EXPECT_EQ(reports.values, (std::vector<float>{0.25f, 0.25f, 0.5f, 0.5f, 0.75f, 1.0f}));
    EXPECT_EQ(progress.Depth(), 1u);
}

TEST(MsProgressDeathTest, CallerMistakes) {
    MsProgress progress;
    // The pattern is a regular expression, so the parentheses are escaped. A new tracker holds
    // only its bottom range, which makes the first Pop fail.
    EXPECT_DEATH(progress.Pop(), "m_tasks.Count\\(\\) > 1");
    EXPECT_DEATH(progress.Push(1.5f), "cost <= 1.0f");
}
