// ChCliMapTest.cpp: the world map's coded grid (bands, runs, cut and unfinished data, a large random grid
// from the test's own encoder), the blocks marked around the character, the markers with the agent view's
// active marker and the observer watching one, the completion sets, and the server data the store logs and
// drops with its state unchanged.
#include "Vq/Char/Cli/ChCliMap.h"
#include "Vq/Char/Cli/Tests/ChCliTestContext.h"

#include "Base/Rtl/Exe/File.h"
#include "Engine/Text/Text.h"

#include <random>
#include <utility>
#include <vector>

namespace {

const bool s_chCliMapLayouts = ChCliTestUiRegister({
    {CHAR_UI_MAP_EXPLORED, ""},
    {CHAR_UI_MAP_MARKER, "w"},
    {CHAR_UI_COMPLETION, ""},
    {CHAR_UI_COMPLETION_MARK5, "ww"},
    {CHAR_UI_COMPLETION_MARK6, "wl4"},
    {CHAR_UI_OBSERVER_TEAMS, "l1"},
});

using ChMapBytes = std::vector<uint8_t>;
using ChMapRanges = std::vector<std::pair<unsigned, unsigned>>; // {first bit, count} of explored blocks

// One run length as the server codes it: 255 continues with the next byte.
void ChMapPutRun(ChMapBytes* out, unsigned length) {
    for (; length >= 255; length -= 255) out->push_back(255);
    out->push_back((uint8_t)length);
}

// The test's own encoder: each band of 16 rows as alternating runs from unexplored, its length first.
ChMapBytes ChMapEncode(const std::vector<bool>& bits, unsigned width, unsigned height) {
    ChMapBytes out;
    const unsigned bandBits = width * CHAR_MAP_BAND_ROWS;
    for (unsigned band = 0; band < height / CHAR_MAP_BAND_ROWS; ++band) {
        ChMapBytes body;
        const unsigned first = band * bandBits;
        bool value = false;
        unsigned at = first, run = 0;
        for (bool firstRun = true; at < first + bandBits; firstRun = false, value = !value) {
            run = 0;
            while (at < first + bandBits && bits[at] == value) ++at, ++run;
            ChMapPutRun(&body, firstRun ? run : run - 1);
        }
        out.push_back((uint8_t)body.size());
        out.push_back((uint8_t)(body.size() >> 8));
        out.insert(out.end(), body.begin(), body.end());
    }
    return out;
}

std::vector<uint32_t> ChMapWords(unsigned width, unsigned height, const ChMapRanges& ranges) {
    std::vector<uint32_t> words(width / 32 * height, 0);
    for (const auto& [first, count] : ranges)
        for (unsigned bit = first; bit < first + count; ++bit) words[bit / 32] |= 1u << (bit % 32);
    return words;
}

std::vector<uint32_t> ChMapGrid() {
    const TArray<uint32_t>& bits = *CharCliGetMapBits();
    return std::vector<uint32_t>(bits.Ptr(), bits.Ptr() + bits.Count());
}

// The bytes as the words of messages of at most 64 words (the last one padded).
void ChMapSend(const ChMapBytes& bytes) {
    std::vector<uint32_t> words((bytes.size() + 3) / 4, 0);
    for (size_t i = 0; i < bytes.size(); ++i) words[i / 4] |= (uint32_t)bytes[i] << (8 * (i % 4));
    for (size_t at = 0; at < words.size(); at += 64)
        CharCliMapInitData((unsigned)std::min<size_t>(64, words.size() - at), words.data() + at);
}

void ChMapLoad(unsigned width, unsigned height, const ChMapBytes& bytes) {
    CharCliMapInitBegin(width, height, (uint32_t)bytes.size());
    ChMapSend(bytes);
}

} // namespace

class ChCliMapTest : public ChCliTestContext {};

// ---- The coded grid

TEST_F(ChCliMapTest, BandsDecodeIntoTheirRows) {
    struct Case {
        const char* what;
        unsigned width, height;
        ChMapBytes bytes;
        ChMapRanges explored;
    };
    const Case cases[] = {
        {"runs alternate from unexplored", 32, 16, {4, 0, 3, 4, 24, 0}, {{3, 5}}},
        {"a first byte 0 begins explored", 32, 16, {3, 0, 0, 31, 0}, {{0, 32}}},
        {"255, 255, 10 is 520 as the first run", 64, 16, {5, 0, 255, 255, 10, 255, 248}, {{520, 504}}},
        {"255, 255, 10 is 521 as a later run", 64, 16, {6, 0, 0, 255, 255, 10, 255, 247}, {{0, 521}}},
        // 40 explored: the first word is stored, the second has 8 bits and is not.
        {"an unfinished word stays 0", 64, 16, {2, 0, 0, 39}, {{0, 32}}},
        // The second band starts on row 16 after the first band's length, whatever its runs covered.
        {"the second band is rows 16 to 31", 32, 32, {1, 0, 2, 2, 0, 0, 31}, {{512, 32}}},
        // Runs past a band's 16 rows are read and dropped.
        {"a band's end drops the rest of its runs", 32, 16, {5, 0, 0, 255, 255, 3, 7}, {{0, 512}}},
        // The height 20 holds one band: the data's second band is never read.
        {"a height not a multiple of 16 leaves the last rows", 32, 20, {2, 0, 0, 31, 2, 0, 0, 31}, {{0, 32}}},
        // A length past the data is cut at its end.
        {"a band cut at the end of the data", 32, 16, {9, 0, 0, 31}, {{0, 32}}},
        {"fewer than 2 bytes end the decoding", 32, 32, {2, 0, 0, 31, 1}, {{0, 32}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ChMapLoad(c.width, c.height, c.bytes);
        EXPECT_EQ(CharCliGetMapDims()[0], c.width);
        EXPECT_EQ(CharCliGetMapDims()[1], c.height);
        EXPECT_EQ(ChMapGrid(), ChMapWords(c.width, c.height, c.explored));
        EXPECT_EQ(m_context->accumMapInitData.Count(), 0u);
    }
    EXPECT_TRUE(g_chCliTestErrors.empty());
}

TEST_F(ChCliMapTest, ZeroBytesBuildAtOnceAndALaterPieceIsDropped) {
    ChMapLoad(32, 16, {3, 0, 0, 31, 0});
    CharCliMapInitBegin(64, 32, 0);
    EXPECT_EQ(CharCliGetMapDims()[0], 64u);
    EXPECT_EQ(CharCliGetMapDims()[1], 32u);
    EXPECT_EQ(ChMapGrid(), std::vector<uint32_t>(64, 0));
    const ChCliTestDigest before(m_context);
    const uint32_t words[2] = {0x1F000002, 0};
    CharCliMapInitData(2, words);
    EXPECT_EQ(ChCliTestErrorCount("CharCliMapInitData"), 1u);
    EXPECT_TRUE(ChCliTestDigest(m_context) == before);
}

TEST_F(ChCliMapTest, PiecesAccumulateAndTheLastIsCutToTheAnnouncedSize) {
    // Length 4; runs 0, 32 explored, 1 unexplored, 1 explored (an unfinished word).
    CharCliMapInitBegin(32, 16, 6);
    const uint32_t first = 0x1F000004;
    CharCliMapInitData(1, &first);
    EXPECT_TRUE(ChMapGrid().empty()); // nothing built yet
    EXPECT_EQ(m_context->accumMapInitOffset, 4u);
    // Two bytes are missing: the rest of the piece is past the announced size and never read.
    const uint32_t rest[2] = {0xFFFF0000, 0xFFFFFFFF};
    CharCliMapInitData(2, rest);
    EXPECT_EQ(ChMapGrid(), ChMapWords(32, 16, {{0, 32}}));
    EXPECT_TRUE(g_chCliTestErrors.empty());
}

TEST_F(ChCliMapTest, ARandomLargeGridDecodesExactly) {
    constexpr unsigned SIDE = 1024;
    std::mt19937 random(107);
    std::vector<bool> bits(SIDE * SIDE);
    // Runs of every length class: single blocks, a few words, and beyond one 255 byte.
    bool value = false;
    for (unsigned at = 0; at < bits.size(); value = !value) {
        const unsigned kind = random() % 3;
        unsigned run = kind == 0 ? 1 + random() % 8 : kind == 1 ? 1 + random() % 100 : 200 + random() % 900;
        for (; run && at < bits.size(); --run) bits[at++] = value;
    }
    ChMapLoad(SIDE, SIDE, ChMapEncode(bits, SIDE, SIDE));
    std::vector<uint32_t> expected(SIDE / 32 * SIDE, 0);
    for (unsigned i = 0; i < bits.size(); ++i)
        if (bits[i]) expected[i / 32] |= 1u << (i % 32);
    EXPECT_TRUE(ChMapGrid() == expected);
}

TEST_F(ChCliMapTest, GridsTheStateCannotTakeAreDropped) {
    ChMapLoad(32, 16, {3, 0, 0, 31, 0});
    CharCliMapInitBegin(64, 16, 8); // a transfer under way stays as it is
    const ChCliTestDigest before(m_context);
    const uint32_t cases[][3] = {
        {48, 16, 4},                                     // rows would not start on a word
        {CHAR_MAP_DIM_MAX + 32, 16, 4},                  // too wide
        {32, CHAR_MAP_DIM_MAX + 1, 4},                   // too high
        {32, 16, CHAR_MAP_INIT_BYTES_MAX + 1},           // too many bytes
        {0xFFFFFFE0, 0xFFFFFFFF, 0xFFFFFFFF},            // all of it
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c[0]);
        g_chCliTestErrors.clear();
        CharCliMapInitBegin(c[0], c[1], c[2]);
        EXPECT_EQ(ChCliTestErrorCount("CharCliMapInitBegin"), 1u);
        EXPECT_TRUE(ChCliTestDigest(m_context) == before);
    }
    // The limits themselves are taken.
    CharCliMapInitBegin(CHAR_MAP_DIM_MAX, 16, 0);
    EXPECT_EQ(CharCliGetMapDims()[0], CHAR_MAP_DIM_MAX);
}

// ---- Marking around the character

TEST_F(ChCliMapTest, MarkingClipsTheThreeByThreeToTheGrid) {
    constexpr unsigned W = 64, H = 32;
    struct Case {
        const char* what;
        uint32_t x, y;
        ChMapRanges explored; // {bit, count}: bit = x + y * 64
    };
    const Case cases[] = {
        {"the corner: 2 x 2", 0, 0, {{0, 2}, {64, 2}}},
        {"the middle: 3 x 3", 10, 5, {{4 * 64 + 9, 3}, {5 * 64 + 9, 3}, {6 * 64 + 9, 3}}},
        {"the last column: the last two", 63, 5, {{4 * 64 + 62, 2}, {5 * 64 + 62, 2}, {6 * 64 + 62, 2}}},
        {"the last row: it and the one above", 31, 31, {{30 * 64 + 30, 3}, {31 * 64 + 30, 3}}},
        {"a span across a word boundary", 32, 1, {{31, 3}, {64 + 31, 3}, {128 + 31, 3}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CharCliMapInitBegin(W, H, 0);
        ClearMessages();
        CharCliMapMarkPosition(c.x, c.y);
        EXPECT_EQ(ChMapGrid(), ChMapWords(W, H, c.explored));
        EXPECT_EQ(Messages(CHAR_UI_MAP_EXPLORED).size(), 1u);
    }
    EXPECT_TRUE(g_chCliTestErrors.empty());
}

TEST_F(ChCliMapTest, MarkingBeforeTheGridOrOutsideItChangesNothing) {
    CharCliMapMarkPosition(0, 0); // no grid yet: silent
    EXPECT_TRUE(ChMapGrid().empty());
    EXPECT_TRUE(AllMessages().empty());
    EXPECT_TRUE(g_chCliTestErrors.empty());
    CharCliMapInitBegin(32, 16, 0);
    ClearMessages();
    const ChCliTestDigest before(m_context);
    for (const auto& [x, y] : {std::pair<uint32_t, uint32_t>{32, 0}, {0, 16}, {0xFFFFFFFF, 0xFFFFFFFF}}) {
        g_chCliTestErrors.clear();
        CharCliMapMarkPosition(x, y);
        EXPECT_EQ(ChCliTestErrorCount("CharCliMapMarkPosition"), 1u);
    }
    EXPECT_TRUE(ChCliTestDigest(m_context) == before);
    EXPECT_TRUE(AllMessages().empty());
}

// ---- Markers

TEST_F(ChCliMapTest, MarkersAreSetChangedRemovedAndEnumerated) {
    const std::u16string text = TextFormat(100);
    CharCliMarkerSet(5, {1.5f, -2}, 3, 4, 2, 9, text.c_str());
    CharCliMarkerSet(2, {7, 8}, 0, 0, 1, 0, nullptr);
    CharCliMarkerSetValue5(5, 40);
    CharCliMarkerSetValue7(5, 90);
    std::vector<uint32_t> changed;
    for (const ChCliTestMsg& msg : Messages(CHAR_UI_MAP_MARKER)) changed.push_back(msg.words[0]);
    EXPECT_EQ(changed, (std::vector<uint32_t>{5, 2, 5, 5}));

    CharCliMarker m;
    ASSERT_EQ(CharCliGetMarker(5, &m), 1u);
    EXPECT_EQ(m.markerId, 5u);
    EXPECT_EQ(m.position.x, 1.5f);
    EXPECT_EQ(m.position.y, -2.0f);
    EXPECT_EQ(m.position.plane, 3u);
    EXPECT_EQ(m.value5, 40u);
    EXPECT_EQ(m.value6, 2u);
    EXPECT_EQ(m.value7, 90u);
    EXPECT_EQ(std::u16string(m.text), text);
    // The agent view reads the marker's point through its entry.
    MapPoint point;
    ASSERT_EQ(AvModCharGetMarker(5, &point), 1u);
    EXPECT_EQ(point.x, 1.5f);
    EXPECT_EQ(point.plane, 3u);

    std::vector<uint32_t> ids;
    unsigned iterator = 0;
    while (CharCliEnumMarkers(&iterator, &m)) ids.push_back(m.markerId);
    EXPECT_EQ(ids, (std::vector<uint32_t>{2, 5}));

    ClearMessages();
    CharCliMarkerRemove(5);
    EXPECT_EQ(Messages(CHAR_UI_MAP_MARKER).size(), 1u);
    // Empty slots (3, and 5 now) and ids past the table read as absent, with a zeroed record.
    for (uint32_t id : {3u, 5u, 6u, 1000u}) {
        m.markerId = 77;
        EXPECT_EQ(CharCliGetMarker(id, &m), 0u);
        EXPECT_EQ(m.markerId, 0u);
        EXPECT_EQ(m.text, nullptr);
        EXPECT_EQ(AvModCharGetMarker(id, &point), 0u);
    }
    // Changing or removing an absent marker does nothing and tells no window.
    ClearMessages();
    CharCliMarkerRemove(3);
    CharCliMarkerRemove(0);
    CharCliMarkerSetValue5(0, 1);
    CharCliMarkerSetValue5(5, 1);
    CharCliMarkerSetValue7(1000, 1);
    EXPECT_TRUE(AllMessages().empty());
    EXPECT_TRUE(g_chCliTestErrors.empty());
}

TEST_F(ChCliMapTest, MarkersTheStateCannotTakeAreDropped) {
    CharCliMarkerSet(1, {1, 1}, 0, 0, 0, 0, nullptr);
    ClearMessages();
    const ChCliTestDigest before(m_context);
    CharCliMarkerSet(CHAR_MARKER_ID_LIMIT, {1, 1}, 0, 0, 0, 0, nullptr);
    EXPECT_EQ(ChCliTestErrorCount("not below"), 1u);
    CharCliMarkerSet(1, {2, 2}, 0, 0, 0, 0, u"Plain"); // no coded string
    EXPECT_EQ(ChCliTestErrorCount("Invalid coded string"), 1u);
    // An icon file id past the archive's ids, as the whole marker and as its icon alone.
    for (uint32_t icon : {FILE_ID_MAX + 1, 0xFFFFFFFFu}) {
        g_chCliTestErrors.clear();
        CharCliMarkerSet(1, {2, 2}, 0, 0, 0, icon, nullptr);
        CharCliMarkerSet(2, {2, 2}, 0, 0, 0, icon, nullptr);
        CharCliMarkerSetValue7(1, icon);
        EXPECT_EQ(ChCliTestErrorCount("outside the archive's ids"), 3u) << icon;
    }
    EXPECT_TRUE(ChCliTestDigest(m_context) == before);
    EXPECT_TRUE(AllMessages().empty());
    CharCliMarkerSet(CHAR_MARKER_ID_LIMIT - 1, {1, 1}, 0, 0, 0, 0, nullptr);
    EXPECT_EQ(m_context->markers.Count(), CHAR_MARKER_ID_LIMIT);
}

TEST_F(ChCliMapTest, AResetEmptiesTheMarkersAndTheTransferButKeepsTheGridAndSets) {
    ChMapLoad(32, 16, {3, 0, 0, 31, 0});
    CharCliCompletionSetMission(4, 1);
    CharCliCompletionSet6(1, (const uint8_t*)"\x02");
    CharCliMarkerSet(3, {1, 1}, 0, 0, 0, 0, TextFormat(100));
    CharCliMapInitBegin(64, 16, 10);
    CharCliReset();
    CharCliMarker m;
    EXPECT_EQ(CharCliGetMarker(3, &m), 0u);
    EXPECT_EQ(m_context->markers.Count(), 0u);
    EXPECT_EQ(m_context->accumMapInitData.Count(), 0u);
    EXPECT_EQ(CharCliGetMapDims()[0], 32u);
    EXPECT_EQ(ChMapGrid(), ChMapWords(32, 16, {{0, 32}}));
    EXPECT_EQ(CharCliMissionGetBonusCompletion(4), 2u);
    EXPECT_EQ((*CharCliGetCompletionSet6())[0], 2u);
    // The transfer was forgotten: a piece finds none.
    const uint32_t word = 0;
    CharCliMapInitData(1, &word);
    EXPECT_EQ(ChCliTestErrorCount("no grid transfer"), 1u);
}

// The observer watching a marker ranks the teams by their distance from it; the view takes it as the active
// marker. An unknown marker gives no ranking.
TEST_F(ChCliMapTest, TheObserverWatchesAMarker) {
    constexpr uint32_t NEAR_TEAM = 100, FAR_TEAM = 200;
    const uint32_t data[CHAR_DATA_WORDS] = {};
    CharCliPlayerSet(1, 11, data, u"A");
    AddChar(11, CHAR_CLASS_PLAYER_BASE + 1, FAR_TEAM, 0, 0);
    for (uint32_t i = 0; i < 2; ++i) {
        CharCliPlayerSet(2 + i, 12 + i, data, u"B");
        AddChar(12 + i, CHAR_CLASS_PLAYER_BASE + 2 + i, NEAR_TEAM, 3000, 0);
    }
    CharCliObserverFollowMarker(9); // no such marker
    EXPECT_TRUE(Messages(CHAR_UI_OBSERVER_TEAMS).empty());
    EXPECT_EQ(AvGetMarker(), 0u);
    CharCliMarkerSet(9, {3000, 100}, 0, 0, 0, 0, nullptr);
    ClearMessages();
    CharCliObserverFollowMarker(9);
    EXPECT_EQ(AvGetMarker(), 9u);
    const std::vector<ChCliTestMsg> rankings = Messages(CHAR_UI_OBSERVER_TEAMS);
    ASSERT_EQ(rankings.size(), 1u);
    EXPECT_EQ(rankings[0].words, (std::vector<uint32_t>{2, NEAR_TEAM, FAR_TEAM}));
}

// ---- Completion

TEST_F(ChCliMapTest, MissionFlagsSetAndClearTheirPairOfSets) {
    struct Case {
        uint32_t flags;
        uint32_t completion, bonus; // of mission 40 afterwards, from all four sets full
    };
    const Case cases[] = {
        {0, 3, 0}, {1, 3, 2}, {2, 3, 1}, {3, 3, 3}, {4, 0, 3}, {5, 2, 3}, {6, 1, 3}, {7, 3, 3},
    };
    const uint8_t full[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        const unsigned counts[5] = {8, 8, 8, 8, 0};
        const uint8_t* const bytes[5] = {full, full, full, full, nullptr};
        CharCliCompletionSetAll(counts, bytes);
        ClearMessages();
        CharCliCompletionSetMission(40, c.flags);
        EXPECT_EQ(CharCliMissionGetCompletion(40), c.completion);
        EXPECT_EQ(CharCliMissionGetBonusCompletion(40), c.bonus);
        EXPECT_EQ(CharCliMissionGetCompletion(41), 3u); // its neighbours keep theirs
        EXPECT_EQ(Messages(CHAR_UI_COMPLETION).size(), 1u);
    }
    // A bit past a set's end reads 0 and setting it grows the set.
    const unsigned counts[5] = {1, 0, 0, 0, 0};
    const uint8_t one = 1;
    const uint8_t* const bytes[5] = {&one, nullptr, nullptr, nullptr, nullptr};
    CharCliCompletionSetAll(counts, bytes);
    EXPECT_EQ(CharCliGetCompletionSet3()->Count(), 0u);
    EXPECT_EQ(CharCliMissionGetBonusCompletion(0), 2u);
    EXPECT_EQ(CharCliMissionGetBonusCompletion(5000), 0u);
    CharCliCompletionSetMission(5000, 4 | 2);
    EXPECT_EQ(CharCliMissionGetCompletion(5000), 1u);
    EXPECT_EQ(CharCliGetCompletionSet4()->Count(), 5000u / 32 + 1);
    EXPECT_EQ(CharCliGetCompletionSet1()->Count(), 1u);
}

TEST_F(ChCliMapTest, SetsFiveAndSixAreMarkedAndReplaced) {
    CharCliCompletionMark5(33, 7);
    ASSERT_EQ(Messages(CHAR_UI_COMPLETION_MARK5).size(), 1u);
    EXPECT_EQ(Messages(CHAR_UI_COMPLETION_MARK5)[0].words, (std::vector<uint32_t>{33, 7}));
    ASSERT_EQ(CharCliGetCompletionSet5()->Count(), 2u);
    EXPECT_EQ((*CharCliGetCompletionSet5())[1], 2u);

    const uint8_t bytes[5] = {1, 2, 3, 4, 5};
    CharCliCompletionSet6(5, bytes);
    EXPECT_TRUE(AllMessages().size() == 1u); // 250 tells no window
    ASSERT_EQ(CharCliGetCompletionSet6()->Count(), 2u);
    EXPECT_EQ((*CharCliGetCompletionSet6())[0], 0x04030201u);
    EXPECT_EQ((*CharCliGetCompletionSet6())[1], 5u);
    CharCliCompletionMark6(70, 8, 9);
    EXPECT_EQ((*CharCliGetCompletionSet6())[2], 1u << 6);
    ASSERT_EQ(Messages(CHAR_UI_COMPLETION_MARK6).size(), 1u);
    EXPECT_EQ(Messages(CHAR_UI_COMPLETION_MARK6)[0].words, (std::vector<uint32_t>{0, 1, 4, 8, 0, 9}));
    CharCliCompletionSet6(0, nullptr);
    EXPECT_EQ(CharCliGetCompletionSet6()->Count(), 0u);
    EXPECT_TRUE(g_chCliTestErrors.empty());
}
