// GrProcGeoTest.cpp: the shape builders: vertex and index counts, the placed vertices that callers rely on
// (box fan centres, the cylinder's closed seam and texture strip, the disc's rim, the rectangle's
// coordinates), the model builders' single reference, and the argument checks.
#include "Engine/Gr/Tests/GrModelFixture.h"

#include "Engine/Gr/GrGeosetLocal.h"
#include "Engine/Gr/GrProcGeo.h"

#include <cmath>

namespace {

// One vertex as the builders store it: eight floats, 32 bytes, the stride that Data checks. Field
// order matters twice: At lays this struct over the raw vertex bytes, and the box test walks it as
// a float array from x to v.
struct Vertex {
    float x, y, z, nx, ny, nz, u, v;
};

class GrProcGeoTest : public GrModelFixture {
protected:
    // The vertices and indices of geoset, checked to be of the shapes' format.
    static const CIGrGeosetData& Data(HGrGeoset geoset) {
        // The reference points into the geoset, so it is good only until the caller closes the
        // handle. The checks are EXPECT because ASSERT cannot be used in a function that returns a
        // value; on a mismatch the test runs on.
        const CIGrGeosetData& data = *IGrGeosetFromHandle(geoset)->m_data;
        EXPECT_EQ(data.m_fvf, 0x105u);
        EXPECT_EQ(data.m_vertexSize, 32u);
        return data;
    }
    // Does no bounds check, so the tests assert or otherwise check the vertex count before they
    // index.
    static const Vertex& At(const CIGrGeosetData& data, unsigned i) {
        return reinterpret_cast<const Vertex*>(data.m_vertices.Ptr())[i];
    }
    // Reaches the geometry through the model's first submodel and skips the format check that Data
    // makes.
    static const CIGrGeosetData& ModelData(HGrModel model) {
        return *IGrModelFromHandle(model)->m_submodel[0].geoset->m_data;
    }
};

TEST_F(GrProcGeoTest, BoxPlacesFanCentresAndSides) {
    const MathVec3 lo = {0, 0, 0}, hi = {2, 4, 6};
    HGrGeoset box = GrBuildGeosetBox(&lo, &hi);
    const CIGrGeosetData& data = Data(box);
    // Two fans of a centre and four corners give 10 vertices, four sides of four give 16. The
    // indices are 2 * 4 triangles for the fans and 4 * 2 for the sides, 16 * 3 = 48.
    ASSERT_EQ(data.m_vertexCount, 26u);
    ASSERT_EQ(data.m_index.Count(), 48u);
    struct Case {
        unsigned vertex;
        Vertex expected;
    };
    const Case cases[] = {
        {0, {1, 2, 0, 0, 0, -1, 0, 0}},        {5, {1, 2, 6, 0, 0, 1, 0, 1}},
        {3, {2, 4, 0, 0, 0, -1, 0.5f, 0.25f}},  {13, {2, 0, 6, 0, -1, 0, 0.25f, 0.75f}},
        {14, {2, 0, 0, 1, 0, 0, 0.25f, 0.25f}}, {21, {0, 4, 6, 0, 1, 0, 0.75f, 0.75f}},
        {23, {0, 0, 0, -1, 0, 0, 1, 0.25f}},
    };
    for (const Case& c : cases) {
        const Vertex& v = At(data, c.vertex);
        const float* got = &v.x;
        const float* want = &c.expected.x;
        for (int k = 0; k < 8; ++k) EXPECT_EQ(got[k], want[k]) << "vertex " << c.vertex << " field " << k;
    }
    const uint16_t* idx = data.m_index.Ptr();
    // The bottom fan winds 0, 2, 1 and the top one 5, 6, 7, opposite ways round because they face
    // opposite ways. The second fan starts at index 12, and the last side fills 42 to 47 from
    // vertices 22 to 25.
    EXPECT_EQ((std::vector<uint16_t>(idx, idx + 3)), (std::vector<uint16_t>{0, 2, 1}));
    EXPECT_EQ((std::vector<uint16_t>(idx + 12, idx + 15)), (std::vector<uint16_t>{5, 6, 7}));
    EXPECT_EQ((std::vector<uint16_t>(idx + 42, idx + 48)), (std::vector<uint16_t>{22, 23, 24, 24, 23, 25}));
    HandleClose(box);
}

TEST_F(GrProcGeoTest, BoxArgumentsChecked) {
    const MathVec3 flatLo = {0, 0, 1}, flatHi = {1, 1, 1};
    HGrGeoset flat = GrBuildGeosetBox(&flatLo, &flatHi); // a flat box is allowed
    EXPECT_EQ(Data(flat).m_vertexCount, 26u);
    HandleClose(flat);
    // Only x is reversed here, so the x check is the one that must fire. EXPECT_DEATH runs the
    // call in a child process, and the test process carries on.
    const MathVec3 lo = {1, 0, 0}, hi = {0, 1, 1};
    EXPECT_DEATH(GrBuildGeosetBox(&lo, &hi), "maxPoint.x >= minPoint.x");
}

TEST_F(GrProcGeoTest, CylinderClosesItsSeamAndSharesTheStrip) {
    const MathVec2 centre = {5, -3}, zRange = {1, 3}; // radius 1, height 2: N = 0.25
    HGrGeoset cylinder = GrBuildGeosetCylinder(&centre, 1, &zRange, 3);
    const CIGrGeosetData& data = Data(cylinder);
    // Each ring repeats its first vertex: 2 * (1 + 4) for the caps and 4 * 2 for the side make 18,
    // or 4 * rings + 6.
    ASSERT_EQ(data.m_vertexCount, 18u);
    ASSERT_EQ(data.m_index.Count(), 36u);
    // Top ring 1..4, bottom centre 5, bottom ring 6..9, side pairs from 10.
    EXPECT_EQ(At(data, 0).z, 3);
    EXPECT_EQ(At(data, 0).v, 1);
    EXPECT_EQ(At(data, 5).z, 1);
    EXPECT_EQ(At(data, 5).v, 0);
    // The v values follow the way from top centre to bottom centre, 1 + 2 + 1 = 4 long: the top
    // rim is a quarter down at 0.75, the bottom rim at 0.25.
    EXPECT_FLOAT_EQ(At(data, 1).v, 0.75f);
    EXPECT_FLOAT_EQ(At(data, 6).v, 0.25f);
    for (unsigned first : {1u, 6u, 10u}) {
        const unsigned step = first == 10 ? 2 : 1; // side columns come in pairs
        const Vertex& a = At(data, first);
        // The closing vertex lies three columns on. Its position must equal the first one's
        // exactly, not nearly, or the seam could show a crack; it is a vertex of its own because
        // its u is 1.
        const Vertex& b = At(data, first + 3 * step);
        EXPECT_EQ(a.x, b.x) << first;
        EXPECT_EQ(a.y, b.y) << first;
        EXPECT_EQ(a.x, 6);
        EXPECT_EQ(b.u, 1);
    }
    EXPECT_EQ(At(data, 10).nx, 1); // side normals point out of the axis
    EXPECT_EQ(At(data, 11).z, 1);
    const uint16_t* idx = data.m_index.Ptr();
    // The caps' triangles alternate, one of the top and then one of the bottom, for 2 * 3 * 3 = 18
    // indices; the side's quads follow from index 18.
    EXPECT_EQ((std::vector<uint16_t>(idx, idx + 6)), (std::vector<uint16_t>{0, 1, 2, 5, 7, 6}));
    EXPECT_EQ((std::vector<uint16_t>(idx + 18, idx + 24)), (std::vector<uint16_t>{10, 11, 12, 12, 11, 13}));
    HandleClose(cylinder);
    EXPECT_DEATH(GrBuildGeosetCylinder(&centre, 1, &zRange, 2), "rings >= 3");
}

TEST_F(GrProcGeoTest, DiscRimByUvMode) {
    const MathVec3 centre = {1, 2, 3};
    HGrMaterial material = Material(0, 0);
    struct Case {
        unsigned uvMode;
        float centreU, rim1U, rim1V;
    };
    for (const Case& c : {Case{1, 0.5f, 1, 0.5f}, Case{0, 0, 1, 0}}) {
        HGrModel disc = GrBuildModelDisc(&centre, 2, 4, c.uvMode, material);
        const CIGrGeosetData& data = ModelData(disc);
        // Unlike the cylinder's rings, the disc's rim has no repeated vertex: a centre and four
        // rim points.
        ASSERT_EQ(data.m_vertexCount, 5u);
        ASSERT_EQ(data.m_index.Count(), 12u);
        EXPECT_EQ(At(data, 0).u, c.centreU);
        EXPECT_EQ(At(data, 1).u, c.rim1U);
        EXPECT_EQ(At(data, 1).v, c.rim1V);
        EXPECT_EQ(At(data, 1).x, 3);
        EXPECT_EQ(At(data, 4).z, 3);
        // A quarter turn on, y is 2 + 2 = 4; the tolerance allows for rounding in the sine and
        // cosine.
        EXPECT_NEAR(At(data, 2).y, 4, 1e-6);
        const uint16_t* idx = data.m_index.Ptr();
        EXPECT_EQ((std::vector<uint16_t>(idx, idx + 3)), (std::vector<uint16_t>{0, 2, 1}));
        // The last triangle wraps back to rim vertex 1, which closes the disc.
        EXPECT_EQ((std::vector<uint16_t>(idx + 9, idx + 12)), (std::vector<uint16_t>{0, 1, 4}));
        HandleClose(disc);
    }
    EXPECT_DEATH(GrBuildModelDisc(&centre, 1, 2, 0, material), "rings >= 3");
}

TEST_F(GrProcGeoTest, RectTextureCoordinatesByUvSet) {
    const MathRect rect = {-1, -2, 3, 4};
    struct Case {
        unsigned uvSet;
        float uv[8];
    };
    // Set 1 runs from 0 to 1 with v turned over, so the vertex at the greatest y has v 0. Set 0
    // runs from -1 to 1 with v rising along y.
    const Case cases[] = {{1, {0, 1, 0, 0, 1, 1, 1, 0}}, {0, {-1, -1, -1, 1, 1, -1, 1, 1}}};
    for (const Case& c : cases) {
        HGrGeoset geoset = GrBuildGeosetRect(&rect, 7, c.uvSet);
        const CIGrGeosetData& data = Data(geoset);
        ASSERT_EQ(data.m_vertexCount, 4u);
        for (unsigned i = 0; i < 4; ++i) {
            EXPECT_EQ(At(data, i).u, c.uv[2 * i]) << c.uvSet << " " << i;
            EXPECT_EQ(At(data, i).v, c.uv[2 * i + 1]) << c.uvSet << " " << i;
            EXPECT_EQ(At(data, i).z, 7);
        }
        EXPECT_EQ(At(data, 1).y, 4);
        EXPECT_EQ(At(data, 2).x, 3);
        const uint16_t* idx = data.m_index.Ptr();
        EXPECT_EQ((std::vector<uint16_t>(idx, idx + 6)), (std::vector<uint16_t>{0, 1, 2, 2, 1, 3}));
        HandleClose(geoset);
    }
}

TEST_F(GrProcGeoTest, ModelHoldsTheOnlyGeosetReference) {
    // Counted relative to the start, so geosets alive from elsewhere don't disturb the result.
    const unsigned before = IGrGeosetLiveCount();
    const MathRect rect = {0, 0, 1, 1};
    const MathVec2 centre = {0, 0}, zRange = {0, 1};
    HGrMaterial material = Material(0, 0);
    HGrModel rectModel = GrBuildModelRect(&rect, 0, 1, material);
    HGrModel cylinderModel = GrBuildModelCylinder(&centre, 1, &zRange, 8, material);
    EXPECT_EQ(IGrGeosetLiveCount(), before + 2);
    // 4 * 8 + 6 = 38.
    EXPECT_EQ(ModelData(cylinderModel).m_vertexCount, 38u);
    HandleClose(rectModel);
    HandleClose(cylinderModel);
    // The count falls back only if each builder gave up its own reference once the model held the
    // geoset; a handle left open would keep it alive here.
    EXPECT_EQ(IGrGeosetLiveCount(), before);
}

} // namespace
