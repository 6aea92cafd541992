// MdlAttach.cpp: sounds that follow their model, sound-script values, what the nodes carry (children at
// action points, the points' world places, lights) and the child models that sequence events spawn.
#include "Engine/Model/MdlAttach.h"

#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"
#include "Engine/Gr/Gr.h"
#include "Engine/Gr/GrModel.h"
#include "Engine/Model/MdlCursor.h"
#include "Engine/Model/MdlImpostor.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr unsigned NODE_POINT_SHIFT = 8;
constexpr uint32_t NODE_POINT_MASK = 0x1F;

// Drops the sounds that have ended; answers whether any is left.
bool MoveSounds(const MdlInstance& instance, std::vector<MdlAttachedSound>* sounds) {
    const ModelSoundCalls* calls = ModelGetSoundCalls();
    for (size_t i = 0; i < sounds->size();) {
        const MathVec3 world = MdlInstancePlace(&instance, (*sounds)[i].offset);
        const float position[3] = {world.x, world.y, world.z};
        // Why: with no sound engine registered nothing can report a sound gone, so it is kept.
        if (!calls->setPosition || calls->setPosition((*sounds)[i].sound, position)) {
            ++i;
            continue;
        }
        HandleClose((*sounds)[i].sound);
        sounds->erase(sounds->begin() + (std::ptrdiff_t)i);
    }
    return !sounds->empty();
}

MathVec3 WorldPoint(const MathVec3& local) {
    MathVec3 point = local;
    GrTransformPoints(GR_TRANSFORM_WORLD, 0, 1, &point.x);
    return point;
}

MathVec3 WorldVector(const MathVec3& local) {
    MathVec3 vector = local;
    GrTransformVectors(GR_TRANSFORM_WORLD, 0, 1, &vector.x);
    return vector;
}

// A child placed at the point is moved in the world and updates on its own; any other child takes the node
// matrix moved by the offset as its transform 0, which its parent's update makes current for it.
void PlaceChildren(const MdlActionPointState& point, const MathVec3& offset) {
    const MathVec3 position = WorldPoint(offset);
    const MathVec3 forward = WorldVector({0, 1, 0}), up = WorldVector({0, 0, -1});
    for (MdlInstance* child : point.children) {
        if (child->m_flags & MODEL_FLAG_PLACED_AT_POINT) {
            child->m_position = position;
            child->m_forward = forward;
            child->m_up = up;
            child->m_flags |= MODEL_FLAG_DIRTY | MODEL_FLAG_ORIENTED;
            MdlImpostorPlace(child->m_impostorId, position, forward, up);
            continue;
        }
        if (!child->m_grModel) continue;
        GrTransformPush(GR_TRANSFORM_WORLD);
        GrTransformTranslate(GR_TRANSFORM_WORLD, &offset);
        GrModelSetTransform(child->m_grModel, 0);
        GrTransformPop(GR_TRANSFORM_WORLD, 1);
    }
}

// Models being built or spawned because a model spawns them, outermost first: a file that spawns itself
// again is refused instead of recursing without end.
std::vector<std::u16string> s_spawning;

} // namespace

void MdlMoveSounds(MdlInstance* instance) {
    instance->m_flags &= ~MODEL_FLAG_HAS_SOUNDS;
    const bool events = MoveSounds(*instance, &instance->m_sounds);
    const bool attached = MoveSounds(*instance, &instance->m_attachedSounds);
    if (events || attached) instance->m_flags |= MODEL_FLAG_HAS_SOUNDS;
}

void MdlGiveSoundValues(const MdlInstance& instance, HModelSound sound) {
    const ModelSoundCalls* calls = ModelGetSoundCalls();
    if (!calls->setScriptValue) return;
    for (const MdlSoundValue& value : instance.m_soundValues)
        calls->setScriptValue(sound, value.key, value.value);
}

void ModelSetSoundValue(HModel model, uint32_t key, int32_t value) {
    MdlInstance* instance = MdlInstanceFromHandle(model, "iModel");
    std::vector<MdlSoundValue>& values = instance->m_soundValues;
    const auto at = std::lower_bound(values.begin(), values.end(), key,
                                     [](const MdlSoundValue& pair, uint32_t k) { return pair.key < k; });
    if (at != values.end() && at->key == key) {
        if (at->value == value) return;
        at->value = value;
    } else {
        values.insert(at, {key, value});
    }
    const ModelSoundCalls* calls = ModelGetSoundCalls();
    if (!calls->setScriptValue) return;
    for (const auto* sounds : {&instance->m_sounds, &instance->m_attachedSounds})
        for (const MdlAttachedSound& sound : *sounds) calls->setScriptValue(sound.sound, key, value);
}

void ModelSetAnimParam(HModel model, uint32_t key, float value) {
    ASSERT(value >= -2147483648.0f && value < 2147483648.0f); // false for a value that is not a number
    ModelSetSoundValue(model, key, (int32_t)std::lrint(value));
}

void MdlCarryNode(MdlCarryState* state, uint32_t nodeFlags) {
    MdlInstance& instance = *state->instance;
    const MdlSkeleton& skeleton = instance.m_skel->m_skeleton;
    if ((nodeFlags & MDL_NODE_LIGHT) && state->nextLight < instance.m_iLights.size()) {
        const unsigned index = state->nextLight++;
        const uint8_t* record = instance.m_geom->m_geometry.m_lights.data + 28 * index;
        const MathVec3 place = {MdlF32(record + 16), MdlF32(record + 20), MdlF32(record + 24)};
        // The build made type 1 a directional light and every other type a positioned one.
        if (record[0] == 1)
            GrLightSetDirection(instance.m_iLights[index], &place, 1);
        else
            GrLightSetPosition(instance.m_iLights[index], &place, 1);
    }
    const unsigned points = (nodeFlags >> NODE_POINT_SHIFT) & NODE_POINT_MASK;
    for (unsigned i = 0; i < points; ++i) {
        // Why: the nodes may name more points than the skeleton has; the extra ones carry nothing.
        if (state->nextPoint >= instance.m_actionPoints.size()) break;
        const unsigned s = state->nextPoint++;
        const uint8_t* record = skeleton.m_actionPoints.data + 24 * s;
        const MathVec3 offset = {MdlF32(record + 4), MdlF32(record + 8), MdlF32(record + 12)};
        MdlActionPointState& point = instance.m_actionPoints[s];
        PlaceChildren(point, offset);
        point.position = WorldPoint(offset);
        point.direction = WorldVector({0, 1, 0});
    }
}

const MdlSkeletonFile& MdlAnimationFile(const MdlInstance& instance, const MdlSequenceSlot& slot) {
    const MdlSkeletonFile& own = *instance.m_skel;
    const unsigned index = slot.sequence ? MdlSequenceSkelIndex(slot.sequence) : 0;
    // Why: a lineage file is read on its own and may since have changed; one without a track for every
    // node of this skeleton would be read past its end, so the skeleton's own tracks stand in.
    if (index && index <= own.m_lineage.size() && own.m_lineage[index - 1] &&
        own.m_lineage[index - 1]->m_skeleton.m_tracks.size() == own.m_skeleton.m_tracks.size())
        return *own.m_lineage[index - 1];
    return own;
}

// Section 0x8000: count times, then count records {flag word (0: spawn), name index}.
void MdlFireModelEvents(MdlInstance* instance, const MdlSequenceSlot& slot, int32_t a, int32_t b) {
    if (!slot.sequence) return;
    const MdlSkeletonFile& file = MdlAnimationFile(*instance, slot);
    const MdlSkeleton& skeleton = file.m_skeleton;
    for (unsigned e = 0; e < skeleton.m_childCount; ++e) {
        const int32_t time = (int32_t)MdlU32(skeleton.m_childTimes.data + 4 * e);
        const uint8_t* record = skeleton.m_childRecords.data + 8 * e;
        if (time < a || time >= b || MdlU32(record)) continue;
        MdlSpawnChild(instance, file, MdlU32(record + 4), time);
    }
}

void MdlSpawnChild(MdlInstance* instance, const MdlSkeletonFile& names, uint32_t nameIndex, int32_t time) {
    FileNameRec shown;
    FileNameRecInit(&shown, names.m_name.c_str());
    if (nameIndex >= names.m_childNames.size()) {
        LogMsg(LOG_ERROR, u"Model: '%s' spawns child %u of %u", shown.name, nameIndex,
               (unsigned)names.m_childNames.size());
        return;
    }
    const std::u16string name = MdlSkeletonFileName(names, names.m_childNames[nameIndex]);
    for (const std::u16string& outer : s_spawning)
        if (!StrCmpI(outer.c_str(), name.c_str())) {
            FileNameRec child;
            FileNameRecInit(&child, name.c_str());
            LogMsg(LOG_ERROR, u"Model: '%s' spawns '%s', which leads back to itself", shown.name, child.name);
            return;
        }
    s_spawning.push_back(instance->m_skel->m_name);
    const MathVec3 origin = {0, 0, 0};
    HModel child = ModelCreateSimple(name.c_str(), &origin);
    s_spawning.pop_back();
    MdlInstance* built = MdlInstanceFromHandle(child, "child");
    const uint32_t point = built->m_skel->m_skeleton.m_attachValue;
    if ((built->m_flags & MODEL_FLAG_BUILT) && point)
        MdlInstanceLink(instance, point, built,
                        time == MDL_SPAWN_FOREVER ? 0u : (uint32_t)MODEL_LINK_MUST_BE_BUILT);
    HandleClose(child);
}
