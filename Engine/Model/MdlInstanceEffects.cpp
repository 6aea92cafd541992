// MdlInstanceEffects.cpp: the particle clouds and lightnings of an instance, made by its build from the
// geometry's records and handed to the graphics core.
#include "Engine/Model/MdlInstance.h"

#include "Base/Rtl/Log.h"
#include "Engine/Model/MdlCursor.h"
#include "Engine/Model/MdlTrack.h"

namespace {

constexpr uint32_t LIGHTNING_PHASE_BIT = 0x4;
const MathVec3 SOURCE_OFFSET = {-100, 0, 0}, TARGET_OFFSET = {100, 0, 0};

FileNameRec ShownInstance(const MdlInstance& instance) {
    FileNameRec rec;
    FileNameRecInit(&rec, instance.m_skel->m_name.c_str());
    return rec;
}

MathVec3 Vec3At(const uint8_t* at) {
    return {MdlF32(at), MdlF32(at + 4), MdlF32(at + 8)};
}

GrMinMax MinMaxAt(const uint8_t* at) {
    return {MdlF32(at), MdlF32(at + 4)};
}

// The scale ramp of a cloud: the scale keys (their first component) of the skeleton's curve with the key.
void SetScaleRamp(const MdlInstance& instance, HGrCloud cloud, uint32_t key) {
    for (const MdlCurve& curve : instance.m_skel->m_skeleton.m_curves) {
        if (curve.key != key) continue;
        const MdlKeys keys = MdlTexTracksOf(curve).scale;
        if (!keys.count) return;
        std::vector<float> times(keys.count), scales(keys.count);
        for (unsigned k = 0; k < keys.count; ++k) {
            times[k] = (float)((int32_t)MdlU32(keys.times + 4 * k) * 0.00001);
            scales[k] = MdlF32(keys.values + 12 * k);
        }
        GrCloudSetScaleRamp(cloud, keys.count, times.data(), scales.data());
        return;
    }
    LogMsg(LOG_ERROR, u"%s: missing cloud scale anim", ShownInstance(instance).name);
}

// Cloud records of 22 words: flags, bone (-1 the extra transform), material, scale-ramp key, scale, a word,
// drag, force, acceleration, lifetime, then the flipbook: cells in x and y, first cell, count, frames a
// second.
HGrCloud MakeCloud(const MdlInstance& instance, const uint8_t* record) {
    const MdlGeometry& geometry = instance.m_geom->m_geometry;
    const int32_t bone = (int32_t)MdlU32(record + 4);
    const MathVec3 force = Vec3At(record + 28), acceleration = Vec3At(record + 40);
    const GrMinMax lifetime = MinMaxAt(record + 52);
    HGrCloud cloud =
        GrCloudCreate(bone < 0 ? geometry.m_boneCount : (unsigned)bone, MdlF32(record + 16), &force,
                      &acceleration, MdlF32(record + 24), &lifetime, 0, nullptr, MdlU32(record));
    if (!cloud) return nullptr;
    if (const uint32_t key = MdlU32(record + 12)) SetScaleRamp(instance, cloud, key);
    if (const uint32_t cellsX = MdlU32(record + 60))
        GrCloudSetTextureFrames(cloud, cellsX, MdlU32(record + 64), MdlU32(record + 68), MdlU32(record + 72),
                                MdlF32(record + 76));
    return cloud;
}

unsigned PointKind(const uint8_t* point) {
    return point[4] <= 2 ? point[4] : 0;
}

// Lightning records of 12 words: flags, material, lifetime, frequency, segments, scroll rate, texture length,
// half width, jitter, source and target counts. Its sources (24 bytes: slot, kind, period, radius, target
// bits) and targets (16 bytes: slot, kind, radius) follow those of the records before it.
HGrLightning MakeLightning(const MdlInstance& instance, const uint8_t* record, unsigned* nextSource,
                           unsigned* nextTarget) {
    const MdlGeometry& geometry = instance.m_geom->m_geometry;
    const GrMinMax lifetime = MinMaxAt(record + 8);
    HGrLightning lightning =
        GrLightningCreate(geometry.m_boneCount, &lifetime, MdlF32(record + 16), MdlU32(record + 20),
                          MdlF32(record + 24), MdlF32(record + 28), MdlF32(record + 32), MdlF32(record + 36),
                          MdlU32(record) & LIGHTNING_PHASE_BIT ? (uint32_t)GR_LIGHTNING_PHASE : 0u);
    if (!lightning) return nullptr;
    bool added = true;
    for (uint32_t s = MdlU32(record + 40); s && added; --s) {
        const uint8_t* point = geometry.m_lightningSources.data + 24 * (*nextSource)++;
        const GrMinMax radius = MinMaxAt(point + 12);
        added = GrLightningAddSource(lightning, PointKind(point), MdlF32(point + 8), &radius, &SOURCE_OFFSET,
                                     MdlU32(point + 20)) >= 0;
    }
    for (uint32_t t = MdlU32(record + 44); t && added; --t) {
        const uint8_t* point = geometry.m_lightningTargets.data + 16 * (*nextTarget)++;
        const GrMinMax radius = MinMaxAt(point + 8);
        added = GrLightningAddTarget(lightning, PointKind(point), &radius, &TARGET_OFFSET) >= 0;
    }
    // Why: the update addresses every source and target by its place in the file; a missing one would
    // shift the rest.
    if (added) return lightning;
    HandleClose(lightning);
    return nullptr;
}

} // namespace

bool MdlMakeEffects(MdlInstance* instance) {
    const MdlGeometry& geometry = instance->m_geom->m_geometry;
    for (unsigned i = 0; i < geometry.m_cloudCount; ++i) {
        HGrCloud cloud = MakeCloud(*instance, geometry.m_clouds.data + 88 * i);
        if (!cloud) {
            LogMsg(LOG_ERROR, u"Model: '%s' has particle cloud %u that the graphics core refuses",
                   ShownInstance(*instance).name, i);
            return false;
        }
        instance->m_iClouds.push_back({1, cloud});
    }
    unsigned nextSource = 0, nextTarget = 0;
    for (unsigned i = 0; i < geometry.m_lightningCount; ++i) {
        HGrLightning lightning =
            MakeLightning(*instance, geometry.m_lightnings.data + 48 * i, &nextSource, &nextTarget);
        if (!lightning) {
            LogMsg(LOG_ERROR, u"Model: '%s' has lightning %u that the graphics core refuses",
                   ShownInstance(*instance).name, i);
            return false;
        }
        instance->m_iLightnings.push_back(lightning);
    }
    return true;
}

void MdlCloseEffects(MdlInstance* instance) {
    for (const MdlCloudState& cloud : instance->m_iClouds) HandleClose(cloud.cloud);
    instance->m_iClouds.clear();
    for (HGrLightning lightning : instance->m_iLightnings) HandleClose(lightning);
    instance->m_iLightnings.clear();
}
