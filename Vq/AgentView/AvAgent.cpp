// AvAgent.cpp: the base of every agent view: following the agent's position and facing in the shown world,
// placing the model on the ground, the presentation flags and the name-tag messages they cause, fading by
// the camera distance, the ray tests of picking, and the floating texts.
#include "Vq/AgentView/AvAgent.h"

#include "Engine/Agent/Agent.h"
#include "Engine/Frame/Frame.h"
#include "Engine/Map/MapQuery.h"
#include "Vq/AgentView/AvManager.h"
#include "Vq/AgentView/AvSelect.h"
#include "Vq/AgentView/AvUtil.h"
#include "Vq/Const/ConstSkill.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"

#include <cmath>

namespace {

// Each frame Update turns the stored facing towards the agent's, copies the agent's position with
// a queried ground height, and places the model and the target ring from those members.
// Presentation state sits in m_flags: SetFlags compares old and new bits, and UpdateNameTag turns
// the difference into a show, change or hide message. UpdateFade works separately on m_opacity,
// which the ray tests read so that an invisible view cannot be hit. Height runs towards negative z
// throughout: upright is {0, 0, -1} and a figure's top is its z minus its height. Message records
// live on the stack, so a receiver must copy what it keeps.
constexpr float AV_AGENT_PI = 3.14159265f;
constexpr float AV_AGENT_TURN_SNAP = 0.017453292f; // one degree: a smaller turn is made at once
// Half a turn left (pi) gives 20 radians per second, a quarter turn 10.
constexpr float AV_AGENT_TURN_RATE = 6.3661976f;   // 20 / pi: radians per second per radian left to turn
// Takes over below about 0.785 radians (45 degrees) left, where the proportional rate falls under
// 5.
constexpr float AV_AGENT_TURN_MIN_RATE = 5.0f;     // radians per second
constexpr float AV_AGENT_TEXT_RANGE = 5000.0f;     // floating texts only this close to the camera
constexpr uint8_t AV_AGENT_TEXT_MIN_OPACITY = 2;
constexpr uint32_t AV_AGENT_SKILL_KIND = 7;
constexpr uint32_t AV_AGENT_TAG_TARGETED = 256;

// Flags that show the name tag whatever the distance.
constexpr uint32_t AV_AGENT_TAG_FLAGS =
    AV_FLAG_HOVER | AV_FLAG_TARGETED | AV_FLAG_HIGHLIGHTED | AV_FLAG_EMPHASISED | AV_FLAG_NAME_MASK_A;

// Shown only because the view is near the focus and matches the near mask.
bool AvAgentTagByProximity(uint32_t flags) {
    // Any flag that shows the tag by itself makes this false, so a hovered view near the focus
    // does not count as shown by proximity. AV_FLAG_RESERVED blocks only this route, not the flags
    // that always show the tag.
    return !(flags & (AV_FLAG_NO_SELECTION | AV_AGENT_TAG_FLAGS)) && (flags & AV_FLAG_NEAR_FOCUS) &&
           (flags & AV_FLAG_NAME_MASK_B) && !(flags & AV_FLAG_RESERVED);
}

// Targeted wins over highlighted: with both flags set the style is 2.
uint32_t AvAgentTagStyle(uint32_t flags) {
    if (flags & AV_FLAG_TARGETED) return 2;
    return (flags & AV_FLAG_HIGHLIGHTED) ? 1 : 0;
}

// The turn from one angle to another, into (-pi, pi].
float AvAgentTurnAngle(float from, float to) {
    // One correction is enough while both angles lie within -pi..pi. From 3 to -3 the plain
    // difference is -6; adding 2 pi gives about 0.283, the short way across pi.
    float difference = to - from;
    if (difference > AV_AGENT_PI)
        difference -= 2 * AV_AGENT_PI;
    else if (difference <= -AV_AGENT_PI)
        difference += 2 * AV_AGENT_PI;
    return difference;
}

} // namespace

namespace IAgentView {

CAgent::CAgent(uint32_t agentId, uint32_t type) : m_agentId(agentId), m_type(type) {
    // Why: a stamp of 0 would equal the partition's first stamp, so a new view would count as visible.
    m_partition.words[0] = m_partition.words[1] = 0xFFFFFFFF;
    // No real point equals an infinite x, so the first QueryGround goes to the map instead of the
    // cache.
    m_groundCache = {HUGE_VALF, HUGE_VALF, 0xFFFFFFFF, 0};
    // Agent 0 has nothing to ask the agent module about; such a view keeps its initial members.
    if (!agentId) return;
    MapPoint position;
    AgentGetPosition(&position, agentId);
    m_position = {position.x, position.y, 0};
    m_plane = position.plane;
    // The update queries the ground only once the agent moves, so a view of a standing agent would stay at
    // z 0 (above or under the ground) until then.
    m_position.z = QueryGround(position, &m_groundNormal);
    AgentGetVelocity(&m_velocity.x, &m_velocity.y, agentId);
    const MathVec2 facing = AgentFacing();
    m_facing[0] = facing.x;
    m_facing[1] = facing.y;
    // The angle must describe the same direction as m_facing, because UpdateFacing measures the
    // remaining turn from the angle but tests for arrival on the vector.
    m_facingAngle = atan2f(facing.y, facing.x);
    m_forward = {facing.x, facing.y, 0};
    if (!AvManagerSelectionIsEnabled()) m_flags |= AV_FLAG_NO_SELECTION;
}

CAgent::~CAgent() {
    // The view must have left the selection's list before it is destroyed.
    if (m_selectLink.IsLinked()) ASSERT_TEXT("!m_selectLink.IsLinked()");
    HandleCloseIfValid(m_model);
    CloseRing();
    // The interface is told to drop the tag, since no later flag change of this view could hide
    // it.
    if (IsNameTagShown(m_flags)) Broadcast(AV_MSG_NAME_TAG_HIDE, &m_agentId);
    // The manager link and the partition record's tags unlink themselves as the members go.
}

// ---- What each kind of view answers -----------------------------------------------------------------------

int CAgent::GetRingStyle(bool, AvRingStyle* style) {
    style->color = 0;
    style->kind = 2;
    return 0;
}

void CAgent::GetNameTag(AvNameTag* first, AvNameTag* second) {
    *first = {};
    // second is null unless the view is targeted, so overrides must test it too. A first tag
    // without text makes UpdateNameTag send nothing.
    if (second) *second = {};
}

uint32_t CAgent::Filter(uint32_t mask, unsigned* priority) {
    *priority = 0;
    // Zero means that the view does not pass the mask.
    return mask & m_type;
}

unsigned CAgent::HitTest(const MathVec3& origin, const MathVec3& direction, float* distance) {
    if (!m_opacity) return 0;
    // The cylinder runs from the head (z minus height) to the feet (z).
    const AvCylinder cylinder = {m_position.x, m_position.y, Radius(), m_position.z - Height(), m_position.z};
    return AvRayCylinderTest(cylinder, origin, direction, distance);
}

unsigned CAgent::ShapeTest(const MathVec3& origin, const MathVec3& direction, float maxDistance,
                           float tolerance) {
    if (!m_opacity) return 0;
    const float dx = direction.x, dy = direction.y;
    const float lengthSq = dx * dx + dy * dy;
    // Why: a vertical ray has no closest approach in the ground plane (and would divide by zero).
    if (!(lengthSq > 0)) return 0;
    const float cx = m_position.x - origin.x, cy = m_position.y - origin.y;
    // t is the multiple of direction at which the ray passes closest to the agent in the ground
    // plane; maxDistance is compared in the same unit.
    const float t = (dx * cx + dy * cy) / lengthSq;
    if (t > maxDistance) return 0;
    // The allowance widens along the ray: a tolerance of 0.01 at t 500 adds 5 to the radius and to
    // both ends of the height range.
    const float slack = t * tolerance;
    if (fabsf(dx * cy - dy * cx) / lengthSq > Radius() + slack) return 0;
    const float z = origin.z + t * direction.z;
    return z >= m_position.z - Height() - slack && z <= m_position.z + slack;
}

// ---- Following the agent ----------------------------------------------------------------------------------

MathVec2 CAgent::AgentFacing() const {
    MathVec2 facing;
    AgentGetDirection(&facing.x, &facing.y, m_agentId);
    // A zero vector would leave the model without a forward direction; angle 0 stands in for it.
    if (facing.x == 0 && facing.y == 0) facing = {1, 0};
    return facing;
}

void CAgent::SetFacing(float angle) {
    m_facingAngle = angle;
    m_facing[0] = cosf(angle);
    m_facing[1] = sinf(angle);
}

void CAgent::UpdateFacing(float elapsed, bool* changed) {
    const MathVec2 target = AgentFacing();
    // Exact comparison works because the end of a turn copies the agent's own vector. The turning
    // flags therefore last through the frame of arrival and clear on the next one.
    if (target.x == m_facing[0] && target.y == m_facing[1]) {
        m_flags &= ~(AV_FLAG_TURNING_POS | AV_FLAG_TURNING_NEG);
        return;
    }
    *changed = true;
    const float targetAngle = atan2f(target.y, target.x);
    const float difference = AvAgentTurnAngle(m_facingAngle, targetAngle);
    if (difference > 0) m_flags |= AV_FLAG_TURNING_POS;
    if (difference < 0) m_flags |= AV_FLAG_TURNING_NEG;
    if (fabsf(difference) >= AV_AGENT_TURN_SNAP) {
        float rate = difference * AV_AGENT_TURN_RATE;
        // Without a minimum the turn would slow down ever more as it nears its end. copysignf
        // keeps the direction of the turn.
        if (fabsf(rate) < AV_AGENT_TURN_MIN_RATE) rate = copysignf(AV_AGENT_TURN_MIN_RATE, difference);
        const float step = elapsed * rate;
        // A step that would reach or pass the target falls through to the exact assignment below,
        // so a long frame cannot overshoot.
        if (fabsf(step) < fabsf(difference)) {
            float angle = m_facingAngle + step;
            // Wrapping keeps the angle in the range where AvAgentTurnAngle needs only one
            // correction.
            AvWrapAngle(&angle);
            SetFacing(angle);
            return;
        }
    }
    // Why: the agent's own vector, not one rebuilt from the angle, so that the next frame finds them equal.
    m_facingAngle = targetAngle;
    m_facing[0] = target.x;
    m_facing[1] = target.y;
}

// Returns whether the model has to be placed again.
bool CAgent::UpdatePosition() {
    MapPoint position;
    AgentGetPosition(&position, m_agentId);
    MathVec3 normal;
    if (position.x != m_position.x || position.y != m_position.y) {
        float vx, vy;
        AgentGetVelocity(&vx, &vy, m_agentId);
        // Averaging with the previous value smooths jumps: from rest to a steady 300 the stored
        // velocity reads 150, then 225, then 262.5.
        m_velocity.x = (vx + m_velocity.x) / 2;
        m_velocity.y = (vy + m_velocity.y) / 2;
        m_plane = position.plane;
        m_position.x = position.x;
        m_position.y = position.y;
        // The local normal is dropped; QueryGround also stores it in m_groundNormal, which
        // PlaceModel reads.
        m_position.z = QueryGround(position, &normal);
        return true;
    }
    // After a stop this runs once on plane 0, to clear the velocity. On any other plane it runs
    // every frame, which lets QueryGround retry a failed query while the agent stands still.
    if (m_velocity.x != 0 || m_velocity.y != 0 || m_velocity.z != 0 || position.plane != 0) {
        m_velocity = {0, 0, 0};
        m_plane = position.plane;
        m_position.z = QueryGround(position, &normal);
        return true;
    }
    return false;
}

void CAgent::Update(float elapsed) {
    bool facingChanged = false;
    UpdateFacing(elapsed, &facingChanged);
    const bool moved = UpdatePosition();
    // Both updates come first so that the model is placed once with the new position and facing.
    if ((moved || facingChanged) && m_model) PlaceModel();
    PlaceRing();
    const MathVec3 focus = AvManagerGetFocusPoint();
    const float dx = m_position.x - focus.x, dy = m_position.y - focus.y, dz = m_position.z - focus.z;
    // Going through SetFlags makes crossing the radius show or hide a proximity tag; while the
    // agent stays on one side nothing is sent.
    SetFlags(AV_FLAG_NEAR_FOCUS, dx * dx + dy * dy + dz * dz < AV_NEAR_FOCUS * AV_NEAR_FOCUS);
}

float CAgent::QueryGround(const MapPoint& point, MathVec3* normal) {
    const bool moved =
        point.x != m_groundCache.x || point.y != m_groundCache.y || point.plane != m_groundCache.plane;
    // A failure leaves the cached point at the last success. An agent that fails at B and returns
    // to good point A would match the cache; on a plane other than 0 the failed flag forces a
    // fresh query there.
    if (moved || (point.plane != 0 && (m_flags & AV_FLAG_GROUND_FAILED))) {
        float altitude = 0;
        MathVec3 found = {0, 0, -1};
        if (MapQueryAltitude(point, Radius() / 4, &altitude, &found)) {
            m_groundCache = point;
            m_flags &= ~AV_FLAG_GROUND_FAILED;
            m_groundNormal = found;
            // One unit above the ground, as up is negative z.
            m_groundZ = altitude - 1;
        } else {
            // The old height and normal stay in use, so the view keeps its last level instead of
            // jumping.
            m_flags |= AV_FLAG_GROUND_FAILED;
        }
    }
    *normal = m_groundNormal;
    return m_groundZ;
}

void CAgent::PlaceModel() {
    const float fx = m_facing[0], fy = m_facing[1];
    MathVec3 forward = {fx, fy, 0}, up = {0, 0, -1};
    const MathVec3& n = m_groundNormal;
    const bool aligned = (m_flags & AV_FLAG_GROUND_ALIGNED) != 0;
    // Full alignment takes precedence over the model class's pitch.
    const bool pitched = !aligned && (ModelGetFlags(m_model) & MODEL_CLASS_PITCH_WITH_SLOPE);
    if (aligned) {
        up = n;
    } else if (pitched) {
        // Pitch only: the normal's part along the facing, completed to unit length pointing up.
        const float along = n.x * fx + n.y * fy;
        // Facing {1, 0} with along 0.6 gives up {0.6, 0, -0.8}. fmaxf keeps rounding just past 1
        // from taking the root of a negative number.
        up = {along * fx, along * fy, -sqrtf(fmaxf(0.0f, 1 - along * along))};
    }
    if (aligned || pitched) {
        // Perpendicular to up and leaning along the facing: up {0.6, 0, -0.8} with facing {1, 0}
        // gives {0.8, 0, 0.6}.
        MathVec3 tilted = {-up.z * fx, -up.z * fy, up.x * fx + up.y * fy};
        MathNormalize(&tilted);
        // Why: a facing across a level normal has no forward on the surface; the model then stays upright.
        if (tilted.x != 0 || tilted.y != 0 || tilted.z != 0)
            forward = tilted;
        else
            up = {0, 0, -1};
    }
    m_forward = forward;
    m_up = up;
    ModelSetPosition(m_model, &m_position, &m_forward, &m_up);
}

// ---- Model and presentation -------------------------------------------------------------------------------

void CAgent::SetModel(HModel model) {
    ASSERT(model);
    HModel previous = m_model;
    // The view owns its duplicate and the caller keeps its own handle. Duplicating before the old
    // one is closed lets the same model be set again.
    m_model = HandleCast<HModel>(HandleDuplicate(model));
    HandleCloseIfValid(previous);
    for (unsigned axis = 0; axis < 3; ++axis) {
        float value, maximum, minimum;
        ModelGetBounds(m_model, axis, &value, &maximum, &minimum);
        // Even entries hold the value and odd ones the extent of each axis, both already scaled;
        // SetScale relies on that.
        m_bounds[2 * axis] = value * m_scale;
        m_bounds[2 * axis + 1] = (maximum - minimum) * m_scale;
    }
    PlaceModel();
    // UpdateFade sets alpha only when it changes, so a model set on a half-faded view would
    // otherwise miss the current opacity.
    if (m_opacity != 255) ModelSetAlpha(m_model, m_opacity);
}

void CAgent::ReleaseModel() {
    if (!m_model) ASSERT_TEXT("m_model");
    // The manager takes over closing the handle; clearing the member keeps the destructor from
    // closing it again.
    AvManagerDeferClose(m_model);
    m_model = nullptr;
}

unsigned CAgent::GetActionPoint(uint32_t pointId, MathVec3* position) const {
    if (!m_model) {
        *position = {0, 0, 0};
        return 0;
    }
    return AvGetActionPoint(m_model, pointId, position);
}

bool CAgent::IsNameTagShown(uint32_t flags) const {
    // Disabled selection outranks every flag that would show the tag.
    if (flags & AV_FLAG_NO_SELECTION) return false;
    if (flags & AV_AGENT_TAG_FLAGS) return true;
    return AvAgentTagByProximity(flags);
}

void CAgent::SetFlags(uint32_t bits, bool on) {
    const uint32_t old = m_flags;
    const uint32_t flags = on ? old | bits : old & ~bits;
    // Update calls this each frame, so an unchanged flag must cost no message.
    if (flags == old) return;
    // Stored before the message goes out, so that GetNameTag sees the new flags.
    m_flags = flags;
    UpdateNameTag(old, flags, false);
}

void CAgent::UpdateNameTag(uint32_t oldFlags, uint32_t newFlags, bool force) {
    const bool wasShown = IsNameTagShown(oldFlags), shown = IsNameTagShown(newFlags);
    if (wasShown && !shown) {
        Broadcast(AV_MSG_NAME_TAG_HIDE, &m_agentId);
        return;
    }
    // Why: a tag that is not shown before or after has nothing for the interface to show or change.
    if (!shown) return;
    const uint32_t style = AvAgentTagStyle(newFlags);
    const bool byProximity = AvAgentTagByProximity(newFlags);
    // A shown tag is sent again only when its style or its proximity state changed, as when a
    // highlighted view becomes targeted (style 1 to 2). force sends it regardless, for changed tag
    // contents.
    if (!force && wasShown && style == AvAgentTagStyle(oldFlags) &&
        byProximity == AvAgentTagByProximity(oldFlags))
        return;
    const bool targeted = (newFlags & AV_FLAG_TARGETED) != 0;
    const bool highlighted = (newFlags & AV_FLAG_HIGHLIGHTED) != 0;
    AvNameTag first, second;
    GetNameTag(&first, targeted ? &second : nullptr);
    if (!first.text) return;
    if (!targeted) second = {};
    // 0 only for a tag shown by proximity alone whose view does not ask for alwaysShow.
    const uint32_t show = (first.alwaysShow || !byProximity || highlighted) ? 1 : 0;
    const AvNameTagMsg record = {
        m_agentId,   show,
        show,        first.text,
        style,       byProximity && !highlighted ? first.proximityColor : first.color,
        first.extra, targeted ? AV_AGENT_TAG_TARGETED : 0,
        second.text, second.color,
        second.extra};
    Broadcast(wasShown ? AV_MSG_NAME_TAG_CHANGE : AV_MSG_NAME_TAG_SHOW, &record);
}

void CAgent::SetTargeted(bool on) {
    SetFlags(AV_FLAG_TARGETED, on);
    // A highlighted view keeps its ring, as the highlight decides the style while it lasts.
    if (!(m_flags & AV_FLAG_HIGHLIGHTED)) {
        // CreateRing overwrites the handle, so the old ring is closed first even when the same
        // state is set twice.
        CloseRing();
        if (on) CreateRing();
    }
    if (!m_model || m_agentId == AvManagerGetFocusAgent()) return;
    if (on)
        ModelAddRenderMode(m_model, 5);
    else
        ModelRemoveRenderMode(m_model, 5);
}

void CAgent::SetHighlighted(bool on) {
    SetFlags(AV_FLAG_HIGHLIGHTED, on);
    CloseRing();
    // When the highlight ends on a view still targeted, the ring is built again in the plain
    // style.
    if (on || (m_flags & AV_FLAG_TARGETED)) CreateRing();
}

void CAgent::CreateRing() {
    AvRingStyle style = {0, 2};
    GetRingStyle((m_flags & AV_FLAG_HIGHLIGHTED) != 0, &style);
    m_targetRing = AvSelectArtCreate(Radius(), style.kind);
    // Without a ring, PlaceRing and CloseRing simply return.
    if (!m_targetRing) return;
    const uint32_t c = style.color;
    // The top byte goes last: 0x80FF4000 passes 0xFF, 0x40, 0x00, then 0x80.
    MapOverlaySetColor(m_targetRing, (uint8_t)(c >> 16), (uint8_t)(c >> 8), (uint8_t)c, (uint8_t)(c >> 24));
    PlaceRing();
}

void CAgent::CloseRing() {
    if (!m_targetRing) return;
    HandleClose(m_targetRing);
    m_targetRing = nullptr;
}

void CAgent::PlaceRing() {
    if (!m_targetRing) return;
    MapOverlaySetPosition(m_targetRing, {m_position.x, m_position.y, m_plane, 0}, {m_facing[0], m_facing[1]});
}

void CAgent::SetEmphasised(bool on) {
    SetFlags(AV_FLAG_EMPHASISED, on);
}

void CAgent::SetTargetOpacity(uint8_t opacity) {
    // The model changes at the next UpdateFade, but TextsAllowed heeds the new value at once.
    m_targetOpacity = opacity;
}

void CAgent::SetKeepOpacity(bool on) {
    SetFlags(AV_FLAG_KEEP_OPACITY, on);
}

void CAgent::SetGroundAligned(bool on) {
    SetFlags(AV_FLAG_GROUND_ALIGNED, on);
    // Update would not place the model of an agent that neither moves nor turns.
    if (m_model) PlaceModel();
}

void CAgent::SetScale(float scale, bool apply) {
    // 0 counts as unscaled; stored as it is, it would make the next call divide by zero.
    if (scale == 0) scale = 1;
    // The bounds already contain the old scale: going from 2 to 3 multiplies them by 1.5.
    const float ratio = scale / m_scale;
    for (float& bound : m_bounds) bound *= ratio;
    m_scale = scale;
    if (apply && m_model) ModelSetScale(m_model, scale);
}

void CAgent::UpdateFade() {
    const float distance = AvManagerGetCameraDistance(m_position);
    uint8_t alpha = 0;
    if (distance <= AV_FADE_END) {
        const bool cutscene = AvManagerTestState(AV_STATE_CUTSCENE) && !(m_flags & AV_FLAG_KEEP_OPACITY);
        const float goal = cutscene ? 255 : m_targetOpacity;
        // Linear between the two distances: halfway with a goal of 200 the fade is 100 and alpha
        // 100. At AV_FADE_END it equals the goal, so alpha reaches 0 without a jump.
        const float fade = distance > AV_FADE_START
                               ? MathRoundF((distance - AV_FADE_START) * goal / (AV_FADE_END - AV_FADE_START))
                               : 0;
        alpha = (uint8_t)(goal - fade);
    }
    if (alpha == m_opacity) return;
    m_opacity = alpha;
    if (m_model) ModelSetAlpha(m_model, alpha);
}

// ---- Messages ------------------------------------------------------------------------------------------

void CAgent::Broadcast(unsigned msgId, const void* record) const {
    FrameBroadcastMsg(msgId, (uintptr_t)record, nullptr);
}

bool CAgent::TextsAllowed() const {
    // Tests the opacity asked for, not the one reduced by camera distance, which has its own limit
    // here.
    return AvManagerSelectionIsEnabled() && AvManagerGetCameraDistance(m_position) <= AV_AGENT_TEXT_RANGE &&
           m_targetOpacity >= AV_AGENT_TEXT_MIN_OPACITY;
}

void CAgent::ShowText(uint32_t kind, const wchar* text, const uint32_t* color, uint32_t value1,
                      uint32_t value2) {
    // Comes before the assertions, so a null text is noticed only while texts are allowed.
    if (!TextsAllowed()) return;
    if (!text) ASSERT_TEXT("text");
    ASSERT(color);
    const AvTextMsg record = {m_agentId, kind, text, *color, value1, value2};
    Broadcast(AV_MSG_TEXT, &record);
}

void CAgent::ShowNumber(uint32_t a, uint32_t b, uint32_t c) {
    if (!TextsAllowed()) return;
    // The arguments land out of order: c in the first value, b in the eighth, a in the ninth.
    const AvNumberMsg record = {m_agentId, {c, 0, 0, 0, 0, 0, 0, b, a, 0}};
    Broadcast(AV_MSG_NUMBER, &record);
}

void CAgent::ShowSkill(uint32_t skill, uint32_t b, uint32_t c, uint32_t d) {
    if (!TextsAllowed()) return;
    // Why: the skill id comes from the server; the table has no row past its end.
    if (skill >= SKILLS) {
        LogMsg(LOG_ERROR, "ShowSkill: agent %u: skill %u is not in the skill table; no text shown", m_agentId,
               skill);
        return;
    }
    const uint32_t style = AvManagerGetFloatingTextStyle() ? 2 : 1;
    // As in ShowNumber, the last argument comes first and c and b fill the eighth and ninth
    // values; the skill's name, kind, id and style go between.
    const AvNumberMsg record = {
        m_agentId, {d, ConstSkillGetData(skill)->nameText, 0, AV_AGENT_SKILL_KIND, 0, skill, style, c, b, 0}};
    Broadcast(AV_MSG_NUMBER, &record);
}

void CAgent::ShowEffectText(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
    if (!TextsAllowed()) return;
    // The same record as for numbers, told apart by the message id; d leads, followed by a, b and
    // c.
    const AvNumberMsg record = {m_agentId, {d, a, b, c, 0, 0, 0, 0, 0, 0}};
    Broadcast(AV_MSG_EFFECT_TEXT, &record);
}

} // namespace IAgentView
