// MissionCliMsg.h: the mission messages of the game protocol on channel 0: the wire descriptions of the 15
// the client sends (136 to 150) and of the 68 the game server sends (366 to 433), the row type the handler
// groups add to the receive table, and the receive table's groups.
#pragma once

#include "Net/Msg/Msg.h"

#include <cstdint>

// ---- Message ids ----

enum : uint32_t {
    // The ids run without a gap up to 150, because MISSION_CLI_MSGS lists the descriptions in this
    // order and its index is the id minus 136: 139 stands at index 3. An id added or dropped here
    // must change the table and MISSION_CLI_MSG_COUNT with it.
    MISSION_CLI_MANIFEST_DONE = 136,
    MISSION_CLI_READY_PVP = 137,
    MISSION_CLI_ACK = 138,
    MISSION_CLI_CHARACTER_CREATE = 139,
    MISSION_CLI_MAP_REFUSED = 140,
    MISSION_CLI_FEAT_REQUEST = 141,
    MISSION_CLI_OBSERVE_MATCH = 142,
    MISSION_CLI_OBSERVE_LIST = 143,
    MISSION_CLI_MAP_LOADED = 144,
    MISSION_CLI_READY = 145,
    MISSION_CLI_MANIFEST_MASK = 146,
    MISSION_CLI_MANIFEST_REQUEST = 147,
    MISSION_CLI_LANGUAGE_USE0 = 148,
    MISSION_CLI_LANGUAGE_USE1 = 149,
    MISSION_CLI_TOURN_REQUEST = 150,
};
// An unscoped enum over uint32_t, so an id converts by itself and can stand as the first word of a
// command array. The values have no gaps: a message's place in MISSION_SRV_MSGS is its id minus
// 366, so 402 is at index 36 and 433 at index 67.
enum : uint32_t {
    MISSION_SRV_PRIVILEGES = 366,
    MISSION_SRV_TOURN_BATCH_BEGIN = 367,
    MISSION_SRV_TOURN_BATCH_END = 368,
    MISSION_SRV_TOURN_ADD = 369,
    MISSION_SRV_TOURN_REMOVE = 370,
    MISSION_SRV_TOURN_CLEAR_STAGES = 371,
    MISSION_SRV_TOURN_REPLACE = 372,
    MISSION_SRV_TOURN_NOTE_ADD = 373,
    MISSION_SRV_TOURN_NOTE_REMOVE = 374,
    MISSION_SRV_TOURN_NOTE_UPDATE = 375,
    MISSION_SRV_TOURN_MATCH = 376,
    MISSION_SRV_TOURN_STAGE = 377,
    MISSION_SRV_NOTICE_END = 378,
    MISSION_SRV_NOTICE_SHOW = 379,
    MISSION_SRV_CHAPTER_MASKS = 380,
    MISSION_SRV_PLAYER_NAME = 381,
    MISSION_SRV_CLOCK_REMOVE = 382,
    MISSION_SRV_CLOCK_ELAPSED = 383,
    MISSION_SRV_CLOCK_CREATE = 384,
    MISSION_SRV_CLOCK_STOP = 385,
    MISSION_SRV_CLOCK_TEXT = 386,
    MISSION_SRV_CONFIG_INT = 387,
    MISSION_SRV_CONFIG_TEXT = 388,
    MISSION_SRV_CONFIG_VALUE = 389,
    MISSION_SRV_TAG_RELEASE = 390,
    MISSION_SRV_MATCH_VALUE = 391,
    MISSION_SRV_CHAR_SUMMARY = 392,
    MISSION_SRV_MAP_INFO_PVP = 393,
    MISSION_SRV_ACK_REQUEST = 394,
    MISSION_SRV_UI_097 = 395,
    MISSION_SRV_UI_099 = 396,
    MISSION_SRV_MSG_397 = 397,
    MISSION_SRV_MAP_READY = 398,
    MISSION_SRV_ENV_FADE = 399,
    MISSION_SRV_MATCH_NOTICE = 400,
    MISSION_SRV_ERROR_REDIRECT = 401,
    // 402 and 403 work as a pair: each 402 brings one entry of a feat list, and 403 marks that
    // list complete until another 402 arrives. MissionFeatList::complete keeps this state, so a
    // list with entries is not yet a finished one.
    MISSION_SRV_FEAT_LIST = 402,
    MISSION_SRV_FEAT_LIST_END = 403,
    MISSION_SRV_UI_09A = 404,
    MISSION_SRV_MAP_LOAD = 405,
    MISSION_SRV_MANIFEST_DATA = 406,
    MISSION_SRV_MANIFEST_START = 407,
    MISSION_SRV_MANIFEST_PHASE = 408,
    MISSION_SRV_MAP_INFO = 409,
    MISSION_SRV_SERVER_STATS = 410,
    MISSION_SRV_MUSIC_STATE = 411,
    MISSION_SRV_STATE_TEXT = 412,
    // Entries gather in the match state's observePending, in arrival order, until 414 closes the
    // batch. The current list in observeTable and observeEntries is kept apart from them, so a
    // half-received batch is not mixed into it.
    MISSION_SRV_OBSERVE_ENTRY = 413,
    MISSION_SRV_OBSERVE_END = 414,
    MISSION_SRV_MANIFEST_VERSIONS = 415,
    MISSION_SRV_BAR_CREATE = 416,
    MISSION_SRV_BAR_REMOVE = 417,
    MISSION_SRV_BAR_UPDATE = 418,
    MISSION_SRV_BAR_TEXTS = 419,
    MISSION_SRV_MAP_ENTER = 420,
    MISSION_SRV_REDIRECT = 421,
    MISSION_SRV_SCORE_SET = 422,
    MISSION_SRV_SCORE_REMOVE = 423,
    MISSION_SRV_SCORE_RESUME = 424,
    MISSION_SRV_SCORE_STOP = 425,
    MISSION_SRV_ENV_EFFECT = 426,
    MISSION_SRV_MATCH_SETTING = 427,
    MISSION_SRV_TEAM_ACCOUNT = 428,
    MISSION_SRV_TEAM_PARTY = 429,
    MISSION_SRV_TEAM_GUILD = 430,
    MISSION_SRV_NOTICE_APPEND = 431,
    MISSION_SRV_DISTRICT_INSTANCE = 432,
    MISSION_SRV_MISSION_NOTICE = 433,
};
// 150 - 136 + 1 = 15, both ends included.
constexpr unsigned MISSION_CLI_MSG_COUNT = 15;
// 433 - 366 + 1 = 68, both ends included. As the declared size of MISSION_SRV_MSGS it turns a
// surplus entry into a compile error, but a lacking one only leaves a zeroed description at the
// table's end.
constexpr unsigned MISSION_SRV_MSG_COUNT = 68;

// ---- Field commands ----

// The notation of the mission messages in the message layer's commands. Every integer decodes to one 32-bit
// word of the record.
constexpr uint32_t MISSION_FIELD_DWORD = MsgFieldMake(MSG_FIELD_TYPE_DWORD, 0, 0);   // `dword`
// Takes 8 bytes in the decoded record although it is one command, so a field's position in the
// command array is not its word position in the record once one of these comes before it.
constexpr uint32_t MISSION_FIELD_DWORD2 = MsgFieldMake(MSG_FIELD_TYPE_DWORD2, 0, 0); // two dwords, one field
// The last argument is the integer's width in bytes. It limits the value, not the room in the
// record: a U8 still fills a whole 32-bit word there, so handlers step 4 bytes per integer
// whichever of the three widths is used.
constexpr uint32_t MISSION_FIELD_U8 = MsgFieldMake(MSG_FIELD_TYPE_INT, 0, 1);
constexpr uint32_t MISSION_FIELD_U16 = MsgFieldMake(MSG_FIELD_TYPE_INT, 0, 2);
constexpr uint32_t MISSION_FIELD_U32 = MsgFieldMake(MSG_FIELD_TYPE_INT, 0, 4);
// Has no size of its own (its count is 0) and depends on the count field before it. The
// descriptions of 146, 392 and 406 each place it directly after MissionFieldBlob and at the very
// end.
constexpr uint32_t MISSION_FIELD_BLOB_DATA =
    MsgFieldMake(MSG_FIELD_TYPE_VAR_BLOB, 0, 0); // after a blob count
// bytes[N]: a fixed block, in place in the record.
constexpr uint32_t MissionFieldBytes(uint32_t bytes) {
    // The size goes into the bits from 8 upwards and the kind into the low byte: 16 bytes give 16
    // * 256 + 5 = 0x1005. No length travels in the command's record form, so reader and writer
    // must agree on the size through this table.
    return MsgFieldMake(MSG_FIELD_TYPE_BLOB, 0, bytes);
}
// wstr[chars]: a length below chars, then the characters; chars in the record.
constexpr uint32_t MissionFieldWstr(uint32_t chars) {
    // The limit counts characters, not bytes, and leaves one place for the terminator:
    // MissionFieldWstr(20) holds at most 19 characters and takes 40 bytes in the record. Its
    // command is 20 * 256 + 0x17 = 0x1417. The limits used below are all even, which keeps the
    // 32-bit words after a text on 4-byte boundaries, since MissionMatchRecordBytes adds no
    // padding.
    return MsgFieldMake(MSG_FIELD_TYPE_WSTRING, 1, chars);
}
// A uint16 byte count of at most bytes, then the bytes (MISSION_FIELD_BLOB_DATA); the count and room for all
// in the record.
constexpr uint32_t MissionFieldBlob(uint32_t bytes) {
    // Gives only the count and its upper limit; MISSION_FIELD_BLOB_DATA must be the next command
    // for the bytes themselves. For 1024 bytes the command is 1024 * 256 + 0x0B = 0x4000B.
    return MsgFieldMake(MSG_FIELD_TYPE_VAR_COUNT, 0, bytes);
}
// A struct array of at most count elements (the fields to the message's end): an 8-bit count, then the
// elements present.
constexpr uint32_t MissionFieldRepeat(uint32_t count) {
    // Everything listed after this command belongs to the element, so a field meant to appear once
    // has to stand before it, and a description can hold only one such array. The count takes one
    // word in the record ahead of the elements, which MissionMatchRepeatElements skips with its
    // last + 4.
    return MsgFieldMake(MSG_FIELD_TYPE_STRUCT, 0, count);
}
// Pins the packed values at compile time, so a change to the message layer's type numbers or bit
// layout stops the build here instead of silently changing every mission message. 0x204, for
// example, is width 2 in bits 8 and up with kind 4 in the low byte.
static_assert(MISSION_FIELD_U8 == 0x104 && MISSION_FIELD_U16 == 0x204 && MISSION_FIELD_U32 == 0x404 &&
                  MISSION_FIELD_DWORD == 0 && MISSION_FIELD_DWORD2 == 2,
              "integer fields");
// The same check for the kinds that carry a size. One sample of each is enough, since the size is
// only shifted by 8 bits: MissionFieldRepeat(8) is 8 * 256 + 0x0C = 0x80C.
static_assert(MissionFieldWstr(20) == 20 * 256 + 0x17 && MissionFieldBytes(16) == 16 * 256 + 0x05 &&
                  MissionFieldBlob(1024) == 1024 * 256 + 0x0B && MISSION_FIELD_BLOB_DATA == 0x06 &&
                  MissionFieldRepeat(8) == 8 * 256 + 0x0C,
              "counted fields");

// Sizes the handlers and senders share with the descriptions.
constexpr unsigned MISSION_NAME_CHARS = 20;         // player and party names
// The terminator is included, so the longest text has 121 characters; in a record each such text
// fills 244 bytes whatever its actual length. A new value here shifts the offset of every field
// that follows a text in 384, 416 and 422.
constexpr unsigned MISSION_TEXT_CHARS = 122;        // notices, bar and score texts
constexpr unsigned MISSION_CONFIG_NAME_CHARS = 128; // setting names of 387 to 389
constexpr unsigned MISSION_CONFIG_TEXT_CHARS = 256; // setting texts of 388
// Shared by 144, which sends an id, and 392, which receives one; both carry it as a raw fixed
// block and not as integers, so nothing widens its bytes in the record.
constexpr unsigned MISSION_ID_BYTES = 16;           // character and install ids
constexpr unsigned MISSION_TIME_BYTES = 8;          // server times of 405 and 420
// An upper limit, not the usual size: the count that arrives with 392 says how many of these bytes
// are filled.
constexpr unsigned MISSION_SUMMARY_BYTES = 1024;    // the character summary of 392
// Room for 112 * 8 = 896 bits. The count sent with 146 may be smaller.
constexpr unsigned MISSION_MASK_BYTES = 112;        // the mission mask of 146

// ---- Descriptions ----

// Why: the descriptions live in the header so that the test game server decodes and encodes with exactly the
// client's tables without linking the mission module. The record of each is its id, then every field at its
// maximum size in this order (the layer's decoded form).

// What the client sends.
inline constexpr uint32_t MISSION_CLI_MANIFEST_DONE_CMDS[] = {MISSION_CLI_MANIFEST_DONE};
// A message without fields: the array holds just the id, so its description has a count of 1,
// never 0.
inline constexpr uint32_t MISSION_CLI_READY_PVP_CMDS[] = {MISSION_CLI_READY_PVP};
inline constexpr uint32_t MISSION_CLI_ACK_CMDS[] = {MISSION_CLI_ACK};
// The decoded form takes 4 + 40 + 8 + 4 = 56 bytes: the id, a 20-character name, the fixed block
// and one word. Since the name always takes its full 40 bytes, the block starts at offset 44 for a
// short name as well.
inline constexpr uint32_t MISSION_CLI_CHARACTER_CREATE_CMDS[] = {MISSION_CLI_CHARACTER_CREATE,
                                                                 MissionFieldWstr(MISSION_NAME_CHARS),
                                                                 MissionFieldBytes(8), MISSION_FIELD_U32};
inline constexpr uint32_t MISSION_CLI_MAP_REFUSED_CMDS[] = {MISSION_CLI_MAP_REFUSED};
// The leading U16 and U8 recur in 402 and 403. MissionFeatList builds its key from an id and a
// subkey as (id << 16) | subkey, so id 5 with subkey 2 gives 0x00050002; values of these widths
// cannot run into each other in that key.
inline constexpr uint32_t MISSION_CLI_FEAT_REQUEST_CMDS[] = {MISSION_CLI_FEAT_REQUEST, MISSION_FIELD_U16,
                                                             MISSION_FIELD_U8};
inline constexpr uint32_t MISSION_CLI_OBSERVE_MATCH_CMDS[] = {MISSION_CLI_OBSERVE_MATCH, MISSION_FIELD_U32};
inline constexpr uint32_t MISSION_CLI_OBSERVE_LIST_CMDS[] = {MISSION_CLI_OBSERVE_LIST};
inline constexpr uint32_t MISSION_CLI_MAP_LOADED_CMDS[] = {MISSION_CLI_MAP_LOADED,
                                                           MissionFieldBytes(MISSION_ID_BYTES)};
inline constexpr uint32_t MISSION_CLI_READY_CMDS[] = {MISSION_CLI_READY, MISSION_FIELD_U8, MISSION_FIELD_U8};
// The variable bytes come last, after their count.
inline constexpr uint32_t MISSION_CLI_MANIFEST_MASK_CMDS[] = {
    MISSION_CLI_MANIFEST_MASK, MissionFieldBlob(MISSION_MASK_BYTES), MISSION_FIELD_BLOB_DATA};
inline constexpr uint32_t MISSION_CLI_MANIFEST_REQUEST_CMDS[] = {MISSION_CLI_MANIFEST_REQUEST,
                                                                 MISSION_FIELD_U16};
inline constexpr uint32_t MISSION_CLI_LANGUAGE_USE0_CMDS[] = {MISSION_CLI_LANGUAGE_USE0, MISSION_FIELD_U8};
inline constexpr uint32_t MISSION_CLI_LANGUAGE_USE1_CMDS[] = {MISSION_CLI_LANGUAGE_USE1, MISSION_FIELD_U8};
// The same U32, U16, U8 sequence opens 373 and 375 and makes up the whole of 377, so these records
// agree in their first 16 bytes apart from the id.
inline constexpr uint32_t MISSION_CLI_TOURN_REQUEST_CMDS[] = {MISSION_CLI_TOURN_REQUEST, MISSION_FIELD_U32,
                                                              MISSION_FIELD_U16, MISSION_FIELD_U8};

// What the game server sends.
inline constexpr uint32_t MISSION_SRV_PRIVILEGES_CMDS[] = {MISSION_SRV_PRIVILEGES, MISSION_FIELD_U8};
inline constexpr uint32_t MISSION_SRV_TOURN_BATCH_BEGIN_CMDS[] = {MISSION_SRV_TOURN_BATCH_BEGIN};
inline constexpr uint32_t MISSION_SRV_TOURN_BATCH_END_CMDS[] = {MISSION_SRV_TOURN_BATCH_END};
// One field list for 369 and 372, so that the added and the replacing record cannot drift apart.
// It has 23 integers, which makes the decoded record 4 + 23 * 4 = 96 bytes with the same offsets
// in both messages. The macro is undefined again after its second use to keep the name out of the
// files that include this header.
#define MISSION_TOURN_FIELDS                                                                                 \
    MISSION_FIELD_U32, MISSION_FIELD_U8, MISSION_FIELD_U32, MISSION_FIELD_U32, MISSION_FIELD_U32,            \
        MISSION_FIELD_U32, MISSION_FIELD_U32, MISSION_FIELD_U32, MISSION_FIELD_U8, MISSION_FIELD_U8,         \
        MISSION_FIELD_U8, MISSION_FIELD_U8, MISSION_FIELD_U8, MISSION_FIELD_U16, MISSION_FIELD_U16,          \
        MISSION_FIELD_U16, MISSION_FIELD_U16, MISSION_FIELD_U16, MISSION_FIELD_U32, MISSION_FIELD_U8,        \
        MISSION_FIELD_U8, MISSION_FIELD_U32, MISSION_FIELD_U8
inline constexpr uint32_t MISSION_SRV_TOURN_ADD_CMDS[] = {MISSION_SRV_TOURN_ADD, MISSION_TOURN_FIELDS};
// 370 and 371 have the same single U32, so only the id in the record's first word tells a removal
// from a clearing of stages.
inline constexpr uint32_t MISSION_SRV_TOURN_REMOVE_CMDS[] = {MISSION_SRV_TOURN_REMOVE, MISSION_FIELD_U32};
inline constexpr uint32_t MISSION_SRV_TOURN_CLEAR_STAGES_CMDS[] = {MISSION_SRV_TOURN_CLEAR_STAGES,
                                                                   MISSION_FIELD_U32};
inline constexpr uint32_t MISSION_SRV_TOURN_REPLACE_CMDS[] = {MISSION_SRV_TOURN_REPLACE,
                                                              MISSION_TOURN_FIELDS};
#undef MISSION_TOURN_FIELDS
// Laid out exactly like 375 below, though written out twice; a change to one has to be made in the
// other if they are to stay interchangeable. The text starts at offset 16, after the id and three
// words, and the whole record takes 144 bytes.
inline constexpr uint32_t MISSION_SRV_TOURN_NOTE_ADD_CMDS[] = {
    MISSION_SRV_TOURN_NOTE_ADD, MISSION_FIELD_U32, MISSION_FIELD_U16, MISSION_FIELD_U8, MissionFieldWstr(64)};
inline constexpr uint32_t MISSION_SRV_TOURN_NOTE_REMOVE_CMDS[] = {MISSION_SRV_TOURN_NOTE_REMOVE,
                                                                  MISSION_FIELD_U32, MISSION_FIELD_U16};
inline constexpr uint32_t MISSION_SRV_TOURN_NOTE_UPDATE_CMDS[] = {MISSION_SRV_TOURN_NOTE_UPDATE,
                                                                  MISSION_FIELD_U32, MISSION_FIELD_U16,
                                                                  MISSION_FIELD_U8, MissionFieldWstr(64)};
// The two texts stand near the front, so the later integers do not lie at their index times 4. The
// first U16 is at offset 4, the texts at 8 and 136, and the U16 after them at 136 + 12 = 148. With
// 18 integers in all, the record takes 216 bytes.
inline constexpr uint32_t MISSION_SRV_TOURN_MATCH_CMDS[] = {
    MISSION_SRV_TOURN_MATCH, MISSION_FIELD_U16, MissionFieldWstr(64), MissionFieldWstr(6), MISSION_FIELD_U16,
    MISSION_FIELD_U8,        MISSION_FIELD_U8,  MISSION_FIELD_U8,     MISSION_FIELD_U8,    MISSION_FIELD_U16,
    MISSION_FIELD_U16,       MISSION_FIELD_U8,  MISSION_FIELD_U8,     MISSION_FIELD_U8,    MISSION_FIELD_U8,
    MISSION_FIELD_U16,       MISSION_FIELD_U16, MISSION_FIELD_U32,    MISSION_FIELD_U32,   MISSION_FIELD_U32,
    MISSION_FIELD_U8};
inline constexpr uint32_t MISSION_SRV_TOURN_STAGE_CMDS[] = {MISSION_SRV_TOURN_STAGE, MISSION_FIELD_U32,
                                                            MISSION_FIELD_U16, MISSION_FIELD_U8};
inline constexpr uint32_t MISSION_SRV_NOTICE_END_CMDS[] = {MISSION_SRV_NOTICE_END, MISSION_FIELD_U8};
inline constexpr uint32_t MISSION_SRV_NOTICE_SHOW_CMDS[] = {MISSION_SRV_NOTICE_SHOW};
inline constexpr uint32_t MISSION_SRV_CHAPTER_MASKS_CMDS[] = {
    MISSION_SRV_CHAPTER_MASKS, MISSION_FIELD_U8, MISSION_FIELD_U8, MISSION_FIELD_U8, MISSION_FIELD_U8};
inline constexpr uint32_t MISSION_SRV_PLAYER_NAME_CMDS[] = {MISSION_SRV_PLAYER_NAME,
                                                            MissionFieldWstr(MISSION_NAME_CHARS)};
inline constexpr uint32_t MISSION_SRV_CLOCK_REMOVE_CMDS[] = {MISSION_SRV_CLOCK_REMOVE};
inline constexpr uint32_t MISSION_SRV_CLOCK_ELAPSED_CMDS[] = {MISSION_SRV_CLOCK_ELAPSED, MISSION_FIELD_U32};
// Its first two fields are the whole of 386, so text and U8 lie at offsets 4 and 248 in both
// records; the two U32 values follow at 252 and 256 here only.
inline constexpr uint32_t MISSION_SRV_CLOCK_CREATE_CMDS[] = {
    MISSION_SRV_CLOCK_CREATE, MissionFieldWstr(MISSION_TEXT_CHARS), MISSION_FIELD_U8, MISSION_FIELD_U32,
    MISSION_FIELD_U32};
inline constexpr uint32_t MISSION_SRV_CLOCK_STOP_CMDS[] = {MISSION_SRV_CLOCK_STOP, MISSION_FIELD_U32};
inline constexpr uint32_t MISSION_SRV_CLOCK_TEXT_CMDS[] = {
    MISSION_SRV_CLOCK_TEXT, MissionFieldWstr(MISSION_TEXT_CHARS), MISSION_FIELD_U8};
// 387 and 389 are decoded alike, a name of 128 characters and one U32 at offset 260. Only the id
// separates them, so a handler serving both would have to look at the first word.
inline constexpr uint32_t MISSION_SRV_CONFIG_INT_CMDS[] = {
    MISSION_SRV_CONFIG_INT, MissionFieldWstr(MISSION_CONFIG_NAME_CHARS), MISSION_FIELD_U32};
// The largest fixed texts of the protocol part: 4 + 256 + 512 = 772 bytes per record, with the
// setting's text at offset 260, where 387 and 389 hold their number.
inline constexpr uint32_t MISSION_SRV_CONFIG_TEXT_CMDS[] = {MISSION_SRV_CONFIG_TEXT,
                                                            MissionFieldWstr(MISSION_CONFIG_NAME_CHARS),
                                                            MissionFieldWstr(MISSION_CONFIG_TEXT_CHARS)};
inline constexpr uint32_t MISSION_SRV_CONFIG_VALUE_CMDS[] = {
    MISSION_SRV_CONFIG_VALUE, MissionFieldWstr(MISSION_CONFIG_NAME_CHARS), MISSION_FIELD_U32};
inline constexpr uint32_t MISSION_SRV_TAG_RELEASE_CMDS[] = {MISSION_SRV_TAG_RELEASE};
inline constexpr uint32_t MISSION_SRV_MATCH_VALUE_CMDS[] = {MISSION_SRV_MATCH_VALUE, MISSION_FIELD_U32};
// The blob comes last, so the fixed fields keep their offsets whatever its length: the id block at
// 4, the name at 20 and the U16 at 60.
inline constexpr uint32_t MISSION_SRV_CHAR_SUMMARY_CMDS[] = {
    MISSION_SRV_CHAR_SUMMARY, MissionFieldBytes(MISSION_ID_BYTES),     MissionFieldWstr(MISSION_NAME_CHARS),
    MISSION_FIELD_U16,        MissionFieldBlob(MISSION_SUMMARY_BYTES), MISSION_FIELD_BLOB_DATA};
inline constexpr uint32_t MISSION_SRV_MAP_INFO_PVP_CMDS[] = {MISSION_SRV_MAP_INFO_PVP};
inline constexpr uint32_t MISSION_SRV_ACK_REQUEST_CMDS[] = {MISSION_SRV_ACK_REQUEST};
inline constexpr uint32_t MISSION_SRV_UI_097_CMDS[] = {MISSION_SRV_UI_097, MISSION_FIELD_U32};
inline constexpr uint32_t MISSION_SRV_UI_099_CMDS[] = {MISSION_SRV_UI_099, MISSION_FIELD_U8};
inline constexpr uint32_t MISSION_SRV_MSG_397_CMDS[] = {MISSION_SRV_MSG_397, MISSION_FIELD_U16};
inline constexpr uint32_t MISSION_SRV_MAP_READY_CMDS[] = {MISSION_SRV_MAP_READY};
inline constexpr uint32_t MISSION_SRV_ENV_FADE_CMDS[] = {MISSION_SRV_ENV_FADE, MISSION_FIELD_U16,
                                                         MISSION_FIELD_U16, MISSION_FIELD_U32};
inline constexpr uint32_t MISSION_SRV_MATCH_NOTICE_CMDS[] = {MISSION_SRV_MATCH_NOTICE, MISSION_FIELD_U8,
                                                             MISSION_FIELD_U32};
inline constexpr uint32_t MISSION_SRV_ERROR_REDIRECT_CMDS[] = {MISSION_SRV_ERROR_REDIRECT, MISSION_FIELD_U16};
// The last command is the element, not a ninth field of the message: up to 8 names follow, each 40
// bytes. The fields ahead of the array take 20 bytes of integers and 128 of text, so with the id
// and the array's count word MissionMatchRepeatElements arrives at 4 + 148 + 4 = 156 for the first
// name, and the next is at 196.
inline constexpr uint32_t MISSION_SRV_FEAT_LIST_CMDS[] = {
    MISSION_SRV_FEAT_LIST, MISSION_FIELD_U16,     MISSION_FIELD_U8,
    MISSION_FIELD_U8,      MISSION_FIELD_U8,      MISSION_FIELD_U32,
    MissionFieldWstr(64),  MissionFieldRepeat(8), MissionFieldWstr(MISSION_NAME_CHARS)};
// Carries only the U16 and U8 that open 402, which is enough to find the list it completes. A list
// without entries can be reported this way too.
inline constexpr uint32_t MISSION_SRV_FEAT_LIST_END_CMDS[] = {MISSION_SRV_FEAT_LIST_END, MISSION_FIELD_U16,
                                                              MISSION_FIELD_U8};
inline constexpr uint32_t MISSION_SRV_UI_09A_CMDS[] = {MISSION_SRV_UI_09A, MISSION_FIELD_U8};
// The pair is a single command but two words, so the U16 behind it is at offset 16 and the closing
// time block at 28. Apart from that block, these fields reappear in the same order in 420.
inline constexpr uint32_t MISSION_SRV_MAP_LOAD_CMDS[] = {MISSION_SRV_MAP_LOAD,
                                                         MISSION_FIELD_U32,
                                                         MISSION_FIELD_DWORD2,
                                                         MISSION_FIELD_U16,
                                                         MISSION_FIELD_U8,
                                                         MISSION_FIELD_U8,
                                                         MissionFieldBytes(MISSION_TIME_BYTES)};
inline constexpr uint32_t MISSION_SRV_MANIFEST_DATA_CMDS[] = {
    MISSION_SRV_MANIFEST_DATA, MissionFieldBlob(1024), MISSION_FIELD_BLOB_DATA};
inline constexpr uint32_t MISSION_SRV_MANIFEST_START_CMDS[] = {MISSION_SRV_MANIFEST_START, MISSION_FIELD_U8,
                                                               MISSION_FIELD_U16, MISSION_FIELD_U32};
inline constexpr uint32_t MISSION_SRV_MANIFEST_PHASE_CMDS[] = {MISSION_SRV_MANIFEST_PHASE, MISSION_FIELD_U8};
// These six integers open 420 as well, at the same offsets 4 to 24. A change to their order or
// number must be carried over there to keep the two alike.
inline constexpr uint32_t MISSION_SRV_MAP_INFO_CMDS[] = {
    MISSION_SRV_MAP_INFO, MISSION_FIELD_DWORD, MISSION_FIELD_U16, MISSION_FIELD_U8,
    MISSION_FIELD_U32,    MISSION_FIELD_U8,    MISSION_FIELD_U8};
inline constexpr uint32_t MISSION_SRV_SERVER_STATS_CMDS[] = {MISSION_SRV_SERVER_STATS, MISSION_FIELD_U32,
                                                             MISSION_FIELD_U32};
inline constexpr uint32_t MISSION_SRV_MUSIC_STATE_CMDS[] = {MISSION_SRV_MUSIC_STATE, MISSION_FIELD_U16};
inline constexpr uint32_t MISSION_SRV_STATE_TEXT_CMDS[] = {MISSION_SRV_STATE_TEXT,
                                                           MissionFieldWstr(MISSION_TEXT_CHARS)};
// All commands behind MissionFieldRepeat(2) describe one of at most two elements: nine integers
// and a text of 48 characters, 36 + 96 = 132 bytes. Six integers precede the array, so the first
// element starts at 4 + 24 + 4 = 32 and the second at 164. The texts inside are the reason
// MissionCliMatchLocal.h has its own element helpers.
inline constexpr uint32_t MISSION_SRV_OBSERVE_ENTRY_CMDS[] = {
    MISSION_SRV_OBSERVE_ENTRY, MISSION_FIELD_U32, MISSION_FIELD_U16,     MISSION_FIELD_U16, MISSION_FIELD_U8,
    MISSION_FIELD_U8,          MISSION_FIELD_U8,  MissionFieldRepeat(2), MISSION_FIELD_U8,  MISSION_FIELD_U8,
    MISSION_FIELD_U8,          MISSION_FIELD_U8,  MISSION_FIELD_U8,      MISSION_FIELD_U8,  MISSION_FIELD_U8,
    MISSION_FIELD_U16,         MISSION_FIELD_U8,  MissionFieldWstr(48)};
inline constexpr uint32_t MISSION_SRV_OBSERVE_END_CMDS[] = {MISSION_SRV_OBSERVE_END};
// The array comes directly after the id, so the count is at offset 4 and the elements start at 8.
// Each element is two words, 8 bytes in the record, and holds integers only, unlike those of 402
// and 413.
inline constexpr uint32_t MISSION_SRV_MANIFEST_VERSIONS_CMDS[] = {
    MISSION_SRV_MANIFEST_VERSIONS, MissionFieldRepeat(16), MISSION_FIELD_U16, MISSION_FIELD_U32};
// Combines 418 and 419: the leading U8, the two texts of 419, then the remaining five integers of
// 418. The texts stand in the middle, so the integers after them start at offset 4 + 4 + 488 = 496
// here but at 8 in 418, and the two records cannot be read with one set of offsets.
inline constexpr uint32_t MISSION_SRV_BAR_CREATE_CMDS[] = {MISSION_SRV_BAR_CREATE,
                                                           MISSION_FIELD_U8,
                                                           MissionFieldWstr(MISSION_TEXT_CHARS),
                                                           MissionFieldWstr(MISSION_TEXT_CHARS),
                                                           MISSION_FIELD_U8,
                                                           MISSION_FIELD_U32,
                                                           MISSION_FIELD_U32,
                                                           MISSION_FIELD_U32,
                                                           MISSION_FIELD_U32};
inline constexpr uint32_t MISSION_SRV_BAR_REMOVE_CMDS[] = {MISSION_SRV_BAR_REMOVE, MISSION_FIELD_U8};
inline constexpr uint32_t MISSION_SRV_BAR_UPDATE_CMDS[] = {
    MISSION_SRV_BAR_UPDATE, MISSION_FIELD_U8,  MISSION_FIELD_U8, MISSION_FIELD_U32,
    MISSION_FIELD_U32,      MISSION_FIELD_U32, MISSION_FIELD_U32};
// Both texts come in one message, the first at offset 8 and the second at 252. There is no field
// that marks one as unchanged.
inline constexpr uint32_t MISSION_SRV_BAR_TEXTS_CMDS[] = {MISSION_SRV_BAR_TEXTS, MISSION_FIELD_U8,
                                                          MissionFieldWstr(MISSION_TEXT_CHARS),
                                                          MissionFieldWstr(MISSION_TEXT_CHARS)};
// Joins the fields of 409 and 405: the six integers of 409 first, then the five fields with which
// 405 begins, at offset 28 instead of 4. A name is inserted at 52, which puts the time block that
// also ends 405 at 92 and makes the record 100 bytes.
inline constexpr uint32_t MISSION_SRV_MAP_ENTER_CMDS[] = {MISSION_SRV_MAP_ENTER,
                                                          MISSION_FIELD_DWORD,
                                                          MISSION_FIELD_U16,
                                                          MISSION_FIELD_U8,
                                                          MISSION_FIELD_U32,
                                                          MISSION_FIELD_U8,
                                                          MISSION_FIELD_U8,
                                                          MISSION_FIELD_U32,
                                                          MISSION_FIELD_DWORD2,
                                                          MISSION_FIELD_U16,
                                                          MISSION_FIELD_U8,
                                                          MISSION_FIELD_U8,
                                                          MissionFieldWstr(MISSION_NAME_CHARS),
                                                          MissionFieldBytes(MISSION_TIME_BYTES)};
// The 24-byte block is copied in place, so the first integer lies at offset 28 and the record
// takes 4 + 24 + 5 * 4 = 48 bytes.
inline constexpr uint32_t MISSION_SRV_REDIRECT_CMDS[] = {
    MISSION_SRV_REDIRECT, MissionFieldBytes(24), MISSION_FIELD_U32, MISSION_FIELD_U8,
    MISSION_FIELD_U16,    MISSION_FIELD_U8,      MISSION_FIELD_U32};
// After the first U8, the fields have the order of MissionScoreEntry's members from flags to
// value4. The entry owns copies of its texts, while the record keeps both at full size: they lie
// at offsets 16 and 264, and the whole record takes 520 bytes.
inline constexpr uint32_t MISSION_SRV_SCORE_SET_CMDS[] = {MISSION_SRV_SCORE_SET,
                                                          MISSION_FIELD_U8,
                                                          MISSION_FIELD_U8,
                                                          MISSION_FIELD_U32,
                                                          MissionFieldWstr(MISSION_TEXT_CHARS),
                                                          MISSION_FIELD_U32,
                                                          MissionFieldWstr(MISSION_TEXT_CHARS),
                                                          MISSION_FIELD_U32,
                                                          MISSION_FIELD_U8,
                                                          MISSION_FIELD_U8};
inline constexpr uint32_t MISSION_SRV_SCORE_REMOVE_CMDS[] = {MISSION_SRV_SCORE_REMOVE, MISSION_FIELD_U8};
// 424 and 425 have the same shape, but MissionScoreEntry::time does not mean the same after them:
// a start tick while the entry runs, elapsed milliseconds once it is stopped. Code that reads the
// time has to know which state applies.
inline constexpr uint32_t MISSION_SRV_SCORE_RESUME_CMDS[] = {MISSION_SRV_SCORE_RESUME, MISSION_FIELD_U8,
                                                             MISSION_FIELD_U32};
inline constexpr uint32_t MISSION_SRV_SCORE_STOP_CMDS[] = {MISSION_SRV_SCORE_STOP, MISSION_FIELD_U8,
                                                           MISSION_FIELD_U32};
inline constexpr uint32_t MISSION_SRV_ENV_EFFECT_CMDS[] = {MISSION_SRV_ENV_EFFECT, MISSION_FIELD_U8};
inline constexpr uint32_t MISSION_SRV_MATCH_SETTING_CMDS[] = {MISSION_SRV_MATCH_SETTING, MISSION_FIELD_U32};
// 428, 429 and 430 all open with a U16, although their remaining fields differ. In the match state
// the details of 428 and 430 hang from a MissionTeamParty as separately owned records, so each can
// be absent while the party exists.
inline constexpr uint32_t MISSION_SRV_TEAM_ACCOUNT_CMDS[] = {MISSION_SRV_TEAM_ACCOUNT, MISSION_FIELD_U16,
                                                             MISSION_FIELD_U32, MISSION_FIELD_U32,
                                                             MissionFieldWstr(MISSION_NAME_CHARS)};
inline constexpr uint32_t MISSION_SRV_TEAM_PARTY_CMDS[] = {MISSION_SRV_TEAM_PARTY,
                                                           MISSION_FIELD_U16,
                                                           MISSION_FIELD_U32,
                                                           MISSION_FIELD_U8,
                                                           MISSION_FIELD_U8,
                                                           MISSION_FIELD_U8,
                                                           MissionFieldWstr(MISSION_NAME_CHARS)};
// Ten integers come before the two texts, which puts the texts at offsets 44 and 108. The last one
// has a limit of 6 with its terminator, whereas MissionGuildInfo::tag holds TEAM_TAG_CHARS, 5, so
// the size of the destination and not of this field must bound a copy.
inline constexpr uint32_t MISSION_SRV_TEAM_GUILD_CMDS[] = {
    MISSION_SRV_TEAM_GUILD, MISSION_FIELD_U16,    MISSION_FIELD_U8,   MISSION_FIELD_U8, MISSION_FIELD_U8,
    MISSION_FIELD_U8,       MISSION_FIELD_U8,     MISSION_FIELD_U16,  MISSION_FIELD_U8, MISSION_FIELD_U32,
    MISSION_FIELD_U32,      MissionFieldWstr(32), MissionFieldWstr(6)};
inline constexpr uint32_t MISSION_SRV_NOTICE_APPEND_CMDS[] = {MISSION_SRV_NOTICE_APPEND,
                                                              MissionFieldWstr(MISSION_TEXT_CHARS)};
inline constexpr uint32_t MISSION_SRV_DISTRICT_INSTANCE_CMDS[] = {MISSION_SRV_DISTRICT_INSTANCE,
                                                                  MISSION_FIELD_U32};
inline constexpr uint32_t MISSION_SRV_MISSION_NOTICE_CMDS[] = {MISSION_SRV_MISSION_NOTICE, MISSION_FIELD_U16,
                                                               MISSION_FIELD_U8, MISSION_FIELD_U32};

// The count is taken from the array's type, so the argument must be the array itself; a pointer
// would give a wrong number. It includes the id, so 139 with three fields yields 4.
#define MISSION_MSG_DESC(cmds)                                                                               \
    { cmds, sizeof(cmds) / sizeof(*cmds) }
// The send table: 136 to 150.
inline constexpr MsgSendDesc MISSION_CLI_MSGS[MISSION_CLI_MSG_COUNT] = {
    MISSION_MSG_DESC(MISSION_CLI_MANIFEST_DONE_CMDS), MISSION_MSG_DESC(MISSION_CLI_READY_PVP_CMDS),
    MISSION_MSG_DESC(MISSION_CLI_ACK_CMDS),           MISSION_MSG_DESC(MISSION_CLI_CHARACTER_CREATE_CMDS),
    MISSION_MSG_DESC(MISSION_CLI_MAP_REFUSED_CMDS),   MISSION_MSG_DESC(MISSION_CLI_FEAT_REQUEST_CMDS),
    MISSION_MSG_DESC(MISSION_CLI_OBSERVE_MATCH_CMDS), MISSION_MSG_DESC(MISSION_CLI_OBSERVE_LIST_CMDS),
    MISSION_MSG_DESC(MISSION_CLI_MAP_LOADED_CMDS),    MISSION_MSG_DESC(MISSION_CLI_READY_CMDS),
    MISSION_MSG_DESC(MISSION_CLI_MANIFEST_MASK_CMDS), MISSION_MSG_DESC(MISSION_CLI_MANIFEST_REQUEST_CMDS),
    MISSION_MSG_DESC(MISSION_CLI_LANGUAGE_USE0_CMDS), MISSION_MSG_DESC(MISSION_CLI_LANGUAGE_USE1_CMDS),
    MISSION_MSG_DESC(MISSION_CLI_TOURN_REQUEST_CMDS),
};
// The receive table's descriptions: 366 to 433, ascending.
inline constexpr MsgSendDesc MISSION_SRV_MSGS[MISSION_SRV_MSG_COUNT] = {
    MISSION_MSG_DESC(MISSION_SRV_PRIVILEGES_CMDS),
    MISSION_MSG_DESC(MISSION_SRV_TOURN_BATCH_BEGIN_CMDS),
    MISSION_MSG_DESC(MISSION_SRV_TOURN_BATCH_END_CMDS),
    MISSION_MSG_DESC(MISSION_SRV_TOURN_ADD_CMDS),
    MISSION_MSG_DESC(MISSION_SRV_TOURN_REMOVE_CMDS),
    MISSION_MSG_DESC(MISSION_SRV_TOURN_CLEAR_STAGES_CMDS),
    MISSION_MSG_DESC(MISSION_SRV_TOURN_REPLACE_CMDS),
    MISSION_MSG_DESC(MISSION_SRV_TOURN_NOTE_ADD_CMDS),
    MISSION_MSG_DESC(MISSION_SRV_TOURN_NOTE_REMOVE_CMDS),
    MISSION_MSG_DESC(MISSION_SRV_TOURN_NOTE_UPDATE_CMDS),
    MISSION_MSG_DESC(MISSION_SRV_TOURN_MATCH_CMDS),
    MISSION_MSG_DESC(MISSION_SRV_TOURN_STAGE_CMDS),
    MISSION_MSG_DESC(MISSION_SRV_NOTICE_END_CMDS),
    MISSION_MSG_DESC(MISSION_SRV_NOTICE_SHOW_CMDS),
    MISSION_MSG_DESC(MISSION_SRV_CHAPTER_MASKS_CMDS),
    MISSION_MSG_DESC(MISSION_SRV_PLAYER_NAME_CMDS),
    MISSION_MSG_DESC(MISSION_SRV_CLOCK_REMOVE_CMDS),
    MISSION_MSG_DESC(MISSION_SRV_CLOCK_ELAPSED_CMDS),
    MISSION_MSG_DESC(MISSION_SRV_CLOCK_CREATE_CMDS),
    MISSION_MSG_DESC(MISSION_SRV_CLOCK_STOP_CMDS),
    MISSION_MSG_DESC(MISSION_SRV_CLOCK_TEXT_CMDS),
    MISSION_MSG_DESC(MISSION_SRV_CONFIG_INT_CMDS),
    MISSION_MSG_DESC(MISSION_SRV_CONFIG_TEXT_CMDS),
    MISSION_MSG_DESC(MISSION_SRV_CONFIG_VALUE_CMDS),
    MISSION_MSG_DESC(MISSION_SRV_TAG_RELEASE_CMDS),
    MISSION_MSG_DESC(MISSION_SRV_MATCH_VALUE_CMDS),
    MISSION_MSG_DESC(MISSION_SRV_CHAR_SUMMARY_CMDS),
    MISSION_MSG_DESC(MISSION_SRV_MAP_INFO_PVP_CMDS),
    MISSION_MSG_DESC(MISSION_SRV_ACK_REQUEST_CMDS),
    MISSION_MSG_DESC(MISSION_SRV_UI_097_CMDS),
    MISSION_MSG_DESC(MISSION_SRV_UI_099_CMDS),
    MISSION_MSG_DESC(MISSION_SRV_MSG_397_CMDS),
    MISSION_MSG_DESC(MISSION_SRV_MAP_READY_CMDS),
    MISSION_MSG_DESC(MISSION_SRV_ENV_FADE_CMDS),
    MISSION_MSG_DESC(MISSION_SRV_MATCH_NOTICE_CMDS),
    MISSION_MSG_DESC(MISSION_SRV_ERROR_REDIRECT_CMDS),
    MISSION_MSG_DESC(MISSION_SRV_FEAT_LIST_CMDS),
    MISSION_MSG_DESC(MISSION_SRV_FEAT_LIST_END_CMDS),
    MISSION_MSG_DESC(MISSION_SRV_UI_09A_CMDS),
    MISSION_MSG_DESC(MISSION_SRV_MAP_LOAD_CMDS),
    MISSION_MSG_DESC(MISSION_SRV_MANIFEST_DATA_CMDS),
    MISSION_MSG_DESC(MISSION_SRV_MANIFEST_START_CMDS),
    MISSION_MSG_DESC(MISSION_SRV_MANIFEST_PHASE_CMDS),
    MISSION_MSG_DESC(MISSION_SRV_MAP_INFO_CMDS),
    MISSION_MSG_DESC(MISSION_SRV_SERVER_STATS_CMDS),
    MISSION_MSG_DESC(MISSION_SRV_MUSIC_STATE_CMDS),
    MISSION_MSG_DESC(MISSION_SRV_STATE_TEXT_CMDS),
    MISSION_MSG_DESC(MISSION_SRV_OBSERVE_ENTRY_CMDS),
    MISSION_MSG_DESC(MISSION_SRV_OBSERVE_END_CMDS),
    MISSION_MSG_DESC(MISSION_SRV_MANIFEST_VERSIONS_CMDS),
    MISSION_MSG_DESC(MISSION_SRV_BAR_CREATE_CMDS),
    MISSION_MSG_DESC(MISSION_SRV_BAR_REMOVE_CMDS),
    MISSION_MSG_DESC(MISSION_SRV_BAR_UPDATE_CMDS),
    MISSION_MSG_DESC(MISSION_SRV_BAR_TEXTS_CMDS),
    MISSION_MSG_DESC(MISSION_SRV_MAP_ENTER_CMDS),
    MISSION_MSG_DESC(MISSION_SRV_REDIRECT_CMDS),
    MISSION_MSG_DESC(MISSION_SRV_SCORE_SET_CMDS),
    MISSION_MSG_DESC(MISSION_SRV_SCORE_REMOVE_CMDS),
    MISSION_MSG_DESC(MISSION_SRV_SCORE_RESUME_CMDS),
    MISSION_MSG_DESC(MISSION_SRV_SCORE_STOP_CMDS),
    MISSION_MSG_DESC(MISSION_SRV_ENV_EFFECT_CMDS),
    MISSION_MSG_DESC(MISSION_SRV_MATCH_SETTING_CMDS),
    MISSION_MSG_DESC(MISSION_SRV_TEAM_ACCOUNT_CMDS),
    MISSION_MSG_DESC(MISSION_SRV_TEAM_PARTY_CMDS),
    MISSION_MSG_DESC(MISSION_SRV_TEAM_GUILD_CMDS),
    MISSION_MSG_DESC(MISSION_SRV_NOTICE_APPEND_CMDS),
    MISSION_MSG_DESC(MISSION_SRV_DISTRICT_INSTANCE_CMDS),
    MISSION_MSG_DESC(MISSION_SRV_MISSION_NOTICE_CMDS),
};
#undef MISSION_MSG_DESC

// ---- Receive rows ----

// A handler of the receive table and the server message it serves. Every handler answers 1, so no mission
// message ends the connection.
struct MissionRecvRow {
    // Has to be the id that also opens the matching description, since the row itself does not say
    // how the message is laid out.
    uint32_t id;
    // Receives the decoded record, which starts with the id word, so the first field is 4 bytes
    // in.
    FMsgHandler handler;
};
// Each group's rows; every server id has exactly one row in exactly one group, and
// MissionCliRegisterMessages (Vq/Mission/MissionCli.h) assembles them:
// - MISSION_RECV_MAP: the map state and the server's settings (MissionCliMap.cpp, MissionCliConfig.cpp);
// - MISSION_RECV_MATCH: teams and scores, observable matches, feat lists and progress bars
//   (MissionCliMatch.h);
// - MISSION_RECV_TOURN: the tournament schedule (MissionCliTourn.h);
// - MISSION_RECV_CLOCK and MISSION_RECV_NOTICE: the mission clock, the notices, the environment's effects and
//   the values passed on to the interface (MissionCliClock.h);
// - MISSION_RECV_TRAVEL: the redirects 401 and 421 (MissionCliTravel.h);
// - MISSION_RECV_MANIFEST: the content downloads 398, 406-408 and 415 (MissionCliManifest.h).
extern const MissionRecvRow MISSION_RECV_MAP[];
// The arrays are declared without a size, so sizeof cannot be used on them outside their defining
// files; each group therefore publishes its count. The extern matters as well: a const object at
// namespace scope is otherwise private to its file, and the definition needs this declaration in
// view or an extern of its own to be linkable.
extern const unsigned MISSION_RECV_MAP_COUNT;
extern const MissionRecvRow MISSION_RECV_MATCH[];
extern const unsigned MISSION_RECV_MATCH_COUNT;
extern const MissionRecvRow MISSION_RECV_TOURN[];
extern const unsigned MISSION_RECV_TOURN_COUNT;
extern const MissionRecvRow MISSION_RECV_CLOCK[];
extern const unsigned MISSION_RECV_CLOCK_COUNT;
extern const MissionRecvRow MISSION_RECV_NOTICE[];
extern const unsigned MISSION_RECV_NOTICE_COUNT;
extern const MissionRecvRow MISSION_RECV_TRAVEL[];
extern const unsigned MISSION_RECV_TRAVEL_COUNT;
extern const MissionRecvRow MISSION_RECV_MANIFEST[];
extern const unsigned MISSION_RECV_MANIFEST_COUNT;

// ---- Test seam ----

// The connection the module's senders use instead of the game connection (null: GcGetGameConn again). Tests
// and benchmarks only; the game thread.
void MissionCliMsgTestSetConn(MsgConn* conn);
