// UiPregameCamera.h: the pregame scene's orbit camera: pitch, distance, field of view, yaw and a two-part
// look-at offset glide toward targets on critically damped springs around the environment's placement point;
// four modes set the targets and the mouse input allowed; the framing keeps the shown character in view. The
// scene calls it from its messages. The game thread.
#pragma once

#include "Base/Rtl/RtlMath.h"
#include "Engine/Frame/Frame.h"

#include <cstdint>

class PreEnvironment;
class UiChModel;

struct UiPregameCamera {
    MathSpring pitch = {1.0f, 0, 0, 0};
    uint32_t mode = 0; // PREGAME_CAMERA_*
    MathVec3 eye = {0, 0, 0}, lookAt = {0, 0, 0}; // of the last render
    // x: shift of the look-at point along the horizontal view direction, toward the camera; y: its height
    // above the placement point.
    MathSpring2 lookAtOffset = {1.0f, -50.0f, 75.0f, -50.0f, 75.0f, 0, 0};
    MathSpring distance = {1.0f, 100.0f, 100.0f, 0};
    MathSpring fov = {1.0f, 1.3089970f, 1.3089970f, 0};
    float shownHeight = 70;
    float references[2] = {70, 70}; // the shown model's reference heights at the last framing
    MathSpring yaw = {1.0f, 0, 0, 0};
};

// What the camera works on: the scene's frame, its environment (may be null) and the character it frames.
struct UiPregameCameraView {
    uint32_t frame;
    PreEnvironment* environment;
    UiChModel* shown;  // the focused slot's model, else the creation slot's; null: none
    bool shownFocused; // shown is the focused slot's model
};

// Constants of the camera (radians, world units, seconds).
constexpr float PREGAME_CAM_FOV = 1.3089970f;       // 75 degrees
constexpr float PREGAME_CAM_CLOSE_FOV = 0.87266469f; // 50 degrees
constexpr float PREGAME_CAM_PITCH = 0.0190058f;
constexpr float PREGAME_CAM_DISTANCE = 100.0f;
constexpr float PREGAME_CAM_WIDE_DISTANCE = 120.00001f; // one float step above 120
constexpr float PREGAME_CAM_CLOSE_DISTANCE = 85.0f;
constexpr float PREGAME_CAM_ROTATION = 0.0013962634f;  // per unit of mouse movement
constexpr float PREGAME_CAM_PITCH_MIN = -0.24504423f, PREGAME_CAM_PITCH_MAX = 0.9424779f;
constexpr float PREGAME_CAM_DISTANCE_MIN = 85.0f, PREGAME_CAM_DISTANCE_MAX = 250.0f;
constexpr float PREGAME_CAM_WHEEL_STEP = 13.75f; // per 120 units of wheel delta
constexpr float PREGAME_CAM_DRAG_ZOOM = 750.0f;  // per unit of vertical movement with button 1
constexpr float PREGAME_CAM_FAR = 48000.0f;
constexpr float PREGAME_CAM_LOGIN_TURN = 0.01f; // per second
constexpr float PREGAME_CAM_FRAMING_TOLERANCE = 1.0f;
constexpr float PREGAME_CAM_DEFAULT_HEIGHT = 70.0f;
constexpr MathVec2 PREGAME_CAM_LOGIN_LOOK_AT = {-50.0f, 75.0f};
constexpr uint32_t PREGAME_CAM_INPUT_PITCH = 1, PREGAME_CAM_INPUT_YAW = 2, PREGAME_CAM_INPUT_ZOOM = 4;
constexpr uint32_t PREGAME_CAM_UI_STATE_NO_INPUT = 6; // the UI shell's state in which presses are ignored

// Eye and look-at orbiting the placement point, from the spring values or (targets) the spring targets.
void UiPregameCameraOrbit(const UiPregameCamera& camera, PreEnvironment* environment, bool targets,
                          MathVec3* eye, MathVec3* lookAt);
// 1 for an environment with a fixed projection; else 0 with the command-line flag "oldfov", 2 without.
unsigned UiPregameCameraProjectionFlags(PreEnvironment* environment);
// The input bits (PREGAME_CAM_INPUT_*) mode allows; 0 for an unknown mode.
uint32_t UiPregameCameraInput(uint32_t mode);
// Sets the mode's targets and the mode (an unknown mode changes nothing, with an Error line); leaving the
// log-in view towards an environment with a log-in camera snaps every spring to its target; then frames.
void UiPregameCameraSetMode(UiPregameCamera* camera, const UiPregameCameraView& view, uint32_t mode);
// The glide back to the log-in view (log-out, the play-style page): targets and mode, no snap.
void UiPregameCameraToLogin(UiPregameCamera* camera);
// Distance value and target move by amount within 85 .. 250, when the mode allows zoom.
void UiPregameCameraZoom(UiPregameCamera* camera, float amount);
// Sets the look-at offset's target so the shown character fits the view (refresh: the pending composites
// are built first).
void UiPregameCameraFrame(UiPregameCamera* camera, const UiPregameCameraView& view, bool refresh);
// The height the view shows at the placement point base, under the current projection: the view looks from
// eye at base raised to lookAtZ; the screen's bottom and top are unprojected and their rays followed out to
// base's horizontal distance.
float UiPregameCameraVisibleHeight(const MathVec3& eye, const MathVec3& base, float lookAtZ);
// The look-at height for visible height visible: in the wide creation view from the second reference height
// (second), else from the height; a character that fits is centred, a taller one keeps its top in view.
float UiPregameCameraLookAtHeight(uint32_t mode, float visible, float height, float second);
// Once a frame (elapsed seconds): the framing check, the log-in turn and the springs.
void UiPregameCameraStep(UiPregameCamera* camera, const UiPregameCameraView& view, float elapsed);
// The 3D render: view, projection, listener and model view, then the environment draws.
void UiPregameCameraRender(UiPregameCamera* camera, const UiPregameCameraView& view,
                           const FrameMsgRender3D* record);
// Mouse input: FRAME_MSG_MOUSE_DOWN, FRAME_MSG_MOUSE_RELATIVE and FRAME_MSG_MOUSE_WHEEL.
void UiPregameCameraMouseDown(UiPregameCamera* camera, const UiPregameCameraView& view,
                              const FrameMsgMouse* mouse);
void UiPregameCameraMouseMove(UiPregameCamera* camera, const FrameMsgMouse* mouse);
void UiPregameCameraMouseWheel(UiPregameCamera* camera, const FrameMsgMouse* mouse);
// The screen heights (y / w) of the shown creation model's two reference heights: (smaller, larger); (0, 0)
// without a creation model or with both references 0.
void UiPregameCameraScreenSpan(UiPregameCamera* camera, const UiPregameCameraView& view, float span[2]);

// What the camera asks of the rest of the client; tests replace them (null: the real ones).
struct UiPregameCameraCalls {
    uint32_t (*uiState)();         // UiGetState
    void (*updatePending)();       // the pending composites once with 0 s
    int32_t (*captureMouse)(uint32_t button);
    void (*setListener)(const float position[3], const float forward[3]);
};
void UiPregameCameraSetCallsForTest(const UiPregameCameraCalls* calls);
