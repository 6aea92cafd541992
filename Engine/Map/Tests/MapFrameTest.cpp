// MapFrameTest.cpp: the map's frame with every layer call recorded: the update and render orders, the
// listener's place, the reflection levels and water flags, the clear request, the separate view restoring
// the camera, and the tile-map picture copy.
#include "Engine/Map/MapFrame.h"

#include "Engine/Map/Tests/MapFakeLayers.h"

#include "Base/Rtl/Prop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

struct Script {
    int changed = 0, below = 1;
    unsigned reflection = 1;
    uint32_t waterFlags = 0;
    float waterHeight = 10, waterLevel = 20;
    std::vector<std::string> calls;
    std::vector<MathVec3> listeners;
    std::vector<std::pair<MathVec3, MathVec3>> looks; // eye, target
};
Script s;

std::string Num(float v) {
    char text[32];
    snprintf(text, sizeof(text), "%g", v);
    return text;
}
void Call(std::string text) {
    s.calls.push_back(std::move(text));
}

// Each call appends one model so that a test sees where models went.
HGrModel const MODEL = reinterpret_cast<HGrModel>(uintptr_t(0x1000));

const MapFrameCalls RECORDER = {
    .soundUpdate = [](MapContext*, const MathVec3& l) { Call("sound " + Num(l.x)); },
    .envUpdate = [](MapContext*, float, const MathVec3&, const MathVec3&) { Call("env"); },
    .shoreUpdate = [](MapContext*, float, float h, const MathVec3&) { Call("shore " + Num(h)); },
    .waterLevel = [](MapContext*) { return s.waterLevel; },
    .visUpdate =
        [](const MathVec3&, float threshold, int* changed, int* below) {
            Call("vis " + Num(threshold));
            *changed = s.changed;
            *below = s.below;
        },
    .visSetAllVisible = [] { Call("allVisible"); },
    .deviceRecreate = [] { Call("recreate"); },
    .light = [](MapContext*) { Call("light"); },
    .terrainUpdate = [](MapContext*, const MathVec3&, const MathVec3&,
                        unsigned flag) { Call("terrain " + std::to_string(flag)); },
    .propsUpdate = [](MapContext*, const MathVec3&, const MathVec3&) { Call("props"); },
    .zonesUpdate = [](MapContext*, const MathVec3&, const MathVec3&) { Call("zones"); },
    .listener =
        [](const MathVec3& p, const MathVec3&) {
            Call("listener");
            s.listeners.push_back(p);
        },
    .visDebugUpdate = [] { Call("visDebug"); },
    .propsRender =
        [](MapContext*, unsigned pass, float, TArray<HGrModel>* models, TArray<HGrModel>*) {
            Call("propsRender " + std::to_string(pass));
            models->Add(MODEL);
        },
    .zonesRender =
        [](MapContext*, unsigned pass, float, TArray<HGrModel>* models) {
            Call("zonesRender " + std::to_string(pass));
            models->Add(MODEL);
        },
    .overlaysRender = [](MapContext*, float, TArray<HGrModel>*) { Call("overlays"); },
    .terrainRender =
        [](MapContext*, unsigned pass, TArray<HGrModel>* models) {
            Call("terrainRender " + std::to_string(pass));
            models->Add(MODEL);
        },
    .shoreModels = [](MapContext*, TArray<HGrModel>*) { Call("shoreModels"); },
    .visDebugImage = [](TArray<HGrModel>*) { Call("visDebugImage"); },
    .pathDisplay = [](MapContext*, TArray<HGrModel>*) { Call("pathDisplay"); },
    .occluders = [](MapContext*, const MathVec3&) { Call("occluders"); },
    .setCamera = [](unsigned count, const HGrModel*) { Call("camera " + std::to_string(count)); },
    .lookAt =
        [](const MathVec3& eye, const MathVec3& target, const MathVec3&) {
            Call("lookAt");
            s.looks.push_back({eye, target});
        },
    .envRender =
        [](MapContext*, const MathVec3&, TArray<HGrModel>* models) {
            Call("envRender");
            models->Add(MODEL);
        },
    .waterModel =
        [](MapContext*, TArray<HGrModel>* models) {
            Call("water");
            models->Add(MODEL);
        },
    .lightZone = [](MapContext*, unsigned zone, unsigned count,
                    const HGrModel*) { Call("zone " + std::to_string(zone) + " " + std::to_string(count)); },
    .visDebugLines = [](TArray<HGrModel>*) { Call("visDebugLines"); },
    .hazeColor = [](MapContext*) { return 0xFF102030u; },
    .reflectionNeeded = [](MapContext*) { return s.reflection; },
    .waterFlags = [](MapContext*) { return s.waterFlags; },
    .waterHeight = [](MapContext*) { return s.waterHeight; },
    .modelView = [](const MathVec3&, const MathVec3&) { Call("modelView"); },
    .renderReflection = [](MapContext*, unsigned count,
                           const HGrModel*) { Call("reflection " + std::to_string(count)); },
    .holds = [](unsigned on) { Call("holds " + std::to_string(on)); },
    .drawView =
        [](HGrTexture target, TArray<HGrModel>* models, unsigned clear, uint32_t colour) {
            Call("draw " + std::string(target ? "target " : "post ") + std::to_string(models->Count()) + " " +
                 std::to_string(clear) + " " + std::to_string(colour));
        },
};

class MapFrameTest : public testing::Test {
protected:
    void SetUp() override {
        m_context = PropContextCreate(PROP_FLAG_INTERACTIVE);
        PropContextSet(m_context);
        MapFakeReset();
        MapLoad(u"(null)", 0, nullptr, nullptr);
        s = {};
        g_mapFrame = RECORDER;
    }
    void TearDown() override {
        g_mapFrame = g_mapFrameDefault;
        MapSetPref(0, 0);
        MapSetPref(1, 2);
        MapUnload();
        PropContextSet(nullptr);
        PropContextDestroy(m_context);
    }
    static void Update(const MathVec3& eye, const MathVec3& target, MathVec3* dir = nullptr) {
        MathVec3 out;
        MapUpdate(0.1f, eye, target, {0, 0, -1}, dir ? dir : &out);
    }
    PropContext* m_context = nullptr;
};

using Calls = std::vector<std::string>;

TEST_F(MapFrameTest, UpdateCallsTheLayersInOrder) {
    Update({0, -100, -50}, {5, 0, 0});
    EXPECT_EQ(s.calls, (Calls{"sound 5", "env", "shore 10", "vis -20", "allVisible", "recreate", "light",
                              "terrain 1", "props", "zones", "listener"}));
    EXPECT_TRUE(MapGetContext()->mapFlags & MAP_FLAG_BELOW_WATER);

    // Later updates: no more device recreation or all-visible grid; a visibility change holds the terrain's
    // update back, and nothing below the water clears the flag.
    s.calls.clear();
    s.changed = 1;
    s.below = 0;
    Update({0, -100, -50}, {5, 0, 0});
    EXPECT_EQ(s.calls, (Calls{"sound 5", "env", "shore 10", "vis -20", "light", "terrain 0", "props", "zones",
                              "listener"}));
    EXPECT_FALSE(MapGetContext()->mapFlags & MAP_FLAG_BELOW_WATER);

    s.calls.clear();
    s.changed = 0;
    MapSetPref(0, 1);
    Update({0, -100, -50}, {5, 0, 0});
    EXPECT_EQ(s.calls.at(5), "terrain 1");
    EXPECT_EQ(s.calls.back(), "visDebug");
}

TEST_F(MapFrameTest, ListenerStaysWithin360UnitsOfTheTarget) {
    struct Case {
        const char* name;
        float distance;
        bool hold;
        float fromTarget; // expected distance of the listener from the target
    };
    const Case cases[] = {
        {"far", 1000, false, 360},
        {"near", 200, false, 200},
        {"far in the hold", 1000, true, 1000},
        {"near in the hold", 200, true, 200},
    };
    const MathVec3 target = {300, 400, -10};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.hold)
            MapCinematicBegin();
        else
            MapCinematicEnd();
        s.listeners.clear();
        // The eye lies off the target along (0.6, 0, 0.8).
        const MathVec3 eye = {target.x + 0.6f * c.distance, target.y, target.z + 0.8f * c.distance};
        Update(eye, target);
        ASSERT_EQ(s.listeners.size(), 1u);
        const MathVec3 l = s.listeners[0];
        // On the line to the eye (the direction is normalised with the fast square root: 0.4%).
        EXPECT_NEAR(l.x, target.x + 0.6f * c.fromTarget, 0.005f * c.fromTarget);
        EXPECT_NEAR(l.y, target.y, 0.01f);
        EXPECT_NEAR(l.z, target.z + 0.8f * c.fromTarget, 0.005f * c.fromTarget);
    }
    MapCinematicEnd();
}

TEST_F(MapFrameTest, EyeOnTargetKeepsThePreviousDirection) {
    MathVec3 dir;
    Update({0, 0, 0}, {0, 0, 0}, &dir);
    EXPECT_EQ(dir.y, 1.0f); // before any direction: looking along +y
    Update({0, 0, 0}, {-30, 0, 0}, &dir);
    EXPECT_NEAR(dir.x, -1.0f, 0.005f);
    Update({7, 7, 7}, {7, 7, 7}, &dir);
    EXPECT_NEAR(dir.x, -1.0f, 0.005f);
    EXPECT_TRUE(std::isfinite(dir.y) && std::isfinite(dir.z));
    EXPECT_EQ(s.listeners.back().x, 7.0f); // the listener at the eye, not at a NaN
}

TEST_F(MapFrameTest, RenderCollectsTheLayersThenTheSkyAroundTheOrigin) {
    Update({100, 200, -300}, {110, 260, -20});
    s.calls.clear();
    TArray<HGrModel> models;
    unsigned clear = 9;
    uint32_t colour = 0;
    MapRender(0.1f, &models, nullptr, &clear, &colour);
    EXPECT_EQ(s.calls, (Calls{"propsRender 0", "zonesRender 0", "overlays", "terrainRender 0", "shoreModels",
                              "pathDisplay", "occluders", "camera 3", "lookAt", "envRender", "water",
                              "camera 2", "zone 2 2"}));
    EXPECT_EQ(models.Count(), 5u);
    EXPECT_EQ(clear, 1u);
    EXPECT_EQ(colour, 0xFF102030u);
    // The sky's camera: above the origin, looking at the target's offset.
    ASSERT_EQ(s.looks.size(), 1u);
    EXPECT_EQ(s.looks[0].first.x, 0.0f);
    EXPECT_EQ(s.looks[0].first.z, -300.0f);
    EXPECT_EQ(s.looks[0].second.x, 10.0f);
    EXPECT_EQ(s.looks[0].second.y, 60.0f);
    EXPECT_EQ(s.looks[0].second.z, -20.0f);

    // Without visible water: no shore, no water model, no clear; without the overlay flag no overlays; the
    // debug display adds its picture and lines.
    s.below = 0;
    Update({100, 200, -300}, {110, 260, -20});
    s.calls.clear();
    models.Trim(0);
    MapGetContext()->mapFlags &= ~MAP_FLAG_OVERLAYS;
    MapSetPref(0, 1);
    MapRender(0.1f, &models, nullptr, &clear, &colour);
    EXPECT_EQ(s.calls, (Calls{"propsRender 0", "zonesRender 0", "terrainRender 0", "visDebugImage",
                              "pathDisplay", "occluders", "camera 3", "lookAt", "envRender", "camera 1",
                              "zone 2 1", "visDebugLines"}));
    EXPECT_EQ(clear, 0u);
}

TEST_F(MapFrameTest, ReflectionLevelsAndWaterFlags) {
    struct Case {
        unsigned level;
        uint32_t flags;
        bool extra;   // the two extra models reach the reflection
        Calls layers; // the layers drawn into it
    };
    const Case cases[] = {
        {0, 7, false, {}},
        {1, 3, false, {}},
        {1, 4, false, {"terrainRender 1"}},
        {2, 1, true, {}},
        {2, 2, false, {"propsRender 1", "zonesRender 1"}},
        {2, 4, false, {"terrainRender 1"}},
        {3, 0, true, {"propsRender 1", "zonesRender 1", "terrainRender 1"}},
    };
    Update({0, 0, -100}, {0, 50, 0});
    const HGrModel extra[2] = {MODEL, MODEL};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "level " << c.level << " flags " << c.flags);
        MapSetPref(1, c.level);
        s.waterFlags = c.flags;
        s.calls.clear();
        s.looks.clear();
        MapRenderReflection(0.1f, 2, extra);
        Calls layers;
        for (const std::string& call : s.calls)
            if (call.find("Render ") != std::string::npos && call != "envRender") layers.push_back(call);
        EXPECT_EQ(layers, c.layers);
        // Each layer adds one model, the extra ones two, the sky one.
        const size_t models = c.layers.size() + (c.extra ? 2 : 0) + 1;
        EXPECT_EQ(s.calls.back(), "reflection " + std::to_string(models));
        // The camera mirrored in the water plane z = 10.
        ASSERT_EQ(s.looks.size(), 2u);
        EXPECT_EQ(s.looks[0].first.z, 120.0f);
        EXPECT_EQ(s.looks[0].second.z, 20.0f);
        EXPECT_EQ(MapGetContext()->renderModels.Count(), 0u);
    }

    // No reflection without visible water or when the water does not ask for one.
    MapSetPref(1, 3);
    s.reflection = 0;
    s.calls.clear();
    MapRenderReflection(0.1f, 0, nullptr);
    EXPECT_TRUE(s.calls.empty());
    s.reflection = 1;
    s.below = 0;
    Update({0, 0, -100}, {0, 50, 0});
    s.calls.clear();
    MapRenderReflection(0.1f, 0, nullptr);
    EXPECT_TRUE(s.calls.empty());
}

TEST_F(MapFrameTest, RenderViewRestoresTheCamera) {
    const MathVec3 eye = {1, 2, -3}, target = {4, 50, 6};
    Update(eye, target);
    s.calls.clear();
    s.looks.clear();
    const HGrTexture texture = reinterpret_cast<HGrTexture>(uintptr_t(0x2000));
    MapRenderView({-500, 0, -90}, {0, 0, 0}, {0, 0, -1}, texture);

    MapContext* map = MapGetContext();
    EXPECT_EQ(map->eye.x, eye.x);
    EXPECT_EQ(map->target.y, target.y);
    EXPECT_EQ(map->renderModels.Count(), 0u);
    EXPECT_TRUE(map->mapFlags & MAP_FLAG_OVERLAYS);
    EXPECT_TRUE(map->updateFlags & MAP_UPDATE_CAMERA_TAKEN);
    // The view's update treats the grid as all visible, draws without overlays into the target with the
    // clear, then the saved camera is updated again, again as a first update.
    const Calls& c = s.calls;
    auto at = [&](const std::string& call) { return std::find(c.begin(), c.end(), call) - c.begin(); };
    EXPECT_LT(at("allVisible"), at("holds 1"));
    EXPECT_LT(at("holds 1"), at("reflection 1"));
    EXPECT_LT(at("reflection 1"), at("propsRender 0"));
    EXPECT_LT(at("holds 0"), at("draw target 5 1 4279246896"));
    EXPECT_EQ(std::count(c.begin(), c.end(), "overlays"), 0);
    EXPECT_EQ(std::count(c.begin(), c.end(), "allVisible"), 2);
    EXPECT_NEAR(s.listeners.back().x, eye.x, 0.001f); // the saved camera is near: the listener at its eye
}

// The loading screen's still looks from the camera the game view last gave the map: a separate view drawn
// since must not take its place, a later update must.
TEST_F(MapFrameTest, ViewCameraIsTheLastUpdatedOneNotASeparateView) {
    Update({1, 2, -3}, {4, 50, 6});
    MapRenderView({-500, 0, -90}, {0, 0, 0}, {0, 0, -1}, reinterpret_cast<HGrTexture>(uintptr_t(0x2000)));
    MathVec3 eye = {}, target = {};
    MapGetViewCamera(&eye, &target);
    EXPECT_EQ(eye.x, 1.0f);
    EXPECT_EQ(eye.z, -3.0f);
    EXPECT_EQ(target.y, 50.0f);
    Update({7, 8, -9}, {10, 11, 12});
    MapGetViewCamera(&eye, &target);
    EXPECT_EQ(eye.y, 8.0f);
    EXPECT_EQ(target.z, 12.0f);
}

TEST(MapStripCopy, Cases) {
    struct Case {
        const char* name;
        unsigned sx, sy;
        std::vector<uint8_t> src;
        unsigned dx, dy;
        std::vector<uint16_t> red; // expected red values 0..15
    };
    const Case cases[] = {
        {"equal sizes", 2, 2, {0, 1, 255, 0}, 2, 2, {0, 15, 15, 0}},
        {"doubled", 2, 1, {7, 0}, 4, 2, {15, 15, 0, 0, 15, 15, 0, 0}},
        // Pixel x covers source [0.75 x, 0.75 x + 0.75): the middle two take a third of a marked texel.
        {"three to four", 3, 1, {1, 0, 1}, 4, 1, {15, 5, 5, 15}},
        {"a quarter", 1, 1, {9}, 2, 2, {15, 15, 15, 15}},
        {"rows", 1, 3, {1, 0, 0}, 1, 4, {15, 5, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint16_t> dst(c.dx * c.dy, 0xFFFF);
        MapStripCopy(c.sx, c.sy, c.src.data(), c.dx, c.dy, dst.data());
        std::vector<uint16_t> expected;
        for (uint16_t r : c.red) expected.push_back((uint16_t)(r << 11));
        EXPECT_EQ(dst, expected);
    }
}

// The frame's cameras (the sky's around the origin, the mirrored reflection) replace the game view's view
// for their pushed models instead of being composed onto it.
TEST(MapFrameLookAt, ReplacesTheView) {
    const MathVec3 eye = {0, 0, -150}, target = {0, 1000, -260}, up = {0, 0, -1};
    GrTransformSetIdentity(GR_TRANSFORM_VIEW);
    GrTransformLookAt(GR_TRANSFORM_VIEW, &eye, &target, &up);
    const GrMatrix alone = *GrTransformGetMatrix(GR_TRANSFORM_VIEW);
    // Another camera's view in place first, as the game view leaves it.
    GrTransformSetIdentity(GR_TRANSFORM_VIEW);
    const MathVec3 otherEye = {500, -2800, -150}, otherTarget = {500, 0, -260};
    GrTransformLookAt(GR_TRANSFORM_VIEW, &otherEye, &otherTarget, &up);
    GrTransformPush(GR_TRANSFORM_VIEW);
    g_mapFrameDefault.lookAt(eye, target, up);
    const GrMatrix& looked = *GrTransformGetMatrix(GR_TRANSFORM_VIEW);
    for (unsigned r = 0; r < 3; ++r)
        for (unsigned c = 0; c < 4; ++c) EXPECT_FLOAT_EQ(looked.m[r][c], alone.m[r][c]) << r << " " << c;
    GrTransformPop(GR_TRANSFORM_VIEW, 1);
    EXPECT_FLOAT_EQ(GrTransformGetMatrix(GR_TRANSFORM_VIEW)->m[0][3], -500.0f) << "the game view is back";
    GrTransformSetIdentity(GR_TRANSFORM_VIEW);
}

} // namespace
