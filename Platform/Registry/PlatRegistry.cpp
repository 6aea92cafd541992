// PlatRegistry.cpp: the registry stores: parsed from their text files into flat tables, changed, and
// written back whole through a temporary file, one writer at a time across processes.
#include "Platform/Registry/PlatRegistry.h"

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Mem.h"
#include "Base/Rtl/Product.h"
#include "Base/Rtl/Str.h"
#include "Platform/Error/PlatError.h"
#include "Platform/File/PlatFile.h"
#include "Platform/Kernel/PlatCritSect.h"
#include "Platform/Path/PlatPath.h"
#include "Platform/Registry/PlatRegistryLocal.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Calls that look up or change an entry load the store afresh from disk, so no parsed state is
// kept between them. Readers hold s_lock only; edits also hold the lock file from before the load
// until after the save, which makes load, change and save one step among processes. A loaded store
// is a flat array of items in file order, with values pointing to their key by index and to their
// text by offset. Items are marked gone and never erased, so an index holds for the life of the
// store object. Paths are made canonical before a lookup, as keys are compared by whole path.
constexpr const char STORE_FILE[] = "Registry.txt";
constexpr const char LOCK_FILE[] = "Registry.lock";
constexpr const char HEADER[] =
    "; Registry values of the game: [\"key\"] then \"name\"=sz:\"text\" or \"name\"=dword:hex";
// A store beyond this size is not ours and is left alone.
constexpr unsigned MAX_STORE_BYTES = 16u << 20;
// Longest key path in characters, terminator included.
constexpr unsigned PATH_CHARS = 1024;
// Also the "not found" answer for values, and the owner of lines that stand before the first key.
constexpr uint32_t NO_KEY = 0xFFFFFFFF;

// These share the type field with the PLAT_REG_ value types and must stay different from them.
enum : uint32_t { ITEM_KEY = 100, ITEM_RAW = 101, ITEM_GONE = 102 };

// One line of a store: a key, a value of the key at index key, or a line kept as it was read.
struct Item {
    uint32_t type;      // ITEM_KEY, ITEM_RAW, ITEM_GONE, PLAT_REG_SZ or PLAT_REG_DWORD
    uint32_t key;       // the key item it belongs to (a key: itself; NO_KEY before the first key)
    uint32_t name;      // index into m_text of the terminated key path or value name
    // Offsets are used in place of pointers because the arrays may move as they grow.
    uint32_t data;      // a string's index into m_text; a raw line's index into m_raw
    uint32_t dataBytes; // a raw line's bytes
    // Has a meaning only while type is PLAT_REG_DWORD.
    uint32_t number;
};

// Keeps the threads of this process apart and guards s_folders; the lock file keeps processes
// apart.
CPlatCritSect s_lock;

// folder + name into dest (PLAT_PATH_NATIVE_BYTES); false when it does not fit, so that a cut path is
// never opened in place of the store.
bool FilePath(char* dest, const char* folder, const char* name) {
    size_t a = strlen(folder), b = strlen(name);
    // The sum leaves out the terminator, so 4095 characters fit and 4096 do not.
    if (a + b >= PLAT_PATH_NATIVE_BYTES) return false;
    memcpy(dest, folder, a);
    memcpy(dest + a, name, b + 1);
    return true;
}
// Folders set by PlatRegSetStoreFolder; an empty text means that the root uses its default folder.
char s_folders[PLAT_REG_ROOTS][PLAT_PATH_NATIVE_BYTES];

// One store in memory, made for a single read or edit and then dropped. Load expects a new, empty
// object. Indexes returned by the Find and Add methods are positions in m_items.
class CStore {
public:
    bool Load(const char* path);
    bool Save(const char* folder);

    uint32_t FindKey(const wchar* path) const;
    uint32_t FindValue(uint32_t key, const wchar* name) const;
    bool HasSubKeys(const wchar* path) const;
    uint32_t AddKey(const wchar* path);
    uint32_t AddValue(uint32_t key, const wchar* name);
    void SetString(uint32_t value, const wchar* text);
    void SetNumber(uint32_t value, uint32_t number);
    void Remove(uint32_t item) { m_items[item].type = ITEM_GONE; }
    void RemoveKey(uint32_t key); // the key and every line under it
    const Item& Get(uint32_t item) const { return m_items[item]; }
    const wchar* Text(uint32_t index) const { return m_text.Ptr() + index; }

private:
    uint32_t AddText(const wchar* text, unsigned chars);
    bool ParseLine(const wchar* line, uint32_t* currentKey);
    void KeepRaw(const char* line, unsigned bytes, uint32_t key);
    void WriteLine(TArray<char>* out, const Item& item) const;

    TArray<Item> m_items;
    TArray<wchar> m_text;
    TArray<char> m_raw;
};

// Appends the text with its own terminator and returns where it starts: with 5 characters held,
// "ab" goes to 5 and 6, the terminator to 7, and the answer is 5.
uint32_t CStore::AddText(const wchar* text, unsigned chars) {
    uint32_t index = m_text.Count();
    m_text.Add(text, chars);
    m_text.Add(0);
    return index;
}

// The first match in file order wins. The empty path is looked up like any other; it is the key
// that holds the root's own values.
uint32_t CStore::FindKey(const wchar* path) const {
    for (unsigned i = 0; i < m_items.Count(); ++i)
        if (m_items[i].type == ITEM_KEY && !StrCmpI(Text(m_items[i].name), path)) return i;
    return NO_KEY;
}

uint32_t CStore::FindValue(uint32_t key, const wchar* name) const {
    for (unsigned i = 0; i < m_items.Count(); ++i) {
        const Item& item = m_items[i];
        // The type test keeps out the key item itself, which carries the same key index, as well
        // as raw lines and removed values.
        if (item.key == key && (item.type == PLAT_REG_SZ || item.type == PLAT_REG_DWORD) &&
            !StrCmpI(Text(item.name), name))
            return i;
    }
    return NO_KEY;
}

bool CStore::HasSubKeys(const wchar* path) const {
    unsigned length = StrLen(path);
    for (unsigned i = 0; i < m_items.Count(); ++i) {
        const Item& item = m_items[i];
        if (item.type != ITEM_KEY) continue;
        const wchar* other = Text(item.name);
        // A match of the first length characters is not enough: for "Soft", the key "Software" has
        // "w" at index 4 and does not count, while "Soft\X" does. Reading other[length] stays in
        // bounds because other has matched that far. For the empty path, every key with a name
        // lies below it.
        if (!length ? other[0] != 0 : (!StrCmpI(other, path, length) && other[length] == u'\\')) return true;
    }
    return false;
}

// Does not look for a duplicate, so callers try FindKey first. The item names itself as its key,
// which RemoveKey relies on.
uint32_t CStore::AddKey(const wchar* path) {
    uint32_t index = m_items.Count();
    Item item = {ITEM_KEY, index, AddText(path, StrLen(path)), 0, 0, 0};
    m_items.Add(item);
    return index;
}

// The new value has no type yet, and FindValue passes over it until SetString or SetNumber gives
// it one. Callers must do so before the store is saved.
uint32_t CStore::AddValue(uint32_t key, const wchar* name) {
    Item item = {PLAT_REG_NONE, key, AddText(name, StrLen(name)), 0, 0, 0};
    return m_items.Add(item);
}

// A replaced text stays in m_text unused until the store object goes; only the offset moves on.
void CStore::SetString(uint32_t value, const wchar* text) {
    uint32_t index = AddText(text, StrLen(text));
    m_items[value].type = PLAT_REG_SZ;
    m_items[value].data = index;
}

// An offset left from an earlier string is harmless, as readers go by the type.
void CStore::SetNumber(uint32_t value, uint32_t number) {
    m_items[value].type = PLAT_REG_DWORD;
    m_items[value].number = number;
}

// The key item goes too, since its key field is its own index. Subkeys have indexes of their own
// and would be left behind, so PlatRegKeyDelete refuses a key that has them.
void CStore::RemoveKey(uint32_t key) {
    for (unsigned i = 0; i < m_items.Count(); ++i)
        if (m_items[i].key == key) m_items[i].type = ITEM_GONE;
}

// The line is stored as bytes, not wide text, because it may not be valid UTF-8 at all.
void CStore::KeepRaw(const char* line, unsigned bytes, uint32_t key) {
    Item item = {ITEM_RAW, key, 0, m_raw.Count(), bytes, 0};
    m_raw.Add(line, bytes);
    m_items.Add(item);
}

// "..." with \\, \" and \uXXXX escapes; the text goes to out (terminated). False when malformed.
bool ParseQuoted(const wchar*& p, TArray<wchar>* out) {
    // On failure p has moved and out may hold part of the text, so the caller must give up the
    // whole line.
    if (*p++ != u'"') return false;
    for (;;) {
        wchar ch = *p++;
        // The line's terminator before a closing quote means an unclosed text; going on would read
        // past the line.
        if (!ch) return false;
        if (ch == u'"') break;
        if (ch == u'\\') {
            wchar kind = *p++;
            if (kind == u'\\' || kind == u'"') {
                ch = kind;
            } else if (kind == u'u') {
                unsigned value = 0;
                for (int i = 0; i < 4; ++i) {
                    wchar digit = *p++;
                    unsigned nibble;
                    if (digit >= u'0' && digit <= u'9')
                        nibble = digit - u'0';
                    else if (digit >= u'A' && digit <= u'F')
                        nibble = digit - u'A' + 10;
                    else if (digit >= u'a' && digit <= u'f')
                        nibble = digit - u'a' + 10;
                    else
                        return false;
                    value = value << 4 | nibble;
                }
                ch = (wchar)value;
            } else {
                return false;
            }
        }
        out->Add(ch);
    }
    out->Add(0);
    return true;
}

bool ParseDword(const wchar* p, uint32_t* number) {
    unsigned digits = 0;
    uint32_t value = 0;
    for (; *p; ++p, ++digits) {
        unsigned nibble;
        if (*p >= u'0' && *p <= u'9')
            nibble = *p - u'0';
        else if (*p >= u'A' && *p <= u'F')
            nibble = *p - u'A' + 10;
        else if (*p >= u'a' && *p <= u'f')
            nibble = *p - u'a' + 10;
        else
            return false;
        value = value << 4 | nibble;
    }
    // Eight digits fill the 32 bits. Longer input has already lost its top digits by now and is
    // refused, even when they were zeros. "1F" gives 1 * 16 + 15 = 31.
    if (!digits || digits > 8) return false;
    *number = value;
    return true;
}

// All checks of a line's form come before the first change to the store, so a false answer leaves
// the store and *currentKey as they were and the caller can keep the line raw.
bool CStore::ParseLine(const wchar* line, uint32_t* currentKey) {
    const wchar* p = line;
    TArray<wchar> first;
    if (*p == u'[') {
        ++p;
        if (!ParseQuoted(p, &first) || p[0] != u']' || p[1]) return false;
        // A key that appears twice in the file is carried on, not doubled; the next save brings
        // its values together under one heading.
        uint32_t key = FindKey(first.Ptr());
        *currentKey = key != NO_KEY ? key : AddKey(first.Ptr());
        return true;
    }
    // A value line before the first key has no owner and is refused, so it is kept raw.
    if (*currentKey == NO_KEY || !ParseQuoted(p, &first)) return false;
    if (!StrCmp(p, u"=sz:", 4)) {
        p += 4;
        TArray<wchar> text;
        if (!ParseQuoted(p, &text) || *p) return false;
        // When a name is repeated under a key, the last line wins but the value keeps the place of
        // the first.
        uint32_t value = FindValue(*currentKey, first.Ptr());
        if (value == NO_KEY) value = AddValue(*currentKey, first.Ptr());
        SetString(value, text.Ptr());
        return true;
    }
    uint32_t number;
    if (!StrCmp(p, u"=dword:", 7) && ParseDword(p + 7, &number)) {
        uint32_t value = FindValue(*currentKey, first.Ptr());
        if (value == NO_KEY) value = AddValue(*currentKey, first.Ptr());
        SetNumber(value, number);
        return true;
    }
    return false;
}

// True covers a missing file, which leaves the store empty so that a first edit can create it.
// After false the store must not be saved, since that would replace a file whose contents were
// never read.
bool CStore::Load(const char* path) {
    size_t size = 0;
    uint8_t* data = PlatFileReadAll(path, MAX_STORE_BYTES - 1, &size);
    if (!data) {
        const unsigned error = PlatErrorGetLast();
        // No store yet, nor its folder (a new player's first run): empty.
        if (error == PLAT_ERROR_FILE_NOT_FOUND || error == PLAT_ERROR_PATH_NOT_FOUND) return true;
        if (error == PLAT_ERROR_FILE_TOO_LARGE || error == PLAT_ERROR_ACCESS_DENIED)
            LogMsg(LOG_ERROR, "PlatRegistry: '%s' is not a store this program wrote; it is left as it is",
                   path);
        else
            LogMsg(LOG_ERROR, "PlatRegistry: cannot read '%s' [%u]; it is left as it is", path, error);
        return false;
    }
    TArray<char> bytes;
    // The extra byte is the one after the data; the loop below needs it to be the zero that stops
    // it.
    bytes.Add((const char*)data, (unsigned)size + 1);
    MemFree(data);
    uint32_t currentKey = NO_KEY;
    unsigned kept = 0;
    TArray<wchar> wide;
    for (char* line = bytes.Ptr(); *line;) {
        char* end = line;
        while (*end && *end != '\n') ++end;
        char* next = *end ? end + 1 : end;
        unsigned length = (unsigned)(end - line);
        // Files with Windows line ends parse alike, and raw lines lose the carriage return too;
        // everything is written back with a bare line feed.
        if (length && line[length - 1] == '\r') --length;
        // Save writes the header itself. Were it not skipped here, it would be kept as a raw line
        // and one more copy would pile up at each save.
        bool blank = length == 0 || (length == sizeof(HEADER) - 1 && !memcmp(line, HEADER, length));
        if (!blank) {
            // UTF-8 never gives more UTF-16 units than it has bytes, so length + 1 has room for
            // the text and its terminator.
            wide.SetCount(length + 1);
            int chars = StrFromUtf8(wide.Ptr(), line, length + 1, length);
            // Why: a line this program cannot read (a hand edit, another encoding) is kept as its bytes
            // and written back, so that no change made here ever drops it.
            if (chars < 0 || !ParseLine(wide.Ptr(), &currentKey)) {
                // The raw line belongs to the key above it: it is written back under that key and
                // goes when the key is removed.
                KeepRaw(line, length, currentKey);
                ++kept;
            }
        }
        line = next;
    }
    if (kept)
        LOG_ONCE(LOG_ERROR, "PlatRegistry: %u lines of '%s' cannot be read; they are kept as they are", kept,
                 path);
    return true;
}

// The counterpart of ParseQuoted: what it writes reads back as the same text. Line breaks in a
// value must be escaped, because the store is split into lines before any quotes are looked at.
void AppendEscaped(TArray<wchar>* line, const wchar* text) {
    line->Add(u'"');
    for (; *text; ++text) {
        wchar ch = *text;
        if (ch == u'\\' || ch == u'"') {
            line->Add(u'\\');
            line->Add(ch);
        } else if (ch < 0x20 || ch == 0x7F || (ch >= 0xD800 && ch <= 0xDFFF)) {
            wchar escape[8];
            StrPrintf(escape, arrsize(escape), u"\\u%04X", (unsigned)ch);
            line->Add(escape, 6);
        } else {
            line->Add(ch);
        }
    }
    line->Add(u'"');
}

void CStore::WriteLine(TArray<char>* out, const Item& item) const {
    if (item.type == ITEM_RAW) {
        // The bytes go out untouched, without a conversion that could fail on them.
        out->Add(m_raw.Ptr() + item.data, item.dataBytes);
        out->Add('\n');
        return;
    }
    TArray<wchar> line;
    if (item.type == ITEM_KEY) {
        line.Add(u'[');
        AppendEscaped(&line, Text(item.name));
        line.Add(u']');
    } else {
        AppendEscaped(&line, Text(item.name));
        if (item.type == PLAT_REG_SZ) {
            line.Add(u"=sz:", 4);
            AppendEscaped(&line, Text(item.data));
        } else {
            wchar number[24];
            // Padded to eight digits, the most ParseDword takes: 31 is written as
            // "=dword:0000001F".
            StrPrintf(number, arrsize(number), u"=dword:%08X", item.number);
            line.Add(number, StrLen(number));
        }
    }
    line.Add(0);
    // Every character left unescaped is a valid one, so the line converts whole.
    unsigned bytes = StrUtf8Bytes(line.Ptr());
    // The count includes the terminator, and the line feed then takes its place, so no zero byte
    // ends up in the file.
    unsigned start = out->Count();
    out->SetCount(start + bytes);
    StrToUtf8(out->Ptr() + start, line.Ptr(), bytes);
    (*out)[start + bytes - 1] = '\n';
}

bool CStore::Save(const char* folder) {
    TArray<char> out;
    out.Add(HEADER, sizeof(HEADER) - 1);
    out.Add('\n');
    // Lines without a key must come before the first heading; written later, they would belong to
    // a key at the next load.
    for (unsigned i = 0; i < m_items.Count(); ++i)
        if (m_items[i].type == ITEM_RAW && m_items[i].key == NO_KEY) WriteLine(&out, m_items[i]);
    // Values can stand far from their key in the array, for instance when added to an old key, so
    // each key gathers its own with a full pass. That pass keeps their relative order.
    for (unsigned k = 0; k < m_items.Count(); ++k) {
        if (m_items[k].type != ITEM_KEY) continue;
        WriteLine(&out, m_items[k]);
        for (unsigned i = 0; i < m_items.Count(); ++i) {
            const Item& item = m_items[i];
            if (i != k && item.key == k && item.type != ITEM_GONE && item.type != ITEM_KEY)
                WriteLine(&out, item);
        }
    }
    char path[PLAT_PATH_NATIVE_BYTES];
    if (!FilePath(path, folder, STORE_FILE)) return false;
    // Why: the new store is complete on disk before it replaces the old one, so a crash or a full disk
    // leaves the old store whole; the file is the user's alone.
    const PlatFilePiece piece = {out.Ptr(), out.Count()};
    // Mode 0600 lets only the file's owner read and write it.
    if (PlatFileSaveAtomic(path, 0600, &piece, 1)) return true;
    LogMsg(LOG_ERROR, "PlatRegistry: cannot write '%s' [%u]; the store stays as it was", path,
           PlatErrorGetLast());
    return false;
}

// Key path in canonical form: components joined by "\", no empty ones. False when it is too long.
bool Canonical(const wchar* path, wchar* dest) {
    // As an example, "\A\\B\" becomes "A\B", and a path of separators alone becomes the empty
    // path, which names the root. After a false answer dest is not terminated and must not be
    // used.
    unsigned length = 0;
    for (const wchar* p = path; *p;) {
        while (*p == u'\\') ++p;
        if (!*p) break;
        if (length) {
            // One place is kept for the terminator, so the longest path has 1023 characters.
            if (length + 1 >= PATH_CHARS) return false;
            dest[length++] = u'\\';
        }
        for (; *p && *p != u'\\'; ++p) {
            if (length + 1 >= PATH_CHARS) return false;
            dest[length++] = *p;
        }
    }
    dest[length] = 0;
    return true;
}

// The store's folder (native, ending with "/"); false when it cannot be had.
bool StoreFolder(unsigned root, char* folder) {
    // Runs with s_lock held, as it reads s_folders. A folder that was set comes before the default
    // one.
    if (root >= PLAT_REG_ROOTS) return false;
    if (s_folders[root][0]) {
        // Both buffers have the same size, so nothing is cut.
        snprintf(folder, PLAT_PATH_NATIVE_BYTES, "%s", s_folders[root]);
        return true;
    }
    // This root's store lies beside the executable, and so is shared by all users of that copy of
    // the program.
    if (root == PLAT_REG_LOCAL_MACHINE) {
        wchar program[PLAT_PATH_NATIVE_BYTES];
        return PlatPathGetProgramDir(program, arrsize(program)) &&
               PlatPathToNative(folder, PLAT_PATH_NATIVE_BYTES, program);
    }
    char config[PLAT_PATH_NATIVE_BYTES], product[64];
    if (!PlatPathGetConfigDir(config, sizeof(config))) return false;
    StrToUtf8(product, ProductName(), sizeof(product));
    int written = snprintf(folder, PLAT_PATH_NATIVE_BYTES, "%s%s/", config, product);
    // snprintf returns the length it needed, so a result of the buffer's size or more means that
    // the path was cut.
    return written > 0 && written < (int)PLAT_PATH_NATIVE_BYTES;
}

// Runs read(store) on the root's store as it is on disk. False when the store cannot be read.
template <typename FRead> bool ReadStore(unsigned root, FRead read) {
    // Readers take no lock file: a save replaces the store as a whole, so they see either the old
    // one or the new one. The lock is held while read runs, and what it takes from the store must
    // be copied out before the store goes.
    CPlatCritSectScope scope(s_lock);
    char folder[PLAT_PATH_NATIVE_BYTES], path[PLAT_PATH_NATIVE_BYTES];
    if (!StoreFolder(root, folder) || !FilePath(path, folder, STORE_FILE)) return false;
    CStore store;
    if (!store.Load(path)) return false;
    read(store);
    return true;
}

// Runs edit(store) -> (success, changed) under the store's lock and writes the store when it changed.
template <typename FEdit> bool EditStore(unsigned root, FEdit edit) {
    // An edit must not start another edit of the same root: flock treats a second open of the lock
    // file as a rival, and the inner call would wait for ever on the outer one.
    CPlatCritSectScope scope(s_lock);
    char folder[PLAT_PATH_NATIVE_BYTES], path[PLAT_PATH_NATIVE_BYTES];
    if (!StoreFolder(root, folder) || !FilePath(path, folder, STORE_FILE)) {
        LogMsg(LOG_ERROR, "PlatRegistry: no folder for the store of root %u; nothing is written", root);
        return false;
    }
    wchar wideFolder[PLAT_PATH_NATIVE_BYTES];
    // A failure here needs no check of its own, because the lock file then cannot be opened in the
    // missing folder.
    if (PlatPathFromNative(wideFolder, arrsize(wideFolder), folder)) PlatPathCreateDir(wideFolder);
    // Starts empty so that the message below has a valid text even when the path does not fit.
    char lockPath[PLAT_PATH_NATIVE_BYTES] = {};
    int lock = -1;
    if (FilePath(lockPath, folder, LOCK_FILE))
        lock = open(lockPath, O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    // The lock is on a file of its own because a save puts a new file in the store's place, and a
    // lock on the old file would no longer keep anyone out. The wait has no time limit.
    if (lock < 0 || flock(lock, LOCK_EX) != 0) {
        LogMsg(LOG_ERROR, "PlatRegistry: cannot lock '%s' (errno %d); nothing is written", lockPath, errno);
        if (lock >= 0) close(lock);
        return false;
    }
    // Loading only after the lock is held brings in what another process has just saved; an
    // earlier load would undo it.
    CStore store;
    bool changed = false;
    // When edit answers false nothing is written, whatever it changed in memory.
    bool ok = store.Load(path) && edit(store, &changed);
    if (ok && changed) ok = store.Save(folder);
    // Closing the only descriptor drops the lock, which therefore covers the save too. The file
    // itself stays for the next edit.
    close(lock);
    return ok;
}

} // namespace

bool PlatRegKeyExists(unsigned root, const wchar* path) {
    wchar key[PATH_CHARS];
    bool found = false;
    if (!Canonical(path, key)) return false;
    if (!key[0]) return root < PLAT_REG_ROOTS; // the root itself
    // A store that cannot be read leaves found false, so the answer is the same as for a missing
    // key.
    ReadStore(root, [&](const CStore& store) { found = store.FindKey(key) != NO_KEY; });
    return found;
}

bool PlatRegKeyCreate(unsigned root, const wchar* path) {
    wchar key[PATH_CHARS];
    if (!Canonical(path, key)) {
        LogMsg(LOG_ERROR, u"PlatRegistry: the key path '%s' is too long; nothing is created", path);
        return false;
    }
    if (!key[0]) return root < PLAT_REG_ROOTS;
    // An existing key is answered from a plain read, without the lock file or any writing. Another
    // process may still add the key before the edit begins, so each level is looked up again
    // there.
    if (PlatRegKeyExists(root, key)) return true;
    return EditStore(root, [&](CStore& store, bool* changed) {
        // Each missing level, parents first.
        for (wchar* p = key;; ++p) {
            if (*p != u'\\' && *p) continue;
            // The path is cut at each separator in turn and then restored: "A\B" is looked up as
            // "A", then as "A\B". The character kept tells the last level, where it is the
            // terminator.
            wchar kept = *p;
            *p = 0;
            if (store.FindKey(key) == NO_KEY) {
                store.AddKey(key);
                *changed = true;
            }
            *p = kept;
            if (!kept) break;
        }
        return true;
    });
}

bool PlatRegKeyDelete(unsigned root, const wchar* path) {
    wchar key[PATH_CHARS];
    // The empty path is refused, so the root itself cannot be deleted.
    if (!Canonical(path, key) || !key[0]) return false;
    return EditStore(root, [&](CStore& store, bool* changed) {
        uint32_t index = store.FindKey(key);
        // A key with subkeys is refused, not emptied; the caller deletes from the deepest level
        // upwards.
        if (index == NO_KEY || store.HasSubKeys(key)) return false;
        store.RemoveKey(index);
        *changed = true;
        return true;
    });
}

unsigned PlatRegValueGet(unsigned root, const wchar* path, const wchar* name, wchar* text, unsigned chars,
                         unsigned* textChars, uint32_t* number) {
    wchar key[PATH_CHARS];
    unsigned type = PLAT_REG_NONE;
    // The results are cleared first, so every way out without a value leaves an empty text and
    // zeros.
    if (text && chars) text[0] = 0;
    if (textChars) *textChars = 0;
    if (number) *number = 0;
    if (!Canonical(path, key)) return PLAT_REG_NONE;
    ReadStore(root, [&](const CStore& store) {
        uint32_t index = store.FindKey(key);
        uint32_t value = index == NO_KEY ? NO_KEY : store.FindValue(index, name);
        if (value == NO_KEY) return;
        const Item& item = store.Get(value);
        type = item.type;
        if (type == PLAT_REG_SZ) {
            if (text && chars) StrCopy(text, store.Text(item.data), chars);
            // This is the stored length without the terminator, whatever chars is: a text of 10
            // characters gives 10 even when chars is 4, which shows the caller how much room it
            // needs.
            if (textChars) *textChars = StrLen(store.Text(item.data));
        } else if (number) {
            *number = item.number;
        }
    });
    return type;
}

namespace {

// Shared by both setters; set gives the value its type and content. The store is written even when
// the new content equals the old.
template <typename FSet> bool SetValue(unsigned root, const wchar* path, const wchar* name, FSet set) {
    wchar key[PATH_CHARS];
    if (!Canonical(path, key)) return false;
    return EditStore(root, [&](CStore& store, bool* changed) {
        uint32_t index = store.FindKey(key);
        if (index == NO_KEY) {
            // A missing key is not created on the way; PlatRegKeyCreate has to come first.
            if (key[0]) return false;
            index = store.AddKey(key); // the root's own values live under the empty path
        }
        uint32_t value = store.FindValue(index, name);
        // An existing value keeps its place in the file and may change its type, as set overwrites
        // it.
        if (value == NO_KEY) value = store.AddValue(index, name);
        set(store, value);
        *changed = true;
        return true;
    });
}

} // namespace

bool PlatRegValueSetString(unsigned root, const wchar* path, const wchar* name, const wchar* text) {
    return SetValue(root, path, name, [&](CStore& store, uint32_t value) { store.SetString(value, text); });
}

bool PlatRegValueSetNumber(unsigned root, const wchar* path, const wchar* name, uint32_t number) {
    return SetValue(root, path, name, [&](CStore& store, uint32_t value) { store.SetNumber(value, number); });
}

bool PlatRegValueDelete(unsigned root, const wchar* path, const wchar* name) {
    wchar key[PATH_CHARS];
    if (!Canonical(path, key)) return false;
    return EditStore(root, [&](CStore& store, bool* changed) {
        uint32_t index = store.FindKey(key);
        uint32_t value = index == NO_KEY ? NO_KEY : store.FindValue(index, name);
        // Deleting a value that is not there answers false and leaves the file unwritten.
        if (value == NO_KEY) return false;
        store.Remove(value);
        *changed = true;
        return true;
    });
}

// Null or an empty text brings the default folder back. The folder must end with "/", because file
// names are joined to it directly; it counts from the next call on, as no store stays loaded.
void PlatRegSetStoreFolder(unsigned root, const char* folder) {
    if (root >= PLAT_REG_ROOTS) return;
    CPlatCritSectScope scope(s_lock);
    snprintf(s_folders[root], sizeof(s_folders[root]), "%s", folder ? folder : "");
}
