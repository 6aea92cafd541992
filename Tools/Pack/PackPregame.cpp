// PackPregame.cpp: the placeholder models of the pregame sets.
#include "Tools/Pack/PackPregame.h"
#include "Tools/Pack/Pack.h"

#include "Vq/Ui/Pregame/PreEnvironment.h"

#include <algorithm>

namespace {

constexpr unsigned PACK_PREGAME_FIRST_KIND = 6; // bird points of the first id; the rest take the second
constexpr int32_t PACK_PREGAME_TICKS = 100000; // a second

// A small model without lights or sounds: the fixture's geometry on one still node.
MdlDesc PackPregameBase() {
    MdlDesc desc = MdlFixtureModel();
    desc.lightRecords.clear();
    desc.lightCount = 0;
    desc.soundNames.clear();
    desc.soundRecords.clear();
    desc.sounds = 0;
    desc.pointIds = {};
    desc.pointOffsets = {};
    desc.sequenceRecords = {{1, 0, PACK_PREGAME_TICKS}};
    return desc;
}

constexpr unsigned PACK_PREGAME_NODE_POINT_SHIFT = 8; // a node's flags name how many points hang on it

void PackPregameAddPoint(MdlDesc* desc, uint32_t id, const MathVec3& offset) {
    desc->pointIds.push_back(id);
    desc->pointOffsets.push_back(offset);
    desc->nodeFlags = {(uint32_t)desc->pointIds.size() << PACK_PREGAME_NODE_POINT_SHIFT};
}

} // namespace

MathVec3 PackPregameBirdPoint(unsigned i) {
    return {100.0f + 10.0f * (float)i, 200.0f, -300.0f - (float)i};
}

MathVec3 PackPregamePlacementPoint(unsigned i) {
    return {-20.0f + 7.0f * (float)i, 15.0f, 0};
}

MdlDesc PackPregameModel(uint32_t fileId, const PackPregameRig& rig) {
    MdlDesc desc = PackPregameBase();
    switch (fileId) {
    case PRE_CH1_BIRDS:
    case PRE_CH2_BIRDS:
        // Sequences by ascending id: the lookups halve the list.
        desc.sequenceRecords = {{PRE_ANIM_FLOCK, 0, 4 * PACK_PREGAME_TICKS}, {PRE_ANIM_BIRD, 0, PACK_PREGAME_TICKS}};
        for (unsigned i = 0; i < rig.birdPoints; ++i)
            PackPregameAddPoint(&desc, i < PACK_PREGAME_FIRST_KIND ? PRE_POINT_BIRD_A : PRE_POINT_BIRD_B,
                                PackPregameBirdPoint(i));
        break;
    case PRE_CH1_PLACEMENT_RIG:
        desc.sequenceRecords = {{PRE_ANIM_PLACEMENT, 0, 2 * PACK_PREGAME_TICKS}};
        for (unsigned i = 0; i < rig.placementPoints; ++i)
            PackPregameAddPoint(&desc, PRE_POINT_BIRD_A, PackPregamePlacementPoint(i));
        break;
    case PRE_CH1_CAMERA_RIG: {
        desc.sequenceRecords = {{PRE_ANIM_CAMERA_FLIGHT, 0, (int32_t)PACK_PREGAME_FLIGHT_SECONDS * PACK_PREGAME_TICKS}};
        MdlDescCamera camera;
        camera.rotation = {0, 0, 0, 1};
        camera.fov = PACK_PREGAME_FLIGHT_FOV;
        camera.positionKeys = {{0.0f, {0, 0, 0}}, {PACK_PREGAME_FLIGHT_SECONDS, PACK_PREGAME_FLIGHT_END}};
        desc.cameras = {camera};
        break;
    }
    case PRE_CH1_SCENE:
    case PRE_CH2_SCENE:
    case PRE_CH3_SCENE:
    case PRE_CH4_SCENE:
        PackPregameAddPoint(&desc, PRE_POINT_PLACEMENT, PACK_PREGAME_SPOT);
        break;
    default:
        break;
    }
    return desc;
}

std::vector<uint32_t> PackPregameModelIds() {
    std::vector<uint32_t> ids = {
        PRE_CH1_SCENE,       PRE_CH1_BIRDS,       PRE_CH1_CAMERA_RIG,  PRE_CH1_PLACEMENT_RIG, PRE_CH1_SLOW_PROP,
        PRE_CH2_SCENE,       PRE_CH2_SPOT,        PRE_CH2_SPOT_SCALED, PRE_CH2_BIRDS,         PRE_CH2_SKY,
        PRE_CH3_SCENE,       PRE_CH3_PROP_1,      PRE_CH3_PROP_2,      PRE_CH3_SPOT_SCALED,   PRE_CH3_TARGET_PROP_1,
        PRE_CH3_TARGET_PROP_2, PRE_CH3_SKY,       PRE_CH4_SCENE,       PRE_CH4_FOCUS_PROP,    PRE_CH4_PROP_1,
        PRE_CH4_PROP_2,      PRE_CH4_PROP_3,      PRE_CH4_PROP_4,      PRE_CH4_SKY,
    };
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    return ids;
}

void PackPregameWriteModels(HArchive archive, const PackPregameRig& rig) {
    for (uint32_t id : PackPregameModelIds())
        PackWriteArchiveStream(archive, id, 2, MdlWriteFile(PackPregameModel(id, rig)));
}
