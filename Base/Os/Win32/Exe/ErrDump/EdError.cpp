// EdError.cpp: failed assertions, processor exceptions and the watchdog's thread dump: the report's steps
// in order, the crash folder and the crash dialog's texts.
#include "Base/Os/Win32/Exe/ErrDump/ErrDumpLocal.h"

#include "Base/Os/OsLogDir.h"
#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Mem.h"
#include "Base/Rtl/Path.h"
#include "Base/Rtl/Str.h"
#include "Platform/Debug/PlatException.h"
#include "Platform/Debug/PlatThreadSuspend.h"
#include "Platform/Kernel/PlatThread.h"
#include "Platform/Path/PlatPath.h"
#include "Platform/Process/PlatProcess.h"

#include <atomic>

static_assert(ERROR_DUMP_ACCESS_VIOLATION == PLAT_EXCEPTION_ACCESS_VIOLATION);
static_assert(ERROR_DUMP_INT_DIVIDE_BY_ZERO == PLAT_EXCEPTION_INT_DIVIDE_BY_ZERO);
static_assert(ERROR_DUMP_ILLEGAL_INSTRUCTION == PLAT_EXCEPTION_ILLEGAL_INSTRUCTION);
static_assert(ERROR_DUMP_STACK_OVERFLOW == PLAT_EXCEPTION_STACK_OVERFLOW);
static_assert(ERROR_DUMP_BREAKPOINT == PLAT_EXCEPTION_BREAKPOINT);
static_assert(ERROR_DUMP_ABORT == PLAT_EXCEPTION_ABORT);

namespace {

constexpr unsigned SUSPEND_WAIT_MS = 1000;

// The thread writing a report (its kernel id), 0 when none. A crash report keeps it until the process
// ends; a thread dump gives it back.
std::atomic<uint32_t> s_reportOwner{0};

enum ETake { TAKE_OWNED, TAKE_NESTED, TAKE_BUSY };

ETake TakeReport(bool wait) {
    const uint32_t self = EdCurrentTid();
    for (;;) {
        uint32_t owner = 0;
        if (s_reportOwner.compare_exchange_strong(owner, self)) return TAKE_OWNED;
        if (owner == self) return TAKE_NESTED;
        if (!wait) return TAKE_BUSY;
        // Another thread's report ends the process (or, for a thread dump, ends soon).
        PlatThreadSleep(10);
    }
}

void GiveBackReport() {
    s_reportOwner.store(0);
}

enum : unsigned { CRASH_DIR_EMPTY, CRASH_DIR_SETTING, CRASH_DIR_SET };
std::atomic<unsigned> s_crashDirState{CRASH_DIR_EMPTY};
wchar s_crashDir[ED_PATH_CHARS];

char s_texts[ERROR_DUMP_TEXTS][ERROR_DUMP_TEXT_CHARS] = {
    "&Send report to Corvane",
    "Don't send",
    ("A serious error has occurred that prevents the program from continuing to run; however, your help can "
     "help prevent this error from occurring in the future by reporting the error to Corvane. Please press "
     "the send button to report this error."),
    ("Your assistance in tracking this error is greatly appreciated, and your email address will not be used "
     "for any purpose other than in relation to this error report."),
    "&Please enter any notes you think might be helpful to solving this problem.",
    "&Include email reply address",
    "Your error log has been sent to Corvane. Your help is appreciated!",
    "An error prevented your email from being sent to Corvane!",
    "Cancel send:%u",
    "Sho&w details >>",
};

// folder joined with name (a separator added when the folder lacks one); false (dest empty) when the
// result does not fit.
bool CombinePath(wchar* dest, unsigned chars, const wchar* folder, const wchar* name) {
    unsigned folderChars = StrLen(folder);
    bool separator = folderChars && folder[folderChars - 1] != u'/' && folder[folderChars - 1] != u'\\';
    if (folderChars + (separator ? 1 : 0) + StrLen(name) >= chars) {
        dest[0] = 0;
        return false;
    }
    StrCopy(dest, folder, chars);
    if (separator) StrAppend(dest, u"/", chars);
    StrAppend(dest, name, chars);
    return true;
}

void SetLogPath(EdBlock* block) {
    wchar folder[ED_PATH_CHARS];
    if (OsGetLogDir(ED_PATH_CHARS, folder))
        CombinePath(block->logPath, ED_PATH_CHARS, folder, u"Corvane.log");
}

void SetDumpPath(EdBlock* block) {
    wchar folder[ED_PATH_CHARS];
    if (s_crashDirState.load(std::memory_order_acquire) == CRASH_DIR_SET)
        StrCopy(folder, s_crashDir, ED_PATH_CHARS);
    else if (!PlatPathGetProgramDir(folder, ED_PATH_CHARS))
        return;
    CombinePath(block->dumpPath, ED_PATH_CHARS, folder, u"Crash.dmp");
}

// The crash report's common tail: sections, dump and log, for an assertion or an exception.
void WriteCrashBody(EdBlock* block, const PlatContext& context, bool aroundRegisters,
                    const EdDumpCause& cause) {
    SetDumpPath(block);
    EdWriteAppSections(block);
    const uint32_t tid = EdCurrentTid();
    EdWriteThread(block, u"", tid, context, aroundRegisters);
    EdWriteErrorLogs(block);
    EdWriteExtraSections(block);
    EdDumpThread thread = {tid, u"", &context};
    EdWriteDump(block->dumpPath, cause, &thread, 1);
    EdAppendToLog(block);
}

// Why: every program gets its crash reports before main runs, whatever its start-up does later.
[[maybe_unused]] const bool s_installedAtStart = ErrorDumpInstall();

} // namespace

void ErrorDumpWrite(const char* expression, const char* path, int line, const PlatContext& context) {
    if (!path) path = __FILE__;
    char first[512], second[512];
    StrPrintf(first, sizeof(first), "Assertion: %s", expression);
    StrPrintf(second, sizeof(second), "%s(%d)", path, line);
    if (TakeReport(true) == TAKE_NESTED) {
        // An assertion inside this thread's own report: what was written so far is lost, the notice not.
        EdNotice(first, second);
        MemSetCrashing();
        PlatProcessExitNow(1);
    }
    EdBlock* block = EdBlockTake();
    if (block) {
        SetLogPath(block);
        EdHeading(block, "Crash");
        EdPrintf(block, "%s: %s\r\n%s(%d)\r\n", "Assertion", expression, path, line);
        EdDumpCause cause = {ED_DUMP_ASSERTION, 0, 0, {0, 0}, 0};
        WriteCrashBody(block, context, true, cause);
    }
    if (!EdShowDialog(block, "Assertion", path, (unsigned)line)) EdNotice(first, second);
    EdBlockRelease(block);
    MemSetCrashing();
    PlatProcessExitNow(1);
}

int ErrorDumpException(PlatExceptionPointers* pointers) {
    const PlatExceptionRecord& record = *pointers->record;
    if (record.code == PLAT_EXCEPTION_BREAKPOINT) {
        pointers->context->rip += 1;
        return PLAT_EXCEPTION_CONTINUE_EXECUTION;
    }
    // A fault inside this thread's own report: the signal's default action ends the process.
    if (TakeReport(true) == TAKE_NESTED) return PLAT_EXCEPTION_EXECUTE_HANDLER;

    const bool accessViolation = record.code == PLAT_EXCEPTION_ACCESS_VIOLATION && record.paramCount >= 2;
    char first[64], second[128] = "";
    StrPrintf(first, sizeof(first), "%s: %08x", "Exception", record.code);
    if (accessViolation)
        StrPrintf(second, sizeof(second), "Memory at address %p could not be %s", (void*)record.params[1],
                  record.params[0] ? "written" : "read");

    EdBlock* block = EdBlockTake();
    if (block) {
        SetLogPath(block);
        EdHeading(block, "Crash");
        EdPrintf(block, "%s: %08x %s\r\n", "Exception", record.code, "");
        if (accessViolation) EdPrintf(block, "%s\r\n", second);
        EdDumpCause cause = {ED_DUMP_EXCEPTION,
                             record.code,
                             record.address,
                             {record.params[0], record.params[1]},
                             record.paramCount};
        // Why: a stack overflow leaves registers pointing at the exhausted stack; the rows around them
        // add nothing.
        WriteCrashBody(block, *pointers->context, record.code != PLAT_EXCEPTION_STACK_OVERFLOW, cause);
    }
    if (!EdShowDialog(block, "Exception", __FILE__, __LINE__)) EdNotice(first, second[0] ? second : nullptr);
    EdBlockRelease(block);
    MemSetCrashing();
    return PLAT_EXCEPTION_EXECUTE_HANDLER;
}

int ErrorDumpFilter(PlatExceptionPointers* pointers) {
    return ErrorDumpException(pointers);
}

bool ErrorDumpDeadlock(const ErrorDumpThread* threads, unsigned count) {
    ASSERT(threads || !count);
    // Outside a crash, the figures noted at start-up can be brought up to date first.
    EdSectionsNote();
    if (TakeReport(false) != TAKE_OWNED) return false;
    EdBlock* block = EdBlockTake();
    if (!block) {
        GiveBackReport();
        return false;
    }
    SetLogPath(block);
    EdHeading(block, "Crash");
    EdPrintf(block, "%s\r\n", "Check Deadlock");
    SetDumpPath(block);
    EdWriteAppSections(block);

    // Why: the listed threads may hold any lock (the heap's included), so from here until they are
    // resumed nothing allocates; everything lives in the block.
    const unsigned stoppable = count < ED_MAX_THREADS ? count : ED_MAX_THREADS;
    const uint32_t self = PlatThreadCurrentTid();
    for (unsigned i = 0; i < stoppable; ++i) {
        block->slots[i] = -1;
        if (threads[i].tid == self) {
            PlatContextCapture(&block->contexts[i]);
            block->stopped[i] = true;
        } else {
            block->slots[i] = PlatThreadSuspendBegin(threads[i].thread);
        }
    }
    for (unsigned i = 0; i < stoppable; ++i)
        if (block->slots[i] >= 0)
            block->stopped[i] = PlatThreadSuspendWait(block->slots[i], SUSPEND_WAIT_MS, &block->contexts[i]);

    EdDumpThread dumpThreads[ED_MAX_THREADS];
    for (unsigned i = 0; i < count; ++i) {
        const ErrorDumpThread& t = threads[i];
        bool stopped = i < stoppable && block->stopped[i];
        if (stopped) {
            EdWriteThread(block, t.name, t.tid, block->contexts[i], true);
        } else {
            EdPrintf(block, "*--> %SThread %#x <--*\r\n", t.name ? t.name : u"", t.tid);
            EdPrintf(block, "The thread did not stop; no registers.\r\n\r\n");
        }
        if (i < stoppable) dumpThreads[i] = {t.tid, t.name, stopped ? &block->contexts[i] : nullptr};
    }
    EdDumpCause cause = {ED_DUMP_DEADLOCK, 0, 0, {0, 0}, 0};
    EdWriteDump(block->dumpPath, cause, dumpThreads, stoppable);
    for (unsigned i = 0; i < stoppable; ++i) PlatThreadSuspendEnd(block->slots[i]);

    EdAppendToLog(block);
    EdBlockRelease(block);
    GiveBackReport();
    return true;
}

bool ErrorDumpInstall() {
    EdSectionsNote();
    PlatExceptionSetFilter(ErrorDumpFilter);
    return PlatExceptionStackInstall();
}

bool ErrorDumpSetDir(const wchar* path) {
    ASSERT(path);
    unsigned state = CRASH_DIR_EMPTY;
    if (!s_crashDirState.compare_exchange_strong(state, CRASH_DIR_SETTING)) return true;
    bool fits;
    if (path[0] == u'/' || path[0] == u'\\') {
        fits = StrLen(path) < ED_PATH_CHARS;
        if (fits) StrCopy(s_crashDir, path, ED_PATH_CHARS);
    } else {
        wchar program[ED_PATH_CHARS];
        fits = PlatPathGetProgramDir(program, ED_PATH_CHARS) &&
               CombinePath(s_crashDir, ED_PATH_CHARS, program, path);
    }
    if (!fits) {
        s_crashDirState.store(CRASH_DIR_EMPTY);
        LogMsg(LOG_ERROR,
               "ErrorDumpSetDir: the folder '%S' does not fit in %u characters; the crash folder stays unset",
               PathShow(path).text, ED_PATH_CHARS - 1);
        return false;
    }
    bool made = PlatPathCreateDir(s_crashDir);
    s_crashDirState.store(CRASH_DIR_SET, std::memory_order_release);
    if (!made)
        LogMsg(LOG_ERROR, "ErrorDumpSetDir: cannot create '%S'; the crash folder is set without it",
               PathShow(s_crashDir).text);
    return made;
}

void ErrorDumpSetText(unsigned index, const char* text) {
    ASSERT(text);
    if (index < ERROR_DUMP_TEXTS) StrCopy(s_texts[index], text, ERROR_DUMP_TEXT_CHARS);
}

const char* ErrorDumpGetText(unsigned index) {
    return index < ERROR_DUMP_TEXTS ? s_texts[index] : nullptr;
}
