// The operating-system layer: strings, files, libraries, the device probe, the metered section and the
// thread class.
#include "Smx/src/SmxMemory.h"
#include "Smx/src/SmxString.h"
#include "Smx/src/SmxThread.h"
#include "Smx/win32/src/SmxMeteredSection.h"
#include "Smx/win32/src/SmxOsLocal.h"

#include "Platform/Kernel/PlatThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

using namespace Smx;

TEST(SmxString, Compare) {
    struct Case {
        const char* a;
        const char* b;
        int same;
        int noCase;
    };
    // In every pair a sorts at or below b, so the expected values are 0 or -1. "[" lies between
    // "Z" and "a" in ASCII, so it sorts below "a" only if folding turns capitals into small
    // letters and not the reverse.
    const Case cases[] = {
        {"abc", "abc", 0, 0},      {"ABC", "abc", -1, 0},
        {"Zebra", "zebra", -1, 0}, {"\xC4", "\xE4", -1, -1}, // bytes above 127 never fold
        {"ab", "abc", -1, -1},     {"[", "a", -1, -1},       // folding only A to Z: "[" stays below "a"
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " / " + c.b);
        EXPECT_EQ(strCompare(c.a, c.b), c.same);
        EXPECT_EQ(strCompareNoCase(c.a, c.b), c.noCase);
    }
    // The strings differ at the fourth character, which a limit of 3 never reaches.
    EXPECT_EQ(strCompareNoCaseN("ABCx", "abcy", 3), 0);
    EXPECT_EQ(charLower('\xC4'), '\xC4');
}

TEST(SmxString, CopyAppendFind) {
    char buf[16];
    // The filler shows which bytes a copy leaves alone.
    memset(buf, '#', sizeof(buf));
    strCopyN(buf, "abcdef", 3); // no terminator added at n
    EXPECT_EQ(std::string(buf, 4), "abc#");
    strCopyN(buf, "ab", 8); // stops after the terminator
    // Only "ab" and its terminator are written; strncpy would have padded with zeroes up to the
    // limit of 8 and overwritten this byte.
    EXPECT_EQ(buf[3], '#');
    strCopy(buf, "ab");
    strAppendN(buf, "cdefgh", 2);
    EXPECT_STREQ(buf, "abcd");
    strAppend(buf, "!");
    EXPECT_STREQ(buf, "abcd!");
    EXPECT_STREQ(strFind("hello world", "wor"), "world");
    EXPECT_STREQ(strFind("hello", ""), "hello");
    EXPECT_EQ(strFind("hello", "xyz"), nullptr);
    // Spaces, tabs and newlines are skipped, but a carriage return ends the run.
    EXPECT_STREQ(skipWhitespace(" \t\n\rx"), "\rx");
    char overlap[] = "abcdef";
    // Source and destination overlap by two bytes. A plain forward byte copy would read bytes it
    // had already overwritten and give "ababab".
    memMove(overlap + 2, overlap, 4);
    EXPECT_STREQ(overlap, "ababcd");
    char* copy = strDuplicate("dup");
    EXPECT_STREQ(copy, "dup");
    SMX_FREE(copy);
}

// Each test gets a file of 200 bytes in which every byte equals its offset, so the first byte read
// tells where the read began.
class SmxOsFile : public testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test runs going on at the same time from sharing a file.
        snprintf(m_path, sizeof(m_path), "/tmp/smxosfile-%d.bin", int(getpid()));
        FILE* f = fopen(m_path, "wb");
        ASSERT_NE(f, nullptr);
        for (int i = 0; i < 200; ++i) fputc(i, f);
        fclose(f);
    }
    void TearDown() override { unlink(m_path); }
    char m_path[64];
};

TEST_F(SmxOsFile, ShortReadAtTheEnd) {
    OsFile* file = nullptr;
    unsigned size = 0;
    ASSERT_EQ(osFileOpen(m_path, false, &size, &file), RESULT_OK);
    EXPECT_EQ(size, 200u);
    ASSERT_EQ(osFileSeek(file, 160), RESULT_OK);
    unsigned char data[100];
    unsigned read = 0;
    // From offset 160 only 40 of the 100 bytes exist: they are delivered and counted, and the
    // result still reports the end of the data.
    EXPECT_EQ(osFileRead(file, data, 100, &read), RESULT_END_OF_DATA);
    EXPECT_EQ(read, 40u);
    EXPECT_EQ(data[0], 160);
    ASSERT_EQ(osFileSeek(file, 0), RESULT_OK);
    EXPECT_EQ(osFileRead(file, data, 100, &read), RESULT_OK);
    EXPECT_EQ(read, 100u);
    EXPECT_EQ(osFileClose(file), RESULT_OK);
}

TEST_F(SmxOsFile, OpenNames) {
    std::u16string wide;
    // Rebuilds the path in UTF-16 with each slash turned into a backslash.
    for (const char* p = m_path; *p; ++p) wide += char16_t(*p == '/' ? '\\' : *p);
    OsFile* file = nullptr;
    ASSERT_EQ(osFileOpen(wide.c_str(), true, nullptr, &file), RESULT_OK); // backslashes work too
    osFileClose(file);
    EXPECT_EQ(osFileOpen("/tmp/smx-no-such-file", false, nullptr, &file), RESULT_NO_SUCH_FILE);
    EXPECT_EQ(osFileOpen("/tmp/smx-no-such-folder/x", false, nullptr, &file), RESULT_NO_SUCH_FILE);
    EXPECT_EQ(osFileOpen("", false, nullptr, &file), RESULT_NO_SUCH_FILE);
    // A high surrogate with no partner is not valid UTF-16, so the name cannot be converted and is
    // treated as a file that does not exist.
    const char16_t loneSurrogate[] = {u'/', 0xD800, u'x', 0};
    EXPECT_EQ(osFileOpen(loneSurrogate, true, nullptr, &file), RESULT_NO_SUCH_FILE);
    EXPECT_EQ(osFileOpen("/tmp", false, nullptr, &file), RESULT_FILE_FAILED); // a folder
}

// Names are matched without regard to case. Others are refused even if the system has such a
// library, as with libc.
TEST(SmxOsLibrary, OnlyTheLibrarysOwnNamesLoad) {
    OsLibrary* library = nullptr;
    for (const char* name : {"dsound.dll", "DSOUND3D.DLL", "avrt.dll"}) {
        SCOPED_TRACE(name);
        ASSERT_EQ(osLibraryLoad(name, &library), RESULT_OK);
        void* proc = nullptr;
        // A missing entry point is reported with a different code from a library that is not
        // found.
        EXPECT_EQ(osLibraryGetProc(library, "NoSuchEntry", &proc), RESULT_BAD_FORMAT);
        EXPECT_EQ(osLibraryFree(library), RESULT_OK);
    }
    // The scheduler's audio class is accepted and changes nothing.
    ASSERT_EQ(osLibraryLoad("avrt.dll", &library), RESULT_OK);
    void* raise = nullptr;
    ASSERT_EQ(osLibraryGetProc(library, "AvSetMmThreadCharacteristicsA", &raise), RESULT_OK);
    unsigned task = 0;
    EXPECT_NE(((void* (*)(const char*, unsigned*))raise)("Pro Audio", &task), nullptr);
    osLibraryFree(library);
    for (const char* name : {"libc.so.6", "/usr/lib/x86_64-linux-gnu/libc.so.6", "libopenal.so.1", "x.dll"})
        EXPECT_EQ(osLibraryLoad(name, &library), RESULT_NO_SUCH_FILE) << name;
    EXPECT_EQ(osLibraryLoad(nullptr, &library), RESULT_BAD_ARGUMENT);
    void* proc = nullptr;
    EXPECT_EQ(osLibraryGetProc(nullptr, "x", &proc), RESULT_BAD_ARGUMENT);
    EXPECT_EQ(osLibraryFree(nullptr), RESULT_BAD_ARGUMENT);
}

namespace {
unsigned s_devices = 0;
unsigned CountDevices() {
    return s_devices;
}
} // namespace

TEST(SmxOsDevices, ChangeReportedOnce) {
    // The test supplies the device count, so the result does not depend on the machine's hardware.
    osSetDeviceCounter(CountDevices);
    osResetDeviceList();
    s_devices = 2;
    // Starts as true so that the first call has to write false itself.
    bool changed = true;
    osDeviceListChanged(&changed);
    EXPECT_FALSE(changed); // the first call never reports a change
    osDeviceListChanged(&changed);
    EXPECT_FALSE(changed);
    s_devices = 3;
    osDeviceListChanged(&changed);
    EXPECT_TRUE(changed);
    // Reporting the change also made 3 the new count to compare with, so the same change is not
    // reported twice.
    osDeviceListChanged(&changed);
    EXPECT_FALSE(changed);
    // The counter is shared by the whole process, so it is taken out again for later tests.
    osSetDeviceCounter(nullptr);
}

TEST(SmxOsVersion, FixedUnlessATestSetsIt) {
    int major = 0, minor = 0;
    ASSERT_EQ(osGetWindowsVersion(&major, &minor), RESULT_OK);
    // Puts both numbers into one value: 6.1 gives 61.
    EXPECT_EQ(major * 10 + minor, 61);
    osSetWindowsVersion(5, 1);
    osGetWindowsVersion(&major, &minor);
    EXPECT_EQ(major * 10 + minor, 51);
    // Puts the 6.1 checked above back, since the setting stays in force after this test.
    osSetWindowsVersion(6, 1);
    EXPECT_EQ(osGetWindowsVersion(nullptr, &minor), RESULT_BAD_ARGUMENT);
}

TEST(SmxOsLocks, NullAndInvalidHandles) {
    EXPECT_EQ(osCritCreate(nullptr, false), RESULT_BAD_ARGUMENT);
    EXPECT_EQ(osCritEnter(nullptr), RESULT_BAD_ARGUMENT);
    EXPECT_EQ(osCritFree(nullptr), RESULT_BAD_ARGUMENT);
    EXPECT_EQ(osSemaphoreWait(OS_INVALID_SEMAPHORE), RESULT_BAD_ARGUMENT);
    EXPECT_EQ(osSemaphoreSignal(OS_INVALID_SEMAPHORE), RESULT_BAD_ARGUMENT);
    EXPECT_EQ(osSemaphoreFree(OS_INVALID_SEMAPHORE), RESULT_BAD_ARGUMENT);
    OsCrit* crit = nullptr;
    ASSERT_EQ(osCritCreate(&crit, false), RESULT_OK);
    osCritEnter(crit);
    osCritEnter(crit); // the owner may enter again
    osCritLeave(crit);
    osCritLeave(crit);
    EXPECT_EQ(osCritFree(crit), RESULT_OK);
}

// The first argument of create is the starting count and the second the maximum. A maximum of 0, a
// start above the maximum and a negative start are all refused.
TEST(SmxMeteredSection, CountsAndMaximum) {
    EXPECT_EQ(MeteredSection::create(0, 0), nullptr);
    EXPECT_EQ(MeteredSection::create(3, 2), nullptr);
    EXPECT_EQ(MeteredSection::create(-1, 2), nullptr);
    MeteredSection* section = MeteredSection::create(1, 3);
    ASSERT_NE(section, nullptr);
    int previous = -1;
    // The count goes from 1 to 3, and previous receives the value before the change.
    EXPECT_EQ(section->leave(2, &previous), 1);
    EXPECT_EQ(previous, 1);
    EXPECT_EQ(section->leave(1, &previous), 0); // 3 + 1 passes the maximum: nothing changes
    EXPECT_EQ(previous, 3);
    EXPECT_EQ(section->leave(-1, nullptr), 0);
    // Exactly three entries succeed without waiting, which also proves that the two refused calls
    // to leave did not alter the count.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(section->enter(0), 0);
    EXPECT_EQ(section->enter(0), int(WAIT_TIMEOUT));
    MeteredSection::destroy(section);
}

namespace {

struct Counter {
    std::atomic<int> turns{0};
    OsSemaphore* turned = nullptr;
};

Result CountTurn(void* param) {
    Counter* counter = (Counter*)param;
    // The count rises before the signal, so a test that has waited for n signals sees at least n
    // turns.
    ++counter->turns;
    osSemaphoreSignal(counter->turned);
    return RESULT_OK;
}

} // namespace

TEST(SmxThread, PriorityAndName) {
    Thread thread;
    EXPECT_EQ(thread.initThread("x", nullptr, nullptr, 4, 0, 0, false, 0), RESULT_BAD_ARGUMENT);
    // Closing a thread whose init was refused succeeds, and the same object can be started
    // afterwards.
    EXPECT_EQ(thread.closeThread(), RESULT_OK); // never started: at once
    Counter counter;
    ASSERT_EQ(osSemaphoreCreate(&counter.turned), RESULT_OK);
    ASSERT_EQ(thread.initThread(nullptr, CountTurn, &counter, 3, 16384, 0, true, 0), RESULT_OK);
    EXPECT_STREQ(thread.name(), "?????");
    EXPECT_EQ(thread.closeThread(), RESULT_OK);
    // Freed only after closeThread, because CountTurn signals this semaphore from the thread.
    osSemaphoreFree(counter.turned);
}

// A wake given before the thread reaches its wait is kept, so each wake runs exactly one turn.
TEST(SmxThread, WakesBeforeTheWaitAreKept) {
    Counter counter;
    ASSERT_EQ(osSemaphoreCreate(&counter.turned), RESULT_OK);
    Thread thread;
    ASSERT_EQ(thread.initThread("SMX test thread", CountTurn, &counter, 0, 0, 0, true, 0), RESULT_OK);
    for (int i = 0; i < 3; ++i) thread.wake();
    for (int i = 0; i < 3; ++i) osSemaphoreWait(counter.turned);
    EXPECT_EQ(counter.turns, 3);
    EXPECT_EQ(thread.closeThread(), RESULT_OK);
    // Closing must not run a turn of its own, so the count is checked again afterwards.
    EXPECT_EQ(counter.turns, 3);
    osSemaphoreFree(counter.turned);
}

TEST(SmxThread, SemaphoreSignalBeforeWait) {
    OsSemaphore* semaphore = nullptr;
    ASSERT_EQ(osSemaphoreCreate(&semaphore), RESULT_OK);
    std::atomic<bool> passed{false};
    osSemaphoreSignal(semaphore); // before anyone waits
    OsThread* waiter = nullptr;
    // Lives on this test's stack, so the test has to wait for the thread to end before it returns.
    struct Param {
        OsSemaphore* s;
        std::atomic<bool>* passed;
    } param{semaphore, &passed};
    ASSERT_EQ(osThreadCreate(
                  "SMX waiter",
                  [](void* p) -> unsigned {
                      Param* param = (Param*)p;
                      osSemaphoreWait(param->s);
                      *param->passed = true;
                      return 0;
                  },
                  &param, 0, 0, 0, &waiter),
              RESULT_OK);
    osThreadWait(waiter);
    EXPECT_TRUE(passed);
    osThreadClose(waiter);
    osSemaphoreFree(semaphore);
}
