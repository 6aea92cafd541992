// The pass materials the build assembles: each is a material file the core takes without complaint, whose
// shading block is sound and gives one pass of a vertex and a pixel program, sampling its textures in
// order, blending only where the pass blends over its destination.
#include "Engine/Services/PostProc/PostProcMaterials.h"

#include "Engine/Gr/DdiShaderBinary.h"
#include "Engine/Gr/DdiShaderState.h"
#include "Engine/Gr/GrMaterial.h"
#include "Engine/Gr/GrNull.h"

#include "Base/Rtl/Log.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Checks the pass material images in two ways: each shading block is located and built for two
// device descriptions, and each whole image is handed to the material loader on the null device.
// FindChunk serves the first test by walking the image from byte 8, taking each chunk as a
// four-byte id, a four-byte size and a payload, and returns a pointer to the id. Programs counts
// acquired and released programs through callbacks, while the second test counts logged errors in
// s_errors.
const uint8_t* FindChunk(const PostProcMaterialImage& image, const char id[4]) {
    for (unsigned at = 8; at + 8 <= image.bytes;) {
        uint32_t size;
        memcpy(&size, image.data + at + 4, 4);
        if (!memcmp(image.data + at, id, 4)) return image.data + at;
        // The size leaves out the eight header bytes, so a chunk at 8 with size 12 is followed by
        // one at 28.
        at += 8 + size;
    }
    return nullptr;
}

// Ids start at 1 and are not reused after a release, so only live tells how many programs are
// still held.
struct Programs {
    unsigned live = 0;
    uint32_t next = 1;
    static uint32_t Acquire(void* self, const uint8_t*) {
        Programs* p = static_cast<Programs*>(self);
        ++p->live;
        return p->next++;
    }
    static void Release(void* self, uint32_t) { --static_cast<Programs*>(self)->live; }
};

unsigned s_errors;
unsigned CountErrors(unsigned severity, const wchar*) {
    if (severity == LOG_ERROR) ++s_errors;
    return 0;
}

bool Blends(unsigned material) {
    return material == POSTPROC_MATERIAL_MOTION_BLUR || material == POSTPROC_MATERIAL_APPLY_AO;
}

TEST(PostProcMaterialsTest, EveryShadingBlockGivesOnePassOfTwoPrograms) {
    // Both devices: GL ES takes every technique, the Direct3D 9 one only what its versions run.
    const ShaderBinaryDevice devices[] = {{true, 3, 0, 0, 0}, {false, 3, 0x300, 0x300, 0}};
    for (const ShaderBinaryDevice& device : devices) {
        for (unsigned m = 0; m < POSTPROC_MATERIALS; ++m) {
            SCOPED_TRACE(m);
            const PostProcMaterialImage& image = PostProcGetMaterialImage(m);
            const uint8_t* block = FindChunk(image, "DX9S");
            ASSERT_NE(block, nullptr);
            ASSERT_TRUE(ShaderBinaryCheck(block));
            Programs programs;
            const ShaderBinaryPrograms table = {&programs, Programs::Acquire, Programs::Release};
            ShaderBinary shader;
            ShaderBinaryCreate(&shader, 1, block, 0, 0, 0, nullptr, device, table);
            // Asserted rather than expected, because the next line indexes the first pass.
            ASSERT_EQ(shader.m_passes.Count(), 1u);
            const ShaderBinaryPass& pass = shader.m_passes[0];
            EXPECT_NE(pass.vertexDataId, 0xFFFFFFFFu);
            EXPECT_EQ(programs.live, 2u);
            ASSERT_EQ(pass.stageCount, image.textureCount);
            for (unsigned stage = 0; stage < pass.stageCount; ++stage)
                EXPECT_EQ(pass.textureSlots[stage], stage);

            uint32_t merged[2 + 64];
            const uint32_t words = ShaderBinaryRenderBlock(shader, pass, nullptr, merged);
            const uint32_t blendBits =
                1u << D3DRS_SRCBLEND | 1u << D3DRS_DESTBLEND | 1u << D3DRS_ALPHABLENDENABLE;
            ASSERT_GE(words, 2u);
            // The first merged word is a mask with one bit for each render state number. A
            // blending pass must set all three blend states and the others none of them; the
            // remaining bits are ignored.
            EXPECT_EQ(merged[0] & blendBits, Blends(m) ? blendBits : 0u);
            // Releasing goes through the same table, so the count of two must fall back to zero.
            ShaderBinaryDestroy(&shader, table);
            EXPECT_EQ(programs.live, 0u);
        }
    }
}

TEST(PostProcMaterialsTest, EveryImageMakesAMaterialWithoutErrors) {
    HGrDevice device = GrNullDeviceCreate();
    const uint32_t white = 0xFFFFFFFF;
    HGrTexture textures[2] = {GrTextureCreateColor(&white), GrTextureCreateColor(&white)};
    s_errors = 0;
    LogAddHandler(CountErrors);
    for (unsigned m = 0; m < POSTPROC_MATERIALS; ++m) {
        const PostProcMaterialImage& image = PostProcGetMaterialImage(m);
        ASSERT_LE(image.textureCount, 2u);
        HGrMaterial material = GrMaterialCreateFromMemory(image.bytes, image.data, image.textureCount,
                                                          textures, 0, nullptr, 0x3E0);
        EXPECT_NE(material, nullptr) << m;
        // The count is not reset between materials, so one error also fails this check for the
        // later ones.
        EXPECT_EQ(s_errors, 0u) << m;
        HandleClose(material);
    }
    LogRemoveHandler(CountErrors);
    for (HGrTexture texture : textures) HandleClose(texture);
    HandleClose(device);
}

} // namespace
