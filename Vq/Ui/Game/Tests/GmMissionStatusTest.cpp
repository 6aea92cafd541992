// GmMissionStatusTest.cpp: the mission status panel over scripted mission and party modules on the fake
// clock: the countdown's clock text, emphasis and stop at zero, the hour form, the redirect and party-wait
// panels with the score box between them, the leader wait, the tournament button's busy answer, the buttons'
// requests, the side-by-side row and records the senders should never make.
#include "Vq/Ui/Game/GmMissionStatus.h"

#include "Base/Rtl/Log.h"
#include "Engine/Controls/CtlBtn.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Frame/Tests/FrameTestHarness.h"
#include "Engine/Text/Text.h"
#include "Vq/Const/ConstTime.h"
#include "Vq/Mission/Cli/MissionCliClock.h"
#include "Vq/Party/Cli/PartyCli.h"
#include "Vq/UiMsg/UiMsg.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The defaults match the first row of the cancel button's cases except for pending and leader. An
// empty leader name means the party has no leader.
struct StatusWorld {
    uint32_t mapKind = 0, missionType = 1;
    bool pending = false, leader = false, flag40 = false;
    std::u16string leaderName = u"";
    unsigned cancels = 0;
    uint32_t clockMs = 0;
    unsigned errors = 0;
};
// Valid from SetUp to TearDown. The scripted calls and the log hook read it unchecked, so it is
// set before they are installed and cleared after they are withdrawn.
StatusWorld* s_statusWorld;

unsigned StatusTestLogHook(unsigned severity, const wchar* text) {
    // Error lines count when they begin with "MissionTimer" or "GmMissionStatus", the texts of the
    // timer and of the panel. Errors from elsewhere are ignored.
    if (severity == LOG_ERROR && (std::u16string(text).rfind(u"MissionTimer", 0) == 0 ||
                                  std::u16string(text).rfind(u"GmMissionStatus", 0) == 0))
        ++s_statusWorld->errors;
    return 0;
}

GmMissionStatusCalls StatusTestCalls() {
    GmMissionStatusCalls calls = {};
    calls.mapKind = [] { return s_statusWorld->mapKind; };
    calls.missionType = [] { return s_statusWorld->missionType; };
    calls.pendingList = [] { return s_statusWorld->pending; };
    calls.isLeader = [] { return s_statusWorld->leader; };
    calls.testFlag40 = [] { return s_statusWorld->flag40; };
    // An empty name is answered with null, which is how a test plays a party without a leader. The
    // cast gives both branches the same pointer type.
    calls.leaderName = [] { return s_statusWorld->leaderName.empty() ? (const wchar*)nullptr : s_statusWorld->leaderName.c_str(); };
    // Counts and does nothing else: the pending state stays as the test set it, so a second
    // request would show up as a second count.
    calls.cancelEntry = [] { ++s_statusWorld->cancels; };
    calls.gameClockMs = [] { return s_statusWorld->clockMs; };
    return calls;
}

// Copies a formatted text into a string of its own and turns null into an empty one, so results
// can be kept and compared after further formatting.
std::u16string Coded(const wchar* scratch) {
    return scratch ? (const char16_t*)scratch : u"";
}

class GmMissionStatusTest : public FrameTest {
protected:
    void SetUp() override {
        FrameTest::SetUp();
        OpenWindow(1024, 768);
        s_statusWorld = &m_world;
        // The calls are in place before the panel is created, so the panel never meets the real
        // modules, not even during its creation.
        m_calls = StatusTestCalls();
        GmMissionStatusSetCallsForTest(&m_calls);
        LogAddHandler(StatusTestLogHook);
        InContext([this] {
            m_world.leaderName = Coded(TextFormat(8, TEXT_PARAM_STR1, u"Leader"));
            m_panel = FrameCreate(0, 0, 91, GmMissionStatusProc, 0, nullptr);
            // The panel is 1000 wide and 400 high. The row test relies on this: the centre is x
            // 500 and the top edge y 400 in the panel's own coordinates.
            FrameSetRect(m_panel, {12, 300}, {1000, 400});
        });
        Settle();
    }
    // The panel is destroyed while its calls still answer. The world pointer is cleared once the
    // log hook can no longer write through it.
    void TearDown() override {
        InContext([this] { FrameDestroy(m_panel); });
        LogRemoveHandler(StatusTestLogHook);
        GmMissionStatusSetCallsForTest(nullptr);
        s_statusWorld = nullptr;
        FrameTest::TearDown();
    }
    void Settle() {
        for (int i = 0; i < 2; ++i) RunPass(16);
    }
    void Broadcast(uint32_t msgId, const void* record) {
        InContext([&] { FrameBroadcastMsg(msgId, (uintptr_t)record, nullptr); });
        Settle();
    }
    // A literal text as the modules send coded titles.
    std::u16string Title(const char16_t* text) {
        std::u16string coded;
        InContext([&] { coded = Coded(TextFormat(8, TEXT_PARAM_STR1, text)); });
        return coded;
    }
    // Seconds of 0 give a title without a clock, and an empty text takes the panel away. The
    // record borrows the text, which is enough because it is used within the broadcast.
    void Redirect(const std::u16string& text, uint32_t seconds, uint32_t buttonFlag = 0) {
        const PartyUiEntryText record = {text.c_str(), buttonFlag, seconds};
        Broadcast(UI_MSG_PARTY_ENTRY_TEXT, &record);
    }
    // The flags choose the buttons: 0x1 gives button 0, 0x4 gives button 2, and 0x7 all three. The
    // context is the number the buttons send back in their requests.
    void PartyWait(const std::u16string& text, uint32_t flags, uint32_t context, uint32_t seconds) {
        const GmMissionStatusPartyWait record = {text.c_str(), flags, context, seconds};
        Broadcast(UI_MSG_MISSION_13D, &record);
    }
    void Clock(uint32_t look, uint32_t noClock, const std::u16string& text) {
        const MissionUiClock record = {look, noClock, text.c_str()};
        Broadcast(UI_MSG_CLOCK_CHANGED, &record);
    }
    uint32_t Child(uint32_t code) {
        uint32_t child = 0;
        InContext([&] { child = FrameGetChild(m_panel, code); });
        return child;
    }
    // A frame of 0 gives 0 without a lookup, so Of(Child(...), ...) may be written even when the
    // panel is not there.
    uint32_t Of(uint32_t frame, uint32_t code) {
        uint32_t child = 0;
        InContext([&] { child = frame ? FrameGetChild(frame, code) : 0; });
        return child;
    }
    // A frame without coded text gives an empty string. Otherwise the array is read up to its
    // terminator.
    std::u16string Text(uint32_t frame) {
        TArray<wchar> coded;
        InContext([&] { CtlTextGetCodedText(frame, &coded); });
        return coded.Count() ? std::u16string((const char16_t*)coded.Ptr()) : u"";
    }
    uint32_t Flags(uint32_t timer) {
        uint32_t flags = 0;
        InContext([&] { FrameSendMsg(timer, MISSION_TIMER_MSG_GET_FLAGS, 0, &flags); });
        return flags;
    }
    bool Shown(uint32_t frame) {
        unsigned shown = 0;
        InContext([&] { shown = FrameIsShown(frame); });
        return shown != 0;
    }
    bool Enabled(uint32_t frame) {
        unsigned enabled = 0;
        InContext([&] { enabled = FrameIsEnabled(frame); });
        return enabled != 0;
    }
    MathRect Rect(uint32_t frame) {
        MathVec2 position = {0, 0}, size = {0, 0};
        InContext([&] { FrameGetGeometry(frame, &position, &size, nullptr, nullptr); });
        return {position.x, position.y, position.x + size.x, position.y + size.y};
    }
    // Expected clock texts are built with the duration formatter itself, so the tests compare
    // coded texts and do not depend on the wording of a language.
    std::u16string ClockText(unsigned seconds) {
        std::u16string coded;
        InContext([&] { coded = Coded(ConstTimeFormatDuration(seconds)); });
        return coded;
    }
    // Advances the fake clock in quarter seconds, as the panel's timer runs.
    void Run(float seconds) {
        // Rounds to the nearest quarter second: 0.25 gives one pass, 0.5 two and 40 gives 160. A
        // span below 0.125 s runs nothing.
        for (int steps = (int)(seconds * 4 + 0.5f); steps > 0; --steps) RunPass(250);
    }

    StatusWorld m_world;
    GmMissionStatusCalls m_calls;
    uint32_t m_panel = 0;
};

} // namespace

TEST_F(GmMissionStatusTest, ACountdownEmphasisesItsButtonForTheLastThirtySecondsAndStopsAtZero) {
    PartyWait(Title(u"Enter"), 0x1, 77, 31);
    const uint32_t wait = Child(GM_MISSION_STATUS_CHILD_PARTY_WAIT);
    ASSERT_NE(wait, 0u);
    EXPECT_EQ(Text(Of(wait, MISSION_TIMER_CHILD_CLOCK)), ClockText(31));
    ASSERT_NE(Of(wait, MISSION_TIMER_CHILD_BUTTON0), 0u);
    EXPECT_EQ(Flags(wait) & MISSION_TIMER_FLAG_EMPHASIS, 0u) << "31 s: plain";
    // With the 32 ms of Settle about 30.72 s remain. The clock rounds to the nearest second, so it
    // still reads 31 and the emphasis has not begun.
    Run(0.25f);
    EXPECT_EQ(Flags(wait) & MISSION_TIMER_FLAG_EMPHASIS, 0u) << "30.75 s still shows 31";
    // About 30.22 s remain, which rounds to 30. The emphasis starts together with the displayed
    // number, and the button survives the change.
    Run(0.5f);
    EXPECT_EQ(Text(Of(wait, MISSION_TIMER_CHILD_CLOCK)), ClockText(30));
    EXPECT_NE(Flags(wait) & MISSION_TIMER_FLAG_EMPHASIS, 0u) << "30 s: emphasised";
    EXPECT_NE(Of(wait, MISSION_TIMER_CHILD_BUTTON0), 0u);
    // 40 s is well past the 30 that remain, so the timer has many chances to run below zero. The
    // clock must stay at 0 and log nothing.
    Run(40);
    EXPECT_EQ(Text(Of(wait, MISSION_TIMER_CHILD_CLOCK)), ClockText(0)) << "never below zero";
    EXPECT_EQ(m_world.errors, 0u);
}

TEST_F(GmMissionStatusTest, AnHourOrMoreUsesTheHourForm) {
    Redirect(Title(u"Long"), MISSION_TIMER_SECONDS_MAX); // the longest countdown a clock counts
    EXPECT_EQ(Text(Of(Child(GM_MISSION_STATUS_CHILD_REDIRECT), MISSION_TIMER_CHILD_CLOCK)),
              ClockText(MISSION_TIMER_SECONDS_MAX));
    Redirect(Title(u"Away"), 3600);
    const uint32_t clock = Of(Child(GM_MISSION_STATUS_CHILD_REDIRECT), MISSION_TIMER_CHILD_CLOCK);
    EXPECT_EQ(Text(clock), ClockText(3600));
    // The first two units of a coded text tell the hour form from the minute form. The next check
    // proves that they differ, without which the last one would mean nothing.
    const std::u16string minuteForm = ClockText(3599).substr(0, 2);
    EXPECT_NE(ClockText(3600).substr(0, 2), minuteForm) << "two different texts";
    // 3600 minus one second and the settling time rounds to 3599, so the same clock has to change
    // its form while it runs.
    Run(1);
    EXPECT_EQ(Text(clock).substr(0, 2), minuteForm) << "below an hour";
}

TEST_F(GmMissionStatusTest, TheScoreBoxShowsOnlyWithoutRedirectAndPartyWait) {
    const uint32_t box = Child(GM_MISSION_STATUS_CHILD_SCORE);
    ASSERT_NE(box, 0u);
    EXPECT_TRUE(Shown(box));
    Redirect(Title(u"Away"), 0);
    EXPECT_NE(Child(GM_MISSION_STATUS_CHILD_REDIRECT), 0u);
    EXPECT_EQ(Of(Child(GM_MISSION_STATUS_CHILD_REDIRECT), MISSION_TIMER_CHILD_CLOCK), 0u) << "no countdown";
    EXPECT_FALSE(Shown(box));
    // The wait panel comes up before the redirect is taken away, so the box has to stay hidden on
    // account of the wait panel alone.
    PartyWait(Title(u"Wait"), 0, 0, 0);
    Redirect(u"", 0);
    EXPECT_EQ(Child(GM_MISSION_STATUS_CHILD_REDIRECT), 0u);
    EXPECT_FALSE(Shown(box)) << "the party-wait panel is still there";
    PartyWait(u"", 0, 0, 0);
    EXPECT_TRUE(Shown(box));
    Clock(0, 0, Title(u"Time"));
    EXPECT_TRUE(Shown(box)) << "the game clock leaves the box";
    // State 0 with flag40 unset brings up no leader wait, so the box stays. The leader test sends
    // the same state with the flag set.
    const uint32_t end = 0;
    Broadcast(UI_MSG_PARTY_ENTRY_STATE, &end);
    EXPECT_TRUE(Shown(box));
}

TEST_F(GmMissionStatusTest, TheLeaderNeverSeesTheLeaderWait) {
    const uint32_t on = 1, off = 0;
    // The same message is sent twice and just the leader answer changes between, so the first
    // silence is due to being the leader.
    m_world.leader = true;
    Broadcast(UI_MSG_PARTY_ENTERED, &on);
    EXPECT_EQ(Child(GM_MISSION_STATUS_CHILD_REDIRECT), 0u);
    m_world.leader = false;
    Broadcast(UI_MSG_PARTY_ENTERED, &on);
    const uint32_t redirect = Child(GM_MISSION_STATUS_CHILD_REDIRECT);
    ASSERT_NE(redirect, 0u);
    std::u16string expected;
    // The expected title is text 59834 with the coded leader name inserted as a segment, not as a
    // literal string.
    InContext([&] { expected = Coded(TextFormat(59834, TEXT_PARAM_SEGMENT1, m_world.leaderName.c_str())); });
    EXPECT_EQ(Text(Of(redirect, MISSION_TIMER_CHILD_TITLE)), expected);
    EXPECT_EQ(Of(redirect, MISSION_TIMER_CHILD_BUTTON1), 0u);
    Broadcast(UI_MSG_PARTY_ENTERED, &off);
    EXPECT_EQ(Child(GM_MISSION_STATUS_CHILD_REDIRECT), 0u);
    // The entry ended while the party is inside: the wait comes back.
    m_world.flag40 = true;
    Broadcast(UI_MSG_PARTY_ENTRY_STATE, &off);
    EXPECT_NE(Child(GM_MISSION_STATUS_CHILD_REDIRECT), 0u);
    // A party without a leader: text 3 stands in, with an Error line.
    m_world.leaderName.clear();
    Broadcast(UI_MSG_PARTY_ENTERED, &on);
    InContext([&] { expected = Coded(TextFormat(59834, TEXT_PARAM_SEGMENT1, TextGet(3))); });
    EXPECT_EQ(Text(Of(Child(GM_MISSION_STATUS_CHILD_REDIRECT), MISSION_TIMER_CHILD_TITLE)), expected);
    EXPECT_EQ(m_world.errors, 1u);
}

TEST_F(GmMissionStatusTest, TheTournamentButtonFollowsTheWindowsBusyAnswer) {
    const uint32_t listener = Create(0, 0, 5);
    bool busy = true;
    On(listener, UI_MSG_GAME_18D, [&](const FrameMsgHdr*, uintptr_t, void* result) {
        // Writes an answer only while busy. An untouched result therefore counts as free, which is
        // also what the panel gets when no window listens.
        if (busy && result) *(uint32_t*)result = 1;
        return 0;
    });
    InContext([&] { FrameSubscribeMsg(listener, UI_MSG_GAME_18D); });
    PartyWait(Title(u"Battle"), 0x4, 9, 0);
    const uint32_t button = Of(Child(GM_MISSION_STATUS_CHILD_PARTY_WAIT), MISSION_TIMER_CHILD_BUTTON2);
    ASSERT_NE(button, 0u);
    EXPECT_FALSE(Enabled(button)) << "an open tournament window answered 1";
    // This message carries its value in the parameter itself and not behind a pointer: 0 enables
    // the button and 1 disables it.
    Broadcast(UI_MSG_GAME_18F, (const void*)0);
    EXPECT_TRUE(Enabled(button));
    Broadcast(UI_MSG_GAME_18F, (const void*)1);
    EXPECT_FALSE(Enabled(button));
    // The panel asks again for a new record. The button was disabled by the message before, so
    // finding it enabled shows that the old state is not kept.
    busy = false;
    PartyWait(Title(u"Battle"), 0x4, 9, 0);
    EXPECT_TRUE(Enabled(Of(Child(GM_MISSION_STATUS_CHILD_PARTY_WAIT), MISSION_TIMER_CHILD_BUTTON2)));
}

TEST_F(GmMissionStatusTest, TheButtonsSendTheirRequests) {
    const uint32_t listener = Create(0, 0, 5);
    std::vector<std::pair<uint32_t, uint32_t>> heard;
    for (uint32_t id : {UI_MSG_GAME_1AA, UI_MSG_GAME_18E}) {
        // The id is captured by value because the loop variable changes, while heard is shared by
        // both handlers so that the order across the two messages is kept.
        On(listener, id, [&heard, id](const FrameMsgHdr*, uintptr_t msg, void*) {
            // 0xDEAD marks a request that came without a record, so it fails the comparison
            // instead of being read through null.
            heard.push_back({id, msg ? *(const uint32_t*)msg : 0xDEAD});
            return 0;
        });
        InContext([&] { FrameSubscribeMsg(listener, id); });
    }
    PartyWait(Title(u"Go"), 0x7, 467, 0);
    const uint32_t wait = Child(GM_MISSION_STATUS_CHILD_PARTY_WAIT);
    InContext([&] {
        // Buttons 0 and 2 broadcast the context 467 in the order of the clicks. Button 1 sends no
        // broadcast here but calls cancelEntry, and then stays disabled against a second request.
        CtlBtnClick(FrameGetChild(wait, MISSION_TIMER_CHILD_BUTTON0));
        CtlBtnClick(FrameGetChild(wait, MISSION_TIMER_CHILD_BUTTON2));
        CtlBtnClick(FrameGetChild(wait, MISSION_TIMER_CHILD_BUTTON1));
    });
    Settle();
    const std::vector<std::pair<uint32_t, uint32_t>> expected = {{UI_MSG_GAME_1AA, 467}, {UI_MSG_GAME_18E, 467}};
    EXPECT_EQ(heard, expected);
    EXPECT_EQ(m_world.cancels, 1u);
    EXPECT_FALSE(Enabled(Of(wait, MISSION_TIMER_CHILD_BUTTON1))) << "one cancel at a time";
}

TEST_F(GmMissionStatusTest, TheLeadersCancelButtonOnTheGameClock) {
    struct Case {
        uint32_t mapKind, missionType;
        bool pending, leader, button;
    };
    // Each row that expects no button differs from the first in exactly one condition, so a
    // failing row names the condition that is not respected.
    const Case cases[] = {
        {0, 1, true, true, true},   // the leader in an outpost with a pending entry
        {1, 1, true, true, false},  // not an outpost
        {0, 4, true, true, false},  // mission type 4
        {0, 1, false, true, false}, // nothing pending
        {0, 1, true, false, false}, // not the leader
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.mapKind << " " << c.missionType << " " << c.pending << c.leader);
        m_world.mapKind = c.mapKind, m_world.missionType = c.missionType;
        m_world.pending = c.pending, m_world.leader = c.leader;
        Clock(1, 0, Title(u"Time"));
        // Fetched anew for each row, since a clock message may replace the panel and an old frame
        // id would then be stale.
        const uint32_t clock = Child(GM_MISSION_STATUS_CHILD_CLOCK);
        EXPECT_EQ(Of(clock, MISSION_TIMER_CHILD_BUTTON1) != 0, c.button);
        EXPECT_NE(Flags(clock) & MISSION_TIMER_FLAG_TIP_LOOK, 0u);
    }
    // The game clock follows the mission module; the no-clock flag leaves only the title.
    m_world.clockMs = 65400;
    Clock(0, 0, Title(u"Time"));
    EXPECT_EQ(Text(Of(Child(GM_MISSION_STATUS_CHILD_CLOCK), MISSION_TIMER_CHILD_CLOCK)), ClockText(65));
    m_world.clockMs = 66600;
    // The scripted game clock does not move with the fake clock. One quarter second gives the
    // panel's timer a tick to read the new value, with no further message sent.
    Run(0.25f);
    EXPECT_EQ(Text(Of(Child(GM_MISSION_STATUS_CHILD_CLOCK), MISSION_TIMER_CHILD_CLOCK)), ClockText(67));
    Clock(0, 1, Title(u"Time"));
    EXPECT_EQ(Of(Child(GM_MISSION_STATUS_CHILD_CLOCK), MISSION_TIMER_CHILD_CLOCK), 0u);
    Broadcast(UI_MSG_CLOCK_REMOVED, nullptr);
    EXPECT_EQ(Child(GM_MISSION_STATUS_CHILD_CLOCK), 0u);
}

TEST_F(GmMissionStatusTest, ThreePanelsStandInOneRowWithoutOverlap) {
    Redirect(Title(u"Redirect"), 20);
    Clock(0, 0, Title(u"Clock"));
    PartyWait(Title(u"Wait"), 0x2, 0, 10);
    Settle();
    const MathRect r = Rect(Child(GM_MISSION_STATUS_CHILD_REDIRECT));
    const MathRect c = Rect(Child(GM_MISSION_STATUS_CHILD_CLOCK));
    const MathRect p = Rect(Child(GM_MISSION_STATUS_CHILD_PARTY_WAIT));
    // Three panels stand as redirect, clock, party wait from left to right. The clock is in the
    // middle whatever the order of the messages.
    EXPECT_FLOAT_EQ(c.x0 - r.x1, GM_MISSION_STATUS_GAP);
    EXPECT_FLOAT_EQ(p.x0 - c.x1, GM_MISSION_STATUS_GAP);
    EXPECT_NEAR((r.x0 + p.x1) / 2, 500, 0.5f) << "centred";
    EXPECT_FLOAT_EQ(r.y1, 400);
    EXPECT_FLOAT_EQ(c.y1, 400);
    EXPECT_FLOAT_EQ(p.y1, 400);
    // Two panels stand 10 apart about the centre.
    Redirect(u"", 0);
    Settle();
    // Without the redirect the order of the other two turns round: the wait panel ends at 500 - 5
    // = 495 and the clock begins at 500 + 5 = 505.
    const MathRect p2 = Rect(Child(GM_MISSION_STATUS_CHILD_PARTY_WAIT));
    const MathRect c2 = Rect(Child(GM_MISSION_STATUS_CHILD_CLOCK));
    EXPECT_FLOAT_EQ(p2.x1, 495);
    EXPECT_FLOAT_EQ(c2.x0, 505);
}

TEST_F(GmMissionStatusTest, ATallPanelStacksItsTimersAboveTheScoreBox) {
    // Higher than wide, 400 by 600, so the timers stack down from the top edge instead of standing
    // in a row. The centre is now x 200.
    InContext([this] { FrameSetRect(m_panel, {12, 100}, {400, 600}); });
    Settle();
    Clock(0, 0, Title(u"Clock"));
    Settle();
    const MathRect c = Rect(Child(GM_MISSION_STATUS_CHILD_CLOCK));
    const MathRect box = Rect(Child(GM_MISSION_STATUS_CHILD_SCORE));
    EXPECT_FLOAT_EQ(c.y1, 600);
    EXPECT_NEAR((c.x0 + c.x1) / 2, 200, 0.5f);
    EXPECT_FLOAT_EQ(box.y1, c.y0 - GM_MISSION_STATUS_GAP) << "directly below the occupied height";
    EXPECT_NEAR((box.x0 + box.x1) / 2, 200, 0.5f);
}

TEST_F(GmMissionStatusTest, RecordsTheSendersShouldNeverMakeShowNoClock) {
    const std::u16string title = Title(u"Odd");
    struct Case {
        uint32_t seconds, type;
    };
    // The countdowns past the bound: single precision rounds the first to 2^32, past any unsigned.
    const Case cases[] = {{5, TIMER_TYPE_NONE},          {0, TIMER_TYPE_COUNTDOWN}, {5, 9},
                          {4294967168u, TIMER_TYPE_COUNTDOWN}, {0xFFFFFFFFu, TIMER_TYPE_COUNTDOWN}};
    uint32_t timer = 0;
    // One timer takes all the records in turn, so a clock left over from an earlier record would
    // be noticed too. It is a child of the panel and goes with it.
    InContext([&] { timer = FrameCreate(m_panel, 0x300, 7, MissionTimerProc, 0, nullptr); });
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.type) + " " + std::to_string(c.seconds));
        const unsigned before = m_world.errors;
        const MissionTimerMsg record = {c.seconds, 0, 0, title.c_str(), c.type, 0};
        InContext([&] { FrameSendMsg(timer, MISSION_TIMER_MSG_SET, (uintptr_t)&record, nullptr); });
        Run(0.5f);
        EXPECT_EQ(Of(timer, MISSION_TIMER_CHILD_CLOCK), 0u);
        EXPECT_EQ(Text(Of(timer, MISSION_TIMER_CHILD_TITLE)), title);
        // Exactly one Error line per record, although half a second has run since: the timer
        // reports the record when it is set and not again at each tick.
        EXPECT_EQ(m_world.errors, before + 1);
    }
}
