// UiGameTest.cpp: the game frame over real frames on the harness's fake clock, with the stages' stand-ins
// and the modules around it scripted through its calls table: the state it answers for each set of
// children, the flows between the stages (leaving a game, the travel results, character creation), the
// district it remembers when a game view is made, and when an armed download mode applies.
#include "Vq/Ui/UiGame.h"
#include "Vq/Ui/UiGameLocal.h"

#include "Vq/Ui/Account/UiAccountScreens.h"
#include "Vq/Ui/Game/CharCreate/CharCreate.h"
#include "Vq/Ui/Game/Controls/GmCtlTextureCache.h"
#include "Vq/Ui/Game/GmView.h"
#include "Vq/Ui/Game/GmViewStore.h"
#include "Vq/Ui/Loading/LdFrame.h"
#include "Vq/Ui/Loading/LdFrameLocal.h"
#include "Vq/Ui/Pregame/UiPregame.h"
#include "Vq/Ui/Pregame/Tests/UiPregameQuiet.h"
#include "Vq/Ui/Ui.h"
#include "Vq/Ui/UiContext.h"
#include "Vq/Ui/UiInitLocal.h"
#include "Vq/Ui/UiLanguage.h"
#include "Vq/UiMsg/UiMsg.h"
#include "Vq/Ui/UiReconnect.h"
#include "Vq/Ui/Tests/UiErrorTestText.h"
#include "Vq/Ui/Store/StoreFrame.h"

#include "Base/Rtl/Str.h"
#include "Engine/Controls/CtlTextMl.h"
#include "Engine/Controls/CtlView.h"
#include "Engine/Controls/DlgMsg.h"
#include "Engine/Event/EventLocal.h"
#include "Engine/Frame/FrameLocal.h"
#include "Engine/Frame/Tests/FrameInputTest.h"
#include "Engine/Text/Text.h"
#include "Vq/Const/ConstMission.h"
#include "Vq/Net/Cli/Gc.h"
#include "Vq/Pref/Pref.h"
#include "Tools/Pack/PackUi.h"
#include "Vq/Pref/PrefLocal.h"
#include "Vq/Pref/Tests/PrefQuietSeams.h"

#include <algorithm>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace {

// What the scripted modules answer, and what they were asked.
struct GameTestWorld {
    // Entries stand in call order, and tests match them as whole strings or compare the whole
    // list. A test therefore clears the list before the step it looks at, or entries from an
    // earlier step would count too.
    std::vector<std::string> calls;
    // Answered for whichever character is asked about. The scripted delete sets it back to 0, so a
    // test that needs a record again after a refusal or an error has to set it again.
    uint32_t reconnectRecord = 0;
    uint32_t loggedIn = 1;
    uint32_t travelPending = 0;
    // Follows the scripted load and unload: a load sets it, an unload clears it, and the question
    // whether a map is created reads it.
    uint32_t mapLoaded = 0;
    // The defaults describe the district that does get remembered: map kind 0, mission type 1,
    // language 2 and territory 3 are the same values as the "an outpost" row of the district test.
    uint32_t mapKind = 0, missionType = 1, language = 2;
    int32_t territory = 3;
    uint32_t languageRefused = 0;
    uint32_t textLanguage = 0;
    // -1 means there is no installation territory, so with the defaults account creation opens the
    // wizard and not the web page.
    int32_t installTerritory = -1;
};
// The scripted calls are lambdas without captures, because they have to convert to plain function
// pointers, so they can reach the running test's world only through this pointer. SetUp points it
// at the fixture's member and TearDown clears it after the calls are taken out. It is used without
// a null check.
GameTestWorld* s_gameWorld = nullptr;

// The text is the call's short name followed by the logged arguments, separated by single spaces.
// The expectations spell out the same text, so a change of format here has to be made in the tests
// as well.
void GameTestCall(const std::string& call) {
    s_gameWorld->calls.push_back(call);
}

// The table starts zeroed and is filled field by field, so a call added to UiGameCalls stays null
// here until it gets a lambda. Calls that a test checks leave an entry in the log; questions just
// answer from the world.
UiGameCalls GameTestCalls() {
    UiGameCalls c = {};
    c.missionAttach = [] { GameTestCall("attach"); };
    c.missionDetach = [] { GameTestCall("detach"); };
    // The option's value is not kept, only whether there was one. Notification 15 with parameter 1
    // ends up as "resume option", and with parameter 0 as plain "resume".
    c.travelResume = [](const void* option) { GameTestCall(option ? "resume option" : "resume"); };
    c.cancelTravel = [] { GameTestCall("cancel travel"); };
    c.retryTravel = [] { GameTestCall("retry"); };
    c.disconnect = [] { GameTestCall("disconnect"); };
    c.reconnect = [] {
        GameTestCall("reconnect");
        // The suffix sets the lambda's deduced return type. A plain 1 would deduce int, and the
        // lambda would no longer convert to a function pointer that returns an unsigned value.
        return 1u;
    };
    c.hasReconnectRecord = [](const uint8_t*) { return s_gameWorld->reconnectRecord; };
    // Clears the record besides logging, so whatever asks for a record afterwards gets the answer
    // a real deletion would give.
    c.deleteReconnectRecord = [] {
        GameTestCall("delete record");
        s_gameWorld->reconnectRecord = 0;
    };
    c.isTravelPending = [] { return s_gameWorld->travelPending; };
    c.getDistrict = [](uint32_t* mapKind, uint32_t* type, uint32_t* language, int32_t* territory) {
        *mapKind = s_gameWorld->mapKind;
        *type = s_gameWorld->missionType;
        *language = s_gameWorld->language;
        *territory = s_gameWorld->territory;
    };
    c.gcLogout = [] { GameTestCall("logout"); };
    c.gcIsLoggedIn = [] { return s_gameWorld->loggedIn; };
    c.loadAccountPrefs = [] { GameTestCall("account prefs"); };
    c.languageRecheck = [] { return s_gameWorld->languageRefused; };
    c.downloadSetMode = [](uint32_t mode) { GameTestCall("mode " + std::to_string(mode)); };
    c.downloadRequeueManifest = [] { GameTestCall("requeue"); };
    c.downloadCancelTracked = [] { GameTestCall("cancel tracked"); };
    // Leaves no entry in the log on purpose of the exact comparisons: the download test expects a
    // map load to produce the single entry "mode 4", and an entry from here would break it.
    c.mapLoad = [](const UiMsgMapLoad*) {
        s_gameWorld->mapLoaded = 1;
        return 1u;
    };
    c.mapIsCreated = [] { return s_gameWorld->mapLoaded; };
    c.releaseControlled = [] { GameTestCall("release controlled"); };
    // Logged as well as tracked, because the leaving test compares its place in the log with that
    // of "release controlled".
    c.mapUnload = [] {
        GameTestCall("unload");
        s_gameWorld->mapLoaded = 0;
    };
    c.friendInit = [] {};
    c.friendShutdown = [] {};
    c.friendSetStatus = [](uint32_t status) { GameTestCall("friend " + std::to_string(status)); };
    c.chatDestroy = [] { GameTestCall("chat destroy"); };
    // Only the mission and the flag are logged. The destination's other fields reach this call
    // unchecked, so a test that cares about them has to extend the text.
    c.travel = [](uint32_t, const UiTravelDestination& dest, uint32_t flag) {
        GameTestCall("travel " + std::to_string(dest.mission) + " " + std::to_string(flag));
    };
    c.travelLast = [](uint32_t) { GameTestCall("travel last"); };
    // Logs the mission and the status, the third and fourth numbers of the character record in the
    // creation test: 33 and 4 become "enter 33 4". The name, the id and the two pointers are not
    // checked.
    c.enterGame = [](uint32_t, uint32_t mission, const uint8_t*, uint32_t status, const void*,
                     const GcCharacterEntry*) {
        GameTestCall("enter " + std::to_string(mission) + " " + std::to_string(status));
    };
    c.sendSummary = [](uint32_t mission, uint32_t value, uint32_t flag) {
        GameTestCall("summary " + std::to_string(mission) + " " + std::to_string(value) + " " +
                     std::to_string(flag));
    };
    // Narrows the name one character at a time, which keeps plain ASCII such as the test addresses
    // intact and would mangle anything else. The name has to be non-null and end in a zero.
    c.crashSetAccountName = [](const wchar* name) {
        std::string narrow;
        for (const wchar* p = name; *p; ++p) narrow += (char)*p;
        GameTestCall("crash account " + narrow);
    };
    c.textLanguage = [] { return s_gameWorld->textLanguage; };
    c.installTerritory = [] { return s_gameWorld->installTerritory; };
    c.openUrl = [](unsigned urlId) { GameTestCall("url " + std::to_string(urlId)); };
    c.installSetTerritory = [](int32_t territory) {
        GameTestCall("install territory " + std::to_string(territory));
    };
    return c;
}

// The entries are matched to the members of LdFrameSeams by position, so a member added or moved
// there needs the same change here. The table is given to the loading frame by pointer and lives
// as long as the program, so it outlasts each test.
const LdFrameSeams GAME_TEST_LD_SEAMS = {
    [] {}, [] {}, [](uint32_t, uint32_t) {}, [] {}, [](DownloadTrackState* state) {
        *state = {};
        // The cast fixes the lambda's return type to the one the function pointer needs; the state
        // handed back is all zeros.
        return (int32_t)0;
    },
    [](uint8_t*) {},
};

// Each test starts with a game frame that already holds its pregame child, an empty call log and
// the default world. Messages are then broadcast, or sent in the name of a child, and the test
// reads the state, the children and the log.
class UiGameTest : public FrameInputTest {
protected:
    // Everything the game frame reaches while it is created has to be in place first: the world
    // pointer, the preferences, the UI context and the scripted tables. The frame itself is
    // therefore made last.
    void SetUp() override {
        FrameInputTest::SetUp();
        s_gameWorld = &m_world;
        GrDeviceSetCurrent(m_device);
        PrefResetForTest();
        // Kept in a member because the preference module is given a pointer to it, which has to
        // stay valid until TearDown replaces it with null.
        m_prefSeams = PrefQuietSeams();
        m_prefSeams.localCopyPath = u"UiGameTestMissing.dat";
        PrefSetSeams(&m_prefSeams);
        InContext([] {
            PrInitialize();
            UiContextCreate();
        });
        LdFrameTestSetSeams(&GAME_TEST_LD_SEAMS);
        const UiGameCalls calls = GameTestCalls();
        UiGameSetCallsForTest(&calls);
        UiPregameSetCallsForTest(&m_pregameCalls);
        // Why quiet icons: a case builds the game view beside character creation, and both own the icon lists.
        CharCreateCalls create = {};
        create.iconInit = [] {};
        create.iconShutdown = [] {};
        create.flushCache = [] {};
        create.playSound = [](uint32_t) {};
        create.selectCharacter = [](const wchar*) {};
        create.isSteamDeck = [] { return false; };
        create.playerAgent = []() -> uint32_t { return 0; };
        CharCreateSetCallsForTest(&create);
        m_parent = Box(0, 0, 0, 1024, 768);
        InContext([this] { m_game = FrameCreate(m_parent, 0, 2, UiGameFrameProc, 0, u"Game"); });
        // Creation makes calls of its own, for instance the crash report's account name. One frame
        // of zero length is run and the log is then emptied, so tests see only what they cause
        // themselves.
        Pass(0);
        m_world.calls.clear();
    }
    // The frame goes first, while the scripted calls and the world are still there for whatever
    // its destruction calls. Only then are the tables removed and the world pointer cleared. The
    // preferences are reset before their quiet seams are taken away.
    void TearDown() override {
        InContext([this] {
            // Some tests destroy and remake the frame themselves. If one stops between the two,
            // m_game holds a dead id, and the check keeps it from being destroyed twice.
            if (FrameIsValid(m_game)) FrameDestroy(m_game);
            UiContextDestroy();
        });
        UiGameSetCallsForTest(nullptr);
        UiPregameSetCallsForTest(nullptr);
        CharCreateSetCallsForTest(nullptr);
        LdFrameTestSetSeams(nullptr);
        s_gameWorld = nullptr;
        FrameInputTest::TearDown();
        PrefResetForTest();
        PrefSetSeams(nullptr);
    }

    uint32_t State() {
        uint32_t state = 0;
        InContext([&] { state = UiGetState(); });
        return state;
    }
    // Gives 0 when the game frame has no child with that code, which is how the tests check that a
    // stage or a box is absent.
    uint32_t Child(uint32_t code) { return FrameGetChild(m_game, code); }
    // Whether the reconnect dialog asks with textId, and with the countdown.
    void ExpectOffer(uint32_t offer, unsigned textId, bool countdown) {
        TArray<wchar> coded;
        CtlTextMlGetCodedText(FrameGetChild(offer, DLG_RECONNECT_CHILD_MESSAGE), &coded);
        std::u16string expected;
        InContext([&] { expected = TextGet(textId); });
        // A message child without text leaves the array empty, and its pointer is then not used:
        // the empty string is compared instead, so the mismatch is reported as a failed
        // expectation.
        EXPECT_EQ(coded.Count() ? std::u16string(coded.Ptr()) : std::u16string(), expected);
        EXPECT_EQ(FrameGetChild(offer, DLG_RECONNECT_CHILD_TIMER) != 0, countdown);
    }
    void Broadcast(uint32_t msgId, const void* record) {
        // The record goes by address, so it may be a local of the test, and the effects can be
        // checked on the next line. A null record is passed on as 0.
        InContext([&] { FrameBroadcastMsg(msgId, (uintptr_t)record, nullptr); });
    }
    // The child with code tells the game frame notifyId.
    void Notify(uint32_t code, uint32_t notifyId, uintptr_t wparam = 0) {
        const uint32_t child = Child(code);
        // A failed ASSERT leaves only this helper, not the test that called it. The test goes on
        // without the notification having been sent, so the first failure reported is the one to
        // read.
        ASSERT_NE(child, 0u) << "child " << code;
        InContext([&] { FrameNotify(child, notifyId, wparam, 0); });
    }
    // Puts a child straight under the game frame without the flow that normally makes it. The
    // argument order differs from FrameCreate, which takes the style before the code; here the
    // seldom needed ones come last.
    uint32_t Make(uint32_t code, FrameProc proc, uintptr_t param = 0, uint32_t style = 0) {
        uint32_t frame = 0;
        InContext([&] { frame = FrameCreate(m_game, style, code, proc, param, nullptr); });
        return frame;
    }
    // The game view's agents report after a map change and load: the game stage shows.
    void EnterMap(uint32_t connectFlags = 0) {
        // The order matters: the connecting message puts up the loading screen in place of the
        // pregame, the load creates the map, and the agents' report makes the game view. Left out,
        // as one test does on purpose, the first step gives a view without a loading screen.
        const UiMsgMapConnecting connecting = {12, 0, 0};
        Broadcast(UI_MSG_MAP_CONNECTING, &connecting);
        // Starts at 0 so that the 1 expected after the broadcast can only have come from the load
        // being handled; the message carries the address.
        uint32_t result = 0;
        const UiMsgMapLoad load = {u"map", 12, 0, 0, 0, 0.0f, connectFlags, &result};
        Broadcast(UI_MSG_MAP_LOAD, &load);
        ASSERT_EQ(result, 1u);
        Broadcast(UI_MSG_AGENT_INIT_REPORTING, nullptr);
        ASSERT_EQ(State(), UI_STATE_GAME);
    }
    // Compares whole entries, so "resume" does not match "resume option". It says nothing about
    // order or how often; tests that need those look at the list itself.
    bool Called(const std::string& call) const {
        for (const std::string& c : m_world.calls)
            if (c == call) return true;
        return false;
    }

    // GoogleTest builds a new fixture object for each test, so changes to the world do not carry
    // over between tests. Within one test the rows of a table share it, so each row sets the
    // fields it depends on.
    GameTestWorld m_world;
    const UiPregameCalls m_pregameCalls = UiPregameQuietCalls();
    PrefSeams m_prefSeams = {};
    uint32_t m_parent = 0, m_game = 0;
};

} // namespace

TEST_F(UiGameTest, AnswersTheStateOfTheFirstStageInItsOrder) {
    struct Case {
        const char* name;
        // Codes in the order of creation. The order is varied so that it cannot explain the
        // answer: the store is made first and wins over the game view, character creation is made
        // last and wins over everything.
        std::vector<uint32_t> children;
        // 0 leaves the pregame's state alone, which rows need that have no pregame or where
        // another stage covers it.
        uint32_t pregameState;
        uint32_t leaving;
        uint32_t expected;
    };
    const Case cases[] = {
        {"nothing", {}, 0, 0, UI_STATE_NONE},
        {"a store and a game view", {CONTROL_STORE, CONTROL_GAME_VIEW}, 0, 0, UI_STATE_STORE},
        {"character creation over everything",
         {CONTROL_GAME_VIEW, CONTROL_STORE, CONTROL_LOADING, CONTROL_PREGAME, CONTROL_CHAR_CREATE}, 0, 0,
         UI_STATE_CHAR_CREATE},
        {"a game view", {CONTROL_GAME_VIEW, CONTROL_PREGAME}, 0, 0, UI_STATE_GAME},
        {"a game view while leaving", {CONTROL_GAME_VIEW}, 0, 1, UI_STATE_GAME_LEAVING},
        {"loading over account editing", {CONTROL_ACCOUNT_EDIT, CONTROL_LOADING}, 0, 0, UI_STATE_LOADING},
        {"account editing over the pregame", {CONTROL_PREGAME, CONTROL_ACCOUNT_EDIT}, 0, 0, UI_STATE_ACCOUNT_EDIT},
        {"the pregame's log-in", {CONTROL_PREGAME}, UI_STATE_PREGAME_LOGIN, 0, UI_STATE_PREGAME_LOGIN},
        {"the pregame preparing creation", {CONTROL_PREGAME}, UI_STATE_PREGAME_CHAR_CREATE_PREPARE, 0,
         UI_STATE_PREGAME_CHAR_CREATE_PREPARE},
        {"the pregame with no screen", {CONTROL_PREGAME}, UI_STATE_PREGAME, 0, UI_STATE_PREGAME},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The game frame starts with a pregame, and the broadcast at the end of each row makes
        // another, so the children are removed before the row's own are made.
        InContext([this] { FrameDestroyChildren(m_game); });
        for (uint32_t code : c.children) {
            switch (code) {
            case CONTROL_PREGAME: Make(code, UiPregameProc, (uintptr_t)u"name"); break;
            case CONTROL_CHAR_CREATE: Make(code, CharCreateProc); break;
            case CONTROL_GAME_VIEW: Make(code, GmViewProc); break;
            // Store, loading and account editing all use the account editing procedure here. The
            // state is found by the child's code, so which procedure runs inside it makes no
            // difference to the answer.
            default: Make(code, UiAccountEditProc); break;
            }
        }
        if (c.pregameState) UiPregameSetStateForTest(c.pregameState);
        if (c.leaving) {
            // The first 1 says that the game is being left, the second that character select comes
            // next. The second does not show in the state, which is UI_STATE_GAME_LEAVING either
            // way.
            const UiMsgGameLeave leave = {1, 1};
            Broadcast(UI_MSG_GAME_LEAVE, &leave);
        }
        EXPECT_EQ(State(), c.expected);
        const UiMsgGameLeave stay = {0, 0};
        Broadcast(UI_MSG_GAME_LEAVE, &stay); // ignored: leave 0
        EXPECT_EQ(State(), c.expected);
        InContext([this] { FrameDestroyChildren(m_game); });
        // Clear the leaving flag for the next case through a fresh pregame.
        const UiMsgMapConnecting connecting = {0, 0, 0};
        Broadcast(UI_MSG_MAP_CONNECTING, &connecting);
    }
}

TEST_F(UiGameTest, StartsOnThePregameWithNothingElse) {
    EXPECT_NE(Child(CONTROL_PREGAME), 0u);
    EXPECT_EQ(State(), UI_STATE_PREGAME_LOGIN);
    // Checks each code from 0 up to CONTROL_ERROR_FATAL. A child code added above that one is not
    // looked at until the bound is moved.
    for (uint32_t code = 0; code <= CONTROL_ERROR_FATAL; ++code)
        if (code != CONTROL_PREGAME) {
            EXPECT_EQ(Child(code), 0u) << code;
        }
}

TEST_F(UiGameTest, LeavingToCharacterSelectOrToTheLogInScreen) {
    struct Case {
        // Chooses where the disconnect leads: 1 keeps the login and shows character select, 0 logs
        // out and shows the log-in screen. The chat is destroyed only together with the log-out.
        uint32_t toCharSelect;
        uint32_t expectedState;
        bool logsOut;
    };
    const Case cases[] = {{1, UI_STATE_PREGAME_CHAR_SELECT, false}, {0, UI_STATE_PREGAME_LOGIN, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.toCharSelect);
        EnterMap();
        const UiMsgGameLeave leave = {1, c.toCharSelect};
        Broadcast(UI_MSG_GAME_LEAVE, &leave);
        EXPECT_EQ(State(), UI_STATE_GAME_LEAVING);
        // Clears the log between the leave and the disconnect, so the log-out, the summary and the
        // unload checked below must all come from handling the disconnect.
        m_world.calls.clear();
        const uint32_t reason = 0;
        Broadcast(UI_MSG_GAME_DISCONNECTED, &reason);
        EXPECT_EQ(State(), c.expectedState);
        EXPECT_EQ(Called("logout"), c.logsOut);
        EXPECT_EQ(Called("chat destroy"), c.logsOut);
        EXPECT_TRUE(Called("friend 0"));
        EXPECT_TRUE(Called("summary 880 2 0")); // the leave sends the summary outside character creation
        // The controlled player's composite goes before the map it stands on.
        const auto& calls = m_world.calls;
        const auto released = std::find(calls.begin(), calls.end(), "release controlled");
        // If the release is missing, its iterator is the end and this fails. If the unload is
        // missing, the release would still lie before the end and this would pass, which is why
        // the next line checks that the unload is there.
        EXPECT_LT(released, std::find(calls.begin(), calls.end(), "unload"));
        EXPECT_NE(std::find(calls.begin(), calls.end(), "unload"), calls.end());
        EXPECT_EQ(Child(CONTROL_GAME_VIEW), 0u);
        EXPECT_EQ(Child(CONTROL_ERROR_FATAL), 0u); // reason 0 is no error
        // The leaving flag has to be gone, or the second row, which enters a map with the same
        // frame, would answer leaving instead of the game.
        EXPECT_EQ(UiGameGetTestState().flags, 0u);
    }
}

TEST_F(UiGameTest, ALostConnectionOffersTheReconnectOrShowsTheReason) {
    EnterMap();
    // Reason 7 together with a record leads to the offer instead of an error box. Its text is
    // 47342 and it has no countdown, unlike the offer after a failed travel.
    m_world.reconnectRecord = 1;
    const uint32_t lost = 7;
    Broadcast(UI_MSG_GAME_DISCONNECTED, &lost);
    const uint32_t offer = Child(CONTROL_RECONNECT);
    ASSERT_NE(offer, 0u);
    ExpectOffer(offer, 47342, false);
    EXPECT_EQ(Child(CONTROL_ERROR_FATAL), 0u);
    // Declining deletes the record and logs out.
    m_world.calls.clear();
    Notify(CONTROL_RECONNECT, 8);
    EXPECT_TRUE(Called("delete record"));
    EXPECT_TRUE(Called("logout"));
    EXPECT_EQ(State(), UI_STATE_PREGAME_LOGIN);

    // Another reason: back to character select with the error of the reason.
    EnterMap();
    // Declining above has deleted the scripted record, so this disconnect is handled without one.
    const uint32_t refused = 9;
    Broadcast(UI_MSG_GAME_DISCONNECTED, &refused);
    EXPECT_EQ(State(), UI_STATE_PREGAME_CHAR_SELECT);
    EXPECT_NE(Child(CONTROL_ERROR_FATAL), 0u);

    // While the mission module still travels, nothing changes.
    EnterMap();
    // With a travel pending the old view is taken down, but neither a pregame nor another view
    // comes in its place: the next stage is left to the travel.
    m_world.travelPending = 1;
    Broadcast(UI_MSG_GAME_DISCONNECTED, &lost);
    EXPECT_EQ(Child(CONTROL_PREGAME), 0u);
    EXPECT_EQ(Child(CONTROL_GAME_VIEW), 0u);
}

// The account client's login-state record (43) as the frame toolkit hands it on: the account connection lost
// (or closed after a request timed out) takes the screens that need the login back to the log-in screen with
// the reason; a record that only says the current character went away, or one outside those screens, does not.
TEST_F(UiGameTest, ALostAccountLoginAtCharacterSelectGoesBackToTheLogInScreen) {
    struct Case {
        const char* name;
        uint32_t state;
        uint32_t loggedIn;
        uint32_t expectedState;
    };
    const Case cases[] = {
        {"character select, login lost", UI_STATE_PREGAME_CHAR_SELECT, 0, UI_STATE_PREGAME_LOGIN},
        {"the play-style page, login lost", UI_STATE_PREGAME_CHAR_CREATE_PREPARE, 0, UI_STATE_PREGAME_LOGIN},
        {"character select, still logged in", UI_STATE_PREGAME_CHAR_SELECT, 1, UI_STATE_PREGAME_CHAR_SELECT},
        {"the log-in screen", UI_STATE_PREGAME_LOGIN, 0, UI_STATE_PREGAME_LOGIN},
    };
    // Why the fixture texts: the box's text of error 7 reads the archive (for the reconnect record's address).
    CTextTestPack pack(UI_ERROR_TEST_STRINGS_PER_FILE, 0);
    UiErrorTestAddTexts(&pack);
    // Registered before the rows run, because the box looks its text up while it is being made.
    InContext([&] { pack.Register(); });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Puts the pregame on the screen directly; no login or character list is needed to get
        // there.
        UiPregameSetStateForTest(c.state);
        ASSERT_EQ(State(), c.state);
        m_world.loggedIn = c.loggedIn;
        m_world.calls.clear();
        const uint32_t loginState = 0;
        // A posted event is its head with the payload right behind it, and the head carries the
        // payload's size. The parts are copied in with memcpy because a byte array has no
        // alignment guarantee for the structures.
        uint8_t event[sizeof(EventPostHead) + sizeof(loginState)];
        const EventPostHead head = {43, 0, sizeof(loginState)};
        memcpy(event, &head, sizeof(head));
        memcpy(event + sizeof(head), &loginState, sizeof(loginState));
        InContext([&] {
            uint32_t handled = 0;
            // The header counts head and payload together and carries the address of the handled
            // flag. The event is then given to the toolkit's posted handler directly, without
            // going through a queue.
            const EventHdr hdr = {0, EVENT_POSTED, (uint32_t)sizeof(event), &handled, nullptr};
            FrameOnPosted(&hdr, event);
        });
        // Derived from the row: the login counts as lost only where the state changes. The last
        // row loses it on the log-in screen itself, so it expects neither a log-out nor an error
        // box.
        const bool back = c.state != c.expectedState;
        EXPECT_EQ(State(), c.expectedState);
        EXPECT_EQ(Called("logout"), back);
        const uint32_t box = Child(CONTROL_ERROR_FATAL);
        EXPECT_EQ(box != 0, back);
        if (box) {
            // The text of a lost connection (error 7) with its code.
            TArray<wchar> coded;
            CtlTextMlGetCodedText(CtlViewGetPage(FrameGetChild(FrameGetChild(box, 0), DLG_MSG_TEXT)), &coded);
            std::string shown;
            InContext([&] { shown = UiErrorTestShown(&pack, coded.Count() ? coded.Ptr() : u""); });
            EXPECT_EQ(shown, "1240(1257|007)");
            // The box would otherwise still be there for the next row, and the rows after the
            // second expect none.
            InContext([box] { FrameDestroy(box); });
        }
    }
}

TEST_F(UiGameTest, TravelResults) {
    struct Case {
        const char* name;
        uint32_t code;
        uint32_t record;
        // The child that must appear. For 106 and 116 this is the message box, and account editing
        // must come up together with it.
        uint32_t expectedChild;
        bool deletesRecord;
    };
    const Case cases[] = {
        {"5 without a record: error box", 5, 0, CONTROL_ERROR, true},
        {"5 with a record: the offer, the record kept", 5, 1, CONTROL_RECONNECT, false},
        {"187 with a record", 187, 1, CONTROL_RECONNECT, false},
        {"106: account editing", 106, 0, CONTROL_MESSAGE, true},
        {"116: account editing", 116, 0, CONTROL_MESSAGE, true},
        {"another code", 42, 1, CONTROL_ERROR, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The box that waits for the travel is made directly. Each result has to close it, whether
        // the travel worked or not.
        Make(CONTROL_TRAVEL_CANCEL, UiAccountEditProc);
        // Set for each row, since a row that deletes the record has left it at 0. The last row
        // starts with a record and must still delete it: only codes 5 and 187 lead to the offer.
        m_world.reconnectRecord = c.record;
        m_world.calls.clear();
        const UiMsgMapConnectResult result = {c.code, {}, 0};
        Broadcast(UI_MSG_MAP_CONNECT_RESULT, &result);
        EXPECT_EQ(Child(CONTROL_TRAVEL_CANCEL), 0u);
        EXPECT_NE(Child(c.expectedChild), 0u);
        // After a failed travel the offer has text 47343 and a countdown; the one for a lost
        // connection has 47342 and none.
        if (c.expectedChild == CONTROL_RECONNECT) ExpectOffer(Child(CONTROL_RECONNECT), 47343, true);
        EXPECT_EQ(Called("delete record"), c.deletesRecord);
        if (c.code == 106 || c.code == 116) {
            const uint32_t edit = Child(CONTROL_ACCOUNT_EDIT);
            ASSERT_NE(edit, 0u);
            EXPECT_EQ(FrameTestStyles(edit, 0x4000), 0x4000u);
            // The message box lies over account editing but is not a stage, so the state stays
            // that of account editing.
            EXPECT_EQ(State(), UI_STATE_ACCOUNT_EDIT);
        }
        InContext([this] { FrameDestroyChildren(m_game); });
    }
    // Code 0 only ends the wait; code 1 logs out.
    Make(CONTROL_TRAVEL_CANCEL, UiAccountEditProc);
    const UiMsgMapConnectResult ok = {0, {}, 0};
    Broadcast(UI_MSG_MAP_CONNECT_RESULT, &ok);
    EXPECT_EQ(Child(CONTROL_TRAVEL_CANCEL), 0u);
    m_world.calls.clear();
    const UiMsgMapConnectResult one = {1, {}, 0};
    Broadcast(UI_MSG_MAP_CONNECT_RESULT, &one);
    EXPECT_TRUE(Called("logout"));
}

TEST_F(UiGameTest, CharacterCreationIsRequestedPreparedAndShown) {
    // Parameter 1 stands for creation with the option, which sets a second flag beside the one for
    // the request. The stages stay in place but disabled while the wait box is up.
    Notify(CONTROL_PREGAME, 15, 1);
    EXPECT_NE(Child(CONTROL_NET_CANCEL), 0u);
    EXPECT_FALSE(FrameIsEnabled(Child(CONTROL_PREGAME)));
    EXPECT_TRUE(Called("resume option"));
    EXPECT_EQ(UiGameGetTestState().flags, UI_GAME_FLAG_CHAR_CREATE | UI_GAME_FLAG_CHAR_CREATE_OPTION);

    // A map change while creation is requested is ignored.
    const UiMsgMapConnecting connecting = {12, 0, 0};
    // In the other tests this message replaces the pregame with a loading screen. Here the request
    // flag holds it back, so the pregame that prepares the creation survives.
    Broadcast(UI_MSG_MAP_CONNECTING, &connecting);
    EXPECT_EQ(Child(CONTROL_LOADING), 0u);
    EXPECT_NE(Child(CONTROL_PREGAME), 0u);

    // Ready while the pregame prepares it: creation shows.
    UiPregameSetStateForTest(UI_STATE_PREGAME_CHAR_CREATE_PREPARE);
    Broadcast(UI_MSG_CHAR_CREATE_READY, nullptr);
    EXPECT_EQ(Child(CONTROL_NET_CANCEL), 0u);
    EXPECT_NE(Child(CONTROL_CHAR_CREATE), 0u);
    EXPECT_EQ(State(), UI_STATE_CHAR_CREATE);
    // A second ready does not make a second one.
    Broadcast(UI_MSG_CHAR_CREATE_READY, nullptr);
    EXPECT_EQ(State(), UI_STATE_CHAR_CREATE);

    // The character made enters the game.
    m_world.calls.clear();
    // The values 33 and 4 come back in the log as the mission and the status of the enter call,
    // which shows that the record reaches it with these fields in place.
    const UiGameCharacter character = {{7}, u"Maker", 33, 4, nullptr, nullptr};
    Notify(CONTROL_CHAR_CREATE, 9, (uintptr_t)&character);
    EXPECT_TRUE(Called("enter 33 4"));
    // The request flag has to be cleared here, or the map change that follows entering the game
    // would be ignored as the one above was.
    EXPECT_EQ(UiGameGetTestState().flags & UI_GAME_FLAG_CHAR_CREATE, 0u);
}

TEST_F(UiGameTest, CancellingTheCharacterCreationWaitEnablesTheStagesAgain) {
    // No parameter this time, so the travel resumes without the option.
    Notify(CONTROL_PREGAME, 15);
    EXPECT_TRUE(Called("resume"));
    Notify(CONTROL_NET_CANCEL, 8);
    EXPECT_TRUE(Called("cancel travel"));
    EXPECT_EQ(Child(CONTROL_NET_CANCEL), 0u);
    EXPECT_TRUE(FrameIsEnabled(Child(CONTROL_PREGAME)));
}

TEST_F(UiGameTest, TheStoreOpensFromThePregameAndGoesBack) {
    // The store frame itself, its shop calls and the territory rules scripted.
    static const StoreFrameCalls s_shop = {[] { GameTestCall("shop init"); }, [] {},
                                           [](unsigned, const uint32_t*, const uint32_t*, uint32_t) {},
                                           [] { GameTestCall("shop end"); }};
    // Set by pointer, so the table is static. The fixture does not know about it: the test has to
    // put back null itself, and only after the store is destroyed, since its destruction still
    // calls the shop's end.
    StoreFrameTestSetCalls(&s_shop);
    UiLanguageSeams language = {};
    language.installTerritory = [] { return (int32_t)-1; };
    UiLanguageSetSeamsForTest(&language);
    const UiGameStoreParam param = {{1, 2, 3}};
    // From the pregame, opening the store also cancels the tracked downloads; the next test shows
    // that opening it over a game view does not.
    Notify(CONTROL_PREGAME, 11, (uintptr_t)&param);
    EXPECT_TRUE(Called("shop init"));
    EXPECT_TRUE(Called("cancel tracked"));
    EXPECT_EQ(State(), UI_STATE_STORE);
    EXPECT_FALSE(FrameIsEnabled(Child(CONTROL_PREGAME)));
    // Notification 7 gives the covered stage back its input but leaves the store frame alive,
    // which is why the test destroys it separately on the next lines.
    Notify(CONTROL_STORE, 7);
    EXPECT_TRUE(FrameIsEnabled(Child(CONTROL_PREGAME)));
    InContext([this] { FrameDestroy(Child(CONTROL_STORE)); });
    EXPECT_TRUE(Called("shop end"));
    StoreFrameTestSetCalls(nullptr);
    UiLanguageSetSeamsForTest(nullptr);
}

TEST_F(UiGameTest, TheGameViewAsksForTheStoreOverItAndGetsItBackWhenItCloses) {
    static const StoreFrameCalls s_shop = {[] { GameTestCall("shop init"); }, [] {},
                                           [](unsigned, const uint32_t*, const uint32_t*, uint32_t) {},
                                           [] { GameTestCall("shop end"); }};
    StoreFrameTestSetCalls(&s_shop);
    UiLanguageSeams language = {};
    language.installTerritory = [] { return (int32_t)-1; };
    UiLanguageSetSeamsForTest(&language);
    EnterMap();
    // Kept so that the test can show that the same view lives on under the store: opening it must
    // disable the view, not replace it.
    const uint32_t view = Child(CONTROL_GAME_VIEW);
    m_world.calls.clear();
    bool asked = false;
    // A request without a live view is refused before anything reaches the game frame.
    InContext([&] { asked = GmViewStoreOpen(0, GmViewStoreRequest{1, 0, 0}); });
    EXPECT_FALSE(asked);
    EXPECT_EQ(Child(CONTROL_STORE), 0u);

    InContext([&] { asked = GmViewStoreOpen(view, GmViewStoreRequest{4, 0x800, 0}); });
    EXPECT_TRUE(asked);
    const uint32_t store = Child(CONTROL_STORE);
    ASSERT_NE(store, 0u);
    EXPECT_TRUE(Called("shop init"));
    EXPECT_FALSE(Called("cancel tracked")) << "the map's downloads go on";
    EXPECT_EQ(State(), UI_STATE_STORE);
    EXPECT_EQ(Child(CONTROL_GAME_VIEW), view);
    EXPECT_FALSE(FrameIsEnabled(view));
    // A second request while it is open keeps the one store; a record-less notification opens nothing.
    InContext([&] { GmViewStoreOpen(view, GmViewStoreRequest{5, 0, 1}); });
    EXPECT_EQ(Child(CONTROL_STORE), store);
    Notify(CONTROL_STORE, 7);
    EXPECT_TRUE(FrameIsEnabled(view));
    InContext([this] { FrameDestroy(Child(CONTROL_STORE)); });
    EXPECT_TRUE(Called("shop end"));
    // Sent without a record after the store is gone, so a store found afterwards could only have
    // been made by this notification.
    Notify(CONTROL_GAME_VIEW, GM_VIEW_NOTIFY_STORE_OPEN, 0);
    EXPECT_EQ(Child(CONTROL_STORE), 0u);
    EXPECT_EQ(State(), UI_STATE_GAME);
    StoreFrameTestSetCalls(nullptr);
    UiLanguageSetSeamsForTest(nullptr);
}

TEST_F(UiGameTest, TheDownloadModeAppliesOneFrameAfterItWasArmed) {
    m_world.calls.clear();
    const UiMsgMapConnecting connecting = {12, 0, 0};
    Broadcast(UI_MSG_MAP_CONNECTING, &connecting);
    // Armed but not applied: the mode call must not be made while the message is being handled,
    // only from a later frame.
    EXPECT_EQ(UiGameGetTestState().downloadArmed, 1u);
    EXPECT_FALSE(Called("mode 3"));
    Pass(16); // the frame that armed it only counts
    EXPECT_FALSE(Called("mode 3"));
    Pass(16);
    EXPECT_TRUE(Called("mode 3"));
    EXPECT_EQ(UiGameGetTestState().downloadArmed, 0u);
    // A further frame must leave the log empty, which shows that the mode is applied once and not
    // on each frame after it.
    m_world.calls.clear();
    Pass(16);
    EXPECT_TRUE(m_world.calls.empty());

    // The pregame's mode also queues its manifests again; a map load disarms and sets mode 4 at once.
    InContext([this] { FrameDestroy(m_game); });
    InContext([this] { m_game = FrameCreate(m_parent, 0, 2, UiGameFrameProc, 0, u"Game"); });
    m_world.calls.clear();
    // Creating the frame armed the pregame's mode. The first frame counts, the second applies it,
    // and the exact list also fixes the order: the mode is set before the manifests are queued
    // again.
    Pass(16);
    Pass(16);
    EXPECT_EQ(m_world.calls, (std::vector<std::string>{"mode 1", "requeue"}));
    Broadcast(UI_MSG_MAP_CONNECTING, &connecting);
    m_world.calls.clear();
    uint32_t result = 0;
    const UiMsgMapLoad load = {u"map", 12, 0, 0, 0, 0.0f, 0, &result};
    Broadcast(UI_MSG_MAP_LOAD, &load);
    EXPECT_EQ(m_world.calls, (std::vector<std::string>{"mode 4"}));
    // Two frames are enough for an armed mode to be applied, as shown above. The list staying the
    // same proves that the load disarmed the mode 3 of the connecting message, which would
    // otherwise overwrite mode 4.
    Pass(16);
    Pass(16);
    EXPECT_EQ(m_world.calls, (std::vector<std::string>{"mode 4"}));
}

TEST_F(UiGameTest, TheDistrictIsRememberedOnlyInOrdinaryOutposts) {
    struct Case {
        const char* name;
        uint32_t mapKind, missionType, language;
        int32_t territory;
        // The values are stored unsigned, so territory -2 is expected as 0xFFFFFFFE. Language and
        // territory go to 3 and 4, and again to 5 and 6 unless the district is international: the
        // outpost gives 2, 3, 2, 3, the international one 4, -2 and two untouched zeros.
        uint32_t expected[4]; // preferences 3 to 6
    };
    const Case cases[] = {
        {"an outpost", 0, 1, 2, 3, {2, 3, 2, 3}},
        {"an international district", 0, 1, 4, -2, {4, (uint32_t)-2, 0, 0}},
        {"a mission map", 1, 1, 2, 3, {0, 0, 0, 0}},
        {"an outpost of type 4", 0, 4, 2, 3, {0, 0, 0, 0}},
        {"an outpost of type 19", 0, 19, 2, 3, {0, 0, 0, 0}},
        {"a territory from the server out of range", 0, 1, 2, 9, {0, 0, 0, 0}},
        {"a language from the server out of range", 0, 1, 18, 3, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InContext([] {
            // Zeroed before each row, so that 0 afterwards means not written. Without this the
            // values of an earlier row could pass for those of the current one.
            for (uint32_t pref = 3; pref <= 6; ++pref) PrSetValue(pref, 0);
        });
        m_world.mapKind = c.mapKind;
        m_world.missionType = c.missionType;
        m_world.language = c.language;
        m_world.territory = c.territory;
        // The world is filled in before this, because the district is read when the view is made,
        // at the end of the map change.
        EnterMap();
        uint32_t stored[4] = {};
        InContext([&] {
            for (uint32_t pref = 3; pref <= 6; ++pref) stored[pref - 3] = PrGetValue(pref);
        });
        for (unsigned i = 0; i < 4; ++i) EXPECT_EQ(stored[i], c.expected[i]) << "preference " << i + 3;
        const uint32_t reason = 0;
        // Takes the view down. While one exists a further report keeps it, so the next row would
        // make no view and remember nothing.
        Broadcast(UI_MSG_GAME_DISCONNECTED, &reason);
    }
}

TEST_F(UiGameTest, TheGameViewClosesTheLoadingScreenUnlessTheMapShowsNone) {
    EnterMap();
    // The view's user data holds the connect flags from the map load, 0 here and 1 in the last
    // part of the test.
    EXPECT_EQ(FrameGetUserData(Child(CONTROL_GAME_VIEW)), 0u);
    ASSERT_NE(Child(CONTROL_LOADING), 0u);
    EXPECT_EQ(LdFrameTestGetFlags() & LD_FLAG_DONE, LD_FLAG_DONE); // told that the view exists
    // The map's skill icons arriving again keep the one view.
    const uint32_t view = Child(CONTROL_GAME_VIEW);
    Broadcast(UI_MSG_MAP_SKILL_ICONS, nullptr);
    EXPECT_EQ(Child(CONTROL_GAME_VIEW), view);
    // Without a loading screen the view is still made.
    const uint32_t reason = 0;
    Broadcast(UI_MSG_GAME_DISCONNECTED, &reason);
    // Sent without a map change before it, so there is no loading screen that could be told.
    Broadcast(UI_MSG_AGENT_INIT_REPORTING, nullptr);
    EXPECT_NE(Child(CONTROL_GAME_VIEW), 0u);
    Broadcast(UI_MSG_GAME_DISCONNECTED, &reason);

    // A map that shows no loading screen at its view: the view gets the flags, a cut-scene's start closes it.
    EnterMap(1);
    // With flag 1 the view exists but the loading screen has not been told it is done; it waits
    // for the message below.
    EXPECT_EQ(FrameGetUserData(Child(CONTROL_GAME_VIEW)), 1u);
    EXPECT_EQ(LdFrameTestGetFlags() & LD_FLAG_DONE, 0u);
    const uint32_t playing = 1;
    Broadcast(UI_MSG_CINEMATIC_BEGIN, &playing);
    EXPECT_EQ(LdFrameTestGetFlags() & LD_FLAG_DONE, LD_FLAG_DONE);
}

TEST_F(UiGameTest, NoticesAndQuestionsFromTheGame) {
    const wchar* coded = u"\x0108\x0101\x0100"; // any coded text: the box only shows it
    const UiMsgPartyNotice notice = {1, coded};
    Broadcast(UI_MSG_PARTY_NOTICE, &notice);
    ASSERT_NE(Child(CONTROL_QUESTION), 0u);
    Notify(CONTROL_QUESTION, 12);
    EXPECT_TRUE(Called("travel last"));
    // The record of this message is the text pointer itself, so the broadcast gets the address of
    // a variable that holds it, one step more than in the party notice, where the pointer is a
    // field.
    const uintptr_t text = (uintptr_t)coded;
    Broadcast(UI_MSG_NOTICE_TEXT, &text);
    EXPECT_NE(Child(CONTROL_NOTICE), 0u);
}

TEST_F(UiGameTest, TravelRequestsByMessage) {
    Broadcast(UI_MSG_TRAVEL_FIXED, nullptr);
    const UiMsgDistrictTravel district = {77, 1, 2, 3};
    Broadcast(UI_MSG_DISTRICT_TRAVEL, &district);
    // SetUp emptied the log, so the list can be compared whole: one travel for each message, in
    // order. The first message has no record and its mission comes from the game frame; of the
    // second only the mission is checked.
    EXPECT_EQ(m_world.calls, (std::vector<std::string>{"travel 549 1", "travel 77 1"}));
}

TEST_F(UiGameTest, ThePregameTakesTheStartUpPasswordAndTheCopyIsWiped) {
    // The password is taken while the frame is created, so the fixture's frame has to go and a new
    // one be made after the password is set.
    InContext([this] { FrameDestroy(m_game); });
    ClientLogin* login = UiInitGetLogin();
    StrCopy(login->password, u"secret-password", CLIENT_LOGIN_TEXT_CHARS);
    InContext([this] { m_game = FrameCreate(m_parent, 0, 2, UiGameFrameProc, 0, u"Game"); });
    // Looks at the whole buffer and not just its first character: a copy that was merely cut short
    // would still hold the rest of the password.
    for (wchar c : login->password) ASSERT_EQ(c, 0);
    // A log-out shows the log-in screen again with nothing left to log in with.
    m_world.calls.clear();
    const UiMsgMapConnectResult one = {1, {}, 0};
    Broadcast(UI_MSG_MAP_CONNECT_RESULT, &one);
    EXPECT_TRUE(Called("logout"));
    EXPECT_EQ(State(), UI_STATE_PREGAME_LOGIN);
    for (wchar c : login->password) ASSERT_EQ(c, 0);
}

TEST_F(UiGameTest, EveryStoreOfTheAccountNameAlsoSetsTheCrashReportsLine) {
    ClientLogin* login = UiInitGetLogin();
    // Set before the new frame is made, since creation is the first of the four places that pass
    // the name on.
    StrCopy(login->email, u"start@example.com", CLIENT_LOGIN_TEXT_CHARS);
    InContext([this] {
        FrameDestroy(m_game);
        m_game = FrameCreate(m_parent, 0, 2, UiGameFrameProc, 0, u"Game");
    });
    EXPECT_TRUE(Called("crash account start@example.com"));
    m_world.calls.clear();
    // The comparison is with the whole list: storing a typed name must do nothing else that the
    // scripted calls can see.
    Notify(CONTROL_PREGAME, 14, (uintptr_t)u"typed@example.com");
    EXPECT_EQ(m_world.calls, (std::vector<std::string>{"crash account typed@example.com"}));
    m_world.calls.clear();
    UiAccountData data = {{1, 2, 3, 4}, {1, 0, 0, 0}, {9}};
    Notify(CONTROL_PREGAME, 12, (uintptr_t)&data);
    EXPECT_TRUE(Called("crash account typed@example.com")); // the name the account data belongs to
    m_world.calls.clear();
    // Starting the game goes by the start-up login again, so the name changes back from the typed
    // one to the address set at the top.
    InContext([this] { FrameSendMsg(m_game, UI_MSG_START_GAME, 0, nullptr); });
    EXPECT_TRUE(Called("crash account start@example.com"));
    // The login record is shared by the whole program and not reset by the fixture, so the address
    // is taken out again for the tests that follow.
    StrCopy(login->email, u"", CLIENT_LOGIN_TEXT_CHARS);
}

TEST_F(UiGameTest, AccountCreationOpensTheWebPageInsteadForLanguage7InTerritories5And6) {
    struct CreateCase {
        uint32_t language;
        int32_t territory;
        bool page;
    };
    const CreateCase cases[] = {
        {7, 5, true}, {7, 6, true},   // the page
        {7, 4, false}, {7, -1, false}, // another territory, or no installation territory
        {6, 5, false},                 // another language
    };
    for (const CreateCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.language) + " " + std::to_string(c.territory));
        m_world.textLanguage = c.language;
        m_world.installTerritory = c.territory;
        m_world.calls.clear();
        // A wizard left from the row before would satisfy the check below without this row having
        // opened one, so it is removed first.
        if (const uint32_t old = Child(CONTROL_ACCOUNT_CREATE)) InContext([&] { FrameDestroy(old); });
        Notify(CONTROL_PREGAME, 9);
        // Exactly one of the two must happen: either the page is opened and no wizard exists, or
        // the wizard is made and no page is opened.
        EXPECT_EQ(Called("url 26"), c.page);
        EXPECT_EQ(Child(CONTROL_ACCOUNT_CREATE) != 0, !c.page);
    }
}

// The account wizards' pages are forms of the screen's size (the start-up forms give each its design size):
// each wizard spans the whole stage.
TEST_F(UiGameTest, TheAccountWizardsSpanTheStage) {
    const std::string path = ::testing::TempDir() + "UiGameForms.ini";
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // the file is loaded below.
    std::ofstream(path, std::ios::binary) << PackUiFormText();
    // Widens the path byte by byte, which is right only for an ASCII path to the temporary
    // directory.
    const std::u16string wide(path.begin(), path.end());
    unsigned loaded = 0;
    InContext([&] { loaded = FrameLoadFormFile(wide.c_str()); });
    ASSERT_EQ(loaded, 1u);
    // Why a size: the fixture's game frame has none; larger than the window, so that a wizard that kept a size
    // of its own stops short of the stage's edges.
    InContext([&] { FrameSetRect(m_game, {0, 0}, {1600, 1000}); });
    Pass(16);
    const int32_t territory = -1;
    const std::pair<uint32_t, uint32_t> cases[] = {{7, CONTROL_ACCOUNT_CREATE}, {8, CONTROL_ACCOUNT_EDIT}};
    for (const auto& [notifyId, code] : cases) {
        SCOPED_TRACE(code);
        // Only notification 7, account creation, gets the address of a territory; account editing
        // gets 0.
        Notify(CONTROL_PREGAME, notifyId, notifyId == 7 ? (uintptr_t)&territory : 0);
        // The wizard gets its place in the layout of a frame, so one has to run before its
        // geometry is read.
        Pass(16);
        const uint32_t wizard = Child(code);
        ASSERT_NE(wizard, 0u);
        MathVec2 position = {}, size = {}, stage = {};
        InContext([&] {
            FrameGetGeometry(wizard, &position, &size, nullptr, nullptr);
            FrameGetGeometry(m_game, nullptr, &stage, nullptr, nullptr);
        });
        // Checks the stage itself first. If its size had stayed 0, a wizard of size 0 would pass
        // the comparisons below.
        EXPECT_EQ(stage.x, 1600.0f);
        EXPECT_EQ(position.x, 0.0f);
        EXPECT_EQ(position.y, 0.0f);
        EXPECT_EQ(size.x, stage.x);
        EXPECT_EQ(size.y, stage.y);
    }
}

TEST_F(UiGameTest, TheSkillIconCacheIsHeldWhileTheFrameLivesAndTrimmedWhenTheConnectionCloses) {
    namespace Icons = Controls::SkillImage;
    // Other frames may hold the cache as well, so the test compares with this count and expects it
    // to fall and rise by exactly one with the game frame.
    const uint32_t held = Icons::s_iconTextureCacheReferenceCount;
    ASSERT_GE(held, 1u);
    InContext([this] { FrameDestroy(m_game); });
    EXPECT_EQ(Icons::s_iconTextureCacheReferenceCount, held - 1);
    InContext([this] { m_game = FrameCreate(m_parent, 0, 2, UiGameFrameProc, 0, u"Game"); });
    EXPECT_EQ(Icons::s_iconTextureCacheReferenceCount, held);

    // Icon files not in the archive are cached all the same (their textures fill in when they arrive).
    std::vector<uint32_t> ids(150);
    // Distinct ids, so that each adds an entry of its own and the count can be expected to grow by
    // exactly 150.
    for (uint32_t i = 0; i < ids.size(); ++i) ids[i] = 0x7000 + i;
    const UiMsgSkillListRequest request = {(uint32_t)ids.size(), ids.data()};
    // Claims three ids but has no array, so the count alone must not be enough to start reading.
    const UiMsgSkillListRequest noIds = {3, nullptr};
    const unsigned before = Icons::s_iconTextureCache->Count();
    Broadcast(UI_MSG_SKILL_LIST_REQUEST, &request);
    Broadcast(UI_MSG_SKILL_LIST_REQUEST, nullptr); // no record: nothing to load
    Broadcast(UI_MSG_SKILL_LIST_REQUEST, &noIds);  // no ids: nothing to load
    EXPECT_EQ(Icons::s_iconTextureCache->Count(), before + ids.size());

    // In the map the HUD's skill images hold references of their own; the disconnect trims the cache and
    // releases none of them (the frame still holds its own).
    EnterMap();
    const uint32_t inMap = Icons::s_iconTextureCacheReferenceCount;
    EXPECT_GE(inMap, held);
    const uint32_t reason = 0;
    Broadcast(UI_MSG_GAME_DISCONNECTED, &reason);
    // At least the 150 icons requested above are in the cache by now, so ending at exactly 100
    // shows that it was trimmed to a limit and not emptied.
    EXPECT_EQ(Icons::s_iconTextureCache->Count(), 100u);
    EXPECT_EQ(Icons::s_iconTextureCacheReferenceCount, inMap);
}

TEST_F(UiGameTest, TheAccountsDataLoadsItsPreferencesAndOffersWhatItHas) {
    UiAccountData data = {{1, 2, 3, 4}, {1, 0, 0, 0}, {9}};
    Notify(CONTROL_PREGAME, 12, (uintptr_t)&data);
    EXPECT_TRUE(Called("account prefs"));
    EXPECT_TRUE(Called("install territory " + std::to_string((int32_t)GcGetAccountTerritory())));
    // The third number of the account data's first field, which shows that the player id was
    // copied into the UI context.
    EXPECT_EQ(UiContextGet()->playerId[2], 3u);
    // The first round has neither a record nor the flag nor a refused language, so none of the
    // three boxes may appear; the rounds below turn the conditions on.
    EXPECT_EQ(Child(CONTROL_RECONNECT_OFFER), 0u);
    EXPECT_EQ(Child(CONTROL_SKILL_TEXT_OFFER), 0u);
    EXPECT_EQ(Child(CONTROL_MESSAGE), 0u);
    // A language the account's territory refuses: the box naming the one chosen instead.
    m_world.languageRefused = 1;
    Notify(CONTROL_PREGAME, 12, (uintptr_t)&data);
    EXPECT_NE(Child(CONTROL_MESSAGE), 0u);
    m_world.languageRefused = 0;

    // A reconnect record for the character and the concise-text flag: both offers.
    m_world.reconnectRecord = 1;
    InContext([] { PrSetFlag(37, 1); });
    Notify(CONTROL_PREGAME, 12, (uintptr_t)&data);
    const uint32_t offer = Child(CONTROL_RECONNECT_OFFER);
    ASSERT_NE(offer, 0u);
    // The third of the offer texts: 47344 asks after a login, again without a countdown.
    ExpectOffer(offer, 47344, false);
    EXPECT_NE(Child(CONTROL_SKILL_TEXT_OFFER), 0u);
    // Declining deletes the record and keeps the pregame.
    Notify(CONTROL_RECONNECT_OFFER, 8);
    EXPECT_TRUE(Called("delete record"));
    EXPECT_EQ(Child(CONTROL_RECONNECT_OFFER), 0u);
    EXPECT_NE(Child(CONTROL_PREGAME), 0u);
}
