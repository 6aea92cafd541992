// MissionCliTravelFlowTest.cpp: map travel against the account and game peers over loopback on the fake
// clock: a travel request granted and connected, the ready message after the map information, the map load
// and its manifest ending in 136; a redirect to a second game peer; travels the account peer refuses; and the
// close from the server's side resetting the state.
#include "Vq/Mission/Tests/GameFlowTest.h"

#include "Vq/Mission/Cli/MissionCliManifest.h"
#include "Vq/Mission/Cli/MissionCliTravel.h"
#include "Vq/UiMsg/UiMsg.h"

namespace {

// The link replacements below capture nothing, so what they see is kept at file scope. Each
// downloadQueueFiles call adds one entry, so the size tells how many calls there were. StartWorld
// clears both variables, otherwise one test would read what an earlier one left.
std::vector<std::vector<uint32_t>> s_flowQueued;
// The callback last given to downloadWhenIdle, or null when there is none or it was removed. The
// fake never calls it; a test does, and so decides when the downloads count as finished.
void (*s_flowCompletion)() = nullptr;

// Runs the mission module against the fixture's peers with its download and language links
// replaced. Helpers that use ASSERT leave only themselves on a failure, so the tests wrap them in
// ASSERT_NO_FATAL_FAILURE to stop as well.
class MissionCliTravelFlowTest : public GameFlowTest {
protected:
    void StartWorld() override {
        g_missionCliTravelLinks.downloadQueueFiles = [](uint32_t count, const uint32_t* ids, uint32_t) {
            s_flowQueued.emplace_back(ids, ids + count);
        };
        g_missionCliTravelLinks.downloadWhenIdle = [](void (*proc)(), uint32_t) { s_flowCompletion = proc; };
        g_missionCliTravelLinks.downloadRemoveCallback = [](void (*)()) { s_flowCompletion = nullptr; };
        g_missionCliTravelLinks.downloadCancelTracked = [] {};
        g_missionCliTravelLinks.downloadIsLoadingScreenActive = [] { return 0u; };
        // Two different answers, 4 for use 0 and 2 for any other, so a swapped pair would show in
        // the ready message, which is expected to carry 4, 2.
        g_missionCliTravelLinks.interfaceLanguage = [](uint32_t use) { return use ? 2u : 4u; };
        s_flowQueued.clear();
        s_flowCompletion = nullptr;
        const uint8_t id[16] = {0xA2, 0xA2, 0xA2, 0xA2, 0xA2, 0xA2, 0xA2, 0xA2,
                                0xA2, 0xA2, 0xA2, 0xA2, 0xA2, 0xA2, 0xA2, 0xA2};
        MissionCliSetCharacterId(id);
        MissionCliSetPlayerName(u"Second Hero");
        MissionCliAttach();
    }
    void StopWorld() override {
        // Detach comes first so that it still runs against the fakes. The links are global and
        // would otherwise stay replaced for later tests in the process.
        MissionCliDetach();
        g_missionCliTravelLinks = MissionCliTravelDefaultLinks();
    }
    // The frame takes every map the mission module asks it to load.
    GameFlowUi ReadUi(uint32_t id, uintptr_t msg) override {
        if (id == UI_MSG_MAP_LOAD) {
            // The answer goes back through the pointer in the message; 1 accepts the map.
            const auto* load = (const UiMsgMapLoad*)msg;
            *load->result = 1;
            return {id, {load->mission}, load->mapFile};
        }
        if (id == UI_MSG_MAP_CONNECT_RESULT) return {id, {((const UiMsgMapConnectResult*)msg)->result}, {}};
        if (id == UI_MSG_GAME_DISCONNECTED) return {id, {*(const uint32_t*)msg}, {}};
        // Other messages, such as UI_MSG_MAP_CONNECTING, are kept by id alone, with no words.
        return {id, {}, {}};
    }

    void Start(const PeerAuthOptions& options = PeerAuthOptions{7, 99}) {
        ASSERT_NO_FATAL_FAILURE(StartLoggedIn(
            {UI_MSG_MAP_LOAD, UI_MSG_MAP_CONNECT_RESULT, UI_MSG_MAP_CONNECTING, UI_MSG_GAME_DISCONNECTED},
            options));
    }
    // Travels by game type and waits for the game peer's encrypted connection.
    void Travel() {
        // Client calls go through OnGameThread, while the waits and checks stay on the test's
        // side.
        OnGameThread([] { MissionCliTravelTo(1, nullptr); });
        ASSERT_EQ(WaitRecord(29).Word(0), 0u);
        ASSERT_EQ(WaitRecord(30).Word(0), 0u);
        ASSERT_TRUE(PumpUntil([&] { return PeerGameConnected(m_game); }));
    }
    // The script is started and run at the same script time, and the tests build their steps with
    // Step(0), so nothing has to wait for a later run.
    void Send(std::vector<PeerGameStep> steps) {
        ASSERT_TRUE(PeerGameScriptStart(m_game, steps, SCRIPT_START_MS));
        PeerGameScriptRun(m_game, SCRIPT_START_MS);
    }
    // The message that makes the client send MISSION_CLI_READY. Both the first game peer and the
    // redirect's second one use it.
    static PeerGameStep MapInfo() {
        return PeerCharRecord(MISSION_SRV_MAP_INFO)
            .Word(PLAYER_ID)
            .Word(MISSION)
            .Word(MISSION_MAP_GAME)
            .Word(1)
            .Word(0)
            .Word(0)
            .Step(0);
    }
    uint32_t Connected() {
        // Captured by reference and read right after, so the lambda must have run by the time
        // OnGameThread returns.
        uint32_t connected = 0;
        OnGameThread([&] { connected = MissionCliIsConnected(); });
        return connected;
    }
};

TEST_F(MissionCliTravelFlowTest, TravelConnectsSendsReadyAndTheMapsManifestEndsIn136) {
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_NO_FATAL_FAILURE(Travel());
    EXPECT_EQ(Connected(), 1u);
    // Being connected is not enough for the ready message; it must wait for the map information.
    EXPECT_EQ(HeardCount(MISSION_CLI_READY), 0u);
    ASSERT_NO_FATAL_FAILURE(Send({MapInfo()}));
    const std::string ready = Heard(MISSION_CLI_READY);
    ASSERT_GE(ready.size(), 12u);
    // Skips the first four bytes and compares the next two 32-bit words, hence the size check for
    // 12.
    EXPECT_EQ(ready.substr(4, 8), Words({4, 2}));
    // The map load, then the map's manifest: file ids 900, 901, 1157.
    std::vector<uint8_t> list = {3, 0, 0x84, 3, 0, 0, 0, 254, 1, 0};
    // The manifest data lies between phase 1 and phase 0, and the start message follows once the
    // list is complete.
    ASSERT_NO_FATAL_FAILURE(Send({
        PeerCharRecord(MISSION_SRV_MAP_LOAD)
            .Word(0x1234)
            .Pair(10, 20)
            .Word(0)
            .Word(0)
            .Word(5)
            .Block({})
            .Step(0),
        PeerCharRecord(MISSION_SRV_MANIFEST_PHASE).Word(1).Step(0),
        PeerCharRecord(MISSION_SRV_MANIFEST_DATA).Bytes(list).Step(0),
        PeerCharRecord(MISSION_SRV_MANIFEST_PHASE).Word(0).Step(0),
        PeerCharRecord(MISSION_SRV_MANIFEST_START).Word(0).Word(MISSION).Word(3).Step(0),
    }));
    Heard(MISSION_CLI_MAP_LOADED);
    // The wait also makes sure the callback is not null when it is called below.
    ASSERT_TRUE(PumpUntil([] { return s_flowCompletion != nullptr; }));
    ASSERT_EQ(s_flowQueued.size(), 1u);
    EXPECT_EQ(s_flowQueued[0], (std::vector<uint32_t>{900, 901, 1157}));
    ASSERT_EQ(UiOf(UI_MSG_MAP_LOAD).size(), 1u);
    // Stands for the downloads having finished; the manifest's final message is awaited only after
    // this.
    OnGameThread([] { s_flowCompletion(); });
    Heard(MISSION_CLI_MANIFEST_DONE);
    // The server closes: the close reaches the interface and the state is reset.
    m_ui.clear();
    ASSERT_TRUE(PeerGameClose(m_game));
    ASSERT_TRUE(SawUi(UI_MSG_GAME_DISCONNECTED));
    EXPECT_EQ(UiOf(UI_MSG_GAME_DISCONNECTED)[0].words, std::vector<uint32_t>{7});
    EXPECT_EQ(Connected(), 0u);
    uint32_t map = 0;
    OnGameThread([&] { map = MissionCliGetMap(); });
    // The map information had named MISSION_MAP_GAME, so NONE here comes from the reset.
    EXPECT_EQ(map, (uint32_t)MISSION_MAP_NONE);
}

TEST_F(MissionCliTravelFlowTest, RedirectLeadsToASecondGamePeer) {
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_NO_FATAL_FAILURE(Travel());
    const PeerGameOptions options = {};
    // Shares the first peer's key material and account, so the same login can be used at both.
    PeerGame* second = PeerGameCreate(&m_material, &m_account, &options);
    PeerRouter* router = PeerRouterCreate();
    const PeerEntry entry = PeerGameEntry(second);
    PeerRouterSetEntry(router, PEER_SERVICE_GAME, &entry);
    // Only the port differs from the first game server's address, so the router's port alone leads
    // to the second peer.
    NetAddr addr = m_account.gameServer;
    NetAddrSetPort(PeerRouterPort(router), &addr);
    // The redirect carries the raw bytes of the NetAddr. The comparison below also needs
    // sizeof(NetAddr) to equal MISSION_SERVER_ADDRESS_BYTES, since vectors of different length are
    // unequal.
    std::vector<uint8_t> address((const uint8_t*)&addr, (const uint8_t*)&addr + sizeof(addr));
    ASSERT_NO_FATAL_FAILURE(Send({PeerCharRecord(MISSION_SRV_REDIRECT)
                                      .Block(address)
                                      .Word(3)
                                      .Word(2)
                                      .Word(MISSION)
                                      .Word(1)
                                      .Word(4)
                                      .Step(0)}));
    // Kept in a variable and checked with EXPECT, because an ASSERT would return before the
    // disconnect and the destroy calls at the end.
    const bool connected = PumpUntil([&] { return PeerGameConnected(second); }, FRAME_MS);
    EXPECT_TRUE(connected);
    EXPECT_EQ(PeerGameHellos(second), 1u);
    uint8_t now[MISSION_SERVER_ADDRESS_BYTES] = {};
    OnGameThread([&] { MissionCliGetServerAddress(now); });
    EXPECT_EQ(std::vector<uint8_t>(now, now + sizeof(now)), address);
    if (connected) {
        ASSERT_TRUE(PeerGameScriptStart(second, {MapInfo()}, SCRIPT_START_MS));
        PeerGameScriptRun(second, SCRIPT_START_MS);
        EXPECT_TRUE(PumpUntil(
            [&] {
                // Reads the second peer's own list, so a ready message sent to the first peer
                // cannot satisfy it.
                const std::vector<uint32_t> ids = PeerGameReceived(second);
                return std::count(ids.begin(), ids.end(), MISSION_CLI_READY) == 1;
            },
            FRAME_MS));
    }
    // The client disconnects and gets some frames to do so while its peer still exists. The router
    // goes before the peer its entry was made from.
    OnGameThread([] { MissionCliDisconnect(); });
    Pump(300, FRAME_MS);
    PeerRouterDestroy(router);
    PeerGameDestroy(second);
}

TEST_F(MissionCliTravelFlowTest, RefusedTravelsReachTheInterface) {
    PeerAuthOptions options = {7, 99};
    // One value is used up by each travel request: 20 and 20 by the first travel and its retry, 7
    // by MissionCliRetryTravel.
    options.playErrors = {20, 20, 7};
    ASSERT_NO_FATAL_FAILURE(Start(options));
    // The first 20 is retried as a redirect to game type 1; the second reaches the interface.
    OnGameThread([] { MissionCliTravelTo(3, nullptr); });
    ASSERT_TRUE(SawUi(UI_MSG_MAP_CONNECT_RESULT));
    EXPECT_EQ(UiOf(UI_MSG_MAP_CONNECT_RESULT)[0].words, std::vector<uint32_t>{20});
    // Two requests but one result in the interface: the first refusal stayed inside the module.
    EXPECT_EQ(Records(29).size(), 2u);
    m_ui.clear();
    OnGameThread([] { MissionCliRetryTravel(); });
    ASSERT_TRUE(SawUi(UI_MSG_MAP_CONNECT_RESULT));
    EXPECT_EQ(UiOf(UI_MSG_MAP_CONNECT_RESULT)[0].words, std::vector<uint32_t>{7});
    // Starts at 1 so that the 0 expected below can only come from the call.
    uint32_t pending = 1;
    OnGameThread([&] { pending = MissionCliIsTravelPending(); });
    EXPECT_EQ(pending, 0u);
    // No refused travel got as far as greeting the game peer.
    EXPECT_EQ(PeerGameHellos(m_game), 0u);
}

} // namespace
