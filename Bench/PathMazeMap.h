// PathMazeMap.h: the maze-and-hills map the path benchmarks share. n x n height samples 96 units apart
// (centred on the origin) of rolling hills with a steep mound in about a third of the maze's cells, and over
// them a maze of collision walls whose corners are partly moved, so that some walls are slanted and some run
// exactly along the axes. Made by the path bloat as a map load makes it, then imported. The peers get the
// ground plane's segments the bloat built from: the terrain's walls and the collision walls.
#pragma once

#include "Bench/PerfectMaze.h"
#include "Engine/Map/Path/Path.h"
#include "Engine/Map/Path/PathBloat.h"
#include "Engine/Map/Path/PathWalkable.h"
#include "Tools/Path/PwPath.h"

#include <cmath>
#include <memory>
#include <random>
#include <vector>

struct PathMazeMap {
    unsigned samples = 0;
    MathRect rect = {};
    std::vector<float> heights;    // on the terrain's downward axis: more negative is higher
    std::vector<PathPoint> points; // the walls: two points each, the second ending the polyline
    MathVec2 seed = {};            // the ground's seed, in the maze's middle cell
    std::vector<uint8_t> strip;    // the stripped payload naming the seed
    uint16_t groundProp = 0;

    PathBloatInput Input() const {
        PathBloatInput in;
        in.rect = rect;
        in.samplesX = in.samplesY = samples;
        in.heights = heights.data();
        in.pointCount = unsigned(points.size());
        in.points = points.data();
        in.propCount = 1;
        in.props = &groundProp;
        return in;
    }
};

constexpr unsigned PATH_MAZE_CELL = 32;   // terrain cells per maze cell
constexpr unsigned PATH_MAZE_MARGIN = 16; // terrain cells between the map's edge and the maze

inline PathMazeMap PathMazeMapMake(unsigned samples) {
    PathMazeMap m;
    m.samples = samples;
    const float half = PATH_CELL * float(samples) / 2;
    m.rect = {-half, -half, half, half};
    const unsigned n = (samples - 2 * PATH_MAZE_MARGIN) / PATH_MAZE_CELL; // maze cells per side
    const float cell = PATH_CELL * PATH_MAZE_CELL;
    const float west = m.rect.x0 + PATH_CELL * PATH_MAZE_MARGIN;
    const float south = m.rect.y0 + PATH_CELL * PATH_MAZE_MARGIN;
    const unsigned middle = n / 2;
    m.seed = {west + (float(middle) + 0.5f) * cell + PATH_CELL / 2,
              south + (float(middle) + 0.5f) * cell + PATH_CELL / 2};
    m.strip = PwWriteStrip({1, {{m.seed.x, m.seed.y}}, 0});
    std::mt19937 random(64);

    // Hills of a few degrees everywhere.
    m.heights.resize(size_t(samples) * samples);
    for (unsigned y = 0; y < samples; ++y)
        for (unsigned x = 0; x < samples; ++x) {
            const float wx = m.rect.x0 + PATH_CELL * float(x), wy = m.rect.y1 - PATH_CELL * float(y);
            m.heights[size_t(y) * samples + x] = -300.0f - 120.0f * sinf(wx / 2200.0f) * cosf(wy / 1900.0f) -
                                                 50.0f * sinf(wx / 700.0f + wy / 900.0f);
        }
    // Steep round mounds well inside maze cells (so that their walls meet no maze wall), none in the seed's.
    for (unsigned my = 0; my < n; ++my)
        for (unsigned mx = 0; mx < n; ++mx) {
            if (random() % 3 != 0 || (mx == middle && my == middle)) continue;
            const float cx = west + (float(mx) + 0.5f) * cell + float(int(random() % 7) - 3) * PATH_CELL;
            const float cy = south + (float(my) + 0.5f) * cell + float(int(random() % 7) - 3) * PATH_CELL;
            const float r = PATH_CELL * float(3 + random() % 3);
            const int sx = int((cx - m.rect.x0) / PATH_CELL), sy = int((m.rect.y1 - cy) / PATH_CELL);
            const int reach = int(4 * r / PATH_CELL);
            for (int y = sy - reach; y <= sy + reach; ++y)
                for (int x = sx - reach; x <= sx + reach; ++x) {
                    const float dx = m.rect.x0 + PATH_CELL * float(x) - cx,
                                dy = m.rect.y1 - PATH_CELL * float(y) - cy;
                    m.heights[size_t(y) * samples + unsigned(x)] -=
                        1500.0f * expf(-(dx * dx + dy * dy) / (r * r));
                }
        }

    // A perfect maze (a depth-first spanning tree of the cells), then a fifth of its inner walls taken out so
    // that ways have loops. east[c]: wall east of cell c; north[c] likewise.
    PerfectMaze maze = MakePerfectMaze(n, random);
    std::vector<uint8_t>& east = maze.east;
    std::vector<uint8_t>& north = maze.north;
    for (unsigned c = 0; c < n * n; ++c) {
        if (east[c] && random() % 5 == 0) east[c] = 0;
        if (north[c] && random() % 5 == 0) north[c] = 0;
    }
    // Half the inner corners moved by up to 3 terrain cells: a wall between two corners left in place runs
    // along an axis, the others are slanted.
    std::vector<MathVec2> corner(size_t(n + 1) * (n + 1));
    for (unsigned y = 0; y <= n; ++y)
        for (unsigned x = 0; x <= n; ++x) {
            MathVec2 p = {west + float(x) * cell, south + float(y) * cell};
            if (x > 0 && x < n && y > 0 && y < n && random() % 2) {
                p.x += float(int(random() % 7) - 3) * PATH_CELL;
                p.y += float(int(random() % 7) - 3) * PATH_CELL;
            }
            corner[size_t(y) * (n + 1) + x] = p;
        }
    const auto at = [&](unsigned x, unsigned y) { return corner[size_t(y) * (n + 1) + x]; };
    const auto wall = [&](MathVec2 a, MathVec2 b) {
        m.points.push_back({a.x, a.y, 0, 0, 0, 0, 0});
        m.points.push_back({b.x, b.y, 0, 0, PATH_POINT_END, 0, 0});
    };
    for (unsigned i = 0; i < n; ++i) {
        wall(at(i, 0), at(i + 1, 0));
        wall(at(i, n), at(i + 1, n));
        wall(at(0, i), at(0, i + 1));
        wall(at(n, i), at(n, i + 1));
    }
    for (unsigned y = 0; y < n; ++y)
        for (unsigned x = 0; x < n; ++x) {
            const unsigned c = y * n + x;
            if (x + 1 < n && east[c]) wall(at(x + 1, y), at(x + 1, y + 1));
            if (y + 1 < n && north[c]) wall(at(x, y + 1), at(x + 1, y + 1));
        }
    return m;
}

// The ground plane's segments as the bloat gathers them: the terrain's walls (shuffled), then the walls.
inline std::vector<PathSegment> PathMazeSegments(const PathMazeMap& m) {
    const PathBloatInput in = m.Input();
    PathFloodInput flood;
    flood.slopeMode = in.slopeMode;
    flood.flood = in.headerWord & 1;
    flood.samplesX = flood.samplesY = m.samples;
    flood.heights = m.heights.data();
    flood.corner = {m.rect.x0, m.rect.y1};
    flood.seedCount = 1;
    flood.seeds = &m.seed;
    TArray<PathSegment> segments;
    TArray<PathPortalEntry> portals;
    TArray<PathSeedPoint> seeds;
    if (!PathFloodTerrain(flood, &segments) ||
        !PathAddPropSegments(unsigned(m.points.size()), m.points.data(), &segments, &portals, &seeds))
        return {};
    return {segments.Ptr(), segments.Ptr() + segments.Count()};
}

struct PathMazeFree {
    void operator()(PathState* p) const { PathDestroy(p); }
};
using PathMazeState = std::unique_ptr<PathState, PathMazeFree>;

// The map bloated and imported; null when either step refused it.
inline PathMazeState PathMazeImport(const PathMazeMap& m) {
    TArray<uint8_t> bloated;
    if (!PathBloatBuild(m.Input(), unsigned(m.strip.size()), m.strip.data(), nullptr, &bloated))
        return nullptr;
    const uint32_t id[4] = {64, 0, 0, 1};
    return PathMazeState(PathCreateFromData(id, bloated.Count(), bloated.Ptr(), nullptr));
}
