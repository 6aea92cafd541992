// GmCam.h: the game camera, one per process: where the eye is, what it looks at and with which field of view,
// decided every frame from the camera modes, the followed agent and the player's look, zoom and stick input.
// Coordinates are the world's (z points down: smaller is higher), angles radians, distances world units, time
// seconds. Game thread only; the camera has no lock.
#pragma once

#include "Base/Rtl/RtlMath.h"

#include <cstdint>

// The camera modes: on/off switches that other modules set; the highest-priority one that is on picks the
// controller (free, crowd, observe, cinematic, death, pair, trail, walk, behind, else follow). Mouse look and
// outpost are kept and read back but pick no controller.
enum GmCamMode : unsigned {
    GM_CAM_MODE_CINEMATIC = 0,
    GM_CAM_MODE_DEATH = 1,
    GM_CAM_MODE_FREE = 2,
    GM_CAM_MODE_WALK = 3,
    GM_CAM_MODE_BEHIND = 4,
    GM_CAM_MODE_MOUSE_LOOK = 5,
    GM_CAM_MODE_TRAIL = 6,
    GM_CAM_MODE_OBSERVE = 7,
    GM_CAM_MODE_CROWD = 8,
    GM_CAM_MODE_OUTPOST = 9,
    GM_CAM_MODE_PAIR = 10,
    GM_CAM_MODES = 11
};

// Look input flags of GmCamLookInput: 0x4 turns and pitches the camera, 0x2 zooms by the vertical delta.
constexpr uint32_t GM_CAM_LOOK_ZOOM = 0x2;
constexpr uint32_t GM_CAM_LOOK_TURN = 0x4;

// ---- The frame
// Advances the camera by dt seconds and writes the view; without a controller (after a reset, before an
// agent or mode is applied) or while the controller has no valid agent, the outputs keep their values.
void GmCamUpdate(float dt, MathVec3* eye, MathVec3* target, float* fov);
// The current view (the back eye while look back is on); the outputs are required (asserted).
void GmCamGetView(MathVec3* position, MathVec3* target, float* fov);
// Target minus eye of the current view; lookBack: honour the look-back input.
void GmCamGetViewDir(MathVec3* vector, bool lookBack);

// ---- Modes and what the camera follows
void GmCamSetMode(unsigned mode, bool on);  // mode < GM_CAM_MODES (asserted)
uint32_t GmCamGetMode(unsigned mode);       // mode < GM_CAM_MODES (asserted)
void GmCamReset();                          // all modes off, no controller, no agent, no effects
void GmCamSetAgent(uint32_t agent);         // the followed agent (0: none); clears the marker
void GmCamSetMarker(uint32_t marker);       // a map marker to look at; clears the followed agent
void GmCamAgentRemoved(uint32_t agent);     // the agent's view went
// Locks the camera onto agent; the followed agent, 0, or the agent already locked clears the lock.
void GmCamSetTargetAgent(uint32_t agent);

// ---- Input
void GmCamSetLookBack(bool on); // turning it on is ignored while the free camera is on
void GmCamSetCameraOnlyLook(bool on);
bool GmCamGetCameraOnlyLook();
void GmCamSetInvertLook(bool on);          // vertical look input negated
void GmCamSetRotateRate(MathVec2 rate);    // the look stick's continuous rate, applied every update
void GmCamLookInput(uint32_t flags, MathVec2 delta); // a mouse drag in pixels; flags GM_CAM_LOOK_*
void GmCamZoomInput(float amount);         // wheel or zoom keys in steps; positive moves closer
void GmCamStickInput(MathVec2 stick);      // the walking stick
void GmCamNoteWalk();                      // the character walked
void GmCamNoteHint();                      // a hint was shown
void GmCamNoteSelect();                    // a target was selected

// ---- Effects on the controlled character, shakes, settings
struct GmCamEffectRecord {
    uint32_t skill;  // index into the skill table; 3436 none
    uint32_t value;  // carried unchanged
    uint32_t effect; // the server's effect id (the key)
};
// At most 64 effects are kept (the ids come from the server); more are dropped with an Error line.
void GmCamEffectAdd(const GmCamEffectRecord& record);
void GmCamEffectRemove(uint32_t effect); // an unknown id changes nothing
void GmCamShakeJitter(float magnitude, float seconds);
void GmCamShake(float amplitude, float period, float seconds);
void GmCamSetFov(float degrees);            // the preference "CameraFov"
void GmCamSetLookSensitivity(float value);  // the preference "CameraRotationSpeed" / 100; at least 0.001

// The default view of a point on the current map looking along yaw (radians): the target 80 units above the
// terrain at the point, the eye 400 units behind it and 0.224 radians above. A point off the map (or not a
// number) is taken at the nearest point of the map's rectangle. Requires a map with terrain.
void GmCamDefaultView(MathVec2 point, float yaw, MathVec3* eye, MathVec3* target);
