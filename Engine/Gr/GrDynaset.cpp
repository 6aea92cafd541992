// GrDynaset.cpp: dynamic geometry: the base the back ends ask for fresh vertices at each draw, the dynaset
// its owner fills under independent vertex and index locks, and service slots 10 to 13.
#include "Engine/Gr/GrGeosetLocal.h"

#include "Base/Rtl/Prop.h"

#include <cmath>
#include <cstring>

namespace {

// Keeps CPU-side vertex and index arrays that an owner refills through a handle and that the back
// ends copy out when they draw. The owner locks a stream, writes through the returned pointer and
// unlocks; unlocking vertices also sets the bound. The service calls at the end turn an id into a
// CIGrDynamic and go through its virtual methods, so they serve the particle effects as well as
// the class here. A back end reads the format and counts first, then passes the same values to the
// output call with buffers of that size.
constexpr uint32_t GR_DYNASET_KEY = HANDLE_KEY('g', 'r', 'g', 'm');
// Largest distance from the origin, along an axis, at which a box still gives a real bound.
constexpr float BOUND_LIMIT = 1000000.0f;
constexpr unsigned INDEX_CHUNK = 128;
constexpr unsigned VERTEX_CHUNK = 256;

class CIGrDynaset : public CIGrDynamic {
public:
    CIGrDynaset(uint32_t fvf, unsigned transformIndex)
        : CIGrDynamic(transformIndex), m_vertexFvf(fvf), m_vertexSize(GrFvfGetStorageSize(fvf)) {
        m_index.SetChunk(INDEX_CHUNK);
        m_vertices.SetChunk(VERTEX_CHUNK);
    }

    uint32_t GetFvf() const override { return m_vertexFvf; }
    void Output(unsigned vertexCount, void* destVertices, uint32_t destFvf, unsigned indexCount,
                uint16_t* destIndices, const GrMatrix*, const CDdiObject*, uint32_t* transformed,
                uint32_t) override {
        // Why: the back ends always ask for the dynaset's own format, so the vertices go out as they are.
        if (destFvf != m_vertexFvf) ASSERT_TEXT("vertexFvf == m_vertexFvf");
        // The counts must be those reported by the getters, so the owner must not resize a stream
        // between the count query and this copy.
        if (indexCount != m_index.Count()) ASSERT_TEXT("indexCount == m_index.Count()");
        if (vertexCount != m_vertexCount) ASSERT_TEXT("vertexCount == m_vertexCount");
        // Copies by m_vertexCount, not by the size of m_vertices, which may still hold bytes of an
        // earlier, larger fill.
        if (vertexCount) memcpy(destVertices, m_vertices.Ptr(), (size_t)vertexCount * m_vertexSize);
        if (indexCount) memcpy(destIndices, m_index.Ptr(), indexCount * sizeof(uint16_t));
        *transformed = 0;
    }
    unsigned GetIndexCount() const override { return m_index.Count(); }
    unsigned GetVertexCount() const override { return m_vertexCount; }

    // The two locks are flags, not nesting counts: a second lock of the same stream before its
    // unlock asserts, while the other stream may be locked meanwhile.
    uint32_t m_indicesLocked = 0;
    uint32_t m_verticesLocked = 0;
    TArray<uint16_t> m_index;
    TArray<uint8_t> m_vertices;
    // Vertices in the current fill; m_vertices.Count() is in bytes and does not shrink with it.
    unsigned m_vertexCount = 0;
    uint32_t m_vertexFvf;
    unsigned m_vertexSize;
};

CIGrDynaset* Dynaset(HGrDynaset dynaset) {
    return static_cast<CIGrDynaset*>(IGrDynasetFromHandle(dynaset));
}

// Stops at the base type because clouds, lightning and streaks register under DDI_DYNASET too; a
// cast to CIGrDynaset would be wrong for them.
CIGrDynamic* Dynamic(uint32_t id) {
    return static_cast<CIGrDynamic*>(DdiIdDeref(DDI_DYNASET, id));
}

} // namespace

CIGrDynamic::CIGrDynamic(unsigned transformIndex) : CDdiObject(DDI_DYNASET) {
    m_groupTransformCount.Add(1);
    m_transformIndex.Add(transformIndex);
    // Transform indices are zero-based, so index 4 needs a palette of 5.
    m_transformCount = transformIndex + 1;
}

CIGrDynamic::CIGrDynamic(unsigned groupCount, const uint32_t* groupTransformCounts,
                         unsigned transformIndexCount, const uint32_t* transformIndices)
    : CDdiObject(DDI_DYNASET) {
    // There is at least one group, so the arrays below are not empty.
    if (!groupCount) groupCount = 1;
    m_groupCount = groupCount;
    m_groupTransformCount.SetCount(groupCount);
    for (unsigned group = 0; group < groupCount; ++group) {
        m_groupTransformCount[group] = groupTransformCounts ? groupTransformCounts[group] : 1;
        if (!m_groupTransformCount[group]) ASSERT_TEXT("m_groupTransformCount[group]");
    }
    // Keeps at least one index per group and zero-fills the tail: 3 groups with indices {5, 2}
    // store {5, 2, 0}, and the transform count becomes 6.
    const unsigned kept = transformIndexCount > groupCount ? transformIndexCount : groupCount;
    m_transformIndex.SetCount(kept);
    memset(m_transformIndex.Ptr(), 0, kept * sizeof(uint32_t));
    if (transformIndices && transformIndexCount)
        memcpy(m_transformIndex.Ptr(), transformIndices, transformIndexCount * sizeof(uint32_t));
    uint32_t largest = 0;
    for (unsigned i = 0; i < kept; ++i)
        if (m_transformIndex[i] > largest) largest = m_transformIndex[i];
    m_transformCount = largest + 1;
}

// Both corners must be non-null, with boxMin the lower one, or the extents turn negative.
void IGrDynamicSetBound(CIGrDynamic* dynamic, const MathVec3* boxMin, const MathVec3* boxMax) {
    const MathVec3& lo = *boxMin;
    const MathVec3& hi = *boxMax;
    // A box past the limit clears the bound instead of storing a huge one.
    if (lo.x < -BOUND_LIMIT || lo.y < -BOUND_LIMIT || lo.z < -BOUND_LIMIT || hi.x > BOUND_LIMIT ||
        hi.y > BOUND_LIMIT || hi.z > BOUND_LIMIT) {
        GrBoundClear(&dynamic->m_bound);
        return;
    }
    GrBound& b = dynamic->m_bound;
    // The sphere encloses the box, reaching its corners: (0, 0, 0) to (2, 4, 4) gives center (1,
    // 2, 2), extent (1, 2, 2) and radius sqrt(1 + 4 + 4) = 3.
    b.m_center = {(lo.x + hi.x) / 2, (lo.y + hi.y) / 2, (lo.z + hi.z) / 2};
    b.m_boxExtent = {(hi.x - lo.x) / 2, (hi.y - lo.y) / 2, (hi.z - lo.z) / 2};
    b.m_sphereRadius = sqrtf(b.m_boxExtent.x * b.m_boxExtent.x + b.m_boxExtent.y * b.m_boxExtent.y +
                             b.m_boxExtent.z * b.m_boxExtent.z);
}

// Groups have no bounds of their own here, so each gets the whole object's; bounds needs room for
// m_groupCount entries.
void IGrDynamicGetGroupBounds(const CIGrDynamic* dynamic, GrBound* bounds) {
    for (unsigned group = 0; group < dynamic->m_groupCount; ++group) bounds[group] = dynamic->m_bound;
}

CIGrDynamic* IGrDynasetFromHandle(HGrDynaset dynaset) {
    return static_cast<CIGrDynamic*>(DdiObjectFromHandle(dynaset, GR_DYNASET_KEY, DDI_DYNASET));
}

HGrDynaset GrDynasetCreate(uint32_t vertexFvf, unsigned transformIndex) {
    if (!PropIsInteractive()) ASSERT_TEXT("PropIsInteractive()");
    CIGrDynaset* dynaset = new CIGrDynaset(vertexFvf, transformIndex);
    // The key must match the one IGrDynasetFromHandle looks up with.
    return HandleCast<HGrDynaset>(HandleCreate(dynaset, "HGrDynaset", GR_DYNASET_KEY, nullptr, nullptr));
}

void* GrDynasetLockVertices(HGrDynaset dynaset, unsigned vertexCount) {
    CIGrDynaset* d = Dynaset(dynaset);
    if (d->m_verticesLocked) ASSERT_TEXT("!m_verticesLocked");
    d->m_verticesLocked = 1;
    // The new count is visible to draws from here on, before the vertices are written or the bound
    // is updated.
    d->m_vertexCount = vertexCount;
    // The product is formed in 64 bits, so a large count cannot wrap before it is checked. With
    // 32-byte vertices, 100 need 3200 bytes; a later lock for 10 needs 320 and leaves the array at
    // 3200.
    const unsigned bytes = ArrayCheckCount((uint64_t)vertexCount * d->m_vertexSize, 1);
    // Why: a larger allocation is kept, so that a dynaset refilled every frame does not reallocate.
    if (bytes > d->m_vertices.Count()) d->m_vertices.SetCount(bytes);
    return d->m_vertices.Ptr();
}

void GrDynasetUnlockVertices(HGrDynaset dynaset, const MathVec3* boxMin, const MathVec3* boxMax) {
    CIGrDynaset* d = Dynaset(dynaset);
    if (!d->m_verticesLocked) ASSERT_TEXT("m_verticesLocked");
    d->m_verticesLocked = 0;
    IGrDynamicSetBound(d, boxMin, boxMax);
}

uint16_t* GrDynasetLockIndices(HGrDynaset dynaset, unsigned indexCount) {
    CIGrDynaset* d = Dynaset(dynaset);
    if (d->m_indicesLocked) ASSERT_TEXT("!m_indicesLocked");
    d->m_indicesLocked = 1;
    // Unlike the vertex array, this one is set to the exact count, because m_index.Count() is what
    // draws are told.
    d->m_index.SetCount(indexCount);
    return d->m_index.Ptr();
}

void GrDynasetUnlockIndices(HGrDynaset dynaset) {
    CIGrDynaset* d = Dynaset(dynaset);
    if (!d->m_indicesLocked) ASSERT_TEXT("m_indicesLocked");
    d->m_indicesLocked = 0;
}

// Replaces the indices in one call without using the index lock; a pointer from an earlier
// GrDynasetLockIndices should not be used afterwards. With a count of zero, indices may be null.
void GrDynasetSetIndices(HGrDynaset dynaset, unsigned indexCount, const uint16_t* indices) {
    CIGrDynaset* d = Dynaset(dynaset);
    if (!indexCount) {
        d->m_index.Clear();
        return;
    }
    ASSERT(indices);
    d->m_index.Assign(indices, indexCount);
}

// ---- Service slots 10 to 13 ----

uint32_t DdiDynasetGetFvf(uint32_t dynasetId) {
    return Dynamic(dynasetId)->GetFvf();
}

uint32_t DdiDynasetGetIndexCount(uint32_t dynasetId) {
    return Dynamic(dynasetId)->GetIndexCount();
}

uint32_t DdiDynasetGetVertexCount(uint32_t dynasetId) {
    return Dynamic(dynasetId)->GetVertexCount();
}

void DdiDynasetOutput(uint32_t vertexCount, void* vertices, uint32_t vertexFormat, uint32_t indexCount,
                      uint16_t* indices, uint32_t dynasetId, uint32_t cameraId, const float* matrices,
                      uint32_t* transformed, uint32_t extra) {
    CIGrDynamic* dynamic = Dynamic(dynasetId);
    const CDdiObject* camera = DdiIdDeref(DDI_CAMERA, cameraId);
    // The matrices arrive as plain floats and are viewed as GrMatrix without a copy. CIGrDynaset
    // ignores them and the camera.
    dynamic->Output(vertexCount, vertices, vertexFormat, indexCount, indices,
                    reinterpret_cast<const GrMatrix*>(matrices), camera, transformed, extra);
}
