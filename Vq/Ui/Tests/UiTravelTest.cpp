// UiTravelTest.cpp: travel requests over real frames (the game frame, its children and the wait dialog)
// with the modules around them scripted through the calls table: which module carries a travel, the choice
// of where a character enters, the preferred district over stored and server values, and the character
// summary as the account server would receive it (decoded with the mission module's codec).
#include "Vq/Ui/UiTravel.h"
#include "Vq/Ui/UiTravelLocal.h"

#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Log.h"
#include "Base/Services/Riff.h"
#include "Engine/Frame/Tests/FrameInputTest.h"
#include "Vq/AgentView/AvModules.h"
#include "Vq/Const/ConstImage.h"
#include "Vq/Const/ConstLoad.h"
#include "Vq/Const/ConstMission.h"
#include "Vq/Mission/Cli/MissionCli.h"
#include "Vq/Mission/Cli/MissionCliSummary.h"
#include "Vq/Param/Param.h"
#include "Vq/UiMsg/UiMsg.h"

#include <algorithm>
#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Checks travel requests by what comes out of them. TravelScriptedCalls() builds a calls table
// that answers from s_world and writes each carried travel as a line of text to s_calls; character
// summaries land in s_sent and logged errors in s_errors. The fixture resets all four before a
// test and installs the table, so a test sets s_world, triggers a travel, an entry or a summary,
// and compares the logs and the last destination. The mission types that the rules depend on are
// patched into the placeholder table image once per suite, and the plain placeholder is loaded
// again afterwards.
constexpr uint32_t TRAVEL_TEST_CHILD_CHAR_CREATE = 3;
constexpr uint32_t TRAVEL_TEST_CHILD_PREGAME = 5;
constexpr uint32_t TRAVEL_TEST_CHILD_GAME_VIEW = 6;
constexpr uint32_t TRAVEL_TEST_CHILD_WAIT = 13;
constexpr uint32_t TRAVEL_TEST_GAME_TYPE = 7; // what the scripted mission module answers
constexpr uint32_t TRAVEL_TEST_AGENT = 21;
constexpr uint32_t TRAVEL_TEST_PLAYER = 4;
constexpr unsigned TRAVEL_TEST_PREFS = 44;
constexpr uint32_t TRAVEL_TEST_PREF_LANGUAGE = 3;
constexpr uint32_t TRAVEL_TEST_PREF_TERRITORY = 4;

// The world the scripted calls answer from.
struct TravelWorld {
    // These three choose the route: a travel goes to the party only when connected is 1 and the
    // other two are 0.
    uint32_t connected, observer, pvp;
    uint32_t mission, map, districtLanguage;
    int32_t districtInstance;
    uint32_t gameType;
    uint32_t accountTerritory, currentTerritory;
    uint32_t resetMap, startMission;
    uint32_t prefs[TRAVEL_TEST_PREFS];
    uint32_t agent, primary, secondary, level, playerFlags;
    // When 0, the scripted appearanceSummary returns 0 and leaves the caller's summary untouched.
    uint32_t hasAppearance;
    CpsSummary appearance;
    // The scripted isItem accepts ids from this one upward: with 100, id 300 is an item and 99 is
    // not.
    uint32_t firstItemId;
    uint32_t guildStatus, guildFlagged;
    uint8_t guildId[16];
    uint8_t characterId[16];
};

// The scripted lambdas capture nothing, so the world they answer from and the logs they fill have
// to be globals; SetUp() resets them so that no test sees another's state.
TravelWorld s_world;
std::vector<std::string> s_calls;         // the travels and the friend status, as text
std::vector<std::vector<uint8_t>> s_sent; // the summaries sent
std::vector<std::string> s_errors;

// Shows byte 0 and byte 15 of a 16-byte place id, so that "9..8" proves both ends of the id
// arrived.
std::string TravelPlaceText(const uint8_t* place) {
    char text[8];
    snprintf(text, sizeof(text), "%u..%u", place[0], place[15]);
    return text;
}

// Declared apart from its definition to carry the format attribute, which lets the compiler check
// each caller's arguments against its format text.
void TravelRecord(const char* format, ...) __attribute__((format(printf, 1, 2)));
void TravelRecord(const char* format, ...) {
    char text[200];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    s_calls.push_back(text);
}

// Keeps only entries of severity LOG_ERROR, so the error counts in the tests are not disturbed by
// other log lines. Each character is cut to one byte, which is enough for comparing ASCII text.
unsigned TravelRecordError(unsigned severity, const wchar* text) {
    if (severity == LOG_ERROR) {
        std::string narrow;
        for (const wchar* c = text; *c; ++c) narrow += (char)*c;
        s_errors.push_back(narrow);
    }
    return 0;
}

UiTravelCalls TravelScriptedCalls() {
    UiTravelCalls calls = {};
    calls.isConnected = [] { return s_world.connected; };
    calls.isObserver = [] { return s_world.observer; };
    calls.isPvpMode = [] { return s_world.pvp; };
    calls.getMission = [] { return s_world.mission; };
    calls.getMap = [] { return s_world.map; };
    calls.getDistrictLanguage = [] { return s_world.districtLanguage; };
    calls.getDistrictInstance = [] { return s_world.districtInstance; };
    calls.getPlayerId = [] { return TRAVEL_TEST_PLAYER; };
    calls.getPlayerName = []() -> const wchar* { return u"Ayla"; };
    calls.getCharacterId = []() -> const uint8_t* { return s_world.characterId; };
    // The question is recorded before it is answered, so a test can check the map flag even when
    // the answer leads to no travel.
    calls.getGameType = [](uint32_t mission, uint32_t mapFlag) {
        TravelRecord("gameType %u %u", mission, mapFlag);
        return s_world.gameType;
    };
    calls.travelTo = [](uint32_t gameType, const uint8_t place[16]) {
        TravelRecord("travelTo %u %s", gameType, TravelPlaceText(place).c_str());
    };
    calls.redirectMission = [](uint32_t gameType, uint32_t mission, int32_t territory, uint32_t district,
                               uint32_t language) {
        // The language is printed as a signed number so that an unset one reads as -1 in the
        // expected text instead of 4294967295.
        TravelRecord("redirect %u %u %d %u %d", gameType, mission, territory, district, (int32_t)language);
    };
    calls.partyTravelGuildHall = [](const uint8_t place[16], uint32_t flag) {
        TravelRecord("party176 %s %u", TravelPlaceText(place).c_str(), flag);
    };
    calls.partyTravel = [](uint32_t mission, uint32_t territory, uint32_t district, uint32_t language,
                           uint32_t flag) {
        TravelRecord("party177 %u %d %u %d %u", mission, (int32_t)territory, district, (int32_t)language,
                     flag);
    };
    calls.partyTravel178 = [](uint32_t flag) { TravelRecord("party178 %u", flag); };
    calls.friendSetStatus = [](uint32_t status) { TravelRecord("friend %u", status); };
    calls.accountTerritory = [] { return s_world.accountTerritory; };
    calls.currentTerritory = [] { return s_world.currentTerritory; };
    // The bytes are copied because Sent() decodes them after this call has returned. Name and id
    // are checked here, on every summary a test sends.
    calls.sendSummary = [](const wchar* name, const uint8_t id[16], unsigned bytes, const void* data) {
        EXPECT_EQ(std::u16string(name), u"Ayla");
        EXPECT_EQ(memcmp(id, s_world.characterId, 16), 0);
        s_sent.emplace_back((const uint8_t*)data, (const uint8_t*)data + bytes);
    };
    // Only PARAM_RESETMAP has a scripted answer; another flag reads as 0, so asking for the wrong
    // one shows up as a rule that does not apply.
    calls.paramFlag = [](uint32_t id) { return id == PARAM_RESETMAP ? s_world.resetMap : 0u; };
    calls.paramValue = [](uint32_t id) { return id == 60 ? s_world.startMission : 0u; };
    calls.prefValue = [](uint32_t pref) { return pref < TRAVEL_TEST_PREFS ? s_world.prefs[pref] : 0u; };
    calls.agentControlled = [] { return s_world.agent; };
    // An agent other than the controlled one answers 99, here and in the two calls below, so a
    // summary built from the wrong agent carries a value the tests do not expect.
    calls.agentPrimary = [](uint32_t agent) { return agent == TRAVEL_TEST_AGENT ? s_world.primary : 99u; };
    calls.agentSecondary = [](uint32_t agent) {
        return agent == TRAVEL_TEST_AGENT ? s_world.secondary : 99u;
    };
    calls.agentLevel = [](uint32_t agent) { return agent == TRAVEL_TEST_AGENT ? s_world.level : 99u; };
    calls.playerFlags = [](uint32_t player) {
        return player == TRAVEL_TEST_PLAYER ? s_world.playerFlags : 0u;
    };
    // The summary is written only when there is an appearance, so the caller has to go by the
    // returned value and not by the contents.
    calls.appearanceSummary = [](CpsSummary* summary) {
        if (s_world.hasAppearance) *summary = s_world.appearance;
        return s_world.hasAppearance;
    };
    calls.isItem = [](uint32_t id) { return id >= s_world.firstItemId ? 1u : 0u; };
    calls.ownGuildStatus = [] { return s_world.guildStatus; };
    calls.ownGuildFlagged = [] { return s_world.guildFlagged; };
    calls.ownGuildId = []() -> const uint8_t* { return s_world.guildId; };
    calls.releaseFrameArt = [] { TravelRecord("releaseFrameArt"); };
    return calls;
}

// Missions whose types the tests set in the table image; every other mission keeps the placeholder's type 0.
constexpr uint32_t TRAVEL_TEST_TYPED_FIRST = 10;
// Assigned to consecutive missions from TRAVEL_TEST_TYPED_FIRST: mission 10 gets type 1, 11 gets
// 2, 12 gets 14, 13 gets 18, 14 gets 4, 15 gets 19 and 16 gets 21. Inserting a value shifts the
// missions after it, which is why the tests look missions up by type.
constexpr uint32_t TRAVEL_TEST_TYPES[] = {1, 2, 14, 18, 4, 19, 21};

// Loads the placeholder table image with the types above, as the start-up loads the tables.
void TravelLoadMissionTypes(bool typed) {
    TArray<uint8_t> placeholder, image;
    ConstImageWritePlaceholder(&placeholder);
    if (!typed) {
        ASSERT_TRUE(ConstLoadTables(placeholder.Count(), placeholder.Ptr()));
        return;
    }
    // Table 0 supplies both the chunk id and the record size, so the patch follows the table's
    // description instead of fixed numbers.
    const ConstTable& clients = ConstMissionTables().tables[0];
    HRiff riff = RiffOpen(RIFF_CREATE_WRITE, placeholder.Count(), placeholder.Ptr());
    unsigned bytes = 0;
    const uint8_t* data = (const uint8_t*)RiffChunkLock(riff, clients.chunkId, &bytes);
    // A copy, because the locked data is read-only and is unlocked before the chunk is written.
    std::vector<uint8_t> rows(data, data + bytes);
    RiffChunkUnlock(riff, clients.chunkId);
    uint32_t mission = TRAVEL_TEST_TYPED_FIRST;
    for (uint32_t type : TRAVEL_TEST_TYPES) {
        // Each record is its fields in order, one word each, after the count word.
        const size_t offset = 4 + mission++ * clients.recordBytes + offsetof(ConstMissionClientData, type);
        // Guards the memcpy below: a record that would end past the chunk stops the load instead
        // of writing beyond the rows.
        ASSERT_LE(offset + sizeof type, rows.size());
        memcpy(rows.data() + offset, &type, sizeof type);
    }
    TArray<uint8_t>* chunk = RiffChunkWriteLock(riff, clients.chunkId);
    chunk->Add(rows.data(), (unsigned)rows.size());
    RiffChunkWriteUnlock(riff, clients.chunkId);
    // Writes the changed container into a fresh image; the placeholder array stays as it was.
    RiffWrite(riff, &image);
    HandleClose(riff);
    ASSERT_TRUE(ConstLoadTables(image.Count(), image.Ptr()));
}

// The typed mission of that type; 0 (type 0 in the placeholder) for type 0.
uint32_t TravelMissionOfType(uint32_t type) {
    for (uint32_t mission = 0; mission < MISSIONS; ++mission)
        if (ConstMissionGetClientData(mission).type == type) return mission;
    return MISSIONS;
}

// A mission whose type neither marks an outpost, an international map, a guild's map nor a closed one.
uint32_t TravelOrdinaryMission() {
    return TravelMissionOfType(1);
}

std::vector<uint8_t> TravelPlace(uint8_t first, uint8_t last) {
    std::vector<uint8_t> place(16, 0);
    place[0] = first;
    place[15] = last;
    return place;
}

// A character-list entry holding summary packed.
GcCharacterEntry TravelEntry(const CharSummary& summary) {
    GcCharacterEntry entry;
    memset(&entry, 0, sizeof(entry));
    TArray<uint8_t> bytes;
    MissionCliPackCharSummary(summary, &bytes);
    entry.summaryBytes = bytes.Count();
    memcpy(entry.summary, bytes.Ptr(), bytes.Count());
    return entry;
}

// Only the mission and the first guild word are set. A placeFirst of 9 comes back as byte 0 of the
// destination's place id, and 0 leaves the whole id zero, which counts as no place.
CharSummary TravelSummary(uint32_t mission, uint8_t placeFirst) {
    CharSummary summary;
    memset(&summary, 0, sizeof(summary));
    summary.missionId = mission;
    summary.guildWords[0] = placeFirst;
    return summary;
}

// The game frame with scripted modules around it. Travels and entries run through InContext(),
// while the helpers below read the resulting frames.
class UiTravelTest : public FrameInputTest {
protected:
    // Why once per suite: loading the table image is the slowest step of these tests.
    static void SetUpTestSuite() { TravelLoadMissionTypes(true); }
    // Loads the plain placeholder again, so tests that run later in the same process do not meet
    // the patched types.
    static void TearDownTestSuite() { TravelLoadMissionTypes(false); }
    // The base comes first because Create() needs its frames. The world is zeroed and then given
    // its "none" values explicitly, since 0 is a real mission, map or language here.
    void SetUp() override {
        FrameInputTest::SetUp();
        memset(&s_world, 0, sizeof(s_world));
        // MISSIONS is one past the last index, so the character starts outside any mission.
        s_world.mission = MISSIONS;
        s_world.map = MISSION_MAP_NONE;
        s_world.districtLanguage = LANGUAGES_FOR_TEST;
        s_world.gameType = TRAVEL_TEST_GAME_TYPE;
        // With 1, every id but 0 counts as an item; the summary tests raise the limit.
        s_world.firstItemId = 1;
        // Sixteen different bytes, 0xC0 to 0xCF, so the comparison in sendSummary also notices an
        // id that is shifted or cut short.
        for (unsigned i = 0; i < 16; ++i) s_world.characterId[i] = (uint8_t)(0xC0 + i);
        s_calls.clear();
        s_sent.clear();
        s_errors.clear();
        const UiTravelCalls calls = TravelScriptedCalls();
        UiTravelSetCallsForTest(&calls);
        LogAddHandler(TravelRecordError);
        m_game = Create();
        Pass(0);
    }
    // Withdraws the log handler and then the scripted table, the reverse of SetUp(), before the
    // base takes the frames down.
    void TearDown() override {
        LogRemoveHandler(TravelRecordError);
        UiTravelSetCallsForTest(nullptr);
        FrameInputTest::TearDown();
    }
    // Gives the game frame the three children whose enabled state a wait switches. The pregame
    // among them is also what makes a travel record "releaseFrameArt".
    void Children() {
        for (uint32_t code :
             {TRAVEL_TEST_CHILD_CHAR_CREATE, TRAVEL_TEST_CHILD_PREGAME, TRAVEL_TEST_CHILD_GAME_VIEW})
            Create(m_game, 0, code);
    }
    void Travel(const UiTravelDestination& dest, uint32_t flag) {
        InContext([&] { UiGameTravel(m_game, dest, flag); });
    }
    void Enter(uint32_t mission, const uint8_t* place, uint32_t status, const GcCharacterEntry* entry) {
        InContext([&] { UiGameEnterGame(m_game, mission, place, status, nullptr, entry); });
    }
    bool Waiting() const { return FrameGetChild(m_game, TRAVEL_TEST_CHILD_WAIT) != 0; }
    // Gives 3 when no child is disabled and 0 when all are. It has meaning only after Children()
    // has created them.
    unsigned EnabledChildren() const {
        unsigned enabled = 0;
        for (uint32_t code :
             {TRAVEL_TEST_CHILD_CHAR_CREATE, TRAVEL_TEST_CHILD_PREGAME, TRAVEL_TEST_CHILD_GAME_VIEW})
            enabled += FrameIsEnabled(FrameGetChild(m_game, code));
        return enabled;
    }
    // Used in SetUp() above its declaration, which is allowed because member function bodies see
    // the whole class. It equals the 18 that the district table lists as no language.
    static constexpr uint32_t LANGUAGES_FOR_TEST = 18;

    uint32_t m_game = 0;
};

// ---- Which module carries a travel

struct TravelRouteCase {
    const char* name;
    uint32_t connected, observer, pvp;
    uint32_t target;
    const char* call; // null: none
    // Also tells which module carries the travel: rows that wait go through the mission module,
    // rows that do not go through the party.
    bool waits;
};

// Each row sets the three route flags and one kind of target, then checks the calls, the wait
// dialog and the children. The mission module's route opens the dialog and disables the children,
// even for an empty target; the party's route does neither.
TEST_F(UiTravelTest, TheMissionModuleCarriesTravelsOffMapsAndPvpWhileTheParty) {
    const uint32_t mission = TravelOrdinaryMission();
    ASSERT_LT(mission, MISSIONS);
    char redirect[64], party[64];
    // The order in the text is game type, mission, territory, district, language: for mission 10
    // this gives "redirect 7 10 2 5 3". The destination below is built with district 5, language 3
    // and territory 2.
    snprintf(redirect, sizeof(redirect), "redirect %u %u 2 5 3", TRAVEL_TEST_GAME_TYPE, mission);
    snprintf(party, sizeof(party), "party177 %u 2 5 3 1", mission);
    const TravelRouteCase cases[] = {
        {"disconnected: mission", 0, 0, 0, UI_TRAVEL_TARGET_MISSION, redirect, true},
        {"disconnected: place", 0, 0, 0, UI_TRAVEL_TARGET_PLACE, "travelTo 2 9..8", true},
        {"disconnected: default place", 0, 0, 0, UI_TRAVEL_TARGET_DEFAULT, "redirect 1 0 -3 0 -1", true},
        {"disconnected: nothing", 0, 0, 0, UI_TRAVEL_TARGET_NONE, nullptr, true},
        {"observer", 1, 1, 0, UI_TRAVEL_TARGET_MISSION, redirect, true},
        {"PvP map", 1, 0, 1, UI_TRAVEL_TARGET_PLACE, "travelTo 2 9..8", true},
        {"player: mission", 1, 0, 0, UI_TRAVEL_TARGET_MISSION, party, false},
        {"player: place", 1, 0, 0, UI_TRAVEL_TARGET_PLACE, "party176 9..8 1", false},
        {"player: default place", 1, 0, 0, UI_TRAVEL_TARGET_DEFAULT, "party178 1", false},
        {"player: nothing", 1, 0, 0, UI_TRAVEL_TARGET_NONE, nullptr, false},
    };
    for (const TravelRouteCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Removes the wait dialog and the disabled children of the row before, which would
        // otherwise decide this row's result.
        InContext([&] { FrameDestroyChildren(m_game); });
        Pass(0);
        Children();
        // Cleared after the children are made, so the list holds only what the travel itself
        // records.
        s_calls.clear();
        s_world.connected = c.connected;
        s_world.observer = c.observer;
        s_world.pvp = c.pvp;
        UiTravelDestination dest = UiTravelDestFromDistrict(mission, 5, 3, 2);
        if (c.target == UI_TRAVEL_TARGET_PLACE) dest = UiTravelDestFromPlace(TravelPlace(9, 8).data());
        // Overwrites the target but leaves the other fields filled in. The default-place rows
        // therefore also show that mission 10 and district 5 are ignored: the expected text is
        // "redirect 1 0 -3 0 -1".
        dest.target = c.target;
        Travel(dest, 1);

        std::vector<std::string> expected = {"releaseFrameArt"}; // the pregame is there
        // The game type is looked up only when the mission module carries a mission; places and
        // the party route do without it.
        if (c.call && c.target == UI_TRAVEL_TARGET_MISSION && c.waits)
            expected.push_back("gameType " + std::to_string(mission) + " 0");
        if (c.call) expected.push_back(c.call);
        EXPECT_EQ(s_calls, expected);
        EXPECT_EQ(Waiting(), c.waits);
        EXPECT_EQ(EnabledChildren(), c.waits ? 0u : 3u);
        // The destination is remembered on every row, including those with no target, where no
        // module is called.
        EXPECT_EQ(memcmp(&UiTravelGetLastDestination(), &dest, sizeof(dest)), 0);
    }
}

// Types 2, 14 and 18 ask with map flag 1, the others with 0. The zeroed world is disconnected, so
// the mission module carries these travels, and without a pregame child the game type question is
// the first call recorded.
TEST_F(UiTravelTest, OutpostMissionsAskForTheOutpostGameType) {
    for (uint32_t type : {2u, 14u, 18u, 0u, 1u, 19u}) {
        const uint32_t mission = TravelMissionOfType(type);
        ASSERT_LT(mission, MISSIONS);
        SCOPED_TRACE(type);
        s_calls.clear();
        Travel(UiTravelDestFromMission(mission), 0);
        ASSERT_FALSE(s_calls.empty());
        const bool outpost = type == 2 || type == 14 || type == 18;
        EXPECT_EQ(s_calls[0], "gameType " + std::to_string(mission) + (outpost ? " 1" : " 0"));
    }
}

// Two ways to have no game type. GAME_TYPES as the answer is no type, so the first travel stops
// after asking. MISSIONS + 20 is outside the table and is refused before the question. That makes
// one recorded call but two errors.
TEST_F(UiTravelTest, AMissionWithoutAGameTypeStartsNoTravelAndNoWait) {
    const uint32_t mission = TravelOrdinaryMission();
    s_world.gameType = GAME_TYPES;
    Travel(UiTravelDestFromMission(mission), 0);
    Travel(UiTravelDestFromMission(MISSIONS + 20), 0);
    EXPECT_EQ(s_calls, std::vector<std::string>{"gameType " + std::to_string(mission) + " 0"});
    EXPECT_FALSE(Waiting());
    ASSERT_EQ(s_errors.size(), 2u);
    // Searching backward from position 0 can match only there, so this tests that the message
    // starts with the prefix.
    EXPECT_EQ(s_errors[0].rfind("UiGameTravel: ", 0), 0u);
}

TEST_F(UiTravelTest, TheTravelAgainRepeatsTheLastDestinationWithFlagZeroAndKeepsOneWaitDialog) {
    s_world.connected = 1;
    InContext([&] { UiGameTravelLast(m_game); }); // before any travel: the empty destination
    EXPECT_TRUE(s_calls.empty());

    // Travels with flag 1, so that the repeat below is seen to use 0 and not the flag of the first
    // travel.
    Travel(UiTravelDestFromPlace(TravelPlace(1, 2).data()), 1);
    InContext([&] { UiGameTravelLast(m_game); });
    EXPECT_EQ(s_calls, (std::vector<std::string>{"party176 1..2 1", "party176 1..2 0"}));

    // Going offline moves the repeats to the mission module, which opens the wait dialog; the
    // second one must find the first one's dialog.
    s_world.connected = 0;
    InContext([&] { UiGameTravelLast(m_game); });
    InContext([&] { UiGameTravelLast(m_game); });
    unsigned waits = 0;
    // Walks the game frame's children and counts by code, because looking one up by its code could
    // not reveal a second dialog.
    for (uint32_t child = FrameGetRelated(m_game, FRAME_REL_CHILD_FIRST, 0); child;
         child = FrameGetRelated(m_game, FRAME_REL_CHILD_NEXT, child))
        waits += FrameGetChildCode(child) == TRAVEL_TEST_CHILD_WAIT;
    EXPECT_EQ(waits, 1u);
}

// ---- Where a character enters

struct TravelEntryCase {
    const char* name;
    uint32_t mission;
    uint8_t place; // first byte of the given place id; 0: none
    uint32_t resetMap, startMission;
    int summaryMission;   // -1: no entry; -2: an entry that does not read
    uint8_t summaryPlace; // first byte of the summary's place id
    uint32_t accountTerritory;
    // The destination.
    uint32_t target, expectMission;
    int32_t territory, language;
    uint8_t expectPlace;
    // Has a default, so only the row that needs it names it.
    bool oversize = false; // the entry's byte count runs past its summary
};

// The rows set several sources at once to show their order: given mission, given place, the
// resetmap flag, the start mission, then the summary's place or mission, and mission 0 when
// nothing usable is left. In the first row all of them compete and mission 30 wins.
TEST_F(UiTravelTest, TheFirstRuleThatAppliesChoosesWhereTheCharacterEnters) {
    const uint32_t ordinary = TravelOrdinaryMission();
    const uint32_t closed = TravelMissionOfType(21);
    ASSERT_LT(ordinary, MISSIONS);
    // The rows are brace-initialised and summaryMission is an int, so the unsigned mission has to
    // be converted beforehand; a narrowing conversion does not compile there.
    const int o = (int)ordinary;
    const TravelEntryCase cases[] = {
        {"given mission", 30, 7, 1, 40, o, 0, 2, 1, 30, -3, -1, 0},
        {"given place", MISSIONS, 7, 1, 40, o, 0, 2, 0, MISSIONS, -3, -1, 7},
        {"resetmap wins over the summary", MISSIONS, 0, 1, 40, o, 0, 2, 1, 0, -3, -1, 0},
        {"start mission", MISSIONS, 0, 0, 40, o, 0, 2, 1, 40, -3, -1, 0},
        {"start mission 880 is none", MISSIONS, 0, 0, MISSIONS, o, 0, 2, 1, ordinary, 2, 3, 0},
        {"summary mission, compatible district", MISSIONS, 0, 0, 0, o, 0, 2, 1, ordinary, 2, 3, 0},
        {"summary mission, account elsewhere", MISSIONS, 0, 0, 0, o, 0, 5, 1, ordinary, -3, -1, 0},
        {"summary place", MISSIONS, 0, 0, 0, o, 9, 2, 0, MISSIONS, -3, -1, 9},
        {"no summary", MISSIONS, 0, 0, 0, -1, 0, 2, 1, 0, -3, -1, 0},
        {"summary that does not read", MISSIONS, 0, 0, 0, -2, 0, 2, 1, 0, -3, -1, 0},
        {"summary longer than its entry", MISSIONS, 0, 0, 0, o, 0, 2, 1, 0, -3, -1, 0, true},
        {"summary mission out of the table", MISSIONS, 0, 0, 0, 900, 0, 2, 1, 0, -3, -1, 0},
        {"start mission out of the table", MISSIONS, 0, 0, 2000, o, 0, 2, 1, 0, -3, -1, 0},
        {"closed mission", closed, 0, 0, 0, o, 0, 2, 1, 0, -3, -1, 0},
    };
    for (const TravelEntryCase& c : cases) {
        SCOPED_TRACE(c.name);
        s_world.resetMap = c.resetMap;
        s_world.startMission = c.startMission;
        s_world.accountTerritory = c.accountTerritory;
        // Territory 2 and language 3 are the stored district. They reach the destination only for
        // a summary's mission with account territory 2; with account territory 5 the row expects
        // -3 and -1, as for the default.
        s_world.prefs[TRAVEL_TEST_PREF_TERRITORY] = 2;
        s_world.prefs[TRAVEL_TEST_PREF_LANGUAGE] = 3;
        GcCharacterEntry entry = TravelEntry(TravelSummary((uint32_t)c.summaryMission, c.summaryPlace));
        if (c.summaryMission == -2) entry.summary[0] = 9; // a version from the future
        // The packed bytes stay good and only the count is changed, so this row turns on the
        // length alone.
        if (c.oversize) entry.summaryBytes = 65;
        // Kept in a named vector because the pointer passed below must stay valid through the
        // call.
        const std::vector<uint8_t> place = TravelPlace(c.place, 0);
        Enter(c.mission, c.place ? place.data() : nullptr, 0, c.summaryMission == -1 ? nullptr : &entry);

        const UiTravelDestination& dest = UiTravelGetLastDestination();
        EXPECT_EQ(dest.target, c.target);
        EXPECT_EQ(dest.mission, c.expectMission);
        EXPECT_EQ(dest.territory, c.territory);
        EXPECT_EQ(dest.language, c.language);
        EXPECT_EQ(dest.district, 0u);
        EXPECT_EQ(dest.place[0], c.expectPlace);
    }
}

// Status 4 is reported to the friend module as 1, while 2 passes through unchanged. Either entry
// announces the same two presence words, 1 and 0.
TEST_F(UiTravelTest, EnteringAnnouncesThePresenceAndSendsStatusFourAsOne) {
    std::vector<uint32_t> presence;
    const uint32_t listener = Create();
    // Subscribed before the first entry, because the announcement is made during the call.
    InContext([&] { FrameSubscribeMsg(listener, UI_MSG_GAME_PRESENCE); });
    On(listener, UI_MSG_GAME_PRESENCE, [&](const FrameMsgHdr*, uintptr_t msg, void*) {
        const uint32_t* words = (const uint32_t*)msg;
        presence.insert(presence.end(), words, words + 2);
        return 0;
    });
    for (uint32_t status : {4u, 2u}) Enter(MISSIONS, nullptr, status, nullptr);
    EXPECT_EQ(presence, (std::vector<uint32_t>{1, 0, 1, 0}));
    // The friend status comes before the calls of the travel that the entry starts.
    EXPECT_EQ(s_calls[0], "friend 1");
    EXPECT_EQ(std::count(s_calls.begin(), s_calls.end(), std::string("friend 2")), 1);
}

// ---- The preferred district

struct TravelDistrictCase {
    const char* name;
    uint32_t prefTerritory, prefLanguage, current, account, districtLanguage;
    // The value -1 picks the ordinary mission; another value picks the mission patched with that
    // type.
    uint32_t missionType;
    int32_t territory, language;
};

// An unusable stored territory falls back to the current one and then to the account's: stored 9
// with current 8 and account 1 gives 1. An unusable language falls back to the district's and then
// to 0: in territory 2, stored 1 with district language 9 gives 9, but with 7 gives 0. A type 19
// mission gives -2 unless the account cannot use it, as with account 5.
TEST_F(UiTravelTest, ThePreferredDistrictReplacesWhatTheAccountOrTheTerritoryCannotUse) {
    const uint32_t none = (uint32_t)-1;
    const TravelDistrictCase cases[] = {
        {"stored international stays", (uint32_t)-2, 0, 2, 2, 0, none, -2, 0},
        {"stored 9: the current territory", 9, 0, 2, 1, 0, none, 2, 0},
        {"stored 7 is past the territories", 7, 0, 4, 1, 0, none, 4, 0},
        {"stored 9, current 8: the account's", 9, 0, 8, 1, 0, none, 1, 0},
        {"stored 9, current international", 9, 0, (uint32_t)-2, 1, 0, none, -2, 0},
        {"language allowed", 2, 3, 0, 2, 4, none, 2, 3},
        {"language 3 not allowed: the district's", 0, 3, 0, 0, 0, none, 0, 0},
        {"language 1 not allowed in 2: the district's", 2, 1, 0, 2, 9, none, 2, 9},
        {"district's not allowed either", 2, 1, 0, 2, 7, none, 2, 0},
        {"language 11 is past the district languages", 2, 11, 0, 2, 10, none, 2, 10},
        {"language 12: the district's", 2, 12, 0, 2, 10, none, 2, 10},
        {"no district language", 2, 40, 0, 2, 18, none, 2, 0},
        {"international mission", 2, 3, 0, 0, 3, 19, -2, 0},
        {"international mission, account 5 cannot", 5, 0, 0, 5, 0, 19, 5, 0},
    };
    const uint32_t ordinary = TravelOrdinaryMission();
    for (const TravelDistrictCase& c : cases) {
        SCOPED_TRACE(c.name);
        const uint32_t mission = c.missionType == none ? ordinary : TravelMissionOfType(c.missionType);
        ASSERT_LT(mission, MISSIONS);
        s_world.prefs[TRAVEL_TEST_PREF_TERRITORY] = c.prefTerritory;
        s_world.prefs[TRAVEL_TEST_PREF_LANGUAGE] = c.prefLanguage;
        s_world.currentTerritory = c.current;
        s_world.accountTerritory = c.account;
        s_world.districtLanguage = c.districtLanguage;
        // Starts from a value no row expects, so an output that is never written fails the
        // comparison.
        int32_t territory = 99, language = 99;
        UiGetPreferredDistrict(mission, &territory, &language);
        EXPECT_EQ(territory, c.territory);
        EXPECT_EQ(language, c.language);
    }
}

// ---- The character summary

class UiTravelSummaryTest : public UiTravelTest {
protected:
    // The base SetUp() zeroes the world, so the character has to be scripted after it.
    void SetUp() override {
        UiTravelTest::SetUp();
        Script();
    }
    // A character in play with two items, in an unflagged guild with a hall.
    static void Script() {
        s_world.agent = TRAVEL_TEST_AGENT;
        s_world.primary = 3;
        s_world.secondary = 6;
        s_world.level = 20;
        s_world.playerFlags = 0x5; // bits 0 and 2
        s_world.hasAppearance = 1;
        // Both composite ids, 300 and 301, lie above the firstItemId of 100 set next, so they pass
        // as items.
        s_world.appearance = {0xA1B2C3D4, 3, 2, {300, 301}, {0x11, 0x22}, {5, 6}};
        s_world.firstItemId = 100;
        s_world.guildStatus = 40;
        // Rising bytes from 0x40 make the byte order of the guild words visible when the summary
        // is decoded.
        for (unsigned i = 0; i < 16; ++i) s_world.guildId[i] = (uint8_t)(0x40 + i);
    }
    // The last summary sent, decoded.
    CharSummary Sent() {
        CharSummary summary;
        memset(&summary, 0, sizeof(summary));
        uint32_t converted = 0;
        EXPECT_FALSE(s_sent.empty());
        if (s_sent.empty()) return summary;
        EXPECT_TRUE(MissionCliUnpackCharSummary((unsigned)s_sent.back().size(), s_sent.back().data(),
                                                &summary, &converted));
        return summary;
    }
};

TEST_F(UiTravelSummaryTest, SendsTheCharacterInPlayWithItsGuildPlaceOnAGuildMission) {
    const uint32_t guildMission = TravelMissionOfType(4);
    ASSERT_LT(guildMission, MISSIONS);
    UiGameSendCharacterSummary(guildMission, 77, 1);

    ASSERT_EQ(s_sent.size(), 1u);
    // Two entries of 5 bytes on top of 37 make 47 bytes.
    EXPECT_EQ(s_sent[0].size(), 37u + 5 * 2);
    const CharSummary sent = Sent();
    EXPECT_EQ(sent.missionId, guildMission);
    EXPECT_EQ(sent.valueB, 77u);
    EXPECT_EQ(sent.word0, 0xA1B2C3D4u);
    // The guild id bytes 0x40, 0x41, 0x42, 0x43 read as one little-endian word.
    EXPECT_EQ(sent.guildWords[0], 0x43424140u);
    EXPECT_EQ(sent.kind, 3u);
    EXPECT_EQ(sent.valueE, 6u);
    EXPECT_EQ(sent.valueC, 20u);
    EXPECT_EQ(sent.count, 2u);
    EXPECT_EQ(sent.compositeIds[1], 301u);
    EXPECT_EQ(sent.colours[1], 0x22u);
    EXPECT_EQ(sent.thirdValues[1], 6u);
    EXPECT_EQ(sent.flagG, 1u); // player flag bit 0
    EXPECT_EQ(sent.flagI, 0u); // bit 1
    EXPECT_EQ(sent.flagH, 1u); // bit 2
}

// The first row meets all three conditions, and each later row breaks exactly one: the status, the
// flag or the mission type.
TEST_F(UiTravelSummaryTest, TheGuildPlaceIsAddedOnlyForAHallOfAnUnflaggedGuild) {
    const uint32_t guildMission = TravelMissionOfType(4);
    const uint32_t ordinary = TravelOrdinaryMission();
    struct Case {
        uint32_t mission, status, flagged;
        bool added;
    } const cases[] = {
        {guildMission, 40, 0, true},
        {guildMission, 39, 0, false},
        {guildMission, 40, 1, false},
        {ordinary, 40, 0, false},
    };
    for (const Case& c : cases) {
        // Packs the row into one number for the trace: mission 14 with status 40 and no flag gives
        // 14400, and the flagged row gives 14401.
        SCOPED_TRACE(c.mission * 1000 + c.status * 10 + c.flagged);
        s_world.guildStatus = c.status;
        s_world.guildFlagged = c.flagged;
        UiGameSendCharacterSummary(c.mission, 0, 1);
        EXPECT_EQ(Sent().guildWords[0] != 0, c.added);
    }
}

// Passing MISSIONS means "where the character is now". The entry loaded first gives a known
// earlier location, so it is visible whether a send keeps or replaces it.
TEST_F(UiTravelSummaryTest, MissionNoneTakesTheCurrentMapAndMovesTheLocationOnlyOutsideGameMaps) {
    const uint32_t ordinary = TravelOrdinaryMission();
    const uint32_t other = TravelMissionOfType(2);
    ASSERT_LT(other, MISSIONS);
    // The loaded summary's location is where the character last was.
    GcCharacterEntry entry = TravelEntry(TravelSummary(other, 0));
    Enter(MISSIONS, nullptr, 0, &entry);

    s_world.mission = ordinary;
    s_world.districtInstance = 3;
    // The game map is checked first, while the location is still the one that was loaded.
    s_world.map = MISSION_MAP_GAME;
    UiGameSendCharacterSummary(MISSIONS, 2, 0);
    EXPECT_EQ(Sent().missionId, other); // in a game map the location stays

    s_world.map = MISSION_MAP_OUTPOST;
    UiGameSendCharacterSummary(MISSIONS, 2, 0);
    EXPECT_EQ(Sent().missionId, ordinary);
    // The value is the district instance 3 from the world, not the 2 passed in.
    EXPECT_EQ(Sent().valueB, 3u);
}

// A missing character or agent ends the send silently, whereas invalid data logs exactly one
// error. Both leave s_sent empty.
TEST_F(UiTravelSummaryTest, NothingIsSentWithoutACharacterOrWithAnInvalidOne) {
    struct Case {
        const char* name;
        void (*change)();
        bool error;
    } const cases[] = {
        {"no appearance", [] { s_world.hasAppearance = 0; }, false},
        {"profession 11", [] { s_world.appearance.profession = 11; }, true},
        {"a composite that is no item", [] { s_world.appearance.compositeIds[1] = 99; }, true},
        {"six entries", [] { s_world.appearance.count = 6; }, true},
        {"no controlled agent", [] { s_world.agent = 0; }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Restores the full character, so each row differs from a valid one by its own change
        // only.
        Script();
        s_errors.clear();
        c.change();
        UiGameSendCharacterSummary(TravelOrdinaryMission(), 0, 0);
        EXPECT_TRUE(s_sent.empty());
        EXPECT_EQ(s_errors.size(), c.error ? 1u : 0u);
    }
    // SetUp() left the current mission at MISSIONS, so the first call finds no mission to report,
    // and the second passes an index outside the table. Together they log one error.
    Script();
    s_errors.clear();
    UiGameSendCharacterSummary(MISSIONS, 2, 0); // outside any mission
    UiGameSendCharacterSummary(MISSIONS + 1, 2, 0);
    EXPECT_TRUE(s_sent.empty());
    EXPECT_EQ(s_errors.size(), 1u);
}

} // namespace
