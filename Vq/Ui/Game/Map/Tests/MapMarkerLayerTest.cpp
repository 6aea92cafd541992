// MapMarkerLayerTest.cpp: the marker layer on the recording back end: pages of sixteen, visibility by
// exploration (always-shown, a revealed map, a grid of width 0), a marker that goes and comes back, the slot
// table's id limit, geosets rebuilt by page and on zoom, and the click on the nearest shown marker, an
// observer's going out to the server.
#include "Vq/Ui/Game/Map/MapLayer.h"

#include "Base/Rtl/Log.h"
#include "Engine/Frame/Tests/FrameTestHarness.h"
#include "Engine/Gr/GrNull.h"
#include "Vq/Ui/Game/Map/GmMap.h"
#include "Vq/Ui/Game/Map/MapCamera.h"
#include "Vq/Ui/Game/Map/Tests/GmMapTestWorld.h"
#include "Vq/Ui/Game/Tests/GmCharSendCapture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

struct MarkerErrors {
    unsigned count = 0;
    static MarkerErrors*& Current() {
        static MarkerErrors* capture = nullptr;
        return capture;
    }
    static unsigned Handler(unsigned severity, const wchar*) {
        if (Current() && severity == LOG_ERROR) ++Current()->count;
        return 0;
    }
    MarkerErrors() {
        Current() = this;
        LogAddHandler(Handler);
    }
    ~MarkerErrors() {
        LogRemoveHandler(Handler);
        Current() = nullptr;
    }
};

class MapMarkerLayerTest : public FrameTest {
protected:
    void SetUp() override {
        FrameTest::SetUp();
        m_world->mission = 5;
        m_world->Place(5, 1, 0, 0).rect2 = {0, 0, 100, 100};
        m_world->worlds[1].pixelWidth = m_world->worlds[1].pixelHeight = 1000;
        m_world->mapRect = {0, 0, 9600, 9600}; // map units = world / 96, y flipped
        m_world->dims[0] = 32;
        m_world->dims[1] = 4;
        m_camera.reset(MapCameraCreate(0, false));
        m_camera->width = 100;
        m_camera->height = 100;
        m_camera->SetCentre({50, 50}, true);
    }
    void TearDown() override {
        InContext([&] { m_layer.reset(); });
        FrameTest::TearDown();
    }
    // World point of map point (x, y).
    static MathVec2 World(float x, float y) { return {x * 96, 9600 - y * 96}; }
    void Make() {
        InContext([&] { m_layer = std::make_unique<MapMarkerLayer>(m_camera.get()); });
    }
    uint32_t Shown(uint32_t id) { return m_layer->slots.size() > id ? m_layer->slots[id].shown : 99; }

    std::unique_ptr<GmMapTestWorld> m_world = std::make_unique<GmMapTestWorld>();
    std::unique_ptr<MapCamera> m_camera;
    std::unique_ptr<MapMarkerLayer> m_layer;
};

TEST_F(MapMarkerLayerTest, SeventeenthMarkerOpensASecondPage) {
    for (uint32_t id = 1; id <= 17; ++id) {
        const MathVec2 w = World(5.0f * (float)id, 10);
        m_world->AddMarker(id, w.x, w.y, 1);
    }
    Make();
    ASSERT_EQ(m_layer->pages.size(), 2u);
    for (uint32_t id = 1; id <= 16; ++id) EXPECT_EQ(m_layer->slots[id].code / 16, 0u);
    EXPECT_EQ(m_layer->slots[17].code, 16u);
    InContext([&] {
        m_layer->Update(0);
        GrNullModelInfo info;
        GrNullModelGetInfo(m_layer->model, &info);
        EXPECT_EQ(info.submodels, 2u);
        float v[4 * 5];
        ASSERT_EQ(GrNullModelGetVertices(m_layer->model, 1, v, 4), 4u); // one marker on page 2
        EXPECT_FLOAT_EQ(v[0], 85 - 16); // a 32-pixel square at zoom 1 around (85, -10)
    });
}

TEST_F(MapMarkerLayerTest, VisibilityFollowsExploration) {
    const MathVec2 a = World(40, 40), b = World(2000, 40);
    m_world->AddMarker(1, a.x, a.y);    // on block (1, 1)
    m_world->AddMarker(2, b.x, b.y, 1); // always shown
    m_world->AddMarker(3, b.x, b.y);    // outside the grid
    Make();
    EXPECT_EQ(Shown(1), 0u);
    EXPECT_EQ(Shown(2), 1u);
    EXPECT_EQ(Shown(3), 0u);
    // Exploring the block under a hidden marker shows it without a marker message.
    m_world->Explore(1, 1);
    InContext([&] { m_layer->UiMessage(MAP_UI_EXPLORED, nullptr); });
    EXPECT_EQ(Shown(1), 1u);
    EXPECT_EQ(m_layer->pages.size(), 1u);
    // A grid of width 0 counts as explored; a revealed map shows all.
    m_world->dims[0] = 0;
    InContext([&] { m_layer->UiMessage(MAP_UI_EXPLORED, nullptr); });
    EXPECT_EQ(Shown(3), 1u);
    m_world->dims[0] = 32;
    m_world->observer = 1;
    InContext([&] { m_layer->UiMessage(MAP_UI_EXPLORED, nullptr); });
    EXPECT_EQ(Shown(3), 1u);
}

TEST_F(MapMarkerLayerTest, MarkerGoneKeepsItsSlotAndComesBack) {
    const MathVec2 a = World(40, 40);
    m_world->AddMarker(7, a.x, a.y, 1, 5000, 3);
    Make();
    EXPECT_EQ(m_world->tints.size(), 1u);
    InContext([&] { m_layer->Update(0); });
    ASSERT_TRUE(m_layer->pages[0].geoset);
    m_world->markers.clear();
    const uint32_t id = 7;
    InContext([&] { m_layer->UiMessage(MAP_UI_MARKER, &id); });
    EXPECT_EQ(m_layer->slots[7].markerId, 7u);
    EXPECT_EQ(Shown(7), 0u);
    EXPECT_EQ(m_layer->pages[0].geoset, nullptr); // its page is rebuilt
    InContext([&] { m_layer->Update(0); });
    m_world->AddMarker(7, a.x, a.y, 1);
    InContext([&] { m_layer->UiMessage(MAP_UI_MARKER, &id); });
    EXPECT_EQ(m_layer->slots[7].code, 0u); // the same slot
    EXPECT_EQ(m_layer->nextCode, 1u);
    // Unchanged visibility only refreshes the icon: the page keeps its geoset.
    InContext([&] { m_layer->Update(0); });
    HGrGeoset kept = m_layer->pages[0].geoset;
    InContext([&] { m_layer->UiMessage(MAP_UI_MARKER, &id); });
    EXPECT_EQ(m_layer->pages[0].geoset, kept);
    // A zoom change rebuilds every page.
    InContext([&] { m_layer->ZoomChanged(); });
    EXPECT_EQ(m_layer->pages[0].geoset, nullptr);
}

TEST_F(MapMarkerLayerTest, ServerIdsPastTheLimitAreRefused) {
    m_world->AddMarker(4096, 0, 0, 1);
    m_world->AddMarker(4095, 0, 0, 1);
    MarkerErrors errors;
    Make();
    EXPECT_EQ(m_layer->slots.size(), 4096u);
    EXPECT_EQ(errors.count, 1u);
}

TEST_F(MapMarkerLayerTest, ClickTakesTheNearestShownMarker) {
    const MathVec2 a = World(50, 50), b = World(55, 50), c = World(51, 50);
    m_world->AddMarker(1, a.x, a.y, 1);
    m_world->AddMarker(2, b.x, b.y, 1);
    m_world->AddMarker(3, c.x, c.y); // hidden: never clicked
    Make();
    EXPECT_EQ(m_layer->MarkerAt({52.4f, 50}), 1u);
    EXPECT_EQ(m_layer->MarkerAt({53, 50}), 2u);
    EXPECT_EQ(m_layer->MarkerAt({50, 64}), 0u); // 13 units away is outside
    EXPECT_EQ(m_layer->MarkerAt({50, 62.9f}), 1u);
    EXPECT_EQ(m_layer->MouseDown({{0, 0}, 0, 0}), 1u); // the window's centre is (50, 50)
    EXPECT_TRUE(m_world->clicked.empty());
    m_world->observer = 1;
    EXPECT_EQ(m_layer->MouseDown({{0, 0}, 0, 0}), 1u);
    EXPECT_EQ(m_world->clicked, std::vector<uint32_t>{1});
    EXPECT_EQ(m_layer->MouseDown({{1, 1}, 0, 0}), 0u);
}

TEST_F(MapMarkerLayerTest, TooltipFollowsTheMarkerUnderThePointer) {
    const MathVec2 a = World(50, 50), b = World(80, 50);
    m_world->AddMarker(1, a.x, a.y, 1);
    m_world->markers[0].text = u"Camp";
    m_world->AddMarker(2, b.x, b.y, 1); // without a text
    Make();
    m_layer->MouseMove({{0, 0}, 0, 0});
    ASSERT_EQ(m_world->tooltips.size(), 1u);
    EXPECT_EQ(m_world->tooltips[0].first, u"Camp");
    EXPECT_FLOAT_EQ(m_world->tooltips[0].second.x, 50 + 32); // the pointer's pixel, offset
    EXPECT_FLOAT_EQ(m_world->tooltips[0].second.y, 50 - 32);
    m_layer->MouseMove({{0.01f, 0}, 0, 0}); // the same marker: nothing again
    EXPECT_EQ(m_world->tooltips.size(), 1u);
    m_layer->MouseMove({{0.6f, 0}, 0, 0}); // a marker without a text removes it
    ASSERT_EQ(m_world->tooltips.size(), 2u);
    EXPECT_EQ(m_world->tooltips[1].first, u"(none)");
    m_layer->MouseMove({{-0.9f, -0.9f}, 0, 0}); // nothing under the pointer
    ASSERT_EQ(m_world->tooltips.size(), 3u);
    EXPECT_EQ(m_world->tooltips[2].first, u"(none)");
}

// An observer's marker click reaches the server as the map window's command (game message 67) carrying the
// marker id in its byte; an id wider than the byte is not sent (cut, it would name another marker), with an
// Error line.
TEST(MapMarkerClick, GoesOutAsTheMapCommand) {
    GmCharSendCapture capture;
    ASSERT_NO_FATAL_FAILURE(capture.Open(MISSION_MAP_GAME));
    const GmMapCalls calls = GmMapDefaultCalls();
    calls.sendMarkerClick(0x9A);
    EXPECT_EQ(capture.Sent(), MsgTestHex("43 00 9A"));
    MarkerErrors errors;
    calls.sendMarkerClick(0x100);
    EXPECT_EQ(capture.Sent(), "");
    EXPECT_EQ(errors.count, 1u);
    capture.Close();
}

} // namespace
