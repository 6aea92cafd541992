// PathLocateTestMaps.h: path data for the query tests, built from wall segments by the real builder and
// writer and read back by the import: rooms, a ground with a deck beside or over it, random walls and mazes.
#pragma once

#include "Engine/Map/Map.h"
#include "Engine/Map/Path/Path.h"
#include "Engine/Map/Path/PathData.h"
#include "Engine/Map/Path/PathOutput.h"
#include "Engine/Map/Path/Tests/PathTestSupport.h"
#include "Engine/Map/Services/MsChunk.h"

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

// The ground: a room 0..3000 x 0..1000; plane 1: a deck 1000..2000 x 400..600 over it, entered from the
// ground through its west end x = 1000 (a one-sided crossing inside the ground) and left the same way.
inline std::vector<PathTestPlane> PathTestGroundAndDeck() {
    PathTestPlane ground;
    PathTestRoom(&ground.segments, 0, 0, 3000, 1000);
    ground.segments.push_back(PathTestSeg(1000, 600, 1000, 400, 0));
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
    PathTestPlane p;
    const double size = n * cell;
    PathTestRoom(&p.segments, 0, 0, size, size);
    for (unsigned y = 0; y < n; ++y)
        for (unsigned x = 0; x < n; ++x) {
            const unsigned c = y * n + x;
            if (x + 1 < n && east[c])
                p.segments.push_back(PathTestSeg((x + 1) * cell, y * cell, (x + 1) * cell, (y + 1) * cell));
            if (y + 1 < n && north[c])
                p.segments.push_back(PathTestSeg(x * cell, (y + 1) * cell, (x + 1) * cell, (y + 1) * cell));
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
