// Pool.cpp: the slow paths of the record pools: adding a chunk and freeing them all.
#include "Base/Rtl/Pool.h"

#include "Base/Rtl/Mem.h"

void PoolGrow(PoolState* pool, unsigned bytes, const char* typeName) {
    ASSERT(bytes < MAX_ALLOC);
    // Why: a free record holds the link to the next one, so it must be at least a pointer and aligned for
    // one.
    unsigned stride = bytes < POOL_CHUNK_HEADER ? POOL_CHUNK_HEADER
                                                : (bytes + POOL_CHUNK_HEADER - 1) & ~(POOL_CHUNK_HEADER - 1);
    if (pool->stride) ASSERT(stride == pool->stride);

    unsigned low = 256 / stride ? 256 / stride : 1;
    unsigned high = 32768 / stride > 512 ? 32768 / stride : 512;
    unsigned growth = pool->growth * 2;
    growth = growth < low ? low : growth > high ? high : growth;

    // Why: checked before narrowing; a record size this large is the caller's mistake.
    uint64_t chunkBytes = (uint64_t)growth * stride + POOL_CHUNK_HEADER;
    ASSERT(chunkBytes < MAX_ALLOC);
    char* chunk = static_cast<char*>(MemAlloc((unsigned)chunkBytes, 0, typeName, 0));

    *reinterpret_cast<void**>(chunk) = pool->chunkHead;
    pool->chunkHead = chunk;

    // First record to last, so that the chunk's last record ends up at the head.
    void* head = pool->freeHead;
    char* record = chunk + POOL_CHUNK_HEADER;
    for (unsigned i = 0; i < growth; ++i, record += stride) {
        *reinterpret_cast<void**>(record) = head;
        head = record;
    }
    pool->freeHead = head;
    pool->growth = growth;
    pool->stride = stride;
}

void PoolFreeChunks(PoolState* pool) {
    void* chunk = pool->chunkHead;
    while (chunk) {
        void* previous = *static_cast<void**>(chunk);
        MemFree(chunk);
        chunk = previous;
    }
    *pool = PoolState{};
}
