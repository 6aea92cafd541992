// ExeApiTest.cpp: the front ends' argument checks, the counters, the fatal formatter, and the threads that
// must not block.
#include "Base/Os/Tests/ExeTestSupport.h"

#include "Base/Os/Win32/Exe/NetAddr.h"
#include "Platform/Kernel/PlatEvent.h"

#include <gtest/gtest.h>

namespace {

// Gives the argument checks a procedure that is not null. It is not expected to run, as each call
// using it should end at a check.
void FileNotify(NtFile*, unsigned, void*, void**) {}

// ---- Blocking calls on a worker ----

void SleepOnWorker(void*) {
    ExeSleep(1);
}

int32_t DeletedTimerProc(void*) {
    return -1;
}

// The wait flag makes the delete a blocking call. The parameter is ignored, so tests also call
// this directly on threads where blocking is allowed.
void DeleteWaitingOnWorker(void*) {
    HExeTimer timer;
    ExeTimerCreate(&timer, DeletedTimerProc, -1, nullptr, nullptr);
    ExeTimerDelete(timer, EXE_TIMER_WAIT);
}

void WaitForFileOnWorker(void*) {
    // The file is null on purpose: the expected message is AssertCanWait, so the thread check has
    // to come before any use of the file.
    IoFileWaitComplete(nullptr, 1, 0);
}

// Runs call on a worker of a fresh pool and waits (a minute at most) for it to end the process.
void RunOnWorkerAndWait(FExeCallProc call) {
    ExeTestSetProcessorCount(1);
    ExeInitialize();
    ExeQueueCall(call, nullptr);
    // Nothing sets this event; it only keeps the process alive while the worker runs the call. If
    // the call does not assert, the wait runs out, the function returns and EXPECT_EXIT reports a
    // failure.
    CPlatEvent never(true);
    never.Wait(60000);
}

// ---- The same calls inside an idle procedure ----

CPlatEvent s_blockingIdleDone{true};

// The event is set after both blocking calls, so a successful wait in the test shows that neither
// of them asserted.
unsigned BlockingIdle(uint32_t, unsigned) {
    ExeSleep(1);
    DeleteWaitingOnWorker(nullptr);
    s_blockingIdleDone.Set();
    return EXE_WAIT_INFINITE;
}

} // namespace

TEST(ExeApiDeathTest, BlockingOnAWorkerAsserts) {
    // This style runs the test binary afresh for each death check instead of only forking, so the
    // child does not inherit a half-copied process in which other threads have vanished.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct BlockCase {
        const char* name;
        FExeCallProc call;
    };
    static const BlockCase s_cases[] = {
        {"ExeSleep", SleepOnWorker},
        {"ExeTimerDelete with its wait flag", DeleteWaitingOnWorker},
        {"IoFileWaitComplete", WaitForFileOnWorker},
    };
    for (const BlockCase& c : s_cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EXIT(RunOnWorkerAndWait(c.call), testing::ExitedWithCode(1), "Assertion: AssertCanWait");
    }
}

TEST(ExeApi, BlockingIsAllowedInIdleProceduresAndOnOtherThreads) {
    ExeSleep(0);
    DeleteWaitingOnWorker(nullptr);
    ExeTestSetProcessorCount(1);
    // Clears a signal left by an earlier run in the same process, as when tests are repeated;
    // otherwise the wait below would pass without the procedure running.
    s_blockingIdleDone.Reset();
    ExeIdleProcAdd(BlockingIdle);
    ExeQueueCall(nullptr, nullptr); // wakes a worker, which then turns to the idle procedures
    EXPECT_TRUE(s_blockingIdleDone.Wait(60000));
    // Removed only after the wait, since an earlier removal could take the procedure away before a
    // worker had run it.
    ExeIdleProcRemove(BlockingIdle);
    ExeTestStopPool();
    EXPECT_EQ(ExeGetFailWaitCall(), 0u); // this thread was never marked
}

TEST(ExeApi, CountersReadAndChange) {
    EXPECT_EQ(IoPerfCounterGet(IOPERF_UNUSED), 0);
    // Other tests may have left failures in this counter, so the check is relative: 3 - 1 leaves
    // it 2 higher.
    const int32_t before = IoPerfCounterGet(IOPERF_DISPATCH_FAILURES);
    IoPerfCounterAdd(IOPERF_DISPATCH_FAILURES, 3);
    IoPerfCounterAdd(IOPERF_DISPATCH_FAILURES, -1);
    EXPECT_EQ(IoPerfCounterGet(IOPERF_DISPATCH_FAILURES), before + 2);
    // Takes the 2 back off, so that later tests find the counter as it was.
    IoPerfCounterAdd(IOPERF_DISPATCH_FAILURES, -2);
}

TEST(ExeApiDeathTest, CounterIndexAndFatalFormat) {
    // The count itself is the smallest index that fails the check.
    EXPECT_EXIT(IoPerfCounterGet(NUM_IOPERF_COUNTERS), testing::ExitedWithCode(1),
                "id < NUM_IOPERF_COUNTERS");
    EXPECT_EXIT(AssertFailFormat("Disk %s failed %u", "read", 1450u), testing::ExitedWithCode(1),
                "Assertion: Disk read failed 1450\n");
    // Of the 300 characters exactly 256 must appear, followed by the newline, so long text is cut
    // but its line still ends. The x{256} pattern needs a regex engine with repeat counts, which
    // gtest's own simple one lacks.
    const std::string longText(300, 'x');
    EXPECT_EXIT(AssertFailFormat("%s", longText.c_str()), testing::ExitedWithCode(1), "Assertion: x{256}\n");
}

TEST(ExeApi, QueueCallWithoutThePoolFailsAndSaysSo) {
    CLogRecorder log;
    // An earlier test may have left the pool running, and the refusal is only seen without it.
    ExeTestStopPool();
    // SleepOnWorker would assert on a worker, but a refused call is never run.
    EXPECT_FALSE(ExeQueueCall(SleepOnWorker, nullptr));
    EXPECT_EQ(log.Count(LOG_ERROR, "ExeQueueCall: the worker pool is not running"), 1u);
}

namespace {

// At namespace scope, so a result that arrives after the test's wait has timed out still finds a
// live event.
CPlatEvent s_connectFailed{true};

// Only code 0 counts as the failure the test expects. Any other code leaves the event unset, and
// the wait in the test times out.
uint32_t NoteConnectResult(NtSocket*, unsigned code, void*, void**) {
    if (code == 0) s_connectFailed.Set();
    return 0;
}

} // namespace

TEST(ExeApi, SocketConnectStartsTheLayer) {
    s_connectFailed.Reset();
    NetAddr nowhere = {}; // port 0 of this machine: refused
    uint32_t cancelId = 0;
    IoSocketConnect(&cancelId, &nowhere, NoteConnectResult, 0, nullptr, nullptr, 0, 0, 0, 0xFFFF, 0xFFFF);
    EXPECT_TRUE(cancelId & 1);
    // The test itself never calls ExeInitialize; the connect is expected to have done the
    // starting.
    EXPECT_TRUE(s_exe.started.load()); // so does starting a connection
    EXPECT_TRUE(s_connectFailed.Wait(5000));
    ExeTestStopPool();
}

TEST(ExeApiDeathTest, FrontEndsCheckTheirArguments) {
    unsigned error = 0;
    char buffer[4];
    NtFile* file = (NtFile*)buffer; // never reached: the checks come first
    struct ArgCase {
        // A regular expression matched right after "Assertion: ", hence the escaped brackets in
        // some rows. It need not cover the whole line.
        const char* message;
        void (*call)(NtFile* file, unsigned* error, char* buffer);
    };
    // Each row spoils one argument and keeps the others acceptable, so the message shows which
    // check fired. The lambdas capture nothing, which lets them convert to plain function
    // pointers; what they need comes in as parameters.
    static const ArgCase s_cases[] = {
        {"fullPath", [](NtFile*, unsigned* e,
                        char*) { IoFileOpen(nullptr, FileNotify, e, 0, nullptr, nullptr, nullptr); }},
        {"notifyProc",
         [](NtFile*, unsigned* e, char*) { IoFileOpen(u"\\a", nullptr, e, 0, nullptr, nullptr, nullptr); }},
        {"error", [](NtFile*, unsigned*,
                     char*) { IoFileOpen(u"\\a", FileNotify, nullptr, 0, nullptr, nullptr, nullptr); }},
        // A relative path, or one that differs from its normalised full form.
        {"PathFromString\\(temp, fullPath, arrsize\\(temp\\)\\)",
         [](NtFile*, unsigned* e, char*) { IoFileOpen(u"", FileNotify, e, 0, nullptr, nullptr, nullptr); }},
        {"!StrCmpI\\(fullPath, temp\\)",
         [](NtFile*, unsigned* e, char*) {
             IoFileOpen(u"a.dat", FileNotify, e, 0, nullptr, nullptr, nullptr);
         }},
        {"!StrCmpI\\(fullPath, temp\\)",
         [](NtFile*, unsigned* e, char*) {
             // This one is rooted, but the ".." step folds it to \a.dat, which no longer equals
             // the path passed in.
             IoFileOpen(u"\\tmp\\..\\a.dat", FileNotify, e, 0, nullptr, nullptr, nullptr);
         }},
        {"file", [](NtFile*, unsigned*, char*) { IoFileClose(nullptr, IO_FILE_DONT_TRUNCATE); }},
        {"file", [](NtFile*, unsigned*, char* b) { IoFileRead(nullptr, 0, b, 4, 0, nullptr); }},
        {"buffer", [](NtFile* f, unsigned*, char*) { IoFileRead(f, 0, nullptr, 4, 0, nullptr); }},
        {"bytes", [](NtFile* f, unsigned*, char* b) { IoFileRead(f, 0, b, 0, 0, nullptr); }},
        {"file", [](NtFile*, unsigned*, char* b) { IoFileWrite(nullptr, 0, b, 4, 0, nullptr); }},
        {"buffer", [](NtFile* f, unsigned*, char*) { IoFileWrite(f, 0, nullptr, 4, 0, nullptr); }},
        {"bytes", [](NtFile* f, unsigned*, char* b) { IoFileWrite(f, 0, b, 0, 0, nullptr); }},
    };
    for (const ArgCase& c : s_cases) {
        SCOPED_TRACE(c.message);
        // Every row ends its own child process, so the next one starts with error and buffer
        // untouched here.
        EXPECT_EXIT(c.call(file, &error, buffer), testing::ExitedWithCode(1),
                    std::string("Assertion: ") + c.message);
    }
}
