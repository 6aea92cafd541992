// MapEnv.cpp: the environment object: its creation and set-up, the per-frame blend of the environments
// around the viewer, the tagged copies and the queries.
#include "Engine/Map/MapEnvClouds.h"
#include "Engine/Map/MapEnvFireworks.h"
#include "Engine/Map/MapEnvLocal.h"
#include "Engine/Map/MapEnvSky.h"
#include "Engine/Map/MapProp.h"
#include "Engine/Map/MapWater.h"

#include "Engine/Gr/Gr.h"
#include "Engine/Model/Model.h"
#include "Engine/Services/Grid.h"
#include "Engine/Services/PostProc/PostProc.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"

#include <cmath>
#include <cstddef>
#include <cstring>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
// The partition and the tag table link objects through members embedded in them, so each needs the
// byte offset of its link inside the object. Setup hands over the first before any entry is
// inserted, EnvInit the second.
constexpr unsigned ENV_ENTRY_PARTITION = offsetof(EnvEntry, partition);
constexpr unsigned ENV_TAG_LINK = offsetof(EnvTag, link);
#pragma GCC diagnostic pop

constexpr EnvColor Bgr(uint8_t r, uint8_t g, uint8_t b) {
    return {b, g, r};
}

// The values are positional and follow the field order of EnvRecord, so a field added there needs
// its value at the same place here. All the names are null, which lets EnvCreate copy the record
// without acquiring any references.
const EnvRecord ENV_DEFAULT_RECORD = {
    0,
    0,
    0,
    0,
    ENV_ALL,
    {1.0f, 0, 1600, 4.0f, 0.5f, nullptr},
    {0, 1.0f, 0, Bgr(255, 255, 255)},
    {Bgr(96, 128, 128), 5000, 15000, -1000, -1000},
    {Bgr(200, 200, 255), 0.7f, Bgr(255, 255, 128), 0.8f, 0.7853982f},
    nullptr,
    {1.0f, 0, 0, {nullptr, nullptr, nullptr}, 0, 0, 0, nullptr},
    {1, 7, 0, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 0.5f, 0, 0.5f, 0xC080B0D0, 0x60808080, nullptr, nullptr},
    {0, 0, 0, 0},
};

namespace {

// Why: maps are also loaded without a device (the map tool, the loader's tests); the haze is then nobody's.
void HazeOut(const uint32_t* argb, float start, float end) {
    if (GrDeviceIsCreated()) GrDeviceSetHaze(nullptr, argb, start, end);
}
void HazeHeightOut(float low, float high) {
    if (GrDeviceIsCreated()) GrDeviceSetHazeHeight(nullptr, low, high);
}

} // namespace

EnvOutputs g_envOutputs = {HazeOut,        HazeHeightOut,        PostProcSetBloom, PostProcSetBaseTint,
                           PostProcUpdate, PostProcClearEffects, ModelSetWind};

namespace {

constexpr unsigned ENV_PARTITION_TILES = 16;
constexpr float ENV_FAR_DISTANCE = 34069.0f; // the extent of the water disc
constexpr float ENV_QUERY_SIZE = 16.0f;

// Shared by all environments. Each one remembers in detailScaleUsed the scale it last applied,
// which is how EnvUpdate notices a change.
float s_detailScale = 1.0f;
float s_windClock = 0; // seconds
// Refilled by every Collect and shared by all environments, so its contents hold only until the
// next Collect.
TArray<EnvEntry*> s_scratch;

// Packs blue into the lowest byte and alpha into the highest: Bgr(96, 128, 128) with alpha 255
// gives 0xFF608080.
uint32_t ColorWord(EnvColor color, uint8_t alpha) {
    return (uint32_t)color.b | (uint32_t)color.g << 8 | (uint32_t)color.r << 16 | (uint32_t)alpha << 24;
}

// Only the far end stretches with the detail scale; the start stays put. A haze from 5000 to 15000
// at scale 1.55 runs from 5000 to 23250.
void SetHaze(const EnvHaze& haze, float detailScale) {
    const uint32_t argb = ColorWord(haze.hazeColor, 255);
    g_envOutputs.setHaze(&argb, haze.hazeStart, haze.hazeEnd * detailScale);
}

void SetHazeHeight(const EnvHaze& haze) {
    g_envOutputs.setHazeHeight(-haze.hazeHeightLow, -haze.hazeHeightHigh);
}

// ---- The blended sections, as lists of reals ----
// Why: six sections blend the same way (weighted sums, colours per channel, the global record filling what
// the weights leave); one table of their fields keeps a single blend loop.

enum FieldKind : uint8_t { F32, RGB, ARGB };
struct Field {
    uint16_t offset;
    FieldKind kind;
};
struct Section {
    uint32_t bit;
    unsigned count;
    Field fields[12];
};
// The most reals one section expands to. Water sets it: nine plain floats and two ARGB colours of
// four channels make 17. A section that grows past this would overrun the rows of reals in
// EnvUpdate.
constexpr unsigned MAX_REALS = 17;

#define F(member, kind)                                                                                      \
    { (uint16_t) offsetof(EnvRecord, member), kind }
// Fields missing here are not averaged. EnvUpdate takes the clouds, the sun texture and the
// water's kind, flags, level and names from one winning entry; the sun angle, the sky textures and
// the extra name stay those of the global record.
const Section s_sections[] = {
    {ENV_POST,
     4,
     {F(post.bloom, F32), F(post.saturation, F32), F(post.tintAmount, F32), F(post.tintColor, RGB)}},
    {ENV_HAZE,
     5,
     {F(haze.hazeColor, RGB), F(haze.hazeStart, F32), F(haze.hazeEnd, F32), F(haze.hazeHeightLow, F32),
      F(haze.hazeHeightHigh, F32)}},
    {ENV_LIGHT,
     4,
     {F(light.ambientColor, RGB), F(light.ambientIntensity, F32), F(light.sunColor, RGB),
      F(light.sunIntensity, F32)}},
    {ENV_SKY,
     6,
     {F(sky.skyLayerScale, F32), F(sky.skyHazeOffset, F32), F(sky.skyHazeHeight, F32), F(sky.skyScrollU, F32),
      F(sky.skyScrollV, F32), F(sky.sunSize, F32)}},
    {ENV_WATER,
     11,
     {F(water.waveAmplitude, F32), F(water.patternScale, F32), F(water.patternScale2, F32),
      F(water.patternScrollSpeed, F32), F(water.surfaceScale, F32), F(water.surfaceScrollSpeed, F32),
      F(water.fresnel, F32), F(water.specular, F32), F(water.specularSize, F32),
      F(water.absorptionColor, ARGB), F(water.surfaceColor, ARGB)}},
    {ENV_WIND,
     4,
     {F(wind.windDirection, F32), F(wind.windElevation, F32), F(wind.windGust, F32), F(wind.windSpeed, F32)}},
};
#undef F
constexpr unsigned SECTIONS = sizeof(s_sections) / sizeof(s_sections[0]);

unsigned Channels(FieldKind kind) {
    return kind == F32 ? 1 : kind == RGB ? 3 : 4;
}

// Adds weight x the section's fields of record to reals.
void AddSection(const Section& section, const EnvRecord& record, float weight, float* reals) {
    // Walks the fields in table order and a colour's bytes in memory order. StoreSection reads the
    // reals back in the same order, so the two loops must change together.
    for (unsigned f = 0; f < section.count; ++f) {
        const uint8_t* at = (const uint8_t*)&record + section.fields[f].offset;
        if (section.fields[f].kind == F32) {
            float value;
            memcpy(&value, at, 4);
            *reals++ += weight * value;
        } else {
            for (unsigned c = 0; c < Channels(section.fields[f].kind); ++c) *reals++ += weight * (float)at[c];
        }
    }
}

void StoreSection(const Section& section, const float* reals, EnvRecord* record) {
    static const char* const s_channelChecks[] = {"color.b < 255.5", "color.g < 255.5", "color.r < 255.5",
                                                  "color.a < 255.5"};
    for (unsigned f = 0; f < section.count; ++f) {
        uint8_t* at = (uint8_t*)record + section.fields[f].offset;
        if (section.fields[f].kind == F32) {
            memcpy(at, reals++, 4);
            continue;
        }
        for (unsigned c = 0; c < Channels(section.fields[f].kind); ++c) {
            const float value = *reals++;
            // A weighted average of bytes stays within 0 to 255, so a larger value means the sums
            // were not divided by their weights. The negated comparison also catches NaN, which
            // would pass a plain test for 255.5 or more.
            if (!(value < 255.5f)) ASSERT_TEXT(s_channelChecks[c]);
            at[c] = (uint8_t)MathRoundUnsigned(value);
        }
    }
}

// Merges shares with the same key, so a key appears once in the list. Two entries without clouds
// weighing 0.3 and 0.2 become a single share of 0.5 for key -1.
void ListAdd(EnvSelectionList* list, int32_t key, float weight) {
    for (unsigned i = 0; i < list->Count(); ++i)
        if ((*list)[i].key == key) {
            (*list)[i].weight += weight;
            return;
        }
    list->Add({key, weight});
}

// The entries registered in the partition cells of the small square at (x, y), each once.
void Collect(CEnvironment* env, float x, float y) {
    s_scratch.SetCount(0);
    if (!env->partition.IsCreated()) return;
    const PartitionCellRect cells =
        env->partition.GetCellRect({x, y, x + ENV_QUERY_SIZE, y + ENV_QUERY_SIZE});
    env->partition.Query(cells);
    // A circle that spans several cells is met once in each of them. The fresh stamp marks entries
    // already taken in this call, which avoids both a search through s_scratch and clearing marks
    // afterwards.
    const uint32_t stamp = ++env->stamp;
    const TArray<PartitionCell*>& result = env->partition.Result();
    for (unsigned c = 0; c < result.Count(); ++c)
        for (IPartition::Tag* tag = result[c]->tags.Head(); tag; tag = result[c]->tags.Next(tag)) {
            EnvEntry* entry = (EnvEntry*)tag->object;
            if (entry->stamp == stamp) continue;
            entry->stamp = stamp;
            s_scratch.Add(entry);
        }
}

// Keeps the heaviest candidate that has the section bit; on equal weights the one offered first
// stays. EnvUpdate starts with the global entry at weight -1, so a covering entry with the bit
// replaces it even at a weight of 0.1 or 0.
struct Best {
    const EnvEntry* entry;
    float weight;
    void Offer(const EnvEntry* candidate, float w, uint32_t bit) {
        if ((candidate->record.flags & bit) && w > weight) {
            entry = candidate;
            weight = w;
        }
    }
};

void UpdateWind(CEnvironment* env, const EnvWind& wind, float elapsedSeconds) {
    const EnvWind& old = env->current.wind;
    // A steady wind that equals the previous one needs no new output. With gusts the vector
    // changes over time, so it is sent at each update. The comparison needs env->current to still
    // hold the previous result, and the wind clock stands still while this returns early.
    if (!(wind.windGust > 0) && !memcmp(&wind, &old, sizeof(wind))) return;
    s_windClock += elapsedSeconds;
    // Two sines of different frequency and phase make a horizontal direction that wanders without
    // an obvious cycle. MathFastRecipSqrt replaces lengthSq by its reciprocal root, so multiplying
    // by it gives unit length; the test keeps a zero vector out of it.
    MathVec3 g = {sinf(2.223f * s_windClock), sinf(3.223f * s_windClock + 0.1243123f), 0};
    float lengthSq = g.x * g.x + g.y * g.y;
    if (lengthSq > 0) {
        MathFastRecipSqrt(&lengthSq);
        g = {g.x * lengthSq, g.y * lengthSq, 0};
    }
    const float ce = cosf(wind.windElevation);
    const MathVec3 d = {cosf(wind.windDirection) * ce, sinf(wind.windDirection) * ce,
                        sinf(wind.windElevation)};
    // Stored without the gust, so the water's heading, which UpdateWater takes from here, does not
    // waver with it.
    env->windDirection = d;
    // Moves from the steady direction at gust 0 to the wandering one at gust 1. Normalising before
    // the speed is applied means a gust turns the wind but does not weaken it.
    MathVec3 v = {d.x + wind.windGust * (g.x - d.x), d.y + wind.windGust * (g.y - d.y),
                  d.z + wind.windGust * (g.z - d.z)};
    MathNormalize(&v);
    v = {v.x * wind.windSpeed, v.y * wind.windSpeed, v.z * wind.windSpeed};
    g_envOutputs.setWind(&v);
}

void UpdateWater(CEnvironment* env, MapWater* water, const EnvRecord& next, float elapsedSeconds,
                 const MathVec3& position) {
    const EnvWater& w = next.water;
    // Names are pool copies, so comparing pointers is enough to see whether the file changed, and
    // the texture is set only then. env->current must still be the previous result here.
    if (w.waterPattern != env->current.water.waterPattern)
        MapWaterSetPattern(water, w.waterPattern ? w.waterPattern : u"");
    if (w.waterPerturbation != env->current.water.waterPerturbation)
        MapWaterSetPerturbation(water, w.waterPerturbation ? w.waterPerturbation : u"");
    MathVec2 h = {env->windDirection.x, env->windDirection.y};
    MathNormalize(&h);
    const MapWaterParams params = {w.waterLevel,
                                   ENV_FAR_DISTANCE,
                                   w.waveAmplitude,
                                   w.patternScale,
                                   w.patternScale2,
                                   w.patternScrollSpeed,
                                   w.surfaceScale,
                                   w.surfaceScrollSpeed,
                                   w.fresnel,
                                   w.specular,
                                   w.specularSize,
                                   h.x,
                                   h.y,
                                   w.absorptionColor,
                                   w.surfaceColor};
    const EnvColor sun = next.light.sunColor;
    const uint32_t lightColor = 0xFF000000u | (uint32_t)sun.r << 16 | (uint32_t)sun.g << 8 | sun.b;
    MapWaterUpdate(water, elapsedSeconds, position, env->light.sunDirection, lightColor, params,
                   &env->reflectionNeeded);
}

// Expects the global record and envArray to be filled already, since it copies the one into
// current and places the other in the partition. A null water skips just the texture names.
void Setup(CEnvironment* env, const MathRect& rect, MapWater* water) {
    // Why: the rectangle comes from the map file; one too large for the partition's cells leaves the
    // environments unplaced (the global record everywhere), as the props do.
    MathRect mapRect = rect;
    if (!PrRectValid(rect)) {
        LogMsg(LOG_ERROR, "EnvSetup: map rectangle (%g, %g, %g, %g) cannot be partitioned", rect.x0, rect.y0,
               rect.x1, rect.y1);
        mapRect = {0, 0, 0, 0};
    }
    env->windDirection = {1, 0, 0};
    env->current = env->global.record;
    env->detailScaleUsed = s_detailScale;
    env->reflectionNeeded = 0;
    EnvLightCreate(&env->light, mapRect, env->global.record.light);
    env->partition.m_entryOffset = ENV_ENTRY_PARTITION;
    env->partition.Create(mapRect, ENV_PARTITION_TILES);
    for (unsigned i = 0; i < env->envArray.Count(); ++i) {
        EnvEntry* entry = env->envArray[i];
        // The partition wants a plain radius, so a stored 640000 becomes 800. For a polygon the
        // stored value reaches its farthest point, so the circle encloses the whole shape and
        // EnvWeight makes the exact test later.
        float radius = entry->record.outerRadiusSq;
        MathFastSqrt(&radius);
        env->partition.InsertCircle(entry, {entry->record.x, entry->record.y}, radius);
        entry->index = (int32_t)i;
    }
    const EnvWater& globalWater = env->global.record.water;
    if (water && globalWater.waterPattern) MapWaterSetPattern(water, globalWater.waterPattern);
    if (water && globalWater.waterPerturbation) MapWaterSetPerturbation(water, globalWater.waterPerturbation);
    // EnvUpdate sends haze only when it differs from current, and current starts as the global
    // record, so the starting values have to go out here.
    SetHaze(env->global.record.haze, s_detailScale);
    SetHazeHeight(env->global.record.haze);
}

} // namespace

// ---- Life ----

void EnvInit(CEnvironment* env) {
    env->global.index = -1;
    env->envArray.SetChunk(64);
    env->tags.Initialize(ENV_TAG_LINK, 8);
    EnvSkyInit(&env->sky, ENV_SKY_FAR_DIST);
}

void EnvRelease(CEnvironment* env) {
    while (EnvTag* tag = env->tags.Head()) {
        env->tags.Unlink(tag);
        delete tag;
    }
    // The partition's links lie inside the entries, so they are removed before the entries are
    // deleted below.
    env->partition.RemoveAll();
    // Has to come before the global record is released: a running show holds the designer's record
    // in savedGlobal with its own references, and stopping it puts that record back so that the
    // release below covers it.
    EnvFireworksStop(env);
    EnvSkyDestroyObjects(&env->sky);
    EnvCloudsDestroy(&env->clouds);
    EnvLightDestroy(&env->light);
    EnvRecordRelease(env->global.record);
    for (unsigned i = 0; i < env->envArray.Count(); ++i) {
        EnvRecordRelease(env->envArray[i]->record);
        delete env->envArray[i];
    }
    env->envArray.Clear();
    env->tags.Destroy();
    PartitionClear(&env->partition);
}

CEnvironment* EnvCreate(const MathRect& mapRect) {
    CEnvironment* env = new CEnvironment();
    EnvInit(env);
    env->global.record = ENV_DEFAULT_RECORD;
    Setup(env, mapRect, nullptr);
    return env;
}

CEnvironment* EnvLoad(const MathRect& mapRect, unsigned bytes, const void* data,
                      const TArray<wchar>* fileNames, MapWater* water) {
    CEnvironment* env = new CEnvironment();
    EnvInit(env);
    if (!EnvRead(env, bytes, (const uint8_t*)data, fileNames)) {
        // Setup has not run at this point, so EnvRelease meets an environment whose lights and
        // partition were not created. A step added there has to cope with that too.
        EnvRelease(env);
        delete env;
        return nullptr;
    }
    Setup(env, mapRect, water);
    return env;
}

void EnvDestroy(CEnvironment* env) {
    if (!env) return;
    EnvRelease(env);
    delete env;
    // Haze and effects are state outside the environment and would outlast it, so they are reset
    // after the delete.
    const uint32_t black = 0;
    g_envOutputs.setHaze(&black, 0, 0);
    g_envOutputs.setHazeHeight(0, 0);
    g_envOutputs.clearEffects();
}

// ---- Blend ----

bool EnvWeight(const EnvEntry& entry, float x, float y, float* weight) {
    const EnvRecord& r = entry.record;
    // For a polygon innerRadiusSq is a plain distance. With a falloff of 200, a viewer inside and
    // 50 from the nearest edge gets 0.25, and from 200 inwards the weight is 1. A falloff of 0
    // would divide by zero, so it returns full weight first.
    if (entry.points.Count()) {
        if (!PointInPolygon({x, y}, entry.points.Ptr(), entry.points.Count())) return false;
        if (r.innerRadiusSq == 0) {
            *weight = 1;
            return true;
        }
        float nearestSq = INFINITY;
        const unsigned n = entry.points.Count();
        for (unsigned i = 0; i < n; ++i) {
            const float d =
                MathDistSqToSegment2d({x, y}, entry.points[i], entry.points[(i + 1) % n], nullptr);
            if (d < nearestSq) nearestSq = d;
        }
        *weight = fminf(1.0f, sqrtf(nearestSq) / r.innerRadiusSq);
        return true;
    }
    // The falloff is linear in the squared distance, which spares a root. With radii 100 and 200,
    // a viewer at 150 gets (40000 - 22500) / 30000, about 0.58, where a falloff linear in distance
    // would give 0.5.
    const float s = (x - r.x) * (x - r.x) + (y - r.y) * (y - r.y);
    if (r.outerRadiusSq < s) return false;
    if (s < r.innerRadiusSq) {
        *weight = 1;
        return true;
    }
    // Why: equal radii would divide 0 by 0 on the edge; the edge of a circle weighs 0.
    const float band = r.outerRadiusSq - r.innerRadiusSq;
    *weight = band > 0 ? (r.outerRadiusSq - s) / band : 0.0f;
    return true;
}

// Collects the entries near the viewer, sums their sections by weight, lets the global record fill
// what is left, then sends the result out and stores it as current. The outputs are compared with
// the previous current, so that store comes after them.
void EnvUpdate(CEnvironment* env, MapWater* water, float elapsedSeconds, const MathVec3& position,
               const MathVec3& viewDirection) {
    if (env->fireworks) EnvFireworksUpdate(env->fireworks, elapsedSeconds, position, viewDirection);
    const EnvRecord& global = env->global.record;
    env->cloudList.SetCount(0);
    env->skyList.SetCount(0);
    float sums[SECTIONS] = {};
    float reals[SECTIONS][MAX_REALS] = {};
    Best clouds = {&env->global, -1}, sky = {&env->global, -1}, sea = {&env->global, -1};
    float total = 0;

    Collect(env, position.x, position.y);
    for (unsigned e = 0; e < s_scratch.Count(); ++e) {
        const EnvEntry* entry = s_scratch[e];
        float w;
        if (!EnvWeight(*entry, position.x, position.y, &w)) continue;
        if (entry->tag && (entry->tag->disabled & ENV_TAG_DISABLED)) continue;
        const uint32_t flags = entry->record.flags;
        clouds.Offer(entry, w, ENV_CLOUDS);
        sky.Offer(entry, w, ENV_SKY);
        sea.Offer(entry, w, ENV_WATER);
        // An entry without the section bit still covers the viewer, so its share goes to the
        // global record instead of being dropped. The sections below follow the same rule, which
        // gives all of them the same weight sum.
        ListAdd(&env->cloudList, flags & ENV_CLOUDS ? entry->index : -1, w);
        ListAdd(&env->skyList, flags & ENV_SKY ? entry->index : -1, w);
        total += w;
        for (unsigned s = 0; s < SECTIONS; ++s) {
            sums[s] += w;
            AddSection(s_sections[s], flags & s_sections[s].bit ? entry->record : global, w, reals[s]);
        }
    }

    // Starting from the global record gives the fields that are neither blended nor taken from a
    // winner a defined value.
    EnvRecord next = global;
    // Weights 0.3 and 0.2 leave 0.5 to the global record. Weights 1 and 0.6 exceed a full share
    // and are divided by 1.6, giving 0.625 and 0.375, and the global record gets nothing extra.
    if (total < 1) {
        ListAdd(&env->cloudList, -1, 1 - total);
        ListAdd(&env->skyList, -1, 1 - total);
    } else {
        for (unsigned i = 0; i < env->cloudList.Count(); ++i) env->cloudList[i].weight /= total;
        for (unsigned i = 0; i < env->skyList.Count(); ++i) env->skyList[i].weight /= total;
    }
    for (unsigned s = 0; s < SECTIONS; ++s) {
        if (sums[s] < 1) {
            AddSection(s_sections[s], global, 1 - sums[s], reals[s]);
            sums[s] = 1;
        }
        unsigned count = 0;
        for (unsigned f = 0; f < s_sections[s].count; ++f) count += Channels(s_sections[s].fields[f].kind);
        for (unsigned i = 0; i < count; ++i) reals[s][i] /= sums[s];
        StoreSection(s_sections[s], reals[s], &next);
    }

    // Names, kinds and the water level cannot be mixed meaningfully field by field here, so they
    // come whole from the heaviest entry. A winner without a water pattern or perturbation name
    // uses the global one.
    next.clouds = clouds.entry->record.clouds;
    next.sky.sunTexture = sky.entry->record.sky.sunTexture;
    const EnvWater& w = sea.entry->record.water;
    next.water.waterKind = w.waterKind;
    next.water.waterFlags = w.waterFlags;
    next.water.waterLevel = w.waterLevel;
    next.water.waterPattern = w.waterPattern ? w.waterPattern : global.water.waterPattern;
    next.water.waterPerturbation = w.waterPerturbation ? w.waterPerturbation : global.water.waterPerturbation;

    const uint32_t tint = ColorWord(next.post.tintColor, 0);
    g_envOutputs.setBloom(next.post.bloom, 0);
    g_envOutputs.setBaseTint(next.post.tintAmount, &tint, next.post.saturation);
    g_envOutputs.postUpdate(elapsedSeconds);

    const EnvHaze& haze = next.haze;
    const EnvHaze& was = env->current.haze;
    // A new detail scale alone is reason enough to send the haze again, because SetHaze multiplies
    // the end by it.
    if (s_detailScale != env->detailScaleUsed || memcmp(&haze.hazeColor, &was.hazeColor, 3) ||
        haze.hazeStart != was.hazeStart || haze.hazeEnd != was.hazeEnd)
        SetHaze(haze, s_detailScale);
    if (haze.hazeHeightLow != was.hazeHeightLow || haze.hazeHeightHigh != was.hazeHeightHigh)
        SetHazeHeight(haze);

    // Wind goes before water, since UpdateWater reads the windDirection set here; the light update
    // also precedes it because the water takes the sun direction from env->light.
    UpdateWind(env, next.wind, elapsedSeconds);
    EnvCloudsUpdate(&env->clouds, env, elapsedSeconds);
    EnvLightUpdate(&env->light, viewDirection, env->current.light, next.light);
    if (water) UpdateWater(env, water, next, elapsedSeconds, position);

    // A plain copy that takes no references: the names in current are borrowed from the global
    // record and the entries.
    env->current = next;
    env->detailScaleUsed = s_detailScale;
    bool skyChanged;
    if (EnvSkyUpdate(&env->sky, env, elapsedSeconds, &skyChanged)) EnvSkyUpdateObjects(&env->sky, env, skyChanged);
}

// Draws the state left by the last EnvUpdate; nothing is blended here.
void EnvRender(CEnvironment* env, const MathVec3& position, TArray<HGrModel>* models) {
    EnvCloudsRender(&env->clouds, env, position, models);
    EnvSkyRender(&env->sky, env->current.sky, env->current.haze, models);
    if (env->fireworks) EnvFireworksAddModel(env->fireworks, models);
}

// ---- Tags ----

void EnvFade(CEnvironment* env, uint32_t fromTag, uint32_t toTag, float) {
    const EnvTag* from = env->tags.FindKey32(fromTag);
    const EnvTag* to = env->tags.FindKey32(toTag);
    if (!to) {
        LogMsg(LOG_ERROR, "EnvFade() could not find tagged environment %u", toTag);
        return;
    }
    if (from == to) return;
    const unsigned count = env->envArray.Count();
    // An unknown fromTag, or one whose index is outside envArray, falls back to the global entry,
    // so the change then applies wherever the global record shows through.
    EnvEntry* target =
        from && from->index >= 0 && (unsigned)from->index < count ? env->envArray[from->index] : &env->global;
    // Why: a tag bound to the global environment stores index -1; it names the global record as a source.
    if (to->index >= 0 && !((unsigned)to->index < count)) ASSERT_TEXT("to->index < envArray.Count()");
    EnvEntry* source = to->index < 0 ? &env->global : env->envArray[to->index];
    // Acquiring before releasing keeps a name that both records use from dropping to zero
    // references in between. It also covers source and target being the same entry, where the two
    // calls cancel out.
    EnvRecordAcquire(&source->record);
    EnvRecordRelease(target->record);
    // The copy starts at clouds, so the target keeps its own position, radii and section flags; a
    // section whose bit it lacks still comes from the global record in the blend.
    const size_t first = offsetof(EnvRecord, clouds);
    memmove((uint8_t*)&target->record + first, (const uint8_t*)&source->record + first,
            sizeof(EnvRecord) - first);
    // Why: the sky's layers are keyed by entry, so a copy under the same keys must still rebuild them.
    EnvSkyInvalidate(&env->sky);
    EnvCloudsInvalidate(&env->clouds);
}

// ---- Fireworks ----

void EnvFireworksStart(CEnvironment* env, const wchar* const textures[4], const wchar* skyTexture,
                       const wchar* soundName, unsigned palette) {
    if (env->fireworks) return;
    env->fireworks = EnvFireworksCreate(textures, soundName, palette);
    // Both records now point to the same names, so the saved one takes references of its own.
    // Without them, releasing the sky textures below could take away names the saved record still
    // needs.
    env->savedGlobal = env->global.record;
    EnvRecordAcquire(&env->savedGlobal);
    // Only the global record is darkened. A placed environment with its own light or haze bit
    // keeps those settings, and the night shows through just by the global record's share.
    EnvRecord& night = env->global.record;
    night.light.ambientIntensity = 0.2f;
    night.light.sunIntensity = 0.8960940f;
    night.light.ambientColor = Bgr(105, 116, 118);
    night.light.sunColor = Bgr(118, 127, 255);
    night.sky.skyHazeHeight = 1.0f;
    night.sky.sunSize = 0;
    night.haze.hazeColor = Bgr(0, 0, 0);
    night.post.bloom = 0.6f;
    // Starts at 1, so the base sky texture stays. Each name is cleared once released, because
    // EnvFireworksStop later releases the whole record and would otherwise give the same reference
    // back twice.
    for (unsigned i = 1; i < ENV_SKY_TEXTURES; ++i) {
        if (night.sky.skyTexture[i]) EnvNameRelease(night.sky.skyTexture[i]);
        night.sky.skyTexture[i] = nullptr;
    }
    EnvSkyInvalidate(&env->sky);
    if (skyTexture && *skyTexture) {
        const wchar* pooled = EnvNameAcquire(skyTexture);
        EnvSkyCacheTexture(&env->sky, pooled);
        EnvNameRelease(pooled);
    }
}

void EnvFireworksStop(CEnvironment* env) {
    if (!env->fireworks) return;
    EnvFireworksDestroy(env->fireworks);
    env->fireworks = nullptr;
    // The night record gives up its names first, then the saved record moves back with the
    // references it already holds, so no acquire is needed. Clearing savedGlobal leaves a single
    // owner.
    EnvRecordRelease(env->global.record);
    env->global.record = env->savedGlobal;
    env->savedGlobal = {};
    EnvSkyInvalidate(&env->sky);
}

// ---- Queries ----

float EnvGetWaterLevel(const CEnvironment* env) {
    return env->current.water.waterLevel;
}
uint32_t EnvGetWaterKind(const CEnvironment* env) {
    return env->current.water.waterKind;
}
uint32_t EnvGetWaterFlags(const CEnvironment* env) {
    return env->current.water.waterFlags;
}
unsigned EnvIsReflectionNeeded(const CEnvironment* env) {
    return env->reflectionNeeded;
}
float EnvGetWindStrength(const CEnvironment* env) {
    return env->current.wind.windSpeed / 800.0f;
}
float EnvGetVisibleDistance(const CEnvironment* env) {
    const float d = env->detailScaleUsed;
    // Above scale 1 an extra half of the haze end is added: an end of 15000 gives 30750 at 1.55,
    // 15000 at 1 and 7500 at 0.5.
    return d > 1 ? env->current.haze.hazeEnd * (d + 0.5f) : env->current.haze.hazeEnd * d;
}
void EnvGetHazeColor(const CEnvironment* env, EnvColor* out) {
    *out = env->current.haze.hazeColor;
}
void EnvGetLight(const CEnvironment* env, EnvLight* out) {
    *out = env->current.light;
}
void EnvGetDefaultLight(const CEnvironment* env, EnvLight* out) {
    *out = env->global.record.light;
}
void EnvGetSunDirection(const CEnvironment* env, MathVec3* out) {
    *out = env->light.sunDirection;
}
void EnvSelectLightZone(CEnvironment* env, unsigned zone) {
    switch (zone) {
    case 0:
        GrLightZoneResetCurrent();
        break;
    case 1:
        GrLightZoneSetCurrent(env->light.zoneA);
        break;
    case 2:
        GrLightZoneSetCurrent(env->light.zoneB);
        break;
    default:
        ASSERT_NO_CASE(zone);
    }
}
void EnvSetDetailScale(float scale) {
    // Only stores the value. Environments apply it at their next EnvUpdate, and until then
    // EnvGetVisibleDistance answers with the scale used before.
    s_detailScale = scale < 0.1f ? 0.1f : scale;
}
float EnvGetDetailScale() {
    return s_detailScale;
}
