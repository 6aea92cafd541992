// ExeFileCopy.cpp: the archive copy: the streams one archive has and another lacks go across in the order
// they lie on disk, under temporary ids, and each file is then linked under its own ids.
#include "Base/Rtl/Exe/ExeFileLocal.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"

#include <algorithm>

namespace {

constexpr uint32_t TEMPORARY_ID_BIT = 0x80000000;

uint64_t s_copyThrottle = EXE_FILE_COPY_THROTTLE;

struct CopyItem {
    ArchiveStreamRecord record;
    bool copy;
    bool last; // the last of its file to be copied: the file is linked after it
};

bool KeyLess(const ArchiveStreamRecord& a, const ArchiveStreamRecord& b) {
    return a.lowestId != b.lowestId ? a.lowestId < b.lowestId : a.stream < b.stream;
}

// Marks the source records the destination lacks, and the last of each file; answers the bytes to copy.
uint64_t Mark(TArray<CopyItem>* items, const TArray<ArchiveStreamRecord>& destination) {
    uint64_t total = 0;
    int last = -1; // the candidate for the current file's last record
    unsigned d = 0;
    for (unsigned i = 0; i < items->Count(); ++i) {
        CopyItem& item = (*items)[i];
        const ArchiveStreamRecord& record = item.record;
        if (last < 0) {
            last = (int)i;
        } else if ((*items)[last].record.highestId == record.highestId) {
            if (record.offset > (*items)[last].record.offset) last = (int)i;
        } else {
            (*items)[last].last = true;
            last = (int)i;
        }
        for (;;) {
            if (d == destination.Count() || KeyLess(record, destination[d])) {
                total += record.bytes;
                break;
            }
            if (KeyLess(destination[d], record)) {
                ++d;
                continue;
            }
            item.copy = false;
            if (destination[d].highestId > record.highestId) last = -1; // the destination's is newer
            ++d;
            break;
        }
    }
    if (last >= 0) (*items)[last].last = true;
    return total;
}

void CopyStream(CExeArchive* source, CExeArchive* destination, const ArchiveStreamRecord& record) {
    ExeFileThrottle();
    uint32_t bytes = 0, extraBytes = 0;
    bool corrupt = false;
    const uint8_t* data =
        ExeFileArchiveReadStored(source, record.highestId, record.stream, &bytes, &extraBytes, &corrupt);
    if (!data) return;
    // Why: a damaged stream is left behind rather than stored as if it were whole; an empty one is a
    // stream all the same, and its file must exist in the destination as it does in the source.
    if (corrupt)
        LogMsg(LOG_ERROR, "File 0x%x stream 0x%x is corrupt; not copied", record.highestId,
               (unsigned)record.stream);
    else
        ExeFileArchiveWriteStored(destination, record.highestId | TEMPORARY_ID_BIT, record.stream, data,
                                  bytes, extraBytes);
    CExeBuffer::FromData(data)->Unlock();
}

// Replaces the destination's version of the file with what was copied under its temporary id.
void Commit(ArchiveStore* store, const ArchiveStreamRecord& record) {
    const uint32_t temporary = record.highestId | TEMPORARY_ID_BIT;
    // Why: nothing was copied (every stream of the file read back damaged): the destination keeps its own.
    if (!ArchiveStoreGetIdRange(store, temporary, nullptr, nullptr)) return;
    uint32_t lowest = 0, highest = 0;
    while (ArchiveStoreGetIdRange(store, record.lowestId, &lowest, &highest)) {
        ArchiveStoreDelete(store, highest);
        // Why: the twin of the destination's highest id is what was just copied when both versions share
        // that id; deleting it would lose the file altogether.
        if ((highest | TEMPORARY_ID_BIT) != temporary) ArchiveStoreDelete(store, highest | TEMPORARY_ID_BIT);
        if (lowest == highest) break;
    }
    ArchiveStoreLink(store, record.highestId, temporary);
    ArchiveStoreLink(store, record.lowestId, temporary);
    if (record.lowestId != temporary && record.highestId != temporary) ArchiveStoreDelete(store, temporary);
}

} // namespace

void ExeFileArchiveCopy(CExeArchive* source, CExeArchive* destination,
                        TArray<ArchiveStreamRecord>* sourceRecords, FExeFileCopyProgress progress,
                        void* param, bool* canceled) {
    ASSERT(source && destination && sourceRecords && progress && canceled);
    ASSERT(sourceRecords->Count());
    *canceled = false;
    CPlatCritSectScope lock(ExeFileLock());
    ArchiveStore* store = destination->m_archiveMgr;

    TArray<ArchiveStreamRecord> existing;
    ArchiveStoreListStreams(store, &existing);
    std::sort(existing.Ptr(), existing.Ptr() + existing.Count(), KeyLess);
    std::sort(sourceRecords->Ptr(), sourceRecords->Ptr() + sourceRecords->Count(), KeyLess);
    TArray<CopyItem> items;
    items.SetCount(sourceRecords->Count());
    for (unsigned i = 0; i < items.Count(); ++i) items[i] = {(*sourceRecords)[i], true, false};
    const uint64_t total = Mark(&items, existing);
    std::stable_sort(items.Ptr(), items.Ptr() + items.Count(),
                     [](const CopyItem& a, const CopyItem& b) { return a.record.offset < b.record.offset; });

    destination->m_modified = true;
    ArchiveStoreSetAutoFlush(store, false);
    ExeFileSetThrottle(s_copyThrottle);
    uint64_t done = 0;
    for (unsigned i = 0; i < items.Count(); ++i) {
        const CopyItem& item = items[i];
        ASSERT(!i || items[i - 1].record.offset <= item.record.offset);
        if (!item.copy) continue;
        CopyStream(source, destination, item.record);
        done += item.record.bytes;
        if (!progress(param, done, total)) {
            *canceled = true;
            break;
        }
        if (item.last) Commit(store, item.record);
    }
    ExeFileSetThrottle(0);
    ArchiveStoreSetAutoFlush(store, true);
}

void ExeFileTestSetCopyThrottle(uint64_t limit) {
    CPlatCritSectScope lock(ExeFileLock());
    s_copyThrottle = limit ? limit : EXE_FILE_COPY_THROTTLE;
}
