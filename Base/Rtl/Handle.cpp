// Handle.cpp: the pool of handle records: chunks of 256, two free lists, and the handle operations.
#include "Base/Rtl/Handle.h"

#include "Base/Rtl/Mem.h"
#include "Base/Rtl/Str.h"

#include <mutex>

namespace {

struct HandleChunk {
    HandleRec rec[HANDLE_CHUNK_RECORDS];
    HandleChunk* next; // the chunk list: every chunk, most recent first
};

// Why: a plain mutex rather than a recursive one: nothing runs under it that could come back here (the
// close and duplicate procedures run outside it), and it is constant-initialised and needs no destructor,
// so handles may be made and closed from any static initialiser or exit-time destructor.
constinit std::mutex s_lock;

// Records are freed onto s_freeList[s_freeSelector] and taken from the other list, so that a closed record
// is not handed out again at once. Each list is a stack linked through HandleRec::nextFree.
constinit HandleRec* s_freeList[2] = {};
constinit unsigned s_freeSelector = 0;
constinit HandleChunk* s_chunkHead = nullptr;
constinit unsigned s_chunkCount = 0;
// Why: written under the lock but read without it by the stale-handle check, so it is atomic.
constinit std::atomic<unsigned> s_allocCount{0};

HandleRec* Pop(unsigned list) {
    HandleRec* rec = s_freeList[list];
    s_freeList[list] = rec->nextFree;
    return rec;
}

void Push(unsigned list, HandleRec* rec) {
    rec->nextFree = s_freeList[list];
    s_freeList[list] = rec;
}

// Under the lock: a free record, from a new chunk when both lists are empty.
HandleRec* TakeRecord() {
    unsigned list = s_freeSelector ^ 1;
    if (s_freeList[list]) return Pop(list);
    s_freeSelector ^= 1;
    list ^= 1;
    if (s_freeList[list]) return Pop(list);

    if (s_allocCount.load(std::memory_order_relaxed) != s_chunkCount * HANDLE_CHUNK_RECORDS)
        ASSERT_TEXT("s_allocCount == s_chunkCount * marrsize(HandleChunk, rec)");
    ++s_chunkCount;
    HandleChunk* chunk = (HandleChunk*)MemAlloc(sizeof(HandleChunk), 0, __FILE__, __LINE__);
    chunk->next = s_chunkHead;
    s_chunkHead = chunk;
    // Pushed last to first, so that the chunk's records are handed out in address order.
    for (unsigned i = HANDLE_CHUNK_RECORDS; --i;) {
        chunk->rec[i].object = nullptr;
        chunk->rec[i].accessKey = HANDLE_KEY_CLOSED;
        Push(list, &chunk->rec[i]);
    }
    return &chunk->rec[0];
}

// Under the lock, when no record is live any more.
void FreeChunks() {
    s_chunkCount = 0;
    while (HandleChunk* chunk = s_chunkHead) {
        s_chunkHead = chunk->next;
        MemFree(chunk);
    }
    s_freeList[0] = nullptr;
    s_freeList[1] = nullptr;
}

// Asserts unless handle (not null) is live.
HandleRec* LiveRecord(HHandle handle) {
    // Why: once the last record was closed every chunk is freed, and a stale handle then points into freed
    // memory; with no record live no handle can be valid, so that is known without reading the record.
    if (!s_allocCount.load(std::memory_order_acquire)) ASSERT_TEXT("rec->object");
    if (!handle->object) ASSERT_TEXT("rec->object");
    return handle;
}

} // namespace

HHandle HandleCreate(CRefObject* object, const char* typeName, uint32_t accessKey, HandleCloseProc closeProc,
                     HandleDuplicateProc duplicateProc) {
    if (!object) ASSERT_TEXT("object");
    object->IncRef();

    HandleRec* rec;
    {
        std::lock_guard<std::mutex> guard(s_lock);
        rec = TakeRecord();
        unsigned count = s_allocCount.load(std::memory_order_relaxed) + 1;
        if (!count) ASSERT_TEXT("s_allocCount");
        s_allocCount.store(count, std::memory_order_release);
    }
    rec->object = object;
    rec->typeName = typeName;
    rec->accessKey = accessKey;
    rec->closeProc = closeProc;
    rec->duplicateProc = duplicateProc;
    return rec;
}

CRefObject* HandleGetObject(HHandle handle, uint32_t accessKey) {
    if (!handle) return nullptr;
    HandleRec* rec = LiveRecord(handle);
    if (rec->accessKey && rec->accessKey != accessKey) {
        // Why: room for a 64-bit object address; the text was sized for 32-bit values.
        char text[128];
        StrPrintf(text, sizeof(text), "accessKey (0x%x) != rec->accessKey (0x%x),  recObject (0x%p)",
                  accessKey, rec->accessKey, (const void*)rec->object);
        AssertFail(text, __FILE__, __LINE__);
    }
    return rec->object;
}

void HandleClose(HHandle handle) {
    if (!handle) ASSERT_TEXT("handle");
    HandleRec* rec = LiveRecord(handle);
    HandleCloseProc closeProc = rec->closeProc;
    rec->object->DecRef();
    rec->object = nullptr;
    rec->accessKey = HANDLE_KEY_CLOSED;
    if (closeProc) closeProc(handle);

    std::lock_guard<std::mutex> guard(s_lock);
    Push(s_freeSelector, rec);
    unsigned count = s_allocCount.load(std::memory_order_relaxed);
    if (!count) ASSERT_TEXT("s_allocCount");
    s_allocCount.store(count - 1, std::memory_order_release);
    if (count == 1) FreeChunks();
}

void HandleCloseIfValid(HHandle handle) {
    if (handle) HandleClose(handle);
}

HHandle HandleDuplicate(HHandle handle) {
    if (!handle) ASSERT_TEXT("handle");
    HandleRec* rec = LiveRecord(handle);
    HHandle newHandle =
        HandleCreate(rec->object, rec->typeName, rec->accessKey, rec->closeProc, rec->duplicateProc);
    if (rec->duplicateProc) rec->duplicateProc(handle, newHandle);
    return newHandle;
}

unsigned HandleGetLiveCount() {
    return s_allocCount.load(std::memory_order_acquire);
}

unsigned HandleGetChunkCount() {
    std::lock_guard<std::mutex> guard(s_lock);
    return s_chunkCount;
}
