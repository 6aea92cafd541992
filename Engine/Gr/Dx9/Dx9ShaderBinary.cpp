// Dx9ShaderBinary.cpp: binary material shaders on Direct3D 9: the block the core hands out read into passes
// (Engine/Gr's DdiShaderBinary.h) and a pass made current through the state caches.
#include "Engine/Gr/DdiShaderState.h"
#include "Engine/Gr/Dx9/Dx9Local.h"

using namespace IDx9;

namespace {

constexpr uint32_t METRIC_SHADER_QUALITY = 9, METRIC_ANISOTROPY_ON = 12, METRIC_ANISOTROPY_CAPS = 19;
constexpr uint32_t PROJECTED_STAGE[] = {1u << D3DTSS_TEXTURETRANSFORMFLAGS, 0x100}; // D3DTTFF_PROJECTED
constexpr uint32_t PLAIN_STAGE[] = {0};

// The pass's render-state block with its cull mode and, while haze is on, its fog colour merged in.
// Why: set after the block, these two would be returned to their defaults by the next application of the
// same block and sent again; inside it, a pass applied twice sends nothing.
uint32_t MergeRenderBlock(const CContext* context, const ShaderBinary& shader, const ShaderBinaryPass& pass,
                          uint32_t* merged) {
    const uint32_t* block = shader.m_words.Ptr() + pass.renderStart;
    uint32_t masks[2] = {block[0], block[1]}, values[SHADER_RS_COUNT] = {};
    unsigned next = 2;
    for (uint32_t state = 0; state < SHADER_RS_COUNT; ++state)
        if (masks[state / 32] >> (state % 32) & 1) values[state] = block[next++];
    const auto set = [&](uint32_t state, uint32_t value) {
        masks[state / 32] |= 1u << (state % 32);
        values[state] = value;
    };
    set(D3DRS_CULLMODE, pass.cullMode);
    if (context->hazeOn) set(D3DRS_FOGCOLOR, ShaderBinaryFogColor(pass.passFlags, context->hazeArgb));
    uint32_t count = 0;
    merged[count++] = masks[0];
    merged[count++] = masks[1];
    for (uint32_t state = 0; state < SHADER_RS_COUNT; ++state)
        if (masks[state / 32] >> (state % 32) & 1) merged[count++] = values[state];
    return count;
}

int32_t MetricOr(const CContext* context, uint32_t metric, int32_t unset) {
    int32_t value = 0;
    return g_services.deviceGetMetric(context->contextIndex, metric, &value) ? value : unset;
}

} // namespace

ShaderBinaryDevice IDx9::IDxShaderBinaryDevice(const CContext* context) {
    ShaderBinaryDevice device = {};
    device.quality = (uint32_t)MetricOr(context, METRIC_SHADER_QUALITY, 3);
    device.psVersion = context->info.psVersion;
    device.vsVersion = context->info.vsVersion;
    device.anisotropy = ShaderBinaryAnisotropy(MetricOr(context, METRIC_ANISOTROPY_ON, 0),
                                               MetricOr(context, METRIC_ANISOTROPY_CAPS, 0));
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
    bool applied =
        IDxShaderApplyRenderBlock(context, MergeRenderBlock(context, shader, pass, render), render);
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
