// AvFootprint.h: footprints and the walked trail. A footprint is a small decal of the footprint atlas laid
// onto the terrain's triangles under a step, kept in regions of 3,072 units (at most 256, the least recently
// drawn going first; each a ring of at most 512 vertices) and drawn around the camera. The trail is the
// controlled character's walk as sparse points on a grid of 1,152-unit cells that the world map draws. Both
// live from AvFootprintStart to AvFootprintShutdown (the agent view's start and shut-down). The game thread.
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Rtl/RtlMath.h"
#include "Engine/Gr/Gr.h"
#include "Engine/Map/Map.h"

#include <cstdint>

constexpr float FOOTPRINT_REGION_SIZE = 3072;
constexpr unsigned FOOTPRINT_REGIONS = 256;
constexpr unsigned FOOTPRINT_REGION_VERTICES = 512;
constexpr float FOOTPRINT_TRAIL_CELL = 1152;
constexpr uint32_t FOOTPRINT_TEXTURE_LIT = 191423, FOOTPRINT_TEXTURE_PLAIN = 87548;

// The settings (lit or plain prints by the device's capabilities), the footprint texture and material and
// the empty trail grid over the current map's rectangle.
void AvFootprintStart();
// Frees the trail grid, every region and the material; nothing before a start.
void AvFootprintShutdown();
// Lays one print of kind printKind (0..3: even kinds the left strip, odd the right) at position on the
// ground of mapPoint, facing along facing (x, y), size times the standard print. Refused without a trace
// when the settings are not made, position lies within 7 x size of the map's edge or outside it, within 3
// units of the previous print, on a prop's plane or on a surface that takes no prints (8, 12, 28, 40).
// Positions, facings and sizes that are not finite, a position more than 1e9 units from the origin, a size
// that is not positive or above 1,000, a facing without a direction and a print kind above 3 are logged at
// Error and refused; so is a print of more vertices than a region holds. Terrain cells without a finite
// height take no part of a print.
void AvFootprintAdd(const MapPoint* mapPoint, const MathVec3* position, const float facing[2], float size,
                    uint32_t printKind);
// Appends the draw models (no reference added, with the current camera) of the 3 x 3 regions around the
// camera eye and makes them the most recently drawn.
void AvFootprintDraw(TArray<HGrModel>* drawList);
// Records a trail point of the controlled character: stored in its cell when the cell is free and no stored
// point of the 3 x 3 cells around lies within 1,152 units; ignored off the map.
void AvTrailRecord(const MathVec3* position);
// The trail grid: columns x rows cells, row by row; a cell is 0 or 0x8000 | (sy << 6) | sx with the point at
// (sx, sy) 63rds of the cell. Null (and 0, 0) before the start.
const uint16_t* AvGetFootprintGrid(unsigned* columns, unsigned* rows);

// What tests, fuzz targets and benchmarks read in place of the map: its rectangle, the surface and ground
// normal at a map point, and the terrain's height at a point of its 96-unit grid. Null restores the map.
struct AvFootprintGround {
    void (*rect)(MathRect* rect);
    uint32_t (*surface)(const MapPoint& point);
    void (*normal)(const MapPoint& point, MathVec3* normal);
    float (*altitude)(float x, float y);
};
void AvFootprintSetGroundForTest(const AvFootprintGround* ground);

// What a region holds (tests): its draw model (null when the region does not exist), its vertex and index
// counts, its prints, and its vertices (vertexFloats floats each) and indices.
struct AvFootprintRegionInfo {
    HGrModel model;
    unsigned vertexCount, indexCount, prints, vertexFloats;
    const float* vertices;
    const uint16_t* indices;
};
AvFootprintRegionInfo AvFootprintGetRegion(int column, int row);
unsigned AvFootprintGetRegionCount();
// The projection alone (benchmarks): the print of kind at position, facing along facing on a ground of unit
// normal, size times the standard print, cut from the ground's terrain triangles as AvFootprintAdd cuts it,
// without a region. The vertices and triangles made (false past a region's size); area (may be null) gets
// the pieces' area seen from above.
bool AvFootprintProject(const MathVec3& position, const MathVec3& normal, const float facing[2], float size,
                        uint32_t kind, unsigned* vertices, unsigned* triangles, double* area);
bool AvFootprintIsLit();
