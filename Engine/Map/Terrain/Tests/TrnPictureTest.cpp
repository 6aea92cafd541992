// TrnPictureTest.cpp: a generated terrain drawn by the GL ES 3 back end without a window and read back: flat
// ground lit and fully shadowed reads the light colours blended by its light map's darkness, on full-detail
// and low-resolution chunks alike; the unlit mode reads the tile colour. Each picture is also saved as PNG.
#include "Engine/Gr/Gles3/Tests/GlHeadless.h"
#include "Engine/Gr/GrTexture.h"
#include "Engine/Map/Terrain/Trn.h"
#include "Engine/Map/Terrain/TrnData.h"
#include "Engine/Map/Terrain/TrnLight.h"
#include "Engine/Map/Terrain/TrnTexture.h"
#include "Engine/Map/Terrain/TrnTexturing.h"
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
        TrnShadowStore& shadows = t->mapMgr.shadows;
        for (unsigned y = SHADE0; y <= SHADE1; ++y)
            for (unsigned x = SHADE0; x <= SHADE1; ++x) {
                const TrnDims chunk = {x / CHUNK_SIZE, y / CHUNK_SIZE};
                const unsigned cell = (y % CHUNK_SIZE) * CHUNK_SIZE + x % CHUNK_SIZE;
                shadows.records[chunk.y * t->gridDims.x + chunk.x].mask[cell / 8] |=
                    (uint8_t)(0x80 >> cell % 8);
            }
        TrnSetCamera(t, {SIDE / 2, -SIDE / 2, -HEIGHT}, {0, 0, 1}, 1);
        Settle();
    }
    void TearDown() override {
        if (t) TrnFree(t);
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
    // Draws every chunk from above and reads the picture back (saved as name.png).
    GlPicture Render(const char* name) {
        GrTransformSetIdentity(GR_TRANSFORM_PROJECTION);
        GrTransformSetIdentity(GR_TRANSFORM_VIEW);
        GrTransformSetIdentity(GR_TRANSFORM_WORLD);
        // Seen from HEIGHT above its middle, the map fills the picture.
        const MathRect rect = {-SIDE, -SIDE, SIDE, SIDE};
        GrTransformFrustum(GR_TRANSFORM_PROJECTION, &rect, 2 * HEIGHT);
        const MathVec3 eye = {SIDE / 2, -SIDE / 2, -HEIGHT}, target = {SIDE / 2, -SIDE / 2, 0},
                       up = {0, 1, 0};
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

} // namespace
