// Model vertex formats: building, conversion to the graphics format, the vertex writer, the texture
// coordinate comparison and the triangle area.
#include "Engine/Model/MdlFvf.h"
#include "Engine/Gr/GrFvf.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

// Position is 0x1, the group 0x2, normals 0x4, each texture set one bit from 0x10 up, tangents
// 0x1000 and bitangents 0x2000. The fourth case adds up as 0x1 + 0x4 + 0x30 + 0x3000 = 0x3035.
TEST(MdlFvf, BuildsTheGeosetFormat) {
    struct Case {
        unsigned normals, tangents, bitangents, force, sets, groups;
        uint32_t fvf;
    };
    const Case cases[] = {
        {1, 0, 0, 0, 1, 1, 0x15},   // one group: no blend-group component
        {1, 0, 0, 0, 1, 2, 0x17},   // two groups get one
        {1, 0, 0, 1, 1, 1, 0x17},   // forced
        {1, 1, 1, 0, 2, 1, 0x3035}, // tangent frame, two sets
        {0, 0, 0, 0, 0, 1, 0x1},
    };
    for (const Case& c : cases) {
        unsigned size = 0;
        EXPECT_EQ(MdlFvfBuild(c.normals, c.tangents, c.bitangents, c.force, c.sets, c.groups, &size), c.fvf)
            << c.fvf;
        // The size returned is that of a vertex in the graphics format, so it has to change
        // together with MdlFvfToGr.
        EXPECT_EQ(size, GrFvfGetVertexSize(MdlFvfToGr(c.fvf))) << c.fvf;
    }
}

TEST(MdlFvf, ConvertsToTheGraphicsFormat) {
    // The low four bits stay, the eight texture set bits move up by four, and the tangent bits
    // come down below them: 0x3FFF becomes 0xF + 0x30 + 0xFF00 = 0xFF3F.
    const uint32_t cases[][2] = {
        {0x1037, 0x317}, {0x1, 0x1},       {0xF, 0xF}, {0x2000, GR_FVF_BITANGENT},
        {0xFF0, 0xFF00}, {0x3FFF, 0xFF3F},
    };
    for (const auto& [model, graphics] : cases) EXPECT_EQ(MdlFvfToGr(model), graphics) << model;
}

// A vertex of 0x317: position 0, group 12, normal 16, tangent 28, set 0 at 40, set 1 at 48; 56 bytes.
TEST(MdlFvf, WritesEachComponentAtItsGraphicsOffset) {
    const uint32_t fvf = MdlFvfToGr(0x1037);
    const unsigned stride = GrFvfGetVertexSize(fvf);
    ASSERT_EQ(stride, 56u);
    const MathVec3 positions[2] = {{1, 2, 3}, {4, 5, 6}};
    const MathVec3 normals[2] = {{0, 0, -1}, {0, 1, 0}};
    const MathVec3 tangents[2] = {{1, 0, 0}, {0, 0, 1}};
    const float set0[4] = {0.25f, 0.5f, 0.75f, 1};
    const float set1[4] = {2, 3, 4, 5};
    // Each set has its own array of u, v pairs, so four floats serve two vertices.
    const float* sets[2] = {set0, set1};
    // One vertex in each group gives vertex 0 group 0 and vertex 1 group 1.
    const unsigned perGroup[2] = {1, 1};
    MdlVertexSources sources;
    sources.positions = positions;
    sources.normals = normals;
    sources.tangents = tangents;
    sources.texCoords = sets;
    sources.groupCount = 2;
    sources.vertsPerGroup = perGroup;
    // The fill is not zero, so a component that was never written cannot pass for group 0.
    std::vector<uint8_t> vertices(2 * stride, 0xEE);
    MdlFvfWriteVertices(vertices.data(), fvf, stride, 2, sources);

    const auto f = [&](unsigned vertex, unsigned at) {
        float value;
        memcpy(&value, vertices.data() + vertex * stride + at, 4);
        return value;
    };
    const auto u = [&](unsigned vertex, unsigned at) {
        uint32_t value;
        memcpy(&value, vertices.data() + vertex * stride + at, 4);
        return value;
    };
    EXPECT_EQ(f(1, 0), 4);
    EXPECT_EQ(f(1, 8), 6);
    EXPECT_EQ(u(0, 12), 0u);
    EXPECT_EQ(u(1, 12), 1u);
    EXPECT_EQ(f(1, 20), 1); // normal y
    EXPECT_EQ(f(1, 36), 1); // tangent z
    EXPECT_EQ(f(0, 40), 0.25f);
    EXPECT_EQ(f(1, 44), 1); // set 0 v
    EXPECT_EQ(f(1, 52), 5); // set 1 v
}

TEST(MdlFvf, GroupIndicesStopAtTheVertexCount) {
    const uint32_t fvf = GR_FVF_POSITION | GR_FVF_GROUP;
    const unsigned stride = 16;
    const MathVec3 positions[4] = {};
    struct Case {
        std::vector<unsigned> perGroup;
        std::vector<uint32_t> groups; // of the 4 vertices; ~0 untouched
    };
    // Group sizes are used up in order until the vertices run out. {3, 3} covers six vertices, but
    // only four exist, so group 1 gets one. {2} covers too few, and the last two keep the 0xFF
    // fill, which reads as ~0.
    const Case cases[] = {
        {{3, 3}, {0, 0, 0, 1}},
        {{1, 1, 1, 1, 1}, {0, 1, 2, 3}},
        {{2}, {0, 0, ~0u, ~0u}},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> vertices(5 * stride, 0xFF); // one vertex more than written
        MdlVertexSources sources;
        sources.positions = positions;
        sources.groupCount = (unsigned)c.perGroup.size();
        sources.vertsPerGroup = c.perGroup.data();
        MdlFvfWriteVertices(vertices.data(), fvf, stride, 4, sources);
        for (unsigned v = 0; v < 4; ++v) {
            uint32_t group;
            memcpy(&group, vertices.data() + v * stride + 12, 4);
            EXPECT_EQ(group, c.groups[v]) << v;
        }
        // Byte 76 is the group field of the fifth vertex, where a writer running past the count
        // would leave its index.
        EXPECT_EQ(vertices[4 * stride + 12], 0xFF);
    }
}

TEST(MdlFvf, TexCoordsCompareWithinAQuarterOfAHundredth) {
    const uint32_t fvf = GR_FVF_POSITION | GR_FVF_TEXCOORDS(2);
    const unsigned stride = GrFvfGetVertexSize(fvf);
    struct Case {
        unsigned component; // 0 u, 1 v of set 0; 2 u, 3 v of set 1
        float delta;
        unsigned equal;
    };
    // The limit lies between 1/256 and 1/128, in either direction and for both sets. These steps
    // from 0.5 are exact in binary, so rounding does not decide a case.
    const Case cases[] = {
        {0, 0, 1},           {0, 1.0f / 256, 1}, {0, 1.0f / 128, 0}, {1, -1.0f / 256, 1},
        {1, -1.0f / 128, 0}, {3, 1.0f / 128, 0}, {2, 1.0f / 256, 1},
    };
    for (const Case& c : cases) {
        std::vector<float> a(stride / 4, 0.5f), b(stride / 4, 0.5f);
        // The first three floats are the position, so component 0 is float 3 and component 3 is
        // float 6, the last of the seven.
        b[3 + c.component] += c.delta;
        EXPECT_EQ(MdlFvfCompareTexCoords(fvf, stride, a.data(), b.data()), c.equal)
            << c.component << " " << c.delta;
    }    // Without texture sets nothing tells two vertices apart, however far their positions lie.
    const uint32_t bare = GR_FVF_POSITION | GR_FVF_NORMAL | GR_FVF_TANGENT;
    const std::vector<float> a(GrFvfGetVertexSize(bare) / 4, 0.0f), b(a.size(), 9.0f);
    EXPECT_EQ(MdlFvfCompareTexCoords(bare, GrFvfGetVertexSize(bare), a.data(), b.data()), 1u);
}

// The second triangle has perpendicular sides of 3 along z and 4 along y, so its area is 12 / 2 =
// 6. For the collinear points the cross product of such small whole numbers is exactly 0, which
// allows the exact comparison.
TEST(MdlFvf, TriangleAreaIsHalfTheCrossProduct) {
    EXPECT_FLOAT_EQ(MdlTriangleArea({0, 0, 0}, {2, 0, 0}, {0, 2, 0}), 2);
    EXPECT_FLOAT_EQ(MdlTriangleArea({1, 1, 1}, {1, 1, 4}, {1, 5, 1}), 6);
    EXPECT_EQ(MdlTriangleArea({0, 0, 0}, {1, 1, 1}, {2, 2, 2}), 0); // collinear
}
