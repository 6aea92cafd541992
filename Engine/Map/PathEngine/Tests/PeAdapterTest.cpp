// PeAdapterTest.cpp: the adapter over an in-memory library whose mesh is a room 0..1000 square with a wall
// from (500, 0) up to (500, 600): loading, refusals and the error handler, the agent shape, altitudes,
// paths and walks; and the adapter without the library.
#include "Engine/Map/Map.h"
#include "Engine/Map/PathEngine/Pe.h"
#include "Engine/Map/PathEngine/PeLibrary.h"
#include "Engine/Map/Tests/MapLogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

// What the library double was asked to do. It lives outside the root, so it can still be read
// after the root has deleted itself.
struct LibraryLog {
    std::vector<int32_t> shape;
    std::vector<std::string> calls;
    unsigned released = 0;
};
LibraryLog s_log;
// The answer of PeOpenLibrary below: null plays a platform without the library, Entry one that has
// it.
FPeEntry s_entry = nullptr;

struct Edge {
    int32_t x0, y0, x1, y1;
};
// The room's walls; the floor (y = 0) is met by a move along it as well.
constexpr Edge EDGES[] = {
    {0, 0, 1000, 0}, {1000, 0, 1000, 1000}, {1000, 1000, 0, 1000}, {0, 1000, 0, 0}, {500, 0, 500, 600}};

// The sign tells on which side of the directed line through e the point lies; 0 is on the line.
// For the wall (500, 0) to (500, 600), the point (300, 300) gives 120000 and (700, 500) gives
// -120000.
int64_t Side(const Edge& e, int64_t x, int64_t y) {
    return (int64_t(e.x1) - e.x0) * (y - e.y0) - (int64_t(e.y1) - e.y0) * (x - e.x0);
}

// Made with new for each hit and freed by its own Destroy, so the adapter has to call that once
// per report.
class Collision final : public IPeCollision {
public:
    explicit Collision(Edge edge) : m_edge(edge) {}
    void BlockingEdge(int32_t coords[4]) const override {
        coords[0] = m_edge.x0, coords[1] = m_edge.y0, coords[2] = m_edge.x1, coords[3] = m_edge.y1;
    }
    void Destroy() override { delete this; }

private:
    Edge m_edge;
};

// Positions points into the vector held here, so the pointer is good only until Destroy.
class Path final : public IPePath {
public:
    explicit Path(std::vector<PeLibPosition> positions) : m_positions(std::move(positions)) {}
    unsigned Size() const override { return unsigned(m_positions.size()); }
    const PeLibPosition* Positions() const override { return m_positions.data(); }
    void Destroy() override { delete this; }

private:
    std::vector<PeLibPosition> m_positions;
};

class Mesh final : public IPeMesh {
public:
    void PrepareCollision(const IPeShape*, const char* const* options) override {
        // The text differs when options are passed, so the test's list of calls also proves that
        // the adapter passes none.
        s_log.calls.push_back(options ? "collision with options" : "collision");
    }
    void PreparePaths(const IPeShape*, const char* const* options) override {
        s_log.calls.push_back(options ? "paths with options" : "paths");
    }
    PeLibPosition PositionOf(const int32_t p[3]) const override {
        // The borders count as on the mesh. The third coordinate must be exactly the one the
        // adapter sends; with another value no point would be found.
        const bool on = p[0] >= 0 && p[0] <= 1000 && p[1] >= 0 && p[1] <= 1000 && p[2] == 50000;
        return {p[0], p[1], on ? 0 : -1};
    }
    float HeightAt(const PeLibPosition&) const override { return 25; }
    IPeCollision* FirstCollision(const IPeShape*, const void*, const PeLibPosition& from, int32_t x,
                                 int32_t y) const override {
        // Both ends on the floor's line give 0 for its side test, so the loop below would miss
        // this contact.
        if (from.y == 0 && y == 0 && x != from.x) return new Collision(EDGES[0]);
        // Reports the first match in array order, not the nearest one, so a test move should cross
        // a single wall.
        for (const Edge& e : EDGES) {
            const int64_t a = Side(e, from.x, from.y), b = Side(e, x, y);
            // A start on the line is no hit, but an end on it is. This lets a slide from (500,
            // 400) to (500, 600) run along the wall it has just met.
            if (!((a < 0 && b >= 0) || (a > 0 && b <= 0))) continue;
            // The crossing must lie on the edge: its ends on either side of the move's line.
            const Edge move = {from.x, from.y, x, y};
            // For the move (300, 300) to (700, 500) the wall's ends give -160000 and 80000. The
            // signs differ, so the wall is hit.
            const int64_t c = Side(move, e.x0, e.y0), d = Side(move, e.x1, e.y1);
            if ((c < 0 && d < 0) || (c > 0 && d > 0)) continue;
            return new Collision(e);
        }
        return nullptr;
    }
    IPePath* ShortestPath(const IPeShape*, const void*, const PeLibPosition& from,
                          const PeLibPosition& to) const override {
        // Looks only at the two x values: ends on different sides of 500 get a way round the
        // wall's upper end through (500, 620), whatever their y. An x of exactly 500 counts as the
        // right side.
        const bool across = (from.x < 500) != (to.x < 500);
        if (across) return new Path({from, {500, 620, 0}, to});
        return new Path({from, to});
    }
};

// Owns the shapes and the mesh it hands out, so deleting itself in Release frees them too. The
// handler is only borrowed from the holder.
class Root final : public IPeRoot {
public:
    explicit Root(IPeErrorHandler* handler) : m_handler(handler) {}
    IPeShape* MakeShape(unsigned count, const int32_t* coords) override {
        // Each vertex is an x, y pair, so 6 vertices are 12 numbers.
        s_log.shape.assign(coords, coords + 2 * count);
        m_shapes.push_back(std::make_unique<IPeShape>());
        return m_shapes.back().get();
    }
    IPeMesh* LoadMesh(const char* format, const char* data, uint32_t bytes,
                      const char* const* options) override {
        s_log.calls.push_back(std::string("load ") + format + (options ? " with options" : ""));
        // Compares exactly the given number of bytes, without relying on a terminator. Other
        // content is reported to the handler before null is returned, which lets a test follow the
        // complaint into the log.
        if (std::string(data, bytes) != "room") {
            m_handler->Handle("MeshLoad", "not a mesh", nullptr);
            return nullptr;
        }
        m_mesh = std::make_unique<Mesh>();
        return m_mesh.get();
    }
    void Release() override {
        ++s_log.released;
        delete this;
    }

private:
    IPeErrorHandler* m_handler;
    std::vector<std::unique_ptr<IPeShape>> m_shapes;
    std::unique_ptr<Mesh> m_mesh;
};

IPeRoot* Entry(IPeErrorHandler* handler) {
    return new Root(handler);
}

// Lets a unique_ptr end a holder through PeDestroy, so the root is released even when a test stops
// early.
struct HolderFree {
    void operator()(PeHolder* h) const { PeDestroy(h); }
};
using Holder = std::unique_ptr<PeHolder, HolderFree>;

// Starts each test with an empty log and the library present. A test that wants no library clears
// s_entry before it creates a holder.
class PeAdapterTest : public testing::Test {
protected:
    void SetUp() override {
        s_log = {};
        s_entry = Entry;
    }
    void TearDown() override { s_entry = nullptr; }

    static std::vector<MapPoint> Walk(const PeHolder* h, MapPoint from, MathVec2 delta, uint32_t stop) {
        MapPoint points[4];
        // A value no walk returns, so a PeWalk that left count unwritten on an early return would
        // show up.
        unsigned count = 99;
        PeWalk(h, from, delta, stop, 4, &count, points);
        return {points, points + count};
    }
    // maxCount must not exceed 4, the size of the buffer. The distance passed on is arbitrary,
    // since the adapter ignores it.
    static std::vector<MapPoint> Find(const PeHolder* h, MapPoint from, MapPoint to, unsigned maxCount = 4) {
        MapPoint points[4];
        unsigned count = 99;
        PeFindPath(h, from, to, 1e6f, maxCount, &count, points);
        return {points, points + count};
    }
};

MapPoint P(float x, float y) {
    return {x, y, 0, 0};
}

void ExpectPoints(const std::vector<MapPoint>& points, const std::vector<MathVec2>& expected) {
    // Has to stop the helper on a mismatch, because the loop indexes expected by the size of
    // points.
    ASSERT_EQ(points.size(), expected.size());
    for (size_t i = 0; i < points.size(); ++i) {
        // Exact comparison is right here: the adapter's points are whole numbers converted to
        // float.
        EXPECT_EQ(points[i].x, expected[i].x) << i;
        EXPECT_EQ(points[i].y, expected[i].y) << i;
        EXPECT_EQ(points[i].plane, 0u);
        EXPECT_EQ(points[i].trapezoid, 0u);
    }
}

TEST_F(PeAdapterTest, WithoutTheLibraryThereIsNeverAMesh) {
    s_entry = nullptr;
    // Real bytes without a library still give a holder, unlike bytes the library refuses.
    Holder holders[] = {Holder(PeCreate()), Holder(PeLoad(4, "room"))};
    for (const Holder& h : holders) {
        ASSERT_TRUE(h);
        EXPECT_EQ(PeIsLoaded(h.get()), 0u);
        // Starts away from 0, so the check below proves that the query writes the altitude even
        // when it fails.
        float altitude = 7;
        EXPECT_EQ(PeQueryAltitude(h.get(), P(100, 100), &altitude), 0u);
        EXPECT_EQ(altitude, 0);
        EXPECT_TRUE(Walk(h.get(), P(100, 100), {50, 0}, 1).empty());
        EXPECT_TRUE(Find(h.get(), P(100, 100), P(200, 100)).empty());
    }
    EXPECT_TRUE(s_log.calls.empty());
}

TEST_F(PeAdapterTest, LoadsTheMeshPreparedForTheAgentShapeOrRefusesIt) {
    {
        // The inner scope destroys the holder before the release count is read.
        const Holder h(PeLoad(4, "room"));
        ASSERT_TRUE(h);
        EXPECT_EQ(PeIsLoaded(h.get()), 1u);
        EXPECT_EQ(s_log.shape, (std::vector<int32_t>{0, 10, 10, 3, 10, -3, 0, -10, -10, -3, -10, 3}));
        EXPECT_EQ(s_log.calls, (std::vector<std::string>{"load tok", "collision", "paths"}));
    }
    EXPECT_EQ(s_log.released, 1u);
    // An empty chunk: the library, no mesh.
    {
        const Holder h(PeLoad(0, nullptr));
        ASSERT_TRUE(h);
        EXPECT_EQ(PeIsLoaded(h.get()), 0u);
    }
    // Refused bytes: no holder; the library's complaint reaches the log.
    MapLogCapture log;
    // The two holders above have each released a root, so the count starts again for the refused
    // load.
    s_log.released = 0;
    EXPECT_EQ(PeLoad(5, "house"), nullptr);
    EXPECT_EQ(log.Count(LOG_ERROR, "Path error (MeshLoad): not a mesh"), 1u);
    // No holder came back, so PeLoad itself must have released the root.
    EXPECT_EQ(s_log.released, 1u);
}

TEST_F(PeAdapterTest, AnswersAltitudesAndPathsFromTheMesh) {
    const Holder h(PeLoad(4, "room"));
    ASSERT_TRUE(h);
    float altitude = 0;
    // The point is looked up at (300, 201). The mesh's constant height of 25 comes back negated.
    EXPECT_EQ(PeQueryAltitude(h.get(), P(300.4f, 200.6f), &altitude), 1u);
    EXPECT_EQ(altitude, -25);
    EXPECT_EQ(PeQueryAltitude(h.get(), P(1200, 5), &altitude), 0u);
    EXPECT_EQ(altitude, 0);
    // NaN is turned away before rounding and never reaches the mesh.
    EXPECT_EQ(PeQueryAltitude(h.get(), P(NAN, 5), &altitude), 0u);

    // The start comes back rounded, 100.5 becoming 101, and the way round the wall adds the middle
    // point.
    ExpectPoints(Find(h.get(), P(100.4f, 100.5f), P(900, 100)), {{100, 101}, {500, 620}, {900, 100}});
    // With room for two points the destination is the one left out.
    ExpectPoints(Find(h.get(), P(100, 100), P(900, 100), 2), {{100, 100}, {500, 620}});
    ExpectPoints(Find(h.get(), P(100, 100), P(200, 100)), {{100, 100}, {200, 100}});
    // Either end off the mesh: nothing.
    EXPECT_TRUE(Find(h.get(), P(100, 100), P(1100, 100)).empty());
    EXPECT_TRUE(Find(h.get(), P(-5, 100), P(200, 100)).empty());
}

TEST_F(PeAdapterTest, WalksStopAtWallsOrSlideAlongThem) {
    const Holder h(PeLoad(4, "room"));
    ASSERT_TRUE(h);
    // stop is passed as the flags of PeWalk: 1 ends the walk at the first contact, 0 lets it
    // slide. An empty expected list means that no point is reported.
    struct Case {
        const char* name;
        MapPoint from;
        MathVec2 delta;
        uint32_t stop;
        std::vector<MathVec2> expected;
    } cases[] = {
        {"free: the rounded end", P(100.4f, 100), {50.3f, 0}, 0, {{150, 100}}},
        {"into the wall, stopping", P(300, 300), {400, 200}, 1, {{500, 400}}},
        {"into the wall, sliding", P(300, 300), {400, 200}, 0, {{500, 400}, {500, 600}}},
        {"along a parallel wall: the start", P(300, 0), {100, 0}, 1, {{300, 0}}},
        {"off the mesh", P(-300, 0), {100, 0}, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ExpectPoints(Walk(h.get(), c.from, c.delta, c.stop), c.expected);
    }
}

} // namespace

// Stands outside the unnamed namespace because the adapter links to it by name. A program can hold
// only one definition, so PeStandIn.cpp cannot be linked in beside it.
FPeEntry PeOpenLibrary() {
    return s_entry;
}
