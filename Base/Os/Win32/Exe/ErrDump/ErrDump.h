// ErrDump.h: crash reports: failed assertions, processor exceptions and the watchdog's thread dump, written
// to "Corvane.log" in the log folder and to "Crash.dmp" in the crash folder.
#pragma once

#include "Base/Rtl/Types.h"

#include <pthread.h>

struct PlatContext;
struct PlatExceptionPointers;

// Exception codes of the reports, as processor exceptions arrive (signal in brackets).
constexpr uint32_t ERROR_DUMP_ACCESS_VIOLATION = 0xC0000005;    // SIGSEGV, SIGBUS
constexpr uint32_t ERROR_DUMP_INT_DIVIDE_BY_ZERO = 0xC0000094;  // SIGFPE
constexpr uint32_t ERROR_DUMP_ILLEGAL_INSTRUCTION = 0xC000001D; // SIGILL
constexpr uint32_t ERROR_DUMP_STACK_OVERFLOW = 0xC00000FD;      // SIGSEGV at the lower end of a stack
constexpr uint32_t ERROR_DUMP_BREAKPOINT = 0x80000003;          // SIGTRAP: skipped, never reported
constexpr uint32_t ERROR_DUMP_ABORT = 0x40000015;               // SIGABRT (abort()): a fatal application exit

// Installs the exception filter with the signal handlers and the calling thread's alternate stack, and
// notes the figures a report needs that cannot be had safely during a crash (the machine's addresses,
// the time zone's offset, the executable's load address). A static initialiser runs it before main; the
// I/O layer calls it again at start-up (later calls only refresh the addresses). False when the alternate
// stack could not be had. Not for signal handlers.
bool ErrorDumpInstall();

// The body of AssertFail: writes the report of a failed assertion with the registers captured in it,
// appends it to the log and ends the process with exit code 1. Never returns.
[[noreturn]] void ErrorDumpWrite(const char* expression, const char* path, int line,
                                 const PlatContext& context);

// Writes the report of a processor exception and answers the filter's verdict: a breakpoint is stepped
// over (continue execution) without a report; anything else is reported and answered "execute handler",
// after which the signal's default action ends the process. Runs on the faulting thread, without heap.
int ErrorDumpException(PlatExceptionPointers* pointers);

// The process's exception filter (installed by ErrorDumpInstall): ErrorDumpException.
int ErrorDumpFilter(PlatExceptionPointers* pointers);

// One thread of the watchdog's dump.
struct ErrorDumpThread {
    pthread_t thread;
    uint32_t tid;      // kernel thread id, shown in the section's heading
    const wchar* name; // shown before "Thread" in the heading; null reads as empty
};

// Thread dump: stops each listed thread, writes its section, resumes them all and appends the report to
// the log; the process goes on. At most 64 threads are stopped; a thread that does not stop within a
// second gets a heading and a note instead of its registers. False (nothing written) when another report
// is being written or no memory is left. Any thread but the listed ones.
bool ErrorDumpDeadlock(const ErrorDumpThread* threads, unsigned count);

// Adds "*--> title <--*" and text to the sections that every later report carries after "Error Logs".
// Both texts are copied; any thread (not a signal handler).
void ErrorDumpAddSection(const char* title, const char* text);

// Sets the crash folder (where "Crash.dmp" goes) once; later calls do nothing and answer true. A relative
// path is taken relative to the program's folder; the folder and its missing parents are created. False
// and logged when the path is too long (the folder stays unset) or the folder cannot be created (it is
// set all the same). Until it is set, the program's folder serves. Any thread (not a signal handler).
bool ErrorDumpSetDir(const wchar* path);

// Crash-dialog texts, indexes 0 to 9 (others ignored): copied, cut at ERROR_DUMP_TEXT_CHARS - 1. Set
// them at start-up, before other threads run.
constexpr unsigned ERROR_DUMP_TEXTS = 10;
constexpr unsigned ERROR_DUMP_TEXT_CHARS = 1024;
void ErrorDumpSetText(unsigned index, const char* text);
const char* ErrorDumpGetText(unsigned index); // null for an index above 9
