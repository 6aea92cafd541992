// MissionCliFlowTest.cpp: the mission state from the game server over loopback: the client logs in and
// connects to the game peer, the peer plays the map information (409), the chapter masks (380), a setting
// (389), a progress bar (416), a party (429) and a score entry (422), and the getters and the UI messages a
// subscribed frame recorded are as scripted. Then the map loads the peer announces (405) are confirmed (144,
// with the install id) or refused (140), and the feat and watchable-match requests (141, 143) are answered by
// the peer and leave the lists the windows read.
#include "Vq/Net/Cli/Tests/GcTestSupport.h"

#include "Engine/Frame/Frame.h"
#include "Engine/Gr/DdiId.h"
#include "Engine/Gr/DdiRecord.h"
#include "Vq/AgentView/AvModules.h"
#include "Vq/Mission/Cli/MissionCli.h"
#include "Vq/Mission/Cli/MissionCliMatch.h"
#include "Vq/Mission/Cli/MissionCliMsg.h"
#include "Vq/Mission/MissionCli.h"
#include "Vq/UiMsg/UiMsg.h"

#include <cstring>

namespace {

constexpr uint32_t MS_FLOW_PLAYER = 7;
constexpr uint32_t MS_FLOW_MISSION = 148;
constexpr uint32_t MS_FLOW_INSTANCE = 4;
constexpr uint32_t MS_FLOW_LANGUAGE = 2;
constexpr uint32_t MS_FLOW_BAR = 3;
constexpr uint32_t MS_FLOW_PARTY = 12, MS_FLOW_TOKEN = 0x7465616D;
constexpr uint32_t MS_FLOW_SCORE = 1, MS_FLOW_SCORE_LIMIT = 60000;
constexpr uint32_t MS_FLOW_FEATS = 7, MS_FLOW_FEAT_SUBKEY = 2;
constexpr uint32_t MS_FLOW_FRAME_MS = 16;
constexpr uint32_t MS_FLOW_START_MS = 0x40000; // the peer's script clock at the start
const uint8_t s_msFlowCharacterId[16] = {0xA2, 0xA2, 0xA2, 0xA2, 0xA2, 0xA2, 0xA2, 0xA2,
                                         0xA2, 0xA2, 0xA2, 0xA2, 0xA2, 0xA2, 0xA2, 0xA2};

// A UI message as the subscribed frame saw it: its id and the words of its record that the test follows
// (a score entry: its index, flags, limit and first number).
struct MsFlowUi {
    uint32_t id;
    std::vector<uint32_t> words;
    bool operator==(const MsFlowUi&) const = default;
};
std::vector<MsFlowUi> s_msFlowUi;
uint32_t s_msFlowTakeMap = 1;

const uint32_t s_msFlowWatched[] = {UI_MSG_CHAPTER_MASKS, UI_MSG_PROGRESS_BAR_ADDED, UI_MSG_SCORE_ENTRY_SET,
                                    UI_MSG_FEAT_LIST,     UI_MSG_OBSERVE_LIST,       UI_MSG_MAP_LOAD,
                                    UI_MSG_MISSION_08C,   UI_MSG_DISTRICT_INSTANCE};

MsFlowUi MsFlowUiRecord(uint32_t id, uintptr_t msg) {
    switch (id) {
    case UI_MSG_PROGRESS_BAR_ADDED:
        return {id, {((const MissionUiWord*)msg)->value}};
    case UI_MSG_SCORE_ENTRY_SET: {
        const auto* set = (const MissionUiScoreSet*)msg;
        return {id, {set->index, set->entry->flags, set->entry->limit, set->entry->number1}};
    }
    case UI_MSG_FEAT_LIST: {
        const auto* list = (const MissionUiFeatList*)msg;
        return {id, {list->id, list->subkey}};
    }
    case UI_MSG_MAP_LOAD: {
        const auto* load = (const UiMsgMapLoad*)msg;
        *load->result = s_msFlowTakeMap;
        return {id, {load->mission, load->mapKind}};
    }
    default:
        return {id, {}};
    }
}

int32_t MsFlowUiListener(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    if (hdr->msgId < FRAME_MSG_EX) return FrameCallBaseProc(hdr, msg, result);
    s_msFlowUi.push_back(MsFlowUiRecord(hdr->msgId, msg));
    return 0;
}

// A record of 32-bit words as the peer keeps it.
std::string MsFlowWords(std::initializer_list<uint32_t> words) {
    std::string record;
    for (uint32_t word : words) record.append((const char*)&word, 4);
    return record;
}

// ---- What the peer plays

PeerGameStep MsFlowMapInfo() {
    return PeerCharRecord(MISSION_SRV_MAP_INFO)
        .Word(MS_FLOW_PLAYER)
        .Word(MS_FLOW_MISSION)
        .Word(MISSION_MAP_GAME)
        .Word(MS_FLOW_INSTANCE)
        .Word(MS_FLOW_LANGUAGE)
        .Word(0)
        .Step(0);
}

PeerGameStep MsFlowMapLoad(uint32_t mapFileId) {
    return PeerCharRecord(MISSION_SRV_MAP_LOAD)
        .Word(mapFileId)
        .Pair(0, 0)
        .Word(0)
        .Word(0)
        .Word(6)
        .Block({1, 2, 3, 4, 5, 6, 7, 0})
        .Step(0);
}

std::vector<PeerGameStep> MsFlowScript() {
    return {
        MsFlowMapInfo(),
        PeerCharRecord(MISSION_SRV_CHAPTER_MASKS).Word(0x3).Word(0x5).Word(0x9).Word(0).Step(0),
        PeerCharRecord(MISSION_SRV_CONFIG_VALUE).Text(u"Gamepad").Word(0).Step(0),
        PeerCharRecord(MISSION_SRV_BAR_CREATE)
            .Word(MS_FLOW_BAR)
            .Text(u"Capture")
            .Text(u"")
            .Word(0xff)
            .Float(0.5f)
            .Float(0.25f)
            .Word(10)
            .Word(20)
            .Step(0),
        PeerCharRecord(MISSION_SRV_TEAM_PARTY)
            .Word(MS_FLOW_PARTY)
            .Word(MS_FLOW_TOKEN)
            .Word(0)
            .Word(3)
            .Word(0)
            .Text(u"Blue Party")
            .Step(0),
        PeerCharRecord(MISSION_SRV_SCORE_SET)
            .Word(MS_FLOW_SCORE)
            .Word(0)
            .Word(MS_FLOW_SCORE_LIMIT)
            .Text(u"Points")
            .Word(11)
            .Text(u"")
            .Word(22)
            .Word(3)
            .Word(4)
            .Step(0),
    };
}

PeerGameStep MsFlowFeat(uint32_t list, uint32_t position, const std::vector<std::u16string>& names) {
    PeerCharRecord record(MISSION_SRV_FEAT_LIST);
    record.Word(list).Word(1).Word(MS_FLOW_FEAT_SUBKEY).Word(position).Word(100 + position).Text(u"Feat");
    record.Repeat((uint32_t)names.size());
    for (const std::u16string& name : names) record.Text(name);
    return record.Step(0);
}

PeerGameStep MsFlowMatch(uint32_t gameKey, const std::u16string& first, const std::u16string& second) {
    PeerCharRecord record(MISSION_SRV_OBSERVE_ENTRY);
    record.Word(gameKey).Word(2).Word(15).Word(4).Word(5).Word(6).Repeat(2);
    for (const std::u16string& name : {first, second})
        record.Word(2).Word(0x3).Word(1).Word(2).Word(3).Word(4).Word(5).Word(600).Word(7).Text(name);
    return record.Step(0);
}

class MissionCliFlowTest : public GcTest {
protected:
    void SetUp() override {
        GcTest::SetUp();
        if (HasFatalFailure()) return;
        s_msFlowUi.clear();
        s_msFlowTakeMap = 1;
        DdiRecordInstall();
        DdiIdResetContexts();
        m_device = GrDeviceCreate(GR_INTERFACE_RECORD, 0, nullptr); // the current device, for the frames
        ASSERT_NE(m_device, nullptr);
    }
    void TearDown() override {
        if (m_context) {
            OnGameThread([this] {
                if (m_frames) FrameSystemShutdown();
            });
        } else {
            MsgChannelUnregister(MSG_CHANNEL_GAME, nullptr); // the rows of a client that never started
        }
        GcTest::TearDown();
        if (m_device) HandleClose(m_device);
        DdiRecordUninstall();
    }

    // Logged in and connected to the game peer, the mission rows on the game channel before the client
    // starts (as the client's start registers them), and a frame subscribed to the module's UI messages.
    void Enter() {
        MissionCliRegisterMessages();
        StartPeers();
        UseFixedServer();
        StartClient();
        ASSERT_TRUE(LogIn());
        OnGameThread([&] {
            FrameSystemInit(m_device);
            m_frames = true;
            const uint32_t frame = FrameCreate(0, 0, 0, MsFlowUiListener, 0, nullptr);
            for (uint32_t id : s_msFlowWatched) FrameSubscribeMsg(frame, id);
        });
        g_gcRecords.clear();
        const uint8_t requestId[16] = {0x51};
        OnGameThread([&] {
            GcRequestGameServer(0x22, 1, 2, (uint32_t)-3, u"Second Hero", s_msFlowCharacterId, requestId, 9);
        });
        const std::string address = WaitRecord(29).data.substr(56, 24);
        OnGameThread([&] { GcConnectGameServer(11, 12, (const uint8_t*)address.data(), 13, 14, 15); });
        ASSERT_EQ(WaitRecord(30).Word(0), 0u);
        ASSERT_TRUE(PumpUntil([&] { return PeerGameConnected(m_game); }));
    }

    // Plays script, then passes of the client until the frame recorded uiCount UI messages.
    void Play(const std::vector<PeerGameStep>& script, size_t uiCount) {
        s_msFlowUi.clear();
        ASSERT_TRUE(PeerGameScriptStart(m_game, script, MS_FLOW_START_MS));
        PeerGameScriptRun(m_game, MS_FLOW_START_MS);
        EXPECT_TRUE(PumpUntil([&] { return s_msFlowUi.size() >= uiCount; }, MS_FLOW_FRAME_MS));
    }
    // Passes of the client until the frame recorded a UI message id.
    bool SawUi(uint32_t id) {
        return PumpUntil(
            [&] {
                for (const MsFlowUi& ui : s_msFlowUi)
                    if (ui.id == id) return true;
                return false;
            },
            MS_FLOW_FRAME_MS);
    }
    // Waits until the peer decoded message id; its last record.
    std::string Heard(uint32_t id) {
        const bool heard = PumpUntil([&] { return !PeerGameLast(m_game, id).empty(); }, MS_FLOW_FRAME_MS);
        EXPECT_TRUE(heard) << "message " << id;
        return PeerGameLast(m_game, id);
    }

    HGrDevice m_device = nullptr;
    bool m_frames = false;
};

TEST_F(MissionCliFlowTest, TheMapTeamsScoresAndBarsThePeerPlaysReachTheGettersAndTheWindows) {
    ASSERT_NO_FATAL_FAILURE(Enter());
    // The last step's message: every earlier one was handled before it.
    ASSERT_NO_FATAL_FAILURE(Play(MsFlowScript(), 3));
    const std::vector<MsFlowUi> expected = {
        {UI_MSG_CHAPTER_MASKS, {}},
        {UI_MSG_PROGRESS_BAR_ADDED, {MS_FLOW_BAR}},
        {UI_MSG_SCORE_ENTRY_SET, {MS_FLOW_SCORE, 0, MS_FLOW_SCORE_LIMIT, 11}},
    };
    EXPECT_EQ(s_msFlowUi, expected);
    OnGameThread([&] {
        EXPECT_EQ(MissionCliGetPlayerId(), MS_FLOW_PLAYER);
        EXPECT_EQ(MissionCliGetMission(), MS_FLOW_MISSION);
        EXPECT_EQ(MissionCliGetOwnMission(), MS_FLOW_MISSION);
        EXPECT_EQ(MissionCliGetMap(), (uint32_t)MISSION_MAP_GAME);
        EXPECT_EQ(MissionCliGetDistrictInstance(), (int32_t)MS_FLOW_INSTANCE);
        EXPECT_EQ(MissionCliGetDistrictLanguage(), MS_FLOW_LANGUAGE);
        EXPECT_EQ(MissionCliIsObserver(), 0u);
        EXPECT_EQ(MissionCliGetChapterMaskBase(), 0x3u);
        EXPECT_EQ(MissionCliGetChapterMaskPvp(), 0x5u);
        EXPECT_EQ(MissionCliGetChapterMaskPvm(), 0xBu);
        EXPECT_EQ(MissionCliConfigGetInt("Gamepad", 1), 0u);
        EXPECT_EQ(ClientFeatureIsEnabled(CLIENT_FEATURE_GAMEPAD), 0u);

        MissionCliProgressRecord bar;
        ASSERT_EQ(MissionCliProgressGet(MS_FLOW_BAR, &bar), 1u);
        EXPECT_EQ(std::u16string(bar.text1), u"Capture");
        EXPECT_EQ(bar.text2, nullptr);
        EXPECT_EQ(bar.style, -1);
        EXPECT_EQ(bar.rate, 0.5f);
        EXPECT_EQ(bar.fill, 0.25f);
        EXPECT_EQ(bar.value1, 10u);
        EXPECT_EQ(bar.value2, 20u);

        EXPECT_EQ(MissionCliValidateTeam(MS_FLOW_TOKEN), 1u);
        EXPECT_EQ(MissionCliFindTeam(MS_FLOW_TOKEN, 0), MS_FLOW_PARTY);
        EXPECT_EQ(MissionCliFindTeam(MS_FLOW_TOKEN, 1), 0u);
        EXPECT_EQ(MissionCliGetTeamPartyCount(), 1u);
        EXPECT_EQ(MissionCliGetTeamValue(MS_FLOW_PARTY), 3u);
        EXPECT_EQ(MissionCliGetScoreTime(MS_FLOW_SCORE), 0u); // not timed
    });
}

// The creation server on a later game connection of the run: the client reported itself on the first one only,
// and the creation session still tells it its place (409: player 1, mission 0).
TEST_F(MissionCliFlowTest, TheCreationServerTellsItsPlaceOnALaterConnectionOfTheRun) {
    ASSERT_NO_FATAL_FAILURE(Enter());
    ASSERT_TRUE(PeerGameClose(m_game));
    ASSERT_TRUE(PumpUntil([] { return !GcIsGameConnecting(); }));
    g_gcRecords.clear();
    OnGameThread([] { GcRequestGameServerDefault(); });
    ASSERT_NO_FATAL_FAILURE(ConnectToPlayedServer());
    uint32_t mission = 1; // not yet told
    EXPECT_TRUE(PumpUntil([&] {
        OnGameThread([&] { mission = MissionCliGetMission(); });
        return mission == 0;
    }));
    OnGameThread([] { EXPECT_EQ(MissionCliGetPlayerId(), 1u); });
}

TEST_F(MissionCliFlowTest, MapLoadsAreConfirmedWithTheInstallIdOrRefused) {
    ASSERT_NO_FATAL_FAILURE(Enter());
    ASSERT_NO_FATAL_FAILURE(Play({MsFlowMapInfo(), MsFlowMapLoad(0x2345)}, 1));
    ASSERT_EQ(s_msFlowUi.size(), 1u);
    EXPECT_EQ(s_msFlowUi[0], (MsFlowUi{UI_MSG_MAP_LOAD, {MS_FLOW_MISSION, MISSION_MAP_GAME}}));
    uint8_t installId[16];
    OnGameThread([&] { GcGetClientGuid(installId); });
    std::string loaded = MsFlowWords({MISSION_CLI_MAP_LOADED});
    loaded.append((const char*)installId, sizeof(installId));
    EXPECT_EQ(Heard(MISSION_CLI_MAP_LOADED), loaded);

    s_msFlowTakeMap = 0;
    ASSERT_NO_FATAL_FAILURE(Play({MsFlowMapLoad(0x2346)}, 1));
    EXPECT_EQ(Heard(MISSION_CLI_MAP_REFUSED), MsFlowWords({MISSION_CLI_MAP_REFUSED}));
}

TEST_F(MissionCliFlowTest, TheFeatAndWatchableMatchRequestsAreAnsweredByThePeer) {
    ASSERT_NO_FATAL_FAILURE(Enter());
    // Two entries of the asked list and one of another list, which the answer leaves out.
    ASSERT_TRUE(
        PeerGameSetFeats(m_game, {MsFlowFeat(MS_FLOW_FEATS, 0, {u"Ann", u"Bo"}),
                                  MsFlowFeat(MS_FLOW_FEATS + 1, 0, {}), MsFlowFeat(MS_FLOW_FEATS, 1, {})}));
    ASSERT_TRUE(
        PeerGameSetObserveList(m_game, {MsFlowMatch(41, u"Red", u"Blue"), MsFlowMatch(42, u"A", u"B")}));
    s_msFlowUi.clear();
    OnGameThread([] { MissionCliFeatRequest(MS_FLOW_FEATS, MS_FLOW_FEAT_SUBKEY); });
    ASSERT_TRUE(SawUi(UI_MSG_FEAT_LIST));
    EXPECT_EQ(PeerGameLast(m_game, MISSION_CLI_FEAT_REQUEST),
              MsFlowWords({MISSION_CLI_FEAT_REQUEST, MS_FLOW_FEATS, MS_FLOW_FEAT_SUBKEY}));
    EXPECT_EQ(s_msFlowUi.back(), (MsFlowUi{UI_MSG_FEAT_LIST, {MS_FLOW_FEATS, MS_FLOW_FEAT_SUBKEY}}));
    OnGameThread([] {
        const MissionCliFeatEntry* first = MissionCliFeatGet(MS_FLOW_FEATS, MS_FLOW_FEAT_SUBKEY, 0);
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(first->value, 100u);
        EXPECT_EQ(std::u16string(first->title), u"Feat");
        ASSERT_EQ(first->nameCount, 2u);
        EXPECT_EQ(std::u16string(first->names[0]), u"Ann");
        EXPECT_EQ(std::u16string(first->names[1]), u"Bo");
        ASSERT_NE(MissionCliFeatGet(MS_FLOW_FEATS, MS_FLOW_FEAT_SUBKEY, 1), nullptr);
        EXPECT_EQ(MissionCliFeatGet(MS_FLOW_FEATS + 1, MS_FLOW_FEAT_SUBKEY, 0), nullptr);
    });

    s_msFlowUi.clear();
    OnGameThread([] { MissionCliRequestObserveList(); });
    ASSERT_TRUE(SawUi(UI_MSG_OBSERVE_LIST));
    EXPECT_EQ(Heard(MISSION_CLI_OBSERVE_LIST), MsFlowWords({MISSION_CLI_OBSERVE_LIST}));
    OnGameThread([] {
        ASSERT_EQ(MissionCliObserveGetCount(), 2u);
        const MissionCliObserveData* match = MissionCliObserveGetEntry(0);
        EXPECT_EQ(match->gameKey, 41u);
        EXPECT_EQ(match->minutes, 15u);
        ASSERT_EQ(match->teamCount, 2u);
        EXPECT_EQ(std::u16string(match->teams[0].name), u"Red");
        EXPECT_EQ(std::u16string(match->teams[1].name), u"Blue");
        EXPECT_EQ(match->teams[1].cape[5], 600u);
        EXPECT_EQ(match->teams[1].capeValid, 1u);
        EXPECT_EQ(MissionCliObserveGetEntry(1)->gameKey, 42u);
        MissionCliObserveMatch(42);
    });
    EXPECT_EQ(Heard(MISSION_CLI_OBSERVE_MATCH), MsFlowWords({MISSION_CLI_OBSERVE_MATCH, 42}));
}

} // namespace
