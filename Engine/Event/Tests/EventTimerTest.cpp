// EventTimerTest.cpp: timers on a context's simulated clock, driven by passes on a fake clock.
#include "Engine/Event/Tests/EventTestSupport.h"

#include "Base/Rtl/Prop.h"

#include <cmath>
#include <cstring>

namespace {

std::vector<float> s_elapsed;

void Timer(const EventHdr* hdr, const void* data) {
    EXPECT_EQ(hdr->id, (uint32_t)EVENT_TIMER);
    EXPECT_EQ(hdr->bytes, sizeof(EventTimerData));
    EXPECT_EQ(hdr->mode, 0u);
    EXPECT_EQ(hdr->handled, nullptr);
    EventTimerData timer;
    memcpy(&timer, data, sizeof(timer));
    LogEntry('T', timer.param);
    s_elapsed.push_back(timer.elapsed);
}

} // namespace

class EventTimer : public EventTest {
protected:
    void SetUp() override {
        EventTest::SetUp();
        s_elapsed.clear();
        m_context = CreateStarted();
        LogClear();
    }
    // Runs f with the context active, as code inside a pass would.
    template <class F> void InContext(F f) {
        PropContextSet(m_context->property);
        f();
        PropContextSet(nullptr);
    }
    // One pass, after ms on the clock; returns the timers it called.
    std::string Pass(uint32_t ms) {
        LogClear();
        Advance(ms);
        Schedule();
        std::string timers;
        for (const std::string& entry : g_log)
            if (entry[0] == 'T') timers += (timers.empty() ? "" : " ") + entry;
        return timers;
    }

    EventContext* m_context = nullptr;
};

TEST_F(EventTimer, RunsAtTheFirstRenderAtOrAfterItsDueTime) {
    EXPECT_EQ(Pass(1000), "");
    InContext([] { EventSetTimer(0.5f, Timer, 3); });
    EXPECT_EQ(Pass(400), "");
    EXPECT_EQ(Pass(99), "");
    EXPECT_EQ(Pass(17), "T3"); // the clock reached 1,516
    ASSERT_EQ(s_elapsed.size(), 1u);
    EXPECT_FLOAT_EQ(s_elapsed[0], 0.516f);
    EXPECT_EQ(Pass(1000), ""); // one shot
}

TEST_F(EventTimer, DelaysOfZeroOrLessRunAtTheNextRender) {
    struct Case {
        float seconds;
        uint32_t param;
    };
    // Due order: the most negative delay first; a NaN delay counts as none; a delay beyond the clock's
    // range waits (it is held to about 12 days) and one far back runs first.
    static const Case cases[] = {{0.0f, 1}, {-1.5f, 2}, {-0.001f, 3}, {NAN, 4}, {1e12f, 5}, {-1e12f, 6}};
    InContext([] {
        for (const Case& c : cases) EventSetTimer(c.seconds, Timer, c.param);
    });
    EXPECT_EQ(Pass(16), "T6 T2 T3 T1 T4");
    EXPECT_EQ(Pass(600000), "");
}

namespace {

unsigned s_rearms = 0;
void Rearm(const EventHdr* hdr, const void* data) {
    Timer(hdr, data);
    if (++s_rearms < 100) EventSetTimer(0, Rearm, 9);
}

} // namespace

TEST_F(EventTimer, ATimerSetWhileTimersRunWaitsForTheNextRun) {
    s_rearms = 0;
    InContext([] { EventSetTimer(0, Rearm, 9); });
    EXPECT_EQ(Pass(1), "T9");
    EXPECT_EQ(Pass(1), "T9");
    EXPECT_EQ(Pass(0), "T9");
    EXPECT_EQ(s_rearms, 3u);
}

TEST_F(EventTimer, KillRemovesOneOfTwoTwins) {
    InContext([] {
        EventSetTimer(0.01f, Timer, 1);
        EventSetTimer(0.01f, Timer, 1);
        EventSetTimer(0.01f, Timer, 2);
        EventKillTimer(Timer, 1);
        EventKillTimer(Timer, 7); // none such
        EventKillTimer(Rearm, 2); // other handler
    });
    EXPECT_EQ(Pass(10), "T1 T2");
}

namespace {

void KillOthers(const EventHdr* hdr, const void* data) {
    Timer(hdr, data);
    EventKillTimer(Timer, 2);   // due in the same run, after this one
    EventSetTimer(0, Timer, 3); // set in this run ...
    EventKillTimer(Timer, 3);   // ... and killed in it
}

} // namespace

TEST_F(EventTimer, ATimerKilledByAnotherIsNotCalled) {
    InContext([] {
        EventSetTimer(0.01f, KillOthers, 1);
        EventSetTimer(0.01f, Timer, 2);
        EventSetTimer(0.02f, Timer, 4);
    });
    EXPECT_EQ(Pass(20), "T1 T4");
    EXPECT_EQ(Pass(20), "");
}

TEST_F(EventTimer, TimersOfAnEndingContextAreDroppedUncalled) {
    InContext([] {
        EventSetTimer(10, Timer, 1);
        EventSetTimer(0, Timer, 2);
        EventSetTimer(0, Rearm, 3);
    });
    EndAll();
    EXPECT_EQ(LogText().find('T'), std::string::npos);
}

using EventTimerDeathTest = EventTimer;

TEST_F(EventTimerDeathTest, NullHandlerAsserts) {
    EXPECT_EXIT(InContext([] { EventSetTimer(1, nullptr, 0); }), ::testing::ExitedWithCode(1), "handler");
}
