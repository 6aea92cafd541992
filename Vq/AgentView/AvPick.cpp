// AvPick.cpp: the view under the mouse cursor (the ray through the screen point against the views' shapes,
// then their drawn models) with the hover marks near the ray, and the cycle through targets by keys.
#include "Vq/AgentView/AvPick.h"

#include "Engine/Gr/Gr.h"
#include "Engine/Gr/GrModel.h"
#include "Engine/Map/MapQuery.h"
#include "Vq/AgentView/AgentView.h"
#include "Vq/AgentView/AvManager.h"
#include "Vq/AgentView/AvSelect.h"

#include "Base/Rtl/Assert.h"

#include <cmath>
#include <cstddef>

using IAgentView::CAgent;

namespace {

constexpr float AV_PICK_LIMIT = 5000;    // world units along the ray
constexpr float AV_PICK_NEAR_CUT = 0.9f; // of the distance to the focus view: nearer hits are ignored
constexpr float AV_PICK_NEAR_CUT_NO_FOCUS = 500;
constexpr float AV_PICK_PRIORITY_UNITS = 200; // a priority step weighs as much as this distance
constexpr float AV_PICK_MODEL_MIN = 20;
constexpr float AV_PICK_HOVER_ENTER = 0.025f, AV_PICK_HOVER_STAY = 0.125f;
constexpr float AV_PICK_MODEL_SLOPE = 0.01f;
constexpr float AV_CYCLE_TWO_PI = 6.2831853f, AV_CYCLE_PI = 3.14159265f;
constexpr float AV_CYCLE_ANGLE_WEIGHT = 10 / AV_CYCLE_PI; // a half turn weighs as much as 10 units
constexpr float AV_CYCLE_PRIORITY_UNITS = 750;
constexpr float AV_CYCLE_MAX_SCORE = 4500;

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof" // the link lives in a plain base of the view
typedef LIST_DECLARE(AvAgentLinks, m_selectLink) AvCycleList;
#pragma GCC diagnostic pop

struct AvTargetCycle {
    CAgent* current = nullptr;
    uint32_t mask = 0;
    float originX = 0, originY = 0;
    float originFacing = 0; // in [0, 2 pi)
    AvCycleList visited;
};

struct AvPickState {
    TArray<CAgent*> hover; // the views carrying AV_FLAG_HOVER
    AvTargetCycle cycle;
};
AvPickState s_pick;

float AvPickLength(const MathVec3& v) {
    return sqrtf(v.x * v.x + v.y * v.y + v.z * v.z);
}

float AvCycleWrapAngle(float angle) {
    angle = fmodf(angle, AV_CYCLE_TWO_PI);
    return angle < 0 ? angle + AV_CYCLE_TWO_PI : angle;
}

CAgent* AvCycleView(AvAgentLinks* links) {
    return links ? CAgent::FromLinks(links) : nullptr;
}

// The first visited view after (or before) from that still scores; the views passed over that no longer
// score leave the visited list.
CAgent* AvCycleNextScoring(CAgent* from, bool forward) {
    AvCycleList& list = s_pick.cycle.visited;
    AvAgentLinks* at = forward ? list.Next(from) : list.Prev(from);
    while (at) {
        CAgent* view = AvCycleView(at);
        float score;
        if (AvTargetCycleScore(view, s_pick.cycle.mask, &score)) return view;
        AvAgentLinks* next = forward ? list.Next(at) : list.Prev(at);
        list.Unlink(at);
        at = next;
    }
    return nullptr;
}

// The first visited view walking from one end that still scores; those passed over that no longer score
// leave the list.
CAgent* AvCycleFirstScoring(bool fromHead) {
    AvCycleList& list = s_pick.cycle.visited;
    for (AvAgentLinks* at = fromHead ? list.Head() : list.Tail(); at;) {
        CAgent* view = AvCycleView(at);
        float score;
        if (AvTargetCycleScore(view, s_pick.cycle.mask, &score)) return view;
        AvAgentLinks* next = fromHead ? list.Next(at) : list.Prev(at);
        list.Unlink(at);
        at = next;
    }
    return nullptr;
}

void AvCycleRestart(uint32_t mask) {
    s_pick.cycle.current = nullptr;
    s_pick.cycle.visited.UnlinkAll();
    s_pick.cycle.mask = mask;
}

// Every operation starts here: a new mask restarts the cycle; the origin is the focus view, and without
// one the operation gives none.
bool AvCycleBegin(uint32_t mask) {
    if (mask != s_pick.cycle.mask) AvCycleRestart(mask);
    CAgent* origin = ManagerFindAgent(AvManagerGetFocusAgent());
    if (!origin) return false;
    s_pick.cycle.originX = origin->m_position.x;
    s_pick.cycle.originY = origin->m_position.y;
    s_pick.cycle.originFacing = AvCycleWrapAngle(origin->m_facingAngle);
    return true;
}

CAgent* AvCycleTake(CAgent* view, bool atHead) {
    if (atHead)
        s_pick.cycle.visited.LinkHead(view);
    else
        s_pick.cycle.visited.LinkTail(view);
    s_pick.cycle.current = view;
    return view;
}

// The unvisited view with the lowest (or highest) score; among equal scores the earlier one in registry
// order when keepFirst, else the later one.
CAgent* AvCycleBestUnvisited(bool lowest, bool keepFirst) {
    CAgent* best = nullptr;
    float bestScore = 0;
    AvManagerForEach([&](CAgent* view) {
        float score;
        if (view->m_selectLink.IsLinked() || !AvTargetCycleScore(view, s_pick.cycle.mask, &score)) return;
        const bool better =
            !best || (lowest ? score < bestScore : score > bestScore) || (!keepFirst && score == bestScore);
        if (better) {
            best = view;
            bestScore = score;
        }
    });
    return best;
}

// Screen x of a view, false when it lies behind the camera.
bool AvCycleScreenX(const CAgent* view, float* x, float* y) {
    const MathVec3 eye = AvManagerGetCameraEye(), direction = AvManagerGetCameraDirection();
    const MathVec3 d = {view->m_position.x - eye.x, view->m_position.y - eye.y, view->m_position.z - eye.z};
    if (!(d.x * direction.x + d.y * direction.y + d.z * direction.z > 0)) return false;
    float screen[2];
    GrTransformProjectPoint(screen, &view->m_position);
    *x = screen[0];
    *y = screen[1];
    return true;
}

void AvPickHoverUpkeep(uint32_t mask, const MathVec3& origin, const MathVec3& direction, float limit) {
    const bool enabled = AvManagerSelectionIsEnabled() && !AvManagerTestState(AV_STATE_NO_HOVER);
    for (unsigned i = 0; i < s_pick.hover.Count(); ++i) {
        CAgent* view = s_pick.hover[i];
        unsigned priority;
        // Why: also cleared while hovering is suppressed, else the view would keep the mark outside the list
        // and no clear would reach it.
        const bool stays = enabled && AvManagerIsVisible(view) && view->Filter(mask, &priority) &&
                           view->ShapeTest(origin, direction, limit, AV_PICK_HOVER_STAY);
        if (!stays) view->SetFlags(AV_FLAG_HOVER, false);
    }
    s_pick.hover.Trim(0);
}

} // namespace

// ---- Picking ---------------------------------------------------------------------------------------------

CAgent* AvManagerPickAgent(uint32_t mask, MathVec2 screen) {
    MathVec3 nearPoint, farPoint;
    GrTransformUnproject(&nearPoint, screen.x, screen.y, 0);
    GrTransformUnproject(&farPoint, screen.x, screen.y, 1);
    MathVec3 direction;
    MathNormalize(&direction, {farPoint.x - nearPoint.x, farPoint.y - nearPoint.y, farPoint.z - nearPoint.z});
    // Why: a degenerate camera (eye on the far plane, a non-finite matrix) gives no ray to test.
    if (!std::isfinite(direction.x) || !std::isfinite(direction.y) || !std::isfinite(direction.z) ||
        !(AvPickLength(direction) > 0.5f))
        return nullptr;

    float limit = AV_PICK_LIMIT;
    MathVec3 ground;
    uint32_t plane;
    if (MapIntersectRay(nearPoint, direction, &ground, &plane)) {
        const float distance =
            AvPickLength({ground.x - nearPoint.x, ground.y - nearPoint.y, ground.z - nearPoint.z});
        if (distance < limit) limit = distance;
    }
    float nearCut = AV_PICK_NEAR_CUT_NO_FOCUS;
    if (const CAgent* focus = ManagerFindAgent(AvManagerGetFocusAgent()))
        nearCut = AV_PICK_NEAR_CUT *
                  AvPickLength({focus->m_position.x - nearPoint.x, focus->m_position.y - nearPoint.y,
                                focus->m_position.z - nearPoint.z});

    AvPickHoverUpkeep(mask, nearPoint, direction, limit);
    const bool hovering = AvManagerSelectionIsEnabled() && !AvManagerTestState(AV_STATE_NO_HOVER);
    CAgent *hitCandidate = nullptr, *modelCandidate = nullptr;
    float bestHit = limit, bestModel = limit;
    AvManagerForEach([&](CAgent* view) {
        unsigned priority;
        if (!AvManagerIsVisible(view) || !view->Filter(mask, &priority)) return;
        if (hovering) {
            if (view->m_flags & AV_FLAG_HOVER) {
                s_pick.hover.Add(view);
            } else if (view->ShapeTest(nearPoint, direction, limit, AV_PICK_HOVER_ENTER)) {
                s_pick.hover.Add(view);
                view->SetFlags(AV_FLAG_HOVER, true);
            }
        }
        const float weight = AV_PICK_PRIORITY_UNITS * (float)priority;
        float hit = bestHit;
        if (view->HitTest(nearPoint, direction, &hit)) {
            const float d = fminf(weight + hit, limit);
            if (d > nearCut && d <= bestHit) {
                hitCandidate = view;
                bestHit = d;
            }
            return;
        }
        if (hitCandidate || !view->m_opacity || !(view->m_flags & AV_FLAG_ANIMATED)) return;
        float modelHit = limit;
        bool touched = false;
        for (unsigned i = 0; i < view->m_modelCount; ++i) {
            HGrModel model = AvManagerGetFrameModel(view->m_modelFirst + i);
            if (model &&
                GrModelIntersectRay(model, &nearPoint, &direction, AV_PICK_MODEL_SLOPE, &modelHit, 0))
                touched = true;
        }
        if (!touched) return;
        const float d = fminf(weight + modelHit, limit);
        if (d > AV_PICK_MODEL_MIN && d <= bestModel) {
            modelCandidate = view;
            bestModel = d;
        }
    });
    return hitCandidate ? hitCandidate : modelCandidate;
}

void AvManagerClearHover() {
    for (unsigned i = 0; i < s_pick.hover.Count(); ++i) s_pick.hover[i]->SetFlags(AV_FLAG_HOVER, false);
    s_pick.hover.Trim(0);
}

void AvManagerHoverRemove(CAgent* view) {
    TArray<CAgent*>& hover = s_pick.hover;
    for (unsigned i = 0; i < hover.Count(); ++i)
        if (hover[i] == view) {
            hover[i] = hover[hover.Count() - 1];
            hover.Trim(hover.Count() - 1);
            return;
        }
}

// ---- Target cycle ----------------------------------------------------------------------------------------

bool AvTargetCycleScore(CAgent* view, uint32_t mask, float* score) {
    unsigned priority;
    if (!view->Filter(mask, &priority)) return false;
    const AvTargetCycle& cycle = s_pick.cycle;
    const float dx = view->m_position.x - cycle.originX, dy = view->m_position.y - cycle.originY;
    const float angle = AvCycleWrapAngle(atan2f(dy, dx));
    float a = AvCycleWrapAngle(cycle.originFacing - angle);
    if (a > AV_CYCLE_PI) a = AV_CYCLE_TWO_PI - a;
    *score = a * AV_CYCLE_ANGLE_WEIGHT + sqrtf(dx * dx + dy * dy) + AV_CYCLE_PRIORITY_UNITS * (float)priority;
    // Why: a NaN position (never expected) must not count as a near target.
    return *score <= AV_CYCLE_MAX_SCORE;
}

CAgent* AvTargetCycleNearest(uint32_t mask) {
    AvCycleRestart(mask);
    if (!AvCycleBegin(mask)) return nullptr;
    CAgent* best = AvCycleBestUnvisited(true, true);
    return best ? AvCycleTake(best, false) : nullptr;
}

CAgent* AvTargetCycleNext(uint32_t mask) {
    if (!AvCycleBegin(mask)) return nullptr;
    AvTargetCycle& cycle = s_pick.cycle;
    if (cycle.current) {
        if (CAgent* next = AvCycleNextScoring(cycle.current, true)) return cycle.current = next;
    }
    if (CAgent* best = AvCycleBestUnvisited(true, false)) return AvCycleTake(best, false);
    if (CAgent* first = AvCycleFirstScoring(true)) return AvCycleTake(first, false);
    cycle.current = nullptr;
    return nullptr;
}

CAgent* AvTargetCyclePrevious(uint32_t mask) {
    if (!AvCycleBegin(mask)) return nullptr;
    AvTargetCycle& cycle = s_pick.cycle;
    if (cycle.current) {
        if (CAgent* previous = AvCycleNextScoring(cycle.current, false)) return cycle.current = previous;
    }
    if (CAgent* best = AvCycleBestUnvisited(false, false)) return AvCycleTake(best, true);
    if (CAgent* last = AvCycleFirstScoring(false)) return AvCycleTake(last, true);
    cycle.current = nullptr;
    return nullptr;
}

CAgent* AvTargetCycleSideways(uint32_t mask, bool right) {
    if (!AvCycleBegin(mask)) return nullptr;
    AvTargetCycle& cycle = s_pick.cycle;
    float currentX = 0, y;
    if (cycle.current && !AvCycleScreenX(cycle.current, &currentX, &y)) currentX = 0;
    const float s = right ? 1.0f : -1.0f;
    CAgent *nearest = nullptr, *wrap = nullptr;
    float nearestStep = 0, wrapStep = 0;
    AvManagerForEach([&](CAgent* view) {
        float score, x;
        if (view == cycle.current || !AvTargetCycleScore(view, cycle.mask, &score)) return;
        if (!AvCycleScreenX(view, &x, &y) || !(fabsf(x) <= 1 && fabsf(y) <= 1)) return;
        const float step = s * (x - currentX);
        if (step > 0) {
            if (!nearest || step < nearestStep) {
                nearest = view;
                nearestStep = step;
            }
        } else if (!wrap || step < wrapStep) {
            wrap = view; // farthest the other way
            wrapStep = step;
        }
    });
    CAgent* winner = nearest ? nearest : wrap;
    if (!winner) return cycle.current;
    return AvCycleTake(winner, false);
}

void AvTargetCycleRemove(CAgent* view) {
    if (!view->m_selectLink.IsLinked()) ASSERT_TEXT("agent->m_selectLink.IsLinked()");
    AvTargetCycle& cycle = s_pick.cycle;
    if (cycle.current == view) {
        // Why: the origin must be current for the scores; without a focus view nothing scores.
        CAgent* next = nullptr;
        if (AvCycleBegin(cycle.mask)) {
            next = AvCycleNextScoring(view, true);
            if (!next) next = AvCycleNextScoring(view, false);
        }
        cycle.current = next;
    }
    cycle.visited.Unlink(view);
}

void AvTargetCycleReset() {
    AvCycleRestart(0);
}

void AvPickReset() {
    AvManagerClearHover();
    AvTargetCycleReset();
}

// ---- The API's share
// ---------------------------------------------------------------------------------------

namespace {

uint32_t AvPickTakeManual(CAgent* view) {
    const uint32_t agent = view ? view->m_agentId : 0;
    AvSelectChangeManual(agent);
    return agent;
}

} // namespace

uint32_t AvPickAgent(uint32_t mask, MathVec2 screen) {
    CAgent* view = AvManagerPickAgent(mask, screen);
    return view ? view->m_agentId : 0;
}

void AvClearHover() {
    AvManagerClearHover();
}

void AvSelectSetHover(uint32_t agent) {
    AvManagerClearHover();
    CAgent* view = agent ? ManagerFindAgent(agent) : nullptr;
    if (!view || !AvManagerSelectionIsEnabled() || AvManagerTestState(AV_STATE_NO_HOVER)) return;
    s_pick.hover.Add(view);
    view->SetFlags(AV_FLAG_HOVER, true);
}

uint32_t AvTargetNearest(uint32_t mask) {
    return AvPickTakeManual(AvTargetCycleNearest(mask));
}

uint32_t AvTargetNext(uint32_t mask) {
    return AvPickTakeManual(AvTargetCycleNext(mask));
}

uint32_t AvTargetPrevious(uint32_t mask) {
    return AvPickTakeManual(AvTargetCyclePrevious(mask));
}

uint32_t AvTargetRight(uint32_t mask) {
    return AvPickTakeManual(AvTargetCycleSideways(mask, true));
}

uint32_t AvTargetLeft(uint32_t mask) {
    return AvPickTakeManual(AvTargetCycleSideways(mask, false));
}

void AvTargetClear() {
    AvTargetCycleReset();
    AvSelectSet(0, 0);
}
