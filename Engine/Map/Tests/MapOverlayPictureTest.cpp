// MapOverlayPictureTest.cpp: overlays drawn headless through the GL ES 3 back end over a patch of ground as
// the terrain hands it over (positions only): the layer's picture lies on the ground the right way round,
// centred on the overlay and as wide as its circle (half as wide at scale 0.5), turns and moves with a
// rectangle, and the overlay's colour and opacity tint and fade it over what is below.
#include "Engine/Map/MapOverlay.h"

#include "Engine/Map/Tests/MapFakeLayers.h"

#include "Base/Rtl/Prop.h"
#include "Base/Rtl/Time.h"
#include "Engine/Gr/Gles3/Tests/GlHeadless.h"
#include "Engine/Gr/GrFvf.h"
#include "Engine/Gr/Img/Img.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <optional>
#include <vector>

namespace {

constexpr unsigned OVERLAY_PICTURE_SIZE = 64;
constexpr uint32_t OVERLAY_BACKGROUND = 0xFF204060;
constexpr float OVERLAY_RADIUS = 40;
// The overlay's centre: away from the origin, so that a picture laid around the origin shows.
constexpr float OVERLAY_X = 300, OVERLAY_Y = -200;
// The picture's quadrants (ARGB), rows top first: u < 0.5 and v < 0.5, u >= 0.5 and v < 0.5, then the
// bottom half likewise.
constexpr uint32_t OVERLAY_QUADRANTS[4] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF};

class MapOverlayPicture : public testing::Test {
protected:
    void SetUp() override {
        m_context = PropContextCreate(PROP_FLAG_INTERACTIVE);
        PropContextSet(m_context);
        // Why: the draw reads the context's clock; a fixed one keeps the frames equal.
        TimeUseContextClocks();
        TimeSetRealTime(0x01D9000000000000ull, 1000);
        ASSERT_TRUE(m_gl.emplace().Open(OVERLAY_PICTURE_SIZE, OVERLAY_PICTURE_SIZE));
        MapFakeReset();
        MapLoad(u"(null)", 0, nullptr, nullptr);
        // The ground under the overlay, a little wider than its circle, level at z = 0: two triangles of
        // positions only, as the terrain cuts them.
        const float r = OVERLAY_RADIUS * 1.25f, x = OVERLAY_X, y = OVERLAY_Y;
        const float corners[12] = {x - r, y - r, 0, x + r, y - r, 0, x + r, y + r, 0, x - r, y + r, 0};
        const uint16_t indices[6] = {0, 2, 1, 0, 3, 2};
        m_ground = GrGeosetCreate(4, GR_FVF_POSITION, corners, 6, indices, 0);
        MapFakeGetScript().geoChanged = 1;
        MapFakeGetScript().geoset = m_ground;
        std::vector<uint32_t> texels(16 * 16);
        for (unsigned row = 0; row < 16; ++row)
            for (unsigned column = 0; column < 16; ++column)
                texels[row * 16 + column] =
                    !row || !column || row == 15 || column == 15
                        ? 0 // a clear border, which the ground past the picture repeats
                        : OVERLAY_QUADRANTS[(row >= 8) * 2 + (column >= 8)];
        const GrImageDims dims = {16, 16};
        m_picture = GrTextureCreate(texels.data(), GR_FORMAT_ARGB_8888, &dims, 1, GR_TEXTURE_NO_MIP_LEVELS);
        // Straight down on the overlay from above (z points down).
        GrTransformSetIdentity(GR_TRANSFORM_WORLD);
        GrTransformSetIdentity(GR_TRANSFORM_PROJECTION);
        GrTransformPerspective(GR_TRANSFORM_PROJECTION, 1.0f, 1000.0f, 1.0f, GR_PERSPECTIVE_VERTICAL);
        const MathVec3 eye = {OVERLAY_X, OVERLAY_Y, -100}, target = {OVERLAY_X, OVERLAY_Y, 0}, up = {0, 1, 0};
        GrTransformSetIdentity(GR_TRANSFORM_VIEW);
        GrTransformLookAt(GR_TRANSFORM_VIEW, &eye, &target, &up);
    }
    void TearDown() override {
        for (HMapOverlay overlay : m_overlays) HandleClose(overlay);
        if (MapIsCreated()) MapUnload();
        HandleCloseIfValid(m_ground);
        HandleCloseIfValid(m_picture);
        m_gl.reset();
        PropContextSet(nullptr);
        PropContextDestroy(m_context);
    }

    HMapOverlay Circle(uint32_t layerFlags) {
        m_overlays.push_back(MapOverlayCreateRadius(OVERLAY_RADIUS, 1, &m_picture, &layerFlags));
        MapOverlaySetPosition(m_overlays.back(), {OVERLAY_X, OVERLAY_Y, 0, 0}, {0, 1});
        return m_overlays.back();
    }
    GlPicture Draw() {
        TArray<HGrModel> models;
        MapOverlaysRender(MapGetContext(), 0, &models);
        m_gl->Clear(OVERLAY_BACKGROUND);
        m_gl->Draw(models.Count(), models.Ptr());
        return m_gl->Capture();
    }
    // The pixel of the ground point at (dx, dy) from the overlay's centre.
    static void Pixel(float dx, float dy, unsigned* x, unsigned* y) {
        const MathVec3 point = {OVERLAY_X + dx, OVERLAY_Y + dy, -0.5f};
        float screen[2];
        GrTransformProjectPoint(screen, &point);
        *x = (unsigned)((screen[0] + 1) * 0.5f * OVERLAY_PICTURE_SIZE);
        *y = (unsigned)((1 - screen[1]) * 0.5f * OVERLAY_PICTURE_SIZE);
    }

    PropContext* m_context = nullptr;
    std::optional<GlHeadless> m_gl;
    HGrGeoset m_ground = nullptr;
    HGrTexture m_picture = nullptr;
    std::vector<HMapOverlay> m_overlays;
};

::testing::AssertionResult OverlayNear(const uint8_t* got, uint32_t argb, int tolerance) {
    const int want[3] = {(int)(argb >> 16 & 0xFF), (int)(argb >> 8 & 0xFF), (int)(argb & 0xFF)};
    for (unsigned c = 0; c < 3; ++c)
        if (std::abs(got[c] - want[c]) > tolerance)
            return ::testing::AssertionFailure()
                   << "got (" << (int)got[0] << ", " << (int)got[1] << ", " << (int)got[2] << ") want ("
                   << want[0] << ", " << want[1] << ", " << want[2] << ")";
    return ::testing::AssertionSuccess();
}

TEST_F(MapOverlayPicture, ThePictureLiesOnTheGroundAroundTheOverlay) {
    HMapOverlay overlay = Circle(0);
    // Probes at (+-d, +-d) radii from the centre, one in each quadrant: u grows with x, v with y. The picture
    // spans the circle's square at scale 1 and half of it at scale 0.5; past it the ground shows through.
    struct Case {
        float scale, d;
        bool inside;
    };
    const Case cases[] = {{1, 0.5f, true}, {1, 1.1f, false}, {0.5f, 0.25f, true}, {0.5f, 0.6f, false}};
    for (const Case& c : cases) {
        MapOverlaySetScale(overlay, c.scale);
        const GlPicture picture = Draw();
        if (c.scale == 1) {
            EXPECT_FALSE(picture.SavePng("MapOverlayQuadrants").empty());
        }
        const float h = c.d * OVERLAY_RADIUS;
        const float at[4][2] = {{-h, -h}, {h, -h}, {-h, h}, {h, h}};
        for (unsigned q = 0; q < 4; ++q) {
            unsigned x, y;
            Pixel(at[q][0], at[q][1], &x, &y);
            SCOPED_TRACE(testing::Message() << "scale " << c.scale << ", quadrant " << q << " at " << c.d
                                            << " radii, pixel " << x << ", " << y);
            ASSERT_LT(x, OVERLAY_PICTURE_SIZE);
            ASSERT_LT(y, OVERLAY_PICTURE_SIZE);
            EXPECT_TRUE(
                OverlayNear(picture.At(x, y), c.inside ? OVERLAY_QUADRANTS[q] : OVERLAY_BACKGROUND, 8));
        }
    }
}

TEST_F(MapOverlayPicture, TheColourTintsAndTheAlphaFadesThePicture) {
    HMapOverlay overlay = Circle(MAP_OVERLAY_BLEND_ALT); // as the selection rings take it
    struct Case {
        uint8_t r, g, b, alpha;
    };
    const Case cases[] = {
        {255, 255, 255, 255}, // the picture as it is
        {255, 128, 0, 255},   // tinted
        {255, 255, 255, 192}, // the rings' two strengths
        {64, 255, 255, 96},
    };
    const float h = OVERLAY_RADIUS / 2;
    const float at[4][2] = {{-h, -h}, {h, -h}, {-h, h}, {h, h}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "colour " << (int)c.r << ", " << (int)c.g << ", " << (int)c.b
                                        << " alpha " << (int)c.alpha);
        MapOverlaySetColor(overlay, c.r, c.g, c.b, c.alpha);
        const GlPicture picture = Draw();
        for (unsigned q = 0; q < 4; ++q) {
            // The picture's texel times the colour, over the background by the alpha.
            const uint32_t texel = OVERLAY_QUADRANTS[q];
            const uint8_t tint[3] = {c.r, c.g, c.b};
            uint32_t want = 0xFF000000;
            for (unsigned k = 0; k < 3; ++k) {
                const float top = (float)(texel >> (16 - 8 * k) & 0xFF) * tint[k] / 255;
                const float below = (float)(OVERLAY_BACKGROUND >> (16 - 8 * k) & 0xFF);
                want |= (uint32_t)std::lround(below + (top - below) * c.alpha / 255) << (16 - 8 * k);
            }
            unsigned x, y;
            Pixel(at[q][0], at[q][1], &x, &y);
            EXPECT_TRUE(OverlayNear(picture.At(x, y), want, 4)) << "quadrant " << q;
        }
    }
}

// A rectangle turned a quarter (its x axis along +y) and lying off its position: the picture covers the
// rectangle's corners the right way round.
TEST_F(MapOverlayPicture, ARectanglesPictureTurnsAndMovesWithIt) {
    const uint32_t flags = 0;
    m_overlays.push_back(MapOverlayCreate({0, -10, 40, 30}, 1, &m_picture, &flags));
    MapOverlaySetPosition(m_overlays.back(), {OVERLAY_X - 10, OVERLAY_Y - 20, 0, 0}, {1, 0});
    const GlPicture picture = Draw();
    EXPECT_FALSE(picture.SavePng("MapOverlayRectangle").empty());
    // Local (u, v) lies on the ground at (x - v, y + u). The picture's v runs against the local y.
    struct Case {
        float u, v;
        unsigned quadrant;
    };
    const Case cases[] = {{8, 22, 0}, {32, 22, 1}, {8, -2, 2}, {32, -2, 3}};
    for (const Case& c : cases) {
        unsigned x, y;
        Pixel(-10 - c.v, -20 + c.u, &x, &y);
        SCOPED_TRACE(testing::Message() << "local " << c.u << ", " << c.v << " at pixel " << x << ", " << y);
        EXPECT_TRUE(OverlayNear(picture.At(x, y), OVERLAY_QUADRANTS[c.quadrant], 8));
    }
}

} // namespace
