// GameFlowTest.h: what the game modules' flow tests share: the client logged in to the account peer
// and connected to the game peer with the game modules' rows on the game channel (as the client's start
// registers them), a frame that keeps the UI messages a test follows, the peer's scripts played at once and
// the records the peer kept of what the client sent.
#pragma once

#include "Vq/Net/Cli/Tests/GcTestSupport.h"

#include "Engine/Frame/Frame.h"
#include "Engine/Gr/DdiId.h"
#include "Engine/Gr/DdiRecord.h"
#include "Vq/AgentView/AvModules.h"
#include "Vq/Mission/Cli/MissionCli.h"
#include "Vq/Mission/Cli/MissionCliMsg.h"
#include "Vq/Mission/MissionCli.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <ostream>
#include <string>
#include <vector>

// A UI message as the followed frame saw it: its id, the words of its record the test reads and a text the
// record pointed to, copied during the broadcast (the record and its texts live only that long).
struct GameFlowUi {
    uint32_t id;
    std::vector<uint32_t> words;
    std::u16string text;
    bool operator==(const GameFlowUi&) const = default;
};

inline void PrintTo(const GameFlowUi& ui, std::ostream* out) {
    *out << std::hex << "{0x" << ui.id << std::dec << ",";
    for (uint32_t word : ui.words) *out << " " << word;
    *out << ", \"" << std::string(ui.text.begin(), ui.text.end()) << "\"}";
}

class GameFlowTest : public GcTest {
protected:
    static constexpr uint32_t FRAME_MS = 16;
    static constexpr uint32_t SCRIPT_START_MS = 0x40000; // the peer's script clock at a script's start
    static constexpr uint32_t PLAYER_ID = 7;             // the player's id in the map information
    static constexpr uint32_t MISSION = 148;

    void SetUp() override {
        GcTest::SetUp();
        if (HasFatalFailure()) return;
        s_current = this;
        DdiRecordInstall();
        DdiIdResetContexts();
        m_device = GrDeviceCreate(GR_INTERFACE_RECORD, 0, nullptr); // the current device, for the frames
        ASSERT_NE(m_device, nullptr);
    }
    void TearDown() override {
        if (m_context) {
            OnGameThread([this] {
                if (m_frames) FrameSystemShutdown();
                StopWorld();
            });
        } else {
            MsgChannelUnregister(MSG_CHANNEL_GAME, nullptr); // the rows of a client that never started
        }
        GcTest::TearDown();
        if (m_device) HandleClose(m_device);
        DdiRecordUninstall();
        s_current = nullptr;
    }

    // What a test adds: rows registered beside the game modules' before the client starts; the world set up
    // on the game thread once logged in, and taken down before the client stops.
    virtual void RegisterMore() {}
    virtual void StartWorld() {}
    virtual void StopWorld() {}
    // Reads a followed UI message's record (msg: the broadcast's parameter); by default the id alone.
    virtual GameFlowUi ReadUi(uint32_t id, uintptr_t) { return {id, {}, {}}; }

    // Logged in and connected to the game peer, a frame subscribed to the watched UI messages, and the map
    // information (409, the player PLAYER_ID on mission MISSION) played.
    void Enter(std::initializer_list<uint32_t> watched) {
        StartLoggedIn(watched);
        if (HasFatalFailure()) return;
        EnterGameServer();
    }
    // The first half of Enter: logged in, the world started and the frame subscribed; no game server yet.
    void StartLoggedIn(std::initializer_list<uint32_t> watched,
                       const PeerAuthOptions& authOptions = PeerAuthOptions{7, 99}) {
        MissionCliRegisterMessages();
        RegisterMore();
        StartPeers(PeerGameOptions{}, authOptions);
        UseFixedServer();
        StartClient();
        ASSERT_TRUE(LogIn());
        OnGameThread([&] {
            StartWorld();
            FrameSystemInit(m_device);
            m_frames = true;
            const uint32_t frame = FrameCreate(0, 0, 0, Listener, 0, nullptr);
            for (uint32_t id : watched) FrameSubscribeMsg(frame, id);
        });
        g_gcRecords.clear();
    }
    // The second half: the game server asked for and connected to by hand, and the map information played.
    void EnterGameServer() {
        const uint8_t characterId[16] = {0xA2, 0xA2, 0xA2, 0xA2, 0xA2, 0xA2, 0xA2, 0xA2,
                                         0xA2, 0xA2, 0xA2, 0xA2, 0xA2, 0xA2, 0xA2, 0xA2};
        const uint8_t requestId[16] = {0x51};
        OnGameThread([&] {
            GcRequestGameServer(0x22, 1, 2, (uint32_t)-3, u"Second Hero", characterId, requestId, 9);
        });
        const std::string address = WaitRecord(29).data.substr(56, 24);
        OnGameThread([&] { GcConnectGameServer(11, 12, (const uint8_t*)address.data(), 13, 14, 15); });
        ASSERT_EQ(WaitRecord(30).Word(0), 0u);
        ASSERT_TRUE(PumpUntil([&] { return PeerGameConnected(m_game); }));
        const PeerGameStep mapInfo = PeerCharRecord(MISSION_SRV_MAP_INFO)
                                         .Word(PLAYER_ID)
                                         .Word(MISSION)
                                         .Word(MISSION_MAP_GAME)
                                         .Word(1)
                                         .Word(0)
                                         .Word(0)
                                         .Step(0);
        ASSERT_TRUE(PeerGameScriptStart(m_game, {mapInfo}, SCRIPT_START_MS));
        PeerGameScriptRun(m_game, SCRIPT_START_MS);
        ASSERT_TRUE(PumpUntil([&] {
            uint32_t player = 0;
            OnGameThread([&] { player = MissionCliGetPlayerId(); });
            return player == PLAYER_ID;
        }));
        m_ui.clear();
    }

    // Plays script (every step at time 0) at once, then passes of the client until the frame recorded
    // uiCount UI messages since.
    void Play(const std::vector<PeerGameStep>& script, size_t uiCount) {
        m_ui.clear();
        ASSERT_TRUE(PeerGameScriptStart(m_game, script, SCRIPT_START_MS));
        PeerGameScriptRun(m_game, SCRIPT_START_MS);
        EXPECT_TRUE(PumpUntil([&] { return m_ui.size() >= uiCount; }, FRAME_MS))
            << m_ui.size() << " of " << uiCount;
    }
    // Passes of the client until the frame recorded count UI messages of id since the last clear.
    bool SawUi(uint32_t id, size_t count = 1) {
        return PumpUntil([&] { return UiCount(id) >= count; }, FRAME_MS);
    }
    size_t UiCount(uint32_t id) const {
        return (size_t)std::count_if(m_ui.begin(), m_ui.end(),
                                     [id](const GameFlowUi& ui) { return ui.id == id; });
    }
    // The UI messages of id recorded since the last clear.
    std::vector<GameFlowUi> UiOf(uint32_t id) const {
        std::vector<GameFlowUi> found;
        for (const GameFlowUi& ui : m_ui)
            if (ui.id == id) found.push_back(ui);
        return found;
    }
    // Waits until the peer decoded message id count times in all; its last record.
    std::string Heard(uint32_t id, unsigned count = 1) {
        const bool heard = PumpUntil([&] { return HeardCount(id) >= count; }, FRAME_MS);
        EXPECT_TRUE(heard) << "message " << id << " " << count << " times";
        return PeerGameLast(m_game, id);
    }
    unsigned HeardCount(uint32_t id) const {
        const std::vector<uint32_t> ids = PeerGameReceived(m_game);
        return (unsigned)std::count(ids.begin(), ids.end(), id);
    }

    // A record as the peer keeps it: 32-bit words, then a text field's block of chars UTF-16 units.
    static std::string Words(std::initializer_list<uint32_t> words) {
        std::string record;
        for (uint32_t word : words) record.append((const char*)&word, 4);
        return record;
    }
    static std::string TextBlock(const std::u16string& text, unsigned chars) {
        std::u16string block = text;
        block.resize(chars, 0);
        return std::string((const char*)block.data(), 2 * block.size());
    }

    HGrDevice m_device = nullptr;
    bool m_frames = false;
    std::vector<GameFlowUi> m_ui;

private:
    static int32_t Listener(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
        if (hdr->msgId < FRAME_MSG_EX) return FrameCallBaseProc(hdr, msg, result);
        if (s_current) s_current->m_ui.push_back(s_current->ReadUi(hdr->msgId, msg));
        return 0;
    }
    static inline GameFlowTest* s_current = nullptr;
};
