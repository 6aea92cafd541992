// TrnBlendTest.cpp: a tile's layers from its corner types, the full-detail layer coordinates, the DXT1
// blocks of the low-resolution blend, and a chunk's texture task from the shadow to the mips, whose tile
// variants agree between levels and with the full-detail path.
#include "Engine/Map/Terrain/TrnBlend.h"
#include "Engine/Map/Terrain/Tests/TrnTestTerrain.h"
#include "Engine/Map/Terrain/TrnChunkMeshBuild.h"
#include "Engine/Map/Terrain/TrnMaterial.h"
#include "Engine/Map/Terrain/TrnSteps.h"
#include "Engine/Map/Terrain/TrnTexturing.h"

#include "Base/Rtl/Log.h"
#include "Base/Rtl/Mem.h"
#include "Engine/Gr/GrImage.h"
#include "Engine/Gr/GrNull.h"
#include "Engine/Map/Terrain/TrnUpdate.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// A one-chunk map whose tile ids 0..3 have types 0..3.
struct BlendFixture : ::testing::Test {
    TrnTestTerrain map{1, 1, [](unsigned, unsigned) { return 0.0f; }};
    void SetUp() override {
        const uint32_t types[4] = {0, 1, 2, 3};
        const uint8_t kinds[4] = {};
        TrnMapSetTileTypes(map.terrain, 4, types);
        TrnMapSetTileKinds(map.terrain, 4, kinds);
    }
    // Tile (0, 0) with these corner ids; its layers drawn from random.
    TrnTileLayers Layers(const uint8_t ids[4], CRandom* random, unsigned stored = 0) {
        for (unsigned i = 0; i < 4; ++i) map.terrain->mapMgr.tileIds.At(i & 1, i >> 1) = ids[i];
        map.terrain->mapMgr.marks[0] = (uint8_t)stored;
        uint8_t codes[CHUNK_SIZE * CHUNK_SIZE];
        TrnTexComputeCornerCodes(map.terrain, {0, 0}, codes);
        uint8_t corners[4];
        unsigned marked;
        TrnTileCorners(map.terrain, 0, 0, corners, &marked);
        EXPECT_EQ(marked, stored);
        TrnTileLayers layers;
        TrnTileSelectLayers(map.terrain, corners, codes[0], marked, random, &layers);
        return layers;
    }
};

} // namespace

TEST_F(BlendFixture, LayersFromCornerTypes) {
    struct Case {
        const char* name;
        uint8_t ids[4];
        unsigned count;
        unsigned textures[3], masks[3];
        uint32_t codes[3]; // layer 0's quadrant is the drawn variant, checked apart
    };
    const uint32_t U = TRN_LAYER_UNUSED, TURNED = 0x80000000u;
    const Case cases[] = {
        {"one type", {1, 1, 1, 1}, 1, {1}, {}, {1, U, U}},
        {"mask 12: one piece", {1, 1, 2, 2}, 2, {1, 2}, {0, 12}, {1, 2 | 0 << 16, U}},
        {"mask 6: turned quadrant 1, then quadrant 1",
         {0, 1, 1, 0},
         2,
         {0, 1},
         {0, 6},
         {0, 1 | 1 << 16 | TURNED, 1 | 1 << 16}},
        {"two overlays", {0, 2, 1, 0}, 3, {0, 1, 2}, {0, 4, 2}, {0, 1 | 1 << 16 | TURNED, 2 | 1 << 16}},
        {"four types keep the lowest three",
         {3, 2, 1, 0},
         3,
         {0, 1, 2},
         {0, 4, 2},
         {0, 1 | 1 << 16 | TURNED, 2 | 1 << 16}},
    };
    for (const Case& c : cases) {
        CRandom random, copy;
        random.Initialize(77);
        copy.Initialize(77);
        const TrnTileLayers layers = Layers(c.ids, &random);
        const uint32_t drawn = copy.GetUnsigned();
        EXPECT_EQ(random.GetUnsigned(), copy.GetUnsigned()) << c.name << ": one number drawn";
        ASSERT_EQ(layers.count, c.count) << c.name;
        EXPECT_EQ(layers.mask[0], drawn % 4) << c.name;
        for (unsigned i = 0; i < c.count; ++i) EXPECT_EQ(layers.texture[i], c.textures[i]) << c.name << i;
        for (unsigned i = 1; i < c.count; ++i) EXPECT_EQ(layers.mask[i], c.masks[i]) << c.name << i;
        uint32_t codes[3];
        TrnTileLayerCodes(layers, codes);
        EXPECT_EQ(codes[0], c.codes[0] | (drawn % 4) << 16) << c.name;
        EXPECT_EQ(codes[1], c.codes[1]) << c.name;
        EXPECT_EQ(codes[2], c.codes[2]) << c.name;
    }
}

TEST_F(BlendFixture, StoredVariantWinsButANumberIsStillDrawn) {
    const uint8_t ids[4] = {2, 2, 2, 2};
    for (unsigned stored = 1; stored < 4; ++stored) {
        CRandom random, copy;
        random.Initialize(5);
        copy.Initialize(5);
        EXPECT_EQ(Layers(ids, &random, stored).mask[0], stored);
        copy.GetUnsigned();
        EXPECT_EQ(random.GetUnsigned(), copy.GetUnsigned());
    }
}

TEST(TrnBlendHi, LayerCoordinatesInTheAtlas) {
    TrnTileSet set;
    TrnAtlasReset(&set, 3);
    TrnTileTexture textures[2];
    for (TrnTileTexture& t : textures) {
        set.textures.Add(&t);
        TrnAtlasAdd(&set, &t);
    }
    // Base texture 1 in variant 2, texture 0 under mask 6 (quadrant 1 turned, then quadrant 1).
    TrnTileLayers layers = {3, {1, 0, 0}, {2, 6, 0}};
    layers.count = 2;
    float uv[4][8];
    TrnTexBlendTileHi(&set, layers, &uv[0][0], 8);
    const float su = set.pieceU, sv = set.pieceV;
    const float bu = set.pieceOrigin[2][0] + textures[1].atlasU,
                bv = set.pieceOrigin[2][1] + textures[1].atlasV;
    const float ou = set.pieceOrigin[1][0] + textures[0].atlasU,
                ov = set.pieceOrigin[1][1] + textures[0].atlasV;
    const float expected[4][6] = {{bu, bv, ou + su, ov + sv, ou, ov},
                                  {bu + su, bv, ou, ov + sv, ou + su, ov},
                                  {bu, bv + sv, ou + su, ov, ou, ov + sv},
                                  {bu + su, bv + sv, ou, ov, ou + su, ov + sv}};
    for (unsigned k = 0; k < 4; ++k)
        for (unsigned i = 0; i < 6; ++i) EXPECT_FLOAT_EQ(uv[k][i], expected[k][i]) << k << "," << i;
    // An unused layer, or a texture past the set, samples the empty cell's centre texel square.
    layers = {1, {5, 0, 0}, {0, 0, 0}};
    TrnTexBlendTileHi(&set, layers, &uv[0][0], 8);
    for (unsigned i = 0; i < 3; ++i) {
        EXPECT_FLOAT_EQ(uv[0][2 * i], set.emptyCenterU);
        EXPECT_FLOAT_EQ(uv[3][2 * i], set.emptyCenterU + set.texelU);
        EXPECT_FLOAT_EQ(uv[3][2 * i + 1], set.emptyCenterV + set.texelV);
    }
    TrnTileSetFree(&set);
}

TEST(TrnBlendLo, KeyedEncoderEndpointsAndPositions) {
    struct Case {
        const char* name;
        uint16_t texels[16];
    };
    Case cases[] = {{"one colour", {}}, {"two colours", {}}, {"four steps", {}}};
    for (unsigned p = 0; p < 16; ++p) {
        cases[0].texels[p] = 0x4208;
        cases[1].texels[p] = p < 8 ? 0x0000 : 0xFFFF;
        // Blue 0, 10, 20, 30 (keys 0, 10, 20, 30): exactly the four palette positions.
        cases[2].texels[p] = (uint16_t)(10 * (p % 4));
    }
    for (const Case& c : cases) {
        uint8_t block[8];
        TrnDxt1EncodeKeyed(c.texels, block);
        const unsigned c0 = block[0] | block[1] << 8, c1 = block[2] | block[3] << 8;
        EXPECT_TRUE(c0 > c1 || (c0 == c1 && !block[4] && !block[5] && !block[6] && !block[7])) << c.name;
        uint16_t back[16];
        TrnDxtDecodeColors(block, back);
        for (unsigned p = 0; p < 16; ++p) EXPECT_EQ(back[p], c.texels[p]) << c.name << " texel " << p;
    }
}

// The base layer's block is copied; a colour half with colour 0 below colour 1 (four colours in a DXT3
// block) is turned round so that as DXT1 it still reads as the same four colours and not as transparent.
TEST(TrnBlendLo, CopiedBlocksKeepTheirFourColours) {
    TrnTileSet set;
    TrnTileTexture texture;
    TrnTileTextureMakeSolid(&texture);
    const uint8_t dxt3[16] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                              0x1F, 0x00, 0x00, 0xF8, 0xE4, 0x1B, 0x4E, 0xB1};
    for (unsigned l = 0; l < LTILE_LEVELS; ++l) {
        const unsigned blocks = (32u >> l) * (32u >> l);
        for (unsigned b = 0; b < blocks; ++b) memcpy((uint8_t*)texture.loRes[l] + b * 16, dxt3, 16);
    }
    set.textures.Add(&texture);
    uint16_t want[16], got[16];
    TrnDxtDecodeColors(dxt3 + 8, want);
    const TrnTileLayers layers = {1, {0, 0, 0}, {3, 0, 0}};
    uint8_t out[8 * 8 * 8];
    TrnTexBlendTileLo(&set, 0, layers, out, 8);
    for (unsigned b = 0; b < 64; ++b) {
        const uint8_t* block = out + b * 8;
        ASSERT_GT(block[0] | block[1] << 8, block[2] | block[3] << 8) << b; // four-colour as DXT1
        TrnDxtDecodeColors(block, got);
        for (unsigned p = 0; p < 16; ++p) ASSERT_EQ(got[p], want[p]) << b << "," << p;
    }
    set.textures.Clear();
    TrnTileTextureFree(&texture);
}

// A half-transparent overlay over the base, and an opaque one replacing it.
TEST(TrnBlendLo, OverlaysBlendByTheirAlpha) {
    TrnTileSet set;
    TrnTileTexture base, half, opaque;
    const struct {
        TrnTileTexture* t;
        uint8_t alpha;
        uint16_t color;
    } fills[] = {{&base, 0xFF, 0x001F}, {&half, 0x88, 0xF800}, {&opaque, 0xFF, 0x07E0}};
    for (const auto& f : fills) {
        TrnTileTextureMakeSolid(f.t);
        uint8_t block[16] = {};
        memset(block, f.alpha, 8);
        block[8] = block[10] = (uint8_t)f.color;
        block[9] = block[11] = (uint8_t)(f.color >> 8);
        for (unsigned l = 0; l < LTILE_LEVELS; ++l)
            for (unsigned b = 0; b < (32u >> l) * (32u >> l); ++b)
                memcpy((uint8_t*)f.t->loRes[l] + b * 16, block, 16);
        set.textures.Add(f.t);
    }
    uint8_t out[8];
    TrnTexBlendTileLo(&set, 3, {2, {0, 1, 0}, {0, 3, 0}}, out, 1);
    // Red 31 over blue 31 at alpha 0x88: ((136 x 31 + 119 x 0) x 258) >> 16 = 16 red, 14 blue.
    uint16_t texels[16];
    TrnDxtDecodeColors(out, texels);
    for (uint16_t t : texels) EXPECT_EQ(t, 16 << 11 | 14);
    TrnTexBlendTileLo(&set, 3, {3, {0, 1, 2}, {0, 3, 3}}, out, 1);
    TrnDxtDecodeColors(out, texels);
    for (uint16_t t : texels) EXPECT_EQ(t, 0x07E0);
    set.textures.Clear();
    for (const auto& f : fills) TrnTileTextureFree(f.t);
}

// A level-2 chunk blends levels 2 and 3, then builds the mips; every tile shows the same base variant at
// both levels and in the full-detail coordinates.
TEST_F(BlendFixture, TextureTaskBlendsLevelsThenMipsWithOneVariantPerTile) {
    TrnTexState* state = map.terrain->texState;
    ASSERT_TRUE(state && state->light);
    // One texture whose four quadrants (the base variants) are red, green, blue and white.
    TrnTileSetFree(&state->tiles);
    TrnAtlasReset(&state->tiles, 1);
    TrnTileTexture* texture = new TrnTileTexture;
    texture->name.Assign(u"q", 2);
    {
        const Coord2u dims = {256, 256};
        void** argb = ImgMemAlloc(GR_FORMAT_ARGB_8888, dims, 1, nullptr);
        static const uint32_t s_quadrant[4] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF};
        for (unsigned y = 0; y < 256; ++y)
            for (unsigned x = 0; x < 256; ++x)
                ((uint32_t*)argb[0])[y * 256 + x] = s_quadrant[(y / 128) * 2 + x / 128];
        HRiff riff = RiffCreate(7);
        TrnTileFillContainer(riff, (const uint32_t*)argb[0]);
        void** dxt = ImgMemAlloc(GR_FORMAT_DXT3, dims, 1, nullptr);
        ImgBltConvert(dxt, nullptr, GR_FORMAT_DXT3, nullptr, argb, nullptr, GR_FORMAT_ARGB_8888, nullptr,
                      dims, 1, 0, nullptr);
        ImgFileData image;
        ASSERT_EQ(GrImageEncode(&image, u"dds", dxt, nullptr, GR_FORMAT_DXT3, dims, 1), 1u);
        ASSERT_EQ(TrnTileTextureLoadBytes(texture, image.Count(), image.Ptr(), nullptr), 1u);
        HandleClose(riff);
        MemFree(dxt);
        MemFree(argb);
    }
    state->tiles.owned.Add(texture);
    state->tiles.textures.Add(texture);
    TrnAtlasAdd(&state->tiles, texture);
    for (unsigned y = 0; y <= 32; ++y)
        for (unsigned x = 0; x <= 32; ++x) map.terrain->mapMgr.tileIds.At(x, y) = 0;

    TrnChunk* chunk = map.Chunk(0, 0);
    chunk->textureLevel = 2;
    ITerrain::TextureTask task = {};
    task.phase = 1;
    int64_t units = 1 << 30;
    std::vector<std::pair<uint32_t, uint32_t>> seen;
    for (unsigned i = 0; i < 10 && task.phase < 5; ++i) {
        const unsigned phase = task.phase;
        unsigned ran = 0;
        if (phase == 1) ran = TrnTexShadowStep(map.terrain, chunk, &task, &units);
        if (phase == 2) ran = TrnTexLightStep(map.terrain, chunk, &task, &units);
        if (phase == 3) ran = TrnTexBlendLoStep(map.terrain, chunk, &task, &units);
        if (phase == 4) ran = TrnTexBlendLoMipStep(map.terrain, chunk, &task, &units);
        ASSERT_EQ(ran, 1u);
        if (phase >= 3) seen.push_back({task.phase, task.step});
    }
    // Level 2 takes 16 rows a step, level 3 all 32.
    const std::vector<std::pair<uint32_t, uint32_t>> expected = {{3, 16}, {3, 1u << 16}, {4, 0}, {5, 0}};
    EXPECT_EQ(seen, expected);
    ASSERT_EQ(state->m_loResBuffer.Count(), TrnTexBlockChainBytes(256, 8));

    // The quadrant colour the blocks show on average.
    const auto quadrantOf = [](std::initializer_list<const uint8_t*> blocks) {
        unsigned sum[3] = {};
        for (const uint8_t* block : blocks) {
            uint16_t texels[16];
            TrnDxtDecodeColors(block, texels);
            for (uint16_t c : texels) sum[0] += c >> 11, sum[1] += (c >> 5) & 63, sum[2] += c & 31;
        }
        const float n = 16.0f * (float)blocks.size(), r = (float)sum[0] / n / 31, g = (float)sum[1] / n / 63,
                    b = (float)sum[2] / n / 31;
        if (r > 0.5f && g > 0.5f && b > 0.5f) return 3u;
        return r > g && r > b ? 0u : g > b ? 1u : 2u;
    };
    const uint8_t* level2 = state->m_loResBuffer.Ptr(); // 64 blocks a side, 2 a tile
    const uint8_t* level3 = level2 + 64 * 64 * 8;       // 32 a side, 1 a tile
    TrnGeometryState geometry;
    TrnBuildDetailedGeometry(&geometry, map.terrain, {0, 0});
    const TrnTileSet& tiles = state->tiles;
    unsigned used[4] = {};
    for (unsigned t = 0; t < CHUNK_SIZE * CHUNK_SIZE; ++t) {
        const unsigned r = t / 32, c = t % 32;
        const uint8_t* tile2 = level2 + ((2 * r) * 64 + 2 * c) * 8;
        const unsigned q2 = quadrantOf({tile2, tile2 + 8, tile2 + 64 * 8, tile2 + 65 * 8});
        ASSERT_EQ(quadrantOf({level3 + (r * 32 + c) * 8}), q2) << "tile " << t;
        const TrnDetailedVertex& v = geometry.detailed[t * 4];
        ASSERT_FLOAT_EQ(v.tex[0][0], tiles.pieceOrigin[q2][0] + texture->atlasU) << "tile " << t;
        ASSERT_FLOAT_EQ(v.tex[0][1], tiles.pieceOrigin[q2][1] + texture->atlasV) << "tile " << t;
        ++used[q2];
    }
    for (unsigned q = 0; q < 4; ++q) EXPECT_GT(used[q], 150u) << q; // the variants are drawn, all of them
    // The mips go down to one block whose colour is the blend of all four.
    const uint8_t* last = state->m_loResBuffer.Term() - 8;
    uint16_t texels[16];
    TrnDxtDecodeColors(last, texels);
    EXPECT_GT(texels[0] >> 11, 8u);
    EXPECT_GT((texels[0] >> 5) & 63, 16u);
    EXPECT_GT(texels[0] & 31, 8u);
    TrnTexFreeBuffers(state);
}

// With a device, the queues give every active chunk its light map and material, detailed near the camera;
// destroying chunks forgets the corner codes cached for them.
TEST(TrnTextureTask, ChunksOfAMapGetMaterials) {
    HGrDevice device = GrNullDeviceCreate();
    GrDeviceSetMode(device, GR_MODE_FULLSCREEN);
    GrDeviceSetCurrent(device);
    TrnTerrain* t = TrnCreate({0.0f, -3 * 3072.0f, 3 * 3072.0f, 0.0f}, 0);
    ASSERT_TRUE(t);
    TrnSetCamera(t, {1.5f * 3072.0f, -1.5f * 3072.0f, 0}, {0, 1, 0}, 1);
    for (unsigned i = 0; i < 100 && t->taskMgr.count; ++i) TrnUpdate(t, 5000000);
    ASSERT_EQ(t->taskMgr.count, 0u);
    unsigned detailed = 0;
    for (unsigned y = 0; y < 3; ++y) {
        for (unsigned x = 0; x < 3; ++x) {
            const TrnChunk* chunk = TrnChunkGet(t, {x, y});
            ASSERT_TRUE(chunk);
            EXPECT_TRUE(chunk->material || chunk->pendingMaterial) << x << "," << y;
            EXPECT_TRUE(chunk->lightMap) << x << "," << y;
            EXPECT_FALSE(chunk->FlagTest(CHUNK_FLAG_TEXTURING));
            detailed += chunk->FlagTest(CHUNK_FLAG_MATERIAL_DETAILED);
        }
    }
    EXPECT_GE(detailed, 1u); // the chunk under the camera
    EXPECT_EQ(t->texState->m_lightMap.Count() + t->texState->m_loResBuffer.Count(), 0u);
    TrnTexGetCornerCodes(t, {1, 1});
    TrnDestroyRect(t, {1, 1, 2, 2});
    EXPECT_EQ(t->texState->codeKey.x, ~0u);
    TrnFree(t);
    HandleClose(device);
}
