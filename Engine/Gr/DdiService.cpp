// DdiService.cpp: the service table handed to the back ends. The routines the core does not serve yet (a
// camera's model planes, blend matrices) only check the id they are given and assert.
#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"
#include "Engine/Gr/DdiId.h"
#include "Engine/Gr/DdiObject.h"
#include "Engine/Gr/DdiServiceLocal.h"
#include "Engine/Gr/GrMaterialLocal.h"
#include "Engine/Gr/GrModelLocal.h"
#include "Engine/Gr/GrTransformLocal.h"

#include <cstring>

namespace {

void NoOp() {}

// Why: a back end that names an object the core never made has lost track of its ids; fail loudly.
[[noreturn]] void Missing(const char* routine) {
    LogMsg(LOG_ERROR, "%s: no object of this kind exists in this build", routine);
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
// The entry of a transform word: -1 none, else its low byte indexes the array (past its end is the caller's
// fault: the material was built for the model's transforms).
const GrMatrix* TransformEntry(const TArray<GrMatrix>& transforms, uint32_t word) {
    if (word == 0xFFFFFFFF) return nullptr;
    const unsigned index = word & 0xFF;
    if (!(index < transforms.Count())) ASSERT_TEXT("index < transformCount");
    return &transforms[index];
}
// Per word the 2 x 2 part (m0, m4, m1, m5) of the model's second texture-transform array: bump matrices.
void ModelGetTransforms(uint32_t id, uint32_t count, const uint32_t* words, float* out) {
    const CIGrModel* model = static_cast<CIGrModel*>(DdiIdDeref(DDI_MODEL, id));
    for (uint32_t i = 0; i < count; ++i, out += 4) {
        const GrMatrix* m = TransformEntry(model->m_texTransform2, words[i]);
        if (!m) continue;
        out[0] = m->m[0][0];
        out[1] = m->m[1][0];
        out[2] = m->m[0][1];
        out[3] = m->m[1][1];
    }
}
void ModelGetTransformsEx(uint32_t id, uint32_t count, const uint32_t* words, uint32_t full, float* out) {
    const CIGrModel* model = static_cast<CIGrModel*>(DdiIdDeref(DDI_MODEL, id));
    for (uint32_t i = 0; i < count; ++i, out += 16) {
        const GrMatrix* m = TransformEntry(model->m_texTransform, words[i]);
        if (!m) continue;
        if (full >> i & 1) {
            GrTransformConvertView(*m, out);
            continue;
        }
        // Coordinates (u, v, 1) as a row vector: the 2D part with its translation in the third row.
        const float a[16] = {m->m[0][0], m->m[1][0], 0, 0, m->m[0][1], m->m[1][1], 0, 0,
                             m->m[0][3], m->m[1][3], 1, 0, 0,          0,          0, 1};
        memcpy(out, a, sizeof a);
    }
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
