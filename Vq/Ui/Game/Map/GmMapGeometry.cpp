// GmMapGeometry.cpp: mission positions on the world map, world-to-map conversion and the map view's simple
// models (one quad, a grid of tile quads, the edge mask).
#include "Vq/Ui/Game/Map/GmMapGeometry.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Handle.h"
#include "Engine/Gr/GrModel.h"
#include "Vq/Ui/Game/Map/GmMapLocal.h"

#include <cmath>
#include <limits>
#include <vector>

namespace {

// Converts positions from mission data and the loaded world into map units, and builds the flat
// models drawn on the map. Position functions take their data from GmMapCallsGet and report a
// missing position as an infinite point, which callers test with MapPointIsUnset. Geometry is
// first written into plain vertex and index arrays by helpers that touch no graphics objects, and
// then wrapped into geosets and models. The builders close their temporary handles and return one
// model handle for the caller to close.
constexpr uint32_t MAP_GEOMETRY_MATERIAL_FLAGS = 0x20003E0;
constexpr uint32_t MAP_EDGE_MASK_OP = 15;
constexpr uint32_t MAP_EDGE_MASK_LAYER_FLAGS = 154;
constexpr uint32_t MAP_EDGE_MASK_SORT = 15;
constexpr uint32_t MAP_EDGE_MASK_TEXTURE_FLAGS = 0x20;
constexpr unsigned MAP_FORMAT_L8 = 11;
// Two triangles sharing the edge between vertices 1 and 2, so the four corners must come in two
// pairs, one per vertical side.
constexpr uint16_t MAP_QUAD_INDICES[6] = {0, 1, 2, 2, 1, 3};

// Shared by building and refitting, so both yield the same vertex layout.
HGrGeoset MapEdgeMaskGeoset(const MathRect& inner, float w, const MathRect& outer) {
    MapVertexUv vertices[MAP_EDGE_MASK_VERTICES];
    uint16_t indices[MAP_EDGE_MASK_INDICES];
    MapEdgeMaskGeometry(inner, w, outer, vertices, indices);
    return GrGeosetCreate(MAP_EDGE_MASK_VERTICES, GR_VERTEX_XYZ_UV, vertices, MAP_EDGE_MASK_INDICES, indices,
                          0);
}

} // namespace

MathVec2 MapPointUnset() {
    constexpr float inf = std::numeric_limits<float>::infinity();
    return {inf, inf};
}

bool MapPointIsUnset(MathVec2 point) {
    // Testing x is enough, as MapPointUnset sets both coordinates; a NaN does not count as unset.
    return std::isinf(point.x);
}

bool MapRectIsEmpty(const ConstMissionRect& rect) {
    // An inverted rectangle counts as empty too.
    return !(rect.left < rect.right && rect.top < rect.bottom);
}

bool MapRectIsZero(const ConstMissionRect& rect) {
    // Stricter than empty: (10, 10, 10, 20) is empty but not zero. All zeros is taken as "not
    // filled in".
    return !rect.left && !rect.top && !rect.right && !rect.bottom;
}

void MissionGetMapRect(ConstMissionRect* out, uint32_t mission) {
    const GmMapCalls& calls = GmMapCallsGet();
    const ConstMissionClientData& data = *calls.missionData(mission);
    const bool outpost = calls.mapKind() == CONST_MAP_KIND_OUTPOST;
    // Outposts prefer rect1 and other maps rect2; the remaining one is used when the first is all
    // zero. If both are, the result is zero as well and the caller has to check.
    const ConstMissionRect& first = outpost ? data.rect1 : data.rect2;
    *out = MapRectIsZero(first) ? (outpost ? data.rect2 : data.rect1) : first;
}

uint32_t MapGetActiveQuestMission() {
    const uint32_t map = GmMapCallsGet().activeQuestMap();
    // Folds all values out of range into MISSIONS, so callers have a single "none" to test.
    return map < MISSIONS ? map : MISSIONS;
}

MathVec2 MapWorldToMapPointIn(const ConstMissionRect& rect, const MathRect& world, MathVec2 p) {
    // Without an area to place the point in, its top left corner is the answer.
    if (MapRectIsEmpty(rect)) return {(float)rect.left, (float)rect.top};
    // Map y grows downwards and world y upwards, hence world.y1 - p.y: the world's corner (x0, y1)
    // lands on (rect.left, rect.top).
    return {(p.x - world.x0) / MAP_WORLD_UNITS_PER_MAP_UNIT + (float)rect.left,
            (world.y1 - p.y) / MAP_WORLD_UNITS_PER_MAP_UNIT + (float)rect.top};
}

bool MapWorldToMapPoint(MathVec2* out, const ConstMissionRect& rect, MathVec2 p) {
    const GmMapCalls& calls = GmMapCallsGet();
    // Why: between two maps there is no world rectangle to convert from (the map module asserts then).
    if (!calls.mapLoaded()) {
        *out = MapPointUnset();
        return false;
    }
    MathRect world = {};
    calls.mapRect(&world);
    *out = MapWorldToMapPointIn(rect, world, p);
    return true;
}

// Position of a mission's marker, or the unset point if it is not in the current mission's world.
// Explicit coordinates win over the centre of the mission's area. rect decides only whether there
// is an answer; its position is not used.
MathVec2 MissionGetMapMarkerPos(const ConstMissionRect& rect, uint32_t mission) {
    if (mission >= MISSIONS || MapRectIsEmpty(rect)) return MapPointUnset();
    const GmMapCalls& calls = GmMapCallsGet();
    const uint32_t current = calls.mission();
    // The range test keeps an invalid current mission from being looked up.
    const uint32_t world = current < MISSIONS ? calls.missionData(current)->world : WORLDS;
    const ConstMissionClientData& data = *calls.missionData(mission);
    if (data.world != world) return MapPointUnset();
    // One nonzero coordinate is enough. The marker is raised by 35 units in double, so a small
    // mapY goes negative instead of wrapping: 10 gives -25.
    if (data.mapX || data.mapY) return {(float)data.mapX, (float)((double)data.mapY - 35.0)};
    ConstMissionRect area;
    MissionGetMapRect(&area, mission);
    if (MapRectIsZero(area)) return MapPointUnset();
    // Why 64-bit sums: the halving is in whole units without a wrap.
    return {(float)(((uint64_t)area.left + area.right) / 2), (float)(((uint64_t)area.top + area.bottom) / 2)};
}

uint32_t MapTrailAllowed(uint32_t mapKind, uint32_t missionFlags) {
    return mapKind != CONST_MAP_KIND_OUTPOST && !(missionFlags & MAP_MISSION_FLAG_NO_TRAIL) ? 1 : 0;
}

void MapTiledTileVertices(const MathRect& rect, unsigned cols, unsigned tw, unsigned th, bool overlap,
                          unsigned col, unsigned row, MapVertexUv out[4]) {
    ASSERT(cols && tw > 1 && th > 1);
    // Half a texel: sampling runs from the centre of the first texel to the centre of the last, so
    // filtering does not reach past the tile's edge.
    const float du = 0.5f / (float)tw, dv = 0.5f / (float)th;
    // Units per texel, taken from the width alone. Rows use the same scale downwards from y1, so
    // texels stay square and rect.y0 has no effect.
    const float k = (rect.x1 - rect.x0) / ((float)tw * (float)cols);
    // With overlap, neighbours repeat one line of texels and the step is one texel shorter. Four
    // tiles of 256 across 1024 units give k = 1 and steps of 255, so the grid ends at 1020.
    const float stepX = (float)(overlap ? tw - 1 : tw) * k;
    const float stepY = -(float)(overlap ? th - 1 : th) * k;
    const float x = rect.x0 + (float)col * stepX, y = rect.y1 + (float)row * stepY;
    // Top left, bottom left, top right, bottom right, as MAP_QUAD_INDICES expects.
    out[0] = {x, y, 0, du, dv};
    out[1] = {x, y + stepY, 0, du, 1 - dv};
    out[2] = {x + stepX, y, 0, 1 - du, dv};
    out[3] = {x + stepX, y + stepY, 0, 1 - du, 1 - dv};
}

// Lays out a frame from outer to inner at the constant full mask value, plus four bands of width w
// inside inner that fade to 0.
void MapEdgeMaskGeometry(const MathRect& inner, float w, const MathRect& outer,
                         MapVertexUv vertices[MAP_EDGE_MASK_VERTICES],
                         uint16_t indices[MAP_EDGE_MASK_INDICES]) {
    const float a = inner.x0, b = inner.y0, c = inner.x1, d = inner.y1;
    // Centres of the first and last texel of a 32 texel side. MapEdgeMaskTexels divides by 31 for
    // the same size, so a change of MAP_EDGE_MASK_TEXELS has to touch both.
    const float t0 = 0.5f / 32, t1 = 31.5f / 32;
    const float table[MAP_EDGE_MASK_VERTICES][3] = {
        {a, d, t0},
        {a + w, d, t1},
        {a, b, t0},
        {a + w, b, t1},
        {c - w, d, t1},
        {c, d, t0},
        {c - w, b, t1},
        {c, b, t0},
        {a, d - w, t1},
        {c, d - w, t1},
        {a, b + w, t1},
        {c, b + w, t1},
        {outer.x0, outer.y1, t0},
        {outer.x1, outer.y1, t0},
        {outer.x0, outer.y0, t0},
        {outer.x1, outer.y0, t0},
    };
    for (unsigned i = 0; i < MAP_EDGE_MASK_VERTICES; ++i)
        vertices[i] = {table[i][0], table[i][1], 0, table[i][2], table[i][2]};
    // The first row holds the left, right, top and bottom bands, the second the frame's left,
    // right, top and bottom sides. The bands overlap in the corners of inner, so those squares are
    // covered twice. The numbers index the table above, whose order must not change alone.
    static const uint16_t triangles[MAP_EDGE_MASK_INDICES] = {
        0,  1, 3, 0,  3, 2,  4,  5,  7, 4, 7,  6, 0,  5,  9, 0,  9, 8, 10, 11, 7,  10, 7, 2,
        12, 0, 2, 12, 2, 14, 13, 15, 5, 5, 15, 7, 12, 13, 5, 12, 5, 0, 14, 2,  15, 2,  7, 15,
    };
    for (unsigned i = 0; i < MAP_EDGE_MASK_INDICES; ++i) indices[i] = triangles[i];
}

void MapEdgeMaskTexels(uint8_t texels[MAP_EDGE_MASK_TEXELS * MAP_EDGE_MASK_TEXELS]) {
    for (unsigned i = 0; i < MAP_EDGE_MASK_TEXELS; ++i) {
        // Falls from 255 in row 0 to 0 in row 31; row 15 gives 255 - 123 = 132. Texels within a
        // row are equal, so v alone decides the value.
        const uint8_t value = (uint8_t)(255 - (unsigned)std::floor((float)i / 31.0f * 255.0f));
        for (unsigned j = 0; j < MAP_EDGE_MASK_TEXELS; ++j) texels[i * MAP_EDGE_MASK_TEXELS + j] = value;
    }
}

HGrModel MapBuildQuadModel(const MathRect& rect, HGrMaterial material, float su, float sv) {
    // v is 0 at the top edge y1 and sv at the bottom; su and sv say how many times the texture
    // fits across the quad.
    const MapVertexUv vertices[4] = {{rect.x0, rect.y0, 0, 0, sv},
                                     {rect.x0, rect.y1, 0, 0, 0},
                                     {rect.x1, rect.y0, 0, su, sv},
                                     {rect.x1, rect.y1, 0, su, 0}};
    HGrGeoset geoset = GrGeosetCreate(4, GR_VERTEX_XYZ_UV, vertices, 6, MAP_QUAD_INDICES, 0);
    HGrModel model = GrModelCreate(1, &geoset, &material, nullptr, nullptr);
    HandleClose(geoset);
    return model;
}

HGrModel MapBuildTiledModel(const MathRect& rect, unsigned cols, unsigned rows, unsigned tw, unsigned th,
                            bool overlap, const HGrMaterial* materials) {
    ASSERT(cols && rows);
    // Row by row from the top. materials must hold cols * rows entries in this same order, since
    // the model pairs them with the geosets by index.
    std::vector<HGrGeoset> geosets((size_t)cols * rows);
    for (unsigned row = 0; row < rows; ++row)
        for (unsigned col = 0; col < cols; ++col) {
            MapVertexUv vertices[4];
            MapTiledTileVertices(rect, cols, tw, th, overlap, col, row, vertices);
            geosets[(size_t)row * cols + col] =
                GrGeosetCreate(4, GR_VERTEX_XYZ_UV, vertices, 6, MAP_QUAD_INDICES, 0);
        }
    HGrModel model = GrModelCreate(cols * rows, geosets.data(), materials, nullptr, nullptr);
    for (HGrGeoset geoset : geosets) HandleClose(geoset);
    return model;
}

HGrModel MapBuildEdgeMaskModel(const MathRect& inner, float w, const MathRect& outer) {
    uint8_t texels[MAP_EDGE_MASK_TEXELS * MAP_EDGE_MASK_TEXELS];
    MapEdgeMaskTexels(texels);
    const GrImageDims dims = {MAP_EDGE_MASK_TEXELS, MAP_EDGE_MASK_TEXELS};
    HGrTexture texture = GrTextureCreate(texels, MAP_FORMAT_L8, &dims, 1, MAP_EDGE_MASK_TEXTURE_FLAGS);
    const uint32_t op = MAP_EDGE_MASK_OP, layerFlags = MAP_EDGE_MASK_LAYER_FLAGS;
    HGrMaterial material = GrMaterialCreate(1, &texture, &op, &layerFlags, nullptr, nullptr,
                                            MAP_GEOMETRY_MATERIAL_FLAGS, MAP_EDGE_MASK_SORT);
    HGrGeoset geoset = MapEdgeMaskGeoset(inner, w, outer);
    HGrModel model = GrModelCreate(1, &geoset, &material, nullptr, nullptr);
    GrTransformSetIdentity(GR_TRANSFORM_WORLD);
    GrModelSetTransform(model, 0);
    // The model is the single handle passed on; the three parts made here are closed once it is
    // complete.
    HandleClose(geoset);
    HandleClose(material);
    HandleClose(texture);
    return model;
}

// Moves the mask to new rectangles while keeping its material and texture. The model must have the
// layout of MapBuildEdgeMaskModel, whose one geoset is submodel 0.
void MapRefitEdgeMaskModel(HGrModel model, const MathRect& inner, float w, const MathRect& outer) {
    HGrGeoset geoset = MapEdgeMaskGeoset(inner, w, outer);
    GrModelSetSubmodelGeoset(model, 0, geoset);
    HandleClose(geoset);
}
