// GlShaderBinary.cpp: binary material shaders on GL ES 3: the same "DX9S" block as Direct3D 9 read into
// passes (Engine/Gr's DdiShaderBinary.h), without the shader-version test, with the core's flip mask kept
// for choosing each pass's fragment program.
#include "Engine/Gr/Gles3/Gles3Local.h"

using namespace IGles3;

namespace {

constexpr uint32_t METRIC_SHADER_QUALITY = 9, METRIC_ANISOTROPY_ON = 12, METRIC_ANISOTROPY_CAPS = 19;

int32_t MetricOr(const CContext* context, uint32_t metric, int32_t unset) {
    int32_t value = 0;
    return g_services.deviceGetMetric(context->contextIndex, metric, &value) ? value : unset;
}

} // namespace

ShaderBinaryDevice IGles3::IGlShaderBinaryDevice(const CContext* context) {
    ShaderBinaryDevice device = {};
    device.gles = true;
    device.quality = (uint32_t)MetricOr(context, METRIC_SHADER_QUALITY, 3);
    device.anisotropy = ShaderBinaryAnisotropy(MetricOr(context, METRIC_ANISOTROPY_ON, 0),
                                               MetricOr(context, METRIC_ANISOTROPY_CAPS, 0));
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
