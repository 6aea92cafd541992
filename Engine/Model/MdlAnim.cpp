// MdlAnim.cpp: the animation files of a skeleton: the lists of chunk 3005, the check of each listed file's
// expanded skeleton against the model, and the merge of their sequences.
#include "Engine/Model/MdlAnim.h"

#include "Base/Os/Win32/OsPath.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"
#include "Engine/Model/MdlCursor.h"

#include <algorithm>

namespace {

constexpr unsigned STREAM_PACKED = 0;
constexpr unsigned STREAM_EXPANDED = 2;

FileNameRec ShownFile(const wchar* name) {
    FileNameRec rec;
    FileNameRecInit(&rec, name);
    return rec;
}

// An open file with its locked data and the container over it.
struct Opened {
    HFile file = nullptr;
    const void* data = nullptr;
    HRiff riff = nullptr;
    ~Opened() {
        if (riff) HandleClose(riff);
        if (data) FileUnlock(file, data);
        if (file) HandleClose(file);
    }
};

// Opens stream of an archive name, or the disk file, and a container over it; false with its message.
bool Open(const wchar* path, unsigned stream, Opened* opened) {
    const uint32_t fileId = ExtractArchiveFileId(path, nullptr);
    if (fileId && !FileExists(nullptr, fileId, stream)) {
        LogMsg(LOG_ERROR, "MdlBloat: unable to find anim file 0x%x", fileId);
        return false;
    }
    opened->file = fileId ? FileOpenId(nullptr, fileId, stream, FILE_OPEN_READ, nullptr)
                          : FileOpen(path, FILE_OPEN_READ, nullptr);
    if (!opened->file) {
        LogMsg(LOG_ERROR, u"MdlBloat: unable to find anim file %s", path);
        return false;
    }
    unsigned bytes = 0;
    opened->data = FileLock(opened->file, &bytes);
    if (!bytes) {
        LogMsg(LOG_ERROR, "MdlBloat: unable to lock file %x", fileId);
        return false;
    }
    if (!RiffGetType(bytes, opened->data)) {
        LogMsg(LOG_ERROR, "failed to create riff");
        return false;
    }
    opened->riff = RiffOpen(RIFF_OPEN_IN_PLACE, bytes, opened->data);
    return true;
}

// Checks the listed file against the model and copies what the merge needs; false when it is refused.
bool Accept(const MdlAnimWalk& walk, const wchar* path, MdlAnimSkeleton* skeleton) {
    Opened opened;
    if (!Open(path, STREAM_EXPANDED, &opened)) return false;
    unsigned bytes = 0;
    const uint8_t* chunk = (const uint8_t*)RiffChunkLock(opened.riff, 4001, &bytes);
    const bool verified = chunk && MdlAnimVerify(chunk, bytes, skeleton);
    if (chunk) RiffChunkUnlock(opened.riff, 4001);
    if (!verified) {
        LogMsg(LOG_ERROR, "MdlBloat: Parse error");
        return false;
    }
    if (skeleton->modelSignature != walk.modelSignature) {
        LogMsg(LOG_ERROR, "MdlBloat: Model signatures differ");
        return false;
    }
    if (skeleton->trackCount != walk.trackCount) {
        LogMsg(LOG_ERROR, "MdlBloat: Animation counts differ");
        return false;
    }
    if (skeleton->visSignature != walk.visSignature) {
        LogMsg(LOG_ERROR, "MdlBloat: Vis signatures differ");
        return false;
    }
    return true;
}

// The names of a chunk 3005, up to the first that runs past its end.
std::vector<std::u16string> ListedNames(HRiff riff) {
    std::vector<std::u16string> names;
    unsigned bytes = 0;
    const uint8_t* chunk = (const uint8_t*)RiffChunkLock(riff, 3005, &bytes);
    if (!chunk) return names;
    if (bytes >= 8 && MdlU32(chunk) == 1) {
        const uint32_t count = MdlU32(chunk + 4);
        size_t at = 8;
        while (names.size() < count) {
            std::u16string name;
            bool ended = false;
            for (; at + 2 <= bytes; at += 2) {
                const char16_t c = MdlU16(chunk + at);
                if (!c) {
                    at += 2;
                    ended = true;
                    break;
                }
                name += c;
            }
            if (!ended) break;
            names.push_back(std::move(name));
        }
    }
    RiffChunkUnlock(riff, 3005);
    return names;
}

bool Listed(const MdlAnimWalk& walk, const std::u16string& path) {
    for (const MdlAnimSkeleton& skeleton : walk.skeletons)
        if (!StrCmpI(skeleton.name.c_str(), path.c_str())) return true;
    return false;
}

// The path a listed name opens, and the name chunk 4008 keeps; false (logged) when the name may not be
// listed by this model.
bool Resolve(const MdlAnimWalk& walk, const wchar* listingName, const std::u16string& name,
             std::u16string* path, std::u16string* kept) {
    const bool archiveModel = ExtractArchiveFileId(walk.modelName.c_str(), nullptr) != 0;
    const bool archiveName = ExtractArchiveFileId(name.c_str(), nullptr) != 0;
    // Why: an archive model names archive files only, and a disk model relative disk paths only, so that a
    // file from the archive never reaches into the disk and a disk model stays inside its own tree.
    if (archiveModel != archiveName ||
        (!archiveName && (!PathIsRelative(name.c_str()) || PathIsRelative(listingName) ||
                          PathIsRelative(walk.modelName.c_str())))) {
        LogMsg(LOG_ERROR, u"MdlBloat: '%s' may not name '%s'", ShownFile(listingName).name, name.c_str());
        return false;
    }
    if (archiveName) {
        *path = *kept = name;
        return true;
    }
    wchar dir[MAX_PATH], full[MAX_PATH], relative[MAX_PATH];
    PathGetDir(dir, listingName, MAX_PATH);
    if (!PathGetFullPathIn(full, name.c_str(), MAX_PATH, dir) ||
        !PathMakeRelative(relative, 0, walk.modelName.c_str(), 0, full, MAX_PATH)) {
        LogMsg(LOG_ERROR, u"MdlBloat: '%s' names '%s', which has no path from the model",
               ShownFile(listingName).name, name.c_str());
        return false;
    }
    *path = full;
    *kept = relative;
    return true;
}

// One listed name: accepted into the list and its own list walked, or skipped with its messages.
void WalkName(MdlAnimWalk* walk, const wchar* listingName, const std::u16string& name) {
    std::u16string path, kept;
    if (!Resolve(*walk, listingName, name, &path, &kept)) return;
    if (Listed(*walk, path)) {
        // Why: lists that lead back to a file already taken would be walked for ever.
        LogMsg(LOG_ERROR, u"MdlBloat: '%s' is listed again, skipped", ShownFile(path.c_str()).name);
        return;
    }
    if (walk->skeletons.size() >= MDL_MAX_SKELETONS) {
        LogMsg(LOG_ERROR, u"MdlBloat: more than %u animation files, '%s' skipped", MDL_MAX_SKELETONS - 1,
               ShownFile(path.c_str()).name);
        return;
    }
    MdlAnimSkeleton skeleton;
    if (!Accept(*walk, path.c_str(), &skeleton)) {
        LogMsg(LOG_ERROR, u"failed to combine skeleton %s", ShownFile(path.c_str()).name);
        return;
    }
    skeleton.name = path;
    skeleton.skelIndex = (unsigned)walk->skeletons.size();
    walk->skeletons.push_back(std::move(skeleton));
    walk->names.push_back(kept);

    Opened own;
    if (Open(path.c_str(), STREAM_PACKED, &own)) MdlAnimWalkList(walk, path.c_str(), own.riff);
}

// Takes bytes from cursor; false when they do not fit.
bool Skip(MdlCursor* cursor, uint64_t bytes) {
    return cursor->Take(bytes) != nullptr;
}

// A list of count records, each a head with its count at countAt, then count x itemBytes.
bool SkipRecords(MdlCursor* cursor, uint64_t count, unsigned headBytes, unsigned countAt,
                 unsigned itemBytes) {
    for (uint64_t i = 0; i < count; ++i) {
        const uint8_t* head = cursor->At();
        if (!Skip(cursor, headBytes)) return false;
        if (!Skip(cursor, (uint64_t)MdlU32(head + countAt) * itemBytes)) return false;
    }
    return true;
}

bool SkipTracks(MdlCursor* cursor, uint32_t count) {
    if (!Skip(cursor, 16ull * count)) return false;
    for (uint32_t t = 0; t < count; ++t) {
        const uint8_t* counts = cursor->Take(6);
        if (!counts) return false;
        if (!Skip(cursor, 16ull * (MdlU16(counts) + MdlU16(counts + 4)) + 20ull * MdlU16(counts + 2)))
            return false;
    }
    return true;
}

bool SkipCurves(MdlCursor* cursor, uint32_t count) {
    if (!Skip(cursor, 20ull * count)) return false;
    for (uint32_t c = 0; c < count; ++c) {
        const uint8_t* counts = cursor->Take(4);
        if (!counts || !Skip(cursor, 16ull * (MdlU16(counts) + MdlU16(counts + 2)))) return false;
    }
    return true;
}

// The sequences' event ranges lie inside the events.
bool EventRangesFit(const uint8_t* sequences, unsigned count, unsigned eventCount) {
    for (unsigned i = 0; i < count; ++i) {
        const uint8_t* r = sequences + MDL_SEQUENCE_BYTES * i;
        if (r[13] > r[14] || r[14] > eventCount) return false;
    }
    return true;
}

} // namespace

bool MdlAnimVerify(const uint8_t* chunk, unsigned bytes, MdlAnimSkeleton* skeleton) {
    MdlCursor cursor(chunk, chunk + bytes);
    const uint8_t* h = cursor.Take(88);
    if (!h) return false;
    if (MdlU32(h + 56) > 0xFFFF) {
        LogMsg(LOG_ERROR, "PartialSkeleton decomp error");
        return false;
    }
    const unsigned eventCount = MdlU16(h + 60);
    const uint32_t seqCount = MdlU32(h + 24);
    if (!Skip(&cursor, 16ull * MdlU32(h + 20)) || !Skip(&cursor, 24ull * MdlU32(h + 52)) ||
        !SkipTracks(&cursor, MdlU32(h + 44)) || !SkipRecords(&cursor, MdlU32(h + 56), 12, 4, 4))
        return false;
    const uint8_t* events = cursor.At();
    if (!Skip(&cursor, 5ull * eventCount)) return false;
    const uint8_t* sequences = cursor.At();
    if (!Skip(&cursor, (uint64_t)MDL_SEQUENCE_BYTES * seqCount) ||
        !SkipRecords(&cursor, MdlU16(h + 82), 16, 12, 4) ||
        !Skip(&cursor, 22ull * MdlU32(h + 64) + 12ull * MdlU32(h + 68)) ||
        !SkipCurves(&cursor, MdlU32(h + 72)) || !SkipRecords(&cursor, MdlU16(h + 80), 8, 4, 8) ||
        !SkipRecords(&cursor, h[84], 8, 4, 8) || !SkipRecords(&cursor, h[85], 8, 4, 8) ||
        !SkipRecords(&cursor, h[86], 8, 4, 5) || !SkipRecords(&cursor, h[87], 8, 4, 20) ||
        !Skip(&cursor, 12ull * MdlU16(h + 62)) || cursor.Left())
        return false;
    // Why: the merge copies each sequence's events by these indices.
    if (!EventRangesFit(sequences, seqCount, eventCount)) return false;
    skeleton->modelSignature = MdlU32(h + 12);
    skeleton->visSignature = MdlU32(h + 16);
    skeleton->trackCount = MdlU32(h + 44);
    skeleton->eventCount = eventCount;
    skeleton->events.assign(events, events + 5 * eventCount);
    skeleton->seqCount = seqCount;
    skeleton->sequences.assign(sequences, sequences + (size_t)MDL_SEQUENCE_BYTES * seqCount);
    return true;
}

void MdlAnimWalkList(MdlAnimWalk* walk, const wchar* listingName, HRiff riff) {
    for (const std::u16string& name : ListedNames(riff)) WalkName(walk, listingName, name);
}

bool MdlAnimMerge(const MdlAnimWalk& walk, std::vector<uint8_t>* sequences, unsigned* seqCount,
                  std::vector<uint8_t>* events, unsigned* eventCount) {
    struct Info {
        uint32_t id;
        unsigned entry;
        const uint8_t* record;
    };
    std::vector<Info> infos;
    for (unsigned e = 0; e < walk.skeletons.size(); ++e) {
        const MdlAnimSkeleton& skeleton = walk.skeletons[e];
        if (!EventRangesFit(skeleton.sequences.data(), skeleton.seqCount, skeleton.eventCount)) {
            LogMsg(LOG_ERROR, u"MdlBloat: a sequence of '%s' names events it does not have",
                   ShownFile(skeleton.name.c_str()).name);
            return false;
        }
        for (unsigned i = 0; i < skeleton.seqCount; ++i) {
            const uint8_t* record = skeleton.sequences.data() + MDL_SEQUENCE_BYTES * i;
            if (record[0]) continue; // merged by that file itself
            const uint32_t id = MdlU32(record + 1);
            if (!id) {
                LogMsg(LOG_ERROR, u"MdlBloat: '%s' has a sequence of id 0",
                       ShownFile(skeleton.name.c_str()).name);
                return false;
            }
            infos.push_back({id, e, record});
        }
    }
    if (infos.empty()) {
        LogMsg(LOG_ERROR, u"MdlBloat: '%s' and its animation files have no sequence",
               ShownFile(walk.modelName.c_str()).name);
        return false;
    }
    std::sort(infos.begin(), infos.end(),
              [](const Info& a, const Info& b) { return a.id != b.id ? a.id < b.id : a.entry < b.entry; });
    // In each run of equal ids only the earliest entry's records stay (sorted first): the model's own win,
    // then the earlier file's.
    std::vector<Info> kept;
    for (size_t i = 0, runStart = 0; i < infos.size(); ++i) {
        if (infos[i].id != infos[runStart].id) runStart = i;
        if (infos[i].entry == infos[runStart].entry) kept.push_back(infos[i]);
    }
    infos = std::move(kept);
    if (infos.size() > MDL_MAX_MERGED_SEQUENCES) {
        LogMsg(LOG_ERROR, "skeleton exceeds maximum sequences after combination");
        infos.resize(MDL_MAX_MERGED_SEQUENCES);
    }

    std::vector<uint8_t> records, times, kinds;
    unsigned total = 0;
    bool cut = false;
    for (const Info& info : infos) {
        const MdlAnimSkeleton& skeleton = walk.skeletons[info.entry];
        const uint8_t* r = info.record;
        unsigned first = r[13], end = r[14];
        // Why: event indices are 8-bit, so the merged events stop at 255.
        if (total + (end - first) > MDL_MAX_MERGED_EVENTS) {
            end = first + (MDL_MAX_MERGED_EVENTS - total);
            cut = true;
        }
        records.push_back((uint8_t)skeleton.skelIndex);
        records.insert(records.end(), r + 1, r + 13);
        records.push_back((uint8_t)total);
        records.push_back((uint8_t)(total + end - first));
        records.insert(records.end(), r + 15, r + 23);
        const uint8_t* eventTimes = skeleton.events.data();
        const uint8_t* eventKinds = eventTimes + 4 * skeleton.eventCount;
        times.insert(times.end(), eventTimes + 4 * first, eventTimes + 4 * end);
        kinds.insert(kinds.end(), eventKinds + first, eventKinds + end);
        total += end - first;
    }
    if (cut)
        LogMsg(LOG_ERROR,
               u"MdlBloat: '%s' has more than %u sequence events after combination; the rest are dropped",
               ShownFile(walk.modelName.c_str()).name, MDL_MAX_MERGED_EVENTS);
    *sequences = std::move(records);
    *seqCount = (unsigned)infos.size();
    times.insert(times.end(), kinds.begin(), kinds.end());
    *events = std::move(times);
    *eventCount = total;
    return true;
}
