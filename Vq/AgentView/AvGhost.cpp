// AvGhost.cpp: ghosts: their three record lists, the water-effect registry, construction, the trigger
// procedure that ends them and the per-frame placement and animation.
#include "Vq/AgentView/AvGhost.h"

#include "Base/Rtl/Log.h"
#include "Engine/Gr/GrTexture.h"
#include "Engine/Map/Map.h"
#include "Engine/Map/MapQuery.h"
#include "Vq/AgentView/AvAgent.h"
#include "Vq/AgentView/AvManager.h"
#include "Vq/AgentView/AvUtil.h"
#include "Vq/Const/ConstChar.h"

#include <cmath>
#include <cstring>

using IAgentView::ActionChar;
using IAgentView::CAgent;
using IAgentView::CTrigger;

namespace {

// Runs short-lived effect models from creation to reuse. A record comes from the free list or the
// heap, gets a model and usually an end trigger, and joins the live list, where AvGhostUpdateAll
// places, turns and animates it. When the trigger fires, AvGhostTriggerProc runs the end
// procedure, stops emission, and either destroys the ghost or waits out its particles with a
// second trigger. A destroyed record rests on the graveyard until the next AvGhostUpdateAll frees
// it for reuse, so a pointer held meanwhile still reads a null model. Lists and water registry
// share one static state without locks.
constexpr uint32_t GHOST_PLAY_ONCE_FLAGS = 6, GHOST_PLAY_FLAGS = 2;
constexpr uint32_t GHOST_MODEL_FLAGS = 2, GHOST_MODEL_FLAGS_EXTRA = 10;
constexpr unsigned GHOST_DRAW_GROUP = 2;
constexpr float GHOST_WATER_OFFSET = 0.5f; // floats this far above the surface

// The pointer does not own the ghost, so a water effect has to leave the registry before its
// record is reused.
struct AvGhostWater {
    uint32_t agentId;
    Ghost* ghost;
};

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof" // Ghost holds a list, so it is not standard-layout
typedef LIST_DECLARE(Ghost, m_link) AvGhostList;
#pragma GCC diagnostic pop

// A ghost has a single m_link and so stands on at most one of these lists. Moves between them rely
// on LinkTail taking the record off the list it was on.
struct AvGhostState {
    AvGhostList live, graveyard, free;
    TArray<AvGhostWater> water;
    FAvStopEmitters stopEmitters = nullptr;
};
AvGhostState s_ghost;

// Closes the gaps in place and keeps the order, on which the first match of AvGhostFindWaterEffect
// depends. With pairs for ghosts A, B, A, removing A copies B to slot 0 and trims to 1. The scan
// goes to the end because following twice adds two pairs for one ghost.
void AvGhostUnregisterWater(Ghost* ghost) {
    unsigned kept = 0;
    for (unsigned i = 0; i < s_ghost.water.Count(); ++i)
        if (s_ghost.water[i].ghost != ghost) s_ghost.water[kept++] = s_ghost.water[i];
    s_ghost.water.Trim(kept);
}

// The record returned is on no list until AvGhostInit links it. Its trigger list is set up once,
// when the record is allocated; AvGhostDestroy empties that list but leaves it usable, so a reused
// record skips the step.
Ghost* AvGhostTake() {
    Ghost* ghost = s_ghost.free.Head();
    if (ghost) {
        s_ghost.free.Unlink(ghost);
    } else {
        ghost = new Ghost;
        AvTriggerInitOwnerList(&ghost->triggers);
    }
    return ghost;
}

// Takes model (owned from here on) and plays the first sequence of animationId; the ghost goes live.
Ghost* AvGhostInit(Ghost* ghost, HModel model, uint32_t animationId, float duration, const MathVec3* position,
                   uint32_t flags, const char* caller) {
    // A reused record still carries the values of its last life. The agents and the end procedure
    // start out empty, so callers set them after creation.
    ghost->agentId = 0;
    ghost->secondAgentId = 0;
    ghost->actionPoint = 0;
    ghost->endProc = nullptr;
    ghost->facing[0] = 1;
    ghost->facing[1] = 0;
    ghost->m_flags = flags;
    ghost->model = model;
    ghost->position = position ? *position : MathVec3{0, 0, 0};
    // A trigger left from the previous life would act on the new ghost, since triggers carry the
    // bare record pointer.
    ASSERT(ghost->triggers.Empty());
    if ((flags & GHOST_FLAG_CENTER_ON_BODY) && (flags & GHOST_FLAG_WATER_EFFECT))
        ASSERT_TEXT("!(flags & GHOST_FLAG_CENTER_ON_BODY) || !(flags & GHOST_FLAG_WATER_EFFECT)");
    // NaN fails both the order test here and the equality test below, so without isnan it would
    // reach AvTriggerCreate as a delay.
    if (std::isnan(duration) || duration < 0) {
        LogMsg(LOG_ERROR, "%s: duration %g, taken as its sequence's", caller, (double)duration);
        duration = 0;
    }

    unsigned count = 0, first = 0;
    ModelFindSequences(model, animationId, &count, &first);
    if (!count) first = 0;
    uint32_t playFlags = GHOST_PLAY_FLAGS;
    // Zero is replaced by the sequence's own length: a sequence of 1.5 seconds puts the end
    // trigger at 1.5. A duration given by the caller keeps the other play flags, whatever the
    // sequence's length.
    if (duration == 0) {
        ModelSequenceInfo info = {};
        ModelGetSequenceInfo(model, first, &info);
        duration = info.seconds;
        playFlags = GHOST_PLAY_ONCE_FLAGS;
    }
    ModelPlaySequenceIndex(model, first, playFlags);
    // Without this trigger nothing ends the ghost by itself, though AvGhostDestroyAfter can still
    // add one later.
    if (duration != INFINITY) {
        CTrigger* trigger =
            AvTriggerCreate(TRIGGER_TYPE_GHOST_DESTROY_START, duration, (uintptr_t)ghost, nullptr, AvGhostTriggerProc);
        ghost->triggers.LinkTail(trigger);
    }
    s_ghost.live.LinkTail(ghost);
    return ghost;
}

} // namespace

void AvGhostTriggerProc(CTrigger* trigger) {
    Ghost* ghost = (Ghost*)trigger->m_data;
    switch (trigger->GetType()) {
    case TRIGGER_TYPE_GHOST_DESTROY_FINAL:
        // Taken off the ghost's list first, so that the loop in AvGhostDestroy does not release
        // the trigger now being delivered.
        trigger->m_ownerLink.Unlink();
        AvGhostDestroy(ghost);
        break;
    case TRIGGER_TYPE_GHOST_DESTROY_START: {
        // The model is still open here, so the procedure can use it or destroy the ghost. Creating
        // another ghost inside it cannot reuse this record, because the free list is refilled only
        // by AvGhostUpdateAll; the null test below therefore still speaks of this ghost.
        if (ghost->endProc) ghost->endProc(ghost);
        trigger->m_ownerLink.Unlink();
        if (!ghost->model) break; // the end procedure destroyed it
        // The answer becomes the delay of the final trigger: 0.8 keeps the ghost live and animated
        // for another 0.8 seconds.
        const float particleTime = AvStopEmitters(ghost->model, true);
        // Written as a negation so that NaN, like zero and negative times, destroys the ghost at
        // once.
        if (!(particleTime > 0)) {
            AvGhostDestroy(ghost);
        } else {
            ghost->m_flags |= GHOST_FLAG_DESTROYING;
            CTrigger* final = AvTriggerCreate(TRIGGER_TYPE_GHOST_DESTROY_FINAL, particleTime, (uintptr_t)ghost,
                                              ghost->model, AvGhostTriggerProc);
            ghost->triggers.LinkTail(final);
        }
        break;
    }
    case TRIGGER_TYPE_SEQUENCE_CHANGE:
        // The head is read anew on each pass, so the loop ends only because AvActionCharDelete
        // takes the action off the list.
        while (ActionChar* action = trigger->m_actions.Head()) {
            if (action->code != ACTION_GHOST_CHANGE_SEQUENCE) ASSERT_TEXT("ptr->code == ACTION_GHOST_CHANGE_SEQUENCE");
            if (ghost->model) ModelPlaySequence(ghost->model, action->AnimationId(), 0);
            AvActionCharDelete(action);
        }
        trigger->m_ownerLink.Unlink();
        break;
    default:
        ASSERT_NO_CASE(trigger->m_type);
    }
}

namespace {

// The ghost's agent's view, and the placement of the ghost at it.
void AvGhostPlaceAtAgent(Ghost* ghost) {
    ASSERT(ghost->m_flags & GHOST_FLAG_FOLLOW_AGENT);
    const CAgent* agent = ManagerFindAgent(ghost->agentId);
    // Without a view the ghost is not ended; it stays at its last position.
    if (!agent) return;
    ghost->m_flags |= GHOST_FLAG_ORIENT_DIRTY;
    bool placed = false;
    // Action points are read only from a view marked as animated. Until then the ghost uses the
    // view's position, as it does when its own model names no point.
    if (ghost->actionPoint && (agent->m_flags & AV_FLAG_ANIMATED)) {
        // If the second agent is missing or not animated, the ghost drops to the single-agent
        // branch and sits on its own agent's action point.
        const CAgent* second = (ghost->m_flags & GHOST_FLAG_LINK_AGENTS) ? ManagerFindAgent(ghost->secondAgentId)
                                                                         : nullptr;
        if (second && (second->m_flags & AV_FLAG_ANIMATED)) {
            // A model lacking the point gives the middle of the body instead. Up is negative z, so
            // a view at z -100 with height 80 yields -140.
            const auto pointOf = [&](const CAgent* view) {
                MathVec3 point;
                if (!AvGetActionPoint(view->m_model, ghost->actionPoint, &point)) {
                    point = view->m_position;
                    point.z -= view->Height() * 0.5f;
                }
                return point;
            };
            const MathVec3 source = pointOf(agent), target = pointOf(second);
            uint32_t words[4];
            const float sourceParam[4] = {source.x, source.y, source.z, 0};
            // The parameter is passed as 32-bit words. Copying keeps the float's bits, where a
            // conversion would turn 2.5 into 2.
            memcpy(words, sourceParam, sizeof words);
            ModelSetMaterialParam(ghost->model, 1, words);
            const float targetParam[4] = {target.x, target.y, target.z, 0};
            memcpy(words, targetParam, sizeof words);
            ModelSetMaterialParam(ghost->model, 2, words);
            // Both ends travel in the material parameters, so the model itself stands at the first
            // agent's plain position.
            ghost->position = agent->m_position;
            placed = true;
        } else {
            MathVec3 point;
            if (AvGetActionPoint(agent->m_model, ghost->actionPoint, &point)) {
                ghost->position = point;
                placed = true;
            }
        }
    }
    if (!placed) {
        ghost->position = agent->m_position;
        if (ghost->m_flags & GHOST_FLAG_CENTER_ON_BODY) ghost->position.z -= agent->Height() * 0.5f;
    }
    // Comes last so that the water surface overrides the z of whichever placement was chosen; x
    // and y stay.
    if (ghost->m_flags & GHOST_FLAG_WATER_EFFECT) ghost->position.z = MapGetWaterHeight() - GHOST_WATER_OFFSET;
}

// Placement runs before turning because the direction to the second agent is measured from the
// position just set. A ghost that faces an agent does not borrow its own agent's facing when the
// faced one has no view; it keeps its last direction.
void AvGhostUpdate(Ghost* ghost, float elapsed, TArray<HGrModel>* drawList) {
    if (ghost->m_flags & GHOST_FLAG_FOLLOW_AGENT) AvGhostPlaceAtAgent(ghost);
    if (ghost->m_flags & GHOST_FLAG_FACE_AGENT) {
        if (const CAgent* second = ManagerFindAgent(ghost->secondAgentId)) {
            const float dx = second->m_position.x - ghost->position.x, dy = second->m_position.y - ghost->position.y;
            const float length = sqrtf(dx * dx + dy * dy);
            // An offset of (3, 4) has length 5 and gives (0.6, 0.8). When both stand on the same
            // spot the zeros avoid a division by zero, and the check further down turns them into
            // (1, 0).
            ghost->facing[0] = length > 0 ? dx / length : 0;
            ghost->facing[1] = length > 0 ? dy / length : 0;
            ghost->m_flags |= GHOST_FLAG_ORIENT_DIRTY;
        }
    } else if (ghost->m_flags & GHOST_FLAG_FOLLOW_AGENT) {
        if (const CAgent* agent = ManagerFindAgent(ghost->agentId)) {
            ghost->facing[0] = agent->m_facing[0];
            ghost->facing[1] = agent->m_facing[1];
            ghost->m_flags |= GHOST_FLAG_ORIENT_DIRTY;
        }
    }
    if (ghost->facing[0] == 0 && ghost->facing[1] == 0) ghost->facing[0] = 1;
    // A ghost that neither follows nor faces an agent is placed again only after a setter marks
    // it, since the mark is cleared at the end of the update.
    if (ghost->m_flags & GHOST_FLAG_ORIENT_DIRTY) {
        const MathVec3 forward = {ghost->facing[0], ghost->facing[1], 0};
        ModelSetPosition(ghost->model, &ghost->position, &forward);
    }
    ModelAnimate(ghost->model, elapsed, drawList, ghost->m_flags & GHOST_FLAG_DESTROYING);
    ghost->m_flags &= ~GHOST_FLAG_ORIENT_DIRTY;
}

} // namespace

// ---- Creation

Ghost* AvGhostCreateAtPoint(HModel model, uint32_t animationId, float duration, const MathVec3* position,
                            uint32_t flags) {
    ASSERT(model);
    Ghost* ghost = AvGhostTake();
    return AvGhostInit(ghost, HandleCast<HModel>(HandleDuplicate(model)), animationId, duration, position, flags,
                       __func__);
}

// The agent supplies just the starting place, as AvGhostInit clears the stored id. A ghost that
// must move along needs AvGhostFollowAgent afterwards, which is also what registers a water
// effect.
Ghost* AvGhostCreateAtAgent(HModel model, uint32_t animationId, float duration, uint32_t agentId,
                            uint32_t flags) {
    ASSERT(model);
    HModel own = HandleCast<HModel>(HandleDuplicate(model));
    MathVec3 position = {0, 0, 0};
    if (const CAgent* agent = ManagerFindAgent(agentId)) {
        position = agent->m_position;
        if (flags & GHOST_FLAG_CENTER_ON_BODY) position.z -= agent->Height() * 0.5f;
        ModelSetTranslation(own, &position);
    }
    return AvGhostInit(AvGhostTake(), own, animationId, duration, &position, flags, __func__);
}

Ghost* AvGhostCreateFromFile(const wchar* fileName, uint32_t animationId, float duration,
                             const MathVec3* position, uint32_t flags) {
    ASSERT(fileName);
    if (!(flags & GHOST_FLAG_MODEL_READY) && !ModelPreload(fileName)) return nullptr;
    HModel model = ModelCreate(fileName, position, (flags & GHOST_FLAG_MODEL_EXTRA) ? GHOST_MODEL_FLAGS_EXTRA
                                                                                    : GHOST_MODEL_FLAGS,
                               nullptr);
    // This handle passes straight to the ghost without a duplicate, so it is not closed here.
    ModelSetDrawGroup(model, GHOST_DRAW_GROUP);
    return AvGhostInit(AvGhostTake(), model, animationId, duration, position, flags, __func__);
}

// ---- Ending

void AvGhostDestroy(Ghost* ghost) {
    // Ends the ghost at once, skipping the end procedure and the wait for particles that a
    // destroy-start trigger goes through.
    ASSERT(ghost);
    if (!ghost->model) return; // destroyed already: the record waits for reuse
    HandleClose(ghost->model);
    ghost->model = nullptr;
    // Pending triggers have to go now, or they could fire later with a record that already serves
    // another ghost.
    while (CTrigger* trigger = ghost->triggers.Head()) {
        while (ActionChar* action = trigger->m_actions.Head()) AvActionCharDelete(action);
        AvTriggerRelease(trigger); // out of the list even while it is being delivered
    }
    if (ghost->m_flags & GHOST_FLAG_WATER_EFFECT) AvGhostUnregisterWater(ghost);
    s_ghost.graveyard.LinkTail(ghost);
}

// A trigger from creation stays linked, so the earlier one starts the ending: with 5 seconds left,
// a delay of 2 takes effect after 2, while a delay of 8 leaves the 5 in force.
void AvGhostDestroyAfter(Ghost* ghost, float delay) {
    ASSERT(ghost && ghost->model);
    CTrigger* trigger =
        AvTriggerCreate(TRIGGER_TYPE_GHOST_DESTROY_START, delay, (uintptr_t)ghost, nullptr, AvGhostTriggerProc);
    ghost->triggers.LinkTail(trigger);
    if (ghost->m_flags & GHOST_FLAG_WATER_EFFECT) AvGhostUnregisterWater(ghost);
}

// ---- Placement and looks

void AvGhostFollowAgent(Ghost* ghost, uint32_t agentId) {
    ghost->agentId = agentId;
    // The ghost's own model decides where on the agent it attaches, so this is read again whenever
    // an agent is set.
    ghost->actionPoint = ModelGetFileValue(ghost->model);
    ghost->m_flags |= GHOST_FLAG_FOLLOW_AGENT | GHOST_FLAG_ORIENT_DIRTY;
    if (ghost->m_flags & GHOST_FLAG_WATER_EFFECT) s_ghost.water.Add({agentId, ghost});
}

// Has no effect alone: the link is read during placement, which needs AvGhostFollowAgent and a
// nonzero action point. AvGhostFaceAgent writes the same secondAgentId, so the later call decides
// for both.
void AvGhostLinkAgent(Ghost* ghost, uint32_t agentId) {
    ghost->secondAgentId = agentId;
    ghost->m_flags |= GHOST_FLAG_LINK_AGENTS | GHOST_FLAG_ORIENT_DIRTY;
}

void AvGhostFaceAgent(Ghost* ghost, uint32_t agentId) {
    ghost->secondAgentId = agentId;
    ghost->m_flags |= GHOST_FLAG_FACE_AGENT | GHOST_FLAG_ORIENT_DIRTY;
}

// Lasts only while the ghost does not follow an agent with a view, whose facing the next update
// would copy over it. The vector is stored without normalising.
void AvGhostSetFacing(Ghost* ghost, const MathVec2* direction) {
    ghost->facing[0] = direction->x;
    ghost->facing[1] = direction->y;
    ghost->m_flags = (ghost->m_flags & ~GHOST_FLAG_FACE_AGENT) | GHOST_FLAG_ORIENT_DIRTY;
}

void AvGhostSetScale(Ghost* ghost, float scale) {
    if (scale != 0) ModelSetScale(ghost->model, scale);
}

// Recolours texture 0 of the model. The handle obtained for it is closed again here, and a model
// without that texture stays as it is.
void AvGhostSetTint(Ghost* ghost, unsigned colorId) {
    HGrTexture texture = nullptr;
    ModelGetTexture(ghost->model, 0, &texture, nullptr);
    if (!texture) return;
    const ConstColorTint tint = ConstColorGetTint(colorId);
    GrTextureAdjustColor(texture, tint.brightness, tint.contrast, tint.hue, tint.saturation, tint.lightness);
    HandleClose(texture);
}

// Leaves the end triggers alone, so a longer animation does not extend the ghost's life.
void AvGhostPlayAnimation(Ghost* ghost, uint32_t animationId) {
    ModelPlaySequence(ghost->model, animationId, 0);
}

Ghost* AvGhostFindWaterEffect(uint32_t agentId) {
    for (unsigned i = 0; i < s_ghost.water.Count(); ++i)
        if (s_ghost.water[i].agentId == agentId) return s_ghost.water[i].ghost;
    return nullptr;
}

// ---- Frame and life

bool AvGhostUpdateAll(float elapsedSeconds, TArray<HGrModel>* drawList) {
    while (Ghost* ghost = s_ghost.graveyard.Head()) s_ghost.free.LinkTail(ghost);
    // The list may already hold other entries, so its growth decides the answer, not its size.
    const unsigned before = drawList ? drawList->Count() : 0;
    for (Ghost* ghost = s_ghost.live.Head(); ghost;) {
        // Read before the update, so the walk can go on if the current ghost leaves the live list
        // during it.
        Ghost* next = s_ghost.live.Next(ghost);
        AvGhostUpdate(ghost, elapsedSeconds, drawList);
        ghost = next;
    }
    return drawList && drawList->Count() != before;
}

unsigned AvGhostLiveCount() {
    unsigned count = 0;
    for (Ghost* ghost = s_ghost.live.Head(); ghost; ghost = s_ghost.live.Next(ghost)) ++count;
    return count;
}

// A live ghost passes through AvGhostDestroy and lands on the graveyard, hence the unlink before
// its delete. End procedures do not run, and the emitter override stays set.
void AvGhostShutdown() {
    while (Ghost* ghost = s_ghost.graveyard.Head()) {
        s_ghost.graveyard.Unlink(ghost);
        delete ghost;
    }
    while (Ghost* ghost = s_ghost.live.Head()) {
        AvGhostDestroy(ghost); // model, triggers and registry; onto the graveyard
        s_ghost.graveyard.Unlink(ghost);
        delete ghost;
    }
    while (Ghost* ghost = s_ghost.free.Head()) {
        s_ghost.free.Unlink(ghost);
        delete ghost;
    }
    s_ghost.water.Clear();
}

// ---- Test seam

void AvSetStopEmittersForTest(FAvStopEmitters proc) {
    s_ghost.stopEmitters = proc;
}

float AvStopEmitters(HModel model, bool stop) {
    return s_ghost.stopEmitters ? s_ghost.stopEmitters(model, stop) : ModelStopEmitters(model, stop);
}
