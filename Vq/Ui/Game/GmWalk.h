// GmWalk.h: the walking input: the player's walking keys, mouse buttons, mouse position and stick turned into
// movement orders for the controlled character (directions relative to the camera, strafing, turning with a
// ramp, double taps, autorun, click to walk, hold to follow the cursor, stick steering, and a throttle on what
// goes to the server). One set of module state, no frame; the game view drives it. Game thread only.
// Screen points are the view's (-1..1, +y up); directions are 2D world vectors.
#pragma once

#include "Base/Rtl/RtlMath.h"
#include "Engine/Map/Map.h"

#include <cstdint>

// The walking key codes (game key codes).
enum : uint32_t {
    GM_WALK_KEY_STRAFE_LEFT = 145,
    GM_WALK_KEY_STRAFE_RIGHT = 146,
    GM_WALK_KEY_TURN_LEFT = 162,
    GM_WALK_KEY_TURN_RIGHT = 163,
    GM_WALK_KEY_BACKWARD = 172,
    GM_WALK_KEY_FORWARD = 173,
    GM_WALK_KEY_ABOUT_FACE = 177,
    GM_WALK_KEY_AUTORUN = 183,
};

// Resets the input (keys, taps, mouse, stick; camera modes 3, 4 and 6 off) and takes playerId as the
// controlled player (0: none, nothing is ordered).
void GmWalkSetPlayer(uint32_t playerId);
void GmWalkShutdown(); // reset, no player, double tap off
void GmWalkEnableDoubleTap(bool enable);
// Registers frameId for the eight walking key codes (any modifiers).
void GmWalkRegisterKeys(uint32_t frameId);
// A key down or up: *handled (required) is true for a walking key, else false and nothing changes. A
// walking key down ends a yield.
void GmWalkKeyDown(uint32_t key, bool* handled);
void GmWalkKeyUp(uint32_t key, bool* handled);
// The per-time-step decision, elapsed in seconds (a value that is not finite or below 0 counts as 0).
void GmWalkUpdate(float elapsedSeconds);
// The walking stick (+y pushes forward); a vector that is not finite counts as (0, 0).
void GmWalkSetStick(MathVec2 vector);
// A left click on the world where no agent is under the cursor: a walk to the ground hit by the ray.
void GmWalkClick(MathVec2 screenPoint);
// The mouse: the walk button pressed while another is held, moves, every button change (bit 1 middle, bit 2
// right; force ends a yield), the walk button released.
void GmWalkButtonDown();
void GmWalkMouseMove(MathVec2 screenPoint);
void GmWalkSetButtons(uint32_t buttonState, bool force);
void GmWalkButtonUp();
// Another mover takes the character: held keys order nothing until a walking key, the stick, a click, a
// forced button change or a walk-button move; the second also walks to point.
void GmWalkYield();
void GmWalkYieldAndMoveTo(const MapPoint& point);
void GmWalkCancelAutorun();
void GmWalkAboutFace();
// Game-master tools: message 72 with the ground under the screen point, or with start point index of start
// type 1 (an index past the map's start points is logged at Error and sends nothing).
void GmWalkSendMapClickAtScreen(MathVec2 screenPoint);
void GmWalkSendMapClickAtStart(unsigned index);

