// AvSelect.cpp: the player's manual and automatic targets, the marks they put on the views, their reports
// to the interface and the game server, the automatic choice by facing, steering and nearness, the rings'
// art and the ground target cursor.
#include "Vq/AgentView/AvSelect.h"

#include "Base/Rtl/Exe/File.h"
#include "Engine/Frame/Frame.h"
#include "Engine/Gr/Gr.h"
#include "Engine/Map/MapQuery.h"
#include "Vq/AgentView/AgentView.h"
#include "Vq/AgentView/AvChar.h"
#include "Vq/AgentView/AvGhost.h"
#include "Vq/AgentView/AvManager.h"
#include "Vq/AgentView/AvMap.h"
#include "Vq/AgentView/AvModules.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"

#include <cmath>

using IAgentView::CAgent;
using IAgentView::CChar;

namespace {

constexpr uint32_t AV_SELECT_TEXTURE_FLAGS = 32;
constexpr uint32_t AV_SELECT_HOSTILE = 3;           // the allegiance of a hostile character
constexpr uint32_t AV_SELECT_NO_RESELECT = 0x10000; // class flag: never reselected by itself
constexpr float AV_SELECT_STICKY_SECONDS = 0.2f;
constexpr float AV_SELECT_STICKY_BONUS = 0.1f; // the current auto target's edge just after a change
constexpr float AV_SELECT_CUE_SECONDS = 0.5f;
constexpr float AV_SELECT_CUE_FACING = 0.25f; // the facing factor that makes steering count
constexpr float AV_SELECT_MIN_STEER_SQ = 0.04f;
constexpr float AV_SELECT_NEAR_RANGE = 200;
constexpr float AV_SELECT_CLOSE = 168;
constexpr float AV_SELECT_FAR = 12499.997f;
constexpr float AV_SELECT_DIRECTION_RANGE_SQ = 1562500; // 1,250 units
constexpr float AV_SELECT_MANUAL_NEAR_SQ = 4700224;     // 2,168 units
constexpr float AV_SELECT_NEARBY_COS = 0.93969f;        // cos 20 degrees
constexpr float AV_SELECT_NEARBY_SPAN = 0.06031f;
constexpr uint32_t AV_SELECT_MASK_BASE = 0x1F800, AV_SELECT_MASK_NEAR = 0x301F800;
constexpr uint32_t AV_SELECT_FILTER_FACING = 0x8, AV_SELECT_FILTER_NEAR_A = 0x680,
                   AV_SELECT_FILTER_NEAR_B = 0x131;
constexpr unsigned AV_SELECT_FEATURE_STEER = 2;

// The module's whole state; an id of 0 means none. autoId is the automatic choice and manualId the
// player's, and both change only through AvSelectSet. pendingId is a character that lost its view
// while it was the manual target and is taken again when the view returns. markedId is a separate
// mark, independent of the two targets.
struct AvSelectState {
    uint32_t autoId = 0, manualId = 0, pendingId = 0, markedId = 0;
    // cueTime may run below zero, as only its sign is read. stickiness is the time left of the
    // current auto target's advantage. elapsedSum gathers the time of updates that made no choice.
    float cueTime = 0, stickiness = 0, elapsedSum = 0;
    int32_t countdown = 0;
    bool steering = false;
    // Length 1 once a direction has been accepted, (0, 0) before that. It keeps the last direction
    // when steering turns false.
    MathVec2 steer = {0, 0};
    bool facingChoice = false, nearestChoice = false, searchNearManual = false;
    uint32_t mode = 0;
    uint32_t targetMask = 0;
    uint32_t savedManual = 0, savedMarked = 0;
    HGrTexture texSelect = nullptr, texSelectDashed = nullptr;
    Ghost* targetCursor = nullptr;
};
AvSelectState s_select;

// The best candidate of a choice so far.
struct AvSelectBest {
    uint32_t id = 0;
    float score = 0;
    float facing = 0; // the winner's aim
};

HGrTexture AvSelectLoadTexture(uint32_t fileId) {
    wchar path[FILE_ID_PATH_CHARS];
    FileIdToPath(fileId, path);
    return GrTextureCreateFromFile(path, AV_SELECT_TEXTURE_FLAGS);
}

// An id of 0 stands for no target and passes.
void AvSelectAssertView(uint32_t agent, const char* text) {
    if (agent && !ManagerFindAgent(agent)) ASSERT_TEXT(text);
}

// A character whose class says it is never reselected by itself (on re-creation or re-enabling).
bool AvSelectNoReselect(uint32_t agent) {
    // When no character is found for the id there is no class to ask, and the answer is false.
    const CChar* view = AvManagerFindChar(agent);
    return view && (AvModCharClassGetData(view->m_classId)[CHAR_DATA_FLAGS] & AV_SELECT_NO_RESELECT);
}

// The auto target counts as secondary only beside a different manual target; without a manual one
// it is itself the shown target. With manual 7 and auto 9 the result is 9, but 0 if 7 is a hostile
// character and the mode is not 1.
uint32_t AvSelectSecondary(uint32_t manualId, uint32_t autoId) {
    if (!manualId || manualId == autoId) return 0;
    const CChar* view = AvManagerFindChar(manualId);
    if (view && view->m_allegiance == AV_SELECT_HOSTILE && s_select.mode != 1) return 0;
    return autoId;
}

// An id without a view is passed over, here and in the two functions below, so an old target may
// be handed in after its view has gone.
void AvSelectHighlight(uint32_t agent, bool on) {
    if (CAgent* view = ManagerFindAgent(agent)) view->SetHighlighted(on);
}

void AvSelectEmphasise(uint32_t agent, bool on) {
    if (CAgent* view = ManagerFindAgent(agent)) view->SetEmphasised(on);
}

void AvSelectMark(uint32_t agent, bool on) {
    if (CAgent* view = ManagerFindAgent(agent)) view->SetTargeted(on);
}

// Unlike AvSelectSetTargeted this does not ask whether selection is enabled.
void AvSelectClearMark() {
    AvSelectMark(s_select.markedId, false);
    s_select.markedId = 0;
}

// The agent must have a view, as the result of the lookup is not tested.
MathVec3 AvSelectOffset(uint32_t agent, const MathVec3& from) {
    const MathVec3& at = ManagerFindAgent(agent)->m_position;
    return {at.x - from.x, at.y - from.y, at.z - from.z};
}

// The facing and the steering choice: D is the camera's horizontal direction or the steer direction.
void AvSelectScoreDirectional(const MathVec2& d, AvSelectBest* best) {
    // The edge fades linearly with the time left: a factor of 1.1 right after a change, 1.05 with
    // 0.1 s left, 1 once it has run out.
    const float bonus = s_select.stickiness > 0
                            ? 1 + AV_SELECT_STICKY_BONUS * s_select.stickiness / AV_SELECT_STICKY_SECONDS
                            : 1;
    const MathVec3 focus = AvManagerGetFocusPoint();
    const uint32_t mask = (s_select.targetMask & AV_SELECT_FILTER_FACING) | AV_SELECT_MASK_BASE;
    // Why the range before the filter: the same views pass both in registry order, and most of a crowded map
    // lies out of range, where the cheap test saves the filter's call.
    AvManagerForEach([&](CAgent* view) {
        const float dx = view->m_position.x - focus.x, dy = view->m_position.y - focus.y;
        const float rSq = dx * dx + dy * dy;
        unsigned priority;
        if (!(rSq <= AV_SELECT_DIRECTION_RANGE_SQ) || !view->Filter(mask, &priority)) return;
        const MathVec3 offset = {dx, dy, 0};
        const float r = sqrtf(rSq);
        // nearness falls from 1 at the focus point to 0 at 168 units and stays 0 beyond. farness
        // falls far more slowly and is still about 0.9 at the 1,250 unit limit, so distant views
        // can compete when aimed at.
        const float nearness = fmaxf(0, (AV_SELECT_CLOSE - r) / AV_SELECT_CLOSE);
        const float farness = fmaxf(0, (AV_SELECT_FAR - r) / AV_SELECT_FAR);
        // Why: an agent right on the focus point has no direction; it counts as beside, not as NaN.
        const float k = r > 0 ? (offset.x * d.x + offset.y * d.y) / r : 0;
        const float lead = (k - 0.5f) * 2;
        // k is the cosine of the angle to d. From 60 degrees outward the aim is 0; inside it rises
        // with the cube, so k = 0.75 gives 0.125 and k = 0.9 gives 0.512.
        const float aim = k <= 0.5f ? 0 : lead * lead * lead;
        // Dividing by 1.2 keeps the score at 1 or below. A view 84 units away with no aim gets
        // (0.15 + 0.5) / 1.2 = 0.54; one at 1,250 units straight ahead gets 0.9 / 1.2 = 0.75. Past
        // 168 units a view without aim scores 0 and cannot win.
        const float score =
            ((1 - (1 - nearness) * (1 - nearness)) * 0.2f + nearness + (farness - nearness) * aim) / 1.2f;
        float threshold = best->score;
        // The current auto target is favoured whichever of the two is visited first. At a bonus of
        // 1.1 and its own score of 0.50, it beats an earlier 0.54, since 0.54 / 1.1 = 0.49; if it
        // came first, a rival needs more than 0.55. When both ids are 0 the threshold is 0 and the
        // factor changes nothing.
        if (view->m_agentId == s_select.autoId) threshold /= bonus;
        if (best->id == s_select.autoId) threshold *= bonus;
        if (threshold < score) {
            best->id = view->m_agentId;
            best->score = score;
            best->facing = aim;
        }
    });
    // An id and a positive score must be set together or not at all.
    if (!best->id != !(best->score > 0)) ASSERT_TEXT("bestId && bestScore");
}

// Adds to the choice held in best: a view wins only by beating the score already there, including
// one from AvSelectScoreDirectional. Distance is three-dimensional, the aim horizontal, and the
// current auto target gets no bonus.
void AvSelectScoreNearby(uint32_t mask, AvSelectBest* best) {
    const MathVec3 focus = AvManagerGetFocusPoint();
    const MathVec2 d = s_select.steer;
    AvManagerForEach([&](CAgent* view) {
        const MathVec3 offset = {view->m_position.x - focus.x, view->m_position.y - focus.y,
                                 view->m_position.z - focus.z};
        const float rSq = offset.x * offset.x + offset.y * offset.y + offset.z * offset.z;
        unsigned priority;
        if (!(rSq <= AV_SELECT_NEAR_RANGE * AV_SELECT_NEAR_RANGE) || !view->Filter(mask, &priority)) return;
        const float r = sqrtf(rSq);
        const float a0 = fmaxf(0, (AV_SELECT_NEAR_RANGE - r) / AV_SELECT_NEAR_RANGE);
        const float a = a0 * a0;
        const float close = 1 - fmaxf(0, (AV_SELECT_CLOSE - r) / AV_SELECT_CLOSE);
        const float b = 1 - close * close;
        const float h = sqrtf(offset.x * offset.x + offset.y * offset.y);
        const float k = h > 0 ? (offset.x * d.x + offset.y * d.y) / h : 0;
        // s is 0 at 20 degrees or more off the steer direction and 1 straight along it.
        const float s = fminf(1, fmaxf(0, (k - AV_SELECT_NEARBY_COS) / AV_SELECT_NEARBY_SPAN));
        const float miss = 1 - s;
        const float aim = 1 - miss * miss * miss * miss * miss;
        // The aim blends from a, the score without aim, to b, the score with full aim. At 84 units
        // a is 0.58 squared, about 0.34, and b is 0.75; about 14 degrees off, s is 0.5, the aim
        // 0.97 and the score about 0.74.
        const float score = a + (b - a) * aim;
        if (score > best->score) {
            best->id = view->m_agentId;
            best->score = score;
            best->facing = aim;
        }
    });
}

// The nearest view within 200 units of the focus point (three-dimensional); the first wins a tie.
uint32_t AvSelectNearest() {
    const MathVec3 focus = AvManagerGetFocusPoint();
    const uint32_t mask = (s_select.targetMask & AV_SELECT_FILTER_NEAR_A) | AV_SELECT_MASK_NEAR;
    uint32_t best = 0;
    float bestSq = AV_SELECT_NEAR_RANGE * AV_SELECT_NEAR_RANGE;
    AvManagerForEach([&](CAgent* view) {
        const MathVec3 offset = AvSelectOffset(view->m_agentId, focus);
        const float rSq = offset.x * offset.x + offset.y * offset.y + offset.z * offset.z;
        unsigned priority;
        // The equality case lets in a view at exactly 200 units, but only while nothing has been
        // found; later views must be strictly nearer.
        if (!(rSq < bestSq || (!best && rSq == bestSq)) || !view->Filter(mask, &priority)) return;
        best = view->m_agentId;
        bestSq = rSq;
    });
    return best;
}

// Facing goes first, along the camera, and the nearest view is used only when facing finds none.
// The manual target is left alone.
void AvSelectChooseMode0() {
    uint32_t candidate = 0;
    if (AvManagerSelectionIsEnabled()) {
        if (s_select.facingChoice) {
            AvSelectBest best;
            AvSelectScoreDirectional(AvManagerGetCameraDirection2d(), &best);
            candidate = best.id;
        }
        if (!candidate && s_select.nearestChoice) candidate = AvSelectNearest();
    }
    // An unchanged choice returns before the stickiness is renewed, so the advantage runs out 0.2
    // s after the last change.
    if (candidate == s_select.autoId) return;
    s_select.stickiness = AV_SELECT_STICKY_SECONDS;
    AvSelectSet(s_select.manualId, candidate);
}

// Whether a manual target with a view lies within 2,168 units of the focus point (horizontally).
bool AvSelectManualNear() {
    if (!s_select.manualId || !ManagerFindAgent(s_select.manualId)) return false;
    const MathVec3 offset = AvSelectOffset(s_select.manualId, AvManagerGetFocusPoint());
    return offset.x * offset.x + offset.y * offset.y < AV_SELECT_MANUAL_NEAR_SQ;
}

void AvSelectChooseMode1(float elapsed) {
    AvSelectBest best;
    // With a manual target nearby the search is skipped unless searchNearManual is set. The
    // candidate then stays 0, which clears the auto target below.
    if (AvManagerSelectionIsEnabled() && (s_select.searchNearManual || !AvSelectManualNear())) {
        if (s_select.facingChoice &&
            s_select.steer.x * s_select.steer.x + s_select.steer.y * s_select.steer.y >=
                AV_SELECT_MIN_STEER_SQ)
            AvSelectScoreDirectional(s_select.steer, &best);
        if (s_select.nearestChoice) {
            AvSelectScoreNearby((s_select.targetMask & AV_SELECT_FILTER_NEAR_A) | AV_SELECT_MASK_NEAR, &best);
            AvSelectScoreNearby((s_select.targetMask & AV_SELECT_FILTER_NEAR_B) | AV_SELECT_MASK_NEAR, &best);
        }
    }
    const uint32_t candidate = best.id;
    // Steering far enough towards another view replaces the manual target itself and leaves no
    // auto target. For a directional winner a facing of 0.25 needs k of about 0.815, roughly 35
    // degrees off.
    const bool steerTakes = AvModClientFeatureIsEnabled(AV_SELECT_FEATURE_STEER) && s_select.steering &&
                            best.facing >= AV_SELECT_CUE_FACING && s_select.manualId && candidate &&
                            candidate != s_select.manualId;
    if (steerTakes) {
        s_select.stickiness = AV_SELECT_STICKY_SECONDS;
        AvSelectSet(candidate, 0);
    } else if (candidate != s_select.autoId) {
        s_select.stickiness = AV_SELECT_STICKY_SECONDS;
        AvSelectSet(s_select.manualId, candidate);
    }
    // This has to come after AvSelectSet, which may change autoId and zero cueTime. While
    // steering, the cue is restarted or ended at once; otherwise it runs down by the time since
    // the last choice.
    if (s_select.steering)
        s_select.cueTime = s_select.autoId && best.facing >= AV_SELECT_CUE_FACING ? AV_SELECT_CUE_SECONDS : 0;
    else
        s_select.cueTime -= elapsed;
}

MathVec3 AvSelectMapPointToPosition(const MapPoint& point) {
    return {point.x, point.y, MapGetAltitude(point, 0)};
}

} // namespace

// ---- Life ------------------------------------------------------------------------------------------------

void AvSelectInit() {
    // Also returns the mode, the filter bits and the options to their defaults, so callers must
    // set them after this.
    s_select = AvSelectState();
    s_select.texSelect = AvSelectLoadTexture(AV_SELECT_TEXTURE);
    s_select.texSelectDashed = AvSelectLoadTexture(AV_SELECT_DASHED_TEXTURE);
    if (!s_select.texSelect || !s_select.texSelectDashed)
        LogMsg(LOG_ERROR,
               "AvSelectInit: ring textures %u and %u not both loaded; rings without one are not drawn",
               AV_SELECT_TEXTURE, AV_SELECT_DASHED_TEXTURE);
}

void AvSelectShutdown() {
    HandleCloseIfValid(s_select.texSelect);
    HandleCloseIfValid(s_select.texSelectDashed);
    // Why: the views still held go after this with the manager; none of them is a target any more, so their
    // removal reports nothing. The cursor ghost goes with the ghosts.
    s_select = AvSelectState();
}

// Art 0 is the dashed ring, spinning; art 1 is the plain ring in two pulsing layers; other values
// give one still ring. The result may be null, which callers have to expect.
HMapOverlay AvSelectArtCreate(float radius, unsigned art) {
    if (!(art < SELECT_ART)) ASSERT_TEXT("art < SELECT_ART");
    // Why: without its picture (not loaded, or the agent view not started) a ring is not drawn at all.
    if (!(art == 0 ? s_select.texSelectDashed : s_select.texSelect)) return nullptr;
    static const float THIRD = 1.0f / 3;
    if (art == 0) {
        const HGrTexture textures[1] = {s_select.texSelectDashed};
        const uint32_t flags[1] = {MAP_OVERLAY_BLEND_ALT | MAP_OVERLAY_SPIN};
        HMapOverlay overlay = MapOverlayCreateRadius(radius, 1, textures, flags);
        const MapOverlayParam params[] = {{0, 6, 0.7853982f}};
        MapOverlaySetParams(overlay, 1, params);
        return overlay;
    }
    if (art == 1) {
        const HGrTexture textures[2] = {s_select.texSelect, s_select.texSelect};
        const uint32_t flags[2] = {MAP_OVERLAY_BLEND_ALT | MAP_OVERLAY_PULSE_SCALE,
                                   MAP_OVERLAY_BLEND_ALT | MAP_OVERLAY_PULSE_SCALE};
        HMapOverlay overlay = MapOverlayCreateRadius(radius, 2, textures, flags);
        const MapOverlayParam params[] = {
            {0, 3, 0.25f}, {0, 5, THIRD}, {1, 3, 0.25f}, {1, 5, THIRD}, {1, 4, 1.5f}};
        // The count must match the entries in the array above.
        MapOverlaySetParams(overlay, 5, params);
        return overlay;
    }
    const HGrTexture textures[1] = {s_select.texSelect};
    const uint32_t flags[1] = {MAP_OVERLAY_BLEND_ALT};
    return MapOverlayCreateRadius(radius, 1, textures, flags);
}

// ---- The two targets -------------------------------------------------------------------------------------

void AvSelectSet(uint32_t manualId, uint32_t autoId) {
    AvSelectAssertView(manualId, "!(manualAgentId && !ManagerFindAgent(manualAgentId))");
    AvSelectAssertView(autoId, "!(autoAgentId && !ManagerFindAgent(autoAgentId))");
    // Done before the enabled test, so naming a manual target drops the pending one even while
    // selection is disabled.
    if (manualId) s_select.pendingId = 0;
    if (!AvManagerSelectionIsEnabled()) return;
    const bool autoChanged = autoId != s_select.autoId, manualChanged = manualId != s_select.manualId;
    if (!autoChanged && !manualChanged) return;

    const uint32_t oldShown = s_select.manualId ? s_select.manualId : s_select.autoId;
    // The manual target takes precedence. Going from auto 5 alone to manual 5 with auto 5 leaves
    // the shown target at 5, so the highlight is not touched, yet the message still goes out with
    // manualChanged set.
    const uint32_t newShown = manualId ? manualId : autoId;
    const bool shownChanged = oldShown != newShown;
    if (shownChanged) {
        AvSelectHighlight(oldShown, false);
        AvSelectHighlight(newShown, true);
    }
    const uint32_t oldSecondary = AvSelectSecondary(s_select.manualId, s_select.autoId);
    const uint32_t newSecondary = AvSelectSecondary(manualId, autoId);
    // The report is sent once, and only if the shown or the secondary target differs. With a
    // hostile manual target in mode 0, a change of the auto target alters neither, so only the
    // broadcast follows.
    if (oldSecondary == newSecondary) {
        if (shownChanged) AvModCharSelectReport(newShown, newSecondary);
    } else {
        s_select.cueTime = 0;
        AvSelectEmphasise(oldSecondary, false);
        AvSelectEmphasise(newSecondary, true);
        AvModCharSelectReport(newShown, newSecondary);
    }
    // Stored after the comparisons that need the old ids and before the broadcast, so receivers
    // that ask for the targets get the new ones.
    s_select.autoId = autoId;
    s_select.manualId = manualId;
    // The message lives on the stack, so a receiver must not keep its address.
    AvMsgSelect msg = {newShown, shownChanged, autoId, autoChanged, manualId, manualChanged};
    FrameBroadcastMsg(AV_MSG_SELECT, (uintptr_t)&msg, nullptr);
}

void AvSelectChangeManual(uint32_t agentId) {
    AvSelectSet(agentId, s_select.autoId);
}

// Moves the separate mark: the old view loses it before the new one gets it, and 0 just removes
// it.
void AvSelectSetTargeted(uint32_t agentId) {
    AvSelectAssertView(agentId, "!(agentId && !ManagerFindAgent(agentId))");
    if (!AvManagerSelectionIsEnabled() || agentId == s_select.markedId) return;
    AvSelectMark(s_select.markedId, false);
    AvSelectMark(agentId, true);
    s_select.markedId = agentId;
}

// Puts the marks back on a view by dropping the agent and setting it again, because AvSelectSet
// does nothing when the ids are unchanged. The agent must have a view. The tests are not
// exclusive, since one agent can be auto, manual and marked at once.
void AvSelectRefreshAgent(uint32_t agentId) {
    if (!agentId) return;
    if (agentId == s_select.autoId) {
        AvSelectSet(s_select.manualId, 0);
        AvSelectSet(s_select.manualId, agentId);
    }
    if (agentId == s_select.manualId) {
        AvSelectSet(0, s_select.autoId);
        AvSelectSet(agentId, s_select.autoId);
    }
    if (agentId == s_select.markedId) {
        AvSelectMark(agentId, false);
        AvSelectMark(agentId, true);
    }
}

void AvSelectOnViewCreated(uint32_t agentId) {
    if (!agentId) ASSERT_TEXT("agentId");
    if (agentId != s_select.pendingId || AvMapGetKind() == MISSION_MAP_OUTPOST || AvSelectNoReselect(agentId))
        return;
    // This also clears pendingId, as a manual target is being set.
    AvSelectSet(agentId, s_select.autoId);
}

void AvSelectOnViewRemoved(uint32_t agentId, bool isCharacter) {
    if (!agentId) return;
    const bool wasManual = agentId == s_select.manualId;
    if (wasManual || agentId == s_select.autoId) {
        // Both roles are dropped in one call. Two calls would pass the removed agent's id once
        // more, and AvSelectSet asserts a view for each id it is given.
        AvSelectSet(wasManual ? 0 : s_select.manualId, agentId == s_select.autoId ? 0 : s_select.autoId);
        // Only a character that was the manual target is remembered for its return.
        if (wasManual && isCharacter) s_select.pendingId = agentId;
    }
    if (agentId == s_select.markedId && AvManagerSelectionIsEnabled()) AvSelectClearMark();
    // Why: ids saved while selection is disabled must not outlive their views (their return asserts a view).
    if (agentId == s_select.savedMarked) s_select.savedMarked = 0;
}

// Hiding must happen while selection is still enabled and showing once it is enabled again,
// because AvSelectSet ignores calls in between. The auto target is not saved; the next automatic
// choice finds one.
void AvSelectHide(bool hide) {
    if (hide) {
        s_select.savedManual = s_select.manualId;
        s_select.savedMarked = s_select.markedId;
        AvSelectSet(0, 0);
        AvSelectClearMark();
        return;
    }
    // On an outpost map the saved ids are dropped without being restored.
    const bool restore = AvMapGetKind() != MISSION_MAP_OUTPOST;
    if (restore && s_select.savedManual && ManagerFindAgent(s_select.savedManual) &&
        !AvSelectNoReselect(s_select.savedManual))
        AvSelectSet(s_select.savedManual, 0);
    if (restore && s_select.savedMarked && ManagerFindAgent(s_select.savedMarked) &&
        !AvSelectNoReselect(s_select.savedMarked))
        AvSelectSetTargeted(s_select.savedMarked);
    s_select.savedManual = s_select.savedMarked = 0;
}

// ---- The automatic choice --------------------------------------------------------------------------------

void AvSelectUpdate(float elapsed) {
    s_select.stickiness = fmaxf(0, s_select.stickiness - elapsed);
    s_select.elapsedSum += elapsed;
    // Chooses on every second update: the first one finds 0 and chooses, which sets 2; the next
    // lowers it to 1 and returns; the one after lowers it to 0 and chooses again.
    if (s_select.countdown) {
        if (s_select.countdown-- != 1) return;
    }
    AvSelectChooseAuto(s_select.elapsedSum);
    s_select.elapsedSum = 0;
    s_select.countdown = 2;
    // Steering holds for one choice only, so AvSelectSetSteering has to be called again before the
    // next.
    s_select.steering = false;
}

void AvSelectChooseAuto(float elapsedSinceLastChoice) {
    if (s_select.mode == 0)
        AvSelectChooseMode0();
    else
        AvSelectChooseMode1(elapsedSinceLastChoice);
}

// Installed as the cursor ghost's endProc. The pointer must be dropped here, or the next
// AvSelectShowTargetCursor would destroy a ghost that has already ended.
void AvSelectTargetCursorEnded(Ghost* ghost) {
    if (ghost != s_select.targetCursor) ASSERT_TEXT("ghost == s_targetCursor");
    s_select.targetCursor = nullptr;
}

// ---- The API's share
// ---------------------------------------------------------------------------------------

uint32_t AvSelectGetTarget() {
    return s_select.manualId ? s_select.manualId : s_select.autoId;
}

uint32_t AvSelectGetAuto() {
    return s_select.autoId;
}

uint32_t AvSelectGetManual() {
    return s_select.manualId;
}

uint32_t AvSelectGetPending() {
    return s_select.pendingId;
}

uint32_t AvSelectGetMarked() {
    return s_select.markedId;
}

// 0 clears the manual target.
void AvSelectSetManual(uint32_t agent) {
    // Why: the game server names this agent (messages 172 and 173); one without a view is no target.
    if (agent && !ManagerFindAgent(agent)) {
        LogMsg(LOG_ERROR, "AvSelectSetManual: agent %u has no view; the target is kept", agent);
        return;
    }
    AvSelectChangeManual(agent);
}

void AvSelectSetTargetedMark(uint32_t agent) {
    AvSelectSetTargeted(agent);
}

bool AvAutoTargetEnabled() {
    return s_select.facingChoice || s_select.nearestChoice;
}

bool AvSelectIsSteerTimerRunning() {
    return s_select.cueTime > 0;
}

void AvSelectSetOption(bool searchNearManual) {
    s_select.searchNearManual = searchNearManual;
}

void AvSelectSetTargetFilter(uint32_t set, uint32_t clear) {
    // A bit in both set and clear ends up set: from 0x88, set 0x1 and clear 0x8 give 0x81. The new
    // bits count from the next choice on.
    s_select.targetMask = set | (s_select.targetMask & ~clear);
}

void AvSelectSetAutoOptionA(bool on) {
    if (on == s_select.facingChoice) return;
    s_select.facingChoice = on;
    // Choosing at once lets a switched-off option drop its target without waiting for an update.
    // The elapsed time of 0 keeps the cue timer from moving.
    AvSelectChooseAuto(0);
}

void AvSelectSetAutoOptionB(bool on) {
    if (on == s_select.nearestChoice) return;
    s_select.nearestChoice = on;
    AvSelectChooseAuto(0);
}

void AvSelectSetSteering(float x, float y) {
    // The shortest accepted length is 0.2: (0.1, 0.1) gives 0.02 and is refused, while (0.3, 0.4)
    // gives 0.25 and is stored as (0.6, 0.8).
    const float lengthSq = x * x + y * y;
    // Why: also false for a NaN direction, which then never steers.
    if (!(lengthSq >= AV_SELECT_MIN_STEER_SQ)) {
        s_select.steering = false;
        return;
    }
    const float length = sqrtf(lengthSq);
    s_select.steer = {x / length, y / length};
    s_select.steering = true;
}

void AvSelectSetAutoTargetMode(uint32_t mode) {
    if (!(mode < AV_AUTO_TARGET_MODES))
        ASSERT_TEXT("mode >= (EAvAutoTargetMode)0 && mode < AV_AUTO_TARGET_MODES");
    s_select.mode = mode;
}

void AvSelectShowTargetCursor(const MapPoint& point) {
    // The old cursor goes first, even when selection is disabled and no new one follows, so there
    // is at most one.
    if (s_select.targetCursor) {
        AvGhostDestroy(s_select.targetCursor);
        s_select.targetCursor = nullptr;
    }
    if (!AvManagerSelectionIsEnabled()) return;
    wchar path[FILE_ID_PATH_CHARS];
    FileIdToPath(AV_TARGET_CURSOR_FILE, path);
    const MathVec3 position = AvSelectMapPointToPosition(point);
    s_select.targetCursor = AvGhostCreateFromFile(path, 0, 0, &position, GHOST_FLAG_MODEL_READY);
    if (!s_select.targetCursor) ASSERT_TEXT("s_targetCursor");
    s_select.targetCursor->endProc = AvSelectTargetCursorEnded;
}
