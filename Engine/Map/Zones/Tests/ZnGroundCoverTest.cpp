// ZnGroundCoverTest.cpp: the ground-cover atlas packing, the table with substitutes for models that cannot be
// loaded, clusters built and released, the fade with distance and the sway phase, and the cluster materials
// by device capability with their constants and light-map transform, on the recording back end.
#include "Engine/Map/Zones/ZnGroundCover.h"
#include "Engine/Map/Zones/ZnGroundCoverData.h"

#include "Engine/Gr/DdiRecord.h"
#include "Engine/Gr/DdiServiceLocal.h"
#include "Engine/Gr/GrDeviceLocal.h"
#include "Engine/Gr/GrMaterial.h"
#include "Engine/Gr/GrMaterialLocal.h"
#include "Engine/Gr/GrModel.h"
#include "Engine/Gr/GrModelLocal.h"
#include "Engine/Gr/GrTextureLocal.h"
#include "Engine/Gr/Tests/GrLogCapture.h"
#include "Engine/Model/Tests/MdlModelFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

namespace {

struct Packed {
    bool fits;
    GrImageDims atlas;
    std::vector<GrPixel> places;
};
Packed Pack(const std::vector<std::pair<uint32_t, uint32_t>>& sizes) {
    std::vector<uint32_t> w, h;
    for (auto [x, y] : sizes) {
        w.push_back(x);
        h.push_back(y);
    }
    Packed p;
    p.places.resize(sizes.size());
    p.fits = ZnGcPackAtlas(w.data(), h.data(), (unsigned)sizes.size(), p.places.data(), &p.atlas);
    return p;
}

TEST(ZnGcAtlas, SizesClassesAndBudget) {
    const struct {
        unsigned count512;
        uint32_t width, height;
        bool fits;
    } cases[] = {
        {2, 1024, 512, true}, {5, 2048, 1024, true}, {16, 2048, 2048, true}, {17, 2048, 2048, false}};
    for (const auto& c : cases) {
        GrLogCapture log;
        const Packed p = Pack(std::vector<std::pair<uint32_t, uint32_t>>(c.count512, {512, 512}));
        EXPECT_EQ(p.fits, c.fits) << c.count512;
        EXPECT_EQ(p.atlas.width, c.width) << c.count512;
        EXPECT_EQ(p.atlas.height, c.height) << c.count512;
        EXPECT_EQ(log.Count(LOG_ERROR, "Maximum groundcover texture budget exceeded"), c.fits ? 0u : 1u);
        if (!c.fits) {
            for (const GrPixel& place : p.places) EXPECT_TRUE(place.x == 0 && place.y == 0);
            continue;
        }
        // Every texture inside the atlas, none overlapping another.
        for (size_t i = 0; i < p.places.size(); ++i) {
            EXPECT_LE(p.places[i].x + 512, (int)c.width);
            EXPECT_LE(p.places[i].y + 512, (int)c.height);
            for (size_t j = 0; j < i; ++j)
                EXPECT_FALSE(p.places[i].x == p.places[j].x && p.places[i].y == p.places[j].y)
                    << i << " " << j;
        }
    }
}

TEST(ZnGcAtlas, MixedSizesShareTheAtlasWithoutOverlap) {
    const std::vector<std::pair<uint32_t, uint32_t>> sizes = {{8, 8},       {64, 32}, {256, 256}, {16, 8},
                                                              {1024, 1024}, {32, 64}, {128, 64},  {8, 8}};
    const Packed p = Pack(sizes);
    ASSERT_TRUE(p.fits);
    EXPECT_EQ(p.atlas.width, 512u); // 256 x 256 plus the rest fits a 512 x 256 node
    EXPECT_EQ(p.atlas.height, 256u);
    std::vector<std::array<int, 4>> boxes;
    for (size_t i = 0; i < sizes.size(); ++i) {
        uint32_t w, h;
        ZnGcAtlasSize(sizes[i].first, sizes[i].second, &w, &h);
        boxes.push_back({p.places[i].x, p.places[i].y, p.places[i].x + (int)w, p.places[i].y + (int)h});
    }
    // 1024 x 1024 and 32 x 64 (taller than wide) reserve 8 x 8.
    EXPECT_EQ(boxes[4][2] - boxes[4][0], 8);
    EXPECT_EQ(boxes[5][3] - boxes[5][1], 8);
    for (size_t i = 0; i < boxes.size(); ++i) {
        EXPECT_LE(boxes[i][2], (int)p.atlas.width);
        EXPECT_LE(boxes[i][3], (int)p.atlas.height);
        for (size_t j = 0; j < i; ++j) {
            const bool apart = boxes[i][2] <= boxes[j][0] || boxes[j][2] <= boxes[i][0] ||
                               boxes[i][3] <= boxes[j][1] || boxes[j][3] <= boxes[i][1];
            EXPECT_TRUE(apart) << i << " overlaps " << j;
        }
    }
    // A single 8 x 8 texture gets a 16 x 8 atlas.
    const Packed one = Pack({{8, 8}});
    EXPECT_EQ(one.atlas.width, 16u);
    EXPECT_EQ(one.atlas.height, 8u);
}

TEST(ZnGcFade, ByDistanceAndDetail) {
    const struct {
        float dist;
        unsigned detail;
        unsigned alpha;
    } cases[] = {{1800, 1, 135}, {1440, 1, 255}, {0, 1, 255},    {2208, 1, 0}, {2209, 1, 0},
                 {7200, 2, 255}, {7968, 2, 0},   {7584, 2, 128}, {0, 0, 96}}; // detail 0 reaches 288 units
    for (const auto& c : cases)
        EXPECT_EQ((unsigned)ZnGcFadeAlpha(c.dist, c.detail), c.alpha) << c.dist << " at " << c.detail;
}

class ZnGroundCoverTest : public MdlModelFixture {};

TEST_F(ZnGroundCoverTest, TableAtlasClustersAndSway) {
    // Nothing loads: every used model gets the substitute quad and a white texture of its coded size.
    const ZnGcModel models[] = {
        {u"grass.mdl", 512, 512, 1}, {u"unused.mdl", 512, 512, 0}, {u"fern.mdl", 512, 256, 1}};
    ZnGroundCover* gc = ZnGcCreate(models, 3, 0);
    ASSERT_TRUE(gc);
    ASSERT_TRUE(ZnGcGetAtlas(gc));
    float u[3], v[3];
    uint32_t flags = 9;
    HGrGeoset geoset = nullptr;
    EXPECT_FALSE(ZnGcGetEntry(gc, 1, u, v, &flags, &geoset)); // not used
    EXPECT_FALSE(ZnGcGetEntry(gc, 3, u, v, &flags, &geoset)); // past the list
    // 512 x 512 and 512 x 256 pack into a 1024 x 512 atlas.
    ASSERT_TRUE(ZnGcGetEntry(gc, 0, u, v, &flags, &geoset));
    EXPECT_TRUE(geoset);
    EXPECT_EQ(flags, 0u);
    EXPECT_EQ(u[0], 0.5f);
    EXPECT_EQ(v[1], 1.0f);
    const float grassU = u[2];
    ASSERT_TRUE(ZnGcGetEntry(gc, 2, u, v, &flags, &geoset));
    EXPECT_EQ(u[0], 0.5f);
    EXPECT_EQ(v[1], 0.5f);
    EXPECT_NE(u[2], grassU); // side by side

    // A block without ground cover has no model.
    const ZnGcBounds bounds = {-64, -64, 64, 64};
    ZnCluster cluster = {};
    ZnGcRebuildCluster(gc, &cluster, 8, 4, nullptr, 0, bounds);
    EXPECT_EQ(cluster.model, nullptr);
    EXPECT_EQ(cluster.centerX, 8 * 96.0f + 192);
    EXPECT_EQ(cluster.centerY, 4 * 96.0f + 192);

    const ZnGcSprite sprites[] = {{{800, 400, -10}, {0, 1, 0}, {0, 0, -1}, 0},
                                  {{900, 500, -30}, {1, 0, 0}, {0, 0, -1}, 2},
                                  {{850, 450, 0}, {0, 1, 0}, {0, 0, -1}, 1}}; // unused entry: skipped
    GrLogCapture log;
    ZnGcRebuildCluster(gc, &cluster, 8, 4, sprites, 3, bounds);
    EXPECT_EQ(log.Count(LOG_ERROR, "no entry"), 1u);
    ASSERT_TRUE(cluster.model);
    EXPECT_EQ(cluster.z, -20.0f);
    EXPECT_EQ(cluster.alpha, 255);
    // The block's terrain chunk: columns 64..95 from the bounds' first column, rows 32..63 from their high-y
    // edge: low corner (0, 0) in cells, so no offset.
    EXPECT_EQ(cluster.terrainOffsetX, -0.0f);
    EXPECT_EQ(cluster.terrainOffsetY, -0.0f);

    // Fading: near, at 1800 units and beyond the reach of detail 1.
    ZnGcUpdateCluster(gc, &cluster, cluster.centerX, cluster.centerY, 1);
    EXPECT_EQ(cluster.alpha, 255);
    ZnGcUpdateCluster(gc, &cluster, cluster.centerX + 1800, cluster.centerY, 1);
    EXPECT_EQ(cluster.alpha, 135);
    ZnGcUpdateCluster(gc, &cluster, cluster.centerX, cluster.centerY - 3000, 1);
    EXPECT_EQ(cluster.alpha, 0);

    ZnGcReleaseCluster(&cluster);
    EXPECT_EQ(cluster.model, nullptr);

    // The sway phase wraps at 2 pi.
    ZnGcAdvanceSway(gc, 2.0f, 1.5f);
    EXPECT_FLOAT_EQ(ZnGcGetSwayPhase(gc), 3.0f);
    ZnGcAdvanceSway(gc, 2.0f, 2.0f);
    EXPECT_NEAR(ZnGcGetSwayPhase(gc), 7.0f - 6.2831855f, 1e-5f);
    ZnGcDestroy(gc);
    ZnGcDestroy(nullptr);
}

// ---- Cluster materials ----

constexpr uint32_t VP = ZN_GC_CAP_VERTEX_PROGRAMS, PP = ZN_GC_CAP_PIXEL_PROGRAMS,
                   PROG = ZN_GC_CAP_PROGRAMMABLE;

// The light map the clusters are given (a duplicate each time, as the map hands out), and the terrain vertex
// they asked for.
HGrTexture s_lightMap = nullptr;
bool s_haveLightMap = true;
int s_askedX = -1, s_askedY = -1;
HGrTexture TestLightMap(unsigned x, unsigned y) {
    s_askedX = (int)x;
    s_askedY = (int)y;
    return s_haveLightMap ? HandleCast<HGrTexture>(HandleDuplicate(s_lightMap)) : nullptr;
}

class ZnGcMaterialTest : public ZnGroundCoverTest {
protected:
    void SetUp() override {
        ZnGroundCoverTest::SetUp();
        GrDeviceSetMode(m_device, GR_MODE_FULLSCREEN);
        const uint32_t grey = 0x80808080;
        s_lightMap = GrTextureCreateColor(&grey);
        s_haveLightMap = true;
        s_askedX = s_askedY = -1;
        ZnGcSetLightMapSource(TestLightMap);
        // Entry 0 stands still (its model does not load: the substitute); entry 1 sways.
        MdlDesc swaying;
        MdlDescLayeredMtl material;
        material.flags = 0x1;
        material.stages = {MdlDescStage{}};
        material.stages[0].texOp = 7;
        swaying.layered = {material};
        swaying.textureNames = {u"t.dds"};
        swaying.classFlags = 0x1000;
        const std::vector<uint8_t> bytes = MdlWriteFile(swaying);
        const std::string path = m_folder + "/sway.mdl";
        std::ofstream(path, std::ios::binary).write((const char*)bytes.data(), (std::streamsize)bytes.size());
        m_swayName = Wide(path);
    }
    void TearDown() override {
        if (m_cluster.model) ZnGcReleaseCluster(&m_cluster);
        ZnGcDestroy(m_gc);
        ZnGcSetLightMapSource(nullptr);
        HandleClose(s_lightMap);
        DdiRecordSetStatus(DDI_CMD_VALIDATE_SHADER, DDI_STATUS_OK);
        ZnGroundCoverTest::TearDown();
    }
    void SetCaps(uint32_t caps) { GrDeviceSetMetric(m_device, GR_MODE_FULLSCREEN, ZN_GC_METRIC_CAPS, caps); }
    void Refuse(bool refuse) {
        DdiRecordSetStatus(DDI_CMD_VALIDATE_SHADER, refuse ? DDI_STATUS_NOT_POSSIBLE : DDI_STATUS_OK);
    }
    void Create(uint32_t mapFlags) {
        ZnGcDestroy(m_gc);
        const ZnGcModel models[] = {{u"still.mdl", 64, 64, 1}, {m_swayName.c_str(), 64, 64, 1}};
        m_gc = ZnGcCreate(models, 2, mapFlags);
    }
    // The cluster of block (x0, y0) of one sprite of entry 1 (swaying) or 0.
    void Build(bool sways, int x0 = 8, int y0 = 4) {
        const ZnGcSprite sprite = {
            {x0 * 96.0f + 50, y0 * 96.0f + 50, -20}, {0, 1, 0}, {0, 0, -1}, sways ? 1u : 0u};
        ZnGcRebuildCluster(m_gc, &m_cluster, x0, y0, &sprite, 1, BOUNDS);
    }

    enum Kind { IMAGE, PROGRAMMABLE, LAYERED };
    struct Seen {
        Kind kind;
        const CIGrShaderData* image = nullptr; // IMAGE: the file image it was made from
        bool vertexProgram = false;            // PROGRAMMABLE
        std::vector<const CIGrTexture*> textures;
        uint32_t sortOrder = 0;
    };
    Seen Material() const {
        const CIGrMaterial* m = IGrModelFromHandle(m_cluster.model)->m_submodel[0].material;
        Seen seen{LAYERED};
        for (unsigned i = 0; i < m->m_textures->m_texture.Count(); ++i)
            seen.textures.push_back(m->m_textures->m_texture[i]);
        seen.sortOrder = m->m_sortOrder;
        if (m->m_shader->IsBinary()) {
            seen.kind = IMAGE;
            seen.image = static_cast<const CIGrShaderBinary*>(m->m_shader)->m_material->m_block;
        } else if (!m->m_shader->m_data || m->m_shader->m_data->m_kind != CIGrShaderData::KIND_LAYERED) {
            seen.kind = PROGRAMMABLE;
            const auto* shader = static_cast<const CIGrShaderProgrammable*>(m->m_shader);
            seen.vertexProgram = shader->m_vertex.Count() && shader->m_vertex[0];
        }
        return seen;
    }
    // A device constant of name, as the back ends read them.
    std::vector<float> Constant(const char* name) const {
        uint32_t count = 0;
        const float* values = nullptr;
        DdiDeviceGetConstants(GrDeviceResolve(m_device)->m_id, &count, &values);
        const uint32_t id = GrMatConstFind(name);
        if (id >= count) return {};
        return std::vector<float>(values + 4 * id, values + 4 * id + 4);
    }

    static constexpr ZnGcBounds BOUNDS = {-64, -64, 64, 64};
    std::u16string m_swayName;
    ZnGroundCover* m_gc = nullptr;
    ZnCluster m_cluster = {};
};

TEST_F(ZnGcMaterialTest, ChoiceByCapabilitiesLightMapAndValidation) {
    const struct {
        const char* name;
        uint32_t caps;
        bool lightMap, sways, refuse;
        uint32_t mapFlags;
        Kind kind;
        int image;
        uint8_t flags;
        EZnGcProgrammable state;
    } cases[] = {
        {"file, still", VP | PP, true, false, false, 0, IMAGE, ZN_GC_IMAGE_STILL, 2,
         ZN_GC_PROGRAMMABLE_UNTESTED},
        {"file, swaying", VP | PP, true, true, false, 0, IMAGE, ZN_GC_IMAGE_SWAY, 3,
         ZN_GC_PROGRAMMABLE_UNTESTED},
        {"file, map bit 5", VP | PP, true, true, false, 0x20, IMAGE, ZN_GC_IMAGE_SWAY_FLAGGED, 3,
         ZN_GC_PROGRAMMABLE_UNTESTED},
        {"file without light map", VP | PP, false, true, false, 0, LAYERED, -1, 1,
         ZN_GC_PROGRAMMABLE_UNTESTED},
        {"programs, still", PROG | VP | PP, true, false, false, 0, PROGRAMMABLE, -1, 2,
         ZN_GC_PROGRAMMABLE_ACCEPTED},
        {"programs, swaying", PROG | VP | PP, true, true, false, 0, PROGRAMMABLE, -1, 3,
         ZN_GC_PROGRAMMABLE_ACCEPTED},
        {"programs refused", PROG | VP | PP, true, true, true, 0, LAYERED, -1, 1, ZN_GC_PROGRAMMABLE_REFUSED},
        {"programs without light map", PROG | VP | PP, false, false, false, 0, LAYERED, -1, 0,
         ZN_GC_PROGRAMMABLE_UNTESTED},
        {"no vertex programs", PROG | PP, true, true, false, 0, LAYERED, -1, 1, ZN_GC_PROGRAMMABLE_UNTESTED},
        {"no pixel programs", VP, true, false, false, 0, LAYERED, -1, 0, ZN_GC_PROGRAMMABLE_UNTESTED},
    };
    const int32_t lightMapRefs = IGrTextureFromHandle(s_lightMap)->RefCount();
    for (const auto& c : cases) {
        SetCaps(c.caps);
        Refuse(c.refuse);
        s_haveLightMap = c.lightMap;
        Create(c.mapFlags);
        GrLogCapture log;
        Build(c.sways);
        ASSERT_TRUE(m_cluster.model) << c.name;
        EXPECT_EQ(m_cluster.flags, c.flags) << c.name;
        EXPECT_EQ(ZnGcGetProgrammableState(m_gc), c.state) << c.name;
        const Seen seen = Material();
        EXPECT_EQ(seen.kind, c.kind) << c.name;
        EXPECT_EQ(seen.sortOrder, 10u) << c.name;
        if (c.kind == IMAGE) {
            // Both kinds of map take the same programs, so a variant's image equals its plain one.
            const ZnGcData& expected = g_znGcImages[c.image];
            ASSERT_TRUE(seen.image) << c.name;
            EXPECT_EQ(seen.image->m_bytes.Count(), expected.bytes) << c.name;
            EXPECT_TRUE(seen.image->m_bytes.Count() == expected.bytes &&
                        !memcmp(seen.image->m_bytes.Ptr(), expected.data, expected.bytes))
                << c.name;
        }
        if (c.kind == PROGRAMMABLE) EXPECT_EQ(seen.vertexProgram, c.sways) << c.name;
        if (c.kind == LAYERED) {
            ASSERT_EQ(seen.textures.size(), 1u) << c.name;
            EXPECT_EQ(seen.textures[0], IGrTextureFromHandle(ZnGcGetAtlas(m_gc))) << c.name;
        } else {
            // The light map first, then the atlas.
            ASSERT_EQ(seen.textures.size(), 2u) << c.name;
            EXPECT_EQ(seen.textures[0], IGrTextureFromHandle(s_lightMap)) << c.name;
            EXPECT_EQ(seen.textures[1], IGrTextureFromHandle(ZnGcGetAtlas(m_gc))) << c.name;
        }
        EXPECT_EQ(log.Count(LOG_ERROR, ""), 0u) << c.name;
        ZnGcReleaseCluster(&m_cluster);
        // The light map handed over was released once the material held it.
        EXPECT_EQ(IGrTextureFromHandle(s_lightMap)->RefCount(), lightMapRefs) << c.name;
    }
    // The block's corner counted from the bounds' first column and from their high-y edge.
    EXPECT_EQ(s_askedX, 8 + 64);
    EXPECT_EQ(s_askedY, 64 - (4 + 4));
}

TEST_F(ZnGcMaterialTest, ProgrammableStateIsTriedOnceAndSetsTheConstants) {
    SetCaps(PROG | VP | PP);
    // A refusal sticks: later clusters take the atlas alone even once the device would accept.
    Refuse(true);
    Create(0);
    Build(true);
    EXPECT_EQ(ZnGcGetProgrammableState(m_gc), ZN_GC_PROGRAMMABLE_REFUSED);
    EXPECT_TRUE(Constant("znConst1").empty() || Constant("znConst1")[0] == 0.0f);
    Refuse(false);
    Build(true);
    EXPECT_EQ(Material().kind, LAYERED);
    EXPECT_EQ(m_cluster.flags, ZN_CLUSTER_FLAG_SWAYS);

    // Accepted: the constants reach the device once, and the device is not asked again.
    Create(0);
    ZnGcAdvanceSway(m_gc, 1.0f, 0.5f);
    Build(true);
    EXPECT_EQ(ZnGcGetProgrammableState(m_gc), ZN_GC_PROGRAMMABLE_ACCEPTED);
    EXPECT_EQ(Constant("znConst1"), (std::vector<float>{6.2831855f, -3.1415927f, 1.0f, -0.5f}));
    EXPECT_EQ(Constant("znConst2"),
              (std::vector<float>{-2.5239851e-7f, 2.4760900e-5f, -0.0013888397f, 0.041666642f}));
    EXPECT_EQ(Constant("znConst3"), (std::vector<float>{0.15915494f, 0.25f, 0.001f, 0.0f}));
    EXPECT_EQ(Constant("znAfs"), (std::vector<float>{16.0f, 0.2f, 0.0f, 0.5f}));
    Refuse(true);
    Build(false);
    EXPECT_EQ(Material().kind, PROGRAMMABLE);
    EXPECT_EQ(m_cluster.flags, CLUSTER_FLAG_MULTITEXTURED);

    // The sway phase reaches "znAfs" every render and wraps at 2 pi.
    ZnGcAdvanceSway(m_gc, 2.0f, 3.0f);
    EXPECT_EQ(Constant("znAfs"), (std::vector<float>{16.0f, 0.2f, 0.0f, std::fmod(6.5f, 6.2831855f)}));
    EXPECT_LT(ZnGcGetSwayPhase(m_gc), 0.22f);
}

// The light map's transform takes the view-space position of a point of the block's terrain chunk to its
// place in the chunk's light map: u across from the low-x edge, v down from the high-y edge.
TEST_F(ZnGcMaterialTest, LightMapTransformForTheChunkAndTheView) {
    SetCaps(VP | PP);
    Create(0);
    // Column -40 + 64 = 24 (chunk 0), row 64 - 34 = 30 (chunk 0): the chunk spans x -6144..-3072 and y
    // 3072..6144.
    Build(false, -40, 30);
    ASSERT_TRUE(m_cluster.flags & CLUSTER_FLAG_MULTITEXTURED);
    EXPECT_EQ(m_cluster.terrainOffsetX, 6144.0f);
    EXPECT_EQ(m_cluster.terrainOffsetY, -3072.0f);
    const MathVec3 eye = {-5000, 4000, -800}, target = {-4000, 5000, 0}, up = {0, 0, -1};
    GrTransformPush(GR_TRANSFORM_VIEW);
    GrTransformSetIdentity(GR_TRANSFORM_VIEW);
    GrTransformLookAt(GR_TRANSFORM_VIEW, &eye, &target, &up);
    ZnGcUpdateCluster(m_gc, &m_cluster, m_cluster.centerX, m_cluster.centerY, 1);
    const GrMatrix stored = IGrModelFromHandle(m_cluster.model)->m_texTransform[0];
    const struct {
        float x, y, u, v;
    } points[] = {{-6144, 3072, 0, 1}, {-3072, 6144, 1, 0}, {-4608, 4608, 0.5f, 0.5f}, {-6144, 6144, 0, 0}};
    for (const auto& p : points) {
        float view[3] = {p.x, p.y, -37};
        GrTransformPoints(GR_TRANSFORM_VIEW, 0, 1, view);
        const float u =
            stored.m[0][0] * view[0] + stored.m[0][1] * view[1] + stored.m[0][2] * view[2] + stored.m[0][3];
        const float v =
            stored.m[1][0] * view[0] + stored.m[1][1] * view[1] + stored.m[1][2] * view[2] + stored.m[1][3];
        EXPECT_NEAR(u, p.u, 1e-4f) << p.x << " " << p.y;
        EXPECT_NEAR(v, p.v, 1e-4f) << p.x << " " << p.y;
    }
    GrTransformPop(GR_TRANSFORM_VIEW, 1);
}

} // namespace
