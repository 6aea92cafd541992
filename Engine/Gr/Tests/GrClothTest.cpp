// GrClothTest.cpp: cloth on a one-submodel model placed by slot 0: the fixed step and its accumulator, the
// anchor's jumps, the switch, colliders and constraints, the levels of detail, the drawn output, and the
// model-file data that is refused.
#include "Engine/Gr/Tests/GrModelFixture.h"

#include "Engine/Gr/GrClothLocal.h"
#include "Engine/Gr/Tests/GrLogCapture.h"

#include <cmath>

namespace {

// Position and one texture-coordinate pair.
struct ClothVertex {
    float x, y, z, u, v;
};

class GrClothTest : public GrModelFixture {
protected:
    void TearDown() override {
        GrClothSetEnabled(1);
        for (HGrCloth cloth : m_cloths) HandleClose(cloth);
        GrModelFixture::TearDown();
    }
    // A cloth of vertices (the first locked to group 0) drawn by a model placed at the origin.
    CIGrCloth* Make(const std::vector<ClothVertex>& vertices, const std::vector<uint16_t>& indices,
                    uint32_t flags = 0) {
        const uint32_t transform = 0;
        m_cloth = GrClothCreate(1, (unsigned)vertices.size(), &vertices[0].x, (unsigned)indices.size(),
                                indices.data(), 1, nullptr, 1, nullptr, 1, &transform, flags);
        EXPECT_TRUE(m_cloth);
        m_cloths.push_back(m_cloth);
        HGrGeoset geometry = HandleCast<HGrGeoset>(m_cloth);
        HGrMaterial material = Material(0, 0);
        m_models.push_back(GrModelCreate(1, &geometry, &material, nullptr, nullptr));
        m_model = m_models.back();
        Place(m_model, {0, 0, 0});
        return IGrClothFromHandle(m_cloth);
    }
    void Update(float dt, MathVec3 force = {0, 0, 0}, unsigned iterations = 4) {
        GrClothUpdate(m_cloth, dt, iterations, m_model, 0, &force, 1);
    }
    static MathVec3 Cur(const CIGrCloth* c, unsigned i) { return c->m_cps[c->m_lodLevel].cur[i]; }
    static MathVec3 Prev(const CIGrCloth* c, unsigned i) { return c->m_cps[c->m_lodLevel].prev[i]; }

    // Locked particle 0 far from the others, free particles 1 and 2.
    const std::vector<ClothVertex> m_triangle = {{10, 0, 0, 0, 0}, {1, 0, 0, 1, 0}, {0, 0, 1, 0, 1}};
    std::vector<HGrCloth> m_cloths;
    HGrCloth m_cloth = nullptr;
    HGrModel m_model = nullptr;
};

TEST_F(GrClothTest, LongFrameRunsOneStepAndDropsTheRest) {
    CIGrCloth* cloth = Make(m_triangle, {0, 1, 2});
    const MathVec3 gravity = {0, 0, -9};
    Update(0.1f, gravity);
    EXPECT_EQ(cloth->m_timeLeft, 0);
    // One step from rest: the particle moved by force x step^2 once.
    EXPECT_NEAR(Cur(cloth, 1).z, -9 * GR_CLOTH_STEP * GR_CLOTH_STEP, 1e-6);
    EXPECT_EQ(Cur(cloth, 0).x, 10); // the locked particle stays on its group
    // The next frame steps (nothing was left over) and leaves the rest of a step to count down.
    Update(0.01f, gravity);
    const float z = Cur(cloth, 1).z;
    EXPECT_NEAR(cloth->m_timeLeft, GR_CLOTH_STEP - 0.01f, 1e-6);
    Update(0.01f, gravity);
    EXPECT_EQ(Cur(cloth, 1).z, z);
}

TEST_F(GrClothTest, AnchorJumpMovesClothWithoutVelocity) {
    CIGrCloth* cloth = Make(m_triangle, {0, 1, 2});
    Update(GR_CLOTH_STEP);
    struct Case {
        float jump;
        bool carried; // beyond 40 units the whole cloth moves with the anchor
    };
    for (const Case& c : {Case{50, true}, Case{10, false}}) {
        const MathVec3 before = Cur(cloth, 1);
        const float anchorX = cloth->m_anchor.m[0][3];
        Place(m_model, {anchorX + c.jump, 0, 0});
        Update(GR_CLOTH_STEP);
        EXPECT_EQ(Cur(cloth, 0).x, 10 + anchorX + c.jump) << c.jump;
        if (c.carried) {
            EXPECT_FLOAT_EQ(Cur(cloth, 1).x, before.x + c.jump);
            EXPECT_EQ(Cur(cloth, 1).x, Prev(cloth, 1).x); // no velocity from the jump
        } else {
            // An ordinary move drags the free particle behind (the reaction against the anchor's motion).
            EXPECT_LT(Cur(cloth, 1).x, before.x);
        }
    }
}

TEST_F(GrClothTest, SwitchOffDrawsAndSimulatesNothing) {
    CIGrCloth* cloth = Make(m_triangle, {0, 1, 2}, GR_CLOTH_DOUBLE_SIDED);
    EXPECT_EQ(cloth->GetVertexCount(), 6u);
    EXPECT_EQ(cloth->GetIndexCount(), 6u);
    GrClothSetEnabled(0);
    EXPECT_EQ(cloth->GetVertexCount(), 0u);
    EXPECT_EQ(cloth->GetIndexCount(), 0u);
    Update(0.1f, {0, 0, -9});
    EXPECT_EQ(cloth->m_reset, 1u);
    EXPECT_EQ(Cur(cloth, 1).z, 0);
}

TEST_F(GrClothTest, SphereColliderPushesToItsSurface) {
    CIGrCloth* cloth = Make(m_triangle, {0, 1, 2});
    const MathVec3 centre = {0.5f, 0, 0}, axis = {0, 0, 1};
    GrClothAddCollider(m_cloth, GR_CLOTH_SPHERE, 0, &centre, &axis, 1);
    Update(GR_CLOTH_STEP);
    // Particle 1 started 0.5 from the centre; particle 2 (distance about 1.1) is outside and stays.
    const MathVec3 p = Cur(cloth, 1);
    EXPECT_NEAR(p.x - 0.5f, 1, 0.01);
    EXPECT_EQ(p.y, 0);
    EXPECT_EQ(p.z, 0);
    EXPECT_EQ(Cur(cloth, 2).z, 1);
}

TEST_F(GrClothTest, CollidersByType) {
    struct Case {
        unsigned type;
        MathVec3 centre, axis;
        MathVec3 expected; // where free particle 1, at (1, 0, 0), ends
    };
    const Case cases[] = {
        {GR_CLOTH_PLANE, {2, 0, 0}, {1, 0, 0}, {2, 0, 0}},          // behind the plane: onto it
        {GR_CLOTH_PLANE, {0, 0, 0}, {1, 0, 0}, {1, 0, 0}},          // on the free side: untouched
        {GR_CLOTH_HALF_CYLINDER, {0, 0, -1}, {0, 0, 1}, {2, 0, 0}}, // inside radius 2: to its surface
        {GR_CLOTH_HALF_CYLINDER, {0, 0, 1}, {0, 0, 1}, {1, 0, 0}},  // behind the half-cylinder's start
    };
    for (const Case& c : cases) {
        CIGrCloth* cloth = Make(m_triangle, {0, 1, 2});
        GrClothAddCollider(m_cloth, c.type, 0, &c.centre, &c.axis, 2);
        Update(GR_CLOTH_STEP, {0, 0, 0}, 8);
        EXPECT_NEAR(Cur(cloth, 1).x, c.expected.x, 0.01) << c.type;
        EXPECT_NEAR(Cur(cloth, 1).z, c.expected.z, 0.01) << c.type;
    }
}

TEST_F(GrClothTest, ConstraintsPullTowardsRestLength) {
    struct Case {
        float rest;
        float distance; // between particles 1 and 2 after one pass
    };
    // Particles 1 and 2 start 2 apart. The square-root-free pass moves each by k = a (f / 2L - L) / 2.
    for (const Case& c : {Case{1, 0.8f}, Case{2, 2}, Case{0, 0}}) {
        CIGrCloth* cloth = Make({{10, 0, 0, 0, 0}, {0, 0, 0, 0, 0}, {2, 0, 0, 0, 0}}, {0, 1, 2});
        const uint16_t pair[2] = {1, 2};
        ASSERT_EQ(GrClothSetConstraints(m_cloth, 0, 1, pair, &c.rest), 1u);
        Update(GR_CLOTH_STEP, {0, 0, 0}, 1);
        EXPECT_NEAR(Cur(cloth, 2).x - Cur(cloth, 1).x, c.distance, 0.01) << c.rest;
        EXPECT_NEAR(Cur(cloth, 2).x + Cur(cloth, 1).x, 2, 1e-5) << c.rest; // symmetric about the midpoint
    }
}

TEST_F(GrClothTest, ConstraintsKeptSorted) {
    CIGrCloth* cloth = Make(m_triangle, {0, 1, 2});
    const uint16_t pairs[6] = {2, 1, 1, 2, 1, 0};
    const float rests[3] = {3, 2, 1};
    ASSERT_EQ(GrClothSetConstraints(m_cloth, 0, 3, pairs, rests), 1u);
    const auto& constraints = cloth->m_cps[0].constraints;
    EXPECT_EQ(constraints[0].restLength, 1);
    EXPECT_EQ(constraints[1].restLength, 2);
    EXPECT_EQ(constraints[2].restLength, 3);
}

TEST_F(GrClothTest, LevelSwitchKeepsAndRebuildsParticles) {
    std::vector<ClothVertex> square = {{10, 0, 0, 0, 0}, {1, 0, 0, 0, 0}, {0, 0, 1, 0, 0}, {0, 0, 0, 0, 0}};
    CIGrCloth* cloth = Make(square, {0, 1, 2, 1, 3, 2});
    const float weights[3] = {0.5f, 0.25f, 0.25f};
    const uint16_t parents[3] = {1, 2, 0};
    ASSERT_EQ(GrClothSetLowLod(m_cloth, 3, 3, std::vector<uint16_t>{0, 1, 2}.data(), weights, parents), 1u);
    Update(GR_CLOTH_STEP, {0, 0, -9});
    const MathVec3 p1 = Cur(cloth, 1);
    GrClothSetLod(m_cloth, 1);
    EXPECT_EQ(cloth->m_lodLevel, 1u);
    EXPECT_EQ(Cur(cloth, 1).z, p1.z); // the first particles are kept
    EXPECT_EQ(cloth->GetVertexCount(), 3u);
    Update(GR_CLOTH_STEP, {0, 0, -9});
    const MathVec3 q1 = Cur(cloth, 1), q2 = Cur(cloth, 2), q0 = Cur(cloth, 0);
    GrClothSetLod(m_cloth, 0);
    EXPECT_EQ(cloth->m_lodLevel, 0u);
    EXPECT_EQ(Cur(cloth, 1).z, q1.z);
    const MathVec3 rebuilt = Cur(cloth, 3);
    EXPECT_FLOAT_EQ(rebuilt.x, 0.5f * q1.x + 0.25f * q2.x + 0.25f * q0.x);
    EXPECT_FLOAT_EQ(rebuilt.z, 0.5f * q1.z + 0.25f * q2.z + 0.25f * q0.z);
    EXPECT_FLOAT_EQ(Prev(cloth, 3).z,
                    0.5f * Prev(cloth, 1).z + 0.25f * Prev(cloth, 2).z + 0.25f * Prev(cloth, 0).z);
    GrClothSetLod(m_cloth, 5); // clamped to the reduced level
    EXPECT_EQ(cloth->m_lodLevel, 1u);
    // The model engine's switch: any nonzero value is the reduced level.
    GrClothSetReduced(m_cloth, 0);
    EXPECT_EQ(cloth->m_lodLevel, 0u);
    GrClothSetReduced(m_cloth, 8);
    EXPECT_EQ(cloth->m_lodLevel, 1u);
}

TEST_F(GrClothTest, ReducedSwitchKeepsAClothWithoutReducedLevelFull) {
    CIGrCloth* cloth = Make(m_triangle, {0, 1, 2});
    GrClothSetReduced(m_cloth, 1);
    EXPECT_EQ(cloth->m_lodLevel, 0u);
}

TEST_F(GrClothTest, OutputBlendsStepsAndPacksBothSides) {
    CIGrCloth* cloth = Make(m_triangle, {0, 1, 2}, GR_CLOTH_DOUBLE_SIDED | GR_CLOTH_NORMALIZE);
    Update(GR_CLOTH_STEP, {0, -9, 0});
    Update(GR_CLOTH_STEP / 2, {0, -9, 0}); // half way to the next step
    Update(GR_CLOTH_STEP / 2, {0, -9, 0});
    Update(GR_CLOTH_STEP / 2, {0, -9, 0});
    ASSERT_NEAR(cloth->m_timeLeft, GR_CLOTH_STEP / 2, 1e-6);
    GrMatrix identity;
    GrMatrixIdentity(&identity);
    float vertices[6 * 8];
    uint16_t indices[6];
    uint32_t transformed = 0;
    cloth->Output(6, vertices, 0x105, 6, indices, &identity, nullptr, &transformed, 0);
    EXPECT_EQ(transformed, 1u);
    const float* v1 = &vertices[8];
    EXPECT_NEAR(v1[1], (Prev(cloth, 1).y + Cur(cloth, 1).y) / 2, 1e-5);
    EXPECT_EQ(v1[6], 1); // texture coordinates of vertex 1
    const float* back1 = &vertices[(3 + 1) * 8];
    EXPECT_EQ(back1[1], v1[1]);
    for (int k = 3; k < 6; ++k) EXPECT_EQ(back1[k], 0 - v1[k]);
    EXPECT_NEAR(v1[3] * v1[3] + v1[4] * v1[4] + v1[5] * v1[5], 1, 0.03); // normalised
    EXPECT_EQ((std::vector<uint16_t>(indices, indices + 6)), (std::vector<uint16_t>{0, 1, 2, 5, 4, 3}));
    EXPECT_EQ(vertices[0], 10); // the locked vertex on its group
}

TEST_F(GrClothTest, ModelFileDataRefused) {
    const uint32_t transform = 0;
    const std::vector<ClothVertex> v = m_triangle;
    const uint16_t good[3] = {0, 1, 2}, past[3] = {0, 1, 3};
    const uint32_t group1 = 1;
    struct Case {
        const char* name;
        unsigned texSets, vertexCount, indexCount;
        const uint16_t* indices;
        unsigned locked;
        const uint32_t* groups;
    };
    const Case cases[] = {
        {"triangle index", 1, 3, 3, past, 1, nullptr},
        {"index count", 1, 3, 2, good, 1, nullptr},
        {"vertex group", 1, 3, 3, good, 1, &group1},
        {"locked count", 1, 3, 3, good, 4, nullptr},
        {"no group for the anchor", 1, 3, 3, good, 0, nullptr},
        {"texture sets", 5, 3, 3, good, 1, nullptr},
    };
    for (const Case& c : cases) {
        GrLogCapture log;
        EXPECT_FALSE(GrClothCreate(c.texSets, c.vertexCount, &v[0].x, c.indexCount, c.indices, c.locked,
                                   c.groups, 1, nullptr, 1, &transform, 0))
            << c.name;
        EXPECT_EQ(log.Count(LOG_ERROR, "Cloth data refused"), 1u) << c.name;
    }

    CIGrCloth* cloth = Make(m_triangle, {0, 1, 2});
    GrLogCapture log;
    const uint16_t pairs[4] = {1, 2, 2, 3};
    const float rests[2] = {1, 1};
    ASSERT_EQ(GrClothSetConstraints(m_cloth, 0, 1, pairs, rests), 1u);
    EXPECT_EQ(GrClothSetConstraints(m_cloth, 0, 2, pairs, rests), 0u);
    EXPECT_EQ(cloth->m_cps[0].constraints.size(), 1u);                 // the previous set stays
    EXPECT_EQ(GrClothSetConstraints(m_cloth, 1, 1, pairs, rests), 0u); // no reduced level yet
    const float weights[3] = {1, 0, 0};
    const uint16_t badParents[3] = {1, 2, 3}, parents[3] = {1, 2, 0};
    EXPECT_EQ(GrClothSetLowLod(m_cloth, 2, 0, nullptr, weights, badParents), 0u);
    EXPECT_EQ(GrClothSetLowLod(m_cloth, 2, 3, good, weights, parents), 0u);    // triangle past the level
    EXPECT_EQ(GrClothSetLowLod(m_cloth, 0, 0, nullptr, weights, parents), 0u); // fewer than the locked
    EXPECT_EQ(cloth->m_numLodLevels, 1u);
    EXPECT_EQ(GrClothSetSoftLock(m_cloth, 2, weights), 0u); // created without a group per vertex
    EXPECT_EQ(cloth->m_flags & GR_CLOTH_SOFT_LOCK, 0u);
    const MathVec3 centre = {0, 0, 0};
    GrClothAddCollider(m_cloth, 7, 0, &centre, &centre, 1);
    EXPECT_TRUE(cloth->m_colliders.empty());
    GrClothAddCollider(m_cloth, GR_CLOTH_SPHERE, 40, &centre, &centre, 5); // a bone the model lacks
    Update(GR_CLOTH_STEP);
    EXPECT_LT(Cur(cloth, 1).x, 2); // not pushed out to the radius-5 sphere
    EXPECT_EQ(log.Count(LOG_ERROR, "Cloth"), 8u);
}

TEST_F(GrClothTest, SoftLockBlendsTowardsSkinnedPositions) {
    const uint32_t transform = 0;
    const uint32_t groups[3] = {0, 0, 0};
    const std::vector<ClothVertex> v = m_triangle;
    const uint16_t indices[3] = {0, 1, 2};
    m_cloth =
        GrClothCreate(1, 3, &v[0].x, 3, indices, 1, groups, 1, nullptr, 1, &transform, GR_CLOTH_SOFT_LOCK);
    ASSERT_TRUE(m_cloth);
    CIGrCloth* cloth = IGrClothFromHandle(m_cloth);
    const float weights[2] = {1, 0};
    ASSERT_EQ(GrClothSetSoftLock(m_cloth, 2, weights), 1u);
    EXPECT_EQ(GrClothSetSoftLock(m_cloth, 3, weights), 0u);
    cloth->m_cps[0].cur[1] = cloth->m_cps[0].prev[1] = {5, 5, 5};
    cloth->m_cps[0].cur[2] = cloth->m_cps[0].prev[2] = {7, 7, 7};
    GrMatrix identity;
    GrMatrixIdentity(&identity);
    float vertices[3 * 8];
    uint16_t out[3];
    uint32_t transformed = 0;
    cloth->Output(3, vertices, 0x105, 3, out, &identity, nullptr, &transformed, 0);
    EXPECT_EQ(vertices[8], 1);  // weight 1: the skinned rest position
    EXPECT_EQ(vertices[16], 7); // weight 0: the simulated one
    HandleClose(m_cloth);
}

} // namespace
