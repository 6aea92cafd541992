// GuCliEvent.cpp: the own guild's history (message 287) and the guild list the server sends on request
// (282, completed by 283), with their accessors; the list names the holders of the places guilds hold.
#include "Vq/Guild/Cli/GuildCliLocal.h"

#include "Base/Rtl/Log.h"
#include "Vq/Const/ConstMission.h"
#include "Vq/UiMsg/UiMsg.h"

#include <algorithm>
#include <cstring>

// ---- The state

void GuildCliEmptyHistory(GuildCliContext* context) {
    // The array holds owning pointers, so the events are deleted one by one before it is cleared.
    for (unsigned i = 0; i < context->history.Count(); ++i) delete context->history[i];
    context->history.Clear();
}

void GuildCliEmptyList(GuildCliContext* context) {
    // The counts per kind describe this list and must be zeroed with it. The completeness flag is
    // left to the caller.
    context->list.Clear();
    memset(context->listKindCount, 0, sizeof(context->listKindCount));
}

// ---- Messages

int GuildCliRecvHistoryEvent(const void* msg, void*) {
    const GuildMsgWordText* m = (const GuildMsgWordText*)msg;
    GuildCliContext* context = GuildCliGetContext();
    if (!context) return 1;
    // At the limit the newest event is dropped, not the oldest, and no UI message goes out for it.
    if (context->history.Count() >= GUILD_HISTORY_MAX) {
        LogMsg(LOG_ERROR, "GuildCliRecvHistoryEvent: %u events are kept already; dropped", GUILD_HISTORY_MAX);
        return 1;
    }
    GuildEventEntry* event = new GuildEventEntry{};
    event->value = m->word;
    GuildCliCopyText(event->text, m->text);
    // The id is set before the broadcast so that listeners see it. Because the array stores
    // pointers, an event keeps its address while more arrive.
    event->id = context->history.Add(event);
    const GuildUiEvent record = {event};
    GuildCliBroadcast(UI_MSG_GUILD_HISTORY_EVENT, &record);
    return 1;
}

int GuildCliRecvListEntry(const void* msg, void*) {
    const GuildMsgListEntry* m = (const GuildMsgListEntry*)msg;
    GuildCliContext* context = GuildCliGetContext();
    if (!context) return 1;
    // The kind indexes listKindCount further down, so it must be in range before anything is
    // stored.
    if (m->kind >= GUILD_LIST_KINDS) {
        LogMsg(LOG_ERROR, "GuildCliRecvListEntry: entry kind %u is not one of the %u; dropped", m->kind,
               GUILD_LIST_KINDS);
        return 1;
    }
    // The first entry after a finished list starts a new one, so the old list stays readable until
    // then. GuildCliCreate sets the flag to 1, which makes the very first entry take this path
    // too.
    if (context->listComplete) {
        GuildCliEmptyList(context);
        context->listComplete = 0;
    }
    // Checked after the emptying, so a full old list does not block the new one.
    if (context->list.Count() >= GUILD_LIST_MAX) {
        LogMsg(LOG_ERROR, "GuildCliRecvListEntry: %u entries are kept already; dropped", GUILD_LIST_MAX);
        return 1;
    }
    // Entries are stored by value and growth may move them, so a pointer from
    // GuildCliFindListEntry should not be kept while a list is arriving.
    GuildListEntry* entry = context->list.New();
    *entry = GuildListEntry{};
    entry->value = m->value;
    entry->kind = m->kind;
    entry->number = m->number;
    GuildCliCopyText(entry->name, m->name);
    // Both sizes are given because the wire field has its own length: the copy ends there even if
    // no terminator came.
    GuildCliCopyText(entry->tag, GUILD_TAG_CHARS, m->tag, GUILD_TAG_WIRE_CHARS);
    memcpy(entry->cape.values, m->cape, sizeof(entry->cape.values));
    entry->key = m->key;
    ++context->listKindCount[entry->kind];
    return 1;
}

int GuildCliRecvListEnd(const void* msg, void*) {
    const GuildMsgWords2* m = (const GuildMsgWords2*)msg;
    GuildCliContext* context = GuildCliGetContext();
    if (!context) return 1;
    context->listValue = m->first;
    context->listByte = m->second;
    context->listComplete = 1;
    GuildListEntry* begin = context->list.Ptr();
    // Sorted for the binary search in GuildCliFindListEntry. The stable sort keeps arrival order
    // among equal keys: 30, 10, 30 becomes 10, 30, 30 with the earlier 30 first, the same one the
    // linear search finds.
    std::stable_sort(begin, begin + context->list.Count(),
                     [](const GuildListEntry& a, const GuildListEntry& b) { return a.key < b.key; });
    GuildCliBroadcast(UI_MSG_GUILD_LIST_DONE, nullptr);
    return 1;
}

// ---- Accessors

const GuildEventEntry* GuildCliGetEvent(uint32_t i) {
    GuildCliContext* context = GuildCliGetContext();
    return context && i < context->history.Count() ? context->history[i] : nullptr;
}

const GuildListEntry* GuildCliFindListEntry(uint32_t key) {
    GuildCliContext* context = GuildCliGetContext();
    if (!context) return nullptr;
    const GuildListEntry* begin = context->list.Ptr();
    const GuildListEntry* end = begin + context->list.Count();
    // Why: only a complete list is sorted; one still arriving is searched entry by entry.
    if (!context->listComplete) {
        const GuildListEntry* found =
            std::find_if(begin, end, [key](const GuildListEntry& entry) { return entry.key == key; });
        return found != end ? found : nullptr;
    }
    // lower_bound gives the first key not below the wanted one, so equality is still to be
    // checked: with keys 10 and 30, a search for 20 lands on 30 and answers null.
    const GuildListEntry* found = std::lower_bound(
        begin, end, key, [](const GuildListEntry& entry, uint32_t k) { return entry.key < k; });
    return found != end && found->key == key ? found : nullptr;
}

const GuildListEntry* GuildCliGetLocationHolder(uint32_t mission) {
    // Keeps an out-of-range mission, such as the MISSIONS that GuildCliGetHallMission answers for
    // no hall, away from the constant table.
    if (mission >= MISSIONS) return nullptr;
    const uint32_t key = ConstMissionGetClientData(mission).guildMap;
    // Key 0 marks a mission without a guild place, so it is not searched for even if a list entry
    // carries that key.
    return key ? GuildCliFindListEntry(key) : nullptr;
}

uint32_t GuildCliGetListValue() {
    GuildCliContext* context = GuildCliGetContext();
    return context ? context->listByte : 0;
}
