// PoolTest.cpp: record pools: chunk sizes and growth, reuse order, alignment, the type tag, random use.
#include "Base/Rtl/Pool.h"

#include "Base/Rtl/Mem.h"
#include "Base/Rtl/MemLocal.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <malloc.h>
#include <random>
#include <set>
#include <vector>

namespace PoolTagged {
struct Record {
    uint32_t words[4];
};
} // namespace PoolTagged

namespace {

// A heap that notes every block it hands out and takes back; it allocates nothing itself.
struct HeapLog {
    unsigned allocs, frees;
    void* block[64];
    size_t bytes[64];
};
HeapLog s_heapLog;

void* LogAlloc(size_t bytes) {
    void* block = malloc(bytes);
    if (s_heapLog.allocs < 64) {
        s_heapLog.block[s_heapLog.allocs] = block;
        s_heapLog.bytes[s_heapLog.allocs] = bytes;
    }
    s_heapLog.allocs++;
    return block;
}
void* LogRealloc(void* block, size_t bytes) {
    return realloc(block, bytes);
}
void LogFree(void* block) {
    if (block) s_heapLog.frees++;
    free(block);
}
size_t LogSize(void* block) {
    return malloc_usable_size(block);
}

const MemHeap s_logHeap = {LogAlloc, LogRealloc, LogFree, LogSize};

// Installs the logging heap for one test body; restore before any check that may allocate.
struct HeapLogScope {
    HeapLogScope() {
        s_heapLog = HeapLog{};
        MemSetHeap(&s_logHeap);
    }
    ~HeapLogScope() { Restore(); }
    void Restore() { MemSetHeap(nullptr); }
};

struct Big {
    char bytes[40000];
};

} // namespace

TEST(Pool, FirstChunkOfSixteenByteRecords) {
    TPool<PoolTagged::Record> pool;
    HeapLogScope scope;
    PoolTagged::Record* first = pool.New();
    PoolTagged::Record* second = pool.New();
    scope.Restore();

    ASSERT_EQ(s_heapLog.allocs, 1u);
    EXPECT_EQ(s_heapLog.bytes[0], 16u * 16 + 8);
    // The chunk's records are pushed first to last, so its last record comes out first.
    char* chunk = static_cast<char*>(s_heapLog.block[0]);
    EXPECT_EQ((char*)first, chunk + 8 + 15 * 16);
    EXPECT_EQ((char*)second, chunk + 8 + 14 * 16);
}

TEST(Pool, DeletedRecordIsHandedOutNext) {
    TPool<PoolTagged::Record> pool;
    PoolTagged::Record* a = pool.New();
    PoolTagged::Record* b = pool.New();
    pool.Delete(a);
    EXPECT_EQ(pool.New(), a);
    pool.Delete(b);
    pool.Delete(a);
    EXPECT_EQ(pool.New(), a);
    EXPECT_EQ(pool.New(), b);
}

// Chunks double from the lower bound max(256 / s, 1) up to max(32768 / s, 512) records.
struct GrowthCase {
    unsigned bytes;
    std::vector<unsigned> records; // records per chunk, in order
};
static const GrowthCase s_growth[] = {
    {16, {16, 32, 64, 128, 256, 512, 1024, 2048, 2048}}, {1024, {1, 2, 4, 8, 16, 32, 64, 128, 256, 512, 512}},
    {40000, {1, 2, 4, 8, 16, 32, 64, 128, 256, 512}}, // lower bound raised to 1, upper never below 512
    {3, {32, 64, 128, 256, 512, 1024, 2048, 4096}},   // records of less than a pointer take a pointer
    {12, {16, 32, 64, 128, 256, 512, 1024, 2048}},    // and whole pointers: 12 bytes take 16
};

TEST(Pool, ChunksGrowByDoublingWithinBounds) {
    for (const GrowthCase& c : s_growth) {
        SCOPED_TRACE(c.bytes);
        unsigned total = 0;
        for (unsigned n : c.records) total += n;
        unsigned stride = c.bytes < 8 ? 8 : (c.bytes + 7) & ~7u;

        TPool<void> pool;
        {
            HeapLogScope scope;
            for (unsigned i = 0; i < total; ++i) pool.New(c.bytes, "Growth");
            pool.Clear();
            scope.Restore();
            ASSERT_EQ(s_heapLog.allocs, c.records.size());
            for (unsigned i = 0; i < c.records.size(); ++i)
                EXPECT_EQ(s_heapLog.bytes[i], c.records[i] * stride + 8) << "chunk " << i;
            EXPECT_EQ(s_heapLog.frees, s_heapLog.allocs);
        }
        // After Clear the pool starts over at the lower bound.
        HeapLogScope scope;
        pool.New(c.bytes, "Growth");
        scope.Restore();
        EXPECT_EQ(s_heapLog.bytes[0], c.records[0] * stride + 8);
    }
}

TEST(Pool, TypeNameIsTheReadableQualifiedName) {
    EXPECT_STREQ(PoolTypeName<PoolTagged::Record>(), "PoolTagged::Record");
    EXPECT_STREQ(PoolTypeName<int>(), "int");
}

// Random New and Delete against a set of live records, each filled with its own pattern.
TEST(Pool, RandomUseKeepsRecordsDistinctAndIntact) {
    struct Live {
        unsigned char* record;
        unsigned char pattern;
    };
    for (unsigned bytes : {1u, 8u, 12u, 24u, 100u}) {
        SCOPED_TRACE(bytes);
        TPool<void> pool;
        std::vector<Live> live;
        std::set<unsigned char*> handedOut;
        std::mt19937 rng(bytes);
        for (int step = 0; step < 20000; ++step) {
            if (live.empty() || rng() % 3) {
                unsigned char* record = static_cast<unsigned char*>(pool.New(bytes, "Random"));
                ASSERT_EQ((uintptr_t)record % sizeof(void*), 0u);
                ASSERT_TRUE(handedOut.insert(record).second) << "handed out twice";
                unsigned char pattern = (unsigned char)rng();
                memset(record, pattern, bytes);
                live.push_back({record, pattern});
            } else {
                size_t index = rng() % live.size();
                Live item = live[index];
                for (unsigned i = 0; i < bytes; ++i) ASSERT_EQ(item.record[i], item.pattern) << "overwritten";
                pool.Delete(item.record);
                handedOut.erase(item.record);
                live[index] = live.back();
                live.pop_back();
            }
        }
        for (const Live& item : live)
            for (unsigned i = 0; i < bytes; ++i) ASSERT_EQ(item.record[i], item.pattern);
    }
}

namespace {
void* NoMemoryForChunk(size_t) {
    return nullptr;
}
} // namespace

TEST(PoolDeathTest, ChunkIsTaggedWithTheTypeName) {
    // The allocator names the tag as the failing allocation's source in its out-of-memory report.
    static const MemHeap failing = {NoMemoryForChunk, realloc, free,
                                    [](void* p) { return malloc_usable_size(p); }};
    EXPECT_EXIT(
        {
            TPool<PoolTagged::Record> pool;
            MemSetHeap(&failing);
            pool.New();
        },
        testing::ExitedWithCode(1), "Out of memory\nPoolTagged::Record\\(0\\)");
}

TEST(PoolDeathTest, MisuseAsserts) {
    TPool<void> pool;
    EXPECT_EXIT(pool.Delete(nullptr), testing::ExitedWithCode(1), "record");
    EXPECT_EXIT(
        {
            for (int i = 0; i < 16; ++i) // the whole first chunk, so the next New adds one
                pool.New(16, "Sized");
            pool.New(32, "Sized");
        },
        testing::ExitedWithCode(1), "stride == pool->stride");
    EXPECT_EXIT(pool.New(0x7FFFFFF8, "Huge"), testing::ExitedWithCode(1), "chunkBytes < MAX_ALLOC");
}
