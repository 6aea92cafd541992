// MapPictureTest.cpp: the map drawn headless through the GL ES 3 back end: the fixture map with its skies
// of one plain colour each, its sea and its shore, and a prop. A separate view drawn into a render target
// matches the frame the game view draws from the same camera, pixel for pixel; a viewer walking from one
// environment into the other sees the sky change colour as the blend's weights say, and the sea only while
// the water is visible; each water technique the device can take lays its pattern by the surface alpha.
#include "Engine/Map/MapEnv.h"
#include "Engine/Map/MapEnvSky.h"
#include "Engine/Map/MapFrame.h"
#include "Engine/Map/MapPropLocal.h"
#include "Engine/Map/MapWater.h"

#include "Engine/Map/Tests/MapFakeLayers.h"
#include "Engine/Map/Tests/MapLogCapture.h"
#include "Engine/Map/Tests/MapWriter.h"

#include "Base/Rtl/Prop.h"
#include "Base/Rtl/Time.h"
#include "Engine/Gr/Gles3/Tests/GlHeadless.h"
#include "Engine/Gr/GrDdi.h"
#include "Engine/Gr/GrImage.h"
#include "Engine/Gr/GrModel.h"
#include "Engine/Gr/GrTexture.h"
#include "Engine/Gr/Img/Img.h"
#include "Engine/Model/Model.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr unsigned WIDTH = 64, HEIGHT = 48;
const MathRect RECT = {-3072, -3072, 3072, 3072};

// The skies' and the sea's plain colours (ARGB), far enough apart that a blend shows in every channel.
constexpr uint32_t WEST_SKY = 0xFFE02010, EAST_SKY = 0xFF1040E0, SEA = 0xFF20C040, SURF = 0xFFFFFFFF;

std::u16string Wide(const std::string& text) {
    return std::u16string(text.begin(), text.end());
}

struct Rgb {
    int r, g, b;
};
Rgb RgbOf(uint32_t argb) {
    return {(int)(argb >> 16 & 0xFF), (int)(argb >> 8 & 0xFF), (int)(argb & 0xFF)};
}

// A picture read back: bytes red, green, blue, alpha, rows top first.
struct Picture {
    std::vector<uint8_t> bytes;
    Rgb At(unsigned x, unsigned y) const {
        const uint8_t* p = &bytes[(y * WIDTH + x) * 4];
        return {p[0], p[1], p[2]};
    }
};

// Under water everywhere, so that the visibility grid sees cells below the water level.
float Seabed(unsigned, unsigned) {
    return 200.0f;
}

// The water techniques that draw a reflection are refused, so the sea takes its plain surface.
unsigned OnlyTheSurface(MapWater*, unsigned) {
    return 0;
}
// The one technique the device accepts after the map's own check (those above it are refused).
unsigned s_accepted = 0;
unsigned OnlyTheAccepted(MapWater* water, unsigned technique) {
    return technique == s_accepted ? MapWaterValidateTechnique(water, technique) : 0;
}

// The parameter: the sky drawn by its programs (else by fixed stages).
class MapPicture : public testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        char folder[] = "/tmp/MapPictureTest.XXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        m_folder = folder;
        m_context = PropContextCreate(PROP_FLAG_INTERACTIVE);
        PropContextSet(m_context);
        // Why: the layers' animations read the context's clock; a fixed one keeps the frames equal.
        TimeUseContextClocks();
        TimeSetRealTime(0x01D9000000000000ull, 1000);
        MapFakeReset();
        MapFakeSetHeights(65, 65, Seabed);
        m_validate = g_mapWaterDevice.validateTechnique;
        g_mapWaterDevice.validateTechnique = OnlyTheSurface;

        ASSERT_TRUE(m_gl.emplace().Open(WIDTH, HEIGHT));
        m_device = m_gl->Device();
        // The sky in the form of the parameter: its programs, or its fixed stages (the device without shader
        // support).
        if (!GetParam())
            GrDeviceSetMetric(m_device, 2, 19, GrDeviceGetMetric(m_device, 19) & ~ENV_SKY_CAPS_SHADERS);
        GrTransformSetIdentity(GR_TRANSFORM_WORLD);
        GrTransformSetIdentity(GR_TRANSFORM_PROJECTION);
        GrTransformPerspective(GR_TRANSFORM_PROJECTION, 1.0f, 60000.0f, (float)WIDTH / HEIGHT,
                               GR_PERSPECTIVE_VERTICAL);
    }
    void TearDown() override {
        if (MapIsCreated()) MapUnload();
        for (HGrTexture target : m_targets) HandleClose(target);
        m_gl.reset();
        g_mapWaterDevice.validateTechnique = m_validate;
        PropContextSet(nullptr);
        PropContextDestroy(m_context);
        std::error_code error;
        std::filesystem::remove_all(m_folder, error);
        EXPECT_EQ(MapFakeGetLive(), 0u);
    }

    std::u16string Path(const char* name) const { return Wide(m_folder + "/" + name); }
    // An image file of one colour, 16 x 16.
    std::u16string Plain(const char* name, uint32_t argb) {
        std::vector<uint32_t> texels(16 * 16, argb);
        const void* level0 = texels.data();
        const std::u16string path = Path(name);
        EXPECT_TRUE(GrImageSaveFile(path.c_str(), &level0, nullptr, GR_FORMAT_ARGB_8888, {16, 16}, 1));
        return path;
    }

    // The fixture map, with its skies, sea, surf and sea frames as plain-colour files in the scratch folder;
    // the east and the global environments hold no visible water, so the sea belongs to the west alone, with
    // the surface colour westSurface.
    void Load(uint32_t westSurface = 0xFFFFFFFF) {
        if (MapIsCreated()) MapUnload(); // before its files are written again
        MapDesc desc = MapDescSmall(MAP_STAGE_BLOAT, u"picture.map", RECT);
        MapDescEnvironment env = MapDescEnvSmall();
        env.water[0].absorption = 0;
        env.water[0].surface = 0;
        env.water[1].surface = westSurface;
        MapDescFind(desc, MAP_CHUNK_ENVIRONMENT).data = MapWriteEnvironment(env);
        MapDescNameArt(desc, [this](MapDescArt art, unsigned frame) {
            switch (art) {
            case MapDescArt::SkyWest:
                return Plain("sky_west.tga", WEST_SKY);
            case MapDescArt::SkyEast:
                return Plain("sky_east.tga", EAST_SKY);
            case MapDescArt::Sea:
                return Plain("sea.tga", SEA);
            case MapDescArt::Shore:
                return Plain("shore.tga", SURF);
            case MapDescArt::WaterFrame:
                break;
            }
            // Technique 1's animation frames: white, so that they leave the pattern's colour as it is.
            return Plain(("water" + std::to_string(frame) + ".tga").c_str(), 0xFFFFFFFF);
        });
        const MapBytes bytes = MapWriteFile(desc);
        const std::string file = m_folder + "/picture.map";
        std::ofstream(file, std::ios::binary).write((const char*)bytes.data(), (std::streamsize)bytes.size());
        ASSERT_EQ(MapLoad(Wide(file).c_str(), 0, nullptr, nullptr), 1u);
        ASSERT_TRUE(MapGetContext());
        ASSERT_TRUE(MapGetContext()->environment);
        ASSERT_TRUE(MapGetContext()->water);
    }

    HGrTexture RenderTarget() {
        const GrImageDims dims = {WIDTH, HEIGHT};
        m_targets.push_back(GrTextureCreateRenderTarget(&dims, 0));
        // A new target is touched, so the device keeps it until it is drawn into.
        GrDeviceTouchTextures(nullptr, 1, &m_targets.back());
        return m_targets.back();
    }
    Picture Read(HGrTexture target) {
        Picture picture;
        picture.bytes.assign(WIDTH * HEIGHT * 4, 0);
        const GrImageDims dims = {WIDTH, HEIGHT};
        GrDeviceSetRenderTarget(nullptr, target, 0, nullptr);
        GrDeviceCapture(m_device, GR_FORMAT_ABGR8888, &dims, picture.bytes.data());
        GrDeviceSetRenderTarget(nullptr, nullptr, 1, nullptr);
        return picture;
    }

    // The game view's camera: the view replaced by a look from eye at target.
    static void Look(const MathVec3& eye, const MathVec3& target) {
        const MathVec3 up = {0, 0, -1};
        GrTransformSetIdentity(GR_TRANSFORM_VIEW);
        GrTransformLookAt(GR_TRANSFORM_VIEW, &eye, &target, &up);
    }
    // One frame as the game view draws it: the camera to the map and the view, the reflection, the frame's
    // models into target after the clear the map asks for (black when none). The clear colour drawn.
    uint32_t Frame(const MathVec3& eye, const MathVec3& target, HGrTexture renderTarget,
                   unsigned* clear = nullptr) {
        const MathVec3 up = {0, 0, -1};
        Look(eye, target);
        MathVec3 direction;
        MapUpdate(0, eye, target, up, &direction);
        MapRenderReflection(0, 0, nullptr);
        ModelSetView(eye.x, eye.y, eye.z, direction.x, direction.y, direction.z);
        TArray<HGrModel> models;
        unsigned asked = 0;
        uint32_t colour = 0;
        MapRender(0, &models, nullptr, &asked, &colour);
        if (clear) *clear = asked;
        if (renderTarget) GrDeviceSetRenderTarget(nullptr, renderTarget, 1, nullptr);
        GrDeviceClear(nullptr, 3, &colour);
        if (models.Count()) GrDeviceDrawModels(nullptr, models.Count(), models.Ptr(), 0);
        GrDeviceFlush(nullptr);
        if (renderTarget) GrDeviceSetRenderTarget(nullptr, nullptr, 1, nullptr);
        return colour;
    }
    // Frames on the back buffer until every file the map's layers asked for has been read.
    void Settle(const MathVec3& eye, const MathVec3& target, unsigned frames = 40) {
        for (unsigned i = 0; i < frames; ++i) {
            Frame(eye, target, nullptr);
            GrDeviceEndFrame(m_device);
        }
    }

    std::string m_folder;
    PropContext* m_context = nullptr;
    std::optional<GlHeadless> m_gl;
    HGrDevice m_device = nullptr; // m_gl's
    std::vector<HGrTexture> m_targets;
    unsigned (*m_validate)(MapWater*, unsigned) = nullptr;
};

// Channels within tolerance of each other.
::testing::AssertionResult Near(const Rgb& got, const Rgb& want, int tolerance) {
    if (std::abs(got.r - want.r) <= tolerance && std::abs(got.g - want.g) <= tolerance &&
        std::abs(got.b - want.b) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "got (" << got.r << ", " << got.g << ", " << got.b << ") want ("
                                         << want.r << ", " << want.g << ", " << want.b << ")";
}

// The viewer 2,800 units south of the line between the two environments, a little above the sea and looking
// slightly up: sky over the top rows, open water under the bottom ones.
MathVec3 Eye(float x) {
    return {x, -2800, -150};
}
MathVec3 Target(float x) {
    return {x, 0, -260};
}
constexpr unsigned SKY_ROW = 1, SEA_ROW = HEIGHT - 2;

} // namespace

TEST_P(MapPicture, SeparateViewMatchesTheFrameOfTheSameCamera) {
    Load();
    // A prop 800 units in front of the camera whose model file does not exist: the model engine draws its
    // white stand-in.
    const PropRecord record = {0, {-1500, -2000, 0}, {0, 0, -1}, {0, 1, 0}, 3, 0, 0, 0};
    ASSERT_NE(PropsAdd(MapGetContext()->props, record, Path("tower.mdl").c_str()), nullptr);
    const MathVec3 eye = Eye(-1500), target = Target(-1500);
    Settle(eye, target);

    HGrTexture view = RenderTarget();
    Look(eye, target);
    MapRenderView(eye, target, {0, 0, -1}, view);
    const Picture separate = Read(view);

    HGrTexture frame = RenderTarget();
    unsigned clear = 0;
    Frame(eye, target, frame, &clear);
    const Picture drawn = Read(frame);

    EXPECT_EQ(clear, 1u) << "the sea is in view";
    unsigned different = 0;
    for (size_t i = 0; i < drawn.bytes.size(); i += 4)
        if (memcmp(&drawn.bytes[i], &separate.bytes[i], 3)) ++different;
    EXPECT_EQ(different, 0u);
    // The layers drew with their files read: the west sky over the top (its texture keeps 5 or 6 bits a
    // channel), the sea under the bottom.
    EXPECT_TRUE(Near(drawn.At(WIDTH / 2, SKY_ROW), RgbOf(WEST_SKY), 8));
    EXPECT_TRUE(Near(drawn.At(WIDTH / 2, SEA_ROW), RgbOf(SEA), 2));
    unsigned white = 0;
    for (unsigned y = 0; y < HEIGHT; ++y)
        for (unsigned x = 0; x < WIDTH; ++x) {
            const Rgb p = drawn.At(x, y);
            white += p.r > 200 && p.g > 200 && p.b > 200;
        }
    EXPECT_GE(white, 20u) << "the prop";
}

TEST_P(MapPicture, WalkingBetweenEnvironmentsBlendsTheSkyAndShowsTheSeaWhileItIsVisible) {
    Load();
    Settle(Eye(-1500), Target(-1500));
    HGrTexture target = RenderTarget();
    struct Step {
        Rgb sky, sea, clear;
        EnvSelection layers[ENV_SKY_MAX_LAYERS];
        unsigned layerCount;
        bool waterVisible;
    };
    // The blend follows the camera's target: west only at -1500, both skies between -500 and 500, east only
    // at 1500; the west's sea weighs nothing from 500 on.
    const float xs[] = {-1500, -1000, -500, -250, 0, 250, 500, 1000, 1500};
    std::vector<Step> steps;
    for (float x : xs) {
        SCOPED_TRACE(x);
        Settle(Eye(x), Target(x), 3);
        const uint32_t clear = Frame(Eye(x), Target(x), target);
        const Picture picture = Read(target);
        const MapContext* map = MapGetContext();
        Step step = {picture.At(WIDTH / 2, SKY_ROW), picture.At(WIDTH / 2, SEA_ROW), RgbOf(clear), {}, 0,
                     map->water->visible != 0};
        step.layerCount = map->environment->sky.layerCount;
        ASSERT_GE(step.layerCount, 1u);
        for (unsigned i = 0; i < step.layerCount; ++i) step.layers[i] = map->environment->sky.layers[i];
        steps.push_back(step);
    }
    // Each sky alone, as the ends of the walk drew it.
    ASSERT_EQ(steps.front().layerCount, 1u);
    ASSERT_EQ(steps.back().layerCount, 1u);
    const Rgb alone[2] = {steps.front().sky, steps.back().sky};
    EXPECT_TRUE(Near(alone[0], RgbOf(WEST_SKY), 8));
    EXPECT_TRUE(Near(alone[1], RgbOf(EAST_SKY), 8));
    unsigned blended = 0;
    for (size_t i = 0; i < steps.size(); ++i) {
        SCOPED_TRACE(xs[i]);
        const Step& step = steps[i];
        float r = 0, g = 0, b = 0;
        for (unsigned l = 0; l < step.layerCount; ++l) {
            const EnvSelection& layer = step.layers[l];
            ASSERT_TRUE(layer.key == 0 || layer.key == 1) << "a placed sky, not the global one";
            const Rgb& c = alone[layer.key];
            r += layer.weight * c.r, g += layer.weight * c.g, b += layer.weight * c.b;
        }
        blended += step.layerCount == 2;
        EXPECT_TRUE(Near(step.sky, {(int)lroundf(r), (int)lroundf(g), (int)lroundf(b)}, 2));
        // The sea is drawn exactly while the water is visible; elsewhere the clear shows.
        EXPECT_EQ(step.waterVisible, xs[i] < 500);
        if (step.waterVisible)
            EXPECT_FALSE(Near(step.sea, step.clear, 4));
        else
            EXPECT_TRUE(Near(step.sea, step.clear, 0));
    }
    EXPECT_GE(blended, 3u);
    EXPECT_TRUE(Near(steps.front().sea, RgbOf(SEA), 2));
}

// The surface lies over what is below it (here the clear) by the surface colour's alpha.
TEST_P(MapPicture, TheSeaSurfaceCoversWhatIsBelowByItsAlpha) {
    Load(0x80FFFFFF);
    Settle(Eye(-1500), Target(-1500));
    HGrTexture target = RenderTarget();
    const uint32_t clear = Frame(Eye(-1500), Target(-1500), target);
    ASSERT_TRUE(MapGetContext()->water->visible);
    const Rgb below = RgbOf(clear), sea = RgbOf(SEA);
    const float a = 128 / 255.0f;
    const Rgb want = {(int)lroundf(below.r + (sea.r - below.r) * a),
                      (int)lroundf(below.g + (sea.g - below.g) * a),
                      (int)lroundf(below.b + (sea.b - below.b) * a)};
    EXPECT_TRUE(Near(Read(target).At(WIDTH / 2, SEA_ROW), want, 2));
}

// Every technique the fixture map's sea may take on this device (it asks for 3: Fresnel without a highlight;
// 3 runs from the stored material image, the device has no programmable materials) loads and draws without
// an Error line, and lays its pattern over the reflection by the surface colour's alpha: the sea at half
// that alpha lies halfway between the sea at none and the sea at full alpha, which for the passes of
// techniques 1 and 2 is the pattern alone.
TEST_P(MapPicture, EachTechniqueLaysThePatternOverTheReflectionByTheSurfaceAlpha) {
    ASSERT_FALSE(GrDeviceGetMetric(m_device, 19) & MAP_WATER_CAPS_PROGRAM_PATH);
    g_mapWaterDevice.validateTechnique = OnlyTheAccepted;
    for (unsigned technique : {0u, 1u, 2u, 3u}) {
        s_accepted = technique;
        Rgb seen[3];
        const uint32_t alphas[3] = {0, 128, 255};
        for (unsigned i = 0; i < 3; ++i) {
            SCOPED_TRACE(testing::Message() << "technique " << technique << ", surface alpha " << alphas[i]);
            MapLogCapture log;
            ASSERT_NO_FATAL_FAILURE(Load(alphas[i] << 24 | 0xFFFFFF));
            Settle(Eye(-1500), Target(-1500), 4);
            HGrTexture target = RenderTarget();
            Frame(Eye(-1500), Target(-1500), target);
            const MapWater* water = MapGetContext()->water;
            ASSERT_TRUE(water->visible);
            ASSERT_EQ(water->technique, technique);
            seen[i] = Read(target).At(WIDTH / 2, SEA_ROW);
            for (const auto& [severity, text] : log.Lines()) EXPECT_NE(severity, LOG_ERROR) << text;
        }
        SCOPED_TRACE(testing::Message() << "technique " << technique);
        const float a = 128 / 255.0f;
        const Rgb half = {(int)lroundf(seen[0].r + (seen[2].r - seen[0].r) * a),
                          (int)lroundf(seen[0].g + (seen[2].g - seen[0].g) * a),
                          (int)lroundf(seen[0].b + (seen[2].b - seen[0].b) * a)};
        EXPECT_TRUE(Near(seen[1], half, 3));
        if (technique == 1 || technique == 2) {
            EXPECT_TRUE(Near(seen[2], RgbOf(SEA), 2)) << "the pattern alone at full alpha";
            EXPECT_FALSE(Near(seen[0], RgbOf(SEA), 16)) << "the tinted reflection without the pattern";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(SkyForms, MapPicture, testing::Bool(), [](const testing::TestParamInfo<bool>& info) {
    return info.param ? "Programs" : "FixedStages";
});
