// GuildCliLocal.h: the guild module's state, GuildCliContext, held in property-context slot 15
// (PROP_SLOT_GUILD): the guild records by index and by guild id, the own guild, its alliance, invitations,
// members with the pending member update, history and the guild list. Every operation of the module reaches
// it through GuildCliGetContext. The game thread.
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Hash.h"
#include "Base/Rtl/List.h"
#include "Base/Rtl/Pool.h"
#include "Base/Rtl/Types.h"
#include "Vq/Guild/Cli/GuildCli.h"
#include "Vq/Guild/Cli/GuildCliMsg.h"
#include "Vq/Net/Cli/GcMsgRecord.h"

#include <cstdint>

using GuildRecord = GuildClient::Guild;

// The parts of a member update assembled from 297, 299, 300 and 301 until 298 names its member.
constexpr uint32_t GUILD_UPDATE_CHAR_NAME = 0x1;
constexpr uint32_t GUILD_UPDATE_TEXT = 0x2;
constexpr uint32_t GUILD_UPDATE_ONLINE = 0x4; // value A and online
constexpr uint32_t GUILD_UPDATE_RANK = 0x8;

struct GuildMemberUpdate {
    uint32_t flags; // GUILD_UPDATE_*
    wchar charName[GUILD_PLAYER_CHARS];
    wchar text[GUILD_TEXT_CHARS];
    uint32_t valueA;
    uint32_t rank;
    uint32_t online;
};

struct GuildCliContext {
    GuildAllianceEntry* ownEntry;                    // owned; null without an own guild
    LIST_DECLARE(GuildAllianceEntry, link) alliance; // owned; the leading guild first when known
    THashTable<GuildAllianceEntry> allianceHash;     // the list's entries by guild id
    wchar memberName[GUILD_PLAYER_CHARS];
    uint32_t historyFlag;
    uint32_t ownIndex;
    uint8_t ownGuid[GUILD_ID_BYTES];
    uint32_t hallMission; // MISSIONS: none
    wchar message[GUILD_MESSAGE_CHARS];
    wchar author[GUILD_PLAYER_CHARS];
    uint32_t ownRank;
    uint32_t connectValue;

    TArray<GuildListEntry> list;
    uint32_t listKindCount[GUILD_LIST_KINDS];
    uint32_t listByte;
    uint32_t listValue;
    uint32_t listComplete; // the next 282 starts a new list

    TArray<GuildEventEntry*> history; // owned, in arrival order

    uint32_t markedGuild;
    TPool<GuildRecord> pool;
    TArray<GuildRecord*> guilds;       // by guild index; null: none
    THashTable<GuildRecord> guildHash; // by guild id

    TArray<GuildInviteEntry*> invites; // owned, by slot; slot 0 never used
    uint32_t inviteKindCount[GUILD_INVITE_KINDS];
    TArray<uint32_t> inviteFree; // freed slots, the most recent last

    TArray<GuildMemberEntry*> members; // owned, by slot; slot 0 never used
    uint32_t memberCount;
    uint32_t rankCount[GUILD_RANKS];
    TArray<uint32_t> memberFree;
    THashTable<GuildMemberEntry> memberHash; // by name

    GuildMemberUpdate* memberUpdate; // owned; null when none pending
};

// ---- Life and lookup (GuCliContext.cpp)

GuildCliContext* GuildCliCreate();
void GuildCliDestroy(GuildCliContext* context);
GuildCliContext* GuildCliGetContext(); // null when the current property context has none

// ---- Shared by the module's files

void GuildCliBroadcast(unsigned uiMsg, const void* record); // record null: no parameter
void GuildCliPostResult(uint32_t value, uint32_t code);     // UI_MSG_GUILD_RESULT {value, code}
// Copies a server text into a field of chars characters: it stops within the source's field of
// sourceChars characters and at chars - 1, and leaves out the words below the first text character, which
// the coded strings the windows build from it reserve for their structure.
void GuildCliCopyText(wchar* dest, unsigned chars, const wchar* source, unsigned sourceChars);
template <unsigned N, unsigned M> void GuildCliCopyText(wchar (&dest)[N], const wchar (&source)[M]) {
    GuildCliCopyText(dest, N, source, M);
}

// The record a message's guild index names (no own-guild substitution); null when none.
GuildRecord* GuildCliRecordAt(GuildCliContext* context, uint32_t guildIndex);
// The record an accessor's guild index names: 0 is the own guild.
const GuildRecord* GuildCliLookup(uint32_t guildIndex);
// The first record with that guild id; null when none.
GuildRecord* GuildCliFindGuid(GuildCliContext* context, const uint8_t* guid);
uint32_t GuildCliHashGuid(const uint8_t* guid);
// Returns every record to the pool and empties the table.
void GuildCliEmptyGuilds(GuildCliContext* context);

// The alliance (GuCliAlliance.cpp). Frees the other guilds' entries and posts UI_MSG_GUILD_ALLIANCE_CLEARED.
void GuildCliEmptyAllianceList(GuildCliContext* context);
// Frees the other guilds' entries and the own entry, without UI messages (resets that drop the own guild
// post UI_MSG_GUILD_ALLIANCE_CLEARED themselves).
void GuildCliFreeAlliance(GuildCliContext* context);
// Message 280's own entry: the old one freed, a new one for a non-zero index.
void GuildCliSetOwnEntry(GuildCliContext* context, const GuildRecord* record);
// The entry of that guild id among the other guilds'; null.
GuildAllianceEntry* GuildCliFindAllianceEntry(GuildCliContext* context, const uint8_t* guid);

// Invitations (GuCliInvite.cpp).
void GuildCliRemoveInvite(GuildCliContext* context, uint32_t slot);
// Removes the invitations of a kind; each removal posts UI_MSG_GUILD_INVITE_REMOVED when post is set.
void GuildCliRemoveInvitesOfKind(GuildCliContext* context, uint32_t kind, bool post);
void GuildCliEmptyInvites(GuildCliContext* context);

// Members and history (GuCliMember.cpp, GuCliEvent.cpp).
void GuildCliEmptyMembers(GuildCliContext* context);
void GuildCliDiscardUpdate(GuildCliContext* context);
void GuildCliEmptyHistory(GuildCliContext* context);
void GuildCliEmptyList(GuildCliContext* context);

// 281 and 305: the own guild's data goes (GuCliRecv.cpp).
void GuildCliDropOwnGuild(GuildCliContext* context);

// ---- Messages

extern GcMsgSink g_guildCliMsgSink;

// The handlers, in GUILD_SRV_RECV (GuCliRecv.cpp) by file.
int GuildCliRecvAllianceAdd(const void* msg, void* param);    // 278 (GuCliAlliance.cpp)
int GuildCliRecvAllianceRemove(const void* msg, void* param); // 279
int GuildCliRecvInviteAdd(const void* msg, void* param);      // 291 (GuCliInvite.cpp)
int GuildCliRecvInviteRemove(const void* msg, void* param);   // 292
int GuildCliRecvMemberAdd(const void* msg, void* param);      // 295 (GuCliMember.cpp)
int GuildCliRecvMemberRemove(const void* msg, void* param);   // 296
int GuildCliRecvUpdateCharName(const void* msg, void* param); // 297
int GuildCliRecvUpdateApply(const void* msg, void* param);    // 298
int GuildCliRecvUpdateText(const void* msg, void* param);     // 299
int GuildCliRecvUpdateOnline(const void* msg, void* param);   // 300
int GuildCliRecvUpdateRank(const void* msg, void* param);     // 301
int GuildCliRecvListEntry(const void* msg, void* param);      // 282 (GuCliEvent.cpp)
int GuildCliRecvListEnd(const void* msg, void* param);        // 283
int GuildCliRecvHistoryEvent(const void* msg, void* param);   // 287
