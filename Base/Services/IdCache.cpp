// IdCache.cpp: the id set's probing and its rebuild when it would pass two-thirds full.
#include "Base/Services/IdCache.h"

#include "Base/Rtl/Assert.h"

namespace {

// Keeps a set of nonzero ids in a power-of-two table, probed one slot at a time from the id's low
// bits. AddMany inserts in place while the table has room; otherwise it gathers old and new ids
// and rebuilds at the size computed here, at least twice their number (3 ids ask for 6 slots and
// get 8). Insert and Contains wrap with m_mask, so it has to change with each resize.
unsigned SlotsFor(uint64_t ids) {
    unsigned slots = 1;
    // Why: a 64-bit product, so a huge request asserts in the array instead of looping for ever.
    while (slots < 2 * ids && slots < 0x80000000u) slots <<= 1;
    return slots;
}

} // namespace

void CIdCache::Reserve(unsigned n) {
    ASSERT(!m_count);
    m_slots.SetCount(SlotsFor(n));
    MemZero(m_slots.Ptr(), m_slots.Bytes());
    m_mask = m_slots.Count() - 1;
}

void CIdCache::Insert(uint32_t id) {
    const unsigned start = id & m_mask;
    unsigned index = start;
    do {
        uint32_t& slot = m_slots[index];
        if (slot == id) return;
        if (!slot) {
            slot = id;
            ++m_count;
            return;
        }
        index = (index + 1) & m_mask;
    } while (index != start);
    ASSERT_TEXT("index != start");
}

void CIdCache::AddMany(unsigned n, const uint32_t* ids) {
    ASSERT(ids || !n);
    // n counts zeros and duplicates too, so a rebuild may come early but not late: in 8 slots, 5
    // ids pass (15 < 16) and 6 rebuild.
    if (((uint64_t)m_count + n) * 3 < (uint64_t)m_slots.Count() * 2) {
        for (unsigned i = 0; i < n; ++i)
            if (ids[i]) Insert(ids[i]);
        return;
    }

    TArray<uint32_t> all;
    all.SetAlloc(m_count + n, 0);
    for (unsigned i = 0; i < m_slots.Count(); ++i)
        if (m_slots[i]) all.Add(m_slots[i]);
    all.Add(ids, n);

    m_slots.SetCount(SlotsFor(all.Count()));
    MemZero(m_slots.Ptr(), m_slots.Bytes());
    m_mask = m_slots.Count() - 1;
    m_count = 0;
    for (unsigned i = 0; i < all.Count(); ++i)
        if (all[i]) Insert(all[i]);
}

int CIdCache::Contains(uint32_t id) const {
    if (!m_count || !id) return 0;
    const unsigned start = id & m_mask;
    unsigned index = start;
    do {
        uint32_t slot = m_slots[index];
        if (slot == id) return 1;
        // Ids are not removed one by one, so a gap proves the id absent: Insert would have used
        // this slot.
        if (!slot) return 0;
        index = (index + 1) & m_mask;
    } while (index != start);
    return 0;
}

void CIdCache::Clear() {
    m_count = 0;
    MemZero(m_slots.Ptr(), m_slots.Bytes());
}
