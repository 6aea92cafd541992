// Dx9ShaderState.cpp: render, sampler and texture-stage states sent through the context's caches, so that a
// pass that repeats what the device holds makes no device call, and a state a pass no longer lists goes
// back to its default.
#include "Engine/Gr/Dx9/Dx9Shader.h"

#include "Base/Rtl/Log.h"
#include "Engine/Gr/DdiShaderState.h"

#include <bit>

using namespace IDx9;

namespace {

// One mask word's states: those the cache holds but the block leaves out go back to their default, then the
// block's own values are sent. words points at the values of this mask.
template <typename Default, typename Send>
void ApplyMask(uint32_t cacheMask, uint32_t blockMask, unsigned base, const uint32_t* values, uint32_t* cached,
               Default defaultOf, Send send) {
    for (unsigned bit = 0; bit < 32; ++bit) {
        if (!(cacheMask >> bit & 1) || (blockMask >> bit & 1)) continue;
        const uint32_t state = base + bit, value = defaultOf(state);
        if (value == SHADER_NODEF) {
            // The device keeps what it has; the next block that lists the state sends it again.
            LogMsg(LOG_ERROR, "Dx9ShaderState: index %u has no default to return to", state);
            continue;
        }
        if (cached[state] != value) send(state, value);
    }
    for (unsigned bit = 0; bit < 32; ++bit) {
        if (!(blockMask >> bit & 1)) continue;
        const uint32_t state = base + bit, value = *values++;
        if (!(cacheMask >> bit & 1) || cached[state] != value) send(state, value);
        cached[state] = value;
    }
}

bool CheckBlock(const char* kind, uint32_t maskWords, uint32_t count, const uint32_t* words) {
    uint32_t length = 0;
    if (ShaderBlockLength(maskWords, count, words, &length) && length == count) return true;
    LogMsg(LOG_ERROR, "Dx9ShaderState: a %s block of %u words does not match its masks", kind, count);
    return false;
}

} // namespace

bool IDx9::IDxShaderApplyRenderBlock(CContext* context, uint32_t count, const uint32_t* words) {
    if (!CheckBlock("render-state", 2, count, words)) return false;
    DxStateCache& cache = context->stateCache;
    auto send = [context](uint32_t state, uint32_t value) {
        IDX_CHECK(context->device->SetRenderState(state, value));
    };
    const uint32_t* values = words + 2;
    ApplyMask(cache.renderMask[0], words[0], 0, values, cache.render, ShaderRenderStateDefault, send);
    values += std::popcount(words[0]);
    ApplyMask(cache.renderMask[1], words[1], 32, values, cache.render, ShaderRenderStateDefault, send);
    cache.renderMask[0] = words[0];
    cache.renderMask[1] = words[1];
    return true;
}

bool IDx9::IDxShaderApplySamplerBlock(CContext* context, uint32_t stage, uint32_t count, const uint32_t* words) {
    if (stage >= SHADER_MAX_STAGES) {
        LogMsg(LOG_ERROR, "Dx9ShaderState: sampler %u beyond the stages", stage);
        return false;
    }
    if (!CheckBlock("sampler-state", 1, count, words)) return false;
    DxStateCache& cache = context->stateCache;
    ApplyMask(cache.samplerMask[stage], words[0], 0, words + 1, cache.sampler[stage], ShaderSamplerStateDefault,
              [context, stage](uint32_t state, uint32_t value) {
                  IDX_CHECK(context->device->SetSamplerState(stage, state, value));
              });
    cache.samplerMask[stage] = words[0];
    return true;
}

bool IDx9::IDxShaderApplyStageBlock(CContext* context, uint32_t stage, uint32_t count, const uint32_t* words) {
    if (stage >= SHADER_MAX_STAGES) {
        LogMsg(LOG_ERROR, "Dx9ShaderState: stage %u beyond the stages", stage);
        return false;
    }
    if (!CheckBlock("texture-stage", 1, count, words)) return false;
    DxStateCache& cache = context->stateCache;
    ApplyMask(cache.stageMask[stage], words[0], 0, words + 1, cache.stage[stage],
              [stage](uint32_t state) { return ShaderTextureStageDefault(stage, state); },
              [context, stage](uint32_t state, uint32_t value) {
                  IDX_CHECK(context->device->SetTextureStageState(stage, state, value));
              });
    cache.stageMask[stage] = words[0];
    return true;
}

bool IDx9::IDxShaderSetRenderState(CContext* context, uint32_t state, uint32_t value) {
    if (state >= SHADER_RS_COUNT) {
        LogMsg(LOG_ERROR, "Dx9ShaderState: render state %u beyond the table", state);
        return false;
    }
    DxStateCache& cache = context->stateCache;
    uint32_t& mask = cache.renderMask[state / 32];
    const uint32_t bit = 1u << (state % 32), defaultValue = ShaderRenderStateDefault(state);
    const uint32_t current = (mask & bit) ? cache.render[state] : defaultValue;
    if (value == current) return true;
    IDX_CHECK(context->device->SetRenderState(state, value));
    if (value == defaultValue) {
        mask &= ~bit;
    } else {
        mask |= bit;
        cache.render[state] = value;
    }
    return true;
}

void IDx9::IDxShaderResetState(CContext* context) {
    DxStateCache& cache = context->stateCache;
    cache = DxStateCache{};
    if (!context->shaderCache) context->shaderCache = Dx9ShaderCacheCreate(context->device);
    CPlatD3d9Device* device = context->device;
    for (uint32_t state = 0; state < SHADER_RS_COUNT; ++state)
        if (ShaderRenderStateDefault(state) != SHADER_NODEF)
            IDX_CHECK(device->SetRenderState(state, ShaderRenderStateDefault(state)));
    // Eight samplers and stages, one more than the shaders use, so that none keeps an old value.
    for (uint32_t stage = 0; stage <= SHADER_MAX_STAGES; ++stage) {
        for (uint32_t state = 0; state < SHADER_SAMPLER_STATE_COUNT; ++state)
            if (ShaderSamplerStateDefault(state) != SHADER_NODEF)
                IDX_CHECK(device->SetSamplerState(stage, state, ShaderSamplerStateDefault(state)));
        for (uint32_t state = 0; state < SHADER_TSS_COUNT; ++state) {
            const uint32_t value = ShaderTextureStageDefault(stage, state);
            // The coordinate index's default is the stage's own number only by the table's convention; the
            // device is given it for stage 0 alone.
            if (value == SHADER_NODEF || (state == D3DTSS_TEXCOORDINDEX && stage)) continue;
            IDX_CHECK(device->SetTextureStageState(stage, state, value));
        }
    }
}
