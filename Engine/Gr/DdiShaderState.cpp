// DdiShaderState.cpp: state-block defaults and the stage shader's pass compiler. A pass is compiled once when
// its shader object is made and replayed through the back end's state caches at every draw, so blocks list
// only the states that differ from the defaults.
#include "Engine/Gr/DdiShaderState.h"

#include "Base/Rtl/Log.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace {

// Turns the core's stage records into a compact program of words and reads it back.
// ShaderStageCompile asks the core for each pass, ShaderStageBuildPass checks the record count and
// undoes failures, and AppendPass writes the header, the per-record lists and the state blocks.
// Each texture record yields a texture-stage and a sampler block, while the last, closing record
// yields two empty ones and the render-state block. AppendBlock drops values equal to the default
// tables, so those tables decide what a program contains. ShaderStageGetPass walks the same
// layout, so writer and reader have to change together.
constexpr uint32_t kMaxStageRecords = 7;

// Direct3D 9 texture operations, blend factors and argument sources the stage shaders write.
enum : uint32_t {
    TOP_SELECTARG1 = 2,
    TOP_SELECTARG2 = 3,
    TOP_MODULATE = 4,
    TOP_MODULATE2X = 5,
    TOP_ADD = 7,
    TOP_ADDSMOOTH = 11,
    TOP_BLENDTEXTUREALPHA = 13,
    TOP_BLENDTEXTUREALPHAPM = 15,
    TOP_BLENDCURRENTALPHA = 16,
    TOP_MODULATEALPHA_ADDCOLOR = 18,
    TOP_BUMPENVMAP = 22,
};
enum : uint32_t { TA_DIFFUSE = 0, TA_CURRENT = 1, TA_TEXTURE = 2, TA_TFACTOR = 3, TA_COMPLEMENT = 0x10 };
enum : uint32_t {
    B_ZERO = 1,
    B_ONE = 2,
    B_SRCCOLOR = 3,
    B_INVSRCCOLOR = 4,
    B_SRCALPHA = 5,
    B_INVSRCALPHA = 6,
    B_DESTCOLOR = 9,
};
constexpr uint32_t kTexOpBump = 23;
constexpr uint32_t kAlphaKeep = 16;

// A row of the texture operation table, indexed by a record's colorOp or alphaOp. swap exchanges
// the two arguments, for Direct3D operations that treat them differently; invert complements the
// first one.
struct TexOp {
    uint32_t d3dOp; // 0: the stage cannot be built
    bool swap, invert;
};
const TexOp s_texOps[GR_TEXOPS] = {
    {TOP_SELECTARG1, false, false},
    {0, false, false},
    {0, false, false},
    {TOP_ADD, false, false},
    {0, false, false},
    {TOP_MODULATEALPHA_ADDCOLOR, false, false},
    {TOP_ADDSMOOTH, false, false},
    {TOP_BLENDTEXTUREALPHA, false, false},
    {0, false, false},
    {0, false, false},
    {0, false, false},
    {TOP_BLENDTEXTUREALPHAPM, false, false},
    {0, false, false},
    {TOP_MODULATE, false, false},
    {TOP_MODULATE2X, false, false},
    {TOP_MODULATE, false, true},
    {TOP_SELECTARG2, false, false},
    {0, false, false},
    {0, false, false},
    {TOP_MODULATEALPHA_ADDCOLOR, true, false},
    {0, false, false},
    {TOP_BLENDCURRENTALPHA, false, false},
    {TOP_BLENDCURRENTALPHA, true, false},
    {TOP_BUMPENVMAP, false, false},
};

// A row of the frame-buffer table, indexed by the closing record's colorOp. Most own fog colours
// are neutral for their blend: black adds nothing, white multiplies by one, and 0x7F under the
// doubling DESTCOLOR/SRCCOLOR blend gives 2 * 127 / 255, about 1, so full fog leaves the picture
// behind almost unchanged.
struct BufferOp {
    uint32_t source, destination; // 0 0: no blending
    bool alphaTest;
    bool ownFog; // draws with fogColor in place of the haze colour
    uint32_t fogColor;
};
const BufferOp s_bufferOps[GR_TEXOPS] = {
    {0, 0, false, false, 0},
    {B_ONE, B_ZERO, true, false, 0},
    {B_ONE, B_ZERO, true, false, 0},
    {B_ONE, B_ONE, false, true, 0x00000000},
    {B_SRCALPHA, B_ONE, true, true, 0x00000000},
    {B_ONE, B_SRCALPHA, true, true, 0x00000000},
    {B_ONE, B_INVSRCCOLOR, false, true, 0x00000000},
    {B_SRCALPHA, B_INVSRCALPHA, true, false, 0},
    {B_INVSRCALPHA, B_SRCALPHA, true, false, 0},
    {B_SRCCOLOR, B_INVSRCCOLOR, false, true, 0x00000000},
    {B_INVSRCCOLOR, B_SRCCOLOR, false, true, 0xFFFFFFFF},
    {B_ONE, B_INVSRCALPHA, false, true, 0x00000000},
    {B_INVSRCALPHA, B_ONE, true, true, 0x00000000},
    {B_DESTCOLOR, B_ZERO, false, true, 0xFFFFFFFF},
    {B_DESTCOLOR, B_SRCCOLOR, false, true, 0xFF7F7F7F},
    {B_ZERO, B_INVSRCCOLOR, false, true, 0x00000000},
    {B_ZERO, B_ONE, false, false, 0},
    {B_ONE, B_ZERO, true, false, 0},
    {B_ONE, B_ZERO, true, false, 0},
    {B_SRCALPHA, B_ONE, true, true, 0x00000000},
    {B_ONE, B_SRCALPHA, true, true, 0x00000000},
    {B_SRCALPHA, B_INVSRCALPHA, true, false, 0},
    {B_INVSRCALPHA, B_SRCALPHA, true, false, 0},
    {B_ZERO, B_ZERO, false, false, 0},
};

// Values of one block being built; unset states are left out.
template <unsigned N> struct BlockValues {
    // Left uninitialised: an entry means something only when its bit in set is on. State numbers
    // must be below N, and N at most 64 to fit the mask.
    uint32_t value[N];
    uint64_t set = 0;
    void Set(uint32_t state, uint32_t v) {
        value[state] = v;
        set |= uint64_t(1) << state;
    }
};

// Appends masks then the values that differ from their defaults.
template <unsigned N, typename Default>
void AppendBlock(const BlockValues<N>& block, Default defaultOf, TArray<uint32_t>* program) {
    // Bit s of the mask stands for state s, and values follow in ascending state order, so a
    // reader can pair them without stored state numbers. Setting only COLORARG2 (state 3) to
    // diffuse writes 0x8, then 0. A state whose default is SHADER_NODEF is kept whenever it is set
    // to anything else.
    uint64_t keep = 0;
    for (uint32_t state = 0; state < N; ++state)
        if ((block.set >> state & 1) && block.value[state] != defaultOf(state)) keep |= uint64_t(1) << state;
    program->Add((uint32_t)keep);
    // Render states have 64 numbers and take two mask words, low half first; the 32-state blocks
    // take one.
    if (N > 32) program->Add((uint32_t)(keep >> 32));
    for (uint32_t state = 0; state < N; ++state)
        if (keep >> state & 1) program->Add(block.value[state]);
}

// Direct3D takes the mip bias as a float's bit pattern in an integer state, so the bits are
// copied, not converted: -0.5f becomes 0xBF000000.
uint32_t FloatBits(float value) {
    uint32_t bits;
    memcpy(&bits, &value, sizeof bits);
    return bits;
}

struct Argument {
    uint32_t source;
    bool ok;
};

// Argument 1: texture, diffuse, texture factor, else current (not at stage 0, which has nothing before it).
Argument FirstArgument(uint32_t argFlags, uint32_t textureBit, uint32_t diffuseBit, uint32_t factorBit,
                       uint32_t invertBit, bool rowInverts, uint32_t stage) {
    // The source bits have a fixed priority, so with both texture and diffuse set the texture
    // wins. With none set the argument is the previous stage's result, and stage 0 is refused even
    // when its operation would use only the second argument.
    uint32_t source = TA_CURRENT;
    if (argFlags & textureBit)
        source = TA_TEXTURE;
    else if (argFlags & diffuseBit)
        source = TA_DIFFUSE;
    else if (argFlags & factorBit)
        source = TA_TFACTOR;
    else if (!stage)
        return {0, false};
    // The record's invert bit and the row's own inversion cancel out. Operation 15 complements a
    // plain texture argument (0x2 becomes 0x12), but with the invert bit set as well it reads the
    // texture unchanged.
    if (((argFlags & invertBit) != 0) != rowInverts) source |= TA_COMPLEMENT;
    return {source, true};
}

uint32_t SecondArgument(uint32_t argFlags, uint32_t diffuseBit, uint32_t factorBit, uint32_t invertBit) {
    // Unlike the first argument, this one may stay at current in stage 0, where Direct3D 9 reads
    // current as the diffuse colour.
    uint32_t source = TA_CURRENT;
    if (argFlags & diffuseBit)
        source = TA_DIFFUSE;
    else if (argFlags & factorBit)
        source = TA_TFACTOR;
    if (argFlags & invertBit) source |= TA_COMPLEMENT;
    return source;
}

// The argFlags bits and state numbers of one channel, which let BuildChannel serve colour and
// alpha alike. Each alpha bit is the matching colour bit shifted left by one, such as 0x10 and
// 0x20 for diffuse.
struct ChannelBits {
    uint32_t texture, diffuse1, factor1, invert1, diffuse2, factor2, invert2;
    uint32_t opState, arg1State, arg2State;
};
const ChannelBits s_colour = {0x1,   0x10,  0x4,           0x40,          0x400, 0x100, 0x1000,
                              D3DTSS_COLOROP, D3DTSS_COLORARG1, D3DTSS_COLORARG2};
const ChannelBits s_alpha = {0x2,   0x20,  0x8,           0x80,          0x800, 0x200, 0x2000,
                             D3DTSS_ALPHAOP, D3DTSS_ALPHAARG1, D3DTSS_ALPHAARG2};

bool BuildChannel(const ChannelBits& bits, uint32_t op, uint32_t argFlags, uint32_t stage,
                  BlockValues<SHADER_TSS_COUNT>* tss) {
    // The range check has to come before the table lookup. Operations without a Direct3D
    // equivalent fail without a log line, since the caller can answer by asking for fewer stages.
    if (op >= GR_TEXOPS || !s_texOps[op].d3dOp) return false;
    const TexOp& row = s_texOps[op];
    const Argument first = FirstArgument(argFlags, bits.texture, bits.diffuse1, bits.factor1, bits.invert1,
                                         row.invert, stage);
    if (!first.ok) {
        LogMsg(LOG_ERROR, "ShaderStageBuildPass: stage %u reads the current colour before any stage", stage);
        return false;
    }
    const uint32_t second = SecondArgument(argFlags, bits.diffuse2, bits.factor2, bits.invert2);
    // With swap the first argument lands in ARG2. Operation 22 on a texture over the current
    // colour writes ARG1 = 1 (current) and ARG2 = 2 (texture), the reverse of operation 21.
    tss->Set(bits.opState, row.d3dOp);
    tss->Set(bits.arg1State, row.swap ? second : first.source);
    tss->Set(bits.arg2State, row.swap ? first.source : second);
    return true;
}

// A texture stage's two blocks; alphaRef receives the stage's alpha-reference flag when it draws alpha.
bool BuildStage(const ShaderStageDevice& device, uint32_t stage, const GrStageDef& record, bool* alphaRef,
                TArray<uint32_t>* program) {
    // Bump in either channel marks the whole stage, which also rules out anisotropic filtering
    // below.
    const bool bump = record.colorOp == kTexOpBump || record.alphaOp == kTexOpBump;
    if (bump && !device.gles && (device.compatFlags & 0x400)) return false;
    BlockValues<SHADER_TSS_COUNT> tss;
    BlockValues<SHADER_SAMPLER_STATE_COUNT> sampler;
    if (!BuildChannel(s_colour, record.colorOp, record.argFlags, stage, &tss)) return false;
    // Only the operation is set here. ALPHAARG2 stays at its default, current, so the earlier
    // alpha passes through, and alphaRef keeps what the last alpha-drawing stage gave it.
    if (record.alphaOp == kAlphaKeep) {
        tss.Set(D3DTSS_ALPHAOP, TOP_SELECTARG2);
    } else {
        if (!BuildChannel(s_alpha, record.alphaOp, record.argFlags, stage, &tss)) return false;
        *alphaRef = record.texFlags & 0x40000;
    }
    sampler.Set(D3DSAMP_MAGFILTER, 2);
    // Anisotropy needs the capability bit on Direct3D 9 but not on GL ES, and is then requested by
    // the record or by metric 12.
    const bool anisotropic = (device.gles || (device.capWord & 0x2)) && !bump &&
                             ((record.texFlags & 0x2000) || device.metric12 == 1);
    if (anisotropic) {
        sampler.Set(D3DSAMP_MINFILTER, 3);
        uint32_t level = 4;
        // The highest level the capability word grants wins: 0x8 gives 16, otherwise 0x4 gives 8,
        // otherwise 4.
        if (!device.gles) level = (device.capWord & 0x8) ? 16 : (device.capWord & 0x4) ? 8 : 4;
        sampler.Set(D3DSAMP_MAXANISOTROPY, level);
    } else {
        sampler.Set(D3DSAMP_MINFILTER, 2);
    }
    const bool linearMip = device.trilinear || (record.texFlags & 0x20000) || device.metric12 == 1;
    // Flag 0x10000 forces point mip filtering over every request for linear. Both results differ
    // from the default 0 (no mip filter), so this state is always in the sampler block.
    sampler.Set(D3DSAMP_MIPFILTER, linearMip && !(record.texFlags & 0x10000) ? 2 : 1);
    // A negative bias picks sharper mip levels and a positive one blurrier; the sharper flag wins
    // when both are set.
    if (record.texFlags & 0x8000)
        sampler.Set(D3DSAMP_MIPMAPLODBIAS, FloatBits(-0.5f));
    else if (record.texFlags & 0x4000)
        sampler.Set(D3DSAMP_MIPMAPLODBIAS, FloatBits(0.5f));
    // Projection (0x100) and clamping (3) matter only for a stage with a texture; without one the
    // addressing stays at the default wrap.
    if (record.texLayer != -1) {
        if (record.texFlags & 0x1000) tss.Set(D3DTSS_TEXTURETRANSFORMFLAGS, 0x100);
        if (record.texFlags & 0x80) sampler.Set(D3DSAMP_ADDRESSU, 3);
        if (record.texFlags & 0x100) sampler.Set(D3DSAMP_ADDRESSV, 3);
    }
    // Texture-stage defaults depend on the stage, so the lambda carries it. The texture-stage
    // block must precede the sampler block, as readers count on that order.
    AppendBlock(tss, [stage](uint32_t state) { return ShaderTextureStageDefault(stage, state); }, program);
    AppendBlock(sampler, ShaderSamplerStateDefault, program);
    return true;
}

void BuildFrameBuffer(const GrStageDef& closing, uint32_t corePassFlags, bool alphaRef,
                      TArray<uint32_t>* program) {
    // Indexes the table unchecked; AppendPass has already refused values of GR_TEXOPS and above.
    // Operation 0 sets no blend or alpha-test state, which leaves both off by default.
    const uint32_t op = closing.colorOp;
    const BufferOp& row = s_bufferOps[op];
    BlockValues<SHADER_RS_COUNT> rs;
    if (op) {
        rs.Set(D3DRS_ALPHABLENDENABLE, 1);
        rs.Set(D3DRS_SRCBLEND, row.source);
        rs.Set(D3DRS_DESTBLEND, row.destination);
        if (row.alphaTest) {
            rs.Set(D3DRS_ALPHATESTENABLE, 1);
            // Greater-or-equal against 0 passes every pixel. The reference equals its default and
            // so drops out of the block, while the enable and the function stay.
            if (op == 5) {
                rs.Set(D3DRS_ALPHAFUNC, 7);
                rs.Set(D3DRS_ALPHAREF, 0);
            } else {
                // r is the least alpha that counts as drawn: 192 if the stages ask for it, 128 for
                // the cut-out operations 1 and 2, otherwise 1, which drops only fully transparent
                // pixels. Operations 2 and 8 work on inverse alpha, so the test is mirrored: with
                // r = 128 operation 2 keeps alpha <= 127, and with r = 1 operation 8 keeps alpha
                // <= 254.
                const uint32_t r = alphaRef ? 192 : (op == 1 || op == 2) ? 128 : 1;
                const bool below = op == 2 || op == 8;
                rs.Set(D3DRS_ALPHAFUNC, below ? 4 : 7);
                rs.Set(D3DRS_ALPHAREF, below ? 255 - r : r);
            }
        }
    }
    // Flag 0x4 culls counter-clockwise faces, which is the default and so takes no word; 0x8 culls
    // clockwise ones, and neither flag turns culling off.
    rs.Set(D3DRS_CULLMODE, (corePassFlags & 0x4) ? 3 : (corePassFlags & 0x8) ? 2 : 1);
    // The first matching flag decides: count up, count down, or test against the stencil with the
    // contents left as they are. An ordinary pass replaces the stencil value where it draws.
    if (corePassFlags & 0x800000)
        rs.Set(D3DRS_STENCILPASS, 4);
    else if (corePassFlags & 0x1000000)
        rs.Set(D3DRS_STENCILPASS, 5);
    else if (corePassFlags & 0x2000000)
        rs.Set(D3DRS_STENCILFUNC, 2);
    else
        rs.Set(D3DRS_STENCILPASS, 3);
    if (closing.texFlags & 0x400000) rs.Set(D3DRS_FILLMODE, 2);
    // Each record owns two blocks, the closing one included, so ShaderStageGetPass can step over 2
    // * n blocks without a special case. An empty block is a lone zero mask.
    program->Add(0u); // the closing record's texture-stage block
    program->Add(0u); // and its sampler block
    AppendBlock(rs, ShaderRenderStateDefault, program);
}

// The texture-coordinate word of a record; false for a generated source the back ends do not know.
bool TexGenWord(const GrStageDef& record, uint32_t* word) {
    if (record.texLayer == -1) {
        *word = 0xFFFFFFFF;
        return true;
    }
    const int32_t array = record.texArray;
    const bool procedural = record.texFlags & 0x1000;
    // A procedural texture needs generated coordinates and the 3D flag; a vertex array index is
    // refused.
    if (procedural && (array >= 0 || !(record.texFlags & DDI_TEXFLAG_PROCEDURAL_3D))) return false;
    if (array >= 0)
        *word = (uint32_t)array;
    else if (array == -1)
        *word = 0x2C;
    else if (array == -2)
        *word = 0x2B;
    else if (array == -3)
        *word = 0x2028;
    else
        return false;
    // The low bits name the source and the higher ones how it is used. Source -1 without a
    // transform gives 0x2C | 0x200 = 0x22C, with a plain transform 0x802C; array 2 with a plain
    // transform gives 0x8002.
    if (procedural) *word |= 0x100;
    if (record.texTransform != -1)
        *word |= (record.texFlags & DDI_TEXFLAG_PROCEDURAL_3D) ? 0x10000 : 0x8000;
    else if (array < 0)
        *word |= 0x200;
    return true;
}

bool AppendPass(const ShaderStageDevice& device, bool firstPass, uint32_t corePassFlags,
                const GrStageDef* records, uint32_t n, TArray<uint32_t>* program) {
    const GrStageDef& closing = records[n - 1];
    if (closing.colorOp >= GR_TEXOPS) {
        LogMsg(LOG_ERROR, "ShaderStageBuildPass: frame-buffer operation %u out of range", closing.colorOp);
        return false;
    }
    // Refused without a log line, as this compiler produces fixed-function state only.
    if (closing.pixelProgramId != -1 || closing.vertexProgramId != -1) return false; // a programmable pass
    program->Add(closing.colorOp);
    // Placeholders, filled in at the end once all records have been seen. Their indices are kept
    // rather than pointers because the array may move as it grows.
    const unsigned flagsAt = program->Add(0u);
    const unsigned keyAt = program->Add(0u);
    uint32_t passFlags = 0, keyInfo = 0;
    bool depthKeep = false;
    for (uint32_t i = 0; i < n; ++i) {
        const GrStageDef& record = records[i];
        uint32_t word;
        if (!TexGenWord(record, &word)) {
            LogMsg(LOG_ERROR, "ShaderStageBuildPass: stage %u has texture coordinates %d, flags 0x%x", i,
                   record.texArray, record.texFlags);
            return false;
        }
        program->Add(word);
        // Bit 0 of the key info is raised by any record, the closing one included, that has one of
        // these texture flags or takes diffuse as its first colour or alpha argument.
        if ((record.texFlags & 0x60) || (record.argFlags & 0x30)) keyInfo |= 1;
        if (record.texLayer != -1 && (record.texFlags & 0x80000)) depthKeep = true;
        if (record.texFlags & GR_TEXFLAG_BUMP) passFlags |= SHADER_PASS_BUMP;
        if (record.texTransform != -1) passFlags |= SHADER_PASS_TRANSFORM;
    }
    // The lists are stored one kind after another, n words each, so that each can be handed out as
    // a plain array.
    for (uint32_t i = 0; i < n; ++i) program->Add((uint32_t)records[i].texLayer);
    for (uint32_t i = 0; i < n; ++i) {
        const int32_t transform = records[i].texTransform;
        const bool bump = records[i].texFlags & GR_TEXFLAG_BUMP;
        program->Add(transform < 0 ? 0xFFFFFFFF : (uint32_t)transform | (bump ? 0x100 : 0));
    }
    // Only passes after the first can ask for the less-or-equal depth test, and a textured record
    // with flag 0x80000 turns it off.
    if (!firstPass && (corePassFlags & 0x44000000) && !depthKeep) passFlags |= SHADER_PASS_DEPTH_LEQUAL;
    // The mask takes in both stencil counting flags that BuildFrameBuffer tests (0x800000 and
    // 0x1000000), so counting passes write no colour. No colour wins over alpha only.
    if (corePassFlags & 0x1800020)
        passFlags |= SHADER_PASS_NO_COLOUR;
    else if (corePassFlags & 0x40)
        passFlags |= SHADER_PASS_ALPHA_ONLY;
    if (device.gles && (corePassFlags & 0x80000000)) passFlags |= SHADER_PASS_HALF_TEXEL;
    bool alphaRef = false;
    // The stages have to be built before the frame-buffer part, because they set the alphaRef it
    // uses to choose the alpha-test reference.
    for (uint32_t i = 0; i + 1 < n; ++i)
        if (!BuildStage(device, i, records[i], &alphaRef, program)) return false;
    BuildFrameBuffer(closing, corePassFlags, alphaRef, program);
    (*program)[flagsAt] |= passFlags;
    (*program)[keyAt] = keyInfo;
    return true;
}

} // namespace

// AppendBlock leaves out a state holding the value given here, so changing a number changes the
// compiled programs and must match what the state caches restore.
uint32_t ShaderRenderStateDefault(uint32_t state) {
    switch (state) {
    case D3DRS_FILLMODE: return 3;
    case D3DRS_ALPHATESTENABLE: return 0;
    case D3DRS_SRCBLEND: return 2;
    case D3DRS_DESTBLEND: return 1;
    case D3DRS_CULLMODE: return 3;
    case D3DRS_ALPHAREF: return 0;
    case D3DRS_ALPHAFUNC: return 8;
    case D3DRS_ALPHABLENDENABLE: return 0;
    case D3DRS_FOGCOLOR: return 0;
    case D3DRS_STENCILPASS: return 1;
    case D3DRS_STENCILFUNC: return 8;
    default: return SHADER_NODEF;
    }
}

uint32_t ShaderSamplerStateDefault(uint32_t state) {
    switch (state) {
    case D3DSAMP_ADDRESSU:
    case D3DSAMP_ADDRESSV: return 1;
    case D3DSAMP_MAGFILTER:
    case D3DSAMP_MINFILTER: return 1;
    case D3DSAMP_MIPFILTER: return 0;
    case D3DSAMP_MIPMAPLODBIAS: return 0;
    case D3DSAMP_MAXANISOTROPY: return 1;
    // ADDRESSW lands here too, so it would be stored whenever a block set it.
    default: return SHADER_NODEF;
    }
}

uint32_t ShaderTextureStageDefault(uint32_t stage, uint32_t state) {
    switch (state) {
    // Stage 0 starts as modulate and later stages as disabled, as in Direct3D 9. Modulate (4) is
    // therefore dropped from a block at stage 0 but stored at stage 1.
    case D3DTSS_COLOROP: return stage ? 1 : 4;
    case D3DTSS_COLORARG1: return 2;
    case D3DTSS_COLORARG2: return 1;
    case D3DTSS_ALPHAOP: return stage ? 1 : 2;
    case D3DTSS_ALPHAARG1: return 2;
    case D3DTSS_ALPHAARG2: return 1;
    case 7:
    case 8:
    case 9:
    case 10: return 0; // the bump environment matrix
    case D3DTSS_TEXCOORDINDEX: return stage;
    case D3DTSS_TEXTURETRANSFORMFLAGS: return 0;
    default: return SHADER_NODEF;
    }
}

bool ShaderBlockLength(uint32_t maskWords, uint32_t count, const uint32_t* words, uint32_t* length) {
    // Guards the mask reads below and keeps count - maskWords from wrapping. With one mask word
    // 0x8, a count of 2 gives length 2, while a count of 1 fails and leaves length unset.
    if (count < maskWords) return false;
    uint32_t bits = 0;
    for (uint32_t i = 0; i < maskWords; ++i) bits += (uint32_t)std::popcount(words[i]);
    if (bits > count - maskWords) return false;
    *length = maskWords + bits;
    return true;
}

bool ShaderStageBuildPass(const ShaderStageDevice& device, bool firstPass, uint32_t corePassFlags,
                          const GrStageDef* records, uint32_t n, TArray<uint32_t>* program) {
    const unsigned start = program->Count();
    // The closing record uses no texture stage, hence the extra one: a device with 4 stages takes
    // up to 5 records. Too many records fail quietly, too few with a log line.
    const uint32_t limit = device.gles ? kMaxStageRecords : std::min(kMaxStageRecords, device.stageCount + 1);
    bool built = n >= 2 && n <= limit;
    if (n < 2) LogMsg(LOG_ERROR, "ShaderStageBuildPass: a pass of %u records has no texture stage", n);
    if (built) built = AppendPass(device, firstPass, corePassFlags, records, n, program);
    // AppendPass may stop halfway, so everything it added is cut off and the next attempt starts
    // at the same offset.
    if (!built) program->Trim(start);
    return built;
}

bool ShaderBufferOpFogColor(uint32_t bufferOp, uint32_t* argb) {
    if (bufferOp >= GR_TEXOPS || !s_bufferOps[bufferOp].ownFog) return false;
    *argb = s_bufferOps[bufferOp].fogColor;
    return true;
}

void ShaderStageCompile(const ShaderStageDevice& device, decltype(DdiServiceTable::shaderGetPass) getPass,
                        uint32_t shaderId, ShaderStagePasses* passes) {
    // passCount and targetMask are not cleared here, so passes has to arrive zeroed and with an
    // empty program.
    const uint32_t budget = device.gles ? kMaxStageRecords : std::min(kMaxStageRecords, device.stageCount + 1);
    passes->program.SetChunk(64);
    for (uint32_t pass = 0; pass < SHADER_MAX_PASSES; ++pass) {
        // stageCount goes both ways: it holds the most records wanted when getPass is called and
        // the number delivered afterwards.
        passes->stageCount[pass] = budget;
        passes->stateOffset[pass] = passes->program.Count();
        GrStageDef records[kMaxStageRecords] = {};
        uint32_t coreFlags = 0, targetMask = 0, last = 0;
        bool built = false;
        // Ends because every failed build lowers the request. With a budget of 5 and an answer of
        // 4 that fails, the next request is for 3; an answer of 1 that fails gives up.
        while (!built) {
            const uint32_t asked = passes->stageCount[pass];
            if (!getPass(shaderId, pass, passes->stageCount, records, &coreFlags, &targetMask, &last)) return;
            const uint32_t n = passes->stageCount[pass];
            // More than the budget would not fit the records, and asking again could go on for ever.
            if (n > asked) {
                LogMsg(LOG_ERROR, "ShaderStageCompile: shader %u pass %u came back with %u records", shaderId,
                       pass, n);
                return;
            }
            passes->targetMask |= targetMask;
            built = ShaderStageBuildPass(device, pass == 0, coreFlags, records, n, &passes->program);
            if (!built) {
                if (n <= 1) return;
                passes->stageCount[pass] = n - 1;
            }
        }
        // Only this branch sets passCount, so a shader that never reports a last pass within
        // SHADER_MAX_PASSES keeps a count of 0.
        if (last) {
            passes->passCount = pass + 1;
            passes->program.SetAlloc(passes->program.Count());
            return;
        }
    }
}

ShaderStagePass ShaderStageGetPass(const ShaderStagePasses& passes, uint32_t pass) {
    // The view borrows pointers into the program, so it is valid only while that array is neither
    // changed nor freed.
    const uint32_t* at = passes.program.Ptr() + passes.stateOffset[pass];
    const uint32_t* end = pass + 1 < passes.passCount ? passes.program.Ptr() + passes.stateOffset[pass + 1]
                                                      : passes.program.Term();
    ShaderStagePass view = {};
    view.n = passes.stageCount[pass];
    view.bufferOp = at[SHADER_PASS_BUFFEROP];
    view.passFlags = at[SHADER_PASS_FLAGS];
    view.keyInfo = at[SHADER_PASS_KEYINFO];
    view.texGen = at + SHADER_PASS_LISTS;
    view.textureSlots = view.texGen + view.n;
    view.transforms = view.textureSlots + view.n;
    view.blocks = view.transforms + view.n;
    const uint32_t* block = view.blocks;
    // One mask word per block holds here because texture-stage and sampler blocks have 32 states.
    // The two-mask render block is not walked; it is whatever remains up to the end of the pass.
    for (uint32_t i = 0; i < 2 * view.n; ++i) block += 1 + std::popcount(*block); // the compiler wrote them
    view.blockCount = (uint32_t)(block - view.blocks);
    view.render = block;
    view.renderCount = (uint32_t)(end - block);
    return view;
}
