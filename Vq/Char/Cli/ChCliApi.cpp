// ChCliApi.cpp: the character state's creation, reset and destruction, the account-name record, the
// coded-text and value-list accumulators, the pending records and the map's readiness.
#include "Vq/Char/Cli/ChCliAttrib.h"
#include "Vq/Char/Cli/ChCliBuff.h"
#include "Vq/Char/Cli/ChCliHero.h"
#include "Vq/Char/Cli/ChCliLocal.h"
#include "Vq/Char/Cli/ChCliMap.h"
#include "Vq/Char/Cli/ChCliMorale.h"
#include "Vq/Char/Cli/ChCliSkill.h"
#include "Vq/Char/Cli/ChCliQuest.h"
#include "Vq/Char/Cli/ChCliValues.h"
#include "Vq/Char/Cli/CharCliRequest.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Mem.h"
#include "Base/Rtl/Prop.h"
#include "Base/Rtl/Str.h"
#include "Engine/Frame/Frame.h"
#include "Engine/Text/Text.h"
#include "Vq/Char/CharData.h"
#include "Vq/Char/Cli/ChCliBase.h"

#include <new>

namespace {

// Growth chunks of the context's tables.
void ChCliApiSetChunks(CharCliContext* context) {
    context->codedText.SetChunk(128);
    context->codedText2.SetChunk(128);
    context->pendingRecordList.SetChunk(8);
    context->agentPools.SetChunk(4);
    context->displayList.SetChunk(21);
    context->agentRecords.SetChunk(4);
    context->npcClasses.SetChunk(5);
    context->players.SetChunk(3);
    context->titleTiers.SetChunk(21);
}

// Entries set here are function pointers in a global table, so other modules can reach the
// character code through it. Each one set here is nulled again in ChCliApiEmptyHooks; a hook added
// to one function must be added to the other, or it would outlive the context.
void ChCliApiFillHooks() {
    AvModuleHooks& hooks = g_avModuleHooks;
    hooks.charClassGetData = CharCliClassGetData;
    hooks.charAgentGetAllegiance = CharCliAgentGetAllegiance;
    hooks.charAgentGetEquipProp = CharCliAgentGetEquipProp;
    hooks.charAgentIsDisplayed = CharCliAgentIsDisplayed;
    hooks.charPlayerGetAgent = CharCliPlayerGetAgent;
    hooks.charAppearanceUnpack = CharDataAppearanceUnpack;
    hooks.charAgentGetName = CharCliAgentGetName;
    hooks.charSelectReport = CharCliSelectReport;
    hooks.charGetPlayerNameOverride = CharCliGetPlayerNameOverride;
    // No stored count exists for this hook, so the lambda derives it from the group's member
    // table. A player without a group, or a group whose member table is null, counts as 0.
    hooks.charPlayerGetGroupSize = [](uint32_t player) -> uint32_t {
        const CharCliPlayerGroup* group = CharCliPlayerGetGroup(player);
        return group && group->members ? group->members->Count() : 0;
    };
    hooks.charPlayerGetValue = CharCliPlayerGetValue;
    hooks.charGetMarker = CharCliGetMarkerPoint;
}

// CharCliDestroy runs this before it frees anything, so no hook leads into a half-destroyed state.
void ChCliApiEmptyHooks() {
    AvModuleHooks& hooks = g_avModuleHooks;
    hooks.charClassGetData = nullptr;
    hooks.charAgentGetAllegiance = nullptr;
    hooks.charAgentGetEquipProp = nullptr;
    hooks.charAgentIsDisplayed = nullptr;
    hooks.charPlayerGetAgent = nullptr;
    hooks.charAppearanceUnpack = nullptr;
    hooks.charAgentGetName = nullptr;
    hooks.charSelectReport = nullptr;
    hooks.charGetPlayerNameOverride = nullptr;
    hooks.charPlayerGetGroupSize = nullptr;
    hooks.charPlayerGetValue = nullptr;
    hooks.charGetMarker = nullptr;
}

void ChCliApiFreeAcctName(CharCliContext* context) {
    // Reset and destruction both come here, with or without a name set. The text goes before the
    // record because the record holds the only pointer to it, and the pointer is nulled so that a
    // second call does nothing.
    if (!context->acctNameData) return;
    MemFree(context->acctNameData->ownedName);
    MemFree(context->acctNameData);
    context->acctNameData = nullptr;
}

// Appends a piece at the accumulator's terminator. Why: the server decides how many pieces come; a text past
// the bound is dropped whole rather than grown without end.
void ChCliApiAppendPiece(TArray<wchar>* accumulator, const wchar* piece) {
    const unsigned length = piece ? StrLen(piece) : 0;
    // Count includes the terminator, so the new piece starts on top of the old one. With "ab"
    // stored, Count is 3 and at is 2; appending "cd" sets the count to 5, copies to index 2 and
    // puts the new terminator at index 4. On an empty accumulator at is 0. A null or empty first
    // piece still stores a terminator, which makes the count 1.
    const unsigned at = accumulator->Count() ? accumulator->Count() - 1 : 0;
    // The sum is made in 64 bits so that a huge length cannot wrap around and pass the check. The
    // terminator counts toward the bound.
    if ((uint64_t)at + length + 1 > CHAR_ACCUM_LIMIT) {
        LogMsg(LOG_ERROR, "Invalid coded string received from server");
        accumulator->Trim(0);
        return;
    }
    accumulator->SetCount(at + length + 1);
    if (length) MemCopy(accumulator->Ptr() + at, piece, length * (unsigned)sizeof(wchar));
    (*accumulator)[at + length] = 0;
}

// Why: a value list grows only by what the server sends; past the bound the list is dropped whole.
void ChCliApiAppendValues(const char* operation, TArray<uint32_t>* list, unsigned count,
                          const uint32_t* values) {
    // Widened to 64 bits for the same reason as in ChCliApiAppendPiece. A list that lands exactly
    // on the bound is still accepted.
    if ((uint64_t)list->Count() + count > CHAR_ACCUM_LIMIT) {
        LogMsg(LOG_ERROR, "%s: a list of more than %u values; dropped", operation, CHAR_ACCUM_LIMIT);
        list->Trim(0);
        return;
    }
    if (count) list->Add(values, count);
}

} // namespace

// ---- Life

CharCliContext* CharCliGetContext() {
    // Null as long as no context is installed in the slot. Functions below that use the result
    // unchecked need an installed context.
    return static_cast<CharCliContext*>(PropGetSlot(PROP_SLOT_CHAR));
}

ChCliBase* CharCliGetControlledObject() {
    const CharCliContext* context = CharCliGetContext();
    return context ? context->playerControlledChar : nullptr;
}

CharCliContext* CharCliCreate() {
    // The object is built by placement new in zeroed memory from the Mem allocator, so it must be
    // ended by an explicit destructor call and MemFree, never by delete.
    CharCliContext* context = new (MEM_ALLOC_ZERO(sizeof(CharCliContext))) CharCliContext();
    ChCliApiSetChunks(context);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
    // The list finds each object's link by this byte offset into ChCliBase, so it has to be set
    // before a character is linked in.
    context->charList.SetLinkOffset(offsetof(ChCliBase, m_link));
#pragma GCC diagnostic pop
    context->lastReportedPosition = CHAR_POSITION_NONE;
    context->attribState = ChCliAttribCreate();
    context->buffStore = ChCliBuffCreate();
    context->questState = ChCliQuestCreate();
    context->moraleState = ChCliMoraleCreate();
    context->skillState = ChCliSkillCreate();
    context->heroState = ChCliHeroCreate();
    context->valueState = ChCliValueCreate();
    ChCliApiFillHooks();
    AgentRegisterDef(VQ_AGENTDEF_CHAR, CharCliCharFactory);
    // The new context is only returned; putting it into PROP_SLOT_CHAR is left to the caller.
    // Until then CharCliGetContext does not find it.
    return context;
}

void CharCliDestroy(CharCliContext* context) {
    if (!context) return;
    ChCliApiEmptyHooks();
    ChCliApiFreeAcctName(context);
    CharCliTitleTiersClear(&context->titleTiers);
    CharCliPlayersClear(&context->players);
    CharCliNpcClassesClear(&context->npcClasses);
    CharCliAgentRecordsClear(&context->agentRecords);
    MemFree(context->playerNameOverride);
    ChCliMapReset(context);
    // The part states are destroyed in the reverse of the order in which CharCliCreate made them.
    ChCliValueDestroy(context->valueState);
    ChCliHeroDestroy(context->heroState);
    ChCliSkillDestroy(context->skillState);
    ChCliMoraleDestroy(context->moraleState);
    ChCliQuestDestroy(context->questState);
    ChCliBuffDestroy(context->buffStore);
    ChCliAttribDestroy(context->attribState);
    // Why: the agents and their character objects go with the agent engine's slot, after this one; they must
    // find no state rather than a freed one.
    if (PropGetSlot(PROP_SLOT_CHAR) == context) PropSetSlot(PROP_SLOT_CHAR, nullptr);
    // Runs the destructors of the tables held by value before their enclosing memory goes; MemFree
    // alone would not run them.
    context->~CharCliContext();
    MemFree(context);
}

void CharCliReset() {
    // Brings the installed context back to an empty state without replacing it: the part states
    // stay allocated and are reset in place, and the hooks stay filled.
    CharCliContext* context = CharCliGetContext();
    ASSERT(context);
    ChCliApiFreeAcctName(context);
    context->codedText.Trim(0);
    context->codedText2.Trim(0);
    for (TArray<uint32_t>& list : context->accumIntList) list.Trim(0);
    ChCliMapReset(context);
    context->pendingRecordList.Clear();
    context->agentPools.Clear();
    context->displayList.Clear();
    ChCliAttribReset(context->attribState);
    ChCliBuffReset(context->buffStore);
    ChCliQuestReset(context->questState);
    ChCliMoraleReset(context->moraleState);
    ChCliSkillReset(context->skillState);
    ChCliHeroReset(context->heroState);
    ChCliValueReset(context->valueState);
    context->clientFlags = 0;
    for (uint32_t& param : context->pendingParams) param = 0;
    context->listedAgents.Clear();
    context->eventValue = 0;
    // Set to the same marker as in CharCliCreate, not to 0 like the fields around it.
    context->lastReportedPosition = CHAR_POSITION_NONE;
    context->controlledPlayerId = 0;
    // Only the reference is dropped; the character object is not deleted here.
    context->playerControlledChar = nullptr;
    MemFree(context->playerNameOverride);
    // Without this, the next reset or the destruction would free the same text twice.
    context->playerNameOverride = nullptr;
    context->lastEventAgent = 0;
    context->playerTeamToken = 0;
    CharCliAgentRecordsClear(&context->agentRecords);
    CharCliNpcClassesClear(&context->npcClasses);
    CharCliPlayersClear(&context->players);
}

void CharCliBroadcast(unsigned msgId, const void* record) {
    // Only the address travels with the message. Several callers pass a record on their own stack,
    // so a receiver has to copy what it wants to keep.
    FrameBroadcastMsg(msgId, (uintptr_t)record, nullptr);
}

// ---- The account name

// Null while the module has no state: the display-name page and the re-authentication dialog ask when they
// open, which can be before a map was entered.
const CharCliAcctNameData* CharCliGetSelf() {
    const CharCliContext* context = CharCliGetContext();
    return context ? context->acctNameData : nullptr;
}

void CharCliAcctNameSet(const wchar* name, const uint32_t values[CHAR_ACCT_VALUES]) {
    CharCliContext* context = CharCliGetContext();
    // The first name wins; a later change has to come through CharCliAcctNameRename or
    // CharCliAcctNameUpdate, which in turn need this record to exist.
    if (context->acctNameData) {
        LogMsg(LOG_ERROR, "CharCliAcctNameSet: the account name is set already; dropped");
        return;
    }
    CharCliAcctNameData* record =
        static_cast<CharCliAcctNameData*>(MEM_ALLOC_ZERO(sizeof(CharCliAcctNameData)));
    record->ownedName = CharCliTextDup(name);
    // Two pointers to one text: ownedName is the one that gets freed, name is the one for readers.
    record->name = record->ownedName;
    for (unsigned i = 0; i < CHAR_ACCT_VALUES; ++i) record->values[i] = values[i];
    // Stored before the broadcast, so a receiver that calls CharCliGetSelf already gets the new
    // record.
    context->acctNameData = record;
    CharCliBroadcast(CHAR_UI_ACCT_NAME_SET, record);
}

void CharCliAcctNameRename(const wchar* name) {
    CharCliAcctNameData* record = CharCliGetContext()->acctNameData;
    if (!record) {
        LogMsg(LOG_ERROR, "CharCliAcctNameRename: no account name yet; dropped");
        return;
    }
    CharCliTextSet(&record->ownedName, name);
    // CharCliTextSet takes the address of ownedName and may put another buffer there, so name must
    // be pointed at it again or it could refer to freed text.
    record->name = record->ownedName;
    CharCliBroadcast(CHAR_UI_ACCT_NAME_RENAME, record);
}

void CharCliAcctNameUpdate(const uint32_t values[CHAR_ACCT_VALUES]) {
    CharCliAcctNameData* record = CharCliGetContext()->acctNameData;
    if (!record) {
        LogMsg(LOG_ERROR, "CharCliAcctNameUpdate: no account name yet; dropped");
        return;
    }
    for (unsigned i = 0; i < CHAR_ACCT_VALUES; ++i) record->values[i] = values[i];
    CharCliBroadcast(CHAR_UI_ACCT_NAME_UPDATE, record);
}

// ---- The accumulators

void CharCliCodedTextAppend(const wchar* text) {
    ChCliApiAppendPiece(&CharCliGetContext()->codedText, text);
}

void CharCliCodedText2Append(const wchar* text) {
    ChCliApiAppendPiece(&CharCliGetContext()->codedText2, text);
}

const wchar* CharCliCodedTextTake(TArray<wchar>* accumulator) {
    if (!accumulator->Count()) return nullptr;
    // Trim keeps the storage, so the text stays readable until the next piece.
    const wchar* text = accumulator->Ptr();
    // Emptied before the check, so a text that fails validation is consumed as well and the next
    // piece starts a new one.
    accumulator->Trim(0);
    if (TextValidateCoded(text)) return text;
    LogMsg(LOG_ERROR, "Invalid coded string received from server");
    return nullptr;
}

void CharCliIntListAppend(unsigned count, const uint32_t* values) {
    ChCliApiAppendValues(__func__, &CharCliGetContext()->accumIntList[0], count, values);
}

void CharCliIntList2Append(unsigned count, const uint32_t* values) {
    ChCliApiAppendValues(__func__, &CharCliGetContext()->accumIntList[1], count, values);
}

void CharCliIntListDeliver(uint32_t value) {
    TArray<uint32_t>& list = CharCliGetContext()->accumIntList[0];
    // The record borrows the list's storage instead of copying it, so the list may be emptied only
    // after the broadcast. An empty list is delivered too, with a count of 0.
    const CharUiIntList record = {value, list.Count(), list.Ptr()};
    CharCliBroadcast(CHAR_UI_INT_LIST, &record);
    list.Trim(0);
}

void CharCliIntListDeliverPairs(uint32_t value) {
    TArray<uint32_t>* lists = CharCliGetContext()->accumIntList;
    // Entry i of the first list belongs to entry i of the second, so lists of 3 and 2 values
    // cannot be paired and nothing is broadcast. Both are emptied either way, so leftovers do not
    // shift the next pairing.
    if (lists[0].Count() != lists[1].Count()) {
        LogMsg(LOG_ERROR, "CharCliIntListDeliverPairs: lists of %u and %u values; dropped", lists[0].Count(),
               lists[1].Count());
    } else {
        const CharUiIntListPairs record = {value, lists[0].Count(), lists[0].Ptr(), lists[1].Ptr()};
        CharCliBroadcast(CHAR_UI_INT_LIST_PAIRS, &record);
    }
    lists[0].Trim(0);
    lists[1].Trim(0);
}

// ---- Pending records and the map

void CharCliPendingRecordAdd(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
    TArray<CharCliPendingRecord>& list = CharCliGetContext()->pendingRecordList;
    // Why: the server decides how many entries come before it shows them.
    if (list.Count() >= CHAR_PENDING_RECORDS_LIMIT) {
        LogMsg(LOG_ERROR, "CharCliPendingRecordAdd: more than %u entries; dropped",
               CHAR_PENDING_RECORDS_LIMIT);
        return;
    }
    list.Add(CharCliPendingRecord{{a, b, c, d, 0, 0, 0, 0}});
}

void CharCliPendingRecordDeliver(uint32_t value, const wchar* text) {
    TArray<CharCliPendingRecord>& list = CharCliGetContext()->pendingRecordList;
    // The entries and the text are lent for the length of the broadcast; the list is cleared
    // afterwards so that the next batch starts empty.
    const CharUiPendingRecords record = {value, text, list.Count(), list.Ptr()};
    CharCliBroadcast(CHAR_UI_PENDING_RECORDS, &record);
    list.Clear();
}

void CharCliMapReady() {
    CharCliContext* context = CharCliGetContext();
    // The quest log and the last position are cleared before the broadcast, so receivers do not
    // meet the values from before.
    ChCliQuestLogClear(context->questState);
    context->lastReportedPosition = CHAR_POSITION_NONE;
    CharCliBroadcast(CHAR_UI_MAP_READY, nullptr);
}

void CharCliSetClientFlags(uint32_t flags) {
    CharCliGetContext()->clientFlags = flags;
}
