// GlShaderCache.cpp: the GL ES 3 shader cache's fragment programs of fixed-function stage passes, and the
// magenta default shaders that draw whatever fails to translate or compile, so that the failure shows.
#include "Engine/Gr/Gles3/GlShader.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Hash.h"
#include "Base/Rtl/Log.h"

#include <cstring>

using namespace IGles3;

namespace {

// Needs no inputs or uniforms, so it can stand in for a fragment program whatever the pass
// supplies.
const char DEFAULT_FRAGMENT[] =
    "#version 300 es\nprecision highp float;\nout vec4 fragColor;\nvoid main () {\n"
    "  fragColor = vec4(1.0, 0.0, 1.0, 1.0);\n}\n";
// Reads location 0 alone, which IGlFvfBind enables for every vertex format, and passes the
// position on untransformed.
const char DEFAULT_VERTEX[] =
    "#version 300 es\nprecision highp float;\nlayout(location = 0) in vec3 a_position;\n"
    "void main () {\n  gl_Position = vec4(a_position, 1.0);\n}\n";

// Bytes of the n words, then of the four key words, low byte first.
uint32_t StageHash(const uint32_t key[4], uint32_t count, const uint32_t* words) {
    // Each word is fed in by shifts, so the result does not depend on the machine's byte order:
    // 0x11223344 goes in as 0x44, 0x33, 0x22, 0x11.
    uint32_t h = HASH_DATA_SEED;
    auto mix = [&h](uint32_t word) {
        for (unsigned i = 0; i < 4; ++i) h = HashStep(h, (uint8_t)(word >> (8 * i)));
    };
    for (uint32_t i = 0; i < count; ++i) mix(words[i]);
    for (unsigned i = 0; i < 4; ++i) mix(key[i]);
    return h;
}

} // namespace

// Sets up the stage table only; core stays null until GlShaderCacheCreate attaches it, and the
// functions that forward to core need it.
GlShaderCache::GlShaderCache(CContext* context) : context(context) {
    stageTable.Initialize(offsetof(GlStageShader, link), 8);
}

DdiDeviceShader GlShaderCache::CreatePixel(const ShaderProgram& program, uint32_t flipMask,
                                           uint32_t projectionMask) {
    const GLuint shader =
        GlShaderGlslTranslatePixel(context, program.tokens, program.tokenCount, program.constantCount,
                                   program.names.Ptr(), program.registerWords, flipMask, projectionMask);
    // The result may be the shared default instead of a shader of its own, which is why Release
    // compares names before deleting.
    return shader ? shader : GlShaderCacheGetDefaultFragment(this);
}

// Falls back like CreatePixel, but logs the program's id first, so the magenta geometry can be
// traced to its program.
DdiDeviceShader GlShaderCache::CreateVertex(const ShaderProgram& program, uint32_t vertexFormat,
                                            uint32_t id) {
    const GLuint shader =
        GlShaderGlslTranslateVertex(context, program.tokens, program.tokenCount, program.constantCount,
                                    program.names.Ptr(), program.registerWords, vertexFormat);
    if (shader) return shader;
    LogMsg(LOG_ERROR, "Failed to transpile vertex shader %u, using default", id);
    return GlShaderCacheGetDefaultVertex(this);
}

bool GlShaderCache::Generate(TArray<uint32_t>* tokens, TArray<uint32_t>* constMap, uint32_t shaderFlags,
                             uint32_t fvf, uint32_t texGenCount, const uint32_t* texGen, uint32_t boneCount) {
    return IGlShaderGenVertex(tokens, constMap, shaderFlags, fvf, texGenCount, texGen, boneCount);
}

// Splits the constant map into the two parallel arrays the translator takes. A failed translation
// returns 0 here, with no default put in its place, unlike CreateVertex.
DdiDeviceShader GlShaderCache::CreateGenerated(const TArray<uint32_t>& tokens,
                                               const TArray<uint32_t>& constMap, uint32_t vertexFormat) {
    TArray<const char*> names;
    TArray<uint32_t> words;
    // The map is a flat list of pairs, a constant's id and then its register word: {5, 4, 9, 1}
    // gives the names of 5 and 9 with the words 4 and 1. The i + 1 test keeps an odd last word
    // from being read as a pair.
    for (unsigned i = 0; i + 1 < constMap.Count(); i += 2) {
        names.Add(ShaderConstName(constMap[i]));
        words.Add(constMap[i + 1]);
    }
    return GlShaderGlslTranslateVertex(context, tokens.Ptr(), tokens.Count(), names.Count(), names.Ptr(),
                                       words.Ptr(), vertexFormat);
}

void GlShaderCache::Release(DdiDeviceShader shader) {
    // The defaults are shared by everything that fell back to them; the cache deletes them last.
    if (shader != defaultFragment && shader != defaultVertex) g_glApi.glDeleteShader((GLuint)shader);
}

uint32_t GlShaderCache::MaterialConstant(const char* name, uint32_t registers) {
    return g_services.matConstGetId(name, registers);
}

// Pair this with GlShaderCacheDestroy, not a plain delete: the struct has no destructor that frees
// core, the stage records or the GL objects.
GlShaderCache* IGles3::GlShaderCacheCreate(CContext* context) {
    GlShaderCache* cache = new GlShaderCache(context);
    cache->core = new CDdiShaderCache(cache);
    return cache;
}

uint32_t IGles3::GlShaderCacheAcquireData(GlShaderCache* cache, const void* program) {
    return cache->core->AcquireData(program);
}

void IGles3::GlShaderCacheReleaseData(GlShaderCache* cache, uint32_t id) {
    cache->core->ReleaseData(id);
}

GLuint IGles3::GlShaderCacheGetPixelShader(GlShaderCache* cache, const TArray<uint32_t>** constMap,
                                           uint32_t id, uint32_t flipMask, uint32_t projectionMask) {
    return (GLuint)cache->core->GetPixelShader(constMap, id, flipMask, projectionMask);
}

void IGles3::GlShaderCacheGetVertexShader(GlShaderCache* cache, VertexShaderEntry** entry,
                                          uint32_t vertexShaderId, uint32_t shaderFlags,
                                          uint32_t vertexFormat, uint32_t texGenCount, const uint32_t* texGen,
                                          uint32_t boneCount) {
    *entry = cache->core->GetVertexShader(vertexShaderId, shaderFlags, vertexFormat, texGenCount, texGen,
                                          boneCount);
}

void IGles3::GlShaderCacheDestroy(GlShaderCache* cache) {
    if (!cache) return;
    // The core was built on this object's hooks, so it goes while the object and the default names
    // that Release compares are still valid.
    delete cache->core;
    while (GlStageShader* record = cache->stageTable.Head()) {
        cache->stageTable.Unlink(record);
        // Several records can hold the default fragment shader after failed compiles; deleting it
        // here would delete the name repeatedly, so it is left for the end.
        if (record->shader != cache->defaultFragment) g_glApi.glDeleteShader(record->shader);
        delete record;
    }
    // A zero name means that default was never needed. By now no stage record is left that refers
    // to them.
    if (cache->defaultProgram) g_glApi.glDeleteProgram(cache->defaultProgram);
    if (cache->defaultFragment) g_glApi.glDeleteShader(cache->defaultFragment);
    if (cache->defaultVertex) g_glApi.glDeleteShader(cache->defaultVertex);
    delete cache;
}

GLuint IGles3::GlShaderCacheGetDefaultFragment(GlShaderCache* cache) {
    if (!cache->defaultFragment) {
        // The length counts the terminating zero, as the text has always been handed over.
        cache->defaultFragment =
            GlShaderCompile(GL_FRAGMENT_SHADER, sizeof DEFAULT_FRAGMENT, DEFAULT_FRAGMENT);
        // Nothing is left to fall back on if the default itself fails, so this is asserted instead
        // of handled.
        if (!cache->defaultFragment) ASSERT_TEXT("GL ES 3.0 default fragment shader compilation failed");
    }
    return cache->defaultFragment;
}

GLuint IGles3::GlShaderCacheGetDefaultVertex(GlShaderCache* cache) {
    if (!cache->defaultVertex) {
        // As with the fragment text, sizeof includes the terminating zero in the length.
        cache->defaultVertex = GlShaderCompile(GL_VERTEX_SHADER, sizeof DEFAULT_VERTEX, DEFAULT_VERTEX);
        if (!cache->defaultVertex) ASSERT_TEXT("GL ES 3.0 default vertex shader compilation failed");
    }
    return cache->defaultVertex;
}

// Takes the place of a pair that does not link in GlShader::GetProgram. Asking for it also makes
// both default shaders if they do not exist yet.
GLuint IGles3::GlShaderCacheGetDefaultProgram(GlShaderCache* cache) {
    if (!cache->defaultProgram) {
        cache->defaultProgram =
            GlProgramLink(GlShaderCacheGetDefaultVertex(cache), GlShaderCacheGetDefaultFragment(cache));
        if (!cache->defaultProgram) ASSERT_TEXT("GL ES 3.0 default program link failed");
    }
    return cache->defaultProgram;
}

// Finds or compiles the fragment shader of one stage pass. The cache keeps ownership of the
// returned name until GlShaderCacheDestroy, so callers must not delete it.
GLuint IGles3::GlShaderCacheGetStageShader(GlShaderCache* cache, uint32_t w0, uint32_t w1, uint32_t w2,
                                           uint32_t w3, uint32_t count, const uint32_t* words) {
    const uint32_t key[4] = {w0, w1, w2, w3};
    // The hash only narrows the search; a hit needs equal key words, an equal count and equal
    // words. With a count of 0 the block is not compared, so words is not read.
    const uint32_t hash = StageHash(key, count, words);
    // The key words take part in the match too: equal blocks under other masks make another program.
    for (GlStageShader* record = cache->stageTable.FindHash(hash); record;
         record = cache->stageTable.FindHashNext(record))
        if (!memcmp(record->key, key, sizeof key) && record->words.size() == count &&
            (!count || !memcmp(record->words.data(), words, count * sizeof(uint32_t))))
            return record->shader;
    GLuint shader = GlShaderStageProgramCompile(w0, w1, w2, count, words);
    // The default is stored under this key like a real result, so a block that does not compile is
    // tried and logged once, not at each draw.
    if (!shader) {
        LogMsg(LOG_ERROR,
               "GlShaderCacheGetStageShader: the stage program does not compile, drawing the default");
        shader = GlShaderCacheGetDefaultFragment(cache);
    }
    GlStageShader* record = new GlStageShader;
    memcpy(record->key, key, sizeof key);
    // The record keeps its own copy of the words, so the caller's array need not outlive the call.
    record->words.assign(words, words + count);
    record->shader = shader;
    cache->stageTable.Add(record, hash);
    return shader;
}
