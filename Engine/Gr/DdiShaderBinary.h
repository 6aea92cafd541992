// DdiShaderBinary.h: the compiled side of a material shader as both back ends read it: the "DX9S" block
// that a material file carries, checked offset by offset, one technique chosen by the device's shader
// quality, and its passes turned into what applying a pass sends.
#pragma once

#include "Base/Rtl/Array.h"

#include <cstdint>

// The platform tag the core finds the block by, and the record ids inside it.
constexpr uint32_t SHADER_BINARY_TAG = 0x53395844;         // "DX9S"
constexpr uint32_t AMAT_DATA_CHUNK_TECHNIQUE = 0x48434554; // "TECH"
constexpr uint32_t AMAT_DATA_CHUNK_PASS = 0x53534150;      // "PASS"

// Limits a block must keep.
constexpr unsigned SHADER_BINARY_MAX_STAGES = 7;
constexpr unsigned SHADER_BINARY_MAX_TEXCOORDS = 7;

// Shader flags the core hands out with the block.
constexpr uint32_t SHADER_BINARY_CULL_CCW = 0x4, SHADER_BINARY_CULL_CW = 0x8, SHADER_BINARY_CULL_NONE = 0x10;
constexpr uint32_t SHADER_BINARY_KEY_BIT = 0x1000; // sets 0x10 in every pass's key info
// Pass flags of the block.
constexpr uint32_t SHADER_BINARY_PASS_CULL_CCW = 0x1, SHADER_BINARY_PASS_CULL_CW = 0x2;
constexpr uint32_t SHADER_BINARY_HAZE_BLACK = 0x80, SHADER_BINARY_HAZE_GREY = 0x100,
                   SHADER_BINARY_HAZE_WHITE = 0x200;
// Texture-coordinate word bit: four components, projected.
constexpr uint32_t SHADER_BINARY_PROJECTED = 0x100;

// Direct3D cull modes.
constexpr uint32_t SHADER_CULL_NONE = 1, SHADER_CULL_CW = 2, SHADER_CULL_CCW = 3;

// What the technique choice and the pass build read of the device.
struct ShaderBinaryDevice {
    bool gles;          // GL ES 3: no test of the technique's shader versions
    uint32_t quality;   // the shader-quality metric (3 when the core has not set it)
    uint32_t psVersion; // Direct3D 9: pixel and vertex shader versions (major << 8 | minor in the low 16)
    uint32_t vsVersion;
    uint32_t anisotropy; // 0 (none), 4, 8 or 16
};

// The shader cache as the passes use it: acquire takes a program record whose size + 8 bytes lie in the
// block (its offsets point inside it) and answers its id; release gives one reference back.
struct ShaderBinaryPrograms {
    void* cache;
    uint32_t (*acquire)(void* cache, const uint8_t* record);
    void (*release)(void* cache, uint32_t id);
};

// One pass of the chosen technique.
struct ShaderBinaryPass {
    uint32_t cullMode;     // SHADER_CULL_*
    uint32_t pixelDataId;  // cache id of the pixel program
    uint32_t vertexDataId; // cache id of the vertex program; 0xFFFFFFFF for a generated one
    uint32_t keyInfo;
    uint32_t passFlags;
    uint32_t renderStart; // the render-state block: renderCount words of the shader's m_words
    uint32_t renderCount;
    uint32_t stageCount;
    uint32_t textureSlots[SHADER_BINARY_MAX_STAGES];
    uint32_t texCoordCount;
    uint32_t texCoords[SHADER_BINARY_MAX_TEXCOORDS];
    uint32_t texTransforms[SHADER_BINARY_MAX_TEXCOORDS]; // mapped through the texture-slot table
    // The sampler-state program in the shader's m_words: word 0 the stage count, words 1..n where each
    // stage's block starts (from the program's start), then the blocks.
    uint32_t samplerStart;
};

// A binary shader's data: the block (null when unusable), the chosen technique and its passes.
struct ShaderBinary {
    const uint8_t* m_data = nullptr;
    uint32_t m_technique = 0xFFFFFFFF;
    TArray<ShaderBinaryPass> m_passes;
    TArray<uint32_t> m_words; // the passes' render-state blocks and sampler programs, copied from the block
    uint32_t m_shaderFlags = 0;
    uint32_t m_flipMask = 0;
};

// The block as the core hands it out: {tag, size} and size bytes. True when every offset, count and record
// in it is sound (every target inside the block, and each program's inside its own record; counts within
// their limits; indices within their tables; "TECH" and "PASS" ids; programs with tokens, a pass's pixel
// program a pixel program and its vertex program not one; state blocks that match their masks and set only
// states that have a default). Reads nothing outside the 8 + size bytes.
bool ShaderBinaryCheck(const uint8_t* block);

// Fills shader from a block (may be null): checks it ("Invalid shader data for %u." at Error when it fails),
// chooses the technique and builds its passes, acquiring their programs. On failure, or when no technique
// fits, the shader keeps no data and no passes. slots: the texture-slot table. The block must outlive the
// shader's passes.
void ShaderBinaryCreate(ShaderBinary* shader, uint32_t shaderId, const uint8_t* block, uint32_t shaderFlags,
                        uint32_t flipMask, uint32_t slotCount, const uint32_t* slots,
                        const ShaderBinaryDevice& device, const ShaderBinaryPrograms& programs);
// Releases the passes' programs and empties the shader.
void ShaderBinaryDestroy(ShaderBinary* shader, const ShaderBinaryPrograms& programs);

// The sampler block of a stage below the pass's stage count, and its length in words.
const uint32_t* ShaderBinarySamplerBlock(const ShaderBinary& shader, const ShaderBinaryPass& pass,
                                         uint32_t stage, uint32_t* count);
// The pass's render-state block with its cull mode and, when fogColor is given, that fog colour merged in;
// answers the merged block's length (at most 2 + 64 words). Why merged: set after the block, these states
// would be returned to their defaults by the next application of the same block and sent again; inside it,
// a pass applied twice sends nothing.
uint32_t ShaderBinaryRenderBlock(const ShaderBinary& shader, const ShaderBinaryPass& pass,
                                 const uint32_t* fogColor, uint32_t* merged);
// The anisotropy level of the core's metrics 12 and 19: 16, 8, 4, or 0 when metric 12 is not 1.
uint32_t ShaderBinaryAnisotropy(int32_t metric12, int32_t metric19);
// The fog colour of a pass: black, grey or white by its flags, else the haze colour.
uint32_t ShaderBinaryFogColor(uint32_t passFlags, uint32_t hazeArgb);
// True when stage i of the pass has a projected texture-coordinate word.
bool ShaderBinaryStageProjected(const ShaderBinaryPass& pass, uint32_t stage);
// GL ES 3's fragment-program bits of a pass: a stage whose texture slot's bit is set in the flip mask, and a
// stage with a projected texture-coordinate word.
uint32_t ShaderBinaryFlipBits(const ShaderBinary& shader, const ShaderBinaryPass& pass);
uint32_t ShaderBinaryProjectBits(const ShaderBinaryPass& pass);
