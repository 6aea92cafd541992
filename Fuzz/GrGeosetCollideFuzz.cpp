// GrGeosetCollideFuzz.cpp: the collision queries over made-up triangles and probes: the ray, the cylinder,
// the cone and the triangle collection, with NaN, infinities and degenerate triangles. Nothing may assert, a
// shortened distance must be finite, and a collection appends whole triangles.
//
// Input: a float shape parameter (radius or slope), the probe's start and direction (6 floats), then
// triangles of 9 floats each (at most 64); the triangles are drawn in both windings.
#include "Engine/Gr/GrGeosetLocal.h"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace {

constexpr unsigned MAX_TRIANGLES = 64;
constexpr float START_DIST = 1000.0f;

void CheckDistance(unsigned shortened, float dist) {
    if (shortened)
        ASSERT(std::isfinite(dist));
    else
        ASSERT(dist == START_DIST);
}

} // namespace

int GrGeosetCollideFuzzOneInput(const uint8_t* data, size_t size) {
    float head[7] = {};
    memcpy(head, data, size < sizeof(head) ? size : sizeof(head));
    const size_t rest = size > sizeof(head) ? size - sizeof(head) : 0;
    unsigned triangles = (unsigned)(rest / (9 * sizeof(float)));
    if (triangles > MAX_TRIANGLES) triangles = MAX_TRIANGLES;
    if (!triangles) return 0;
    float vertices[MAX_TRIANGLES * 9];
    memcpy(vertices, data + sizeof(head), triangles * 9 * sizeof(float));
    uint16_t indices[MAX_TRIANGLES * 6];
    for (unsigned i = 0; i < 3 * triangles; i += 3) {
        const uint16_t a = (uint16_t)i, b = (uint16_t)(i + 1), c = (uint16_t)(i + 2);
        const uint16_t both[6] = {a, b, c, a, c, b};
        memcpy(indices + 2 * i, both, sizeof(both));
    }
    GrTransformSetIdentity(GR_TRANSFORM_WORLD);
    HGrGeoset geoset = GrGeosetCreate(3 * triangles, GR_FVF_POSITION, vertices, 6 * triangles, indices, 0);
    const float param = head[0];
    const MathVec3 start = {head[1], head[2], head[3]};
    const MathVec3 direction = {head[4], head[5], head[6]};

    float dist = START_DIST;
    CheckDistance(GrGeosetIntersectCone(geoset, &start, &direction, 0, &dist), dist);
    dist = START_DIST;
    CheckDistance(GrGeosetIntersectCone(geoset, &start, &direction, param, &dist), dist);
    dist = START_DIST;
    CheckDistance(GrGeosetIntersectCylinder(geoset, &start, &direction, param, &dist), dist);
    TArray<MathVec3> points;
    GrGeosetCollectTriangles(geoset, &start, &direction, param, &points);
    ASSERT(points.Count() % 3 == 0 && points.Count() <= 6 * triangles * 3);
    GrGeosetCollectTriangles(geoset, &start, &direction, 0, &points);
    HandleClose(geoset);
    return 0;
}
