// GlShaderState.cpp: Direct3D 9 render and sampler states carried out on GL ES 3. The shaders keep the
// Direct3D vocabulary; each state is translated when it reaches the device, into a GL call or into the
// fragment programs' uniform block, which is uploaded once per block that changed it. Every write is
// filtered through the cache, so a pass that repeats the device's state makes no GL call.
#include "Engine/Gr/Gles3/GlShader.h"

#include "Base/Rtl/Log.h"

#include <algorithm>
#include <bit>
#include <cstring>

using namespace IGles3;

namespace {

// GL ES 3.0 core has no such sampler parameter; it comes from the anisotropic filtering extension.
// TranslateSampler therefore passes it on only when context->maxAnisotropy is above 1.
constexpr GLenum MAX_ANISOTROPY = 0x84FE;

// CheckBlock and IGlShaderSetRenderState use this list as a gate, and it must match the cases of
// TranslateRender. A state listed here without a case there would be cached as set while its
// default branch did nothing.
bool RenderStateKnown(uint32_t state) {
    switch (state) {
    case D3DRS_FILLMODE:
    case D3DRS_ALPHATESTENABLE:
    case D3DRS_SRCBLEND:
    case D3DRS_DESTBLEND:
    case D3DRS_CULLMODE:
    case D3DRS_ALPHAREF:
    case D3DRS_ALPHAFUNC:
    case D3DRS_ALPHABLENDENABLE:
    case D3DRS_FOGENABLE:
    case D3DRS_FOGCOLOR:
    case D3DRS_STENCILPASS:
    case D3DRS_STENCILFUNC:
    case D3DRS_TEXTUREFACTOR:
        return true;
    default:
        return false;
    }
}

// The same gate for sampler states, to be kept in step with the cases of TranslateSampler.
// IGlShaderApplySamplerBlock reaches it through CheckBlock.
bool SamplerStateKnown(uint32_t state) {
    switch (state) {
    case D3DSAMP_ADDRESSU:
    case D3DSAMP_ADDRESSV:
    case D3DSAMP_ADDRESSW:
    case D3DSAMP_MAGFILTER:
    case D3DSAMP_MINFILTER:
    case D3DSAMP_MIPFILTER:
    case D3DSAMP_MIPMAPLODBIAS:
    case D3DSAMP_MAXANISOTROPY:
        return true;
    default:
        return false;
    }
}

// The mask is an array of 32-bit words with one bit per state: state 37 is bit 5 of word 1. The
// function does no range check, so callers keep state below 32 times the number of words.
bool Bit(const uint32_t* mask, uint32_t state) {
    return mask[state / 32] >> (state % 32) & 1;
}
void SetBit(uint32_t* mask, uint32_t state, bool on) {
    if (on)
        mask[state / 32] |= 1u << (state % 32);
    else
        mask[state / 32] &= ~(1u << (state % 32));
}

// The value a render state has on the device: the cached one when the cache holds it, else its default.
uint32_t Current(const GlStateCache& cache, uint32_t state) {
    // Device-owned states are read from the cache even while their renderMask bit is clear.
    // IGlShaderResetState gives them their starting values there, and IGlShaderSetRenderState may
    // clear the bit again when a value equals the default.
    return Bit(cache.renderMask, state) || Bit(cache.deviceOwned, state) ? cache.render[state]
                                                                         : ShaderRenderStateDefault(state);
}
// The same with value standing in for state `changing`.
uint32_t CurrentWith(const GlStateCache& cache, uint32_t state, uint32_t changing, uint32_t value) {
    // Translators run before the new value is written to the cache, so a GL call that combines
    // several states would otherwise pair the new value with its own old one.
    return state == changing ? value : Current(cache, state);
}

// Writes four floats of the uniform block and marks it dirty only if they differ. The compare is
// by bytes, which also settles bit patterns that float equality would not, such as NaN.
void SetVec4(CContext* context, float* target, const float value[4]) {
    if (!memcmp(target, value, 4 * sizeof(float))) return;
    memcpy(target, value, 4 * sizeof(float));
    context->stateCache.fragmentDirty = 1;
}

// Splits a D3DCOLOR into red, green, blue, alpha order: 0xFF8000FF gives about {1.0, 0.502, 0.0...
// } only if its bytes are read from the top as A, R, G, B, so here red is 0x80 / 255, green 0 and
// blue 1.
void ArgbToVec4(uint32_t argb, float out[4]) {
    out[0] = (float)((argb >> 16) & 0xFF) / 255.0f;
    out[1] = (float)((argb >> 8) & 0xFF) / 255.0f;
    out[2] = (float)(argb & 0xFF) / 255.0f;
    out[3] = (float)(argb >> 24) / 255.0f;
}

// D3DBLEND numbers start at 1, so the table is read at value - 1: 5 gives GL_SRC_ALPHA and 6 gives
// GL_ONE_MINUS_SRC_ALPHA. Zero and anything above 11 are logged and become GL_ONE.
GLenum BlendFactor(uint32_t value) {
    static const GLenum map[] = {GL_ZERO,
                                 GL_ONE,
                                 GL_SRC_COLOR,
                                 GL_ONE_MINUS_SRC_COLOR,
                                 GL_SRC_ALPHA,
                                 GL_ONE_MINUS_SRC_ALPHA,
                                 GL_DST_ALPHA,
                                 GL_ONE_MINUS_DST_ALPHA,
                                 GL_DST_COLOR,
                                 GL_ONE_MINUS_DST_COLOR,
                                 GL_SRC_ALPHA_SATURATE};
    if (value >= 1 && value <= std::size(map)) return map[value - 1];
    LogMsg(LOG_DEBUG, "unsupported DX blend mode 0x%x, using GL_ONE", value);
    return GL_ONE;
}

// The order follows D3DSTENCILOP, whose numbers also start at 1. Direct3D's saturating increment
// and decrement (4 and 5) are GL_INCR and GL_DECR, while its plain ones (7 and 8) wrap around.
GLenum StencilOp(uint32_t value) {
    static const GLenum map[] = {GL_KEEP, GL_ZERO,   GL_REPLACE,   GL_INCR,
                                 GL_DECR, GL_INVERT, GL_INCR_WRAP, GL_DECR_WRAP};
    if (value >= 1 && value <= std::size(map)) return map[value - 1];
    LogMsg(LOG_DEBUG, "unsupported DX stencil operation 0x%x, using GL_KEEP", value);
    return GL_KEEP;
}

// D3DCMPFUNC runs from 1 (never) to 8 (always), so 4 reads map[3], GL_LEQUAL. An unknown number
// falls back to GL_ALWAYS, which lets everything through rather than hiding the geometry.
GLenum CompareFunc(uint32_t value) {
    static const GLenum map[] = {GL_NEVER,   GL_LESS,     GL_EQUAL,  GL_LEQUAL,
                                 GL_GREATER, GL_NOTEQUAL, GL_GEQUAL, GL_ALWAYS};
    if (value >= 1 && value <= std::size(map)) return map[value - 1];
    LogMsg(LOG_DEBUG, "unsupported DX comparison function 0x%x, using GL_ALWAYS", value);
    return GL_ALWAYS;
}

// Three Direct3D states share one uniform, so a change to one of them recomputes the pair from all
// three. With the test enabled, reference 0x80 and function 5, the first two components become {5,
// 128}.
void TranslateAlphaTest(CContext* context, uint32_t state, uint32_t value) {
    const GlStateCache& cache = context->stateCache;
    const uint32_t enabled = CurrentWith(cache, D3DRS_ALPHATESTENABLE, state, value);
    const uint32_t reference = CurrentWith(cache, D3DRS_ALPHAREF, state, value);
    const uint32_t function = CurrentWith(cache, D3DRS_ALPHAFUNC, state, value);
    float* settings = context->stateCache.fragment.discardSettings;
    // Function 0 and reference -1 stand for no test. Components 2 and 3 are carried over
    // unchanged, because SetVec4 compares and writes all four.
    float wanted[4] = {0.0f, -1.0f, settings[2], settings[3]};
    // The fragment programs compare the alpha written, in steps of 1/255, with the reference by the
    // function's own number (1 never ... 7 greater-or-equal); always passing needs no test.
    if (enabled && function >= 1 && function <= 7) {
        wanted[0] = (float)function;
        // Only the low byte counts as the reference, which keeps it within 0 to 255, the same
        // scale as alpha in steps of 1/255.
        wanted[1] = (float)(reference & 0xFF);
    } else if (enabled && function != 8) {
        LOG_ONCE(LOG_ERROR, "GlShaderState: alpha function %u is no comparison; the alpha test is off",
                 function);
    }
    SetVec4(context, settings, wanted);
}

// Enable and colour share one uniform. ArgbToVec4 yields components from 0 to 1, so the -1 written
// while fog is off cannot be mistaken for a colour, and a colour set during that time takes effect
// once fog is enabled.
void TranslateFog(CContext* context, uint32_t state, uint32_t value) {
    const GlStateCache& cache = context->stateCache;
    float colour[4] = {-1.0f, -1.0f, -1.0f, -1.0f};
    if (CurrentWith(cache, D3DRS_FOGENABLE, state, value))
        ArgbToVec4(CurrentWith(cache, D3DRS_FOGCOLOR, state, value), colour);
    SetVec4(context, context->stateCache.fragment.fogColor, colour);
}

// Sends one state to GL or writes it to the uniform block, without touching renderMask or
// cache.render; callers update those afterwards. Uniform changes only mark the block dirty, and
// the caller uploads it once at the end.
void TranslateRender(CContext* context, uint32_t state, uint32_t value) {
    const GlStateCache& cache = context->stateCache;
    switch (state) {
    case D3DRS_FILLMODE:
        // 2: wireframe, 3: solid; points are drawn solid.
        if (value != 2 && value != 3) LogMsg(LOG_DEBUG, "DRS_FILLMODE 0x%x not supported", value);
        // GL ES has no polygon mode, so no GL call is made here; the wish is only kept as a flag
        // in the cache.
        context->stateCache.wireframe = value == 2;
        return;
    case D3DRS_ALPHATESTENABLE:
    case D3DRS_ALPHAREF:
    case D3DRS_ALPHAFUNC:
        TranslateAlphaTest(context, state, value);
        return;
    case D3DRS_SRCBLEND:
    case D3DRS_DESTBLEND:
        // glBlendFunc takes both factors at once, so a change of one is sent together with the
        // other's current value. When a block changes both, the first call may pair a new source
        // with the old destination; the second call, for the destination, completes the pair.
        g_glApi.glBlendFunc(BlendFactor(CurrentWith(cache, D3DRS_SRCBLEND, state, value)),
                            BlendFactor(CurrentWith(cache, D3DRS_DESTBLEND, state, value)));
        return;
    case D3DRS_CULLMODE:
        if (value == 1) {
            g_glApi.glDisable(GL_CULL_FACE);
        } else {
            g_glApi.glEnable(GL_CULL_FACE);
            // IGlShaderResetState makes counter-clockwise faces the front. Value 2 culls clockwise
            // faces, which are then GL_BACK; other values except 1 cull GL_FRONT.
            g_glApi.glCullFace(value == 2 ? GL_BACK : GL_FRONT);
        }
        return;
    case D3DRS_ALPHABLENDENABLE:
        if (value)
            g_glApi.glEnable(GL_BLEND);
        else
            g_glApi.glDisable(GL_BLEND);
        return;
    case D3DRS_FOGENABLE:
    case D3DRS_FOGCOLOR:
        TranslateFog(context, state, value);
        return;
    case D3DRS_STENCILPASS:
        // A failed stencil or depth test leaves the stencil value alone; only the operation for a
        // full pass can be chosen.
        g_glApi.glStencilOp(GL_KEEP, GL_KEEP, StencilOp(value));
        return;
    case D3DRS_STENCILFUNC:
        // The reference is fixed at 0 with a full mask, so only the comparison varies: function 3
        // passes where the stencil buffer holds 0.
        g_glApi.glStencilFunc(CompareFunc(value), 0, 0xFFFFFFFF);
        return;
    case D3DRS_TEXTUREFACTOR:
        ArgbToVec4(value, context->stateCache.fragment.textureFactor);
        // The factor is written without SetVec4's compare, so the block is marked dirty on each
        // call.
        context->stateCache.fragmentDirty = 1;
        return;
    default:
        return; // refused before it got here
    }
}

// D3DTEXTUREADDRESS numbers translated for one axis; the result goes to the S, T or R wrap
// parameter of the sampler object. Modes without an exact match are logged and replaced, never
// refused.
GLint AddressMode(uint32_t value) {
    switch (value) {
    case 1:
        return GL_REPEAT;
    case 2:
        return GL_MIRRORED_REPEAT;
    case 3:
        return GL_CLAMP_TO_EDGE;
    case 4: // border: GL ES 3 has no border colour; the edge texel is the nearest it has
        LogMsg(LOG_DEBUG, "DX texture address mode 0x%x drawn as GL_CLAMP_TO_EDGE", value);
        return GL_CLAMP_TO_EDGE;
    case 5: // mirror once: one mirrored copy, then the edge
        LogMsg(LOG_DEBUG, "DX texture address mode 0x%x drawn as GL_MIRRORED_REPEAT", value);
        return GL_MIRRORED_REPEAT;
    default:
        LogMsg(LOG_DEBUG, "unsupported DX texture address mode 0x%x, using GL_REPEAT", value);
        return GL_REPEAT;
    }
}

// GL packs the minification and the mipmap filter into one enum, where Direct3D has two states.
// Min 2 with mip 1 gives GL_LINEAR_MIPMAP_NEAREST; min 3, anisotropic, counts as linear, since the
// degree is set by its own parameter.
GLint MinFilter(uint32_t minFilter, uint32_t mipFilter) {
    if (minFilter != 1 && minFilter != 2 && minFilter != 3) {
        LogMsg(LOG_DEBUG, "unsupported DX texture filter type 0x%x, using GL_NEAREST", minFilter);
        return GL_NEAREST;
    }
    const bool linear = minFilter != 1;
    if (mipFilter == 1) return linear ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST;
    if (mipFilter == 2) return linear ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_LINEAR;
    // Mip filter 0, or a number other than 1 and 2, selects an enum without mipmaps, so only the
    // base level is sampled.
    return linear ? GL_LINEAR : GL_NEAREST;
}

// The sampler counterpart of Current: a set mask bit means the cached value is on the sampler, a
// clear one means the default is.
uint32_t CurrentSampler(const GlStateCache& cache, uint32_t stage, uint32_t state) {
    return (cache.samplerMask[stage] >> state & 1) ? cache.sampler[stage][state]
                                                   : ShaderSamplerStateDefault(state);
}

// Takes the sampler object and the stage separately: the object receives GL parameters, while the
// stage selects the cached partner filter and the bias slot. Like TranslateRender, it leaves
// updating the sampler cache to its caller.
void TranslateSampler(CContext* context, GLuint sampler, uint32_t stage, uint32_t state, uint32_t value) {
    const GlStateCache& cache = context->stateCache;
    switch (state) {
    case D3DSAMP_ADDRESSU:
        g_glApi.glSamplerParameteri(sampler, GL_TEXTURE_WRAP_S, AddressMode(value));
        return;
    case D3DSAMP_ADDRESSV:
        g_glApi.glSamplerParameteri(sampler, GL_TEXTURE_WRAP_T, AddressMode(value));
        return;
    case D3DSAMP_ADDRESSW:
        g_glApi.glSamplerParameteri(sampler, GL_TEXTURE_WRAP_R, AddressMode(value));
        return;
    case D3DSAMP_MAGFILTER: {
        GLint filter = GL_NEAREST;
        if (value == 2 || value == 3)
            filter = GL_LINEAR;
        else if (value != 1)
            LogMsg(LOG_DEBUG, "unsupported DX texture filter type 0x%x, using GL_NEAREST", value);
        g_glApi.glSamplerParameteri(sampler, GL_TEXTURE_MAG_FILTER, filter);
        return;
    }
    case D3DSAMP_MINFILTER:
    case D3DSAMP_MIPFILTER: {
        // Whichever half is changing comes from the argument and the other from the cache, because
        // the cache still has the old value of the changing one.
        const uint32_t minFilter =
            state == D3DSAMP_MINFILTER ? value : CurrentSampler(cache, stage, D3DSAMP_MINFILTER);
        const uint32_t mipFilter =
            state == D3DSAMP_MIPFILTER ? value : CurrentSampler(cache, stage, D3DSAMP_MIPFILTER);
        g_glApi.glSamplerParameteri(sampler, GL_TEXTURE_MIN_FILTER, MinFilter(minFilter, mipFilter));
        return;
    }
    case D3DSAMP_MIPMAPLODBIAS: {
        // Biases are packed four stages to a vector: stage 5 uses component 1 of samplerBiases[1].
        // GL ES 3 samplers have no bias parameter, so the value travels in the uniform block.
        float* biases = context->stateCache.fragment.samplerBiases[stage / 4];
        float wanted[4];
        memcpy(wanted, biases, sizeof wanted);
        // Direct3D passes this float as the bits of a 32-bit word, so the bytes are copied, not
        // converted: 0x3F800000 is a bias of 1.0. A numeric cast would give about a billion.
        memcpy(&wanted[stage % 4], &value, sizeof(float));
        SetVec4(context, biases, wanted);
        return;
    }
    case D3DSAMP_MAXANISOTROPY:
        // The degree is clamped between 1 and the device's limit: with a limit of 8, a value of 16
        // is sent as 8 and a value of 0 as 1. With a limit of 1 or less no call is made.
        if (context->maxAnisotropy > 1.0f)
            g_glApi.glSamplerParameterf(sampler, MAX_ANISOTROPY,
                                        std::clamp((float)value, 1.0f, context->maxAnisotropy));
        return;
    default:
        return; // refused before it got here
    }
}

// Replaces the whole buffer, whichever vector changed, and clears the dirty flag. The bind is
// skipped when boundUniformBuffer already names the buffer, so other code that binds
// GL_UNIFORM_BUFFER has to keep that field true.
void UploadFragmentUniforms(CContext* context) {
    GlStateCache& cache = context->stateCache;
    if (cache.boundUniformBuffer != cache.uniformBuffer) {
        g_glApi.glBindBuffer(GL_UNIFORM_BUFFER, cache.uniformBuffer);
        cache.boundUniformBuffer = cache.uniformBuffer;
    }
    g_glApi.glBufferData(GL_UNIFORM_BUFFER, sizeof cache.fragment, &cache.fragment, GL_DYNAMIC_DRAW);
    cache.fragmentDirty = 0;
}

// Checks a block before anything of it is sent: its length and every state it lists.
bool CheckBlock(const char* kind, uint32_t maskWords, uint32_t count, const uint32_t* words,
                bool (*known)(uint32_t)) {
    uint32_t length = 0;
    if (!ShaderBlockLength(maskWords, count, words, &length) || length != count) {
        LogMsg(LOG_ERROR, "GlShaderState: a %s block of %u words does not match its masks", kind, count);
        return false;
    }
    // Bits are turned back into state numbers, so bit 5 of word 1 is checked as state 37. Since
    // this happens before the first GL call, a refused block leaves both device and cache as they
    // were.
    for (uint32_t m = 0; m < maskWords; ++m)
        for (uint32_t bit = 0; bit < 32; ++bit)
            if ((words[m] >> bit & 1) && !known(32 * m + bit)) {
                LogMsg(LOG_ERROR, "GlShaderState: a %s block sets state %u, which GL ES 3 cannot draw", kind,
                       32 * m + bit);
                return false;
            }
    return true;
}

} // namespace

// A block describes the complete state wanted: two mask words, then one value per set bit. States
// an earlier block set and this one omits go back to their defaults first; then the listed values
// are applied, and changed uniforms are uploaded once.
bool IGles3::IGlShaderApplyRenderBlock(CContext* context, uint32_t count, const uint32_t* words) {
    if (!CheckBlock("render-state", 2, count, words, RenderStateKnown)) return false;
    GlStateCache& cache = context->stateCache;
    for (uint32_t state = 0; state < SHADER_RS_COUNT; ++state) {
        // Only states that are off their default, absent from this block and not device-owned are
        // returned. Device-owned ones keep their value until a block or IGlShaderSetRenderState
        // changes it.
        if (!Bit(cache.renderMask, state) || Bit(words, state) || Bit(cache.deviceOwned, state)) continue;
        const uint32_t value = ShaderRenderStateDefault(state);
        if (value == SHADER_NODEF) {
            // The device keeps what it has; the next block that lists the state sends it again.
            LogMsg(LOG_ERROR, "GlShaderState: index %u has no default to return to", state);
            continue;
        }
        if (cache.render[state] != value) TranslateRender(context, state, value);
        cache.render[state] = value;
        SetBit(cache.renderMask, state, false);
    }
    // Values are packed in ascending state order with no gaps. Words {0x00088000, 0, a, b} have
    // bits 15 and 19 set, so a belongs to state 15 and b to state 19, and count must be 4.
    const uint32_t* values = words + 2;
    for (uint32_t state = 0; state < SHADER_RS_COUNT; ++state) {
        if (!Bit(words, state)) continue;
        const uint32_t value = *values++;
        // The mask has to be tested as well as the value: the reset sends defaults without storing
        // them in cache.render, so for a clear bit the stored number says nothing about the
        // device.
        if (!Bit(cache.renderMask, state) || cache.render[state] != value)
            TranslateRender(context, state, value);
        cache.render[state] = value;
        SetBit(cache.renderMask, state, true);
    }
    if (cache.fragmentDirty) UploadFragmentUniforms(context);
    return true;
}

// Works like the render-state block for one stage, with a single mask word in front of the values.
// The result lands in the stage's sampler object, so it holds for whatever texture is bound to
// that unit.
bool IGles3::IGlShaderApplySamplerBlock(CContext* context, uint32_t stage, uint32_t count,
                                        const uint32_t* words) {
    if (stage >= SHADER_MAX_STAGES) {
        LogMsg(LOG_ERROR, "GlShaderState: sampler %u beyond the stages", stage);
        return false;
    }
    if (!CheckBlock("sampler-state", 1, count, words, SamplerStateKnown)) return false;
    GlStateCache& cache = context->stateCache;
    const GLuint sampler = cache.samplers[stage];
    // A reference, so the updates below change the cache itself and not a copy.
    uint32_t& mask = cache.samplerMask[stage];
    uint32_t* cached = cache.sampler[stage];
    for (uint32_t state = 0; state < SHADER_SAMPLER_STATE_COUNT; ++state) {
        if (!(mask >> state & 1) || (words[0] >> state & 1)) continue;
        const uint32_t value = ShaderSamplerStateDefault(state);
        // The mask bit stays set, so CurrentSampler goes on returning the value the sampler really
        // has.
        if (value == SHADER_NODEF) {
            LogMsg(LOG_ERROR, "GlShaderState: sampler index %u has no default to return to", state);
            continue;
        }
        if (cached[state] != value) TranslateSampler(context, sampler, stage, state, value);
        cached[state] = value;
        mask &= ~(1u << state);
    }
    const uint32_t* values = words + 1;
    for (uint32_t state = 0; state < SHADER_SAMPLER_STATE_COUNT; ++state) {
        if (!(words[0] >> state & 1)) continue;
        const uint32_t value = *values++;
        if (!(mask >> state & 1) || cached[state] != value)
            TranslateSampler(context, sampler, stage, state, value);
        // Cached at once: the minification filter's pair reads the other half from here.
        cached[state] = value;
        mask |= 1u << state;
    }
    if (cache.fragmentDirty) UploadFragmentUniforms(context);
    return true;
}

// Sets a single state outside a block. It takes the same route as a listed value, but a later
// block that omits the state returns it to its default unless the state is device-owned.
bool IGles3::IGlShaderSetRenderState(CContext* context, uint32_t state, uint32_t value) {
    // The range test also protects the two-word mask and cache.render, which are indexed by state
    // without further checks.
    if (state >= SHADER_RS_COUNT || !RenderStateKnown(state)) {
        LogMsg(LOG_ERROR, "GlShaderState: render state %u has no translation", state);
        return false;
    }
    GlStateCache& cache = context->stateCache;
    if (Current(cache, state) == value) return true;
    TranslateRender(context, state, value);
    const uint32_t defaultValue = ShaderRenderStateDefault(state);
    // The bit is set only while the value differs from the default, or when there is no default.
    // Setting a state back to its default thus leaves nothing for the next block to undo.
    SetBit(cache.renderMask, state, defaultValue == SHADER_NODEF || value != defaultValue);
    cache.render[state] = value;
    if (cache.fragmentDirty) UploadFragmentUniforms(context);
    return true;
}

// Sends pending changes and otherwise makes no GL call. The block and single-state functions above
// already upload before they return, so this serves uniform changes made outside them.
void IGles3::IGlShaderUploadFragment(CContext* context) {
    if (context->stateCache.fragmentDirty) UploadFragmentUniforms(context);
}

// Brings device and cache to a common known start: old objects deleted, cache emptied, new objects
// made, then the defaults sent. It needs a current GL context, and later calls rely on the cache
// matching what is sent here.
void IGles3::IGlShaderResetState(CContext* context) {
    GlStateCache& cache = context->stateCache;
    // A surface made again keeps the GL context and its objects: the old ones go first.
    if (cache.uniformBuffer) g_glApi.glDeleteBuffers(1, &cache.uniformBuffer);
    if (cache.wireIndices) g_glApi.glDeleteBuffers(1, &cache.wireIndices);
    // The eight samplers are generated together, so the first name being non-zero stands for the
    // whole array.
    if (cache.samplers[0]) g_glApi.glDeleteSamplers(8, cache.samplers);
    if (cache.depthSampler) g_glApi.glDeleteSamplers(1, &cache.depthSampler);
    // Must come after the deletions, since it discards the only copies of the names held here.
    cache = GlStateCache{};
    if (!context->shaderCache) context->shaderCache = GlShaderCacheCreate(context);
    g_glApi.glFrontFace(GL_CCW);
    // Device-owned: the texture factor starts white and fog off; no block returns them to a default.
    SetBit(cache.deviceOwned, D3DRS_TEXTUREFACTOR, true);
    // Stored in the cache as well as in the uniform, so that Current reports white and a request
    // for white is recognised as no change.
    cache.render[D3DRS_TEXTUREFACTOR] = 0xFFFFFFFF;
    ArgbToVec4(0xFFFFFFFF, cache.fragment.textureFactor);
    SetBit(cache.deviceOwned, D3DRS_FOGENABLE, true);
    SetBit(cache.deviceOwned, D3DRS_FOGCOLOR, true);
    for (float& component : cache.fragment.fogColor) component = -1.0f;
    g_glApi.glGenBuffers(1, &cache.uniformBuffer);
    g_glApi.glBindBuffer(GL_UNIFORM_BUFFER, cache.uniformBuffer);
    cache.boundUniformBuffer = cache.uniformBuffer;
    g_glApi.glBufferData(GL_UNIFORM_BUFFER, sizeof cache.fragment, &cache.fragment, GL_DYNAMIC_DRAW);
    // Attaches the buffer to uniform binding point 0. The attachment stays in place when
    // glBufferData later replaces the contents, so uploads do not repeat it.
    g_glApi.glBindBufferBase(GL_UNIFORM_BUFFER, 0, cache.uniformBuffer);
    // With the masks empty, the partner states read by the combined translators are defaults too,
    // so the order of this loop does not matter.
    for (uint32_t state = 0; state < SHADER_RS_COUNT; ++state)
        if (ShaderRenderStateDefault(state) != SHADER_NODEF && !Bit(cache.deviceOwned, state))
            TranslateRender(context, state, ShaderRenderStateDefault(state));
    g_glApi.glGenSamplers(8, cache.samplers);
    for (uint32_t unit = 0; unit < 8; ++unit) {
        g_glApi.glBindSampler(unit, cache.samplers[unit]);
        for (uint32_t state = 0; state < SHADER_SAMPLER_STATE_COUNT; ++state)
            // Unit 7 has no stage of its own; its defaults read and write nothing of stage 0's but a zero
            // bias.
            if (ShaderSamplerStateDefault(state) != SHADER_NODEF)
                TranslateSampler(context, cache.samplers[unit], std::min(unit, SHADER_MAX_STAGES - 1), state,
                                 ShaderSamplerStateDefault(state));
    }
    // Unit 8 has a sampler of its own that compares: a lookup passes where the reference depth is
    // less than or equal to the stored one. It is set once here, outside the Direct3D sampler
    // states.
    g_glApi.glGenSamplers(1, &cache.depthSampler);
    g_glApi.glBindSampler(8, cache.depthSampler);
    g_glApi.glSamplerParameteri(cache.depthSampler, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
    g_glApi.glSamplerParameteri(cache.depthSampler, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
    // Sends what the default translators wrote into the block after the buffer was first filled,
    // and leaves it clean.
    UploadFragmentUniforms(context);
}
