// CiCliCamera.cpp: the cut-scene camera: capturing the game camera as an angle around a look-at point, the
// three tracks (angle, field of view, look-at point) that jump or ease from event to event, the shorter or
// chosen turn between two yaws, resolving look-at targets, and the camera the game camera is given.
#include "Vq/Cinematic/Cli/CiCliLocal.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"
#include "Vq/UiMsg/UiMsg.h"

#include <cmath>
#include <cstring>

namespace {

constexpr float CI_TWO_PI = 6.2831853f;
constexpr float CI_PI_F = 3.14159265f;

// The fraction of the way from the current event (at t1) to the next (at t2, whose flags ease it).
float CiCameraFraction(float now, float t1, float t2, uint32_t nextFlags) {
    float t = t2 == t1 ? 1.0f : (now - t1) / (t2 - t1);
    if (nextFlags & CINE_EVENT_EASE_IN)
        t = t * t * t;
    else if (nextFlags & CINE_EVENT_EASE_OUT)
        t = std::pow(t, 0.333f);
    return t;
}

float CiCameraLerp(float a, float b, float t) {
    return a + t * (b - a);
}

bool CiCameraFinite(const float* v, unsigned count) {
    for (unsigned i = 0; i < count; ++i)
        if (!std::isfinite(v[i])) return false;
    return true;
}

} // namespace

bool CinematicCliCameraCapture(CiAngle* angle, float* fov, MathVec3* lookAt) {
    float position[3] = {HUGE_VALF, HUGE_VALF, HUGE_VALF};
    float look[3] = {HUGE_VALF, HUGE_VALF, HUGE_VALF};
    float view = HUGE_VALF;
    CinematicUiCameraQuery query = {position, look, &view};
    g_cinematicCliCalls.broadcast(UI_MSG_CAMERA_QUERY, (uintptr_t)&query);
    // Why: with no camera to start from (none answered, or an answer that is no point) the script keeps the
    // camera it had rather than one made of infinities.
    if (position[0] == HUGE_VALF) {
        LogMsg(LOG_ERROR, "CinematicCliCameraCapture: no camera answered the query; the previous camera is kept");
        return false;
    }
    if (!CiCameraFinite(position, 3) || !CiCameraFinite(look, 3)) {
        LogMsg(LOG_ERROR, "CinematicCliCameraCapture: the camera answered a point that is not finite; the "
                          "previous camera is kept");
        return false;
    }
    const float v[3] = {position[0] - look[0], position[1] - look[1], position[2] - look[2]};
    if (!(v[0] || v[1])) {
        LogMsg(LOG_ERROR, "CinematicCliCameraCapture: the camera looks straight up or down (vector.x || "
                          "vector.y fails); the previous camera is kept");
        return false;
    }
    const float distance = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    const float sine = std::fmin(1.0f, std::fmax(-1.0f, -v[2] / distance));
    angle->distance = distance;
    angle->pitch = CiCliReduceAngle(std::asin(sine));
    angle->yaw = CiCliReduceAngle(std::atan2(v[1] / distance, v[0] / distance));
    angle->extra = 0;
    *fov = view;
    *lookAt = {look[0], look[1], look[2]};
    return true;
}

void CiCliScript::Capture() {
    CiAngle angle;
    float fov;
    MathVec3 lookAt;
    if (CinematicCliCameraCapture(&angle, &fov, &lookAt)) {
        m_angleStart = angle;
        m_lookAtStart = lookAt;
    }
    // The script starts from its own field of view, whatever the game camera had.
    m_fovStart = CINE_FOV_DEFAULT;
}

// ---- The angle track

void CiCliScript::PrepareAngles(CiAngleEvent* current, CiAngleEvent* next) {
    for (CiAngleEvent* event : {current, next})
        if (event->type == 24) {
            event->type = 23;
            event->angle = m_angleStart;
        }
    current->angle.yaw = CiCliReduceAngle(current->angle.yaw);
    next->angle.yaw = CiCliReduceAngle(next->angle.yaw);
    const float a = current->angle.yaw, b = next->angle.yaw;
    if (!(next->flags & (CINE_EVENT_TURN_DOWN | CINE_EVENT_TURN_UP))) {
        if (b >= a)
            next->flags |= b - a <= CI_PI_F ? CINE_EVENT_TURN_UP : CINE_EVENT_TURN_DOWN;
        else
            next->flags |= a - b > CI_PI_F ? CINE_EVENT_TURN_UP : CINE_EVENT_TURN_DOWN;
    }
    if (next->flags & CINE_EVENT_TURN_UP) {
        if (b < a) next->angle.yaw += CI_TWO_PI;
    } else if (b > a) {
        next->angle.yaw -= CI_TWO_PI;
    }
    current->flags |= CINE_EVENT_READY;
    next->flags |= CINE_EVENT_READY;
}

__attribute__((always_inline)) inline void CiCliScript::UpdateAngle() {
    // Why: a local copy, as the stores through the event pointers below may alias the member.
    const float now = m_time;
    CiAngleEvent* current = m_angles.Current();
    if (!(current && now >= current->time)) ASSERT_TEXT("m_time >= m_eventAngle->time");
    for (const CiAngleEvent* next = m_angles.Next(); next && next->time <= now; next = m_angles.Next()) {
        m_angles.PopFront();
        current = m_angles.Current();
        m_angle = current->angle;
    }
    if (!(current->flags & CINE_EVENT_READY)) {
        if (current->type == 24) {
            current->type = 23;
            current->angle = m_angleStart;
        }
        current->flags = CINE_EVENT_READY;
    }
    CiAngleEvent* next = m_angles.Next();
    if (next && (next->flags & CINE_EVENT_BLEND)) {
        const float t = CiCameraFraction(now, current->time, next->time, next->flags);
        if (!(current->flags & CINE_EVENT_READY) || !(next->flags & CINE_EVENT_READY))
            PrepareAngles(current, next);
        m_angle.distance = CiCameraLerp(current->angle.distance, next->angle.distance, t);
        m_angle.yaw = CiCameraLerp(current->angle.yaw, next->angle.yaw, t);
        m_angle.pitch = CiCameraLerp(current->angle.pitch, next->angle.pitch, t);
        m_angle.extra = next->angle.extra;
    } else {
        m_angle = current->angle;
    }
}

// ---- The field-of-view track

__attribute__((always_inline)) inline void CiCliScript::UpdateFov() {
    // Why: a local copy, as the stores through the event pointers below may alias the member.
    const float now = m_time;
    CiFovEvent* current = m_fovs.Current();
    if (!(current && now >= current->time)) ASSERT_TEXT("m_time >= m_eventFov->time");
    for (const CiFovEvent* next = m_fovs.Next(); next && next->time <= now; next = m_fovs.Next()) {
        m_fovs.PopFront();
        current = m_fovs.Current();
        m_fov = current->fov;
    }
    for (CiFovEvent* event : {current, m_fovs.Next()}) {
        if (!event || (event->flags & CINE_EVENT_READY)) continue;
        if (event->type == 26) event->fov = m_fovStart;
        event->flags |= CINE_EVENT_READY;
    }
    const CiFovEvent* next = m_fovs.Next();
    if (next && (next->flags & CINE_EVENT_BLEND))
        m_fov = CiCameraLerp(current->fov, next->fov,
                             CiCameraFraction(now, current->time, next->time, next->flags));
    else
        m_fov = current->fov;
    if (!(m_fov >= CINE_FOV_TRACK_MIN && m_fov <= CINE_FOV_TRACK_MAX)) m_fov = CINE_FOV_DEFAULT;
}

// ---- The look-at track

void CiCliScript::ResolveLookAt(CiLookEvent* event) {
    const CinematicCliCalls& calls = g_cinematicCliCalls;
    event->point = m_lookAt;
    MathVec3 point;
    switch (event->type) {
    case 29:
    case 33: {
        const CiCharToken* character = FindCharToken(event->token);
        if (!character) {
            LogMsg(LOG_ERROR, "CiCliScriptResolveLookAt: Character token %d unavailable for resolution",
                   (int)event->token);
        } else if (calls.avValidate(character->agent)) {
            point = calls.avGetPosition(character->agent);
            point.z -= 0.75f * calls.avGetHeight(character->agent);
            event->point = point;
            event->flags |= CINE_EVENT_READY;
        }
        break;
    }
    case 30:
    case 31:
        if (!FindPosToken(event->token, &point)) {
            LogMsg(LOG_ERROR, "CiCliScriptResolveLookAt: Position token %d unavailable for resolution",
                   (int)event->token);
            break;
        }
        if (event->type == 31) {
            const CiCharToken* relative = FindCharToken(event->relative);
            if (!relative)
                LogMsg(LOG_ERROR, "CiCliScriptResolveLookAt: Relative token %d unavailable for resolution",
                       (int)event->relative);
            else if (calls.avValidate(relative->agent))
                point.z -= calls.avGetHeight(relative->agent);
        }
        event->point = point;
        event->flags |= CINE_EVENT_READY;
        break;
    case 32:
        event->point = m_lookAtStart;
        event->flags |= CINE_EVENT_READY;
        break;
    default:
        break;
    }
}

__attribute__((always_inline)) inline void CiCliScript::UpdateLookAt() {
    // Why: a local copy, as the stores through the event pointers below may alias the member.
    const float now = m_time;
    CiLookEvent* current = m_looks.Current();
    if (!(current && now >= current->time)) ASSERT_TEXT("m_time >= m_eventLookAt->time");
    for (const CiLookEvent* next = m_looks.Next(); next && next->time <= now; next = m_looks.Next()) {
        m_looks.PopFront();
        current = m_looks.Current();
        if (!(current->flags & CINE_EVENT_READY)) ResolveLookAt(current);
        m_lookAt = current->point;
    }
    constexpr uint32_t FOLLOW = CINE_EVENT_MOVING | CINE_EVENT_HOLD;
    if (!(current->flags & CINE_EVENT_READY) || (current->flags & FOLLOW) == FOLLOW) ResolveLookAt(current);
    CiLookEvent* next = m_looks.Next();
    if (next && (next->flags & CINE_EVENT_BLEND) && !(current->flags & CINE_EVENT_HOLD)) {
        const float t = CiCameraFraction(now, current->time, next->time, next->flags);
        if (!(next->flags & CINE_EVENT_READY) || (next->flags & CINE_EVENT_MOVING)) ResolveLookAt(next);
        m_lookAt = {CiCameraLerp(current->point.x, next->point.x, t),
                    CiCameraLerp(current->point.y, next->point.y, t),
                    CiCameraLerp(current->point.z, next->point.z, t)};
    } else {
        m_lookAt = current->point;
    }
    if (next && (next->flags & CINE_EVENT_BLEND))
        m_flags |= CINE_SCRIPT_LOOK_MOVING;
    else
        m_flags &= ~CINE_SCRIPT_LOOK_MOVING;
}

// ---- The clock

// Why: here, beside the track updates it calls every frame, which are inlined into it.
void CiCliScript::Advance(float seconds) {
    m_time += seconds;
    if (const CiAngleEvent* e = m_angles.Current(); e && m_time >= e->time) UpdateAngle();
    if (const CiFovEvent* e = m_fovs.Current(); e && m_time >= e->time) UpdateFov();
    if (const CiLookEvent* e = m_looks.Current(); e && m_time >= e->time) UpdateLookAt();
    while (m_timed.Live() && m_timed.First()->time <= m_time) {
        const CiTimedEvent event = *m_timed.First();
        m_timed.PopFront();
        Execute(event);
    }
}

// ---- The camera handed out

// Why: kept out of the per-frame path.
__attribute__((noinline, cold)) void CiCliScript::LogZeroDistance() const {
    const MathVec3& l = m_lookAt;
    const MathVec3& start = m_lookAtStart;
    LogMsg(LOG_ERROR,
           "CiCliScriptGetCamera: Cinematic Camera: mission=%d, t=%g, lookAt=(%g,%g,%g) cam=(%g,%g,%d) "
           "lookAtStart=(%g,%g,%g), flags=%x; the previous camera is kept",
           (int)g_cinematicCliCalls.missionGetMission(), (double)m_time, (double)l.x, (double)l.y, (double)l.z,
           (double)m_angle.yaw, (double)m_angle.pitch, (int)m_angle.extra, (double)start.x, (double)start.y,
           (double)start.z, m_flags);
}

void CiCliScript::GetCamera(float position[3], float lookAt[3], float* fov, uint32_t* flags) {
    const MathVec3& l = m_lookAt;
    const float d = m_angle.distance;
    if (d == 0) {
        LogZeroDistance();
    } else {
        // Why: every frame; one call gives both the sine and the cosine of an angle.
        float sinPitch, cosPitch, sinYaw, cosYaw;
        sincosf(m_angle.pitch, &sinPitch, &cosPitch);
        sincosf(m_angle.yaw, &sinYaw, &cosYaw);
        const float out[7] = {l.x + d * cosPitch * cosYaw,
                              l.y + d * cosPitch * sinYaw,
                              l.z - d * sinPitch - m_heightOffset,
                              l.x,
                              l.y,
                              l.z,
                              m_fov >= CINE_FOV_TRACK_MIN && m_fov <= CINE_FOV_CAMERA_MAX ? m_fov : CINE_FOV_DEFAULT};
        // Why: the caller's copy is written from the values themselves, not read back from the kept copy
        // just stored (a wide load over narrow stores stalls).
        for (unsigned i = 0; i < 3; ++i) {
            position[i] = m_lastPosition[i] = out[i];
            lookAt[i] = m_lastLookAt[i] = out[3 + i];
        }
        *fov = m_lastFov = out[6];
        if (m_flags & CINE_SCRIPT_LOOK_MOVING) *flags |= CINEMATIC_CAMERA_LOOK_MOVING;
        return;
    }
    memcpy(position, m_lastPosition, sizeof(m_lastPosition));
    memcpy(lookAt, m_lastLookAt, sizeof(m_lastLookAt));
    *fov = m_lastFov;
    if (m_flags & CINE_SCRIPT_LOOK_MOVING) *flags |= CINEMATIC_CAMERA_LOOK_MOVING;
}
