// GuildTransaction.h: the guild windows' transactions: every change a guild window asks of the guild module
// is started here with a type and an operand, numbered, and kept until the module's outcome (UI message
// 0x100000DF) arrives; the outcome is then told to the player (the chat on success, a message box on
// failure). One manager, owned by the guild dialog. The game thread.
#pragma once

#include "Base/Rtl/Types.h"

#include <cstdint>

constexpr uint32_t GUILD_TRANSACTIONS = 19; // types 1..18; 0 is none
constexpr unsigned GUILD_TRANSACTION_NAME_CHARS = 32;

// A transaction's operand: a name (types whose request carries one), an index (invitation or guild) or none
// (types 3, 14 and 15).
struct GuildOperand {
    const wchar* text; // null for an index or none
    uint32_t index;
};
inline GuildOperand GuildOperandNone() {
    return {nullptr, 0};
}
inline GuildOperand GuildOperandText(const wchar* text) {
    return {text, 0};
}
inline GuildOperand GuildOperandIndex(uint32_t index) {
    return {nullptr, index};
}

// Creates the manager; messageBoxParent is the frame whose children the failure boxes become (0: the root).
// A second manager is an assertion.
void GuildTransactionInit(uint32_t messageBoxParent);
// Frees the manager and its pending records; without one, nothing.
void GuildTransactionDestroy();
bool GuildTransactionExists();
// Starts a transaction of type (1..18, asserted; an operand of the wrong kind is an assertion): records it
// with name (null: empty; cut to 31 characters) and makes the type's guild module request. Returns the id
// while the record is still pending after the request, else 0 (the module answered at once). Without a
// manager: an Error line and 0, nothing requested.
uint32_t GuildTransactionBegin(uint32_t type, GuildOperand operand, const wchar* name);
// The outcome {id, result} of UI message 0x100000DF: the pending record's success text goes to the chat
// (result 0) or its failure text to a message box; the record is then forgotten. An unknown id: nothing.
void GuildTransactionComplete(uint32_t id, uint32_t result);
unsigned GuildTransactionPendingCount();
bool GuildTransactionIsPending(uint32_t id);

// The texts of the table (exposed for the windows and the tests): the failure text of type and result,
// before the generic rule (0 when the pair falls to it); the success text and the type's name text.
uint32_t GuildTransactionFailureText(uint32_t type, uint32_t result);
uint32_t GuildTransactionSuccessText(uint32_t type);
uint32_t GuildTransactionTypeNameText(uint32_t type);
