// AvApiChar.cpp: the character operations of the agent-view API. Each changes the agent's character record
// (the server's truth) and, when the agent has a character view, what the view shows; without a view the
// record alone keeps the change for the view that comes later. These are fed by server messages: an agent
// id 0 where an agent is needed, an id no agent can have, or a stat that does not exist is logged at Error
// and changes nothing.
#include "Vq/AgentView/AgentView.h"

#include "Base/Rtl/Log.h"
#include "Engine/Agent/Agent.h"
#include "Engine/Frame/Frame.h"
#include "Vq/AgentView/AvChar.h"
#include "Vq/AgentView/AvManager.h"
#include "Vq/AgentView/AvMap.h"
#include "Vq/AgentView/AvModules.h"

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
    // A level up shows at once, as setting the level does.
    AvCharSetLevel(agent, level);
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
    if (view) view->m_dataVisible.stats[stat].rate = rate;
}

void AvCharSetStatCap(uint32_t agent, unsigned stat, float cap, float capRate) {
    if (!AvApiCharAgentValid(__func__, agent) || !AvApiCharStatValid(__func__, stat)) return;
    if (!AvApiCharFinite(__func__, {cap, capRate})) return;
    CChar* view = AvManagerFindChar(agent);
    for (CCharData* data : {AvApiCharRecord(view, agent), view ? &view->m_dataVisible : nullptr}) {
        if (!data) continue;
        data->stats[stat].cap = cap;
        data->stats[stat].capRate = capRate;
    }
}

void AvCharSetStatMax(uint32_t agent, unsigned stat, uint32_t points) {
    if (!AvApiCharAgentValid(__func__, agent) || !AvApiCharStatValid(__func__, stat)) return;
    CChar* view = AvManagerFindChar(agent);
    if (!view) {
        AvCharGetData(agent)->stats[stat].maximum = points;
        return;
    }
    // An outpost shows every stat full.
    const bool outpost = AvMapGetKind() == MISSION_MAP_OUTPOST;
    for (CCharData* data : {view->m_data, &view->m_dataVisible}) {
        AvCharDataSetMax(data, stat, points);
        if (outpost) data->stats[stat].value = 1;
    }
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
    if (view) AvCharDataChangeStat(&view->m_dataVisible, stat, delta);
}

void AvCharChangeStat(uint32_t agent, uint32_t, unsigned stat, float delta, uint32_t, uint32_t flags) {
    if (!AvApiCharAgentValid(__func__, agent) || !AvApiCharStatValid(__func__, stat)) return;
    if (!AvApiCharFinite(__func__, {delta})) return;
    CChar* view = AvManagerFindChar(agent);
    if (!view) {
        if (!(flags & AV_STAT_CHANGE_KEEP)) AvCharDataChangeStat(AvCharGetData(agent), stat, delta);
        return;
    }
    const float change = AvCharDataChangeStat(view->m_data, stat, delta);
    // The view shows the change the record took; a dead character's health shows none.
    const bool deadHealth = stat == AV_CHAR_STAT_HEALTH && (view->m_dataVisible.status & CHAR_STATUS_DEAD);
    if (!(flags & AV_STAT_CHANGE_KEEP) && !deadHealth)
        AvCharDataChangeStat(&view->m_dataVisible, stat, change);
}

void AvCharDamage(uint32_t agent, uint32_t, float amount, uint32_t, uint32_t flags) {
    if (!AvApiCharAgentValid(__func__, agent)) return;
    if (!AvApiCharFinite(__func__, {amount})) return;
    CChar* view = AvManagerFindChar(agent);
    if (flags & AV_DAMAGE_NO_CHANGE) return;
    const float change = AvCharDataChangeStat(AvApiCharRecord(view, agent), AV_CHAR_STAT_HEALTH, amount);
    if (view && !(view->m_dataVisible.status & CHAR_STATUS_DEAD))
        AvCharDataChangeStat(&view->m_dataVisible, AV_CHAR_STAT_HEALTH, change);
}

// ---- Status

void AvCharSetStatus(uint32_t agent, uint32_t bits, bool tellUi) {
    if (!AvApiCharAgentValid(__func__, agent)) return;
    CChar* view = AvManagerFindChar(agent);
    AvCharDataSetStatus(AvApiCharRecord(view, agent), bits);
    if (view)
        view->ApplyStatus(bits);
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
        view->ApplyStatus(bits);
    else if (tellUi && changed)
        AvApiCharBroadcastPair(AV_MSG_CHAR_STATUS, agent, bits & CHAR_STATUS_UI_MASK, changed);
}

void AvCharSetComboState(uint32_t agent, uint32_t state) {
    CChar* view = AvManagerFindChar(agent);
    if (!view) return;
    view->m_comboState = (uint8_t)state;
    AvApiCharBroadcastValue(AV_MSG_CHAR_COMBO, agent, state);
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
