// UiRootTest.cpp: the root frame over real frames on the harness's fake clock and the recording device, with
// the modules around it scripted through its calls table (and the game frame's): its children, the debug
// key and its graphs, the web-link confirmation, the UI scale, the playtime reminder, the chat relay and the
// per-frame upkeep by stage, and the game menu by state.
#include "Vq/Ui/UiRoot.h"
#include "Vq/Ui/UiRootLocal.h"

#include "Vq/Ui/Game/GmView.h"
#include "Vq/Ui/Pregame/UiPregame.h"
#include "Vq/Ui/Pregame/Tests/UiPregameQuiet.h"
#include "Vq/Ui/Ui.h"
#include "Vq/Ui/UiContext.h"
#include "Vq/Ui/UiGame.h"
#include "Vq/Ui/UiGameLocal.h"
#include "Vq/UiMsg/UiMsg.h"
#include "Vq/Ui/Dialog/OptDlg.h"

#include "Base/Rtl/Time.h"
#include "Engine/Controls/DlgMsg.h"
#include "Engine/Event/Event.h"
#include "Engine/Frame/FrameLocal.h"
#include "Engine/Frame/Tests/FrameInputTest.h"
#include "Vq/Const/ConstKey.h"
#include "Vq/Pref/Pref.h"
#include "Vq/Pref/PrefLocal.h"
#include "Vq/Pref/Tests/PrefQuietSeams.h"

#include <string>
#include <vector>

namespace {

// Preference flag numbers passed to SetFlag. In the link cases below, 67 asks before an ordinary
// link and 68 before a wiki link, and neither stands in for the other.
constexpr uint32_t ROOT_TEST_PREF_WARN_GENERIC = 67, ROOT_TEST_PREF_WARN_WIKI = 68;

// What the root did, as seen from outside: the calls table and the listener's handlers write here.
// Calls that run every frame or carry text only bump a counter, so calls can be compared as one
// exact, ordered list. The fields territory, stressMs and hardwareSound go the other way: a test
// sets them and the scripted calls return them.
struct RootTestWorld {
    std::vector<std::string> calls;
    std::vector<std::string> opened;     // UI_MSG_URL_OPENED
    std::vector<std::string> notOpened;  // UI_MSG_URL_NOT_OPENED
    std::vector<UiMsgGameLeave> leaves;
    unsigned chatLines = 0;
    unsigned flushes = 0;
    uint32_t territory = 0;
    std::string caption;
    // Returned by the stressMs call; 0 stands for the option not being given, and then no hardware
    // check is expected whatever hardwareSound says.
    uint32_t stressMs = 0;
    bool hardwareSound = true;
};
// The scripted functions capture nothing, so they find the current test's record through this
// pointer. SetUp points it at the fixture's member before installing the tables, and TearDown
// clears it only after the tables are taken out.
RootTestWorld* s_rootWorld = nullptr;

// Starts from an empty table rather than from default calls, so an entry the root comes to need
// has to be added here as well. Each scripted function records a short text, bumps a counter,
// returns a scripted value or does nothing.
UiRootCalls RootTestCalls() {
    UiRootCalls c = {};
    c.openAddress = [](const char* url) {
        s_rootWorld->calls.push_back(std::string("open ") + url);
        return true;
    };
    c.postQuit = [] { s_rootWorld->calls.push_back("quit"); };
    c.minimize = [] { s_rootWorld->calls.push_back("minimize"); };
    c.setWindowed = [] { s_rootWorld->calls.push_back("windowed"); };
    c.downloadPoll = [] {};
    // Counts frames of upkeep: the tests read one flush as one frame. The root is expected to pass
    // 16 ms at every flush, so a changed budget fails whichever test is running.
    c.flush = [](unsigned ms) {
        ++s_rootWorld->flushes;
        EXPECT_EQ(ms, 16u);
    };
    c.soundUpkeep = [] {};
    c.chatCreate = [] { s_rootWorld->calls.push_back("chat create"); };
    c.chatDestroy = [] { s_rootWorld->calls.push_back("chat destroy"); };
    c.chatAdd = [](const wchar*, uint32_t type) {
        s_rootWorld->calls.push_back("chat add " + std::to_string(type));
    };
    c.chatDisplay = [](uint32_t, const wchar*) { ++s_rootWorld->chatLines; };
    c.chatReady = [](uint32_t ready) { s_rootWorld->calls.push_back("ready " + std::to_string(ready)); };
    c.chatEditRefresh = [] { s_rootWorld->calls.push_back("refresh"); };
    c.freeSentTexts = [] {};
    c.disconnect = [] { s_rootWorld->calls.push_back("disconnect"); };
    c.resetChapterMasks = [] { s_rootWorld->calls.push_back("chapters"); };
    // This answer and the next one fix how many graphs the debug key makes: ping is there because
    // the player counts as a game master, and the server figures are absent because they are not
    // available. With traffic that gives the 2 the debug key test expects.
    c.isGameMaster = [] { return 1u; };
    c.serverPerfAvailable = [] { return 0u; };
    c.accountTerritory = [] { return s_rootWorld->territory; };
    c.setAppCaption = [](const char* text) { s_rootWorld->caption = text; };
    c.stressMs = [] { return s_rootWorld->stressMs; };
    // Records the budget as it arrives, after the root has bounded it: a stress value of 5000
    // shows up as "check 100". The scripted verdict then decides whether a hardware failure is
    // reported.
    c.hardwareCheck = [](unsigned budgetMs) {
        s_rootWorld->calls.push_back("check " + std::to_string(budgetMs));
        return s_rootWorld->hardwareSound;
    };
    c.hardwareFailure = [] { s_rootWorld->calls.push_back("hardware failure"); };
    return c;
}

// The game frame's world stays quiet: nothing is loaded, nothing travels.
UiGameCalls RootTestGameCalls() {
    // Starts from the default table and replaces entries one by one, so an entry not named below
    // keeps its default behaviour in these tests.
    UiGameCalls c = UiGameDefaultCalls();
    c.missionAttach = c.missionDetach = c.cancelTravel = c.retryTravel = c.disconnect = [] {};
    c.deleteReconnectRecord = c.gcLogout = c.loadAccountPrefs = c.downloadRequeueManifest = [] {};
    c.downloadCancelTracked = c.mapUnload = c.releaseControlled = c.friendInit = c.friendShutdown = c.chatDestroy = [] {};
    c.travelResume = [](const void*) {};
    c.reconnect = [] { return 0u; };
    c.languageRecheck = [] { return 0u; };
    c.hasReconnectRecord = [](const uint8_t*) { return 0u; };
    c.isTravelPending = [] { return 0u; };
    c.downloadSetMode = [](uint32_t) {};
    c.mapLoad = [](const UiMsgMapLoad*) { return 0u; };
    c.mapIsCreated = [] { return 0u; };
    c.friendSetStatus = [](uint32_t) {};
    // Fills all four outputs, since the caller gets its values only through these pointers.
    c.getDistrict = [](uint32_t* mapKind, uint32_t* type, uint32_t* language, int32_t* territory) {
        *mapKind = 1;
        *type = *language = 0;
        *territory = 0;
    };
    c.travel = [](uint32_t, const UiTravelDestination&, uint32_t) {};
    c.travelLast = [](uint32_t) {};
    c.enterGame = [](uint32_t, uint32_t, const uint8_t*, uint32_t, const void*, const GcCharacterEntry*) {};
    c.sendSummary = [](uint32_t, uint32_t, uint32_t) {};
    return c;
}

// Builds a real root frame on the harness, with its outer calls scripted and a separate listener
// frame collecting the messages it sends out. Tests drive it by broadcasting messages, pressing
// keys, notifying child frames and letting time pass, then compare m_world and UiRootGetTestState.
class UiRootTest : public FrameInputTest {
protected:
    void SetUp() override {
        FrameInputTest::SetUp();
        s_rootWorld = &m_world;
        GrDeviceSetCurrent(m_device);
        PrefResetForTest();
        // The seams and all three call tables are in place before the root is created, so that
        // nothing done during its creation goes past them.
        m_prefSeams = PrefQuietSeams();
        m_prefSeams.localCopyPath = u"UiRootTestMissing.dat";
        PrefSetSeams(&m_prefSeams);
        const UiRootCalls calls = RootTestCalls();
        UiRootSetCallsForTest(&calls);
        const UiGameCalls gameCalls = RootTestGameCalls();
        UiGameSetCallsForTest(&gameCalls);
        UiPregameSetCallsForTest(&m_pregameCalls);
        // Preferences come first, then the shared context, then the root that runs on top of both.
        // TearDown takes the root down before the context for the same reason.
        InContext([this] {
            PrInitialize();
            UiContextCreate();
            m_root = FrameCreate(0, 0, 0, UiRootFrameProc, 0, u"Root");
        });
        // The listener is a frame of its own, so what it records has really been broadcast and is
        // not just a change inside the root. Each handler copies what it needs out of the record
        // while the message is being delivered.
        m_listener = Create();
        for (uint32_t id : {UI_MSG_URL_OPENED, UI_MSG_URL_NOT_OPENED, UI_MSG_GAME_LEAVE})
            FrameSubscribeMsg(m_listener, id);
        On(m_listener, UI_MSG_URL_OPENED, [this](const FrameMsgHdr*, uintptr_t msg, void*) {
            m_world.opened.push_back(((const UiMsgOpenUrl*)msg)->url);
            return 0;
        });
        On(m_listener, UI_MSG_URL_NOT_OPENED, [this](const FrameMsgHdr*, uintptr_t msg, void*) {
            m_world.notOpened.push_back(((const UiMsgOpenUrl*)msg)->url);
            return 0;
        });
        On(m_listener, UI_MSG_GAME_LEAVE, [this](const FrameMsgHdr*, uintptr_t msg, void*) {
            m_world.leaves.push_back(*(const UiMsgGameLeave*)msg);
            return 0;
        });
        // Runs the first frame and then forgets the calls it and the creation made, so each test
        // compares against an empty list. Only calls is cleared: the caption set during start-up
        // stays for the stress test to read.
        Pass(0);
        m_world.calls.clear();
    }
    // A test may have destroyed the root itself, hence the validity check. The scripted tables go
    // before s_rootWorld is cleared, as their functions would otherwise follow a null pointer. The
    // preferences are reset while the quiet seams are still installed, and the seams are removed
    // last.
    void TearDown() override {
        InContext([this] {
            if (FrameIsValid(m_root)) FrameDestroy(m_root);
            UiContextDestroy();
        });
        UiRootSetCallsForTest(nullptr);
        UiGameSetCallsForTest(nullptr);
        UiPregameSetCallsForTest(nullptr);
        s_rootWorld = nullptr;
        FrameInputTest::TearDown();
        PrefResetForTest();
        PrefSetSeams(nullptr);
    }

    uint32_t Game() { return FrameGetChild(m_root, UI_ROOT_CHILD_GAME); }
    // The record travels as an address, and some handlers answer by writing through it:
    // UI_MSG_CONFIRM_RESULT and UI_MSG_SHARED_VALUE_GET fill in the caller's variable. For those
    // messages, pass a variable that is not const, whatever this parameter's type suggests.
    void Broadcast(uint32_t msgId, const void* record) {
        InContext([&] { FrameBroadcastMsg(msgId, (uintptr_t)record, nullptr); });
    }
    // Presses and releases one key, with the modifiers on the press only, then runs a pass so that
    // the key has been handled before the test looks. The pass adds no time, so no timer comes due
    // because of it.
    void KeyToRoot(uint32_t key, uint32_t modifiers) {
        Key(EVENT_KEY_DOWN, key, 0, modifiers);
        Key(EVENT_KEY_UP, key, 0, 0);
        Pass(0);
    }
    // Time passes until the playtime timer's next period.
    void PlaytimePeriod() { Pass(300 * 1000); }
    // The record lives only for the length of the broadcast. A link that waits for confirmation
    // therefore depends on the root's own copy, which the tests read as urlCopy.
    void OpenUrl(const char* url) {
        const UiMsgOpenUrl record = {url};
        Broadcast(UI_MSG_OPEN_URL, &record);
    }
    void SetFlag(uint32_t pref, uint32_t value) {
        InContext([&] { PrSetFlag(pref, value); });
    }

    RootTestWorld m_world;
    const UiPregameCalls m_pregameCalls = UiPregameQuietCalls();
    PrefSeams m_prefSeams = {};
    uint32_t m_root = 0, m_listener = 0;
};

} // namespace

TEST_F(UiRootTest, CarriesTheGameFrameAndTheWindowButtons) {
    EXPECT_EQ(UiRootGetTestState().count, 1u);
    for (uint32_t code : {UI_ROOT_CHILD_GAME, UI_ROOT_CHILD_BTN_EXIT, UI_ROOT_CHILD_BTN_RESTORE,
                          UI_ROOT_CHILD_BTN_MIN})
        EXPECT_NE(FrameGetChild(m_root, code), 0u) << code;
    EXPECT_EQ(FrameGetChild(m_root, UI_ROOT_CHILD_MOCK), 0u); // no mock device
    EXPECT_NE(FrameGetChild(Game(), CONTROL_PREGAME), 0u);
    // The buttons' clicks: exit quits, restore leaves full screen, minimise minimises.
    for (uint32_t code : {UI_ROOT_CHILD_BTN_EXIT, UI_ROOT_CHILD_BTN_RESTORE, UI_ROOT_CHILD_BTN_MIN}) {
        const uint32_t button = FrameGetChild(m_root, code);
        // Notification 7 is sent straight from the button frame, as its click, so no mouse
        // position or layout is involved. The loop's order gives the order of the expected calls.
        InContext([&] { FrameNotify(button, 7, 0, 0); });
    }
    EXPECT_EQ(m_world.calls, (std::vector<std::string>{"quit", "windowed", "minimize"}));
}

TEST_F(UiRootTest, TheDebugKeyNeedsExactlyItsModifierAndKeepsTheGraphs) {
    // Only the value 4 may work. 5, 6 and 12 contain that bit together with another one (4+1, 4+2,
    // 8+4), so a root that merely tested the bit would fail here, while 0, 1 and 2 lack it.
    for (uint32_t modifiers : {0u, 1u, 2u, 5u, 6u, 12u}) {
        KeyToRoot(41, modifiers);
        EXPECT_EQ(UiRootGetTestState().debugMode, 0u) << modifiers;
        EXPECT_EQ(UiRootGetTestState().graphs, 0u) << modifiers;
    }
    KeyToRoot(41, 4);
    EXPECT_EQ(UiRootGetTestState().debugMode, 1u);
    EXPECT_EQ(UiRootGetTestState().graphs, 2u); // traffic, and ping for a game master; no server figures
    KeyToRoot(41, 4);
    EXPECT_EQ(UiRootGetTestState().debugMode, 0u);
    // Turning debug mode off leaves the graphs in existence; the count stays 2 through off and on
    // again, which is what shows that they are reused.
    EXPECT_EQ(UiRootGetTestState().graphs, 2u);
    KeyToRoot(41, 4);
    EXPECT_EQ(UiRootGetTestState().graphs, 2u); // the same graphs again, none made twice
    Pass(1000);                                  // a sample goes to each
}

TEST_F(UiRootTest, TheHideKeyNeedsExactlyItsModifiers) {
    // The key needs modifiers 4 and 2 together, which is 6. With 4 alone nothing changes, and a
    // second press with 6 shows the interface again.
    KeyToRoot(72, 4);
    EXPECT_EQ(UiRootGetTestState().interfaceHidden, 0u);
    KeyToRoot(72, 6);
    EXPECT_EQ(UiRootGetTestState().interfaceHidden, 1u);
    EXPECT_FALSE(FrameIsInterfaceShown());
    KeyToRoot(72, 6);
    EXPECT_TRUE(FrameIsInterfaceShown());
}

TEST_F(UiRootTest, WebLinksOpenAtOnceOrAfterTheirKindsConfirmation) {
    struct Case {
        const char* name;
        uint32_t warnGeneric, warnWiki;
        const char* url;
        bool confirms;
    };
    const Case cases[] = {
        {"both warnings clear", 0, 0, "https://example.invalid/page", false},
        {"both warnings clear, wiki", 0, 0, "https://wiki.example.invalid/Page", false},
        {"wiki warning, a wiki link", 0, 1, "https://wiki.example.invalid/Page", true},
        {"wiki warning, another link", 0, 1, "https://example.invalid/page", false},
        {"generic warning, a wiki link", 1, 0, "https://wiki.example.invalid/Page", false},
        {"generic warning, another link", 1, 0, "https://example.invalid/page", true},
    };
    // The six cases run against one root, so both flags are written every time and the records are
    // cleared. A confirming case also has to remove its box, or the next case would find it still
    // there.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetFlag(ROOT_TEST_PREF_WARN_GENERIC, c.warnGeneric);
        SetFlag(ROOT_TEST_PREF_WARN_WIKI, c.warnWiki);
        m_world.calls.clear();
        m_world.opened.clear();
        OpenUrl(c.url);
        const uint32_t box = FrameGetChild(m_root, UI_ROOT_CHILD_URL_CONFIRM);
        EXPECT_EQ(box != 0, c.confirms);
        if (c.confirms) {
            EXPECT_TRUE(m_world.opened.empty());
            // While the box is up the link is held only as the root's copy. Destroying the box
            // without an answer must release that copy too, which the null check after it shows.
            EXPECT_STREQ(UiRootGetTestState().urlCopy, c.url);
            InContext([&] { FrameDestroy(box); });
            EXPECT_EQ(UiRootGetTestState().urlCopy, nullptr);
        } else {
            // A link that needs no question does two things at once: the address is opened through
            // the calls table, and the listener hears UI_MSG_URL_OPENED with the same text.
            EXPECT_EQ(m_world.calls, (std::vector<std::string>{std::string("open ") + c.url}));
            EXPECT_EQ(m_world.opened, (std::vector<std::string>{c.url}));
        }
    }
}

TEST_F(UiRootTest, TheConfirmationOpensOnAcceptAndTellsADecline) {
    SetFlag(ROOT_TEST_PREF_WARN_GENERIC, 1);
    OpenUrl("https://example.invalid/a");
    // A second link replaces the first dialog and its copy.
    OpenUrl("https://example.invalid/b");
    uint32_t box = FrameGetChild(m_root, UI_ROOT_CHILD_URL_CONFIRM);
    ASSERT_NE(box, 0u);
    EXPECT_STREQ(UiRootGetTestState().urlCopy, "https://example.invalid/b");
    // The same box is answered twice, first declined and then accepted. The second answer still
    // opens link b, so the decline by itself removes neither the root's handling of the box nor
    // its copy of the link.
    InContext([&] { FrameNotify(box, DLG_MSG_RESULT_CANCEL, 0, 0); });
    EXPECT_EQ(m_world.notOpened, (std::vector<std::string>{"https://example.invalid/b"}));
    EXPECT_TRUE(m_world.opened.empty());
    InContext([&] { FrameNotify(box, DLG_MSG_RESULT_OK, 0, 0); });
    EXPECT_EQ(m_world.opened, (std::vector<std::string>{"https://example.invalid/b"}));
}

TEST_F(UiRootTest, ChoosesTheUiScaleByScreenSize) {
    // The two preferences get different values, so the result tells which was read: 2 is the
    // ordinary scale and 1 the handheld one.
    InContext([] {
        PrSetEnum(PREF_ENUM_UI_SCALE, 2);
        PrSetValue(PREF_VALUE_MOBILE_UI_SCALE, 1);
    });
    struct Case {
        uint32_t width, height, handheld;
        int32_t expected;
    };
    // Either side at its limit is enough for -1: 800 x 1200 is caught by its width and 1600 x 600
    // by its height, even on a handheld. One pixel more on both sides, 801 x 601, gives the
    // preference's 2, and 1920 x 1080 on a handheld gives the mobile value 1.
    const Case cases[] = {
        {800, 600, 0, -1}, {800, 1200, 0, -1}, {1600, 600, 1, -1}, {801, 601, 0, 2}, {1920, 1080, 1, 1},
    };
    for (const Case& c : cases) {
        int32_t scale = 0;
        InContext([&] { scale = UiRootChooseUiScale(c.width, c.height, c.handheld); });
        EXPECT_EQ(scale, c.expected) << c.width << " x " << c.height << " handheld " << c.handheld;
    }
}

TEST_F(UiRootTest, AScreenOf800By600TakesTheSmallestScale) {
    InContext([] { PrSetEnum(PREF_ENUM_UI_SCALE, 2); });
    GrDeviceSetMode(nullptr, GR_MODE_WINDOWED);
    struct Case {
        uint32_t width, height;
        int32_t expected;
    };
    // The same rule through the running root rather than by a direct call: a size event has to end
    // in the frame system's scale. 1280 x 600 shows that the height alone forces -1, and 1024 x
    // 768 in between shows that the scale returns to 2.
    for (const Case& c : {Case{800, 600, -1}, Case{1024, 768, 2}, Case{1280, 600, -1}}) {
        // Metrics 10 and 11 are set to the width and height in every mode, so the result does not
        // hang on which mode's size is read.
        for (unsigned mode = 0; mode < GR_MODES; ++mode) {
            GrDeviceSetMetric(nullptr, mode, 10, c.width);
            GrDeviceSetMetric(nullptr, mode, 11, c.height);
        }
        InjectSize(c.width, c.height);
        Pass(0);
        Pass(0);
        int32_t scale = 0;
        InContext([&] { scale = FrameGetUiScale(); });
        EXPECT_EQ(scale, c.expected) << c.width << " x " << c.height;
    }
}

TEST_F(UiRootTest, ThePlaytimeReminderNeverRepeatsWithinAnHour) {
    const UiMsgGamePresence entering = {1, 0};
    Broadcast(UI_MSG_GAME_PRESENCE, &entering);
    EXPECT_EQ(m_world.calls, (std::vector<std::string>{"chat create"}));
    uint32_t now = 0;
    InContext([&] { now = TimeGetMinutes(); });
    UiContext* context = UiContextGet();
    // Written after the entering broadcast, so nothing done on entering can overwrite it. The
    // player now counts as having played for 90 minutes.
    context->playStart = now - 90;
    // Each period is five minutes on the context's clock.
    context->lastReminder = now + 5 - 59;
    // The clock moves to now + 5 and the last reminder lies at now + 5 - 59, so 59 minutes have
    // passed and nothing is shown.
    PlaytimePeriod();
    EXPECT_EQ(m_world.chatLines, 0u);
    // At the next period the clock reads now + 10, exactly 60 minutes after this value, so the
    // reminder is shown and the hour starts again. Eleven more periods make 55 minutes and stay
    // silent; the twelfth reaches 60 and shows the second one.
    context->lastReminder = now + 10 - 60;
    PlaytimePeriod();
    EXPECT_EQ(m_world.chatLines, 1u);
    for (unsigned i = 0; i < 11; ++i) PlaytimePeriod(); // every 300 s for 55 minutes
    EXPECT_EQ(m_world.chatLines, 1u);
    PlaytimePeriod();
    EXPECT_EQ(m_world.chatLines, 2u);
}

TEST_F(UiRootTest, RelaysChatAndUpdatesOnlyOutsideTheGameView) {
    const UiMsgGamePresence entering = {1, 0};
    Broadcast(UI_MSG_GAME_PRESENCE, &entering);
    // The line's type, 3, comes back in "chat add 3", and the guild reset that follows appears as
    // "refresh". Both are relayed here because the game view has not taken over.
    const UiMsgChatLine line = {3, u"\x0108\x0101"};
    Broadcast(UI_MSG_CHAT_LINE, &line);
    Broadcast(UI_MSG_GUILD_RESET, nullptr);
    EXPECT_EQ(m_world.calls, (std::vector<std::string>{"chat create", "chat add 3", "refresh"}));

    m_world.flushes = 0;
    Pass(16);
    EXPECT_EQ(m_world.flushes, 1u);
    // Cleared before the agent's reporting starts, so the final list covers the whole stay: "ready
    // 1" at its beginning, then "ready 0" and "disconnect" on leaving, in that order.
    m_world.calls.clear();
    Broadcast(UI_MSG_AGENT_INIT_REPORTING, nullptr);
    EXPECT_EQ(UiRootGetTestState().updating, 0u);
    // While updating is 0 a frame makes no flush at all. The leave message sets updating back to
    // 1, and the next frame flushes once again.
    m_world.flushes = 0;
    Pass(16);
    EXPECT_EQ(m_world.flushes, 0u);
    const UiMsgGameLeave leave = {1, 1};
    Broadcast(UI_MSG_GAME_LEAVE, &leave);
    EXPECT_EQ(UiRootGetTestState().updating, 1u);
    Pass(16);
    EXPECT_EQ(m_world.flushes, 1u);
    EXPECT_EQ(m_world.calls, (std::vector<std::string>{"ready 1", "ready 0", "disconnect"}));
}

TEST_F(UiRootTest, TheStressOptionChecksTheHardwareEachFrameAndAFaultEndsWithTheReport) {
    // The root set this caption while SetUp was running.
    EXPECT_EQ(m_world.caption, "Tarnholm Ashbound");
    struct StressCase {
        uint32_t stressMs;
        bool sound;
        std::vector<std::string> calls;
    };
    const StressCase cases[] = {
        {0, false, {}},                                      // not given: no check, even on faulty hardware
        {30, true, {"check 30"}},                            // the value is the budget
        {5000, true, {"check 100"}},                         // bounded so that a frame never stalls
        {30, false, {"check 30", "hardware failure"}},       // a fault found ends with the report
    };
    for (const StressCase& c : cases) {
        SCOPED_TRACE(c.stressMs);
        // The scripted calls read these fields when they are called, so new values count from the
        // next frame without making a new root.
        m_world.stressMs = c.stressMs;
        m_world.hardwareSound = c.sound;
        m_world.calls.clear();
        m_world.flushes = 0;
        Pass(16);
        ASSERT_EQ(m_world.flushes, 1u); // exactly one frame's upkeep ran
        EXPECT_EQ(m_world.calls, c.calls);
    }
}

TEST_F(UiRootTest, TheGameMenuByState) {
    // The log-in screen: no menu.
    Broadcast(UI_MSG_OPEN_GAME_MENU, nullptr);
    EXPECT_EQ(FrameGetChild(m_root, UI_ROOT_CHILD_MENU), 0u);

    // Character select: three buttons.
    UiPregameSetStateForTest(UI_STATE_PREGAME_CHAR_SELECT);
    Broadcast(UI_MSG_OPEN_GAME_MENU, nullptr);
    uint32_t menu = FrameGetChild(m_root, UI_ROOT_CHILD_MENU);
    ASSERT_NE(menu, 0u);
    // The menu keeps the state it was opened for as its user data. Character select has no button
    // 18, as there is no character to leave.
    EXPECT_EQ(FrameGetUserData(menu), UI_STATE_PREGAME_CHAR_SELECT);
    EXPECT_EQ(FrameGetChild(menu, 18), 0u);
    for (uint32_t code : {17u, 19u, 20u}) EXPECT_NE(FrameGetChild(menu, code), 0u) << code;
    InContext([&] { FrameNotify(FrameGetChild(menu, 17), 7, 0, 0); }); // back to the game closes it
    EXPECT_EQ(FrameGetChild(m_root, UI_ROOT_CHILD_MENU), 0u);
    Broadcast(UI_MSG_OPEN_GAME_MENU, nullptr);
    menu = FrameGetChild(m_root, UI_ROOT_CHILD_MENU);
    ASSERT_NE(menu, 0u);
    // With the focus on a button, Escape reaches the menu's child first and must still close the
    // menu.
    InContext([&] { FrameSetKeyFocus(FrameGetChild(menu, 17)); }); // as gamepad navigation leaves it
    KeyToRoot(9, 0); // so does Escape
    EXPECT_EQ(FrameGetChild(m_root, UI_ROOT_CHILD_MENU), 0u);
    // Closing the menu, by its button or by Escape, must not have sent a leave.
    EXPECT_TRUE(m_world.leaves.empty());

    // In the game: the character-select button too, and its leave.
    uint32_t view = 0;
    // Creating the game view under the game frame is enough to put the interface in the game
    // state, so the menu opened next has the character-select button.
    InContext([&] { view = FrameCreate(Game(), 0, CONTROL_GAME_VIEW, GmViewProc, 0, nullptr); });
    Broadcast(UI_MSG_OPEN_GAME_MENU, nullptr);
    menu = FrameGetChild(m_root, UI_ROOT_CHILD_MENU);
    ASSERT_NE(menu, 0u);
    ASSERT_NE(FrameGetChild(menu, 18), 0u);
    InContext([&] { FrameNotify(FrameGetChild(menu, 18), 7, 0, 0); });
    EXPECT_EQ(FrameGetChild(m_root, UI_ROOT_CHILD_MENU), 0u);
    ASSERT_EQ(m_world.leaves.size(), 1u);
    EXPECT_EQ(m_world.leaves[0].leave, 1u);
    EXPECT_EQ(m_world.leaves[0].toCharSelect, 1u);

    // While leaving: no menu, and a menu's notification is ignored.
    Broadcast(UI_MSG_OPEN_GAME_MENU, nullptr);
    EXPECT_EQ(FrameGetChild(m_root, UI_ROOT_CHILD_MENU), 0u);
    InContext([&] { FrameDestroy(view); });
}

TEST_F(UiRootTest, TheMenuAndTheOptionsEnterGamepadNavigationAndTheOptionsNameTheirFirstKey) {
    InContext([] { FrameEnableGamepadSupport(); });
    uint32_t osKey = 0;
    EXPECT_FALSE(UiRootOptionsOsKey(&osKey)); // the identity table maps no OS key to the options key
    uint32_t table[CONST_KEY_KEYBOARD_KEYS];
    for (uint32_t i = 0; i < CONST_KEY_KEYBOARD_KEYS; ++i) table[i] = i;
    // The table is indexed by the OS key and gives the game's key; 141 is the options key. Both 30
    // and 50 now lead to it, so the answer 30 shows that the lowest index wins and not the one
    // assigned first.
    table[50] = table[30] = 141;
    FrameSetKeyRemapTable(CONST_KEY_KEYBOARD_KEYS, table);
    ASSERT_TRUE(UiRootOptionsOsKey(&osKey));
    EXPECT_EQ(osKey, 30u); // the first of the two

    UiPregameSetStateForTest(UI_STATE_PREGAME_CHAR_SELECT);
    Broadcast(UI_MSG_OPEN_GAME_MENU, nullptr);
    const uint32_t menu = FrameGetChild(m_root, UI_ROOT_CHILD_MENU);
    ASSERT_NE(menu, 0u);
    EXPECT_TRUE(FrameFromId(menu)->gamepad.m_cursorUser);
    Broadcast(UI_MSG_OPEN_OPTIONS, nullptr);
    const uint32_t options = OptDlgGetOpen();
    ASSERT_NE(options, 0u);
    EXPECT_TRUE(FrameFromId(options)->gamepad.m_cursorUser);
    Broadcast(UI_MSG_OPEN_OPTIONS, nullptr); // the second press closes it
    EXPECT_EQ(OptDlgGetOpen(), 0u);

    // Puts the identity table back, so that the two changed entries do not reach a later test.
    for (uint32_t i = 0; i < CONST_KEY_KEYBOARD_KEYS; ++i) table[i] = i;
    FrameSetKeyRemapTable(CONST_KEY_KEYBOARD_KEYS, table);
}

TEST_F(UiRootTest, TheCharacterSelectConfirmationLeavesTheGame) {
    // The request carries the address of this value. The confirmation opens for 1, and only its OK
    // sends the leave to character select.
    int pending = 1;
    Broadcast(UI_MSG_CHAR_SELECT_REQUEST, &pending);
    const uint32_t box = FrameGetChild(m_root, UI_ROOT_CHILD_CHAR_SELECT_CONFIRM);
    ASSERT_NE(box, 0u);
    InContext([&] { FrameNotify(box, DLG_MSG_RESULT_OK, 0, 0); });
    // The handler writes its answer here. Starting from 0 makes the expected 1 proof that the
    // broadcast was answered.
    uint32_t result = 0;
    Broadcast(UI_MSG_CONFIRM_RESULT, &result);
    EXPECT_EQ(result, 1u);
    ASSERT_EQ(m_world.leaves.size(), 1u);
    EXPECT_EQ(m_world.leaves[0].toCharSelect, 1u);
    const uintptr_t value = 0x1234;
    Broadcast(UI_MSG_SHARED_VALUE_SET, &value);
    // Starts different from the value that was set, so equality shows that the get message really
    // wrote through the pointer.
    uintptr_t read = 0;
    Broadcast(UI_MSG_SHARED_VALUE_GET, &read);
    EXPECT_EQ(read, value);
}

TEST_F(UiRootTest, TheRatingNoticeShowsHourlyForItsTerritoryFromTheStartMessageToThePregame) {
    constexpr uint32_t PREF_FLAG_RATING = 18;
    struct Case {
        uint32_t territory, flag;
        bool shows;
    };
    // The notice needs both the territory and the preference flag: each of the first two cases
    // lacks one of them, and only 1 with 1 shows it.
    for (const Case& c : {Case{0, 1, false}, Case{1, 0, false}, Case{1, 1, true}}) {
        SCOPED_TRACE(c.territory * 10 + c.flag);
        m_world.territory = c.territory;
        SetFlag(PREF_FLAG_RATING, c.flag);
        Broadcast(UI_MSG_RATING_NOTICE_START, nullptr);
        Pass(1000);
        const uint32_t notice = FrameGetChild(m_root, UI_ROOT_CHILD_RATING);
        EXPECT_EQ(notice != 0, c.shows);
        if (notice) {
            InContext([&] { FrameDestroy(notice); });
            // Again an hour later, until the pregame shows.
            for (unsigned minute = 0; minute < 61; ++minute) Pass(60 * 1000);
            EXPECT_NE(FrameGetChild(m_root, UI_ROOT_CHILD_RATING), 0u);
            InContext([&] { FrameDestroy(FrameGetChild(m_root, UI_ROOT_CHILD_RATING)); });
            // From here the hourly repeat must be off. The same 61 minutes that brought the notice
            // back above now leave its place empty.
            Broadcast(UI_MSG_PREGAME_SHOWN, nullptr);
            for (unsigned minute = 0; minute < 61; ++minute) Pass(60 * 1000);
            EXPECT_EQ(FrameGetChild(m_root, UI_ROOT_CHILD_RATING), 0u);
        }
        // Ends the wait that this case's start message began, also where no notice appeared, so
        // the next case starts afresh.
        Broadcast(UI_MSG_PREGAME_SHOWN, nullptr);
    }
}
