// ExeInitTest.cpp: the layer's start (once, however many threads race to it), its worker count, ExeRun and
// ExeQuit, and the exit procedure's order.
#include "Base/Os/Tests/ExeTestSupport.h"

#include "Platform/Kernel/PlatEvent.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace {

class ExeInitTest : public testing::Test {
protected:
    void TearDown() override { ExeTestStopPool(); }
};

// Starts the layer from several threads released together.
void RaceToInitialize(unsigned threads) {
    std::atomic<bool> go{false};
    std::vector<std::thread> racers;
    for (unsigned i = 0; i < threads; ++i)
        racers.emplace_back([&] {
            while (!go.load()) std::this_thread::yield();
            ExeInitialize();
        });
    go.store(true);
    for (std::thread& racer : racers) racer.join();
}

} // namespace

TEST_F(ExeInitTest, RacingStartsMakeOneQueueAndOneSetOfWorkers) {
    struct CountCase {
        unsigned processors;
        unsigned workers;
        int32_t idleCounter;
    };
    static const CountCase s_cases[] = {
        {1, 2, -1}, {2, 4, -2}, {16, 32, -16}, {24, 32, -16}, // capped at 32
    };
    // The layer's own timers start the timer thread with the first start; it runs on across later ones.
    ExeInitialize();
    ExeTestStopPool();
    for (const CountCase& c : s_cases) {
        SCOPED_TRACE(c.processors);
        ExeTestSetProcessorCount(c.processors);
        const unsigned opens = ExeTestPortOpenCount();
        const int32_t started = IoPerfCounterGet(IOPERF_THREADS_STARTED);
        const int32_t running = IoPerfCounterGet(IOPERF_THREADS_RUNNING);
        RaceToInitialize(8);
        EXPECT_EQ(ExeTestPortOpenCount(), opens + 1);
        EXPECT_EQ(ExeTestWorkerCount(), c.workers);
        EXPECT_EQ(s_exe.idleCounter.load(), c.idleCounter);
        ExeTestStopPool();
        EXPECT_EQ(IoPerfCounterGet(IOPERF_THREADS_STARTED) - started, (int32_t)c.workers);
        EXPECT_EQ(IoPerfCounterGet(IOPERF_THREADS_RUNNING), running);
        EXPECT_EQ(s_exe.idleCounter.load(), c.idleCounter); // every slot given back
    }
}

TEST_F(ExeInitTest, LaterStartReusesTheWorkerCount) {
    ExeTestSetProcessorCount(2);
    ExeInitialize();
    ExeTestStopPool();
    const unsigned opens = ExeTestPortOpenCount();
    ExeInitialize();
    EXPECT_EQ(ExeTestWorkerCount(), 4u);
    EXPECT_EQ(ExeTestPortOpenCount(), opens + 1);
    ExeInitialize(); // started already: nothing happens
    EXPECT_EQ(ExeTestPortOpenCount(), opens + 1);
}

namespace {

std::mutex s_runLock;
std::set<unsigned> s_runWorkers;

unsigned QuitFromIdle(uint32_t, unsigned workerNumber) {
    {
        std::lock_guard<std::mutex> guard(s_runLock);
        s_runWorkers.insert(workerNumber);
    }
    ExeQuit();
    return EXE_WAIT_INFINITE;
}

} // namespace

TEST_F(ExeInitTest, RunWakesTheWorkersAndReturnsAfterQuit) {
    ExeRun();  // never started: returns at once
    ExeQuit(); // nothing to release
    ExeTestSetProcessorCount(1);
    ExeInitialize();
    EXPECT_FALSE(s_exe.exitEvent.Wait(0)); // the quit before the start does not carry over
    ExeIdleProcAdd(QuitFromIdle);          // a worker wakes up to run it
    ExeRun();                              // returns once an idle procedure has quit
    ExeIdleProcRemove(QuitFromIdle);
    std::lock_guard<std::mutex> guard(s_runLock);
    ASSERT_FALSE(s_runWorkers.empty());
    for (unsigned number : s_runWorkers) {
        EXPECT_GE(number, 1u);
        EXPECT_LE(number, 2u);
    }
}

namespace {

CPlatEvent s_stuckForever{true};

unsigned StuckForeverProc(ThreadRec*) {
    s_stuckForever.Wait(EXE_WAIT_INFINITE);
    return 0;
}

unsigned PrintLine(unsigned, const wchar* text) {
    char narrow[LOG_MAX_CHARS * 3 + 1];
    StrPrintf(narrow, sizeof(narrow), "%S", text);
    fprintf(stderr, "%s\n", narrow);
    return 0;
}

bool PrintDump(const ErrorDumpThread* threads, unsigned count) {
    fprintf(stderr, "dump:");
    for (unsigned i = 0; i < count; ++i) {
        char name[64];
        StrPrintf(name, sizeof(name), "%S", threads[i].name);
        fprintf(stderr, " %s", name);
    }
    fprintf(stderr, "\n");
    return true;
}

void NoSleep(unsigned) {}

unsigned NoIdle(uint32_t, unsigned) {
    return EXE_WAIT_INFINITE;
}

int32_t NeverRuns(void*) {
    return -1;
}

} // namespace

TEST(ExeInitDeathTest, ExitStopsWorkersAndTimersBeforeTheWatchdogLooks) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // At exit the only listed thread left must be the stuck one: the workers and the timer thread were
    // stopped first, so the watchdog's wait ends in one dump of that thread alone.
    EXPECT_EXIT(
        {
            LogAddHandler(PrintLine);
            WatchdogTestSetSleep(NoSleep);
            WatchdogTestSetDump(PrintDump);
            ExeTestSetProcessorCount(1);
            ExeIdleProcAdd(NoIdle);
            ExeIdleProcRemove(NoIdle);
            HExeTimer timer;
            ExeTimerCreate(&timer, NeverRuns, -1, nullptr, nullptr);
            ExeTimerDelete(timer, 0);
            ThreadCreate(StuckForeverProc, nullptr, u"Stuck");
            WatchdogStart(WATCHDOG_FLAG_KEY_DUMP, 0);
            exit(0);
        },
        testing::ExitedWithCode(0), "Deadlock on shutdown\ndump: Stuck\n");
}

TEST(ExeInitDeathTest, TimerOrIdleProcedureLeftAtExitAsserts) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            ExeTestSetProcessorCount(1);
            HExeTimer timer;
            ExeTimerCreate(&timer, NeverRuns, 100000, nullptr, nullptr);
            ExeInitialize();
            exit(0);
        },
        testing::ExitedWithCode(1), "!s_timerProcs.Root\\(\\)");
    EXPECT_EXIT(
        {
            ExeTestSetProcessorCount(1);
            ExeIdleProcAdd(NoIdle);
            exit(0);
        },
        testing::ExitedWithCode(1), "!s_idleProcs.Count\\(\\)");
}
