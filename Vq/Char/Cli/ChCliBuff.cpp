// ChCliBuff.cpp: the buff store: one state per agent, sorted by agent id, each with its source and target
// lists sorted by buff id. The store never expires a buff: the server removes each one.
#include "Vq/Char/Cli/ChCliBuff.h"

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Time.h"
#include "Vq/Char/Cli/ChCliLocal.h"

#include <cmath>
#include <cstring>

// One agent's buffs.
struct ChCliBuffState {
    TArray<CharBuffSource> sources; // sorted by buff id
    TArray<CharBuffTarget> targets; // sorted by buff id
};

// The store's element. Why the state lies apart: the store then holds plain data, which an insert or a
// removal moves bytewise.
struct ChCliBuffSlot {
    uint32_t agent;
    ChCliBuffState* state;
};

struct ChCliBuffStore {
    TArray<ChCliBuffSlot> slots; // sorted by agent id
};

namespace {

TArray<ChCliBuffSlot>& ChCliBuffSlots() {
    return CharCliGetContext()->buffStore->slots;
}

ChCliBuffState* ChCliBuffStateFind(uint32_t agent) {
    const ChCliBuffSlot* slot = ChCliBuffSlots().FindSorted(agent, nullptr);
    return slot ? slot->state : nullptr;
}

// The agent's state; a new one with empty lists when it has none.
ChCliBuffState* ChCliBuffStateFindOrAdd(uint32_t agent) {
    TArray<ChCliBuffSlot>& slots = ChCliBuffSlots();
    unsigned index;
    if (const ChCliBuffSlot* slot = slots.FindSorted(agent, &index)) return slot->state;
    ChCliBuffState* state = new ChCliBuffState();
    slots.Insert({agent, state}, index);
    return state;
}

// The agent's state for a removal or an extension; null (logged with the operation's name) when it has none.
ChCliBuffState* ChCliBuffStateOrLog(const char* operation, uint32_t agent, uint32_t buffId) {
    ChCliBuffState* state = ChCliBuffStateFind(agent);
    if (!state)
        LogMsg(LOG_ERROR, "%s (agent %u, buffId %u): No BuffState exists for agent", operation, agent,
               buffId);
    return state;
}

// Where buffId is or would go in a list sorted by buff id.
template <typename Entry> unsigned ChCliBuffLowerBound(const TArray<Entry>& list, uint32_t buffId) {
    unsigned low = 0, high = list.Count();
    while (low < high) {
        const unsigned mid = low + (high - low) / 2;
        if (list[mid].buffId < buffId)
            low = mid + 1;
        else
            high = mid;
    }
    return low;
}

template <typename Entry> Entry* ChCliBuffEntryFind(TArray<Entry>* list, uint32_t buffId, unsigned* index) {
    *index = ChCliBuffLowerBound(*list, buffId);
    return *index < list->Count() && (*list)[*index].buffId == buffId ? &(*list)[*index] : nullptr;
}

// The entry inserted at its place; null (nothing changed) when its buff id is there already.
template <typename Entry> const Entry* ChCliBuffEntryInsert(TArray<Entry>* list, const Entry& entry) {
    unsigned index;
    if (ChCliBuffEntryFind(list, entry.buffId, &index)) return nullptr;
    list->Insert(entry, index);
    return &(*list)[index];
}

// Whether the list held buffId, which it then no longer holds.
template <typename Entry> bool ChCliBuffEntryRemove(TArray<Entry>* list, uint32_t buffId) {
    unsigned index;
    if (!ChCliBuffEntryFind(list, buffId, &index)) return false;
    Entry* data = list->Ptr();
    memmove(data + index, data + index + 1, (list->Count() - index - 1) * sizeof(Entry));
    list->Trim(list->Count() - 1);
    return true;
}

template <typename Entry> const Entry* ChCliBuffEntryNext(const TArray<Entry>* list, unsigned* iterator) {
    if (!list || *iterator >= list->Count()) return nullptr;
    return &(*list)[(*iterator)++];
}

// Why: the windows count the remaining time down from the duration; a NaN, an infinity or a negative
// duration would stay on screen.
bool ChCliBuffDurationValid(const char* operation, float duration) {
    if (std::isfinite(duration) && duration >= 0) return true;
    LogMsg(LOG_ERROR, "%s: duration %g ignored", operation, (double)duration);
    return false;
}

void ChCliBuffTargetInsert(uint32_t agent, const CharBuffTarget& entry) {
    const CharBuffTarget* added = ChCliBuffEntryInsert(&ChCliBuffStateFindOrAdd(agent)->targets, entry);
    if (!added) {
        LogMsg(LOG_ERROR, "BuffTargetAdd (agent %u, skill %u, buffId %u): BuffId exists on agent already",
               agent, entry.skill, entry.buffId);
        return;
    }
    const CharUiBuffTarget msg = {agent, added};
    CharCliBroadcast(CHAR_UI_BUFF_TARGET_ADD, &msg);
}

} // namespace

// ---- Life

ChCliBuffStore* ChCliBuffCreate() {
    return new ChCliBuffStore();
}

void ChCliBuffReset(ChCliBuffStore* store) {
    for (unsigned i = 0; i < store->slots.Count(); ++i) delete store->slots[i].state;
    store->slots.Clear();
}

void ChCliBuffDestroy(ChCliBuffStore* store) {
    if (!store) return;
    ChCliBuffReset(store);
    delete store;
}

// ---- Receivers

void CharCliBuffSourceAdd(uint32_t target, uint32_t agent, uint32_t skill, uint32_t value, uint32_t buffId) {
    if (!CharCliAgentIdValid(__func__, agent)) return;
    const CharBuffSource* added =
        ChCliBuffEntryInsert(&ChCliBuffStateFindOrAdd(agent)->sources, {skill, value, buffId, target});
    if (!added) {
        LogMsg(LOG_ERROR, "BuffSourceAdd (agent %u, skill %u): BuffId exists on agent already", agent, skill);
        return;
    }
    const CharUiBuffSource msg = {agent, added};
    CharCliBroadcast(CHAR_UI_BUFF_SOURCE_ADD, &msg);
}

void CharCliBuffSourceRemove(uint32_t agent, uint32_t buffId) {
    ChCliBuffState* state = ChCliBuffStateOrLog("BuffSourceRemove", agent, buffId);
    if (!state) return;
    if (!ChCliBuffEntryRemove(&state->sources, buffId)) {
        LogMsg(LOG_ERROR, "BuffSourceRemove (agent %u, buffId %u): BuffId is not on agent", agent, buffId);
        return;
    }
    const CharUiBuffRemoved msg = {agent, buffId};
    CharCliBroadcast(CHAR_UI_BUFF_SOURCE_REMOVE, &msg);
}

void CharCliBuffTargetAdd(uint32_t agent, uint32_t source, uint32_t skill, uint32_t value, uint32_t buffId) {
    if (!CharCliAgentIdValid(__func__, agent)) return;
    ChCliBuffTargetInsert(agent, {skill, value, buffId, source, 0, 0});
}

void CharCliBuffTargetAddTimed(uint32_t agent, uint32_t skill, uint32_t value, uint32_t buffId,
                               float duration) {
    if (!CharCliAgentIdValid(__func__, agent) || !ChCliBuffDurationValid(__func__, duration)) return;
    ChCliBuffTargetInsert(agent, {skill, value, buffId, 0, duration, TimeGetMs()});
}

void CharCliBuffTargetExtendTimed(uint32_t agent, uint32_t value, uint32_t buffId, float duration) {
    if (!ChCliBuffDurationValid(__func__, duration)) return;
    ChCliBuffState* state = ChCliBuffStateOrLog("BuffTargetExtendTimed", agent, buffId);
    if (!state) return;
    unsigned index;
    CharBuffTarget* entry = ChCliBuffEntryFind(&state->targets, buffId, &index);
    if (!entry) {
        LogMsg(LOG_ERROR, "BuffTargetExtendTimed (agent %u, buffId %u): BuffId not found for agent", agent,
               buffId);
        return;
    }
    // Why: a maintained buff lasts as long as its source keeps it; it has no duration to extend.
    if (entry->sourceAgent) {
        LogMsg(LOG_ERROR, "BuffTargetExtendTimed (agent %u, buffId %u): buff maintained by agent %u; ignored",
               agent, buffId, entry->sourceAgent);
        return;
    }
    entry->duration = duration;
    entry->startMs = TimeGetMs();
    const CharUiBuffExtend msg = {value, buffId, duration};
    CharCliBroadcast(CHAR_UI_BUFF_TARGET_EXTEND, &msg);
}

void CharCliBuffTargetRemove(uint32_t agent, uint32_t buffId) {
    ChCliBuffState* state = ChCliBuffStateOrLog("BuffTargetRemove", agent, buffId);
    if (!state) return;
    if (!ChCliBuffEntryRemove(&state->targets, buffId)) {
        LogMsg(LOG_ERROR, "BuffTargetRemove (agent %u, buffId %u): BuffId is not on agent", agent, buffId);
        return;
    }
    CharCliBroadcast(CHAR_UI_BUFF_TARGET_REMOVE, &buffId);
}

void CharCliBuffRemoveAgent(uint32_t agent) {
    TArray<ChCliBuffSlot>& slots = ChCliBuffSlots();
    unsigned index;
    const ChCliBuffSlot* slot = slots.FindSorted(agent, &index);
    if (!slot) return;
    delete slot->state;
    ChCliBuffSlot* data = slots.Ptr();
    memmove(data + index, data + index + 1, (slots.Count() - index - 1) * sizeof(ChCliBuffSlot));
    slots.Trim(slots.Count() - 1);
}

// ---- Queries

const CharBuffSource* CharCliBuffEnumSources(uint32_t agent, unsigned* iterator) {
    const ChCliBuffState* state = ChCliBuffStateFind(agent);
    return ChCliBuffEntryNext(state ? &state->sources : nullptr, iterator);
}

const CharBuffTarget* CharCliBuffEnumTargets(uint32_t agent, unsigned* iterator) {
    const ChCliBuffState* state = ChCliBuffStateFind(agent);
    return ChCliBuffEntryNext(state ? &state->targets : nullptr, iterator);
}
