// ErrDumpTest.cpp: crash reports of assertions, processor exceptions and thread dumps, read back from the
// log and dump files a crashed child process left behind.
#include "Base/Os/Win32/Exe/ErrDump/ErrDump.h"

#include "Base/Os/OsLogDir.h"
#include "Base/Os/Tests/OsTestFolder.h"
#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Mem.h"
#include "Base/Rtl/MemLocal.h"
#include "Platform/Clock/PlatClock.h"
#include "Platform/Clock/PlatClockFake.h"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <malloc.h>
#include <mutex>
#include <regex>
#include <string>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <thread>
#include <unistd.h>
#include <vector>

// The fault sites are global functions so that the report can name them (the test program exports
// its symbols).
char g_marker[64] = "MARKER-AROUND-RBX";

// Puts the marker's address in rbx and then stores one byte at the absolute address 0x10, so the
// fault happens while rbx has a value the tests know. One test looks for the marker's bytes in the
// rows around rbx, another compares the rbx in the dump with g_marker. Naming rbx as clobbered
// makes the compiler save the caller's value.
[[gnu::noinline]] void CrashWriteAt0x10() {
    asm volatile("movq %0, %%rbx\n\tmovb $1, 0x10" : : "r"(g_marker) : "rbx", "memory");
}

// The read twin of CrashWriteAt0x10: the same address and the same rbx, so the two reports differ
// in the kind of access and in the function the trace names.
[[gnu::noinline]] void CrashReadAt0x10() {
    asm volatile("movq %0, %%rbx\n\tmovb 0x10, %%al" : : "r"(g_marker) : "rbx", "rax", "memory");
}

// cltd extends eax = 1 into edx:eax, so the dividend is valid and the zero in ecx is what makes
// idivl fault. Written in assembly because a division by a constant zero in C++ is undefined and
// could be compiled to something else.
[[gnu::noinline]] void CrashDivideByZero() {
    asm volatile("xorl %%ecx, %%ecx\n\tmovl $1, %%eax\n\tcltd\n\tidivl %%ecx" : : : "eax", "ecx", "edx");
}

[[gnu::noinline]] void CrashIllegalInstruction() {
    asm volatile("ud2");
}

[[gnu::noinline]] void CrashAbort() {
    abort();
}

// Volatile, so the compiler cannot work out where the recursion ends. With at least 1024 bytes for
// a frame, 1 << 30 levels would need a terabyte of stack, so the stack runs out long before the
// limit is reached.
volatile int g_depthLimit = 1 << 30;

// The volatile pad forces a real kilobyte into the frame, and adding pad[0] after the call keeps
// the call from being the last step. Without that the compiler could turn the recursion into a
// loop that uses no more stack.
[[gnu::noinline]] int CrashRecurse(int depth) {
    volatile char pad[1024];
    pad[0] = (char)depth;
    if (depth >= g_depthLimit) return pad[0];
    return CrashRecurse(depth + 1) + pad[0];
}

// Sets entered before it asks for the lock, so a true flag means "about to block", not "blocked".
// The deadlock test therefore also waits for the kernel to show the thread as sleeping.
[[gnu::noinline]] void BlockedHelper(std::mutex* mutex, std::atomic<bool>* entered) {
    entered->store(true);
    mutex->lock();
    mutex->unlock();
}

namespace {

// A file that cannot be opened gives an empty string, the same as an empty file.
// BreakpointIsSkippedWithoutReport relies on this when it expects an empty log.
std::string ReadFile(const std::string& path) {
    std::string text;
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) return text;
    char buffer[65536];
    size_t got;
    while ((got = fread(buffer, 1, sizeof(buffer), f)) > 0) text.append(buffer, got);
    fclose(f);
    return text;
}

// Keeps just the nine permission bits, so the result compares directly with 0600. A missing file
// gives 0, which fails such a comparison.
unsigned FileMode(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0 ? (unsigned)(info.st_mode & 0777) : 0;
}

// Moves on by one character after a match, not by the length of the part, so overlapping matches
// count too: "aa" is found twice in "aaa".
size_t Count(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

// The text of a section: from after its heading to the next heading.
std::string Section(const std::string& report, const std::string& name) {
    std::string heading = "*--> " + name + " <--*\r\n";
    size_t start = report.find(heading);
    // A visible word instead of an empty string, so that a failed check on the section prints why
    // it failed.
    if (start == std::string::npos) return "<missing>";
    start += heading.size();
    size_t end = report.find("*--> ", start);
    return report.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

// Rows of memory around the registers, as in "rbx-32 0000...  0123... 4567... ".
const std::regex AROUND_REGISTER_ROW(
    "(rax|rbx|rcx|rdx|rsi|rdi)( \\+0|[+-]\\d\\d) [0-9A-F]{16}  [0-9a-f]{16} [0-9a-f]{16} \r\n");

// The dump's records, read field by field.
struct CDump {
    struct Module {
        uint64_t base, size;
        std::string path;
    };
    // The register order is the one the tests index by: regs[1] is rbx, regs[7] is rsp and
    // regs[16] is rip. The registers stay zero when hasRegisters is false.
    struct Thread {
        uint32_t tid = 0;
        bool hasRegisters = false;
        std::string name;
        uint64_t regs[18] = {};
    };
    // Holds where the saved stack began and how long it is; the parser skips the saved bytes
    // themselves.
    struct Stack {
        uint32_t tid = 0;
        uint64_t address = 0;
        uint32_t bytes = 0;
    };
    uint32_t magic = 0, version = 0, build = 0, kind = 0, code = 0, paramCount = 0;
    uint64_t address = 0, params[2] = {}, time = 0;
    std::vector<Module> modules;
    std::vector<Thread> threads;
    std::vector<Stack> stacks;
    // Set when a record of type 0 and size 0 is the last thing in the file. Check it together with
    // ok: reads past the end give zeros and can look like an end record, but they also clear ok.
    bool ended = false;
    bool ok = true;

    // Parses everything at once: a fixed header of six 32-bit and four 64-bit fields (56 bytes),
    // then records made of a type, a size and that many bytes. The comma operator fixes the
    // left-to-right order of the reads, which function arguments would not.
    explicit CDump(const std::string& bytes) : m_bytes(bytes) {
        magic = U32(), version = U32(), build = U32(), kind = U32(), code = U32(), paramCount = U32();
        address = U64(), params[0] = U64(), params[1] = U64(), time = U64();
        while (ok && m_pos < m_bytes.size()) {
            uint32_t type = U32(), size = U32();
            size_t start = m_pos;
            if (type == 0) {
                ended = size == 0 && m_pos == m_bytes.size();
                break;
            }
            if (type == 1) {
                Module m;
                m.base = U64(), m.size = U64();
                m.path = Text(U16());
                modules.push_back(m);
            } else if (type == 2) {
                Thread t;
                t.tid = U32();
                t.hasRegisters = U32() == 1;
                t.name = Text(U16());
                if (t.hasRegisters) {
                    for (uint64_t& r : t.regs) r = U64();
                    // Twelve more bytes follow the registers in the record. They are not kept, but
                    // they must be passed over or the size check below fails. A thread "Helper"
                    // with registers takes 4 + 4 + 2 + 6 + 144 + 12 = 172 bytes.
                    m_pos += 12;
                }
                threads.push_back(t);
            } else if (type == 3) {
                Stack s;
                s.tid = U32(), s.address = U64(), s.bytes = U32();
                // If the file is cut off inside these bytes, the position lands past the end, the
                // loop stops, and ended stays false.
                m_pos += s.bytes;
                stacks.push_back(s);
            }
            // The fields read must use up exactly the size the record states. A record of an
            // unknown type reads nothing, so it clears ok unless its size is 0, and a cleared ok
            // stops the loop.
            ok = ok && m_pos == start + size;
            m_pos = start + size;
        }
    }

private:
    // A reference, not a copy: the string has to live as long as anything reads through it. The
    // callers keep the dump in a local variable for that.
    const std::string& m_bytes;
    size_t m_pos = 0;

    // Reads an unsigned number with its lowest byte first. A read past the end clears ok, moves to
    // the end and returns 0, so the parser needs no check after each field and still comes to a
    // stop.
    uint64_t Le(unsigned bytes) {
        if (m_pos + bytes > m_bytes.size()) {
            ok = false;
            m_pos = m_bytes.size();
            return 0;
        }
        uint64_t value = 0;
        // The cast to uint8_t comes first because a plain char of 0x80 or more is negative here
        // and would fill the higher bytes with ones. The bytes "THDM" (54 48 44 4D) become
        // 0x4D444854, the magic that DumpRecordsTheException expects.
        for (unsigned i = 0; i < bytes; ++i) value |= (uint64_t)(uint8_t)m_bytes[m_pos + i] << (8 * i);
        m_pos += bytes;
        return value;
    }
    uint16_t U16() { return (uint16_t)Le(2); }
    uint32_t U32() { return (uint32_t)Le(4); }
    uint64_t U64() { return Le(8); }
    // A length that runs past the end gives an empty text, yet the position still moves on by the
    // full length, so the size check sees the length the file claimed.
    std::string Text(unsigned bytes) {
        std::string text = m_pos + bytes <= m_bytes.size() ? m_bytes.substr(m_pos, bytes) : "";
        m_pos += bytes;
        return text;
    }
};

} // namespace

// Outside the anonymous namespace, so that the tests' own frames carry exported names in the trace.
class ErrDumpTest : public ::testing::Test {
protected:
    // mkdtemp replaces the X's in place, so the array must be writable, and gives the test a new
    // folder of its own. A log left by one test can then not satisfy another.
    void SetUp() override {
        char folder[] = "/tmp/ErrDumpTest.XXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        m_dir = folder;
    }
    void TearDown() override {
        // The overload with an error code does not throw, so a folder that cannot be removed does
        // not fail the test.
        std::error_code error;
        std::filesystem::remove_all(m_dir, error);
    }

    // Runs in the child only: the folders are set once per process, so the parent never sets them.
    void UseFolders() const {
        std::u16string dir = OsTestWide(m_dir);
        OsSetLogDir(dir.c_str());
        ErrorDumpSetDir(dir.c_str());
        LogQueueCreate(0);
    }

    // Read by the parent after EXPECT_EXIT has returned, when the child has already ended and its
    // files are complete.
    std::string Log() const { return ReadFile(m_dir + "/Corvane.log"); }
    std::string Dump() const { return ReadFile(m_dir + "/Crash.dmp"); }

    std::string m_dir;
};

// EXPECT_EXIT runs the block in a child process and matches its standard error, where lines end in
// "\n"; the log file has "\r\n". The child asks for 0x7FFFFFFF bytes to break the size assertion
// in MemAlloc. The line feed inside the added section's text is expected back as a space.
TEST_F(ErrDumpTest, AssertionReportHasTheSectionsInOrder) {
    EXPECT_EXIT(
        {
            UseFolders();
            LogMsg(LOG_ERROR, "a line logged before the crash");
            ErrorDumpAddSection("Game Context", "level 3\nzone 5");
            MemAlloc(0x7FFFFFFF, 0, __FILE__, __LINE__);
        },
        ::testing::ExitedWithCode(1), "Assertion: bytes < MAX_ALLOC\nBase/Rtl/Mem.cpp\\([0-9]+\\)");

    std::string report = Log();
    const char* order[] = {
        "*--> Crash <--*\r\nAssertion: bytes < MAX_ALLOC\r\nBase/Rtl/Mem.cpp(",
        "App: Vq\r\nBaseAddr: ",
        "ProgramId: 1\r\nBuild: 38153\r\nWhen: ",
        "Flags: 0\r\nDumpFile: Crash.dmp\r\n\r\n",
        "*--> System <--*\r\nName: ",
        "*--> DllList <--*\r\n",
        "*--> Thread 0x",
        "*--> Code <--*\r\n",
        "*--> Trace <--*\r\n",
        "*--> Stack <--*\r\n",
        "*--> Error Logs <--*\r\n(2) a line logged before the crash\r\n\r\n",
        "*--> Game Context <--*\r\nlevel 3 zone 5\r\n",
    };
    size_t at = 0;
    for (const char* part : order) {
        SCOPED_TRACE(part);
        // The search starts where the previous part was found, so a part that appears only earlier
        // in the report fails. This checks the order as well as the presence.
        size_t found = report.find(part, at);
        ASSERT_NE(found, std::string::npos);
        at = found;
    }
    // Only "\r\n" ends a line.
    for (size_t i = report.find('\n'); i != std::string::npos; i = report.find('\n', i + 1))
        ASSERT_EQ(report[i - 1], '\r') << "lone line feed at " << i;

    // The trace starts in AssertFail and walks real frames up into this test.
    std::string trace = Section(report, "Trace");
    EXPECT_NE(trace.find("AssertFail"), std::string::npos) << trace;
    EXPECT_NE(trace.find("MemAlloc"), std::string::npos) << trace;
    EXPECT_NE(trace.find("TestBody"), std::string::npos) << trace;
    EXPECT_TRUE(
        std::regex_search(trace, std::regex("^Pc:[0-9a-f]{16} Fr:[0-9a-f]{16} Rt:[0-9a-f]{16} Arg:")));

    // The heading contains the thread's number, which the parent does not know, so Section cannot
    // be asked for it. The text runs to the end of the report; the loop above has made sure that
    // the heading exists.
    std::string thread = report.substr(report.find("*--> Thread 0x"));
    EXPECT_TRUE(
        std::regex_search(thread, std::regex("rax=[0-9a-f]{16} rbx=[0-9a-f]{16} rcx=[0-9a-f]{16} rdx=")));
    EXPECT_TRUE(
        std::regex_search(thread, std::regex("r14=[0-9a-f]{16} r15=[0-9a-f]{16}\r\nrip=[0-9a-f]{16} rsp=")));
    EXPECT_TRUE(
        std::regex_search(thread, std::regex("cs=[0-9a-f]{4} ss=[0-9a-f]{4} ds=[0-9a-f]{4} es=[0-9a-f]{4} "
                                             "fs=[0-9a-f]{4} gs=[0-9a-f]{4} efl=[0-9a-f]{8}\r\n")));
    EXPECT_TRUE(
        std::regex_search(Section(report, "Stack"), std::regex("^[0-9A-F]{16}  [0-9a-f]{16} [0-9a-f]{16} ")));
    EXPECT_NE(Section(report, "DllList").find(" - /"), std::string::npos);

    // The expected system data is asked for again here, as parent and child run on the same
    // machine. From a release such as "6.8.0-45" sscanf takes 6 and 8 and the report must show
    // "6.8".
    struct utsname system;
    ASSERT_EQ(uname(&system), 0);
    unsigned major = 0, minor = 0;
    sscanf(system.release, "%u.%u", &major, &minor);
    std::string systemSection = Section(report, "System");
    // rfind with position 0 can match at the very start and nowhere else, so this is a "starts
    // with" test. The other tests use the same form.
    EXPECT_EQ(systemSection.rfind(std::string("Name: ") + system.nodename + "\r\nIpAddr: ", 0), 0u)
        << systemSection;
    EXPECT_NE(systemSection.find("\r\nProcessors: " + std::to_string(sysconf(_SC_NPROCESSORS_ONLN)) + " ["),
              std::string::npos);
    EXPECT_TRUE(
        std::regex_search(systemSection, std::regex("Processors: \\d+ \\[.{12}:\\d+:\\d+:\\d+\\]\r\n")));
    EXPECT_NE(systemSection.find("OSVersion: " + std::to_string(major) + "." + std::to_string(minor) +
                                 " (64 bit)\r\n\r\n"),
              std::string::npos);

    // The report is dated; which date it shows (the clock's, in local time) is WhenIsTheLocalDateOfTheCrash's
    // part, on the fake clock.
    EXPECT_TRUE(std::regex_search(report, std::regex("\r\nWhen: \\d+/\\d+/\\d+ \\d\\d:\\d\\d:\\d\\d\r\n")));
}

TEST_F(ErrDumpTest, WhenIsTheLocalDateOfTheCrash) {
    // Instants in UTC seconds since 1970; the report shows them in local time, month/day/year.
    const time_t instants[] = {
        1709212455, // 2024-02-29 13:14:15, a leap day
        946684799,  // 1999-12-31 23:59:59
        4107542400, // 2100-03-01 00:00:00, after a century year without a leap day
        0,          // 1970-01-01 00:00:00
    };
    // Takes the offset from UTC that holds now, not the one that held at the instant under test.
    // In a zone one hour ahead, 1709212455 is expected as 2/29/2024 14:14:15. gmtime_r then splits
    // the shifted time without adding an offset a second time.
    time_t now = time(nullptr);
    struct tm nowLocal;
    localtime_r(&now, &nowLocal);
    for (time_t instant : instants) {
        time_t shifted = instant + nowLocal.tm_gmtoff; // the offset the report noted at start
        struct tm local;
        gmtime_r(&shifted, &local);
        char expected[64];
        // tm_mon counts from 0 and tm_year from 1900, so February 2024 arrives as 1 and 124.
        snprintf(expected, sizeof(expected), "\r\nWhen: %d/%d/%d %02d:%02d:%02d\r\n", local.tm_mon + 1,
                 local.tm_mday, local.tm_year + 1900, local.tm_hour, local.tm_min, local.tm_sec);
        SCOPED_TRACE(expected);
        // Reports are appended to the log, so the one from the previous round has to go first.
        // Otherwise this round could find an older report.
        std::filesystem::remove(m_dir + "/Corvane.log");
        // The fake clock is given 100-nanosecond steps since 1601. 11644473600 is the number of
        // seconds from 1601 to 1970, so the instant 0 becomes 116444736000000000.
        EXPECT_EXIT(
            {
                UseFolders();
                PlatClockFakeStart(0, ((uint64_t)instant + 11644473600ull) * 10000000ull);
                ASSERT_TEXT("when");
            },
            ::testing::ExitedWithCode(1), "Assertion: when");
        EXPECT_NE(Log().find(expected), std::string::npos) << Log().substr(0, 200);
    }
}

// Without a source path the report names the crash module's own source file but keeps the caller's
// line number, 77.
TEST_F(ErrDumpTest, NullSourcePathNamesTheCrashModule) {
    EXPECT_EXIT(
        {
            UseFolders();
            AssertFail("checked", nullptr, 77);
        },
        ::testing::ExitedWithCode(1), "Assertion: checked\nBase/Os/Win32/Exe/ErrDump/EdError.cpp\\(77\\)");
    EXPECT_NE(Log().find("Assertion: checked\r\nBase/Os/Win32/Exe/ErrDump/EdError.cpp(77)\r\n"),
              std::string::npos);
}

// A line is dropped when it equals one of the last four lines written. In the second case B, C, D
// and E stand before the second A, so A is written again; in the third case A is still among the
// last four and is dropped.
TEST_F(ErrDumpTest, ErrorLogsFoldRepeatedLines) {
    struct FoldCase {
        std::vector<const char*> logged;
        std::vector<const char*> written;
    };
    const FoldCase cases[] = {
        {{"A", "A", "A", "A", "A"}, {"A"}},                               // five in a row: once
        {{"A", "B", "C", "D", "E", "A"}, {"A", "B", "C", "D", "E", "A"}}, // back after four others
        {{"A", "B", "C", "D", "A", "B"}, {"A", "B", "C", "D"}},           // still among the last four
        {{"A", "B", "A", "C", "B", "D", "E", "F", "G", "A"}, {"A", "B", "C", "D", "E", "F", "G", "A"}},
        {{"", "A", ""}, {"A"}}, // empty lines never
    };
    for (const FoldCase& c : cases) {
        // The expected text runs from the heading to the blank line that closes the section, so a
        // missing, extra or misplaced line breaks the match.
        std::string expected = "*--> Error Logs <--*\r\n";
        for (const char* line : c.written) expected += std::string("(2) ") + line + "\r\n";
        expected += "\r\n";
        SCOPED_TRACE(expected);
        std::filesystem::remove(m_dir + "/Corvane.log");
        EXPECT_EXIT(
            {
                UseFolders();
                for (const char* line : c.logged) LogMsg(LOG_ERROR, "%s", line);
                ASSERT_TEXT("fold");
            },
            ::testing::ExitedWithCode(1), "Assertion: fold");
        EXPECT_NE(Log().find(expected), std::string::npos) << Log().substr(Log().find("*--> Error Logs"));
    }
}

// The added text of 0x90000 characters is longer than the whole report block of 0x80000. The
// report stops at 0x7FFFF characters, which leaves one for the terminator. The sections before the
// big one are complete, the big one is cut, and the one added after it does not appear.
TEST_F(ErrDumpTest, FullBlockCutsTheExtraSectionsAndStaysTerminated) {
    EXPECT_EXIT(
        {
            UseFolders();
            ErrorDumpAddSection("Big", std::string(0x90000, 'x').c_str());
            ErrorDumpAddSection("Late", "added after the big one");
            ASSERT_TEXT("full");
        },
        ::testing::ExitedWithCode(1), "Assertion: full");
    std::string report = Log();
    EXPECT_EQ(report.size(), 0x80000u - 1);
    EXPECT_EQ(report.find('\0'), std::string::npos);
    EXPECT_EQ(report.rfind("*--> Crash <--*\r\nAssertion: full\r\n", 0), 0u);
    EXPECT_NE(report.find("*--> Error Logs <--*\r\n"), std::string::npos);
    EXPECT_NE(report.find("*--> Big <--*\r\nxxxx"), std::string::npos);
    EXPECT_EQ(report.find("*--> Late <--*"), std::string::npos);
    EXPECT_EQ(report.back(), 'x');
}

// Forty sections come to 12,670 characters with their headings. The names and texts are temporary
// strings that are gone when each call returns, so the report can be right only if
// ErrorDumpAddSection copies them. The comparison with the end of the report also checks their
// order.
TEST_F(ErrDumpTest, ExtraSectionsSurviveTheirBufferGrowing) {
    EXPECT_EXIT(
        {
            UseFolders();
            for (int i = 0; i < 40; ++i)
                ErrorDumpAddSection(("S" + std::to_string(i)).c_str(),
                                    std::string(300, (char)('a' + i % 26)).c_str());
            ASSERT_TEXT("sections");
        },
        ::testing::ExitedWithCode(1), "Assertion: sections");
    std::string expected;
    for (int i = 0; i < 40; ++i)
        expected +=
            "*--> S" + std::to_string(i) + " <--*\r\n" + std::string(300, (char)('a' + i % 26)) + "\r\n";
    std::string report = Log();
    // Stops the test when the report is too short, because the subtraction below would wrap around
    // to a huge position.
    ASSERT_GE(report.size(), expected.size());
    EXPECT_EQ(report.substr(report.size() - expected.size()), expected);
}

// The cut counts characters, not bytes: the name has 201 characters, of which the accented letter
// and 127 a's remain. In the report the accented letter takes two bytes, so the line is 129 bytes
// long. The second child shows that an empty name takes the section away again.
TEST_F(ErrDumpTest, TheAccountSectionHoldsTheLastNameCutAt128Characters) {
    const std::u16string longName = u"\u00e9" + std::u16string(200, u'a');
    EXPECT_EXIT(
        {
            UseFolders();
            CrashSetAccountName(u"first@example.com");
            CrashSetAccountName(longName.c_str());
            ASSERT_TEXT("account");
        },
        ::testing::ExitedWithCode(1), "Assertion: account");
    std::string report = Log();
    EXPECT_EQ(report.find("first@example.com"), std::string::npos);
    EXPECT_NE(report.find("*--> Account <--*\r\n\xC3\xA9" + std::string(127, 'a') + "\r\n"), std::string::npos);
    EXPECT_EQ(report.find(std::string(128, 'a')), std::string::npos);

    EXPECT_EXIT(
        {
            UseFolders();
            CrashSetAccountName(u"first@example.com");
            CrashSetAccountName(u"");
            ASSERT_TEXT("no account");
        },
        ::testing::ExitedWithCode(1), "Assertion: no account");
    report = Log(); // the second report follows the first in the same log
    const size_t second = report.find("Assertion: no account");
    ASSERT_NE(second, std::string::npos);
    EXPECT_EQ(report.find("*--> Account <--*", second), std::string::npos);
}

TEST_F(ErrDumpTest, ReportAndDumpAreCreatedPrivate) {
    // An old dump readable by others is replaced by a new private file.
    std::string oldDump = m_dir + "/Crash.dmp";
    int fd = open(oldDump.c_str(), O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, "old", 3), 3);
    // The umask can remove bits from the mode given to open. fchmod sets 0644 regardless; with a
    // strict umask the old file could already be private and the test would show nothing.
    fchmod(fd, 0644);
    close(fd);
    EXPECT_EXIT(
        {
            UseFolders();
            ASSERT_TEXT("modes");
        },
        ::testing::ExitedWithCode(1), "Assertion: modes");
    EXPECT_EQ(FileMode(m_dir + "/Corvane.log"), 0600u);
    EXPECT_EQ(FileMode(oldDump), 0600u);
    // The dump begins with its magic instead of "old", so the file was rewritten and did not
    // merely get a new mode.
    EXPECT_EQ(Dump().substr(0, 4), "THDM");
}

// name labels the failing case and is also used in the checks: AccessViolationsSayWhatTheAccessWas
// picks the function by its first letter, and OtherExceptionsCarryTheirCodes expects it as the
// exception code.
struct FaultCase {
    const char* name;
    void (*crash)();
    int signal;
    const char* memoryLine; // null when the report has none
};

// The child must die of the original signal, so the process that started it still sees a crash
// after the report is written.
TEST_F(ErrDumpTest, AccessViolationsSayWhatTheAccessWas) {
    const FaultCase cases[] = {
        {"write", CrashWriteAt0x10, SIGSEGV, "Memory at address 0000000000000010 could not be written"},
        {"read", CrashReadAt0x10, SIGSEGV, "Memory at address 0000000000000010 could not be read"},
    };
    for (const FaultCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(m_dir + "/Corvane.log");
        EXPECT_EXIT(
            {
                UseFolders();
                c.crash();
            },
            ::testing::KilledBySignal(c.signal), std::string("Exception: c0000005\n") + c.memoryLine);
        std::string report = Log();
        EXPECT_EQ(report.rfind(
                      std::string("*--> Crash <--*\r\nException: c0000005 \r\n") + c.memoryLine + "\r\n", 0),
                  0u)
            << report.substr(0, 200);
        // rbx held the marker's address: its rows show the marker's bytes.
        char firstWord[17];
        uint64_t word;
        // Reads the marker's first eight bytes as a number, the way a row prints a word.
        // "MARKER-A" becomes 412d52454b52414d, with the last letter first because the lowest byte
        // comes first in memory.
        memcpy(&word, g_marker, 8);
        snprintf(firstWord, sizeof(firstWord), "%016llx", (unsigned long long)word);
        std::smatch row;
        ASSERT_TRUE(std::regex_search(report, row, std::regex("rbx \\+0 [0-9A-F]{16}  ([0-9a-f]{16}) ")));
        EXPECT_EQ(row[1].str(), firstWord);
        // Counts lines that begin with rbx. The register list also has an rbx, but in the middle
        // of its line, so it is not counted.
        EXPECT_EQ(Count(report, "\r\nrbx"), 6u);
        EXPECT_NE(Section(report, "Trace").find(c.name[0] == 'w' ? "CrashWriteAt0x10" : "CrashReadAt0x10"),
                  std::string::npos);
    }
}

// "App:" must come directly after the exception line, which shows that these exceptions have no
// line about a memory address.
TEST_F(ErrDumpTest, OtherExceptionsCarryTheirCodes) {
    const FaultCase cases[] = {
        {"c0000094", CrashDivideByZero, SIGFPE, nullptr},
        {"c000001d", CrashIllegalInstruction, SIGILL, nullptr},
        {"40000015", CrashAbort, SIGABRT, nullptr},
    };
    for (const FaultCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(m_dir + "/Corvane.log");
        EXPECT_EXIT(
            {
                UseFolders();
                c.crash();
            },
            ::testing::KilledBySignal(c.signal), std::string("Exception: ") + c.name);
        std::string report = Log();
        EXPECT_EQ(
            report.rfind(std::string("*--> Crash <--*\r\nException: ") + c.name + " \r\nApp: Vq\r\n", 0), 0u)
            << report.substr(0, 200);
        EXPECT_NE(report.find("*--> Error Logs <--*"), std::string::npos);
    }
}

// Mapping a page of an empty file succeeds, but reading it raises SIGBUS since no file data lies
// behind it. The system picks the address, so the pattern accepts whichever 16 digits come.
TEST_F(ErrDumpTest, BusErrorIsAnAccessViolation) {
    std::string empty = m_dir + "/empty";
    EXPECT_EXIT(
        {
            UseFolders();
            int fd = open(empty.c_str(), O_RDWR | O_CREAT, 0600);
            const char* page = (const char*)mmap(nullptr, 4096, PROT_READ, MAP_SHARED, fd, 0);
            volatile char byte = page[0];
            (void)byte;
        },
        ::testing::KilledBySignal(SIGBUS),
        "Exception: c0000005\nMemory at address [0-9A-F]{16} could not be read");
    EXPECT_NE(Log().find("Exception: c0000005 \r\nMemory at address "), std::string::npos);
}

// The signal is the same as for a bad access, but the code must be c00000fd and there must be no
// memory line. The registers and the trace are still there; only the rows of memory around the
// registers are left out.
TEST_F(ErrDumpTest, StackOverflowIsReportedWithoutRowsAroundRegisters) {
    EXPECT_EXIT(
        {
            UseFolders();
            CrashRecurse(0);
        },
        ::testing::KilledBySignal(SIGSEGV), "Exception: c00000fd");
    std::string report = Log();
    EXPECT_EQ(report.rfind("*--> Crash <--*\r\nException: c00000fd \r\nApp: Vq\r\n", 0), 0u)
        << report.substr(0, 200);
    EXPECT_NE(report.find("rip="), std::string::npos);
    EXPECT_FALSE(std::regex_search(report, AROUND_REGISTER_ROW));
    EXPECT_NE(Section(report, "Trace").find("CrashRecurse"), std::string::npos);
}

// Execution goes on after int3, so steps reaches 2 and the child exits with 7. The second
// breakpoint shows that the first did not use up the handling.
TEST_F(ErrDumpTest, BreakpointIsSkippedWithoutReport) {
    EXPECT_EXIT(
        {
            UseFolders();
            volatile int steps = 1;
            asm volatile("int3");
            steps = steps + 1;
            asm volatile("int3");
            _exit(steps == 2 ? 7 : 8);
        },
        ::testing::ExitedWithCode(7), "");
    EXPECT_EQ(Log(), "");
}

TEST_F(ErrDumpTest, DumpRecordsTheException) {
    EXPECT_EXIT(
        {
            UseFolders();
            CrashWriteAt0x10();
        },
        ::testing::KilledBySignal(SIGSEGV), "could not be written");
    std::string bytes = Dump();
    CDump dump(bytes);
    EXPECT_TRUE(dump.ok);
    EXPECT_TRUE(dump.ended);
    EXPECT_EQ(dump.magic, 0x4D444854u);
    EXPECT_EQ(dump.version, 1u);
    EXPECT_EQ(dump.build, 38153u);
    EXPECT_EQ(dump.kind, 1u);
    EXPECT_EQ(dump.code, 0xC0000005u);
    EXPECT_EQ(dump.paramCount, 2u);
    // The first parameter is 1 for a write, and the second is the address that was accessed.
    EXPECT_EQ(dump.params[0], 1u);
    EXPECT_EQ(dump.params[1], 0x10u);
    ASSERT_EQ(dump.threads.size(), 1u);
    const CDump::Thread& thread = dump.threads[0];
    EXPECT_TRUE(thread.hasRegisters);
    EXPECT_EQ(thread.regs[16], dump.address);                 // rip is the faulting instruction
    EXPECT_EQ(thread.regs[1], (uint64_t)(uintptr_t)g_marker); // rbx
    ASSERT_EQ(dump.stacks.size(), 1u);
    EXPECT_EQ(dump.stacks[0].address, thread.regs[7]); // from rsp
    EXPECT_GT(dump.stacks[0].bytes, 256u);
    // readlink does not add a terminator, so the array starts as zeros and its last byte is kept
    // back.
    char exe[4096] = {};
    ASSERT_GT(readlink("/proc/self/exe", exe, sizeof(exe) - 1), 0);
    bool listed = false;
    for (const CDump::Module& m : dump.modules) listed = listed || m.path == exe;
    EXPECT_TRUE(listed);
}

// A heap whose allocation functions return null, so the next MemAlloc fails. Its free and size
// functions still work, as blocks handed out before the switch may be released after it.
TEST_F(ErrDumpTest, OutOfMemoryOnTwoThreadsGivesOneReport) {
    static const MemHeap nullHeap = {
        [](size_t) -> void* { return nullptr; },
        [](void*, size_t) -> void* { return nullptr; },
        [](void* block) { free(block); },
        [](void* block) -> size_t { return malloc_usable_size(block); },
    };
    // A lambda, because a comma outside parentheses, as in the declaration of the two threads,
    // would split the block into several arguments of the EXPECT_EXIT macro.
    auto twoThreadsFail = [this] {
        UseFolders();
        std::atomic<bool> go{false};
        auto fail = [&go] {
            while (!go.load())
                ;
            MemAlloc(16, 0, "Fixture.cpp", 12);
        };
        // The threads are created before the heap is switched, since starting one needs memory.
        // They spin on go, so both run into the failure at nearly the same moment.
        std::thread first(fail), second(fail);
        MemSetHeap(&nullHeap);
        go.store(true);
        // If no report ended the process, the joins would return, the lambda would come to its
        // end, and EXPECT_EXIT would fail.
        first.join();
        second.join();
    };
    EXPECT_EXIT(twoThreadsFail(), ::testing::ExitedWithCode(1),
                "Assertion: Out of memory\nFixture.cpp\\(12\\)");
    std::string report = Log();
    EXPECT_EQ(Count(report, "*--> Crash <--*"), 1u);
    EXPECT_EQ(report.rfind("*--> Crash <--*\r\nAssertion: Out of memory\r\nFixture.cpp(12)\r\n", 0), 0u);
}

TEST_F(ErrDumpTest, DeadlockDumpShowsABlockedThreadAndGoesOn) {
    auto dumpBlockedHelper = [this] {
        UseFolders();
        std::mutex mutex;
        std::atomic<bool> entered{false};
        std::atomic<int> tid{0};
        // Taken before the helper starts, so the helper is certain to block in BlockedHelper.
        mutex.lock();
        std::thread helper([&] {
            // Stored before BlockedHelper sets entered, so once the loop below sees entered, the
            // number is valid.
            tid.store((int)gettid());
            BlockedHelper(&mutex, &entered);
        });
        // Wait until the helper sleeps in the lock.
        for (unsigned round = 0; round < 1000000; ++round) {
            if (entered.load()) {
                std::string state = ReadFile("/proc/self/task/" + std::to_string(tid.load()) + "/stat");
                // The file reads like "123 (name) S ...", and the name may itself contain a
                // parenthesis. The last ")" is therefore the one before the state, where S means
                // sleeping.
                size_t close = state.rfind(')');
                if (close != std::string::npos && state.compare(close, 4, ") S ") == 0) break;
            }
            sched_yield();
        }
        ErrorDumpThread list[] = {{helper.native_handle(), (uint32_t)tid.load(), u"Helper"}};
        // Unlike an assertion, this call returns. Unlocking and joining afterwards shows that the
        // helper was able to run on after it was stopped for the dump.
        bool written = ErrorDumpDeadlock(list, 1);
        mutex.unlock();
        helper.join();
        _exit(written ? 0 : 3);
    };
    EXPECT_EXIT(dumpBlockedHelper(), ::testing::ExitedWithCode(0), "");
    std::string report = Log();
    EXPECT_EQ(report.rfind("*--> Crash <--*\r\nCheck Deadlock\r\nApp: Vq\r\n", 0), 0u)
        << report.substr(0, 200);
    std::smatch heading;
    // The given name stands directly before "Thread 0x" in the heading. The captured hexadecimal
    // number is compared below with the thread number in the dump.
    ASSERT_TRUE(
        std::regex_search(report, heading, std::regex("\\*--> HelperThread 0x([0-9a-f]+) <--\\*\r\nrax=")));
    EXPECT_EQ(report.find("*--> Error Logs <--*"), std::string::npos);
    // The trace starts at the stopped thread's own instruction (it sleeps in the C library, whose frames
    // keep no frame pointers, so the frames above it are not asserted).
    std::smatch rip;
    ASSERT_TRUE(std::regex_search(report, rip, std::regex("\r\nrip=([0-9a-f]{16}) ")));
    EXPECT_EQ(Section(report, "Trace").rfind("Pc:" + rip[1].str() + " ", 0), 0u) << Section(report, "Trace");
    EXPECT_NE(Section(report, "Stack").find("  "), std::string::npos);

    std::string bytes = Dump();
    CDump dump(bytes);
    EXPECT_TRUE(dump.ok && dump.ended);
    EXPECT_EQ(dump.kind, 2u);
    ASSERT_EQ(dump.threads.size(), 1u);
    EXPECT_EQ(dump.threads[0].name, "Helper");
    EXPECT_EQ(dump.threads[0].tid, std::stoul(heading[1].str(), nullptr, 16));
    EXPECT_TRUE(dump.threads[0].hasRegisters);
    ASSERT_EQ(dump.stacks.size(), 1u);
    EXPECT_GT(dump.stacks[0].bytes, 0u);
}

// A relative folder is created beside the program, not in the current directory, and a backslash
// separates folders as a slash does. The second call also returns true but changes nothing: its
// folder is not created and the dump goes to the first.
TEST_F(ErrDumpTest, CrashFolderIsSetOnceAndRelativeToTheProgram) {
    char exe[4096] = {};
    ASSERT_GT(readlink("/proc/self/exe", exe, sizeof(exe) - 1), 0);
    std::string programDir = std::filesystem::path(exe).parent_path().string();
    // The process number keeps two test runs at the same time out of each other's folder.
    std::string relative = "ErrDumpTest-" + std::to_string(getpid());
    EXPECT_EXIT(
        {
            OsSetLogDir(OsTestWide(m_dir).c_str());
            bool first = ErrorDumpSetDir(OsTestWide(relative + "/deep\\er").c_str());
            bool second = ErrorDumpSetDir(OsTestWide(m_dir + "/other").c_str());
            ASSERT_TEXT(first && second ? "set" : "failed");
        },
        ::testing::ExitedWithCode(1), "Assertion: set");
    EXPECT_TRUE(std::filesystem::is_directory(programDir + "/" + relative + "/deep/er"));
    EXPECT_TRUE(std::filesystem::exists(programDir + "/" + relative + "/deep/er/Crash.dmp"));
    EXPECT_FALSE(std::filesystem::exists(m_dir + "/other"));
    std::error_code error;
    // This folder lies outside m_dir, so TearDown would leave it behind.
    std::filesystem::remove_all(programDir + "/" + relative, error);
}

namespace {

// Valid numbers are 0 to 9; 10 reads as null and setting it must do no harm. A text that is too
// long is cut to leave room for its terminator. These calls change the test process itself, not a
// child, so texts 3 and 8 stay changed for later tests.
TEST(ErrDumpText, TenTextsWithEnglishDefaults) {
    EXPECT_STREQ(ErrorDumpGetText(0), "&Send report to Corvane");
    EXPECT_STREQ(ErrorDumpGetText(9), "Sho&w details >>");
    EXPECT_EQ(ErrorDumpGetText(10), nullptr);
    ErrorDumpSetText(8, "Abbrechen:%u");
    EXPECT_STREQ(ErrorDumpGetText(8), "Abbrechen:%u");
    ErrorDumpSetText(10, "ignored");
    std::string longText(ERROR_DUMP_TEXT_CHARS + 10, 'y');
    ErrorDumpSetText(3, longText.c_str());
    EXPECT_EQ(strlen(ErrorDumpGetText(3)), ERROR_DUMP_TEXT_CHARS - 1);
}

} // namespace
