// ExeThreadTest.cpp: named threads and their counters, the watchdog's key chord on a fake tick, and the
// wait for listed threads at exit.
#include "Base/Os/Tests/ExeTestSupport.h"
#include "Base/Os/Win32/Exe/ExeAddr.h"

#include "Platform/Input/PlatKeyState.h"
#include "Platform/Kernel/PlatThread.h"

#include <gtest/gtest.h>

#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace {

// Lives on the test's stack and is written by the new thread, so the test reads it only after
// ThreadWaitClose.
struct NameProbe {
    char name[64];
    char systemName[16];
    void* param;
};

// Runs on the thread under test, because PlatThreadGetCurrentName answers for the calling thread.
unsigned RecordName(ThreadRec* thread) {
    NameProbe* probe = (NameProbe*)thread->param;
    StrPrintf(probe->name, sizeof(probe->name), "%S", thread->name);
    PlatThreadGetCurrentName(probe->systemName, sizeof(probe->systemName));
    probe->param = thread->param;
    return 0;
}

} // namespace

TEST(ExeThread, NamesAreCutAndCountersReturnWhenTheThreadEnds) {
    struct NameCase {
        const wchar* name;
        const char* expected;
    };
    static const NameCase s_cases[] = {
        {u"NtWorker", "NtWorker"},
        {u"ABCDEFGHIJKLMNOPQRST", "ABCDEFGHIJKLMNO"}, // 20 characters: the first 15 remain
        {u"ABCDEFGHIJKLMNO", "ABCDEFGHIJKLMNO"},
    };
    for (const NameCase& c : s_cases) {
        SCOPED_TRACE(c.expected);
        // Earlier tests may have moved these counters, so only differences are compared: started
        // stays one higher, running comes back to its old value.
        const int32_t started = IoPerfCounterGet(IOPERF_THREADS_STARTED);
        const int32_t running = IoPerfCounterGet(IOPERF_THREADS_RUNNING);
        NameProbe probe = {};
        HThread thread = ThreadCreate(RecordName, &probe, c.name);
        ThreadWaitClose(thread);
        EXPECT_STREQ(probe.name, c.expected);
        EXPECT_STREQ(probe.systemName, c.expected);
        EXPECT_EQ(probe.param, &probe);
        EXPECT_EQ(IoPerfCounterGet(IOPERF_THREADS_STARTED), started + 1);
        EXPECT_EQ(IoPerfCounterGet(IOPERF_THREADS_RUNNING), running);
    }
}

namespace {

// ---- Seams of the watchdog ----

struct WatchdogRecord {
    // Guards the dumps and both sleep counts, but not onSleep, which a test sets before the wait
    // begins.
    std::mutex lock;
    std::vector<std::vector<std::string>> dumps; // the names of each dump
    unsigned sleeps = 0;
    unsigned sleptMs = 0;
    void (*onSleep)(unsigned call) = nullptr;
};
// The seams are plain functions without a context parameter, so they reach the running test's
// record through this pointer. They don't check it for null.
WatchdogRecord* s_record = nullptr;

bool FakeDump(const ErrorDumpThread* threads, unsigned count) {
    std::vector<std::string> names;
    for (unsigned i = 0; i < count; ++i) {
        char name[64];
        StrPrintf(name, sizeof(name), "%S", threads[i].name);
        names.push_back(name);
        EXPECT_NE(threads[i].tid, 0u);
    }
    std::lock_guard<std::mutex> guard(s_record->lock);
    s_record->dumps.push_back(names);
    return true;
}

// Returns without sleeping, so a ten-second wait costs no real time; the requested time is only
// added up.
void FakeSleep(unsigned ms) {
    unsigned call;
    {
        std::lock_guard<std::mutex> guard(s_record->lock);
        call = ++s_record->sleeps;
        s_record->sleptMs += ms;
    }
    // Called with the lock released, so a hook may block or read the record. The first call has
    // number 1.
    if (s_record->onSleep) s_record->onSleep(call);
}

const unsigned CHORD[] = {'D', 'L', PLAT_VK_MENU, PLAT_VK_SHIFT, PLAT_VK_CONTROL};

// Sets every key of the chord, so nothing remains from an earlier call. SetChord(true, 'L') holds
// four keys and lifts L; an except of 0 matches no key.
void SetChord(bool down, unsigned except = 0) {
    for (unsigned vk : CHORD) PlatKeySetDown(vk, down && vk != except);
}

CPlatEvent s_stuckRelease{true};
HThread s_stuckThread = nullptr;

unsigned StuckProc(ThreadRec*) {
    s_stuckRelease.Wait(EXE_WAIT_INFINITE);
    return 0;
}

void StartStuck(const wchar* name) {
    // Must come before the creation: a signal left by an earlier EndStuck would let the new thread
    // end at once.
    s_stuckRelease.Reset();
    s_stuckThread = ThreadCreate(StuckProc, nullptr, name);
}

// Returns only after the thread has ended. FakeSleep's hook may call it too, in the middle of a
// WatchdogStop.
void EndStuck() {
    s_stuckRelease.Set();
    ThreadWaitClose(s_stuckThread);
    s_stuckThread = nullptr;
}

class ExeWatchdogTest : public testing::Test {
protected:
    void SetUp() override {
        // Only the threads of each test may be listed: no workers, no timer thread, no lookup thread.
        ExeTestStopPool();
        ExeTimerShutdown(EXE_WAIT_INFINITE);
        IoAddrLookupShutdown(EXE_WAIT_INFINITE);
        s_record = &m_record;
        WatchdogTestSetDump(FakeDump);
        WatchdogTestSetSleep(FakeSleep);
        SetChord(false);
    }
    void TearDown() override {
        SetChord(false);
        WatchdogStart(0, WATCHDOG_FLAG_KEY_DUMP);
        // Stops while the seams and s_record are still in place, since the stop itself may call
        // FakeSleep and FakeDump.
        WatchdogStop(EXE_WAIT_INFINITE);
        WatchdogTestSetDump(nullptr);
        WatchdogTestSetSleep(nullptr);
        s_record = nullptr;
    }
    size_t Dumps() {
        std::lock_guard<std::mutex> guard(m_record.lock);
        return m_record.dumps.size();
    }

    // 4096 ms below the wrap, so the first 5000 ms period crosses it: after 4999 ms the tick reads
    // 903.
    CFakeTick m_tick{0x1000};
    CLogRecorder m_log;
    WatchdogRecord m_record;
};

} // namespace

TEST_F(ExeWatchdogTest, ChordHeldAtAWakeUpDumpsTheListedThreads) {
    StartStuck(u"Probe");
    WatchdogStart(WATCHDOG_FLAG_KEY_DUMP, 0);
    WatchdogTestSync(); // the period runs from here
    struct Step {
        uint32_t advanceMs;
        bool chord;
        unsigned releasedKey; // one key of the chord left up (0: none)
        unsigned setFlags, clearFlags;
        size_t dumps; // dumps so far after the step
    };
    // The advances add up: wake-ups fall at 5000, 10000, 15000 ms and so on. The dumps come at
    // 5000, 10000 and 30000; those between find a key missing or the flag cleared.
    static const Step s_steps[] = {
        {4999, true, 0, 0, 0, 0}, // not yet a whole period
        {1, true, 0, 0, 0, 1},    // the wake-up sees the chord
        {1000, true, 0, 0, 0, 1}, // held on: nothing until the next period
        {4000, true, 0, 0, 0, 2},
        {5000, true, 'L', 0, 0, 2}, // one key missing
        {5000, true, PLAT_VK_CONTROL, 0, 0, 2},
        {5000, true, 0, 0, WATCHDOG_FLAG_KEY_DUMP, 2}, // chord dumps switched off
        {5000, true, 0, WATCHDOG_FLAG_KEY_DUMP, 0, 3}, // and on again (the same watchdog)
        {5000, false, 0, 0, 0, 3},
    };
    for (const Step& step : s_steps) {
        SCOPED_TRACE(step.advanceMs);
        // Flags and keys are set before the tick moves, so the wake-up that the advance causes
        // sees them. The sync then lets it finish before the dumps are counted.
        if (step.setFlags || step.clearFlags) WatchdogStart(step.setFlags, step.clearFlags);
        SetChord(step.chord, step.releasedKey);
        m_tick.Advance(step.advanceMs);
        WatchdogTestSync();
        EXPECT_EQ(Dumps(), step.dumps);
    }
    {
        std::lock_guard<std::mutex> guard(m_record.lock);
        for (const std::vector<std::string>& names : m_record.dumps)
            EXPECT_EQ(names, std::vector<std::string>{"Probe"});
    }
    SetChord(false);
    // Ended before TearDown, whose WatchdogStop would otherwise wait for this thread and dump it.
    EndStuck();
}

TEST_F(ExeWatchdogTest, ThreadStillListedAfterTenSecondsIsReported) {
    WatchdogStart(WATCHDOG_FLAG_KEY_DUMP, 0);
    StartStuck(u"Stuck");
    WatchdogStop(EXE_WAIT_INFINITE);
    // 1000 sleeps totalling 10000 ms, an average of 10 ms each, with a single dump at the end of
    // the wait.
    EXPECT_EQ(m_record.sleeps, 1000u);
    EXPECT_EQ(m_record.sleptMs, 10000u);
    EXPECT_EQ(m_log.Count(LOG_ERROR, "Deadlock on shutdown"), 1u);
    ASSERT_EQ(Dumps(), 1u);
    EXPECT_EQ(m_record.dumps[0], std::vector<std::string>{"Stuck"});
    EndStuck();
}

TEST_F(ExeWatchdogTest, NoListedThreadMeansNoWaitAndNoDump) {
    WatchdogStart(WATCHDOG_FLAG_KEY_DUMP, 0);
    WatchdogStop(EXE_WAIT_INFINITE);
    // Zero sleeps shows that the list is checked before the first sleep, not after it.
    EXPECT_EQ(m_record.sleeps, 0u);
    EXPECT_EQ(Dumps(), 0u);
    EXPECT_EQ(m_log.Count(LOG_ERROR, "Deadlock on shutdown"), 0u);
}

TEST_F(ExeWatchdogTest, ThreadEndingDuringTheWaitEndsItEarly) {
    StartStuck(u"Slow");
    // EndStuck joins the thread inside the fifth sleep, so the next look at the list finds it
    // empty and the count stays at 5. It also clears the handle, so the test must not call it
    // again.
    m_record.onSleep = [](unsigned call) {
        if (call == 5) EndStuck();
    };
    // This test never calls WatchdogStart: the stop waits for listed threads all the same.
    WatchdogStop(EXE_WAIT_INFINITE);
    EXPECT_EQ(m_record.sleeps, 5u);
    EXPECT_EQ(Dumps(), 0u);
    EXPECT_EQ(m_log.Count(LOG_ERROR, "Deadlock on shutdown"), 0u);
}
