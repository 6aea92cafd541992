// ChatLogDump.cpp: the dump of the chat log: the shown lines decoded into "ChatDumps\vq%03u.txt" of the
// user data folder, the next number after the highest one there.
#include "Vq/Chat/ChatLogLocal.h"

#include "Base/Os/Win32/OsPath.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Path.h"
#include "Base/Rtl/Str.h"
#include "Engine/Text/Text.h"
#include "Vq/Comm/CommCli.h"

#include <bitset>
#include <vector>

namespace {

constexpr unsigned CHAT_DUMP_NUMBERS = 1000;
constexpr unsigned CHAT_DUMP_MIN_BASE_CHARS = 5; // "vq" and three digits
constexpr unsigned CHAT_TEXT_LINE_END = 2;
constexpr unsigned CHAT_TEXT_DUMP_WRITTEN = 37650;
constexpr unsigned CHAT_TEXT_DUMP_FULL = 37651;

enum ChatDumpPathResult : unsigned { CHAT_DUMP_PATH_OK = 0, CHAT_DUMP_NO_FOLDER = 1, CHAT_DUMP_FULL = 2 };

// The three digits before the extension of a dump's file name; false for a name that has none.
bool ChatDumpNumber(const wchar* path, unsigned* number) {
    const wchar* name = PathFindFileName(path);
    const wchar* extension = PathFindExtension(name);
    // Why: "vq001.txt" has five characters before its extension; a name needs at least that many.
    if ((unsigned)(extension - name) < CHAT_DUMP_MIN_BASE_CHARS) return false;
    unsigned value = 0;
    for (const wchar* digit = extension - 3; digit < extension; ++digit) {
        if (*digit < u'0' || *digit > u'9') return false;
        value = value * 10 + (unsigned)(*digit - u'0');
    }
    *number = value;
    return true;
}

// Picks the dump's file: the folder made, then the number after the highest one there, or the lowest free
// one once 999 exists.
ChatDumpPathResult ChatDumpMakePath(wchar* path, wchar* folder) {
    wchar userData[MAX_PATH];
    ChatLogUserDataPath(userData, MAX_PATH);
    PathCombine(folder, userData, u"ChatDumps", MAX_PATH);
    if (!userData[0] || PathCreateDirectory(folder, PATH_DIR_ALL_LEVELS)) {
        LogMsg(LOG_ERROR, u"ChatLogDump: the folder '%s' cannot be made; nothing written", folder);
        return CHAT_DUMP_NO_FOLDER;
    }
    std::bitset<CHAT_DUMP_NUMBERS> used;
    used.set(0);
    unsigned highest = 0;
    wchar pattern[MAX_PATH];
    PathCombine(pattern, folder, u"vq???.txt", MAX_PATH);
    TArray<PathFoundFile> files;
    PathFindFiles(&files, pattern, PATH_FIND_FILES);
    for (unsigned i = 0; i < files.Count(); ++i) {
        unsigned number;
        if (!ChatDumpNumber(files[i].path, &number)) continue;
        used.set(number);
        if (number > highest) highest = number;
    }
    unsigned next = highest + 1;
    if (next >= CHAT_DUMP_NUMBERS) {
        for (next = 0; next < CHAT_DUMP_NUMBERS && used.test(next); ++next) {
        }
        if (next >= CHAT_DUMP_NUMBERS) return CHAT_DUMP_FULL;
    }
    wchar name[16];
    StrPrintf(name, 16, u"vq%03u.txt", next);
    PathCombine(path, folder, name, MAX_PATH);
    return CHAT_DUMP_PATH_OK;
}

void ChatDumpShowPath(unsigned textId, const wchar* path) {
    wchar literal[MAX_PATH];
    TextCopyLiteral(literal, path, MAX_PATH);
    ChatLogShow(CHAT_TYPE_NOTICE, TextFormat(textId, TEXT_PARAM_STR1, (const wchar*)literal));
}

// The decode's result: the text with CR before each LF and its terminator, written to the next dump file.
void ChatDumpWrite(void*, const wchar* text) {
    wchar path[MAX_PATH], folder[MAX_PATH];
    switch (ChatDumpMakePath(path, folder)) {
    case CHAT_DUMP_NO_FOLDER:
        return;
    case CHAT_DUMP_FULL:
        ChatDumpShowPath(CHAT_TEXT_DUMP_FULL, folder);
        return;
    case CHAT_DUMP_PATH_OK:
        break;
    }
    std::vector<wchar> content;
    for (const wchar* ch = text; *ch; ++ch) {
        if (*ch == u'\n') content.push_back(u'\r');
        content.push_back(*ch);
    }
    content.push_back(0);
    unsigned error = 0;
    HFile file = FileOpen(path, FILE_OPEN_WRITE, &error);
    if (!file) {
        LogMsg(LOG_ERROR, u"ChatLogDump: '%s' cannot be created (error %u); nothing written", path, error);
        return;
    }
    // Little-endian UTF-16 as it stands in memory on this target; the bytes of every unit, the 0 included.
    FileWrite(file, content.data(), (unsigned)(content.size() * sizeof(wchar)));
    HandleClose(file);
    ChatDumpShowPath(CHAT_TEXT_DUMP_WRITTEN, path);
}

} // namespace

void ChatLogDump() {
    TArray<wchar> buffer;
    uint32_t position = 0, commType;
    while (const wchar* line = ChatLogGetLine(&position, &commType, nullptr)) {
        if (ChatTypeIsHidden(commType)) continue;
        TextAppendCoded(&buffer, line);
        TextAppend(&buffer, CHAT_TEXT_LINE_END);
        TextAppend(&buffer, CHAT_TEXT_LINE_END);
    }
    if (!buffer.Count()) return;
    TextDecode(buffer.Ptr(), ChatDumpWrite, nullptr);
}
