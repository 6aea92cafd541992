// TrnLodTest.cpp: box errors, the camera metric and the per-chunk box selection with its queueing.
#include "Engine/Map/Terrain/Tests/TrnTestTerrain.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

const MathVec3 FAR_CAMERA = {1.0e6f, 1.0e6f, -1.0e5f};

void ClearQueueFlags(TrnTestTerrain& map, TArray<TrnDims>* list) {
    for (unsigned i = 0; i < list->Count(); ++i)
        map.Chunk((*list)[i].x, (*list)[i].y)->flags &= ~CHUNK_FLAG_AWAITING_TRIANGULATION;
    list->Clear();
}

// A chunk as it is after its first triangulation: its own first selection done.
void Settle(TrnChunk* chunk) {
    chunk->flags &= ~(CHUNK_FLAG_UNREFINED | CHUNK_FLAG_AWAITING_TRIANGULATION | CHUNK_FLAG_HAS_GEOSET);
}

std::vector<TrnDims> Queued(const TArray<TrnDims>& list) {
    return std::vector<TrnDims>(list.Ptr(), list.Ptr() + list.Count());
}

bool Has(const std::vector<TrnDims>& list, unsigned x, unsigned y) {
    for (const TrnDims& d : list)
        if (d.x == x && d.y == y) return true;
    return false;
}

} // namespace

TEST(TrnLodErrors, FlatBumpAndRough) {
    struct Case {
        const char* name;
        float (*height)(unsigned, unsigned);
        unsigned box, expect;
    };
    const Case cases[] = {
        {"flat", [](unsigned, unsigned) { return -100.0f; }, 0, 0},
        {"slope", [](unsigned x, unsigned y) { return 3.0f * x - 5.0f * y; }, 0, 0},
        // Box 85 is the first side-2 box: its centre grid point (1, 1) lies 96 units off.
        {"bump", [](unsigned x, unsigned y) { return x == 1 && y == 1 ? 96.0f : 0.0f; }, 85, 43},
        {"rough", [](unsigned x, unsigned y) { return (x + y) % 2 ? 20000.0f : -20000.0f; }, 0, 255},
        {"huge", [](unsigned x, unsigned y) { return (x + y) % 2 ? 3.0e38f : -3.0e38f; }, 0, 255},
    };
    for (const Case& c : cases) {
        TrnTestTerrain map(1, 1, c.height);
        EXPECT_EQ(map.Chunk(0, 0)->m_errorField[c.box], c.expect) << c.name;
    }
}

TEST(TrnLodMetric, GrowsWithDistanceAndFactor) {
    const MathVec3 origin = {0, 0, 0};
    struct Case {
        // (d + 1e-13 d^4) / max(factor, 0.1) / 5000, within the fast square root's error to the fourth power
        float factor, distance, expect;
    };
    const Case cases[] = {
        {1, 5000, 5062.5f / 5000}, {1, 100000, 10100000.0f / 5000}, {10, 5000, 5062.5f / 50000},
        {0, 5000, 5062.5f / 500},  {0.5f, 3000, 3008.1f / 2500},
    };
    for (const Case& c : cases) {
        TrnSetLodFactor(nullptr, c.factor);
        EXPECT_NEAR(TrnLodMetric(origin, {0, c.distance, 0}), c.expect, c.expect * 0.02f) << c.factor;
        EXPECT_NEAR(TrnLodMetric({c.distance, 0, 0}, origin), c.expect, c.expect * 0.02f) << c.factor;
    }
    TrnSetLodFactor(nullptr, 1);
}

TEST(TrnLodSelect, DistanceAndErrorDecideTheSplits) {
    TrnTestTerrain map(1, 1, [](unsigned, unsigned) { return 0.0f; });
    TrnChunk* c = map.Chunk(0, 0);
    uint32_t mask = 0;
    bool changed = false;
    struct Case {
        const char* name;
        MathVec3 camera;
        std::vector<std::pair<unsigned, uint8_t>> errors; // on top of all zero
        unsigned leaves;
    };
    const Case cases[] = {
        {"far flat stays whole", FAR_CAMERA, {}, 1},
        {"far at error 40 stays whole", FAR_CAMERA, {{0, 40}}, 1},
        {"far at error 41 splits once", FAR_CAMERA, {{0, 41}}, 4},
        // A distance whose fourth power overflows keeps the chunk whole instead of reaching the conversion.
        {"overflowing distance", {3.0e37f, -3.0e37f, 0}, {}, 1},
        // Near the camera a flat chunk coarsens back to one box while errors stay within 6 of their parent's.
        {"near flat coarsens", map.World(0, 0, 0), {}, 1},
        {"near, parent 6 above its children", map.World(0, 0, 0), {{0, 6}}, 1},
        {"near, parent 7 above its children", map.World(0, 0, 0), {{0, 7}}, 4},
        // A child rougher than its parent makes the unsigned difference wrap: no coarsening past it.
        {"near, child above parent", map.World(0, 0, 0), {{1, 1}}, 4},
    };
    for (const Case& k : cases) {
        memset(c->m_errorField, 0, TRN_SPLIT_BOX_COUNT);
        for (const auto& e : k.errors) c->m_errorField[e.first] = e.second;
        TrnChunkSelectBoxes(c, k.camera, &mask, &changed);
        EXPECT_EQ(c->m_boxes.leafCount, k.leaves) << k.name;
        EXPECT_EQ(changed, k.leaves != 1) << k.name; // the previous selection is the unsplit one
    }
}

TEST(TrnLodSelect, RoughGroundNearTheCameraSplitsDownToCells) {
    TrnTestTerrain map(1, 1, [](unsigned x, unsigned y) { return (x * 7 + y * 13) % 5 * 40.0f; });
    TrnChunk* c = map.Chunk(0, 0);
    uint32_t mask = 0;
    bool changed = false;
    TrnChunkSelectBoxes(c, map.World(16, 16, -10), &mask, &changed);
    EXPECT_EQ(c->m_boxes.leafCount, 1024u);
    EXPECT_EQ(mask, 15u);
    // The wanted side grows with the distance: on gentler ground the mesh is coarser farther away.
    TrnTestTerrain gentle(1, 1,
                          [](unsigned x, unsigned y) { return (float)(x * 7 + y * 13) * ((x * y) % 3); });
    unsigned previous = 1025;
    for (float z : {-10.0f, -8000.0f, -14000.0f, -20000.0f}) {
        TrnChunkSelectBoxes(gentle.Chunk(0, 0), gentle.World(16, 16, z), &mask, &changed);
        EXPECT_LT(gentle.Chunk(0, 0)->m_boxes.leafCount, previous) << z;
        previous = gentle.Chunk(0, 0)->m_boxes.leafCount;
    }
}

TEST(TrnLodPredecimate, NearChunkSplitsAllOnce) {
    TrnTestTerrain map(2, 1, [](unsigned, unsigned) { return 0.0f; });
    TrnChunk* c = map.Chunk(0, 0);
    Settle(c);
    Settle(map.Chunk(1, 0));
    c->flags |= CHUNK_FLAG_NEAR;
    TArray<TrnDims> list;
    TrnChunkPredecimate(c, FAR_CAMERA, &list);
    EXPECT_EQ(c->m_boxes.leafCount, 1024u);
    EXPECT_EQ(c->m_drawBoxes, &c->m_prevBoxes);
    std::vector<TrnDims> queued = Queued(list);
    EXPECT_EQ(queued.size(), 2u);
    EXPECT_TRUE(Has(queued, 0, 0) && Has(queued, 1, 0));
    ClearQueueFlags(map, &list);
    TrnChunkPredecimate(c, FAR_CAMERA, &list);
    EXPECT_EQ(list.Count(), 0u);
    EXPECT_EQ(c->m_boxes.leafCount, 1024u);
}

TEST(TrnLodPredecimate, NeighboursQueuedOnlyForChangedSides) {
    TrnTestTerrain map(2, 1, [](unsigned, unsigned) { return 0.0f; });
    TrnChunk* c = map.Chunk(1, 0);
    Settle(c);
    Settle(map.Chunk(0, 0));
    TArray<TrnDims> list;
    struct Step {
        const char* name;
        std::vector<unsigned> rough; // boxes whose error forces a split
        bool self, left;
    };
    const Step steps[] = {
        {"box 0 splits", {0}, true, true},
        {"box 1 on the left side splits", {0, 1}, true, true},
        {"inner box 8 splits", {0, 1, 8}, true, false},
        {"nothing changes", {0, 1, 8}, false, false},
        {"box 1 joins again", {0}, true, true},
    };
    for (const Step& s : steps) {
        memset(c->m_errorField, 0, TRN_SPLIT_BOX_COUNT);
        for (unsigned b : s.rough) c->m_errorField[b] = 41;
        TrnChunkPredecimate(c, FAR_CAMERA, &list);
        const std::vector<TrnDims> queued = Queued(list);
        EXPECT_EQ(Has(queued, 1, 0), s.self) << s.name;
        EXPECT_EQ(Has(queued, 0, 0), s.left) << s.name;
        ClearQueueFlags(map, &list);
    }
}

TEST(TrnLodPredecimate, UnrefinedQueuesAllFourAndGeosetForcesChange) {
    TrnTestTerrain map(3, 3, [](unsigned, unsigned) { return 0.0f; });
    for (unsigned y = 0; y < 3; ++y)
        for (unsigned x = 0; x < 3; ++x) Settle(map.Chunk(x, y));
    TrnChunk* c = map.Chunk(1, 1);
    c->flags |= CHUNK_FLAG_UNREFINED;
    map.Chunk(2, 1)->flags &= ~CHUNK_FLAG_BUILT; // an unbuilt neighbour is left alone
    TArray<TrnDims> list;
    TrnChunkPredecimate(c, FAR_CAMERA, &list);
    std::vector<TrnDims> queued = Queued(list);
    EXPECT_EQ(queued.size(), 3u);
    EXPECT_TRUE(Has(queued, 0, 1) && Has(queued, 1, 0) && Has(queued, 1, 2));
    EXPECT_FALSE(Has(queued, 1, 1)); // its own selection did not change
    ClearQueueFlags(map, &list);

    c->flags = (c->flags & ~CHUNK_FLAG_UNREFINED) | CHUNK_FLAG_HAS_GEOSET;
    TrnChunkPredecimate(c, FAR_CAMERA, &list);
    queued = Queued(list);
    EXPECT_EQ(queued.size(), 1u);
    EXPECT_TRUE(Has(queued, 1, 1));
    EXPECT_FALSE(c->FlagTest(CHUNK_FLAG_HAS_GEOSET));
}
