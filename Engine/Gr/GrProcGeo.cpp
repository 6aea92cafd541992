// GrProcGeo.cpp: the builders of GrProcGeo.h. Each fills a vertex and an index array and hands copies to
// GrGeosetCreate; the model builders keep no handle of their own on the geoset, so the model holds the only
// reference.
#include "Engine/Gr/GrProcGeo.h"

#include "Engine/Gr/GrFvf.h"
#include "Engine/Gr/GrMaterialLocal.h"

#include <cmath>
#include <vector>

namespace {

// Must describe ProcVertex member for member: position, normal, then one u, v pair. A field added
// to one needs the matching change in the other.
constexpr unsigned PROC_FVF = GR_FVF_POSITION | GR_FVF_NORMAL | 0x100; // one texture set

struct ProcVertex {
    float x, y, z;
    float nx, ny, nz;
    float u, v;
};
// Eight floats with no padding. The vertices are handed over as raw memory with only PROC_FVF to
// describe them, so any other size would shift each vertex after the first.
static_assert(sizeof(ProcVertex) == 32);

HGrGeoset GeosetFrom(const std::vector<ProcVertex>& vertices, const std::vector<uint16_t>& indices) {
    return GrGeosetCreate((unsigned)vertices.size(), PROC_FVF, vertices.data(), (unsigned)indices.size(),
                          indices.data(), 0);
}

// Takes over the geoset handle: a caller must not use or close it afterwards. The close has to
// follow GrModelCreate, which still needs the handle. The material handle stays the caller's.
HGrModel ModelOf(HGrGeoset geoset, HGrMaterial material) {
    HGrModel model = GrModelCreate(1, &geoset, &material, nullptr, nullptr);
    HandleClose(geoset);
    return model;
}

// Expects k, k + 1 along one edge and k + 2, k + 3 along the opposite edge in the same direction.
// Both triangles share the diagonal k + 1, k + 2 and wind the same way. Indices are 16 bits, so k
// + 3 must not exceed 65535.
void AddQuad(std::vector<uint16_t>* indices, unsigned k) {
    const uint16_t quad[6] = {(uint16_t)k,       (uint16_t)(k + 1), (uint16_t)(k + 2),
                              (uint16_t)(k + 2), (uint16_t)(k + 1), (uint16_t)(k + 3)};
    indices->insert(indices->end(), quad, quad + 6);
}

} // namespace

HGrGeoset GrBuildGeosetBox(const MathVec3* minPoint, const MathVec3* maxPoint) {
    // The negated form makes a NaN coordinate assert too. Equal corners pass and give a box that
    // is flat on that axis.
    if (!(maxPoint->x >= minPoint->x)) ASSERT_TEXT("maxPoint.x >= minPoint.x");
    if (!(maxPoint->y >= minPoint->y)) ASSERT_TEXT("maxPoint.y >= minPoint.y");
    if (!(maxPoint->z >= minPoint->z)) ASSERT_TEXT("maxPoint.z >= minPoint.z");
    const float x0 = minPoint->x, y0 = minPoint->y, z0 = minPoint->z;
    const float x1 = maxPoint->x, y1 = maxPoint->y, z1 = maxPoint->z;
    const float kx = (x0 + x1) / 2, ky = (y0 + y1) / 2;
    // Vertices 0-4 are the bottom centre and corners, 5-9 the top ones, 10-25 the sides. Corners
    // are repeated because each face needs its own normal. In v the bottom takes 0-0.25, the sides
    // 0.25-0.75 and the top 0.75-1. The last side ends at u = 1, where the first began at 0 on the
    // same edge.
    const std::vector<ProcVertex> vertices = {
        {kx, ky, z0, 0, 0, -1, 0, 0},           {x0, y0, z0, 0, 0, -1, 0, 0.25f},
        {x1, y0, z0, 0, 0, -1, 0.25f, 0.25f},   {x1, y1, z0, 0, 0, -1, 0.5f, 0.25f},
        {x0, y1, z0, 0, 0, -1, 0.75f, 0.25f},   {kx, ky, z1, 0, 0, 1, 0, 1},
        {x0, y0, z1, 0, 0, 1, 0, 0.75f},        {x1, y0, z1, 0, 0, 1, 0.25f, 0.75f},
        {x1, y1, z1, 0, 0, 1, 0.5f, 0.75f},     {x0, y1, z1, 0, 0, 1, 0.75f, 0.75f},
        // Sides, each four vertices k..k+3: bottom edge then top edge.
        {x0, y0, z0, 0, -1, 0, 0, 0.25f},       {x1, y0, z0, 0, -1, 0, 0.25f, 0.25f},
        {x0, y0, z1, 0, -1, 0, 0, 0.75f},       {x1, y0, z1, 0, -1, 0, 0.25f, 0.75f},
        {x1, y0, z0, 1, 0, 0, 0.25f, 0.25f},    {x1, y1, z0, 1, 0, 0, 0.5f, 0.25f},
        {x1, y0, z1, 1, 0, 0, 0.25f, 0.75f},    {x1, y1, z1, 1, 0, 0, 0.5f, 0.75f},
        {x1, y1, z0, 0, 1, 0, 0.5f, 0.25f},     {x0, y1, z0, 0, 1, 0, 0.75f, 0.25f},
        {x1, y1, z1, 0, 1, 0, 0.5f, 0.75f},     {x0, y1, z1, 0, 1, 0, 0.75f, 0.75f},
        {x0, y1, z0, -1, 0, 0, 0.75f, 0.25f},   {x0, y0, z0, -1, 0, 0, 1, 0.25f},
        {x0, y1, z1, -1, 0, 0, 0.75f, 0.75f},   {x0, y0, z1, -1, 0, 0, 1, 0.75f},
    };
    // The bottom fan runs round the opposite way to the top one, so that both wind outwards, in
    // agreement with their normals.
    std::vector<uint16_t> indices = {0, 2, 1, 0, 3, 2, 0, 4, 3, 0, 1, 4, 5, 6, 7, 5, 7, 8, 5, 8, 9, 5, 9, 6};
    for (unsigned k = 10; k <= 22; k += 4) AddQuad(&indices, k);
    return GeosetFrom(vertices, indices);
}

HGrModel GrBuildModelDisc(const MathVec3* centre, float radius, unsigned rings, unsigned uvMode,
                          HGrMaterial material) {
    ASSERT(rings >= 3);
    if (!IGrMaterialFromHandle(material)) ASSERT_TEXT("materialPtr");
    // The angle is accumulated in single precision, so the rim matches what callers have always drawn.
    const float step = 2 * (float)M_PI / (float)rings;
    std::vector<ProcVertex> vertices;
    vertices.push_back({centre->x, centre->y, centre->z, 0, 0, -1, uvMode == 1 ? 0.5f : 0,
                        uvMode == 1 ? 0.5f : 0});
    float angle = 0;
    for (unsigned k = 0; k < rings; ++k, angle += step) {
        const float c = cosf(angle), s = sinf(angle);
        // The radius plays no part here. v falls as y grows: a quarter turn (c = 0, s = 1) gives
        // (0.5, 0).
        const float u = uvMode == 1 ? 0.5f + 0.5f * c : c;
        const float v = uvMode == 1 ? 0.5f - 0.5f * s : s;
        vertices.push_back({centre->x + radius * c, centre->y + radius * s, centre->z, 0, 0, -1, u, v});
    }
    std::vector<uint16_t> indices;
    for (unsigned i = 0; i < rings; ++i) {
        indices.push_back(0);
        // The modulo closes the fan on the first rim vertex: with 8 rings, i = 7 gives the
        // triangle 0, 1, 8. Naming the next rim vertex before the current one makes the winding
        // agree with the -z normal.
        indices.push_back((uint16_t)((i + 1) % rings + 1));
        indices.push_back((uint16_t)(i + 1));
    }
    return ModelOf(GeosetFrom(vertices, indices), material);
}

HGrGeoset GrBuildGeosetCylinder(const MathVec2* centreXY, float radius, const MathVec2* zRange, unsigned rings) {
    ASSERT(rings >= 3);
    const float bottom = zRange->x, top = zRange->y;
    const float step = 2 * (float)M_PI / (float)rings;
    // The angle of the half height over the radius, as a share of pi, from 0 to 0.5 for a radius
    // that is not negative. When both are equal, n is 0.25: the bottom cap takes v 0-0.25, the
    // side 0.25-0.75 and the top cap 0.75-1. atan2f also copes with a zero radius, where a
    // quotient would divide by zero.
    const float n = atan2f(fabsf(top - bottom) / 2, radius) / (float)M_PI;
    // Columns 0..rings; the last is angle 0 exactly so that the seam closes.
    std::vector<float> cosines(rings + 1), sines(rings + 1);
    float angle = 0;
    for (unsigned i = 0; i < rings; ++i, angle += step) {
        cosines[i] = cosf(angle);
        sines[i] = sinf(angle);
    }
    cosines[rings] = 1;
    sines[rings] = 0;
    // Column rings stands where column 0 does but has u = 1 instead of 0, so the last segment does
    // not run the texture backwards.
    auto column = [&](unsigned i, float z, float nx, float ny, float nz, float v) {
        return ProcVertex{centreXY->x + radius * cosines[i], centreXY->y + radius * sines[i], z, nx, ny, nz,
                          (float)i / (float)rings, v};
    };
    std::vector<ProcVertex> vertices;
    // The index arithmetic below depends on this push order. With 8 rings: top centre 0, top rim
    // 1-9, bottom centre 10, bottom rim 11-19, side pairs 20-37.
    vertices.push_back({centreXY->x, centreXY->y, top, 0, 0, 1, 0.5f, 1});
    for (unsigned i = 0; i <= rings; ++i) vertices.push_back(column(i, top, 0, 0, 1, 0.5f + n));
    vertices.push_back({centreXY->x, centreXY->y, bottom, 0, 0, -1, 0.5f, 0});
    for (unsigned i = 0; i <= rings; ++i) vertices.push_back(column(i, bottom, 0, 0, -1, 0.5f - n));
    for (unsigned i = 0; i <= rings; ++i) {
        // The rim points again, now with radial normals: shading is smooth around the side and
        // keeps a hard edge at the caps.
        vertices.push_back(column(i, top, cosines[i], sines[i], 0, 0.5f + n));
        vertices.push_back(column(i, bottom, cosines[i], sines[i], 0, 0.5f - n));
    }
    std::vector<uint16_t> indices;
    for (unsigned j = 0; j < rings; ++j) {
        // No modulo is needed, as the repeated column supplies the vertex after the last. The
        // bottom triangle swaps its rim vertices to face down.
        const uint16_t fan[6] = {0,
                                 (uint16_t)(j + 1),
                                 (uint16_t)(j + 2),
                                 (uint16_t)(rings + 2),
                                 (uint16_t)(rings + 4 + j),
                                 (uint16_t)(rings + 3 + j)};
        indices.insert(indices.end(), fan, fan + 6);
    }
    // Steps by 2, not 4, because neighbouring quads share a top and bottom pair. With 8 rings the
    // quads start at 20 to 34, and the last one reaches vertex 37.
    for (unsigned j = 0; j < rings; ++j) AddQuad(&indices, 2 * rings + 4 + 2 * j);
    return GeosetFrom(vertices, indices);
}

HGrModel GrBuildModelCylinder(const MathVec2* centreXY, float radius, const MathVec2* zRange, unsigned rings,
                              HGrMaterial material) {
    return ModelOf(GrBuildGeosetCylinder(centreXY, radius, zRange, rings), material);
}

HGrGeoset GrBuildGeosetRect(const MathRect* rect, float z, unsigned uvSet) {
    // The two mappings run opposite ways in v: at y0 it is 1 in the unit mapping and -1 in the
    // other.
    const bool unit = uvSet == 1;
    const std::vector<ProcVertex> vertices = {
        {rect->x0, rect->y0, z, 0, 0, -1, unit ? 0.f : -1.f, unit ? 1.f : -1.f},
        {rect->x0, rect->y1, z, 0, 0, -1, unit ? 0.f : -1.f, unit ? 0.f : 1.f},
        {rect->x1, rect->y0, z, 0, 0, -1, unit ? 1.f : 1.f, unit ? 1.f : -1.f},
        {rect->x1, rect->y1, z, 0, 0, -1, unit ? 1.f : 1.f, unit ? 0.f : 1.f},
    };
    // Same pattern as AddQuad with k = 0. The winding agrees with the -z normal as long as x0 < x1
    // and y0 < y1; swapping the ends of one axis reverses it.
    return GeosetFrom(vertices, {0, 1, 2, 2, 1, 3});
}

HGrModel GrBuildModelRect(const MathRect* rect, float z, unsigned uvSet, HGrMaterial material) {
    return ModelOf(GrBuildGeosetRect(rect, z, uvSet), material);
}
