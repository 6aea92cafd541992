// FrameTimerTest.cpp: frame timers counted in raw steps (with no window: timers run whether or not a frame
// is drawn), timers of one code, frames destroyed by their timers, and timers set while timers run.
#include "Engine/Frame/Tests/FrameTestHarness.h"

#include <cmath>

using FrameTimer = FrameTest;

TEST_F(FrameTimer, ATimerFiresOnceItsTimeIsCounted) {
    struct Case {
        float seconds;
        uint32_t stepMs;
        unsigned firesOnStep; // 1 for the first pass
        float elapsed;
    };
    static const Case cases[] = {
        {1.0f, 400, 3, 1.2f},  // 0.4 and 0.8 are short of it
        {0.0f, 16, 1, 0.016f}, // at the next pass, with its raw step (the smoothed one is 0.02825)
        {0.5f, 250, 2, 0.5f},  // exactly reached is due
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seconds);
        const uint32_t frame = Create();
        std::vector<std::pair<unsigned, float>> fired;
        unsigned step = 0;
        On(frame, FRAME_MSG_TIMER, [&fired, &step](const FrameMsgHdr*, uintptr_t msg, void*) {
            fired.push_back({step, ((const FrameMsgTimer*)msg)->elapsed});
            return 0;
        });
        FrameSetTimer(frame, 9, c.seconds);
        for (step = 1; step <= c.firesOnStep + 2; ++step) RunPass(c.stepMs);
        ASSERT_EQ(fired.size(), 1u); // once only
        EXPECT_EQ(fired[0].first, c.firesOnStep);
        EXPECT_FLOAT_EQ(fired[0].second, c.elapsed);
        On(frame, FRAME_MSG_TIMER, nullptr);
        FrameDestroy(frame);
    }
}

TEST_F(FrameTimer, TimersOfOneCodeAllFireAndAKillTakesThemAll) {
    const uint32_t frame = Create();
    LogClear();
    FrameSetTimer(frame, 4, 0);
    FrameSetTimer(frame, 5, 0);
    FrameSetTimer(frame, 4, 0);
    RunPass(16);
    EXPECT_EQ(Log(), "2 TIMER 4 0.016, 2 TIMER 5 0.016, 2 TIMER 4 0.016");
    FrameSetTimer(frame, 4, 0);
    FrameSetTimer(frame, 5, 0);
    FrameSetTimer(frame, 4, 0);
    FrameKillTimer(frame, 4);
    FrameKillTimer(frame, 6); // none of that code: nothing
    RunPass(16);
    EXPECT_EQ(Log(), "2 TIMER 5 0.016");
    RunPass(16);
    EXPECT_EQ(Log(), "");
}

namespace {

// text with every "A" replaced by a's id and every "B" by b's.
std::string WithIds(const char* text, uint32_t a, uint32_t b) {
    std::string out;
    for (const char* p = text; *p; ++p)
        out += *p == 'A' ? std::to_string(a) : *p == 'B' ? std::to_string(b) : std::string(1, *p);
    return out;
}

} // namespace

TEST_F(FrameTimer, AFrameDestroyedFromATimerTakesOnlyItsOwnTimersAlong) {
    struct Case {
        const char* name;
        bool itself; // the first frame's first timer destroys the first frame, else the second
        const char* log;
    };
    static const Case cases[] = {
        {"itself", true, "A TIMER 1 0.016, A NOTIFY_SELF A DESTROYING, A DESTROY, B TIMER 3 0.016"},
        {"the next frame with timers", false,
         "A TIMER 1 0.016, B NOTIFY_SELF B DESTROYING, B DESTROY, A TIMER 2 0.016"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const uint32_t first = Create(), second = Create();
        FrameSetTimer(first, 1, 0);
        FrameSetTimer(first, 2, 0);
        FrameSetTimer(second, 3, 0);
        On(first, FRAME_MSG_TIMER, [&c, first, second](const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
            if (((const FrameMsgTimer*)msg)->code == 1) FrameDestroy(c.itself ? first : second);
            // The frame may be gone: the base call then answers 0 without calling anything.
            return FrameCallBaseProc(hdr, msg, result);
        });
        LogClear();
        RunPass(16);
        EXPECT_EQ(Log(), WithIds(c.log, first, second));
        On(first, FRAME_MSG_TIMER, nullptr);
        RunPass(16);
        EXPECT_EQ(Log(), ""); // nothing left over
        for (uint32_t frame : {first, second})
            if (FrameIsValid(frame)) FrameDestroy(frame);
        LogClear();
    }
}

TEST_F(FrameTimer, ATimerSetWhileTimersRunWaitsForTheNextPass) {
    // Set again with 0 s from its own handler, a timer fires once per pass instead of for ever in one; it
    // counts the step of the pass in which it was set.
    const uint32_t frame = Create();
    FrameSetTimer(frame, 1, 0);
    unsigned fires = 0;
    On(frame, FRAME_MSG_TIMER, [&fires](const FrameMsgHdr* hdr, uintptr_t, void*) {
        // Gives up after a few, so that a pass that would loop fails the test instead of hanging it.
        if (++fires < 5) FrameSetTimer(hdr->frameId, 1, 0);
        return 0;
    });
    LogClear();
    RunPass(16);
    EXPECT_EQ(Log(), "2 TIMER 1 0.016");
    RunPass(16);
    EXPECT_EQ(Log(), "2 TIMER 1 0.032");
    RunPass(20);
    EXPECT_EQ(Log(), "2 TIMER 1 0.036");
}

TEST_F(FrameTimer, AFrameGivenATimerDuringTheWalkIsNotCountedTwice) {
    // The second frame's timer gives the first frame a new timer, which sends the first frame to the end of
    // the walk; its older timer must still count each step once.
    const uint32_t first = Create(), second = Create();
    FrameSetTimer(first, 1, 1.0f);
    FrameSetTimer(second, 2, 0);
    On(second, FRAME_MSG_TIMER, [first](const FrameMsgHdr*, uintptr_t, void*) {
        FrameSetTimer(first, 3, 5.0f);
        return 0;
    });
    LogClear();
    RunPass(400);
    EXPECT_EQ(Log(), "3 TIMER 2 0.4");
    RunPass(400);
    EXPECT_EQ(Log(), "");
    RunPass(400);
    EXPECT_EQ(Log(), "2 TIMER 1 1.2");
    FrameKillTimer(first, 3);
}

TEST_F(FrameTimer, BadPeriodsAssert) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const uint32_t frame = Create();
    EXPECT_DEATH(FrameSetTimer(frame, 1, -0.001f), "seconds >= 0");
    EXPECT_DEATH(FrameSetTimer(frame, 1, NAN), "seconds >= 0");
    EXPECT_DEATH(FrameSetTimer(frame, 1, INFINITY), "seconds < ");
    EXPECT_DEATH(FrameSetTimer(0, 1, 1), "frameId");
    EXPECT_DEATH(FrameKillTimer(0, 1), "frameId");
}
