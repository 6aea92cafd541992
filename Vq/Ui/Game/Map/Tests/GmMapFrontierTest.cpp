// GmMapFrontierTest.cpp: the influence field and the frontier traced from it: one faction gives none; two
// opposite points a straight ribbon on their bisector, opaque in the middle and gone beyond about 98 units;
// far points none; a ring closes on itself; u restarts with a new strip; the settings' tolerances; the raster
// and vertex limits; the frontier set's control points and models on the recording back end.
#include "Vq/Ui/Game/Map/GmMapFrontier.h"

#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Log.h"
#include "Engine/Frame/Tests/FrameTestHarness.h"
#include "Engine/Gr/GrNull.h"
#include "Vq/Ui/Game/Map/Tests/GmMapTestWorld.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

struct FrontierErrors {
    std::vector<std::string> lines;
    static FrontierErrors*& Current() {
        static FrontierErrors* capture = nullptr;
        return capture;
    }
    static unsigned Handler(unsigned severity, const wchar* text) {
        if (Current() && severity == LOG_ERROR) {
            std::string line;
            for (; *text; ++text) line += (char)*text;
            Current()->lines.push_back(line);
        }
        return 0;
    }
    FrontierErrors() {
        Current() = this;
        LogAddHandler(Handler);
    }
    ~FrontierErrors() {
        LogRemoveHandler(Handler);
        Current() = nullptr;
    }
};

// The map view's settings.
GmMapFrontier ViewFrontier(std::vector<GmMapFrontierPoint> points) {
    GmMapFrontier f;
    GmMapFrontierSetFalloff(&f, 20, 500, 1000, 0);
    GmMapFrontierSetCell(&f, 25);
    GmMapFrontierSetThresholds(&f, 0.17f, 0.18f);
    f.points = std::move(points);
    return f;
}

unsigned Alpha(const GmMapRibbonVertex& v) {
    return v.colour >> 24;
}

TEST(GmMapFrontier, OneFactionHasNoFrontier) {
    const GmMapFrontier f = ViewFrontier({{1, 0, 0, 0}, {2, 0, 300, 0}, {3, 0, 150, 200}});
    GmMapRibbon ribbon;
    for (uint32_t faction : {0u, 1u}) {
        EXPECT_TRUE(GmMapFrontierBuildRibbon(f, faction, 1, &ribbon));
        EXPECT_TRUE(ribbon.vertices.empty());
    }
}

TEST(GmMapFrontier, OppositePointsMeetOnTheirBisector) {
    const GmMapFrontier f = ViewFrontier({{1, 0, 0, 0}, {2, 1, 100, 0}});
    // The middle: each sum 1 / 3.5, so the ribbon is opaque there.
    const GmMapFrontierSample middle = GmMapFrontierSampleAt(f, 0, {50, 0});
    EXPECT_NEAR(middle.otherSum, 1 / 3.5f, 1e-6f);
    EXPECT_NEAR(middle.value, 0, 1e-6f);
    EXPECT_GT(middle.direction.x, 0); // towards the other faction
    for (uint32_t faction : {0u, 1u}) {
        SCOPED_TRACE(faction);
        GmMapRibbon ribbon;
        ASSERT_TRUE(GmMapFrontierBuildRibbon(f, faction, 1, &ribbon));
        EXPECT_EQ(ribbon.strips, 1u);
        ASSERT_FALSE(ribbon.vertices.empty());
        EXPECT_EQ(ribbon.indices.size(), (ribbon.vertices.size() / 2 - 1) * 6);
        bool opaqueMiddle = false;
        for (size_t i = 1; i < ribbon.vertices.size(); i += 2) {
            const GmMapRibbonVertex& v = ribbon.vertices[i];
            EXPECT_FLOAT_EQ(v.x, 50); // on the bisector
            EXPECT_FLOAT_EQ(v.v, 0);
            // Along the line the other sum reaches 0.17 about 98 units from the points (y about 84): no node
            // past the first one beyond that is emitted.
            EXPECT_LE(std::fabs(v.y), 100.0f);
            const float r = std::hypot(50.0f, v.y);
            if (r < 90) EXPECT_EQ(Alpha(v), 255u) << v.y;
            if (r > 98) EXPECT_EQ(Alpha(v), 0u) << v.y;
            opaqueMiddle |= v.y == 0 && Alpha(v) == 255;
            // The outer edge lies 32 units to the faction's own side.
            const GmMapRibbonVertex& outer = ribbon.vertices[i - 1];
            EXPECT_FLOAT_EQ(outer.x, faction == 0 ? 18 : 82);
            EXPECT_FLOAT_EQ(outer.y, v.y);
            EXPECT_FLOAT_EQ(outer.v, 1);
        }
        EXPECT_TRUE(opaqueMiddle);
    }
}

TEST(GmMapFrontier, FarPointsGiveNoStrip) {
    const GmMapFrontier f = ViewFrontier({{1, 0, 0, 0}, {2, 1, 1000, 0}});
    EXPECT_LE(GmMapFrontierSampleAt(f, 0, {500, 0}).otherSum, 1 / 26.0f + 1e-6f);
    GmMapRibbon ribbon;
    ASSERT_TRUE(GmMapFrontierBuildRibbon(f, 0, 1, &ribbon));
    EXPECT_TRUE(ribbon.indices.empty());
}

TEST(GmMapFrontier, ARingClosesOnItself) {
    std::vector<GmMapFrontierPoint> points = {{1, 0, 7, 3}};
    for (uint32_t k = 0; k < 6; ++k) {
        const float a = (float)k * 1.047198f;
        points.push_back({2 + k, 1, 7 + 200 * std::cos(a), 3 + 200 * std::sin(a)});
    }
    GmMapFrontier f = ViewFrontier(points);
    GmMapFrontierSetThresholds(&f, 0, 0); // every node opaque: one strip all round
    GmMapFrontierSetCell(&f, 4);
    GmMapRibbon ribbon;
    ASSERT_TRUE(GmMapFrontierBuildRibbon(f, 0, 1, &ribbon));
    ASSERT_EQ(ribbon.strips, 1u);
    ASSERT_GE(ribbon.vertices.size(), 16u);
    const GmMapRibbonVertex& first = ribbon.vertices[1];
    const GmMapRibbonVertex& last = ribbon.vertices.back();
    EXPECT_FLOAT_EQ(first.x, last.x);
    EXPECT_FLOAT_EQ(first.y, last.y);
    EXPECT_GT(last.u, first.u); // once round, u grew all the way
    for (size_t i = 1; i < ribbon.vertices.size(); i += 2) {
        const float r = std::hypot(ribbon.vertices[i].x - 7, ribbon.vertices[i].y - 3);
        EXPECT_GT(r, 5);
        EXPECT_LT(r, 100);
    }
}

TEST(GmMapFrontier, URestartsEveryThousandWithANewStrip) {
    std::vector<GmMapFrontierPoint> points;
    for (uint32_t k = 0; k <= 10; ++k) {
        points.push_back({k, 0, 100.0f * (float)k + 3, 0});
        points.push_back({100 + k, 1, 100.0f * (float)k + 3, 110});
    }
    GmMapFrontier f = ViewFrontier(points);
    GmMapFrontierSetThresholds(&f, 0, 0);
    GmMapRibbon ribbon;
    ASSERT_TRUE(GmMapFrontierBuildRibbon(f, 0, 100, &ribbon)); // a width factor that makes u grow fast
    EXPECT_GE(ribbon.strips, 3u);
    float highest = 0;
    for (const GmMapRibbonVertex& v : ribbon.vertices) highest = std::max(highest, v.u);
    EXPECT_GT(highest, 1000);
    EXPECT_LT(highest, 1200); // restarted each time it passed 1000
    // Every strip starts with its first two vertices at one u below 1000.
    EXPECT_EQ(ribbon.indices.size(), (ribbon.vertices.size() / 2 - ribbon.strips) * 6);
}

TEST(GmMapFrontier, SettingsWithinTheTolerancesRebuildNothing) {
    GmMapFrontier f = ViewFrontier({});
    GmMapFrontierSetPoint(&f, 1, 0, 10, 10);
    GmMapFrontierSetPoint(&f, 2, 1, 90, 10);
    auto clean = [&] {
        for (auto& faction : f.factions) faction.dirty = false;
    };
    auto dirty = [&] { return f.factions[0].dirty && f.factions[1].dirty; };
    struct Step {
        const char* name;
        std::function<void()> change;
        bool rebuilds;
    };
    const Step steps[] = {
        {"a move of 0.0005", [&] { GmMapFrontierSetPoint(&f, 1, 0, 10.0005f, 10); }, false},
        {"a move of 0.002", [&] { GmMapFrontierSetPoint(&f, 1, 0, 10.002f, 10); }, true},
        {"another faction", [&] { GmMapFrontierSetPoint(&f, 1, 1, 10.002f, 10); }, true},
        {"removing a point", [&] { GmMapFrontierSetPoint(&f, 1, 4, 0, 0); }, true},
        {"removing it again", [&] { GmMapFrontierSetPoint(&f, 1, 4, 0, 0); }, false},
        {"falloff within 0.01", [&] { GmMapFrontierSetFalloff(&f, 20, 500.005f, 1000, 0.00005f); }, false},
        {"falloff start", [&] { GmMapFrontierSetFalloff(&f, 20, 490, 1000, 0); }, true},
        {"bias", [&] { GmMapFrontierSetFalloff(&f, 20, 490, 1000, 0.001f); }, true},
        {"cell", [&] { GmMapFrontierSetCell(&f, 30); }, true},
        {"thresholds within 0.01", [&] { GmMapFrontierSetThresholds(&f, 0.175f, 0.18f); }, false},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        clean();
        s.change();
        EXPECT_EQ(dirty(), s.rebuilds);
    }
}

TEST(GmMapFrontier, BadRastersGiveNoModel) {
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* name;
        std::vector<GmMapFrontierPoint> points;
    };
    const Case cases[] = {
        {"NaN", {{1, 0, nan, 0}, {2, 1, 100, 0}}},
        {"infinity", {{1, 0, inf, 0}, {2, 1, 100, 0}}},
        {"far apart", {{1, 0, 0, 0}, {2, 1, 1e6f, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FrontierErrors errors;
        GmMapRibbon ribbon;
        EXPECT_FALSE(GmMapFrontierBuildRibbon(ViewFrontier(c.points), 0, 1, &ribbon));
        EXPECT_TRUE(ribbon.vertices.empty());
        ASSERT_EQ(errors.lines.size(), 1u);
        EXPECT_NE(errors.lines[0].find("no frontier"), std::string::npos);
    }
}

TEST(GmMapFrontier, RibbonStopsAtSixteenBitIndices) {
    // A checkerboard of small opposite influences: far more crossings than 16-bit indices reach.
    GmMapFrontier f;
    GmMapFrontierSetFalloff(&f, 1, 2, 4, 0);
    GmMapFrontierSetCell(&f, 1);
    for (uint32_t y = 0; y < 100; ++y)
        for (uint32_t x = 0; x < 100; ++x)
            f.points.push_back({y * 100 + x, (x + y) & 1, 4.0f * x + 0.3f, 4.0f * y + 0.7f});
    FrontierErrors errors;
    GmMapRibbon ribbon;
    ASSERT_TRUE(GmMapFrontierBuildRibbon(f, 0, 1, &ribbon));
    EXPECT_LE(ribbon.vertices.size(), (size_t)GM_MAP_FRONTIER_VERTICES_MAX);
    EXPECT_GT(ribbon.vertices.size(), 65000u);
    for (uint16_t i : ribbon.indices) ASSERT_LT(i, ribbon.vertices.size());
    ASSERT_EQ(errors.lines.size(), 1u);
    EXPECT_NE(errors.lines[0].find("GmMapFrontierBuildStrip"), std::string::npos);
}

TEST(GmMapFrontier, TraceStopsAtItsCrossingLimit) {
    GmMapFrontier f;
    GmMapFrontierSetFalloff(&f, 1, 2, 4, 0);
    GmMapFrontierSetCell(&f, 1);
    for (uint32_t y = 0; y < 20; ++y)
        for (uint32_t x = 0; x < 20; ++x)
            f.points.push_back({y * 20 + x, (x + y) & 1, 4.0f * x + 0.3f, 4.0f * y + 0.7f});
    GmMapRibbon full, limited;
    ASSERT_TRUE(GmMapFrontierBuildRibbon(f, 0, 1, &full));
    f.nodeLimit = 100;
    FrontierErrors errors;
    ASSERT_TRUE(GmMapFrontierBuildRibbon(f, 0, 1, &limited));
    EXPECT_LT(limited.vertices.size(), full.vertices.size());
    EXPECT_GT(limited.vertices.size(), 0u);
    ASSERT_EQ(errors.lines.size(), 1u);
    EXPECT_NE(errors.lines[0].find("GmMapFrontierTrace"), std::string::npos);
}

class GmMapFrontierSetTest : public FrameTest {};

TEST_F(GmMapFrontierSetTest, WorldTwoModelsFromHeldPlaces) {
    auto world = std::make_unique<GmMapTestWorld>();
    world->Place(1, 2, 300, 400).value44 = 0;
    world->Place(2, 2, 400, 400).value44 = 1;
    world->Place(3, 2, 0, 400).value44 = 1;   // no position on x: not a control point
    world->Place(4, 2, 900, 900).value44 = 4; // held by none
    InContext([&] {
        GmMapFrontierSet* set = GmMapFrontierSetCreate(2);
        ASSERT_EQ(set->frontier.points.size(), 2u);
        EXPECT_FLOAT_EQ(set->frontier.points[0].y, -400); // model space
        std::vector<HGrModel> models;
        GmMapFrontierSetBuildModels(set, &models);
        ASSERT_EQ(models.size(), 2u);
        float v[5 * 2];
        ASSERT_GT(GrNullModelGetVertices(models[0], 0, v, 2), 2u);
        EXPECT_FLOAT_EQ(v[5 + 0], 350); // a node's position on the bisector
        for (HGrModel m : models) HandleClose(m);
        models.clear();
        // A place given up by its faction removes its point: one faction left, no frontier.
        world->missions[2].value44 = 4;
        world->missions[2].guildMap = 0;
        GmMapFrontierSetRefresh(set);
        EXPECT_EQ(set->frontier.points.size(), 1u);
        GmMapFrontierSetBuildModels(set, &models);
        EXPECT_TRUE(models.empty());
        GmMapFrontierSetDestroy(set);

        // Other worlds build no models.
        GmMapFrontierSet* other = GmMapFrontierSetCreate(1);
        GmMapFrontierSetBuildModels(other, &models);
        EXPECT_TRUE(models.empty());
        GmMapFrontierSetDestroy(other);
    });
}

} // namespace
