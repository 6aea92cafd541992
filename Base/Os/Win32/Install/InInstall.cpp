// InInstall.cpp: the installer texts, the installation's recorded values, and installing and
// uninstalling through the list of install items with its scope choice and rollback.
#include "Base/Os/Win32/Install/InLocal.h"

#include "Base/Os/Win32/OsAnsi.h"
#include "Base/Os/Win32/OsPatch.h"
#include "Base/Os/Win32/OsPath.h"
#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Path.h"
#include "Base/Rtl/Product.h"
#include "Base/Rtl/Str.h"
#include "Base/Rtl/StrAnsi.h"
#include "Platform/Path/PlatPath.h"
#include "Platform/Shell/PlatShell.h"
#include "Platform/System/PlatSystem.h"

namespace {

constexpr unsigned FOLDER_CHARS = 128;
constexpr unsigned NAME_CHARS = 256;
constexpr wchar MAKER_KEY[] = u"Software\\Corvane";

const char* s_texts[IN_TEXTS];
wchar s_displayName[NAME_CHARS];
wchar s_registryFolder[FOLDER_CHARS];

FInItemHook s_itemHook;
int s_allUsers = -1;
FInMessageBox s_messageBox;
FInFreeSpace s_freeSpace;
FInWritable s_writable;

// Where a value was found.
enum : unsigned { FOUND_NOWHERE = 0, FOUND_ALL_USERS = 1, FOUND_CURRENT_USER = 2 };

// The value of the registry folder: the current user's first, then all users'.
unsigned ReadString(const wchar* value, wchar* dest, unsigned chars) {
    const HRegKey roots[] = {RegKeyCurrentUser(), RegKeyLocalMachine()};
    const unsigned found[] = {FOUND_CURRENT_USER, FOUND_ALL_USERS};
    for (unsigned i = 0; i < 2; ++i) {
        HRegKey key = RegKeyOpen(roots[i], InRegistryFolder(), REG_KEY_READ);
        const bool read = RegGetString(key, value, chars, dest);
        RegKeyClose(key);
        if (read) return found[i];
    }
    dest[0] = 0;
    return FOUND_NOWHERE;
}

// Runs change on the registry folder of each root that holds "Path".
template <typename FChange> void WhereInstalled(FChange change) {
    const HRegKey roots[] = {RegKeyCurrentUser(), RegKeyLocalMachine()};
    for (HRegKey root : roots) {
        HRegKey key = RegKeyOpen(root, InRegistryFolder(), REG_KEY_ALL_ACCESS);
        wchar path[MAX_PATH];
        if (key && RegGetString(key, u"Path", MAX_PATH, path)) change(key);
        RegKeyClose(key);
    }
}

void StripFolderSlash(wchar* path) {
    unsigned length = StrLen(path);
    while (length > 1 && (path[length - 1] == u'\\' || path[length - 1] == u'/')) path[--length] = 0;
}

// A display text as a file name. Why: a localised name may hold a slash, which would make it a path.
void FileName(wchar* dest, unsigned chars, const char* text) {
    StrFromAnsi(dest, text, chars);
    for (wchar* at = dest; *at; ++at)
        if (*at == u'/' || *at == u'\\' || *at < 0x20) *at = u'-';
}

void Add(TArray<CInItem*>* items, CInItem* item) {
    items->Add(item);
}

// The launchers of one folder of the table below.
void AddLaunchers(TArray<CInItem*>* items, const wchar* program, unsigned shellFolder, unsigned flags,
                  bool productFolder) {
    char native[PLAT_PATH_NATIVE_BYTES];
    wchar folder[MAX_PATH], name[NAME_CHARS], path[MAX_PATH];
    if (!PlatShellGetFolder(shellFolder, native, sizeof(native)) ||
        !PlatPathFromNative(folder, MAX_PATH, native))
        return;
    if (productFolder) {
        FileName(name, NAME_CHARS, InStrGet(0));
        PathCombine(folder, folder, name, MAX_PATH);
        Add(items, InNewFolderItem(flags, folder));
    }
    FileName(name, NAME_CHARS, InStrGet(0));
    StrAppend(name, u".desktop", NAME_CHARS);
    PathCombine(path, folder, name, MAX_PATH);
    Add(items, InNewLauncherItem(flags, path, InStrGet(0), program));
    if (!productFolder) return;
    for (unsigned text = 9; text <= 10; ++text) {
        FileName(name, NAME_CHARS, InStrGet(text));
        StrAppend(name, u".desktop", NAME_CHARS);
        PathCombine(path, folder, name, MAX_PATH);
        Add(items, InNewLinkItem(flags, path, InStrGet(text), InStrGet(text + 2)));
    }
}

// The items of an installation of the program path program, its image written to file (the uninstall
// list has no image). Game-list, media-centre and uninstall-list entries have no counterpart here.
void BuildList(TArray<CInItem*>* items, const wchar* program, const wchar* file, const void* image,
               unsigned bytes) {
    wchar folder[MAX_PATH], running[MAX_PATH], path[MAX_PATH];
    PathGetDir(folder, program, MAX_PATH);
    StripFolderSlash(folder);
    Add(items, InNewFolderItem(0, folder));
    Add(items, InNewProgramItem(0, file, image, bytes));
    Add(items, InNewRegItem(IN_ITEM_ALL_USERS, RegKeyLocalMachine(), MAKER_KEY, u"", nullptr));
    Add(items, InNewRegItem(IN_ITEM_CURRENT_USER, RegKeyCurrentUser(), MAKER_KEY, u"", nullptr));
    if (!PathGetExeName(running, MAX_PATH)) running[0] = 0;
    const wchar* values[][2] = {{u"Path", program}, {u"Src", running}};
    for (const auto& value : values) {
        Add(items,
            InNewRegItem(IN_ITEM_ALL_USERS, RegKeyLocalMachine(), InRegistryFolder(), value[0], value[1]));
        Add(items,
            InNewRegItem(IN_ITEM_CURRENT_USER, RegKeyCurrentUser(), InRegistryFolder(), value[0], value[1]));
    }
    // The launchers: the menus of all users and of this user (each in a folder of the product's, with the
    // two web launchers), and this user's desktop. There is no desktop of all users. Why no folder item
    // for the desktop: it is the user's own folder, which an uninstall must never remove.
    AddLaunchers(items, program, PLAT_SHELL_APPS_ALL_USERS, IN_ITEM_ALL_USERS | IN_ITEM_OPTIONAL, true);
    AddLaunchers(items, program, PLAT_SHELL_APPS_USER, IN_ITEM_CURRENT_USER | IN_ITEM_OPTIONAL, true);
    AddLaunchers(items, program, PLAT_SHELL_DESKTOP_USER,
                 IN_ITEM_CURRENT_USER | IN_ITEM_OPTIONAL | IN_ITEM_NOTIFY, false);
    if (image) return;
    PathSetExtension(path, program, u".dat", MAX_PATH);
    Add(items, InNewPatternItem(0, path));
    PathSetExtension(path, program, u".tmp", MAX_PATH);
    Add(items, InNewPatternItem(0, path));
    PathCombine(path, folder, u"*.log", MAX_PATH);
    Add(items, InNewPatternItem(0, path));
}

void DestroyList(TArray<CInItem*>* items) {
    for (unsigned i = 0; i < items->Count(); ++i) delete (*items)[i];
    items->Clear();
}

bool OtherScope(const CInItem* item, unsigned chosen) {
    const unsigned scope = item->Flags() & IN_ITEM_SCOPES;
    return scope && chosen && !(scope & chosen);
}

void Undo(CInItem* item, unsigned index) {
    if (item->m_failed) return;
    if (s_itemHook) s_itemHook(index, false, item->Target());
    item->Uninstall();
}

// Installs the items in order; on a failure that stops the run, undoes it and every earlier item, last
// first. True when the run got to the end.
bool RunInstall(TArray<CInItem*>& items) {
    unsigned chosen = 0;
    for (unsigned i = 0; i < items.Count(); ++i) {
        CInItem* item = items[i];
        if (OtherScope(item, chosen)) continue;
        const unsigned scope = item->Flags() & IN_ITEM_SCOPES;
        // Why: the stores and folders of all users are only for root, as they are only for an
        // administrator where the scopes come from; a user's installation takes the current-user scope.
        bool done = !(scope & IN_ITEM_ALL_USERS) || InAllUsersAllowed();
        if (done && s_itemHook) done = s_itemHook(i, true, item->Target());
        if (done) done = item->Install();
        if (done) {
            chosen |= scope;
            continue;
        }
        item->m_failed = true;
        if (scope && !chosen) {
            chosen = (scope & IN_ITEM_ALL_USERS) ? IN_ITEM_CURRENT_USER : IN_ITEM_ALL_USERS;
            continue;
        }
        if (item->Flags() & IN_ITEM_OPTIONAL) continue;
        LogMsg(LOG_ERROR, u"InInstall: cannot install '%s'; what was done is undone", item->Target());
        for (unsigned j = i + 1; j-- > 0;)
            if (!OtherScope(items[j], chosen)) Undo(items[j], j);
        return false;
    }
    return true;
}

} // namespace

const wchar* InRegistryFolder() {
    ASSERT(s_registryFolder[0]);
    return s_registryFolder;
}

bool InAllUsersAllowed() {
    return s_allUsers < 0 ? PlatSystemIsAdmin() : s_allUsers != 0;
}

bool InShowMessage(const char* titleUtf8, const char* textUtf8) {
    return s_messageBox ? s_messageBox(titleUtf8, textUtf8) : PlatWindowMessageBox(titleUtf8, textUtf8);
}

uint64_t InFreeSpace(const wchar* folder) {
    return s_freeSpace ? s_freeSpace(folder) : OsDiskFreeSpace(folder);
}

void InInit(const char* const texts[IN_TEXTS], const Guid& gameGuid) {
    ASSERT(!s_registryFolder[0]);
    ASSERT(texts);
    (void)gameGuid; // named the game to the system's games list, which this system does not have
    for (unsigned i = 0; i < IN_TEXTS; ++i) {
        ASSERT(texts[i]);
        s_texts[i] = texts[i];
    }
    StrFromAnsi(s_displayName, s_texts[0], NAME_CHARS);
    StrPrintf(s_registryFolder, FOLDER_CHARS, u"%s\\%s", MAKER_KEY, ProductName());
}

bool InInstall(const void* image, unsigned imageBytes, const wchar* targetPath, bool imageFlag) {
    ASSERT(image && imageBytes && targetPath);
    InRegistryFolder();
    wchar program[MAX_PATH], running[MAX_PATH], file[MAX_PATH];
    if (!PathFromString(program, targetPath, MAX_PATH)) {
        LogMsg(LOG_ERROR, u"InInstall: '%s' is not a usable path [%u]; nothing is installed",
               PathShow(targetPath).text, OsGetLastError());
        return false;
    }
    // The running program cannot write itself: its image goes to the copy, which puts itself in place.
    if (PathGetExeName(running, MAX_PATH) && !StrCmp(running, program)) {
        if (!OsPatchSiblingPath(file, MAX_PATH, program, u".tmp")) return false;
    } else {
        StrCopy(file, program, MAX_PATH);
    }
    TArray<CInItem*> items;
    BuildList(&items, program, file, image, imageBytes);
    const bool done = RunInstall(items);
    DestroyList(&items);
    if (!done) return false;
    OsPatchWriteAndRun(nullptr, 0, file, imageFlag);
    return true;
}

void InUninstall() {
    wchar recorded[MAX_PATH], program[MAX_PATH];
    const unsigned found = ReadString(u"Path", recorded, MAX_PATH);
    if (found == FOUND_NOWHERE || !PathFromString(program, recorded, MAX_PATH)) return;
    TArray<CInItem*> items;
    BuildList(&items, program, program, nullptr, 0);
    const unsigned skipped = found == FOUND_CURRENT_USER ? IN_ITEM_ALL_USERS : IN_ITEM_CURRENT_USER;
    for (unsigned i = items.Count(); i-- > 0;)
        if (!(items[i]->Flags() & skipped)) Undo(items[i], i);
    DestroyList(&items);
    RegKeyDelete(RegKeyLocalMachine(), InRegistryFolder());
    RegKeyDelete(RegKeyCurrentUser(), InRegistryFolder());
    InShowMessage(InStrGet(0), InStrGet(14));
}

bool InGetPath(unsigned chars, wchar* dest) {
    ASSERT(chars && dest);
    wchar recorded[MAX_PATH];
    if (ReadString(u"Path", recorded, MAX_PATH) != FOUND_NOWHERE && PathFromString(dest, recorded, chars))
        return true;
    dest[0] = 0;
    return false;
}

void InGetCdPath(wchar* dest, unsigned chars) {
    ASSERT(dest && chars);
    ReadString(u"CD", dest, chars);
}

int32_t InGetTerritory() {
    const HRegKey roots[] = {RegKeyCurrentUser(), RegKeyLocalMachine()};
    for (HRegKey root : roots) {
        HRegKey key = RegKeyOpen(root, InRegistryFolder(), REG_KEY_READ);
        uint32_t territory;
        const bool read = RegGetDword(key, u"Territory", &territory);
        RegKeyClose(key);
        if (read) return (int32_t)territory;
    }
    return -1;
}

void InSetTerritory(int32_t territory) {
    WhereInstalled([territory](HRegKey key) { RegSetDword(key, u"Territory", (uint32_t)territory); });
}

void InSetChapter(unsigned chapter) {
    wchar name[32];
    StrPrintf(name, arrsize(name), u"%s %d", u"Chapter", (int)chapter);
    WhereInstalled([&name](HRegKey key) { RegSetString(key, name, u"1"); });
}

void InGetUserDataPath(wchar* dest, unsigned chars) {
    ASSERT(dest && "userDataPath");
    ASSERT(chars && "chars");
    wchar documents[MAX_PATH];
    if (!PathGetPersonalDir(documents, MAX_PATH)) {
        dest[0] = 0;
        return;
    }
    PathCombine(dest, documents, IInStrGetLocalizedGameName(), chars);
}

unsigned InCheckAdmin() {
    wchar folder[MAX_PATH];
    InGetDefaultFolder(MAX_PATH, folder);
    if (s_writable ? s_writable(folder) : PlatPathCanWriteDir(folder)) return 1;
    LogMsg(LOG_ERROR, u"InCheckAdmin: the install folder '%s' cannot be written; the program stops",
           PathShow(folder).text);
    InShowMessage(InStrGet(0), InStrGet(5));
    return 0;
}

void InRelaunchElevated() {
    // Why: never started again as root: that would run the whole network client, its downloads and its
    // self-patch included, with every right on the machine. A folder the player cannot write is reported
    // by InCheckAdmin instead.
}

const char* InStrGet(unsigned index) {
    ASSERT(index < IN_TEXTS && "index < arrsize(s_installStrings)");
    ASSERT(s_texts[index] && "InInit");
    return s_texts[index];
}

void InStrGetW(unsigned index, unsigned chars, wchar* dest) {
    ASSERT(dest && chars);
    StrFromAnsi(dest, InStrGet(index), chars);
}

const wchar* IInStrGetLocalizedGameName() {
    return s_displayName;
}

void InSetItemHook(FInItemHook hook) {
    s_itemHook = hook;
}

void InSetAllUsers(int allowed) {
    s_allUsers = allowed;
}

void InSetMessageBox(FInMessageBox proc) {
    s_messageBox = proc;
}

void InSetFreeSpace(FInFreeSpace proc) {
    s_freeSpace = proc;
}

void InSetWritable(FInWritable proc) {
    s_writable = proc;
}

void InResetForTests() {
    for (const char*& text : s_texts) text = nullptr;
    s_displayName[0] = 0;
    s_registryFolder[0] = 0;
}
