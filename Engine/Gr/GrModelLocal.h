// GrModelLocal.h: the submodel record of a model (one geoset or dynaset with one material, read by the draw
// batches and the back ends' service routines) and the combiner that turns a model's transform slots into
// one matrix per geometry group.
#pragma once

#include "Engine/Gr/GrModel.h"

#include "Base/Rtl/Array.h"
#include "Engine/Gr/DdiObject.h"
#include "Engine/Gr/GrMath.h"

class CIGrDynamic;
class CIGrGeoset;
class CIGrMaterial;
class CIGrLightZone;
class GrCamera;

// A submodel constant: a key and four values, kept sorted by key.
struct GrSubmodelConstant {
    uint32_t key;
    uint32_t value[4];
};
static_assert(sizeof(GrSubmodelConstant) == 20);

struct GrSubmodel {
    uint32_t modelId;
    uint32_t submodel;
    uint32_t dynasetId; // DDI_INVALID_ID for a geoset
    uint32_t geosetId;  // DDI_INVALID_ID for a dynaset
    uint32_t sortOrder;
    float depth;
    uint32_t shaderId, shaderFlags, texturesId, materialFlags;
    uint32_t cameraId;
    uint32_t colour;
    CIGrLightZone* lightZone;    // the model's, stored by the collector
    CIGrLightZone* ownLightZone; // likewise
    GrBound bound;               // world space
    uint32_t lightMask;
    // Sorted by key; MemAlloc'd. Why not a TArray: the record is plain data the batches copy addresses out
    // of, and a block replaced while a device holds the model must outlive the draw (see m_retired).
    GrSubmodelConstant* constants;
    uint32_t constantAlloc;
    uint32_t constantCount;
    CIGrDynamic* dynaset;  // one reference, or null
    CIGrGeoset* geoset;    // one reference, or null
    CIGrGeoset* rayGeoset; // one more reference on the geoset, or null
    CIGrMaterial* material;
    uint32_t visible;
};

// Slot matrices to group matrices, with the bounds that follow them.
class GrCombiner {
public:
    void Build(unsigned submodelCount, GrSubmodel* submodels);
    // Runs the program when dirty and refreshes the bounds; tag names the model in messages.
    void Update(unsigned submodelCount, GrSubmodel* submodels, uint32_t tag);
    bool NeedsUpdate() const { return m_combinedDirty || m_dynasetToBound.Count(); }
    void SetTransform(unsigned slot, uint32_t tag);
    void GetGroups(unsigned submodel, unsigned* count, const GrMatrix** records) const;
    void SaveTransforms(TArray<GrMatrix>* saved) const;
    void RestoreTransforms(unsigned count, const GrMatrix* saved);
    void CopyFrom(const GrCombiner& source);
    unsigned SlotCount() const { return m_worldToCombined.Count(); }
    const GrMatrix& SlotRecord(unsigned slot) const;

    struct DynasetBound {
        CIGrDynamic* dynaset;
        unsigned entry; // index into m_combinedBound
    };
    TArray<DynasetBound> m_dynasetToBound;
    TArray<GrBound> m_combinedBound;
    uint32_t m_combinedDirty = 0;
    TArray<uint32_t> m_groupRange;
    TArray<GrMatrix> m_transform;
    TArray<GrSphere> m_combinedTransformedBound;
    TArray<uint32_t> m_instruction;
    TArray<uint32_t> m_worldToCombined;

private:
    bool Run(uint32_t tag);
};

class CIGrModel : public CDdiObject {
public:
    CIGrModel();
    ~CIGrModel() override;
    // Brings the combiner up to date when it needs to be.
    void UpdateCombiner();

    uint32_t m_cachedCount = 0;
    GrCombiner m_combiner;
    uint32_t m_tag = 0;
    GrCamera* m_frustum = nullptr;
    CIGrLightZone* m_lightZone = nullptr;
    CIGrLightZone* m_ownLightZone = nullptr;
    uint32_t m_category = 0;
    TArray<GrMatrix> m_texTransform2;
    uint32_t m_renderRefCount = 0;
    TArray<GrSubmodel> m_submodel;
    TArray<GrMatrix> m_texTransform;
    // Constant blocks replaced while a device held the model: freed when the last hold ends, so that the
    // back end reads the values of the draw.
    TArray<void*> m_retired;
};

CIGrModel* IGrModelFromHandle(HGrModel model);
// As GrModelCreate with objects (geometry of DDI type 4 or 2); the caller owns the one reference returned.
CIGrModel* IGrModelCreate(unsigned count, CDdiObject* const* geometry, CIGrMaterial* const* materials,
                          const unsigned* visible, const uint32_t* colors);
void IGrModelSetCategory(CIGrModel* model, unsigned category);
// Models alive now. Any thread.
unsigned IGrModelLiveCount();

// The draw collector of GrDeviceDrawModels: takes a render reference on the model for device context
// contextIndex and appends each visible, ready, unculled submodel that flags let through to
// sortArrays[its sort order], adding its triangles to categoryTriangles[category] when that has an entry
// (categories below categoryCount).
void GrModelCollect(uint32_t contextIndex, CIGrModel* model, float* categoryTriangles,
                    unsigned categoryCount, uint32_t categoryMask, uint32_t flags,
                    TArray<GrSubmodel*>* sortArrays);
// Drops the render references device context contextIndex took in its sub-frame (at its end).
void GrModelReleaseRenderRefs(uint32_t contextIndex);
// Service slot 19.
uint32_t DdiModelGetTag(uint32_t modelId);
// The submodel's group matrices as bare 12-float records, in an array reused by the next call; the back
// ends call it directly (through DdiDrawConst.h's g_drawModelGetMatrices).
void DdiModelGetMatrices(uint32_t modelId, uint32_t submodel, uint32_t* count, const float** matrices);
