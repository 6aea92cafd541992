// GlShaderStage.cpp: the stage shader on GL ES 3: each pass compiled once from the core's stage records;
// drawing a pass gives the device its sampler and render states and makes the fragment program of its
// texture stages current, written and compiled the first time its blocks are seen.
#include "Engine/Gr/Gles3/GlShader.h"

using namespace IGles3;

namespace {

// Describes the device for the one compile in the constructor. metric12 is filled only when the
// metric query succeeds; otherwise it keeps the zero from the braces.
ShaderStageDevice Device(const CContext* context) {
    ShaderStageDevice device = {};
    device.gles = true;
    device.trilinear = context->trilinear;
    int32_t metric = 0;
    if (g_services.deviceGetMetric(context->contextIndex, 12, &metric)) device.metric12 = metric;
    return device;
}

} // namespace

// Both the metric query and shaderGetPass come from g_services, so that table has to be filled in
// before a stage shader is constructed.
GlShaderStage::GlShaderStage(CContext* context, uint32_t shaderId) : GlShader(context, shaderId) {
    ShaderStageCompile(Device(context), g_services.shaderGetPass, shaderId, &m_passes);
}

uint32_t GlShaderStage::ApplyPass(uint32_t pass, ShaderPassOutputs* out) {
    const ShaderStagePass view = ShaderStageGetPass(m_passes, pass);
    if (m_context->hazeOn) {
        // The buffer operation works on a local copy, so the context's own haze colour is left as
        // it was for the next pass.
        uint32_t fog = m_context->hazeArgb;
        ShaderBufferOpFogColor(view.bufferOp, &fog);
        IGlShaderSetRenderState(m_context, D3DRS_FOGCOLOR, fog);
    }
    uint32_t flipMask = 0, projectionMask = 0;
    const uint32_t* block = view.blocks;
    // Each stage holds two blocks in a row, texture stage states and then sampler states. Only the
    // second is applied here; the first is measured just to step over it, as its words take effect
    // through the fragment program.
    for (uint32_t i = 0; i < view.n; ++i) {
        uint32_t length = 0;
        ShaderBlockLength(1, SHADER_TSS_COUNT + 1, block, &length);
        block += length;
        ShaderBlockLength(1, SHADER_SAMPLER_STATE_COUNT + 1, block, &length);
        IGlShaderApplySamplerBlock(m_context, i, length, block);
        block += length;
        const uint32_t slot = view.textureSlots[i];
        // The range test comes first because shifting a 32-bit mask by 32 or more is undefined.
        if (slot < 32 && (m_passes.targetMask >> slot & 1)) flipMask |= 1u << i;
        // 0xFFFFFFFF also has bit 0x100 set, so it must be ruled out before that bit is tested.
        if (view.texGen[i] != 0xFFFFFFFF && (view.texGen[i] & 0x100)) projectionMask |= 1u << i;
    }
    // The masks go in beside the stage words because they change the generated text: equal words
    // with a different flipMask need a different program.
    m_context->drawFragment =
        GlShaderCacheGetStageShader(m_context->shaderCache, flipMask, projectionMask, view.keyInfo,
                                    view.passFlags, view.blockCount, view.blocks);
    IGlShaderApplyRenderBlock(m_context, view.renderCount, view.render);
    out->constMap = nullptr;
    out->stageCount = view.n - 1;
    out->textureSlots = view.textureSlots;
    out->texGen = view.texGen;
    out->transforms = view.transforms;
    out->passFlags = view.passFlags;
    return 1;
}

void GlShaderStage::GetStageCount(uint32_t pass, uint32_t* pixelProgramId, uint32_t* samplerCount) {
    *pixelProgramId = 0xFFFFFFFF;
    *samplerCount = m_passes.stageCount[pass];
}

void GlShaderStage::GetKeyInfo(uint32_t pass, ShaderKeyInfo* out) {
    const ShaderStagePass view = ShaderStageGetPass(m_passes, pass);
    out->vertexProgramId = 0xFFFFFFFF;
    out->keyInfo = view.keyInfo;
    out->texGenCount = view.n - 1;
    out->texGen = view.texGen;
}
