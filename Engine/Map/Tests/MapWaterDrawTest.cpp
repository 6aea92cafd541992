// MapWaterDrawTest.cpp: the water's generated texels and its disc, and on the recording device each
// technique's materials, its check and fall-back, and what every frame sets.
#include "Engine/Map/MapWater.h"
#include "Engine/Map/Tests/MapLogCapture.h"
#include "Engine/Map/Tests/MapWriter.h"

#include "Engine/Gr/DdiDrawBatch.h"
#include "Engine/Gr/DdiRecord.h"
#include "Engine/Gr/GrDeviceLocal.h"
#include "Engine/Gr/GrMaterialLocal.h"
#include "Engine/Gr/GrModelLocal.h"
#include "Engine/Gr/GrNull.h"
#include "Engine/Gr/Tests/GrTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

TEST(MapWaterTexels, FresnelFallsWithTheEighthPowerAcrossEachLevel) {
    struct Case {
        unsigned width, x;
        uint8_t texel;
    };
    // floor(255 / (1 + x / w)^8): the full level and a small one.
    const Case cases[] = {{256, 0, 255}, {256, 1, 247}, {256, 128, 9}, {256, 255, 1},
                          {4, 0, 255},   {4, 1, 42},    {4, 2, 9},     {4, 3, 2}};
    for (const Case& c : cases) {
        std::vector<uint8_t> row(c.width);
        MapWaterFresnelRow(c.width, row.data());
        EXPECT_EQ(row[c.x], c.texel) << c.width << " " << c.x;
    }
}

TEST(MapWaterTexels, PerturbationAndSpecular) {
    // At the centre every wave is at angle 0: the cosines add up to 112 e, the sines to 0.
    std::vector<int8_t> level(2 * 8 * 8);
    for (float e : {1.0f, 0.75f}) {
        MapWaterPerturbationLevel(8, 8, e, level.data());
        const unsigned centre = 2 * (4 * 8 + 4);
        EXPECT_EQ(level[centre], (int8_t)lroundf(112 * e));
        EXPECT_EQ(level[centre + 1], 0);
    }
    // The highlight: brightest at the centre, falling outwards, nothing at the corners (0.6 and beyond).
    constexpr unsigned side = MAP_WATER_MAP_SIDE, mid = side / 2;
    std::vector<uint8_t> spot(side * side);
    MapWaterSpecularLevel(side, spot.data());
    EXPECT_GT(spot[mid * side + mid], 240);
    for (unsigned x = mid; x + 1 < side; ++x) EXPECT_GE(spot[mid * side + x], spot[mid * side + x + 1]) << x;
    EXPECT_EQ(spot[mid * side + side - 1], 0); // 0.5 out, (1 - 0.5 / 0.6)^8 x 255 is below 1
    EXPECT_EQ(spot[0], 0);
}

TEST(MapWaterGeometry, DiscReachesTheExtentAndFacesUp) {
    std::vector<MapWaterVertex> vertices(MAP_WATER_DISC_VERTICES);
    std::vector<uint16_t> indices(MAP_WATER_DISC_INDICES);
    MapWaterBuildDisc(28072, vertices.data(), indices.data());
    for (const MapWaterVertex& v : vertices) {
        EXPECT_EQ(v.z, 0);
        EXPECT_EQ(v.nz, -1);
    }
    // Rings spread with the square of their number: the first at the centre, the last at the extent.
    const MapWaterVertex& last = vertices[1 + 15 * 24];
    EXPECT_NEAR(hypotf(last.x, last.y), 28072, 0.5f);
    EXPECT_NEAR(hypotf(vertices[1 + 5 * 24 + 3].x, vertices[1 + 5 * 24 + 3].y), 28072 / 9.0f, 0.5f);
    for (uint16_t index : indices) EXPECT_LT(index, MAP_WATER_DISC_VERTICES);
    // Every triangle is wound clockwise in x, y: a viewer above the water sees x and y as on a map, so that
    // is clockwise on the screen, the front face. The fan round the centre has no area (ring 0 is the
    // centre).
    auto normalZ = [&](unsigned t) {
        const MapWaterVertex &a = vertices[indices[3 * t]], &b = vertices[indices[3 * t + 1]],
                             &c = vertices[indices[3 * t + 2]];
        return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
    };
    for (unsigned t = 0; t < MAP_WATER_DISC_INDICES / 3; ++t) EXPECT_LE(normalZ(t), 0.0f) << t;
}

namespace {

// The water on the recording device, on a device without the techniques' capability bits (technique 0).
class MapWaterDraw : public GrDeviceFixture {
protected:
    void TearDown() override {
        MapWaterDestroy(m_water);
        GrDeviceFixture::TearDown();
    }
    std::vector<HGrModel> Frame(const MapWaterParams& params) {
        uint32_t reflection = 0;
        MapWaterUpdate(m_water, 0.5f, {0, 0, -500}, {1, 0, 0}, 0xFFFFFFFF, params, &reflection);
        TArray<HGrModel> list;
        MapWaterAddModel(m_water, &list);
        return std::vector<HGrModel>(list.Ptr(), list.Ptr() + list.Count());
    }
    MapWater* m_water = MapWaterCreate();
};

} // namespace

TEST_F(MapWaterDraw, TheSurfaceIsDrawnOnlyWhileTheWaterIsVisible) {
    MapWaterParams params = MapWaterGetDefaultParams();
    std::vector<HGrModel> models = Frame(params);
    ASSERT_EQ(m_water->technique, 0u);
    ASSERT_EQ(models.size(), 1u);
    GrNullModelInfo info;
    GrNullModelGetInfo(models[0], &info);
    EXPECT_EQ(info.category, MAP_WATER_CATEGORY);
    EXPECT_FLOAT_EQ(info.world.m[2][3], m_water->height); // rides the wave
    EXPECT_EQ(IGrModelFromHandle(models[0])->m_submodel[0].colour, params.surfaceColor);
    // The surface layer maps world units to texture repetitions: 1 / (scale x 0.00025) units per repeat.
    const GrMatrix& layer = IGrModelFromHandle(models[0])->m_texTransform[0];
    EXPECT_NEAR(layer.m[0][0], 4000, 0.5f);
    // Both colours transparent: nothing to draw.
    params.absorptionColor &= 0x00FFFFFF;
    params.surfaceColor &= 0x00FFFFFF;
    EXPECT_TRUE(Frame(params).empty());
    // A new pattern drops the disc; the next visible frame builds it again.
    MapWaterSetPattern(m_water, nullptr);
    EXPECT_EQ(m_water->model, nullptr);
    EXPECT_EQ(Frame(MapWaterGetDefaultParams()).size(), 1u);
}

// The surface layer of technique 0 blends over what lies below by its alpha times the surface colour's (the
// draw's constant): a translucent material, which keeps its sort order without a complaint.
TEST_F(MapWaterDraw, TheSurfaceLayerIsTranslucentInItsOwnSortOrder) {
    MapLogCapture log;
    const std::vector<HGrModel> models = Frame(MapWaterGetDefaultParams());
    ASSERT_EQ(m_water->technique, 0u);
    ASSERT_EQ(models.size(), 1u);
    EXPECT_EQ(log.Count(LOG_ERROR), 0u);
    const CIGrMaterial* material = IGrModelFromHandle(models[0])->m_submodel[0].material;
    uint32_t shaderId = 0, shaderFlags = 0, texturesId = 0, materialFlags = 0, sortOrder = 0;
    GrMaterialGetDrawInfo(const_cast<CIGrMaterial*>(material), &shaderId, &shaderFlags, &texturesId,
                          &materialFlags, &sortOrder);
    EXPECT_EQ(sortOrder, MAP_WATER_SORT_ORDER);
    EXPECT_TRUE(shaderFlags & GR_SHADER_TRANSLUCENT);
    EXPECT_TRUE(shaderFlags & DRAW_STATE_FACTOR_COLOUR) << "the surface colour reaches the stages";
}

TEST_F(MapWaterDraw, ReflectingTechniquesGetATargetSizedFromTheBackBuffer) {
    GrDeviceSetMode(m_device, GR_MODE_FULLSCREEN);
    GrDeviceSetMetric(m_device, GR_MODE_FULLSCREEN, 19, MAP_WATER_CAPS_TECHNIQUES);
    GrDeviceSetMetric(m_device, GR_MODE_FULLSCREEN, 10, 1280);
    GrDeviceSetMetric(m_device, GR_MODE_FULLSCREEN, 11, 720);
    GrDeviceSetMetric(m_device, GR_MODE_FULLSCREEN, 25, MAP_WATER_HIGH_QUALITY_MEMORY);
    MapWaterSetReflectQuality(m_water, 1);
    Frame(MapWaterGetDefaultParams()); // asks for 3; without the program bits technique 2 draws
    EXPECT_EQ(m_water->technique, 2u);
    ASSERT_NE(m_water->reflection, nullptr);
    EXPECT_EQ(m_water->reflectionWidth, 1024u);
    EXPECT_EQ(m_water->reflectionHeight, 512u);
    const HGrTexture target = m_water->reflection;
    Frame(MapWaterGetDefaultParams());
    EXPECT_EQ(m_water->reflection, target); // kept while its size holds
    // The reflection pass draws into it and returns to the back buffer.
    DdiRecordClearCalls();
    MapWaterRenderReflection(m_water, 0, nullptr);
    GrDeviceEndFrame(m_device);
    EXPECT_GT(RecordedCmds().size(), 0u);
    // The low quality halves it.
    MapWaterSetReflectQuality(m_water, 0);
    Frame(MapWaterGetDefaultParams());
    EXPECT_EQ(m_water->reflectionWidth, 512u);
    EXPECT_EQ(m_water->reflectionHeight, 256u);
}

// ---- Techniques 1 to 4 on the recording device ----

namespace {

constexpr uint32_t FULL_CAPS =
    MAP_WATER_CAPS_TECHNIQUES | MAP_WATER_CAPS_PROGRAMS | MAP_WATER_CAPS_SHADERS | MAP_WATER_CAPS_PROGRAM_PATH;

// Validation answers in turn: each entry the status of one material check, then everything passes.
std::vector<uint32_t> s_verdicts;
unsigned s_checks;
void Verdicts(uint32_t, const DdiCmd* cmd) {
    if (cmd->type != DDI_CMD_VALIDATE_SHADER) return;
    ++s_checks;
    DdiRecordSetStatus(DDI_CMD_VALIDATE_SHADER, s_checks < s_verdicts.size() ? s_verdicts[s_checks] : DDI_STATUS_OK);
}

class MapWaterTechniques : public MapWaterDraw {
protected:
    void SetUp() override {
        MapWaterDraw::SetUp();
        Caps(FULL_CAPS);
        s_verdicts.clear();
        s_checks = 0;
        DdiRecordSetHook(Verdicts);
    }
    void TearDown() override {
        DdiRecordSetHook(nullptr);
        DdiRecordSetStatus(DDI_CMD_VALIDATE_SHADER, DDI_STATUS_OK);
        MapWaterDraw::TearDown();
    }
    void Caps(uint32_t caps) {
        GrDeviceSetMode(m_device, GR_MODE_FULLSCREEN);
        GrDeviceSetMetric(m_device, GR_MODE_FULLSCREEN, 19, caps);
        GrDeviceSetMetric(m_device, GR_MODE_FULLSCREEN, 10, 1280);
        GrDeviceSetMetric(m_device, GR_MODE_FULLSCREEN, 11, 720);
    }
    // The device refuses the first checks (one verdict each), then accepts.
    void Refuse(std::vector<uint32_t> verdicts) {
        s_verdicts = verdicts;
        s_checks = 0;
        DdiRecordSetStatus(DDI_CMD_VALIDATE_SHADER, verdicts.empty() ? DDI_STATUS_OK : verdicts[0]);
    }
    static MapWaterParams Asking(unsigned technique) {
        MapWaterParams p = MapWaterGetDefaultParams();
        p.fresnel = technique >= 3 ? 0.5f : 0;
        p.specular = technique == 4 ? 0.75f : 0;
        p.patternScale2 = technique == 2 ? 1.0f : 0;
        return p;
    }
    CIGrMaterial* Material() const { return IGrModelFromHandle(m_water->model)->m_submodel[0].material; }
    static uint32_t Id(HGrTexture texture) { return GrTextureGetDdiId(texture); }
};

} // namespace

TEST_F(MapWaterTechniques, EachTechniqueDrawsWithItsOwnTexturesAndReleasesTheRest) {
    constexpr uint32_t NOT_PATH = FULL_CAPS & ~MAP_WATER_CAPS_PROGRAM_PATH;
    struct Case {
        const char* what;
        uint32_t caps;
        unsigned requested, technique;
        unsigned textures; // the material's texture set
        bool binary;       // the stored image
        uint32_t uses;     // what stays built
    };
    const Case cases[] = {
        {"fixed only", 0, 4, 0, 1, false, 0},
        {"noise frames", FULL_CAPS, 1, 1, 4, false,
         MAP_WATER_USES_TARGET | MAP_WATER_USES_COLOR | MAP_WATER_USES_NOISE},
        {"perturbed", FULL_CAPS, 2, 2, 5, false,
         MAP_WATER_USES_TARGET | MAP_WATER_USES_COLOR | MAP_WATER_USES_PERTURBATION},
        {"Fresnel", FULL_CAPS, 3, 3, 4, false,
         MAP_WATER_USES_TARGET | MAP_WATER_USES_PERTURBATION | MAP_WATER_USES_FRESNEL | MAP_WATER_USES_PROGRAMS},
        {"highlight", FULL_CAPS, 4, 4, 7, false,
         MAP_WATER_USES_TARGET | MAP_WATER_USES_PERTURBATION | MAP_WATER_USES_FRESNEL | MAP_WATER_USES_SPECULAR |
             MAP_WATER_USES_PROGRAMS},
        {"stored image", NOT_PATH, 3, 3, 4, true,
         MAP_WATER_USES_TARGET | MAP_WATER_USES_PERTURBATION | MAP_WATER_USES_FRESNEL | MAP_WATER_USES_PROGRAMS},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MapWaterDestroy(m_water);
        m_water = MapWaterCreate();
        Caps(c.caps);
        ASSERT_EQ(Frame(Asking(c.requested)).size(), 1u);
        ASSERT_EQ(m_water->technique, c.technique);
        EXPECT_EQ(MapWaterTechniqueUses(c.technique), c.uses);
        CIGrMaterial* material = Material();
        ASSERT_TRUE(material);
        EXPECT_TRUE(GrMaterialIsValid(material));
        EXPECT_EQ(material->m_shader->IsBinary() != 0, c.binary);
        uint32_t shaderId = 0, shaderFlags = 0, texturesId = 0, materialFlags = 0, sortOrder = 0;
        GrMaterialGetDrawInfo(material, &shaderId, &shaderFlags, &texturesId, &materialFlags, &sortOrder);
        EXPECT_EQ(sortOrder, MAP_WATER_SORT_ORDER) << "every form sorts as water, the stored image too";
        const TArray<uint32_t>& ids = material->m_textures->Ids();
        ASSERT_EQ(ids.Count(), c.textures);
        // The first texture says which look it is: the pattern alone, the reflection, or the perturbation.
        const uint32_t first = c.technique == 0   ? Id(m_water->pattern)
                               : c.technique == 1 ? Id(m_water->reflection)
                                                  : Id(m_water->perturbation);
        EXPECT_EQ(ids[0], first);
        if (c.technique >= 2) EXPECT_EQ(ids[1], Id(m_water->reflection));
        EXPECT_EQ(m_water->reflection != nullptr, (c.uses & MAP_WATER_USES_TARGET) != 0);
        EXPECT_EQ(m_water->colorTexture != nullptr, (c.uses & MAP_WATER_USES_COLOR) != 0);
        EXPECT_EQ(m_water->noise[31] != nullptr, (c.uses & MAP_WATER_USES_NOISE) != 0);
        EXPECT_EQ(m_water->perturbation != nullptr, (c.uses & MAP_WATER_USES_PERTURBATION) != 0);
        EXPECT_EQ(m_water->fresnel != nullptr, (c.uses & MAP_WATER_USES_FRESNEL) != 0);
        EXPECT_EQ(m_water->specular != nullptr, (c.uses & MAP_WATER_USES_SPECULAR) != 0);
        EXPECT_EQ(m_water->pixel[0] != nullptr, (c.uses & MAP_WATER_USES_PROGRAMS) != 0);
        // Technique 1 has a material for each noise frame; the others one.
        for (unsigned i = 1; i < MAP_WATER_ANIM_FRAMES; ++i)
            EXPECT_EQ(m_water->material[i] != nullptr, c.technique == 1) << i;
    }
}

TEST_F(MapWaterTechniques, ARefusedTechniqueFallsToTheNextAndIsNeverTriedAgain) {
    Refuse({DDI_STATUS_NOT_POSSIBLE});
    Frame(Asking(4));
    EXPECT_EQ(m_water->technique, 3u);
    EXPECT_EQ(s_checks, 2u); // 4 refused, 3 accepted
    // A new pattern chooses again: 4 stays refused, so 3 is the only check.
    MapWaterSetPattern(m_water, u"");
    Frame(Asking(4));
    EXPECT_EQ(m_water->technique, 3u);
    EXPECT_EQ(s_checks, 3u);
    EXPECT_EQ(m_water->allowed[4], 0u);

    // Everything refused: the plain surface, which needs no check and no reflection.
    MapWaterDestroy(m_water);
    m_water = MapWaterCreate();
    Refuse({DDI_STATUS_NOT_POSSIBLE, DDI_STATUS_NOT_POSSIBLE, DDI_STATUS_NOT_POSSIBLE, DDI_STATUS_NOT_POSSIBLE});
    ASSERT_EQ(Frame(Asking(4)).size(), 1u);
    EXPECT_EQ(m_water->technique, 0u);
    EXPECT_EQ(s_checks, 4u);
    EXPECT_EQ(m_water->reflection, nullptr);
    EXPECT_EQ(m_water->material[0] != nullptr, true);
    for (unsigned t = 1; t <= 4; ++t) EXPECT_EQ(m_water->allowed[t], 0u) << t;
}

TEST_F(MapWaterTechniques, ProgramsReadTheFramesColours) {
    MapWaterParams p = Asking(4);
    p.absorptionColor = 0xFF336699; // alpha 255 is clamped to 254
    p.surfaceColor = 0x80402010;
    p.fresnel = 0.25f;
    p.specular = 2;
    Frame(p);
    ASSERT_EQ(m_water->technique, 4u);
    CIGrDevice* device = GrDeviceResolve(m_device);
    auto constant = [&](const char* name) {
        const uint32_t id = GrMatConstFind(name);
        EXPECT_LT(id, device->m_constants.Count()) << name;
        const float* v = device->m_constants[id].value;
        return std::vector<float>(v, v + 4);
    };
    auto near = [](std::vector<float> got, std::vector<float> want) {
        for (unsigned i = 0; i < 4; ++i) EXPECT_NEAR(got[i], want[i], 1e-5f) << i;
    };
    near(constant("waterAbsorption"), {0x33 / 255.0f, 0x66 / 255.0f, 0x99 / 255.0f, 254 / 255.0f});
    near(constant("waterPattern"), {0x40 / 255.0f, 0x20 / 255.0f, 0x10 / 255.0f, 0x80 / 255.0f});
    near(constant("waterFresnel"), {0.25f, 0.25f, 0.25f, 0.25f});
    // The highlight: specular x the light's colour (white here), opaque.
    near(constant("waterSpecularColor"), {2, 2, 2, 1});
}

TEST_F(MapWaterTechniques, TexturesFollowTheFrame) {
    // Technique 2: the pattern scrolls against the wind at 0.02 x its speed; its bump matrix is the second
    // pattern scale x 0.04; the colour texture carries the absorption colour with its alpha kept inside 1..254.
    MapWaterParams p = Asking(2);
    p.absorptionColor = 0x00112233;
    p.patternScrollSpeed = 10;
    p.patternScale = 2;
    p.patternScale2 = 5;
    GrTransformSetIdentity(GR_TRANSFORM_PROJECTION);
    Frame(p); // half a second
    ASSERT_EQ(m_water->technique, 2u);
    EXPECT_FLOAT_EQ(m_water->patternOffset[0], -0.707107f * 0.5f * 0.02f * 10);
    const auto* model = IGrModelFromHandle(m_water->model);
    ASSERT_GE(model->m_texTransform.Count(), 3u);
    EXPECT_NEAR(model->m_texTransform[2].m[0][0], 1 / (2 * 0.0005f), 0.5f);
    ASSERT_GE(model->m_texTransform2.Count(), 3u);
    EXPECT_FLOAT_EQ(model->m_texTransform2[2].m[0][0], 5 * 0.04f);
    // The reflection: with an identity projection the screen's -1..1 maps onto 0..1, the offset scaled by
    // depth (the projective divide follows).
    EXPECT_FLOAT_EQ(model->m_texTransform[1].m[0][0], 0.5f);
    EXPECT_FLOAT_EQ(model->m_texTransform[1].m[0][2], 0.5f);
    EXPECT_FLOAT_EQ(model->m_texTransform[1].m[0][3], 0);
    EXPECT_EQ(m_water->colorTextureColor, 0x01112233u);
    EXPECT_EQ(GrNullTextureTexel(m_water->colorTexture, 1, 1), GrNullColorTexel(0x01112233u));
    // A new colour is copied into the same texture.
    const HGrTexture colour = m_water->colorTexture;
    p.absorptionColor = 0xFF445566;
    Frame(p);
    EXPECT_EQ(m_water->colorTexture, colour);
    EXPECT_EQ(m_water->colorTextureColor, 0xFE445566u);

    // Technique 1 steps through its 32 frames in three seconds, one material each.
    MapWaterDestroy(m_water);
    m_water = MapWaterCreate();
    Frame(Asking(1)); // 0.5 s: frame 5
    ASSERT_EQ(m_water->technique, 1u);
    EXPECT_EQ(m_water->frame, 5u);
    EXPECT_EQ(Material(), IGrMaterialFromHandle(m_water->material[5]));
    for (unsigned i = 0; i < 6; ++i) Frame(Asking(1)); // 3.5 s in all: wrapped to frame 5 again (37 mod 32)
    EXPECT_EQ(m_water->frame, 5u);
    // A pattern scale of 0 holds the frame.
    MapWaterParams still = Asking(1);
    still.patternScale = 0;
    Frame(still);
    EXPECT_EQ(m_water->frame, 5u);
}

TEST_F(MapWaterTechniques, ANewBackBufferSizeRebuildsTheTargetAndTheMaterials) {
    Frame(Asking(3));
    ASSERT_EQ(m_water->technique, 3u);
    const HGrTexture target = m_water->reflection;
    const unsigned checks = s_checks;
    GrDeviceSetMetric(m_device, GR_MODE_FULLSCREEN, 10, 800);
    GrDeviceSetMetric(m_device, GR_MODE_FULLSCREEN, 11, 600);
    Frame(Asking(3));
    ASSERT_NE(m_water->reflection, target);
    EXPECT_EQ(m_water->technique, 3u);
    EXPECT_EQ(s_checks, checks); // the technique stands; only its objects are rebuilt
    const TArray<uint32_t>& ids = Material()->m_textures->Ids();
    EXPECT_EQ(ids[1], Id(m_water->reflection));
}

TEST_F(MapWaterTechniques, AHighlightWithoutSizeShowsNothing) {
    // Why: 1 / (2 x 0) made the spot's transform infinite; a spot of no size maps the water to the texture's
    // dark corner instead.
    MapWaterParams p = Asking(4);
    p.specularSize = 0;
    Frame(p);
    ASSERT_EQ(m_water->technique, 4u);
    const auto* model = IGrModelFromHandle(m_water->model);
    ASSERT_GE(model->m_texTransform.Count(), 4u);
    for (unsigned r = 0; r < 3; ++r)
        for (unsigned c = 0; c < 4; ++c) EXPECT_TRUE(std::isfinite(model->m_texTransform[3].m[r][c])) << r << c;
    EXPECT_EQ(model->m_texTransform[3].m[0][0], 0);
    EXPECT_EQ(model->m_texTransform[3].m[0][3], 0);
}

TEST_F(MapWaterTechniques, TheChunksAnimationFilesAreTheNoiseFrames) {
    // A water chunk names its 32 frames: each frame's material samples its own file.
    const TArray<wchar> names = MapNameList(MapWaterNames());
    const MapBytes payload = MapWriteWater();
    MapWaterDestroy(m_water);
    m_water = MapWaterLoad((unsigned)payload.size(), payload.data(), &names);
    ASSERT_TRUE(m_water);
    Frame(Asking(1));
    ASSERT_EQ(m_water->technique, 1u);
    for (unsigned i = 0; i < MAP_WATER_ANIM_FRAMES; ++i) {
        ASSERT_TRUE(m_water->material[i]) << i;
        const TArray<uint32_t>& ids = IGrMaterialFromHandle(m_water->material[i])->m_textures->Ids();
        ASSERT_EQ(ids.Count(), 4u);
        EXPECT_EQ(ids[3], Id(m_water->noise[i])) << i;
        if (i) EXPECT_NE(Id(m_water->noise[i]), Id(m_water->noise[i - 1])) << i;
    }
}
