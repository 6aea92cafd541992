// IdCache.h: CIdCache, a set of nonzero 32-bit ids with open addressing, for "seen already" tests.
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Types.h"

// Ids are their own hash: an id starts probing at id & (SlotCount() - 1) and steps one slot at a time. The
// table stays under two-thirds full; growing rebuilds it. One thread at a time.
class CIdCache {
public:
    CIdCache() = default;

    // Only while the set is empty (else it asserts): the smallest power of two not below 2n slots, all empty.
    void Reserve(unsigned n);
    // Adds n ids; ids already present are not added again and id 0 is ignored (0 marks an empty slot).
    void AddMany(unsigned n, const uint32_t* ids);
    int Contains(uint32_t id) const; // 1 or 0; 0 for id 0
    void Clear();                    // no ids; the slot count stays

    unsigned Count() const { return m_count; }
    unsigned SlotCount() const { return m_slots.Count(); }
    uint32_t Slot(unsigned index) const { return m_slots[index]; } // 0 when empty

private:
    void Insert(uint32_t id);

    unsigned m_count = 0;
    unsigned m_mask = 0;
    TArray<uint32_t> m_slots;
};
