// Keyframe tracks and node poses: the key search at its ends and inner keys, each sampler, the quaternion
// blend and its two rescaling rules, clock-driven times past 2^31, the reader's checks of tracks and node
// counts, and whole poses on the graphics core's world stack against matrices glm computes.
#include "Engine/Model/MdlTrack.h"
#include "Engine/Gr/Gr.h"
#include "Engine/Model/MdlCursor.h"
#include "Engine/Model/MdlSkeletonExpand.h"
#include "Engine/Model/Tests/MdlPackWriter.h"

#include <gtest/gtest.h>

#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>

#include <cmath>
#include <cstring>

namespace {

// A track laid out as the skeleton chunk has it: times, then values.
struct Track {
    std::vector<uint8_t> bytes;
    MdlKeys keys;
    Track(std::vector<int32_t> times, std::vector<float> values) {
        bytes.resize(4 * times.size() + 4 * values.size());
        memcpy(bytes.data(), times.data(), 4 * times.size());
        if (!values.empty()) memcpy(bytes.data() + 4 * times.size(), values.data(), 4 * values.size());
        keys = {bytes.data(), bytes.data() + 4 * times.size(), (unsigned)times.size()};
    }
    Track(std::vector<int32_t> times, std::vector<uint8_t> colours) {
        bytes.resize(4 * times.size());
        memcpy(bytes.data(), times.data(), 4 * times.size());
        bytes.insert(bytes.end(), colours.begin(), colours.end());
        keys = {bytes.data(), bytes.data() + 4 * times.size(), (unsigned)times.size()};
    }
};

TEST(MdlKeyFind, EndsAndInnerKeys) {
    const Track track({-100, 0, 300, 400}, std::vector<float>(4, 0));
    const struct {
        int32_t t;
        unsigned lo;
        float fraction;
    } cases[] = {
        {-1000, 0, 0}, {-100, 0, 0},    {-50, 0, 0.5f}, {0, 1, 0},         {150, 1, 0.5f},
        {300, 2, 0},   {399, 2, 0.99f}, {400, 2, 1},    {INT32_MAX, 2, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.t);
        const MdlKeyAt at = MdlKeyFind(track.keys, c.t);
        EXPECT_EQ(at.lo, c.lo);
        EXPECT_FLOAT_EQ(at.fraction, c.fraction);
    }
}

TEST(MdlSample, VectorScalarColourStep) {
    const Track vectors({10, 20, 40}, std::vector<float>{1, 2, 3, 5, 6, 7, -1, -2, -3});
    float v[3];
    MdlSampleVector(vectors.keys, 0, v);
    EXPECT_EQ(v[2], 3.0f); // first value exactly
    MdlSampleVector(vectors.keys, 20, v);
    EXPECT_EQ(v[0], 5.0f); // the inner key exactly
    MdlSampleVector(vectors.keys, 30, v);
    EXPECT_FLOAT_EQ(v[1], 2.0f);
    MdlSampleVector(vectors.keys, 99, v);
    EXPECT_EQ(v[2], -3.0f); // the last value holds

    const Track scalars({0, 100}, std::vector<float>{2, 4});
    EXPECT_FLOAT_EQ(MdlSampleScalar(scalars.keys, 25), 2.5f);

    const Track colours({0, 100}, std::vector<uint8_t>{0, 10, 255, 200, 3, 20, 0, 100});
    uint8_t c[4];
    MdlSampleColor(colours.keys, 50, 0.5f, c);
    EXPECT_EQ(c[0], 1); // 1.5 truncated
    EXPECT_EQ(c[1], 15);
    EXPECT_EQ(c[2], 127); // 127.5 truncated
    EXPECT_EQ(c[3], 75);  // 150 at half opacity

    const Track steps({10, 20, 30}, std::vector<float>{});
    const struct {
        int32_t t;
        unsigned index;
    } stepCases[] = {{0, 0}, {10, 0}, {19, 0}, {20, 1}, {29, 1}, {30, 2}, {1000, 2}};
    for (const auto& s : stepCases) EXPECT_EQ(MdlSampleStep(steps.keys, s.t), s.index) << s.t;
}

TEST(MdlClockTime, NonNegativePastTheSignBit) {
    const Track track({100, 1100}, std::vector<float>{0, 1});
    const struct {
        uint32_t clock;
        int32_t t;
    } cases[] = {{0, 0},
                 {999, 999},
                 {1000, 0},
                 {0x7FFFFFFF, 0x7FFFFFFF % 1000},
                 {0x80000010u, 0x80000010u % 1000},
                 {0xFFFFFFFFu, 0xFFFFFFFFu % 1000}};
    for (const auto& c : cases) EXPECT_EQ(MdlClockTime(track.keys, c.clock), c.t) << c.clock;
    // A track whose first and last keys coincide stays at its first key.
    const Track still({50, 50}, std::vector<float>{7, 9});
    EXPECT_EQ(MdlClockTime(still.keys, 12345), 0);
}

TEST(MdlQuatBlend, ShorterArcAndRescaling) {
    // q and -q are one rotation: their blend is that rotation, never a collapse through zero.
    const float h = sqrtf(0.5f);
    const float q[4] = {h, 0, 0, h}, minus[4] = {-h, 0, 0, -h};
    float out[4];
    for (float f : {0.0f, 0.5f, 1.0f}) {
        MdlQuatBlend(q, minus, f, out);
        EXPECT_NEAR(out[0], h, 1e-6f) << f;
        EXPECT_NEAR(out[3], h, 1e-6f) << f;
    }
    const Track rotations({0, 10}, std::vector<float>{h, 0, 0, h, -h, 0, 0, -h});
    MdlSampleRotation(rotations.keys, 5, out);
    EXPECT_NEAR(out[0], h, 1e-6f);

    // Squared length 0.95 takes the fast reciprocal square root, 0.5 the exact one.
    const struct {
        double squared;
        bool fast;
    } cases[] = {{0.95, true}, {0.5, false}, {1.2, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.squared);
        const float r[4] = {(float)sqrt(c.squared), 0, 0, 0};
        MdlQuatBlend(r, r, 0, out);
        const double m = (double)r[0] * r[0], k = 3 - m;
        const double g = c.fast ? k * (12 - m * k * k) * 0.0625 : 1 / sqrt(m);
        EXPECT_NEAR(out[0], r[0] * g, 2e-7);
    }
}

TEST(MdlKeysValid, Cases) {
    const struct {
        std::vector<int32_t> times;
        bool valid;
    } cases[] = {{{}, true},      {{5}, false},    {{5, 5}, false},
                 {{5, 4}, false}, {{-5, 5}, true}, {{1, 2, 2}, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.times));
        EXPECT_EQ(MdlKeysValid((const uint8_t*)c.times.data(), (unsigned)c.times.size()), c.valid);
    }
}

// The skeleton's reader refuses what the samplers and the poses could not take.
TEST(MdlParseSkeleton, RefusesTracksAndNodeCountsThePosesCannotTake) {
    struct Case {
        const char* what;
        void (*change)(MdlPackDesc*);
        unsigned code;
    };
    const Case cases[] = {
        {"fine", [](MdlPackDesc*) {}, MDL_OK},
        {"one position key",
         [](MdlPackDesc* d) {
             d->tracks[0].positions = {{5, {}}};
         },
         MDL_FAIL_TRACKS},
        {"equal rotation times",
         [](MdlPackDesc* d) {
             d->tracks[0].rotations = {{5, {1, 1, 1}}, {5, {2, 2, 2}}};
         },
         MDL_FAIL_TRACKS},
        {"one curve key",
         [](MdlPackDesc* d) {
             d->sectionFlags |= 0x20;
             d->curves = {{{0, 0, 0, 0, 0}, {{1, {}}}, {}}};
         },
         MDL_FAIL_CURVES},
        {"scale of 0",
         [](MdlPackDesc* d) {
             d->tracks[0].scales = {{0, {1, 1, 1}}, {5, {1, 0, 1}}};
         },
         MDL_FAIL_TRACKS},
        {"scale not a number",
         [](MdlPackDesc* d) {
             d->tracks[0].scales = {{0, {NAN, 1, 1}}, {5, {1, 1, 1}}};
         },
         MDL_FAIL_TRACKS},
        {"first node goes back", [](MdlPackDesc* d) { d->tracks[0].flags = 1; }, MDL_FAIL_TRACKS},
        {"siblings",
         [](MdlPackDesc* d) {
             d->tracks.resize(3);
             d->tracks[2].flags = 1;
         },
         MDL_OK},
        {"back past the root",
         [](MdlPackDesc* d) {
             d->tracks.resize(3);
             d->tracks[2].flags = 3;
         },
         MDL_FAIL_TRACKS},
        {"28 deep", [](MdlPackDesc* d) { d->tracks.resize(MDL_NODE_DEPTH); }, MDL_OK},
        {"29 deep", [](MdlPackDesc* d) { d->tracks.resize(MDL_NODE_DEPTH + 1); }, MDL_FAIL_TRACKS},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MdlPackDesc desc;
        c.change(&desc);
        const std::vector<uint8_t> packed = MdlWritePackedSkeleton(desc);
        std::vector<uint8_t> chunk, cylinders;
        uint32_t flags, count;
        unsigned files;
        std::vector<std::u16string> names;
        ASSERT_EQ(MdlDecompSkeleton(packed.data(), packed.data() + packed.size(), &chunk, u"m", &flags,
                                    &count, nullptr, &cylinders, &files, &names),
                  1u);
        MdlSkeleton skeleton;
        EXPECT_EQ(MdlParseSkeleton(&skeleton, chunk.data(), (unsigned)chunk.size()), c.code);
    }
}

// ---- Poses against glm --------------------------------------------------------------------------------

// A three-node skeleton: a root that moves, turns and scales; a child that turns; a sibling of the child
// with only a scale track; a billboard child of the sibling. Two animations of it (sides A and B).
MdlPackDesc PoseSkeleton(float turn) {
    MdlPackDesc d;
    MdlPackTrack root, child, sibling, board;
    root.pivot[0] = 1;
    root.pivot[2] = -2;
    root.positions = {{0, {0, 0, 0}}, {1000, {4, -2, 6}}};
    root.rotations = {{0, {32767, 32767, 32767}}, {1000, {(uint16_t)(32767 + turn * 10000), 20000, 40000}}};
    root.scales = {{0, {1, 1, 1}}, {1000, {2, 3, 4}}};
    child.pivot[1] = 5;
    child.rotations = {
        {0, {10000, 32767, 32767}}, {600, {32767, 50000, 32767}}, {1000, {32767, 32767, 60000}}};
    sibling.pivot[0] = -3;
    sibling.flags = 1;
    sibling.scales = {{200, {1, 1, 1}}, {800, {0.5f, 2, 1}}};
    board.pivot[2] = 1;
    board.flags = MDL_NODE_BILLBOARD;
    d.tracks = {root, child, sibling, board};
    return d;
}

struct Skeleton {
    MdlSkeleton skeleton;
    std::vector<MdlNodeTracks> tracks;
    explicit Skeleton(const MdlPackDesc& desc) {
        const std::vector<uint8_t> packed = MdlWritePackedSkeleton(desc);
        std::vector<uint8_t> chunk, cylinders;
        uint32_t flags, count;
        unsigned files;
        std::vector<std::u16string> names;
        EXPECT_EQ(MdlDecompSkeleton(packed.data(), packed.data() + packed.size(), &chunk, u"m", &flags,
                                    &count, nullptr, &cylinders, &files, &names),
                  1u);
        EXPECT_EQ(MdlParseSkeleton(&skeleton, chunk.data(), (unsigned)chunk.size()), (unsigned)MDL_OK);
        for (const MdlTrack& t : skeleton.m_tracks) tracks.push_back(MdlNodeTracksOf(t));
    }
};

glm::vec3 Vec(const MdlKeys& keys, int32_t t, float fallback) {
    if (!keys.count) return glm::vec3(fallback);
    float v[3];
    MdlSampleVector(keys, t, v);
    return {v[0], v[1], v[2]};
}
glm::quat Quat(const MdlKeys& keys, int32_t t) {
    float q[4];
    MdlSampleRotation(keys, t, q);
    return glm::quat(q[3], q[0], q[1], q[2]);
}

// Within relative tolerance of the glm matrix.
void ExpectMatrix(const glm::mat4& expected, float tolerance) {
    const GrMatrix* m = GrTransformGetMatrix(GR_TRANSFORM_WORLD);
    for (unsigned r = 0; r < 3; ++r)
        for (unsigned c = 0; c < 4; ++c)
            EXPECT_NEAR(m->m[r][c], expected[c][r], tolerance * fmaxf(1, fabsf(expected[c][r])))
                << r << "," << c;
}

// The facing basis of a view: a quarter turn about z.
const float s_bases[2][3][4] = {{{0, 1, 0, 0}, {-1, 0, 0, 0}, {0, 0, 1, 0}},
                                {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}}};

TEST(MdlPoseNode, SingleSlotBlendAndOverlayEqualGlm) {
    const Skeleton a(PoseSkeleton(1)), b(PoseSkeleton(-1.5f));
    const struct {
        const char* what;
        int32_t tA, tB;
        float w;
        bool overlay;
    } cases[] = {{"single", 370, 0, 0, false},
                 {"single at the end", 5000, 0, 0, false},
                 {"blend", 370, 820, 0.3f, false},
                 {"overlay", 370, 820, 0.6f, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        GrTransformSetIdentity(GR_TRANSFORM_WORLD);
        const glm::mat4 base(1);
        std::vector<glm::mat4> parents; // the matrices the stack saved
        glm::mat4 current = base;
        for (size_t n = 0; n < a.tracks.size(); ++n) {
            SCOPED_TRACE(n);
            const MdlTrack& node = a.skeleton.m_tracks[n];
            const MathVec3 pivot = {MdlF32((const uint8_t*)&node.words[0]),
                                    MdlF32((const uint8_t*)&node.words[1]),
                                    MdlF32((const uint8_t*)&node.words[2])};
            MdlPoseOverlay overlay = {{&b.tracks[n], c.tB}, c.w};
            MdlPoseNodeArgs args = {pivot,
                                    node.words[3],
                                    {&a.tracks[n], c.tA},
                                    {&b.tracks[n], c.tB},
                                    c.overlay ? 0 : c.w,
                                    &overlay,
                                    c.overlay ? 1u : 0u,
                                    s_bases,
                                    nullptr,
                                    nullptr};
            MdlPoseNode(args);

            // glm: the parent (a count k goes back to the matrix saved k - 1 levels below the last save,
            // which is saved again), then the node's own transform.
            const unsigned back = node.words[3] & MDL_NODE_POP_MASK;
            const glm::mat4 parent = back ? parents[parents.size() - back] : current;
            parents.resize(parents.size() - back);
            parents.push_back(parent);
            const MdlNodeTracks& ta = a.tracks[n];
            const MdlNodeTracks& tb = b.tracks[n];
            const glm::vec3 P(pivot.x, pivot.y, pivot.z);
            const float w = c.w;
            glm::vec3 p = P;
            glm::quat q(1, 0, 0, 0);
            glm::vec3 s(1);
            bool rotates, scales;
            if (w == 0) {
                if (ta.position.count) p += Vec(ta.position, c.tA, 0);
                rotates = ta.rotation.count != 0;
                if (rotates) q = Quat(ta.rotation, c.tA);
                scales = ta.scale.count != 0;
                if (scales) s = Vec(ta.scale, c.tA, 1);
            } else {
                if (ta.position.count) p += (1 - w) * Vec(ta.position, c.tA, 0);
                if (tb.position.count) p += w * Vec(tb.position, c.tB, 0);
                rotates = ta.rotation.count || tb.rotation.count;
                if (rotates) {
                    glm::quat qa = ta.rotation.count ? Quat(ta.rotation, c.tA) : glm::quat(1, 0, 0, 0);
                    glm::quat qb = tb.rotation.count ? Quat(tb.rotation, c.tB) : glm::quat(1, 0, 0, 0);
                    if (glm::dot(qa, qb) < 0) qb = -qb;
                    q = glm::normalize(qa * (1 - w) + qb * w);
                }
                scales = ta.scale.count || tb.scale.count;
                if (scales) s = (1 - w) * Vec(ta.scale, c.tA, 1) + w * Vec(tb.scale, c.tB, 1);
            }
            glm::mat4 m = glm::translate(parent, p);
            if (rotates) m = m * glm::mat4(glm::transpose(glm::mat3_cast(q)));
            if (node.words[3] & MDL_NODE_BILLBOARD) {
                // The rotation goes (axis lengths and translation stay), then the view's facing basis.
                glm::mat4 kept(1);
                for (int r = 0; r < 3; ++r) {
                    const float length = glm::length(glm::vec3(m[0][r], m[1][r], m[2][r]));
                    kept[r][r] = length;
                    kept[3][r] = m[3][r];
                }
                glm::mat4 facing(1);
                for (int r = 0; r < 3; ++r)
                    for (int col = 0; col < 3; ++col) facing[col][r] = s_bases[0][r][col];
                m = kept * facing;
            }
            if (scales) m = glm::scale(m, s);
            current = glm::translate(m, -P);
            // The graphics core measures the axes of a billboard with its fast square root.
            ExpectMatrix(current, node.words[3] & MDL_NODE_BILLBOARD ? 2e-2f : 2e-4f);
        }
    }
}

// A node with only a scale track stays at its pivot, unrotated, and scales about it.
TEST(MdlPoseNode, ScaleOnlyNodeScalesAboutItsPivot) {
    MdlPackDesc desc;
    MdlPackTrack node;
    node.pivot[0] = 2;
    node.pivot[1] = 3;
    node.scales = {{0, {2, 2, 2}}, {10, {4, 4, 4}}};
    desc.tracks = {node};
    const Skeleton s(desc);
    GrTransformSetIdentity(GR_TRANSFORM_WORLD);
    MdlPoseNodeArgs args = {{2, 3, 0}, 0, {&s.tracks[0], 0}, {}, 0, nullptr, 0, s_bases, nullptr, nullptr};
    MdlPoseNode(args);
    float points[6] = {2, 3, 0, 3, 3, 0}; // the pivot, and a point one unit along x from it
    GrTransformPoints(GR_TRANSFORM_WORLD, 0, 2, points);
    EXPECT_FLOAT_EQ(points[0], 2);
    EXPECT_FLOAT_EQ(points[1], 3);
    EXPECT_FLOAT_EQ(points[3], 4);
    EXPECT_FLOAT_EQ(points[4], 3);
    GrTransformPop(GR_TRANSFORM_WORLD, 1);
}

// Scale keys far apart in size interpolate to 0 in single precision: the pose scales by the least
// positive float instead of handing the graphics core a factor it refuses.
TEST(MdlPoseNode, ScalesThatRoundToZeroStayPositive) {
    MdlPackDesc desc;
    MdlPackTrack node;
    node.scales = {{0, {3e38f, 1, 1}}, {10, {1e-38f, 1, 1}}};
    desc.tracks = {node};
    const Skeleton s(desc);
    GrTransformSetIdentity(GR_TRANSFORM_WORLD);
    MdlPoseNodeArgs args = {{0, 0, 0}, 0, {&s.tracks[0], 10}, {}, 0, nullptr, 0, s_bases, nullptr, nullptr};
    MdlPoseNode(args);
    EXPECT_GT(GrTransformGetMatrix(GR_TRANSFORM_WORLD)->m[0][0], 0.0f);
    GrTransformPop(GR_TRANSFORM_WORLD, 1);
}

// Texture transforms: base offset and tracks, the centring, projected coordinates, and clock records.
TEST(MdlPoseTexture, OffsetsScalesAndTheClock) {
    // Offset keys (0 -> 0.5 over 0..100), scale keys (2 -> 4 over 0..200).
    std::vector<uint8_t> keys;
    auto put = [&](const std::vector<float>& v) {
        const size_t at = keys.size();
        keys.resize(at + 4 * v.size());
        memcpy(keys.data() + at, v.data(), 4 * v.size());
    };
    const int32_t offsetTimes[2] = {0, 100}, scaleTimes[2] = {0, 200};
    keys.resize(8);
    memcpy(keys.data(), offsetTimes, 8);
    put({0, 0, 0, 0.5f, 0, 0});
    const size_t at = keys.size();
    keys.resize(at + 8);
    memcpy(keys.data() + at, scaleTimes, 8);
    put({2, 2, 1, 4, 4, 1});
    MdlCurve record{};
    const float base[3] = {0.25f, 0, 0};
    memcpy(record.words, base, 12);
    record.keyCounts[0] = 2;
    record.keyCounts[1] = 2;
    record.keys = keys.data();
    const struct {
        const char* what;
        uint32_t flags;
        uint32_t clock;
        int32_t tA, tB;
        float w;
        float u, v; // where texture point (1, 1) lands
    } cases[] = {
        // (0.25 + 0.25) + 3 x (1 - 0.5) at t 100: offset 0.5 + 0.25, scale 3.
        {"slot time", 0, 0, 100, 0, 0, 0.75f + 3 * 0.5f, 3 * 0.5f},
        {"blend", 0, 0, 0, 200, 0.5f, 0.25f + 0.25f + 3 * 0.5f, 3 * 0.5f},
        // The clock modulo the longest track (200): 300 is 100.
        {"clock", MDL_TEX_CLOCK, 300, 0, 0, 0, 0.75f + 3 * 0.5f, 3 * 0.5f},
        // Projected, after the centring: + (0.5, 0.5), then x 0.5 and y x -0.5, so (1, 1) is first taken to
        // (1, 0): (0.75 + 3 x 0.5, 3 x -0.5).
        {"projected", MDL_TEX_PROJECTED, 0, 100, 0, 0, 0.75f + 3 * 0.5f, 3 * -0.5f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        record.words[3] = c.flags;
        MdlPoseTexture(record, c.clock, c.tA, c.tB, c.w);
        float point[3] = {1, 1, 0};
        GrTransformPoints(GR_TRANSFORM_TEXTURE, 0, 1, point);
        EXPECT_NEAR(point[0], c.u, 1e-5f);
        EXPECT_NEAR(point[1], c.v, 1e-5f);
    }
}

} // namespace
