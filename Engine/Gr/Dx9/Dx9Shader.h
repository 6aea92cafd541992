// Dx9Shader.h: the Direct3D 9 shader objects, one per DDI shader id in a context: what the draw code asks of
// a shader (its passes, making one current, the key of its vertex program) and the stage shader that draws
// the materials that carry no programs.
#pragma once

#include "Engine/Gr/DdiShaderCache.h"
#include "Engine/Gr/DdiShaderState.h"
#include "Engine/Gr/Dx9/Dx9Local.h"

namespace IDx9 {

class DxShader {
public:
    // Enters the object in the context's shaderArray (the entry must be empty).
    DxShader(CContext* context, uint32_t shaderId);
    virtual ~DxShader(); // clears its shaderArray entry
    DxShader(const DxShader&) = delete;
    DxShader& operator=(const DxShader&) = delete;
    virtual uint32_t ApplyPass(uint32_t pass, ShaderPassOutputs* out) = 0;
    virtual uint32_t GetPassCount() = 0; // 0: the shader cannot be drawn
    virtual void GetKeyInfo(uint32_t pass, ShaderKeyInfo* out) = 0;
    virtual uint32_t Validate() = 0;

protected:
    CContext* m_context;
    uint32_t m_shaderId;
};

// Dx9ShaderStage.cpp: a shader drawn by the fixed-function texture stages, compiled from the core's records.
class DxShaderStage final : public DxShader {
public:
    DxShaderStage(CContext* context, uint32_t shaderId);
    uint32_t ApplyPass(uint32_t pass, ShaderPassOutputs* out) override;
    uint32_t GetPassCount() override { return m_passes.passCount; }
    void GetKeyInfo(uint32_t pass, ShaderKeyInfo* out) override;
    uint32_t Validate() override { return m_passes.passCount != 0; }

private:
    ShaderStagePasses m_passes = {};
};

// Dx9ShaderBinary.cpp: a shader that runs the compiled programs of its material's "DX9S" block; made only
// when the block gives it passes.
class DxShaderBinary final : public DxShader {
public:
    DxShaderBinary(CContext* context, uint32_t shaderId);
    ~DxShaderBinary() override; // gives the passes' programs back to the shader cache
    uint32_t ApplyPass(uint32_t pass, ShaderPassOutputs* out) override;
    uint32_t GetPassCount() override { return m_binary.m_passes.Count(); }
    void GetKeyInfo(uint32_t pass, ShaderKeyInfo* out) override;
    uint32_t Validate() override { return m_binary.m_technique != 0xFFFFFFFF; }

private:
    ShaderBinary m_binary;
};
// The device's shader cache as a binary shader's passes acquire and release their programs.
ShaderBinaryPrograms IDxShaderBinaryPrograms(CContext* context);

// Dx9Shader.cpp.
// The shader object of an id, made on first use; never null.
DxShader* IDxShaderGet(CContext* context, uint32_t shaderId);
// Makes pass current for the draw code: null when the shader has no pass to draw; isLastPass tells whether
// pass is its last. The id must lie inside shaderArray.
DxShader* IDxShaderApplyPass(CContext* context, uint32_t shaderId, uint32_t pass, ShaderPassOutputs* out,
                             bool* isLastPass);
uint32_t IDxShaderValidate(CContext* context, uint32_t shaderId); // 0, or 7 when the shader cannot be drawn
void IDxShaderRelease(CContext* context, uint32_t shaderId);      // ids beyond the array are ignored
void IDxShaderDestroyAll(CContext* context);
// Returns the device to its texture stages when a pixel shader is set.
void IDxShaderClearPixelShader(CContext* context);
// The state the overlay draws with: alpha blending, point sampling, texture times vertex colour.
void IDxShaderPlainState(CContext* context);

// Dx9ShaderCache.cpp: the shader cache of a device (Engine/Gr's DdiShaderCache.h on device shaders).
struct Dx9ShaderCache;
Dx9ShaderCache* Dx9ShaderCacheCreate(CPlatD3d9Device* device);
void Dx9ShaderCacheDestroy(Dx9ShaderCache* cache); // null is ignored
// The id of a material's program record; SHADER_DATA_NONE, with an Error line, for a malformed one.
uint32_t Dx9ShaderCacheAcquireData(Dx9ShaderCache* cache, const void* program);
void Dx9ShaderCacheReleaseData(Dx9ShaderCache* cache, uint32_t id);
// Null when the device refused the program.
CPlatD3d9Shader* Dx9ShaderCacheGetPixelShader(Dx9ShaderCache* cache, const TArray<uint32_t>** constMap,
                                              uint32_t id);
// entry->shader (a CPlatD3d9Shader) is 0 when no program could be made for the key.
void Dx9ShaderCacheGetVertexShader(Dx9ShaderCache* cache, VertexShaderEntry** entry, uint32_t vertexShaderId,
                                   uint32_t shaderFlags, uint32_t vertexFormat, uint32_t texGenCount,
                                   const uint32_t* texGen, uint32_t boneCount);

} // namespace IDx9
