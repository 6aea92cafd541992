// MapEnvSkyPictureTest.cpp: the sky drawn headless through the GL ES 3 back end in its program form, with
// the device's distance haze on as the map turns it on: the dome's top shows the sky's own colour and the
// band above the horizon fades into the haze colour by the share the sky's vertex program gives, as high up
// as the record's haze height and offset say.
#include "Engine/Map/MapEnv.h"
#include "Engine/Map/MapEnvSky.h"

#include "Engine/Map/Tests/MapWriter.h"

#include "Base/Rtl/Prop.h"
#include "Base/Rtl/Time.h"
#include "Engine/Gr/Gles3/Tests/GlHeadless.h"
#include "Engine/Gr/GrImage.h"
#include "Engine/Gr/Img/Img.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr unsigned SIDE = 64;
const MathRect SKY_RECT = {-8192, -8192, 8192, 8192};
constexpr uint32_t SKY = 0xFF2060E0, CLEAR = 0xFF000000;
constexpr uint8_t HAZE_BGR[3] = {40, 160, 200}; // red 200, green 160, blue 40
// The second ring of the dome, as a share of the dome's size: the haze fades out between the horizon and it.
constexpr float RING1_HEIGHT = 0.03125f;

struct SkyRgb {
    float r, g, b;
};

class MapEnvSkyPicture : public testing::Test {
protected:
    void SetUp() override {
        char folder[] = "/tmp/MapEnvSkyPictureTest.XXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        m_folder = folder;
        m_context = PropContextCreate(PROP_FLAG_INTERACTIVE);
        PropContextSet(m_context);
        // Why: the sky's scroll reads the context's clock; a fixed one keeps the frames equal.
        TimeUseContextClocks();
        TimeSetRealTime(0x01D9000000000000ull, 1000);
        ASSERT_TRUE(m_gl.emplace().Open(SIDE, SIDE));
        // The device's own capabilities: shaders and programs, the programs run from the stored materials.
        const uint32_t caps = GrDeviceGetMetric(m_gl->Device(), 19);
        ASSERT_TRUE((caps & ENV_SKY_CAPS_SHADERS) && (caps & ENV_SKY_CAPS_PROGRAMS));

        std::vector<uint32_t> texels(16 * 16, SKY);
        const void* level0 = texels.data();
        const std::string file = m_folder + "/sky.tga";
        m_skyName.assign(file.begin(), file.end());
        ASSERT_TRUE(GrImageSaveFile(m_skyName.c_str(), &level0, nullptr, GR_FORMAT_ARGB_8888, {16, 16}, 1));
    }
    // One global sky of the plain-colour texture with the sky haze of the record's bytes (height and offset
    // in 1/256ths); the distance haze as the environment's record has it (start 5,000, end 15,000: the dome,
    // 34,069 away, lies wholly in it).
    void LoadEnv(uint8_t hazeHeight = 0, uint8_t hazeOffset = 0) {
        if (m_env) EnvDestroy(m_env);
        MapDescEnvironment desc;
        desc.sky[0].textures[0] = 0;
        desc.sky[0].hazeHeight = hazeHeight;
        desc.sky[0].hazeOffset = hazeOffset;
        for (unsigned c = 0; c < 3; ++c) desc.haze[0].bgr[c] = HAZE_BGR[c];
        const MapBytes bytes = MapWriteEnvironment(desc);
        TArray<wchar> names;
        names.Add(m_skyName.c_str(), (unsigned)m_skyName.size() + 1);
        names.Add(0);
        m_env = EnvLoad(SKY_RECT, (unsigned)bytes.size(), bytes.data(), &names, nullptr);
        ASSERT_NE(m_env, nullptr);
    }
    void TearDown() override {
        if (m_env) EnvDestroy(m_env);
        m_gl.reset();
        PropContextSet(nullptr);
        PropContextDestroy(m_context);
        std::error_code error;
        std::filesystem::remove_all(m_folder, error);
    }

    // The sky from the origin looking at target with a vertical angle whose half has tangent halfTangent.
    // Several frames, so that the texture file has been read by the last.
    GlPicture Draw(const MathVec3& target, const MathVec3& up, float halfTangent) {
        const MathVec3 eye = {0, 0, 0};
        GrTransformSetIdentity(GR_TRANSFORM_PROJECTION);
        GrTransformPerspective(GR_TRANSFORM_PROJECTION, 2 * atanf(halfTangent), 1.0f, 1.0f,
                               GR_PERSPECTIVE_VERTICAL);
        GlPicture picture;
        for (unsigned frame = 0; frame < 8; ++frame) {
            GrTransformSetIdentity(GR_TRANSFORM_VIEW);
            GrTransformLookAt(GR_TRANSFORM_VIEW, &eye, &target, &up);
            EnvUpdate(m_env, nullptr, 0.0f, eye, target);
            TArray<HGrModel> models;
            EnvRender(m_env, eye, &models);
            m_gl->Clear(CLEAR);
            m_gl->Draw(models.Count(), models.Ptr());
            picture = m_gl->Capture();
        }
        EXPECT_TRUE(m_env->sky.objects && m_env->sky.objects->useShaders) << "the program form";
        return picture;
    }

    std::string m_folder;
    std::u16string m_skyName;
    PropContext* m_context = nullptr;
    std::optional<GlHeadless> m_gl;
    CEnvironment* m_env = nullptr;
};

SkyRgb SkyRgbOf(uint32_t argb) {
    return {(float)(argb >> 16 & 0xFF), (float)(argb >> 8 & 0xFF), (float)(argb & 0xFF)};
}
const SkyRgb HAZE = {HAZE_BGR[2], HAZE_BGR[1], HAZE_BGR[0]};

::testing::AssertionResult NearRgb(const uint8_t* got, const SkyRgb& want, float tolerance) {
    if (fabsf(got[0] - want.r) <= tolerance && fabsf(got[1] - want.g) <= tolerance &&
        fabsf(got[2] - want.b) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "got (" << (int)got[0] << ", " << (int)got[1] << ", " << (int)got[2] << ") want (" << want.r
           << ", " << want.g << ", " << want.b << ")";
}

} // namespace

TEST_F(MapEnvSkyPicture, TopShowsTheSkyAndTheHorizonFadesIntoTheHaze) {
    LoadEnv();
    // Straight up (z grows downward): the dome's cap, where the vertex program gives no haze.
    const GlPicture up = Draw({0, 0, -1}, {1, 0, 0}, 0.5f);
    up.SavePng("MapEnvSkyTop");
    EXPECT_TRUE(NearRgb(up.At(SIDE / 2, SIDE / 2), SkyRgbOf(SKY), 2));

    // Level towards the dome's vertex at angle 0, zoomed so that the band between the horizon and the second
    // ring fills the upper half's lower part. Row y looks up by tangent (1 - 2 y / SIDE) x 0.0625 and meets
    // the dome's side (at distance 1 dome size in column SIDE / 2) at that height; the haze share falls from
    // 1 on the horizon to 0 at the second ring.
    constexpr float HALF_TANGENT = 2 * RING1_HEIGHT;
    const GlPicture level = Draw({1, 0, 0}, {0, 0, -1}, HALF_TANGENT);
    level.SavePng("MapEnvSkyHorizon");
    const SkyRgb sky = SkyRgbOf(SKY);
    for (unsigned y : {4u, 12u, 18u, 22u, 26u, 30u}) {
        const float height = (1 - 2.0f * (float)y / SIDE) * HALF_TANGENT;
        const float share = std::clamp(1 - height / RING1_HEIGHT, 0.0f, 1.0f);
        const SkyRgb want = {sky.r + (HAZE.r - sky.r) * share, sky.g + (HAZE.g - sky.g) * share,
                             sky.b + (HAZE.b - sky.b) * share};
        EXPECT_TRUE(NearRgb(level.At(SIDE / 2, y), want, 3)) << "row " << y << ", haze share " << share;
    }
    // Below the horizon the dome has no side: the clear shows.
    EXPECT_TRUE(NearRgb(level.At(SIDE / 2, SIDE - 4), SkyRgbOf(CLEAR), 0));
}

// The sky haze's height and offset are shares of the dome's size (the record's bytes / 256): on each ring the
// haze share is 1 - (ring height - offset)^2 / height^2, run linearly between the rings. A larger height
// hazes the dome further up; an offset lifts the full haze off the horizon, which keeps what the offset
// leaves of it.
TEST_F(MapEnvSkyPicture, TheHazeHeightSetsHowFarUpTheHazeReaches) {
    // The rings up to the fifth, as shares of the dome's size; the view's upper half spans 0 to 1/4.
    constexpr float RING_HEIGHTS[5] = {0, RING1_HEIGHT, 0.0625f, 0.125f, 0.25f};
    constexpr float HALF_TANGENT = 0.25f;
    struct Case {
        uint8_t height, offset; // 1/256ths
        float shares[5];        // on the rings above
    } cases[] = {
        {0, 0, {1, 0, 0, 0, 0}},                                // none: the haze ends at the first ring
        {64, 0, {1, 0.984375f, 0.9375f, 0.75f, 0}},             // a quarter: 1 - 16 h^2
        {128, 0, {1, 0.99609375f, 0.984375f, 0.9375f, 0.75f}},  // a half: 1 - 4 h^2
        {128, 64, {0.75f, 0.80859375f, 0.859375f, 0.9375f, 1}}, // a half from a quarter up: 1 - 4 (h - 1/4)^2
    };
    const SkyRgb sky = SkyRgbOf(SKY);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "haze height " << (int)c.height << ", offset " << (int)c.offset);
        ASSERT_NO_FATAL_FAILURE(LoadEnv(c.height, c.offset));
        const GlPicture level = Draw({1, 0, 0}, {0, 0, -1}, HALF_TANGENT);
        ASSERT_FLOAT_EQ(m_env->current.sky.skyHazeHeight, c.height / 256.0f);
        ASSERT_FLOAT_EQ(m_env->current.sky.skyHazeOffset, c.offset / 256.0f);
        for (unsigned y : {2u, 8u, 12u, 16u, 20u, 24u, 28u, 30u}) {
            const float height = (1 - 2.0f * (float)y / SIDE) * HALF_TANGENT;
            unsigned k = 0;
            while (k + 2 < 5 && height > RING_HEIGHTS[k + 1]) ++k;
            const float t = (height - RING_HEIGHTS[k]) / (RING_HEIGHTS[k + 1] - RING_HEIGHTS[k]);
            const float share = c.shares[k] + (c.shares[k + 1] - c.shares[k]) * t;
            const SkyRgb want = {sky.r + (HAZE.r - sky.r) * share, sky.g + (HAZE.g - sky.g) * share,
                                 sky.b + (HAZE.b - sky.b) * share};
            EXPECT_TRUE(NearRgb(level.At(SIDE / 2, y), want, 3)) << "row " << y << ", haze share " << share;
        }
    }
}
