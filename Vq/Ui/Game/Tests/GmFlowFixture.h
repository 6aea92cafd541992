// GmFlowFixture.h: the game UI's flow tests against the game peer over loopback on the fixture map: the
// client logged in as the demo character, connected to the game peer, the map loaded and the agent view
// started; frames step the agents and the peer's script on the fake clock. Shared by the flow tests of the
// game folder (VqUiFlowTests).
#pragma once

#include "Vq/Net/Cli/Tests/GcTestSupport.h"

#include "Engine/Agent/AgMsg.h"
#include "Engine/Agent/Agent.h"
#include "Engine/Frame/FrameLocal.h"
#include "Engine/Gr/DdiId.h"
#include "Engine/Gr/DdiRecord.h"
#include "Engine/Map/Map.h"
#include "Engine/Model/Model.h"
#include "Net/Peers/PeerCharScript.h"
#include "Tools/Pack/PackZones.h"
#include "Vq/AgentView/AgentView.h"
#include "Vq/Char/CharMsg.h"
#include "Vq/Char/Cli/CharCli.h"
#include "Vq/Mission/MissionCli.h"
#include "Vq/Pref/Pref.h"
#include "Vq/Pref/PrefLocal.h"
#include "Vq/Pref/Tests/PrefQuietSeams.h"

#include <cstring>
#include <vector>

namespace {

constexpr uint32_t GM_FLOW_MAP_ID = 0x6100;
constexpr uint32_t GM_FLOW_FRAME_MS = 16;
constexpr uint32_t GM_FLOW_START_MS = 0x40000; // the peer's script clock at the start
const uint8_t s_gmFlowCharacterId[16] = {0xA2, 0xA2, 0xA2, 0xA2, 0xA2, 0xA2, 0xA2, 0xA2,
                                         0xA2, 0xA2, 0xA2, 0xA2, 0xA2, 0xA2, 0xA2, 0xA2};

class GmFlowTest : public GcTest {
protected:
    void SetUp() override {
        GcTest::SetUp();
        if (HasFatalFailure()) return;
        DdiRecordInstall();
        DdiIdResetContexts();
        m_device = GrDeviceCreate(GR_INTERFACE_RECORD, 0, nullptr); // the current device, for the agent view
        ASSERT_NE(m_device, nullptr);
        // Why each test starts its own preference store: the HUD's pieces and the agent view read it, and a
        // store left by an earlier test (or reset by one) must not decide what this one sees.
        PrefResetForTest();
        // Why each test starts without forms: the form table outlives the toolkit, and the view's form that
        // an earlier test loaded would place the HUD windows of a test that draws without it.
        FrameFormTestReset();
        m_prefSeams = PrefQuietSeams();
        m_prefSeams.localCopyPath = u"GmFlowTestMissing.dat";
        PrefSetSeams(&m_prefSeams);
    }
    void TearDown() override {
        if (m_context) {
            OnGameThread([] {
                AvShutdown();
                AgentClearAll(1);
                MapUnload();
                ModelShutdown();
            });
        } else {
            MsgChannelUnregister(MSG_CHANNEL_GAME, nullptr);
        }
        GcTest::TearDown();
        if (m_device) HandleClose(m_device);
        DdiRecordUninstall();
        PrefResetForTest();
        PrefSetSeams(nullptr);
        FrameFormTestReset();
    }

    // Logged in and connected to the game peer on the fixture map, the agent view started.
    void Enter() {
        MissionCliRegisterMessages(); // the game modules' rows, the gadgets' among them
        AgMsgRegister();
        CharMsgRegister();
        StartPeers();
        UseFixedServer();
        StartClient();
        ASSERT_TRUE(LogIn());
        std::string error;
        ASSERT_TRUE(PackFixtureMap(m_archive, GM_FLOW_MAP_ID, &error)) << error;
        wchar path[FILE_ID_PATH_CHARS];
        FileIdToPath(GM_FLOW_MAP_ID, path);
        OnGameThread([&] {
            MapLoad(path, 0, nullptr, nullptr);
            MathRect rect;
            MapGetRect(&rect);
            AgentSetWorldRect(rect);
            AvStartup();
            PrInitialize();
        });
        g_gcRecords.clear();
        const uint8_t requestId[16] = {0x51};
        OnGameThread([&] {
            GcRequestGameServer(0x22, 1, 2, (uint32_t)-3, u"Second Hero", s_gmFlowCharacterId, requestId, 9);
        });
        const std::string address = WaitRecord(29).data.substr(56, 24);
        OnGameThread([&] { GcConnectGameServer(11, 12, (const uint8_t*)address.data(), 13, 14, 15); });
        ASSERT_EQ(WaitRecord(30).Word(0), 0u);
        ASSERT_TRUE(PumpUntil([&] { return PeerGameConnected(m_game); }));
    }
    // Steps (the caller's frame) until done, read on the game thread, holds, where done waits on the peer's
    // answer or on another thread (art loaded in the background): a handshake with those threads instead of a
    // bound on the fake clock. Why: a few frames on the fake clock pass in a moment of real time, and a loaded
    // machine can starve the peer's I/O workers far longer. One step a turn of PumpUntil (it asks done before
    // and after its pass, then yields), and none once done holds. A check that depends on the frames' time
    // after the wait measures from the clock as the wait left it.
    bool StepUntilAnswered(const std::function<bool()>& done, const std::function<void()>& step) {
        bool stepNow = true;
        return PumpUntil(
            [&] {
                bool held = false;
                OnGameThread([&] { held = done(); });
                if (held) return true;
                if (stepNow) step();
                stepNow = !stepNow;
                return false;
            },
            0);
    }
    void Frame() {
        OnGameThread([] {
            AgentUpdate(GM_FLOW_FRAME_MS);
            AvUpdate(GM_FLOW_FRAME_MS / 1000.0f);
        });
        m_ms += GM_FLOW_FRAME_MS;
        PeerGameScriptRun(m_game, GM_FLOW_START_MS + m_ms);
        Pump(1, GM_FLOW_FRAME_MS);
    }
    unsigned Count(uint32_t id) {
        unsigned count = 0;
        for (uint32_t each : PeerGameReceived(m_game)) count += each == id;
        return count;
    }
    // The peer's last record of id once it arrived, as words after the id.
    std::vector<uint32_t> Heard(uint32_t id) {
        EXPECT_TRUE(PumpUntil([&] { return Count(id) > 0; }, GM_FLOW_FRAME_MS)) << "message " << id;
        const std::string record = PeerGameLast(m_game, id);
        std::vector<uint32_t> words;
        for (size_t at = 4; at + 4 <= record.size(); at += 4) {
            uint32_t word;
            memcpy(&word, record.data() + at, 4);
            words.push_back(word);
        }
        return words;
    }

    // The peer's map entry played until the hostile creature has its view.
    void MeetFoe() {
        ASSERT_TRUE(PeerGameScriptStart(m_game, PeerCharEntryScript(), GM_FLOW_START_MS + m_ms));
        for (uint32_t ms = 0; ms <= PEER_CHAR_ENTRY_END + 200; ms += GM_FLOW_FRAME_MS) Frame();
        ASSERT_TRUE(PumpUntil(
            [&] {
                bool ready = false;
                OnGameThread([&] { ready = AvValidate(PEER_CHAR_FOE); });
                if (!ready) Frame();
                return ready;
            },
            0))
            << "the foe's view";
    }

    HGrDevice m_device = nullptr;
    uint32_t m_ms = 0;
    PrefSeams m_prefSeams; // Why a member: the preferences keep a pointer to their seams
};

} // namespace
