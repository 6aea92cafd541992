// MapWater.cpp: the water chunk, the wave, the technique choice and the reflection target's size.
#include "Engine/Map/MapWater.h"
#include "Engine/Map/Services/MsPathPack.h"

#include "Engine/Gr/Gr.h"

#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"

#include <cmath>
#include <cstring>

namespace {

// Advances the sea's wave and picks the technique it is drawn with. Each update moves the phases
// and derives the height first, then settles the technique, then refreshes the drawing state while
// either colour has some alpha. A technique is kept from frame to frame. Reset returns the water
// to the unchosen state, and the next update sizes the target, builds the candidates' textures and
// tries techniques from the richest down. Refusals are remembered in the allowed flags, so a
// refused technique is not tried again.
constexpr unsigned METRIC_WIDTH = 10, METRIC_HEIGHT = 11, METRIC_CAPS = 19, METRIC_VIDEO_MEMORY = 25;
constexpr float PHASE_PERIOD = 6.2831853f;
// Radians per second. Phases 1 to 3 take about 2.7, 6.7 and 22 seconds for a full turn, and the
// height gives the slowest the most weight.
const float s_phaseSpeeds[4] = {4.586267f, 2.327106f, 0.9336085f, 0.2861196f};

uint32_t DeviceMetric(unsigned metric) {
    return GrDeviceIsCreated() ? GrDeviceGetMetric(nullptr, metric) : 0;
}

const MapWaterParams s_defaultParams = {
    0,         MAP_WATER_DEFAULT_EXTENT, 1, 1, 1, 1, 1, 1, 0.5f, 0, 0.5f, 0.707107f, 0.707107f, 0xC080B0D0,
    0x60808080};

// Zeroing the target size along with the technique means nothing of the old choice is taken as
// current. The materials go before the textures they were built from.
void Reset(MapWater* water) {
    MapWaterReleaseMaterials(water);
    MapWaterKeepTextures(water, MAP_WATER_NO_TECHNIQUE);
    water->technique = MAP_WATER_NO_TECHNIQUE;
    water->targetWidth = water->targetHeight = 0;
}

void SetName(TArray<wchar>* array, const wchar* name) {
    array->Clear();
    if (name && *name) array->Add(name, StrLen(name) + 1);
}

// The largest power of two not above value: 1080 gives 1024 and 1024 gives itself. Comparing with
// half the value keeps the shift from overflowing; 0 gives 1, so callers must rule it out first.
unsigned Pow2Below(unsigned value) {
    unsigned p = 1;
    while (p <= value / 2) p <<= 1;
    return p;
}

// Sizes the reflection target from the back buffer; true when its size changed.
bool SetupTarget(MapWater* water) {
    // The lowered quality is stored in the water, so later sizing stays low until the quality is
    // set again.
    if (water->reflectQuality == 1 &&
        g_mapWaterDevice.getMetric(METRIC_VIDEO_MEMORY) < MAP_WATER_HIGH_QUALITY_MEMORY)
        water->reflectQuality = 0;
    unsigned width, height;
    MapWaterReflectionSize(g_mapWaterDevice.getMetric(METRIC_WIDTH),
                           g_mapWaterDevice.getMetric(METRIC_HEIGHT), water->reflectQuality, &width, &height);
    if (width == water->targetWidth && height == water->targetHeight) return false;
    water->targetWidth = width;
    water->targetHeight = height;
    return true;
}

void ChooseTechnique(MapWater* water, const MapWaterParams& params) {
    const unsigned requested = MapWaterRequestTechnique(params);
    // A request that was refused before has its allowed flag cleared, so the fallback in use
    // stays. Without that test the water would be torn down and rebuilt every frame. A new extent
    // forces a rebuild because the disc is built to it.
    if ((requested != water->technique && water->allowed[requested]) || params.extent != water->builtExtent) {
        Reset(water);
        water->builtExtent = params.extent;
    }
    if (water->technique != MAP_WATER_NO_TECHNIQUE) {
        // A new target (the back buffer changed size) leaves the materials pointing at the old one: they
        // and the disc are built again.
        if (water->technique) {
            SetupTarget(water);
            if (MapWaterSyncTarget(water)) MapWaterReleaseMaterials(water);
        }
        return;
    }
    // The size must be known before the textures are built, because the reflection target is among
    // them.
    SetupTarget(water);
    MapWaterBuildTextures(water);
    const uint32_t caps = g_mapWaterDevice.getMetric(METRIC_CAPS);
    if (!(caps & MAP_WATER_CAPS_TECHNIQUES))
        for (unsigned t = 1; t < MAP_WATER_TECHNIQUES; ++t) water->allowed[t] = 0;
    if (!(caps & MAP_WATER_CAPS_PROGRAMS) || !(caps & MAP_WATER_CAPS_SHADERS))
        water->allowed[3] = water->allowed[4] = 0;
    water->technique = 0;
    // Starts at the richest technique and skips those above the request: a request for 3 tries 3,
    // 2, then 1. If all are refused, technique 0 remains, which needs no reflection target.
    for (unsigned t = MAP_WATER_TECHNIQUES - 1; t >= 1; --t) {
        if ((t > 1 && requested < t) || !water->allowed[t]) continue;
        if (g_mapWaterDevice.validateTechnique(water, t)) {
            water->technique = t;
            break;
        }
        water->allowed[t] = 0;
    }
    if (!water->technique) water->targetWidth = water->targetHeight = 0;
    // Textures were built for every candidate; this drops those the chosen one does not use.
    MapWaterKeepTextures(water, water->technique);
}

} // namespace

MapWaterDevice g_mapWaterDevice = {DeviceMetric, MapWaterValidateTechnique};

MapWater* MapWaterCreate() {
    // The parentheses zero the handles, phases and sizes, which Reset relies on when it releases
    // what the water holds.
    MapWater* water = new MapWater();
    for (uint32_t& allowed : water->allowed) allowed = 1;
    water->builtExtent = MAP_WATER_DEFAULT_EXTENT;
    water->animNames.SetChunk(128);
    water->patternName.SetChunk(128);
    water->perturbationName.SetChunk(128);
    water->visible = 1;
    Reset(water);
    return water;
}

MapWater* MapWaterLoad(unsigned bytes, const void* data, const TArray<wchar>* fileNames) {
    MapWater* water = MapWaterCreate();
    uint32_t version = 0;
    if (bytes >= 4) memcpy(&version, data, 4);
    // The size test comes before the read of the fifth byte, and the version is copied out so the
    // payload needs no alignment.
    if (!bytes || (bytes >= 5 && version == MAP_WATER_VERSION && ((const uint8_t*)data)[4]))
        water->reflectQuality = 1;
    unsigned cursor = 0, count = 0;
    while (count < MAP_WATER_ANIM_FRAMES) {
        const wchar* name = fileNames ? MapPathNext(*fileNames, &cursor) : nullptr;
        if (!name || !*name) break;
        // The terminator is stored too, so the names lie end to end in one array and can be walked
        // one after another.
        water->animNames.Add(name, StrLen(name) + 1);
        ++count;
    }
    // Why: the names come from the file; a short list would leave frames without a texture.
    if (count < MAP_WATER_ANIM_FRAMES) {
        LogMsg(LOG_ERROR, "MapWaterLoad: %u of the 32 animation names; the water chunk is refused", count);
        MapWaterDestroy(water);
        return nullptr;
    }
    return water;
}

void MapWaterDestroy(MapWater* water) {
    if (water) Reset(water);
    delete water;
}

void MapWaterSetPattern(MapWater* water, const wchar* name) {
    SetName(&water->patternName, name);
    Reset(water);
}

void MapWaterSetPerturbation(MapWater* water, const wchar* name) {
    SetName(&water->perturbationName, name);
    Reset(water);
}

void MapWaterSetReflectQuality(MapWater* water, unsigned quality) {
    // Leaving early spares a full rebuild when nothing changed.
    if (quality == water->reflectQuality) return;
    water->reflectQuality = quality;
    Reset(water);
}

void MapWaterUpdate(MapWater* water, float elapsedSeconds, const MathVec3& position, const MathVec3& sunDirection,
                    uint32_t lightColor, const MapWaterParams& params, uint32_t* reflectionNeeded) {
    for (unsigned i = 0; i < 4; ++i) {
        water->phases[i] += elapsedSeconds * s_phaseSpeeds[i];
        if (water->phases[i] >= PHASE_PERIOD) water->phases[i] -= PHASE_PERIOD;
    }
    // The weights add up to 1.5, so the height swings at most 3 times waveAmplitude either side of
    // the level. Up is negative z, hence the level is subtracted: a higher level gives a smaller
    // height value.
    const float s =
        0.25f * sinf(water->phases[1]) + 0.5f * sinf(water->phases[2]) + 0.75f * sinf(water->phases[3]);
    water->height = params.waveAmplitude * 2 * s - params.level;

    ChooseTechnique(water, params);

    // The default block has alphas 192 and 96, so the water is visible and any technique from 1 to
    // 4 needs a reflection. An opaque surface colour (255) or an absorption alpha of 0 makes the
    // reflection unnecessary.
    const uint32_t absorptionAlpha = params.absorptionColor >> 24, surfaceAlpha = params.surfaceColor >> 24;
    water->visible = absorptionAlpha || surfaceAlpha;
    if (water->visible) MapWaterUpdateModel(water, elapsedSeconds, position, sunDirection, lightColor, params);
    *reflectionNeeded =
        water->technique >= 1 && water->technique <= 4 && absorptionAlpha && surfaceAlpha != 255;
}

float MapWaterGetHeight(const MapWater* water) {
    return water->height;
}

const MapWaterParams& MapWaterGetDefaultParams() {
    return s_defaultParams;
}

unsigned MapWaterRequestTechnique(const MapWaterParams& params) {
    if (params.fresnel > 0) return params.specular != 0 ? 4 : 3;
    return params.patternScale2 > 0 ? 2 : 1;
}

void MapWaterReflectionSize(unsigned width, unsigned height, unsigned quality, unsigned* targetWidth,
                            unsigned* targetHeight) {
    // Also covers a missing device, whose metrics are 0. From 2 up, the halving for low quality
    // still leaves at least 1.
    if (width < 2 || height < 2) {
        *targetWidth = *targetHeight = 0;
        return;
    }
    unsigned w = Pow2Below(width), h = Pow2Below(height);
    if (quality) {
        w = w < 1024 ? w : 1024;
        h = h < 512 ? h : 512;
    } else {
        w = w / 2 < 512 ? w / 2 : 512;
        h = h / 2 < 256 ? h / 2 : 256;
    }
    // Height never exceeds width, and width never exceeds eight times height. A 1920 x 1080 back
    // buffer gives 1024 x 512 at high quality and 512 x 256 at low; 4096 x 100 at high gives 512 x
    // 64, cut from 1024 by the second limit.
    h = h < w ? h : w;
    w = w < 8 * h ? w : 8 * h;
    *targetWidth = w;
    *targetHeight = h;
}
