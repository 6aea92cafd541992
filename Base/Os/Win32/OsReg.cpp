// OsReg.cpp: registry keys as handles on the platform's stores, with the read and write rules callers
// rely on.
#include "Base/Os/Win32/OsReg.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"
#include "Platform/Registry/PlatRegistry.h"

// Longest key path in characters, terminator included.
constexpr unsigned REG_PATH_CHARS = 512;

// A key is only a root, a path and the access asked for. It holds nothing open in the store: every
// operation passes root and path to the platform again, so a key deleted meanwhile shows up as a
// failed call.
struct RegKeyRec {
    unsigned root;
    unsigned access;
    // Set for the two static root keys, which RegKeyClose must not delete.
    bool predefined;
    wchar path[REG_PATH_CHARS];
};

namespace {

// The roots have an empty path, so names opened under them become paths without a leading "\".
RegKeyRec s_localMachine = {PLAT_REG_LOCAL_MACHINE, REG_KEY_ALL_ACCESS, true, {}};
RegKeyRec s_currentUser = {PLAT_REG_CURRENT_USER, REG_KEY_ALL_ACCESS, true, {}};

// parent's path joined with keyName; false when it does not fit.
bool JoinPath(const RegKeyRec* parent, const wchar* keyName, wchar* dest) {
    // The separator is always counted, even when none is added. A parent of 300 characters takes a
    // name of up to 210: 300 + 1 + 210 = 511.
    if (StrLen(parent->path) + 1 + StrLen(keyName) >= REG_PATH_CHARS) {
        LogMsg(LOG_ERROR, u"RegKeyOpen: the key '%s\\%s' is too long; no key is opened", parent->path,
               keyName);
        return false;
    }
    StrCopy(dest, parent->path, REG_PATH_CHARS);
    // An empty keyName adds no separator and yields the parent's own path, so opening "" gives a
    // second handle on the same key.
    if (dest[0] && keyName[0]) StrAppend(dest, u"\\", REG_PATH_CHARS);
    StrAppend(dest, keyName, REG_PATH_CHARS);
    return true;
}

// The caller owns the new record and gives it back with RegKeyClose.
HRegKey NewKey(unsigned root, unsigned access, const wchar* path) {
    RegKeyRec* key = new RegKeyRec;
    key->root = root;
    key->access = access;
    key->predefined = false;
    StrCopy(key->path, path, REG_PATH_CHARS);
    return key;
}

// Also false for a null key, so the setters and RegValueDelete can be called with the result of a
// failed open.
bool CanWrite(HRegKey key) {
    return key && (key->access & REG_KEY_SET_VALUE);
}

} // namespace

HRegKey RegKeyLocalMachine() {
    return &s_localMachine;
}

HRegKey RegKeyCurrentUser() {
    return &s_currentUser;
}

HRegKey RegKeyOpen(HRegKey parent, const wchar* keyName, unsigned access) {
    ASSERT(parent);
    ASSERT(keyName);
    wchar path[REG_PATH_CHARS];
    if (!JoinPath(parent, keyName, path) || !PlatRegKeyExists(parent->root, path)) return nullptr;
    return NewKey(parent->root, access, path);
}

HRegKey RegKeyCreate(HRegKey parent, const wchar* keyName, unsigned access) {
    ASSERT(parent);
    ASSERT(keyName);
    wchar path[REG_PATH_CHARS];
    if (!JoinPath(parent, keyName, path) || !PlatRegKeyCreate(parent->root, path)) return nullptr;
    return NewKey(parent->root, access, path);
}

// Null and the predefined roots are accepted and left alone, so callers need not tell them apart.
void RegKeyClose(HRegKey key) {
    if (key && !key->predefined) delete key;
}

bool RegKeyDelete(HRegKey parent, const wchar* keyName) {
    ASSERT(keyName);
    wchar path[REG_PATH_CHARS];
    // An empty name is refused because JoinPath would turn it into the parent's own path, and the
    // parent would be deleted.
    if (!parent || !keyName[0] || !JoinPath(parent, keyName, path)) return false;
    return PlatRegKeyDelete(parent->root, path);
}

bool RegValueDelete(HRegKey key, const wchar* value) {
    ASSERT(value);
    return CanWrite(key) && PlatRegValueDelete(key->root, key->path, value);
}

bool RegGetString(HRegKey key, const wchar* value, unsigned chars, wchar* string) {
    ASSERT(value);
    ASSERT(chars);
    ASSERT(string);
    string[0] = 0;
    string[chars - 1] = 0;
    if (!key) return false;
    unsigned length = 0;
    // The length excludes the terminator: 9 characters need chars to be at least 10.
    if (PlatRegValueGet(key->root, key->path, value, string, chars, &length, nullptr) != PLAT_REG_SZ ||
        length + 1 > chars) {
        // Why: a value that does not fit is refused whole rather than cut, like a system query that
        // reports the buffer too small; a number read as a string gives nothing either.
        string[0] = 0;
        return false;
    }
    return true;
}

bool RegGetDword(HRegKey key, const wchar* value, uint32_t* result) {
    ASSERT(value);
    ASSERT(result);
    *result = 0;
    if (!key) return false;
    uint32_t number = 0;
    if (PlatRegValueGet(key->root, key->path, value, nullptr, 0, nullptr, &number) != PLAT_REG_DWORD)
        return false;
    *result = number;
    return true;
}

bool RegSetString(HRegKey key, const wchar* value, const wchar* string) {
    ASSERT(value);
    ASSERT(string);
    return CanWrite(key) && PlatRegValueSetString(key->root, key->path, value, string);
}

bool RegSetDword(HRegKey key, const wchar* value, uint32_t number) {
    ASSERT(value);
    return CanWrite(key) && PlatRegValueSetNumber(key->root, key->path, value, number);
}

void RegGetProgramString(const wchar* programName, const wchar* valueName, wchar* dest, unsigned chars) {
    ASSERT(programName);
    ASSERT(valueName);
    ASSERT(dest);
    ASSERT(chars);
    wchar keyName[REG_PATH_CHARS];
    StrPrintf(keyName, REG_PATH_CHARS, u"Software\\%s", programName);
    HRegKey key = RegKeyOpen(RegKeyLocalMachine(), keyName, REG_KEY_READ);
    // The user's key is tried only when the machine's key does not exist. A machine key that lacks
    // the value still wins, and dest is then empty.
    if (!key) key = RegKeyOpen(RegKeyCurrentUser(), keyName, REG_KEY_READ);
    if (!key) {
        dest[0] = 0;
        return;
    }
    // The result can be ignored, since a failed read leaves dest empty.
    RegGetString(key, valueName, chars, dest);
    RegKeyClose(key);
}
