// GlShaderBinaryTest.cpp: binary material shaders on GL ES 3: the technique chosen without a shader-version
// test, the passes marked created, and the flip and projection bits of each pass's fragment program.
#include "Engine/Gr/Gles3/Tests/GlTestSupport.h"
#include "Tools/Pack/Pack.h"

namespace {

// These statics carry data between the test body and the service callbacks, which have no
// captures.
std::vector<uint8_t> s_block;
uint32_t s_flipMask;
std::vector<uint32_t> s_marked;

// Every program gets the same non-zero handle, so the test needs no real GL compilation.
uint32_t Acquire(void*, const uint8_t*) {
    return 1;
}
void Release(void*, uint32_t) {}
const ShaderBinaryPrograms kPrograms = {nullptr, Acquire, Release};

class GlShaderBinary : public GlDeviceFixture {
protected:
    void SetUp() override {
        GlDeviceFixture::SetUp();
        s_marked.clear();
        IGles3::g_services.shaderGetBinary = [](uint32_t, uint32_t, uint32_t* flags, uint32_t* flip,
                                                uint32_t* count, const void** slots) -> const void* {
            // Maps a sampler's index to its slot: 0 to 0, 1 to 3, 2 to 4. It is static because the
            // caller receives a pointer to it.
            static const uint32_t table[] = {0, 3, 4};
            *flags = 0;
            *flip = s_flipMask;
            *count = 3;
            *slots = table;
            return s_block.data();
        };
        IGles3::g_services.idMarkCreated = [](uint32_t, uint32_t type, uint32_t id) {
            if (type == DDI_SHADER) s_marked.push_back(id);
        };
    }
    void TearDown() override {
        // The shader goes first, while the base fixture is still set up.
        ShaderBinaryDestroy(&m_shader, kPrograms);
        GlDeviceFixture::TearDown();
    }
    ShaderBinary m_shader;
};

TEST_F(GlShaderBinary, HighWithoutAVersionTestAndTheFragmentBits) {
    PackShaderBinaryDesc desc;
    desc.samplers = {{0, {}}, {3, {}}, {4, {}}};
    desc.programs = {{"ps_2_0\nmov oC0, c0\n", {}, {}}};
    PackShaderPass pass;
    pass.samplers = {0, 1, 2};
    // Stages 0 and 2 carry the 0x100 bit and stage 1 does not, which gives the projection bits 1 +
    // 4 = 0x5 expected below.
    pass.texCoords = {0x100, 0, 0x101};
    pass.texTransforms = {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF};
    desc.techniques = {{0x48434554, "high", 0xFFFF, 0xFFFF, {pass}}, {0x48434554, "low", 0, 0, {pass}}};
    std::string error;
    ASSERT_TRUE(PackShaderBinary(desc, &s_block, &error)) << error;
    // Slot 3 is sampled by stage 1, so it becomes bit 1 of the result; slot 9 belongs to no
    // sampler here and must leave no bit.
    s_flipMask = 1u << 3 | 1u << 9;
    IGles3::IGlShaderBinaryCreate(m_context, 4, &m_shader, kPrograms);
    EXPECT_EQ(m_shader.m_technique, 0u);
    EXPECT_EQ(s_marked, std::vector<uint32_t>{4});
    ASSERT_EQ(m_shader.m_passes.Count(), 1u);
    EXPECT_EQ(ShaderBinaryFlipBits(m_shader, m_shader.m_passes[0]), 0x2u); // stage 1 holds slot 3
    EXPECT_EQ(ShaderBinaryProjectBits(m_shader.m_passes[0]), 0x5u);

    // Quality 1 takes "low"; quality 0 leaves the shader to the stage-shader fallback, unmarked.
    g_core.metrics[9] = 1;
    IGles3::IGlShaderBinaryCreate(m_context, 4, &m_shader, kPrograms);
    EXPECT_EQ(m_shader.m_technique, 1u);
    g_core.metrics[9] = 0;
    // The first create left id 4 in the list, so it is emptied for the check that this create
    // marks nothing.
    s_marked.clear();
    IGles3::IGlShaderBinaryCreate(m_context, 4, &m_shader, kPrograms);
    EXPECT_EQ(m_shader.m_passes.Count(), 0u);
    EXPECT_TRUE(s_marked.empty());
}

} // namespace
