// GuildCliMsg.h: the guild messages of the game protocol on channel 0: the wire descriptions of the 13 the
// client sends (179 to 191) and of the 31 the game server sends (278 to 308), in the field notation of the
// mission messages, with the decoded records the handlers and senders use.
#pragma once

#include "Base/Rtl/Types.h"
#include "Net/Msg/Msg.h"
#include "Vq/Mission/Cli/MissionCliMsg.h"

#include <cstdint>

// ---- Message ids ----

enum : uint32_t {
    // The ids run without a gap and the send table follows their order, so a message's place in
    // GUILD_CLI_MSGS is its id - 179: 182 stands at 3.
    GUILD_CLI_MEMBER_179 = 179,
    GUILD_CLI_MEMBER_180 = 180,
    GUILD_CLI_INVITE = 181,
    GUILD_CLI_ACCEPT_INVITE = 182,
    GUILD_CLI_DECLINE_INVITE = 183,
    GUILD_CLI_MEMBER_184 = 184,
    GUILD_CLI_GUILD_185 = 185,
    GUILD_CLI_MEMBER_186 = 186,
    GUILD_CLI_187 = 187,
    GUILD_CLI_LEAVE_ALLIANCE = 188,
    GUILD_CLI_MEMBER_189 = 189,
    GUILD_CLI_SET_MESSAGE = 190,
    GUILD_CLI_NAME_191 = 191,
};
enum : uint32_t {
    // Also without a gap: a message's place in GUILD_SRV_MSGS is its id - 278, so 298 stands at
    // 20. The receive rows keep the same order.
    GUILD_SRV_ALLIANCE_ADD = 278,
    GUILD_SRV_ALLIANCE_REMOVE = 279,
    GUILD_SRV_OWN = 280,
    // Handled like 305 as far as the state goes: both drop the own guild's data.
    GUILD_SRV_NONE = 281,
    GUILD_SRV_LIST_ENTRY = 282,
    GUILD_SRV_LIST_END = 283,
    GUILD_SRV_HISTORY_READY = 284,
    GUILD_SRV_RANK = 285,
    GUILD_SRV_NUMBER_3 = 286,
    GUILD_SRV_HISTORY_EVENT = 287,
    GUILD_SRV_RECORD = 288,
    GUILD_SRV_RECORD_FULL = 289,
    GUILD_SRV_FACTION = 290,
    GUILD_SRV_INVITE_ADD = 291,
    GUILD_SRV_INVITE_REMOVE = 292,
    GUILD_SRV_NUMBER_1 = 293,
    GUILD_SRV_STATUS = 294,
    GUILD_SRV_MEMBER_ADD = 295,
    GUILD_SRV_MEMBER_REMOVE = 296,
    GUILD_SRV_UPDATE_CHAR_NAME = 297,
    // Closes a member update: 297, 299, 300 and 301 carry parts without saying whose they are, and
    // this one names the member they belong to. It therefore has to come after them.
    GUILD_SRV_UPDATE_APPLY = 298,
    GUILD_SRV_UPDATE_TEXT = 299,
    GUILD_SRV_UPDATE_ONLINE = 300,
    GUILD_SRV_UPDATE_RANK = 301,
    GUILD_SRV_HALL = 302,
    GUILD_SRV_MESSAGE = 303,
    GUILD_SRV_NUMBER_2 = 304,
    GUILD_SRV_MEMBERSHIP_ENDED = 305,
    GUILD_SRV_RESULT = 306,
    GUILD_SRV_CONNECT_VALUE = 307,
    GUILD_SRV_CAPE_CHANGED = 308,
};
// 191 - 179 + 1. The counts size the tables below: an extra row fails to compile, but a missing
// one would leave an empty description at the end without any error.
constexpr unsigned GUILD_CLI_MSG_COUNT = 13;
// 308 - 278 + 1.
constexpr unsigned GUILD_SRV_MSG_COUNT = 31;

// Sizes the handlers and senders share with the descriptions (characters with the terminator).
constexpr unsigned GUILD_ID_BYTES = 16;       // a guild id
// The terminator is included, so a name has at most 31 characters; in a record the field takes 64
// bytes.
constexpr unsigned GUILD_NAME_CHARS = 32;     // guild names, and names of 181 and 191
// Six characters take 12 bytes, a multiple of four, so the words that follow a tag in the records
// need no padding.
constexpr unsigned GUILD_TAG_WIRE_CHARS = 6;  // a tag field on the wire; stored as 4 and the terminator
// Also the size of the member table's key, which is compared exactly.
constexpr unsigned GUILD_PLAYER_CHARS = 20;   // member, character, inviter and author names
constexpr unsigned GUILD_TEXT_CHARS = 64;     // history events and member texts
// By far the largest text field: 512 bytes in the record.
constexpr unsigned GUILD_MESSAGE_CHARS = 256; // the guild message
// Must equal the number of fields in GUILD_FIELD_CAPE. The 16-bit value has index 5, which is
// GUILD_CAPE_EMBLEM.
constexpr unsigned GUILD_CAPE_VALUES = 7;     // five bytes, a 16-bit value, a byte

// ---- Descriptions ----

// Why: the descriptions live in the header so that the test game server decodes and encodes with exactly the
// client's tables without linking the guild module. The record of each is its id, then every field at its
// maximum size in this order (the layer's decoded form); the structs below pin those records.

#define GUILD_FIELD_GUID MissionFieldBytes(GUILD_ID_BYTES)
// Seven fields, which decode to seven words, 28 bytes, whatever their width on the wire. The macro
// is removed again after the descriptions, so it doesn't leak into files that include this header.
#define GUILD_FIELD_CAPE                                                                                     \
    MISSION_FIELD_U8, MISSION_FIELD_U8, MISSION_FIELD_U8, MISSION_FIELD_U8, MISSION_FIELD_U8,                \
        MISSION_FIELD_U16, MISSION_FIELD_U8

// What the client sends: every message starts with the caller's request value.
inline constexpr uint32_t GUILD_CLI_MEMBER_179_CMDS[] = {GUILD_CLI_MEMBER_179, MISSION_FIELD_U32,
                                                         MissionFieldWstr(GUILD_PLAYER_CHARS)};
// Same fields as 179; only the id in the first element tells them apart, so both share the record
// GuildMsgName.
inline constexpr uint32_t GUILD_CLI_MEMBER_180_CMDS[] = {GUILD_CLI_MEMBER_180, MISSION_FIELD_U32,
                                                         MissionFieldWstr(GUILD_PLAYER_CHARS)};
// value, name, kind (0 a guild into the alliance, 1 a guest, 2 a member)
inline constexpr uint32_t GUILD_CLI_INVITE_CMDS[] = {GUILD_CLI_INVITE, MISSION_FIELD_U32,
                                                     MissionFieldWstr(GUILD_NAME_CHARS), MISSION_FIELD_U8};
// value, the invitation's guild id and kind
inline constexpr uint32_t GUILD_CLI_ACCEPT_INVITE_CMDS[] = {GUILD_CLI_ACCEPT_INVITE, MISSION_FIELD_U32,
                                                            GUILD_FIELD_GUID, MISSION_FIELD_U8};
// Must stay field for field like 182, because one function fills the record for both.
inline constexpr uint32_t GUILD_CLI_DECLINE_INVITE_CMDS[] = {GUILD_CLI_DECLINE_INVITE, MISSION_FIELD_U32,
                                                             GUILD_FIELD_GUID, MISSION_FIELD_U8};
// A third user of GuildMsgName, along with 186 and 189; a change of fields in one of them would
// need a record of its own.
inline constexpr uint32_t GUILD_CLI_MEMBER_184_CMDS[] = {GUILD_CLI_MEMBER_184, MISSION_FIELD_U32,
                                                         MissionFieldWstr(GUILD_PLAYER_CHARS)};
// value, guild index
inline constexpr uint32_t GUILD_CLI_GUILD_185_CMDS[] = {GUILD_CLI_GUILD_185, MISSION_FIELD_U32,
                                                        MISSION_FIELD_U16};
inline constexpr uint32_t GUILD_CLI_MEMBER_186_CMDS[] = {GUILD_CLI_MEMBER_186, MISSION_FIELD_U32,
                                                         MissionFieldWstr(GUILD_PLAYER_CHARS)};
// The request value is the whole content; the record is two words.
inline constexpr uint32_t GUILD_CLI_187_CMDS[] = {GUILD_CLI_187, MISSION_FIELD_U32};
// No guild is named: the request can only concern the sender's own guild.
inline constexpr uint32_t GUILD_CLI_LEAVE_ALLIANCE_CMDS[] = {GUILD_CLI_LEAVE_ALLIANCE, MISSION_FIELD_U32};
inline constexpr uint32_t GUILD_CLI_MEMBER_189_CMDS[] = {GUILD_CLI_MEMBER_189, MISSION_FIELD_U32,
                                                         MissionFieldWstr(GUILD_PLAYER_CHARS)};
// The author isn't sent, although 303 brings one back with the text.
inline constexpr uint32_t GUILD_CLI_SET_MESSAGE_CMDS[] = {GUILD_CLI_SET_MESSAGE, MISSION_FIELD_U32,
                                                          MissionFieldWstr(GUILD_MESSAGE_CHARS)};
// value, kind (0 or 2), name
inline constexpr uint32_t GUILD_CLI_NAME_191_CMDS[] = {GUILD_CLI_NAME_191, MISSION_FIELD_U32,
                                                       MISSION_FIELD_U8, MissionFieldWstr(GUILD_NAME_CHARS)};

// What the game server sends. index is a uint16 guild index, guid a guild id.
// index, guid, alliance rank, value
inline constexpr uint32_t GUILD_SRV_ALLIANCE_ADD_CMDS[] = {
    GUILD_SRV_ALLIANCE_ADD, MISSION_FIELD_U16, GUILD_FIELD_GUID, MISSION_FIELD_U8, MISSION_FIELD_U32};
// The guild id alone is enough, as the alliance's entries are hashed by it; no guild index is
// carried.
inline constexpr uint32_t GUILD_SRV_ALLIANCE_REMOVE_CMDS[] = {GUILD_SRV_ALLIANCE_REMOVE, GUILD_FIELD_GUID};
// index, guid, own rank
inline constexpr uint32_t GUILD_SRV_OWN_CMDS[] = {GUILD_SRV_OWN, MISSION_FIELD_U16, GUILD_FIELD_GUID,
                                                  MISSION_FIELD_U8};
// A description of one element: the id with no fields after it. The same holds for 284, 305 and
// 308.
inline constexpr uint32_t GUILD_SRV_NONE_CMDS[] = {GUILD_SRV_NONE};
// key, value, kind, number, name, tag, cape
inline constexpr uint32_t GUILD_SRV_LIST_ENTRY_CMDS[] = {GUILD_SRV_LIST_ENTRY,
                                                         MISSION_FIELD_U16,
                                                         MISSION_FIELD_U8,
                                                         MISSION_FIELD_U8,
                                                         MISSION_FIELD_U32,
                                                         MissionFieldWstr(GUILD_NAME_CHARS),
                                                         MissionFieldWstr(GUILD_TAG_WIRE_CHARS),
                                                         GUILD_FIELD_CAPE};
// value, byte
inline constexpr uint32_t GUILD_SRV_LIST_END_CMDS[] = {GUILD_SRV_LIST_END, MISSION_FIELD_U32,
                                                       MISSION_FIELD_U8};
// The message's arrival is its whole meaning; GuildCliGetHistoryFlag gives 1 from then on.
inline constexpr uint32_t GUILD_SRV_HISTORY_READY_CMDS[] = {GUILD_SRV_HISTORY_READY};
// The own rank alone, without an index, as it concerns the player's guild. Ranks run from 0 to 5.
inline constexpr uint32_t GUILD_SRV_RANK_CMDS[] = {GUILD_SRV_RANK, MISSION_FIELD_U8};
// Guild index, then the number; 293 and 304 have the same fields for numbers 1 and 2, and the
// three share GuildMsgWords2.
inline constexpr uint32_t GUILD_SRV_NUMBER_3_CMDS[] = {GUILD_SRV_NUMBER_3, MISSION_FIELD_U16,
                                                       MISSION_FIELD_U32};
// value, text
inline constexpr uint32_t GUILD_SRV_HISTORY_EVENT_CMDS[] = {GUILD_SRV_HISTORY_EVENT, MISSION_FIELD_U32,
                                                            MissionFieldWstr(GUILD_TEXT_CHARS)};
// index, guid, name, tag, status, cape, faction, points, flags
inline constexpr uint32_t GUILD_SRV_RECORD_CMDS[] = {GUILD_SRV_RECORD,
                                                     MISSION_FIELD_U16,
                                                     GUILD_FIELD_GUID,
                                                     MissionFieldWstr(GUILD_NAME_CHARS),
                                                     MissionFieldWstr(GUILD_TAG_WIRE_CHARS),
                                                     MISSION_FIELD_U8,
                                                     GUILD_FIELD_CAPE,
                                                     MISSION_FIELD_U8,
                                                     MISSION_FIELD_U32,
                                                     MISSION_FIELD_U8};
// index, guid, name, tag, status, kind, cape, faction, points, number 3, number 2, number 1, flags
inline constexpr uint32_t GUILD_SRV_RECORD_FULL_CMDS[] = {GUILD_SRV_RECORD_FULL,
                                                          MISSION_FIELD_U16,
                                                          GUILD_FIELD_GUID,
                                                          MissionFieldWstr(GUILD_NAME_CHARS),
                                                          MissionFieldWstr(GUILD_TAG_WIRE_CHARS),
                                                          MISSION_FIELD_U8,
                                                          MISSION_FIELD_U8,
                                                          GUILD_FIELD_CAPE,
                                                          MISSION_FIELD_U8,
                                                          MISSION_FIELD_U32,
                                                          MISSION_FIELD_U32,
                                                          MISSION_FIELD_U32,
                                                          MISSION_FIELD_U32,
                                                          MISSION_FIELD_U8};
// index, faction, points
inline constexpr uint32_t GUILD_SRV_FACTION_CMDS[] = {GUILD_SRV_FACTION, MISSION_FIELD_U16, MISSION_FIELD_U8,
                                                      MISSION_FIELD_U32};
// guid, guild name, tag, name, value A, value B, kind
inline constexpr uint32_t GUILD_SRV_INVITE_ADD_CMDS[] = {GUILD_SRV_INVITE_ADD,
                                                         GUILD_FIELD_GUID,
                                                         MissionFieldWstr(GUILD_NAME_CHARS),
                                                         MissionFieldWstr(GUILD_TAG_WIRE_CHARS),
                                                         MissionFieldWstr(GUILD_PLAYER_CHARS),
                                                         MISSION_FIELD_U32,
                                                         MISSION_FIELD_U32,
                                                         MISSION_FIELD_U8};
// guid, kind
inline constexpr uint32_t GUILD_SRV_INVITE_REMOVE_CMDS[] = {GUILD_SRV_INVITE_REMOVE, GUILD_FIELD_GUID,
                                                            MISSION_FIELD_U8};
// The index names a record directly: in server messages 0 isn't taken as the own guild, as it is
// in the accessors.
inline constexpr uint32_t GUILD_SRV_NUMBER_1_CMDS[] = {GUILD_SRV_NUMBER_1, MISSION_FIELD_U16,
                                                       MISSION_FIELD_U32};
// index, status
inline constexpr uint32_t GUILD_SRV_STATUS_CMDS[] = {GUILD_SRV_STATUS, MISSION_FIELD_U16, MISSION_FIELD_U8};
// name, character name, inviter, text, ignored, value A, join date, online, rank
inline constexpr uint32_t GUILD_SRV_MEMBER_ADD_CMDS[] = {GUILD_SRV_MEMBER_ADD,
                                                         MissionFieldWstr(GUILD_PLAYER_CHARS),
                                                         MissionFieldWstr(GUILD_PLAYER_CHARS),
                                                         MissionFieldWstr(GUILD_PLAYER_CHARS),
                                                         MissionFieldWstr(GUILD_TEXT_CHARS),
                                                         MISSION_FIELD_U32,
                                                         MISSION_FIELD_U32,
                                                         MISSION_FIELD_U32,
                                                         MISSION_FIELD_U32,
                                                         MISSION_FIELD_U8};
// The name is the key of the member table, not the character name.
inline constexpr uint32_t GUILD_SRV_MEMBER_REMOVE_CMDS[] = {GUILD_SRV_MEMBER_REMOVE,
                                                            MissionFieldWstr(GUILD_PLAYER_CHARS)};
// The character name for the pending update, not the name of the member it is meant for; that one
// comes with 298.
inline constexpr uint32_t GUILD_SRV_UPDATE_CHAR_NAME_CMDS[] = {GUILD_SRV_UPDATE_CHAR_NAME,
                                                               MissionFieldWstr(GUILD_PLAYER_CHARS)};
// Carries the key of the member that gets the collected parts.
inline constexpr uint32_t GUILD_SRV_UPDATE_APPLY_CMDS[] = {GUILD_SRV_UPDATE_APPLY,
                                                           MissionFieldWstr(GUILD_PLAYER_CHARS)};
// ignored, text
inline constexpr uint32_t GUILD_SRV_UPDATE_TEXT_CMDS[] = {GUILD_SRV_UPDATE_TEXT, MISSION_FIELD_U32,
                                                          MissionFieldWstr(GUILD_TEXT_CHARS)};
// value A, online
inline constexpr uint32_t GUILD_SRV_UPDATE_ONLINE_CMDS[] = {GUILD_SRV_UPDATE_ONLINE, MISSION_FIELD_U32,
                                                            MISSION_FIELD_U32};
// The member's new rank for the pending update. The own rank has its own message, 285, with the
// same single byte.
inline constexpr uint32_t GUILD_SRV_UPDATE_RANK_CMDS[] = {GUILD_SRV_UPDATE_RANK, MISSION_FIELD_U8};
// The hall's mission id; the state keeps MISSIONS when there is none.
inline constexpr uint32_t GUILD_SRV_HALL_CMDS[] = {GUILD_SRV_HALL, MISSION_FIELD_U16};
// text, author
inline constexpr uint32_t GUILD_SRV_MESSAGE_CMDS[] = {
    GUILD_SRV_MESSAGE, MissionFieldWstr(GUILD_MESSAGE_CHARS), MissionFieldWstr(GUILD_PLAYER_CHARS)};
// Number 2 of the guild at the index; see 286 for the shared record.
inline constexpr uint32_t GUILD_SRV_NUMBER_2_CMDS[] = {GUILD_SRV_NUMBER_2, MISSION_FIELD_U16,
                                                       MISSION_FIELD_U32};
inline constexpr uint32_t GUILD_SRV_MEMBERSHIP_ENDED_CMDS[] = {GUILD_SRV_MEMBERSHIP_ENDED};
// request value, result code
inline constexpr uint32_t GUILD_SRV_RESULT_CMDS[] = {GUILD_SRV_RESULT, MISSION_FIELD_U32, MISSION_FIELD_U8};
// One word, kept in the state and read through GuildCliGetConnectValue.
inline constexpr uint32_t GUILD_SRV_CONNECT_VALUE_CMDS[] = {GUILD_SRV_CONNECT_VALUE, MISSION_FIELD_U32};
// Says neither which cape nor what changed, as it has no fields.
inline constexpr uint32_t GUILD_SRV_CAPE_CHANGED_CMDS[] = {GUILD_SRV_CAPE_CHANGED};

#undef GUILD_FIELD_GUID
#undef GUILD_FIELD_CAPE

// The count comes from the array's type, so cmds must be the array itself: a pointer would give a
// wrong count without an error. The id is counted too: 179 has 3 elements, 187 has 2 and 281 has
// 1.
#define GUILD_MSG_DESC(cmds)                                                                                 \
    { cmds, sizeof(cmds) / sizeof(*cmds) }
// The send table: 179 to 191, ascending.
inline constexpr MsgSendDesc GUILD_CLI_MSGS[GUILD_CLI_MSG_COUNT] = {
    GUILD_MSG_DESC(GUILD_CLI_MEMBER_179_CMDS),
    GUILD_MSG_DESC(GUILD_CLI_MEMBER_180_CMDS),
    GUILD_MSG_DESC(GUILD_CLI_INVITE_CMDS),
    GUILD_MSG_DESC(GUILD_CLI_ACCEPT_INVITE_CMDS),
    GUILD_MSG_DESC(GUILD_CLI_DECLINE_INVITE_CMDS),
    GUILD_MSG_DESC(GUILD_CLI_MEMBER_184_CMDS),
    GUILD_MSG_DESC(GUILD_CLI_GUILD_185_CMDS),
    GUILD_MSG_DESC(GUILD_CLI_MEMBER_186_CMDS),
    GUILD_MSG_DESC(GUILD_CLI_187_CMDS),
    GUILD_MSG_DESC(GUILD_CLI_LEAVE_ALLIANCE_CMDS),
    GUILD_MSG_DESC(GUILD_CLI_MEMBER_189_CMDS),
    GUILD_MSG_DESC(GUILD_CLI_SET_MESSAGE_CMDS),
    GUILD_MSG_DESC(GUILD_CLI_NAME_191_CMDS),
};
// The receive table's descriptions: 278 to 308, ascending.
inline constexpr MsgSendDesc GUILD_SRV_MSGS[GUILD_SRV_MSG_COUNT] = {
    GUILD_MSG_DESC(GUILD_SRV_ALLIANCE_ADD_CMDS),  GUILD_MSG_DESC(GUILD_SRV_ALLIANCE_REMOVE_CMDS),
    GUILD_MSG_DESC(GUILD_SRV_OWN_CMDS),           GUILD_MSG_DESC(GUILD_SRV_NONE_CMDS),
    GUILD_MSG_DESC(GUILD_SRV_LIST_ENTRY_CMDS),    GUILD_MSG_DESC(GUILD_SRV_LIST_END_CMDS),
    GUILD_MSG_DESC(GUILD_SRV_HISTORY_READY_CMDS), GUILD_MSG_DESC(GUILD_SRV_RANK_CMDS),
    GUILD_MSG_DESC(GUILD_SRV_NUMBER_3_CMDS),      GUILD_MSG_DESC(GUILD_SRV_HISTORY_EVENT_CMDS),
    GUILD_MSG_DESC(GUILD_SRV_RECORD_CMDS),        GUILD_MSG_DESC(GUILD_SRV_RECORD_FULL_CMDS),
    GUILD_MSG_DESC(GUILD_SRV_FACTION_CMDS),       GUILD_MSG_DESC(GUILD_SRV_INVITE_ADD_CMDS),
    GUILD_MSG_DESC(GUILD_SRV_INVITE_REMOVE_CMDS), GUILD_MSG_DESC(GUILD_SRV_NUMBER_1_CMDS),
    GUILD_MSG_DESC(GUILD_SRV_STATUS_CMDS),        GUILD_MSG_DESC(GUILD_SRV_MEMBER_ADD_CMDS),
    GUILD_MSG_DESC(GUILD_SRV_MEMBER_REMOVE_CMDS), GUILD_MSG_DESC(GUILD_SRV_UPDATE_CHAR_NAME_CMDS),
    GUILD_MSG_DESC(GUILD_SRV_UPDATE_APPLY_CMDS),  GUILD_MSG_DESC(GUILD_SRV_UPDATE_TEXT_CMDS),
    GUILD_MSG_DESC(GUILD_SRV_UPDATE_ONLINE_CMDS), GUILD_MSG_DESC(GUILD_SRV_UPDATE_RANK_CMDS),
    GUILD_MSG_DESC(GUILD_SRV_HALL_CMDS),          GUILD_MSG_DESC(GUILD_SRV_MESSAGE_CMDS),
    GUILD_MSG_DESC(GUILD_SRV_NUMBER_2_CMDS),      GUILD_MSG_DESC(GUILD_SRV_MEMBERSHIP_ENDED_CMDS),
    GUILD_MSG_DESC(GUILD_SRV_RESULT_CMDS),        GUILD_MSG_DESC(GUILD_SRV_CONNECT_VALUE_CMDS),
    GUILD_MSG_DESC(GUILD_SRV_CAPE_CHANGED_CMDS),
};
#undef GUILD_MSG_DESC

// ---- Decoded records ----

// The records the layer decodes (the id, each integer as a word, each text in its full block, a guild id in
// place) and the senders fill; GuildCliMsgTest checks each size against the layer's worst case.
struct GuildMsgName { // 179, 180, 184, 186, 189
    // The message id comes first in every record, matching the first element of its description.
    uint32_t id;
    uint32_t value;
    // 40 bytes, which with the two words makes the 48 asserted below.
    wchar name[GUILD_PLAYER_CHARS];
};
// Kind stands after the name here and before it in GuildMsgKindName. Both records are 76 bytes, so
// the size check can't notice the two being mixed up.
struct GuildMsgInvite { // 181
    uint32_t id;
    uint32_t value;
    wchar name[GUILD_NAME_CHARS];
    uint32_t kind;
};
// The id bytes lie in place between the words; 16 is a multiple of four, so kind follows at offset
// 24 without padding.
struct GuildMsgInviteAnswer { // 182, 183
    uint32_t id;
    uint32_t value;
    uint8_t guid[GUILD_ID_BYTES];
    uint32_t kind;
};
struct GuildMsgValueWord { // 185
    uint32_t id;
    uint32_t value;
    // The guild index, widened to a word; only its low 16 bits reach the wire, which is why the
    // sender asserts the range.
    uint32_t word;
};
// The two requests differ only in their id.
struct GuildMsgValue { // 187, 188
    uint32_t id;
    uint32_t value;
};
struct GuildMsgSetMessage { // 190
    uint32_t id;
    uint32_t value;
    // The sender also takes its local copy of the message from this field, after the cut to 256
    // characters.
    wchar text[GUILD_MESSAGE_CHARS];
};
struct GuildMsgKindName { // 191
    uint32_t id;
    uint32_t value;
    // 0 or 2, set by the two senders of 191.
    uint32_t kind;
    wchar name[GUILD_NAME_CHARS];
};

struct GuildMsgAllianceAdd { // 278
    uint32_t id;
    // Widened from 16 bits; it is valid for the current connection only, while the guild id beside
    // it lasts.
    uint32_t index;
    uint8_t guid[GUILD_ID_BYTES];
    // The alliance rank, not a member's rank: GUILD_ALLIANCE_LEAD, 3, marks the leading guild.
    uint32_t rank;
    uint32_t value;
};
struct GuildMsgGuid { // 279
    uint32_t id;
    uint8_t guid[GUILD_ID_BYTES];
};
struct GuildMsgOwn { // 280
    uint32_t id;
    // A non-zero index gets a new own entry in the alliance state; 0 means no guild and gets none.
    uint32_t index;
    uint8_t guid[GUILD_ID_BYTES];
    // The player's rank, which the gates of the requests compare once it is in the state.
    uint32_t rank;
};
struct GuildMsgListEntry { // 282
    uint32_t id;
    // The list is sorted by this once 283 has completed it, and the holder of a location is looked
    // up by it.
    uint32_t key;
    uint32_t value;
    // 0 or 1; the state keeps a count for each of these two kinds.
    uint32_t kind;
    uint32_t number;
    wchar name[GUILD_NAME_CHARS];
    wchar tag[GUILD_TAG_WIRE_CHARS];
    uint32_t cape[GUILD_CAPE_VALUES];
};
// The words mean different things by message: index and number for 286, 293 and 304, index and
// status for 294, value A and online for 300, request value and result code for 306, value and
// list byte for 283.
struct GuildMsgWords2 { // 283, 286, 293, 294, 300, 304, 306
    uint32_t id;
    uint32_t first;
    // A byte on the wire for 283, 294 and 306, a full word for the others.
    uint32_t second;
};
struct GuildMsgWord { // 285, 301, 302, 307
    uint32_t id;
    // A rank for 285 and 301, a mission for 302, an opaque value for 307.
    uint32_t word;
};
struct GuildMsgWordText { // 287, 299
    uint32_t id;
    // The event's value for 287; for 299 it is ignored, but it has to stay so that the text is
    // found at offset 8.
    uint32_t word;
    wchar text[GUILD_TEXT_CHARS];
};
struct GuildMsgRecord { // 288
    uint32_t id;
    uint32_t index;
    uint8_t guid[GUILD_ID_BYTES];
    wchar name[GUILD_NAME_CHARS];
    wchar tag[GUILD_TAG_WIRE_CHARS];
    uint32_t status;
    uint32_t cape[GUILD_CAPE_VALUES];
    uint32_t faction;
    uint32_t points;
    // These are the server's bits, not GUILD_FLAG_*: bit 0 becomes GUILD_FLAG_SERVER, 0x4, and bit
    // 1 GUILD_FLAG_MARK, 0x8. Stored unchanged, a 1 would read as GUILD_FLAG_ALLIANCE.
    uint32_t flags;
};
// Has four words more than 288, 144 + 16 = 160 bytes: the kind and the three numbers. From kind on
// the offsets differ, so the two records can't be read through one another.
struct GuildMsgRecordFull { // 289
    uint32_t id;
    uint32_t index;
    uint8_t guid[GUILD_ID_BYTES];
    wchar name[GUILD_NAME_CHARS];
    wchar tag[GUILD_TAG_WIRE_CHARS];
    uint32_t status;
    // Only this message brings it; a guild known from 288 alone keeps GUILD_KIND_UNKNOWN.
    uint32_t kind;
    uint32_t cape[GUILD_CAPE_VALUES];
    uint32_t faction;
    uint32_t points;
    // The numbers come in the order 3, 2, 1. As all are words, exchanging two of them would still
    // pass the size check.
    uint32_t number3;
    uint32_t number2;
    uint32_t number1;
    uint32_t flags;
};
// Updates faction and points together; a guild without a faction has GUILD_FACTION_NONE, 4.
struct GuildMsgFaction { // 290
    uint32_t id;
    uint32_t index;
    uint32_t faction;
    uint32_t points;
};
struct GuildMsgInviteAdd { // 291
    uint32_t id;
    uint8_t guid[GUILD_ID_BYTES];
    wchar guildName[GUILD_NAME_CHARS];
    wchar tag[GUILD_TAG_WIRE_CHARS];
    // A 20-character field on the wire, though GuildInviteEntry keeps it in one of 32.
    wchar name[GUILD_PLAYER_CHARS];
    // Value A comes before B here, but GuildInviteEntry lays them out the other way round, so they
    // have to be copied by name and not as a block.
    uint32_t valueA;
    uint32_t valueB;
    // 0 to 2; the state counts invitations per kind in an array of GUILD_INVITE_KINDS, so a higher
    // value has no place there.
    uint32_t kind;
};
struct GuildMsgInviteRemove { // 292
    uint32_t id;
    uint8_t guid[GUILD_ID_BYTES];
    // Together with the guild id this picks the invitation; the client's slot number is unknown to
    // the server.
    uint32_t kind;
};
struct GuildMsgMemberAdd { // 295
    uint32_t id;
    wchar name[GUILD_PLAYER_CHARS];
    // May be empty; the member's entry then holds the name in its place.
    wchar charName[GUILD_PLAYER_CHARS];
    wchar inviter[GUILD_PLAYER_CHARS];
    wchar text[GUILD_TEXT_CHARS];
    // Unused by the client, but it keeps the fields after it in place: it lies at offset 252 and
    // valueA at 256.
    uint32_t ignored;
    uint32_t valueA;
    uint32_t joinDate;
    uint32_t online;
    // Below GUILD_RANKS, as the state counts the members of each rank in an array of six.
    uint32_t rank;
};
struct GuildMsgPlayerName { // 296, 297, 298
    uint32_t id;
    // For 296 and 298 the member's key, for 297 the character name.
    wchar name[GUILD_PLAYER_CHARS];
};
struct GuildMsgMessage { // 303
    uint32_t id;
    wchar text[GUILD_MESSAGE_CHARS];
    // Follows the full 256-character block, at offset 4 + 512 = 516, however short the text is.
    wchar author[GUILD_PLAYER_CHARS];
};
// The sums assume two-byte characters: 181 is 4 + 4 + 64 + 4 = 76 and 190 is 4 + 4 + 512 = 520. A
// size catches a missing field or padding, but not two fields of equal size in the wrong order.
static_assert(sizeof(GuildMsgName) == 48 && sizeof(GuildMsgInvite) == 76 &&
                  sizeof(GuildMsgInviteAnswer) == 28 && sizeof(GuildMsgValueWord) == 12 &&
                  sizeof(GuildMsgValue) == 8 && sizeof(GuildMsgSetMessage) == 520 &&
                  sizeof(GuildMsgKindName) == 76,
              "the records the client sends");
// Worked the same way: 282 is 5 words, 64 for the name, 12 for the tag and 28 for the cape, 124 in
// all; 295 is 4 + 3 * 40 + 128 + 5 * 4 = 272.
static_assert(sizeof(GuildMsgAllianceAdd) == 32 && sizeof(GuildMsgGuid) == 20 && sizeof(GuildMsgOwn) == 28 &&
                  sizeof(GuildMsgListEntry) == 124 && sizeof(GuildMsgWords2) == 12 &&
                  sizeof(GuildMsgWord) == 8 && sizeof(GuildMsgWordText) == 136 &&
                  sizeof(GuildMsgRecord) == 144 && sizeof(GuildMsgRecordFull) == 160 &&
                  sizeof(GuildMsgFaction) == 16 && sizeof(GuildMsgInviteAdd) == 148 &&
                  sizeof(GuildMsgInviteRemove) == 24 && sizeof(GuildMsgMemberAdd) == 272 &&
                  sizeof(GuildMsgPlayerName) == 44 && sizeof(GuildMsgMessage) == 556,
              "the records the server sends");

// ---- Test seam ----

// The connection the module's senders use instead of the game connection (null: GcGetGameConn again). Tests
// and benchmarks only; the game thread.
void GuildCliMsgTestSetConn(MsgConn* conn);
