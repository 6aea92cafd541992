// CharMsg.h: the character messages of the game protocol on channel 0: the wire descriptions of the 86 the
// client sends (14 to 98 but 45, then 192 and 193) and of the 203 the game server sends (48 to 253 but 79, 85
// and 127), one sender per client message, the packing of the requests that choose their message, and the
// registration of both tables.
#pragma once

#include "Base/Rtl/RtlMath.h"
#include "Base/Rtl/Types.h"
#include "Net/Msg/Msg.h"

#include <cstdint>

// ---- Message ids ----

enum : uint32_t {
    // Ids 14 to 44 stand in CHAR_CLI_MSGS at index id - 14, so 14 is at 0 and 44 at 30. Client and
    // server ids are separate spaces that overlap: 52 is CHAR_CLI_TRANSACT_GUILD_SERVICE one way
    // and CHAR_SRV_PARTY_VALUE the other, so an id has a meaning only together with its direction.
    CHAR_CLI_ATTRIB_DECREASE = 14,
    CHAR_CLI_ATTRIB_INCREASE = 15,
    CHAR_CLI_ATTRIB_SET = 16,
    CHAR_CLI_CHALLENGE_COMMAND = 17,
    CHAR_CLI_CHALLENGE_REQUEST = 18,
    CHAR_CLI_CHALLENGE_CLEAR = 19,
    CHAR_CLI_CHALLENGE_SELECT = 20,
    CHAR_CLI_AI_MODE_SET = 21,
    CHAR_CLI_AI_TARGET_SET = 22,
    CHAR_CLI_AI_TARGET_CLEAR = 23,
    // Named by its number, as are 40, 42, 55, 58, 84, 97 and 98. Each still has a full description
    // and a sender, so it can be built and decoded like the others.
    CHAR_CLI_MSG_24 = 24,
    CHAR_CLI_SKILL_HOTKEY_USE = 25,
    CHAR_CLI_AI_FLAG_AGENT = 26,
    CHAR_CLI_AI_FLAG_ALL = 27,
    CHAR_CLI_SKILL_BAR_USE = 28,
    CHAR_CLI_SKILL_BAR_CANCEL = 29,
    CHAR_CLI_HERO_ADD = 30,
    CHAR_CLI_HERO_KICK = 31,
    CHAR_CLI_PREF_FLAG = 32,
    CHAR_CLI_EFFECT_CALL_TARGET = 33,
    CHAR_CLI_EFFECT_CALL = 34,
    CHAR_CLI_TEAM_CALL = 35,
    CHAR_CLI_SKILL_CALL = 36,
    CHAR_CLI_WEAPON_SET_CALL = 37,
    // The target actions 0, 2, 3 and 5 have the ids 38, 57, 63 and 81. There is no regular step
    // between them, so an id can't be computed from an action number and each action needs its own
    // constant.
    CHAR_CLI_TARGET_ACTION_0 = 38,
    // Has the same fields as message 70, so the id is all that tells the two apart.
    // CharMsgSendSkillUseOfType chooses between them by the skill's type.
    CHAR_CLI_SKILL_USE_TYPE14 = 39,
    CHAR_CLI_MSG_40 = 40,
    CHAR_CLI_EFFECT_DROP = 41,
    CHAR_CLI_MSG_42 = 42,
    CHAR_CLI_COMPASS_DRAW = 43,
    CHAR_CLI_ITEM_USE = 44,
    // Id 45 is skipped, so from here to 98 a message stands in CHAR_CLI_MSGS at index id - 15: 46
    // is at 31 and 98 at 83. An index of id - 14 would give the following message from this point
    // on.
    CHAR_CLI_BUNDLE_DROP = 46,
    CHAR_CLI_ITEM_COMMAND_A = 47,
    CHAR_CLI_ITEM_APPLY = 48,
    CHAR_CLI_ITEM_APPLY_HERO = 49,
    CHAR_CLI_WEAPON_SET_SELECT = 50,
    CHAR_CLI_TARGET_INTERACT = 51,
    CHAR_CLI_TRANSACT_GUILD_SERVICE = 52,
    CHAR_CLI_TRANSACT_GUILD_FACTION = 53,
    CHAR_CLI_TRANSACT_GUILD_REGISTER = 54,
    CHAR_CLI_MSG_55 = 55,
    CHAR_CLI_TRANSACT_GUILD_TABARD = 56,
    CHAR_CLI_TARGET_ACTION_2 = 57,
    CHAR_CLI_MSG_58 = 58,
    CHAR_CLI_VENDOR_OPEN = 59,
    CHAR_CLI_SKILL_UNEQUIP = 60,
    // Its last field is the direction code that CharMsgWalkCode works out from the walking inputs.
    CHAR_CLI_MOVE_DIRECTION = 61,
    CHAR_CLI_MOVE_TO = 62,
    CHAR_CLI_TARGET_ACTION_3 = 63,
    CHAR_CLI_FACING = 64,
    CHAR_CLI_SECONDARY_PROFESSION_SET = 65,
    CHAR_CLI_AGENT_CLICK = 66,
    CHAR_CLI_MAP_COMMAND = 67,
    CHAR_CLI_AGENT_CLICK_VIEW = 68,
    CHAR_CLI_PREFS = 69,
    CHAR_CLI_SKILL_USE = 70,
    CHAR_CLI_POSITION_REPORT = 71,
    CHAR_CLI_MAP_CLICK = 72,
    CHAR_CLI_TRADE_REQUEST = 73,
    // Used when neither side of a transaction has quantities; message 77 is the form with them.
    // CharMsgSendTransaction makes this choice, so most of the two layouts has to stay alike:
    // service, then gold and items for each side.
    CHAR_CLI_TRANSACT = 74,
    CHAR_CLI_TRADE_QUOTE_CANCEL = 75,
    CHAR_CLI_TRADE_QUOTE_REQUEST = 76,
    CHAR_CLI_TRANSACT_QUANTITIES = 77,
    CHAR_CLI_ACCOUNT_NAME_SET = 78,
    CHAR_CLI_ITEM_MOVE = 79,
    CHAR_CLI_ITEM_MOVE_HERO = 80,
    CHAR_CLI_TARGET_ACTION_5 = 81,
    CHAR_CLI_AGENT_COMMAND = 82,
    CHAR_CLI_NPC_DIALOGUE = 83,
    CHAR_CLI_MSG_84 = 84,
    CHAR_CLI_HAIR_STYLE = 85,
    CHAR_CLI_HERO_COMMAND = 86,
    CHAR_CLI_VISIBILITY_SET = 87,
    CHAR_CLI_TITLE_SET = 88,
    CHAR_CLI_TITLE_CLEAR = 89,
    CHAR_CLI_CAPTURE_CANCEL = 90,
    CHAR_CLI_CAPTURE_SELECT = 91,
    CHAR_CLI_SKILL_BAR_SET = 92,
    CHAR_CLI_SKILL_BAR_LOAD = 93,
    // Names two skills, while message 95 names one skill and a hot key.
    // CharMsgSendSkillBarExchange uses this one for two occupied hot keys and 95 when one of them
    // is empty.
    CHAR_CLI_SKILL_BAR_SWAP = 94,
    CHAR_CLI_SKILL_BAR_MOVE = 95,
    CHAR_CLI_CREATE_COMMAND = 96,
    CHAR_CLI_MSG_97 = 97,
    CHAR_CLI_MSG_98 = 98,
    // The ids jump from 98 to 192, but the table has no hole: 192 and 193 follow message 98
    // directly, at indexes 84 and 85.
    CHAR_CLI_VOTE = 192,
    CHAR_CLI_SELECT_REPORT = 193,
};
// The enumerators of both directions convert to uint32_t without a cast, so the compiler accepts a
// server id where a client id is meant. The prefix in the name is what keeps them apart.
enum : uint32_t {
    // Ids 48 to 78 stand in CHAR_SRV_MSGS at index id - 48, so 48 is at 0 and 78 at 30. Each
    // skipped id further down shifts this by one more.
    CHAR_SRV_ACCOUNT_DATA_CREATE = 48,
    CHAR_SRV_ACCOUNT_NAME_SET = 49,
    CHAR_SRV_ACCOUNT_DATA_SET = 50,
    CHAR_SRV_HEADLINE = 51,
    CHAR_SRV_PARTY_VALUE = 52,
    CHAR_SRV_AGENT_VIEW_VALUES = 53,
    CHAR_SRV_ATTRIB_REPLY = 54,
    CHAR_SRV_ATTRIB_CREATE = 55,
    CHAR_SRV_ATTRIB_POINTS = 56,
    CHAR_SRV_ATTRIB_TOTAL = 57,
    CHAR_SRV_ATTRIB_SET_ALL = 58,
    CHAR_SRV_ATTRIB_SET = 59,
    CHAR_SRV_PLAYER_FLAGS = 60,
    CHAR_SRV_NOTICE = 61,
    CHAR_SRV_AGENT_FORGET = 62,
    CHAR_SRV_BUFF_SOURCE_ADD = 63,
    CHAR_SRV_BUFF_SOURCE_REMOVE = 64,
    CHAR_SRV_BUFF_TARGET_ADD = 65,
    CHAR_SRV_BUFF_TARGET_ADD_TIMED = 66,
    CHAR_SRV_BUFF_TARGET_EXTEND = 67,
    CHAR_SRV_BUFF_TARGET_REMOVE = 68,
    CHAR_SRV_UI_PAIR = 69,
    CHAR_SRV_UI_PAIR_AGENT = 70,
    CHAR_SRV_UI_PAIR_POINT = 71,
    CHAR_SRV_AGENT_VIEW_FLAG = 72,
    CHAR_SRV_CHALLENGE_ADD = 73,
    CHAR_SRV_CHALLENGE_COMPLETE = 74,
    CHAR_SRV_CHALLENGE_COMPLETED_BITS = 75,
    CHAR_SRV_CHALLENGE_DESC = 76,
    CHAR_SRV_CHALLENGE_MARKER_INIT = 77,
    CHAR_SRV_CHALLENGE_NOTICE = 78,
    // Id 79 is skipped. Ids 80 to 84 stand at index id - 49, which is 31 to 35.
    CHAR_SRV_CHALLENGE_ADD_BRIEF = 80,
    CHAR_SRV_CHALLENGE_MARKER = 81,
    CHAR_SRV_CHALLENGE_REMOVE = 82,
    CHAR_SRV_CHALLENGE_ACTIVATE = 83,
    CHAR_SRV_CHALLENGE_DESC_UPDATE = 84,
    // Id 85 is skipped. Ids 86 to 126 stand at index id - 50, which is 36 to 76.
    CHAR_SRV_NPC_DEFINE = 86,
    CHAR_SRV_NPC_COMPOSITE = 87,
    CHAR_SRV_PLAYER_NAME = 88,
    CHAR_SRV_PLAYER_JOIN = 89,
    CHAR_SRV_PLAYER_LEAVE = 90,
    CHAR_SRV_CLIENT_FLAGS = 91,
    CHAR_SRV_CONTROLLED_EFFECT = 92,
    CHAR_SRV_TEXT_APPEND = 93,
    CHAR_SRV_TEXT_PLAYER = 94,
    CHAR_SRV_TEXT_AGENT = 95,
    CHAR_SRV_TEXT_NAMED = 96,
    CHAR_SRV_TEXT_PLAYER_B = 97,
    // The letter suffixes number the messages of a series and promise no common layout: message 98
    // has an agent and a 32-bit value, message 99 two agents. Look at the description before
    // treating two of a series alike.
    CHAR_SRV_HERO_VALUE_A = 98,
    CHAR_SRV_HERO_VALUE_B = 99,
    CHAR_SRV_SKILL_VALUE_A = 100,
    CHAR_SRV_SKILL_VALUE_B = 101,
    CHAR_SRV_HERO_POSITION = 102,
    CHAR_SRV_POINT = 103,
    CHAR_SRV_SKILL_VALUE_C = 104,
    CHAR_SRV_SKILL_VALUE_D = 105,
    CHAR_SRV_FILE_WANTED = 106,
    CHAR_SRV_UI_FIFTHS = 107,
    CHAR_SRV_NOTICE_LIST = 108,
    CHAR_SRV_EQUIP_2 = 109,
    CHAR_SRV_EQUIP_ALL = 110,
    CHAR_SRV_EQUIP_ONE = 111,
    CHAR_SRV_CONTROLLED_VALUE = 112,
    CHAR_SRV_LISTED_AGENT_ADD = 113,
    CHAR_SRV_HERO_DATA = 114,
    CHAR_SRV_HERO_INFO = 115,
    CHAR_SRV_HERO_INFO_FULL = 116,
    CHAR_SRV_HERO_REMOVE_AGENT = 117,
    CHAR_SRV_HERO_REMOVE = 118,
    CHAR_SRV_HERO_UNLOCK = 119,
    CHAR_SRV_ENTRY_LIST = 120,
    CHAR_SRV_HERO_VALUE_C = 121,
    CHAR_SRV_HINT = 122,
    CHAR_SRV_HINT_CLOSE = 123,
    CHAR_SRV_SUMMARY_VALUE = 124,
    CHAR_SRV_CONTROLLED_VALUE_C = 125,
    CHAR_SRV_NOTICE_TEXT = 126,
    // Id 127 is skipped. Ids 128 to 253 stand at index id - 51, which is 77 to 202.
    CHAR_SRV_TEXT_APPEND_B = 128,
    CHAR_SRV_AGENT_SPEAK = 129,
    CHAR_SRV_UNLOCK_QUERY = 130,
    CHAR_SRV_PARTY_NOTICE = 131,
    CHAR_SRV_LIST0_APPEND = 132,
    CHAR_SRV_LIST0_SHOW = 133,
    CHAR_SRV_LISTS_SHOW = 134,
    CHAR_SRV_VIEW_SET = 135,
    CHAR_SRV_VIEW_CLEAR = 136,
    CHAR_SRV_VIEW_POINT = 137,
    CHAR_SRV_EXPLORE_DATA = 138,
    CHAR_SRV_EXPLORE_BEGIN = 139,
    CHAR_SRV_EXPLORE_MARK = 140,
    CHAR_SRV_MARKER_SET = 141,
    CHAR_SRV_MARKER_REMOVE = 142,
    CHAR_SRV_MARKER_BYTE = 143,
    CHAR_SRV_MARKER_VALUE = 144,
    CHAR_SRV_MINIMAP_DRAW = 145,
    CHAR_SRV_MINIMAP_PING = 146,
    CHAR_SRV_KEYED_VALUE = 147,
    CHAR_SRV_MISSION_BITS = 148,
    CHAR_SRV_MISSION_BIT = 149,
    CHAR_SRV_MISSION_NOTICE = 150,
    CHAR_SRV_RESULT_SHOW = 151,
    CHAR_SRV_RESULT_ENTRY = 152,
    CHAR_SRV_MISSION_BIT_SET = 153,
    CHAR_SRV_AGENT_MODEL_ADJUST = 154,
    CHAR_SRV_AGENT_NAME = 155,
    CHAR_SRV_MORALE = 156,
    CHAR_SRV_POOL_B = 157,
    CHAR_SRV_SPEECH = 158,
    CHAR_SRV_AGENT_VALUE = 159,
    CHAR_SRV_AGENT_VALUE_SOURCE = 160,
    CHAR_SRV_VIEW_EFFECT_AT = 161,
    CHAR_SRV_AGENT_FLOAT = 162,
    CHAR_SRV_AGENT_FLOAT_SOURCE = 163,
    CHAR_SRV_AGENT_PROJECTILE = 164,
    CHAR_SRV_AGENT_TEXT = 165,
    CHAR_SRV_VIEW_CLASS = 166,
    CHAR_SRV_AGENT_CALLBACK = 167,
    CHAR_SRV_SOUND_AT = 168,
    CHAR_SRV_AGENT_MODEL = 169,
    CHAR_SRV_AGENT_TEAM = 170,
    CHAR_SRV_MAP_READY = 171,
    CHAR_SRV_OBSERVE_FOLLOW = 172,
    CHAR_SRV_OBSERVE_MARKER = 173,
    CHAR_SRV_AGENT_CLASS = 174,
    CHAR_SRV_PLAYER_NAME_OVERRIDE = 175,
    CHAR_SRV_PLAYER_GROUP = 176,
    CHAR_SRV_PLAYER_GROUP_OWNER = 177,
    CHAR_SRV_PET_ADD = 178,
    CHAR_SRV_PET_REMOVE = 179,
    CHAR_SRV_PET_NAME = 180,
    CHAR_SRV_PREFS = 181,
    CHAR_SRV_PROFESSION_VALUE = 182,
    CHAR_SRV_PROFESSIONS = 183,
    CHAR_SRV_LOG_OPEN = 184,
    CHAR_SRV_TEXT_ENTRY_ADD = 185,
    CHAR_SRV_TEXT_ENTRIES_CLEAR = 186,
    CHAR_SRV_QUEST_ADD = 187,
    CHAR_SRV_QUEST_FLAG = 188,
    CHAR_SRV_QUEST_TEXT = 189,
    CHAR_SRV_AGENT_RESET = 190,
    CHAR_SRV_LIST2_APPEND = 191,
    // Ids 192 and 193 exist in both directions with different layouts: from the server 192 is
    // three words and two texts, from the client a text and a byte.
    CHAR_SRV_SCORE_TEXT = 192,
    CHAR_SRV_SCORE_SET = 193,
    CHAR_SRV_SCORE_UPDATE = 194,
    CHAR_SRV_DIALOG_VALUE = 195,
    CHAR_SRV_DIALOG_PARTNER = 196,
    CHAR_SRV_DIALOG_TEXT = 197,
    CHAR_SRV_DIALOG_NOTICE = 198,
    CHAR_SRV_DIALOG_LIST = 199,
    CHAR_SRV_DIALOG_PAIR = 200,
    CHAR_SRV_DIALOG_BYTE = 201,
    CHAR_SRV_DIALOG_FLOAT = 202,
    CHAR_SRV_DIALOG_CHOICES = 203,
    CHAR_SRV_DIALOG_CLOSE = 204,
    CHAR_SRV_DIALOG_EXTRA = 205,
    CHAR_SRV_NOTICE_15 = 206,
    CHAR_SRV_SKILL_VALUE_E = 207,
    CHAR_SRV_SKILL_VALUE_F = 208,
    CHAR_SRV_SKILL_VALUE_G = 209,
    CHAR_SRV_SKILL_VALUE_H = 210,
    CHAR_SRV_SKILL_BITS = 211,
    CHAR_SRV_LISTS_SHOW_B = 212,
    CHAR_SRV_NOTICE_EMPTY = 213,
    CHAR_SRV_SKILL_COPY = 214,
    CHAR_SRV_LIST0_APPEND_B = 215,
    CHAR_SRV_LIST1_APPEND = 216,
    CHAR_SRV_SKILL_VALUE_I = 217,
    CHAR_SRV_SKILL_BAR = 218,
    CHAR_SRV_SKILL_LIST = 219,
    CHAR_SRV_SKILL_VALUE_J = 220,
    CHAR_SRV_SKILL_VALUE_K = 221,
    CHAR_SRV_SKILL_VALUE_L = 222,
    CHAR_SRV_SKILL_TEMPLATE_MODE = 223,
    CHAR_SRV_LIST_APPEND = 224,
    CHAR_SRV_LISTS_SHOW_C = 225,
    CHAR_SRV_SKILL_SLOT_A = 226,
    CHAR_SRV_SKILL_SLOT_B = 227,
    CHAR_SRV_SKILL_SLOT_OTHER = 228,
    CHAR_SRV_SKILL_SLOT_C = 229,
    CHAR_SRV_SKILL_SLOT_D = 230,
    CHAR_SRV_SKILL_SLOT_E = 231,
    CHAR_SRV_SKILL_SLOT_F = 232,
    CHAR_SRV_STATS = 233,
    CHAR_SRV_FACTION_VALUE_1 = 234,
    CHAR_SRV_FACTION_VALUE_2 = 235,
    CHAR_SRV_FACTION_VALUE_3 = 236,
    CHAR_SRV_FACTION_VALUE_4 = 237,
    CHAR_SRV_STAT_ADD = 238,
    CHAR_SRV_VISIBILITY = 239,
    CHAR_SRV_STATUS = 240,
    CHAR_SRV_STATUS_B = 241,
    CHAR_SRV_TEAM_TOKEN = 242,
    CHAR_SRV_TITLE_TIER_SET = 243,
    CHAR_SRV_PLAYER_VALUE = 244,
    CHAR_SRV_TITLE_VALUE = 245,
    CHAR_SRV_TITLE_SET = 246,
    CHAR_SRV_NOTICE_PAIR = 247,
    CHAR_SRV_AGENT_REMOVE = 248,
    CHAR_SRV_LIST1_APPEND_B = 249,
    CHAR_SRV_COMPLETION_BITS_6 = 250,
    CHAR_SRV_COMPLETION_BIT_6 = 251,
    CHAR_SRV_EFFECT_VALUES = 252,
    CHAR_SRV_NAMED_NOTICE = 253,
};
// There are 85 ids from 14 to 98; less 45 and plus 192 and 193 that makes 86. As the bound of
// CHAR_CLI_MSGS the number catches a surplus row when compiling, but a missing row compiles and
// leaves the last row without a description, so the count and the rows have to change together.
constexpr unsigned CHAR_CLI_MSG_COUNT = 86;
// There are 206 ids from 48 to 253; less 79, 85 and 127 that makes 203. The same rule holds as for
// the client's count: too many rows fail to compile, too few leave empty rows at the end of
// CHAR_SRV_MSGS.
constexpr unsigned CHAR_SRV_MSG_COUNT = 203;

// ---- Field commands ----

// The notation of the character messages in the message layer's commands. Every scalar decodes to one
// 32-bit word of the record (a vector to two or three); floats travel as their bit patterns in uint32 fields.
constexpr uint32_t CHAR_FIELD_AGENT = MsgFieldMake(MSG_FIELD_TYPE_DWORD, 1, 0); // an agent id
// The third argument is the width in bytes, giving 1 * 256 + 4 = 0x104. The value still takes a
// whole word of the record, so places in the record don't depend on the width, but a number above
// 255 doesn't fit the field.
constexpr uint32_t CHAR_FIELD_U8 = MsgFieldMake(MSG_FIELD_TYPE_INT, 0, 1);
// Two bytes, so 0 to 65,535, giving 2 * 256 + 4 = 0x204. As with the single byte, the record holds
// it in a full word.
constexpr uint32_t CHAR_FIELD_U16 = MsgFieldMake(MSG_FIELD_TYPE_INT, 0, 2);
// Gives 4 * 256 + 4 = 0x404. It also carries the floats, so a description can't show whether such
// a word is an integer or a float's bits; both ends have to know that from the message.
constexpr uint32_t CHAR_FIELD_U32 = MsgFieldMake(MSG_FIELD_TYPE_INT, 0, 4);
// One command that fills two words. The fields after a vector therefore stand one word later in
// the record than their position in the description suggests.
constexpr uint32_t CHAR_FIELD_VEC2 = MsgFieldMake(MSG_FIELD_TYPE_DWORD2, 1, 0); // x, y
// Three words from one command. Message 137 is the one description here that uses it.
constexpr uint32_t CHAR_FIELD_VEC3 = MsgFieldMake(MSG_FIELD_TYPE_DWORD3, 0, 0);
// It carries no size of its own; the number of values comes from the count command right before
// it. The two have to stay adjacent, and a list therefore counts as two entries wherever a
// description is indexed.
constexpr uint32_t CHAR_FIELD_LIST_DATA =
    MsgFieldMake(MSG_FIELD_TYPE_VAR_BLOB, 0, 0); // after each list count
// wstr[chars]: a length below chars, then the characters; chars in the record.
constexpr uint32_t CharFieldWstr(uint32_t chars) {
    // The size is in characters, and the length has to stay below it: 32 accepts texts of 0 to 31
    // characters. To allow a longest text of 121 characters, pass 122.
    return MsgFieldMake(MSG_FIELD_TYPE_WSTRING, 1, chars);
}
// uint32[<=count] and uint8[<=count]: a 16-bit count, then the values; the count and room for all in the
// record.
constexpr uint32_t CharFieldU32List(uint32_t count) {
    // For 16 values this gives 16 * 256 + 0x2B = 0x102B. A list of 3 takes 2 + 3 * 4 = 14 bytes on
    // the wire, while the record keeps room for all 16, so what follows the list has a fixed place
    // in the record.
    return MsgFieldMake(MSG_FIELD_TYPE_VAR_COUNT, 2, count);
}
constexpr uint32_t CharFieldU8List(uint32_t count) {
    // Differs from the 32-bit list in the second argument alone, 0 in place of 2. A list of 3
    // takes 2 + 3 = 5 bytes on the wire.
    return MsgFieldMake(MSG_FIELD_TYPE_VAR_COUNT, 0, count);
}
// repeat <=count of (the fields to the message's end): an 8-bit count, then the repetitions.
constexpr uint32_t CharFieldRepeat(uint32_t count) {
    // It covers every command after it, so nothing can follow the repetitions and a second,
    // independent repeat can't be described. Message 120 is the one that uses it.
    return MsgFieldMake(MSG_FIELD_TYPE_STRUCT, 0, count);
}
// These checks pin how a command is packed: the type in the low 4 bits, the second argument from
// bit 4, the third from bit 8. Without them a change in the message layer's packing or type
// numbers would alter the format of the descriptions with no error at compile time.
static_assert(CHAR_FIELD_AGENT == 0x10 && CHAR_FIELD_VEC2 == 0x12 && CHAR_FIELD_VEC3 == 0x03,
              "vector fields");
// The low digit 4 is the integer type; the widths 1, 2 and 4 land from bit 8 up. The three values
// differ in the width alone.
static_assert(CHAR_FIELD_U8 == 0x104 && CHAR_FIELD_U16 == 0x204 && CHAR_FIELD_U32 == 0x404, "integer fields");
// In 0x17 the 1 is the second argument and 7 the type; in 0x2B they are 2 and 11. A size may
// exceed 255: the 256-byte lists give 256 * 256 + 0x0B = 0x1000B, so a command needs more than 16
// bits and has to stay a uint32_t.
static_assert(CharFieldWstr(32) == 32 * 256 + 0x17 && CharFieldU32List(16) == 16 * 256 + 0x2B &&
                  CharFieldU8List(16) == 16 * 256 + 0x0B && CHAR_FIELD_LIST_DATA == 0x06 &&
                  CharFieldRepeat(32) == 32 * 256 + 0x0C,
              "counted fields");

// ---- Descriptions ----

// Why: the descriptions live in the header so that the test game server decodes and encodes with exactly the
// client's tables without linking the character module. The record of each is its id, then every field at its
// maximum size in this order (the layer's decoded form).

// What the client sends.
inline constexpr uint32_t CHAR_CLI_ATTRIB_DECREASE_CMDS[] = {CHAR_CLI_ATTRIB_DECREASE, CHAR_FIELD_AGENT,
                                                             CHAR_FIELD_U32, CHAR_FIELD_U32};
// Three words after the id: agent, sequence, attribute, in the order of the sender's arguments.
// Message 14 has the same three.
inline constexpr uint32_t CHAR_CLI_ATTRIB_INCREASE_CMDS[] = {CHAR_CLI_ATTRIB_INCREASE, CHAR_FIELD_AGENT,
                                                             CHAR_FIELD_U32, CHAR_FIELD_U32};
// In the record the second list starts behind all 16 places of the first, even when the first
// holds 2 values. On the wire it follows the last value sent: with 2 values in each, the two lists
// take 2 * (2 + 8) = 20 bytes.
inline constexpr uint32_t CHAR_CLI_ATTRIB_SET_CMDS[] = {CHAR_CLI_ATTRIB_SET,  CHAR_FIELD_AGENT,
                                                        CharFieldU32List(16), CHAR_FIELD_LIST_DATA,
                                                        CharFieldU32List(16), CHAR_FIELD_LIST_DATA};
inline constexpr uint32_t CHAR_CLI_CHALLENGE_COMMAND_CMDS[] = {CHAR_CLI_CHALLENGE_COMMAND, CHAR_FIELD_U32};
inline constexpr uint32_t CHAR_CLI_CHALLENGE_REQUEST_CMDS[] = {CHAR_CLI_CHALLENGE_REQUEST, CHAR_FIELD_U32};
// A message without fields still needs its one entry, the id, since the table takes each message's
// id from its description. Messages 40, 46, 89 and 90 are described the same way.
inline constexpr uint32_t CHAR_CLI_CHALLENGE_CLEAR_CMDS[] = {CHAR_CLI_CHALLENGE_CLEAR};
// The byte takes a full word of the record, so the record has two words after the id although the
// wire carries 4 + 1 bytes.
inline constexpr uint32_t CHAR_CLI_CHALLENGE_SELECT_CMDS[] = {CHAR_CLI_CHALLENGE_SELECT, CHAR_FIELD_U32,
                                                              CHAR_FIELD_U8};
inline constexpr uint32_t CHAR_CLI_AI_MODE_SET_CMDS[] = {CHAR_CLI_AI_MODE_SET, CHAR_FIELD_AGENT,
                                                         CHAR_FIELD_U32};
// Both fields are agent ids and the order alone tells them apart: first the agent that gets a
// target, then the target.
inline constexpr uint32_t CHAR_CLI_AI_TARGET_SET_CMDS[] = {CHAR_CLI_AI_TARGET_SET, CHAR_FIELD_AGENT,
                                                           CHAR_FIELD_AGENT};
inline constexpr uint32_t CHAR_CLI_AI_TARGET_CLEAR_CMDS[] = {CHAR_CLI_AI_TARGET_CLEAR, CHAR_FIELD_AGENT};
inline constexpr uint32_t CHAR_CLI_MSG_24_CMDS[] = {CHAR_CLI_MSG_24, CHAR_FIELD_U32};
inline constexpr uint32_t CHAR_CLI_SKILL_HOTKEY_USE_CMDS[] = {CHAR_CLI_SKILL_HOTKEY_USE, CHAR_FIELD_AGENT,
                                                              CHAR_FIELD_U32};
// Four words after the id from three fields, as the vector fills two. Message 27 is the same
// without the agent.
inline constexpr uint32_t CHAR_CLI_AI_FLAG_AGENT_CMDS[] = {CHAR_CLI_AI_FLAG_AGENT, CHAR_FIELD_AGENT,
                                                           CHAR_FIELD_VEC2, CHAR_FIELD_U32};
inline constexpr uint32_t CHAR_CLI_AI_FLAG_ALL_CMDS[] = {CHAR_CLI_AI_FLAG_ALL, CHAR_FIELD_VEC2,
                                                         CHAR_FIELD_U32};
// The first three fields are those of message 29, which cancels; the target at the end is what
// this one has in addition.
inline constexpr uint32_t CHAR_CLI_SKILL_BAR_USE_CMDS[] = {CHAR_CLI_SKILL_BAR_USE, CHAR_FIELD_AGENT,
                                                           CHAR_FIELD_U32, CHAR_FIELD_U32, CHAR_FIELD_AGENT};
inline constexpr uint32_t CHAR_CLI_SKILL_BAR_CANCEL_CMDS[] = {CHAR_CLI_SKILL_BAR_CANCEL, CHAR_FIELD_AGENT,
                                                              CHAR_FIELD_U32, CHAR_FIELD_U32};
inline constexpr uint32_t CHAR_CLI_HERO_ADD_CMDS[] = {CHAR_CLI_HERO_ADD, CHAR_FIELD_U16};
inline constexpr uint32_t CHAR_CLI_HERO_KICK_CMDS[] = {CHAR_CLI_HERO_KICK, CHAR_FIELD_U16};
inline constexpr uint32_t CHAR_CLI_PREF_FLAG_CMDS[] = {CHAR_CLI_PREF_FLAG, CHAR_FIELD_U8};
// Messages 33, 34 and 36 share this layout of an agent and a 32-bit value, so swapping their
// descriptions would go unnoticed by the record. The id at the front is what the receiver goes by.
inline constexpr uint32_t CHAR_CLI_EFFECT_CALL_TARGET_CMDS[] = {CHAR_CLI_EFFECT_CALL_TARGET, CHAR_FIELD_AGENT,
                                                                CHAR_FIELD_U32};
inline constexpr uint32_t CHAR_CLI_EFFECT_CALL_CMDS[] = {CHAR_CLI_EFFECT_CALL, CHAR_FIELD_AGENT,
                                                         CHAR_FIELD_U32};
inline constexpr uint32_t CHAR_CLI_TEAM_CALL_CMDS[] = {CHAR_CLI_TEAM_CALL, CHAR_FIELD_U8, CHAR_FIELD_AGENT};
inline constexpr uint32_t CHAR_CLI_SKILL_CALL_CMDS[] = {CHAR_CLI_SKILL_CALL, CHAR_FIELD_AGENT,
                                                        CHAR_FIELD_U32};
inline constexpr uint32_t CHAR_CLI_WEAPON_SET_CALL_CMDS[] = {CHAR_CLI_WEAPON_SET_CALL, CHAR_FIELD_AGENT,
                                                             CHAR_FIELD_U32, CHAR_FIELD_U32};
inline constexpr uint32_t CHAR_CLI_TARGET_ACTION_0_CMDS[] = {CHAR_CLI_TARGET_ACTION_0, CHAR_FIELD_AGENT,
                                                             CHAR_FIELD_U8};
// Has to keep the fields of message 70 in the same order, because CharMsgSendSkillUseOfType hands
// the same four arguments to either sender.
inline constexpr uint32_t CHAR_CLI_SKILL_USE_TYPE14_CMDS[] = {
    CHAR_CLI_SKILL_USE_TYPE14, CHAR_FIELD_U32, CHAR_FIELD_U32, CHAR_FIELD_AGENT, CHAR_FIELD_U8};
inline constexpr uint32_t CHAR_CLI_MSG_40_CMDS[] = {CHAR_CLI_MSG_40};
inline constexpr uint32_t CHAR_CLI_EFFECT_DROP_CMDS[] = {CHAR_CLI_EFFECT_DROP, CHAR_FIELD_U32};
inline constexpr uint32_t CHAR_CLI_MSG_42_CMDS[] = {CHAR_CLI_MSG_42, CHAR_FIELD_U32};
// With 3 knots the fields take 4 + 2 + 3 * 4 = 18 bytes on the wire. The server's message 145 has
// the same word and list behind a 16-bit field of its own.
inline constexpr uint32_t CHAR_CLI_COMPASS_DRAW_CMDS[] = {CHAR_CLI_COMPASS_DRAW, CHAR_FIELD_U32,
                                                          CharFieldU32List(16), CHAR_FIELD_LIST_DATA};
inline constexpr uint32_t CHAR_CLI_ITEM_USE_CMDS[] = {CHAR_CLI_ITEM_USE, CHAR_FIELD_U32, CHAR_FIELD_U8};
inline constexpr uint32_t CHAR_CLI_BUNDLE_DROP_CMDS[] = {CHAR_CLI_BUNDLE_DROP};
inline constexpr uint32_t CHAR_CLI_ITEM_COMMAND_A_CMDS[] = {CHAR_CLI_ITEM_COMMAND_A, CHAR_FIELD_U32};
inline constexpr uint32_t CHAR_CLI_ITEM_APPLY_CMDS[] = {CHAR_CLI_ITEM_APPLY, CHAR_FIELD_U32};
inline constexpr uint32_t CHAR_CLI_ITEM_APPLY_HERO_CMDS[] = {CHAR_CLI_ITEM_APPLY_HERO, CHAR_FIELD_AGENT,
                                                             CHAR_FIELD_U32};
inline constexpr uint32_t CHAR_CLI_WEAPON_SET_SELECT_CMDS[] = {CHAR_CLI_WEAPON_SET_SELECT, CHAR_FIELD_U8};
inline constexpr uint32_t CHAR_CLI_TARGET_INTERACT_CMDS[] = {CHAR_CLI_TARGET_INTERACT, CHAR_FIELD_AGENT};
// The list holds 4 items at most, against 16 in messages 74 and 77, so an item list that fits a
// plain transaction can be refused here.
inline constexpr uint32_t CHAR_CLI_TRANSACT_GUILD_SERVICE_CMDS[] = {
    CHAR_CLI_TRANSACT_GUILD_SERVICE, CHAR_FIELD_U32, CHAR_FIELD_U8, CharFieldU32List(4),
    CHAR_FIELD_LIST_DATA};
inline constexpr uint32_t CHAR_CLI_TRANSACT_GUILD_FACTION_CMDS[] = {
    CHAR_CLI_TRANSACT_GUILD_FACTION, CHAR_FIELD_U32, CHAR_FIELD_U8, CHAR_FIELD_U32};
// The sizes 32 and 6 leave room for 31 and 5 characters. The server's message 96 uses the same two
// sizes, so a change of one calls for a look at the other.
inline constexpr uint32_t CHAR_CLI_TRANSACT_GUILD_REGISTER_CMDS[] = {
    CHAR_CLI_TRANSACT_GUILD_REGISTER, CHAR_FIELD_U32, CharFieldWstr(32), CharFieldWstr(6)};
inline constexpr uint32_t CHAR_CLI_MSG_55_CMDS[] = {CHAR_CLI_MSG_55, CHAR_FIELD_U32, CharFieldU32List(4),
                                                    CHAR_FIELD_LIST_DATA};
// Eight fields of mixed width: 4 bytes, five single bytes, 2 bytes and one more byte, 12 bytes on
// the wire but eight full words in the record. The 16-bit field is the seventh, so the order can't
// be changed without changing the layout.
inline constexpr uint32_t CHAR_CLI_TRANSACT_GUILD_TABARD_CMDS[] = {CHAR_CLI_TRANSACT_GUILD_TABARD,
                                                                   CHAR_FIELD_U32,
                                                                   CHAR_FIELD_U8,
                                                                   CHAR_FIELD_U8,
                                                                   CHAR_FIELD_U8,
                                                                   CHAR_FIELD_U8,
                                                                   CHAR_FIELD_U8,
                                                                   CHAR_FIELD_U16,
                                                                   CHAR_FIELD_U8};
inline constexpr uint32_t CHAR_CLI_TARGET_ACTION_2_CMDS[] = {CHAR_CLI_TARGET_ACTION_2, CHAR_FIELD_AGENT,
                                                             CHAR_FIELD_U8};
// The same layout as message 55: a word and a list of at most 4 values.
inline constexpr uint32_t CHAR_CLI_MSG_58_CMDS[] = {CHAR_CLI_MSG_58, CHAR_FIELD_U32, CharFieldU32List(4),
                                                    CHAR_FIELD_LIST_DATA};
inline constexpr uint32_t CHAR_CLI_VENDOR_OPEN_CMDS[] = {CHAR_CLI_VENDOR_OPEN, CHAR_FIELD_U32};
inline constexpr uint32_t CHAR_CLI_SKILL_UNEQUIP_CMDS[] = {CHAR_CLI_SKILL_UNEQUIP, CHAR_FIELD_U32};
// Four fields make six words: position x and y, plane, direction x and y, code.
inline constexpr uint32_t CHAR_CLI_MOVE_DIRECTION_CMDS[] = {CHAR_CLI_MOVE_DIRECTION, CHAR_FIELD_VEC2,
                                                            CHAR_FIELD_U32, CHAR_FIELD_VEC2, CHAR_FIELD_U32};
// Messages 27, 62, 71 and 72 all consist of a vector and a 32-bit plane. Their records look alike,
// and the id alone says whether the point is a flag, a destination, a report or a click.
inline constexpr uint32_t CHAR_CLI_MOVE_TO_CMDS[] = {CHAR_CLI_MOVE_TO, CHAR_FIELD_VEC2, CHAR_FIELD_U32};
inline constexpr uint32_t CHAR_CLI_TARGET_ACTION_3_CMDS[] = {CHAR_CLI_TARGET_ACTION_3, CHAR_FIELD_AGENT,
                                                             CHAR_FIELD_U8};
// The two floats travel in integer fields as their bits, so the record and the wire pass infinity
// like any other value. A receiver has to turn the words back into floats without converting the
// number.
inline constexpr uint32_t CHAR_CLI_FACING_CMDS[] = {CHAR_CLI_FACING, CHAR_FIELD_U32, CHAR_FIELD_U32};
inline constexpr uint32_t CHAR_CLI_SECONDARY_PROFESSION_SET_CMDS[] = {CHAR_CLI_SECONDARY_PROFESSION_SET,
                                                                      CHAR_FIELD_AGENT, CHAR_FIELD_U8};
inline constexpr uint32_t CHAR_CLI_AGENT_CLICK_CMDS[] = {CHAR_CLI_AGENT_CLICK, CHAR_FIELD_AGENT};
inline constexpr uint32_t CHAR_CLI_MAP_COMMAND_CMDS[] = {CHAR_CLI_MAP_COMMAND, CHAR_FIELD_U8};
// Uses the plain 32-bit command where message 66 uses the agent command. Both fill one word, but
// the command has to be the same at both ends, so one can't be replaced by the other on one side.
inline constexpr uint32_t CHAR_CLI_AGENT_CLICK_VIEW_CMDS[] = {CHAR_CLI_AGENT_CLICK_VIEW, CHAR_FIELD_U32};
// The largest list the client sends, counted in single bytes. Its layout is that of the server's
// message 181, so a preference block has the same form and the same limit of 256 bytes in both
// directions.
inline constexpr uint32_t CHAR_CLI_PREFS_CMDS[] = {CHAR_CLI_PREFS, CharFieldU8List(256),
                                                   CHAR_FIELD_LIST_DATA};
inline constexpr uint32_t CHAR_CLI_SKILL_USE_CMDS[] = {CHAR_CLI_SKILL_USE, CHAR_FIELD_U32, CHAR_FIELD_U32,
                                                       CHAR_FIELD_AGENT, CHAR_FIELD_U8};
inline constexpr uint32_t CHAR_CLI_POSITION_REPORT_CMDS[] = {CHAR_CLI_POSITION_REPORT, CHAR_FIELD_VEC2,
                                                             CHAR_FIELD_U32};
inline constexpr uint32_t CHAR_CLI_MAP_CLICK_CMDS[] = {CHAR_CLI_MAP_CLICK, CHAR_FIELD_VEC2, CHAR_FIELD_U32};
inline constexpr uint32_t CHAR_CLI_TRADE_REQUEST_CMDS[] = {CHAR_CLI_TRADE_REQUEST, CHAR_FIELD_AGENT};
// Each side is gold, then a list of items, the given side first. At its fullest the message has 1
// + 2 * (4 + 2 + 64) = 141 bytes of fields.
inline constexpr uint32_t CHAR_CLI_TRANSACT_CMDS[] = {
    CHAR_CLI_TRANSACT,    CHAR_FIELD_U8,  CHAR_FIELD_U32,       CharFieldU32List(16),
    CHAR_FIELD_LIST_DATA, CHAR_FIELD_U32, CharFieldU32List(16), CHAR_FIELD_LIST_DATA};
inline constexpr uint32_t CHAR_CLI_TRADE_QUOTE_CANCEL_CMDS[] = {CHAR_CLI_TRADE_QUOTE_CANCEL, CHAR_FIELD_U8};
// Message 74's layout with one more byte, the flag, after the service byte. Everything behind it
// therefore stands one word later in the record than in message 74.
inline constexpr uint32_t CHAR_CLI_TRADE_QUOTE_REQUEST_CMDS[] = {
    CHAR_CLI_TRADE_QUOTE_REQUEST, CHAR_FIELD_U8,        CHAR_FIELD_U8,  CHAR_FIELD_U32,
    CharFieldU32List(16),         CHAR_FIELD_LIST_DATA, CHAR_FIELD_U32, CharFieldU32List(16),
    CHAR_FIELD_LIST_DATA};
// Message 74's layout with a byte list after each item list, at most 141 + 2 * (2 + 16) = 177
// bytes of fields. CharMsg.cpp checks entries 5 and 10 of this array when compiling, so a field
// added before them needs new indexes there.
inline constexpr uint32_t CHAR_CLI_TRANSACT_QUANTITIES_CMDS[] = {
    CHAR_CLI_TRANSACT_QUANTITIES, CHAR_FIELD_U8,        CHAR_FIELD_U32,       CharFieldU32List(16),
    CHAR_FIELD_LIST_DATA,         CharFieldU8List(16),  CHAR_FIELD_LIST_DATA, CHAR_FIELD_U32,
    CharFieldU32List(16),         CHAR_FIELD_LIST_DATA, CharFieldU8List(16),  CHAR_FIELD_LIST_DATA};
// The size 122 allows 121 characters. It is far larger than the 32 that the other client messages
// with a name use.
inline constexpr uint32_t CHAR_CLI_ACCOUNT_NAME_SET_CMDS[] = {CHAR_CLI_ACCOUNT_NAME_SET, CHAR_FIELD_U8,
                                                              CharFieldWstr(122)};
inline constexpr uint32_t CHAR_CLI_ITEM_MOVE_CMDS[] = {CHAR_CLI_ITEM_MOVE, CHAR_FIELD_U8, CHAR_FIELD_U16,
                                                       CHAR_FIELD_U8};
// Message 79 with an agent in front: the three fields behind it have the same order and widths.
inline constexpr uint32_t CHAR_CLI_ITEM_MOVE_HERO_CMDS[] = {CHAR_CLI_ITEM_MOVE_HERO, CHAR_FIELD_AGENT,
                                                            CHAR_FIELD_U8, CHAR_FIELD_U16, CHAR_FIELD_U8};
inline constexpr uint32_t CHAR_CLI_TARGET_ACTION_5_CMDS[] = {CHAR_CLI_TARGET_ACTION_5, CHAR_FIELD_AGENT,
                                                             CHAR_FIELD_U8};
inline constexpr uint32_t CHAR_CLI_AGENT_COMMAND_CMDS[] = {CHAR_CLI_AGENT_COMMAND, CHAR_FIELD_AGENT,
                                                           CHAR_FIELD_U32};
inline constexpr uint32_t CHAR_CLI_NPC_DIALOGUE_CMDS[] = {CHAR_CLI_NPC_DIALOGUE, CHAR_FIELD_U32};
// Two words and five bytes, 13 bytes on the wire but seven words in the record.
inline constexpr uint32_t CHAR_CLI_MSG_84_CMDS[] = {CHAR_CLI_MSG_84, CHAR_FIELD_U32, CHAR_FIELD_U32,
                                                    CHAR_FIELD_U8,   CHAR_FIELD_U8,  CHAR_FIELD_U8,
                                                    CHAR_FIELD_U8,   CHAR_FIELD_U8};
inline constexpr uint32_t CHAR_CLI_HAIR_STYLE_CMDS[] = {CHAR_CLI_HAIR_STYLE, CHAR_FIELD_U32};
inline constexpr uint32_t CHAR_CLI_HERO_COMMAND_CMDS[] = {CHAR_CLI_HERO_COMMAND, CHAR_FIELD_U16,
                                                          CHAR_FIELD_U32};
inline constexpr uint32_t CHAR_CLI_VISIBILITY_SET_CMDS[] = {CHAR_CLI_VISIBILITY_SET, CHAR_FIELD_U32,
                                                            CHAR_FIELD_U32};
inline constexpr uint32_t CHAR_CLI_TITLE_SET_CMDS[] = {CHAR_CLI_TITLE_SET, CHAR_FIELD_U32};
inline constexpr uint32_t CHAR_CLI_TITLE_CLEAR_CMDS[] = {CHAR_CLI_TITLE_CLEAR};
inline constexpr uint32_t CHAR_CLI_CAPTURE_CANCEL_CMDS[] = {CHAR_CLI_CAPTURE_CANCEL};
inline constexpr uint32_t CHAR_CLI_CAPTURE_SELECT_CMDS[] = {CHAR_CLI_CAPTURE_SELECT, CHAR_FIELD_U32};
// The three 32-bit fields are hot key, skill, skill data. Message 95 has exactly the same commands
// but means skill, skill data, hot key, so the description can't catch arguments passed in the
// other message's order.
inline constexpr uint32_t CHAR_CLI_SKILL_BAR_SET_CMDS[] = {CHAR_CLI_SKILL_BAR_SET, CHAR_FIELD_AGENT,
                                                           CHAR_FIELD_U32, CHAR_FIELD_U32, CHAR_FIELD_U32};
// The 8 is tied to CHAR_MSG_SKILL_BAR_KEYS in CharMsg.cpp by a compile-time check on entry 2.
// Changing the list's size or its position means changing both places.
inline constexpr uint32_t CHAR_CLI_SKILL_BAR_LOAD_CMDS[] = {CHAR_CLI_SKILL_BAR_LOAD, CHAR_FIELD_AGENT,
                                                            CharFieldU32List(8), CHAR_FIELD_LIST_DATA};
// After the agent come two pairs of skill and skill data. No hot key is sent, so the pairs
// themselves have to name the two places to be swapped.
inline constexpr uint32_t CHAR_CLI_SKILL_BAR_SWAP_CMDS[] = {CHAR_CLI_SKILL_BAR_SWAP, CHAR_FIELD_AGENT,
                                                            CHAR_FIELD_U32,          CHAR_FIELD_U32,
                                                            CHAR_FIELD_U32,          CHAR_FIELD_U32};
inline constexpr uint32_t CHAR_CLI_SKILL_BAR_MOVE_CMDS[] = {CHAR_CLI_SKILL_BAR_MOVE, CHAR_FIELD_AGENT,
                                                            CHAR_FIELD_U32, CHAR_FIELD_U32, CHAR_FIELD_U32};
inline constexpr uint32_t CHAR_CLI_CREATE_COMMAND_CMDS[] = {CHAR_CLI_CREATE_COMMAND, CHAR_FIELD_U8,
                                                            CHAR_FIELD_U8};
inline constexpr uint32_t CHAR_CLI_MSG_97_CMDS[] = {CHAR_CLI_MSG_97, CharFieldWstr(32)};
// Message 97's text with a byte behind it. Message 192 has the same fields under another id.
inline constexpr uint32_t CHAR_CLI_MSG_98_CMDS[] = {CHAR_CLI_MSG_98, CharFieldWstr(32), CHAR_FIELD_U8};
inline constexpr uint32_t CHAR_CLI_VOTE_CMDS[] = {CHAR_CLI_VOTE, CharFieldWstr(32), CHAR_FIELD_U8};
inline constexpr uint32_t CHAR_CLI_SELECT_REPORT_CMDS[] = {CHAR_CLI_SELECT_REPORT, CHAR_FIELD_AGENT,
                                                           CHAR_FIELD_AGENT};

// What the game server sends.
inline constexpr uint32_t CHAR_SRV_ACCOUNT_DATA_CREATE_CMDS[] = {CHAR_SRV_ACCOUNT_DATA_CREATE,
                                                                 CharFieldWstr(32),
                                                                 CHAR_FIELD_U32,
                                                                 CHAR_FIELD_U32,
                                                                 CHAR_FIELD_U32,
                                                                 CHAR_FIELD_U32,
                                                                 CHAR_FIELD_U32,
                                                                 CHAR_FIELD_U32};
// The limit depends on the direction: 31 characters here, 121 in the client's message 78.
inline constexpr uint32_t CHAR_SRV_ACCOUNT_NAME_SET_CMDS[] = {CHAR_SRV_ACCOUNT_NAME_SET, CharFieldWstr(32)};
// The six words match in number and width those that follow the text in message 48. The text is
// left out, so in this record they start directly after the id.
inline constexpr uint32_t CHAR_SRV_ACCOUNT_DATA_SET_CMDS[] = {CHAR_SRV_ACCOUNT_DATA_SET,
                                                              CHAR_FIELD_U32,
                                                              CHAR_FIELD_U32,
                                                              CHAR_FIELD_U32,
                                                              CHAR_FIELD_U32,
                                                              CHAR_FIELD_U32,
                                                              CHAR_FIELD_U32};
// Room for 63 characters, a size no other description here uses.
inline constexpr uint32_t CHAR_SRV_HEADLINE_CMDS[] = {CHAR_SRV_HEADLINE, CharFieldWstr(64)};
// The 16-bit value comes before the agent, unlike in most messages that carry an agent. Code that
// reads the first word as the agent would get the wrong field.
inline constexpr uint32_t CHAR_SRV_PARTY_VALUE_CMDS[] = {CHAR_SRV_PARTY_VALUE, CHAR_FIELD_U16,
                                                         CHAR_FIELD_AGENT};
inline constexpr uint32_t CHAR_SRV_AGENT_VIEW_VALUES_CMDS[] = {CHAR_SRV_AGENT_VIEW_VALUES, CHAR_FIELD_AGENT,
                                                               CHAR_FIELD_U32, CHAR_FIELD_U32};
inline constexpr uint32_t CHAR_SRV_ATTRIB_REPLY_CMDS[] = {CHAR_SRV_ATTRIB_REPLY, CHAR_FIELD_AGENT,
                                                          CHAR_FIELD_U32};
inline constexpr uint32_t CHAR_SRV_ATTRIB_CREATE_CMDS[] = {CHAR_SRV_ATTRIB_CREATE, CHAR_FIELD_AGENT,
                                                           CHAR_FIELD_U8, CHAR_FIELD_U8};
// Messages 56 and 57 have the same layout, an agent and a byte, so a value is limited to 255 in
// either. Message 55 carries two such bytes in one message.
inline constexpr uint32_t CHAR_SRV_ATTRIB_POINTS_CMDS[] = {CHAR_SRV_ATTRIB_POINTS, CHAR_FIELD_AGENT,
                                                           CHAR_FIELD_U8};
inline constexpr uint32_t CHAR_SRV_ATTRIB_TOTAL_CMDS[] = {CHAR_SRV_ATTRIB_TOTAL, CHAR_FIELD_AGENT,
                                                          CHAR_FIELD_U8};
// At its fullest the list takes 2 + 48 * 4 = 194 bytes. It holds three times as many values as
// each list of the client's message 16.
inline constexpr uint32_t CHAR_SRV_ATTRIB_SET_ALL_CMDS[] = {CHAR_SRV_ATTRIB_SET_ALL, CHAR_FIELD_AGENT,
                                                            CharFieldU32List(48), CHAR_FIELD_LIST_DATA};
// The three bytes travel as 3 bytes but fill three words, so the record has four words after the
// id.
inline constexpr uint32_t CHAR_SRV_ATTRIB_SET_CMDS[] = {CHAR_SRV_ATTRIB_SET, CHAR_FIELD_AGENT, CHAR_FIELD_U8,
                                                        CHAR_FIELD_U8, CHAR_FIELD_U8};
inline constexpr uint32_t CHAR_SRV_PLAYER_FLAGS_CMDS[] = {CHAR_SRV_PLAYER_FLAGS, CHAR_FIELD_U16,
                                                          CHAR_FIELD_U32, CHAR_FIELD_U32};
// Two texts of different size come first. In the record they take 8 and 128 characters of room
// whatever their length, so the byte and the word behind them have fixed places even when both
// texts are empty.
inline constexpr uint32_t CHAR_SRV_NOTICE_CMDS[] = {CHAR_SRV_NOTICE, CharFieldWstr(8), CharFieldWstr(128),
                                                    CHAR_FIELD_U8, CHAR_FIELD_U32};
inline constexpr uint32_t CHAR_SRV_AGENT_FORGET_CMDS[] = {CHAR_SRV_AGENT_FORGET, CHAR_FIELD_AGENT};
// Message 65 has exactly these fields in this order: two agents, a 16-bit value and two words. A
// shared reader is possible, but it has to be told by the id which of the two it serves.
inline constexpr uint32_t CHAR_SRV_BUFF_SOURCE_ADD_CMDS[] = {CHAR_SRV_BUFF_SOURCE_ADD, CHAR_FIELD_AGENT,
                                                             CHAR_FIELD_AGENT,         CHAR_FIELD_U16,
                                                             CHAR_FIELD_U32,           CHAR_FIELD_U32};
inline constexpr uint32_t CHAR_SRV_BUFF_SOURCE_REMOVE_CMDS[] = {CHAR_SRV_BUFF_SOURCE_REMOVE, CHAR_FIELD_AGENT,
                                                                CHAR_FIELD_U32};
inline constexpr uint32_t CHAR_SRV_BUFF_TARGET_ADD_CMDS[] = {CHAR_SRV_BUFF_TARGET_ADD, CHAR_FIELD_AGENT,
                                                             CHAR_FIELD_AGENT,         CHAR_FIELD_U16,
                                                             CHAR_FIELD_U32,           CHAR_FIELD_U32};
// Five fields like message 65, but with one agent and three words in place of two agents and two
// words. The 16-bit value is therefore the second field here and the third there, so the two
// records can't be read alike.
inline constexpr uint32_t CHAR_SRV_BUFF_TARGET_ADD_TIMED_CMDS[] = {CHAR_SRV_BUFF_TARGET_ADD_TIMED,
                                                                   CHAR_FIELD_AGENT,
                                                                   CHAR_FIELD_U16,
                                                                   CHAR_FIELD_U32,
                                                                   CHAR_FIELD_U32,
                                                                   CHAR_FIELD_U32};
inline constexpr uint32_t CHAR_SRV_BUFF_TARGET_EXTEND_CMDS[] = {
    CHAR_SRV_BUFF_TARGET_EXTEND, CHAR_FIELD_AGENT, CHAR_FIELD_U32, CHAR_FIELD_U32, CHAR_FIELD_U32};
// An agent and a 32-bit value, the same layout as message 64, which stands to message 63 as this
// one does to the messages that add to a target.
inline constexpr uint32_t CHAR_SRV_BUFF_TARGET_REMOVE_CMDS[] = {CHAR_SRV_BUFF_TARGET_REMOVE, CHAR_FIELD_AGENT,
                                                                CHAR_FIELD_U32};
inline constexpr uint32_t CHAR_SRV_UI_PAIR_CMDS[] = {CHAR_SRV_UI_PAIR, CHAR_FIELD_U32, CHAR_FIELD_U32};
// Messages 69, 70 and 71 begin with the same two words. This one adds an agent, and 71 adds a
// vector with a 16-bit value, so the pair can be read in the same way for all three.
inline constexpr uint32_t CHAR_SRV_UI_PAIR_AGENT_CMDS[] = {CHAR_SRV_UI_PAIR_AGENT, CHAR_FIELD_U32,
                                                           CHAR_FIELD_U32, CHAR_FIELD_AGENT};
inline constexpr uint32_t CHAR_SRV_UI_PAIR_POINT_CMDS[] = {CHAR_SRV_UI_PAIR_POINT, CHAR_FIELD_U32,
                                                           CHAR_FIELD_U32, CHAR_FIELD_VEC2, CHAR_FIELD_U16};
inline constexpr uint32_t CHAR_SRV_AGENT_VIEW_FLAG_CMDS[] = {CHAR_SRV_AGENT_VIEW_FLAG, CHAR_FIELD_AGENT,
                                                             CHAR_FIELD_U8};
// Message 80 carries the same without the vector and the two 16-bit fields after it; the order of
// the remaining fields is equal. A field added to one of the two affects what a common reader can
// assume.
inline constexpr uint32_t CHAR_SRV_CHALLENGE_ADD_CMDS[] = {
    CHAR_SRV_CHALLENGE_ADD, CHAR_FIELD_U32,   CHAR_FIELD_VEC2,  CHAR_FIELD_U16,   CHAR_FIELD_U16,
    CHAR_FIELD_U32,         CharFieldWstr(8), CharFieldWstr(8), CharFieldWstr(8), CHAR_FIELD_U16};
inline constexpr uint32_t CHAR_SRV_CHALLENGE_COMPLETE_CMDS[] = {CHAR_SRV_CHALLENGE_COMPLETE, CHAR_FIELD_U32};
// Up to 64 words, which is room for 2,048 single bits. The count travels with the list, so a
// shorter set is allowed and a reader has to take words past the count as not sent.
inline constexpr uint32_t CHAR_SRV_CHALLENGE_COMPLETED_BITS_CMDS[] = {
    CHAR_SRV_CHALLENGE_COMPLETED_BITS, CharFieldU32List(64), CHAR_FIELD_LIST_DATA};
// Two texts of at most 127 characters each. Message 84 has room for one text only, so it can't
// replace both.
inline constexpr uint32_t CHAR_SRV_CHALLENGE_DESC_CMDS[] = {CHAR_SRV_CHALLENGE_DESC, CHAR_FIELD_U32,
                                                            CharFieldWstr(128), CharFieldWstr(128)};
// Messages 77, 81 and 83 share this layout: a word, a vector and two 16-bit values, five words of
// the record from four fields.
inline constexpr uint32_t CHAR_SRV_CHALLENGE_MARKER_INIT_CMDS[] = {
    CHAR_SRV_CHALLENGE_MARKER_INIT, CHAR_FIELD_U32, CHAR_FIELD_VEC2, CHAR_FIELD_U16, CHAR_FIELD_U16};
inline constexpr uint32_t CHAR_SRV_CHALLENGE_NOTICE_CMDS[] = {CHAR_SRV_CHALLENGE_NOTICE, CHAR_FIELD_U32,
                                                              CHAR_FIELD_U32, CHAR_FIELD_U32};
inline constexpr uint32_t CHAR_SRV_CHALLENGE_ADD_BRIEF_CMDS[] = {CHAR_SRV_CHALLENGE_ADD_BRIEF,
                                                                 CHAR_FIELD_U32,
                                                                 CHAR_FIELD_U32,
                                                                 CharFieldWstr(8),
                                                                 CharFieldWstr(8),
                                                                 CharFieldWstr(8),
                                                                 CHAR_FIELD_U16};
inline constexpr uint32_t CHAR_SRV_CHALLENGE_MARKER_CMDS[] = {
    CHAR_SRV_CHALLENGE_MARKER, CHAR_FIELD_U32, CHAR_FIELD_VEC2, CHAR_FIELD_U16, CHAR_FIELD_U16};
inline constexpr uint32_t CHAR_SRV_CHALLENGE_REMOVE_CMDS[] = {CHAR_SRV_CHALLENGE_REMOVE, CHAR_FIELD_U32};
inline constexpr uint32_t CHAR_SRV_CHALLENGE_ACTIVATE_CMDS[] = {
    CHAR_SRV_CHALLENGE_ACTIVATE, CHAR_FIELD_U32, CHAR_FIELD_VEC2, CHAR_FIELD_U16, CHAR_FIELD_U16};
inline constexpr uint32_t CHAR_SRV_CHALLENGE_DESC_UPDATE_CMDS[] = {CHAR_SRV_CHALLENGE_DESC_UPDATE,
                                                                   CHAR_FIELD_U32, CharFieldWstr(128)};
// Seven words, two bytes and a text: 7 * 4 + 2 = 30 bytes stand before the text on the wire. In
// the record the two bytes fill a word each, so the text starts after nine words behind the id.
inline constexpr uint32_t CHAR_SRV_NPC_DEFINE_CMDS[] = {
    CHAR_SRV_NPC_DEFINE, CHAR_FIELD_U32, CHAR_FIELD_U32, CHAR_FIELD_U32, CHAR_FIELD_U32,  CHAR_FIELD_U32,
    CHAR_FIELD_U32,      CHAR_FIELD_U32, CHAR_FIELD_U8,  CHAR_FIELD_U8,  CharFieldWstr(8)};
// A word and a list of at most 8 values. The definition in message 86 has no list, so this data
// needs a message of its own.
inline constexpr uint32_t CHAR_SRV_NPC_COMPOSITE_CMDS[] = {CHAR_SRV_NPC_COMPOSITE, CHAR_FIELD_U32,
                                                           CharFieldU32List(8), CHAR_FIELD_LIST_DATA};
inline constexpr uint32_t CHAR_SRV_PLAYER_NAME_CMDS[] = {CHAR_SRV_PLAYER_NAME, CHAR_FIELD_U32,
                                                         CharFieldWstr(32)};
// The text stands last, behind six scalar fields of which the fourth is a single byte. Because
// each scalar fills one word, the byte doesn't disturb the places of the words after it.
inline constexpr uint32_t CHAR_SRV_PLAYER_JOIN_CMDS[] = {
    CHAR_SRV_PLAYER_JOIN, CHAR_FIELD_U32, CHAR_FIELD_AGENT, CHAR_FIELD_U32,
    CHAR_FIELD_U8,        CHAR_FIELD_U32, CHAR_FIELD_U32,   CharFieldWstr(32)};
inline constexpr uint32_t CHAR_SRV_PLAYER_LEAVE_CMDS[] = {CHAR_SRV_PLAYER_LEAVE, CHAR_FIELD_U32};
inline constexpr uint32_t CHAR_SRV_CLIENT_FLAGS_CMDS[] = {CHAR_SRV_CLIENT_FLAGS, CHAR_FIELD_U32};
inline constexpr uint32_t CHAR_SRV_CONTROLLED_EFFECT_CMDS[] = {CHAR_SRV_CONTROLLED_EFFECT, CHAR_FIELD_AGENT,
                                                               CHAR_FIELD_AGENT, CHAR_FIELD_U32};
// Room for 121 characters. Messages 128, 158, 165 and 197 use the same size for a text, so text
// that fits one of them fits the others.
inline constexpr uint32_t CHAR_SRV_TEXT_APPEND_CMDS[] = {CHAR_SRV_TEXT_APPEND, CharFieldWstr(122)};
// A 16-bit value and a byte, as in message 97. The text itself isn't part of either message.
inline constexpr uint32_t CHAR_SRV_TEXT_PLAYER_CMDS[] = {CHAR_SRV_TEXT_PLAYER, CHAR_FIELD_U16, CHAR_FIELD_U8};
inline constexpr uint32_t CHAR_SRV_TEXT_AGENT_CMDS[] = {CHAR_SRV_TEXT_AGENT, CHAR_FIELD_AGENT, CHAR_FIELD_U8,
                                                        CharFieldWstr(8)};
// The two text sizes, 32 and 6, are those of the client's message 54, with a byte in front in
// place of a word.
inline constexpr uint32_t CHAR_SRV_TEXT_NAMED_CMDS[] = {CHAR_SRV_TEXT_NAMED, CHAR_FIELD_U8, CharFieldWstr(32),
                                                        CharFieldWstr(6)};
inline constexpr uint32_t CHAR_SRV_TEXT_PLAYER_B_CMDS[] = {CHAR_SRV_TEXT_PLAYER_B, CHAR_FIELD_U16,
                                                           CHAR_FIELD_U8};
inline constexpr uint32_t CHAR_SRV_HERO_VALUE_A_CMDS[] = {CHAR_SRV_HERO_VALUE_A, CHAR_FIELD_AGENT,
                                                          CHAR_FIELD_U32};
// Both fields are agents, so the order alone decides which is which.
inline constexpr uint32_t CHAR_SRV_HERO_VALUE_B_CMDS[] = {CHAR_SRV_HERO_VALUE_B, CHAR_FIELD_AGENT,
                                                          CHAR_FIELD_AGENT};
inline constexpr uint32_t CHAR_SRV_SKILL_VALUE_A_CMDS[] = {CHAR_SRV_SKILL_VALUE_A, CHAR_FIELD_AGENT,
                                                           CHAR_FIELD_U8, CHAR_FIELD_U8};
inline constexpr uint32_t CHAR_SRV_SKILL_VALUE_B_CMDS[] = {CHAR_SRV_SKILL_VALUE_B, CHAR_FIELD_AGENT,
                                                           CHAR_FIELD_U8};
inline constexpr uint32_t CHAR_SRV_HERO_POSITION_CMDS[] = {CHAR_SRV_HERO_POSITION, CHAR_FIELD_AGENT,
                                                           CHAR_FIELD_VEC2, CHAR_FIELD_U16};
// The server's descriptions send the value after a vector in 16 bits, while the client's messages
// 26, 27, 61, 62, 71 and 72 send theirs in 32. The widths can't be copied from one direction to
// the other.
inline constexpr uint32_t CHAR_SRV_POINT_CMDS[] = {CHAR_SRV_POINT, CHAR_FIELD_VEC2, CHAR_FIELD_U16};
inline constexpr uint32_t CHAR_SRV_SKILL_VALUE_C_CMDS[] = {CHAR_SRV_SKILL_VALUE_C, CHAR_FIELD_AGENT,
                                                           CHAR_FIELD_U16, CHAR_FIELD_U32};
// An agent alone, although messages 100, 101 and 104 of the same series carry values behind it.
inline constexpr uint32_t CHAR_SRV_SKILL_VALUE_D_CMDS[] = {CHAR_SRV_SKILL_VALUE_D, CHAR_FIELD_AGENT};
inline constexpr uint32_t CHAR_SRV_FILE_WANTED_CMDS[] = {CHAR_SRV_FILE_WANTED, CHAR_FIELD_U32};
inline constexpr uint32_t CHAR_SRV_UI_FIFTHS_CMDS[] = {CHAR_SRV_UI_FIFTHS, CHAR_FIELD_U8, CHAR_FIELD_U32};
inline constexpr uint32_t CHAR_SRV_NOTICE_LIST_CMDS[] = {CHAR_SRV_NOTICE_LIST, CHAR_FIELD_U32, CHAR_FIELD_U32,
                                                         CHAR_FIELD_U32};
// An agent and two words, the same fields as message 111.
inline constexpr uint32_t CHAR_SRV_EQUIP_2_CMDS[] = {CHAR_SRV_EQUIP_2, CHAR_FIELD_AGENT, CHAR_FIELD_U32,
                                                     CHAR_FIELD_U32};
// Nine words follow the agent with no count between them, so all nine travel each time. There is
// no shorter form for an agent that needs fewer; messages 109 and 111 carry two words each.
inline constexpr uint32_t CHAR_SRV_EQUIP_ALL_CMDS[] = {
    CHAR_SRV_EQUIP_ALL, CHAR_FIELD_AGENT, CHAR_FIELD_U32, CHAR_FIELD_U32, CHAR_FIELD_U32, CHAR_FIELD_U32,
    CHAR_FIELD_U32,     CHAR_FIELD_U32,   CHAR_FIELD_U32, CHAR_FIELD_U32, CHAR_FIELD_U32};
inline constexpr uint32_t CHAR_SRV_EQUIP_ONE_CMDS[] = {CHAR_SRV_EQUIP_ONE, CHAR_FIELD_AGENT, CHAR_FIELD_U32,
                                                       CHAR_FIELD_U32};
inline constexpr uint32_t CHAR_SRV_CONTROLLED_VALUE_CMDS[] = {CHAR_SRV_CONTROLLED_VALUE, CHAR_FIELD_U8};
inline constexpr uint32_t CHAR_SRV_LISTED_AGENT_ADD_CMDS[] = {CHAR_SRV_LISTED_AGENT_ADD, CHAR_FIELD_AGENT};
// The 16-bit value stands before the agent, so the agent is the second word after the id.
inline constexpr uint32_t CHAR_SRV_HERO_DATA_CMDS[] = {CHAR_SRV_HERO_DATA, CHAR_FIELD_U16, CHAR_FIELD_AGENT,
                                                       CHAR_FIELD_U32, CHAR_FIELD_U32};
// The list stands in the middle. In the record the last two bytes come after all 8 places of the
// list, while on the wire they follow the last value sent: with 3 values the list takes 2 + 12 =
// 14 bytes.
inline constexpr uint32_t CHAR_SRV_HERO_INFO_CMDS[] = {
    CHAR_SRV_HERO_INFO,   CHAR_FIELD_U16, CHAR_FIELD_U8,  CHAR_FIELD_U8,
    CHAR_FIELD_U8,        CHAR_FIELD_U32, CHAR_FIELD_U32, CharFieldU32List(8),
    CHAR_FIELD_LIST_DATA, CHAR_FIELD_U8,  CHAR_FIELD_U8};
// Twenty fields and no list. The first six, a 16-bit value, three bytes and two words, are those
// of message 115; then come two bytes, eleven words and a text, so a reader can share only that
// beginning.
inline constexpr uint32_t CHAR_SRV_HERO_INFO_FULL_CMDS[] = {
    CHAR_SRV_HERO_INFO_FULL, CHAR_FIELD_U16, CHAR_FIELD_U8,    CHAR_FIELD_U8,  CHAR_FIELD_U8,  CHAR_FIELD_U32,
    CHAR_FIELD_U32,          CHAR_FIELD_U8,  CHAR_FIELD_U8,    CHAR_FIELD_U32, CHAR_FIELD_U32, CHAR_FIELD_U32,
    CHAR_FIELD_U32,          CHAR_FIELD_U32, CHAR_FIELD_U32,   CHAR_FIELD_U32, CHAR_FIELD_U32, CHAR_FIELD_U32,
    CHAR_FIELD_U32,          CHAR_FIELD_U32, CharFieldWstr(32)};
inline constexpr uint32_t CHAR_SRV_HERO_REMOVE_AGENT_CMDS[] = {CHAR_SRV_HERO_REMOVE_AGENT, CHAR_FIELD_AGENT};
inline constexpr uint32_t CHAR_SRV_HERO_REMOVE_CMDS[] = {CHAR_SRV_HERO_REMOVE, CHAR_FIELD_U16};
inline constexpr uint32_t CHAR_SRV_HERO_UNLOCK_CMDS[] = {CHAR_SRV_HERO_UNLOCK, CHAR_FIELD_U16};
// The five commands after the repeat form one entry: 2 + 1 + 4 + 4 + 1 = 12 bytes on the wire and
// five words in the record. The first byte belongs to the whole message and comes once. A full
// message has 1 + 1 + 32 * 12 = 386 bytes of fields, and a field added at the end would join each
// entry.
inline constexpr uint32_t CHAR_SRV_ENTRY_LIST_CMDS[] = {
    CHAR_SRV_ENTRY_LIST, CHAR_FIELD_U8,  CharFieldRepeat(32), CHAR_FIELD_U16,
    CHAR_FIELD_U8,       CHAR_FIELD_U32, CHAR_FIELD_U32,      CHAR_FIELD_U8};
inline constexpr uint32_t CHAR_SRV_HERO_VALUE_C_CMDS[] = {CHAR_SRV_HERO_VALUE_C, CHAR_FIELD_U16,
                                                          CHAR_FIELD_U32};
// Three short texts of at most 7 characters stand between the first word and the last five. The
// texts keep their full room in the record, so the five words have fixed places whatever the texts
// hold.
inline constexpr uint32_t CHAR_SRV_HINT_CMDS[] = {
    CHAR_SRV_HINT,  CHAR_FIELD_U32, CharFieldWstr(8), CharFieldWstr(8), CharFieldWstr(8),
    CHAR_FIELD_U32, CHAR_FIELD_U32, CHAR_FIELD_U32,   CHAR_FIELD_U32,   CHAR_FIELD_U32};
inline constexpr uint32_t CHAR_SRV_HINT_CLOSE_CMDS[] = {CHAR_SRV_HINT_CLOSE, CHAR_FIELD_U32};
inline constexpr uint32_t CHAR_SRV_SUMMARY_VALUE_CMDS[] = {CHAR_SRV_SUMMARY_VALUE, CHAR_FIELD_U32};
inline constexpr uint32_t CHAR_SRV_CONTROLLED_VALUE_C_CMDS[] = {CHAR_SRV_CONTROLLED_VALUE_C, CHAR_FIELD_U32};
// The text stands between a byte and two words, so on the wire the place of the words depends on
// its length, while in the record it doesn't.
inline constexpr uint32_t CHAR_SRV_NOTICE_TEXT_CMDS[] = {CHAR_SRV_NOTICE_TEXT, CHAR_FIELD_U8,
                                                         CharFieldWstr(128), CHAR_FIELD_U32, CHAR_FIELD_U32};
inline constexpr uint32_t CHAR_SRV_TEXT_APPEND_B_CMDS[] = {CHAR_SRV_TEXT_APPEND_B, CharFieldWstr(122)};
inline constexpr uint32_t CHAR_SRV_AGENT_SPEAK_CMDS[] = {CHAR_SRV_AGENT_SPEAK, CHAR_FIELD_AGENT};
inline constexpr uint32_t CHAR_SRV_UNLOCK_QUERY_CMDS[] = {CHAR_SRV_UNLOCK_QUERY, CHAR_FIELD_AGENT,
                                                          CHAR_FIELD_U16};
inline constexpr uint32_t CHAR_SRV_PARTY_NOTICE_CMDS[] = {CHAR_SRV_PARTY_NOTICE, CHAR_FIELD_U32,
                                                          CHAR_FIELD_U8, CHAR_FIELD_U32};
// At most 16 values at a time, so 40 values need three messages of 16, 16 and 8. The other list
// messages have limits of their own: 8 in 215, 4 in 216, 64 in 191, and 16 in 224 and 249.
inline constexpr uint32_t CHAR_SRV_LIST0_APPEND_CMDS[] = {CHAR_SRV_LIST0_APPEND, CharFieldU32List(16),
                                                          CHAR_FIELD_LIST_DATA};
inline constexpr uint32_t CHAR_SRV_LIST0_SHOW_CMDS[] = {CHAR_SRV_LIST0_SHOW, CHAR_FIELD_U8};
inline constexpr uint32_t CHAR_SRV_LISTS_SHOW_CMDS[] = {CHAR_SRV_LISTS_SHOW, CHAR_FIELD_U8};
// Eighteen fields: a byte, seven words, five 16-bit values and five bytes. That is 1 + 28 + 10 + 5
// = 44 bytes on the wire against 72 in the record, where each field fills a word.
inline constexpr uint32_t CHAR_SRV_VIEW_SET_CMDS[] = {
    CHAR_SRV_VIEW_SET, CHAR_FIELD_U8,  CHAR_FIELD_U32, CHAR_FIELD_U32, CHAR_FIELD_U32,
    CHAR_FIELD_U32,    CHAR_FIELD_U32, CHAR_FIELD_U32, CHAR_FIELD_U32, CHAR_FIELD_U16,
    CHAR_FIELD_U16,    CHAR_FIELD_U16, CHAR_FIELD_U16, CHAR_FIELD_U16, CHAR_FIELD_U8,
    CHAR_FIELD_U8,     CHAR_FIELD_U8,  CHAR_FIELD_U8,  CHAR_FIELD_U8};
inline constexpr uint32_t CHAR_SRV_VIEW_CLEAR_CMDS[] = {CHAR_SRV_VIEW_CLEAR, CHAR_FIELD_U8};
// Three fields fill six words: the byte one, the first vector three and the second two. Messages
// 135 and 136 begin with a byte as well.
inline constexpr uint32_t CHAR_SRV_VIEW_POINT_CMDS[] = {CHAR_SRV_VIEW_POINT, CHAR_FIELD_U8, CHAR_FIELD_VEC3,
                                                        CHAR_FIELD_VEC2};
// Up to 64 words, or 2,048 bits, the same layout as message 75.
inline constexpr uint32_t CHAR_SRV_EXPLORE_DATA_CMDS[] = {CHAR_SRV_EXPLORE_DATA, CharFieldU32List(64),
                                                          CHAR_FIELD_LIST_DATA};
inline constexpr uint32_t CHAR_SRV_EXPLORE_BEGIN_CMDS[] = {CHAR_SRV_EXPLORE_BEGIN, CHAR_FIELD_U32,
                                                           CHAR_FIELD_U32, CHAR_FIELD_U32};
inline constexpr uint32_t CHAR_SRV_EXPLORE_MARK_CMDS[] = {CHAR_SRV_EXPLORE_MARK, CHAR_FIELD_U32,
                                                          CHAR_FIELD_U32};
// Messages 141 to 144 all begin with a 32-bit field. Here a vector, a 16-bit value, a byte, two
// words and a short text follow; message 143 has just a byte behind that first field and message
// 144 just a word.
inline constexpr uint32_t CHAR_SRV_MARKER_SET_CMDS[] = {CHAR_SRV_MARKER_SET, CHAR_FIELD_U32,  CHAR_FIELD_VEC2,
                                                        CHAR_FIELD_U16,      CHAR_FIELD_U8,   CHAR_FIELD_U32,
                                                        CHAR_FIELD_U32,      CharFieldWstr(8)};
inline constexpr uint32_t CHAR_SRV_MARKER_REMOVE_CMDS[] = {CHAR_SRV_MARKER_REMOVE, CHAR_FIELD_U32};
inline constexpr uint32_t CHAR_SRV_MARKER_BYTE_CMDS[] = {CHAR_SRV_MARKER_BYTE, CHAR_FIELD_U32, CHAR_FIELD_U8};
inline constexpr uint32_t CHAR_SRV_MARKER_VALUE_CMDS[] = {CHAR_SRV_MARKER_VALUE, CHAR_FIELD_U32,
                                                          CHAR_FIELD_U32};
// Behind the 16-bit value come the fields of the client's message 43: a word and a list of at most
// 16 values. Changing the list size in one direction alone would let one end send more than the
// other end's message can hold.
inline constexpr uint32_t CHAR_SRV_MINIMAP_DRAW_CMDS[] = {
    CHAR_SRV_MINIMAP_DRAW, CHAR_FIELD_U16, CHAR_FIELD_U32, CharFieldU32List(16), CHAR_FIELD_LIST_DATA};
inline constexpr uint32_t CHAR_SRV_MINIMAP_PING_CMDS[] = {CHAR_SRV_MINIMAP_PING, CHAR_FIELD_U32,
                                                          CHAR_FIELD_U32};
inline constexpr uint32_t CHAR_SRV_KEYED_VALUE_CMDS[] = {CHAR_SRV_KEYED_VALUE, CHAR_FIELD_AGENT,
                                                         CHAR_FIELD_U32};
// Five lists in a fixed order, each with its own count and room for 32 words or 1,024 bits. An
// empty list still sends its 16-bit count, so five empty lists take 10 bytes and the later ones
// can still be told apart.
inline constexpr uint32_t CHAR_SRV_MISSION_BITS_CMDS[] = {
    CHAR_SRV_MISSION_BITS, CharFieldU32List(32), CHAR_FIELD_LIST_DATA, CharFieldU32List(32),
    CHAR_FIELD_LIST_DATA,  CharFieldU32List(32), CHAR_FIELD_LIST_DATA, CharFieldU32List(32),
    CHAR_FIELD_LIST_DATA,  CharFieldU32List(32), CHAR_FIELD_LIST_DATA};
// A 16-bit value and a word, where message 148 sends five whole lists. Message 153 is similar but
// has a byte in place of the word.
inline constexpr uint32_t CHAR_SRV_MISSION_BIT_CMDS[] = {CHAR_SRV_MISSION_BIT, CHAR_FIELD_U16,
                                                         CHAR_FIELD_U32};
inline constexpr uint32_t CHAR_SRV_MISSION_NOTICE_CMDS[] = {
    CHAR_SRV_MISSION_NOTICE, CHAR_FIELD_U32, CHAR_FIELD_U32, CHAR_FIELD_U32, CHAR_FIELD_U32, CHAR_FIELD_U32};
inline constexpr uint32_t CHAR_SRV_RESULT_SHOW_CMDS[] = {CHAR_SRV_RESULT_SHOW, CHAR_FIELD_U8,
                                                         CharFieldWstr(128)};
// A byte and three words for a single entry. There is no list here, so several entries need
// several messages.
inline constexpr uint32_t CHAR_SRV_RESULT_ENTRY_CMDS[] = {CHAR_SRV_RESULT_ENTRY, CHAR_FIELD_U8,
                                                          CHAR_FIELD_U32, CHAR_FIELD_U32, CHAR_FIELD_U32};
inline constexpr uint32_t CHAR_SRV_MISSION_BIT_SET_CMDS[] = {CHAR_SRV_MISSION_BIT_SET, CHAR_FIELD_U16,
                                                             CHAR_FIELD_U8};
inline constexpr uint32_t CHAR_SRV_AGENT_MODEL_ADJUST_CMDS[] = {CHAR_SRV_AGENT_MODEL_ADJUST, CHAR_FIELD_AGENT,
                                                                CHAR_FIELD_U32};
inline constexpr uint32_t CHAR_SRV_AGENT_NAME_CMDS[] = {CHAR_SRV_AGENT_NAME, CHAR_FIELD_AGENT,
                                                        CharFieldWstr(32)};
inline constexpr uint32_t CHAR_SRV_MORALE_CMDS[] = {CHAR_SRV_MORALE, CHAR_FIELD_AGENT, CHAR_FIELD_U32};
inline constexpr uint32_t CHAR_SRV_POOL_B_CMDS[] = {CHAR_SRV_POOL_B, CHAR_FIELD_AGENT, CHAR_FIELD_U32,
                                                    CHAR_FIELD_U32};
// Two texts with a byte between them: the first has room for 31 characters, the second for 121.
// Exchanging their sizes would refuse any second text longer than 31 characters.
inline constexpr uint32_t CHAR_SRV_SPEECH_CMDS[] = {CHAR_SRV_SPEECH, CHAR_FIELD_U32, CharFieldWstr(32),
                                                    CHAR_FIELD_U8, CharFieldWstr(122)};
// The agent is the second field, behind a 32-bit value. Message 162 has the same layout, and
// messages 160 and 163 are this with a second agent before the last word.
inline constexpr uint32_t CHAR_SRV_AGENT_VALUE_CMDS[] = {CHAR_SRV_AGENT_VALUE, CHAR_FIELD_U32,
                                                         CHAR_FIELD_AGENT, CHAR_FIELD_U32};
inline constexpr uint32_t CHAR_SRV_AGENT_VALUE_SOURCE_CMDS[] = {
    CHAR_SRV_AGENT_VALUE_SOURCE, CHAR_FIELD_U32, CHAR_FIELD_AGENT, CHAR_FIELD_AGENT, CHAR_FIELD_U32};
// Six fields make seven words, as the vector at the front fills two. The agent is the fourth word
// after the id, behind x, y and a 16-bit value.
inline constexpr uint32_t CHAR_SRV_VIEW_EFFECT_AT_CMDS[] = {
    CHAR_SRV_VIEW_EFFECT_AT, CHAR_FIELD_VEC2, CHAR_FIELD_U16, CHAR_FIELD_AGENT,
    CHAR_FIELD_U16,          CHAR_FIELD_U8,   CHAR_FIELD_U8};
// Field for field message 159. The notation has no float command, so a reader can't learn from the
// description how to take the last word; the id has to decide that.
inline constexpr uint32_t CHAR_SRV_AGENT_FLOAT_CMDS[] = {CHAR_SRV_AGENT_FLOAT, CHAR_FIELD_U32,
                                                         CHAR_FIELD_AGENT, CHAR_FIELD_U32};
// The same fields as message 160. The two agents differ only by their order, which both ends have
// to keep.
inline constexpr uint32_t CHAR_SRV_AGENT_FLOAT_SOURCE_CMDS[] = {
    CHAR_SRV_AGENT_FLOAT_SOURCE, CHAR_FIELD_U32, CHAR_FIELD_AGENT, CHAR_FIELD_AGENT, CHAR_FIELD_U32};
// Seven fields make eight words: agent, x, y, a 16-bit value, three words and a byte.
inline constexpr uint32_t CHAR_SRV_AGENT_PROJECTILE_CMDS[] = {CHAR_SRV_AGENT_PROJECTILE,
                                                              CHAR_FIELD_AGENT,
                                                              CHAR_FIELD_VEC2,
                                                              CHAR_FIELD_U16,
                                                              CHAR_FIELD_U32,
                                                              CHAR_FIELD_U32,
                                                              CHAR_FIELD_U32,
                                                              CHAR_FIELD_U8};
inline constexpr uint32_t CHAR_SRV_AGENT_TEXT_CMDS[] = {CHAR_SRV_AGENT_TEXT, CHAR_FIELD_AGENT,
                                                        CharFieldWstr(122)};
// An agent and two bytes, the layout that messages 55 and 100 have as well.
inline constexpr uint32_t CHAR_SRV_VIEW_CLASS_CMDS[] = {CHAR_SRV_VIEW_CLASS, CHAR_FIELD_AGENT, CHAR_FIELD_U8,
                                                        CHAR_FIELD_U8};
inline constexpr uint32_t CHAR_SRV_AGENT_CALLBACK_CMDS[] = {CHAR_SRV_AGENT_CALLBACK, CHAR_FIELD_AGENT,
                                                            CHAR_FIELD_U32, CHAR_FIELD_U32};
inline constexpr uint32_t CHAR_SRV_SOUND_AT_CMDS[] = {CHAR_SRV_SOUND_AT, CHAR_FIELD_VEC2, CHAR_FIELD_U16,
                                                      CHAR_FIELD_U32};
inline constexpr uint32_t CHAR_SRV_AGENT_MODEL_CMDS[] = {CHAR_SRV_AGENT_MODEL, CHAR_FIELD_AGENT,
                                                         CHAR_FIELD_U32};
inline constexpr uint32_t CHAR_SRV_AGENT_TEAM_CMDS[] = {CHAR_SRV_AGENT_TEAM, CHAR_FIELD_AGENT, CHAR_FIELD_U32,
                                                        CHAR_FIELD_U32};
// No fields: the arrival of the message is all it says. Messages 184, 186, 212 and 213 are of the
// same kind.
inline constexpr uint32_t CHAR_SRV_MAP_READY_CMDS[] = {CHAR_SRV_MAP_READY};
inline constexpr uint32_t CHAR_SRV_OBSERVE_FOLLOW_CMDS[] = {CHAR_SRV_OBSERVE_FOLLOW, CHAR_FIELD_AGENT,
                                                            CHAR_FIELD_U8};
// Begins with a plain 32-bit value where message 172 has an agent, though both end with a byte.
inline constexpr uint32_t CHAR_SRV_OBSERVE_MARKER_CMDS[] = {CHAR_SRV_OBSERVE_MARKER, CHAR_FIELD_U32,
                                                            CHAR_FIELD_U8};
inline constexpr uint32_t CHAR_SRV_AGENT_CLASS_CMDS[] = {CHAR_SRV_AGENT_CLASS, CHAR_FIELD_AGENT,
                                                         CHAR_FIELD_U32};
inline constexpr uint32_t CHAR_SRV_PLAYER_NAME_OVERRIDE_CMDS[] = {CHAR_SRV_PLAYER_NAME_OVERRIDE,
                                                                  CharFieldWstr(32)};
inline constexpr uint32_t CHAR_SRV_PLAYER_GROUP_CMDS[] = {CHAR_SRV_PLAYER_GROUP, CHAR_FIELD_U16,
                                                          CHAR_FIELD_U8};
// Two 16-bit values, while message 176 has a 16-bit value and a byte. Both fill two words of the
// record, so the records have the same shape but not the same range for the second value.
inline constexpr uint32_t CHAR_SRV_PLAYER_GROUP_OWNER_CMDS[] = {CHAR_SRV_PLAYER_GROUP_OWNER, CHAR_FIELD_U16,
                                                                CHAR_FIELD_U16};
// The text stands in the middle, after the two agents. The three words behind it come after the
// room for 32 characters in the record, however short the text is.
inline constexpr uint32_t CHAR_SRV_PET_ADD_CMDS[] = {CHAR_SRV_PET_ADD,  CHAR_FIELD_AGENT, CHAR_FIELD_AGENT,
                                                     CharFieldWstr(32), CHAR_FIELD_U32,   CHAR_FIELD_U32,
                                                     CHAR_FIELD_U32};
inline constexpr uint32_t CHAR_SRV_PET_REMOVE_CMDS[] = {CHAR_SRV_PET_REMOVE, CHAR_FIELD_AGENT};
inline constexpr uint32_t CHAR_SRV_PET_NAME_CMDS[] = {CHAR_SRV_PET_NAME, CHAR_FIELD_AGENT, CharFieldWstr(32)};
// The counterpart in form of the client's message 69: one list of at most 256 bytes. The two
// limits belong together, since a block the client can send should also fit on the way back.
inline constexpr uint32_t CHAR_SRV_PREFS_CMDS[] = {CHAR_SRV_PREFS, CharFieldU8List(256),
                                                   CHAR_FIELD_LIST_DATA};
inline constexpr uint32_t CHAR_SRV_PROFESSION_VALUE_CMDS[] = {CHAR_SRV_PROFESSION_VALUE, CHAR_FIELD_AGENT,
                                                              CHAR_FIELD_U32};
inline constexpr uint32_t CHAR_SRV_PROFESSIONS_CMDS[] = {CHAR_SRV_PROFESSIONS, CHAR_FIELD_AGENT,
                                                         CHAR_FIELD_U8, CHAR_FIELD_U8, CHAR_FIELD_U8};
inline constexpr uint32_t CHAR_SRV_LOG_OPEN_CMDS[] = {CHAR_SRV_LOG_OPEN};
// The text comes first and the word last, so on the wire the word's place depends on the text's
// length.
inline constexpr uint32_t CHAR_SRV_TEXT_ENTRY_ADD_CMDS[] = {CHAR_SRV_TEXT_ENTRY_ADD, CharFieldWstr(128),
                                                            CHAR_FIELD_U32};
inline constexpr uint32_t CHAR_SRV_TEXT_ENTRIES_CLEAR_CMDS[] = {CHAR_SRV_TEXT_ENTRIES_CLEAR};
inline constexpr uint32_t CHAR_SRV_QUEST_ADD_CMDS[] = {CHAR_SRV_QUEST_ADD, CHAR_FIELD_U32, CHAR_FIELD_U32,
                                                       CharFieldWstr(128)};
inline constexpr uint32_t CHAR_SRV_QUEST_FLAG_CMDS[] = {CHAR_SRV_QUEST_FLAG, CHAR_FIELD_U32};
inline constexpr uint32_t CHAR_SRV_QUEST_TEXT_CMDS[] = {CHAR_SRV_QUEST_TEXT, CHAR_FIELD_U32,
                                                        CharFieldWstr(128)};
inline constexpr uint32_t CHAR_SRV_AGENT_RESET_CMDS[] = {CHAR_SRV_AGENT_RESET, CHAR_FIELD_AGENT};
// With 64 values this has the largest room of the numbered list messages; the limits of the others
// are 4, 8 and 16.
inline constexpr uint32_t CHAR_SRV_LIST2_APPEND_CMDS[] = {CHAR_SRV_LIST2_APPEND, CharFieldU32List(64),
                                                          CHAR_FIELD_LIST_DATA};
// The two texts stand last, with room for 127 characters each. The three words before them
// therefore have the same places on the wire and in the record for every message.
inline constexpr uint32_t CHAR_SRV_SCORE_TEXT_CMDS[] = {CHAR_SRV_SCORE_TEXT, CHAR_FIELD_U32,
                                                        CHAR_FIELD_U32,      CHAR_FIELD_U32,
                                                        CharFieldWstr(128),  CharFieldWstr(128)};
inline constexpr uint32_t CHAR_SRV_SCORE_SET_CMDS[] = {CHAR_SRV_SCORE_SET, CHAR_FIELD_U32, CHAR_FIELD_U32};
inline constexpr uint32_t CHAR_SRV_SCORE_UPDATE_CMDS[] = {CHAR_SRV_SCORE_UPDATE, CHAR_FIELD_U32,
                                                          CHAR_FIELD_U32};
// Messages 195 to 205 begin with a byte, except 196, whose single field is an agent. A common
// reader for that byte has to leave 196 out.
inline constexpr uint32_t CHAR_SRV_DIALOG_VALUE_CMDS[] = {CHAR_SRV_DIALOG_VALUE, CHAR_FIELD_U8,
                                                          CHAR_FIELD_U32};
inline constexpr uint32_t CHAR_SRV_DIALOG_PARTNER_CMDS[] = {CHAR_SRV_DIALOG_PARTNER, CHAR_FIELD_AGENT};
inline constexpr uint32_t CHAR_SRV_DIALOG_TEXT_CMDS[] = {CHAR_SRV_DIALOG_TEXT, CHAR_FIELD_U8,
                                                         CharFieldWstr(122)};
inline constexpr uint32_t CHAR_SRV_DIALOG_NOTICE_CMDS[] = {CHAR_SRV_DIALOG_NOTICE, CHAR_FIELD_U8,
                                                           CHAR_FIELD_U32};
// Message 198's two fields with a list behind them. With no values the list still sends its count
// of 0.
inline constexpr uint32_t CHAR_SRV_DIALOG_LIST_CMDS[] = {CHAR_SRV_DIALOG_LIST, CHAR_FIELD_U8, CHAR_FIELD_U32,
                                                         CharFieldU32List(16), CHAR_FIELD_LIST_DATA};
inline constexpr uint32_t CHAR_SRV_DIALOG_PAIR_CMDS[] = {CHAR_SRV_DIALOG_PAIR, CHAR_FIELD_U8, CHAR_FIELD_U32,
                                                         CHAR_FIELD_U32};
inline constexpr uint32_t CHAR_SRV_DIALOG_BYTE_CMDS[] = {CHAR_SRV_DIALOG_BYTE, CHAR_FIELD_U8, CHAR_FIELD_U8};
// The same byte and word as in messages 195 and 198. If the word is a float, it travels as its
// bits in the 32-bit field.
inline constexpr uint32_t CHAR_SRV_DIALOG_FLOAT_CMDS[] = {CHAR_SRV_DIALOG_FLOAT, CHAR_FIELD_U8,
                                                          CHAR_FIELD_U32};
inline constexpr uint32_t CHAR_SRV_DIALOG_CHOICES_CMDS[] = {CHAR_SRV_DIALOG_CHOICES, CHAR_FIELD_U8};
inline constexpr uint32_t CHAR_SRV_DIALOG_CLOSE_CMDS[] = {CHAR_SRV_DIALOG_CLOSE, CHAR_FIELD_U8};
inline constexpr uint32_t CHAR_SRV_DIALOG_EXTRA_CMDS[] = {CHAR_SRV_DIALOG_EXTRA, CHAR_FIELD_U8,
                                                          CHAR_FIELD_U32, CHAR_FIELD_U8, CHAR_FIELD_U8};
inline constexpr uint32_t CHAR_SRV_NOTICE_15_CMDS[] = {CHAR_SRV_NOTICE_15, CHAR_FIELD_U32, CHAR_FIELD_U32};
inline constexpr uint32_t CHAR_SRV_SKILL_VALUE_E_CMDS[] = {CHAR_SRV_SKILL_VALUE_E, CHAR_FIELD_AGENT,
                                                           CHAR_FIELD_U32};
inline constexpr uint32_t CHAR_SRV_SKILL_VALUE_F_CMDS[] = {CHAR_SRV_SKILL_VALUE_F, CHAR_FIELD_AGENT};
// Message 210 with one more word at the end; the agent, the 16-bit value and the first word stand
// in the same places in both.
inline constexpr uint32_t CHAR_SRV_SKILL_VALUE_G_CMDS[] = {CHAR_SRV_SKILL_VALUE_G, CHAR_FIELD_AGENT,
                                                           CHAR_FIELD_U16, CHAR_FIELD_U32, CHAR_FIELD_U32};
inline constexpr uint32_t CHAR_SRV_SKILL_VALUE_H_CMDS[] = {CHAR_SRV_SKILL_VALUE_H, CHAR_FIELD_AGENT,
                                                           CHAR_FIELD_U16, CHAR_FIELD_U32};
// Up to 128 words, which is 4,096 bits or 2 + 512 bytes on the wire. Message 219 has the same
// layout, so the fields alone don't show whether a word is a set of bits or one value.
inline constexpr uint32_t CHAR_SRV_SKILL_BITS_CMDS[] = {CHAR_SRV_SKILL_BITS, CharFieldU32List(128),
                                                        CHAR_FIELD_LIST_DATA};
inline constexpr uint32_t CHAR_SRV_LISTS_SHOW_B_CMDS[] = {CHAR_SRV_LISTS_SHOW_B};
inline constexpr uint32_t CHAR_SRV_NOTICE_EMPTY_CMDS[] = {CHAR_SRV_NOTICE_EMPTY};
inline constexpr uint32_t CHAR_SRV_SKILL_COPY_CMDS[] = {CHAR_SRV_SKILL_COPY, CHAR_FIELD_U16, CHAR_FIELD_U16,
                                                        CHAR_FIELD_U32};
// Half the room of message 132: 8 values against 16. A sender that moves from one to the other has
// to split its lists differently.
inline constexpr uint32_t CHAR_SRV_LIST0_APPEND_B_CMDS[] = {CHAR_SRV_LIST0_APPEND_B, CharFieldU32List(8),
                                                            CHAR_FIELD_LIST_DATA};
inline constexpr uint32_t CHAR_SRV_LIST1_APPEND_CMDS[] = {CHAR_SRV_LIST1_APPEND, CharFieldU32List(4),
                                                          CHAR_FIELD_LIST_DATA};
inline constexpr uint32_t CHAR_SRV_SKILL_VALUE_I_CMDS[] = {CHAR_SRV_SKILL_VALUE_I, CHAR_FIELD_AGENT,
                                                           CHAR_FIELD_U8, CHAR_FIELD_U16, CHAR_FIELD_U32};
// Two lists of at most 8 values and a closing byte. The lists have separate counts, so a reader
// has to check both before it pairs their values; the byte stands behind both full lists in the
// record.
inline constexpr uint32_t CHAR_SRV_SKILL_BAR_CMDS[] = {
    CHAR_SRV_SKILL_BAR,  CHAR_FIELD_AGENT,     CharFieldU32List(8), CHAR_FIELD_LIST_DATA,
    CharFieldU32List(8), CHAR_FIELD_LIST_DATA, CHAR_FIELD_U8};
inline constexpr uint32_t CHAR_SRV_SKILL_LIST_CMDS[] = {CHAR_SRV_SKILL_LIST, CharFieldU32List(128),
                                                        CHAR_FIELD_LIST_DATA};
inline constexpr uint32_t CHAR_SRV_SKILL_VALUE_J_CMDS[] = {CHAR_SRV_SKILL_VALUE_J, CHAR_FIELD_U16,
                                                           CHAR_FIELD_U32};
inline constexpr uint32_t CHAR_SRV_SKILL_VALUE_K_CMDS[] = {CHAR_SRV_SKILL_VALUE_K, CHAR_FIELD_U16,
                                                           CHAR_FIELD_U32};
inline constexpr uint32_t CHAR_SRV_SKILL_VALUE_L_CMDS[] = {CHAR_SRV_SKILL_VALUE_L, CHAR_FIELD_U16};
// An agent and a 32-bit value, like messages 98 and 207.
inline constexpr uint32_t CHAR_SRV_SKILL_TEMPLATE_MODE_CMDS[] = {CHAR_SRV_SKILL_TEMPLATE_MODE,
                                                                 CHAR_FIELD_AGENT, CHAR_FIELD_U32};
// Message 132 with a byte in front, so the list starts one word later in the record.
inline constexpr uint32_t CHAR_SRV_LIST_APPEND_CMDS[] = {CHAR_SRV_LIST_APPEND, CHAR_FIELD_U8,
                                                         CharFieldU32List(16), CHAR_FIELD_LIST_DATA};
inline constexpr uint32_t CHAR_SRV_LISTS_SHOW_C_CMDS[] = {CHAR_SRV_LISTS_SHOW_C, CHAR_FIELD_U8};
// The messages 226 to 232 all begin with an agent, a 16-bit value and a word. Five of them end
// there, 229 adds one word and 232 adds two, so the first three fields can be read in one way for
// the whole series.
inline constexpr uint32_t CHAR_SRV_SKILL_SLOT_A_CMDS[] = {CHAR_SRV_SKILL_SLOT_A, CHAR_FIELD_AGENT,
                                                          CHAR_FIELD_U16, CHAR_FIELD_U32};
inline constexpr uint32_t CHAR_SRV_SKILL_SLOT_B_CMDS[] = {CHAR_SRV_SKILL_SLOT_B, CHAR_FIELD_AGENT,
                                                          CHAR_FIELD_U16, CHAR_FIELD_U32};
inline constexpr uint32_t CHAR_SRV_SKILL_SLOT_OTHER_CMDS[] = {CHAR_SRV_SKILL_SLOT_OTHER, CHAR_FIELD_AGENT,
                                                              CHAR_FIELD_U16, CHAR_FIELD_U32};
inline constexpr uint32_t CHAR_SRV_SKILL_SLOT_C_CMDS[] = {CHAR_SRV_SKILL_SLOT_C, CHAR_FIELD_AGENT,
                                                          CHAR_FIELD_U16, CHAR_FIELD_U32, CHAR_FIELD_U32};
inline constexpr uint32_t CHAR_SRV_SKILL_SLOT_D_CMDS[] = {CHAR_SRV_SKILL_SLOT_D, CHAR_FIELD_AGENT,
                                                          CHAR_FIELD_U16, CHAR_FIELD_U32};
inline constexpr uint32_t CHAR_SRV_SKILL_SLOT_E_CMDS[] = {CHAR_SRV_SKILL_SLOT_E, CHAR_FIELD_AGENT,
                                                          CHAR_FIELD_U16, CHAR_FIELD_U32};
// The longest of the series: three words behind the 16-bit value, against one in message 226 and
// two in message 229.
inline constexpr uint32_t CHAR_SRV_SKILL_SLOT_F_CMDS[] = {
    CHAR_SRV_SKILL_SLOT_F, CHAR_FIELD_AGENT, CHAR_FIELD_U16, CHAR_FIELD_U32, CHAR_FIELD_U32, CHAR_FIELD_U32};
// Fifteen words in one message, 60 bytes of fields, with no count. Message 238 carries two words
// instead, which suits a change that doesn't need the whole set.
inline constexpr uint32_t CHAR_SRV_STATS_CMDS[] = {
    CHAR_SRV_STATS, CHAR_FIELD_U32, CHAR_FIELD_U32, CHAR_FIELD_U32, CHAR_FIELD_U32, CHAR_FIELD_U32,
    CHAR_FIELD_U32, CHAR_FIELD_U32, CHAR_FIELD_U32, CHAR_FIELD_U32, CHAR_FIELD_U32, CHAR_FIELD_U32,
    CHAR_FIELD_U32, CHAR_FIELD_U32, CHAR_FIELD_U32, CHAR_FIELD_U32};
// Messages 234 to 237 each hold one word and nothing that says which value it is. The id carries
// that, so one handler for all four would need to be told the id.
inline constexpr uint32_t CHAR_SRV_FACTION_VALUE_1_CMDS[] = {CHAR_SRV_FACTION_VALUE_1, CHAR_FIELD_U32};
inline constexpr uint32_t CHAR_SRV_FACTION_VALUE_2_CMDS[] = {CHAR_SRV_FACTION_VALUE_2, CHAR_FIELD_U32};
inline constexpr uint32_t CHAR_SRV_FACTION_VALUE_3_CMDS[] = {CHAR_SRV_FACTION_VALUE_3, CHAR_FIELD_U32};
inline constexpr uint32_t CHAR_SRV_FACTION_VALUE_4_CMDS[] = {CHAR_SRV_FACTION_VALUE_4, CHAR_FIELD_U32};
inline constexpr uint32_t CHAR_SRV_STAT_ADD_CMDS[] = {CHAR_SRV_STAT_ADD, CHAR_FIELD_U32, CHAR_FIELD_U32};
inline constexpr uint32_t CHAR_SRV_VISIBILITY_CMDS[] = {CHAR_SRV_VISIBILITY, CHAR_FIELD_U32, CHAR_FIELD_U32};
// Message 241 has the same agent and word, so the id is again the only difference.
inline constexpr uint32_t CHAR_SRV_STATUS_CMDS[] = {CHAR_SRV_STATUS, CHAR_FIELD_AGENT, CHAR_FIELD_U32};
inline constexpr uint32_t CHAR_SRV_STATUS_B_CMDS[] = {CHAR_SRV_STATUS_B, CHAR_FIELD_AGENT, CHAR_FIELD_U32};
inline constexpr uint32_t CHAR_SRV_TEAM_TOKEN_CMDS[] = {CHAR_SRV_TEAM_TOKEN, CHAR_FIELD_U32};
// Three words and a text of at most 7 characters. Message 246 has room for two such texts.
inline constexpr uint32_t CHAR_SRV_TITLE_TIER_SET_CMDS[] = {CHAR_SRV_TITLE_TIER_SET, CHAR_FIELD_U32,
                                                            CHAR_FIELD_U32, CHAR_FIELD_U32, CharFieldWstr(8)};
inline constexpr uint32_t CHAR_SRV_PLAYER_VALUE_CMDS[] = {CHAR_SRV_PLAYER_VALUE, CHAR_FIELD_U16,
                                                          CHAR_FIELD_U32};
inline constexpr uint32_t CHAR_SRV_TITLE_VALUE_CMDS[] = {CHAR_SRV_TITLE_VALUE, CHAR_FIELD_U32,
                                                         CHAR_FIELD_U32};
// Ten words and then two short texts. The words have the same places on the wire and in the
// record's order for each message, since the parts of variable length come last.
inline constexpr uint32_t CHAR_SRV_TITLE_SET_CMDS[] = {
    CHAR_SRV_TITLE_SET, CHAR_FIELD_U32,   CHAR_FIELD_U32,  CHAR_FIELD_U32, CHAR_FIELD_U32,
    CHAR_FIELD_U32,     CHAR_FIELD_U32,   CHAR_FIELD_U32,  CHAR_FIELD_U32, CHAR_FIELD_U32,
    CHAR_FIELD_U32,     CharFieldWstr(8), CharFieldWstr(8)};
inline constexpr uint32_t CHAR_SRV_NOTICE_PAIR_CMDS[] = {CHAR_SRV_NOTICE_PAIR, CHAR_FIELD_U32,
                                                         CHAR_FIELD_U32};
inline constexpr uint32_t CHAR_SRV_AGENT_REMOVE_CMDS[] = {CHAR_SRV_AGENT_REMOVE, CHAR_FIELD_AGENT};
inline constexpr uint32_t CHAR_SRV_LIST1_APPEND_B_CMDS[] = {CHAR_SRV_LIST1_APPEND_B, CharFieldU32List(16),
                                                            CHAR_FIELD_LIST_DATA};
// One list of 32 words, or 1,024 bits, the size of each of the five lists in message 148.
inline constexpr uint32_t CHAR_SRV_COMPLETION_BITS_6_CMDS[] = {CHAR_SRV_COMPLETION_BITS_6,
                                                               CharFieldU32List(32), CHAR_FIELD_LIST_DATA};
// Message 149's fields, a 16-bit value and a word, with one more word behind them.
inline constexpr uint32_t CHAR_SRV_COMPLETION_BIT_6_CMDS[] = {CHAR_SRV_COMPLETION_BIT_6, CHAR_FIELD_U16,
                                                              CHAR_FIELD_U32, CHAR_FIELD_U32};
inline constexpr uint32_t CHAR_SRV_EFFECT_VALUES_CMDS[] = {CHAR_SRV_EFFECT_VALUES, CHAR_FIELD_U32,
                                                           CHAR_FIELD_U32};
// A text of at most 31 characters and a byte, the same fields as the client's messages 98 and 192.
inline constexpr uint32_t CHAR_SRV_NAMED_NOTICE_CMDS[] = {CHAR_SRV_NAMED_NOTICE, CharFieldWstr(32),
                                                          CHAR_FIELD_U8};

// Makes a table row from an array: its address and its number of entries, so a description can
// grow without a count to keep by hand. Message 14's array gives 4, a message without fields 1,
// and message 77 gives 12, as each list counts twice. It needs the array itself; a pointer would
// give a wrong number. It is undefined again after the two tables.
#define CHAR_MSG_DESC(cmds)                                                                                  \
    { cmds, sizeof(cmds) / sizeof(*cmds) }
// The client's messages in id order: the send table.
inline constexpr MsgSendDesc CHAR_CLI_MSGS[CHAR_CLI_MSG_COUNT] = {
    CHAR_MSG_DESC(CHAR_CLI_ATTRIB_DECREASE_CMDS),
    CHAR_MSG_DESC(CHAR_CLI_ATTRIB_INCREASE_CMDS),
    CHAR_MSG_DESC(CHAR_CLI_ATTRIB_SET_CMDS),
    CHAR_MSG_DESC(CHAR_CLI_CHALLENGE_COMMAND_CMDS),
    CHAR_MSG_DESC(CHAR_CLI_CHALLENGE_REQUEST_CMDS),
    CHAR_MSG_DESC(CHAR_CLI_CHALLENGE_CLEAR_CMDS),
    CHAR_MSG_DESC(CHAR_CLI_CHALLENGE_SELECT_CMDS),
    CHAR_MSG_DESC(CHAR_CLI_AI_MODE_SET_CMDS),
    CHAR_MSG_DESC(CHAR_CLI_AI_TARGET_SET_CMDS),
    CHAR_MSG_DESC(CHAR_CLI_AI_TARGET_CLEAR_CMDS),
    CHAR_MSG_DESC(CHAR_CLI_MSG_24_CMDS),
    CHAR_MSG_DESC(CHAR_CLI_SKILL_HOTKEY_USE_CMDS),
    CHAR_MSG_DESC(CHAR_CLI_AI_FLAG_AGENT_CMDS),
    CHAR_MSG_DESC(CHAR_CLI_AI_FLAG_ALL_CMDS),
    CHAR_MSG_DESC(CHAR_CLI_SKILL_BAR_USE_CMDS),
    CHAR_MSG_DESC(CHAR_CLI_SKILL_BAR_CANCEL_CMDS),
    CHAR_MSG_DESC(CHAR_CLI_HERO_ADD_CMDS),
    CHAR_MSG_DESC(CHAR_CLI_HERO_KICK_CMDS),
    CHAR_MSG_DESC(CHAR_CLI_PREF_FLAG_CMDS),
    CHAR_MSG_DESC(CHAR_CLI_EFFECT_CALL_TARGET_CMDS),
    CHAR_MSG_DESC(CHAR_CLI_EFFECT_CALL_CMDS),
    CHAR_MSG_DESC(CHAR_CLI_TEAM_CALL_CMDS),
    CHAR_MSG_DESC(CHAR_CLI_SKILL_CALL_CMDS),
    CHAR_MSG_DESC(CHAR_CLI_WEAPON_SET_CALL_CMDS),
    CHAR_MSG_DESC(CHAR_CLI_TARGET_ACTION_0_CMDS),
    CHAR_MSG_DESC(CHAR_CLI_SKILL_USE_TYPE14_CMDS),
    CHAR_MSG_DESC(CHAR_CLI_MSG_40_CMDS),
    CHAR_MSG_DESC(CHAR_CLI_EFFECT_DROP_CMDS),
    CHAR_MSG_DESC(CHAR_CLI_MSG_42_CMDS),
    CHAR_MSG_DESC(CHAR_CLI_COMPASS_DRAW_CMDS),
    CHAR_MSG_DESC(CHAR_CLI_ITEM_USE_CMDS),
    CHAR_MSG_DESC(CHAR_CLI_BUNDLE_DROP_CMDS),
    CHAR_MSG_DESC(CHAR_CLI_ITEM_COMMAND_A_CMDS),
    CHAR_MSG_DESC(CHAR_CLI_ITEM_APPLY_CMDS),
    CHAR_MSG_DESC(CHAR_CLI_ITEM_APPLY_HERO_CMDS),
    CHAR_MSG_DESC(CHAR_CLI_WEAPON_SET_SELECT_CMDS),
    CHAR_MSG_DESC(CHAR_CLI_TARGET_INTERACT_CMDS),
    CHAR_MSG_DESC(CHAR_CLI_TRANSACT_GUILD_SERVICE_CMDS),
    CHAR_MSG_DESC(CHAR_CLI_TRANSACT_GUILD_FACTION_CMDS),
    CHAR_MSG_DESC(CHAR_CLI_TRANSACT_GUILD_REGISTER_CMDS),
    CHAR_MSG_DESC(CHAR_CLI_MSG_55_CMDS),
    CHAR_MSG_DESC(CHAR_CLI_TRANSACT_GUILD_TABARD_CMDS),
    CHAR_MSG_DESC(CHAR_CLI_TARGET_ACTION_2_CMDS),
    CHAR_MSG_DESC(CHAR_CLI_MSG_58_CMDS),
    CHAR_MSG_DESC(CHAR_CLI_VENDOR_OPEN_CMDS),
    CHAR_MSG_DESC(CHAR_CLI_SKILL_UNEQUIP_CMDS),
    CHAR_MSG_DESC(CHAR_CLI_MOVE_DIRECTION_CMDS),
    CHAR_MSG_DESC(CHAR_CLI_MOVE_TO_CMDS),
    CHAR_MSG_DESC(CHAR_CLI_TARGET_ACTION_3_CMDS),
    CHAR_MSG_DESC(CHAR_CLI_FACING_CMDS),
    CHAR_MSG_DESC(CHAR_CLI_SECONDARY_PROFESSION_SET_CMDS),
    CHAR_MSG_DESC(CHAR_CLI_AGENT_CLICK_CMDS),
    CHAR_MSG_DESC(CHAR_CLI_MAP_COMMAND_CMDS),
    CHAR_MSG_DESC(CHAR_CLI_AGENT_CLICK_VIEW_CMDS),
    CHAR_MSG_DESC(CHAR_CLI_PREFS_CMDS),
    CHAR_MSG_DESC(CHAR_CLI_SKILL_USE_CMDS),
    CHAR_MSG_DESC(CHAR_CLI_POSITION_REPORT_CMDS),
    CHAR_MSG_DESC(CHAR_CLI_MAP_CLICK_CMDS),
    CHAR_MSG_DESC(CHAR_CLI_TRADE_REQUEST_CMDS),
    CHAR_MSG_DESC(CHAR_CLI_TRANSACT_CMDS),
    CHAR_MSG_DESC(CHAR_CLI_TRADE_QUOTE_CANCEL_CMDS),
    CHAR_MSG_DESC(CHAR_CLI_TRADE_QUOTE_REQUEST_CMDS),
    CHAR_MSG_DESC(CHAR_CLI_TRANSACT_QUANTITIES_CMDS),
    CHAR_MSG_DESC(CHAR_CLI_ACCOUNT_NAME_SET_CMDS),
    CHAR_MSG_DESC(CHAR_CLI_ITEM_MOVE_CMDS),
    CHAR_MSG_DESC(CHAR_CLI_ITEM_MOVE_HERO_CMDS),
    CHAR_MSG_DESC(CHAR_CLI_TARGET_ACTION_5_CMDS),
    CHAR_MSG_DESC(CHAR_CLI_AGENT_COMMAND_CMDS),
    CHAR_MSG_DESC(CHAR_CLI_NPC_DIALOGUE_CMDS),
    CHAR_MSG_DESC(CHAR_CLI_MSG_84_CMDS),
    CHAR_MSG_DESC(CHAR_CLI_HAIR_STYLE_CMDS),
    CHAR_MSG_DESC(CHAR_CLI_HERO_COMMAND_CMDS),
    CHAR_MSG_DESC(CHAR_CLI_VISIBILITY_SET_CMDS),
    CHAR_MSG_DESC(CHAR_CLI_TITLE_SET_CMDS),
    CHAR_MSG_DESC(CHAR_CLI_TITLE_CLEAR_CMDS),
    CHAR_MSG_DESC(CHAR_CLI_CAPTURE_CANCEL_CMDS),
    CHAR_MSG_DESC(CHAR_CLI_CAPTURE_SELECT_CMDS),
    CHAR_MSG_DESC(CHAR_CLI_SKILL_BAR_SET_CMDS),
    CHAR_MSG_DESC(CHAR_CLI_SKILL_BAR_LOAD_CMDS),
    CHAR_MSG_DESC(CHAR_CLI_SKILL_BAR_SWAP_CMDS),
    CHAR_MSG_DESC(CHAR_CLI_SKILL_BAR_MOVE_CMDS),
    CHAR_MSG_DESC(CHAR_CLI_CREATE_COMMAND_CMDS),
    CHAR_MSG_DESC(CHAR_CLI_MSG_97_CMDS),
    CHAR_MSG_DESC(CHAR_CLI_MSG_98_CMDS),
    CHAR_MSG_DESC(CHAR_CLI_VOTE_CMDS),
    CHAR_MSG_DESC(CHAR_CLI_SELECT_REPORT_CMDS),
};
// The server's messages in id order, in send form (the client's receive table pairs each with its handler).
inline constexpr MsgSendDesc CHAR_SRV_MSGS[CHAR_SRV_MSG_COUNT] = {
    CHAR_MSG_DESC(CHAR_SRV_ACCOUNT_DATA_CREATE_CMDS),
    CHAR_MSG_DESC(CHAR_SRV_ACCOUNT_NAME_SET_CMDS),
    CHAR_MSG_DESC(CHAR_SRV_ACCOUNT_DATA_SET_CMDS),
    CHAR_MSG_DESC(CHAR_SRV_HEADLINE_CMDS),
    CHAR_MSG_DESC(CHAR_SRV_PARTY_VALUE_CMDS),
    CHAR_MSG_DESC(CHAR_SRV_AGENT_VIEW_VALUES_CMDS),
    CHAR_MSG_DESC(CHAR_SRV_ATTRIB_REPLY_CMDS),
    CHAR_MSG_DESC(CHAR_SRV_ATTRIB_CREATE_CMDS),
    CHAR_MSG_DESC(CHAR_SRV_ATTRIB_POINTS_CMDS),
    CHAR_MSG_DESC(CHAR_SRV_ATTRIB_TOTAL_CMDS),
    CHAR_MSG_DESC(CHAR_SRV_ATTRIB_SET_ALL_CMDS),
    CHAR_MSG_DESC(CHAR_SRV_ATTRIB_SET_CMDS),
    CHAR_MSG_DESC(CHAR_SRV_PLAYER_FLAGS_CMDS),
    CHAR_MSG_DESC(CHAR_SRV_NOTICE_CMDS),
    CHAR_MSG_DESC(CHAR_SRV_AGENT_FORGET_CMDS),
    CHAR_MSG_DESC(CHAR_SRV_BUFF_SOURCE_ADD_CMDS),
    CHAR_MSG_DESC(CHAR_SRV_BUFF_SOURCE_REMOVE_CMDS),
    CHAR_MSG_DESC(CHAR_SRV_BUFF_TARGET_ADD_CMDS),
    CHAR_MSG_DESC(CHAR_SRV_BUFF_TARGET_ADD_TIMED_CMDS),
    CHAR_MSG_DESC(CHAR_SRV_BUFF_TARGET_EXTEND_CMDS),
    CHAR_MSG_DESC(CHAR_SRV_BUFF_TARGET_REMOVE_CMDS),
    CHAR_MSG_DESC(CHAR_SRV_UI_PAIR_CMDS),
    CHAR_MSG_DESC(CHAR_SRV_UI_PAIR_AGENT_CMDS),
    CHAR_MSG_DESC(CHAR_SRV_UI_PAIR_POINT_CMDS),
    CHAR_MSG_DESC(CHAR_SRV_AGENT_VIEW_FLAG_CMDS),
    CHAR_MSG_DESC(CHAR_SRV_CHALLENGE_ADD_CMDS),
    CHAR_MSG_DESC(CHAR_SRV_CHALLENGE_COMPLETE_CMDS),
    CHAR_MSG_DESC(CHAR_SRV_CHALLENGE_COMPLETED_BITS_CMDS),
    CHAR_MSG_DESC(CHAR_SRV_CHALLENGE_DESC_CMDS),
    CHAR_MSG_DESC(CHAR_SRV_CHALLENGE_MARKER_INIT_CMDS),
    CHAR_MSG_DESC(CHAR_SRV_CHALLENGE_NOTICE_CMDS),
    CHAR_MSG_DESC(CHAR_SRV_CHALLENGE_ADD_BRIEF_CMDS),
    CHAR_MSG_DESC(CHAR_SRV_CHALLENGE_MARKER_CMDS),
    CHAR_MSG_DESC(CHAR_SRV_CHALLENGE_REMOVE_CMDS),
    CHAR_MSG_DESC(CHAR_SRV_CHALLENGE_ACTIVATE_CMDS),
    CHAR_MSG_DESC(CHAR_SRV_CHALLENGE_DESC_UPDATE_CMDS),
    CHAR_MSG_DESC(CHAR_SRV_NPC_DEFINE_CMDS),
    CHAR_MSG_DESC(CHAR_SRV_NPC_COMPOSITE_CMDS),
    CHAR_MSG_DESC(CHAR_SRV_PLAYER_NAME_CMDS),
    CHAR_MSG_DESC(CHAR_SRV_PLAYER_JOIN_CMDS),
    CHAR_MSG_DESC(CHAR_SRV_PLAYER_LEAVE_CMDS),
    CHAR_MSG_DESC(CHAR_SRV_CLIENT_FLAGS_CMDS),
    CHAR_MSG_DESC(CHAR_SRV_CONTROLLED_EFFECT_CMDS),
    CHAR_MSG_DESC(CHAR_SRV_TEXT_APPEND_CMDS),
    CHAR_MSG_DESC(CHAR_SRV_TEXT_PLAYER_CMDS),
    CHAR_MSG_DESC(CHAR_SRV_TEXT_AGENT_CMDS),
    CHAR_MSG_DESC(CHAR_SRV_TEXT_NAMED_CMDS),
    CHAR_MSG_DESC(CHAR_SRV_TEXT_PLAYER_B_CMDS),
    CHAR_MSG_DESC(CHAR_SRV_HERO_VALUE_A_CMDS),
    CHAR_MSG_DESC(CHAR_SRV_HERO_VALUE_B_CMDS),
    CHAR_MSG_DESC(CHAR_SRV_SKILL_VALUE_A_CMDS),
    CHAR_MSG_DESC(CHAR_SRV_SKILL_VALUE_B_CMDS),
    CHAR_MSG_DESC(CHAR_SRV_HERO_POSITION_CMDS),
    CHAR_MSG_DESC(CHAR_SRV_POINT_CMDS),
    CHAR_MSG_DESC(CHAR_SRV_SKILL_VALUE_C_CMDS),
    CHAR_MSG_DESC(CHAR_SRV_SKILL_VALUE_D_CMDS),
    CHAR_MSG_DESC(CHAR_SRV_FILE_WANTED_CMDS),
    CHAR_MSG_DESC(CHAR_SRV_UI_FIFTHS_CMDS),
    CHAR_MSG_DESC(CHAR_SRV_NOTICE_LIST_CMDS),
    CHAR_MSG_DESC(CHAR_SRV_EQUIP_2_CMDS),
    CHAR_MSG_DESC(CHAR_SRV_EQUIP_ALL_CMDS),
    CHAR_MSG_DESC(CHAR_SRV_EQUIP_ONE_CMDS),
    CHAR_MSG_DESC(CHAR_SRV_CONTROLLED_VALUE_CMDS),
    CHAR_MSG_DESC(CHAR_SRV_LISTED_AGENT_ADD_CMDS),
    CHAR_MSG_DESC(CHAR_SRV_HERO_DATA_CMDS),
    CHAR_MSG_DESC(CHAR_SRV_HERO_INFO_CMDS),
    CHAR_MSG_DESC(CHAR_SRV_HERO_INFO_FULL_CMDS),
    CHAR_MSG_DESC(CHAR_SRV_HERO_REMOVE_AGENT_CMDS),
    CHAR_MSG_DESC(CHAR_SRV_HERO_REMOVE_CMDS),
    CHAR_MSG_DESC(CHAR_SRV_HERO_UNLOCK_CMDS),
    CHAR_MSG_DESC(CHAR_SRV_ENTRY_LIST_CMDS),
    CHAR_MSG_DESC(CHAR_SRV_HERO_VALUE_C_CMDS),
    CHAR_MSG_DESC(CHAR_SRV_HINT_CMDS),
    CHAR_MSG_DESC(CHAR_SRV_HINT_CLOSE_CMDS),
    CHAR_MSG_DESC(CHAR_SRV_SUMMARY_VALUE_CMDS),
    CHAR_MSG_DESC(CHAR_SRV_CONTROLLED_VALUE_C_CMDS),
    CHAR_MSG_DESC(CHAR_SRV_NOTICE_TEXT_CMDS),
    CHAR_MSG_DESC(CHAR_SRV_TEXT_APPEND_B_CMDS),
    CHAR_MSG_DESC(CHAR_SRV_AGENT_SPEAK_CMDS),
    CHAR_MSG_DESC(CHAR_SRV_UNLOCK_QUERY_CMDS),
    CHAR_MSG_DESC(CHAR_SRV_PARTY_NOTICE_CMDS),
    CHAR_MSG_DESC(CHAR_SRV_LIST0_APPEND_CMDS),
    CHAR_MSG_DESC(CHAR_SRV_LIST0_SHOW_CMDS),
    CHAR_MSG_DESC(CHAR_SRV_LISTS_SHOW_CMDS),
    CHAR_MSG_DESC(CHAR_SRV_VIEW_SET_CMDS),
    CHAR_MSG_DESC(CHAR_SRV_VIEW_CLEAR_CMDS),
    CHAR_MSG_DESC(CHAR_SRV_VIEW_POINT_CMDS),
    CHAR_MSG_DESC(CHAR_SRV_EXPLORE_DATA_CMDS),
    CHAR_MSG_DESC(CHAR_SRV_EXPLORE_BEGIN_CMDS),
    CHAR_MSG_DESC(CHAR_SRV_EXPLORE_MARK_CMDS),
    CHAR_MSG_DESC(CHAR_SRV_MARKER_SET_CMDS),
    CHAR_MSG_DESC(CHAR_SRV_MARKER_REMOVE_CMDS),
    CHAR_MSG_DESC(CHAR_SRV_MARKER_BYTE_CMDS),
    CHAR_MSG_DESC(CHAR_SRV_MARKER_VALUE_CMDS),
    CHAR_MSG_DESC(CHAR_SRV_MINIMAP_DRAW_CMDS),
    CHAR_MSG_DESC(CHAR_SRV_MINIMAP_PING_CMDS),
    CHAR_MSG_DESC(CHAR_SRV_KEYED_VALUE_CMDS),
    CHAR_MSG_DESC(CHAR_SRV_MISSION_BITS_CMDS),
    CHAR_MSG_DESC(CHAR_SRV_MISSION_BIT_CMDS),
    CHAR_MSG_DESC(CHAR_SRV_MISSION_NOTICE_CMDS),
    CHAR_MSG_DESC(CHAR_SRV_RESULT_SHOW_CMDS),
    CHAR_MSG_DESC(CHAR_SRV_RESULT_ENTRY_CMDS),
    CHAR_MSG_DESC(CHAR_SRV_MISSION_BIT_SET_CMDS),
    CHAR_MSG_DESC(CHAR_SRV_AGENT_MODEL_ADJUST_CMDS),
    CHAR_MSG_DESC(CHAR_SRV_AGENT_NAME_CMDS),
    CHAR_MSG_DESC(CHAR_SRV_MORALE_CMDS),
    CHAR_MSG_DESC(CHAR_SRV_POOL_B_CMDS),
    CHAR_MSG_DESC(CHAR_SRV_SPEECH_CMDS),
    CHAR_MSG_DESC(CHAR_SRV_AGENT_VALUE_CMDS),
    CHAR_MSG_DESC(CHAR_SRV_AGENT_VALUE_SOURCE_CMDS),
    CHAR_MSG_DESC(CHAR_SRV_VIEW_EFFECT_AT_CMDS),
    CHAR_MSG_DESC(CHAR_SRV_AGENT_FLOAT_CMDS),
    CHAR_MSG_DESC(CHAR_SRV_AGENT_FLOAT_SOURCE_CMDS),
    CHAR_MSG_DESC(CHAR_SRV_AGENT_PROJECTILE_CMDS),
    CHAR_MSG_DESC(CHAR_SRV_AGENT_TEXT_CMDS),
    CHAR_MSG_DESC(CHAR_SRV_VIEW_CLASS_CMDS),
    CHAR_MSG_DESC(CHAR_SRV_AGENT_CALLBACK_CMDS),
    CHAR_MSG_DESC(CHAR_SRV_SOUND_AT_CMDS),
    CHAR_MSG_DESC(CHAR_SRV_AGENT_MODEL_CMDS),
    CHAR_MSG_DESC(CHAR_SRV_AGENT_TEAM_CMDS),
    CHAR_MSG_DESC(CHAR_SRV_MAP_READY_CMDS),
    CHAR_MSG_DESC(CHAR_SRV_OBSERVE_FOLLOW_CMDS),
    CHAR_MSG_DESC(CHAR_SRV_OBSERVE_MARKER_CMDS),
    CHAR_MSG_DESC(CHAR_SRV_AGENT_CLASS_CMDS),
    CHAR_MSG_DESC(CHAR_SRV_PLAYER_NAME_OVERRIDE_CMDS),
    CHAR_MSG_DESC(CHAR_SRV_PLAYER_GROUP_CMDS),
    CHAR_MSG_DESC(CHAR_SRV_PLAYER_GROUP_OWNER_CMDS),
    CHAR_MSG_DESC(CHAR_SRV_PET_ADD_CMDS),
    CHAR_MSG_DESC(CHAR_SRV_PET_REMOVE_CMDS),
    CHAR_MSG_DESC(CHAR_SRV_PET_NAME_CMDS),
    CHAR_MSG_DESC(CHAR_SRV_PREFS_CMDS),
    CHAR_MSG_DESC(CHAR_SRV_PROFESSION_VALUE_CMDS),
    CHAR_MSG_DESC(CHAR_SRV_PROFESSIONS_CMDS),
    CHAR_MSG_DESC(CHAR_SRV_LOG_OPEN_CMDS),
    CHAR_MSG_DESC(CHAR_SRV_TEXT_ENTRY_ADD_CMDS),
    CHAR_MSG_DESC(CHAR_SRV_TEXT_ENTRIES_CLEAR_CMDS),
    CHAR_MSG_DESC(CHAR_SRV_QUEST_ADD_CMDS),
    CHAR_MSG_DESC(CHAR_SRV_QUEST_FLAG_CMDS),
    CHAR_MSG_DESC(CHAR_SRV_QUEST_TEXT_CMDS),
    CHAR_MSG_DESC(CHAR_SRV_AGENT_RESET_CMDS),
    CHAR_MSG_DESC(CHAR_SRV_LIST2_APPEND_CMDS),
    CHAR_MSG_DESC(CHAR_SRV_SCORE_TEXT_CMDS),
    CHAR_MSG_DESC(CHAR_SRV_SCORE_SET_CMDS),
    CHAR_MSG_DESC(CHAR_SRV_SCORE_UPDATE_CMDS),
    CHAR_MSG_DESC(CHAR_SRV_DIALOG_VALUE_CMDS),
    CHAR_MSG_DESC(CHAR_SRV_DIALOG_PARTNER_CMDS),
    CHAR_MSG_DESC(CHAR_SRV_DIALOG_TEXT_CMDS),
    CHAR_MSG_DESC(CHAR_SRV_DIALOG_NOTICE_CMDS),
    CHAR_MSG_DESC(CHAR_SRV_DIALOG_LIST_CMDS),
    CHAR_MSG_DESC(CHAR_SRV_DIALOG_PAIR_CMDS),
    CHAR_MSG_DESC(CHAR_SRV_DIALOG_BYTE_CMDS),
    CHAR_MSG_DESC(CHAR_SRV_DIALOG_FLOAT_CMDS),
    CHAR_MSG_DESC(CHAR_SRV_DIALOG_CHOICES_CMDS),
    CHAR_MSG_DESC(CHAR_SRV_DIALOG_CLOSE_CMDS),
    CHAR_MSG_DESC(CHAR_SRV_DIALOG_EXTRA_CMDS),
    CHAR_MSG_DESC(CHAR_SRV_NOTICE_15_CMDS),
    CHAR_MSG_DESC(CHAR_SRV_SKILL_VALUE_E_CMDS),
    CHAR_MSG_DESC(CHAR_SRV_SKILL_VALUE_F_CMDS),
    CHAR_MSG_DESC(CHAR_SRV_SKILL_VALUE_G_CMDS),
    CHAR_MSG_DESC(CHAR_SRV_SKILL_VALUE_H_CMDS),
    CHAR_MSG_DESC(CHAR_SRV_SKILL_BITS_CMDS),
    CHAR_MSG_DESC(CHAR_SRV_LISTS_SHOW_B_CMDS),
    CHAR_MSG_DESC(CHAR_SRV_NOTICE_EMPTY_CMDS),
    CHAR_MSG_DESC(CHAR_SRV_SKILL_COPY_CMDS),
    CHAR_MSG_DESC(CHAR_SRV_LIST0_APPEND_B_CMDS),
    CHAR_MSG_DESC(CHAR_SRV_LIST1_APPEND_CMDS),
    CHAR_MSG_DESC(CHAR_SRV_SKILL_VALUE_I_CMDS),
    CHAR_MSG_DESC(CHAR_SRV_SKILL_BAR_CMDS),
    CHAR_MSG_DESC(CHAR_SRV_SKILL_LIST_CMDS),
    CHAR_MSG_DESC(CHAR_SRV_SKILL_VALUE_J_CMDS),
    CHAR_MSG_DESC(CHAR_SRV_SKILL_VALUE_K_CMDS),
    CHAR_MSG_DESC(CHAR_SRV_SKILL_VALUE_L_CMDS),
    CHAR_MSG_DESC(CHAR_SRV_SKILL_TEMPLATE_MODE_CMDS),
    CHAR_MSG_DESC(CHAR_SRV_LIST_APPEND_CMDS),
    CHAR_MSG_DESC(CHAR_SRV_LISTS_SHOW_C_CMDS),
    CHAR_MSG_DESC(CHAR_SRV_SKILL_SLOT_A_CMDS),
    CHAR_MSG_DESC(CHAR_SRV_SKILL_SLOT_B_CMDS),
    CHAR_MSG_DESC(CHAR_SRV_SKILL_SLOT_OTHER_CMDS),
    CHAR_MSG_DESC(CHAR_SRV_SKILL_SLOT_C_CMDS),
    CHAR_MSG_DESC(CHAR_SRV_SKILL_SLOT_D_CMDS),
    CHAR_MSG_DESC(CHAR_SRV_SKILL_SLOT_E_CMDS),
    CHAR_MSG_DESC(CHAR_SRV_SKILL_SLOT_F_CMDS),
    CHAR_MSG_DESC(CHAR_SRV_STATS_CMDS),
    CHAR_MSG_DESC(CHAR_SRV_FACTION_VALUE_1_CMDS),
    CHAR_MSG_DESC(CHAR_SRV_FACTION_VALUE_2_CMDS),
    CHAR_MSG_DESC(CHAR_SRV_FACTION_VALUE_3_CMDS),
    CHAR_MSG_DESC(CHAR_SRV_FACTION_VALUE_4_CMDS),
    CHAR_MSG_DESC(CHAR_SRV_STAT_ADD_CMDS),
    CHAR_MSG_DESC(CHAR_SRV_VISIBILITY_CMDS),
    CHAR_MSG_DESC(CHAR_SRV_STATUS_CMDS),
    CHAR_MSG_DESC(CHAR_SRV_STATUS_B_CMDS),
    CHAR_MSG_DESC(CHAR_SRV_TEAM_TOKEN_CMDS),
    CHAR_MSG_DESC(CHAR_SRV_TITLE_TIER_SET_CMDS),
    CHAR_MSG_DESC(CHAR_SRV_PLAYER_VALUE_CMDS),
    CHAR_MSG_DESC(CHAR_SRV_TITLE_VALUE_CMDS),
    CHAR_MSG_DESC(CHAR_SRV_TITLE_SET_CMDS),
    CHAR_MSG_DESC(CHAR_SRV_NOTICE_PAIR_CMDS),
    CHAR_MSG_DESC(CHAR_SRV_AGENT_REMOVE_CMDS),
    CHAR_MSG_DESC(CHAR_SRV_LIST1_APPEND_B_CMDS),
    CHAR_MSG_DESC(CHAR_SRV_COMPLETION_BITS_6_CMDS),
    CHAR_MSG_DESC(CHAR_SRV_COMPLETION_BIT_6_CMDS),
    CHAR_MSG_DESC(CHAR_SRV_EFFECT_VALUES_CMDS),
    CHAR_MSG_DESC(CHAR_SRV_NAMED_NOTICE_CMDS),
};
#undef CHAR_MSG_DESC

// ---- Senders ----

// One per client message, named after it, with its fields as arguments in order (a list as its count and
// values, a text terminated). Each fills the message's record and sends it with MsgConnSendStruct on the game
// connection (GcGetGameConn). The game thread; the guards on the game's state are the calling requests'.
// True when the record went to the connection (which drops it, as every message, before its handshake
// ended). False, nothing sent, when there is no game connection (the first such send after one was there
// logs one Error line), or, with an Error line, when a text has as many characters as its field or more or a
// list more values than its field holds. values may be null for a count of 0; a null text asserts.

// Attributes: a change under the attribute state's modification sequence; a whole set, at most 16 of each.
bool CharMsgSendAttribDecrease(uint32_t agent, uint32_t sequence, uint32_t attribute);
// The sequence is the caller's to supply: the sender passes it on and neither counts it up nor
// compares it. Two calls with the same number go out as two messages.
bool CharMsgSendAttribIncrease(uint32_t agent, uint32_t sequence, uint32_t attribute);
// The counts are checked each against 16 and not against each other. For pairs of attribute and
// value the caller passes equal counts, with the values in the order of the attributes.
bool CharMsgSendAttribSet(uint32_t agent, unsigned attributeCount, const uint32_t* attributes,
                          unsigned valueCount, const uint32_t* values);
// Challenges of the quest log; noMarker 1 when the challenge's marker position is not known.
bool CharMsgSendChallengeCommand(uint32_t challenge);
bool CharMsgSendChallengeRequest(uint32_t challenge);
bool CharMsgSendChallengeClear();
bool CharMsgSendChallengeSelect(uint32_t challenge, uint8_t noMarker);
// Heroes, pets and their AI; flags planted at a position of a plane.
bool CharMsgSendAiModeSet(uint32_t agent, uint32_t mode);
bool CharMsgSendAiTargetSet(uint32_t agent, uint32_t target);
// Clearing has its own message without a target field, so it isn't done by passing a target of 0
// to CharMsgSendAiTargetSet.
bool CharMsgSendAiTargetClear(uint32_t agent);
bool CharMsgSendSkillHotKeyUse(uint32_t agent, uint32_t hotKey);
bool CharMsgSendAiFlagAgent(uint32_t agent, MathVec2 position, uint32_t plane);
// The form without an agent; CharMsgSendAiFlagAgent sends the same position and plane for one
// agent.
bool CharMsgSendAiFlagAll(MathVec2 position, uint32_t plane);
bool CharMsgSendHeroAdd(uint16_t hero);
bool CharMsgSendHeroKick(uint16_t hero);
// Like the add and kick requests it takes the 16-bit hero number and not an agent id as the AI
// requests do. An agent id passed by mistake would be cut to 16 bits by the call.
bool CharMsgSendHeroCommand(uint16_t hero, uint32_t value);
// The skill bar: skill and skill data name a hot key's skill and copy.
bool CharMsgSendSkillBarUse(uint32_t agent, uint32_t skill, uint32_t skillData, uint32_t target);
// Carries no target: agent, skill and skill data are what it has in common with
// CharMsgSendSkillBarUse.
bool CharMsgSendSkillBarCancel(uint32_t agent, uint32_t skill, uint32_t skillData);
// The hot key comes second here and last in CharMsgSendSkillBarMove. The compiler can't notice a
// mix-up, as all four arguments have the same type.
bool CharMsgSendSkillBarSet(uint32_t agent, uint32_t hotKey, uint32_t skill, uint32_t skillData);
// Skills past the bar's 8 hot keys are cut: the first 8 go.
bool CharMsgSendSkillBarLoad(uint32_t agent, unsigned skillCount, const uint32_t* skills);
// Names both places by their skills, so it suits two occupied hot keys. When one may be empty,
// CharMsgSendSkillBarExchange chooses between this and the move.
bool CharMsgSendSkillBarSwap(uint32_t agent, uint32_t skill1, uint32_t skillData1, uint32_t skill2,
                             uint32_t skillData2);
// The hot key is the destination; the place the skill comes from isn't sent.
bool CharMsgSendSkillBarMove(uint32_t agent, uint32_t skill, uint32_t skillData, uint32_t hotKey);
// Takes no agent, unlike the requests on the skill bar above.
bool CharMsgSendSkillUnequip(uint32_t skill);
bool CharMsgSendCaptureCancel();
bool CharMsgSendCaptureSelect(uint32_t skill);
// Skill use from a hot key: type 14 skills go as CharMsgSendSkillUseType14, the others as
// CharMsgSendSkillUse.
bool CharMsgSendSkillUseType14(uint32_t skill, uint32_t skillData, uint32_t target, uint8_t call);
// No agent is sent with it, unlike CharMsgSendSkillBarUse. CharMsgSendSkillUseOfType is the call
// to use when the skill's type still has to decide the message.
bool CharMsgSendSkillUse(uint32_t skill, uint32_t skillData, uint32_t target, uint8_t call);
// Calls to the team: effects, skills, weapon sets, a call kind on a target.
bool CharMsgSendEffectCallTarget(uint32_t agent, uint32_t value);
bool CharMsgSendEffectCall(uint32_t agent, uint32_t skill);
// The kind comes before the target, while the target actions take the target first. A swapped pair
// would compile, and the target id would be cut to 8 bits.
bool CharMsgSendTeamCall(uint8_t callKind, uint32_t target);
bool CharMsgSendSkillCall(uint32_t agent, uint32_t value);
bool CharMsgSendWeaponSetCall(uint32_t agent, uint32_t item1, uint32_t item2);
bool CharMsgSendEffectDrop(uint32_t effect);
// Core actions on a target, and agents clicked or commanded.
bool CharMsgSendTargetAction0(uint32_t target, uint8_t call);
// The action's number is part of the name, and there are senders for 0, 2, 3 and 5 alone. A caller
// with the number in a variable has to choose the function itself.
bool CharMsgSendTargetAction2(uint32_t target, uint8_t call);
bool CharMsgSendTargetAction3(uint32_t target, uint8_t call);
bool CharMsgSendTargetAction5(uint32_t target, uint8_t call);
// Takes no call byte, unlike the numbered target actions.
bool CharMsgSendTargetInteract(uint32_t target);
bool CharMsgSendAgentClick(uint32_t agent);
bool CharMsgSendAgentClickView(uint32_t value);
bool CharMsgSendAgentCommand(uint32_t agent, uint32_t value);
// The first agent is sent before the second; both have the same type, so the caller's order is
// what the server gets.
bool CharMsgSendSelectReport(uint32_t agent1, uint32_t agent2);
bool CharMsgSendTradeRequest(uint32_t agent);
bool CharMsgSendMsg40();
// Movement of the controlled character: positions on a plane; the facing's angle in radians (or +-infinity
// for continuous turning) and turn value go as their bit patterns.
bool CharMsgSendMoveDirection(MathVec2 position, uint32_t plane, MathVec2 direction, uint32_t directionCode);
// Sends a destination, where CharMsgSendMoveDirection sends the present position together with a
// direction and its code.
bool CharMsgSendMoveTo(MathVec2 position, uint32_t plane);
bool CharMsgSendFacing(float angle, float turn);
// Has the same arguments and fields as CharMsgSendMapClick and CharMsgSendMoveTo. Calling the
// wrong one of the three would compile and give a well-formed message with another meaning.
bool CharMsgSendPositionReport(MathVec2 position, uint32_t plane);
bool CharMsgSendMapClick(MathVec2 position, uint32_t plane);
// The compass and the map: knots are points packed y * 65,536 + x (16 bits each), at most 16.
bool CharMsgSendCompassDraw(uint32_t value, unsigned knotCount, const uint32_t* knots);
// A single byte, so the values go up to 255.
bool CharMsgSendMapCommand(uint8_t value);
// Items and weapon sets.
bool CharMsgSendItemUse(uint32_t item, uint8_t value);
bool CharMsgSendBundleDrop();
bool CharMsgSendItemCommandA(uint32_t value);
bool CharMsgSendItemApply(uint32_t item);
// The agent is an addition in front of the item; CharMsgSendItemApply sends the item alone.
bool CharMsgSendItemApplyHero(uint32_t agent, uint32_t item);
bool CharMsgSendWeaponSetSelect(uint8_t slot);
// The quantity stands between the two bytes and is the one 16-bit value, so 65,535 is the most a
// single move can name.
bool CharMsgSendItemMove(uint8_t value1, uint16_t quantity, uint8_t value2);
bool CharMsgSendItemMoveHero(uint32_t agent, uint8_t value1, uint16_t quantity, uint8_t value2);
// Guild transactions: at most 4 service items; a name of at most 31 characters and a tag of at most 5; the
// tabard's seven values in its record's order.
bool CharMsgSendTransactGuildService(uint32_t selection, uint8_t value, unsigned itemCount,
                                     const uint32_t* items);
bool CharMsgSendTransactGuildFaction(uint32_t value1, uint8_t value2, uint32_t value3);
// Both texts are needed, an empty one as an empty string and not as null. A text that is too long
// refuses the whole message and isn't shortened: a tag of 6 characters sends nothing.
bool CharMsgSendTransactGuildRegister(uint32_t value, const wchar* name, const wchar* tag);
// The sixth tabard value is 16 bits wide and the others 8. Shifting the arguments by one place
// would compile and cut a larger sixth value to a byte.
bool CharMsgSendTransactGuildTabard(uint32_t value, uint8_t tabard1, uint8_t tabard2, uint8_t tabard3,
                                    uint8_t tabard4, uint8_t tabard5, uint16_t tabard6, uint8_t tabard7);
// Vendors, traders and transactions: at most 16 items (and quantities) on each side.
bool CharMsgSendVendorOpen(uint32_t value);
bool CharMsgSendNpcDialogue(uint32_t value);
bool CharMsgSendHairStyle(uint32_t value);
// The form without quantities. CharMsgSendTransaction calls it when both quantity pointers are
// null, so a caller that may have quantities goes through that request instead.
bool CharMsgSendTransact(uint8_t service, uint32_t goldGiven, unsigned giveCount, const uint32_t* itemsGiven,
                         uint32_t goldReceived, unsigned receiveCount, const uint32_t* itemsReceived);
// The counts of items and quantities are checked against 16 separately and aren't compared. A
// direct caller keeps them equal on each side; CharMsgSendTransaction does this by passing one
// count for both.
bool CharMsgSendTransactQuantities(uint8_t service, uint32_t goldGiven, unsigned giveCount,
                                   const uint32_t* itemsGiven, unsigned giveQuantityCount,
                                   const uint8_t* quantitiesGiven, uint32_t goldReceived,
                                   unsigned receiveCount, const uint32_t* itemsReceived,
                                   unsigned receiveQuantityCount, const uint8_t* quantitiesReceived);
bool CharMsgSendTradeQuoteCancel(uint8_t service);
// The lists are bounded at 16 each, and a longer list refuses the whole request. The flag is
// passed on as it is given.
bool CharMsgSendTradeQuoteRequest(uint8_t service, uint8_t flag, uint32_t value1, unsigned itemCount1,
                                  const uint32_t* items1, uint32_t value2, unsigned itemCount2,
                                  const uint32_t* items2);
// The character: its secondary profession, preference flag and block (at most 256 bytes), account name (at
// most 121 characters), titles, equipment visibility, creation, votes (a name of at most 31 characters).
bool CharMsgSendSecondaryProfessionSet(uint32_t agent, uint8_t profession);
bool CharMsgSendPrefFlag(uint8_t value);
// The data is taken as bytes, so the size is in bytes whatever the pointer's type was. A block of
// 257 bytes is refused whole and isn't split over several messages.
bool CharMsgSendPrefs(unsigned bytes, const void* data);
bool CharMsgSendAccountNameSet(uint8_t value, const wchar* name);
// Removing the title is a separate message, CharMsgSendTitleClear, with no number at all.
bool CharMsgSendTitleSet(uint32_t title);
bool CharMsgSendTitleClear();
// Both arguments are full 32-bit words and go out as given; the sender doesn't check that the bits
// of set lie within mask.
bool CharMsgSendVisibilitySet(uint32_t set, uint32_t mask);
bool CharMsgSendCreateCommand(uint8_t value1, uint8_t value2);
// The vote byte follows the name in the message. A name of 32 characters or more sends nothing, so
// the caller gets false and no vote is cast.
bool CharMsgSendVote(const wchar* name, uint8_t vote);
// Described for the server; the client has no request that sends them. Texts of at most 31 characters.
bool CharMsgSendMsg24(uint32_t value);
bool CharMsgSendMsg42(uint32_t value);
// At most 4 values, as for CharMsgSendMsg58, which has the same arguments and layout under its own
// id.
bool CharMsgSendMsg55(uint32_t value, unsigned count, const uint32_t* values);
bool CharMsgSendMsg58(uint32_t value, unsigned count, const uint32_t* values);
// The five bytes stay in the order of the arguments; as they have one type, a swapped pair would
// go unnoticed by the compiler.
bool CharMsgSendMsg84(uint32_t value1, uint32_t value2, uint8_t byte1, uint8_t byte2, uint8_t byte3,
                      uint8_t byte4, uint8_t byte5);
bool CharMsgSendMsg97(const wchar* text);
// CharMsgSendMsg97 with a byte after the text.
bool CharMsgSendMsg98(const wchar* text, uint8_t value);

// ---- Requests that choose their message ----

// What the request operations hand over whole once they decided to send; each answers as a sender does.

// Keyboard walking's direction code (message 61) from the signs of the inputs (forward > 0, = 0, < 0 against
// side < 0, = 0, > 0): forward 2, 1, 3; none 7, 1, 8; back 5, 4, 6.
uint32_t CharMsgWalkCode(int forwardSign, int sideSign);
// Skill use: message 39 for a skill of type 14, else 70.
bool CharMsgSendSkillUseOfType(uint32_t skillType, uint32_t skill, uint32_t skillData, uint32_t target,
                               uint8_t call);
// A transaction: quantities (null: none for that side) go with their side's items, one per item. Without
// quantities on either side message 74; else 77, where the side without quantities sends 1 for each item.
bool CharMsgSendTransaction(uint8_t service, uint32_t goldGiven, unsigned giveCount,
                            const uint32_t* itemsGiven, const uint8_t* quantitiesGiven, uint32_t goldReceived,
                            unsigned receiveCount, const uint32_t* itemsReceived,
                            const uint8_t* quantitiesReceived);
// Exchanging two hot keys of agent's bar (skill 0: the hot key is empty): both occupied, message 94 with hot
// key 1's skill and data, then hot key 2's; one occupied, message 95 with its skill and data and the other
// hot key; both empty, nothing (false, no log line).
bool CharMsgSendSkillBarExchange(uint32_t agent, uint32_t hotKey1, uint32_t skill1, uint32_t skillData1,
                                 uint32_t hotKey2, uint32_t skill2, uint32_t skillData2);

// ---- Registration ----

// Adds the 86 send descriptions and the 203 receive rows to channel 0 (no owner). At the client start, before
// the channel's first connection; the channel's unregistration drops them with the other rows, and a second
// registration while they are there is fatal (the message layer's duplicate-id check). Until the character
// client receives them, each server message is logged once (Debug) per registration and ignored; every
// handler answers 1, so no character message ends the connection.
void CharMsgRegister();

// ---- Test seam ----

// The connection the senders use instead of the game connection (null: GcGetGameConn again). Tests and
// benchmarks only; the game thread.
void CharMsgTestSetConn(MsgConn* conn);
