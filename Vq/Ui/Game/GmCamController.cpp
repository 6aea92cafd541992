// GmCamController.cpp: the controllers that follow the player's character (follow, death, walk, behind, trail,
// pair), their shared steps (look-at point, distance limits, lock-on, first person), the default look and
// zoom, and the recording stand-ins of the cut-scene, free, observe and crowd cameras.
#include "Vq/Ui/Game/GmCamController.h"

#include "Base/Rtl/Log.h"
#include "Vq/Ui/Game/GmCamLocal.h"
#include "Vq/Ui/Game/GmCamState.h"

#include <cmath>

namespace {

constexpr uint32_t GM_CAM_SKILL_WIDE = 2504;   // a wide view ahead of the character
constexpr uint32_t GM_CAM_SKILL_RAISED = 3401; // the look-at point raised
constexpr float GM_CAM_ZOOM_STEP = 93.75f;
constexpr float GM_CAM_LOOK_SCALE = -0.0013962634f;
constexpr float GM_CAM_FACING_MATCH = 0.017453292f; // 1 degree
constexpr uint32_t GM_CAM_PAIR_TOKEN = 0x6E6F6E63;
constexpr float GM_CAM_PAIR_TURN = -0.20071286f;

// Effect-2504 values, the pair distances.
constexpr float GM_CAM_WIDE_MAX = 550, GM_CAM_WIDE_MIN = 400, GM_CAM_WIDE_HEIGHT = -180, GM_CAM_WIDE_LEAD = 150;
constexpr float GM_CAM_RAISED_HEIGHT = -80;
constexpr float GM_CAM_PAIR_MIN = 600, GM_CAM_PAIR_MAX = 800;

bool s_gmCamFirstPerson = false;
float s_gmCamFirstPersonZoomOut = 0;
unsigned s_gmCamStandInCounts[10];

const GmCamWorld& GmCamCtlWorld() {
    return GmCamGetWorld();
}

bool GmCamAgentOk(uint32_t agent) {
    return agent && GmCamCtlWorld().agentValid(agent);
}

float GmCamYawOf(MathVec2 v) {
    return std::atan2(v.y, v.x);
}

// The yaw from the smoothed eye to the smoothed target; a component that is not a number counts as -inf.
float GmCamViewYaw(const GmCamState& state) {
    float dx = state.target.current.x - state.eye.current.x, dy = state.target.current.y - state.eye.current.y;
    if (std::isnan(dx)) dx = -INFINITY;
    if (std::isnan(dy)) dy = -INFINITY;
    return std::atan2(dy, dx);
}

// The look-at point of the character; heightShare 0.33 or 0.92 of its height above its feet.
MathVec3 GmCamCharacterPoint(uint32_t agent, bool wide, bool raised, bool followRule) {
    MathVec3 p = GmCamCtlWorld().agentPosition(agent);
    if (wide) {
        const MathVec2 f = GmCamCtlWorld().agentFacing(agent);
        p.x += GM_CAM_WIDE_LEAD * f.x;
        p.y += GM_CAM_WIDE_LEAD * f.y;
        p.z += GM_CAM_WIDE_HEIGHT;
    } else if (raised) {
        p.z += GM_CAM_RAISED_HEIGHT;
    } else {
        const float share = followRule && (GmCamCtlWorld().agentCharFlags(agent) & 0x2000) ? 0.33f : 0.92f;
        p.z -= share * GmCamCtlWorld().agentHeight(agent);
    }
    return p;
}

void GmCamLimitsFor(GmCamState* state, bool wide) {
    if (wide) {
        state->distanceMax = GM_CAM_WIDE_MAX;
        state->distanceMin = GM_CAM_WIDE_MIN;
    } else {
        state->distanceMax = 900;
        state->distanceMin = 25;
    }
}

void GmCamApplyLimits(GmCamState* state, bool wide) {
    if (s_gmCamFirstPerson) {
        state->distanceMin = 1;
        state->distanceMax = 2;
    } else {
        GmCamLimitsFor(state, wide);
    }
}

bool GmCamLockOn(GmCamState* state, uint32_t followed, uint32_t target, float* tension) {
    // Why: the locked agent may have left the world since the lock was set; its position would assert.
    if (!GmCamAgentOk(followed) || !GmCamAgentOk(target)) return false;
    const MathVec3 a = GmCamCtlWorld().agentPosition(followed), b = GmCamCtlWorld().agentPosition(target);
    GmCamStateSetYawTarget(state, std::atan2(b.y - a.y, b.x - a.x));
    GmCamStateUnwrapYaw(state);
    *tension = 3;
    return true;
}

bool GmCamFacingMatches(const GmCamState& state) {
    const MathVec2 facing = GmCamCtlWorld().charFacing();
    const float diff = GmCamWrapAngle(state.yawTarget - GmCamYawOf(facing));
    return std::fabs(diff) <= GM_CAM_FACING_MATCH;
}

bool GmCamWalkedLast(const GmCamState& state) {
    return state.sinceWalk < state.sinceLook && state.sinceWalk < state.sinceHint;
}

void GmCamTurnCharacter(const GmCamState& state) {
    GmCamCtlWorld().charSetFacingDir({std::cos(state.yawTarget), std::sin(state.yawTarget)});
}

// Creation of the persisting controllers: the yaw and distance the previous one left.
void GmCamStartPersisting(GmCamState* state) {
    state->flags |= GM_CAM_FLAG_PERSIST;
    state->yawTarget = state->persistentYaw;
    state->distanceTarget = state->persistentDistance;
    GmCamStateUnwrapYaw(state);
}

void GmCamSlowZoomIn(GmCamState* state, float dt) {
    if (state->sinceSelect >= 60 && state->sinceHint >= 60 && state->sinceZoom == INFINITY &&
        state->distanceTarget > 275) {
        const float step = -5 * dt, rest = 275 - state->distanceTarget;
        GmCamStateZoomBy(state, step > rest ? step : rest, false);
    }
}

void GmCamLeaveTowardsView(GmCamState* state, bool wide) {
    const float yaw = GmCamViewYaw(*state);
    GmCamStateSetYawTarget(state, yaw);
    state->yaw = yaw;
    GmCamLimitsFor(state, wide);
}

// The 2504 and 3401 effects that the follow-style controllers watch.
struct GmCamEffectFlags {
    bool wide = false, raised = false;
    void Set(uint32_t skill, bool on) {
        if (skill == GM_CAM_SKILL_WIDE) wide = on;
        if (skill == GM_CAM_SKILL_RAISED) raised = on;
    }
};

// First person ends after more than two zoom-out steps; the accumulated steps drain at 0.5 a second.
template <typename T> void GmCamFirstPersonUpkeep(T* controller, GmCamState* state, float dt, bool wide) {
    if (!s_gmCamFirstPerson) return;
    if (s_gmCamFirstPersonZoomOut > 2) {
        s_gmCamFirstPerson = false;
        s_gmCamFirstPersonZoomOut = 0;
        // Why: the first-person limits (1 to 2) still hold here and would swallow the step back out.
        GmCamLimitsFor(state, wide);
        controller->Zoom(state, -1);
    } else if (s_gmCamFirstPersonZoomOut > 0) {
        s_gmCamFirstPersonZoomOut -= 0.5f * dt;
        if (s_gmCamFirstPersonZoomOut < 0) s_gmCamFirstPersonZoomOut = 0;
    }
}

class GmCamFollowController final : public GmCamController {
public:
    GmCamFollowController(GmCamState* state, uint32_t target) : m_target(target) {
        GmCamStartPersisting(state);
        const MathVec2 facing = GmCamCtlWorld().charFacing();
        // Why: without a controlled character the facing is (0, 0), which names no direction.
        if (state->sinceLook >= 0.25f && state->sinceReset >= 0.25f && (facing.x != 0 || facing.y != 0)) {
            GmCamStateSetYawTarget(state, GmCamYawOf(facing));
            GmCamStateUnwrapYaw(state);
        }
    }
    bool Update(GmCamState* state, float dt, uint32_t agent) override {
        if (!GmCamAgentOk(agent)) return false;
        GmCamFirstPersonUpkeep(this, state, dt, m_effects.wide);
        const MathVec3 point = GmCamCharacterPoint(agent, m_effects.wide, m_effects.raised, true);
        const MathVec2 facing = GmCamCtlWorld().agentFacing(agent);
        float rate = 6;
        if (!GmCamLockOn(state, agent, m_target, &rate)) {
            if (GmCamWalkedLast(*state)) {
                m_hold = m_hold || GmCamFacingMatches(*state);
                if (m_hold) {
                    GmCamCtlWorld().charSetFacingDir(facing);
                    if (GmCamCtlWorld().charRecentMove()) GmCamStateFace(state, facing);
                }
            } else {
                m_hold = GmCamFacingMatches(*state);
            }
            if (GmCamCtlWorld().featureEnabled(0)) GmCamStateFace(state, facing); // "CameraFollowsPlayer"
        }
        GmCamApplyLimits(state, m_effects.wide);
        GmCamStateOrbit(state, dt, rate, point, facing, GmCamGetFov());
        return true;
    }
    void EffectAdded(uint32_t skill) override { m_effects.Set(skill, true); }
    void EffectRemoved(uint32_t skill) override { m_effects.Set(skill, false); }
    void Leave(GmCamState* state) override { GmCamLimitsFor(state, m_effects.wide); }
    void Look(GmCamState* state, uint32_t flags, MathVec2 delta) override {
        GmCamController::Look(state, flags, delta);
        if (!(state->flags & GM_CAM_FLAG_CAMERA_ONLY_LOOK)) GmCamTurnCharacter(*state);
    }
    void Zoom(GmCamState* state, float amount) override {
        if (s_gmCamFirstPerson) {
            if (amount < 0) s_gmCamFirstPersonZoomOut += -amount;
            return;
        }
        GmCamController::Zoom(state, amount);
        GmCamTurnCharacter(*state);
        if (state->distanceTarget == 25) s_gmCamFirstPerson = true;
    }

private:
    uint32_t m_target;
    GmCamEffectFlags m_effects;
    bool m_hold = false;
};

class GmCamDeathController final : public GmCamController {
public:
    GmCamDeathController(GmCamState* state, uint32_t followed) {
        const float d = GmCamYawOf(GmCamCtlWorld().agentFacing(followed));
        float c = GmCamViewYaw(*state);
        if (!std::isfinite(c)) c = d; // no view yet
        m_sign = (c < d) == (std::fabs(d - c) < GM_CAM_PI) ? 1.0f : -1.0f;
        state->distanceMin = 150;
        state->pitchNear = 0.2617994f;
        state->pitchFar = 0.7853982f;
        state->pitchMode = 0;
        state->distanceNear = 150;
        state->distanceFar = 700;
        state->flags &= ~GM_CAM_FLAG_PERSIST;
        state->heightOffsetTarget = 0;
        state->yawTarget = c;
        state->distanceTarget = 700;
        GmCamStateUnwrapYaw(state);
    }
    bool Update(GmCamState* state, float dt, uint32_t agent) override {
        if (!GmCamAgentOk(agent)) return false;
        if (m_orbiting != 0) GmCamStateTurnBy(state, m_sign * 0.04f * dt, false);
        const bool dead = GmCamCtlWorld().agentHealthStatus(agent) & 0x10;
        const float wanted = dead ? 0 : -0.92f * GmCamCtlWorld().agentHeight(agent);
        const float step = 100 * dt;
        if (m_height < wanted)
            m_height = wanted - m_height > step ? m_height + step : wanted;
        else if (m_height > wanted)
            m_height = m_height - wanted > step ? m_height - step : wanted;
        state->heightOffsetTarget = m_height;
        GmCamStateOrbit(state, dt, 0.2f, GmCamCtlWorld().agentPosition(agent), GmCamCtlWorld().agentFacing(agent), GmCamGetFov());
        return true;
    }
    void Leave(GmCamState* state) override { state->distanceMin = 25; }
    void Look(GmCamState* state, uint32_t flags, MathVec2 delta) override {
        StopOrbit(state);
        GmCamController::Look(state, flags, delta);
    }
    void Zoom(GmCamState* state, float amount) override {
        StopOrbit(state);
        GmCamController::Zoom(state, amount);
    }

private:
    void StopOrbit(GmCamState* state) {
        m_orbiting = 0;
        if (state->pitchMode == 0) state->pitchMode = 1;
    }
    float m_sign = 1;
    float m_orbiting = 1;
    float m_height = 0;
};

class GmCamWalkController final : public GmCamController {
public:
    GmCamWalkController(GmCamState* state, uint32_t target) : m_target(target) {
        GmCamStartPersisting(state);
        m_hold = StickTest(*state);
    }
    bool Update(GmCamState* state, float dt, uint32_t agent) override {
        if (!GmCamAgentOk(agent)) return false;
        const MathVec3 point = GmCamCharacterPoint(agent, m_effects.wide, m_effects.raised, false);
        const MathVec2 facing = GmCamCtlWorld().agentFacing(agent);
        float rate = 0.7f;
        if (!GmCamLockOn(state, agent, m_target, &rate)) {
            const bool test = StickTest(*state);
            if (test) {
                if (!m_hold) { // freeze the view direction the player sees
                    const float yaw = GmCamViewYaw(*state);
                    GmCamStateSetYawTarget(state, yaw);
                    state->yaw = yaw;
                }
                rate = 8;
            } else {
                GmCamStateFace(state, facing);
            }
            m_hold = test;
        }
        GmCamApplyLimits(state, m_effects.wide);
        GmCamStateOrbit(state, dt, rate, point, facing, GmCamGetFov());
        return true;
    }
    void EffectAdded(uint32_t skill) override { m_effects.Set(skill, true); }
    void EffectRemoved(uint32_t skill) override { m_effects.Set(skill, false); }
    void Leave(GmCamState* state) override { GmCamLeaveTowardsView(state, m_effects.wide); }
    void Stick(MathVec2 stick) override {
        MathNormalize(&stick);
        m_stick = stick;
    }
    void Look(GmCamState* state, uint32_t, MathVec2 delta) override {
        if (m_target) return;
        const float s = GM_CAM_LOOK_SCALE * GmCamGetLookSensitivity();
        GmCamStateTurnBy(state, delta.x * s, false);
        GmCamStatePitchBy(state, delta.y * s, false);
    }
    void Zoom(GmCamState*, float) override {}

private:
    bool StickTest(const GmCamState& state) const {
        return state.sinceLook < 1 || state.sinceReset < 1 || m_stick.y < m_lower || m_stick.y > m_upper;
    }
    GmCamEffectFlags m_effects;
    uint32_t m_target;
    bool m_hold = false;
    float m_upper = 0.9659258f;  // cos 15 degrees
    float m_lower = -0.8660254f; // -cos 30 degrees
    MathVec2 m_stick = {0, 0};
};

class GmCamBehindController final : public GmCamController {
public:
    explicit GmCamBehindController(GmCamState* state) { GmCamStartPersisting(state); }
    bool Update(GmCamState* state, float dt, uint32_t agent) override {
        if (!GmCamAgentOk(agent)) return false;
        GmCamFirstPersonUpkeep(this, state, dt, m_effects.wide);
        const MathVec3 point = GmCamCharacterPoint(agent, m_effects.wide, m_effects.raised, false);
        if (state->sinceLook >= 0.25f && state->sinceReset >= 0.25f &&
            !(state->flags & GM_CAM_FLAG_CAMERA_ONLY_LOOK)) {
            const MathVec2 facing = GmCamCtlWorld().charFacing();
            if (facing.x != 0 || facing.y != 0) GmCamStateFace(state, facing);
        }
        GmCamSlowZoomIn(state, dt);
        GmCamApplyLimits(state, m_effects.wide);
        GmCamStateOrbit(state, dt, 8, point, GmCamCtlWorld().agentFacing(agent), GmCamGetFov());
        return true;
    }
    void EffectAdded(uint32_t skill) override { m_effects.Set(skill, true); }
    void EffectRemoved(uint32_t skill) override { m_effects.Set(skill, false); }
    void Leave(GmCamState* state) override { GmCamLimitsFor(state, m_effects.wide); }
    void Look(GmCamState* state, uint32_t flags, MathVec2 delta) override {
        GmCamController::Look(state, flags, delta);
        if (!(state->flags & GM_CAM_FLAG_CAMERA_ONLY_LOOK)) GmCamTurnCharacter(*state);
    }
    void Zoom(GmCamState* state, float amount) override {
        if (!s_gmCamFirstPerson)
            GmCamController::Zoom(state, amount);
        else if (amount < 0)
            s_gmCamFirstPersonZoomOut += -amount;
    }

private:
    GmCamEffectFlags m_effects;
};

class GmCamTrailController final : public GmCamController {
public:
    explicit GmCamTrailController(GmCamState* state) { GmCamStartPersisting(state); }
    bool Update(GmCamState* state, float dt, uint32_t agent) override {
        if (!GmCamAgentOk(agent)) return false;
        const MathVec3 point = GmCamCharacterPoint(agent, m_effects.wide, m_effects.raised, false);
        const MathVec2 facing = GmCamCtlWorld().agentFacing(agent);
        if (state->sinceLook >= 0.25f && state->sinceReset >= 0.25f) GmCamStateFace(state, facing);
        GmCamSlowZoomIn(state, dt);
        GmCamApplyLimits(state, m_effects.wide);
        GmCamStateOrbit(state, dt, 0.8f, point, facing, GmCamGetFov());
        return true;
    }
    void EffectAdded(uint32_t skill) override { m_effects.Set(skill, true); }
    void EffectRemoved(uint32_t skill) override { m_effects.Set(skill, false); }
    void Leave(GmCamState* state) override { GmCamLeaveTowardsView(state, m_effects.wide); }
    void Look(GmCamState*, uint32_t, MathVec2) override {}
    void Zoom(GmCamState*, float) override {}

private:
    GmCamEffectFlags m_effects;
};

class GmCamPairController final : public GmCamController {
public:
    explicit GmCamPairController(GmCamState* state) {
        GmCamStartPersisting(state);
        state->distanceMax = 900;
        state->distanceMin = 25;
    }
    bool Update(GmCamState* state, float dt, uint32_t agent) override {
        if (!GmCamAgentOk(agent)) return false;
        const uint32_t partner = FindPartner(agent);
        MathVec3 own = GmCamCtlWorld().agentPosition(agent);
        own.z -= 0.92f * GmCamCtlWorld().agentHeight(agent);
        const bool walked = GmCamWalkedLast(*state);
        m_hold = walked ? (m_hold || GmCamFacingMatches(*state)) : GmCamFacingMatches(*state);
        if (partner) {
            state->distanceMax = GM_CAM_PAIR_MAX;
            state->distanceMin = GM_CAM_PAIR_MIN;
            MathVec3 other = GmCamCtlWorld().agentPosition(partner);
            other.z -= 0.92f * GmCamCtlWorld().agentHeight(partner);
            const MathVec3 middle = {(own.x + other.x) / 2, (own.y + other.y) / 2, (own.z + other.z) / 2};
            const float c = std::cos(GM_CAM_PAIR_TURN), s = std::sin(GM_CAM_PAIR_TURN);
            const float dx = other.x - own.x, dy = other.y - own.y;
            const MathVec2 dir = {dx * c - dy * s, dx * s + dy * c};
            if (walked && state->sinceLook >= 0.25f && state->sinceReset >= 0.25f) GmCamStateFace(state, dir);
            GmCamStateOrbit(state, dt, 6, middle, dir, GmCamGetFov());
        } else {
            const MathVec2 facing = GmCamCtlWorld().agentFacing(agent);
            if (walked && m_hold) GmCamCtlWorld().charSetFacingDir(facing);
            state->distanceMax = 900;
            state->distanceMin = 25;
            GmCamStateOrbit(state, dt, 6, own, facing, GmCamGetFov());
        }
        return true;
    }
    void Look(GmCamState* state, uint32_t flags, MathVec2 delta) override {
        if (state->pitchMode == 0) state->pitchMode = 1;
        GmCamController::Look(state, flags, delta);
    }
    void Zoom(GmCamState* state, float amount) override {
        if (state->pitchMode == 0) state->pitchMode = 1;
        GmCamController::Zoom(state, amount);
    }

private:
    // The partner: the first view of filter 128 carrying the pair token, else the first of filter 8. The
    // followed agent itself never counts as its own partner.
    static uint32_t FindPartner(uint32_t self) {
        static TArray<uint32_t> s_gmCamAgents; // reused; the game thread's
        s_gmCamAgents.SetCount(s_gmCamAgents.Alloc(), 0);
        GmCamCtlWorld().enumAgents(128, &s_gmCamAgents);
        for (unsigned i = 0; i < s_gmCamAgents.Count(); ++i) {
            const uint32_t a = s_gmCamAgents[i];
            if (a != self && GmCamAgentOk(a) && GmCamCtlWorld().teamToken(a) == GM_CAM_PAIR_TOKEN) return a;
        }
        s_gmCamAgents.SetCount(s_gmCamAgents.Alloc(), 0);
        GmCamCtlWorld().enumAgents(8, &s_gmCamAgents);
        for (unsigned i = 0; i < s_gmCamAgents.Count(); ++i) {
            const uint32_t a = s_gmCamAgents[i];
            if (a != self && GmCamAgentOk(a)) return a;
        }
        return 0;
    }
    bool m_hold = false;
};

// The cut-scene, free, observe and crowd cameras are not built yet: they record their creation and keep the
// last view.
class GmCamStandInController final : public GmCamController {
public:
    explicit GmCamStandInController(unsigned kind) {
        ++s_gmCamStandInCounts[kind];
        LogMsg(LOG_DEBUG, "GmCamControllerCreate: camera kind %u is not built yet; the view stays", kind);
    }
    bool Update(GmCamState*, float, uint32_t) override { return false; }
};

} // namespace

void GmCamController::EffectAdded(uint32_t) {}
void GmCamController::Leave(GmCamState*) {}
void GmCamController::Stick(MathVec2) {}
void GmCamController::EffectRemoved(uint32_t) {}

void GmCamController::Look(GmCamState* state, uint32_t flags, MathVec2 delta) {
    const float s = GM_CAM_LOOK_SCALE * GmCamGetLookSensitivity();
    if (flags & GM_CAM_LOOK_TURN) {
        if (delta.x != 0) GmCamStateTurnBy(state, delta.x * s, true);
        if (delta.y != 0) GmCamStatePitchBy(state, delta.y * s, true);
    } else if ((flags & GM_CAM_LOOK_ZOOM) && delta.y != 0) {
        float scale = 1;
        if (delta.y < 0) {
            const float t = (state->distanceTarget - 25) / 375;
            scale = t < 1 ? t : 1;
            if (!(scale > 0.2f)) scale = 0.2f;
        }
        GmCamStateZoomBy(state, -delta.y * 750 * scale, true);
        state->sinceZoom = 0;
    }
}

void GmCamController::Zoom(GmCamState* state, float amount) {
    if (amount == 0) return;
    GmCamStateZoomBy(state, -amount * GM_CAM_ZOOM_STEP, true);
    state->sinceZoom = 0;
}

GmCamController* GmCamControllerCreate(unsigned kind, GmCamState* state, uint32_t followed, uint32_t target,
                                       uint32_t) {
    switch (kind) {
    case GM_CAM_KIND_CINEMATIC:
    case GM_CAM_KIND_FREE:
    case GM_CAM_KIND_OBSERVE:
    case GM_CAM_KIND_CROWD: return new GmCamStandInController(kind);
    case GM_CAM_KIND_DEATH: return new GmCamDeathController(state, followed);
    case GM_CAM_KIND_WALK: return new GmCamWalkController(state, target);
    case GM_CAM_KIND_BEHIND: return new GmCamBehindController(state);
    case GM_CAM_KIND_TRAIL: return new GmCamTrailController(state);
    case GM_CAM_KIND_PAIR: return new GmCamPairController(state);
    default: return new GmCamFollowController(state, target);
    }
}

bool GmCamFirstPerson() {
    return s_gmCamFirstPerson;
}

float GmCamFirstPersonZoomOut() {
    return s_gmCamFirstPersonZoomOut;
}

void GmCamTestSetFirstPerson(bool on, float zoomOut) {
    s_gmCamFirstPerson = on;
    s_gmCamFirstPersonZoomOut = zoomOut;
}

unsigned GmCamStandInCreated(unsigned kind) {
    return kind < 10 ? s_gmCamStandInCounts[kind] : 0;
}

void GmCamStandInCountsReset() {
    for (unsigned& c : s_gmCamStandInCounts) c = 0;
}
