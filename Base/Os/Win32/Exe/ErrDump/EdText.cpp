// EdText.cpp: the crash text block, the one writer every line of a report goes through, the append to
// the log file and the notice on stderr.
#include "Base/Os/Win32/Exe/ErrDump/ErrDumpLocal.h"

#include "Base/Rtl/Str.h"
#include "Platform/Debug/PlatDumpFile.h"
#include "Platform/File/PlatFile.h"
#include "Platform/Kernel/PlatMemory.h"
#include "Platform/Path/PlatPath.h"

#include <cstdarg>

namespace {

// Only "\r\n" may end a line of the report: a lone line feed from a caller's text becomes a space.
void FixLineFeeds(EdBlock* block, uint32_t from) {
    for (uint32_t i = from; i < block->used; ++i)
        if (block->text[i] == '\n' && (i == 0 || block->text[i - 1] != '\r')) block->text[i] = ' ';
}

} // namespace

EdBlock* EdBlockTake() {
    // Pages from the system come zeroed: the text starts empty and terminated.
    return static_cast<EdBlock*>(PlatVirtualAlloc(sizeof(EdBlock)));
}

void EdBlockRelease(EdBlock* block) {
    PlatVirtualFree(block, sizeof(EdBlock));
}

uint32_t EdRoom(const EdBlock* block) {
    return ED_TEXT_BYTES - 1 - block->used;
}

void EdPrintf(EdBlock* block, const char* format, ...) {
    uint32_t from = block->used;
    va_list args;
    va_start(args, format);
    StrPrintfV(block->text + from, ED_TEXT_BYTES - from, format, args);
    va_end(args);
    // Why: the formatter may stop short of its count (a malformed format keeps what came before it), so
    // the used length follows the text actually there.
    block->used = from + StrLen(block->text + from);
    FixLineFeeds(block, from);
}

void EdAppend(EdBlock* block, const char* text, uint32_t bytes) {
    uint32_t from = block->used;
    uint32_t count = bytes < EdRoom(block) ? bytes : EdRoom(block);
    uint32_t i = 0;
    for (; i < count && text[i]; ++i) block->text[from + i] = text[i];
    block->used = from + i;
    block->text[block->used] = 0;
    FixLineFeeds(block, from);
}

void EdHeading(EdBlock* block, const char* name) {
    EdPrintf(block, "*--> %s <--*\r\n", name);
}

void EdAppendToLog(const EdBlock* block) {
    char path[PLAT_PATH_NATIVE_BYTES];
    if (!PlatPathToNative(path, sizeof(path), block->logPath) || !path[0]) return;
    PlatDumpFile file;
    if (!PlatDumpFileOpen(&file, path, PLAT_DUMP_FILE_APPEND)) return;
    PlatDumpFileWrite(&file, block->text, block->used);
    PlatDumpFileClose(&file);
}

void EdNotice(const char* first, const char* second) {
    char text[1024];
    StrPrintf(text, sizeof(text), second ? "%s\n%s\n" : "%s\n", first, second);
    PlatFileWriteAll(PLAT_FILE_STDERR, text, StrLen(text));
}
