// GmSkMonitorTest.cpp: the warm-up HUD and the skill monitor on the fake clock: the 1.5 s threshold, rows
// that end, fade and linger, the selected agent's group, ids from the server out of range, and a click that
// calls the skill out.
#include "Vq/Ui/Game/GmSkMonitor.h"

#include "Base/Os/Tests/ExeTestSupport.h"
#include "Engine/Controls/CtlProgress.h"
#include "Vq/AgentView/AgentView.h"
#include "Vq/Ui/Game/Controls/GmCtlSkProgress.h"
#include "Vq/Ui/Game/GmContextParts.h"
#include "Vq/Ui/Game/GmHelpGuide.h"
#include "Vq/Ui/Game/Tests/GmSkTestWorld.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Runs the warm-up HUD and the skill monitor as live frames and judges them by the child frames
// they hold. Each test makes one HUD frame, broadcasts skill messages to it as the game would, and
// looks up groups and rows by child code, where 0 means there is none. Time moves only in the
// passes a test runs. GmSkWorld() holds the pretend selection, target, held key and call log that
// the tests set and read.
constexpr unsigned SKM_SKILL = 1;

class GmSkMonitorTest : public GmSkFrameTest {
protected:
    static void SetUpTestSuite() {
        // The warm-up test expects no row for a use of 1.4 s although activation is 2 here, so the
        // seconds in the message decide, not this table row.
        ConstSkillData row = SkTestRow(SKM_SKILL, 8);
        row.activation = 2;
        ASSERT_NO_FATAL_FAILURE(SetUpSuite("GmSkMonitorTest", {row}));
    }
    static void TearDownTestSuite() { TearDownSuite(); }
    uint32_t Make(FrameProc proc) {
        uint32_t frame = 0;
        InContext([&] {
            frame = FrameCreate(0, 0, 0, proc, 0, nullptr);
            FrameSetRect(frame, {100, 300}, {300, 40});
        });
        RunPass(16);
        return frame;
    }
    void Use(unsigned msgId, uint32_t agent, float seconds = 0) {
        // Four words: agent, skill, the seconds as raw float bits, and zero. The copy keeps the
        // bits, so 1.5f travels as 0x3FC00000; a plain assignment would convert it to 1.
        uint32_t words[4] = {agent, SKM_SKILL, 0, 0};
        std::memcpy(&words[2], &seconds, sizeof seconds);
        InContext([&] { FrameBroadcastMsg(msgId, (uintptr_t)words, nullptr); });
    }
    // Passes of 100 ms over seconds of frame time.
    void Advance(float seconds) {
        // The 0.001 absorbs rounding in the summed steps, so that 0.5 gives five passes and never
        // a sixth.
        for (float t = 0; t < seconds - 0.001f; t += 0.1f) RunPass(100);
    }
    uint32_t Child(uint32_t frame, uint32_t code) {
        uint32_t child = 0;
        InContext([&] { child = FrameGetChild(frame, code); });
        return child;
    }
    float Opacity(uint32_t frame) {
        float opacity = 0;
        InContext([&] { opacity = FrameGetOpacity(frame); });
        return opacity;
    }
};

TEST_F(GmSkMonitorTest, TheWarmUpShowsOwnUsesOfOneAndAHalfSecondsAndFadesAnInterruptedOneOverTwo) {
    const uint32_t warmup = Make(GmSkillWarmupProc);
    struct Case {
        uint32_t agent;
        float seconds;
        bool row;
    };
    // The two refused uses come first. The accepted one must still appear at the same code, which
    // shows that a refused use takes up no code. Exactly 1.5 s counts as long enough.
    const Case cases[] = {
        {GMSK_PLAYER, 1.4f, false},
        {GMSK_OTHER, 2.0f, false}, // another agent's use
        {GMSK_PLAYER, 1.5f, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "agent " << c.agent << " seconds " << c.seconds);
        Use(GM_SKILL_USE_STARTED, c.agent, c.seconds);
        EXPECT_EQ(Child(warmup, CHILD_FAST_BOOST_FIRST + 1) != 0, c.row);
    }
    const uint32_t row = Child(warmup, CHILD_FAST_BOOST_FIRST + 1);
    // 1.2 s is still inside the use's 1.5 s, so nothing may have faded yet.
    Advance(1.2f);
    EXPECT_FLOAT_EQ(Opacity(row), 1);
    Use(GM_SKILL_USE_ENDED, GMSK_PLAYER);
    // The end starts a fade of two seconds: at 1.8 s the same row is still faintly there, and at
    // 2.2 s it is gone. The 0.2 s on either side leaves room for the toolkit's smoothed frame
    // time.
    Advance(1.8f);
    EXPECT_EQ(Child(warmup, CHILD_FAST_BOOST_FIRST + 1), row);
    EXPECT_GT(Opacity(row), 0);
    Advance(0.4f);
    EXPECT_EQ(Child(warmup, CHILD_FAST_BOOST_FIRST + 1), 0u);
    // An end without a row of the current code changes nothing.
    Use(GM_SKILL_USE_FINISHED, GMSK_PLAYER);
    // The next code up stays empty too, so the late end has not opened a new row.
    EXPECT_EQ(Child(warmup, CHILD_FAST_BOOST_FIRST + 2), 0u);
}

TEST_F(GmSkMonitorTest, AnInstantUseFillsAtOnceAndFadesFiveSecondsLater) {
    GmSkWorld().manual = GMSK_OTHER;
    const uint32_t monitor = Make(GmSkillMonitorProc);
    Use(GM_SKILL_USE_INSTANT, GMSK_OTHER);
    // A group's code is the agent's id added to CHILD_MONITOR_FIRST. Inside the group, an instant
    // use is found from CHILD_FAST_BOOST_FIRST, while the timed use in the interrupt test is found
    // from CHILD_WARMUP_FIRST.
    const uint32_t group = Child(monitor, CHILD_MONITOR_FIRST + GMSK_OTHER);
    ASSERT_NE(group, 0u);
    const uint32_t row = Child(group, CHILD_FAST_BOOST_FIRST);
    ASSERT_NE(row, 0u);
    InContext([&] {
        uint32_t current = 0, maximum = 0;
        const uint32_t bar = FrameGetChild(row, GM_CTL_SKILL_PROGRESS_CHILD_BAR);
        FrameSendMsg(bar, CTL_PROGRESS_MSG_GET_CURRENT, 0, &current);
        FrameSendMsg(bar, CTL_PROGRESS_MSG_GET_MAX, 0, &maximum);
        // One of one is a full bar: an instant use has no progress to show and goes straight to
        // the finish flash.
        EXPECT_EQ(current, 1u);
        EXPECT_EQ(maximum, 1u);
        EXPECT_NE(FrameGetChild(row, GM_CTL_SKILL_PROGRESS_CHILD_FLASH_FINISH), 0u);
    });
    // Checked at 4.9 s (opaque), 5.4 s (fading) and 6.4 s (destroyed), on both sides of the
    // five-second mark.
    Advance(4.9f);
    EXPECT_FLOAT_EQ(Opacity(row), 1);
    Advance(0.5f);
    EXPECT_LT(Opacity(row), 1);
    Advance(1.0f);
    EXPECT_EQ(Child(group, CHILD_FAST_BOOST_FIRST), 0u);
}

TEST_F(GmSkMonitorTest, SelectingAnotherAgentSwapsTheGroupsWithinATenthOfASecond) {
    GmSkWorld().manual = GMSK_OTHER;
    const uint32_t monitor = Make(GmSkillMonitorProc);
    Use(GM_SKILL_USE_STARTED, GMSK_OTHER, 3);
    Use(GM_SKILL_USE_STARTED, GMSK_HERO, 3);
    const uint32_t shown = Child(monitor, CHILD_MONITOR_FIRST + GMSK_OTHER);
    const uint32_t hidden = Child(monitor, CHILD_MONITOR_FIRST + GMSK_HERO);
    ASSERT_NE(shown, 0u);
    ASSERT_NE(hidden, 0u);
    // An agent that is not selected still gets a group and rows; the group is only kept invisible,
    // so selecting the agent later can show uses already under way.
    EXPECT_FLOAT_EQ(Opacity(hidden), 0);
    AvMsgSelect select = {};
    select.manualId = GMSK_HERO;
    InContext([&] { FrameBroadcastMsg(AV_MSG_SELECT, (uintptr_t)&select, nullptr); });
    Advance(0.5f); // a fade of 0.1 s, on the toolkit's smoothed frame time
    EXPECT_FLOAT_EQ(Opacity(hidden), 1);
    EXPECT_FLOAT_EQ(Opacity(shown), 0);
    EXPECT_EQ(Child(monitor, CHILD_MONITOR_FIRST + GMSK_OTHER), shown); // kept, not destroyed
    // The agent's removal takes its group.
    const uint32_t gone = GMSK_OTHER;
    InContext([&] { FrameBroadcastMsg(AV_MSG_CHAR_REMOVED, (uintptr_t)&gone, nullptr); });
    // No pass runs after the broadcast, so the group has to go while the message is handled,
    // without a fade.
    EXPECT_EQ(Child(monitor, CHILD_MONITOR_FIRST + GMSK_OTHER), 0u);
}

TEST_F(GmSkMonitorTest, AnInterruptedUseFlashesTwiceAndAClickWithKey148CallsTheSkillOut) {
    GmSkWorld().manual = GMSK_OTHER;
    GmSkWorld().target = GMSK_OTHER;
    const uint32_t monitor = Make(GmSkillMonitorProc);
    Use(GM_SKILL_USE_STARTED, GMSK_OTHER, 2);
    Use(GM_SKILL_USE_ENDED, GMSK_OTHER);
    const uint32_t group = Child(monitor, CHILD_MONITOR_FIRST + GMSK_OTHER);
    const uint32_t row = Child(group, CHILD_WARMUP_FIRST);
    ASSERT_NE(row, 0u);
    // GM_SKILL_USE_ENDED is the interrupted case: both interrupt flashes appear and the finish
    // flash must not.
    EXPECT_NE(Child(row, GM_CTL_SKILL_PROGRESS_CHILD_FLASH_INTERRUPT), 0u);
    EXPECT_NE(Child(row, GM_CTL_SKILL_PROGRESS_CHILD_FLASH_INTERRUPT_2), 0u);
    EXPECT_EQ(Child(row, GM_CTL_SKILL_PROGRESS_CHILD_FLASH_FINISH), 0u);
    EXPECT_EQ(GmSkJoin(GmSkWorld().log), "note 1, note 1"); // the target's skills go to the help guide

    // Emptied so that the notes from the two uses do not mix with what the click logs.
    GmSkWorld().log.clear();
    GmSkWorld().held148 = true;
    InContext([&] {
        // The bar's mouse-down notification, as the toolkit sends it to the row.
        const uint32_t bar = FrameGetChild(row, GM_CTL_SKILL_PROGRESS_CHILD_BAR);
        const FrameNotifyRecord down = {bar, GM_CTL_SKILL_PROGRESS_CHILD_BAR, 5, 0, 0};
        FrameMsgSend(FrameFromId(row), FRAME_MSG_NOTIFY, (uintptr_t)&down, nullptr);
    });
    // Entries are joined by commas, so this is a single call and the click adds no further note.
    EXPECT_EQ(GmSkJoin(GmSkWorld().log), "36 9 1");
}

TEST_F(GmSkMonitorTest, AgentsOutsideTheMonitorsRangeAreLoggedAndDropped) {
    const uint32_t monitor = Make(GmSkillMonitorProc);
    // Created after the monitor, so it counts only errors caused by the three messages below.
    CLogRecorder log;
    // The ids sit at the edges: 0xFFFFFF and 0 through uses, 0x1000000 through a selection. Each
    // must log one error, three in all, and leave the monitor without a single child.
    Use(GM_SKILL_USE_STARTED, 0xFFFFFF, 2);
    Use(GM_SKILL_USE_INSTANT, 0);
    AvMsgSelect select = {};
    select.manualId = 0x1000000;
    InContext([&] {
        FrameBroadcastMsg(AV_MSG_SELECT, (uintptr_t)&select, nullptr);
        EXPECT_EQ(FrameGetRelated(monitor, FRAME_REL_CHILD_FIRST, 0), 0u);
    });
    EXPECT_EQ(log.Count(LOG_ERROR, "GmSkillMonitorProc"), 3u);
    // The end of a code range is exclusive, so the code after the last one wraps to the first
    // instead of reaching CHILD_WARMUP_TERM.
    EXPECT_EQ(GmSkillMonitorNextCode(CHILD_WARMUP_TERM - 1, CHILD_WARMUP_FIRST, CHILD_WARMUP_TERM), CHILD_WARMUP_FIRST);
}

TEST_F(GmSkMonitorTest, TheTargetsSkillsReachTheHelpGuide) {
    GmSkCalls calls = GmSkTestCalls();
    // Only this call is the real one; the others stay the test's, so notes reach the help guide
    // instead of the log.
    calls.noteSkill = GmSkDefaultCalls().noteSkill;
    GmSkSetCallsForTest(&calls);
    GmSkWorld().target = GMSK_OTHER;
    auto guide = [&] {
        std::vector<uint32_t> skills;
        InContext([&] {
            // The nodes belong to the guide, so the skill ids are copied out while still in its
            // context.
            const GmHelpSkillNode* nodes = nullptr;
            const unsigned count = GmHelpGuideGetSkills(&nodes);
            for (unsigned i = 0; i < count; ++i) skills.push_back(nodes[i].skill);
        });
        return skills;
    };
    InContext([] { GmHelpGuideContextCreate(); });
    const uint32_t monitor = Make(GmSkillMonitorProc);
    Use(GM_SKILL_USE_STARTED, GMSK_HERO, 2); // not the target
    EXPECT_TRUE(guide().empty());
    Use(GM_SKILL_USE_STARTED, GMSK_OTHER, 2);
    EXPECT_EQ(guide(), (std::vector<uint32_t>{SKM_SKILL}));
    InContext([&] {
        // The monitor goes before the guide, the reverse of their creation, so no monitor is left
        // to note skills once the guide's context is gone.
        FrameDestroy(monitor);
        GmHelpGuideContextDestroy();
    });
}

} // namespace
