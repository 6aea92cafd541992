// MapOccluder.h: the map's occluders, large quads behind which nothing needs drawing, kept in a ball tree
// over their centres so that the ones near the camera are found without a scan. The game thread.
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Rtl/RtlMath.h"

#include <cstdint>
#include <vector>

constexpr uint32_t OCC_SIGNATURE = 0x46554342;
constexpr uint32_t OCC_VERSION = 1;
constexpr unsigned OCC_POINTS = 4;         // the graphics core turns four points into an occluder's planes
constexpr float OCC_NEAR_RANGE = 20000.0f; // world units from the camera

struct Occluder {
    uint32_t id;
    TArray<MathVec3> points;
    MathVec3 centre; // the mean of the points
};

struct OccNode {
    int32_t slot[2] = {-1, -1};  // occluder indices; -1 while empty
    float radius[2] = {0, 0};    // bounds the distance from the slot's centre to every centre below it
    int32_t child[2] = {-1, -1}; // node indices
    MathVec3 centre[2] = {};     // the slots' centres, kept here so that a query stays within the tree
};

struct OccFrame {
    int32_t node;
    unsigned side; // the next slot to visit; 2: done
};

struct Occluders {
    TArray<Occluder*> occluders;
    std::vector<OccNode> tree;   // node 0 is the root
    std::vector<OccFrame> stack; // the query's, kept to spare an allocation a query
    bool rebuild = true;
};

Occluders* OccCreate();
// The occluders of a payload, or null when its header or a record is refused. A record of another point
// count than four is skipped with an Error line.
Occluders* OccImport(unsigned bytes, const void* data);
void OccDestroy(Occluders* occluders); // null allowed
// Appends the points of every occluder whose centre lies within OCC_NEAR_RANGE of point (in tree order) to
// points; count receives how many occluders were collected. The tree is rebuilt first when occluders were
// added since the last query.
void OccGetNear(Occluders* occluders, const MathVec3& point, TArray<MathVec3>* points, unsigned* count);
