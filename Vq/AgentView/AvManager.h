// AvManager.h: the registry of the agent views: enters and removes them, finds them by agent id, runs their
// per-frame update in registry order, keeps them in a spatial partition, collects their models for drawing
// and answers enumeration and region queries. It also holds the presentation state that relates views to the
// player: the focus, the camera, the two name-tag masks and the switch that disables selection. Module
// globals, from AvManagerStartup (entering a map) to AvManagerShutdown. The game thread.
#pragma once

#include "Vq/AgentView/AvAgent.h"

namespace IAgentView {
class CChar;
}

// State word bits.
enum : uint32_t {
    AV_STATE_CUTSCENE = 0x1, // a cut-scene holds the agent view
    AV_STATE_NO_HOVER = 0x2, // suppresses hover marking
    AV_STATE_NOT_OWN = 0x4,  // the focus is not the player's own agent, or a marker is
};

constexpr float AV_FADE_START = 4750, AV_FADE_END = 5000; // views fade out between these camera distances
constexpr float AV_NEAR_FOCUS = 1500;

// ---- Registry
IAgentView::CAgent* ManagerFindAgent(uint32_t agent); // null beyond the registry or without a view
IAgentView::CChar* AvManagerFindChar(uint32_t agent);
IAgentView::CAgent* AvManagerFindGadget(uint32_t agent);
IAgentView::CAgent* AvManagerFindItem(uint32_t agent);
void AvManagerAdd(IAgentView::CAgent* view);
void AvManagerRemove(IAgentView::CAgent* view); // flushes and deletes the view
// The registry's count: one past the highest agent id with a view.
unsigned AvManagerRegistryCount();
// The registry's entries by agent id (AvManagerRegistryCount of them, null without a view); valid until a view
// is added or removed.
IAgentView::CAgent* const* AvManagerRegistry();
// Every view in registry order (null entries skipped); the callback must not add or remove views.
template <class F> void AvManagerForEach(F&& f) {
    // Why the array: the walks over every view (picking, the automatic target) run each frame over thousands.
    const unsigned count = AvManagerRegistryCount();
    IAgentView::CAgent* const* registry = AvManagerRegistry();
    for (unsigned id = 0; id < count; ++id)
        if (IAgentView::CAgent* view = registry[id]) f(view);
}

// ---- Frame
// Closes the deferred models, advances the character records, flushes every character view when the
// sequence list is congested, then updates every view in registry order and re-enters it in the partition.
void AvManagerUpdate(float elapsed);
// The views' render pass: marks the partition cells the camera sees, has every view render (character views
// first) and appends a duplicate of each graphics model they drew to models; the caller closes those.
void AvManagerCollectModels(float elapsed, TArray<HGrModel>* models);
// Either visibility stamp is the partition's current one: seen in the last collection, or visited by the
// last region query since.
bool AvManagerIsVisible(const IAgentView::CAgent* view);
float AvManagerGetPulsePhase();         // radians in [0, 2 pi), 8 per second of collections
void AvManagerDeferClose(HModel model); // takes the handle; closed at the next update
// A graphics model of the last render pass by its place in the pass (a view's m_modelFirst onward); null
// past the pass. No reference is taken.
HGrModel AvManagerGetFrameModel(unsigned index);

// ---- Queries
// Append the agent ids of the views that pass their filter with mask: every view in registry order; the
// views registered in the partition cells region touches, each once.
void AvManagerEnumAgents(uint32_t mask, TArray<uint32_t>* agents);
void AvManagerQueryRegion(const MathRect& region, uint32_t mask, TArray<uint32_t>* agents);

// ---- Life
// Entering a map: the partition over the map's rectangle (none, with an Error line, for a rectangle it
// cannot cover) and the state reset. AvManagerShutdown removes every view and frees everything.
void AvManagerStartup();
void AvManagerShutdown();
void AvManagerFocusReset(); // AvManagerStartup's share: no focus, masks 0, selection enabled

// ---- Alert count, state word, observing
void AvManagerAlertAdd();
void AvManagerAlertRelease(); // asserts a count above 0
bool AvManagerAlertActive();
void AvManagerSetState(uint32_t bits);
void AvManagerClearState(uint32_t bits);
uint32_t AvManagerTestState(uint32_t bits);
bool AvManagerIsObserving(); // the mission module observes, or AV_STATE_NOT_OWN
void AvManagerSetFloatingTextStyle(uint32_t value);
uint32_t AvManagerGetFloatingTextStyle();

// ---- Focus
uint32_t AvManagerGetFocusAgent(); // 0 unless the focus agent has a view
// Tells the old and the new character view, sets AV_STATE_NOT_OWN unless agent is the player's own, and
// re-evaluates both views' name-tag mask flags.
void AvManagerSetFocusAgent(uint32_t agent);
MathVec3 AvManagerGetFocusPoint();
void AvManagerSetFocusPoint(const MathVec3& point);
// A map marker of the character module becomes the focus instead of an agent: the focus point is its point
// on the ground, AV_STATE_NOT_OWN is set. A marker the module does not know is logged at Error and nothing
// changes (false).
bool AvManagerSetMarker(uint32_t marker);
uint32_t AvManagerGetMarker(); // 0: none (an agent or nothing is the focus)

// ---- Name-tag masks: a view carries the flag while the mask is not 0 and the view passes its filter with it
void AvManagerSetNameTagMask(uint32_t mask);     // AV_FLAG_NAME_MASK_A of every view
void AvManagerSetNearNameTagMask(uint32_t mask); // AV_FLAG_NAME_MASK_B of every view
void AvManagerApplyNameTagMasks(IAgentView::CAgent* view);

// ---- Selection switch (nesting): disabled while the counter is below 0; the disable that leaves 0 sets
// AV_FLAG_NO_SELECTION on every view, the enable that reaches 0 clears it.
void AvManagerDisableSelection();
void AvManagerEnableSelection();
bool AvManagerSelectionIsEnabled();

// ---- Camera
void AvManagerSetCamera(const MathVec3& eye, const MathVec3& target);
MathVec3 AvManagerGetCameraEye();
MathVec2 AvManagerGetCameraDirection2d(); // unit x, y of the view direction; (0, 0) looking straight down
MathVec3 AvManagerGetCameraDirection();   // unit direction from the eye to the target
float AvManagerGetCameraDistance(const MathVec3& point); // from the eye
