// TrnChunkBoxTest.cpp: the box and triangle tables, box maps, leaf order and leaf chains.
#include "Engine/Map/Terrain/TrnChunkBox.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <set>
#include <vector>

namespace {

// Checks the box quadtree of a 32 x 32 cell chunk and the triangle numbering tied to it. The
// tables are pinned first, as the map tests rely on their box numbers and bit offsets. Those tests
// split boxes from the root down, build the leaf list and read it back. Splitting keeps leafCount
// and hash current, but the list has to be built before Leaves reads it.
struct TrnBoxMapTest : ::testing::Test {
    TArray<TrnChainBlock> buffer;
    TrnBoxMap map;
    void SetUp() override { TrnBoxMapInit(&map, &buffer); }
    void TearDown() override { TrnBoxMapDestroy(&map); }

    std::vector<uint16_t> Leaves() {
        std::vector<uint16_t> out(map.leaves.count);
        TrnChainRead(map.leaves, out.data());
        return out;
    }
};

// Touching at a corner doesn't count, because the spans on the other axis must overlap strictly.
// Boxes 1 and 2 meet at x = 16 with y from 0 to 16 in common and pass; boxes 1 and 4 meet only at
// (16, 16) and fail.
bool ShareSide(unsigned a, unsigned b) {
    const TrnBoxTables& t = TrnTables();
    const int ax0 = t.boxOrigin[a].x, ay0 = t.boxOrigin[a].y, ax1 = ax0 + t.boxSize[a],
              ay1 = ay0 + t.boxSize[a];
    const int bx0 = t.boxOrigin[b].x, by0 = t.boxOrigin[b].y, bx1 = bx0 + t.boxSize[b],
              by1 = by0 + t.boxSize[b];
    const bool vertical = (ax1 == bx0 || bx1 == ax0) && ay0 < by1 && by0 < ay1;
    const bool horizontal = (ay1 == by0 || by1 == ay0) && ax0 < bx1 && bx0 < ax1;
    return vertical || horizontal;
}

} // namespace

TEST(TrnChunkBoxTables, Goldens) {
    const TrnBoxTables& t = TrnTables();
    const TrnPoint8 verts[] = {{0, 32},  {0, 0},   {32, 0}, {32, 32}, {16, 16}, {0, 16}, {16, 0},
                               {32, 16}, {16, 32}, {8, 24}, {8, 8},   {24, 8},  {24, 24}};
    for (unsigned v = 0; v < std::size(verts); ++v) {
        EXPECT_EQ(t.vertPos[v].x, verts[v].x) << v;
        EXPECT_EQ(t.vertPos[v].y, verts[v].y) << v;
    }
    // The right-angle corner comes first, then the ends of the hypotenuse. Nodes 2 and 3, the
    // children of node 0, have theirs at vertex 4, the middle of its hypotenuse.
    const uint16_t tris[6][3] = {{1, 2, 0}, {3, 0, 2}, {4, 0, 1}, {4, 1, 2}, {4, 2, 3}, {4, 3, 0}};
    // The base is the node across the hypotenuse, wrapping at the chunk's sides: node 2 on the
    // left side pairs with node 4 on the right.
    const uint16_t bases[6] = {1, 0, 4, 5, 2, 3};
    for (unsigned n = 0; n < 6; ++n) {
        for (unsigned k = 0; k < 3; ++k) EXPECT_EQ(t.triVerts[n][k], tris[n][k]) << n << "." << k;
        EXPECT_EQ(t.triBase[n], bases[n]) << n;
    }
    // Box 1 is the top-left quadrant, so left and up leave the chunk and wrap round to boxes 2 and
    // 3.
    const uint16_t neighbours[4] = {2, 2, 3, 3};
    const uint8_t onEdge[4] = {1, 0, 1, 0};
    for (unsigned d = 0; d < 4; ++d) {
        EXPECT_EQ(t.boxNeighbour[d][1], neighbours[d]) << d;
        EXPECT_EQ(t.boxOnEdge[d][1], onEdge[d]) << d;
    }
    const uint8_t masks[5] = {15, 5, 6, 9, 10};
    for (unsigned b = 0; b < 5; ++b) EXPECT_EQ(t.boxEdgeMask[b], masks[b]) << b;
    EXPECT_EQ(t.boxTriPair[0], 0);
    EXPECT_EQ(t.boxTriPair[1], 1);
    EXPECT_EQ(t.boxTriPair[2], 7);
    EXPECT_EQ(t.boxTriPair[3], 8);
}

TEST(TrnChunkBoxTables, Consistency) {
    const TrnBoxTables& t = TrnTables();
    // Grid points and vertex numbers are inverse permutations.
    std::set<unsigned> seen;
    for (unsigned v = 0; v < TRN_VERTEX_COUNT; ++v) {
        const TrnPoint8 p = t.vertPos[v];
        ASSERT_LE(p.x, 32);
        ASSERT_LE(p.y, 32);
        EXPECT_EQ(t.gridVertex[p.y * 33 + p.x], v);
        seen.insert(p.y * 33u + p.x);
    }
    EXPECT_EQ(seen.size(), TRN_VERTEX_COUNT);
    // Base neighbours pair up, and every inner node's children share the midpoint of its hypotenuse.
    for (unsigned n = 0; n < TRN_TRI_NODE_COUNT; ++n) {
        ASSERT_EQ(t.triBase[t.triBase[n]], n) << n;
        if (2 * n + 3 >= TRN_TRI_NODE_COUNT) continue;
        const TrnPoint8 l = t.vertPos[t.triVerts[n][1]], r = t.vertPos[t.triVerts[n][2]];
        const unsigned mid = t.gridVertex[(l.y + r.y) / 2 * 33 + (l.x + r.x) / 2];
        EXPECT_EQ(t.triVerts[2 * n + 2][0], mid) << n;
        EXPECT_EQ(t.triVerts[2 * n + 3][0], mid) << n;
    }
    // Each pair of nodes covers its box: both lie within it, the first on its left side.
    for (unsigned g = 0; g < TRN_SPLIT_BOX_COUNT; ++g) {
        for (unsigned k = 0; k < 2; ++k) {
            const unsigned n = t.boxTriPair[2 * g + k];
            EXPECT_EQ(t.triSize[n], t.boxSize[g]) << g;
            EXPECT_EQ(t.triBoxOrigin[n].x, t.boxOrigin[g].x) << g;
            EXPECT_EQ(t.triBoxOrigin[n].y, t.boxOrigin[g].y) << g;
        }
        EXPECT_NE(t.boxTriPair[2 * g], t.boxTriPair[2 * g + 1]);
    }
    // Triangle regions of the four children of a box tile the parent's region.
    for (unsigned b = 0; b < TRN_SPLIT_BOX_COUNT; ++b) {
        // A box has 4 x side x side bits, the same storage as its children's regions together. For
        // box 0 the children start 0, 1024, 2048 and 3072 bits in.
        const unsigned child = t.boxSize[b] / 2u;
        for (unsigned p = 0; p < 4; ++p)
            EXPECT_EQ(t.boxBitOffset[4 * b + 1 + p], t.boxBitOffset[b] + p * 4 * child * child) << b;
    }
}

TEST_F(TrnBoxMapTest, NewMapHoldsOneLeaf) {
    EXPECT_EQ(map.leafCount, 1u);
    EXPECT_EQ(map.hash, 0u);
    TrnBoxMapBuildLeafList(&map);
    EXPECT_EQ(Leaves(), std::vector<uint16_t>{0});
}

TEST_F(TrnBoxMapTest, SplitOrderChangesTheHash) {
    TrnBoxMapSplit(&map, 0);
    TrnBoxMapSplit(&map, 1);
    TrnBoxMapSplit(&map, 2);
    const uint32_t hash = map.hash;
    // Each split swaps one leaf for four, so three splits give 1 + 3 x 3.
    EXPECT_EQ(map.leafCount, 10u);
    TrnBoxMapBuildLeafList(&map);
    EXPECT_EQ(map.leaves.count, 10u);
    TrnBoxMapClear(&map);
    TrnBoxMapSplit(&map, 0);
    TrnBoxMapSplit(&map, 2);
    TrnBoxMapSplit(&map, 1);
    EXPECT_EQ(map.leafCount, 10u);
    // Both rounds end with the same leaves, so the hash stands for the order of splits and not
    // just the resulting shape.
    EXPECT_NE(map.hash, hash);
}

TEST_F(TrnBoxMapTest, SplitAllListsEveryCellInChainBlocks) {
    TrnBoxMapSplitAll(&map);
    TrnBoxMapBuildLeafList(&map);
    const std::vector<uint16_t> leaves = Leaves();
    ASSERT_EQ(leaves.size(), 1024u);
    std::set<uint16_t> unique(leaves.begin(), leaves.end());
    EXPECT_EQ(unique.size(), 1024u);
    // The 1 + 4 + 16 + 64 + 256 larger boxes take numbers 0 to 340.
    EXPECT_EQ(*unique.begin(), 341);
    EXPECT_EQ(*unique.rbegin(), 1364);
    // The root order is top-left, top-right, bottom-right, bottom-left.
    const TrnBoxTables& t = TrnTables();
    const unsigned quadrant[4][2] = {{0, 0}, {16, 0}, {16, 16}, {0, 16}};
    for (unsigned q = 0; q < 4; ++q) {
        EXPECT_EQ(t.boxOrigin[leaves[q * 256]].x / 16 * 16, quadrant[q][0]);
        EXPECT_EQ(t.boxOrigin[leaves[q * 256]].y / 16 * 16, quadrant[q][1]);
    }
    // 4 inline, then 64 blocks, the last holding the final 12.
    unsigned blocks = 0;
    uint16_t last = 0;
    for (uint16_t b = map.leaves.firstBlock; b; b = buffer[b].link) ++blocks, last = b;
    EXPECT_EQ(blocks, 64u);
    // The last block starts at leaf 4 + 63 x 16 = 1012.
    for (unsigned k = 0; k < 12; ++k) EXPECT_EQ(buffer[last].entries[k], leaves[1012 + k]);
    // Rebuilding returns the old blocks first: the buffer does not grow.
    const unsigned count = buffer.Count();
    TrnBoxMapBuildLeafList(&map);
    EXPECT_EQ(buffer.Count(), count);
}

TEST_F(TrnBoxMapTest, ConsecutiveLeavesShareASide) {
    std::mt19937 random(7);
    for (unsigned round = 0; round < 50; ++round) {
        TrnBoxMapClear(&map);
        TrnBoxMapSplit(&map, 0);
        // Children have higher numbers than their parent, so one ascending pass reaches a child
        // after its parent's split has been settled.
        for (unsigned b = 1; b < TRN_SPLIT_BOX_COUNT; ++b)
            if (TrnBoxMapExists(map, b) && random() % 3) TrnBoxMapSplit(&map, b);
        TrnBoxMapBuildLeafList(&map);
        const std::vector<uint16_t> leaves = Leaves();
        ASSERT_EQ(leaves.size(), map.leafCount);
        for (size_t i = 1; i < leaves.size(); ++i)
            ASSERT_TRUE(ShareSide(leaves[i - 1], leaves[i])) << leaves[i - 1] << " " << leaves[i];
    }
}

TEST_F(TrnBoxMapTest, FindLeafAndCopy) {
    TrnBoxMapSplit(&map, 0);
    // Box 21 lies in box 5, which lies in box 1, the leaf that covers it while only the root is
    // split.
    EXPECT_EQ(TrnBoxMapFindLeaf(map, 21), 1u);
    // A box that is itself split comes back unchanged.
    EXPECT_EQ(TrnBoxMapFindLeaf(map, 0), 0u);
    EXPECT_EQ(TrnBoxMapFindLeaf(map, 4), 4u);
    TrnBoxMapSplit(&map, 1);
    EXPECT_EQ(TrnBoxMapFindLeaf(map, 21), 5u);
    TrnBoxMapBuildLeafList(&map);

    TrnBoxMap other;
    // Both maps use one buffer, since a chain's links are indices into it and the copy hands the
    // chain over.
    TrnBoxMapInit(&other, &buffer);
    TrnBoxMapCopy(&other, &map);
    EXPECT_EQ(other.leafCount, 7u);
    EXPECT_EQ(other.hash, map.hash);
    EXPECT_EQ(other.leaves.count, 7u);
    EXPECT_EQ(map.leaves.count, 0u); // the chain moved
    EXPECT_TRUE(TrnBoxMapIsSplit(other, 1));
    TrnBoxMapTakeLeaves(&map, &other);
    EXPECT_EQ(map.leaves.count, 7u);
    EXPECT_EQ(other.leaves.count, 0u);
    TrnBoxMapDestroy(&other);
}

TEST_F(TrnBoxMapTest, TriangleResetOfAUnitBoxKeepsItsNeighbourNibble) {
    const TrnBoxTables& t = TrnTables();
    for (unsigned box : {341u, 342u}) { // regions starting at bit 0 and bit 4 of one byte
        // Starting from all ones shows both what Reset clears and what it leaves alone.
        memset(map.triStore, 0xFF, TRN_TRI_STORE_BYTES);
        TrnTriMap tri(map, box);
        tri.Reset();
        const unsigned offset = t.boxBitOffset[box];
        const uint8_t byte = map.triStore[offset / 8];
        const unsigned shift = offset % 8;
        // Only the two root nodes remain, bits 0 and 1 of the box's four.
        EXPECT_EQ((byte >> shift) & 0xF, 0x3u) << box;
        EXPECT_EQ((byte >> (4 - shift)) & 0xF, 0xFu) << box;
        EXPECT_FALSE(tri.IsTriSplit(0));
    }
    // A side-4 box: two roots and nothing else in its region.
    TrnTriMap tri(map, 21);
    memset(map.triStore, 0xFF, TRN_TRI_STORE_BYTES);
    tri.Reset();
    for (unsigned n = 0; n < tri.nodeCount; ++n) EXPECT_EQ(tri.Exists(n), n < 2) << n;
    // Side 4 takes 4 x 4 x 4 = 64 bits, so the next region begins 8 bytes on.
    EXPECT_EQ(map.triStore[tri.m_bitOffset / 8 + 8], 0xFF); // the next box's region is untouched
}
