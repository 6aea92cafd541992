// GrNullModel.cpp: what tests read of the core's real models, materials and textures.
#include "Engine/Gr/GrNull.h"

#include "Engine/Gr/GrDeviceLocal.h"
#include "Engine/Gr/GrGeosetLocal.h"
#include "Engine/Gr/GrMaterialLocal.h"
#include "Engine/Gr/GrModelLocal.h"

#include "Base/Rtl/Array.h"

#include <cstring>

// ---- Viewport-era additions: modifiable textures, colours, model state ----

namespace {

// Lets callers inspect the real models, materials, geosets and textures by reading the fields of
// the objects behind their handles. A model query resolves the handle with IGrModelFromHandle,
// picks the submodel by index and follows its material or geoset pointer; the two material queries
// end in one shared helper. Texel queries reduce their argument to a driver-interface id and end
// in IGrTexture2dTexel. Results are copied to the caller, and no reference is kept on what was
// read.
void MaterialInfo(const CIGrMaterial* material, GrNullMaterialInfo* info) {
    *info = {};
    // A submodel without a material reports zero layers; array entries carry meaning only below
    // layers.
    if (!material) return;
    info->flags = material->m_flags;
    info->sortOrder = (int32_t)material->m_sortOrder;
    const TArray<CIGrTexture*>& textures = material->m_textures->m_texture;
    info->layers = textures.Count();
    const CIGrShaderData* data = material->m_shader->m_data;
    // Operations and layer flags exist only for layered shader data. Other kinds, or a shader with
    // no data, report 0 there, while the texture ids are still filled in.
    const bool layered = data && data->m_kind == CIGrShaderData::KIND_LAYERED;
    // layers keeps the full count although the arrays hold two: three textures give layers = 3
    // with entries 0 and 1 filled.
    for (unsigned i = 0; i < info->layers && i < 2; ++i) {
        info->operations[i] = layered ? data->m_texOp[i] : 0;
        info->layerFlags[i] = layered ? data->m_texFlags[i] : 0;
        info->textureIds[i] = IGrTextureGetDdiId(textures[i]);
    }
}

// The submodel must draw a geoset; one that draws a dynaset has a null geoset and asserts. The
// result is borrowed from the geoset, so it must not outlive the model.
const CIGrGeosetData* SubmodelGeoset(HGrModel model, unsigned submodel) {
    const CIGrModel* object = IGrModelFromHandle(model);
    ASSERT(submodel < object->m_submodel.Count());
    ASSERT(object->m_submodel[submodel].geoset);
    return object->m_submodel[submodel].geoset->m_data;
}

} // namespace

void GrNullModelGetInfo(HGrModel model, GrNullModelInfo* info) {
    ASSERT(info);
    CIGrModel* object = IGrModelFromHandle(model);
    // Submodel 0 speaks for the whole model, so there must be at least one. Alpha is the top byte
    // of its colour: 0x80FF0000 gives 128.
    const GrSubmodel& first = object->m_submodel[0];
    *info = {object->m_tag, object->m_category, first.colour >> 24, first.visible != 0, (int32_t)object->m_cachedCount,
             object->m_combiner.SlotRecord(0), object->m_frustum != nullptr, object->m_submodel.Count()};
}

void GrNullModelGetMaterial(HGrModel model, unsigned submodel, GrNullMaterialInfo* info) {
    ASSERT(info);
    const CIGrModel* object = IGrModelFromHandle(model);
    ASSERT(submodel < object->m_submodel.Count());
    MaterialInfo(object->m_submodel[submodel].material, info);
}

void GrNullMaterialGetInfo(HGrMaterial material, GrNullMaterialInfo* info) {
    ASSERT(info);
    MaterialInfo(IGrMaterialFromHandle(material), info);
}

unsigned GrNullModelGetVertices(HGrModel model, unsigned submodel, float* floats, unsigned count) {
    const CIGrGeosetData* geoset = SubmodelGeoset(model, submodel);
    const unsigned total = geoset->m_vertexCount;
    // count is in vertices, not floats: asking for 2 of 4 vertices writes 10 floats and returns 4.
    const unsigned copied = count < total ? count : total;
    ConvertFvf(floats, 0, GR_VERTEX_XYZ_UV, geoset->m_vertices.Ptr(), geoset->m_fvf, copied, nullptr, 0);
    return total;
}

unsigned GrNullModelGetIndices(HGrModel model, unsigned submodel, uint16_t* indices, unsigned count) {
    const CIGrGeosetData* geoset = SubmodelGeoset(model, submodel);
    const unsigned total = geoset->m_index.Count();
    const unsigned copied = count < total ? count : total;
    // memcpy needs valid pointers even for zero bytes, so a caller asking only for the total may
    // pass null.
    if (copied) memcpy(indices, geoset->m_index.Ptr(), copied * sizeof(uint16_t));
    return total;
}

namespace {

const CIGrTexture* FirstTexture(HGrModel model, unsigned submodel) {
    const CIGrModel* object = IGrModelFromHandle(model);
    ASSERT(submodel < object->m_submodel.Count());
    const CIGrMaterial* material = object->m_submodel[submodel].material;
    if (!material || !material->m_textures->m_texture.Count()) return nullptr;
    return material->m_textures->m_texture[0];
}

} // namespace

uint32_t GrNullModelTexel(HGrModel model, unsigned submodel, unsigned x, unsigned y) {
    const CIGrTexture* texture = FirstTexture(model, submodel);
    return texture ? IGrTexture2dTexel(IGrTextureGetDdiId(texture), x, y) : 0;
}

uint32_t GrNullModelTextureId(HGrModel model, unsigned submodel) {
    const CIGrTexture* texture = FirstTexture(model, submodel);
    return texture ? IGrTextureGetDdiId(texture) : DDI_INVALID_ID;
}

unsigned GrNullLiveCount(unsigned kind) {
    ASSERT(kind < GR_NULL_OBJECT_KINDS);
    if (kind == GR_NULL_TEXTURES) return IGrTexture2dCount();
    if (kind == GR_NULL_GEOSETS) return IGrGeosetLiveCount();
    if (kind == GR_NULL_MATERIALS) return IGrMaterialLiveCount();
    return IGrModelLiveCount();
}

uint32_t GrNullTextureTexel(HGrTexture texture, unsigned x, unsigned y) {
    return IGrTexture2dTexel(GrTextureGetDdiId(texture), x, y);
}

uint32_t GrNullTextureIdTexel(uint32_t textureId, unsigned x, unsigned y) {
    return IGrTexture2dTexel(textureId, x, y);
}

uint32_t GrNullColorTexel(uint32_t argb) {
    // Going through a real texture gives the colour after block compression, which may differ from
    // argb. The texel is read before the handle is closed, while the id still names the texture.
    HGrTexture texture = GrTextureCreateColorEx(&argb, 0);
    const uint32_t texel = GrNullTextureTexel(texture, 0, 0);
    HandleClose(texture);
    return texel;
}
