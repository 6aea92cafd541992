// DdiService.cpp: the service table handed to the back ends. The routines of objects the core does not
// make yet (models) only check the id they are given: no such object can be alive, so they assert.
#include "Base/Rtl/Log.h"
#include "Engine/Gr/DdiId.h"
#include "Engine/Gr/DdiObject.h"
#include "Engine/Gr/DdiServiceLocal.h"
#include "Engine/Gr/GrMaterialLocal.h"
#include "Engine/Gr/GrModelLocal.h"
#include "Engine/Gr/GrTransformLocal.h"

namespace {

void NoOp() {}

// Why: a back end that names an object the core never made has lost track of its ids; fail loudly.
[[noreturn]] void Missing(const char* routine) {
    LogMsg(LOG_ERROR, "%s: no object of this kind exists in this build\n", routine);
    ASSERT_TEXT("ptr");
}

void CameraGetModelTransforms(uint32_t id, uint32_t, uint32_t, float*) {
    DdiIdDeref(DDI_CAMERA, id);
    Missing("DdiCameraGetModelTransforms");
}
// The submodel's group matrices as records (GrMatrix), for the buffers skinned on the CPU.
void ModelGetMatrix(uint32_t id, uint32_t submodel, const float** matrix) {
    CIGrModel* model = static_cast<CIGrModel*>(DdiIdDeref(DDI_MODEL, id));
    unsigned count = 0;
    const GrMatrix* records = nullptr;
    model->m_combiner.GetGroups(submodel, &count, &records);
    *matrix = (const float*)records;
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
    DdiModelGetTag,
    GrPerfAddCounter,
    DdiPerfGraphGetData,
    DdiPerfGraphSetToggles,
    DdiShaderGetPass,
    GrMatConstGetId,
    GrMatConstGetName,
    DdiShaderGetBinary,
    DdiPixelProgramGetInfo,
    DdiVertexProgramGetInfo,
    DdiShaderIsBinary,
    DdiTextureReleaseBits,
    DdiTextureBlt,
    DdiTextureBltRect,
    DdiTextureCubeBlt,
    DdiTextureGetDesc,
    DdiTextureGetFormat,
    DdiTextureGetType,
    DdiTextureIsValid,
    DdiCameraGetView,
    CameraGetModelTransforms,
    ModelGetMatrix,
    ModelGetBlendMatrices,
    ModelGetTransforms,
    ModelGetTransformsEx,
};
