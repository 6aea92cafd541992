// MissionCliMapTest.cpp: the map state from the server's messages: the map information and its observer
// rule, the privileges, the chapter masks from the account rights or message 380, the server time, the map
// load with its answer to the server, the match setting and the district instance, the mended rows (server
// data out of range: an Error line, the state unchanged), the reset and the hook tables below.
#include "Vq/Mission/Cli/Tests/MissionCliTestContext.h"

#include "Base/Rtl/Exe/File.h"
#include "Engine/Agent/Agent.h"
#include "Engine/Text/Text.h"
#include "Vq/AgentView/AvModules.h"
#include "Vq/Char/Cli/ChCliModules.h"
#include "Vq/Const/ConstMission.h"
#include "Vq/Item/Cli/ItCliFiles.h"
#include "Vq/Item/Cli/ItemCli.h"
#include "Vq/Net/Cli/GcLocal.h"

#include <cmath>

namespace {

using MissionCliMapTest = MissionCliTestContext;

// Message 409: player id, mission, map kind, district instance and language, observer.
MsgTestWire MapInfo(uint32_t player, uint32_t mission, uint32_t map, uint32_t observer, uint32_t instance = 3,
                    uint32_t language = 1) {
    // The wire order is not the parameter order: observer goes out last, after instance and
    // language, whose defaults of 3 and 1 serve the tests that do not look at them. The field
    // widths must match what the client reads, or each later field shifts.
    return std::move(MsgTestWire(MISSION_SRV_MAP_INFO)
                         .U32(player)
                         .U16(mission)
                         .U8(map)
                         .U32(instance)
                         .U8(language)
                         .U8(observer));
}
// Message 420 with the map file, position (1, 2), the plane, facing and map value, the name and a time.
MsgTestWire MapEnter(uint32_t mission, uint32_t map, uint32_t observer, uint32_t mapFile, uint32_t plane = 0,
                     uint32_t language = 1, uint64_t time = 0) {
    // The fixed values are what the tests read back: player id 9, district instance 4, position
    // (1, 2) and map value 6, the byte after the facing of 128. Changing one here breaks the
    // expectations below.
    return std::move(MsgTestWire(MISSION_SRV_MAP_ENTER)
                         .U32(9)
                         .U16(mission)
                         .U8(map)
                         .U32(4)
                         .U8(language)
                         .U8(observer)
                         .U32(mapFile)
                         .U32(1)
                         .U32(2)
                         .U16(plane)
                         .U8(128)
                         .U8(6)
                         .Text(u"Wanderer")
                         .U64(time));
}
// Message 405: the map file, position (10, 20), plane 0, the facing, map value 5, a server time.
MsgTestWire MapLoad(uint32_t mapFile, uint32_t facing = 0, uint64_t time = 0) {
    // This message carries neither mission nor map kind. A load it starts reports those of the
    // state, so a test that checks them has to send the map information first.
    return std::move(
        MsgTestWire(MISSION_SRV_MAP_LOAD).U32(mapFile).U32(10).U32(20).U16(0).U8(facing).U8(5).U64(time));
}

// The own mission and map follow the observer byte of each message, while the observer flag, once
// set, stays. Missions 100, 200 (observing) and 300 (playing) therefore leave 100, 100 and 300 as
// the own mission.
TEST_F(MissionCliMapTest, ObserverKeepsOwnMissionAndALaterPlayerMapKeepsTheFlag) {
    ASSERT_EQ(ServerSends(MapInfo(7, 100, MISSION_MAP_OUTPOST, 0)), 1);
    EXPECT_EQ(MissionCliGetOwnMission(), 100u);
    ASSERT_EQ(ServerSends(MapInfo(8, 200, MISSION_MAP_GAME, 1)), 1);
    EXPECT_EQ(MissionCliGetMission(), 200u);
    EXPECT_EQ(MissionCliGetMap(), (uint32_t)MISSION_MAP_GAME);
    EXPECT_EQ(MissionCliGetPlayerId(), 8u);
    EXPECT_EQ(MissionCliGetOwnMission(), 100u);
    EXPECT_EQ(m_context->ownMap, (uint32_t)MISSION_MAP_OUTPOST);
    EXPECT_EQ(MissionCliIsObserver(), 1u);
    // Observing ends only with the connection's reset.
    ASSERT_EQ(ServerSends(MapInfo(8, 300, MISSION_MAP_OUTPOST, 0, 5, 2)), 1);
    EXPECT_EQ(MissionCliIsObserver(), 1u);
    // The own mission moves on although the observer flag is still set: the byte in this message
    // decides, not the flag kept from the one before.
    EXPECT_EQ(MissionCliGetOwnMission(), 300u);
    EXPECT_EQ(MissionCliGetDistrictInstance(), 5);
    EXPECT_EQ(MissionCliGetDistrictLanguage(), 2u);
    EXPECT_TRUE(m_context->stateFlags & MISSION_STATE_MAP_INFO);
    MissionCliResetState();
    EXPECT_EQ(MissionCliIsObserver(), 0u);
    EXPECT_EQ(MissionCliGetMap(), (uint32_t)MISSION_MAP_NONE);
    // "None" is the count itself, one past the last valid index. The language below follows the
    // same rule, while the district instance uses -1.
    EXPECT_EQ(MissionCliGetMission(), MISSIONS);
    EXPECT_EQ(MissionCliGetOwnMission(), 300u); // own mission, player id survive the reset
    EXPECT_EQ(MissionCliGetPlayerId(), 8u);
    EXPECT_EQ(MissionCliGetDistrictInstance(), -1);
    EXPECT_EQ(MissionCliGetDistrictLanguage(), (uint32_t)LANGUAGES);
}

TEST_F(MissionCliMapTest, PrivilegesReplaceTheirBitsAndKeepConnectedAndObserver) {
    // Set directly in the context, so that the privilege messages below meet flags that are not
    // theirs to change.
    m_context->playerFlags |= PLAYER_FLAG_CONNECTED | PLAYER_FLAG_OBSERVER;
    ASSERT_EQ(ServerSends(MsgTestWire(MISSION_SRV_PRIVILEGES).U8(7)), 1);
    // The bits that the value 7 turns on, together with the two flags set above, fill the low five
    // bits: 0x1F.
    EXPECT_EQ(m_context->playerFlags, 0x1Fu);
    EXPECT_EQ(MissionCliIsDeveloper(), 1u);
    EXPECT_EQ(MissionCliIsGameMaster(), 1u);
    ASSERT_EQ(ServerSends(MsgTestWire(MISSION_SRV_PRIVILEGES).U8(0)), 1);
    // The value 0 takes away what 7 granted, so the message replaces the privilege bits and does
    // not add to them.
    EXPECT_EQ(m_context->playerFlags, PLAYER_FLAG_CONNECTED | PLAYER_FLAG_OBSERVER);
    EXPECT_EQ(MissionCliIsConnected(), 1u);
    // One UI message for each privileges message, the one that cleared everything included.
    EXPECT_EQ(Messages(UI_MSG_MISSION_08C).size(), 2u);
    // Without a map the path data counts as matching: the agents' flag stays clear, with no Error line.
    EXPECT_EQ(AgentIsPathOutOfSync(), 0u);
    EXPECT_TRUE(g_missionTestErrors.empty());
}

// A row gives the two 64-bit rights words and the stored masks expected from them. The PvM mask
// has no column because it is derived as base | added.
struct MissionMaskCase {
    const char* name;
    uint64_t rights, rightsEx;
    uint32_t base, pvp, added, fourth;
};
// In the rows where a right matches, the mask has bit 0 set beside the chapter's own bit: chapter
// 4 gives 0x11, chapter 5 gives 0x21. In the third row the rights 0x400000 touch the added mask
// alone, so PvM reads 0 | 0x9 = 0x9 while base and PvP stay 0.
const MissionMaskCase s_maskCases[] = {
    {"bit 0x1 alone", 0x1, 0, 0x3, 0x3, 0, 0},
    {"no matching bit", 0x80, 0, 0, 0, 0, 0},
    {"chapter 3 added", 0x400000, 0, 0, 0, 0x9, 0},
    {"chapter 4 from the extended rights", 0, 0x20000, 0x11, 0x11, 0, 0},
    {"chapter 5 from the extended high word", 0, 0x200000000ull, 0x21, 0x21, 0, 0},
    {"fourth mask from the high word", 0x10000000000ull, 0, 0, 0, 0, 0x3},
};

TEST_F(MissionCliMapTest, ChapterMasksFollowTheAccountRights) {
    for (const MissionMaskCase& c : s_maskCases) {
        SCOPED_TRACE(c.name);
        GcLoginOnRightsUpdate(c.rights, c.rightsEx, nullptr, 0);
        // The reset must come after the new rights. Masks already worked out are kept when the
        // rights change, so without it a case would read the masks of the case before.
        MissionCliResetChapterMasks();
        EXPECT_EQ(MissionCliGetChapterMaskBase(), c.base);
        EXPECT_EQ(MissionCliGetChapterMaskPvp(), c.pvp);
        EXPECT_EQ(MissionCliGetChapterMaskPvm(), c.base | c.added);
        EXPECT_EQ((uint32_t)m_context->chapterMasks[MISSION_CHAPTER_MASK_ADDED], c.added);
        EXPECT_EQ((uint32_t)m_context->chapterMasks[MISSION_CHAPTER_MASK_FOURTH], c.fourth);
        // The character module reads the same through its hook table.
        EXPECT_EQ(CharCliModMissionGetChapterMask(false), c.base | c.added);
        EXPECT_EQ(CharCliModMissionGetChapterMask(true), c.pvp);
    }
    // The last case's rights would otherwise stay in the login module when this test ends.
    GcLoginOnRightsUpdate(0, 0, nullptr, 0);
}

TEST_F(MissionCliMapTest, EmptyMasksAreNotRecomputedAndMessage380Overrides) {
    GcLoginOnRightsUpdate(0, 0, nullptr, 0);
    MissionCliResetChapterMasks();
    // With no rights the masks come out as 0, and that counts as a finished result. The rights 0x1
    // given next would yield 0x3, yet the getters go on answering 0 until a reset.
    EXPECT_EQ(MissionCliGetChapterMaskPvm(), 0u);
    GcLoginOnRightsUpdate(0x1, 0, nullptr, 0);
    EXPECT_EQ(MissionCliGetChapterMaskPvm(), 0u); // 0 is known, not -1
    EXPECT_EQ(MissionCliGetChapterMaskPvp(), 0u);
    // The bytes are base, PvP, added and fourth. PvM becomes 0x3 | 0x9 = 0xB, and the account
    // rights no longer matter.
    ASSERT_EQ(ServerSends(MsgTestWire(MISSION_SRV_CHAPTER_MASKS).U8(0x3).U8(0x5).U8(0x9).U8(0xFF)), 1);
    EXPECT_EQ(MissionCliGetChapterMaskBase(), 0x3u);
    EXPECT_EQ(MissionCliGetChapterMaskPvp(), 0x5u);
    EXPECT_EQ(MissionCliGetChapterMaskPvm(), 0xBu);
    EXPECT_EQ(Messages(UI_MSG_CHAPTER_MASKS).size(), 1u);
    const std::string before = MissionTestDigest(m_context);
    // The fourth mask has no reader.
    ASSERT_EQ(ServerSends(MsgTestWire(MISSION_SRV_CHAPTER_MASKS).U8(0x3).U8(0x5).U8(0x9).U8(0)), 1);
    EXPECT_EQ(MissionCliGetChapterMaskBase(), 0x3u);
    EXPECT_EQ(MissionCliGetChapterMaskPvp(), 0x5u);
    EXPECT_EQ(MissionCliGetChapterMaskPvm(), 0xBu);
    // Only the fourth byte differed, 0xFF against 0. The getters above answer as before, but the
    // digest shows that the mask was stored.
    EXPECT_NE(MissionTestDigest(m_context), before);
    // The reset also drops the masks the server sent: PvM falls back to what the rights 0x1 give,
    // 0x3.
    MissionCliResetChapterMasks();
    EXPECT_EQ(MissionCliGetChapterMaskPvm(), 0x3u);
    GcLoginOnRightsUpdate(0, 0, nullptr, 0);
}

TEST_F(MissionCliMapTest, ServerTimeZeroGivesANegativeOffsetAndRunsOnWithTheClock) {
    g_missionTestTakeMap = 1;
    ASSERT_EQ(ServerSends(MapLoad(0x100, 0, 0)), 1);
    // The state keeps the difference between server time and local file time, not the server time
    // itself. A server time of 0 makes it minus the local time, so the field has to be signed.
    EXPECT_LT(m_context->serverTimeOffset, 0);
    EXPECT_EQ(MissionCliGetServerTime(), 0u);
    // Across the millisecond wrap the file time runs on: 40 s later the server time is 40 s.
    Advance(40000);
    // File time counts units of 100 ns, 10000 to the millisecond: 40000 ms are 400000000 units.
    EXPECT_EQ(MissionCliGetServerTime(), 40000ull * 10000);
    const uint64_t server = 0x01D5000000000000ull;
    ASSERT_EQ(ServerSends(MapLoad(0x100, 0, server)), 1);
    // A later map load replaces the offset. The times are equal to the unit because the test clock
    // has not moved since the message.
    EXPECT_EQ(MissionCliGetServerTime(), server);
}

TEST_F(MissionCliMapTest, MapEnterSetsTheStateButNotTheMapInfoAndLoadsWithoutConfirm) {
    ASSERT_EQ(ServerSends(MapEnter(100, MISSION_MAP_OUTPOST, 0, 0x2345, 7)), 1);
    EXPECT_EQ(MissionCliGetMission(), 100u);
    EXPECT_EQ(MissionCliGetPlayerId(), 9u);
    EXPECT_EQ(MissionCliGetDistrictInstance(), 4);
    EXPECT_EQ(std::u16string(MissionCliGetPlayerName()), u"Wanderer");
    // Message 420 fills in the mission, player and district as 409 does, but the flag that marks
    // the map information as received stays clear.
    EXPECT_FALSE(m_context->stateFlags & MISSION_STATE_MAP_INFO);
    ASSERT_EQ(g_missionTestMapLoads.size(), 1u);
    const MissionTestMapLoad& load = g_missionTestMapLoads[0];
    EXPECT_EQ(load.mapFile, ExeTestIdPath(0x2345));
    EXPECT_EQ(load.mission, 100u);
    EXPECT_EQ(load.mapKind, (uint32_t)MISSION_MAP_OUTPOST);
    EXPECT_EQ(load.x, 1u);
    EXPECT_EQ(load.y, 2u);
    EXPECT_EQ(load.mapValue, 6u);
    EXPECT_TRUE(SentIds().empty()); // taken, and no confirm: nothing goes out
    // Another plane changes nothing a getter returns.
    const std::string before = MissionTestDigest(m_context);
    // The planes are 7 and 3 with all else equal, so an unchanged digest means that the plane is
    // not part of the state it covers.
    ASSERT_EQ(ServerSends(MapEnter(100, MISSION_MAP_OUTPOST, 0, 0x2345, 3)), 1);
    EXPECT_EQ(MissionTestDigest(m_context), before);
}

// The agent view greys hostiles by the game map's value; an outpost's is never asked.
TEST_F(MissionCliMapTest, TheGameMapsValueReachesTheAgentView) {
    ASSERT_EQ(ServerSends(MapEnter(100, MISSION_MAP_GAME, 0, 0x2345)), 1);
    EXPECT_EQ(MissionCliGetGameMapValue(), 6u);
    EXPECT_EQ(AvModMissionGetGameMapValue(), 6u);
    // This message carries the map value 6 as well. The map kind alone makes the agent view's
    // answer 0.
    ASSERT_EQ(ServerSends(MapEnter(100, MISSION_MAP_OUTPOST, 0, 0x2345)), 1);
    EXPECT_EQ(AvModMissionGetGameMapValue(), 0u);
}

TEST_F(MissionCliMapTest, ATakenMapIsConfirmedWithTheInstallId) {
    // Needed first: the load below takes its mission 100 and its map kind from this message.
    ASSERT_EQ(ServerSends(MapInfo(7, 100, MISSION_MAP_GAME, 0)), 1);
    ASSERT_EQ(ServerSends(MapLoad(0x100, 255)), 1);
    ASSERT_EQ(g_missionTestMapLoads.size(), 1u);
    // The facing is a byte in which the top value, 255, is a full turn of 2 pi.
    EXPECT_FLOAT_EQ(g_missionTestMapLoads[0].facing, 2 * 3.1415927f);
    EXPECT_EQ(g_missionTestMapLoads[0].mission, 100u);
    EXPECT_EQ(g_missionTestMapLoads[0].mapKind, (uint32_t)MISSION_MAP_GAME);
    const std::vector<MissionTestSent> sent = Sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].id, (uint32_t)MISSION_CLI_MAP_LOADED);
    uint8_t guid[MISSION_ID_BYTES];
    GcGetClientGuid(guid);
    // The id is the whole message. The count comes first because the comparison below reads the
    // id's length out of these words.
    ASSERT_EQ(sent[0].words.size(), 4u);
    EXPECT_EQ(memcmp(sent[0].words.data(), guid, sizeof(guid)), 0);
}

TEST_F(MissionCliMapTest, AMapNoWindowTakesLosesItsArchiveRangeAndTellsTheServer) {
    // The map file's range in the archive: a two-stream file gives the lowest and highest ids.
    const uint32_t mapFile = 0x300;
    // Two neighbouring file ids stand for the two streams. Each needs real content, or the failed
    // opens further down would prove nothing.
    for (uint32_t id : {mapFile, mapFile + 1}) {
        HFile file = FileOpenId(id, FILE_OPEN_WRITE, nullptr);
        ASSERT_NE(file, nullptr);
        FileWrite(file, "map", 3);
        HandleClose(file);
    }
    uint32_t lowest = 0, highest = 0;
    // Asked before the message, since the refusal removes the files. Where the archive knows no
    // range, only the answer to the server is checked.
    const bool ranged = ArchiveGetIdRange(nullptr, mapFile, &lowest, &highest);
    g_missionTestTakeMap = 0;
    ASSERT_EQ(ServerSends(MapLoad(mapFile)), 1);
    EXPECT_EQ(SentIds(), std::vector<uint32_t>{MISSION_CLI_MAP_REFUSED});
    if (ranged) {
        // Both ends of the range must be gone, not just the id that the message named.
        for (uint32_t id : {lowest, highest}) {
            SCOPED_TRACE(id);
            EXPECT_EQ(FileOpenId(id, FILE_OPEN_READ, nullptr), nullptr);
        }
    }
    // Message 420 too.
    ASSERT_EQ(ServerSends(MapEnter(100, MISSION_MAP_OUTPOST, 0, mapFile)), 1);
    // Exactly one id again, so SentIds returns only what was sent since its last call. A refused
    // 420 is reported to the server although a taken one sends nothing.
    EXPECT_EQ(SentIds(), std::vector<uint32_t>{MISSION_CLI_MAP_REFUSED});
}

// Mended rows: server data the state cannot take is logged and dropped, the state untouched, the stream up.
struct MissionBadCase {
    const char* name;
    // The finished bytes of the message. The builders' results convert to it, so messages of
    // different kinds fit in one table.
    std::string wire;
};

TEST_F(MissionCliMapTest, OutOfRangeMapDataIsLoggedAndDropped) {
    // Gives the state real values to lose. From an empty state, a message that wrongly reset it
    // could pass for one that was dropped.
    ASSERT_EQ(ServerSends(MapInfo(7, 100, MISSION_MAP_OUTPOST, 0)), 1);
    const MissionBadCase cases[] = {
        {"409 mission 880", MapInfo(8, MISSIONS, MISSION_MAP_GAME, 0)},
        {"409 map kind 2", MapInfo(8, 200, MISSION_MAP_NONE, 0)},
        {"409 language 18", MapInfo(8, 200, MISSION_MAP_GAME, 0, 3, LANGUAGES)},
        {"420 mission 65535", MapEnter(0xFFFF, MISSION_MAP_GAME, 1, 0x100)},
        {"420 map kind 255", MapEnter(200, 255, 1, 0x100)},
        {"420 language 18", MapEnter(200, MISSION_MAP_GAME, 1, 0x100, 0, LANGUAGES)},
        {"420 map file 0", MapEnter(200, MISSION_MAP_GAME, 1, 0)},
        {"405 map file 0", MapLoad(0, 0, 0x1234)},
        {"405 map file past the last id", MapLoad(FILE_ID_MAX + 1, 0, 0x1234)},
        {"420 map file past the last id", MapEnter(200, MISSION_MAP_GAME, 1, 0xFFFFFFFF)},
    };
    for (const MissionBadCase& c : cases) {
        SCOPED_TRACE(c.name);
        g_missionTestErrors.clear();
        const std::string before = MissionTestDigest(m_context);
        // A result of 1 means that the message was still handled as a whole, so the messages after
        // it can be read.
        ASSERT_EQ(ServerSends(c.wire), 1);
        EXPECT_EQ(g_missionTestErrors.size(), 1u);
        // The good fields beside the bad one must not be taken either. The 409 row with the bad
        // map kind carries player 8 and mission 200, and the state has to keep 7 and 100.
        EXPECT_EQ(MissionTestDigest(m_context), before);
        EXPECT_TRUE(g_missionTestMapLoads.empty());
        // Dropped data is not a refused map, so the server gets no refusal message.
        EXPECT_TRUE(SentIds().empty());
    }
}

// The item file table's downloader calls, counted: a completion registered means notify mode is on.
unsigned g_missionTestItemWhenIdle = 0;
void MissionTestItemQueue(uint32_t, const uint32_t*, uint32_t) {}
// The completion is counted and never run, so no file notice fires during the test.
void MissionTestItemWhenIdle(void (*)(), uint32_t) {
    ++g_missionTestItemWhenIdle;
}
void MissionTestItemRemove(void (*)()) {}

TEST_F(MissionCliMapTest, MatchSettingTurnsOnTheItemFileNotices) {
    // The table is global, so the real entries are kept here and put back at the end.
    const ItCliFileDownload real = g_itCliFileDownload;
    g_itCliFileDownload = {MissionTestItemQueue, MissionTestItemWhenIdle, MissionTestItemRemove};
    g_missionTestItemWhenIdle = 0;
    const uint32_t first = 0x123, second = 0x124;
    ItemCliFileTableAdd(7, 1, &first);
    EXPECT_EQ(g_missionTestItemWhenIdle, 0u); // no notices before the match setting
    ASSERT_EQ(ServerSends(MsgTestWire(MISSION_SRV_MATCH_SETTING).U32(1)), 1);
    ItemCliFileTableAdd(8, 1, &second);
    EXPECT_EQ(g_missionTestItemWhenIdle, 1u);
    // The table is emptied while the counting calls are still in place, before the real
    // downloader's entries return.
    ItemCliFileTableClear();
    g_itCliFileDownload = real;
}

TEST_F(MissionCliMapTest, MatchSettingSetsTheItemFlagAndTheDistrictInstanceIsBroadcast) {
    EXPECT_EQ(ItemCliGetMatchFlag(), 0u);
    ASSERT_EQ(ServerSends(MsgTestWire(MISSION_SRV_MATCH_SETTING).U32(0xABCD)), 1);
    // The item module keeps only whether the setting is nonzero, so 0xABCD becomes 1. The mission
    // module keeps the full value.
    EXPECT_EQ(ItemCliGetMatchFlag(), 1u);
    EXPECT_EQ(MissionCliGetMatchSetting(), 0xABCDu);
    ASSERT_EQ(ServerSends(MsgTestWire(MISSION_SRV_DISTRICT_INSTANCE).U32(12)), 1);
    EXPECT_EQ(MissionCliGetDistrictInstance(), 12);
    const std::vector<MissionTestMsg> msgs = Messages(UI_MSG_DISTRICT_INSTANCE);
    ASSERT_EQ(msgs.size(), 1u);
    EXPECT_EQ(msgs[0].param, 12u);
    ASSERT_EQ(ServerSends(MsgTestWire(MISSION_SRV_PLAYER_NAME).Text(u"Somebody")), 1);
    EXPECT_EQ(std::u16string(MissionCliGetPlayerName()), u"Somebody");
    // The PvP form has no fields at all, and its arrival alone sets the mode and marks the map
    // information as received.
    ASSERT_EQ(ServerSends(MsgTestWire(MISSION_SRV_MAP_INFO_PVP)), 1);
    EXPECT_EQ(MissionCliIsPvpMode(), 1u);
    EXPECT_TRUE(m_context->stateFlags & MISSION_STATE_MAP_INFO);
    MissionCliResetState();
    EXPECT_EQ(MissionCliGetMatchSetting(), 0u);
    EXPECT_EQ(MissionCliIsPvpMode(), 0u);
    // The player name goes with the reset, unlike the player id and the own mission.
    EXPECT_EQ(MissionCliGetPlayerName()[0], 0);
}

// The first mission of a mission type, MISSIONS when none has it.
uint32_t MissionOfType(uint32_t type) {
    for (uint32_t m = 0; m < MISSIONS; ++m)
        if (ConstMissionGetClientData(m).type == type) return m;
    return MISSIONS;
}

TEST_F(MissionCliMapTest, GameTypeIsTheFirstRowOfTheMissionTypeAndMapFlag) {
    struct Case {
        uint32_t missionType, mapFlag, gameType;
    };
    // A pair without a row gives GAME_TYPES: type 2 is known with flag 1 but not with flag 0. Type
    // 1 shows that the flag alone can select another game type, 5 or 6.
    const Case cases[] = {
        {1, 0, 5}, {1, 1, 6}, {12, 0, 7}, {12, 1, 8}, {2, 1, 1}, {2, 0, GAME_TYPES}, {13, 7, GAME_TYPES},
    };
    for (const Case& c : cases) {
        const uint32_t mission = MissionOfType(c.missionType);
        // The mission data may hold no mission of this type, and the case is then passed over
        // rather than failed.
        if (mission == MISSIONS) continue;
        // Both numbers in one trace value: type 12 with flag 1 shows as 1201.
        SCOPED_TRACE(c.missionType * 100 + c.mapFlag);
        EXPECT_EQ(MissionCliGetGameType(mission, c.mapFlag), c.gameType);
    }
}

TEST_F(MissionCliMapTest, TheLowerModulesAskThroughTheirHookTablesUntilTheStateGoes) {
    // Before any map a character view may already ask for the mission's data: none, not an assertion.
    EXPECT_EQ(AvModMissionGetFlags(), 0u);
    EXPECT_EQ(AvModMissionGetType(), 0u);
    ASSERT_EQ(ServerSends(MapInfo(7, 100, MISSION_MAP_OUTPOST, 1)), 1);
    EXPECT_EQ(AvModMissionGetFlags(), ConstMissionGetClientData(100).flags);
    EXPECT_EQ(AvModMissionGetType(), ConstMissionGetClientData(100).type);
    EXPECT_EQ(AvModMissionGetMap(), (uint32_t)MISSION_MAP_OUTPOST);
    EXPECT_EQ(AvModMissionGetPlayerId(), 7u);
    EXPECT_EQ(AvModMissionIsObserver(), 1u);
    EXPECT_EQ(CharCliModMissionGetMap(), (uint32_t)MISSION_MAP_OUTPOST);
    EXPECT_EQ(CharCliModMissionGetPlayerId(), 7u);
    EXPECT_EQ(CharCliModMissionGetMission(), 100u);
    // A second world's state fills the same entries; its end empties them, and they answer "none".
    PropContext* outer = PropContextGet();
    // Creating the context also creates a mission state of its own, which writes its functions
    // into the same global hook tables.
    PropContext* other = PropContextCreate(PROP_FLAG_INTERACTIVE);
    PropContextSet(other);
    // The entries answer for the current context. The new one has had no map information, although
    // the outer world is still on its outpost.
    EXPECT_EQ(AvModMissionGetMap(), (uint32_t)MISSION_MAP_NONE);
    // The outer context is made current again first, so that the one destroyed is not the one in
    // use.
    PropContextSet(outer);
    PropContextDestroy(other);
    // The tables are shared by all worlds, so the end of the second state empties them for the
    // first too. Its mission 100 and player 7 are still in its state, but the lower modules now
    // get MISSIONS and 0.
    EXPECT_EQ(g_avModuleHooks.missionGetMap, nullptr);
    EXPECT_EQ(CharCliModMissionGetMission(), MISSIONS);
    EXPECT_EQ(AvModMissionGetPlayerId(), 0u);
}

TEST_F(MissionCliMapTest, CharacterCreateCarriesNameValueAndFlagsAndRefusesALongName) {
    const uint8_t value[8] = {1, 2, 3, 4, 0, 0, 0, 0};
    EXPECT_TRUE(MissionCliSendCharacterCreate(u"Ab", value, 0x55));
    const std::vector<MissionTestSent> sent = Sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].id, (uint32_t)MISSION_CLI_CHARACTER_CREATE);
    // The name's 20 characters (10 words), the value's 2 words, the flags.
    ASSERT_EQ(sent[0].words.size(), 13u);
    // Two 16-bit characters share a word with the first in the low half: 'A' and 'b' give
    // 0x00620041.
    EXPECT_EQ(sent[0].words[0], 'A' | 'b' << 16);
    // Word 10 follows the ten name words. The bytes 1, 2, 3, 4 read as a little-endian word give
    // 0x04030201, and the flags come at 10 + 2 = 12.
    EXPECT_EQ(sent[0].words[10], 0x04030201u);
    EXPECT_EQ(sent[0].words[12], 0x55u);
    // This name has exactly 20 characters, which fills the field and leaves no place for a closing
    // zero. It is refused with one logged error, and nothing is sent, not even a shortened name.
    EXPECT_FALSE(MissionCliSendCharacterCreate(u"TwentyCharactersLong", value, 0));
    EXPECT_EQ(MissionTestErrorCount("MissionCliSendCharacterCreate"), 1u);
    EXPECT_TRUE(SentIds().empty());
}

} // namespace
