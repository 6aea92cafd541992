// AcctCliUnlock.cpp: the account's unlocks: the flag bits, the item unlock lists (the live one and the next
// one being received) with their data words, the skill bits, the unlock text and the handlers of messages
// 16 to 18 and 23 to 29.
#include "Base/Rtl/Log.h"
#include "Vq/Account/Cli/AccountCliLocal.h"
#include "Vq/Account/Cli/AccountCliMsg.h"
#include "Vq/Const/ConstItem.h"
#include "Vq/Const/ConstSkill.h"
#include "Vq/UiMsg/UiMsg.h"

#include <cstdint>
#include <cstring>

namespace {

// The decoded records (id, then each field widened to 32 bits; a list as its count and room for all).
struct AcctCliMsgValue {
    // Serves messages 16 to 18: value is a flag bit, an unlock index or a skill, depending on the
    // handler that casts to it.
    uint32_t id, value;
};
// Only bit changes the state; value, first and second are passed on in the broadcast as they came,
// and a nonzero silent suppresses that broadcast.
struct AcctCliMsgFlagSet {
    uint32_t id, bit, value, first, second, silent;
};
struct AcctCliMsgWords8 {
    uint32_t id, count, words[ACCOUNT_FLAG_WORDS_MAX];
};
struct AcctCliMsgWords128 {
    uint32_t id, count, words[ACCOUNT_SKILL_WORDS_MAX];
};
// The silent field stands between the index and the count, so this record and the pending one
// below are not interchangeable: read through the wrong type, count would come from another field.
struct AcctCliMsgUnlockAdd {
    uint32_t id, unlockIndex, silent, count, words[ACCOUNT_UNLOCK_WORDS_MAX];
};
struct AcctCliMsgUnlockPending {
    uint32_t id, unlockIndex, count, words[ACCOUNT_UNLOCK_WORDS_MAX];
};
struct AcctCliMsgSkillSet {
    uint32_t id, skill, silent;
};

// Replaces the bits by count words.
void AcctCliBitsAssign(TBitArray* bits, unsigned count, const uint32_t* words) {
    // The old bits go first, so a shorter list also clears what lay beyond it and a count of 0
    // leaves none set. Word i covers bits 32 * i to 32 * i + 31, so word 2 holds bits 64 to 95; a
    // zero word is skipped because its bits are already clear.
    bits->Clear();
    for (unsigned i = count; i-- > 0;)
        if (words[i]) bits->SetBits(32 * i, 32, words[i]);
}

// Why: the server's unlock indexes and skills are checked before they index a table or grow a bit array;
// false (with an Error line) for one out of range.
bool AcctCliUnlockIndexValid(const char* func, uint32_t unlockIndex) {
    if (unlockIndex < ITEM_PVP_UNLOCK_COUNT) return true;
    LogMsg(LOG_ERROR, "%s: unlock index %u is not below %u; the message is dropped", func, unlockIndex,
           ITEM_PVP_UNLOCK_COUNT);
    return false;
}
bool AcctCliSkillValid(const char* func, uint32_t skill) {
    if (skill < SKILLS) return true;
    LogMsg(LOG_ERROR, "%s: skill %u is not below %u; the message is dropped", func, skill, SKILLS);
    return false;
}
bool AcctCliWordCountValid(const char* func, uint32_t count, uint32_t max) {
    // A count equal to max passes. The handlers check this before they read words, since a larger
    // count would run past the record's array.
    if (count <= max) return true;
    LogMsg(LOG_ERROR, "%s: %u words are more than %u; the message is dropped", func, count, max);
    return false;
}

// Keeps only the words the entries reference, in the entries' order, once the others outnumber them.
void AcctCliUnlockCompact(AccountUnlockList* list) {
    // Words that no entry references are dead: replacing an entry by one of another length, or
    // removing it, leaves them behind. With 10 words of which 6 are live, 4 are dead and nothing
    // happens; with 4 live, 6 are dead and the array is rebuilt with 4. So most changes cost no
    // rebuild, yet data never stays above twice the live words after a put or a removal.
    const unsigned dead = list->data.Count() - list->liveWords;
    if (dead <= list->liveWords) return;
    TArray<uint32_t> data;
    data.SetChunk(ACCOUNT_WORD_CHUNK);
    data.SetAlloc(list->liveWords, 0);
    for (unsigned i = 0; i < list->list.Count(); ++i) {
        AccountUnlock& entry = list->list[i];
        // Taken before the words are appended, so it is where this entry's words begin in the new
        // array. The entries themselves stay in place; only their offsets change.
        const uint32_t offset = data.Count();
        if (entry.dataCount) data.Add(list->data.Ptr() + entry.dataOffset, entry.dataCount);
        entry.dataOffset = offset;
    }
    list->data = static_cast<TArray<uint32_t>&&>(data);
}

} // namespace

// Returns null on a miss, and index then receives the place where unlockIndex belongs, which the
// insertion in AcctCliUnlockPut relies on. A caller that needs no position passes null.
AccountUnlock* AcctCliUnlockFind(AccountUnlockList* list, uint32_t unlockIndex, unsigned* index) {
    return list->list.FindSorted(unlockIndex, index);
}

// Adds or replaces one entry and keeps the parts of the list in step: each entry has its bit set,
// the entries stay sorted by index, and liveWords is the sum of their dataCount. The handlers
// check the index and the count before they call.
void AcctCliUnlockPut(AccountUnlockList* list, uint32_t unlockIndex, unsigned count, const uint32_t* words) {
    ASSERT(unlockIndex < ITEM_PVP_UNLOCK_COUNT && count <= ACCOUNT_UNLOCK_WORDS_MAX);
    list->bits.SetBit(unlockIndex);
    unsigned index = 0;
    AccountUnlock* entry = AcctCliUnlockFind(list, unlockIndex, &index);
    // Words of the same length are overwritten in place, so the offset and liveWords stay right
    // and no word goes dead.
    if (entry && entry->dataCount == count) {
        if (count) memcpy(list->data.Ptr() + entry->dataOffset, words, count * sizeof(uint32_t));
        return;
    }
    // Otherwise the new words go to the end and the old ones, if any, become dead. An entry that
    // goes from 2 words to 3 adds 3 to data, while liveWords drops by 2 and then rises by 3.
    const uint32_t offset = list->data.Count();
    if (count) list->data.Add(words, count);
    if (entry) {
        list->liveWords -= entry->dataCount;
        entry->dataOffset = offset;
        entry->dataCount = count;
    } else {
        list->list.Insert({unlockIndex, offset, count}, index);
    }
    list->liveWords += count;
    AcctCliUnlockCompact(list);
}

void AcctCliUnlockClear(AccountUnlockList* list) {
    list->data.Clear();
    list->list.Clear();
    list->bits.Clear();
    list->liveWords = 0;
}

const wchar* AccountCliGetUnlockText(uint32_t unlockIndex, uint32_t flags, const wchar** name,
                                     const wchar** description) {
    *name = nullptr;
    *description = nullptr;
    // Both outputs are already null here, so a rejected index leaves no stale pointer with the
    // caller.
    if (!AcctCliUnlockIndexValid("AccountCliGetUnlockText", unlockIndex)) return nullptr;
    AcctCliContext* context = AcctCliGetContext();
    // An unlock the account holds is described with the words received for it; one it lacks, or
    // any lookup without state, falls through to the table's own words.
    if (context && context->m_items.bits.IsSet(unlockIndex)) {
        AccountUnlock* entry = AcctCliUnlockFind(&context->m_items, unlockIndex, nullptr);
        ASSERT(entry); // "unlock": a set bit has its entry
        ItemCliGetUnlockText(unlockIndex, flags, entry->dataCount, context->m_items.data.Ptr() + entry->dataOffset,
                             name, description);
        return *name;
    }
    const ConstItemPvpUnlock* record = ConstItemPvpGetUnlock(unlockIndex);
    ItemCliGetUnlockText(unlockIndex, flags, record->wordCount, record->words, name, description);
    return *name;
}

// Points at the live bits, not at a copy: later messages change what the caller sees, and the
// pointer must not outlive the context.
const TBitArray* AccountCliGetUnlockedItems() {
    AcctCliContext* context = AcctCliGetContext();
    return context ? &context->m_items.bits : nullptr;
}

const TBitArray* AccountCliGetUnlockedSkills() {
    AcctCliContext* context = AcctCliGetContext();
    return context ? &context->m_skillBits : nullptr;
}

bool AccountCliUnlocksAreLoaded() {
    AcctCliContext* context = AcctCliGetContext();
    return context && (context->m_unlockFlags & ACCOUNT_UNLOCK_FLAG_LOADED);
}

// ---- Flag bits

int AcctCliRecvFlagClear(const void* msg, void*) {
    const AcctCliMsgValue* m = (const AcctCliMsgValue*)msg;
    AcctCliContext* context = AcctCliGetContext();
    if (!context) return 1;
    context->m_flagBits.ClearBit(m->value);
    const uint32_t record[1] = {m->value};
    AcctCliPost(UI_MSG_ACCOUNT_FLAG_CLEARED, record);
    return 1;
}

int AcctCliRecvFlagSet(const void* msg, void*) {
    const AcctCliMsgFlagSet* m = (const AcctCliMsgFlagSet*)msg;
    AcctCliContext* context = AcctCliGetContext();
    if (!context) return 1;
    // Why: the wire's field is 8 bits; a larger bit must not grow the array beyond the words message 24
    // sends.
    if (m->bit >= 32 * ACCOUNT_FLAG_WORDS_MAX) {
        LogMsg(LOG_ERROR, "AcctCliRecvFlagSet: flag bit %u out of range; the message is dropped", m->bit);
        return 1;
    }
    context->m_flagBits.SetBit(m->bit);
    if (m->silent) return 1;
    const uint32_t record[4] = {m->bit, m->value, m->first, m->second};
    AcctCliPost(UI_MSG_ACCOUNT_FLAG_SET, record);
    return 1;
}

int AcctCliRecvFlags(const void* msg, void*) {
    const AcctCliMsgWords8* m = (const AcctCliMsgWords8*)msg;
    AcctCliContext* context = AcctCliGetContext();
    if (!context || !AcctCliWordCountValid("AcctCliRecvFlags", m->count, ACCOUNT_FLAG_WORDS_MAX)) return 1;
    AcctCliBitsAssign(&context->m_flagBits, m->count, m->words);
    AcctCliPost(UI_MSG_ACCOUNT_FLAGS_REPLACED);
    return 1;
}

// ---- Item unlocks

int AcctCliRecvUnlockAdd(const void* msg, void*) {
    const AcctCliMsgUnlockAdd* m = (const AcctCliMsgUnlockAdd*)msg;
    AcctCliContext* context = AcctCliGetContext();
    if (!context || !AcctCliUnlockIndexValid("AcctCliRecvUnlockAdd", m->unlockIndex) ||
        !AcctCliWordCountValid("AcctCliRecvUnlockAdd", m->count, ACCOUNT_UNLOCK_WORDS_MAX))
        return 1;
    // This goes into the live list whether or not a full list has been committed. A later commit
    // replaces the live list as a whole, so the entry outlasts it only if the pending list holds
    // it too.
    AcctCliUnlockPut(&context->m_items, m->unlockIndex, m->count, m->words);
    if (m->silent) return 1;
    // The announcement names the unlock as the table describes it, not with the words just received.
    const ConstItemPvpUnlock* unlock = ConstItemPvpGetUnlock(m->unlockIndex);
    AccountCliUiUnlock record = {m->unlockIndex, nullptr, nullptr, unlock->iconFileId};
    ItemCliGetUnlockText(m->unlockIndex, 1, unlock->wordCount, unlock->words, &record.name, &record.description);
    AcctCliPost(UI_MSG_ITEM_UNLOCK_SET, &record);
    return 1;
}

int AcctCliRecvUnlockPending(const void* msg, void*) {
    const AcctCliMsgUnlockPending* m = (const AcctCliMsgUnlockPending*)msg;
    AcctCliContext* context = AcctCliGetContext();
    if (!context || !AcctCliUnlockIndexValid("AcctCliRecvUnlockPending", m->unlockIndex) ||
        !AcctCliWordCountValid("AcctCliRecvUnlockPending", m->count, ACCOUNT_UNLOCK_WORDS_MAX))
        return 1;
    // Why: the lookups search the list as sorted; an entry goes to its sorted place and a repeated index
    // replaces its entry, so a list sent out of order or twice still finds every entry.
    AcctCliUnlockPut(&context->m_pending, m->unlockIndex, m->count, m->words);
    return 1;
}

int AcctCliRecvUnlockCommit(const void*, void*) {
    AcctCliContext* context = AcctCliGetContext();
    if (!context) return 1;
    AccountUnlockList& live = context->m_items;
    AccountUnlockList& pending = context->m_pending;
    // The whole list changes hands at once, so lookups never see a half-received one. Offsets
    // count from the start of data and therefore stay right after the move. An empty pending list
    // is valid and leaves the account with no item unlocks.
    live.data = static_cast<TArray<uint32_t>&&>(pending.data);
    live.list = static_cast<TArray<AccountUnlock>&&>(pending.list);
    live.bits.Clear();
    live.bits.Or(pending.bits);
    live.liveWords = pending.liveWords;
    // Must come after liveWords and the bits are copied, as it resets both; the next series of
    // pending messages then starts from an empty list.
    AcctCliUnlockClear(&pending);
    // Set before the broadcast, so a window that asks in reply finds the unlocks loaded.
    // AccountCliReset leaves it set.
    context->m_unlockFlags |= ACCOUNT_UNLOCK_FLAG_LOADED;
    AcctCliPost(UI_MSG_ITEM_UNLOCKS_REPLACED);
    return 1;
}

int AcctCliRecvUnlockRemove(const void* msg, void*) {
    const AcctCliMsgValue* m = (const AcctCliMsgValue*)msg;
    AcctCliContext* context = AcctCliGetContext();
    if (!context || !AcctCliUnlockIndexValid("AcctCliRecvUnlockRemove", m->value)) return 1;
    AccountUnlockList& live = context->m_items;
    if (!live.bits.IsSet(m->value)) return 1;
    live.bits.ClearBit(m->value);
    unsigned index = 0;
    AccountUnlock* entry = AcctCliUnlockFind(&live, m->value, &index);
    ASSERT(entry); // "deleted": a set bit has its entry
    // Read before the shift below, after which this pointer would no longer name the removed
    // entry.
    live.liveWords -= entry->dataCount;
    const unsigned count = live.list.Count();
    // Closes the gap and keeps the order the sorted search needs. With 5 entries and index 1, 3
    // entries move down; for the last entry the size is 0.
    memmove(live.list.Ptr() + index, live.list.Ptr() + index + 1,
            (count - index - 1) * sizeof(AccountUnlock));
    live.list.Trim(count - 1);
    AcctCliUnlockCompact(&live);
    const uint32_t record[1] = {m->value};
    AcctCliPost(UI_MSG_ITEM_UNLOCK_REMOVED, record);
    return 1;
}

// ---- Skill bits

int AcctCliRecvSkillClear(const void* msg, void*) {
    const AcctCliMsgValue* m = (const AcctCliMsgValue*)msg;
    AcctCliContext* context = AcctCliGetContext();
    if (!context || !AcctCliSkillValid("AcctCliRecvSkillClear", m->value)) return 1;
    context->m_skillBits.ClearBit(m->value);
    const uint32_t record[1] = {m->value};
    // Sent even if the bit was already clear, unlike the removal of an item unlock, which stays
    // quiet for one that is not held.
    AcctCliPost(UI_MSG_SKILL_UNLOCK_CLEARED, record);
    return 1;
}

int AcctCliRecvSkillSet(const void* msg, void*) {
    const AcctCliMsgSkillSet* m = (const AcctCliMsgSkillSet*)msg;
    AcctCliContext* context = AcctCliGetContext();
    if (!context || !AcctCliSkillValid("AcctCliRecvSkillSet", m->skill)) return 1;
    context->m_skillBits.SetBit(m->skill);
    if (m->silent) return 1;
    const uint32_t record[1] = {m->skill};
    AcctCliPost(UI_MSG_SKILL_UNLOCK_SET, record);
    return 1;
}

int AcctCliRecvSkills(const void* msg, void*) {
    const AcctCliMsgWords128* m = (const AcctCliMsgWords128*)msg;
    AcctCliContext* context = AcctCliGetContext();
    if (!context || !AcctCliWordCountValid("AcctCliRecvSkills", m->count, ACCOUNT_SKILL_WORDS_MAX)) return 1;
    AcctCliBitsAssign(&context->m_skillBits, m->count, m->words);
    AcctCliPost(UI_MSG_SKILL_UNLOCKS_REPLACED);
    return 1;
}
