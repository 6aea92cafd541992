// PathBuilderLocal.h: the builder's state, shared by its decomposition and its portal and output steps.
#pragma once

#include "Engine/Map/Path/PathBuilder.h"

#include "Base/Rtl/Hash.h"
#include "Base/Rtl/Pool.h"

#include <cmath>
#include <limits>
#include <unordered_map>
#include <vector>

using namespace IPath::IBuild;

constexpr double EPS = 0.01;
constexpr double INF = std::numeric_limits<double>::infinity();

struct VertexKey {
    double x, y;
    bool operator==(const VertexKey& o) const { return x == o.x && y == o.y; }
};
struct VertexHash {
    size_t operator()(const VertexKey& k) const { return HashData(&k, sizeof k); }
};

enum { SIDE_LEFT = 0, SIDE_RIGHT = 1 };

struct PathPortalDef {
    uint16_t targetMap, id;
    uint8_t sides;
    // SIDE_LEFT: trapezoids whose right side is the portal; SIDE_RIGHT: whose left side is. Once finished,
    // count and first describe the definition's run of the plane's portal trapezoid list.
    std::vector<Trapezoid*> tags[2];
    uint32_t count, first;
};

struct CPathBuilder {
    uint16_t mapIndex = 0;
    QueryNodeContainer* root = nullptr;
    // Why pools: trapezoids, nodes and subsegments point at each other, so they must never move, and a
    // maze of a million walls makes millions of them; chunks that double keep the allocations few.
    TPool<QueryNodeContainer> nodes;
    TPool<Trapezoid> trapezoids;
    uint32_t liveNodes = 0, liveTrapezoids = 0;
    uint32_t madeTrapezoids = 0; // ever made, replaced ones included
    Trapezoid* first = nullptr;
    Trapezoid* last = nullptr;
    TPool<Subsegment> subsegments;
    std::vector<PathDPoint> vertices;
    std::unordered_map<VertexKey, uint32_t, VertexHash> vertexIndex;
    std::vector<PathSeedPoint> seeds;
    TArray<PathCutPoint> cuts;
    uint32_t markStamp = 0, visitStamp = 0;
    PathPortalPairTable* pairs = nullptr;
    std::vector<PathPortalDef> portals;
    std::vector<Trapezoid*> portalTrapezoids;
    bool failed = false;
    // Scratch of one insertion, kept to spare an allocation per segment.
    std::vector<Trapezoid*> scratchRun, scratchLeft, scratchRight;
    std::vector<PathDPoint> scratchPoints;
};

// A point snapped to the vertex grid of 0.01.
// Why + 0.0: a point just below zero truncates to -0, which equals +0 but hashes apart, so one point could
// be stored as two vertices; the sum is +0.
inline VertexKey PathVertexKey(const PathDPoint& p) {
    return {std::trunc(p.x / EPS) * EPS + 0.0, std::trunc(p.y / EPS) * EPS + 0.0};
}

// Cuts t horizontally at v (its sink becomes a Y node); returns the upper and lower pieces.
void PathBuilderCut(CPathBuilder* b, Trapezoid* t, const PathDPoint& v, Trapezoid** upper, Trapezoid** lower);
void PathBuilderAddVertex(CPathBuilder* b, const PathDPoint& p);
// Builds the plane's portal definitions, trims them against the planes built before, tags and finishes them.
void PathBuilderAddPortals(CPathBuilder* b, uint32_t entryCount, const PathPortalEntry* entries);
