// MeshReduceAdjTest.cpp: welding at the weld distance and across buckets, adjacency by index and by position
// around a seam, repeated edges, and refused input.
#include "Engine/Services/MeshReduce/MeshReduceAdj.h"

#include "Engine/Gr/Tests/GrLogCapture.h"
#include "Engine/Services/MeshReduce/Tests/MeshTestMeshes.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

int Build(const std::vector<MeshTestVertex>& vertices, const std::vector<uint16_t>& indices,
          MeshReduceAdj* adj, float weld = 0.1f) {
    return MeshReduceAdjBuild(sizeof(MeshTestVertex), (unsigned)vertices.size(), vertices.data(),
                              (unsigned)indices.size(), indices.data(), weld, adj);
}

} // namespace

TEST(MeshReduceAdj, WeldsWithinDistanceAndBucketReach) {
    const float beyond = std::nextafter(0.1f, 1.0f);
    const struct {
        const char* name;
        MeshTestVertex a, b;
        bool welded;
    } cases[] = {
        {"exactly the weld distance", {0, 0, 0}, {0.1f, 0, 0}, true},
        {"slightly beyond", {0, 0, 0}, {beyond, 0, 0}, false},
        // Buckets are 1.0 wide along x + y + z; a new position is stored one bucket below its own, and a
        // vertex looks in its own bucket and the two above.
        {"later vertex one bucket up", {0.95f, 0, 0}, {1.02f, 0, 0}, false},
        {"later vertex one bucket down", {1.02f, 0, 0}, {0.95f, 0, 0}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<MeshTestVertex> vertices = {c.a, c.b, {5, 5, 5}};
        MeshReduceAdj adj;
        EXPECT_EQ(MESH_ADJ_OK, Build(vertices, {0, 1, 2}, &adj));
        if (c.welded)
            EXPECT_EQ((std::vector<uint16_t>{2, 1, 0}), adj.sharedGroups); // the vertex met last first
        else
            EXPECT_TRUE(adj.sharedGroups.empty());
    }
}

TEST(MeshReduceAdj, SeamHasNoIndexNeighbourButAPositionNeighbour) {
    for (bool seam : {false, true}) {
        SCOPED_TRACE(seam);
        const MeshTestMesh cube = MeshTestCube(seam);
        MeshReduceAdj adj;
        ASSERT_EQ(MESH_ADJ_OK, Build(cube.vertices, cube.indices, &adj));
        ASSERT_EQ(36u, adj.indexAdj.size());
        for (unsigned i = 0; i < 36; ++i) {
            SCOPED_TRACE(i);
            const unsigned t = i / 3, k = i % 3;
            EXPECT_NE(-1, adj.positionAdj[i]); // closed
            // The seam runs around the top (z = 1), whose triangles are 10 (4, 5, 7) and 11 (4, 7, 6); edge 2
            // of 10 and edge 0 of 11 are the top's own diagonal.
            const uint16_t a = cube.indices[i], b = cube.indices[3 * t + (k + 1) % 3];
            const bool diagonal = (t == 10 && k == 2) || (t == 11 && k == 0);
            const bool onSeam = seam && cube.vertices[a].z == 1 && cube.vertices[b].z == 1 && !diagonal;
            EXPECT_EQ(onSeam, adj.indexAdj[i] == -1);
            if (!onSeam) EXPECT_EQ(adj.positionAdj[i], adj.indexAdj[i]);
        }
        // The diagonal of each side names the side's other triangle.
        EXPECT_EQ(11, adj.positionAdj[10 * 3 + 2]);
        EXPECT_EQ(10, adj.indexAdj[11 * 3 + 0]);
        if (seam)
            EXPECT_EQ((std::vector<uint16_t>{2, 8, 4, 2, 9, 5, 2, 11, 6, 2, 10, 7}), adj.sharedGroups);
        else
            EXPECT_TRUE(adj.sharedGroups.empty());
    }
}

TEST(MeshReduceAdj, RepeatedDirectedEdgeAnswersOne) {
    const MeshTestMesh cube = MeshTestCube(false);
    std::vector<uint16_t> indices = cube.indices;
    indices.insert(indices.end(), cube.indices.begin(), cube.indices.begin() + 6); // one side listed twice
    MeshReduceAdj adj;
    EXPECT_EQ(MESH_ADJ_SHARED_EDGE, Build(cube.vertices, indices, &adj));
    // A repeated edge keeps its first triangle: 6 -> 0 is first in triangle 0, 0 -> 6 in triangle 1.
    EXPECT_EQ(0, adj.indexAdj[1 * 3 + 0]);
    EXPECT_EQ(1, adj.indexAdj[12 * 3 + 2]);
    // The same two triangles at a copy of their positions weld onto the first: also repeated.
    std::vector<MeshTestVertex> copies = cube.vertices;
    for (unsigned i = 0; i < 8; ++i) copies.push_back(cube.vertices[i]);
    std::vector<uint16_t> moved = cube.indices;
    for (unsigned i = 0; i < 6; ++i) moved.push_back(uint16_t(cube.indices[i] + 8));
    EXPECT_EQ(MESH_ADJ_SHARED_EDGE, Build(copies, moved, &adj));
}

TEST(MeshReduceAdj, RefusesInputItCannotIndexOrBucket) {
    const struct {
        const char* name;
        MeshTestVertex bad;
        uint16_t index;
    } cases[] = {
        {"index past the vertices", {0, 0, 1}, 3},
        {"not a number", {NAN, 0, 0}, 2},
        {"infinite", {0, INFINITY, 0}, 2},
        {"too far out for a bucket", {1e30f, 0, 0}, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<MeshTestVertex> vertices = {{0, 0, 0}, {1, 0, 0}, c.bad};
        MeshReduceAdj adj;
        adj.sharedGroups = {7};
        GrLogCapture log;
        EXPECT_EQ(MESH_ADJ_REFUSED, Build(vertices, {0, 1, c.index}, &adj));
        EXPECT_EQ(1u, log.Count(LOG_ERROR, "Mesh adjacency refused"));
        EXPECT_EQ(std::vector<uint16_t>{7}, adj.sharedGroups); // untouched
        EXPECT_TRUE(adj.indexAdj.empty());
    }
}
