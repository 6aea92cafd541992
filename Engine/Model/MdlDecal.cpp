// MdlDecal.cpp: the walkable surface of a model's collision layer cut out under a mark on the ground, so
// that a mark standing on a prop lies on the prop as one on the terrain lies on the ground: triangles in
// world space, cut to the mark's square and to a band of heights around the surface the mark stands on.
#include "Engine/Model/MdlAnimate.h"
#include "Engine/Model/MdlInstance.h"

#include "Base/Rtl/Hash.h"
#include "Base/Rtl/Log.h"
#include "Engine/Gr/GrGeoset.h"

#include <cmath>
#include <vector>

namespace {

// A downward probe starts this far above the point asked about (the world's up is -z), as the collision
// queries' do.
constexpr float PROBE_HEIGHT = 12000;
constexpr MathVec3 DOWN = {0, 0, 1};
// Half the height of the band kept around the surface: as far as a 45-degree slope falls from the highest
// point within the radius (where a probe of that radius finds the surface) to the far corner of the square,
// (1 + sqrt 2) x radius; but never less than float slack on a flat floor nor as much as a storey, so that
// the floor above or below stays out.
constexpr float BAND_MIN = 8, BAND_MAX = 96;
constexpr float BAND_PER_RADIUS = 2.4142136f;
// 16-bit indices of a triangle list: the largest whole number of triangles below 16 * 1024 vertices.
constexpr unsigned MAX_DECAL_VERTICES = 16383;
// A piece of triangle whose shadow on the ground is smaller than this (square units) is a sliver left by
// the cut along the square's edge: dropped.
constexpr float MIN_AREA = 1e-4f;

// The polygon of one triangle while it is cut: a triangle cut by six planes has at most nine corners.
struct Polygon {
    MathVec3 p[12];
    unsigned n = 0;
};

float& Coordinate(MathVec3& v, unsigned axis) {
    return axis == 0 ? v.x : axis == 1 ? v.y : v.z;
}

// Keeps the part of poly where sign * (coordinate axis - limit) <= 0.
void Cut(Polygon* poly, unsigned axis, float limit, float sign) {
    Polygon out;
    auto side = [&](MathVec3 v) { return sign * (Coordinate(v, axis) - limit); };
    for (unsigned i = 0; i < poly->n; ++i) {
        const MathVec3& a = poly->p[i];
        const MathVec3& b = poly->p[(i + 1) % poly->n];
        const float da = side(a), db = side(b);
        if (da <= 0) out.p[out.n++] = a;
        if ((da < 0 && db > 0) || (da > 0 && db < 0)) {
            const float t = da / (da - db);
            MathVec3 v = {a.x + t * (b.x - a.x), a.y + t * (b.y - a.y), a.z + t * (b.z - a.z)};
            Coordinate(v, axis) = limit; // exactly on the edge, whatever the rounding
            out.p[out.n++] = v;
        }
    }
    *poly = out;
}

float Area2d(const Polygon& poly) {
    float twice = 0;
    for (unsigned i = 0; i < poly.n; ++i) {
        const MathVec3& a = poly.p[i];
        const MathVec3& b = poly.p[(i + 1) % poly.n];
        twice += a.x * b.y - b.x * a.y;
    }
    return 0.5f * fabsf(twice);
}

bool BoundedFinite(float v) {
    return std::isfinite(v) && fabsf(v) < 1e9f;
}

uint32_t Signature(const TArray<MathVec3>& vertices) {
    uint32_t h = HASH_DATA_SEED;
    const uint8_t* bytes = (const uint8_t*)vertices.Ptr();
    for (size_t i = 0; i < (size_t)vertices.Count() * sizeof(MathVec3); ++i) h = HashStep(h, bytes[i]);
    return h ^ vertices.Count();
}

} // namespace

unsigned ModelBuildDecal(HModel model, unsigned layer, const MathVec3* centre, float radius,
                         HGrGeoset* geoset, uint32_t* signature) {
    const MdlInstance* instance = MdlInstanceFromHandle(model, "iModel");
    if (!centre) ASSERT_TEXT("centre");
    if (!geoset) ASSERT_TEXT("geoset");
    if (!signature) ASSERT_TEXT("signature");
    const std::vector<HGrGeoset>& layers = instance->m_geom->m_geometry.m_collision;
    if (!layer || layer > layers.size()) {
        LogMsg(LOG_ERROR, "ModelBuildDecal: collision layer %u refused; the model has %u", layer,
               (unsigned)layers.size());
        return 0;
    }
    if (!BoundedFinite(centre->x) || !BoundedFinite(centre->y) || !BoundedFinite(centre->z) ||
        !BoundedFinite(radius) || radius < 0) {
        LogMsg(LOG_ERROR, "ModelBuildDecal: mark (%g, %g, %g) radius %g refused", (double)centre->x,
               (double)centre->y, (double)centre->z, (double)radius);
        return 0;
    }
    if (radius == 0) return 0;

    // The layer's upward-facing triangles under the square (the probe's circle holds the square), carried
    // into the world with the instance's placement and scale.
    TArray<MathVec3> corners;
    GrTransformPush(GR_TRANSFORM_WORLD);
    MdlLoadWorldTransform(instance, false);
    const MathVec3 start = {centre->x, centre->y, centre->z - PROBE_HEIGHT};
    GrGeosetCollectTriangles(layers[layer - 1], &start, &DOWN, radius * 1.4142136f, &corners);
    GrTransformPoints(GR_TRANSFORM_WORLD, 0, corners.Count(), (float*)corners.Ptr());
    GrTransformPop(GR_TRANSFORM_WORLD, 1);

    const float band = fminf(fmaxf(radius * BAND_PER_RADIUS, BAND_MIN), BAND_MAX);
    TArray<MathVec3> vertices;
    bool full = false;
    for (unsigned i = 0; i + 3 <= corners.Count() && !full; i += 3) {
        Polygon poly;
        poly.n = 3;
        for (unsigned k = 0; k < 3; ++k) poly.p[k] = corners[i + k];
        Cut(&poly, 0, centre->x - radius, -1);
        Cut(&poly, 0, centre->x + radius, 1);
        Cut(&poly, 1, centre->y - radius, -1);
        Cut(&poly, 1, centre->y + radius, 1);
        Cut(&poly, 2, centre->z - band, -1);
        Cut(&poly, 2, centre->z + band, 1);
        if (poly.n < 3 || !(Area2d(poly) >= MIN_AREA)) continue;
        // A fan keeps the triangle's winding.
        for (unsigned k = 1; k + 1 < poly.n; ++k) {
            if (vertices.Count() + 3 > MAX_DECAL_VERTICES) {
                full = true;
                LogMsg(LOG_ERROR,
                       "ModelBuildDecal: the mark reached %u vertices; the surface beyond is left out",
                       MAX_DECAL_VERTICES);
                break;
            }
            vertices.Add(poly.p[0]);
            vertices.Add(poly.p[k]);
            vertices.Add(poly.p[k + 1]);
        }
    }
    if (!vertices.Count()) return 0;

    const uint32_t next = Signature(vertices);
    if (next == *signature && *geoset) return 0;
    std::vector<uint16_t> indices(vertices.Count());
    for (unsigned i = 0; i < vertices.Count(); ++i) indices[i] = (uint16_t)i;
    HandleCloseIfValid(*geoset);
    *geoset = GrGeosetCreate(vertices.Count(), GR_FVF_POSITION, vertices.Ptr(), vertices.Count(),
                             indices.data(), 0);
    *signature = next;
    return 1;
}
