// GrModel.cpp: models: creation (also from merged, individually placed geosets), clones, the per-submodel
// state, geometry and material replacement, the draw collector with its render references, and ray tests.
#include "Engine/Gr/GrModelLocal.h"

#include "Base/Rtl/Log.h"
#include "Base/Rtl/Prop.h"
#include "Engine/Gr/DdiDrawConst.h"
#include "Engine/Gr/DdiId.h"
#include "Engine/Gr/GrDeviceLocal.h"
#include "Engine/Gr/GrGeosetLocal.h"
#include "Engine/Gr/GrLightLocal.h"
#include "Engine/Gr/GrMaterialLocal.h"
#include "Engine/Gr/GrPerfLocal.h"
#include "Engine/Gr/GrTransformLocal.h"

#include <atomic>
#include <cmath>
#include <cstring>

namespace {

// The same key goes into HandleCreate in NewModelHandle and into the lookup in IGrModelFromHandle,
// so both uses have to change together.
constexpr uint32_t GR_MODEL_KEY = HANDLE_KEY('g', 'r', 'm', 'd');
constexpr uint32_t GR_GEOMETRY_KEY = HANDLE_KEY('g', 'r', 'g', 'm');
constexpr uint32_t GR_MATERIAL_KEY = HANDLE_KEY('g', 'r', 'm', 't');
// Growth step, in entries, of a submodel's constant block: capacity goes 0, 12, 24 and so on, so
// only each twelfth new key costs a reallocation while the model is not held.
constexpr unsigned CONSTANT_CHUNK = 12;
constexpr unsigned TEXTURE_TRANSFORM_CHUNK = 4;
// Used both as a bit number in m_metricValid and as a column in m_metrics, so the two layouts must
// agree on it.
constexpr unsigned METRIC_SHADER_QUALITY = 9;
// Submodels with this sort order are collected only when bit 0x2 of the collect flags is set, and
// then they are the only ones collected.
constexpr uint32_t SORT_OVERLAY = 16;
// 65,536 vertices are numbered 0 to 65,535, which is exactly the range of a uint16_t index.
constexpr uint32_t MAX_MERGED_VERTICES = 65536;

// Counted in the constructor and destructor, so clones and internally created models are included
// as well as those made through handles.
std::atomic<unsigned> s_live;
// The game thread's: per device context, the models drawn in its current sub-frame.
TArray<TArray<CIGrModel*>> s_drawn;

CIGrModel* Model(HGrModel handle) {
    return IGrModelFromHandle(handle);
}

// Guards the calls that swap a model's camera, light zone, geometry or material. The device's sort
// arrays hold bare pointers to the submodels, so dropping a reference while the model is queued
// could free something a pending draw still needs.
void AssertIdle(const CIGrModel* model) {
    if (model->m_renderRefCount) ASSERT_TEXT("m_renderRefCount == 0");
}

// Geosets and dynasets are looked up under one key, so the result is returned as the common base
// and SetGeometry picks the concrete type from m_type.
CDdiObject* GeometryFromHandle(HGrGeoset handle) {
    CDdiObject* object = static_cast<CDdiObject*>(HandleGetObject(handle, GR_GEOMETRY_KEY));
    if (!object) ASSERT_TEXT("result");
    return object;
}

CIGrMaterial* MaterialFromHandle(HGrMaterial handle) {
    CIGrMaterial* object = static_cast<CIGrMaterial*>(HandleGetObject(handle, GR_MATERIAL_KEY));
    if (!object) ASSERT_TEXT("result");
    return object;
}

// Overwrites the geometry pointers without releasing what they held, so a submodel in use must go
// through ReleaseGeometry first. Either the geoset or the dynaset is set, and the id of the other
// becomes DDI_INVALID_ID; a dynaset leaves rayGeoset null, which keeps that submodel out of ray
// tests.
void SetGeometry(GrSubmodel& s, CDdiObject* geometry) {
    if (geometry->m_type == DDI_GEOSET) {
        CIGrGeoset* geoset = static_cast<CIGrGeoset*>(geometry);
        // Two references are taken because geoset and rayGeoset are separate owners of the same
        // object, and ReleaseGeometry drops one for each.
        geoset->IncRef();
        geoset->IncRef();
        s.geoset = s.rayGeoset = geoset;
        s.dynaset = nullptr;
        s.geosetId = geoset->m_id;
        s.dynasetId = DDI_INVALID_ID;
    } else {
        if (geometry->m_type != DDI_DYNASET) ASSERT_TEXT("ptr->m_type == type");
        CIGrDynamic* dynaset = static_cast<CIGrDynamic*>(geometry);
        dynaset->IncRef();
        s.dynaset = dynaset;
        s.geoset = s.rayGeoset = nullptr;
        s.dynasetId = dynaset->m_id;
        s.geosetId = DDI_INVALID_ID;
    }
}

void ReleaseGeometry(GrSubmodel& s) {
    if (s.dynaset) s.dynaset->DecRef();
    if (s.geoset) s.geoset->DecRef();
    if (s.rayGeoset) s.rayGeoset->DecRef();
    s.dynaset = nullptr;
    s.geoset = s.rayGeoset = nullptr;
}

// Copies the material's draw info into the submodel, where sorting and the shader flag tests read
// it. The new material is referenced before the old one is released, so setting the same material
// again cannot destroy it in between. On a fresh submodel s.material must already be null.
void SetMaterialInfo(GrSubmodel& s, CIGrMaterial* material) {
    material->IncRef();
    if (s.material) s.material->DecRef();
    s.material = material;
    GrMaterialGetDrawInfo(material, &s.shaderId, &s.shaderFlags, &s.texturesId, &s.materialFlags,
                          &s.sortOrder);
}

// Only ever lengthens the list: a count at or below the current one leaves it alone, so transforms
// stored earlier survive a change to a material that needs fewer.
void GrowTransforms(TArray<GrMatrix>& list, unsigned count) {
    if (list.Count() >= count) return;
    const unsigned from = list.Count();
    list.SetCount(count);
    // Why: an entry no caller stored yet reads as zeros, never as whatever the allocator left.
    memset(&list[from], 0, (count - from) * sizeof(GrMatrix));
}

// Texture-transform lists sized for the materials: all of them, and the bump ones for the second list.
void SizeTextureTransforms(CIGrModel* model) {
    unsigned range = 0, bumpRange = 0;
    for (unsigned i = 0; i < model->m_submodel.Count(); ++i) {
        const GrSubmodel& s = model->m_submodel[i];
        const unsigned r = GrMaterialGetTexTransformRange(s.material);
        if (r > range) range = r;
        if ((s.shaderFlags & GR_SHADER_BUMP) && r > bumpRange) bumpRange = r;
    }
    GrowTransforms(model->m_texTransform, range);
    GrowTransforms(model->m_texTransform2, bumpRange);
}

// Consumes the caller's reference: both IGrModelCreate and GrModelClone deliver a model with one
// reference, and it is dropped here once the handle exists. The caller must not use the model
// pointer afterwards.
HGrModel NewModelHandle(CIGrModel* model) {
    if (!PropIsInteractive()) ASSERT_TEXT("PropIsInteractive()");
    HGrModel handle = HandleCast<HGrModel>(HandleCreate(model, "HGrModel", GR_MODEL_KEY, nullptr, nullptr));
    model->DecRef();
    return handle;
}

void FreeConstants(GrSubmodel& s) {
    MemFree(s.constants);
    s.constants = nullptr;
    s.constantAlloc = s.constantCount = 0;
}

} // namespace

// ---- The object -----------------------------------------------------------------------------------------

CIGrModel::CIGrModel() : CDdiObject(DDI_MODEL) {
    m_texTransform.SetChunk(TEXTURE_TRANSFORM_CHUNK);
    m_texTransform2.SetChunk(TEXTURE_TRANSFORM_CHUNK);
    ++s_live;
}

// The last reference may go only when every device has ended its hold and every GrModelsCache has
// been matched by GrModelsUncache. Constant blocks retired during a hold are freed here too, in
// case they are still on the list.
CIGrModel::~CIGrModel() {
    if (m_renderRefCount) {
        LogMsg(LOG_ERROR, "Model 0x%x closed while queued for render.", m_tag);
        ASSERT_TEXT("Model closed while in render queue");
    }
    if (m_cachedCount) {
        LogMsg(LOG_ERROR, "Model 0x%x closed while cached.", m_tag);
        ASSERT_TEXT("Model closed while cached");
    }
    for (unsigned i = m_submodel.Count(); i-- > 0;) {
        GrSubmodel& s = m_submodel[i];
        ReleaseGeometry(s);
        // Released without a null test, which relies on every submodel having a material from
        // creation onwards.
        s.material->DecRef();
        FreeConstants(s);
    }
    for (unsigned i = 0; i < m_retired.Count(); ++i) MemFree(m_retired[i]);
    if (m_frustum) GrTransformReleaseCamera(m_frustum);
    if (m_lightZone) m_lightZone->DecRef();
    if (m_ownLightZone) m_ownLightZone->DecRef();
    --s_live;
}

// Brings the combiner up to date on demand. GrModelCollect and GrModelIntersectRay call it before
// they read submodel bounds or transform groups, and any new reader of those should do the same.
void CIGrModel::UpdateCombiner() {
    if (m_combiner.NeedsUpdate()) m_combiner.Update(m_submodel.Count(), m_submodel.Ptr(), m_tag);
}

CIGrModel* IGrModelFromHandle(HGrModel handle) {
    return static_cast<CIGrModel*>(DdiObjectFromHandle(handle, GR_MODEL_KEY, DDI_MODEL));
}

unsigned IGrModelLiveCount() {
    return s_live.load();
}

// ---- Creation -------------------------------------------------------------------------------------------

CIGrModel* IGrModelCreate(unsigned count, CDdiObject* const* geometry, CIGrMaterial* const* materials,
                          const unsigned* visible, const uint32_t* colors) {
    CIGrModel* model = new CIGrModel;
    model->IncRef();
    model->m_submodel.SetCount(count);
    for (unsigned i = 0; i < count; ++i) {
        GrSubmodel& s = model->m_submodel[i];
        // Must come before the setters: SetMaterialInfo releases any non-null s.material, and the
        // constant block starts out as null with zero counts.
        memset(&s, 0, sizeof(s));
        if (!geometry[i] || !materials[i]) ASSERT_TEXT("result");
        SetGeometry(s, geometry[i]);
        s.modelId = model->m_id;
        s.submodel = i;
        // No camera applies until GrModelCollect queues the submodel and stores the id of the
        // model's camera.
        s.cameraId = DDI_INVALID_ID;
        s.visible = visible ? visible[i] : 1;
        s.colour = colors ? colors[i] : 0xFFFFFFFF;
        SetMaterialInfo(s, materials[i]);
    }
    // Done after the loop because it needs the materials and shader flags of all submodels.
    SizeTextureTransforms(model);
    model->m_combiner.Build(count, model->m_submodel.Ptr());
    return model;
}

HGrModel GrModelCreate(unsigned count, const HGrGeoset* geosets, const HGrMaterial* materials,
                       const unsigned* visible, const uint32_t* colors) {
    if (!geosets) ASSERT_TEXT("geoset");
    if (!materials) ASSERT_TEXT("material");
    TArray<CDdiObject*> geometry;
    TArray<CIGrMaterial*> material;
    for (unsigned i = 0; i < count; ++i) {
        geometry.Add(GeometryFromHandle(geosets[i]));
        material.Add(MaterialFromHandle(materials[i]));
    }
    return NewModelHandle(IGrModelCreate(count, geometry.Ptr(), material.Ptr(), visible, colors));
}

// Works in two passes. The first resolves the geosets, turns the rows into matrices and totals the
// vertices and indices; the second appends each part, transformed, into one pair of buffers of
// exactly that size. The result is an ordinary model with a single submodel.
HGrModel GrModelCreateWithTransforms(unsigned count, const HGrGeoset* geosets, HGrMaterial material,
                                     const float* const* xWorld, const float* const* yWorld,
                                     const float* const* zWorld, const float* const* xTexture,
                                     const float* const* yTexture, uint32_t texCoordFill) {
    if (!geosets) ASSERT_TEXT("geoset");
    if (!xWorld) ASSERT_TEXT("xWorldTransform");
    if (!yWorld) ASSERT_TEXT("yWorldTransform");
    if (!zWorld) ASSERT_TEXT("zWorldTransform");
    if (!xTexture) ASSERT_TEXT("xTextureTransform");
    if (!yTexture) ASSERT_TEXT("yTextureTransform");
    CIGrMaterial* materialObject = MaterialFromHandle(material);
    TArray<CIGrGeoset*> parts;
    TArray<GrMatrix> world, texture;
    world.SetCount(count);
    texture.SetCount(count);
    // Summed in 64 bits so that the total cannot wrap and slip under the limit tested below.
    uint64_t vertexCount = 0, indexCount = 0;
    for (unsigned i = 0; i < count; ++i) {
        CIGrGeoset* geoset = IGrGeosetFromHandle(geosets[i]);
        // One world matrix places the whole part, so a geoset split into several transform groups
        // cannot be merged.
        if (!(IGrGeosetGetGroupCount(geoset) <= 1)) ASSERT_TEXT("IGrGeosetGetGroupCount(**geosetCurr) <= 1");
        parts.Add(geoset);
        GrMatrixFromRows(&world[i], xWorld[i], yWorld[i], zWorld[i]);
        const float rowX[3] = {xTexture[i][0], xTexture[i][1], xTexture[i][2]};
        const float rowY[3] = {yTexture[i][0], yTexture[i][1], yTexture[i][2]};
        GrMatrixFrom2d(&texture[i], rowX, rowY);
        vertexCount += geoset->m_data->m_vertexCount;
        indexCount += IGrGeosetGetIndexCount(geoset);
    }
    // Why: the merged geoset is indexed in 16 bits; past 65,536 vertices the indices would wrap onto
    // other parts' vertices.
    if (vertexCount > MAX_MERGED_VERTICES) {
        LogMsg(LOG_ERROR,
               "GrModelCreateWithTransforms: %llu vertices do not fit 16-bit indices; no model made",
               (unsigned long long)vertexCount);
        return nullptr;
    }
    // Counts 4-bit codes up to the highest non-zero one, so zero codes below it are included. For
    // 0x201 the loop runs three times: set 0 gets the translation, set 1 keeps what the append
    // wrote, set 2 gets zeros.
    unsigned fills = 0;
    for (uint32_t bits = texCoordFill; bits; bits >>= 4) ++fills;
    const unsigned range = GrMaterialGetTexArrayRange(materialObject);
    uint32_t fvf = 0;
    unsigned vertexSize = 0;
    // The vertex format has room for whichever needs more texture sets, the material or the fill
    // codes. A material range of 1 with fill codes 0x201 gives three sets.
    GrFvfCompose(1, range > fills ? range : fills, 1, &fvf, &vertexSize);
    uint8_t* vertices = (uint8_t*)MemAlloc((unsigned)vertexCount * vertexSize, 0, __FILE__, __LINE__);
    uint16_t* indices =
        indexCount ? (uint16_t*)MemAlloc((unsigned)indexCount * sizeof(uint16_t), 0, __FILE__, __LINE__) : nullptr;
    unsigned vertexOffset = 0, indexOffset = 0;
    for (unsigned i = 0; i < count; ++i) {
        // GrGeosetAppend advances vertexOffset, so the part's first vertex is remembered here for
        // the texture coordinate fills that follow it.
        const unsigned base = vertexOffset;
        const unsigned appended =
            GrGeosetAppend(parts[i], vertices, fvf, indices, &vertexOffset, &indexOffset, &world[i], &texture[i]);
        ASSERT(appended);
        for (unsigned k = 0; k < fills; ++k) {
            const uint32_t code = (texCoordFill >> (4 * k)) & 0xF;
            // The fourth column of the first two rows holds the part's x and y translation, so
            // every vertex of the part receives the same pair.
            const float uv[2] = {world[i].m[0][3], world[i].m[1][3]};
            if (code == 1) GrGeosetFillTexCoords(parts[i], vertices, fvf, base, k, uv);
            if (code == 2) GrGeosetZeroTexCoords(parts[i], vertices, fvf, base, k);
        }
    }
    // The buffers were sized from the totals of the first pass, so a mismatch means a part wrote
    // more or fewer entries than it reported.
    if (vertexOffset != vertexCount) ASSERT_TEXT("vertexOffset == vertexCount");
    if (indexOffset != indexCount) ASSERT_TEXT("indexOffset == indexCount");
    // The adopt flags hand both buffers over to the geoset, which is why they are not freed here.
    // Without any indices there is no index buffer, and its flag is left out.
    CIGrGeoset* merged = IGrGeosetCreate((unsigned)vertexCount, fvf, vertices, (unsigned)indexCount, indices,
                                         GR_GEOSET_ADOPT_VERTICES | (indices ? GR_GEOSET_ADOPT_INDICES : 0));
    CDdiObject* geometry = merged;
    CIGrModel* model = IGrModelCreate(1, &geometry, &materialObject, nullptr, nullptr);
    // Drops the reference from creation; the submodel holds its own two through SetGeometry, so
    // the geoset now lives as long as the model uses it.
    merged->DecRef();
    return NewModelHandle(model);
}

// Copies the submodel records bytewise in effect and then repairs what may not be shared: each
// object pointer gets its own reference, and the constants get their own block. The render hold,
// the cached count and the retired blocks belong to the source and are not carried over.
HGrModel GrModelClone(HGrModel handle) {
    const CIGrModel* source = Model(handle);
    CIGrModel* model = new CIGrModel;
    model->IncRef();
    model->m_combiner.CopyFrom(source->m_combiner);
    model->m_texTransform.Assign(source->m_texTransform.Ptr(), source->m_texTransform.Count());
    model->m_texTransform2.Assign(source->m_texTransform2.Ptr(), source->m_texTransform2.Count());
    model->m_submodel.SetAlloc(source->m_submodel.Count());
    model->m_submodel.Assign(source->m_submodel.Ptr(), source->m_submodel.Count());
    for (unsigned i = 0; i < model->m_submodel.Count(); ++i) {
        GrSubmodel& s = model->m_submodel[i];
        // The copied record still names the source, so it has to be pointed at the clone's own id.
        s.modelId = model->m_id;
        if (s.dynaset) s.dynaset->IncRef();
        if (s.geoset) s.geoset->IncRef();
        if (s.rayGeoset) s.rayGeoset->IncRef();
        s.material->IncRef();
        // At this point s.constants still points at the source's block. Capacity is kept in the
        // copy, but only the entries in use are copied; with no entries the pointer is cleared, or
        // both models would free the same block.
        if (s.constantCount) {
            const GrSubmodelConstant* from = s.constants;
            s.constants = (GrSubmodelConstant*)MemAlloc(s.constantAlloc * sizeof(GrSubmodelConstant), 0,
                                                        __FILE__, __LINE__);
            memcpy(s.constants, from, s.constantCount * sizeof(GrSubmodelConstant));
        } else {
            s.constants = nullptr;
            s.constantAlloc = 0;
        }
    }
    model->m_frustum = source->m_frustum;
    if (model->m_frustum) GrCameraAddRef(model->m_frustum);
    model->m_lightZone = source->m_lightZone;
    if (model->m_lightZone) model->m_lightZone->IncRef();
    // Unlike m_lightZone, which both models share, this zone is duplicated so that the clone has
    // one of its own.
    if (source->m_ownLightZone) {
        model->m_ownLightZone = GrLightZoneDuplicate(source->m_ownLightZone);
        model->m_ownLightZone->IncRef();
    }
    return NewModelHandle(model);
}

// ---- Placement and appearance ---------------------------------------------------------------------------

void GrModelSetTransform(HGrModel handle, unsigned slot) {
    CIGrModel* model = Model(handle);
    model->m_combiner.SetTransform(slot, model->m_tag);
}

void GrModelLoadTransform(HGrModel handle, unsigned slot) {
    GrTransformSetMatrix(GR_TRANSFORM_WORLD, &Model(handle)->m_combiner.SlotRecord(slot));
}

// Storing past the end lengthens the list: index 5 on a list of 2 makes it 6 long, with entries 2
// to 4 zero until they are set.
void GrModelSetTextureTransform(HGrModel handle, unsigned index) {
    CIGrModel* model = Model(handle);
    GrowTransforms(model->m_texTransform, index + 1);
    model->m_texTransform[index] = *GrTransformGetMatrix(GR_TRANSFORM_TEXTURE);
}

void GrModelSetTextureTransform2(HGrModel handle, unsigned index) {
    CIGrModel* model = Model(handle);
    GrowTransforms(model->m_texTransform2, index + 1);
    model->m_texTransform2[index] = *GrTransformGetMatrix(GR_TRANSFORM_TEXTURE2);
}

void GrModelSetTexCoordTransform(HGrModel handle, unsigned index) {
    GrModelSetTextureTransform2(handle, index);
}

void GrModelSetColor(HGrModel handle, const uint32_t* colorArgb) {
    ASSERT(colorArgb);
    CIGrModel* model = Model(handle);
    for (unsigned i = 0; i < model->m_submodel.Count(); ++i) model->m_submodel[i].colour = *colorArgb;
}

void GrModelSetSubmodelColor(HGrModel handle, unsigned submodel, const uint32_t* colorArgb) {
    ASSERT(colorArgb);
    CIGrModel* model = Model(handle);
    if (!(submodel < model->m_submodel.Count())) ASSERT_TEXT("index < m_submodel.Count()");
    model->m_submodel[submodel].colour = *colorArgb;
}

// Replaces only the top byte and keeps each submodel's RGB: alpha 128 turns 0xFF336699 into
// 0x80336699. The range check matters because larger values would lose their upper bits in the
// shift.
void GrModelSetAlpha(HGrModel handle, unsigned alpha) {
    ASSERT(alpha <= 255);
    CIGrModel* model = Model(handle);
    for (unsigned i = 0; i < model->m_submodel.Count(); ++i) {
        uint32_t& colour = model->m_submodel[i].colour;
        colour = (colour & 0x00FFFFFF) | alpha << 24;
    }
}

void GrModelSetVisible(HGrModel handle, unsigned visible) {
    CIGrModel* model = Model(handle);
    for (unsigned i = 0; i < model->m_submodel.Count(); ++i) model->m_submodel[i].visible = visible ? 1 : 0;
}

void GrModelSetSubmodelVisible(HGrModel handle, unsigned submodel, unsigned visible) {
    CIGrModel* model = Model(handle);
    if (!(submodel < model->m_submodel.Count())) ASSERT_TEXT("index < m_submodel.Count()");
    model->m_submodel[submodel].visible = visible ? 1 : 0;
}

void GrModelSetTag(HGrModel handle, uint32_t tag) {
    Model(handle)->m_tag = tag;
}

void GrModelSetCategory(HGrModel handle, unsigned category) {
    IGrModelSetCategory(Model(handle), category);
}

// GrModelCollect tests the category as a bit of a 32-bit mask, so 32 or more would be an invalid
// shift there.
void IGrModelSetCategory(CIGrModel* model, unsigned category) {
    ASSERT(category < 32);
    model->m_category = category;
}

// Keeps the entries sorted by ascending key with no key twice. Setting key 5 on keys 3 and 7 stops
// at position 1, moves 7 up by one and writes 5 in the gap; setting key 7 again only overwrites
// its value.
void GrModelSetSubmodelConstant(HGrModel handle, unsigned submodel, uint32_t key, const uint32_t* value) {
    ASSERT(value);
    CIGrModel* model = Model(handle);
    if (!(submodel < model->m_submodel.Count())) ASSERT_TEXT("index < m_submodel.Count()");
    GrSubmodel& s = model->m_submodel[submodel];
    unsigned at = 0;
    while (at < s.constantCount && s.constants[at].key < key) ++at;
    const bool replace = at < s.constantCount && s.constants[at].key == key;
    // Why: a device holding the model has queued the address of this block; it gets a new block and the old
    // one lives until the hold ends, so the back end reads the values of its draw.
    const bool held = model->m_renderRefCount != 0;
    const unsigned count = s.constantCount + (replace ? 0 : 1);
    // The count grows by at most one per call, so a single chunk is always enough. While the model
    // is held, even a plain replacement gets a new block, of the same capacity if there is room.
    if (held || count > s.constantAlloc) {
        const unsigned alloc = count > s.constantAlloc ? s.constantAlloc + CONSTANT_CHUNK : s.constantAlloc;
        GrSubmodelConstant* block =
            (GrSubmodelConstant*)MemAlloc(alloc * sizeof(GrSubmodelConstant), 0, __FILE__, __LINE__);
        if (s.constantCount) memcpy(block, s.constants, s.constantCount * sizeof(GrSubmodelConstant));
        // Retired blocks are freed by GrModelReleaseRenderRefs once the last device lets go of the
        // model. A null block is not put on that list.
        if (held && s.constants)
            model->m_retired.Add(s.constants);
        else
            MemFree(s.constants);
        s.constants = block;
        s.constantAlloc = alloc;
    }
    if (!replace) {
        memmove(&s.constants[at + 1], &s.constants[at], (s.constantCount - at) * sizeof(GrSubmodelConstant));
        ++s.constantCount;
    }
    s.constants[at].key = key;
    memcpy(s.constants[at].value, value, sizeof(s.constants[at].value));
}

// ---- Camera and light zones -----------------------------------------------------------------------------

void GrModelsSetCamera(unsigned count, const HGrModel* models) {
    ASSERT(!count || models);
    GrCamera* camera = count ? GrTransformGetCamera() : nullptr;
    for (unsigned i = 0; i < count; ++i) {
        CIGrModel* model = Model(models[i]);
        AssertIdle(model);
        GrCameraAddRef(camera);
        if (model->m_frustum) GrTransformReleaseCamera(model->m_frustum);
        model->m_frustum = camera;
    }
}

void GrModelSetCamera(HGrModel model) {
    GrModelsSetCamera(1, &model);
}

namespace {

// Shared by both light zone calls; a null zone clears the setting. The new zone is referenced
// before the old one is dropped, so setting the same zone again is harmless.
void SetZone(unsigned count, const HGrModel* models, CIGrLightZone* zone) {
    ASSERT(!count || models);
    for (unsigned i = 0; i < count; ++i) {
        CIGrModel* model = Model(models[i]);
        AssertIdle(model);
        if (zone) zone->IncRef();
        if (model->m_lightZone) model->m_lightZone->DecRef();
        model->m_lightZone = zone;
    }
}

} // namespace

void GrModelsSetLightZone(unsigned count, const HGrModel* models, HGrLightZone zone) {
    SetZone(count, models, zone ? IGrLightZoneFromHandle(zone) : nullptr);
}

void GrModelsSetCurrentLightZone(unsigned count, const HGrModel* models) {
    SetZone(count, models, GrLightZoneGetCurrent());
}

// ---- Geometry and materials -----------------------------------------------------------------------------

namespace {

// Scratch space kept between calls to ReplaceGeometry; its contents matter only from the save to
// the restore.
TArray<GrMatrix> s_savedTransforms;

// Does not check first and count against the submodel list; the two callers do that before they
// call.
void ReplaceGeometry(CIGrModel* model, unsigned first, unsigned count, const HGrGeoset* geometry) {
    AssertIdle(model);
    for (unsigned i = 0; i < count; ++i) {
        CDdiObject* object = GeometryFromHandle(geometry[i]);
        if (!object) ASSERT_TEXT("geometryPtr");
        GrSubmodel& s = model->m_submodel[first + i];
        object->IncRef(); // Why: the new geometry may be the old one; hold it across the release.
        ReleaseGeometry(s);
        SetGeometry(s, object);
        object->DecRef();
    }
    // The combiner is rebuilt because its groups depend on the geometry. The slot matrices are
    // saved before the build and put back after it, so callers need not set their transforms
    // again.
    model->m_combiner.SaveTransforms(&s_savedTransforms);
    model->m_combiner.Build(model->m_submodel.Count(), model->m_submodel.Ptr());
    model->m_combiner.RestoreTransforms(s_savedTransforms.Count(), s_savedTransforms.Ptr());
    DdiIdRelease(DDI_MODEL, model->m_id);
}

// Here both lists grow to the material's range, whatever its shader flags, while at creation the
// second list is sized from bump materials only.
void ReplaceMaterial(CIGrModel* model, unsigned submodel, CIGrMaterial* material) {
    AssertIdle(model);
    GrSubmodel& s = model->m_submodel[submodel];
    SetMaterialInfo(s, material);
    const unsigned range = GrMaterialGetTexTransformRange(material);
    GrowTransforms(model->m_texTransform, range);
    GrowTransforms(model->m_texTransform2, range);
    DdiIdRelease(DDI_MODEL, model->m_id);
}

} // namespace

void GrModelSetSubmodelGeoset(HGrModel handle, unsigned submodel, HGrGeoset geometry) {
    CIGrModel* model = Model(handle);
    if (!geometry) ASSERT_TEXT("geometryPtr");
    if (!(submodel < model->m_submodel.Count())) ASSERT_TEXT("index < m_submodel.Count()");
    ReplaceGeometry(model, submodel, 1, &geometry);
}

void GrModelSetGeosets(HGrModel handle, unsigned count, const HGrGeoset* geosets) {
    CIGrModel* model = Model(handle);
    if (!count) ASSERT_TEXT("count");
    if (!geosets) ASSERT_TEXT("geoset");
    if (!(count <= model->m_submodel.Count())) ASSERT_TEXT("count <= m_submodel.Count()");
    ReplaceGeometry(model, 0, count, geosets);
}

void GrModelSetSubmodelMaterial(HGrModel handle, unsigned submodel, HGrMaterial material) {
    CIGrModel* model = Model(handle);
    if (!material) ASSERT_TEXT("materialPtr");
    if (!(submodel < model->m_submodel.Count())) ASSERT_TEXT("index < m_submodel.Count()");
    ReplaceMaterial(model, submodel, MaterialFromHandle(material));
}

void GrModelSetMaterial(HGrModel handle, HGrMaterial material) {
    CIGrModel* model = Model(handle);
    if (!material) ASSERT_TEXT("materialPtr");
    CIGrMaterial* object = MaterialFromHandle(material);
    // The handle is resolved once, and each submodel takes its own reference to the same material.
    for (unsigned i = model->m_submodel.Count(); i-- > 0;) ReplaceMaterial(model, i, object);
}

// ---- Caching, drawing, accessors ------------------------------------------------------------------------

void GrModelsCache(unsigned count, const HGrModel* models) {
    ASSERT(!count || models);
    for (unsigned i = 0; i < count; ++i) ++Model(models[i])->m_cachedCount;
}

void GrModelsUncache(unsigned count, const HGrModel* models) {
    ASSERT(!count || models);
    for (unsigned i = 0; i < count; ++i) {
        CIGrModel* model = Model(models[i]);
        if (!model->m_cachedCount) ASSERT_TEXT("m_cachedCount");
        --model->m_cachedCount;
    }
}

// Holds the model for the device, then culls its submodels and adds the survivors to the sort
// array for their sort order. The arrays receive pointers to the model's own submodel records, so
// the model must stay alive and its list must not be reallocated until GrModelReleaseRenderRefs
// runs for the same context.
void GrModelCollect(uint32_t contextIndex, CIGrModel* model, float* categoryTriangles,
                    unsigned categoryCount, uint32_t categoryMask, uint32_t flags,
                    TArray<GrSubmodel*>* sortArrays) {
    // The hold is taken and recorded before the category test, so a model skipped by the mask is
    // released like any other. A model collected twice is listed twice, which keeps its count
    // balanced. The list itself takes no object reference.
    ++model->m_renderRefCount;
    if (s_drawn.Count() <= contextIndex) s_drawn.SetCount(contextIndex + 1);
    s_drawn[contextIndex].Add(model);
    if (!((1u << model->m_category) & categoryMask)) return;
    model->UpdateCombiner();
    if (!model->m_frustum) ASSERT_TEXT("m_frustum");
    uint32_t cameraId;
    const MathPlane* planes;
    const MathPlane* occluders;
    float span;
    unsigned occluderPlanes;
    GrCameraGetCullData(model->m_frustum, &cameraId, &planes, &span, &occluderPlanes, &occluders);
    const CIGrDevice* device = GrDeviceFromId(contextIndex);
    const unsigned mode = device->m_mode;
    // The metric is used only if the mode is in range and its valid bit is set; the mode test
    // comes first because the mode also indexes both arrays. Otherwise the index is 3.
    const unsigned maskIndex =
        mode < GR_MODES && (device->m_metricValid[mode] & (1u << METRIC_SHADER_QUALITY))
            ? (unsigned)device->m_metrics[mode][METRIC_SHADER_QUALITY]
            : 3;
    unsigned collected = 0, triangleTotal = 0, vertexTotal = 0;
    for (unsigned i = 0; i < model->m_submodel.Count(); ++i) {
        GrSubmodel& s = model->m_submodel[i];
        if (!s.visible || !GrMaterialIsReady(s.material)) continue;
        float depth;
        // Each occluder is made of five planes, so 10 planes are passed on as 2 occluders.
        if (!GrBoundCullFrustum(s.bound, planes, span, occluderPlanes / 5, (const GrOccluder*)occluders, &depth))
            continue;
        s.depth = depth > 0 ? depth : 0; // Why: NaN and negative depths sort as 0 and satisfy the id manager
        // Bit 0x2 selects only the overlay order, and without it the overlay is left out. Of the
        // rest, 0x8 drops orders 1 to 3 and 0x4 keeps only those, so setting both collects
        // nothing.
        if ((flags & 0x2) ? s.sortOrder != SORT_OVERLAY : s.sortOrder == SORT_OVERLAY) continue;
        const bool opaqueFront = s.sortOrder >= 1 && s.sortOrder <= 3;
        if ((flags & 0x8) && opaqueFront) continue;
        if ((flags & 0x4) && !opaqueFront) continue;
        unsigned vertices, triangles;
        if (s.geoset) {
            vertices = s.geoset->m_data->m_vertexCount;
            triangles = IGrGeosetGetIndexCount(s.geoset) / 3;
        } else {
            vertices = s.dynaset->GetVertexCount();
            const unsigned indices = s.dynaset->GetIndexCount();
            // A dynaset without indices is counted as a plain triangle list: 12 vertices make 4
            // triangles.
            triangles = indices ? indices / 3 : vertices / 3;
        }
        if (!triangles) continue;
        if (!vertices) ASSERT_TEXT("vertexCount");
        // The zones and the camera id are refreshed at each collection, so a queued submodel
        // carries the model's current settings.
        s.cameraId = cameraId;
        s.lightZone = model->m_lightZone;
        s.ownLightZone = model->m_ownLightZone;
        // The sort order indexes the caller's array of lists, so it has to be checked before the
        // access below.
        if (!(s.sortOrder < GR_SORTS)) ASSERT_TEXT("submodel->sortOrder < GR_SORTS");
        sortArrays[s.sortOrder].Add(&s);
        GrMaterialTouchTextures(s.material, contextIndex, maskIndex, s.depth);
        // Why: the device keeps counts for its first categories only; a higher category has no entry to add to.
        if (model->m_category < categoryCount) categoryTriangles[model->m_category] += (float)triangles;
        triangleTotal += triangles;
        vertexTotal += vertices;
        ++collected;
    }
    GrPerfAdd(12, triangleTotal);
    GrPerfAdd(13, vertexTotal);
    // This counter takes the full number of submodels, the next one only those that passed all
    // tests.
    GrPerfAdd(10, model->m_submodel.Count());
    GrPerfAdd(11, collected);
    GrPerfAdd(1, model->m_texTransform.Count() + model->m_combiner.SlotCount());
}

// Ends the holds that GrModelCollect took for this context, one per list entry. A model also held
// by another context keeps its retired constant blocks until its count reaches zero. An index past
// the end means that nothing was collected for that context.
void GrModelReleaseRenderRefs(uint32_t contextIndex) {
    if (contextIndex >= s_drawn.Count()) return;
    TArray<CIGrModel*>& row = s_drawn[contextIndex];
    for (unsigned i = 0; i < row.Count(); ++i) {
        CIGrModel* model = row[i];
        if (!model->m_renderRefCount) ASSERT_TEXT("m_renderRefCount");
        if (--model->m_renderRefCount) continue;
        for (unsigned k = 0; k < model->m_retired.Count(); ++k) MemFree(model->m_retired[k]);
        model->m_retired.Trim(0);
    }
    row.Trim(0);
}

uint32_t DdiModelGetTag(uint32_t modelId) {
    return static_cast<CIGrModel*>(DdiIdDeref(DDI_MODEL, modelId))->m_tag;
}

// Flattens each group's matrix to 12 floats, three rows of four: k = 7 reads m[1][3], the y
// translation. Group g therefore starts at float 12 * g, and count is in groups, not floats.
void DdiModelGetMatrices(uint32_t modelId, uint32_t submodel, uint32_t* count, const float** matrices) {
    // The back end's calling thread only: the array is reused by the next call.
    static TArray<float> s_records;
    CIGrModel* model = static_cast<CIGrModel*>(DdiIdDeref(DDI_MODEL, modelId));
    unsigned groups = 0;
    const GrMatrix* records = nullptr;
    model->m_combiner.GetGroups(submodel, &groups, &records);
    s_records.Clear();
    for (unsigned g = 0; g < groups; ++g)
        for (unsigned k = 0; k < 12; ++k) s_records.Add(records[g].m[k / 4][k % 4]);
    *count = groups;
    *matrices = s_records.Ptr();
}

FDdiModelGetMatrices g_drawModelGetMatrices = DdiModelGetMatrices;

// ---- Ray tests ------------------------------------------------------------------------------------------

unsigned GrModelIntersectRay(HGrModel handle, const MathVec3* origin, const MathVec3* direction, float slope,
                             float* distance, uint32_t flags) {
    ASSERT(origin && direction && distance);
    const float length2 = direction->x * direction->x + direction->y * direction->y + direction->z * direction->z;
    // The tolerance applies to the squared length: a length of 1.005 squares to about 1.01 and
    // passes, while 1.02 squares to 1.04 and fails. Writing the test negated makes a NaN direction
    // fail too.
    if (!(fabsf(length2 - 1) <= 0.02f)) {
        LogMsg(LOG_ERROR, "(%g, %g, %g) magnitude %g", (double)direction->x, (double)direction->y,
               (double)direction->z, (double)sqrtf(length2));
        ASSERT_TEXT("Invalid unit vector");
    }
    CIGrModel* model = Model(handle);
    model->UpdateCombiner();
    unsigned hit = 0;
    for (unsigned i = model->m_submodel.Count(); i-- > 0;) {
        const GrSubmodel& s = model->m_submodel[i];
        // Submodels drawn from a dynaset have no rayGeoset and can never be hit.
        if (!s.visible || !s.rayGeoset) continue;
        if ((flags & 1) && (s.shaderFlags & GR_SHADER_TRANSLUCENT)) continue;
        const GrSphere sphere = {s.bound.m_center.x, s.bound.m_center.y, s.bound.m_center.z, s.bound.m_sphereRadius};
        // Only the ray case compares the sphere with the current distance; for a cone the sphere
        // test ignores it, and the distance limit is left to the geoset test.
        if (slope == 0) {
            if (!(GrSphereRayDistance(sphere, *origin, *direction) < *distance)) continue;
        } else if (!GrSphereIntersectsCone(sphere, *origin, *direction, slope)) {
            continue;
        }
        unsigned count;
        const GrMatrix* groups;
        model->m_combiner.GetGroups(i, &count, &groups);
        hit |= IGrGeosetIntersectCone(s.rayGeoset, groups, origin, direction, slope, distance);
    }
    return hit;
}
