// ExeTimerTest.cpp: timers on a fake tick that starts just below the 32-bit wrap: due times, rescheduling
// by answer and by ExeTimerSet, negative delays, deletion (also while or from inside the procedure), order.
#include "Base/Os/Tests/ExeTestSupport.h"

#include "Base/Rtl/Prop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

// A timer whose procedure records its runs and answers from a script.
struct Probe {
    HExeTimer timer = nullptr;
    char name = '?';
    std::atomic<unsigned> runs{0};
    std::vector<int32_t> answers;           // answer of run i; the last one repeats
    void (*action)(Probe* probe) = nullptr; // runs first, on the timer thread
    int32_t setDelay = 0;                   // for actions that call ExeTimerSet
    PropContext* seenContext = nullptr;
    Probe* other = nullptr;
};

std::string s_order; // names of the probes in the order they ran (timer thread; read after a sync)

int32_t ProbeProc(void* param) {
    Probe* probe = (Probe*)param;
    const unsigned run = probe->runs.load();
    probe->seenContext = PropContextGet();
    s_order += probe->name;
    if (probe->action) probe->action(probe);
    probe->runs.fetch_add(1);
    return probe->answers.empty()
               ? -1
               : probe->answers[run < probe->answers.size() ? run : probe->answers.size() - 1];
}

class ExeTimerTest : public testing::Test {
protected:
    void SetUp() override { s_order.clear(); }
    void TearDown() override { ExeTimerTestSync(); } // lets the thread free what the test deleted

    void Create(Probe& probe, int32_t delay, PropContext* context = nullptr) {
        ExeTimerCreate(&probe.timer, ProbeProc, delay, &probe, context);
    }
    void Advance(uint32_t ms) {
        m_tick.Advance(ms);
        ExeTimerTestSync();
    }
    // Advances to one ms before the probe's next run and then onto it, checking both sides.
    void ExpectNextRunAfter(Probe& probe, uint32_t ms) {
        const unsigned runs = probe.runs.load();
        Advance(ms - 1);
        EXPECT_EQ(probe.runs.load(), runs) << "ran before " << ms << " ms";
        Advance(1);
        EXPECT_EQ(probe.runs.load(), runs + 1) << "did not run at " << ms << " ms";
    }

    CFakeTick m_tick{0x100}; // 256 ms below the wrap
    CLogRecorder m_log;
};

} // namespace

TEST_F(ExeTimerTest, RunsWhenDueAndStaysUnscheduledOnMinusOne) {
    Probe probe;
    Create(probe, 100);
    ExpectNextRunAfter(probe, 100);
    Advance(1000000);
    EXPECT_EQ(probe.runs.load(), 1u);
    ExeTimerDelete(probe.timer, 0);
}

TEST_F(ExeTimerTest, ProcedureReschedulesItself) {
    struct RescheduleCase {
        int32_t setDelay; // ExeTimerSet on its own timer during the run (0: none)
        int32_t answer;
        uint32_t next; // ms from that run to the next
    };
    static const RescheduleCase s_cases[] = {
        {0, 250, 250},
        {5000, 100, 100}, // the answer is earlier than the set: the answer wins
        {100, 5000, 100}, // the set is earlier than the answer: the set wins
    };
    for (const RescheduleCase& c : s_cases) {
        SCOPED_TRACE(c.setDelay);
        Probe probe;
        probe.answers = {c.answer, -1};
        probe.setDelay = c.setDelay;
        if (c.setDelay)
            probe.action = [](Probe* p) {
                if (!p->runs.load()) ExeTimerSet(p->timer, p->setDelay, 0);
            };
        Create(probe, 10);
        ExpectNextRunAfter(probe, 10);
        ExpectNextRunAfter(probe, c.next);
        ExeTimerDelete(probe.timer, 0);
    }
}

TEST_F(ExeTimerTest, ZeroRunsAgainAtOnceAfterPendingDeletions) {
    Probe first, second;
    first.name = 'A';
    second.name = 'B';
    first.answers = {0, 0, -1};
    first.other = &second;
    // On its first run A deletes B, which is due as well; A then runs again, B never.
    first.action = [](Probe* p) {
        if (!p->runs.load()) ExeTimerDelete(p->other->timer, 0);
    };
    Create(first, 10);
    Create(second, 10);
    Advance(10);
    EXPECT_EQ(first.runs.load(), 3u);
    EXPECT_EQ(second.runs.load(), 0u);
    EXPECT_EQ(s_order, "AAA");
    ExeTimerDelete(first.timer, 0);
}

TEST_F(ExeTimerTest, SetMovesTheTimerAsItsFlagAllows) {
    struct SetCase {
        int32_t created; // delay at creation (-1: unscheduled)
        int32_t delay;   // then ExeTimerSet with
        unsigned flags;
        uint32_t runsAfter; // 0: never
    };
    static const SetCase s_cases[] = {
        {1000, -1, EXE_TIMER_ONLY_EARLIER, 1000}, // -1 with the flag leaves it scheduled
        {1000, -1, 0, 0},                         // -1 without it unschedules
        {1000, 2000, EXE_TIMER_ONLY_EARLIER, 1000},
        {1000, 500, EXE_TIMER_ONLY_EARLIER, 500},
        {1000, 2000, 0, 2000},
        {1000, 1000, EXE_TIMER_ONLY_EARLIER, 1000},
        {-1, 300, EXE_TIMER_ONLY_EARLIER, 300}, // unscheduled: the flag does not stop it being added
        {-1, -1, 0, 0},
    };
    for (const SetCase& c : s_cases) {
        SCOPED_TRACE(testing::Message() << c.created << " then " << c.delay << " flags " << c.flags);
        Probe probe;
        Create(probe, c.created);
        ExeTimerSet(probe.timer, c.delay, c.flags);
        if (c.runsAfter) {
            ExpectNextRunAfter(probe, c.runsAfter);
        } else {
            Advance(200000);
            EXPECT_EQ(probe.runs.load(), 0u);
        }
        ExeTimerDelete(probe.timer, 0);
        ExeTimerTestSync();
    }
}

TEST_F(ExeTimerTest, NegativeDelayWarnsOncePerTimerAndWaitsTwoMinutes) {
    Probe set, answered;
    answered.answers = {-7, -1};
    Create(set, -1);
    Create(answered, 50);
    ExeTimerSet(set.timer, -5, 0);
    ExeTimerSet(set.timer, -9, 0); // again: no second warning
    EXPECT_EQ(m_log.Count(LOG_ERROR, "ExeTimer: negative sleep from"), 1u);
    ExpectNextRunAfter(answered, 50);
    EXPECT_EQ(m_log.Count(LOG_ERROR, "ExeTimer: negative sleep from"), 2u); // its own warning
    ExpectNextRunAfter(set, 120000 - 50);
    ExpectNextRunAfter(answered, 50); // 120,000 ms after its first run
    EXPECT_EQ(m_log.Count(LOG_ERROR, "ExeTimer: negative sleep from"), 2u);
    ExeTimerDelete(set.timer, 0);
    ExeTimerDelete(answered.timer, 0);
}

TEST_F(ExeTimerTest, DueTimesOrderAcrossTheWrap) {
    Probe probes[4];
    const int32_t delays[4] = {100, 300, 200, 500}; // 300 and 500 lie past the wrap (numerically small)
    for (int i = 0; i < 4; ++i) {
        probes[i].name = (char)('A' + i);
        Create(probes[i], delays[i]);
    }
    for (uint32_t ms : {100u, 100u, 100u, 200u}) Advance(ms);
    EXPECT_EQ(s_order, "ACBD");
    for (Probe& probe : probes) ExeTimerDelete(probe.timer, 0);
}

TEST_F(ExeTimerTest, EqualDueTimesRunInTheOrderTheyCameIn) {
    // Why: eight timers, so that plain heap order would already differ from the order of creation.
    Probe probes[8];
    for (int i = 0; i < 8; ++i) {
        probes[i].name = (char)('A' + i);
        Create(probes[i], 40);
    }
    Advance(40);
    EXPECT_EQ(s_order, "ABCDEFGH");
    for (Probe& probe : probes) ExeTimerDelete(probe.timer, 0);
}

TEST_F(ExeTimerTest, DeletedTimerNeverRuns) {
    Probe probe;
    Create(probe, 50);
    ExeTimerDelete(probe.timer, 0);
    Advance(100);
    EXPECT_EQ(probe.runs.load(), 0u);
}

namespace {

CPlatEvent s_entered{true}, s_release{true};

void BlockInProcedure(Probe*) {
    s_entered.Set();
    s_release.Wait(EXE_WAIT_INFINITE);
}

} // namespace

TEST_F(ExeTimerTest, DeleteWaitsWhileTheProcedureRuns) {
    s_entered.Reset();
    s_release.Reset();
    Probe probe;
    probe.answers = {10};
    probe.action = BlockInProcedure;
    Create(probe, 10);
    m_tick.Advance(10);
    std::thread syncer(ExeTimerTestSync); // returns only once the blocked pass is over
    ASSERT_TRUE(s_entered.Wait(60000));
    std::atomic<bool> deleted{false};
    std::thread deleter([&] {
        ExeTimerDelete(probe.timer, EXE_TIMER_WAIT);
        deleted.store(true);
    });
    EXPECT_FALSE(deleted.load()); // cannot return while the procedure runs
    s_release.Set();
    deleter.join();
    syncer.join();
    EXPECT_TRUE(deleted.load());
    Advance(100);
    EXPECT_EQ(probe.runs.load(), 1u); // the answer of 10 did not bring it back
}

namespace {

CPlatEvent s_deleteReturned{true};

void DeleteSelfWaiting(Probe* probe) {
    ExeTimerDelete(probe->timer, EXE_TIMER_WAIT);
    s_deleteReturned.Set();
}

} // namespace

TEST_F(ExeTimerTest, DeleteWithWaitFromItsOwnProcedureReturns) {
    s_deleteReturned.Reset();
    Probe probe;
    probe.answers = {100};
    probe.action = DeleteSelfWaiting;
    Create(probe, 10);
    m_tick.Advance(10);
    std::thread syncer(ExeTimerTestSync);
    // Why: a wait here would never end; a generous bound turns that fault into a failure, not a hang.
    ASSERT_TRUE(s_deleteReturned.Wait(60000));
    syncer.join();
    Advance(1000);
    EXPECT_EQ(probe.runs.load(), 1u);
}

TEST_F(ExeTimerTest, ProcedureRunsInTheTimersContext) {
    PropContext* context = PropContextCreate(PROP_FLAG_NO_CREATORS);
    PropContext* const contexts[] = {context, PropContextNone(), nullptr};
    for (PropContext* expected : contexts) {
        Probe probe;
        probe.seenContext = (PropContext*)&probe; // anything but the expected value
        Create(probe, 5, expected);
        Advance(5);
        EXPECT_EQ(probe.runs.load(), 1u);
        EXPECT_EQ(probe.seenContext, expected);
        ExeTimerDelete(probe.timer, 0);
    }
    ExeTimerTestSync();
    PropContextDestroy(context);
}

TEST(ExeTimerDeathTest, DeletingTwiceAsserts) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            HExeTimer timer;
            ExeTimerCreate(
                &timer, [](void*) -> int32_t { return -1; }, -1, nullptr, nullptr);
            ExeTimerDelete(timer, 0);
            ExeTimerDelete(timer, 0); // the thread sleeps (nothing is due): the first deletion is pending
        },
        testing::ExitedWithCode(1), "!timer->deleteLink.IsLinked\\(\\)");
}
