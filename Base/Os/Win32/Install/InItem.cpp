// InItem.cpp: the install items: folders, the program file, launchers, registry-store values and the
// file patterns that an uninstall deletes.
#include "Base/Os/Win32/Install/InLocal.h"

#include "Base/Os/Win32/OsAnsi.h"
#include "Base/Os/Win32/OsPatch.h"
#include "Base/Os/Win32/OsPath.h"
#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"
#include "Platform/Path/PlatPath.h"
#include "Platform/Shell/PlatShell.h"

namespace {

// Size of the launcher item's name and url buffers, terminator included.
constexpr unsigned NAME_BYTES = 512;
constexpr unsigned KEY_CHARS = 512;

class CFolderItem final : public CInItem {
public:
    CFolderItem(unsigned flags, const wchar* path) : CInItem(flags) { StrCopy(m_path, path, MAX_PATH); }
    // PathCreateDirectory answers 0 for success, so the comparison turns its result into the true
    // that CInItem expects.
    bool Install() override { return PathCreateDirectory(m_path, PATH_DIR_ALL_LEVELS) == 0; }
    void Uninstall() override { PathRemoveDirectory(m_path, PATH_DIR_ALL_LEVELS); }
    const wchar* Target() const override { return m_path; }

private:
    wchar m_path[MAX_PATH];
};

class CProgramItem final : public CInItem {
public:
    CProgramItem(unsigned flags, const wchar* path, const void* image, unsigned bytes)
        : CInItem(flags), m_image(image), m_bytes(bytes) {
        StrCopy(m_path, path, MAX_PATH);
    }
    // Moves a file that cannot be opened aside to ".000" to ".099" and gives the image mode 0755.
    bool Install() override { return OsPatchWriteFile(m_path, m_image, m_bytes, 0); }
    // Why: a running program can be deleted here, so no script is left behind to wait for it to end.
    void Uninstall() override { OsDeleteFile(m_path); }
    const wchar* Target() const override { return m_path; }

private:
    wchar m_path[MAX_PATH];
    // Only the pointer is kept, while the path is copied. Install reads the bytes through it;
    // Uninstall needs the path alone.
    const void* m_image;
    unsigned m_bytes;
};

// A launcher file: one that starts the program, or (with a url) one that opens a web address.
class CLauncherItem final : public CInItem {
public:
    // Whether url is null decides the kind of launcher, so an empty but non-null url still makes a
    // link. The text that does not apply arrives as null and is stored as an empty string.
    CLauncherItem(unsigned flags, const wchar* path, const char* name, const wchar* target, const char* url)
        : CInItem(flags), m_link(url != nullptr) {
        StrCopy(m_path, path, MAX_PATH);
        StrCopy(m_name, name, NAME_BYTES);
        StrCopy(m_target, target ? target : u"", MAX_PATH);
        StrCopy(m_url, url ? url : "", NAME_BYTES);
    }
    bool Install() override {
        char path[PLAT_PATH_NATIVE_BYTES], target[PLAT_PATH_NATIVE_BYTES];
        if (!OsPathToNative(m_path, path)) return false;
        // The link case must return before the target is converted: a link's m_target is empty,
        // and OsPathToNative fails on an empty path.
        if (m_link) return PlatShellWriteLink(path, m_name, m_url);
        return OsPathToNative(m_target, target) && PlatShellWriteLauncher(path, m_name, target, nullptr);
    }
    void Uninstall() override { OsDeleteFile(m_path); }
    const wchar* Target() const override { return m_path; }

private:
    wchar m_path[MAX_PATH];
    char m_name[NAME_BYTES];
    wchar m_target[MAX_PATH];
    char m_url[NAME_BYTES];
    bool m_link;
};

// A key in the registry store and, when the value name is not empty, one string value in it.
class CRegItem final : public CInItem {
public:
    CRegItem(unsigned flags, HRegKey root, const wchar* key, const wchar* value, const wchar* text)
        : CInItem(flags), m_root(root) {
        StrCopy(m_key, key, KEY_CHARS);
        StrCopy(m_value, value, KEY_CHARS);
        StrCopy(m_text, text ? text : u"", MAX_PATH);
        // Key "Software\X" with value "Path" gives "Software\X\Path"; an empty value name leaves a
        // trailing backslash. Two texts of up to 511 characters, the backslash and the terminator
        // fill the 1024 characters of m_target exactly.
        StrPrintf(m_target, arrsize(m_target), u"%s\\%s", m_key, m_value);
    }
    bool Install() override {
        HRegKey key = RegKeyCreate(m_root, m_key, REG_KEY_ALL_ACCESS);
        if (!key) return false;
        // With an empty value name, creating the key was the whole step, so it counts as done
        // without a write. The result is kept in a variable so that the key is closed on success
        // and on failure alike.
        const bool set = !m_value[0] || RegSetString(key, m_value, m_text);
        RegKeyClose(key);
        return set;
    }
    // The key goes too, once nothing is below it (the store refuses while it has sub-keys).
    void Uninstall() override {
        // An item with an empty value name wrote no value, so only the key itself is left to
        // remove.
        if (m_value[0]) {
            HRegKey key = RegKeyOpen(m_root, m_key, REG_KEY_ALL_ACCESS);
            RegValueDelete(key, m_value);
            RegKeyClose(key);
        }
        RegKeyDelete(m_root, m_key);
    }
    const wchar* Target() const override { return m_target; }

private:
    HRegKey m_root;
    wchar m_key[KEY_CHARS];
    wchar m_value[KEY_CHARS];
    wchar m_text[MAX_PATH];
    wchar m_target[KEY_CHARS * 2];
};

// Has an effect only when uninstalling. It covers files that no other item names, such as those
// the program wrote later.
class CPatternItem final : public CInItem {
public:
    CPatternItem(unsigned flags, const wchar* pattern) : CInItem(flags) {
        StrCopy(m_pattern, pattern, MAX_PATH);
    }
    bool Install() override { return true; }
    void Uninstall() override {
        TArray<PathFoundFile> files;
        // The whole list is gathered before the first deletion, so the search never runs over a
        // folder that is changing under it. A file that cannot be deleted does not stop the rest.
        PathFindFiles(&files, m_pattern, PATH_FIND_FILES | PATH_FIND_HIDDEN);
        for (unsigned i = 0; i < files.Count(); ++i) OsDeleteFile(files[i].path);
    }
    const wchar* Target() const override { return m_pattern; }

private:
    wchar m_pattern[MAX_PATH];
};

} // namespace

// The item classes are local to this file, so other code makes them through these functions. Each
// returns a new object that the caller must delete, which works through the virtual destructor of
// CInItem.
CInItem* InNewFolderItem(unsigned flags, const wchar* path) {
    return new CFolderItem(flags, path);
}

CInItem* InNewProgramItem(unsigned flags, const wchar* path, const void* image, unsigned bytes) {
    return new CProgramItem(flags, path, image, bytes);
}

CInItem* InNewLauncherItem(unsigned flags, const wchar* path, const char* nameUtf8, const wchar* target) {
    return new CLauncherItem(flags, path, nameUtf8, target, nullptr);
}

// url must not be null here: the item would then be a launcher with an empty target, and its
// Install would fail.
CInItem* InNewLinkItem(unsigned flags, const wchar* path, const char* nameUtf8, const char* url) {
    return new CLauncherItem(flags, path, nameUtf8, nullptr, url);
}

// A null text is stored as an empty string.
CInItem* InNewRegItem(unsigned flags, HRegKey root, const wchar* key, const wchar* value, const wchar* text) {
    return new CRegItem(flags, root, key, value, text);
}

CInItem* InNewPatternItem(unsigned flags, const wchar* pattern) {
    return new CPatternItem(flags, pattern);
}
