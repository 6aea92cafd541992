// AvApiChar.cpp: the character operations of the agent-view API. Each changes the agent's character record
// (the server's truth) and, when the agent has a character view, what the view shows, mostly through the
// view's effect queue, where a change waits for the action it belongs to; without a view the record alone
// keeps the change for the view that comes later. Also the character event family: the actions and effects
// the character module's value codes queue. These are fed by server messages: an agent id 0 where an agent
// is needed, an id no agent can have, a stat that does not exist, a code outside the family or a time that
// is not a number is logged at Error and changes nothing.
#include "Vq/AgentView/AgentView.h"

#include "Base/Rtl/Log.h"
#include "Engine/Agent/Agent.h"
#include "Engine/Frame/Frame.h"
#include "Vq/AgentView/AvChar.h"
#include "Vq/AgentView/AvManager.h"
#include "Vq/AgentView/AvMap.h"
#include "Vq/AgentView/AvModules.h"
#include "Vq/AgentView/AvSelect.h"

#include <cmath>
#include <initializer_list>

using IAgentView::CChar;
using IAgentView::CCharData;

namespace {

// Flags of the server's damage and stat change.
constexpr uint32_t AV_DAMAGE_NO_CHANGE = 0x2; // the health stays as it is
constexpr uint32_t AV_STAT_CHANGE_KEEP = 0x1; // the shown value, and a record without a view, stay

// Why: these calls come from server messages. The agent engine knows no id from AGENT_ID_LIMIT on, and a
// record table grown that far would take all memory.
bool AvApiCharAgentInRange(const char* operation, uint32_t agent) {
    if (agent < AGENT_ID_LIMIT) return true;
    LogMsg(LOG_ERROR, "%s: agent %u ignored", operation, agent);
    return false;
}

// As AvApiCharAgentInRange, for the operations that need an agent: a message naming none must not stop the
// client either.
bool AvApiCharAgentValid(const char* operation, uint32_t agent) {
    if (agent) return AvApiCharAgentInRange(operation, agent);
    LogMsg(LOG_ERROR, "%s: no agent", operation);
    return false;
}

// Why: the stat index comes from a server message; only energy and health exist.
bool AvApiCharStatValid(const char* operation, unsigned stat) {
    if (stat < AV_CHAR_STATS) return true;
    LogMsg(LOG_ERROR, "%s: stat %u ignored", operation, stat);
    return false;
}

// Why: the amounts come from server messages; a NaN would pass every clamp (min(1, NaN) is 1, a NaN cap
// reads as a NaN fraction).
bool AvApiCharFinite(const char* operation, std::initializer_list<float> values) {
    for (float value : values)
        if (!std::isfinite(value)) {
            LogMsg(LOG_ERROR, "%s: a value that is not a number ignored", operation);
            return false;
        }
    return true;
}

void AvApiCharBroadcastValue(unsigned msgId, uint32_t agent, uint32_t value) {
    AvMsgAgentValue msg = {agent, value};
    FrameBroadcastMsg(msgId, (uintptr_t)&msg, nullptr);
}

void AvApiCharBroadcastPair(unsigned msgId, uint32_t agent, uint32_t first, uint32_t second) {
    AvMsgAgentPair msg = {agent, first, second};
    FrameBroadcastMsg(msgId, (uintptr_t)&msg, nullptr);
}

// The record the operation changes: the view's, or the agent's own when it has no view.
CCharData* AvApiCharRecord(CChar* view, uint32_t agent) {
    return view ? view->m_data : AvCharGetData(agent);
}

// The view's effect of code with its payload: what the view shows of a change the record took at once waits
// in the view's effect queue for the action it belongs to.
void AvApiCharQueue(CChar* view, uint32_t code, std::initializer_list<uint32_t> payload) {
    view->QueueEffectWith(code, payload.begin(), (unsigned)payload.size());
}

// The model of the agent's character view, null without either.
HModel AvApiCharModel(uint32_t agent) {
    const CChar* view = AvManagerFindChar(agent);
    return view ? view->m_model : nullptr;
}

} // namespace

// ---- Overlay sequences

uint32_t AvCharPlaySequence(uint32_t agent, uint32_t sequenceId, bool fast) {
    HModel model = AvApiCharModel(agent);
    if (!model) return 0;
    ModelPlayOverlay(model, sequenceId, 1.0f, fast ? MODEL_PLAY_ONCE : MODEL_PLAY_ONCE | MODEL_PLAY_FROZEN);
    return 1;
}

uint32_t AvCharStopSequence(uint32_t agent, uint32_t sequenceId) {
    HModel model = AvApiCharModel(agent);
    if (!model) return 0;
    ModelStopOverlay(model, sequenceId);
    return 1;
}

uint32_t AvCharSetSequenceWeight(uint32_t agent, uint32_t sequenceId, float weight) {
    HModel model = AvApiCharModel(agent);
    if (!model) return 0;
    ModelSetDeformerWeight(model, sequenceId, weight);
    return 1;
}

// ---- Level, guild, colour, professions, pose

void AvCharSetLevel(uint32_t agent, uint32_t level) {
    if (!AvApiCharAgentInRange(__func__, agent)) return;
    CChar* view = AvManagerFindChar(agent);
    AvApiCharRecord(view, agent)->level = (uint8_t)level;
    if (view) view->m_dataVisible.level = (uint8_t)level;
    AvApiCharBroadcastValue(AV_MSG_CHAR_LEVEL, agent, level);
}

void AvCharLevelUp(uint32_t agent, uint32_t level) {
    if (!AvApiCharAgentInRange(__func__, agent)) return;
    CChar* view = AvManagerFindChar(agent);
    AvApiCharRecord(view, agent)->level = (uint8_t)level;
    // With a view its effect shows the level, its ghost and the message when its turn comes.
    if (view)
        AvApiCharQueue(view, AV_EFFECT_LEVEL_UP, {level});
    else
        AvApiCharBroadcastValue(AV_MSG_CHAR_LEVEL, agent, level);
}

void AvCharSetGuild(uint32_t agent, uint32_t guild) {
    if (!AvApiCharAgentInRange(__func__, agent)) return;
    CChar* view = AvManagerFindChar(agent);
    AvApiCharRecord(view, agent)->guild = (uint16_t)guild;
    if (!view) return;
    // The cape shows the new guild's at once.
    view->m_dataVisible.guild = (uint16_t)guild;
    view->RefreshCape();
}

void AvCharSetTeamColor(uint32_t agent, uint32_t color) {
    if (!AvApiCharAgentValid(__func__, agent)) return;
    CChar* view = AvManagerFindChar(agent);
    CCharData* record = AvApiCharRecord(view, agent);
    const bool changed = record->teamColor != (uint8_t)color;
    record->teamColor = (uint8_t)color;
    if (!view) return;
    view->m_dataVisible.teamColor = (uint8_t)color;
    if (changed) view->RefreshCape();
    AvSelectRefreshAgent(agent); // the ring and marks take the new colour
}

void AvCharSetProfessions(uint32_t agent, uint32_t primary, uint32_t secondary) {
    if (!AvApiCharAgentValid(__func__, agent)) return;
    CChar* view = AvManagerFindChar(agent);
    for (CCharData* data : {AvApiCharRecord(view, agent), view ? &view->m_dataVisible : nullptr}) {
        if (!data) continue;
        data->primary = (uint8_t)primary;
        data->secondary = (uint8_t)secondary;
    }
    AvApiCharBroadcastPair(AV_MSG_CHAR_PROFESSIONS, agent, primary, secondary);
}

void AvCharSetPose(uint32_t agent, uint32_t pose) {
    if (!AvApiCharAgentValid(__func__, agent)) return;
    CChar* view = AvManagerFindChar(agent);
    AvApiCharRecord(view, agent)->pose = (uint8_t)pose;
    if (view) view->m_dataVisible.pose = (uint8_t)pose;
}

// ---- Stats

void AvCharSetStatValue(uint32_t agent, unsigned stat, float value) {
    if (!AvApiCharAgentValid(__func__, agent) || !AvApiCharStatValid(__func__, stat)) return;
    if (!AvApiCharFinite(__func__, {value})) return;
    CChar* view = AvManagerFindChar(agent);
    AvApiCharRecord(view, agent)->stats[stat].value = value;
    if (view) view->m_dataVisible.stats[stat].value = value;
}

void AvCharSetStatRate(uint32_t agent, unsigned stat, float rate) {
    if (!AvApiCharAgentValid(__func__, agent) || !AvApiCharStatValid(__func__, stat)) return;
    if (!AvApiCharFinite(__func__, {rate})) return;
    CChar* view = AvManagerFindChar(agent);
    AvApiCharRecord(view, agent)->stats[stat].rate = rate;
    if (view) AvApiCharQueue(view, AV_EFFECT_STAT_RATE, {stat, AvFloatBits(rate)});
}

void AvCharSetStatCap(uint32_t agent, unsigned stat, float cap, float capRate) {
    if (!AvApiCharAgentValid(__func__, agent) || !AvApiCharStatValid(__func__, stat)) return;
    if (!AvApiCharFinite(__func__, {cap, capRate})) return;
    CChar* view = AvManagerFindChar(agent);
    CCharData* data = AvApiCharRecord(view, agent);
    data->stats[stat].cap = cap;
    data->stats[stat].capRate = capRate;
    if (view) AvApiCharQueue(view, AV_EFFECT_STAT_CAP, {stat, AvFloatBits(cap), AvFloatBits(capRate)});
}

void AvCharSetStatMax(uint32_t agent, unsigned stat, uint32_t points) {
    if (!AvApiCharAgentValid(__func__, agent) || !AvApiCharStatValid(__func__, stat)) return;
    CChar* view = AvManagerFindChar(agent);
    if (!view) {
        AvCharGetData(agent)->stats[stat].maximum = points;
        return;
    }
    // An outpost shows every stat full.
    AvCharDataSetMax(view->m_data, stat, points);
    if (AvMapGetKind() == MISSION_MAP_OUTPOST) view->m_data->stats[stat].value = 1;
    AvApiCharQueue(view, AV_EFFECT_STAT_MAX, {stat, points});
}

void AvCharAddEnergy(uint32_t agent, unsigned stat, float delta) {
    // Why no assertion: the stat index comes from a server message like the rest.
    if (stat != AV_CHAR_STAT_ENERGY) {
        LogMsg(LOG_ERROR, "%s: stat %u is not energy; ignored", __func__, stat);
        return;
    }
    if (!AvApiCharAgentInRange(__func__, agent) || !AvApiCharFinite(__func__, {delta})) return;
    CChar* view = AvManagerFindChar(agent);
    AvCharDataChangeStat(AvApiCharRecord(view, agent), stat, delta);
    if (view) AvApiCharQueue(view, AV_EFFECT_ENERGY, {stat, AvFloatBits(delta)});
}

void AvCharChangeStat(uint32_t agent, uint32_t source, unsigned stat, float delta, uint32_t kind,
                      uint32_t flags) {
    if (!AvApiCharAgentValid(__func__, agent) || !AvApiCharStatValid(__func__, stat)) return;
    if (!AvApiCharFinite(__func__, {delta})) return;
    CChar* view = AvManagerFindChar(agent);
    if (!view) {
        if (!(flags & AV_STAT_CHANGE_KEEP)) AvCharDataChangeStat(AvCharGetData(agent), stat, delta);
        return;
    }
    // The view shows the change the record took, when the effect's turn comes.
    const float change = AvCharDataChangeStat(view->m_data, stat, delta);
    AvApiCharQueue(view, AV_EFFECT_STAT_CHANGE,
                   {source, stat, AvFloatBits(delta), AvFloatBits(change), kind, flags});
}

void AvCharDamage(uint32_t agent, uint32_t source, float amount, uint32_t kind, uint32_t flags) {
    if (!AvApiCharAgentValid(__func__, agent)) return;
    if (!AvApiCharFinite(__func__, {amount})) return;
    // Why: a damage takes health; a positive amount without the flag that keeps the health is a broken
    // message, which must change neither the record nor what the view shows.
    if (amount > 0 && !(flags & AV_DAMAGE_NO_CHANGE)) {
        LogMsg(LOG_ERROR, "%s: damage %g to agent %u is not a loss; ignored", __func__, (double)amount, agent);
        return;
    }
    CChar* view = AvManagerFindChar(agent);
    const float change = (flags & AV_DAMAGE_NO_CHANGE)
                             ? 0
                             : AvCharDataChangeStat(AvApiCharRecord(view, agent), AV_CHAR_STAT_HEALTH, amount);
    // With a view the damage waits for the blow that deals it (its hit reaction reads the effect).
    if (view)
        AvApiCharQueue(view, AV_EFFECT_DAMAGE, {source, AvFloatBits(amount), AvFloatBits(change), kind, flags});
}

// ---- Status

void AvCharSetStatus(uint32_t agent, uint32_t bits, bool tellUi) {
    if (!AvApiCharAgentValid(__func__, agent)) return;
    CChar* view = AvManagerFindChar(agent);
    AvCharDataSetStatus(AvApiCharRecord(view, agent), bits);
    if (view)
        AvApiCharQueue(view, AV_EFFECT_STATUS_SET, {bits});
    else if (tellUi)
        AvApiCharBroadcastPair(AV_MSG_CHAR_STATUS, agent, bits & CHAR_STATUS_UI_MASK, CHAR_STATUS_UI_MASK);
}

void AvCharChangeStatus(uint32_t agent, uint32_t bits, bool tellUi) {
    if (!AvApiCharAgentValid(__func__, agent)) return;
    CChar* view = AvManagerFindChar(agent);
    CCharData* data = AvApiCharRecord(view, agent);
    const uint32_t changed = (data->status ^ bits) & CHAR_STATUS_UI_MASK;
    AvCharDataChangeStatus(data, bits);
    if (view)
        AvApiCharQueue(view, AV_EFFECT_STATUS_CHANGE, {bits});
    else if (tellUi && changed)
        AvApiCharBroadcastPair(AV_MSG_CHAR_STATUS, agent, bits & CHAR_STATUS_UI_MASK, changed);
}

void AvCharSetComboState(uint32_t agent, uint32_t state) {
    CChar* view = AvManagerFindChar(agent);
    if (!view) return;
    // Only the newest state waits; a cleared state shows at once.
    for (IAgentView::EffectChar* effect = view->m_effectQueue.Head(); effect;) {
        IAgentView::EffectChar* next = view->m_effectQueue.Next(effect);
        if (AvEffectGetHead(effect)->code == AV_EFFECT_COMBO) {
            view->m_effectQueue.Unlink(effect);
            if (AvEffectGetHead(effect)->action) AvActionUnbindEffect(effect);
            AvEffectCharDelete(effect);
        }
        effect = next;
    }
    if (state) {
        AvApiCharQueue(view, AV_EFFECT_COMBO, {state});
        return;
    }
    view->m_comboState = 0;
    AvApiCharBroadcastValue(AV_MSG_CHAR_COMBO, agent, 0);
}

// ---- Presentation

uint32_t AvCharSetFade(uint32_t agent, float alpha, uint32_t milliseconds) {
    CChar* view = AvManagerFindChar(agent);
    if (!view || !AvApiCharFinite(__func__, {alpha})) return 0;
    view->SetFade(alpha, milliseconds);
    return 1;
}

void AvCharRefreshParty(uint32_t agent) {
    if (AvMapGetKind() == MISSION_MAP_OUTPOST) return;
    if (CChar* view = AvManagerFindChar(agent)) view->RefreshAlly();
}

void AvCharRefreshPartyAll() {
    if (AvMapGetKind() == MISSION_MAP_OUTPOST) return;
    AvManagerForEach([](IAgentView::CAgent* view) {
        if (view->m_type == AV_VIEW_CHAR) static_cast<CChar*>(view)->RefreshAlly();
    });
}

void AvCharRebuild(uint32_t agent) {
    if (CChar* view = AvManagerFindChar(agent)) view->RebuildModel();
}

// ---- Cut-scene statements

int AvCharPlayAnimation(uint32_t agent, uint32_t animation, uint32_t loop, uint32_t variant) {
    CChar* view = AvManagerFindChar(agent);
    return view ? view->PlayCinematic(animation, variant, loop != 0) : 0;
}

void AvCharEndAnimation(uint32_t agent) {
    if (CChar* view = AvManagerFindChar(agent)) view->EndCinematic();
}

void AvCharStowItems(uint32_t agent, uint32_t stow) {
    CChar* view = AvManagerFindChar(agent);
    if (!view) return;
    for (uint32_t slot = 0; slot < 2; ++slot) {
        if (stow) {
            const uint32_t payload[1] = {slot};
            view->QueueActionWith(AV_ACTION_UNEQUIP, payload, 1);
            continue;
        }
        // Why the check: a hand the character module holds nothing in stays empty (equipping item 0 is an
        // error of the view).
        if (const uint32_t item = AvModCharAgentGetEquipProp(agent, slot)) {
            const uint32_t payload[2] = {slot, item};
            view->QueueActionWith(AV_ACTION_EQUIP, payload, 2);
        }
    }
}

void AvCharSetLipSyncSound(uint32_t agent, HSound sound) {
    CChar* view = AvManagerFindChar(agent);
    if (view && sound) view->StartLipSync(sound);
}

void AvCharReleaseLipSyncSound(uint32_t agent) {
    if (CChar* view = AvManagerFindChar(agent)) view->StopLipSync();
}

// ---- The character event family: the actions and effects the character module's value codes queue on a
// character's view, and the ground effect queued on the world character

namespace {

// How an action code of the family takes the call's target and value.
enum EAvEventPayload : uint8_t { EVENT_NONE, EVENT_TARGET_VARIANT, EVENT_TARGET_VALUE, EVENT_VALUE };

bool AvEventActionPayload(uint32_t code, EAvEventPayload* payload) {
    switch (code) {
    case AV_ACTION_ATTACK_BEGIN:
    case AV_ACTION_ATTACK_FOLLOW_UP:
    case AV_ACTION_ATTACK_END:
    case AV_ACTION_COMPOSITE:
    case AV_ACTION_SKILL_BEGIN:
    case AV_ACTION_SKILL_FOLLOW_UP:
    case AV_ACTION_SKILL_FINISHED:
    case AV_ACTION_SKILL_RELEASE:
    case AV_ACTION_SKILL_INTERRUPTED:
        *payload = EVENT_NONE;
        return true;
    case AV_ACTION_ATTACK:
    case AV_ACTION_SKILL_USE:
        *payload = EVENT_TARGET_VARIANT; // target, 0, variant or skill
        return true;
    case AV_ACTION_SKILL_ACTIVATION:
    case AV_ACTION_EQUIP: // slot, item
        *payload = EVENT_TARGET_VALUE;
        return true;
    case AV_ACTION_PICK_UP:
    case AV_ACTION_UNEQUIP: // slot
        *payload = EVENT_VALUE;
        return true;
    default:
        return false;
    }
}

// Why: the time comes from a server message; a negative or NaN time would place the view's triggers nowhere.
bool AvEventTimeValid(const char* operation, uint32_t agent, float seconds) {
    if (std::isfinite(seconds) && seconds >= 0) return true;
    LogMsg(LOG_ERROR, "%s: time %g of agent %u ignored", operation, (double)seconds, agent);
    return false;
}

} // namespace

void AvCharQueueAction(uint32_t agent, uint32_t code, uint32_t target, uint32_t value) {
    EAvEventPayload layout;
    if (!AvEventActionPayload(code, &layout)) {
        LogMsg(LOG_ERROR, "%s: action %u of agent %u is not queued this way, ignored", __func__, code, agent);
        return;
    }
    CChar* view = AvManagerFindChar(agent);
    if (!view) return;
    uint32_t payload[3] = {};
    unsigned count = 0;
    switch (layout) {
    case EVENT_NONE:
        break;
    case EVENT_TARGET_VARIANT:
        payload[0] = target;
        payload[2] = value;
        count = 3;
        break;
    case EVENT_TARGET_VALUE:
        payload[0] = target;
        payload[1] = value;
        count = 2;
        break;
    case EVENT_VALUE:
        payload[0] = value;
        count = 1;
        break;
    }
    view->QueueActionWith((int32_t)code, payload, count);
}

void AvCharQueueCastTime(uint32_t agent, float seconds) {
    CChar* view = AvManagerFindChar(agent);
    if (!view || !AvEventTimeValid(__func__, agent, seconds)) return;
    const uint32_t payload[1] = {AvFloatBits(seconds)};
    view->QueueActionWith(AV_ACTION_CAST_TIME, payload, 1);
}

void AvCharQueueEffect(uint32_t agent, uint32_t code, uint32_t first, uint32_t second) {
    if (code != 0 && code != 1 && code != 4 && code != 5 && code != 7 && code != 8 && code != 9 && code != 13) {
        LogMsg(LOG_ERROR, "%s: effect %u of agent %u is not queued this way, ignored", __func__, code, agent);
        return;
    }
    CChar* view = AvManagerFindChar(agent);
    if (!view) return;
    const uint32_t payload[2] = {first, second};
    view->QueueEffectWith(code, payload, 2);
}

void AvCharQueueKnockDown(uint32_t agent, float seconds) {
    CChar* view = AvManagerFindChar(agent);
    if (!view || !AvEventTimeValid(__func__, agent, seconds)) return;
    const uint32_t payload[1] = {AvFloatBits(seconds)};
    view->QueueEffectWith(AV_EFFECT_KNOCK_DOWN, payload, 1);
}

void AvCharSetGlow(uint32_t agent, uint32_t glow) {
    if (CChar* view = AvManagerFindChar(agent)) view->SetGlow(glow);
}

void AvCharTransform(uint32_t agent, uint32_t classId) {
    if (CChar* view = AvManagerFindChar(agent)) view->Transform(classId);
}

void AvCharUntransform(uint32_t agent) {
    CChar* view = AvManagerFindChar(agent);
    if (view && view->m_transformClassId) view->EndTransform();
}

void AvCharEffectAt(const MathVec3& point, uint32_t value, uint32_t effect, uint32_t a, uint32_t b) {
    CChar* world = AvCharGetWorld();
    if (!world) return;
    // The plane travels as a whole number, as a projectile's does; a place that is not a number is refused
    // when the effect applies.
    const float plane = point.z;
    const uint32_t planeWord = plane >= 0 && plane < 65536.0f ? (uint32_t)plane : 0;
    const uint32_t payload[7] = {AvFloatBits(point.x), AvFloatBits(point.y), planeWord, value, effect,
                                 a > 254 ? 255u : a, b};
    IAgentView::EffectChar* queued = world->QueueEffectWith(10, payload, 7);
    // The world character has no frame of its own: an effect no action holds back shows now.
    if (!AvEffectGetHead(queued)->action) world->ApplyUnboundEffects();
}
