// UiPregameFlowTest.cpp: the pregame scene with its real log-in and character-select screens in the client
// context against the account and portal peers, driven by the input events a player makes: a click into each
// field, the typed name and password, Enter; character select lists the peer's characters; Create opens the
// play-style page, whose Next and Back answer clicks where its form places them; a click on Play sends the
// peer its character request and hands the game frame the character. The screens' draw streams on the
// recording back end are golden files (Tests/Golden; TH_UPDATE_GOLDEN=1 rewrites them).
#include "Vq/Net/Cli/Tests/GcTestSupport.h"

#include "Vq/Ui/Account/ActDlgEula.h"
#include "Vq/Ui/Account/ActLoginLocal.h"
#include "Vq/Ui/Account/ActMotd.h"
#include "Vq/Ui/Char/UiChPlayStyle.h"
#include "Vq/Ui/Char/UiChSelect.h"
#include "Vq/Ui/Pregame/Tests/UiPregameQuiet.h"
#include "Vq/Ui/Pregame/UiPregame.h"
#include "Vq/Ui/UiGame.h"

#include "Base/Os/Win32/Install/In.h"
#include "Base/Os/Win32/Install/InLocal.h"
#include "Base/Os/Win32/OsCredLocal.h"
#include "Base/Rtl/Log.h"
#include "Engine/Controls/CtlFrameList.h"
#include "Engine/Controls/CtlView.h"
#include "Engine/Event/EventLocal.h"
#include "Engine/Gr/DdiRecord.h"
#include "Engine/Gr/Gr.h"
#include "Engine/Gr/Tests/GrGolden.h"
#include "Platform/Cred/PlatCredMemory.h"
#include "Platform/Locale/PlatLocaleFake.h"
#include "Platform/Registry/PlatRegistryLocal.h"
#include "Tools/Pack/PackUi.h"
#include "Vq/Const/ConstMission.h"
#include "Vq/Pref/Pref.h"
#include "Vq/Pref/Tests/PrefQuietSeams.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

namespace {

const char* const PREGAME_FLOW_IN_TEXTS[IN_TEXTS] = {"Tarnholm", "", "", "", "", "", "OK", "Cancel",
                                                     "",         "", "", "", "", "", ""};
constexpr uint32_t PREGAME_FLOW_KEY_ENTER = 20;
constexpr uint32_t PREGAME_FLOW_KEY_LETTER = 65;
constexpr uint32_t PREGAME_FLOW_KEY_TAB = 22;
// The log-in control's edits (children of its page) and character select's Play button.
constexpr uint32_t PREGAME_FLOW_EDIT_ACCOUNT = 1;
constexpr uint32_t PREGAME_FLOW_EDIT_PASSWORD = 4;

// The play-style page: an ordinary character may be made, and its click stays quiet.
const UiChPlayStyleCalls PREGAME_FLOW_PLAY_STYLE_CALLS = {[] { return 1u; }, [] { return 0u; },
                                                          [](uint32_t) {}};

struct PregameFlowSeen {
    std::vector<uint32_t> notices; // the scene's notifications to the game frame
    std::u16string playedName;     // notification 13's character
    uint32_t playedMission = 0;
    std::vector<std::u16string> debug;
    uint32_t scene = 0;
};
PregameFlowSeen* s_flowSeen;

unsigned PregameFlowLog(unsigned severity, const wchar* text) {
    if (severity == LOG_DEBUG && s_flowSeen) s_flowSeen->debug.push_back(text);
    return 0;
}

// Stands in for the game frame: records the scene's notifications and, as the game frame does, ends the
// log-in with message 95 once the scene reports it.
int32_t PregameFlowGameProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    if (hdr->msgId == FRAME_MSG_NOTIFY && s_flowSeen) {
        const FrameNotifyRecord* n = (const FrameNotifyRecord*)msg;
        if (n->childCode == CONTROL_PREGAME && n->notifyId >= FRAME_NOTIFY_EX) {
            s_flowSeen->notices.push_back(n->notifyId);
            if (n->notifyId == 12) FrameSendMsg(n->childId, PREGAME_MSG_LOGIN_DONE, n->wparam, nullptr);
            if (n->notifyId == 13 && n->wparam) {
                const UiGameCharacter* character = (const UiGameCharacter*)n->wparam;
                s_flowSeen->playedName = character->name;
                s_flowSeen->playedMission = character->mission;
            }
        }
    }
    return FrameCallBaseProc(hdr, msg, result);
}

class UiPregameFlowTest : public GcTest {
protected:
    void SetUp() override {
        GcTest::SetUp();
        if (HasFatalFailure()) return;
        s_flowSeen = &m_seen;
        LogAddHandler(PregameFlowLog);
        for (const char* hive : {"/machine", "/user"}) std::filesystem::create_directories(m_folder + hive);
        PlatRegSetStoreFolder(PLAT_REG_LOCAL_MACHINE, (m_folder + "/machine/").c_str());
        PlatRegSetStoreFolder(PLAT_REG_CURRENT_USER, (m_folder + "/user/").c_str());
        InResetForTests();
        InInit(PREGAME_FLOW_IN_TEXTS, Guid{});
        OsCredSetStore(&m_store);
        PlatLocaleSetFake("en_US.UTF-8");
        DdiRecordInstall();
        m_device = GrDeviceCreate(GR_INTERFACE_RECORD, 0, nullptr);
        ASSERT_NE(m_device, nullptr);
        PrefResetForTest();
        m_prefSeams = PrefQuietSeams();
        m_prefSeams.localCopyPath = u"UiPregameFlowTestMissing.dat";
        PrefSetSeams(&m_prefSeams);
        // The real screens; the sounds and downloads stay quiet.
        m_calls = UiPregameQuietCalls();
        m_calls.children[PREGAME_CHILD_LOGIN] = UiPregameRealCalls().children[PREGAME_CHILD_LOGIN];
        m_calls.children[PREGAME_CHILD_SELECT] = UiPregameRealCalls().children[PREGAME_CHILD_SELECT];
        m_calls.children[PREGAME_CHILD_PLAY_STYLE] = UiPregameRealCalls().children[PREGAME_CHILD_PLAY_STYLE];
        UiPregameSetCallsForTest(&m_calls);
        UiChPlayStyleSetCallsForTest(&PREGAME_FLOW_PLAY_STYLE_CALLS);
    }
    void TearDown() override {
        if (m_context && m_frames) OnGameThread([] { FrameSystemShutdown(); });
        GcTest::TearDown();
        if (m_device) HandleClose(m_device);
        DdiRecordUninstall();
        UiPregameSetCallsForTest(nullptr);
        UiChPlayStyleSetCallsForTest(nullptr);
        PrefResetForTest();
        PrefSetSeams(nullptr);
        OsCredSetStore(nullptr);
        InResetForTests();
        PlatRegSetStoreFolder(PLAT_REG_LOCAL_MACHINE, nullptr);
        PlatRegSetStoreFolder(PLAT_REG_CURRENT_USER, nullptr);
        PlatLocaleSetFake(nullptr);
        LogRemoveHandler(PregameFlowLog);
        s_flowSeen = nullptr;
    }

    void Post(unsigned id, const void* data, unsigned bytes) {
        ASSERT_EQ(m_context->postQueue.Push(id, bytes, data, 0, nullptr), EVT_PUSH_DONE);
    }
    // A click at the centre of frame.
    void Click(uint32_t frame) {
        ASSERT_NE(frame, 0u);
        MathVec2 size = {}, point = {}, root = {};
        OnGameThread([&] {
            FrameGetGeometry(frame, nullptr, &size, nullptr, nullptr);
            FrameMapPoint(&point, frame, {size.x / 2, size.y / 2}, 0);
            FrameGetRootSize(&root);
        });
        ASSERT_GT(root.x, 0.0f);
        EventMouseData data = {};
        data.button = 0; // the left button
        data.x = point.x / root.x;
        data.y = point.y / root.y;
        data.buttons = 1;
        data.buttons = 0;
        Post(EVENT_MOUSE_MOVE, &data, sizeof(data));
        Pump(1, 16);
        data.buttons = 1;
        Post(EVENT_MOUSE_DOWN, &data, sizeof(data));
        Pump(1, 16);
        data.buttons = 0;
        Post(EVENT_MOUSE_UP, &data, sizeof(data));
        Pump(2, 16);
    }
    // Each character as the system sends it: its key goes down, the character, the key goes up (the key
    // itself types nothing; a character reaches only a focus that had its key).
    void Type(const std::u16string& text) {
        for (char16_t c : text) {
            EventKeyData key = {PREGAME_FLOW_KEY_LETTER, 0, 0};
            Post(EVENT_KEY_DOWN, &key, sizeof(key));
            const EventCharData data = {(uint16_t)c, 0, 0, 0};
            Post(EVENT_CHAR, &data, sizeof(data));
            Post(EVENT_KEY_UP, &key, sizeof(key));
            Pump(1, 16);
        }
    }
    void Press(uint32_t key) {
        EventKeyData data = {key, 0, 0};
        Post(EVENT_KEY_DOWN, &data, sizeof(data));
        data.repeat = 1;
        Post(EVENT_KEY_UP, &data, sizeof(data));
        Pump(2, 16);
    }
    // The login screen's announcement panel faded in over its list.
    bool AnnouncementsSettled() {
        bool settled = false;
        OnGameThread([&] {
            const uint32_t login = FrameGetChild(m_seen.scene, PREGAME_CHILD_LOGIN);
            const uint32_t motd = login ? FrameGetChild(login, ACT_FR_LOGIN_CHILD_MOTD) : 0;
            const uint32_t list = motd ? CtlViewGetPage(FrameGetChild(motd, ACT_MOTD_CHILD_LIST)) : 0;
            settled = list && !CtlFrameListIsEmpty(list) && FrameGetOpacity(motd) >= 1.0f;
        });
        return settled;
    }
    uint32_t Child(uint32_t parent, uint32_t code) {
        uint32_t child = 0;
        OnGameThread([&] { child = parent ? FrameGetChild(parent, code) : 0; });
        return child;
    }
    uint32_t LoginPage() {
        const uint32_t login = Child(m_seen.scene, PREGAME_CHILD_LOGIN);
        const uint32_t dialog = Child(login, ACT_FR_LOGIN_DLG_CODE + DLG_LOGIN);
        const uint32_t container = Child(dialog, 1);
        uint32_t page = 0;
        OnGameThread([&] { page = container ? ActCtlLoginGetPage(container) : 0; });
        return page;
    }
    // What the failure message shows: the scene's notifications, the Debug lines and the records posted.
    std::string Seen() const {
        std::string text = "notices:";
        for (uint32_t id : m_seen.notices) text += " " + std::to_string(id);
        text += "\nrecords:";
        for (const GcRecord& record : g_gcRecords) text += " " + std::to_string(record.type);
        text += "\n";
        for (const std::u16string& line : m_seen.debug) text += std::string(line.begin(), line.end()) + "\n";
        return text;
    }
    bool Logged(const std::u16string& line) const {
        return std::find(m_seen.debug.begin(), m_seen.debug.end(), line) != m_seen.debug.end();
    }
    // The draw stream of one rendered pass.
    std::string Drawn(bool withTextures = true) {
        OnGameThread([] { DdiRecordClearCalls(); });
        Pump(1, 16);
        return GrGoldenBatchStream(withTextures);
    }

    static unsigned SlotModelsDrawn(const std::string& stream) {
        static const std::regex firstPass("\n  static m[0-9]+\\.1 ");
        return (unsigned)std::distance(std::sregex_iterator(stream.begin(), stream.end(), firstPass),
                                       std::sregex_iterator());
    }

    PregameFlowSeen m_seen;
    UiPregameCalls m_calls = {};
    CPlatCredMemoryStore m_store;
    PrefSeams m_prefSeams{};
    HGrDevice m_device = nullptr;
    bool m_frames = false;
};

TEST_F(UiPregameFlowTest, APlayerLogsInByKeyboardSeesTheCharactersAndPlays) {
    PeerAuthCharacter ann = {u"Ann", {}, 0, {0}}, bob = {u"Bob", {}, 0, {0}}, cid = {u"Cid", {}, 0, {0}};
    memset(ann.id, 0xA1, 16);
    memset(bob.id, 0xB2, 16);
    memset(cid.id, 0xC3, 16);
    m_account.characters = {ann, bob, cid};
    m_account.features = {(uint32_t)(2u << 16 | 1)}; // two extra slots: 4
    StartPeer();
    UseFixedServer();
    StartClient();
    StartPortal();
    // The start-up form file places the screens' controls.
    const std::string forms = m_folder + "/Forms.ini";
    std::ofstream(forms, std::ios::binary) << PackUiFormText();
    const std::u16string formsWide(forms.begin(), forms.end());
    OnGameThread([&] {
        PrInitialize();
        FrameSystemInit(m_device);
        m_frames = true;
        FrameLoadFormFile(formsWide.c_str());
        const uint32_t game = FrameCreate(0, FRAME_STYLE_FILL_PARENT, 2, PregameFlowGameProc, 0, u"Game");
        m_seen.scene = FrameCreate(game, FRAME_STYLE_FILL_PARENT, CONTROL_PREGAME, UiPregameProc,
                                   (uintptr_t)u"", nullptr);
    });
    // The window, once the frame system hears it.
    const uint32_t dpi[2] = {96, 96}, size[2] = {1024, 768};
    Post(EVENT_DPI, dpi, sizeof(dpi));
    Post(EVENT_SIZE, size, sizeof(size));
    ASSERT_TRUE(PumpUntil([this] { return Has(10); }));
    // The announcements settle first: their fade-in (0.25 s) ends; a fixed count of passes keeps the edit's
    // caret in the same phase on every run.
    Pump(24, 16);
    ASSERT_TRUE(AnnouncementsSettled()) << Seen();
    GrGoldenCheck(PREGAME_TEST_GOLDEN, "UiPregameLogin", Drawn());

    const uint32_t page = LoginPage();
    ASSERT_NE(page, 0u);
    Type(u"Player@Example.org"); // the log-in screen gives the empty name field the focus
    Press(PREGAME_FLOW_KEY_TAB);
    Type(u"correct horse");
    Press(PREGAME_FLOW_KEY_ENTER);
    // The account's first login asks for its territory's licence.
    const uint32_t login = Child(m_seen.scene, PREGAME_CHILD_LOGIN);
    ASSERT_TRUE(PumpUntil([&] { return Child(login, ACT_FR_LOGIN_DLG_CODE + DLG_EULA) != 0; })) << Seen();
    Pump(3, 16); // its first layout
    Click(Child(Child(login, ACT_FR_LOGIN_DLG_CODE + DLG_EULA), ACT_DLG_EULA_CHILD_ACCEPT));
    ASSERT_TRUE(PumpUntil([this] { return Logged(u"UiCharSelect: 3 characters in 4 slots"); })) << Seen();
    uint32_t state = 0;
    OnGameThread([&] { FrameSendMsg(m_seen.scene, PREGAME_MSG_GET_STATE, 0, &state); });
    EXPECT_EQ(state, (uint32_t)PREGAME_STATE_SELECT);
    EXPECT_EQ(m_seen.notices, (std::vector<uint32_t>{12}));
    Pump(30, 16); // the log-in screen's fade ends
    // The slots' models load on the file threads, which a loaded machine holds up: the picture is taken once
    // each of the four slots draws its model (a model's first pass is its part 1).
    std::string drawn;
    EXPECT_TRUE(PumpUntil([&] {
        drawn = Drawn(false);
        return SlotModelsDrawn(drawn) == 4;
    })) << drawn;
    // Which font page each of the select screen's labels takes depends on which labels still held room when
    // it was built, and so on when the server answered: the texture sets stay out of this stream.
    GrGoldenCheck(PREGAME_TEST_GOLDEN, "UiPregameSelect", drawn);

    // Create opens the play-style page; its buttons stand where the page's form puts them: Next asks the game
    // frame for the creation of an ordinary character, Back returns to character select, where Play plays
    // the character selected before, as it did before Create.
    const uint32_t select = Child(m_seen.scene, PREGAME_CHILD_SELECT);
    const auto playable = [&] {
        bool shown = false;
        OnGameThread([&] {
            const uint32_t play = FrameGetChild(select, UI_CH_SELECT_CHILD_PLAY);
            shown = play && FrameIsShown(play) && FrameIsEnabled(play);
        });
        return shown;
    };
    EXPECT_TRUE(playable());
    uint32_t create = 0;
    OnGameThread([&] {
        for (uint32_t code : {UI_CH_SELECT_CHILD_CREATE, UI_CH_SELECT_CHILD_CREATE_NO_CHAR}) {
            const uint32_t button = FrameGetChild(select, code);
            if (button && FrameIsShown(button) && FrameIsEnabled(button)) create = button;
        }
    });
    Click(create);
    const uint32_t playStyle = Child(m_seen.scene, PREGAME_CHILD_PLAY_STYLE);
    ASSERT_NE(playStyle, 0u) << Seen();
    Pump(3, 16); // its first layout
    Click(Child(playStyle, UI_CH_PLAY_STYLE_CHILD_NEXT));
    EXPECT_EQ(m_seen.notices, (std::vector<uint32_t>{12, 15})) << Seen();
    Click(Child(playStyle, UI_CH_PLAY_STYLE_CHILD_BACK));
    EXPECT_TRUE(PumpUntil([&] {
        OnGameThread([&] { FrameSendMsg(m_seen.scene, PREGAME_MSG_GET_STATE, 0, &state); });
        return state == PREGAME_STATE_SELECT;
    })) << Seen();
    EXPECT_TRUE(playable()) << "Play after Back from creation";

    // Cid is not the log-in's character, so Play asks the server for it. (The cards to click come with the
    // character models; the screen's own message selects meanwhile.)
    OnGameThread([&] { FrameSendMsg(select, CHAR_SELECT_MSG_SELECT_CHARACTER, (uintptr_t)u"Cid", nullptr); });
    Click(Child(select, UI_CH_SELECT_CHILD_PLAY));
    ASSERT_TRUE(PumpUntil([this] { return !m_seen.playedName.empty(); })) << Seen();
    EXPECT_EQ(m_seen.playedName, u"Cid");
    EXPECT_EQ(m_seen.playedMission, (uint32_t)MISSIONS);
    const std::vector<uint32_t> received = PeerAuthReceived(m_peer);
    EXPECT_NE(std::find(received.begin(), received.end(), 10u), received.end());
}

} // namespace
