// AcctCliTemplate.cpp: the template store: cleaned names, the listing of the template folders, the records
// under their ids and hashes, and the synchronous file reads and writes behind loading, saving, renaming and
// deleting.
#include "Vq/Account/AcctCliTemplate.h"

#include "Base/Os/Win32/Install/In.h"
#include "Base/Os/Win32/OsAnsi.h"
#include "Base/Os/Win32/OsPath.h"
#include "Base/Rtl/Array.h"
#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Mem.h"
#include "Base/Rtl/Str.h"
#include "Engine/Frame/Frame.h"
#include "Platform/Error/PlatError.h"
#include "Platform/File/PlatFile.h"
#include "Platform/Path/PlatPath.h"
#include "Vq/UiMsg/UiMsg.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <new>

namespace {

// Indexed by template type, so the order must follow the type constants: 0 gives the skill folder,
// 1 the equipment folder.
const wchar* const s_directory[ACCOUNT_TEMPLATE_TYPES] = {u"Templates/Skills", u"Templates/Equipment"};
constexpr wchar ACCT_CLI_TEMPLATE_EXT[] = u".txt";
constexpr unsigned ACCT_CLI_TEMPLATE_FILE_MODE = 0644;

// The folder the test seam names, when set.
wchar s_acctCliTemplateUserData[MAX_PATH];
// Kept apart from the text so that an empty folder can be set too: AcctCliTemplateGetTypePath then
// fails instead of asking InGetUserDataPath.
bool s_acctCliTemplateUserDataSet;

// The type indexes s_directory and m_state, so the public functions that take one check it here
// before using it.
void AcctCliTemplateCheckType(unsigned type) {
    if (type >= ACCOUNT_TEMPLATE_TYPES) ASSERT_TEXT("type < arrsize(m_state)");
}
void AcctCliTemplateCheckStore(unsigned storeId) {
    if (storeId >= ACCOUNT_TEMPLATE_STORES) ASSERT_TEXT("store < ACCOUNT_TEMPLATE_STORES");
}

// Id 0 stands for no template and is refused before the id manager is asked. The pointer returned
// is the store's own record, good until AcctCliTemplateRemove frees it.
AcctCliTemplateRecord* AcctCliTemplateGet(const AcctCliTemplateStore* store, unsigned templateId) {
    ASSERT(store);
    if (!templateId || !store->m_templateIdManager.IsValid(templateId))
        ASSERT_TEXT("m_templateIdManager.Validate(templateId)");
    return store->m_templateIdManager.Get(templateId);
}
AcctCliTemplateDir* AcctCliTemplateGetDir(const AcctCliTemplateStore* store, unsigned dirId) {
    ASSERT(store);
    if (!dirId || !store->m_templateDirIdManager.IsValid(dirId))
        ASSERT_TEXT("m_templateDirIdManager.Validate(dirId)");
    return store->m_templateDirIdManager.Get(dirId);
}

void AcctCliTemplateBroadcast(unsigned msgId, uint32_t value) {
    // The message carries the address of this local array, so the value can be read through it
    // only until this function returns.
    const uint32_t record[1] = {value};
    FrameBroadcastMsg(msgId, (uintptr_t)record, nullptr);
}

// The hash of a (name or path, store, type) key: the name's, letters folded, mixed with the two small words.
uint32_t AcctCliTemplateHash(const wchar* name, unsigned storeId, unsigned type) {
    // The type stays below 256, so store and type cannot overlap: store 0 with type 1 gives 1.
    // Folding the letters matters because the finders compare with StrCmpI, and names equal
    // without case must share a hash.
    return StrHashI(name) ^ HashData((uint32_t)(storeId << 8 | type));
}

AcctCliTemplateRecord* AcctCliTemplateFind(const AcctCliTemplateStore* store, const wchar* name,
                                           unsigned storeId, unsigned type) {
    // Different keys can share a hash, so a hit in the chain counts only after store, type and
    // name are compared as well.
    const uint32_t hash = AcctCliTemplateHash(name, storeId, type);
    for (AcctCliTemplateRecord* r = store->m_templateHash.FindHash(hash); r;
         r = store->m_templateHash.FindHashNext(r))
        if (r->store == storeId && r->type == type && !StrCmpI(r->name, name)) return r;
    return nullptr;
}
AcctCliTemplateDir* AcctCliTemplateFindDir(const AcctCliTemplateStore* store, const wchar* path,
                                           unsigned type) {
    // Folders belong to no store and are hashed with store 0. AcctCliTemplateLoad must add them
    // with the same 0, or they would not be found here.
    const uint32_t hash = AcctCliTemplateHash(path, 0, type);
    for (AcctCliTemplateDir* d = store->m_dirHash.FindHash(hash); d; d = store->m_dirHash.FindHashNext(d))
        if (d->type == type && !StrCmpI(d->path, path)) return d;
    return nullptr;
}

// Adds without looking for an existing record, so callers run AcctCliTemplateFind first; otherwise
// one name would get two ids. The name must be cleaned already, since it is stored and hashed as
// given.
AcctCliTemplateRecord* AcctCliTemplateAdd(AcctCliTemplateStore* store, const wchar* name, unsigned storeId,
                                          unsigned type) {
    // The zeroed block matters: a first data word of 0 is what AcctCliTemplateIsLoaded takes as
    // not loaded yet.
    auto* record = new (MEM_ALLOC_ZERO(sizeof(AcctCliTemplateRecord))) AcctCliTemplateRecord();
    StrCopy(record->name, name, ACCOUNT_TEMPLATE_NAME_CHARS);
    record->store = storeId;
    record->type = type;
    record->id = store->m_templateIdManager.Add(record);
    store->m_templateHash.Add(record, AcctCliTemplateHash(name, storeId, type));
    return record;
}

// Frees the record's id and the record, then tells the windows.
void AcctCliTemplateRemove(AcctCliTemplateStore* store, AcctCliTemplateRecord* record, bool broadcast) {
    // Copied out because the message goes out after the record is freed. By then the id no longer
    // leads to a record, so a receiver can use it to drop its own entry but not to ask for the
    // name.
    const uint32_t id = record->id;
    store->m_templateIdManager.Remove(id);
    store->m_templateHash.Unlink(record);
    // The record was built by placement new in a MemAlloc block, so the destructor is called by
    // hand before the memory goes back.
    record->~AcctCliTemplateRecord();
    MemFree(record);
    if (broadcast) AcctCliTemplateBroadcast(UI_MSG_TEMPLATE_REMOVED, id);
}
// Unlike the removal of a template, this sends no message for the folder.
void AcctCliTemplateRemoveDir(AcctCliTemplateStore* store, AcctCliTemplateDir* dir) {
    store->m_templateDirIdManager.Remove(dir->id);
    store->m_dirHash.Unlink(dir);
    dir->~AcctCliTemplateDir();
    MemFree(dir);
}

// Walks the ids rather than a hash chain, so freeing a record does not pull the next step away.
// Both types share one id range, hence the type test, and ids freed earlier leave gaps that
// IsValid skips.
void AcctCliTemplateRemoveType(AcctCliTemplateStore* store, unsigned type, bool broadcast) {
    for (unsigned id = 1; id < store->m_templateIdManager.Count(); ++id) {
        if (!store->m_templateIdManager.IsValid(id)) continue;
        AcctCliTemplateRecord* record = store->m_templateIdManager.Get(id);
        if (record->type == type) AcctCliTemplateRemove(store, record, broadcast);
    }
    for (unsigned id = 1; id < store->m_templateDirIdManager.Count(); ++id) {
        if (!store->m_templateDirIdManager.IsValid(id)) continue;
        AcctCliTemplateDir* dir = store->m_templateDirIdManager.Get(id);
        if (dir->type == type) AcctCliTemplateRemoveDir(store, dir);
    }
}

// An empty range counts as blank too, which lets AcctCliTemplateCleanName drop the part between
// two adjoining backslashes with the same test.
bool AcctCliTemplateIsBlank(const wchar* begin, const wchar* end) {
    for (const wchar* p = begin; p < end; ++p)
        if (*p > 32) return false;
    return true;
}

// The full path of a cleaned name's file: false when it does not fit (never cut: a cut path names another
// file).
bool AcctCliTemplateFilePath(unsigned type, const wchar* name, wchar (&path)[MAX_PATH]) {
    wchar folder[MAX_PATH];
    if (!AcctCliTemplateGetTypePath(type, folder, MAX_PATH)) return false;
    // Folder, backslash, name and the four characters of the extension; arrsize counts the
    // terminator, so 1 comes off. A folder of 40 characters and a name of 3 make 48. A sum equal
    // to MAX_PATH is refused because the terminator needs a place.
    const unsigned chars = StrLen(folder) + 1 + StrLen(name) + (unsigned)arrsize(ACCT_CLI_TEMPLATE_EXT) - 1;
    if (chars >= MAX_PATH) {
        LogMsg(LOG_ERROR,
               u"AcctCliTemplateFilePath: the template '%s' makes a path too long; nothing is done", name);
        return false;
    }
    StrPrintf(path, MAX_PATH, u"%s\\%s%s", folder, name, ACCT_CLI_TEMPLATE_EXT);
    return true;
}

// Whether the name holds filter at a point (its first) after which no backslash follows.
bool AcctCliTemplateMatches(const wchar* name, const wchar* filter) {
    ASSERT(filter);
    // With the filter "Sub\", "Sub\Fire" matches because "Fire" holds no backslash, while
    // "Sub\Old\Fire" does not. An empty filter matches at the start, which leaves the names
    // without a backslash.
    const wchar* at = filter[0] ? StrStrI(name, filter) : name;
    return at && !StrChr(at + StrLen(filter), u'\\');
}

// The data block of a record as bytes, and its size by type.
void* AcctCliTemplateData(AcctCliTemplateRecord* record) {
    return &record->data;
}
// The size of the type's own struct, not of the union: the caller's block is just that struct, and
// copying the whole union could run past its end.
size_t AcctCliTemplateDataBytes(unsigned type) {
    return type == ACCOUNT_TEMPLATE_TYPE_SKILL ? sizeof(AccountTemplateDataSkill)
                                               : sizeof(AccountTemplateDataEquip);
}
bool AcctCliTemplateIsLoaded(const AcctCliTemplateRecord* record) {
    // Copied as bytes so that the test does not depend on which union member is in use. A block
    // whose first word is 0 counts as not loaded, and its file is read again at the next load.
    uint32_t first;
    memcpy(&first, &record->data, sizeof(first));
    return first != 0;
}

// Reads the record's file and decodes it by the record's type into the record: ACCOUNT_TEMPLATE_ERROR_NONE,
// _FILE when it cannot be read, _DECODE (the record's data cleared) when it holds no code of that type.
unsigned AcctCliTemplateReadFile(AcctCliTemplateRecord* record) {
    wchar path[MAX_PATH];
    char native[PLAT_PATH_NATIVE_BYTES];
    if (!AcctCliTemplateFilePath(record->type, record->name, path) || !OsPathToNative(path, native))
        return ACCOUNT_TEMPLATE_ERROR_FILE;
    size_t bytes = 0;
    // Why the limit: a code is a few dozen characters; a huge file is not read into memory at all.
    uint8_t* content = PlatFileReadAll(native, ACCOUNT_TEMPLATE_FILE_MAX_BYTES, &bytes);
    unsigned decoded = 0;
    if (!content) {
        // The error must be fetched before another platform call can replace it. A file that is
        // too large does exist, so it is no file error: decoded stays 0 and the function ends with
        // the decode error.
        if (PlatErrorGetLast() != PLAT_ERROR_FILE_TOO_LARGE) return ACCOUNT_TEMPLATE_ERROR_FILE;
        LogMsg(LOG_ERROR, u"AcctCliTemplateReadFile: '%s' is larger than a template; it is not read",
               PathShow(path).text);
    } else if (record->type == ACCOUNT_TEMPLATE_TYPE_SKILL) {
        // The file's bytes need no terminator because their count goes along; the read limit of 64
        // KB keeps that count within unsigned.
        decoded =
            AcctTemplateSkillFromCode((const char*)content, (unsigned)bytes, &record->data.skill, nullptr);
    } else {
        decoded =
            AcctTemplateEquipFromCode((const char*)content, (unsigned)bytes, &record->data.equip, nullptr);
    }
    MemFree(content);
    if (decoded) return ACCOUNT_TEMPLATE_ERROR_NONE;
    // Clears the whole union whatever the type, so the record counts as not loaded and a later
    // call tries the file again.
    memset(AcctCliTemplateData(record), 0, sizeof(record->data));
    return ACCOUNT_TEMPLATE_ERROR_DECODE;
}

unsigned AcctCliTemplateLoadData(AcctCliTemplateStore* store, unsigned templateId, unsigned type, void* data,
                                 unsigned* error) {
    // The first successful load keeps the data in the record, and later loads are served from
    // there without touching the file. A change made to the file by other means is therefore seen
    // only after the type is unloaded and listed again.
    AcctCliTemplateRecord* record = AcctCliTemplateGet(store, templateId);
    // The copy below is sized by type while the data was decoded by record->type, so the two must
    // agree.
    if (type == ACCOUNT_TEMPLATE_TYPE_SKILL && record->type != type)
        ASSERT_TEXT("ACCOUNT_TEMPLATE_TYPE_SKILL == recordBase->type");
    if (type == ACCOUNT_TEMPLATE_TYPE_EQUIP && record->type != type)
        ASSERT_TEXT("recordBase->type == ACCOUNT_TEMPLATE_TYPE_EQUIP");
    ASSERT(data);
    unsigned result = ACCOUNT_TEMPLATE_ERROR_NONE;
    if (!AcctCliTemplateIsLoaded(record)) result = AcctCliTemplateReadFile(record);
    if (result == ACCOUNT_TEMPLATE_ERROR_NONE)
        memcpy(data, AcctCliTemplateData(record), AcctCliTemplateDataBytes(type));
    else
        memset(data, 0, AcctCliTemplateDataBytes(type));
    // Written on success as well, so the caller need not preset it. On failure the caller's block
    // has been cleared above and holds no half-read template.
    if (error) *error = result;
    return result == ACCOUNT_TEMPLATE_ERROR_NONE;
}

// Writes code to the file at path: replacing it (atomically: the old content stays until the new one is
// whole) or, without overwrite, only when no file of that name exists.
bool AcctCliTemplateWriteFile(const wchar* path, const wchar* code, unsigned chars, bool overwrite) {
    char native[PLAT_PATH_NATIVE_BYTES];
    if (!OsPathToNative(path, native)) return false;
    char text[ACCOUNT_TEMPLATE_CODE_CHARS];
    // Fits because the code comes from the encoders, which need room for a terminator in a buffer
    // of this same size, so chars is at most one less. The terminator is not written to the file.
    for (unsigned i = 0; i < chars; ++i) text[i] = (char)code[i]; // the alphabet is ASCII
    if (overwrite) {
        const PlatFilePiece piece = {text, chars};
        return PlatFileSaveAtomic(native, ACCT_CLI_TEMPLATE_FILE_MODE, &piece, 1);
    }
    // The test for an existing file and the creation are one step, so no other file can slip in
    // between. AcctCliTemplateRename relies on this to leave a template already under the new name
    // alone.
    const int file = PlatFileOpen(native, PLAT_FILE_WRITE, 0, PLAT_FILE_CREATE_NEW, 0);
    if (file < 0) return false;
    const bool written = PlatFileWriteAll(file, text, chars);
    // Closed in a statement of its own so that a failed write does not skip it. A failed close
    // counts as a failed write, and the file is then deleted.
    const bool closed = PlatFileClose(file);
    if (written && closed) return true;
    // Why: a file cut short would hold another template's code, or none.
    PlatFileDelete(native);
    return false;
}

// The file comes first and the record last: a failure on the way returns with the records
// unchanged and no message sent, so the list does not show data that was not stored. The type need
// not be listed before saving.
unsigned AcctCliTemplateSave(AcctCliTemplateStore* store, unsigned storeId, const wchar* name, unsigned type,
                             const void* data, bool overwrite, unsigned* error) {
    ASSERT(store && name && data);
    AcctCliTemplateCheckStore(storeId);
    AcctCliTemplateCheckType(type);
    if (error) *error = ACCOUNT_TEMPLATE_ERROR_NONE;
    // From here on only the cleaned name is used, for the file, the search and the new record, so
    // the three agree.
    wchar clean[ACCOUNT_TEMPLATE_NAME_CHARS];
    const unsigned cleaned = AcctCliTemplateCleanName(name, clean);
    if (cleaned != ACCOUNT_TEMPLATE_ERROR_NONE) {
        if (error) *error = cleaned;
        return 0;
    }
    wchar code[ACCOUNT_TEMPLATE_CODE_CHARS];
    // The encoders assert on values out of range, so the data must be valid before it comes here;
    // bad data is not reported through error.
    const unsigned chars = type == ACCOUNT_TEMPLATE_TYPE_SKILL
                               ? AcctTemplateSkillToCode(*(const AccountTemplateDataSkill*)data, code,
                                                         ACCOUNT_TEMPLATE_CODE_CHARS)
                               : AcctTemplateEquipToCode(*(const AccountTemplateDataEquip*)data, code,
                                                         ACCOUNT_TEMPLATE_CODE_CHARS);

    wchar path[MAX_PATH];
    // The order counts: the path must be known to fit before folders are made from it, and the
    // folders must exist before the file is written. A cleaned name may hold backslashes, so
    // "Sub\Fire" can need a new subfolder.
    if (!AcctCliTemplateFilePath(type, clean, path) ||
        PathCreateDirectory(path, PATH_DIR_ALL_LEVELS | PATH_DIR_FILE_PATH) != 0 ||
        !AcctCliTemplateWriteFile(path, code, chars, overwrite)) {
        if (error) *error = ACCOUNT_TEMPLATE_ERROR_FILE;
        return 0;
    }

    // A known name keeps its record and id, so windows holding the id stay valid and learn through
    // the message that the data changed.
    if (AcctCliTemplateRecord* record = AcctCliTemplateFind(store, clean, storeId, type)) {
        memcpy(AcctCliTemplateData(record), data, AcctCliTemplateDataBytes(type));
        AcctCliTemplateBroadcast(UI_MSG_TEMPLATE_REPLACED, record->id);
        return 1;
    }
    AcctCliTemplateRecord* record = AcctCliTemplateAdd(store, clean, storeId, type);
    // Filled in before the message, so a window that loads the template on hearing of it gets the
    // data from the record.
    memcpy(AcctCliTemplateData(record), data, AcctCliTemplateDataBytes(type));
    AcctCliTemplateBroadcast(UI_MSG_TEMPLATE_ADDED, record->id);
    return 1;
}

// The path below the type folder of a found entry, cleaned: false when it is not below it or cleans to
// nothing usable.
bool AcctCliTemplateRelative(const wchar* found, unsigned folderChars,
                             wchar (&clean)[ACCOUNT_TEMPLATE_NAME_CHARS], bool dropExtension) {
    // A usable path has the folder, a backslash and at least one more character. With a folder of
    // 20 characters the relative part starts at index 21, so lengths up to 21 are refused.
    if (StrLen(found) <= folderChars + 1) return false;
    wchar relative[MAX_PATH];
    StrCopy(relative, found + folderChars + 1, MAX_PATH);
    // The extension must go before the cleaning, which drops full stops: "a.txt" would otherwise
    // become "atxt" instead of "a".
    if (dropExtension) *(wchar*)PathFindExtension(relative) = 0;
    return AcctCliTemplateCleanName(relative, clean) == ACCOUNT_TEMPLATE_ERROR_NONE;
}

} // namespace

AcctCliTemplateStore::AcctCliTemplateStore() : m_state{} {
    // The tables link entries through the hashLink inside them and must be told where it sits
    // before the first Add.
    m_dirHash.Initialize(offsetof(AcctCliTemplateDir, hashLink), 8);
    m_templateHash.Initialize(offsetof(AcctCliTemplateRecord, hashLink), 8);
}

// Sends no messages, unlike AcctCliTemplateRelease. After that call no entries are left here to
// free.
AcctCliTemplateStore::~AcctCliTemplateStore() {
    for (unsigned type = 0; type < ACCOUNT_TEMPLATE_TYPES; ++type)
        AcctCliTemplateRemoveType(this, type, false);
}

// Leaves m_state as it is, unlike AcctCliTemplateUnload, so AcctCliTemplateLoad does nothing for a
// type that was listed before.
void AcctCliTemplateRelease(AcctCliTemplateStore* store) {
    ASSERT(store);
    for (unsigned type = 0; type < ACCOUNT_TEMPLATE_TYPES; ++type)
        AcctCliTemplateRemoveType(store, type, true);
}

unsigned AcctCliTemplateCleanName(const wchar* name, wchar (&clean)[ACCOUNT_TEMPLATE_NAME_CHARS]) {
    ASSERT(name);
    clean[0] = 0;
    while (*name && *name <= 32) ++name;
    while (*name == u'.') ++name;

    // The kept characters, then the path parts that are neither empty nor blank, joined by one backslash.
    TArray<wchar> kept;
    for (; *name; ++name) {
        const wchar ch = *name;
        // Full stops go everywhere, so no part can be ".." and climb out of the type folder. A
        // slash is dropped rather than taken as a separator: "a/b" becomes "ab".
        if (ch < 32 || StrChr(u".*:/<>|\"?", ch)) continue;
        kept.Add(ch);
    }
    while (kept.Count() && kept[kept.Count() - 1] <= 32) kept.Trim(kept.Count() - 1);
    unsigned length = 0;
    // Taken after the last change to kept, since adding characters may move its buffer.
    const wchar* text = kept.Ptr();
    for (unsigned start = 0; start < kept.Count();) {
        unsigned end = start;
        while (end < kept.Count() && text[end] != u'\\') ++end;
        if (!AcctCliTemplateIsBlank(text + start, text + end)) {
            // Parts after the first need one character more for the joining backslash. The test
            // below uses >= so that the terminator still fits.
            const unsigned partChars = end - start + (length ? 1 : 0);
            // Why: a name cut to fit names another file, so one too long is refused whole.
            if (length + partChars >= ACCOUNT_TEMPLATE_NAME_CHARS) {
                clean[0] = 0;
                return ACCOUNT_TEMPLATE_ERROR_FILE;
            }
            if (length) clean[length++] = u'\\';
            memcpy(clean + length, text + start, (end - start) * sizeof(wchar));
            length += end - start;
        }
        // Steps over the backslash. After the last part start lies beyond Count, which ends the
        // loop.
        start = end + 1;
    }
    clean[length] = 0;
    return length ? (unsigned)ACCOUNT_TEMPLATE_ERROR_NONE : (unsigned)ACCOUNT_TEMPLATE_ERROR_NAME;
}

bool AcctCliTemplateGetTypePath(unsigned type, wchar* path, unsigned chars) {
    AcctCliTemplateCheckType(type);
    ASSERT(path && chars);
    // Emptied first, so the failures below leave an empty path.
    path[0] = 0;
    wchar userData[MAX_PATH];
    if (s_acctCliTemplateUserDataSet)
        StrCopy(userData, s_acctCliTemplateUserData, MAX_PATH);
    else
        InGetUserDataPath(userData, MAX_PATH);
    if (!userData[0]) return false;
    // Measured before joining so that PathCombine is not asked for more than fits. A user data
    // path of 4 characters with "Templates/Skills" needs 4 + 1 + 16 = 21 characters, so chars must
    // be at least 22.
    if (StrLen(userData) + 1 + StrLen(s_directory[type]) >= std::min(chars, MAX_PATH)) return false;
    PathCombine(path, userData, s_directory[type], chars);
    return true;
}

void AcctCliTemplateLoad(AcctCliTemplateStore* store, unsigned type) {
    ASSERT(store);
    AcctCliTemplateCheckType(type);
    // Also stops a call that arrives while the type is still being listed (state 1). Neither case
    // sends the message again.
    if (store->m_state[type]) return;
    store->m_state[type] = 1;

    wchar folder[MAX_PATH], pattern[MAX_PATH];
    if (AcctCliTemplateGetTypePath(type, folder, MAX_PATH)) {
        const unsigned folderChars = StrLen(folder);
        wchar clean[ACCOUNT_TEMPLATE_NAME_CHARS];
        TArray<PathFoundFile> found;
        StrPrintf(pattern, MAX_PATH, u"%s\\*", folder);
        // A pattern cut by StrPrintf would search for something else. The length shows whether the
        // two characters "\*" went in whole; if not, the search is skipped and found stays empty.
        if (StrLen(pattern) == folderChars + 2)
            PathFindFiles(&found, pattern, PATH_FIND_DIRS | PATH_FIND_RECURSE);
        for (unsigned i = 0; i < found.Count(); ++i) {
            if (!AcctCliTemplateRelative(found[i].path, folderChars, clean, false)) continue;
            // Two folders can clean to the same path or differ just in case; the first one found
            // is listed.
            if (AcctCliTemplateFindDir(store, clean, type)) continue;
            auto* dir = new (MEM_ALLOC_ZERO(sizeof(AcctCliTemplateDir))) AcctCliTemplateDir();
            StrCopy(dir->path, clean, ACCOUNT_TEMPLATE_NAME_CHARS);
            dir->type = type;
            dir->id = store->m_templateDirIdManager.Add(dir);
            store->m_dirHash.Add(dir, AcctCliTemplateHash(clean, 0, type));
        }

        // The array is used again, and a folder left in it would be listed as a template.
        found.Clear();
        StrPrintf(pattern, MAX_PATH, u"%s\\*%s", folder, ACCT_CLI_TEMPLATE_EXT);
        // Six characters follow the folder: "\*" and ".txt".
        if (StrLen(pattern) == folderChars + 6)
            PathFindFiles(&found, pattern, PATH_FIND_FILES | PATH_FIND_RECURSE);
        for (unsigned i = 0; i < found.Count(); ++i) {
            if (!AcctCliTemplateRelative(found[i].path, folderChars, clean, true)) continue;
            // A template saved before the listing already has a record, which keeps its id and its
            // loaded data.
            if (!AcctCliTemplateFind(store, clean, ACCOUNT_TEMPLATE_STORE_LOCAL, type))
                AcctCliTemplateAdd(store, clean, ACCOUNT_TEMPLATE_STORE_LOCAL, type);
        }
    } else {
        // The type still becomes ready and the message still goes out, with an empty list, so a
        // window waiting for it is answered. Another attempt needs AcctCliTemplateUnload first.
        LogMsg(LOG_ERROR, "AcctCliTemplateLoad: the user data folder is unknown; type %u lists no templates",
               type);
    }

    // Set before the message, so a window that asks AcctCliTemplateIsReady on receiving it gets 1.
    store->m_state[type] = 2;
    AcctCliTemplateBroadcast(UI_MSG_TEMPLATES_LISTED, type);
}

unsigned AcctCliTemplateIsReady(const AcctCliTemplateStore* store, unsigned type) {
    ASSERT(store);
    AcctCliTemplateCheckType(type);
    return store->m_state[type] == 2;
}

void AcctCliTemplateUnload(AcctCliTemplateStore* store, unsigned type) {
    ASSERT(store);
    AcctCliTemplateCheckType(type);
    AcctCliTemplateRemoveType(store, type, true);
    // Reset after the removal, so while the removal messages go out a listed type still counts as
    // listed and AcctCliTemplateLoad does nothing.
    store->m_state[type] = 0;
}

// Start with *dirId 0 and pass the returned id back in for the next entry. Entries come in order
// of id, not of name.
unsigned AcctCliTemplateNextDir(const AcctCliTemplateStore* store, unsigned type, const wchar* filter,
                                unsigned* dirId) {
    ASSERT(store && filter && dirId);
    AcctCliTemplateCheckType(type);
    // The id passed in must still be in use, so an entry must not be removed and then used to
    // continue the walk.
    if (*dirId && AcctCliTemplateGetDir(store, *dirId)->type != type) ASSERT_TEXT("record->type == type");
    for (unsigned id = *dirId + 1; id < store->m_templateDirIdManager.Count(); ++id) {
        if (!store->m_templateDirIdManager.IsValid(id)) continue;
        const AcctCliTemplateDir* dir = store->m_templateDirIdManager.Get(id);
        if (dir->type != type || !AcctCliTemplateMatches(dir->path, filter)) continue;
        *dirId = id;
        return 1;
    }
    *dirId = 0;
    return 0;
}

unsigned AcctCliTemplateNextInDir(const AcctCliTemplateStore* store, unsigned type, const wchar* filter,
                                  unsigned* templateId) {
    ASSERT(store && filter && templateId);
    AcctCliTemplateCheckType(type);
    // As for the folders, a walk cannot go on from a template that was deleted meanwhile; fetch
    // the next id before deleting.
    if (*templateId && AcctCliTemplateGet(store, *templateId)->type != type)
        ASSERT_TEXT("record->type == type");
    for (unsigned id = *templateId + 1; id < store->m_templateIdManager.Count(); ++id) {
        if (!store->m_templateIdManager.IsValid(id)) continue;
        const AcctCliTemplateRecord* record = store->m_templateIdManager.Get(id);
        if (record->type != type || record->store != ACCOUNT_TEMPLATE_STORE_LOCAL ||
            !AcctCliTemplateMatches(record->name, filter))
            continue;
        *templateId = id;
        return 1;
    }
    *templateId = 0;
    return 0;
}

// Points into the folder's entry, so the text lasts until the type is unloaded or the store is
// released.
const wchar* AcctCliTemplateGetDirPath(const AcctCliTemplateStore* store, unsigned dirId) {
    return AcctCliTemplateGetDir(store, dirId)->path;
}

const wchar* AcctCliTemplateGetName(const AcctCliTemplateStore* store, unsigned templateId) {
    const AcctCliTemplateRecord* record = AcctCliTemplateGet(store, templateId);
    // Gives "Fire" for "Sub\Fire". The result points into the record and ends with it, so a caller
    // that deletes or renames the template must copy it first.
    const wchar* slash = StrChrR(record->name, u'\\');
    return slash ? slash + 1 : record->name;
}

unsigned AcctCliTemplateGetStore(const AcctCliTemplateStore* store, unsigned templateId) {
    return AcctCliTemplateGet(store, templateId)->store;
}

unsigned AcctCliTemplateGetType(const AcctCliTemplateStore* store, unsigned templateId) {
    return AcctCliTemplateGet(store, templateId)->type;
}

unsigned AcctCliTemplateLoadSkill(AcctCliTemplateStore* store, unsigned templateId,
                                  AccountTemplateDataSkill* data, unsigned* error) {
    return AcctCliTemplateLoadData(store, templateId, ACCOUNT_TEMPLATE_TYPE_SKILL, data, error);
}

unsigned AcctCliTemplateLoadEquip(AcctCliTemplateStore* store, unsigned templateId,
                                  AccountTemplateDataEquip* data, unsigned* error) {
    return AcctCliTemplateLoadData(store, templateId, ACCOUNT_TEMPLATE_TYPE_EQUIP, data, error);
}

unsigned AcctCliTemplateSaveSkill(AcctCliTemplateStore* store, unsigned storeId, const wchar* name,
                                  const AccountTemplateDataSkill& data, unsigned* error) {
    // Passes overwrite as true, so an existing file of that name is replaced;
    // AcctCliTemplateRename passes false.
    return AcctCliTemplateSave(store, storeId, name, ACCOUNT_TEMPLATE_TYPE_SKILL, &data, true, error);
}

unsigned AcctCliTemplateSaveEquip(AcctCliTemplateStore* store, unsigned storeId, const wchar* name,
                                  const AccountTemplateDataEquip& data, unsigned* error) {
    return AcctCliTemplateSave(store, storeId, name, ACCOUNT_TEMPLATE_TYPE_EQUIP, &data, true, error);
}

unsigned AcctCliTemplateRename(AcctCliTemplateStore* store, unsigned templateId, const wchar* newName,
                               unsigned* error) {
    // This pointer stays good across the save below, because records are allocated one by one and
    // adding another does not move them.
    AcctCliTemplateRecord* record = AcctCliTemplateGet(store, templateId);
    ASSERT(newName);
    // Why load first: a listed template keeps no data until loaded, and saving that empty block would put
    // an empty template under the new name and then delete the real one.
    union {
        AccountTemplateDataSkill skill;
        AccountTemplateDataEquip equip;
    } data;
    unsigned result = ACCOUNT_TEMPLATE_ERROR_NONE;
    if (!AcctCliTemplateLoadData(store, templateId, record->type, &data, &result)) {
        if (error) *error = result;
        return 0;
    }
    // Overwrite is false, so an existing file under the new name ends the rename with
    // ACCOUNT_TEMPLATE_ERROR_FILE and the old template stays.
    if (!AcctCliTemplateSave(store, record->store, newName, record->type, &data, false, &result) ||
        result != ACCOUNT_TEMPLATE_ERROR_NONE) {
        if (error) *error = result;
        return 0;
    }
    // The renamed template lives in another record: windows hear of the new id from the save, then
    // of the old id's removal. If this delete fails, both templates remain.
    return AcctCliTemplateDelete(store, templateId, error);
}

unsigned AcctCliTemplateDelete(AcctCliTemplateStore* store, unsigned templateId, unsigned* error) {
    AcctCliTemplateRecord* record = AcctCliTemplateGet(store, templateId);
    if (error) *error = ACCOUNT_TEMPLATE_ERROR_NONE;
    // The file goes first. When that fails, the record and its id stay, so the list still shows
    // what is on disk.
    if (record->store == ACCOUNT_TEMPLATE_STORE_LOCAL) {
        wchar path[MAX_PATH];
        if (!AcctCliTemplateFilePath(record->type, record->name, path) || !PathDeleteFile(path)) {
            if (error) *error = ACCOUNT_TEMPLATE_ERROR_FILE;
            return 0;
        }
    }
    AcctCliTemplateRemove(store, record, true);
    return 1;
}

unsigned AcctCliTemplateClassifyCode(const wchar* code) {
    return AcctTemplateClassifyCode(code);
}

void AcctCliTemplateTestSetUserDataPath(const wchar* folder) {
    // Null just turns the flag off; the stored text stays but is ignored. Templates already listed
    // keep their records, while paths built from now on use the new choice.
    s_acctCliTemplateUserDataSet = folder != nullptr;
    if (folder) StrCopy(s_acctCliTemplateUserData, folder, MAX_PATH);
}
