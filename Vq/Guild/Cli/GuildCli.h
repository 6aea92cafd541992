// GuildCli.h: the guild module: the client's copy of what the game server says about guilds (every guild the
// client has heard of, the own guild with the player's rank, its alliance, members, history, message and
// invitations, and the guild list the server sends on request); the accessors the guild windows, name tags,
// cape models and the map read, the requests the guild windows send, and the receive rows of the guild
// messages.
//
// Everything runs on the game thread and reads the state of the current property context (slot 15); with no
// guild state every accessor answers its default and every request does nothing. A guild index of 0 is the
// own guild; an index beyond the table or naming an empty slot gives the default. Pointers the accessors and
// UI records hand out stay valid until the next guild message, request or reset.
#pragma once

#include "Base/Rtl/Hash.h"
#include "Base/Rtl/List.h"
#include "Base/Rtl/Types.h"
#include "Net/Msg/Msg.h"
#include "Vq/Guild/Cli/GuildCliMsg.h"

#include <cstdint>

// ---- Values and limits

constexpr uint32_t GUILD_RANKS = 6;          // ranks 0..5; 5 is the highest
constexpr uint32_t GUILD_RANK_LEADER = 5;    // the gate of the leader's requests
constexpr uint32_t GUILD_RANK_OFFICER = 4;   // the gate of the officers' requests (4 and 5)
constexpr uint32_t GUILD_KIND_UNKNOWN = 7;   // the kind of a guild no 289 described
constexpr uint32_t GUILD_FACTION_NONE = 4;   // a guild without faction
constexpr uint32_t GUILD_ALLIANCE_LEAD = 3;  // the alliance rank of the alliance's leading guild
constexpr uint32_t GUILD_STATUS_CAPE = 20;   // from this status on the guild's cape is shown
constexpr uint32_t GUILD_STATUS_HALL = 40;   // from this status on the own guild has a hall
constexpr uint32_t GUILD_INVITE_KINDS = 3;   // 0 alliance, 1 guest, 2 member
constexpr uint32_t GUILD_LIST_KINDS = 2;     // guild-list entries of kind 0 and 1
constexpr unsigned GUILD_TAG_CHARS = 5;      // a stored tag: 4 characters and the terminator
constexpr unsigned GUILD_HISTORY_MAX = 512;  // history events kept; later ones are dropped
constexpr unsigned GUILD_LIST_MAX = 1024;    // guild-list entries kept
constexpr unsigned GUILD_INVITES_MAX = 256;  // invitations kept
constexpr unsigned GUILD_MEMBERS_MAX = 1024; // members kept

// Result codes of 0x100000df that the client posts itself when it refuses a request.
constexpr uint32_t GUILD_RESULT_NO_INVITE = 17; // the invitation named does not exist
constexpr uint32_t GUILD_RESULT_RANK = 25;      // the own rank is too low

// Invitation kinds (message 181 and 291).
constexpr uint32_t GUILD_INVITE_ALLIANCE = 0;
constexpr uint32_t GUILD_INVITE_GUEST = 1;
constexpr uint32_t GUILD_INVITE_MEMBER = 2;

// Flags of a guild record.
constexpr uint32_t GUILD_FLAG_ALLIANCE = 0x1; // the guild belongs to the own alliance
constexpr uint32_t GUILD_FLAG_FULL = 0x2;     // filled by the full message 289
constexpr uint32_t GUILD_FLAG_SERVER = 0x4;   // bit 0 of the server's flag byte
constexpr uint32_t GUILD_FLAG_MARK = 0x8;     // bit 1 of the server's flag byte: the marked guild

// ---- Records

// A guild's cape as the server sends it: five bytes, a 16-bit value and a byte, each widened.
struct GuildCape {
    uint32_t values[GUILD_CAPE_VALUES];
};
constexpr unsigned GUILD_CAPE_EMBLEM = 5; // the emblem's place among a cape's values

namespace GuildClient {
// A guild the client has heard of (pooled; found by guild index and by guild id).
struct Guild {
    uint8_t guid[GUILD_ID_BYTES];
    CHashLink hashLink;
    uint32_t guildIndex;
    uint32_t number1;
    uint32_t status; // GUILD_STATUS_CAPE, GUILD_STATUS_HALL
    wchar name[GUILD_NAME_CHARS];
    uint32_t number2;
    uint32_t faction; // GUILD_FACTION_NONE: none
    uint32_t points;
    uint32_t number3;
    wchar tag[GUILD_TAG_CHARS];
    uint32_t flags; // GUILD_FLAG_*
    GuildCape cape;
    uint32_t kind; // GUILD_KIND_UNKNOWN until a 289
};
} // namespace GuildClient

// A guild of the own alliance; the own guild's entry is held apart from the others'.
struct GuildAllianceEntry {
    uint32_t guildIndex; // 0 after GuildCliResetForMap until the guild's record comes again
    uint32_t value;      // message 278's
    uint32_t rank;       // GUILD_ALLIANCE_LEAD marks the leading guild
    uint8_t guid[GUILD_ID_BYTES];
    TLink<GuildAllianceEntry> link;
    CHashLink hashLink;
};

struct GuildInviteEntry {
    wchar guildName[GUILD_NAME_CHARS];
    wchar tag[GUILD_TAG_CHARS];
    wchar name[GUILD_NAME_CHARS]; // from a GUILD_PLAYER_CHARS field
    uint32_t valueB;
    uint32_t receiveTime; // TimeGetMs when it came
    uint32_t valueA;
    uint32_t slot;
    uint32_t kind; // GUILD_INVITE_*
    uint8_t guid[GUILD_ID_BYTES];
};

// A member of the own guild. The name is the first field: the name pointers the accessors and UI records
// hand out are pointers to the member's entry.
struct GuildMemberEntry {
    wchar name[GUILD_PLAYER_CHARS];     // the key (exact comparison)
    wchar charName[GUILD_PLAYER_CHARS]; // the character name, or the name when the server sent none
    wchar inviter[GUILD_PLAYER_CHARS];
    wchar text[GUILD_TEXT_CHARS];
    uint32_t valueA;
    uint32_t updateTime; // TimeGetMs of its arrival or its last value update
    uint32_t joinDate;   // a packed calendar time
    uint32_t rank;       // below GUILD_RANKS
    uint32_t online;     // non-zero while online
    uint32_t slot;
    CHashLink hashLink;
};

struct GuildEventEntry {
    uint32_t value;
    wchar text[GUILD_TEXT_CHARS];
    uint32_t id; // its position in the history
};

struct GuildListEntry {
    uint32_t value;
    uint32_t kind; // 0 or 1
    uint32_t number;
    wchar name[GUILD_NAME_CHARS];
    wchar tag[GUILD_TAG_CHARS];
    GuildCape cape;
    uint32_t key; // the list is sorted by it once complete
};

// ---- UI records (the parameter of the guild UI messages of Vq/UiMsg/UiMsg.h; valid during the broadcast)

struct GuildUiWord { // {guild index}, {rank}, {number}, {slot}, {mission}
    uint32_t value;
};
struct GuildUiWords2 { // UI_MSG_GUILD_FACTION {faction, points}, _STATUS {index, status}, _RESULT {value,
                       // code}
    uint32_t a, b;
};
struct GuildUiAllianceEntry { // UI_MSG_GUILD_ALLIANCE_ENTRY
    const GuildAllianceEntry* entry;
};
struct GuildUiOwn { // UI_MSG_GUILD_OWN
    const wchar* name;
    const wchar* tag;
    uint32_t cape[GUILD_CAPE_VALUES];
};
struct GuildUiRecord { // UI_MSG_GUILD_RECORD_SET (289), UI_MSG_GUILD_RECORD_ADDED (288)
    uint32_t guildIndex;
    const GuildClient::Guild* record;
};
struct GuildUiEvent { // UI_MSG_GUILD_HISTORY_EVENT
    const GuildEventEntry* event;
};
struct GuildUiInvite { // UI_MSG_GUILD_INVITE_ADDED
    const GuildInviteEntry* invite;
};
struct GuildUiMemberName { // UI_MSG_GUILD_MEMBER_ADDED (the member's name: its entry)
    const wchar* name;
};
struct GuildUiMemberUpdated { // UI_MSG_GUILD_MEMBER_UPDATED
    const wchar* name;
    uint32_t updateTimeBefore;
    uint32_t onlineBefore;
};
struct GuildUiMessage { // UI_MSG_GUILD_MESSAGE (an empty author when the text is empty)
    const wchar* text;
    const wchar* author;
};

// ---- The own guild and the guild records

uint32_t GuildCliGetOwnGuildIndex();      // 0: no guild
const uint8_t* GuildCliGetOwnGuildGuid(); // GUILD_ID_BYTES bytes; null with no guild state
uint32_t GuildCliGetOwnRank();            // 0..5
const wchar* GuildCliGetMemberName();     // the player's name when the own guild was set; null when empty
const wchar* GuildCliGetGuildName(uint32_t guildIndex);     // null
const wchar* GuildCliGetGuildTag(uint32_t guildIndex);      // null
uint32_t GuildCliGetGuildStatus(uint32_t guildIndex);       // 0
const GuildCape* GuildCliGetGuildCape(uint32_t guildIndex); // null below GUILD_STATUS_CAPE
bool GuildCliIsGuildFlagged(uint32_t guildIndex);           // GUILD_FLAG_SERVER
bool GuildCliIsInAlliance(uint32_t guildIndex);             // GUILD_FLAG_ALLIANCE
void GuildCliGetGuildFaction(uint32_t guildIndex, uint32_t* faction, uint32_t* points); // 4 and 0
uint32_t GuildCliGetGuildNumber1(uint32_t guildIndex);                                  // 0
uint32_t GuildCliGetGuildNumber2(uint32_t guildIndex);                                  // 0
uint32_t GuildCliGetGuildNumber3(uint32_t guildIndex);                                  // 0
uint32_t GuildCliGetGuildKind(uint32_t guildIndex);                                     // 7
uint32_t GuildCliGetMarkedGuild(); // the guild index of the last record with GUILD_FLAG_MARK; 0
// The hall mission while the own guild's record has status GUILD_STATUS_HALL or more, else MISSIONS.
uint32_t GuildCliGetHallMission();
const wchar* GuildCliGetMessage();       // the guild message (empty when none)
const wchar* GuildCliGetMessageAuthor(); // its author; empty while the message is
uint32_t GuildCliGetConnectValue();
uint32_t GuildCliGetHistoryFlag(); // 1 once message 284 came

// ---- The alliance

// The guild index of the first alliance entry when it leads (alliance rank 3), else the own entry's; 0
// without an own entry.
uint32_t GuildCliGetAllianceLeader();
// The player's guild leads its alliance and he holds rank 5.
bool GuildCliIsAllianceLeader();
// Without other entries the own guild's faction and points; else the first entry's guild's faction and the
// points of the entries' guilds above alliance rank 1 of that faction. 4 and 0 when unknown.
void GuildCliGetAllianceFaction(uint32_t* faction, uint32_t* points);
const uint8_t* GuildCliGetAllianceGuid(uint32_t guildIndex); // the guild's entry's guild id; null
uint32_t GuildCliGetAllianceRank(uint32_t guildIndex);       // the guild's entry's alliance rank; 0
// The first other entry for null, else the one after entry; with no other entries the own entry for null
// and null after it.
const GuildAllianceEntry* GuildCliNextAllianceEntry(const GuildAllianceEntry* entry);

// ---- Invitations, members, history, the guild list

const GuildInviteEntry* GuildCliGetInvite(uint32_t slot); // null
const uint8_t* GuildCliGetInviteGuid(uint32_t slot);      // null
uint32_t GuildCliGetInviteCount(uint32_t kind);           // 0 for a kind of 3 or more
// The invitation in the first used slot at or after *cursor (start with 0), *cursor then past it; null at
// the end.
const GuildInviteEntry* GuildCliNextInvite(uint32_t* cursor);
const wchar* GuildCliGetMemberBySlot(uint32_t slot);       // the member's name (its entry); null
const wchar* GuildCliNextMember(uint32_t* cursor);         // as GuildCliNextInvite, the member's name
uint32_t GuildCliCountOfficers();                          // members of ranks 3, 4 and 5
const GuildEventEntry* GuildCliGetEvent(uint32_t i);       // the i-th history event; null
const GuildListEntry* GuildCliFindListEntry(uint32_t key); // null
uint32_t GuildCliGetListValue();                           // the list byte of message 283
// The guild holding a place a guild can hold: the list entry whose key is the mission's holdable-location
// value (its kind the holder's faction, 0 or 1; the emblem the cape's GUILD_CAPE_EMBLEM value); null for a
// place no guild can hold, one nobody holds, or a mission of MISSIONS or more.
const GuildListEntry* GuildCliGetLocationHolder(uint32_t mission);

// ---- Resets

void GuildCliClearOwnGuild(); // the own guild index and rank to 0 (the game connection opens)
// The client leaves a game server: no own guild or rank, every alliance entry's guild index 0, no guild
// records (the indexes are the server's per connection).
void GuildCliResetForMap();
// The account data arrived, or the client reconnects: everything but the guild list is emptied; posts
// UI_MSG_GUILD_ALLIANCE_CLEARED and UI_MSG_GUILD_RESET.
void GuildCliReset();

// ---- Requests (179 to 191)

// Each sends its message on the game connection with the caller's request value. A gate the own rank does
// not pass posts UI_MSG_GUILD_RESULT {value, GUILD_RESULT_RANK} and sends nothing; an invitation slot that
// holds none posts {value, GUILD_RESULT_NO_INVITE}. Names and texts are cut to their fields; null is a
// caller's mistake.
void GuildCliSend179(const wchar* name, uint32_t value);      // rank 5
void GuildCliSend180(const wchar* name, uint32_t value);      // rank 5
void GuildCliInviteGuild(const wchar* name, uint32_t value);  // 181 kind 0, rank 5: a guild into the alliance
void GuildCliInviteGuest(const wchar* name, uint32_t value);  // 181 kind 1, officer
void GuildCliInviteMember(const wchar* name, uint32_t value); // 181 kind 2, officer
void GuildCliAcceptInvite(uint32_t slot, uint32_t value);     // 182 with the invitation's guild id and kind
void GuildCliDeclineInvite(uint32_t slot, uint32_t value);    // 183, likewise
void GuildCliSend184(const wchar* name, uint32_t value);      // officer
void GuildCliSend185(uint32_t guildIndex, uint32_t value);    // rank 5; guildIndex below 0x10000
void GuildCliSend186(const wchar* name, uint32_t value);      // officer
void GuildCliSend187(uint32_t value);                         // no gate
// 188, unless the own guild leads its alliance (GuildCliGetAllianceLeader): then nothing, and no result.
void GuildCliLeaveAlliance(uint32_t value);
void GuildCliSend189(const wchar* name, uint32_t value);      // officer
void GuildCliSetMessage(const wchar* text, uint32_t value);   // 190, officer; the message is set once sent
void GuildCliSend191Kind0(const wchar* name, uint32_t value); // officer
void GuildCliSend191Kind2(const wchar* name, uint32_t value); // officer

// ---- Message table

// The receive rows of 278 to 308, in GUILD_SRV_MSGS's order (GuildCliMsg.h); every handler returns 1. Server
// data the state cannot take is logged at Error and dropped whole.
extern const MsgRecvDesc GUILD_SRV_RECV[];
extern const unsigned GUILD_SRV_RECV_COUNT;
