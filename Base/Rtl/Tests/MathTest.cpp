// MathTest.cpp: rounding and its checks, bit positions, the fast functions' anchors and error bounds,
// geometry, springs.
#include "Base/Rtl/RtlMath.h"
#include "Base/Rtl/RtlVec.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace {

// Copying the bytes with memcpy reads the float's pattern without breaking the aliasing rules,
// which a pointer cast would. The fast functions are checked through it, because their results
// must match bit for bit.
uint32_t Bits(float val) {
    uint32_t bits;
    memcpy(&bits, &val, 4);
    return bits;
}

// The inverse of Bits. It builds inputs from an exponent and mantissa placed by hand, so a test
// can choose the table row it reaches.
float FromBits(uint32_t bits) {
    float val;
    memcpy(&val, &bits, 4);
    return val;
}

TEST(Math, CurvePointAndVectors) {
    const MathVec3 prev = {-10, 4, 0}, cur = {0, 0, 1}, next = {10, 8, 2};
    MathVec3 out;
    MathCurvePoint(0, prev, cur, next, &out);
    EXPECT_EQ(out.x, cur.x);
    EXPECT_EQ(out.y, cur.y);
    MathCurvePoint(1, prev, cur, next, &out);
    EXPECT_FLOAT_EQ(out.x, next.x);
    EXPECT_FLOAT_EQ(out.y, next.y);
    EXPECT_FLOAT_EQ(out.z, next.z);
    // At t = 0.5 the weights on prev, cur and next are -0.09375, 0.6875 and 0.40625. They add up
    // to 1, and y becomes -0.375 + 0 + 3.25 = 2.875.
    MathCurvePoint(0.5f, prev, cur, next, &out); // h = 0.15625
    EXPECT_FLOAT_EQ(out.y, 0.6875f * 0 + (0.15625f - 0.25f) * 4 + (0.15625f + 0.25f) * 8);
    MathVec2 v;
    VecAdd2(&v, {1, 2}, {3, 5});
    EXPECT_EQ(v.x, 4);
    EXPECT_EQ(v.y, 7);
    MathVec2Sub(&v, {1, 2}, {3, 5});
    EXPECT_EQ(v.x, -2);
    EXPECT_EQ(v.y, -3);
    VecNormalize2(&v, {3, 4});
    // The tolerance is 0.4 percent of each component, so an approximate inverse length is accepted
    // here.
    EXPECT_NEAR(v.x, 0.6f, 0.6f * 0.004f);
    EXPECT_NEAR(v.y, 0.8f, 0.8f * 0.004f);
    // Lengths of zero, NaN and infinity must all give the zero vector. The comparison with 0 also
    // rejects NaN, and v still holds about (0.6, 0.8) on the first pass, so an output left
    // unwritten would fail.
    for (MathVec2 bad : {MathVec2{0, 0}, MathVec2{NAN, 1}, MathVec2{INFINITY, 0}}) {
        VecNormalize2(&v, bad);
        EXPECT_EQ(v.x, 0);
        EXPECT_EQ(v.y, 0);
    }
}

} // namespace

TEST(Math, Rounding) {
    struct Case {
        float val;
        int round, ceil, floor;
    };
    // 0.49999997f shows why adding 0.5 and flooring is not enough: the sum lies halfway between
    // two floats and rounds to 1.0f, which would give 1 instead of 0.
    const Case cases[] = {
        {2.5f, 3, 3, 2},        {-2.5f, -3, -2, -3}, // half away from zero
        {0.49999997f, 0, 1, 0},                      // the largest float below one half
        {-0.5f, -1, 0, -1},     {1.0f, 1, 1, 1},     {-1.2f, -1, -1, -2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.val);
        EXPECT_EQ(MathRound(c.val), c.round);
        EXPECT_EQ(MathCeil(c.val), c.ceil);
        EXPECT_EQ(MathFloor(c.val), c.floor);
        // The float forms must agree with the integer forms. For the ceiling of -0.5f either zero
        // passes, because -0.0f compares equal to 0.0f.
        EXPECT_EQ(MathRoundF(c.val), (float)c.round);
        EXPECT_EQ(MathCeilF(c.val), (float)c.ceil);
        EXPECT_EQ(MathFloorF(c.val), (float)c.floor);
    }
}

TEST(Math, UnsignedRounding) {
    struct Case {
        float val;
        unsigned round, ceil, floor;
    };
    // 3999999.5f is exact as a float, since values between 2^21 and 2^22 are spaced 0.25 apart.
    // Rounding must therefore reach 4000000 while the floor stays at 3999999.
    const Case cases[] = {
        {0.0f, 0, 0, 0},
        {0.5f, 1, 1, 0},
        {0.49999997f, 0, 1, 0},
        {2.4f, 2, 3, 2},
        {3999999.5f, 4000000, 4000000, 3999999},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.val);
        EXPECT_EQ(MathRoundUnsigned(c.val), c.round);
        EXPECT_EQ(MathCeilUnsigned(c.val), c.ceil);
        EXPECT_EQ(MathFloorUnsigned(c.val), c.floor);
    }
    // Down to each lower bound.
    EXPECT_EQ(MathRoundUnsigned(-0.5f), 0u);
    // Negative inputs are allowed as long as the result is zero. The signed MathRound takes -0.5f
    // to -1, but the unsigned form takes it to 0.
    EXPECT_EQ(MathRoundUnsigned(-0.2f), 0u);
    EXPECT_EQ(MathCeilUnsigned(-0.9f), 0u);
}

// EXPECT_EXIT runs each statement in a child process, so the assert ends only that child. The exit
// code must be 1 and the failed condition must appear on stderr.
TEST(MathDeathTest, UnsignedRoundingBelowItsBoundAsserts) {
    EXPECT_EXIT(MathRoundUnsigned(-0.6f), testing::ExitedWithCode(1), "val >= -0.5f");
    // The ceiling's bound is exclusive, because -1.0f would give -1, which an unsigned result
    // cannot hold. The rounding bound of -0.5f is inclusive.
    EXPECT_EXIT(MathCeilUnsigned(-1.0f), testing::ExitedWithCode(1), "val > -1");
    EXPECT_EXIT(MathFloorUnsigned(-0.001f), testing::ExitedWithCode(1), "val >= 0");
    // Zero has no set bit, so neither function has a position to return.
    EXPECT_EXIT(MathHighBitPos(0), testing::ExitedWithCode(1), "value");
    EXPECT_EXIT(MathLowBitPos(0), testing::ExitedWithCode(1), "value");
    MathVec2 dims;
    // This rectangle runs from x = 1 back to x = 0, so its width would be negative. The
    // parentheses in the pattern are escaped because it is a regular expression.
    EXPECT_EXIT(MathRectGetDims(&dims, MathRect{1, 0, 0, 1}), testing::ExitedWithCode(1),
                "MathRectIsValid\\(rect\\)");
}

TEST(Math, BitPositions) {
    struct Case {
        uint32_t value;
        unsigned high, low;
    };
    // Positions count from 0 at the lowest bit. 0x00F0 has bits 4 to 7 set, giving 7 and 4, and a
    // single set bit gives the same answer twice.
    const Case cases[] = {
        {1, 0, 0}, {0x80000000, 31, 31}, {0x00F0, 7, 4}, {0xFFFFFFFF, 31, 0}, {0x80000001, 31, 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(MathHighBitPos(c.value), c.high) << c.value;
        EXPECT_EQ(MathLowBitPos(c.value), c.low) << c.value;
    }
}

// The rows the tables must hold, seen through the functions: each input picks one row, and the output's bits
// follow from that row alone.
TEST(Math, FastFunctionsUseTheAnchorRows) {
    struct Case {
        void (*fn)(float*);
        unsigned row;
        uint32_t entry;
    };
    // A row number is the index the input's bits select: the top eight mantissa bits for the
    // reciprocal, and the lowest exponent bit with the top seven mantissa bits for the two root
    // functions.
    const Case cases[] = {
        {MathFastRecip, 0, 0x7F8040},       {MathFastRecip, 1, 0x7E823D},
        {MathFastRecip, 255, 0x002008},     {MathFastRecipSqrt, 0, 0xB450FD},
        {MathFastRecipSqrt, 128, 0x7F017F}, {MathFastRecipSqrt, 255, 0x3504F4},
        {MathFastSqrt, 0, 0x35B99D},        {MathFastSqrt, 128, 0x807FC0},
        {MathFastSqrt, 255, 0xB504F3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "row " << c.row);
        float val;
        uint32_t in, expected;
        if (c.fn == MathFastRecip) {
            in = 0x40000000 | c.row << 15; // 2.0 and up
            // Subtracting the input's exponent inverts the scale, and the unsigned arithmetic may
            // wrap on the way. For row 0, in is 0x40000000 and the result is 0x3EFF8041, about
            // 0.49903.
            expected = c.entry - (in & 0xFF800000) + 0x7E800001;
        } else {
            in = 0x40000000 | c.row << 16; // rows from 128 on have an odd exponent
            // The shift by 24 drops the lowest exponent bit, which the row already covers, and so
            // halves the exponent. Row 128 is 4.0: the square root gives 0x807FC0 + 0x3F800000 =
            // 0x40007FC0, about 2.0078. An entry of 0x800000 or more carries into the exponent
            // field.
            expected = c.fn == MathFastRecipSqrt ? c.entry - ((in >> 24) << 23) + 0x5E800000
                                                 : c.entry + (((in >> 24) + 63) << 23);
        }
        val = FromBits(in);
        c.fn(&val);
        EXPECT_EQ(Bits(val), expected);
    }
    // The names describe neither input: the variables start as 2 and 4 and are overwritten with
    // 1/2 and 1/sqrt(4), both near 0.5. Even powers of two come out inexact, about 0.49903 and
    // 0.49806.
    float half = 2.0f, quarter = 4.0f;
    MathFastRecip(&half);
    MathFastRecipSqrt(&quarter);
    EXPECT_NEAR(half, 0.499f, 0.001f);
    EXPECT_NEAR(quarter, 0.5f, 0.002f);
}

// Every row of every table, over several exponents: the stated relative error bounds.
TEST(Math, FastFunctionsMeetTheirErrorBounds) {
    double worst[3] = {};
    // Exponents whose results stay normal floats.
    for (uint32_t exponent : {1u, 100u, 126u, 127u, 128u, 129u, 200u, 252u}) {
        // The step of 97 is far smaller than a row, which spans 32768 mantissas for the reciprocal
        // and 65536 for the roots, so each row is sampled hundreds of times. The root functions
        // use half their rows for odd exponents and half for even, so the exponent list needs
        // both.
        for (uint32_t mantissa = 0; mantissa < 0x800000; mantissa += 97) {
            float x = FromBits(exponent << 23 | mantissa);
            // The reference is computed in double, so its own rounding is negligible beside the
            // errors measured.
            double d = x;
            float r = x, rs = x, s = x;
            MathFastRecip(&r);
            MathFastRecipSqrt(&rs);
            MathFastSqrt(&s);
            // Each product or quotient would be exactly 1 for a perfect result, so its distance
            // from 1 is the relative error at any magnitude.
            double errors[3] = {std::fabs(r * d - 1.0), std::fabs(rs * std::sqrt(d) - 1.0),
                                std::fabs(s / std::sqrt(d) - 1.0)};
            for (int i = 0; i < 3; ++i) worst[i] = std::fmax(worst[i], errors[i]);
        }
    }
    // The limits leave little room. At 2.0 the reciprocal is already off by about 0.00195, and at
    // 4.0 both root functions are off by about 0.0039.
    EXPECT_LT(worst[0], 0.002);
    EXPECT_LT(worst[1], 0.004);
    EXPECT_LT(worst[2], 0.004);
    // The mask 0xFF800000 in the anchor formula includes the sign bit, so a negative input keeps
    // its sign. Here that gives about -0.24951.
    float negative = -4.0f;
    MathFastRecip(&negative);
    EXPECT_NEAR(negative, -0.25f, 0.0005f);
}

TEST(Math, Vectors) {
    // A zero vector must stay zero. Dividing by its length would give NaN, which would fail these
    // comparisons.
    MathVec3 v{0, 0, 0};
    MathNormalize(&v);
    EXPECT_EQ(v.x, 0.0f);
    EXPECT_EQ(v.y, 0.0f);
    EXPECT_EQ(v.z, 0.0f);
    MathVec2 w;
    // This form is held to float precision, while MathVec3Normalize below is allowed an error of
    // about half a percent.
    MathNormalize(&w, MathVec2{3, 4});
    EXPECT_FLOAT_EQ(w.x, 0.6f);
    EXPECT_FLOAT_EQ(w.y, 0.8f);

    MathVec3 n;
    MathVec3Normalize(&n, MathVec3{0, 3, 4});
    EXPECT_NEAR(n.y, 0.6f, 0.003f);
    EXPECT_NEAR(n.z, 0.8f, 0.004f);

    MathVec3 c;
    // The x axis crossed with the y axis gives +z, which fixes the order of the operands. Swapping
    // them would give -1.
    MathVec3Cross(&c, MathVec3{1, 0, 0}, MathVec3{0, 1, 0});
    EXPECT_EQ(c.z, 1.0f);
    MathVec3Sub(&c, MathVec3{1, 2, 3}, MathVec3{3, 2, 1});
    EXPECT_EQ(c.x, -2.0f);
    EXPECT_EQ(c.z, 2.0f);

    // The functions take and return pointers, so these checks compare addresses. That is how a tie
    // between a and b can show which one was chosen.
    float a = 1.0f, b = 1.0f, big = 2.0f;
    EXPECT_EQ(MathMax(&a, &b), &b); // the second when equal
    EXPECT_EQ(MathMin(&a, &b), &b);
    EXPECT_EQ(MathMax(&big, &a), &big);
    EXPECT_EQ(MathMin(&big, &a), &a);

    MathVec2 dims;
    // The rectangle is given as low x, low y, high x, high y, so the size is 4 - 1 by 2 - 2. A
    // height of zero is still valid.
    MathRectGetDims(&dims, MathRect{1, 2, 4, 2});
    EXPECT_EQ(dims.x, 3.0f);
    EXPECT_EQ(dims.y, 0.0f);
}

TEST(Math, Segments) {
    const MathVec3 start{0, 0, 0}, end{2, 0, 0};
    struct Case {
        MathVec3 point, nearest;
    };
    // The nearest point is the projection onto the segment, held between its ends. For x = 5 the
    // projection falls at 2.5 segment lengths and is pulled back to 1, the end point.
    const Case cases[] = {
        {{5, 1, 0}, {2, 0, 0}},  // beyond the end
        {{-1, 3, 0}, {0, 0, 0}}, // before the start
        {{0.5f, 1, 1}, {0.5f, 0, 0}},
    };
    for (const Case& c : cases) {
        MathVec3 nearest;
        MathClosestPointOnSegment3d(&nearest, c.point, start, end);
        EXPECT_EQ(nearest.x, c.nearest.x);
        EXPECT_EQ(nearest.y, c.nearest.y);
    }

    float param;
    // The projection is (1*4 + 2*0) / 16 = 0.25, so the nearest point is (1, 0) and the squared
    // distance is 4.
    EXPECT_FLOAT_EQ(MathDistSqToSegment2d({1, 2}, {0, 0}, {4, 0}, &param), 4.0f);
    EXPECT_FLOAT_EQ(param, 0.25f);
    // Here the projection is 28 / 16 = 1.75, held to 1. The distance is then taken from (4, 0):
    // 3*3 + 4*4 = 25.
    EXPECT_FLOAT_EQ(MathDistSqToSegment2d({7, 4}, {0, 0}, {4, 0}, &param), 25.0f);
    EXPECT_EQ(param, 1.0f);
    // A segment of no length is its start point, not NaN.
    EXPECT_FLOAT_EQ(MathDistSqToSegment2d({3, 4}, {0, 0}, {0, 0}, &param), 25.0f);
    // The projection would divide by a squared length of zero, so the parameter must be set to 0
    // instead.
    EXPECT_EQ(param, 0.0f);
}

TEST(Math, LineAndSegmentIntersections) {
    float tA, tB;
    // Each line is a point and a direction, not two points. The directions (1, 1) and (2, 2) have
    // a cross product of zero, so there is no single meeting point.
    EXPECT_FALSE(MathIntersectLines2d({0, 0}, {1, 1}, {0, 1}, {2, 2}, &tA, &tB)); // parallel
    // The lines meet at (1, 0), half of the first direction and a quarter of the second. ASSERT
    // stops the test on failure, because tA and tB may then be unset.
    ASSERT_TRUE(MathIntersectLines2d({0, 0}, {2, 0}, {1, -1}, {0, 4}, &tA, &tB));
    EXPECT_FLOAT_EQ(tA, 0.5f);
    EXPECT_FLOAT_EQ(tB, 0.25f);

    struct Case {
        MathVec2 p, a, q, b;
        bool crosses;
    };
    // Each row holds two point and direction pairs. The first two rows differ only in the second
    // segment's direction, giving cross products of 4 and -4, so a range check that assumes a
    // positive divisor would fail one of them.
    const Case cases[] = {
        {{0, 0}, {2, 0}, {1, -1}, {0, 2}, true},
        {{0, 0}, {2, 0}, {1, 1}, {0, -2}, true},    // the other sign of the cross product
        {{0, 0}, {2, 0}, {1, 0}, {0, 1}, true},     // touching at an end
        {{0, 0}, {2, 0}, {3, -1}, {0, 2}, false},   // beyond the first segment
        {{0, 0}, {2, 0}, {1, 0.5f}, {0, 1}, false}, // short of it
        {{0, 0}, {2, 0}, {0, 0}, {1, 0}, false},    // parallel, even overlapping
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MathSegmentsIntersect2d(c.p, c.a, c.q, c.b), c.crosses) << c.q.x << "," << c.q.y;
        // Swapping the segments flips the sign of the cross product but must not change the
        // answer.
        EXPECT_EQ(MathSegmentsIntersect2d(c.q, c.b, c.p, c.a), c.crosses) << "swapped";
    }
}

TEST(Math, CircleIntersections) {
    const MathCircle circle{0, 0, 1};
    struct Case {
        MathVec2 point, dir;
        bool line, segment;
        float t1, t2;
    };
    // The parameters are multiples of dir, smaller first. From x = -3 with a step of 1, the unit
    // circle is met at x = -1 and x = 1, so t is 2 and 4. A segment hits when that range overlaps
    // 0 to 1. One wholly inside therefore counts, though both its crossings lie outside it.
    const Case cases[] = {
        {{-3, 0}, {1, 0}, true, false, 2, 4},          // crosses the line beyond the segment
        {{-3, 0}, {4, 0}, true, true, 0.5f, 1},        // segment ends on the circle
        {{-0.5f, 0}, {1, 0}, true, true, -0.5f, 1.5f}, // segment inside the circle
        {{-3, 2}, {1, 0}, false, false, 0, 0},         // misses
        {{0, 0}, {0, 0}, false, false, 0, 0},          // no direction
        {{-3, 1}, {1, 0}, true, false, 3, 3},          // tangent
    };
    for (const Case& c : cases) {
        float t1 = 0, t2 = 0;
        EXPECT_EQ(MathIntersectLineCircle2d(circle, c.point, c.dir, &t1, &t2), c.line);
        // The parameters are compared only on a hit, since a miss promises nothing about them.
        if (c.line) {
            EXPECT_FLOAT_EQ(t1, c.t1);
            EXPECT_FLOAT_EQ(t2, c.t2);
        }
        EXPECT_EQ(MathIntersectSegmentCircle2d(circle, c.point, c.dir, &t1, &t2), c.segment);
    }
}

TEST(Math, PlaneFromPoints) {
    MathPlane plane;
    // The edges from the first point are +x and +y, so the normal is +z. Points on the plane
    // satisfy normal · point + d = 0, so z = 2 gives d = -2. Reversing the order of the points
    // would flip both signs.
    MathPlaneFromPoints(&plane, MathVec3{0, 0, 2}, MathVec3{1, 0, 2}, MathVec3{0, 1, 2});
    EXPECT_FLOAT_EQ(plane.nz, 1.0f);
    EXPECT_FLOAT_EQ(plane.d, -2.0f);
    // Points on one line give no plane: a zero normal, not NaN.
    MathPlaneFromPoints(&plane, MathVec3{0, 0, 0}, MathVec3{1, 1, 1}, MathVec3{2, 2, 2});
    EXPECT_EQ(plane.nx, 0.0f);
    EXPECT_EQ(plane.d, 0.0f);
}

TEST(Math, Springs) {
    MathSpring spring{0.25f, 0.0f, 1.0f, 0.0f};
    // The rate is 2 / 0.25 = 8, so x = 8 * 0.25. The divisor 1 + 2 + 2 + 4/3 is the start of the
    // series for e^2. The value goes from 0 to 1 - 3 / 6.3333 = 0.526, and the velocity becomes 16
    // / 6.3333.
    spring.Update(0.25f); // x = 2, decay = 1 / 6.3333333
    EXPECT_NEAR(spring.value, 0.526f, 0.001f);
    EXPECT_GT(spring.velocity, 0.0f);
    EXPECT_NEAR(spring.velocity, 16.0f * 0.15789473f, 1e-5f);

    // The two-value form moves each value as a one-value spring would.
    MathSpring x{0.3f, 5.0f, -2.0f, 1.0f}, y{0.3f, 0.0f, 3.0f, -4.0f};
    // After the shared first number the fields come in x, y pairs, so the numbers of the two
    // single springs are interleaved here.
    MathSpring2 both{0.3f, 5.0f, 0.0f, -2.0f, 3.0f, 1.0f, -4.0f};
    for (int i = 0; i < 10; ++i) {
        x.Update(0.016f);
        y.Update(0.016f);
        both.Update(0.016f);
    }
    // The comparison is exact, so both forms must do the same float operations in the same order.
    // Ten steps let a small difference build up.
    EXPECT_EQ(both.valueX, x.value);
    EXPECT_EQ(both.valueY, y.value);
    EXPECT_EQ(both.velocityX, x.velocity);
    EXPECT_EQ(both.velocityY, y.velocity);

    // The three-value form likewise.
    MathSpring z{0.3f, -1.0f, 7.0f, 2.0f};
    // The loop above has moved both springs, so they must go back to their starting state to be
    // compared with the new one.
    x = {0.3f, 5.0f, -2.0f, 1.0f};
    y = {0.3f, 0.0f, 3.0f, -4.0f};
    MathSpring3 all{0.3f, {5.0f, 0.0f, -1.0f}, {-2.0f, 3.0f, 7.0f}, {1.0f, -4.0f, 2.0f}};
    for (int i = 0; i < 10; ++i) {
        x.Update(0.016f);
        y.Update(0.016f);
        z.Update(0.016f);
        all.Update(0.016f);
    }
    const MathSpring* single[3] = {&x, &y, &z};
    for (unsigned i = 0; i < 3; ++i) {
        EXPECT_EQ(all.value[i], single[i]->value);
        EXPECT_EQ(all.velocity[i], single[i]->velocity);
    }
}

TEST(Math, VectorHelpers) {
    EXPECT_EQ(MathVec3LengthSq({1.0f, -2.0f, 3.0f}), 14.0f);
    EXPECT_EQ(MathVec3LengthSq({0.0f, 0.0f, 0.0f}), 0.0f);
    struct LerpCase {
        float t, x, y;
    };
    // The factor is not clamped: t = 2 continues past the second point to 1 + 2*2 = 5 and 4 - 2*4
    // = -4.
    static const LerpCase cases[] = {
        {0.0f, 1.0f, 4.0f}, {1.0f, 3.0f, 0.0f}, {0.5f, 2.0f, 2.0f}, {2.0f, 5.0f, -4.0f}};
    for (const LerpCase& c : cases) {
        MathVec2 out;
        MathVec2Lerp(&out, {1.0f, 4.0f}, {3.0f, 0.0f}, c.t);
        EXPECT_EQ(out.x, c.x) << c.t;
        EXPECT_EQ(out.y, c.y) << c.t;
    }
}

TEST(Math, VecLerpAndRotation) {
    MathVec3 out;
    VecLerp(&out, {1, 2, 3}, {3, -2, 4}, 0.5f);
    EXPECT_EQ(out.x, 2.0f);
    EXPECT_EQ(out.y, 0.0f);
    EXPECT_EQ(out.z, 3.5f);
    struct Case {
        MathVec3 vector, axis;
        float angle;
        MathVec3 expected;
    };
    const float HALF_PI = 1.5707963f;
    // The axes have unit length. A half turn maps v to 2(a · v)a - v, so for the tilted axis 1.2 *
    // (0.6, 0.8) - (1, 0) gives (-0.28, 0.96).
    static const Case cases[] = {
        {{1, 0, 0}, {0, 0, 1}, HALF_PI, {0, 1, 0}},                    // x turns towards y about z
        {{0, 1, 0}, {1, 0, 0}, HALF_PI, {0, 0, 1}},                    // y turns towards z about x
        {{2, 0, 0}, {1, 0, 0}, 1.0f, {2, 0, 0}},                       // along the axis: unchanged
        {{1, 0, 0}, {0, 0, 1}, 2 * HALF_PI, {-1, 0, 0}},               // half a turn
        {{1, 1, 0}, {0, 0, 1}, 0.0f, {1, 1, 0}},                       // no angle
        {{1, 0, 0}, {0.6f, 0.8f, 0}, 2 * HALF_PI, {-0.28f, 0.96f, 0}}, // about a tilted axis
    };
    for (const Case& c : cases) {
        MathVec3 v = c.vector;
        // The output is also the input, so all three components must be read before the first is
        // written.
        VecRotateAxisAngle(&v, v, c.axis, c.angle); // in place
        // An absolute tolerance is needed because a float pi is not exact. Components that should
        // be 0 come out tiny but not zero.
        EXPECT_NEAR(v.x, c.expected.x, 1e-6f);
        EXPECT_NEAR(v.y, c.expected.y, 1e-6f);
        EXPECT_NEAR(v.z, c.expected.z, 1e-6f);
    }
}
