// The readers of expanded model chunks: name lists, geometry, skeleton and cameras, over files from the
// test writer with one change each.
#include "Engine/Model/MdlFile.h"
#include "Engine/Gr/Tests/GrLogCapture.h"
#include "Engine/Model/Tests/MdlWriter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>

namespace {

// The width written is that of T, so callers spell the type out: uint16_t{1} changes two bytes and
// uint32_t{3} changes four.
template <typename T> void Poke(std::vector<uint8_t>* bytes, size_t at, T value) {
    memcpy(bytes->data() + at, &value, sizeof(T));
}

// The names must be in place before the read, because stage texture indices are checked against
// m_textureNames. The result is 0 on success and otherwise the code of the part that failed.
unsigned ReadGeometry(const MdlDesc& desc, const std::vector<uint8_t>& chunk, MdlGeometry* geometry) {
    geometry->m_textureNames = desc.textureNames;
    return MdlReadGeometry(geometry, chunk.data(), (unsigned)chunk.size());
}
// For tests that need only the code: writes the description, reads it back with its own texture
// names and drops the geometry.
unsigned ReadGeometry(const MdlDesc& desc) {
    MdlGeometry geometry;
    return ReadGeometry(desc, MdlWriteGeometry(desc), &geometry);
}
unsigned ParseSkeleton(const std::vector<uint8_t>& chunk, MdlSkeleton* skeleton) {
    return MdlParseSkeleton(skeleton, chunk.data(), (unsigned)chunk.size());
}

HRiff OpenRiff(const std::vector<uint8_t>& image) {
    return RiffOpen(0, (unsigned)image.size(), image.data());
}

} // namespace

// ---- Name lists -------------------------------------------------------------------------------------------

TEST(MdlNameList, ReadsTerminatedNamesAndEmptiesACutList) {
    // The second name is empty but still terminated, so it counts as a name.
    const std::vector<uint8_t> two = MdlWriteNameList({u"a.dds", u""});
    std::vector<uint8_t> unterminated = MdlWriteNameList({u"a.dds", u"bc"});
    // Two bytes are one UTF-16 unit, here the terminator of "bc". The whole list is then refused,
    // including the good name before it.
    unterminated.resize(unterminated.size() - 2);
    std::vector<uint8_t> countTooHigh = two;
    Poke(&countTooHigh, 0, uint32_t{3});
    struct Case {
        const char* name;
        std::vector<uint8_t> chunk; // empty: no chunk
        unsigned count;
        unsigned errors;
    };
    const Case cases[] = {
        {"two names", two, 2, 0},
        {"last name unterminated", unterminated, 0, 1},
        {"count past the strings", countTooHigh, 0, 1},
        {"missing chunk", {}, 0, 0},
        {"shorter than the count", {1, 0}, 0, 1},
    };
    for (const Case& c : cases) {
        HRiff riff = RiffCreate(2);
        // An empty vector stands for a container without the chunk. That reads as no names and
        // logs nothing, unlike a chunk too short for its count.
        if (!c.chunk.empty()) {
            RiffChunkWriteLock(riff, MDL_CHUNK_SOUND_NAMES)->Assign(c.chunk.data(), (unsigned)c.chunk.size());
            RiffChunkWriteUnlock(riff, MDL_CHUNK_SOUND_NAMES);
        }
        GrLogCapture log;
        // The stale name shows that the reader replaces the list even when it fails or finds no
        // chunk.
        std::vector<std::u16string> names = {u"stale"};
        EXPECT_EQ(MdlReadNameList(riff, MDL_CHUNK_SOUND_NAMES, &names), c.count) << c.name;
        EXPECT_EQ(names.size(), c.count) << c.name;
        EXPECT_EQ(log.Count(LOG_ERROR, "name list"), c.errors) << c.name;
        if (c.count) EXPECT_EQ(names[0], u"a.dds");
        HandleClose(riff);
    }
}

// ---- Geometry ---------------------------------------------------------------------------------------------

TEST(MdlGeometry, ReadsAWrittenFile) {
    MdlDesc desc;
    desc.lightCount = 2;
    desc.layered = {{0x6, 3, 0, {{0x1 | 0x8, 0, 0, 1, 0}}}};
    desc.binary = {{0x1, {0x1}, {"Alpha", "Beta"}}};
    desc.geosets = {MdlDescGeoset{}, MdlDescGeoset{}};
    // The groups of two and one vertices add up to the three vertices of the geoset.
    desc.geosets[1].vertsPerGroup = {2, 1};
    desc.geosets[1].transformIds = {4, 7};
    desc.geosets[1].texSets = 2;
    desc.geosets[1].tangents = true;
    desc.collision = {MdlDescMesh{}};
    desc.streakGroupBones = {-1};
    desc.clouds = {{2, 1, 1.0f}};
    desc.classFlags = 0x1000;
    MdlGeometry geometry;
    ASSERT_EQ(ReadGeometry(desc, MdlWriteGeometry(desc), &geometry), 0u);

    EXPECT_EQ(geometry.m_lightCount, 2u);
    ASSERT_EQ(geometry.m_geosets.size(), 2u);
    EXPECT_EQ(geometry.m_geosets[0].grFvf, 0x105u);
    // 0x1037 becomes 0x317: the low bits 0x7 stay, the two texture sets move from 0x30 to 0x300,
    // and the tangent moves from 0x1000 to 0x10.
    EXPECT_EQ(geometry.m_geosets[1].mdlFvf, 0x1037u);
    EXPECT_EQ(geometry.m_geosets[1].grFvf, 0x317u);
    EXPECT_EQ(geometry.m_geosets[1].indices[1], geometry.m_geosets[1].indices[0]);
    EXPECT_EQ(geometry.m_boneCount, 8u); // the highest transform id, 7, + 1
    EXPECT_EQ(geometry.m_collision.size(), 1u);
    ASSERT_EQ(geometry.m_layeredMtls.size(), 1u);
    EXPECT_EQ(geometry.m_layeredMtls[0].flags[0], 0x80000u | 0x20000u | 0x40000u);
    EXPECT_EQ(geometry.m_layeredMtls[0].flags[1], 0x2u | 0x1u); // stage flags carry 0x20
    // The stage was written as 0x1 | 0x8. 0x8 loads as 0x20, and with that argument present the
    // source bit 0x1 is kept, which gives 0x21.
    EXPECT_EQ(geometry.m_layeredStages[0].layerFlags, 0x21u);
    EXPECT_EQ(geometry.m_layeredStages[0].mode, 6u);
    ASSERT_EQ(geometry.m_constants.size(), 2u);
    // Only the difference between the two ids is checked, so the test does not fix how an id is
    // made.
    EXPECT_NE(geometry.m_constants[0].id, geometry.m_constants[1].id);
    EXPECT_EQ(geometry.m_cloudCount, 1u);
    // The whole word is compared, so a flag set without cause fails as surely as a missing one.
    EXPECT_EQ(geometry.m_geometryFlags,
              (uint32_t)(MDL_GEO_FLAG_EXTRA_TRANSFORM | MDL_GEO_FLAG_EFFECTS | MDL_GEO_FLAG_CLASS_0x1000));
}

// Codes belong to a section, not to a fault: 11 covers materials, 14 geosets and collision, 15
// clouds, 20 lights. A case therefore proves its point only if everything else in that section is
// valid.
TEST(MdlGeometry, EachBadValueFailsWithItsCode) {
    struct Case {
        const char* name;
        std::function<void(MdlDesc*)> change;
        unsigned code;
    };
    // A visibility target is a type and an index counted from 0. Without lights, clouds or cloths
    // even index 0 is past the end; the default description has one geoset, so there the first bad
    // index is 1.
    const Case cases[] = {
        {"version 37", [](MdlDesc* d) { d->geometryVersion = 37; }, 6},
        {"five lights", [](MdlDesc* d) { d->lightCount = 5; }, 20},
        {"pixel shader 8",
         [](MdlDesc* d) {
             d->layered = {{0, 0, MDL_PIXELSHADER_AMAT, {{}}}};
         },
         11},
        {"texture op 11",
         [](MdlDesc* d) {
             d->layered = {{0, 11, 0, {{}}}};
         },
         11},
        {"generated source -4",
         [](MdlDesc* d) {
             d->layered = {{0, 0, 0, {{0x1, -4}}}};
         },
         11},
        {"generated source with a transform key",
         [](MdlDesc* d) {
             // The fault here is the transform key 0x1234 next to the generated source, not the
             // source number.
             d->layered = {{0, 0, 0, {{0x1, -1, 0x1234}}}};
         },
         11},
        {"texture index past the names",
         [](MdlDesc* d) {
             // Index 1 is the first one past the default description's single texture name.
             d->layered = {{0, 0, 0, {{0x1, 0, 0, 0, 1}}}};
         },
         11},
        {"mode word 8", [](MdlDesc* d) { d->modeWord = 8; }, 11},
        {"cloud material past both tables",
         [](MdlDesc* d) {
             // No material of either kind is described, so even material 0 does not exist.
             d->clouds = {{0, 0, 1}};
         },
         15},
        {"negative cloud scale",
         [](MdlDesc* d) {
             // The binary material makes index 0 valid, so only the negative scale is left to
             // fail. The bone case below needs it for the same reason.
             d->binary = {{0, {}, {}}};
             d->clouds = {{0, 0, -1}};
         },
         15},
        {"cloud bone -2",
         [](MdlDesc* d) {
             d->binary = {{0, {}, {}}};
             d->clouds = {{-2, 0, 1}};
         },
         15},
        {"streak bone -2", [](MdlDesc* d) { d->streakGroupBones = {-2}; }, 29},
        {"geoset index past its vertices",
         [](MdlDesc* d) {
             // The default geoset has three vertices, so 3 is the first index out of range.
             d->geosets[0].indices = {0, 1, 3};
         },
         14},
        {"collision index past its vertices",
         [](MdlDesc* d) {
             // Nine floats make three vertices, so index 5 has none.
             d->collision = {{{0, 1, 5}, {0, 0, 0, 1, 0, 0, 0, 1, 0}}};
         },
         14},
        {"collision layer without indices",
         [](MdlDesc* d) {
             d->collision = {{{}, {0, 0, 0}}};
         },
         14},
        // Light animations name a light of the geometry and have tracks of two or more increasing keys.
        {"light animation of light 0",
         [](MdlDesc* d) {
             // Light animations count lights from 1: with one light, 0 and 2 both fail and 1 is
             // the valid number used by the track cases below.
             d->lightCount = 1;
             d->lightAnims = {{0}};
         },
         20},
        {"light animation past the lights",
         [](MdlDesc* d) {
             d->lightCount = 1;
             d->lightAnims = {{2}};
         },
         20},
        {"light track of one key",
         [](MdlDesc* d) {
             d->lightCount = 1;
             d->lightAnims = {{1, {0.5f}, {{1, 2, 3}}}};
         },
         20},
        {"light track times not increasing",
         [](MdlDesc* d) {
             // Two times and two values keep the track complete; only the order, 0.2 before 0.1,
             // is wrong.
             d->lightCount = 1;
             MdlDescLightAnim anim;
             anim.times[0] = {0.2f, 0.1f};
             anim.values[0] = {1, 2};
             d->lightAnims = {anim};
         },
         20},
        {"light key time not finite",
         [](MdlDesc* d) {
             d->lightCount = 1;
             MdlDescLightAnim anim;
             // Infinity is greater than 0, so this track passes the test for increasing times and
             // needs a check of its own.
             anim.times[2] = {0, INFINITY};
             anim.values[2] = {1, 2};
             d->lightAnims = {anim};
         },
         20},
        // Visibility targets name parts the geometry has.
        {"visibility target type 6", [](MdlDesc* d) { d->visTargets = {{{6, 0}}}; }, 28},
        {"visibility geoset past the geosets", [](MdlDesc* d) { d->visTargets = {{{0, 1}}}; }, 28},
        {"visibility light past the lights", [](MdlDesc* d) { d->visTargets = {{}, {{1, 0}}}; }, 28},
        {"visibility cloud past the clouds", [](MdlDesc* d) { d->visTargets = {{{2, 0}}}; }, 28},
        {"visibility cloth past the cloths", [](MdlDesc* d) { d->visTargets = {{{4, 0}}}; }, 28},
    };
    // Every case starts from a new default description, so changes do not carry over.
    for (const Case& c : cases) {
        MdlDesc desc;
        c.change(&desc);
        EXPECT_EQ(ReadGeometry(desc), c.code) << c.name;
    }
}

TEST(MdlGeometry, StageCountsAndConstantCountsMustAddUp) {
    MdlDesc desc;
    desc.layered = {{0, 0, 0, {{}, {}}}};
    std::vector<uint8_t> chunk = MdlWriteGeometry(desc);
    // The header takes 84 bytes and the first material record follows it; byte 7 of that record is
    // its own count. The second stage would be left without a material, so the counts must match
    // exactly and not merely fit.
    chunk[84 + 7] = 1; // the material claims one of the two stages
    MdlGeometry geometry;
    EXPECT_EQ(ReadGeometry(desc, chunk, &geometry), 11u);

    desc = MdlDesc{};
    desc.binary = {{0, {}, {"Alpha"}}};
    chunk = MdlWriteGeometry(desc);
    // The binary record also keeps its count at byte 7, and it stands first because this
    // description has no layered material.
    chunk[84 + 7] = 0; // the material claims none of the one constant
    MdlGeometry second;
    EXPECT_EQ(ReadGeometry(desc, chunk, &second), 11u);
}

TEST(MdlGeometry, LayoutFaultsFailAndTheExtraSectionIsReadPast) {
    MdlDesc desc;
    // A geometry chunk must end with its last section. The skeleton reader differs: it accepts
    // bytes left over.
    std::vector<uint8_t> oneMore = MdlWriteGeometry(desc);
    oneMore.push_back(0);
    std::vector<uint8_t> manyGeosets = MdlWriteGeometry(desc);
    Poke(&manyGeosets, 68, uint32_t{255});
    // One animated record whose key count makes 8 x count exactly 2^32: a 32-bit sum would wrap to 0.
    std::vector<uint8_t> wrapping = MdlWriteGeometry(desc);
    // The record count in the header goes to one, and a 24-byte record head with its key count at
    // byte 12 is inserted right after the header. If the size of the keys wrapped to 0, the head
    // alone would seem to be the complete record, and the chunk does hold that much.
    Poke(&wrapping, 80, uint16_t{1});
    std::vector<uint8_t> head(24, 0);
    Poke(&head, 12, uint32_t{0x20000000});
    wrapping.insert(wrapping.begin() + 84, head.begin(), head.end());
    MdlDesc withSection = desc;
    withSection.records0x400 = {MdlDescMesh{}};
    struct Case {
        const char* name;
        std::vector<uint8_t> chunk;
        unsigned code;
    };
    // The last two cases fix the order of checks: 83 bytes are one short of the header and give 3,
    // while two bytes give 6, so the version is judged before the header length.
    const Case cases[] = {
        {"a byte after the last section", oneMore, 4},
        {"255 geosets", manyGeosets, 14},
        {"section sizes past 32 bits", wrapping, 20},
        {"section 0x400", MdlWriteGeometry(withSection), 0},
        {"shorter than the header", std::vector<uint8_t>(oneMore.begin(), oneMore.begin() + 83), 3},
        {"no version", {38, 0}, 6},
    };
    for (const Case& c : cases) {
        MdlGeometry geometry;
        EXPECT_EQ(ReadGeometry(desc, c.chunk, &geometry), c.code) << c.name;
    }
}

TEST(MdlGeometry, EveryCutFails) {
    MdlDesc desc;
    desc.lightCount = 1;
    desc.layered = {{0, 0, 0, {{}}}};
    desc.binary = {{0, {0x1}, {"Alpha"}}};
    desc.collision = {MdlDescMesh{}};
    desc.streakGroupBones = {0};
    desc.clouds = {{0, 0, 1}};
    const std::vector<uint8_t> chunk = MdlWriteGeometry(desc);
    for (size_t size = 0; size < chunk.size(); ++size) {
        MdlGeometry geometry;
        // Without the names the stage's texture index could fail by itself, and a cut that went
        // unnoticed would be hidden.
        geometry.m_textureNames = desc.textureNames;
        // A fresh copy of exactly size bytes, so that AddressSanitizer sees a read past the cut.
        std::vector<uint8_t> cut(chunk.begin(), chunk.begin() + size);
        // The code depends on the section the cut falls in, so only success is ruled out.
        EXPECT_NE(MdlReadGeometry(&geometry, cut.data(), (unsigned)size), 0u) << size;
    }
}

TEST(MdlGeometry, LayerFlagsConvert) {
    // Source and argument bits depend on each other, so the bits cannot be mapped one at a time.
    // 0x1 | 0x4 becomes 0x1 | 0x8, yet either bit alone becomes 0.
    const uint32_t cases[][2] = {
        {0x1 | 0x4, 0x1 | 0x8},                 // colour from the texture with a constant argument
        {0x1, 0},                               // no argument: the source bits go
        {0x0 | 0x4, 0},                         // no source: the argument bits go
        {0x1 | 0x2 | 0x4, 0},                   // both sources cancel
        {0x2 | 0x8 | 0x800, 0x2 | 0x20 | 0x10}, // 0x20 with 0x10, no pair cancels
        {0x1 | 0x8 | 0x4000000 | 0x200, 0x1 | 0x20 | 0x200}, // bits above 24 ignored
        {0x10 | 0x10000, 0x200000 | 0x80000},
    };
    for (const auto& [file, engine] : cases)
        EXPECT_EQ(MdlConvertLayerFlags(file), engine) << std::hex << file;
}

// ---- Skeleton ---------------------------------------------------------------------------------------------

TEST(MdlSkeleton, CylindersTakeTheirRecordOrTheFirst) {
    struct Case {
        std::vector<MdlDescCylinder> records;
        float radii[3];
    };
    // A record starts with its cylinder number and radius. In the last case cylinder 1 has no
    // record and takes radius 1 from the first. In the second case the only record is for cylinder
    // 2, which shows that the fallback is the first in the list, not the one numbered 0. Without
    // records the radius is 36 and the height runs from 0 to 72.
    const Case cases[] = {
        {{}, {36, 36, 36}},
        {{{2, 5, 10, 1}}, {5, 5, 5}},
        {{{0, 1, 2, 0}, {1, 2, 3, 0}, {2, 3, 4, 0}}, {1, 2, 3}},
        {{{0, 1, 2, 0}, {2, 3, 4, 0}}, {1, 1, 3}},
    };
    for (const Case& c : cases) {
        MdlDesc desc;
        desc.cylinders = c.records;
        MdlSkeleton skeleton;
        ASSERT_EQ(ParseSkeleton(MdlWriteSkeleton(desc), &skeleton), 0u);
        for (unsigned i = 0; i < 3; ++i) EXPECT_EQ(skeleton.m_cylinders[i].radius, c.radii[i]) << i;
        if (c.records.empty()) {
            EXPECT_EQ(skeleton.m_cylinders[2].maximum, 72);
            EXPECT_EQ(skeleton.m_cylinders[2].minimum, 0);
        }
    }
}

TEST(MdlSkeleton, FlagsFollowTheHeaderAndTheStaticRule) {
    struct Case {
        const char* name;
        std::function<void(MdlDesc*)> change;
        uint32_t flags;
    };
    // 0x2 marks a skeleton that is not static, and each of the last four changes sets it alone. A
    // static skeleton therefore needs one sequence and none of the keys, words or records tried
    // here. The section flags 0x1 and 0x4 pass through without setting it.
    const Case cases[] = {
        {"static", [](MdlDesc*) {}, 0},
        {"composited, impostors", [](MdlDesc* d) { d->sectionFlags = 0x1 | 0x4; }, 0x1 | 0x4},
        {"two sequences", [](MdlDesc* d) { d->sequences = 2; }, 0x2},
        {"rotation keys",
         [](MdlDesc* d) {
             d->trackKeys = {0, 2, 0};
         },
         0x2},
        {"negative track word", [](MdlDesc* d) { d->trackWord = -1; }, 0x2},
        {"a section-0x40 record", [](MdlDesc* d) { d->records0x40 = 1; }, 0x2},
    };
    for (const Case& c : cases) {
        MdlDesc desc;
        c.change(&desc);
        MdlSkeleton skeleton;
        ASSERT_EQ(ParseSkeleton(MdlWriteSkeleton(desc), &skeleton), 0u) << c.name;
        EXPECT_EQ(skeleton.m_skeletonFlags, c.flags) << c.name;
    }
}

TEST(MdlSkeleton, ReadsSectionsAndFailsWithTheirCodes) {
    MdlDesc desc;
    // Event times are stored in ticks of 1/100000 second, so 150000 ticks load as 1.5 seconds.
    desc.eventTicks = {150000};
    desc.sounds = 2;
    desc.fileScale = 2.5f;
    MdlSkeleton skeleton;
    std::vector<uint8_t> chunk = MdlWriteSkeleton(desc);
    chunk.push_back(0); // bytes after the last section are allowed
    ASSERT_EQ(ParseSkeleton(chunk, &skeleton), 0u);
    ASSERT_EQ(skeleton.m_events.size(), 1u);
    EXPECT_FLOAT_EQ(skeleton.m_events[0].seconds, 1.5f);
    EXPECT_EQ(skeleton.m_soundCount, 2u);
    EXPECT_EQ(skeleton.m_fileScale, 2.5f);
    EXPECT_EQ(skeleton.m_actionPointCount, 1u);

    std::vector<uint8_t> noTracks = MdlWriteSkeleton(MdlDesc{});
    Poke(&noTracks, 44, uint32_t{0});
    std::vector<uint8_t> manyPoints = MdlWriteSkeleton(MdlDesc{});
    // For any record size divisible by four, 0x40000000 records make a multiple of 2^32 bytes,
    // which is 0 in 32 bits. The count must be checked without that wrap.
    Poke(&manyPoints, 52, uint32_t{0x40000000});
    MdlDesc noSequences;
    noSequences.sequences = 0;
    MdlDesc version;
    version.skeletonVersion = 37;
    struct Case {
        const char* name;
        std::vector<uint8_t> chunk;
        unsigned code;
    };
    MdlDesc gate32, oneKey, backwards;
    // The first number is the gate, valid from 0 to 31. This track has two increasing times, so
    // only the gate is wrong; the next two tracks use gate 0 and break the key rules instead.
    gate32.visTracks = {{32, 0, {0, 1000}}};
    oneKey.visTracks = {{0, 0, {1000}}};
    backwards.visTracks = {{0, 0, {2000, 1000}}};
    const Case cases[] = {
        {"visibility gate past 31", MdlWriteSkeleton(gate32), 15},
        {"visibility track of one key", MdlWriteSkeleton(oneKey), 15},
        {"visibility times not increasing", MdlWriteSkeleton(backwards), 15},
        {"no sequences", MdlWriteSkeleton(noSequences), 8},
        {"version 37", MdlWriteSkeleton(version), 6},
        {"no tracks", noTracks, 12},
        {"action points past the end", manyPoints, 9},
        {"shorter than the header", std::vector<uint8_t>(chunk.begin(), chunk.begin() + 87), 3},
    };
    for (const Case& c : cases) {
        MdlSkeleton failed;
        EXPECT_EQ(ParseSkeleton(c.chunk, &failed), c.code) << c.name;
    }
}

TEST(MdlSkeleton, EveryCutFails) {
    // Sections empty by default are filled here, so that cuts also fall inside them. Although
    // bytes left over are allowed, every cut removes some that the last section needs.
    MdlDesc desc;
    desc.cylinders = {{0, 1, 2, 0}};
    desc.trackKeys = {2, 2, 2};
    desc.eventTicks = {1};
    desc.sounds = 1;
    desc.records0x40 = 1;
    const std::vector<uint8_t> chunk = MdlWriteSkeleton(desc);
    for (size_t size = 0; size < chunk.size(); ++size) {
        MdlSkeleton skeleton;
        std::vector<uint8_t> cut(chunk.begin(), chunk.begin() + size);
        EXPECT_NE(ParseSkeleton(cut, &skeleton), 0u) << size;
    }
}

// ---- Cameras ----------------------------------------------------------------------------------------------

TEST(MdlCameras, KeyTimesBecomeTicksOnce) {
    MdlDesc desc;
    // The three numbers are key times in seconds, one for each track. At 100000 ticks a second
    // 0.000015 is 1.5 ticks and becomes 1, so the fraction is dropped; -0.5 becomes -50000, so
    // ticks are signed.
    desc.cameras = {{0.000015f, 1.0f, -0.5f}};
    const std::vector<uint8_t> file = MdlWriteFile(desc);
    HRiff riff = OpenRiff(file);
    MdlSkeleton skeleton;
    ASSERT_EQ(MdlReadCameras(&skeleton, riff), 0u);
    ASSERT_EQ(skeleton.m_cameraCount, 1u);
    int32_t ticks[3];
    // The ticks replace the float times in the same four bytes of the camera data. The three keys
    // lie at bytes 56, 72 and 92.
    memcpy(&ticks[0], skeleton.m_cameras.data() + 8 + 48, 4);
    memcpy(&ticks[1], skeleton.m_cameras.data() + 8 + 48 + 16, 4);
    memcpy(&ticks[2], skeleton.m_cameras.data() + 8 + 48 + 16 + 20, 4);
    EXPECT_EQ(ticks[0], 1);
    EXPECT_EQ(ticks[1], 100000);
    EXPECT_EQ(ticks[2], -50000);
    // Read once: a second call neither reads nor converts again.
    EXPECT_EQ(MdlReadCameras(&skeleton, riff), 0u);
    // Converting twice would destroy the time: the integer 1 read as a float is about 1.4e-45,
    // which would give 0 ticks.
    memcpy(&ticks[0], skeleton.m_cameras.data() + 8 + 48, 4);
    EXPECT_EQ(ticks[0], 1);
    HandleClose(riff);
}

TEST(MdlCameras, BadChunksLeaveNoCameras) {
    // Ordered comparisons with NaN are false, so a test such as "greater than the limit" does not
    // catch it.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    MdlDesc good;
    good.cameras = {{0, 0, 0}};
    std::vector<uint8_t> leftOver = MdlWriteCameras(good);
    leftOver.push_back(0);
    std::vector<uint8_t> cut = MdlWriteCameras(good);
    cut.pop_back();
    std::vector<uint8_t> version = MdlWriteCameras(good);
    version[0] = 2;
    MdlDesc notFinite;
    notFinite.cameras = {{nan, 0, 0}};
    MdlDesc tooLate;
    // A signed 32-bit tick ends at 2147483647, about 21474 seconds, so the conversion would
    // overflow here.
    tooLate.cameras = {{0, 0, 30000.0f}}; // 3,000,000,000 ticks
    struct Case {
        const char* name;
        std::vector<uint8_t> chunk; // empty: no chunk
        unsigned code;
    };
    // A missing camera chunk is an error and shares code 6 with a wrong version, whereas a missing
    // name list is simply empty. A chunk that is too long gives 4 and one that is too short 26.
    const Case cases[] = {
        {"missing", {}, 6},
        {"version 2", version, 6},
        {"a byte left over", leftOver, 4},
        {"cut", cut, 26},
        {"time not finite", MdlWriteCameras(notFinite), 26},
        {"time past the tick range", MdlWriteCameras(tooLate), 26},
    };
    for (const Case& c : cases) {
        HRiff riff = RiffCreate(2);
        if (!c.chunk.empty()) {
            RiffChunkWriteLock(riff, MDL_CHUNK_CAMERAS)->Assign(c.chunk.data(), (unsigned)c.chunk.size());
            RiffChunkWriteUnlock(riff, MDL_CHUNK_CAMERAS);
        }
        MdlSkeleton skeleton;
        EXPECT_EQ(MdlReadCameras(&skeleton, riff), c.code) << c.name;
        // The count and the bytes must both be empty after a failure, since the bytes are examined
        // before the chunk is known to be good.
        EXPECT_EQ(skeleton.m_cameraCount, 0u) << c.name;
        EXPECT_TRUE(skeleton.m_cameras.empty()) << c.name;
        HandleClose(riff);
    }
}
