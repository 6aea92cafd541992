// TrnOverlayTest.cpp: the ground under overlay circles and quadrilaterals: the triangles collected from
// drawn chunks and from the cells of chunks without a record, the kept geoset, and the vertex cap.
#include "Engine/Map/Terrain/Tests/TrnQueryTerrain.h"
#include "Engine/Map/Terrain/TrnQuery.h"

#include "Engine/Map/Tests/MapLogCapture.h"

namespace {

struct Overlay {
    HGrGeoset geoset = nullptr;
    uint32_t signature = 0;
    unsigned changed = 99;
    ~Overlay() { HandleCloseIfValid(geoset); }
};

// The collected triangles as world triangles.
std::vector<TqTriangle> Collected() {
    const TArray<MathVec3>& v = TrnGeoVertices();
    std::vector<TqTriangle> out;
    for (unsigned i = 0; i + 2 < v.Count(); i += 3) out.push_back({v[i], v[i + 1], v[i + 2]});
    return out;
}

bool SameTriangle(const TqTriangle& a, const TqTriangle& b) {
    for (unsigned k = 0; k < 3; ++k)
        if (a[k].x != b[k].x || a[k].y != b[k].y || a[k].z != b[k].z) return false;
    return true;
}

// Every collected triangle is a drawn triangle of the map (same corners, same order).
void ExpectDrawn(const TqTerrain& map) {
    std::vector<TqTriangle> drawn;
    for (unsigned y = 0; y < map.t->gridDims.y; ++y)
        for (unsigned x = 0; x < map.t->gridDims.x; ++x) {
            auto d = map.Drawn(x, y);
            drawn.insert(drawn.end(), d.begin(), d.end());
        }
    for (const TqTriangle& t : Collected()) {
        bool found = false;
        for (const TqTriangle& d : drawn) found = found || SameTriangle(t, d);
        EXPECT_TRUE(found) << t[0].x << ", " << t[0].y;
    }
}

} // namespace

TEST(TrnOverlay, CircleKeepsItsGeosetWhileTheGroundStays) {
    TqTerrain map(2, 2, [](unsigned x, unsigned y) { return -(float)((x * 5 + y * 3) % 11) * 10; });
    map.Settle({TQ_CHUNK, -TQ_CHUNK, -400});
    Overlay o;
    TrnQueryGeoCircle(map.t, {3000, -3100, 0}, &o.geoset, &o.signature, &o.changed);
    EXPECT_EQ(o.geoset, nullptr); // radius 0: nothing
    EXPECT_EQ(o.changed, 1u);
    EXPECT_EQ(o.signature, 0u);

    const MathCircle c = {3000, -3100, 250};
    TrnQueryGeoCircle(map.t, c, &o.geoset, &o.signature, &o.changed);
    ASSERT_NE(o.geoset, nullptr);
    EXPECT_EQ(o.changed, 1u);
    EXPECT_GT(TrnGeoVertices().Count(), 0u);
    ExpectDrawn(map);
    const HGrGeoset first = o.geoset;
    const uint32_t signature = o.signature;
    TrnQueryGeoCircle(map.t, c, &o.geoset, &o.signature, &o.changed);
    EXPECT_EQ(o.changed, 0u);
    EXPECT_EQ(o.geoset, first);
    EXPECT_EQ(o.signature, signature);
    // Another circle: a new geoset.
    TrnQueryGeoCircle(map.t, {c.x + 500, c.y, c.radius}, &o.geoset, &o.signature, &o.changed);
    EXPECT_EQ(o.changed, 1u);
    EXPECT_NE(o.signature, signature);
    // Off the map: the geoset is closed.
    TrnQueryGeoCircle(map.t, {-5000, 5000, 100}, &o.geoset, &o.signature, &o.changed);
    EXPECT_EQ(o.geoset, nullptr);
    EXPECT_EQ(o.changed, 1u);
    // Not finite: logged, nothing collected.
    MapLogCapture log;
    TrnQueryGeoCircle(map.t, {NAN, 0, 100}, &o.geoset, &o.signature, &o.changed);
    EXPECT_EQ(o.geoset, nullptr);
    EXPECT_EQ(log.Count(LOG_ERROR, "TrnQueryGeoCircle"), 1u);
}

// A chunk without a record gives the two triangles of every cell under the circle's bounding square.
TEST(TrnOverlay, MissingChunkGivesTheCellsUnderTheSquare) {
    TqTerrain map(2, 2, [](unsigned x, unsigned y) { return -(float)(x + 2 * y); });
    map.Settle({TQ_CHUNK, -TQ_CHUNK, -400});
    TrnChunkDestroy(map.t, {1, 0});
    Overlay o;
    // The square [3400, 3600] x [-500, -300] overlaps cell columns 35..37 and rows 3..5.
    TrnQueryGeoCircle(map.t, {3500, -400, 100}, &o.geoset, &o.signature, &o.changed);
    const std::vector<TqTriangle> tris = Collected();
    ASSERT_EQ(tris.size(), 3u * 3u * 2u);
    const TqTriangle& t = tris[0];
    // (TL, TR, BL) of the first cell, then (BR, TR, BL).
    EXPECT_EQ(t[0].x, 35 * TQ_CELL);
    EXPECT_EQ(t[0].y, -3 * TQ_CELL);
    EXPECT_EQ(t[0].z, map.H(35, 3));
    EXPECT_EQ(t[1].x, 36 * TQ_CELL);
    EXPECT_EQ(t[2].y, -4 * TQ_CELL);
    EXPECT_EQ(tris[1][0].x, 36 * TQ_CELL);
    EXPECT_EQ(tris[1][0].y, -4 * TQ_CELL);
    EXPECT_EQ(tris[1][0].z, map.H(36, 4));
}

// Far from the camera a flat chunk draws two large triangles: shapes inside one of them, without any of its
// corners, still find it; shapes apart from the map find nothing.
TEST(TrnOverlay, ShapesInsideALargeTriangle) {
    TqTerrain map(2, 2, [](unsigned, unsigned) { return -20.0f; });
    map.Settle({-7000, 7000, -500}); // chunks exist, none near
    ASSERT_EQ(map.Drawn(1, 1).size(), 2u);
    Overlay o;
    TrnQueryGeoCircle(map.t, {3072 + 700, -3072 - 700, 50}, &o.geoset, &o.signature, &o.changed);
    EXPECT_EQ(Collected().size(), 1u);
    ExpectDrawn(map);
    struct Case {
        const char* name;
        MathVec2 q[4];
        size_t triangles;
    } cases[] = {
        {"small quad inside", {{3700, -3700}, {3800, -3700}, {3800, -3800}, {3700, -3800}}, 1},
        {"quad across the diagonal", {{4500, -4500}, {4700, -4500}, {4700, -4700}, {4500, -4700}}, 2},
        {"quad around the chunk", {{3000, -3000}, {6200, -3000}, {6200, -6200}, {3000, -6200}}, 2},
        {"quad off the map", {{-900, 900}, {-800, 900}, {-800, 800}, {-900, 800}}, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        TrnQueryGeoQuad(map.t, k.q, &o.geoset, &o.signature, &o.changed);
        size_t inChunk = 0;
        for (const TqTriangle& t : Collected())
            inChunk += t[0].x >= 3072 && t[1].x >= 3072 && t[2].x >= 3072 && t[0].y <= -3072 &&
                       t[1].y <= -3072 && t[2].y <= -3072;
        EXPECT_EQ(inChunk, k.triangles);
        EXPECT_EQ(o.geoset != nullptr, !Collected().empty());
        ExpectDrawn(map);
    }
}

// Cells of chunks without records under a wide circle reach the vertex cap: the overlay stops at 16,383
// vertices with one Error line.
TEST(TrnOverlay, VertexCapHolds) {
    TqTerrain map(3, 3, [](unsigned, unsigned) { return 0.0f; });
    map.Settle({TQ_CHUNK * 1.5f, -TQ_CHUNK * 1.5f, -400});
    TrnDestroyRect(map.t, {0, 0, 3, 3});
    Overlay o;
    MapLogCapture log;
    TrnQueryGeoCircle(map.t, {TQ_CHUNK * 1.5f, -TQ_CHUNK * 1.5f, 4000}, &o.geoset, &o.signature, &o.changed);
    EXPECT_EQ(TrnGeoVertices().Count(), 16383u);
    EXPECT_NE(o.geoset, nullptr);
    EXPECT_EQ(log.Count(LOG_ERROR, "TrnQueryGeo"), 1u);
}

TEST(TrnOverlay, SequentialIndices) {
    for (unsigned count : {1u, 3u, 16383u}) {
        uint16_t* indices = TrnGeoBuildIndices(count);
        for (unsigned i = 0; i < count; ++i) ASSERT_EQ(indices[i], i);
        if (count % 2) EXPECT_EQ(indices[count], 0);
        MemFree(indices);
    }
}
