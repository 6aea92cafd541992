// GlShaderCacheTest.cpp: material and generated programs through the GL ES 3 shader cache on Mesa: translated
// and compiled once per id or key, the magenta defaults for what does not translate, and the defaults kept
// when the records that used them are released.
#include "Engine/Gr/Gles3/GlShader.h"
#include "Engine/Gr/Gles3/Tests/GlTestSupport.h"
#include "Engine/Gr/GrFvf.h"
#include "Engine/Gr/Tests/DdiProgramRecord.h"

#include <dlfcn.h>

namespace {

// Each test wraps a hand-written token array in a DdiProgramRecord, trades it for an id with
// Acquire and then asks the cache for the shader of that id; generated programs go by their key
// instead, under the id 0xFFFFFFFF. The fixture must bring up the device first, because the cache
// hangs off its context. Results are judged by comparing GL names and entry pointers, and
// glIsShader tells which names outlive the release of an id.
const std::vector<uint32_t> VERTEX = {0xFFFE0101,     SHADER_OP_DCL, 0x80000000, 0x900F0000,
                                      SHADER_OP_M4X4, 0xC00F0000,    0x90E40000, 0xA0E40000,
                                      SHADER_OP_MOV,  0xE00F0000,    0x90E40000, SHADER_END};
// tex t0, then mov r0, t0: in model 1.1 r0 is also the colour the program outputs.
const std::vector<uint32_t> PIXEL = {0xFFFF0101, SHADER_OP_TEX, 0xB00F0000, SHADER_OP_MOV,
                                     0x800F0000, 0xB0E40000,    SHADER_END};
// Opcodes without a GLSL form: the text carries an error and does not compile.
const std::vector<uint32_t> VERTEX_LIT = {0xFFFE0101, SHADER_OP_LIT, 0x800F0000, 0xA0E40000, SHADER_END};
// 0x77 is refused by the translator itself, while LIT gives text with an #error line that only the
// compiler rejects, so the two reach the default by different routes.
const std::vector<uint32_t> PIXEL_UNKNOWN = {0xFFFF0101, 0x77, SHADER_END};

class GlShaderCacheMesa : public GlDeviceFixture {
protected:
    void SetUp() override {
        GlDeviceFixture::SetUp();
        // Has to succeed before m_context->shaderCache is read below.
        ASSERT_EQ(Update(0x2b8d), DDI_STATUS_OK);
        // RTLD_NOLOAD gives a handle only if the library is already in the process, so glIsShader
        // comes from the copy the device runs on. The handle still adds a reference, which
        // TearDown drops.
        m_gles = dlopen("libGLESv2.so.2", RTLD_NOW | RTLD_NOLOAD);
        ASSERT_TRUE(m_gles);
        m_cache = m_context->shaderCache;
        ASSERT_TRUE(m_cache);
        // Each constant name gets id 0, so a record that names grWorldViewProj needs no material
        // system behind it.
        IGles3::g_services.matConstGetId = [](const char*, uint32_t) -> uint32_t { return 0; };
    }
    void TearDown() override {
        // TearDown also runs after a failed assertion in SetUp, when the handle may still be null.
        if (m_gles) dlclose(m_gles);
        GlDeviceFixture::TearDown();
    }
    // GL keeps a deleted shader's name valid while a program has it attached, so a false result
    // also means that no program holds it.
    bool IsShader(GLuint name) { return ((GLboolean(*)(GLuint))dlsym(m_gles, "glIsShader"))(name) != 0; }
    // No length is passed, so the record must describe its own size. Callers hand in temporaries
    // that die with the call, yet the id must stay usable.
    uint32_t Acquire(const std::vector<uint32_t>& record) {
        return IGles3::GlShaderCacheAcquireData(m_cache, record.data());
    }
    void* m_gles = nullptr;
    IGles3::GlShaderCache* m_cache = nullptr;
};

TEST_F(GlShaderCacheMesa, PixelProgramsCompileOnceOrDrawMagenta) {
    const uint32_t good = Acquire(DdiProgramRecord(PIXEL)), bad = Acquire(DdiProgramRecord(PIXEL_UNKNOWN));
    ASSERT_NE(good, SHADER_DATA_NONE);
    const TArray<uint32_t>* map = nullptr;
    const GLuint shader = IGles3::GlShaderCacheGetPixelShader(m_cache, &map, good, 1, 0);
    ASSERT_NE(shader, 0u);
    // A failed translation gives a non-zero name too, so only the comparison with the default
    // proves that this program compiled.
    EXPECT_NE(shader, IGles3::GlShaderCacheGetDefaultFragment(m_cache));
    // The first request passed 1 where this one passes 0 and the shader is still the same: the id
    // alone selects it.
    EXPECT_EQ(IGles3::GlShaderCacheGetPixelShader(m_cache, &map, good, 0, 0), shader) << "made once";
    const GLuint fallback = IGles3::GlShaderCacheGetPixelShader(m_cache, &map, bad, 0, 0);
    EXPECT_EQ(fallback, IGles3::GlShaderCacheGetDefaultFragment(m_cache));
    IGles3::GlShaderCacheReleaseData(m_cache, good);
    IGles3::GlShaderCacheReleaseData(m_cache, bad);
    EXPECT_FALSE(IsShader(shader));
    EXPECT_TRUE(IsShader(fallback)) << "the default stays with the cache";
}

TEST_F(GlShaderCacheMesa, VertexProgramsTranslateOrFallBackWithOneLine) {
    // The word holds the first register in its low half and the count in its high half: 4 << 16 is
    // c0 to c3, the four rows that m4x4 reads.
    const uint32_t good = Acquire(DdiProgramRecord(VERTEX, {{"grWorldViewProj", 4 << 16}}));
    const uint32_t bad = Acquire(DdiProgramRecord(VERTEX_LIT));
    GrLogCapture log;
    VertexShaderEntry* entry = nullptr;
    IGles3::GlShaderCacheGetVertexShader(m_cache, &entry, good, 0, GR_FVF_POSITION, 0, nullptr, 0);
    ASSERT_TRUE(entry);
    // Copied out while the id is held, for the check made after its release.
    const GLuint shader = (GLuint)entry->shader;
    EXPECT_NE(shader, 0u);
    EXPECT_NE(shader, IGles3::GlShaderCacheGetDefaultVertex(m_cache));
    VertexShaderEntry* fallback = nullptr;
    IGles3::GlShaderCacheGetVertexShader(m_cache, &fallback, bad, 0, GR_FVF_POSITION, 0, nullptr, 0);
    // The second request must find the failure remembered: the count below allows one log line for
    // both.
    IGles3::GlShaderCacheGetVertexShader(m_cache, &fallback, bad, 0, GR_FVF_POSITION, 0, nullptr, 0);
    EXPECT_EQ((GLuint)fallback->shader, IGles3::GlShaderCacheGetDefaultVertex(m_cache));
    char line[64];
    snprintf(line, sizeof line, "Failed to transpile vertex shader %u, using default", bad);
    EXPECT_EQ(log.Count(LOG_ERROR, line), 1u);
    IGles3::GlShaderCacheReleaseData(m_cache, good);
    IGles3::GlShaderCacheReleaseData(m_cache, bad);
    EXPECT_FALSE(IsShader(shader));
    EXPECT_TRUE(IsShader(IGles3::GlShaderCacheGetDefaultVertex(m_cache)));
}

TEST_F(GlShaderCacheMesa, GeneratedProgramsByKey) {
    // The requests pass a count of 2, so only {0, 0} belongs to the key and the differing third
    // words, 3 and 4, must not matter.
    const uint32_t texGen[] = {0, 0, 3}, other[] = {0, 0, 4};
    const uint32_t flags = HAZE_NONE << SHADER_FLAG_HAZE_SHIFT;
    const uint32_t fvf = GR_FVF_POSITION | 0x100; // one coordinate set
    VertexShaderEntry* first = nullptr;
    VertexShaderEntry* again = nullptr;
    IGles3::GlShaderCacheGetVertexShader(m_cache, &first, 0xFFFFFFFF, flags, fvf, 2, texGen, 0);
    ASSERT_TRUE(first);
    EXPECT_NE(first->shader, 0u);
    IGles3::GlShaderCacheGetVertexShader(m_cache, &again, 0xFFFFFFFF, flags, fvf, 2, other, 0);
    EXPECT_EQ(again, first);
    // One more flag bit makes another key, hence another entry.
    IGles3::GlShaderCacheGetVertexShader(m_cache, &again, 0xFFFFFFFF, flags | SHADER_FLAG_DIFFUSE, fvf, 2,
                                         texGen, 0);
    EXPECT_NE(again, first);
}

} // namespace
