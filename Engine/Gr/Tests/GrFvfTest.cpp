// GrFvfTest.cpp: vertex formats: sizes, packing of tangent frames, every specialised conversion against the
// component-by-component road on random vertices, the conversion's rules (copies, forced transforms, zero
// fills, group bytes), the texture-coordinate transform and the position rows of the back ends.
#include "Engine/Gr/DdiServiceLocal.h"
#include "Engine/Gr/GrFvfLocal.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

namespace {

constexpr unsigned MATRICES = 4;

GrMatrix Matrix(std::mt19937& rng) {
    std::uniform_real_distribution<float> value(-2, 2);
    GrMatrix m;
    for (auto& row : m.m)
        for (float& v : row) v = value(rng);
    m.flags = GR_MATRIX_ROTATION | GR_MATRIX_SCALE;
    return m;
}

// count random vertices of fvf: floats in [-1, 1], group values below MATRICES with high bits set (only the
// low byte may count), random diffuse and packed words.
std::vector<uint8_t> RandomVertices(std::mt19937& rng, uint32_t fvf, unsigned count) {
    std::vector<uint8_t> bytes(GrFvfGetVertexSize(fvf) * count);
    std::uniform_real_distribution<float> value(-1, 1);
    uint8_t* at = bytes.data();
    auto floats = [&](unsigned n) {
        for (unsigned i = 0; i < n; ++i, at += 4) {
            const float f = value(rng);
            memcpy(at, &f, 4);
        }
    };
    auto word = [&](uint32_t w) {
        memcpy(at, &w, 4);
        at += 4;
    };
    for (unsigned v = 0; v < count; ++v) {
        if (fvf & GR_FVF_POSITION) floats(3);
        if (fvf & GR_FVF_GROUP) word((uint32_t)(rng() % MATRICES) | 0x5a00);
        if (fvf & GR_FVF_NORMAL) floats(3);
        if (fvf & GR_FVF_DIFFUSE) word((uint32_t)rng());
        if (fvf & GR_FVF_TANGENT) floats(3);
        if (fvf & GR_FVF_BITANGENT) floats(3);
        if (fvf & GR_FVF_TANGENT_FRAME) {
            for (unsigned i = 0; i < 3; ++i) word((uint32_t)rng() & 0xffffff);
        }
        for (unsigned set = 0; set < 8; ++set)
            if (fvf & (0x100u << set)) floats(2);
    }
    return bytes;
}

class GrFvfFastPathTest : public ::testing::TestWithParam<unsigned> {};

TEST_P(GrFvfFastPathTest, MatchesTheGeneralRoad) {
    const GrFvfFastPath& path = GrFvfGetFastPaths()[GetParam()];
    SCOPED_TRACE(::testing::Message() << std::hex << "0x" << path.destFvf << " <- 0x" << path.sourceFvf
                                      << " transform " << path.transform);
    EXPECT_EQ(GrFvfFindFastPath(path.destFvf, path.sourceFvf, path.transform), &path);
    std::mt19937 rng(GetParam() + 1);
    constexpr unsigned COUNT = 37;
    GrMatrix matrices[MATRICES];
    for (GrMatrix& m : matrices) m = Matrix(rng);
    const std::vector<uint8_t> source = RandomVertices(rng, path.sourceFvf, COUNT);
    const unsigned stride = GrFvfGetVertexSize(path.destFvf);
    std::vector<uint8_t> fast(stride * COUNT, 0xcd), general(stride * COUNT, 0xee);
    ConvertFvf(fast.data(), 0, path.destFvf, source.data(), path.sourceFvf, COUNT, matrices, path.transform);
    GrFvfConvertGeneral(general.data(), path.destFvf, source.data(), path.sourceFvf, COUNT, matrices,
                        path.transform);
    EXPECT_EQ(memcmp(fast.data(), general.data(), fast.size()), 0);
}

INSTANTIATE_TEST_SUITE_P(All, GrFvfFastPathTest, ::testing::Range(0u, GR_FVF_FAST_PATHS));

TEST(GrFvf, VertexSizes) {
    struct Case {
        uint32_t fvf;
        unsigned size, storage;
    };
    static const Case s_cases[] = {
        {0x001, 12, 12},
        {0x07f, 68, 68},    // every component below the texture sets
        {0xff00, 64, 64},   // eight sets
        {0xffff0080, 0, 0}, // bits without data
        {0x501, 28, 36},    // sets 0 and 2: the storage size counts the gap
        {GR_FVF_TEXCOORDS(3) | 1, 36, 36},
    };
    for (const Case& c : s_cases) {
        SCOPED_TRACE(c.fvf);
        EXPECT_EQ(GrFvfGetVertexSize(c.fvf), c.size);
        EXPECT_EQ(GrFvfGetStorageSize(c.fvf), c.storage);
    }
    uint32_t fvf;
    unsigned size;
    GrFvfCompose(1, 2, 3, &fvf, &size);
    EXPECT_EQ(fvf, 0x307u);
    EXPECT_EQ(size, 44u);
    GrFvfCompose(0, 0, 1, &fvf, &size);
    EXPECT_EQ(fvf, 0x001u);
}

TEST(GrFvf, PacksDirectionsIntoBytes) {
    struct Case {
        float x, y, z;
        uint32_t packed;
    };
    static const Case s_cases[] = {
        {0, 0, 1, 0x008080ff},
        {1, -1, 0, 0x00ff0080},
        {-1, -1, -1, 0x00000000},
        {1, 1, 1, 0x00ffffff}, // 1.0 stays below 256
    };
    for (const Case& c : s_cases) EXPECT_EQ(GrFvfPackVector(c.x, c.y, c.z), c.packed) << c.x << c.y << c.z;
}

TEST(GrFvf, CountZeroAndSameFormat) {
    std::mt19937 rng(3);
    const std::vector<uint8_t> source = RandomVertices(rng, 0x7ff, 5);
    const unsigned stride = GrFvfGetVertexSize(0x7ff);
    std::vector<uint8_t> dest(source.size() + 2 * stride, 0xab);
    // Count 0 writes nothing, by a specialised loop, the general road or the copy.
    ConvertFvf(dest.data(), 1, 0x005, source.data(), 0x001, 0, nullptr, 0);
    ConvertFvf(dest.data(), 1, 0x00d, source.data(), 0x001, 0, nullptr, 0);
    ConvertFvf(dest.data(), 1, 0x7ff, source.data(), 0x7ff, 0, nullptr, 0);
    for (uint8_t b : dest) ASSERT_EQ(b, 0xab);
    // Same format without a transform: the exact bytes, at the first vertex asked for.
    ConvertFvf(dest.data(), 2, 0x7ff, source.data(), 0x7ff, 5, nullptr, 0);
    EXPECT_EQ(memcmp(dest.data() + 2 * stride, source.data(), source.size()), 0);
    EXPECT_EQ(dest[2 * stride - 1], 0xab);
}

// Vertices of position, group, normal (10 floats, the group as a word).
struct PosGroupNormal {
    float p[3];
    uint32_t group;
    float n[3];
};

TEST(GrFvf, DroppedGroupForcesTheTransformByGroupByte) {
    GrMatrix m[2];
    GrMatrixIdentity(&m[0]);
    m[0].m[0][3] = 10; // translation only: positions move, normals do not
    GrMatrixIdentity(&m[1]);
    m[1].m[0][0] = 0;
    m[1].m[0][1] = -1;
    m[1].m[1][0] = 1;
    m[1].m[1][1] = 0; // a quarter turn about z
    m[1].flags = GR_MATRIX_ROTATION;
    const PosGroupNormal source[2] = {{{1, 2, 3}, 0x100, {1, 0, 0}}, {{1, 2, 3}, 0x301, {1, 0, 0}}};
    float dest[2][6];
    EXPECT_EQ(GrFvfFindFastPath(0x005, 0x007, 1), &GrFvfGetFastPaths()[2]);
    ConvertFvf(dest, 0, 0x005, source, 0x007, 2, m, 0);
    const float expected[2][6] = {{11, 2, 3, 1, 0, 0}, {-2, 1, 3, 0, 1, 0}};
    for (unsigned v = 0; v < 2; ++v)
        for (unsigned i = 0; i < 6; ++i) EXPECT_EQ(dest[v][i], expected[v][i]) << v << " " << i;
}

TEST(GrFvf, GeneralRoadFillsAndCarries) {
    // 0x001 -> 0x00d: normals and diffuse zero; 0x105 -> 0x705: sets 1 and 2 zero; tangent frames under a
    // transform stay as they were; a frame built from a source without all three vectors is zero.
    const float position[3] = {1, 2, 3};
    float out[8];
    memset(out, 0xff, sizeof(out));
    ConvertFvf(out, 0, 0x00d, position, 0x001, 1, nullptr, 0);
    const float zeroNormal[7] = {1, 2, 3, 0, 0, 0, 0};
    EXPECT_EQ(memcmp(out, zeroNormal, sizeof(zeroNormal)), 0);

    const float withSet[8] = {1, 2, 3, 0, 0, 1, 0.25f, 0.5f};
    float sets[12];
    ConvertFvf(sets, 0, 0x705, withSet, 0x105, 1, nullptr, 0);
    const float expectedSets[12] = {1, 2, 3, 0, 0, 1, 0.25f, 0.5f, 0, 0, 0, 0};
    EXPECT_EQ(memcmp(sets, expectedSets, sizeof(sets)), 0);

    GrMatrix turn = {};
    turn.m[0][1] = -1;
    turn.m[1][0] = 1;
    turn.m[2][2] = 1;
    struct Framed {
        float p[3];
        uint32_t frame[3];
    };
    const Framed framed = {{1, 0, 0}, {0x123456, 0x808080, 0xffffff}};
    Framed moved;
    ConvertFvf(&moved, 0, 0x041, &framed, 0x041, 1, &turn, 1);
    EXPECT_EQ(moved.p[0], 0);
    EXPECT_EQ(moved.p[1], 1);
    EXPECT_EQ(memcmp(moved.frame, framed.frame, sizeof(framed.frame)), 0);

    const float positionNormal[6] = {0, 0, 0, 0, 0, 1};
    Framed partial;
    ConvertFvf(&partial, 0, 0x041, positionNormal, 0x005, 1, nullptr, 0);
    EXPECT_EQ(partial.frame[0], 0u);
    EXPECT_EQ(partial.frame[2], 0u);

    // Packing after the transform: the normal (1, 0, 0) turned to (0, 1, 0).
    const float full[12] = {0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -1, 0};
    ConvertFvf(&partial, 0, 0x041, full, 0x035, 1, &turn, 1);
    EXPECT_EQ(partial.frame[0], GrFvfPackVector(0, 1, 0));
    EXPECT_EQ(partial.frame[1], GrFvfPackVector(0, 0, 1));
    EXPECT_EQ(partial.frame[2], GrFvfPackVector(1, 0, 0));
}

TEST(GrFvf, TextureCoordinateTransformByFlags) {
    struct Case {
        uint32_t flags;
        float m0, m1, m3, m4, m5, m7;
        float u, v;
    };
    // Vertex (u, v) = (1, 2) in set 1 of a 0x301 vertex.
    static const Case s_cases[] = {
        {0, 2, 3, 0, 4, 5, 0, 1, 2},                          // no flags, no translation: untouched
        {0, 2, 3, 0.5f, 4, 5, -1, 1.5f, 1},                   // translation only
        {GR_MATRIX_SCALE, 2, 3, 0.5f, 4, 5, -1, 2.5f, 9},     // scale: m0 u and m5 v
        {GR_MATRIX_ROTATION, 2, 3, 0.5f, 4, 5, -1, 8.5f, 13}, // the full 2 x 2
    };
    for (const Case& c : s_cases) {
        SCOPED_TRACE(c.flags);
        GrMatrix m = {};
        m.m[0][0] = c.m0;
        m.m[0][1] = c.m1;
        m.m[0][3] = c.m3;
        m.m[1][0] = c.m4;
        m.m[1][1] = c.m5;
        m.m[1][3] = c.m7;
        m.flags = c.flags;
        float vertices[2][7] = {{0, 0, 0, 7, 7, 1, 2}, {0, 0, 0, 7, 7, 1, 2}};
        GrFvfTransformTexCoords(vertices, 1, 0x301, 1, 1, &m);
        EXPECT_EQ(vertices[1][5], c.u);
        EXPECT_EQ(vertices[1][6], c.v);
        EXPECT_EQ(vertices[1][3], 7); // set 0 untouched
        EXPECT_EQ(vertices[0][5], 1); // vertex 0 untouched
    }
}

TEST(GrFvf, PositionRowsByWholeGroupValue) {
    const PosGroupNormal vertices[2] = {{{1, 2, 3}, 0, {}}, {{1, 2, 3}, 1, {}}};
    const float rows[2][4] = {{1, 0, 0, 0.5f}, {0, 0, 2, 1}};
    float out[2];
    DdiFvfTransformPositions(out, vertices, 0x007, 2, rows[0]);
    EXPECT_EQ(out[0], 1.5f);
    EXPECT_EQ(out[1], 7);
}

TEST(GrFvfDeathTest, CallerMistakesAssert) {
    const float source[4] = {};
    float dest[4];
    GrMatrix m;
    GrMatrixIdentity(&m);
    EXPECT_DEATH(ConvertFvf(dest, 0, 0x003, source, 0x003, 1, &m, 1),
                 "!transform \\|\\| !\\(destFvf & GR_FVF_GROUP\\)");
    EXPECT_DEATH(GrFvfTransformTexCoords(dest, 0, 0x001, 0, 1, &m), "texCoord < GR_FVF_TEXCOORD_COUNT");
}

} // namespace
