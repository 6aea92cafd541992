// GuildTransaction.cpp: the guild transaction manager: the table of types (request, success text, type
// name), the failure texts by type and result, and the pending records.
#include "Vq/Ui/Game/Guild/GuildTransaction.h"

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"
#include "Engine/Text/Text.h"
#include "Vq/Ui/Game/Guild/GuildLocal.h"

#include <cstring>

namespace {

// Starts the guild windows' requests, remembers them by id and reports their outcome to the
// player. GuildTransactionBegin checks the operand against the type's row, stores a pending record
// and then calls the matching guild module function with the new id. GuildTransactionComplete
// later finds the record by that id, removes it and chooses a chat line or a message box from the
// tables. The single manager must exist between the two steps: without it nothing is started and
// outcomes are ignored. An outcome may arrive while the request call is still running, so the
// record is stored before the call.
enum GuildOperandKind : uint8_t { OPERAND_NONE, OPERAND_TEXT, OPERAND_INDEX };

// What a type needs and says: the kind of operand GuildTransactionBegin accepts, the chat text on
// success, and the type's name for the generic failure text.
struct GuildTransactionRow {
    uint8_t operand;
    uint32_t successText, typeNameText;
};
// Indexed by type, so the order of the rows is the numbering. Some types send the same request and
// differ in their texts: 3 and 15, 4 and 5, 7 and 8.
constexpr GuildTransactionRow s_guildTypes[GUILD_TRANSACTIONS] = {
    {OPERAND_NONE, 0, 0},         // 0: none
    {OPERAND_TEXT, 1836, 595},    // 1: 179
    {OPERAND_TEXT, 1837, 596},    // 2: 180
    {OPERAND_NONE, 27934, 605},   // 3: 187
    {OPERAND_INDEX, 1846, 593},   // 4: accept
    {OPERAND_INDEX, 1845, 592},   // 5: accept (member invitation)
    {OPERAND_TEXT, 27935, 599},   // 6: 181 kind 0
    {OPERAND_INDEX, 27932, 594},  // 7: decline
    {OPERAND_INDEX, 27933, 607},  // 8: decline (member invitation)
    {OPERAND_TEXT, 1840, 598},    // 9: 181 kind 1
    {OPERAND_TEXT, 1841, 600},    // 10: 181 kind 2
    {OPERAND_TEXT, 1847, 602},    // 11: 184
    {OPERAND_INDEX, 1848, 603},   // 12: 185
    {OPERAND_TEXT, 1849, 604},    // 13: 186
    {OPERAND_NONE, 27936, 610},   // 14: 188
    {OPERAND_NONE, 27937, 624},   // 15: 187
    {OPERAND_TEXT, 1851, 606},    // 16: 189
    {OPERAND_TEXT, 27938, 27532}, // 17: 191 kind 0
    {OPERAND_TEXT, 27939, 27533}, // 18: 191 kind 2
};
static_assert(sizeof(s_guildTypes) / sizeof(s_guildTypes[0]) == GUILD_TRANSACTIONS);

// The joining sound after a member invitation was accepted: content file {0x11EB, 0x0102}.
constexpr uint32_t GUILD_SOUND_JOINED = 134892;
constexpr uint32_t GUILD_TEXT_GENERIC = 617, GUILD_TEXT_BUSY = 71292;
// No row of s_guildFailures lists this result, so GuildTransactionComplete gives it a text of its
// own before falling back to the generic one.
constexpr uint32_t GUILD_RESULT_BUSY = 11;
constexpr uint32_t GUILD_BOX_CHILD = 0;

struct GuildFailure {
    uint32_t result, text;
};
// Failure texts shared by up to two types; a row for a single type repeats it. Unused pairs are
// zero, and their text 0 makes the search skip them. Type 6 fills all ten places, so an eleventh
// pair needs a larger array.
struct GuildFailureRow {
    uint32_t types[2];
    GuildFailure pairs[10];
};
// Each type from 1 to 18 except 3 stands in exactly one row; type 3 is answered in code by
// GuildTransactionFailureText. For example, result 17 means text 642 for type 4 but 1835 for type
// 5.
const GuildFailureRow s_guildFailures[] = {
    {{1, 1}, {{25, 619}, {26, 620}, {29, 621}}},
    {{16, 16}, {{25, 637}, {26, 638}, {29, 639}}},
    {{2, 2}, {{25, 622}, {26, 623}}},
    {{4, 7}, {{3, 34372}, {17, 642}}},
    {{5, 8}, {{17, 1835}}},
    {{6, 6},
     {{3, 1842},
      {4, 32230},
      {5, 1843},
      {6, 32926},
      {7, 28236},
      {13, 28234},
      {15, 28235},
      {22, 31698},
      {23, 28237},
      {25, 632}}},
    {{9, 10},
     {{12, 629}, {14, 625}, {15, 626}, {16, 628}, {18, 627}, {21, 630}, {23, 631}, {25, 632}, {26, 633}}},
    {{11, 13}, {{19, 643}, {25, 634}, {26, 635}}},
    {{12, 12}, {{13, 28239}, {25, 28238}}},
    {{14, 14}, {{20, 28240}}},
    {{15, 15}, {{19, 643}, {20, 28241}}},
    {{17, 17}, {{17, 1838}, {25, 1839}}},
    {{18, 18}, {{17, 27928}, {25, 27929}}},
};

// The name is a copy, because the texts that use it are built when the outcome arrives, after the
// caller's string may be gone.
struct GuildTransactionRecord {
    uint32_t id, type;
    wchar name[GUILD_TRANSACTION_NAME_CHARS];
};

struct GuildTransactionMgr {
    uint32_t nextId = 1;
    uint32_t boxParent = 0;
    TArray<GuildTransactionRecord> pending;
};
GuildTransactionMgr* s_transactionMgr;

// Linear search of the pending records; null without a manager or for an unknown id. The pointer
// leads into the array, so it must not be kept across a change of pending.
GuildTransactionRecord* GuildTransactionFind(uint32_t id) {
    if (!s_transactionMgr) return nullptr;
    for (unsigned i = 0; i < s_transactionMgr->pending.Count(); ++i)
        if (s_transactionMgr->pending[i].id == id) return &s_transactionMgr->pending[i];
    return nullptr;
}

// Maps the type to its module call. The operand's kind was checked by GuildTransactionBegin, so
// each case reads just the member its type uses. A new type needs a case here as well as a table
// row.
void GuildTransactionRequest(uint32_t type, const GuildOperand& operand, uint32_t id) {
    const GuildCalls& calls = GuildCallsGet();
    switch (type) {
    case 1:
        calls.send179(operand.text, id);
        break;
    case 2:
        calls.send180(operand.text, id);
        break;
    case 3:
    case 15:
        calls.send187(id);
        break;
    case 4:
    case 5:
        calls.acceptInvite(operand.index, id);
        break;
    case 6:
        calls.inviteGuild(operand.text, id);
        break;
    case 7:
    case 8:
        calls.declineInvite(operand.index, id);
        break;
    case 9:
        calls.inviteGuest(operand.text, id);
        break;
    case 10:
        calls.inviteMember(operand.text, id);
        break;
    case 11:
        calls.send184(operand.text, id);
        break;
    case 12:
        calls.send185(operand.index, id);
        break;
    case 13:
        calls.send186(operand.text, id);
        break;
    case 14:
        calls.leaveAlliance(id);
        break;
    case 16:
        calls.send189(operand.text, id);
        break;
    case 17:
        calls.send191Kind0(operand.text, id);
        break;
    case 18:
        calls.send191Kind2(operand.text, id);
        break;
    default:
        ASSERT_NO_CASE(type);
    }
}

} // namespace

void GuildTransactionInit(uint32_t messageBoxParent) {
    ASSERT(!s_transactionMgr);
    s_transactionMgr = new GuildTransactionMgr;
    s_transactionMgr->boxParent = messageBoxParent;
    s_transactionMgr->pending.SetChunk(3);
}

void GuildTransactionDestroy() {
    delete s_transactionMgr;
    s_transactionMgr = nullptr;
}

bool GuildTransactionExists() {
    return s_transactionMgr != nullptr;
}

uint32_t GuildTransactionBegin(uint32_t type, GuildOperand operand, const wchar* name) {
    ASSERT(type && type < GUILD_TRANSACTIONS);
    const uint8_t kind = s_guildTypes[type].operand;
    // A text type needs a non-null text. The other kinds need a null text, and a type without
    // operand also needs index 0. For an index type 0 is a valid index.
    ASSERT(kind == OPERAND_TEXT ? operand.text != nullptr
                                : operand.text == nullptr && (kind == OPERAND_INDEX || !operand.index));
    if (!s_transactionMgr) {
        LogMsg(LOG_ERROR,
               "GuildTransactionBegin: no guild dialog holds a transaction manager; type %u not started",
               type);
        return 0;
    }
    GuildTransactionRecord record = {s_transactionMgr->nextId++, type, {}};
    // Why: the id counter wraps after 2^32 transactions; 0 means "none" to every window.
    if (!s_transactionMgr->nextId) s_transactionMgr->nextId = 1;
    // A null name is stored as empty, which GuildTransactionComplete later takes as a sign to use
    // the success text without a parameter.
    StrCopy(record.name, name ? name : u"", GUILD_TRANSACTION_NAME_CHARS);
    s_transactionMgr->pending.Add(record);
    GuildTransactionRequest(type, operand, record.id);
    // The module answers a refused request at once, which completes (and forgets) the record.
    return GuildTransactionFind(record.id) ? record.id : 0;
}

uint32_t GuildTransactionFailureText(uint32_t type, uint32_t result) {
    // Type 3 has a text for each result, so it reaches neither the busy text nor the generic one:
    // result 11 gives 641.
    if (type == 3) return result == 10 ? 1852 : result == 19 ? 643 : 641;
    for (const GuildFailureRow& row : s_guildFailures) {
        if (type != row.types[0] && type != row.types[1]) continue;
        for (const GuildFailure& pair : row.pairs)
            if (pair.text && pair.result == result) return pair.text;
    }
    return 0;
}

uint32_t GuildTransactionSuccessText(uint32_t type) {
    return type && type < GUILD_TRANSACTIONS ? s_guildTypes[type].successText : 0;
}

uint32_t GuildTransactionTypeNameText(uint32_t type) {
    return type && type < GUILD_TRANSACTIONS ? s_guildTypes[type].typeNameText : 0;
}

// Handles an outcome once: the record is removed before the player is told, so a repeated id finds
// nothing, and during the chat, sound or box call the transaction no longer counts as pending.
void GuildTransactionComplete(uint32_t id, uint32_t result) {
    GuildTransactionRecord* found = GuildTransactionFind(id);
    if (!found) return;
    // Copied because the next step overwrites the slot that found points to.
    const GuildTransactionRecord record = *found;
    // The last record moves into the freed place.
    TArray<GuildTransactionRecord>& pending = s_transactionMgr->pending;
    *found = pending[pending.Count() - 1];
    pending.Trim(pending.Count() - 1);

    const GuildCalls& calls = GuildCallsGet();
    // Result 0 is success. Type 5 adds the joining sound; type 4 sends the same request without
    // it.
    if (!result) {
        const uint32_t text = s_guildTypes[record.type].successText;
        calls.chat(GUILD_UI_COMM_TYPE,
                   record.name[0] ? TextFormat(text, TEXT_PARAM_STR1, record.name) : TextGet(text));
        if (record.type == 5) calls.playSound(GUILD_SOUND_JOINED);
        return;
    }
    const wchar* coded;
    // The texts are tried from the most specific to the most general. For type 1, result 25 gives
    // 619, result 11 the busy text, and result 7 the generic text with the type's name 595, the
    // stored name and the number 7.
    if (const uint32_t text = GuildTransactionFailureText(record.type, result))
        coded = TextFormat(text, TEXT_PARAM_STR1, record.name);
    else if (result == GUILD_RESULT_BUSY)
        coded = TextFormat(GUILD_TEXT_BUSY, TEXT_PARAM_STR1, record.name);
    else
        coded = TextFormat(GUILD_TEXT_GENERIC, TEXT_PARAM_SEGMENT1,
                           TextGet(s_guildTypes[record.type].typeNameText), TEXT_PARAM_STR1, record.name,
                           TEXT_PARAM_NUM1, result);
    calls.messageBox(s_transactionMgr->boxParent, GUILD_BOX_CHILD, coded);
}

unsigned GuildTransactionPendingCount() {
    return s_transactionMgr ? s_transactionMgr->pending.Count() : 0;
}

bool GuildTransactionIsPending(uint32_t id) {
    return GuildTransactionFind(id) != nullptr;
}
