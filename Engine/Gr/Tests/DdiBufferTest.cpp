// DdiBufferTest.cpp: the shared buffer allocator on hooks that only count (placement, dedicated buffers,
// ageing, compaction, dynamic reuse, failures), the geoset formats and the triangle depth sort.
#include "Engine/Gr/DdiBuffer.h"
#include "Engine/Gr/Tests/DdiGeometryFake.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Drives the buffer allocator through hooks that log their calls and back each buffer with plain
// memory, then checks the geoset format helpers and the triangle sort. The hooks are free
// functions, so they share the one s_hooks log, which the fixture clears before each test. Tests
// request allocations, mark them used with Touch, give them back with Release and run the upkeep
// with Frame. They then compare offsets, buffer counters and hook counts, since ageing, emptying
// and the freeing of dynamic space show up at the upkeep.
struct HookLog {
    unsigned created = 0, destroyed = 0, compacted = 0, failCreates = 0;
    std::vector<std::vector<uint8_t>> memory; // by buffer name - 1
};
HookLog s_hooks;

// A planned failure returns before anything is counted or named. Otherwise the name is the new
// length of memory, so names start at 1.
bool Create(void*, DdiBuffer* buffer) {
    if (s_hooks.failCreates) {
        --s_hooks.failCreates;
        return false;
    }
    ++s_hooks.created;
    s_hooks.memory.emplace_back(buffer->size, 0);
    buffer->name = (uint32_t)s_hooks.memory.size();
    return true;
}
// The memory entry stays: names are positions in the list, and erasing one would shift the entries
// of all later buffers.
void Destroy(void*, DdiBuffer*) {
    ++s_hooks.destroyed;
}
void Compacted(void*, DdiBuffer*) {
    ++s_hooks.compacted;
}
// The pointer leads into the buffer's own vector. It stays valid when later buffers are created,
// because growing the outer list moves the inner vectors without moving their data.
void* Open(void*, DdiBufferAlloc* alloc) {
    return s_hooks.memory[alloc->buffer->name - 1].data() + alloc->offset;
}
void Close(void*, DdiBufferAlloc*) {}
uint32_t Same(uint32_t fvf) {
    return fvf;
}
constexpr CDdiBufferHooks s_countingHooks = {Create, Destroy, Compacted, Open, Close, Same};

class DdiBufferAllocator : public ::testing::Test {
protected:
    // The log outlives the fixture, so anything counted while the previous test's allocator was
    // torn down is dropped here.
    void SetUp() override { s_hooks = HookLog{}; }
    // Runs upkeeps until the frame counter reads frame.
    void FrameTo(uint32_t frame) {
        while (m_allocator.FrameCounter() != frame) m_allocator.Frame();
    }
    CDdiBufferAllocator m_allocator{s_countingHooks, nullptr};
};

// a takes 20 * 5 = 100 bytes. b needs an offset divisible by its stride of 12, and the first from
// 100 on is 108. The gap of 8 is charged to b, so its size is 8 + 36 = 44, and 100 + 44 = 144 are
// in use. Its first vertex is 108 / 12 = 9.
TEST_F(DdiBufferAllocator, PlacesAfterAGapThatKeepsTheStride) {
    DdiBufferAlloc* a = m_allocator.Allocate(true, 20, 5, false);
    DdiBufferAlloc* b = m_allocator.Allocate(true, 12, 3, false);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->buffer, b->buffer);
    EXPECT_EQ(a->offset, 0u);
    EXPECT_EQ(b->offset, 108u);
    EXPECT_EQ(b->size, 44u);
    EXPECT_EQ(b->buffer->next, 144u);
    EXPECT_EQ(b->buffer->inUse, 144u);
    EXPECT_EQ(b->buffer->size, DDI_BUFFER_CLASS_SIZE);
    uint32_t first = 0, count = 0;
    CDdiBufferAllocator::GetRange(b, &first, &count);
    EXPECT_EQ(first, 9u);
    EXPECT_EQ(count, 3u);
    // Index and dynamic requests never share a static vertex buffer.
    EXPECT_NE(m_allocator.Allocate(false, 2, 3, false)->buffer, a->buffer);
    EXPECT_NE(m_allocator.Allocate(true, 20, 1, true)->buffer, a->buffer);
    // One buffer each for static vertices, indices and dynamic vertices.
    EXPECT_EQ(s_hooks.created, 3u);
}

TEST_F(DdiBufferAllocator, TwoThirdsOfASharedBufferGetsItsOwn) {
    struct Case {
        uint32_t bytes;
        bool dedicated;
    };
    // The first two sizes lie on either side of the limit: one byte fewer and the request goes
    // into a shared buffer, which survives the upkeep even when empty.
    for (const Case& c : {Case{174762, true}, Case{174761, false}, Case{300000, true}}) {
        SCOPED_TRACE(c.bytes);
        DdiBufferAlloc* alloc = m_allocator.Allocate(false, 1, c.bytes, false);
        ASSERT_TRUE(alloc);
        EXPECT_EQ(alloc->buffer->size, c.dedicated ? c.bytes : DDI_BUFFER_CLASS_SIZE);
        EXPECT_EQ(alloc->offset, 0u);
        // A dedicated buffer dies with its allocation.
        const unsigned destroyed = s_hooks.destroyed;
        m_allocator.Release(alloc);
        m_allocator.Frame();
        EXPECT_EQ(s_hooks.destroyed, destroyed + (c.dedicated ? 1u : 0u));
    }
}

TEST_F(DdiBufferAllocator, ABufferIdleForMoreThan600FramesGoesAndOrphans) {
    FrameTo(5);
    DdiBufferAlloc* alloc = m_allocator.Allocate(true, 12, 4, false);
    m_allocator.Touch(alloc); // used at frame 5
    FrameTo(605);             // the upkeep of frame 604 ran: 599 frames idle
    m_allocator.Frame();      // frame 605: 600 frames, kept
    EXPECT_TRUE(alloc->buffer);
    EXPECT_EQ(s_hooks.destroyed, 0u);
    m_allocator.Frame(); // frame 606: 601 frames, gone
    EXPECT_FALSE(alloc->buffer);
    EXPECT_EQ(s_hooks.destroyed, 1u);
    EXPECT_EQ(alloc->guardValue, BUFFER_GUARD_VALUE); // the orphan is still its owner's
    m_allocator.Touch(alloc);                         // does nothing for an orphan
    m_allocator.Release(alloc);
    // The orphan has no buffer to return space to, so releasing it must work without one.
    m_allocator.Frame();
    EXPECT_EQ(m_allocator.BufferCount(), 0u);
}

TEST_F(DdiBufferAllocator, ABufferNoDrawBoundCountsAsUsedAtFrameZero) {
    // Allocating doesn't count as a use; only Touch does. The buffer's last use is still 0, so at
    // frame 601 it is already 601 frames idle and the first upkeep drops it.
    FrameTo(601);
    DdiBufferAlloc* alloc = m_allocator.Allocate(true, 12, 4, false);
    m_allocator.Frame();
    EXPECT_FALSE(alloc->buffer);
    m_allocator.Release(alloc);
    m_allocator.Frame();
}

TEST_F(DdiBufferAllocator, TheFrameCounterSkipsZeroAndAgesAcrossTheWrap) {
    // 255 frames below the top value: the loop reaches the wrap while the buffer is still far from
    // the 600 idle frames.
    m_allocator.SetFrameCounter(0xFFFFFF00);
    DdiBufferAlloc* alloc = m_allocator.Allocate(true, 12, 4, false);
    m_allocator.Touch(alloc);
    FrameTo(0xFFFFFFFF);
    // The upkeep of frame 0xFFFFFFFF moves on to 1. A counter at 0 would look like the last use of
    // a buffer that was never touched.
    m_allocator.Frame();
    EXPECT_EQ(m_allocator.FrameCounter(), 1u);
    EXPECT_TRUE(alloc->buffer); // 257 frames idle across the wrap: kept
    m_allocator.Touch(alloc);
    EXPECT_EQ(alloc->buffer->lastUse, 1u);
}

TEST_F(DdiBufferAllocator, AFragmentedStaticBufferIsEmptiedAndItsAllocationsOrphaned) {
    DdiBufferAlloc* keep = m_allocator.Allocate(true, 4, 1000, false);
    DdiBufferAlloc* fill = m_allocator.Allocate(true, 4, 40000, false);
    DdiBufferAlloc* more = m_allocator.Allocate(true, 4, 9000, false); // next 200,000
    ASSERT_EQ(keep->buffer, fill->buffer);
    ASSERT_EQ(keep->buffer, more->buffer);
    // Kept separately because emptying the buffer clears keep->buffer.
    DdiBuffer* buffer = keep->buffer;
    m_allocator.Touch(keep);
    m_allocator.Frame(); // 200,000 handed out but all in use: kept
    EXPECT_EQ(s_hooks.compacted, 0u);
    m_allocator.Release(fill);
    // The three allocations took 4,000 + 160,000 + 36,000 bytes. Giving back the last two leaves
    // only keep's 4,000.
    m_allocator.Release(more);
    m_allocator.Frame(); // 4,000 in use below 65,536: emptied
    EXPECT_EQ(s_hooks.compacted, 1u);
    // keep was never released, yet it loses its place too; its owner has to notice the null buffer
    // and allocate again.
    EXPECT_FALSE(keep->buffer);
    EXPECT_EQ(buffer->next, 0u);
    EXPECT_EQ(buffer->inUse, 0u);
    // The emptied buffer takes the next request from its start.
    DdiBufferAlloc* again = m_allocator.Allocate(true, 4, 10, false);
    EXPECT_EQ(again->buffer, buffer);
    EXPECT_EQ(again->offset, 0u);
}

TEST_F(DdiBufferAllocator, DynamicAllocationsLastOneFrameAndTheirSpaceIsReused) {
    DdiBufferAlloc* a = m_allocator.Allocate(true, 16, 100, true);
    DdiBuffer* buffer = a->buffer;
    m_allocator.Touch(a);
    // Released space isn't handed out again within the frame: the next request goes behind it and
    // next reaches 2 * 1600 = 3200.
    m_allocator.Release(a); // given back as well: still freed once
    m_allocator.Allocate(true, 16, 100, true);
    EXPECT_EQ(buffer->next, 3200u);
    m_allocator.Frame();
    EXPECT_EQ(buffer->next, 0u);
    // Subtracting a's bytes twice, once for the release and once for the end of the frame, would
    // wrap this unsigned counter below 0.
    EXPECT_EQ(buffer->inUse, 0u);
    DdiBufferAlloc* b = m_allocator.Allocate(true, 16, 100, true);
    EXPECT_EQ(b->buffer, buffer);
    EXPECT_EQ(b->offset, 0u);
    EXPECT_EQ(s_hooks.created, 1u);
}

TEST_F(DdiBufferAllocator, AFailedBufferGivesNoAllocationAndLeavesTheRestAlone) {
    DdiBufferAlloc* a = m_allocator.Allocate(true, 12, 10, false);
    s_hooks.failCreates = 2;
    EXPECT_FALSE(m_allocator.Allocate(false, 2, 10, false));    // a new shared buffer
    EXPECT_FALSE(m_allocator.Allocate(true, 1, 200000, false)); // a dedicated one
    // Neither failed buffer may stay in the list, where later requests and upkeeps would meet it.
    EXPECT_EQ(m_allocator.BufferCount(), 1u);
    EXPECT_EQ(a->buffer->inUse, 120u);
    // Both planned failures are used up, so the same request as the first one now succeeds.
    EXPECT_TRUE(m_allocator.Allocate(false, 2, 10, false));
}

TEST_F(DdiBufferAllocator, TooManyBytesForOneAllocationAreRefused) {
    // 64 * 0x4000000 is 2^32, which becomes 0 in 32 bits. The refusal has to come before any
    // buffer is created, hence the zero count below.
    EXPECT_FALSE(m_allocator.Allocate(true, 64, 0x4000000, false));
    EXPECT_EQ(s_hooks.created, 0u);
}

// ---- Formats and sorting ---------------------------------------------------------------------------------

TEST(DdiGeosetFormat, WhatTheShaderAdds) {
    constexpr uint32_t P = GR_FVF_POSITION, N = GR_FVF_NORMAL, D = GR_FVF_DIFFUSE, T = GR_FVF_TANGENT;
    constexpr uint32_t B = GR_FVF_BITANGENT, F = GR_FVF_TANGENT_FRAME, G = GR_FVF_GROUP,
                       T1 = GR_FVF_TEXCOORDS(1);
    struct Case {
        uint32_t source, state, dest;
    };
    // With 0x200000 the separate normal, tangent and bitangent give way to one tangent frame,
    // which is added even when the source has none of them.
    const Case cases[] = {
        {P | T1, 0, P | T1},
        {P | T1, 0x80000, P | N | T1},          // normals unless coloured
        {P | D | T1, 0x80000, P | D | T1},      // coloured: none added
        {P | D | T1, 0x100000, P | N | D | T1}, // always
        {P | N | T | B | T1, 0x200000, P | F | T1},
        {P | G | T1, 0x200000, P | G | F | T1},
        {P | F | T1, 0x100000 | 0x200000, P | F | T1}, // a tangent frame carries the normal already
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        EXPECT_EQ(DdiGeosetDestFvf(c.source, c.state), c.dest);
    }
}

TEST(DdiGeosetFormat, TheLargestGroupOfAnyVertexNotTheLast) {
    // The largest group is in the first vertex; keeping just the last one seen would give 1.
    const FakeGeoset first = MakeGeoset(GR_FVF_POSITION | GR_FVF_GROUP, 4, {70, 3, 2, 1}, {});
    EXPECT_EQ(DdiGeosetLargestGroup(first.vertices.data(), first.fvf, 4), 70u);
    // Only the low byte of the group word is the group.
    const FakeGeoset high = MakeGeoset(GR_FVF_POSITION | GR_FVF_GROUP, 2, {0x1205, 4}, {});
    EXPECT_EQ(DdiGeosetLargestGroup(high.vertices.data(), high.fvf, 2), 5u);
    // A format without a group gives 0, although the vertices passed in do hold some.
    EXPECT_EQ(DdiGeosetLargestGroup(first.vertices.data(), GR_FVF_POSITION, 4), 0u);
}

TEST(DdiSortTriangles, KeysOfEachModeDescending) {
    // Triangle 0: depths 1, 9, 5; triangle 1: 4, 4, 4; triangle 2: 0, 2, 10.
    const float depths[] = {1, 9, 5, 4, 4, 4, 0, 2, 10};
    struct Case {
        uint32_t mode;
        std::vector<uint16_t> order; // first index of each triangle after the sort
    };
    // The key is the smallest depth of a triangle, the sum of its three, or the largest. Sums
    // order the same as averages: triangle 0 has 1 + 9 + 5 = 15.
    const Case cases[] = {
        {DDI_SORT_NEAREST, {3, 0, 6}},  // 4, 1, 0
        {DDI_SORT_CENTRE, {0, 3, 6}},   // 15, 12, 12: equal sums by ascending triple
        {DDI_SORT_FARTHEST, {6, 0, 3}}, // 10, 9, 4
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        std::vector<uint16_t> indices = {0, 1, 2, 3, 4, 5, 6, 7, 8};
        DdiSortTriangles(indices.data(), 9, depths, c.mode);
        for (unsigned t = 0; t < 3; ++t) {
            EXPECT_EQ(indices[3 * t], c.order[t]);
            EXPECT_EQ(indices[3 * t + 1], c.order[t] + 1); // triangles stay whole
        }
    }
}

TEST(DdiSortTriangles, EqualKeysComeInAscendingIndexTriples) {
    const float depths[] = {3, 3, 3, 3, 3, 3};
    std::vector<uint16_t> indices = {2, 1, 0, 0, 2, 1, 0, 1, 5};
    DdiSortTriangles(indices.data(), 9, depths, DDI_SORT_CENTRE);
    // Whole triples are compared, first index first, and the indices inside one keep their order:
    // 2, 1, 0 isn't turned into 0, 1, 2, which would flip the winding.
    EXPECT_EQ(indices, (std::vector<uint16_t>{0, 1, 5, 0, 2, 1, 2, 1, 0}));
}

TEST(DdiSortTriangles, FewerThanSixIndicesStayAndNaNDepthsStillGiveAFullOrder) {
    const float depths[] = {5, 1, 0, NAN, 2, 7};
    // Five indices hold at most one whole triangle, so there is nothing to sort.
    std::vector<uint16_t> five = {2, 1, 0, 5, 4};
    DdiSortTriangles(five.data(), 5, depths, DDI_SORT_FARTHEST);
    EXPECT_EQ(five, (std::vector<uint16_t>{2, 1, 0, 5, 4}));
    std::vector<uint16_t> many;
    // Each triangle uses vertex 3, whose depth is NaN. NaN compares false with everything, so a
    // plain comparison of keys would give no consistent order.
    for (unsigned t = 0; t < 200; ++t) many.insert(many.end(), {(uint16_t)(t % 6), 3, (uint16_t)(5 - t % 6)});
    std::vector<uint16_t> again = many;
    DdiSortTriangles(many.data(), (uint32_t)many.size(), depths, DDI_SORT_NEAREST);
    std::reverse(again.begin(), again.end()); // another start order gives the same result
    // Reversing the flat list also reversed each triple. Swapping its outer indices restores the
    // triangles, so only their order differs from many.
    for (size_t i = 0; i + 2 < again.size(); i += 3) std::swap(again[i], again[i + 2]);
    DdiSortTriangles(again.data(), (uint32_t)again.size(), depths, DDI_SORT_NEAREST);
    EXPECT_EQ(many, again);
}

TEST(DdiSortTriangles, WithoutAModeIsFatal) {
    const float depths[] = {0, 0, 0, 0, 0, 0};
    // Two triangles, so the call can't return early as it may with five indices.
    uint16_t indices[] = {0, 1, 2, 3, 4, 5};
    EXPECT_DEATH(DdiSortTriangles(indices, 6, depths, 0), "func");
}

} // namespace
