// UiPregameTest.cpp: the pregame scene over real frames on the harness's fake clock, its screens stand-in
// procedures that record what reaches them: what it creates, the notifications it relays to its parent, the
// state it answers, the scene messages, the character slots by name, the environment preference, the music.
#include "Vq/Ui/Pregame/UiPregame.h"
#include "Vq/Ui/Pregame/PreEnvironment.h"
#include "Vq/Ui/Pregame/Tests/UiPregameQuiet.h"
#include "Vq/Ui/Pregame/UiPregameLocal.h"

#include "Base/Rtl/Log.h"
#include "Base/Rtl/Mem.h"
#include "Base/Rtl/Str.h"
#include "Engine/Frame/Tests/FrameInputTest.h"
#include "Tools/Pack/PackUi.h"
#include "Vq/Const/ConstMission.h"
#include "Vq/Net/Cli/Gc.h"
#include "Vq/Pref/Pref.h"
#include "Vq/Pref/PrefLocal.h"
#include "Vq/Pref/Tests/PrefQuietSeams.h"
#include "Vq/Ui/Account/ActFrLogin.h"
#include "Vq/Ui/Char/UiChSelect.h"
#include "Vq/Ui/UiGame.h"
#include "Vq/UiMsg/UiMsg.h"

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

// What the screens and the outside calls saw.
struct PregameTestWorld {
    // Outside calls in the order they were made, one text line per call; tests compare whole
    // sequences, so they clear this before the step they look at.
    std::vector<std::string> calls;
    // Text of the log lines of severity LOG_ERROR, in order; other severities are dropped by
    // PregameTestLog.
    std::vector<std::string> errors;
    std::string password;     // what the log-in dialog received with its 85
    uintptr_t loginParam = 0; // the log-in screen's create parameter
    uint32_t selectedSlot = PREGAME_SLOT_NONE;
    uint32_t refreshes = 0;
    bool musicPresent = false;
    // The scene reads and writes this through modelGetTexMode and modelSetTexMode, so a mode it
    // sets is the mode it sees at the next read.
    uint32_t texMode = 0;
    bool chapterTexModes = false; // the sets ask for their chapters' texture modes, else for mode 0
};
// Frame procedures, the log handler and the capture-less lambdas get no test object, so they reach
// the running test's world through this pointer. SetUp sets it and TearDown clears it.
PregameTestWorld* s_pregameWorld;

// Keeps the low byte of each unit, which is enough for the ASCII names and messages here. A null
// text gives an empty string.
std::string PregameTestNarrow(const wchar* text) {
    std::string s;
    for (; text && *text; ++text) s += (char)*text;
    return s;
}

// The null check lets the handler run while no test world is set; the line is then ignored.
unsigned PregameTestLog(unsigned severity, const wchar* text) {
    if (severity == LOG_ERROR && s_pregameWorld) s_pregameWorld->errors.push_back(PregameTestNarrow(text));
    return 0;
}

// Records the password and answers 1 without calling the base procedure; other messages take the
// normal path.
int32_t PregameTestDialogProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    if (hdr->msgId == DLG_LOGIN_MSG_LOGIN) {
        s_pregameWorld->password = PregameTestNarrow((const wchar*)msg);
        return 1;
    }
    return FrameCallBaseProc(hdr, msg, result);
}

// The log-in screen holds its dialog as child 11, as the real one does while the player types.
int32_t PregameTestLoginProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    if (hdr->msgId == FRAME_MSG_CREATE) {
        // At creation msg points at the create parameter, so it is read through one pointer. The
        // message still goes on to the base procedure below.
        s_pregameWorld->loginParam = *(const uintptr_t*)msg;
        FrameCreate(hdr->frameId, 0, ACT_FR_LOGIN_DLG_CODE + DLG_LOGIN, PregameTestDialogProc, 0, nullptr);
    }
    return FrameCallBaseProc(hdr, msg, result);
}

// Answers two scene messages itself and ends them with 1. The slot answer is what the scene takes
// as focus when it comes back from creation.
int32_t PregameTestSelectProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    if (hdr->msgId == CHAR_SELECT_MSG_GET_SLOT) {
        *(uint32_t*)result = s_pregameWorld->selectedSlot;
        return 1;
    }
    if (hdr->msgId == PREGAME_SELECT_MSG_REFRESH) {
        ++s_pregameWorld->refreshes;
        return 1;
    }
    return FrameCallBaseProc(hdr, msg, result);
}

// Starts from the quiet set and replaces just what the tests observe or steer, so a screen or call
// not named here behaves as UiPregameQuietCalls gives it.
UiPregameCalls PregameTestCalls() {
    UiPregameCalls c = UiPregameQuietCalls();
    c.children[PREGAME_CHILD_LOGIN] = PregameTestLoginProc;
    c.children[PREGAME_CHILD_SELECT] = PregameTestSelectProc;
    c.gcLogout = [] { s_pregameWorld->calls.push_back("logout"); };
    c.chatDestroy = [] { s_pregameWorld->calls.push_back("chat destroy"); };
    // Gives lines such as "sound 96693 65": the file first, then the flags.
    c.playSound = [](uint32_t file, uint32_t flags) {
        s_pregameWorld->calls.push_back("sound " + std::to_string(file) + " " + std::to_string(flags));
    };
    // Writes one line per file id, so a single call with two ids shows up as two entries with the
    // same flags.
    c.queueFiles = [](uint32_t count, const uint32_t* ids, uint32_t flags) {
        for (uint32_t i = 0; i < count; ++i)
            s_pregameWorld->calls.push_back("queue " + std::to_string(ids[i]) + " " + std::to_string(flags));
    };
    // Gives the same answer for whatever file is asked about, so a test switches the music on with
    // one flag.
    c.fileReady = [](uint32_t) { return s_pregameWorld->musicPresent; };
    c.modelGetTexMode = [] { return s_pregameWorld->texMode; };
    c.modelSetTexMode = [](uint32_t mode) { s_pregameWorld->texMode = mode; };
    c.createEnvironment = [](uint32_t scene) -> PreEnvironment* {
        // Scene indexes count from 0: with chapterTexModes set, 0 and 1 ask for mode 0, while 2
        // and 3 ask for mode 1.
        const uint32_t mode = s_pregameWorld->chapterTexModes && scene >= 2 ? 1 : 0;
        return new UiPregameQuietSet(mode);
    };
    return c;
}

// A character entry with name and an empty summary (one zero byte reads as a valid empty summary).
GcCharacterEntry PregameTestEntry(const wchar* name, uint32_t summaryBytes = 1) {
    // Zeroing the whole entry also supplies the zero summary byte that the default count of 1
    // covers.
    GcCharacterEntry entry = {};
    StrCopy(entry.name, name, 20);
    entry.summaryBytes = summaryBytes;
    return entry;
}

// Keeps the raw wparam. Where it is a pointer, it is for comparing; the record behind it may be
// gone once the notification returns, so SetUp's handler copies what tests read later.
struct PregameNotice {
    uint32_t id;
    uintptr_t wparam;
};

// Runs the real scene procedure under a parent box that stands for the game frame. Tests drive it
// from two sides, with Send for messages to the scene and ChildNotify for notifications from its
// screens, and then check m_notices, Info() and m_world.
class UiPregameTest : public FrameInputTest {
protected:
    void SetUp() override {
        FrameInputTest::SetUp();
        // Set before the log handler and the calls are installed, since both write through it.
        s_pregameWorld = &m_world;
        LogAddHandler(PregameTestLog);
        // Drops preference values left by an earlier test, so that tests can rely on defaults such
        // as scene 3.
        PrefResetForTest();
        m_prefSeams = PrefQuietSeams();
        m_prefSeams.localCopyPath = u"UiPregameTestMissing.dat";
        // The scene hears preference changes as the game does.
        m_prefSeams.broadcast = [](uint32_t msgId, const PrefMsg* msg) {
            FrameBroadcastMsg(msgId, (uintptr_t)msg, nullptr);
        };
        // The seams go in before PrInitialize, which then runs with them. They are handed over by
        // address, so m_prefSeams has to stay alive until TearDown puts null in their place.
        PrefSetSeams(&m_prefSeams);
        InContext([] { PrInitialize(); });
        // Has to come before MakeScene, because the scene creates its screens and makes outside
        // calls while it is being created.
        UiPregameSetCallsForTest(&m_calls);
        m_parent = Box(0, 0, 0, 1024, 768);
        // Plays the game frame's part. Notifications from children with another code are answered
        // but not recorded.
        On(m_parent, FRAME_MSG_NOTIFY, [this](const FrameMsgHdr*, uintptr_t msg, void*) {
            const FrameNotifyRecord* n = (const FrameNotifyRecord*)msg;
            if (n->childCode == CONTROL_PREGAME) {
                m_notices.push_back({n->notifyId, n->wparam});
                // The account record is copied during the notification, as the pointer need not
                // stay valid afterwards.
                if (n->notifyId == PREGAME_NOTIFY_LOGIN_DONE && n->wparam)
                    MemCopy(&m_accountData, (const void*)n->wparam, sizeof(m_accountData));
                if (n->notifyId == PREGAME_NOTIFY_PLAY && n->wparam) {
                    const UiGameCharacter* c = (const UiGameCharacter*)n->wparam;
                    // A character without an entry is recorded with an all-zero one. The id is
                    // left out of this list, which zeroes it, and is copied just below.
                    m_played = {PregameTestNarrow(c->name), c->mission, c->status,
                                c->entry ? *c->entry : GcCharacterEntry{}};
                    MemCopy(m_played.id, c->id, sizeof(m_played.id));
                }
            }
            return 1;
        });
    }
    void TearDown() override {
        // The scene goes first, while its calls, the log handler and the test world are still in
        // place, because destroying it may still use them.
        InContext([this] {
            if (m_scene && FrameIsValid(m_scene)) FrameDestroy(m_scene);
        });
        UiPregameSetCallsForTest(nullptr);
        LogRemoveHandler(PregameTestLog);
        s_pregameWorld = nullptr;
        FrameInputTest::TearDown();
        // The preferences are reset before their seams are taken away, and after the frames that
        // listen to them have gone.
        PrefResetForTest();
        PrefSetSeams(nullptr);
    }

    // The scene with param (0: back from a game).
    void MakeScene(uintptr_t param) {
        // A nonzero param is the log-in record and opens the log-in screen; 0 opens character
        // select.
        InContext([&] {
            m_scene = FrameCreate(m_parent, FRAME_STYLE_FILL_PARENT, CONTROL_PREGAME, UiPregameProc, param,
                                  nullptr);
        });
        // One frame with no time passing, so fades and the music timer do not advance before the
        // test starts.
        Pass(0);
        m_notices.clear(); // the toolkit's "created"
    }
    // Gives 0 when the scene has no child with this code, which tests use to show that a screen is
    // absent.
    uint32_t Child(uint32_t code) { return FrameGetChild(m_scene, code); }
    uint32_t State() {
        uint32_t state = 0;
        InContext([&] { FrameSendMsg(m_scene, PREGAME_MSG_GET_STATE, 0, &state); });
        return state;
    }
    // Returns the scene's answer to the message; tests that care about a value pass result and
    // check that instead.
    int32_t Send(unsigned msgId, uintptr_t msg = 0, void* result = nullptr) {
        int32_t answer = 0;
        InContext([&] { answer = FrameSendMsg(m_scene, msgId, msg, result); });
        return answer;
    }
    // Sends from the child frame itself, so the scene sees the screen's own code as the sender.
    // The screen must exist: the ASSERT leaves this helper only, and the calling test goes on with
    // a recorded failure.
    void ChildNotify(uint32_t code, uint32_t notifyId, uintptr_t wparam = 0) {
        const uint32_t child = Child(code);
        ASSERT_NE(child, 0u) << "child " << code;
        InContext([&] { FrameNotify(child, notifyId, wparam, 0); });
    }
    // A null entry stands for an empty slot. The record lives on this stack frame, long enough
    // because the notification is delivered before ChildNotify returns; the tests keep the entries
    // themselves static.
    void AddSlot(const GcCharacterEntry* entry) {
        const UiChSelectSlotAdded added = {entry, nullptr};
        ChildNotify(PREGAME_CHILD_SELECT, CHAR_SELECT_NOTIFY_SLOT_ADDED, (uintptr_t)&added);
    }
    // With no scene the check fails and the caller gets an all-zero record.
    UiPregameInfo Info() {
        UiPregameInfo info = {};
        EXPECT_TRUE(UiPregameGetInfoForTest(&info));
        return info;
    }
    // An empty slot reads as an empty string.
    std::string SlotName(uint32_t index) { return PregameTestNarrow(UiPregameGetSlotNameForTest(index)); }
    // Character select with Ann, an empty slot and Bob.
    void SelectWithThreeSlots() {
        MakeScene(0);
        static const GcCharacterEntry ann = PregameTestEntry(u"Ann"), bob = PregameTestEntry(u"Bob");
        AddSlot(&ann);
        AddSlot(nullptr);
        AddSlot(&bob);
        // Slot 0 is Ann, slot 1 is empty and slot 2 is Bob; later tests use these indexes.
        ASSERT_EQ(Info().slots, 3u);
    }

    PregameTestWorld m_world;
    // The scene code gets the address of this table, so it lives in the fixture and outlasts the
    // scene.
    const UiPregameCalls m_calls = PregameTestCalls();
    PrefSeams m_prefSeams = {};
    std::vector<PregameNotice> m_notices;
    UiAccountData m_accountData = {};
    struct {
        std::string name;
        uint32_t mission, status;
        GcCharacterEntry entry;
        uint8_t id[16];
    } m_played = {};
    uint32_t m_parent = 0, m_scene = 0;
};

TEST_F(UiPregameTest, AFreshStartOpensTheLogInScreenWithTheRecordAndBackFromAGameOpensCharacterSelect) {
    MakeScene((uintptr_t)u"player@example.test");
    EXPECT_EQ(State(), PREGAME_STATE_LOGIN);
    EXPECT_EQ(m_world.loginParam, (uintptr_t)u"player@example.test");
    EXPECT_EQ(Child(PREGAME_CHILD_SELECT), 0u);
    EXPECT_NE(Child(PREGAME_CHILD_DOWNLOAD), 0u);
    EXPECT_EQ(Info().camera.mode, PREGAME_CAMERA_LOGIN);
    EXPECT_EQ(Info().keysRegistered, 0u);
    // File 134812 is only queued here because musicPresent is false; the music test sees the same
    // file played once it is there.
    EXPECT_EQ(m_world.calls, (std::vector<std::string>{"queue 134812 17", "sound 96693 65"}));
    // Destroying the scene makes the info query answer false, and a second scene can then be
    // created, which would end the program while the first one lived.
    InContext([this] { FrameDestroy(m_scene); });
    UiPregameInfo gone;
    EXPECT_FALSE(UiPregameGetInfoForTest(&gone));

    std::vector<uint32_t> heard;
    // Subscribed before the scene is made, because the notice is broadcast while character select
    // opens.
    const uint32_t listener = Create();
    FrameSubscribeMsg(listener, UI_MSG_RATING_NOTICE_START);
    On(listener, UI_MSG_RATING_NOTICE_START, [&](const FrameMsgHdr* hdr, uintptr_t, void*) {
        heard.push_back(hdr->msgId);
        return 1;
    });
    MakeScene(0);
    EXPECT_EQ(State(), PREGAME_STATE_SELECT);
    EXPECT_EQ(Child(PREGAME_CHILD_LOGIN), 0u);
    EXPECT_EQ(Info().camera.mode, PREGAME_CAMERA_SELECT);
    EXPECT_EQ(Info().keysRegistered, 1u);
    EXPECT_EQ(heard.size(), 1u);
}

// Each row sends one notification from a screen and names the number and wparam the parent should
// get. Some rows send 5 and expect 0, which shows that the value is dropped and not passed on.
TEST_F(UiPregameTest, RelaysItsScreensNotificationsUnderItsOwnNumbers) {
    struct Case {
        const char* name;
        uint32_t child, notify;
        uintptr_t wparam;
        uint32_t expected;
        uintptr_t expectedWparam;
    };
    // The scene passes this pointer through unchanged, so the address itself is compared.
    static const int32_t territory = 2;
    const Case cases[] = {
        {"create an account", PREGAME_CHILD_LOGIN, 8, (uintptr_t)&territory, PREGAME_NOTIFY_ACCOUNT_CREATE,
         (uintptr_t)&territory},
        {"password reset", PREGAME_CHILD_LOGIN, 9, 5, PREGAME_NOTIFY_10, 0},
        {"edit the account", PREGAME_CHILD_SELECT, 7, 5, PREGAME_NOTIFY_ACCOUNT_EDIT, 0},
        {"select's 17", PREGAME_CHILD_SELECT, 17, 3, PREGAME_NOTIFY_14, 3},
        {"play style chosen", PREGAME_CHILD_PLAY_STYLE, 8, 4, PREGAME_NOTIFY_PLAY_STYLE, 4},
        {"a number nobody relays", PREGAME_CHILD_LOGIN, 20, 1, 0, 0},
    };
    MakeScene((uintptr_t)u"name");
    // The rows send from the log-in, select and play-style screens, and ChildNotify needs each of
    // them to exist. Creation supplies the latter two, and the log-in screen is added by hand.
    InContext([] { UiPregameSetStateForTest(PREGAME_STATE_CREATE); });
    InContext([this] { FrameCreate(m_scene, 0x80, PREGAME_CHILD_LOGIN, PregameTestLoginProc, 0, nullptr); });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared for each row, so the count of 1 below speaks for this row alone.
        m_notices.clear();
        ChildNotify(c.child, c.notify, c.wparam);
        // An expected number of 0 marks a notification that must not reach the parent.
        if (!c.expected) {
            EXPECT_TRUE(m_notices.empty());
            continue;
        }
        ASSERT_EQ(m_notices.size(), 1u);
        EXPECT_EQ(m_notices[0].id, c.expected);
        EXPECT_EQ(m_notices[0].wparam, c.expectedWparam);
    }
}

TEST_F(UiPregameTest, TheLogInResultBecomesTheGameFramesAccountData) {
    MakeScene((uintptr_t)u"name");
    // Why a byte buffer at an odd offset: the log-in screen hands its own copy of the 352 bytes, which need
    // not be aligned for the record.
    uint8_t bytes[sizeof(GcLoginRecord) + 1] = {};
    GcLoginRecord login = {};
    login.territory = 3;
    // Bytes 1 to 16 all differ from each other and from zero, so a shifted or cut copy would show.
    for (uint8_t i = 0; i < 16; ++i) login.characterId[i] = (uint8_t)(i + 1);
    MemCopy(bytes + 1, &login, sizeof(login));
    ChildNotify(PREGAME_CHILD_LOGIN, 7, (uintptr_t)(bytes + 1));
    ASSERT_EQ(m_notices.size(), 1u);
    EXPECT_EQ(m_notices[0].id, PREGAME_NOTIFY_LOGIN_DONE);
    EXPECT_EQ(m_accountData.territory[0], 3u);
    EXPECT_EQ(memcmp(m_accountData.characterId, login.characterId, 16), 0);

    // An account without a territory (-1) gives all zero, which makes the game frame ask for one.
    login.territory = 0xFFFFFFFFu;
    MemCopy(bytes + 1, &login, sizeof(login));
    ChildNotify(PREGAME_CHILD_LOGIN, 7, (uintptr_t)(bytes + 1));
    // The first record left 3 here, so 0 proves that a second record arrived and replaced it.
    EXPECT_EQ(m_accountData.territory[0], 0u);
}

TEST_F(UiPregameTest, PlayHandsTheGameFrameTheCharacterFromThePlayRecord) {
    MakeScene(0);
    UiChSelectPlay play = {};
    // Gives 0x40 to 0x4F. The same id is expected twice below, in the character and in its entry.
    for (uint8_t i = 0; i < 16; ++i) play.id[i] = (uint8_t)(0x40 + i);
    StrCopy(play.name, u"Wanderer", 20);
    play.summaryBytes = 3;
    // The three bytes are 9, 0, 7; finding the 7 shows that the copy goes by the count and does
    // not stop at the zero byte.
    play.summary[0] = 9;
    play.summary[2] = 7;
    play.friendStatus = 2;
    ChildNotify(PREGAME_CHILD_SELECT, CHAR_SELECT_NOTIFY_PLAY, (uintptr_t)&play);
    ASSERT_EQ(m_notices.size(), 1u);
    EXPECT_EQ(m_notices[0].id, PREGAME_NOTIFY_PLAY);
    EXPECT_EQ(m_played.name, "Wanderer");
    EXPECT_EQ(m_played.mission, (uint32_t)MISSIONS); // where the travel rules choose
    EXPECT_EQ(m_played.status, 2u);
    EXPECT_EQ(memcmp(m_played.id, play.id, 16), 0);
    EXPECT_EQ(memcmp(m_played.entry.id, play.id, 16), 0);
    EXPECT_EQ(m_played.entry.summaryBytes, 3u);
    EXPECT_EQ(m_played.entry.summary[2], 7);

    // A count past the record's 64 bytes is cut to them; no record is dropped with an Error line.
    play.summaryBytes = 1000;
    ChildNotify(PREGAME_CHILD_SELECT, CHAR_SELECT_NOTIFY_PLAY, (uintptr_t)&play);
    EXPECT_EQ(m_played.entry.summaryBytes, 64u);
    // The two plays above each left a notice, so the list is emptied to show that a null record
    // adds none.
    m_notices.clear();
    ChildNotify(PREGAME_CHILD_SELECT, CHAR_SELECT_NOTIFY_PLAY, 0);
    EXPECT_TRUE(m_notices.empty());
    ASSERT_FALSE(m_world.errors.empty());
    // rfind with position 0 finds a match only at the start of the line, so this tests the prefix.
    // The same form is used in the tests below.
    EXPECT_EQ(m_world.errors.back().rfind("UiPregameNotifyPlay:", 0), 0u);
}

TEST_F(UiPregameTest, WalksLogInSelectCreationAndBackAndLeavesToTheLogInScreen) {
    MakeScene((uintptr_t)u"name");
    // Kept now, because the frame is still checked after the scene has moved on to another state.
    const uint32_t login = Child(PREGAME_CHILD_LOGIN);
    Send(PREGAME_MSG_LOGIN_DONE);
    EXPECT_EQ(State(), PREGAME_STATE_SELECT);
    EXPECT_FALSE(FrameIsEnabled(login));
    EXPECT_TRUE(FrameIsValid(login)); // fading out
    // 30 frames of 16 ms make 480 ms, by which time the fade has ended and the frame is destroyed.
    for (int i = 0; i < 30; ++i) Pass(16);
    EXPECT_FALSE(FrameIsValid(login));

    static const GcCharacterEntry ann = PregameTestEntry(u"Ann");
    AddSlot(&ann);
    AddSlot(nullptr);
    // Creation starts in slot 1, the empty slot after Ann. Character select is hidden and disabled
    // but stays alive, so the way back can show the same frame.
    ChildNotify(PREGAME_CHILD_SELECT, CHAR_SELECT_NOTIFY_CREATE, 1);
    const uint32_t select = Child(PREGAME_CHILD_SELECT);
    EXPECT_EQ(State(), PREGAME_STATE_CREATE);
    EXPECT_FALSE(FrameIsShown(select));
    EXPECT_FALSE(FrameIsEnabled(select));
    EXPECT_EQ(Info().createSlot, 1u);
    EXPECT_EQ(Info().camera.mode, PREGAME_CAMERA_LOGIN);

    // On the way back the scene asks character select for its slot, and this answer becomes the
    // focused slot.
    m_world.selectedSlot = 0;
    ChildNotify(PREGAME_CHILD_PLAY_STYLE, 7);
    EXPECT_EQ(State(), PREGAME_STATE_SELECT);
    EXPECT_TRUE(FrameIsShown(select));
    EXPECT_TRUE(FrameIsEnabled(select));
    EXPECT_EQ(Info().focusedSlot, 0u);
    EXPECT_EQ(Info().camera.mode, PREGAME_CAMERA_SELECT);

    // Leaving during creation goes back through character select, then logs out.
    ChildNotify(PREGAME_CHILD_SELECT, CHAR_SELECT_NOTIFY_CREATE, 0);
    m_world.calls.clear();
    // A leave message with 0 in its first field and 1 in its second changes no state; the one with
    // 1 and 0 below does leave.
    const UiMsgGameLeave stay = {0, 1};
    InContext([&] { FrameBroadcastMsg(UI_MSG_GAME_LEAVE, (uintptr_t)&stay, nullptr); });
    EXPECT_EQ(State(), PREGAME_STATE_CREATE);
    const UiMsgGameLeave leave = {1, 0};
    InContext([&] { FrameBroadcastMsg(UI_MSG_GAME_LEAVE, (uintptr_t)&leave, nullptr); });
    EXPECT_EQ(State(), PREGAME_STATE_LOGIN);
    // The order counts: the chat is destroyed before the logout.
    EXPECT_EQ(m_world.calls, (std::vector<std::string>{"chat destroy", "logout"}));
    EXPECT_EQ(Info().slots, 0u);
    EXPECT_EQ(Info().keysRegistered, 0u);
    EXPECT_EQ(Info().camera.mode, PREGAME_CAMERA_LOGIN);
    EXPECT_EQ(m_world.loginParam, 0u); // the log-in screen of a log-out has no record
}

TEST_F(UiPregameTest, LogoutFromCharacterSelectForgetsTheLogInMethod) {
    MakeScene(0);
    InContext([] {
        // Both start nonzero, so the zeros after the logout show that they were cleared.
        PrSetValue(PREF_VALUE_LAST_LOGIN_METHOD, 1);
        PrSetFlag(104, 1);
    });
    ChildNotify(PREGAME_CHILD_SELECT, CHAR_SELECT_NOTIFY_LOGOUT);
    EXPECT_EQ(State(), PREGAME_STATE_LOGIN);
    InContext([] {
        EXPECT_EQ(PrGetValue(PREF_VALUE_LAST_LOGIN_METHOD), 0u);
        EXPECT_EQ(PrGetFlag(104), 0u);
    });
    EXPECT_EQ(m_world.calls.back(), "logout");
}

TEST_F(UiPregameTest, TheStartUpPasswordGoesToTheLogInDialogOnlyOnTheLogInScreen) {
    MakeScene((uintptr_t)u"name");
    const UiPregameAutoLogin record = {u"name", u"pw-123", u"Wanderer"};
    Send(PREGAME_MSG_LOGIN_STORED, (uintptr_t)&record);
    EXPECT_EQ(m_world.password, "pw-123");
    EXPECT_TRUE(m_world.errors.empty());

    // Emptied so that a password sent on by mistake in either of the next two sends would show.
    m_world.password.clear();
    const UiPregameAutoLogin empty = {u"name", u"", u"Wanderer"};
    Send(PREGAME_MSG_LOGIN_STORED, (uintptr_t)&empty);
    EXPECT_EQ(m_world.password, "");
    // Moves on to character select, where even a complete record must be refused.
    Send(PREGAME_MSG_LOGIN_DONE);
    Send(PREGAME_MSG_LOGIN_STORED, (uintptr_t)&record);
    EXPECT_EQ(m_world.password, "");
    // One line comes from the empty password and one from the wrong state.
    ASSERT_EQ(m_world.errors.size(), 2u);
    for (const std::string& line : m_world.errors) {
        EXPECT_EQ(line.rfind("UiPregameLoginStored:", 0), 0u) << line;
        // The password itself must never appear in a log line.
        EXPECT_EQ(line.find("pw-123"), std::string::npos) << line;
    }
}

TEST_F(UiPregameTest, AnswersItsMessagesInEachState) {
    MakeScene((uintptr_t)u"name");
    // Starts at 0, which is a valid slot, so PREGAME_SLOT_NONE can only come from the scene's
    // answer. The height below starts at 5 for the same reason.
    uint32_t slot = 0;
    Send(PREGAME_MSG_GET_CREATE_SLOT, 0, &slot);
    EXPECT_EQ(slot, PREGAME_SLOT_NONE);
    float height = 5;
    Send(PREGAME_MSG_CREATE_MODEL_HEIGHT, 0, &height);
    EXPECT_EQ(height, 0.0f);

    // Show and hide reach the screen of the state.
    Send(PREGAME_MSG_SHOW, 0);
    EXPECT_FALSE(FrameIsShown(Child(PREGAME_CHILD_LOGIN)));
    Send(PREGAME_MSG_SHOW, 1);
    EXPECT_TRUE(FrameIsShown(Child(PREGAME_CHILD_LOGIN)));
    // On the log-in screen there is no character select to refresh, so the count stays 0.
    Send(PREGAME_MSG_CHAR_SELECT_REFRESH);
    EXPECT_EQ(m_world.refreshes, 0u);

    Send(PREGAME_MSG_LOGIN_DONE);
    Send(PREGAME_MSG_CHAR_SELECT_REFRESH);
    EXPECT_EQ(m_world.refreshes, 1u);
    static const GcCharacterEntry ann = PregameTestEntry(u"Ann");
    AddSlot(&ann);
    ChildNotify(PREGAME_CHILD_SELECT, CHAR_SELECT_NOTIFY_SELECTED, (uintptr_t)u"Ann");
    // Hiding character select drops the focus but remembers the slot in savedFocusedSlot, and
    // showing it again brings the focus back to slot 0.
    Send(PREGAME_MSG_SHOW, 0);
    EXPECT_FALSE(FrameIsShown(Child(PREGAME_CHILD_SELECT)));
    EXPECT_EQ(Info().focusedSlot, PREGAME_SLOT_NONE);
    EXPECT_EQ(Info().savedFocusedSlot, 0u);
    Send(PREGAME_MSG_SHOW, 1);
    EXPECT_TRUE(FrameIsShown(Child(PREGAME_CHILD_SELECT)));
    EXPECT_EQ(Info().focusedSlot, 0u);

    // Camera modes: a known one is taken, an unknown one changes nothing.
    Send(PREGAME_MSG_SET_CAMERA, PREGAME_CAMERA_CREATE_CLOSE);
    EXPECT_EQ(Info().camera.mode, PREGAME_CAMERA_CREATE_CLOSE);
    EXPECT_FLOAT_EQ(Info().camera.distance.target, 85.0f);
    Send(PREGAME_MSG_SET_CAMERA, 9);
    EXPECT_EQ(Info().camera.mode, PREGAME_CAMERA_CREATE_CLOSE);

    // The creation preview: only after creation began, and the focus follows the creation slot.
    Send(PREGAME_MSG_CREATE_PREVIEW_BEGIN);
    EXPECT_EQ(Info().charCreation, PREGAME_SLOT_NONE);
    AddSlot(nullptr);
    ChildNotify(PREGAME_CHILD_SELECT, CHAR_SELECT_NOTIFY_CREATE, 1);
    // The preview takes its slot from the creation under way, here 1, and hides the play-style
    // page until the preview ends.
    Send(PREGAME_MSG_CREATE_PREVIEW_BEGIN);
    EXPECT_EQ(Info().charCreation, 1u);
    EXPECT_FALSE(FrameIsShown(Child(PREGAME_CHILD_PLAY_STYLE)));
    Send(PREGAME_MSG_GET_CREATE_SLOT, 0, &slot);
    EXPECT_EQ(slot, 1u);
    Send(PREGAME_MSG_CREATE_FOCUS, 1);
    EXPECT_EQ(Info().focusedSlot, 1u);
    // Ending the preview clears both the creation character and the focus, and stays in creation
    // because the play-style page is there to return to.
    Send(PREGAME_MSG_CREATE_PREVIEW_END);
    EXPECT_TRUE(FrameIsShown(Child(PREGAME_CHILD_PLAY_STYLE)));
    EXPECT_EQ(Info().charCreation, PREGAME_SLOT_NONE);
    EXPECT_EQ(Info().focusedSlot, PREGAME_SLOT_NONE);
    // Without the play-style page the end of the preview returns to character select.
    InContext([this] { FrameDestroy(Child(PREGAME_CHILD_PLAY_STYLE)); });
    Send(PREGAME_MSG_CREATE_PREVIEW_END);
    EXPECT_EQ(State(), PREGAME_STATE_SELECT);
    EXPECT_TRUE(FrameIsShown(Child(PREGAME_CHILD_SELECT)));
}

TEST_F(UiPregameTest, KeepsCharacterSlotsByName) {
    SelectWithThreeSlots();
    EXPECT_EQ(SlotName(0), "Ann");
    EXPECT_EQ(SlotName(1), "");
    EXPECT_EQ(SlotName(2), "Bob");

    ChildNotify(PREGAME_CHILD_SELECT, CHAR_SELECT_NOTIFY_SELECTED, (uintptr_t)u"Bob");
    EXPECT_EQ(Info().focusedSlot, 2u);
    // A name that no slot holds takes the focus off Bob instead of leaving it there.
    ChildNotify(PREGAME_CHILD_SELECT, CHAR_SELECT_NOTIFY_SELECTED, (uintptr_t)u"Nobody");
    EXPECT_EQ(Info().focusedSlot, PREGAME_SLOT_NONE);
    ChildNotify(PREGAME_CHILD_SELECT, CHAR_SELECT_NOTIFY_SELECTED, 0);
    EXPECT_EQ(Info().focusedSlot, PREGAME_SLOT_NONE);

    // A rename or delete of a name no slot holds changes nothing.
    const wchar rename[40] = u"Nobody\0\0\0\0\0\0\0\0\0\0\0\0\0\0Zed";
    ChildNotify(PREGAME_CHILD_SELECT, CHAR_SELECT_NOTIFY_NAME_CHANGED, (uintptr_t)rename);
    ChildNotify(PREGAME_CHILD_SELECT, CHAR_SELECT_NOTIFY_DELETED, (uintptr_t)u"Nobody");
    EXPECT_EQ(SlotName(0), "Ann");
    EXPECT_EQ(SlotName(2), "Bob");

    // The record is two name fields of 20 units each: the old name at 0 and the new one at 20.
    wchar bobToCid[40] = {};
    StrCopy(bobToCid, u"Bob", 20);
    StrCopy(bobToCid + 20, u"Cid", 20);
    ChildNotify(PREGAME_CHILD_SELECT, CHAR_SELECT_NOTIFY_NAME_CHANGED, (uintptr_t)bobToCid);
    EXPECT_EQ(SlotName(2), "Cid");

    // Deleting the focused character empties its slot, keeps the count and unfocuses.
    ChildNotify(PREGAME_CHILD_SELECT, CHAR_SELECT_NOTIFY_SELECTED, (uintptr_t)u"Cid");
    ChildNotify(PREGAME_CHILD_SELECT, CHAR_SELECT_NOTIFY_DELETED, (uintptr_t)u"Cid");
    EXPECT_EQ(SlotName(2), "");
    EXPECT_EQ(Info().slots, 3u);
    EXPECT_EQ(Info().focusedSlot, PREGAME_SLOT_NONE);

    ChildNotify(PREGAME_CHILD_SELECT, CHAR_SELECT_NOTIFY_LIST_RESET);
    EXPECT_EQ(Info().slots, 0u);
}

TEST_F(UiPregameTest, BadSlotsFromCharacterSelectAreLoggedAndChangeNothing) {
    SelectWithThreeSlots();
    // Creation in a slot past the list.
    ChildNotify(PREGAME_CHILD_SELECT, CHAR_SELECT_NOTIFY_CREATE, 3);
    EXPECT_EQ(State(), PREGAME_STATE_SELECT);
    EXPECT_EQ(Info().createSlot, PREGAME_SLOT_NONE);
    ASSERT_EQ(m_world.errors.size(), 1u);
    EXPECT_EQ(m_world.errors[0].rfind("UiPregameBeginCreation:", 0), 0u);

    // A summary that does not read: the slot stays, the line names the slot, not the character.
    m_world.errors.clear();
    // 65 bytes is one more than a summary can hold.
    static const GcCharacterEntry bad = PregameTestEntry(u"Dee", 65);
    AddSlot(&bad);
    EXPECT_EQ(SlotName(3), "Dee");
    // Other code may log about the same summary, so one line with the scene's prefix is enough,
    // while the name must be missing from every line.
    bool scene = false;
    for (const std::string& line : m_world.errors) {
        EXPECT_EQ(line.find("Dee"), std::string::npos) << line;
        if (line.rfind("UiPregameAddSlot:", 0) == 0) scene = true;
    }
    EXPECT_TRUE(scene);

    // No more than 254 slots.
    for (uint32_t i = Info().slots; i < PREGAME_MAX_SLOTS + 2; ++i) AddSlot(nullptr);
    // Four slots were there and the loop tried to add 252 more, up to 256. With a limit of 254,
    // 250 of them fit and the last two were refused.
    EXPECT_EQ(Info().slots, PREGAME_MAX_SLOTS);
}

TEST_F(UiPregameTest, TheEnvironmentFollowsItsPreferenceExceptDuringCreation) {
    MakeScene(0);
    EXPECT_EQ(Info().environmentIndex, 3u); // the preference's default
    // The change reaches the scene through the broadcast seam set in SetUp, within this call, so
    // no frame has to pass before the check.
    InContext([] { PrSetValue(PREF_VALUE_PREGAME_SCENE, 1); });
    EXPECT_EQ(Info().environmentIndex, 1u);

    AddSlot(nullptr);
    ChildNotify(PREGAME_CHILD_SELECT, CHAR_SELECT_NOTIFY_CREATE, 0);
    // During creation the new value is stored but the scene keeps environment 1; it takes up 2
    // when it returns to character select.
    InContext([] { PrSetValue(PREF_VALUE_PREGAME_SCENE, 2); });
    EXPECT_EQ(Info().environmentIndex, 1u);
    ChildNotify(PREGAME_CHILD_PLAY_STYLE, 7);
    EXPECT_EQ(Info().environmentIndex, 2u);
}

TEST_F(UiPregameTest, ASetNeedingAnotherTextureModeRebuildsCharacterSelect) {
    m_world.chapterTexModes = true; // chapters 1 and 2 draw in mode 0, chapters 3 and 4 in mode 1
    m_world.texMode = 0;
    MakeScene(0); // the preference's default, the fourth chapter
    // The scene was built with the old mode, so the screen made at creation is made again.
    EXPECT_EQ(m_world.texMode, 1u);
    EXPECT_EQ(State(), PREGAME_STATE_SELECT);
    InContext([] { PrSetValue(PREF_VALUE_PREGAME_SCENE, 1); });
    EXPECT_EQ(m_world.texMode, 0u);
    // Kept to compare frame ids: a different id later means the screen was destroyed and created
    // again, an equal one that it was left alone.
    const uint32_t select = Child(PREGAME_CHILD_SELECT);
    EXPECT_NE(select, 0u);
    // From the second chapter to the third the mode changes again and the screen is made afresh.
    InContext([] { PrSetValue(PREF_VALUE_PREGAME_SCENE, 2); });
    EXPECT_EQ(m_world.texMode, 1u);
    EXPECT_NE(Child(PREGAME_CHILD_SELECT), 0u);
    EXPECT_NE(Child(PREGAME_CHILD_SELECT), select);
    // The fourth chapter keeps the mode and the screen.
    const uint32_t kept = Child(PREGAME_CHILD_SELECT);
    InContext([] { PrSetValue(PREF_VALUE_PREGAME_SCENE, 3); });
    EXPECT_EQ(Child(PREGAME_CHILD_SELECT), kept);
}

TEST_F(UiPregameTest, TheMusicPlaysOnceItsFileIsPresentCheckingEverySecond) {
    MakeScene((uintptr_t)u"name");
    // Removes the queue and sound lines of the scene's creation.
    m_world.calls.clear();
    // 2500 ms covers more than one check of the missing file, and none of them may make a call.
    for (int i = 0; i < 5; ++i) Pass(500);
    EXPECT_TRUE(m_world.calls.empty());
    m_world.musicPresent = true;
    // 1500 ms is longer than the one-second interval, so a check falls within it wherever the
    // timer stands.
    for (int i = 0; i < 3; ++i) Pass(500);
    EXPECT_EQ(m_world.calls, (std::vector<std::string>{"sound 134812 67"}));
    // Another 2500 ms without a second call shows that checking ends once the music has started.
    for (int i = 0; i < 5; ++i) Pass(500);
    EXPECT_EQ(m_world.calls.size(), 1u);
}

// The status takes the mouse over its place, so it sits above the bottom bar's left end, where the screens
// over the scene put no button (Options, Play, Create and Next lie at the bar's right end).
TEST_F(UiPregameTest, ItsFormPlacesTheDownloadStatusAboveTheBottomBarsLeftEnd) {
    const std::string path = ::testing::TempDir() + "UiPregameForms.ini";
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before it is loaded.
    std::ofstream(path, std::ios::binary) << PackUiFormText();
    const std::u16string wide(path.begin(), path.end());
    unsigned loaded = 0;
    // Loaded before the scene is made, so the form is there when the scene creates the download
    // status.
    InContext([&] { loaded = FrameLoadFormFile(wide.c_str()); });
    ASSERT_EQ(loaded, 1u);
    MakeScene((uintptr_t)u"name");
    Pass(16);
    MathVec2 position = {}, size = {}, parent = {};
    FrameGetGeometry(Child(PREGAME_CHILD_DOWNLOAD), &position, &size, &parent, nullptr);
    // Guards the limits below, which are fractions of the parent's size and would mean nothing for
    // an empty parent.
    ASSERT_GT(parent.x, 0.0f);
    EXPECT_GT(size.x, 0.0f);
    EXPECT_GT(size.y, 0.0f);
    // The bar's buttons reach this far above the bottom (their forms' rows: 744 + 36 of 800, bottom-anchored)
    constexpr float BAR_BUTTONS_TOP = 800 - 744;
    EXPECT_NEAR(position.x, 0.0f, parent.x * 0.05f); // at the left edge
    EXPECT_LT(position.x + size.x, parent.x * 0.5f); // clear of the bar's right end
    // The limit is 800 - 744 = 56, so the status's lower edge must be at 56 or higher.
    EXPECT_GE(position.y, BAR_BUTTONS_TOP);          // above the bar's buttons (y grows upward)
    EXPECT_LT(position.y, parent.y * 0.15f);         // yet near the bottom
}

TEST_F(UiPregameTest, ASecondSceneIsAProgramError) {
    MakeScene(0);
    // The death check runs its statement in a child process, so the first scene stays alive here
    // and TearDown removes it as usual. The text is matched against what the dying process prints.
    EXPECT_DEATH(InContext([this] { FrameCreate(m_parent, 0, 9, UiPregameProc, 0, nullptr); }), "s_scene");
}

} // namespace
