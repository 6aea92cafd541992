// GmMapTravelFlowTest.cpp: the world map and the observer window against the game peer over loopback, the
// client connected by the mission module in the fixture outpost. On the world map (its world scripted, the
// travel real from the broadcast on) the player clicks a place's tag, picks a district on the information
// panel and travels: the request reaches the peer (177), which sends the client on (421), and the client
// arrives at the chosen place and district, whose map it takes. In the observer window's automatic mode the
// peer offers three matches and, 15 s of the fake clock later, the client asks to watch one (142) and enters
// its mission as an observer.
#include "Vq/Ui/Game/Tests/GmFlowFixture.h"

#include "Engine/Controls/CtlBtn.h"
#include "Engine/Frame/Frame.h"
#include "Engine/Frame/FrameLocal.h"
#include "Net/Peers/PeerMapTravel.h"
#include "Net/Peers/PeerObserve.h"
#include "Vq/Mission/Cli/MissionCli.h"
#include "Vq/Mission/Cli/MissionCliMatch.h"
#include "Vq/Mission/Cli/MissionCliMsg.h"
#include "Vq/Mission/Cli/MissionCliTravel.h"
#include "Vq/Party/Cli/PartyCliMsg.h"
#include "Vq/Ui/Controls/UiCtlDistrict.h"
#include "Vq/Ui/Controls/UiCtlDistrictLocal.h"
#include "Vq/Ui/Game/Map/GmMapInfo.h"
#include "Vq/Ui/Game/Map/GmMapWorld.h"
#include "Vq/Ui/Game/Map/MapWindow.h"
#include "Vq/Ui/Game/Map/Tests/GmMapTestWorld.h"
#include "Vq/Ui/Game/Observe/ObGameRotation.h"
#include "Vq/Ui/Game/Observe/ObGameSelect.h"
#include "Vq/Ui/UiContext.h"
#include "Vq/Ui/UiTravel.h"
#include "Vq/UiMsg/UiMsg.h"

#include <memory>
#include <string>
#include <vector>

namespace {

constexpr uint32_t MAP_FLOW_FILE = 0x00A50000; // the fixture map in the test's archive
constexpr uint32_t MAP_FLOW_PLACE = 150;       // the place travelled to

// The player in territory 1, language 0 for the information panel's district control.
const UiCtlDistrictEnv s_mapFlowDistrictEnv = {
    [] { return 1u; },
    [] { return 1u; },
    [] { return 0u; },
    [](uint32_t) { return 1u; },
    [] { return 1u; },
    [] { return 0u; },
    [](UiCtlDistrictRecord* d) {
        *d = {MISSIONS, 1, 0, 0};
    },
};

// The interface above the world map and the observer window, as the game frame is: a district travel goes to
// the travel handler, a map load is taken.
int32_t MapFlowHostProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    if (hdr->msgId == UI_MSG_DISTRICT_TRAVEL) {
        const UiMsgDistrictTravel* d = (const UiMsgDistrictTravel*)msg;
        UiGameTravel(hdr->frameId,
                     UiTravelDestFromDistrict(d->mission, d->instance, (int32_t)d->language, (int32_t)d->territory),
                     1);
        return 0;
    }
    if (hdr->msgId == UI_MSG_MAP_LOAD) {
        *((const UiMsgMapLoad*)msg)->result = 1;
        return 0;
    }
    return FrameCallBaseProc(hdr, msg, result);
}

class GmMapTravelFlowTest : public GmFlowTest {
protected:
    void TearDown() override {
        if (m_frames) {
            OnGameThread([&] {
                if (m_window && FrameIsValid(m_window)) FrameDestroy(m_window);
                if (FrameIsValid(m_host)) FrameDestroy(m_host);
                UiContextDestroy();
                FrameSystemShutdown();
            });
        }
        m_world.reset();
        MapWorldSetCallsForTest(nullptr);
        MapWindowSetCallsForTest(nullptr);
        GmMapInfoSetCallsForTest(nullptr);
        UiCtlDistrictSetEnv(nullptr);
        g_missionCliTravelLinks = MissionCliTravelDefaultLinks();
        GmFlowTest::TearDown();
    }

    // Logged in, the fixture map loaded, connected to the game peer by the mission module (which connects on
    // the account server's answer) and told the outpost PEER_CHAR_MAP; the frames up with the host frame.
    void Connect() {
        MissionCliRegisterMessages();
        AgMsgRegister();
        CharMsgRegister();
        StartPeers();
        UseFixedServer();
        StartClient();
        ASSERT_TRUE(LogIn());
        std::string error;
        ASSERT_TRUE(PackFixtureMap(m_archive, MAP_FLOW_FILE, &error)) << error;
        g_missionCliTravelLinks.downloadQueueFiles = [](uint32_t, const uint32_t*, uint32_t) {};
        g_missionCliTravelLinks.downloadWhenIdle = [](void (*)(), uint32_t) {};
        g_missionCliTravelLinks.downloadRemoveCallback = [](void (*)()) {};
        g_missionCliTravelLinks.downloadCancelTracked = [] {};
        g_missionCliTravelLinks.downloadIsLoadingScreenActive = [] { return 0u; };
        wchar path[FILE_ID_PATH_CHARS];
        FileIdToPath(MAP_FLOW_FILE, path);
        OnGameThread([&] {
            MapLoad(path, 0, nullptr, nullptr);
            MathRect rect;
            MapGetRect(&rect);
            AgentSetWorldRect(rect);
            AvStartup();
            PrInitialize();
            MissionCliAttach();
            FrameSystemInit(m_device);
            FrameComputeRootSize(1024, 768, 1.0f);
            UiContextCreate();
            m_host = FrameCreate(0, 0, 1, MapFlowHostProc, 0, nullptr);
            FrameSubscribeMsg(m_host, UI_MSG_DISTRICT_TRAVEL);
            FrameSubscribeMsg(m_host, UI_MSG_MAP_LOAD);
        });
        m_frames = true;
        g_gcRecords.clear();
        const uint8_t requestId[16] = {0x52};
        OnGameThread([&] {
            GcRequestGameServer(0x22, 1, 2, (uint32_t)-3, u"Second Hero", s_gmFlowCharacterId, requestId, 9);
        });
        const std::string address = WaitRecord(29).data.substr(56, 24);
        memcpy(&m_address, address.data(), sizeof m_address);
        ASSERT_EQ(WaitRecord(30).Word(0), 0u);
        ASSERT_TRUE(PumpUntil([&] { return PeerGameConnected(m_game); }));
        ASSERT_NO_FATAL_FAILURE(Arrive({PeerCharRecord(MISSION_SRV_MAP_INFO)
                                            .Word(PEER_CHAR_PLAYER)
                                            .Word(PEER_CHAR_MAP)
                                            .Word(0) // an outpost
                                            .Word(1)
                                            .Word(0)
                                            .Word(0)
                                            .Step(0)}));
        OnGameThread([&] { EXPECT_EQ(MissionCliIsConnected(), 1u); });
    }
    // The map information played; once the client is ready (145), the map load, which the host takes (144).
    void Arrive(const std::vector<PeerGameStep>& info) {
        const unsigned readies = Count(MISSION_CLI_READY), loads = Count(MISSION_CLI_MAP_LOADED);
        ASSERT_TRUE(PeerGameScriptStart(m_game, info, GM_FLOW_START_MS + m_ms));
        ASSERT_TRUE(PumpUntil(
            [&] {
                Frame();
                return Count(MISSION_CLI_READY) > readies;
            },
            0));
        ASSERT_TRUE(PeerGameScriptStart(m_game,
                                        {PeerCharRecord(MISSION_SRV_MAP_LOAD)
                                             .Word(MAP_FLOW_FILE)
                                             .Pair(0, 0)
                                             .Word(0)
                                             .Word(0)
                                             .Word(0)
                                             .Block(std::vector<uint8_t>(MISSION_TIME_BYTES, 0))
                                             .Step(0)},
                                        GM_FLOW_START_MS + m_ms));
        ASSERT_TRUE(PumpUntil(
            [&] {
                Frame();
                return Count(MISSION_CLI_MAP_LOADED) > loads;
            },
            0));
    }
    // The client's next hello after a redirect, and its connection up.
    void Redirected(unsigned hellos) {
        ASSERT_TRUE(PumpUntil([&] { return PeerGameHellos(m_game) > hellos; }, GM_FLOW_FRAME_MS));
        ASSERT_TRUE(PumpUntil([&] { return PeerGameConnected(m_game); }, GM_FLOW_FRAME_MS));
    }
    // Half a second of the fake clock in one pass of the context, which steps the interface's time by as much
    // (a step this long is not smoothed).
    void HalfSecond() {
        m_ms += 500;
        PeerGameScriptRun(m_game, GM_FLOW_START_MS + m_ms);
        Pump(1, 500);
    }
    uint32_t Child(uint32_t parent, uint32_t code) {
        uint32_t child = 0;
        OnGameThread([&] { child = FrameIsValid(parent) ? FrameGetChild(parent, code) : 0; });
        return child;
    }
    // The world map's surroundings scripted: world 1, 4096 units a side, the player at (1050, 1050) in the
    // outpost's place, MAP_FLOW_PLACE beside it.
    void ScriptWorld() {
        m_world = std::make_unique<GmMapTestWorld>();
        ConstWorldData& w = m_world->worlds[1];
        w.pixelWidth = w.pixelHeight = 4096;
        w.chunkCX = w.chunkCY = 8;
        m_world->mission = PEER_CHAR_MAP;
        m_world->Place(PEER_CHAR_MAP, 1, 0, 0).rect2 = {1000, 1000, 1100, 1100};
        m_world->mapRect = {0, 0, 9600, 9600};
        m_world->focus = 1;
        m_world->focusPosition = {4800, 4800};
        ConstMissionClientData& place = m_world->Place(MAP_FLOW_PLACE, 1, 1060, 1060);
        place.type = 5;
        m_world->Unlock(MAP_FLOW_PLACE);
        m_worldCalls.isGameMaster = [] { return 0u; };
        m_worldCalls.guildHallMission = [] { return (uint32_t)MISSIONS; };
        m_worldCalls.ownGuildId = []() -> const uint8_t* { return nullptr; };
        m_worldCalls.sendMapClick = [](MathVec2) {};
        m_worldCalls.cameraView = [](MathVec3* eye, MathVec3* target) {
            *eye = {0, 0, 0};
            *target = {0, 1, 0};
        };
        m_worldCalls.preferredDistrict = [](uint32_t, int32_t* territory, int32_t* language) {
            *territory = 1;
            *language = 0;
        };
        m_worldCalls.activeQuest = [](uint32_t*, MathVec2*, uint32_t*) { return false; };
        MapWorldSetCallsForTest(&m_worldCalls);
        m_windowCalls.isDeveloper = [] { return 0u; };
        m_windowCalls.sendMapClick = [](MathVec2) {};
        m_windowCalls.leadsNpcParty = [] { return false; };
        m_windowCalls.activeQuestMarker = [](uint32_t*, MathVec2*) { return false; };
        m_windowCalls.cameraView = m_worldCalls.cameraView;
        MapWindowSetCallsForTest(&m_windowCalls);
        m_infoCalls.holder = [](uint32_t, GmMapInfoHolder*) { return false; };
        m_infoCalls.preferredDistrict = m_worldCalls.preferredDistrict;
        m_infoCalls.portList = [](uint32_t, GmMapPortList* out) { *out = {}; };
        GmMapInfoSetCallsForTest(&m_infoCalls);
        UiCtlDistrictSetEnv(&s_mapFlowDistrictEnv);
    }

    bool m_frames = false;
    uint32_t m_host = 0, m_window = 0;
    NetAddr m_address = {};
    std::unique_ptr<GmMapTestWorld> m_world;
    MapWorldCalls m_worldCalls = {};
    MapWindowCalls m_windowCalls = {};
    GmMapInfoCalls m_infoCalls = {};
};

} // namespace

TEST_F(GmMapTravelFlowTest, APlaceChosenOnTheWorldMapIsTravelledToInItsDistrict) {
    ASSERT_NO_FATAL_FAILURE(Connect());
    PeerMapTravelInstall(m_game, m_address);
    ScriptWorld();
    OnGameThread([&] {
        m_window = FrameCreate(m_host, 0xa0, 146, GmMapWorldProc, 1, nullptr);
        const FrameMsgLayout layout = {800, 600, {0, 0, 800, 600}};
        FrameMsgSend(FrameArg(m_window), FRAME_MSG_LAYOUT, (uintptr_t)&layout, nullptr);
    });
    const uint32_t tag = Child(m_window, MAP_WORLD_CHILD_TAG_FIRST + MAP_FLOW_PLACE);
    ASSERT_NE(tag, 0u);

    // The tag's click opens the information panel; a district picked there, Travel asks the game server.
    OnGameThread([&] { FrameNotify(tag, 7, 0, 0); });
    const uint32_t info = Child(m_window, MAP_WORLD_CHILD_INFO);
    ASSERT_NE(info, 0u);
    const uint32_t district = Child(info, GM_MAP_INFO_CHILD_DISTRICT);
    ASSERT_NE(district, 0u);
    const uint32_t travel = Child(info, GM_MAP_INFO_CHILD_TRAVEL);
    ASSERT_NE(travel, 0u);
    const UiCtlDistrictRecord picked = {MAP_FLOW_PLACE, 1, 3, 4};
    const unsigned hellos = PeerGameHellos(m_game);
    OnGameThread([&] {
        FrameNotify(district, UI_CTL_DISTRICT_NOTIFY_PICKED, (uintptr_t)&picked, 0);
        CtlBtnClick(travel);
    });
    // 177 {mission, territory, district, language, flag 1}.
    EXPECT_EQ(Heard(PARTY_CLI_TRAVEL), (std::vector<uint32_t>{MAP_FLOW_PLACE, 1, 4, 3, 1}));

    // The peer sends the client on; it arrives by a hello naming the place and takes the place's map.
    ASSERT_NO_FATAL_FAILURE(Redirected(hellos));
    const std::string hello = PeerGameHello(m_game);
    EXPECT_EQ(PeerMapTravelMission(hello), MAP_FLOW_PLACE);
    ASSERT_NO_FATAL_FAILURE(Arrive({PeerMapTravelInfo(hello, PEER_CHAR_PLAYER)}));
    OnGameThread([&] {
        EXPECT_EQ(MissionCliGetMission(), MAP_FLOW_PLACE);
        EXPECT_EQ(MissionCliGetDistrictInstance(), 4);
        EXPECT_EQ(MissionCliGetDistrictLanguage(), 3u);
        EXPECT_EQ(MissionCliIsObserver(), 0u);
    });
}

TEST_F(GmMapTravelFlowTest, TheAutomaticObserverWatchesAnOfferedMatchAfterFifteenSeconds) {
    ASSERT_NO_FATAL_FAILURE(Connect());
    const std::vector<PeerObserveGame> games = {
        {61, 160, 5, 1, 0, {{2, u"Red"}, {5, u"Blue"}}},
        {62, 161, 9, 1, 0, {{3, u"Gold"}, {4, u"Grey"}}},
        {63, 162, 2, 1, 0, {{1, u"Green"}, {6, u"Black"}}},
    };
    ASSERT_TRUE(PeerObserveInstall(m_game, games, m_address));
    ObGameRotationGet() = ObGameRotation{};
    OnGameThread([&] {
        PrSetFlag(OB_PREF_AUTO_OBSERVE, 1);
        m_window = FrameCreate(m_host, 0, 0, ObGameSelectProc, 0, nullptr);
    });
    // The interface's time counts from the opening on the fake clock the passes step.
    const uint32_t opened = m_ms;
    // The window asks for the list on opening (one frame sends it); the peer's three matches arrive. Why the
    // wait's passes take no time: the countdown runs on the fake clock, and a slow peer must not run it out.
    Frame();
    ASSERT_TRUE(PumpUntil(
        [&] {
            uint32_t count = 0;
            OnGameThread([&] { count = MissionCliObserveGetCount(); });
            return count == 3;
        },
        0));
    EXPECT_EQ(Count(MISSION_CLI_OBSERVE_LIST), 1u);
    const auto pending = [&] {
        bool pending = false;
        OnGameThread([&] { pending = ObGameSelectPending(m_window); });
        return pending;
    };

    // 15 s of the fake clock: nothing before, then one of the offered matches is asked for.
    const unsigned hellos = PeerGameHellos(m_game);
    while (m_ms - opened < 14500) HalfSecond();
    EXPECT_FALSE(pending());
    while (m_ms - opened < 16000 && !pending()) HalfSecond();
    ASSERT_TRUE(pending());
    const std::vector<uint32_t> asked = Heard(MISSION_CLI_OBSERVE_MATCH);
    ASSERT_EQ(asked.size(), 1u);
    const PeerObserveGame* game = nullptr;
    for (const PeerObserveGame& each : games)
        if (each.key == asked[0]) game = &each;
    ASSERT_NE(game, nullptr) << asked[0];

    // The peer sends the client on to that match's mission, which it enters as an observer.
    ASSERT_NO_FATAL_FAILURE(Redirected(hellos));
    EXPECT_EQ(PeerObserveLastKey(), game->key);
    EXPECT_EQ(PeerMapTravelMission(PeerGameHello(m_game)), game->mission);
    ASSERT_NO_FATAL_FAILURE(Arrive({PeerObserveMapInfo(PEER_CHAR_PLAYER, game->mission)}));
    OnGameThread([&] {
        EXPECT_EQ(MissionCliGetMission(), game->mission);
        EXPECT_EQ(MissionCliIsObserver(), 1u);
    });
}
