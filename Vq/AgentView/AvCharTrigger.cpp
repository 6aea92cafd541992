// AvCharTrigger.cpp: a character view's triggers: adding, finding and removing them with the animation-flag
// masks they hold, and what each trigger code does when it fires.
#include "Vq/AgentView/AvChar.h"

#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Log.h"
#include "Engine/Frame/Frame.h"
#include "Engine/Model/ModelApi.h"
#include "Vq/AgentView/AvItem.h"
#include "Vq/AgentView/AvManager.h"
#include "Vq/AgentView/AvModules.h"
#include "Vq/AgentView/AvPending.h"

#include <cmath>
#include <cstring>

using namespace IAgentView;

namespace {

// Schedules what happens to a character later in an animation. AddTrigger queues a timed trigger,
// links it to the character's list and raises the flag bits its code owns; when it fires,
// OnTrigger lowers those bits and acts by code. Actions that wait for a moment of the animation
// hang on a trigger and are carried out and released there. The flags have to agree with the list,
// so the removal methods end in ClearTriggerMask.
constexpr AvTriggerCodeInfo TRIGGER_ROWS[AV_TRIGGER_CODES] = {
    {1, 0, false},      {22, 0, true},  {19, 0, true},  {22, 0x40, true}, {22, 0x100, true}, {22, 0x200, true},
    {1, 0, true},       {21, 0, true},  {22, 0, true},  {22, 0, false},   {22, 0x80, false}, {22, 0, false},
    {22, 0, false},     {22, 0, true},  {22, 0, true},  {1, 0, true},     {1, 0, true},      {22, 0, false},
    {18, 0, true},      {22, 0, true},  {22, 0, false}, {22, 0, true},
};
static_assert(sizeof(TRIGGER_ROWS) / sizeof(TRIGGER_ROWS[0]) == AV_TRIGGER_CODES);
constexpr AvTriggerCodeInfo TRIGGER_NONE = {0, 0, false};

constexpr uint32_t HELD_PROP_FILE = 8502;
constexpr uint32_t ANIM_STANCE = 58;
constexpr uint32_t STANCE_FLAG = 0x10, STANCE_PRIORITY = 514;
constexpr uint32_t VIEW_HIT_FLASH = 0x2000, RENDER_MODE_HIT_FLASH = 8;
constexpr uint32_t MODEL_ANIMATED = 0x2; // base flag: the model has been animated
constexpr uint32_t UI_MSG_SKILL_RELEASED = 0x10000024;
constexpr uint32_t NO_ITEM_TYPE = 46;
constexpr unsigned AV_MAIN_HAND_SLOT = 0;

// Undoes the widening in AddTrigger: the second value is a number carried in the object pointer's
// bits.
uint32_t TriggerValue2(const CTrigger* trigger) {
    return (uint32_t)(uintptr_t)trigger->m_object;
}

// The world character is agent 0, which the trigger queue reserves for callbacks: its triggers come here.
void CharTriggerWorldProc(CTrigger* trigger) {
    // The world character is null before start-up and after shut-down; a callback that comes then
    // does nothing.
    if (CChar* world = AvCharGetWorld()) world->OnTrigger(trigger);
}

} // namespace

// The code is the row's index, so the order of the rows matters. A code outside the table gets
// mask 0, which raises no flag in AddTrigger and makes ClearTriggerMask return at once.
const AvTriggerCodeInfo& AvTriggerGetCodeInfo(int32_t code) {
    return code >= 0 && code < AV_TRIGGER_CODES ? TRIGGER_ROWS[code] : TRIGGER_NONE;
}

// Bits 0-15 hold the index, 16-22 the streak class, 23 the transformed mark and 24-31 the
// animation. Index 5, class 3, transformed, animation 58 gives 0x3A830005. PlayPackedSequence must
// unpack the same layout.
uint32_t AvTriggerPackAttack(uint32_t sequenceIndex, uint32_t streakClass, bool transformed, uint32_t animation) {
    return (sequenceIndex & 0xFFFF) | (streakClass & 0x7F) << 16 | (uint32_t)transformed << 23 | animation << 24;
}

// Without a streak class the animation moves down to bits 16-23 and the transformed mark to bit
// 24: index 5, animation 58, transformed gives 0x013A0005.
uint32_t AvTriggerPackSequence(uint32_t sequenceIndex, uint32_t animation, bool transformed) {
    return (sequenceIndex & 0xFFFF) | (animation & 0xFF) << 16 | (uint32_t)transformed << 24;
}

CTrigger* CChar::AddTrigger(float delay, int32_t code, uint32_t value, uint32_t value2) {
    void* object = (void*)(uintptr_t)value2;
    CTrigger* trigger = m_agentId ? AvTriggerCreateForAgent(code, delay, value, object, m_agentId)
                                  : AvTriggerCreate(code, delay, value, object, CharTriggerWorldProc);
    if (!trigger) ASSERT_TEXT("node != existingNode");
    m_animFlags |= AvTriggerGetCodeInfo(code).mask;
    m_triggerList.LinkTail(trigger);
    return trigger;
}

// Gives the first match in list order; AddTrigger links at the tail, so among its triggers that is
// the one added first, not the one due first.
CTrigger* CChar::FindTrigger(int32_t code, bool unfiredOnly) const {
    for (CTrigger* t = m_triggerList.Head(); t; t = m_triggerList.Next(t))
        if (t->GetType() == code && !(unfiredOnly && t->m_firing)) return t;
    return nullptr;
}

// Clears the code's mask unless another unfired trigger of the code (other than except) remains.
void CChar::ClearTriggerMask(int32_t code, const CTrigger* except) {
    const uint32_t mask = AvTriggerGetCodeInfo(code).mask;
    if (!mask) return;
    // A firing trigger that still has actions attached also keeps the mask, since its work is not
    // finished.
    for (CTrigger* t = m_triggerList.Head(); t; t = m_triggerList.Next(t))
        if (t != except && t->GetType() == code && (!t->m_firing || !t->m_actions.Empty())) return;
    m_animFlags &= ~mask;
}

// Drops at most one trigger, and passes over those that are firing or carry actions. The mask
// stays up if another one still holds it.
void CChar::RemoveTrigger(int32_t code) {
    for (CTrigger* t = m_triggerList.Head(); t; t = m_triggerList.Next(t)) {
        if (t->GetType() != code || t->m_firing || !t->m_actions.Empty()) continue;
        AvTriggerRelease(t);
        break;
    }
    ClearTriggerMask(code, nullptr);
}

void CChar::RemoveTriggers(int32_t code) {
    CTrigger* t = m_triggerList.Head();
    while (t) {
        // The next trigger is read first because the current one may not be touched after its
        // release.
        CTrigger* next = m_triggerList.Next(t);
        if (t->GetType() == code && !t->m_firing && t->m_actions.Empty()) AvTriggerRelease(t);
        t = next;
    }
    ClearTriggerMask(code, nullptr);
}

// Unlike the removals by code, this also drops a trigger that carries actions; they are released
// without their bound effects being applied.
void CChar::DiscardTrigger(CTrigger* trigger) {
    while (ActionChar* action = trigger->m_actions.Head()) ReleaseAction(action);
    // The code is read while the trigger still exists, as the mask can be judged only after the
    // release.
    const int32_t code = trigger->GetType();
    AvTriggerRelease(trigger);
    ClearTriggerMask(code, nullptr);
}

// Plays the exact sequence chosen when the trigger was queued if it still fits the character, else
// lets PlayAnimation choose anew. A sequence id of 0 means no particular sequence and skips the
// index check.
void CChar::PlayPackedSequence(CTrigger* trigger, bool attack) {
    const uint32_t packed = TriggerValue2(trigger);
    const uint32_t seqId = (uint32_t)trigger->m_data;
    const int index = seqId ? (int)(packed & 0xFFFF) : -1;
    const uint32_t animation = attack ? packed >> 24 : (packed >> 16) & 0xFF;
    const bool transformed = attack ? (packed >> 23) & 1 : (packed >> 24) & 1;
    if (animation >= CHAR_ANIMATIONS) {
        LogMsg(LOG_ERROR, "CChar::OnTrigger: animation %u of agent %u out of range, ignored", animation, m_agentId);
        return;
    }
    // Why: the index was taken from the model of that time; one the current model does not hold under the
    // id (rebuilt since) is looked up again rather than played out of range.
    bool held = index < 0;
    if (!held && m_model) {
        unsigned count = 0, first = 0;
        // The id's sequences form one run: with first 10 and count 3, indices 10 to 12 are held.
        // Testing against first before subtracting keeps the unsigned difference from wrapping.
        ModelFindSequences(m_model, seqId, &count, &first);
        held = (unsigned)index >= first && (unsigned)index - first < count;
    }
    // A sequence picked for the other form, transformed or not, is not used even when its index is
    // valid.
    if (held && transformed == (m_transformComposite != nullptr))
        SetAnimation(animation, seqId, index, AV_ANIM_NATURAL);
    else
        PlayAnimation(animation);
    if (!attack) return;
    const uint32_t streak = (packed >> 16) & 0x7F;
    // The streak lasts until the blow is released: with the release due at 12.5 and the clock at
    // 12.1 it is drawn for 0.4. No pending release, or zero opacity, means no streak.
    const CTrigger* release = FindTrigger(AV_TRIGGER_RELEASE, true);
    const double now = AvTriggerGetClock();
    if (streak && release && release->m_fireTime > now && m_opacity)
        DrawStreak(streak, (float)(release->m_fireTime - now));
}

void CChar::ReleaseAttached(CTrigger* trigger) {
    m_animFlags &= ~AV_ANIM_BUSY;
    bool any = false;
    // The loop takes the head each time, so it ends only because ReleaseAction takes the action
    // off the list.
    while (ActionChar* action = trigger->m_actions.Head()) {
        any = true;
        switch (action->code) {
        case AV_ACTION_ATTACK_BEGIN: DetachHeldProps(); break;
        case AV_ACTION_PROJECTILE: LaunchProjectile(action); break;
        case AV_ACTION_SKILL_BEGIN:
        case AV_ACTION_SKILL_RELEASE: {
            // The record lives on the stack, so a receiver must copy what it needs before the
            // broadcast returns.
            const uint32_t record[2] = {m_agentId, m_skill};
            FrameBroadcastMsg(UI_MSG_SKILL_RELEASED, (uintptr_t)record, nullptr);
            break;
        }
        case AV_ACTION_ATTACK_FOLLOW_UP:
        case AV_ACTION_SKILL_FOLLOW_UP: ASSERT_TEXT("action->code != 1 && action->code != 18"); break;
        default: break;
        }
        ApplyBoundEffects(action);
        ReleaseAction(action);
    }
    // With a second strike pending, the skill and streak class stay set until that trigger's own
    // case clears them.
    if (any && !FindTrigger(AV_TRIGGER_SECOND_STRIKE, true)) {
        m_skill = 0;
        m_streakClass = 0;
    }
}

void CChar::OnTrigger(CTrigger* trigger) {
    const int32_t code = trigger->GetType();
    // Done before the switch, so that a handler that adds a trigger of the same code raises the
    // mask again and keeps it.
    ClearTriggerMask(code, trigger);
    const uint32_t value = (uint32_t)trigger->m_data;
    switch (code) {
    case AV_TRIGGER_LEAVE_ALERT: LeaveAlert(true); break;
    case AV_TRIGGER_HELD_PROP: {
        wchar path[FILE_ID_PATH_CHARS];
        FileIdToPath(HELD_PROP_FILE, path);
        AttachObject(AV_LINK_HELD_PROP, 0, path, 1, AV_ATTACH_REUSE);
        break;
    }
    case AV_TRIGGER_SEQUENCE_END: OnSequenceEnd(value); break;
    case AV_TRIGGER_ATTACK_START: PlayPackedSequence(trigger, true); break;
    case AV_TRIGGER_CAST_START: PlayPackedSequence(trigger, false); break;
    case AV_TRIGGER_RELEASE: ReleaseAttached(trigger); break;
    case AV_TRIGGER_SECOND_STRIKE: {
        // The target is looked up by id because it may have gone since the trigger was queued.
        if (value && AvManagerFindChar(value)) ShowHit(value, 0x10000, 0);
        m_animFlags &= ~AV_ANIM_BUSY;
        bool any = false;
        while (ActionChar* action = trigger->m_actions.Head()) {
            any = true;
            ApplyBoundEffects(action);
            ReleaseAction(action);
        }
        if (any) {
            m_skill = 0;
            m_streakClass = 0;
        }
        break;
    }
    case AV_TRIGGER_IMPACT: {
        Impact(trigger);
        if (!trigger->m_actions.Empty()) {
            // Actions still attached after the impact move on to the pending release, or to a new
            // one with no delay, so that ReleaseAttached finishes them.
            CTrigger* release = FindTrigger(AV_TRIGGER_RELEASE, true);
            if (!release) release = AddTrigger(0, AV_TRIGGER_RELEASE, 0, 0);
            while (ActionChar* action = trigger->m_actions.Head()) release->m_actions.LinkTail(action);
        }
        break;
    }
    case AV_TRIGGER_FIDGET: Fidget(); break;
    case AV_TRIGGER_FOOTSTEP: Footstep(value & 1); break;
    case AV_TRIGGER_HIT_FLASH_END:
        m_viewFlags &= ~VIEW_HIT_FLASH;
        if (m_model) ModelRemoveRenderMode(m_model, RENDER_MODE_HIT_FLASH);
        break;
    case AV_TRIGGER_CALLBACK_POINT:
        while (ActionChar* action = trigger->m_actions.Head()) {
            ApplyBoundEffects(action);
            ReleaseAction(action);
        }
        break;
    case AV_TRIGGER_PICK_UP: AvItemCompletePickUps(m_agentId); break;
    case AV_TRIGGER_SWING:
        if (m_flags & MODEL_ANIMATED) {
            HModel model = MainHandModel();
            // The duplicate gives both paths a handle of their own, so the close below is right
            // for either model.
            if (!model && m_model) model = HandleCast<HModel>(HandleDuplicate((HHandle)m_model));
            if (model) {
                HSound sound = AvSoundPlayEvent(model, 5, &m_position, (m_viewFlags & AV_CHAR_FOCUS) ? 1 : 0);
                HandleCloseIfValid(sound);
                HandleClose(model);
            }
        }
        break;
    case AV_TRIGGER_STANCE_END:
        // A stance that has already ended, or an animation of priority 514 or more, is left alone.
        if ((m_animFlags & STANCE_FLAG) && AnimationPriority() < STANCE_PRIORITY) {
            CCharAnimSet* set = m_animSetOverride ? m_animSetOverride : m_animSet;
            uint32_t id = 0, index = 0;
            float seconds;
            // The value carries the bits of a float, so they are copied, not converted: 0x3FC00000
            // is 1.5 seconds.
            memcpy(&seconds, &value, sizeof seconds);
            if (set && AvCharAnimFind(set, m_weaponKind, ANIM_STANCE, &id, &index))
                PlayAnimation(ANIM_STANCE, seconds);
            else
                PlayAnimation(ChooseIdleAnimation());
        }
        break;
    case AV_TRIGGER_FADE_END: RemoveFadedObjects(value, TriggerValue2(trigger)); break;
    default: break; // 0, 11, 12, 15, 17, 20: nothing for a character
    }
}

// The caller closes the returned handle. Null means no main-hand item, no composite or no module
// hook, and the swing then falls back to the character's own model.
HModel CChar::MainHandModel() const {
    if (m_mainItemType == NO_ITEM_TYPE || !m_composite || !g_avModuleHooks.cpsGetLinkModel) return nullptr;
    return g_avModuleHooks.cpsGetLinkModel(m_composite, AV_MAIN_HAND_SLOT, 0);
}

void CChar::DetachHeldProps() {
    // Why: props with live particles stay until they have died out; trigger 21 removes them then.
    const float fade = DetachObject(AV_LINK_HELD_PROP, 0);
    if (fade > 0) AddTrigger(fade, AV_TRIGGER_FADE_END, AV_LINK_HELD_PROP, 0);
}
