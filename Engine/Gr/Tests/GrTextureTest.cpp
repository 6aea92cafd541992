// GrTextureTest.cpp: texture objects (clones and copy on write), colour textures and materials, the
// substitute-format chains the back ends walk, the vertex packers, and the cursor and render-target
// settings with real textures.
#include "Engine/Gr/Tests/GrTextureTest.h"

#include "Engine/Gr/GrFvf.h"

#include <cmath>
#include <cstring>

using GrTexture = GrTextureFixture;

// Drives texture handles through the device and reads the results back by DDI id, as a back end
// would, to check texels, formats, sizes and the commands sent. An id comes from GrTextureGetDdiId
// or from the null material's info, and the fixture's helpers look it up. Device calls leave
// commands in the recorder, which Records and Releases search by type, so where a flush or a
// target change falls between two checks matters. Logged errors gather in s_errors, which is
// emptied before each test.
TEST_F(GrTexture, ColourMaterialsPickTheirFormatAndOperationByAlpha) {
    struct Case {
        uint32_t colour;
        unsigned format;
        uint32_t operation;
    };
    // Half alpha needs the 8-bit alpha of DXT5, while full and zero alpha fit DXT1, whose texels
    // are either opaque or clear. The operation follows a different split: 0 for the opaque
    // colour, 7 for the other two.
    const Case cases[] = {
        {0xFF00FF00, GR_FORMAT_DXT1, 0}, {0x8000FF00, GR_FORMAT_DXT5, 7}, {0x0000FF00, GR_FORMAT_DXT1, 7}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.colour);
        HGrMaterial material = GrMaterialCreateColor(&c.colour);
        GrNullMaterialInfo info;
        GrNullMaterialGetInfo(material, &info);
        EXPECT_EQ(info.operations[0], c.operation);
        const uint32_t id = info.textureIds[0];
        EXPECT_EQ(Format(id), c.format);
        EXPECT_EQ(Dims(id).width, 4u);
        // A 4x4 top level halves to 2x2 and then 1x1, which makes 3 levels.
        EXPECT_EQ(Levels(id), 3u);
        // Every level is the one block; the texels show the colour (alpha exactly).
        const uint32_t texel = GrNullTextureIdTexel(id, 3, 3);
        EXPECT_EQ(texel >> 24, c.colour >> 24);
        // Pure green passes through the 5:6:5 endpoints of a DXT block without loss, so it can be
        // compared exactly. At alpha 0 the raw block is compared instead.
        if (c.colour >> 24) EXPECT_EQ(texel & 0x00FFFFFF, 0x0000FF00u);
        if (!(c.colour >> 24)) {
            uint8_t block[8] = {};
            // A 4x4 DXT1 level is one block of 8 bytes. With all bits set the two endpoints are
            // equal, which selects the three-colour mode, and index 3 in that mode is transparent
            // black.
            DdiTextureBlt(id, block, GR_FORMAT_DXT1, 8, 0);
            const uint8_t ff[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
            EXPECT_EQ(memcmp(block, ff, 8), 0);
        }
        HandleClose(material);
    }
}

TEST_F(GrTexture, EveryFormatHasItsSubstituteChain) {
    // Row n lists in order what replaces format n, leaving out attempt 0, which is the format
    // itself. A row may still name its own format later, as rows 8 and 24 do. The last row is
    // empty: that format has no substitute.
    const std::vector<unsigned> chains[GR_FORMATS] = {
        {2, 24},
        {5, 6, 3, 2, 4, 0, 25, 24},
        {0, 24},
        {2, 0, 24},
        {0, 5, 6, 3, 2, 25, 24},
        {6, 3, 2, 4, 1, 0, 25, 24},
        {3, 5, 2, 4, 1, 0, 25, 24},
        {5, 6, 3, 2, 4, 1, 0, 25, 24},
        {8, 2, 0, 24},
        {8, 2, 0, 24},
        {8, 2, 0, 24},
        {8, 5, 6, 3, 2, 4, 1, 0, 25, 24},
        {2, 0, 24},
        {3, 2, 0, 24},
        {26},
        {17, 3, 2, 0, 24},
        {2, 0, 24},
        {2, 0, 24},
        {2, 0, 24},
        {2, 0, 24},
        {19, 2, 0, 24},
        {5, 6, 3, 2, 4, 1, 0, 25, 24},
        {5, 6, 3, 2, 4, 1, 0, 24},
        {5, 6, 3, 2, 4, 1, 0, 25, 24},
        {2, 0, 24},
        {5, 6, 3, 2, 4, 1, 0, 25, 24},
        {},
    };
    for (unsigned format = 0; format < GR_FORMATS; ++format) {
        SCOPED_TRACE(format);
        std::vector<unsigned> walked;
        EXPECT_EQ(GrTextureFallbackFormat(format, 0), format);
        // GR_FORMATS is the end mark, so a chain that did not reach it would keep this loop
        // running.
        for (unsigned attempt = 1; GrTextureFallbackFormat(format, attempt) != GR_FORMATS; ++attempt)
            walked.push_back(GrTextureFallbackFormat(format, attempt));
        EXPECT_EQ(walked, chains[format]);
    }
}

TEST_F(GrTexture, TheFormatServiceWalksTheChainThenAnswersNone) {
    const uint32_t opaque = 0xFF102030;
    HGrTexture dxt = GrTextureCreateColor(&opaque);
    HGrTexture argb = ArgbTexture(4, 4, opaque, 0);
    struct Case {
        HGrTexture texture;
        std::vector<uint32_t> formats;
    };
    // These lists do include attempt 0: {0, 2, 24} is format 0 followed by its substitutes 2 and
    // 24.
    const Case cases[] = {{argb, {0, 2, 24}}, {dxt, {15, 17, 3, 2, 0, 24}}};
    for (const Case& c : cases) {
        const uint32_t id = GrTextureGetDdiId(c.texture);
        // Goes one attempt past the end of the list, where the service has to answer 0.
        for (uint32_t attempt = 0; attempt <= c.formats.size(); ++attempt) {
            SCOPED_TRACE(attempt);
            // Starting both at 99 shows that the service writes them even when it answers 0.
            uint32_t format = 99, bits = 99;
            const uint32_t result = DdiRecordServices()->textureGetFormat(id, attempt, &format, &bits);
            if (attempt < c.formats.size()) {
                EXPECT_EQ(result, 1u);
                EXPECT_EQ(format, c.formats[attempt]);
                EXPECT_EQ(bits, ImgFmtGetBitCount(format));
            } else {
                EXPECT_EQ(result, 0u);
                EXPECT_EQ(format, (uint32_t)GR_FORMATS);
                EXPECT_EQ(bits, 0u);
            }
        }
    }
    HandleClose(dxt);
    HandleClose(argb);
}

TEST_F(GrTexture, ClonesShareUntilTheFirstChange) {
    HGrTexture fixed = ArgbTexture(8, 8, 0xFF808080, 0);
    // Without the modification flag a clone is a second handle to the same object. With it, as
    // below, the clone is an object of its own that shares the DDI texture until one side changes.
    HGrTexture sameObject = GrTextureClone(fixed);
    EXPECT_EQ(HandleGetObject(sameObject, GR_TEXTURE_HANDLE_KEY),
              HandleGetObject(fixed, GR_TEXTURE_HANDLE_KEY));

    HGrTexture modifiable = ArgbTexture(8, 8, 0xFF808080, GR_TEXTURE_ENABLE_MODIFICATION);
    HGrTexture copy = GrTextureClone(modifiable);
    EXPECT_NE(HandleGetObject(copy, GR_TEXTURE_HANDLE_KEY),
              HandleGetObject(modifiable, GR_TEXTURE_HANDLE_KEY));
    EXPECT_EQ(GrTextureGetDdiId(copy), GrTextureGetDdiId(modifiable));
    const uint32_t generation = GrTextureGetGeneration();
    // The data is still shared here, so the copy moves to a new DDI texture and the generation
    // goes up by one. An id fetched for the copy before this call is out of date after it.
    GrTextureAdjustColor(copy, 0.25f, 1, 0, 1, 1);
    EXPECT_EQ(GrTextureGetGeneration(), generation + 1);
    EXPECT_NE(GrTextureGetDdiId(copy), GrTextureGetDdiId(modifiable));
    // The change went to the copy only.
    EXPECT_EQ(GrNullTextureTexel(modifiable, 0, 0), 0xFF808080u);
    EXPECT_NE(GrNullTextureTexel(copy, 0, 0), 0xFF808080u);
    // Now alone on its data, the original changes in place.
    const uint32_t id = GrTextureGetDdiId(modifiable);
    GrTextureAdjustColor(modifiable, 0.25f, 1, 0, 1, 1);
    EXPECT_EQ(GrTextureGetDdiId(modifiable), id);
    EXPECT_EQ(GrTextureGetGeneration(), generation + 1);
    for (HGrTexture texture : {fixed, sameObject, modifiable, copy}) HandleClose(texture);
}

TEST_F(GrTexture, PackersAreFoundByCountAndFlipThoughTheirKeysCoincide) {
    for (unsigned flip = 0; flip < 2; ++flip)
        for (unsigned sets = 1; sets <= 4; ++sets) {
            const GrVertexPacker* packer = GrVertexPackerFind(sets, flip);
            ASSERT_NE(packer, nullptr);
            EXPECT_EQ(packer->setCount, sets);
            EXPECT_EQ(packer->flip, flip);
        }
    EXPECT_EQ(GrVertexPackerFind(5, 0), nullptr);
    // A search by key alone could return the wrong packer, since two sets unflipped and one set
    // flipped have equal keys.
    EXPECT_EQ(GrVertexPackerFind(2, 0)->key, GrVertexPackerFind(1, 1)->key);

    // (2, 1): two vertices of 0x305 with the normals negated.
    const float positions[6] = {1, 2, 3, 4, 5, 6};
    const float normals[6] = {0, 1, 0, 0.5f, 0, -1};
    const float uvs[8] = {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f};
    const GrVertexPacker* packer = GrVertexPackerFind(2, 1);
    const unsigned floats = GrFvfGetVertexSize(GR_FVF_POSITION | GR_FVF_NORMAL | GR_FVF_TEXCOORDS(2)) / 4;
    // 3 position, 3 normal and 4 texture floats make 10 per vertex. Asserting it stops the test
    // before Pack could write past the 20 floats of out.
    ASSERT_EQ(floats, 10u);
    float out[20];
    packer->Pack(out, positions, normals, uvs, 2);
    const float expected[20] = {1, 2, 3, 0,     -1, 0, 0.1f, 0.2f, 0.3f, 0.4f,
                                4, 5, 6, -0.5f, 0,  1, 0.5f, 0.6f, 0.7f, 0.8f};
    for (unsigned i = 0; i < 20; ++i) EXPECT_EQ(out[i], expected[i]) << i;
    // EXPECT_EQ takes -0 and +0 as equal, so the sign bit needs its own check. A unary minus on
    // the normal's 0 would set it.
    EXPECT_FALSE(std::signbit(out[3])); // 0 - 0 is +0
}

TEST_F(GrTexture, ACursorTextureMustBe32By32AndGoesOutWithTheNextFlush) {
    HGrTexture wrong = ArgbTexture(16, 16, 0xFFFFFFFF, GR_TEXTURE_CURSOR);
    EXPECT_EQ(Errors("Cursor dimensions must be 32x32"), 1u);
    // Creation still returns a handle for the wrong size; the failure shows in the log and in the
    // texture not being ready.
    EXPECT_FALSE(GrTextureIsReady(wrong));
    HandleClose(wrong);

    HGrTexture cursor = ArgbTexture(32, 32, 0xFFFFFFFF, GR_TEXTURE_CURSOR);
    EXPECT_EQ(s_errors.size(), 1u);
    const GrPixel hot = {3, 4};
    GrDeviceSetCursor(m_device, cursor, &hot);
    EXPECT_EQ(Records(DDI_CMD_SET_CURSOR), std::vector<uint32_t>{});
    GrDeviceFlush(m_device);
    const uint32_t id = GrTextureGetDdiId(cursor);
    // The first word is the command's size in bytes: 5 words of 4 make 20. The hot spot follows
    // the texture id.
    EXPECT_EQ(Records(DDI_CMD_SET_CURSOR), (std::vector<uint32_t>{20, DDI_CMD_SET_CURSOR, id, 3, 4}));
    GrDeviceSetCursor(m_device, nullptr, nullptr);
    HandleClose(cursor);
}

TEST_F(GrTexture, ARenderTargetKeepsTheSubFrameOpenUntilBackToNone) {
    const GrImageDims dims = {64, 32};
    HGrTexture target = GrTextureCreateRenderTarget(&dims, 1);
    const uint32_t id = GrTextureGetDdiId(target);
    GrImageDims described = {};
    uint32_t levels = 0, flags = 0;
    DdiTextureGetDesc(id, &described, &levels, &flags);
    EXPECT_EQ(described.width, 64u);
    EXPECT_EQ(levels, 1u);
    EXPECT_EQ(flags, 0x10130u);
    EXPECT_EQ(Format(id), (unsigned)GR_FORMAT_ARGB_8888);
    GrDeviceSetRenderTarget(m_device, target, 1, nullptr);
    const uint32_t black = 0;
    GrDeviceClear(m_device, 2, &black);
    EXPECT_TRUE(GrDeviceResolve(m_device)->InSubFrame());
    // The clear is held back while the sub-frame is open; setting the target to none closes it,
    // and the clear's 4 words appear without a flush.
    EXPECT_EQ(Records(DDI_CMD_CLEAR), std::vector<uint32_t>{});
    GrDeviceSetRenderTarget(m_device, nullptr, 1, nullptr);
    EXPECT_FALSE(GrDeviceResolve(m_device)->InSubFrame());
    EXPECT_EQ(Records(DDI_CMD_CLEAR).size(), 4u);
    // A new size: every device that built it builds it again.
    const GrImageDims larger = {128, 64};
    DdiRecordClearCalls();
    GrTextureResizeRenderTarget(target, &larger, GR_FORMAT_XRGB_8888);
    GrDeviceFlush(m_device);
    // The id outlives the resize: what was built for it is released once, and the same id then
    // describes the new size.
    EXPECT_EQ(Releases(id), 1u);
    EXPECT_EQ(Dims(id).width, 128u);
    HandleClose(target);
}
