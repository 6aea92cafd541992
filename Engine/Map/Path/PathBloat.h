// PathBloat.h: the path payload's bloat from plain inputs: the ground's walls from the heights, every
// plane's segments from the pathing points, the planes built and written, the props' ids, the obstacle
// circles and the checksum verdict. The map's PathBloat (Path.h) gathers these inputs from the layers it has
// built; tests and the fuzz target give them directly. The calling thread.
#pragma once

#include "Base/Rtl/Array.h"
#include "Engine/Map/Path/PathObstacle.h"
#include "Engine/Map/Path/PathPlanes.h"

class MsProgress;

struct PathBloatInput {
    unsigned slopeMode = 0;  // the map's kind byte
    uint32_t headerWord = 0; // the map's flags; bit 0 floods everything at or below the zero level
    MathRect rect = {};      // the map rectangle x0, y0, x1, y1
    unsigned samplesX = 0, samplesY = 0;
    const float* heights = nullptr; // the terrain's height grid, row by row from the north
    unsigned pointCount = 0;
    const PathPoint* points = nullptr; // the collision's, then the props' pathing points, grouped by plane
    unsigned portalPointCount = 0;
    const MathVec2* portalPoints = nullptr; // pairs: ground portal lines that stay walkable
    unsigned propCount = 0;
    const uint16_t* props = nullptr; // the prop of each plane; entry 0 the ground's
    unsigned zoneCount = 0;
    const PathZonePlacement* zones = nullptr; // the zones' placements that block agents
};

// Appends the bloated payload made from the stripped one (bytes at strip) to out. 1 on success; 0 with an
// Error line and out as it was when the stripped payload is malformed or a plane cannot be built.
// progress may be null.
unsigned PathBloatBuild(const PathBloatInput& input, unsigned bytes, const void* strip, MsProgress* progress,
                        TArray<uint8_t>* out);
