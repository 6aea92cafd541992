// GlShaderBinary.cpp: binary material shaders on GL ES 3: the same "DX9S" block as Direct3D 9 read into
// passes (Engine/Gr's DdiShaderBinary.h), without the shader-version test, with the core's flip mask kept
// for choosing each pass's fragment program; their programs held in the context's shader cache.
#include "Engine/Gr/Gles3/GlShader.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"

using namespace IGles3;

namespace {

constexpr uint32_t METRIC_SHADER_QUALITY = 9, METRIC_ANISOTROPY_ON = 12, METRIC_ANISOTROPY_CAPS = 19;

// The shader cache as the passes take and give back their programs. Without a cache (no surface yet) nothing
// is acquired, and the shader falls back to its stages.
uint32_t AcquireProgram(void* context, const uint8_t* record) {
    GlShaderCache* cache = ((CContext*)context)->shaderCache;
    return cache ? GlShaderCacheAcquireData(cache, record) : SHADER_DATA_NONE;
}
void ReleaseProgram(void* context, uint32_t id) {
    GlShaderCache* cache = ((CContext*)context)->shaderCache;
    if (cache && id != SHADER_DATA_NONE) GlShaderCacheReleaseData(cache, id);
}

} // namespace

ShaderBinaryDevice IGles3::IGlShaderBinaryDevice(const CContext* context) {
    ShaderBinaryDevice device = {};
    device.gles = true;
    device.quality = (uint32_t)DdiMetricOr(g_services, context->contextIndex, METRIC_SHADER_QUALITY, 3);
    device.anisotropy =
        ShaderBinaryAnisotropy(DdiMetricOr(g_services, context->contextIndex, METRIC_ANISOTROPY_ON, 0),
                               DdiMetricOr(g_services, context->contextIndex, METRIC_ANISOTROPY_CAPS, 0));
    return device;
}

void IGles3::IGlShaderBinaryCreate(CContext* context, uint32_t shaderId, ShaderBinary* shader,
                                   const ShaderBinaryPrograms& programs) {
    uint32_t shaderFlags = 0, flipMask = 0, slotCount = 0;
    const void* slots = nullptr;
    const void* block =
        g_services.shaderGetBinary(shaderId, SHADER_BINARY_TAG, &shaderFlags, &flipMask, &slotCount, &slots);
    ShaderBinaryCreate(shader, shaderId, (const uint8_t*)block, shaderFlags, flipMask, slotCount,
                       (const uint32_t*)slots, IGlShaderBinaryDevice(context), programs);
    if (shader->m_passes.Count()) g_services.idMarkCreated(context->contextIndex, DDI_SHADER, shaderId);
}

ShaderBinaryPrograms IGles3::IGlShaderBinaryPrograms(CContext* context) {
    return {context, AcquireProgram, ReleaseProgram};
}

GlShaderBinary::GlShaderBinary(CContext* context, uint32_t shaderId) : GlShader(context, shaderId) {
    const ShaderBinaryPrograms programs = IGlShaderBinaryPrograms(context);
    IGlShaderBinaryCreate(context, shaderId, &m_binary, programs);
    for (unsigned i = 0; i < m_binary.m_passes.Count(); ++i)
        if (m_binary.m_passes[i].pixelDataId == SHADER_DATA_NONE) {
            LogMsg(LOG_ERROR, "Invalid shader data for %u.", shaderId);
            ShaderBinaryDestroy(&m_binary, programs);
            break;
        }
}

GlShaderBinary::~GlShaderBinary() {
    ShaderBinaryDestroy(&m_binary, IGlShaderBinaryPrograms(m_context));
}

uint32_t GlShaderBinary::ApplyPass(uint32_t index, ShaderPassOutputs* out) {
    if (index >= m_binary.m_passes.Count()) return 0;
    const ShaderBinaryPass& pass = m_binary.m_passes[index];
    uint32_t render[2 + SHADER_RS_COUNT];
    bool applied = IGlShaderApplyRenderBlock(
        m_context, ShaderBinaryRenderBlock(m_binary, pass, nullptr, render), render);
    for (uint32_t stage = 0; stage < pass.stageCount; ++stage) {
        uint32_t count;
        const uint32_t* words = ShaderBinarySamplerBlock(m_binary, pass, stage, &count);
        applied &= IGlShaderApplySamplerBlock(m_context, stage, count, words);
    }
    // Why: every block was checked when the shader was made; a refusal here is the program's own fault.
    ASSERT(applied);
    // The fog colour belongs to the device on GL: set apart, no block ever returns it to its default.
    if (m_context->hazeOn)
        IGlShaderSetRenderState(m_context, D3DRS_FOGCOLOR,
                                ShaderBinaryFogColor(pass.passFlags, m_context->hazeArgb));
    const TArray<uint32_t>* constMap = nullptr;
    m_context->drawFragment =
        GlShaderCacheGetPixelShader(m_context->shaderCache, &constMap, pass.pixelDataId,
                                    ShaderBinaryFlipBits(m_binary, pass), ShaderBinaryProjectBits(pass));
    out->constMap = constMap;
    out->stageCount = pass.stageCount;
    out->textureSlots = pass.textureSlots;
    out->texGen = pass.texCoords;
    out->transforms = pass.texTransforms;
    out->passFlags = pass.passFlags;
    return 1;
}

void GlShaderBinary::GetStageCount(uint32_t index, uint32_t* pixelProgramId, uint32_t* samplerCount) {
    if (index >= m_binary.m_passes.Count()) ASSERT_TEXT("pass < m_passes.Count()");
    *pixelProgramId = m_binary.m_passes[index].pixelDataId;
    *samplerCount = m_binary.m_passes[index].stageCount;
}

void GlShaderBinary::GetKeyInfo(uint32_t index, ShaderKeyInfo* out) {
    if (index >= m_binary.m_passes.Count()) ASSERT_TEXT("passIndex < m_passes.Count()");
    const ShaderBinaryPass& pass = m_binary.m_passes[index];
    out->vertexProgramId = pass.vertexDataId;
    out->keyInfo = pass.keyInfo;
    out->texGenCount = pass.texCoordCount;
    out->texGen = pass.texCoords;
}
