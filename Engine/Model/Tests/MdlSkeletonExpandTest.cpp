// The skeleton expansion on written compressed chunks: the expanded layout read back by the loader's
// reader, rotations from their angle words, the sections that are reordered or widened, sound binding, and
// every way a chunk can fail.
#include "Engine/Model/MdlSkeletonExpand.h"
#include "Engine/Gr/Tests/GrLogCapture.h"
#include "Engine/Model/MdlAnim.h"
#include "Engine/Model/MdlCursor.h"
#include "Engine/Model/Tests/MdlPackWriter.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

constexpr float PI_F = 3.14159265f;

struct Expanded {
    unsigned ok = 0;
    std::vector<uint8_t> chunk;
    uint32_t classFlags = 0xEEEE, cylinderCount = 0xEEEE;
    std::vector<uint8_t> cylinders;
    unsigned animFileCount = 0xEEEE;
    std::vector<std::u16string> animFileNames;
};

Expanded Expand(const std::vector<uint8_t>& packed) {
    Expanded e;
    e.chunk = {1, 2, 3}; // replaced or emptied
    e.ok = MdlDecompSkeleton(packed.data(), packed.data() + packed.size(), &e.chunk, u"\\models\\m.mdl",
                             &e.classFlags, &e.cylinderCount, nullptr, &e.cylinders, &e.animFileCount,
                             &e.animFileNames);
    return e;
}
Expanded Expand(const MdlPackDesc& desc) {
    return Expand(MdlWritePackedSkeleton(desc));
}

// A description with every section.
MdlPackDesc Full() {
    MdlPackDesc d;
    d.sectionFlags =
        0x8 | 0x10 | 0x20 | 0x40 | 0x80 | 0x100 | 0x200 | 0x400 | 0x800 | 0x1000 | 0x2000 | 0x4000 | 0x8000;
    d.classFlags = 0x1234;
    d.cylinders = {{0, 10, 20, 0}, {2, 5, 6, 1}};
    d.actionPoints = 2;
    d.trackWord = 77;
    MdlPackTrack root;
    root.pivot[1] = 4;
    root.positions = {{0, {1, 2, 3}}, {5000, {4, 5, 6}}};
    root.rotations = {{0, {32767, 32767, 32767}}, {2500, {40000, 30000, 32767}}, {5000, {60000, 100, 7}}};
    root.scales = {{100, {1, 1, 1}}, {200000, {2, 2, 2}}};
    d.tracks = {root, MdlPackTrack{}};
    d.events = {{10, 1}, {20, 2}, {30, 3}};
    d.sequences = {{5, {0, 1000}, 0, 2, 1.5f, 9}, {8, {0, 2000}, 2, 3, 2.5f, 10}};
    d.sounds = {{7, 8, 0, 1, 0.5f, {1, 2, 3}}, {-3u, 5, 0, 2, 0.25f, {4, 5, 6}}};
    d.extraSounds = 1;
    d.curveWord = 3;
    MdlPackCurve curve;
    curve.first = {{0, {0, 0, 0}}, {100, {1, 0, 0}}};
    curve.second = {{0, {1, 1, 1}}, {100, {2, 2, 2}}, {250, {3, 3, 3}}};
    d.curves = {curve};
    d.children = {{0xAABBCCDD, 1, 3}, {0x11223344, 2, 4}};
    d.records0x4000 = {2};
    d.records0x40 = {2, 0};
    d.records0x800 = {3};
    d.records0x2000 = {2};
    d.records0x1000 = {2};
    d.records0x80 = {4, 1};
    d.records0x400 = {2};
    return d;
}

const uint8_t* TrackKeys(const MdlSkeleton& s, unsigned track, unsigned list) {
    const MdlTrack& t = s.m_tracks[track];
    const uint8_t* at = t.keys;
    const unsigned bytes[3] = {16, 20, 16};
    for (unsigned l = 0; l < list; ++l) at += bytes[l] * t.keyCounts[l];
    return at;
}

TEST(MdlDecompSkeleton, FullChunkReadsBackThroughTheLoader) {
    for (bool padded : {false, true}) {
        SCOPED_TRACE(padded);
        MdlPackDesc desc = Full();
        desc.padded = padded;
        GrLogCapture log;
        const Expanded e = Expand(desc);
        ASSERT_EQ(e.ok, 1u);
        EXPECT_EQ(log.Count(LOG_ERROR, ""), 0u);
        EXPECT_EQ(e.classFlags, 0x1234u);
        EXPECT_EQ(e.cylinderCount, 2u);
        ASSERT_EQ(e.cylinders.size(), 32u);
        EXPECT_EQ(MdlF32(e.cylinders.data() + 20), 5.0f);
        EXPECT_EQ(e.animFileCount, 0u);

        MdlSkeleton s;
        ASSERT_EQ(MdlParseSkeleton(&s, e.chunk.data(), (unsigned)e.chunk.size()), (unsigned)MDL_OK);
        MdlAnimSkeleton verified;
        EXPECT_TRUE(MdlAnimVerify(e.chunk.data(), (unsigned)e.chunk.size(), &verified)); // ends exactly
        EXPECT_EQ(s.m_signatures[0], desc.modelSignature);
        EXPECT_EQ(s.m_cylinders[2].radius, 5.0f);
        EXPECT_EQ(s.m_actionPointCount, 2u);
        EXPECT_EQ(s.m_trackWord, 77u);
        ASSERT_EQ(s.m_tracks.size(), 2u);
        EXPECT_EQ(MdlF32((const uint8_t*)s.m_tracks[0].words + 4), 4.0f);
        EXPECT_EQ(s.m_tracks[0].keyCounts[0], 2);
        EXPECT_EQ(s.m_tracks[0].keyCounts[1], 3);
        EXPECT_EQ(s.m_tracks[0].keyCounts[2], 2);
        const uint8_t* positions = TrackKeys(s, 0, 0);
        EXPECT_EQ(MdlU32(positions + 4), 5000u);
        EXPECT_EQ(MdlF32(positions + 8 + 12 + 8), 6.0f);
        const uint8_t* rotations = TrackKeys(s, 0, 1);
        EXPECT_EQ(MdlU32(rotations + 8), 5000u);
        const uint8_t* scales = TrackKeys(s, 0, 2);
        EXPECT_EQ(MdlU32(scales + 4), 200000u);
        EXPECT_EQ(s.m_records0x80.size(), 2u);
        EXPECT_EQ(s.m_records0x80[0].bytes, 12u + 16);
        ASSERT_EQ(s.m_events.size(), 3u);
        EXPECT_EQ(s.m_events[2].kind, 3);
        ASSERT_EQ(s.m_seqCount, 2u);
        // {skeleton index, id, two words, first, end, word, float}
        const uint8_t* seq = s.m_sequences.data + 23;
        EXPECT_EQ(seq[0], 0);
        EXPECT_EQ(MdlU32(seq + 1), 8u);
        EXPECT_EQ(MdlU32(seq + 9), 2000u);
        EXPECT_EQ(seq[13], 2);
        EXPECT_EQ(seq[14], 3);
        EXPECT_EQ(MdlU32(seq + 15), 10u);
        EXPECT_EQ(MdlF32(seq + 19), 2.5f);
        EXPECT_EQ(s.m_deformers.size(), 1u);
        EXPECT_EQ(s.m_soundCount, 2u);
        EXPECT_EQ(s.m_extraSoundCount, 1u);
        ASSERT_EQ(s.m_curves.size(), 1u);
        EXPECT_EQ(s.m_curves[0].keyCounts[1], 3);
        EXPECT_EQ(MdlU32(s.m_curves[0].keys + 32 + 8), 250u);
        EXPECT_EQ(s.m_records0x40.size(), 2u);
        EXPECT_EQ(s.m_records0x400.size(), 1u);
        EXPECT_EQ(s.m_records0x800.size(), 1u);
        EXPECT_EQ(s.m_records0x2000[0].bytes, 8u + 10);
        EXPECT_EQ(s.m_records0x1000[0].bytes, 8u + 40);
        // Section 0x8000: the words, then {X, Y} pairs widened to 32 bits.
        ASSERT_EQ(s.m_childCount, 2u);
        EXPECT_EQ(MdlU32(s.m_childTimes.data + 4), 0x11223344u);
        const uint32_t pairs[4] = {MdlU32(s.m_childRecords.data), MdlU32(s.m_childRecords.data + 4),
                                   MdlU32(s.m_childRecords.data + 8), MdlU32(s.m_childRecords.data + 12)};
        EXPECT_EQ(pairs[0], 1u);
        EXPECT_EQ(pairs[1], 3u);
        EXPECT_EQ(pairs[2], 2u);
        EXPECT_EQ(pairs[3], 4u);
    }
}

// The shortest and the padded codec forms expand to the same bytes.
TEST(MdlDecompSkeleton, PaddedFormsExpandAlike) {
    MdlPackDesc desc = Full();
    const Expanded shortest = Expand(desc);
    desc.padded = true;
    const Expanded padded = Expand(desc);
    ASSERT_EQ(shortest.ok, 1u);
    EXPECT_EQ(shortest.chunk, padded.chunk);
}

struct AngleCase {
    uint16_t word;
    float radians;
};

TEST(MdlAnglesToQuaternion, AngleWords) {
    // A rotation about x alone gives (sin(a/2), 0, 0, cos(a/2)) up to sign: the angle read back.
    const AngleCase cases[] = {{0, -PI_F}, {65535, PI_F}, {32767, -0.000048f}, {49151, PI_F / 2}};
    for (const AngleCase& c : cases) {
        SCOPED_TRACE(c.word);
        const uint16_t angles[3] = {c.word, 32767, 32767}; // y and z nearly 0
        float q[4];
        MdlAnglesToQuaternion(angles, q);
        EXPECT_NEAR(fabsf(q[0]), fabsf(sinf(c.radians / 2)), 1e-4f);
        EXPECT_NEAR(fabsf(q[3]), fabsf(cosf(c.radians / 2)), 1e-4f);
        EXPECT_NEAR(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3], 1.0f, 1e-5f);
    }
    // Three half turns make no turn at all.
    const uint16_t zero[3] = {0, 0, 0};
    float q[4];
    MdlAnglesToQuaternion(zero, q);
    EXPECT_NEAR(fabsf(q[3]), 1.0f, 1e-6f);
    EXPECT_NEAR(q[0], 0.0f, 1e-6f);
    EXPECT_NEAR(q[1], 0.0f, 1e-6f);
    EXPECT_NEAR(q[2], 0.0f, 1e-6f);
}

// Rotation keys as stored: the first with w >= 0 and each next in the hemisphere of the one before. The
// angle words turn about x alone (y and z words at 32767, nearly 0), so key k stores +-(sin a/2, 0, 0, cos
// a/2).
struct HemisphereCase {
    const char* what;
    std::vector<uint16_t> xWords;
    std::vector<std::pair<float, float>> stored; // x, w
};
const HemisphereCase s_hemispheres[] = {
    // 0, 0.9 pi, then -0.2 pi, whose conversion (w > 0) lies opposite the key before: stored negated.
    {"opposite neighbour", {32767, 62258, 26214}, {{0, 1}, {0.988f, 0.156f}, {0.309f, -0.951f}}},
    // -0.9 pi converts with w < 0: as a first key it is negated.
    {"first key below", {3277}, {{-0.988f, 0.156f}}},
};

TEST(MdlDecompSkeleton, RotationKeysKeepOneHemisphere) {
    for (const HemisphereCase& c : s_hemispheres) {
        SCOPED_TRACE(c.what);
        MdlPackDesc desc;
        MdlPackTrack track;
        for (size_t k = 0; k < c.xWords.size(); ++k)
            track.rotations.push_back({(uint32_t)(10 * k), {c.xWords[k], 32767, 32767}});
        desc.tracks = {track};
        const Expanded e = Expand(desc);
        ASSERT_EQ(e.ok, 1u);
        const uint8_t* quats = e.chunk.data() + 88 + 16 + 6 + 4 * c.xWords.size();
        for (size_t k = 0; k < c.stored.size(); ++k) {
            SCOPED_TRACE(k);
            EXPECT_NEAR(MdlF32(quats + 16 * k), c.stored[k].first, 1e-3f);
            EXPECT_NEAR(MdlF32(quats + 16 * k + 4), 0.0f, 1e-3f);
            EXPECT_NEAR(MdlF32(quats + 16 * k + 8), 0.0f, 1e-3f);
            EXPECT_NEAR(MdlF32(quats + 16 * k + 12), c.stored[k].second, 1e-3f);
        }
    }
}

TEST(MdlDecompSkeleton, SoundsBindToTheirSequences) {
    MdlPackDesc desc;
    desc.sectionFlags = 0x10 | 0x200;
    desc.sequences = {{3}, {5}, {5}, {9}};
    desc.sounds = {
        {40, 5, 1},                    // the second sequence of id 5: index 2
        {-2u, 5, 0},                   // index 1, before the other by its signed word
        {10, 9, 1},                    // one past the last sequence of id 9: dropped
        {11, MDL_SOUND_UNBOUND_ID, 0}, // no such sequence, yet kept without one
        {12, 4, 0},                    // no sequence of id 4: dropped
    };
    GrLogCapture log;
    const Expanded e = Expand(desc);
    ASSERT_EQ(e.ok, 1u);
    EXPECT_EQ(log.Count(LOG_ERROR, "Model (\\models\\m.mdl): Sound effect missing sequence 9:1"), 1u);
    EXPECT_EQ(log.Count(LOG_ERROR, "Sound effect missing sequence 4:0"), 1u);
    MdlSkeleton s;
    ASSERT_EQ(MdlParseSkeleton(&s, e.chunk.data(), (unsigned)e.chunk.size()), (unsigned)MDL_OK);
    ASSERT_EQ(s.m_soundCount, 3u);
    const uint8_t* d = s.m_sounds.data;
    EXPECT_EQ(MdlU32(d), 1u);
    EXPECT_EQ(MdlU32(d + 4), 2u);
    EXPECT_EQ(MdlU32(d + 8), MDL_SOUND_NO_SEQUENCE);
    const uint8_t* rest = d + 12;
    EXPECT_EQ(MdlU32(rest), -2u);
    EXPECT_EQ(MdlU32(rest + 18), 40u);
    EXPECT_EQ(MdlU32(rest + 36), 0u); // the unbound record's first field
}

TEST(MdlDecompSkeleton, WideSoundRecordsKeepTheirOffset) {
    MdlPackDesc desc;
    desc.sectionFlags = 0x10 | 0x200;
    desc.wideSounds = true;
    desc.sequences = {{3}, {3}};
    desc.sounds = {{1, 3, 1, 7, 0.5f, {1, 2, 3}}};
    const Expanded e = Expand(desc);
    ASSERT_EQ(e.ok, 1u);
    MdlSkeleton s;
    ASSERT_EQ(MdlParseSkeleton(&s, e.chunk.data(), (unsigned)e.chunk.size()), (unsigned)MDL_OK);
    ASSERT_EQ(s.m_soundCount, 1u);
    EXPECT_EQ(MdlU32(s.m_sounds.data), 1u);
    EXPECT_EQ(MdlU32(s.m_sounds.data + 8), 7u); // the byte widened
    EXPECT_EQ(MdlF32(s.m_sounds.data + 12), 0.5f);
    EXPECT_EQ(MdlU16(s.m_sounds.data + 20), 3u);
}

TEST(MdlDecompSkeleton, SmallChunksAndMissingTracks) {
    GrLogCapture log;
    const std::vector<uint8_t> four = {38, 0, 0, 0};
    Expanded e = Expand(four);
    EXPECT_EQ(e.ok, 1u);
    EXPECT_TRUE(e.chunk.empty());

    MdlPackDesc desc;
    desc.sectionFlags = 0;
    e = Expand(desc);
    ASSERT_EQ(e.ok, 1u);
    ASSERT_EQ(e.chunk.size(), 88u + 23);
    EXPECT_EQ(MdlU32(e.chunk.data() + 44), 0u);
    MdlSkeleton s;
    EXPECT_EQ(MdlParseSkeleton(&s, e.chunk.data(), (unsigned)e.chunk.size()), (unsigned)MDL_FAIL_TRACKS);
    EXPECT_EQ(log.Count(LOG_ERROR, ""), 0u);
}

// Every cut of a full chunk, and a byte too many, fail with nothing written and an Error line; the header
// values and the cylinders come back once they were read.
TEST(MdlDecompSkeleton, CutsAndLeftOversFail) {
    const std::vector<uint8_t> packed = MdlWritePackedSkeleton(Full());
    const size_t cylindersEnd = 44 + 32;
    for (size_t cut = 5; cut <= packed.size(); ++cut) {
        SCOPED_TRACE(cut);
        std::vector<uint8_t> bytes(packed.begin(), packed.begin() + cut);
        if (cut == packed.size()) bytes.push_back(0);
        GrLogCapture log;
        const Expanded e = Expand(bytes);
        EXPECT_EQ(e.ok, 0u);
        EXPECT_TRUE(e.chunk.empty());
        EXPECT_GE(log.Count(LOG_ERROR, ""), 1u);
        EXPECT_EQ(e.classFlags, cut >= 44 ? 0x1234u : 0xEEEEu);
        EXPECT_EQ(e.cylinderCount, cut >= cylindersEnd ? 2u : 0xEEEEu);
    }
}

struct BadCase {
    const char* what;
    void (*change)(MdlPackDesc*);
    const char* logged;
};
const BadCase s_bad[] = {
    {"falling key times",
     [](MdlPackDesc* d) {
         d->tracks[0].positions = {{5, {}}, {3, {}}};
     },
     "decomp error"},
    {"16-bit event count",
     [](MdlPackDesc* d) {
         d->sectionFlags |= 0x100;
         d->events.assign(0x10000, {0, 0});
     },
     "sequence events"},
    {"8-bit count of section 0x800",
     [](MdlPackDesc* d) {
         d->sectionFlags |= 0x800;
         d->records0x800.assign(256, 0);
     },
     "section 0x800"},
    {"16-bit count of section 0x8000",
     [](MdlPackDesc* d) {
         d->sectionFlags |= 0x8000;
         d->children.assign(0x10000, {0, 0, 0});
     },
     "section 0x8000"},
};

TEST(MdlDecompSkeleton, ValuesThatCannotBeKeptFail) {
    for (const BadCase& c : s_bad) {
        SCOPED_TRACE(c.what);
        MdlPackDesc desc;
        c.change(&desc);
        GrLogCapture log;
        const Expanded e = Expand(desc);
        EXPECT_EQ(e.ok, 0u);
        EXPECT_TRUE(e.chunk.empty());
        EXPECT_GE(log.Count(LOG_ERROR, c.logged), 1u);
    }
}

} // namespace
