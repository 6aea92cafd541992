// Log.cpp: message dispatch to the handler slots, the kept-line list behind the queues, log-once and log
// files.
#include "Base/Rtl/Log.h"

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Assert.h"
#include "Base/Rtl/List.h"
#include "Base/Rtl/Mem.h"
#include "Base/Rtl/Str.h"
#include "Base/Rtl/StrAnsi.h"
#include "Base/Rtl/Time.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <new>

namespace {

// Indexed by severity, so the order must follow the severity values.
const char* const s_types[LOG_NUM_LOGTYPES] = {"Debug", "Perf", "Error", "Fatal"};

// The severity field of a queue's cursor.
constexpr unsigned CURSOR_MARKER = LOG_NUM_LOGTYPES;

constexpr uint32_t ONCE_WINDOW_MS = 10000;

} // namespace

// A kept line, or a queue's cursor (severity CURSOR_MARKER, empty text).
struct LogNode {
    TLink<LogNode> link;
    unsigned severity;
    unsigned returned; // cursor: the first line after it was answered by the last read
    // The text runs on past the declared element; NewWithText allocates the room.
    wchar text[1];
};

namespace {

struct LogOnceEntry {
    TLink<LogOnceEntry> link;
    const char* file;
    int line;
    uint32_t time;
    wchar text[1];
};

// One lock guards both lists, the files and the counts. It is recursive, so a thread holding it
// can enter again, and timed, for the bounded wait in LogVisitKept.
struct LogState {
    std::recursive_timed_mutex lock;
    LIST_DECLARE(LogNode, link) kept;
    LIST_DECLARE(LogOnceEntry, link) once;
    TArray<FILE*> files;
    unsigned queues = 0;
    unsigned keptLines = 0;
};

// Why: loggers may run during static initialisation and after static destruction began, so the state is
// made on first use and never destroyed.
LogState& State() {
    alignas(LogState) static unsigned char storage[sizeof(LogState)];
    static LogState* state = new (storage) LogState;
    return *state;
}

// Why: read on every message without the lock.
std::atomic<FLogHandler> s_handlers[4] = {};

// Longest system path of a log file, terminator included.
constexpr unsigned NATIVE_PATH_BYTES = 4096;

bool AsUtf8(const wchar* path, char* dest, unsigned destBytes) {
    // A path that does not fit is refused rather than cut, since a shortened path would name
    // another file.
    if (StrUtf8Bytes(path) > destBytes) return false;
    StrToUtf8(dest, path, destBytes);
    return true;
}

// Why: constant-initialised, so a conversion registered by another file's initialiser is never lost to the
// order in which files are initialised.
constinit std::atomic<FLogPathToNative> s_pathToNative{AsUtf8};

// Allocates the node and its text as one block: "abc" needs four characters, terminator included,
// after the fixed fields. Only the link and the text are set; the caller must fill in the other
// fields.
template <class T> T* NewWithText(const wchar* text) {
    unsigned chars = StrLen(text) + 1;
    T* node = new (MemAlloc(offsetof(T, text) + chars * sizeof(wchar), 0, __FILE__, __LINE__)) T;
    MemCopy(node->text, text, chars * sizeof(wchar));
    return node;
}

// The destructor of the link member takes the node out of its list, so callers need no separate
// unlink but must hold the lock if the node is linked.
template <class T> void FreeNode(T* node) {
    node->~T();
    MemFree(node);
}

// Handlers run in slot order without the log lock. A handler being removed can still be called by
// a thread that has already loaded its slot.
void Dispatch(unsigned severity, const wchar* text) {
    for (std::atomic<FLogHandler>& slot : s_handlers)
        if (FLogHandler handler = slot.load(std::memory_order_acquire)) handler(severity, text);
}

void CheckSeverity(unsigned severity) {
    // The first value rejected is also CURSOR_MARKER, so a message cannot pass for a cursor in the
    // kept list.
    if (!(severity < LOG_NUM_LOGTYPES)) ASSERT_TEXT("severity >= 0 && severity < LOG_NUM_LOGTYPES");
}

void FormatNarrow(wchar* text, const char* format, va_list args) {
    char narrow[LOG_MAX_CHARS + 1];
    StrPrintfV(narrow, arrsize(narrow), format, args);
    StrFromAnsi(text, narrow, LOG_MAX_CHARS + 1);
}

// Queues read forward from their cursors, so no queue can reach a line before the first one. With
// no cursor left, this empties the list.
void FreeLinesBeforeFirstCursor(LogState& s) {
    while (LogNode* head = s.kept.Head()) {
        if (head->severity == CURSOR_MARKER) break;
        FreeNode(head);
        --s.keptLines;
    }
}

// Drops the oldest line that no queue is still holding as its last answer.
void DropOldestLine(LogState& s) {
    // A cursor with returned set stands right before the line whose text its reader may still be
    // using. For cursor, A, B, the walk passes over A and frees B. If every line is held, nothing
    // is dropped and the count stays above the cap.
    bool held = false;
    for (LogNode* node = s.kept.Head(); node; node = s.kept.Next(node)) {
        if (node->severity == CURSOR_MARKER) {
            // Neighbouring cursors can hold the same line, so one that holds nothing must not
            // clear the flag.
            held |= node->returned != 0;
        } else if (held) {
            held = false;
        } else {
            FreeNode(node);
            --s.keptLines;
            return;
        }
    }
}

unsigned QueueHandler(unsigned severity, const wchar* text) {
    // One node serves all queues; it is built before the lock is taken to keep the locked part
    // short.
    LogNode* node = NewWithText<LogNode>(text);
    node->severity = severity;
    node->returned = 0;
    LogState& s = State();
    std::lock_guard<std::recursive_timed_mutex> guard(s.lock);
    s.kept.LinkTail(node);
    // Why: the queue the start-up keeps until shut-down is never read, so without a cap a long session
    // would keep every line it ever logged.
    if (++s.keptLines > LOG_MAX_KEPT_LINES) DropOldestLine(s);
    return 0;
}

unsigned FileHandler(unsigned severity, const wchar* text) {
    if (!(severity < arrsize(s_types))) ASSERT_TEXT("severity < arrsize(s_types)");
    // Four bytes for each character and the terminator, plus 16 for the prefix and newline; the
    // longest prefix, "Error: " or "Debug: ", takes 7.
    char line[4 * (LOG_MAX_CHARS + 1) + 16];
    StrPrintf(line, arrsize(line), "%s: %S\n", s_types[severity], text);
    LogState& s = State();
    std::lock_guard<std::recursive_timed_mutex> guard(s.lock);
    for (unsigned i = 0; i < s.files.Count(); ++i) {
        fputs(line, s.files[i]);
        // Flushed after each line, so that lines already logged are not lost in the stdio buffer
        // if the process dies.
        fflush(s.files[i]);
    }
    return 0;
}

bool IsSuppressed(LogState& s, const char* file, int line, const wchar* text) {
    uint32_t now = TimeGetMs();
    while (LogOnceEntry* oldest = s.once.Head()) {
        // Entries are appended in time order, so the first recent one ends the purge. Unsigned
        // subtraction survives a wrap of the clock: from 0xFFFFFF00 to 0x100 gives 512 ms.
        if (now - oldest->time < ONCE_WINDOW_MS) break;
        FreeNode(oldest);
    }
    // The file is matched by pointer, the text by content. A match does not renew the entry's
    // time, so a steadily repeated message gets through again once 10,000 ms have passed since it
    // was last let through.
    for (LogOnceEntry* e = s.once.Head(); e; e = s.once.Next(e))
        if (e->file == file && e->line == line && !StrCmp(e->text, text, LOG_MAX_CHARS + 1)) return true;
    LogOnceEntry* entry = NewWithText<LogOnceEntry>(text);
    entry->file = file;
    entry->line = line;
    entry->time = now;
    s.once.LinkTail(entry);
    return false;
}

void DispatchOnce(unsigned severity, const char* file, int line, const wchar* text) {
    LogState& s = State();
    bool suppressed;
    {
        std::lock_guard<std::recursive_timed_mutex> guard(s.lock);
        suppressed = IsSuppressed(s, file, line, text);
    }
    // The lock is released before the handlers run. The entry is already recorded, so the same
    // message from another thread is suppressed meanwhile.
    if (!suppressed) Dispatch(severity, text);
}

} // namespace

void LogMsg(unsigned severity, const char* format, ...) {
    ASSERT(format);
    CheckSeverity(severity);
    wchar text[LOG_MAX_CHARS + 1];
    va_list args;
    va_start(args, format);
    FormatNarrow(text, format, args);
    va_end(args);
    Dispatch(severity, text);
}

void LogMsg(unsigned severity, const wchar* format, ...) {
    va_list args;
    va_start(args, format);
    LogMsgV(severity, format, args);
    va_end(args);
}

void LogMsgV(unsigned severity, const wchar* format, va_list args) {
    ASSERT(format);
    CheckSeverity(severity);
    wchar text[LOG_MAX_CHARS + 1];
    StrPrintfV(text, arrsize(text), format, args);
    Dispatch(severity, text);
}

void LogMsgOnce(unsigned severity, const char* file, int line, const char* format, ...) {
    ASSERT(format);
    CheckSeverity(severity);
    wchar text[LOG_MAX_CHARS + 1];
    va_list args;
    va_start(args, format);
    FormatNarrow(text, format, args);
    va_end(args);
    DispatchOnce(severity, file, line, text);
}

void LogMsgOnce(unsigned severity, const char* file, int line, const wchar* format, ...) {
    ASSERT(format);
    CheckSeverity(severity);
    wchar text[LOG_MAX_CHARS + 1];
    va_list args;
    va_start(args, format);
    StrPrintfV(text, arrsize(text), format, args);
    va_end(args);
    DispatchOnce(severity, file, line, text);
}

// Takes the first empty slot; when all four are taken, the handler is not installed.
void LogAddHandler(FLogHandler handler) {
    for (std::atomic<FLogHandler>& slot : s_handlers) {
        // Set afresh for each slot, because a failed exchange overwrites it with the handler it
        // found.
        FLogHandler empty = nullptr;
        if (slot.compare_exchange_strong(empty, handler)) return;
    }
}

void LogRemoveHandler(FLogHandler handler) {
    for (std::atomic<FLogHandler>& slot : s_handlers) {
        FLogHandler installed = handler;
        if (slot.compare_exchange_strong(installed, nullptr)) return;
    }
}

LogQueue LogQueueCreate(unsigned flags) {
    LogNode* cursor = NewWithText<LogNode>(u"");
    cursor->severity = CURSOR_MARKER;
    cursor->returned = 0;
    LogState& s = State();
    std::lock_guard<std::recursive_timed_mutex> guard(s.lock);
    // From the head, the queue also reads lines already kept for others; from the tail, only those
    // logged later.
    if (flags & LOG_QUEUE_FROM_HEAD)
        s.kept.LinkHead(cursor);
    else
        s.kept.LinkTail(cursor);
    // A single handler feeds every queue, so only the first queue installs it; a second
    // installation would keep each line twice.
    if (++s.queues == 1) LogAddHandler(QueueHandler);
    return cursor;
}

// The cursor stays just before the line it last answered, which keeps that text alive until this
// queue's next read or its destruction. With cursor, A, B, the first read answers A; the second
// steps over A, moves the cursor before B, frees A if no other cursor precedes it, and answers B.
const wchar* LogQueueRead(LogQueue node, unsigned* severity) {
    ASSERT(node);
    LogState& s = State();
    std::lock_guard<std::recursive_timed_mutex> guard(s.lock);
    LogNode* found = s.kept.Next(node);
    bool skipReturned = node->returned != 0;
    for (; found; found = s.kept.Next(found)) {
        if (found->severity == CURSOR_MARKER) continue;
        if (!skipReturned) break;
        skipReturned = false;
    }
    // With no line found, the null position puts the cursor at the tail. The move must precede the
    // clean-up, which frees only what lies before the first cursor.
    s.kept.Link(node, LIST_LINK_BEFORE, found);
    FreeLinesBeforeFirstCursor(s);
    if (!found) {
        *severity = CURSOR_MARKER;
        // Nothing is held now, so the next read must not skip the first new line.
        node->returned = 0;
        return nullptr;
    }
    *severity = found->severity;
    node->returned = 1;
    return found->text;
}

void LogQueueDestroy(LogQueue logQ) {
    ASSERT(logQ);
    LogState& s = State();
    std::lock_guard<std::recursive_timed_mutex> guard(s.lock);
    // The cursor goes first, so that the lines it alone was keeping can be freed next.
    FreeNode(logQ);
    FreeLinesBeforeFirstCursor(s);
    if (--s.queues == 0) LogRemoveHandler(QueueHandler);
}

namespace {

unsigned OpenFile(const wchar* path, const char* mode) {
    char native[NATIVE_PATH_BYTES];
    // The pointer is never null, since LogSetPathToNative puts AsUtf8 in place of null.
    if (!s_pathToNative.load(std::memory_order_acquire)(path, native, sizeof(native))) return 0;
    FILE* file = fopen(native, mode);
    if (!file) return 0;
    LogState& s = State();
    std::lock_guard<std::recursive_timed_mutex> guard(s.lock);
    s.files.Add(file);
    if (s.files.Count() == 1) LogAddHandler(FileHandler);
    // File numbers start at 1, leaving 0 to report failure.
    return s.files.Count();
}

} // namespace

unsigned LogFileOpen(const wchar* path) {
    return OpenFile(path, "w");
}

unsigned LogFileAppend(const wchar* path) {
    return OpenFile(path, "a");
}

void LogSetPathToNative(FLogPathToNative convert) {
    s_pathToNative.store(convert ? convert : AsUtf8, std::memory_order_release);
}

void LogFileClose(unsigned number) {
    LogState& s = State();
    std::lock_guard<std::recursive_timed_mutex> guard(s.lock);
    unsigned count = s.files.Count();
    if (number < 1 || number > count) return;
    FILE* file = s.files[number - 1];
    // The last file fills the gap, so numbers stay 1 to count: with three open, closing 1 makes
    // the former 3 number 1.
    s.files[number - 1] = s.files[count - 1];
    s.files.Trim(count - 1);
    // Closed under the lock, so FileHandler cannot be writing to it at that moment.
    fclose(file);
    if (count == 1) LogRemoveHandler(FileHandler);
}

// Gives up with false if the lock is not free within waitMs. The lock is held during the visits,
// so visit delays other threads that need it and must copy any text it wants to keep.
bool LogVisitKept(void (*visit)(void* param, unsigned severity, const wchar* text), void* param,
                  unsigned waitMs) {
    LogState& s = State();
    if (!s.lock.try_lock_for(std::chrono::milliseconds(waitMs))) return false;
    for (LogNode* node = s.kept.Head(); node; node = s.kept.Next(node))
        if (node->severity != CURSOR_MARKER) visit(param, node->severity, node->text);
    s.lock.unlock();
    return true;
}

const char* LogTypeName(unsigned severity) {
    return severity < LOG_NUM_LOGTYPES ? s_types[severity] : "";
}
