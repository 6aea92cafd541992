// GmWalk.cpp: the walking input's state, its keys, mouse and stick, the per-time-step decision with its
// throttle, and the orders it gives the character module.
#include "Vq/Ui/Game/GmWalk.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Time.h"
#include "Engine/Agent/Agent.h"
#include "Engine/Event/Event.h"
#include "Engine/Frame/Frame.h"
#include "Engine/Gr/Gr.h"
#include "Engine/Map/MapQuery.h"
#include "Vq/AgentView/AgentView.h"
#include "Vq/Char/Cli/CharCli.h"
#include "Vq/Char/Cli/CharCliRequest.h"
#include "Vq/Char/Cli/ChCliValues.h"
#include "Vq/Ui/Game/GmCam.h"
#include "Vq/Ui/Game/GmWalkLocal.h"
#include "Vq/Ui/UiInput.h"

#include <cmath>

namespace {

constexpr uint32_t GM_WALK_FLAG_DOUBLE_TAP = 0x1;
// While this flag is set, GmWalkUpdate still reads the held keys and records them as the last
// state, but GmWalkUpdateKeys sends no order. New walking input clears it.
constexpr uint32_t GM_WALK_FLAG_YIELD = 0x2;
// This bit belongs to GmWalkClick, GmWalkButtonDown and GmWalkButtonUp. GmWalkSetButtons preserves
// it and takes just the middle and right bits from its caller.
constexpr uint32_t GM_WALK_MOUSE_WALK = 0x1;
constexpr uint32_t GM_WALK_MOUSE_MIDDLE = 0x2;
constexpr uint32_t GM_WALK_MOUSE_RIGHT = 0x4;
constexpr uint32_t GM_WALK_MOUSE_ANY = 0x7;
constexpr float GM_WALK_TAP_SECONDS = 0.2f;
// Direction orders aim this far ahead of the character, so a steady walk has covered about 512 of
// the 768 units when GM_WALK_NEAR_SQ asks for the next one.
constexpr float GM_WALK_AHEAD = 768;
constexpr float GM_WALK_ABOUT_FACE_STEP = 2;
constexpr int32_t GM_WALK_ABOUT_FACE_MS = 500;
constexpr int32_t GM_WALK_HOLD_MS = 750;
constexpr int32_t GM_WALK_REPEAT_MS = 100;
constexpr float GM_WALK_NEAR_SQ = 65536; // within 256 units of the last destination
// A rate of 1 turns a third of a circle, 120 degrees, per second.
constexpr float GM_WALK_TURN_PER_SECOND = 2.0f * 3.1415927f / 3.0f;
constexpr float GM_WALK_PI = 3.1415927f;
constexpr uint32_t GM_WALK_KEY_FLAGS = 4; // any modifiers
constexpr unsigned GM_WALK_START_TYPE = 1;
constexpr uint32_t GM_WALK_KEYS[] = {GM_WALK_KEY_STRAFE_LEFT, GM_WALK_KEY_STRAFE_RIGHT, GM_WALK_KEY_TURN_LEFT,
                                     GM_WALK_KEY_TURN_RIGHT,  GM_WALK_KEY_BACKWARD,     GM_WALK_KEY_ABOUT_FACE,
                                     GM_WALK_KEY_FORWARD,     GM_WALK_KEY_AUTORUN};

// The destination of the last order, kept so that an identical order is dropped. The comparisons
// use x, y and plane; extra is stored but not compared.
struct GmWalkDest {
    float x, y;
    int32_t plane; // -1: a direction order
    uint32_t extra;
};

// The whole state of the walking input. Input functions write the wishes (keys, stick, mouse,
// aboutFace), and GmWalkUpdate turns them into orders and keeps the last* fields to detect
// changes.
struct GmWalkState {
    uint32_t player;
    uint32_t flags;
    int keys[GM_WALK_KEYSTATES];
    // 1 between a first tap and the end of its 0.2 s window; a second tap while armed starts
    // autorun or the about face.
    int armed[GM_WALK_KEYSTATES];
    // A one-shot request, consumed by the update that carries it out. aboutFaceTick outlives it to
    // hold the camera mode.
    int aboutFace;
    uint32_t aboutFaceTick;
    MathVec2 stick;
    int stickActive;
    // 0 makes the next stick order due at once.
    uint32_t stickSendTick;
    MathVec2 mouse;
    uint32_t mouseBits;
    // The start of the current waiting period: the press at first, then the last repeat. 0 means
    // that no hold is being timed.
    uint32_t mouseDownTick;
    int mouseWalking;
    // Holds orders sent with notify or to a point. Steering with notify false leaves it alone, so
    // drift is measured against what the server was last told.
    GmWalkDest last;
    // The rate last handed to the character module. lastRate below is the rate of the last key
    // update, which is recorded even while yielding, when nothing is sent.
    float lastSentRate;
    uint32_t lastSendTick;
    int lastForward, lastSide;
    float lastRate;
    // Seconds of turning while walking, for the ramp in GmWalkTurnRamp; INFINITY means the ramp is
    // skipped.
    float turnTime;
    // Mirrors whether GM_CAM_MODE_BEHIND is on; mouseWalking and stickActive do the same for the
    // TRAIL and WALK modes.
    int moving;
};
GmWalkState s_walk;

// ---- The real calls

uint32_t GmWalkRealPlayerAgent(uint32_t player) {
    return CharCliPlayerGetAgent(player);
}

bool GmWalkRealMovementLocked() {
    return CharCliControlledTestFlag() != 0;
}

void GmWalkRealFace(MathVec2 direction) {
    CharCliControlledSetDirection(direction);
}

// Why false: the agent view keeps no display offset of its own yet, so a view always stands on its ground.
bool GmWalkRealDisplayOffset(uint32_t) {
    return false;
}

// Why nothing: the agent view has no stick targeting yet that would take the direction.
void GmWalkRealStickDirection(MathVec2) {}

MathVec3 GmWalkRealViewDirection() {
    MathVec3 direction = {0, 0, 0};
    GmCamGetViewDir(&direction, false);
    return direction;
}

bool GmWalkRealGroundHit(MathVec2 screen, MapPoint* hit) {
    MathVec3 nearPoint, farPoint, direction;
    // The same screen point unprojected at depth 0 and depth 1 gives two points on the cursor's
    // line of sight; their difference is the ray's direction.
    GrTransformUnproject(&nearPoint, screen.x, screen.y, 0);
    GrTransformUnproject(&farPoint, screen.x, screen.y, 1);
    MathVec3Sub(&direction, farPoint, nearPoint);
    MathNormalize(&direction);
    MathVec3 point;
    uint32_t plane = 0;
    if (!MapIntersectRay(nearPoint, direction, &point, &plane)) return false;
    *hit = {point.x, point.y, plane, 0};
    return true;
}

bool GmWalkRealStartPoint(unsigned index, MathVec2* point) {
    if (index >= MapGetStartCount(GM_WALK_START_TYPE)) return false;
    const MapStartPoint* start = MapGetStartPoint(GM_WALK_START_TYPE, index);
    if (!start) return false;
    *point = {start->x, start->y};
    return true;
}

bool GmWalkRealKeyHeld(uint32_t key) {
    unsigned index = 0;
    uint32_t osKey = 0;
    // One walking key may be bound to several OS keys, and a single one of them being down is
    // enough.
    while (FrameEnumOsKeys(key, &index, &osKey))
        if (FrameIsOsKeyDown(osKey)) return true;
    return false;
}

float GmWalkRealAutorunCancelCos() {
    // Why the default: the tuning record stays zero until a tuning file was loaded; the profile's default
    // angle is 45 degrees.
    const float cosine = UiGetTuning().autorunCancelCos;
    return cosine != 0 ? cosine : 0.70710677f;
}

// Built on first use and returned by reference, so GmWalkSetCallsForTest can replace the table in
// place for later calls.
GmWalkCalls& GmWalkCallsStore() {
    static GmWalkCalls calls = GmWalkRealCalls();
    return calls;
}

// ---- Vectors

bool GmWalkIsZero(MathVec2 v) {
    return v.x == 0 && v.y == 0;
}

bool GmWalkFinite(MathVec2 v) {
    return std::isfinite(v.x) && std::isfinite(v.y);
}

uint32_t GmWalkNow() {
    return TimeGetMs();
}

// A tick stored as "set": 0 means none.
uint32_t GmWalkTickNonZero(uint32_t now) {
    // A clock that reads exactly 0 would look like "none", so it is stored as 1, at the cost of
    // one millisecond.
    return now ? now : 1;
}

int32_t GmWalkSince(uint32_t now, uint32_t tick) {
    // The unsigned difference stays right when the millisecond counter wraps: now 5 and tick
    // 0xFFFFFFFB give 10.
    return (int32_t)(now - tick);
}

// The camera's view direction on the ground, normalised; (0, 0) when the camera looks straight down.
MathVec2 GmWalkViewDirection() {
    const MathVec3 view = GmWalkCallsStore().camViewDirection();
    MathVec2 flat = {view.x, view.y};
    if (!GmWalkFinite(flat)) return {0, 0};
    MathNormalize(&flat);
    return flat;
}

// Why the check: a zero or broken direction has no facing; the character keeps the one it has.
void GmWalkFace(MathVec2 direction) {
    if (GmWalkIsZero(direction) || !GmWalkFinite(direction)) return;
    GmWalkCallsStore().charFaceDirection(direction);
}

MathVec2 GmWalkStickToWorld(MathVec2 stick) {
    const MathVec2 view = GmWalkViewDirection();
    // Stick up, (0, 1), has an angle of 90 degrees; subtracting 90 leaves the view's own heading.
    // Stick right, (1, 0), becomes 90 degrees clockwise of the view. The length is carried over
    // unchanged.
    const float heading = std::atan2(stick.y, stick.x) - GM_WALK_PI * 0.5f + std::atan2(view.y, view.x);
    const float length = std::sqrt(stick.x * stick.x + stick.y * stick.y);
    return {std::cos(heading) * length, std::sin(heading) * length};
}

// ---- Orders

void GmWalkSendDirection(const MapPoint& position, MathVec2 direction, float distance, int forwardSign,
                         int sideSign, bool notify) {
    float scale = direction.x * direction.x + direction.y * direction.y;
    // Why: without a controlled character the facing is (0, 0), and a camera looking straight down has no
    // horizontal part; the reciprocal square root of 0 would order the character to a position of NaN.
    if (!(scale > 0) || !std::isfinite(scale)) return;
    // Turns the squared length into 1 / length in place, so the input may have any positive
    // length: a half-pushed stick orders the same 768 units as a full one.
    MathFastRecipSqrt(&scale);
    const MathVec2 unit = {direction.x * scale, direction.y * scale};
    const float x = position.x + unit.x * distance, y = position.y + unit.y * distance;
    // The same destination as the last direction order is not sent again. Plane -1 keeps a point
    // order with equal coordinates from matching.
    if (x == s_walk.last.x && y == s_walk.last.y && s_walk.last.plane == -1) return;
    // A purely local steer must not be recorded, or the next order meant for the server could be
    // dropped as a duplicate.
    if (notify) s_walk.last = {x, y, -1, 0};
    GmWalkCallsStore().charMoveDirection(unit, distance, forwardSign, sideSign, notify);
}

void GmWalkMoveToPoint(const MapPoint& point) {
    // Repeated clicks on exactly the same point and plane send one order; GmWalkStop clears the
    // memory so that the point can be ordered again.
    if (point.x == s_walk.last.x && point.y == s_walk.last.y && (int32_t)point.plane == s_walk.last.plane) return;
    s_walk.last = {point.x, point.y, (int32_t)point.plane, point.trapezoid};
    GmWalkCallsStore().charMoveToPoint(point);
}

void GmWalkStop() {
    // No finite destination equals INFINITY, so the first order after a stop is not taken for a
    // duplicate.
    s_walk.last = {INFINITY, INFINITY, 0, 0};
    GmWalkCallsStore().charStop();
}

void GmWalkSetTurn(float rate) {
    // Why the clamp: the character module asserts its range; the ramp keeps a key's rate inside it anyway.
    rate = rate < -1.0f ? -1.0f : (rate > 1.0f ? 1.0f : rate);
    // The comparison comes after the clamp, so a rate beyond the range that clamps to the value
    // already sent is not sent again.
    if (rate == s_walk.lastSentRate) return;
    s_walk.lastSentRate = rate;
    GmWalkCallsStore().charSetRotation(rate);
}

void GmWalkSetCamMode(unsigned mode, bool on) {
    GmWalkCallsStore().camSetMode(mode, on);
}

// ---- Taps and the about face

void GmWalkTapTimerProc(const EventHdr*, const void* data) {
    const uint32_t code = data ? ((const EventTimerData*)data)->param : GM_WALK_KEYSTATES;
    ASSERT(code < GM_WALK_KEYSTATES);
    // A timer that fires after double tap was switched off changes nothing, as
    // GmWalkEnableDoubleTap has already disarmed the taps.
    if (s_walk.flags & GM_WALK_FLAG_DOUBLE_TAP) s_walk.armed[code] = 0;
}

// The first tap walks and opens the 0.2 s window; a second tap inside it hands the walk over to
// autorun, which goes on after the key is released.
void GmWalkForwardTap() {
    if (!s_walk.armed[GM_WALK_STATE_FORWARD]) {
        EventSetTimer(GM_WALK_TAP_SECONDS, GmWalkTapTimerProc, GM_WALK_STATE_FORWARD);
        s_walk.keys[GM_WALK_STATE_FORWARD] = 1;
        s_walk.keys[GM_WALK_STATE_AUTORUN] = 0;
    } else {
        EventKillTimer(GmWalkTapTimerProc, GM_WALK_STATE_FORWARD);
        s_walk.keys[GM_WALK_STATE_AUTORUN] = 1;
        s_walk.keys[GM_WALK_STATE_FORWARD] = 0;
    }
    s_walk.keys[GM_WALK_STATE_BACKWARD] = 0;
    // Toggles between the two cases above: a first tap arms, a second disarms, so a third tap
    // counts as a first one again.
    s_walk.armed[GM_WALK_STATE_FORWARD] ^= 1;
}

void GmWalkBackwardTap() {
    if (s_walk.armed[GM_WALK_STATE_BACKWARD]) {
        // GmWalkAboutFace also disarms the tap and kills its timer, so nothing of the pair is left
        // over.
        GmWalkAboutFace();
        return;
    }
    EventSetTimer(GM_WALK_TAP_SECONDS, GmWalkTapTimerProc, GM_WALK_STATE_BACKWARD);
    s_walk.armed[GM_WALK_STATE_BACKWARD] = 1;
    s_walk.keys[GM_WALK_STATE_BACKWARD] = 1;
    s_walk.keys[GM_WALK_STATE_AUTORUN] = 0;
    s_walk.keys[GM_WALK_STATE_FORWARD] = 0;
}

// A key that sets its state and clears its opposite.
void GmWalkPress(unsigned on, unsigned off) {
    s_walk.keys[on] = 1;
    s_walk.keys[off] = 0;
}

// A key let go: its state off, the opposite back on while one of its keys is still held.
void GmWalkRelease(unsigned state, unsigned opposite, uint32_t oppositeKey) {
    s_walk.keys[state] = 0;
    // Pressing a key cleared its opposite, though that key may still be down. With left held,
    // pressing and releasing right goes back to strafing left.
    s_walk.keys[opposite] = GmWalkCallsStore().keyHeld(oppositeKey) ? 1 : 0;
}

// ---- The update

// The character's agent, or 0 when nothing may be ordered.
uint32_t GmWalkAgent() {
    // Callers treat 0 as "order nothing": no player is set, the player has no agent, or the agent
    // view does not accept it.
    if (!s_walk.player) return 0;
    const GmWalkCalls& calls = GmWalkCallsStore();
    const uint32_t agent = calls.playerAgent(s_walk.player);
    return agent && calls.avValidate(agent) ? agent : 0;
}

MapPoint GmWalkPosition(uint32_t agent) {
    MapPoint position = {0, 0, 0, 0};
    GmWalkCallsStore().agentPosition(&position, agent);
    return position;
}

// The held mouse button: after 750 ms (then every 100 ms) the character follows the ground under the cursor.
void GmWalkUpdateMouseHold(uint32_t now, const MapPoint& position, bool yield) {
    const int32_t held = GmWalkSince(now, s_walk.mouseDownTick);
    // Pressed at 1000 ms, the first follow comes at 1750; mouseWalking is then set and the tick
    // restarted, so the next comes at 1850.
    if (!(held >= GM_WALK_HOLD_MS || (s_walk.mouseWalking && held >= GM_WALK_REPEAT_MS))) return;
    MapPoint hit;
    // Only the direction to the ground point is used, so a cursor 100 units away still sends the
    // character 768 units ahead. A miss or a yield skips the order, but the camera mode and the
    // timer still advance.
    if (!yield && GmWalkCallsStore().groundHit(s_walk.mouse, &hit))
        GmWalkSendDirection(position, {hit.x - position.x, hit.y - position.y}, GM_WALK_AHEAD, 1, 0, true);
    if (!s_walk.mouseWalking) {
        GmWalkSetCamMode(GM_CAM_MODE_TRAIL, true);
        s_walk.mouseWalking = 1;
    }
    s_walk.mouseDownTick = GmWalkTickNonZero(now);
}

void GmWalkUpdateAboutFace(const MapPoint& position) {
    // Cleared first, so the turn is ordered once; GmWalkUpdateEnd keeps the camera mode on for the
    // rest of the 500 ms.
    s_walk.aboutFace = 0;
    const MathVec2 view = GmWalkViewDirection();
    const MathVec2 back = {-view.x, -view.y};
    GmWalkSetTurn(0);
    // Two units are enough to make the character step round toward the camera. A view without a
    // horizontal part gives a zero vector, which both this call and GmWalkFace ignore.
    GmWalkSendDirection(position, back, GM_WALK_ABOUT_FACE_STEP, 1, 0, true);
    GmWalkFace(back);
}

void GmWalkUpdateStick(uint32_t now, const MapPoint& position, bool yield) {
    // At most one stick order per 100 ms, with the first of a push sent immediately.
    const bool due = s_walk.stickSendTick == 0 || GmWalkSince(now, s_walk.stickSendTick) >= GM_WALK_REPEAT_MS;
    const bool zero = GmWalkIsZero(s_walk.stick);
    if (!yield && due && !zero) {
        GmWalkSendDirection(position, GmWalkStickToWorld(s_walk.stick), GM_WALK_AHEAD, 1, 0, true);
        s_walk.stickSendTick = now;
    }
    if (!s_walk.stickActive) {
        GmWalkSetCamMode(GM_CAM_MODE_WALK, true);
        s_walk.stickActive = 1;
    } else if (zero) {
        // The stick has returned to zero: the character is left facing the camera's view and
        // stopped, and the cleared tick lets the next push act without delay.
        GmWalkFace(GmWalkViewDirection());
        GmWalkSetCamMode(GM_CAM_MODE_WALK, false);
        GmWalkStop();
        s_walk.stickActive = 0;
        s_walk.stickSendTick = 0;
    }
}

// The turning rate scaled by how long the character has turned while walking.
float GmWalkTurnRamp(float rate, int forward, int side, float elapsed) {
    // Letting go of turning restarts the ramp for the next turn.
    if (rate == 0) {
        s_walk.turnTime = 0;
        return rate;
    }
    // Turning on the spot runs at the full rate. INFINITY lies above the thresholds below and
    // stays INFINITY when time is added, so walking off during the same turn does not slow it.
    if (forward == 0 && side == 0) {
        s_walk.turnTime = INFINITY;
        return rate;
    }
    // While walking, a key turns at 0.425 of the rate (51 degrees per second) for the first half
    // second, then at 0.565 and 0.752 for a quarter second each, then in full.
    if (s_walk.turnTime < 0.5f)
        rate *= 0.425f;
    else if (s_walk.turnTime < 0.75f)
        rate *= 0.565f;
    else if (s_walk.turnTime < 1.0f)
        rate *= 0.752f;
    s_walk.turnTime += elapsed;
    return rate;
}

MathVec2 GmWalkMoveDirection(MathVec2 facing, int forward, int side) {
    const MathVec2 f = {facing.x * (float)forward, facing.y * (float)forward};
    // The facing turned 90 degrees clockwise: facing (0, 1) with side 1 gives (1, 0), so a
    // positive side is to the right.
    const MathVec2 s = {facing.y * (float)side, -facing.x * (float)side};
    // Forward counts double against a strafe, so walking forward and right heads about 27 degrees
    // off the facing, while backward and right heads 45 degrees off straight back.
    MathVec2 d = f;
    if (forward == 0)
        d = s;
    else if (side != 0 && forward > 0)
        MathNormalize(&d, {2 * f.x + s.x, 2 * f.y + s.y});
    else if (side != 0)
        MathNormalize(&d, {f.x + s.x, f.y + s.y});
    return d;
}

// The throttle of an unchanged walk: the server hears of it near the destination or when the direction has
// drifted; in between the character is steered locally.
void GmWalkThrottle(uint32_t now, const MapPoint& position, MathVec2 d, int forward, int side) {
    MathVec2 e = {s_walk.last.x - position.x, s_walk.last.y - position.y};
    // Close to the last destination the order is renewed whatever the drift, so that the character
    // does not arrive and halt while the key is held.
    if (e.x * e.x + e.y * e.y < GM_WALK_NEAR_SQ) {
        GmWalkSendDirection(position, d, GM_WALK_AHEAD, forward, side, true);
        s_walk.lastSendTick = now;
        return;
    }
    MathNormalize(&e);
    const float dx = d.x - e.x, dy = d.y - e.y;
    // For two unit vectors this is 2 - 2cos(angle): 0.0003 is about 1 degree and 0.268 about 30
    // degrees.
    const float drift = dx * dx + dy * dy;
    const int32_t since = GmWalkSince(now, s_walk.lastSendTick);
    // Small drift waits for 500 ms and a sharp turn for 250. A 5 degree drift (0.0076) after 300
    // ms is therefore steered locally, and goes out with notify once 500 ms have passed.
    if ((since >= 500 && drift >= 0.0003f) || (since >= 250 && since < 500 && drift >= 0.268f)) {
        GmWalkSendDirection(position, d, GM_WALK_AHEAD, forward, side, true);
        s_walk.lastSendTick = now;
    } else if (since >= 50 && drift >= 0.0003f) {
        GmWalkSendDirection(position, d, GM_WALK_AHEAD, forward, side, false);
    }
}

// The walking keys: nothing is ordered while nothing moves, turns or changed.
void GmWalkUpdateKeys(uint32_t now, uint32_t agent, const MapPoint& position, MathVec2 facing, bool yield,
                      float elapsed, int* moving) {
    const GmWalkCalls& calls = GmWalkCallsStore();
    const int* keys = s_walk.keys;
    // With the right button held and no free look, the turn keys strafe instead of turning.
    const bool rightSteer = (s_walk.mouseBits & GM_WALK_MOUSE_RIGHT) && !calls.camFreeLook();
    // Autorun, the forward key, or the walk and right buttons together walk forward, and each of
    // them wins over the backward key.
    int forward = 0;
    if (keys[GM_WALK_STATE_AUTORUN] || keys[GM_WALK_STATE_FORWARD] ||
        (s_walk.mouseBits & (GM_WALK_MOUSE_WALK | GM_WALK_MOUSE_RIGHT)) == (GM_WALK_MOUSE_WALK | GM_WALK_MOUSE_RIGHT))
        forward = 1;
    else if (keys[GM_WALK_STATE_BACKWARD])
        forward = -1;
    // Opposite keys cancel out. GM_WALK_STATE_TURN_NEG is the right turn, so as a strafe it adds
    // to the positive side.
    int side = keys[GM_WALK_STATE_STRAFE_POS] - keys[GM_WALK_STATE_STRAFE_NEG];
    float rate = 0;
    if (rightSteer) {
        side += keys[GM_WALK_STATE_TURN_NEG] - keys[GM_WALK_STATE_TURN_POS];
    } else {
        rate = (float)(keys[GM_WALK_STATE_TURN_POS] - keys[GM_WALK_STATE_TURN_NEG]);
        // A turn on the spot is dropped while movement is locked or the view is offset; a turn
        // combined with walking keeps its rate here.
        if (forward == 0 && side == 0 && rate != 0 && (calls.avDisplayOffset(agent) || calls.charMovementLocked()))
            rate = 0;
    }
    // The last* checks let one more pass through after the final key is released; that pass sends
    // the stop.
    if (forward == 0 && side == 0 && rate == 0 && s_walk.lastForward == 0 && s_walk.lastSide == 0 &&
        s_walk.lastRate == 0)
        return;
    // Reported once, on the change from not turning to turning.
    if (rate != 0 && s_walk.lastRate == 0) calls.camTurnStart();
    *moving = forward != 0 || side != 0 || rate != 0;
    // Walking starts along the camera's view unless the camera already follows the walk or looks freely.
    if (!yield && (forward != 0 || side != 0) && !s_walk.moving && !calls.camFreeLook()) {
        const MathVec2 view = GmWalkViewDirection();
        if (!GmWalkIsZero(view)) {
            // The local facing is replaced as well, because the turn and the move direction below
            // are computed from it, not from the facing read at the start of the update.
            facing = view;
            GmWalkFace(facing);
        }
    }
    // The ramp runs during a yield too, so its time keeps counting while no orders go out.
    rate = GmWalkTurnRamp(rate, forward, side, elapsed);
    if (!yield && rate != 0 && !GmWalkIsZero(facing)) {
        // A positive rate turns counterclockwise: rate 1 over 0.05 s adds 6 degrees.
        const float heading = std::atan2(facing.y, facing.x) + rate * elapsed * GM_WALK_TURN_PER_SECOND;
        facing = {std::cos(heading), std::sin(heading)};
        GmWalkFace(facing);
    }
    const MathVec2 d = GmWalkMoveDirection(facing, forward, side);
    if (!yield) {
        // Compared with the rate actually sent, so a ramp step from 0.425 to 0.565 counts as a
        // change even though the same key is held.
        const bool rateChanged = rate != s_walk.lastSentRate;
        // A new walking direction or the end of a turn bypasses the throttle and is sent at once.
        const bool changed =
            forward != s_walk.lastForward || side != s_walk.lastSide || (s_walk.lastRate != 0 && rate == 0);
        if (changed) {
            if (rateChanged) GmWalkSetTurn(rate);
            if (forward == 0 && side == 0)
                GmWalkStop();
            else
                GmWalkSendDirection(position, d, GM_WALK_AHEAD, forward, side, true);
            s_walk.lastSendTick = now;
        } else if (forward == 0 && side == 0) {
            // Turning on the spot sends the rotation alone, since there is no destination to
            // renew.
            if (rateChanged) {
                GmWalkSetTurn(rate);
                s_walk.lastSendTick = now;
            }
        } else if (rateChanged) {
            GmWalkSetTurn(rate);
            GmWalkSendDirection(position, d, GM_WALK_AHEAD, forward, side, true);
            s_walk.lastSendTick = now;
        } else {
            GmWalkThrottle(now, position, d, forward, side);
        }
    }
    // Recorded while yielding as well, so a key still held after the yield is not mistaken for a
    // new press.
    s_walk.lastForward = forward;
    s_walk.lastSide = side;
    s_walk.lastRate = rate;
}

void GmWalkUpdateEnd(uint32_t now, int moving) {
    // An about face at 1000 ms keeps the camera behind the character until the first update at or
    // after 1500 ms, even with no key held.
    if (s_walk.aboutFaceTick) {
        if (GmWalkSince(now, s_walk.aboutFaceTick) < GM_WALK_ABOUT_FACE_MS)
            moving = 1;
        else
            s_walk.aboutFaceTick = 0;
    }
    // The camera hears of changes alone, not of each update.
    if (moving == s_walk.moving) return;
    s_walk.moving = moving;
    GmWalkSetCamMode(GM_CAM_MODE_BEHIND, moving != 0);
}

// Each camera mode is switched off just where its flag says this code switched it on. The last*
// fields are kept, so a key update that follows a walk still sees the change to standing and can
// send the stop.
void GmWalkReset() {
    for (unsigned i = 0; i < GM_WALK_KEYSTATES; ++i) s_walk.keys[i] = s_walk.armed[i] = 0;
    s_walk.aboutFace = 0;
    s_walk.aboutFaceTick = 0;
    if (s_walk.moving) {
        GmWalkSetCamMode(GM_CAM_MODE_BEHIND, false);
        s_walk.moving = 0;
    }
    s_walk.mouse = {0, 0};
    s_walk.mouseBits = 0;
    s_walk.mouseDownTick = 0;
    if (s_walk.mouseWalking) {
        GmWalkSetCamMode(GM_CAM_MODE_TRAIL, false);
        s_walk.mouseWalking = 0;
    }
    s_walk.stick = {0, 0};
    s_walk.stickSendTick = 0;
    if (s_walk.stickActive) {
        GmWalkSetCamMode(GM_CAM_MODE_WALK, false);
        s_walk.stickActive = 0;
    }
}

// The mouse's walk ends: the character stops facing the camera's view.
void GmWalkEndMouseWalk() {
    // Shared by GmWalkButtonUp and GmWalkSetButtons, which both call it while mouseWalking is set.
    s_walk.mouseWalking = 0;
    GmWalkFace(GmWalkViewDirection());
    GmWalkSetCamMode(GM_CAM_MODE_TRAIL, false);
    GmWalkStop();
}

} // namespace

// Binds the table to the real modules. Some entries do more or other than the target's name
// suggests here: a stop is a position report, and a rotation rate goes to CharCliSetFacing.
GmWalkCalls GmWalkRealCalls() {
    GmWalkCalls calls = {};
    calls.playerAgent = GmWalkRealPlayerAgent;
    calls.charFacing = CharCliControlledGetDirection;
    calls.charMovementLocked = GmWalkRealMovementLocked;
    calls.charMoveDirection = CharCliMoveDirection;
    calls.charMoveToPoint = CharCliMoveTo;
    calls.charStop = CharCliReportPosition;
    calls.charSetRotation = CharCliSetFacing;
    calls.charFaceDirection = GmWalkRealFace;
    calls.charSendMapClick = CharCliSendMapClick;
    calls.avValidate = AvValidate;
    calls.agentPosition = AgentGetPosition;
    calls.avDisplayOffset = GmWalkRealDisplayOffset;
    calls.avShowTargetCursor = AvSelectShowTargetCursor;
    calls.avSetStickDirection = GmWalkRealStickDirection;
    calls.camSetMode = GmCamSetMode;
    calls.camViewDirection = GmWalkRealViewDirection;
    calls.camFreeLook = GmCamGetCameraOnlyLook;
    calls.camStickInput = GmCamStickInput;
    calls.camTurnStart = GmCamNoteWalk;
    calls.groundHit = GmWalkRealGroundHit;
    calls.startPoint = GmWalkRealStartPoint;
    calls.keyHeld = GmWalkRealKeyHeld;
    calls.autorunCancelCos = GmWalkRealAutorunCancelCos;
    return calls;
}

void GmWalkSetCallsForTest(const GmWalkCalls* calls) {
    // Null puts the real calls back.
    GmWalkCallsStore() = calls ? *calls : GmWalkRealCalls();
}

GmWalkView GmWalkTestView() {
    // A copy, so later updates do not alter a view already taken. The stick vector, the mouse
    // position and the send ticks are not part of it.
    GmWalkView view = {};
    view.player = s_walk.player;
    view.flags = s_walk.flags;
    for (unsigned i = 0; i < GM_WALK_KEYSTATES; ++i) {
        view.keys[i] = s_walk.keys[i];
        view.armed[i] = s_walk.armed[i];
    }
    view.aboutFace = s_walk.aboutFace;
    view.mouseBits = s_walk.mouseBits;
    view.mouseDownTick = s_walk.mouseDownTick;
    view.mouseWalking = s_walk.mouseWalking;
    view.stickActive = s_walk.stickActive;
    view.moving = s_walk.moving;
    view.lastX = s_walk.last.x;
    view.lastY = s_walk.last.y;
    view.lastPlane = s_walk.last.plane;
    view.lastSentRate = s_walk.lastSentRate;
    view.turnTime = s_walk.turnTime;
    return view;
}

// The reset comes first, so input held for the previous player is not carried over. An id of 0
// leaves no one to order.
void GmWalkSetPlayer(uint32_t playerId) {
    GmWalkReset();
    s_walk.player = playerId;
}

void GmWalkShutdown() {
    GmWalkReset();
    // Double tap is switched off here too and has to be enabled again after a shutdown.
    s_walk.flags = 0;
    s_walk.player = 0;
}

void GmWalkEnableDoubleTap(bool enable) {
    if (enable) {
        s_walk.flags |= GM_WALK_FLAG_DOUBLE_TAP;
        return;
    }
    s_walk.flags &= ~GM_WALK_FLAG_DOUBLE_TAP;
    // A tap left half done must not pair with a press made after double tap is enabled again.
    for (int& armed : s_walk.armed) armed = 0;
}

void GmWalkRegisterKeys(uint32_t frameId) {
    for (uint32_t key : GM_WALK_KEYS) FrameRegisterKey(frameId, key, GM_WALK_KEY_FLAGS);
}

void GmWalkKeyDown(uint32_t key, bool* handled) {
    const bool doubleTap = (s_walk.flags & GM_WALK_FLAG_DOUBLE_TAP) != 0;
    int* keys = s_walk.keys;
    switch (key) {
    // The latest press wins over its opposite; GmWalkKeyUp restores the other key if it is still
    // held.
    case GM_WALK_KEY_STRAFE_LEFT: GmWalkPress(GM_WALK_STATE_STRAFE_NEG, GM_WALK_STATE_STRAFE_POS); break;
    case GM_WALK_KEY_STRAFE_RIGHT: GmWalkPress(GM_WALK_STATE_STRAFE_POS, GM_WALK_STATE_STRAFE_NEG); break;
    case GM_WALK_KEY_TURN_LEFT: GmWalkPress(GM_WALK_STATE_TURN_POS, GM_WALK_STATE_TURN_NEG); break;
    case GM_WALK_KEY_TURN_RIGHT: GmWalkPress(GM_WALK_STATE_TURN_NEG, GM_WALK_STATE_TURN_POS); break;
    case GM_WALK_KEY_BACKWARD:
        if (doubleTap) {
            GmWalkBackwardTap();
        } else {
            keys[GM_WALK_STATE_BACKWARD] = 1;
            keys[GM_WALK_STATE_AUTORUN] = keys[GM_WALK_STATE_FORWARD] = 0;
        }
        break;
    case GM_WALK_KEY_FORWARD:
        if (doubleTap) {
            GmWalkForwardTap();
        } else {
            keys[GM_WALK_STATE_FORWARD] = 1;
            keys[GM_WALK_STATE_AUTORUN] = keys[GM_WALK_STATE_BACKWARD] = 0;
        }
        break;
    case GM_WALK_KEY_ABOUT_FACE: GmWalkAboutFace(); break;
    case GM_WALK_KEY_AUTORUN:
        // The autorun key toggles, unlike the held keys, so its release is not handled in
        // GmWalkKeyUp.
        keys[GM_WALK_STATE_AUTORUN] ^= 1;
        keys[GM_WALK_STATE_FORWARD] = keys[GM_WALK_STATE_BACKWARD] = 0;
        break;
    default: *handled = false; return;
    }
    // Reached for recognised keys alone; an unknown key returns earlier and does not end a yield.
    s_walk.flags &= ~GM_WALK_FLAG_YIELD;
    *handled = true;
}

void GmWalkKeyUp(uint32_t key, bool* handled) {
    *handled = true;
    switch (key) {
    case GM_WALK_KEY_STRAFE_LEFT:
        GmWalkRelease(GM_WALK_STATE_STRAFE_NEG, GM_WALK_STATE_STRAFE_POS, GM_WALK_KEY_STRAFE_RIGHT);
        break;
    case GM_WALK_KEY_STRAFE_RIGHT:
        GmWalkRelease(GM_WALK_STATE_STRAFE_POS, GM_WALK_STATE_STRAFE_NEG, GM_WALK_KEY_STRAFE_LEFT);
        break;
    case GM_WALK_KEY_TURN_LEFT: GmWalkRelease(GM_WALK_STATE_TURN_POS, GM_WALK_STATE_TURN_NEG, GM_WALK_KEY_TURN_RIGHT); break;
    case GM_WALK_KEY_TURN_RIGHT: GmWalkRelease(GM_WALK_STATE_TURN_NEG, GM_WALK_STATE_TURN_POS, GM_WALK_KEY_TURN_LEFT); break;
    case GM_WALK_KEY_BACKWARD: GmWalkRelease(GM_WALK_STATE_BACKWARD, GM_WALK_STATE_FORWARD, GM_WALK_KEY_FORWARD); break;
    case GM_WALK_KEY_FORWARD: GmWalkRelease(GM_WALK_STATE_FORWARD, GM_WALK_STATE_BACKWARD, GM_WALK_KEY_BACKWARD); break;
    default: *handled = false; break;
    }
}

void GmWalkUpdate(float elapsedSeconds) {
    const GmWalkCalls& calls = GmWalkCallsStore();
    const uint32_t now = GmWalkNow();
    // The negated comparison also catches NaN, which would otherwise spread into the heading and
    // the ramp's time.
    if (!(elapsedSeconds >= 0) || !std::isfinite(elapsedSeconds)) elapsedSeconds = 0;
    const uint32_t agent = GmWalkAgent();
    if (!agent) return;
    const MapPoint position = GmWalkPosition(agent);
    MathVec2 facing = calls.charFacing();
    if (!GmWalkFinite(facing)) facing = {0, 0};
    const bool yield = (s_walk.flags & GM_WALK_FLAG_YIELD) != 0;
    int moving = 0;
    // One source decides per update, in this order: mouse hold, about face, stick, keys. With the
    // right button also down, the test fails and the two buttons walk forward through
    // GmWalkUpdateKeys.
    if ((s_walk.mouseBits & GM_WALK_MOUSE_ANY) == GM_WALK_MOUSE_WALK && s_walk.mouseDownTick)
        GmWalkUpdateMouseHold(now, position, yield);
    else if (s_walk.aboutFace)
        GmWalkUpdateAboutFace(position);
    else if (s_walk.stickActive || !GmWalkIsZero(s_walk.stick))
        GmWalkUpdateStick(now, position, yield);
    else
        // Why the end step runs even when the keys order nothing: the about face's 500 ms of camera mode 4
        // must end although no key is held then.
        GmWalkUpdateKeys(now, agent, position, facing, yield, elapsedSeconds, &moving);
    GmWalkUpdateEnd(now, moving);
}

void GmWalkSetStick(MathVec2 vector) {
    const GmWalkCalls& calls = GmWalkCallsStore();
    if (!GmWalkFinite(vector)) vector = {0, 0};
    s_walk.flags &= ~GM_WALK_FLAG_YIELD;
    s_walk.stick = vector;
    // Stick down is negative y, so pulling back cancels autorun: y = -0.8 exceeds the default
    // limit of 0.7071, y = -0.5 does not.
    if (-vector.y > calls.autorunCancelCos()) s_walk.keys[GM_WALK_STATE_AUTORUN] = 0;
    // stickActive is set by an update, so the camera gets stick input from the first call after
    // that, including the final zero.
    if (s_walk.stickActive) calls.camStickInput(vector);
    calls.avSetStickDirection(GmWalkIsZero(vector) ? MathVec2{0, 0} : GmWalkStickToWorld(vector));
}

void GmWalkClick(MathVec2 screenPoint) {
    if (!s_walk.player) return;
    const uint32_t now = GmWalkNow();
    // The update records the held keys, so that they order nothing until a walking key goes down again.
    s_walk.flags |= GM_WALK_FLAG_YIELD;
    // Cleared before the update, so that the walk recorded there no longer includes autorun.
    s_walk.keys[GM_WALK_STATE_AUTORUN] = 0;
    // Runs before the walk bit is set, since that bit with a running tick would send the update to
    // the mouse hold instead of the keys. Zero elapsed time adds no turn.
    GmWalkUpdate(0);
    s_walk.flags &= ~GM_WALK_FLAG_YIELD;
    s_walk.mouseBits |= GM_WALK_MOUSE_WALK;
    s_walk.mouse = screenPoint;
    // Starts the hold even if the click misses the ground, so dragging onto the ground later can
    // still lead the character.
    s_walk.mouseDownTick = GmWalkTickNonZero(now);
    s_walk.aboutFace = 0;
    s_walk.aboutFaceTick = 0;
    MapPoint hit;
    if (!GmWalkFinite(screenPoint) || !GmWalkCallsStore().groundHit(screenPoint, &hit)) return;
    GmWalkCallsStore().avShowTargetCursor({hit.x, hit.y, hit.plane, 0});
    GmWalkMoveToPoint(hit);
}

void GmWalkButtonDown() {
    if (!s_walk.player) return;
    s_walk.flags &= ~GM_WALK_FLAG_YIELD;
    s_walk.mouseBits |= GM_WALK_MOUSE_WALK;
    s_walk.mouse = {0, 0};
    // Unlike a click, this gives no order and starts no hold timer; GmWalkMouseMove starts it once
    // the cursor moves.
    s_walk.mouseDownTick = 0;
    s_walk.aboutFace = 0;
    s_walk.aboutFaceTick = 0;
    s_walk.keys[GM_WALK_STATE_AUTORUN] = 0;
}

void GmWalkMouseMove(MathVec2 screenPoint) {
    if (!GmWalkFinite(screenPoint)) return;
    const float dx = screenPoint.x - s_walk.mouse.x, dy = screenPoint.y - s_walk.mouse.y;
    // Movement below about 0.03 units is ignored, so jitter does not cancel autorun or end a
    // yield.
    if (dx * dx + dy * dy < 0.001f) return;
    s_walk.mouse = screenPoint;
    if (!(s_walk.mouseBits & GM_WALK_MOUSE_WALK)) return;
    // Set when no hold is timed yet; a running one is left alone, or constant movement would keep
    // putting off the 750 ms.
    if (!s_walk.mouseDownTick) s_walk.mouseDownTick = GmWalkTickNonZero(GmWalkNow());
    s_walk.flags &= ~GM_WALK_FLAG_YIELD;
    s_walk.keys[GM_WALK_STATE_AUTORUN] = 0;
}

void GmWalkSetButtons(uint32_t buttonState, bool force) {
    // The middle and right bits are stored even during a yield. Without force the function then
    // returns before it can end a mouse walk.
    s_walk.mouseBits = (s_walk.mouseBits & GM_WALK_MOUSE_WALK) |
                       (buttonState & (GM_WALK_MOUSE_MIDDLE | GM_WALK_MOUSE_RIGHT));
    if (force)
        s_walk.flags &= ~GM_WALK_FLAG_YIELD;
    else if (s_walk.flags & GM_WALK_FLAG_YIELD)
        return;
    if ((s_walk.mouseBits & (GM_WALK_MOUSE_MIDDLE | GM_WALK_MOUSE_RIGHT)) && s_walk.mouseWalking)
        GmWalkEndMouseWalk();
}

void GmWalkButtonUp() {
    s_walk.mouseBits &= ~GM_WALK_MOUSE_WALK;
    s_walk.mouse = {0, 0};
    s_walk.mouseDownTick = 0;
    if (!(s_walk.flags & GM_WALK_FLAG_YIELD) && s_walk.mouseWalking) GmWalkEndMouseWalk();
}

void GmWalkYield() {
    // Unlike the brief yield inside GmWalkClick, this one lasts until new walking input clears it.
    s_walk.flags |= GM_WALK_FLAG_YIELD;
    s_walk.keys[GM_WALK_STATE_AUTORUN] = 0;
    GmWalkUpdate(0);
}

void GmWalkYieldAndMoveTo(const MapPoint& point) {
    // Yielding first keeps held keys from replacing the point order at the next key update.
    GmWalkYield();
    // Why the check: without a controlled player nothing is ordered, as for every other order.
    if (GmWalkAgent()) GmWalkMoveToPoint(point);
}

void GmWalkCancelAutorun() {
    s_walk.keys[GM_WALK_STATE_AUTORUN] = 0;
}

void GmWalkAboutFace() {
    // The about-face key can arrive within the window of a backward tap, so the tap is disarmed
    // here for both ways in.
    if (s_walk.armed[GM_WALK_STATE_BACKWARD]) {
        s_walk.armed[GM_WALK_STATE_BACKWARD] = 0;
        EventKillTimer(GmWalkTapTimerProc, GM_WALK_STATE_BACKWARD);
    }
    // Held mouse buttons already steer the character or camera, so the request is dropped, though
    // the tap above stays disarmed.
    if (s_walk.mouseBits & GM_WALK_MOUSE_ANY) return;
    s_walk.aboutFace = 1;
    s_walk.aboutFaceTick = GmWalkTickNonZero(GmWalkNow());
}

void GmWalkSendMapClickAtScreen(MathVec2 screenPoint) {
    if (!s_walk.player) return;
    MapPoint hit;
    // A point off the ground sends nothing and logs nothing.
    if (GmWalkFinite(screenPoint) && GmWalkCallsStore().groundHit(screenPoint, &hit))
        GmWalkCallsStore().charSendMapClick({hit.x, hit.y, hit.plane, 0});
}

void GmWalkSendMapClickAtStart(unsigned index) {
    if (!s_walk.player) return;
    MathVec2 point;
    if (!GmWalkCallsStore().startPoint(index, &point)) {
        LogMsg(LOG_ERROR, "GmWalkSendMapClickAtStart: the map has no start point %u; nothing sent", index);
        return;
    }
    // A start point gives x and y alone, so the click is sent with plane 0.
    GmWalkCallsStore().charSendMapClick({point.x, point.y, 0, 0});
}
