// Dx9ShaderCache.cpp: the Direct3D 9 shader cache: Engine/Gr's shared cache with the device's vertex and
// pixel shaders behind it.
#include "Engine/Gr/Dx9/Dx9Shader.h"

#include "Base/Rtl/Log.h"

using namespace IDx9;

// Connects the shared shader cache to a Direct3D 9 device: the core does the bookkeeping and calls
// back through these hooks to generate, create and release shaders, while the free functions below
// forward to it. Device shaders cross that boundary as DdiDeviceShader values cast from pointers,
// with 0 meaning that there is none.
struct IDx9::Dx9ShaderCache final : CDdiShaderCacheHooks {
    explicit Dx9ShaderCache(CPlatD3d9Device* device) : device(device), core(this) {}

    DdiDeviceShader CreatePixel(const ShaderProgram& program, uint32_t, uint32_t) override {
        // A refused pixel shader leaves the pass without one: it draws through the texture stages.
        CPlatD3d9Shader* shader = nullptr;
        // The result code is dropped; a shader pointer that is still null comes back as 0, and
        // DxShaderBinary::ApplyPass then sets no pixel shader.
        device->CreatePixelShader(program.tokens, &shader);
        return (DdiDeviceShader)shader;
    }
    DdiDeviceShader CreateVertex(const ShaderProgram& program, uint32_t, uint32_t id) override {
        CPlatD3d9Shader* shader = nullptr;
        const int32_t result = device->CreateVertexShader(program.tokens, &shader);
        if (PlatD3dFailed(result)) {
            // A material's program the device refuses: its draws are skipped.
            LogMsg(LOG_ERROR, "Dx9ShaderCache: the device refused vertex program %u, result 0x%x", id,
                   (unsigned)result);
            return 0;
        }
        return (DdiDeviceShader)shader;
    }
    bool Generate(TArray<uint32_t>* tokens, TArray<uint32_t>* constMap, uint32_t shaderFlags, uint32_t fvf,
                  uint32_t texGenCount, const uint32_t* texGen, uint32_t boneCount) override {
        return IDxShaderGenVertex(tokens, constMap, shaderFlags, fvf, texGenCount, texGen, boneCount);
    }
    // Unlike in CreateVertex, a refusal here is not logged; it shows only as the 0 returned.
    DdiDeviceShader CreateGenerated(const TArray<uint32_t>& tokens, const TArray<uint32_t>&,
                                    uint32_t) override {
        CPlatD3d9Shader* shader = nullptr;
        if (PlatD3dFailed(device->CreateVertexShader(tokens.Ptr(), &shader))) return 0;
        return (DdiDeviceShader)shader;
    }
    // Calls through the pointer without a check, so 0 must not be passed.
    void Release(DdiDeviceShader shader) override { ((CPlatD3d9Shader*)shader)->Release(); }
    uint32_t MaterialConstant(const char* name, uint32_t registers) override {
        return g_services.matConstGetId(name, registers);
    }

    // Held without a reference of its own, so the device must stay alive while shaders can still
    // be created.
    CPlatD3d9Device* device;
    CDdiShaderCache core;
};

Dx9ShaderCache* IDx9::Dx9ShaderCacheCreate(CPlatD3d9Device* device) {
    return new Dx9ShaderCache(device);
}

void IDx9::Dx9ShaderCacheDestroy(Dx9ShaderCache* cache) {
    delete cache;
}

uint32_t IDx9::Dx9ShaderCacheAcquireData(Dx9ShaderCache* cache, const void* program) {
    return cache->core.AcquireData(program);
}

void IDx9::Dx9ShaderCacheReleaseData(Dx9ShaderCache* cache, uint32_t id) {
    cache->core.ReleaseData(id);
}

CPlatD3d9Shader* IDx9::Dx9ShaderCacheGetPixelShader(Dx9ShaderCache* cache, const TArray<uint32_t>** constMap,
                                                    uint32_t id) {
    // The core's two further arguments stay 0 for Direct3D 9, and the cast undoes the one made in
    // CreatePixel.
    return (CPlatD3d9Shader*)cache->core.GetPixelShader(constMap, id, 0, 0);
}

// Hands out the core's entry and not the shader itself, so a caller must test entry->shader for 0
// before drawing.
void IDx9::Dx9ShaderCacheGetVertexShader(Dx9ShaderCache* cache, VertexShaderEntry** entry,
                                         uint32_t vertexShaderId, uint32_t shaderFlags, uint32_t vertexFormat,
                                         uint32_t texGenCount, const uint32_t* texGen, uint32_t boneCount) {
    *entry = cache->core.GetVertexShader(vertexShaderId, shaderFlags, vertexFormat, texGenCount, texGen,
                                         boneCount);
}
