// GrTransformTest.cpp: the transform stacks: each operation undone by its inverse on random matrices (and
// the projection's inverse stack kept in step), the push and slot rules, and the argument checks.
#include "Engine/Gr/GrTransformLocal.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>

namespace {

// Checks the transform stacks by running operations on them and comparing the current matrix, its
// flags or the points it moves with values worked out by hand. The stacks are shared state reached
// by transform number, so the tests set a transform to the identity before working on it and match
// their pushes with pops. An operation multiplies on the right of the current matrix, so the last
// one called is the first to act on a point. Failed argument checks are tested with EXPECT_DEATH,
// which runs the call in a child process and leaves this process's stacks as they were.
constexpr float PI = 3.14159265f;

// Takes the largest absolute difference over the 12 elements, so one bound covers the whole
// matrix. The flags are not compared.
float Worst(const GrMatrix& a, const GrMatrix& b) {
    float worst = 0;
    for (unsigned i = 0; i < 3; ++i) {
        for (unsigned j = 0; j < 4; ++j) worst = fmaxf(worst, fabsf(a.m[i][j] - b.m[i][j]));
    }
    return worst;
}

// The projection times its inverse stack's matrix, against the identity.
float InverseError() {
    GrMatrix product, identity;
    // The inverse is read from its own stack and not computed here, so an operation that updated
    // just one of the two stacks would show up as an error.
    GrMatrixMultiply(&product, *GrTransformGetMatrix(GR_TRANSFORM_PROJECTION),
                     GrTransformInverseProjection());
    GrMatrixIdentity(&identity);
    return Worst(product, identity);
}

MathVec3 UnitAxis(std::mt19937& rng) {
    std::uniform_real_distribution<float> d(-1, 1);
    // Adding 2 keeps z at 1 or more, so the vector cannot come near zero length before it is
    // normalised.
    MathVec3 axis = {d(rng), d(rng), d(rng) + 2};
    MathNormalize(&axis);
    return axis;
}

// A random start: a rotation, a uniform scale and a translation (a frustum first on the projection).
void RandomStart(unsigned transform, std::mt19937& rng) {
    std::uniform_real_distribution<float> d(-1, 1);
    GrTransformSetIdentity(transform);
    if (transform == GR_TRANSFORM_PROJECTION) {
        // The edges stay within 0.2 of -1 and 1, so the rectangle cannot collapse or turn over,
        // and the depth below stays between 50 and 150.
        const MathRect rect = {-1 + 0.2f * d(rng), -1 + 0.2f * d(rng), 1 + 0.2f * d(rng), 1 + 0.2f * d(rng)};
        GrTransformFrustum(transform, &rect, 100 + 50 * d(rng));
    }
    const MathVec3 axis = UnitAxis(rng), offset = {5 * d(rng), 5 * d(rng), 5 * d(rng)};
    GrTransformRotate(transform, 3 * d(rng), &axis);
    // The factor lies between 0.5 and 2.5. It has to be positive, since the world and projection
    // transforms refuse other scales.
    GrTransformScaleUniform(transform, 1.5f + d(rng));
    GrTransformTranslate(transform, &offset);
}

// One row of the table: run receives the transform to work on and the generator, and has to leave
// the push depth as it found it.
struct InverseCase {
    const char* label;
    std::function<void(unsigned, std::mt19937&)> run; // an operation and then its inverse
    bool toIdentity;                                  // the pair ends at the identity, not the start
};

const InverseCase INVERSE_CASES[] = {
    {"translate",
     [](unsigned t, std::mt19937&) {
         // Since operations multiply on the right, M x X x X^-1 gives M again whatever the random
         // start M was. The cases that return to the start rely on this.
         const MathVec3 o = {1, -2, 3}, back = {-1, 2, -3};
         GrTransformTranslate(t, &o);
         GrTransformTranslate(t, &back);
     },
     false},
    {"rotate",
     [](unsigned t, std::mt19937& rng) {
         const MathVec3 axis = UnitAxis(rng);
         GrTransformRotate(t, 0.7f, &axis);
         GrTransformRotate(t, -0.7f, &axis);
     },
     false},
    {"scale",
     [](unsigned t, std::mt19937&) {
         // The factors are powers of two, so their reciprocals are exact in floating point.
         const MathVec3 s = {2, 0.5f, 4}, back = {0.5f, 2, 0.25f};
         GrTransformScale(t, &s);
         GrTransformScale(t, &back);
     },
     false},
    {"scale offset",
     [](unsigned t, std::mt19937&) {
         // The pair maps p to s x p + o, so the way back scales by 1/s and offsets by -o/s: -1/2,
         // -2/2 and -3/4.
         const MathVec3 s = {2, 2, 4}, o = {1, 2, 3}, back = {0.5f, 0.5f, 0.25f}, backO = {-0.5f, -1, -0.75f};
         GrTransformScaleOffset(t, &s, &o);
         GrTransformScaleOffset(t, &back, &backO);
     },
     false},
    {"basis",
     [](unsigned t, std::mt19937&) {
         const float c = cosf(0.3f), s = sinf(0.3f);
         // Each row holds three rotation elements and then the translation, here (1, 2, 3).
         const float r0[4] = {c, -s, 0, 1}, r1[4] = {s, c, 0, 2}, r2[4] = {0, 0, 1, 3};
         // The inverse basis: transposed, with translation -(R^T t).
         const float i0[4] = {c, s, 0, -(c * 1 + s * 2)}, i1[4] = {-s, c, 0, -(-s * 1 + c * 2)},
                     i2[4] = {0, 0, 1, -3};
         GrTransformMultiplyBasis(t, r0, r1, r2);
         GrTransformMultiplyBasis(t, i0, i1, i2);
     },
     false},
    {"look-at",
     [](unsigned t, std::mt19937&) {
         const MathVec3 eye = {1, 2, 3}, target = {4, 0, 7}, up = {0, 1, 0};
         GrTransformLookAt(t, &eye, &target, &up);
         // Undo with the basis of the look-at's inverse, read from a scratch transform.
         GrTransformSetIdentity(GR_TRANSFORM_TEXTURE);
         GrTransformLookAt(GR_TRANSFORM_TEXTURE, &eye, &target, &up);
         GrMatrix inverse;
         // A look-at made from the identity is a rotation and a translation, which is what a rigid
         // inverse needs. Using the texture transform as scratch is possible because the cases run
         // on the world and projection transforms; it loses its former matrix.
         GrTransformRigidInverse(&inverse, *GrTransformGetMatrix(GR_TRANSFORM_TEXTURE));
         GrTransformMultiplyBasis(t, inverse.m[0], inverse.m[1], inverse.m[2]);
     },
     false},
    {"map-rect",
     [](unsigned t, std::mt19937&) {
         // The sizes give the scales, 6/2 = 3 and 2/4 = 0.5, and the centres (1, 2) and (4, 2)
         // give the offset (3, 0).
         const MathRect from = {0, 0, 2, 4}, to = {1, 1, 7, 3};
         const MathVec2 one = {1, 1}, none = {0, 0};
         GrTransformMapRect(t, &from, &to, &one, &none, 0);
         // kx 3, ky 0.5, dx 3, dy 0: back with the unit rectangle, the reciprocal scales and offsets.
         const MathRect unit = {0, 0, 1, 1};
         const MathVec2 scale = {1.0f / 3, 2}, offset = {-1, 0};
         // Mapping the unit rectangle to itself adds no scale or offset, so just the two vectors
         // act. They undo x -> 3x + 3 with x/3 - 1, and y -> 0.5y with 2y.
         GrTransformMapRect(t, &unit, &unit, &scale, &offset, 0);
     },
     false},
    {"pop-inverse",
     [](unsigned t, std::mt19937& rng) {
         // Push, move by X, pop inverse: X^-1; moving by X again leaves the identity.
         const MathVec3 axis = UnitAxis(rng), o = {2, 3, -1};
         GrTransformPush(t);
         GrTransformRotate(t, 0.9f, &axis);
         GrTransformTranslate(t, &o);
         // Balances the push as well. The random start cancels out of the result, which is why
         // this case is compared with the identity.
         GrTransformPopInverse(t);
         GrTransformRotate(t, 0.9f, &axis);
         GrTransformTranslate(t, &o);
     },
     true},
};

TEST(GrTransform, EachOperationUndoneByItsInverse) {
    // A fixed seed makes a failing round repeatable.
    std::mt19937 rng(105);
    for (unsigned transform : {(unsigned)GR_TRANSFORM_WORLD, (unsigned)GR_TRANSFORM_PROJECTION}) {
        for (const InverseCase& c : INVERSE_CASES) {
            for (unsigned round = 0; round < 20; ++round) {
                RandomStart(transform, rng);
                // Has to be a copy: operations can edit the current slot in place, so a pointer
                // would follow the changes.
                GrMatrix expected = *GrTransformGetMatrix(transform);
                if (c.toIdentity) GrMatrixIdentity(&expected);
                c.run(transform, rng);
                // The bound leaves room for rounding in matrices that mix offsets of up to 5 with
                // scales and, on the projection, a frustum.
                EXPECT_LT(Worst(*GrTransformGetMatrix(transform), expected), 2e-3f)
                    << c.label << " on " << transform;
                if (transform == GR_TRANSFORM_PROJECTION) {
                    EXPECT_LT(InverseError(), 2e-3f) << c.label;
                }
            }
        }
    }
}

TEST(GrTransform, PushLimitAndSlotRules) {
    GrTransformSetIdentity(GR_TRANSFORM_WORLD);
    // 29 pushes reach the limit. This counts from depth 0, so a push left over from another test
    // would make the loop itself fail.
    for (unsigned i = 0; i < 29; ++i) GrTransformPush(GR_TRANSFORM_WORLD);
    EXPECT_DEATH(GrTransformPush(GR_TRANSFORM_WORLD), "m_pushIndex != PUSH_COUNT");
    // A push-pop is refused at the limit too, although it would end at the same depth.
    EXPECT_DEATH(GrTransformPushPop(GR_TRANSFORM_WORLD, 1), "m_pushIndex != PUSH_COUNT");
    // The refused calls ran in child processes, so exactly 29 pushes are left to undo here.
    GrTransformPop(GR_TRANSFORM_WORLD, 29);

    // After a push a translation writes a new slot; a second one edits that slot in place.
    const GrMatrix* saved = GrTransformGetMatrix(GR_TRANSFORM_WORLD);
    GrTransformPush(GR_TRANSFORM_WORLD);
    const MathVec3 step = {1, 2, 3};
    GrTransformTranslate(GR_TRANSFORM_WORLD, &step);
    const GrMatrix* moved = GrTransformGetMatrix(GR_TRANSFORM_WORLD);
    // Comparing addresses and not values shows which slot is in use: the new matrix sits right
    // after the saved one, and the saved one keeps its translation of 0.
    EXPECT_EQ(moved, saved + 1);
    EXPECT_EQ(saved->m[0][3], 0.0f);
    GrTransformTranslate(GR_TRANSFORM_WORLD, &step);
    EXPECT_EQ(GrTransformGetMatrix(GR_TRANSFORM_WORLD), moved);
    // Two steps of 3 along z add up in the same slot.
    EXPECT_EQ(moved->m[2][3], 6.0f);
    EXPECT_EQ(GrTransformPop(GR_TRANSFORM_WORLD, 1), 1u);
    EXPECT_EQ(GrTransformGetMatrix(GR_TRANSFORM_WORLD), saved);

    // Identity after three operations and no push is slot 1 again.
    const MathVec3 z = {0, 0, 1};
    GrTransformRotate(GR_TRANSFORM_WORLD, 1, &z);
    GrTransformScaleUniform(GR_TRANSFORM_WORLD, 2);
    GrTransformRotate(GR_TRANSFORM_WORLD, 1, &z);
    GrTransformSetIdentity(GR_TRANSFORM_WORLD);
    EXPECT_EQ(GrTransformGetMatrix(GR_TRANSFORM_WORLD), saved);

    // A push-pop of 1 returns to the matrix the last push saved and keeps the depth.
    GrTransformPush(GR_TRANSFORM_WORLD);
    // The rotation goes to a new slot because of the push, so the saved matrix is still intact for
    // the push-pop to return to.
    GrTransformRotate(GR_TRANSFORM_WORLD, 1, &z);
    GrTransformPushPop(GR_TRANSFORM_WORLD, 1);
    EXPECT_EQ(GrTransformGetMatrix(GR_TRANSFORM_WORLD), saved);
    EXPECT_EQ(GrTransformPop(GR_TRANSFORM_WORLD, 1), 1u);
    // The pushes are used up by now, so there is no saved matrix to go back to. A count of 0 is
    // refused by a check of its own.
    EXPECT_DEATH(GrTransformPop(GR_TRANSFORM_WORLD, 1), "m_pushIndex >= popCount");
    EXPECT_DEATH(GrTransformPop(GR_TRANSFORM_WORLD, 0), "popCount");
}

TEST(GrTransform, RotationAndFlags) {
    GrTransformSetIdentity(GR_TRANSFORM_WORLD);
    const MathVec3 z = {0, 0, 1};
    // A positive angle about z turns +x towards -y, so (1, 0, 0) lands on (0, -1, 0).
    GrTransformRotate(GR_TRANSFORM_WORLD, PI / 2, &z);
    float p[3] = {1, 0, 0};
    GrTransformPoints(GR_TRANSFORM_WORLD, 0, 1, p);
    EXPECT_NEAR(p[0], 0, 1e-6f);
    EXPECT_NEAR(p[1], -1, 1e-6f);
    EXPECT_NEAR(p[2], 0, 1e-6f);
    // The second argument selects the inverse direction, and the points are overwritten in place.
    GrTransformPoints(GR_TRANSFORM_WORLD, 1, 1, p); // and back
    EXPECT_NEAR(p[0], 1, 1e-6f);
    EXPECT_NEAR(p[1], 0, 1e-6f);
    // Transforming points leaves the flags alone, and a rotation sets no scale bit.
    EXPECT_EQ(GrTransformGetMatrix(GR_TRANSFORM_WORLD)->flags, GR_MATRIX_ROTATION);

    struct Case {
        const char* label;
        std::function<void()> op;
        uint32_t flags;
    };
    // A translation sets no flag, and equal factors set just the scale bit. The frustum's
    // rectangle runs from -1 to 2 in x, so its centre is off the axis and shear is added; the
    // ortho rectangle is centred and has none.
    const MathVec3 uniform = {2, 2, 2}, stretched = {1, 2, 1}, offset = {1, 1, 1};
    const Case cases[] = {
        {"translate", [&] { GrTransformTranslate(GR_TRANSFORM_WORLD, &offset); }, 0},
        {"uniform scale", [&] { GrTransformScale(GR_TRANSFORM_WORLD, &uniform); }, GR_MATRIX_SCALE},
        {"stretch", [&] { GrTransformScale(GR_TRANSFORM_WORLD, &stretched); },
         GR_MATRIX_SCALE | GR_MATRIX_NON_UNIFORM_SCALE},
        {"frustum off centre",
         [&] {
             const MathRect rect = {-1, -1, 2, 1};
             GrTransformFrustum(GR_TRANSFORM_WORLD, &rect, 10);
         },
         GR_MATRIX_SCALE | GR_MATRIX_NON_UNIFORM_SCALE | GR_MATRIX_SHEAR},
        {"ortho",
         [&] {
             const MathRect rect = {-1, -1, 1, 1};
             GrTransformOrthoOffCenter(GR_TRANSFORM_WORLD, &rect, 10);
         },
         GR_MATRIX_ORTHO | GR_MATRIX_SCALE | GR_MATRIX_NON_UNIFORM_SCALE},
    };
    for (const Case& c : cases) {
        // Starting again from the identity makes the flags those of one operation alone.
        GrTransformSetIdentity(GR_TRANSFORM_WORLD);
        c.op();
        EXPECT_EQ(GrTransformGetMatrix(GR_TRANSFORM_WORLD)->flags, c.flags) << c.label;
    }
}

TEST(GrTransform, ScaleSignRules) {
    const MathVec3 negative = {-1, 1, 1};
    struct Case {
        unsigned transform;
        bool uniform;
        const char* death; // null: accepted
    };
    // The two texture transforms differ: both take a negative factor on one axis, but a uniform
    // negative scale is accepted for the first and refused for the second.
    const Case cases[] = {
        {GR_TRANSFORM_TEXTURE, false, nullptr},     {GR_TRANSFORM_TEXTURE2, false, nullptr},
        {GR_TRANSFORM_WORLD, false, "scale.x > 0"}, {GR_TRANSFORM_PROJECTION, false, "scale.x > 0"},
        {GR_TRANSFORM_TEXTURE, true, nullptr},      {GR_TRANSFORM_TEXTURE2, true, "scale > 0"},
        {GR_TRANSFORM_WORLD, true, "scale > 0"},
    };
    for (const Case& c : cases) {
        // The reset is part of the operation, so the same lambda serves in the child process of a
        // death check and directly in this one.
        auto op = [&] {
            GrTransformSetIdentity(c.transform);
            if (c.uniform) {
                GrTransformScaleUniform(c.transform, -1);
            } else {
                GrTransformScale(c.transform, &negative);
            }
        };
        if (c.death) {
            EXPECT_DEATH(op(), c.death) << c.transform;
        } else {
            op();
            EXPECT_EQ(GrTransformGetMatrix(c.transform)->m[0][0], -1.0f) << c.transform;
        }
    }
    const MathVec3 two = {2, 2, 2};
    EXPECT_DEATH(GrTransformScale(GR_TRANSFORM_VIEW, &two), "transform != GR_TRANSFORM_VIEW");
    // The upper bound is exclusive, so 10000 itself is refused.
    EXPECT_DEATH(GrTransformScaleUniform(GR_TRANSFORM_WORLD, 10000), "scale < 10000.0f");
    EXPECT_DEATH(GrTransformSetIdentity(GR_TRANSFORMS), "transform < GR_TRANSFORMS");
    const MathVec3 longAxis = {0, 0, 1.1f};
    // The squared length is 1.21, which is 0.21 away from 1 where less than 0.02 is allowed. The
    // brackets are escaped because the text is matched as a regular expression.
    EXPECT_DEATH(GrTransformRotate(GR_TRANSFORM_WORLD, 1, &longAxis), "fabs\\(magSq - 1.0f\\) < 0.02f");
}

} // namespace

TEST(GrTransform, PopRelativeExpressesTheSavedMatrixInTheCurrentOnesSpace) {
    // A point placed by the saved matrix E lands where the relative matrix places it seen from the matrix C
    // that was current: C x (C^-1 x E) = E.
    GrTransformSetIdentity(GR_TRANSFORM_WORLD);
    const MathVec3 z = {0, 0, 1}, offset = {10, 0, 0}, move = {0, 5, 0};
    // E turns after it moves: the origin goes to (10, 0, 0) and the quarter turn takes it to (0,
    // -10, 0).
    GrTransformRotate(GR_TRANSFORM_WORLD, PI / 2, &z);
    GrTransformTranslate(GR_TRANSFORM_WORLD, &offset); // E
    float world[3] = {0, 0, 0};
    GrTransformPoints(GR_TRANSFORM_WORLD, 0, 1, world);
    ASSERT_NEAR(std::fabs(world[1]), 10, 1e-5f); // turned onto the y axis
    GrTransformPush(GR_TRANSFORM_WORLD);
    // The push comes first so that this reset writes a new slot and E stays saved below it.
    GrTransformSetIdentity(GR_TRANSFORM_WORLD);
    GrTransformTranslate(GR_TRANSFORM_WORLD, &move); // C
    GrTransformPopRelative(GR_TRANSFORM_WORLD);
    float p[3] = {0, 0, 0};
    GrTransformPoints(GR_TRANSFORM_WORLD, 0, 1, p);
    EXPECT_NEAR(p[0], world[0], 1e-5f);
    // C moves by 5 along y, so seen from C the point lies 5 lower: -10 becomes -15.
    EXPECT_NEAR(p[1], world[1] - 5, 1e-5f);
    EXPECT_NEAR(p[2], world[2], 1e-5f);
}

TEST(GrTransform, InvertUndoesRotationUniformScaleAndTranslation) {
    // A texture layer's placement: moved, turned, scaled; its inverse brings every point back.
    GrTransformSetIdentity(GR_TRANSFORM_TEXTURE);
    const MathVec3 z = {0, 0, 1}, offset = {3, -2, 0};
    GrTransformTranslate(GR_TRANSFORM_TEXTURE, &offset);
    GrTransformRotate(GR_TRANSFORM_TEXTURE, 0.7f, &z);
    // The scale acts first on a point: (10, 5, -1) becomes (2.5, 1.25, -0.25) before it is turned
    // and moved.
    GrTransformScaleUniform(GR_TRANSFORM_TEXTURE, 0.25f);
    float p[3] = {10, 5, -1};
    GrTransformPoints(GR_TRANSFORM_TEXTURE, 0, 1, p);
    GrTransformInvert(GR_TRANSFORM_TEXTURE);
    // Works on the output of the first call, so p should be back at its starting values.
    GrTransformPoints(GR_TRANSFORM_TEXTURE, 0, 1, p);
    EXPECT_NEAR(p[0], 10, 1e-4f);
    EXPECT_NEAR(p[1], 5, 1e-4f);
    EXPECT_NEAR(p[2], -1, 1e-4f);
    // Inverting twice returns to the start; the stack's saved matrices stay as they were.
    GrTransformPush(GR_TRANSFORM_TEXTURE);
    const GrMatrix saved = *GrTransformGetMatrix(GR_TRANSFORM_TEXTURE);
    GrTransformInvert(GR_TRANSFORM_TEXTURE);
    GrTransformInvert(GR_TRANSFORM_TEXTURE);
    EXPECT_LT(Worst(*GrTransformGetMatrix(GR_TRANSFORM_TEXTURE), saved), 1e-4f);
    GrTransformPop(GR_TRANSFORM_TEXTURE, 1);
    // Exactly 0 is expected, unlike the bound above: the saved slot was not written, so no
    // rounding can have reached it.
    EXPECT_EQ(Worst(*GrTransformGetMatrix(GR_TRANSFORM_TEXTURE), saved), 0);
}

TEST(GrTransform, InvertOfNothingIsZerosAndNonUniformScaleAsserts) {
    // A layer scaled by a zero setting: zeros, never infinities.
    GrTransformSetIdentity(GR_TRANSFORM_TEXTURE);
    GrTransformScaleUniform(GR_TRANSFORM_TEXTURE, 0);
    GrTransformInvert(GR_TRANSFORM_TEXTURE);
    const GrMatrix& m = *GrTransformGetMatrix(GR_TRANSFORM_TEXTURE);
    // The translation column is covered too, so every point maps to the origin.
    for (const auto& row : m.m)
        for (float v : row) EXPECT_EQ(v, 0.0f);
    GrTransformSetIdentity(GR_TRANSFORM_WORLD);
    const MathVec3 stretch = {1, 2, 1};
    // The stretch sets the non-uniform flag, and Invert refuses by the flags and not by looking at
    // the elements.
    GrTransformScale(GR_TRANSFORM_WORLD, &stretch);
    EXPECT_DEATH(GrTransformInvert(GR_TRANSFORM_WORLD),
                 "!\\(flags & \\(GR_MATRIX_NON_UNIFORM_SCALE \\| GR_MATRIX_SHEAR\\)\\)");
}

TEST(GrTransform, ProjectionScaleIsDepthOverEachAxisFactor) {
    // A frustum of half extents 2 by 1 at depth 10: x reaches 0.2 and y 0.1 per unit of depth.
    GrTransformSetIdentity(GR_TRANSFORM_PROJECTION);
    const MathRect rect = {-2, -1, 2, 1};
    GrTransformFrustum(GR_TRANSFORM_PROJECTION, &rect, 10);
    float scale[2];
    GrTransformGetProjectionScale(scale);
    // The half extents over the depth: 2/10 and 1/10.
    EXPECT_FLOAT_EQ(scale[0], 0.2f);
    EXPECT_FLOAT_EQ(scale[1], 0.1f);
    // Leaves the shared projection without this frustum for whatever test runs next.
    GrTransformSetIdentity(GR_TRANSFORM_PROJECTION);
}
