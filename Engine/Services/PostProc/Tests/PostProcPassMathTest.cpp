// Surface sizes, constant encodings, the inverse projection, the pyramid viewports and the grid.
#include "Engine/Services/PostProc/PostProcPassMath.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Runs the pass arithmetic on fixed inputs and compares the results with values worked out
// beforehand, without creating a device. ExpectVec4 holds four floats to within 0.00001 and names
// the component that misses. Matrix inverses are checked by multiplying back to the identity,
// while the singular result, the grid's far corner and the sampled indices must match exactly.
void ExpectVec4(const float* got, float x, float y, float z, float w, const char* what) {
    const float want[4] = {x, y, z, w};
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(got[i], want[i], 1e-5f) << what << " [" << i << "]";
}

TEST(PostProcPassMathTest, SlotSizes) {
    // The odd back buffer shows that halves and quarters drop the remainder: 1281 x 721 gives 640
    // x 360 and 320 x 180.
    struct Case {
        unsigned slot, width, height;
    } const cases[] = {
        {0, 1281, 721}, {1, 1281, 721}, {2, 640, 360},  {3, 640, 360},  {4, 320, 180},
        {5, 320, 180},  {6, 1281, 721}, {7, 1281, 721}, {8, 1281, 721},
    };
    for (const Case& c : cases) {
        const PostProcDims dims = PostProcGetDims(1281, 721, c.slot);
        EXPECT_EQ(dims.width, c.width) << c.slot;
        EXPECT_EQ(dims.height, c.height) << c.slot;
    }
    float inv[4];
    PostProcDimsInv(PostProcGetDims(3, 2, POST_SURFACE_QUARTER_A), inv); // 0 x 0: no division
    ExpectVec4(inv, 0.0f, 0.0f, 0.0f, 0.0f, "empty quarter");
    PostProcDimsInv({4, 2}, inv);
    ExpectVec4(inv, 0.25f, 0.5f, 0.0f, 0.0f, "4 x 2");
}

TEST(PostProcPassMathTest, ConstantEncodings) {
    float v[4], w[4];
    PostProcBloomAmount(0.0f, v);
    ExpectVec4(v, 0.008f, 0.008f, 0.008f, 0.008f, "bloom 0");
    PostProcBloomAmount(1.0f, v);
    ExpectVec4(v, 0.988f, 0.988f, 0.988f, 0.988f, "bloom 1");
    // The expected 0.498 is 0.008 + 0.98 * 0.5, on the same straight line as the two bloom values.
    PostProcSaturation(0.5f, v);
    ExpectVec4(v, 0.498f, 0.498f, 0.498f, 0.498f, "saturation");
    const float rgb[3] = {1.0f, 0.25f, 0.0f};
    PostProcTintColour(rgb, 0.5f, v, w);
    ExpectVec4(v, 1.0f, 0.25f, 0.0f, 0.5f, "tint");
    ExpectVec4(w, 0.0f, 0.75f, 1.0f, 0.5f, "tint complement");
    // The excess of 1.2 over 1 is 0.2: half of it gives the first component, 0.1, and 1 minus it
    // the second, 0.8. The 0.3 comes out last, unchanged.
    PostProcMotionBlurParams(0.3f, 1.2f, v);
    ExpectVec4(v, 0.1f, 0.8f, 0.0f, 0.3f, "motion blur");
    PostProcDistortParams(0.5f, 2.0f, 7.0f, v);
    ExpectVec4(v, 0.5f, 6.2831853f, 7.0f, 0.0f, "distortion");
    PostProcBlurParams({320, 180}, 1.0f, v);
    ExpectVec4(v, 1.0f / 320, 1.0f / 180, 0.0f, 1.0f, "blur");
    PostProcSsaoParams(v);
    ExpectVec4(v, 40.0f, 0.2617994f, 0.9f, 0.0f, "occlusion");
}

TEST(PostProcPassMathTest, InverseOfAProjection) {
    // A perspective projection (rows), as a camera would make it.
    const float zn = 0.5f, zf = 500.0f, q = zf / (zf - zn);
    const float m[16] = {1.2f, 0, 0, 0, 0, 1.8f, 0, 0, 0, 0, q, 1, 0, 0, -zn * q, 0};
    float inv[16];
    PostProcInvertMatrix(m, inv);
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            float sum = 0.0f;
            for (int k = 0; k < 4; ++k) sum += m[r * 4 + k] * inv[k * 4 + c];
            EXPECT_NEAR(sum, r == c ? 1.0f : 0.0f, 1e-4f) << r << "," << c;
        }
    }
    // A full matrix as well, so that no cofactor goes unchecked.
    const float g[16] = {2, 1, 0, 3, 1, 3, 2, 0, 0, 2, 4, 1, 1, 0, 1, 5}; // determinant 23
    PostProcInvertMatrix(g, inv);
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            float sum = 0.0f;
            for (int k = 0; k < 4; ++k) sum += g[r * 4 + k] * inv[k * 4 + c];
            EXPECT_NEAR(sum, r == c ? 1.0f : 0.0f, 1e-4f) << r << "," << c;
        }
    }
}

TEST(PostProcPassMathTest, SingularMatrixGivesZero) {
    // The second row is twice the first, so the determinant is zero.
    const float singular[16] = {1, 2, 3, 4, 2, 4, 6, 8, 0, 0, 1, 0, 0, 0, 0, 1};
    float inv[16];
    // Filled with 9 so that an output left unwritten fails the check for zero.
    for (float& f : inv) f = 9.0f;
    PostProcInvertMatrix(singular, inv);
    for (float f : inv) EXPECT_EQ(f, 0.0f);
}

TEST(PostProcPassMathTest, PyramidViewports) {
    float v[4];
    // The source rectangle lies at the far end in y, from 1 - 270 / 540 = 0.5 to 1, whereas the
    // target viewports below start at 0.
    PostProcHdSourceViewport({960, 540}, 480, 270, v);
    ExpectVec4(v, 0.0f, 0.5f, 0.5f, 1.0f, "source");
    PostProcHdDownViewport({960, 540}, 1920, 1080, v);
    ExpectVec4(v, 0.0f, 0.0f, 1.0f, 1.0f, "first downsample");
    PostProcHdDownViewport({960, 540}, 240, 135, v);
    ExpectVec4(v, 0.0f, 0.0f, 120.0f / 960, 67.0f / 540, "odd height");
    // Doubling the truncated 67 gives 134 rows, not the 135 that the downsample started from.
    PostProcHdUpViewport({960, 540}, 120, 67, v);
    ExpectVec4(v, 0.0f, 0.0f, 0.25f, 134.0f / 540, "upsample");
}

TEST(PostProcPassMathTest, DistortionGrid) {
    std::vector<float> vertices(POSTPROC_GRID_VERTICES * 3);
    std::vector<uint16_t> indices(POSTPROC_GRID_INDICES);
    PostProcBuildGridGeometry(vertices.data(), indices.data());
    // With 40 vertices a side there are 39 x 39 cells of two triangles, and 1521 * 6 = 9126.
    EXPECT_EQ(POSTPROC_GRID_INDICES, 9126u);
    // Vertex 41 is row 1, column 1; vertex 42 the next column.
    ExpectVec4(&vertices[3 * 41], 1.0f / 39, 1.0f / 39, 0.0f, 2.0f / 39, "vertex 41");
    // Vertex 1599 is row 39, column 39, the last one. Exact equality makes sure the grid reaches
    // the border with no rounding gap.
    EXPECT_EQ(vertices[3 * 1599], 1.0f);
    EXPECT_EQ(vertices[3 * 1599 + 1], 1.0f);
    // Each cell is two triangles sharing a diagonal, here 1 to 40. The last cell starts at 38 * 40
    // + 38 = 1558.
    const uint16_t first[6] = {0, 1, 40, 40, 1, 41};
    const uint16_t last[6] = {1558, 1559, 1598, 1598, 1559, 1599};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(indices[i], first[i]);
        EXPECT_EQ(indices[POSTPROC_GRID_INDICES - 6 + i], last[i]);
    }
}

} // namespace
