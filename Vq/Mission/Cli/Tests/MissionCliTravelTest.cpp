// MissionCliTravelTest.cpp: map travel and the game-server connection over the module's links: the three
// travel requests and their answers (record 29), the connect and the parked redirect (421, record 30), the
// ready message and its languages, the error redirect (401), cancelling, the close (record 31) with the
// modules' reset in order, and the reconnect record (archive file 11) with its 60-second saving.
#include "Vq/Mission/Cli/Tests/MissionCliTestContext.h"

#include "Base/Rtl/Crc.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Product.h"
#include "Vq/AgentView/AvModules.h"
#include "Vq/Mission/Cli/MissionCliManifest.h"

#include <string>
#include <vector>

namespace {

// Plays both sides of a map travel against the mission client. A test starts a travel, answers it
// as the login client through Post and as the game server through ServerSends, then compares what
// the module asked of its links, sent to the server and told the UI. The links are fakes that
// append a line of text to one shared list, so a comparison checks order as well as values; SetUp
// resets that list and the languages. A full connection takes a request, record 29, record 30 and
// the map information, the last being accepted earlier too. The number beside each UI message is
// how many words of it the tests compare.
const bool g_missionTravelTestUi = MissionTestUiRegister({
    {UI_MSG_MAP_CONNECTING, 3},
    {UI_MSG_MAP_CONNECT_RESULT, 8},
    {UI_MSG_GAME_DISCONNECTED, 1},
});

// Missions of the tests and their type codes: a game map (type 2, map flag 1), an outpost (type 0), a type
// without a game type for either flag (21).
constexpr uint32_t GAME_MISSION = 148;
constexpr uint32_t OUTPOST_MISSION = 30;
constexpr uint32_t LOST_MISSION = 40;
// What the fake guild link answers; it comes back as the fifth number of a "connect" line.
constexpr uint32_t GUILD_VALUE = 77;

// What the links were asked, in order.
std::vector<std::string> s_calls;
// Indexed by the use the module passes to the interfaceLanguage link; the ready message carries
// use 0 first, then use 1.
uint32_t s_languages[2];

void Call(const std::string& text) {
    s_calls.push_back(text);
}

// Three links only answer a value and leave no line: the guild's connect value and the two
// language questions. The others log a line, so a call the test did not expect shows up in the
// next comparison.
MissionCliTravelLinks TravelTestLinks() {
    MissionCliTravelLinks links = {};
    links.accountReset = [] { Call("account"); };
    links.cinematicReset = [] { Call("cinematic"); };
    links.commReset = [] { Call("comm"); };
    links.partyReset = [] { Call("party"); };
    links.charReset = [] { Call("char"); };
    links.itemReset = [] { Call("item"); };
    links.guildResetForMap = [] { Call("guild-map"); };
    links.tradeReset = [] { Call("trade"); };
    links.guildGetConnectValue = [] { return GUILD_VALUE; };
    links.guildClearOwnGuild = [] { Call("guild-own"); };
    links.guildReset = [] { Call("guild"); };
    // Language 7 is the one the fake refuses, which lets a test tell this refusal from the
    // module's own limit of 10.
    links.chatLanguageIsAvailable = [](uint32_t language) { return language != 7 ? 1u : 0u; };
    links.interfaceLanguage = [](uint32_t use) { return s_languages[use]; };
    // The line reads: game type, mission, district, territory, first byte of the record, language.
    // Territory and language are printed signed, so 0xFFFFFFFD shows as -3. The record is read
    // without a check, so the module has to pass a buffer even for a travel started with a null
    // record; its first byte then prints as 0.
    links.gcRequestGameServer = [](uint32_t gameType, uint32_t mission, uint32_t district, uint32_t territory,
                                   const wchar*, const uint8_t*, const uint8_t* record, uint32_t language) {
        Call("play " + std::to_string(gameType) + " " + std::to_string(mission) + " " +
             std::to_string(district) + " " + std::to_string((int32_t)territory) + " " +
             std::to_string(record[0]) + " " + std::to_string((int32_t)language));
    };
    links.gcRequestCharCreateServer = [] { Call("play-create"); };
    // The line reads: travel value, mission, first address byte in decimal, connect value, guild
    // value, extra value. Address byte 0xA1 therefore shows as 161 and 0xB2 as 178.
    links.gcConnectGameServer = [](uint32_t value, uint32_t mission, const uint8_t* address, uint32_t connect,
                                   uint32_t guild, uint32_t extra) {
        Call("connect " + std::to_string(value) + " " + std::to_string(mission) + " " +
             std::to_string(address[0]) + " " + std::to_string(connect) + " " + std::to_string(guild) + " " +
             std::to_string(extra));
    };
    links.gcCancel = [](uint32_t operation) { Call("cancel " + std::to_string(operation)); };
    links.gcCloseGameConn = [](uint32_t reason) { Call("close " + std::to_string(reason)); };
    links.gcSetCurrentTerritory = [](uint32_t territory) {
        Call("territory " + std::to_string((int32_t)territory));
    };
    return links;
}

// Fixture that stands in for the login client and the game server. Its helpers put a different
// marker in each value (travel values 5 and 8, connect values 6 and 9), so a "connect" line tells
// whether record 29 or message 421 supplied it.
class MissionCliTravelTest : public MissionCliTestContext {
protected:
    void SetUp() override {
        MissionCliTestContext::SetUp();
        // A fatal assertion in the base SetUp leaves only that function, so it has to be asked
        // about here before going on.
        if (HasFatalFailure()) return;
        ASSERT_NO_FATAL_FAILURE(
            MissionTestLoadMissionTypes({{GAME_MISSION, 2}, {OUTPOST_MISSION, 0}, {LOST_MISSION, 21}}));
        g_missionCliTravelLinks = TravelTestLinks();
        s_calls.clear();
        s_languages[0] = 2;
        s_languages[1] = 3;
        // The reconnect test compares against these same bytes; the character id must be set
        // before a reconnect record is written for it.
        const uint8_t id[MISSION_CHARACTER_ID_BYTES] = {0xC4, 1, 2, 3};
        MissionCliSetCharacterId(id);
    }
    void TearDown() override {
        MissionTestLoadMissionTypes({});
        MissionCliTestContext::TearDown();
    }

    // Takes the list and leaves it empty, so each comparison covers only what was asked since the
    // previous one. A bare Calls() in a test throws away the lines of its preparation.
    static std::vector<std::string> Calls() {
        std::vector<std::string> calls;
        calls.swap(s_calls);
        return calls;
    }
    // A record of the login client on event 36.
    static void Post(uint32_t type, const void* record, unsigned bytes) {
        // The payload is the head with the record's bytes directly behind it, and the event's size
        // covers both. The handler is called directly, so a test can check its effects on the next
        // line.
        std::string data(sizeof(EventPostHead), 0);
        const EventPostHead head = {type, 1, bytes};
        memcpy(data.data(), &head, sizeof(head));
        data.append((const char*)record, bytes);
        uint32_t handled = 0;
        const EventHdr hdr = {0, EVENT_POSTED, (uint32_t)data.size(), &handled, nullptr};
        MissionCliOnGameEvent(&hdr, data.data());
    }
    // Record 29: the result, the travel value 5, the mission, the address (first byte addr), connect value 6.
    static void Granted(uint32_t result, uint32_t mission, uint8_t addr = 0xA1) {
        // The three head words fill bytes 0 to 11, the address starts at 56 and the connect value
        // follows its 24 bytes at 80, which makes 84 in all.
        uint8_t rec[84] = {};
        const uint32_t head[3] = {result, 5, mission};
        memcpy(rec, head, sizeof(head));
        rec[56] = addr;
        const uint32_t connect = 6;
        memcpy(rec + 80, &connect, 4);
        Post(29, rec, sizeof(rec));
    }
    // The address in record 30 starts at byte 12 and its first byte stays 0xA1, also when the
    // connection being opened came from a redirect to another address.
    static void Opened(uint32_t result) {
        uint8_t rec[48] = {};
        memcpy(rec, &result, 4);
        rec[12] = 0xA1;
        Post(30, rec, sizeof(rec));
    }
    // The reason is the whole record. In these tests 7 stands for a lost connection that may keep
    // the reconnect record, and 1 for a close that deletes it.
    static void Closed(uint32_t reason) { Post(31, &reason, 4); }
    // Message 421: address (first byte addr), value 8, territory, mission, map flag, connect value 9.
    static MsgTestWire Redirect(uint8_t addr, uint32_t mission, uint32_t territory = 2,
                                uint32_t mapFlag = 1) {
        // The territory goes out as a single byte, so a test passes -2 as 0xFE and the module has
        // to extend the sign itself.
        std::string address(24, 0);
        address[0] = (char)addr;
        return std::move(MsgTestWire(MISSION_SRV_REDIRECT)
                             .Bytes(address)
                             .U32(8)
                             .U8(territory)
                             .U16(mission)
                             .U8(mapFlag)
                             .U32(9));
    }
    // The first field, 7, is the player's id; the mission and the map follow it.
    static MsgTestWire MapInfo(uint32_t mission, uint32_t map) {
        return std::move(MsgTestWire(MISSION_SRV_MAP_INFO).U32(7).U16(mission).U8(map).U32(1).U8(0).U8(0));
    }
    // Travels to the game map and connects: a travel of kind 2, record 29, record 30, the map information.
    void Connect(uint32_t mission = GAME_MISSION, uint32_t map = MISSION_MAP_GAME) {
        MissionCliTravelTo(3, nullptr);
        Granted(0, mission);
        Opened(0);
        ASSERT_EQ(ServerSends(MapInfo(mission, map)), 1);
        // Drops the links' lines, the sent messages and the UI messages of the connecting itself,
        // so that a test's counts start from zero after Connect.
        Calls();
        Sent();
        AllMessages().clear();
    }
    // Gives an empty string when the file cannot be opened, which the tests read as "no record".
    // The bytes are copied before the unlock because the pointer belongs to the lock.
    static std::string ReconnectFile() {
        HFile file = FileOpenId(nullptr, MISSION_RECONNECT_FILE, 0, FILE_OPEN_READ, nullptr);
        if (!file) return {};
        unsigned bytes = 0;
        const void* data = FileLock(file, &bytes);
        std::string copy((const char*)data, bytes);
        FileUnlock(file, data);
        HandleClose(file);
        return copy;
    }
    // Writes the bytes as they are, with no packing or checking, so a test can plant a record the
    // module must refuse.
    static void WriteReconnectFile(const std::string& bytes) {
        HFile file = FileOpenId(nullptr, MISSION_RECONNECT_FILE, 0, FILE_OPEN_WRITE, nullptr);
        FileWrite(file, bytes.data(), (unsigned)bytes.size());
        HandleClose(file);
    }
};

TEST_F(MissionCliTravelTest, TravelConnectsAndTheReadyMessageWaitsForBothHalves) {
    const uint8_t record[16] = {42};
    MissionCliTravelTo(3, record);
    EXPECT_EQ(Calls(), std::vector<std::string>{"play 3 0 0 -3 42 -1"});
    EXPECT_EQ(MissionCliIsTravelPending(), 1u);
    // The map information before the connection: no ready message yet.
    ASSERT_EQ(ServerSends(MapInfo(GAME_MISSION, MISSION_MAP_GAME)), 1);
    Granted(0, GAME_MISSION);
    // The mission's type 2 makes the map flag 1; the extra value is kind 2's option flag, 0.
    EXPECT_EQ(Calls(), std::vector<std::string>{"connect 5 148 161 6 77 0"});
    ASSERT_EQ(Messages(UI_MSG_MAP_CONNECTING).size(), 1u);
    // The last word is 1 for a travel the login client granted; the reconnect test expects 0 in
    // the same place.
    EXPECT_EQ(Messages(UI_MSG_MAP_CONNECTING)[0].words, (std::vector<uint32_t>{GAME_MISSION, 0, 1}));
    uint8_t address[MISSION_SERVER_ADDRESS_BYTES];
    MissionCliGetServerAddress(address);
    EXPECT_EQ(address[0], 0xA1);
    // The map information is already here, but record 30 is not, so the ready message still has to
    // wait.
    EXPECT_TRUE(SentIds().empty());
    Opened(0);
    EXPECT_EQ(Calls(), std::vector<std::string>{"guild-own"});
    EXPECT_EQ(MissionCliIsConnected(), 1u);
    EXPECT_EQ(MissionCliIsTravelPending(), 0u);
    ASSERT_EQ(Messages(UI_MSG_MAP_CONNECT_RESULT).size(), 1u);
    EXPECT_EQ(Messages(UI_MSG_MAP_CONNECT_RESULT)[0].words,
              (std::vector<uint32_t>{0, 0xA1, 0, 0, 0, 0, 0, 0}));
    std::vector<MissionTestSent> sent = Sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].id, MISSION_CLI_READY);
    // The languages SetUp put in place for use 0 and use 1, both within their rules.
    EXPECT_EQ(sent[0].words, (std::vector<uint32_t>{2, 3}));
    // A second map information sends it again; a PvP map's sends 137.
    ASSERT_EQ(ServerSends(MapInfo(GAME_MISSION, MISSION_MAP_GAME)), 1);
    ASSERT_EQ(ServerSends(MsgTestWire(MISSION_SRV_MAP_INFO_PVP)), 1);
    EXPECT_EQ(SentIds(), (std::vector<uint32_t>{MISSION_CLI_READY, MISSION_CLI_READY_PVP}));
}

// Each language is judged by itself: {11, 2} loses only the first and is sent as {0, 2}. The
// limits differ, since 10 passes as a chat language while 6 already fails as a text language.
TEST_F(MissionCliTravelTest, ReadyLanguagesOutsideTheirRulesAreSentAsZero) {
    struct LanguageCase {
        uint32_t use0, use1, sent0, sent1;
    };
    const LanguageCase cases[] = {
        {7, 6, 0, 0},  // 7 is no chat language, 6 no text language
        {4, 5, 4, 5},  // both accepted
        {11, 2, 0, 2}, // above 10
        {10, 11, 10, 0},
    };
    Connect();
    for (const LanguageCase& c : cases) {
        SCOPED_TRACE(c.use0);
        s_languages[0] = c.use0;
        s_languages[1] = c.use1;
        MissionCliSendReady();
        std::vector<MissionTestSent> sent = Sent();
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].words, (std::vector<uint32_t>{c.sent0, c.sent1}));
    }
}

TEST_F(MissionCliTravelTest, RedirectWhileConnectingWaitsForTheConnection) {
    MissionCliTravelTo(3, nullptr);
    Granted(0, GAME_MISSION);
    Calls();
    // The territory is passed on as soon as the redirect arrives; only the connect waits for the
    // answer to the one under way.
    ASSERT_EQ(ServerSends(Redirect(0xB2, OUTPOST_MISSION, 0xFE /* -2 */, 0)), 1);
    EXPECT_EQ(Calls(), std::vector<std::string>{"territory -2"});
    ASSERT_EQ(ServerSends(MapInfo(GAME_MISSION, MISSION_MAP_GAME)), 1);
    // The parked redirect is followed whatever the result, and no ready message goes to the first server.
    Opened(5);
    EXPECT_EQ(Calls(), std::vector<std::string>{"connect 8 30 178 9 77 0"});
    EXPECT_TRUE(SentIds().empty());
    EXPECT_EQ(MissionCliIsConnected(), 0u);
    EXPECT_EQ(Messages(UI_MSG_MAP_CONNECT_RESULT)[0].words[0], 5u);
    // No new map information follows the redirect: the one received before it still counts, so the
    // opened connection alone releases the ready message.
    Opened(0);
    EXPECT_EQ(SentIds(), std::vector<uint32_t>{MISSION_CLI_READY});
    // While connected a redirect connects at once.
    ASSERT_EQ(ServerSends(Redirect(0xB3, GAME_MISSION)), 1);
    // "guild-own" comes from the Opened(0) above, whose lines were not taken yet; the redirect
    // itself adds the other two.
    EXPECT_EQ(Calls(), (std::vector<std::string>{"guild-own", "territory 2", "connect 8 148 179 9 77 0"}));
}

TEST_F(MissionCliTravelTest, RedirectsOutsideTheTablesAreDropped) {
    Connect();
    struct BadRedirect {
        uint32_t mission, territory;
    };
    // MISSIONS is the first mission number past the table and 0xFFFF the largest the 16-bit field
    // holds; the last two rows have a good mission and a territory outside its range.
    const BadRedirect cases[] = {
        {MISSIONS, 2}, {0xFFFF, 2}, {GAME_MISSION, 7}, {GAME_MISSION, 0xFF /* -1 */}};
    for (const BadRedirect& c : cases) {
        SCOPED_TRACE(c.mission * 1000 + c.territory);
        // Cleared for each case, so the count of 1 belongs to this redirect and not to an earlier
        // one.
        g_missionTestErrors.clear();
        ASSERT_EQ(ServerSends(Redirect(0xB2, c.mission, c.territory)), 1);
        EXPECT_EQ(MissionTestErrorCount("MissionCliRecvRedirect"), 1u);
    }
    ASSERT_EQ(ServerSends(MsgTestWire(MISSION_SRV_ERROR_REDIRECT).U16(MISSIONS)), 1);
    EXPECT_EQ(MissionTestErrorCount("OnErrorRedirect"), 1u);
    // Not even a "territory" line: a redirect is checked in full before any link is called.
    EXPECT_TRUE(Calls().empty());
}

TEST_F(MissionCliTravelTest, ErrorRedirectTravelsToTheMissionsGameType) {
    ASSERT_EQ(ServerSends(MsgTestWire(MISSION_SRV_ERROR_REDIRECT).U16(GAME_MISSION)), 1);
    // Type 2 with map flag 1: game type 1.
    EXPECT_EQ(Calls(), std::vector<std::string>{"play 1 148 0 -3 0 -1"});
    ASSERT_EQ(ServerSends(MsgTestWire(MISSION_SRV_ERROR_REDIRECT).U16(LOST_MISSION)), 1);
    EXPECT_TRUE(Calls().empty());
    EXPECT_EQ(MissionTestErrorCount("OnErrorRedirect: ms40 mp0"), 1u);
}

TEST_F(MissionCliTravelTest, TravelAnswersOtherThanGranted) {
    // Result 20 on a travel of kind 2 is retried once as a redirect to game type 1; the second reaches the
    // UI.
    MissionCliTravelTo(3, nullptr);
    Granted(20, 0);
    EXPECT_EQ(Calls(), (std::vector<std::string>{"play 3 0 0 -3 0 -1", "play 1 0 0 -3 0 -1"}));
    Granted(20, 0);
    EXPECT_TRUE(Calls().empty());
    ASSERT_EQ(Messages(UI_MSG_MAP_CONNECT_RESULT).size(), 1u);
    EXPECT_EQ(Messages(UI_MSG_MAP_CONNECT_RESULT)[0].words[0], 20u);
    // Cancelled: nothing; the character-creation travel's result 20 reaches the UI.
    MissionCliTravelResume(nullptr);
    Granted(1, 0);
    MissionCliTravelResume(this);
    Granted(20, 0);
    EXPECT_EQ(Calls(), (std::vector<std::string>{"play-create", "play-create"}));
    // The list is not emptied by reading it: one message is from the second result 20 above, one
    // from the character-creation travel, none from the cancelled one.
    EXPECT_EQ(Messages(UI_MSG_MAP_CONNECT_RESULT).size(), 2u);
    EXPECT_EQ(MissionCliIsTravelPending(), 0u);
    // The option flag goes with the connect as its extra value; a retry repeats the request.
    MissionCliRetryTravel();
    Granted(0, OUTPOST_MISSION);
    EXPECT_EQ(Calls(), (std::vector<std::string>{"play-create", "connect 5 30 161 6 77 1"}));
    // The arguments end with territory 3, district 2, language 1, while the "play" line prints the
    // district first, hence "2 3".
    RedirectMission(4, GAME_MISSION, 3, 2, 1);
    MissionCliRetryTravel();
    EXPECT_EQ(Calls(), (std::vector<std::string>{"play 4 148 2 3 0 1", "play 4 148 2 3 0 1"}));
}

TEST_F(MissionCliTravelTest, AGrantWithAMissionOutOfRangeLeavesTheTravelCancellable) {
    MissionCliTravelTo(3, nullptr);
    Calls();
    // MISSIONS is one past the last valid number. The grant is reported and dropped without a
    // connect, and the travel stays pending so that it can still be cancelled.
    Granted(0, MISSIONS);
    EXPECT_EQ(MissionTestErrorCount("record 29"), 1u);
    EXPECT_TRUE(Calls().empty());
    EXPECT_EQ(MissionCliIsTravelPending(), 1u);
    MissionCliCancelTravel();
    MissionCliCancelTravel();
    EXPECT_EQ(Calls(), std::vector<std::string>{"cancel 15"});
}

TEST_F(MissionCliTravelTest, CancellingTwiceCancelsOnce) {
    MissionCliTravelTo(3, nullptr);
    Granted(0, GAME_MISSION);
    // The grant has started a connect, and this second travel adds an open request beside it.
    // Cancelling therefore has two operations to stop: 15 is the request, 16 the connect.
    MissionCliTravelTo(3, nullptr);
    Calls();
    MissionCliCancelTravel();
    MissionCliCancelTravel();
    EXPECT_EQ(Calls(), (std::vector<std::string>{"cancel 15", "cancel 16"}));
    MissionCliDisconnect();
    EXPECT_EQ(Calls(), std::vector<std::string>{"close 0"});
}

TEST_F(MissionCliTravelTest, CloseResetsTheModulesInOrder) {
    Connect();
    Closed(1);
    // Expects "guild-map", the guild module's reset for a map change; its full reset, "guild",
    // belongs to the reconnect.
    EXPECT_EQ(Calls(), (std::vector<std::string>{"account", "cinematic", "comm", "party", "char", "item",
                                                 "guild-map", "trade"}));
    EXPECT_EQ(MissionCliIsConnected(), 0u);
    EXPECT_EQ(MissionCliGetMap(), (uint32_t)MISSION_MAP_NONE);
    ASSERT_EQ(Messages(UI_MSG_GAME_DISCONNECTED).size(), 1u);
    EXPECT_EQ(Messages(UI_MSG_GAME_DISCONNECTED)[0].words, std::vector<uint32_t>{1});
    // A second close finds nothing to reset; detaching while connected resets as well.
    Closed(1);
    EXPECT_TRUE(Calls().empty());
    Connect();
    MissionCliAttach();
    MissionCliDetach();
    // Connect emptied the list, so these are the eight resets of the close above, counted only, as
    // their order was compared there.
    EXPECT_EQ(Calls().size(), 8u);
}

TEST_F(MissionCliTravelTest, ReconnectRecordIsWrittenOnALostGameMapAndHonouredTenMinutes) {
    Connect();
    ASSERT_EQ(ServerSends(MsgTestWire(MISSION_SRV_MAP_READY)), 1);
    // The record is on file as soon as the map is ready, before the first timed saving.
    const std::string written = ReconnectFile();
    ASSERT_EQ(written.size(), MISSION_RECONNECT_BYTES);
    Closed(7);
    const uint8_t id[MISSION_CHARACTER_ID_BYTES] = {0xC4, 1, 2, 3};
    const uint8_t other[MISSION_CHARACTER_ID_BYTES] = {0xC5};
    EXPECT_EQ(MissionCliHasReconnectRecord(id), 1u);
    EXPECT_EQ(MissionCliHasReconnectRecord(other), 0u);
    uint8_t address[MISSION_SERVER_ADDRESS_BYTES];
    MissionCliGetReconnectAddress(address);
    EXPECT_EQ(address[0], 0xA1);
    Calls();
    EXPECT_EQ(MissionCliReconnect(), 1u);
    // A reconnect asks the login client for no game server: travel value 5, mission, address and
    // connect value 6 come back from the record.
    EXPECT_EQ(Calls(), (std::vector<std::string>{"guild", "connect 5 148 161 6 77 0"}));
    EXPECT_EQ(Messages(UI_MSG_MAP_CONNECTING).back().words, (std::vector<uint32_t>{GAME_MISSION, 0, 0}));

    // Records refused: 11 minutes old, a bad CRC, another build, from the future, of another size.
    MissionReconnectRecord rec;
    ASSERT_TRUE(MissionCliReconnectParse(written.data(), (unsigned)written.size(), ExeGetBuildNumber(),
                                         TimeGetMinutes(), &rec));
    // Packing makes a valid CRC for the changed fields, so each altered record below is refused
    // for its one change and not for its checksum.
    auto packed = [&](const MissionReconnectRecord& r) {
        uint8_t bytes[MISSION_RECONNECT_BYTES];
        MissionCliReconnectPack(r, bytes);
        return std::string((const char*)bytes, sizeof(bytes));
    };
    MissionReconnectRecord old = rec, future = rec, foreign = rec;
    old.minutes -= 11;
    future.minutes += 1;
    foreign.build += 1;
    std::string badCrc = written;
    // One flipped bit, with the size unchanged, leaves the CRC as the only thing that can refuse
    // it.
    badCrc[72] ^= 1;
    const std::string refused[] = {packed(old), badCrc, packed(foreign), packed(future), written + "x"};
    for (const std::string& bytes : refused) {
        WriteReconnectFile(bytes);
        EXPECT_EQ(MissionCliReconnect(), 0u);
        EXPECT_EQ(MissionCliHasReconnectRecord(id), 0u);
    }
    // A refused record does not reach the guild reset either, so a failed reconnect leaves the
    // modules as they were.
    EXPECT_TRUE(Calls().empty());
    MissionReconnectRecord tenMinutes = rec;
    // The boundary case: 10 minutes old is still accepted, 11 was refused above.
    tenMinutes.minutes -= 10;
    WriteReconnectFile(packed(tenMinutes));
    EXPECT_EQ(MissionCliReconnect(), 1u);
}

TEST_F(MissionCliTravelTest, ALostOutpostKeepsTheOlderRecordAndOtherClosesDeleteIt) {
    Connect();
    ASSERT_EQ(ServerSends(MsgTestWire(MISSION_SRV_MAP_READY)), 1);
    Closed(7);
    const std::string older = ReconnectFile();
    ASSERT_EQ(older.size(), MISSION_RECONNECT_BYTES);
    // An outpost mission (type 0, map flag 0), lost with saving on: the older record stays as it was.
    MissionCliTravelTo(3, nullptr);
    // Address byte 0xEE differs from the older record's 0xA1, so a rewrite by the outpost would
    // change the file.
    Granted(0, OUTPOST_MISSION, 0xEE);
    Opened(0);
    ASSERT_EQ(ServerSends(MsgTestWire(MISSION_SRV_MAP_READY)), 1);
    // Just over one 60-second saving period, so the timed saving is shown to leave the older
    // record alone as well as the close.
    Advance(61000);
    Closed(7);
    EXPECT_EQ(ReconnectFile(), older);
    // Any other close deletes it.
    Connect();
    // This connection never had its map ready, so the record deleted here is the one left by the
    // first connection.
    Closed(1);
    EXPECT_TRUE(ReconnectFile().empty());
}

TEST_F(MissionCliTravelTest, SavingRewritesTheRecordEveryMinuteUntilClosed) {
    Connect();
    ASSERT_EQ(ServerSends(MsgTestWire(MISSION_SRV_MAP_READY)), 1);
    ASSERT_EQ(ServerSends(MsgTestWire(MISSION_SRV_MAP_READY)), 1); // replaces the timer, adds none
    auto minutes = [] {
        MissionReconnectRecord rec;
        const std::string bytes = ReconnectFile();
        MissionCliReconnectParse(bytes.data(), (unsigned)bytes.size(), ExeGetBuildNumber(), TimeGetMinutes(),
                                 &rec);
        return rec.minutes;
    };
    const uint32_t first = minutes();
    for (unsigned step = 1; step <= 3; ++step) {
        Advance(60000);
        // Each 60000 ms step runs one saving, and the record's time moves from first to first + 1,
        // + 2 and + 3.
        EXPECT_EQ(minutes(), first + step);
    }
    Closed(1);
    // A saving timer that outlived the close would write the deleted record again within this
    // minute.
    Advance(60000);
    EXPECT_TRUE(ReconnectFile().empty());
}

} // namespace
