// PlatThreadSuspendTest.cpp: another thread stopped with its registers, resumed, and a request that the
// thread never answers withdrawn safely.
#include "Platform/Debug/PlatThreadSuspend.h"

#include "Platform/Debug/PlatContext.h"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <pthread.h>
#include <sched.h>
#include <thread>

namespace {

std::atomic<uint64_t> s_spins{0};
std::atomic<bool> s_stop{false};

void Spin() {
    while (!s_stop.load()) s_spins.fetch_add(1);
}

// Lets other threads run for a while without waiting on the clock.
void Yield(unsigned rounds) {
    for (unsigned i = 0; i < rounds; ++i) sched_yield();
}

TEST(PlatThreadSuspend, StopsResumesAndReportsRegisters) {
    s_stop = false;
    std::thread spinner(Spin);
    while (s_spins.load() == 0) sched_yield();

    int slot = PlatThreadSuspendBegin(spinner.native_handle());
    ASSERT_GE(slot, 0);
    PlatContext context = {};
    ASSERT_TRUE(PlatThreadSuspendWait(slot, 5000, &context));
    uint64_t stoppedAt = s_spins.load();
    Yield(1000);
    EXPECT_EQ(s_spins.load(), stoppedAt) << "still running while suspended";

    // Its stack pointer lies in its own stack, not in ours.
    pthread_attr_t attr;
    ASSERT_EQ(pthread_getattr_np(spinner.native_handle(), &attr), 0);
    void* low = nullptr;
    size_t size = 0;
    pthread_attr_getstack(&attr, &low, &size);
    pthread_attr_destroy(&attr);
    EXPECT_GE(context.rsp, (uint64_t)low);
    EXPECT_LT(context.rsp, (uint64_t)low + size);
    EXPECT_NE(context.rip, 0u);

    PlatThreadSuspendEnd(slot);
    while (s_spins.load() == stoppedAt) sched_yield();
    s_stop = true;
    spinner.join();
}

TEST(PlatThreadSuspend, UnansweredRequestIsWithdrawn) {
    std::atomic<int> phase{0};
    std::atomic<bool> finished{false};
    std::thread deaf([&] {
        sigset_t blocked;
        sigemptyset(&blocked);
        sigaddset(&blocked, PlatThreadSuspendSignal());
        pthread_sigmask(SIG_BLOCK, &blocked, nullptr);
        phase = 1;
        while (phase.load() != 2) sched_yield();
        // The late signal arrives now and must not stop the thread.
        pthread_sigmask(SIG_UNBLOCK, &blocked, nullptr);
        finished = true;
    });
    while (phase.load() != 1) sched_yield();
    int slot = PlatThreadSuspendBegin(deaf.native_handle());
    ASSERT_GE(slot, 0);
    PlatContext context;
    EXPECT_FALSE(PlatThreadSuspendWait(slot, 20, &context));
    PlatThreadSuspendEnd(slot);
    phase = 2;
    deaf.join();
    EXPECT_TRUE(finished.load());

    // The slot serves again.
    s_stop = false;
    std::thread spinner(Spin);
    int again = PlatThreadSuspendBegin(spinner.native_handle());
    ASSERT_GE(again, 0);
    EXPECT_TRUE(PlatThreadSuspendWait(again, 5000, &context));
    PlatThreadSuspendEnd(again);
    s_stop = true;
    spinner.join();

    PlatThreadSuspendEnd(-1); // ignored
    EXPECT_FALSE(PlatThreadSuspendWait(-1, 0, &context));
}

} // namespace
