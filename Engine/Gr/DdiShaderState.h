// DdiShaderState.h: the fixed-function state of a shader pass as both back ends keep it: encoded state blocks
// of Direct3D 9 state numbers, their default tables, and the program a stage shader compiles each pass into
// from the core's stage records.
#pragma once

#include "Base/Rtl/Array.h"
#include "Engine/Gr/GrDdi.h"
#include "Engine/Gr/GrMaterial.h"

#include <cstdint>

constexpr unsigned SHADER_RS_COUNT = 64;
constexpr unsigned SHADER_SAMPLER_STATE_COUNT = 32;
constexpr unsigned SHADER_TSS_COUNT = 32;
constexpr unsigned SHADER_MAX_PASSES = 8;
constexpr uint32_t SHADER_NODEF = 0xFFFFFFFF; // a state that can be set but never returned to a default

// State numbers the shaders write.
enum : uint32_t {
    D3DRS_FILLMODE = 8,
    D3DRS_ALPHATESTENABLE = 15,
    D3DRS_SRCBLEND = 19,
    D3DRS_DESTBLEND = 20,
    D3DRS_CULLMODE = 22,
    D3DRS_ALPHAREF = 24,
    D3DRS_ALPHAFUNC = 25,
    D3DRS_ALPHABLENDENABLE = 27,
    D3DRS_FOGENABLE = 28,
    D3DRS_FOGCOLOR = 34,
    D3DRS_STENCILPASS = 55,
    D3DRS_STENCILFUNC = 56,
    D3DRS_TEXTUREFACTOR = 60,
};
enum : uint32_t {
    D3DSAMP_ADDRESSU = 1,
    D3DSAMP_ADDRESSV = 2,
    D3DSAMP_ADDRESSW = 3,
    D3DSAMP_MAGFILTER = 5,
    D3DSAMP_MINFILTER = 6,
    D3DSAMP_MIPFILTER = 7,
    D3DSAMP_MIPMAPLODBIAS = 8,
    D3DSAMP_MAXANISOTROPY = 10,
};
enum : uint32_t {
    D3DTSS_COLOROP = 1,
    D3DTSS_COLORARG1 = 2,
    D3DTSS_COLORARG2 = 3,
    D3DTSS_ALPHAOP = 4,
    D3DTSS_ALPHAARG1 = 5,
    D3DTSS_ALPHAARG2 = 6,
    D3DTSS_TEXCOORDINDEX = 11,
    D3DTSS_TEXTURETRANSFORMFLAGS = 24,
};

// Defaults of the tables; SHADER_NODEF for a state without one.
uint32_t ShaderRenderStateDefault(uint32_t state);
uint32_t ShaderSamplerStateDefault(uint32_t state);
uint32_t ShaderTextureStageDefault(uint32_t stage, uint32_t state);

// Words a block of masks (1 or 2) and values takes; false when words holds fewer than that.
bool ShaderBlockLength(uint32_t maskWords, uint32_t count, const uint32_t* words, uint32_t* length);

// What a stage shader reads of its device while compiling a pass.
struct ShaderStageDevice {
    bool gles;             // GL ES 3: no stage limit below 7, anisotropy 4, half-texel flag
    uint32_t stageCount;   // Direct3D 9: texture stages it blends (min of its blend and texture counts)
    uint32_t compatFlags;  // Direct3D 9 compatibility flags (0x400: no bump-env-map stage)
    uint32_t capWord;      // Direct3D 9 capability word (0x2 anisotropic, 0x4 to 8, 0x8 to 16)
    uint32_t trilinear;    // the context's trilinear setting
    int32_t metric12;      // the core's metric 12; 0 when the core has not set it
};

// Pass program layout, from the pass's start.
constexpr unsigned SHADER_PASS_BUFFEROP = 0, SHADER_PASS_FLAGS = 1, SHADER_PASS_KEYINFO = 2, SHADER_PASS_LISTS = 3;
// Pass flags a stage shader reports.
constexpr uint32_t SHADER_PASS_DEPTH_LEQUAL = 0x10, SHADER_PASS_NO_COLOUR = 0x4, SHADER_PASS_ALPHA_ONLY = 0x8;
constexpr uint32_t SHADER_PASS_BUMP = 0x400, SHADER_PASS_TRANSFORM = 0x800, SHADER_PASS_HALF_TEXEL = 0x1000;

// Appends the program of one pass built from n records (the texture stages, then the closing record):
// bufferOp, pass flags, key info, the n texture-coordinate words, texture slots and transform words, a
// texture-stage and a sampler block per record, the render-state block. False, with the program cut back to
// its length before the call, when a stage cannot be built on this device (the core may then offer fewer
// stages); records the core should never write also fail, with an Error line.
bool ShaderStageBuildPass(const ShaderStageDevice& device, bool firstPass, uint32_t corePassFlags,
                          const GrStageDef* records, uint32_t n, TArray<uint32_t>* program);

// The fog colour a frame-buffer operation draws with; false when it keeps the haze colour.
bool ShaderBufferOpFogColor(uint32_t bufferOp, uint32_t* argb);

// A stage shader's passes: each pass's program (above) one after the other in program.
struct ShaderStagePasses {
    uint32_t passCount;                               // 0 until a last pass compiled
    uint32_t stageCount[SHADER_MAX_PASSES];           // records of each pass
    uint32_t stateOffset[SHADER_MAX_PASSES];          // start of each pass in program
    uint32_t targetMask;                              // union of the passes' texture-slot masks
    TArray<uint32_t> program;
};

// Compiles passes 0, 1, ... of shaderId from the core's records (getPass) until one fails or the core reports
// the last one. A pass the device cannot build is asked for again with one record fewer than the core's last
// answer, until it builds or the core gives up; the passes before a failing one stay, but the pass count
// stays 0 unless a last pass compiled.
void ShaderStageCompile(const ShaderStageDevice& device, decltype(DdiServiceTable::shaderGetPass) getPass,
                        uint32_t shaderId, ShaderStagePasses* passes);

// One compiled pass read back: n records, the three per-record lists, the stage blocks (a texture-stage block
// then a sampler block per record, blockCount words) and the render-state block (renderCount words).
struct ShaderStagePass {
    uint32_t n;
    uint32_t bufferOp, passFlags, keyInfo;
    const uint32_t* texGen;
    const uint32_t* textureSlots;
    const uint32_t* transforms;
    const uint32_t* blocks;
    uint32_t blockCount;
    const uint32_t* render;
    uint32_t renderCount;
};
ShaderStagePass ShaderStageGetPass(const ShaderStagePasses& passes, uint32_t pass); // pass < passCount
