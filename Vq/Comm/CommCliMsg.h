// CommCliMsg.h: the communication messages of the game protocol on channel 0: the wire description of the
// chat line the client sends (100) and of the forward request the game server sends (262), with the sizes the
// sender and the handler share with them.
#pragma once

#include "Net/Msg/Msg.h"

#include <cstdint>

// ---- Message ids ----

enum : uint32_t {
    COMM_CLI_CHAT_LINE = 100,
};
enum : uint32_t {
    COMM_SRV_FORWARD_TEXT = 262,
};
constexpr unsigned COMM_CLI_MSG_COUNT = 1;
constexpr unsigned COMM_SRV_MSG_COUNT = 1;

// ---- Field commands ----

constexpr uint32_t COMM_FIELD_DWORD = MsgFieldMake(MSG_FIELD_TYPE_DWORD, 0, 0); // `dword`
constexpr uint32_t COMM_FIELD_U32 = MsgFieldMake(MSG_FIELD_TYPE_INT, 0, 4);
// wstr[chars]: a length below chars, then the characters; chars in the record.
constexpr uint32_t CommFieldWstr(uint32_t chars) {
    return MsgFieldMake(MSG_FIELD_TYPE_WSTRING, 1, chars);
}

// The text field of message 100 in characters, with its terminator: a line goes out cut to 137 characters.
constexpr unsigned COMM_CHAT_LINE_CHARS = 138;

// Why: the descriptions live in the header so that the test game server decodes and encodes with exactly the
// client's tables. The record of each is its id, then every field at its maximum size in this order.

// What the client sends: the value that travels with the line, then the line.
inline constexpr uint32_t COMM_CLI_CHAT_LINE_CMDS[] = {COMM_CLI_CHAT_LINE, COMM_FIELD_DWORD,
                                                       CommFieldWstr(COMM_CHAT_LINE_CHARS)};
// What the game server sends: the sent-text slot to forward to the account server.
inline constexpr uint32_t COMM_SRV_FORWARD_TEXT_CMDS[] = {COMM_SRV_FORWARD_TEXT, COMM_FIELD_U32};

inline constexpr MsgSendDesc COMM_CLI_MSGS[COMM_CLI_MSG_COUNT] = {
    {COMM_CLI_CHAT_LINE_CMDS, sizeof(COMM_CLI_CHAT_LINE_CMDS) / sizeof(*COMM_CLI_CHAT_LINE_CMDS)},
};
inline constexpr MsgSendDesc COMM_SRV_MSGS[COMM_SRV_MSG_COUNT] = {
    {COMM_SRV_FORWARD_TEXT_CMDS, sizeof(COMM_SRV_FORWARD_TEXT_CMDS) / sizeof(*COMM_SRV_FORWARD_TEXT_CMDS)},
};
