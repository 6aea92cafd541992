// PlatThreadTest.cpp: threads and events of the kernel layer: names, the start gate, waits, releasing a
// running thread, and the two kinds of event.
#include "Platform/Kernel/PlatThread.h"
#include "Platform/Kernel/PlatEvent.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>

namespace {

struct Probe {
    std::atomic<unsigned> runs{0};
    std::atomic<uint32_t> tid{0};
    char name[16] = {};
    CPlatEvent release{true};
    std::atomic<bool> finished{false};
};

unsigned ProbeProc(void* param) {
    Probe* probe = (Probe*)param;
    PlatThreadGetCurrentName(probe->name, sizeof(probe->name));
    probe->tid.store(PlatThreadCurrentTid());
    probe->runs.fetch_add(1);
    probe->release.Wait(PLAT_WAIT_INFINITE);
    probe->finished.store(true);
    return 0;
}

} // namespace

TEST(PlatThread, NamesAreCutTo15BytesWithoutSplittingACharacter) {
    struct NameCase {
        const char* name;
        const char* expected;
    };
    static const NameCase s_cases[] = {
        {"NtWorker", "NtWorker"},
        {"ABCDEFGHIJKLMNOPQRST", "ABCDEFGHIJKLMNO"},  // 20 characters
        {"ABCDEFGHIJKLMN\xC3\xA9", "ABCDEFGHIJKLMN"}, // a two-byte character would end at byte 16
        {"", ""},
    };
    for (const NameCase& c : s_cases) {
        SCOPED_TRACE(c.name);
        Probe probe;
        probe.release.Set();
        PlatThread* thread = PlatThreadCreate(ProbeProc, &probe, c.name, false, nullptr);
        ASSERT_NE(thread, nullptr);
        EXPECT_TRUE(PlatThreadWait(thread, PLAT_WAIT_INFINITE));
        EXPECT_STREQ(probe.name, c.expected);
        EXPECT_EQ(probe.tid.load(), PlatThreadTid(thread));
        PlatThreadClose(thread);
    }
}

TEST(PlatThread, SuspendedThreadRunsOnlyAfterResume) {
    Probe probe;
    PlatThread* thread = PlatThreadCreate(ProbeProc, &probe, "Gate", true, nullptr);
    ASSERT_NE(thread, nullptr);
    EXPECT_NE(PlatThreadTid(thread), 0u); // known before the procedure runs
    EXPECT_FALSE(PlatThreadWait(thread, 0));
    EXPECT_EQ(probe.runs.load(), 0u);
    PlatThreadResume(thread);
    probe.release.Set();
    EXPECT_TRUE(PlatThreadWait(thread, PLAT_WAIT_INFINITE));
    EXPECT_TRUE(PlatThreadWait(thread, 0)); // an ended thread answers every later wait at once
    EXPECT_EQ(probe.runs.load(), 1u);
    PlatThreadClose(thread);
}

TEST(PlatThread, ClosingARunningThreadLetsItFinishAlone) {
    Probe probe;
    PlatThread* thread = PlatThreadCreate(ProbeProc, &probe, "Detached", false, nullptr);
    ASSERT_NE(thread, nullptr);
    EXPECT_FALSE(PlatThreadWait(thread, 1)); // still blocked: the time runs out
    PlatThreadClose(thread);                 // returns at once; the thread frees its own record when it ends
    probe.release.Set();
    while (!probe.finished.load()) std::this_thread::yield();
    EXPECT_EQ(probe.runs.load(), 1u);
}

TEST(PlatEvent, ManualAndAutoReset) {
    CPlatEvent manual(true), automatic(false);
    EXPECT_FALSE(manual.Wait(0));
    EXPECT_FALSE(automatic.Wait(1));
    manual.Set();
    automatic.Set();
    EXPECT_TRUE(manual.Wait(0));
    EXPECT_TRUE(manual.Wait(PLAT_WAIT_INFINITE)); // stays signalled
    EXPECT_TRUE(automatic.Wait(0));
    EXPECT_FALSE(automatic.Wait(0)); // the one wait took it
    manual.Reset();
    EXPECT_FALSE(manual.Wait(0));
}

TEST(PlatEventConcurrency, AutoResetFreesOneWaiterPerSet) {
    CPlatEvent event(false);
    std::atomic<unsigned> freed{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < 3; ++i)
        waiters.emplace_back([&] {
            event.Wait(PLAT_WAIT_INFINITE);
            freed.fetch_add(1);
        });
    for (int i = 0; i < 3; ++i) {
        event.Set();
        while (freed.load() != (unsigned)i + 1) std::this_thread::yield();
    }
    for (std::thread& waiter : waiters) waiter.join();
    EXPECT_EQ(freed.load(), 3u);
}
