// Dx9Shader.cpp: the shader objects of a context, made on first use of their id and kept until the core
// releases the id, and the plain state the overlay draws with.
#include "Engine/Gr/Dx9/Dx9Shader.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"

#include <iterator>

using namespace IDx9;

// Keeps at most one shader object per id in the context's shaderArray. The constructor enters the
// object there and the destructor clears the entry, so making or deleting a shader is what updates
// its slot. Lookup makes the object on demand, trying compiled programs first and falling back to
// texture stages, and applying or validating goes through that lookup. At teardown the shaders
// must go before the shader cache, since binary ones give their programs back to it.
DxShader::DxShader(CContext* context, uint32_t shaderId) : m_context(context), m_shaderId(shaderId) {
    TArray<DxShader*>& array = context->shaderArray;
    if (shaderId >= array.Count()) ASSERT_TEXT("shaderId < context->shaderArray.Count()");
    if (array[shaderId]) ASSERT_TEXT("!context->shaderArray[shaderId]");
    array[shaderId] = this;
}

DxShader::~DxShader() {
    if (m_context->shaderArray[m_shaderId] != this) ASSERT_TEXT("m_context->shaderArray[m_shaderId] == this");
    m_context->shaderArray[m_shaderId] = nullptr;
}

DxShader* IDx9::IDxShaderGet(CContext* context, uint32_t shaderId) {
    // The table grows with null entries until it covers the id: with 3 entries, id 5 adds three.
    TArray<DxShader*>& array = context->shaderArray;
    while (array.Count() <= shaderId) array.Add(nullptr);
    // A material with programs is drawn by its binary shader; one whose block gives no pass, and every
    // other, by its stages.
    if (!array[shaderId] && g_services.shaderIsBinary && g_services.shaderIsBinary(shaderId)) {
        DxShader* shader = new DxShaderBinary(context, shaderId);
        // Deleting the object without passes empties its entry again, so the test below fails and
        // a stage shader can take the same id.
        if (!shader->GetPassCount()) delete shader;
        if (array[shaderId]) return array[shaderId];
    }
    if (!array[shaderId]) {
        new DxShaderStage(context, shaderId);
        // A binary shader with passes is reported in IDxShaderBinaryCreate, so this call covers
        // the stage shaders.
        g_services.idMarkCreated(context->contextIndex, DDI_SHADER, shaderId);
    }
    if (!array[shaderId]) ASSERT_TEXT("shader");
    return array[shaderId];
}

DxShader* IDx9::IDxShaderApplyPass(CContext* context, uint32_t shaderId, uint32_t pass,
                                   ShaderPassOutputs* out, bool* isLastPass) {
    if (shaderId >= context->shaderArray.Count()) ASSERT_TEXT("shaderId < context->shaderArray.Count()");
    DxShader* shader = IDxShaderGet(context, shaderId);
    const uint32_t passCount = shader->GetPassCount();
    // Leaves before isLastPass is written, and keeps passCount - 1 from wrapping when there are no
    // passes.
    if (!passCount) return nullptr;
    *isLastPass = pass == passCount - 1;
    shader->ApplyPass(pass, out);
    return shader;
}

uint32_t IDx9::IDxShaderValidate(CContext* context, uint32_t shaderId) {
    return IDxShaderGet(context, shaderId)->Validate() ? DDI_STATUS_OK : DDI_STATUS_NOT_POSSIBLE;
}

void IDx9::IDxShaderRelease(CContext* context, uint32_t shaderId) {
    if (shaderId >= context->shaderArray.Count()) return;
    // An entry that is still null makes this a no-op; otherwise the destructor clears the entry,
    // which the next line checks.
    delete context->shaderArray[shaderId];
    if (context->shaderArray[shaderId]) ASSERT_TEXT("context->shaderArray[shaderId] == NULL");
}

void IDx9::IDxShaderDestroyAll(CContext* context) {
    for (unsigned id = 0; id < context->shaderArray.Count(); ++id) delete context->shaderArray[id];
    context->shaderArray.Clear();
    Dx9ShaderCacheDestroy(context->shaderCache);
    context->shaderCache = nullptr;
    context->pixelShader = nullptr; // owned by the cache just freed
}

void IDx9::IDxShaderClearPixelShader(CContext* context) {
    if (!context->pixelShader) return;
    IDX_CHECK(context->device->SetPixelShader(nullptr));
    context->pixelShader = nullptr;
}

void IDx9::IDxShaderPlainState(CContext* context) {
    // A pixel shader left set would override the texture stages set up below.
    IDxShaderClearPixelShader(context);
    // After the mask and a 0 word the values follow in ascending state order: source blend 5
    // (source alpha), destination blend 6 (inverse source alpha), blending on.
    const uint32_t render[] = {
        (1u << D3DRS_SRCBLEND) | (1u << D3DRS_DESTBLEND) | (1u << D3DRS_ALPHABLENDENABLE), 0, 5, 6, 1};
    const uint32_t sampler[] = {(1u << D3DSAMP_MAGFILTER) | (1u << D3DSAMP_MINFILTER), 1, 1};
    // Both operations are 4, modulate; the colour arguments are 2, texture, and 0, diffuse.
    const uint32_t stage[] = {(1u << D3DTSS_COLOROP) | (1u << D3DTSS_COLORARG1) | (1u << D3DTSS_COLORARG2) |
                                  (1u << D3DTSS_ALPHAOP) | (1u << D3DTSS_ALPHAARG1),
                              4,
                              2,
                              0,
                              4,
                              2};
    IDxShaderApplyRenderBlock(context, std::size(render), render);
    IDxShaderApplySamplerBlock(context, 0, std::size(sampler), sampler);
    IDxShaderApplyStageBlock(context, 0, std::size(stage), stage);
}
