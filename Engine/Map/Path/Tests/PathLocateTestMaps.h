// PathLocateTestMaps.h: path data for the query tests, built from wall segments by the real builder and
// writer and read back by the import: rooms, a ground with a deck beside or over it, random walls and mazes.
#pragma once

#include "Engine/Map/Map.h"
#include "Engine/Map/Path/Path.h"
#include "Engine/Map/Path/PathData.h"
#include "Engine/Map/Path/PathOutput.h"
#include "Engine/Map/Path/Tests/PathTestSupport.h"
#include "Engine/Map/Services/MsChunk.h"

#include <cmath>
#include <memory>
#include <random>
#include <utility>
#include <vector>

inline PathSegment PathTestSeg(double ax, double ay, double bx, double by, int16_t portal = -1) {
    PathDPoint a = {ax, ay}, b = {bx, by};
    if (b.y > a.y || (b.y == a.y && b.x >= a.x)) std::swap(a, b);
    return {a, b, {b.x - a.x, b.y - a.y}, 0, portal};
}

struct PathTestPlane {
    uint16_t map = 0;
    std::vector<PathSegment> segments;
    std::vector<PathPortalEntry> portals;
    std::vector<PathSeedPoint> seeds;
};

struct PathTestFree {
    void operator()(PathState* p) const { PathDestroy(p); }
};
using PathTestState = std::unique_ptr<PathState, PathTestFree>;

// The planes built in order into one maps chunk and imported; null when a plane fails.
inline PathTestState PathTestBuild(const std::vector<PathTestPlane>& planes) {
    PathPortalPairTable pairs;
    TArray<uint8_t> maps;
    const uint32_t count = uint32_t(planes.size());
    maps.Add((const uint8_t*)&count, 4);
    for (const PathTestPlane& p : planes)
        if (!PathBuildMap(MAP_STAGE_BLOAT, p.map, uint32_t(p.segments.size()), p.segments.data(),
                          uint32_t(p.portals.size()), p.portals.data(), uint32_t(p.seeds.size()),
                          p.seeds.data(), nullptr, &pairs, &maps))
            return nullptr;
    const std::vector<uint8_t> strip = PwWriteStrip({1, {{100, 100}}, 0});
    std::vector<uint16_t> propIds(planes.size(), 42);
    const PathObstacleGrid grid;
    TArray<uint8_t> out;
    if (!PathConvert(unsigned(strip.size()), strip.data(), maps, unsigned(propIds.size()), propIds.data(),
                     grid, &out))
        return nullptr;
    return PathTestState(PathCreateFromData(PATH_TEST_MAP_ID, out.Count(), out.Ptr(), nullptr));
}

inline void PathTestRoom(std::vector<PathSegment>* out, double x0, double y0, double x1, double y1) {
    out->push_back(PathTestSeg(x0, y0, x1, y0));
    out->push_back(PathTestSeg(x0, y1, x1, y1));
    out->push_back(PathTestSeg(x0, y0, x0, y1));
    out->push_back(PathTestSeg(x1, y0, x1, y1));
}

// A square room of side size with a seed at (100, 100).
inline PathTestPlane PathTestRoomPlane(double size) {
    PathTestPlane p;
    PathTestRoom(&p.segments, 0, 0, size, size);
    p.seeds = {{100, 100, 0}};
    return p;
}

// The ground: a room 0..3000 x 0..1000 around a closed block 1000..1100 x 400..600 whose west face is the
// crossing onto plane 1: a deck 1000..2000 x 400..600 over the ground, entered and left through its west end.
inline std::vector<PathTestPlane> PathTestGroundAndDeck() {
    PathTestPlane ground;
    PathTestRoom(&ground.segments, 0, 0, 3000, 1000);
    PathTestRoom(&ground.segments, 1000, 400, 1100, 600);
    ground.segments[6].portal = 0;
    ground.portals = {{0, 1, 7, 1, {0, 0}}};
    ground.seeds = {{100, 100, 0}};
    PathTestPlane deck;
    deck.map = 1;
    PathTestRoom(&deck.segments, 1000, 400, 2000, 600);
    deck.segments[2].portal = 0;
    deck.portals = {{1, 0, 7, 2, {0, 0}}};
    deck.seeds = {{1500, 500, 1}};
    for (PathSegment& s : deck.segments) s.map = 1;
    return {ground, deck};
}

// A room of cells x cells squares of side cell whose walls form a perfect maze (every cell reachable, one
// way between any two), from seed.
inline PathTestPlane PathTestMaze(unsigned cells, double cell, uint32_t seed) {
    std::mt19937 random(seed);
    const unsigned n = cells;
    // Walls: east of (x, y) and north of (x, y); all present at first.
    std::vector<char> east(n * n, 1), north(n * n, 1), seen(n * n, 0);
    std::vector<unsigned> stack = {0};
    seen[0] = 1;
    while (!stack.empty()) {
        const unsigned c = stack.back(), x = c % n, y = c / n;
        unsigned options[4], count = 0;
        if (x + 1 < n && !seen[c + 1]) options[count++] = 0;
        if (x > 0 && !seen[c - 1]) options[count++] = 1;
        if (y + 1 < n && !seen[c + n]) options[count++] = 2;
        if (y > 0 && !seen[c - n]) options[count++] = 3;
        if (!count) {
            stack.pop_back();
            continue;
        }
        const unsigned o = options[random() % count];
        const unsigned next = o == 0 ? c + 1 : o == 1 ? c - 1 : o == 2 ? c + n : c - n;
        if (o == 0) east[c] = 0;
        if (o == 1) east[c - 1] = 0;
        if (o == 2) north[c] = 0;
        if (o == 3) north[c - n] = 0;
        seen[next] = 1;
        stack.push_back(next);
    }
    // The inner corners are moved a little so that no wall is exactly horizontal: the builder links the
    // trapezoids above and below an exactly horizontal wall across it.
    std::uniform_real_distribution<double> jitter(-0.1 * cell, 0.1 * cell);
    std::vector<PathDPoint> corner((n + 1) * (n + 1));
    for (unsigned y = 0; y <= n; ++y)
        for (unsigned x = 0; x <= n; ++x) {
            const bool inner = x > 0 && x < n && y > 0 && y < n;
            corner[y * (n + 1) + x] = {x * cell + (inner ? jitter(random) : 0),
                                       y * cell + (inner ? jitter(random) : 0)};
        }
    auto at = [&](unsigned x, unsigned y) { return corner[y * (n + 1) + x]; };
    PathTestPlane p;
    for (unsigned i = 0; i < n; ++i) {
        // The border, cut at every corner (the inner walls end on it).
        const PathDPoint south0 = at(i, 0), south1 = at(i + 1, 0), north0 = at(i, n), north1 = at(i + 1, n);
        const PathDPoint west0 = at(0, i), west1 = at(0, i + 1), east0 = at(n, i), east1 = at(n, i + 1);
        p.segments.push_back(PathTestSeg(south0.x, south0.y, south1.x, south1.y));
        p.segments.push_back(PathTestSeg(north0.x, north0.y, north1.x, north1.y));
        p.segments.push_back(PathTestSeg(west0.x, west0.y, west1.x, west1.y));
        p.segments.push_back(PathTestSeg(east0.x, east0.y, east1.x, east1.y));
    }
    for (unsigned y = 0; y < n; ++y)
        for (unsigned x = 0; x < n; ++x) {
            const unsigned c = y * n + x;
            if (x + 1 < n && east[c]) {
                const PathDPoint a = at(x + 1, y), b = at(x + 1, y + 1);
                p.segments.push_back(PathTestSeg(a.x, a.y, b.x, b.y));
            }
            if (y + 1 < n && north[c]) {
                const PathDPoint a = at(x, y + 1), b = at(x + 1, y + 1);
                p.segments.push_back(PathTestSeg(a.x, a.y, b.x, b.y));
            }
        }
    p.seeds = {{cell / 2, cell / 2, 0}};
    return p;
}

// A room of cells x cells squares of side cell with one short slanted wall inside some cells (free-standing,
// so every part of the room stays reachable).
inline PathTestPlane PathTestScatter(unsigned cells, double cell, uint32_t seed) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> at(0.15, 0.85);
    PathTestPlane p;
    PathTestRoom(&p.segments, 0, 0, cells * cell, cells * cell);
    for (unsigned y = 0; y < cells; ++y)
        for (unsigned x = 0; x < cells; ++x) {
            if (random() % 3 == 0) continue;
            const double ax = (x + at(random)) * cell, ay = (y + at(random)) * cell;
            const double bx = (x + at(random)) * cell, by = (y + at(random)) * cell;
            if (ax == bx && ay == by) continue;
            p.segments.push_back(PathTestSeg(ax, ay, bx, by));
        }
    p.seeds = {{cell * 0.05, cell * 0.05, 0}};
    return p;
}

inline MapPoint PathTestPoint(float x, float y, uint32_t plane = 0) {
    return {x, y, plane, 0};
}

// True when segment p0-p1 passes through segment q0-q1 (touching or running along it is no crossing).
inline bool PathTestCrosses(MathVec2 p0, MathVec2 p1, MathVec2 q0, MathVec2 q1) {
    auto side = [](MathVec2 a, MathVec2 b, MathVec2 c) {
        const double k = double(b.x - a.x) * (c.y - a.y) - double(b.y - a.y) * (c.x - a.x);
        const double scale = std::hypot(double(b.x - a.x), double(b.y - a.y));
        return scale == 0 ? 0 : std::fabs(k) / scale < 0.02 ? 0 : k > 0 ? 1 : -1;
    };
    return side(p0, p1, q0) * side(p0, p1, q1) < 0 && side(q0, q1, p0) * side(q0, q1, p1) < 0;
}
