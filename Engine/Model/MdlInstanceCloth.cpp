// MdlInstanceCloth.cpp: the cloths of an instance: made by its build from the geometry's expanded cloth
// records and stepped by the animation update with the wind and gravity.
#include "Engine/Model/MdlInstance.h"

#include "Base/Rtl/Log.h"
#include "Engine/Model/MdlCloth.h"
#include "Engine/Model/MdlCursor.h"
#include "Engine/Model/MdlPlacement.h"

#include <cmath>

namespace {

// Turns the geometry's cloth records into graphics-core cloths and moves them forward with the
// animation. The build checks each record, creates its cloth and stores the handle beside the
// cloth's step values; the step then walks both lists by one index, so they must grow and be
// cleared together. A build that fails leaves the cloths made so far in the instance, where the
// close function releases them. The instance's state flags remember which detail the cloths were
// last switched to.
constexpr uint32_t STATE_CLOTH_REDUCED = 0x8;
// Either bit counts as reduced, so a change from one to the other does not switch the cloths
// again.
constexpr uint32_t STATE_LEVELS_REDUCED = 0x2 | 0x4;

// Array 1 holds each vertex group's transform count, array 2 the transforms; the per-vertex values name the
// group a vertex follows. False for anything the graphics core would assert on.
bool GroupsOf(const MdlCloth& cloth, std::vector<uint32_t>* counts, std::vector<uint32_t>* transforms,
              std::vector<uint32_t>* vertGroups) {
    counts->resize(cloth.countA);
    transforms->resize(cloth.countB);
    if (cloth.countA) memcpy(counts->data(), cloth.array1.data(), 4ull * cloth.countA);
    if (cloth.countB) memcpy(transforms->data(), cloth.array2.data(), 4ull * cloth.countB);
    // Summed in 64 bits so that large counts cannot wrap round to a matching total; counts of 2
    // and 3 need exactly 5 transforms.
    uint64_t sum = 0;
    for (uint32_t count : *counts) {
        if (!count) return false;
        sum += count;
    }
    if (cloth.countA && sum != cloth.countB) return false;
    for (float value : cloth.values) {
        // Written as a negated range test so that NaN fails too. The upper bound is 2^32, from
        // which the cast below would be undefined; a fraction is cut off, so 2.7 names group 2.
        if (!(value >= 0 && value < 4294967296.0f)) return false;
        vertGroups->push_back((uint32_t)value);
    }
    return true;
}

HGrCloth MakeCloth(const MdlCloth& cloth) {
    std::vector<uint32_t> counts, transforms, vertGroups;
    if (!GroupsOf(cloth, &counts, &transforms, &vertGroups)) return nullptr;
    const bool softLock = (cloth.flags & MDL_CLOTH_ALL_VALUES) != 0;
    HGrCloth made =
        GrClothCreate(cloth.texSets, cloth.vertexCount, cloth.vertices.data(), (unsigned)cloth.indices.size(),
                      cloth.indices.data(), cloth.lockedCount,
                      vertGroups.empty() ? nullptr : vertGroups.data(), cloth.countA, counts.data(),
                      cloth.countB, transforms.data(), softLock ? (uint32_t)GR_CLOTH_SOFT_LOCK : 0u);
    if (!made) return nullptr;
    bool ok =
        cloth.restLengths.empty() || GrClothSetConstraints(made, 0, (unsigned)cloth.restLengths.size(),
                                                           cloth.edges.data(), cloth.restLengths.data());
    // The chain stops at the first failure, so the constraints of level 1 go only to a cloth that
    // has taken its reduced mesh.
    if (ok && cloth.HasReduced()) {
        ok = GrClothSetLowLod(made, cloth.reducedVertexCount, (unsigned)cloth.reducedIndices.size(),
                              cloth.reducedIndices.data(), cloth.transitionWeights.data(),
                              cloth.transitionParents.data()) &&
             (cloth.reducedRestLengths.empty() ||
              GrClothSetConstraints(made, 1, (unsigned)cloth.reducedRestLengths.size(),
                                    cloth.reducedEdges.data(), cloth.reducedRestLengths.data()));
    }
    // Attachments {type, transform, centre, axis, radius}.
    for (unsigned r = 0; r < cloth.recordCount; ++r) {
        const uint8_t* at = cloth.records.data() + MDL_CLOTH_RECORD_BYTES * r;
        const MathVec3 centre = {MdlF32(at + 8), MdlF32(at + 12), MdlF32(at + 16)};
        const MathVec3 axis = {MdlF32(at + 20), MdlF32(at + 24), MdlF32(at + 28)};
        GrClothAddCollider(made, MdlU32(at), MdlU32(at + 4), &centre, &axis, MdlF32(at + 32));
    }
    if (ok && softLock && !cloth.softness.empty())
        ok = GrClothSetSoftLock(made, (unsigned)cloth.softness.size(), cloth.softness.data()) != 0;
    if (ok) return made;
    // The half-built cloth belongs to this function until it is returned, so a refused step must
    // close it here.
    HandleClose(made);
    return nullptr;
}

} // namespace

bool MdlMakeCloths(MdlInstance* instance, const wchar* shownName) {
    const MdlGeometry& geometry = instance->m_geom->m_geometry;
    if (!geometry.m_clothCount) return true;
    std::vector<MdlCloth> cloths;
    if (!MdlClothReadAll(geometry.m_cloth, geometry.m_clothCount, &cloths)) return false;
    for (unsigned i = 0; i < cloths.size(); ++i) {
        HGrCloth cloth = MakeCloth(cloths[i]);
        if (!cloth) {
            LogMsg(LOG_ERROR, u"Model: '%s' has cloth %u that the graphics core refuses", shownName, i);
            return false;
        }
        instance->m_iCloths.push_back(cloth);
        instance->m_clothSteps.push_back({cloths[i].rigidness, cloths[i].weight});
    }
    return true;
}

void MdlCloseCloths(MdlInstance* instance) {
    for (HGrCloth cloth : instance->m_iCloths) HandleClose(cloth);
    instance->m_iCloths.clear();
    instance->m_clothSteps.clear();
}

void MdlClothStep(MdlInstance* instance, int32_t ticks, uint32_t flags) {
    if (instance->m_iCloths.empty() || !instance->m_grModel) return;
    const bool reduced = (instance->m_stateFlags & STATE_LEVELS_REDUCED) != 0;
    // The core is told only when the wanted detail differs from the recorded one. As the two
    // differ here, the XOR below brings the record to the new state; MODEL_UPDATE_NO_LOD leaves
    // both for a later update.
    if (!(flags & MODEL_UPDATE_NO_LOD) && reduced != ((instance->m_stateFlags & STATE_CLOTH_REDUCED) != 0)) {
        for (HGrCloth cloth : instance->m_iCloths) GrClothSetReduced(cloth, reduced ? 1 : 0);
        instance->m_stateFlags ^= STATE_CLOTH_REDUCED;
    }
    const MdlGeometry& geometry = instance->m_geom->m_geometry;
    // Cloths are numbered after the level geosets and the particle clouds: with 3 geosets and 2
    // clouds, cloth 0 is number 5.
    const unsigned first = (unsigned)geometry.m_levelGeosets.size() + (unsigned)instance->m_iClouds.size();
    // A tick is a hundred-thousandth of a second, so 1600 ticks make 0.016 seconds.
    const float seconds = (float)(ticks * 0.00001);
    for (unsigned i = 0; i < instance->m_iCloths.size(); ++i) {
        const MdlClothStepValues& step = instance->m_clothSteps[i];
        const MathVec3 force = MdlClothForce(MdlWind(), step.weight);
        GrClothUpdate(instance->m_iCloths[i], seconds, step.rigidness, instance->m_grModel, first + i, &force,
                      step.weight);
    }
}
