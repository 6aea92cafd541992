// ChCliQuest.cpp: the quests known to the client, sorted by id, the active quest, the completed quests' bits
// and the quest log, sorted by id.
#include "Vq/Char/Cli/ChCliQuest.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Mem.h"
#include "Vq/Char/CharMsg.h"
#include "Vq/Char/Cli/ChCliLocal.h"
#include "Vq/Const/ConstMission.h"

#include <cmath>
#include <cstring>

// A quest. The texts are owned (MemFree); null reads as empty.
struct ChCliQuestRecord {
    uint32_t id; // the sort key
    // Taken from the message that creates the record; CharCliQuestAdd leaves it alone on a known
    // quest, while CharCliQuestAddNoMarker overwrites it. The log-text and flagged-marker
    // receivers only OR their own bit in.
    uint32_t flags;
    wchar* name;
    wchar* description;
    wchar* text3;
    uint32_t value3;
    // Both coordinates are +infinity when the quest has no marker; map is then MISSIONS.
    CharQuestMarker marker;
    uint32_t map;
    // The two log texts count only while flags holds CHAR_CHALLENGE_FLAG_DESC_FILLED;
    // CharCliGetQuestDetails refuses to hand them out before that.
    wchar* logText1;
    wchar* logText2;
};

// A quest-log entry. The text is owned (MemFree); null reads as empty.
struct ChCliQuestLogEntry {
    uint32_t id; // the sort key
    wchar* text;
    uint32_t flags;
};

// Both sorted arrays are searched with FindSorted, so an entry may only go in at the index that a
// failed search returned. The records hold raw text pointers, which must be freed before an array
// is cleared or trimmed.
struct ChCliQuestState {
    TArray<ChCliQuestRecord> quests; // sorted by id
    TArray<ChCliQuestLogEntry> log;  // sorted by id
    uint32_t activeQuest = 0;        // 0 none, CHAR_QUEST_CLEARED after the clearing command
    TArray<uint32_t> completed;      // bit id for each completed quest id; kept across a reset
};

namespace {

constexpr CharQuestMarker CH_QUEST_NO_MARKER = {HUGE_VALF, HUGE_VALF, 0, 0};
// Static storage, so a pointer handed to a window in place of a null text never dangles.
constexpr wchar CH_QUEST_EMPTY_TEXT[] = {0};

// For receivers and commands, which use the result unchecked and so need a context with a live
// state. Readers that may run without one go through ChCliQuestHeld first.
ChCliQuestState* ChCliQuestGet() {
    return CharCliGetContext()->questState;
}

// Null while the module has no state: the windows' reads then find no quest instead of stopping the program.
const ChCliQuestState* ChCliQuestHeld() {
    const CharCliContext* context = CharCliGetContext();
    return context ? context->questState : nullptr;
}

// The pointer aims into the sorted array: an insertion or removal can move the records, so don't
// keep it across either.
ChCliQuestRecord* ChCliQuestFind(uint32_t id) {
    return ChCliQuestHeld() ? ChCliQuestGet()->quests.FindSorted(id, nullptr) : nullptr;
}

// The quest for a message that needs it; null (logged with the message's name) when it is not there.
ChCliQuestRecord* ChCliQuestFindOrLog(const char* operation, uint32_t id) {
    ChCliQuestRecord* quest = ChCliQuestFind(id);
    if (!quest) LogMsg(LOG_ERROR, "%s (quest %u): quest not found; ignored", operation, id);
    return quest;
}

ChCliQuestRecord* ChCliQuestFindOrAdd(uint32_t id) {
    TArray<ChCliQuestRecord>& quests = ChCliQuestGet()->quests;
    unsigned index;
    // On a miss, index receives the place where id belongs, and inserting there keeps the array
    // sorted.
    if (ChCliQuestRecord* quest = quests.FindSorted(id, &index)) return quest;
    // Zeroing leaves every text null, which reads as empty; only the marker and map need a value
    // other than 0 to mean none.
    ChCliQuestRecord added = {};
    added.id = id;
    added.marker = CH_QUEST_NO_MARKER;
    added.map = MISSIONS;
    quests.Insert(added, index);
    // The record is addressed afresh in the array, because added is only a local copy.
    return &quests[index];
}

// Leaves the freed pointers in the record, so the caller must drop or overwrite the record
// straight away.
void ChCliQuestFreeTexts(ChCliQuestRecord* quest) {
    for (wchar* text : {quest->name, quest->description, quest->text3, quest->logText1, quest->logText2})
        MemFree(text);
}

const wchar* ChCliQuestText(const wchar* text) {
    return text ? text : CH_QUEST_EMPTY_TEXT;
}

// Why: either coordinate being finite places the marker on the map; +infinity in both means none.
bool ChCliQuestHasMarker(const CharQuestMarker& marker) {
    // For example, x = 100 with y infinite still counts as a marker; only infinity in both fails
    // the test.
    return marker.x != HUGE_VALF || marker.y != HUGE_VALF;
}

// The flags are passed apart from the quest because CharCliQuestAdd announces the message's flags
// even where the record keeps its own. The broadcast record lives on the stack and is gone once
// this returns.
void ChCliQuestBroadcastRecord(unsigned msgId, const ChCliQuestRecord& quest, uint32_t flags) {
    const CharUiQuest record = {quest.id, quest.marker, quest.map, flags};
    CharCliBroadcast(msgId, &record);
}

// A notice of three values: one entry {4, a, c, b}, or none when all three are 0.
void ChCliQuestBroadcastNotice(unsigned msgId, uint32_t a, uint32_t b, uint32_t c) {
    // The last two values swap places: a = 1, b = 2, c = 3 gives the entry {4, 1, 3, 2}.
    const CharUiQuestNotifyEntry entry = {4, a, c, b};
    const bool none = !a && !b && !c;
    const CharUiQuestNotify list = {0, none ? 0u : 1u, none ? nullptr : &entry};
    CharCliBroadcast(msgId, &list);
}

void ChCliQuestSetTexts(ChCliQuestRecord* quest, const wchar* name, const wchar* description,
                        const wchar* text3, uint32_t value3) {
    CharCliTextSet(&quest->name, name);
    CharCliTextSet(&quest->description, description);
    CharCliTextSet(&quest->text3, text3);
    quest->value3 = value3;
}

// Empties the quests and the log but touches neither activeQuest nor the completed bits, so
// ChCliQuestReset clears the former itself and the latter survive it.
void ChCliQuestFreeAll(ChCliQuestState* state) {
    for (unsigned i = 0; i < state->quests.Count(); ++i) ChCliQuestFreeTexts(&state->quests[i]);
    state->quests.Clear();
    ChCliQuestLogClear(state);
}

ChCliQuestLogEntry* ChCliQuestLogFind(uint32_t id) {
    return ChCliQuestHeld() ? ChCliQuestGet()->log.FindSorted(id, nullptr) : nullptr;
}

} // namespace

// ---- Life

ChCliQuestState* ChCliQuestCreate() {
    ChCliQuestState* state = new ChCliQuestState();
    state->quests.SetChunk(4);
    state->log.SetChunk(21);
    state->completed.SetChunk(64);
    return state;
}

void ChCliQuestReset(ChCliQuestState* state) {
    state->activeQuest = 0;
    ChCliQuestFreeAll(state);
}

void ChCliQuestDestroy(ChCliQuestState* state) {
    if (!state) return;
    ChCliQuestFreeAll(state);
    delete state;
}

// Frees the texts first, since the entries hold the only pointers to them.
void ChCliQuestLogClear(ChCliQuestState* state) {
    for (unsigned i = 0; i < state->log.Count(); ++i) MemFree(state->log[i].text);
    state->log.Clear();
}

// ---- Receivers

void CharCliQuestAdd(uint32_t id, const CharQuestMarker& marker, uint32_t map, uint32_t flags,
                     const wchar* name, const wchar* description, const wchar* text3, uint32_t value3) {
    // Must be asked before ChCliQuestFindOrAdd, after which the quest exists in either case.
    const bool existed = ChCliQuestFind(id) != nullptr;
    ChCliQuestRecord* quest = ChCliQuestFindOrAdd(id);
    // Why: the server resends a known quest without the log state it holds; its flags stay the client's.
    if (!existed) quest->flags = flags;
    ChCliQuestSetTexts(quest, name, description, text3, value3);
    quest->marker = marker;
    quest->map = map;
    // A quest added with a marker becomes the active one at once, even when it was already known;
    // CharCliQuestAddNoMarker leaves the active quest as it is.
    ChCliQuestGet()->activeQuest = id;
    ChCliQuestBroadcastRecord(CHAR_UI_QUEST_ADD, *quest, flags);
}

void CharCliQuestAddNoMarker(uint32_t id, uint32_t flags, const wchar* name, const wchar* description,
                             const wchar* text3, uint32_t value3) {
    // Why: the log texts arrive by message 76 only; a flag claiming them would show texts that are not there.
    if (flags & CHAR_CHALLENGE_FLAG_DESC_FILLED) {
        LogMsg(LOG_ERROR, "QuestAddNoMarker (quest %u): flags 0x%x claim the log texts; ignored", id, flags);
        return;
    }
    ChCliQuestRecord* quest = ChCliQuestFindOrAdd(id);
    // Replaces the flags of a known quest too. As they cannot contain the log-text bit here,
    // CharCliGetQuestDetails returns 0 for this quest until CharCliQuestSetLogTexts runs again.
    quest->flags = flags;
    ChCliQuestSetTexts(quest, name, description, text3, value3);
    quest->marker = CH_QUEST_NO_MARKER;
    quest->map = MISSIONS;
    ChCliQuestBroadcastRecord(CHAR_UI_QUEST_ADD, *quest, quest->flags);
}

void CharCliQuestSetLogTexts(uint32_t id, const wchar* logText1, const wchar* logText2) {
    ChCliQuestRecord* quest = ChCliQuestFindOrLog("QuestSetLogTexts", id);
    if (!quest) return;
    quest->flags |= CHAR_CHALLENGE_FLAG_DESC_FILLED;
    CharCliTextSet(&quest->logText1, logText1);
    CharCliTextSet(&quest->logText2, logText2);
    ChCliQuestBroadcastRecord(CHAR_UI_QUEST_LOG_TEXTS, *quest, quest->flags);
}

void CharCliQuestSetLogText2(uint32_t id, const wchar* text) {
    ChCliQuestRecord* quest = ChCliQuestFindOrLog("QuestSetLogText2", id);
    // The second text can only replace one that came with CharCliQuestSetLogTexts; before that the
    // update is dropped without a log line.
    if (!quest || !(quest->flags & CHAR_CHALLENGE_FLAG_DESC_FILLED)) return;
    CharCliTextSet(&quest->logText2, text);
    ChCliQuestBroadcastRecord(CHAR_UI_QUEST_LOG_TEXTS, *quest, quest->flags);
}

void CharCliQuestSetMarkerFlagged(uint32_t id, const CharQuestMarker& marker, uint32_t map) {
    ChCliQuestRecord* quest = ChCliQuestFindOrLog("QuestSetMarkerFlagged", id);
    if (!quest) return;
    quest->flags |= CHAR_CHALLENGE_FLAG_MARKER_SET;
    quest->marker = marker;
    quest->map = map;
    ChCliQuestBroadcastRecord(CHAR_UI_QUEST_MARKER_FLAGGED, *quest, quest->flags);
}

void CharCliQuestSetMarker(uint32_t id, const CharQuestMarker& marker, uint32_t map) {
    ChCliQuestRecord* quest = ChCliQuestFindOrLog("QuestSetMarker", id);
    if (!quest) return;
    quest->marker = marker;
    quest->map = map;
    // The new position is stored for any quest but announced only for the active one; for another
    // quest, CharCliSelectActiveQuest announces it once it is chosen.
    if (ChCliQuestGet()->activeQuest == id)
        ChCliQuestBroadcastRecord(CHAR_UI_QUEST_MARKER, *quest, quest->flags);
}

void CharCliQuestSetActive(uint32_t id, const CharQuestMarker& marker, uint32_t map) {
    ChCliQuestRecord* quest = ChCliQuestFindOrLog("QuestSetActive", id);
    if (!quest) return;
    quest->marker = marker;
    quest->map = map;
    ChCliQuestGet()->activeQuest = id;
    ChCliQuestBroadcastRecord(CHAR_UI_QUEST_ACTIVE, *quest, quest->flags);
}

void CharCliQuestRemove(uint32_t id) {
    ChCliQuestState* state = ChCliQuestGet();
    unsigned index;
    if (ChCliQuestRecord* quest = state->quests.FindSorted(id, &index)) {
        // The texts go before the move below, which overwrites this record and its pointers.
        ChCliQuestFreeTexts(quest);
        ChCliQuestRecord* data = state->quests.Ptr();
        // Closes the gap and keeps the order: with 5 quests and index 1, the 3 records behind it
        // move down one place. Text ownership moves with the bytes, and Trim then drops the last
        // slot, now a duplicate, without freeing its texts.
        memmove(data + index, data + index + 1,
                (state->quests.Count() - index - 1) * sizeof(ChCliQuestRecord));
        state->quests.Trim(state->quests.Count() - 1);
    }
    if (state->activeQuest == id) state->activeQuest = 0;
    // Sent even when the quest was not held, and after the removal, so a window that looks the id
    // up in response no longer finds it.
    CharCliBroadcast(CHAR_UI_QUEST_REMOVE, &id);
}

void CharCliQuestComplete(uint32_t id) {
    // Why: the bit array grows to hold the id; an id from a corrupt message would grow it without bound.
    if (id >= CHAR_QUEST_ID_LIMIT) {
        LogMsg(LOG_ERROR, "QuestComplete (quest %u): quest id out of range; ignored", id);
        return;
    }
    TArray<uint32_t>& completed = ChCliQuestGet()->completed;
    // Quest 70 is word 2, bit 6; the array must then hold at least 3 words.
    const unsigned word = id / 32;
    if (word >= completed.Count()) {
        const unsigned old = completed.Count();
        completed.SetCount(word + 1);
        // Only the words gained are zeroed, so bits set earlier stay and the new ones don't start
        // as random completions.
        memset(completed.Ptr() + old, 0, (word + 1 - old) * sizeof(uint32_t));
    }
    completed[word] |= 1u << (id % 32);
    // The bit is set first, so whoever handles the removal broadcast already sees the quest as
    // completed.
    CharCliQuestRemove(id);
}

void CharCliQuestSetCompleted(unsigned byteCount, const uint8_t* bytes) {
    TArray<uint32_t>& completed = ChCliQuestGet()->completed;
    // Rounds up to whole words: 5 bytes take 2 words. The zeroing below clears the 3 bytes the
    // copy does not reach. The message replaces the whole set, and a byteCount of 0 empties it
    // without reading bytes.
    const unsigned words = (byteCount + 3) / 4;
    completed.SetCount(words);
    if (words) {
        memset(completed.Ptr(), 0, words * sizeof(uint32_t));
        memcpy(completed.Ptr(), bytes, byteCount);
    }
}

void CharCliQuestNotify(uint32_t a, uint32_t b, uint32_t c) {
    ChCliQuestBroadcastNotice(CHAR_UI_QUEST_NOTIFY, a, b, c);
}

void CharCliQuestNotifyList(uint32_t a, uint32_t b, uint32_t c) {
    ChCliQuestBroadcastNotice(CHAR_UI_NOTICE_LIST, a, b, c);
}

void CharCliQuestLogAdd(uint32_t id, uint32_t flags, const wchar* text) {
    TArray<ChCliQuestLogEntry>& log = ChCliQuestGet()->log;
    unsigned index;
    // A known id keeps its text and flags, and nothing is broadcast; CharCliQuestLogSetText is the
    // way to change the text.
    if (log.FindSorted(id, &index)) return;
    log.Insert({id, CharCliTextDup(text), flags}, index);
    // The text is read from the stored entry, so the broadcast shows the log's own copy, with null
    // turned into an empty string.
    const CharUiQuestLogAdd record = {id, flags, ChCliQuestText(log[index].text)};
    CharCliBroadcast(CHAR_UI_QUEST_LOG_ADD, &record);
}

void CharCliQuestLogMark(uint32_t id) {
    ChCliQuestLogEntry* entry = ChCliQuestLogFind(id);
    if (!entry) return;
    entry->flags |= CHAR_QUEST_LOG_FLAG_MARKED;
    CharCliBroadcast(CHAR_UI_QUEST_LOG_MARK, &id);
}

void CharCliQuestLogSetText(uint32_t id, const wchar* text) {
    ChCliQuestLogEntry* entry = ChCliQuestLogFind(id);
    if (!entry) return;
    CharCliTextSet(&entry->text, text);
    CharCliBroadcast(CHAR_UI_QUEST_LOG_TEXT, &id);
}

// ---- Queries

uint32_t CharCliEnumQuests(unsigned* iterator) {
    const ChCliQuestState* state = ChCliQuestHeld();
    // Start *iterator at 0; (uint32_t)-1 marks the end. It is a plain index into the sorted array,
    // so adding or removing quests between calls can repeat or skip one.
    if (!state || *iterator >= state->quests.Count()) return (uint32_t)-1;
    return state->quests[(*iterator)++].id;
}

void CharCliGetQuestInfo(uint32_t id, CharQuestInfo* out) {
    // The quest must exist. The texts in *out still belong to the record, so they are to be used
    // before the quest is changed or removed.
    const ChCliQuestRecord* ptr = ChCliQuestFind(id);
    ASSERT(ptr);
    *out = {ChCliQuestText(ptr->name), ChCliQuestText(ptr->description), ptr->flags};
}

int CharCliGetQuestDetails(uint32_t id, CharQuestDetails* out) {
    const ChCliQuestRecord* ptr = ChCliQuestFind(id);
    ASSERT(ptr);
    // Returns 0 with *out untouched, so a caller must check the result before reading it.
    if (!(ptr->flags & CHAR_CHALLENGE_FLAG_DESC_FILLED)) return 0;
    *out = {ChCliQuestText(ptr->logText1), ChCliQuestText(ptr->logText2), ChCliQuestText(ptr->text3),
            ptr->value3};
    return 1;
}

bool CharCliGetActiveQuest(uint32_t* id, CharQuestMarker* marker, uint32_t* map) {
    const ChCliQuestState* state = ChCliQuestHeld();
    // activeQuest may name no held quest, as after CharCliClearActiveQuest; the outputs then get
    // 0, no marker and MISSIONS, and the result is false. Each output pointer may be null.
    const ChCliQuestRecord* quest = state ? ChCliQuestFind(state->activeQuest) : nullptr;
    if (id) *id = quest ? quest->id : 0;
    if (marker) *marker = quest ? quest->marker : CH_QUEST_NO_MARKER;
    if (map) *map = quest ? quest->map : MISSIONS;
    return quest != nullptr;
}

// A reference to the live array, one bit per quest id, which later completion messages change or
// resize. Unlike the other queries it needs the state to exist.
const TArray<uint32_t>& CharCliGetCompletedQuests() {
    return ChCliQuestGet()->completed;
}

uint32_t CharCliEnumQuestEntries(unsigned* iterator) {
    const ChCliQuestState* state = ChCliQuestHeld();
    if (!state || *iterator >= state->log.Count()) return (uint32_t)-1;
    return state->log[(*iterator)++].id;
}

void CharCliGetQuestLogEntry(uint32_t id, CharQuestLogEntryInfo* out) {
    const ChCliQuestLogEntry* ptr = ChCliQuestLogFind(id);
    ASSERT(ptr);
    *out = {ChCliQuestText(ptr->text), ptr->flags};
}

// ---- Commands

void CharCliSelectActiveQuest(uint32_t id) {
    const ChCliQuestRecord* ptr = ChCliQuestFind(id);
    ASSERT(ptr);
    // The choice takes effect locally without waiting for the server. Windows hear of it here only
    // if a marker is known; otherwise the message to the server carries 1 as its second argument.
    ChCliQuestGet()->activeQuest = id;
    const bool hasMarker = ChCliQuestHasMarker(ptr->marker);
    if (hasMarker) ChCliQuestBroadcastRecord(CHAR_UI_QUEST_MARKER, *ptr, ptr->flags);
    CharMsgSendChallengeSelect(id, hasMarker ? 0 : 1);
}

void CharCliClearActiveQuest() {
    // Differs from the 0 that CharCliQuestRemove and ChCliQuestReset leave, so the state still
    // tells a clearing by command from having no active quest.
    ChCliQuestGet()->activeQuest = CHAR_QUEST_CLEARED;
    CharCliBroadcast(CHAR_UI_QUEST_ACTIVE_CLEAR, nullptr);
    CharMsgSendChallengeClear();
}

void CharCliQuestCommand(uint32_t id) {
    // Asking about a quest the client does not hold is a caller's error, so it is asserted rather
    // than logged as for server messages.
    if (!ChCliQuestFind(id)) ASSERT_TEXT("context->challengeSortArray.Find(challenge)");
    CharMsgSendChallengeCommand(id);
}

void CharCliQuestRequest(uint32_t id) {
    if (!ChCliQuestFind(id)) ASSERT_TEXT("context->challengeSortArray.Find(challenge)");
    CharMsgSendChallengeRequest(id);
}
