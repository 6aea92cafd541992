// ArcStore.cpp: the storage's free space, entries and chains, the operations that change files and ids,
// and the flush cycle that keeps the archive on disk consistent at every moment.
#include "Base/Rtl/Exe/ArcStoreLocal.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Crc.h"
#include "Base/Rtl/List.h"

#include <new>

namespace {

// Orders by size, then by offset, so extents of equal size stay distinct and a removal finds
// exactly the one meant. Among equal sizes, the best fit is the one at the lowest offset.
int CompareBySize(const void* key, const void* item, void*) {
    const ArcExtent* a = (const ArcExtent*)key;
    const ArcExtent* b = (const ArcExtent*)item;
    if (a->size != b->size) return a->size < b->size ? -1 : 1;
    if (a->offset != b->offset) return a->offset < b->offset ? -1 : 1;
    return 0;
}

// Orders by offset and doubles as a consistency check: free extents must not overlap, so each
// comparison made on the way down the tree asserts that the earlier one ends at or before the
// start of the later one. Extents that merely touch pass.
int CompareByOffset(const void* key, const void* item, void*) {
    const ArcExtent* a = (const ArcExtent*)key;
    const ArcExtent* b = (const ArcExtent*)item;
    if (a->offset == b->offset && a->size == b->size) return 0;
    if (a->offset < b->offset) {
        if (a->offset + a->size > b->offset) ASSERT_TEXT("end <= f2.offset");
        return -1;
    }
    if (b->offset + b->size > a->offset) ASSERT_TEXT("end <= f1.offset");
    return 1;
}

// Every extent at least as large as the key is "equal": the first of them in order is the best fit.
int CompareFit(const void* key, const void* item, void*) {
    // Agrees with the size order: the extents that are too small come first and return 1, and the
    // rest form one run.
    return ((const ArcExtent*)item)->size >= ((const ArcExtent*)key)->size ? 0 : 1;
}

// Every extent ending at or after the key's offset is "equal": the first is the one that may end there.
int CompareEndsAtOrAfter(const void* key, const void* item, void*) {
    // Since free extents do not overlap, their ends ascend along with their offsets, so this
    // agrees with the order of the offset tree.
    const ArcExtent* e = (const ArcExtent*)item;
    return e->offset + e->size >= ((const ArcExtent*)key)->offset ? 0 : 1;
}

// Every extent starting at or after the key's offset is "equal".
int CompareStartsAtOrAfter(const void* key, const void* item, void*) {
    return ((const ArcExtent*)item)->offset >= ((const ArcExtent*)key)->offset ? 0 : 1;
}

// Both trees hold the same extents, one ordered to find a fit and the other to find neighbours.
// Changes to a single extent go through this function and RemoveFree so that the two stay in step.
void InsertFree(ArchiveStore* store, const ArcExtent& extent) {
    store->m_freeBySize.Insert(&extent);
    store->m_freeByOffset.Insert(&extent);
}

void RemoveFree(ArchiveStore* store, const ArcExtent& extent) {
    const ArcExtent copy = extent; // the item's own bytes go with the first removal
    const bool bySize = store->m_freeBySize.Remove(&copy);
    const bool byOffset = store->m_freeByOffset.Remove(&copy);
    ASSERT(bySize && byOffset);
}

// Returns one extent to the free space, merging it with free neighbours so that no two free
// extents touch and none reaches the end of allocation. For example, with 0x400 to 0x800 free,
// freeing 0x200 bytes at 0x800 leaves one extent at 0x400 of size 0x600.
void ApplyFree(ArchiveStore* store, ArcExtent extent) {
    const uint64_t end = extent.offset + extent.size;
    if (end < store->m_endOfAllocation) {
        const ArcExtent probe = {extent.offset, 0};
        if (const ArcExtent* before =
                (const ArcExtent*)store->m_freeByOffset.Find(&probe, CompareEndsAtOrAfter, nullptr)) {
            // The extent found may lie further on, so only an exact touch counts as a neighbour.
            if (before->offset + before->size == extent.offset) {
                // Copied because the pointer refers to the tree's own record, which the removal
                // gives up.
                const ArcExtent merged = *before;
                RemoveFree(store, merged);
                extent.offset = merged.offset;
                extent.size += merged.size;
            }
        }
        // Merging with the extent before moves the start but not the end, so the end computed at
        // the top still holds.
        const ArcExtent probeAfter = {end, 0};
        if (const ArcExtent* after =
                (const ArcExtent*)store->m_freeByOffset.Find(&probeAfter, CompareStartsAtOrAfter, nullptr)) {
            if (after->offset == end) {
                const ArcExtent merged = *after;
                RemoveFree(store, merged);
                extent.size += merged.size;
            }
        }
        InsertFree(store, extent);
        return;
    }
    // The last extent: the end of allocation moves back over it, and over a free extent just before it.
    ASSERT(end == store->m_endOfAllocation);
    // Space at the end is not kept as a free extent. With the end at 0x1000 and 0x800 to 0xC00
    // free, freeing 0xC00 to 0x1000 moves the end to 0xC00 and then to 0x800.
    store->m_endOfAllocation = extent.offset;
    BTreeIter iter;
    if (const ArcExtent* last = (const ArcExtent*)iter.StartLast(&store->m_freeByOffset)) {
        // One look is enough: free extents do not touch each other, so at most one can end here.
        if (last->offset + last->size == store->m_endOfAllocation) {
            const ArcExtent merged = *last;
            // The tree asserts on changes while an iterator is open, so the iterator must be
            // closed before the removal.
            iter.Release();
            RemoveFree(store, merged);
            store->m_endOfAllocation = merged.offset;
        }
    }
}

// The chain entry of stream in the file whose head is head, or 0.
uint32_t FindStream(const ArchiveStore* store, uint32_t head, unsigned stream) {
    // Index 0 ends a chain; it can also mean "not found" because slot 0 of the table is the
    // descriptor's, not a stream's.
    for (uint32_t index = head; index; index = store->m_entryArray[index].nextStream)
        if (store->m_entryArray[index].stream == stream) return index;
    return 0;
}

// While a flush is running this does nothing; the dirty flag stays set and ArchiveStoreIoDone
// starts the next flush when the current one ends.
void FlushIfIdle(ArchiveStore* store) {
    if (store->m_writeState == STATE_READY && store->m_autoFlush && store->m_dirty) ArcStartFlush(store);
}

void CheckWritable(const ArchiveStore* store) {
    // The owner gives no write procedures for a file it could open only for reading.
    if (!store->m_procs.write || !store->m_procs.flush || !store->m_procs.marker)
        ASSERT_TEXT("store->m_procs.write && store->m_procs.flush && store->m_procs.marker");
}

} // namespace

ArchiveStore::ArchiveStore()
    : m_freeBySize(CompareBySize, sizeof(ArcExtent)), m_freeByOffset(CompareByOffset, sizeof(ArcExtent)) {}

ArchiveStore::~ArchiveStore() {
    ArcReset(this);
}

// ---- Free space ----

uint64_t ArcRoundUp(const ArchiveStore* store, uint64_t bytes) {
    // The mask works only for a block size that is a power of two. With 512, 1 becomes 512, 1000
    // becomes 1024 and 0 stays 0.
    const uint64_t mask = store->m_blockSize - 1;
    return (bytes + mask) & ~mask;
}

// Takes the smallest free extent that fits, or else extends the end of allocation. Extents still
// waiting in the pending lists are in neither tree, so they cannot be handed out here.
uint64_t ArcAllocate(ArchiveStore* store, uint64_t bytes) {
    ASSERT(bytes);
    const ArcExtent want = {0, ArcRoundUp(store, bytes)};
    if (const ArcExtent* fit = (const ArcExtent*)store->m_freeBySize.Find(&want, CompareFit, nullptr)) {
        const ArcExtent found = *fit;
        RemoveFree(store, found);
        // The front is used and the rest stays free: a request for 0x600 from 0x800 bytes at
        // 0x2000 returns 0x2000 and leaves 0x200 at 0x2600. That rest needs no merging, since the
        // extent it came from touched no other free one.
        if (found.size > want.size) InsertFree(store, {found.offset + want.size, found.size - want.size});
        return found.offset;
    }
    const uint64_t offset = store->m_endOfAllocation;
    store->m_endOfAllocation += want.size;
    return offset;
}

// Only queues the extent. The MFT on disk may still name it, so its bytes must survive until a
// header naming a newer MFT is durable. The size is rounded as ArcAllocate rounds it, so the whole
// allocation comes back.
void ArcFree(ArchiveStore* store, uint64_t offset, uint64_t bytes) {
    // Empty streams own no space; their offset is 0.
    if (!bytes) return;
    store->m_pendingFrees.Add({offset, ArcRoundUp(store, bytes)});
}

void ArcApplyFrees(ArchiveStore* store, TArray<ArcExtent>* frees) {
    for (unsigned i = 0; i < frees->Count(); ++i) ApplyFree(store, (*frees)[i]);
    frees->Clear();
}

void ArcClearFreeSpace(ArchiveStore* store) {
    store->m_freeBySize.Clear();
    store->m_freeByOffset.Clear();
    store->m_pendingFrees.Clear();
    store->m_freesToApply.Clear();
    store->m_endOfAllocation = 0;
}

// ---- Entries ----

uint32_t ArcTakeEntry(ArchiveStore* store, uint8_t flags, uint8_t stream, uint32_t next) {
    // Reuses the most recently freed slot, or else grows the table. This may move the entry array,
    // so a caller must not keep a reference to an entry across the call.
    uint32_t index;
    if (store->m_freeEntries.Count()) {
        index = *store->m_freeEntries.Top();
        store->m_freeEntries.Trim(store->m_freeEntries.Count() - 1);
    } else {
        index = store->m_entryArray.Count();
        // The two arrays run in parallel, one element each per index, and must grow and shrink
        // together.
        store->m_entryArray.New();
        *store->m_mftArray.New() = {nullptr, 0};
    }
    ArchiveEntry& entry = store->m_entryArray[index];
    entry = {};
    entry.flags = flags;
    entry.stream = stream;
    entry.nextStream = next;
    return index;
}

// Frees the space and the table slot of each stream in the chain. The caller must first have
// removed the last file id that refers to it, which the assertion on refCount checks.
void ArcFreeChain(ArchiveStore* store, uint32_t head) {
    for (uint32_t index = head; index;) {
        ArchiveEntry& entry = store->m_entryArray[index];
        ArcFree(store, entry.offset, entry.size);
        // Read before the entry is cleared, or the rest of the chain would be lost.
        const uint32_t next = entry.nextStream;
        entry = {};
        ASSERT(!store->m_mftArray[index].refCount);
        // The last slot is cut off the table instead of being listed as free. Only the slot being
        // freed is ever cut here, so the indices in m_freeEntries stay inside the table.
        if (index + 1 == store->m_entryArray.Count()) {
            store->m_entryArray.Trim(index);
            store->m_mftArray.Trim(index);
        } else {
            store->m_freeEntries.Add(index);
        }
        index = next;
    }
}

// ---- The flush cycle ----

void ArcWriteHeaderTail(ArchiveStore* store) {
    CheckWritable(store);
    uint8_t tail[ARCHIVE_HEADER_TAIL_BYTES];
    ArchiveHeaderWriteTail(store->m_header, tail);
    store->m_procs.write(store->m_owner, ARCHIVE_HEADER_TAIL_OFFSET, tail, sizeof(tail));
}

// Called before the first change since the last flush began. It puts the modifying flag into the
// header on disk, so a file left in the middle of changes can be recognised.
void ArcMarkDirty(ArchiveStore* store) {
    ASSERT(!store->m_dirty);
    CheckWritable(store);
    store->m_dirty = true;
    // During a flush the in-memory header may already name an MFT that is not yet durable, so it
    // must not be written from here either.
    if (store->m_writeState != STATE_READY) return; // the flag is still set on disk
    store->m_header.flags |= HEADER_FLAG_MODIFYING;
    ArcWriteHeaderTail(store);
}

// Starts a cycle that ends in ArchiveStoreIoDone: write the directory and MFT, flush, write the
// header that names them, flush again, then release the old space. The header on disk names the
// previous MFT until the first flush is done, so an interruption before then leaves that state
// intact.
void ArcStartFlush(ArchiveStore* store) {
    ASSERT(store->m_dirty);
    ASSERT(store->m_writeState == STATE_READY);
    ASSERT(store->m_header.flags & HEADER_FLAG_MODIFYING);
    CheckWritable(store);
    // Cleared first, so that a change made while the flush is under way sets it again and is seen
    // when the cycle ends.
    store->m_dirty = false;
    ASSERT(!store->m_freesToApply.Count());
    // Takes the frees queued up to now, which this cycle makes reusable. The old directory and MFT
    // extents are queued after this point and so wait for a later cycle.
    store->m_freesToApply = static_cast<TArray<ArcExtent>&&>(store->m_pendingFrees);

    // The directory and the MFT go to new places: the ones the MFT on disk names stay untouched.
    TArray<uint8_t> bytes;
    ArchiveEntry& dir = store->m_entryArray[INDEX_DIRECTORY];
    ArcFree(store, dir.offset, dir.size);
    ArcDirSerialize(store, &bytes);
    dir.size = bytes.Count();
    // Must come before the MFT is serialized, since the MFT records the place, size and checksum
    // of the directory.
    dir.offset = dir.size ? ArcAllocate(store, dir.size) : 0;
    dir.crc = CrcCompute(0, bytes.Ptr(), bytes.Count());
    if (dir.size) store->m_procs.write(store->m_owner, dir.offset, bytes.Ptr(), dir.size);

    ArchiveDescriptor& descriptor = store->m_descriptor;
    ASSERT(descriptor.signature == MFT_SIGNATURE);
    descriptor.generation = ArchiveNextGeneration(descriptor.generation);
    const unsigned count = store->m_entryArray.Count();
    descriptor.entryCount = count;
    bytes.SetCount(ArrayCheckCount((uint64_t)count * ARCHIVE_ENTRY_BYTES, 1));
    ArchiveDescriptorWrite(descriptor, bytes.Ptr());
    // Slot 0 of the serialized table holds the descriptor, so the entries start at 1.
    for (unsigned i = 1; i < count; ++i)
        ArchiveEntryWrite(store->m_entryArray[i], bytes.Ptr() + i * ARCHIVE_ENTRY_BYTES);
    ArchiveEntry& mft = store->m_entryArray[INDEX_MFT];
    mft.crc = ArchiveMftChecksum(bytes.Ptr(), bytes.Count());
    ArcFree(store, mft.offset, mft.size);
    mft.size = bytes.Count();
    mft.offset = ArcAllocate(store, mft.size);
    // Written last, because this entry holds the checksum of the table and the place just
    // allocated for it.
    ArchiveEntryWrite(mft, bytes.Ptr() + INDEX_MFT * ARCHIVE_ENTRY_BYTES);
    store->m_procs.write(store->m_owner, mft.offset, bytes.Ptr(), mft.size);
    // Changes the header in memory only; ArchiveStoreIoDone writes it once the MFT is durable.
    store->m_header.mftOffset = mft.offset;
    store->m_header.mftSize = mft.size;

    // Set before the flush is requested, so that its completion finds the state it expects.
    store->m_writeState = STATE_WAIT_FLUSH;
    store->m_procs.flush(store->m_owner);
}

// Advances the flush cycle on completion codes. A code that does not match the current state is
// ignored, such as ARCHIVE_IO_FLUSHED while waiting for the marker.
void ArchiveStoreIoDone(ArchiveStore* store, unsigned code) {
    if (code == ARCHIVE_IO_FLUSHED && store->m_writeState == STATE_WAIT_FLUSH) {
        // Everything the new MFT names is durable: the header may name it now.
        ArcWriteHeaderTail(store);
        store->m_writeState = STATE_WAIT_HEADER;
        store->m_procs.flush(store->m_owner);
        store->m_procs.marker(store->m_owner);
        return;
    }
    if (code != ARCHIVE_IO_MARKER || store->m_writeState != STATE_WAIT_HEADER) return;
    // The header naming the new MFT is durable: what only the old MFT named may be reused.
    ArcApplyFrees(store, &store->m_freesToApply);
    store->m_writeState = STATE_READY;
    // Changes came in during the flush. The modifying flag stays set on disk, and without
    // automatic flushing they wait for ArchiveStoreSetAutoFlush or another explicit flush.
    if (store->m_dirty) {
        if (store->m_autoFlush) ArcStartFlush(store);
        return;
    }
    store->m_header.flags &= ~HEADER_FLAG_MODIFYING;
    ArcWriteHeaderTail(store);
}

// ---- Operations ----

void ArchiveStoreClose(ArchiveStore* store, uint64_t* endOfAllocation) {
    ASSERT(store);
    ASSERT(store->m_writeState == STATE_READY);
    // Read before the destructor resets the store.
    if (endOfAllocation) *endOfAllocation = store->m_endOfAllocation;
    // The destructor is called by hand because the memory is given back with MemFree, not delete.
    store->~ArchiveStore();
    MemFree(store);
}

// Stores index 0 in mftIndex when the file or the stream is missing.
bool ArchiveStoreFind(ArchiveStore* store, uint32_t fileId, unsigned stream, uint32_t* mftIndex) {
    ASSERT(stream < 256);
    const ArcHashNode* node = ArcDirFind(store, fileId);
    const uint32_t index = node ? FindStream(store, node->mftIndex, stream) : 0;
    if (mftIndex) *mftIndex = index;
    return index != 0;
}

bool ArchiveStoreGetStream(ArchiveStore* store, uint32_t fileId, unsigned stream, uint32_t* mftIndex,
                           uint32_t* size, uint32_t* extraBytes) {
    uint32_t index = 0;
    const bool found = ArchiveStoreFind(store, fileId, stream, &index);
    const ArchiveEntry* entry = found ? &store->m_entryArray[index] : nullptr;
    if (mftIndex) *mftIndex = index;
    if (size) *size = entry ? entry->size : 0;
    if (extraBytes) *extraBytes = entry ? entry->extraBytes : 0;
    return found;
}

void ArchiveStoreRead(ArchiveStore* store, uint32_t mftIndex, void* buffer, uint32_t* crc) {
    // The indices below INDEX_FIRST_FILE belong to the archive's own tables and are refused here.
    ASSERT(mftIndex >= INDEX_FIRST_FILE && mftIndex < store->m_entryArray.Count());
    const ArchiveEntry& entry = store->m_entryArray[mftIndex];
    ASSERT(entry.flags & FLAG_ENTRY_USED);
    *crc = entry.crc;
    if (entry.size) store->m_procs.readActive(store->m_owner, entry.offset, buffer, entry.size);
}

// Creates or replaces one stream. The new data goes to newly allocated space while the old extent
// is only queued for release, so the copy named by the MFT on disk is not overwritten. If several
// ids share the chain, all of them see the new stream.
void ArchiveStoreWrite(ArchiveStore* store, uint32_t fileId, unsigned stream, uint32_t* mftIndex,
                       const void* data, uint32_t size, uint32_t extraBytes) {
    ASSERT(fileId != FILE_ID_UNUSED);
    ASSERT(stream < 256);
    ASSERT(extraBytes <= size && extraBytes <= 0xFFFF);
    if (!store->m_dirty) ArcMarkDirty(store);

    ArcHashNode* node = ArcDirFind(store, fileId);
    uint32_t head;
    if (node) {
        head = node->mftIndex;
    } else {
        head = ArcTakeEntry(store, FLAG_ENTRY_USED | FLAG_FIRST_STREAM, (uint8_t)stream, 0);
        ArcDirAdd(store, fileId, head);
    }
    // For a new file this finds the head itself, which was just created with the wanted stream
    // number.
    uint32_t index = FindStream(store, head, stream);
    if (!index) {
        // The new stream is linked in right behind the head, so the head index held by the
        // directory stays valid: 7 -> 9 becomes 7 -> 12 -> 9.
        index = ArcTakeEntry(store, FLAG_ENTRY_USED, (uint8_t)stream, store->m_entryArray[head].nextStream);
        store->m_entryArray[head].nextStream = index;
    }

    // Taken only now, since ArcTakeEntry may have moved the array.
    ArchiveEntry& entry = store->m_entryArray[index];
    ArcFree(store, entry.offset, entry.size);
    entry.offset = size ? ArcAllocate(store, size) : 0;
    entry.size = size;
    entry.extraBytes = (uint16_t)extraBytes;
    entry.crc = size ? CrcCompute(0, data, size) : 0;
    if (size) store->m_procs.write(store->m_owner, entry.offset, data, size);
    *mftIndex = index;
    FlushIfIdle(store);
}

bool ArchiveStoreDelete(ArchiveStore* store, uint32_t fileId) {
    ArcHashNode* node = ArcDirFind(store, fileId);
    if (!node) return false;
    if (!store->m_dirty) ArcMarkDirty(store);
    // Saved before ArcDirRemove gives up the node.
    const uint32_t head = node->mftIndex;
    ArcDirRemove(store, node);
    // Other ids linked to the same chain keep it alive; only the loss of the last one frees the
    // streams.
    if (!store->m_mftArray[head].refCount) ArcFreeChain(store, head);
    FlushIfIdle(store);
    return true;
}

// Makes linkFileId another name for the chain of existingFileId; no data is copied. Whatever
// linkFileId named before is dropped as in ArchiveStoreDelete.
bool ArchiveStoreLink(ArchiveStore* store, uint32_t linkFileId, uint32_t existingFileId) {
    ASSERT(linkFileId != FILE_ID_UNUSED);
    const ArcHashNode* existing = ArcDirFind(store, existingFileId);
    if (!existing) return false;
    if (linkFileId == existingFileId) return true;
    const uint32_t target = existing->mftIndex;
    if (!store->m_dirty) ArcMarkDirty(store);
    if (ArcHashNode* old = ArcDirFind(store, linkFileId)) {
        const uint32_t oldHead = old->mftIndex;
        ArcDirRemove(store, old);
        // If the link already named the target chain, the reference held by existingFileId keeps
        // that chain from being freed here.
        if (!store->m_mftArray[oldHead].refCount) ArcFreeChain(store, oldHead);
    }
    ArcDirAdd(store, linkFileId, target);
    FlushIfIdle(store);
    return true;
}

// Finds the lowest and highest ids that share the file's chain by walking the list of its
// directory nodes. Both are 0 when the id is unknown.
bool ArchiveStoreGetIdRange(ArchiveStore* store, uint32_t fileId, uint32_t* lowestFileId,
                            uint32_t* highestFileId) {
    uint32_t lowest = 0, highest = 0;
    const ArcHashNode* node = ArcDirFind(store, fileId);
    if (node) {
        lowest = highest = fileId;
        for (const ArcHashNode* n = store->m_mftArray[node->mftIndex].head; n; n = n->nextInMft) {
            if (n->fileId < lowest) lowest = n->fileId;
            if (n->fileId > highest) highest = n->fileId;
        }
    }
    if (lowestFileId) *lowestFileId = lowest;
    if (highestFileId) *highestFileId = highest;
    return node != nullptr;
}

void ArchiveStoreSetAutoFlush(ArchiveStore* store, bool on) {
    store->m_autoFlush = on;
    // Runs for either setting: turning automatic flushing off also flushes the changes made so far
    // if the store is idle.
    if (store->m_dirty && store->m_writeState == STATE_READY) ArcStartFlush(store);
}

void ArchiveStoreListStreams(ArchiveStore* store, TArray<ArchiveStreamRecord>* records) {
    const unsigned count = records->Count();
    records->SetCount(ArrayCheckCount((uint64_t)count + 65536, sizeof(ArchiveStreamRecord)), count);

    struct Group {
        uint32_t lowest, highest, head;
    };
    TArray<Group> groups;
    for (unsigned i = 0; i < store->m_records.Count(); ++i) {
        const ArchiveDirRecord& record = store->m_records[i];
        if (record.fileId == FILE_ID_UNUSED) continue;
        uint32_t lowest, highest;
        ArchiveStoreGetIdRange(store, record.fileId, &lowest, &highest);
        // A chain shared by several ids is listed once, at its highest id. If ids 5 and 9 share a
        // chain, the record of 5 is passed over and that of 9 adds the group 5 to 9.
        if (record.fileId == highest) groups.Add({lowest, highest, record.mftIndex});
    }
    for (unsigned g = 0; g < groups.Count(); ++g) {
        for (uint32_t index = groups[g].head; index; index = store->m_entryArray[index].nextStream) {
            const ArchiveEntry& entry = store->m_entryArray[index];
            records->Add({entry.offset, entry.size + entry.extraBytes, entry.stream, 0, 0, groups[g].lowest,
                          groups[g].highest});
        }
    }
}

void ArchiveStoreMarkCorrupt(ArchiveStore* store) {
    store->m_header.flags |= HEADER_FLAG_VERIFY;
    // During a flush the header may name an MFT that is not yet durable, so the flag is only set
    // in memory and goes out with a later header write.
    if (store->m_writeState == STATE_READY) ArcWriteHeaderTail(store);
}

bool ArchiveStoreIsDirty(const ArchiveStore* store) {
    return store->m_dirty;
}

bool ArchiveStoreIsFlushing(const ArchiveStore* store) {
    return store->m_writeState != STATE_READY;
}

uint64_t ArchiveStoreGetEndOfAllocation(const ArchiveStore* store) {
    return store->m_endOfAllocation;
}
