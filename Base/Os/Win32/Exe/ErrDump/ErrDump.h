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

// The same for a section known only when the crash happens (a filter that runs before the report): kept
// in a fixed buffer, cut at ED_CRASH_SECTION_BYTES, without the heap or a lock; async-signal-safe.
constexpr unsigned ED_CRASH_SECTION_BYTES = 1024;
void ErrorDumpSetCrashSection(const char* title, const char* text);

// The player's account name for the section "Account" of every later report: at most CRASH_ACCOUNT_CHARS
// characters are kept, as UTF-8; an empty name drops the section. Replaces the name before. Copied; any
// thread (not a signal handler).
constexpr unsigned CRASH_ACCOUNT_CHARS = 128;
void CrashSetAccountName(const wchar* name);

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

// ---- Crash dialog and report mail ---------------------------------------------------------------------

// Shows the crash dialog modally on the native window kit: the player may add notes, choose whether the
// reply address goes with the report, and mail it (crashText, its area textCapacity bytes long, also
// carries the mail's parameters at its end; see ErrorMailSend). caption is the executable's file name,
// label "Assertion" or "Exception". 0 when it cannot be shown (no display); else 1 when the report was
// sent, 2 when the player closed it otherwise. The calling thread; not while another kit loop runs.
unsigned ErrorDumpDialog(const char* caption, const char* label, const char* sourcePath, unsigned line,
                         unsigned textCapacity, char* crashText);
// The player's e-mail address for the report's reply section (at most 127 characters kept). Any thread.
void ErrorDumpSetReplyAddress(const wchar* address);
// The mail server "host:port" (a host alone means port 25): the setting "CrashMailServer" of the
// product's registry key, else the built-in server. Cut to bytes - 1. Not for signal handlers.
void ErrorDumpGetMailServer(char* dest, unsigned bytes);

// What a report mail carries.
struct ErrorMailReport {
    const char* caption;    // the executable's file name
    const char* label;      // "Assertion" or "Exception"
    const char* sourcePath; // its file name part goes into the subject
    unsigned line;
    const char* notes;     // the player's notes, UTF-8; empty for none
    unsigned textCapacity; // bytes of the crash text's area
    char* crashText;       // terminated; its area's last bytes become the mail's parameters
};
struct ErrorMail;
typedef ErrorMail* HErrorMail;
// Mails the report over SMTP to server ("host:port"; a port other than 25 gets the one-byte selector),
// with TLS when the server offers it, through the I/O layer's host lookup and sockets (so it starts the
// layer); every step of the dialogue ends by timeoutMs after the start. The
// mail's parameters are carved from the last bytes of the crash text's area, which cuts the text there;
// the caller leaves the area alone until ErrorMailClose. With runHere the mail goes out on the calling
// thread, *code gets 0 (sent) or 1 (failed) and the answer is null; otherwise a thread sends it and the
// answer is its handle (null, *code 1, when it cannot be started or the area is too small). Any thread.
HErrorMail ErrorMailSend(const ErrorMailReport& report, const char* server, unsigned timeoutMs, bool runHere,
                         bool includeReplyAddress, unsigned* code);
// True when the mail thread has finished, with its code (0 sent, 1 failed).
bool ErrorMailIsDone(HErrorMail mail, unsigned* code);
// Stops a mail still going (the thread's wait ends at once and it closes its socket), waits for the thread
// and frees the handle; null is ignored.
void ErrorMailClose(HErrorMail mail);
