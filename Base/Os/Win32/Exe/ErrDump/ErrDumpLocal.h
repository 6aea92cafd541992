// ErrDumpLocal.h: what the crash-report files share: the crash text block, its writer, the sections and
// the dump.
#pragma once

#include "Base/Os/Win32/Exe/ErrDump/ErrDump.h"
#include "Platform/Debug/PlatContext.h"

constexpr unsigned ED_TEXT_BYTES = 0x80000;
constexpr unsigned ED_PATH_CHARS = 260;
constexpr unsigned ED_RING_TEXTS = 4;
constexpr unsigned ED_RING_CHARS = 1024; // a log line holds at most 1,023 characters
constexpr unsigned ED_MAX_THREADS = 64;  // threads a deadlock dump stops

// The crash text block: pages straight from the system, never the heap, which may be what failed.
struct EdBlock {
    uint32_t used;                // text bytes written so far
    wchar logPath[ED_PATH_CHARS]; // log folder combined with "Corvane.log"
    char text[ED_TEXT_BYTES];     // always terminated
    char spare;                   // stays 0
    // Working storage of one report, kept here so that no step needs the heap or a large stack.
    wchar dumpPath[ED_PATH_CHARS];            // crash folder combined with "Crash.dmp"
    wchar ring[ED_RING_TEXTS][ED_RING_CHARS]; // the last texts written in "Error Logs"
    unsigned ringNext;
    PlatContext contexts[ED_MAX_THREADS]; // registers of the threads a deadlock dump stopped
    bool stopped[ED_MAX_THREADS];
    int slots[ED_MAX_THREADS];
};

// EdText.cpp
EdBlock* EdBlockTake();              // zeroed block; null when the system has no pages left
void EdBlockRelease(EdBlock* block); // null is ignored
// Formats at the end of the text within the room left (cut, always terminated); lone line feeds become
// spaces so that only "\r\n" ends lines. Legacy conventions: %S takes wide text.
void EdPrintf(EdBlock* block, const char* format, ...);
void EdAppend(EdBlock* block, const char* text, uint32_t bytes); // the same for raw text
void EdHeading(EdBlock* block, const char* name);                // "*--> name <--*\r\n"
uint32_t EdRoom(const EdBlock* block);                           // bytes that still fit
void EdAppendToLog(const EdBlock* block);             // appends the text to logPath; failures are ignored
void EdNotice(const char* first, const char* second); // the two-line notice on stderr

// EdSections.cpp
void EdSectionsNote(); // figures noted outside the crash path (addresses, time zone, executable base)
void EdWriteAppSections(EdBlock* block); // application, system and module sections
void EdWriteThread(EdBlock* block, const wchar* name, uint32_t tid, const PlatContext& context,
                   bool aroundRegisters);
void EdWriteErrorLogs(EdBlock* block);
void EdWriteExtraSections(EdBlock* block);
uint32_t EdCurrentTid();

// EdDialog.cpp: shows the crash dialog for the report in the block when a display exists (not a headless
// window system); false when it was not shown, so that the caller gives the notice on stderr instead.
bool EdShowDialog(EdBlock* block, const char* label, const char* sourcePath, unsigned line);

// EdDump.cpp: the program's own dump record; see the format at the top of EdDump.cpp.
enum EdDumpKind : uint32_t { ED_DUMP_ASSERTION = 0, ED_DUMP_EXCEPTION = 1, ED_DUMP_DEADLOCK = 2 };
struct EdDumpThread {
    uint32_t tid;
    const wchar* name;
    const PlatContext* context; // null: the thread did not stop
};
struct EdDumpCause {
    EdDumpKind kind;
    uint32_t code;      // exception code, 0 otherwise
    uint64_t address;   // instruction address of the exception, 0 otherwise
    uint64_t params[2]; // access violation: write flag and address accessed
    uint32_t paramCount;
};
bool EdWriteDump(const wchar* path, const EdDumpCause& cause, const EdDumpThread* threads, unsigned count);

// Test seam: the message box that tells the player how the mail went (null: the system's).
typedef bool (*FEdMessageBox)(const char* titleUtf8, const char* textUtf8);
void EdSetMessageBox(FEdMessageBox proc);
