// OsInstanceTest.cpp: the single-instance check: its waiting rules against a scripted lock, and the real
// lock between processes, including a first copy killed without warning.
#include "Base/Os/Win32/OsInstance.h"

#include "Base/Os/Tests/OsTestFolder.h"
#include "Base/Os/Win32/OsInstanceLocal.h"
#include "Base/Rtl/Log.h"
#include "Platform/Clock/PlatClock.h"
#include "Platform/Clock/PlatClockFake.h"
#include "Platform/Instance/PlatInstance.h"
#include "Platform/Instance/PlatInstanceFake.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The scripted lock with the fake clock started close to a wrap of the tick.
class OsInstanceFake : public ::testing::Test {
protected:
    // The longest wait in these tests is 240 steps of 250 ms, 60000 ms in all, while only 30000 ms
    // remain before the 32-bit tick wraps. Comparing plain tick values instead of differences
    // would go wrong here.
    void SetUp() override {
        PlatClockFakeStart(0u - 30000u, 0x01D0000000000000ull);
        OsSingleInstanceSetPlatform(&m_fake);
    }
    void TearDown() override {
        // Puts the real lock back before m_fake is destroyed; OsInstanceReal below depends on it.
        OsSingleInstanceSetPlatform(nullptr);
        PlatClockFakeStop();
    }
    CPlatInstanceFake m_fake;
};

// An answer of 0 lets the program run, and 1 tells it to stop. raiseAfter is the attempt at which
// the other window responds, so 5 means four waits before it; ownAfter is the wait that obtains
// the lock. 0 means it never happens.
TEST_F(OsInstanceFake, Answers) {
    struct Case {
        const char* what;
        unsigned lockResult, raiseAfter, ownAfter;
        unsigned answer, timedOut, waits;
    };
    const Case cases[] = {
        {"the lock is free", PLAT_INSTANCE_OWNED, 0, 0, 0, 0, 0},
        {"the other copy raises its window", PLAT_INSTANCE_HELD, 1, 0, 1, 0, 0},
        {"its window appears later", PLAT_INSTANCE_HELD, 5, 0, 1, 0, 4},
        {"the other copy ends", PLAT_INSTANCE_HELD, 0, 3, 0, 0, 3},
        {"the other copy hangs without a window", PLAT_INSTANCE_HELD, 0, 0, 1, 1, 240},
        {"the lock cannot be had", PLAT_INSTANCE_FAILED, 0, 0, 1, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Assigning a new fake clears the counters of the previous row while its address, which
        // the check holds, stays the same.
        m_fake = CPlatInstanceFake();
        m_fake.lockResult = c.lockResult;
        m_fake.raiseAfter = c.raiseAfter;
        m_fake.ownAfter = c.ownAfter;
        // 7 is neither possible answer, so the comparison fails if the check leaves the flag
        // unwritten.
        unsigned timedOut = 7;
        EXPECT_EQ(OsSingleInstanceCheck("Tarnholm Ashbound", &timedOut), c.answer);
        EXPECT_EQ(timedOut, c.timedOut);
        EXPECT_EQ(m_fake.waitCalls, c.waits);
        EXPECT_EQ(m_fake.waitedMs, c.waits * 250);
        EXPECT_STREQ(m_fake.lastName, "CV-Mutex-Window-Tarnholm Ashbound");
        // A lock that is free at once needs no raise, so there is no title to compare.
        if (m_fake.raiseCalls) {
            EXPECT_STREQ(m_fake.lastTitle, "Tarnholm Ashbound");
        }
    }
}

// The prefix takes 16 characters, so 239 of the title's 400 fit into the 255 of the name.
TEST_F(OsInstanceFake, LongTitleIsCutInTheName) {
    std::string title(400, 't');
    unsigned timedOut;
    m_fake.lockResult = PLAT_INSTANCE_OWNED;
    EXPECT_EQ(OsSingleInstanceCheck(title.c_str(), &timedOut), 0u);
    EXPECT_EQ(strlen(m_fake.lastName), 255u);
}

// ---- The real lock between processes ---------------------------------------------------------------------

int s_raisedPipe = -1;

// Stands in for raising a real window: the first copy reports the request through the pipe, where
// the parent can read it.
bool RaiseWindow(const char* title, void*) {
    bool mine = !strcmp(title, "Instance Test");
    if (mine && write(s_raisedPipe, "R", 1) != 1) return false;
    return mine;
}

// The child plays the first copy and the parent the second. Pipes order the steps, so no sleep is
// needed: the parent goes on only after the child has reported the lock as taken.
TEST(OsInstanceReal, SecondCopyIsTurnedAwayUntilTheFirstIsKilled) {
    COsTestFolder folder;
    ASSERT_TRUE(folder.Ok());
    const char* oldRuntime = getenv("XDG_RUNTIME_DIR");
    // The text is copied because setenv may invalidate the pointer from getenv. After this
    // oldRuntime only tells whether the variable was set at all.
    std::string savedRuntime = oldRuntime ? oldRuntime : "";
    // Set before the fork, so both processes look for the lock in the same scratch folder and not
    // in the user's own.
    setenv("XDG_RUNTIME_DIR", folder.Native().c_str(), 1);

    int locked[2], raised[2];
    ASSERT_EQ(pipe(locked), 0);
    ASSERT_EQ(pipe(raised), 0);
    pid_t first = fork();
    ASSERT_GE(first, 0);
    if (first == 0) {
        s_raisedPipe = raised[1];
        PlatInstanceSetRaiseProc(RaiseWindow, nullptr);
        unsigned timedOut = 1;
        char answer = OsSingleInstanceCheck("Instance Test", &timedOut) == 0 && !timedOut ? 'L' : 'x';
        if (write(locked[1], &answer, 1) != 1) _exit(2);
        // Keeps the lock held until the kill, which leaves the child no chance to release it
        // itself.
        for (;;) pause();
    }
    char byte = 0;
    ASSERT_EQ(read(locked[0], &byte, 1), 1);
    ASSERT_EQ(byte, 'L');

    // Only the user may open the lock.
    struct stat info;
    ASSERT_EQ(stat(folder.Native("CV-Mutex-Window-Instance Test.lock").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    unsigned timedOut = 7;
    EXPECT_EQ(OsSingleInstanceCheck("Instance Test", &timedOut), 1u);
    EXPECT_EQ(timedOut, 0u);
    ASSERT_EQ(read(raised[0], &byte, 1), 1);
    EXPECT_EQ(byte, 'R');

    kill(first, SIGKILL);
    int status = 0;
    // waitpid returns only once the child is dead and its lock is gone with it. Without it the
    // next check could still find the lock held.
    waitpid(first, &status, 0);
    EXPECT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(OsSingleInstanceCheck("Instance Test", &timedOut), 0u);
    EXPECT_EQ(timedOut, 0u);
    PlatInstanceSystem()->Release();

    for (int fd : {locked[0], locked[1], raised[0], raised[1]}) close(fd);
    if (oldRuntime)
        setenv("XDG_RUNTIME_DIR", savedRuntime.c_str(), 1);
    else
        unsetenv("XDG_RUNTIME_DIR");
}

} // namespace
