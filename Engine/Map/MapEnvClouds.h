// MapEnvClouds.h: the cloud layers' frame values: which heights get a terrain cut-out, the cut-out's texels,
// how a layer fades as the viewer nears its height, and the disc the layers are drawn on. The game thread.
#pragma once

#include "Engine/Map/MapEnv.h"

#include <cstdint>

constexpr unsigned ENV_CLOUD_RINGS = 7, ENV_CLOUD_RING_VERTICES = 24;
constexpr unsigned ENV_CLOUD_DISC_VERTICES = ENV_CLOUD_RINGS * ENV_CLOUD_RING_VERTICES;
constexpr unsigned ENV_CLOUD_DISC_INDICES = (ENV_CLOUD_RINGS - 1) * (ENV_CLOUD_RING_VERTICES - 1) * 6;
constexpr float ENV_CLOUD_DISC_RADIUS = 28072.0f;
constexpr float ENV_CLOUD_FADE_DISTANCE = 500.0f;

// The slot of the record's cloud height: an existing one or the first free one (true when it is new, so
// its texture must be built). -1 when the record wants no cut-out (no clouds section, no texture or fade
// band 0) and, with a Perf line, when the five slots hold other heights.
int EnvCloudsClaimSlot(EnvCloudSlots* slots, const EnvRecord& record, bool* isNew);

// The cut-out's alpha for terrain at altitude under a layer at height with fadeBand: 1 up to
// L = height - 2 fadeBand height, falling linearly to 0 over 2 fadeBand height above L.
float EnvCloudAlpha(float altitude, float height, float fadeBand);
// The texels (white, the alpha above in the top byte) of a cut-out width x height texels, texel (i, j)
// taken from the terrain altitude at (i, j) (cells 2 i, 2 j of the terrain's rectangle).
void EnvCloudsAlphaTexels(unsigned width, unsigned height,
                          float (*altitudeAt)(unsigned i, unsigned j, void* user), void* user,
                          float cloudHeight, float fadeBand, uint32_t* texels);

// The cut-out of one height as image data: the texels of a width x height texture (altitudeAt as above),
// all its mip levels, converted to DXT5 and stored level after level into image (replaced).
void EnvCloudsBuildAlphaImage(unsigned width, unsigned height,
                              float (*altitudeAt)(unsigned i, unsigned j, void* user), void* user,
                              float cloudHeight, float fadeBand, TArray<uint8_t>* image);
// Releases the cut-outs and builds one for the global record and each entry, in envArray order, that asks
// for one (EnvCloudsClaimSlot); the layers are selected again at the next update. altitudeAt is the
// terrain's altitude at cell (2 i, 2 j); a device must exist.
void EnvCloudsSetup(CEnvCloudLayers* clouds, const CEnvironment* env, unsigned width, unsigned height,
                    float (*altitudeAt)(unsigned i, unsigned j, void* user), void* user);

// The alpha byte of a layer for a viewer at world z positionZ (z grows downward): nothing at the layer's
// height, cloudOpacity x weight from 500 units away.
uint32_t EnvCloudsFadeAlpha(float positionZ, const EnvClouds& clouds, float weight);

// One vertex of the disc: position, ARGB colour (white, fading out to the rim), texture coordinates.
struct EnvCloudVertex {
    float x, y, z;
    uint32_t color;
    float u, v;
};
void EnvCloudsBuildDisc(EnvCloudVertex vertices[ENV_CLOUD_DISC_VERTICES],
                        uint16_t indices[ENV_CLOUD_DISC_INDICES]);

// ---- The layers of an environment ----------------------------------------------------------------------

constexpr uint32_t ENV_CLOUD_MATERIAL_FLAGS = 0xC0;
constexpr uint32_t ENV_CLOUD_SORT_ORDER = 8;
constexpr unsigned ENV_CLOUD_CATEGORY = 4;
constexpr float ENV_CLOUD_TILE = 56144.0f; // world units per texture repetition at tiling 1
constexpr uint32_t ENV_CLOUD_CUT_OUT_OP = 13; // the cut-out multiplies the clouds' colour and alpha
constexpr float ENV_CLOUD_CELL_SIZE = 96.0f;  // of the terrain's height grid

// The next update selects the layers again (EnvFade changed the records behind the keys).
void EnvCloudsInvalidate(CEnvCloudLayers* clouds);
// From EnvUpdate after the blend: picks the two heaviest layers of env->cloudList (renormalised when more
// were listed), rebuilds the models when their keys changed and a device exists, and scrolls by the
// layers' scroll speeds along the wind.
void EnvCloudsUpdate(CEnvCloudLayers* clouds, const CEnvironment* env, float elapsedSeconds);
// Appends the layers the viewer at position sees; a layer faded out hides it and the ones after it.
void EnvCloudsRender(CEnvCloudLayers* clouds, const CEnvironment* env, const MathVec3& position,
                     TArray<HGrModel>* models);
void EnvCloudsDestroy(CEnvCloudLayers* clouds);
// The clouds section of a selection key: an entry's, or the global record's for -1 or a key out of range.
const EnvClouds& EnvCloudsOf(const CEnvironment* env, int32_t key);
