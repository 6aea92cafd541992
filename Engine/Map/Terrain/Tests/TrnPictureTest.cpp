// TrnPictureTest.cpp: a generated terrain drawn by the GL ES 3 back end without a window and read back: flat
// ground lit and fully shadowed reads the light colours blended by its light map's darkness, on full-detail
// and low-resolution chunks alike; the unlit mode reads the tile colour. Each picture is also saved as PNG.
#include "Base/Rtl/Mem.h"
#include "Engine/Gr/Gles3/Tests/GlHeadless.h"
#include "Engine/Gr/GrImage.h"
#include "Engine/Gr/GrMaterial.h"
#include "Engine/Gr/GrTexture.h"
#include "Engine/Gr/Img/Img.h"
#include "Engine/Map/Terrain/Trn.h"
#include "Engine/Map/Terrain/TrnData.h"
#include "Engine/Map/Terrain/TrnLight.h"
#include "Engine/Map/Terrain/TrnTexture.h"
#include "Engine/Map/Terrain/TrnTexturing.h"
#include "Engine/Map/Terrain/TrnTile.h"
#include "Engine/Map/Terrain/TrnUpdate.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

constexpr unsigned SIZE = 256;                               // pixels a side
constexpr unsigned CHUNKS = 4;                               // chunks a side
constexpr float SIDE = CHUNKS * CHUNK_SIZE * (float)XY_DIST; // world units a side
constexpr float HEIGHT = 20000;                              // the camera above the ground (z points down)
constexpr uint32_t BACKGROUND = 0xFF0000FF;                  // blue: no terrain pixel is
constexpr uint32_t WIREFRAME = 0x400000; // the layer flag that, kept until its pass closes, draws edges

// Colours as bytes B, G, R, as the environment gives them.
constexpr uint8_t AMBIENT_BGR[3] = {90, 60, 30}, DIFFUSE_BGR[3] = {20, 120, 160};
const MathVec3 LIGHT_DIRECTION = {0.8660254f, 0, 0.5f};

// The 4 x 4-chunk flat map seen from straight above, the whole map filling the picture; cells of the square
// SHADE (grid cells, inclusive) fully shadowed.
struct TerrainPicture : ::testing::Test {
    static constexpr unsigned SHADE0 = 20, SHADE1 = 51;

    void SetUp() override {
        ASSERT_TRUE(gl.Open(SIZE, SIZE));
        t = TrnCreate({0, -SIDE, SIDE, 0}, 0);
        ASSERT_TRUE(t);
        TrnIntensityUpdateRect(t, TrnQueryVertexRectAll(t->dims), t->texState->lightDir);
        Prepare();
        TrnSetCamera(t, {SIDE / 2, -SIDE / 2, -HEIGHT}, {0, 0, 1}, 1);
        Settle();
    }
    // Before the chunks are textured: the shadowed square.
    virtual void Prepare() {
        TrnShadowStore& shadows = t->mapMgr.shadows;
        for (unsigned y = SHADE0; y <= SHADE1; ++y)
            for (unsigned x = SHADE0; x <= SHADE1; ++x) {
                const TrnDims chunk = {x / CHUNK_SIZE, y / CHUNK_SIZE};
                const unsigned cell = (y % CHUNK_SIZE) * CHUNK_SIZE + x % CHUNK_SIZE;
                shadows.records[chunk.y * t->gridDims.x + chunk.x].mask[cell / 8] |=
                    (uint8_t)(0x80 >> cell % 8);
            }
    }
    void TearDown() override {
        if (t) TrnFree(t);
        TrnPrefsSet(2, 2); // the texture quality, which a test may lower
    }
    void Settle() {
        for (unsigned i = 0; i < 200 && t->taskMgr.count; ++i) TrnUpdate(t, 5000000);
        ASSERT_EQ(t->taskMgr.count, 0u);
        for (unsigned y = 0; y < CHUNKS; ++y)
            for (unsigned x = 0; x < CHUNKS; ++x) {
                const TrnChunk* chunk = TrnChunkGet(t, {x, y});
                ASSERT_TRUE(chunk && chunk->material) << x << "," << y;
            }
    }
    // Draws every chunk seen from straight above (x, y) and reads the picture back (saved as name.png); the
    // picture spans 2 x span world units, by default the whole map. Cell reads it through the same camera.
    GlPicture Render(const char* name, float x = SIDE / 2, float y = -SIDE / 2, float span = SIDE / 2) {
        GrTransformSetIdentity(GR_TRANSFORM_PROJECTION);
        GrTransformSetIdentity(GR_TRANSFORM_VIEW);
        GrTransformSetIdentity(GR_TRANSFORM_WORLD);
        // The frustum's rectangle lies at twice the ground's distance.
        const MathRect rect = {-2 * span, -2 * span, 2 * span, 2 * span};
        GrTransformFrustum(GR_TRANSFORM_PROJECTION, &rect, 2 * HEIGHT);
        const MathVec3 eye = {x, y, -HEIGHT}, target = {x, y, 0}, up = {0, 1, 0};
        GrTransformLookAt(GR_TRANSFORM_VIEW, &eye, &target, &up);
        TrnSetLightColors(t, gl.Device(), DIFFUSE_BGR, 1, AMBIENT_BGR, 1, LIGHT_DIRECTION);
        uint32_t rows[25];
        for (uint32_t& row : rows) row = ~0u;
        TArray<HGrModel> models;
        TrnGetModels(t, rows, &models);
        EXPECT_EQ(models.Count(), CHUNKS * CHUNKS);
        gl.Clear(BACKGROUND);
        gl.Draw(models.Count(), models.Ptr());
        GlPicture picture = gl.Capture();
        EXPECT_FALSE(picture.SavePng(name).empty());
        return picture;
    }
    // The pixel showing the middle of grid cell (x, y).
    const uint8_t* Cell(const GlPicture& picture, unsigned x, unsigned y) {
        const MathVec3 point = {(x + 0.5f) * XY_DIST, -(y + 0.5f) * XY_DIST, 0};
        float screen[2];
        GrTransformProjectPoint(screen, &point);
        const float px = (screen[0] + 1) / 2 * SIZE, py = (1 - screen[1]) / 2 * SIZE;
        EXPECT_TRUE(px >= 0 && px < SIZE && py >= 0 && py < SIZE) << x << "," << y << ": " << px << "," << py;
        return picture.At((unsigned)std::clamp(px, 0.0f, SIZE - 1.0f),
                          (unsigned)std::clamp(py, 0.0f, SIZE - 1.0f));
    }

    GlHeadless gl;
    TrnTerrain* t = nullptr;
};

// The pixel of white ground lit by the light colours with light-map darkness alpha (0..255).
void ExpectLit(const uint8_t* pixel, unsigned alpha, const char* where) {
    float ambient[4], lit[4];
    TrnTexComputeLightColors(DIFFUSE_BGR, 1, AMBIENT_BGR, 1, LIGHT_DIRECTION, ambient, lit);
    const float a = alpha / 255.0f;
    for (unsigned c = 0; c < 3; ++c) {
        const float expected = 255 * (lit[c] * (1 - a) + ambient[c] * a);
        EXPECT_NEAR(pixel[c], expected, 2.0f) << where << " channel " << c;
    }
}

TEST_F(TerrainPicture, LitAndShadowedGroundBlendTheLightColoursByTheLightMap) {
    ASSERT_EQ(TrnSetDisplayMode(t, 0), 1u);
    // The chunks around the camera are drawn at full detail, the corners at low resolution.
    ASSERT_TRUE(TrnChunkGet(t, {1, 1})->FlagTest(CHUNK_FLAG_MATERIAL_DETAILED));
    ASSERT_FALSE(TrnChunkGet(t, {0, 0})->FlagTest(CHUNK_FLAG_MATERIAL_DETAILED));
    const GlPicture picture = Render("TrnPictureMode0");
    // The map fills the picture.
    const GlBox box = picture.Covered(BACKGROUND);
    EXPECT_EQ(box.x0, 0);
    EXPECT_EQ(box.y0, 0);
    EXPECT_EQ(box.x1, (int)SIZE - 1);
    EXPECT_EQ(box.y1, (int)SIZE - 1);
    // Flat ground: every vertex has the same intensity; shadowed cells are black in the light map.
    const unsigned light = t->mapMgr.intensity.At(8, 8);
    ASSERT_GT(light, 200u);
    struct Case {
        unsigned x, y, alpha;
        const char* where;
    } cases[] = {
        {8, 8, 255 - light, "lit, top left"},
        {100, 20, 255 - light, "lit, top right"},
        {20, 110, 255 - light, "lit, bottom left"},
        {60, 60, 255 - light, "lit, full detail"},
        {SHADE0 + 4, SHADE0 + 4, 255, "shadowed, low resolution"},
        {SHADE1 - 4, SHADE1 - 4, 255, "shadowed, full detail"},
    };
    for (const Case& c : cases) ExpectLit(Cell(picture, c.x, c.y), c.alpha, c.where);
}

TEST_F(TerrainPicture, UnlitModeShowsTheTileColour) {
    ASSERT_EQ(TrnSetDisplayMode(t, 3), 1u);
    TrnApplyTexRefresh(t);
    Settle();
    const GlPicture picture = Render("TrnPictureMode3");
    // The tile set is the white fallback: lit or shadowed, every cell reads white.
    for (const auto& [x, y] :
         {std::pair{8u, 8u}, {100u, 100u}, {(SHADE0 + SHADE1) / 2, (SHADE0 + SHADE1) / 2}}) {
        const uint8_t* pixel = Cell(picture, x, y);
        for (unsigned c = 0; c < 3; ++c) EXPECT_GE(pixel[c], 253) << x << "," << y << " channel " << c;
    }
}

// Drawn with a material that asks for wireframe, the chunks show their triangles' edges: points on cell
// sides are drawn, points inside the triangles keep the background, and the edges cross the whole picture.
TEST_F(TerrainPicture, WireframeShowsTheTrianglesEdgesOnly) {
    const uint32_t white = 0xFFFFFFFF;
    HGrTexture texture = GrTextureCreateColor(&white);
    const uint32_t op = GR_TEXOP_LOAD, flags = WIREFRAME;
    HGrMaterial wire = GrMaterialCreate(1, &texture, &op, &flags, nullptr, nullptr, 0, GR_SORT_DEFAULT);
    HandleClose(texture);
    ASSERT_TRUE(wire);
    for (unsigned y = 0; y < CHUNKS; ++y)
        for (unsigned x = 0; x < CHUNKS; ++x)
            GrModelSetSubmodelMaterial(TrnChunkGet(t, {x, y})->model, 0, wire);
    // Cells 32 to 48 of full-detail chunk (1, 1): 16 pixels a cell.
    constexpr unsigned FIRST = 33, LAST = 46;
    const float span = 8 * (float)XY_DIST;
    const GlPicture picture = Render("TrnPictureWireframe", 40 * (float)XY_DIST, -40 * (float)XY_DIST, span);
    for (unsigned y = 0; y < CHUNKS; ++y)
        for (unsigned x = 0; x < CHUNKS; ++x) {
            const TrnChunk* chunk = TrnChunkGet(t, {x, y});
            GrModelSetSubmodelMaterial(chunk->model, 0, chunk->material);
        }
    HandleClose(wire);

    const GlBox box = picture.Covered(BACKGROUND);
    EXPECT_EQ(box.x0, 0);
    EXPECT_EQ(box.y0, 0);
    EXPECT_EQ(box.x1, (int)SIZE - 1);
    EXPECT_EQ(box.y1, (int)SIZE - 1);
    const auto background = [&](unsigned px, unsigned py) {
        const uint8_t* p = picture.At(px, py);
        return p[0] == (BACKGROUND >> 16 & 0xFF) && p[1] == (BACKGROUND >> 8 & 0xFF) &&
               p[2] == (BACKGROUND & 0xFF);
    };
    // The pixel of point (x, y) in cells, and whether it or a neighbour is drawn (a line one pixel wide
    // lies on either side of a pixel border).
    const auto at = [&](float x, float y) {
        const MathVec3 point = {x * XY_DIST, -y * XY_DIST, 0};
        float screen[2];
        GrTransformProjectPoint(screen, &point);
        return std::pair{(int)((screen[0] + 1) / 2 * SIZE), (int)((1 - screen[1]) / 2 * SIZE)};
    };
    const auto drawnNear = [&](float x, float y) {
        const auto [px, py] = at(x, y);
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                if (!background((unsigned)std::clamp(px + dx, 0, (int)SIZE - 1),
                                (unsigned)std::clamp(py + dy, 0, (int)SIZE - 1)))
                    return true;
        return false;
    };
    unsigned sides = 0, insides = 0;
    for (unsigned y = FIRST; y <= LAST; ++y)
        for (unsigned x = FIRST; x <= LAST; ++x) {
            // The middles of a cell's top and left sides lie on edges whichever way the cell is split.
            EXPECT_TRUE(drawnNear(x + 0.5f, (float)y)) << "top side of " << x << "," << y;
            EXPECT_TRUE(drawnNear((float)x, y + 0.5f)) << "left side of " << x << "," << y;
            sides += 2;
            // These points are at least 2.8 pixels from the cell's sides and from both diagonals.
            for (const auto& [fx, fy] :
                 {std::pair{0.25f, 0.5f}, {0.75f, 0.5f}, {0.5f, 0.25f}, {0.5f, 0.75f}}) {
                const auto [px, py] = at(x + fx, y + fy);
                EXPECT_TRUE(background((unsigned)px, (unsigned)py)) << "inside " << x + fx << "," << y + fy;
                ++insides;
            }
        }
    EXPECT_EQ(sides, 2u * 14 * 14);
    EXPECT_EQ(insides, 4u * 14 * 14);
}

// The query reads the light maps the chunks were given: fully shadowed ground on a low-resolution and on a
// full-detail chunk answers 1, lit ground and points off the map 0.
TEST_F(TerrainPicture, PointShadowedReadsTheChunksLightMaps) {
    const auto point = [](float x, float y) { return MathVec2{x * XY_DIST, -y * XY_DIST}; };
    struct Case {
        MathVec2 point;
        unsigned shadowed;
    } cases[] = {
        {point(SHADE0 + 2.5f, SHADE0 + 2.5f), 1}, // chunk (0, 0), low resolution
        {point(SHADE1 - 2.5f, SHADE1 - 2.5f), 1}, // chunk (1, 1), full detail
        {point(SHADE0 - 2.5f, SHADE0 + 2.5f), 0},
        {point(SHADE1 + 2.5f, SHADE1 - 2.5f), 0},
        {point(100.5f, 100.5f), 0},
        {point(-3, 10), 0},  // off the map
        {point(10, 200), 0}, // off the map
    };
    for (const Case& c : cases)
        EXPECT_EQ(TrnQueryPointShadowed(t, c.point), c.shadowed) << c.point.x << "," << c.point.y;
}

// Three generated tile textures, each with four quadrants (its base variants) of plain colours, laid in
// stripes of eight columns, without shadow: near the camera the chunks blend them from the atlas at full
// detail, farther away from their low-resolution variants.
struct TilePicture : TerrainPicture {
    static constexpr unsigned TEXTURES = 3, STRIPE = 8;
    static constexpr uint32_t QUADRANTS[TEXTURES][4] = {{0xFFC02020, 0xFF20C020, 0xFF2020C0, 0xFFC0C020},
                                                        {0xFF20C0C0, 0xFFC020C0, 0xFF808080, 0xFFE0A060},
                                                        {0xFF603010, 0xFF106030, 0xFF301060, 0xFFF0F0F0}};
    void Prepare() override {
        TrnTileSet& tiles = t->texState->tiles;
        TrnTileSetFree(&tiles);
        TrnAtlasReset(&tiles, TEXTURES);
        for (unsigned k = 0; k < TEXTURES; ++k) {
            TrnTileTexture* texture = new TrnTileTexture;
            texture->name.Assign(u"t", 2);
            ASSERT_TRUE(MakeTexture(QUADRANTS[k], texture));
            tiles.owned.Add(texture);
            tiles.textures.Add(texture);
            TrnAtlasAdd(&tiles, texture);
        }
        const uint32_t types[TEXTURES] = {0, 1, 2};
        const uint8_t kinds[TEXTURES] = {};
        TrnMapSetTileTypes(t, TEXTURES, types);
        TrnMapSetTileKinds(t, TEXTURES, kinds);
        for (unsigned y = 0; y <= t->dims.y; ++y)
            for (unsigned x = 0; x <= t->dims.x; ++x)
                t->mapMgr.tileIds.At(x, y) = (uint8_t)(x / STRIPE % TEXTURES);
    }
    // A tile texture file made from 256 x 256 pixels of the four quadrant colours, loaded into texture.
    static bool MakeTexture(const uint32_t quadrant[4], TrnTileTexture* texture) {
        const Coord2u dims = {256, 256};
        void** argb = ImgMemAlloc(GR_FORMAT_ARGB_8888, dims, 1, nullptr);
        for (unsigned y = 0; y < 256; ++y)
            for (unsigned x = 0; x < 256; ++x)
                ((uint32_t*)argb[0])[y * 256 + x] = quadrant[(y / 128) * 2 + x / 128];
        void** dxt = ImgMemAlloc(GR_FORMAT_DXT3, dims, 1, nullptr);
        ImgBltConvert(dxt, nullptr, GR_FORMAT_DXT3, nullptr, argb, nullptr, GR_FORMAT_ARGB_8888, nullptr,
                      dims, 1, 0, nullptr);
        ImgFileData image;
        const bool encoded = GrImageEncode(&image, u"dds", dxt, nullptr, GR_FORMAT_DXT3, dims, 1) == 1;
        MemFree(dxt);
        MemFree(argb);
        return encoded && TrnTileTextureLoadBytes(texture, image.Count(), image.Ptr(), nullptr) == 1;
    }
};

// Chunk (1, 1) is drawn at full detail, its left neighbour (0, 1) at low resolution. Along their common side
// every tile shows the same variant, in colours within TOLERANCE, as when the whole map is drawn at low
// resolution; the low-resolution side is the same picture both times.
TEST_F(TilePicture, FullDetailAndLowResolutionAgreeAlongTheLevelBoundary) {
    constexpr int TOLERANCE = 24; // 565 endpoints, DXT1 blending and filtering on the low-resolution path
    ASSERT_TRUE(TrnChunkGet(t, {1, 1})->FlagTest(CHUNK_FLAG_MATERIAL_DETAILED));
    ASSERT_FALSE(TrnChunkGet(t, {0, 1})->FlagTest(CHUNK_FLAG_MATERIAL_DETAILED));
    // Eight tiles either side of x = 32 (the chunks' common side), rows 40 to 55: 16 pixels a tile.
    const float x = 32 * (float)XY_DIST, y = -48 * (float)XY_DIST, span = 8 * (float)XY_DIST;
    const GlPicture mixed = Render("TrnPictureTilesBoundary", x, y, span);
    TrnPrefsSet(2, 1); // every chunk at low resolution
    TrnPrefsApply(t);
    Settle();
    ASSERT_FALSE(TrnChunkGet(t, {1, 1})->FlagTest(CHUNK_FLAG_MATERIAL_DETAILED));
    const GlPicture low = Render("TrnPictureTilesLow", x, y, span);
    unsigned compared = 0;
    for (unsigned row = 42; row < 54; ++row)
        for (unsigned column = 26; column < 38; ++column) {
            if (column % STRIPE == 0 || column % STRIPE == STRIPE - 1) continue; // blends between stripes
            const uint8_t* a = Cell(mixed, column, row);
            const uint8_t* b = Cell(low, column, row);
            for (unsigned c = 0; c < 3; ++c)
                EXPECT_NEAR(a[c], b[c], column < 32 ? 0 : TOLERANCE)
                    << column << "," << row << " channel " << c;
            ++compared;
        }
    EXPECT_EQ(compared, 12u * 10u);
}

// Unlit, the tiles show their texture colours; the overlay is added to them, on full-detail and
// low-resolution chunks alike (the overlay layer draws through the chunk models' texture transform).
TEST_F(TilePicture, OverlayModeAddsTheOverlayToTheTiles) {
    const float x = 32 * (float)XY_DIST, y = -48 * (float)XY_DIST, span = 8 * (float)XY_DIST;
    ASSERT_EQ(TrnSetDisplayMode(t, 3), 1u);
    TrnApplyTexRefresh(t);
    Settle();
    const GlPicture unlit = Render("TrnPictureTilesMode3", x, y, span);
    const uint32_t overlayColour = 0xFF302010;
    HGrTexture overlay = GrTextureCreateColor(&overlayColour);
    TrnSetOverlayTexture(t, overlay);
    HandleClose(overlay);
    ASSERT_EQ(TrnSetDisplayMode(t, 1), 1u);
    TrnApplyTexRefresh(t);
    Settle();
    const GlPicture overlaid = Render("TrnPictureTilesMode1", x, y, span);
    const int add[3] = {0x30, 0x20, 0x10};
    for (unsigned row = 42; row < 54; row += 3)
        for (unsigned column = 26; column < 38; ++column) {
            const uint8_t* a = Cell(unlit, column, row);
            const uint8_t* b = Cell(overlaid, column, row);
            // Unlit, a tile in the middle of its stripe shows one of its texture's quadrant colours (within
            // the low-resolution path's DXT1 error).
            if (column % STRIPE != 0 && column % STRIPE != STRIPE - 1) {
                bool quadrant = false;
                for (uint32_t colour : QUADRANTS[column / STRIPE % TEXTURES]) {
                    bool near = true;
                    for (unsigned c = 0; c < 3; ++c)
                        near &= std::abs(a[c] - (int)(colour >> (16 - 8 * c) & 0xFF)) <= 16;
                    quadrant |= near;
                }
                EXPECT_TRUE(quadrant)
                    << column << "," << row << ": " << (int)a[0] << "," << (int)a[1] << "," << (int)a[2];
            }
            for (unsigned c = 0; c < 3; ++c)
                EXPECT_NEAR(b[c], std::min(255, a[c] + add[c]), 2)
                    << column << "," << row << " channel " << c;
        }
}

} // namespace
