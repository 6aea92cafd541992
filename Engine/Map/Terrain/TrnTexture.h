// TrnTexture.h: the texture state of a terrain: how its chunks are shown (display mode, overlay texture,
// material variant), the light settings every light map is made from, the texture quality and the shine.
// Changes that make the chunks' textures or light maps stale are kept as refresh requests that the
// terrain update takes and acts on. The game thread only.
#pragma once

#include "Engine/Map/Terrain/TrnData.h"
#include "Engine/Map/Terrain/TrnLight.h"
#include "Engine/Map/Terrain/TrnTile.h"

#include "Base/Rtl/Random.h"

// Refresh requests: rebuild every chunk's textures and material, or relight every chunk.
constexpr uint32_t TRN_REFRESH_TEXTURES = 1;
constexpr uint32_t TRN_REFRESH_LIGHT = 2;

constexpr unsigned TRN_DISPLAY_MODES = 5; // 0 lit, 1 overlay, 2 lit without shine, 3 unlit, 4 precompiled
constexpr unsigned TRN_TECHNIQUES =
    3; // full-detail programmable, full-detail multi-pass, low-res programmable
enum ETrnTechniqueState : uint8_t { TRN_TECH_REJECTED = 0, TRN_TECH_UNTRIED = 1, TRN_TECH_ACCEPTED = 2 };

struct TrnTexState {
    unsigned m_displayMode = 0;
    unsigned materialVariant = 0; // 1: the second variant of each precompiled material
    HGrTexture m_overlayTexture = nullptr;
    HGrTexture blackTexture = nullptr; // 4 x 4 of 0x00000000
    unsigned quality = 0;
    float ambientLevel = TRN_DEFAULT_AMBIENT;
    float diffuseLevel = TRN_DEFAULT_DIFFUSE;
    uint32_t shadowColor = 0; // one RGB 565 colour in both halves
    float lightAngle = TRN_DEFAULT_LIGHT_ANGLE;
    MathVec3 lightDir = {0.7660444f, 0, 0.6427876f};
    TArray<uint16_t> tileColors;  // RGB 565, one per tile texture
    TrnDims codeKey = {~0u, ~0u}; // chunk whose corner codes are in cornerCodes
    uint8_t cornerCodes[CHUNK_SIZE * CHUNK_SIZE] = {};
    TrnLightMapState* light = nullptr; // shadow mask and intensity buffer; interactive contexts only
    uint8_t techniques[TRN_TECHNIQUES] = {TRN_TECH_UNTRIED, TRN_TECH_UNTRIED, TRN_TECH_UNTRIED};
    float nScale = 1, shineHeight = 0, shineScale = 0, shineStrength = 0; // shineStrength 0: shine off
    HGrTexture shineTexture = nullptr;
    uint32_t refresh = 0;          // TRN_REFRESH_* bits not yet taken by the update
    TArray<uint8_t> m_lightMap;    // DXT5 levels of the chunk being textured, largest first
    TArray<uint8_t> m_loResBuffer; // DXT1 levels of its blended texture, largest first
    TrnTileSet tiles;              // the tile textures and the atlas
    CRandom random;                // tile variants, seeded per chunk
};

// Creates the terrain's texture state (kept in terrain->texState and freed by TrnFree); the textures and
// buffers only in an interactive context. Terrain flag 0x20 selects the second material variant.
TrnTexState* TrnTexInit(TrnTerrain* terrain, unsigned quality);
void TrnTexDestroy(TrnTerrain* terrain);

// The corner codes of chunk's tiles (TrnTexComputeCornerCodes), computed when the state holds another
// chunk's; valid until codes of another chunk are asked for.
const uint8_t* TrnTexGetCornerCodes(TrnTerrain* terrain, TrnDims chunk);

// Applies the light, shine and tile-texture settings that creation or import left in terrain->tex (tile
// textures only once per terrain).
void TrnTexApplyParams(TrnTerrain* terrain);

// Frees the light-map and low-resolution bits of the chunk being textured.
void TrnTexFreeBuffers(TrnTexState* state);

// The refresh requests made since the last call (TRN_REFRESH_* bits), cleared.
uint32_t TrnTexTakeRefresh(TrnTexState* state);

// Display mode 0..4: a new mode requests a texture refresh; an unchanged one nothing. 0 with an Error line
// for a mode past 4 (the state is kept).
unsigned TrnSetDisplayMode(TrnTerrain* terrain, unsigned mode);
// Keeps a duplicate of texture (or null), closing the previous one; requests a texture refresh.
void TrnSetOverlayTexture(TrnTerrain* terrain, HGrTexture texture);
const uint16_t* TrnGetTileColors(const TrnTerrain* terrain, unsigned* count);

void TrnTexSetAmbientLevel(TrnTexState* state, float level);
void TrnTexSetDiffuseLevel(TrnTexState* state, float level);
// Stores the sun's elevation (radians) and the direction {cos, 0, sin}.
void TrnTexSetLightAngle(TrnTexState* state, float angle);
// From colour bytes B, G, R (kept dark, TrnTexShadowColor) or from one RGB 565 value.
void TrnTexSetShadowColor(TrnTexState* state, const uint8_t bgr[3]);
void TrnTexSetShadowColor565(TrnTexState* state, uint16_t color);
// 0 or 1; a change requests a texture refresh.
void TrnTexSetMaterialVariant(TrnTexState* state, unsigned variant);
// Stores the quality and sets the texture flags of the terrain's layers (TrnTexLayerFlags).
void TrnTexSetQuality(TrnTexState* state, unsigned quality);
// 0x2180 once any terrain asked for quality 3 or more last, else 0x180.
uint32_t TrnTexLayerFlags();
// The shine: the normal map textureName (or null for none; a texture that does not load stays null),
// strength (0: off), scale, normal scale and height. With a device, sets the shine's shader constants.
void TrnTexSetShine(TrnTexState* state, HGrDevice device, const wchar* textureName, float strength,
                    float scale, float nScale, float height);
// The shine's six device constants, in the order "trnShinyScale", "trnShinyStrength", "trnShinyHeight",
// "trnNScale", "trnConst0", "trnShinyStep".
void TrnTexShineConstants(const TrnTexState* state, float values[6][4]);
