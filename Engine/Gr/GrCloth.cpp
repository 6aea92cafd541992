// GrCloth.cpp: cloth creation, its levels of detail, the fixed-step Verlet simulation with square-root-free
// distance constraints and colliders, and the output the back ends ask for at each draw.
#include "Engine/Gr/GrClothLocal.h"

#include "Base/Rtl/Log.h"
#include "Base/Rtl/Prop.h"
#include "Engine/Gr/GrFvf.h"
#include "Engine/Gr/GrModelLocal.h"
#include "Engine/Gr/GrTexture.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Simulates cloth as particles joined by distance constraints and hands the back ends finished
// vertices and indices. Creation checks the data and fills level 0 in rest space; constraints,
// colliders, a reduced level and soft-lock weights are added through the handle. GrClothUpdate
// counts frame time down and, when a step is due, fetches the model's matrices and calls Step,
// which moves the particles in world space and keeps the last two sets of positions and normals.
// Output blends between those sets by the time left and carries the result into the space of the
// draw's matrices. One level is active at a time, and SetLod copies the particle state across.
constexpr uint32_t GR_CLOTH_KEY = HANDLE_KEY('g', 'r', 'g', 'm'); // a dynaset's key: models take either
// The square of GR_CLOTH_STEP, (1/30)^2, with which Step turns an acceleration into a
// displacement; the two must change together.
constexpr float STEP_SQUARED = 0.0011111113f;
constexpr float TELEPORT_SQUARED = 1600; // a jump of more than 40 units moves the cloth without velocity
constexpr float EPSILON = 1e-8f;
// A double-sided cloth counts twice against this: 40000 vertices become 80000 and are refused.
constexpr unsigned MAX_VERTICES = 65536; // indices are 16 bits

// When zero, GrClothUpdate returns before changing the cloth and both counts read 0, so nothing is
// drawn while the particle state is kept.
constinit uint32_t s_enabled = 1;

MathVec3 VecAdd(MathVec3 a, MathVec3 b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
MathVec3 VecSub(MathVec3 a, MathVec3 b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
MathVec3 VecScale(MathVec3 a, float s) {
    return {a.x * s, a.y * s, a.z * s};
}
float VecDot(MathVec3 a, MathVec3 b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
MathVec3 Cross(MathVec3 a, MathVec3 b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
MathVec3 Point(const GrMatrix& m, MathVec3 p) {
    return {m.m[0][0] * p.x + m.m[0][1] * p.y + m.m[0][2] * p.z + m.m[0][3],
            m.m[1][0] * p.x + m.m[1][1] * p.y + m.m[1][2] * p.z + m.m[1][3],
            m.m[2][0] * p.x + m.m[2][1] * p.y + m.m[2][2] * p.z + m.m[2][3]};
}
MathVec3 Vector(const GrMatrix& m, MathVec3 v) {
    return {m.m[0][0] * v.x + m.m[0][1] * v.y + m.m[0][2] * v.z,
            m.m[1][0] * v.x + m.m[1][1] * v.y + m.m[1][2] * v.z,
            m.m[2][0] * v.x + m.m[2][1] * v.y + m.m[2][2] * v.z};
}
MathVec3 TranslationOf(const GrMatrix& m) {
    return {m.m[0][3], m.m[1][3], m.m[2][3]};
}

// Pushes p out of a ball of radius r around the origin of w; the divisor estimates |w| without a square
// root ((r^2 + |w|^2) / 2r is never below |w| and equals it on the surface).
MathVec3 PushOut(MathVec3 w, float r) {
    // With r = 2 and |w| = 1 the divisor is 1.25 and the result is 1.6 long: an inner point moves
    // outwards but falls short of the surface, and Step's repeated passes bring it closer. A w of
    // zero stays zero.
    return VecScale(w, r / ((r * r + VecDot(w, w)) / (2 * r) + EPSILON));
}

// Corrects the pairs one after another in place, so a later constraint sees what earlier ones left
// and the stored order affects the result. Both ends share the correction equally, locked
// particles included; Step puts those back afterwards.
void SatisfyConstraints(std::vector<MathVec3>& p, const std::vector<GrClothConstraint>& constraints) {
    for (const GrClothConstraint& c : constraints) {
        MathVec3& p0 = p[c.index[0]];
        MathVec3& p1 = p[c.index[1]];
        const MathVec3 d = VecSub(p1, p0);
        const float L = c.restLength;
        float k = 0.5f; // a zero rest length pulls both to their midpoint (the limit of the formula below)
        if (L > 0) {
            // f / 2L equals L when |d| = L, so a pair at its rest length gets k = 0. Taking the
            // reciprocals as exact, L = 1 and |d| = 2 give f = 5, a = 0.4 and k = 0.4 * (2.5 - 1)
            // / 2 = 0.3: each end moves 0.6 and the distance becomes 0.8, a small overshoot for
            // later passes to correct.
            const float f = L * L + VecDot(d, d);
            float recipF = f, recip2L = 2 * L;
            MathFastRecip(&recipF);
            MathFastRecip(&recip2L);
            // The cap weakens the correction when f is below 2L: with L = 1 and |d| = 0.5, k is
            // -0.1875 instead of -0.3, and the pair is pushed apart to 0.6875.
            const float a = std::min(1.0f, 2 * L * recipF);
            k = a * (f * recip2L - L) / 2;
        }
        p0 = VecAdd(p0, VecScale(d, k));
        p1 = VecSub(p1, VecScale(d, k));
    }
}

// Takes the collider from its bone's space into the particles' world space and tests the particles
// from first on. Step passes the locked count as first, because locked particles follow the model
// whatever they touch.
void Collide(std::vector<MathVec3>& p, unsigned first, const GrClothCollider& collider,
             const GrMatrix& bone) {
    const MathVec3 o = Point(bone, collider.centre);
    MathVec3 u = Vector(bone, collider.axis);
    // The bone's scale stretches the axis; the projections on u below are distances only once it
    // is back to unit length.
    float recipLength = VecDot(u, u);
    MathFastRecipSqrt(&recipLength);
    u = VecScale(u, recipLength);
    const float r = collider.radius * GrMatrixGetMaxScale(bone);
    for (unsigned i = first; i < p.size(); ++i) {
        const MathVec3 v = VecSub(p[i], o);
        switch (collider.type) {
        case GR_CLOTH_HALF_CYLINDER: {
            const float t = VecDot(v, u);
            // t is the distance along the axis. Particles behind the centre are ignored, and there
            // is no upper limit ahead of it.
            if (t < 0) break;
            const MathVec3 w = VecSub(v, VecScale(u, t));
            // w is the offset square to the axis. It alone is pushed outwards, so the particle
            // keeps its place along the axis.
            if (VecDot(w, w) < r * r) p[i] = VecAdd(VecAdd(o, VecScale(u, t)), PushOut(w, r));
            break;
        }
        case GR_CLOTH_PLANE: {
            // Positive behind the plane: with normal (0, 1, 0) through y = 2, a particle at y =
            // 1.5 has depth 0.5 and is lifted to 2. The radius plays no part.
            const float depth = VecDot(u, o) - VecDot(u, p[i]);
            if (depth > 0) p[i] = VecAdd(p[i], VecScale(u, depth));
            break;
        }
        case GR_CLOTH_SPHERE:
            if (VecDot(v, v) < r * r) p[i] = VecAdd(o, PushOut(v, r));
            break;
        default:
            ASSERT_TEXT("No valid case for switch variable 'curr->type'");
        }
    }
}

// Both levels are scaled together, so the idle level's constraints already fit the anchor when
// SetLod switches to it.
void ScaleRestLengths(GrClothLevel* levels, float s) {
    for (unsigned level = 0; level < 2; ++level)
        for (GrClothConstraint& c : levels[level].constraints) c.restLength *= s;
}

// Unit normal by a bit-level reciprocal square root estimate and one refinement step.
MathVec3 FastNormalize(MathVec3 n) {
    const float squared = VecDot(n, n);
    uint32_t bits;
    memcpy(&bits, &squared, 4);
    // Negating and halving the bits negates and halves the exponent, which gives roughly 1 / sqrt:
    // 4.0 (0x40800000) becomes 0x3F000000, which is 0.5. A squared length of 0 gives a large but
    // finite r, so a zero normal stays zero instead of turning into NaN.
    bits = (0u - bits - 0x41800000u) >> 1;
    float r;
    memcpy(&r, &bits, 4);
    // For an exact estimate squared * r * r is 1 and the factor is 1.47 - 0.47 = 1, so the step
    // leaves it alone.
    r = r * (1.47f - 0.47f * squared * r * r);
    return VecScale(n, r);
}

bool IndicesFit(unsigned count, const uint16_t* indices, unsigned limit) {
    for (unsigned i = 0; i < count; ++i)
        if (indices[i] >= limit) return false;
    return true;
}

// Scratch of the output, shared by every cloth and grown to the largest.
struct OutputScratch {
    std::vector<MathVec3> positions, normals, skinned;
};
OutputScratch& Scratch() {
    static OutputScratch scratch;
    return scratch;
}

} // namespace

// The key and type are those of dynasets in general and the static_cast checks nothing, so callers
// must pass a handle made by GrClothCreate.
CIGrCloth* IGrClothFromHandle(HGrCloth cloth) {
    return static_cast<CIGrCloth*>(DdiObjectFromHandle(cloth, GR_CLOTH_KEY, DDI_DYNASET));
}

// Fills one level from the caller's arrays; stride is in bytes. m_numLockedVerts and m_doubleSided
// must be set first, and count must be at least the locked count, because the locked rest
// positions are copied from the front. The buffers start in rest space, with prev equal to cur and
// so without velocity.
void CIGrCloth::InitLevel(unsigned level, unsigned count, const float* positions, unsigned stride,
                          unsigned indexCount, const uint16_t* indices) {
    GrClothLevel& l = m_cps[level];
    l.count = count;
    l.cur.resize(count);
    l.indices.assign(indices, indices + indexCount);
    // The back side draws a second copy of the vertices placed after the first: with count 100,
    // triangle 0, 1, 2 adds 102, 101, 100. The copies follow all the front triangles, which lets
    // Step take the first half alone.
    if (m_doubleSided)
        for (unsigned t = 0; t + 2 < indexCount; t += 3)
            for (unsigned k = 0; k < 3; ++k) l.indices.push_back((uint16_t)(indices[t + 2 - k] + count));
    for (unsigned i = 0; i < count; ++i) {
        const float* p =
            reinterpret_cast<const float*>(reinterpret_cast<const uint8_t*>(positions) + i * stride);
        l.cur[i] = {p[0], p[1], p[2]};
    }
    l.lockedRest.assign(l.cur.begin(), l.cur.begin() + m_numLockedVerts);
    l.skinned.resize(m_numLockedVerts);
    l.prev = l.cur;
}

unsigned CIGrCloth::GetIndexCount() const {
    return s_enabled ? (unsigned)m_cps[m_lodLevel].indices.size() : 0;
}

unsigned CIGrCloth::GetVertexCount() const {
    // m_doubleSided is 0 or 1 and works as a shift: 100 particles give 100 or 200 vertices.
    return s_enabled ? m_cps[m_lodLevel].count << m_doubleSided : 0;
}

// Advances the active level by one fixed step. The order matters: the particles are placed or
// shifted with the anchor, integrated, then relaxed against constraints and colliders, and the
// bound and normals come from the final positions. groups must cover the entries of m_vertGroups
// read here, and colliderBones needs one entry per collider.
void CIGrCloth::Step(const GrMatrix* groups, const GrMatrix* const* colliderBones, unsigned iterations,
                     MathVec3 force, float rigidness) {
    GrClothLevel& level = m_cps[m_lodLevel];
    // The group of vertex 0 is the anchor, which is why creation refuses a cloth without any group
    // entry.
    const GrMatrix& a = groups[m_vertGroups[0]];
    const bool reset = m_reset != 0;
    // Until the first step the buffers hold rest positions; the anchor takes them into the world
    // and sets the scale of the rest lengths. Only the active level is placed, as SetLod
    // overwrites the other one's positions on a switch.
    if (reset) {
        m_anchor = m_anchorPrev = a;
        m_anchorScale = GrMatrixGetMaxScale(a);
        if (m_anchorScale != 1) ScaleRestLengths(m_cps, m_anchorScale);
        for (MathVec3& p : level.cur) p = Point(a, p);
        level.prev = level.cur;
        m_reset = 0;
    }
    const MathVec3 jump = VecSub(TranslationOf(a), TranslationOf(m_anchor));
    const bool moved = VecDot(jump, jump) > TELEPORT_SQUARED;
    // Both buffers shift by the same amount, so the jump does not show up as a difference between
    // them, which the integration would read as velocity.
    if (moved) {
        for (MathVec3& p : level.cur) p = VecAdd(p, jump);
        for (MathVec3& p : level.prev) p = VecAdd(p, jump);
    }
    m_anchorPrev = m_anchor;
    m_anchor = a;
    const float s = GrMatrixGetMaxScale(a);
    // Rest lengths carry the previous scale already, so they are multiplied by the ratio: from 1
    // to 2 doubles them, back to 1 halves them.
    if (fabsf(s - m_anchorScale) > EPSILON) {
        ScaleRestLengths(m_cps, s / m_anchorScale);
        m_anchorScale = s;
    }
    const MathVec3 v = VecSub(TranslationOf(m_anchor), TranslationOf(m_anchorPrev));
    // The factors reduce to the anchor's velocity divided by rigidness, taken off the force: 0.1
    // units in one step is 3 units a second, so the force loses 3 at rigidness 1 and 1.5 at 2. A
    // teleport is left out, or its jump would count as speed.
    const float speed = sqrtf(VecDot(v, v));
    if (speed > EPSILON && !reset && !moved)
        force = VecSub(force, VecScale(v, (1 / speed) * (speed / GR_CLOTH_STEP) / rigidness));

    // Verlet integration: new = 2 * cur - prev + force * h^2, with velocity held only as the
    // difference of the buffers. The result overwrites prev, which is no longer needed, and the
    // swap then makes it cur and the former cur prev.
    for (unsigned i = 0; i < level.count; ++i)
        level.prev[i] =
            VecAdd(VecSub(VecScale(level.cur[i], 2), level.prev[i]), VecScale(force, STEP_SQUARED));
    level.cur.swap(level.prev);
    for (unsigned k = 0; k < m_numLockedVerts; ++k)
        level.skinned[k] = Point(groups[m_vertGroups[k]], level.lockedRest[k]);

    // More passes bring the constraints closer to their lengths. With zero iterations the locked
    // particles are not pinned either.
    for (unsigned it = 0; it < iterations; ++it) {
        SatisfyConstraints(level.cur, level.constraints);
        for (size_t c = 0; c < m_colliders.size(); ++c)
            if (colliderBones[c]) Collide(level.cur, m_numLockedVerts, m_colliders[c], *colliderBones[c]);
        // Comes last in the pass because the constraints also move locked particles; this puts
        // them back on the model exactly.
        std::copy(level.skinned.begin(), level.skinned.end(), level.cur.begin());
    }
    // Drops the velocity after a placement or teleport, so the next step starts from rest and
    // Output blends between equal positions.
    if (moved || reset) level.prev = level.cur;

    MathVec3 lo = {INFINITY, INFINITY, INFINITY}, hi = {-INFINITY, -INFINITY, -INFINITY};
    for (const MathVec3& p : level.cur) {
        lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
        hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
    }
    // Into the anchor's frame: the transposed rotation divided by the uniform scale twice undoes rotation
    // and scale together.
    const float undo = 1 / (m_anchorScale * m_anchorScale);
    // At scale 2 an offset of 3 in the anchor's frame is 6 in the world; the transposed matrix
    // makes it 12 and undo, 1/4, brings back 3.
    auto local = [&](MathVec3 p) {
        const MathVec3 d = VecSub(p, TranslationOf(m_anchor));
        const GrMatrix& m = m_anchor;
        return VecScale(MathVec3{m.m[0][0] * d.x + m.m[1][0] * d.y + m.m[2][0] * d.z,
                                 m.m[0][1] * d.x + m.m[1][1] * d.y + m.m[2][1] * d.z,
                                 m.m[0][2] * d.x + m.m[1][2] * d.y + m.m[2][2] * d.z},
                        undo);
    };
    const MathVec3 a0 = local(lo), a1 = local(hi);
    const MathVec3 boxMin = {std::min(a0.x, a1.x), std::min(a0.y, a1.y), std::min(a0.z, a1.z)};
    const MathVec3 boxMax = {std::max(a0.x, a1.x), std::max(a0.y, a1.y), std::max(a0.z, a1.z)};
    IGrDynamicSetBound(this, &boxMin, &boxMax);

    // The last step's normals become the start of Output's blend, and the older array is reused
    // for the new sums.
    m_normals.swap(m_normalsPrev);
    if (m_normals.size() != m_normalsPrev.size()) ASSERT_TEXT("a.Count() == b.Count()");
    std::fill(m_normals.begin(), m_normals.end(), MathVec3{0, 0, 0});
    // Front triangles only: the reversed copies have indices past m_normals, which holds one entry
    // per particle.
    const size_t triangleIndices = level.indices.size() >> m_doubleSided;
    for (size_t t = 0; t + 2 < triangleIndices; t += 3) {
        const uint16_t* tri = &level.indices[t];
        // The length of the cross product is twice the triangle's area, so larger triangles weigh
        // more at a shared vertex.
        const MathVec3 n =
            Cross(VecSub(level.cur[tri[1]], level.cur[tri[0]]), VecSub(level.cur[tri[2]], level.cur[tri[0]]));
        for (unsigned k = 0; k < 3; ++k) m_normals[tri[k]] = VecAdd(m_normals[tri[k]], n);
    }
    if (m_flags & GR_CLOTH_NORMALIZE)
        for (MathVec3& n : m_normals) n = FastNormalize(n);
}

// Carries both position buffers to the other level, so the cloth keeps its place and its velocity
// across the switch.
void CIGrCloth::SetLod(unsigned level) {
    level = std::min(level, m_numLodLevels - 1);
    if (level == m_lodLevel) return;
    if (level < m_lodLevel && !(level == 0 && m_lodLevel == 1)) ASSERT_TEXT("newLod == 0 && m_lodLevel == 1");
    GrClothLevel& from = m_cps[m_lodLevel];
    GrClothLevel& to = m_cps[level];
    // Sized for the new level, because Step and Output compare these counts; the next Step fills
    // them.
    m_normals.assign(to.count, MathVec3{0, 0, 0});
    m_normalsPrev.assign(to.count, MathVec3{0, 0, 0});
    const unsigned common = std::min(from.count, to.count);
    std::copy(from.cur.begin(), from.cur.begin() + common, to.cur.begin());
    std::copy(from.prev.begin(), from.prev.begin() + common, to.prev.begin());
    if (level == 0)
        for (unsigned j = from.count; j < to.count; ++j) {
            // With 60 particles kept, particle 60 uses entry 0. The loop runs upwards, so a parent
            // that was itself dropped needs a lower index than j to have been rebuilt already.
            const GrClothInherit& in = m_inherit[j - from.count];
            for (std::vector<MathVec3>* buffer : {&to.cur, &to.prev}) {
                std::vector<MathVec3>& p = *buffer;
                p[j] = VecAdd(
                    VecAdd(VecScale(p[in.parent[0]], in.weight[0]), VecScale(p[in.parent[1]], in.weight[1])),
                    VecScale(p[in.parent[2]], in.weight[2]));
            }
        }
    m_lodLevel = level;
}

// Writes the active level for one draw. The caller sizes the buffers with GetVertexCount and
// GetIndexCount, and a level switch in between would break the checks below.
void CIGrCloth::Output(unsigned vertexCount, void* destVertices, uint32_t destFvf, unsigned indexCount,
                       uint16_t* destIndices, const GrMatrix* matrices, const CDdiObject*,
                       uint32_t* transformed, uint32_t) {
    const GrClothLevel& level = m_cps[m_lodLevel];
    const unsigned verts = level.count;
    if (destFvf != m_fvf) ASSERT_TEXT("vertexFvf == m_fvf");
    if (indexCount != level.indices.size()) ASSERT_TEXT("indexCount == m_ib[m_lodLevel].Count()");
    if (verts > m_restPositions.size()) ASSERT_TEXT("verts <= m_restPositions.Count()");
    if (verts != m_normals.size() || verts != m_normalsPrev.size())
        ASSERT_TEXT("verts == m_normals.Count() && verts == m_normalsPrev.Count()");
    if (vertexCount != verts << m_doubleSided) ASSERT_TEXT("vertexCount == verts");
    *transformed = 1;

    // 0 right after a step and near 1 just before the next: with 1/120 s left, f is 1 - 0.25 =
    // 0.75. What is drawn thus trails the simulation by up to one step.
    const float f = 1 - m_timeLeft / GR_CLOTH_STEP;
    GrMatrix blend;
    for (unsigned r = 0; r < 3; ++r)
        for (unsigned c = 0; c < 4; ++c)
            blend.m[r][c] = m_anchorPrev.m[r][c] + f * (m_anchor.m[r][c] - m_anchorPrev.m[r][c]);
    blend.flags = m_anchorPrev.flags | m_anchor.flags;
    GrMatrixInvert(&blend);
    GrMatrix t;
    // Takes the blended anchor off the simulated world positions and applies matrices[0], so free
    // particles follow the model's motion in this frame and not just that of the last step.
    GrMatrixMultiply(&t, matrices[0], blend);

    OutputScratch& scratch = Scratch();
    if (scratch.positions.size() < verts) {
        scratch.positions.resize(verts);
        scratch.normals.resize(verts);
        scratch.skinned.resize(verts);
    }
    const bool soft = (m_flags & GR_CLOTH_SOFT_LOCK) != 0;
    for (unsigned i = 0; i < verts; ++i) {
        // Without soft lock m_vertGroups ends at the locked count, so this condition also keeps
        // the index in range.
        if (i < m_numLockedVerts || soft)
            scratch.skinned[i] = Point(matrices[m_vertGroups[i]], m_restPositions[i]);
        if (i < m_numLockedVerts) {
            scratch.positions[i] = scratch.skinned[i];
            continue;
        }
        MathVec3 p = Point(t, VecAdd(level.prev[i], VecScale(VecSub(level.cur[i], level.prev[i]), f)));
        // Weight 0 keeps the simulated position and 1 gives the skinned one.
        if (soft) p = VecAdd(p, VecScale(VecSub(scratch.skinned[i], p), m_softLock[i - m_numLockedVerts]));
        scratch.positions[i] = p;
    }
    for (unsigned i = 0; i < verts; ++i) {
        const MathVec3 n = m_lodLevel == 0
                               ? VecAdd(m_normalsPrev[i], VecScale(VecSub(m_normals[i], m_normalsPrev[i]), f))
                               : m_normals[i];
        scratch.normals[i] = Vector(t, n);
    }
    const GrVertexPacker* packer = GrVertexPackerFind(m_texSets, 0);
    if (!packer) ASSERT_TEXT("output");
    float* dest = static_cast<float*>(destVertices);
    packer->Pack(dest, &scratch.positions[0].x, &scratch.normals[0].x, m_texCoords.data(), verts);
    if (m_doubleSided) {
        const GrVertexPacker* flipped = GrVertexPackerFind(m_texSets, 1);
        if (!flipped) ASSERT_TEXT("output");
        // The back side starts after verts records of 6 + 2 * m_texSets floats: 100 particles with
        // one set put it at float 800, where InitLevel's offset indices point.
        flipped->Pack(dest + (size_t)verts * (6 + 2 * m_texSets), &scratch.positions[0].x,
                      &scratch.normals[0].x, m_texCoords.data(), verts);
    }
    if (indexCount) memcpy(destIndices, level.indices.data(), indexCount * sizeof(uint16_t));
}

// Checks the data before allocating, so a refusal leaves nothing to release. Vertices, indices and
// vertex groups are copied into the cloth.
HGrCloth GrClothCreate(unsigned texSets, unsigned vertexCount, const float* vertices, unsigned indexCount,
                       const uint16_t* indices, unsigned lockedCount, const uint32_t* vertGroups,
                       unsigned groupCount, const uint32_t* groupTransformCounts,
                       unsigned transformIndexCount, const uint32_t* transformIndices, uint32_t flags) {
    if (!PropIsInteractive()) ASSERT_TEXT("PropIsInteractive()");
    // The flag's value is 1, so the result also serves as a shift count.
    const unsigned doubleSided = flags & GR_CLOTH_DOUBLE_SIDED;
    const unsigned groupEntries = (flags & GR_CLOTH_SOFT_LOCK) ? vertexCount : lockedCount;
    const unsigned groups = groupCount ? groupCount : 1;
    const char* fault = nullptr;
    if (texSets < 1 || texSets > 4)
        fault = "texture-set count";
    else if (!vertexCount || (vertexCount << doubleSided) > MAX_VERTICES || lockedCount > vertexCount)
        fault = "vertex or locked count";
    else if (!groupEntries)
        fault = "no vertex group for the anchor";
    else if (indexCount % 3 || !IndicesFit(indexCount, indices, vertexCount))
        fault = "triangle index";
    else if (vertGroups)
        for (unsigned i = 0; i < groupEntries && !fault; ++i)
            if (vertGroups[i] >= groups) fault = "vertex group";
    if (fault) {
        LogMsg(LOG_ERROR, "Cloth data refused: bad %s.", fault);
        return nullptr;
    }
    CIGrCloth* cloth = new CIGrCloth(groupCount, groupTransformCounts, transformIndexCount, transformIndices);
    // GR_CLOTH_SOFT_LOCK is not stored until GrClothSetSoftLock has the weights; with the flag
    // alone Output would index an empty m_softLock.
    cloth->m_flags = flags & (GR_CLOTH_DOUBLE_SIDED | GR_CLOTH_NORMALIZE);
    cloth->m_doubleSided = doubleSided;
    cloth->m_numLockedVerts = lockedCount;
    cloth->m_texSets = texSets;
    cloth->m_fvf = (((1u << texSets) - 1) << 8) | GR_FVF_POSITION | GR_FVF_NORMAL;
    GrMatrixIdentity(&cloth->m_anchor);
    GrMatrixIdentity(&cloth->m_anchorPrev);
    // With two texture sets a record is 7 floats, and the last 4 (16 bytes) are copied to
    // m_texCoords.
    const unsigned floats = 3 + 2 * texSets;
    cloth->m_texCoords.resize((size_t)vertexCount * 2 * texSets);
    for (unsigned i = 0; i < vertexCount; ++i)
        memcpy(&cloth->m_texCoords[(size_t)i * 2 * texSets], vertices + (size_t)i * floats + 3, 8 * texSets);
    cloth->m_vertGroups.assign(groupEntries, 0);
    if (vertGroups) cloth->m_vertGroups.assign(vertGroups, vertGroups + groupEntries);
    // Must come after m_doubleSided and m_numLockedVerts are set. Its positions are still in rest
    // space, which is why m_restPositions is copied from them next.
    cloth->InitLevel(0, vertexCount, vertices, floats * 4, indexCount, indices);
    cloth->m_restPositions = cloth->m_cps[0].cur;
    cloth->m_normals.assign(vertexCount, MathVec3{0, 0, 0});
    cloth->m_normalsPrev.assign(vertexCount, MathVec3{0, 0, 0});
    return HandleCast<HGrCloth>(HandleCreate(cloth, "HGrCloth", GR_CLOTH_KEY, nullptr, nullptr));
}

// centre and axis are in the bone's space and are transformed at each step. The bone is not
// checked here, since the model is named only in GrClothUpdate.
void GrClothAddCollider(HGrCloth cloth, unsigned type, unsigned bone, const MathVec3* centre,
                        const MathVec3* axis, float radius) {
    CIGrCloth* c = IGrClothFromHandle(cloth);
    if (type > GR_CLOTH_SPHERE) {
        LogMsg(LOG_ERROR, "Cloth collider of unknown type %u refused.", type);
        return;
    }
    c->m_colliders.push_back({type, bone, *centre, *axis, radius});
}

unsigned GrClothSetConstraints(HGrCloth cloth, unsigned level, unsigned count, const uint16_t* pairs,
                               const float* restLengths) {
    CIGrCloth* c = IGrClothFromHandle(cloth);
    ASSERT(level < 2);
    GrClothLevel& l = c->m_cps[level];
    // The limit is the level's own particle count, so level 1 has to be built by GrClothSetLowLod
    // before it can take constraints.
    if (!IndicesFit(2 * count, pairs, l.count)) {
        LogMsg(LOG_ERROR, "Cloth constraints refused: an index past the %u particles of level %u.", l.count,
               level);
        return 0;
    }
    l.constraints.resize(count);
    for (unsigned i = 0; i < count; ++i)
        l.constraints[i] = {{pairs[2 * i], pairs[2 * i + 1]}, restLengths[i]};
    // Constraints act in stored order, so sorting makes the result independent of the order the
    // caller lists distinct pairs in; repeated pairs keep their given order.
    std::stable_sort(l.constraints.begin(), l.constraints.end(), [](const auto& a, const auto& b) {
        return a.index[0] != b.index[0] ? a.index[0] < b.index[0] : a.index[1] < b.index[1];
    });
    return 1;
}

unsigned GrClothSetLowLod(HGrCloth cloth, unsigned vertexCount, unsigned indexCount, const uint16_t* indices,
                          const float* inheritWeights, const uint16_t* inheritParents) {
    CIGrCloth* c = IGrClothFromHandle(cloth);
    if (c->m_numLodLevels != 1) ASSERT_TEXT("m_numLodLevels == 1");
    const unsigned full = c->m_cps[0].count;
    // The clamp keeps the unsigned difference from wrapping when vertexCount is too large. With
    // 100 particles and 60 kept, 40 are dropped and 120 weights and 120 parents are read.
    const unsigned dropped = full - std::min(vertexCount, full);
    const char* fault = nullptr;
    // Locked particles come first and must exist in both levels, so the reduced count cannot go
    // below them.
    if (vertexCount < c->m_numLockedVerts || vertexCount > full)
        fault = "vertex count";
    else if (indexCount % 3 || !IndicesFit(indexCount, indices, vertexCount))
        fault = "triangle index";
    else if (!IndicesFit(3 * dropped, inheritParents, full))
        fault = "inherit index";
    if (fault) {
        LogMsg(LOG_ERROR, "Cloth reduced level refused: bad %s.", fault);
        return 0;
    }
    c->InitLevel(1, vertexCount, &c->m_restPositions[0].x, sizeof(MathVec3), indexCount, indices);
    c->m_inherit.resize(dropped);
    for (unsigned j = 0; j < dropped; ++j)
        for (unsigned k = 0; k < 3; ++k) {
            c->m_inherit[j].weight[k] = inheritWeights[3 * j + k];
            c->m_inherit[j].parent[k] = inheritParents[3 * j + k];
        }
    c->m_numLodLevels = 2;
    return 1;
}

void GrClothSetLod(HGrCloth cloth, unsigned level) {
    IGrClothFromHandle(cloth)->SetLod(level);
}

void GrClothSetReduced(HGrCloth cloth, unsigned reduced) {
    GrClothSetLod(cloth, reduced ? 1 : 0);
}

unsigned GrClothSetSoftLock(HGrCloth cloth, unsigned count, const float* weights) {
    CIGrCloth* c = IGrClothFromHandle(cloth);
    const unsigned full = c->m_cps[0].count;
    // count is that of the full level; the reduced level keeps the first particles, so the same
    // weights fit it too.
    if (count != full - c->m_numLockedVerts || c->m_vertGroups.size() < full) {
        LogMsg(LOG_ERROR, "Cloth soft lock refused: %u weights for %u free particles with %u groups.",
               count, full - c->m_numLockedVerts, (unsigned)c->m_vertGroups.size());
        return 0;
    }
    c->m_softLock.assign(weights, weights + count);
    c->m_flags |= GR_CLOTH_SOFT_LOCK;
    return 1;
}

void GrClothUpdate(HGrCloth cloth, float dt, unsigned iterations, HGrModel model, unsigned subModel,
                   const MathVec3* force, float rigidness) {
    CIGrCloth* c = IGrClothFromHandle(cloth);
    // A paused frame does nothing, but a cloth not yet placed still gets its first step:
    // m_timeLeft starts at 0, so even dt = 0 reaches Step.
    if (!s_enabled || (dt < EPSILON && !c->m_reset)) return;
    c->m_timeLeft -= dt;
    if (c->m_timeLeft > 0) return;
    // Adding the step keeps the remainder: with 0.01 s left and dt = 0.02 the countdown reaches
    // -0.01 and restarts at about 0.0233.
    c->m_timeLeft += GR_CLOTH_STEP;
    if (c->m_timeLeft < 0) c->m_timeLeft = 0; // at most one step a frame: the rest of a long frame is dropped

    CIGrModel* m = IGrModelFromHandle(model);
    ASSERT(subModel < m->m_submodel.Count());
    // Comes before the group and slot matrices are fetched, so Step works with the model's current
    // transforms.
    m->UpdateCombiner();
    unsigned groupCount = 0;
    const GrMatrix* groups = nullptr;
    m->m_combiner.GetGroups(subModel, &groupCount, &groups);
    ASSERT(groupCount >= c->m_groupCount);
    // A collider on a bone the model lacks (model-file data) is left out of this step.
    std::vector<const GrMatrix*> bones(c->m_colliders.size());
    for (size_t i = 0; i < bones.size(); ++i) {
        const unsigned bone = c->m_colliders[i].bone;
        if (bone < m->m_combiner.SlotCount()) {
            bones[i] = &m->m_combiner.SlotRecord(bone);
        } else {
            LogMsg(LOG_ERROR, "Cloth collider on bone %u of a model of %u transforms skipped.", bone,
                   m->m_combiner.SlotCount());
        }
    }
    // Step divides by rigidness, so zero and negative values are replaced by a tiny positive one.
    c->Step(groups, bones.data(), iterations, *force, rigidness > 0 ? rigidness : EPSILON);
}

void GrClothSetEnabled(unsigned on) {
    s_enabled = on;
}
