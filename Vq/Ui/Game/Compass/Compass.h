// Compass.h: the compass, the round HUD map of the game view (child 14): a disc showing the world within
// 4,500 units of the character, turning with the camera unless the player locked it north up, with the world
// minimap, the map markers, the rose and the pieces the canvas, the targets and the hero flags add. The
// projection between world and compass points is CompassProject.h's. The game thread.
#pragma once

#include "Base/Rtl/RtlMath.h"
#include "Engine/Frame/Frame.h"
#include "Vq/Ui/Game/Compass/CompassProject.h"

#include <cstdint>

// The frame's height is this many times its width (the strip below the disc holds the flag buttons).
constexpr float COMPASS_HEIGHT_RATIO = 1.1f;
// Flag preference "CheckCompassLock": world +y points up instead of the view direction.
constexpr uint32_t COMPASS_PREF_LOCK = 92;
constexpr uint32_t COMPASS_FLAG_NONE = 8; // the mode and pending flag when no flag is being placed
constexpr uint32_t COMPASS_FLAGS = 8;     // the party flag (0) and the flags of heroes 1 to 7

// Art of the flag buttons (27 images of 64 x 64 on a 256 x 512 page) and of the flag icons (8 of 32 x 32 on a
// 128 x 64 page).
constexpr uint32_t COMPASS_ART_BUTTONS = 256681;
constexpr uint32_t COMPASS_ART_FLAG_ICONS = 256682;

// Content layers of the compass frame.
enum : unsigned {
    COMPASS_LAYER_CLEAR_BUTTON = 2,
    COMPASS_LAYER_DISC = 4,  // minimap disc, strokes, ring art, dots, target ring
    COMPASS_LAYER_ROSE = 5,  // rose, flag buttons
    COMPASS_LAYER_ICONS = 8, // pings, flag icons, quest marker, player arrow
    COMPASS_LAYER_MARKERS = 9,
};

// The compass class messages (FrameSendMsg to the compass).
enum : unsigned {
    COMPASS_MSG_FLAG_AT_SCREEN_POINT = 85, // msg: const MathVec2* screen point; result uint32_t*: 1 when a mode was on
    COMPASS_MSG_FLAG_AT_WORLD_POINT = 86,  // msg: const MathVec2* world point
    COMPASS_MSG_IS_FLAG_MODE = 87,         // result uint32_t*: mode != COMPASS_FLAG_NONE
    COMPASS_MSG_SHOW_PATH = 88,            // msg: const CompassPathMsg*
    COMPASS_MSG_FLAG_KEY = 89,             // msg: const uint32_t* flag 0 to 8
    COMPASS_MSG_CLEAR_FLAGS = 90,
    COMPASS_MSG_GET_FLAG_MODE = 91, // result uint32_t*: the mode
    COMPASS_MSG_IS_FLAG_PLACED = 92, // msg: const uint32_t* flag; result uint32_t*: placed
};
// COMPASS_MSG_SHOW_PATH: points of 16 bytes whose first two floats are world x and y.
struct CompassPathMsg {
    uint32_t count;
    const float* points;
};

// The compass frame's procedure (create parameter unused).
int32_t CompassFrameProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);

// ---- Geometry shared by the compass pieces

// The compass square of a frame of size (w, h): side d = min(h / 1.1, w), at the top of the frame.
MathRect CompassRectFromSize(float width, float height);
// The preferred size for an available size: the height kept at 1.1 times the width.
MathVec2 CompassMeasure(float width, float height);

// Whether a compass point (frame units) lies strictly inside the disc.
bool CompassIsInsideDisc(const MathRect& rect, MathVec2 point);

// Whether flag (0 the party flag, 1..7 a hero's) is placed: its position is not (+inf, +inf); a hero that
// does not exist is not placed. A flag of 8 or more is a caller's mistake (asserted).
uint32_t CompassIsFlagPlaced(uint32_t flag);
// Whether the hero flag control belongs on the compass now: not in an outpost, and the player has heroes or
// leads a party with henchmen or heroes.
bool CompassWantsFlagControl();
