// AvCharDamage.cpp: what a character view shows of its health and status: damage and heal numbers with the
// shown health, stat changes with their ghosts, the hit flash, knock-downs, the status bits taken into the
// shown record, the change to dead and back to alive, and the items a character dropped.
#include "Vq/AgentView/AvChar.h"

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Random.h"
#include "Engine/Frame/Frame.h"
#include "Vq/AgentView/AvAnimPending.h"
#include "Vq/AgentView/AvItem.h"
#include "Vq/AgentView/AvManager.h"
#include "Vq/AgentView/AvMap.h"
#include "Vq/AgentView/AvModules.h"
#include "Vq/AgentView/AvPending.h"
#include "Vq/AgentView/AvSelect.h"
#include "Vq/AgentView/AvSeq.h"
#include "Vq/Const/ConstAvContent.h"

#include <algorithm>
#include <cmath>
#include <cstring>

using namespace IAgentView;

namespace {

// Flags of the damage and stat-change effects.
constexpr uint32_t DAMAGE_FLAG_KEEP = 0x1;          // the stat change: the shown value stays
constexpr uint32_t DAMAGE_FLAG_HEAL = 0x2;          // the damage: the health stays; ShowDamage: a heal
constexpr uint32_t DAMAGE_FLAG_NO_HIT = 0x20000;    // the attacker shows no hit (shown already)
constexpr uint32_t DAMAGE_HIT_SKILL = 0x40000;      // the hit of a skill release
constexpr uint32_t DAMAGE_HIT_ITEM_SOUND = 0x80000; // the hit of a callback point, with its item's sound

constexpr uint32_t DAMAGE_VIEW_HIT_FLASH = 0x2000;
constexpr unsigned DAMAGE_RENDER_MODE_HIT_FLASH = 8, DAMAGE_RENDER_MODE_STATUS = 3;
constexpr float DAMAGE_HIT_FLASH_SECONDS = 0.15f;

// The floating numbers' colours and the interface's messages about them.
constexpr uint32_t DAMAGE_COLOUR_HEAL = 0xFF00FFFF, DAMAGE_COLOUR_HURT = 0xFFFF8080, DAMAGE_COLOUR_HOSTILE_HURT = 0xFFFFFF00;
constexpr unsigned DAMAGE_MSG_DAMAGE_TAKEN = 0x1000000B;   // {points lost, kind}
constexpr unsigned DAMAGE_MSG_DAMAGE_UNSEEN = 0x1000001F;  // {colour, 1}
constexpr unsigned DAMAGE_MSG_FOCUS_RESURRECTED = 0x1000008E; // {agent}

// The heal and hurt ghosts (content table rows) start scaled by the radius, following the agent.
constexpr uint32_t DAMAGE_GHOST_FLAG_FOCUS = 0x4;

// Knock-down: the fall (56), the lying (57) and the getting up (58).
constexpr unsigned DAMAGE_ANIM_FALL = 56, DAMAGE_ANIM_LIE = 57, DAMAGE_ANIM_STAND_UP = 58;
constexpr uint32_t DAMAGE_KNOCK_DOWN_MAX_PRIORITY = 513;
constexpr uint32_t DAMAGE_ANIM_FLAG_STANCES = 0x10;

// Status bits and what each shows.
constexpr uint32_t DAMAGE_STATUS_KNEEL = 0x1000, DAMAGE_STATUS_2000 = 0x2000, DAMAGE_STATUS_4000 = 0x4000;
constexpr uint32_t DAMAGE_STATUS_OBJECT = 0x200;
constexpr uint32_t DAMAGE_STATUS_OBJECT_FILE = 195371;
constexpr unsigned DAMAGE_ANIM_RESURRECT = 34;
constexpr uint32_t DAMAGE_MISSION_TYPE_MARKER_A = 3, DAMAGE_MISSION_TYPE_MARKER_B = 19;
constexpr uint32_t DAMAGE_ALLEGIANCE_ALLY = 1, DAMAGE_ALLEGIANCE_HOSTILE = 3;

struct DamageDropPair {
    uint32_t itemAgent;
    uint32_t charAgent;
};
TArray<DamageDropPair> s_charDrops;

struct DamageLinkKey {
    uint32_t type, key;
};

float DamageFloat(const AvEffectHead* head, unsigned index) {
    float value;
    std::memcpy(&value, &head->payload[index], sizeof value);
    return value;
}

// Points of a fraction of the maximum, to the nearest integer; a product no number holds is 0.
int32_t DamagePoints(float amount, uint32_t maximum) {
    const double points = std::round((double)amount * (double)maximum);
    if (!std::isfinite(points)) return 0;
    return (int32_t)std::clamp(points, -2147483647.0, 2147483647.0);
}

uint32_t DamageLocalAgent() {
    const uint32_t player = AvModMissionGetPlayerId();
    return player ? AvModCharPlayerGetAgent(player) : 0;
}

} // namespace

// ---- Drops

void AvCharAddDrop(uint32_t itemAgent, uint32_t charAgent) {
    s_charDrops.Add({itemAgent, charAgent});
}

void AvCharRevealDrops(uint32_t charAgent) {
    // Why the pairs go before the reveals: a reveal reaches the item view, which must find the list settled.
    TArray<uint32_t> items;
    unsigned kept = 0;
    for (unsigned i = 0; i < s_charDrops.Count(); ++i) {
        if (s_charDrops[i].charAgent == charAgent)
            items.Add(s_charDrops[i].itemAgent);
        else
            s_charDrops[kept++] = s_charDrops[i];
    }
    s_charDrops.SetCount(kept);
    for (unsigned i = 0; i < items.Count(); ++i) AvItemReveal(items[i]);
}

unsigned AvCharDropCount() {
    return s_charDrops.Count();
}

void AvCharDropsShutdown() {
    s_charDrops.Clear();
}

namespace IAgentView {

// ---- Hit flash

void CChar::StartHitFlash() {
    if (!AvManagerSelectionIsEnabled() || (m_viewFlags & DAMAGE_VIEW_HIT_FLASH)) return;
    m_viewFlags |= DAMAGE_VIEW_HIT_FLASH;
    if (m_model) ModelAddRenderMode(m_model, DAMAGE_RENDER_MODE_HIT_FLASH);
    AddTrigger(DAMAGE_HIT_FLASH_SECONDS, AV_TRIGGER_HIT_FLASH_END, 0, 0);
}

void CChar::EndHitFlash() {
    if (!(m_viewFlags & DAMAGE_VIEW_HIT_FLASH)) return;
    m_viewFlags &= ~DAMAGE_VIEW_HIT_FLASH;
    if (m_model) ModelRemoveRenderMode(m_model, DAMAGE_RENDER_MODE_HIT_FLASH);
    RemoveTriggers(AV_TRIGGER_HIT_FLASH_END);
}

// ---- Damage and stat changes

void CChar::ShowDamage(uint32_t source, float amount, float change, uint32_t kind, uint32_t flags) {
    const uint32_t focus = AvManagerGetFocusAgent();
    const bool observing = focus == m_agentId && AvModMissionIsObserver();
    const uint32_t local = DamageLocalAgent();
    if ((m_viewFlags & AV_CHAR_OWN) || observing || (source && source == local)) {
        const bool heal = (flags & DAMAGE_FLAG_HEAL) != 0;
        const int32_t n = DamagePoints(amount, m_dataVisible.stats[AV_CHAR_STAT_HEALTH].maximum);
        const uint32_t colour = heal                                           ? DAMAGE_COLOUR_HEAL
                                : (observing || m_allegiance != DAMAGE_ALLEGIANCE_HOSTILE) ? DAMAGE_COLOUR_HURT
                                                                               : DAMAGE_COLOUR_HOSTILE_HURT;
        if ((observing || colour == DAMAGE_COLOUR_HURT) && (n < 0 || (n == 0 && !heal))) {
            const uint32_t record[2] = {(uint32_t)-(int64_t)n, kind};
            FrameBroadcastMsg(DAMAGE_MSG_DAMAGE_TAKEN, (uintptr_t)record, nullptr);
        }
        if (m_opacity) {
            if (kind == 0)
                ShowNumber((uint32_t)n, colour, 0);
            else
                ShowSkill(kind, (uint32_t)n, colour, 0);
        } else if (colour == DAMAGE_COLOUR_HURT && !observing) {
            const uint32_t record[2] = {colour, 1};
            FrameBroadcastMsg(DAMAGE_MSG_DAMAGE_UNSEEN, (uintptr_t)record, nullptr);
        }
    }
    if (m_dataVisible.status & CHAR_STATUS_DEAD) return;
    // Why: the change comes from a server value; one that is not a number would poison the shown health.
    if (!std::isfinite(change)) {
        LogMsg(LOG_ERROR, "CChar::ShowDamage: change of agent %u is not a number; health kept", m_agentId);
        return;
    }
    CharStat& health = m_dataVisible.stats[AV_CHAR_STAT_HEALTH];
    CharStatAdd(std::min(health.cap, health.value), change, &health.value, nullptr);
}

void CChar::ApplyDamage(EffectChar* effect) {
    AvEffectHead* head = AvEffectGetHead(effect);
    const uint32_t source = head->payload[0], kind = head->payload[3];
    const float amount = DamageFloat(head, 1), change = DamageFloat(head, 2);
    // Why: the amount is a server value; a positive (or NaN) damage is a broken message, not a heal, and
    // the client must go on: nothing of it is shown.
    const uint32_t flags = head->payload[4];
    if (!(flags & DAMAGE_FLAG_HEAL) && !(amount <= 0)) {
        LogMsg(LOG_ERROR, "CChar::ApplyDamage: damage %g to agent %u is not a loss; not shown", (double)amount,
               m_agentId);
        return;
    }
    if (!(flags & DAMAGE_FLAG_HEAL)) ShowDamage(source, amount, change, kind, flags & DAMAGE_FLAG_KEEP);
    StartHitFlash();
    EnterAlert();
    if (amount != 0 && RandomFloat() < -2 * amount) {
        const unsigned event = amount > -0.25f ? 2 : amount > -0.5f ? 3 : 4;
        HSound sound = AvSoundPlayEvent(m_model, event, &m_position, 0);
        HandleCloseIfValid(sound);
    }
    ActionChar* action = head->action;
    CChar* attacker = action ? AvManagerFindChar(AvActionGetData(action)->agentId) : nullptr;
    if (!attacker || attacker == this) return;
    attacker->EnterAlert();
    if (((m_viewFlags ^ attacker->m_viewFlags) & AV_CHAR_ALLY) != 0) AvMusicNoteCombat();
    // The effect's own marks (a killing blow, a hit shown at the impact already) travel with the flags.
    const uint32_t hitFlags = flags | head->flags;
    if (hitFlags & DAMAGE_FLAG_NO_HIT) return;
    if (action->code == AV_ACTION_SKILL_RELEASE)
        attacker->ShowHit(m_agentId, hitFlags | DAMAGE_HIT_SKILL, 0);
    else if (action->code == AV_ACTION_CALLBACK_POINT)
        attacker->ShowHit(m_agentId, hitFlags | DAMAGE_HIT_ITEM_SOUND, AvActionGetData(action)->payload[1]);
    else
        attacker->ShowHit(m_agentId, hitFlags, 0);
}

void CChar::ApplyStatChange(EffectChar* effect) {
    AvEffectHead* head = AvEffectGetHead(effect);
    const uint32_t source = head->payload[0], stat = head->payload[1], kind = head->payload[4];
    const uint32_t flags = head->payload[5];
    const float delta = DamageFloat(head, 2), change = DamageFloat(head, 3);
    if (stat >= AV_CHAR_STATS || !std::isfinite(delta)) {
        LogMsg(LOG_ERROR, "CChar::ApplyStatChange: stat %u change %g of agent %u ignored", stat, (double)delta,
               m_agentId);
        return;
    }
    const uint32_t focus = AvManagerGetFocusAgent();
    const bool focusThis = focus && focus == m_agentId;
    if (stat == AV_CHAR_STAT_ENERGY) {
        if (!(flags & DAMAGE_FLAG_KEEP) && std::isfinite(change)) {
            CharStat& energy = m_dataVisible.stats[AV_CHAR_STAT_ENERGY];
            CharStatAdd(std::min(energy.cap, energy.value), change, &energy.value, nullptr);
        }
        StartFollowGhost(ConstAvGetContent(CONST_AV_HEAL_GHOST), focusThis ? DAMAGE_GHOST_FLAG_FOCUS : 0);
        return;
    }
    uint32_t heal = 0;
    const uint32_t ghostFlags = (focusThis || (focus && focus == source)) ? DAMAGE_GHOST_FLAG_FOCUS : 0;
    if (delta > 0) {
        heal = DAMAGE_FLAG_HEAL;
        StartFollowGhost(ConstAvGetContent(CONST_AV_HEAL_GHOST), ghostFlags);
    } else if (delta < 0) {
        EnterAlert();
        StartHitFlash();
        StartFollowGhost(ConstAvGetContent(CONST_AV_HURT_GHOST), ghostFlags);
    }
    if (!(flags & DAMAGE_FLAG_KEEP)) ShowDamage(source, delta, change, kind, heal);
}

// ---- Knock-down

void CChar::KnockDown(float seconds) {
    // Why: effects queued by hand (not through the API's check) may carry any word as the time.
    if (!(std::isfinite(seconds) && seconds >= 0)) {
        LogMsg(LOG_ERROR, "CChar::KnockDown: time %g of agent %u ignored", (double)seconds, m_agentId);
        return;
    }
    if (AnimationPriority() > DAMAGE_KNOCK_DOWN_MAX_PRIORITY) return;
    CCharAnimSet* set = m_animSetOverride ? m_animSetOverride : m_animSet;
    uint32_t fallId = 0, standId = 0;
    unsigned fallIndex = 0, standIndex = 0;
    if (!set || !m_model || !AvCharAnimFind(set, m_weaponKind, DAMAGE_ANIM_FALL, &fallId, &fallIndex) ||
        !AvCharAnimFind(set, m_weaponKind, DAMAGE_ANIM_STAND_UP, &standId, &standIndex)) {
        PlayAnimation(DAMAGE_ANIM_STAND_UP, seconds);
        return;
    }
    float fall = AvSeqGetDuration(m_model, (int)fallIndex), stand = AvSeqGetDuration(m_model, (int)standIndex);
    if (!(fall >= 0) || !std::isfinite(fall)) fall = 0;
    if (!(stand >= 0) || !std::isfinite(stand)) stand = 0;
    // Both sequences squeezed into a knock-down shorter than they are.
    if (fall + stand > seconds) {
        const float scale = seconds / (fall + stand);
        fall *= scale;
        stand *= scale;
    }
    if ((m_animFlags & DAMAGE_ANIM_FLAG_STANCES) && (m_animation == DAMAGE_ANIM_FALL || m_animation == DAMAGE_ANIM_LIE))
        RemoveTrigger(AV_TRIGGER_STANCE_END);
    else
        PlayAnimation(DAMAGE_ANIM_FALL, fall);
    AddTrigger(seconds - stand, AV_TRIGGER_STANCE_END, AvFloatBits(stand), 0);
}

// ---- Status

void CChar::ApplyStatus(uint32_t bits) {
    const uint32_t old = m_dataVisible.status;
    if (bits == old) return;
    const uint32_t changed = bits ^ old;
    // Each group of bits is taken just before the step that shows it, so the step sees the new value.
    auto take = [&](uint32_t mask) { m_dataVisible.status = (m_dataVisible.status & ~mask) | (bits & mask); };
    if (changed & CHAR_STATUS_RENDER_MODE_3) {
        take(CHAR_STATUS_RENDER_MODE_3);
        if (m_model) {
            if (bits & CHAR_STATUS_RENDER_MODE_3)
                ModelAddRenderMode(m_model, DAMAGE_RENDER_MODE_STATUS);
            else
                ModelRemoveRenderMode(m_model, DAMAGE_RENDER_MODE_STATUS);
        }
    }
    if (changed & CHAR_STATUS_DEAD) SetDead((bits & CHAR_STATUS_DEAD) != 0);
    if (changed & DAMAGE_STATUS_KNEEL) {
        take(DAMAGE_STATUS_KNEEL);
        if (bits & DAMAGE_STATUS_KNEEL)
            PlayAnimation(14);
        else if (!(m_viewFlags & AV_CHAR_KNEEL))
            PlayAnimation(16);
    }
    if (changed & DAMAGE_STATUS_2000) {
        take(DAMAGE_STATUS_2000);
        PlayAnimation((bits & DAMAGE_STATUS_2000) ? 10 : 11);
    }
    if (changed & DAMAGE_STATUS_4000) {
        take(DAMAGE_STATUS_4000);
        PlayAnimation((bits & DAMAGE_STATUS_4000) ? 8 : 9);
    }
    if (changed & AV_STATUS_OVERRIDES) {
        take(AV_STATUS_OVERRIDES);
        ApplyStatusEquipment();
        ApplyStowedWeapon();
    }
    if (changed & AV_STATUS_STOWED) {
        take(AV_STATUS_STOWED);
        ApplyStowedWeapon();
    }
    if (changed & DAMAGE_STATUS_OBJECT) {
        take(DAMAGE_STATUS_OBJECT);
        if (bits & DAMAGE_STATUS_OBJECT) {
            wchar path[FILE_ID_PATH_CHARS];
            FileIdToPath(DAMAGE_STATUS_OBJECT_FILE, path);
            AttachObject(AV_LINK_STATUS_200, 0, path, 1, 0);
        } else {
            const float fade = DetachObject(AV_LINK_STATUS_200, 0);
            if (fade > 0) AddTrigger(fade, AV_TRIGGER_FADE_END, AV_LINK_STATUS_200, 0);
        }
    }
    m_dataVisible.status = bits;
    const uint32_t told = changed & CHAR_STATUS_UI_MASK;
    if (!told) return;
    AvMsgAgentPair msg = {m_agentId, bits & CHAR_STATUS_UI_MASK, told};
    FrameBroadcastMsg(AV_MSG_CHAR_STATUS, (uintptr_t)&msg, nullptr);
}

// ---- Death and resurrection

void CChar::SetDead(bool dead) {
    if (dead == ((m_dataVisible.status & CHAR_STATUS_DEAD) != 0))
        ASSERT_TEXT("(status & CHAR_STATUS_DEAD) != m_dataVisible.TestStatus(CHAR_STATUS_DEAD)");
    if (dead) {
        // The shown stats empty with the dead bit.
        AvCharDataSetStatus(&m_dataVisible, m_dataVisible.status | CHAR_STATUS_DEAD);
        if (m_allegiance != DAMAGE_ALLEGIANCE_ALLY) AvSelectOnViewRemoved(m_agentId, true);
        // Every attached object but the auras fades out; those with live particles go with trigger 21.
        TArray<DamageLinkKey> fading;
        for (LinkObject* object = m_linkObjects.Head(); object; object = m_linkObjects.Next(object))
            if (object->type != AV_LINK_AURA && !object->fading) fading.Add({object->type, object->key});
        for (unsigned i = 0; i < fading.Count(); ++i) {
            const float fade = DetachObject(fading[i].type, fading[i].key);
            if (fade > 0) AddTrigger(fade, AV_TRIGGER_FADE_END, fading[i].type, fading[i].key);
        }
        EndHitFlash();
        if (!m_playerId) {
            // The dead hold nothing.
            const uint32_t status = m_dataVisible.status;
            if (m_mainItem) SetWeapons(0, m_offItem);
            bool overridden = false;
            if (status & AV_STATUS_OVERRIDES) {
                ApplyStatusEquipment();
                overridden = true;
            } else if (status & AV_STATUS_STOWED) {
                ApplyStowedWeapon();
                overridden = true;
            }
            if (!(overridden && m_mainItem)) SetSlot(0, 0);
            if (m_offItem) SetWeapons(m_mainItem, 0);
            if (status & AV_STATUS_OVERRIDES) {
                ApplyStatusEquipment();
                if (!m_offItem) SetSlot(1, 0);
            } else {
                SetSlot(1, 0);
            }
        }
        AvCharRevealDrops(m_agentId);
        m_animFlags &= ~AV_ANIM_BUSY;
        m_viewFlags |= AV_CHAR_DEATH_PENDING;
        ApplyStatusEquipment();
        return;
    }
    const CharStat& health = m_dataVisible.stats[AV_CHAR_STAT_HEALTH];
    if (std::min(health.cap, health.value) != 0)
        LogMsg(LOG_ERROR, "CChar::SetDead: Health non-zero on resurrect (AgentId=%u, health %g)", m_agentId,
               (double)std::min(health.cap, health.value));
    m_dataVisible.status &= ~CHAR_STATUS_DEAD;
    if (!m_playerId) {
        if (const uint32_t main = AvModCharAgentGetEquipProp(m_agentId, 0)) Equip(0, main);
        if (const uint32_t off = AvModCharAgentGetEquipProp(m_agentId, 1)) {
            if (AvModItemGetType(off) != AV_ITEM_TYPE_NONE) {
                SetWeapons(m_mainItem, off);
                if (m_dataVisible.status & AV_STATUS_OVERRIDES)
                    ApplyStatusEquipment();
                else
                    SetSlot(1, off);
            } else {
                LogMsg(LOG_ERROR, "CChar::SetDead: (AgentId=%d) equipped unreported item #%d", (int)m_agentId,
                       (int)off);
            }
        }
    } else {
        const uint32_t type = AvModMissionGetType();
        if (type == DAMAGE_MISSION_TYPE_MARKER_A || type == DAMAGE_MISSION_TYPE_MARKER_B) AttachMapMarker();
    }
    m_viewFlags &= ~(AV_CHAR_DEATH_PENDING | AV_CHAR_DEAD);
    SetGroundAligned(false);
    AvManagerApplyNameTagMasks(this);
    RefreshBarColor();
    AvShadowFadeOut(m_shadow, 0);
    PlayAnimation(DAMAGE_ANIM_RESURRECT);
    if (m_viewFlags & AV_CHAR_FOCUS) {
        const uint32_t record[1] = {m_agentId};
        FrameBroadcastMsg(DAMAGE_MSG_FOCUS_RESURRECTED, (uintptr_t)record, nullptr);
    }
    UpdateNameTag(m_flags, m_flags, true);
    AvSelectRefreshAgent(m_agentId);
    ApplyStatusEquipment();
}

} // namespace IAgentView
