// Dx9ShaderStage.cpp: the stage shader: each pass compiled once from the core's stage records into state
// blocks, and replayed through the state caches when the pass is drawn.
#include "Engine/Gr/Dx9/Dx9Shader.h"

using namespace IDx9;

namespace {

ShaderStageDevice Device(const CContext* context) {
    ShaderStageDevice device = {};
    device.stageCount = context->info.textureStages;
    device.compatFlags = context->info.compatFlags;
    device.capWord = context->info.caps;
    device.trilinear = context->trilinear;
    int32_t metric = 0;
    if (g_services.deviceGetMetric(context->contextIndex, 12, &metric)) device.metric12 = metric;
    return device;
}

} // namespace

DxShaderStage::DxShaderStage(CContext* context, uint32_t shaderId) : DxShader(context, shaderId) {
    ShaderStageCompile(Device(context), g_services.shaderGetPass, shaderId, &m_passes);
}

uint32_t DxShaderStage::ApplyPass(uint32_t pass, ShaderPassOutputs* out) {
    const ShaderStagePass view = ShaderStageGetPass(m_passes, pass);
    if (m_context->hazeOn) {
        uint32_t fog = m_context->hazeArgb;
        ShaderBufferOpFogColor(view.bufferOp, &fog);
        // Cached without its mask bit: the render-state blocks never list the fog colour, so they must not
        // return it to its default.
        uint32_t& cached = m_context->stateCache.render[D3DRS_FOGCOLOR];
        if (cached != fog) {
            IDX_CHECK(m_context->device->SetRenderState(D3DRS_FOGCOLOR, fog));
            cached = fog;
        }
    }
    const uint32_t* block = view.blocks;
    for (uint32_t i = 0; i < view.n; ++i) {
        uint32_t length = 0;
        ShaderBlockLength(1, SHADER_TSS_COUNT + 1, block, &length);
        IDxShaderApplyStageBlock(m_context, i, length, block);
        block += length;
        ShaderBlockLength(1, SHADER_SAMPLER_STATE_COUNT + 1, block, &length);
        IDxShaderApplySamplerBlock(m_context, i, length, block);
        block += length;
    }
    IDxShaderApplyRenderBlock(m_context, view.renderCount, view.render);
    IDxShaderClearPixelShader(m_context);
    out->constMap = nullptr;
    out->stageCount = view.n - 1;
    out->textureSlots = view.textureSlots;
    out->texGen = view.texGen;
    out->transforms = view.transforms;
    out->passFlags = view.passFlags;
    return 1;
}

void DxShaderStage::GetKeyInfo(uint32_t pass, ShaderKeyInfo* out) {
    const ShaderStagePass view = ShaderStageGetPass(m_passes, pass);
    out->vertexProgramId = 0xFFFFFFFF;
    out->keyInfo = view.keyInfo;
    out->texGenCount = view.n - 1;
    out->texGen = view.texGen;
}
