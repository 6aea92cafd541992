// GuCliMember.cpp: the members of the own guild, by slot and by name, with the counters by rank, and the
// member update that 297, 299, 300 and 301 assemble and 298 applies: messages 295 to 301 and the member
// accessors.
#include "Vq/Guild/Cli/GuildCliLocal.h"

#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"
#include "Base/Rtl/Time.h"
#include "Vq/UiMsg/UiMsg.h"

#include <cstring>

namespace {

// Lookup and insertion both hash through here, so that a stored name is found again under the same
// value.
uint32_t GuildMemHash(const wchar* name) {
    return StrHash(name, GUILD_PLAYER_CHARS);
}

GuildMemberEntry* GuildMemFind(GuildCliContext* context, const wchar* name) {
    const THashTable<GuildMemberEntry>& hash = context->memberHash;
    // Different names may share a hash, so the walk goes on through the matches until the text
    // itself is equal.
    for (GuildMemberEntry* member = hash.FindHash(GuildMemHash(name)); member;
         member = hash.FindHashNext(member))
        if (!StrCmp(member->name, name, GUILD_PLAYER_CHARS)) return member;
    return nullptr;
}

// Removes the member and posts UI_MSG_GUILD_MEMBER_REMOVED {slot}.
void GuildMemRemove(GuildCliContext* context, GuildMemberEntry* member) {
    // Kept aside because the slot is posted after the member is deleted.
    const uint32_t slot = member->slot;
    // The table links the entry itself, so it has to be unlinked while it still exists. The rank
    // counter below also reads the entry before the delete.
    context->memberHash.Unlink(member);
    context->members[slot] = nullptr;
    context->memberFree.Add(slot);
    --context->memberCount;
    --context->rankCount[member->rank];
    delete member;
    const GuildUiWord record = {slot};
    GuildCliBroadcast(UI_MSG_GUILD_MEMBER_REMOVED, &record);
}

// The pending update, made when there is none.
GuildMemberUpdate* GuildMemUpdate(GuildCliContext* context) {
    // There is one pending update for the whole context, and it belongs to no member until the
    // apply message names one. It starts zeroed, so no flag is set for a field that has not
    // arrived.
    if (!context->memberUpdate) context->memberUpdate = new GuildMemberUpdate{};
    return context->memberUpdate;
}

// A rank from the server: it indexes the counters by rank, so one of GUILD_RANKS or more is refused.
bool GuildMemRankOk(const char* handler, uint32_t rank) {
    if (rank < GUILD_RANKS) return true;
    LogMsg(LOG_ERROR, "%s: rank %u is not below %u; dropped", handler, rank, GUILD_RANKS);
    return false;
}

// A name of a message, as the stored names are kept.
void GuildMemName(wchar (&dest)[GUILD_PLAYER_CHARS], const wchar (&source)[GUILD_PLAYER_CHARS]) {
    GuildCliCopyText(dest, source);
}

} // namespace

// ---- The state

void GuildCliEmptyMembers(GuildCliContext* context) {
    // Each member is unlinked from the name table before it is freed. No message is posted for the
    // single members; that is left to the caller.
    for (uint32_t slot = 1; slot < context->members.Count(); ++slot) {
        GuildMemberEntry* member = context->members[slot];
        if (!member) continue;
        context->memberHash.Unlink(member);
        delete member;
    }
    // Slot 0 stays reserved, so the next member added gets slot 1. The free slots are cleared too,
    // since they would lie outside the shortened array.
    context->members.SetCount(1);
    context->memberFree.Clear();
    context->memberCount = 0;
    memset(context->rankCount, 0, sizeof(context->rankCount));
}

void GuildCliDiscardUpdate(GuildCliContext* context) {
    // Deleting null does nothing, so this may be called when no update is pending.
    delete context->memberUpdate;
    context->memberUpdate = nullptr;
}

// ---- Messages

int GuildCliRecvMemberAdd(const void* msg, void*) {
    const GuildMsgMemberAdd* m = (const GuildMsgMemberAdd*)msg;
    GuildCliContext* context = GuildCliGetContext();
    // The rank is checked before the lookup, so a refused message leaves a member already kept
    // under that name as it was.
    if (!context || !GuildMemRankOk("GuildCliRecvMemberAdd", m->rank)) return 1;
    wchar name[GUILD_PLAYER_CHARS];
    GuildMemName(name, m->name);
    GuildMemberEntry* existing = GuildMemFind(context, name);
    // The limit holds only for new names. Replacing a member does not raise the count, so it is
    // still allowed when the list is full.
    if (!existing && context->memberCount >= GUILD_MEMBERS_MAX) {
        LogMsg(LOG_ERROR, "GuildCliRecvMemberAdd: %u members are kept already; dropped", GUILD_MEMBERS_MAX);
        return 1;
    }
    // A known name is replaced, not edited: the windows get a removal and then an addition. The
    // freed slot is on top of the free list, so a member in slot 7 comes back in slot 7.
    if (existing) GuildMemRemove(context, existing);

    GuildMemberEntry* member = new GuildMemberEntry{};
    StrCopy(member->name, name, GUILD_PLAYER_CHARS);
    GuildCliCopyText(member->charName, m->charName);
    // Without a character name the player name stands in, so charName is empty only if the name is
    // too.
    if (!member->charName[0]) StrCopy(member->charName, name, GUILD_PLAYER_CHARS);
    GuildCliCopyText(member->inviter, m->inviter);
    GuildCliCopyText(member->text, m->text);
    member->valueA = m->valueA;
    member->updateTime = TimeGetMs();
    member->joinDate = m->joinDate;
    member->rank = m->rank;
    member->online = m->online;
    // The slot freed last is reused before the array grows, which keeps slot numbers small.
    if (const uint32_t* reuse = context->memberFree.Top()) {
        member->slot = *reuse;
        context->memberFree.Trim(context->memberFree.Count() - 1);
        context->members[member->slot] = member;
    } else {
        member->slot = context->members.Add(member);
    }
    // The name must be in place by now, because the hash is taken from it and GuildMemFind
    // compares against it.
    context->memberHash.Add(member, GuildMemHash(member->name));
    ++context->memberCount;
    ++context->rankCount[member->rank];
    // This record points at the name inside the entry, where the removal message carries the slot.
    const GuildUiMemberName record = {member->name};
    GuildCliBroadcast(UI_MSG_GUILD_MEMBER_ADDED, &record);
    return 1;
}

int GuildCliRecvMemberRemove(const void* msg, void*) {
    const GuildMsgPlayerName* m = (const GuildMsgPlayerName*)msg;
    GuildCliContext* context = GuildCliGetContext();
    if (!context) return 1;
    wchar name[GUILD_PLAYER_CHARS];
    GuildMemName(name, m->name);
    // An unknown name is passed over without a log line or a message.
    if (GuildMemberEntry* member = GuildMemFind(context, name)) GuildMemRemove(context, member);
    return 1;
}

int GuildCliRecvUpdateCharName(const void* msg, void*) {
    const GuildMsgPlayerName* m = (const GuildMsgPlayerName*)msg;
    GuildCliContext* context = GuildCliGetContext();
    if (!context) return 1;
    // The parts may come in any order, as whichever is first creates the update. A part sent twice
    // overwrites the earlier value.
    GuildMemberUpdate* update = GuildMemUpdate(context);
    GuildMemName(update->charName, m->name);
    update->flags |= GUILD_UPDATE_CHAR_NAME;
    return 1;
}

int GuildCliRecvUpdateText(const void* msg, void*) {
    const GuildMsgWordText* m = (const GuildMsgWordText*)msg;
    GuildCliContext* context = GuildCliGetContext();
    if (!context) return 1;
    GuildMemberUpdate* update = GuildMemUpdate(context);
    GuildCliCopyText(update->text, m->text);
    update->flags |= GUILD_UPDATE_TEXT;
    return 1;
}

int GuildCliRecvUpdateOnline(const void* msg, void*) {
    const GuildMsgWords2* m = (const GuildMsgWords2*)msg;
    GuildCliContext* context = GuildCliGetContext();
    if (!context) return 1;
    GuildMemberUpdate* update = GuildMemUpdate(context);
    // Both words share one flag, so they are applied together or not at all.
    update->valueA = m->first;
    update->online = m->second;
    update->flags |= GUILD_UPDATE_ONLINE;
    return 1;
}

int GuildCliRecvUpdateRank(const void* msg, void*) {
    const GuildMsgWord* m = (const GuildMsgWord*)msg;
    GuildCliContext* context = GuildCliGetContext();
    // Refused before GuildMemUpdate is called, so a bad rank neither creates an update nor
    // disturbs one that is pending.
    if (!context || !GuildMemRankOk("GuildCliRecvUpdateRank", m->word)) return 1;
    GuildMemberUpdate* update = GuildMemUpdate(context);
    update->rank = m->word;
    update->flags |= GUILD_UPDATE_RANK;
    return 1;
}

int GuildCliRecvUpdateApply(const void* msg, void*) {
    const GuildMsgPlayerName* m = (const GuildMsgPlayerName*)msg;
    GuildCliContext* context = GuildCliGetContext();
    if (!context) return 1;
    wchar name[GUILD_PLAYER_CHARS];
    GuildMemName(name, m->name);
    GuildMemberEntry* member = GuildMemFind(context, name);
    if (!member) return 1; // the update stays pending
    const GuildMemberUpdate* update = context->memberUpdate;
    if (!update) {
        LogMsg(LOG_ERROR, "GuildCliRecvUpdateApply: no member update is pending; dropped");
        return 1;
    }
    // Saved before the update is applied, because the message at the end reports the old time and
    // online value next to the name.
    const uint32_t timeBefore = member->updateTime;
    const uint32_t onlineBefore = member->online;
    // Only flagged fields are copied. If just the text and the rank arrived, the character name,
    // online value and update time stay as they were.
    if (update->flags & GUILD_UPDATE_CHAR_NAME)
        StrCopy(member->charName, update->charName, GUILD_PLAYER_CHARS);
    if (update->flags & GUILD_UPDATE_TEXT) StrCopy(member->text, update->text, GUILD_TEXT_CHARS);
    if (update->flags & GUILD_UPDATE_ONLINE) {
        member->valueA = update->valueA;
        member->online = update->online;
        // The time moves only with the online part; a change of text or rank does not touch it.
        member->updateTime = TimeGetMs();
    }
    if (update->flags & GUILD_UPDATE_RANK) {
        // The counter has to leave the old rank before the field is overwritten. Going from rank 2
        // to 4 lowers rankCount[2] and raises rankCount[4]; an unchanged rank comes out even.
        --context->rankCount[member->rank];
        member->rank = update->rank;
        ++context->rankCount[member->rank];
    }
    // Dropped once applied, so that its flags do not carry over to the next member. The update
    // pointer must not be used after this.
    GuildCliDiscardUpdate(context);
    const GuildUiMemberUpdated record = {member->name, timeBefore, onlineBefore};
    GuildCliBroadcast(UI_MSG_GUILD_MEMBER_UPDATED, &record);
    return 1;
}

// ---- Accessors

const wchar* GuildCliGetMemberBySlot(uint32_t slot) {
    GuildCliContext* context = GuildCliGetContext();
    // Slot 0, a slot past the end and a freed slot all give null.
    if (!context || !slot || slot >= context->members.Count()) return nullptr;
    const GuildMemberEntry* member = context->members[slot];
    return member ? member->name : nullptr;
}

const wchar* GuildCliNextMember(uint32_t* cursor) {
    GuildCliContext* context = GuildCliGetContext();
    if (!context) return nullptr;
    // A cursor of 0 starts at slot 1, and afterwards it holds the next slot to try. With slots 2
    // and 3 live and Count() 4, the calls leave it at 3, then 4, and the third returns null.
    for (uint32_t slot = *cursor ? *cursor : 1; slot < context->members.Count(); ++slot) {
        if (const GuildMemberEntry* member = context->members[slot]) {
            *cursor = slot + 1;
            return member->name;
        }
    }
    *cursor = context->members.Count();
    return nullptr;
}

uint32_t GuildCliCountOfficers() {
    GuildCliContext* context = GuildCliGetContext();
    // Ranks 3, 4 and 5 count as officers here: with 2, 1 and 1 members in them the result is 4.
    // The indexes are fixed, so a change to the ranks must be made here as well.
    return context ? context->rankCount[3] + context->rankCount[4] + context->rankCount[5] : 0;
}
