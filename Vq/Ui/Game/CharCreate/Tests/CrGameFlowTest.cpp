// CrGameFlowTest.cpp: a character made from character select and played into the outpost, through the game
// frame's stages against the account and game peers over loopback: the select screen's create button (a free
// slot) opens the play-style page, whose choice asks the mission module for the creation server; its ready (394)
// brings the creation screen up over the pregame scene; the six steps, a name and the create button make the
// character (139, 392), whose play transaction (record 35) holds; the game frame enters the game with it, the
// game server sends the client on to the outpost (421) and the client arrives there with the new character
// (its hello, the map load, the entry) and the game view replaces the loading screen.
#include "Vq/Ui/Game/Tests/GmFlowFixture.h"

#include "Engine/Controls/CtlBtn.h"
#include "Engine/Controls/CtlEdit.h"
#include "Engine/Frame/Frame.h"
#include "Engine/Frame/FrameLocal.h"
#include "Net/Peers/PeerCreateAnswers.h"
#include "Vq/Char/Cli/CharCliRequest.h"
#include "Vq/Item/Cli/ItCliMsg.h"
#include "Vq/Mission/Cli/MissionCli.h"
#include "Vq/Mission/Cli/MissionCliMsg.h"
#include "Vq/Mission/Cli/MissionCliTravel.h"
#include "Vq/Party/Cli/PartyCliMsg.h"
#include "Vq/Ui/Char/UiChCreate.h"
#include "Vq/Ui/Char/UiChSelect.h"
#include "Vq/Ui/Controls/UiNameCreator.h"
#include "Vq/Ui/Game/CharCreate/CharCreate.h"
#include "Vq/Ui/Game/CharCreate/CrContext.h"
#include "Vq/Ui/Loading/LdFrameLocal.h"
#include "Vq/Ui/Pregame/Tests/UiPregameQuiet.h"
#include "Vq/Ui/Pregame/UiPregame.h"
#include "Vq/Ui/Ui.h"
#include "Vq/Ui/UiContext.h"
#include "Vq/Ui/UiGame.h"
#include "Vq/Ui/UiGameLocal.h"
#include "Vq/UiMsg/UiMsg.h"

#include <string>
#include <vector>

namespace {

constexpr uint32_t CR_GAME_MAP_FILE = 0x00A40000; // the outpost's map file in the test's archive
constexpr uint32_t CR_GAME_PLAYER = PEER_CHAR_PLAYER;

// The loading screen's downloads: nothing tracked, nothing waited for.
const LdFrameSeams CR_GAME_LD_SEAMS = {
    [] {},
    [] {},
    [](uint32_t, uint32_t) {},
    [] {},
    [](DownloadTrackState* state) {
        *state = {};
        return (int32_t)0;
    },
    [](uint8_t*) {},
};

// The game frame's calls: the mission module, the travel and the map are the real ones; the downloader,
// friends, chat, preferences and the installation stay quiet (no downloader runs here).
UiGameCalls CrGameCalls() {
    UiGameCalls calls = UiGameDefaultCalls();
    calls.gcLogout = [] {};
    calls.loadAccountPrefs = [] {};
    calls.languageRecheck = [] { return 0u; };
    calls.downloadSetMode = [](uint32_t) {};
    calls.downloadRequeueManifest = [] {};
    calls.downloadCancelTracked = [] {};
    calls.friendInit = [] {};
    calls.friendShutdown = [] {};
    calls.friendSetStatus = [](uint32_t) {};
    calls.chatDestroy = [] {};
    calls.crashSetAccountName = [](const wchar*) {};
    calls.textLanguage = [] { return 0u; };
    calls.installTerritory = [] { return (int32_t)-1; };
    calls.installSetTerritory = [](int32_t) {};
    calls.openUrl = [](unsigned) {};
    calls.hasReconnectRecord = [](const uint8_t*) { return 0u; };
    calls.deleteReconnectRecord = [] {};
    return calls;
}

class CrGameFlowTest : public GmFlowTest {
protected:
    void TearDown() override {
        if (m_frames) {
            OnGameThread([&] {
                if (FrameIsValid(m_gameFrame)) FrameDestroy(m_gameFrame);
                UiContextDestroy();
                FrameSystemShutdown();
            });
        }
        g_missionCliTravelLinks = MissionCliTravelDefaultLinks();
        UiGameSetCallsForTest(nullptr);
        UiPregameSetCallsForTest(nullptr);
        CharCreateSetCallsForTest(nullptr);
        LdFrameTestSetSeams(nullptr);
        CrSetCallsForTest(nullptr);
        GmFlowTest::TearDown();
    }

    // Logged in to the account peer with the game peer's creation session installed, the outpost's map in the
    // archive, the agent view started and the game frame made (it shows the pregame scene, whose screens
    // stand in quietly).
    void Start() {
        MissionCliRegisterMessages();
        AgMsgRegister();
        CharMsgRegister();
        ItemMsgRegister();
        // One slot unlocked beyond the two the account's characters fill: the select screen offers creation.
        m_account.features.push_back(1u << 16 | UI_CH_SELECT_UNLOCK_SLOTS);
        StartPeers();
        UseFixedServer();
        StartClient();
        ASSERT_TRUE(LogIn());
        PeerCreateAnswersInstall(m_game);
        PeerGameSetCreatePeer(m_game, m_peer);
        std::string error;
        ASSERT_TRUE(PackFixtureMap(m_archive, CR_GAME_MAP_FILE, &error)) << error;
        g_missionCliTravelLinks.downloadQueueFiles = [](uint32_t, const uint32_t*, uint32_t) {};
        g_missionCliTravelLinks.downloadWhenIdle = [](void (*)(), uint32_t) {};
        g_missionCliTravelLinks.downloadRemoveCallback = [](void (*)()) {};
        g_missionCliTravelLinks.downloadCancelTracked = [] {};
        g_missionCliTravelLinks.downloadIsLoadingScreenActive = [] { return 0u; };
        g_missionCliTravelLinks.interfaceLanguage = [](uint32_t use) { return use ? 2u : 4u; };
        m_gameCalls = CrGameCalls();
        UiGameSetCallsForTest(&m_gameCalls);
        // The real select screen (the scene's other screens stand in quietly): the player starts from its button.
        m_pregameCalls.children[PREGAME_CHILD_SELECT] = UiPregameRealCalls().children[PREGAME_CHILD_SELECT];
        UiPregameSetCallsForTest(&m_pregameCalls);
        LdFrameTestSetSeams(&CR_GAME_LD_SEAMS);
        m_crCalls = CrDefaultCalls();
        m_crCalls.setMusic = [](int32_t, int32_t) {};
        m_crCalls.setFeminine = [](unsigned) {};
        CrSetCallsForTest(&m_crCalls);
        m_screenCalls = CharCreateCallsGet();
        m_screenCalls.iconInit = [] {};
        m_screenCalls.iconShutdown = [] {};
        m_screenCalls.flushCache = [] {};
        m_screenCalls.playSound = [](uint32_t) {};
        m_screenCalls.isSteamDeck = [] { return false; };
        // Why the peer's agent: the creation server's answers change the profession of its player agent.
        m_screenCalls.playerAgent = []() -> uint32_t { return PEER_CHAR_AGENT; };
        CharCreateSetCallsForTest(&m_screenCalls);
        OnGameThread([&] {
            AvStartup();
            PrInitialize();
            FrameSystemInit(m_device);
            FrameComputeRootSize(1024, 768, 1.0f);
            UiContextCreate();
            m_gameFrame = FrameCreate(0, FRAME_STYLE_FILL_PARENT, 2, UiGameFrameProc, 0, u"Game");
        });
        m_frames = true;
        ASSERT_NE(Child(m_gameFrame, CONTROL_PREGAME), 0u);
    }

    uint32_t Child(uint32_t parent, uint32_t code) {
        uint32_t child = 0;
        OnGameThread([&] { child = parent ? FrameGetChild(parent, code) : 0; });
        return child;
    }
    uint32_t State() {
        uint32_t state = 0;
        OnGameThread([&] { state = UiGetState(); });
        return state;
    }
    CrContext* Context() { return (CrContext*)UiChCreateGetContext(); }
    // Frames until the context has no preview pending or waiting; an answer in flight is waited for as long as
    // the peer needs (on a loaded machine the peer's answer may take many passes).
    bool Settle() {
        for (unsigned frame = 0; frame < 1000; ++frame) {
            bool busy = true, inFlight = false;
            OnGameThread([&] {
                Context()->Update();
                inFlight = Context()->IsRequestPending();
                busy = inFlight || Context()->GetPendingProfession() != CR_PROFESSION_NONE ||
                       Context()->GetPendingSlots();
            });
            if (!busy) return true;
            if (inFlight && !PumpUntil([&] { return !InFlight(); }, GM_FLOW_FRAME_MS)) return false;
            Pump(1, GM_FLOW_FRAME_MS);
        }
        return false;
    }
    bool InFlight() {
        bool pending = true;
        OnGameThread([&] { pending = Context()->IsRequestPending(); });
        return pending;
    }
    bool Shows(uint32_t code) {
        return PumpUntil([&] { return Child(m_gameFrame, code) != 0; }, GM_FLOW_FRAME_MS);
    }
    void Play(const std::vector<PeerGameStep>& steps) {
        ASSERT_TRUE(PeerGameScriptStart(m_game, steps, GM_FLOW_START_MS + m_ms));
        PeerGameScriptRun(m_game, GM_FLOW_START_MS + m_ms);
    }

    UiGameCalls m_gameCalls = {};
    UiPregameCalls m_pregameCalls = UiPregameQuietCalls();
    CrCalls m_crCalls = {};
    CharCreateCalls m_screenCalls = {};
    uint32_t m_gameFrame = 0; // the game frame
    bool m_frames = false;
};

} // namespace

TEST_F(CrGameFlowTest, ACharacterMadeFromCharacterSelectEntersTheOutpost) {
    ASSERT_NO_FATAL_FAILURE(Start());
    // Character select with a free slot; its create opens the play-style page, whose choice asks for the
    // creation server.
    const uint32_t pregame = Child(m_gameFrame, CONTROL_PREGAME);
    OnGameThread([&] { FrameSendMsg(pregame, PREGAME_MSG_LOGIN_DONE, 0, nullptr); });
    const uint32_t select = Child(pregame, PREGAME_CHILD_SELECT);
    ASSERT_NE(select, 0u);
    // The account's characters arrive with a free slot; the select screen's create button (the one its
    // current selection shows) starts the creation.
    uint32_t create = 0;
    ASSERT_TRUE(PumpUntil(
        [&] {
            OnGameThread([&] {
                for (uint32_t code : {UI_CH_SELECT_CHILD_CREATE, UI_CH_SELECT_CHILD_CREATE_NO_CHAR}) {
                    const uint32_t button = FrameGetChild(select, code);
                    if (button && FrameIsShown(button) && FrameIsEnabled(button)) create = button;
                }
            });
            return create != 0;
        },
        GM_FLOW_FRAME_MS));
    OnGameThread([&] { FrameSendMsg(create, CTL_BTN_MSG_CLICK, 0, nullptr); });
    const uint32_t playStyle = Child(pregame, PREGAME_CHILD_PLAY_STYLE);
    ASSERT_NE(playStyle, 0u);
    EXPECT_EQ(State(), (uint32_t)UI_STATE_PREGAME_CHAR_CREATE_PREPARE);
    g_gcRecords.clear();
    OnGameThread([&] { FrameNotify(playStyle, 8, 0, 0); });
    EXPECT_NE(Child(m_gameFrame, CONTROL_NET_CANCEL), 0u); // the wait for the creation server
    ASSERT_EQ(WaitRecord(29).Word(0), 0u);
    ASSERT_EQ(WaitRecord(30).Word(0), 0u);
    ASSERT_TRUE(PumpUntil([&] { return PeerGameConnected(m_game); }));
    // The creation server's hello names no character; it tells the client its place and answers its ready
    // with its own (394), and the screen comes up over the scene.
    EXPECT_EQ(PeerGameHello(m_game).substr(40, 16), std::string(16, '\0'));
    ASSERT_TRUE(Shows(CONTROL_CHAR_CREATE));
    EXPECT_EQ(Child(m_gameFrame, CONTROL_NET_CANCEL), 0u);
    EXPECT_EQ(State(), (uint32_t)UI_STATE_CHAR_CREATE);
    ASSERT_NE(Context(), nullptr);
    const uint32_t screen = Child(m_gameFrame, CONTROL_CHAR_CREATE);

    // The six steps, each preview answered before the next.
    ASSERT_TRUE(Settle());
    EXPECT_GE(Count(CHAR_CLI_CREATE_COMMAND), 1u);
    for (unsigned step = 0; step < 5; ++step) {
        SCOPED_TRACE(step);
        OnGameThread([&] { FrameNotify(FrameGetChild(screen, CR_PANE_NEXT), CTL_BTN_NOTIFY_CLICKED, 0, 0); });
        ASSERT_TRUE(Settle());
    }
    OnGameThread([&] {
        EXPECT_EQ(Context()->GetState(), 5u);
        const uint32_t entry = FrameGetChild(FrameGetChild(screen, CR_PANE_NAME), 1);
        ASSERT_NE(entry, 0u);
        CtlEditSetText(FrameGetChild(entry, UI_NAME_CREATOR_CHILD_EDIT), u"Mira Stone");
        // Why set here: the name rules' checks are the name creator's own tests; this one needs a valid name.
        Context()->SetNameValid(true);
        FrameNotify(FrameGetChild(screen, CR_PANE_CREATE), CTL_BTN_NOTIFY_CLICKED, 0, 0);
    });
    // 392, the play transaction of the new character, and the game frame enters the game with it: the party's
    // travel to the character's mission, which the creation server answers by sending the client on (421) to
    // the outpost on the same game peer.
    const unsigned hellos = PeerGameHellos(m_game);
    ASSERT_TRUE(PumpUntil([&] { return Count(PARTY_CLI_TRAVEL) > 0; }, GM_FLOW_FRAME_MS));
    EXPECT_EQ(PeerAuthCharacters(m_peer).back().name, u"Mira Stone");

    // There the new character's hello, the map information and the map load; the entry's map-ready ends the
    // loading screen with the game view.
    ASSERT_TRUE(PumpUntil([&] { return PeerGameHellos(m_game) > hellos; }, GM_FLOW_FRAME_MS));
    EXPECT_EQ(PeerGameHello(m_game).substr(40, 2), std::string("\xC0\x01", 2)); // the new character's id
    ASSERT_TRUE(PumpUntil([&] { return PeerGameConnected(m_game); }, GM_FLOW_FRAME_MS));
    EXPECT_TRUE(Shows(CONTROL_LOADING));
    const unsigned readies = Count(MISSION_CLI_READY);
    ASSERT_NO_FATAL_FAILURE(Play({PeerCharRecord(MISSION_SRV_MAP_INFO)
                                      .Word(CR_GAME_PLAYER)
                                      .Word(PEER_CHAR_MAP)
                                      .Word(MISSION_MAP_OUTPOST)
                                      .Word(1)
                                      .Word(0)
                                      .Word(0)
                                      .Step(0)}));
    ASSERT_TRUE(PumpUntil([&] { return Count(MISSION_CLI_READY) > readies; }, GM_FLOW_FRAME_MS));
    ASSERT_NO_FATAL_FAILURE(Play({PeerCharRecord(MISSION_SRV_MAP_LOAD)
                                      .Word(CR_GAME_MAP_FILE)
                                      .Pair(0, 0)
                                      .Word(0)
                                      .Word(0)
                                      .Word(0)
                                      .Block(std::vector<uint8_t>(MISSION_TIME_BYTES, 0))
                                      .Step(0)}));
    ASSERT_TRUE(PumpUntil([&] { return Count(MISSION_CLI_MAP_LOADED) > 0; }, GM_FLOW_FRAME_MS));
    ASSERT_TRUE(PeerGameScriptStart(m_game, PeerCharEntryScript(), GM_FLOW_START_MS + m_ms));
    ASSERT_TRUE(PumpUntil(
        [&] {
            Frame();
            return Child(m_gameFrame, CONTROL_GAME_VIEW) != 0;
        },
        0));
    EXPECT_EQ(State(), (uint32_t)UI_STATE_GAME);
    uint32_t mission = 0;
    std::string character;
    OnGameThread([&] {
        mission = MissionCliGetMission();
        if (const uint8_t* id = MissionCliGetCharacterId()) character.assign((const char*)id, 2);
    });
    EXPECT_EQ(mission, PEER_CHAR_MAP);
    EXPECT_EQ(character, std::string("\xC0\x01", 2));
}
