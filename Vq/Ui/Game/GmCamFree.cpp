// GmCamFree.cpp: the free camera: keys that fly the look-at point, speeds that ramp up while keys are held and
// down after, the turn and pitch keys, the view print to the chat, and the key bits shared across its lives.
#include "Vq/Ui/Game/GmCamFree.h"

#include "Base/Rtl/Log.h"
#include "Engine/Frame/Frame.h"
#include "Engine/Text/Text.h"
#include "Vq/Ui/Game/GmCamController.h"
#include "Vq/Ui/Game/GmCamLocal.h"
#include "Vq/Ui/Game/GmCamState.h"

#include <cmath>
#include <cstdio>

namespace {

// Flies the orbit's look-at point by keyboard. Key events only change the shared key bits and the
// speed scale. Once a frame the controller's Update reads them, turns and tilts the orbit state,
// moves its own point along the last sight line, ramps the speeds and hands the point to
// GmCamStateOrbit, which places the eye. The constructor turns off collision and terrain handling
// in the state and sets the map's terrain budget; Leave undoes both, so it has to run before the
// controller is deleted.
constexpr float GM_CAM_FREE_TURN_STEP = 0.0008726647f; // pi / 3600 per unit of turn speed and second
// Units per second at scale 1. Climbing from 50 to 5000 takes 4950 / 1750, about 2.8 seconds of
// holding, and falling back takes half that. As turn speeds, 50 gives 2.5 degrees a second and
// 5000 gives 250.
constexpr float GM_CAM_FREE_SPEED_MIN = 50, GM_CAM_FREE_SPEED_MAX = 5000;
constexpr float GM_CAM_FREE_ACCEL = 1750, GM_CAM_FREE_DECEL = 3500;
constexpr float GM_CAM_FREE_SCALE_STEP = 0.75f;
constexpr float GM_CAM_FREE_RAD_TO_DEG = 57.295776f;
// The move mask covers 0x1 to 0x20, the turn mask both turn and both pitch bits. The print bit
// 0x40 is in neither, so holding that key speeds nothing up.
constexpr uint32_t GM_CAM_FREE_MOVE_BITS = 0x3F, GM_CAM_FREE_TURN_BITS = 0x780;
constexpr uint32_t GM_CAM_FREE_TEXT_LITERAL = 8, GM_CAM_FREE_CHAT_CHANNEL = 10;
constexpr unsigned GM_CAM_FREE_TERRAIN_BUDGET_FLYING = 1;

// A press sets bit and drops clears, the opposite direction, so the two bits of a pair are never
// set together. A row with bit 0 leaves the key bits alone.
struct GmCamFreeKey {
    uint32_t key, bit, clears;
};
// In registration order; key 7 and 8 (bit 0) scale the speeds.
constexpr GmCamFreeKey GM_CAM_FREE_KEYS[] = {
    {87, GM_CAM_FREE_FORWARD, GM_CAM_FREE_BACK},        {65, GM_CAM_FREE_LEFT, GM_CAM_FREE_RIGHT},
    {83, GM_CAM_FREE_BACK, GM_CAM_FREE_FORWARD},        {68, GM_CAM_FREE_RIGHT, GM_CAM_FREE_LEFT},
    {81, GM_CAM_FREE_TURN_LEFT, GM_CAM_FREE_TURN_RIGHT}, {69, GM_CAM_FREE_TURN_RIGHT, GM_CAM_FREE_TURN_LEFT},
    {50, GM_CAM_FREE_PITCH_UP, GM_CAM_FREE_PITCH_DOWN},  {90, GM_CAM_FREE_PITCH_DOWN, GM_CAM_FREE_PITCH_UP},
    {27, GM_CAM_FREE_UP, GM_CAM_FREE_DOWN},             {26, GM_CAM_FREE_DOWN, GM_CAM_FREE_UP},
    {0, GM_CAM_FREE_PRINT, 0},                          {7, 0, 0},
    {8, 0, 0},
};
static_assert(sizeof(GM_CAM_FREE_KEYS) / sizeof(GM_CAM_FREE_KEYS[0]) == 13, "thirteen free-camera keys");

uint32_t s_gmCamFreeBits = 0;
float s_gmCamFreeScale = 1.0f;
const GmCamController* s_gmCamFreeLive = nullptr;

const GmCamFreeKey* GmCamFreeFind(uint32_t key) {
    for (const GmCamFreeKey& k : GM_CAM_FREE_KEYS)
        if (k.key == key) return &k;
    return nullptr;
}

bool GmCamFreeFinite(const MathVec3& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// The scale multiplies the limits as well as the ramp: at 0.75 the range is 37.5 to 3750. A speed
// of 5000 therefore drops to 3750 on the next held frame after the scale is lowered, without a
// ramp.
float GmCamFreeRamp(float speed, bool held, float dt) {
    const float scale = s_gmCamFreeScale;
    if (held) return std::fmin(speed + scale * GM_CAM_FREE_ACCEL * dt, scale * GM_CAM_FREE_SPEED_MAX);
    return std::fmax(speed - scale * GM_CAM_FREE_DECEL * dt, scale * GM_CAM_FREE_SPEED_MIN);
}

// The view as one chat line: target, eye, yaw and pitch of the sight line, its length and the field of view.
void GmCamFreePrint(const GmCamState& state) {
    const MathVec3 t = state.target.current, e = state.eye.current;
    const float dx = t.x - e.x, dy = t.y - e.y, dz = t.z - e.z;
    const float distance = std::sqrt(dx * dx + dy * dy + dz * dz);
    // Subtracting pi gives the bearing from the target back to the eye, and the next line brings
    // it into 0 to 360. A view along +x prints 180. Pitch is positive when looking down, because z
    // points down.
    float yaw = (std::atan2(dy, dx) - GM_CAM_PI) * GM_CAM_FREE_RAD_TO_DEG;
    if (yaw < 0) yaw += 360;
    // Why: a zero-length sight line would divide by 0; asin of a ratio just past 1 is not a number.
    float ratio = distance > 0 ? dz / distance : 0.0f;
    ratio = ratio > 1 ? 1 : (ratio < -1 ? -1 : ratio);
    const float pitch = std::asin(ratio) * GM_CAM_FREE_RAD_TO_DEG;
    char narrow[256];
    std::snprintf(narrow, sizeof(narrow),
                  "TargetPos: (%.0f, %.0f, %.0f)    CameraPos: (%.0f, %.0f, %.0f)    Angle: (%.0f, %.0f)    "
                  "ViewDistance: (%.0f)    Fov: (%.0f)",
                  t.x, t.y, t.z, e.x, e.y, e.z, yaw, pitch, distance, state.fov * GM_CAM_FREE_RAD_TO_DEG);
    wchar wide[256];
    unsigned i = 0;
    for (; narrow[i] && i + 1 < 256; ++i) wide[i] = (wchar)(unsigned char)narrow[i];
    wide[i] = 0;
    TArray<wchar> coded;
    const TextArg args[] = {TEXT_PARAM_STR1, wide, 0u};
    GmCamGetWorld().chatLine(GM_CAM_FREE_CHAT_CHANNEL, TextFormatIntoList(&coded, GM_CAM_FREE_TEXT_LITERAL, args));
}

class GmCamFreeController final : public GmCamController {
public:
    // The old smoothed eye becomes the look-at point, and the orbit then sets the new eye back
    // from it. After GmCamStateReset that eye is still INFINITY; Update replaces it before the
    // first move.
    explicit GmCamFreeController(GmCamState* state) : m_position(state->eye.current) {
        state->flags |= GM_CAM_FLAG_PERSIST;
        state->heightOffsetTarget = 0;
        state->yawTarget = state->persistentYaw;
        state->distanceTarget = state->persistentDistance;
        // Must follow the yawTarget assignment: it shifts the current yaw by a full turn where
        // needed, so the view swings the short way to the restored yaw.
        GmCamStateUnwrapYaw(state);
        state->flags |= GM_CAM_FLAG_NO_COLLISION | GM_CAM_FLAG_NO_TERRAIN;
        GmCamGetWorld().terrainBudget(GM_CAM_FREE_TERRAIN_BUDGET_FLYING);
        s_gmCamFreeLive = this;
    }
    ~GmCamFreeController() override {
        // Clears the pointer only if it is still this controller's, so deleting an old one after
        // its successor was built keeps the successor registered.
        if (s_gmCamFreeLive == this) s_gmCamFreeLive = nullptr;
    }
    bool Update(GmCamState* state, float dt, uint32_t agent) override {
        const GmCamWorld& world = GmCamGetWorld();
        if (!agent || !world.agentValid(agent)) return false;
        // Why: before the first view the smoothed eye is not set; the flight then starts at the character.
        if (!GmCamFreeFinite(m_position)) {
            m_position = GmCamFreeFinite(state->eye.current) ? state->eye.current : world.agentPosition(agent);
            if (!GmCamFreeFinite(m_position)) return false;
        }
        const uint32_t bits = s_gmCamFreeBits;
        // Speeds are taken before the ramp below, so the first frame of a press moves at the
        // resting speed: 50 * 0.02 s is 1 unit.
        const float move = m_move, turn = m_turn;
        const float angle = GM_CAM_FREE_TURN_STEP * turn * dt;
        if (bits & GM_CAM_FREE_TURN_LEFT) GmCamStateTurnBy(state, angle, true);
        if (bits & GM_CAM_FREE_TURN_RIGHT) GmCamStateTurnBy(state, -angle, true);
        // Pitch keys share the turn speed. GmCamStatePitchBy also sets pitchMode to 1, after which
        // the orbit stops deriving the pitch from the distance.
        if (bits & GM_CAM_FREE_PITCH_UP) GmCamStatePitchBy(state, angle, true);
        if (bits & GM_CAM_FREE_PITCH_DOWN) GmCamStatePitchBy(state, -angle, true);

        // These points were written by the last orbit step, so a turn made just above bends the
        // flight path only from the next frame on.
        MathVec3 v = {state->target.current.x - state->eye.current.x, state->target.current.y - state->eye.current.y,
                      state->target.current.z - state->eye.current.z};
        const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
        // Why: without a view yet (or eye on target) there is no direction; only up and down move then.
        v = length > 0 && std::isfinite(length) ? MathVec3{v.x / length, v.y / length, v.z / length} : MathVec3{0, 0, 0};
        const float s = move * dt;
        if (bits & GM_CAM_FREE_FORWARD) m_position = {m_position.x + v.x * s, m_position.y + v.y * s, m_position.z + v.z * s};
        if (bits & GM_CAM_FREE_BACK) m_position = {m_position.x - v.x * s, m_position.y - v.y * s, m_position.z - v.z * s};
        // Sideways is the horizontal part of the sight line turned by 90 degrees. It is not
        // normalized again, so strafing slows as the view tilts: at 45 degrees it covers about
        // 0.71 * s.
        if (bits & GM_CAM_FREE_LEFT) m_position = {m_position.x - v.y * s, m_position.y + v.x * s, m_position.z};
        if (bits & GM_CAM_FREE_RIGHT) m_position = {m_position.x + v.y * s, m_position.y - v.x * s, m_position.z};
        // z points down, so going up subtracts. Vertical flight runs at a fifth of the move speed,
        // whatever the pitch.
        if (bits & GM_CAM_FREE_UP) m_position.z -= 0.2f * s;
        if (bits & GM_CAM_FREE_DOWN) m_position.z += 0.2f * s;

        m_move = GmCamFreeRamp(m_move, (bits & GM_CAM_FREE_MOVE_BITS) != 0, dt);
        m_turn = GmCamFreeRamp(m_turn, (bits & GM_CAM_FREE_TURN_BITS) != 0, dt);
        state->distanceMin = 25;
        state->distanceMax = 900;
        if (bits & GM_CAM_FREE_PRINT) {
            // m_printed limits the output to one line per press; it is rearmed once the bit is
            // clear.
            if (!m_printed) GmCamFreePrint(*state);
            m_printed = 1;
        } else {
            m_printed = 0;
        }
        // The direction (1, 0) matters only while yawTarget is still INFINITY; the view then
        // starts at yaw 0.
        GmCamStateOrbit(state, dt, 6, m_position, {1, 0}, GM_CAM_FOV_DEFAULT);
        return true;
    }
    void Leave(GmCamState* state) override {
        GmCamGetWorld().terrainBudget(0);
        state->flags &= ~(GM_CAM_FLAG_NO_COLLISION | GM_CAM_FLAG_NO_TERRAIN);
    }
    void Look(GmCamState* state, uint32_t flags, MathVec2 delta) override {
        GmCamController::Look(state, flags, delta);
        if (!(state->flags & GM_CAM_FLAG_CAMERA_ONLY_LOOK)) TurnCharacter(*state);
    }
    void Zoom(GmCamState* state, float amount) override {
        GmCamController::Zoom(state, amount);
        TurnCharacter(*state);
    }

    MathVec3 m_position;
    float m_move = GM_CAM_FREE_SPEED_MIN, m_turn = GM_CAM_FREE_SPEED_MIN;
    uint32_t m_printed = 0;

private:
    // Uses the yaw target, not the smoothed yaw, so the character at once faces where the view
    // will come to rest.
    static void TurnCharacter(const GmCamState& state) {
        GmCamGetWorld().charSetFacingDir({std::cos(state.yawTarget), std::sin(state.yawTarget)});
    }
};

} // namespace

void GmCamRegisterKeys(uint32_t frame) {
    for (const GmCamFreeKey& k : GM_CAM_FREE_KEYS) FrameRegisterKey(frame, k.key, FRAME_KEY_ANY_MODIFIERS);
}

void GmCamKeyDown(uint32_t key, bool* handled) {
    *handled = false;
    const GmCamFreeKey* k = GmCamFreeFind(key);
    if (!k) return;
    if (key == 7) {
        s_gmCamFreeScale *= GM_CAM_FREE_SCALE_STEP;
    } else if (key == 8) {
        s_gmCamFreeScale /= GM_CAM_FREE_SCALE_STEP;
    } else {
        // Pressing 83 while 87 is held leaves only the back bit. Releasing 83 then leaves neither,
        // until another key-down for 87 arrives.
        s_gmCamFreeBits = (s_gmCamFreeBits | k->bit) & ~k->clears;
    }
    *handled = key != 0;
}

void GmCamKeyUp(uint32_t key, bool* handled) {
    *handled = false;
    const GmCamFreeKey* k = GmCamFreeFind(key);
    if (!k || !k->bit) return;
    s_gmCamFreeBits &= ~k->bit;
    *handled = key != 0;
}

GmCamController* GmCamFreeControllerCreate(GmCamState* state) {
    return new GmCamFreeController(state);
}

uint32_t GmCamFreeKeyBits() {
    return s_gmCamFreeBits;
}

float GmCamFreeSpeedScale() {
    return s_gmCamFreeScale;
}

void GmCamFreeTestReset() {
    s_gmCamFreeBits = 0;
    s_gmCamFreeScale = 1.0f;
}

bool GmCamFreeTestRead(const GmCamController* controller, MathVec3* position, float* moveSpeed, float* turnSpeed) {
    // The match proves the type before the static_cast, since only the free controller's
    // constructor sets the pointer. On false the outputs stay unwritten.
    if (!controller || controller != s_gmCamFreeLive) return false;
    const GmCamFreeController* free = static_cast<const GmCamFreeController*>(controller);
    *position = free->m_position;
    *moveSpeed = free->m_move;
    *turnSpeed = free->m_turn;
    return true;
}
