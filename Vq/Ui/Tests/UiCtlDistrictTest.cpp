// UiCtlDistrictTest.cpp: the district chooser over the count cache (queries recorded) with the client's
// values scripted: the compact list's entries case by case, the wait flags that disable the list,
// counts asked for and arriving, and a pick reported to the owner or confirmed and sent as a travel request.
#include "Vq/Ui/Controls/UiCtlDistrict.h"
#include "Vq/Ui/Controls/UiCtlDistrictLocal.h"
#include "Vq/Ui/UiContext.h"
#include "Vq/Ui/UiContextLocal.h"

#include "Engine/Controls/CtlDropList.h"
#include "Engine/Controls/DlgMsg.h"
#include "Engine/Event/Event.h"
#include "Engine/Frame/Tests/FrameTestHarness.h"
#include "Vq/UiMsg/UiMsg.h"

#include <cstring>
#include <map>
#include <vector>

namespace {

// Runs a chooser inside a real frame tree and checks what it lists, enables, selects and sends.
// The flow starts with a test filling s_world, which the chooser reads through the function table
// installed in SetUp. Chooser() then creates the control under m_owner, and Pick() and Open()
// stand in for the player by sending the list's notifications. Counts() plays the server's answer,
// and what the chooser reports ends up in m_picked or m_travels. World and query counter are
// shared globals, so SetUp resets both before each test. The constant is the territory number that
// the tests use for the international territory.
constexpr uint32_t UI_CTL_DISTRICT_TEST_INTL = (uint32_t)-2;

struct UiCtlDistrictTestWorld {
    uint32_t accountTerritory = 0;
    uint32_t currentTerritory = 0;
    uint32_t interfaceLanguage = 0;
    std::map<uint32_t, uint32_t> missionTypes;
    uint32_t homeTerritory = 0, homeLanguage = 0;
    UiCtlDistrictRecord here = {880, 7, 18, (uint32_t)-1};
};
// At namespace scope because the environment's lambdas capture nothing and can reach only static
// state.
UiCtlDistrictTestWorld s_world;
unsigned s_uiCtlDistrictQueries;

// Initialised by position, so the lambdas must stay in the order of the struct's fields. Each one
// reads s_world when called, so a test may change a value after the chooser exists, as the travel
// test does with the player's own district.
const UiCtlDistrictEnv UI_CTL_DISTRICT_TEST_ENV = {
    [] { return s_world.accountTerritory; },
    [] { return s_world.currentTerritory; },
    [] { return s_world.interfaceLanguage; },
    [](uint32_t mission) {
        auto found = s_world.missionTypes.find(mission);
        // A mission the test did not list has type 0, the same value that most of the table's
        // cases set explicitly.
        return found == s_world.missionTypes.end() ? 0u : found->second;
    },
    [] { return s_world.homeTerritory; },
    [] { return s_world.homeLanguage; },
    [](UiCtlDistrictRecord* district) { *district = s_world.here; },
};

// An entry as the tests spell it.
struct UiCtlDistrictTestEntry {
    // Kinds as they appear below: 0 is a district with any instance, 2 the "other district" entry
    // that opens the dialog, 3 one numbered instance.
    uint32_t kind, territory, language, instance;
    bool operator==(const UiCtlDistrictTestEntry&) const = default;
};
// Unpacks the list's 32-bit item data with the control's own accessors, so expectations are
// written as four plain numbers and do not depend on how the bits are packed.
std::vector<UiCtlDistrictTestEntry> UiCtlDistrictTestDecode(const uint32_t* data, unsigned count) {
    std::vector<UiCtlDistrictTestEntry> entries;
    for (unsigned n = 0; n < count; ++n)
        entries.push_back({UiCtlDistrictEntryKind(data[n]), UiCtlDistrictEntryTerritory(data[n]),
                           UiCtlDistrictEntryLanguage(data[n]), UiCtlDistrictEntryInstance(data[n])});
    return entries;
}

class UiCtlDistrictTest : public FrameTest {
protected:
    // The environment and the query hook go in before the UI context and the owner are created, so
    // nothing built here can run against the real client values or send a real query.
    void SetUp() override {
        FrameTest::SetUp();
        s_world = UiCtlDistrictTestWorld{};
        s_uiCtlDistrictQueries = 0;
        UiCtlDistrictSetEnv(&UI_CTL_DISTRICT_TEST_ENV);
        DistrictCountsSetQueryHook([](uint32_t, uint32_t, uint32_t) { ++s_uiCtlDistrictQueries; });
        InContext([&] {
            UiContextCreate();
            m_owner = Create();
            FrameSetRect(m_owner, {0, 0}, {400, 300});
            // A pick in the travel style is sent as a message and not as a notification to the
            // parent, so the owner has to subscribe to receive it.
            FrameSubscribeMsg(m_owner, UI_MSG_DISTRICT_TRAVEL);
        });
        On(m_owner, FRAME_MSG_NOTIFY, [this](const FrameMsgHdr*, uintptr_t msg, void*) {
            const FrameNotifyRecord* record = (const FrameNotifyRecord*)msg;
            // 5 is the child code that Chooser() gives the control; the two must change together
            // or no pick is recorded. The record is copied, since the notification only lends a
            // pointer to it.
            if (record->childCode == 5 && record->notifyId == UI_CTL_DISTRICT_NOTIFY_PICKED)
                m_picked.push_back(*(const UiCtlDistrictRecord*)record->wparam);
            return 0;
        });
        On(m_owner, UI_MSG_DISTRICT_TRAVEL, [this](const FrameMsgHdr*, uintptr_t msg, void*) {
            const UiMsgDistrictTravel* travel = (const UiMsgDistrictTravel*)msg;
            m_travels.push_back({travel->mission, travel->territory, travel->language, travel->instance});
            return 0;
        });
    }
    void TearDown() override {
        // The context goes first, while the hook and the environment are still in place for
        // whatever its destruction calls.
        InContext([] { UiContextDestroy(); });
        DistrictCountsSetQueryHook(nullptr);
        UiCtlDistrictSetEnv(nullptr);
        FrameTest::TearDown();
    }

    // Calls the list builder directly, with no chooser frame involved. The room of 64 entries is
    // passed along with the buffer and is far more than the table's longest list needs.
    std::vector<UiCtlDistrictTestEntry> Build(const UiCtlDistrictRecord& current,
                                              const UiCtlDistrictRecord& shown = {880, 7, 18, (uint32_t)-1}) {
        uint32_t data[64];
        unsigned count = 0;
        InContext([&] { count = UiCtlDistrictBuildEntries(current, shown, data, nullptr, 64); });
        return UiCtlDistrictTestDecode(data, count);
    }
    // The counts of (mission, territory) answered: counts[language].
    void Counts(uint32_t mission, uint32_t territory, std::vector<uint32_t> counts) {
        // The copy below reads 44 bytes, which is 11 counts of 4 bytes, so the vector must hold 11
        // values. Shorter lists are padded with 0: {5} means five players' instances for language
        // 0 and a count of 0 for languages 1 to 10.
        counts.resize(11);
        InContext([&] {
            // The key is requested before its answer is delivered. This goes through the query
            // hook too, so it raises s_uiCtlDistrictQueries unless a request for the same key is
            // already pending.
            DistrictCountsRequest(mission, territory);
            // Layout of the answer: 12 bytes of head, five words (20 bytes) with mission and
            // territory as the third and fourth, then 44 bytes of counts from offset 32. The 64 in
            // the head is the size after it, 20 + 44.
            uint8_t record[12 + 64] = {};
            const EventPostHead head = {27, 0, 64};
            const uint32_t words[5] = {0, 0, mission, territory, 0};
            memcpy(record, &head, sizeof(head));
            memcpy(record + 12, words, sizeof(words));
            memcpy(record + 32, counts.data(), 44);
            const EventHdr hdr = {0, EVENT_POSTED, sizeof(record), nullptr, nullptr};
            DistrictCountsOnRecord(&hdr, record);
        });
    }

    // Creates the control, gives it its current district and runs a pass so that the list is built
    // and laid out. A further call only replaces m_chooser; a test that wants one chooser at a
    // time destroys the old one itself.
    uint32_t Chooser(uint32_t style, const UiCtlDistrictRecord& current) {
        InContext([&] {
            m_chooser = FrameCreate(m_owner, style, 5, UiCtlDistrictProc, 0, nullptr);
            FrameSetRect(m_chooser, {10, 10}, {200, 24});
            FrameSendMsg(m_chooser, UI_CTL_DISTRICT_MSG_SET_CURRENT, (uintptr_t)&current, nullptr);
        });
        RunPass(0);
        return m_chooser;
    }
    uint32_t List() { return FrameGetChild(m_chooser, UI_CTL_DISTRICT_CHILD_LIST); }
    std::vector<UiCtlDistrictTestEntry> ListEntries() {
        std::vector<uint32_t> data;
        InContext([&] {
            for (uint32_t n = 0; n < CtlDropListGetCount(List()); ++n)
                data.push_back(CtlDropListGetItemData(List(), n));
        });
        return UiCtlDistrictTestDecode(data.data(), (unsigned)data.size());
    }
    UiCtlDistrictTestEntry Selected() {
        // 99 in all four fields means that nothing is selected. The return below leaves only the
        // lambda, so this value then reaches the caller and matches no expected entry.
        UiCtlDistrictTestEntry entry = {99, 99, 99, 99};
        InContext([&] {
            const int32_t index = CtlDropListGetSelection(List());
            if (index < 0) return;
            const uint32_t data = CtlDropListGetItemData(List(), (uint32_t)index);
            entry = UiCtlDistrictTestDecode(&data, 1)[0];
        });
        return entry;
    }
    // The player picks the list's entry that matches.
    void Pick(const UiCtlDistrictTestEntry& wanted) {
        // Searches the list as it stands, so a pick also proves that the entry was offered. The
        // selection is set before the notification goes out, the state the chooser would find
        // after a real click.
        const std::vector<UiCtlDistrictTestEntry> entries = ListEntries();
        for (unsigned n = 0; n < entries.size(); ++n) {
            if (!(entries[n] == wanted)) continue;
            InContext([&] {
                CtlDropListSetSelection(List(), (int32_t)n);
                FrameNotify(List(), CTL_DROPLIST_NOTIFY_SELECTED, n, 0);
            });
            return;
        }
        // Reached only when no entry matched. The failure is not fatal, so the test goes on and
        // its later checks may fail as well.
        ADD_FAILURE() << "no such entry";
    }
    // Sends only the notification that the player opened the list; the list itself is not opened
    // here. When a test then finds it open, the chooser did that.
    void Open() {
        InContext([&] { FrameNotify(List(), CTL_DROPLIST_NOTIFY_OPENED, 0, 0); });
    }
    bool ListEnabled() { return FrameIsEnabled(List()) != 0; }

    uint32_t m_owner = 0, m_chooser = 0;
    std::vector<UiCtlDistrictRecord> m_picked;
    std::vector<UiCtlDistrictRecord> m_travels;
};

using E = UiCtlDistrictTestEntry;

} // namespace

// Why outside the namespace: found by argument-dependent lookup from GoogleTest's comparisons.
static bool operator==(const UiCtlDistrictRecord& a, const UiCtlDistrictRecord& b) {
    // Compares the whole record byte by byte, so a field added to it joins the comparison without
    // a change here.
    return !memcmp(&a, &b, sizeof(a));
}

TEST_F(UiCtlDistrictTest, EntriesOfTheCompactList) {
    constexpr uint32_t I = UI_CTL_DISTRICT_TEST_INTL;
    // The "other district" entry, which closes most of the expected lists.
    const E other = {2, 7, 18, 0};
    struct Case {
        const char* name;
        uint32_t account, interfaceLanguage, missionType, homeTerritory, homeLanguage;
        UiCtlDistrictRecord current, shown;
        // An empty vector and {0} differ: empty leaves the cache without an answer, while {0} is
        // an answer saying that nobody is there.
        std::vector<uint32_t> counts; // of (12, current territory); empty: none known
        std::vector<E> entries;
    };
    const UiCtlDistrictRecord none = {880, 7, 18, (uint32_t)-1};
    // Expected order: the current district with any instance, its counted instances, a current or
    // shown instance beyond them, further districts, then "other". With current instance 4 and a
    // count of 2, the list holds instances 1, 2 and 4; 3 is left out because it is neither counted
    // nor current.
    const Case cases[] = {
        {"no counts: exactly one numbered instance",
         0,
         0,
         0,
         0,
         0,
         {12, 0, 0, 1},
         none,
         {},
         {{0, 0, 0, 0}, {3, 0, 0, 1}, {0, I, 0, 0}, other}},
        {"a count of 0 reads as 1",
         0,
         0,
         0,
         0,
         0,
         {12, 0, 0, 1},
         none,
         {0, 9},
         {{0, 0, 0, 0}, {3, 0, 0, 1}, {0, I, 0, 0}, other}},
        {"a current instance above the count comes after the counted",
         0,
         0,
         0,
         0,
         0,
         {12, 0, 0, 4},
         none,
         {2},
         {{0, 0, 0, 0}, {3, 0, 0, 1}, {3, 0, 0, 2}, {3, 0, 0, 4}, {0, I, 0, 0}, other}},
        {"territory 5 never sees the international territory",
         5,
         0,
         0,
         0,
         0,
         {12, 5, 7, 1},
         none,
         {},
         {{0, 5, 7, 0}, {3, 5, 7, 1}, {0, 5, 0, 0}, other}},
        {"type 19 with the international territory allowed: no other district",
         0,
         0,
         19,
         0,
         0,
         {12, 0, 0, 1},
         none,
         {},
         {{0, 0, 0, 0}, {3, 0, 0, 1}}},
        {"type 19 for territory 6, which may not use it: other districts",
         6,
         0,
         19,
         0,
         0,
         {12, 6, 7, 0},
         none,
         {},
         {{0, 6, 7, 0}, {3, 6, 7, 1}, {0, 6, 0, 0}, other}},
        {"languages 0 and the interface's of the territory",
         2,
         4,
         0,
         0,
         0,
         {12, 2, 3, 1},
         none,
         {},
         {{0, 2, 3, 0}, {3, 2, 3, 1}, {0, 2, 0, 0}, {0, 2, 4, 0}, {0, I, 0, 0}, other}},
        {"in the international territory: the home district",
         0,
         0,
         0,
         2,
         3,
         {12, I, 0, 0},
         none,
         {},
         {{0, I, 0, 0}, {3, I, 0, 1}, {0, 2, 3, 0}, other}},
        {"a home district out of range: the account's",
         0,
         4,
         0,
         9,
         3,
         {12, I, 0, 0},
         none,
         {},
         {{0, I, 0, 0}, {3, I, 0, 1}, {0, 0, 0, 0}, other}},
        {"a home language the territory lacks: the account's",
         2,
         4,
         0,
         2,
         1,
         {12, I, 0, 0},
         none,
         {},
         {{0, I, 0, 0}, {3, I, 0, 1}, {0, 2, 4, 0}, other}},
        {"a shown district elsewhere is listed",
         0,
         0,
         0,
         0,
         0,
         {12, 0, 0, 1},
         {12, 2, 3, 5},
         {},
         {{0, 0, 0, 0}, {3, 0, 0, 1}, {3, 2, 3, 5}, {0, I, 0, 0}, other}},
        {"a shown instance above the count is listed",
         0,
         0,
         0,
         0,
         0,
         {12, 0, 0, 1},
         {12, 0, 0, 3},
         {2},
         {{0, 0, 0, 0}, {3, 0, 0, 1}, {3, 0, 0, 2}, {3, 0, 0, 3}, {0, I, 0, 0}, other}},
        {"a shown district within the count is not listed twice",
         0,
         0,
         0,
         0,
         0,
         {12, 0, 0, 1},
         {12, 0, 0, 2},
         {2},
         {{0, 0, 0, 0}, {3, 0, 0, 1}, {3, 0, 0, 2}, {0, I, 0, 0}, other}},
        {"a territory that is none lists nothing", 0, 0, 0, 0, 0, {12, 7, 0, 1}, none, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        s_world.accountTerritory = c.account;
        s_world.interfaceLanguage = c.interfaceLanguage;
        s_world.missionTypes = {{12, c.missionType}};
        s_world.homeTerritory = c.homeTerritory;
        s_world.homeLanguage = c.homeLanguage;
        // The cache outlives a case, and counts left by an earlier one for mission 12 would add
        // instances to this one.
        InContext([] { DistrictCountsClear(); });
        // Skipped for an empty vector, because Counts() would pad it to eleven zeros and turn
        // "none known" into an answer.
        if (!c.counts.empty()) Counts(12, c.current.territory, c.counts);
        EXPECT_EQ(Build(c.current, c.shown), c.entries);
    }
}

TEST_F(UiCtlDistrictTest, RegionsOfTheTerritories) {
    // Indexed by territory: 1, 3 and 4 share region 3, so a region does not always lead back to a
    // single territory.
    const uint32_t regions[] = {0, 3, 4, 3, 3, 2, 1};
    for (uint32_t territory = 0; territory < 7; ++territory)
        EXPECT_EQ(UiCtlDistrictRegionOf(territory), regions[territory]) << territory;
    EXPECT_EQ(UiCtlDistrictRegionOf(UI_CTL_DISTRICT_TEST_INTL), 5u);
    // An unknown territory gives the number of regions, one past the last valid index.
    EXPECT_EQ(UiCtlDistrictRegionOf(7), UI_CTL_DISTRICT_REGIONS);
}

TEST_F(UiCtlDistrictTest, OpeningAsksForCountsAndWaitsWithTheListDisabled) {
    Chooser(0, {12, 0, 0, 1});
    EXPECT_TRUE(ListEnabled());
    EXPECT_EQ(Selected(), (E{3, 0, 0, 1}));
    Open();
    EXPECT_EQ(s_uiCtlDistrictQueries, 1u);
    EXPECT_FALSE(ListEnabled());
    Open(); // a second opening while waiting is refused by the disabled list's owner as well
    EXPECT_EQ(s_uiCtlDistrictQueries, 1u) << "pending";

    // Counts for another key change nothing.
    Counts(12, 2, {5});
    // The chooser waits for its own key, mission 12 and territory 0. The answer for territory 2
    // leaves it waiting but has added a second query through the helper.
    EXPECT_FALSE(ListEnabled());
    Counts(12, 0, {3});
    EXPECT_TRUE(ListEnabled());
    // Open() only sent the notification, so it is the chooser that opens the list once its counts
    // arrive.
    EXPECT_NE(CtlDropListIsOpen(List()), 0);
    EXPECT_EQ(ListEntries().size(), 6u); // any, three instances, international, other
    EXPECT_EQ(Selected(), (E{3, 0, 0, 1})) << "the selection is kept";

    // Fresh counts: the list opens at once.
    InContext([&] { CtlDropListClose(List()); });
    Open();
    // Still 2: one from the first opening and one from the helper's request for territory 2. The
    // helper's request for territory 0 found that key pending, and this opening uses the counts
    // already there.
    EXPECT_EQ(s_uiCtlDistrictQueries, 2u) << "the Counts helper's own request for (12, 2)";
    EXPECT_TRUE(ListEnabled());
    EXPECT_NE(CtlDropListIsOpen(List()), 0);
}

TEST_F(UiCtlDistrictTest, TheListIsEnabledOnlyWithTheControlEnabledAndNoWait) {
    Chooser(0, {12, 0, 0, 1});
    InContext([&] { FrameEnable(m_chooser, 0); });
    EXPECT_FALSE(ListEnabled());
    InContext([&] { FrameEnable(m_chooser, 1); });
    EXPECT_TRUE(ListEnabled());
    Open(); // waits for counts
    InContext([&] { FrameEnable(m_chooser, 0); });
    InContext([&] { FrameEnable(m_chooser, 1); });
    // Enabling the control does not clear the wait; the two conditions are kept apart, and the
    // list needs both to be met.
    EXPECT_FALSE(ListEnabled()) << "still waiting";
    InContext([&] { FrameEnable(m_chooser, 0); });
    // The wait ends while the control is disabled, so the list stays disabled until the control is
    // enabled again below.
    Counts(12, 0, {1});
    EXPECT_FALSE(ListEnabled()) << "the control is disabled";
    InContext([&] { FrameEnable(m_chooser, 1); });
    EXPECT_TRUE(ListEnabled());
}

TEST_F(UiCtlDistrictTest, APickIsReportedToTheOwnerWithInstance0WhenNobodyPlaysThere) {
    s_world.accountTerritory = 2;
    s_world.interfaceLanguage = 4;
    Chooser(0, {12, 2, 3, 1});
    Pick({3, 2, 3, 1});
    ASSERT_EQ(m_picked.size(), 1u);
    EXPECT_EQ(m_picked[0], (UiCtlDistrictRecord{12, 2, 3, 1})) << "no counts known: the instance as picked";

    // Language 0 has a count of 4 and language 4 a count of 0. The difference from the pick above
    // is a known zero instead of no answer.
    Counts(12, 2, {4, 0, 0, 0, 0}); // language 4: nobody
    InContext([&] {
        // Instance 2 lies above the count, but it is listed because it is current, which makes it
        // possible to pick.
        const UiCtlDistrictRecord moved = {12, 2, 4, 2};
        FrameSendMsg(m_chooser, UI_CTL_DISTRICT_MSG_SET_CURRENT, (uintptr_t)&moved, nullptr);
    });
    Pick({3, 2, 4, 2});
    ASSERT_EQ(m_picked.size(), 2u);
    // Instance 2 was picked, but with a count of 0 for language 4 the report carries instance 0,
    // meaning any.
    EXPECT_EQ(m_picked[1], (UiCtlDistrictRecord{12, 2, 4, 0}));
    Pick({0, 2, 0, 0});
    EXPECT_EQ(m_picked.back(), (UiCtlDistrictRecord{12, 2, 0, 0}));
    EXPECT_TRUE(m_travels.empty());
}

TEST_F(UiCtlDistrictTest, TravelIsConfirmedUnlessThePlayerIsAlreadyThere) {
    s_world.here = {12, 0, 0, 1};
    Chooser(UI_CTL_DISTRICT_STYLE_TRAVEL, {12, 0, 0, 1});
    Pick({3, 0, 0, 1});
    EXPECT_EQ(FrameGetChild(m_chooser, UI_CTL_DISTRICT_CHILD_CONFIRM), 0u) << "already there";
    EXPECT_TRUE(ListEnabled());
    // In the travel style a pick is not reported to the owner as a notification, whether or not it
    // leads to travel.
    EXPECT_TRUE(m_picked.empty());

    Pick({0, UI_CTL_DISTRICT_TEST_INTL, 0, 0});
    const uint32_t box = FrameGetChild(m_chooser, UI_CTL_DISTRICT_CHILD_CONFIRM);
    ASSERT_NE(box, 0u);
    EXPECT_FALSE(ListEnabled());
    InContext([&] { FrameNotify(box, DLG_MSG_RESULT_NO, 0, 0); });
    EXPECT_TRUE(ListEnabled());
    EXPECT_EQ(Selected(), (E{3, 0, 0, 1})) << "back to the current district";
    EXPECT_TRUE(m_travels.empty());
    // The answer was only simulated by a notification, so the test removes the box itself. Left
    // alive, it could be found again under the same child code instead of the second one.
    InContext([&] { FrameDestroy(box); });

    Counts(12, 0, {0});
    Pick({3, 0, 0, 1});
    // Only the player's position changes; the chooser's current district is still instance 1. The
    // same pick now asks for confirmation, so the check goes by where the player is.
    s_world.here = {12, 0, 0, 2};
    Pick({3, 0, 0, 1});
    const uint32_t second = FrameGetChild(m_chooser, UI_CTL_DISTRICT_CHILD_CONFIRM);
    ASSERT_NE(second, 0u);
    InContext([&] { FrameNotify(second, DLG_MSG_RESULT_YES, 0, 0); });
    ASSERT_EQ(m_travels.size(), 1u);
    EXPECT_EQ(m_travels[0], (UiCtlDistrictRecord{12, 0, 0, 0})) << "nobody counted: instance 0";
    EXPECT_FALSE(ListEnabled()) << "waiting for the travel";
    InContext([] { FrameBroadcastMsg(UI_MSG_TRAVEL_CANCELLED, 0, nullptr); });
    EXPECT_TRUE(ListEnabled());
    EXPECT_TRUE(m_picked.empty());
}

TEST_F(UiCtlDistrictTest, TheEndOfAPartyEntryEndsTheTravelWaitAndItsStartDoesNot) {
    // The player is in another territory, so picking the chooser's own current entry still brings
    // up the confirmation.
    s_world.here = {12, 2, 0, 1};
    Chooser(UI_CTL_DISTRICT_STYLE_TRAVEL, {12, 0, 0, 1});
    Pick({3, 0, 0, 1});
    InContext([&] {
        FrameNotify(FrameGetChild(m_chooser, UI_CTL_DISTRICT_CHILD_CONFIRM), DLG_MSG_RESULT_YES, 0, 0);
    });
    ASSERT_EQ(m_travels.size(), 1u);
    // The broadcast carries a pointer to the state: 1 leaves the travel wait running, 0 ends it.
    const uint32_t started = 1, ended = 0;
    InContext([&] { FrameBroadcastMsg(UI_MSG_PARTY_ENTRY_STATE, (uintptr_t)&started, nullptr); });
    EXPECT_FALSE(ListEnabled());
    InContext([&] { FrameBroadcastMsg(UI_MSG_PARTY_ENTRY_STATE, (uintptr_t)&ended, nullptr); });
    EXPECT_TRUE(ListEnabled());
}

TEST_F(UiCtlDistrictTest, AnotherDistrictIsChosenInTheSelectionDialog) {
    Chooser(0, {12, 0, 0, 1});
    Pick({2, 7, 18, 0});
    const uint32_t dialog = FrameGetChild(m_chooser, UI_CTL_DISTRICT_CHILD_SELECTION_DIALOG);
    ASSERT_NE(dialog, 0u);
    EXPECT_FALSE(ListEnabled());
    const uint32_t regions = FrameGetChild(dialog, UI_CTL_DISTRICT_DLG_REGIONS);
    const uint32_t languages = FrameGetChild(dialog, UI_CTL_DISTRICT_DLG_LANGUAGES);
    const uint32_t instances = FrameGetChild(dialog, UI_CTL_DISTRICT_DLG_INSTANCES);
    auto values = [&](uint32_t list) {
        std::vector<uint32_t> found;
        InContext([&] {
            for (uint32_t n = 0; n < CtlDropListGetCount(list); ++n)
                found.push_back(CtlDropListGetItemData(list, n));
        });
        return found;
    };
    auto selected = [&](uint32_t list) {
        uint32_t value = 99;
        InContext([&] { value = CtlDropListGetItemData(list, (uint32_t)CtlDropListGetSelection(list)); });
        return value;
    };
    // Account territory 0: territories 0 to 4 and the international territory, in the dialog's order.
    EXPECT_EQ(values(regions), (std::vector<uint32_t>{0, 4, 3, 5}));
    EXPECT_EQ(selected(regions), 0u);
    EXPECT_EQ(values(languages), (std::vector<uint32_t>{0}));
    // 0 stands for any instance. With no counts known there is one numbered instance, as in the
    // chooser's own list.
    EXPECT_EQ(values(instances), (std::vector<uint32_t>{0, 1}));
    EXPECT_EQ(selected(instances), 0u);
    EXPECT_FALSE(FrameIsEnabled(languages)) << "a single entry";

    // Region 4 is territory 2 with its seven languages; the chooser shows each change.
    InContext([&] {
        // Index 1 of {0, 4, 3, 5} is region 4. As in Pick(), the selection is set first and the
        // notification follows.
        CtlDropListSetSelection(regions, 1);
        FrameNotify(regions, CTL_DROPLIST_NOTIFY_SELECTED, 1, 0);
    });
    EXPECT_EQ(values(languages), (std::vector<uint32_t>{0, 2, 3, 4, 5, 9, 10}));
    EXPECT_TRUE(FrameIsEnabled(languages));
    InContext([&] {
        // Index 2 of the languages is language 3, and the chooser behind the dialog already shows
        // territory 2 with language 3 before anything is accepted.
        CtlDropListSetSelection(languages, 2);
        FrameNotify(languages, CTL_DROPLIST_NOTIFY_SELECTED, 2, 0);
    });
    EXPECT_EQ(Selected(), (E{0, 2, 3, 0}));

    // Region 5 has one language and hides the list.
    InContext([&] {
        CtlDropListSetSelection(regions, 3);
        FrameNotify(regions, CTL_DROPLIST_NOTIFY_SELECTED, 3, 0);
    });
    EXPECT_FALSE(FrameIsShown(languages));
    EXPECT_EQ(Selected(), (E{0, UI_CTL_DISTRICT_TEST_INTL, 0, 0}));
    InContext([&] {
        // Returns to region 4 and language 3, which also shows that the language list hidden for
        // region 5 comes back.
        CtlDropListSetSelection(regions, 1);
        FrameNotify(regions, CTL_DROPLIST_NOTIFY_SELECTED, 1, 0);
        CtlDropListSetSelection(languages, 2);
        FrameNotify(languages, CTL_DROPLIST_NOTIFY_SELECTED, 2, 0);
    });
    EXPECT_TRUE(FrameIsShown(languages));

    InContext([&] { FrameNotify(FrameGetChild(dialog, UI_CTL_DISTRICT_DLG_ACCEPT), 7, 0, 0); });
    EXPECT_FALSE(FrameIsValid(dialog));
    EXPECT_TRUE(ListEnabled());
    // Exactly one report, so the changes made in the dialog before accepting were shown but not
    // reported. The instance is 0 because the instance list was left on any.
    ASSERT_EQ(m_picked.size(), 1u);
    EXPECT_EQ(m_picked[0], (UiCtlDistrictRecord{12, 2, 3, 0}));
}

TEST_F(UiCtlDistrictTest, TheDialogWaitsForCountsBeforeListingInstancesAndCancelKeepsTheShownDistrict) {
    Chooser(0, {12, 0, 0, 1});
    Pick({2, 7, 18, 0});
    const uint32_t dialog = FrameGetChild(m_chooser, UI_CTL_DISTRICT_CHILD_SELECTION_DIALOG);
    ASSERT_NE(dialog, 0u);
    const uint32_t instances = FrameGetChild(dialog, UI_CTL_DISTRICT_DLG_INSTANCES);
    const uint32_t regions = FrameGetChild(dialog, UI_CTL_DISTRICT_DLG_REGIONS);
    InContext([&] { FrameNotify(instances, CTL_DROPLIST_NOTIFY_OPENED, 0, 0); });
    EXPECT_EQ(s_uiCtlDistrictQueries, 1u);
    EXPECT_FALSE(FrameIsEnabled(regions)) << "waiting disables every list";
    // Answers the pending request for the district the dialog started on, which enables the lists
    // again and opens the one the player had tried to open.
    Counts(12, 0, {3});
    EXPECT_TRUE(FrameIsEnabled(regions));
    EXPECT_TRUE(FrameIsEnabled(instances));
    EXPECT_NE(CtlDropListIsOpen(instances), 0);
    uint32_t count = 0;
    InContext([&] { count = CtlDropListGetCount(instances); });
    EXPECT_EQ(count, 4u); // any, then 1 to 3

    InContext([&] { FrameNotify(FrameGetChild(dialog, UI_CTL_DISTRICT_DLG_CANCEL), 7, 0, 0); });
    EXPECT_FALSE(FrameIsValid(dialog));
    EXPECT_TRUE(ListEnabled());
    EXPECT_TRUE(m_picked.empty());
    // The chooser started on instance 1, but the dialog starts on any instance, and cancelling
    // leaves that shown district selected without reporting a pick.
    EXPECT_EQ(Selected(), (E{0, 0, 0, 0})) << "the shown district: the current one with any instance";
}

TEST_F(UiCtlDistrictTest, WithoutAMissionOpeningAsksNothingAndNeverWaits) {
    // Mission 880 with a valid territory: there is nothing to ask counts for, so the list opens at
    // once instead of waiting.
    Chooser(0, {880, 0, 0, 1});
    Open();
    EXPECT_EQ(s_uiCtlDistrictQueries, 0u);
    EXPECT_TRUE(ListEnabled());
    EXPECT_NE(CtlDropListIsOpen(List()), 0);
}

TEST_F(UiCtlDistrictTest, TheListOpensDirectlyWithoutAskingForCounts) {
    // How a test window shows the chooser open: the list's own open message, which is not the player's.
    Chooser(0, {12, 0, 0, 1});
    // Opens the list directly instead of sending the notification that Open() uses, so the
    // chooser's request for counts is not triggered.
    InContext([&] { CtlDropListOpen(FrameGetChild(m_chooser, UI_CTL_DISTRICT_CHILD_LIST)); });
    RunPass(0);
    EXPECT_NE(CtlDropListIsOpen(List()), 0);
    EXPECT_EQ(s_uiCtlDistrictQueries, 0u);
    EXPECT_TRUE(ListEnabled());
}

TEST_F(UiCtlDistrictTest, ALanguageWithoutCountsKeepsThePickedInstance) {
    // The answer covers languages 0 to 10. Language 17 lies outside it, so its count is unknown
    // and not 0, and the pick keeps instance 3.
    Counts(12, 0, {0}); // nobody in language 0; language 17 has no count at all
    Chooser(0, {12, 0, 17, 3});
    Pick({3, 0, 17, 3});
    ASSERT_EQ(m_picked.size(), 1u);
    EXPECT_EQ(m_picked[0], (UiCtlDistrictRecord{12, 0, 17, 3}));
}

TEST_F(UiCtlDistrictTest, TheWidthStylesDecideTheListsWidthAndTheControlsOwn) {
    struct Case {
        uint32_t style;
        bool listSpans, controlAsOffered;
    };
    // The two styles are independent: one makes the list span the control, the other makes the
    // control take the width it is offered. The fourth case checks them together.
    const Case cases[] = {
        {0, false, false},
        {UI_CTL_DISTRICT_STYLE_FULL_WIDTH, true, false},
        {UI_CTL_DISTRICT_STYLE_AS_WIDE, false, true},
        {UI_CTL_DISTRICT_STYLE_FULL_WIDTH | UI_CTL_DISTRICT_STYLE_AS_WIDE, true, true},
    };
    OpenWindow();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.style);
        Chooser(c.style, {12, 0, 0, 1});
        RunPass(100);
        MathVec2 listPreferred = {}, listSize = {}, control = {};
        InContext([&] {
            FrameGetPreferredSize(&listPreferred, List());
            FrameGetGeometry(List(), nullptr, &listSize, nullptr, nullptr);
            // Offers 300, a width different from the chooser's actual 200, so that taking the
            // offer cannot be confused with keeping the current size.
            FrameMeasure(&control, m_chooser, {300, 24});
        });
        // The preferred width must lie strictly between 0 and 200, or a list that spans the
        // chooser would look the same as one at its own width.
        ASSERT_GT(listPreferred.x, 0);
        ASSERT_LT(listPreferred.x, 200); // the chooser is 200 wide
        EXPECT_EQ(listSize.x, c.listSpans ? 200 : listPreferred.x);
        EXPECT_EQ(control.x, c.controlAsOffered ? 300 : listPreferred.x);
        // Chooser() creates a new child with the same code in each round, so the old one goes
        // before the next case.
        InContext([&] { FrameDestroy(m_chooser); });
        RunPass(0);
    }
}
