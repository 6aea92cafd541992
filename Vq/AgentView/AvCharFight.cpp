// AvCharFight.cpp: how a character view shows fighting: the alert stance, attacks timed to the attack speed,
// the impact with the target's hit reaction and spark, skill use and casting, projectiles and streaks.
#include "Vq/AgentView/AvChar.h"

#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Random.h"
#include "Engine/Frame/Frame.h"
#include "Engine/Map/MapQuery.h"
#include "Vq/AgentView/AvCharAttack.h"
#include "Vq/AgentView/AvAnimPending.h"
#include "Vq/AgentView/AvCharModel.h"
#include "Vq/AgentView/AvGhost.h"
#include "Vq/AgentView/AvManager.h"
#include "Vq/AgentView/AvModules.h"
#include "Vq/AgentView/AvPending.h"
#include "Vq/AgentView/AvProj.h"
#include "Vq/AgentView/AvSeq.h"
#include "Vq/Const/ConstAvContent.h"
#include "Vq/Const/ConstSkill.h"

#include <algorithm>
#include <cmath>
#include <cstring>

using IAgentView::ActionChar;
using IAgentView::CChar;
using IAgentView::CTrigger;
using IAgentView::EffectChar;

namespace {

// Turns fight actions into sequences, timed triggers, ghosts, sounds and projectiles. ActionAttack
// and ActionSkillUse look up a sequence for the weapon kind, let a planner time it and queue
// triggers for its moments; Impact later reads the effects of the actions on its trigger, and
// ShowHit shows the reaction on the target's view. m_skill and m_streakClass carry the running
// skill and streak from the start to the projectile and the end, where ActionSkillFinished or
// ActionSkillInterrupted clears them. These attack and skill handlers give their action to
// ReleaseAction on every path, also when nothing can be shown.
constexpr float FIGHT_ALERT_SECONDS = 4;
constexpr uint32_t FIGHT_MSG_SKILL_ENDED = 0x10000026, FIGHT_MSG_SKILL_USED = 0x10000027;
constexpr uint32_t FIGHT_HIT_CRITICAL = 0x1, FIGHT_HIT_SILENT = 0x40000, FIGHT_HIT_ITEM_SOUND = 0x80000;
constexpr uint32_t FIGHT_STATUS_HIT_54 = 0x4000;
constexpr uint32_t FIGHT_NO_REACTION = 0x10; // m_animFlags: hit reactions are not shown
constexpr uint32_t FIGHT_INTERRUPT_GHOST = 22223;
constexpr uint32_t FIGHT_PROJ_POINT = 0xAFF10225;
constexpr float FIGHT_PROJ_END_RAISE = 24;
constexpr uint32_t FIGHT_ITEM_THROWN = 36, FIGHT_EFFECT_OWN_MODEL = 143;
constexpr unsigned FIGHT_WEAPON_KIND_BOW = 4;
constexpr uint32_t FIGHT_EFFECT_NONE = 2077;
constexpr uint32_t FIGHT_EFFECT_ATTACK_SKILL = 620, FIGHT_EFFECT_SIGNET_FAST = 1587, FIGHT_EFFECT_SIGNET = 1588;
// Indexed by a random number from 0 to 7, so the repeats are weights: slot 2 is drawn three times
// in eight, slot 3 twice, and slots 4, 5 and 6 once each.
constexpr uint8_t FIGHT_ARMOUR_SLOTS[8] = {2, 2, 2, 3, 3, 4, 5, 6};
constexpr float FIGHT_NO_CAST_OVERRIDE = 0; // m_castTime when none is set

void FightBroadcast(uint32_t msgId, const void* record) {
    // The records are arrays on the caller's stack and only their address is passed, so a receiver
    // has to copy whatever it wants to keep.
    FrameBroadcastMsg(msgId, (uintptr_t)record, nullptr);
}

// Why: skill and effect ids come from server messages; the tables assert on an index past their rows.
const ConstSkillData* FightSkill(uint32_t skill) {
    // An id equal to SKILLS is already past the table. Callers must test for null.
    if (skill < SKILLS) return ConstSkillGetData(skill);
    LogMsg(LOG_ERROR, "CChar: skill %u ignored", skill);
    return nullptr;
}

// The model file of an effect: the regional one when the account uses regional art and one exists, else the
// common one; false when neither.
bool FightEffectFile(uint32_t effect, wchar path[FILE_ID_PATH_CHARS]) {
    // The path is written only when the result is true; an id past the table or an effect without
    // a file leaves it as it was.
    if (effect >= CONST_EFFECTS) return false;
    const ConstEffectData* data = ConstEffectGetData(effect);
    // The regional art choice comes with the account's settings; the common file until then.
    const uint32_t file = data->fileId;
    if (!file) return false;
    FileIdToPath(file, path);
    return true;
}

} // namespace

void AvCharPreloadSkill(uint32_t skill) {
    const ConstSkillData* data = FightSkill(skill);
    if (!data) return;
    wchar path[FILE_ID_PATH_CHARS];
    for (unsigned i = 0; i < 4; ++i)
        if (FightEffectFile(data->effects[i], path)) ModelPreload(path);
    // The fifth effect is handled apart from the four above because it can hold 2077 for none.
    if (data->effects[4] != FIGHT_EFFECT_NONE && FightEffectFile(data->effects[4], path)) ModelPreload(path);
}

namespace IAgentView {

// ---- Alert

void CChar::EnterAlert() {
    if (m_viewFlags & AV_CHAR_ALERT) {
        // A view that is already alert only has its timer renewed. AvManagerAlertAdd is left out
        // then, so a row of hits counts an ally once and one release in LeaveAlert answers it.
        RemoveTrigger(AV_TRIGGER_LEAVE_ALERT);
    } else {
        if (m_viewFlags & AV_CHAR_ALLY) AvManagerAlertAdd();
        // Only animations 2 and 6 are replaced, so an attack or a cast in progress is not broken
        // off.
        if (m_animation == 2 || m_animation == 6) PlayAnimation(AV_ATK_ANIM_ALERT_IDLE);
        m_viewFlags |= AV_CHAR_ALERT;
    }
    // The four seconds count from the latest call: alerted at 0 s and again at 3 s, the view
    // leaves the stance at 7 s.
    AddTrigger(FIGHT_ALERT_SECONDS, AV_TRIGGER_LEAVE_ALERT, 0, 0);
}

void CChar::LeaveAlert(bool fromTrigger) {
    // Without the bit there is nothing to undo, which also keeps AvManagerAlertRelease from being
    // called twice for one alert.
    if (!(m_viewFlags & AV_CHAR_ALERT)) return;
    m_viewFlags &= ~AV_CHAR_ALERT;
    // When the trigger itself makes the call it has already fired; in other cases it is still
    // queued and would end a later alert too soon.
    if (!fromTrigger) RemoveTrigger(AV_TRIGGER_LEAVE_ALERT);
    if (m_viewFlags & AV_CHAR_ALLY) AvManagerAlertRelease();
    if (m_animation == 3 || m_animation == 7) PlayAnimation(AV_ATK_ANIM_IDLE);
}

// ---- Attacks

float CChar::PlayAttack(unsigned animation, uint32_t seqId, int seqIndex, bool followUp, float duration,
                        uint32_t streakClass, uint32_t heldPropValue, float* release, uint32_t* word) {
    AvAttackInput in = {};
    in.duration = duration;
    in.followUp = followUp;
    // The planner works from the sequence's length and the times of its strike, nock and second
    // strike events, so the triggers below follow the sequence chosen by the caller.
    in.seqSeconds = AvSeqGetDuration(m_model, seqIndex);
    in.strike = AvSeqGetEventTime(m_model, seqIndex, AV_ATK_EVENT_STRIKE);
    in.nock = AvSeqGetEventTime(m_model, seqIndex, AV_ATK_EVENT_NOCK);
    in.secondStrike = AvSeqGetEventTime(m_model, seqIndex, AV_ATK_EVENT_SECOND_STRIKE);
    in.mainType = m_mainItemType;
    AvAttackPlan plan;
    AvAttackPlanTiming(in, &plan);
    // The word is written only if the plan takes a held prop, so the caller has to fill it with a
    // default beforehand.
    if (plan.takesHeldProp) *word = heldPropValue;
    if (plan.wait) {
        PlayAnimation(AV_ATK_ANIM_ATTACK_WAIT);
        // The sequence starts later, when this call's locals are gone. The trigger therefore
        // carries the sequence id, index, animation and streak class, and whether the view was
        // transformed.
        AddTrigger(plan.waitDelay, AV_TRIGGER_ATTACK_START, seqId,
                   AvTriggerPackAttack((uint32_t)seqIndex, streakClass, m_transformComposite != nullptr,
                                       animation));
    } else {
        SetAnimation(animation, seqId, seqIndex, plan.playSeconds);
        // Drawn here only when the sequence starts at once; after a wait the streak class travels
        // in the trigger. A view with no opacity gets no streak.
        if (streakClass && m_opacity) DrawStreak(streakClass, plan.release);
    }
    // Queued in both branches, so these delays count from this call even if the sequence itself
    // has to wait.
    AddTrigger(plan.swing, AV_TRIGGER_SWING, 0, 0);
    AddTrigger(plan.impact, AV_TRIGGER_IMPACT, 0, 0);
    AddTrigger(plan.release, AV_TRIGGER_RELEASE, 0, 0);
    // A time that is not finite means that the plan has no such moment, and no trigger is queued
    // for it. The second swing and strike below follow the same rule.
    if (std::isfinite(plan.heldProp)) AddTrigger(plan.heldProp, AV_TRIGGER_HELD_PROP, 0, 0);
    if (std::isfinite(plan.secondStrike)) {
        AddTrigger(plan.secondSwing, AV_TRIGGER_SWING, 0, 0);
        AddTrigger(plan.secondStrike, AV_TRIGGER_SECOND_STRIKE, 0, 0);
    }
    *release = plan.release;
    return plan.playSeconds;
}

void CChar::ActionAttack(ActionChar* action) {
    const AvActionData* data = AvActionGetData(action);
    const uint32_t target = data->payload[0], variant = data->payload[2];
    const bool followUp = data->payload[3] != 0;
    // Both values must be above zero before a duration is worked out from them; a NaN fails the
    // test too.
    if (m_attackInterval > 0 && m_attackModifier > 0) {
        const unsigned animation = AvAttackAnimation(followUp, variant, m_animFlags);
        // A transformed view plays from the creature's set, and from its own set if the creature
        // brought none.
        CCharAnimSet* set = m_animSetOverride ? m_animSetOverride : m_animSet;
        uint32_t seqId = AV_SEQ_NONE;
        unsigned seqIndex = 0;
        if (set && m_model && AvCharAnimFind(set, m_weaponKind, animation, &seqId, &seqIndex)) {
            uint32_t streak, value;
            AvAttackStreak(m_dataVisible.status, m_mainItemType, &streak, &value);
            // Starts as the streak class and is replaced by the held prop's value if the plan
            // takes one. The result stays in m_streakClass, where LaunchProjectile finds it.
            uint32_t word = streak;
            float release;
            PlayAttack(animation, seqId, (int)seqIndex, followUp,
                       AvAttackDuration(m_attackInterval, m_attackModifier, followUp), streak, value, &release,
                       &word);
            m_streakClass = (uint8_t)word;
        }
    } else {
        // Why: the attack speed comes from the server; without one the attack shows no sequence, and its
        // effects still land through the queue.
        LogMsg(LOG_ERROR, "CChar::ActionAttack: agent %u has no attack speed, attack not shown", m_agentId);
    }
    // The target goes on alert even if the attacker's sequence could not be shown.
    if (CChar* view = target ? AvManagerFindChar(target) : nullptr) view->EnterAlert();
    ReleaseAction(action);
}

void CChar::Impact(CTrigger* trigger) {
    if (!(m_flags & AV_FLAG_ANIMATED)) return;
    EffectChar* damage = nullptr;
    bool fatal = false;
    for (ActionChar* action = trigger->m_actions.Head(); action; action = trigger->m_actions.Next(action))
        for (EffectChar* effect = action->m_effects.Head(); effect; effect = action->m_effects.Next(effect)) {
            // Goes through every effect of every action on the trigger. The last damage effect is
            // the one shown, while a fatal effect anywhere counts: damage to A, then fatal damage
            // to B, shows only the hit on B, as a killing blow.
            if (AvEffectGetHead(effect)->code == AV_EFFECT_DAMAGE) damage = effect;
            if (AvEffectIsFatal(effect)) fatal = true;
        }
    if (!damage) return;
    AvEffectHead* head = AvEffectGetHead(damage);
    // Has to be set before ShowHit, which leaves out the hit reaction for a killing blow.
    if (fatal) head->flags |= AV_EFFECT_KILLING_BLOW;
    ShowHit(head->agentId, head->flags, 0);
    // Hands the target on to a second strike that is still queued, so that it knows whom to hit.
    if (CTrigger* second = FindTrigger(AV_TRIGGER_SECOND_STRIKE, true)) second->m_data = head->agentId;
    // Kept in the effect's own head, so whoever handles the effect later can see that its reaction
    // was already shown.
    head->flags |= AV_EFFECT_REACTION_SHOWN;
}

// Called on the attacker, while spark and reaction belong to the target's view; without such a
// view nothing is shown. soundItem counts only with FIGHT_HIT_ITEM_SOUND, otherwise the attacker's
// weapon sound is used.
void CChar::ShowHit(uint32_t target, uint32_t flags, uint32_t soundItem) {
    CChar* view = AvManagerFindChar(target);
    if (!view) return;
    const uint32_t focus = AvManagerGetFocusAgent();
    const bool eitherFocus = focus && (focus == m_agentId || focus == target);
    const int32_t value =
        (focus == m_agentId && (m_weaponKind == 4 || m_weaponKind == 7 || m_weaponKind == 8)) ? 2000 : 0;
    const CharStat& health = view->m_data ? view->m_data->stats[AV_CHAR_STAT_HEALTH]
                                          : view->m_dataVisible.stats[AV_CHAR_STAT_HEALTH];
    // The lower of cap and value decides: a cap of 480 with a value of 0 is down, and so is a cap
    // of 0 with a value of 20.
    const bool down = std::min(health.cap, health.value) <= 0;
    // The flag is bit 0, so this is exactly 0 or 1. The spark kind below relies on that: doubled,
    // it gives 0 or 2, and another bit would go past the last kind.
    const unsigned critical = flags & FIGHT_HIT_CRITICAL;
    const uint32_t weaponSound =
        (flags & FIGHT_HIT_ITEM_SOUND) ? AvSoundClassOfItemType(soundItem) : m_weaponSound;
    if (!(flags & FIGHT_HIT_SILENT)) {
        const uint32_t armour = view->GetArmourSound(FIGHT_ARMOUR_SLOTS[RandomUnsigned() & 7]);
        AvSoundPlayImpact(m_model, weaponSound, armour, &view->m_position, value, critical, down, eitherFocus);
    }
    view->ShowHitSpark(m_agentId, 2 * critical);
    // Sound and spark have been given by now; only the body's reaction is left out for a killing
    // blow, a dead view, a view without a model or one with reactions turned off.
    if ((flags & AV_EFFECT_KILLING_BLOW) || (view->m_animFlags & FIGHT_NO_REACTION) ||
        (view->m_viewFlags & AV_CHAR_DEAD) || !view->m_model)
        return;
    CCharAnimSet* set = view->m_animSetOverride ? view->m_animSetOverride : view->m_animSet;
    const unsigned animation =
        (view->m_dataVisible.status & FIGHT_STATUS_HIT_54) ? AV_ATK_ANIM_HIT_STATUS : AV_ATK_ANIM_HIT;
    uint32_t seqId;
    unsigned seqIndex;
    // The reaction comes from the target's set and weapon kind, not the attacker's.
    if (!set || !AvCharAnimFind(set, view->m_weaponKind, animation, &seqId, &seqIndex)) return;
    const AvHitBlend blend = AvHitBlendOf(critical);
    // Blended over the running sequence instead of going through SetAnimation, so the target's own
    // attack or cast goes on.
    ModelBlendSequence(view->m_model, seqIndex, 0, blend.blend, blend.rampIn, blend.rampOut, blend.weight);
}

void CChar::ShowHitSpark(uint32_t otherAgent, unsigned kind) {
    // The kind is added to the first spark's content number, so anything above 2 would pick some
    // other content.
    if (kind > 2) return;
    const uint32_t file = ConstAvGetContent(CONST_AV_HIT_SPARK_0 + kind);
    if (!file) return;
    // Falls back to the view's own place if the other agent has neither a character nor a gadget
    // view.
    MathVec2 other = {m_position.x, m_position.y};
    const CAgent* view = AvManagerFindChar(otherAgent);
    if (!view) view = AvManagerFindGadget(otherAgent);
    if (view) other = {view->m_position.x, view->m_position.y};
    const MathVec3 point = AvHitSparkPoint(m_position, Radius(), Height(), other);
    const uint32_t focus = AvManagerGetFocusAgent();
    const bool eitherFocus = focus && (focus == m_agentId || focus == otherAgent);
    wchar path[FILE_ID_PATH_CHARS];
    FileIdToPath(file, path);
    AvCharStartGhostAt(this, path, point, eitherFocus ? 4 : 0);
}

// ---- Skills

void CChar::ActionSkillUse(ActionChar* action) {
    const AvActionData* data = AvActionGetData(action);
    const bool activation = action->code == AV_ACTION_SKILL_ACTIVATION;
    const uint32_t target = data->payload[0];
    // The two kinds of action place the skill id differently: payload 1 for an activation, payload
    // 2 otherwise, where payload 3 also tells a follow-up.
    const uint32_t skill = activation ? data->payload[1] : data->payload[2];
    const bool followUp = !activation && data->payload[3] != 0;
    const ConstSkillData* row = FightSkill(skill);
    if (!row) {
        ReleaseAction(action);
        return;
    }
    m_skill = (uint16_t)skill;
    float a = row->activation;
    // The override serves one activation. It is cleared even if its value is refused, and the
    // skill's own activation time is then used.
    if (activation && m_castTime != FIGHT_NO_CAST_OVERRIDE) {
        // Why: the override comes from a server message; a negative or NaN time would time the cast's
        // triggers nowhere.
        if (std::isfinite(m_castTime) && m_castTime > 0)
            a = m_castTime;
        else
            LogMsg(LOG_ERROR, "CChar::ActionSkillUse: cast time %g of agent %u ignored", (double)m_castTime,
                   m_agentId);
        m_castTime = FIGHT_NO_CAST_OVERRIDE;
    }
    AvCharPreloadSkill(skill);
    const uint32_t classFlags = GetClassFlags();
    // For type 27 the ghost depends on the cast time: 1 s takes the fast one, 1.5 s and more the
    // other. Creatures that are neither heroes nor NPCs get none.
    if (row->type == AV_ATK_SKILL_TYPE_27 &&
        (m_playerId || (classFlags & (CHAR_CLASS_FLAG_HERO | CHAR_CLASS_FLAG_NPC))))
        StartEffectGhost(a < 1.5f ? FIGHT_EFFECT_SIGNET_FAST : FIGHT_EFFECT_SIGNET, target);
    // The range leaves out 0 as well as 2077, the value for none.
    if (row->effects[4] >= 1 && row->effects[4] <= 2076) StartEffectGhost(row->effects[4], target);
    CCharAnimSet* set = m_animSetOverride ? m_animSetOverride : m_animSet;
    float shown = a;
    // From here to the return is the skill without a cast of its own; an activation goes on below
    // it.
    if (!activation) {
        if (row->type == AV_ATK_SKILL_TYPE_ATTACK) {
            StartEffectGhost(FIGHT_EFFECT_ATTACK_SKILL, target);
            uint32_t seqId = AV_SEQ_NONE;
            unsigned seqIndex = 0;
            bool found = set && m_model && row->animation &&
                         AvCharAnimFindFirst(set, m_weaponKind, row->animation, &seqIndex);
            if (!found && set && m_model && row->animation2)
                found = AvCharAnimFindFirst(set, m_weaponKind, row->animation2, &seqIndex);
            if (found) {
                seqId = row->animation ? row->animation : row->animation2;
            } else if (set && m_model) {
                // The general attack animation is used only if the skill's own two gave nothing.
                found = AvCharAnimFind(set, m_weaponKind,
                                       followUp ? AV_ATK_ANIM_ATTACK_FOLLOW_UP : AV_ATK_ANIM_ATTACK, &seqId,
                                       &seqIndex);
            }
            // A skill without an activation time is timed like a plain attack, from the attack
            // interval.
            const float base = a > 0 ? a : m_attackInterval;
            if (found && base > 0 && m_attackModifier > 0) {
                uint32_t streak = row->kindByte, value = 2;
                uint32_t word = streak;
                float release;
                PlayAttack(AV_ATK_ANIM_SKILL_ATTACK, seqId, (int)seqIndex, followUp,
                           AvAttackDuration(base, m_attackModifier, followUp), streak, value, &release, &word);
                m_streakClass = (uint8_t)word;
                // The message below then reports the release of the played sequence next to the
                // skill's activation time; with no sequence played both are the same.
                shown = release;
            }
            if (CChar* view = target ? AvManagerFindChar(target) : nullptr) view->EnterAlert();
        }
        const float record[4] = {0, 0, shown, a};
        uint32_t words[4] = {m_agentId, skill, 0, 0};
        // The message consists of four 32-bit words, and the two times go into the last two as
        // float bits.
        std::memcpy(&words[2], &record[2], 2 * sizeof(float));
        FightBroadcast(FIGHT_MSG_SKILL_USED, words);
        ReleaseAction(action);
        return;
    }
    if (row->type == AV_ATK_SKILL_TYPE_ATTACK) StartEffectGhost(FIGHT_EFFECT_ATTACK_SKILL, target);
    // Written as a negation so that a NaN also comes here. Such a cast shows no sequence: 0.05 s
    // is released after 0.05 s, a NaN or a negative time at once.
    if (!(a >= 0.1f)) {
        AddTrigger(std::isfinite(a) && a > 0 ? a : 0, AV_TRIGGER_RELEASE, 0, 0);
    } else {
        const bool otherTarget = target && target != m_agentId;
        uint32_t cast, windUp;
        AvCastAnimations(a, row->flags, row->type, otherTarget, &cast, &windUp);
        uint32_t seqId = AV_SEQ_NONE;
        unsigned seqIndex = 0;
        unsigned castAnimation = cast;
        bool found = false;
        if (set && m_model) {
            // The skill's first animation is tried, then its second, then the general cast
            // animation. Id and index must come from the same lookup, as both are handed to the
            // player.
            if (row->animation && AvCharAnimFindFirst(set, m_weaponKind, row->animation, &seqIndex)) {
                seqId = row->animation;
                found = true;
            } else if (row->animation2 && AvCharAnimFindFirst(set, m_weaponKind, row->animation2, &seqIndex)) {
                seqId = row->animation2;
                found = true;
            } else {
                found = AvCharAnimFind(set, m_weaponKind, cast, &seqId, &seqIndex);
            }
        }
        if (found) {
            AvCastPlan plan;
            AvCastPlanTiming(a, AvSeqGetEventTime(m_model, (int)seqIndex, AV_ATK_EVENT_STRIKE),
                             AvSeqGetDuration(m_model, (int)seqIndex), &plan);
            // With a wind-up the cast sequence starts later through its trigger; otherwise it
            // starts now.
            if (plan.windUp) {
                PlayAnimation(windUp);
                AddTrigger(plan.castDelay, AV_TRIGGER_CAST_START, seqId,
                           AvTriggerPackSequence(seqIndex, castAnimation, m_transformComposite != nullptr));
            } else {
                SetAnimation(castAnimation, seqId, (int)seqIndex, plan.playSeconds);
            }
        }
        // Queued whether or not a sequence was found, so a view without a model still releases its
        // skill after the full cast time.
        AddTrigger(a, AV_TRIGGER_RELEASE, 0, 0);
    }
    uint32_t words[4] = {m_agentId, skill, 0, 0};
    std::memcpy(&words[2], &a, sizeof a);
    std::memcpy(&words[3], &a, sizeof a);
    FightBroadcast(FIGHT_MSG_SKILL_USED, words);
    ReleaseAction(action);
}

void CChar::ActionSkillFinished(ActionChar* action) {
    DetachHeldProps();
    // An override that was not used must not time the next skill.
    m_castTime = FIGHT_NO_CAST_OVERRIDE;
    if (m_animFlags & 0x100) RemoveTrigger(AV_TRIGGER_ATTACK_START);
    // Takes back what PlayAttack may have queued. AV_TRIGGER_CALLBACK_POINT is not in the list, so
    // a projectile in flight still reports its arrival.
    for (int32_t code : {AV_TRIGGER_HELD_PROP, AV_TRIGGER_SWING, AV_TRIGGER_IMPACT, AV_TRIGGER_RELEASE,
                         AV_TRIGGER_SECOND_STRIKE})
        RemoveTrigger(code);
    if (m_animation == AV_ATK_ANIM_SKILL_ATTACK) PlayRestAnimation();
    if (const uint32_t file = ConstAvGetContent(CONST_AV_SKILL_FINISH)) {
        wchar path[FILE_ID_PATH_CHARS];
        FileIdToPath(file, path);
        AvCharStartGhostAt(this, path, m_position, 0);
    }
    // The message has to be built before m_skill is cleared below.
    const uint32_t words[2] = {m_agentId, m_skill};
    FightBroadcast(FIGHT_MSG_SKILL_ENDED, words);
    ReleaseAction(action);
    m_skill = 0;
    m_streakClass = 0;
}

void CChar::ActionSkillInterrupted(ActionChar* action) {
    m_castTime = FIGHT_NO_CAST_OVERRIDE;
    if (m_animFlags & 0x200) RemoveTrigger(AV_TRIGGER_CAST_START);
    // Without this the interrupted skill would still be released when its cast time runs out.
    RemoveTrigger(AV_TRIGGER_RELEASE);
    if (m_animFlags & 0x1) PlayRestAnimation();
    wchar path[FILE_ID_PATH_CHARS];
    FileIdToPath(FIGHT_INTERRUPT_GHOST, path);
    AvCharStartGhostAt(this, path, m_position, 0);
    AvSoundPlayEffect(0, &m_position, m_viewFlags & AV_CHAR_FOCUS);
    // Reads m_skill while it still names the interrupted skill; it is cleared after the broadcast.
    const uint32_t words[2] = {m_agentId, m_skill};
    FightBroadcast(FIGHT_MSG_SKILL_ENDED, words);
    ReleaseAction(action);
    m_skill = 0;
    m_streakClass = 0;
}

// ---- Projectiles and streaks

void CChar::LaunchProjectile(ActionChar* action) {
    const AvActionData* data = AvActionGetData(action);
    const uint32_t source = data->payload[0];
    const float seconds = AvActionPayloadFloat(action, 1);
    const uint32_t effect = data->payload[2];
    const float x = AvActionPayloadFloat(action, 3), y = AvActionPayloadFloat(action, 4);
    const uint32_t plane = data->payload[5];
    // Why: the target and flight time come from the server; a NaN would reach the arc solver and the
    // trigger clock.
    if (!std::isfinite(seconds) || seconds < 0 || !std::isfinite(x) || !std::isfinite(y)) {
        LogMsg(LOG_ERROR, "CChar::LaunchProjectile: agent %u target %g,%g in %g s refused", m_agentId, (double)x,
               (double)y, (double)seconds);
        // A refused launch still queues its callback, with no delay, so the source is answered as
        // it would be after a flight.
        AddTrigger(0, AV_TRIGGER_CALLBACK_POINT, source, 0);
        return;
    }
    MathVec3 start = m_position;
    const CCharAnimSet* set = m_animSetOverride ? m_animSetOverride : m_animSet;
    // The projectile point is used only if the current set has it; otherwise the launch starts
    // from the hand point.
    const uint32_t point = (set && AvCharAnimHasActionPoint(const_cast<CCharAnimSet*>(set), FIGHT_PROJ_POINT))
                               ? FIGHT_PROJ_POINT
                               : AV_POINT_HAND_A;
    MathVec3 atPoint;
    if (GetActionPoint(point, &atPoint)) start = atPoint; // without the point (or a model): the agent's place
    const float ground = MapGetAltitude({start.x, start.y, 0, 0}, 0);
    // With the ground at 100 a start of 130 lies below it and becomes 99, one unit above the
    // ground.
    if (start.z > ground) start.z = ground - 1; // z grows downwards: below the ground is larger
    DetachHeldProps();
    wchar path[FILE_ID_PATH_CHARS] = {};
    bool haveFile = false;
    // A thrown item flies as the very model in the hand, so its file name is taken from there.
    // Without a held model or a name there is no projectile.
    if (m_mainItemType == FIGHT_ITEM_THROWN && effect == FIGHT_EFFECT_OWN_MODEL) {
        if (HModel held = MainHandModel()) {
            ModelGetFileName(held, FILE_ID_PATH_CHARS, path);
            HandleClose(held);
            haveFile = path[0] != 0;
        }
    } else {
        haveFile = FightEffectFile(effect, path);
    }
    // Subtracting raises the end point, as z grows downwards: ground at 100 gives an end at 76.
    MathVec3 end = {x, y, MapGetAltitude({x, y, plane, 0}, 0) - FIGHT_PROJ_END_RAISE};
    // Why: a view flushed while the agent view shuts down launches after the projectiles went.
    if (haveFile && AvCharGetWorld()) {
        if (AvProjectile* projectile = AvProjCreate(path, &start, &end, seconds, 0))
            if (m_streakClass) AvProjSetStreak(projectile, m_streakClass);
    }
    if (m_weaponKind == FIGHT_WEAPON_KIND_BOW && seconds > 0.25f)
        AvSoundPlayBetween(seconds, &start, &end, m_viewFlags & AV_CHAR_FOCUS);
    // Queued even if no projectile could be made, so the callback comes after the flight time in
    // either case.
    AddTrigger(seconds, AV_TRIGGER_CALLBACK_POINT, source, 0);
}

void CChar::DrawStreak(uint32_t streakClass, float seconds) {
    // A zero length, a view without model or opacity, or a class past the table draws nothing.
    if (seconds == 0 || !m_model || !m_opacity || streakClass >= STREAK_CLASSES) return;
    HModel emitter = MainHandModel();
    // With an empty hand the figure itself is the emitter. Its handle is duplicated so that the
    // close at the end is right in both cases and m_model stays open.
    if (!emitter) emitter = HandleCast<HModel>(HandleDuplicate(m_model));
    HandleCloseIfValid(AvStreakCreate(streakClass, emitter, seconds, 1, 1)); // null when it runs by itself
    HandleClose(emitter);
}

} // namespace IAgentView
