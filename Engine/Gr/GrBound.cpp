// GrBound.cpp: combined bounds (a box and a sphere around one centre) and their tests against boxes,
// planes, frusta, occluders, rays and cones.
#include "Engine/Gr/GrMath.h"

#include "Base/Rtl/Assert.h"

#include <cmath>
#include <cstring>

namespace {

// The table-driven root, with 0 for 0 (a bound of one point has radius 0).
float FastSqrt(float value) {
    // The negated test also sends negative and NaN input to 0, so only values above 0 reach the
    // table-driven root.
    if (!(value > 0.0f)) return 0.0f;
    MathFastSqrt(&value);
    return value;
}

float Dot3(const MathVec3& a, const MathVec3& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

// Signed distance along the normal, a true length only when the normal is unit length. The culling
// below compares it with radii and half extents and takes positive as outside.
float PlaneDistance(const MathPlane& plane, const MathVec3& p) {
    return plane.nx * p.x + plane.ny * p.y + plane.nz * p.z + plane.d;
}

bool SphereEnclosesBox(const GrBound& bound) {
    const float reach = bound.m_sphereRadius + GR_BOUND_TOLERANCE;
    return reach >= bound.m_boxExtent.x || reach >= bound.m_boxExtent.y || reach >= bound.m_boxExtent.z;
}

#define ASSERT_ENCLOSES(bound)                                                                               \
    ASSERT(((bound).m_sphereRadius + GR_BOUND_TOLERANCE >= (bound).m_boxExtent.x) ||                         \
           ((bound).m_sphereRadius + GR_BOUND_TOLERANCE >= (bound).m_boxExtent.y) ||                         \
           ((bound).m_sphereRadius + GR_BOUND_TOLERANCE >= (bound).m_boxExtent.z))

void SetBox(GrBound* bound, const MathVec3& min, const MathVec3& max) {
    bound->m_center = {(min.x + max.x) * 0.5f, (min.y + max.y) * 0.5f, (min.z + max.z) * 0.5f};
    // The extent is taken from the rounded centre, whereas GrBoundFromBox halves the difference,
    // so the two can differ in the last bits.
    bound->m_boxExtent = {max.x - bound->m_center.x, max.y - bound->m_center.y, max.z - bound->m_center.z};
}

// Where the ray or cone axis passes the sphere's centre: t along the direction (0 behind the origin) and
// the centre's offset from that point.
float AxisOffset(const GrSphere& sphere, const MathVec3& origin, const MathVec3& direction,
                 MathVec3* offset) {
    const MathVec3 v = {sphere.x - origin.x, sphere.y - origin.y, sphere.z - origin.z};
    // The direction must have unit length for t to be a distance. With the origin at 0, direction
    // (1, 0, 0) and a centre at (10, 3, 0), t is 10 and the offset is (0, 3, 0).
    float t = Dot3(v, direction);
    if (t <= 0.0f) {
        *offset = v;
        return 0.0f;
    }
    *offset = {v.x - t * direction.x, v.y - t * direction.y, v.z - t * direction.z};
    return t;
}

// The corner of the box nearest to the inner side of plane is outside it.
bool BoxOutside(const GrBound& bound, const MathPlane& plane) {
    const MathVec3& c = bound.m_center;
    const MathVec3& e = bound.m_boxExtent;
    // Each axis steps against the sign of the normal, which gives the corner with the smallest
    // plane distance. With normal (1, 0, 0), d = -2, centre x 5 and extent x 2, the corner is at x
    // 3 and its distance is 1, so the whole box is outside. A corner exactly on the plane does not
    // count as outside.
    const MathVec3 corner = {plane.nx > 0.0f ? c.x - e.x : c.x + e.x, plane.ny > 0.0f ? c.y - e.y : c.y + e.y,
                             plane.nz > 0.0f ? c.z - e.z : c.z + e.z};
    return PlaneDistance(plane, corner) > 0.0f;
}

// Hidden means the whole sphere lies on the negative side of every plane, at least r deep; one
// plane it reaches past is enough to keep it visible.
bool Occluded(const MathVec3& o, float r, const GrOccluder& occluder) {
    for (const MathPlane& plane : occluder.planes) {
        if (PlaneDistance(plane, o) > -r) return false;
    }
    return true;
}

} // namespace

void GrBoundClear(GrBound* bound) {
    memset(bound, 0, sizeof(*bound));
}

void GrBoundFromBox(GrBound* bound, const MathVec3& min, const MathVec3& max) {
    bound->m_center = {(min.x + max.x) * 0.5f, (min.y + max.y) * 0.5f, (min.z + max.z) * 0.5f};
    bound->m_boxExtent = {(max.x - min.x) * 0.5f, (max.y - min.y) * 0.5f, (max.z - min.z) * 0.5f};
    // Half the box diagonal, so the sphere passes through the corners: extents (2, 3, 6) give the
    // root of 49, about 7. Squaring hides a negative extent, so min must not exceed max.
    bound->m_sphereRadius = FastSqrt(Dot3(bound->m_boxExtent, bound->m_boxExtent));
    ASSERT_ENCLOSES(*bound);
}

bool GrBoundSphereHoldsBox(const GrBound& bound) {
    return SphereEnclosesBox(bound);
}

void GrBoundFromPoints(GrBound* bound, unsigned count, const void* points, unsigned stride) {
    GrBoundMeasurePoints(bound, count, points, stride);
    ASSERT_ENCLOSES(*bound);
}

// Two passes over the points: the first finds the box, the second the farthest point from the
// box's centre. That centre must be final before any distance is taken. No points gives the
// all-zero bound.
void GrBoundMeasurePoints(GrBound* bound, unsigned count, const void* points, unsigned stride) {
    if (!count) {
        GrBoundClear(bound);
        return;
    }
    const auto* bytes = static_cast<const uint8_t*>(points);
    auto point = [&](unsigned i) {
        MathVec3 p;
        // Copying the bytes lets a stride leave the positions unaligned. The position must be the
        // first thing in each element, and the index is widened before multiplying so that a large
        // offset does not wrap at 32 bits where size_t is wider.
        memcpy(&p, bytes + static_cast<size_t>(i) * stride, sizeof(p));
        return p;
    };
    // Why plain comparisons: the library min and max are calls, and this runs over every vertex. Each
    // keeps the running value on a tie (so a -0 and a +0 come out as before) and skips a NaN coordinate.
    MathVec3 min = {INFINITY, INFINITY, INFINITY}, max = {-INFINITY, -INFINITY, -INFINITY};
    for (unsigned i = 0; i < count; ++i) {
        const MathVec3 p = point(i);
        min.x = p.x < min.x ? p.x : min.x;
        min.y = p.y < min.y ? p.y : min.y;
        min.z = p.z < min.z ? p.z : min.z;
        max.x = p.x > max.x ? p.x : max.x;
        max.y = p.y > max.y ? p.y : max.y;
        max.z = p.z > max.z ? p.z : max.z;
    }
    // An axis on which every point is NaN stays NaN, as it always has: min above max only there.
    const MathVec3 first = point(0);
    if (!(min.x <= max.x)) min.x = max.x = first.x;
    if (!(min.y <= max.y)) min.y = max.y = first.y;
    if (!(min.z <= max.z)) min.z = max.z = first.z;
    SetBox(bound, min, max);
    // Squared distances are compared and only the largest is rooted. The sphere can be tighter
    // than the box's corners: four points at 1 and -1 on the x and y axes give radius 1, where
    // half the diagonal would be about 1.41.
    float largest = 0.0f;
    for (unsigned i = 0; i < count; ++i) {
        const MathVec3 p = point(i);
        const MathVec3 d = {p.x - bound->m_center.x, p.y - bound->m_center.y, p.z - bound->m_center.z};
        const float dd = Dot3(d, d);
        largest = dd > largest ? dd : largest;
    }
    bound->m_sphereRadius = FastSqrt(largest);
}

void GrBoundFromSpheres(GrBound* bound, unsigned count, const GrSphere* spheres) {
    ASSERT(count);
    // The first sphere seeds the box, so count must be at least 1. Each sphere contributes its own
    // surrounding box.
    MathVec3 min = {spheres[0].x - spheres[0].r, spheres[0].y - spheres[0].r, spheres[0].z - spheres[0].r};
    MathVec3 max = {spheres[0].x + spheres[0].r, spheres[0].y + spheres[0].r, spheres[0].z + spheres[0].r};
    for (unsigned i = 1; i < count; ++i) {
        const GrSphere& s = spheres[i];
        min = {fminf(min.x, s.x - s.r), fminf(min.y, s.y - s.r), fminf(min.z, s.z - s.r)};
        max = {fmaxf(max.x, s.x + s.r), fmaxf(max.y, s.y + s.r), fmaxf(max.z, s.z + s.r)};
    }
    SetBox(bound, min, max);
    // This sphere goes round the corners of the combined box, not tightly round the spheres: a
    // single sphere of radius 1 gets a bound of radius about 1.73.
    bound->m_sphereRadius = FastSqrt(Dot3(bound->m_boxExtent, bound->m_boxExtent));
    if (!SphereEnclosesBox(*bound)) GrBoundClear(bound);
}

float GrBoundPlaneDistance(const GrBound& bound, const MathPlane& plane) {
    return PlaneDistance(plane, bound.m_center);
}

unsigned GrBoundIntersectsBox(const GrBound& bound, const MathVec3& min, const MathVec3& max) {
    // Indexing from x relies on x, y and z lying next to each other in MathVec3.
    const float* c = &bound.m_center.x;
    const float* e = &bound.m_boxExtent.x;
    const float* lo = &min.x;
    const float* hi = &max.x;
    for (unsigned axis = 0; axis < 3; ++axis) {
        // The overlap must have positive length on every axis. Boxes that only share a face do not
        // intersect, and neither does anything with a bound that is flat on some axis.
        if (!(fmaxf(c[axis] - e[axis], lo[axis]) < fminf(c[axis] + e[axis], hi[axis]))) return 0;
    }
    return 1;
}

unsigned GrBoundCullFrustum(const GrBound& bound, const MathPlane* frustum, float range,
                            unsigned occluderCount, const GrOccluder* occluders, float* depthKey) {
    *depthKey = 0.0f;
    // A box reaches at least its smallest half extent towards any unit-length plane. A centre no
    // farther outside than this therefore cannot have its box wholly outside, and the corner test
    // is skipped for that plane.
    const float minBoxDist = fminf(bound.m_boxExtent.x, fminf(bound.m_boxExtent.y, bound.m_boxExtent.z));
    ASSERT(minBoxDist <= bound.m_sphereRadius);
    const float r = bound.m_sphereRadius;
    const MathVec3& o = bound.m_center;

    // The sphere rejects first; the box meets only the planes the sphere straddles.
    const float d4 = PlaneDistance(frustum[4], o);
    // Plane 4 is the far plane and range the depth in front of it: the sphere is dropped when
    // wholly beyond the plane, or wholly more than range before it.
    if (r < d4 || d4 < -r - range) return 0;
    const float d0 = PlaneDistance(frustum[0], o);
    if (r < d0) return 0;
    unsigned test = minBoxDist < d4 ? 16u : 0u;
    // Plane 2 is consulted only when the sphere is fully inside plane 0, and plane 3 likewise
    // after plane 1. A sphere straddling the first of a pair skips the second, so the answer can
    // only err towards visible.
    if (d0 < -r) {
        const float d2 = PlaneDistance(frustum[2], o);
        if (r < d2) return 0;
        if (d2 > minBoxDist) test |= 4;
    } else if (minBoxDist < d0) {
        test |= 1;
    }
    const float d1 = PlaneDistance(frustum[1], o);
    if (r < d1) return 0;
    if (d1 < -r) {
        const float d3 = PlaneDistance(frustum[3], o);
        if (r < d3) return 0;
        if (d3 > minBoxDist) test |= 8;
    } else if (minBoxDist < d1) {
        test |= 2;
    }
    for (unsigned plane = 0; plane < GR_FRUSTUM_PLANES; ++plane) {
        if ((test & (1u << plane)) && BoxOutside(bound, frustum[plane])) return 0;
    }
    for (unsigned i = 0; i < occluderCount; ++i) {
        if (Occluded(o, r, occluders[i])) return 0;
    }
    // Maps the sphere's nearest depth to 1/1024 at the start of the range and 1 at the far plane.
    // With range 100, d4 = -50 and r = 10 the key is 40 * 0.9990234375 / 100 + 0.0009765625, about
    // 0.4006. A sphere reaching in front of the start gets a smaller key, possibly negative.
    const float key = (d4 + range - r) * 0.9990234375f / range + 0.0009765625f;
    *depthKey = std::isnan(key) ? 0.0009765625f : key;
    return 1;
}

unsigned GrSphereIntersectsCone(const GrSphere& sphere, const MathVec3& origin, const MathVec3& direction,
                                float slope) {
    MathVec3 offset;
    const float t = AxisOffset(sphere, origin, direction, &offset);
    // The cone's radius at t is t * slope, so slope is the tangent of its half angle. At t = 10
    // and slope 0.5, a sphere of radius 1 passes up to 6 from the axis. With the centre behind the
    // origin t is 0, and the sphere must reach the origin itself.
    return t * slope + sphere.r >= FastSqrt(Dot3(offset, offset)) ? 1u : 0u;
}

float GrSphereRayDistance(const GrSphere& sphere, const MathVec3& origin, const MathVec3& direction) {
    MathVec3 offset;
    const float t = AxisOffset(sphere, origin, direction, &offset);
    const float offsetSq = Dot3(offset, offset);
    const float rSq = sphere.r * sphere.r;
    if (rSq < offsetSq) return INFINITY;
    // Steps back from the closest approach by half the chord: t = 10, offset 3 and radius 5 give
    // 10 - 4, about 6. An origin inside the sphere would give a negative distance and returns 0.
    return fmaxf(0.0f, t - FastSqrt(rSq - offsetSq));
}
