// MdlAnimate.cpp: the model clock, sequence slots advancing over time and the animation update that poses
// the nodes of every instance a caller shows.
#include "Engine/Model/MdlAnimate.h"

#include "Base/Rtl/Log.h"
#include "Engine/Gr/Gr.h"
#include "Engine/Gr/GrModel.h"
#include "Engine/Model/MdlAttach.h"
#include "Engine/Model/MdlCursor.h"
#include "Engine/Model/MdlEffectFrame.h"
#include "Engine/Model/MdlImpostor.h"
#include "Engine/Model/MdlMaterialSet.h"
#include "Engine/Model/MdlPlacement.h"
#include "Engine/Model/MdlPreload.h"
#include "Engine/Model/MdlTrack.h"
#include "Engine/Model/Model.h"

#include <algorithm>
#include <cstdint>

namespace {

uint32_t s_clock = 0;
int64_t s_upkeep = 0;
FMdlMaterialsReady s_materialsReady = MdlMaterialsLoadedCheck;

constexpr uint32_t SOUND_EVENT = 0x801, SOUND_EVENT_NO_IMPOSTOR = 0x2801;
constexpr int32_t SEAM_TICKS = 10000;
constexpr uint32_t UPDATE_MASK = 0xFC000000;

// Sound records bound to a sequence: the sequence number array, then 18-byte records {time, file, value,
// offset x, y, z}, sorted by sequence number. Fires those of the slot's sequence with a <= time < b
// (ticks from the sequence's start).
void FireSounds(MdlInstance* instance, const MdlSequenceSlot& slot, int32_t a, int32_t b) {
    const MdlSkeletonFile& skel = *instance->m_skel;
    const unsigned count = skel.m_skeleton.m_soundCount;
    if (!count || (instance->m_flags & MODEL_CREATE_NO_SOUNDS) || !slot.sequence) return;
    const uint32_t number = (uint32_t)((slot.sequence - skel.m_skeleton.m_sequences.data) / 23);
    const uint8_t* numbers = skel.m_skeleton.m_sounds.data;
    const uint8_t* records = numbers + 4ull * count;
    unsigned lo = 0, hi = count;
    while (lo < hi) {
        const unsigned mid = lo + (hi - lo) / 2;
        if (MdlU32(numbers + 4 * mid) < number)
            lo = mid + 1;
        else
            hi = mid;
    }
    const ModelSoundCalls* calls = ModelGetSoundCalls();
    for (unsigned i = lo; i < count && MdlU32(numbers + 4 * i) == number; ++i) {
        const uint8_t* record = records + 18 * i;
        const int32_t time = (int32_t)MdlU32(record);
        if (time >= b) break;
        if (time < a) continue;
        const uint32_t file = MdlU32(record + 4);
        if (file >= skel.m_soundNames.size()) {
            LogMsg(LOG_ERROR, "Model: a sound event names sound %u of %u", file,
                   (unsigned)skel.m_soundNames.size());
            continue;
        }
        const MathVec3 offset = {(float)(int16_t)MdlU16(record + 12), (float)(int16_t)MdlU16(record + 14),
                                 (float)(int16_t)MdlU16(record + 16)};
        const MathVec3 world = MdlInstancePlace(instance, offset);
        const float position[3] = {world.x, world.y, world.z};
        const uint32_t flags =
            instance->m_flags & MODEL_CREATE_NO_IMPOSTOR ? SOUND_EVENT_NO_IMPOSTOR : SOUND_EVENT;
        const std::u16string name = MdlSkeletonFileName(skel, skel.m_soundNames[file]);
        HModelSound sound = calls->play3d(name.c_str(), flags, position, MdlF32(record + 8));
        if (!sound) continue;
        MdlGiveSoundValues(*instance, sound);
        instance->m_sounds.push_back({sound, offset});
        instance->m_flags |= MODEL_FLAG_HAS_SOUNDS;
    }
}

// The sound events (times from the sequence's start) and the child-model events (absolute times) of a slot
// that moved from a to b on its time line.
void FireEvents(MdlInstance* instance, const MdlSequenceSlot& slot, int32_t a, int32_t b) {
    const int32_t start = MdlSequenceStart(slot.sequence);
    FireSounds(instance, slot, a - start, b - start);
    MdlFireModelEvents(instance, slot, a, b);
}

// The ramp weight of slot B for the blend's elapsed time.
float Ramp(int32_t e, int32_t duration, int32_t in, int32_t out) {
    if (e < in) return 1.0f - (float)(in - e) / (float)in;
    if (e > duration - out) return 1.0f - (float)(e - (duration - out)) / (float)out;
    return 1.0f;
}

// The loop seam: near either end of a plain loop the pose is mixed with the other end's.
float Seam(MdlInstance* instance) {
    const MdlSequenceSlot& a = instance->m_seqSlot;
    if (!a.sequence || (a.playFlags & 0x6) || MdlSequenceLoopStart(a.sequence)) return 0;
    const int32_t start = MdlSequenceStart(a.sequence), end = MdlSequenceEnd(a.sequence);
    if ((int64_t)end - start <= 2 * SEAM_TICKS) return 0;
    float w;
    if (a.time - start < SEAM_TICKS) {
        instance->m_blendSlot = {a.playFlags, end, a.sequence};
        w = 0.5f - (float)(a.time - start) / (2 * SEAM_TICKS);
    } else if (end - a.time < SEAM_TICKS) {
        instance->m_blendSlot = {a.playFlags, start, a.sequence};
        w = 0.5f - (float)(end - a.time) / (2 * SEAM_TICKS);
    } else {
        return 0;
    }
    instance->m_blendWeight = 0;
    return w;
}

// The skeleton whose tracks a slot plays: the instance's own, or a merged animation file.
const MdlSkeleton& Animation(const MdlInstance& instance, const MdlSequenceSlot& slot) {
    return MdlAnimationFile(instance, slot).m_skeleton;
}

} // namespace

int32_t MdlSecondsToTicks(float seconds) {
    const double ticks = (double)seconds * 100000.0;
    // Why: a stalled frame or a caller's bad time can pass hours (or NaN), past what the tick count holds;
    // converting such a value is undefined, so it stops at the ends of the range.
    if (!(ticks == ticks)) return 0;
    if (ticks >= (double)INT32_MAX) return INT32_MAX;
    if (ticks <= (double)INT32_MIN) return INT32_MIN;
    return (int32_t)ticks;
}

uint32_t MdlClock() {
    return s_clock;
}

void MdlSetClock(uint32_t ticks) {
    s_clock = ticks;
    s_upkeep = 0;
}

void MdlSetMaterialsReadyCheck(FMdlMaterialsReady check) {
    s_materialsReady = check;
}

void ModelAdvanceTime(float seconds) {
    const int32_t ticks = MdlSecondsToTicks(seconds);
    MdlImpostorUpkeep(s_clock);
    s_clock += (uint32_t)ticks; // wraps by design; readers compare differences
    MdlPreloadUpdate();
    ModelMtlSetSweep(ticks);
    s_upkeep += ticks;
    if (s_upkeep >= MDL_UPKEEP_TICKS) {
        s_upkeep = 0;
        MdlSweepUnused();
    }
}

bool MdlSlotAdvance(MdlInstance* instance, MdlSequenceSlot* slot, int32_t dt) {
    if (!slot->sequence) return false;
    const int32_t start = MdlSequenceStart(slot->sequence), end = MdlSequenceEnd(slot->sequence);
    if (slot->playFlags & 0x8) return start != end;
    const int32_t old = slot->time;
    const int32_t next = (int32_t)((uint32_t)old + (uint32_t)dt);
    slot->time = next;
    if (start <= next && next < end) {
        FireEvents(instance, *slot, old, next);
        return true;
    }
    if (start == end) return false;
    if (slot->playFlags & 0x4) {
        slot->time = end;
        if (old >= end) return false;
        FireEvents(instance, *slot, old, end);
        return true;
    }
    // The reader keeps 0 <= loop start < end - start, so the loop is at least one tick long.
    const int64_t loop = MdlSequenceLoopStart(slot->sequence), first = start + loop, len = end - first;
    if (next > end)
        slot->time = (int32_t)(first + ((int64_t)next - first) % len);
    else if (next < first)
        slot->time = (int32_t)(end - ((int64_t)end - next) % len);
    FireEvents(instance, *slot, old, end);
    // Why: a time left exactly at the end has not wrapped; the loop's events come when it does.
    if (slot->time != end) FireEvents(instance, *slot, (int32_t)first, slot->time);
    return true;
}

float MdlBlendRamp(const MdlInstance& instance) {
    return Ramp(instance.m_blendElapsed, instance.m_blendDuration, instance.m_blendRampIn,
                instance.m_blendRampOut);
}

float MdlAdvanceSequences(MdlInstance* instance, int32_t ticks) {
    float w = 0;
    if (MdlSlotAdvance(instance, &instance->m_seqSlot, ticks)) instance->m_flags |= MODEL_FLAG_DIRTY;
    bool seam = true;
    const bool blending = (instance->m_flags & MODEL_FLAG_BLENDING) != 0;
    if (blending || instance->m_blendDuration) {
        instance->m_blendElapsed += ticks;
        if (instance->m_blendElapsed > 0 && instance->m_blendElapsed < instance->m_blendDuration) {
            w = MdlBlendRamp(*instance) * instance->m_blendWeight;
            if (MdlSlotAdvance(instance, &instance->m_blendSlot, ticks))
                instance->m_flags |= MODEL_FLAG_DIRTY;
            seam = false;
        } else {
            instance->m_flags &= ~MODEL_FLAG_BLENDING;
            instance->m_blendElapsed = instance->m_blendDuration = 0;
            seam = blending; // a cross-fade that just ended leaves the seam for the next update
        }
    }
    if (seam) w = Seam(instance);
    auto& overlays = instance->m_overlays;
    for (size_t i = 0; i < overlays.size();) {
        if (MdlSlotAdvance(instance, &overlays[i].slot, ticks)) {
            instance->m_flags |= MODEL_FLAG_DIRTY;
            ++i;
        } else {
            overlays.erase(overlays.begin() + (std::ptrdiff_t)i);
        }
    }
    return w;
}

// The placement basis (rotation and position, or the position alone) and, with scale, the model's scale.
void MdlApplyPlacement(const MdlInstance* instance, bool scale) {
    if (instance->m_flags & MODEL_FLAG_ORIENTED) {
        const MathVec3& f = instance->m_forward;
        const MathVec3& u = instance->m_up;
        const MathVec3& p = instance->m_position;
        const MathVec3 r = {f.y * u.z - f.z * u.y, f.z * u.x - f.x * u.z, f.x * u.y - f.y * u.x};
        const float rows[3][4] = {{-r.x, r.y, -r.z, p.x}, {-f.x, f.y, -f.z, p.y}, {-u.x, u.y, -u.z, p.z}};
        GrTransformMultiplyBasis(GR_TRANSFORM_WORLD, rows[0], rows[1], rows[2]);
    } else {
        GrTransformTranslate(GR_TRANSFORM_WORLD, &instance->m_position);
    }
    if (scale && instance->m_scale != 1.0f) {
        const MathVec3 s = {instance->m_scale, instance->m_scale, instance->m_scale};
        GrTransformScale(GR_TRANSFORM_WORLD, &s);
    }
}

void MdlLoadWorldTransform(const MdlInstance* instance, bool store) {
    GrTransformSetIdentity(GR_TRANSFORM_WORLD);
    MdlApplyPlacement(instance, true);
    if (!store) return;
    if (instance->m_grModel) GrModelSetTransform(instance->m_grModel, 0);
    if (instance->m_grEffectModel) GrModelSetTransform(instance->m_grEffectModel, 0);
}

void MdlPoseInstance(MdlInstance* instance, float weight) {
    const MdlSkeleton& own = instance->m_skel->m_skeleton;
    const MdlSkeleton& animA = Animation(*instance, instance->m_seqSlot);
    const MdlSkeleton& animB = Animation(*instance, instance->m_blendSlot);
    std::vector<MdlPoseOverlay> overlays;
    std::vector<MdlNodeTracks> overlayTracks(instance->m_overlays.size());
    size_t nextOverlay = 0;
    unsigned depth = 0, stored = 0;
    const unsigned bones = instance->m_geom->m_geometry.m_boneCount;
    MdlCarryState carry = {instance};
    const auto carryNode = [](void* context) {
        MdlCarryState* state = static_cast<MdlCarryState*>(context);
        MdlCarryNode(state, state->nodeFlags);
    };
    for (unsigned n = 0; n < own.m_tracks.size(); ++n) {
        const MdlTrack& node = own.m_tracks[n];
        const MdlNodeTracks a = MdlNodeTracksOf(animA.m_tracks[n]);
        const MdlNodeTracks b = weight > 0 ? MdlNodeTracksOf(animB.m_tracks[n]) : a;
        overlays.clear();
        for (; nextOverlay < instance->m_overlays.size() && instance->m_overlays[nextOverlay].node <= n;
             ++nextOverlay) {
            const MdlOverlay& overlay = instance->m_overlays[nextOverlay];
            if (overlay.node != n) continue;
            overlayTracks[nextOverlay] = MdlNodeTracksOf(Animation(*instance, overlay.slot).m_tracks[n]);
            overlays.push_back({{&overlayTracks[nextOverlay], overlay.slot.time}, overlay.weight});
        }
        MathVec3 pivot;
        memcpy(&pivot, node.words, sizeof pivot);
        const MdlPoseNodeArgs args = {
            pivot,     node.words[3],   {&a, instance->m_seqSlot.time}, {&b, instance->m_blendSlot.time},
            weight,    overlays.data(), (unsigned)overlays.size(),      MdlCurrentView().bases,
            carryNode, &carry};
        carry.nodeFlags = node.words[3];
        MdlPoseNode(args);
        depth = depth - (node.words[3] & MDL_NODE_POP_MASK) + 1;
        if (node.words[3] & MDL_NODE_NO_TRANSFORM) continue;
        // Why: a skeleton may have more nodes than its geometry has bones; the graphics model holds a
        // transform for each bone only, and a store past them would assert.
        if (stored >= bones) continue;
        if (instance->m_grModel) GrModelSetTransform(instance->m_grModel, stored);
        if (instance->m_grEffectModel) GrModelSetTransform(instance->m_grEffectModel, stored);
        ++stored;
    }
    if (depth) GrTransformPop(GR_TRANSFORM_WORLD, depth);
}

namespace {

constexpr uint32_t FLAG_SKIPPED_CHILD = MODEL_FLAG_PLACED_AT_POINT;
constexpr uint32_t CLASS_UPDATE_WHEN_DISABLED = 0x4, CLASS_PARTICLES = 0xF2;
constexpr uint32_t CLASS_AT_PARENT_POSITION = 0x40, CLASS_AT_PARENT_BASIS = 0x80;

void AppendModel(TArray<HGrModel>* list, HGrModel model) {
    *list->New() = model;
}

void AppendOwn(const MdlInstance& instance, TArray<HGrModel>* list) {
    if (instance.m_grModel && instance.m_drawAlpha) AppendModel(list, instance.m_grModel);
    if (instance.m_grEffectModel) AppendModel(list, instance.m_grEffectModel);
}

// What a model that needs no update draws: itself and the children of its enabled action points.
void Collect(const MdlInstance& instance, TArray<HGrModel>* list) {
    AppendOwn(instance, list);
    if (!(instance.m_flags & MODEL_FLAG_BUILT) || !instance.m_childCount) return;
    for (const MdlActionPointState& point : instance.m_actionPoints) {
        if (!point.word) continue;
        for (const MdlInstance* child : point.children) Collect(*child, list);
    }
}

// The texture transforms of the skeleton's curves at slot A's time (mixed with slot B's by weight).
void PoseTextures(MdlInstance* instance, float weight) {
    const std::vector<MdlCurve>& curves = instance->m_skel->m_skeleton.m_curves;
    if (curves.empty() || !instance->m_grModel) return;
    GrTransformPush(GR_TRANSFORM_TEXTURE);
    for (unsigned i = 0; i < curves.size(); ++i) {
        MdlPoseTexture(curves[i], s_clock, instance->m_seqSlot.time, instance->m_blendSlot.time, weight);
        GrModelSetTextureTransform(instance->m_grModel, i);
    }
    GrTransformPop(GR_TRANSFORM_TEXTURE, 1);
}

// Whether the impostor sets the model's opacity: once it has a fade, while impostors are available (after a
// stop a model the quad had replaced would otherwise stay invisible).
bool ImpostorFading(const MdlInstance& instance) {
    return instance.m_impostorId && MdlImpostorsAvailable() && MdlImpostorFade(instance.m_impostorId) >= 0;
}

// The opacity of the moment: a fade-in from when the textures became ready, or the requested one.
void UpdateOpacity(MdlInstance* instance) {
    if (!(instance->m_stateFlags & MDL_STATE_TEXTURES_READY)) {
        if (!s_materialsReady || s_materialsReady(instance)) {
            instance->m_fadeStart = s_clock;
            instance->m_stateFlags |= MDL_STATE_TEXTURES_READY;
        } else {
            instance->m_stateFlags |= MDL_STATE_FADE_PENDING;
        }
    }
    if ((instance->m_stateFlags & (MDL_STATE_FADE_PENDING | MDL_STATE_TEXTURES_READY)) ==
        (MDL_STATE_FADE_PENDING | MDL_STATE_TEXTURES_READY)) {
        float a = (float)instance->m_alpha / 255;
        const int32_t since = (int32_t)(s_clock - instance->m_fadeStart); // across a wrap too
        if (since < MDL_FADE_IN_TICKS) {
            a = a * (float)std::max(since, 0) / MDL_FADE_IN_TICKS;
        } else {
            instance->m_stateFlags &= ~MDL_STATE_FADE_PENDING;
        }
        MdlInstanceSetOpacity(instance, (uint32_t)(a * 255), 0);
    } else if (instance->m_alpha != instance->m_drawAlpha && !ImpostorFading(*instance)) {
        MdlInstanceSetOpacity(instance, instance->m_alpha, 0);
    }
}

uint32_t Update(MdlInstance* instance, int32_t ticks, TArray<HGrModel>* list, uint32_t flags);

// The effects of a posed instance: material parameter tracks, visibility tracks, particle clouds (alive ones keep it updating),
// lightnings and light animations.
void RunEffects(MdlInstance* instance, int32_t ticks) {
    MdlFrameMaterialTracks(instance);
    MdlFrameVisibility(instance);
    if (MdlFrameClouds(instance, ticks))
        instance->m_flags |= MODEL_FLAG_PARTICLES;
    else
        instance->m_flags &= ~MODEL_FLAG_PARTICLES;
    MdlFrameLightnings(instance, ticks);
    MdlFrameLightAnimation(instance);
}

// Updates the linked children in slot order; a remove-when-done child that has finished is released.
uint32_t UpdateChildren(MdlInstance* instance, int32_t ticks, TArray<HGrModel>* list, uint32_t flags) {
    uint32_t running = 0;
    for (MdlActionPointState& point : instance->m_actionPoints) {
        auto& children = point.children;
        for (size_t i = 0; i < children.size();) {
            MdlInstance* child = children[i];
            const uint32_t classFlags = child->m_skel->m_skeleton.m_classFlags;
            if ((!point.word && !(child->m_flags & MODEL_FLAG_UPDATE_WHEN_DISABLED) &&
                 !(classFlags & CLASS_UPDATE_WHEN_DISABLED)) ||
                (child->m_flags & FLAG_SKIPPED_CHILD)) {
                ++i;
                continue;
            }
            const uint32_t extra = (flags & MODEL_UPDATE_HIDE_PARTICLES) && (classFlags & CLASS_PARTICLES)
                                       ? uint32_t(MODEL_UPDATE_NO_DRAW)
                                       : 0u;
            if (instance->m_grModel && child->m_grModel) GrModelLoadTransform(child->m_grModel, 0);
            if (child->m_scale != 1.0f) {
                const MathVec3 s = {child->m_scale, child->m_scale, child->m_scale};
                GrTransformScale(GR_TRANSFORM_WORLD, &s);
            }
            child->m_position = instance->m_position;
            if (classFlags & (CLASS_AT_PARENT_POSITION | CLASS_AT_PARENT_BASIS)) {
                GrTransformSetIdentity(GR_TRANSFORM_WORLD);
                if (classFlags & CLASS_AT_PARENT_POSITION)
                    GrTransformTranslate(GR_TRANSFORM_WORLD, &instance->m_position);
                else
                    MdlApplyPlacement(instance, false);
                if (child->m_grModel) GrModelSetTransform(child->m_grModel, 0);
            }
            const uint32_t childFlags = MdlChooseLevel(child, flags | extra);
            const unsigned before = list ? list->Count() : 0;
            const uint32_t result = Update(child, ticks, list, childFlags);
            if ((child->m_flags & MODEL_FLAG_LINK_ATTACHED) && !(result & MODEL_FLAG_DIRTY)) {
                ASSERT(!list || before == list->Count());
                children.erase(children.begin() + (std::ptrdiff_t)i);
                child->m_flags &=
                    ~(MODEL_FLAG_LINKED | MODEL_FLAG_LINK_ATTACHED | MODEL_FLAG_PLACED_AT_POINT |
                      MODEL_FLAG_FOLLOW_SEQUENCE | MODEL_FLAG_FOLLOW_ALPHA);
                --instance->m_childCount;
                child->DecRef();
                continue;
            }
            running |= result;
            ++i;
        }
    }
    return running;
}

uint32_t Update(MdlInstance* instance, int32_t ticks, TArray<HGrModel>* list, uint32_t flags) {
    if (instance->m_flags & MODEL_FLAG_HAS_SOUNDS) MdlMoveSounds(instance);
    if (!(instance->m_flags & MODEL_FLAG_BUILT) ||
        !(instance->m_flags & (MODEL_FLAG_DIRTY | MODEL_FLAG_LIVE))) {
        if (list) {
            if (instance->m_grModel) GrModelSetTransform(instance->m_grModel, 0);
            AppendOwn(*instance, list);
        }
        return instance->m_flags;
    }
    if (list) instance->m_flags &= ~MODEL_FLAG_DIRTY;
    const float weight = MdlAdvanceSequences(instance, ticks);
    if ((instance->m_flags & MODEL_FLAG_LINK_ATTACHED) && !(instance->m_flags & MODEL_FLAG_DIRTY)) {
        // A finished child stays until its particles have died out; its geosets hide meanwhile.
        if (MdlParticleTime(instance, true) == 0) return instance->m_flags;
        instance->m_flags |= MODEL_FLAG_DIRTY;
    }
    if (!list) return instance->m_flags;
    UpdateOpacity(instance);
    MdlFrameColor(instance);
    if (!(flags & MODEL_UPDATE_NO_DRAW) && (instance->m_stateFlags & MDL_STATE_TEXTURES_READY))
        AppendOwn(*instance, list);
    MdlPoseInstance(instance, weight);
    PoseTextures(instance, weight);
    MdlClothStep(instance, ticks, flags);
    instance->m_flags |= MODEL_FLAG_POSED;
    RunEffects(instance, ticks);
    if (instance->m_childCount && UpdateChildren(instance, ticks, list, flags) & UPDATE_MASK)
        instance->m_flags |= MODEL_FLAG_DIRTY;
    return instance->m_flags;
}

// The impostor decision: true when the impostor alone is drawn (or, without a list, takes over).
bool DrawImpostor(MdlInstance* instance, TArray<HGrModel>* list, uint32_t flags) {
    const uint32_t id = instance->m_impostorId;
    const MdlView& view = MdlCurrentView();
    bool engaged = false;
    const unsigned took = MdlImpostorStep(id, view.position, instance->m_impostorDistSq, s_clock, flags, &engaged);
    if (engaged && MdlImpostorFade(id) == 0) {
        if (instance->m_drawAlpha != instance->m_alpha) MdlInstanceSetOpacity(instance, instance->m_alpha, 0);
        return false;
    }
    if (!took || !(instance->m_stateFlags & MDL_STATE_TEXTURES_READY)) return false;
    if (!list) return true;
    *list->New() = MdlImpostorQuad(id);
    MdlImpostorPlaceQuad(id, view.bases[0], view.position, instance->m_scale);
    if (!(flags & MDL_IMPOSTOR_STEP_NEAR_ONLY)) {
        const uint32_t modelPart = MdlImpostorSplitOpacity(id, (float)instance->m_alpha);
        if (modelPart != instance->m_drawAlpha) MdlInstanceSetOpacity(instance, modelPart, 0);
    }
    // While fading the model is drawn too, at what the quad leaves it.
    return MdlImpostorFade(id) >= MDL_IMPOSTOR_FADE_TICKS;
}

} // namespace

uint32_t ModelAnimate(HModel model, float seconds, TArray<HGrModel>* list, uint32_t flags) {
    MdlInstance* instance = MdlInstanceFromHandle(model, "iModel");
    const int32_t ticks = MdlSecondsToTicks(seconds);
    if ((instance->m_flags & MODEL_FLAG_IMPOSTOR) && MdlImpostorsAvailable()) {
        if (!MdlImpostorsSuppressed()) {
            if (DrawImpostor(instance, list, flags)) return instance->m_flags;
        } else if (instance->m_drawAlpha != instance->m_alpha) {
            MdlInstanceSetOpacity(instance, instance->m_alpha, 0);
        }
    }
    flags = MdlChooseLevel(instance, flags);
    if (!(instance->m_flags & UPDATE_MASK)) {
        if (list) Collect(*instance, list);
        return instance->m_flags;
    }
    if (list) MdlLoadWorldTransform(instance, true);
    return Update(instance, ticks, list, flags);
}
