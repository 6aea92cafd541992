// AvPick.h: what the player points at: the view under the mouse cursor (picking, with the hover marks of
// the views near the cursor ray) and the cycle through targets by keys, scored around the focus agent's
// view. Module globals of the agent-view manager, reset by AvManagerStartup. The game thread.
#pragma once

#include "Vq/AgentView/AvAgent.h"

// ---- Picking
// The view under the screen point (x, y in -1..1, +y up, as GrTransformUnproject takes it) among the views
// visible in this frame that pass their filter with mask, through the current camera transforms; null for
// none. Keeps AV_FLAG_HOVER on the views near the ray while selection is enabled.
IAgentView::CAgent* AvManagerPickAgent(uint32_t mask, MathVec2 screen);
void AvManagerClearHover();                          // clears AV_FLAG_HOVER of every hovered view
void AvManagerHoverRemove(IAgentView::CAgent* view); // the manager's removal of a hovered view

// ---- Target cycle: each returns the view it makes current, or null (and none without a focus view)
IAgentView::CAgent* AvTargetCycleNearest(uint32_t mask);
IAgentView::CAgent* AvTargetCycleNext(uint32_t mask);
IAgentView::CAgent* AvTargetCyclePrevious(uint32_t mask);
IAgentView::CAgent* AvTargetCycleSideways(uint32_t mask, bool right);
// The manager's removal of a view linked in the visited list (asserted): another visited view that still
// scores becomes current when it was.
void AvTargetCycleRemove(IAgentView::CAgent* view);
void AvTargetCycleReset();
// The score of a view around the focus view (lower is better); false when it does not count.
bool AvTargetCycleScore(IAgentView::CAgent* view, uint32_t mask, float* score);
// AvManagerStartup's share: no hover, an empty cycle.
void AvPickReset();
