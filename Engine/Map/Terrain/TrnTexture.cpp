// TrnTexture.cpp: the terrain's texture state and its settings.
#include "Engine/Map/Terrain/TrnTexture.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Prop.h"
#include "Base/Rtl/Str.h"
#include "Engine/Gr/GrMaterial.h"
#include "Engine/Map/Terrain/TrnTexturing.h"

#include <atomic>
#include <cmath>

namespace {

// Keeps how a client terrain's chunks are textured and lit, and turns changed settings into
// refresh requests. TrnTexInit has to run first, since functions that take the terrain mostly
// reach the state through State, which asserts it. The light setters raise TRN_REFRESH_LIGHT,
// while display mode, overlay and material variant raise TRN_REFRESH_TEXTURES; the bits gather
// until TrnTexTakeRefresh hands them over. TrnTexApplyParams feeds the settings stored in
// terrain->tex through the same setters. The layer flags are one value shared by all terrains, so
// the last quality set decides them.
constexpr uint32_t LAYER_FLAGS = 0x180, LAYER_FLAGS_HIGH = 0x2180;
std::atomic<uint32_t> g_layerFlags{LAYER_FLAGS};

TrnTexState* State(const TrnTerrain* terrain) {
    ASSERT(terrain);
    ASSERT(terrain->type == TERRAIN_TYPE_CLIENT);
    ASSERT(terrain->texState);
    return terrain->texState;
}

// Duplicates the new handle before closing the old one, so passing the very texture the slot holds
// does not release it midway.
void Replace(HGrTexture* slot, HGrTexture texture) {
    HGrTexture old = *slot;
    *slot = texture ? HandleCast<HGrTexture>(HandleDuplicate(texture)) : nullptr;
    if (old) HandleClose(old);
}

} // namespace

TrnTexState* TrnTexInit(TrnTerrain* terrain, unsigned quality) {
    ASSERT(terrain && !terrain->texState);
    TrnTexState* state = new TrnTexState;
    terrain->texState = state;
    state->materialVariant = (terrain->flags & 0x20) ? 1 : 0;
    // Without an interactive context the black texture and light buffers stay null, and the
    // quality is not applied, which also leaves the shared layer flags untouched.
    if (!PropIsInteractive()) return state;
    const uint32_t black = 0;
    state->blackTexture = GrTextureCreateColor(&black);
    state->light = new TrnLightMapState;
    TrnTexSetQuality(state, quality);
    return state;
}

// Clearing texState at the end makes a second call return early and lets TrnTexInit, which asserts
// that there is no state, run again.
void TrnTexDestroy(TrnTerrain* terrain) {
    ASSERT(terrain);
    TrnTexState* state = terrain->texState;
    if (!state) return;
    for (HGrTexture t : {state->m_overlayTexture, state->blackTexture, state->shineTexture})
        if (t) HandleClose(t);
    delete state->light;
    TrnTileSetFree(&state->tiles);
    delete state;
    terrain->texState = nullptr;
}

const uint8_t* TrnTexGetCornerCodes(TrnTerrain* terrain, TrnDims chunk) {
    TrnTexState* state = State(terrain);
    // Only one chunk's codes are held: asking for {1, 2}, then {3, 2}, then {1, 2} again computes
    // three times. The initial key of all ones matches no chunk in the grid, so the first request
    // computes.
    if (state->codeKey.x != chunk.x || state->codeKey.y != chunk.y) {
        TrnTexComputeCornerCodes(terrain, chunk, state->cornerCodes);
        state->codeKey = chunk;
    }
    return state->cornerCodes;
}

void TrnTexFreeBuffers(TrnTexState* state) {
    state->m_lightMap.Clear();
    state->m_loResBuffer.Clear();
}

uint32_t TrnTexTakeRefresh(TrnTexState* state) {
    const uint32_t refresh = state->refresh;
    state->refresh = 0;
    return refresh;
}

unsigned TrnSetDisplayMode(TrnTerrain* terrain, unsigned mode) {
    TrnTexState* state = State(terrain);
    if (mode >= TRN_DISPLAY_MODES) {
        LogMsg(LOG_ERROR, "Terrain: display mode %u does not exist.", mode);
        return 0;
    }
    if (mode != state->m_displayMode) {
        state->m_displayMode = mode;
        state->refresh |= TRN_REFRESH_TEXTURES;
    }
    return 1;
}

void TrnSetOverlayTexture(TrnTerrain* terrain, HGrTexture texture) {
    TrnTexState* state = State(terrain);
    Replace(&state->m_overlayTexture, texture);
    state->refresh |= TRN_REFRESH_TEXTURES;
}

// The colours still belong to the state; the pointer holds only until the tile textures are loaded
// again, which is given the same array.
const uint16_t* TrnGetTileColors(const TrnTerrain* terrain, unsigned* count) {
    const TrnTexState* state = State(terrain);
    *count = state->tileColors.Count();
    return state->tileColors.Ptr();
}

// Like the other light setters, asks for a relight even when the value is unchanged. The bits are
// combined, so several settings changed before the update takes them cost one request.
void TrnTexSetAmbientLevel(TrnTexState* state, float level) {
    state->ambientLevel = level;
    state->refresh |= TRN_REFRESH_LIGHT;
}

void TrnTexSetDiffuseLevel(TrnTexState* state, float level) {
    state->diffuseLevel = level;
    state->refresh |= TRN_REFRESH_LIGHT;
}

void TrnTexSetLightAngle(TrnTexState* state, float angle) {
    state->lightAngle = angle;
    // Derived here so that angle and direction stay in step. The y part is always 0: angle 0 gives
    // {1, 0, 0} and a right angle {0, 0, 1}. The state's initial direction is that of 40 degrees.
    state->lightDir = {std::cos(angle), 0, std::sin(angle)};
    state->refresh |= TRN_REFRESH_LIGHT;
}

void TrnTexSetShadowColor(TrnTexState* state, const uint8_t bgr[3]) {
    state->shadowColor = TrnTexShadowColor(bgr);
    state->refresh |= TRN_REFRESH_LIGHT;
}

void TrnTexSetShadowColor565(TrnTexState* state, uint16_t color) {
    // Copies the colour into both halves: 0xF800 becomes 0xF800F800. The unsigned factor matters,
    // as that product would overflow a signed int.
    state->shadowColor = color + color * 65536u;
    state->refresh |= TRN_REFRESH_LIGHT;
}

void TrnTexSetMaterialVariant(TrnTexState* state, unsigned variant) {
    ASSERT(variant <= 1);
    if (variant == state->materialVariant) return;
    state->materialVariant = variant;
    state->refresh |= TRN_REFRESH_TEXTURES;
}

// Quality 3 and up adds bit 0x2000 to the layer flags. No refresh is requested.
void TrnTexSetQuality(TrnTexState* state, unsigned quality) {
    state->quality = quality;
    g_layerFlags = quality >= 3 ? LAYER_FLAGS_HIGH : LAYER_FLAGS;
}

uint32_t TrnTexLayerFlags() {
    return g_layerFlags;
}

void TrnTexShineConstants(const TrnTexState* state, float values[6][4]) {
    // A scale of 0 gives 0 instead of a division by zero; a scale of 4 gives 0.25.
    const float inverseScale = state->shineScale != 0 ? 1 / state->shineScale : 0;
    // Rows are matched by index with the names in TrnTexSetShine, so the two orders must change
    // together.
    const float rows[6][4] = {
        {inverseScale, inverseScale, inverseScale, inverseScale},
        {state->shineStrength, state->shineStrength, state->shineStrength, state->shineStrength},
        {-1 / (2 * state->shineHeight), 0, 0, 0},
        {state->nScale, 0, 0, 0},
        {1, 0, 0, 0},
        {-0.472f, 17.857141f, -2.0f, 3.0f}};
    for (unsigned i = 0; i < 6; ++i)
        for (unsigned j = 0; j < 4; ++j) values[i][j] = rows[i][j];
}

// The values go into the state before the constants are worked out, because TrnTexShineConstants
// reads them from there. Without a device the settings and texture are still kept, and only the
// constants are left unset.
void TrnTexSetShine(TrnTexState* state, HGrDevice device, const wchar* textureName, float strength,
                    float scale, float nScale, float height) {
    if (state->shineTexture) HandleClose(state->shineTexture);
    state->shineTexture = nullptr;
    state->shineStrength = strength;
    state->shineScale = scale;
    state->nScale = nScale;
    state->shineHeight = height;
    if (textureName && textureName[0]) state->shineTexture = GrTextureCreateFromFile(textureName, 0);
    if (!device) return;
    static const char* const names[6] = {"trnShinyScale", "trnShinyStrength", "trnShinyHeight",
                                         "trnNScale",     "trnConst0",        "trnShinyStep"};
    float values[6][4];
    TrnTexShineConstants(state, values);
    for (unsigned i = 0; i < 6; ++i) GrDeviceSetConstant(device, GrMatConstFind(names[i]), values[i]);
}

void TrnTexApplyParams(TrnTerrain* terrain) {
    TrnTexState* state = State(terrain);
    const TrnTexParams& p = terrain->tex;
    TrnTexSetAmbientLevel(state, p.ambientLevel);
    TrnTexSetLightAngle(state, p.lightAngle);
    TrnTexSetShadowColor565(state, p.shadowColor565);
    TrnTexSetDiffuseLevel(state, p.diffuseLevel);
    if (PropIsInteractive())
        TrnTexSetShine(state, nullptr, p.shineTexture.Count() ? p.shineTexture.Ptr() : nullptr,
                       p.shineStrength, p.shineScale, p.shineNormalScale, p.shineHeight);
    // Tile textures already present are kept, so a repeated call renews only the light and shine
    // settings.
    if (state->tiles.textures.Count()) return;
    TArray<const wchar*> names;
    const wchar* name = p.tileTextures.Ptr();
    for (unsigned i = 0; i < p.tileTextureCount; ++i) {
        names.Add(name);
        // The names lie back to back, each with its terminator: after "ab" the next one starts 3
        // characters on. tileTextureCount must agree with the names stored.
        name += StrLen(name) + 1;
    }
    TrnTexSetTileTextures(terrain, names.Count(), names.Ptr());
}

void TrnTexSetTileTextures(TrnTerrain* terrain, unsigned count, const wchar* const* names) {
    TrnTexState* state = State(terrain);
    TrnTileSetLoad(&state->tiles, count, names, &state->tileColors, true);
}
