// MeshReduceTest.cpp: edge-collapse reduction: the output is always valid triangles over existing vertices,
// locked vertices stay, seam copies move together, both stopping rules, and refused input.
#include "Engine/Services/MeshReduce/MeshReduce.h"

#include "Engine/Gr/Tests/GrLogCapture.h"
#include "Engine/Services/MeshReduce/Tests/MeshTestMeshes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <set>

namespace {

struct Prepared {
    MeshTestMesh mesh;
    MeshReduceAdj adj;
    std::vector<uint16_t> locked;

    explicit Prepared(MeshTestMesh m) : mesh(std::move(m)) {
        EXPECT_NE(MESH_ADJ_REFUSED, MeshReduceAdjBuild(sizeof(MeshTestVertex), (unsigned)mesh.vertices.size(),
                                                       mesh.vertices.data(), (unsigned)mesh.indices.size(),
                                                       mesh.indices.data(), 0.1f, &adj));
    }
    MeshReduceInput Input(uint32_t fvf = MESH_TEST_FVF) const {
        MeshReduceInput in;
        in.fvf = fvf;
        in.vertexCount = (unsigned)mesh.vertices.size();
        in.vertices = mesh.vertices.data();
        in.indexCount = (unsigned)mesh.indices.size();
        in.indices = mesh.indices.data();
        in.lockedCount = (unsigned)locked.size();
        in.locked = locked.data();
        in.adj = &adj;
        return in;
    }
};

// Every triangle names three distinct existing vertices, and no triangle is crushed to a line.
void ExpectValidTriangles(const Prepared& p, const std::vector<uint16_t>& out) {
    ASSERT_EQ(0u, out.size() % 3);
    for (size_t i = 0; i < out.size(); i += 3) {
        for (unsigned k = 0; k < 3; ++k) ASSERT_LT(out[i + k], p.mesh.vertices.size());
        EXPECT_NE(out[i], out[i + 1]);
        EXPECT_NE(out[i + 1], out[i + 2]);
        EXPECT_NE(out[i], out[i + 2]);
    }
}

std::set<uint16_t> Used(const std::vector<uint16_t>& indices) {
    return {indices.begin(), indices.end()};
}

MeshTestMesh Bumpy(unsigned n, unsigned seed) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> height(0, 0.3f);
    return MeshTestGrid(n, [&](unsigned, unsigned) { return height(random); });
}

} // namespace

TEST(MeshReduce, BothFormsGiveValidTriangles) {
    for (unsigned seed = 1; seed <= 4; ++seed)
        for (uint32_t fvf : {MESH_TEST_FVF, 0x1u}) { // with and without texture coordinates
            SCOPED_TRACE(seed * 1000 + fvf);
            Prepared p(Bumpy(10, seed));
            p.locked = {0, 10, 60, 120}; // corners and the middle
            const MeshReduceInput in = p.Input(fvf);
            std::vector<uint16_t> byCount, byCost;
            ASSERT_TRUE(MeshReduceToCount(in, 100, &byCount));
            ASSERT_TRUE(MeshReduceByCost(in, 1e9f, &byCost));
            for (const std::vector<uint16_t>* out : {&byCount, &byCost}) ExpectValidTriangles(p, *out);
            // 50 collapses of one or two triangles each.
            EXPECT_LE(byCount.size() / 3, 200u - 50u);
            EXPECT_GE(byCount.size() / 3, 100u);
            EXPECT_LT(byCost.size(), byCount.size());
        }
}

TEST(MeshReduce, CostLimitStopsTheLoop) {
    Prepared p(Bumpy(6, 7));
    std::vector<uint16_t> none;
    ASSERT_TRUE(MeshReduceByCost(p.Input(), 0, &none));
    EXPECT_EQ(p.mesh.indices, none); // nothing costs less than 0: the input as it was, in order
    size_t previous = none.size();
    for (float limit : {0.5f, 5.0f, 50.0f, 1e9f}) {
        SCOPED_TRACE(limit);
        std::vector<uint16_t> out;
        ASSERT_TRUE(MeshReduceByCost(p.Input(), limit, &out));
        EXPECT_LE(out.size(), previous);
        previous = out.size();
    }
    EXPECT_LT(previous, none.size());
}

TEST(MeshReduce, LockedEdgesCostInfinityAndStopTheLoop) {
    Prepared p(Bumpy(4, 3));
    for (uint16_t v = 0; v < p.mesh.vertices.size(); ++v) p.locked.push_back(v);
    std::vector<uint16_t> byCount, byCost;
    ASSERT_TRUE(MeshReduceToCount(p.Input(), 1, &byCount));
    ASSERT_TRUE(MeshReduceByCost(p.Input(), HUGE_VALF, &byCost));
    EXPECT_EQ(p.mesh.indices, byCount);
    EXPECT_EQ(p.mesh.indices, byCost);
}

TEST(MeshReduce, TargetAboveTheTriangleCountRunsUntilNothingCanGo) {
    // The count wraps to a huge number of collapses: the loop ends when no edge is left or only folding ones.
    Prepared p(MeshTestGrid(4, [](unsigned, unsigned) { return 0.0f; }));
    std::vector<uint16_t> out;
    ASSERT_TRUE(MeshReduceToCount(p.Input(), 1000, &out));
    ExpectValidTriangles(p, out);
    EXPECT_LT(out.size(), p.mesh.indices.size() / 2);
}

TEST(MeshReduce, SeamCopiesMoveTogether) {
    // Two flat 1 x 2 strips side by side, the right one using copies (3 -> 8 at the middle) of the shared
    // column with other texture coordinates. Everything but the middle copies is locked, so the one collapse
    // asked for must move vertex 3 or 8, and its copy goes with it.
    MeshTestMesh mesh;
    mesh.vertices = {{0, 0, 0, 0, 0}, {1, 0, 0, 1, 0}, {0, 1, 0, 0, 1}, {1, 1, 0, 1, 1},
                     {0, 2, 0, 0, 2}, {1, 2, 0, 1, 2}, {1, 0, 0, 5, 0}, {2, 0, 0, 6, 0},
                     {1, 1, 0, 5, 1}, {2, 1, 0, 6, 1}, {1, 2, 0, 5, 2}, {2, 2, 0, 6, 2}};
    mesh.indices = {0, 1, 3, 0, 3, 2, 2, 3, 5, 2, 5, 4, 6, 7, 9, 6, 9, 8, 8, 9, 11, 8, 11, 10};
    Prepared p(mesh);
    for (uint16_t v = 0; v < 12; ++v)
        if (v != 3 && v != 8) p.locked.push_back(v);
    for (uint32_t fvf : {MESH_TEST_FVF, 0x1u}) {
        SCOPED_TRACE(fvf);
        std::vector<uint16_t> out;
        ASSERT_TRUE(MeshReduceToCount(p.Input(fvf), 6, &out)); // one collapse
        ExpectValidTriangles(p, out);
        const std::set<uint16_t> used = Used(out);
        EXPECT_FALSE(used.count(3));
        EXPECT_FALSE(used.count(8));
        EXPECT_EQ(6u, out.size() / 3); // each copy's collapse removes one triangle on its side
    }
}

TEST(MeshReduce, RefusesIndicesAndLockedVerticesPastTheVertices) {
    const struct {
        const char* name;
        uint16_t badIndex;
        uint16_t badLock;
        bool wrongAdj;
    } cases[] = {
        {"triangle index", 25, 0, false},
        {"locked vertex", 0, 25, false},
        {"adjacency of another mesh", 0, 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Prepared p(Bumpy(4, 5)); // 25 vertices
        MeshReduceAdj other;
        MeshReduceInput in = p.Input();
        std::vector<uint16_t> indices = p.mesh.indices;
        if (c.badIndex) indices[4] = c.badIndex;
        in.indices = indices.data();
        if (c.badLock) p.locked = {c.badLock};
        in.lockedCount = (unsigned)p.locked.size();
        in.locked = p.locked.data();
        if (c.wrongAdj) in.adj = &other;
        std::vector<uint16_t> out = {1, 2, 3};
        GrLogCapture log;
        EXPECT_FALSE(MeshReduceToCount(in, 2, &out));
        EXPECT_FALSE(MeshReduceByCost(in, 1, &out));
        EXPECT_EQ(2u, log.Count(LOG_ERROR, "Mesh reduction refused"));
        EXPECT_EQ((std::vector<uint16_t>{1, 2, 3}), out);
    }
}
