// PartyCliMsg.h: the party messages of the game protocol on channel 0: the wire descriptions of the 27 the
// client sends (152 to 178) and of the 52 the game server sends (434 to 486, no 474), in the field notation
// of the mission messages.
#pragma once

#include "Net/Msg/Msg.h"
#include "Vq/Mission/Cli/MissionCliMsg.h"

#include <cstdint>

// ---- Message ids ----

enum : uint32_t {
    // The numbers are the protocol's own and are written out one by one, so a row can be found by
    // subtraction: the run has no gaps, and message id sits at PARTY_CLI_MSGS[id - 152].
    // TRAVEL_178, for example, is row 26, the last of the 27.
    PARTY_CLI_ENTER = 152,
    // Not to be confused with 162 or 163: PartyCliSendLeave sends this one for a leader whose
    // party has entered, PartyCliLeave sends 162 to leave the party itself, and
    // PartyCliCancelEntry sends 163.
    PARTY_CLI_LEAVE_ENTRY = 153,
    PARTY_CLI_MISSION_CHOICES = 154,
    PARTY_CLI_SET_MODE = 155,
    PARTY_CLI_ACCEPT_INVITE = 156,
    PARTY_CLI_CANCEL_INVITE = 157,
    PARTY_CLI_DECLINE_INVITE = 158,
    PARTY_CLI_INVITE_AGENT = 159,
    PARTY_CLI_INVITE_PLAYER = 160,
    PARTY_CLI_INVITE_NAME = 161,
    PARTY_CLI_LEAVE = 162,
    PARTY_CLI_CANCEL_ENTRY = 163,
    PARTY_CLI_JOIN_BATTLE = 164,
    // 165 carries a single byte and 166 the longer choice. PartyCliEnterMissionChoice can send
    // either, depending on the mission it is given.
    PARTY_CLI_ENTER_MISSION = 165,
    PARTY_CLI_ENTER_MISSION_CHOICE = 166,
    PARTY_CLI_REDIRECT = 167,
    PARTY_CLI_KICK_AGENT = 168,
    PARTY_CLI_KICK_PLAYER = 169,
    PARTY_CLI_SEARCH_POST = 170,
    PARTY_CLI_SEARCH_171 = 171,
    PARTY_CLI_SEARCH_REQUEST = 172,
    PARTY_CLI_SEARCH_ANSWER = 173,
    PARTY_CLI_SEARCH_174 = 174,
    PARTY_CLI_PLAYER_OPTION = 175,
    PARTY_CLI_TRAVEL_HALL = 176,
    PARTY_CLI_TRAVEL = 177,
    PARTY_CLI_TRAVEL_178 = 178,
};
// These ids have one hole, so the row in PARTY_SRV_MSGS is id - 434 up to 473 (row 39) and id -
// 435 from 475 on (row 40), which puts 486 at row 51. PARTY_SRV_RECV follows the same order, so a
// handler row has to move together with its description.
enum : uint32_t {
    PARTY_SRV_OWN = 434,
    PARTY_SRV_BATTLE_ADD = 435,
    // 435 and 437 share one field layout and differ in the id alone; both are ignored for a battle
    // id past PARTY_BATTLES_MAX.
    PARTY_SRV_BATTLES_CLEAR = 436,
    PARTY_SRV_BATTLE_SET = 437,
    PARTY_SRV_BATTLES_CHANGED = 438,
    PARTY_SRV_BATTLE_REMOVE = 439,
    PARTY_SRV_ENTER_CODE = 440,
    PARTY_SRV_ENTERED = 441,
    PARTY_SRV_LEFT = 442,
    PARTY_SRV_ENTRY_TEXT = 443,
    PARTY_SRV_CODE = 444,
    PARTY_SRV_ENTRY_OPTIONS = 445,
    PARTY_SRV_MODE = 446,
    PARTY_SRV_NPC_ADD = 447,
    PARTY_SRV_NPC_REMOVE = 448,
    PARTY_SRV_NPCS_CLEAR = 449,
    PARTY_SRV_OWNED_ADD = 450,
    PARTY_SRV_OWNED_REMOVE = 451,
    // An invitation begins with 452 (sent) or 453 (received). 454 and 457 end a sent one, 455 and
    // 456 a received one; the digits ending those four names run 1, 0, 2, 3 and do not follow the
    // id order.
    PARTY_SRV_INVITE_SENT = 452,
    PARTY_SRV_INVITE_RECEIVED = 453,
    PARTY_SRV_INVITE_SENT_END_1 = 454,
    PARTY_SRV_INVITE_RECEIVED_END_0 = 455,
    PARTY_SRV_INVITE_RECEIVED_END_2 = 456,
    PARTY_SRV_INVITE_SENT_END_3 = 457,
    PARTY_SRV_LEADER = 458,
    PARTY_SRV_PLAYER_ADD = 459,
    // Mind the order: for bit 2 the clearing message comes first (460, then 461), while for bit 0
    // the setting one does (462, then 463). The bits are those of PartyPlayer::flags; bit 1 has no
    // such pair and comes with 459 and 465.
    PARTY_SRV_PLAYER_BIT2_CLEAR = 460,
    PARTY_SRV_PLAYER_BIT2_SET = 461,
    PARTY_SRV_PLAYER_BIT0_SET = 462,
    PARTY_SRV_PLAYER_BIT0_CLEAR = 463,
    PARTY_SRV_PLAYER_REMOVE = 464,
    PARTY_SRV_PLAYER_OPTION = 465,
    // 466 and 467 bracket the building of a party record: m_partyBuilding is in use between them,
    // so the two only make sense in this order.
    PARTY_SRV_BUILD_BEGIN = 466,
    PARTY_SRV_BUILD_END = 467,
    PARTY_SRV_NOTICE_TEXT = 468,
    PARTY_SRV_MARKED = 469,
    PARTY_SRV_CANCEL_CODE = 470,
    PARTY_SRV_MISSION_CHOICES = 471,
    PARTY_SRV_REDIRECT = 472,
    PARTY_SRV_ENTRY_STATE = 473,
    // The value jumps from 473 to 475 because the protocol has no party message 474. Without the
    // explicit number every later id would be one too low and would match the wrong message.
    PARTY_SRV_EXTRA_COUNT = 475,
    PARTY_SRV_SEARCH_REQUEST_ADD = 476,
    PARTY_SRV_SEARCH_REQUEST_END = 477,
    PARTY_SRV_SEARCH_LISTING = 478,
    PARTY_SRV_SEARCH_OWN = 479,
    PARTY_SRV_SEARCH_REMOVE = 480,
    PARTY_SRV_SEARCH_SIZE = 481,
    PARTY_SRV_SEARCH_STATE = 482,
    PARTY_SRV_REQUEST_CODE = 483,
    // 483, 484 and 485 belong to a request and 486 is a notice by itself. 485 and 486 carry notice
    // codes, which have a separate and much shorter text table than the result codes.
    PARTY_SRV_REQUEST_TEXT = 484,
    PARTY_SRV_REQUEST_NOTICE = 485,
    PARTY_SRV_NOTICE = 486,
};
// 152 to 178 inclusive is 178 - 152 + 1 = 27. The constant sizes PARTY_CLI_MSGS, so one row too
// many fails to compile, but one too few compiles and leaves an empty description at the end;
// raise it only together with a new row.
constexpr unsigned PARTY_CLI_MSG_COUNT = 27;
// 434 to 486 inclusive is 53 ids, less the absent 474. As with the send count, a value larger than
// the number of rows written would compile and leave empty rows at the end of the table.
constexpr unsigned PARTY_SRV_MSG_COUNT = 52;

// ---- Field commands ----

// A uint16 count of at most count 16-bit values, then the values (MISSION_FIELD_BLOB_DATA); the count and
// room for all in the record.
constexpr uint32_t PartyFieldList16(uint32_t count) {
    // This makes the count command alone. A description has to place MISSION_FIELD_BLOB_DATA
    // directly after it, as that of 471 does, or the values themselves go undescribed. The
    // argument is an upper bound, not a fixed length.
    return MsgFieldMake(MSG_FIELD_TYPE_VAR_COUNT, 1, count);
}
// Pins the packed form at compile time: the maximum count lies above the low byte, and the low
// byte holds the type and the 1. For 16 that is 4096 + 27 = 4123, or 0x101B; a change to
// MsgFieldMake's layout stops the build here.
static_assert(PartyFieldList16(16) == 16 * 256 + 0x1B, "16-bit list field");

// Sizes the handlers and senders share with the descriptions (characters with the terminator).
constexpr unsigned PARTY_NAME_CHARS = 20;          // player and NPC names
// Room for 121 characters and the terminator.
constexpr unsigned PARTY_TEXT_CHARS = 122;         // coded texts of 443, 468, 473, 484
// Equal to PARTY_BATTLE_NAME_MAX, the size of PartyBattleEntry::name. The two are separate
// constants with no check between them, so a longer wire name needs the record's array enlarged as
// well.
constexpr unsigned PARTY_BATTLE_NAME_CHARS = 32;   // battle-guide names
// PartyCliJoinBattle cuts its text to 63 characters, which leaves one for the terminator.
constexpr unsigned PARTY_BATTLE_TEXT_CHARS = 64;   // the text of a battle request
// Matches PARTY_LISTING_TEXT_CHARS, the description kept in PartySearchEntry, and serves both
// directions: the text posted with 170 (cut to 31 characters) and the one received with 478.
constexpr unsigned PARTY_SEARCH_TEXT_CHARS = 32;   // listing descriptions
constexpr unsigned PARTY_PLACE_ID_BYTES = 16;      // the place id of a guild-hall travel
// Bounds the two lists of 471 separately: up to 16 mission ids, and up to 16 triples, which is 48
// words.
constexpr unsigned PARTY_MISSION_CHOICES_MAX = 16; // mission ids and triples of 471

// ---- Descriptions ----

// Why: the descriptions live in the header so that the test game server decodes and encodes with exactly the
// client's tables without linking the party module. The record of each is its id, then every field at its
// maximum size in this order (the layer's decoded form).

// What the client sends.
inline constexpr uint32_t PARTY_CLI_ENTER_CMDS[] = {PARTY_CLI_ENTER};
// A description with the id as its only word is a message without fields; the id itself is the
// whole request.
inline constexpr uint32_t PARTY_CLI_LEAVE_ENTRY_CMDS[] = {PARTY_CLI_LEAVE_ENTRY};
inline constexpr uint32_t PARTY_CLI_MISSION_CHOICES_CMDS[] = {PARTY_CLI_MISSION_CHOICES};
// The sender takes a uint32_t, but the field is one byte, so only 0 to 255 can be expressed. The
// same holds for the other U8 fields below, and 0 to 65535 for the U16 ones.
inline constexpr uint32_t PARTY_CLI_SET_MODE_CMDS[] = {PARTY_CLI_SET_MODE, MISSION_FIELD_U8};
// 156, 157 and 158 have the same shape, one 16-bit party id; the message id alone tells accepting,
// cancelling and declining apart.
inline constexpr uint32_t PARTY_CLI_ACCEPT_INVITE_CMDS[] = {PARTY_CLI_ACCEPT_INVITE, MISSION_FIELD_U16};
inline constexpr uint32_t PARTY_CLI_CANCEL_INVITE_CMDS[] = {PARTY_CLI_CANCEL_INVITE, MISSION_FIELD_U16};
inline constexpr uint32_t PARTY_CLI_DECLINE_INVITE_CMDS[] = {PARTY_CLI_DECLINE_INVITE, MISSION_FIELD_U16};
inline constexpr uint32_t PARTY_CLI_INVITE_AGENT_CMDS[] = {PARTY_CLI_INVITE_AGENT, MISSION_FIELD_U16};
inline constexpr uint32_t PARTY_CLI_INVITE_PLAYER_CMDS[] = {PARTY_CLI_INVITE_PLAYER, MISSION_FIELD_U16};
// The maximum includes the terminator, hence the cut to 19 characters in PartyCliInviteByName.
inline constexpr uint32_t PARTY_CLI_INVITE_NAME_CMDS[] = {PARTY_CLI_INVITE_NAME,
                                                          MissionFieldWstr(PARTY_NAME_CHARS)};
inline constexpr uint32_t PARTY_CLI_LEAVE_CMDS[] = {PARTY_CLI_LEAVE};
inline constexpr uint32_t PARTY_CLI_CANCEL_ENTRY_CMDS[] = {PARTY_CLI_CANCEL_ENTRY};
// A battle id fits in a byte because it is a slot of the battle list, which stays within
// PARTY_BATTLES_MAX.
inline constexpr uint32_t PARTY_CLI_JOIN_BATTLE_CMDS[] = {PARTY_CLI_JOIN_BATTLE, MISSION_FIELD_U8,
                                                          MissionFieldWstr(PARTY_BATTLE_TEXT_CHARS)};
inline constexpr uint32_t PARTY_CLI_ENTER_MISSION_CMDS[] = {PARTY_CLI_ENTER_MISSION, MISSION_FIELD_U8};
// The last field is a byte like the only field of 165, so value2 has the same range whichever of
// the two messages carries it.
inline constexpr uint32_t PARTY_CLI_ENTER_MISSION_CHOICE_CMDS[] = {
    PARTY_CLI_ENTER_MISSION_CHOICE, MISSION_FIELD_U16, MISSION_FIELD_U32, MISSION_FIELD_U8};
inline constexpr uint32_t PARTY_CLI_REDIRECT_CMDS[] = {PARTY_CLI_REDIRECT};
inline constexpr uint32_t PARTY_CLI_KICK_AGENT_CMDS[] = {PARTY_CLI_KICK_AGENT, MISSION_FIELD_U16};
inline constexpr uint32_t PARTY_CLI_KICK_PLAYER_CMDS[] = {PARTY_CLI_KICK_PLAYER, MISSION_FIELD_U16};
// The fields stand in the order of PartyCliPostSearch's parameters: kind, text, search id.
inline constexpr uint32_t PARTY_CLI_SEARCH_POST_CMDS[] = {
    PARTY_CLI_SEARCH_POST, MISSION_FIELD_U8, MissionFieldWstr(PARTY_SEARCH_TEXT_CHARS), MISSION_FIELD_U16};
inline constexpr uint32_t PARTY_CLI_SEARCH_171_CMDS[] = {PARTY_CLI_SEARCH_171};
inline constexpr uint32_t PARTY_CLI_SEARCH_REQUEST_CMDS[] = {PARTY_CLI_SEARCH_REQUEST, MISSION_FIELD_U16};
inline constexpr uint32_t PARTY_CLI_SEARCH_ANSWER_CMDS[] = {PARTY_CLI_SEARCH_ANSWER, MISSION_FIELD_U16};
// No search id is carried, unlike in 172 and 173; the sender requires the own search id to be set
// first.
inline constexpr uint32_t PARTY_CLI_SEARCH_174_CMDS[] = {PARTY_CLI_SEARCH_174, MISSION_FIELD_U8};
inline constexpr uint32_t PARTY_CLI_PLAYER_OPTION_CMDS[] = {PARTY_CLI_PLAYER_OPTION, MISSION_FIELD_U8};
// The place id travels as 16 raw bytes, the size of PartyCliTravelGuildHall's array parameter,
// followed by the flag.
inline constexpr uint32_t PARTY_CLI_TRAVEL_HALL_CMDS[] = {
    PARTY_CLI_TRAVEL_HALL, MissionFieldBytes(PARTY_PLACE_ID_BYTES), MISSION_FIELD_U8};
// Five fields for PartyCliTravel's five parameters. Taken in order, mission and district get 16
// bits, and territory, language and flag 8 bits each.
inline constexpr uint32_t PARTY_CLI_TRAVEL_CMDS[] = {PARTY_CLI_TRAVEL,  MISSION_FIELD_U16, MISSION_FIELD_U8,
                                                     MISSION_FIELD_U16, MISSION_FIELD_U8,  MISSION_FIELD_U8};
inline constexpr uint32_t PARTY_CLI_TRAVEL_178_CMDS[] = {PARTY_CLI_TRAVEL_178, MISSION_FIELD_U8};

// What the game server sends.
inline constexpr uint32_t PARTY_SRV_OWN_CMDS[] = {PARTY_SRV_OWN, MISSION_FIELD_U16, MISSION_FIELD_U8};
// battle id, type, name, value, number, tournament id
inline constexpr uint32_t PARTY_SRV_BATTLE_ADD_CMDS[] = {
    PARTY_SRV_BATTLE_ADD, MISSION_FIELD_U8, MISSION_FIELD_U8, MissionFieldWstr(PARTY_BATTLE_NAME_CHARS),
    MISSION_FIELD_U32,    MISSION_FIELD_U8, MISSION_FIELD_U32};
inline constexpr uint32_t PARTY_SRV_BATTLES_CLEAR_CMDS[] = {PARTY_SRV_BATTLES_CLEAR};
// The fields are those of 435, but the array has to be separate because its first word is the
// message id.
inline constexpr uint32_t PARTY_SRV_BATTLE_SET_CMDS[] = {
    PARTY_SRV_BATTLE_SET, MISSION_FIELD_U8, MISSION_FIELD_U8, MissionFieldWstr(PARTY_BATTLE_NAME_CHARS),
    MISSION_FIELD_U32,    MISSION_FIELD_U8, MISSION_FIELD_U32};
inline constexpr uint32_t PARTY_SRV_BATTLES_CHANGED_CMDS[] = {PARTY_SRV_BATTLES_CHANGED};
inline constexpr uint32_t PARTY_SRV_BATTLE_REMOVE_CMDS[] = {PARTY_SRV_BATTLE_REMOVE, MISSION_FIELD_U8};
// A byte can carry more codes than there are texts: result codes from PARTY_RESULT_OK (81) up have
// none, and the display then gets a null text.
inline constexpr uint32_t PARTY_SRV_ENTER_CODE_CMDS[] = {PARTY_SRV_ENTER_CODE, MISSION_FIELD_U8};
inline constexpr uint32_t PARTY_SRV_ENTERED_CMDS[] = {PARTY_SRV_ENTERED};
inline constexpr uint32_t PARTY_SRV_LEFT_CMDS[] = {PARTY_SRV_LEFT};
// value, flag, coded text
inline constexpr uint32_t PARTY_SRV_ENTRY_TEXT_CMDS[] = {
    PARTY_SRV_ENTRY_TEXT, MISSION_FIELD_U16, MISSION_FIELD_U8, MissionFieldWstr(PARTY_TEXT_CHARS)};
inline constexpr uint32_t PARTY_SRV_CODE_CMDS[] = {PARTY_SRV_CODE, MISSION_FIELD_U8};
// A full 32-bit word, since it is a set of option bits; PartyCliTestEntryState looks at bit 0.
inline constexpr uint32_t PARTY_SRV_ENTRY_OPTIONS_CMDS[] = {PARTY_SRV_ENTRY_OPTIONS, MISSION_FIELD_U32};
inline constexpr uint32_t PARTY_SRV_MODE_CMDS[] = {PARTY_SRV_MODE, MISSION_FIELD_U8};
// party, agent, name, a, b
inline constexpr uint32_t PARTY_SRV_NPC_ADD_CMDS[] = {PARTY_SRV_NPC_ADD, MISSION_FIELD_U16,
                                                      MISSION_FIELD_U16, MissionFieldWstr(PARTY_NAME_CHARS),
                                                      MISSION_FIELD_U8,  MISSION_FIELD_U8};
// The agent id is needed besides the party because one party holds several NPC members; 449 clears
// them all and so names the party alone.
inline constexpr uint32_t PARTY_SRV_NPC_REMOVE_CMDS[] = {PARTY_SRV_NPC_REMOVE, MISSION_FIELD_U16,
                                                         MISSION_FIELD_U16};
inline constexpr uint32_t PARTY_SRV_NPCS_CLEAR_CMDS[] = {PARTY_SRV_NPCS_CLEAR, MISSION_FIELD_U16};
// party, owner, agent, hero, value
inline constexpr uint32_t PARTY_SRV_OWNED_ADD_CMDS[] = {PARTY_SRV_OWNED_ADD, MISSION_FIELD_U16,
                                                        MISSION_FIELD_U16,   MISSION_FIELD_U16,
                                                        MISSION_FIELD_U8,    MISSION_FIELD_U8};
// party, owner, agent
inline constexpr uint32_t PARTY_SRV_OWNED_REMOVE_CMDS[] = {PARTY_SRV_OWNED_REMOVE, MISSION_FIELD_U16,
                                                           MISSION_FIELD_U16, MISSION_FIELD_U16};
// 452 to 457 each carry one 16-bit word, so only the id distinguishes the list concerned and the
// way an invitation ended.
inline constexpr uint32_t PARTY_SRV_INVITE_SENT_CMDS[] = {PARTY_SRV_INVITE_SENT, MISSION_FIELD_U16};
inline constexpr uint32_t PARTY_SRV_INVITE_RECEIVED_CMDS[] = {PARTY_SRV_INVITE_RECEIVED, MISSION_FIELD_U16};
inline constexpr uint32_t PARTY_SRV_INVITE_SENT_END_1_CMDS[] = {PARTY_SRV_INVITE_SENT_END_1,
                                                                MISSION_FIELD_U16};
inline constexpr uint32_t PARTY_SRV_INVITE_RECEIVED_END_0_CMDS[] = {PARTY_SRV_INVITE_RECEIVED_END_0,
                                                                    MISSION_FIELD_U16};
inline constexpr uint32_t PARTY_SRV_INVITE_RECEIVED_END_2_CMDS[] = {PARTY_SRV_INVITE_RECEIVED_END_2,
                                                                    MISSION_FIELD_U16};
inline constexpr uint32_t PARTY_SRV_INVITE_SENT_END_3_CMDS[] = {PARTY_SRV_INVITE_SENT_END_3,
                                                                MISSION_FIELD_U16};
inline constexpr uint32_t PARTY_SRV_LEADER_CMDS[] = {PARTY_SRV_LEADER, MISSION_FIELD_U8};
// party, player, flags
inline constexpr uint32_t PARTY_SRV_PLAYER_ADD_CMDS[] = {PARTY_SRV_PLAYER_ADD, MISSION_FIELD_U16,
                                                         MISSION_FIELD_U16, MISSION_FIELD_U8};
// The four bit messages share one layout, party then player, and carry no value: whether the bit
// is set or cleared lies in the id. 465 differs by bringing the option as a third field.
inline constexpr uint32_t PARTY_SRV_PLAYER_BIT2_CLEAR_CMDS[] = {PARTY_SRV_PLAYER_BIT2_CLEAR,
                                                                MISSION_FIELD_U16, MISSION_FIELD_U16};
inline constexpr uint32_t PARTY_SRV_PLAYER_BIT2_SET_CMDS[] = {PARTY_SRV_PLAYER_BIT2_SET, MISSION_FIELD_U16,
                                                              MISSION_FIELD_U16};
inline constexpr uint32_t PARTY_SRV_PLAYER_BIT0_SET_CMDS[] = {PARTY_SRV_PLAYER_BIT0_SET, MISSION_FIELD_U16,
                                                              MISSION_FIELD_U16};
inline constexpr uint32_t PARTY_SRV_PLAYER_BIT0_CLEAR_CMDS[] = {PARTY_SRV_PLAYER_BIT0_CLEAR,
                                                                MISSION_FIELD_U16, MISSION_FIELD_U16};
inline constexpr uint32_t PARTY_SRV_PLAYER_REMOVE_CMDS[] = {PARTY_SRV_PLAYER_REMOVE, MISSION_FIELD_U16,
                                                            MISSION_FIELD_U16};
// party, player, option
inline constexpr uint32_t PARTY_SRV_PLAYER_OPTION_CMDS[] = {PARTY_SRV_PLAYER_OPTION, MISSION_FIELD_U16,
                                                            MISSION_FIELD_U16, MISSION_FIELD_U8};
// Begin and end have the same single field, so the end can be matched to the party that was begun.
inline constexpr uint32_t PARTY_SRV_BUILD_BEGIN_CMDS[] = {PARTY_SRV_BUILD_BEGIN, MISSION_FIELD_U16};
inline constexpr uint32_t PARTY_SRV_BUILD_END_CMDS[] = {PARTY_SRV_BUILD_END, MISSION_FIELD_U16};
inline constexpr uint32_t PARTY_SRV_NOTICE_TEXT_CMDS[] = {PARTY_SRV_NOTICE_TEXT,
                                                          MissionFieldWstr(PARTY_TEXT_CHARS)};
inline constexpr uint32_t PARTY_SRV_MARKED_CMDS[] = {PARTY_SRV_MARKED};
inline constexpr uint32_t PARTY_SRV_CANCEL_CODE_CMDS[] = {PARTY_SRV_CANCEL_CODE, MISSION_FIELD_U8};
// A uint16 count of 16-bit mission ids (at most 16) and the ids; a struct array of at most 16 triples.
inline constexpr uint32_t PARTY_SRV_MISSION_CHOICES_CMDS[] = {
    PARTY_SRV_MISSION_CHOICES, PartyFieldList16(PARTY_MISSION_CHOICES_MAX),
    MISSION_FIELD_BLOB_DATA,   MissionFieldRepeat(PARTY_MISSION_CHOICES_MAX),
    MISSION_FIELD_U32,         MISSION_FIELD_U32,
    MISSION_FIELD_U32};
inline constexpr uint32_t PARTY_SRV_REDIRECT_CMDS[] = {PARTY_SRV_REDIRECT};
// state, flag, coded text
inline constexpr uint32_t PARTY_SRV_ENTRY_STATE_CMDS[] = {
    PARTY_SRV_ENTRY_STATE, MISSION_FIELD_U8, MISSION_FIELD_U8, MissionFieldWstr(PARTY_TEXT_CHARS)};
// The count is a byte, so a party reports at most 255 extra members.
inline constexpr uint32_t PARTY_SRV_EXTRA_COUNT_CMDS[] = {PARTY_SRV_EXTRA_COUNT, MISSION_FIELD_U16,
                                                          MISSION_FIELD_U8};
// from, to
inline constexpr uint32_t PARTY_SRV_SEARCH_REQUEST_ADD_CMDS[] = {PARTY_SRV_SEARCH_REQUEST_ADD,
                                                                 MISSION_FIELD_U16, MISSION_FIELD_U16};
// Direction matters: with own search id 5, a request from 5 to 9 is one the own listing addressed,
// and one from 9 to 5 was addressed to it. PartySearch keeps these as separate bit sets, so
// swapping the two fields would mix up sent and received.
inline constexpr uint32_t PARTY_SRV_SEARCH_REQUEST_END_CMDS[] = {PARTY_SRV_SEARCH_REQUEST_END,
                                                                 MISSION_FIELD_U16, MISSION_FIELD_U16};
// id, district, byte C, size, byte D, category, state B, description, leader name, three bytes, number
inline constexpr uint32_t PARTY_SRV_SEARCH_LISTING_CMDS[] = {PARTY_SRV_SEARCH_LISTING,
                                                             MISSION_FIELD_U16,
                                                             MISSION_FIELD_U16,
                                                             MISSION_FIELD_U8,
                                                             MISSION_FIELD_U8,
                                                             MISSION_FIELD_U8,
                                                             MISSION_FIELD_U8,
                                                             MISSION_FIELD_U8,
                                                             MissionFieldWstr(PARTY_SEARCH_TEXT_CHARS),
                                                             MissionFieldWstr(PARTY_NAME_CHARS),
                                                             MISSION_FIELD_U8,
                                                             MISSION_FIELD_U8,
                                                             MISSION_FIELD_U8,
                                                             MISSION_FIELD_U32};
inline constexpr uint32_t PARTY_SRV_SEARCH_OWN_CMDS[] = {PARTY_SRV_SEARCH_OWN, MISSION_FIELD_U16};
// 480, 481 and 482 each name a listing by the search id that 478 introduced. 481 and 482 bring
// just the parts that change, size with byte D and category with state B, so the texts need not be
// sent again.
inline constexpr uint32_t PARTY_SRV_SEARCH_REMOVE_CMDS[] = {PARTY_SRV_SEARCH_REMOVE, MISSION_FIELD_U16};
// id, size, byte D
inline constexpr uint32_t PARTY_SRV_SEARCH_SIZE_CMDS[] = {PARTY_SRV_SEARCH_SIZE, MISSION_FIELD_U16,
                                                          MISSION_FIELD_U8, MISSION_FIELD_U8};
// id, category, state B
inline constexpr uint32_t PARTY_SRV_SEARCH_STATE_CMDS[] = {PARTY_SRV_SEARCH_STATE, MISSION_FIELD_U16,
                                                           MISSION_FIELD_U8, MISSION_FIELD_U8};
inline constexpr uint32_t PARTY_SRV_REQUEST_CODE_CMDS[] = {PARTY_SRV_REQUEST_CODE, MISSION_FIELD_U8};
inline constexpr uint32_t PARTY_SRV_REQUEST_TEXT_CMDS[] = {PARTY_SRV_REQUEST_TEXT,
                                                           MissionFieldWstr(PARTY_TEXT_CHARS)};
// Notice codes 0 to 7 have a text; from PARTY_NOTICE_CODES (8) up PartyCliNoticeText returns null,
// though the byte can hold up to 255.
inline constexpr uint32_t PARTY_SRV_REQUEST_NOTICE_CMDS[] = {PARTY_SRV_REQUEST_NOTICE, MISSION_FIELD_U8};
inline constexpr uint32_t PARTY_SRV_NOTICE_CMDS[] = {PARTY_SRV_NOTICE, MISSION_FIELD_U8};

// Takes the array by name, because sizeof must see the whole array and not a pointer. The length
// counts words including the id: 1 for PARTY_CLI_ENTER_CMDS, 6 for PARTY_CLI_TRAVEL_CMDS (id and
// five fields). A field added to an array therefore reaches the table without another edit.
#define PARTY_MSG_DESC(cmds)                                                                                 \
    { cmds, sizeof(cmds) / sizeof(*cmds) }
// The send table: 152 to 178, ascending.
inline constexpr MsgSendDesc PARTY_CLI_MSGS[PARTY_CLI_MSG_COUNT] = {
    PARTY_MSG_DESC(PARTY_CLI_ENTER_CMDS),
    PARTY_MSG_DESC(PARTY_CLI_LEAVE_ENTRY_CMDS),
    PARTY_MSG_DESC(PARTY_CLI_MISSION_CHOICES_CMDS),
    PARTY_MSG_DESC(PARTY_CLI_SET_MODE_CMDS),
    PARTY_MSG_DESC(PARTY_CLI_ACCEPT_INVITE_CMDS),
    PARTY_MSG_DESC(PARTY_CLI_CANCEL_INVITE_CMDS),
    PARTY_MSG_DESC(PARTY_CLI_DECLINE_INVITE_CMDS),
    PARTY_MSG_DESC(PARTY_CLI_INVITE_AGENT_CMDS),
    PARTY_MSG_DESC(PARTY_CLI_INVITE_PLAYER_CMDS),
    PARTY_MSG_DESC(PARTY_CLI_INVITE_NAME_CMDS),
    PARTY_MSG_DESC(PARTY_CLI_LEAVE_CMDS),
    PARTY_MSG_DESC(PARTY_CLI_CANCEL_ENTRY_CMDS),
    PARTY_MSG_DESC(PARTY_CLI_JOIN_BATTLE_CMDS),
    PARTY_MSG_DESC(PARTY_CLI_ENTER_MISSION_CMDS),
    PARTY_MSG_DESC(PARTY_CLI_ENTER_MISSION_CHOICE_CMDS),
    PARTY_MSG_DESC(PARTY_CLI_REDIRECT_CMDS),
    PARTY_MSG_DESC(PARTY_CLI_KICK_AGENT_CMDS),
    PARTY_MSG_DESC(PARTY_CLI_KICK_PLAYER_CMDS),
    PARTY_MSG_DESC(PARTY_CLI_SEARCH_POST_CMDS),
    PARTY_MSG_DESC(PARTY_CLI_SEARCH_171_CMDS),
    PARTY_MSG_DESC(PARTY_CLI_SEARCH_REQUEST_CMDS),
    PARTY_MSG_DESC(PARTY_CLI_SEARCH_ANSWER_CMDS),
    PARTY_MSG_DESC(PARTY_CLI_SEARCH_174_CMDS),
    PARTY_MSG_DESC(PARTY_CLI_PLAYER_OPTION_CMDS),
    PARTY_MSG_DESC(PARTY_CLI_TRAVEL_HALL_CMDS),
    PARTY_MSG_DESC(PARTY_CLI_TRAVEL_CMDS),
    PARTY_MSG_DESC(PARTY_CLI_TRAVEL_178_CMDS),
};
// The receive table's descriptions: 434 to 486 without 474, ascending.
inline constexpr MsgSendDesc PARTY_SRV_MSGS[PARTY_SRV_MSG_COUNT] = {
    PARTY_MSG_DESC(PARTY_SRV_OWN_CMDS),
    PARTY_MSG_DESC(PARTY_SRV_BATTLE_ADD_CMDS),
    PARTY_MSG_DESC(PARTY_SRV_BATTLES_CLEAR_CMDS),
    PARTY_MSG_DESC(PARTY_SRV_BATTLE_SET_CMDS),
    PARTY_MSG_DESC(PARTY_SRV_BATTLES_CHANGED_CMDS),
    PARTY_MSG_DESC(PARTY_SRV_BATTLE_REMOVE_CMDS),
    PARTY_MSG_DESC(PARTY_SRV_ENTER_CODE_CMDS),
    PARTY_MSG_DESC(PARTY_SRV_ENTERED_CMDS),
    PARTY_MSG_DESC(PARTY_SRV_LEFT_CMDS),
    PARTY_MSG_DESC(PARTY_SRV_ENTRY_TEXT_CMDS),
    PARTY_MSG_DESC(PARTY_SRV_CODE_CMDS),
    PARTY_MSG_DESC(PARTY_SRV_ENTRY_OPTIONS_CMDS),
    PARTY_MSG_DESC(PARTY_SRV_MODE_CMDS),
    PARTY_MSG_DESC(PARTY_SRV_NPC_ADD_CMDS),
    PARTY_MSG_DESC(PARTY_SRV_NPC_REMOVE_CMDS),
    PARTY_MSG_DESC(PARTY_SRV_NPCS_CLEAR_CMDS),
    PARTY_MSG_DESC(PARTY_SRV_OWNED_ADD_CMDS),
    PARTY_MSG_DESC(PARTY_SRV_OWNED_REMOVE_CMDS),
    PARTY_MSG_DESC(PARTY_SRV_INVITE_SENT_CMDS),
    PARTY_MSG_DESC(PARTY_SRV_INVITE_RECEIVED_CMDS),
    PARTY_MSG_DESC(PARTY_SRV_INVITE_SENT_END_1_CMDS),
    PARTY_MSG_DESC(PARTY_SRV_INVITE_RECEIVED_END_0_CMDS),
    PARTY_MSG_DESC(PARTY_SRV_INVITE_RECEIVED_END_2_CMDS),
    PARTY_MSG_DESC(PARTY_SRV_INVITE_SENT_END_3_CMDS),
    PARTY_MSG_DESC(PARTY_SRV_LEADER_CMDS),
    PARTY_MSG_DESC(PARTY_SRV_PLAYER_ADD_CMDS),
    PARTY_MSG_DESC(PARTY_SRV_PLAYER_BIT2_CLEAR_CMDS),
    PARTY_MSG_DESC(PARTY_SRV_PLAYER_BIT2_SET_CMDS),
    PARTY_MSG_DESC(PARTY_SRV_PLAYER_BIT0_SET_CMDS),
    PARTY_MSG_DESC(PARTY_SRV_PLAYER_BIT0_CLEAR_CMDS),
    PARTY_MSG_DESC(PARTY_SRV_PLAYER_REMOVE_CMDS),
    PARTY_MSG_DESC(PARTY_SRV_PLAYER_OPTION_CMDS),
    PARTY_MSG_DESC(PARTY_SRV_BUILD_BEGIN_CMDS),
    PARTY_MSG_DESC(PARTY_SRV_BUILD_END_CMDS),
    PARTY_MSG_DESC(PARTY_SRV_NOTICE_TEXT_CMDS),
    PARTY_MSG_DESC(PARTY_SRV_MARKED_CMDS),
    PARTY_MSG_DESC(PARTY_SRV_CANCEL_CODE_CMDS),
    PARTY_MSG_DESC(PARTY_SRV_MISSION_CHOICES_CMDS),
    PARTY_MSG_DESC(PARTY_SRV_REDIRECT_CMDS),
    PARTY_MSG_DESC(PARTY_SRV_ENTRY_STATE_CMDS),
    PARTY_MSG_DESC(PARTY_SRV_EXTRA_COUNT_CMDS),
    PARTY_MSG_DESC(PARTY_SRV_SEARCH_REQUEST_ADD_CMDS),
    PARTY_MSG_DESC(PARTY_SRV_SEARCH_REQUEST_END_CMDS),
    PARTY_MSG_DESC(PARTY_SRV_SEARCH_LISTING_CMDS),
    PARTY_MSG_DESC(PARTY_SRV_SEARCH_OWN_CMDS),
    PARTY_MSG_DESC(PARTY_SRV_SEARCH_REMOVE_CMDS),
    PARTY_MSG_DESC(PARTY_SRV_SEARCH_SIZE_CMDS),
    PARTY_MSG_DESC(PARTY_SRV_SEARCH_STATE_CMDS),
    PARTY_MSG_DESC(PARTY_SRV_REQUEST_CODE_CMDS),
    PARTY_MSG_DESC(PARTY_SRV_REQUEST_TEXT_CMDS),
    PARTY_MSG_DESC(PARTY_SRV_REQUEST_NOTICE_CMDS),
    PARTY_MSG_DESC(PARTY_SRV_NOTICE_CMDS),
};
#undef PARTY_MSG_DESC

// ---- Test seam ----

// The connection the module's senders use instead of the game connection (null: GcGetGameConn again). Tests
// and benchmarks only; the game thread.
void PartyCliMsgTestSetConn(MsgConn* conn);
