// DdiService.cpp: the service table handed to the back ends. The routines of objects the core does not
// make yet (models, material files, programs) only check the id they are given: no such object can be
// alive, so they assert.
#include "Base/Rtl/Log.h"
#include "Engine/Gr/DdiId.h"
#include "Engine/Gr/DdiObject.h"
#include "Engine/Gr/DdiServiceLocal.h"
#include "Engine/Gr/GrMaterialLocal.h"
#include "Engine/Gr/GrTransformLocal.h"

namespace {

void NoOp() {}

// Why: a back end that names an object the core never made has lost track of its ids; fail loudly.
[[noreturn]] void Missing(const char* routine) {
    LogMsg(LOG_ERROR, "%s: no object of this kind exists in this build\n", routine);
    ASSERT_TEXT("ptr");
}

uint32_t ModelGetTag(uint32_t id) {
    DdiIdDeref(DDI_MODEL, id);
    Missing("DdiModelGetTag");
}
const void* ShaderGetBinary(uint32_t id, uint32_t, uint32_t*, uint32_t*, uint32_t*, const void**) {
    DdiIdDeref(DDI_SHADER, id);
    Missing("DdiShaderGetBinary");
}
void PixelProgramGetInfo(uint32_t id, uint32_t*, const void**, uint32_t*, const char* const**) {
    DdiIdDeref(DDI_PIXEL_PROGRAM, id);
    Missing("DdiMaterialProgramGetInfo");
}
void VertexProgramGetInfo(uint32_t id, uint32_t*, const void**, uint32_t*, const char* const**) {
    DdiIdDeref(DDI_VERTEX_PROGRAM, id);
    Missing("DdiMaterialProgramGetInfo");
}
void TextureReleaseBits(uint32_t id) {
    DdiIdDeref(DDI_TEXTURE, id);
}
void TextureBlt(uint32_t id, void*, uint32_t, uint32_t, uint32_t) {
    DdiIdDeref(DDI_TEXTURE, id);
    Missing("DdiTextureBlt");
}
void TextureBltRect(uint32_t id, void*, uint32_t, const GrPixel*, const GrImageDims*, uint32_t,
                    const GrPixelRect*, uint32_t) {
    DdiIdDeref(DDI_TEXTURE, id);
    Missing("DdiTextureBltRect");
}
void TextureCubeBlt(uint32_t id, uint32_t, void*, uint32_t, uint32_t, uint32_t) {
    DdiIdDeref(DDI_TEXTURE, id);
    Missing("DdiTextureCubeBlt");
}
void TextureGetDesc(uint32_t id, GrImageDims*, uint32_t*, uint32_t*) {
    DdiIdDeref(DDI_TEXTURE, id);
    Missing("DdiTextureGetDesc");
}
uint32_t TextureGetFormat(uint32_t id, uint32_t, uint32_t*, uint32_t*) {
    DdiIdDeref(DDI_TEXTURE, id);
    Missing("DdiTextureGetFormat");
}
uint32_t TextureGetType(uint32_t id) {
    DdiIdDeref(DDI_TEXTURE, id);
    return DDI_TEXTURE_2D;
}
uint32_t TextureIsValid(uint32_t id) {
    return DdiIdIsValid(DDI_TEXTURE, id);
}
void CameraGetModelTransforms(uint32_t id, uint32_t, uint32_t, float*) {
    DdiIdDeref(DDI_CAMERA, id);
    Missing("DdiCameraGetModelTransforms");
}
void ModelGetMatrix(uint32_t id, uint32_t, const float**) {
    DdiIdDeref(DDI_MODEL, id);
    Missing("DdiModelGetMatrix");
}
void ModelGetBlendMatrices(uint32_t id, uint32_t, uint32_t*, const float**) {
    DdiIdDeref(DDI_MODEL, id);
    Missing("DdiModelGetBlendMatrices");
}
void ModelGetTransforms(uint32_t id, uint32_t, const uint32_t*, float*) {
    DdiIdDeref(DDI_MODEL, id);
    Missing("DdiModelGetTransforms");
}
void ModelGetTransformsEx(uint32_t id, uint32_t, const uint32_t*, uint32_t, float*) {
    DdiIdDeref(DDI_MODEL, id);
    Missing("DdiModelGetTransformsEx");
}

} // namespace

const DdiServiceTable DdiServiceTableCore = {
    DdiMaterialGetTextures,
    NoOp,
    DdiDeviceGetConstants,
    DdiDeviceGetMetric,
    DdiDeviceGetMode,
    DdiDeviceGetFlags,
    DdiDeviceGetTitle,
    DdiDeviceSetModeMetric,
    DdiDeviceSetMode,
    DdiDeviceNotifyReset,
    DdiDynasetGetFvf,
    DdiDynasetGetIndexCount,
    DdiDynasetGetVertexCount,
    DdiDynasetOutput,
    DdiFvfTransformPositions,
    DdiFvfConvert,
    DdiGeosetGetIndices,
    DdiGeosetGetVertices,
    DdiIdMarkCreated,
    ModelGetTag,
    GrPerfAddCounter,
    DdiPerfGraphGetData,
    DdiPerfGraphSetToggles,
    DdiShaderGetPass,
    GrMatConstGetId,
    GrMatConstGetName,
    ShaderGetBinary,
    PixelProgramGetInfo,
    VertexProgramGetInfo,
    DdiShaderIsBinary,
    TextureReleaseBits,
    TextureBlt,
    TextureBltRect,
    TextureCubeBlt,
    TextureGetDesc,
    TextureGetFormat,
    TextureGetType,
    TextureIsValid,
    DdiCameraGetView,
    CameraGetModelTransforms,
    ModelGetMatrix,
    ModelGetBlendMatrices,
    ModelGetTransforms,
    ModelGetTransformsEx,
};
