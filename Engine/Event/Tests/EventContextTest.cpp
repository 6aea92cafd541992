// EventContextTest.cpp: the scheduler driven by hand on a fake clock (pinning, one pass per call, the frame
// limiter's yield and spin), the order of a pass, the quit protocol, the graphics device hook and the crash
// report's section.
#include "Engine/Event/Tests/EventTestSupport.h"

#include "Base/Os/OsLogDir.h"
#include "Base/Rtl/Prop.h"
#include "Engine/Gr/GrNull.h"

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>

namespace {

void LogElapsed(const EventHdr*, const void* data) {
    uint32_t elapsed;
    memcpy(&elapsed, data, sizeof(elapsed));
    LogEntry('E', elapsed);
}

void LogTimer(const EventHdr*, const void* data) {
    EventTimerData timer;
    memcpy(&timer, data, sizeof(timer));
    LogEntry('T', timer.param);
}

unsigned Count(const std::string& entry) {
    unsigned count = 0;
    for (const std::string& e : g_log) count += e == entry;
    return count;
}

} // namespace

class EventScheduler : public EventTest {};

TEST_F(EventScheduler, PinsTheContextToTheFirstWorkerThatRunsIt) {
    EventContextCreate(StartHandler, 0, nullptr, nullptr);
    EXPECT_EQ(Schedule(2), 0u);
    EXPECT_EQ(LogText(), "R4 D4+");
    EXPECT_EQ(g_context->ownerWorker, 2u);

    for (unsigned i = 0; i < 3; ++i) {
        Advance(5);
        EXPECT_EQ(Schedule(1), 1u); // another worker is told to come back in a millisecond
        EXPECT_EQ(Schedule(3), 1u);
        EXPECT_EQ(Schedule(2), 0u); // the owner runs it, and never sleeps without a limit
    }
    EXPECT_EQ(Count("R1"), 3u);
    EXPECT_TRUE(g_hooks.sleeps.empty());
    EXPECT_EQ(g_hooks.idleAdds, 1u);
}

TEST_F(EventScheduler, RunsEachContextOncePerCall) {
    EventContextCreate(StartHandler, 0, nullptr, nullptr);
    EventContextCreate(StartHandler, 0, nullptr, nullptr);
    // Both were queued before the call; each goes back into the queue due at once and waits for the next.
    EXPECT_EQ(Schedule(), 0u);
    EXPECT_EQ(LogText(), "R4 D4+ R4 D4+");
    LogClear();
    EXPECT_EQ(Schedule(), 0u);
    EXPECT_EQ(LogText(), "R1 R2 R47 R1 R2 R47");
    EXPECT_EQ(g_hooks.idleAdds, 1u); // one scheduler for every context
}

TEST_F(EventScheduler, NoContextMeansNoWish) {
    EXPECT_EQ(Schedule(), EXE_WAIT_INFINITE);
}

TEST_F(EventScheduler, ElapsedTimeIsClampedToTenMinutesAndToZero) {
    g_onStart = [] { EventRegisterHandler(EVENT_TIME_STEP, LogElapsed, 0); };
    EventContext* context = CreateStarted();
    LogClear();
    Advance(700000);
    Schedule();
    Advance(16);
    Schedule();
    // A tick that went back (the pass is run by hand: the scheduler never runs a context before its due).
    EventContextRun(context, ExeGetMs() - 100);
    PropContextSet(nullptr);
    EXPECT_EQ(LogText(), "R1 E600000 R2 R47 R1 E16 R2 R47 R1 E0 R2 R47");
    // The simulated clock moved by what the time steps said.
    EXPECT_EQ(context->clock - context->clockStart, 600016u);
}

TEST_F(EventScheduler, FirstPassStartsTheContextAndTheSecondIsAFrame) {
    g_onStart = [] {
        for (unsigned id : {EVENT_TIME_STEP, EVENT_RENDER, EVENT_POSTED})
            EventRegisterHandler(id, LogHandler, 0);
        EventSetTimer(0, LogTimer, 7);
    };
    EventContext* context = CreateStarted();
    EXPECT_EQ(LogText(), "R4 D4+");
    EXPECT_TRUE(context->Has(EVT_FLAG_STARTED));
    LogClear();
    EXPECT_EQ(EventPost(context, 0, 9, "ab", 2), 1u);
    Advance(16);
    Schedule();
    EXPECT_EQ(LogText(), "R1 D1+ R36 D36+ T7 R2 D2+ R47");
}

TEST_F(EventScheduler, StartEventCarriesTheCreateData) {
    struct Seen {
        EventStartHead head;
        char data[8];
    };
    static Seen s_seen;
    s_seen = {};
    const uint64_t fileTime = ExeGetFileTime();
    const uint32_t tick = ExeGetMs();
    EventContextCreate(
        [](const EventHdr* hdr, const void* data) {
            ASSERT_EQ(hdr->bytes, sizeof(EventStartHead) + 6);
            memcpy(&s_seen, data, hdr->bytes);
        },
        6, "hello", nullptr);
    Advance(3);
    Schedule();
    EXPECT_EQ(s_seen.head.startTime, fileTime);
    EXPECT_EQ(s_seen.head.tick, tick);
    EXPECT_EQ(s_seen.head.createBytes, 6u);
    EXPECT_STREQ(s_seen.data, "hello");
}

TEST_F(EventScheduler, LimiterNapsThenYieldsWhileEarlyAndSpinsTheLastMoments) {
    EventSetFrameRateLimit(60); // a period of 16,666 us
    const uint64_t created = g_hooks.counterUs;
    EventContextCreate(StartHandler, 0, nullptr, nullptr);

    // Early, the owner naps (a millisecond at most) to 750 us before the period ends, then yields; nothing
    // ran.
    struct Early {
        uint64_t leftUs;
        unsigned napUs;
    };
    const Early early[] = {{16666, 1000}, {1750, 1000}, {1200, 450}, {751, 1}, {750, 0}, {300, 0}};
    for (const Early& e : early) {
        SCOPED_TRACE(e.leftUs);
        g_hooks.counterUs = created + 16666 - e.leftUs;
        g_hooks.sleeps.clear();
        EXPECT_EQ(Schedule(), 0u);
        EXPECT_EQ(LogText(), "");
        ASSERT_EQ(g_hooks.sleeps.size(), 1u);
        EXPECT_EQ(g_hooks.sleeps[0], e.napUs);
    }
    g_hooks.sleeps.clear();
    g_hooks.sleptAt.clear();

    // 166 us early: it spins, reading the counter, until the period is over, then runs the pass.
    g_hooks.counterUs = created + 16500;
    g_hooks.counterStepUs = 40;
    g_hooks.counterReads = 0;
    EXPECT_EQ(Schedule(), 0u);
    EXPECT_EQ(LogText(), "R4 D4+");
    EXPECT_GE(g_hooks.counterReads, 5u);
    const uint64_t frameStart = g_context->frameStartUs;
    EXPECT_GE(frameStart - created, 16666u);
    // After the pass the context is due when the next period ends; the owner naps a millisecond.
    ASSERT_EQ(g_hooks.sleeps.size(), 1u);
    EXPECT_EQ(g_hooks.sleeps[0], 1000u);
    EXPECT_EQ(g_hooks.sleptAt[0], 2u);
    EXPECT_TRUE((int32_t)(g_context->sched.priority.Get() - ExeGetMs()) >= 15);

    // Not due yet by the tick: the owner naps and asks again, the last nap ending shortly before the spin.
    g_hooks.counterStepUs = 0;
    EXPECT_EQ(Schedule(), 0u);
    EXPECT_EQ(g_hooks.sleeps.back(), 1000u);
    g_hooks.counterUs = frameStart + 16666 - 1100;
    EXPECT_EQ(Schedule(), 0u);
    EXPECT_EQ(g_hooks.sleeps.back(), 350u);
    EXPECT_EQ(LogText(), "R4 D4+");

    // Due and past the period: the next frame runs without waiting.
    Advance(17);
    g_hooks.counterUs = frameStart + 17000;
    LogClear();
    EXPECT_EQ(Schedule(), 0u);
    EXPECT_EQ(LogText(), "R1 R2 R47");
}

TEST_F(EventScheduler, LimitZeroClearsThePeriod) {
    EventSetFrameRateLimit(60);
    EventSetFrameRateLimit(0);
    CreateStarted();
    for (unsigned i = 0; i < 5; ++i) {
        Advance(1);
        EXPECT_EQ(Schedule(), 0u);
    }
    EXPECT_EQ(Count("R1"), 5u);
    EXPECT_TRUE(g_hooks.sleeps.empty());
}

TEST_F(EventScheduler, WakeMovesTheDueTimeOnlyEarlier) {
    EventContext* context = CreateStarted();
    const uint32_t due = context->sched.priority.Get();
    const uint32_t sequence = context->sched.sequence;
    EventContextWake(context, due + 50); // later: no change
    EXPECT_EQ(context->sched.priority.Get(), due);
    EXPECT_EQ(context->sched.sequence, sequence);
    EventContextWake(context, due - 10);
    EXPECT_EQ(context->sched.priority.Get(), due - 10);
    EXPECT_NE(context->sched.sequence, sequence);
}

class EventQuit : public EventTest {};

TEST_F(EventQuit, PostQuitEndsEveryContextAndSetsTheExitEventOnce) {
    g_onStart = [] { EventRegisterHandler(EVENT_QUIT, LogHandler, 0); };
    CreateStarted();
    CreateStarted();
    ASSERT_EQ(EvtTestContextCount(), 2u);
    LogClear();
    EventPostQuit();
    EXPECT_EQ(g_hooks.quits, 0u);
    Advance(1);
    Schedule();
    EXPECT_EQ(LogText(), "R6 D6+ R6 D6+");
    EXPECT_EQ(EvtTestContextCount(), 0u);
    EXPECT_EQ(g_hooks.quits, 1u);
    EXPECT_EQ(g_hooks.idleRemoves, 1u);
    EXPECT_EQ(Schedule(), EXE_WAIT_INFINITE);
}

TEST_F(EventQuit, PostQuitWithoutContextsSetsTheExitEventAtOnce) {
    EventPostQuit();
    EXPECT_EQ(g_hooks.quits, 1u);
}

TEST_F(EventQuit, ContextCreatedWhileQuittingEndsAtOnce) {
    EventPostQuit();
    EventContextCreate(StartHandler, 3, "abc", nullptr);
    // It never runs, is gone already, and shut-down is not held up by it.
    EXPECT_EQ(EvtTestContextCount(), 0u);
    EXPECT_EQ(g_hooks.idleAdds, 1u);
    EXPECT_EQ(g_hooks.idleRemoves, 1u);
    EXPECT_EQ(g_hooks.quits, 2u);
    EXPECT_EQ(Schedule(), EXE_WAIT_INFINITE);
    EXPECT_EQ(g_context, nullptr);
    EXPECT_EQ(LogText(), "");
}

TEST_F(EventQuit, ContextQuitClosesTheQueueAndTheOthersFollow) {
    g_onStart = [] { EventRegisterHandler(EVENT_QUIT, LogHandler, 0); };
    EventContext* first = CreateStarted();
    EventContext* second = CreateStarted();
    LogClear();
    PropContextSet(first->property);
    EventContextQuit();
    PropContextSet(nullptr);
    EXPECT_EQ(EventPost(first, 1, 1, nullptr, 0), 0u);
    EXPECT_EQ(EventPost(second, 1, 1, nullptr, 0), 1u);

    // The first ends through its queued quit; being interactive, its end makes the second quit too.
    for (unsigned i = 0; i < 3 && EvtTestContextCount(); ++i) {
        Advance(1);
        Schedule();
    }
    EXPECT_EQ(EvtTestContextCount(), 0u);
    EXPECT_EQ(Count("D6+"), 2u);
    EXPECT_EQ(g_hooks.quits, 1u);
}

TEST_F(EventQuit, EndCallbackRunsOnceWhenTheContextEnds) {
    static unsigned s_calls;
    s_calls = 0;
    EventSetEndCallback([] { ++s_calls; });
    CreateStarted();
    CreateStarted();
    EndAll();
    EXPECT_EQ(s_calls, 1u);
}

class EventGrDevice : public EventTest {};

TEST_F(EventGrDevice, ValidatesOnceAndHoldsTheDeviceUntilTheContextEnds) {
    HGrDevice device = GrNullDeviceCreate();
    const unsigned live = HandleGetLiveCount();
    CreateStarted();
    EventSetGrDevice(device);
    uint32_t calls[2];
    EXPECT_EQ(GrNullDeviceGetCalls(device, calls, 2), 1u);
    EXPECT_EQ(calls[0], (uint32_t)GR_NULL_CALL_VALIDATE);
    EXPECT_EQ(HandleGetLiveCount(), live + 1);
    Advance(1);
    Schedule();
    EXPECT_EQ(HandleGetLiveCount(), live + 1); // held across frames
    EndAll();
    EXPECT_EQ(HandleGetLiveCount(), live);
    HandleClose(device);
}

using EventGrDeviceDeathTest = EventGrDevice;

TEST_F(EventGrDeviceDeathTest, ASecondDeviceOrAFailedValidationAsserts) {
    EXPECT_EXIT(
        {
            HGrDevice device = GrNullDeviceCreate();
            EventSetGrDevice(device);
            EventSetGrDevice(device);
        },
        ::testing::ExitedWithCode(1), "!s_grDevice");
    EXPECT_EXIT(
        {
            HGrDevice device = GrNullDeviceCreate();
            GrNullDeviceSetValid(device, false);
            EventSetGrDevice(device);
        },
        ::testing::ExitedWithCode(1), "Failed to validate Gr device");
}

using EventContextDeathTest = EventTest;

// An address no page is mapped at.
volatile uintptr_t s_unmapped = 0x10;

TEST_F(EventContextDeathTest, CallsOutOfContextAssert) {
    EXPECT_EXIT(EventScheduler(0, 0), ::testing::ExitedWithCode(1), "threadId");
    EXPECT_EXIT(EventSetTimer(1, LogHandler, 0), ::testing::ExitedWithCode(1), "context");
    EXPECT_EXIT(EventContextGetActive(), ::testing::ExitedWithCode(1), "PropContextGet\\(\\)");
    EXPECT_EXIT(EventContextCreate(nullptr, 0, nullptr, nullptr), ::testing::ExitedWithCode(1),
                "createHandler");
    EXPECT_EXIT(
        {
            CreateStarted();
            PropContextSet(g_context->property);
            EventContextCreate(StartHandler, 0, nullptr, nullptr);
        },
        ::testing::ExitedWithCode(1), "!PropContextGet\\(\\)");
}

TEST_F(EventContextDeathTest, CrashInAPassReportsTheGameContext) {
    char folder[] = "/tmp/EventContextTest.XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string dir = folder;
    EXPECT_EXIT(
        {
            const std::u16string wide(dir.begin(), dir.end());
            OsSetLogDir(wide.c_str());
            ErrorDumpSetDir(wide.c_str());
            g_onStart = [] {
                EventSetMapId(77);
                EventRegisterHandler(
                    EVENT_TIME_STEP,
                    [](const EventHdr*, const void*) { *reinterpret_cast<volatile int*>(s_unmapped) = 1; },
                    0);
            };
            CreateStarted();
            Advance(3723000); // 1 h 2 min 3 s
            Schedule();
        },
        ::testing::KilledBySignal(SIGSEGV), "");
    std::ifstream file(dir + "/Corvane.log", std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    EXPECT_NE(text.str().find("*--> Game Context <--*"), std::string::npos);
    EXPECT_NE(text.str().find("MapId: 77"), std::string::npos) << text.str().substr(0, 300);
    EXPECT_NE(text.str().find("ElapsedTime: 01:02:03"), std::string::npos);
    std::error_code error;
    std::filesystem::remove_all(dir, error);
}

// The pass that crashes while recording leaves its recording, for the owner alone, named in the report.
TEST_F(EventContextDeathTest, CrashInARecordedPassSavesTheRecording) {
    char folder[] = "/tmp/EventContextTest.XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string dir = folder;
    const std::string record = dir + "/Crash.rec";
    EXPECT_EXIT(
        {
            const std::u16string wide(dir.begin(), dir.end());
            const std::u16string recordWide(record.begin(), record.end());
            OsSetLogDir(wide.c_str());
            ErrorDumpSetDir(wide.c_str());
            EventContextCreate(
                [](const EventHdr* hdr, const void* data) {
                    StartHandler(hdr, data);
                    EventRegisterHandler(
                        EVENT_TIME_STEP,
                        [](const EventHdr*, const void*) {
                            *reinterpret_cast<volatile int*>(s_unmapped) = 1;
                        },
                        0);
                },
                0, nullptr, recordWide.c_str());
            Schedule();
            Advance(5);
            Schedule();
        },
        ::testing::KilledBySignal(SIGSEGV), "");
    struct stat info = {};
    ASSERT_EQ(stat(record.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    std::ifstream saved(record, std::ios::binary);
    std::string head(4, 0);
    saved.read(head.data(), 4);
    EXPECT_EQ(head, "rtve");
    std::ifstream file(dir + "/Corvane.log", std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    EXPECT_NE(text.str().find("Saved game record '" + record + "'"), std::string::npos)
        << text.str().substr(0, 600);
    std::error_code error;
    std::filesystem::remove_all(dir, error);
}
