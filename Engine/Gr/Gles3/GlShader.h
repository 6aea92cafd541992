// GlShader.h: the GL ES 3 shader objects, one per DDI shader id in a context: what the draw code asks of a
// shader (its passes, making one current, its samplers, the key of its vertex program, the linked program of
// a pass), the stage shader, and the Direct3D 9 state vocabulary translated into GL calls and the fragment
// programs' uniform block.
#pragma once

#include "Engine/Gr/DdiShaderCache.h"
#include "Engine/Gr/DdiShaderState.h"
#include "Engine/Gr/Gles3/Gles3Local.h"

namespace IGles3 {

// A linked program of one (fragment, vertex) pair, with the uniform values last given to each side, by
// location.
struct GlProgram {
    GLuint fragment, vertex;
    GLuint program; // the cache's default program when the pair does not link
    float pixelUniforms[256][4];
    float vertexUniforms[256][4];
    // The built-in constants' uniform locations (location | vec4 count << 16, 0xFFFFFFFF unused), asked of
    // GL by name once: the vertex program, and with it its constant map, is fixed for the program.
    uint32_t locations[SC_BUILTIN_COUNT];
    bool located;
    GLint halfPixelLocation; // -1: the vertex program has no grHalfPixel
    float halfPixel[2];      // what the program's grHalfPixel holds
    CHashLink link;
};

class GlShader {
public:
    // Enters the object in the context's shaderArray (the entry must be empty).
    GlShader(CContext* context, uint32_t shaderId);
    virtual ~GlShader(); // clears its entry and deletes its linked programs
    GlShader(const GlShader&) = delete;
    GlShader& operator=(const GlShader&) = delete;
    virtual uint32_t ApplyPass(uint32_t pass, ShaderPassOutputs* out) = 0;
    virtual uint32_t GetPassCount() = 0; // 0: the shader cannot be drawn
    // The pass's pixel-program id (0xFFFFFFFF when generated) and its number of samplers.
    virtual void GetStageCount(uint32_t pass, uint32_t* pixelProgramId, uint32_t* samplerCount) = 0;
    virtual void GetKeyInfo(uint32_t pass, ShaderKeyInfo* out) = 0;
    virtual uint32_t Validate() = 0;
    // The linked program of the pair, linked on first use and made current with its samplers bound.
    GlProgram* GetProgram(uint32_t pass, GLuint vertex, GLuint fragment);

protected:
    CContext* m_context;
    uint32_t m_shaderId;
    THashTable<GlProgram> m_programs;
};

// GlShaderStage.cpp: a shader drawn by fixed-function texture stages, compiled from the core's records; its
// stages become a generated fragment program.
class GlShaderStage final : public GlShader {
public:
    GlShaderStage(CContext* context, uint32_t shaderId);
    uint32_t ApplyPass(uint32_t pass, ShaderPassOutputs* out) override;
    uint32_t GetPassCount() override { return m_passes.passCount; }
    void GetStageCount(uint32_t pass, uint32_t* pixelProgramId, uint32_t* samplerCount) override;
    void GetKeyInfo(uint32_t pass, ShaderKeyInfo* out) override;
    uint32_t Validate() override { return m_passes.passCount != 0; }

private:
    ShaderStagePasses m_passes = {};
};

// GlShaderBinary.cpp: a shader that runs the compiled programs of its material's "DX9S" block, translated;
// made only when the block gives it passes.
class GlShaderBinary final : public GlShader {
public:
    GlShaderBinary(CContext* context, uint32_t shaderId);
    ~GlShaderBinary() override; // gives the passes' programs back to the shader cache
    uint32_t ApplyPass(uint32_t pass, ShaderPassOutputs* out) override;
    uint32_t GetPassCount() override { return m_binary.m_passes.Count(); }
    void GetStageCount(uint32_t pass, uint32_t* pixelProgramId, uint32_t* samplerCount) override;
    void GetKeyInfo(uint32_t pass, ShaderKeyInfo* out) override;
    uint32_t Validate() override { return m_binary.m_technique != 0xFFFFFFFF; }

private:
    ShaderBinary m_binary;
};
// The context's shader cache as a binary shader's passes acquire and release their programs.
ShaderBinaryPrograms IGlShaderBinaryPrograms(CContext* context);

// GlShader.cpp.
GlShader* IGlShaderGet(CContext* context, uint32_t shaderId); // made on first use; never null
// Makes pass current for the draw code: null when the shader has no pass to draw. The id must lie inside
// shaderArray.
GlShader* IGlShaderApplyPass(CContext* context, uint32_t shaderId, uint32_t pass, ShaderPassOutputs* out,
                             bool* isLastPass);
uint32_t IGlShaderValidate(CContext* context, uint32_t shaderId); // 0, or 7 when the shader cannot be drawn
void IGlShaderRelease(CContext* context, uint32_t shaderId);      // ids beyond the array are ignored
// Every shader object, the shader cache, the sampler objects and the uniform buffer.
void IGlShaderDestroyAll(CContext* context);

// GlShaderState.cpp: states translated into GL calls through stateCache. A block whose length does not match
// its masks, a stage or state beyond the tables, or a state without a translation: false with an Error line
// and nothing sent.
bool IGlShaderApplyRenderBlock(CContext* context, uint32_t count, const uint32_t* words);
bool IGlShaderApplySamplerBlock(CContext* context, uint32_t stage, uint32_t count, const uint32_t* words);
bool IGlShaderSetRenderState(CContext* context, uint32_t state, uint32_t value);
// Sends the uniform block when something in it changed since it was last sent.
void IGlShaderUploadFragment(CContext* context);
// Forgets the caches and gives the device every state that has a default, the uniform buffer and the
// sampler objects (with the GL context current, after the surface is made).
void IGlShaderResetState(CContext* context);

// GlShaderCache.cpp: the stage programs, the material and generated programs (Engine/Gr's DdiShaderCache.h
// on GL shader objects) and the magenta defaults.
struct GlShaderCache final : CDdiShaderCacheHooks {
    explicit GlShaderCache(CContext* context);
    DdiDeviceShader CreatePixel(const ShaderProgram& program, uint32_t flipMask,
                                uint32_t projectionMask) override;
    DdiDeviceShader CreateVertex(const ShaderProgram& program, uint32_t vertexFormat, uint32_t id) override;
    bool Generate(TArray<uint32_t>* tokens, TArray<uint32_t>* constMap, uint32_t shaderFlags, uint32_t fvf,
                  uint32_t texGenCount, const uint32_t* texGen, uint32_t boneCount) override;
    DdiDeviceShader CreateGenerated(const TArray<uint32_t>& tokens, const TArray<uint32_t>& constMap,
                                    uint32_t vertexFormat) override;
    void Release(DdiDeviceShader shader) override;
    uint32_t MaterialConstant(const char* name, uint32_t registers) override;

    CContext* context;
    THashTable<GlStageShader> stageTable;
    GLuint defaultFragment = 0, defaultVertex = 0, defaultProgram = 0; // made on first use
    CDdiShaderCache* core = nullptr;                                   // made after the hooks it calls
};
// The id of a material's program record; SHADER_DATA_NONE, with an Error line, for a malformed one.
uint32_t GlShaderCacheAcquireData(GlShaderCache* cache, const void* program);
void GlShaderCacheReleaseData(GlShaderCache* cache, uint32_t id);
// The fragment shader of a pixel program (the default one when it does not translate or compile).
GLuint GlShaderCacheGetPixelShader(GlShaderCache* cache, const TArray<uint32_t>** constMap, uint32_t id,
                                   uint32_t flipMask, uint32_t projectionMask);
// entry->shader (a GL shader name) is 0 only for a generated key that no lowering could make.
void GlShaderCacheGetVertexShader(GlShaderCache* cache, VertexShaderEntry** entry, uint32_t vertexShaderId,
                                  uint32_t shaderFlags, uint32_t vertexFormat, uint32_t texGenCount,
                                  const uint32_t* texGen, uint32_t boneCount);

} // namespace IGles3
