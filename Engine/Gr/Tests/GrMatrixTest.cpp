// GrMatrixTest.cpp: flags derived from rows, products, translations, the general and the fast inverse, the
// largest scale and the removal of parts.
#include "Engine/Gr/GrMath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace {

// Reads exactly 12 values, row by row with the translation fourth in each row, so a shorter list
// would be read past its end. The flags come from GrMatrixFromRows, not from the caller.
GrMatrix Rows(std::initializer_list<float> values) {
    float rows[3][4];
    auto v = values.begin();
    for (auto& row : rows) {
        for (float& f : row) f = *v++;
    }
    GrMatrix m;
    GrMatrixFromRows(&m, rows[0], rows[1], rows[2]);
    return m;
}

// Compares the twelve elements but not the flags, which the tests check apart. A tolerance of 0
// asks for equal values.
void ExpectMatrixNear(const GrMatrix& actual, const GrMatrix& expected, float tolerance) {
    for (unsigned i = 0; i < 3; ++i) {
        for (unsigned j = 0; j < 4; ++j)
            EXPECT_NEAR(actual.m[i][j], expected.m[i][j], tolerance) << i << "," << j;
    }
}

MathVec3 Apply(const GrMatrix& m, const MathVec3& p) {
    MathVec3 out;
    // Writes y and z by indexing from x, which relies on the three floats of MathVec3 lying next
    // to each other.
    float* o = &out.x;
    for (unsigned i = 0; i < 3; ++i) o[i] = m.m[i][0] * p.x + m.m[i][1] * p.y + m.m[i][2] * p.z + m.m[i][3];
    return out;
}

TEST(GrMatrix, FlagsFromRows) {
    // Roots, so that the squared row lengths are 1.005 and 1.02. The first still counts as
    // unscaled, the second does not.
    const float s1005 = sqrtf(1.005f), s102 = sqrtf(1.02f);
    struct Case {
        const char* label;
        GrMatrix m;
        uint32_t flags;
    };
    const Case cases[] = {
        {"identity", Rows({1, 0, 0, 5, 0, 1, 0, 6, 0, 0, 1, 7}), 0},
        {"1, 1, 1.005", Rows({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, s1005, 0}), 0},
        {"1, 1, 1.02", Rows({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, s102, 0}),
         GR_MATRIX_SCALE | GR_MATRIX_NON_UNIFORM_SCALE},
        {"uniform 2", Rows({2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0}), GR_MATRIX_SCALE},
        {"rotation", Rows({0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0}), GR_MATRIX_ROTATION},
        {"rotated uniform 3", Rows({0, 3, 0, 0, -3, 0, 0, 0, 0, 0, 3, 0}),
         GR_MATRIX_ROTATION | GR_MATRIX_SCALE},
    };
    for (const Case& c : cases) EXPECT_EQ(c.m.flags, c.flags) << c.label;

    GrMatrix m;
    const float rotX[3] = {0, 1, 0}, rotY[3] = {-1, 0, 0};
    GrMatrixFrom2d(&m, rotX, rotY);
    EXPECT_EQ(m.flags, GR_MATRIX_ROTATION);
    EXPECT_EQ(m.m[2][2], 1.0f);
    // The third number of each 2D row is its translation and lands in column 3, so the 1 and 2
    // here reappear as m[0][3] and m[1][3].
    const float scaleX[3] = {2, 0, 1}, scaleY[3] = {0, 1, 2};
    GrMatrixFrom2d(&m, scaleX, scaleY);
    EXPECT_EQ(m.flags, GR_MATRIX_SCALE | GR_MATRIX_NON_UNIFORM_SCALE);
    EXPECT_EQ(m.m[0][3], 1.0f);
    EXPECT_EQ(m.m[1][3], 2.0f);
}

TEST(GrMatrix, MultiplyAndTranslate) {
    const GrMatrix rotate = Rows({0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0}); // (x, y) -> (-y, x)
    const GrMatrix scale = Rows({2, 0, 0, 1, 0, 2, 0, 0, 0, 0, 2, 0});   // 2p + (1, 0, 0)
    GrMatrix product;
    GrMatrixMultiply(&product, rotate, scale); // scale first
    // (1, 0, 0) becomes (3, 0, 0) under scale, then (0, 3, 0) under rotate. In the other order it
    // would give (1, 2, 0).
    const MathVec3 p = Apply(product, {1, 0, 0});
    EXPECT_FLOAT_EQ(p.x, 0);
    EXPECT_FLOAT_EQ(p.y, 3);
    EXPECT_EQ(product.flags, GR_MATRIX_ROTATION | GR_MATRIX_SCALE);

    GrMatrix aliased = rotate;
    // The output is also an input, so the product must not overwrite elements it has yet to read.
    GrMatrixMultiply(&aliased, aliased, scale);
    ExpectMatrixNear(aliased, product, 0);

    GrMatrix rows = rotate;
    // The flags of the rows are taken from the caller and merged with those of the matrix: SHEAR
    // is passed for rows that only scale, and SHEAR comes out.
    GrMatrixPreMultiplyRows(&rows, scale.m[0], scale.m[1], scale.m[2], GR_MATRIX_SHEAR, rows);
    GrMatrix expected;
    GrMatrixMultiply(&expected, scale, rotate);
    ExpectMatrixNear(rows, expected, 0);
    EXPECT_EQ(rows.flags, GR_MATRIX_ROTATION | GR_MATRIX_SHEAR);
    rows = rotate;
    GrMatrixPostMultiplyRows(&rows, rows, scale.m[0], scale.m[1], scale.m[2], GR_MATRIX_SCALE);
    ExpectMatrixNear(rows, product, 0);

    GrMatrix moved;
    GrMatrixPreTranslate(&moved, {1, 2, 3}, rotate); // after: the offset adds to the result
    // rotate takes (1, 0, 0) to (0, 1, 0), and the offset makes it (1, 3, 3). In the second half
    // the offset itself is turned, (1, 2, 3) to (-2, 1, 3).
    MathVec3 q = Apply(moved, {1, 0, 0});
    EXPECT_FLOAT_EQ(q.x, 1);
    EXPECT_FLOAT_EQ(q.y, 3);
    EXPECT_FLOAT_EQ(q.z, 3);
    GrMatrixPostTranslate(&moved, rotate, {1, 2, 3}); // before: the offset is rotated too
    q = Apply(moved, {0, 0, 0});
    EXPECT_FLOAT_EQ(q.x, -2);
    EXPECT_FLOAT_EQ(q.y, 1);
    EXPECT_FLOAT_EQ(q.z, 3);
}

TEST(GrMatrix, InvertCases) {
    struct Case {
        const char* label;
        GrMatrix m, inverse;
    };
    // A matrix with a negative or zero determinant comes back as all zeros, as the mirror and the
    // singular case show. For the scaled one, x' = 2x + 2 turns into x = 0.5x' - 1.
    const Case cases[] = {
        {"mirror", Rows({-1, 0, 0, 3, 0, 1, 0, 0, 0, 0, 1, 0}), Rows({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0})},
        {"diag(2) t(2, 0, 0)", Rows({2, 0, 0, 2, 0, 2, 0, 0, 0, 0, 2, 0}),
         Rows({0.5f, 0, 0, -1, 0, 0.5f, 0, 0, 0, 0, 0.5f, 0})},
        {"singular", Rows({1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0}), Rows({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0})},
        {"rotation", Rows({0, -1, 0, 1, 1, 0, 0, 2, 0, 0, 1, 3}),
         Rows({0, 1, 0, -2, -1, 0, 0, 1, 0, 0, 1, -3})},
    };
    for (const Case& c : cases) {
        GrMatrix m = c.m;
        GrMatrixInvert(&m);
        ExpectMatrixNear(m, c.inverse, 1e-6f);
        // Inversion leaves the flags as they were, even when the result is all zeros.
        EXPECT_EQ(m.flags, c.m.flags) << c.label;
    }
}

TEST(GrMatrix, InverseTimesMatrixIsIdentity) {
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> value(-2.0f, 2.0f);
    GrMatrix identity;
    GrMatrixIdentity(&identity);
    for (unsigned round = 0; round < 200; ++round) {
        float r[3][4];
        for (auto& row : r) {
            for (float& f : row) f = value(rng);
        }
        GrMatrix m;
        GrMatrixFromRows(&m, r[0], r[1], r[2]);
        GrMatrix inverse = m;
        GrMatrixInvert(&inverse);
        // A zero diagonal is taken as the sign of a refused inverse, so no product is formed from
        // it.
        if (inverse.m[0][0] == 0 && inverse.m[1][1] == 0 && inverse.m[2][2] == 0) continue; // mirrored
        GrMatrix product;
        GrMatrixMultiply(&product, inverse, m);
        float worst = 0;
        for (unsigned i = 0; i < 3; ++i) {
            for (unsigned j = 0; j < 4; ++j) worst = fmaxf(worst, fabsf(product.m[i][j] - identity.m[i][j]));
        }
        // Relative to how badly the matrix is conditioned: skip the nearly singular ones.
        if (fabsf(inverse.m[0][0]) + fabsf(inverse.m[1][1]) + fabsf(inverse.m[2][2]) > 100) continue;
        EXPECT_LT(worst, 1e-3f) << round;
    }
}

TEST(GrMatrix, InvertFastMatchesInvert) {
    // A rotation about z by 0.5 with uniform scale 3 and a translation.
    const float c = 3 * cosf(0.5f), s = 3 * sinf(0.5f);
    // The third row needs the 3 as well, since the fast inverse accepts uniform scale only.
    GrMatrix m = Rows({c, -s, 0, 1, s, c, 0, 2, 0, 0, 3, 3});
    GrMatrix general = m, fast = m;
    GrMatrixInvert(&general);
    GrMatrixInvertFast(&fast);
    ExpectMatrixNear(fast, general, 1e-5f);
    EXPECT_EQ(fast.flags, m.flags);

    GrMatrix stretched = Rows({1, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1, 0});
    EXPECT_DEATH(GrMatrixInvertFast(&stretched), "GR_MATRIX_NON_UNIFORM_SCALE");
}

TEST(GrMatrix, LookAlong) {
    GrMatrix m;
    GrMatrixLookAlong(&m, {1, 2, 3}, {0, 0, 1}, {1, 0, 0});
    EXPECT_EQ(m.flags, GR_MATRIX_ROTATION);
    // The origin maps to 0 and the direction to the third axis.
    const MathVec3 at = Apply(m, {1, 2, 3});
    EXPECT_NEAR(at.x, 0, 1e-6f);
    EXPECT_NEAR(at.y, 0, 1e-6f);
    EXPECT_NEAR(at.z, 0, 1e-6f);
    const MathVec3 ahead = Apply(m, {1, 2, 8});
    EXPECT_NEAR(ahead.z, 5, 1e-6f);
    EXPECT_NEAR(ahead.x, 0, 1e-6f);
    EXPECT_NEAR(ahead.y, 0, 1e-6f);
}

TEST(GrMatrix, MaxScaleAndRemove) {
    // Rows that are not unit length but flagged without scale: 1.
    GrMatrix unflagged = Rows({3, 0, 0, 0, 0, 3, 0, 0, 0, 0, 3, 0});
    // With the flags cleared the answer is 1 although the rows have length 3: the function goes by
    // the flags before the rows count.
    unflagged.flags = 0;
    EXPECT_EQ(GrMatrixGetMaxScale(unflagged), 1.0f);
    EXPECT_NEAR(GrMatrixGetMaxScale(Rows({2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0})), 2.0f, 0.01f);
    EXPECT_NEAR(GrMatrixGetMaxScale(Rows({1, 0, 0, 0, 0, 4, 0, 0, 0, 0, 2, 0})), 4.0f, 0.02f);

    const float c = cosf(0.5f), s = sinf(0.5f);
    // The rows have lengths 2, 3 and 4. Removing the rotation leaves these on the diagonal,
    // removing the scale divides each row by its length, and the translation (1, 2, 3) stays
    // unless its own bit is set.
    const GrMatrix source = Rows({2 * c, -2 * s, 0, 1, 3 * s, 3 * c, 0, 2, 0, 0, 4, 3});
    struct Case {
        unsigned mask;
        GrMatrix expected;
        uint32_t flags;
    };
    const Case cases[] = {
        {GR_MATRIX_REMOVE_TRANSLATION, Rows({2 * c, -2 * s, 0, 0, 3 * s, 3 * c, 0, 0, 0, 0, 4, 0}),
         source.flags},
        {GR_MATRIX_REMOVE_ROTATION, Rows({2, 0, 0, 1, 0, 3, 0, 2, 0, 0, 4, 3}),
         GR_MATRIX_SCALE | GR_MATRIX_NON_UNIFORM_SCALE},
        {GR_MATRIX_REMOVE_SCALE, Rows({c, -s, 0, 1, s, c, 0, 2, 0, 0, 1, 3}), GR_MATRIX_ROTATION},
        {GR_MATRIX_REMOVE_ROTATION | GR_MATRIX_REMOVE_SCALE | GR_MATRIX_REMOVE_TRANSLATION,
         Rows({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0}), 0},
    };
    for (const Case& k : cases) {
        GrMatrix m = source;
        // Set by hand, as no removal in the table may clear it: the flags expected below have it
        // added back.
        m.flags |= GR_MATRIX_SHEAR;
        GrMatrixRemove(&m, k.mask);
        ExpectMatrixNear(m, k.expected, 0.02f);
        EXPECT_EQ(m.flags, k.flags | GR_MATRIX_SHEAR) << k.mask;
    }
}

} // namespace
