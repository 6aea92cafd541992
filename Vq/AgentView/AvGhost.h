// AvGhost.h: ghosts, the effect models that are not agents of their own (a spell over a head, a splash on
// the water, a beam between two characters, the ground target cursor): placed at a point or on an agent,
// animated and drawn every frame, ended by time through triggers (AvTrigger.h). Records are reused through
// a free list and freed only by AvGhostShutdown; a ghost destroyed in a frame keeps its memory until the
// next AvGhostUpdateAll. The game thread.
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Rtl/List.h"
#include "Engine/Model/ModelApi.h"
#include "Vq/AgentView/AvTrigger.h"

#include <cstdint>

enum : uint32_t {
    GHOST_FLAG_CENTER_ON_BODY = 0x1, // at the middle of the agent's body
    GHOST_FLAG_MODEL_READY = 0x2,    // AvGhostCreateFromFile skips its preload test
    GHOST_FLAG_MODEL_EXTRA = 0x4,    // AvGhostCreateFromFile creates with model flags 10 instead of 2
    GHOST_FLAG_WATER_EFFECT = 0x8,   // floats on the water; registered per agent when it follows one
    GHOST_FLAG_DESTROYING = 0x10,    // fading out: emission stopped, the particles live on
    GHOST_FLAG_LINK_AGENTS = 0x20,   // spans from its agent to the second agent
    GHOST_FLAG_ORIENT_DIRTY = 0x40,  // the next update places the model again
    GHOST_FLAG_FOLLOW_AGENT = 0x80,  // placed at its agent every update
    GHOST_FLAG_FACE_AGENT = 0x100,   // turns towards the second agent every update
};

struct Ghost;
typedef void (*FGhostEndProc)(Ghost* ghost);

struct Ghost {
    uint32_t agentId = 0;
    uint32_t actionPoint = 0;            // of the agent's model (ModelGetFileValue of the ghost's); 0 none
    FGhostEndProc endProc = nullptr;     // called when the destroy-start trigger fires; the caller sets it
    float facing[2] = {1, 0};            // horizontal direction
    uint32_t m_flags = 0;
    HModel model = nullptr;              // owned
    uint32_t secondAgentId = 0;          // faced or spanned to
    MathVec3 position = {0, 0, 0};
    TList<IAgentView::CTrigger> triggers; // through CTrigger::m_ownerLink
    TLink<Ghost> m_link;                  // live, graveyard or free list
};

// Ghosts on a model of the caller's (a duplicate is kept), at a point or at an agent's view (its position,
// raised by half its height with GHOST_FLAG_CENTER_ON_BODY; without a view at (0, 0, 0), the model not
// moved). The first sequence of animationId plays (sequence 0 when the model has none); a duration of 0 is
// that sequence's length (played once), +infinity lives until AvGhostDestroy. A duration that is negative
// or not a number is logged at Error and taken as 0.
Ghost* AvGhostCreateAtPoint(HModel model, uint32_t animationId, float duration, const MathVec3* position,
                            uint32_t flags);
Ghost* AvGhostCreateAtAgent(HModel model, uint32_t animationId, float duration, uint32_t agentId,
                            uint32_t flags);
// The model of fileName (draw group 2); null, creating nothing, while the file is not loaded yet (unless
// GHOST_FLAG_MODEL_READY).
Ghost* AvGhostCreateFromFile(const wchar* fileName, uint32_t animationId, float duration,
                             const MathVec3* position, uint32_t flags);
void AvGhostDestroy(Ghost* ghost);
// Ends it after delay seconds (the end procedure runs then, and the particles fade); a water-effect ghost
// leaves the registry at once.
void AvGhostDestroyAfter(Ghost* ghost, float delay);
void AvGhostFollowAgent(Ghost* ghost, uint32_t agentId);
void AvGhostLinkAgent(Ghost* ghost, uint32_t agentId);
void AvGhostFaceAgent(Ghost* ghost, uint32_t agentId);
void AvGhostSetFacing(Ghost* ghost, const MathVec2* direction);
void AvGhostSetScale(Ghost* ghost, float scale); // 0 changes nothing
void AvGhostSetTint(Ghost* ghost, unsigned colorId);
void AvGhostPlayAnimation(Ghost* ghost, uint32_t animationId);
// The first water-effect ghost registered for the agent, or null.
Ghost* AvGhostFindWaterEffect(uint32_t agentId);
// The procedure of a ghost's triggers (the ghost is the trigger's data): destroy-start, destroy-final, and
// sequence-change, whose ACTION_GHOST_CHANGE_SEQUENCE actions play their animations. Another type asserts.
void AvGhostTriggerProc(IAgentView::CTrigger* trigger);
// Recycles last frame's destroyed records, then places and animates every live ghost into drawList (as
// ModelAnimate appends: no references taken); true when drawList received entries.
bool AvGhostUpdateAll(float elapsedSeconds, TArray<HGrModel>* drawList);
unsigned AvGhostLiveCount();
// Frees every record of the graveyard, live and free lists and the registry.
void AvGhostShutdown();

// ---- Test seam: the particle time of a model as ModelStopEmitters answers it (null: the model engine's).
// The model engine does not run a model file's own emitters yet; tests of fading set an answer here.
typedef float (*FAvStopEmitters)(HModel model, bool stop);
void AvSetStopEmittersForTest(FAvStopEmitters proc);
float AvStopEmitters(HModel model, bool stop);
