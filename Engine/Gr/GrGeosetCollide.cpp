// GrGeosetCollide.cpp: the collision queries over a geoset's triangles: a ray, a cylinder or a cone runs from
// a start along a direction, and the distance is shortened to the closest contact. Vertices are carried into
// the probe's frame (z along the probe, x and y across it) and rejected by outcodes before any triangle test.
#include "Engine/Gr/GrGeosetLocal.h"

#include "Base/Rtl/Log.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace {

constexpr float INF = std::numeric_limits<float>::infinity();
// Slack of the check that a contact never lies above the triangle's lowest vertex.
constexpr float TOLERANCE = 0.1f;

enum EShape { SHAPE_RAY, SHAPE_CYLINDER, SHAPE_CONE };

struct Probe {
    EShape shape;
    float param; // radius or slope
};

struct Vec {
    float x, y, z;
};

// Why: shared by every query (game thread only) so that a query allocates nothing once they have grown.
TArray<Vec> s_positions;
TArray<uint8_t> s_outcodes;
unsigned s_trianglesTested;

uint8_t Outcode(const Vec& p, const Probe& probe, float dist) {
    float lo = 0, hi = 0;
    uint8_t behind = p.z < 0 ? 0x10 : 0;
    uint8_t beyond = p.z > dist ? 0x20 : 0;
    switch (probe.shape) {
    case SHAPE_RAY:
        return (p.x < 0 ? 0x01 : 0x02) | (p.y < 0 ? 0x04 : 0x08) | behind | beyond;
    case SHAPE_CYLINDER:
        lo = -probe.param;
        hi = probe.param;
        break;
    case SHAPE_CONE:
        if (!(p.z > 0)) return (p.x < 0 ? 0x01 : 0x02) | (p.y < 0 ? 0x04 : 0x08) | 0x10;
        hi = probe.param * p.z;
        lo = -hi;
        behind = 0;
        break;
    }
    return (p.x < lo ? 0x01 : 0) | (p.x > hi ? 0x02 : 0) | (p.y < lo ? 0x04 : 0) | (p.y > hi ? 0x08 : 0) |
           behind | beyond;
}

// 1 when (x, y) lies inside the triangle's x-y projection (every edge's cross product <= 0).
bool Inside(const Vec* p, float x, float y) {
    for (unsigned k = 0; k < 3; ++k) {
        const Vec& a = p[k];
        const Vec& b = p[(k + 1) % 3];
        if (!((b.x - a.x) * (y - a.y) - (b.y - a.y) * (x - a.x) <= 0)) return false;
    }
    return true;
}

Vec Normal(const Vec* p) {
    const Vec e1 = {p[1].x - p[0].x, p[1].y - p[0].y, p[1].z - p[0].z};
    const Vec e2 = {p[2].x - p[0].x, p[2].y - p[0].y, p[2].z - p[0].z};
    return {e1.y * e2.z - e1.z * e2.y, e1.z * e2.x - e1.x * e2.z, e1.x * e2.y - e1.y * e2.x};
}

bool Finite(const Vec& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

float LowestZ(const Vec* p) {
    return fminf(p[0].z, fminf(p[1].z, p[2].z));
}
float HighestZ(const Vec* p) {
    return fmaxf(p[0].z, fmaxf(p[1].z, p[2].z));
}

void RayTest(const Vec* p, float* dist) {
    if (!Inside(p, 0, 0)) return;
    const Vec n = Normal(p);
    // Why: a degenerate triangle (no area, or points at infinity) has no plane; it is skipped, not fatal.
    if (!Finite(n) || (n.x == 0 && n.y == 0 && n.z == 0)) return;
    float z = LowestZ(p);
    if (n.z != 0) {
        z = (n.x * p[0].x + n.y * p[0].y + n.z * p[0].z) / n.z;
        if (std::isnan(z)) return;
        z = fminf(fmaxf(z, LowestZ(p)), HighestZ(p));
    }
    if (z < *dist) *dist = z;
}

// The lowest z of the part of edge a-b inside the shape (x^2 + y^2 <= r^2, or <= (s z)^2 with z >= 0 for the
// cone); +infinity when no part is inside. The lowest point lies at an end of an inside stretch: an end of
// the edge or a root of the quadratic.
float EdgeLowest(const Vec& a, const Vec& b, const Probe& probe) {
    const Vec e = {b.x - a.x, b.y - a.y, b.z - a.z};
    const float s2 = probe.shape == SHAPE_CONE ? probe.param * probe.param : 0.0f;
    const float r2 = probe.shape == SHAPE_CYLINDER ? probe.param * probe.param : 0.0f;
    const float qa = e.x * e.x + e.y * e.y - s2 * e.z * e.z;
    const float qb = 2 * (a.x * e.x + a.y * e.y - s2 * a.z * e.z);
    const float qc = a.x * a.x + a.y * a.y - s2 * a.z * a.z - r2;
    float t[4] = {0, 1};
    unsigned candidates = 2;
    if (qa != 0) {
        const float disc = qb * qb - 4 * qa * qc;
        if (disc >= 0) {
            const float w = sqrtf(disc);
            t[candidates++] = (-qb - w) / (2 * qa);
            t[candidates++] = (-qb + w) / (2 * qa);
        }
    } else if (probe.shape == SHAPE_CONE && qb != 0) {
        const float w = fabsf(qb);
        t[candidates++] = qb > 0 ? 2 * qc / (-qb - w) : 2 * qc / (w - qb);
    }
    float lowest = INF;
    for (unsigned i = 0; i < candidates; ++i) {
        const float ti = t[i];
        if (!(ti >= 0 && ti <= 1)) continue;
        const float z = a.z + ti * e.z;
        if (probe.shape == SHAPE_CONE && !(z >= 0)) continue;
        // Why: an edge end counts when inside; a root lies on the surface by construction. An edge parallel
        // to the cylinder's axis has no root and counts only within the radius.
        if (i < 2 && !(qa * ti * ti + qb * ti + qc <= 0)) continue;
        if (z < lowest) lowest = z;
    }
    return lowest;
}

void ToleranceCheck(float minDist, float dist) {
    // Why: the geometry comes from content files; a contact above the lowest vertex is logged, not fatal.
    if (!(minDist <= dist + TOLERANCE))
        LogMsgOnce(LOG_ERROR, __FILE__, __LINE__,
                   "GrGeosetIntersect: contact %f above the lowest vertex %f", (double)dist,
                   (double)minDist);
}

void ShapeTest(const Vec* p, const Probe& probe, float* dist) {
    const float m = LowestZ(p);
    if (!(m < *dist)) return;
    const float s = probe.param;
    bool allInside = true;
    for (unsigned k = 0; k < 3 && allInside; ++k) {
        const float d2 = p[k].x * p[k].x + p[k].y * p[k].y;
        if (probe.shape == SHAPE_CYLINDER)
            allInside = d2 <= s * s;
        else
            allInside = s * p[k].z >= 0 && d2 <= (s * p[k].z) * (s * p[k].z);
    }
    if (allInside) {
        *dist = m;
        return;
    }
    Vec n = Normal(p);
    const float length = sqrtf(n.x * n.x + n.y * n.y + n.z * n.z);
    if (length > 0 && std::isfinite(length)) {
        n = {n.x / length, n.y / length, n.z / length};
        const float d = -(n.x * p[0].x + n.y * p[0].y + n.z * p[0].z);
        if (n.z != 0) {
            const float across = sqrtf(n.x * n.x + n.y * n.y);
            float x = 0, y = 0, z;
            if (across == 0) {
                z = -d * n.z;
            } else if (probe.shape == SHAPE_CYLINDER) {
                x = -s * n.x / across;
                y = -s * n.y / across;
                z = -(n.x * x + n.y * y + d) / n.z;
            } else {
                z = (-d / n.z) / (1 - (across / n.z) * s);
                x = -(s * z) * n.x / across;
                y = -(s * z) * n.y / across;
            }
            if (z >= *dist) return;
            if (Inside(p, x, y)) {
                *dist = z;
                ToleranceCheck(m, *dist);
                return;
            }
        }
    }
    for (unsigned k = 0; k < 3; ++k) {
        const float z = EdgeLowest(p[k], p[(k + 1) % 3], probe);
        if (z < *dist) *dist = z;
    }
    ToleranceCheck(m, *dist);
}

void TriangleTest(const Vec* p, const Probe& probe, float* dist) {
    ++s_trianglesTested;
    // Why: a vertex at infinity or NaN (from content or an extreme transform) makes no surface; and a
    // contact computed at infinity is no contact, so only a finite one may shorten the distance.
    if (!Finite(p[0]) || !Finite(p[1]) || !Finite(p[2])) return;
    float reached = *dist;
    if (probe.shape == SHAPE_RAY)
        RayTest(p, &reached);
    else
        ShapeTest(p, probe, &reached);
    if (std::isfinite(reached) && reached < *dist) *dist = reached;
}

// Carries every vertex of the groups in use into the probe frame (matrices[group], or matrices[0] for all
// when sameMatrix) and gives it its outcode against reach; the number of vertices carried, and the bitwise
// and of their outcodes into *all.
unsigned CarryIntoProbeFrame(const CIGrGeosetData& data, const GrMatrix* matrices, bool sameMatrix,
                             const MathVec3& start, const MathVec3& direction, const Probe& probe,
                             float reach, uint8_t* all) {
    GrMatrix frame;
    const MathVec3 aux = fabsf(direction.y) > fabsf(direction.x) ? MathVec3{1, 0, 0} : MathVec3{0, 1, 0};
    GrMatrixLookAlong(&frame, start, direction, aux);
    unsigned total = 0;
    for (unsigned group = 0; group < data.m_groupCount; ++group) total += data.m_groupVertexCount[group];
    if (total > data.m_vertexCount) total = data.m_vertexCount;
    s_positions.SetCount(total);
    s_outcodes.SetCount(total);
    Vec* positions = s_positions.Ptr();
    uint8_t* outcodes = s_outcodes.Ptr();
    uint8_t together = 0x3f;
    const uint8_t* at = data.m_vertices.Ptr();
    unsigned vertex = 0;
    for (unsigned group = 0; group < data.m_groupCount && vertex < total; ++group) {
        GrMatrix m;
        GrMatrixMultiply(&m, frame, matrices[sameMatrix ? 0 : group]);
        const unsigned end =
            vertex + data.m_groupVertexCount[group] < total ? vertex + data.m_groupVertexCount[group] : total;
        for (; vertex < end; ++vertex, at += data.m_vertexSize) {
            float q[3];
            memcpy(q, at, sizeof(q));
            Vec& out = positions[vertex];
            out.x = m.m[0][0] * q[0] + m.m[0][1] * q[1] + m.m[0][2] * q[2] + m.m[0][3];
            out.y = m.m[1][0] * q[0] + m.m[1][1] * q[1] + m.m[1][2] * q[2] + m.m[1][3];
            out.z = m.m[2][0] * q[0] + m.m[2][1] * q[1] + m.m[2][2] * q[2] + m.m[2][3];
            outcodes[vertex] = Outcode(out, probe, reach);
            together &= outcodes[vertex];
        }
    }
    *all = together;
    return total;
}

// Runs the probe over the geoset: each touched triangle's index into touched (when given, at any distance)
// or a shortened *dist. 1 when *dist changed.
unsigned Query(const CIGrGeoset* geoset, const GrMatrix* matrices, bool sameMatrix, const MathVec3& start,
               const MathVec3& direction, const Probe& probe, float* dist, TArray<MathVec3>* touched) {
    const CIGrGeosetData& data = *geoset->m_data;
    uint8_t all = 0;
    const unsigned count =
        CarryIntoProbeFrame(data, matrices, sameMatrix, start, direction, probe, touched ? INF : *dist, &all);
    if (!count || all) return 0;
    const Vec* positions = s_positions.Ptr();
    const uint8_t* outcodes = s_outcodes.Ptr();

    const float before = *dist;
    const uint16_t* index = data.m_index.Ptr();
    const unsigned indexCount = data.m_index.Count();
    for (unsigned i = 0; i + 3 <= indexCount; i += 3) {
        const unsigned i0 = index[i], i1 = index[i + 1], i2 = index[i + 2];
        // Why: indices are not checked against the vertices when a geoset is made; one beyond them is
        // skipped.
        if (i0 >= count || i1 >= count || i2 >= count) [[unlikely]] {
            LogMsgOnce(LOG_ERROR, __FILE__, __LINE__,
                       "GrGeosetIntersect: index beyond the %u vertices skipped", count);
            continue;
        }
        if (outcodes[i0] & outcodes[i1] & outcodes[i2]) continue;
        const Vec p[3] = {positions[i0], positions[i1], positions[i2]};
        if ((p[0].y - p[1].y) * (p[2].x - p[1].x) - (p[0].x - p[1].x) * (p[2].y - p[1].y) > 0) continue;
        if (!touched) {
            TriangleTest(p, probe, dist);
            continue;
        }
        float reached = INF;
        TriangleTest(p, probe, &reached);
        if (!std::isfinite(reached)) continue;
        for (unsigned k = 0; k < 3; ++k) {
            MathVec3 stored;
            memcpy(&stored, data.m_vertices.Ptr() + (size_t)index[i + k] * data.m_vertexSize, sizeof(stored));
            touched->Add(stored);
        }
    }
    return *dist != before;
}

Probe ConeProbe(float slope) {
    return slope == 0 ? Probe{SHAPE_RAY, 0} : Probe{SHAPE_CONE, slope};
}
Probe CylinderProbe(float radius) {
    return radius == 0 ? Probe{SHAPE_RAY, 0} : Probe{SHAPE_CYLINDER, radius};
}

} // namespace

unsigned IGrGeosetIntersectCone(const CIGrGeoset* geoset, const GrMatrix* groupMatrices,
                                const MathVec3* start, const MathVec3* direction, float slope, float* dist) {
    return Query(geoset, groupMatrices, false, *start, *direction, ConeProbe(slope), dist, nullptr);
}

unsigned GrGeosetIntersectCone(HGrGeoset geoset, const MathVec3* start, const MathVec3* direction,
                               float slope, float* dist) {
    return Query(IGrGeosetFromHandle(geoset), GrTransformGetMatrix(GR_TRANSFORM_WORLD), true, *start,
                 *direction, ConeProbe(slope), dist, nullptr);
}

unsigned GrGeosetIntersectCylinder(HGrGeoset geoset, const MathVec3* start, const MathVec3* direction,
                                   float radius, float* dist) {
    return Query(IGrGeosetFromHandle(geoset), GrTransformGetMatrix(GR_TRANSFORM_WORLD), true, *start,
                 *direction, CylinderProbe(radius), dist, nullptr);
}

void GrGeosetCollectTriangles(HGrGeoset geoset, const MathVec3* start, const MathVec3* direction,
                              float radius, TArray<MathVec3>* points) {
    ASSERT(points);
    float dist = INF;
    Query(IGrGeosetFromHandle(geoset), GrTransformGetMatrix(GR_TRANSFORM_WORLD), true, *start, *direction,
          CylinderProbe(radius), &dist, points);
}

unsigned IGrGeosetTrianglesTested() {
    return s_trianglesTested;
}
