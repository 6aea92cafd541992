// Dx9ShaderCacheTest.cpp: the shader cache on the stand-in: programs shared by id and ids reused, malformed
// records refused, device shaders made once and released with their last reference, vertex programs by key,
// and a generated program the device refuses lowered step by step.
#include "Engine/Gr/Dx9/Dx9Shader.h"
#include "Engine/Gr/Dx9/Tests/Dx9TestSupport.h"
#include "Engine/Gr/Tests/DdiProgramRecord.h"

namespace {

// m4x4 oPos, v0, c0; mov oT0, v0. A pixel program that copies t0.
const std::vector<uint32_t> VERTEX = {0xFFFE0101,     SHADER_OP_DCL, 0x80000000, 0x900F0000,
                                      SHADER_OP_M4X4, 0xC00F0000,    0x90E40000, 0xA0E40000,
                                      SHADER_OP_MOV,  0xE00F0000,    0x90E40000, SHADER_END};
// As in the vertex program, a version token opens the stream and an end token closes it. The end
// token is required: a record without it is refused below.
const std::vector<uint32_t> PIXEL = {0xFFFF0101, SHADER_OP_TEX, 0xB00F0000, SHADER_OP_MOV,
                                     0x800F0000, 0xB0E40000,    SHADER_END};

// Works on the cache that the context made for itself, so programs reach the fake device by the
// same route as in drawing.
class DxShaderCache : public DxFixture {
protected:
    void SetUp() override {
        DxFixture::SetUp();
        ASSERT_EQ(Update(0x2b8d), DDI_STATUS_OK);
        m_cache = m_context->shaderCache;
        ASSERT_TRUE(m_cache);
        s_constants.clear();
        // The id handed out is the position in s_constants, so the first material constant gets 0
        // and the recorded text shows both name and register count.
        IDx9::g_services.matConstGetId = [](const char* name, uint32_t registers) -> uint32_t {
            s_constants.push_back(std::string(name) + "/" + std::to_string(registers));
            return (uint32_t)s_constants.size() - 1;
        };
    }
    // Just a pointer goes in, so the cache learns the record's length from its header. This is why
    // the malformed sizes and offsets below matter.
    uint32_t Acquire(const std::vector<uint32_t>& record) {
        return IDx9::Dx9ShaderCacheAcquireData(m_cache, record.data());
    }
    unsigned Alive() { return PlatD3d9FakeDevice().shaders; }
    IDx9::Dx9ShaderCache* m_cache = nullptr;
    // Static because the service entry is a lambda without captures; SetUp clears it since it
    // outlives the fixture object.
    static inline std::vector<std::string> s_constants;
};

TEST_F(DxShaderCache, IdenticalProgramsShareAnIdAndReleasedIdsAreReused) {
    // A register word holds the first register in its low half and the count in its high half:
    // here register 3, one register. The next record changes the name alone and the third changes
    // the register alone.
    const auto a = DdiProgramRecord(PIXEL, {{"grTime", 3 | 1 << 16}});
    const auto renamed = DdiProgramRecord(PIXEL, {{"grModelColor", 3 | 1 << 16}});
    const auto moved = DdiProgramRecord(PIXEL, {{"grTime", 4 | 1 << 16}});
    const uint32_t id = Acquire(a);
    // The copy lies in another buffer, so records are matched by content. This second acquire also
    // adds a reference, which is why two releases are needed further down.
    EXPECT_EQ(Acquire(DdiProgramRecord(PIXEL, {{"grTime", 3 | 1 << 16}})), id) << "a byte-identical copy";
    const uint32_t other = Acquire(renamed), third = Acquire(moved),
                   vertex = Acquire(DdiProgramRecord(VERTEX));
    // The tokens are equal, but the constant names and registers belong to the identity, because
    // each record needs its own constant map.
    EXPECT_NE(other, id);
    EXPECT_NE(third, id);
    EXPECT_NE(third, other);
    EXPECT_NE(vertex, third);
    const TArray<uint32_t>* map = nullptr;
    // Acquiring stores the program; the device shader is made at the first request and kept for
    // the second.
    ASSERT_TRUE(IDx9::Dx9ShaderCacheGetPixelShader(m_cache, &map, id));
    EXPECT_TRUE(IDx9::Dx9ShaderCacheGetPixelShader(m_cache, &map, id)) << "made once";
    EXPECT_EQ(PlatD3d9FakeJournalCount("CreatePixelShader"), 1u);
    EXPECT_EQ(Alive(), 1u);
    IDx9::Dx9ShaderCacheReleaseData(m_cache, id);
    EXPECT_EQ(Alive(), 1u) << "one holder is left";
    IDx9::Dx9ShaderCacheReleaseData(m_cache, id);
    EXPECT_EQ(Alive(), 0u);
    // The released id goes to the next new program.
    EXPECT_EQ(Acquire(DdiProgramRecord(PIXEL, {{"grView", 0 | 4 << 16}})), id);
}

TEST_F(DxShaderCache, ConstantMapsSortBuiltInsBeforeMaterialConstants) {
    // The record lists grTime before grProjection to show that built-ins are sorted. "gr" begins
    // like a built-in but is none, so it must be treated as a material constant.
    const uint32_t id = Acquire(DdiProgramRecord(PIXEL, {{"myGlow", 5 | 2 << 16},
                                                         {"grTime", 1 | 1 << 16},
                                                         {"grProjection", 8 | 4 << 16},
                                                         {"gr", 2 | 1 << 16}}));
    const TArray<uint32_t>* map = nullptr;
    IDx9::Dx9ShaderCacheGetPixelShader(m_cache, &map, id);
    // Two words per constant, its id and its register word, so four constants make eight words.
    ASSERT_EQ(map->Count(), 8u);
    const std::vector<uint32_t> pairs(map->Ptr(), map->Term());
    // Material constants get ids from SC_BUILTIN_COUNT upward in the order of the record: myGlow
    // is number 0 and gr number 1.
    EXPECT_EQ(pairs,
              (std::vector<uint32_t>{SC_PROJECTION, 8 | 4 << 16, SC_TIME, 1 | 1 << 16, SC_BUILTIN_COUNT + 0,
                                     5 | 2 << 16, SC_BUILTIN_COUNT + 1, 2 | 1 << 16}));
    // The core is asked for the material's own names alone, with the register count taken from the
    // high half: 5 | 2 << 16 gives 2.
    EXPECT_EQ(s_constants, (std::vector<std::string>{"myGlow/2", "gr/1"}));
}

TEST_F(DxShaderCache, MalformedRecordsAreRefused) {
    const auto good = DdiProgramRecord(PIXEL, {{"grTime", 1 | 1 << 16}});
    // Damages a copy of a sound record in one header word, so each refusal has a single cause. An
    // offset such as -64 wraps to a huge unsigned value, which the bounds check must catch without
    // overflowing.
    auto patched = [&good](unsigned word, uint32_t value) {
        auto record = good;
        record[word] = value;
        return record;
    };
    const struct {
        const char* what;
        std::vector<uint32_t> record;
    } rows[] = {
        {"size below the header", patched(1, 8)},
        {"tokens past the end", patched(2, 400)},
        {"tokens before the record", patched(3, (uint32_t)-64)},
        {"no tokens", patched(2, 0)},
        {"register words past the end", patched(5, 4000)},
        {"the name table past the end", patched(6, 4000)},
        {"no end token", DdiProgramRecord({0xFFFF0101, 0x00000042, 0xB00F0000})},
        {"an unterminated name",
         [&] {
             auto record = good;
             record[1] -= 4; // the size now ends inside the name
             return record;
         }()},
    };
    for (const auto& row : rows) {
        // A capture per row, so that the count of one belongs to that record.
        GrLogCapture log;
        EXPECT_EQ(Acquire(row.record), SHADER_DATA_NONE) << row.what;
        EXPECT_EQ(log.Count(LOG_ERROR, "ShaderProgramRead"), 1u) << row.what;
    }
    // Ids start at 0, so getting 0 now shows that no refused record used up an id.
    EXPECT_EQ(Acquire(good), 0u) << "nothing was taken by the refused records";
}

TEST_F(DxShaderCache, VertexProgramsByKey) {
    // The two lists agree in their first two words and differ in the third, so with a count of 2
    // they must give the same key.
    const uint32_t texGen[] = {0, 0, 5}, otherTexGen[] = {0, 0, 6};
    const uint32_t flags = HAZE_NONE << SHADER_FLAG_HAZE_SHIFT;
    VertexShaderEntry* first = nullptr;
    VertexShaderEntry* again = nullptr;
    // The program id 0xFFFFFFFF asks for a generated program, whose key is made of the flags, the
    // vertex format and the counted texture coordinate words.
    IDx9::Dx9ShaderCacheGetVertexShader(m_cache, &first, 0xFFFFFFFF, flags, 0x102, 2, texGen, 0);
    ASSERT_TRUE(first && first->shader);
    IDx9::Dx9ShaderCacheGetVertexShader(m_cache, &again, 0xFFFFFFFF, flags, 0x102, 2, otherTexGen, 0);
    EXPECT_EQ(again, first) << "words past the count do not count";
    IDx9::Dx9ShaderCacheGetVertexShader(m_cache, &again, 0xFFFFFFFF, flags, 0x102, 1, texGen, 0);
    EXPECT_NE(again, first);
    // Three requests but two creations: the second was answered from the cache.
    EXPECT_EQ(PlatD3d9FakeJournalCount("CreateVertexShader"), 2u);
    // A material program: one entry, made with its map, gone with the program's last reference.
    const uint32_t id = Acquire(DdiProgramRecord(VERTEX, {{"grWorldViewProj", 0 | 4 << 16}}));
    // Taken after the acquire, which makes no device shader, so the later difference of one is the
    // vertex shader itself.
    const unsigned before = Alive();
    VertexShaderEntry* material = nullptr;
    IDx9::Dx9ShaderCacheGetVertexShader(m_cache, &material, id, flags, 0x102, 0, nullptr, 0);
    ASSERT_TRUE(material && material->shader);
    EXPECT_EQ(std::vector<uint32_t>(material->constMap.Ptr(), material->constMap.Term()),
              (std::vector<uint32_t>{SC_WORLD_VIEW_PROJ, 4 << 16}));
    // Other flags and another format, yet the same entry: the program was written by hand, so
    // neither can change its code.
    IDx9::Dx9ShaderCacheGetVertexShader(m_cache, &again, id, flags ^ 1, 0x142, 0, nullptr, 0);
    EXPECT_EQ(again, material) << "a material program's key is its id";
    EXPECT_EQ(Alive(), before + 1);
    IDx9::Dx9ShaderCacheReleaseData(m_cache, id);
    // The material's shader goes with its program, while the two generated ones stay in the cache.
    EXPECT_EQ(Alive(), before);
}

TEST_F(DxShaderCache, RefusedMaterialVertexProgramHasNoShader) {
    const uint32_t id = Acquire(DdiProgramRecord(VERTEX));
    PlatD3d9FakeFail("CreateVertexShader", PLAT_D3DERR_INVALIDCALL);
    GrLogCapture log;
    VertexShaderEntry* entry = nullptr;
    IDx9::Dx9ShaderCacheGetVertexShader(m_cache, &entry, id, 0, 0x2, 0, nullptr, 0);
    // An entry is returned even after a refusal, so a caller has to test its shader and not the
    // pointer. A material program cannot be simplified, hence the single log line and no lowering.
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->shader, 0u);
    EXPECT_EQ(log.Count(LOG_ERROR, "refused vertex program"), 1u);
}

TEST_F(DxShaderCache, RefusedGeneratedProgramIsLoweredAndFiledUnderItsKey) {
    // Three point lights, two directional lights and haze left on, together with the diffuse flag,
    // which lowering leaves alone.
    const uint32_t flags = 3 << SHADER_FLAG_PT_SHIFT | 2 | SHADER_FLAG_DIFFUSE;
    // Six refusals match the six steps available: three point lights, two directional lights, then
    // haze. The seventh attempt succeeds.
    PlatD3d9FakeFail("CreateVertexShader", PLAT_D3DERR_INVALIDCALL, 6);
    PlatD3d9FakeClearJournal();
    GrLogCapture log;
    VertexShaderEntry* entry = nullptr;
    IDx9::Dx9ShaderCacheGetVertexShader(m_cache, &entry, 0xFFFFFFFF, flags, 0x12, 0, nullptr, 0);
    ASSERT_TRUE(entry && entry->shader);
    // The key keeps the requested flags, not the lowered ones. Otherwise the next request would
    // miss and go through all the refusals again.
    EXPECT_EQ(entry->key.shaderFlags, flags);
    EXPECT_EQ(log.Count(LOG_ERROR, "Failed to create vertex shader, reducing complexity."), 6u);
    EXPECT_EQ(PlatD3d9FakeJournalCount("CreateVertexShader"), 7u);
    // The program made is the one without lights and haze.
    TArray<uint32_t> tokens, map;
    // Generates the expected end result directly, without lights and haze, and compares its
    // constant map with that of the entry.
    ASSERT_TRUE(IDx9::IDxShaderGenVertex(
        &tokens, &map, SHADER_FLAG_DIFFUSE | HAZE_NONE << SHADER_FLAG_HAZE_SHIFT, 0x12, 0, nullptr, 0));
    EXPECT_EQ(std::vector<uint32_t>(entry->constMap.Ptr(), entry->constMap.Term()),
              std::vector<uint32_t>(map.Ptr(), map.Term()));
    VertexShaderEntry* again = nullptr;
    IDx9::Dx9ShaderCacheGetVertexShader(m_cache, &again, 0xFFFFFFFF, flags, 0x12, 0, nullptr, 0);
    EXPECT_EQ(again, entry);
    EXPECT_EQ(PlatD3d9FakeJournalCount("CreateVertexShader"), 7u);
}

// Each refusal takes one step: point lights, then directional lights, then haze; then it gives up.
struct RefusingHooks final : CDdiShaderCacheHooks {
    DdiDeviceShader CreatePixel(const ShaderProgram&, uint32_t, uint32_t) override { return 0; }
    DdiDeviceShader CreateVertex(const ShaderProgram&, uint32_t, uint32_t) override { return 0; }
    bool Generate(TArray<uint32_t>* tokens, TArray<uint32_t>*, uint32_t shaderFlags, uint32_t, uint32_t,
                  const uint32_t*, uint32_t) override {
        // Records the flags of each attempt, which is the whole result of this test.
        tried.push_back(shaderFlags);
        tokens->Add(shaderFlags);
        return true;
    }
    // Zero means that the device refused the program, and it is what drives the cache to the next
    // step.
    DdiDeviceShader CreateGenerated(const TArray<uint32_t>&, const TArray<uint32_t>&, uint32_t) override {
        return 0;
    }
    void Release(DdiDeviceShader) override {}
    uint32_t MaterialConstant(const char*, uint32_t) override { return 0; }
    std::vector<uint32_t> tried;
};

TEST(DdiShaderCacheLowering, StepsUntilNothingIsLeft) {
    // 0x11A holds three point lights in bits 3 and 4 and two directional lights in bits 0 to 2.
    // Point lights drop by 8 a step to 0x102, directional lights by 1 to 0x100, then haze none
    // sets 0x80. The second row shows haze 0x40 replaced by 0x80, the third that nothing is left
    // to lower.
    const struct {
        uint32_t flags;
        std::vector<uint32_t> tried;
    } rows[] = {
        {0x1A | 0x100, {0x11A, 0x112, 0x10A, 0x102, 0x101, 0x100, 0x180}},
        {0x01 | 0x40 | 0x400, {0x441, 0x440, 0x480}},
        {0x80, {0x80}},
    };
    for (const auto& row : rows) {
        RefusingHooks hooks;
        // Declared after the hooks it points to, so it is destroyed first and can still call them
        // while cleaning up.
        CDdiShaderCache cache(&hooks);
        GrLogCapture log;
        VertexShaderEntry* entry = cache.GetVertexShader(0xFFFFFFFF, row.flags, 2, 0, nullptr, 0);
        EXPECT_EQ(hooks.tried, row.tried) << row.flags;
        EXPECT_EQ(entry->shader, 0u);
        // The failure itself is cached: the same entry comes back, and the unchanged number of
        // attempts shows that no program was generated for it.
        EXPECT_EQ(cache.GetVertexShader(0xFFFFFFFF, row.flags, 2, 0, nullptr, 0), entry);
        EXPECT_EQ(hooks.tried.size(), row.tried.size()) << "not tried again";
    }
}

TEST(DdiShaderCacheBuiltins, FindByName) {
    // Looks up every built-in by its own name, so a table out of step with the ids would show.
    for (uint32_t id = 0; id < SC_BUILTIN_COUNT; ++id) EXPECT_EQ(BuiltinConstFind(ShaderConstName(id)), id);
    // SC_BUILTIN_COUNT means not found. The lookup must match the whole name and its case: a short
    // prefix, a longer name, a lower-case w and a leading extra letter are all misses.
    for (const char* name : {"", "g", "gr", "grworld", "grWorldX", "xgrWorld", "myTime"})
        EXPECT_EQ(BuiltinConstFind(name), SC_BUILTIN_COUNT) << name;
}

} // namespace
