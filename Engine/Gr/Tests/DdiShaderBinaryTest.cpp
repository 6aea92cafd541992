// DdiShaderBinaryTest.cpp: binary shader blocks written by the content-pack library from assembly text:
// the technique a device chooses, the passes built from it, and malformed blocks refused with the fallback.
#include "Engine/Gr/DdiShaderBinary.h"
#include "Engine/Gr/DdiShaderState.h"
#include "Engine/Gr/Tests/GrLogCapture.h"
#include "Tools/Pack/Pack.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <vector>

namespace {

// The all-ones word stands for absence throughout: no technique chosen, no texture coordinate or
// transform, no program id.
constexpr uint32_t NONE = 0xFFFFFFFF;

// A shader cache that shares an id between byte-identical records and counts references.
struct FakeCache {
    std::map<std::vector<uint8_t>, uint32_t> ids;
    std::map<uint32_t, int> refs;
    // The word at offset 4 counts the bytes after the first 8, so the key is the whole record of
    // size + 8 bytes. The new id is the map's size before the insertion, 0 for the first record;
    // for bytes already known emplace changes nothing and yields the old id.
    static uint32_t Acquire(void* self, const uint8_t* record) {
        FakeCache* cache = (FakeCache*)self;
        uint32_t size;
        memcpy(&size, record + 4, 4);
        const std::vector<uint8_t> bytes(record, record + 8 + size);
        auto [it, made] = cache->ids.emplace(bytes, (uint32_t)cache->ids.size());
        ++cache->refs[it->second];
        return it->second;
    }
    static void Release(void* self, uint32_t id) {
        FakeCache* cache = (FakeCache*)self;
        // Catches a release without a matching acquire. An id that was not handed out gets a fresh
        // count of 0 from the map and fails here as well.
        ASSERT_GT(cache->refs[id], 0);
        --cache->refs[id];
    }
    // Hands out a pointer to this object, so the cache has to stay in place for as long as the
    // result is used.
    ShaderBinaryPrograms Programs() { return {this, Acquire, Release}; }
    // Sums references, not distinct records: two passes sharing one pixel program count as 2.
    int Held() const {
        int held = 0;
        for (auto& [id, count] : refs) held += count;
        return held;
    }
};

// Top quality with pixel version 0x300; the last field, the anisotropy level, is 0 and leaves
// sampler blocks unchanged.
const ShaderBinaryDevice kDx9 = {false, 3, 0x300, 0x300, 0};

// A different colour register changes the record's bytes, which keeps two programs from sharing a
// cache id. The register word means first register 0, count 1.
PackShaderProgram Pixel(const char* colour = "c0") {
    return {std::string("ps_2_0\nmov oC0, ") + colour + "\n", {"grModelColor"}, {0 | 1u << 16}};
}
PackShaderProgram Vertex() {
    return {"vs_1_1\ndcl_position v0\nmov oPos, v0\n", {}, {}};
}
PackShaderPass MakePass(uint32_t key = 0) {
    PackShaderPass pass;
    pass.keyInfo = key;
    return pass;
}

// Techniques of one pass each; pass key info = index + 1 tells them apart.
PackShaderBinaryDesc Techniques(std::vector<std::pair<std::string, uint16_t>> named) {
    // Pixel program 0 is the one program of the block, and the passes leave their program fields
    // at the defaults.
    PackShaderBinaryDesc desc;
    desc.programs = {Pixel()};
    for (size_t i = 0; i < named.size(); ++i)
        desc.techniques.push_back(
            {0x48434554, named[i].first, named[i].second, 0, {MakePass((uint32_t)i + 1)}});
    return desc;
}

std::vector<uint8_t> Block(const PackShaderBinaryDesc& desc) {
    std::vector<uint8_t> bytes;
    std::string error;
    // Packing has to succeed even for the descriptions the malformed cases spoil, so that it is
    // the loader and not the packer that refuses them.
    EXPECT_TRUE(PackShaderBinary(desc, &bytes, &error)) << error;
    return bytes;
}

// A two-pass shader with samplers, texture coordinates, transforms and a material vertex program.
PackShaderBinaryDesc TwoPasses() {
    PackShaderBinaryDesc desc;
    // A state block starts with a mask of the states it sets, followed by one value per set bit,
    // lowest bit first. Here the values 2, 2 go to the minification and then the mip filter.
    const uint32_t linear = 1u << D3DSAMP_MINFILTER | 1u << D3DSAMP_MIPFILTER;
    desc.samplers = {{5, {linear, 2, 2}}, {9, {}}};
    desc.programs = {Pixel(), Vertex(), Pixel()}; // 0 and 2 are byte-identical
    PackShaderPass first = MakePass(0x300);
    // Render states have two mask words. Source blend is bit 19 and alpha blending bit 27 of the
    // first, so 5 is the blend factor and 1 turns blending on.
    first.renderStates = {1u << D3DRS_SRCBLEND | 1u << D3DRS_ALPHABLENDENABLE, 0, 5, 1};
    // Stages name samplers by index: stage 0 uses the second sampler, texture slot 9 without
    // states, and stage 1 the first, slot 5.
    first.samplers = {1, 0};
    first.vertexShader = 1;
    // Bit 0x100 marks a projected coordinate; the bits below it are the index. The transforms on
    // the next line are coded the same way, with NONE for no transform.
    first.texCoords = {0, NONE, 0x101};
    first.texTransforms = {NONE, 1, 0x102};
    first.flags = SHADER_BINARY_PASS_CULL_CW | SHADER_BINARY_HAZE_GREY;
    PackShaderPass second = MakePass();
    second.pixelShader = 2;
    second.vertexShader = 3; // the program count: a generated vertex program
    desc.techniques = {{0x48434554, "high", 0, 0, {first, second}}};
    return desc;
}

// Keeps a shader together with the cache its programs came from. The destructor's body runs before
// the members go, so the cache is still there to take the references back, also when a test ends
// early or the block was refused.
struct BuiltBinary {
    FakeCache cache;
    ShaderBinary shader;
    ~BuiltBinary() { ShaderBinaryDestroy(&shader, cache.Programs()); }
    // Callers pass temporary blocks, and the slot table dies with this call, so whatever a test
    // reads afterwards has to be held by the shader itself.
    void Create(const std::vector<uint8_t>& block, const ShaderBinaryDevice& device, uint32_t flags = 0,
                std::vector<uint32_t> slots = {10, 11, 12}) {
        // The 7 is the shader id that the expected log messages quote.
        ShaderBinaryCreate(&shader, 7, block.data(), flags, 0, (uint32_t)slots.size(), slots.data(), device,
                           cache.Programs());
    }
    std::vector<uint32_t> Sampler(unsigned pass, uint32_t stage) {
        uint32_t count;
        // The count covers the mask word as well as the values, so a sampler without states gives
        // one zero word.
        const uint32_t* words = ShaderBinarySamplerBlock(shader, shader.m_passes[pass], stage, &count);
        return std::vector<uint32_t>(words, words + count);
    }
};

TEST(ShaderBinaryTechnique, QualityVersionsAndNames) {
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, uint16_t>> techniques;
        ShaderBinaryDevice device;
        uint32_t chosen; // NONE: no passes, the stage-shader fallback
        unsigned logged;
    };
    const auto q = [](uint32_t quality, bool gles = false, uint32_t ps = 0x300) {
        return ShaderBinaryDevice{gles, quality, ps, 0x300, 0};
    };
    // High asks for pixel version 0x300, medium and low for none, so a device at 0x200 must pass
    // over the first and can take the others.
    const std::vector<std::pair<std::string, uint16_t>> hml = {{"high", 0x300}, {"medium", 0}, {"low", 0}};
    // Qualities 3, 2 and 1 look for names starting with h, m and l; quality 0 chooses nothing.
    // When no name fits, as for quality 1 with high and medium, the last technique is taken. An
    // unknown first letter is reported and that technique used, and one above the device's pixel
    // version is passed over, except on GLES.
    const Case cases[] = {
        {"q2 medium", hml, q(2), 1, 0},
        {"q1 low", hml, q(1), 2, 0},
        {"q0 none", hml, q(0), NONE, 0},
        {"q3 high", hml, q(3), 0, 0},
        {"d3d9 below high's version", hml, q(3, false, 0x200), 1, 0},
        {"gles has no version test", hml, q(3, true, 0), 0, 0},
        {"last candidate", {{"high", 0}, {"medium", 0}}, q(1), 1, 0},
        {"other letter taken at once", {{"x", 0}, {"high", 0}}, q(3), 0, 1},
        {"no techniques", {}, q(3), NONE, 0},
        {"every one above the version", {{"high", 0x300}}, q(3, false, 0x200), NONE, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GrLogCapture log;
        BuiltBinary built;
        built.Create(Block(Techniques(c.techniques)), c.device);
        EXPECT_EQ(log.Count(LOG_ERROR, "Invalid shader technique name for 7."), c.logged);
        EXPECT_EQ(built.shader.m_technique, c.chosen);
        if (c.chosen == NONE) {
            EXPECT_EQ(built.shader.m_passes.Count(), 0u);
            EXPECT_EQ(built.shader.m_data, nullptr);
            // Falling back must leave no program references behind.
            EXPECT_EQ(built.cache.Held(), 0);
        } else {
            ASSERT_EQ(built.shader.m_passes.Count(), 1u);
            // Key info is index + 1, so this shows that the passes came from the chosen technique,
            // beyond its index having been stored.
            EXPECT_EQ(built.shader.m_passes[0].keyInfo, c.chosen + 1);
        }
    }
}

TEST(ShaderBinaryPasses, WordsSlotsTransformsAndPrograms) {
    BuiltBinary built;
    built.Create(Block(TwoPasses()), kDx9, SHADER_BINARY_KEY_BIT);
    ASSERT_EQ(built.shader.m_passes.Count(), 2u);
    const ShaderBinaryPass& first = built.shader.m_passes[0];
    const ShaderBinaryPass& second = built.shader.m_passes[1];
    EXPECT_EQ(first.cullMode, SHADER_CULL_CW);
    EXPECT_EQ(second.cullMode, SHADER_CULL_NONE);
    // The key flag adds 0x10 to the key info of both passes: 0x300 becomes 0x310, and 0 becomes
    // 0x10.
    EXPECT_EQ(first.keyInfo, 0x310u);
    EXPECT_EQ(second.keyInfo, 0x10u);
    EXPECT_EQ(first.stageCount, 2u);
    EXPECT_EQ(first.textureSlots[0], 9u);
    EXPECT_EQ(first.textureSlots[1], 5u);
    ASSERT_EQ(first.texCoordCount, 3u);
    EXPECT_EQ(first.texCoords[2], 0x101u);
    // -1 stays; slot 1 of the table; slot 2 with the projected bit kept.
    EXPECT_EQ(first.texTransforms[0], NONE);
    // Table entries 10, 11, 12 replace the indices: 1 becomes 11, and 0x102 is entry 2, 12, with
    // 0x100 put back.
    EXPECT_EQ(first.texTransforms[1], 11u);
    EXPECT_EQ(first.texTransforms[2], 12u | 0x100);
    // Stage 0 is the trap: its transform is NONE, whose bits include 0x100, yet it must not count
    // as projected. Stage 2 has the bit in both its coordinate and its transform.
    EXPECT_FALSE(ShaderBinaryStageProjected(first, 0));
    EXPECT_FALSE(ShaderBinaryStageProjected(first, 1));
    EXPECT_TRUE(ShaderBinaryStageProjected(first, 2));
    // Identical pixel programs share an id; the generated vertex program has none.
    EXPECT_EQ(first.pixelDataId, second.pixelDataId);
    EXPECT_NE(first.vertexDataId, NONE);
    EXPECT_NE(first.vertexDataId, first.pixelDataId);
    EXPECT_EQ(second.vertexDataId, NONE);
    // Two references to the shared pixel program and one to the vertex program; the generated one
    // takes none.
    EXPECT_EQ(built.cache.Held(), 3);
    // The passes store a start and a count into this one word array, not pointers of their own.
    const uint32_t* words = built.shader.m_words.Ptr();
    EXPECT_EQ(std::vector<uint32_t>(words + first.renderStart, words + first.renderStart + first.renderCount),
              (std::vector<uint32_t>{1u << D3DRS_SRCBLEND | 1u << D3DRS_ALPHABLENDENABLE, 0, 5, 1}));
    // A pass without states keeps the two masks, which return every state to its default.
    EXPECT_EQ(
        std::vector<uint32_t>(words + second.renderStart, words + second.renderStart + second.renderCount),
        (std::vector<uint32_t>{0, 0}));
    EXPECT_EQ(built.Sampler(0, 0), (std::vector<uint32_t>{0}));
    // The destructor of built calls this again, so destroying must leave a shader that can be
    // destroyed a second time without releasing a program twice.
    ShaderBinaryDestroy(&built.shader, built.cache.Programs());
    EXPECT_EQ(built.cache.Held(), 0);
}

TEST(ShaderBinaryPasses, CullModeFromShaderFlagsThenPassFlags) {
    struct Case {
        uint32_t shaderFlags, passFlags, cull;
    };
    // Shader flags 0x4, 0x8 and 0x10 force counter-clockwise, clockwise and no culling, whatever
    // the pass says. With none of them set, pass flag 0x1 or 0x2 decides. When 0x4 and 0x8 are
    // both set, 0x4 wins.
    const Case cases[] = {
        {0, 0, SHADER_CULL_NONE},        {0, 0x1, SHADER_CULL_CCW},  {0, 0x2, SHADER_CULL_CW},
        {0x4, 0x2, SHADER_CULL_CCW},     {0x8, 0x1, SHADER_CULL_CW}, {0x10, 0x1, SHADER_CULL_NONE},
        {0x4 | 0x8, 0, SHADER_CULL_CCW},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.shaderFlags << " " << c.passFlags);
        PackShaderBinaryDesc desc = Techniques({{"high", 0}});
        desc.techniques[0].passes[0].flags = c.passFlags;
        BuiltBinary built;
        built.Create(Block(desc), kDx9, c.shaderFlags);
        ASSERT_EQ(built.shader.m_passes.Count(), 1u);
        EXPECT_EQ(built.shader.m_passes[0].cullMode, c.cull);
    }
}

TEST(ShaderBinaryPasses, AnisotropyUntilAStageKeepsItsFiltering) {
    const uint32_t filters = 1u << D3DSAMP_MINFILTER | 1u << D3DSAMP_MIPFILTER;
    const uint32_t aniso = filters | 1u << D3DSAMP_MAXANISOTROPY;
    PackShaderBinaryDesc desc = Techniques({{"high", 0}});
    // Stages 0 and 2 have the same linear filters; stage 1 differs in a point minification filter,
    // value 1.
    desc.samplers = {{0, {filters, 2, 2}}, {1, {filters, 1, 2}}, {2, {filters, 2, 2}}};
    desc.techniques[0].passes[0].samplers = {0, 1, 2};
    BuiltBinary built;
    built.Create(Block(desc), ShaderBinaryDevice{false, 3, 0x300, 0x300, 8});
    ASSERT_EQ(built.shader.m_passes.Count(), 1u);
    // On a device of level 8 the minification filter goes from linear, 2, to anisotropic, 3, and
    // the level is appended. Its mask bit, 10, is above those of the two filters, so its value
    // comes last.
    EXPECT_EQ(built.Sampler(0, 0), (std::vector<uint32_t>{aniso, 3, 2, 8}));
    EXPECT_EQ(built.Sampler(0, 1), (std::vector<uint32_t>{filters, 1, 2}));
    // Stage 2 could be raised just as stage 0 was, but stage 1 kept its filtering and that ends
    // the change for the stages after it.
    EXPECT_EQ(built.Sampler(0, 2), (std::vector<uint32_t>{filters, 2, 2}));

    // Without anisotropy every block is copied as it stands.
    BuiltBinary plain;
    plain.Create(Block(desc), kDx9);
    EXPECT_EQ(plain.Sampler(0, 0), (std::vector<uint32_t>{filters, 2, 2}));

    struct Level {
        int32_t metric12, metric19;
        uint32_t level;
    };
    // The first metric must be 1, as 0 and 2 both give no anisotropy. The bits of the second then
    // set the level: 0xE gives 16, and dropping the top bit each time gives 8 for 0x6 and 4 for
    // 0x2.
    const Level levels[] = {{1, 0xE, 16}, {1, 0x6, 8}, {1, 0x2, 4}, {1, 0, 0}, {0, 0xE, 0}, {2, 0x8, 0}};
    for (const Level& l : levels) EXPECT_EQ(ShaderBinaryAnisotropy(l.metric12, l.metric19), l.level);
}

TEST(ShaderBinaryPasses, FogColourOfThePassFlags) {
    // Flag 0x80 gives black and wins over 0x200, which alone gives white. Flag 0x100 gives mid
    // grey, and without flags the caller's colour comes back unchanged.
    EXPECT_EQ(ShaderBinaryFogColor(0x80 | 0x200, 0xFF102030), 0u);
    EXPECT_EQ(ShaderBinaryFogColor(0x100, 0xFF102030), 0xFF7F7F7Fu);
    EXPECT_EQ(ShaderBinaryFogColor(0x200, 0xFF102030), 0xFFFFFFFFu);
    EXPECT_EQ(ShaderBinaryFogColor(0, 0xFF102030), 0xFF102030u);
}

// ---- Malformed blocks ------------------------------------------------------------------------------------

uint32_t Get(const std::vector<uint8_t>& b, size_t at) {
    uint32_t value;
    // Copied rather than read through a cast pointer, since the bytes carry no promise of
    // alignment for a word.
    memcpy(&value, b.data() + at, 4);
    return value;
}
void Put(std::vector<uint8_t>* b, size_t at, uint32_t value) {
    // Overwrites in place and does not grow the block, so at + 4 must not exceed its size.
    memcpy(b->data() + at, &value, 4);
}
// Where the self-relative word at field leads.
size_t Follow(const std::vector<uint8_t>& b, size_t field) {
    // The offset counts from the field's own position and is signed, so it can lead backwards: -16
    // stored at 12 points 4 bytes before the block.
    return field + (int32_t)Get(b, field);
}

TEST(ShaderBinaryCheck, MalformedBlocksFallBack) {
    using OnDesc = std::function<void(PackShaderBinaryDesc*)>;
    using OnBytes = std::function<void(std::vector<uint8_t>*)>;
    // A case changes either the description before packing or the bytes after it; the other half
    // of the pair stays an empty function, which the loop tests for before calling.
    const auto desc = [](OnDesc f) { return std::make_pair(f, OnBytes()); };
    const auto bytes = [](OnBytes f) { return std::make_pair(OnDesc(), f); };
    auto pass = [](PackShaderBinaryDesc* d) -> PackShaderPass& { return d->techniques[0].passes[0]; };
    struct Case {
        const char* what;
        std::pair<OnDesc, OnBytes> mutate;
    };
    // The description cases break one rule of the content, and the byte cases damage sizes and
    // offsets that packing writes. Indices are tried at the count itself, the first value out of
    // range.
    const Case cases[] = {
        {"sampler index at the count", desc([&](auto* d) {
             pass(d).samplers = {0, 2};
         })},
        {"eight stages", desc([&](auto* d) { pass(d).samplers = {0, 0, 0, 0, 0, 0, 0, 0}; })},
        {"pixel program at the count", desc([&](auto* d) { pass(d).pixelShader = 3; })},
        {"pixel program that is a vertex program", desc([&](auto* d) { pass(d).pixelShader = 1; })},
        {"vertex program that is a pixel program", desc([&](auto* d) { pass(d).vertexShader = 2; })},
        {"technique id", desc([](auto* d) { d->techniques[0].id = 0x4843455A; })},
        {"pass id", desc([&](auto* d) { pass(d).id = 0; })},
        {"render block longer than its masks", desc([&](auto* d) {
             // One mask bit is set but two values follow; the next case sets two bits and gives
             // one value.
             pass(d).renderStates = {1u << 19, 0, 5, 6};
         })},
        {"render block shorter than its masks", desc([&](auto* d) {
             pass(d).renderStates = {1u << 19 | 1u << 20, 0, 5};
         })},
        {"render state without a default", desc([&](auto* d) {
             pass(d).renderStates = {1u << 7, 0, 1};
         })},
        {"sampler state without a default", desc([](auto* d) {
             d->samplers[0].states = {1u << 3, 1};
         })},
        {"sampler block off its mask", desc([](auto* d) { d->samplers[0].states = {1u << 1}; })},
        {"eight texture coordinates", desc([&](auto* d) {
             // Both lists get the same length, so that the number of entries is what is wrong and
             // not a mismatch between them.
             pass(d).texCoords.assign(8, 0);
             pass(d).texTransforms.assign(8, NONE);
         })},
        {"constant of no registers", desc([](auto* d) { d->programs[0].registers = {5}; })},
        {"header cut", bytes([](auto* b) { Put(b, 4, 20); })},
        {"table before the block", bytes([](auto* b) { Put(b, 12, (uint32_t)-16); })},
        {"technique count past the end", bytes([](auto* b) { Put(b, 24, 0x40000001); })},
        {"program tokens outside its record", bytes([](auto* b) {
             // The field at 20 leads to the program table, whose first word leads in turn to the
             // first program record.
             const size_t record = Follow(*b, Follow(*b, 20));
             Put(b, record + 4, 20); // the record ends before its tokens
         })},
        {"technique name without its end", bytes([](auto* b) {
             // The same two steps through the field at 28 reach the first technique; its name
             // offset is the word at + 8.
             const size_t technique = Follow(*b, Follow(*b, 28));
             // Points the name at the block's last byte, which the next line makes non-zero, so a
             // search for the terminator would run off the end.
             Put(b, technique + 8, (uint32_t)(b->size() - 1 - (technique + 8)));
             (*b)[b->size() - 1] = 'h';
         })},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PackShaderBinaryDesc d = TwoPasses();
        // Three distinct programs, pixel, vertex and pixel, give the cases their indices: 1 and 2
        // are of the wrong kind for the field that names them, and 3 is the count.
        d.programs = {Pixel(), Vertex(), Pixel("c1")};
        pass(&d).vertexShader = 1;
        if (c.mutate.first) c.mutate.first(&d);
        std::vector<uint8_t> b = Block(d);
        if (c.mutate.second) c.mutate.second(&b);
        // Starts after packing, so the count below covers just the loading and the direct check.
        GrLogCapture log;
        BuiltBinary built;
        built.Create(b, kDx9);
        EXPECT_FALSE(ShaderBinaryCheck(b.data()));
        // Exactly one message, although the check also ran on its own just above: the report comes
        // from creating the shader, not from the check.
        EXPECT_EQ(log.Count(LOG_ERROR, "Invalid shader data for 7."), 1u);
        EXPECT_EQ(built.shader.m_passes.Count(), 0u);
        EXPECT_EQ(built.shader.m_data, nullptr);
        EXPECT_EQ(built.cache.Held(), 0);
    }
}

TEST(ShaderBinaryCheck, EveryCutOfASoundBlockIsReadInsideIt) {
    const std::vector<uint8_t> whole = Block(TwoPasses());
    // Without this the loop would prove nothing, as a check that refused all blocks would pass it
    // too.
    ASSERT_TRUE(ShaderBinaryCheck(whole.data()));
    // Why: each cut lives in a block of exactly its size, so a read past it is an AddressSanitizer fault.
    for (size_t size = 8; size < whole.size(); size += 4) {
        std::vector<uint8_t> cut(whole.begin(), whole.begin() + (long)size);
        // The size word counts the bytes after the first 8. Rewriting it makes the block claim its
        // shortened length; left alone, it would send the check past the end of the cut.
        Put(&cut, 4, (uint32_t)(size - 8));
        EXPECT_FALSE(ShaderBinaryCheck(cut.data())) << size;
        BuiltBinary built;
        // Creating goes through the same cut, so the loader too must stop before it follows an
        // offset out of the block.
        built.Create(cut, kDx9);
        EXPECT_EQ(built.shader.m_passes.Count(), 0u);
    }
}

TEST(ShaderBinaryCheck, NoBlockMeansNoPasses) {
    FakeCache cache;
    ShaderBinary shader;
    const uint32_t slot = 0;
    // A null block is a valid input and gives the same empty result as a refused one, with no
    // technique chosen.
    ShaderBinaryCreate(&shader, 7, nullptr, 0, 0, 1, &slot, kDx9, cache.Programs());
    EXPECT_EQ(shader.m_passes.Count(), 0u);
    EXPECT_EQ(shader.m_technique, NONE);
}

} // namespace
