// UiChSummaryTest.cpp: the character summary against summaries written by the test servers' own writer: the
// forms that read and those that do not (with the values a failed read leaves), a golden two-entry record
// read and written back, the live-game comparison, the write bounds, and the demo character's pinned bytes.
#include "Vq/Ui/Char/UiChSummary.h"

#include "Base/Rtl/Log.h"
#include "Net/Peers/PeerSummary.h"
#include "Vq/Const/Tests/ConstMissionTestTables.h"
#include "Vq/Net/Cli/Gc.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// At file scope because the log handler is a plain function without a user pointer. SetUp empties
// it, so each test counts its own errors only.
std::vector<std::string> s_chSummaryErrors;

// Keeps errors and ignores other severities, so a test may count entries without being upset by
// notes or warnings. Each character is narrowed on its own, which preserves ASCII text, enough for
// the prefixes compared below.
unsigned UiChSummaryTestRecordError(unsigned severity, const wchar* text) {
    if (severity == LOG_ERROR)
        s_chSummaryErrors.push_back(std::string(text, text + std::char_traits<wchar>::length(text)));
    return 0;
}

// A summary whose every field differs from a new one's, so that a read shows what it reset and kept.
PeerSummary UiChSummaryTestFull() {
    // These values are also the ones spelled out in UI_CH_SUMMARY_GOLDEN. Changing one here means
    // changing the golden bytes and the expectations of the read tests with it.
    PeerSummary full;
    full.appearance = 0x12345678;
    full.chapter = 3;
    // Sixteen different bytes, 0x40 to 0x4F, so a guild hall that is shifted or cut short cannot
    // compare equal.
    for (unsigned i = 0; i < 16; ++i) full.guildHall[i] = (uint8_t)(0x40 + i);
    full.equipment = {{300, 0x1122, 5}, {301, 0x3344, 6}};
    full.level = 20;
    full.map = 148;
    full.district = 77;
    full.pvp = 1;
    full.secondary = 6;
    full.flagA = full.flagB = full.flagC = full.flagD = 1;
    return full;
}

// Reads bytes into a summary that first held UiChSummaryTestFull.
struct UiChSummaryTestRead {
    // valid and outdated belong to the second read alone; summary is what both reads together
    // left.
    bool valid;
    uint32_t outdated;
    UiChSummary summary;
};
UiChSummaryTestRead UiChSummaryTestReadOver(const std::vector<uint8_t>& bytes) {
    // 9 is neither of the values a read reports, so a Read that fails to write outdated shows up,
    // also when it returns false.
    UiChSummaryTestRead read = {false, 9, {}};
    const std::vector<uint8_t> full = PeerSummaryWrite(UiChSummaryTestFull());
    uint32_t outdated = 0;
    // The first read fills every field and the second goes over the same object. A field that
    // still has its full value afterwards was kept, and one with a new summary's value was reset.
    // EXPECT is used because ASSERT needs a function that returns void.
    EXPECT_TRUE(read.summary.Read((unsigned)full.size(), full.data(), &outdated));
    read.valid = read.summary.Read((unsigned)bytes.size(), bytes.data(), &read.outdated);
    return read;
}

// Copies the written bytes into a vector so that they can be compared with == and printed by the
// test library.
std::vector<uint8_t> UiChSummaryTestBytes(const UiChSummary& summary) {
    TArray<uint8_t> out;
    summary.Write(&out);
    return std::vector<uint8_t>(out.Ptr(), out.Ptr() + out.Count());
}

class UiChSummaryTest : public ::testing::Test {
protected:
    void SetUp() override {
        s_chSummaryErrors.clear();
        LogAddHandler(UiChSummaryTestRecordError);
    }
    // The handler has to go after each test: it would otherwise be added again by the next SetUp
    // and go on collecting errors from other tests.
    void TearDown() override { LogRemoveHandler(UiChSummaryTestRecordError); }
};

TEST_F(UiChSummaryTest, ReadsEveryFormItTakesAndResetsOnTheOthers) {
    const std::vector<uint8_t> full = PeerSummaryWrite(UiChSummaryTestFull());
    PeerSummary v7 = UiChSummaryTestFull();
    v7.version = 7;
    PeerSummary v9 = UiChSummaryTestFull();
    v9.version = 9;
    std::vector<uint8_t> sixEntries = full;
    // Byte 32 follows the version (2), map (2), district (4), appearance (4), guild hall (16) and
    // bit word (4). Two entries are already there, and the insert below adds four more of five
    // bytes, so the length agrees with the count and only the limit of five entries can refuse it.
    sixEntries[32] = 6; // the count; the bytes of six entries are there
    sixEntries.insert(sixEntries.end(), 4 * 5, 0);
    // Only the last byte is missing, the second entry's extra: 46 bytes instead of the 47 that a
    // count of two needs.
    const std::vector<uint8_t> cutShort(full.begin(), full.end() - 1);
    const std::vector<uint8_t> version2 = {2, 0, 0, 0};
    // The first four bytes are 0x12345678 in little-endian order. The other four are nonzero so
    // that a reader taking them into a field would be noticed.
    const std::vector<uint8_t> legacy = {0x78, 0x56, 0x34, 0x12, 0xAA, 0xBB, 0xCC, 0xDD};

    // ALL_READ takes every field from the bytes. KEPT_BUT_PLACE is a valid read that resets map,
    // district and guild hall but leaves chapter, level and secondary from the earlier read. RESET
    // is a failed read that puts those back as well, with chapter at 1 and the others at 0.
    enum Kind { ALL_READ, KEPT_BUT_PLACE, RESET };
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        bool valid;
        uint32_t outdated;
        Kind kind;
        uint32_t appearance;
    } const cases[] = {
        {"version 8", full, true, 0, ALL_READ, 0x12345678},
        {"version 7 through the converter", PeerSummaryWrite(v7), true, 1, ALL_READ, 0x12345678},
        {"one zero byte: empty", {0}, true, 0, KEPT_BUT_PLACE, 0},
        {"length 8: the appearance word alone", legacy, true, 0, KEPT_BUT_PLACE, 0x12345678},
        {"version 9", PeerSummaryWrite(v9), false, 0, RESET, 0},
        {"six entries", sixEntries, false, 0, RESET, 0},
        {"cut short", cutShort, false, 0, RESET, 0},
        {"version 2 has no converter", version2, false, 0, RESET, 0},
        {"one nonzero byte", {1}, false, 0, RESET, 0},
        {"no bytes", {}, false, 0, RESET, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const UiChSummaryTestRead read = UiChSummaryTestReadOver(c.bytes);
        const UiChSummary& s = read.summary;
        // A valid read may still report outdated: version 7 gives true with 1. The two results are
        // therefore checked separately.
        EXPECT_EQ(read.valid, c.valid);
        EXPECT_EQ(read.outdated, c.outdated);
        EXPECT_EQ(s.appearance, c.appearance);
        EXPECT_EQ(s.InGuildHall(), c.kind == ALL_READ);
        EXPECT_EQ(s.map, c.kind == ALL_READ ? 148u : 0u);
        EXPECT_EQ(s.district, c.kind == ALL_READ ? 77u : UI_CH_SUMMARY_DISTRICT_DEFAULT);
        EXPECT_EQ(s.chapter, c.kind == RESET ? 1u : 3u);
        EXPECT_EQ(s.level, c.kind == RESET ? 0u : 20u);
        EXPECT_EQ(s.secondary, c.kind == RESET ? 0u : 6u);
        EXPECT_EQ(s.flagA, 1u); // never reset
        // Version 7 has no flag D: the converter starts it at 0.
        EXPECT_EQ(s.flagD, c.outdated ? 0u : 1u);
        // An error is logged exactly when the read fails. The list is cleared after each case so
        // that one failure does not count against the next.
        EXPECT_EQ(s_chSummaryErrors.empty(), c.valid);
        s_chSummaryErrors.clear();
    }
}

TEST_F(UiChSummaryTest, EachBitReadsIntoItsOwnFieldAndWritesBackToItsPlace) {
    struct Case {
        const char* name;
        // Pointers to members pair the field the peer writes with the field the summary reads, so
        // one loop can try each bit against all the others.
        uint32_t PeerSummary::*stored;
        uint32_t UiChSummary::*read;
    } const cases[] = {
        {"PvP", &PeerSummary::pvp, &UiChSummary::pvp},
        {"flag A", &PeerSummary::flagA, &UiChSummary::flagA},
        {"flag B", &PeerSummary::flagB, &UiChSummary::flagB},
        {"flag C", &PeerSummary::flagC, &UiChSummary::flagC},
        {"flag D", &PeerSummary::flagD, &UiChSummary::flagD},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PeerSummary one;
        one.*c.stored = 1;
        const std::vector<uint8_t> bytes = PeerSummaryWrite(one);
        UiChSummary summary;
        uint32_t outdated = 0;
        ASSERT_TRUE(summary.Read((unsigned)bytes.size(), bytes.data(), &outdated));
        // Only the field of the bit that was set may be 1. Checking the other four as well catches
        // two swapped bits, which a check of the one field alone could report only as missing.
        for (const Case& other : cases) EXPECT_EQ(summary.*other.read, &other == &c ? 1u : 0u) << other.name;
        TArray<uint8_t> written;
        summary.Write(&written);
        // Reading alone would not notice a writer that puts the bit elsewhere, so the summary is
        // written again and compared with the original bytes.
        EXPECT_EQ(std::vector<uint8_t>(written.Ptr(), written.Ptr() + written.Count()), bytes);
    }
}

TEST_F(UiChSummaryTest, AnEntryWhoseByteCountRunsPastItsSummaryDoesNotRead) {
    GcCharacterEntry entry = {};
    const std::vector<uint8_t> full = PeerSummaryWrite(UiChSummaryTestFull());
    memcpy(entry.summary, full.data(), full.size());
    entry.summaryBytes = (uint32_t)full.size();
    UiChSummary summary;
    uint32_t outdated = 9;
    // The good read comes first and leaves level at 20. The level of 0 after the second read then
    // proves a reset and not merely an untouched new summary.
    EXPECT_TRUE(summary.ReadEntry(entry, &outdated));
    EXPECT_EQ(summary.level, 20u);
    // Only the count changes; the bytes stay a valid summary. The refusal therefore comes from the
    // count and not from the content.
    entry.summaryBytes = 65;
    EXPECT_FALSE(summary.ReadEntry(entry, &outdated));
    EXPECT_EQ(outdated, 0u);
    EXPECT_EQ(summary.level, 0u);
    ASSERT_EQ(s_chSummaryErrors.size(), 1u);
    // rfind with position 0 can match only at the start, so this asks whether the text begins with
    // the prefix. It shows that ReadEntry itself logged the error.
    EXPECT_EQ(s_chSummaryErrors[0].rfind("UiChSummary::ReadEntry: ", 0), 0u);
}

// A two-entry summary, byte by byte.
const std::vector<uint8_t> UI_CH_SUMMARY_GOLDEN = {
    0x08, 0x00,                                     // version 8
    0x94, 0x00,                                     // map 148
    0x4D, 0x00, 0x00, 0x00,                         // district 77
    0x78, 0x56, 0x34, 0x12,                         // appearance
    0x40, 0x41, 0x42, 0x43, 0x44, 0x45, 0x46, 0x47, // guild hall
    0x48, 0x49, 0x4A, 0x4B, 0x4C, 0x4D, 0x4E, 0x4F, //
    0x43, 0xDB, 0x03, 0x00,                         // chapter 3, level 20, PvP, secondary 6, flags A-D
    0x02,                                           // two entries
    0x00, 0x00, 0x00, 0x00,                         // reserved
    0x2C, 0x01, 0x22, 0x11, 0x05,                   // item 300, colour 0x1122, extra 5
    0x2D, 0x01, 0x44, 0x33, 0x06,                   // item 301, colour 0x3344, extra 6
};

TEST_F(UiChSummaryTest, TheGoldenTwoEntrySummaryReadsBackEqual) {
    // The fixed part is 2 + 2 + 4 + 4 + 16 + 4 + 1 + 4 = 37 bytes, and two entries of five bytes
    // make it 47.
    ASSERT_EQ(UI_CH_SUMMARY_GOLDEN.size(), 47u);
    // The peer's writer is checked against the golden bytes first. Other tests use its output as
    // their reference, so a change there shows here as a difference in bytes.
    EXPECT_EQ(PeerSummaryWrite(UiChSummaryTestFull()), UI_CH_SUMMARY_GOLDEN);
    UiChSummary summary;
    uint32_t outdated = 9;
    ASSERT_TRUE(summary.Read((unsigned)UI_CH_SUMMARY_GOLDEN.size(), UI_CH_SUMMARY_GOLDEN.data(), &outdated));
    EXPECT_EQ(outdated, 0u);
    EXPECT_EQ(summary.pvp, 1u);
    EXPECT_EQ(summary.flagB, 1u);
    EXPECT_EQ(summary.flagC, 1u);
    EXPECT_EQ(summary.flagD, 1u);
    uint32_t id = 0, colour = 0, extra = 0;
    EXPECT_TRUE(summary.GetEquipment(1, &id, &colour, &extra));
    EXPECT_EQ(id, 301u);
    EXPECT_EQ(colour, 0x3344u);
    EXPECT_EQ(extra, 6u);
    // Index 2 is one past the last of two entries. The call returns false and also clears the
    // outputs, which still held 301, 0x3344 and 6 from the call before.
    EXPECT_FALSE(summary.GetEquipment(2, &id, &colour, &extra));
    EXPECT_EQ(id + colour + extra, 0u);
    EXPECT_EQ(UiChSummaryTestBytes(summary), UI_CH_SUMMARY_GOLDEN);
}

TEST_F(UiChSummaryTest, WritingCutsValuesToTheirFieldsAndNeverWritesMoreThanFiveEntries) {
    UiChSummary summary;
    // Each value is too large for its place: 63 needs six bits, flag A's 3 does not fit one bit,
    // 0x10094 does not fit the map's two bytes, and 0x1FF does not fit the single byte of extra.
    // An uncut value would spill into its neighbours.
    summary.level = 63; // 5 bits
    summary.chapter = 0x1F;
    summary.secondary = 0x1F;
    summary.flagA = 3;
    summary.map = 0x10094;
    // The count is set past the limit on purpose: Write has to bound it itself, since nothing
    // stops a caller from changing the field.
    summary.equipmentCount = 9; // the fields are open; the stored form has room for five
    for (unsigned i = 0; i < UI_CH_SUMMARY_MAX_EQUIPMENT; ++i)
        summary.equipment[i] = {0x10000u + i, 0x20000u + i, 0x1FF};
    PeerSummary expected;
    expected.level = 63;
    expected.chapter = 0x1F;
    expected.secondary = 0x1F;
    expected.flagA = 3;
    expected.map = 0x10094;
    // The peer gets the same oversized values but only five entries, so equal bytes mean that both
    // writers cut alike and that the count was written as five.
    for (unsigned i = 0; i < 5; ++i) expected.equipment.push_back({0x10000u + i, 0x20000u + i, 0x1FF});
    const std::vector<uint8_t> bytes = UiChSummaryTestBytes(summary);
    EXPECT_EQ(bytes.size(), 37u + 5 * 5);
    EXPECT_EQ(bytes, PeerSummaryWrite(expected));
    // The word is put together from its lowest byte up. The last byte is cast before the shift
    // because a byte of 0x80 or more, shifted by 24 as an int, would reach the sign bit. Fields
    // take bits 0 to 17, so anything from bit 18 up would be an overflow.
    const uint32_t bits = bytes[28] | bytes[29] << 8 | bytes[30] << 16 | (uint32_t)bytes[31] << 24;
    EXPECT_EQ(bits >> 18, 0u);                                   // reserved bits
    EXPECT_EQ(bytes[33] | bytes[34] | bytes[35] | bytes[36], 0); // reserved bytes
}

// Inherits the error recording and adds a mission table in which one known map carries flag 0x400.
// The table is loaded once for the suite, because the tests only read it.
class UiChSummarySetTest : public UiChSummaryTest {
protected:
    static constexpr uint32_t NO_LOCATION_MAP = 12; // its client data has flag 0x400
    static void SetUpTestSuite() {
        ConstTestLoadMissionWords({{NO_LOCATION_MAP, offsetof(ConstMissionClientData, flags), 0x400}});
    }
    // Loading an empty list takes the changed word out again, so that suites run later do not find
    // map 12 altered.
    static void TearDownTestSuite() { ConstTestLoadMissionWords({}); }

    // The live values of the summary's character, location included.
    static UiChSummaryGame Live(const UiChSummary& s) {
        // Mirrors the summary field by field, so passing the result to Set unchanged must report
        // no change. Each test then alters just the value it is about. updateLocation is 1 so that
        // map, district and guild hall take part.
        UiChSummaryGame game = {};
        game.pvp = s.pvp;
        game.updateLocation = 1;
        game.map = s.map;
        game.district = s.district;
        memcpy(game.guildHall, s.guildHall, sizeof(game.guildHall));
        game.appearance = s.appearance;
        game.chapter = s.chapter;
        game.equipmentCount = s.equipmentCount;
        memcpy(game.equipment, s.equipment, sizeof(game.equipment));
        game.secondary = s.secondary;
        game.level = s.level;
        game.flagA = s.flagA;
        game.flagB = s.flagB;
        game.flagC = s.flagC;
        game.flagD = s.flagD;
        return game;
    }
    UiChSummary Golden() {
        UiChSummary summary;
        uint32_t outdated = 0;
        EXPECT_TRUE(
            summary.Read((unsigned)UI_CH_SUMMARY_GOLDEN.size(), UI_CH_SUMMARY_GOLDEN.data(), &outdated));
        return summary;
    }
};

TEST_F(UiChSummarySetTest, ReportsAChangeOfAnyComparedValueButNotOfFlagAAlone) {
    struct Case {
        const char* name;
        // Lambdas without captures convert to plain function pointers, so each row can carry its
        // own single change.
        void (*change)(UiChSummaryGame*);
        bool changed;
    } const cases[] = {
        {"nothing", [](UiChSummaryGame*) {}, false},
        {"flag A only", [](UiChSummaryGame* g) { g->flagA = 0; }, false},
        {"map without the location", [](UiChSummaryGame* g) { g->map = 149, g->updateLocation = 0; }, false},
        {"map", [](UiChSummaryGame* g) { g->map = 149; }, true},
        {"district", [](UiChSummaryGame* g) { g->district = 78; }, true},
        {"guild hall", [](UiChSummaryGame* g) { g->guildHall[15] = 0; }, true},
        {"level", [](UiChSummaryGame* g) { g->level = 19; }, true},
        {"flag C", [](UiChSummaryGame* g) { g->flagC = 0; }, true},
        {"an entry's extra", [](UiChSummaryGame* g) { g->equipment[1].extra = 7; }, true},
        {"one entry fewer", [](UiChSummaryGame* g) { g->equipmentCount = 1; }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case starts from a fresh golden summary, since a Set that reports a change also
        // stores it.
        UiChSummary summary = Golden();
        UiChSummaryGame game = Live(summary);
        c.change(&game);
        EXPECT_EQ(summary.Set(game), c.changed);
        if (!c.changed) {
            // No change reported must also mean nothing stored. In the flag A case the live value
            // is 0, yet the written bytes still hold the golden 1.
            EXPECT_EQ(UiChSummaryTestBytes(summary), UI_CH_SUMMARY_GOLDEN);
        }
        // Once stored, the same values are no change.
        EXPECT_FALSE(summary.Set(game));
    }
}

TEST_F(UiChSummarySetTest, StoresTheLocationOnlyWhereTheMapKeepsOne) {
    struct Case {
        uint32_t map, updateLocation;
        uint32_t stored;
    } const cases[] = {
        {149, 1, 149},
        {149, 0, 148},
        {NO_LOCATION_MAP, 1, 148},
        {MISSIONS, 1, MISSIONS}, // outside the table: no client data to ask
    };
    for (const Case& c : cases) {
        // Puts both inputs into one number for the failure text: map 149 with updateLocation 1 is
        // shown as 1491.
        SCOPED_TRACE(c.map * 10 + c.updateLocation);
        UiChSummary summary = Golden();
        UiChSummaryGame game = Live(summary);
        game.map = c.map;
        game.updateLocation = c.updateLocation;
        // The golden level is 20. Without this difference the rows that leave the location alone
        // would have nothing to store, and Set would return false.
        game.level = 21; // a change, so that the values are stored
        EXPECT_TRUE(summary.Set(game));
        // Where the location is not taken the map stays at the golden 148, while the level is
        // stored all the same: the location is held back by itself and not the whole update.
        EXPECT_EQ(summary.map, c.stored);
        EXPECT_EQ(summary.level, 21u);
    }
}

TEST_F(UiChSummarySetTest, APvPCharacterOfChapterOneReadsBackChapterZero) {
    for (uint32_t pvp : {0u, 1u}) {
        SCOPED_TRACE(pvp);
        UiChSummary summary;
        UiChSummaryGame game = Live(summary);
        game.pvp = pvp;
        game.chapter = 1;
        // Makes sure there is a change to store in both rounds, so Set returns true with pvp 0 as
        // well as with pvp 1.
        game.level = 5;
        EXPECT_TRUE(summary.Set(game));
        const std::vector<uint8_t> bytes = UiChSummaryTestBytes(summary);
        UiChSummary read;
        uint32_t outdated = 0;
        ASSERT_TRUE(read.Read((unsigned)bytes.size(), bytes.data(), &outdated));
        // The chapter is checked on a second summary read from the bytes, because the rule
        // concerns what comes back from the stored form: chapter 1 returns as 0 with PvP and as 1
        // without.
        EXPECT_EQ(read.chapter, pvp ? 0u : 1u);
        EXPECT_EQ(read.pvp, pvp);
    }
}

TEST_F(UiChSummarySetTest, MoreThanFiveEntriesKeepTheFirstFiveWithAnError) {
    UiChSummary summary;
    UiChSummaryGame game = Live(summary);
    // A count of seven is over the limit of five. Set still stores the update, cuts the count to
    // five and logs one error, so the 62 bytes written below agree with the stored count.
    game.equipmentCount = 7;
    for (unsigned i = 0; i < UI_CH_SUMMARY_MAX_EQUIPMENT; ++i) game.equipment[i] = {10 + i, i, 0};
    EXPECT_TRUE(summary.Set(game));
    EXPECT_EQ(summary.equipmentCount, 5u);
    EXPECT_EQ(UiChSummaryTestBytes(summary).size(), 37u + 5 * 5);
    ASSERT_EQ(s_chSummaryErrors.size(), 1u);
    EXPECT_EQ(s_chSummaryErrors[0].rfind("UiChSummary::Set: ", 0), 0u);
}

TEST_F(UiChSummaryTest, TheDemoCharactersSummaryIsPinned) {
    const std::vector<uint8_t> demo = {
        0x08, 0x00, 0x94, 0x00, 0x62, 0x77, 0x65, 0x6E, 0x25, 0x04, 0x10, 0x00, // version, map, district,
                                                                                // looks
        0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
        0,                                                    // no guild hall
        0x41, 0x49, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x00, // bits, two entries, reserved
        0x0C, 0x00, 0x38, 0xE0, 0x00, 0xF1, 0x0A, 0x38, 0xE0, 0x00, // the fixture's items 12 and 2801, undyed
    };
    // The bytes are compared before they are read. A change in the demo data then fails here, and
    // a change in the reader fails in the field checks below.
    EXPECT_EQ(PeerSummaryDemo(), demo);
    UiChSummary summary;
    uint32_t outdated = 9;
    ASSERT_TRUE(summary.Read((unsigned)demo.size(), demo.data(), &outdated));
    EXPECT_EQ(outdated, 0u);
    EXPECT_EQ(summary.level, 20u);
    EXPECT_EQ(summary.chapter, 1u);
    EXPECT_EQ(summary.secondary, 2u);
    EXPECT_EQ(summary.flagA, 1u);
    EXPECT_EQ(summary.equipmentCount, 2u);
}

} // namespace
