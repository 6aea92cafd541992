// GlShader.cpp: the shader objects of a context, made on first use of their id and kept until the core
// releases the id, and the programs linked for their passes.
#include "Engine/Gr/Gles3/GlShader.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"

#include <cstdio>
#include <cstring>

using namespace IGles3;

// The object enters itself in shaderArray, so code that creates one finds it there and need not
// keep the pointer from new.
GlShader::GlShader(CContext* context, uint32_t shaderId) : m_context(context), m_shaderId(shaderId) {
    TArray<GlShader*>& array = context->shaderArray;
    if (shaderId >= array.Count()) ASSERT_TEXT("shaderId < context->shaderArray.Count()");
    if (array[shaderId]) ASSERT_TEXT("!context->shaderArray[shaderId]");
    array[shaderId] = this;
    m_programs.Initialize(offsetof(GlProgram, link), 8);
}

GlShader::~GlShader() {
    if (m_context->shaderArray[m_shaderId] != this) ASSERT_TEXT("m_context->shaderArray[m_shaderId] == this");
    m_context->shaderArray[m_shaderId] = nullptr;
    // Records whose pair did not link carry the cache's default program. That name is shared
    // between shaders and belongs to the cache, so it must survive this loop.
    const GLuint shared = m_context->shaderCache ? m_context->shaderCache->defaultProgram : 0;
    while (GlProgram* program = m_programs.Head()) {
        m_programs.Unlink(program);
        if (program->program != shared) g_glApi.glDeleteProgram(program->program);
        // A stale pointer here could equal the address of a later record, and GetProgram would
        // then skip a glUseProgram that is needed.
        if (m_context->currentProgram == program) m_context->currentProgram = nullptr;
        delete program;
    }
}

// Looks the pair up and links it on a miss; either way the result is the current program on
// return. The pass matters only on a miss, where it tells how many samplers to set.
GlProgram* GlShader::GetProgram(uint32_t pass, GLuint vertex, GLuint fragment) {
    // The vertex name fills the high half: vertex 5 and fragment 3 give 0x0000000500000003.
    // Different pairs can share a hash, so both names are compared below.
    const uint32_t hash = HashKey8((uint64_t)vertex << 32 | fragment);
    for (GlProgram* found = m_programs.FindHash(hash); found; found = m_programs.FindHashNext(found))
        if (found->fragment == fragment && found->vertex == vertex) {
            if (m_context->currentProgram != found) {
                g_glApi.glUseProgram(found->program);
                m_context->currentProgram = found;
            }
            return found;
        }
    GLuint name = GlProgramLink(vertex, fragment);
    if (!name) name = GlShaderCacheGetDefaultProgram(m_context->shaderCache);
    // The braces zero the record, which agrees with the zero uniforms of a newly linked program
    // and leaves located false.
    GlProgram* program = new GlProgram{};
    program->fragment = fragment;
    program->vertex = vertex;
    program->program = name;
    m_programs.Add(program, hash);
    m_context->currentProgram = program;
    // glUniform1i writes to the program in use, so this must come before the sampler setup.
    g_glApi.glUseProgram(name);
    uint32_t pixelProgramId = 0, samplers = 0;
    GetStageCount(pass, &pixelProgramId, &samplers);
    // Sampler i reads texture unit i, so s_tex2 gets unit 2. A uniform the program does not use
    // has location -1 and is skipped. Sampler uniforms are program state, so setting them once is
    // enough.
    for (uint32_t i = 0; i < samplers; ++i) {
        char uniform[16];
        snprintf(uniform, sizeof uniform, "s_tex%u", i);
        const GLint location = g_glApi.glGetUniformLocation(name, uniform);
        if (location >= 0) g_glApi.glUniform1i(location, (GLint)i);
    }
    const GLint depth = g_glApi.glGetUniformLocation(name, "s_fragmentDepth");
    // Unit 8 lies just past the eight units, 0 to 7, that the context's sampler objects cover.
    if (depth >= 0) g_glApi.glUniform1i(depth, 8);
    const GLuint block = g_glApi.glGetUniformBlockIndex(name, "GlFragmentRenderState");
    if (block != GL_INVALID_INDEX) g_glApi.glUniformBlockBinding(name, block, 0);
    // GL starts the uniform at zero, which the draw code brings up to date before every draw.
    program->halfPixelLocation = g_glApi.glGetUniformLocation(name, "grHalfPixel");
    return program;
}

// Grows the array with empty entries up to the id, then fills the entry on first use. The choice
// between binary and stages holds until the shader is released, since a filled entry is returned
// as it is.
GlShader* IGles3::IGlShaderGet(CContext* context, uint32_t shaderId) {
    TArray<GlShader*>& array = context->shaderArray;
    while (array.Count() <= shaderId) array.Add(nullptr);
    // A material with programs is drawn by its binary shader; one whose block gives no pass, and every
    // other, by its stages.
    if (!array[shaderId] && g_services.shaderIsBinary && g_services.shaderIsBinary(shaderId)) {
        GlShader* shader = new GlShaderBinary(context, shaderId);
        // The destructor empties the entry again, which is what lets the stage shader below take
        // the same id.
        if (!shader->GetPassCount()) delete shader;
        if (array[shaderId]) return array[shaderId];
    }
    if (!array[shaderId]) {
        new GlShaderStage(context, shaderId);
        g_services.idMarkCreated(context->contextIndex, DDI_SHADER, shaderId);
    }
    if (!array[shaderId]) ASSERT_TEXT("shader");
    return array[shaderId];
}

GlShader* IGles3::IGlShaderApplyPass(CContext* context, uint32_t shaderId, uint32_t pass,
                                     ShaderPassOutputs* out, bool* isLastPass) {
    if (shaderId >= context->shaderArray.Count()) ASSERT_TEXT("shaderId < context->shaderArray.Count()");
    GlShader* shader = IGlShaderGet(context, shaderId);
    const uint32_t passCount = shader->GetPassCount();
    // On this path neither out nor isLastPass is written, so the caller must test the result
    // before reading them. Otherwise the last pass of three is pass 2.
    if (!passCount) return nullptr;
    *isLastPass = pass == passCount - 1;
    shader->ApplyPass(pass, out);
    return shader;
}

uint32_t IGles3::IGlShaderValidate(CContext* context, uint32_t shaderId) {
    return IGlShaderGet(context, shaderId)->Validate() ? DDI_STATUS_OK : DDI_STATUS_NOT_POSSIBLE;
}

void IGles3::IGlShaderRelease(CContext* context, uint32_t shaderId) {
    if (shaderId >= context->shaderArray.Count()) return;
    // An id that was never used holds null, which delete accepts. For a live shader the destructor
    // clears the entry, as the next line checks.
    delete context->shaderArray[shaderId];
    if (context->shaderArray[shaderId]) ASSERT_TEXT("context->shaderArray[shaderId] == NULL");
}

void IGles3::IGlShaderDestroyAll(CContext* context) {
    // Shaders go before the cache: their destructors read its default program, and binary shaders
    // give their programs back to it. The array must also still have its entries, because each
    // destructor clears its own.
    for (unsigned id = 0; id < context->shaderArray.Count(); ++id) delete context->shaderArray[id];
    context->shaderArray.Clear();
    context->currentProgram = nullptr;
    GlShaderCacheDestroy(context->shaderCache);
    context->shaderCache = nullptr;
    GlStateCache& cache = context->stateCache;
    // The first name stands for all eight, which are deleted together.
    if (cache.samplers[0]) g_glApi.glDeleteSamplers(8, cache.samplers);
    if (cache.depthSampler) g_glApi.glDeleteSamplers(1, &cache.depthSampler);
    if (cache.uniformBuffer) g_glApi.glDeleteBuffers(1, &cache.uniformBuffer);
    if (cache.wireIndices) g_glApi.glDeleteBuffers(1, &cache.wireIndices);
    // Forgets the deleted names along with the cached state, so a second call finds nothing to
    // delete.
    cache = GlStateCache{};
}
