// GmCamController.cpp: the controllers that follow the player's character (follow, death, walk, behind, trail,
// pair), their shared steps (look-at point, distance limits, lock-on, first person), the default look and
// zoom; the cut-scene camera that follows the script and the observe and crowd cameras of an observed match
// (the free camera is GmCamFree.cpp).
#include "Vq/Ui/Game/GmCamController.h"

#include "Base/Rtl/Log.h"
#include "Vq/Ui/Game/GmCam.h"
#include "Vq/Ui/Game/GmCamFree.h"
#include "Vq/Ui/Game/GmCamLocal.h"
#include "Vq/Ui/Game/GmCamState.h"

#include <cmath>

namespace {

constexpr uint32_t GM_CAM_SKILL_WIDE = 2504;   // a wide view ahead of the character
constexpr uint32_t GM_CAM_SKILL_RAISED = 3401; // the look-at point raised
// World units per zoom step. The normal range from 25 to 900 is 875 units, a little over nine
// steps.
constexpr float GM_CAM_ZOOM_STEP = 93.75f;
// Radians per unit of drag at sensitivity 1, which is 0.08 degrees. The minus sign makes a drag
// towards positive x lower the yaw: a delta of 100 turns by -0.14 radians, or 8 degrees.
constexpr float GM_CAM_LOOK_SCALE = -0.0013962634f;
constexpr float GM_CAM_FACING_MATCH = 0.017453292f; // 1 degree
constexpr uint32_t GM_CAM_PAIR_TOKEN = 0x6E6F6E63;
// Minus 11.5 degrees, the angle by which the line from the character to its partner is rotated to
// get the pair view's direction.
constexpr float GM_CAM_PAIR_TURN = -0.20071286f;

// Effect-2504 values, the pair distances.
constexpr float GM_CAM_WIDE_MAX = 550, GM_CAM_WIDE_MIN = 400, GM_CAM_WIDE_HEIGHT = -180, GM_CAM_WIDE_LEAD = 150;
constexpr float GM_CAM_RAISED_HEIGHT = -80;
constexpr float GM_CAM_PAIR_MIN = 600, GM_CAM_PAIR_MAX = 800;

// Shared by all controllers, so first person outlives the controller that entered it. The follow
// controller's Zoom switches it on and GmCamFirstPersonUpkeep switches it off, while
// GmCamApplyLimits reads it every time limits are set.
bool s_gmCamFirstPerson = false;
// Zoom-out steps collected while in first person, where they do not move the camera. Meaningful
// only while s_gmCamFirstPerson is set.
float s_gmCamFirstPersonZoomOut = 0;

const GmCamWorld& GmCamCtlWorld() {
    return GmCamGetWorld();
}

// Agent 0 means none and is turned down without asking the world. Callers test this before they
// read a position, height or facing.
bool GmCamAgentOk(uint32_t agent) {
    return agent && GmCamCtlWorld().agentValid(agent);
}

float GmCamYawOf(MathVec2 v) {
    return std::atan2(v.y, v.x);
}

// The yaw from the smoothed eye to the smoothed target; a component that is not a number counts as -inf.
float GmCamViewYaw(const GmCamState& state) {
    float dx = state.target.current.x - state.eye.current.x, dy = state.target.current.y - state.eye.current.y;
    // Infinity minus infinity is not a number, and atan2 would pass that on into the yaw. With
    // both components replaced the result is a defined angle, -3/4 pi.
    if (std::isnan(dx)) dx = -INFINITY;
    if (std::isnan(dy)) dy = -INFINITY;
    return std::atan2(dy, dx);
}

// The look-at point of the character; heightShare 0.33 or 0.92 of its height above its feet.
MathVec3 GmCamCharacterPoint(uint32_t agent, bool wide, bool raised, bool followRule) {
    // The position is at the feet. Because z points down, every subtraction from z below raises
    // the point.
    MathVec3 p = GmCamCtlWorld().agentPosition(agent);
    // The wide effect wins when both effects are on: the point then lies 150 ahead and 180 up,
    // whatever the character's height.
    if (wide) {
        const MathVec2 f = GmCamCtlWorld().agentFacing(agent);
        p.x += GM_CAM_WIDE_LEAD * f.x;
        p.y += GM_CAM_WIDE_LEAD * f.y;
        p.z += GM_CAM_WIDE_HEIGHT;
    } else if (raised) {
        p.z += GM_CAM_RAISED_HEIGHT;
    } else {
        // Only callers that pass followRule, which is the follow controller, let the character
        // flag lower the point. For a height of 80 the point is 73.6 above the feet, or 26.4 with
        // the flag set.
        const float share = followRule && (GmCamCtlWorld().agentCharFlags(agent) & 0x2000) ? 0.33f : 0.92f;
        p.z -= share * GmCamCtlWorld().agentHeight(agent);
    }
    return p;
}

// The limits outside first person. The controllers also call this on leaving, so that the
// first-person range of 1 to 2 does not stay behind in the state.
void GmCamLimitsFor(GmCamState* state, bool wide) {
    if (wide) {
        state->distanceMax = GM_CAM_WIDE_MAX;
        state->distanceMin = GM_CAM_WIDE_MIN;
    } else {
        state->distanceMax = 900;
        state->distanceMin = 25;
    }
}

// Called every update just before the orbit step, so that a change of first person or of the wide
// effect since the last frame already counts in this one.
void GmCamApplyLimits(GmCamState* state, bool wide) {
    if (s_gmCamFirstPerson) {
        state->distanceMin = 1;
        state->distanceMax = 2;
    } else {
        GmCamLimitsFor(state, wide);
    }
}

// Points the view along the line from the followed character to the locked agent. False means
// there is no usable lock (target 0 included), and the caller then applies its own yaw rules; on
// success the caller's tension is replaced by 3.
bool GmCamLockOn(GmCamState* state, uint32_t followed, uint32_t target, float* tension) {
    // Why: the locked agent may have left the world since the lock was set; its position would assert.
    if (!GmCamAgentOk(followed) || !GmCamAgentOk(target)) return false;
    const MathVec3 a = GmCamCtlWorld().agentPosition(followed), b = GmCamCtlWorld().agentPosition(target);
    GmCamStateSetYawTarget(state, std::atan2(b.y - a.y, b.x - a.x));
    GmCamStateUnwrapYaw(state);
    *tension = 3;
    return true;
}

// Whether the wanted view direction and the controlled character's facing agree within a degree.
// The difference has to be wrapped: yaws of 3.14 and -3.14 are almost the same direction but
// differ by 6.28 as plain numbers.
bool GmCamFacingMatches(const GmCamState& state) {
    const MathVec2 facing = GmCamCtlWorld().charFacing();
    const float diff = GmCamWrapAngle(state.yawTarget - GmCamYawOf(facing));
    return std::fabs(diff) <= GM_CAM_FACING_MATCH;
}

// The since values are ages in seconds, so the smaller one is the more recent event. A tie, such
// as all of them being infinite, counts as not walked.
bool GmCamWalkedLast(const GmCamState& state) {
    return state.sinceWalk < state.sinceLook && state.sinceWalk < state.sinceHint;
}

// Uses the yaw target and not the smoothed yaw, so the character faces at once where the view is
// still turning to. Call it after the input has changed the target.
void GmCamTurnCharacter(const GmCamState& state) {
    GmCamCtlWorld().charSetFacingDir({std::cos(state.yawTarget), std::sin(state.yawTarget)});
}

// Creation of the persisting controllers: the yaw and distance the previous one left.
void GmCamStartPersisting(GmCamState* state) {
    // Marks the yaw and distance as ones to carry over. The death and observer cameras clear the
    // flag, and GmCamObserverCreate tests it to decide whether it must set up a fresh starting
    // orbit.
    state->flags |= GM_CAM_FLAG_PERSIST;
    state->yawTarget = state->persistentYaw;
    state->distanceTarget = state->persistentDistance;
    GmCamStateUnwrapYaw(state);
}

// Drifts the camera in at 5 units a second until it is 275 away, as long as nothing was selected
// or hinted for a minute and no zoom was noted. Any zoom sets sinceZoom to 0, which ends the
// drift, since only an infinite value allows it.
void GmCamSlowZoomIn(GmCamState* state, float dt) {
    if (state->sinceSelect >= 60 && state->sinceHint >= 60 && state->sinceZoom == INFINITY &&
        state->distanceTarget > 275) {
        // Both values are negative and the one nearer to 0 is taken, so the drift cannot pass 275.
        // At distance 276 with dt 0.5 the step is -2.5 and the rest -1, so it moves by -1 and
        // lands exactly on 275.
        const float step = -5 * dt, rest = 275 - state->distanceTarget;
        GmCamStateZoomBy(state, step > rest ? step : rest, false);
    }
}

// Makes the direction now on screen both the target and the current yaw. The walk and trail
// cameras turn slowly, so their yaw target can be far ahead of the view; without this the next
// controller would go on turning towards it.
void GmCamLeaveTowardsView(GmCamState* state, bool wide) {
    const float yaw = GmCamViewYaw(*state);
    GmCamStateSetYawTarget(state, yaw);
    state->yaw = yaw;
    GmCamLimitsFor(state, wide);
}

// The 2504 and 3401 effects that the follow-style controllers watch.
struct GmCamEffectFlags {
    bool wide = false, raised = false;
    // Called for any skill; those other than the two watched change nothing.
    void Set(uint32_t skill, bool on) {
        if (skill == GM_CAM_SKILL_WIDE) wide = on;
        if (skill == GM_CAM_SKILL_RAISED) raised = on;
    }
};

// First person ends after more than two zoom-out steps; the accumulated steps drain at 0.5 a second.
template <typename T> void GmCamFirstPersonUpkeep(T* controller, GmCamState* state, float dt, bool wide) {
    if (!s_gmCamFirstPerson) return;
    if (s_gmCamFirstPersonZoomOut > 2) {
        // The flag must be cleared before the Zoom call below. While it is set, Zoom only adds to
        // the counter and the camera would not move.
        s_gmCamFirstPerson = false;
        s_gmCamFirstPersonZoomOut = 0;
        // Why: the first-person limits (1 to 2) still hold here and would swallow the step back out.
        GmCamLimitsFor(state, wide);
        // One normal step outwards: a distance target of 25 becomes 118.75, which no longer equals
        // 25, so the follow controller does not go straight back into first person.
        controller->Zoom(state, -1);
    } else if (s_gmCamFirstPersonZoomOut > 0) {
        // A single step is forgotten after two seconds. Leaving first person therefore takes
        // zoom-out steps in quick succession, not ones spread over a long time.
        s_gmCamFirstPersonZoomOut -= 0.5f * dt;
        if (s_gmCamFirstPersonZoomOut < 0) s_gmCamFirstPersonZoomOut = 0;
    }
}

// The camera used when no mode picks another. It orbits the character's look-at point, ties the
// character's facing to the player's look input, and is the one controller here whose zoom enters
// first person.
class GmCamFollowController final : public GmCamController {
public:
    // Starts from the yaw and distance left in the state, then turns behind the character unless
    // the player looked around or the camera was reset within the last quarter second; in that
    // case the carried yaw stays.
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
        // The tension for ordinary following; a lock-on lowers it to 3 through the pointer.
        float rate = 6;
        if (!GmCamLockOn(state, agent, m_target, &rate)) {
            // While walking is the latest event the hold latches: once view and facing have
            // matched it stays on, even if they drift apart later. After a look or a hint it is
            // worked out afresh each frame, so walking on with a view turned away from the
            // character does not pull the camera round.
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
    // Without this the first-person limits would remain for a controller that sets only some of
    // them; the death camera, for one, sets the minimum distance but not the maximum.
    void Leave(GmCamState* state) override { GmCamLimitsFor(state, m_effects.wide); }
    // The base class moves the yaw target first, and the character is then turned to the new
    // value. With camera-only look on, the character keeps its facing.
    void Look(GmCamState* state, uint32_t flags, MathVec2 delta) override {
        GmCamController::Look(state, flags, delta);
        if (!(state->flags & GM_CAM_FLAG_CAMERA_ONLY_LOOK)) GmCamTurnCharacter(*state);
    }
    void Zoom(GmCamState* state, float amount) override {
        // In first person, zooming in does nothing and zooming out is only counted.
        // GmCamFirstPersonUpkeep decides in the next update whether the count is enough to leave.
        if (s_gmCamFirstPerson) {
            if (amount < 0) s_gmCamFirstPersonZoomOut += -amount;
            return;
        }
        GmCamController::Zoom(state, amount);
        GmCamTurnCharacter(*state);
        // An exact comparison with the normal lower limit: a target of 25.5 is still third person.
        if (state->distanceTarget == 25) s_gmCamFirstPerson = true;
    }

private:
    // The locked agent, 0 for none. It is fixed at creation, so another lock needs a new
    // controller.
    uint32_t m_target;
    GmCamEffectFlags m_effects;
    bool m_hold = false;
};

// Circles the character slowly from up to 700 away until the player looks or zooms, while the
// look-at height moves between head and ground with the character's health status.
class GmCamDeathController final : public GmCamController {
public:
    GmCamDeathController(GmCamState* state, uint32_t followed) {
        const float d = GmCamYawOf(GmCamCtlWorld().agentFacing(followed));
        float c = GmCamViewYaw(*state);
        if (!std::isfinite(c)) c = d; // no view yet
        // Picks the turning direction that reaches the character's facing the shorter way. View
        // 0.5 and facing 1.5: lower and less than half a turn apart, so +1. View -3 and facing 3:
        // lower but 6 apart, so the two tests differ and -1 leads across the seam at pi.
        m_sign = (c < d) == (std::fabs(d - c) < GM_CAM_PI) ? 1.0f : -1.0f;
        state->distanceMin = 150;
        // The angles are 15 and 45 degrees and go with the distances 150 and 700 below. Pitch mode
        // 0 holds until StopOrbit changes it on the first look or zoom.
        state->pitchNear = 0.2617994f;
        state->pitchFar = 0.7853982f;
        state->pitchMode = 0;
        state->distanceNear = 150;
        state->distanceFar = 700;
        // With the flag cleared, an observer camera created after this one keeps the yaw and
        // distance it finds instead of setting its own starting orbit.
        state->flags &= ~GM_CAM_FLAG_PERSIST;
        state->heightOffsetTarget = 0;
        state->yawTarget = c;
        state->distanceTarget = 700;
        GmCamStateUnwrapYaw(state);
    }
    bool Update(GmCamState* state, float dt, uint32_t agent) override {
        if (!GmCamAgentOk(agent)) return false;
        // 0.04 radians a second, so a full circle takes a little over two and a half minutes. The
        // turn does not stop at the character's facing.
        if (m_orbiting != 0) GmCamStateTurnBy(state, m_sign * 0.04f * dt, false);
        const bool dead = GmCamCtlWorld().agentHealthStatus(agent) & 0x10;
        // Negative is up: alive, the look-at point belongs at 0.92 of the height; dead, at the
        // feet. For a height of 80 that is -73.6 against 0, and at 100 units a second the change
        // takes about three quarters of a second.
        const float wanted = dead ? 0 : -0.92f * GmCamCtlWorld().agentHeight(agent);
        const float step = 100 * dt;
        if (m_height < wanted)
            m_height = wanted - m_height > step ? m_height + step : wanted;
        else if (m_height > wanted)
            m_height = m_height - wanted > step ? m_height - step : wanted;
        // The height goes through the offset because the orbit below is given the bare position at
        // the feet. Adding it to the position as well would count it twice.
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
    // Ends the automatic turn for the rest of this controller's life, as nothing sets m_orbiting
    // again. It runs before the base handlers so that the player's pitch or zoom is applied with
    // pitch mode 0 already left.
    void StopOrbit(GmCamState* state) {
        m_orbiting = 0;
        if (state->pitchMode == 0) state->pitchMode = 1;
    }
    float m_sign = 1;
    float m_orbiting = 1;
    float m_height = 0;
};

// Swings slowly behind the character, but holds the view still while the stick points nearly
// straight along its y axis or shortly after a look or reset. Zoom input is ignored.
class GmCamWalkController final : public GmCamController {
public:
    GmCamWalkController(GmCamState* state, uint32_t target) : m_target(target) {
        GmCamStartPersisting(state);
        // Taking the test's result now keeps the first update from seeing a fresh start of the
        // hold, which would replace the carried yaw by the one on screen.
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
                // Done only on the frame the hold begins. Setting both yaws stops the slow turn
                // where it is; repeating it every frame would also overwrite the player's own look
                // input.
                if (!m_hold) { // freeze the view direction the player sees
                    const float yaw = GmCamViewYaw(*state);
                    GmCamStateSetYawTarget(state, yaw);
                    state->yaw = yaw;
                }
                rate = 8;
            } else {
                // Combined with the tension of 0.7 this gives a lazy swing behind the character,
                // against 8 while the view is held.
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
        // The length is taken out so that y alone tells the stick's angle, which is what the
        // limits in StickTest compare.
        MathNormalize(&stick);
        m_stick = stick;
    }
    void Look(GmCamState* state, uint32_t, MathVec2 delta) override {
        // A camera created with a lock takes no look input at all. Without one, the flags are not
        // examined: every drag turns and pitches, even one flagged as zoom.
        if (m_target) return;
        const float s = GM_CAM_LOOK_SCALE * GmCamGetLookSensitivity();
        GmCamStateTurnBy(state, delta.x * s, false);
        GmCamStatePitchBy(state, delta.y * s, false);
    }
    void Zoom(GmCamState*, float) override {}

private:
    bool StickTest(const GmCamState& state) const {
        // True within 15 degrees of the positive y axis or 30 degrees of the negative one,
        // whatever the stick's length. At 20 degrees off positive y, y is 0.94 and the test fails,
        // so the camera swings behind the character. The second after a look or reset also counts
        // as holding.
        return state.sinceLook < 1 || state.sinceReset < 1 || m_stick.y < m_lower || m_stick.y > m_upper;
    }
    GmCamEffectFlags m_effects;
    uint32_t m_target;
    bool m_hold = false;
    float m_upper = 0.9659258f;  // cos 15 degrees
    float m_lower = -0.8660254f; // -cos 30 degrees
    MathVec2 m_stick = {0, 0};
};

// Stays firmly behind the controlled character with a tension of 8 and creeps closer when left
// alone. It can carry on and leave first person but does not enter it.
class GmCamBehindController final : public GmCamController {
public:
    explicit GmCamBehindController(GmCamState* state) { GmCamStartPersisting(state); }
    bool Update(GmCamState* state, float dt, uint32_t agent) override {
        if (!GmCamAgentOk(agent)) return false;
        GmCamFirstPersonUpkeep(this, state, dt, m_effects.wide);
        const MathVec3 point = GmCamCharacterPoint(agent, m_effects.wide, m_effects.raised, false);
        // A look holds the view for a quarter second before it returns behind the character; with
        // camera-only look on, it does not return by itself. A facing of (0, 0) names no direction
        // and leaves the yaw alone.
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
        // Update will soon turn the view back to the character's facing. Turning the character to
        // the dragged yaw is what makes the player's look last.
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

// Follows the agent's own facing with a slow tension of 0.8 and takes neither look nor zoom input.
// The quarter-second wait after a look or reset still applies, as those ages live in the shared
// state.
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

// Frames the character and a partner from 600 to 800 away, looking at the point midway between
// their heads. Without a partner it orbits the character alone within the normal limits.
class GmCamPairController final : public GmCamController {
public:
    explicit GmCamPairController(GmCamState* state) {
        GmCamStartPersisting(state);
        state->distanceMax = 900;
        state->distanceMin = 25;
    }
    bool Update(GmCamState* state, float dt, uint32_t agent) override {
        if (!GmCamAgentOk(agent)) return false;
        // Searched anew each frame, so a partner that appears or goes switches the framing at
        // once, distance limits included.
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
            // The line from the character to the partner, rotated by the pair angle. A partner 100
            // away along x gives (98.0, -19.9), so the view runs slightly across the pair and not
            // exactly along it.
            const MathVec2 dir = {dx * c - dy * s, dx * s + dy * c};
            // The yaw follows the pair only while walking is the latest event; after a look or a
            // hint the player's yaw stays, though the look-at point keeps moving with both
            // characters.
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
        // Leaves pitch mode 0 before the base class applies the drag, so the player's pitch counts
        // from this first input on.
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
            // The first match in the order of enumeration is taken, not the nearest one.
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

// Moves a smoothed point around centre towards goal in yaw, elevation and distance, so that a gliding eye keeps
// its distance to what it looks at while it turns; a goal 500 or more away from the previous one jumps.
void GmCamSmoothAround(GmCamPoint* point, float dt, const MathVec3& goal, const MathVec3& centre) {
    const float jx = goal.x - point->goal.x, jy = goal.y - point->goal.y, jz = goal.z - point->goal.z;
    // Compares the new goal with the previous goal, not with the smoothed point; 250000 is 500
    // squared. Written as a negated "less than" so that an infinite or undefined difference, as
    // from a goal not set yet, also jumps.
    if (!(jx * jx + jy * jy + jz * jz < 250000)) {
        point->current = point->goal = goal;
        return;
    }
    point->goal = goal;
    struct Polar {
        float yaw, elevation, distance;
    };
    const auto polar = [&centre](const MathVec3& p) {
        const float dx = p.x - centre.x, dy = p.y - centre.y, dz = p.z - centre.z;
        const float d = std::sqrt(dx * dx + dy * dy + dz * dz);
        // A point on the centre itself has no elevation and gets 0. The clamp below is needed
        // because rounding can push the ratio just past 1, where asin gives no number.
        float s = d > 0 ? dz / d : 0;
        s = s < -1 ? -1 : (s > 1 ? 1 : s);
        return Polar{std::atan2(dy, dx), std::asin(s), d};
    };
    const Polar a = polar(point->current);
    Polar b = polar(goal);
    // Moves the goal's yaw by a full turn when that is shorter. From 3 to -3 the difference is -6;
    // adding a turn makes the goal 3.28, and the point moves on by 0.28 and not back almost all
    // the way round.
    if (b.yaw - a.yaw > GM_CAM_PI)
        b.yaw -= GM_CAM_TWO_PI;
    else if (a.yaw - b.yaw > GM_CAM_PI)
        b.yaw += GM_CAM_TWO_PI;
    // The share of the remaining way covered this frame: a sixth at 60 frames a second. From dt
    // 0.1 on the point arrives at once, and the clamp keeps it from overshooting.
    float f = 10 * dt;
    f = f < 0 ? 0 : (f > 1 ? 1 : f);
    const float yaw = a.yaw + (b.yaw - a.yaw) * f, el = a.elevation + (b.elevation - a.elevation) * f;
    const float d = a.distance + (b.distance - a.distance) * f;
    point->current = {centre.x + d * std::cos(yaw) * std::cos(el), centre.y + d * std::sin(yaw) * std::cos(el),
                      centre.z + d * std::sin(el)};
}

bool GmCamFinitePoint(const MathVec3& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// The cut-scene camera: the script decides eye, target and field of view; it ends the cut-scene mode itself
// when the script says it has ended.
class GmCamCinematicController final : public GmCamController {
public:
    bool Update(GmCamState* state, float dt, uint32_t) override {
        MathVec3 eye, target;
        float fov = 0;
        uint32_t flags = 0;
        if (!GmCamCtlWorld().cinematicCamera(dt, &eye, &target, &fov, &flags)) {
            LogMsg(LOG_ERROR, "GmCamCinematicController::Update: no cut-scene script plays; the camera mode ends");
            GmCamSetMode(GM_CAM_MODE_CINEMATIC, false); // deletes this controller: nothing of it is used after
            return false;
        }
        // Why: the script comes from the server; a point that is not finite (or whose mirror overflows) would
        // spoil the smoothed view.
        const MathVec3 back = {2 * target.x - eye.x, 2 * target.y - eye.y, eye.z};
        // dt is tested as well because it sets the glide's share. Only the view is skipped here;
        // the script's end flag is still honoured below.
        if (!GmCamFinitePoint(eye) || !GmCamFinitePoint(target) || !GmCamFinitePoint(back) || !std::isfinite(dt)) {
            LogOnce(&m_loggedPoint, "GmCamCinematicController::Update: the script gave a point that is not finite; the view stays");
        } else {
            // Why: a field of view of 0 (or of half a turn or more) makes no projection; the previous one stays.
            const bool fovOk = fov > 0 && fov < GM_CAM_PI;
            if (!fovOk)
                LogOnce(&m_loggedFov, "GmCamCinematicController::Update: the script gave a field of view outside (0, "
                                      "pi); the previous one stays");
            // Flag 0x2 asks for a glide from the present view; without it the view cuts to the
            // script's points.
            if (flags & 0x2) {
                // Finite input can still overflow when it is squared in the smoothing. The three
                // points are put back together, so that eye, back eye and target keep belonging to
                // one view.
                const GmCamPoint eyeBefore = state->eye, backBefore = state->backEye, targetBefore = state->target;
                GmCamSmoothAround(&state->eye, dt, eye, target);
                GmCamSmoothAround(&state->backEye, dt, back, target);
                GmCamSmoothPoint(&state->target, dt, INFINITY, 10, target, true);
                if (!GmCamFinitePoint(state->eye.current) || !GmCamFinitePoint(state->backEye.current) ||
                    !GmCamFinitePoint(state->target.current)) {
                    state->eye = eyeBefore;
                    state->backEye = backBefore;
                    state->target = targetBefore;
                    LogOnce(&m_loggedPoint, "GmCamCinematicController::Update: the glide overflowed; the view stays");
                }
                if (fovOk) {
                    float f = 10 * dt;
                    f = f < 0 ? 0 : (f > 1 ? 1 : f);
                    state->fovTarget = fov;
                    // Why: the step may cancel to 0 when the new field of view is far smaller than the old.
                    const float next = state->fov + (fov - state->fov) * f;
                    state->fov = next > 0 ? next : fov;
                }
            } else {
                // A cut sets current and goal alike, so a glide on a later frame starts from here
                // and measures its jump distance against this goal.
                state->eye = {eye, eye};
                state->backEye = {back, back};
                state->target = {target, target};
                if (fovOk) state->fov = state->fovTarget = fov;
            }
        }
        // Handled last, after this frame's view has been written, and also when the points were
        // refused, so a bad final point cannot keep the cut-scene mode on.
        if (flags & 0x1) GmCamSetMode(GM_CAM_MODE_CINEMATIC, false); // deletes this controller: return at once
        return true;
    }
    void Look(GmCamState*, uint32_t, MathVec2) override {}

private:
    // Update runs every frame, so one bad script would otherwise fill the log. The flags belong to
    // the controller, hence each message kind is written once per cut-scene camera.
    static void LogOnce(bool* logged, const char* text) {
        if (*logged) return;
        *logged = true;
        LogMsg(LOG_ERROR, "%s", text);
    }
    bool m_loggedPoint = false, m_loggedFov = false;
};

// The observer cameras' leave and creation share their limits and flags.
void GmCamObserverLeave(GmCamState* state) {
    // Undoes what GmCamObserverCreate switched on and restores the normal distance limits.
    state->flags &= ~(GM_CAM_FLAG_NO_COLLISION | GM_CAM_FLAG_ABOVE_GROUND);
    state->distanceMax = 900;
    state->distanceMin = 25;
}

struct GmCamObserverSetup {
    // Distances in world units, pitches in radians. The observe camera uses 150 to 1400 with 15
    // and 36 degrees, the crowd camera 500 to 2250 with 22.5 and 45 degrees.
    float distanceMin, distanceMax, pitchNear, pitchFar, distanceTarget;
};

// Sets the observer limits and flags, the starting orbit when the previous camera persisted, and the
// look-at smoother: the agent's point, else the marker's point on the ground; a marker that does not exist
// holds the current target (nothing at all when there is none yet: the view then stays).
void GmCamObserverCreate(GmCamState* state, const GmCamObserverSetup& setup, uint32_t agent, uint32_t marker,
                         GmCamPoint* smoother) {
    state->distanceMax = setup.distanceMax;
    state->distanceMin = setup.distanceMin;
    state->flags |= GM_CAM_FLAG_NO_COLLISION | GM_CAM_FLAG_ABOVE_GROUND;
    // Skipped when coming from a camera that cleared the flag, such as the other observer camera:
    // its yaw and distance targets then carry over, so switching between the two does not swing
    // the view.
    if (state->flags & GM_CAM_FLAG_PERSIST) {
        state->pitchNear = setup.pitchNear;
        state->pitchFar = setup.pitchFar;
        state->pitchMode = 0;
        state->distanceNear = setup.distanceMin;
        state->distanceFar = setup.distanceMax;
        state->flags &= ~GM_CAM_FLAG_PERSIST;
        state->heightOffsetTarget = 0;
        state->yawTarget = GmCamViewYaw(*state);
        state->distanceTarget = setup.distanceTarget;
        GmCamStateUnwrapYaw(state);
    }
    const MathVec3 unset = {INFINITY, INFINITY, INFINITY};
    MathVec3 goal = unset;
    if (GmCamAgentOk(agent)) {
        goal = GmCamCtlWorld().agentPosition(agent);
        goal.z -= 100;
    } else if (!agent) {
        MathVec2 p;
        if (GmCamCtlWorld().markerPoint(marker, &p)) {
            goal = {p.x, p.y, GmCamCtlWorld().groundAltitude(p) - 100};
        } else {
            LogMsg(LOG_ERROR, "GmCamObserverCreate: marker %u does not exist; the camera holds its target", marker);
            goal = state->target.current;
        }
    }
    smoother->goal = goal;
    // Starting from the target on screen makes the change of subject a glide; without a finite one
    // the point starts on the goal itself.
    smoother->current = GmCamFinitePoint(state->target.current) ? state->target.current : goal;
}

// The point an observer camera glides after: the agent's, or without one (or a gone one) its own goal.
MathVec3 GmCamObserverGoal(const GmCamPoint& smoother, uint32_t agent) {
    if (!GmCamAgentOk(agent)) return smoother.goal;
    MathVec3 p = GmCamCtlWorld().agentPosition(agent);
    p.z -= 100;
    return p;
}

// Glides after one agent or marker and leaves yaw, pitch and distance to the player through the
// base class's look and zoom.
class GmCamObserveController final : public GmCamController {
public:
    GmCamObserveController(GmCamState* state, uint32_t agent, uint32_t marker) : m_agent(agent) {
        GmCamObserverCreate(state, {150, 1400, 0.2617994f, 0.6283185f, 700}, agent, marker, &m_look);
    }
    bool Update(GmCamState* state, float dt, uint32_t agent) override {
        // The agent is fixed at creation. A different one here means the controller was not
        // replaced with the followed agent, so it is reported and the view is not touched.
        if (agent != m_agent) {
            LogMsg(LOG_ERROR, "GmCamObserveController::Update: agent %u is not the observed %u", agent, m_agent);
            return false;
        }
        const MathVec3 goal = GmCamObserverGoal(m_look, agent);
        if (!GmCamFinitePoint(goal)) return true; // nothing to look at yet: the view stays
        GmCamSmoothPoint(&m_look, dt, INFINITY, 2.5f, goal, false);
        GmCamStateOrbit(state, dt, 6, m_look.current, {0, 1}, GmCamGetFov());
        return true;
    }
    void Leave(GmCamState* state) override { GmCamObserverLeave(state); }

private:
    uint32_t m_agent;
    GmCamPoint m_look;
};

// Steers itself: it looks at the group around the agent or marker, turns towards distant others,
// and pulls out for long moves. Look input suspends the steering, which then fades back in.
class GmCamCrowdController final : public GmCamController {
public:
    GmCamCrowdController(GmCamState* state, uint32_t agent, uint32_t marker) : m_agent(agent) {
        GmCamObserverCreate(state, {500, 2250, 0.3926991f, 0.7853982f, 500}, agent, marker, &m_look);
    }
    bool Update(GmCamState* state, float dt, uint32_t agent) override {
        if (agent != m_agent) {
            LogMsg(LOG_ERROR, "GmCamCrowdController::Update: agent %u is not the observed %u", agent, m_agent);
            return false;
        }
        const bool have = GmCamAgentOk(agent);
        const MathVec3 eye = state->eye.current;
        const MathVec3 anchor = have ? GmCamCtlWorld().agentPosition(agent) : m_look.goal;
        if (!GmCamFinitePoint(anchor)) return true; // nothing to look at yet: the view stays
        MathVec3 m = GroupCentre(anchor, 0, 168, 0);
        // Group positions are at the feet and need raising by 100. An unchanged goal, as with a
        // marker and nobody near it, is raised already; without the test it would climb by 100
        // every frame.
        if (m.x != m_look.goal.x || m.y != m_look.goal.y || m.z != m_look.goal.z) m.z -= 100;
        const MathVec3 o = GroupCentre(m, 1000, 2000, have ? GmCamCtlWorld().teamToken(agent) : 0);
        const float dx = o.x - m.x, dy = o.y - m.y;
        MathVec3 aim = m;
        // When nobody is found the centre is the point itself and no shift follows. Agents on
        // opposite sides can also average to less than 1000 away, which leaves the aim unshifted
        // too.
        if (dx * dx + dy * dy > 1000000) {
            const float eighth = GM_CAM_PI / 4;
            // Rounds the direction to steps of 45 degrees, so small movements of the far group do
            // not change the aim. A direction of 0.9 radians becomes 0.785.
            const float q = std::round(std::atan2(dy, dx) / eighth) * eighth;
            aim.x += 600 * std::cos(q);
            aim.y += 600 * std::sin(q);
        }
        const float cx = m.x - m_look.current.x, cy = m.y - m_look.current.y, cz = m.z - m_look.current.z;
        // While the look-at point is 2000 or more from where it should be, the camera wants to be
        // 2250 away; once it is closer, 500.
        const float wanted = cx * cx + cy * cy + cz * cz < 2000.0f * 2000.0f ? 500 : 2250;
        const float yawDelta = GmCamWrapAngle(std::atan2(aim.y - eye.y, aim.x - eye.x) - state->yawTarget);
        const float pitchDelta = GmCamPitchForDistance(*state, wanted) - state->pitchTarget;
        const float distanceDelta = wanted - state->distanceTarget;

        // Ramps the turning strength up by 1 a second, to at most 2, while the aim is more than
        // 11.25 degrees off, and down to 0 otherwise, so that turns start and end softly.
        m_turn = std::fabs(yawDelta) > 0.19634955f ? std::fmin(m_turn + dt, 2.0f) : std::fmax(m_turn - dt, 0.0f);
        // How far the camera may steer itself: nothing for two seconds after a look, then 0.2 more
        // each second until it is 1 at seven seconds. At 4.5 seconds it is 0.5.
        const float p = state->sinceLook >= 7 ? 1 : std::fmax(0.0f, state->sinceLook - 2) * 0.2f;
        const float share = std::fmin(p * dt, 1.0f);
        // A view not set yet (no eye) gives no yaw to turn towards; the targets then stay.
        if (std::isfinite(yawDelta)) {
            GmCamStateSetYawTarget(state, GmCamWrapAngle(state->yawTarget + std::fmin(m_turn * p * dt, 1.0f) * yawDelta));
            GmCamStateUnwrapYaw(state);
        }
        // The pitch target is written directly below, so the mode is moved off 0 every frame.
        state->pitchMode = 1;
        if (std::isfinite(pitchDelta)) {
            const float pitch = state->pitchTarget + share * pitchDelta;
            // The pitch target is kept within 54 degrees either way.
            state->pitchTarget = pitch < -0.9424779f ? -0.9424779f : (pitch > 0.9424779f ? 0.9424779f : pitch);
        }
        if (std::isfinite(distanceDelta)) {
            const float d = state->distanceTarget + share * distanceDelta;
            state->distanceTarget = d < state->distanceMin ? state->distanceMin : (d > state->distanceMax ? state->distanceMax : d);
        }
        if (state->flags & GM_CAM_FLAG_PERSIST) {
            state->persistentPitch = state->pitchTarget;
            state->persistentDistance = state->distanceTarget;
        }
        const float gx = m_look.current.x - m.x, gy = m_look.current.y - m.y, gz = m_look.current.z - m.z;
        // The same ramp for the glide, with 28224 being 168 squared. At 0 the smoothing gets a
        // tension of 0, so the look-at point rests while its goal is less than 168 away for long
        // enough.
        m_glide = gx * gx + gy * gy + gz * gz > 28224 ? std::fmin(m_glide + dt, 2.0f) : std::fmax(m_glide - dt, 0.0f);
        // Makes the limit passed to the smoothing grow with the square of the distance: 300 at
        // 500, 675 at 750, and at most 1800, which is reached from about 1225 on.
        const float scale = state->distanceTarget / 500;
        GmCamSmoothPoint(&m_look, dt, 300 * std::fmin(scale * scale, 6.0f), 0.8f * m_glide, m, false);
        GmCamStateOrbit(state, dt, 6, m_look.current, {0, 1}, GmCamGetFov());
        return true;
    }
    void Leave(GmCamState* state) override { GmCamObserverLeave(state); }

private:
    // The average of the agents whose horizontal distance from point lies in [inner, outer] (those of a
    // nonzero team skip left out); point itself when none counts.
    MathVec3 GroupCentre(const MathVec3& point, float inner, float outer, uint32_t skipTeam) {
        m_agents.SetCount(m_agents.Alloc(), 0);
        // The query covers a square; the distance test in the loop cuts off its corners and the
        // inner circle.
        GmCamCtlWorld().enumAgentsInRect({point.x - outer, point.y - outer, point.x + outer, point.y + outer}, 136,
                                         &m_agents);
        MathVec3 sum = {0, 0, 0};
        unsigned n = 0;
        for (unsigned i = 0; i < m_agents.Count(); ++i) {
            const uint32_t a = m_agents[i];
            // A skipTeam of 0 leaves nobody out, so agents with token 0 are counted as well.
            if (!GmCamAgentOk(a) || (skipTeam && GmCamCtlWorld().teamToken(a) == skipTeam)) continue;
            const MathVec3 q = GmCamCtlWorld().agentPosition(a);
            const float dx = q.x - point.x, dy = q.y - point.y, d2 = dx * dx + dy * dy;
            if (d2 < inner * inner || d2 > outer * outer) continue;
            sum = {sum.x + q.x, sum.y + q.y, sum.z + q.z};
            ++n;
        }
        m_agents.SetCount(m_agents.Alloc(), 0);
        if (!n) return point;
        return {sum.x / n, sum.y / n, sum.z / n};
    }
    uint32_t m_agent;
    float m_turn = 1, m_glide = 1;
    TArray<uint32_t> m_agents; // m_reusableAgentArray
    GmCamPoint m_look;
};

} // namespace

// The empty defaults let a controller override only the events it reacts to.
void GmCamController::EffectAdded(uint32_t) {}
void GmCamController::Leave(GmCamState*) {}
void GmCamController::Stick(MathVec2) {}
void GmCamController::EffectRemoved(uint32_t) {}

// The shared look handling: turning wins when both flags are set, and zooming uses only the
// vertical delta.
void GmCamController::Look(GmCamState* state, uint32_t flags, MathVec2 delta) {
    const float s = GM_CAM_LOOK_SCALE * GmCamGetLookSensitivity();
    if (flags & GM_CAM_LOOK_TURN) {
        if (delta.x != 0) GmCamStateTurnBy(state, delta.x * s, true);
        if (delta.y != 0) GmCamStatePitchBy(state, delta.y * s, true);
    } else if ((flags & GM_CAM_LOOK_ZOOM) && delta.y != 0) {
        float scale = 1;
        if (delta.y < 0) {
            // Slows zooming out near the character: full speed from distance 400 on, half at
            // 212.5, and never below a fifth, since at 25 the factor would be 0 and the drag could
            // not get away. At 212.5 a delta of -0.1 moves out by 37.5.
            const float t = (state->distanceTarget - 25) / 375;
            scale = t < 1 ? t : 1;
            if (!(scale > 0.2f)) scale = 0.2f;
        }
        GmCamStateZoomBy(state, -delta.y * 750 * scale, true);
        // Also stops the slow automatic zoom of the behind and trail cameras.
        state->sinceZoom = 0;
    }
}

void GmCamController::Zoom(GmCamState* state, float amount) {
    // Returns before sinceZoom is touched, so an empty input does not count as the player having
    // zoomed.
    if (amount == 0) return;
    GmCamStateZoomBy(state, -amount * GM_CAM_ZOOM_STEP, true);
    state->sinceZoom = 0;
}

// The caller owns the result. Most constructors write limits, flags or targets into the state at
// once, so the previous controller's Leave has to run before this call; afterwards it would
// overwrite the new values.
GmCamController* GmCamControllerCreate(unsigned kind, GmCamState* state, uint32_t followed, uint32_t target,
                                       uint32_t marker) {
    switch (kind) {
    case GM_CAM_KIND_CINEMATIC: return new GmCamCinematicController();
    case GM_CAM_KIND_FREE: return GmCamFreeControllerCreate(state);
    case GM_CAM_KIND_OBSERVE: return new GmCamObserveController(state, followed, marker);
    case GM_CAM_KIND_CROWD: return new GmCamCrowdController(state, followed, marker);
    case GM_CAM_KIND_DEATH: return new GmCamDeathController(state, followed);
    case GM_CAM_KIND_WALK: return new GmCamWalkController(state, target);
    case GM_CAM_KIND_BEHIND: return new GmCamBehindController(state);
    case GM_CAM_KIND_TRAIL: return new GmCamTrailController(state);
    case GM_CAM_KIND_PAIR: return new GmCamPairController(state);
    // Any kind not listed gives the follow camera, so the result is not null for an unknown value.
    default: return new GmCamFollowController(state, target);
    }
}

bool GmCamFirstPerson() {
    return s_gmCamFirstPerson;
}

float GmCamFirstPersonZoomOut() {
    return s_gmCamFirstPersonZoomOut;
}

// Sets both values together and leaves the state's distance limits alone; they follow at the next
// update that applies limits.
void GmCamTestSetFirstPerson(bool on, float zoomOut) {
    s_gmCamFirstPerson = on;
    s_gmCamFirstPersonZoomOut = zoomOut;
}
