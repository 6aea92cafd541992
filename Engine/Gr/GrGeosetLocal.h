// GrGeosetLocal.h: the geoset and dynaset objects and the calls the model code, the combiner, the fonts and
// the collision queries make on them directly.
#pragma once

#include "Engine/Gr/DdiObject.h"
#include "Engine/Gr/GrGeoset.h"

// A geoset's data: never changed in place; a replacement is a new block, and a reader holding the old one
// keeps it alive.
class CIGrGeosetData : public CRefObject {
public:
    TArray<uint16_t> m_index;
    unsigned m_groupCount = 1; // groups in use, at least 1
    unsigned m_usedVertexCount = 0;
    TArray<uint8_t> m_vertices;
    TArray<uint32_t> m_groupVertexCount;
    // One bound per entry of m_groupVertexCount, measured when the block is made: the block never changes,
    // and measuring once here spares each model built on it a pass over every vertex, with no lazy fill
    // for two threads to race on.
    TArray<GrBound> m_groupBound;
    TArray<uint32_t> m_groupTransformCount;
    TArray<uint32_t> m_transformIndex;
    uint32_t m_fvf = 0;
    unsigned m_vertexCount = 0;
    unsigned m_vertexSize = 0;
    unsigned m_transformCount = 1;
};

class CIGrGeoset : public CDdiObject {
public:
    CIGrGeoset();
    ~CIGrGeoset() override;
    CIGrGeosetData* m_data = nullptr;
};

// The geoset behind a handle (a wrong type asserts).
CIGrGeoset* IGrGeosetFromHandle(HGrGeoset geoset);
// As GrGeosetCreate, returning the object with one reference and no handle.
CIGrGeoset* IGrGeosetCreate(unsigned vertexCount, uint32_t vertexFvf, const void* vertices,
                            unsigned indexCount, const uint16_t* indices, uint32_t flags);
// Geosets alive now. Any thread.
unsigned IGrGeosetLiveCount();

unsigned IGrGeosetGetGroupCount(const CIGrGeoset* geoset);
unsigned IGrGeosetGetIndexCount(const CIGrGeoset* geoset);
unsigned IGrGeosetGetUsedVertexCount(const CIGrGeoset* geoset);
unsigned IGrGeosetGetTransformCount(const CIGrGeoset* geoset);
// The per-group transform counts and the concatenated transform indices.
void IGrGeosetGetTransforms(const CIGrGeoset* geoset, const uint32_t** groupTransformCounts,
                            const uint32_t** transformIndices);
// One bound per group in use, over that group's vertices, into bounds.
void IGrGeosetGetGroupBounds(const CIGrGeoset* geoset, GrBound* bounds);

// Appends the geoset to combined buffers: its vertices converted to destFvf at vertex *vertexBase (moved by
// matrices when given), textureMatrix applied to set 0 when destFvf has sets, its indices offset by
// *vertexBase at destIndices[*indexBase]; both bases then grow. 0 (logged, nothing written) when an offset
// index would not fit in 16 bits; 1 otherwise.
unsigned GrGeosetAppend(const CIGrGeoset* geoset, void* destVertices, uint32_t destFvf, uint16_t* destIndices,
                        unsigned* vertexBase, unsigned* indexBase, const GrMatrix* matrices,
                        const GrMatrix* textureMatrix);
// For destFvf's set texCoord that the geoset lacks: writes (0, 0), or uv (null: the mean position x and y of
// the vertices), into that set of the geoset's vertexCount vertices at destVertices from vertexBase on.
// Nothing when the geoset has the set.
void GrGeosetZeroTexCoords(const CIGrGeoset* geoset, void* destVertices, uint32_t destFvf,
                           unsigned vertexBase, unsigned texCoord);
void GrGeosetFillTexCoords(const CIGrGeoset* geoset, void* destVertices, uint32_t destFvf,
                           unsigned vertexBase, unsigned texCoord, const float* uv);

// As GrGeosetIntersectCone with one matrix per group instead of the world matrix (models' ray tests).
unsigned IGrGeosetIntersectCone(const CIGrGeoset* geoset, const GrMatrix* groupMatrices,
                                const MathVec3* start, const MathVec3* direction, float slope, float* dist);
// Test seam: triangles the queries ran a shape test on since start.
unsigned IGrGeosetTrianglesTested();

// ---- Dynamic geometry ----

// The base of every object a back end asks for fresh vertices each time it draws it (type DDI_DYNASET).
class CIGrDynamic : public CDdiObject {
public:
    // One group with one transform, transformIndex.
    explicit CIGrDynamic(unsigned transformIndex);
    // The grouped form, with the geosets' rules.
    CIGrDynamic(unsigned groupCount, const uint32_t* groupTransformCounts, unsigned transformIndexCount,
                const uint32_t* transformIndices);

    virtual uint32_t Query() const { return 0; }
    virtual uint32_t GetFvf() const = 0;
    // Writes the current vertices and indices into the back end's buffers.
    virtual void Output(unsigned vertexCount, void* destVertices, uint32_t destFvf, unsigned indexCount,
                        uint16_t* destIndices, const GrMatrix* matrices, const CDdiObject* camera,
                        uint32_t* transformed, uint32_t extra) = 0;
    virtual unsigned GetIndexCount() const { return 0; }
    virtual unsigned GetVertexCount() const = 0;

    GrBound m_bound = {};
    TArray<uint32_t> m_groupTransformCount;
    TArray<uint32_t> m_transformIndex;
    unsigned m_transformCount = 1;
    unsigned m_groupCount = 1;
};

// The bound from a box; zero when any corner reaches past +-1,000,000.
void IGrDynamicSetBound(CIGrDynamic* dynamic, const MathVec3* boxMin, const MathVec3* boxMax);
// The object's one bound copied once per group into bounds.
void IGrDynamicGetGroupBounds(const CIGrDynamic* dynamic, GrBound* bounds);
CIGrDynamic* IGrDynasetFromHandle(HGrDynaset dynaset);
