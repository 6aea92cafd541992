// ArcStoreOpen.cpp: opening an archive: validation of the header, loading of the MFT and the directory,
// repair (the search for the newest MFT and the check of every stream) and the creation of a new archive.
#include "Base/Rtl/Exe/ArcStoreLocal.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Crc.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Mem.h"

#include <algorithm>
#include <new>

namespace {

// Builds the in-memory bookkeeping from the file, checking offsets, sizes and checksums before
// they are used. The header leads to the MFT, and the MFT's entries lead to the directory, so they
// load in that order and each attempt starts from an emptied store. When the header's MFT does not
// load, the repair scans the file for the newest one that does, then checks the streams and drops
// damaged files. When the header itself is invalid there is no search: a writable open starts a
// new archive and a read-only one fails.
constexpr uint8_t FIXED_FLAGS = FLAG_ENTRY_USED | FLAG_FIRST_STREAM;

bool IsUsed(const ArchiveEntry& entry) {
    return (entry.flags & FLAG_ENTRY_USED) != 0;
}

bool IsFirst(const ArchiveEntry& entry) {
    return (entry.flags & (FLAG_ENTRY_USED | FLAG_FIRST_STREAM)) == (FLAG_ENTRY_USED | FLAG_FIRST_STREAM);
}

// The shape required of the header, directory and MFT entries: exactly these flags, no trailer,
// stream 0 and no chain.
bool IsFixed(const ArchiveEntry& entry) {
    return !entry.extraBytes && entry.flags == FIXED_FLAGS && !entry.stream && !entry.nextStream;
}

// offset + bytes within the file, without overflow.
bool WithinFile(const ArchiveStore* store, uint64_t offset, uint64_t bytes) {
    // The first test keeps the subtraction from wrapping. In a file of 1000 bytes, 200 bytes at
    // 900 fail because only 100 remain, and a huge length cannot wrap round to a small sum.
    return offset <= store->m_fileSize && bytes <= store->m_fileSize - offset;
}

void ReadSync(ArchiveStore* store, uint64_t offset, void* buffer, unsigned bytes) {
    // Why: the I/O underneath treats a read past the end as fatal; what the disk said is checked first.
    ASSERT(WithinFile(store, offset, bytes));
    if (bytes) store->m_procs.readSync(store->m_owner, offset, buffer, bytes);
}

// Every chain ends, and every entry belongs to at most one chain: an entry reached from two places would
// be freed twice and its space handed out twice.
bool CheckChains(const ArchiveStore* store) {
    const unsigned count = store->m_entryArray.Count();
    TArray<uint8_t> preds;
    preds.SetCount(count);
    MemZero(preds.Ptr(), count);
    for (unsigned i = INDEX_FIRST_FILE; i < count; ++i) {
        const ArchiveEntry& entry = store->m_entryArray[i];
        if (!IsUsed(entry) || !entry.nextStream) continue;
        const uint32_t next = entry.nextStream;
        // A link may not lead to a fixed entry, past the table or back to itself. Later code
        // follows nextStream without a range check because of this test.
        if (next < INDEX_FIRST_FILE || next >= count || next == i) return false;
        const ArchiveEntry& target = store->m_entryArray[next];
        // The increment yields the old count, so the first link to an entry passes and a second
        // one fails. A head may not be the target of a link.
        if (!IsUsed(target) || (target.flags & FLAG_FIRST_STREAM) || preds[next]++) return false;
    }
    // With at most one way into each entry, a walk from an entry nobody names always ends; an entry that no
    // such walk reaches lies on a loop.
    TArray<uint8_t> seen;
    seen.SetCount(count);
    MemZero(seen.Ptr(), count);
    // If 16 links to 17 and 17 back to 16, both have a way in, no walk starts at either, and the
    // unseen entries fail the loop below.
    for (unsigned i = INDEX_FIRST_FILE; i < count; ++i) {
        if (!IsUsed(store->m_entryArray[i]) || preds[i]) continue;
        for (uint32_t index = i; index; index = store->m_entryArray[index].nextStream) seen[index] = 1;
    }
    for (unsigned i = INDEX_FIRST_FILE; i < count; ++i)
        if (IsUsed(store->m_entryArray[i]) && !seen[i]) return false;
    return true;
}

// The free-space map from the extents the entries hold: the gaps between them are free.
bool BuildFreeMap(ArchiveStore* store) {
    TArray<ArcExtent> used;
    // Starts at 0 so that the header, directory and MFT count as used space too; otherwise their
    // blocks would be handed out.
    for (unsigned i = 0; i < store->m_entryArray.Count(); ++i) {
        const ArchiveEntry& entry = store->m_entryArray[i];
        if (entry.size) used.Add({entry.offset, entry.size});
    }
    std::sort(used.Ptr(), used.Ptr() + used.Count(),
              [](const ArcExtent& a, const ArcExtent& b) { return a.offset < b.offset; });
    uint64_t end = 0;
    for (unsigned i = 0; i < used.Count(); ++i) {
        const ArcExtent& extent = used[i];
        // end is already rounded up to a block, so two extents that merely share a block are
        // refused as overlapping.
        if (extent.offset < end || !WithinFile(store, extent.offset, extent.size)) return false;
        const uint64_t gap = extent.offset - end;
        // Holds because LoadMft has refused unaligned offsets and end is a block boundary.
        if (gap & (store->m_blockSize - 1)) ASSERT_TEXT("!(gap & (blockSize - 1))");
        if (gap) store->m_pendingFrees.Add({end, gap});
        // With 512-byte blocks, 40 bytes at 0 move end to 512; a next extent at 1536 then leaves a
        // free gap of 1024 bytes at 512.
        end = ArcRoundUp(store, extent.offset + extent.size);
    }
    store->m_endOfAllocation = end;
    // Applied at once instead of waiting for a flush: the loaded MFT does not use these gaps.
    ArcApplyFrees(store, &store->m_pendingFrees);
    return true;
}

bool LoadMft(ArchiveStore* store, uint64_t offset, uint64_t length) {
    // Clears what an earlier failed attempt left behind. The header and the block size survive,
    // and the alignment test below needs the latter.
    ArcReset(store);
    if (length % ARCHIVE_ENTRY_BYTES || length < MFT_MIN_ENTRIES * ARCHIVE_ENTRY_BYTES) return false;
    // Why: an entry count from the disk is bounded before it sizes an allocation.
    if (length > ARC_MAX_TABLE_BYTES || !WithinFile(store, offset, length)) return false;
    const unsigned count = (unsigned)(length / ARCHIVE_ENTRY_BYTES);

    TArray<uint8_t> bytes;
    // Only the smallest possible table is read at first, so a false match met by the search is
    // refused before its claimed length is allocated or read.
    bytes.SetCount(MFT_MIN_ENTRIES * ARCHIVE_ENTRY_BYTES);
    ReadSync(store, offset, bytes.Ptr(), bytes.Count());
    ArchiveDescriptor& descriptor = store->m_descriptor;
    ArchiveDescriptorRead(&descriptor, bytes.Ptr());
    if (descriptor.signature != MFT_SIGNATURE || descriptor.reserved0 || descriptor.entryCount != count)
        return false;
    ArchiveEntry fixed[4];
    for (unsigned i = INDEX_HEADER; i <= INDEX_MFT; ++i) {
        ArchiveEntryRead(&fixed[i], bytes.Ptr() + i * ARCHIVE_ENTRY_BYTES);
        if (!IsFixed(fixed[i])) return false;
    }
    if (fixed[INDEX_HEADER].offset || fixed[INDEX_HEADER].size != ARCHIVE_HEADER_BYTES) return false;
    // The MFT must describe its own place and length, so a copy of it lying elsewhere in the file
    // is refused.
    if (fixed[INDEX_MFT].offset != offset || fixed[INDEX_MFT].size != length) return false;

    const unsigned head = bytes.Count();
    bytes.SetCount((unsigned)length);
    ReadSync(store, offset + head, bytes.Ptr() + head, (unsigned)length - head);
    if (ArchiveMftChecksum(bytes.Ptr(), bytes.Count()) != fixed[INDEX_MFT].crc) return false;

    store->m_entryArray.SetCount(count);
    // These bytes on disk are the descriptor, already read above. Zeroing the entry gives it size
    // 0, so BuildFreeMap passes over it.
    store->m_entryArray[INDEX_DESCRIPTOR] = {};
    for (unsigned i = 1; i < count; ++i) {
        ArchiveEntry& entry = store->m_entryArray[i];
        ArchiveEntryRead(&entry, bytes.Ptr() + i * ARCHIVE_ENTRY_BYTES);
        // An empty entry holds no blocks, so its offset is not checked.
        if (!entry.size) continue;
        if ((entry.offset & (store->m_blockSize - 1)) || !WithinFile(store, entry.offset, entry.size))
            return false;
    }
    if (!CheckChains(store)) return false;
    // Pushed in rising order, so the highest free index is the first to be reused.
    for (unsigned i = INDEX_FIRST_FILE; i < count; ++i)
        if (!IsUsed(store->m_entryArray[i])) store->m_freeEntries.Add(i);
    if (!BuildFreeMap(store)) return false;
    // Sized to the entry count and zeroed before the directory loads, since linking a node reads
    // and changes its entry's head and count.
    store->m_mftArray.SetCount(count);
    MemZero(store->m_mftArray.Ptr(), store->m_mftArray.Bytes());
    return true;
}

// Drops a record that no node stands for (its index is out of range).
void DropRecord(ArchiveStore* store, unsigned index) {
    // The same rule as in ArcDirRemove: a last record is cut off, one in the middle is marked
    // unused and listed for reuse.
    store->m_records[index] = {FILE_ID_UNUSED, 0};
    if (index + 1 == store->m_records.Count())
        store->m_records.Trim(index);
    else
        store->m_freeRecords.Add(index);
}

bool LoadDirectory(ArchiveStore* store) {
    const ArchiveEntry dir = store->m_entryArray[INDEX_DIRECTORY];
    // An empty directory is refused here because the caller comes only when the MFT holds used
    // file entries.
    if (!dir.size || dir.size % ARCHIVE_DIR_RECORD_BYTES || dir.size > ARC_MAX_TABLE_BYTES) return false;
    TArray<uint8_t> bytes;
    bytes.SetCount(dir.size);
    ReadSync(store, dir.offset, bytes.Ptr(), dir.size);
    if (CrcCompute(0, bytes.Ptr(), dir.size) != dir.crc) return false;

    const unsigned count = dir.size / ARCHIVE_DIR_RECORD_BYTES;
    store->m_records.SetCount(count);
    for (unsigned i = 0; i < count; ++i) {
        ArchiveDirRecordRead(&store->m_records[i], bytes.Ptr() + i * ARCHIVE_DIR_RECORD_BYTES);
        if (store->m_records[i].fileId == FILE_ID_UNUSED) store->m_freeRecords.Add(i);
    }
    // ArcDirInsert does not size the buckets itself. The record count is final here, so one sizing
    // serves the whole loop.
    ArcDirSizeBuckets(store);
    const unsigned entries = store->m_entryArray.Count();
    TArray<uint32_t> outside; // records naming an index beyond the MFT
    for (unsigned i = 0; i < count; ++i) {
        const ArchiveDirRecord& record = store->m_records[i];
        if (record.fileId == FILE_ID_UNUSED || !record.mftIndex) continue;
        // Such an index cannot be looked up in m_mftArray, so the record gets no node and is set
        // aside for the mending below.
        if (record.mftIndex >= entries) {
            outside.Add(i);
            continue;
        }
        // An id listed twice leaves no way to tell which record is right, so the whole load fails.
        if (ArcDirFind(store, record.fileId)) return false;
        ArcDirInsert(store, i);
    }

    // The MFT and the directory must agree. Decide first, log in the order of the indexes, then mend:
    // the records naming a non-head go before any chain is freed.
    TArray<uint32_t> unnamed, unknown;
    // Starts at 1, so an id that names one of the fixed entries is caught as well.
    for (unsigned i = 1; i < entries; ++i) {
        const bool head = i >= INDEX_FIRST_FILE && IsFirst(store->m_entryArray[i]);
        const bool named = store->m_mftArray[i].refCount != 0;
        if (head && !named) {
            LogMsg(LOG_ERROR, "Entry %u exists in mft but not directory", i);
            unnamed.Add(i);
        } else if (named && !head) {
            LogMsg(LOG_ERROR, "Entry %u exists in directory but not mft", i);
            unknown.Add(i);
        }
    }
    // Sorting by index brings equal ones together, so each is logged once: 900, 700, 900 gives one
    // line for 700 and one for 900.
    std::sort(outside.Ptr(), outside.Ptr() + outside.Count(), [store](uint32_t a, uint32_t b) {
        return store->m_records[a].mftIndex < store->m_records[b].mftIndex;
    });
    for (unsigned i = 0; i < outside.Count(); ++i) {
        const uint32_t index = store->m_records[outside[i]].mftIndex;
        if (!i || index != store->m_records[outside[i - 1]].mftIndex)
            LogMsg(LOG_ERROR, "Entry %u exists in directory but not mft", index);
    }
    // ArcDirRemove moves the list's head on, so the inner loop ends when no id names the entry.
    for (unsigned i = 0; i < unknown.Count(); ++i)
        while (ArcHashNode* node = store->m_mftArray[unknown[i]].head) ArcDirRemove(store, node);
    // Highest record index first, so that each drop still finds its record where it was.
    std::sort(outside.Ptr(), outside.Ptr() + outside.Count(), [](uint32_t a, uint32_t b) { return a > b; });
    // With ten records, dropping 9 and then 8 trims both; the other way round 8 would stay as a
    // free record.
    for (unsigned i = 0; i < outside.Count(); ++i) DropRecord(store, outside[i]);
    // No id can reach these files, so their entries and space are given back.
    for (unsigned i = unnamed.Count(); i-- > 0;) ArcFreeChain(store, unnamed[i]);
    return true;
}

bool HasFiles(const ArchiveStore* store) {
    for (unsigned i = INDEX_FIRST_FILE; i < store->m_entryArray.Count(); ++i)
        if (IsUsed(store->m_entryArray[i])) return true;
    return false;
}

// The MFT at (offset, length) and its directory; on success the header names that MFT.
bool LoadMftAndDirectory(ArchiveStore* store, uint64_t offset, uint64_t length) {
    if (!LoadMft(store, offset, length)) return false;
    // Without file entries the directory is not read at all, and ids it may still hold are
    // ignored.
    if (HasFiles(store)) {
        if (!LoadDirectory(store)) return false;
    } else {
        ArcDirSizeBuckets(store);
    }
    // Set only after both parts have loaded, so a failed candidate never replaces the header's
    // values. The cast fits because LoadMft refuses lengths above ARC_MAX_TABLE_BYTES.
    store->m_header.mftOffset = offset;
    store->m_header.mftSize = (uint32_t)length;
    return true;
}

struct Progress {
    FArchiveProgress proc;
    unsigned total;
    void Report(unsigned position) const {
        if (proc) proc(position, total);
    }
};

// The newest MFT anywhere in the file that loads with its directory. False when there is none.
bool SearchMft(ArchiveStore* store, uint8_t* buffer, const Progress& progress) {
    uint64_t bestOffset = 0, bestLength = 0, lastLoaded = ~0ull;
    uint32_t bestGeneration = 0;
    unsigned piece = 0;
    // Each piece starts on a block boundary because the buffer holds whole blocks, so no table
    // start falls between two pieces.
    for (uint64_t pos = 0; pos < store->m_fileSize; pos += ARC_REPAIR_BUFFER_BYTES, ++piece) {
        progress.Report(piece);
        const uint64_t left = store->m_fileSize - pos;
        const unsigned bytes = left < ARC_REPAIR_BUFFER_BYTES ? (unsigned)left : ARC_REPAIR_BUFFER_BYTES;
        ReadSync(store, pos, buffer, bytes);
        // The bound keeps the tests below inside what was read when the last piece is short.
        for (unsigned b = 0; b + ARCHIVE_ENTRY_BYTES <= bytes; b += store->m_blockSize) {
            const uint8_t* p = buffer + b;
            // Cheap tests on the raw bytes; LoadMft repeats them in full along with the checksums.
            if (ArchiveGet32(p) != MFT_SIGNATURE || ArchiveGet32(p + 8) ||
                ArchiveGet32(p + 12) < MFT_MIN_ENTRIES)
                continue;
            // Widened first, since an entry count taken from arbitrary bytes could overflow 32
            // bits.
            const uint64_t length = (uint64_t)ArchiveGet32(p + 12) * ARCHIVE_ENTRY_BYTES;
            // A failed load leaves the bookkeeping half-built: whatever is loaded last is what stands.
            lastLoaded = ~0ull;
            // Requiring the directory too passes over an old MFT whose directory has since been
            // overwritten.
            if (!LoadMftAndDirectory(store, pos + b, length)) continue;
            lastLoaded = pos + b;
            if (ArchiveGenerationIsNewer(store->m_descriptor.generation, bestGeneration)) {
                bestOffset = pos + b;
                bestLength = length;
                bestGeneration = store->m_descriptor.generation;
            }
        }
    }
    // Generation 0 stands for nothing found.
    if (!bestGeneration) return false;
    // If generation 7 loads first and generation 5 further on, the store holds 5, so 7 is loaded
    // again. The same bytes loaded before, hence the assertion.
    if (lastLoaded != bestOffset) {
        const bool loaded = LoadMftAndDirectory(store, bestOffset, bestLength);
        ASSERT(loaded);
    }
    return true;
}

// The entry whose chain holds index: the head, or where the chain's links run out.
uint32_t ChainStart(const ArchiveStore* store, const TArray<uint32_t>& preds, uint32_t index) {
    // Follows the links backwards: for 16 to 17 to 18 with damage in 18, it steps to 17 and then
    // to the head 16. Each step checks that the link still stands, because chains are freed during
    // the pass while preds is not updated.
    while (!(store->m_entryArray[index].flags & FLAG_FIRST_STREAM)) {
        const uint32_t pred = preds[index];
        if (!pred || pred >= store->m_entryArray.Count()) break;
        const ArchiveEntry& entry = store->m_entryArray[pred];
        if (!IsUsed(entry) || entry.nextStream != index) break;
        index = pred;
    }
    return index;
}

// Checks every stream's CRC; a damaged stream's whole file goes, with every id naming it.
void CheckStreams(ArchiveStore* store, uint8_t* buffer, const Progress& progress, unsigned base,
                  unsigned steps) {
    const unsigned count = store->m_entryArray.Count();
    TArray<uint32_t> preds;
    preds.SetCount(count);
    MemZero(preds.Ptr(), preds.Bytes());
    for (unsigned i = INDEX_FIRST_FILE; i < count; ++i) {
        const ArchiveEntry& entry = store->m_entryArray[i];
        if (IsUsed(entry) && entry.nextStream) preds[entry.nextStream] = i; // the last in index order wins
    }
    unsigned done = 0;
    for (unsigned i = INDEX_FIRST_FILE; i < store->m_entryArray.Count(); ++i) {
        // Compares the share of entries visited with the share of steps reported. With 100 entries
        // and 10 steps, entry 16 reports two steps at once and the third waits for entry 20.
        while (done < steps && (uint64_t)i * 65536 / count >= (uint64_t)done * 65536 / steps)
            progress.Report(base + done++);
        const ArchiveEntry entry = store->m_entryArray[i];
        if (!IsUsed(entry)) continue;
        uint32_t crc = 0;
        // The running CRC carries over from piece to piece: a stream of 2.5 MiB takes reads of 1,
        // 1 and 0.5 MiB. An empty stream reads nothing and must have a stored CRC of 0.
        for (uint32_t at = 0; at < entry.size;) {
            const uint32_t bytes = std::min<uint32_t>(entry.size - at, ARC_REPAIR_BUFFER_BYTES);
            ReadSync(store, entry.offset + at, buffer, bytes);
            crc = CrcCompute(crc, buffer, bytes);
            at += bytes;
        }
        if (crc == entry.crc) continue;
        // The ids name the head and not the damaged stream, so the head is found first. Its ids go
        // before the chain, so that no node is left naming a freed entry.
        const uint32_t start = ChainStart(store, preds, i);
        while (ArcHashNode* node = store->m_mftArray[start].head) ArcDirRemove(store, node);
        ArcFreeChain(store, start);
    }
}

// Without search, the store must already hold a loaded MFT and directory, and only the streams are
// checked.
bool Repair(ArchiveStore* store, bool search, bool writable, FArchiveProgress proc) {
    LogMsg(LOG_PERF, "Repairing corrupt archive");
    const uint64_t mib = (store->m_fileSize + ARC_REPAIR_BUFFER_BYTES - 1) / ARC_REPAIR_BUFFER_BYTES;
    // The cap keeps the sum of both phases within 32 bits.
    const unsigned m = mib > 0x10000000 ? 0x10000000 : (unsigned)mib;
    const unsigned steps = m > 10 ? m : 10;
    // A 3.5 MiB file gives m = 4 and steps = 10. With a search, positions 0 to 3 are the scan, 4
    // to 13 the streams and 14 the end; without one the total is 10.
    const Progress progress = {proc, (search ? m : 0) + steps};
    static_assert(ARC_REPAIR_BUFFER_BYTES % ARCHIVE_MAX_BLOCK_SIZE == 0, "the buffer holds whole blocks");
    uint8_t* buffer = (uint8_t*)MEM_ALLOC(ARC_REPAIR_BUFFER_BYTES);
    const bool found = !search || SearchMft(store, buffer, progress);
    if (found) CheckStreams(store, buffer, progress, search ? m : 0, steps);
    MemFree(buffer);
    if (!found) return false;
    progress.Report(progress.total);
    // A read-only open keeps the repaired state in memory only, and the file stays as it was.
    if (writable) {
        ArcMarkDirty(store);
        ArcStartFlush(store);
    }
    return true;
}

bool OpenExisting(ArchiveStore* store, bool writable, FArchiveProgress progress) {
    // Covers the empty file of a new archive as well.
    if (store->m_fileSize < ARCHIVE_HEADER_BYTES) return false;
    uint8_t bytes[ARCHIVE_HEADER_BYTES];
    ReadSync(store, 0, bytes, sizeof(bytes));
    ArchiveHeader& header = store->m_header;
    ArchiveHeaderRead(&header, bytes);
    if (!ArchiveHeaderIsValid(header)) {
        store->m_blockSize = ARCHIVE_BLOCK_SIZE;
        return false;
    }
    // Set before any loading, because the alignment checks, the rounding and the stride of the
    // search all use it.
    store->m_blockSize = header.blockSize;
    const bool check =
        !WithinFile(store, header.mftOffset, header.mftSize) || (header.flags & HEADER_FLAG_VERIFY);
    // Cleared only after check has been worked out from the verify flag. The modifying flag alone
    // does not cause a check.
    header.flags &= ~(HEADER_FLAG_MODIFYING | HEADER_FLAG_VERIFY);
    // A size of 0 means the header names no MFT, which leads to the search.
    const bool loaded = header.mftSize && LoadMftAndDirectory(store, header.mftOffset, header.mftSize);
    if (loaded && !check) return true;
    // An MFT that loaded but was marked for verification skips the search and has its streams
    // checked.
    return Repair(store, !loaded, writable, progress);
}

void Create(ArchiveStore* store) {
    ArcReset(store);
    store->m_blockSize = ARCHIVE_BLOCK_SIZE;
    store->m_entryArray.SetCount(MFT_MIN_ENTRIES);
    MemZero(store->m_entryArray.Ptr(), store->m_entryArray.Bytes());
    store->m_mftArray.SetCount(MFT_MIN_ENTRIES);
    MemZero(store->m_mftArray.Ptr(), store->m_mftArray.Bytes());
    store->m_descriptor = {MFT_SIGNATURE, 0, 0, MFT_MIN_ENTRIES, 0};
    for (unsigned i = INDEX_HEADER; i <= INDEX_MFT; ++i) store->m_entryArray[i].flags = FIXED_FLAGS;
    // The next load requires exactly this size, at offset 0, in the header's entry.
    store->m_entryArray[INDEX_HEADER].size = ARCHIVE_HEADER_BYTES;

    ArchiveHeader& header = store->m_header;
    header = {ArchiveMagic(), ARCHIVE_HEADER_BYTES, ARCHIVE_BLOCK_SIZE, 0, 0, 0, HEADER_FLAG_MODIFYING};
    // Computed once the other fields have their final values.
    header.headerCrc = ArchiveHeaderCrc(header);
    // The header lives at offset 0, so its block must be the first one taken from the emptied
    // store.
    const uint64_t at = ArcAllocate(store, ARCHIVE_HEADER_BYTES);
    ASSERT(at == 0);
    uint8_t bytes[ARCHIVE_HEADER_BYTES];
    ArchiveHeaderWrite(header, bytes);
    ASSERT(store->m_procs.writeSync);
    // Written at once, before the flush issues its requests, so the file starts with a valid
    // header.
    store->m_procs.writeSync(store->m_owner, 0, bytes, sizeof(bytes));
    ArcDirSizeBuckets(store);
    store->m_dirty = true; // the header just written carries the modifying flag already
    ArcStartFlush(store);
}

} // namespace

// Also sets the write state back to ready, so it must not run during a flush cycle. LoadMft calls
// it for each candidate, before any flush is started.
void ArcReset(ArchiveStore* store) {
    ArcClearFreeSpace(store);
    ArcDirReset(store);
    store->m_entryArray.Clear();
    store->m_freeEntries.Clear();
    store->m_descriptor = {};
    store->m_dirty = false;
    store->m_writeState = STATE_READY;
}

ArchiveStore* ArchiveStoreOpen(uint64_t fileSize, bool writable, const ArchiveStoreProcs& procs, void* owner,
                               FArchiveProgress progress) {
    ASSERT(procs.readSync && procs.readActive);
    // Built in place on raw memory, so the failure path below calls the destructor itself and then
    // frees the block.
    ArchiveStore* store = new (MEM_ALLOC(sizeof(ArchiveStore))) ArchiveStore();
    store->m_fileSize = fileSize;
    store->m_procs = procs;
    store->m_owner = owner;
    store->m_writable = writable;
    // The transfers run before the owner has received the store pointer, so they can rely only on
    // the owner argument.
    if (OpenExisting(store, writable, progress)) return store;
    if (!writable) {
        LogMsg(LOG_ERROR,
               "ArchiveStoreOpen: the file is not a valid archive and could not be repaired; not opened");
        store->~ArchiveStore();
        MemFree(store);
        return nullptr;
    }
    // An empty file is a new archive's, not a damaged one.
    if (fileSize)
        LogMsg(LOG_ERROR, "ArchiveStoreOpen: the file is not a valid archive and could not be repaired; "
                          "starting a new archive");
    Create(store);
    return store;
}
