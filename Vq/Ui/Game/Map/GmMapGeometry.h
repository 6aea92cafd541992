// GmMapGeometry.h: the map windows' shared coordinates and simple models: where a mission lies on its world's
// map, how a point of the game map becomes a point of the world map (96 world units to one map unit, y
// flipped), when the footprint trail shows, and the builders of the map view's quad, tiled and edge-mask
// models. The game thread (the model builders need an interactive graphics context).
#pragma once

#include "Base/Rtl/RtlMath.h"
#include "Engine/Gr/Gr.h"
#include "Vq/Const/ConstMission.h"

#include <cstdint>

constexpr float MAP_WORLD_UNITS_PER_MAP_UNIT = 96;
constexpr uint32_t MAP_MISSION_FLAG_NO_TRAIL = 0x40000;

// A vertex of position and one texture set (GR_VERTEX_XYZ_UV).
struct MapVertexUv {
    float x, y, z, u, v;
};
static_assert(sizeof(MapVertexUv) == 20);

constexpr unsigned MAP_EDGE_MASK_VERTICES = 16;
constexpr unsigned MAP_EDGE_MASK_INDICES = 48;
constexpr unsigned MAP_EDGE_MASK_TEXELS = 32; // the gradient's side

// The unset point (both coordinates +infinity), and whether a point is unset (x infinite).
MathVec2 MapPointUnset();
bool MapPointIsUnset(MathVec2 point);
// Whether a map rectangle is empty (not x0 < x1 and y0 < y1), and whether all four values are zero.
bool MapRectIsEmpty(const ConstMissionRect& rect);
bool MapRectIsZero(const ConstMissionRect& rect);

// The mission's map rectangle for the current map kind: on an outpost its first rectangle, else the second,
// each falling back to the other when all zero. mission < MISSIONS.
void MissionGetMapRect(ConstMissionRect* out, uint32_t mission);
// The map of the character's active quest; MISSIONS when there is none.
uint32_t MapGetActiveQuestMission();
// World point p on the game map whose world rectangle is world, to map units on map rectangle rect: rect's
// origin when rect is empty.
MathVec2 MapWorldToMapPointIn(const ConstMissionRect& rect, const MathRect& world, MathVec2 p);
// The same with the loaded game map's rectangle; without a loaded map the unset point and 0.
bool MapWorldToMapPoint(MathVec2* out, const ConstMissionRect& rect, MathVec2 p);
// Where the world map marks a mission: unset for MISSIONS, for an empty rect, for a mission of another world
// than the current mission's; else its world-map position raised by 35, else the integer centre of its map
// rectangle, else unset.
MathVec2 MissionGetMapMarkerPos(const ConstMissionRect& rect, uint32_t mission);
// 1 when the trail shows: the map is not an outpost and mission flag 0x40000 is clear.
uint32_t MapTrailAllowed(uint32_t mapKind, uint32_t missionFlags);

// The four vertices of tile (col, row) of a tiled layer over rect (y1 the top edge) of cols tiles across,
// each tw x th texels; with overlap the tiles share their edge texel (each covers one texel less).
void MapTiledTileVertices(const MathRect& rect, unsigned cols, unsigned tw, unsigned th, bool overlap,
                          unsigned col, unsigned row, MapVertexUv out[4]);
// The edge mask's geometry for inner rect, band width w and outer rect: opaque bands along the inner edges
// fading inward over w, and the ring between inner and outer rect at the edge value.
void MapEdgeMaskGeometry(const MathRect& inner, float w, const MathRect& outer,
                         MapVertexUv vertices[MAP_EDGE_MASK_VERTICES],
                         uint16_t indices[MAP_EDGE_MASK_INDICES]);
// The gradient's luminance texels (row i holds 255 - floor(i / 31 x 255)).
void MapEdgeMaskTexels(uint8_t texels[MAP_EDGE_MASK_TEXELS * MAP_EDGE_MASK_TEXELS]);

// A one-quad model over rect with material (the model takes its own reference) and texture scale (su, sv).
HGrModel MapBuildQuadModel(const MathRect& rect, HGrMaterial material, float su, float sv);
// A model of cols x rows one-quad submodels (row-major from the top left), submodel i drawing with
// materials[i]. cols and rows at least 1.
HGrModel MapBuildTiledModel(const MathRect& rect, unsigned cols, unsigned rows, unsigned tw, unsigned th,
                            bool overlap, const HGrMaterial* materials);
// The edge-mask model, and a new geoset for an existing one's submodel 0.
HGrModel MapBuildEdgeMaskModel(const MathRect& inner, float w, const MathRect& outer);
void MapRefitEdgeMaskModel(HGrModel model, const MathRect& inner, float w, const MathRect& outer);
