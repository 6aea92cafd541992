// GmWalkLocal.h: every call the walking input makes outside its file, one table that tests and the fuzz
// program replace with a scripted world, and read access to the module's state. Game thread.
#pragma once

#include "Base/Rtl/RtlMath.h"
#include "Engine/Map/Map.h"

#include <cstdint>

struct GmWalkCalls {
    // The character module: the player's agent, the controlled character's facing ((0, 0) without one), its
    // movement lock and the orders (the unit direction and distance, the signs, notify sends message 61).
    uint32_t (*playerAgent)(uint32_t player);
    MathVec2 (*charFacing)();
    bool (*charMovementLocked)();
    void (*charMoveDirection)(MathVec2 unit, float distance, int forwardSign, int sideSign, bool notify);
    void (*charMoveToPoint)(const MapPoint& point);
    void (*charStop)();
    void (*charSetRotation)(float rate); // -1 .. 1
    void (*charFaceDirection)(MathVec2 direction);
    void (*charSendMapClick)(const MapPoint& point);
    // The agent world and the agent view.
    bool (*avValidate)(uint32_t agent);
    void (*agentPosition)(MapPoint* position, uint32_t agent);
    bool (*avDisplayOffset)(uint32_t agent); // the view stands off its ground position
    void (*avShowTargetCursor)(const MapPoint& point);
    void (*avSetStickDirection)(MathVec2 direction);
    // The game camera.
    void (*camSetMode)(unsigned mode, bool on);
    MathVec3 (*camViewDirection)(); // target minus eye
    bool (*camFreeLook)();
    void (*camStickInput)(MathVec2 stick);
    void (*camTurnStart)();
    // The ground under a screen point: true with the hit and its plane.
    bool (*groundHit)(MathVec2 screenPoint, MapPoint* hit);
    // Start point index of start type 1: false when the map has no such point.
    bool (*startPoint)(unsigned index, MathVec2* point);
    // Whether any OS key bound to the game key code is down.
    bool (*keyHeld)(uint32_t key);
    // The cosine of the stick's autorun-cancel angle.
    float (*autorunCancelCos)();
};
GmWalkCalls GmWalkRealCalls();
void GmWalkSetCallsForTest(const GmWalkCalls* calls); // null restores the real calls

// The module's state as tests read it.
enum : unsigned {
    GM_WALK_STATE_AUTORUN = 0,
    GM_WALK_STATE_FORWARD = 1,
    GM_WALK_STATE_BACKWARD = 2,
    GM_WALK_STATE_STRAFE_NEG = 3,
    GM_WALK_STATE_STRAFE_POS = 4,
    GM_WALK_STATE_TURN_POS = 5,
    GM_WALK_STATE_TURN_NEG = 6,
    GM_WALK_KEYSTATES = 7,
};
struct GmWalkView {
    uint32_t player, flags;
    int keys[GM_WALK_KEYSTATES];
    int armed[GM_WALK_KEYSTATES];
    int aboutFace;
    uint32_t mouseBits, mouseDownTick;
    int mouseWalking, stickActive, moving;
    float lastX, lastY; // the last destination sent
    int32_t lastPlane;
    float lastSentRate, turnTime;
};
GmWalkView GmWalkTestView();
