// TradeCliMsg.h: the trade messages of the game protocol on channel 0: the wire descriptions of the 8 the
// client sends (0 to 7) and of the 10 the game server sends (0 to 9).
#pragma once

#include "Net/Msg/Msg.h"

#include <cstdint>

// ---- Message ids ----

enum : uint32_t {
    TRADE_CLI_ACK = 0,         // {uint32 id}: the session the server opened is acknowledged
    TRADE_CLI_CANCEL = 1,      // {}
    TRADE_CLI_ADD_ITEM = 2,    // {uint32 item, uint8 quantity}
    TRADE_CLI_SUBMIT = 3,      // {uint32 gold}
    TRADE_CLI_UNACCEPT = 4,    // {}
    TRADE_CLI_REMOVE_ITEM = 5, // {uint32 item, uint8 quantity}
    TRADE_CLI_MODIFY = 6,      // {}
    TRADE_CLI_ACCEPT = 7,      // {}
};
enum : uint32_t {
    TRADE_SRV_OPEN = 0,            // uint32 id: a session opens; acknowledged at once with TRADE_CLI_ACK
    TRADE_SRV_RESULT = 1,          // uint8 code: the result of the pending request
    TRADE_SRV_STATUS = 2,          // uint8 status, uint32 value
    TRADE_SRV_PARTNER_GOLD = 3,    // uint32 gold
    TRADE_SRV_PARTNER_ITEM = 4,    // uint32 item, uint8 quantity
    TRADE_SRV_OPENED = 5,          // uint32 id: a session opens; nothing is sent back
    TRADE_SRV_MSG_6 = 6,           // -
    TRADE_SRV_PARTNER_CHANGED = 7, // -: the partner offer is emptied and the acceptance withdrawn
    TRADE_SRV_PARTNER_CLEAR = 8,   // -: the partner offer is emptied
    TRADE_SRV_CANCELLED = 9,       // -
};
constexpr unsigned TRADE_CLI_MSG_COUNT = 8;
constexpr unsigned TRADE_SRV_MSG_COUNT = 10;

// ---- Field commands ----

constexpr uint32_t TRADE_FIELD_U8 = MsgFieldMake(MSG_FIELD_TYPE_INT, 0, 1);
constexpr uint32_t TRADE_FIELD_U32 = MsgFieldMake(MSG_FIELD_TYPE_INT, 0, 4);

// Why: the descriptions live in the header so that the test game server decodes and encodes with exactly the
// client's tables. The record of each is its id, then every field widened to 32 bits in this order.

// What the client sends.
inline constexpr uint32_t TRADE_CLI_ACK_CMDS[] = {TRADE_CLI_ACK, TRADE_FIELD_U32};
inline constexpr uint32_t TRADE_CLI_CANCEL_CMDS[] = {TRADE_CLI_CANCEL};
inline constexpr uint32_t TRADE_CLI_ADD_ITEM_CMDS[] = {TRADE_CLI_ADD_ITEM, TRADE_FIELD_U32, TRADE_FIELD_U8};
inline constexpr uint32_t TRADE_CLI_SUBMIT_CMDS[] = {TRADE_CLI_SUBMIT, TRADE_FIELD_U32};
inline constexpr uint32_t TRADE_CLI_UNACCEPT_CMDS[] = {TRADE_CLI_UNACCEPT};
inline constexpr uint32_t TRADE_CLI_REMOVE_ITEM_CMDS[] = {TRADE_CLI_REMOVE_ITEM, TRADE_FIELD_U32,
                                                          TRADE_FIELD_U8};
inline constexpr uint32_t TRADE_CLI_MODIFY_CMDS[] = {TRADE_CLI_MODIFY};
inline constexpr uint32_t TRADE_CLI_ACCEPT_CMDS[] = {TRADE_CLI_ACCEPT};

// What the game server sends.
inline constexpr uint32_t TRADE_SRV_OPEN_CMDS[] = {TRADE_SRV_OPEN, TRADE_FIELD_U32};
inline constexpr uint32_t TRADE_SRV_RESULT_CMDS[] = {TRADE_SRV_RESULT, TRADE_FIELD_U8};
inline constexpr uint32_t TRADE_SRV_STATUS_CMDS[] = {TRADE_SRV_STATUS, TRADE_FIELD_U8, TRADE_FIELD_U32};
inline constexpr uint32_t TRADE_SRV_PARTNER_GOLD_CMDS[] = {TRADE_SRV_PARTNER_GOLD, TRADE_FIELD_U32};
inline constexpr uint32_t TRADE_SRV_PARTNER_ITEM_CMDS[] = {TRADE_SRV_PARTNER_ITEM, TRADE_FIELD_U32,
                                                           TRADE_FIELD_U8};
inline constexpr uint32_t TRADE_SRV_OPENED_CMDS[] = {TRADE_SRV_OPENED, TRADE_FIELD_U32};
inline constexpr uint32_t TRADE_SRV_MSG_6_CMDS[] = {TRADE_SRV_MSG_6};
inline constexpr uint32_t TRADE_SRV_PARTNER_CHANGED_CMDS[] = {TRADE_SRV_PARTNER_CHANGED};
inline constexpr uint32_t TRADE_SRV_PARTNER_CLEAR_CMDS[] = {TRADE_SRV_PARTNER_CLEAR};
inline constexpr uint32_t TRADE_SRV_CANCELLED_CMDS[] = {TRADE_SRV_CANCELLED};

#define TRADE_MSG_DESC(cmds)                                                                                 \
    { cmds, sizeof(cmds) / sizeof(*cmds) }
// The send table: 0 to 7, ascending.
inline constexpr MsgSendDesc TRADE_CLI_MSGS[TRADE_CLI_MSG_COUNT] = {
    TRADE_MSG_DESC(TRADE_CLI_ACK_CMDS),      TRADE_MSG_DESC(TRADE_CLI_CANCEL_CMDS),
    TRADE_MSG_DESC(TRADE_CLI_ADD_ITEM_CMDS), TRADE_MSG_DESC(TRADE_CLI_SUBMIT_CMDS),
    TRADE_MSG_DESC(TRADE_CLI_UNACCEPT_CMDS), TRADE_MSG_DESC(TRADE_CLI_REMOVE_ITEM_CMDS),
    TRADE_MSG_DESC(TRADE_CLI_MODIFY_CMDS),   TRADE_MSG_DESC(TRADE_CLI_ACCEPT_CMDS),
};
// The receive table's descriptions: 0 to 9, ascending.
inline constexpr MsgSendDesc TRADE_SRV_MSGS[TRADE_SRV_MSG_COUNT] = {
    TRADE_MSG_DESC(TRADE_SRV_OPEN_CMDS),          TRADE_MSG_DESC(TRADE_SRV_RESULT_CMDS),
    TRADE_MSG_DESC(TRADE_SRV_STATUS_CMDS),        TRADE_MSG_DESC(TRADE_SRV_PARTNER_GOLD_CMDS),
    TRADE_MSG_DESC(TRADE_SRV_PARTNER_ITEM_CMDS),  TRADE_MSG_DESC(TRADE_SRV_OPENED_CMDS),
    TRADE_MSG_DESC(TRADE_SRV_MSG_6_CMDS),         TRADE_MSG_DESC(TRADE_SRV_PARTNER_CHANGED_CMDS),
    TRADE_MSG_DESC(TRADE_SRV_PARTNER_CLEAR_CMDS), TRADE_MSG_DESC(TRADE_SRV_CANCELLED_CMDS),
};
#undef TRADE_MSG_DESC
