// MapEnv.h: the map's environment: the settings records of the global and the placed environments, their
// blend at the viewer's position every frame, the tagged copies between them, the environment chunk's
// payload, and the queries the map and the game view read. Every call: the game thread.
#pragma once

#include "Engine/Gr/Gr.h"
#include "Engine/Gr/GrLight.h"
#include "Engine/Services/Partition.h"

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Hash.h"
#include "Base/Rtl/RtlMath.h"

#include <cstdint>

// A colour in the byte order blue, green, red.
struct EnvColor {
    uint8_t b, g, r;
};

// Section bits of EnvRecord::flags. Bit 0x10 is not used.
constexpr uint32_t ENV_CLOUDS = 0x1;
constexpr uint32_t ENV_POST = 0x2;
constexpr uint32_t ENV_HAZE = 0x4;
constexpr uint32_t ENV_LIGHT = 0x8;
constexpr uint32_t ENV_EXTRA = 0x20;
constexpr uint32_t ENV_SKY = 0x40;
constexpr uint32_t ENV_WATER = 0x80;
constexpr uint32_t ENV_WIND = 0x100;
constexpr uint32_t ENV_ALL = 0xFFFFFFFF;

struct EnvClouds {
    float cloudOpacity, cloudFadeBand, cloudHeight, cloudTiling, cloudScrollSpeed;
    const wchar* cloudTexture; // pool name or null
};
struct EnvPost {
    float bloom, saturation, tintAmount;
    EnvColor tintColor;
};
struct EnvHaze {
    EnvColor hazeColor;
    float hazeStart, hazeEnd;
    float hazeHeightLow, hazeHeightHigh; // passed to the device negated
};
struct EnvLight {
    EnvColor ambientColor;
    float ambientIntensity;
    EnvColor sunColor;
    float sunIntensity;
    float sunAngle; // radians; never blended
};
constexpr unsigned ENV_SKY_TEXTURES = 3; // base, second, upper dome
struct EnvSky {
    float skyLayerScale, skyHazeOffset, skyHazeHeight;
    const wchar* skyTexture[ENV_SKY_TEXTURES];
    float skyScrollU, skyScrollV;
    float sunSize; // 0: no sun
    const wchar* sunTexture;
};
struct EnvWater {
    uint32_t waterKind;  // 0 to 3
    uint32_t waterFlags; // bits 1, 2, 4
    float waterLevel;
    float waveAmplitude, patternScale, patternScale2, patternScrollSpeed, surfaceScale, surfaceScrollSpeed;
    float fresnel, specular, specularSize;
    uint32_t absorptionColor, surfaceColor; // A R G B; the absorption alpha is the water's opacity
    const wchar* waterPattern;
    const wchar* waterPerturbation;
};
struct EnvWind {
    float windDirection, windElevation; // radians
    float windGust;                     // 0 to 1
    float windSpeed;
};

// The settings of one environment. Names are pool copies (EnvNameAcquire), so equal pointers are the same
// file.
struct EnvRecord {
    float x, y;
    float innerRadiusSq; // circle: squared radius of weight 1; polygon: the falloff distance (not squared)
    float outerRadiusSq; // circle: squared radius of weight 0; polygon: largest squared distance from x, y
    uint32_t flags;      // ENV_ section bits; the global record has every bit
    EnvClouds clouds;
    EnvPost post;
    EnvHaze haze;
    EnvLight light;
    const wchar* extraName; // kept, never interpreted
    EnvSky sky;
    EnvWater water;
    EnvWind wind;
};

// The global record a new environment starts with.
extern const EnvRecord ENV_DEFAULT_RECORD;

struct EnvEntry;
constexpr uint32_t ENV_TAG_DISABLED = 0x2;
struct EnvTag {
    uint32_t tag;  // first: the table finds nodes by it
    int32_t index; // of its entry in envArray; -1 for the global entry
    uint32_t disabled;
    CHashLink link;
};

struct EnvEntry {
    EnvRecord record;
    int32_t index;           // in envArray; -1 for the global entry
    EnvTag* tag;             // null when untagged
    TArray<MathVec2> points; // the polygon; empty for a circle
    PartitionEntry partition;
    uint32_t stamp; // the update that last collected it
};

// A selection list entry: an entry index (-1 the global record) and its share of the blend.
struct EnvSelection {
    int32_t key;
    float weight;
};
typedef TArray<EnvSelection> EnvSelectionList;

constexpr unsigned ENV_SKY_MAX_LAYERS = 2;
// The per-frame sky state of one environment.
struct CEnvSky {
    EnvSelection layers[ENV_SKY_MAX_LAYERS]; // the drawn layers, heaviest first
    unsigned layerCount;                     // 0 until the first update or after an invalidation
    uint32_t layersChanged;                  // by the last update
    uint32_t upperDome;                      // some selected layer has an upper-dome texture
    float scrollU, scrollV;
    float domeSize;
    struct EnvSkyObjects* objects; // the models, materials and textures; made at the first update with a device
};

// The cloud heights that have a terrain cut-out. A slot is used by its bit in used (not by a height of 0:
// a layer may lie at height 0 and must not take a fresh slot every time).
constexpr unsigned ENV_CLOUD_ALPHA_SLOTS = 5;
struct EnvCloudSlots {
    float height[ENV_CLOUD_ALPHA_SLOTS];
    uint32_t used;
};

// The cloud layers of one environment: the two heaviest of the blend's cloud list, their models and scroll.
struct CEnvCloudLayers {
    EnvSelection layers[ENV_SKY_MAX_LAYERS]; // heaviest first
    unsigned layerCount;                     // 0 until the first update or after an invalidation
    float scrollU, scrollV;
    HGrGeoset disc;                            // built with the first models
    HGrModel models[ENV_SKY_MAX_LAYERS];       // null for a layer without texture or refused material
    EnvCloudSlots slots;                       // the heights with a cut-out (EnvSetTerrain)
    HGrTexture alpha[ENV_CLOUD_ALPHA_SLOTS];   // each slot's cut-out; null without a device or a terrain
    uint32_t withAlpha[ENV_SKY_MAX_LAYERS];    // layer i's material takes its height's cut-out
    MathRect mapRect;                          // what the cut-outs cover
};

// The environment's lights: the sun in the global light zone, a white camera light in zone A and a copy of
// the sun in zone B, for models that want to be lit apart from the world.
struct CEnvLight {
    HGrLight cameraLight;
    HGrLightZone zoneA;
    HGrLight sunLight;
    MathVec3 sunDirection; // (cos sunAngle, 0, sin sunAngle)
    HGrLight zoneBLight;
    HGrLightZone zoneB;
};

struct CEnvironment {
    CEnvLight light;
    EnvRecord current; // the result of the last update
    uint32_t reflectionNeeded;
    float detailScaleUsed; // of the last update
    MathVec3 windDirection;
    EnvEntry global;
    TArray<EnvEntry*> envArray;
    EnvRecord savedGlobal; // the designer's global record while fireworks darken it
    CPartition partition;
    THashTable<EnvTag> tags;
    EnvSelectionList cloudList, skyList; // of the last update
    CEnvSky sky;
    uint32_t stamp;
    CEnvCloudLayers clouds;
    struct CEnvFireworks* fireworks; // while a show runs
};

// ---- Names ----------------------------------------------------------------------------------------------
// One process-wide pool of reference-counted file names compared without regard to case: the same file
// always gives the same pointer. Any thread; each call is locked.

const wchar* EnvNameAcquire(const wchar* name); // the pool copy, one reference more
void EnvNameRelease(const wchar* name);         // one reference less; a name not in the pool asserts
unsigned EnvNameCount(const wchar* name);       // references held (0 when not in the pool)
void EnvRecordAcquire(EnvRecord* record);       // each of its eight names, stored back as the pool copies
void EnvRecordRelease(const EnvRecord& record);

// ---- Life -----------------------------------------------------------------------------------------------

struct MapWater;

// An environment with the default global record only, set up over mapRect.
CEnvironment* EnvCreate(const MathRect& mapRect);
// The environment of a chunk payload (bytes at data) whose names are fileNames (null-terminated names ended
// by an empty one; may be null), set up over mapRect with water (may be null). Null with an Error line when
// the payload is refused; nothing is kept then.
CEnvironment* EnvLoad(const MathRect& mapRect, unsigned bytes, const void* data,
                      const TArray<wchar>* fileNames, MapWater* water);
// Releases everything and switches the device's haze off and the post-processing effects.
void EnvDestroy(CEnvironment* env);
struct TrnTerrain;
// Gives the environment the map's terrain (once both exist; the terrain is not kept): the cloud layers' cut-
// outs are built from its heights over the cells of mapRect, where the terrain rises through a layer.
// Without a device, or for a map whose cut-out sides would not be powers of two from 4 to 4,096 texels
// (half the cells; Error line), the layers are drawn whole.
void EnvSetTerrain(CEnvironment* env, const TrnTerrain* terrain, const MathRect& mapRect);

// ---- Per frame ------------------------------------------------------------------------------------------

// Appends what the environment draws this frame to models: the cloud layers the viewer sees, then the
// sky's domes and sun.
void EnvRender(CEnvironment* env, const MathVec3& position, TArray<HGrModel>* models);
// Blends the environments that cover position into current and hands the result to the device's haze and
// post-processing, the model engine's wind and the water (may be null).
void EnvUpdate(CEnvironment* env, MapWater* water, float elapsedSeconds, const MathVec3& position,
               const MathVec3& viewDirection);
// The weight of entry at (x, y) in [0, 1]; false when it does not contribute there.
bool EnvWeight(const EnvEntry& entry, float x, float y, float* weight);

// ---- Tags -----------------------------------------------------------------------------------------------

// Copies the sections of toTag's environment over fromTag's (the global one when fromTag is unknown).
// durationSeconds is not used: the change is immediate. An unknown toTag is logged and ignored.
void EnvFade(CEnvironment* env, uint32_t fromTag, uint32_t toTag, float durationSeconds = 0);

// ---- Fireworks ------------------------------------------------------------------------------------------

// Starts a show over the map (nothing when one runs) and darkens the global record for the night; the
// designer's record is kept and comes back with EnvFireworksStop or EnvDestroy. skyTexture joins the sky's
// texture cache. textures (the particles' four) and soundName are for the show's drawing and sound.
void EnvFireworksStart(CEnvironment* env, const wchar* const textures[4], const wchar* skyTexture,
                       const wchar* soundName, unsigned palette);
void EnvFireworksStop(CEnvironment* env);

// ---- Queries (of current unless said) -------------------------------------------------------------------

float EnvGetWaterLevel(const CEnvironment* env);
uint32_t EnvGetWaterKind(const CEnvironment* env);
uint32_t EnvGetWaterFlags(const CEnvironment* env);
unsigned EnvIsReflectionNeeded(const CEnvironment* env);
float EnvGetWindStrength(const CEnvironment* env);    // windSpeed / 800
float EnvGetVisibleDistance(const CEnvironment* env); // hazeEnd scaled by the detail scale used
void EnvGetHazeColor(const CEnvironment* env, EnvColor* out);
void EnvGetLight(const CEnvironment* env, EnvLight* out);
void EnvGetDefaultLight(const CEnvironment* env, EnvLight* out); // of the global record
void EnvGetSunDirection(const CEnvironment* env, MathVec3* out);
// The light zone later models join: 0 the global zone, 1 zone A (camera light), 2 zone B (sun copy); any
// other zone asserts.
void EnvSelectLightZone(CEnvironment* env, unsigned zone);
// The module detail scale (1.0 at start; the high-detail preference sets 1.55); below 0.1 gives 0.1.
void EnvSetDetailScale(float scale);
float EnvGetDetailScale();

// ---- Payload --------------------------------------------------------------------------------------------

constexpr uint32_t ENV_SIGNATURE = 0x92991030;
constexpr uint32_t ENV_VERSION = 16;            // the low 16 bits of every readable version
constexpr uint32_t ENV_VERSION_SKY16 = 0x10000; // versions from here on carry 16-byte sky entries
