// ChCliFlowTest.cpp: the player's character from the game server to the requests it sends back, over
// loopback on the fixture map: the client logs in and connects to the game peer, the test fills the player's
// record as message 89 does, the peer creates the player's character and hands it over (message 34, bits 0
// and 1); the client walks it by keys for 2 s and then to a clicked point, and the peer receives the key walk
// (61), the click (62) and the position reports (71) where the shown world has the character. Then the
// demo character's map entry and a fight as the peer plays them: the UI messages a subscribed frame records
// and the queries' answers equal the peer's model; the files the demo's creatures, lever and ground item name
// are served.
#include "Vq/Net/Cli/Tests/GcTestSupport.h"

#include "Base/Rtl/Log.h"
#include "Engine/Agent/AgMsg.h"
#include "Engine/Agent/Agent.h"
#include "Engine/Frame/Frame.h"
#include "Engine/Gr/DdiId.h"
#include "Engine/Gr/DdiRecord.h"
#include "Engine/Map/Map.h"
#include "Engine/Model/Model.h"
#include "Net/Peers/PeerAgentScript.h"
#include "Net/Peers/PeerCharScript.h"
#include "Net/Peers/PeerCompanyScript.h"
#include "Net/Peers/PeerItemScript.h"
#include "Net/Peers/PeerSummary.h"
#include "Tools/Pack/PackCompositeModels.h"
#include "Tools/Pack/PackItemArt.h"
#include "Tools/Pack/PackZones.h"
#include "Vq/AgentView/AgentView.h"
#include "Vq/Char/CharMsg.h"
#include "Vq/Char/CharMsgRecv.h"
#include "Vq/Char/Cli/ChCliBase.h"
#include "Vq/Char/Cli/ChCliEntry.h"
#include "Vq/Char/Cli/ChCliLocal.h"
#include "Vq/Char/Cli/ChCliQuest.h"
#include "Vq/Char/Cli/CharCli.h"
#include "Vq/Char/Cli/CharCliRequest.h"
#include "Vq/Gadget/Cli/GadgetCliMsg.h"
#include "Vq/Item/Cli/ItCliMsg.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>

namespace {

constexpr uint32_t CH_FLOW_MAP_ID = 0x6100;
constexpr uint32_t CH_FLOW_PLAYER = 2;
constexpr uint32_t CH_FLOW_AGENT = 1;
constexpr float CH_FLOW_START_X = 0, CH_FLOW_START_Y = 0;
constexpr uint32_t CH_FLOW_FRAME_MS = 16;
constexpr uint32_t CH_FLOW_KEYS_MS = 2000;     // walking by keys
constexpr uint32_t CH_FLOW_CLICK_MS = 3000;    // then toward the click, long enough to arrive
constexpr uint32_t CH_FLOW_SCRIPT_MS = 6000;   // the peer's time messages go on this long
constexpr uint32_t CH_FLOW_START_MS = 0x40000; // the peer's script clock at the start
constexpr float CH_FLOW_KEY_REACH = 100;       // how far ahead a key walk searches its path
const uint8_t s_chFlowCharacterId[16] = {0xA2, 0xA2, 0xA2, 0xA2, 0xA2, 0xA2, 0xA2, 0xA2,
                                         0xA2, 0xA2, 0xA2, 0xA2, 0xA2, 0xA2, 0xA2, 0xA2};

// The UI messages of the character module the peer's model follows, as the subscribed frame got them.
std::vector<PeerCharUi> s_chFlowUi;

PeerCharUi ChFlowUiRecord(uint32_t id, uintptr_t msg) {
    const uint32_t* words = (const uint32_t*)msg;
    switch (id) {
    case PEER_CHAR_UI_MAP_READY:
        return {id, {}, {}};
    case PEER_CHAR_UI_AGENT_NAME: {
        const auto* name = (const CharUiAgentText*)msg;
        return {id, {name->agent}, name->name ? name->name : u""};
    }
    case PEER_CHAR_UI_AGENT_EVENT:
    case PEER_CHAR_UI_BUNDLE_TAKEN:
        return {id, {words[0], words[1]}, {}};
    case PEER_CHAR_UI_BUNDLE_DROPPED:
        return {id, {words[0]}, {}};
    default: { // a quest
        const auto* quest = (const CharUiQuest*)msg;
        uint32_t x, y;
        memcpy(&x, &quest->marker.x, 4);
        memcpy(&y, &quest->marker.y, 4);
        return {
            id, {quest->id, x, y, quest->marker.word3, quest->marker.word4, quest->map, quest->flags}, {}};
    }
    }
}

int32_t ChFlowUiListener(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    if (hdr->msgId < FRAME_MSG_EX) return FrameCallBaseProc(hdr, msg, result);
    s_chFlowUi.push_back(ChFlowUiRecord(hdr->msgId, msg));
    return 0;
}

// The peer's model names the module's ids; they are the client's.
static_assert(PEER_CHAR_UI_MAP_READY == CHAR_UI_MAP_READY && PEER_CHAR_UI_AGENT_NAME == CHAR_UI_AGENT_NAME &&
              PEER_CHAR_UI_AGENT_EVENT == CHAR_UI_AGENT_EVENT &&
              PEER_CHAR_UI_BUNDLE_TAKEN == CHAR_UI_BUNDLE_TAKEN &&
              PEER_CHAR_UI_BUNDLE_DROPPED == CHAR_UI_BUNDLE_DROPPED &&
              PEER_CHAR_UI_QUEST_ADD == CHAR_UI_QUEST_ADD &&
              PEER_CHAR_UI_QUEST_TEXTS == CHAR_UI_QUEST_LOG_TEXTS &&
              PEER_CHAR_UI_QUEST_MARKER == CHAR_UI_QUEST_MARKER &&
              PEER_CHAR_UI_QUEST_ACTIVE == CHAR_UI_QUEST_ACTIVE);
static_assert(PEER_CHAR_CLASS_PLAYER == CHAR_CLASS_PLAYER_BASE &&
              PEER_CHAR_CLASS_MONSTER == CHAR_CLASS_MONSTER_BASE);

unsigned s_chFlowErrors = 0;
unsigned ChFlowCountErrors(unsigned severity, const wchar*) {
    s_chFlowErrors += severity == LOG_ERROR;
    return 0;
}

// A position record as the peer decoded it: id, x, y, plane.
struct ChFlowPoint {
    float x, y;
    uint32_t plane;
};
ChFlowPoint ChFlowDecode(const std::string& record) {
    ChFlowPoint point = {};
    if (record.size() < 16) return {NAN, NAN, 0};
    memcpy(&point.x, record.data() + 4, 4);
    memcpy(&point.y, record.data() + 8, 4);
    memcpy(&point.plane, record.data() + 12, 4);
    return point;
}

class ChCliFlowTest : public GcTest {
protected:
    void SetUp() override {
        GcTest::SetUp();
        if (HasFatalFailure()) return;
        DdiRecordInstall();
        DdiIdResetContexts();
        m_device = GrDeviceCreate(GR_INTERFACE_RECORD, 0, nullptr); // the current device, for the agent view
        ASSERT_NE(m_device, nullptr);
    }
    void TearDown() override {
        if (m_context) {
            OnGameThread([this] {
                if (m_frames) FrameSystemShutdown();
                AvShutdown();
                AgentClearAll(1);
                MapUnload();
                ModelShutdown();
            });
        } else {
            MsgChannelUnregister(MSG_CHANNEL_GAME, nullptr); // the rows of a client that never started
        }
        GcTest::TearDown();
        if (m_device) HandleClose(m_device);
        DdiRecordUninstall();
    }

    // Logged in and connected to the game peer, the agent and character tables on the game channel before
    // the client starts (as the client's start registers them), the fixture map loaded, the agent world set
    // to it, the agent view started and the player's record filled.
    void Enter() {
        AgMsgRegister();
        CharMsgRegister();
        StartPeers();
        UseFixedServer();
        StartClient();
        ASSERT_TRUE(LogIn());
        std::string error;
        ASSERT_TRUE(PackFixtureMap(m_archive, CH_FLOW_MAP_ID, &error)) << error;
        wchar path[FILE_ID_PATH_CHARS];
        FileIdToPath(CH_FLOW_MAP_ID, path);
        OnGameThread([&] {
            MapLoad(path, 0, nullptr, nullptr);
            MapGetRect(&m_rect);
            AgentSetWorldRect(m_rect);
            AvStartup();
        });
        g_gcRecords.clear();
        const uint8_t requestId[16] = {0x51};
        OnGameThread([&] {
            GcRequestGameServer(0x22, 1, 2, (uint32_t)-3, u"Second Hero", s_chFlowCharacterId, requestId, 9);
        });
        const std::string address = WaitRecord(29).data.substr(56, 24);
        OnGameThread([&] { GcConnectGameServer(11, 12, (const uint8_t*)address.data(), 13, 14, 15); });
        ASSERT_EQ(WaitRecord(30).Word(0), 0u);
        ASSERT_TRUE(PumpUntil([&] { return PeerGameConnected(m_game); }));
    }

    // One frame of the game: the request of the frame, the agent engine's step and the agent view's (the
    // views' queued actions and effects), the peer's steps due, and the client's pass (its flush queue sends
    // what was queued).
    void Frame(const std::function<void()>& request) {
        OnGameThread([&] {
            if (request) request();
            AgentUpdate(CH_FLOW_FRAME_MS);
            AvUpdate(CH_FLOW_FRAME_MS / 1000.0f);
        });
        m_ms += CH_FLOW_FRAME_MS;
        PeerGameScriptRun(m_game, CH_FLOW_START_MS + m_ms);
        Pump(1, CH_FLOW_FRAME_MS);
    }
    MapPoint Shown() {
        MapPoint at = {};
        OnGameThread([&] { AgentGetPosition(&at, CH_FLOW_AGENT); });
        return at;
    }
    // Waits until the peer decoded a message id more than before times; its last record.
    std::string Heard(uint32_t id, unsigned before) {
        const bool heard = PumpUntil(
            [&] {
                unsigned count = 0;
                for (uint32_t each : PeerGameReceived(m_game)) count += each == id;
                return count > before;
            },
            0);
        EXPECT_TRUE(heard) << "message " << id;
        return PeerGameLast(m_game, id);
    }
    unsigned Count(uint32_t id) {
        unsigned count = 0;
        for (uint32_t each : PeerGameReceived(m_game)) count += each == id;
        return count;
    }

    // A frame subscribed to the UI messages the peer's model follows.
    void Subscribe() {
        s_chFlowUi.clear();
        OnGameThread([this] {
            FrameSystemInit(m_device);
            m_frames = true;
            const uint32_t frame = FrameCreate(0, 0, 0, ChFlowUiListener, 0, nullptr);
            for (uint32_t id : PEER_CHAR_UI_WATCHED) FrameSubscribeMsg(frame, id);
        });
    }
    // Plays script frame by frame to its end, then frames until the client broadcast as many of the
    // followed UI messages as the model lists, and a few more for any the model does not list.
    void Play(const std::vector<PeerGameStep>& script, uint32_t endMs, const PeerCharModel& model) {
        s_chFlowUi.clear();
        ASSERT_TRUE(PeerGameScriptStart(m_game, script, CH_FLOW_START_MS + m_ms));
        for (uint32_t ms = 0; ms <= endMs; ms += CH_FLOW_FRAME_MS) Frame(nullptr);
        PumpUntil([&] { return s_chFlowUi.size() >= model.ui.size(); }, 0);
        // Why: the last steps (a death) change the bars but broadcast nothing the model follows; under load
        // they reach the client after the followed messages. The views show them in their frames.
        PumpUntil(
            [&] {
                OnGameThread([] { AvUpdate(CH_FLOW_FRAME_MS / 1000.0f); });
                return HealthHolds(model);
            },
            0);
        for (unsigned i = 0; i < 10; ++i) Frame(nullptr);
    }
    bool HealthHolds(const PeerCharModel& model) {
        bool holds = true;
        OnGameThread([&] {
            for (const auto& [agent, level] : model.levels)
                EXPECT_EQ(CharCliAgentGetLevel(agent), level) << "agent " << agent;
            for (const auto& [agent, professions] : model.professions) {
                EXPECT_EQ(CharCliAgentGetPrimaryProfession(agent), professions.first) << "agent " << agent;
                EXPECT_EQ(CharCliAgentGetSecondaryProfession(agent), professions.second) << "agent " << agent;
            }
            for (const auto& [agent, fraction] : model.health) {
                AvStatRecord stat = {};
                AvGetHealth(agent, &stat);
                holds = holds && std::fabs(stat.fraction - fraction) <= 1e-5f;
            }
        });
        return holds;
    }
    void ExpectModel(const PeerCharModel& model) {
        EXPECT_EQ(s_chFlowUi, model.ui);
        OnGameThread([&] {
            const CharCliContext* context = CharCliGetContext();
            ASSERT_NE(context->playerControlledChar, nullptr);
            EXPECT_EQ(context->playerControlledChar->m_agent, model.controlledAgent);
            for (const auto& [player, agent] : model.playerAgents)
                EXPECT_EQ(CharCliPlayerGetAgent(player), agent);
            for (const auto& [player, name] : model.playerRawNames) {
                const wchar* raw = CharCliPlayerGetNameAlt(player);
                EXPECT_EQ(std::u16string(raw ? raw : u""), name) << "player " << player;
            }
            for (const auto& [agent, name] : model.agentNames) {
                const wchar* coded = CharCliAgentGetName(agent);
                EXPECT_EQ(std::u16string(coded ? coded : u""), name) << "agent " << agent;
            }
            for (const auto& [agent, side] : model.allegiances)
                EXPECT_EQ(CharCliAgentGetAllegiance(agent), side) << "agent " << agent;
            uint32_t quest = 0, map = 0;
            CharQuestMarker marker = {};
            CharCliGetActiveQuest(&quest, &marker, &map);
            EXPECT_EQ(quest, model.activeQuest);
            EXPECT_EQ(marker.x, model.questX);
            EXPECT_EQ(marker.y, model.questY);
            EXPECT_EQ(map, model.questMap);
            for (const auto& [agent, items] : model.equipment)
                for (unsigned prop = 0; prop < items.size(); ++prop)
                    EXPECT_EQ(CharCliAgentGetEquipProp(agent, prop), items[prop]) << "property " << prop;
            for (const auto& [agent, fraction] : model.health) {
                AvStatRecord stat = {};
                AvGetHealth(agent, &stat);
                EXPECT_NEAR(stat.fraction, fraction, 1e-5f) << "agent " << agent;
            }
        });
    }

    // In the map with the player's character, the peer's control script of its agent started.
    void EnterAsTheWalker() {
        ASSERT_NO_FATAL_FAILURE(Enter());
        OnGameThread([] {
            const uint32_t data[CHAR_DATA_WORDS] = {};
            CharCliPlayerSet(CH_FLOW_PLAYER, CH_FLOW_AGENT, data, u"Flow Walker");
        });
        ASSERT_TRUE(
            PeerGameScriptStart(m_game,
                                PeerAgentControlScript(CH_FLOW_AGENT, CHAR_CLASS_PLAYER_BASE + CH_FLOW_PLAYER,
                                                       CH_FLOW_START_X, CH_FLOW_START_Y, CH_FLOW_SCRIPT_MS),
                                CH_FLOW_START_MS));
        PeerGameScriptRun(m_game, CH_FLOW_START_MS);
    }

    HGrDevice m_device = nullptr;
    MathRect m_rect = {};
    uint32_t m_ms = 0;
    bool m_frames = false;
};

TEST_F(ChCliFlowTest, ThePlayersCharacterWalksByKeysAndByClickAndTheServerHearsWhereTheShownWorldHasIt) {
    ASSERT_NO_FATAL_FAILURE(EnterAsTheWalker());
    ASSERT_TRUE(PumpUntil(
        [&] {
            bool controlled = false;
            OnGameThread([&] {
                const CharCliContext* context = CharCliGetContext();
                controlled =
                    context->playerControlledChar && context->playerControlledChar->m_agent == CH_FLOW_AGENT;
            });
            return controlled;
        },
        0))
        << "the peer's character handed to the client";
    OnGameThread([] {
        EXPECT_EQ(CharCliGetContext()->controlledPlayerId, CH_FLOW_PLAYER);
        EXPECT_EQ(AvGetFocusAgent(), CH_FLOW_AGENT);
    });

    // Keys: forward along +x, told once; the walk goes on frame after frame.
    const MapPoint start = Shown();
    for (uint32_t ms = 0; ms < CH_FLOW_KEYS_MS; ms += CH_FLOW_FRAME_MS) {
        const bool first = ms == 0;
        Frame([first] { CharCliMoveDirection({1, 0}, CH_FLOW_KEY_REACH, 1, 0, first); });
    }
    const ChFlowPoint walk = ChFlowDecode(Heard(CHAR_CLI_MOVE_DIRECTION, 0));
    EXPECT_NEAR(walk.x, start.x, 1.0f);
    EXPECT_NEAR(walk.y, start.y, 1.0f);
    const MapPoint walked = Shown();
    EXPECT_GT(walked.x - start.x, 200.0f) << "2 s at up to 200 units a second";
    EXPECT_NEAR(walked.y, start.y, 1.0f);
    // A pass of a frame's length: the send queue flushes only once that much time went by since its last
    // flush, which the walk's last frame may have made.
    OnGameThread([] { CharCliReportPosition(); });
    Pump(1, CH_FLOW_FRAME_MS);
    const ChFlowPoint report = ChFlowDecode(Heard(CHAR_CLI_POSITION_REPORT, 0));
    EXPECT_NEAR(report.x, walked.x, 1.0f);
    EXPECT_NEAR(report.y, walked.y, 1.0f);
    EXPECT_EQ(report.plane, walked.plane);

    // A click halfway back and aside; the character walks there.
    const MapPoint click = {(start.x + walked.x) / 2, start.y + 60, walked.plane, 0};
    Frame([&] { CharCliMoveTo(click); });
    const ChFlowPoint clicked = ChFlowDecode(Heard(CHAR_CLI_MOVE_TO, 0));
    EXPECT_EQ(clicked.x, click.x);
    EXPECT_EQ(clicked.y, click.y);
    for (uint32_t ms = 0; ms < CH_FLOW_CLICK_MS; ms += CH_FLOW_FRAME_MS) Frame(nullptr);
    const MapPoint arrived = Shown();
    EXPECT_NEAR(arrived.x, clicked.x, 1.0f);
    EXPECT_NEAR(arrived.y, clicked.y, 1.0f);
    OnGameThread([] { CharCliReportPosition(); });
    Pump(1, CH_FLOW_FRAME_MS);
    const ChFlowPoint second = ChFlowDecode(Heard(CHAR_CLI_POSITION_REPORT, 1));
    EXPECT_NEAR(second.x, arrived.x, 1.0f);
    EXPECT_NEAR(second.y, arrived.y, 1.0f);
    EXPECT_EQ(Count(CHAR_CLI_MOVE_DIRECTION), 1u);
    EXPECT_EQ(Count(CHAR_CLI_MOVE_TO), 1u);
    EXPECT_EQ(Count(CHAR_CLI_POSITION_REPORT), 2u);
}

TEST_F(ChCliFlowTest, TheServerHearsOfTheShownTargetOnlyWhenItChanges) {
    ASSERT_NO_FATAL_FAILURE(EnterAsTheWalker());
    ASSERT_TRUE(PumpUntil(
        [&] {
            bool shown = false;
            OnGameThread([&] { shown = AvCharExists(CH_FLOW_AGENT); });
            return shown;
        },
        0))
        << "the peer's character has its view";

    // Message 193 carries the shown target and its secondary, and only a change of that pair sends it.
    Frame([] { AvSelectSetManual(CH_FLOW_AGENT); });
    std::string record = Heard(CHAR_CLI_SELECT_REPORT, 0);
    ASSERT_EQ(record.size(), 12u);
    uint32_t shown = 0, secondary = 9;
    memcpy(&shown, record.data() + 4, 4);
    memcpy(&secondary, record.data() + 8, 4);
    EXPECT_EQ(shown, CH_FLOW_AGENT);
    EXPECT_EQ(secondary, 0u);
    Frame([] { AvSelectSetManual(CH_FLOW_AGENT); }); // the same pair
    Frame([] { AvSelectSetManual(0); });
    record = Heard(CHAR_CLI_SELECT_REPORT, 1);
    ASSERT_EQ(record.size(), 12u);
    memcpy(&shown, record.data() + 4, 4);
    EXPECT_EQ(shown, 0u);
    for (unsigned i = 0; i < 4; ++i) Frame(nullptr);
    EXPECT_EQ(Count(CHAR_CLI_SELECT_REPORT), 2u);
}

TEST_F(ChCliFlowTest, TheDemoCharactersMapEntryAndFightLeaveTheClientKnowingWhatThePeersModelSays) {
    ASSERT_NO_FATAL_FAILURE(Enter());
    Subscribe();
    ASSERT_NO_FATAL_FAILURE(Play(PeerCharEntryScript(), PEER_CHAR_ENTRY_END, PeerCharEntryModel()));
    ExpectModel(PeerCharEntryModel());
    ASSERT_NO_FATAL_FAILURE(Play(PeerCharFightScript(), PEER_CHAR_FIGHT_END, PeerCharFightModel()));
    ExpectModel(PeerCharFightModel());
}

// The peer's records read along the client's own descriptions give what the builder was handed.
TEST(ChCliFlowRecord, ThePeersRecordsReadBackAlongTheClientsDescriptions) {
    const PeerGameStep join = PeerCharRecord(CHAR_SRV_PLAYER_JOIN)
                                  .Word(2)
                                  .Word(1)
                                  .Word(0x00030205)
                                  .Word(2)
                                  .Word(7)
                                  .Word(8)
                                  .Text(u"Wanderer")
                                  .Step(40);
    EXPECT_EQ(join.timeMs, 40u);
    EXPECT_TRUE(join.words.empty());
    ASSERT_EQ(join.record.size(), MsgChannelCalcMaxBytes(CHAR_SRV_PLAYER_JOIN_CMDS, 8, 4096));
    CCharMsgFields f(join.record.data(), CHAR_SRV_PLAYER_JOIN_CMDS);
    for (uint32_t value : {2u, 1u, 0x00030205u, 2u, 7u, 8u}) EXPECT_EQ(f.Word(), value);
    EXPECT_EQ(std::u16string(f.Text()), u"Wanderer");

    const PeerGameStep entries = PeerCharRecord(CHAR_SRV_ENTRY_LIST)
                                     .Word(9)
                                     .Repeat(2)
                                     .Word(1)
                                     .Word(2)
                                     .Word(3)
                                     .Word(4)
                                     .Word(5)
                                     .Word(6)
                                     .Word(7)
                                     .Word(8)
                                     .Word(9)
                                     .Word(10)
                                     .Step(0);
    ASSERT_FALSE(entries.record.empty());
    CCharMsgFields e(entries.record.data(), CHAR_SRV_ENTRY_LIST_CMDS);
    EXPECT_EQ(e.Word(), 9u);
    ASSERT_EQ(e.Repeat(), 2u);
    for (unsigned r = 0; r < 2; ++r) {
        e.Repetition(r);
        for (uint32_t i = 1; i <= 5; ++i) EXPECT_EQ(e.Word(), 5 * r + i);
    }

    const PeerGameStep lists = PeerCharRecord(CHAR_SRV_NPC_COMPOSITE).Word(7).Words({0x301, 0x302}).Step(0);
    CCharMsgFields l(lists.record.data(), CHAR_SRV_NPC_COMPOSITE_CMDS);
    EXPECT_EQ(l.Word(), 7u);
    const uint32_t* values = nullptr;
    ASSERT_EQ(l.Words(&values), 2u);
    EXPECT_EQ(values[0], 0x301u);
    EXPECT_EQ(values[1], 0x302u);
}

// The steps of script whose record is message id, read along its description.
template <size_t N>
std::vector<std::string> ChFlowRecords(const std::vector<PeerGameStep>& script, const uint32_t (&cmds)[N]) {
    std::vector<std::string> records;
    for (const PeerGameStep& step : script)
        if (step.record.size() >= 4 && !memcmp(step.record.data(), cmds, 4)) records.push_back(step.record);
    return records;
}

// Every model file, skin and part the demo's creature class, lever and item on the ground name is one the
// file server serves (the composite fixture's and the item art's): a file it lacks shows as the model
// engine's stand-in box.
TEST(ChCliFlowContent, TheDemoCreaturesAndLeverNameFilesTheFileServerServes) {
    std::vector<PackCpsFile> figures;
    std::string error;
    ASSERT_TRUE(PackCpsServedFiles(&figures, &error)) << error;
    const std::vector<std::pair<uint32_t, std::vector<uint8_t>>> itemArt = PackItemArtServedFiles();
    ASSERT_FALSE(itemArt.empty());
    const auto isServed = [&](uint32_t fileId) {
        return std::any_of(figures.begin(), figures.end(),
                           [&](const PackCpsFile& f) { return f.fileId == fileId; }) ||
               std::any_of(itemArt.begin(), itemArt.end(), [&](const auto& f) { return f.first == fileId; });
    };
    // The foe's class in the entry, the friendly creature's own in the company.
    const std::pair<std::vector<PeerGameStep>, uint32_t> creatures[] = {
        {PeerCharEntryScript(), PEER_CHAR_FOE_CLASS}, {PeerCompanyScript(), PEER_COMPANY_ALLY_CLASS}};
    for (const auto& [script, index] : creatures) {
        const std::vector<std::string> classes = ChFlowRecords(script, CHAR_SRV_NPC_DEFINE_CMDS);
        ASSERT_EQ(classes.size(), 1u);
        CCharMsgFields define(classes[0].data(), CHAR_SRV_NPC_DEFINE_CMDS);
        EXPECT_EQ(define.Word(), index);
        const uint32_t model = define.Word(), skin = define.Word();
        EXPECT_TRUE(isServed(model)) << "model file " << model;
        EXPECT_TRUE(isServed(skin)) << "skin file " << skin;
        const std::vector<std::string> parts = ChFlowRecords(script, CHAR_SRV_NPC_COMPOSITE_CMDS);
        ASSERT_EQ(parts.size(), 1u);
        CCharMsgFields composite(parts[0].data(), CHAR_SRV_NPC_COMPOSITE_CMDS);
        EXPECT_EQ(composite.Word(), index);
        const uint32_t* ids = nullptr;
        const unsigned count = composite.Words(&ids);
        EXPECT_GT(count, 0u);
        for (unsigned i = 0; i < count; ++i) EXPECT_TRUE(isServed(ids[i])) << "part file " << ids[i];
    }
    const std::vector<std::string> kinds = ChFlowRecords(PeerCompanyScript(), GADGET_SRV_KIND_SET_CMDS);
    ASSERT_EQ(kinds.size(), 1u);
    CCharMsgFields kind(kinds[0].data(), GADGET_SRV_KIND_SET_CMDS);
    EXPECT_EQ(kind.Word(), PEER_COMPANY_GADGET_KIND);
    const uint32_t lever = kind.Word();
    EXPECT_TRUE(isServed(lever)) << "lever model " << lever;
    // And the model of the item that lies on the ground.
    unsigned grounded = 0;
    for (const std::string& record : ChFlowRecords(PeerItemScriptAll(), ITEM_SRV_GENERAL_DETAILS_CMDS)) {
        CCharMsgFields item(record.data(), ITEM_SRV_GENERAL_DETAILS_CMDS);
        if (item.Word() != PEER_ITEM_DROPPED) continue;
        ++grounded;
        const uint32_t model = item.Word();
        EXPECT_TRUE(isServed(model)) << "ground item model " << model;
    }
    EXPECT_EQ(grounded, 1u);
}

// The demo character wears in the game the composite pieces its stored summary names, in the summary's order
// (equipment slots 4, 2, 6, 3, 5) and dyes: the client writes the summary anew on leaving a game from those
// slots' composite pieces, and pieces the game never put on came back as a summary without equipment.
TEST(ChCliFlowContent, TheDemoCharacterWearsInTheGameThePiecesItsSummaryNames) {
    const std::vector<std::string> equipAll = ChFlowRecords(PeerCharEntryScript(), CHAR_SRV_EQUIP_ALL_CMDS);
    ASSERT_EQ(equipAll.size(), 1u);
    CCharMsgFields equip(equipAll[0].data(), CHAR_SRV_EQUIP_ALL_CMDS);
    EXPECT_EQ(equip.Word(), PEER_CHAR_AGENT);
    uint32_t bySlot[9];
    for (uint32_t& item : bySlot) item = equip.Word();
    struct Worn {
        uint32_t file, colour, flags;
    };
    std::map<uint32_t, Worn> worn;
    for (const std::string& record : ChFlowRecords(PeerCharWornItemScript(), ITEM_SRV_GENERAL_DETAILS_CMDS)) {
        CCharMsgFields item(record.data(), ITEM_SRV_GENERAL_DETAILS_CMDS);
        const uint32_t id = item.Word(), file = item.Word();
        item.Word(); // type
        item.Word(); // dye byte
        const uint32_t colour = item.Word();
        item.Word(); // formula
        item.Word();
        worn[id] = {file, colour, item.Word()};
    }
    std::vector<std::pair<uint32_t, uint32_t>> inGame;
    for (unsigned slot : {4u, 2u, 6u, 3u, 5u}) {
        const auto found = worn.find(bySlot[slot]);
        if (found != worn.end() && (found->second.flags & PEER_ITEM_FLAG_COMPOSITE))
            inGame.emplace_back(found->second.file & 0xFFFF, found->second.colour & 0xFFFF);
    }
    const std::vector<uint8_t> summary = PeerSummaryDemo();
    ASSERT_GT(summary.size(), 32u);
    std::vector<std::pair<uint32_t, uint32_t>> stored;
    for (unsigned i = 0; i < summary[32] && 37 + 5 * i + 4 < summary.size(); ++i) {
        const uint8_t* entry = &summary[37 + 5 * i];
        stored.emplace_back(entry[0] | entry[1] << 8, entry[2] | entry[3] << 8);
    }
    EXPECT_FALSE(stored.empty());
    EXPECT_EQ(inGame, stored);
}

// A record its description cannot carry is refused whole, with an Error line, before anything is sent.
TEST_F(ChCliFlowTest, AScriptWithARecordItsDescriptionCannotCarryIsRefused) {
    ASSERT_NO_FATAL_FAILURE(Enter());
    const std::u16string longName(32, u'x');
    const struct {
        const char* what;
        PeerGameStep step;
    } cases[] = {
        {"a text without room for its terminator",
         PeerCharRecord(CHAR_SRV_AGENT_NAME).Word(5).Text(longName).Step(0)},
        {"a list above its room",
         PeerCharRecord(CHAR_SRV_NPC_COMPOSITE).Word(7).Words(std::vector<uint32_t>(9, 1)).Step(0)},
        {"a uint8 value of 256", PeerCharRecord(CHAR_SRV_UI_FIFTHS).Word(256).Word(1).Step(0)},
        {"a uint16 value of 65,536", PeerCharRecord(CHAR_SRV_PLAYER_VALUE).Word(0x10000).Word(1).Step(0)},
        {"a field of the wrong kind", PeerCharRecord(CHAR_SRV_AGENT_NAME).Text(u"x").Step(0)},
        {"a field left out", PeerCharRecord(CHAR_SRV_STATUS).Word(5).Step(0)},
        {"a field too many", PeerCharRecord(CHAR_SRV_STATUS).Word(5).Word(0).Word(1).Step(0)},
        {"fewer repetitions than the count", PeerCharRecord(CHAR_SRV_ENTRY_LIST)
                                                 .Word(1)
                                                 .Repeat(2)
                                                 .Word(1)
                                                 .Word(2)
                                                 .Word(3)
                                                 .Word(4)
                                                 .Word(5)
                                                 .Step(0)},
        {"a repeat count above its room", PeerCharRecord(CHAR_SRV_ENTRY_LIST).Word(1).Repeat(33).Step(0)},
        {"an id without a description", PeerCharRecord(85).Step(0)},
        {"a client message's id", PeerCharRecord(CHAR_CLI_MOVE_TO).Step(0)},
        {"words and a record",
         {0, {AG_SRV_TIME_ELAPSED, 100}, PeerCharRecord(CHAR_SRV_MAP_READY).Step(0).record}},
    };
    LogAddHandler(ChFlowCountErrors);
    for (const auto& c : cases) {
        s_chFlowErrors = 0;
        EXPECT_FALSE(PeerGameScriptStart(m_game, {PeerCharRecord(CHAR_SRV_MAP_READY).Step(0), c.step}, m_ms))
            << c.what;
        EXPECT_EQ(s_chFlowErrors, 1u) << c.what;
        EXPECT_EQ(PeerGameScriptRun(m_game, m_ms), 0u) << c.what;
    }
    LogRemoveHandler(ChFlowCountErrors);
    EXPECT_TRUE(PeerGameScriptStart(m_game, PeerCharEntryScript(), m_ms)) << "the entry fits";
    EXPECT_TRUE(PeerGameScriptStart(m_game, PeerCharFightScript(), m_ms)) << "the fight fits";
}

} // namespace
