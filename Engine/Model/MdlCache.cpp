// MdlCache.cpp: the model file cache, the unused list and the reading of a model file into its records.
#include "Engine/Model/MdlCache.h"

#include "Base/Os/Win32/OsPath.h"
#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Path.h"
#include "Base/Rtl/Str.h"
#include "Base/Rtl/Time.h"

#include <cmath>
#include <list>
#include <map>
#include <new>

namespace {

// Key {kind, name}; names compare without case, as the archive's names do.
struct KeyLess {
    // Kind decides first and the name only breaks ties, so the skeleton and geometry records of
    // one file are two separate entries. Two spellings that differ only in case find the same
    // record, which keeps the spelling it was first made with.
    bool operator()(const std::pair<unsigned, std::u16string>& a,
                    const std::pair<unsigned, std::u16string>& b) const {
        if (a.first != b.first) return a.first < b.first;
        return StrCmpI(a.second.c_str(), b.second.c_str()) < 0;
    }
};

// Owns the records; the pointers held elsewhere, lineage and unused list included, own nothing, so
// erasing an entry leaves them dangling.
std::map<std::pair<unsigned, std::u16string>, std::unique_ptr<MdlFileRec>, KeyLess> s_cache;
// Each release appends with the same linger, so expiries rise from front to back and a sweep may
// stop at the first record still in time.
std::list<MdlFileRec*> s_unused; // oldest first
FMdlBloat s_bloat = nullptr;

bool IsArchivePath(const wchar* name) {
    return ExtractArchiveFileId(name, nullptr) != 0;
}

// Returned by value: the temporary lasts until the end of the logging statement that uses its
// name.
FileNameRec Shown(const wchar* name) {
    FileNameRec rec;
    FileNameRecInit(&rec, name);
    return rec;
}

// Destroys the record. Its destructor neither leaves the unused list nor releases a lineage, so
// callers do both beforehand. The key is a copy, so the lookup does not depend on the name being
// destroyed.
void EraseCached(MdlFileRec* file) {
    s_cache.erase({file->m_kind, file->m_name});
}

// T must be the record type of kind, as the cast is unchecked. made tells the caller that the
// record is still empty and has to be read.
template <typename T> T* FindOrMake(unsigned kind, const wchar* name, bool* made) {
    auto [it, inserted] = s_cache.try_emplace({kind, name});
    if (inserted) it->second = std::make_unique<T>(name);
    *made = inserted;
    return static_cast<T*>(it->second.get());
}

// Bloats stream 0 of the archive file into its expanded streams; false when it cannot.
bool Bloat(uint32_t fileId) {
    if (!s_bloat) return false;
    HFile source = FileOpenId(nullptr, fileId, 0, FILE_OPEN_READ, nullptr);
    if (!source) return false;
    unsigned bytes = 0;
    const void* data = FileLock(source, &bytes);
    const unsigned done = s_bloat(fileId, data, bytes);
    FileUnlock(source, data);
    HandleClose(source);
    return done != 0;
}

// Gives back the one use held on each lineage file. Slots are null where a load stopped early, and
// the emptied list makes a second call harmless.
void ReleaseLineage(MdlSkeletonFile* skeleton) {
    for (MdlSkeletonFile* lineage : skeleton->m_lineage)
        if (lineage) MdlFileRelease(lineage, 0);
    skeleton->m_lineage.clear();
}

// Empties the record in place instead of deleting it, so pointers to it stay valid and a second
// read starts from empty name lists.
void ClearSkeleton(MdlSkeletonFile* skeleton) {
    ReleaseLineage(skeleton);
    skeleton->m_skeleton = MdlSkeleton{};
    skeleton->m_soundNames.clear();
    skeleton->m_lineageNames.clear();
    skeleton->m_childNames.clear();
}

// Keeps the names an archive model (archive ids) or a disk model (relative paths) may name.
void KeepOwnKind(const wchar* model, const char* what, std::vector<std::u16string>* names) {
    const bool archive = IsArchivePath(model);
    std::vector<std::u16string> kept;
    for (std::u16string& name : *names) {
        // An archive model keeps only archive ids. A disk model keeps only relative paths, so a
        // name with a drive or root is dropped, and so is an archive id.
        const bool fits = archive ? IsArchivePath(name.c_str())
                                  : !IsArchivePath(name.c_str()) && PathIsRelative(name.c_str());
        if (fits)
            kept.push_back(std::move(name));
        else
            LogMsg(LOG_ERROR, u"Model: %s names '%s' in its %S list, dropped", Shown(model).name,
                   name.c_str(), what);
    }
    *names = std::move(kept);
}

unsigned LoadLineage(MdlSkeletonFile* skeleton, const wchar* name) {
    // Sized before loading, so that slot i belongs to name i and a failure halfway leaves nulls
    // that the release skips.
    skeleton->m_lineage.assign(skeleton->m_lineageNames.size(), nullptr);
    for (size_t i = 0; i < skeleton->m_lineageNames.size(); ++i) {
        std::u16string path = skeleton->m_lineageNames[i];
        if (!IsArchivePath(path.c_str())) {
            wchar dir[MAX_PATH], full[MAX_PATH];
            // A relative name is resolved against the folder of the model naming it; the full path
            // then serves as the cache key.
            PathGetDir(dir, name, MAX_PATH);
            if (!PathGetFullPathIn(full, path.c_str(), MAX_PATH, dir)) return MDL_FAIL_LEFT_OVER;
            path = full;
        }
        MdlSkeletonFile* lineage = nullptr;
        MdlLoad(path.c_str(), nullptr, &lineage, nullptr);
        // If A names B and B names A, reading A marks it, and the nested read of B gets A's cached
        // record still marked. Failing here ends the recursion.
        if (lineage->m_reading) {
            LogMsg(LOG_ERROR, u"Model: '%s' leads back to a file being read", Shown(name).name);
            return MDL_FAIL_LEFT_OVER;
        }
        // MdlLoad reports no result, so a skeleton without sequences is how a file that did not
        // open or parse shows itself.
        if (!lineage->m_skeleton.m_seqCount) {
            LogMsg(LOG_ERROR, u"Model: load failed on '%s' (%u)", Shown(name).name,
                   (unsigned)MDL_FAIL_ANIMATION_FILE);
            // Others may use that record: it goes the way of any record nobody holds.
            MdlFileAcquire(lineage);
            // With no other user, this puts the record on the unused list, where a sweep can reach
            // it; a new record starts outside that list. With other users, the count just returns
            // to what it was.
            MdlFileRelease(lineage, 0);
            return MDL_FAIL_LEFT_OVER;
        }
        MdlFileAcquire(lineage);
        skeleton->m_lineage[i] = lineage;
    }
    return MDL_OK;
}

unsigned ReadGeometry(MdlGeometryFile* geometry, const wchar* name, HRiff riff) {
    MdlReadNameList(riff, MDL_CHUNK_TEXTURE_NAMES, &geometry->m_geometry.m_textureNames);
    MdlReadNameList(riff, MDL_CHUNK_TEXTURE_NAMES_2, &geometry->m_geometry.m_textureNames2);
    unsigned bytes = 0;
    const void* chunk = RiffChunkLock(riff, MDL_CHUNK_GEOMETRY, &bytes);
    // A file without the geometry chunk fails with the same code as a version mismatch.
    const unsigned fail = chunk ? MdlReadGeometry(&geometry->m_geometry, chunk, bytes) : MDL_FAIL_VERSION;
    if (chunk) RiffChunkUnlock(riff, MDL_CHUNK_GEOMETRY);
    if (fail) {
        LogMsg(LOG_ERROR, u"Model: load failed on '%s' (%u)", Shown(name).name, fail);
        // Rebuilt in place, which also discards the texture names read above while the record
        // keeps its address.
        geometry->m_geometry.~MdlGeometry();
        new (&geometry->m_geometry) MdlGeometry;
    }
    // Set after the reset, so a disk file carries the flag even when its geometry failed to read.
    if (!IsArchivePath(name)) geometry->m_geometry.m_geometryFlags |= MDL_GEO_FLAG_DISK_FILE;
    return fail;
}

// Small or flat models gain nothing from an impostor picture.
void CheckImpostor(MdlGeometryFile* geometry, MdlSkeletonFile* skeleton) {
    const MdlGeometry& geo = geometry->m_geometry;
    uint64_t coarsest = 0;
    for (const MdlGeoset& geoset : geo.m_geosets) coarsest += geoset.indexCount[2];
    const uint64_t parts = geo.m_geosets.size() + geo.m_cloudCount + geo.m_clothCount + geo.m_lightningCount +
                           geo.m_streakGroupCount;
    const MdlCylinder& cylinder = skeleton->m_skeleton.m_cylinders[0];
    // One geoset with 240 indices at level 2 and no other part is small (240 < 300, 1 < 2). The
    // same 240 spread over two geosets is not, nor is a single geoset with 300.
    const bool small = coarsest < 300 && parts < 2;
    // A cylinder from -0.5 to 1.0 spans 1.5 and counts as flat; the absolute value gives the same
    // answer if the ends are swapped.
    const bool flat = std::fabs(cylinder.maximum - cylinder.minimum) < 2.0f;
    if (small || flat) skeleton->m_skeleton.m_skeletonFlags &= ~MDL_SKEL_FLAG_IMPOSTORS;
}

} // namespace

void MdlSetBloat(FMdlBloat bloat) {
    s_bloat = bloat;
}

bool MdlBloatFile(uint32_t fileId) {
    return Bloat(fileId);
}

HFile MdlOpen(const wchar* name, unsigned flags) {
    unsigned stream = 0;
    const uint32_t fileId = ExtractArchiveFileId(name, &stream);
    if (!fileId) return FileOpen(name, FILE_OPEN_READ, nullptr);
    HFile file = FileOpenId(nullptr, fileId, MDL_STREAM_EXPANDED, FILE_OPEN_READ, nullptr);
    // Returns the open file, or null when expansion is not allowed or did not work. Only a
    // successful expansion leads to the second and last attempt.
    if (file || (flags & MDL_OPEN_NO_BLOAT) || !Bloat(fileId)) return file;
    return FileOpenId(nullptr, fileId, MDL_STREAM_EXPANDED, FILE_OPEN_READ, nullptr);
}

unsigned MdlReadSkeleton(MdlSkeletonFile* skeleton, const wchar* name, HRiff riff) {
    MdlReadNameList(riff, MDL_CHUNK_SOUND_NAMES, &skeleton->m_soundNames);
    KeepOwnKind(name, "sound", &skeleton->m_soundNames);
    MdlReadNameList(riff, MDL_CHUNK_ANIMATION_NAMES, &skeleton->m_lineageNames);
    KeepOwnKind(name, "animation", &skeleton->m_lineageNames);
    MdlReadNameList(riff, MDL_CHUNK_CHILD_NAMES, &skeleton->m_childNames);
    unsigned bytes = 0;
    const void* chunk = RiffChunkLock(riff, MDL_CHUNK_SKELETON, &bytes);
    // No skeleton chunk is not a failure: the names stay, and the caller does not expand the file
    // again.
    if (!chunk) return MDL_OK;
    const unsigned fail = MdlParseSkeleton(&skeleton->m_skeleton, chunk, bytes);
    RiffChunkUnlock(riff, MDL_CHUNK_SKELETON);
    if (fail) {
        LogMsg(LOG_ERROR, u"Model: load failed on '%s' (%u)", Shown(name).name, fail);
        ClearSkeleton(skeleton);
        return fail;
    }
    // Marked only while the lineage loads, the one step that can come back to this record through
    // MdlLoad.
    skeleton->m_reading = true;
    const unsigned lineageFail = LoadLineage(skeleton, name);
    skeleton->m_reading = false;
    // Also gives back the lineage files taken before the one that failed.
    if (lineageFail) ClearSkeleton(skeleton);
    return lineageFail;
}

void MdlLoad(const wchar* name, MdlGeometryFile** geometry, MdlSkeletonFile** skeleton, HFile* fileOut) {
    if (fileOut) *fileOut = nullptr;
    bool readGeometry = false, readSkeleton = false;
    if (geometry) *geometry = FindOrMake<MdlGeometryFile>(MDL_KIND_GEOMETRY, name, &readGeometry);
    if (skeleton) *skeleton = FindOrMake<MdlSkeletonFile>(MDL_KIND_SKELETON, name, &readSkeleton);
    // Each kind is looked up on its own, so a file may be opened for just one of them. When both
    // were cached, nothing is opened.
    if (!readGeometry && !readSkeleton) return;

    HFile file = MdlOpen(name, 0);
    // The new records stay cached and empty; later calls find them and do not try the file again
    // while they exist.
    if (!file) return;
    unsigned bytes = 0;
    const void* data = FileLock(file, &bytes);
    const unsigned type = RiffGetType(bytes, data);
    if (type != 2 && type != 5) {
        LogMsg(LOG_ERROR, u"Model: invalid model file '%s'", Shown(name).name);
    } else {
        HRiff riff = RiffOpen(RIFF_OPEN_IN_PLACE, bytes, data);
        if (readSkeleton && MdlReadSkeleton(*skeleton, name, riff)) {
            LogMsg(LOG_PERF, u"Model: rebloating '%s'", Shown(name).name);
            // The container reads the locked bytes in place, so it is closed before the unlock,
            // and the unlock comes before closing the file.
            HandleClose(riff);
            FileUnlock(file, data);
            // The rewritten stream is read through a new handle.
            HandleClose(file);
            const uint32_t fileId = ExtractArchiveFileId(name, nullptr);
            // A disk file has no archive id; it is simply reopened and read once more.
            if (fileId) Bloat(fileId);
            file = MdlOpen(name, MDL_OPEN_NO_BLOAT);
            data = file ? FileLock(file, &bytes) : nullptr;
            riff = data && RiffGetType(bytes, data) ? RiffOpen(RIFF_OPEN_IN_PLACE, bytes, data) : nullptr;
            // The result is not checked: a second failure leaves the skeleton cleared, and there
            // is no third try.
            if (riff) MdlReadSkeleton(*skeleton, name, riff);
        }
        if (riff && readGeometry) ReadGeometry(*geometry, name, riff);
        // Needs both halves freshly read in this call; if either came from the cache, the
        // skeleton's impostor flag stays as it is.
        if (riff && readGeometry && readSkeleton && !(*geometry)->m_geometry.m_geosets.empty() &&
            ((*skeleton)->m_skeleton.m_skeletonFlags & MDL_SKEL_FLAG_IMPOSTORS))
            CheckImpostor(*geometry, *skeleton);
        if (riff) HandleClose(riff);
    }
    if (file && data) FileUnlock(file, data);
    if (file && fileOut)
        *fileOut = file;
    else if (file)
        HandleClose(file);
}

void MdlFileAcquire(MdlFileRec* file) {
    // Taking a lingering record rescues it from deletion; its next last release sets a new expiry.
    if (file->m_unused) {
        s_unused.remove(file);
        file->m_unused = false;
    }
    ++file->m_instanceCount;
}

void MdlFileRelease(MdlFileRec* file, unsigned deleteNow) {
    ASSERT(file->m_instanceCount);
    if (--file->m_instanceCount) return;
    if (deleteNow) {
        ASSERT(!file->m_unused);
        // The lineage must be released while the record still exists, since the list of it dies
        // with the record.
        if (file->m_kind == MDL_KIND_SKELETON) ReleaseLineage(static_cast<MdlSkeletonFile*>(file));
        EraseCached(file);
        return;
    }
    file->m_unused = true;
    file->m_expiry = TimeGetMs() + MDL_UNUSED_LINGER_MS;
    s_unused.push_back(file);
}

void MdlSweepUnused() {
    // The signed difference survives the clock's wrap. Released at 0xFFFFFF00, a record expires at
    // 0x2E8; at 0xFFFFFFF0 the difference is -760, so it stays, where a plain comparison would
    // delete it early.
    while (!s_unused.empty() && (int32_t)(TimeGetMs() - s_unused.front()->m_expiry) > 0) {
        MdlFileRec* file = s_unused.front();
        // Unlinked before the release below, which may append to this same list. Lineage files
        // appended there get a full linger of their own, so they outlast this sweep.
        s_unused.pop_front();
        file->m_unused = false;
        // A skeleton lets go of its lineage, which may join the list behind it.
        if (file->m_kind == MDL_KIND_SKELETON) ReleaseLineage(static_cast<MdlSkeletonFile*>(file));
        EraseCached(file);
    }
}

void MdlDeleteUnused() {
    // Tests the list anew each round, so lineage files that lose their last user here are deleted
    // in the same call.
    while (!s_unused.empty()) {
        MdlFileRec* file = s_unused.front();
        s_unused.pop_front();
        file->m_unused = false;
        if (file->m_kind == MDL_KIND_SKELETON) ReleaseLineage(static_cast<MdlSkeletonFile*>(file));
        EraseCached(file);
    }
}

// Counts records, not models: one file loaded for both kinds counts twice, and unused records
// count until deleted.
unsigned MdlCacheCount() {
    return (unsigned)s_cache.size();
}

// Takes no use, so the pointer holds only until the record is deleted; a caller that keeps it must
// acquire it.
MdlFileRec* MdlCacheFind(unsigned kind, const wchar* name) {
    const auto found = s_cache.find({kind, name});
    return found == s_cache.end() ? nullptr : found->second.get();
}

void MdlLoadGeometries(unsigned count, const wchar* const* names, MdlGeometryFile** geometries) {
    for (unsigned i = 0; i < count; ++i) {
        geometries[i] = nullptr;
        // Opened first as a test, so that a missing file does not leave an empty record in the
        // cache.
        HFile file = MdlOpen(names[i], 0);
        if (!file) continue;
        MdlGeometryFile* geometry = nullptr;
        MdlLoad(names[i], &geometry, nullptr, nullptr);
        MdlFileAcquire(geometry);
        HandleClose(file);
        const MdlGeometry& geo = geometry->m_geometry;
        if (geo.m_geosets.empty() && !geo.m_cloudCount && !geo.m_clothCount && !geo.m_lightningCount &&
            !geo.m_streakGroupCount) {
            // Gives back the use taken above; the empty record lingers like any other unless
            // someone else holds it.
            MdlFileRelease(geometry, 0);
            continue;
        }
        geometries[i] = geometry;
    }
}
