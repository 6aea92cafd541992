// MapOverlayTest.cpp: overlays on the recording back end over the scripted terrain: shapes and texture
// scales, when the geometry is rebuilt and drawn, parameter validation, and an overlay outliving its map.
#include "Engine/Map/MapOverlay.h"

#include "Engine/Map/Tests/MapFakeLayers.h"
#include "Engine/Map/Tests/MapLogCapture.h"

#include "Base/Rtl/Prop.h"
#include "Engine/Gr/Tests/GrTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Fixture that gives each test a freshly loaded map over the fake layers, a property context, a
// white texture and a one-triangle geoset. The scripted terrain builder hands out that geoset, so
// a rebuild shows up as a logged call and a drawn overlay as a model. Tests put the overlays they
// create into m_overlays, which TearDown closes.
class MapOverlayTest : public GrDeviceFixture {
protected:
    void SetUp() override {
        GrDeviceFixture::SetUp();
        m_context = PropContextCreate(PROP_FLAG_INTERACTIVE);
        PropContextSet(m_context);
        MapFakeReset();
        MapLoad(u"(null)", 0, nullptr, nullptr);
        const uint32_t white = 0xFFFFFFFF;
        m_texture = GrTextureCreateColor(&white);
        const float triangle[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
        const uint16_t indices[3] = {0, 1, 2};
        m_geoset = GrGeosetCreate(3, 1, triangle, 3, indices, 0);
        // This reset comes after the map load and before the script is filled in, so tests start
        // from the script below and not from what the load left behind.
        MapFakeReset();
        MapFakeGetScript().geoChanged = 1;
        MapFakeGetScript().geoset = m_geoset;
    }
    // Teardown runs against the order of SetUp: overlays go while the map and the context still
    // exist, and the context stops being current before it is destroyed.
    void TearDown() override {
        for (HMapOverlay overlay : m_overlays) HandleClose(overlay);
        MapUnload();
        HandleClose(m_geoset);
        HandleClose(m_texture);
        PropContextSet(nullptr);
        PropContextDestroy(m_context);
        GrDeviceFixture::TearDown();
    }
    // Makes a one-layer circle and records its handle, so a test must not close it again.
    HMapOverlay Circle(float radius, uint32_t flags = 0) {
        m_overlays.push_back(MapOverlayCreateRadius(radius, 1, &m_texture, &flags));
        return m_overlays.back();
    }
    static MapOverlayInfo Info(HMapOverlay overlay) {
        MapOverlayInfo info;
        MapOverlayGetInfo(overlay, &info);
        return info;
    }
    // Renders once; the calls of the terrain's geometry builder it made.
    static std::vector<std::string> Render(TArray<HGrModel>* models = nullptr) {
        // Emptying the log first makes the result hold the calls of this render alone.
        MapFakeGetCalls().clear();
        TArray<HGrModel> scratch;
        MapOverlaysRender(MapGetContext(), 0.1f, models ? models : &scratch);
        return MapFakeGetCalls();
    }
    PropContext* m_context = nullptr;
    HGrTexture m_texture = nullptr;
    HGrGeoset m_geoset = nullptr;
    std::vector<HMapOverlay> m_overlays;
};

using Calls = std::vector<std::string>;

TEST_F(MapOverlayTest, ShapesAndTextureScales) {
    // Creation raises the radius 0.3 to 1, so the rectangle starts at -1 and the texture scale is
    // 1 / (2 x 1) = 0.5.
    HMapOverlay circle = Circle(0.3f);
    MapOverlayInfo info = Info(circle);
    EXPECT_TRUE(info.circle);
    EXPECT_EQ(info.radius, 1.0f);
    EXPECT_EQ(info.rect.x0, -1.0f);
    EXPECT_EQ(info.sx, 0.5f);

    // Setting the radius later has no such minimum: 0.3 stays, and the scale becomes 0.5 / 0.3,
    // about 1.67.
    MapOverlaySetRadius(circle, 0.3f);
    info = Info(circle);
    EXPECT_EQ(info.radius, 0.3f);
    EXPECT_FLOAT_EQ(info.sy, 0.5f / 0.3f);

    // Half the scale doubles the effective texture scale, whichever way it is split between scale
    // and sx: the product must be 2 x 1.67.
    MapOverlaySetScale(circle, 0.5f);
    EXPECT_EQ(Info(circle).scale * Info(circle).sx, 2 * info.sx);

    // The width 0.5 is widened to 1, which moves x1 from 10.5 to 11 and gives sx = 1 / 1. The
    // height 40 gives 1 / 40, negative because the texture runs against y.
    m_overlays.push_back(MapOverlayCreate({10, 20, 10.5f, 60}, 1, &m_texture, nullptr));
    info = Info(m_overlays.back());
    EXPECT_FALSE(info.circle);
    EXPECT_EQ(info.rect.x1, 11.0f); // widened to one unit
    EXPECT_EQ(info.sx, 1.0f);
    EXPECT_EQ(info.sy, -1.0f / 40);
    MapOverlaySetRect(m_overlays.back(), {0, 0, 0.5f, 2});
    EXPECT_EQ(Info(m_overlays.back()).sx, 2.0f); // no widening here
}

TEST_F(MapOverlayTest, GeometryFollowsPositionAndOrientation) {
    HMapOverlay circle = Circle(30);
    MapOverlaySetPosition(circle, {100, 200, 0, 0}, {0, 1});
    EXPECT_EQ(Render(), (Calls{"TrnQueryGeoCircle 100 200 30"}));

    m_overlays.push_back(MapOverlayCreate({0, 0, 10, 20}, 1, &m_texture, nullptr));
    HMapOverlay rect = m_overlays.back();
    struct Case {
        MathVec2 orientation;
        const char* call; // the corners (x0, y0) and (x1, y1)
    };
    // The rectangle is 10 by 20. Unrotated, its far corner is (100 + 10, 200 + 20); turned, its y
    // extent goes to -x and its x extent to +y, giving (100 - 20, 200 + 10). The single expected
    // call also shows that the circle, which did not move, is not rebuilt.
    const Case cases[] = {
        {{0, 1}, "TrnQueryGeoQuad 100 200 110 220"}, // x along +x
        {{1, 0}, "TrnQueryGeoQuad 100 200 80 210"},  // x along +y, y along -x
    };
    for (const Case& c : cases) {
        MapOverlaySetPosition(rect, {100, 200, 0, 0}, c.orientation);
        EXPECT_EQ(Render(), (Calls{c.call}));
    }
    // Nothing changed: nothing rebuilt, both drawn.
    TArray<HGrModel> models;
    EXPECT_TRUE(Render(&models).empty());
    EXPECT_EQ(models.Count(), 2u);
}

TEST_F(MapOverlayTest, HiddenAndTransparentOverlaysAreNeitherRebuiltNorDrawn) {
    HMapOverlay a = Circle(5), b = Circle(6);
    MapOverlaySetAlpha(a, 0);
    MapOverlayHide(b);
    TArray<HGrModel> models;
    EXPECT_TRUE(Render(&models).empty());
    EXPECT_EQ(models.Count(), 0u);
    // The skipped render leaves the rebuild mark set, so the overlay can't appear later with
    // missing geometry.
    EXPECT_TRUE(Info(a).rebuild);

    MapOverlaySetAlpha(a, 128); // still marked: rebuilt at once
    MapOverlayShow(b);
    EXPECT_EQ(Render(&models), (Calls{"TrnQueryGeoCircle 0 0 5", "TrnQueryGeoCircle 0 0 6"}));
    EXPECT_EQ(models.Count(), 2u);

    // A camera move rebuilds every shown overlay once.
    MapOverlayHide(b);
    MapOverlaysCameraMoved(MapGetContext()->overlays);
    EXPECT_EQ(Render(), (Calls{"TrnQueryGeoCircle 0 0 5"}));
    // The first render used up the mark that the camera move had set.
    EXPECT_TRUE(Render().empty());

    // A builder that makes nothing new keeps the model.
    MapFakeGetScript().geoChanged = 0;
    MapOverlaySetPosition(a, {1, 1, 0, 0}, {0, 1});
    // Emptied so that the count below covers the next render alone; b is still hidden, so one
    // model means a was drawn.
    models.Trim(0);
    Render(&models);
    EXPECT_EQ(models.Count(), 1u);
}

TEST_F(MapOverlayTest, ParametersAreValidated) {
    const uint32_t pulse = MAP_OVERLAY_PULSE_OPACITY;
    const HGrTexture textures[2] = {m_texture, m_texture};
    const uint32_t flags[2] = {pulse, pulse};
    m_overlays.push_back(MapOverlayCreateRadius(5, 2, textures, flags));
    HMapOverlay overlay = m_overlays.back();
    // The same pulse on both layers is valid.
    const MapOverlayParam same[2] = {{0, 0, 0.25f}, {1, 0, 0.25f}};
    MapOverlaySetParams(overlay, 2, same);
    // Changes layer 1 alone, so its pulse would no longer agree with the 0.25 kept by layer 0. The
    // death test runs in a child process, so the overlay here keeps its valid values.
    const MapOverlayParam different[1] = {{1, 0, 0.75f}};
    EXPECT_DEATH(MapOverlaySetParams(overlay, 1, different), "validated");
    // Both layers agree this time, which leaves the value 1.5 itself as the reason for refusal.
    const MapOverlayParam tooMuch[2] = {{0, 0, 1.5f}, {1, 0, 1.5f}};
    EXPECT_DEATH(MapOverlaySetParams(overlay, 2, tooMuch), "validated");
}

TEST_F(MapOverlayTest, OverlayOutlivesItsMap) {
    HMapOverlay overlay = Circle(5);
    Render();
    {
        MapLogCapture log;
        // Loading over the current map destroys its overlay list while an overlay is still open,
        // which is logged as one error.
        MapLoad(u"(null)", 0, nullptr, nullptr);
        EXPECT_EQ(log.Count(LOG_ERROR, "MapOverlayListDestroy"), 1u);
    }
    EXPECT_FALSE(Info(overlay).attached);
    // The handle still works, and the new map draws nothing of it.
    MapOverlaySetPosition(overlay, {3, 4, 0, 0}, {0, 1});
    MapOverlaySetAlpha(overlay, 9);
    EXPECT_TRUE(Render().empty());
    // An overlay created now joins the new map. The single call for radius 7 shows that the
    // detached one stays out even after its changes.
    HMapOverlay fresh = Circle(7);
    EXPECT_TRUE(Info(fresh).attached);
    EXPECT_EQ(Render(), (Calls{"TrnQueryGeoCircle 0 0 7"}));
}

} // namespace
