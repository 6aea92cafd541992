// GuCliAlliance.cpp: the own guild's alliance: the own entry held apart, the other guilds' entries in a list
// (the leading guild first) and by guild id; messages 278 and 279 and the alliance accessors.
#include "Vq/Guild/Cli/GuildCliLocal.h"

#include "Base/Rtl/Log.h"
#include "Vq/UiMsg/UiMsg.h"

#include <cstring>

namespace {

// The record an entry's guild index names; none while the index is 0 (after GuildCliResetForMap).
const GuildRecord* GuildAllyRecord(GuildCliContext* context, const GuildAllianceEntry* entry) {
    // The test for 0 comes first because GuildCliRecordAt takes 0 as an ordinary array index and
    // would return whatever guilds[0] holds.
    return entry && entry->guildIndex ? GuildCliRecordAt(context, entry->guildIndex) : nullptr;
}

// The posted record lives on this stack frame and holds only a pointer to the entry, so a listener
// that needs the data later must copy it.
void GuildAllyPostEntry(const GuildAllianceEntry* entry) {
    const GuildUiAllianceEntry record = {entry};
    GuildCliBroadcast(UI_MSG_GUILD_ALLIANCE_ENTRY, &record);
}

void GuildAllyPostRemoved(uint32_t guildIndex) {
    const GuildUiWord record = {guildIndex};
    GuildCliBroadcast(UI_MSG_GUILD_ALLIANCE_REMOVED, &record);
}

// Unlinks and frees another guild's entry.
void GuildAllyFree(GuildCliContext* context, GuildAllianceEntry* entry) {
    // Why: a guild whose entry goes no longer belongs to the alliance; its records must not say it still
    // does.
    const THashTable<GuildRecord>& hash = context->guildHash;
    // The hash only narrows the search, so the full guid is compared as well. The walk goes on
    // after a match and clears the flag on each record with this guid.
    for (GuildRecord* record = hash.FindHash(GuildCliHashGuid(entry->guid)); record;
         record = hash.FindHashNext(record))
        if (!memcmp(record->guid, entry->guid, GUILD_ID_BYTES)) record->flags &= ~GUILD_FLAG_ALLIANCE;
    // The entry leaves both containers before the delete, so neither is left pointing at freed
    // memory.
    context->alliance.Unlink(entry);
    context->allianceHash.Unlink(entry);
    delete entry;
}

// Another guild's entry goes on its own; when it led the alliance the own entry is posted as the new head.
void GuildAllyRemoveOther(GuildCliContext* context, GuildAllianceEntry* entry) {
    // Index and rank are read first because GuildAllyFree deletes the entry.
    const uint32_t guildIndex = entry->guildIndex;
    const bool led = entry->rank == GUILD_ALLIANCE_LEAD;
    GuildAllyFree(context, entry);
    GuildAllyPostRemoved(guildIndex);
    if (led && context->ownEntry) GuildAllyPostEntry(context->ownEntry);
}

// Index 0 stands for the own guild. If ownIndex is 0 too, the search must stop: after
// GuildCliResetForMap the entries all carry index 0, and the first one would match by accident.
GuildAllianceEntry* GuildAllyFindIndex(GuildCliContext* context, uint32_t guildIndex) {
    if (!guildIndex) guildIndex = context->ownIndex;
    if (!guildIndex) return nullptr;
    if (context->ownEntry && context->ownEntry->guildIndex == guildIndex) return context->ownEntry;
    // The list is walked because allianceHash is keyed by guid and cannot answer for an index.
    for (GuildAllianceEntry* entry = context->alliance.Head(); entry; entry = context->alliance.Next(entry))
        if (entry->guildIndex == guildIndex) return entry;
    return nullptr;
}

} // namespace

// ---- The state

GuildAllianceEntry* GuildCliFindAllianceEntry(GuildCliContext* context, const uint8_t* guid) {
    // The own entry is not put in this hash, so GuildCliRecvAllianceRemove compares its guid
    // separately before it searches here.
    const THashTable<GuildAllianceEntry>& hash = context->allianceHash;
    for (GuildAllianceEntry* entry = hash.FindHash(GuildCliHashGuid(guid)); entry;
         entry = hash.FindHashNext(entry))
        if (!memcmp(entry->guid, guid, GUILD_ID_BYTES)) return entry;
    return nullptr;
}

// Drops the other guilds but keeps the own entry. Each pass reads the head again, since
// GuildAllyFree has just unlinked the last one, and one message at the end replaces a removal
// message per guild.
void GuildCliEmptyAllianceList(GuildCliContext* context) {
    while (GuildAllianceEntry* entry = context->alliance.Head()) GuildAllyFree(context, entry);
    GuildCliBroadcast(UI_MSG_GUILD_ALLIANCE_CLEARED, nullptr);
}

// Posts nothing, so GuildCliDestroy can use it too; GuildCliReset sends the cleared message
// itself.
void GuildCliFreeAlliance(GuildCliContext* context) {
    while (GuildAllianceEntry* entry = context->alliance.Head()) GuildAllyFree(context, entry);
    delete context->ownEntry;
    context->ownEntry = nullptr;
}

// A record with index 0 leaves no own entry. Otherwise the entry starts with the leading rank, and
// its guid is a copy, so it outlives the record that GuildCliEmptyGuilds frees at a map reset.
void GuildCliSetOwnEntry(GuildCliContext* context, const GuildRecord* record) {
    delete context->ownEntry;
    context->ownEntry = nullptr;
    if (!record->guildIndex) return;
    GuildAllianceEntry* entry =
        new GuildAllianceEntry{record->guildIndex, 0, GUILD_ALLIANCE_LEAD, {}, {}, {}};
    memcpy(entry->guid, record->guid, GUILD_ID_BYTES);
    context->ownEntry = entry;
}

// ---- Messages

int GuildCliRecvAllianceAdd(const void* msg, void*) {
    const GuildMsgAllianceAdd* m = (const GuildMsgAllianceAdd*)msg;
    GuildCliContext* context = GuildCliGetContext();
    if (!context) return 1;
    // The guild's record must already be there: without it the message is logged and dropped
    // before any list or invite changes.
    GuildRecord* record = GuildCliRecordAt(context, m->index);
    if (!record) {
        LogMsg(LOG_ERROR, "Guild: %d Rank: %d", (int)m->index, (int)m->rank);
        return 1;
    }
    if (m->rank == 2) GuildCliRemoveInvitesOfKind(context, GUILD_INVITE_ALLIANCE, true);
    // An entry with the same guid goes first, so a guid is held at most once and a change of rank
    // reaches the UI as a removal followed by a new entry.
    if (GuildAllianceEntry* old = GuildCliFindAllianceEntry(context, m->guid))
        GuildAllyRemoveOther(context, old);
    GuildAllianceEntry* entry = new GuildAllianceEntry{m->index, m->value, m->rank, {}, {}, {}};
    memcpy(entry->guid, m->guid, GUILD_ID_BYTES);
    if (m->rank == GUILD_ALLIANCE_LEAD) {
        // The own entry is only withdrawn from the UI here, not freed; GuildAllyRemoveOther posts
        // it again when the leader goes. Linking the leader at the head is what
        // GuildCliGetAllianceLeader and GuildCliGetAllianceFaction rely on.
        if (context->ownEntry) GuildAllyPostRemoved(context->ownEntry->guildIndex);
        context->alliance.LinkHead(entry);
    } else {
        context->alliance.LinkTail(entry);
    }
    context->allianceHash.Add(entry, GuildCliHashGuid(entry->guid));
    // This must follow the removal of an old entry, because GuildAllyFree clears the flag on
    // records with the same guid and would undo it.
    record->flags |= GUILD_FLAG_ALLIANCE;
    GuildAllyPostEntry(entry);
    return 1;
}

int GuildCliRecvAllianceRemove(const void* msg, void*) {
    const GuildMsgGuid* m = (const GuildMsgGuid*)msg;
    GuildCliContext* context = GuildCliGetContext();
    if (!context) return 1;
    // Cleared here as well because GuildAllyFree runs only for other guilds' entries and would
    // miss the own guild's record.
    if (GuildRecord* record = GuildCliFindGuid(context, m->guid)) record->flags &= ~GUILD_FLAG_ALLIANCE;
    // When the own guild is the one removed, the whole list goes and the own entry is posted
    // again, now standing alone.
    if (context->ownEntry && !memcmp(context->ownEntry->guid, m->guid, GUILD_ID_BYTES)) {
        GuildCliEmptyAllianceList(context);
        GuildAllyPostEntry(context->ownEntry);
    } else if (GuildAllianceEntry* entry = GuildCliFindAllianceEntry(context, m->guid)) {
        GuildAllyRemoveOther(context, entry);
    }
    return 1;
}

// ---- Accessors

uint32_t GuildCliGetAllianceLeader() {
    GuildCliContext* context = GuildCliGetContext();
    if (!context) return 0;
    // The head counts only if it has the leading rank. With own guild 5 and a list that holds just
    // a non-leading guild 7, the answer is 5.
    const GuildAllianceEntry* first = context->alliance.Head();
    if (first && first->rank == GUILD_ALLIANCE_LEAD) return first->guildIndex;
    return context->ownEntry ? context->ownEntry->guildIndex : 0;
}

bool GuildCliIsAllianceLeader() {
    GuildCliContext* context = GuildCliGetContext();
    // The ownIndex test keeps a cleared state from passing, where leader and own index would both
    // be 0 and compare equal.
    return context && context->ownIndex && context->ownRank == GUILD_RANK_LEADER &&
           GuildCliGetAllianceLeader() == context->ownIndex;
}

void GuildCliGetAllianceFaction(uint32_t* faction, uint32_t* points) {
    *faction = GUILD_FACTION_NONE;
    *points = 0;
    GuildCliContext* context = GuildCliGetContext();
    if (!context) return;
    const GuildAllianceEntry* first = context->alliance.Head();
    if (!first) {
        if (const GuildRecord* own = GuildAllyRecord(context, context->ownEntry)) {
            *faction = own->faction;
            *points = own->points;
        }
        return;
    }
    const GuildRecord* firstRecord = GuildAllyRecord(context, first);
    // Without a record for the head the outputs keep their defaults, even if other entries have
    // records.
    if (!firstRecord) return;
    *faction = firstRecord->faction;
    for (const GuildAllianceEntry* entry = first; entry; entry = context->alliance.Next(entry)) {
        const GuildRecord* record = GuildAllyRecord(context, entry);
        // Points count only for ranks above 1 with the head's faction: three entries of rank 2
        // with 40, 30 and 50 points, the last of another faction, give 70.
        if (record && entry->rank > 1 && record->faction == *faction) *points += record->points;
    }
}

// The pointer leads into the entry itself and is valid only until that entry is freed.
const uint8_t* GuildCliGetAllianceGuid(uint32_t guildIndex) {
    GuildCliContext* context = GuildCliGetContext();
    const GuildAllianceEntry* entry = context ? GuildAllyFindIndex(context, guildIndex) : nullptr;
    return entry ? entry->guid : nullptr;
}

uint32_t GuildCliGetAllianceRank(uint32_t guildIndex) {
    GuildCliContext* context = GuildCliGetContext();
    const GuildAllianceEntry* entry = context ? GuildAllyFindIndex(context, guildIndex) : nullptr;
    return entry ? entry->rank : 0;
}

// Pass null to start and the last result to go on. With an empty list the walk yields the own
// entry once; otherwise it yields the list alone.
const GuildAllianceEntry* GuildCliNextAllianceEntry(const GuildAllianceEntry* entry) {
    GuildCliContext* context = GuildCliGetContext();
    if (!context) return nullptr;
    if (context->alliance.Empty()) return entry ? nullptr : context->ownEntry;
    if (!entry) return context->alliance.Head();
    // The own entry is not linked in the list, so it has no successor there. A walk that began on
    // an empty list gets here if an entry was added meanwhile.
    if (entry == context->ownEntry) return nullptr;
    return context->alliance.Next(entry);
}
