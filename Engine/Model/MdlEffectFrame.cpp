// MdlEffectFrame.cpp: the per-frame steps of a model's parts: colour, visibility tracks, particle clouds,
// lightnings and light animations.
#include "Engine/Model/MdlEffectFrame.h"

#include "Engine/Gr/Gr.h"
#include "Engine/Gr/GrModel.h"
#include "Engine/Model/MdlAnimate.h"
#include "Engine/Model/MdlAttach.h"
#include "Engine/Model/MdlCursor.h"
#include "Engine/Model/MdlInstance.h"
#include "Engine/Model/MdlMaterialSet.h"
#include "Engine/Model/MdlPlacement.h"
#include "Engine/Model/MdlTrack.h"

#include <array>
#include <cmath>
#include <cstring>

namespace {

constexpr uint32_t FLAG_HIDE_GEOSETS = 0x100000, FLAG_DRAWS_EFFECT_MODEL = 0x400;
constexpr uint32_t LIGHTNING_TARGET_HEIGHT = 0x1, LIGHTNING_INSTANCE_POINTS = 0x2;
constexpr double SECONDS_PER_TICK = 0.00001;

float Seconds(int32_t ticks) {
    return (float)(ticks * SECONDS_PER_TICK);
}

void SetSubmodelVisible(const MdlInstance& instance, unsigned submodel, bool on) {
    if (instance.m_grModel) GrModelSetSubmodelVisible(instance.m_grModel, submodel, on);
    if (instance.m_grEffectModel && (instance.m_flags & FLAG_DRAWS_EFFECT_MODEL))
        GrModelSetSubmodelVisible(instance.m_grEffectModel, submodel, on);
}

// Switches one target of a visibility list; the geometry's reader keeps types and part indices in range.
void SwitchTarget(MdlInstance* instance, uint32_t type, uint32_t index, bool on) {
    switch (type) {
    case MDL_VIS_GEOSET:
    case MDL_VIS_GEOSET_2:
        SetSubmodelVisible(*instance, index, on);
        break;
    case MDL_VIS_LIGHT:
        if (index < instance->m_iLights.size())
            on ? GrLightEnable(instance->m_iLights[index]) : GrLightDisable(instance->m_iLights[index]);
        break;
    case MDL_VIS_CLOUD:
        if (index < instance->m_iClouds.size()) instance->m_iClouds[index].emit = on;
        break;
    case MDL_VIS_POINT:
        // Why: the list comes with the geometry, the points with the skeleton; a point it lacks is skipped.
        if (index < instance->m_actionPoints.size()) instance->m_actionPoints[index].word = on;
        break;
    case MDL_VIS_CLOTH:
        // Cloth submodels follow the geosets and the particle clouds.
        if (index < instance->m_iCloths.size())
            SetSubmodelVisible(
                *instance,
                unsigned(instance->m_geom->m_geometry.m_geosets.size() + instance->m_iClouds.size()) + index,
                on);
        break;
    default:
        break;
    }
}

// Whether a visibility track is on at t: the parity of its step index against its start state.
bool TrackOn(const MdlBytes& track, int32_t t) {
    const unsigned count = MdlU32(track.data + 4);
    const MdlKeys keys = {track.data + 8, track.data + 8 + 4ull * count, count};
    return (MdlSampleStep(keys, t) & 1) != track.data[1];
}

GrMinMax RangeAt(const uint8_t* at) {
    return {MdlF32(at), MdlF32(at + 4)};
}

// An instance point (material parameter 1 or 2) in the space of the current world matrix.
MathVec3 InstancePoint(const MdlInstance& instance, unsigned parameter) {
    float point[3];
    memcpy(point, instance.m_materialParams[parameter], sizeof point);
    GrTransformPoints(GR_TRANSFORM_WORLD, 1, 1, point);
    return {point[0], point[1], point[2]};
}

// Where a lightning end sits and whether its point lets it strike: a point past the skeleton's or one not
// placed yet counts as off, at the origin.
bool PlacedPoint(const MdlInstance& instance, uint32_t slot, MathVec3* position) {
    *position = {0, 0, 0};
    if (slot >= instance.m_actionPoints.size()) return false;
    const MdlActionPointState& point = instance.m_actionPoints[slot];
    if (!std::isfinite(point.position.x)) return false;
    *position = point.position;
    return point.word != 0;
}

// A light record's per-frame track of 3-byte colour keys: each byte interpolated and truncated.
void SampleRgb(const uint8_t* times, unsigned count, int32_t t, uint8_t rgb[3]) {
    const MdlKeys keys = {times, times + 4ull * count, count};
    const MdlKeyAt at = MdlKeyFind(keys, t);
    const uint8_t* lo = keys.values + 3 * at.lo;
    for (unsigned c = 0; c < 3; ++c)
        rgb[c] = (uint8_t)(lo[c] + at.fraction * ((float)lo[3 + c] - (float)lo[c]));
}

constexpr uint32_t MTL_IGNORES_COLOR_TRACK = 0x1, MTL_TRACK_ON_SEQUENCE = 0x4; // second material word
constexpr uint32_t CONST_SCALAR = 0x2, CONST_COLOR = 0x4, CONST_ON_SEQUENCE = 0x1;

// A submodel that draws with one of the geometry's materials, and what kind of part it is.
struct SubmodelMaterial {
    unsigned submodel;
    unsigned material; // layered materials first, then binary ones
    bool geoset;
};

// Geosets, particle clouds and lightnings with their submodels in the graphics model, whose order is
// geosets, clouds, cloths, lightnings (cloths draw with the fallback material and take no tracks).
std::vector<SubmodelMaterial> Submodels(const MdlInstance& instance) {
    const MdlGeometry& geometry = instance.m_geom->m_geometry;
    std::vector<SubmodelMaterial> parts;
    unsigned submodel = 0;
    for (const MdlGeoset& geoset : geometry.m_geosets) parts.push_back({submodel++, geoset.material, true});
    for (unsigned c = 0; c < instance.m_iClouds.size(); ++c)
        parts.push_back({submodel++, MdlU32(geometry.m_clouds.data + 88 * c + 8), false});
    submodel += unsigned(instance.m_iCloths.size());
    for (unsigned l = 0; l < instance.m_iLightnings.size(); ++l)
        parts.push_back({submodel++, MdlU32(geometry.m_lightnings.data + 48 * l + 4), false});
    return parts;
}

// The two engine words of a material of either table; none for an index past both.
const uint32_t* MaterialWords(const MdlInstance& instance, unsigned material) {
    static const uint32_t none[2] = {0, 0};
    const MdlGeometry& geometry = instance.m_geom->m_geometry;
    if (material < geometry.m_layeredMtls.size()) return geometry.m_layeredMtls[material].flags;
    material -= (unsigned)geometry.m_layeredMtls.size();
    return material < geometry.m_binaryMtls.size() ? geometry.m_binaryMtls[material].flags : none;
}

// The 1-based position of the first record with key among records, 0 for key 0 or none.
unsigned TrackOfKey(const std::vector<MdlBytes>& records, uint32_t key) {
    if (!key) return 0;
    for (unsigned i = 0; i < records.size(); ++i)
        if (MdlU32(records[i].data) == key) return i + 1;
    return 0;
}

// The colour track a part's material names (0 none): geosets take it from a layered material only without
// a pixel shader, clouds and lightnings unless the material ignores colour tracks.
unsigned ColorTrackNumber(const MdlInstance& instance, const MdlSkeleton& own, const SubmodelMaterial& part) {
    const MdlGeometry& geometry = instance.m_geom->m_geometry;
    uint32_t key = 0;
    if (part.material < geometry.m_layeredMtls.size()) {
        const MdlLayeredMtl& mtl = geometry.m_layeredMtls[part.material];
        if (part.geoset && mtl.pixelShader) return 0;
        key = mtl.animKey;
    } else if (part.material - geometry.m_layeredMtls.size() < geometry.m_binaryMtls.size()) {
        key = geometry.m_binaryMtls[part.material - geometry.m_layeredMtls.size()].animKey;
    }
    if (!part.geoset && (MaterialWords(instance, part.material)[1] & MTL_IGNORES_COLOR_TRACK)) return 0;
    return TrackOfKey(own.m_records0x40, key);
}

// The keys of a keyed track record {key, count, times, values}.
MdlKeys TrackKeys(const MdlBytes& record) {
    const unsigned count = MdlU32(record.data + 4);
    return {record.data + 8, record.data + 8 + 4ull * count, count};
}

// The value of a material constant's track at the moment: a byte track (/255), a scalar, a colour (each
// byte /255) or four floats, chosen by the constant's flags; 0 without a track.
std::array<float, 4> ConstantValue(const MdlInstance& instance, const MdlSkeleton& own,
                                   const MdlSkeleton& animation, const MdlConstant& constant) {
    std::array<float, 4> value = {0, 0, 0, 0};
    const bool scalar = constant.flags & CONST_SCALAR, color = constant.flags & CONST_COLOR;
    const auto& ownRecords = scalar && color ? own.m_records0x2000
                             : scalar        ? own.m_records0x800
                             : color         ? own.m_records0x40
                                             : own.m_records0x1000;
    const auto& records = scalar && color ? animation.m_records0x2000
                          : scalar        ? animation.m_records0x800
                          : color         ? animation.m_records0x40
                                          : animation.m_records0x1000;
    const unsigned number = TrackOfKey(ownRecords, constant.animKey);
    if (!number || number > records.size()) return value;
    const MdlKeys keys = TrackKeys(records[number - 1]);
    if (!keys.count) return value;
    const int32_t t =
        constant.flags & CONST_ON_SEQUENCE ? instance.m_seqSlot.time : MdlClockTime(keys, MdlClock());
    const MdlKeyAt at = MdlKeyFind(keys, t);
    if (scalar && color) {
        const float lo = keys.values[at.lo], hi = keys.values[at.lo + 1];
        value.fill((lo + at.fraction * (hi - lo)) / 255);
    } else if (scalar) {
        value.fill(MdlSampleScalar(keys, t));
    } else if (color) {
        uint8_t bytes[4];
        MdlSampleColor(keys, t, 1, bytes);
        for (unsigned i = 0; i < 4; ++i) value[i] = (float)bytes[i] / 255;
    } else {
        for (unsigned i = 0; i < 4; ++i) {
            const float lo = MdlF32(keys.values + 16 * at.lo + 4 * i);
            const float hi = MdlF32(keys.values + 16 * (at.lo + 1) + 4 * i);
            value[i] = lo + at.fraction * (hi - lo);
        }
    }
    return value;
}

} // namespace

void MdlFrameColor(MdlInstance* instance) {
    if (!(instance->m_flags & (MODEL_FLAG_MATERIALS_DIRTY | MODEL_FLAG_COLOR_TRACKS))) return;
    const bool forced = instance->m_flags & MODEL_FLAG_MATERIALS_DIRTY;
    instance->m_flags &= ~MODEL_FLAG_MATERIALS_DIRTY;
    if ((instance->m_flags & 0x1000) || !instance->m_grModel) return;
    const uint32_t base = MdlInstanceBaseColor(*instance);
    const float opacity = (float)instance->m_drawAlpha / 255;
    const MdlSkeleton& own = instance->m_skel->m_skeleton;
    const std::vector<MdlBytes>& tracks =
        MdlAnimationFile(*instance, instance->m_seqSlot).m_skeleton.m_records0x40;
    for (const SubmodelMaterial& part : Submodels(*instance)) {
        const unsigned number = ColorTrackNumber(*instance, own, part);
        uint32_t color = base;
        if (number && tracks.empty()) {
            // A track named where the animation has none: white at the opacity.
            color = (uint32_t)(opacity * 255) << 24 | 0xFFFFFF;
        } else if (number && number <= tracks.size()) {
            const MdlKeys keys = TrackKeys(tracks[number - 1]);
            const int32_t t = MaterialWords(*instance, part.material)[1] & MTL_TRACK_ON_SEQUENCE
                                  ? instance->m_seqSlot.time
                                  : MdlClockTime(keys, MdlClock());
            uint8_t bytes[4];
            MdlSampleColor(keys, t, opacity, bytes);
            memcpy(&color, bytes, 4);
        } else if (!forced) {
            continue;
        }
        GrModelSetSubmodelColor(instance->m_grModel, part.submodel, &color);
    }
}

void MdlFrameMaterialTracks(MdlInstance* instance) {
    if (!(instance->m_flags & MODEL_FLAG_MATERIAL_TRACKS) || !instance->m_grModel) return;
    const MdlGeometry& geometry = instance->m_geom->m_geometry;
    const MdlSkeleton& own = instance->m_skel->m_skeleton;
    const MdlSkeleton& animation = MdlAnimationFile(*instance, instance->m_seqSlot).m_skeleton;
    std::vector<std::array<float, 4>> values(geometry.m_constants.size());
    for (size_t c = 0; c < geometry.m_constants.size(); ++c)
        values[c] = ConstantValue(*instance, own, animation, geometry.m_constants[c]);
    const MdlMtlSet* set = MdlInstanceDrawSet(instance);
    if (!set) return;
    for (const SubmodelMaterial& part : Submodels(*instance)) {
        if (part.material >= set->ranges.size()) continue;
        const auto [start, end] = set->ranges[part.material];
        for (unsigned i = start; i < end; ++i) {
            const uint32_t constant = set->animConstants[i];
            uint32_t words[4];
            memcpy(words, values[constant].data(), sizeof words);
            GrModelSetSubmodelConstant(instance->m_grModel, part.submodel, geometry.m_constants[constant].id,
                                       words);
        }
    }
}

void MdlFrameVisibility(MdlInstance* instance) {
    const MdlSkeleton& animation = MdlAnimationFile(*instance, instance->m_seqSlot).m_skeleton;
    const std::vector<MdlBytes>& lists = instance->m_geom->m_geometry.m_records0x100;
    const int32_t t = instance->m_seqSlot.time;
    for (unsigned i = 0; i < animation.m_records0x400.size() && i < 32; ++i) {
        const MdlBytes& track = animation.m_records0x400[i];
        const bool evaluated = (instance->m_visBits >> track.data[0] & 1) && MdlU32(track.data + 4);
        const bool on = evaluated && TrackOn(track, t);
        const bool wasOn = instance->m_visBits >> i & 1;
        if (on == wasOn) continue;
        instance->m_visBits ^= 1u << i;
        if (i >= lists.size()) continue;
        const uint8_t* list = lists[i].data;
        for (uint32_t k = 0; k < MdlU32(list); ++k)
            SwitchTarget(instance, MdlU32(list + 4 + 8 * k), MdlU32(list + 8 + 8 * k), on);
    }
}

bool MdlFrameClouds(MdlInstance* instance, int32_t ticks) {
    if (instance->m_iClouds.empty()) return false;
    instance->m_emitterTicks += ticks;
    if (instance->m_emitterTicks < MDL_CLOUD_STEP_TICKS) return true;
    const float seconds = Seconds(instance->m_emitterTicks);
    MathVec3 wind = MdlWind();
    bool alive = false;
    // The clouds carry no emitters of the model's own: their particles age and move on.
    for (const MdlCloudState& cloud : instance->m_iClouds)
        alive |= GrCloudUpdate(cloud.cloud, seconds, &wind, 0, nullptr) != 0;
    instance->m_emitterTicks = 0;
    return alive;
}

void MdlFrameLightnings(MdlInstance* instance, int32_t ticks) {
    const MdlGeometry& geometry = instance->m_geom->m_geometry;
    const float seconds = Seconds(ticks);
    unsigned nextSource = 0, nextTarget = 0;
    for (unsigned l = 0; l < instance->m_iLightnings.size(); ++l) {
        const uint8_t* record = geometry.m_lightnings.data + 48 * l;
        const uint32_t flags = MdlU32(record);
        HGrLightning lightning = instance->m_iLightnings[l];
        uint32_t sourceMask = 0, targetMask = 0;
        const uint32_t sources = MdlU32(record + 40), targets = MdlU32(record + 44);
        for (uint32_t b = 0; b < sources; ++b) {
            const uint8_t* point = geometry.m_lightningSources.data + 24 * nextSource++;
            MathVec3 position;
            const bool on = PlacedPoint(*instance, MdlU32(point), &position);
            if (flags & LIGHTNING_INSTANCE_POINTS) position = InstancePoint(*instance, 1);
            if (on && b < 32) sourceMask |= 1u << b;
            const GrMinMax radius = RangeAt(point + 12);
            GrLightningSetSource(lightning, b, point[4] <= 2 ? point[4] : 0, MdlF32(point + 8), &radius,
                                 &position, MdlU32(point + 20));
        }
        for (uint32_t t = 0; t < targets; ++t) {
            const uint8_t* point = geometry.m_lightningTargets.data + 16 * nextTarget++;
            MathVec3 position;
            const bool on = PlacedPoint(*instance, MdlU32(point), &position);
            if (flags & LIGHTNING_INSTANCE_POINTS)
                position = InstancePoint(*instance, 2);
            else if (flags & LIGHTNING_TARGET_HEIGHT)
                position.z = InstancePoint(*instance, 2).z;
            if (on && t < 32) targetMask |= 1u << t;
            const GrMinMax radius = RangeAt(point + 8);
            GrLightningSetTarget(lightning, t, point[4] <= 2 ? point[4] : 0, &radius, &position);
        }
        GrLightningUpdate(lightning, seconds, sourceMask, targetMask);
    }
}

void MdlFrameLightAnimation(MdlInstance* instance) {
    const MdlGeometry& geometry = instance->m_geom->m_geometry;
    const int32_t t = instance->m_seqSlot.time;
    for (const MdlBytes& animation : geometry.m_animRecords) {
        // The reader keeps the light id within the geometry's lights.
        const unsigned index = MdlU32(animation.data) - 1;
        if (index >= instance->m_iLights.size()) continue;
        const uint8_t* light = geometry.m_lights.data + 28 * index;
        uint8_t rgb[3] = {light[1], light[2], light[3]};
        float values[3] = {MdlF32(light + 4), MdlF32(light + 8), MdlF32(light + 12)}; // intensity, near, far
        const uint8_t* at = animation.data + 24;
        const uint32_t colorKeys = MdlU32(animation.data + 8);
        if (colorKeys) SampleRgb(at, colorKeys, t, rgb);
        at += 7ull * colorKeys;
        for (unsigned track = 0; track < 3; ++track) {
            const uint32_t count = MdlU32(animation.data + 12 + 4 * track);
            if (count) values[track] = MdlSampleScalar({at, at + 4ull * count, count}, t);
            at += 8ull * count;
        }
        HGrLight grLight = instance->m_iLights[index];
        GrLightSetDiffuse(grLight, rgb, values[0]);
        // A range means nothing to a directional light (the core refuses it).
        if (values[2] != 0 && light[0] != 1) GrLightSetRange(grLight, values[1], values[2]);
    }
}

namespace {

// The longest life left among the particles of the instance and its children, each cloud answering through
// lifeLeft (which may stop its emitters too); with hide all of them stop showing their geosets.
float WalkParticleLife(MdlInstance* instance, bool hide, float (*lifeLeft)(HGrCloud)) {
    if (hide) instance->m_flags |= FLAG_HIDE_GEOSETS;
    float longest = 0;
    for (const MdlCloudState& cloud : instance->m_iClouds) longest = fmaxf(longest, lifeLeft(cloud.cloud));
    for (MdlActionPointState& point : instance->m_actionPoints)
        for (MdlInstance* child : point.children)
            longest = fmaxf(longest, WalkParticleLife(child, hide, lifeLeft));
    return longest;
}

} // namespace

float MdlParticleTime(MdlInstance* instance, bool hide) {
    return WalkParticleLife(instance, hide, GrCloudGetParticleTime);
}

float ModelGetParticleTime(HModel model, bool hide) {
    return MdlParticleTime(MdlInstanceFromHandle(model, "iModel"), hide);
}

float ModelStopEmitters(HModel model, bool stop) {
    return WalkParticleLife(MdlInstanceFromHandle(model, "iModel"), false,
                            stop ? GrCloudStopEmitters : GrCloudGetParticleTime);
}
