// TrnChunkMeshTest.cpp: triangulation, edge joins between boxes and chunks, index buffers and the crack
// checker over random terrains and camera paths.
#include "Engine/Map/Terrain/Tests/TrnMeshDriver.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

float Flat(unsigned, unsigned) {
    return 0.0f;
}

// Splits the boxes (parents first) as the chunk's new selection and queues it.
void Select(TrnChunk* c, const std::vector<unsigned>& boxes, TArray<TrnDims>* triangulate) {
    TrnBoxMapCopy(&c->m_prevBoxes, &c->m_boxes);
    TrnBoxMapReset(&c->m_boxes);
    for (unsigned b : boxes) TrnBoxMapSplit(&c->m_boxes, b);
    // As predecimation does for changed sides, every neighbour re-fits its side.
    TrnChunk* queue[1 + DIRECTIONS] = {c, c->m_neighbours[0], c->m_neighbours[1], c->m_neighbours[2],
                                       c->m_neighbours[3]};
    for (TrnChunk* q : queue) {
        if (!q || q->FlagTest(CHUNK_FLAG_AWAITING_TRIANGULATION)) continue;
        q->flags |= CHUNK_FLAG_AWAITING_TRIANGULATION;
        triangulate->Add(q->coord);
    }
}

// Boxes 0, then every box down to side `side` along the chunk's side in direction dir.
std::vector<unsigned> SplitAlong(unsigned dir, unsigned side) {
    const TrnBoxTables& t = TrnTables();
    std::vector<unsigned> boxes;
    for (unsigned b = 0; b < TRN_SPLIT_BOX_COUNT; ++b)
        if (t.boxSize[b] > side && (t.boxEdgeMask[b] & (1u << dir))) boxes.push_back(b);
    return boxes;
}

std::set<std::pair<unsigned, unsigned>> Vertices(const TrnChunk* c) {
    std::set<std::pair<unsigned, unsigned>> out;
    for (unsigned i = 0; i < c->m_indexBuffer.count; ++i) {
        const TrnPoint8 p = TrnTables().vertPos[c->m_indexBuffer.indices[i]];
        out.insert({p.x, p.y});
    }
    return out;
}

} // namespace

TEST(TrnChunkMesh, UnsplitChunkGetsTheTwoRoots) {
    TrnTestTerrain map(2, 2, Flat);
    TArray<TrnDims> list;
    for (unsigned y = 0; y < 2; ++y)
        for (unsigned x = 0; x < 2; ++x) Select(map.Chunk(x, y), {}, &list);
    TrnTestTriangulate(map, &list);
    TrnChunk* c = map.Chunk(1, 1);
    TrnTestBuildIndices(c);
    ASSERT_EQ(c->m_indexBuffer.count, 6u);
    const std::vector<uint16_t> indices(c->m_indexBuffer.indices, c->m_indexBuffer.indices + 6);
    EXPECT_EQ(indices, (std::vector<uint16_t>{1, 2, 0, 3, 0, 2}));
    EXPECT_EQ(c->m_indexBuffer.vertexCount, 4u);
    for (const TrnEdgeSplitList& l : c->m_edgeSplits) EXPECT_EQ(l.count, 0u);
    EXPECT_FALSE(c->FlagTest(CHUNK_FLAG_AWAITING_TRIANGULATION));
    EXPECT_FALSE(c->FlagTest(CHUNK_FLAG_UNREFINED));
    EXPECT_EQ(c->m_drawBoxes, &c->m_boxes);
}

TEST(TrnChunkMesh, LeafGainsTheVerticesOfTheFinerBoxAcross) {
    // Box 5 (side 8 at (0, 0)) of the chunk's box 1 stays a leaf; box 6 to its right is split.
    struct Case {
        const char* name;
        std::vector<unsigned> boxes;
        std::vector<unsigned> expectRows; // rows of grid points on x = 8, y 0..8, that must be vertices
    };
    std::vector<unsigned> deep = {0, 1, 6};
    for (unsigned b = 6 * 4 + 1; b < TRN_SPLIT_BOX_COUNT; ++b) {
        unsigned a = b;
        while (a > 6) a = (a - 1) / 4;
        if (a == 6) deep.push_back(b);
    }
    const Case cases[] = {
        {"split once", {0, 1, 6}, {0, 4, 8}},
        {"split to cells", deep, {0, 1, 2, 3, 4, 5, 6, 7, 8}},
    };
    for (const Case& k : cases) {
        TrnTestTerrain map(1, 1, Flat);
        TArray<TrnDims> list;
        TrnChunk* c = map.Chunk(0, 0);
        Select(c, k.boxes, &list);
        TrnTestTriangulate(map, &list);
        TrnTestBuildIndices(c);
        const auto used = Vertices(c);
        for (unsigned y : k.expectRows) EXPECT_TRUE(used.count({8, y})) << k.name << " row " << y;
        EXPECT_EQ(TrnTestFindCrack(map), "") << k.name;
    }
}

TEST(TrnChunkMesh, SplitsCrossChunkSidesAndListsShrinkOnlyQueueOnLoss) {
    TrnTestTerrain map(3, 1, Flat);
    TArray<TrnDims> list;
    for (unsigned x = 0; x < 3; ++x) Select(map.Chunk(x, 0), {}, &list);
    TrnTestTriangulate(map, &list);
    // The middle chunk refines down to cells along its left side: the left chunk must take the vertices.
    TrnChunk* left = map.Chunk(0, 0);
    TrnChunk* middle = map.Chunk(1, 0);
    Select(middle, SplitAlong(0, 1), &list);
    TrnTestTriangulate(map, &list);
    for (unsigned x = 0; x < 3; ++x) TrnTestBuildIndices(map.Chunk(x, 0));
    EXPECT_EQ(TrnTestFindCrack(map), "");
    const auto used = Vertices(left);
    for (unsigned y = 0; y <= 32; ++y) EXPECT_TRUE(used.count({32, y})) << y;
    // The left chunk is on the map's border: nothing is ever listed toward its left.
    EXPECT_EQ(left->m_edgeSplits[0].count, 0u);
    EXPECT_EQ(left->m_splitsToBeSent, 0u);
}

TEST(TrnChunkMesh, NeighbourStartsOverOnlyWhenItsReceivedSplitsShrink) {
    TrnTestTerrain map(2, 1, Flat);
    TrnChunk* left = map.Chunk(0, 0);
    TrnChunk* right = map.Chunk(1, 0);
    TArray<TrnDims> list;
    // The left chunk's refinement next to the finer right chunk puts a vertex on their shared side.
    Select(left, {0, 2, 12}, &list);
    Select(right, {0, 1, 2, 5, 7, 9, 11, 12, 21, 22, 23, 30, 31, 32, 37, 40, 46, 49, 50, 52}, &list);
    TrnTestTriangulate(map, &list);
    ASSERT_EQ(left->m_edgeSplits[1].count, 1u);
    EXPECT_EQ(left->m_edgeSplits[1].head->box, 13u);
    EXPECT_TRUE(right->m_splitsReceived & 1);
    for (unsigned x = 0; x < 2; ++x) TrnTestBuildIndices(map.Chunk(x, 0));
    EXPECT_EQ(TrnTestFindCrack(map), "");

    struct Step {
        const char* name;
        std::vector<unsigned> boxes;
        unsigned dropped; // a box the old list held beyond what the new one will
        bool rightQueued;
    };
    const Step steps[] = {
        {"same splits", {0, 2, 12}, 0, false},
        {"more splits", {0, 2, 3, 12, 13}, 0, false},
        {"one box dropped", {0, 2, 12}, 99, true},
    };
    for (const Step& k : steps) {
        TrnBoxMapReset(&left->m_boxes);
        for (unsigned b : k.boxes) TrnBoxMapSplit(&left->m_boxes, b);
        left->flags |= CHUNK_FLAG_AWAITING_TRIANGULATION;
        TArray<TrnSendRecord> send;
        if (k.dropped) TrnEdgeListPush(&left->m_edgeSplits[1], k.dropped);
        TrnChunkTriangulate(left, map.terrain->gridDims, &list, &send);
        EXPECT_EQ(list.Count() == 1 && list[0].x == 1, k.rightQueued) << k.name;
        EXPECT_EQ(right->FlagTest(CHUNK_FLAG_AWAITING_TRIANGULATION), k.rightQueued) << k.name;
        left->m_splitsToBeSent = 0;
        right->flags &= ~CHUNK_FLAG_AWAITING_TRIANGULATION;
        list.Clear();
    }
}

TEST(TrnChunkMesh, NearChunkIsFullySplitWithoutTriangleWork) {
    TrnTestTerrain map(2, 1, Flat);
    TrnChunk* c = map.Chunk(0, 0);
    c->flags |= CHUNK_FLAG_NEAR;
    TArray<TrnDims> list;
    TrnChunkPredecimate(c, map.World(0, 0, 0), &list);
    TArray<TrnSendRecord> send;
    TrnChunkTriangulate(c, map.terrain->gridDims, &list, &send);
    EXPECT_EQ(send.Count(), 0u);
    for (const TrnEdgeSplitList& l : c->m_edgeSplits) EXPECT_EQ(l.count, 0u);
    for (unsigned i = 0; i < TRN_TRI_STORE_BYTES; ++i) ASSERT_EQ(c->m_boxes.triStore[i], 0xFF) << i;
    TrnTestBuildIndices(c);
    EXPECT_EQ(c->m_indexBuffer.count, 6144u);
    EXPECT_EQ(c->m_indexBuffer.vertexCount, 1089u);
    c->flags |= CHUNK_FLAG_DETAILED;
    TrnTestBuildIndices(c);
    EXPECT_EQ(c->m_indexBuffer.count, 4096u);
    EXPECT_EQ(c->m_indexBuffer.indices, nullptr);
}

TEST(TrnChunkMesh, NoCracksAlongRandomCameraPaths) {
    std::mt19937 random(1234);
    unsigned mixedSides = 0; // chunk sides between different, partly split selections
    for (unsigned round = 0; round < 4; ++round) {
        std::vector<float> heights(129 * 129);
        // Rough patches beside smooth ones give every box size somewhere.
        for (unsigned i = 0; i < heights.size(); ++i) {
            const unsigned x = i % 129, y = i / 129;
            const float amplitude = ((x / 16 + y / 16 + round) % 3) * 150.0f;
            heights[i] = (float)(random() % 1000) / 1000.0f * amplitude - 300.0f * sinf((float)x * 0.1f);
        }
        {
            TrnTestTerrain map(4, 4, [&](unsigned x, unsigned y) { return heights[y * 129 + x]; });
            MathVec3 camera = map.World((float)(random() % 128), (float)(random() % 128), -500);
            for (unsigned step = 0; step < 12; ++step) {
                TrnTestDecimate(map, camera, round % 2 ? 0 : -1);
                const std::string crack = TrnTestFindCrack(map);
                ASSERT_EQ(crack, "") << "round " << round << " step " << step;
                for (unsigned y = 0; y < 4; ++y) {
                    for (unsigned x = 0; x + 1 < 4; ++x) {
                        const unsigned a = map.Chunk(x, y)->m_boxes.leafCount,
                                       b = map.Chunk(x + 1, y)->m_boxes.leafCount;
                        mixedSides += a != b && a > 1 && b > 1;
                    }
                }
                camera.x += (float)((int)(random() % 8001) - 4000);
                camera.y += (float)((int)(random() % 8001) - 4000);
                camera.z = -(float)(random() % 6000);
            }
        }
        EXPECT_EQ(TrnEdgeNodesBlockCount(), 0u) << "round " << round;
    }
    EXPECT_GT(mixedSides, 20u);
}
