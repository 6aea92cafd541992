// AvManagerFocus.cpp: what relates the views to the player: the focus agent and focus point, the two
// name-tag masks, the nesting switch that disables selection, and the camera.
#include "Base/Rtl/Log.h"
#include "Engine/Map/MapQuery.h"
#include "Vq/AgentView/AvChar.h"
#include "Vq/AgentView/AvItem.h"
#include "Vq/AgentView/AvManager.h"
#include "Vq/AgentView/AvModules.h"
#include "Vq/AgentView/AvSelect.h"

#include <cmath>

using IAgentView::CAgent;

namespace {

// Holds what relates the agent views to the player in one shared block, s_focus, and passes
// changes on to the views. Setting a focus or a marker stores the new state first, then refreshes
// the item reservations and the name-tag flags of the views concerned. A changed mask and the
// outermost selection switch walk the whole registry, while the camera part only stores values for
// its getters. AvManagerFocusReset puts the focus, the masks and the switch back to their start
// values and leaves the camera fields alone.
struct AvFocusState {
    uint32_t focusAgent = 0;
    // At most one of focusAgent and marker is nonzero, since each setter zeroes the other.
    uint32_t marker = 0;
    MathVec3 focusPoint = {0, 0, 0};
    uint32_t nameTagMask = 0, nearNameTagMask = 0;
    // Counts nesting: two disables give -1 and -2, two enables -1 and 0, and only the last one
    // enables again.
    int32_t selection = 0; // 0 enabled, below 0 disabled
    MathVec3 eye = {0, 0, 0};
    MathVec2 direction2d = {0, 0}; // unit x, y of the direction from the eye to the target
    MathVec3 direction = {0, 0, 0};
};
AvFocusState s_focus;

// A zero mask matches no view and never reaches Filter. The priority Filter writes is not needed
// here.
bool AvFocusMaskMatches(CAgent* view, uint32_t mask) {
    unsigned priority;
    return mask && view->Filter(mask, &priority);
}

// Whether an item is reserved for someone else depends on who the focus is.
void AvFocusRefreshReserved() {
    AvManagerForEach([](CAgent* view) {
        if (view->m_type == AV_VIEW_ITEM) static_cast<IAgentView::CItem*>(view)->RefreshReserved();
    });
}

} // namespace

// Writes the state only: no view's flags change and the selection is not told.
void AvManagerFocusReset() {
    s_focus.focusAgent = 0;
    s_focus.marker = 0;
    s_focus.focusPoint = {0, 0, 0};
    s_focus.nameTagMask = s_focus.nearNameTagMask = 0;
    s_focus.selection = 0;
}

// ---- Focus -----------------------------------------------------------------------------------------------

uint32_t AvManagerGetFocusAgent() {
    // The stored id may outlast its view; it is kept, and reported again once a view with that id
    // exists.
    return ManagerFindAgent(s_focus.focusAgent) ? s_focus.focusAgent : 0;
}

// The old view is told before the new one, so setting the same agent again ends with its focus on.
// The focus point is not changed.
void AvManagerSetFocusAgent(uint32_t agent) {
    const uint32_t old = s_focus.focusAgent;
    if (IAgentView::CChar* view = AvManagerFindChar(old)) view->SetFocus(false);
    if (IAgentView::CChar* view = AvManagerFindChar(agent)) view->SetFocus(true);
    s_focus.focusAgent = agent;
    s_focus.marker = 0;
    // Without the character module the player's agent reads as 0, so agent 0 then counts as the
    // player's own and clears the bit.
    if (agent != AvModCharPlayerGetAgent(AvModMissionGetPlayerId()))
        AvManagerSetState(AV_STATE_NOT_OWN);
    else
        AvManagerClearState(AV_STATE_NOT_OWN);
    AvFocusRefreshReserved();
    // The masks are unchanged, but both views are filtered again now that the new focus is stored.
    if (CAgent* view = ManagerFindAgent(agent)) AvManagerApplyNameTagMasks(view);
    if (CAgent* view = ManagerFindAgent(old)) AvManagerApplyNameTagMasks(view);
}

bool AvManagerSetMarker(uint32_t marker) {
    MapPoint point;
    // Why checked first: the marker comes from the server (message 173); an unknown one leaves the focus.
    if (!AvModCharGetMarker(marker, &point)) {
        LogMsg(LOG_ERROR, "AvManagerSetMarker: marker %u is unknown; the focus stays", marker);
        return false;
    }
    // Kept because focusAgent is zeroed below, and the former focus view still needs its name-tag
    // flags evaluated again.
    const uint32_t old = s_focus.focusAgent;
    if (IAgentView::CChar* view = AvManagerFindChar(old)) view->SetFocus(false);
    AvManagerSetState(AV_STATE_NOT_OWN);
    s_focus.focusAgent = 0;
    s_focus.marker = marker;
    s_focus.focusPoint = {point.x, point.y, MapGetAltitude(point, 0)};
    AvFocusRefreshReserved();
    if (CAgent* view = ManagerFindAgent(old)) AvManagerApplyNameTagMasks(view);
    return true;
}

uint32_t AvManagerGetMarker() {
    return s_focus.marker;
}

MathVec3 AvManagerGetFocusPoint() {
    return s_focus.focusPoint;
}

void AvManagerSetFocusPoint(const MathVec3& point) {
    s_focus.focusPoint = point;
}

// ---- Name-tag masks --------------------------------------------------------------------------------------

void AvManagerSetNameTagMask(uint32_t mask) {
    // An unchanged mask costs no walk. A new mask of 0 clears the flag on every view.
    if (mask == s_focus.nameTagMask) return;
    AvManagerForEach(
        [&](CAgent* view) { view->SetFlags(AV_FLAG_NAME_MASK_A, AvFocusMaskMatches(view, mask)); });
    s_focus.nameTagMask = mask;
}

void AvManagerSetNearNameTagMask(uint32_t mask) {
    if (mask == s_focus.nearNameTagMask) return;
    AvManagerForEach(
        [&](CAgent* view) { view->SetFlags(AV_FLAG_NAME_MASK_B, AvFocusMaskMatches(view, mask)); });
    s_focus.nearNameTagMask = mask;
}

// Uses the stored masks for a single view, for changes that concern that view and not the masks.
void AvManagerApplyNameTagMasks(CAgent* view) {
    view->SetFlags(AV_FLAG_NAME_MASK_A, AvFocusMaskMatches(view, s_focus.nameTagMask));
    view->SetFlags(AV_FLAG_NAME_MASK_B, AvFocusMaskMatches(view, s_focus.nearNameTagMask));
}

// ---- Selection switch ------------------------------------------------------------------------------------

void AvManagerDisableSelection() {
    // Already disabled: a nested call only counts, as the views carry the flag.
    if (s_focus.selection != 0) {
        --s_focus.selection;
        return;
    }
    // Why before the counter drops: the selection clears its targets, which it may only while enabled.
    AvSelectHide(true);
    s_focus.selection = -1;
    AvManagerForEach([](CAgent* view) { view->SetFlags(AV_FLAG_NO_SELECTION, true); });
}

void AvManagerEnableSelection() {
    // Mirrors the disable: the counter is back at 0 and the flags are cleared before the selection
    // is shown again.
    if (++s_focus.selection != 0) return;
    AvManagerForEach([](CAgent* view) { view->SetFlags(AV_FLAG_NO_SELECTION, false); });
    AvSelectHide(false);
}

bool AvManagerSelectionIsEnabled() {
    return s_focus.selection >= 0;
}

// ---- Camera ----------------------------------------------------------------------------------------------

void AvManagerSetCamera(const MathVec3& eye, const MathVec3& target) {
    s_focus.eye = eye;
    MathVec3 direction;
    MathNormalize(&direction, {target.x - eye.x, target.y - eye.y, target.z - eye.z});
    // Normalized a second time because x and y of a unit vector are shorter than 1 unless the view
    // is level. From eye (0, 0, 0) to target (3, 4, 12) the direction is (3/13, 4/13, 12/13) and
    // the 2d direction (0.6, 0.8).
    MathNormalize(&s_focus.direction2d, {direction.x, direction.y});
    s_focus.direction = direction;
}

MathVec3 AvManagerGetCameraEye() {
    return s_focus.eye;
}

MathVec2 AvManagerGetCameraDirection2d() {
    return s_focus.direction2d;
}

MathVec3 AvManagerGetCameraDirection() {
    return s_focus.direction;
}

float AvManagerGetCameraDistance(const MathVec3& point) {
    const float dx = point.x - s_focus.eye.x, dy = point.y - s_focus.eye.y, dz = point.z - s_focus.eye.z;
    return sqrtf(dx * dx + dy * dy + dz * dz);
}
