// GmUiEntryTest.cpp: the game windows' entry points: the bit-set test at and past a set's end, the mission
// display type of the gated mission and of the gated worlds' missions over scripted bit sets, the game
// preference value lists and their use by the preference store through its seam, and the camera forwards.
#include "Vq/Ui/Game/GmUiEntry.h"

#include "Vq/Const/ConstMission.h"
#include "Engine/Frame/Tests/FrameTestHarness.h"
#include "Vq/Pref/PrefLocal.h"
#include "Vq/Pref/Tests/PrefQuietSeams.h"
#include "Vq/Ui/Game/GmCamLocal.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace {

// Packs the listed words into a bit set in order: word 0 holds bits 0 to 31, word 1 bits 32 to 63
// and so on. An empty list gives a set without words, which the tests use as the shortest possible
// set.
TArray<uint32_t> Words(std::vector<uint32_t> words) {
    TArray<uint32_t> set;
    for (uint32_t word : words) set.Add(word);
    return set;
}

// What the scripted calls answer from. A test changes these fields between checks, and the next
// call sees the change without the table being installed again.
struct EntryWorld {
    TArray<uint32_t> bits, bits2, tags;
    uint32_t bonus = 0;
};
// The scripted calls capture nothing, so they reach the running test's world through this pointer.
// It is valid only between SetUp and TearDown.
EntryWorld* s_entry;

class GmUiEntryTest : public ::testing::Test {
protected:
    void SetUp() override {
        s_entry = &m_world;
        m_calls.missionBits = [] { return (const TArray<uint32_t>*)&s_entry->bits; };
        m_calls.missionBits2 = [] { return (const TArray<uint32_t>*)&s_entry->bits2; };
        m_calls.locationTags = [] { return (const TArray<uint32_t>*)&s_entry->tags; };
        m_calls.bonusCompletion = [](uint32_t) { return s_entry->bonus; };
        GmUiEntrySetCallsForTest(&m_calls);
    }
    void TearDown() override {
        // The calls are taken out before the pointer is cleared, so no scripted call can run on a
        // null world.
        GmUiEntrySetCallsForTest(nullptr);
        s_entry = nullptr;
    }
    EntryWorld m_world;
    GmUiEntryCalls m_calls = {};
};

} // namespace

TEST(GmBitSetTest, BitsInsideTheWordsAnswerTheirValueAndBitsPastThemZero) {
    const TArray<uint32_t> set = Words({0x00000001, 0x80000000});
    // Bit 63 is word 63 / 32 = 1, bit 63 % 32 = 31 in it, which is 0x80000000. Bits 64 and 95 are
    // the first and last of a third word the set does not have, and 0xFFFFFFFF is the largest
    // index a caller can pass.
    const std::pair<uint32_t, uint32_t> cases[] = {{0, 1}, {1, 0}, {31, 0}, {32, 0}, {63, 1},
                                                   {64, 0}, {95, 0}, {0xFFFFFFFF, 0}};
    // Only zero against non-zero is compared, so an answer that is the masked bit rather than 1
    // also passes.
    for (const auto& [bit, expected] : cases) EXPECT_EQ(GmBitSetTest(&set, bit) != 0, expected != 0) << bit;
    EXPECT_EQ(GmBitSetTest(nullptr, 0), 0u);
    const TArray<uint32_t> empty;
    EXPECT_EQ(GmBitSetTest(&empty, 0), 0u);
}

TEST_F(GmUiEntryTest, TheGatedMissionOpensWhenEachOfItsThreeBitsIsInEitherSet) {
    struct Case {
        const char* what;
        std::vector<uint32_t> a, b;
        uint32_t expected;
    };
    // Word 3 starts at bit 96, so 0x300000 (its bits 20 and 21) is 116 and 117, 0x400000 is 118
    // and 0x700000 is all three. The same 0x700000 in word 2 means bits 84 to 86, and 0x880000
    // means 115 and 119, which must not count. 5 is the open mission's type, 10 the locked one's.
    const Case cases[] = {
        {"116 and 117 in A, 118 only in B", {0, 0, 0, 0x300000}, {0, 0, 0, 0x400000}, 5},
        {"118 in neither", {0, 0, 0, 0x300000}, {0, 0, 0, 0x000000}, 10},
        {"all three in A, B empty", {0, 0, 0, 0x700000}, {}, 5},
        {"all three in B", {}, {0, 0, 0, 0x700000, 9}, 5},
        {"A too short to count", {0, 0, 0x700000}, {0, 0, 0, 0x400000}, 10},
        {"neighbouring bits only", {0, 0, 0, 0x880000}, {0, 0, 0, 0x800000}, 10},
    };
    for (const Case& c : cases) {
        // Both sets are replaced for each row, so no bit carries over from the row before. A is
        // the second mission bit set, B the location tags.
        m_world.bits2 = Words(c.a), m_world.tags = Words(c.b);
        EXPECT_EQ(GmMissionGetDisplayType(38), c.expected) << c.what;
    }
}

TEST_F(GmUiEntryTest, AGatedWorldsMissionShowsLockedUntilItsUnlockBitOrABonusAndOthersTheirType) {
    // Scripted entries: mission 100 of world 4 with the gate flag and unlock bit 70, 101 the same without an
    // unlock bit (1453), 102 of world 5, 103 of world 3 and 104 without the flag.
    static ConstMissionClientData s_entries[5];
    // 0x101 holds the gate flag 0x100 beside another bit, so the flag has to be tested as a bit
    // and not by equality; 0x80 lacks it.
    const uint32_t worlds[5] = {4, 4, 5, 3, 4}, flags[5] = {0x100, 0x100, 0x101, 0x100, 0x80},
                   quests[5] = {70, CONST_MISSION_QUEST_NONE, 70, 70, 70};
    for (unsigned i = 0; i < 5; ++i) {
        s_entries[i] = {};
        s_entries[i].world = worlds[i], s_entries[i].flags = flags[i], s_entries[i].quest = quests[i];
        // The types run from 20 to 24, so a result names the entry it came from and cannot be
        // mistaken for the locked 10.
        s_entries[i].type = 20 + i;
    }
    // SetUp has already handed over the table, so this late assignment counts on the table being
    // read through its address. Numbers outside 100 to 104 get entry 3, which shows as 23; the 10
    // expected for a mission past the table therefore cannot come from it.
    m_calls.mission = [](unsigned m) -> const ConstMissionClientData& {
        return s_entries[m >= 100 && m < 105 ? m - 100 : 3];
    };
    struct Case {
        const char* what;
        uint32_t mission, bonus;
        std::vector<uint32_t> bits;
        uint32_t expected;
    };
    // Unlock bit 70 is word 2, bit 6, hence 0x40; 0x80 beside it is bit 71. Two full words reach
    // only bit 63, so the short set leaves the mission locked.
    const Case cases[] = {
        {"locked", 100, 0, {}, 10},
        {"unlock bit set", 100, 0, {0, 0, 0x40}, 20},
        {"another bit set", 100, 0, {0, 0, 0x80}, 10},
        {"unlock bit past a short set", 100, 0, {0xFFFFFFFF, 0xFFFFFFFF}, 10},
        {"bonus completion", 100, 1, {}, 20},
        {"no unlock bit keeps its type", 101, 0, {}, 21},
        {"world 5", 102, 0, {}, 10},
        {"world 3", 103, 0, {}, 23},
        {"without the gate flag", 104, 0, {}, 24},
    };
    for (const Case& c : cases) {
        m_world.bonus = c.bonus, m_world.bits = Words(c.bits);
        EXPECT_EQ(GmMissionGetDisplayType(c.mission), c.expected) << c.what;
    }
    // A mission past the table (a caller's number) is shown as not open.
    EXPECT_EQ(GmMissionGetDisplayType(MISSIONS), 10u);
}

TEST(GmPrefGameValueList, EachRowHasItsPairsInStoredOrderAndOtherRowsNone) {
    using Pairs = std::vector<std::pair<int32_t, int32_t>>;
    // Each pair is the value and then its stored code. In row 17 value 3 has code 7, and values 4
    // to 7 each take the code one below them.
    const std::pair<uint32_t, Pairs> cases[] = {
        {0, {{1, 0}, {0, 1}}},
        {16, {{2, 2}, {0, 0}, {1, 1}}},
        {17, {{0, 0}, {1, 1}, {2, 2}, {3, 7}, {4, 3}, {5, 4}, {6, 5}, {7, 6}}},
        {18, {{2, 2}, {0, 0}, {1, 1}}},
        {43, {{0, 0}, {1, 1}, {2, 2}, {3, 3}}},
        {42, {}},
        {5, {}},
        {1000, {}},
    };
    for (const auto& [list, expected] : cases) {
        // Both outputs start at values no list has, so a row without pairs passes only if the
        // function itself writes null and zero.
        const PrValuePair* pairs = (const PrValuePair*)1;
        unsigned count = 99;
        GmPrefGetGameValueList(list, &pairs, &count);
        Pairs got;
        for (unsigned i = 0; i < count; ++i) got.push_back({pairs[i].value, pairs[i].code});
        EXPECT_EQ(got, expected) << list;
        if (expected.empty()) EXPECT_EQ(pairs, nullptr) << list;
    }
}

// The preference store running on quiet seams, its local copy in a scratch folder.
class GmPrefSeamTest : public FrameTest {
protected:
    void SetUp() override {
        FrameTest::SetUp();
        // A writable array, because mkdtemp puts the folder's real name over the X characters.
        char folder[] = "/tmp/GmUiEntryTest.XXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        m_folder = folder;
        const std::string prefs = m_folder + "/Prefs.ini";
        m_prefsPath.assign(prefs.begin(), prefs.end());
        m_seams = PrefQuietSeams();
        // The seams borrow this string's buffer, so m_prefsPath must stay unchanged until TearDown
        // has removed them.
        m_seams.localCopyPath = m_prefsPath.c_str();
        PrefResetForTest();
        PrefSetSeams(&m_seams);
        PrSetGameValueLists(GmPrefGetGameValueList);
        PrInitialize();
    }
    void TearDown() override {
        PrSetGameValueLists(nullptr);
        PrefSetSeams(nullptr);
        PrefResetForTest();
        std::error_code error;
        std::filesystem::remove_all(m_folder, error);
        FrameTest::TearDown();
    }
    std::string m_folder;
    std::u16string m_prefsPath;
    PrefSeams m_seams;
};

TEST_F(GmPrefSeamTest, SortMethod3IsStoredAsCode7AndReadBackAs3) {
    PrSetValue(PREF_VALUE_SKILL_LIST_SORT_METHOD, 3);
    EXPECT_EQ(PrefCodeOfValue(PREF_VALUE_SKILL_LIST_SORT_METHOD), 7u);
    PrSetValue(PREF_VALUE_SKILL_LIST_SORT_METHOD, 4);
    EXPECT_EQ(PrefCodeOfValue(PREF_VALUE_SKILL_LIST_SORT_METHOD), 3u);
    // The value held here is 4, so reading 3 afterwards shows that code 7 was translated back.
    PrefSetValueByCode(PREF_VALUE_SKILL_LIST_SORT_METHOD, 7, false);
    EXPECT_EQ(PrGetValue(PREF_VALUE_SKILL_LIST_SORT_METHOD), 3u);
    // Row 0, the attribute levels: value 0 is stored as code 1.
    PrSetValue(PREF_VALUE_AUTO_TOURN_PARTY_SORT, 1);
    // The value was set to 1 just before, so writing 0 is a real change whatever the preference
    // held at the start.
    PrSetValue(PREF_VALUE_AUTO_TOURN_PARTY_SORT, 0);
    EXPECT_EQ(PrefCodeOfValue(PREF_VALUE_AUTO_TOURN_PARTY_SORT), 1u);

    // Unregistered (a program without the game windows), the row is stored as itself.
    PrSetGameValueLists(nullptr);
    // Value 5 has code 4 in row 17, so a stored 5 proves that no list was applied.
    PrSetValue(PREF_VALUE_SKILL_LIST_SORT_METHOD, 5);
    EXPECT_EQ(PrefCodeOfValue(PREF_VALUE_SKILL_LIST_SORT_METHOD), 5u);
}

TEST(GmUiEntryCamera, TheFieldOfViewIsStoredInRadiansAndTheSpeedAtLeastAThousandth) {
    // The camera's settings outlive this test, so they are kept here and put back at the end.
    const float fov = GmCamGetFov(), speed = GmCamGetLookSensitivity();
    GmSetCameraFov(90);
    EXPECT_NEAR(GmCamGetFov(), 3.1415927f / 2, 1e-6);
    GmSetCameraSpeed(0);
    EXPECT_FLOAT_EQ(GmCamGetLookSensitivity(), 0.001f);
    GmSetCameraSpeed(0.75f);
    EXPECT_FLOAT_EQ(GmCamGetLookSensitivity(), 0.75f);
    // The setter takes degrees while the getter answers radians, so the kept value is converted
    // back.
    GmSetCameraFov(fov * 180 / 3.1415927f);
    GmSetCameraSpeed(speed);
}
