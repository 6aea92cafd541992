// UiPregameCamera.cpp: the pregame scene's orbit camera: modes and their targets, the framing of the shown
// character, the per-frame springs, the 3D render's view and the mouse input.
#include "Vq/Ui/Pregame/UiPregameCamera.h"
#include "Vq/Ui/Pregame/PreEnvironment.h"
#include "Vq/Ui/Pregame/UiPregame.h"

#include "Base/Rtl/Log.h"
#include "Engine/Gr/Gr.h"
#include "Engine/Sound/Snd.h"
#include "Vq/AgentView/AvModules.h"
#include "Vq/Param/Param.h"
#include "Vq/Ui/Ui.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float PREGAME_CAM_PI = 3.14159265f;
constexpr float PREGAME_CAM_TWO_PI = 6.28318531f;
constexpr uint32_t PREGAME_CAM_BUTTON_1 = 1, PREGAME_CAM_BUTTON_2 = 2; // middle and right
constexpr uint32_t PREGAME_CAM_HELD_1 = 0x2, PREGAME_CAM_HELD_2 = 0x4;  // their button-state bits
// Provisional look-at height. UiPregameCameraFrame aims here while it measures the visible height,
// and the target keeps this value when that measurement is not finite.
constexpr float PREGAME_CAM_SELECT_LOOK_AT_Y = 35.0f;

const UiPregameCameraCalls s_cameraRealCalls = {UiGetState, AvModCpsUpdatePending, FrameCaptureMouse,
                                                SndSetListener};
// Calls in this file that a test may replace go through this pointer, which is dereferenced
// unchecked and so must never be null. It holds the caller's table, not a copy, so a test's table
// must live as long as it is set.
const UiPregameCameraCalls* s_cameraCalls = &s_cameraRealCalls;

// Without an environment the camera orbits the world origin.
MathVec3 UiPregameCameraBase(PreEnvironment* environment) {
    MathVec3 base = {0, 0, 0};
    if (environment) environment->GetPlacement(&base, nullptr);
    return base;
}

// Yaw kept in [-pi, pi] by one turn either way.
float UiPregameCameraWrap(float yaw) {
    // For example, 3.2 becomes about -3.083. A single turn is enough up to three pi either way; a
    // yaw further out would still be out of range.
    if (yaw > PREGAME_CAM_PI) return yaw - PREGAME_CAM_TWO_PI;
    if (yaw < -PREGAME_CAM_PI) return yaw + PREGAME_CAM_TWO_PI;
    return yaw;
}

// Writing both ends leaves the spring no distance to cover, so direct input takes hold at once and
// cancels a glide in progress.
void UiPregameCameraSet(MathSpring* spring, float value) {
    spring->value = spring->target = value;
}

// The targets must be final before this runs. The look-at offset is handled apart because it is a
// two-part spring with its own field names.
void UiPregameCameraSnap(UiPregameCamera* camera) {
    for (MathSpring* spring : {&camera->pitch, &camera->distance, &camera->fov, &camera->yaw})
        spring->value = spring->target;
    camera->lookAtOffset.valueX = camera->lookAtOffset.targetX;
    camera->lookAtOffset.valueY = camera->lookAtOffset.targetY;
}

// World z grows downwards, so up is negative z, and heights in this file are subtracted from z.
// This overwrites the shared view transform, so code that projects or unprojects has to run after
// it.
void UiPregameCameraLook(const MathVec3& eye, const MathVec3& lookAt) {
    const MathVec3 up = {0, 0, -1};
    GrTransformSetIdentity(GR_TRANSFORM_VIEW);
    GrTransformLookAt(GR_TRANSFORM_VIEW, &eye, &lookAt, &up);
}

// The vertical part of the unit direction from eye to point (only that part of the rays is needed).
float UiPregameCameraRayZ(const MathVec3& point, const MathVec3& eye) {
    const MathVec3 r = {point.x - eye.x, point.y - eye.y, point.z - eye.z};
    const float length = std::sqrt(r.x * r.x + r.y * r.y + r.z * r.z);
    // A point that coincides with the eye has no direction; 0 avoids a division by zero.
    return length > 0 ? r.z / length : 0.0f;
}

// Why not a press: the shell's state 6 (the store) owns the mouse.
bool UiPregameCameraInputBlocked() {
    return s_cameraCalls->uiState() == PREGAME_CAM_UI_STATE_NO_INPUT;
}

} // namespace

// Yaw turns about the vertical and a positive pitch raises the eye. With yaw and pitch 0, distance
// 100 and offset (0, 35), the look-at point is 35 above the base and the eye 100 further along +y
// at the same height. The log-in offset of -50 moves the look-at point away from the camera, which
// leaves the eye 50 from the base horizontally.
void UiPregameCameraOrbit(const UiPregameCamera& camera, PreEnvironment* environment, bool targets,
                          MathVec3* eye, MathVec3* lookAt) {
    const MathVec3 base = UiPregameCameraBase(environment);
    const float p = targets ? camera.pitch.target : camera.pitch.value;
    const float r = targets ? camera.distance.target : camera.distance.value;
    const float y = targets ? camera.yaw.target : camera.yaw.value;
    const float ox = targets ? camera.lookAtOffset.targetX : camera.lookAtOffset.valueX;
    const float oy = targets ? camera.lookAtOffset.targetY : camera.lookAtOffset.valueY;
    const float sy = std::sin(y), cy = std::cos(y), cp = std::cos(p), sp = std::sin(p);
    *lookAt = {base.x + ox * sy, base.y + ox * cy, base.z - oy};
    *eye = {lookAt->x + r * cp * sy, lookAt->y + r * cp * cy, lookAt->z - r * sp};
}

unsigned UiPregameCameraProjectionFlags(PreEnvironment* environment) {
    // The environment is asked first, so a fixed projection wins over the "oldfov" flag.
    if (environment && environment->HasFixedProjection()) return 1;
    return ParamGetFlag(PARAM_OLDFOV) ? 0 : 2;
}

// The log-in view takes no input because UiPregameCameraStep turns it by itself; the wide creation
// view can be turned but neither tilted nor zoomed.
uint32_t UiPregameCameraInput(uint32_t mode) {
    switch (mode) {
    case PREGAME_CAMERA_LOGIN:
        return 0;
    case PREGAME_CAMERA_CREATE_WIDE:
        return PREGAME_CAM_INPUT_YAW;
    case PREGAME_CAMERA_CREATE_CLOSE:
    case PREGAME_CAMERA_SELECT:
        return PREGAME_CAM_INPUT_PITCH | PREGAME_CAM_INPUT_YAW | PREGAME_CAM_INPUT_ZOOM;
    default:
        return 0;
    }
}

// The order matters: targets first, then the snap decision while the old mode is still stored,
// then the new mode, the framing and last the snap.
void UiPregameCameraSetMode(UiPregameCamera* camera, const UiPregameCameraView& view, uint32_t mode) {
    switch (mode) {
    case PREGAME_CAMERA_LOGIN:
        camera->pitch.target = 0;
        camera->distance.target = PREGAME_CAM_DISTANCE;
        camera->fov.target = PREGAME_CAM_FOV;
        break;
    case PREGAME_CAMERA_CREATE_WIDE:
        camera->pitch.target = PREGAME_CAM_PITCH;
        camera->distance.target = PREGAME_CAM_WIDE_DISTANCE;
        camera->fov.target = PREGAME_CAM_FOV;
        break;
    case PREGAME_CAMERA_CREATE_CLOSE:
        camera->pitch.target = PREGAME_CAM_PITCH;
        camera->distance.target = PREGAME_CAM_CLOSE_DISTANCE;
        camera->fov.target = PREGAME_CAM_CLOSE_FOV;
        // The mouse and log-in code keep yaw within half a turn of 0, so the glide back to the
        // front takes the short way round.
        camera->yaw.target = 0;
        break;
    case PREGAME_CAMERA_SELECT:
        camera->fov.target = PREGAME_CAM_FOV;
        // Coming from creation, pitch, distance and yaw keep their targets: after the close view
        // the distance stays at 85 and just the field of view returns to 75 degrees. From the
        // log-in view they are set here, as its pitch and drifting yaw do not suit character
        // select.
        if (camera->mode == PREGAME_CAMERA_LOGIN) {
            camera->pitch.target = PREGAME_CAM_PITCH;
            camera->distance.target = PREGAME_CAM_DISTANCE;
            camera->yaw.target = 0;
        }
        break;
    default:
        // Why not stored: the mode comes in another screen's message; a mode the camera does not know would
        // leave it with no targets and no input, so the camera stays as it is.
        LogMsg(LOG_ERROR, "UiPregameCameraSetMode: unknown camera mode %u; ignored", mode);
        return;
    }
    bool snap = false;
    if (mode != camera->mode && camera->mode == PREGAME_CAMERA_LOGIN && view.environment) {
        MathVec3 eye, lookAt;
        float fov;
        // Just the answer counts here, whether the environment supplies a log-in camera; the eye,
        // look-at point and field of view it fills in are dropped.
        snap = view.environment->GetLoginCamera(0, &eye, &lookAt, &fov) != 0;
    }
    camera->mode = mode;
    // Framing branches on the stored mode and works from the spring targets, so both must already
    // be the new ones.
    UiPregameCameraFrame(camera, view, false);
    // Snapping after the framing also carries the look-at offset to its newly framed height; done
    // earlier, that offset would still glide from the log-in view.
    if (snap) UiPregameCameraSnap(camera);
}

// Needs no view, because the log-in look-at offset is fixed and nothing is measured. Yaw gets no
// target: the turn in UiPregameCameraStep carries on from its current value.
void UiPregameCameraToLogin(UiPregameCamera* camera) {
    camera->pitch.target = 0;
    camera->distance.target = PREGAME_CAM_DISTANCE;
    camera->fov.target = PREGAME_CAM_FOV;
    camera->lookAtOffset.targetX = PREGAME_CAM_LOGIN_LOOK_AT.x;
    camera->lookAtOffset.targetY = PREGAME_CAM_LOGIN_LOOK_AT.y;
    camera->mode = PREGAME_CAMERA_LOGIN;
}

void UiPregameCameraZoom(UiPregameCamera* camera, float amount) {
    if (!(UiPregameCameraInput(camera->mode) & PREGAME_CAM_INPUT_ZOOM)) return;
    // Starts from the current value, not the target, so zooming during a glide continues from what
    // is on screen. At 245, an amount of 13.75 gives 258.75, which is clamped to 250.
    UiPregameCameraSet(&camera->distance, std::clamp(camera->distance.value + amount, PREGAME_CAM_DISTANCE_MIN,
                                                     PREGAME_CAM_DISTANCE_MAX));
}

// The caller must set the projection first, since unprojecting depends on it. The view transform
// is replaced and not restored.
float UiPregameCameraVisibleHeight(const MathVec3& eye, const MathVec3& base, float lookAtZ) {
    UiPregameCameraLook(eye, {base.x, base.y, lookAtZ});
    MathVec3 a, b;
    GrTransformUnproject(&a, 0, -1, 0);
    GrTransformUnproject(&b, 0, 1, 0);
    // The horizontal distance from the bottom point to the base serves as the length for both
    // rays.
    const float d = std::sqrt((a.x - base.x) * (a.x - base.x) + (a.y - base.y) * (a.y - base.y));
    // Bottom minus top gives a positive height, because z grows downwards.
    return (d * UiPregameCameraRayZ(a, eye) + a.z) - (d * UiPregameCameraRayZ(b, eye) + b.z);
}

float UiPregameCameraLookAtHeight(uint32_t mode, float visible, float height, float second) {
    // The wide view keeps a tenth of the visible height free above the second reference. With 100
    // visible and a reference of 90, 80 is less than 90, so the look-at height is 50 and the view
    // reaches up to 100. At exactly 0.8 of the visible height both branches give the same result,
    // so the framing does not jump.
    if (mode == PREGAME_CAMERA_CREATE_WIDE) return 0.8f * visible < second ? second - 0.4f * visible : 0.5f * second;
    // With 100 visible, a height of 120 gives 70, so the view covers 20 to 120 and the feet are
    // cut off; a height of 70 gives 35, its middle. Both branches meet where height equals
    // visible.
    return height > visible ? height - 0.5f * visible : 0.5f * height;
}

void UiPregameCameraFrame(UiPregameCamera* camera, const UiPregameCameraView& view, bool refresh) {
    if (camera->mode == PREGAME_CAMERA_LOGIN) {
        camera->lookAtOffset.targetX = PREGAME_CAM_LOGIN_LOOK_AT.x;
        camera->lookAtOffset.targetY = PREGAME_CAM_LOGIN_LOOK_AT.y;
        return;
    }
    camera->lookAtOffset.targetX = 0;
    // Must be set before the orbit below, which reads the targets. A fixed starting height keeps
    // the measurement independent of the previous framing.
    camera->lookAtOffset.targetY = PREGAME_CAM_SELECT_LOOK_AT_Y;
    MathVec3 eye, lookAt;
    // Uses the targets so that the framing fits the view the camera settles in, not a moment of
    // the glide.
    UiPregameCameraOrbit(*camera, view.environment, true, &eye, &lookAt);
    // Has to precede UiPregameCameraVisibleHeight, which unprojects through this projection.
    // UiPregameCameraRender sets its own again before drawing.
    FrameSetProjection(view.frame, camera->fov.target, PREGAME_CAM_FAR,
                       UiPregameCameraProjectionFlags(view.environment));
    const float visible =
        UiPregameCameraVisibleHeight(eye, UiPregameCameraBase(view.environment), lookAt.z);
    if (view.shown) {
        if (refresh) s_cameraCalls->updatePending();
        float references[2], height;
        PreModel().getHeightRange(view.shown, references, &height);
        // Two zero references mean there are no usable heights, so the default of 70 stands in for
        // all three values.
        if (references[0] == 0 && references[1] == 0) {
            references[0] = references[1] = height = PREGAME_CAM_DEFAULT_HEIGHT;
        }
        camera->references[0] = references[0];
        camera->references[1] = references[1];
        // UiPregameCameraStep compares the model's height with this value to decide when to frame
        // again. With no character shown, the last heights stay in use.
        camera->shownHeight = height;
    }
    const float y = UiPregameCameraLookAtHeight(camera->mode, visible, camera->shownHeight, camera->references[1]);
    // Why: a frame without area gives no projection to unproject through; the offset stays where it was.
    if (std::isfinite(y)) camera->lookAtOffset.targetY = y;
}

void UiPregameCameraStep(UiPregameCamera* camera, const UiPregameCameraView& view, float elapsed) {
    if (view.shown) {
        // A model not built yet has no height to frame by; it is framed once it has one.
        const float height = PreModel().getHeight(view.shown);
        // The tolerance keeps small height changes from moving the camera: from 70 to 70.8 nothing
        // happens, at 72 the character is framed again.
        if (height > 0 && std::fabs(height - camera->shownHeight) > PREGAME_CAM_FRAMING_TOLERANCE) {
            // The environment's focus follows the focused slot's model; a model from the creation
            // slot leaves it unchanged.
            if (view.shownFocused && view.environment) view.environment->SetFocus(view.shown);
            UiPregameCameraFrame(camera, view, true);
        }
    }
    if (camera->mode == PREGAME_CAMERA_LOGIN) {
        // At 0.01 radians a second a full turn takes about 628 seconds. Value and target move
        // together, so the yaw spring adds no lag.
        float yaw = camera->yaw.value + PREGAME_CAM_LOGIN_TURN * elapsed;
        // The turn runs in the positive direction, so just the upper end needs wrapping.
        if (yaw > PREGAME_CAM_PI) yaw -= PREGAME_CAM_TWO_PI;
        UiPregameCameraSet(&camera->yaw, yaw);
    }
    // The springs advance after the framing and the turn, so new targets already take effect in
    // this frame.
    camera->pitch.Update(elapsed);
    camera->lookAtOffset.Update(elapsed);
    camera->distance.Update(elapsed);
    camera->fov.Update(elapsed);
    camera->yaw.Update(elapsed);
}

void UiPregameCameraRender(UiPregameCamera* camera, const UiPregameCameraView& view,
                           const FrameMsgRender3D* record) {
    const float time = record ? record->elapsed : 0;
    MathVec3 eye, lookAt;
    float fov = camera->fov.value;
    // In log-in mode the environment's own camera, if it has one, replaces the orbit; otherwise
    // the spring values are used.
    if (!(camera->mode == PREGAME_CAMERA_LOGIN && view.environment &&
          view.environment->GetLoginCamera(time, &eye, &lookAt, &fov))) {
        UiPregameCameraOrbit(*camera, view.environment, false, &eye, &lookAt);
        // Set again because the refused log-in camera call was given this variable and may have
        // written to it.
        fov = camera->fov.value;
    }
    camera->eye = eye;
    camera->lookAt = lookAt;
    float forward[3] = {lookAt.x - eye.x, lookAt.y - eye.y, lookAt.z - eye.z};
    float lengthSq = forward[0] * forward[0] + forward[1] * forward[1] + forward[2] * forward[2];
    // Why: eye on the look-at point leaves no direction; the approximation needs a normal number.
    if (lengthSq > 1e-12f && std::isfinite(lengthSq)) {
        // Replaces the squared length in place with its approximate reciprocal square root, which
        // the next line uses as the scale to unit length.
        MathFastRecipSqrt(&lengthSq);
        for (float& f : forward) f *= lengthSq;
    } else {
        // The listener still gets a unit direction, here along +y.
        forward[0] = forward[2] = 0;
        forward[1] = 1;
    }
    const float position[3] = {eye.x, eye.y, eye.z};
    s_cameraCalls->setListener(position, forward);
    // Why the check: outside a rendered frame (a test's call) there may be no device to flush.
    if (GrDeviceIsCreated()) GrDeviceFlush(nullptr);
    // Why the check: a login flight from content may name a field of view the projection cannot take.
    if (!(fov > 0) || !std::isfinite(fov)) fov = PREGAME_CAM_FOV;
    // Projection, view and model view must be in place before the environment draws. They also
    // replace whatever the framing or the screen span left in the shared transforms.
    FrameSetProjection(view.frame, fov, PREGAME_CAM_FAR, UiPregameCameraProjectionFlags(view.environment));
    UiPregameCameraLook(eye, lookAt);
    PreEnvironmentSetModelView();
    if (view.environment) view.environment->Render(time, eye, lookAt);
}

void UiPregameCameraMouseDown(UiPregameCamera*, const UiPregameCameraView& view, const FrameMsgMouse* mouse) {
    if (!mouse || UiPregameCameraInputBlocked()) return;
    // A press is captured while the other button is up, so a second button cannot take over a
    // drag. The right button, which rotates, is also not captured under a fixed projection.
    if (mouse->button == PREGAME_CAM_BUTTON_1 && !(mouse->buttonState & PREGAME_CAM_HELD_2)) {
        s_cameraCalls->captureMouse(PREGAME_CAM_BUTTON_1);
    } else if (mouse->button == PREGAME_CAM_BUTTON_2 && !(mouse->buttonState & PREGAME_CAM_HELD_1) &&
               !(view.environment && view.environment->HasFixedProjection())) {
        s_cameraCalls->captureMouse(PREGAME_CAM_BUTTON_2);
    }
}

void UiPregameCameraMouseMove(UiPregameCamera* camera, const FrameMsgMouse* mouse) {
    if (!mouse) return;
    const uint32_t input = UiPregameCameraInput(camera->mode);
    // The right button is tested first, so with both held the movement rotates and does not zoom.
    // One unit is 0.08 degrees; 100 units turn the view by 8.
    if (mouse->buttonState & PREGAME_CAM_HELD_2) {
        if (mouse->x != 0 && (input & PREGAME_CAM_INPUT_YAW))
            UiPregameCameraSet(&camera->yaw, UiPregameCameraWrap(camera->yaw.value + PREGAME_CAM_ROTATION * mouse->x));
        if (mouse->y != 0 && (input & PREGAME_CAM_INPUT_PITCH))
            UiPregameCameraSet(&camera->pitch, std::clamp(camera->pitch.value - PREGAME_CAM_ROTATION * mouse->y,
                                                          PREGAME_CAM_PITCH_MIN, PREGAME_CAM_PITCH_MAX));
    } else if (mouse->buttonState & PREGAME_CAM_HELD_1) {
        // The mode is not tested here because UiPregameCameraZoom checks it and also limits the
        // distance. A positive y brings the camera nearer.
        if (mouse->y != 0) UiPregameCameraZoom(camera, -PREGAME_CAM_DRAG_ZOOM * mouse->y);
    }
}

void UiPregameCameraMouseWheel(UiPregameCamera* camera, const FrameMsgMouse* mouse) {
    if (!mouse || UiPregameCameraInputBlocked()) return;
    if (mouse->amount != 0 && camera->mode != PREGAME_CAMERA_LOGIN)
        UiPregameCameraZoom(camera, -mouse->amount / 120.0f * PREGAME_CAM_WHEEL_STEP);
}

void UiPregameCameraScreenSpan(UiPregameCamera* camera, const UiPregameCameraView& view, float span[2]) {
    // Cleared first, so the early returns below leave (0, 0).
    span[0] = span[1] = 0;
    if (!view.shown) return;
    float references[2], height;
    PreModel().getHeightRange(view.shown, references, &height);
    if (references[0] == 0 && references[1] == 0) return;
    MathVec3 eye, lookAt;
    // Measured from the targets, so the span does not change while the camera is still gliding.
    UiPregameCameraOrbit(*camera, view.environment, true, &eye, &lookAt);
    const MathVec3 base = UiPregameCameraBase(view.environment);
    FrameSetProjection(view.frame, camera->fov.target, PREGAME_CAM_FAR,
                       UiPregameCameraProjectionFlags(view.environment));
    UiPregameCameraLook(eye, lookAt);
    // Two points above the base, one at each reference height; subtracting from z raises them.
    float points[6] = {base.x, base.y, base.z - references[0], base.x, base.y, base.z - references[1]};
    GrTransformPoints(GR_TRANSFORM_VIEW, 0, 2, points);
    // The view-space points get w = 1 for the projection, after which y / w is the screen height.
    float h[8] = {points[0], points[1], points[2], 1, points[3], points[4], points[5], 1};
    GrTransformProjectPoints4(2, h);
    // A w of 0 cannot be divided by and yields 0 for that point.
    const float y0 = h[3] != 0 ? h[1] / h[3] : 0, y1 = h[7] != 0 ? h[5] / h[7] : 0;
    span[0] = std::min(y0, y1);
    span[1] = std::max(y0, y1);
}

void UiPregameCameraSetCallsForTest(const UiPregameCameraCalls* calls) {
    s_cameraCalls = calls ? calls : &s_cameraRealCalls;
}
