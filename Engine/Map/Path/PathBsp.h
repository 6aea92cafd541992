// PathBsp.h: the segment splitter of path building. Before a pathing segment is inserted into a plane's
// trapezoid map, the splitter says where it must be cut so that it meets the segments inserted before it
// only at end points, and which of its parts already lie on earlier segments. It keeps the plane's
// segments in a space-partitioning tree. One splitter per plane; the calling thread.
#pragma once

#include "Base/Rtl/Array.h"

struct PathDPoint {
    double x, y;
};

// A pathing segment: start is the end with the larger y (of equal y, the larger x); vector = end - start,
// never zero.
struct PathSegment {
    PathDPoint start, end, vector;
    uint16_t map;
    int16_t portal; // the segment's portal definition in its plane, -1 for none
};

// A parameter t along the queried segment (start + t * vector) and whether a new vertex is made there (1) or
// an existing end point lies there (0). covered: the part from this cut to the next lies on earlier segments
// (never set on the last cut).
struct PathCutPoint {
    double t;
    uint32_t newVertex;
    uint32_t covered;
};

struct PathBsp;

PathBsp* PathBspCreate();
// Fills cuts (sorted by t) and the kept part of segment, and stores that part in the tree. No cuts: the
// segment lies wholly on earlier ones and is not stored. A segment that overlaps earlier ones in part has
// cuts at the borders of each overlap, and the parts between them are marked covered.
void PathBspSplit(PathBsp* bsp, const PathSegment& segment, PathSegment* kept, TArray<PathCutPoint>* cuts);
void PathBspDestroy(PathBsp* bsp);
// The nodes the tree holds: every stored segment once per place it was stored.
uint32_t PathBspNodeCount(const PathBsp* bsp);
