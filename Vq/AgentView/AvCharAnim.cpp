// AvCharAnim.cpp: the animation sets of character model files: one built from a model's sequence and
// action-point lists, (weapon kind, animation) pairs resolved with fallbacks into its slot cache, and the
// cache that shares sets by file name and deletes them a minute after their last user.
#include "Vq/AgentView/AvCharAnim.h"

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Hash.h"
#include "Base/Rtl/List.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Random.h"
#include "Base/Rtl/Str.h"
#include "Base/Rtl/Time.h"
#include "Vq/AgentView/AvSeq.h"

#include <algorithm>
#include <cstddef>

namespace {

constexpr unsigned AV_ANIM_SET_NAME_CHARS = 260;
constexpr uint32_t AV_ANIM_SET_SWEEP_MS = 15000;
constexpr uint32_t AV_ANIM_SET_IDLE_MS = 60000;
// Why one below the marker: the slot cache stores an entry's index + 1, so the last index must stay below
// AV_CHAR_ANIM_SLOT_NONE - 1.
constexpr unsigned AV_ANIM_SET_MAX_ENTRIES = AV_CHAR_ANIM_SLOT_NONE - 1;
// The ids that may be chosen at random, sorted for the search by halving.
constexpr uint32_t AV_ANIM_SET_SPECIAL_IDS[] = {0x3036F616, 0x313AC9D1, 0x358F8A7B,
                                                0x48A1B171, 0x5E4178FF, 0xBEC590C6};

// One distinct animation id of the model and its run of sequences.
struct AvAnimSetEntry {
    uint32_t id; // first: FindSorted's key
    uint32_t first;
    uint32_t count;
};

// A sequence of the model: its animation id and index.
struct AvAnimSetSequence {
    uint32_t id;
    uint32_t index;
};

} // namespace

class CCharAnimSet : public CRefObject {
public:
    CHashLink m_hashLink;
    TLink<CCharAnimSet> m_idleLink;
    wchar m_name[AV_ANIM_SET_NAME_CHARS] = {};
    uint16_t m_slots[AV_CHAR_ANIM_SLOTS] = {}; // see AvCharAnimSlot
    TArray<AvAnimSetEntry> m_dataArray;        // ascending by id
    TArray<uint32_t> m_specialIds;
    TArray<uint32_t> m_actionPoints; // ascending
    uint32_t m_lastUsed = 0;         // tick of the release that left the cache the only holder
};

namespace {

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
constexpr unsigned_ptr AV_ANIM_SET_HASH_LINK = offsetof(CCharAnimSet, m_hashLink);
constexpr unsigned_ptr AV_ANIM_SET_IDLE_LINK = offsetof(CCharAnimSet, m_idleLink);
#pragma GCC diagnostic pop

// The sets by the case-insensitive hash of their file name, and those that only the cache holds.
struct AvAnimSetCache {
    AvAnimSetCache() { table.Initialize(AV_ANIM_SET_HASH_LINK, 8); }
    THashTable<CCharAnimSet> table;
    TListDeclare<CCharAnimSet, AV_ANIM_SET_IDLE_LINK> idle; // in release order
    uint32_t lastSweep = 0;
};
AvAnimSetCache s_avAnimSetCache;

// Deletes the sets idle for more than a minute, at most once every 15 seconds. Ticks wrap: differences only.
void AvAnimSetSweep() {
    const uint32_t now = TimeGetMs();
    if (now - s_avAnimSetCache.lastSweep < AV_ANIM_SET_SWEEP_MS) return;
    s_avAnimSetCache.lastSweep = now;
    for (CCharAnimSet* set = s_avAnimSetCache.idle.Head(); set;) {
        CCharAnimSet* next = s_avAnimSetCache.idle.Next(set);
        // The cache's reference, the last: the destructor unlinks the set from the table and the list.
        if (now - set->m_lastUsed > AV_ANIM_SET_IDLE_MS) set->DecRef();
        set = next;
    }
}

CCharAnimSet* AvAnimSetFindName(const wchar* name, uint32_t hash) {
    for (CCharAnimSet* set = s_avAnimSetCache.table.FindHash(hash); set;
         set = s_avAnimSetCache.table.FindHashNext(set))
        if (!StrCmpI(set->m_name, name)) return set;
    return nullptr;
}

// The model's sequences by ascending id, the order the lookups by halving need. A model file that lists
// them otherwise is sorted, keeping each id's sequences in file order.
void AvAnimSetSortedSequences(HModel model, const wchar* name, TArray<AvAnimSetSequence>* sequences) {
    TArray<uint32_t> ids;
    ModelGetSequenceIds(model, &ids);
    AvAnimSetSequence* out = sequences->New(ids.Count());
    for (unsigned i = 0; i < ids.Count(); ++i) out[i] = {ids[i], i};
    if (std::is_sorted(ids.Ptr(), ids.Term())) return;
    LogMsg(LOG_ERROR, u"AvCharAnimGet: model %s lists its sequences out of id order; sorted them", name);
    std::stable_sort(sequences->Ptr(), sequences->Term(),
                     [](const AvAnimSetSequence& a, const AvAnimSetSequence& b) { return a.id < b.id; });
}

// One entry per run of an id's consecutive sequences. Sequences of an id that the file did not keep together
// (sorting brought them behind its first run) are left out: an entry names one range of indices.
void AvAnimSetBuildEntries(CCharAnimSet* set, const TArray<AvAnimSetSequence>& sequences) {
    for (unsigned i = 0; i < sequences.Count(); ++i) {
        const AvAnimSetSequence& sequence = sequences[i];
        AvAnimSetEntry* last = set->m_dataArray.Top();
        if (last && last->id == sequence.id) {
            if (sequence.index == last->first + last->count) ++last->count;
            continue;
        }
        if (set->m_dataArray.Count() == AV_ANIM_SET_MAX_ENTRIES) {
            LogMsg(LOG_ERROR, u"AvCharAnimGet: model %s has more than %u animation ids; kept the first %u",
                   set->m_name, AV_ANIM_SET_MAX_ENTRIES, AV_ANIM_SET_MAX_ENTRIES);
            return;
        }
        set->m_dataArray.Add({sequence.id, sequence.index, 1});
    }
}

void AvAnimSetCollectSpecials(CCharAnimSet* set) {
    set->m_specialIds.SetAlloc((unsigned)std::size(AV_ANIM_SET_SPECIAL_IDS));
    for (unsigned i = 0; i < set->m_dataArray.Count(); ++i) {
        const uint32_t id = set->m_dataArray[i].id;
        // Why the remainder first: it turns nearly every id away without the search.
        if ((id - 0x30000000u) % 23 == 4 &&
            std::binary_search(std::begin(AV_ANIM_SET_SPECIAL_IDS), std::end(AV_ANIM_SET_SPECIAL_IDS), id))
            set->m_specialIds.Add(id);
    }
}

CCharAnimSet* AvAnimSetBuild(HModel model, const wchar* name, bool wantSpecial) {
    CCharAnimSet* set = new CCharAnimSet;
    StrCopy(set->m_name, name, AV_ANIM_SET_NAME_CHARS);
    ModelEnumActionPoints(model, &set->m_actionPoints);
    std::sort(set->m_actionPoints.Ptr(), set->m_actionPoints.Term());
    TArray<AvAnimSetSequence> sequences;
    AvAnimSetSortedSequences(model, set->m_name, &sequences);
    AvAnimSetBuildEntries(set, sequences);
    if (wantSpecial) AvAnimSetCollectSpecials(set);
    return set;
}

// The slot value of the animation id (entry index + 1), 0 when the model lacks it.
uint16_t AvAnimSetLookup(const CCharAnimSet& set, uint32_t id) {
    unsigned index = 0;
    return set.m_dataArray.FindSorted(id, &index) ? (uint16_t)(index + 1) : 0;
}

// The first of key m's ids found among the kinds of kind's order, then among the kinds not in it; with
// onlyOwn among the kind itself alone.
uint16_t AvAnimSetSearchKinds(const CCharAnimSet& set, const AvWeaponKind& kind, uint32_t m, bool onlyOwn) {
    bool tried[AV_WEAPON_KINDS] = {};
    const unsigned ordered = onlyOwn ? 1 : AV_WEAPON_ORDER;
    for (unsigned i = 0; i < ordered; ++i) {
        tried[kind.order[i]] = true;
        if (uint16_t found = AvAnimSetLookup(set, AvCharAnimId(m, kind.order[i]))) return found;
    }
    if (onlyOwn) return 0;
    for (unsigned k = 0; k < AV_WEAPON_KINDS; ++k)
        if (!tried[k])
            if (uint16_t found = AvAnimSetLookup(set, AvCharAnimId(m, k))) return found;
    return 0;
}

uint16_t AvAnimSetResolve(const CCharAnimSet& set, unsigned weaponKind, unsigned animation) {
    const AvCharAnimRow& row = AvCharAnimGetRow(animation);
    const AvWeaponKind& kind = AvCharAnimGetKind(weaponKind);
    for (int32_t key : row.keys) {
        if (key == -1) continue;
        for (unsigned attempt = 0; attempt <= SEQ_FALLBACKS; ++attempt) {
            const uint32_t m = AvSeqFallback((uint32_t)key, attempt);
            if (m == AV_SEQ_NONE) continue;
            const bool onlyOwn = !attempt && (row.singleLetter & 1);
            if (uint16_t found = AvAnimSetSearchKinds(set, kind, m, onlyOwn)) return found;
        }
    }
    return AV_CHAR_ANIM_SLOT_NONE;
}

unsigned AvAnimSetSlotIndex(unsigned weaponKind, unsigned animation) {
    if (weaponKind >= AV_WEAPON_KINDS) ASSERT_TEXT("weaponKind < AV_WEAPON_KINDS");
    if (animation >= CHAR_ANIMATIONS) ASSERT_TEXT("animation < CHAR_ANIMATIONS");
    return weaponKind + AV_WEAPON_KINDS * animation;
}

} // namespace

CCharAnimSet* AvCharAnimGet(HModel model, bool wantSpecial) {
    AvAnimSetSweep();
    wchar name[AV_ANIM_SET_NAME_CHARS];
    ModelGetFileName(model, AV_ANIM_SET_NAME_CHARS, name);
    const uint32_t hash = StrHashI(name);
    if (CCharAnimSet* set = AvAnimSetFindName(name, hash)) {
        s_avAnimSetCache.idle.Unlink(set);
        set->IncRef();
        return set;
    }
    CCharAnimSet* set = AvAnimSetBuild(model, name, wantSpecial);
    s_avAnimSetCache.table.Add(set, hash);
    set->IncRef(); // the cache's
    set->IncRef(); // the caller's
    return set;
}

void AvCharAnimRelease(CCharAnimSet* set) {
    AvAnimSetSweep();
    // Why: the cache holds one reference of its own; a release by a caller that holds none would delete a
    // set the cache still lists.
    ASSERT(set->RefCount() > 1);
    set->DecRef();
    if (set->RefCount() != 1) return;
    s_avAnimSetCache.idle.LinkTail(set);
    set->m_lastUsed = TimeGetMs();
}

void AvCharAnimCacheShutdown() {
    while (CCharAnimSet* set = s_avAnimSetCache.table.Head()) {
        if (set->RefCount() != 1) ASSERT_TEXT("ptr->GetRefCount() == 1");
        set->DecRef();
    }
    s_avAnimSetCache.lastSweep = 0;
}

bool AvCharAnimFind(CCharAnimSet* set, unsigned weaponKind, unsigned animation, uint32_t* animationId,
                    unsigned* sequenceIndex) {
    uint16_t& slot = set->m_slots[AvAnimSetSlotIndex(weaponKind, animation)];
    if (!slot) slot = AvAnimSetResolve(*set, weaponKind, animation);
    if (slot == AV_CHAR_ANIM_SLOT_NONE) {
        *animationId = AV_SEQ_NONE;
        *sequenceIndex = 0;
        return false;
    }
    const AvAnimSetEntry& entry = set->m_dataArray[slot - 1u];
    *animationId = entry.id;
    // A run of several sequences: a random one on each call.
    *sequenceIndex = entry.count < 2 ? entry.first : entry.first + RandomUnsigned() % entry.count;
    return true;
}

bool AvCharAnimFindFirst(CCharAnimSet* set, unsigned weaponKind, uint32_t m, unsigned* sequenceIndex) {
    const AvWeaponKind& kind = AvCharAnimGetKind(weaponKind);
    const uint32_t ids[] = {AvCharAnimId(m, weaponKind), AvCharAnimId(m, kind.order[1]),
                            AvCharAnimId(m, kind.order[2]), AvSeqLetterId(m, 'u')};
    for (uint32_t id : ids) {
        if (const AvAnimSetEntry* entry = set->m_dataArray.FindSorted(id, nullptr)) {
            *sequenceIndex = entry->first;
            return true;
        }
    }
    return false;
}

uint32_t AvCharAnimRandomSpecial(CCharAnimSet* set) {
    const unsigned count = set->m_specialIds.Count();
    return count ? set->m_specialIds[RandomUnsigned() % count] : AV_SEQ_NONE;
}

bool AvCharAnimHasActionPoint(CCharAnimSet* set, uint32_t id) {
    return set->m_actionPoints.FindSorted(id, nullptr) != nullptr;
}

uint16_t AvCharAnimSlot(const CCharAnimSet* set, unsigned weaponKind, unsigned animation) {
    return set->m_slots[AvAnimSetSlotIndex(weaponKind, animation)];
}
