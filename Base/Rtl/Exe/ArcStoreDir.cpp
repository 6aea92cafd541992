// ArcStoreDir.cpp: the hash directory in memory: the records as on disk, the buckets by file id and, for
// each entry, the list of the ids that name it.
#include "Base/Rtl/Exe/ArcStoreLocal.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Mem.h"
#include "Base/Rtl/RtlMath.h"

namespace {

// Keeps two views of the directory in step: the record array, whose positions are those on disk,
// and the nodes that make it searchable by file id and by entry. A record is filled in first, then
// a node copies it and is linked into its bucket and its entry's id list; removal undoes both
// links before the record is released. The bucket count is a power of two, so masking a file id
// picks its bucket. The entry array must be sized before a node is linked.
unsigned WantedBuckets(unsigned records) {
    // Why: checked so that the shift below cannot pass the top bit for an absurd record count.
    ASSERT(records < 0x40000000);
    // With 1535 records the sum is 2047 and 1024 buckets are enough; the 1536th record makes it
    // 2048 and doubles them.
    return 1u << MathHighBitPos(records + ARC_MIN_BUCKETS);
}

void LinkNode(ArchiveStore* store, ArcHashNode* node) {
    ArcHashNode*& bucket = store->m_buckets[node->fileId & (store->m_bucketCount - 1)];
    node->nextInBucket = bucket;
    bucket = node;
    ArcMftRef& ref = store->m_mftArray[node->mftIndex];
    node->prevInMft = nullptr;
    node->nextInMft = ref.head;
    if (ref.head) ref.head->prevInMft = node;
    ref.head = node;
    ++ref.refCount;
}

ArcHashNode* NewNode(ArchiveStore* store, uint32_t recordIndex) {
    const ArchiveDirRecord& record = store->m_records[recordIndex];
    ArcHashNode* node = new (store->m_hashNodes.New()) ArcHashNode{};
    node->fileId = record.fileId;
    node->recordIndex = recordIndex;
    node->mftIndex = record.mftIndex;
    return node;
}

} // namespace

// The nodes, the buckets and the id lists point at one another, so they go together. The zero
// bucket count makes ArcDirFind answer null until the buckets are sized again.
void ArcDirReset(ArchiveStore* store) {
    store->m_records.Clear();
    store->m_freeRecords.Clear();
    MemFree(store->m_buckets);
    store->m_buckets = nullptr;
    store->m_bucketCount = 0;
    store->m_hashNodes.Clear();
    store->m_mftArray.Clear();
}

void ArcDirSizeBuckets(ArchiveStore* store) {
    const unsigned count = WantedBuckets(store->m_records.Count());
    if (count <= store->m_bucketCount) return;
    if (count & (count - 1)) ASSERT_TEXT("MathIsPow2(hashBuckets)");
    ArcHashNode** old = store->m_buckets;
    const unsigned oldCount = store->m_bucketCount;
    store->m_buckets = (ArcHashNode**)MEM_ALLOC_ZERO(count * (unsigned)sizeof(ArcHashNode*));
    store->m_bucketCount = count;
    for (unsigned b = 0; b < oldCount; ++b) {
        for (ArcHashNode* node = old[b]; node;) {
            // Read before the node is relinked, which overwrites nextInBucket. Nodes move between
            // chains without being copied, so pointers to them stay valid.
            ArcHashNode* next = node->nextInBucket;
            ArcHashNode*& bucket = store->m_buckets[node->fileId & (count - 1)];
            node->nextInBucket = bucket;
            bucket = node;
            node = next;
        }
    }
    MemFree(old);
}

ArcHashNode* ArcDirFind(const ArchiveStore* store, uint32_t fileId) {
    if (!store->m_bucketCount) return nullptr;
    for (ArcHashNode* node = store->m_buckets[fileId & (store->m_bucketCount - 1)]; node;
         node = node->nextInBucket)
        if (node->fileId == fileId) return node;
    return nullptr;
}

// Does not look for fileId first: a second node for the same id would leave one of the two hidden
// from ArcDirFind.
ArcHashNode* ArcDirAdd(ArchiveStore* store, uint32_t fileId, uint32_t mftIndex) {
    ASSERT(fileId != FILE_ID_UNUSED);
    ASSERT(mftIndex < store->m_mftArray.Count());
    uint32_t index;
    if (store->m_freeRecords.Count()) {
        index = *store->m_freeRecords.Top();
        store->m_freeRecords.Trim(store->m_freeRecords.Count() - 1);
    } else {
        index = store->m_records.Count();
        store->m_records.New();
    }
    store->m_records[index] = {fileId, mftIndex};
    // Sized before the node exists, so that a rebuild moves the old nodes only and the new one is
    // linked once, by the new mask.
    ArcDirSizeBuckets(store);
    ArcHashNode* node = NewNode(store, index);
    LinkNode(store, node);
    return node;
}

ArcHashNode* ArcDirInsert(ArchiveStore* store, uint32_t recordIndex) {
    ASSERT(store->m_bucketCount);
    ArcHashNode* node = NewNode(store, recordIndex);
    ASSERT(node->mftIndex < store->m_mftArray.Count());
    LinkNode(store, node);
    return node;
}

// Unlinks one id only; the entry and its chain stay, even when refCount reaches 0, and are the
// caller's to free.
void ArcDirRemove(ArchiveStore* store, ArcHashNode* node) {
    ArcHashNode** link = &store->m_buckets[node->fileId & (store->m_bucketCount - 1)];
    while (*link != node) {
        ASSERT(*link);
        link = &(*link)->nextInBucket;
    }
    *link = node->nextInBucket;

    ArcMftRef& ref = store->m_mftArray[node->mftIndex];
    if (node->prevInMft)
        node->prevInMft->nextInMft = node->nextInMft;
    else
        ref.head = node->nextInMft;
    if (node->nextInMft) node->nextInMft->prevInMft = node->prevInMft;
    ASSERT(ref.refCount);
    --ref.refCount;

    // Trimming only a used last record keeps the free list below the record count: with 3 free
    // among 0 to 4, removing 4 leaves four records and 3 still valid.
    const uint32_t index = node->recordIndex;
    store->m_records[index] = {FILE_ID_UNUSED, 0};
    if (index + 1 == store->m_records.Count())
        store->m_records.Trim(index);
    else
        store->m_freeRecords.Add(index);
    store->m_hashNodes.Delete(node);
}

// Free records are written too, so positions hold and the loader can rebuild the free list from
// their unused ids.
void ArcDirSerialize(const ArchiveStore* store, TArray<uint8_t>* bytes) {
    const unsigned count = store->m_records.Count();
    bytes->SetCount(ArrayCheckCount((uint64_t)count * ARCHIVE_DIR_RECORD_BYTES, 1));
    for (unsigned i = 0; i < count; ++i)
        ArchiveDirRecordWrite(store->m_records[i], bytes->Ptr() + i * ARCHIVE_DIR_RECORD_BYTES);
}
