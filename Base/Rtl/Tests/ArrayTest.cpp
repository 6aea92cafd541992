// ArrayTest.cpp: TArray growth, reallocation, element operations, arrays of arrays and sorted lookup.
#include "Base/Rtl/Array.h"
#include "Base/Rtl/MemLocal.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <malloc.h>
#include <random>
#include <string>
#include <vector>

namespace {

// Why constinit: a global array must be usable by constructors of other globals, whatever their order.
constinit TArray<int> s_globalArray;

// The capacities that single adds pass through with the default chunk: doubling up to 64, steps of 64 up to
// 1,024, of 128 up to 2,048, of 256 up to 4,096, then of 512.
const unsigned s_singleAddCapacities[] = {
    1,    2,    4,    8,    16,   32,   64,                                             // doubling
    128,  192,  256,  320,  384,  448,  512,  576,  640, 704, 768, 832, 896, 960, 1024, // step 64
    1152, 1280, 1408, 1536, 1664, 1792, 1920, 2048,                                     // step 128
    2304, 2560, 2816, 3072, 3328, 3584, 3840, 4096,                                     // step 256
    4608, 5120,                                                                         // step 512
};

TEST(Array, SingleAddsFollowTheCapacityTable) {
    TArray<uint32_t> array;
    std::vector<unsigned> seen;
    for (uint32_t i = 0; i < 5000; ++i) {
        EXPECT_EQ(array.Add(i), i);
        if (seen.empty() || seen.back() != array.Alloc()) seen.push_back(array.Alloc());
    }
    EXPECT_EQ(seen,
              std::vector<unsigned>(std::begin(s_singleAddCapacities), std::end(s_singleAddCapacities)));
    for (uint32_t i = 0; i < 5000; ++i) ASSERT_EQ(array[i], i);
}

TEST(Array, StepIs128OnceMoreThan1024AreNeeded) {
    TArray<char> array;
    array.SetCount(1024);
    array.SetCount(2, 2);
    EXPECT_EQ(array.Alloc(), 1024u); // shrinking the count keeps the block
    array.SetCount(1025);
    EXPECT_EQ(array.Alloc(), 1152u);
}

struct CalcCase {
    unsigned needed, alloc, chunk;
    unsigned result, chunkAfter;
};
const CalcCase s_calcCases[] = {
    {5, 0, 64, 5, 64},                                // the first allocation is exact
    {300, 0, 64, 300, 64},                            //
    {200, 64, 64, 200, 64},                           // at least double: exact
    {100, 10, 64, 100, 64},                           // at least the chunk: exact
    {11, 10, 64, 20, 64},                             // small: doubles
    {40, 30, 64, 60, 64},                             //
    {301, 200, 64, 320, 64},                          // a chunk or more beyond: rounded up to the chunk
    {201, 200, 64, 264, 64},                          // less than a chunk beyond: one chunk more
    {1025, 1024, 64, 1152, 128},                      // at 16 chunks the chunk doubles first
    {2049, 2048, 128, 2304, 256},                     //
    {1100, 1024, 64, 1152, 64},                       // a chunk beyond: rounded, the chunk stays
    {17, 16, 1, 17, 1},                               // a chunk of 1 still doubles past 16
    {0xFFFFFFF0u, 0x90000000u, 64, 0xFFFFFFFFu, 64},  // rounding past 32 bits saturates
    {0x90000001u, 0x90000000u, 64, 0x90000080u, 128}, // no doubling of the capacity near the top
};

TEST(Array, CalcAllocRules) {
    for (const CalcCase& c : s_calcCases) {
        SCOPED_TRACE(testing::Message() << c.needed << " from " << c.alloc << " by " << c.chunk);
        unsigned chunk = c.chunk;
        EXPECT_EQ(ArrayCalcAlloc(c.needed, c.alloc, chunk), c.result);
        EXPECT_EQ(chunk, c.chunkAfter);
    }
}

TEST(Array, SetCountAndSetAlloc) {
    TArray<uint16_t> array;
    array.SetCount(5);
    EXPECT_EQ(array.Alloc(), 5u); // exact first allocation
    EXPECT_EQ(array.Count(), 5u);

    array.SetCount(40, 3); // capacity at least the minimum, count as asked
    EXPECT_GE(array.Alloc(), 40u);
    EXPECT_EQ(array.Count(), 3u);

    array.SetAlloc(2, 10); // exact capacity; the count is clipped to it
    EXPECT_EQ(array.Alloc(), 2u);
    EXPECT_EQ(array.Count(), 2u);

    array.SetAlloc(8); // the one-argument form keeps the count
    EXPECT_EQ(array.Alloc(), 8u);
    EXPECT_EQ(array.Count(), 2u);

    array.SetAlloc(0);
    EXPECT_EQ(array.Ptr(), nullptr);
    EXPECT_EQ(array.Count(), 0u);
}

TEST(Array, AccessorsAtTheEdges) {
    TArray<uint32_t> array;
    EXPECT_EQ(array.Top(), nullptr);
    EXPECT_EQ(array.Term(), array.Ptr());
    EXPECT_EQ(array.Bytes(), 0u);
    const uint32_t values[] = {7, 8, 9};
    array.Assign(values, 3);
    EXPECT_EQ(*array.Top(), 9u);
    EXPECT_EQ(array.Term(), array.Ptr() + 3);
    EXPECT_EQ(array.Bytes(), 12u);
    array.Trim(3); // trimming to the count itself is allowed
    array.Trim(0);
    EXPECT_EQ(array.Top(), nullptr);
    EXPECT_NE(array.Ptr(), nullptr); // Trim keeps the block
    array.Clear();
    EXPECT_EQ(array.Alloc(), 0u);
    EXPECT_EQ(array.Ptr(), nullptr);
}

// Grows in place while the heap block has room, and otherwise copies into a new block.
TEST(Array, ReallocationKeepsBlockWhileItFits) {
    TArray<uint32_t> array;
    array.SetAlloc(10);
    for (uint32_t i = 0; i < 10; ++i) array.Add(i * 3);
    uint32_t* block = array.Ptr();
    array.SetAlloc(5); // shrinks where it stands
    EXPECT_EQ(array.Ptr(), block);
    array.SetAlloc(10, 5); // the block still holds ten elements
    EXPECT_EQ(array.Ptr(), block);
    array.SetAlloc(100000); // far beyond: a new block with the elements copied
    EXPECT_NE(array.Ptr(), block);
    ASSERT_EQ(array.Count(), 5u);
    for (uint32_t i = 0; i < 5; ++i) EXPECT_EQ(array[i], i * 3);
}

// Adding or inserting an element of the array itself while the block must move.
TEST(Array, AddAndInsertOfOwnElementSurviveGrowth) {
    TArray<uint64_t> array;
    array.Add(11);
    array.Add(22);
    ASSERT_EQ(array.Count(), array.Alloc());
    array.Add(array[0]);
    array.SetAlloc(array.Count());
    array.Insert(array[1], 0);
    const uint64_t expected[] = {22, 11, 22, 11};
    ASSERT_EQ(array.Count(), 4u);
    for (unsigned i = 0; i < 4; ++i) EXPECT_EQ(array[i], expected[i]);
}

TEST(Array, InsertAtEveryPosition) {
    for (unsigned at = 0; at <= 4; ++at) {
        SCOPED_TRACE(at);
        TArray<char> array;
        array.Add("abcd", 4);
        array.Insert('X', at);
        std::string expected = "abcd";
        expected.insert(at, 1, 'X');
        EXPECT_EQ(std::string(array.Ptr(), array.Count()), expected);
    }
}

TEST(Array, GrowableTextKeepsItsTerminator) {
    TArray<wchar> text;
    text.Add(u"abc", 4);
    text.Trim(text.Count() - 1); // drop the terminator, append, terminate again
    text.Add(u"de", 3);
    EXPECT_EQ(text.Count(), 6u);
    EXPECT_EQ(std::u16string(text.Ptr()), u"abcde");
}

TEST(Array, MoveTakesTheBlock) {
    TArray<int> a;
    a.SetChunk(8);
    a.Add(1);
    a.Add(2);
    int* block = a.Ptr();
    TArray<int> b(static_cast<TArray<int>&&>(a));
    EXPECT_EQ(b.Ptr(), block);
    EXPECT_EQ(b.Count(), 2u);
    EXPECT_EQ(a.Ptr(), nullptr);
    EXPECT_EQ(a.Count(), 0u);
    a.Add(5); // the moved-from array is usable
    b = static_cast<TArray<int>&&>(a);
    EXPECT_EQ(b.Count(), 1u);
    EXPECT_EQ(b[0], 5);
}

TEST(Array, GlobalIsEmptyBeforeUse) {
    EXPECT_EQ(s_globalArray.Count(), 0u);
    EXPECT_EQ(s_globalArray.Ptr(), nullptr);
    s_globalArray.Add(3);
    s_globalArray.Clear();
}

struct Keyed {
    uint32_t key;
    uint16_t payload;
};

TEST(Array, FindSortedByFirstField) {
    TArray<Keyed> array;
    unsigned index = 99;
    EXPECT_EQ(array.FindSorted(5, &index), nullptr);
    EXPECT_EQ(index, 0u);

    // Keys above 0x7FFFFFFF catch a signed comparison.
    const Keyed elements[] = {{10, 1}, {20, 2}, {30, 3}, {0x80000000u, 4}, {0xFFFFFFFFu, 5}};
    array.Assign(elements, 5);
    struct FindCase {
        uint32_t key;
        int payload; // -1: not found
        unsigned index;
    };
    const FindCase cases[] = {
        {5, -1, 0},  {10, 1, 0},          {15, -1, 1},          {30, 3, 2},
        {31, -1, 3}, {0x80000000u, 4, 3}, {0x80000001u, -1, 4}, {0xFFFFFFFFu, 5, 4},
    };
    for (const FindCase& c : cases) {
        SCOPED_TRACE(c.key);
        const Keyed* found = array.FindSorted(c.key, &index);
        EXPECT_EQ(index, c.index);
        if (c.payload < 0) {
            EXPECT_EQ(found, nullptr);
        } else {
            ASSERT_NE(found, nullptr);
            EXPECT_EQ(found->payload, c.payload);
        }
    }
    EXPECT_EQ(array.FindSorted(20, nullptr)->payload, 2);
}

// A 12-byte record, so that byte counts differ from element counts.
struct Record {
    uint32_t a, b, c;
    bool operator==(const Record& other) const { return a == other.a && b == other.b && c == other.c; }
};

template <typename T> T MakeValue(uint32_t seed) {
    if constexpr (std::is_same_v<T, Record>)
        return Record{seed, ~seed, seed * 7};
    else
        return (T)seed;
}

template <typename T> void CompareArrays(const TArray<T>& array, const std::vector<T>& model) {
    ASSERT_EQ(array.Count(), model.size());
    ASSERT_LE(array.Count(), array.Alloc());
    for (unsigned i = 0; i < array.Count(); ++i) ASSERT_TRUE(array[i] == model[i]) << "element " << i;
}

template <typename T> void RunRandomSteps(unsigned seed) {
    std::mt19937 random(seed);
    TArray<T> array;
    std::vector<T> model;
    std::vector<T> source;
    auto pick = [&](unsigned bound) { return (unsigned)(random() % bound); };
    for (unsigned step = 0; step < 3000; ++step) {
        unsigned count = (unsigned)model.size();
        unsigned op = pick(10);
        SCOPED_TRACE(testing::Message() << "step " << step << " op " << op);
        switch (op) {
        case 0:
        case 1: {
            T value = MakeValue<T>(random());
            EXPECT_EQ(array.Add(value), count);
            model.push_back(value);
            break;
        }
        case 2: {
            source.clear();
            for (unsigned n = pick(40); n; --n) source.push_back(MakeValue<T>(random()));
            EXPECT_EQ(array.Add(source.data(), (unsigned)source.size()), count);
            model.insert(model.end(), source.begin(), source.end());
            break;
        }
        case 3: {
            unsigned n = pick(20);
            T* added = array.New(n);
            for (unsigned i = 0; i < n; ++i) {
                added[i] = MakeValue<T>(random());
                model.push_back(added[i]);
            }
            break;
        }
        case 4: {
            unsigned at = pick(count + 1);
            T value = MakeValue<T>(random());
            array.Insert(value, at);
            model.insert(model.begin() + at, value);
            break;
        }
        case 5: {
            unsigned newCount = pick(count + 50);
            array.SetCount(pick(2) ? 0 : pick(200), newCount);
            model.resize(newCount);
            for (unsigned i = count; i < newCount; ++i) array[i] = model[i] = MakeValue<T>(random());
            break;
        }
        case 6: {
            unsigned alloc = pick(count + 50);
            array.SetAlloc(alloc);
            EXPECT_EQ(array.Alloc(), alloc);
            if (model.size() > alloc) model.resize(alloc);
            break;
        }
        case 7:
            if (count) {
                unsigned newCount = pick(count + 1);
                array.Trim(newCount);
                model.resize(newCount);
            }
            break;
        case 8: {
            source.clear();
            for (unsigned n = pick(60); n; --n) source.push_back(MakeValue<T>(random()));
            array.Assign(source.data(), (unsigned)source.size());
            model = source;
            break;
        }
        case 9:
            if (!pick(8)) {
                array.Clear();
                model.clear();
            }
            break;
        }
        CompareArrays(array, model);
        if (testing::Test::HasFatalFailure()) return;
    }
}

TEST(Array, RandomStepsMatchVector) {
    for (unsigned seed = 1; seed <= 4; ++seed) {
        SCOPED_TRACE(seed);
        RunRandomSteps<uint8_t>(seed);
        RunRandomSteps<uint32_t>(seed);
        RunRandomSteps<Record>(seed);
    }
}

// A heap that records the order in which blocks are freed. It tags its own blocks so that a block from the
// C heap freed while it is installed is passed on, not misread.
struct RecordingHeap {
    static constexpr uint64_t TAG = 0x5245434F52444544ull;
    static inline void* s_freed[64];
    static inline unsigned s_freedCount;
    static inline int s_live;

    static void* Alloc(size_t bytes) {
        uint64_t* block = (uint64_t*)malloc(bytes + 16);
        block[0] = TAG;
        block[1] = bytes;
        ++s_live;
        return block + 2;
    }
    static bool Ours(void* p) { return p && ((uint64_t*)p)[-2] == TAG; }
    static size_t Size(void* p) { return Ours(p) ? ((uint64_t*)p)[-1] : malloc_usable_size(p); }
    static void Free(void* p) {
        if (!p) return;
        if (!Ours(p)) {
            free(p);
            return;
        }
        if (s_freedCount < 64) s_freed[s_freedCount++] = p;
        --s_live;
        ((uint64_t*)p)[-2] = 0;
        free((uint64_t*)p - 2);
    }
    static void* Realloc(void* p, size_t bytes) {
        void* moved = Alloc(bytes);
        if (p) {
            size_t keep = Size(p);
            memcpy(moved, p, keep < bytes ? keep : bytes);
            Free(p);
        }
        return moved;
    }
};

// Inner arrays are constructed empty, destroyed last first, and destroyed before the outer block shrinks.
TEST(Array, ArrayOfArraysOwnsItsElements) {
    static const MemHeap heap = {RecordingHeap::Alloc, RecordingHeap::Realloc, RecordingHeap::Free,
                                 RecordingHeap::Size};
    RecordingHeap::s_freedCount = 0;
    RecordingHeap::s_live = 0;
    void* inner[4] = {};
    unsigned newCount = 99, newAlloc = 99, grownAlloc = 0;
    void* newPtr = &newCount;
    unsigned freedAfterShrink = 0, freedAfterDestroy = 0;
    void* freedByShrink[2] = {};
    void* expectShrink[2] = {};
    int liveAtEnd = -1;
    MemSetHeap(&heap);
    {
        TArray<TArray<uint16_t>> arrays;
        TArray<uint16_t>* added = arrays.New(4);
        newCount = added[3].Count();
        newAlloc = added[3].Alloc();
        newPtr = added[3].Ptr();
        for (unsigned i = 0; i < 4; ++i) {
            for (unsigned n = 0; n < 65; ++n) // past the doubling range: the chunk must be the default 64
                added[i].Add((uint16_t)n);
            inner[i] = added[i].Ptr();
        }
        grownAlloc = added[0].Alloc();
        RecordingHeap::s_freedCount = 0;
        arrays.SetAlloc(2); // elements 3 and 2 go, in that order
        freedAfterShrink = RecordingHeap::s_freedCount;
        freedByShrink[0] = RecordingHeap::s_freed[0];
        freedByShrink[1] = RecordingHeap::s_freed[1];
        expectShrink[0] = inner[3];
        expectShrink[1] = inner[2];
        arrays.SetCount(3); // a new element is empty again
        arrays[2].Add(1);
        RecordingHeap::s_freedCount = 0;
        inner[2] = arrays[2].Ptr();
    } // elements 2, 1, 0, then the block
    freedAfterDestroy = RecordingHeap::s_freedCount;
    liveAtEnd = RecordingHeap::s_live;
    MemSetHeap(nullptr);

    EXPECT_EQ(newCount, 0u);
    EXPECT_EQ(newAlloc, 0u);
    EXPECT_EQ(newPtr, nullptr);
    EXPECT_EQ(grownAlloc, 128u);
    EXPECT_EQ(freedAfterShrink, 2u); // the outer block shrinks where it stands
    EXPECT_EQ(freedByShrink[0], expectShrink[0]);
    EXPECT_EQ(freedByShrink[1], expectShrink[1]);
    EXPECT_EQ(liveAtEnd, 0);
    ASSERT_EQ(freedAfterDestroy, 4u);
    EXPECT_EQ(RecordingHeap::s_freed[0], inner[2]);
    EXPECT_EQ(RecordingHeap::s_freed[1], inner[1]);
    EXPECT_EQ(RecordingHeap::s_freed[2], inner[0]);
}

struct DeathCase {
    const char* name;
    void (*run)();
    const char* message;
};
const DeathCase s_deathCases[] = {
    {"index past the count",
     [] {
         TArray<int> a;
         a.SetCount(3);
         a[3] = 1;
     },
     "index < m_count"},
    {"read past the count",
     [] {
         TArray<int> a;
         const TArray<int>& c = a;
         (void)c[0];
     },
     "index < m_count"},
    {"trim above the count",
     [] {
         TArray<int> a;
         a.SetCount(2);
         a.Trim(3);
     },
     "count <= this->m_count"},
    {"insert past the count",
     [] {
         TArray<int> a;
         a.Insert(1, 1);
     },
     "index <= m_count"},
    // 2^29 eight-byte elements are 2^32 bytes, which wraps to 0 in 32 bits.
    {"count whose bytes wrap",
     [] {
         TArray<uint64_t> a;
         a.SetCount(0x20000000);
     },
     "MAX_ALLOC"},
    {"count at the limit",
     [] {
         TArray<char> a;
         a.SetCount(MAX_ALLOC);
     },
     "MAX_ALLOC"},
    {"new past 32 bits",
     [] {
         TArray<char> a;
         a.Add('x');
         a.New(0xFFFFFFFF);
     },
     "MAX_ALLOC"},
    // 0x15555557 twelve-byte elements wrap to 20 bytes.
    {"add past 32 bits",
     [] {
         static const Record source[1] = {};
         TArray<Record> a;
         a.Add(Record{});
         a.Add(source, 0x15555556);
     },
     "MAX_ALLOC"},
    {"exact capacity too large",
     [] {
         TArray<Record> a;
         a.SetAlloc(0x0AAAAAAB);
     },
     "MAX_ALLOC"},
    {"add from inside the array",
     [] {
         TArray<int> a;
         a.SetCount(4);
         a.Add(a.Ptr() + 1, 2);
     },
     "data \\+ count <= m_data"},
    {"zero chunk",
     [] {
         TArray<int> a;
         a.SetChunk(0);
     },
     "chunk"},
};

TEST(ArrayDeathTest, AssertionsEndTheProcess) {
    for (const DeathCase& c : s_deathCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EXIT(c.run(), testing::ExitedWithCode(1), c.message);
    }
}

TEST(ArrayDeathTest, OverlappingCopyAsserts) {
    int values[8] = {};
    EXPECT_EXIT(ArrayCopy(values + 2, values, 4), testing::ExitedWithCode(1),
                "\\(dest \\+ count <= source\\) \\|\\| \\(source \\+ count <= dest\\)");
}

} // namespace
