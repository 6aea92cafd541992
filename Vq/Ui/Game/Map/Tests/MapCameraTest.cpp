// MapCameraTest.cpp: the map cameras' rectangles from the mission (own-map mode, the map rectangle, a point
// on its world), clamping and centring in the bounds, zoom limits with the re-clamp, conversions between the
// window, map units and the world, the follow point, and the fixed camera's view adjustment.
#include "Vq/Ui/Game/Map/MapCamera.h"

#include "Vq/Ui/Game/Map/GmMap.h"
#include "Vq/Ui/Game/Map/Tests/GmMapTestWorld.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

class MapCameraTest : public ::testing::Test {
protected:
    void SetUp() override {
        ConstWorldData& w = m_world->worlds[1];
        w.originX = 0;
        w.originY = 0;
        w.pixelWidth = 4000;
        w.pixelHeight = 3000;
        m_world->mission = 5;
        m_world->Place(5, 1, 700, 800).rect2 = {1000, 1000, 1400, 1300};
        m_world->mapRect = {0, 0, 38400, 28800}; // 400 x 300 map units
    }
    void TearDown() override { MapCameraSetZoom(nullptr, 1); }
    std::unique_ptr<MapCamera> Make(bool fixed = false) {
        std::unique_ptr<MapCamera> camera(MapCameraCreate(9, fixed));
        return camera;
    }
    std::unique_ptr<GmMapTestWorld> m_world = std::make_unique<GmMapTestWorld>();
};

TEST_F(MapCameraTest, RectanglesFromTheMission) {
    auto camera = Make();
    EXPECT_EQ(camera->rect.left, 1000u);
    EXPECT_EQ(camera->bounds.right, 4000u); // the world's extents
    EXPECT_FLOAT_EQ(camera->home.x, 1200);
    EXPECT_FLOAT_EQ(camera->home.y, 1150);
    // Without a map rectangle: its world-map position as a point, bounded by the world.
    m_world->missions[5].rect2 = {};
    camera = Make();
    EXPECT_EQ(camera->rect.left, 700u);
    EXPECT_EQ(camera->rect.right, 700u);
    EXPECT_EQ(camera->bounds.bottom, 3000u);
    // A rectangle outside the world's extents bounds itself.
    m_world->missions[5].rect2 = {5000, 5000, 5200, 5100};
    camera = Make();
    EXPECT_EQ(camera->bounds.left, 5000u);
    EXPECT_EQ(camera->bounds.bottom, 5100u);
    // Own-map mode: the map's own space from 0.
    m_world->missions[5].imageFileId = 77;
    m_world->missions[5].flags = GM_MAP_MISSION_FLAG_REVEALED;
    camera = Make();
    EXPECT_EQ(camera->rect.left, 0u);
    EXPECT_EQ(camera->rect.right, 400u);
    EXPECT_EQ(camera->bounds.bottom, 300u);
    // ... and between two maps no rectangle at all.
    m_world->mapLoaded = false;
    camera = Make();
    EXPECT_EQ(camera->rect.right, 0u);
}

TEST_F(MapCameraTest, ClampCentreAndZoom) {
    m_world->missions[5].imageFileId = 77;
    m_world->missions[5].flags = GM_MAP_MISSION_FLAG_REVEALED; // bounds 400 x 300
    auto camera = Make();
    camera->width = 200;
    camera->height = 600; // taller than the bounds: centred on y, no pan
    struct Case {
        MathVec2 wanted, centre;
    };
    for (const Case& c :
         {Case{{0, 0}, {100, 150}}, Case{{1000, 1000}, {300, 150}}, Case{{250, -40}, {250, 150}}}) {
        camera->SetCentre(c.wanted, true);
        EXPECT_FLOAT_EQ(camera->spring.valueX, c.centre.x);
        EXPECT_FLOAT_EQ(camera->spring.valueY, c.centre.y);
    }
    MapWindowPan(camera.get(), {0, 75}); // cannot pan on the centred axis
    EXPECT_FLOAT_EQ(camera->spring.valueY, 150);
    // Zoom ends at 1 and 3.5 and re-clamps at once for the new view size.
    camera->SetCentre({400, 150}, true);
    EXPECT_FLOAT_EQ(camera->spring.valueX, 300);
    MapCameraSetZoom(camera.get(), 10);
    EXPECT_FLOAT_EQ(MapCameraGetStoredZoom(), 3.5f);
    EXPECT_FLOAT_EQ(camera->spring.valueX, 300); // the target re-applied: (400 - 200 / 3.5 / 2) is clamped
    camera->SetCentre({400, 150}, true);
    EXPECT_FLOAT_EQ(camera->spring.valueX, 400 - 200 / 3.5f / 2);
    MapCameraSetZoom(camera.get(), 0.2f);
    EXPECT_FLOAT_EQ(MapCameraGetStoredZoom(), 1);
    EXPECT_FLOAT_EQ(camera->spring.valueX, 300);
    MapCameraSetZoom(camera.get(), std::nanf(""));
    EXPECT_FLOAT_EQ(MapCameraGetStoredZoom(), 1);
    // The fixed camera ignores the point and zoom.
    auto fixed = Make(true);
    fixed->width = 100;
    fixed->height = 100;
    fixed->SetCentre({0, 0}, false);
    EXPECT_FLOAT_EQ(fixed->spring.valueX, 200);
    EXPECT_FLOAT_EQ(fixed->Zoom(), 1);
    EXPECT_FALSE(fixed->IsZoomable());
}

TEST_F(MapCameraTest, Conversions) {
    auto camera = Make();
    camera->width = 400;
    camera->height = 200;
    camera->spring.valueX = 1200;
    camera->spring.valueY = 1100;
    MapCameraSetZoom(nullptr, 2);
    const MathVec2 m = camera->WindowToMap({1, 1}); // the top-right corner
    EXPECT_FLOAT_EQ(m.x, 1300);
    EXPECT_FLOAT_EQ(m.y, 1050);
    const MathVec2 w = camera->MapToWorld({1010, 1020}, m_world->mapRect);
    EXPECT_FLOAT_EQ(w.x, 960);
    EXPECT_FLOAT_EQ(w.y, 28800 - 1920);
    const MathRect v = camera->VisibleRect();
    EXPECT_FLOAT_EQ(v.x0, 1100);
    EXPECT_FLOAT_EQ(v.y1, 1150);
}

TEST_F(MapCameraTest, FollowPoint) {
    auto camera = Make();
    // Focus agent first, then the active marker, else the last point found.
    m_world->focus = 3;
    m_world->focusPosition = {960, 28800 - 960};
    MathVec2 p = camera->GetFollowPoint();
    EXPECT_FLOAT_EQ(p.x, 1010);
    EXPECT_FLOAT_EQ(p.y, 1010);
    m_world->focusValid = false;
    m_world->marker = 4;
    m_world->markerPoint = {0, 28800};
    p = camera->GetFollowPoint();
    EXPECT_FLOAT_EQ(p.x, 1000);
    EXPECT_FLOAT_EQ(p.y, 1000);
    m_world->markerExists = false;
    p = camera->GetFollowPoint();
    EXPECT_FLOAT_EQ(p.x, 1000); // the home point kept
    m_world->focusValid = true;
    m_world->mapLoaded = false; // between two maps nothing is converted
    p = camera->GetFollowPoint();
    EXPECT_FLOAT_EQ(p.x, 1000);
}

TEST_F(MapCameraTest, FixedCameraKeepsItsOnScreenPartCentred) {
    auto camera = Make(true);
    camera->width = 300;
    camera->height = 200;
    camera->spring.valueX = 500;
    camera->spring.valueY = 400;
    struct Case {
        MathRect screen;
        MathRect visible;
    };
    const Case cases[] = {
        {{100, 100, 400, 300}, {350, 300, 650, 500}}, // whole on screen: unchanged
        {{100, 100, 300, 250}, {350, 350, 550, 500}}, // less on screen: the view shrinks to it, moved by half
        {{0, 100, 200, 300}, {450, 300, 650, 500}},   // at the left edge: moved by the hidden part, then back
    };
    for (const Case& c : cases) {
        m_world->screen = c.screen;
        const MathRect v = camera->VisibleRect();
        EXPECT_FLOAT_EQ(v.x0, c.visible.x0);
        EXPECT_FLOAT_EQ(v.y0, c.visible.y0);
        EXPECT_FLOAT_EQ(v.x1, c.visible.x1);
        EXPECT_FLOAT_EQ(v.y1, c.visible.y1);
    }
}

} // namespace
