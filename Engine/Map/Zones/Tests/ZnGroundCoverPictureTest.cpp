// ZnGroundCoverPictureTest.cpp: ground-cover clusters drawn by the GL ES 3 back end without a window and read
// back: over a half-dark light map, white sprites read halfway between the lit and the ambient colour;
// without a light map they read the atlas alone; a light map dark over the chunk's low-x half darkens the
// sprites on that side of the chunk's middle only; the swaying image leans the sprites one way and then the
// other as the phase moves on. Each picture is also saved as PNG.
#include "Engine/Map/Zones/ZnGroundCover.h"
#include "Engine/Map/Zones/ZnGroundCoverData.h"

#include "Engine/Gr/Gles3/Tests/GlHeadless.h"
#include "Engine/Gr/GrMaterial.h"
#include "Engine/Gr/GrModel.h"
#include "Engine/Gr/Img/Img.h"
#include "Engine/Model/Tests/MdlModelFixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

constexpr unsigned SIZE = 64;               // pixels a side
constexpr uint32_t BACKGROUND = 0xFF0000FF; // blue: no sprite pixel is
constexpr float DISTANCE = 100;             // the camera in front of the sprites
constexpr float PI = 3.1415927f;
// The block of cells (8, 4) and a point inside it where the sprites stand.
constexpr int BLOCK_X = 8, BLOCK_Y = 4;
constexpr float X = BLOCK_X * 96 + 100, Y = BLOCK_Y * 96 + 100, Z = -10;

HGrTexture s_lightMap = nullptr;
HGrTexture TestLightMap(unsigned, unsigned) {
    return s_lightMap ? HandleCast<HGrTexture>(HandleDuplicate(s_lightMap)) : nullptr;
}

class ZnGroundCoverPicture : public MdlModelFixture {
protected:
    void SetUp() override {
        MdlModelFixture::SetUp();
        ASSERT_TRUE(gl.Open(SIZE, SIZE));
        ZnGcSetLightMapSource(TestLightMap);
        // A white sprite (its model does not load: the substitute quad and a white texture).
        const ZnGcModel model = {u"grass.mdl", 64, 64, 1};
        gc = ZnGcCreate(&model, 1, 0);
        const float ambient[4] = {0, 0, 0, 1}, lit[4] = {1, 1, 1, 1};
        GrDeviceSetConstant(gl.Device(), GrMatConstFind("lightAmbient"), ambient);
        GrDeviceSetConstant(gl.Device(), GrMatConstFind("lightDiffusePlusAmbient"), lit);
    }
    void TearDown() override {
        ZnGcReleaseCluster(&cluster);
        ZnGcDestroy(gc);
        ZnGcSetLightMapSource(nullptr);
        HandleCloseIfValid(s_lightMap);
        s_lightMap = nullptr;
        MdlModelFixture::TearDown();
    }
    // The cluster of block (blockX, BLOCK_Y) of count 32 x 32 sprites side by side, centred on (x, Y, Z).
    void Build(unsigned count, int blockX = BLOCK_X, float x = X) {
        ZnGcSprite sprites[3];
        for (unsigned i = 0; i < count; ++i)
            sprites[i] = {{x + 32 * ((float)i - (float)(count - 1) / 2), Y, Z}, {0, 1, 0}, {0, 0, -1}, 0};
        ZnGcRebuildCluster(gc, &cluster, blockX, BLOCK_Y, sprites, count, {-64, -64, 64, 64});
        ASSERT_TRUE(cluster.model);
    }
    // The cluster seen from the front of (x, Y), 64 units across at the sprites; the picture saved as
    // name.png.
    GlPicture Render(const char* name, float x = X) {
        GrTransformSetIdentity(GR_TRANSFORM_PROJECTION);
        GrTransformSetIdentity(GR_TRANSFORM_VIEW);
        GrTransformSetIdentity(GR_TRANSFORM_WORLD);
        const MathRect rect = {-64, -64, 64, 64};
        GrTransformFrustum(GR_TRANSFORM_PROJECTION, &rect, 2 * DISTANCE);
        const MathVec3 eye = {x, Y - DISTANCE, Z - 16}, target = {x, Y, Z - 16}, up = {0, 0, -1};
        GrTransformLookAt(GR_TRANSFORM_VIEW, &eye, &target, &up);
        ZnGcUpdateCluster(gc, &cluster, x, Y, 1);
        gl.Clear(BACKGROUND);
        gl.Draw(1, &cluster.model);
        GlPicture picture = gl.Capture();
        EXPECT_FALSE(picture.SavePng(name).empty());
        return picture;
    }

    GlHeadless gl;
    ZnGroundCover* gc = nullptr;
    ZnCluster cluster = {};
};

TEST_F(ZnGroundCoverPicture, LightMapDarkensTheSprites) {
    const struct {
        const char* name;
        uint32_t lightMapArgb; // alpha: the darkness; 0: none
        uint8_t flags;
        unsigned level; // expected channel value
    } cases[] = {
        {"ZnGroundCoverHalfDark", 0x80FFFFFF, CLUSTER_FLAG_MULTITEXTURED, 127},
        {"ZnGroundCoverClear", 0x00FFFFFF, CLUSTER_FLAG_MULTITEXTURED, 255},
        {"ZnGroundCoverNoLightMap", 0, 0, 255},
    };
    for (const auto& c : cases) {
        HandleCloseIfValid(s_lightMap);
        s_lightMap = c.lightMapArgb ? GrTextureCreateColor(&c.lightMapArgb) : nullptr;
        Build(3);
        EXPECT_EQ(cluster.flags, c.flags) << c.name;
        const GlPicture picture = Render(c.name);
        // The sprites fill the middle half of the picture's height.
        const GlBox box = picture.Covered(BACKGROUND, 8);
        EXPECT_NEAR(box.y0, (int)SIZE / 4, 1) << c.name;
        EXPECT_NEAR(box.y1, (int)SIZE * 3 / 4 - 1, 1) << c.name;
        const uint8_t* pixel = picture.At(SIZE / 2, SIZE / 2);
        for (unsigned channel = 0; channel < 3; ++channel)
            EXPECT_NEAR(pixel[channel], c.level, 4) << c.name << " channel " << channel;
    }
}

// A light map of 256 x 4 texels, dark (alpha 255) over its low-x half and clear over the other, on the chunk
// that spans x 0..3072 (block column 16 lies in it): the sprites read the ambient colour left of x = 1536 and
// the lit colour right of it, so the light map's transform undoes the view and places the chunk's corner.
TEST_F(ZnGroundCoverPicture, LightMapFollowsTheChunk) {
    constexpr unsigned WIDTH = 256, BLOCKS = WIDTH / 4;
    std::vector<uint8_t> bits(BLOCKS * 16, 0);
    for (unsigned b = 0; b < BLOCKS; ++b) {
        uint8_t* block = &bits[b * 16];
        block[0] = block[1] = b < BLOCKS / 2 ? 255 : 0; // both alpha ends; every index picks the first
        memset(block + 8, 0xFF, 4);                     // both colour ends white
    }
    const GrImageDims dims = {WIDTH, 4};
    s_lightMap = GrTextureCreate(bits.data(), GR_FORMAT_DXT5, &dims, 1, 0);
    ASSERT_TRUE(s_lightMap);
    constexpr float MIDDLE = 1536;
    Build(3, 16, MIDDLE);
    ASSERT_TRUE(cluster.flags & CLUSTER_FLAG_MULTITEXTURED);
    EXPECT_EQ(cluster.terrainOffsetX, -0.0f);
    const GlPicture picture = Render("ZnGroundCoverChunkHalves", MIDDLE);
    for (const auto& [dx, level] : {std::pair{-20.0f, 0u}, {20.0f, 255u}}) {
        const MathVec3 point = {MIDDLE + dx, Y, Z - 16};
        float screen[2];
        GrTransformProjectPoint(screen, &point);
        const unsigned px = (unsigned)((screen[0] + 1) / 2 * SIZE),
                       py = (unsigned)((1 - screen[1]) / 2 * SIZE);
        ASSERT_TRUE(px < SIZE && py < SIZE) << dx;
        for (unsigned channel = 0; channel < 3; ++channel)
            EXPECT_NEAR(picture.At(px, py)[channel], level, 8) << dx << " channel " << channel;
    }
}

// The swaying image on one sprite: at phase 0 its top leans one way, half a turn later the other way, by
// its height times the sway strength (32 x 0.2 units, about 6 pixels); its foot stays.
TEST_F(ZnGroundCoverPicture, SwayingImageLeansWithThePhase) {
    const uint32_t clear = 0x00FFFFFF;
    s_lightMap = GrTextureCreateColor(&clear);
    Build(1);
    const GlBox still = Render("ZnGroundCoverUpright").Covered(BACKGROUND, 8);
    ASSERT_FALSE(still.Empty());
    // The still cluster's model with the swaying image and the cluster's ground height.
    const HGrTexture textures[2] = {s_lightMap, ZnGcGetAtlas(gc)};
    const uint32_t transform = 0;
    const ZnGcData& image = g_znGcImages[ZN_GC_IMAGE_SWAY];
    HGrMaterial sway = GrMaterialCreateFromMemory(image.bytes, image.data, 2, textures, 1, &transform, 0);
    GrModelSetSubmodelMaterial(cluster.model, 0, sway);
    HandleClose(sway);
    const float base[4] = {Z, 0, 0, 0};
    uint32_t words[4];
    memcpy(words, base, sizeof words);
    GrModelSetSubmodelConstant(cluster.model, 0, GrMatConstFind("znBase"), words);

    ZnGcAdvanceSway(gc, 0, 0); // phase 0
    const GlBox first = Render("ZnGroundCoverSway0").Covered(BACKGROUND, 8);
    ZnGcAdvanceSway(gc, 1, PI);
    const GlBox second = Render("ZnGroundCoverSwayHalf").Covered(BACKGROUND, 8);
    ASSERT_FALSE(first.Empty());
    ASSERT_FALSE(second.Empty());
    // The box widens to one side and then to the other; its height stays.
    const int firstLean = (first.x1 - still.x1) - (still.x0 - first.x0);
    const int secondLean = (second.x1 - still.x1) - (still.x0 - second.x0);
    EXPECT_GE(std::abs(firstLean), 4)
        << first.x0 << ".." << first.x1 << " against " << still.x0 << ".." << still.x1;
    EXPECT_GE(std::abs(secondLean), 4) << second.x0 << ".." << second.x1;
    EXPECT_LT(firstLean * secondLean, 0);
    EXPECT_EQ(first.y0, still.y0);
    EXPECT_EQ(first.y1, still.y1);
}

} // namespace
