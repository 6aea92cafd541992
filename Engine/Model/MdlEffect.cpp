// MdlEffect.cpp: reads effect files into the two effect tables and looks effects and binary entries up.
#include "Engine/Model/MdlEffect.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"
#include "Engine/Model/MdlFile.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

// Table 0 is filled from a file id and table 1 from a path, see ModelEffectsLoadAll;
// ModelEffectsSelect picks between them.
ModelEffectTable s_tables[MODEL_EFFECT_TABLES];
wchar s_textureRoot[MAX_PATH] = u"C:\\art\\";

// A bounded view of the file: every read checks its range in 64 bits, so no count or offset from the file
// can reach outside it.
class AmetView {
public:
    // Borrows the bytes without copying, so the view must not outlive the locked file data.
    AmetView(const uint8_t* data, size_t bytes) : m_data(data), m_bytes(bytes) {}

    bool U32(uint64_t at, uint32_t* value) const {
        if (at + 4 > m_bytes) return false;
        // Copied rather than read through a pointer, since an offset from the file need not be
        // aligned.
        memcpy(value, m_data + at, 4);
        return true;
    }
    // The target of the self-relative offset stored at at.
    bool Target(uint64_t at, uint64_t* target) const {
        uint32_t raw;
        if (!U32(at, &raw)) return false;
        // The offset is signed, so a target may lie before its slot: 0xFFFFFFF8 stored at 40 leads
        // to 32. A target equal to the end of the file passes here; the read that follows it does
        // its own range check.
        const int64_t to = (int64_t)at + (int32_t)raw;
        if (to < 0 || (uint64_t)to > m_bytes) return false;
        *target = (uint64_t)to;
        return true;
    }
    // count u32 values at the offset stored at at.
    bool Words(uint64_t at, uint64_t count, std::vector<uint32_t>* out) const {
        out->clear();
        // An empty array succeeds without its offset being looked at, so that offset may hold
        // anything.
        if (!count) return true;
        uint64_t to;
        // Count is held against the file size before it is multiplied, so 4 * count cannot wrap.
        if (!Target(at, &to) || count > m_bytes / 4 || to + 4 * count > m_bytes) return false;
        out->resize(count);
        memcpy(out->data(), m_data + to, 4 * count);
        return true;
    }
    // The address of entry i of the offset array found through at (each entry relative to its own slot).
    bool Slot(uint64_t at, uint64_t i, uint64_t* slot) const {
        // Gives the slot's own position and does not follow it, because the caller needs that
        // position to resolve the entry. With the array at 200, entry 3 has its slot at 212, and a
        // 20 stored there leads to 232.
        uint64_t base;
        if (!Target(at, &base)) return false;
        *slot = base + 4 * i;
        return *slot + 4 <= m_bytes;
    }
    bool Wide(uint64_t at, std::u16string* text) const {
        text->clear();
        for (uint64_t p = at;; p += 2) {
            // The terminator must lie inside the file: text that runs to the end without one
            // fails.
            if (p + 2 > m_bytes) return false;
            char16_t c;
            memcpy(&c, m_data + p, 2);
            if (!c) return true;
            text->push_back(c);
        }
    }
    bool Narrow(uint64_t at, std::string* text) const {
        text->clear();
        for (uint64_t p = at;; ++p) {
            if (p >= m_bytes) return false;
            if (!m_data[p]) return true;
            text->push_back((char)m_data[p]);
        }
    }
    // The string that the offset stored at at points to.
    bool WideAt(uint64_t at, std::u16string* text) const {
        uint64_t to;
        return Target(at, &to) && Wide(to, text);
    }

private:
    const uint8_t* m_data;
    size_t m_bytes;
};

// The record is seven words: flags, a layer count, then five offsets to arrays of that same
// length, so index i means the same layer in each of them.
bool ParseEffect(const AmetView& view, uint64_t at, AmetEffect* effect) {
    uint32_t count;
    if (!view.U32(at, &effect->flags) || !view.U32(at + 4, &count)) return false;
    std::vector<uint32_t> texArray;
    if (!view.Words(at + 8, count, &effect->texOp) || !view.Words(at + 12, count, &effect->texType) ||
        !view.Words(at + 16, count, &effect->texIndex) || !view.Words(at + 20, count, &effect->layerFlags) ||
        !view.Words(at + 24, count, &texArray))
        return false;
    // Converted once at load, so whoever reads the table finds the graphics core's codes and not
    // the file's.
    for (uint32_t& op : effect->texOp) op = AmetConvertOp(op);
    for (uint32_t& flags : effect->layerFlags) flags = MdlConvertLayerFlags(flags);
    effect->texArray.assign(texArray.begin(), texArray.end());
    return true;
}

// Reads one 32-byte record. Word 0 names the file by id or by path, as the file's flag says; then
// come a texture count with two parallel arrays and a constant count with three. The constant
// names and values of file must already be filled, because the indices are checked against them.
bool ParseEntry(const AmetView& view, uint64_t at, const AmetFile& file, AmetBinaryEntry* entry) {
    if (file.flags & AMET_FLAG_FILE_IDS) {
        if (!view.U32(at, &entry->fileId)) return false;
    } else {
        uint32_t raw;
        // Why: an offset of 0 would point at itself; a writer marks a missing entry so.
        if (!view.U32(at, &raw)) return false;
        if (raw && !view.WideAt(at, &entry->path)) return false;
    }
    uint32_t texCount, constCount;
    if (!view.U32(at + 4, &texCount) || !view.U32(at + 16, &constCount)) return false;
    if (!view.Words(at + 8, texCount, &entry->texType) || !view.Words(at + 12, texCount, &entry->texIndex) ||
        !view.Words(at + 20, constCount, &entry->constName) ||
        !view.Words(at + 24, constCount, &entry->constKind) ||
        !view.Words(at + 28, constCount, &entry->constValue))
        return false;
    for (uint32_t i = 0; i < constCount; ++i) {
        if (entry->constName[i] >= file.constNames.size()) return false;
        // The value is an index into constValues only for this kind; for other kinds it is kept as
        // read, without a range check.
        if (entry->constKind[i] == AMET_CONST_FIXED && entry->constValue[i] >= file.constValues.size())
            return false;
    }
    return true;
}

// Two hops for each string: at holds the offset of an array, and each slot of that array holds the
// offset of its text.
bool ParseStrings(const AmetView& view, uint64_t at, uint64_t count, std::vector<std::u16string>* out) {
    out->resize(count);
    for (uint64_t i = 0; i < count; ++i) {
        uint64_t slot;
        if (!view.Slot(at, i, &slot) || !view.WideAt(slot, &(*out)[i])) return false;
    }
    return true;
}

// AmetParse checks the order of the binary paths with this comparison and AmetFindBinaryPath
// searches with it. The two must keep using the same one, or the binary search would miss entries.
int CompareIgnoringCase(const std::u16string& a, const wchar* b) {
    return StrCmpI(a.c_str(), b);
}

// Needs table->file set and, for files with paths, s_textureRoot already read. The textures list
// keeps one entry for each id or path of the file, in the same order, so a texture index from the
// file still fits after an entry is left out.
void CreateTextures(ModelEffectTable* table) {
    const AmetFile& file = *table->file;
    wchar path[MAX_PATH];
    if (file.flags & AMET_FLAG_FILE_IDS) {
        for (uint32_t id : file.texIds) {
            // Id 0 gives a null texture without a log line; only a nonzero id past the limit is
            // reported.
            if (!id || id > FILE_ID_MAX) {
                if (id)
                    LogMsg(LOG_ERROR, "ModelEffectsInitialize: texture id %u is not a file id; left out", id);
                table->textures.push_back(nullptr);
                continue;
            }
            FileIdToPath(id, path);
            table->textures.push_back(GrTextureCreateFromFile(path, 0));
        }
    } else {
        for (const std::u16string& name : file.texPaths) {
            // Checked before the name is joined to the root, since a name with a ".." component
            // could lead out of it.
            if (!AmetPathInsideRoot(name)) {
                LogMsg(LOG_ERROR,
                       u"ModelEffectsInitialize: texture '%s' is not under the texture root; left out",
                       name.c_str());
                table->textures.push_back(nullptr);
                continue;
            }
            PathCombine(path, s_textureRoot, name.c_str(), MAX_PATH);
            table->textures.push_back(GrTextureCreateFromFile(path, 0));
        }
    }
    for (uint32_t color : file.colors) table->colors.push_back(GrTextureCreateColor(&color));
}

void ReadTextureRoot() {
    const char* root = getenv("ArtRoot");
    // The default is copied again because the buffer may still hold the root of an earlier load,
    // or whatever a failed conversion left in it.
    if (!root || StrFromUtf8(s_textureRoot, root, MAX_PATH) <= 0)
        StrCopy(s_textureRoot, u"C:\\art\\", MAX_PATH);
}

} // namespace

// Compares whole components split at either slash, so "a\..\b" is refused while "a..b" passes. An
// empty path is refused as well.
bool AmetPathInsideRoot(const std::u16string& path) {
    if (path.empty() || !PathIsRelative(path.c_str())) return false;
    for (size_t at = 0; at <= path.size();) {
        // For the last component the search finds no separator and answers npos, which min turns
        // into the end of the path.
        const size_t end = std::min(path.find_first_of(u"\\/", at), path.size());
        if (path.compare(at, end - at, u"..") == 0) return false;
        at = end + 1;
    }
    return true;
}

// Code 12 passes unchanged, 13 and above become 0.
uint32_t AmetConvertOp(uint32_t fileOp) {
    // The same conversion as the layers of a model file: the graphics core numbers its layer operations as
    // the files do, and codes past the last operation load nothing special.
    return fileOp < 13 ? fileOp : 0;
}

// Everything is parsed into a local AmetFile that is moved to *out at the very end, so on failure
// *out keeps what it had.
unsigned AmetParse(const void* data, size_t bytes, AmetFile* out) {
    ASSERT(data || !bytes);
    const AmetView view((const uint8_t*)data, bytes);
    uint32_t magic, version, size, flags, effectCount, binaryCount, nameCount, texCount, colorCount,
        valueCount;
    if (bytes <= 12 || !view.U32(0, &magic) || magic != AMET_MAGIC || !view.U32(4, &version) ||
        version != AMET_VERSION || !view.U32(8, &size) || size >= bytes)
        return 0;
    // In the header each count is followed by the offset of its array: effects at 16 with the keys
    // at 20, binaries at 32 with their list at 36. The effect records are found through 28 and the
    // binary tables through 40.
    if (!view.U32(12, &flags) || !view.U32(16, &effectCount) || !view.U32(32, &binaryCount) ||
        !view.U32(44, &nameCount) || !view.U32(52, &texCount) || !view.U32(60, &colorCount) ||
        !view.U32(68, &valueCount))
        return 0;
    // Every array holds at least four bytes an entry, so a count past that cannot be genuine.
    for (uint32_t count : {effectCount, binaryCount, nameCount, texCount, colorCount, valueCount})
        if (count > bytes / 4) return 0;

    AmetFile file;
    file.flags = flags;
    // The keys must ascend because AmetFindEffect searches them by halving. Key i belongs to
    // effects[i] and binaryTables[i].
    if (!view.Words(20, effectCount, &file.keys) || !std::is_sorted(file.keys.begin(), file.keys.end()) ||
        !view.Words(64, colorCount, &file.colors))
        return 0;
    std::vector<uint32_t> values;
    // Each value is four words. The 64-bit factor keeps the product from wrapping for a large
    // count.
    if (!view.Words(72, 4ull * valueCount, &values)) return 0;
    for (uint32_t i = 0; i < valueCount; ++i)
        file.constValues.push_back({values[4 * i], values[4 * i + 1], values[4 * i + 2], values[4 * i + 3]});
    file.constNames.resize(nameCount);
    for (uint32_t i = 0; i < nameCount; ++i) {
        uint64_t slot, to;
        if (!view.Slot(48, i, &slot) || !view.Target(slot, &to) || !view.Narrow(to, &file.constNames[i]))
            return 0;
    }
    // The flag decides which pair of lists is filled, ids or paths; the other pair stays empty.
    if (flags & AMET_FLAG_FILE_IDS) {
        if (!view.Words(36, binaryCount, &file.binaryIds) || !view.Words(56, texCount, &file.texIds) ||
            !std::is_sorted(file.binaryIds.begin(), file.binaryIds.end()))
            return 0;
    } else {
        if (!ParseStrings(view, 36, binaryCount, &file.binaryPaths) ||
            !ParseStrings(view, 56, texCount, &file.texPaths))
            return 0;
        // Neighbours that compare equal are accepted; only a step backwards fails.
        for (size_t i = 1; i < file.binaryPaths.size(); ++i)
            if (CompareIgnoringCase(file.binaryPaths[i - 1], file.binaryPaths[i].c_str()) > 0) return 0;
    }

    file.effects.resize(effectCount);
    file.binaryTables.resize(effectCount);
    for (uint32_t e = 0; e < effectCount; ++e) {
        uint64_t slot, at;
        if (!view.Slot(28, e, &slot) || !view.Target(slot, &at) || !ParseEffect(view, at, &file.effects[e]))
            return 0;
        // Without binaries the tables stay empty, and the offset array at 40 is not read at all.
        if (!binaryCount) continue;
        uint64_t table;
        // The whole block of 32-byte records must fit before room is made for it. Three binaries
        // need 96 bytes from table on.
        if (!view.Slot(40, e, &slot) || !view.Target(slot, &table) || table + 32ull * binaryCount > bytes)
            return 0;
        file.binaryTables[e].resize(binaryCount);
        // Record b belongs to binary b of the id or path list, so an entry is reached as
        // binaryTables[effect][binary].
        for (uint32_t b = 0; b < binaryCount; ++b)
            if (!ParseEntry(view, table + 32ull * b, file, &file.binaryTables[e][b])) return 0;
    }
    *out = std::move(file);
    return 1;
}

unsigned AmetRead(const wchar* path, AmetFile* file) {
    if (!path) ASSERT_TEXT("filename");
    if (!file) ASSERT_TEXT("data");
    HFile handle = FileOpen(path, FILE_OPEN_READ, nullptr);
    if (!handle) return 0;
    unsigned bytes = 0;
    const void* data = FileLock(handle, &bytes);
    // The parsed file holds copies only, so the data can be unlocked right after, whether or not
    // parsing succeeded.
    const unsigned ok = AmetParse(data, bytes, file);
    FileUnlock(handle, data);
    HandleClose(handle);
    return ok;
}

void ModelEffectsClear(unsigned table) {
    ASSERT(table < MODEL_EFFECT_TABLES);
    ModelEffectTable& t = s_tables[table];
    // Entries left out at load are null here, hence the tolerant close; the colour textures are
    // closed without that check.
    for (HGrTexture texture : t.textures) HandleCloseIfValid(texture);
    for (HGrTexture texture : t.colors) HandleClose(texture);
    t.textures.clear();
    t.colors.clear();
    // Drops only this table's share of the parsed file; another holder of the pointer keeps it
    // alive.
    t.file.reset();
}

void ModelEffectsInitialize(unsigned table, const wchar* path) {
    ASSERT(table < MODEL_EFFECT_TABLES);
    // Cleared before reading, so a failed load leaves the table empty with a null file instead of
    // the previous contents.
    ModelEffectsClear(table);
    auto file = std::make_shared<AmetFile>();
    if (!AmetRead(path, file.get())) {
        FileNameRec shown;
        FileNameRecInit(&shown, path);
        LogMsg(LOG_ERROR, u"ModelEffectsInitialize() failed on file '%s'", shown.name);
        return;
    }
    // The order matters: CreateTextures joins names to the root read here and reads the file
    // through the table, so both must be in place first.
    ReadTextureRoot();
    s_tables[table].file = std::move(file);
    CreateTextures(&s_tables[table]);
}

void ModelEffectsLoadAll(uint32_t fileId, const wchar* path) {
    // Both tables are cleared first, so a file id of 0 or a null path leaves its table empty.
    for (unsigned t = 0; t < MODEL_EFFECT_TABLES; ++t) ModelEffectsClear(t);
    if (fileId) {
        wchar archivePath[FILE_ID_PATH_CHARS];
        FileIdToPath(fileId, archivePath);
        ModelEffectsInitialize(0, archivePath);
    }
    if (path) ModelEffectsInitialize(1, path);
}

// The reference is to the live table, so its contents change with the next load or clear.
const ModelEffectTable& ModelEffectsGet(unsigned table) {
    ASSERT(table < MODEL_EFFECT_TABLES);
    return s_tables[table];
}

// Must agree with the numbering in ModelEffectsLoadAll: bit 0x40 selects the table loaded from a
// path.
unsigned ModelEffectsSelect(uint32_t geometryFileFlags) {
    return (geometryFileFlags & 0x40) ? 1 : 0;
}

// The pointer stays the same, but the text behind it is rewritten by each successful
// ModelEffectsInitialize.
const wchar* ModelEffectsTextureRoot() {
    return s_textureRoot;
}

int AmetFindEffect(const AmetFile& file, uint32_t key) {
    // Finds the first key not below the one asked for, so equality still has to be tested: among 5
    // and 9, key 7 stops at 9 and the answer is -1.
    const auto at = std::lower_bound(file.keys.begin(), file.keys.end(), key);
    return at != file.keys.end() && *at == key ? (int)(at - file.keys.begin()) : -1;
}

// The answer is the second index into binaryTables. A file that stores paths has no ids, so it
// gives -1.
int AmetFindBinaryId(const AmetFile& file, uint32_t fileId) {
    const auto at = std::lower_bound(file.binaryIds.begin(), file.binaryIds.end(), fileId);
    return at != file.binaryIds.end() && *at == fileId ? (int)(at - file.binaryIds.begin()) : -1;
}

// The counterpart for files that store paths; with ids in the file the list is empty and the
// answer is -1.
int AmetFindBinaryPath(const AmetFile& file, const wchar* path) {
    const auto at = std::lower_bound(
        file.binaryPaths.begin(), file.binaryPaths.end(), path,
        [](const std::u16string& stored, const wchar* key) { return CompareIgnoringCase(stored, key) < 0; });
    return at != file.binaryPaths.end() && *at == path ? (int)(at - file.binaryPaths.begin()) : -1;
}
