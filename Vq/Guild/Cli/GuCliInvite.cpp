// GuCliInvite.cpp: the invitations that concern the own guild, by slot (freed slots reused, the most recent
// first, so that the slot numbers the windows hold stay small): messages 291 and 292 and their accessors.
#include "Vq/Guild/Cli/GuildCliLocal.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Time.h"
#include "Vq/UiMsg/UiMsg.h"

#include <cstring>

namespace {

// Slot 0 is never a real invitation, so it gives null, as does a slot at or past Count(). A freed
// slot gives null as well, because GuildCliRemoveInvite clears its cell, so callers need just one
// null test.
GuildInviteEntry* GuildInvAt(GuildCliContext* context, uint32_t slot) {
    return slot && slot < context->invites.Count() ? context->invites[slot] : nullptr;
}

// Adds up the counters by kind, because Count() also covers slot 0 and freed slots. With slots 1
// to 4 handed out and slot 2 freed, Count() is 5 but the sum is 3.
unsigned GuildInvLive(const GuildCliContext* context) {
    unsigned live = 0;
    for (uint32_t count : context->inviteKindCount) live += count;
    return live;
}

} // namespace

// ---- The state

void GuildCliRemoveInvite(GuildCliContext* context, uint32_t slot) {
    // The slot must hold a live invitation, as its kind is read next to lower the right counter.
    GuildInviteEntry* invite = GuildInvAt(context, slot);
    ASSERT(invite);
    --context->inviteKindCount[invite->kind];
    // The null cell and the free list entry belong together: loops skip the cell, and the next add
    // may take the slot again.
    context->invites[slot] = nullptr;
    context->inviteFree.Add(slot);
    delete invite;
}

void GuildCliRemoveInvitesOfKind(GuildCliContext* context, uint32_t kind, bool post) {
    // Removing during the walk works because a removal only clears a cell; it moves no other entry
    // and leaves Count() alone.
    for (uint32_t slot = 1; slot < context->invites.Count(); ++slot) {
        const GuildInviteEntry* invite = context->invites[slot];
        if (!invite || invite->kind != kind) continue;
        GuildCliRemoveInvite(context, slot);
        if (post) {
            const GuildUiWord record = {slot};
            GuildCliBroadcast(UI_MSG_GUILD_INVITE_REMOVED, &record);
        }
    }
}

// Posts nothing for the entries it frees, so the caller has to tell the windows, as
// GuildRecvMembershipEnded does with UI_MSG_GUILD_RESET.
void GuildCliEmptyInvites(GuildCliContext* context) {
    for (uint32_t slot = 1; slot < context->invites.Count(); ++slot) delete context->invites[slot];
    // One cell stays for slot 0, so the next add gets slot 1. The free list must be cleared with
    // it, or a slot left there would point past the shortened array.
    context->invites.SetCount(1);
    context->inviteFree.Clear();
    memset(context->inviteKindCount, 0, sizeof(context->inviteKindCount));
}

// ---- Messages

int GuildCliRecvInviteAdd(const void* msg, void*) {
    const GuildMsgInviteAdd* m = (const GuildMsgInviteAdd*)msg;
    GuildCliContext* context = GuildCliGetContext();
    if (!context) return 1;
    // The kind indexes inviteKindCount, so it is checked before anything is allocated or counted.
    if (m->kind >= GUILD_INVITE_KINDS) {
        LogMsg(LOG_ERROR, "GuildCliRecvInviteAdd: invitation kind %u is not one of the %u; dropped", m->kind,
               GUILD_INVITE_KINDS);
        return 1;
    }
    if (GuildInvLive(context) >= GUILD_INVITES_MAX) {
        LogMsg(LOG_ERROR, "GuildCliRecvInviteAdd: %u invitations are kept already; dropped",
               GUILD_INVITES_MAX);
        return 1;
    }
    GuildInviteEntry* invite = new GuildInviteEntry{};
    GuildCliCopyText(invite->guildName, m->guildName);
    GuildCliCopyText(invite->tag, GUILD_TAG_CHARS, m->tag, GUILD_TAG_WIRE_CHARS);
    GuildCliCopyText(invite->name, GUILD_NAME_CHARS, m->name, GUILD_PLAYER_CHARS);
    invite->valueB = m->valueB;
    invite->receiveTime = TimeGetMs();
    invite->valueA = m->valueA;
    invite->kind = m->kind;
    memcpy(invite->guid, m->guid, GUILD_ID_BYTES);
    // The slot freed last is taken first: after slots 2 and 4 are freed in that order, the next
    // adds take 4, then 2, and only then does the array grow.
    if (const uint32_t* reuse = context->inviteFree.Top()) {
        invite->slot = *reuse;
        context->inviteFree.Trim(context->inviteFree.Count() - 1);
        context->invites[invite->slot] = invite;
    } else {
        invite->slot = context->invites.Add(invite);
    }
    ++context->inviteKindCount[invite->kind];
    // The record carries a pointer to the entry, which the context keeps owning; it is good until
    // the invitation is removed.
    const GuildUiInvite record = {invite};
    GuildCliBroadcast(UI_MSG_GUILD_INVITE_ADDED, &record);
    return 1;
}

int GuildCliRecvInviteRemove(const void* msg, void*) {
    const GuildMsgInviteRemove* m = (const GuildMsgInviteRemove*)msg;
    GuildCliContext* context = GuildCliGetContext();
    if (!context) return 1;
    for (uint32_t slot = 1; slot < context->invites.Count(); ++slot) {
        const GuildInviteEntry* invite = context->invites[slot];
        // Kind and guid must both match, so the same guid under another kind stays. Without a
        // match nothing is removed or posted.
        if (!invite || invite->kind != m->kind || memcmp(invite->guid, m->guid, GUILD_ID_BYTES)) continue;
        GuildCliRemoveInvite(context, slot);
        const GuildUiWord record = {slot};
        GuildCliBroadcast(UI_MSG_GUILD_INVITE_REMOVED, &record);
        break;
    }
    return 1;
}

// ---- Accessors

const GuildInviteEntry* GuildCliGetInvite(uint32_t slot) {
    GuildCliContext* context = GuildCliGetContext();
    return context ? GuildInvAt(context, slot) : nullptr;
}

const uint8_t* GuildCliGetInviteGuid(uint32_t slot) {
    const GuildInviteEntry* invite = GuildCliGetInvite(slot);
    return invite ? invite->guid : nullptr;
}

uint32_t GuildCliGetInviteCount(uint32_t kind) {
    GuildCliContext* context = GuildCliGetContext();
    return context && kind < GUILD_INVITE_KINDS ? context->inviteKindCount[kind] : 0;
}

// Start with a cursor of 0; it then holds the next slot to look at. With slots 1 and 3 live and
// Count() 4, the calls give slot 1 (cursor 2), slot 3 (cursor 4), then null. The slot of the
// returned entry is the cursor less 1.
const GuildInviteEntry* GuildCliNextInvite(uint32_t* cursor) {
    GuildCliContext* context = GuildCliGetContext();
    if (!context) return nullptr;
    for (uint32_t slot = *cursor ? *cursor : 1; slot < context->invites.Count(); ++slot) {
        if (const GuildInviteEntry* invite = context->invites[slot]) {
            *cursor = slot + 1;
            return invite;
        }
    }
    *cursor = context->invites.Count();
    return nullptr;
}
