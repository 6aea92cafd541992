// MapWindowTest.cpp: the map window over a scripted world on the recording back end: the wheel's and keys'
// zoom steps and limits, own-map mode's opening zoom, a click taken by the marker layer against a drag on
// empty map, the embedded window's fixed zoom, drops inside and outside the map or without one, and the
// follow pause after a drag.
#include "Vq/Ui/Game/Map/MapWindow.h"

#include "Engine/Frame/FrameLocal.h"
#include "Engine/Frame/Tests/FrameTestHarness.h"
#include "Vq/Ui/Game/Map/GmMapGeometry.h"
#include "Vq/Ui/Game/Map/MapCamera.h"
#include "Vq/Ui/Game/Map/MapLayer.h"
#include "Vq/Ui/Game/Map/Tests/GmMapTestWorld.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

struct MapWindowWorld {
    uint32_t developer = 0;
    std::vector<MathVec2> mapClicks;
    MathVec3 eye = {0, 0, 0}, target = {0, 1, 0};
    static MapWindowWorld*& Current() {
        static MapWindowWorld* world = nullptr;
        return world;
    }
    MapWindowCalls calls = {};
    MapWindowWorld() {
        Current() = this;
        calls.isDeveloper = [] { return Current()->developer; };
        calls.sendMapClick = [](MathVec2 p) { Current()->mapClicks.push_back(p); };
        calls.leadsNpcParty = [] { return false; };
        calls.activeQuestMarker = [](uint32_t*, MathVec2*) { return false; };
        calls.cameraView = [](MathVec3* eye, MathVec3* target) {
            *eye = Current()->eye;
            *target = Current()->target;
        };
        MapWindowSetCallsForTest(&calls);
    }
    ~MapWindowWorld() {
        MapWindowSetCallsForTest(nullptr);
        Current() = nullptr;
    }
};

class MapWindowTest : public FrameTest {
protected:
    void SetUp() override {
        FrameTest::SetUp();
        // Mission 5 of world 1 covers map units 0..100 on both axes; its map is 9600 world units a side.
        m_map->mission = 5;
        m_map->Place(5, 1, 0, 0).rect2 = {0, 0, 100, 100};
        m_map->worlds[1].pixelWidth = m_map->worlds[1].pixelHeight = 1000;
        m_map->mapRect = {0, 0, 9600, 9600};
        InContext([] { MapCameraSetZoom(nullptr, 1); });
    }
    void TearDown() override {
        InContext([&] {
            if (m_frame) FrameDestroy(m_frame);
        });
        FrameTest::TearDown();
    }
    // Opens a window of 100 x 100 pixels; style 0x1000 embeds it.
    MapWindowState* Open(uint32_t style = 0) {
        if (!m_parent) m_parent = Create();
        InContext([&] {
            m_frame = FrameCreate(m_parent, style, 0, MapWindowProc, 0, nullptr);
            const FrameMsgLayout layout = {100, 100, {0, 0, 100, 100}};
            FrameMsgSend(FrameArg(m_frame), FRAME_MSG_LAYOUT, (uintptr_t)&layout, nullptr);
        });
        return MapWindowGetState(m_frame);
    }
    template <class T> int32_t Send(uint32_t msgId, const T& record) {
        int32_t answer = 0;
        InContext([&] { answer = FrameMsgSend(FrameArg(m_frame), msgId, (uintptr_t)&record, nullptr); });
        return answer;
    }
    void Mouse(uint32_t msgId, float x, float y, uint32_t buttons = 1) {
        FrameMsgMouse m = {};
        m.button = 0;
        m.x = x;
        m.y = y;
        m.over = 1;
        m.buttonState = buttons;
        Send(msgId, m);
    }
    void Wheel(float amount, uint32_t flags = 0) {
        FrameMsgMouse m = {};
        m.amount = amount;
        m.flags = flags;
        Send(FRAME_MSG_MOUSE_WHEEL, m);
    }
    void Prepare(MapWindowState* s, float elapsed) {
        InContext([&] { MapWindowPrepare(s, elapsed); });
    }
    float Zoom(MapWindowState* s) { return s->camera->Zoom(); }

    std::unique_ptr<GmMapTestWorld> m_map = std::make_unique<GmMapTestWorld>();
    MapWindowWorld m_calls;
    uint32_t m_frame = 0, m_parent = 0;
};

TEST_F(MapWindowTest, WheelAndKeysZoomWithinLimits) {
    MapWindowState* s = Open();
    ASSERT_TRUE(s);
    EXPECT_FLOAT_EQ(Zoom(s), 1);
    struct Step {
        float wheel;    // 0: a key instead
        uint32_t key;
        float zoom;
    };
    const Step steps[] = {
        {120, 0, 1.5f},  {240, 0, 2.5f},  {120, 0, 3},    {240, 0, 3.5f}, // capped at 3.5
        {0, MAP_WINDOW_KEY_ZOOM_OUT, 3},  {-120, 0, 2.5f}, {-600, 0, 1},  // floored at 1
        {0, MAP_WINDOW_KEY_ZOOM_IN, 1.5f}, {60, 0, 1.75f},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(std::to_string(step.wheel) + " key " + std::to_string(step.key));
        if (step.key) {
            const FrameMsgKey key = {step.key, 0, 0};
            Send(FRAME_MSG_KEY_DOWN, key);
        } else {
            Wheel(step.wheel);
        }
        EXPECT_FLOAT_EQ(Zoom(s), step.zoom);
    }
    // A wheel with bit 0x2 moves the centre by its value instead of zooming.
    InContext([&] { MapCameraSetZoom(s->camera, 3.5f); });
    const float y = s->camera->spring.valueY;
    Wheel(-5, 0x2);
    EXPECT_FLOAT_EQ(Zoom(s), 3.5f);
    EXPECT_FLOAT_EQ(s->camera->spring.valueY, y + 5);
}

TEST_F(MapWindowTest, LayersByModeAndOwnMapZoom) {
    struct Case {
        const char* name;
        uint32_t observer, mapKind, imageId, flags;
        float zoom;
        bool image, agents;
    };
    const Case cases[] = {
        {"world picture", 0, 1, 0, 0, 1, false, false},
        {"own map", 0, 1, 600, 0x40000, 2.5f, true, false},
        {"own image without the flag", 0, 1, 600, 0, 1, false, false},
        {"own map of an outpost", 0, 0, 600, 0x40000, 1, false, false},
        {"observer", 1, 1, 0, 0, 2.5f, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InContext([] { MapCameraSetZoom(nullptr, 1); });
        m_map->observer = c.observer;
        m_map->mapKind = c.mapKind;
        m_map->missions[5].imageFileId = c.imageId;
        m_map->missions[5].flags = c.flags;
        MapWindowState* s = Open();
        ASSERT_TRUE(s);
        EXPECT_FLOAT_EQ(Zoom(s), c.zoom);
        ASSERT_GE(s->layers.size(), 2u);
        EXPECT_EQ(s->layers.front(), c.image ? s->imageLayer : s->viewLayer);
        EXPECT_EQ(s->imageLayer != nullptr, c.image);
        EXPECT_EQ(s->viewLayer != nullptr, !c.image);
        EXPECT_EQ(s->agentLayer != nullptr, c.agents);
        EXPECT_EQ(s->layers.back() == s->agentLayer, c.agents);
        InContext([&] { FrameDestroy(m_frame); });
        m_frame = 0;
        EXPECT_FALSE(MapWindowGetState(0));
    }
}

TEST_F(MapWindowTest, MarkerClickIsTakenEmptyMapDrags) {
    // Marker 3 at map point (50, 50), always shown; the window shows map units 0..100 at zoom 1.
    m_map->AddMarker(3, 50 * 96, 9600 - 50 * 96, 1);
    MapWindowState* s = Open();
    ASSERT_TRUE(s);
    EXPECT_FLOAT_EQ(s->camera->spring.valueX, 50);
    Mouse(FRAME_MSG_MOUSE_DOWN, 0, 0);
    EXPECT_FALSE(s->dragging);
    Mouse(FRAME_MSG_MOUSE_DOWN, 0.8f, 0.8f);
    EXPECT_TRUE(s->dragging);
    Mouse(FRAME_MSG_MOUSE_UP, 0.8f, 0.8f, 0);
    EXPECT_FALSE(s->dragging);

    // Zoomed in, a drag with the primary button pans by the pointer's travel in map units.
    InContext([&] { MapCameraSetZoom(s->camera, 2); });
    const float x = s->camera->spring.valueX;
    Mouse(FRAME_MSG_MOUSE_DOWN, 0.5f, 0.5f);
    Mouse(FRAME_MSG_MOUSE_MOVE, 0.3f, 0.5f);
    EXPECT_FLOAT_EQ(s->camera->spring.valueX, x + 0.2f * 25);
    // With the secondary button held the drag zooms by a quarter of the vertical travel.
    Mouse(FRAME_MSG_MOUSE_MOVE, 0.3f, -0.5f, 2);
    EXPECT_FLOAT_EQ(Zoom(s), 1.75f);
    Mouse(FRAME_MSG_MOUSE_UP, 0.3f, -0.5f, 0);

    // A developer's click with modifier bits 0x2 and 0x4 teleports instead: the world point goes out.
    m_calls.developer = 1;
    FrameMsgMouse m = {};
    m.x = 0;
    m.y = 0;
    m.buttonState = 1;
    m.modifiers = 0x6;
    Send(FRAME_MSG_MOUSE_DOWN, m);
    ASSERT_EQ(m_calls.mapClicks.size(), 1u);
    EXPECT_FALSE(s->dragging);
}

TEST_F(MapWindowTest, EmbeddedWindowKeepsZoomOne) {
    MapWindowState* s = Open(MAP_WINDOW_STYLE_FIXED);
    ASSERT_TRUE(s);
    Wheel(120);
    const FrameMsgKey key = {MAP_WINDOW_KEY_ZOOM_IN, 0, 0};
    Send(FRAME_MSG_KEY_DOWN, key);
    EXPECT_FLOAT_EQ(Zoom(s), 1);
    EXPECT_FLOAT_EQ(MapCameraGetStoredZoom(), 1);
    // The anchor of its callout is kept from message 85.
    const float anchor[2] = {12, 34};
    Send(MAP_WINDOW_MSG_ANCHOR, anchor);
    EXPECT_FLOAT_EQ(s->anchor.y, 34);
}

TEST(MapWindowCallout, TrianglesByAnchor) {
    // Content 0..100 wide, 0..50 high: the inner box spans x 5..96 and y 4..53, its centre (50, 25).
    const MathRect content = {0, 0, 100, 50};
    struct Case {
        const char* name;
        MathVec2 anchor;
        unsigned count;
        MathVec2 near;
    };
    const Case cases[] = {
        {"inside", {30, 20}, 0, {5, 4}},
        {"below", {30, -40}, 3, {5, 4}},
        {"right", {150, 40}, 3, {96, 53}},
        {"below and right", {150, -40}, 6, {96, 4}},
        {"above and left", {-10, 80}, 6, {5, 53}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MathVec2 v[4];
        uint16_t indices[6];
        ASSERT_EQ(MapWindowCallout(content, c.anchor, v, indices), c.count);
        EXPECT_FLOAT_EQ(v[0].x, c.anchor.x);
        EXPECT_FLOAT_EQ(v[1].x, c.near.x);
        EXPECT_FLOAT_EQ(v[1].y, c.near.y);
        // The second corner shares the nearest one's horizontal edge, the third its vertical edge.
        EXPECT_FLOAT_EQ(v[2].y, v[1].y);
        EXPECT_NE(v[2].x, v[1].x);
        EXPECT_FLOAT_EQ(v[3].x, v[1].x);
        EXPECT_NE(v[3].y, v[1].y);
    }
    MathVec2 v[4];
    uint16_t indices[6];
    ASSERT_EQ(MapWindowCallout(content, {30, -40}, v, indices), 3u);
    EXPECT_EQ(indices[1], 2) << "beside the bottom edge: the triangle 0, 2, 1";
    ASSERT_EQ(MapWindowCallout(content, {150, 40}, v, indices), 3u);
    EXPECT_EQ(indices[2], 3) << "beside the right edge: the triangle 0, 1, 3";
}

TEST_F(MapWindowTest, DropsOnlyOnTheLoadedMap) {
    MapWindowState* s = Open();
    ASSERT_TRUE(s);
    std::vector<MathVec2> drops;
    On(m_parent, FRAME_MSG_NOTIFY, [&](const FrameMsgHdr*, uintptr_t msg, void*) {
        const FrameNotifyRecord* n = (const FrameNotifyRecord*)msg;
        if (n->notifyId == MAP_WINDOW_NOTIFY_DROP) drops.push_back(*(const MathVec2*)n->wparam);
        return 0;
    });
    struct Case {
        const char* name;
        bool loaded;
        MathRect map;
        float x;
        bool taken;
    };
    // The window shows map units 0..100, world x 0..9600; the point x = 0.5 is world x 7200.
    const Case cases[] = {
        {"inside", true, {0, 0, 9600, 9600}, 0.5f, true},
        {"outside a smaller map", true, {0, 0, 4800, 9600}, 0.5f, false},
        {"no map loaded", false, {0, 0, 9600, 9600}, 0.5f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_map->mapLoaded = c.loaded;
        m_map->mapRect = c.map;
        drops.clear();
        int32_t accept = -1;
        FrameMsgDrag drag = {c.x, 0, 0, nullptr, 0, &accept, 0, 0};
        Send(FRAME_MSG_DRAG_QUERY, drag);
        EXPECT_EQ(accept, c.taken ? 1 : 0);
        Send(FRAME_MSG_DROP, drag);
        ASSERT_EQ(drops.size(), c.taken ? 1u : 0u);
        if (c.taken) EXPECT_FLOAT_EQ(drops[0].x, 7200);
    }
    // A drag of another kind (third word nonzero) is not answered.
    m_map->mapLoaded = true;
    m_map->mapRect = {0, 0, 9600, 9600};
    int32_t accept = -1;
    FrameMsgDrag other = {0, 0, 5, nullptr, 0, &accept, 0, 0};
    Send(FRAME_MSG_DRAG_QUERY, other);
    EXPECT_EQ(accept, -1);
}

TEST_F(MapWindowTest, FollowingResumesAfterTheDragPause) {
    struct Case {
        uint32_t observer;
        float pause;
    };
    for (const Case& c : {Case{0, 1}, Case{1, 6}}) {
        SCOPED_TRACE(c.observer);
        m_map->observer = c.observer;
        m_map->mapKind = 1;
        m_map->focus = 9;
        m_map->focusPosition = {50 * 96, 9600 - 50 * 96};
        InContext([] { MapCameraSetZoom(nullptr, 1); });
        MapWindowState* s = Open();
        ASSERT_TRUE(s);
        InContext([&] { MapCameraSetZoom(s->camera, 3.5f); });
        // A drag while the player moves pauses following.
        Mouse(FRAME_MSG_MOUSE_DOWN, 0.9f, 0.9f);
        ASSERT_TRUE(s->dragging);
        m_map->focusPosition = {80 * 96, 9600 - 80 * 96};
        Prepare(s, 0.1f);
        EXPECT_FLOAT_EQ(s->idle, c.pause);
        Mouse(FRAME_MSG_MOUSE_UP, 0.9f, 0.9f, 0);
        const float target = s->camera->spring.targetX;
        Prepare(s, c.pause - 0.05f);
        EXPECT_FLOAT_EQ(s->camera->spring.targetX, target) << "still paused";
        m_map->focusPosition = {81 * 96, 9600 - 81 * 96};
        Prepare(s, 0.1f);
        EXPECT_FLOAT_EQ(s->idle, 0);
        EXPECT_GT(s->camera->spring.targetX, target) << "following again";
        InContext([&] { FrameDestroy(m_frame); });
        m_frame = 0;
    }
}

} // namespace
