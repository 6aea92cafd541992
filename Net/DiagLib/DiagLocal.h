// DiagLocal.h: the pieces of the diagnostic's tests: the report text, the cancel signal, the line splitter
// of program output, the HTTP body, the programs run, and the seams of the tests.
#pragma once

#include "Base/Os/Win32/Exe/Exe.h"
#include "Net/DiagLib/Diag.h"
#include "Platform/Process/PlatChild.h"

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string>
#include <vector>

// The report: text appended under a lock by the test thread, the readers of program output and the
// connect attempts.
class CDiagText {
public:
    void Append(const char* data, size_t bytes);
    void Printf(const char* format, ...) __attribute__((format(printf, 2, 3)));
    std::string Text() const;

private:
    mutable std::mutex m_lock;
    std::string m_text;
};

// The cancel flag with the programs it ends, and the test event that asynchronous steps set when they
// are done.
class CDiagSignal {
public:
    void Cancel(); // sets the flag, ends every program registered, wakes every waiter
    bool Cancelled();
    // Registers a running program so that Cancel ends it; false (nothing registered) when already cancelled.
    bool AddChild(const PlatChild* child);
    void RemoveChild(const PlatChild* child);
    void SetTest();   // the test event
    void ClearTest(); // before a step starts: what earlier steps set late is not this step's answer
    // Waits up to ms for the test event, and also for the cancel flag when withCancel: true when the test
    // event came (it is cleared, as an auto-reset event).
    bool WaitTest(unsigned ms, bool withCancel);
    void Reset(); // clears the flag and the event

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    bool m_cancelled = false;
    bool m_test = false;
    std::vector<const PlatChild*> m_children;
};

// Program output cut at line ends: what is read goes into Space and Commit hands the complete lines (up to
// the last line end) to the report; a full block without a line end goes whole; Finish hands the rest.
class CDiagLineSplitter {
public:
    static constexpr unsigned BLOCK_BYTES = 8192;
    char* Space(unsigned* bytes); // where to read next, and how much fits
    void Commit(unsigned bytes, CDiagText* report);
    void Finish(CDiagText* report);

private:
    char m_block[BLOCK_BYTES];
    unsigned m_used = 0;
};

// The text between the first "<body>" and the first "</body>" after it, as an offset and length into
// data; false when either is missing.
bool DiagHttpBody(const char* data, size_t bytes, size_t* offset, size_t* length);

// The report as the file holds it: every "\n" becomes "\r\n"; every "\r" and zero byte is dropped.
std::string DiagReportForFile(const std::string& text);

// Runs argv (argv[0] searched on PATH; never through a shell), appending "*--> command <--*", then its
// output and error lines, then "'command' exit code N" when it ended by itself with a code other than 0;
// a program that cannot start appends "Exec() failed N" and the system's message. With cancel, cancelling
// ends the program. The caller's thread, which it blocks.
void DiagExecRun(const std::vector<std::string>& argv, CDiagText* report, CDiagSignal* cancel);
// DiagExecRun on a thread "Exec" of its own; the caller waits for it with ThreadWaitClose.
HThread DiagExecRunAsync(const std::vector<std::string>& argv, CDiagText* report, CDiagSignal* cancel);

// Test seams. The program a command test runs (test 0, 1 or 4; the trace's address is appended to its
// list); an empty list restores the system's tool.
void DiagSetCommand(unsigned test, const std::vector<std::string>& argv);
// The two ports of the connect test, in order (0, 0: 6112 and 80 again).
void DiagSetServerPorts(unsigned first, unsigned second);
// Called with every piece appended to a report, on the appending thread; null removes it.
typedef void (*FDiagAppendHook)(const char* data, size_t bytes);
void DiagSetAppendHook(FDiagAppendHook hook);
