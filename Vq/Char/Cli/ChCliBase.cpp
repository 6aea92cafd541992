// ChCliBase.cpp: the character object: its notifications, the local walks and turns of the controlled
// character with their facing reports, and its two timers on the agent clock.
#include "Vq/Char/Cli/ChCliBase.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Mem.h"
#include "Engine/Agent/AgTimer.h"
#include "Engine/Map/MapQuery.h"
#include "Engine/Text/Text.h"
#include "Vq/AgentView/AgentView.h"
#include "Vq/AgentView/AvCharData.h"
#include "Vq/Char/CharData.h"
#include "Vq/Char/CharMsg.h"
#include "Vq/Char/Cli/ChCliLocal.h"
#include "Vq/Char/Cli/ChCliModules.h"
#include "Vq/Char/Cli/CharCli.h"

#include <cmath>

namespace {

constexpr float CH_BASE_TURN_RATE = 2.0943952f; // rad/s at turn value 1 (2pi/3)
constexpr float CH_BASE_PI = 3.1415927f;
constexpr float CH_BASE_NEAR = 1.0f; // path points this close are where the character stands
constexpr float CH_BASE_CLICK_LIMIT = 10000.0f;
constexpr float CH_BASE_KEY_DIRECTION_CHANGE = 0.0003f; // squared
constexpr float CH_BASE_MIN_DIRECTION_FACTOR = 0.33f;
constexpr float CH_BASE_MIN_TURN_FACTOR = 0.1f;
constexpr uint32_t CH_BASE_UPDATE_MS = 250;
constexpr uint32_t CH_BASE_CHECK_MS = 100;
constexpr uint32_t CH_BASE_CHECK_FOR_MS = 2000; // report checks go on this long after the last movement
constexpr unsigned CH_BASE_APPEARANCE_SEX = 6;  // the appearance slot that chooses the texts' word forms
constexpr uint32_t CH_BASE_EFFECT_ALLEGIANCE = 8; // the character view's effect that sets its allegiance

enum : unsigned {
    CH_BASE_TIMER_UPDATE = 0, // the movement update
    CH_BASE_TIMER_CHECK = 1,  // the report check
};

constexpr MapPoint CH_BASE_EMPTY_POINT = {HUGE_VALF, HUGE_VALF, 0, 0};

// The agent clock's time; 0 means "no time", so a clock at 0 reads 1.
uint32_t ChBaseNow() {
    const uint32_t now = AgentTimerGetTime();
    return now ? now : 1;
}

MathVec2 ChBaseNormalised(MathVec2 v) {
    const float length = std::sqrt(v.x * v.x + v.y * v.y);
    if (!(length > 0)) return {0, 0};
    return {v.x / length, v.y / length};
}

// The unit vector from a to b against direction, plus bias, cut to [0.33, 1]. Why: points on another plane
// can stand on the same x and y; such a step counts as straight ahead rather than as no direction at all.
float ChBaseDirectionFactor(const MapPoint& from, const MapPoint& to, MathVec2 direction, float bias) {
    const MathVec2 step = ChBaseNormalised({to.x - from.x, to.y - from.y});
    const float dot = step.x || step.y ? step.x * direction.x + step.y * direction.y + bias : 1.0f;
    return std::fmax(CH_BASE_MIN_DIRECTION_FACTOR, std::fmin(1.0f, dot));
}

// The key walk's speed by direction code: forward, backward, sideways.
float ChBaseCodeFactor(uint32_t code) {
    ASSERT(code >= 1 && code <= 8);
    if (code <= 3) return 1.0f;
    if (code <= 6) return 0.66f;
    return 0.75f;
}

// An angle wrapped into (-pi, pi].
float ChBaseWrap(float angle) {
    angle = std::remainder(angle, 2 * CH_BASE_PI);
    return angle <= -CH_BASE_PI ? angle + 2 * CH_BASE_PI : angle;
}

float ChBaseFacingAngle(uint32_t agent) {
    float x = 0, y = 0;
    AgentGetDirection(&x, &y, agent);
    return std::atan2(y, x);
}

void ChBaseResetReported(CharCliContext* context) {
    context->lastReportedPosition = CHAR_POSITION_NONE;
}

} // namespace

ChCliBase::ChCliBase(uint32_t agent, uint32_t classId) : m_agent(agent), m_classId(classId) {
    m_order = agent;
    for (MapPoint& point : m_path) point = CH_BASE_EMPTY_POINT;
    CharCliContext* context = CharCliGetContext();
    if (!context) return;
    if (agent < context->agentPools.Count()) m_status = context->agentPools[agent].flags;
    context->charList.LinkTail(this);
}

ChCliBase::~ChCliBase() = default; // the link and the timer base leave their list and queue

bool ChCliBase::IsDead() const {
    return (m_status & CHAR_STATUS_DEAD) != 0;
}

// ---- Notifications ---------------------------------------------------------------------------------------

void ChCliBase::Notify(const AgentNotification* notification) {
    ChCliBase* object = static_cast<ChCliBase*>(notification->object);
    ASSERT((notification->code == NOTIFY_CREATE) || (notification->agent == object->m_agent));
    if (notification->code == NOTIFY_DESTROY) {
        object->OnDestroy();
        return;
    }
    // Why: an object the module could not take keeps out of the game until the server destroys it; and
    // once the character state is gone (its slot ends before the agents') nothing is left to tell.
    if ((object->m_flags & CHAR_OBJ_INERT) || !CharCliGetContext()) return;
    switch (notification->code) {
    case NOTIFY_CREATE:
        object->OnCreate();
        break;
    case NOTIFY_CONTROL:
        object->OnControl(notification->value);
        break;
    case NOTIFY_TEAM:
        // Why: allegiance comes from the team token, so the view's copy taken at creation is redone.
        AvCharQueueEffect(object->m_agent, CH_BASE_EFFECT_ALLEGIANCE,
                          CharCliAgentGetAllegiance(object->m_agent), 0);
        break;
    case NOTIFY_STOPPED:
        object->ClearPath();
        object->ScheduleUpdate();
        break;
    case NOTIFY_ARRIVED:
        object->OnMoveFinished(notification->value);
        break;
    default:
        break;
    }
}

void ChCliBase::OnCreate() {
    AgentGetDirection(&m_direction.x, &m_direction.y, m_agent);
    if (!TakeClass()) m_flags |= CHAR_OBJ_INERT;
}

// The class's part of creation: control, the agent view, the definition's flags. false when the server
// named a class or team this module cannot take (logged).
bool ChCliBase::TakeClass() {
    CharCliContext* context = CharCliGetContext();
    const uint32_t base = m_classId & CHAR_CLASS_BASE_MASK;
    const uint32_t index = m_classId & ~CHAR_CLASS_BASE_MASK;
    if (base == CHAR_CLASS_PLAYER_BASE) {
        if (index && index == context->controlledPlayerId) {
            const uint32_t token = AgentGetTeamToken(m_agent);
            if (token != context->playerTeamToken) {
                LogMsg(LOG_ERROR,
                       "ChCliBase: agent %u of the controlled player %u has team 0x%08x, not 0x%08x; "
                       "left out",
                       m_agent, index, token, context->playerTeamToken);
                return false;
            }
            BecomeControlled();
        }
        AvCharCreateEx(m_agent, m_classId, index);
        return true;
    }
    if (base != CHAR_CLASS_MONSTER_BASE) {
        LogMsg(LOG_ERROR, "ChCliBase: agent %u has class 0x%08x of no character base; left out", m_agent,
               m_classId);
        return false;
    }
    if (index >= context->npcClasses.Count()) {
        LogMsg(LOG_ERROR, "ChCliBase: agent %u has class %u, which the server never defined; left out",
               m_agent, index);
        return false;
    }
    AvCharCreate(m_agent, m_classId);
    const uint32_t defFlags = context->npcClasses[index].data[CHAR_DATA_FLAGS];
    if (defFlags & 0x10) m_flags |= CHAR_OBJ_DEF_BIT4;
    if (defFlags & 0x20) m_flags |= CHAR_OBJ_DEF_BIT5;
    if (defFlags & 0x1000) m_flags |= CHAR_OBJ_NO_TURNING;
    if (CharCliModMissionGetMap() == MISSION_MAP_GAME &&
        CharCliModMissionFindTeam(AgentGetTeamToken(m_agent), 0))
        m_flags |= CHAR_OBJ_TEAM_RECORD;
    return true;
}

void ChCliBase::BecomeControlled() {
    CharCliContext* context = CharCliGetContext();
    // Why: only one object moves and reports for the player; one that was handed over stops doing so.
    if (context->playerControlledChar && context->playerControlledChar != this)
        context->playerControlledChar->m_flags &= ~CHAR_OBJ_CONTROLLED;
    m_flags |= CHAR_OBJ_CONTROLLED;
    context->playerControlledChar = this;
}

void ChCliBase::OnDestroy() {
    CharCliContext* context = CharCliGetContext();
    if (!context) {
        delete this;
        return;
    }
    if (context->playerControlledChar == this) {
        context->playerControlledChar = nullptr;
        ChBaseResetReported(context);
    }
    if (!(m_flags & CHAR_OBJ_INERT)) {
        if (!IsPlayer()) {
            const bool keptInOutpost =
                (m_flags & CHAR_OBJ_DEF_BIT4) && CharCliModMissionGetMap() == MISSION_MAP_OUTPOST;
            if (!(m_flags & CHAR_OBJ_TEAM_RECORD) && !keptInOutpost) CharCliAgentRecordClear(m_agent);
        } else if (AgentGetTeamToken(m_agent) != context->playerTeamToken) {
            AvCharResetData(m_agent);
        }
        AvCharRemove(m_agent);
    }
    delete this;
}

void ChCliBase::OnControl(uint32_t control) {
    CharCliContext* context = CharCliGetContext();
    if (control & 1) {
        if (!IsPlayer()) {
            LogMsg(LOG_ERROR, "ChCliBase: control of agent %u of class 0x%08x, not a player's; ignored",
                   m_agent, m_classId);
            return;
        }
        const uint32_t token = AgentGetTeamToken(m_agent);
        if (token != context->playerTeamToken) {
            LogMsg(LOG_ERROR, "ChCliBase: control of agent %u of team 0x%08x, not 0x%08x; ignored", m_agent,
                   token, context->playerTeamToken);
            return;
        }
    }
    const uint32_t player = m_classId - CHAR_CLASS_PLAYER_BASE;
    if (control & 2) {
        ChBaseResetReported(context);
        const uint32_t* data = IsPlayer() ? CharCliPlayerGetData(player) : nullptr;
        if (data)
            TextSetFeminine(CharDataAppearanceUnpack(CH_BASE_APPEARANCE_SEX, data[CHAR_DATA_APPEARANCE]));
    }
    if (control & 1) {
        BecomeControlled();
        context->controlledPlayerId = player;
    }
    if (control & 2) CharCliBroadcast(CHAR_UI_MAP_READY, nullptr);
    if (control & 1) {
        const CharUiPlayer msg = {player};
        CharCliBroadcast(CHAR_UI_PLAYER_CONTROLLED, &msg);
    }
    AvSetFocusAgent(m_agent);
}

void ChCliBase::OnMoveFinished(uint32_t moveId) {
    if (moveId != m_moveId || !AgentPointIsValid(m_path[0])) {
        ClearPath();
        ScheduleUpdate();
        return;
    }
    const MapPoint next = m_path[0];
    float speed = m_baseSpeed;
    if (m_keyDirection.x || m_keyDirection.y) {
        MapPoint position;
        AgentGetPosition(&position, m_agent);
        speed *= ChBaseDirectionFactor(position, next, m_keyDirection, 0);
    }
    for (unsigned i = 1; i < CHAR_PATH_POINTS; ++i) m_path[i - 1] = m_path[i];
    m_path[CHAR_PATH_POINTS - 1] = CH_BASE_EMPTY_POINT;
    MoveTo(next, speed);
}

// ---- Walking ----------------------------------------------------------------------------------------------

void ChCliBase::Stop() {
    AgentStop(m_agent, m_moveId);
    ClearPath();
    m_lastMoveTime = ChBaseNow();
    ScheduleCheck();
    if (IsControlled()) CharCliBroadcast(CHAR_UI_CHAR_STOPPED, nullptr);
}

unsigned ChCliBase::WalkByKeys(const MapPoint& position, MathVec2 direction, MathVec2 scaledDirection,
                               uint32_t code) {
    ASSERT(m_flags & CHAR_OBJ_CONTROLLED);
    const float codeFactor = ChBaseCodeFactor(code);
    if ((m_status & CHAR_STATUS_NO_MOVE) || (m_flags & CHAR_OBJ_HELD) || IsDead()) return 0;
    MapPoint points[CHAR_PATH_SEARCH_POINTS];
    unsigned count = 0;
    MapFindPath(position, scaledDirection, 0, CHAR_PATH_SEARCH_POINTS, &count, points);
    const unsigned first = FirstFarPoint(position, points, count);
    if (first == count) return 0;

    const MathVec2 walking = ChBaseNormalised(direction);
    const float dx = walking.x - m_keyDirection.x, dy = walking.y - m_keyDirection.y;
    const bool turned = dx * dx + dy * dy >= CH_BASE_KEY_DIRECTION_CHANGE || code != m_keyCode;
    m_keyDirection = walking;
    m_keyCode = code;
    if (turned) AgentSetFacing(m_agent, walking.x, walking.y, code);
    m_modes[0] = 0;
    m_modes[1] = 0;
    // Why: the code's factor stays the base of the following path points; a walk backwards keeps its pace.
    m_baseSpeed = codeFactor;
    MoveTo(points[first], codeFactor * ChBaseDirectionFactor(position, points[first], walking, 0.01f));
    StorePath(points, first + 1, count);
    AfterWalk();
    return 1;
}

unsigned ChCliBase::WalkToPoint(const MapPoint& point) {
    ASSERT(m_flags & CHAR_OBJ_CONTROLLED);
    MapPoint position;
    AgentGetPosition(&position, m_agent);
    if (point.x != position.x || point.y != position.y) {
        m_direction = ChBaseNormalised({point.x - position.x, point.y - position.y});
        ScheduleUpdate();
    }
    ScheduleCheck();
    if ((m_status & CHAR_STATUS_NO_MOVE) || (m_flags & CHAR_OBJ_HELD)) return 0;
    if (MapGetTravelDistance(position, point, CH_BASE_NEAR, 0) <= CH_BASE_NEAR) return 0;
    MapPoint points[CHAR_PATH_SEARCH_POINTS];
    unsigned count = 0;
    MapFindPathTo(position, point, CH_BASE_CLICK_LIMIT, CHAR_PATH_SEARCH_POINTS, &count, points);
    const unsigned first = FirstFarPoint(position, points, count);
    if (first == count) return 0;

    m_keyDirection = {0, 0};
    m_keyCode = 0;
    m_baseSpeed = 1;
    m_modes[0] = 1;
    m_modes[1] = 1;
    MoveTo(points[first], 1);
    StorePath(points, first + 1, count);
    AfterWalk();
    return 1;
}

unsigned ChCliBase::FirstFarPoint(const MapPoint& position, const MapPoint* points, unsigned count) const {
    unsigned first = 0;
    while (first < count && points[first].plane == position.plane &&
           MapGetTravelDistance(position, points[first], CH_BASE_NEAR, 0) <= CH_BASE_NEAR)
        ++first;
    return first;
}

void ChCliBase::MoveTo(const MapPoint& target, float speed) {
    ++m_moveId;
    AgentMove(m_agent, target, speed, m_modes[1], m_moveId);
}

void ChCliBase::StorePath(const MapPoint* points, unsigned first, unsigned count) {
    unsigned index = 0;
    for (unsigned i = first; i < count; ++i) {
        ASSERT(index < arrsize(m_path));
        m_path[index++] = points[i];
    }
    for (; index < CHAR_PATH_POINTS; ++index) m_path[index] = CH_BASE_EMPTY_POINT;
}

void ChCliBase::ClearPath() {
    for (MapPoint& point : m_path) point = CH_BASE_EMPTY_POINT;
}

// A walk started: the next position report goes out whatever the distance.
void ChCliBase::AfterWalk() {
    CharCliContext* context = CharCliGetContext();
    ASSERT(this == context->playerControlledChar);
    ChBaseResetReported(context);
}

// ---- Direction, facing, state ----------------------------------------------------------------------------

void ChCliBase::SetDirection(float x, float y) {
    m_direction = {x, y};
    ScheduleUpdate();
}

void ChCliBase::SetTurn(float turn) {
    if (!IsControlled() || (m_flags & CHAR_OBJ_HELD) || IsDead()) {
        m_turn = 0;
        return;
    }
    if (m_flags & CHAR_OBJ_NO_TURNING) return;
    m_turn = turn;
    float angle, value;
    if (turn == 0) {
        AgentStopRotation(m_agent, 0);
        angle = ChBaseFacingAngle(m_agent);
        value = 1;
    } else {
        angle = turn > 0 ? HUGE_VALF : -HUGE_VALF;
        value = std::fabs(turn);
        AgentRotate(m_agent, angle, value * CH_BASE_TURN_RATE, 0);
    }
    if (Standing() && (angle != m_sentFacing[0] || value != m_sentFacing[1])) SendFacing(angle, value);
}

void ChCliBase::SendFacing(float angle, float turn) {
    CharMsgSendFacing(angle, turn);
    m_sentFacing[0] = angle;
    m_sentFacing[1] = turn;
}

void ChCliBase::SetStatus(uint32_t status) {
    const uint32_t set = status & ~m_status, cleared = m_status & ~status;
    if ((set & CHAR_STATUS_DEAD) && m_turn != 0) {
        m_turn = 0;
        AgentStopRotation(m_agent, 0);
    }
    if (cleared & CHAR_STATUS_DEAD) ScheduleUpdate();
    if (set & CHAR_STATUS_NO_MOVE) AgentStop(m_agent, m_moveId);
    m_status = status;
}

void ChCliBase::SetEquipment(unsigned slot, uint32_t item, uint8_t itemType) {
    ASSERT(slot < CHAR_EQUIP_SLOTS);
    m_items[slot] = item;
    if (slot == 0) m_carried = item ? itemType : CHAR_CARRIED_NONE;
}

void ChCliBase::SetHeld(bool held) {
    if (held)
        m_flags |= CHAR_OBJ_HELD;
    else
        m_flags &= ~CHAR_OBJ_HELD;
}

void ChCliBase::SetKeyTurning(bool on) {
    if (!on) {
        m_flags &= ~CHAR_OBJ_KEY_TURNING;
        return;
    }
    m_flags |= CHAR_OBJ_KEY_TURNING;
    if (!AvIsCutsceneActive()) ScheduleUpdate();
}

bool ChCliBase::Standing() const {
    float x = 0, y = 0;
    AgentGetVelocity(&x, &y, m_agent);
    return x == 0 && y == 0;
}

// ---- Timers -----------------------------------------------------------------------------------------------

void ChCliBase::ScheduleUpdate() {
    Schedule(CH_BASE_TIMER_UPDATE, CH_BASE_UPDATE_MS);
}

void ChCliBase::ScheduleCheck() {
    Schedule(CH_BASE_TIMER_CHECK, CH_BASE_CHECK_MS);
}

// Why only for the controlled object: both timers act on it alone, so others would wake for nothing.
// A timer already pending keeps its earlier time.
void ChCliBase::Schedule(unsigned timer, uint32_t delayMs) {
    if (!IsControlled() || (m_timerBits & (1u << timer))) return;
    m_timerBits |= 1u << timer;
    const uint32_t due = AgentTimerGetTime() + delayMs;
    m_due[timer] = due ? due : 1;
    Rearm();
}

void ChCliBase::Rearm() {
    if (!m_timerBits) {
        if (IsLinked()) Queue()->Remove(HeapIndex());
        return;
    }
    uint32_t target = 0;
    for (unsigned timer : {CH_BASE_TIMER_UPDATE, CH_BASE_TIMER_CHECK}) {
        if (!(m_timerBits & (1u << timer))) continue;
        if (!target || (int32_t)(m_due[timer] - target) < 0) target = m_due[timer];
    }
    const uint32_t now = AgentTimerGetTime();
    // Why: a due time the clock passed (the server set the clock ahead) fires at once, not a clock cycle
    // later.
    if ((int32_t)(target - now) < 0) target = now;
    m_armedMs = target;
    AgentTimerScheduleSync(this, target);
    ASSERT(!IsLinked() || ((int)(GetTargetMs() - now) >= 0));
}

void ChCliBase::Fire() {
    // Why: setting the clock moves queued targets with it; the due times follow by the same shift.
    const uint32_t shift = GetTargetMs() - m_armedMs;
    const uint32_t now = AgentTimerGetTime();
    unsigned due = 0;
    for (unsigned timer : {CH_BASE_TIMER_UPDATE, CH_BASE_TIMER_CHECK}) {
        m_due[timer] += shift;
        if ((m_timerBits & (1u << timer)) && (int32_t)(m_due[timer] - now) <= 0) due |= 1u << timer;
    }
    m_timerBits &= ~due;
    if (due & (1u << CH_BASE_TIMER_UPDATE)) MovementUpdate();
    if (due & (1u << CH_BASE_TIMER_CHECK)) ReportCheck();
    Rearm();
}

void ChCliBase::MovementUpdate() {
    if (!IsControlled() || !(m_flags & CHAR_OBJ_KEY_TURNING) || (!m_direction.x && !m_direction.y)) return;
    if ((m_flags & CHAR_OBJ_HELD) || IsDead() || m_turn != 0 || !Standing()) {
        ScheduleUpdate();
        return;
    }
    const float target = std::atan2(m_direction.y, m_direction.x);
    const float ratio = std::fabs(ChBaseWrap(target - ChBaseFacingAngle(m_agent))) / CH_BASE_TURN_RATE;
    const float factor = ratio < 0.5f ? ratio * 2 : 1.0f;
    if (factor < CH_BASE_MIN_TURN_FACTOR) return;
    AgentRotate(m_agent, target, CH_BASE_TURN_RATE * factor, 0);
    SendFacing(target, factor);
}

void ChCliBase::ReportCheck() {
    const uint32_t now = ChBaseNow();
    if (IsControlled() && !IsDead() && m_modes[1] == 1 && !Standing()) {
        AgentGetVelocity(&m_direction.x, &m_direction.y, m_agent);
        ScheduleUpdate();
        m_lastMoveTime = now;
    }
    if ((int32_t)(now - m_lastMoveTime) < (int32_t)CH_BASE_CHECK_FOR_MS) ScheduleCheck();
}
