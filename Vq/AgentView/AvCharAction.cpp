// AvCharAction.cpp: the character view's action queue: queuing with the sequence target, processing the head
// actions in turn while the queue is not busy, releasing them, catching up a backlog, and the global
// sequence list that runs deferred callbacks in order behind every character's earlier actions.
#include "Vq/AgentView/AvChar.h"

#include "Base/Rtl/Log.h"
#include "Vq/AgentView/AvManager.h"
#include "Vq/AgentView/AvModules.h"
#include "Vq/AgentView/AvPending.h"
#include "Vq/AgentView/AvSeq.h"
#include "Vq/Const/ConstAvContent.h"

#include <cmath>
#include <cstring>
#include <new>

using namespace IAgentView;

namespace {

// Start words: 1 starts while busy through trigger 8 (with 4) or 6, 2 through trigger 7, 8 attack-like.
constexpr uint32_t START_BESIDE = 1, START_FOLLOW_UP = 2, START_IMPACT = 4;
// What queuing a code does to the sequence target.
enum ETarget : uint8_t { TARGET_KEEP, TARGET_CLEAR, TARGET_SET, TARGET_NEVER };

struct ActionCodeRow {
    uint8_t start;
    ETarget target;
};
constexpr ActionCodeRow ACTION_ROWS[AV_ACTION_CODES] = {
    {5, TARGET_SET},   {2, TARGET_SET},   {0, TARGET_KEEP},  {8, TARGET_CLEAR}, {0, TARGET_NEVER},
    {0, TARGET_CLEAR}, {0, TARGET_CLEAR}, {0, TARGET_CLEAR}, {0, TARGET_CLEAR}, {0, TARGET_CLEAR},
    {0, TARGET_NEVER}, {1, TARGET_SET},   {0, TARGET_SET},   {0, TARGET_CLEAR}, {0, TARGET_NEVER},
    {0, TARGET_CLEAR}, {0, TARGET_NEVER}, {5, TARGET_SET},   {2, TARGET_SET},   {0, TARGET_KEEP},
    {0, TARGET_NEVER}, {8, TARGET_CLEAR}, {1, TARGET_SET},   {0, TARGET_KEEP},  {0, TARGET_KEEP},
    {8, TARGET_CLEAR}, {0, TARGET_NEVER}, {0, TARGET_CLEAR},
};
static_assert(sizeof(ACTION_ROWS) / sizeof(ACTION_ROWS[0]) == AV_ACTION_CODES);

constexpr uint32_t ANIM_ONE_SHOT = 12, ANIM_PICK_UP = 33, ANIM_KNOCKED = 40, ANIM_DEATH = 62;
constexpr uint32_t PICK_UP_PRIORITY = 80, KNOCKED_PRIORITY = 273;

struct ActionState {
    TList<ActionChar> sequence{AV_ACTION_SUB_LINK_OFFSET};
    uint32_t targetAgent = 0;
    int32_t targetCode = 0;
    bool followUp = false; // the after-19 flag
};
ActionState s_action;

const ActionCodeRow* ActionRow(int32_t code) {
    return code >= 0 && code < AV_ACTION_CODES ? &ACTION_ROWS[code] : nullptr;
}

ActionChar* ActionNewRecord(int32_t code, uint32_t agentId) {
    ActionChar* action = AvActionCharNew();
    action->code = code;
    // Why: the pool leaves the bound-effect list to its user; constructed here before anything links.
    new (&action->m_effects) TList<EffectChar>(AV_EFFECT_LINK2_OFFSET);
    AvActionData* data = AvActionGetData(action);
    data->agentId = agentId;
    data->queued = AvTriggerGetClock();
    return action;
}

void ActionFreeRecord(ActionChar* action) {
    while (EffectChar* effect = action->m_effects.Head()) AvActionUnbindEffect(effect);
    action->m_effects.~TList<EffectChar>();
    AvActionCharDelete(action);
}

} // namespace

// ---- Records
AvActionData* AvActionGetData(ActionChar* action) {
    return action->Data<AvActionData>();
}

float AvActionPayloadFloat(const ActionChar* action, unsigned index) {
    float value;
    memcpy(&value, &const_cast<ActionChar*>(action)->Data<AvActionData>()->payload[index], sizeof value);
    return value;
}

uint32_t AvFloatBits(float value) {
    uint32_t bits;
    memcpy(&bits, &value, sizeof bits);
    return bits;
}

void AvActionBindEffect(ActionChar* action, EffectChar* effect) {
    action->m_effects.LinkTail(effect);
}

void AvActionUnbindEffect(EffectChar* effect) {
    effect->m_link2.Unlink();
    AvEffectGetHead(effect)->action = nullptr;
}

AvEffectHead* AvEffectGetHead(EffectChar* effect) {
    return effect->Data<AvEffectHead>();
}

bool AvEffectIsFatal(EffectChar* effect) {
    const AvEffectHead* head = AvEffectGetHead(effect);
    return (head->code == AV_EFFECT_STATUS_CHANGE && (head->payload[0] & AV_STATUS_DEAD_BIT)) ||
           head->code == AV_EFFECT_KNOCK_DOWN;
}

// ---- Sequence target, follow-up mark, deferred callbacks
void AvCharGetSequenceTarget(uint32_t* agent, int32_t* code) {
    *agent = s_action.targetAgent;
    *code = s_action.targetCode;
}

void AvCharSetSequenceTarget(uint32_t agent, int32_t code) {
    s_action.targetAgent = agent;
    s_action.targetCode = code;
}

ActionChar* AvCharFindBindTarget() {
    if (!s_action.targetAgent) return nullptr;
    CChar* view = AvManagerFindChar(s_action.targetAgent);
    if (!view) return nullptr;
    for (ActionChar* action = view->m_actionQueue.Tail(); action; action = view->m_actionQueue.Prev(action))
        if (action->code == s_action.targetCode) return action;
    return nullptr;
}

void AvCharMarkNextAction(uint32_t agent) {
    if (AvManagerFindChar(agent)) s_action.followUp = true;
}

// ---- The agent-view API's queuing calls (a missing view keeps nothing: the server's record does)
void AvCharQueueAttack(uint32_t agent, uint32_t action, uint32_t v0, uint32_t v1, uint32_t v2) {
    CChar* view = AvManagerFindChar(agent);
    if (!view) return;
    // Why: the action comes from the server's staged value codes; only the sequence actions take three values.
    if (action < AV_ACTION_EMOTE || action > AV_ACTION_GRADE) {
        LogMsg(LOG_ERROR, "AvCharQueueAttack: action %u of agent %u is no sequence action, ignored", action, agent);
        return;
    }
    const uint32_t payload[3] = {v0, v1, v2};
    view->QueueActionWith((int32_t)action, payload, 3);
}

void AvCharQueueProjectile(uint32_t agent, const MathVec3& target, float seconds, uint32_t effect,
                           uint32_t source) {
    CChar* view = AvManagerFindChar(agent);
    if (!view) return;
    // The plane travels as a whole number; a value no plane can have becomes plane 0 rather than an undefined
    // conversion. A target or flight time that is not finite is refused when the projectile launches.
    const float plane = target.z;
    const uint32_t planeWord = plane >= 0 && plane < 65536.0f ? (uint32_t)plane : 0;
    const uint32_t payload[AV_ACTION_PAYLOAD] = {source,          AvFloatBits(seconds), effect,
                                                 AvFloatBits(target.x), AvFloatBits(target.y), planeWord};
    view->QueueActionWith(AV_ACTION_PROJECTILE, payload, AV_ACTION_PAYLOAD);
}

void AvCharQueueCallbackPoint(uint32_t agent, uint32_t key, uint32_t value) {
    CChar* view = AvManagerFindChar(agent);
    if (!view) return;
    const uint32_t payload[2] = {key, value};
    view->QueueActionWith(AV_ACTION_CALLBACK_POINT, payload, 2);
}

void AvCharRunDeferred() {
    while (ActionChar* head = s_action.sequence.Head()) {
        if (head->code != AV_ACTION_DEFERRED) break;
        const FAvCharDeferred function = AvActionGetData(head)->function;
        ActionFreeRecord(head);
        if (function) function();
    }
}

ActionChar* AvActionNewSequenced(int32_t code, uint32_t agentId) {
    ActionChar* action = ActionNewRecord(code, agentId);
    s_action.sequence.LinkTail(action);
    return action;
}

void AvActionRelease(ActionChar* action) {
    ActionFreeRecord(action);
    AvCharRunDeferred();
}

void AvCharDefer(FAvCharDeferred function) {
    if (s_action.sequence.Empty()) {
        if (function) function();
        return;
    }
    ActionChar* entry = ActionNewRecord(AV_ACTION_DEFERRED, 0);
    AvActionGetData(entry)->function = function;
    s_action.sequence.LinkTail(entry);
}

bool AvCharIsSequenceCongested() {
    const ActionChar* head = s_action.sequence.Head();
    if (!head) return false;
    const double now = AvTriggerGetClock();
    const double queued = const_cast<ActionChar*>(head)->Data<AvActionData>()->queued;
    return now > AV_SEQUENCE_CONGESTION_AFTER && now - queued > AV_SEQUENCE_CONGESTION;
}

void AvCharCompleteCallbackPoint(uint32_t key) {
    CChar* world = AvCharGetWorld();
    if (!world) return;
    for (ActionChar* action = world->m_actionQueue.Tail(); action; action = world->m_actionQueue.Prev(action)) {
        if (action->code != AV_ACTION_CALLBACK_POINT || AvActionGetData(action)->payload[0] != key) continue;
        world->ApplyBoundEffects(action);
        world->ReleaseAction(action);
        return;
    }
}

void AvCharActionShutdown() {
    // The views the manager still holds free their own actions when they go; only the deferred entries
    // belong to the list alone.
    while (ActionChar* entry = s_action.sequence.Head()) {
        if (entry->code == AV_ACTION_DEFERRED)
            ActionFreeRecord(entry);
        else
            entry->m_subLink.Unlink();
    }
    s_action.targetAgent = 0;
    s_action.targetCode = 0;
    s_action.followUp = false;
}

// ---- Queuing
ActionChar* CChar::QueueAction(int32_t code) {
    ActionChar* action = ActionNewRecord(code, m_agentId);
    m_actionQueue.LinkTail(action);
    s_action.sequence.LinkTail(action);
    return action;
}

ActionChar* CChar::QueueActionWith(int32_t code, const uint32_t* payload, unsigned count) {
    const ActionCodeRow* row = ActionRow(code);
    if (!row || row->target == TARGET_NEVER) {
        LogMsg(LOG_ERROR, "CChar::QueueActionWith: action code %d of agent %u is never queued, ignored", code,
               m_agentId);
        return nullptr;
    }
    if (count > AV_ACTION_PAYLOAD) ASSERT_TEXT("count <= AV_ACTION_PAYLOAD");
    ActionChar* action = QueueAction(code);
    AvActionData* data = AvActionGetData(action);
    for (unsigned i = 0; i < count; ++i) data->payload[i] = payload[i];
    if (code == AV_ACTION_ATTACK || code == AV_ACTION_SKILL_USE) {
        data->payload[3] = s_action.followUp;
        s_action.followUp = false;
    }
    // The world character's callback point sets {0, 12}: agent 0, so no effect binds to it.
    if (row->target == TARGET_SET)
        AvCharSetSequenceTarget(m_agentId, code);
    else if (row->target == TARGET_CLEAR)
        AvCharSetSequenceTarget(0, 0);
    return action;
}

// ---- Releasing
void CChar::ReleaseAction(ActionChar* action) {
    ActionFreeRecord(action);
    AvCharRunDeferred();
}

void CChar::ApplyBoundEffects(ActionChar* action) {
    while (EffectChar* bound = action->m_effects.Head()) {
        const uint32_t agent = AvEffectGetHead(bound)->agentId;
        CChar* view = agent ? AvManagerFindChar(agent) : AvCharGetWorld();
        if (!view) {
            bound->m_link.Unlink();
            AvActionUnbindEffect(bound);
            AvEffectCharDelete(bound);
            continue;
        }
        // A damage with a death or knock-down queued before the bound effect is a killing blow.
        EffectChar* lastDamage = nullptr;
        bool fatal = false;
        for (EffectChar* e = view->m_effectQueue.Head(); e && e != bound; e = view->m_effectQueue.Next(e)) {
            if (AvEffectGetHead(e)->code == AV_EFFECT_DAMAGE) lastDamage = e;
            if (AvEffectIsFatal(e)) fatal = true;
        }
        if (lastDamage && fatal) AvEffectGetHead(lastDamage)->flags |= AV_EFFECT_KILLING_BLOW;
        if (!view->m_effectQueue.IsLinked(bound)) {
            // Why: an effect bound here must sit in its view's queue; one that does not is only unbound.
            AvActionUnbindEffect(bound);
            continue;
        }
        while (EffectChar* head = view->m_effectQueue.Head()) {
            const bool last = head == bound;
            view->ApplyEffect(head);
            if (last) break;
        }
        if (action->m_effects.Head() == bound) AvActionUnbindEffect(bound);
        // Why: a queue the bound effect has just emptied shows the server's stats too, as one emptied by the
        // unbound effects does.
        if (view->m_effectQueue.Empty())
            view->ShowServerStats();
        else
            view->ApplyUnboundEffects();
    }
}

// ---- Processing
void CChar::StartBeside(ActionChar* action, int32_t triggerCode) {
    CTrigger* trigger = FindTrigger(triggerCode, true);
    if (!trigger) trigger = AddTrigger(0, triggerCode, 0, 0);
    trigger->m_actions.LinkTail(action);
    EnterAlert();
    m_actionSidelineQueue.LinkTail(action);
    m_animFlags |= AV_ANIM_BUSY;
}

void CChar::EndAttack(ActionChar* action) {
    DetachHeldProps();
    m_castTime = 0;
    if (m_animFlags & 0x100) RemoveTrigger(AV_TRIGGER_ATTACK_START);
    static constexpr int32_t CODES[] = {AV_TRIGGER_HELD_PROP, AV_TRIGGER_SWING, AV_TRIGGER_IMPACT,
                                        AV_TRIGGER_RELEASE, AV_TRIGGER_SECOND_STRIKE};
    for (int32_t code : CODES) RemoveTrigger(code);
    if (m_animation == 35 || (m_animation >= 41 && m_animation <= 44)) PlayRestAnimation();
    ReleaseAction(action);
    m_skill = 0;
    m_streakClass = 0;
}

void CChar::PlayOneShot(ActionChar* action) {
    const AvActionData* data = AvActionGetData(action);
    const uint32_t seqId = data->payload[0];
    if (m_model) {
        const int index = AvSeqChoose(m_model, seqId, 1);
        if (index != SEQ_INDEX_UNDEFINED) SetAnimation(ANIM_ONE_SHOT, seqId, index, AV_ANIM_NATURAL);
    }
    uint32_t file = 0;
    if (action->code == AV_ACTION_INTENSITY) {
        // Why: in 64 bits, so that a server's extreme intensity cannot overflow before the clamp.
        int64_t index = ((int64_t)(int32_t)data->payload[1] - 3) / 3;
        index = index < 0 ? 0 : index > 4 ? 4 : index;
        file = ConstAvGetContent(CONST_AV_INTENSITY_GHOST + (unsigned)index);
    } else if (data->payload[1]) {
        const uint32_t grade = data->payload[1] > 12 ? 12 : data->payload[1];
        file = ConstAvGetContent(CONST_AV_GRADE_GHOST + grade - 1);
    }
    if (file) StartGhost(file, 0);
    ReleaseAction(action);
}

void CChar::StartCallbackPoint(ActionChar* action) {
    m_actionSidelineQueue.LinkTail(action);
    if (!action->m_subLink.IsLinked()) ASSERT_TEXT("action->sequenceLink.IsLinked()");
    action->m_subLink.Unlink();
    AvCharRunDeferred();
    const uint32_t key = AvActionGetData(action)->payload[0];
    CTrigger* trigger = nullptr;
    for (CTrigger* t = m_triggerList.Head(); t; t = m_triggerList.Next(t))
        if (t->GetType() == AV_TRIGGER_CALLBACK_POINT && t->m_data == key) {
            trigger = t;
            break;
        }
    if (!trigger) trigger = AddTrigger(0, AV_TRIGGER_CALLBACK_POINT, key, 0);
    trigger->m_actions.LinkTail(action);
}

void CChar::PickUp(ActionChar* action) {
    if (AnimationPriority() < PICK_UP_PRIORITY) PlayAnimation(ANIM_PICK_UP);
    float delay = 0;
    if (m_model && m_seqIndex >= 0) {
        const float key = AvSeqGetEventTime(m_model, m_seqIndex, AvTriggerGetCodeInfo(AV_TRIGGER_PICK_UP).eventKey);
        if (std::isfinite(key) && m_animScale > 0) delay = key / m_animScale;
    }
    AddTrigger(delay, AV_TRIGGER_PICK_UP, 0, 0);
    ReleaseAction(action);
}

void CChar::DispatchAction(ActionChar* action) {
    const AvActionData* data = AvActionGetData(action);
    switch (action->code) {
    case AV_ACTION_ATTACK_BEGIN:
    case AV_ACTION_PROJECTILE:
    case AV_ACTION_SKILL_BEGIN:
    case AV_ACTION_SKILL_RELEASE:
        StartBeside(action, ACTION_ROWS[action->code].start & START_IMPACT ? AV_TRIGGER_IMPACT : AV_TRIGGER_RELEASE);
        break;
    case AV_ACTION_ATTACK_FOLLOW_UP:
    case AV_ACTION_SKILL_FOLLOW_UP: StartBeside(action, AV_TRIGGER_SECOND_STRIKE); break;
    case AV_ACTION_ATTACK_END: EndAttack(action); break;
    case AV_ACTION_ATTACK: ActionAttack(action); break;
    case AV_ACTION_EMOTE:
        PlayEmote(data->payload[0], data->payload[1], data->payload[2]);
        ReleaseAction(action);
        break;
    case AV_ACTION_GESTURE:
        PlayGesture(data->payload[1]);
        ReleaseAction(action);
        break;
    case AV_ACTION_INTENSITY:
    case AV_ACTION_GRADE: PlayOneShot(action); break;
    case AV_ACTION_EQUIP:
        Equip(data->payload[0], data->payload[1]);
        ReleaseAction(action);
        break;
    case AV_ACTION_CALLBACK_POINT: StartCallbackPoint(action); break;
    case AV_ACTION_PICK_UP: PickUp(action); break;
    case AV_ACTION_COMPOSITE:
        if (g_avModuleHooks.cpsSetAgentGeometry && m_composite)
            g_avModuleHooks.cpsSetAgentGeometry(m_composite, m_agentId);
        ReleaseAction(action);
        break;
    case AV_ACTION_SKILL_FINISHED: ActionSkillFinished(action); break;
    case AV_ACTION_KNOCKED:
        if (AnimationPriority() < KNOCKED_PRIORITY) PlayAnimation(ANIM_KNOCKED);
        ReleaseAction(action);
        break;
    case AV_ACTION_SKILL_USE:
    case AV_ACTION_SKILL_ACTIVATION: ActionSkillUse(action); break;
    case AV_ACTION_SKILL_INTERRUPTED: ActionSkillInterrupted(action); break;
    case AV_ACTION_CAST_TIME:
        m_castTime = AvActionPayloadFloat(action, 0);
        ReleaseAction(action);
        break;
    case AV_ACTION_UNEQUIP:
        Unequip(data->payload[0]);
        ReleaseAction(action);
        break;
    default:
        // Why: queuing refuses these codes, so one here is the program's own fault.
        ASSERT_TEXT("No valid case for switch variable 'action->code'");
        ReleaseAction(action);
        break;
    }
}

void CChar::ProcessActions() {
    unsigned done = 0;
    bool busy = false;
    while (ActionChar* head = m_actionQueue.Head()) {
        // Busy: only the actions that start beside a busy queue still start, in order.
        const ActionCodeRow* row = ActionRow(head->code);
        if (busy && !(row && (row->start & (START_BESIDE | START_FOLLOW_UP)))) break;
        if (done == AV_ACTIONS_PER_CALL) {
            // Why: a server burst may queue more in one frame than one call should show; the rest waits.
            LogMsg(LOG_ERROR, "CChar::ProcessActions: agent %u has more than %u actions, the rest next frame",
                   m_agentId, AV_ACTIONS_PER_CALL);
            return;
        }
        ++done;
        DispatchAction(head);
        if (m_animFlags & AV_ANIM_BUSY) busy = true;
    }
}

void CChar::FireTriggersPresent(bool flushing) {
    CTrigger* last = m_triggerList.Tail();
    // Why: a handler may remove the last one; the count bounds the pass to the triggers present at its start.
    unsigned count = 0;
    for (CTrigger* t = m_triggerList.Head(); t; t = m_triggerList.Next(t)) ++count;
    while (count--) {
        CTrigger* head = m_triggerList.Head();
        if (!head) break;
        const bool isLast = head == last;
        if (!flushing || AvTriggerGetCodeInfo(head->GetType()).fireOnFlush)
            AvTriggerFireNow(head);
        else
            DiscardTrigger(head);
        if (isLast) break;
    }
}

void CChar::ServiceActions() {
    if (m_viewFlags & AV_CHAR_DEATH_PENDING) {
        m_animFlags &= ~AV_ANIM_BUSY;
        m_viewFlags &= ~AV_CHAR_DEATH_PENDING;
        LeaveAlert(false);
        m_viewFlags |= AV_CHAR_DEAD;
        AvManagerApplyNameTagMasks(this);
        Flush();
        SetGroundAligned(true);
        PlayAnimation(ANIM_DEATH);
        UpdateNameTag(m_flags, m_flags, true);
        AvSelectRefreshAgent(m_agentId);
        return;
    }
    ActionChar* head = m_actionQueue.Head();
    if (!head) return;
    const double now = AvTriggerGetClock();
    if (m_animFlags & AV_ANIM_BUSY) {
        if (now - AvActionGetData(head)->queued <= AV_ACTION_CONGESTION) return;
        LogMsg(LOG_ERROR, "ActionChar queue congestion");
        m_animFlags &= ~AV_ANIM_BUSY;
    }
    if (now - AvActionGetData(head)->queued < AV_ACTION_CATCH_UP) {
        ProcessActions();
        return;
    }
    unsigned stalled = 0;
    while ((head = m_actionQueue.Head()) && now - AvActionGetData(head)->queued >= AV_ACTION_CATCH_UP_TO) {
        FireTriggersPresent(false);
        ProcessActions();
        if (m_actionQueue.Head() != head) {
            stalled = 0;
            continue;
        }
        // Why: triggers that only re-arm themselves (a fidget) never free a busy head; after a few passes
        // the queue is forced on, as the congestion limit would, rather than spinning in this frame.
        if (++stalled < 3) continue;
        m_animFlags &= ~AV_ANIM_BUSY;
        ProcessActions();
        if (m_actionQueue.Head() == head) break;
        stalled = 0;
    }
}

void CChar::Flush() {
    const bool effects = !m_effectQueue.Empty();
    while (EffectChar* effect = m_effectQueue.Head()) ApplyEffect(effect);
    if (!(m_animFlags & AV_ANIM_BUSY)) ProcessActions();
    unsigned loop = 0;
    while (m_actionQueue.Head() || m_triggerList.Head()) {
        if (++loop > 100) {
            LogMsg(LOG_ERROR, "CChar::Flush: agent %u still has actions after 100 passes, dropping them",
                   m_agentId);
            break;
        }
        FireTriggersPresent(true);
        m_animFlags &= ~AV_ANIM_BUSY;
        ProcessActions();
    }
    while (ActionChar* action = m_actionQueue.Head()) ReleaseAction(action);
    while (ActionChar* action = m_actionSidelineQueue.Head()) ReleaseAction(action);
    while (CTrigger* trigger = m_triggerList.Head()) DiscardTrigger(trigger);
    // What the handlers queued meanwhile, and the effects of the actions released unbound.
    while (EffectChar* effect = m_effectQueue.Head()) ApplyEffect(effect);
    if (effects) ShowServerStats(); // the queue has emptied, as in a frame
    m_animFlags &= ~AV_ANIM_BUSY;
}

void CChar::FreeActions() {
    while (CTrigger* trigger = m_triggerList.Head()) {
        while (ActionChar* action = trigger->m_actions.Head()) ActionFreeRecord(action);
        AvTriggerRelease(trigger);
    }
    while (ActionChar* action = m_actionQueue.Head()) ActionFreeRecord(action);
    while (ActionChar* action = m_actionSidelineQueue.Head()) ActionFreeRecord(action);
}
