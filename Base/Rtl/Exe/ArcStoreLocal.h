// ArcStoreLocal.h: the storage object and what its three source files share: free space, the hash
// directory, entry bookkeeping, the flush cycle and the loaders.
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Rtl/BTree.h"
#include "Base/Rtl/Exe/ArcStore.h"
#include "Base/Rtl/Exe/Archive.h"
#include "Base/Rtl/Pool.h"

// A run of free bytes: an item of both free-space indexes, and an element of the frees waiting to apply.
// Why 64-bit sizes: merged free runs and the gaps found at open can pass 4 GiB; the disk never sees them.
struct ArcExtent {
    uint64_t offset;
    uint64_t size; // a multiple of the block size
};

// One id of the directory: in its bucket's chain and in the list of the ids naming its entry.
struct ArcHashNode {
    ArcHashNode* prevInMft;
    ArcHashNode* nextInMft;
    ArcHashNode* nextInBucket;
    uint32_t fileId;
    uint32_t recordIndex; // into m_records
    uint32_t mftIndex;
};

// The ids naming one entry.
struct ArcMftRef {
    ArcHashNode* head;
    uint32_t refCount;
};

enum : unsigned {
    STATE_READY = 0,       // no flush cycle runs
    STATE_WAIT_FLUSH = 1,  // the data, directory and MFT are being made durable
    STATE_WAIT_HEADER = 2, // the header naming the new MFT is being made durable
};

// Largest MFT or directory this program holds in memory; a larger one on disk is damage.
constexpr uint64_t ARC_MAX_TABLE_BYTES = 0x40000000;
// The repair's work buffer.
constexpr unsigned ARC_REPAIR_BUFFER_BYTES = 1u << 20;
constexpr unsigned ARC_MIN_BUCKETS = 512;

struct ArchiveStore {
    ArchiveStore();
    ~ArchiveStore();

    unsigned m_blockSize = ARCHIVE_BLOCK_SIZE;
    uint64_t m_endOfAllocation = 0;
    uint64_t m_fileSize = 0;          // at open: no read at open goes past it
    TArray<ArcExtent> m_pendingFrees; // released since the running flush began (or since open)
    TArray<ArcExtent> m_freesToApply; // released before it began: reusable once its header is durable
    BTree m_freeBySize;               // (size, offset)
    BTree m_freeByOffset;             // (offset, size)

    // Hash directory.
    TArray<ArchiveDirRecord> m_records; // exactly as on disk
    TArray<uint32_t> m_freeRecords;     // indexes of free records, the last pushed reused first
    ArcHashNode** m_buckets = nullptr;
    unsigned m_bucketCount = 0;
    TPool<ArcHashNode> m_hashNodes;
    TArray<ArcMftRef> m_mftArray; // one per entry

    ArchiveHeader m_header = {};
    ArchiveDescriptor m_descriptor = {};
    TArray<ArchiveEntry> m_entryArray; // entry 0 is kept zero; the descriptor stands for it
    TArray<uint32_t> m_freeEntries;    // unused indexes from 16 on, the last pushed reused first

    ArchiveStoreProcs m_procs = {};
    void* m_owner = nullptr;
    bool m_writable = false;
    bool m_autoFlush = true;
    bool m_dirty = false;
    unsigned m_writeState = STATE_READY;
};

// ---- Free space (ArcStore.cpp) ----

uint64_t ArcRoundUp(const ArchiveStore* store, uint64_t bytes);
uint64_t ArcAllocate(ArchiveStore* store, uint64_t bytes);          // asserts bytes > 0
void ArcFree(ArchiveStore* store, uint64_t offset, uint64_t bytes); // into the pending frees
void ArcApplyFrees(ArchiveStore* store, TArray<ArcExtent>* frees);  // empties frees
void ArcClearFreeSpace(ArchiveStore* store);

// ---- Entries (ArcStore.cpp) ----

uint32_t ArcTakeEntry(ArchiveStore* store, uint8_t flags, uint8_t stream, uint32_t next);
void ArcFreeChain(ArchiveStore* store, uint32_t head); // its extents, its entries
void ArcMarkDirty(ArchiveStore* store);
void ArcStartFlush(ArchiveStore* store);
void ArcWriteHeaderTail(ArchiveStore* store);

// ---- Hash directory (ArcStoreDir.cpp) ----

void ArcDirReset(ArchiveStore* store);
// Sizes the buckets for the record count; the buckets are rebuilt from the nodes when their count changes.
void ArcDirSizeBuckets(ArchiveStore* store);
ArcHashNode* ArcDirFind(const ArchiveStore* store, uint32_t fileId);
// Adds fileId -> mftIndex in a free record or a new one. mftIndex < entry count.
ArcHashNode* ArcDirAdd(ArchiveStore* store, uint32_t fileId, uint32_t mftIndex);
// Adds the node of the record already at recordIndex (loading).
ArcHashNode* ArcDirInsert(ArchiveStore* store, uint32_t recordIndex);
void ArcDirRemove(ArchiveStore* store, ArcHashNode* node);
// The directory's bytes as on disk.
void ArcDirSerialize(const ArchiveStore* store, TArray<uint8_t>* bytes);

// ---- Loading and repair (ArcStoreOpen.cpp) ----

// Empties every in-memory structure; the procedures and flags stay.
void ArcReset(ArchiveStore* store);
