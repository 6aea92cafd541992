// MdlInstanceRamps.cpp: the colour ramps of an instance's particle clouds and lightnings. A material whose
// second engine word has bit 0x1 colours its particles or bolts by their age rather than by the per-frame
// colour track: the track its animation key names becomes the ramp, once, at build.
#include "Engine/Model/MdlInstance.h"

#include "Engine/Model/MdlCursor.h"

#include <vector>

namespace {

constexpr uint32_t MTL_AGE_RAMP = 0x1; // second engine word
constexpr double RAMP_TICK_SECONDS = 0.00001;

// The animation key of a material of either table when it asks for an age ramp, else 0. An index past both
// tables names none.
uint32_t RampKey(const MdlGeometry& geometry, uint32_t material) {
    if (material < geometry.m_layeredMtls.size()) {
        const MdlLayeredMtl& mtl = geometry.m_layeredMtls[material];
        return mtl.flags[1] & MTL_AGE_RAMP ? mtl.animKey : 0;
    }
    material -= (uint32_t)geometry.m_layeredMtls.size();
    if (material >= geometry.m_binaryMtls.size()) return 0;
    const MdlBinaryMtl& mtl = geometry.m_binaryMtls[material];
    return mtl.flags[1] & MTL_AGE_RAMP ? mtl.animKey : 0;
}

struct Ramp {
    std::vector<float> times; // seconds
    std::vector<uint32_t> colors;
};

// The keys of the skeleton's first colour track {key, count, times in ticks, colours} with the key; empty
// when none has it or it has no keys.
Ramp RampOf(const MdlSkeleton& skeleton, uint32_t key) {
    Ramp ramp;
    if (!key) return ramp;
    for (const MdlBytes& record : skeleton.m_records0x40) {
        if (MdlU32(record.data) != key) continue;
        const unsigned count = MdlU32(record.data + 4);
        const uint8_t* times = record.data + 8;
        const uint8_t* colors = times + 4ull * count;
        for (unsigned k = 0; k < count; ++k) {
            ramp.times.push_back((float)((int32_t)MdlU32(times + 4 * k) * RAMP_TICK_SECONDS));
            ramp.colors.push_back(MdlU32(colors + 4 * k));
        }
        break;
    }
    return ramp;
}

} // namespace

void MdlSetEffectRamps(MdlInstance* instance) {
    const MdlGeometry& geometry = instance->m_geom->m_geometry;
    const MdlSkeleton& skeleton = instance->m_skel->m_skeleton;
    for (unsigned i = 0; i < instance->m_iClouds.size() && i < geometry.m_cloudCount; ++i) {
        const Ramp ramp = RampOf(skeleton, RampKey(geometry, MdlU32(geometry.m_clouds.data + 88 * i + 8)));
        if (!ramp.times.empty())
            GrCloudSetColorRamp(instance->m_iClouds[i].cloud, (unsigned)ramp.times.size(), ramp.times.data(),
                                ramp.colors.data());
    }
    for (unsigned i = 0; i < instance->m_iLightnings.size() && i < geometry.m_lightningCount; ++i) {
        const Ramp ramp =
            RampOf(skeleton, RampKey(geometry, MdlU32(geometry.m_lightnings.data + 48 * i + 4)));
        if (!ramp.times.empty())
            GrLightningSetColorRamp(instance->m_iLightnings[i], (unsigned)ramp.times.size(),
                                    ramp.times.data(), ramp.colors.data());
    }
}
