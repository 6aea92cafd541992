// MapQueryTest.cpp: the map's queries over the scripted terrain and path data: altitude off the map and on
// prop planes, travel distances, walks and paths, surface types, rays, and every forwarder reaching its
// layer, and the operations on a prop found by its key.
#include "Engine/Map/MapQuery.h"

#include "Engine/Map/MapPropLocal.h"

#include "Engine/Map/Tests/MapFakeLayers.h"
#include "Engine/Map/Tests/MapLogCapture.h"

#include "Base/Rtl/Prop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace {

// Tests set this before a query to choose what the replaced prop layer hook reports for a prop's
// surface. SetUp puts it back to -1, so a test that needs a prop surface has to set its own.
float s_propAltitude; // below 0: the prop layer does not answer
std::vector<std::string> s_propCalls;
// Installed as g_mapPropAltitude. It records prop, layer, point z and reference z, the last two
// cut to whole numbers, so a test can check what the query passed down. The altitude is written
// even when the answer is 0, so only the return value tells whether it counts.
unsigned PropAltitude(const Props*, unsigned prop, unsigned layer, const MathVec3& point, float referenceZ,
                      float* altitude) {
    s_propCalls.push_back("altitude " + std::to_string(prop) + " " + std::to_string(layer) + " " +
                          std::to_string((int)point.z) + " " + std::to_string((int)referenceZ));
    *altitude = s_propAltitude;
    return s_propAltitude >= 0;
}
// Signed so that -1 can mean "no model", while 0 and above are the flags themselves.
int s_fileFlags; // below 0: no model
// Installed as g_mapPropFileFlags. A missing model and a model with no flags both return 0;
// hasModel is what tells them apart.
uint32_t PropFileFlags(const Props*, unsigned, bool* hasModel) {
    *hasModel = s_fileFlags >= 0;
    return s_fileFlags >= 0 ? (uint32_t)s_fileFlags : 0;
}

class MapQueryTest : public testing::Test {
protected:
    // The order matters: the prop context must be current before MapLoad. The second reset clears
    // what loading left in the fake layers, so the calls and queries a test counts are its own.
    void SetUp() override {
        m_context = PropContextCreate(PROP_FLAG_INTERACTIVE);
        PropContextSet(m_context);
        MapFakeReset();
        MapLoad(u"(null)", 0, nullptr, nullptr); // 6,144 units square around the origin
        MapFakeReset();
        g_mapPropAltitude = PropAltitude;
        g_mapPropFileFlags = PropFileFlags;
        s_propAltitude = -1;
        s_fileFlags = -1;
        s_propCalls.clear();
    }
    // Puts the hooks back for tests outside this fixture, then undoes SetUp in reverse: the map
    // goes before the prop context it was loaded under. BetweenMapsQueriesAnswerNoMap has unloaded
    // already, so MapUnload must also accept being called with no map.
    void TearDown() override {
        g_mapPropAltitude = m_altitude;
        g_mapPropFileFlags = m_fileFlags;
        MapUnload();
        PropContextSet(nullptr);
        PropContextDestroy(m_context);
    }
    // Matches a whole recorded call, arguments included, so "PathFind 100 8" does not match a
    // search with another range.
    static bool Called(const std::string& call) {
        const auto& calls = MapFakeGetCalls();
        return std::find(calls.begin(), calls.end(), call) != calls.end();
    }
    // Matches by the start of the call, for checks where the arguments don't matter, mostly that a
    // layer was not reached at all.
    static bool CalledStarting(const std::string& prefix) {
        // rfind with position 0 can only match at the start of the string, which makes it a prefix
        // test.
        for (const std::string& call : MapFakeGetCalls())
            if (call.rfind(prefix, 0) == 0) return true;
        return false;
    }
    PropContext* m_context = nullptr;
    // Initialised when the fixture is constructed, before SetUp replaces the hooks, so these two
    // members hold the original pointers for TearDown.
    decltype(g_mapPropAltitude) m_altitude = g_mapPropAltitude;
    decltype(g_mapPropFileFlags) m_fileFlags = g_mapPropFileFlags;
};

TEST_F(MapQueryTest, AltitudeOffTheMapIsLoggedAndClamped) {
    MapFakeGetScript().altitude = -40;
    MapLogCapture log;
    float altitude = 0;
    // The point is 50 units past the high x edge and 3 below the low y edge. It still gets an
    // answer: the error is logged and the terrain is asked at a clamped position.
    EXPECT_EQ(MapQueryAltitude({3072 + 50, -3072 - 3, 0, 0}, 7, &altitude, nullptr), 1u);
    EXPECT_EQ(altitude, -40);
    EXPECT_EQ(log.Count(LOG_ERROR, "MapQueryAltitude() invalid params point=(3122.000000,-3075.000000,0) "
                                   "mapRect=(-3072.000000,-3072.000000,3072.000000,3072.000000)"),
              1u);
    ASSERT_EQ(MapFakeGetAltitudeQueries().size(), 1u);
    const MathCircle asked = MapFakeGetAltitudeQueries()[0];
    // Clamping goes to one unit inside the edge, not onto it: 3122 becomes 3071 and -3075 becomes
    // -3071. The radius passes through unchanged.
    EXPECT_EQ(asked.x, 3071.0f);
    EXPECT_EQ(asked.y, -3071.0f);
    EXPECT_EQ(asked.radius, 7.0f);

    // Inside (edges included): asked as it is, nothing logged; a NaN is taken as the low edge.
    EXPECT_EQ(MapQueryAltitude({3072, 10, 0, 0}, 0, &altitude, nullptr), 1u);
    // 3072 lies exactly on the edge, so it stays 3072 and is not pulled in to 3071.
    EXPECT_EQ(MapFakeGetAltitudeQueries()[1].x, 3072.0f);
    MapQueryAltitude({NAN, 10, 0, 0}, 0, &altitude, nullptr);
    EXPECT_EQ(MapFakeGetAltitudeQueries()[2].x, -3071.0f);
    // One error from the first query and one from the NaN; the query on the edge added none.
    EXPECT_EQ(log.Count(LOG_ERROR), 2u);

    // Nothing found: altitude 0.
    MapFakeGetScript().altitudeFound = false;
    // altitude still holds a value from the queries above, so reading 0 shows that a miss
    // overwrites the output.
    EXPECT_EQ(MapQueryAltitude({0, 0, 0, 0}, 0, &altitude, nullptr), 0u);
    EXPECT_EQ(altitude, 0.0f);
    // This form returns only the altitude, so its caller cannot tell a miss from ground at 0.
    EXPECT_EQ(MapGetAltitude({0, 0, 0, 0}, 0), 0.0f);
}

// Z grows downwards here, so the higher surface is the smaller number: 100 wins over 250, and 250
// wins over 400.
TEST_F(MapQueryTest, AltitudeOnAPropPlaneTakesTheHigherSurface) {
    MapFakeScript& script = MapFakeGetScript();
    script.altitude = 250;
    // Every plane lookup in the fake now gives prop 4, layer 1, which is how plane 2 of the points
    // below leads to the prop hook.
    script.propOfPlane = 4;
    script.layerOfPlane = 1;
    s_propAltitude = 100;
    float altitude = 0;
    MathVec3 normal;
    EXPECT_EQ(MapQueryAltitude({10, 20, 2, 0}, 30, &altitude, &normal), 1u);
    EXPECT_EQ(altitude, 100.0f);
    EXPECT_EQ(normal.z, -1.0f);
    // The prop layer is asked with the terrain's altitude, 250, as the point's z, and with the
    // query's second argument, 30, as the reference.
    EXPECT_EQ(s_propCalls, (std::vector<std::string>{"altitude 4 1 250 30"}));

    s_propAltitude = 400; // below the terrain: the terrain is the higher surface
    EXPECT_EQ(MapGetAltitude({10, 20, 2, 0}, 30), 250.0f);

    s_propAltitude = -1; // the prop layer does not answer
    // The query fails as a whole; it does not fall back to the terrain's 250.
    EXPECT_EQ(MapQueryAltitude({10, 20, 2, 0}, 30, &altitude, nullptr), 0u);

    script.propOfPlane = -1; // a plane without a prop
    s_propAltitude = 100;
    // The hook would answer 100 again, but without a prop to ask, the result is the same failure.
    EXPECT_EQ(MapQueryAltitude({10, 20, 2, 0}, 30, &altitude, nullptr), 0u);

    // Without an altitude output the terrain's result, and the flat normal.
    normal = {};
    // The plane still has no prop, yet the result is 1: with no altitude to fill in, the prop's
    // surface does not decide the answer.
    EXPECT_EQ(MapQueryAltitude({10, 20, 2, 0}, 30, nullptr, &normal), 1u);
    EXPECT_EQ(normal.z, -1.0f);
}

TEST_F(MapQueryTest, TravelDistance) {
    MapFakeScript& script = MapFakeGetScript();
    // Both are 3-4-5 triangles from the origin: near is 0.5 away and b is 500 away.
    const MapPoint a = {0, 0, 0, 0}, near = {0.3f, 0.4f, 0, 0}, b = {300, 400, 0, 0};

    // Close points on the same plane are measured directly. The tolerance leaves room for an
    // approximate length.
    EXPECT_NEAR(MapGetTravelDistance(a, near, 1000, 0), 0.5f, 0.003f);
    EXPECT_FALSE(CalledStarting("PathFind"));

    // A failed search: max + 1.
    EXPECT_EQ(MapGetTravelDistance(a, b, 1000, 0), 1001.0f);
    // The search is given a range of 1500, wider than the caller's limit of 1000; the limit is
    // applied to the length of the path found.
    EXPECT_TRUE(Called("PathFind 1500 20"));

    // A path around a corner: from the larger key (b) through the point to a, whichever way asked; a longer
    // one is capped.
    script.path = {{300, 0, 0, 0}};
    // From (300,400) to the corner (300,0) is 400, and on to the origin 300, so 700 in total
    // against 500 in a straight line.
    EXPECT_FLOAT_EQ(MapGetTravelDistance(a, b, 1000, 0), 700.0f);
    EXPECT_FLOAT_EQ(MapGetTravelDistance(b, a, 1000, 0), 700.0f);
    // 700 is over the limit of 600, so the result is 601, the same answer as for a failed search.
    EXPECT_EQ(MapGetTravelDistance(a, b, 600, 0), 601.0f);
    // straight: the 2D distance, no search even on different planes.
    MapFakeGetCalls().clear();
    EXPECT_NEAR(MapGetTravelDistance(a, {300, 400, 2, 0}, 1000, 1), 500.0f, 2.0f);
    EXPECT_FALSE(CalledStarting("PathFind"));
    // Close points on different planes are searched.
    script.path.clear();
    // The points are 0.5 apart, but the planes differ and the emptied path makes the search fail,
    // so 10 + 1 comes back instead of 0.5.
    EXPECT_EQ(MapGetTravelDistance(a, {0.3f, 0.4f, 2, 0}, 10, 0), 11.0f);
}

TEST_F(MapQueryTest, WalksAndPaths) {
    MapFakeScript& script = MapFakeGetScript();
    MapPoint points[8];
    unsigned count = 99;
    const MapPoint from = {10, 20, 0, 5};

    // With no direction there is nothing to walk, and the path is the start point itself,
    // trapezoid included.
    MapFindPath(from, {0, 0}, 0, 8, &count, points);
    ASSERT_EQ(count, 1u);
    EXPECT_EQ(points[0].x, 10.0f);
    EXPECT_EQ(points[0].trapezoid, 5u);

    script.walk = {{13, 24, 0, 0}};
    MapFindPath(from, {30, 40}, 2, 8, &count, points);
    EXPECT_EQ(count, 1u);
    // The direction (30,40) has length 50. It reaches the path layer as the unit vector (0.6,0.8),
    // with a distance half a unit longer than the length.
    EXPECT_TRUE(Called("PathWalk 0.6 0.8 50.5 2"));

    const MapPoint to = {40, 60, 1, 0};
    // Only x and y are compared: the target is on plane 3 and the start on plane 0, yet no walk is
    // needed.
    MapFindPathTo(from, {10, 20, 3, 0}, 100, 8, &count, points);
    ASSERT_EQ(count, 1u);
    EXPECT_EQ(points[0].plane, 3u); // equal positions: the target itself

    // A straight walk that reaches the target's plane ends exactly on it, without repeating its position.
    MapFakeGetCalls().clear();
    // The last point is about 0.36 units from the target and on its plane, which counts as
    // arrival, and it is replaced by the exact target. Both (40,60) points on plane 0 are dropped
    // because they would repeat that position, leaving (20,30) and the target.
    script.walk = {{20, 30, 0, 0}, {40, 60, 0, 0}, {40, 60, 0, 0}, {40.2f, 60.3f, 1, 9}};
    MapFindPathTo(from, to, 100, 8, &count, points);
    ASSERT_EQ(count, 2u);
    EXPECT_EQ(points[1].x, to.x);
    EXPECT_EQ(points[1].plane, 1u);
    EXPECT_FALSE(CalledStarting("PathFind"));

    // Short of the target, or on another plane, or onto an obstacle: the full search.
    const std::vector<MapPoint> walks[] = {{{30, 40, 1, 0}}, {{40.2f, 60.3f, 0, 0}}};
    for (const std::vector<MapPoint>& walk : walks) {
        MapFakeGetCalls().clear();
        script.walk = walk;
        script.path = {{25, 25, 0, 0}, {40, 60, 1, 0}};
        MapFindPathTo(from, to, 100, 8, &count, points);
        EXPECT_EQ(count, 2u);
        EXPECT_TRUE(Called("PathFind 100 8"));
    }
    MapFakeGetCalls().clear();
    // This end point would be accepted, as in the straight walk above, so the obstruction alone
    // causes the search.
    script.walk = {{40.2f, 60.3f, 1, 0}};
    script.obstructed = true;
    MapFindPathTo(from, to, 100, 8, &count, points);
    EXPECT_TRUE(Called("PathFind 100 8"));
}

TEST_F(MapQueryTest, SurfaceType) {
    struct Case {
        const char* name;
        uint32_t plane;
        int tile;
        uint32_t tileFlags;
        int fileFlags;
        uint32_t type;
    };
    // Plane 0 reads the terrain tile's flags, other planes the prop's file flags. On the ground,
    // 0x3c3 has bits 2 to 5 clear and gives the default 4, while 0x14 comes back as it is. For
    // props the order of the bits decides: 0x190 holds 0x100, 0x80 and 0x10 and gives 28, 0x90
    // holds 0x80 and 0x10 and gives 40, and 0x80 alone gives 12.
    const Case cases[] = {
        {"ground, kind bits clear", 0, 3, 0x3c3, -1, 4},
        {"ground, kind bits", 0, 3, 0x14, -1, 0x14},
        {"ground without a tile", 0, -1, 0x14, -1, 0},
        {"prop 0x100", 2, -1, 0, 0x190, 28},
        {"prop 0x10", 2, -1, 0, 0x90, 40},
        {"prop 0x80", 2, -1, 0, 0x80, 12},
        {"prop without bits", 2, -1, 0, 0x1, 0},
        {"prop without a model", 2, -1, 0, -1, 0},
    };
    MapFakeScript& script = MapFakeGetScript();
    script.propOfPlane = 1;
    script.layerOfPlane = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        script.tile = c.tile;
        script.tileFlags = c.tileFlags;
        s_fileFlags = c.fileFlags;
        EXPECT_EQ(MapGetSurfaceType({5, 5, c.plane, 0}), c.type);
    }
}

TEST_F(MapQueryTest, RayHitsTheTerrainOrNothing) {
    MathVec3 hit;
    uint32_t plane = 9;
    // A miss also clears the outputs, so plane goes from 9 to 0.
    EXPECT_EQ(MapIntersectRay({0, 0, -100}, {0, 0, 1}, &hit, &plane), 0u);
    EXPECT_EQ(plane, 0u);
    EXPECT_EQ(hit.z, 0.0f);
    MapFakeGetScript().terrainHitDistance = 60;
    EXPECT_EQ(MapIntersectRay({0, 0, -100}, {0, 0, 1}, &hit, &plane), 1u);
    // The ray starts at z -100 and runs towards larger z, which is down, so 60 units along it is
    // -40.
    EXPECT_EQ(hit.z, -40.0f);
    MapFakeGetScript().terrainHitDistance = 30000; // beyond the ray's 25,000 units
    EXPECT_EQ(MapIntersectRay({0, 0, -100}, {0, 0, 1}, &hit, &plane), 0u);
}

TEST_F(MapQueryTest, ForwardersReachTheirLayer) {
    struct Case {
        const char* call;
        std::function<void()> run;
    };
    // Each row pairs the exact call the fake layer must record with the query that should cause
    // it. The values checked inside the rows are the fake's answers, which shows that results come
    // back as well.
    const Case cases[] = {
        {"TrnGetChunkLightMap 33 2", [] { EXPECT_EQ(MapGetTerrainLightMap(33, 2), nullptr); }},
        {"PathIsValid", [] { EXPECT_EQ(MapIsPathDataValid(), 1u); }},
        {"PathToggleDebugModel 5", [] { MapTogglePathDisplay(5); }},
        {"TrnQueryIntersect",
         [] {
             float d = 10;
             MapIntersectTerrain({0, 0, 0}, {1, 0, 0}, &d);
         }},
        {"TrnQueryLine",
         [] {
             TArray<MathVec3> line;
             EXPECT_EQ(MapQueryTerrainLine({0, 0}, {1, 1}, &line), 1u);
         }},
        {"TrnGetTextureFlags",
         [] {
             unsigned count = 0;
             EXPECT_EQ(MapGetTerrainTiles(&count)[1], 8u);
             EXPECT_EQ(count, 2u);
         }},
        {"PathFindObstacle",
         [] {
             MathVec2 centre;
             float radius;
             EXPECT_EQ(MapFindObstacle({0, 0}, {1, 0}, 5, {-10, -10, 10, 10}, &centre, &radius), 7.0f);
         }},
        {"PathLocatePoint",
         [] {
             EXPECT_EQ(MapIsPointOnPath({1, 2, 0, 0}), 1u);
         }},
        {"TrnQueryNormalAverage",
         [] {
             MathVec3 n;
             MapGetSurfaceNormal({1, 2, 0, 0}, 50, &n);
             EXPECT_EQ(n.y, 0.6f);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        // Cleared for each row, so a call left by an earlier row cannot satisfy this one.
        MapFakeGetCalls().clear();
        c.run();
        EXPECT_TRUE(Called(c.call));
    }
    MathVec2 size;
    MapGetElementSize(&size, 0);
    EXPECT_EQ(size.x, 3072.0f);
    MapGetElementSize(&size, 1);
    EXPECT_EQ(size.y, 96.0f);
    TrnRect rect;
    MapGetVertexRect(&rect);
    // 6,144 units at 96 per element make 64 elements a side, and these have 65 lines of vertices.
    EXPECT_EQ(rect.x1, 65u);
    EXPECT_EQ(rect.y1, 65u);
    MathVec3 n;
    MapGetSurfaceNormal({1, 2, 3, 0}, 50, &n); // a prop plane is flat
    EXPECT_EQ(n.z, -1.0f);
}

// Between maps every query answers as for no map, with one Error line naming it, and nothing ends the
// process.
TEST_F(MapQueryTest, BetweenMapsQueriesAnswerNoMap) {
    MapUnload();
    const MapPoint point = {1, 2, 3, 0};
    // Outputs start at values other than the expected ones, so a match proves that the query wrote
    // them. Functions that return nothing just return true here and are judged by their log line
    // alone.
    const struct {
        const char* name;
        std::function<bool()> answersNoMap;
    } cases[] = {
        {"MapGetRect",
         [] {
             MathRect r = {1, 2, 3, 4};
             MapGetRect(&r);
             return r.x0 == 0 && r.y0 == 0 && r.x1 == 0 && r.y1 == 0;
         }},
        {"MapGetMissionId", [] { return MapGetMissionId() == 0; }},
        {"MapSetMissionId",
         [] {
             MapSetMissionId(7);
             return true;
         }},
        {"MapQueryAltitude",
         [&] {
             float a = 9;
             return !MapQueryAltitude(point, 0, &a, nullptr) && a == 0;
         }},
        {"MapGetTerrainAltitude",
         [] {
             return MapGetTerrainAltitude({1, 2}, 0) == 0;
         }},
        {"MapGetTravelDistance",
         [&] {
             // The limit of 100 plus 1, the same answer as for a failed search.
             return MapGetTravelDistance(point, {50, 50, 0, 0}, 100, 0) == 101;
         }},
        {"MapFindPath",
         [&] {
             MapPoint p[2];
             unsigned n = 9;
             MapFindPath(point, {5, 0}, 0, 2, &n, p);
             return n == 0;
         }},
        {"MapFindPathTo",
         [&] {
             MapPoint p[2];
             unsigned n = 9;
             MapFindPathTo(point, {50, 0, 0, 0}, 99, 2, &n, p);
             return n == 0;
         }},
        {"MapGetSurfaceType", [&] { return MapGetSurfaceType(point) == 0; }},
        {"MapIntersectRay",
         [] {
             MathVec3 hit = {1, 1, 1};
             uint32_t plane = 5;
             return !MapIntersectRay({0, 0, -10}, {0, 0, 1}, &hit, &plane) && plane == 0 && hit.z == 0;
         }},
        {"MapGetStartPoint", [] { return MapGetStartPoint(0, 0) == nullptr; }},
        {"MapGetStartCount", [] { return MapGetStartCount(0) == 0; }},
        {"MapGetMissionView",
         [] {
             MathVec3 p = {1, 1, 1}, d = {1, 1, 1};
             MapGetMissionView(&p, &d);
             return p.x == 0 && d.x == 0;
         }},
        {"MapGetVertexRect",
         [] {
             TrnRect r = {1, 1, 1, 1};
             MapGetVertexRect(&r);
             return r.x1 == 0 && r.y1 == 0;
         }},
        {"MapIsPointWalkable", [&] { return MapIsPointWalkable(point) == 0; }},
        {"MapTestLineOfSight",
         [] {
             float f = 0;
             // No map means nothing was hit: the result is 0 and the fraction goes from 0 to 1.
             return !MapTestLineOfSight({0, 0, 0}, {9, 0, 0}, 0, &f, 1) && f == 1;
         }},
        {"MapPropPlaySequence",
         [] {
             MapPropPlaySequence(1, 2, 0);
             return true;
         }},
        {"MapSetSightState",
         [] {
             MapSetSightState(1, 1);
             return true;
         }},
        {"MapPropResetColor",
         [] {
             MapPropResetColor(1, 2);
             return true;
         }},
        {"MapSetPropPlaneEnabled",
         [] {
             MapSetPropPlaneEnabled(1, 0, 1);
             return true;
         }},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.name);
        // A new capture for each row, so the count of 1 below covers this query only.
        MapLogCapture log;
        EXPECT_TRUE(entry.answersNoMap());
        EXPECT_EQ(log.Count(LOG_ERROR, entry.name), 1u);
    }
}

// The server names props by key: the operations reach the prop with the key (the second of two here) and
// its path planes, and a key no prop has changes nothing.
TEST_F(MapQueryTest, PropOperationsByKey) {
    Props* props = MapGetContext()->props;
    ASSERT_NE(props, nullptr);
    const PropRecord record = {0, {0, 0, 0}, {0, 0, -1}, {0, 1, 0}, 1, 0, 0, 0};
    IProps::Prop* other = PropsAdd(props, record, u"a.mdl");
    IProps::Prop* keyed = PropsAdd(props, record, u"b.mdl");
    // The key has to be entered twice: in the table that leads from key to prop index, and on the
    // prop itself.
    props->keys.emplace(77, keyed->index);
    keyed->hasKey = true;
    keyed->key = 77;
    const float grey[5] = {0.5f, 1, 0, 1, 1};
    MapPropSetColorAdjust(77, grey);
    MapPropSetColorAdjust(78, grey);
    // Index 0 means no adjustment. Key 77 gave its prop entry 1, while key 78 matches no prop and
    // left the other one at 0.
    EXPECT_EQ(keyed->colorIndex, 1u);
    EXPECT_EQ(other->colorIndex, 0u);
    // A reset takes the adjustment off, so the model made on the prop's first draw shows the file's colours.
    MapPropResetColor(78, 1);
    EXPECT_EQ(keyed->colorIndex, 1u);
    MapPropResetColor(77, 1);
    EXPECT_EQ(keyed->colorIndex, 0u);
    MapPropResetColor(77, 2); // again: nothing left to take off
    EXPECT_EQ(keyed->colorIndex, 0u);
    EXPECT_EQ(props->colors.Count(), 2u) << "the table keeps its entries for the next prop";

    const struct {
        uint32_t key;
        unsigned layer, enable;
        std::vector<std::string> calls;
    } cases[] = {
        {77, 2, 0, {"PathGetMapIndex 1 2", "PathBlockMap 3"}},
        {77, 0, 1, {"PathGetMapIndex 1 0", "PathUnblockMap 3"}},
        {78, 0, 0, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key * 10 + c.layer);
        MapFakeGetCalls().clear();
        MapSetPropPlaneEnabled(c.key, c.layer, c.enable);
        // The whole list is compared, so extra calls and a wrong order fail too, and the unknown
        // key must make no call at all.
        EXPECT_EQ(MapFakeGetCalls(), c.calls);
    }
    MapSetSightState(78, 2); // an empty sight object: unknown keys are ignored
}

TEST_F(MapQueryTest, LoadedPathFinderAnswersInstead) {
    MapFakeGetScript().peLoaded = true;
    float altitude = 0;
    MathVec3 normal;
    // x is far off the map, yet the query succeeds with the path finder's 55 and the terrain is
    // never asked, so the clamping of AltitudeOffTheMapIsLoggedAndClamped plays no part here.
    EXPECT_EQ(MapQueryAltitude({1e9f, 0, 0, 0}, 0, &altitude, &normal), 1u);
    EXPECT_EQ(altitude, 55.0f);
    EXPECT_EQ(normal.z, -1.0f);
    EXPECT_TRUE(MapFakeGetAltitudeQueries().empty());
    MapPoint points[4];
    unsigned count;
    // The walk and the search to a target both go to the loaded path finder, and the ordinary
    // PathWalk must not run beside it.
    MapFindPath({0, 0, 0, 0}, {5, 0}, 0, 4, &count, points);
    MapFindPathTo({0, 0, 0, 0}, {5, 0, 0, 0}, 10, 4, &count, points);
    EXPECT_TRUE(Called("PeWalk"));
    EXPECT_TRUE(Called("PeFindPath"));
    EXPECT_FALSE(CalledStarting("PathWalk"));
}

} // namespace
