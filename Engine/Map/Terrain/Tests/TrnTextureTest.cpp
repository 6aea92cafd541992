// TrnTextureTest.cpp: the terrain's texture state: which settings ask for new textures or new light maps,
// the display modes, the overlay texture's references, the quality's layer flags and the shine constants.
#include "Engine/Map/Terrain/TrnTexture.h"
#include "Engine/Map/Terrain/Tests/TrnTestTerrain.h"

#include "Base/Rtl/Prop.h"
#include "Engine/Gr/GrNull.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Checks that changes to a terrain's texture state leave the right values behind and ask for the
// right rebuild. Setters run against a flat map of one chunk; TrnTexTakeRefresh then hands over
// the pending request and clears it, so a check sees just what was asked since the previous take.
// The fixture gives its tests a state made anew at quality 0, while the two tests that need
// another setup build their own map.
struct TrnTextureTest : ::testing::Test {
    TrnTestTerrain map{1, 1, [](unsigned, unsigned) { return 0.0f; }};
    TrnTexState* state = nullptr;
    // Creating the map already made a state; this one replaces it, so a pointer read from the
    // terrain before this call is stale.
    void SetUp() override { state = TrnTexRestart(map.terrain, 0); }
};

TEST_F(TrnTextureTest, DefaultsAtCreation) {
    EXPECT_EQ(map.terrain->texState, state);
    EXPECT_EQ(state->m_displayMode, 0u);
    EXPECT_EQ(state->materialVariant, 0u);
    EXPECT_FLOAT_EQ(state->ambientLevel, 0.55f);
    EXPECT_FLOAT_EQ(state->diffuseLevel, 0.7f);
    // The default light stands at 40 degrees: x is its cosine and z its sine, the same layout
    // TrnTexSetLightAngle produces from radians.
    EXPECT_FLOAT_EQ(state->lightDir.x, 0.7660444f);
    EXPECT_FLOAT_EQ(state->lightDir.z, 0.6427876f);
    for (uint8_t t : state->techniques) EXPECT_EQ(t, TRN_TECH_UNTRIED);
    EXPECT_EQ(state->blackTexture != nullptr, PropIsInteractive());
    EXPECT_EQ(state->light != nullptr, PropIsInteractive());
    EXPECT_EQ(TrnTexTakeRefresh(state), 0u);
    // Starts at 1 so that the 0 below has to be written by the call.
    unsigned count = 1;
    TrnGetTileColors(map.terrain, &count);
    EXPECT_EQ(count, 0u);
}

TEST(TrnTexture, TerrainFlag0x20SelectsTheSecondVariant) {
    TrnTestTerrain map{1, 1, [](unsigned, unsigned) { return 0.0f; }};
    // Must be set before the restart: the map's constructor made its first state without the flag,
    // and the variant is chosen when a state is made.
    map.terrain->flags |= 0x20;
    EXPECT_EQ(TrnTexRestart(map.terrain, 0)->materialVariant, 1u);
}

// Each setting and the refresh it asks for.
TEST_F(TrnTextureTest, SettingsRequestRefreshes) {
    // Blue comes first and red last in these three bytes.
    const uint8_t red[3] = {0, 0, 255};
    struct Case {
        const char* name;
        void (*set)(TrnTerrain*);
        uint32_t refresh;
    };
    // The rows share one state and run in order, so they can't be shuffled: "display mode 1 again"
    // asks for nothing only because the row before it already set mode 1.
    const Case cases[] = {
        {"same display mode", [](TrnTerrain* t) { TrnSetDisplayMode(t, 0); }, 0},
        {"display mode 1", [](TrnTerrain* t) { TrnSetDisplayMode(t, 1); }, TRN_REFRESH_TEXTURES},
        {"display mode 1 again", [](TrnTerrain* t) { TrnSetDisplayMode(t, 1); }, 0},
        {"overlay", [](TrnTerrain* t) { TrnSetOverlayTexture(t, nullptr); }, TRN_REFRESH_TEXTURES},
        {"same variant", [](TrnTerrain* t) { TrnTexSetMaterialVariant(t->texState, 0); }, 0},
        {"variant 1", [](TrnTerrain* t) { TrnTexSetMaterialVariant(t->texState, 1); }, TRN_REFRESH_TEXTURES},
        {"ambient", [](TrnTerrain* t) { TrnTexSetAmbientLevel(t->texState, 0.3f); }, TRN_REFRESH_LIGHT},
        {"diffuse", [](TrnTerrain* t) { TrnTexSetDiffuseLevel(t->texState, 0.3f); }, TRN_REFRESH_LIGHT},
        {"angle", [](TrnTerrain* t) { TrnTexSetLightAngle(t->texState, 0.5f); }, TRN_REFRESH_LIGHT},
        {"shadow 565", [](TrnTerrain* t) { TrnTexSetShadowColor565(t->texState, 0x1234); },
         TRN_REFRESH_LIGHT},
        {"quality", [](TrnTerrain* t) { TrnTexSetQuality(t->texState, 2); }, 0},
    };
    for (const Case& c : cases) {
        c.set(map.terrain);
        EXPECT_EQ(TrnTexTakeRefresh(state), c.refresh) << c.name;
    }
    EXPECT_EQ(state->m_displayMode, 1u);
    EXPECT_EQ(state->materialVariant, 1u);
    // The 16-bit colour fills both halves of the 32-bit value.
    EXPECT_EQ(state->shadowColor, 0x12341234u);
    EXPECT_FLOAT_EQ(state->lightDir.x, std::cos(0.5f));
    EXPECT_EQ(state->lightDir.y, 0);
    EXPECT_FLOAT_EQ(state->lightDir.z, std::sin(0.5f));
    TrnTexSetShadowColor(state, red);
    // Red sits in bits 11 to 15 of each half. 38 * 31 / 255 is 4.6, which rounds to 5; merely
    // dropping the low three bits would give 4.
    EXPECT_EQ(state->shadowColor, 5u << 11 | 5u << 27); // red 38 before packing
    EXPECT_EQ(TrnTexTakeRefresh(state), TRN_REFRESH_LIGHT);
}

TEST_F(TrnTextureTest, UnknownDisplayModeIsRefused) {
    EXPECT_EQ(TrnSetDisplayMode(map.terrain, 3), 1u);
    // Discards the request left by mode 3, so the last check sees only what the refused call did.
    TrnTexTakeRefresh(state);
    EXPECT_EQ(TrnSetDisplayMode(map.terrain, TRN_DISPLAY_MODES), 0u);
    EXPECT_EQ(state->m_displayMode, 3u);
    EXPECT_EQ(TrnTexTakeRefresh(state), 0u);
}

TEST_F(TrnTextureTest, OverlayTextureIsKeptAndReleased) {
    const uint32_t colours[2] = {0xFF00FF00, 0xFFFF0000};
    HGrTexture first = GrTextureCreateColor(&colours[0]), second = GrTextureCreateColor(&colours[1]);
    // Taken with both textures alive, so the later counts drop by one for each texture that is
    // really freed.
    const unsigned before = GrNullLiveCount(GR_NULL_TEXTURES);
    TrnSetOverlayTexture(map.terrain, first);
    HandleClose(first); // the state keeps its own reference
    EXPECT_EQ(GrNullLiveCount(GR_NULL_TEXTURES), before);
    TrnSetOverlayTexture(map.terrain, second);
    HandleClose(second);
    EXPECT_EQ(GrNullLiveCount(GR_NULL_TEXTURES), before - 1); // the first one went with its last handle
    TrnSetOverlayTexture(map.terrain, nullptr);
    EXPECT_EQ(state->m_overlayTexture, nullptr);
    EXPECT_EQ(GrNullLiveCount(GR_NULL_TEXTURES), before - 2);
}

// The codes are kept per chunk: asking again for the same chunk does not look at the tiles again.
TEST(TrnTexture, CornerCodesAreCachedPerChunk) {
    // Two chunks are needed so that a request for the second can displace the codes kept for the
    // first.
    TrnTestTerrain map{2, 1, [](unsigned, unsigned) { return 0.0f; }};
    TrnTexRestart(map.terrain, 0);
    const uint32_t types[2] = {0, 1};
    TrnMapSetTileTypes(map.terrain, 2, types);
    const uint8_t kinds[2] = {};
    TrnMapSetTileKinds(map.terrain, 2, kinds);
    map.terrain->mapMgr.tileIds.At(0, 0) = 1; // corner 0 of tile (0, 0) of chunk (0, 0) is the highest
    // Two bits per place, lowest place first, name the corners in rising order of tile type: 1, 2,
    // 3, then the highest, 0.
    EXPECT_EQ(TrnTexGetCornerCodes(map.terrain, {0, 0})[0], 1 | 2 << 2 | 3 << 4 | 0 << 6);
    map.terrain->mapMgr.tileIds.At(0, 0) = 0;
    EXPECT_EQ(TrnTexGetCornerCodes(map.terrain, {0, 0})[0], 1 | 2 << 2 | 3 << 4 | 0 << 6); // cached
    // With equal tiles the corners keep their own order 0, 1, 2, 3, which packs to 0xE4.
    EXPECT_EQ(TrnTexGetCornerCodes(map.terrain, {1, 0})[0], 0xE4);
    EXPECT_EQ(TrnTexGetCornerCodes(map.terrain, {0, 0})[0], 0xE4); // another chunk came between
}

TEST_F(TrnTextureTest, QualitySelectsLayerFlags) {
    const struct {
        unsigned quality;
        uint32_t flags;
    } cases[] = {{0, 0x180}, {2, 0x180}, {3, 0x2180}, {5, 0x2180}, {1, 0x180}};
    for (const auto& c : cases) {
        TrnTexSetQuality(state, c.quality);
        EXPECT_EQ(TrnTexLayerFlags(), c.flags) << c.quality;
    }
}

TEST_F(TrnTextureTest, ShineConstants) {
    HGrDevice device = GrNullDeviceCreate();
    TrnTexSetShine(state, device, nullptr, 0.75f, 4.0f, 2.0f, 10.0f);
    EXPECT_EQ(state->shineTexture, nullptr);
    float v[6][4];
    TrnTexShineConstants(state, v);
    // The first row is the reciprocal of the scale, 1 / 4.0 = 0.25, and the second repeats the
    // 0.75 passed in, each across all four components.
    const float expected[6][4] = {{0.25f, 0.25f, 0.25f, 0.25f},
                                  {0.75f, 0.75f, 0.75f, 0.75f},
                                  {-0.05f, 0, 0, 0},
                                  {2.0f, 0, 0, 0},
                                  {1, 0, 0, 0},
                                  {-0.472f, 17.857141f, -2.0f, 3.0f}};
    for (unsigned i = 0; i < 6; ++i)
        for (unsigned j = 0; j < 4; ++j) EXPECT_FLOAT_EQ(v[i][j], expected[i][j]) << i << "," << j;
    TrnTexSetShine(state, nullptr, nullptr, 0, 0, 1, 10.0f);
    TrnTexShineConstants(state, v);
    // The array still held 0.25 from the first call, so this 0 was newly written.
    EXPECT_EQ(v[0][0], 0); // scale 0 gives 0, not infinity
    HandleClose(device);
}

} // namespace
