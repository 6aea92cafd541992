// AvFootprint.cpp: footprints (the print's box projected onto the terrain's triangles, the regions and their
// vertex rings) and the walked trail's grid.
#include "Vq/AgentView/AvFootprint.h"

#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Fifo.h"
#include "Base/Rtl/Hash.h"
#include "Base/Rtl/List.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Random.h"
#include "Engine/Gr/GrGeoset.h"
#include "Engine/Gr/GrMaterial.h"
#include "Engine/Map/MapQuery.h"
#include "Vq/AgentView/AgentView.h"
#include "Vq/AgentView/AvFootprintLitData.h"

#include <cmath>
#include <cstddef>
#include <cstring>

namespace {

// Turns steps into prints on the ground. AvFootprintAdd checks a step, FootprintBuild clips the
// print's box against the terrain's triangles into scratch arrays, and FootprintRegionAppend
// copies the result into the region under the step, whose oldest prints give way when it is full.
// AvFootprintDraw lists the regions around the camera. They share s_fp, which AvFootprintStart
// fills and AvFootprintShutdown empties. The trail stands apart: AvTrailRecord marks walked cells
// in a coarse grid sized at start from the map's rectangle.
constexpr float FP_MIN_STEP_SQ = 9;  // steps closer than 3 units leave one print
constexpr float FP_HALF_LENGTH = 7;  // times the size
constexpr float FP_WIDTH = 3.5f;     // times the size
constexpr float FP_EDGE = 7;         // times the size: no print this close to the map's edge
constexpr float FP_Z_MARGIN = 7;     // a region's z range around its prints
constexpr float FP_CELL = 96;        // the terrain's cells
constexpr float FP_LIFT = 1;         // prints lie this far above the ground
constexpr float FP_ON_PLANE = 1e-8f; // a corner this close to a side of the box lies on it
constexpr unsigned FP_METRIC_CAPS = 19;
constexpr uint32_t FP_LIT_MASK = 0x2008200, FP_LIT_BITS = 0x2008000;
constexpr uint32_t FP_FVF_LIT = 309, FP_FVF_PLAIN = 257;
constexpr uint32_t FP_TEXTURE_FLAGS = 16;
constexpr uint32_t FP_PLAIN_OP = 14, FP_PLAIN_LAYER_FLAGS = 384, FP_PLAIN_MATERIAL_FLAGS = 64,
                   FP_PLAIN_SORT = 4;
constexpr unsigned FP_CATEGORY = 2;
// Plain is position 3 and texture 2; lit adds normal, strip and backward vectors of 3 each, making
// 14. FootprintBuild must write exactly this many floats per vertex, as the other code steps
// through the arrays by it.
constexpr unsigned FP_FLOATS_PLAIN = 5, FP_FLOATS_LIT = 14;
constexpr unsigned FP_POLY_CORNERS = 10; // a triangle clipped by four planes keeps at most 7
// Why these bounds: region and cell indices are 32-bit, and a print's cells are walked one by one.
constexpr float FP_MAX_COORDINATE = 1e9f;
constexpr float FP_MAX_SIZE = 1000;
constexpr float FP_TRAIL_NEAR_SQ = FOOTPRINT_TRAIL_CELL * FOOTPRINT_TRAIL_CELL; // 1,327,104
constexpr unsigned FP_TRAIL_STEPS = 63;
// Tells a cell whose recorded point has offsets 0 and 0 from an empty one. The bits below hold the
// x offset (0-5) and the y offset (6-11).
constexpr uint16_t FP_TRAIL_TAKEN = 0x8000;
constexpr unsigned FP_TRAIL_MAX_CELLS = 1u << 22; // Why: the grid is sized from the map's rectangle

// What FootprintRegionDropOldest needs to give a print's share of the vertex ring and of the index
// buffer back.
struct FootprintPrint {
    uint32_t indexCount, vertexCount;
};

// One square of ground with one model. The prints lie end to end in the vertices from vertexStart
// on, used is the sum of their vertex counts, and the indices stand in the same order as the
// prints. Once wrapped, vertexCount stays fixed and writePos equals vertexStart plus used, modulo
// vertexCount.
struct FootprintRegion {
    int32_t column, row; // the first 8 bytes: the table's key
    HGrDynaset geometry = nullptr;
    TFifo<FootprintPrint> prints;
    uint32_t vertexStart = 0; // ring position of the oldest vertex in use
    float zMin = INFINITY, zMax = -INFINITY;
    HGrModel model = nullptr;
    uint32_t vertexCount = 0; // vertices in the geometry: the ring's size once it wraps
    uint32_t writePos = 0;    // ring position of the next vertex
    uint32_t used = 0;        // vertices of the prints held
    bool wrapped = false;
    TArray<float> vertices;
    TArray<uint16_t> indices;
    CHashLink hashLink;
    TLink<FootprintRegion> listLink;
};

// The print's box on the ground: origin (the near end of the centre line), its length and its strip.
struct FootprintBox {
    MathVec3 origin, length, strip;
    float det; // of the 2D axes (length, strip)
};

struct FootprintCorner {
    float x, y, z;
};

// regions and table hold the same regions and regionCount counts them, so FootprintRegionMake and
// FootprintRegionDelete must change all three together.
struct FootprintState {
    bool started = false;
    bool lit = false;
    HGrTexture texture = nullptr;
    HGrMaterial material = nullptr;
    bool hasPrevious = false;
    MathVec3 previous = {0, 0, 0};
    THashTable<FootprintRegion> table;
    LIST_DECLARE(FootprintRegion, listLink) regions; // least recently drawn first
    unsigned regionCount = 0;
    TArray<float> scratchVertices;
    TArray<uint16_t> scratchIndices;
    // The trail.
    TArray<uint16_t> trail;
    unsigned columns = 0, rows = 0;
    MathRect trailRect = {0, 0, 0, 0};
};
FootprintState s_fp;

// ---- The ground

void MapRect(MathRect* rect) {
    MapGetRect(rect);
}
// A point on another plane, or a failed query, counts as level ground; z grows downward, so its
// normal points to -1.
void MapNormal(const MapPoint& point, MathVec3* normal) {
    if (point.plane || !MapQueryAltitude(point, 1, nullptr, normal)) *normal = {0, 0, -1};
}
float MapTerrainAltitude(float x, float y) {
    float altitude = 0;
    MapQueryAltitude({x, y, 0, 0}, 1, &altitude, nullptr);
    return altitude;
}
const AvFootprintGround s_mapGround = {MapRect, MapGetSurfaceType, MapNormal, MapTerrainAltitude};
// The ground is asked through this table only, so a test can put its own in place of the map.
const AvFootprintGround* s_ground = &s_mapGround;

// ---- Surface rules

struct FootprintSurfaceRow {
    float intensity;
    unsigned row;
};
// Indexed by the surface code divided by 4, so 13 rows cover codes 0 to 51; code 48 reaches the
// last row, with intensity 4 and atlas row 1.
const FootprintSurfaceRow s_fpSurface[13] = {
    {0, 0}, {1, 0}, {1, 0}, {4, 0}, {4, 0},     {1, 0}, {0.1f, 0},
    {4, 0}, {1, 0}, {1, 0}, {2, 0}, {0.15f, 0}, {4, 1},
};

bool FootprintSurfaceTakesNone(uint32_t code) {
    return code == 8 || code == 12 || code == 28 || code == 40;
}

// Lit prints take both values from the table, with a default for codes from 52 up. Plain prints
// have no intensity to scale and only choose the atlas row.
FootprintSurfaceRow FootprintSurface(uint32_t code, bool lit) {
    if (lit) return code < 52 ? s_fpSurface[code / 4] : FootprintSurfaceRow{1, 0};
    return {1, (code == 24 || code == 44 || code == 48) ? 0u : 1u};
}

// ---- Vectors

MathVec3 FpCross(const MathVec3& a, const MathVec3& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
MathVec3 FpScale(const MathVec3& a, float s) {
    return {a.x * s, a.y * s, a.z * s};
}
bool FpFinite(const MathVec3& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// The box's coordinates of a ground point: s along the print (0..1), r across its strip (0..1).
void FootprintBoxCoords(const FootprintBox& box, float x, float y, float* s, float* r) {
    const float dx = x - box.origin.x, dy = y - box.origin.y;
    *s = (dx * box.strip.y - dy * box.strip.x) / box.det;
    *r = (box.length.x * dy - box.length.y * dx) / box.det;
}

// The side of the box that plane (0..3) names: >= 0 inside.
float FootprintSide(const FootprintBox& box, const FootprintCorner& c, unsigned plane) {
    float s, r;
    FootprintBoxCoords(box, c.x, c.y, &s, &r);
    const float d = plane == 0 ? s : plane == 1 ? 1 - s : plane == 2 ? r : 1 - r;
    // Snapping to 0 makes a corner on the side count as inside without a crossing, so
    // FootprintClip does not add a near copy of it.
    return fabsf(d) <= FP_ON_PLANE ? 0 : d;
}

// Clips the polygon (count corners) to the box's four sides in place; the corners left.
unsigned FootprintClip(const FootprintBox& box, FootprintCorner* poly, unsigned count) {
    FootprintCorner out[FP_POLY_CORNERS];
    for (unsigned plane = 0; plane < 4 && count; ++plane) {
        unsigned kept = 0;
        for (unsigned i = 0; i < count; ++i) {
            const FootprintCorner& a = poly[i];
            const FootprintCorner& b = poly[(i + 1) % count];
            const float da = FootprintSide(box, a, plane), db = FootprintSide(box, b, plane);
            if (da >= 0) out[kept++] = a;
            if ((da > 0 && db < 0) || (da < 0 && db > 0)) {
                // The crossing divides the edge in the ratio of the distances: da 0.25 and db
                // -0.75 give t = 0.25. z is interpolated too, so the cut corner stays on the
                // terrain triangle.
                const float t = da / (da - db);
                out[kept++] = {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t};
            }
            // One edge adds at most two corners, so stopping above 8 keeps the next edge within
            // the 10 places of out.
            if (kept > FP_POLY_CORNERS - 2) ASSERT_TEXT("poly.Count()");
        }
        count = kept;
        memcpy(poly, out, count * sizeof(FootprintCorner));
    }
    return count;
}

// The print's geometry into the scratch arrays; false (scratch partly filled) when it has more vertices
// than a region holds.
bool FootprintBuild(const MathVec3& p, const MathVec3& n, const MathVec3& along, float size, uint32_t kind,
                    unsigned row) {
    s_fp.scratchVertices.Trim(0);
    s_fp.scratchIndices.Trim(0);
    const MathVec3 f = FpScale(along, FP_HALF_LENGTH * size);
    const MathVec3 w = FpScale(FpCross(n, along), FP_WIDTH * size);
    const bool even = (kind & 1) == 0;
    // The position lies on a long edge of the box, not in its middle. For size 1 on level ground
    // facing +x, the box runs from 7 behind to 7 ahead and 3.5 to one side; even kinds take one
    // side, odd kinds the other.
    FootprintBox box;
    box.origin = {p.x - f.x, p.y - f.y, p.z - f.z};
    box.length = FpScale(f, 2);
    box.strip = even ? w : FpScale(w, -1);
    box.det = box.length.x * box.strip.y - box.length.y * box.strip.x;
    // True with empty scratch arrays means nothing to draw, which the caller tells from the false
    // of a print that is too large. The test also stops infinite and NaN values before the
    // division by det.
    if (!std::isnormal(box.det)) return true; // no area on the ground to speak of: no print
    float x0 = box.origin.x, x1 = x0, y0 = box.origin.y, y1 = y0;
    const MathVec2 ends[3] = {
        {box.origin.x + box.length.x, box.origin.y + box.length.y},
        {box.origin.x + box.strip.x, box.origin.y + box.strip.y},
        {box.origin.x + box.length.x + box.strip.x, box.origin.y + box.length.y + box.strip.y}};
    for (const MathVec2& e : ends) {
        x0 = fminf(x0, e.x), x1 = fmaxf(x1, e.x), y0 = fminf(y0, e.y), y1 = fmaxf(y1, e.y);
    }
    // The column pair by print kind, one of the two by chance; the feet are mirror images.
    const float column = (kind < 2 ? 0.5f : 0.0f) + ((RandomUnsigned() & 1) ? 0.25f : 0.0f);
    const float v0 = row ? 0.5f : 0.0f;
    const unsigned floats = s_fp.lit ? FP_FLOATS_LIT : FP_FLOATS_PLAIN;
    const MathVec3 backward = FpScale(f, -1);
    // Covers each terrain cell the box touches: x from 90 to 104 gives i0 = 0 and i1 = 2, so
    // columns 0 and 1. The bounds on position and size keep these conversions within an int.
    const int i0 = (int)floorf(x0 / FP_CELL), i1 = (int)ceilf(x1 / FP_CELL);
    const int j0 = (int)floorf(y0 / FP_CELL), j1 = (int)ceilf(y1 / FP_CELL);
    for (int j = j0; j < j1; ++j)
        for (int i = i0; i < i1; ++i) {
            const float cx0 = (float)i * FP_CELL, cx1 = cx0 + FP_CELL;
            const float cy0 = (float)j * FP_CELL, cy1 = cy0 + FP_CELL;
            const FootprintCorner a = {cx0, cy0, s_ground->altitude(cx0, cy0)};
            const FootprintCorner b = {cx1, cy0, s_ground->altitude(cx1, cy0)};
            const FootprintCorner c = {cx1, cy1, s_ground->altitude(cx1, cy1)};
            const FootprintCorner d = {cx0, cy1, s_ground->altitude(cx0, cy1)};
            // A terrain without a sound height here gives no print there.
            if (!(fabsf(a.z) <= FP_MAX_COORDINATE && fabsf(b.z) <= FP_MAX_COORDINATE &&
                  fabsf(c.z) <= FP_MAX_COORDINATE && fabsf(d.z) <= FP_MAX_COORDINATE))
                continue;
            // Why this winding: seen from above (z grows downward) the pieces face the camera, and the
            // material culls back faces.
            const FootprintCorner triangles[2][3] = {{a, c, b}, {a, d, c}};
            for (const auto& triangle : triangles) {
                FootprintCorner poly[FP_POLY_CORNERS] = {triangle[0], triangle[1], triangle[2]};
                const unsigned count = FootprintClip(box, poly, 3);
                // Fewer than three corners enclose no area, so the triangle adds nothing.
                if (count < 3) continue;
                const unsigned base = s_fp.scratchVertices.Count() / floats;
                // Refusing here ensures that an accepted print fits a region once it has been
                // emptied.
                if (base + count > FOOTPRINT_REGION_VERTICES) return false;
                for (unsigned k = 0; k < count; ++k) {
                    float s, r;
                    FootprintBoxCoords(box, poly[k].x, poly[k].y, &s, &r);
                    float* v = s_fp.scratchVertices.New(floats);
                    *v++ = poly[k].x, *v++ = poly[k].y, *v++ = poly[k].z - FP_LIFT;
                    // Strip and backward keep their lengths; AvFootprintAdd later scales these
                    // two, floats 6 to 11, by the surface's intensity.
                    if (s_fp.lit) {
                        *v++ = n.x, *v++ = n.y, *v++ = n.z;
                        *v++ = box.strip.x, *v++ = box.strip.y, *v++ = box.strip.z;
                        *v++ = backward.x, *v++ = backward.y, *v++ = backward.z;
                    }
                    *v++ = column + 0.25f * (even ? r : 1 - r);
                    *v = v0 + 0.5f * s;
                }
                // Clipping leaves the polygon convex, so a fan from its first corner covers it:
                // five corners give (0,1,2), (0,2,3) and (0,3,4).
                for (unsigned k = 1; k + 1 < count; ++k) {
                    s_fp.scratchIndices.Add((uint16_t)base);
                    s_fp.scratchIndices.Add((uint16_t)(base + k));
                    s_fp.scratchIndices.Add((uint16_t)(base + k + 1));
                }
            }
        }
    return true;
}

// ---- Regions

void FootprintRegionDelete(FootprintRegion* region) {
    HandleCloseIfValid(region->geometry);
    HandleCloseIfValid(region->model);
    s_fp.table.Unlink(region);
    s_fp.regions.Unlink(region);
    region->prints.Clear();
    delete region;
    --s_fp.regionCount;
}

// Must match the column and row at the front of FootprintRegion as they lie in memory: column in
// the low half, row in the high half. The casts to unsigned keep a negative column from spreading
// into the row: column -1, row 2 gives 0x00000002FFFFFFFF.
uint64_t FootprintKey(int32_t column, int32_t row) {
    return (uint64_t)(uint32_t)column | ((uint64_t)(uint32_t)row << 32);
}

FootprintRegion* FootprintRegionFind(int32_t column, int32_t row) {
    // The table has no slots until AvFootprintStart sets it up, and AvFootprintGetRegion does not
    // check for that.
    if (!s_fp.table.SlotCount()) return nullptr;
    return s_fp.table.FindKey64(FootprintKey(column, row));
}

FootprintRegion* FootprintRegionMake(int32_t column, int32_t row) {
    FootprintRegion* region = new FootprintRegion;
    region->column = column;
    region->row = row;
    region->geometry = GrDynasetCreate(s_fp.lit ? FP_FVF_LIT : FP_FVF_PLAIN, 0);
    HGrGeoset geoset = HandleCast<HGrGeoset>((HHandle)region->geometry);
    region->model = GrModelCreate(1, &geoset, &s_fp.material, nullptr, nullptr);
    // The prints' vertices are already world coordinates, so the model must not move them.
    GrTransformSetIdentity(GR_TRANSFORM_WORLD);
    GrModelSetTransform(region->model, 0);
    GrModelSetCategory(region->model, FP_CATEGORY);
    s_fp.table.Add(region, HashKey8(FootprintKey(column, row)));
    s_fp.regions.LinkTail(region);
    // The new region stands at the tail, so the one given up is the one drawn longest ago.
    if (++s_fp.regionCount > FOOTPRINT_REGIONS) FootprintRegionDelete(s_fp.regions.Head());
    return region;
}

// Needs at least one print. The freed vertices are not erased; they simply lose their indices and
// become room in the ring. With 100 vertices and a start of 90, dropping a print of 20 moves the
// start to 10.
void FootprintRegionDropOldest(FootprintRegion* region) {
    const FootprintPrint oldest = *region->prints.Pop();
    region->used -= oldest.vertexCount;
    region->vertexStart = (region->vertexStart + oldest.vertexCount) % region->vertexCount;
    // The oldest print's indices lead the index buffer.
    const unsigned rest = region->indices.Count() - oldest.indexCount;
    memmove(region->indices.Ptr(), region->indices.Ptr() + oldest.indexCount, rest * sizeof(uint16_t));
    region->indices.Trim(rest);
}

// Appends the scratch print to the region: at the end while it fits, else over its oldest prints.
void FootprintRegionAppend(FootprintRegion* region) {
    const unsigned floats = s_fp.lit ? FP_FLOATS_LIT : FP_FLOATS_PLAIN;
    const unsigned added = s_fp.scratchVertices.Count() / floats;
    const unsigned addedIndices = s_fp.scratchIndices.Count();
    // From here on the region stops growing: its present vertex count becomes the ring's size,
    // writePos turns from the end to 0, and the oldest print begins there.
    if (!region->wrapped && region->vertexCount + added > FOOTPRINT_REGION_VERTICES) {
        region->wrapped = region->vertexCount != 0;
        region->writePos = region->vertexCount ? region->writePos % region->vertexCount : 0;
    }
    if (region->wrapped) {
        // Room is the ring's size less the vertices used. In a ring of 100 with 95 used, a print
        // of 8 needs one of 6 dropped, which leaves 89 used and 11 free. The room always starts at
        // writePos, because prints are dropped in the order they were written.
        while (region->prints.Count() && region->vertexCount - region->used < added)
            FootprintRegionDropOldest(region);
        if (region->vertexCount - region->used < added) {
            // Why: with every print gone the ring is still too small for this one; it starts again empty.
            region->vertexCount = region->writePos = region->vertexStart = region->used = 0;
            region->wrapped = false;
            region->vertices.Trim(0);
            region->indices.Trim(0);
        }
    }
    if (region->wrapped) {
        if (region->vertexStart >= region->vertexCount && region->prints.Count())
            ASSERT_TEXT("chunk->vertexIndex < chunk->vertexCount");
        for (unsigned k = 0; k < added; ++k) {
            // Each vertex wraps by itself, so a print may lie across the end: from 97 in a ring of
            // 100, five vertices go to 97, 98, 99, 0 and 1. The indices below wrap in the same
            // way.
            const unsigned at = (region->writePos + k) % region->vertexCount;
            memcpy(region->vertices.Ptr() + at * floats, s_fp.scratchVertices.Ptr() + k * floats,
                   floats * sizeof(float));
        }
        for (unsigned k = 0; k < addedIndices; ++k)
            region->indices.Add(
                (uint16_t)((region->writePos + s_fp.scratchIndices[k]) % region->vertexCount));
        region->writePos = (region->writePos + added) % region->vertexCount;
    } else {
        // Taken before the count grows, since the scratch indices start from 0 for each print.
        const unsigned base = region->vertexCount;
        region->vertices.Add(s_fp.scratchVertices.Ptr(), s_fp.scratchVertices.Count());
        for (unsigned k = 0; k < addedIndices; ++k)
            region->indices.Add((uint16_t)(base + s_fp.scratchIndices[k]));
        region->vertexCount += added;
        region->writePos = region->vertexCount;
    }
    region->used += added;
    region->prints.Push({addedIndices, added});

    // The whole array is sent again for each print. Vertices of dropped prints may be among them,
    // but no index refers to them any more.
    void* vertices = GrDynasetLockVertices(region->geometry, region->vertexCount);
    memcpy(vertices, region->vertices.Ptr(), region->vertexCount * floats * sizeof(float));
    const MathVec3 boxMin = {(float)region->column * FOOTPRINT_REGION_SIZE,
                             (float)region->row * FOOTPRINT_REGION_SIZE, region->zMin};
    const MathVec3 boxMax = {boxMin.x + FOOTPRINT_REGION_SIZE, boxMin.y + FOOTPRINT_REGION_SIZE,
                             region->zMax};
    GrDynasetUnlockVertices(region->geometry, &boxMin, &boxMax);
    GrDynasetSetIndices(region->geometry, region->indices.Count(), region->indices.Ptr());
}

// Null means that the device refused the lit material. The caller must then also change the
// texture, as the two kinds use different atlases.
HGrMaterial FootprintMaterial(HGrTexture texture, bool lit) {
    if (lit) {
        HGrMaterial material = GrMaterialCreateFromMemory(
            g_avFootprintLitMaterial.bytes, g_avFootprintLitMaterial.data, 1, &texture, 0, nullptr, 0);
        if (GrDeviceValidateMaterial(nullptr, material)) return material;
        HandleClose(material);
        LogMsg(LOG_ERROR, "AvFootprintStart: the device refuses the lit footprint material; plain prints");
        return nullptr;
    }
    const uint32_t op = FP_PLAIN_OP, layerFlags = FP_PLAIN_LAYER_FLAGS;
    return GrMaterialCreate(1, &texture, &op, &layerFlags, nullptr, nullptr, FP_PLAIN_MATERIAL_FLAGS,
                            FP_PLAIN_SORT);
}

// The caller closes any texture held before, since the handle is simply overwritten.
void FootprintSetTexture(bool lit) {
    wchar path[FILE_ID_PATH_CHARS];
    FileIdToPath(lit ? FOOTPRINT_TEXTURE_LIT : FOOTPRINT_TEXTURE_PLAIN, path);
    s_fp.texture = GrTextureCreateFromFile(path, FP_TEXTURE_FLAGS);
}

void TrailStart() {
    MathRect rect = {0, 0, 0, 0};
    s_ground->rect(&rect);
    s_fp.trailRect = rect;
    s_fp.columns = s_fp.rows = 0;
    const float width = rect.x1 - rect.x0, height = rect.y1 - rect.y0;
    // Written as negations so that NaN is refused along with an inverted rectangle. The counts are
    // 0 by then, which AvTrailRecord and AvGetFootprintGrid take as no trail.
    if (!(width >= 0) || !(height >= 0) || !std::isfinite(width) || !std::isfinite(height)) return;
    // The extra cell takes points on the far edge: a width of 11520 holds ten cells of 1152, and x
    // at the very end falls into the eleventh. Doubles keep the product below from overflowing
    // before it is compared.
    const double columns = floor(width / FOOTPRINT_TRAIL_CELL) + 1,
                 rows = floor(height / FOOTPRINT_TRAIL_CELL) + 1;
    if (columns * rows > FP_TRAIL_MAX_CELLS) {
        LogMsg(LOG_ERROR, "AvFootprintStart: map rectangle %g x %g too large for the trail; no trail",
               (double)width, (double)height);
        return;
    }
    s_fp.columns = (unsigned)columns;
    s_fp.rows = (unsigned)rows;
    s_fp.trail.SetCount(s_fp.columns * s_fp.rows);
    memset(s_fp.trail.Ptr(), 0, s_fp.trail.Bytes());
}

} // namespace

void AvFootprintStart() {
    if (s_fp.started) ASSERT_TEXT("!s_fp.started");
    // Fixes the vertex layout of each region made until the next start, so it must not change
    // while regions exist.
    s_fp.lit = (GrDeviceGetMetric(nullptr, FP_METRIC_CAPS) & FP_LIT_MASK) == FP_LIT_BITS;
    FootprintSetTexture(s_fp.lit);
    s_fp.material = FootprintMaterial(s_fp.texture, s_fp.lit);
    if (!s_fp.material) {
        // The lit set-up refused: the plain prints with their own atlas.
        s_fp.lit = false;
        HandleClose(s_fp.texture);
        FootprintSetTexture(false);
        s_fp.material = FootprintMaterial(s_fp.texture, false);
    }
    if (!s_fp.table.SlotCount()) s_fp.table.Initialize(offsetof(FootprintRegion, hashLink), 64);
    s_fp.hasPrevious = false;
    TrailStart();
    s_fp.started = true;
}

void AvFootprintShutdown() {
    if (!s_fp.started) return;
    s_fp.started = false;
    while (FootprintRegion* region = s_fp.regions.Head()) FootprintRegionDelete(region);
    s_fp.table.Destroy();
    HandleClose(s_fp.material);
    HandleClose(s_fp.texture);
    s_fp.material = nullptr;
    s_fp.texture = nullptr;
    s_fp.scratchVertices.Clear();
    s_fp.scratchIndices.Clear();
    s_fp.trail.Clear();
    s_fp.columns = s_fp.rows = 0;
}

// The cheap refusals come first, then the surface and the normal are read and the geometry is
// built. A region is looked up or made only when there is something to put in it.
void AvFootprintAdd(const MapPoint* mapPoint, const MathVec3* position, const float facing[2], float size,
                    uint32_t printKind) {
    if (!s_fp.started) return;
    const MathVec3 p = *position;
    // Why: positions, facings and sizes come from animated models and server moves; a value that is not a
    // number would reach the region table and the geometry.
    if (!FpFinite(p) || fabsf(p.x) > FP_MAX_COORDINATE || fabsf(p.y) > FP_MAX_COORDINATE ||
        !std::isfinite(facing[0]) || !std::isfinite(facing[1]) || !(size > 0) || !(size <= FP_MAX_SIZE) ||
        printKind > 3 || (facing[0] == 0 && facing[1] == 0)) {
        LogMsg(LOG_ERROR, "AvFootprintAdd: print at (%g,%g,%g) facing (%g,%g) size %g kind %u refused",
               (double)p.x, (double)p.y, (double)p.z, (double)facing[0], (double)facing[1], (double)size,
               printKind);
        return;
    }
    MathRect rect;
    s_ground->rect(&rect);
    const float edge = FP_EDGE * size;
    if (!(p.x - rect.x0 >= edge && rect.x1 - p.x >= edge && p.y - rect.y0 >= edge && rect.y1 - p.y >= edge))
        return;
    // A step that is too short does not move the previous point, so slow movement adds up: with
    // moves of 2 units, the second is 4 away, 16 is not below 9, and it leaves a print. One
    // previous point serves all callers.
    if (s_fp.hasPrevious) {
        const float dx = p.x - s_fp.previous.x, dy = p.y - s_fp.previous.y, dz = p.z - s_fp.previous.z;
        if (dx * dx + dy * dy + dz * dz < FP_MIN_STEP_SQ) return;
    }
    // Stored before the plane and surface tests, so a step that leaves no print still counts for
    // the spacing of the next.
    s_fp.previous = p;
    s_fp.hasPrevious = true;
    if (mapPoint->plane) return;
    const uint32_t surface = s_ground->surface(*mapPoint);
    if (FootprintSurfaceTakesNone(surface)) return;
    const FootprintSurfaceRow rule = FootprintSurface(surface, s_fp.lit);

    MathVec3 n;
    s_ground->normal(*mapPoint, &n);
    const float nLength = sqrtf(n.x * n.x + n.y * n.y + n.z * n.z);
    n = nLength > 0 && std::isfinite(nLength) ? FpScale(n, 1 / nLength) : MathVec3{0, 0, -1};
    // The two cross products take out the part of the facing that runs along the normal, which
    // leaves the direction on the slope. On level ground, facing (1, 0) gives side (0, 1, 0) and
    // along (1, 0, 0).
    const MathVec3 side = FpCross({facing[0], facing[1], 0}, n);
    MathVec3 along = FpCross(n, side);
    const float length = sqrtf(along.x * along.x + along.y * along.y + along.z * along.z);
    if (!(length > 0) || !std::isfinite(length))
        return; // a facing along the normal: no direction on the ground
    along = FpScale(along, 1 / length);

    if (!FootprintBuild(p, n, along, size, printKind, rule.row)) {
        LogMsg(LOG_ERROR, "AvFootprintAdd: a print of size %g at (%g,%g) has more than %u vertices; refused",
               (double)size, (double)p.x, (double)p.y, FOOTPRINT_REGION_VERTICES);
        return;
    }
    // Returning here keeps an empty print from making a region and pushing out an older one.
    if (!s_fp.scratchVertices.Count()) return;
    if (s_fp.lit) {
        // S and -F carry the surface's intensity.
        float* v = s_fp.scratchVertices.Ptr();
        for (unsigned i = 0; i < s_fp.scratchVertices.Count(); i += FP_FLOATS_LIT)
            for (unsigned k = 6; k < 12; ++k) v[i + k] *= rule.intensity;
    }
    // floorf and not a plain cast, so that -0.5 falls into region -1 and not 0. The step's
    // position alone decides, so a print that crosses the border stays whole in one region.
    const int32_t column = (int32_t)floorf(p.x / FOOTPRINT_REGION_SIZE);
    const int32_t row = (int32_t)floorf(p.y / FOOTPRINT_REGION_SIZE);
    FootprintRegion* region = FootprintRegionFind(column, row);
    if (!region) region = FootprintRegionMake(column, row);
    // The range only widens; it does not shrink when prints are dropped, so the box still covers
    // those that remain.
    region->zMin = fminf(region->zMin, p.z - FP_Z_MARGIN);
    region->zMax = fmaxf(region->zMax, p.z + FP_Z_MARGIN);
    FootprintRegionAppend(region);
}

// Lists the three by three regions around the camera. Each one listed moves to the tail, which is
// what makes the head of the list the least recently drawn.
void AvFootprintDraw(TArray<HGrModel>* drawList) {
    if (!s_fp.started || !s_fp.regionCount) return;
    const MathVec3 eye = AvGetCameraEye();
    // A value that is not finite has no defined conversion to the region indices below.
    if (!FpFinite(eye)) return;
    const unsigned before = drawList->Count();
    const int32_t cx = (int32_t)floorf(eye.x / FOOTPRINT_REGION_SIZE);
    const int32_t cy = (int32_t)floorf(eye.y / FOOTPRINT_REGION_SIZE);
    for (int32_t row = cy - 1; row <= cy + 1; ++row)
        for (int32_t column = cx - 1; column <= cx + 1; ++column)
            if (FootprintRegion* region = FootprintRegionFind(column, row)) {
                drawList->Add(region->model);
                s_fp.regions.Unlink(region);
                s_fp.regions.LinkTail(region);
            }
    // The draw models take the current camera, as the views' models do.
    if (drawList->Count() > before) GrModelsSetCamera(drawList->Count() - before, drawList->Ptr() + before);
}

// Keeps at most one point per cell, the first that is no nearer than one cell's side to a point
// already recorded.
void AvTrailRecord(const MathVec3* position) {
    if (!s_fp.columns || !s_fp.rows) return;
    const MathRect& r = s_fp.trailRect;
    const float x = position->x, y = position->y;
    if (!(x >= r.x0 && x <= r.x1 && y >= r.y0 && y <= r.y1)) return;
    const float fx = (x - r.x0) / FOOTPRINT_TRAIL_CELL, fy = (y - r.y0) / FOOTPRINT_TRAIL_CELL;
    const unsigned cx = (unsigned)fx, cy = (unsigned)fy;
    if (cx >= s_fp.columns || cy >= s_fp.rows || s_fp.trail[cy * s_fp.columns + cx]) return;
    // The neighbours suffice, since a point nearer than one cell's side cannot lie further off. At
    // the grid's edge the block is cut short so that it does not run into another row.
    const unsigned x0 = cx ? cx - 1 : 0, x1 = cx + 1 < s_fp.columns ? cx + 1 : cx;
    const unsigned y0 = cy ? cy - 1 : 0, y1 = cy + 1 < s_fp.rows ? cy + 1 : cy;
    for (unsigned j = y0; j <= y1; ++j)
        for (unsigned i = x0; i <= x1; ++i) {
            const uint16_t cell = s_fp.trail[j * s_fp.columns + i];
            if (!cell) continue;
            // Unpacks the stored offset, which is kept in steps of 1/63 of a cell, about 18 units,
            // so the distance is approximate.
            const float px = r.x0 + ((float)i + (float)(cell & 63) / FP_TRAIL_STEPS) * FOOTPRINT_TRAIL_CELL;
            const float py =
                r.y0 + ((float)j + (float)((cell >> 6) & 63) / FP_TRAIL_STEPS) * FOOTPRINT_TRAIL_CELL;
            const float dx = px - x, dy = py - y;
            if (dx * dx + dy * dy < FP_TRAIL_NEAR_SQ) return;
        }
    // Offsets of 0.5 and 0.25 of a cell become 31 and 15, and the cell is stored as 0x8000 | 15 <<
    // 6 | 31 = 0x83DF.
    const unsigned sx = (unsigned)((fx - (float)cx) * FP_TRAIL_STEPS);
    const unsigned sy = (unsigned)((fy - (float)cy) * FP_TRAIL_STEPS);
    s_fp.trail[cy * s_fp.columns + cx] = (uint16_t)(FP_TRAIL_TAKEN | ((sy & 63) << 6) | (sx & 63));
}

// The pointer is to the grid itself, row by row, and must not be kept across a shut-down or a new
// start.
const uint16_t* AvGetFootprintGrid(unsigned* columns, unsigned* rows) {
    *columns = s_fp.columns;
    *rows = s_fp.rows;
    return s_fp.columns ? s_fp.trail.Ptr() : nullptr;
}

// Null brings the map's ground back. The trail reads the rectangle only in AvFootprintStart, so a
// ground meant for it has to be set before that.
void AvFootprintSetGroundForTest(const AvFootprintGround* ground) {
    s_ground = ground ? ground : &s_mapGround;
}

// The arrays are the region's own, not copies, and may move or go with the next print. Without a
// region the counts are 0, but vertexFloats is still filled in.
AvFootprintRegionInfo AvFootprintGetRegion(int column, int row) {
    AvFootprintRegionInfo info = {};
    info.vertexFloats = s_fp.lit ? FP_FLOATS_LIT : FP_FLOATS_PLAIN;
    if (FootprintRegion* region = FootprintRegionFind(column, row)) {
        info.model = region->model;
        info.vertexCount = region->vertexCount;
        info.indexCount = region->indices.Count();
        info.prints = region->prints.Count();
        info.vertices = region->vertices.Ptr();
        info.indices = region->indices.Ptr();
    }
    return info;
}

unsigned AvFootprintGetRegionCount() {
    return s_fp.regionCount;
}

// Runs FootprintBuild alone, without the edge, spacing or surface rules. The normal must be a unit
// vector and the facing must not run along it, as the length is divided by unchecked. It
// overwrites the scratch arrays that AvFootprintAdd uses.
bool AvFootprintProject(const MathVec3& position, const MathVec3& normal, const float facing[2], float size,
                        uint32_t kind, unsigned* vertices, unsigned* triangles, double* area) {
    MathVec3 along = FpCross(normal, FpCross({facing[0], facing[1], 0}, normal));
    const float length = sqrtf(along.x * along.x + along.y * along.y + along.z * along.z);
    along = FpScale(along, 1 / length);
    const bool built = FootprintBuild(position, normal, along, size, kind & 3, 0);
    const unsigned floats = s_fp.lit ? FP_FLOATS_LIT : FP_FLOATS_PLAIN;
    *vertices = s_fp.scratchVertices.Count() / floats;
    *triangles = s_fp.scratchIndices.Count() / 3;
    if (area) {
        *area = 0;
        const float* v = s_fp.scratchVertices.Ptr();
        const uint16_t* index = s_fp.scratchIndices.Ptr();
        // Adds up the triangles as seen from above, z left out: a print of size 1 on level ground
        // covers 14 * 3.5 = 49, however many cells it is cut into.
        for (unsigned k = 0; k < s_fp.scratchIndices.Count(); k += 3) {
            const float *a = v + index[k] * floats, *b = v + index[k + 1] * floats,
                        *c = v + index[k + 2] * floats;
            *area += 0.5 *
                     std::fabs((double)(b[0] - a[0]) * (c[1] - a[1]) - (double)(c[0] - a[0]) * (b[1] - a[1]));
        }
    }
    return built;
}

bool AvFootprintIsLit() {
    return s_fp.lit;
}
