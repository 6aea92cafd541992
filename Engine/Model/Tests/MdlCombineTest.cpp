// MdlCombineTest.cpp: parts merged by material, rejected parts, seam welding, bone groups and the compaction
// of the skeleton's transforms, on part records built in memory.
#include "Engine/Model/MdlCombine.h"

#include "Engine/Gr/GrFvf.h"
#include "Engine/Gr/Tests/GrLogCapture.h"
#include "Engine/Model/MdlCursor.h"
#include "Engine/Model/MdlFvf.h"
#include "Engine/Model/MdlTrack.h"

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <memory>

namespace {

// TestPart and TestSkeleton both carry this pair, so a part fits the skeleton unless a test
// changes a word. A part with a different pair is left out without a message.
constexpr uint32_t SIG0 = 0x1111, SIG1 = 0x2222;

// group is an index into the group list of the vertex's own geoset, not a transform id.
struct TestVertex {
    float x, y, z;
    uint32_t group;
    float u, v;
};
// Copied byte for byte into the geoset's seam table. Vertices of different parts with equal a and
// b are treated as the same seam point.
struct TestSeam {
    uint32_t vertex, a, b;
};

// Builds a part in memory. The geosets hold raw pointers into bytes, so the part must stay alive
// while they are used, and a copied part would still point into the original's buffers.
struct TestPart {
    explicit TestPart(const char16_t* name) : file(name) {
        file.m_geometry.m_headerWords[0] = SIG0;
        file.m_geometry.m_headerWords[1] = SIG1;
        file.m_geometry.m_textureNames = {u"skin.dds", u"cloth.dds"};
        file.m_geometry.m_textureNames2 = {u"a.mtl", u"b.mtl"};
    }
    // Stores a copy of the items and returns its address. A deque does not move its elements when
    // it grows at the end, so earlier pointers stay good. The four spare bytes give even an empty
    // list a buffer, and the test before memcpy avoids passing it a null source.
    template <typename T> const uint8_t* Keep(const std::vector<T>& items) {
        bytes.emplace_back(sizeof(T) * items.size() + 4);
        if (!items.empty()) memcpy(bytes.back().data(), items.data(), sizeof(T) * items.size());
        return bytes.back().data();
    }
    // A geoset of the vertices (normal +z) and one triangle list for all levels; groups give each group's
    // ids.
    void AddGeoset(uint16_t material, const std::vector<TestVertex>& vertices,
                   const std::vector<uint16_t>& indices, const std::vector<std::vector<uint32_t>>& groups,
                   const std::vector<TestSeam>& seams = {}, bool texCoords = true) {
        MdlGeoset g{};
        g.material = material;
        // 0x10 is the bit for one texture coordinate set. It makes the difference between a stride
        // of 36 bytes and one of 28.
        g.mdlFvf = MDL_FVF_POSITION | MDL_FVF_GROUP | MDL_FVF_NORMAL | (texCoords ? 0x10 : 0);
        g.grFvf = MdlFvfToGr(g.mdlFvf);
        g.stride = GrFvfGetVertexSize(g.grFvf);
        std::vector<uint8_t> raw(g.stride * vertices.size());
        for (unsigned i = 0; i < vertices.size(); ++i) {
            const TestVertex& t = vertices[i];
            // The layout is position, group word, normal (0, 0, 1), texture coordinates. Copying
            // g.stride bytes drops the last two floats when the format has no coordinates. The
            // array is nine floats long, so the stride must not exceed 36.
            const float words[9] = {t.x, t.y, t.z, 0, 0, 0, 1, t.u, t.v};
            memcpy(&raw[g.stride * i], words, g.stride);
            // The group is an integer, so its bits are written over the placeholder float at
            // offset 12 instead of being converted to a float.
            memcpy(&raw[g.stride * i + 12], &t.group, 4);
        }
        g.vertexCount = (uint32_t)vertices.size();
        g.vertices = Keep(raw);
        for (unsigned l = 0; l < 3; ++l) g.indexCount[l] = (uint32_t)indices.size();
        g.indices[0] = g.indices[1] = g.indices[2] = (const uint16_t*)Keep(indices);
        std::vector<uint32_t> counts, ids;
        // Groups are stored as a list of counts and one joined list of ids: {{0}, {2}} becomes
        // counts {1, 1} and ids {0, 2}.
        for (const auto& group : groups) {
            counts.push_back((uint32_t)group.size());
            ids.insert(ids.end(), group.begin(), group.end());
        }
        g.groupCount = (uint32_t)counts.size();
        g.groupTransformCounts = Keep(counts);
        g.transformIdCount = (uint32_t)ids.size();
        g.transformIds = Keep(ids);
        g.seamCount = (uint32_t)seams.size();
        g.seams = Keep(seams);
        file.m_geometry.m_geosets.push_back(g);
    }
    void AddLayered(uint32_t texTransform = 0, uint32_t mode = 6, uint8_t texIndex = 0) {
        MdlGeometry& g = file.m_geometry;
        // The stage list's size is read before the stage is added, so it is the index of this
        // material's single stage. Swapping the two pushes would point the material one past its
        // stage.
        g.m_layeredMtls.push_back({{0x80, 0}, 0, 0, 0, (unsigned)g.m_layeredStages.size(), 1});
        g.m_layeredStages.push_back({0x9, 0, texTransform, 0, texIndex, mode});
    }
    // A binary material naming material file fileIndex with one texture reference.
    void AddBinary(uint8_t fileIndex, uint32_t mode = 6) {
        MdlGeometry& g = file.m_geometry;
        MdlBinaryMtl mtl{};
        mtl.bytes[0] = fileIndex;
        mtl.bytes[1] = 1;
        g.m_binaryMtls.push_back(mtl);
        // The stage's middle value is a texture index, here 1, which is cloth.dds in the default
        // table.
        g.m_binaryStages.push_back({0x9, 1, mode});
    }
    MdlGeometryFile file;
    std::deque<std::vector<uint8_t>> bytes;
};

// A triangle of one group on transform id, with vertex 0 at x.
std::vector<TestVertex> Triangle(float x = 0, float u = 0) {
    return {{x, 0, 0, 0, u, 0}, {x + 1, 0, 0, 0, 0.5f, 0}, {x, 1, 0, 0, 0, 0.5f}};
}

// A skeleton of the given pop counts (one word per node) and action points {transform, track}.
struct TestSkeleton {
    TestSkeleton(const std::vector<uint32_t>& pops,
                 const std::vector<std::pair<uint32_t, uint32_t>>& points = {}) {
        skeleton.m_signatures[0] = SIG0;
        skeleton.m_signatures[1] = SIG1;
        // The pop count is the fourth word of a node: how many levels to go back up before the
        // node is attached. Pops {0, 0, 1} put node 1 under 0 and node 2 under 0 as well.
        for (uint32_t pop : pops) skeleton.m_tracks.push_back({{0, 0, 0, pop}, {0, 0, 0}, nullptr});
        skeleton.m_chunk.assign(24 * points.size() + 4, 0);
        for (unsigned i = 0; i < points.size(); ++i) {
            // An action point is six words: 100 + i to recognise it after sorting, the transform
            // in word 4 and the track in word 5. Tracks count from 1, and 0 means none.
            const uint32_t words[6] = {100 + i, 0, 0, 0, points[i].first, points[i].second};
            memcpy(&skeleton.m_chunk[24 * i], words, 24);
        }
        skeleton.m_actionPointCount = (unsigned)points.size();
        // The view points into m_chunk, so it is set once the chunk has its final size.
        skeleton.m_actionPoints = {skeleton.m_chunk.data(), 24 * (uint32_t)points.size()};
    }
    MdlSkeleton skeleton;
};

struct Combined {
    MdlGeometry geometry;
    MdlCombineResult result;
};

// Runs the combination with defaults for what a test does not care about: no blits, and no tracks
// for parts beyond the end of the tracks list. The skeleton is changed in place, so the tests look
// at their own skeleton afterwards for the compacted nodes, points and curves.
std::unique_ptr<Combined> Combine(const std::vector<TestPart*>& parts, MdlSkeleton* skeleton,
                                  uint32_t flags = 0, const HGrTexture* blits = nullptr,
                                  const std::vector<const std::vector<MdlVisTrack>*>& tracks = {}) {
    static const HGrTexture s_none[MDL_COMBINE_BLIT_SLOTS] = {};
    std::vector<MdlCombinePart> list;
    for (unsigned i = 0; i < parts.size(); ++i)
        list.push_back({&parts[i]->file, i < tracks.size() ? tracks[i] : nullptr});
    auto out = std::make_unique<Combined>();
    MdlCombineGeometry(&out->geometry, (unsigned)list.size(), list.data(), skeleton, blits ? blits : s_none,
                       flags, u"composite", &out->result);
    return out;
}

// Every index list of every combined geoset names existing vertices and each group's ids are matrices.
void ExpectValid(const MdlGeometry& g, uint32_t matrices) {
    // The fields are read through the byte helpers because the tables are plain byte data. The
    // group word sits at offset 12 of a vertex, as AddGeoset writes it.
    for (const MdlGeoset& geoset : g.m_geosets) {
        for (unsigned l = 0; l < 3; ++l) {
            EXPECT_EQ(geoset.indexCount[l] % 3, 0u);
            for (uint32_t i = 0; i < geoset.indexCount[l]; ++i)
                EXPECT_LT(MdlU16((const uint8_t*)(geoset.indices[l] + i)), geoset.vertexCount);
        }
        for (uint32_t v = 0; v < geoset.vertexCount; ++v)
            EXPECT_LT(MdlU32(geoset.vertices + geoset.stride * v + 12), geoset.groupCount);
        for (uint32_t i = 0; i < geoset.transformIdCount; ++i)
            EXPECT_LT(MdlU32(geoset.transformIds + 4 * i), matrices);
    }
}

// Which parts' materials share one merged geoset.
struct MergeCase {
    const char* what;
    bool binary;
    uint8_t fileA, fileB;    // binary: material-file index in each part's table
    uint32_t transformB;     // layered: texture-transform key of part B's layer (A has 0)
    uint32_t trackA, trackB; // visibility track of each part's geoset (0: none)
    unsigned geosets;
};
// Materials share a geoset when they are equal and their geosets are on the same visibility track.
// Binary materials are compared by their file index within the part's own table, not by the file
// name, so the third case stays apart although both indices lead to the same file.
const MergeCase s_merges[] = {
    {"equal binary materials", true, 0, 0, 0, 0, 0, 1},
    {"binary on different tracks", true, 0, 0, 0, 1, 2, 2},
    {"same file at another index", true, 0, 1, 0, 0, 0, 2},
    {"equal layered materials", false, 0, 0, 0, 0, 0, 1},
    {"layered with another transform", false, 0, 0, 7, 0, 0, 2},
    {"equal layered materials on one track", false, 0, 0, 0, 1, 1, 1},
};

TEST(MdlCombine, MaterialsMergeWhenEqual) {
    for (const MergeCase& c : s_merges) {
        SCOPED_TRACE(c.what);
        TestPart a(u"a"), b(u"b");
        if (c.binary) {
            // B's table holds A's file at index fileB.
            if (c.fileB) b.file.m_geometry.m_textureNames2 = {u"x.mtl", u"A.MTL"};
            a.AddBinary(c.fileA);
            b.AddBinary(c.fileB);
        } else {
            a.AddLayered();
            b.AddLayered(c.transformB);
        }
        a.AddGeoset(0, Triangle(), {0, 1, 2}, {{0}});
        b.AddGeoset(0, Triangle(5), {0, 1, 2}, {{0}});
        std::vector<MdlVisTrack> ta(2), tb(2);
        // Track numbers in the table count from 1, so track 1 is element 0. The entry {0, 0}
        // targets the part's geoset 0.
        if (c.trackA) ta[c.trackA - 1].push_back({0, 0});
        if (c.trackB) tb[c.trackB - 1].push_back({0, 0});
        TestSkeleton skel({0});
        const auto out = Combine({&a, &b}, &skel.skeleton, 0, nullptr, {&ta, &tb});
        EXPECT_EQ(out->geometry.m_geosets.size(), c.geosets);
        unsigned vertices = 0;
        for (const MdlGeoset& g : out->geometry.m_geosets) vertices += g.vertexCount;
        // No seams are given, so nothing is welded and the total stays 3 + 3 however the geosets
        // are merged.
        EXPECT_EQ(vertices, 6u);
        ExpectValid(out->geometry, 1);
        if (c.binary) EXPECT_EQ(out->geometry.m_binaryMtls.size(), c.geosets);
    }
}

TEST(MdlCombine, BinaryMaterialsFollowLayeredOnesAndNameCombinedPaths) {
    TestPart a(u"a"), b(u"b");
    a.AddBinary(1);
    a.AddGeoset(0, Triangle(), {0, 1, 2}, {{0}});
    // Both materials reach the same texture under names that differ in case. skin.dds and
    // other.dds are used by no material and must not enter the combined table.
    b.file.m_geometry.m_textureNames = {u"other.dds", u"CLOTH.DDS"};
    b.AddLayered(0, 6, 1);
    b.AddGeoset(0, Triangle(), {0, 1, 2}, {{0}});
    TestSkeleton skel({0});
    const auto out = Combine({&a, &b}, &skel.skeleton);
    ASSERT_EQ(out->geometry.m_geosets.size(), 2u);
    // Geosets keep the order in which they were made, but the material numbering puts layered
    // materials first: the one layered material is 0, so the binary one is 1.
    EXPECT_EQ(out->geometry.m_geosets[0].material, 1u); // the binary combo was made first
    EXPECT_EQ(out->geometry.m_geosets[1].material, 0u);
    EXPECT_EQ(out->geometry.m_textureNames,
              (std::vector<std::u16string>{u"cloth.dds"})); // looked up ignoring case
    EXPECT_EQ(out->geometry.m_layeredStages[0].texIndex, 0u);
    EXPECT_EQ(out->geometry.m_binaryStages[0].value, 0u);
    EXPECT_EQ(out->geometry.m_textureNames2, (std::vector<std::u16string>{u"b.mtl"}));
    // Material file 1 of part a is the first name in the combined table, so the index is rewritten
    // from 1 to 0.
    EXPECT_EQ(out->geometry.m_binaryMtls[0].bytes[0], 0u);
}

TEST(MdlCombine, PartsTheCombinationCannotTakeAreLeftOut) {
    struct Case {
        const char* what;
        void (*spoil)(TestPart*);
        bool logged;
    };
    // The memset cases change single bytes or words of the kept tables: ids become 0x07070707, far
    // past the one node; the count's low byte becomes 5, over the limit of four; vertex 0 gets
    // group 3 where one group exists.
    const Case cases[] = {
        {"other signature", [](TestPart* p) { p->file.m_geometry.m_headerWords[0] = 9; }, false},
        {"other visibility signature", [](TestPart* p) { p->file.m_geometry.m_headerWords[1] = 9; }, false},
        {"a light", [](TestPart* p) { p->file.m_geometry.m_lightCount = 1; }, true},
        {"a streak group", [](TestPart* p) { p->file.m_geometry.m_streakGroupCount = 1; }, true},
        {"no normal", [](TestPart* p) { p->file.m_geometry.m_geosets[0].grFvf &= ~GR_FVF_NORMAL; }, true},
        {"colours", [](TestPart* p) { p->file.m_geometry.m_geosets[0].grFvf |= GR_FVF_DIFFUSE; }, true},
        {"transform past the skeleton",
         [](TestPart* p) { memset((uint8_t*)p->file.m_geometry.m_geosets[0].transformIds, 7, 4); }, true},
        {"five transforms in a group",
         [](TestPart* p) { memset((uint8_t*)p->file.m_geometry.m_geosets[0].groupTransformCounts, 5, 1); },
         true},
        {"a vertex past the groups",
         [](TestPart* p) { memset((uint8_t*)p->file.m_geometry.m_geosets[0].vertices + 12, 3, 1); }, true},
        {"seams out of order", [](TestPart* p) { p->file.m_geometry.m_geosets[0].seamCount = 2; }, true},
        {"another format in the material",
         [](TestPart* p) { p->file.m_geometry.m_geosets[0].grFvf = MdlFvfToGr(0x7 | 0x30); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestPart good(u"good"), bad(u"bad");
        good.AddLayered();
        good.AddGeoset(0, Triangle(), {0, 1, 2}, {{0}});
        bad.AddLayered();
        // The two seams name vertex 2 before vertex 1. With the count of 1 set below, just the
        // first is seen and the part is acceptable; "seams out of order" raises the count to 2 and
        // brings the second into view.
        bad.AddGeoset(0, Triangle(3), {0, 1, 2}, {{0}}, {{2, 1, 1}, {1, 1, 2}});
        bad.file.m_geometry.m_geosets[0].seamCount = 1;
        bad.file.m_geometry.m_classFlags = 0x30;
        good.file.m_geometry.m_classFlags = 0x5;
        c.spoil(&bad);
        TestSkeleton skel({0});
        GrLogCapture log;
        const auto out = Combine({&good, &bad}, &skel.skeleton);
        // A part's result is its class flags when it was taken and 0 when it was left out. The two
        // parts have different flags, so a wrongly accepted one would show 0x30 here.
        EXPECT_EQ(out->result.partResults, (std::vector<uint32_t>{0x5, 0}));
        EXPECT_EQ(log.Count(LOG_ERROR, "left out"), c.logged ? 1u : 0u);
        ASSERT_EQ(out->geometry.m_geosets.size(), 1u);
        EXPECT_EQ(out->geometry.m_geosets[0].vertexCount, 3u);
        EXPECT_EQ(out->geometry.m_textureNames.size(), 1u);
    }
}

TEST(MdlCombine, UnsetBlitSlotDropsTheMaterialOnlyWhenAsked) {
    for (const uint32_t flags : {0u, MDL_COMBINE_FLAG_BLITS_ONLY}) {
        for (const bool set : {false, true}) {
            SCOPED_TRACE(testing::Message() << flags << set);
            TestPart part(u"p");
            part.AddLayered(0, 2); // slot 2
            part.AddLayered();
            // The two geosets use different materials, so one can go without the other. The second
            // keeps the default mode and is expected to stay in all four runs.
            part.AddGeoset(0, Triangle(), {0, 1, 2}, {{0}});
            part.AddGeoset(1, Triangle(4), {0, 1, 2}, {{0}});
            HGrTexture blits[MDL_COMBINE_BLIT_SLOTS] = {};
            if (set) blits[2] = (HGrTexture)(uintptr_t)0x10;
            TestSkeleton skel({0});
            const auto out = Combine({&part}, &skel.skeleton, flags, blits);
            // An empty slot alone is no reason to drop a material: without the flag both geosets
            // stay, and with it the geoset goes along with its material.
            const bool dropped = flags && !set;
            EXPECT_EQ(out->geometry.m_geosets.size(), dropped ? 1u : 2u);
            EXPECT_EQ(out->result.partResults.size(), 1u);
        }
    }
}

// Two parts meet at a seam vertex with key {7, 8}; the second part's copy lies 0.5 away.
TEST(MdlCombine, SeamVerticesWeldWithinAQuarterTexel) {
    struct Case {
        float du;
        unsigned vertices;
    };
    // With an offset of 1/256 the two copies become one vertex, 3 + 3 - 1 = 5. At 1/128 they are
    // too far apart in the texture and stay two vertices, giving 6.
    for (const Case c : {Case{1.0f / 256, 5}, Case{1.0f / 128, 6}}) {
        SCOPED_TRACE(c.du);
        TestPart a(u"a"), b(u"b");
        a.AddLayered();
        b.AddLayered();
        a.AddGeoset(0, Triangle(0, 0.25f), {0, 1, 2}, {{0}}, {{0, 7, 8}});
        // Part B's seam vertex starts at x = 0.5 and on transform 1, so both its position and its
        // skinning have to change to match part A.
        b.AddGeoset(0, Triangle(0.5f, 0.25f + c.du), {0, 1, 2}, {{1}}, {{0, 7, 8}});
        TestSkeleton skel({0, 0});
        const auto out = Combine({&a, &b}, &skel.skeleton);
        ASSERT_EQ(out->geometry.m_geosets.size(), 1u);
        const MdlGeoset& g = out->geometry.m_geosets[0];
        EXPECT_EQ(g.vertexCount, c.vertices);
        ExpectValid(out->geometry, 2);
        // Every vertex registered with the key stands where part A's does.
        const uint16_t first = MdlU16((const uint8_t*)g.indices[0]);
        // Part B's triangle follows part A's in the merged list, so index 3 is B's seam vertex.
        const uint16_t fourth = MdlU16((const uint8_t*)(g.indices[0] + 3));
        EXPECT_EQ(MdlF32(g.vertices + g.stride * first), 0.0f);
        // The position is taken from A even when the vertices are not welded; otherwise the mesh
        // would show a gap where the texture coordinates differ.
        EXPECT_EQ(MdlF32(g.vertices + g.stride * fourth), 0.0f);
        EXPECT_EQ(first == fourth, c.vertices == 5);
        // The welded vertex is skinned by both parts' transforms in one group.
        const MdlGeoset& merged = g;
        // The shared skinning does not depend on welding either: in both cases a group with ids
        // from both parts must exist, or the seam would open when the two transforms move apart.
        bool twoIdGroup = false;
        for (uint32_t i = 0; i < merged.groupCount; ++i)
            twoIdGroup |= MdlU32(merged.groupTransformCounts + 4 * i) == 2;
        EXPECT_TRUE(twoIdGroup);
    }
}

TEST(MdlCombine, SeamVerticesWithoutTextureCoordinatesWeld) {
    TestPart a(u"a"), b(u"b");
    a.AddLayered();
    b.AddLayered();
    a.AddGeoset(0, Triangle(0), {0, 1, 2}, {{0}}, {{0, 7, 8}}, false);
    b.AddGeoset(0, Triangle(0.5f), {0, 1, 2}, {{0}}, {{0, 7, 8}}, false);
    TestSkeleton skel({0});
    const auto out = Combine({&a, &b}, &skel.skeleton);
    ASSERT_EQ(out->geometry.m_geosets.size(), 1u);
    // With no coordinates to compare, the equal key is enough to weld, although the positions
    // differ by 0.5.
    EXPECT_EQ(out->geometry.m_geosets[0].vertexCount, 5u);
    ExpectValid(out->geometry, 1);
}

TEST(MdlCombine, SeamGroupsKeepFourTransforms) {
    // Five parts each put the seam key {1, 2} on their own transform.
    std::vector<std::unique_ptr<TestPart>> owned;
    // The parts are held by unique_ptr so that their addresses, collected here, stay the same
    // while the owning vector grows.
    std::vector<TestPart*> parts;
    for (uint32_t t = 0; t < 5; ++t) {
        owned.push_back(std::make_unique<TestPart>(u"p"));
        owned.back()->AddLayered();
        owned.back()->AddGeoset(0, Triangle((float)t), {0, 1, 2}, {{t}}, {{0, 1, 2}});
        parts.push_back(owned.back().get());
    }
    TestSkeleton skel({0, 0, 0, 0, 0});
    GrLogCapture log;
    const auto out = Combine(parts, &skel.skeleton);
    // The first four parts fill the seam group with transforms 0 to 3. The fifth finds it full,
    // which is logged once, but its vertex is still welded.
    EXPECT_EQ(log.Count(LOG_ERROR, "too many seam groups for combine"), 1u);
    ASSERT_EQ(out->geometry.m_geosets.size(), 1u);
    const MdlGeoset& g = out->geometry.m_geosets[0];
    EXPECT_EQ(g.vertexCount, 11u); // one welded vertex and two of each part
    uint32_t widest = 0;
    for (uint32_t i = 0; i < g.groupCount; ++i)
        widest = std::max(widest, MdlU32(g.groupTransformCounts + 4 * i));
    EXPECT_EQ(widest, 4u);
    ExpectValid(out->geometry, 5);
}

// Nodes 0 (root) > 1 > 2, and 3 under 0: pops {0, 0, 0, 2}. The part uses only transform 2 and 3.
TEST(MdlCombine, TransformsCompactWithAncestorsAndPopsPastDropped) {
    TestPart part(u"p");
    part.AddLayered();
    part.AddGeoset(0, Triangle(), {0, 1, 2}, {{2}});
    // The fifth node pops nothing, so it hangs under node 3. Neither the geoset nor an action
    // point uses it, which makes it the one node to drop.
    TestSkeleton skel({0, 0, 0, 2, 0}, {{3, 0}, {2, 0}});
    skel.skeleton.m_tracks[0].words[3] |= 0x40000000; // a billboard flag stays
    const auto out = Combine({&part}, &skel.skeleton);
    const auto& remap = out->result.remap;
    ASSERT_EQ(remap.size(), 5u);
    // Flag 1 marks a transform that skins vertices, 2 one kept for another reason, here as an
    // ancestor or for an action point, and 0 a dropped one.
    EXPECT_EQ(remap[0].boneFlags, 2u);
    EXPECT_EQ(remap[1].boneFlags, 2u);
    EXPECT_EQ(remap[2].boneFlags, 1u);
    EXPECT_EQ(remap[3].boneFlags, 2u); // kept for its action point
    EXPECT_EQ(remap[4].boneFlags, 0u);
    EXPECT_EQ(remap[4].index, -1);
    // Matrices are numbered over the skinning transforms alone. Transform 2 is the first of them
    // and gets 0, while its ancestors have a node but no matrix.
    EXPECT_EQ(remap[2].matrix, 0);
    EXPECT_EQ(remap[0].matrix, -1);
    const auto& nodes = skel.skeleton.m_tracks;
    ASSERT_EQ(nodes.size(), 4u);
    EXPECT_EQ(nodes[0].words[3], 0x40000000u | MDL_COMBINE_ANCESTOR);
    EXPECT_EQ(nodes[1].words[3], MDL_COMBINE_ANCESTOR);
    // Bits from 8 up count the node's action points. Node 2 skins vertices, so it has no ancestor
    // mark; node 3 below keeps its own pop count of 2, as both nodes it pops are still there.
    EXPECT_EQ(nodes[2].words[3], 1u << 8);
    EXPECT_EQ(nodes[3].words[3], MDL_COMBINE_ANCESTOR | 2u | (1u << 8));
    EXPECT_EQ(out->result.stackDepth, 2u);
    EXPECT_TRUE(MdlNodesValid(nodes));
    // Action points sorted by transform and renumbered.
    ASSERT_EQ(skel.skeleton.m_actionPointCount, 2u);
    // Point 101 sits on transform 2 and so comes before point 100 on transform 3. The transform is
    // word 4 of the record, hence offset 16.
    EXPECT_EQ(MdlU32(skel.skeleton.m_actionPoints.data), 101u);
    EXPECT_EQ(MdlU32(skel.skeleton.m_actionPoints.data + 16), 2u);
    EXPECT_EQ(MdlU32(skel.skeleton.m_actionPoints.data + 24 + 16), 3u);
    EXPECT_EQ(out->geometry.m_boneCount, 1u);
    // The geoset's id 2 is rewritten to the matrix number, not to the node number, which is still
    // 2.
    EXPECT_EQ(MdlU32(out->geometry.m_geosets[0].transformIds), 0u);
}

// Dropped node 1 between 0 and its kept child 2: the child pops as if 1 never was.
TEST(MdlCombine, UnusedTransformIsDroppedAndChildrenPopPastIt) {
    TestPart part(u"p");
    part.AddLayered();
    part.AddGeoset(0, Triangle(), {0, 1, 2}, {{0}, {2}});
    memset((uint8_t*)part.file.m_geometry.m_geosets[0].vertices + 36 * 2 + 12, 1, 1); // vertex 2 in group 1
    TestSkeleton skel({0, 0, 1});                                                     // 0 > 1, 2 under 0
    const auto out = Combine({&part}, &skel.skeleton);
    const auto& nodes = skel.skeleton.m_tracks;
    ASSERT_EQ(nodes.size(), 2u);
    EXPECT_EQ(nodes[0].words[3], 0u);
    // In the source node 2 pops 1 to leave node 1. Keeping that count after node 1 is gone would
    // pop node 0 and lose the parent.
    EXPECT_EQ(nodes[1].words[3], 0u); // its parent 0 is on top: nothing pops
    // Node 1 gets no matrix, so the matrices stay dense: 0 for transform 0 and 1 for transform 2.
    EXPECT_EQ(out->result.remap[2].matrix, 1);
    EXPECT_EQ(out->geometry.m_geosets[0].groupCount, 2u);
    ExpectValid(out->geometry, 2);
}

TEST(MdlCombine, BlitsOnlyLeavesOutTheSkeletonsPointsAndCurvesFollowTheMaterials) {
    TestPart part(u"p");
    // The key 42 ties the layer to the skeleton's curve of the same key. Curve 43 has no material
    // using it and is dropped.
    part.AddLayered(42);
    part.AddGeoset(0, Triangle(), {0, 1, 2}, {{0}});
    // The point and the geoset share track 1, so the track's length below tells whether the
    // point's target went too.
    TestSkeleton skel({0}, {{0, 1}});
    skel.skeleton.m_curves = {MdlCurve{{}, 42, {}, nullptr}, MdlCurve{{}, 43, {}, nullptr}};
    std::vector<MdlVisTrack> tracks(1, MdlVisTrack{{0, 0}});
    const auto out = Combine({&part}, &skel.skeleton, MDL_COMBINE_FLAG_BLITS_ONLY, nullptr, {&tracks});
    EXPECT_EQ(skel.skeleton.m_actionPointCount, 0u);
    ASSERT_EQ(skel.skeleton.m_curves.size(), 1u);
    EXPECT_EQ(skel.skeleton.m_curves[0].key, 42u);
    ASSERT_EQ(out->result.visTracks.size(), 1u);
    EXPECT_EQ(out->result.visTracks[0].size(), 1u); // the geoset, not the point
    EXPECT_EQ(out->result.visTracks[0][0].type, 0u);
}

TEST(MdlCombine, PointTargetsFollowTheirPointsThroughTheSort) {
    // Point 0 (transform 1) sorts after point 1 (transform 0); point 2 names a transform past the skeleton
    // and is left out. Both 0 and 2 are on track 1.
    TestPart part(u"p");
    part.AddLayered();
    part.AddGeoset(0, Triangle(), {0, 1, 2}, {{0}});
    // The points are on transforms 1, 0 and 5 of a two-node skeleton. Sorting gives point 1, then
    // point 0, so the target on track 1 has to change from index 0 to index 1. Point 2 must leave
    // no target behind.
    TestSkeleton skel({0, 0}, {{1, 1}, {0, 0}, {5, 1}});
    // The part's own track is empty, so whatever ends up in it comes from the skeleton's points.
    std::vector<MdlVisTrack> tracks(1);
    const auto out = Combine({&part}, &skel.skeleton, 0, nullptr, {&tracks});
    ASSERT_EQ(skel.skeleton.m_actionPointCount, 2u);
    EXPECT_EQ(MdlU32(skel.skeleton.m_actionPoints.data + 24), 100u); // point 0, now second
    ASSERT_EQ(out->result.visTracks.size(), 1u);
    ASSERT_EQ(out->result.visTracks[0].size(), 1u);
    EXPECT_EQ(out->result.visTracks[0][0].type, MDL_VIS_POINT);
    EXPECT_EQ(out->result.visTracks[0][0].index, 1u);
    ASSERT_EQ(out->geometry.m_records0x100.size(), 1u);
    EXPECT_EQ(MdlU32(out->geometry.m_records0x100[0].data), 1u);
    EXPECT_EQ(MdlU32(out->geometry.m_records0x100[0].data + 8), 1u);
}

TEST(MdlCombine, TooManyGroupsAreLoggedOnce) {
    TestPart part(u"p");
    part.AddLayered();
    std::vector<TestVertex> vertices;
    std::vector<std::vector<uint32_t>> groups;
    std::vector<uint16_t> indices;
    // 258 groups of three vertices over distinct transform pairs.
    for (uint32_t g = 0; g < 258; ++g) {
        for (unsigned k = 0; k < 3; ++k) vertices.push_back({(float)g, (float)k, 0, g, 0, 0});
        // The pairs run from (0, 30) to (17, 38), which is why the skeleton below has 40 nodes. As
        // each pair differs, no two groups can be merged to bring the number down.
        groups.push_back({g % 30, 30 + g / 30});
        for (unsigned k = 0; k < 3; ++k) indices.push_back((uint16_t)(3 * g + k));
    }
    part.AddGeoset(0, vertices, indices, groups);
    TestSkeleton skel(std::vector<uint32_t>(40, 0));
    GrLogCapture log;
    const auto out = Combine({&part}, &skel.skeleton);
    EXPECT_EQ(log.Count(LOG_ERROR, "Too many groups for 'composite'"), 1u);
    // The message is a report only: the geoset keeps its 258 groups.
    EXPECT_EQ(out->geometry.m_geosets[0].groupCount, 258u);
}

} // namespace

// A texture index is 7 bits: past 128 distinct textures over all parts, materials are left out.
TEST(MdlCombine, FullTextureTableLeavesTheMaterialOut) {
    TestPart a(u"a"), b(u"b");
    for (TestPart* part : {&a, &b}) {
        part->file.m_geometry.m_textureNames.clear();
        for (unsigned i = 0; i < 65; ++i) {
            // The part's name is the prefix, so the two parts share no texture: a-00 to a-64 and
            // b-00 to b-64 are 130 different names.
            part->file.m_geometry.m_textureNames.push_back(part->file.m_name + u"-" +
                                                           std::u16string(1, (char16_t)(u'0' + i / 10)) +
                                                           std::u16string(1, (char16_t)(u'0' + i % 10)));
            part->AddLayered(0, 6, (uint8_t)i);
            part->AddGeoset((uint16_t)i, Triangle(), {0, 1, 2}, {{0}});
        }
    }
    TestSkeleton skel({0});
    GrLogCapture log;
    const auto out = Combine({&a, &b}, &skel.skeleton);
    // 130 names compete for 128 places, so the last two materials of part b are refused, with one
    // message each. Their geosets go with them, which leaves 128.
    EXPECT_EQ(log.Count(LOG_ERROR, "its material is left out"), 2u);
    EXPECT_EQ(out->geometry.m_geosets.size(), 128u);
    EXPECT_EQ(out->geometry.m_textureNames.size(), 128u);
    ExpectValid(out->geometry, 1);
}
