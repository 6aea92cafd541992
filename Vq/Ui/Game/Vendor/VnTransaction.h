// VnTransaction.h: the vendor service kinds, the two broadcasts that end a vendor request and the texts of
// a failed one. Plain data; any thread.
#pragma once

#include <cstdint>

enum VnServiceKind : uint32_t {
    VN_SERVICE_ACCOUNT_NAME = 0,
    CHAR_TRANSACTION_BUY = 1,
    CHAR_TRANSACTION_COLLECT = 2,
    CHAR_TRANSACTION_CRAFT = 3,
    CHAR_TRANSACTION_CUSTOMIZE = 4,
    CHAR_TRANSACTION_GUILD_ADD_SERVICE = 5,
    CHAR_TRANSACTION_GUILD_ADJUST_FACTION = 6,
    VN_SERVICE_NONE = 7,
    CHAR_TRANSACTION_GUILD_REGISTER = 8,
    CHAR_TRANSACTION_GUILD_TABARD = 9,
    CHAR_TRANSACTION_LEARN_SKILL = 10,
    CHAR_TRANSACTION_SELL = 11,
    CHAR_TRANSACTION_TRADE_BUY = 12,
    CHAR_TRANSACTION_TRADE_SELL = 13,
    VN_SERVICE_HERO_UNLOCK = 14,
    CHAR_TRANSACTION_UNLOCK_ITEM = 15,
    CHAR_TRANSACTION_UNLOCK_SKILL = 16,
    VN_SERVICE_KINDS = 17,
};

// Broadcast by the character module when a vendor request ended.
constexpr uint32_t VN_UI_TRANSACTION_FAILED = 0x100000b6; // {u32 kind, u32 reason}
constexpr uint32_t VN_UI_TRANSACTION_DONE = 0x100000bb;   // {u32 kind, ...}
// Broadcast by the character module with a trader's prices and firm quotes.
constexpr uint32_t VN_UI_PRICE_LIST = 0x100000b9; // CharUiIntListPairs {kind, count, item ids, prices}
constexpr uint32_t VN_UI_QUOTE = 0x100000bd;      // {u32 item id, u32 price}

struct VnTransactionFailed {
    uint32_t kind;
    uint32_t reason;
};
struct VnTransactionDone {
    uint32_t kind;
};

// The service record the vendor frame gives a page as its create parameter.
struct VnServiceRecord {
    uint32_t service; // the kind
    uint32_t words[3];
    uint32_t word4; // traders: the trader kind; trainers: the number of offered skills
    uint32_t word5; // traders: the lot size
    const uint32_t* pairs; // trainers: {skill id, flag} pairs
};

constexpr uint32_t VN_TEXT_NONE = 100298; // the text id that means no text
constexpr uint32_t VN_REASON_REFUSED = 2;  // the failure reason whose text a refused request shows

// The vendor frame's tab title of a service kind; VN_TEXT_NONE for kind 7 and for kinds 17 and above.
uint32_t VnServiceTitleText(uint32_t kind);
// The message-box text of a request of that kind failed for that reason (unknown reasons: 1084).
uint32_t VnTransactionErrorText(uint32_t kind, uint32_t reason);
