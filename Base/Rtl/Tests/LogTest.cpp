// LogTest.cpp: dispatch, queues and the lines they keep, log-once on a fake clock, and log files.
#include "Base/Rtl/Log.h"

#include "Base/Rtl/Str.h"
#include "Platform/Clock/PlatClock.h"
#include "Platform/Clock/PlatClockFake.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Holds its own copy of the text, so a test can compare the lines after LogMsg has returned.
struct Seen {
    unsigned severity;
    std::u16string text;
};
std::vector<Seen> s_seen;

unsigned Record(unsigned severity, const wchar* text) {
    s_seen.push_back({severity, text});
    return 0;
}

// Installs the recording handler for one test.
class LogTest : public testing::Test {
protected:
    // The recorded lines are shared by all tests in this process, so each test starts by emptying
    // them.
    void SetUp() override {
        s_seen.clear();
        LogAddHandler(Record);
    }
    // Without the removal, lines from later tests that do not use this fixture would be recorded
    // too.
    void TearDown() override { LogRemoveHandler(Record); }
};

unsigned CountKept() {
    unsigned count = 0;
    // The visitor is a plain function pointer, so the lambda cannot capture and the counter
    // travels through the param pointer.
    LogVisitKept([](void* param, unsigned, const wchar*) { ++*(unsigned*)param; }, &count, 1000);
    return count;
}

// A file that cannot be opened reads as an empty string, so a missing log shows up as a text
// mismatch.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The process id keeps test runs that go on at the same time from sharing a file.
std::string TempPath(const char* name) {
    return testing::TempDir() + name + std::to_string(getpid());
}

// Widens char by char, which is right for ASCII only: where char is signed, a byte such as 0xE9
// would become 0xFFE9.
std::u16string Wide(const std::string& text) {
    return std::u16string(text.begin(), text.end());
}

} // namespace

TEST_F(LogTest, NarrowAndWideFormsReachTheHandlers) {
    // %S takes a string of the other width than the format: wide text in a narrow format, narrow
    // text in a wide one.
    LogMsg(LOG_ERROR, "%s has %d %S", "box", 3, u"lids");
    LogMsg(LOG_DEBUG, u"%s has %d %S", u"bag", 2, "straps");
    ASSERT_EQ(s_seen.size(), 2u);
    EXPECT_EQ(s_seen[0].severity, LOG_ERROR);
    EXPECT_EQ(s_seen[0].text, u"box has 3 lids");
    EXPECT_EQ(s_seen[1].severity, LOG_DEBUG);
    EXPECT_EQ(s_seen[1].text, u"bag has 2 straps");
}

TEST_F(LogTest, TextIsCutAtTheLimit) {
    std::string exact(LOG_MAX_CHARS, 'x');
    std::string over(LOG_MAX_CHARS + 1, 'y');
    LogMsg(LOG_DEBUG, "%s", exact.c_str());
    // One character over the limit loses just its last character. The wide call below repeats this
    // through the %S conversion.
    LogMsg(LOG_DEBUG, "%s", over.c_str());
    LogMsg(LOG_DEBUG, u"%S", over.c_str());
    ASSERT_EQ(s_seen.size(), 3u);
    EXPECT_EQ(s_seen[0].text.size(), LOG_MAX_CHARS);
    EXPECT_EQ(s_seen[1].text, Wide(over.substr(0, LOG_MAX_CHARS)));
    EXPECT_EQ(s_seen[2].text, Wide(over.substr(0, LOG_MAX_CHARS)));
}

TEST_F(LogTest, NarrowTextThatIsNotUtf8IsKeptByteForByte) {
    // In UTF-8, 0xE9 opens a three-byte sequence, but the text ends there. The bytes are then
    // widened one for one, which gives U+00E9.
    LogMsg(LOG_DEBUG, "caf\xE9");
    ASSERT_EQ(s_seen.size(), 1u);
    EXPECT_EQ(s_seen[0].text, u"caf\u00E9");
}

TEST(LogQueue, HeadAndTailQueuesSeeTheirLines) {
    LogQueue keeper = LogQueueCreate(0); // keeps lines alive, as the start-up's queue does
    LogMsg(LOG_DEBUG, "before");
    // Without the flag a queue starts behind the lines already kept and sees only later ones; with
    // it, reading starts at the oldest kept line.
    LogQueue tail = LogQueueCreate(0);
    LogQueue head = LogQueueCreate(LOG_QUEUE_FROM_HEAD);
    LogMsg(LOG_ERROR, "after");

    unsigned severity;
    const wchar* line = LogQueueRead(tail, &severity);
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(std::u16string(line), u"after");
    EXPECT_EQ(severity, LOG_ERROR);
    EXPECT_EQ(LogQueueRead(tail, &severity), nullptr);
    // With nothing left to read, the severity is set to 4, a value LogMsg rejects, so it cannot be
    // taken for a real line's severity.
    EXPECT_EQ(severity, 4u);

    std::vector<std::u16string> fromHead;
    while (const wchar* text = LogQueueRead(head, &severity)) fromHead.push_back(text);
    EXPECT_EQ(fromHead, (std::vector<std::u16string>{u"before", u"after"}));

    LogQueueDestroy(head);
    LogQueueDestroy(tail);
    LogQueueDestroy(keeper);
    EXPECT_EQ(CountKept(), 0u);
}

TEST(LogQueue, ALineIsFreedOnlyWhenEveryQueueReadPastIt) {
    LogQueue a = LogQueueCreate(0);
    LogQueue b = LogQueueCreate(0);
    LogMsg(LOG_DEBUG, "one");
    LogMsg(LOG_DEBUG, "two");
    unsigned severity;
    const wchar* first = LogQueueRead(a, &severity);
    LogQueueRead(a, &severity);
    // This third read finds nothing and also gives up a's hold on "two", its last answer. From
    // here only b keeps the two lines alive.
    LogQueueRead(a, &severity);
    EXPECT_EQ(CountKept(), 2u); // b has read neither
    EXPECT_EQ(std::u16string(first), u"one");
    const wchar* held = LogQueueRead(b, &severity);
    EXPECT_EQ(CountKept(), 2u); // "one" is b's last answer and stays valid
    EXPECT_EQ(std::u16string(held), u"one");
    // Reading "two" lets go of "one", which no queue needs any more, so it is freed and the
    // pointer in held must not be used again.
    LogQueueRead(b, &severity);
    EXPECT_EQ(CountKept(), 1u); // "two" is still b's last answer
    LogQueueDestroy(a);
    LogQueueDestroy(b);
    EXPECT_EQ(CountKept(), 0u);
}

TEST(LogQueue, KeptLinesAreCappedByDroppingTheOldest) {
    LogQueue reader = LogQueueCreate(0);
    LogMsg(LOG_DEBUG, "held");
    unsigned severity;
    const wchar* held = LogQueueRead(reader, &severity);
    // This queue never reads, so without the cap it would keep every later line alive.
    LogQueue idle = LogQueueCreate(0);
    for (unsigned i = 0; i < LOG_MAX_KEPT_LINES + 10; ++i) LogMsg(LOG_DEBUG, "line %u", i);
    EXPECT_EQ(CountKept(), LOG_MAX_KEPT_LINES);
    EXPECT_EQ(std::u16string(held), u"held"); // a queue's last answer is never dropped
    const wchar* next = LogQueueRead(reader, &severity);
    ASSERT_NE(next, nullptr);
    // "held" takes one of the kept places, leaving LOG_MAX_KEPT_LINES - 1 for the numbered lines.
    // Of the LOG_MAX_KEPT_LINES + 10 written, 11 are therefore dropped: numbers 0 to 10.
    EXPECT_EQ(std::u16string(next), u"line 11"); // "line 0" to "line 10" went first
    LogQueueDestroy(idle);
    LogQueueDestroy(reader);
}

TEST_F(LogTest, OnceSuppressesRepeatsForTenSeconds) {
    // The start is 4,096 ms before the 32-bit tick wraps, so the first advance of 5,000 ms carries
    // it to 904. Elapsed time must still come out as 5,000.
    PlatClockFakeStart(0xFFFFF000u, 1); // near the tick's wrap
    for (int step = 0; step < 3; ++step) {
        // Each step logs two texts from the same file and line number. Step 0 drops its second
        // "same", step 1 drops "same" but passes "other", and step 2 passes "same" once.
        for (const char* text : {"same", step == 1 ? "other" : "same"})
            LogMsgOnce(LOG_ERROR, __FILE__, 42, "%s", text);
        PlatClockFakeAdvance(5000);
    }
    PlatClockFakeStop();
    std::vector<std::u16string> texts;
    for (const Seen& seen : s_seen) {
        texts.push_back(seen.text);
        EXPECT_EQ(seen.severity, LOG_ERROR);
    }
    // 0 ms: same; 5,000 ms: other; 10,000 ms: same again.
    EXPECT_EQ(texts, (std::vector<std::u16string>{u"same", u"other", u"same"}));
}

TEST_F(LogTest, OnceTextIsNotFormattedTwice) {
    // The argument contains a format sequence. If the finished text were used as a format again,
    // %d would read an argument that was never passed.
    LogMsgOnce(LOG_DEBUG, __FILE__, __LINE__, u"%s", u"100%d");
    ASSERT_EQ(s_seen.size(), 1u);
    EXPECT_EQ(s_seen[0].text, u"100%d");
}

TEST(LogFile, LinesNameTheirSeverityAndFilesRenumber) {
    std::string first = TempPath("log-first"), second = TempPath("log-second");
    unsigned one = LogFileOpen(Wide(first).c_str());
    unsigned two = LogFileOpen(Wide(second).c_str());
    ASSERT_EQ(one, 1u);
    ASSERT_EQ(two, 2u);
    LogMsg(LOG_ERROR, "both %d", 1);
    // File numbers are positions among the open files, so closing one shifts the later ones down.
    // A caller holding number 2 must now use 1.
    LogFileClose(1); // the second file becomes number 1
    LogMsg(LOG_PERF, "second only");
    LogFileClose(7); // ignored
    LogFileClose(1);
    LogMsg(LOG_DEBUG, "nowhere");
    EXPECT_EQ(ReadFile(first), "Error: both 1\n");
    EXPECT_EQ(ReadFile(second), "Error: both 1\nPerf: second only\n");
    unlink(first.c_str());
    unlink(second.c_str());
}

TEST(LogFile, OpeningTruncatesAndAppendingKeepsTheLines) {
    const std::string path = TempPath("log-again");
    // The third round opens the file afresh and wipes the lines of the first two, so only the last
    // two rounds remain. Each round closes its file, which is why the number is 1 every time.
    for (unsigned (*open)(const wchar*) : {LogFileOpen, LogFileAppend, LogFileOpen, LogFileAppend}) {
        const unsigned file = open(Wide(path).c_str());
        ASSERT_EQ(file, 1u);
        LogMsg(LOG_ERROR, "%s", open == LogFileOpen ? "opened" : "appended");
        LogFileClose(file);
    }
    EXPECT_EQ(ReadFile(path), "Error: opened\nError: appended\n");
    unlink(path.c_str());
}

TEST(LogFile, UnopenablePathAnswersZero) {
    // The parent folder does not exist, and neither call creates it. File numbers start at 1, so 0
    // is free to mean failure.
    EXPECT_EQ(LogFileOpen(u"/nonexistent-folder/x/y.log"), 0u);
    EXPECT_EQ(LogFileAppend(u"/nonexistent-folder/x/y.log"), 0u);
}

TEST(LogDeathTest, BadSeverityOrFormatAsserts) {
    EXPECT_EXIT(LogMsg(4, "x"), testing::ExitedWithCode(1), "severity >= 0 && severity < LOG_NUM_LOGTYPES");
    // The cast picks the narrow overload; a bare nullptr would fit the narrow and the wide form
    // equally and not compile.
    EXPECT_EXIT(LogMsg(LOG_DEBUG, (const char*)nullptr), testing::ExitedWithCode(1), "format");
    EXPECT_EXIT(LogQueueDestroy(nullptr), testing::ExitedWithCode(1), "logQ");
}
