// Dx9ShaderBinary.cpp: binary material shaders on Direct3D 9: the block the core hands out read into passes
// (Engine/Gr's DdiShaderBinary.h), their programs held in the device's shader cache, and a pass made current
// through the state caches.
#include "Engine/Gr/DdiShaderState.h"
#include "Engine/Gr/Dx9/Dx9Shader.h"

#include "Base/Rtl/Log.h"

using namespace IDx9;

namespace {

constexpr uint32_t METRIC_SHADER_QUALITY = 9, METRIC_ANISOTROPY_ON = 12, METRIC_ANISOTROPY_CAPS = 19;
constexpr uint32_t PROJECTED_STAGE[] = {1u << D3DTSS_TEXTURETRANSFORMFLAGS, 0x100}; // D3DTTFF_PROJECTED
constexpr uint32_t PLAIN_STAGE[] = {0};

// The shader cache as the passes take and give back their programs. Without a cache (no device yet) nothing
// is acquired, and the shader falls back to its stages.
uint32_t AcquireProgram(void* context, const uint8_t* record) {
    Dx9ShaderCache* cache = ((CContext*)context)->shaderCache;
    return cache ? Dx9ShaderCacheAcquireData(cache, record) : SHADER_DATA_NONE;
}
void ReleaseProgram(void* context, uint32_t id) {
    Dx9ShaderCache* cache = ((CContext*)context)->shaderCache;
    if (cache && id != SHADER_DATA_NONE) Dx9ShaderCacheReleaseData(cache, id);
}

} // namespace

ShaderBinaryDevice IDx9::IDxShaderBinaryDevice(const CContext* context) {
    ShaderBinaryDevice device = {};
    device.quality = (uint32_t)DdiMetricOr(g_services, context->contextIndex, METRIC_SHADER_QUALITY, 3);
    device.psVersion = context->info.psVersion;
    device.vsVersion = context->info.vsVersion;
    device.anisotropy =
        ShaderBinaryAnisotropy(DdiMetricOr(g_services, context->contextIndex, METRIC_ANISOTROPY_ON, 0),
                               DdiMetricOr(g_services, context->contextIndex, METRIC_ANISOTROPY_CAPS, 0));
    return device;
}

void IDx9::IDxShaderBinaryCreate(CContext* context, uint32_t shaderId, ShaderBinary* shader,
                                 const ShaderBinaryPrograms& programs) {
    uint32_t shaderFlags = 0, flipMask = 0, slotCount = 0;
    const void* slots = nullptr;
    const void* block =
        g_services.shaderGetBinary(shaderId, SHADER_BINARY_TAG, &shaderFlags, &flipMask, &slotCount, &slots);
    ShaderBinaryCreate(shader, shaderId, (const uint8_t*)block, shaderFlags, flipMask, slotCount,
                       (const uint32_t*)slots, IDxShaderBinaryDevice(context), programs);
    if (shader->m_passes.Count()) g_services.idMarkCreated(context->contextIndex, DDI_SHADER, shaderId);
}

bool IDx9::IDxShaderBinaryApplyPass(CContext* context, const ShaderBinary& shader, uint32_t index) {
    ASSERT(shader.m_data);
    ASSERT(shader.m_technique != 0xFFFFFFFF);
    if (index >= shader.m_passes.Count()) return false;
    const ShaderBinaryPass& pass = shader.m_passes[index];
    uint32_t render[2 + SHADER_RS_COUNT];
    const uint32_t fog = ShaderBinaryFogColor(pass.passFlags, context->hazeArgb);
    bool applied = IDxShaderApplyRenderBlock(
        context, ShaderBinaryRenderBlock(shader, pass, context->hazeOn ? &fog : nullptr, render), render);
    for (uint32_t stage = 0; stage < pass.stageCount; ++stage) {
        applied &= ShaderBinaryStageProjected(pass, stage)
                       ? IDxShaderApplyStageBlock(context, stage, 2, PROJECTED_STAGE)
                       : IDxShaderApplyStageBlock(context, stage, 1, PLAIN_STAGE);
    }
    for (uint32_t stage = 0; stage < pass.stageCount; ++stage) {
        uint32_t count;
        const uint32_t* words = ShaderBinarySamplerBlock(shader, pass, stage, &count);
        applied &= IDxShaderApplySamplerBlock(context, stage, count, words);
    }
    // Why: every block was checked when the shader was made; a refusal here is the program's own fault.
    ASSERT(applied);
    return true;
}

ShaderBinaryPrograms IDx9::IDxShaderBinaryPrograms(CContext* context) {
    return {context, AcquireProgram, ReleaseProgram};
}

DxShaderBinary::DxShaderBinary(CContext* context, uint32_t shaderId) : DxShader(context, shaderId) {
    const ShaderBinaryPrograms programs = IDxShaderBinaryPrograms(context);
    IDxShaderBinaryCreate(context, shaderId, &m_binary, programs);
    for (unsigned i = 0; i < m_binary.m_passes.Count(); ++i)
        if (m_binary.m_passes[i].pixelDataId == SHADER_DATA_NONE) {
            LogMsg(LOG_ERROR, "Invalid shader data for %u.", shaderId);
            ShaderBinaryDestroy(&m_binary, programs);
            break;
        }
}

DxShaderBinary::~DxShaderBinary() {
    // Why: the cache may free the pixel shader the device holds; a later one made at the same address would
    // then look current and never be set.
    if (m_context->device && m_binary.m_passes.Count()) IDxShaderClearPixelShader(m_context);
    ShaderBinaryDestroy(&m_binary, IDxShaderBinaryPrograms(m_context));
}

uint32_t DxShaderBinary::ApplyPass(uint32_t index, ShaderPassOutputs* out) {
    if (!IDxShaderBinaryApplyPass(m_context, m_binary, index)) return 0;
    const ShaderBinaryPass& pass = m_binary.m_passes[index];
    const TArray<uint32_t>* constMap = nullptr;
    CPlatD3d9Shader* pixel =
        Dx9ShaderCacheGetPixelShader(m_context->shaderCache, &constMap, pass.pixelDataId);
    if (pixel != m_context->pixelShader) {
        IDX_CHECK(m_context->device->SetPixelShader(pixel));
        m_context->pixelShader = pixel;
    }
    out->constMap = constMap;
    out->stageCount = pass.stageCount;
    out->textureSlots = pass.textureSlots;
    out->texGen = pass.texCoords;
    out->transforms = pass.texTransforms;
    out->passFlags = pass.passFlags;
    return 1;
}

void DxShaderBinary::GetKeyInfo(uint32_t index, ShaderKeyInfo* out) {
    if (index >= m_binary.m_passes.Count()) ASSERT_TEXT("passIndex < m_passes.Count()");
    const ShaderBinaryPass& pass = m_binary.m_passes[index];
    out->vertexProgramId = pass.vertexDataId;
    out->keyInfo = pass.keyInfo;
    out->texGenCount = pass.texCoordCount;
    out->texGen = pass.texCoords;
}
