// AccountCliLocal.h: the account module's state, AcctCliContext, held in property-context slot 10
// (PROP_SLOT_ACCOUNT), and what the module's files share. The game thread.
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Rtl/BitArray.h"
#include "Vq/Account/AcctCliTemplate.h"
#include "Vq/Account/Cli/AccountCli.h"

#include <cstdint>

struct AccountCounter {
    uint32_t id; // the array is sorted ascending by id, without duplicates
    uint32_t total;
    uint32_t used;
};

struct AccountTimer {
    uint32_t type;
    uint32_t duration;     // seconds
    uint32_t endPrimary;   // calendar seconds (TimeGetSeconds)
    uint32_t endSecondary; // calendar seconds
    uint32_t warned;       // bit j set once warning j (ACCOUNT_TIMER_WARNING_SECONDS) has passed
};

struct AccountUnlock {
    uint32_t unlockIndex; // below ITEM_PVP_UNLOCK_COUNT; the list is sorted ascending by it, no duplicates
    uint32_t dataOffset;  // of its first word in the list's data words
    uint32_t dataCount;   // at most ACCOUNT_UNLOCK_WORDS_MAX
};

// An item unlock list: the data words of its entries, concatenated (words no entry references are dropped
// once they outnumber the referenced ones), the entries and their bits. Invariant: bit i set exactly when an
// entry of index i is in the list, and every entry's words lie inside the data.
struct AccountUnlockList {
    TArray<uint32_t> data;
    TArray<AccountUnlock> list;
    TBitArray bits;
    uint32_t liveWords; // the words the entries reference, summed
};

struct AcctCliContext {
    TArray<AccountCounter> m_counters;
    TArray<AccountTimer> m_timers; // in arrival order; entry 0 is the leading timer
    TBitArray m_flagBits;
    AccountUnlockList m_items;   // the live item unlocks
    AccountUnlockList m_pending; // the next list, until message 27 makes it the live one
    TBitArray m_skillBits;
    uint32_t m_unlockFlags;           // ACCOUNT_UNLOCK_FLAG_*
    AcctCliTemplateStore m_templates; // the skill and equipment templates the windows listed
};

constexpr unsigned ACCOUNT_COUNTER_CHUNK = 21;
constexpr unsigned ACCOUNT_TIMER_CHUNK = 12;
constexpr unsigned ACCOUNT_UNLOCK_CHUNK = 21;
constexpr unsigned ACCOUNT_WORD_CHUNK = 64;

// The state in the current property context; null when there is none.
AcctCliContext* AcctCliGetContext();
AcctCliContext* AcctCliCreate();
void AcctCliDestroy(AcctCliContext* context);

// Broadcasts UI message msgId with record (null: none).
void AcctCliPost(uint32_t msgId, const void* record = nullptr);

// The unlock list's entry of unlockIndex, or null; *index (may be null) where it is or would go.
AccountUnlock* AcctCliUnlockFind(AccountUnlockList* list, uint32_t unlockIndex, unsigned* index);
// Stores count words as the entry of unlockIndex (the bit set; the entry added at its sorted place or, with
// another count, pointed at newly appended words), then compacts the data when due.
void AcctCliUnlockPut(AccountUnlockList* list, uint32_t unlockIndex, unsigned count, const uint32_t* words);
// Empties the list (its arrays freed).
void AcctCliUnlockClear(AccountUnlockList* list);

// The handlers (AcctCliApi.cpp: 15, 19 to 22; AcctCliUnlock.cpp: the rest).
int AcctCliRecvCounter(const void* msg, void*);
int AcctCliRecvTimerRemove(const void* msg, void*);
int AcctCliRecvTimerStart(const void* msg, void*);
int AcctCliRecvTimerShorten(const void* msg, void*);
int AcctCliRecvText(const void* msg, void*);
int AcctCliRecvFlagClear(const void* msg, void*);
int AcctCliRecvUnlockRemove(const void* msg, void*);
int AcctCliRecvSkillClear(const void* msg, void*);
int AcctCliRecvFlagSet(const void* msg, void*);
int AcctCliRecvFlags(const void* msg, void*);
int AcctCliRecvUnlockAdd(const void* msg, void*);
int AcctCliRecvUnlockPending(const void* msg, void*);
int AcctCliRecvUnlockCommit(const void* msg, void*);
int AcctCliRecvSkillSet(const void* msg, void*);
int AcctCliRecvSkills(const void* msg, void*);
