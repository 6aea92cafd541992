// AgTimerTest.cpp: the world clock's timer queue: firing order, clock moves, the runaway guard and the heap
// links.
#include "Engine/Agent/AgTimer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

// Close below the 32-bit wrap, so every test's clock crosses it.
constexpr uint32_t AG_TIMER_TEST_BASE = 0xFFFFFF00u;

// Records what the queue did as "d" (a delivery), "r" (a deferred update) and "f<order>@<ms after base>".
struct AgTimerTestLog {
    std::string text;
    // The trailing space closes an entry, so an expected text ends in a space too.
    void Add(const std::string& entry) { text += entry + " "; }
};

// A timer that counts and logs its firing, then runs the test's callback. The queue does not
// unlink a timer that fired, so the callback must reschedule or remove it. Left alone, it stays
// due at the head and fires again at the same millisecond, which the runaway cases rely on.
class AgTimerTestObj : public AgTimerObj {
public:
    // Fire reads the clock of this queue and removes from it, whichever queue the timer is linked
    // to later. It is held by reference and must outlive the timer's firings.
    AgTimerTestObj(AgTimerQueue& queue, uint32_t order, AgTimerTestLog* log = nullptr)
        : m_q(queue), m_log(log) {
        // The tie-break among timers with one target: the lower word fires first, compared as
        // unsigned.
        m_order = order;
    }
    // The logged time is an unsigned difference, so it stays right past the wrap: a clock of 0x1A
    // less 0xFFFFFF00 is 0x11A, logged as @282.
    void Fire() override {
        // Counted before the callback runs, so onFire sees 1 at the first firing.
        ++fired;
        if (m_log)
            m_log->Add("f" + std::to_string(m_order) + "@" +
                       std::to_string(m_q.GetTime() - AG_TIMER_TEST_BASE));
        if (onFire)
            onFire(*this);
        else
            m_q.Remove(HeapIndex());
    }

    std::function<void(AgTimerTestObj&)> onFire; // default: leave the queue
    unsigned fired = 0;

private:
    AgTimerQueue& m_q;
    AgTimerTestLog* m_log;
};

// Shared by the three hooks through their one void* parameter. The update hook lowers pending, so
// the queue's question whether updates wait ends in a no.
struct AgTimerTestDeferred {
    AgTimerTestLog* log;
    unsigned pending;
};

// Logs deliveries alone: the hooks for deferred updates stay null. The queue is given the log's
// address, so the log must live as long as the queue advances.
void AgTimerTestHook(AgTimerQueue& queue, AgTimerTestLog& log) {
    queue.SetHooks(
        {[](void* param) { static_cast<AgTimerTestLog*>(param)->Add("d"); }, nullptr, nullptr, &log});
}

// EXPECT_DEATH takes a regular expression, while the asserted conditions hold parentheses and
// bars. Escaping gives a literal match: "(int)x" becomes "\(int\)x".
std::string AgTimerTestRegex(const char* text) {
    std::string regex;
    for (const char* c = text; *c; ++c) {
        if (std::string("\\^$.|?*+()[]{}").find(*c) != std::string::npos) regex += '\\';
        regex += *c;
    }
    return regex;
}

} // namespace

TEST(AgTimerQueue, AdvancingByZeroFiresTheDueTimersAndDeliversBeforeEachStep) {
    AgTimerQueue queue;
    AgTimerTestLog log;
    AgTimerTestHook(queue, log);
    queue.SetTime(AG_TIMER_TEST_BASE);
    // The ordering words run against the scheduling: dueA (3) is scheduled before dueB (2), yet
    // dueB must fire first.
    AgTimerTestObj later(queue, 1, &log), dueB(queue, 2, &log), dueA(queue, 3, &log);
    EXPECT_EQ(queue.Schedule(&later, AG_TIMER_TEST_BASE + 10), 10);
    EXPECT_EQ(queue.Schedule(&dueA, AG_TIMER_TEST_BASE), 0);
    EXPECT_EQ(queue.Schedule(&dueB, AG_TIMER_TEST_BASE), 0);

    EXPECT_EQ(queue.Advance(0), 10);
    // Two firings give three deliveries: one ahead of each firing, and one before the step ends
    // with nothing more due.
    EXPECT_EQ(log.text, "d f2@0 d f3@0 d ");
    EXPECT_EQ(queue.GetTime(), AG_TIMER_TEST_BASE);
    EXPECT_EQ(queue.First(), &later);
    EXPECT_FALSE(dueA.IsLinked());
}

TEST(AgTimerQueue, ATimerReschedulingItselfFiresAtEachTargetWithinTheStep) {
    AgTimerQueue queue;
    AgTimerTestLog log;
    AgTimerTestHook(queue, log);
    queue.SetTime(AG_TIMER_TEST_BASE + 0xC0); // the second firing lies past the wrap
    AgTimerTestObj timer(queue, 7, &log);
    // Scheduling a linked timer moves it, so no Remove is needed. During a firing the clock stands
    // at the timer's target, not at the step's end: 232 + 50 = 282, then 332.
    timer.onFire = [&](AgTimerTestObj& self) { queue.Schedule(&self, queue.GetTime() + 50); };
    queue.Schedule(&timer, AG_TIMER_TEST_BASE + 0xC0 + 40);

    // The step ends at 192 + 100 = 292, which leaves 40 ms to the target at 332.
    EXPECT_EQ(queue.Advance(100), 40);
    EXPECT_EQ(log.text, "d f7@232 d f7@282 d ");
    EXPECT_EQ(queue.GetTime(), AG_TIMER_TEST_BASE + 0xC0 + 100);
    EXPECT_EQ(timer.GetTargetMs(), AG_TIMER_TEST_BASE + 0xC0 + 140);
}

// Offset 0x100 is the wrap, where the target becomes 0 and would sort first as a plain number. The
// word 0x80000000 placed after 5 pins the unsigned tie-break; a signed one would put it ahead of
// 0.
TEST(AgTimerQueue, TimersFireByTargetAcrossTheWrapThenByOrderingWord) {
    struct OrderCase {
        uint32_t offset; // target - base
        uint32_t order;
    };
    // Listed in the order they must fire; scheduled in a shuffled order.
    const OrderCase cases[] = {
        {0xF0, 0xFFFFFFFF},  {0x100, 0},          {0x100, 1}, {0x100, 5},
        {0x100, 0x80000000}, {0x100, 0xFFFFFFFF}, {0x101, 0},
    };
    const unsigned scheduleOrder[] = {4, 6, 1, 0, 5, 3, 2};
    AgTimerQueue queue;
    queue.SetTime(AG_TIMER_TEST_BASE);
    std::vector<uint32_t> fired;
    std::vector<std::unique_ptr<AgTimerTestObj>> timers;
    for (const OrderCase& c : cases) {
        timers.push_back(std::make_unique<AgTimerTestObj>(queue, c.order));
        timers.back()->onFire = [&](AgTimerTestObj& self) {
            fired.push_back(queue.GetTime() - AG_TIMER_TEST_BASE);
            fired.push_back(self.m_order);
            queue.Remove(self.HeapIndex());
        };
    }
    for (unsigned index : scheduleOrder)
        queue.Schedule(timers[index].get(), AG_TIMER_TEST_BASE + cases[index].offset);

    // -1 means that no timer is left: the step passes the last offset, 0x101, and the callbacks
    // removed their timers.
    EXPECT_EQ(queue.Advance(0x200), -1);
    std::vector<uint32_t> expected;
    for (const OrderCase& c : cases) {
        expected.push_back(c.offset);
        expected.push_back(c.order);
    }
    EXPECT_EQ(fired, expected);
}

// Setting the clock shifts the linked targets by the same difference: 1000 to 5000 takes 1200 to
// 5200. No timer fires, even when the clock jumps past its old target.
TEST(AgTimerQueue, SettingTheTimeKeepsEveryTimersDistance) {
    struct SetTimeCase {
        uint32_t from, target, to, expected;
    };
    const SetTimeCase cases[] = {
        {1000, 1200, 5000, 5200},
        {1000, 1200, AG_TIMER_TEST_BASE, AG_TIMER_TEST_BASE + 200},           // forward across the wrap
        {AG_TIMER_TEST_BASE, AG_TIMER_TEST_BASE + 0x150, 1000, 1000 + 0x150}, // backward
    };
    for (const SetTimeCase& c : cases) {
        SCOPED_TRACE(c.to);
        AgTimerQueue queue;
        queue.SetTime(c.from);
        AgTimerTestObj timer(queue, 1), other(queue, 2);
        queue.Schedule(&timer, c.target);
        queue.Schedule(&other, c.target + 1);
        queue.SetTime(c.to);
        EXPECT_EQ(queue.GetTime(), c.to);
        EXPECT_EQ(timer.GetTargetMs(), c.expected);
        // Stops 1 ms short of the target: a distance of 200 advances 199 and returns 1. The next
        // step fires timer and returns 1 again, now the distance to other.
        EXPECT_EQ(queue.Advance(c.expected - c.to - 1), 1);
        EXPECT_EQ(queue.Advance(1), 1);
        EXPECT_EQ(timer.fired, 1u);
        EXPECT_EQ(other.fired, 0u);
    }
}

TEST(AgTimerQueue, ThousandsOfTimersShareOneMillisecond) {
    // Agents created at one server time share the last millisecond of their first 64-ms slot.
    const unsigned count = 5000;
    AgTimerQueue queue;
    queue.SetTime(AG_TIMER_TEST_BASE + 0xC0);
    // This is 0xFFFFFFFF, the last value before the wrap. Timers rescheduled 64 ms on get the
    // target 63 while the rest still wait here, and must not overtake them.
    const uint32_t due = AG_TIMER_TEST_BASE + 0xC0 + 63;
    std::vector<uint32_t> fired;
    std::vector<std::unique_ptr<AgTimerTestObj>> timers;
    // Scheduled from the highest word down, so the sorted firing order cannot come from the order
    // of insertion.
    for (unsigned id = count; id; --id) {
        timers.push_back(std::make_unique<AgTimerTestObj>(queue, id));
        timers.back()->onFire = [&](AgTimerTestObj& self) {
            fired.push_back(self.m_order);
            queue.Schedule(&self, queue.GetTime() + 64);
        };
        queue.Schedule(timers.back().get(), due);
    }
    EXPECT_EQ(queue.Advance(63), 64);
    // 5,000 firings at one millisecond exceed the guard's limit of 0x1000 for one timer, so
    // firings of different timers must not add up.
    ASSERT_EQ(fired.size(), count);
    EXPECT_TRUE(std::is_sorted(fired.begin(), fired.end()));
    EXPECT_EQ(queue.Count(), count);
}

TEST(AgTimerQueue, TheRunawayGuardCountsTheFiringsOfOneTimerAtOneMillisecond) {
    // firings: how often the timer fires at the current millisecond; reschedule: it asks for that millisecond
    // again (else it stays at the head of the queue) before it moves on.
    struct GuardCase {
        unsigned firings;
        bool reschedule;
    };
    // The largest counts that pass. With rescheduling, firings 1 to 3,071 ask for the same
    // millisecond and the 3,072nd moves on; asking again there would assert. Without it, a 4,096th
    // firing would.
    const GuardCase cases[] = {{3072, true}, {4095, false}};
    for (const GuardCase& c : cases) {
        SCOPED_TRACE(c.firings);
        AgTimerQueue queue;
        queue.SetTime(AG_TIMER_TEST_BASE);
        AgTimerTestObj timer(queue, 1), neighbour(queue, 2);
        timer.onFire = [&](AgTimerTestObj& self) {
            if (self.fired == c.firings)
                queue.Schedule(&self, queue.GetTime() + 1000);
            else if (c.reschedule)
                queue.Schedule(&self, queue.GetTime());
        };
        // The neighbour asks for its millisecond once, then leaves.
        neighbour.onFire = [&](AgTimerTestObj& self) {
            // Odd firings ask again and even ones leave, so the neighbour fires in pairs: 2 after
            // its first step, 4 after the last.
            if (self.fired % 2)
                queue.Schedule(&self, queue.GetTime());
            else
                queue.Remove(self.HeapIndex());
        };
        queue.Schedule(&timer, AG_TIMER_TEST_BASE);
        EXPECT_EQ(queue.Advance(0), 1000);
        EXPECT_EQ(timer.fired, c.firings);

        // Between steps, and for another timer, the count starts over.
        EXPECT_EQ(queue.Schedule(&neighbour, AG_TIMER_TEST_BASE), 0);
        // The timer waits 1,000 ms ahead, hence the result. Had its count carried over, the
        // neighbour's request for the current millisecond would trip the guard.
        EXPECT_EQ(queue.Advance(0), 1000);
        EXPECT_EQ(neighbour.fired, 2u);

        // So it does when the clock moves on within a step.
        timer.fired = 0;
        queue.Schedule(&timer, AG_TIMER_TEST_BASE);
        queue.Schedule(&neighbour, AG_TIMER_TEST_BASE + 1);
        EXPECT_EQ(queue.Advance(1), 999);
        EXPECT_EQ(timer.fired, c.firings);
        EXPECT_EQ(neighbour.fired, 4u);
    }
}

TEST(AgTimerQueue, DeferredUpdatesRunBeforeAFutureTimerAndBeforeTheStepEnds) {
    AgTimerQueue queue;
    AgTimerTestLog log;
    AgTimerTestDeferred deferred = {&log, 2};
    queue.SetHooks({[](void* param) { static_cast<AgTimerTestDeferred*>(param)->log->Add("d"); },
                    [](void* param) { return static_cast<AgTimerTestDeferred*>(param)->pending != 0; },
                    [](void* param) {
                        auto* state = static_cast<AgTimerTestDeferred*>(param);
                        --state->pending;
                        state->log->Add("r");
                    },
                    &deferred});
    queue.SetTime(AG_TIMER_TEST_BASE);
    AgTimerTestObj due(queue, 1, &log), later(queue, 2, &log);
    queue.Schedule(&due, AG_TIMER_TEST_BASE);
    queue.Schedule(&later, AG_TIMER_TEST_BASE + 0x110);

    EXPECT_EQ(queue.Advance(0x120), -1);
    // The due timer goes ahead of the waiting updates. With the next one still in the future, both
    // updates run, a delivery following each, before the clock moves to 0x110 = 272.
    EXPECT_EQ(log.text, "d f1@0 d r d r d f2@272 d ");
    EXPECT_EQ(queue.GetTime(), AG_TIMER_TEST_BASE + 0x120);

    log.text.clear();
    deferred.pending = 1;
    EXPECT_EQ(queue.Advance(0), -1);
    EXPECT_EQ(log.text, "d r d ");
}

TEST(AgTimerQueue, LinksFollowTheTimerAndItsQueue) {
    AgTimerQueue first, second;
    first.SetTime(AG_TIMER_TEST_BASE);
    second.SetTime(100);
    auto timer = std::make_unique<AgTimerTestObj>(first, 1);
    AgTimerTestObj stay(first, 2);
    first.Schedule(timer.get(), AG_TIMER_TEST_BASE + 5);
    first.Schedule(&stay, AG_TIMER_TEST_BASE + 9);

    // Scheduling in another queue leaves the first.
    EXPECT_EQ(second.Schedule(timer.get(), 130), 30);
    EXPECT_EQ(timer->Queue(), &second);
    EXPECT_EQ(first.Count(), 1u);
    EXPECT_EQ(first.First(), &stay);
    // stay moves up to the head, and its stored index must follow, since Remove takes that index.
    EXPECT_EQ(stay.HeapIndex(), 0u);

    // A linked timer destroyed leaves its queue.
    timer.reset();
    EXPECT_EQ(second.Count(), 0u);
    // The step runs from 100 to 200, past the old target 130; a stale link would make the queue
    // touch the destroyed timer.
    EXPECT_EQ(second.Advance(100), -1);

    // A timer outliving its queue is unlinked by the queue.
    auto queue = std::make_unique<AgTimerQueue>();
    AgTimerTestObj orphan(*queue, 3);
    queue->Schedule(&orphan, 10);
    queue.reset();
    EXPECT_FALSE(orphan.IsLinked());
}

TEST(AgTimerQueue, RandomStepsMatchAReferenceOrder) {
    // Random schedules, reschedules, removals from anywhere in the heap and advances, against a reference
    // keyed by (distance to the clock, ordering word); the clock crosses the wrap.
    const unsigned timerCount = 64;
    // The fixed seed makes a failing step repeat on the next run.
    std::mt19937 random(88);
    AgTimerQueue queue;
    queue.SetTime(AG_TIMER_TEST_BASE);
    std::vector<std::pair<uint32_t, uint32_t>> fired; // (order, time)
    std::vector<std::unique_ptr<AgTimerTestObj>> timers;
    for (unsigned id = 0; id < timerCount; ++id) {
        // 37 and 64 share no factor, so the ordering words are a permutation of 0 to 63. Without
        // ties, the reference order is unique.
        timers.push_back(std::make_unique<AgTimerTestObj>(queue, (id * 37) % timerCount));
        timers.back()->onFire = [&](AgTimerTestObj& self) {
            fired.push_back({self.m_order, queue.GetTime()});
            queue.Remove(self.HeapIndex());
        };
    }
    // Sorts the linked timers afresh by signed distance: target 5 with the clock at 0xFFFFFFFE is
    // 7 ahead.
    auto reference = [&] {
        std::multimap<std::pair<int32_t, uint32_t>, AgTimerTestObj*> order;
        for (auto& timer : timers)
            if (timer->IsLinked())
                order.insert(
                    {{(int32_t)(timer->GetTargetMs() - queue.GetTime()), timer->m_order}, timer.get()});
        return order;
    };
    for (unsigned step = 0; step < 3000; ++step) {
        AgTimerTestObj* timer = timers[random() % timerCount].get();
        unsigned action = random() % 4;
        if (action < 2) {
            // Targets lie up to 39 ms ahead and a step covers at most 29, so timers can stay
            // queued across steps.
            queue.Schedule(timer, queue.GetTime() + random() % 40);
        } else if (action == 2) {
            if (timer->IsLinked()) queue.Remove(timer->HeapIndex());
        } else {
            uint32_t elapsed = random() % 30;
            // Taken before the step, because timers that fire unlink themselves and would be
            // missing.
            auto before = reference();
            fired.clear();
            queue.Advance(elapsed);
            // A timer due exactly at the step's end fires too. The clock has already moved, so the
            // firing time is worked back: at 1,020 after 20 ms, a distance of 7 gives 1,007.
            std::vector<std::pair<uint32_t, uint32_t>> expected;
            for (auto& [key, due] : before)
                if (key.first <= (int32_t)elapsed)
                    expected.push_back({key.second, queue.GetTime() - elapsed + key.first});
            ASSERT_EQ(fired, expected) << "step " << step;
        }
        auto after = reference();
        ASSERT_EQ(queue.Count(), after.size());
        // Equal counts, indices below the count and no index used twice together match heap slots
        // and linked timers one to one.
        std::vector<bool> seen(queue.Count());
        for (auto& [key, linked] : after) {
            ASSERT_EQ(linked->Queue(), &queue);
            ASSERT_LT(linked->HeapIndex(), queue.Count());
            ASSERT_FALSE(seen[linked->HeapIndex()]) << "two timers at heap index " << linked->HeapIndex();
            seen[linked->HeapIndex()] = true;
        }
        if (!after.empty()) ASSERT_EQ(queue.First(), after.begin()->second) << "step " << step;
    }
}

TEST(AgTimerQueueDeathTest, MisuseAndRunawayTimersAssert) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct MisuseCase {
        // Text the dying process must print; a reworded assertion in the queue needs the same
        // change here.
        const char* text;
        void (*run)();
    };
    const MisuseCase cases[] = {
        {"(int)elapsedMs >= 0", [] { AgTimerQueue().Advance(0x80000000u); }},
        {"(int)(timer->GetTargetMs() - m_time) >= 0",
         [] {
             AgTimerQueue queue;
             queue.SetTime(AG_TIMER_TEST_BASE);
             AgTimerTestObj timer(queue, 1);
             queue.Schedule(&timer, AG_TIMER_TEST_BASE - 1);
         }},
        {"!m_advancing",
         [] {
             AgTimerQueue queue;
             AgTimerTestObj timer(queue, 1);
             // Calls Advance from within a firing, while the outer Advance is still running.
             timer.onFire = [&](AgTimerTestObj&) { queue.Advance(1); };
             queue.Schedule(&timer, 0);
             queue.Advance(0);
         }},
        // A timer asking for the current millisecond again is refused at its 3,072nd firing there (it would
        // move on after that one); the firing that moved the clock there is not counted.
        {"!m_errorRepsAtTime || ((int)(timer->GetTargetMs() - m_time) > 0)",
         [] {
             AgTimerQueue queue;
             queue.SetTime(AG_TIMER_TEST_BASE);
             AgTimerTestObj timer(queue, 1);
             timer.onFire = [&](AgTimerTestObj& self) {
                 // Firing 1 moves the clock and is not counted, so firing 3,073 is the 3,072nd
                 // counted. The later move by 1000 lets the step end if nothing asserts, so the
                 // test fails instead of hanging.
                 queue.Schedule(&self, queue.GetTime() + (self.fired <= 3073 ? 0 : 1000));
             };
             queue.Schedule(&timer, AG_TIMER_TEST_BASE + 5);
             queue.Advance(10);
         }},
        // A timer that fires and stays due is stopped at its 4,096th firing (it would move on after that
        // one).
        {"repsAtTime < 0x1000",
         [] {
             AgTimerQueue queue;
             queue.SetTime(AG_TIMER_TEST_BASE);
             AgTimerTestObj timer(queue, 1);
             timer.onFire = [&](AgTimerTestObj& self) {
                 // The clock already stands at the target, so counting starts with the first
                 // firing here. Moving on after 4,096 again keeps a missing assertion from looping
                 // forever.
                 if (self.fired > 4096) queue.Schedule(&self, queue.GetTime() + 1000);
             };
             queue.Schedule(&timer, AG_TIMER_TEST_BASE);
             queue.Advance(0);
         }},
    };
    for (const MisuseCase& c : cases) {
        SCOPED_TRACE(c.text);
        // The case runs in a child process, so its abort does not stop the loop over the remaining
        // cases.
        EXPECT_DEATH(c.run(), AgTimerTestRegex(c.text));
    }
}
