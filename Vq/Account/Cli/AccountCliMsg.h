// AccountCliMsg.h: the account messages of the game protocol on channel 0: the wire descriptions of the 15
// the game server sends (15 to 29). The account module sends nothing on the game connection.
#pragma once

#include "Net/Msg/Msg.h"

#include <cstdint>

// ---- Message ids ----

enum : uint32_t {
    ACCOUNT_SRV_COUNTER = 15,        // uint16 counter id, uint16 total, uint16 used
    ACCOUNT_SRV_FLAG_CLEAR = 16,     // uint8 flag bit
    ACCOUNT_SRV_UNLOCK_REMOVE = 17,  // uint16 unlock index
    ACCOUNT_SRV_SKILL_CLEAR = 18,    // uint16 skill
    ACCOUNT_SRV_TIMER_REMOVE = 19,   // uint8 timer type
    ACCOUNT_SRV_TIMER_START = 20,    // uint8 timer type, uint32 duration, uint32 second duration
    ACCOUNT_SRV_TIMER_SHORTEN = 21,  // uint8 timer type, uint32 new duration
    ACCOUNT_SRV_TEXT = 22,           // wstr[122] text
    ACCOUNT_SRV_FLAG_SET = 23,       // uint8 flag bit, uint8 value, uint32 value, uint32 value, uint8 silent
    ACCOUNT_SRV_FLAGS = 24,          // uint16 count, count x uint32 (at most 8)
    ACCOUNT_SRV_UNLOCK_ADD = 25,     // uint16 unlock index, uint8 silent, uint8 count, count x uint32 (<= 64)
    ACCOUNT_SRV_UNLOCK_PENDING = 26, // uint16 unlock index, uint8 count, count x uint32 (at most 64)
    ACCOUNT_SRV_UNLOCK_COMMIT = 27,  // -
    ACCOUNT_SRV_SKILL_SET = 28,      // uint16 skill, uint8 silent
    ACCOUNT_SRV_SKILLS = 29,         // uint16 count, count x uint32 (at most 128)
};
constexpr unsigned ACCOUNT_CLI_MSG_COUNT = 0;
constexpr unsigned ACCOUNT_SRV_MSG_COUNT = 15;

// Sizes the handlers share with the descriptions.
constexpr unsigned ACCOUNT_TEXT_CHARS = 122;      // the text of 22, terminator included
constexpr unsigned ACCOUNT_FLAG_WORDS_MAX = 8;    // words of 24
constexpr unsigned ACCOUNT_UNLOCK_WORDS_MAX = 64; // data words of 25 and 26
constexpr unsigned ACCOUNT_SKILL_WORDS_MAX = 128; // words of 29

// ---- Field commands ----

constexpr uint32_t ACCOUNT_FIELD_U8 = MsgFieldMake(MSG_FIELD_TYPE_INT, 0, 1);
constexpr uint32_t ACCOUNT_FIELD_U16 = MsgFieldMake(MSG_FIELD_TYPE_INT, 0, 2);
constexpr uint32_t ACCOUNT_FIELD_U32 = MsgFieldMake(MSG_FIELD_TYPE_INT, 0, 4);
constexpr uint32_t ACCOUNT_FIELD_LIST_DATA =
    MsgFieldMake(MSG_FIELD_TYPE_VAR_BLOB, 0, 0); // after a list count
// wstr[chars]: a length below chars, then the characters; chars in the record.
constexpr uint32_t AccountFieldWstr(uint32_t chars) {
    return MsgFieldMake(MSG_FIELD_TYPE_WSTRING, 1, chars);
}
// uint32[<=count]: a 16-bit count, then the values (ACCOUNT_FIELD_LIST_DATA); the count and room for all in
// the record.
constexpr uint32_t AccountFieldU32List(uint32_t count) {
    return MsgFieldMake(MSG_FIELD_TYPE_VAR_COUNT, 2, count);
}
// A struct array of at most count elements (the fields to the message's end): an 8-bit count, then the
// elements present.
constexpr uint32_t AccountFieldRepeat(uint32_t count) {
    return MsgFieldMake(MSG_FIELD_TYPE_STRUCT, 0, count);
}
static_assert(ACCOUNT_FIELD_U8 == 0x104 && ACCOUNT_FIELD_U16 == 0x204 && ACCOUNT_FIELD_U32 == 0x404,
              "integer fields");
static_assert(AccountFieldWstr(122) == 122 * 256 + 0x17 && AccountFieldU32List(8) == 8 * 256 + 0x2B &&
                  ACCOUNT_FIELD_LIST_DATA == 0x06 && AccountFieldRepeat(64) == 64 * 256 + 0x0C,
              "counted fields");

// ---- Descriptions ----

// Why: the descriptions live in the header so that the test game server encodes with exactly the client's
// tables without linking the account module. The record of each is its id, then every field widened to 32
// bits (a text in its block of ACCOUNT_TEXT_CHARS characters, a list as its count and room for its maximum).

inline constexpr uint32_t ACCOUNT_SRV_COUNTER_CMDS[] = {ACCOUNT_SRV_COUNTER, ACCOUNT_FIELD_U16,
                                                        ACCOUNT_FIELD_U16, ACCOUNT_FIELD_U16};
inline constexpr uint32_t ACCOUNT_SRV_FLAG_CLEAR_CMDS[] = {ACCOUNT_SRV_FLAG_CLEAR, ACCOUNT_FIELD_U8};
inline constexpr uint32_t ACCOUNT_SRV_UNLOCK_REMOVE_CMDS[] = {ACCOUNT_SRV_UNLOCK_REMOVE, ACCOUNT_FIELD_U16};
inline constexpr uint32_t ACCOUNT_SRV_SKILL_CLEAR_CMDS[] = {ACCOUNT_SRV_SKILL_CLEAR, ACCOUNT_FIELD_U16};
inline constexpr uint32_t ACCOUNT_SRV_TIMER_REMOVE_CMDS[] = {ACCOUNT_SRV_TIMER_REMOVE, ACCOUNT_FIELD_U8};
inline constexpr uint32_t ACCOUNT_SRV_TIMER_START_CMDS[] = {ACCOUNT_SRV_TIMER_START, ACCOUNT_FIELD_U8,
                                                            ACCOUNT_FIELD_U32, ACCOUNT_FIELD_U32};
inline constexpr uint32_t ACCOUNT_SRV_TIMER_SHORTEN_CMDS[] = {ACCOUNT_SRV_TIMER_SHORTEN, ACCOUNT_FIELD_U8,
                                                              ACCOUNT_FIELD_U32};
inline constexpr uint32_t ACCOUNT_SRV_TEXT_CMDS[] = {ACCOUNT_SRV_TEXT, AccountFieldWstr(ACCOUNT_TEXT_CHARS)};
inline constexpr uint32_t ACCOUNT_SRV_FLAG_SET_CMDS[] = {ACCOUNT_SRV_FLAG_SET, ACCOUNT_FIELD_U8,
                                                         ACCOUNT_FIELD_U8,     ACCOUNT_FIELD_U32,
                                                         ACCOUNT_FIELD_U32,    ACCOUNT_FIELD_U8};
inline constexpr uint32_t ACCOUNT_SRV_FLAGS_CMDS[] = {
    ACCOUNT_SRV_FLAGS, AccountFieldU32List(ACCOUNT_FLAG_WORDS_MAX), ACCOUNT_FIELD_LIST_DATA};
inline constexpr uint32_t ACCOUNT_SRV_UNLOCK_ADD_CMDS[] = {
    ACCOUNT_SRV_UNLOCK_ADD, ACCOUNT_FIELD_U16, ACCOUNT_FIELD_U8, AccountFieldRepeat(ACCOUNT_UNLOCK_WORDS_MAX),
    ACCOUNT_FIELD_U32};
inline constexpr uint32_t ACCOUNT_SRV_UNLOCK_PENDING_CMDS[] = {ACCOUNT_SRV_UNLOCK_PENDING, ACCOUNT_FIELD_U16,
                                                               AccountFieldRepeat(ACCOUNT_UNLOCK_WORDS_MAX),
                                                               ACCOUNT_FIELD_U32};
inline constexpr uint32_t ACCOUNT_SRV_UNLOCK_COMMIT_CMDS[] = {ACCOUNT_SRV_UNLOCK_COMMIT};
inline constexpr uint32_t ACCOUNT_SRV_SKILL_SET_CMDS[] = {ACCOUNT_SRV_SKILL_SET, ACCOUNT_FIELD_U16,
                                                          ACCOUNT_FIELD_U8};
inline constexpr uint32_t ACCOUNT_SRV_SKILLS_CMDS[] = {
    ACCOUNT_SRV_SKILLS, AccountFieldU32List(ACCOUNT_SKILL_WORDS_MAX), ACCOUNT_FIELD_LIST_DATA};

#define ACCOUNT_MSG_DESC(cmds)                                                                               \
    { cmds, sizeof(cmds) / sizeof(*cmds) }
// The send table: none (a null table of ACCOUNT_CLI_MSG_COUNT rows, as the channel registration takes it).
inline constexpr const MsgSendDesc* ACCOUNT_CLI_MSGS = nullptr;
// The receive table's descriptions: 15 to 29, ascending.
inline constexpr MsgSendDesc ACCOUNT_SRV_MSGS[ACCOUNT_SRV_MSG_COUNT] = {
    ACCOUNT_MSG_DESC(ACCOUNT_SRV_COUNTER_CMDS),       ACCOUNT_MSG_DESC(ACCOUNT_SRV_FLAG_CLEAR_CMDS),
    ACCOUNT_MSG_DESC(ACCOUNT_SRV_UNLOCK_REMOVE_CMDS), ACCOUNT_MSG_DESC(ACCOUNT_SRV_SKILL_CLEAR_CMDS),
    ACCOUNT_MSG_DESC(ACCOUNT_SRV_TIMER_REMOVE_CMDS),  ACCOUNT_MSG_DESC(ACCOUNT_SRV_TIMER_START_CMDS),
    ACCOUNT_MSG_DESC(ACCOUNT_SRV_TIMER_SHORTEN_CMDS), ACCOUNT_MSG_DESC(ACCOUNT_SRV_TEXT_CMDS),
    ACCOUNT_MSG_DESC(ACCOUNT_SRV_FLAG_SET_CMDS),      ACCOUNT_MSG_DESC(ACCOUNT_SRV_FLAGS_CMDS),
    ACCOUNT_MSG_DESC(ACCOUNT_SRV_UNLOCK_ADD_CMDS),    ACCOUNT_MSG_DESC(ACCOUNT_SRV_UNLOCK_PENDING_CMDS),
    ACCOUNT_MSG_DESC(ACCOUNT_SRV_UNLOCK_COMMIT_CMDS), ACCOUNT_MSG_DESC(ACCOUNT_SRV_SKILL_SET_CMDS),
    ACCOUNT_MSG_DESC(ACCOUNT_SRV_SKILLS_CMDS),
};
#undef ACCOUNT_MSG_DESC
