// TokenTable.cpp: the keyword table's open addressing over a hash of each keyword's first characters.
#include "Base/Services/TokenTable.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Hash.h"
#include "Base/Rtl/Mem.h"
#include "Base/Rtl/Str.h"

CTokenTable::~CTokenTable() {
    MemFree(m_slots);
}

// Keeps the entries' text pointers without copying the characters, so the strings must outlive the
// table. It can run once per table.
void CTokenTable::Initialize(unsigned count, const TokenEntry* entries) {
    ASSERT(count);
    ASSERT(!m_slots);
    // The shortest keyword sets how many characters are hashed: "<br", "<brx" and "<c" give 2.
    m_hashLength = STR_NO_LIMIT;
    for (unsigned i = 0; i < count; ++i) {
        unsigned length = StrLen(entries[i].text);
        if (length < m_hashLength) m_hashLength = length;
    }
    ASSERT(m_hashLength);

    // Why: at least half the slots stay empty, so every probe path ends at an empty slot.
    unsigned slots = 1;
    while (slots < 2 * (uint64_t)count) slots <<= 1;
    m_slots = (Slot*)MEM_ALLOC_ZERO(slots * (unsigned)sizeof(Slot));
    // The slot count is a power of two, so the mask wraps an index: 3 keywords give 8 slots and
    // mask 7.
    m_mask = slots - 1;

    // Inserting in list order puts the earlier of two keywords with equal hashes first on the
    // probe path, so Probe finds it first.
    for (unsigned i = 0; i < count; ++i) {
        uint32_t hash = StrHashI(entries[i].text, m_hashLength);
        unsigned index = hash & m_mask;
        while (m_slots[index].text) index = (index + 1) & m_mask;
        m_slots[index] = {entries[i].text, entries[i].value, hash, StrLen(entries[i].text)};
    }
}

const CTokenTable::Slot* CTokenTable::Probe(const wchar* text, bool whole) const {
    ASSERT(m_slots);
    uint32_t hash = StrHashI(text, m_hashLength);
    for (unsigned index = hash & m_mask; m_slots[index].text; index = (index + 1) & m_mask) {
        const Slot& slot = m_slots[index];
        if (slot.hash != hash) continue;
        // A prefix match compares the keyword's length alone; a whole match also needs the text to
        // end there.
        if (!StrCmpI(slot.text, text, whole ? STR_NO_LIMIT : slot.length)) return &slot;
    }
    return nullptr;
}

int CTokenTable::Match(const wchar** cursor, uint32_t* value) const {
    const Slot* slot = Probe(*cursor, false);
    if (!slot) {
        *value = (uint32_t)-1;
        return 0;
    }
    *cursor += slot->length;
    *value = slot->value;
    return 1;
}

int CTokenTable::Find(const wchar* text, uint32_t* value) const {
    const Slot* slot = Probe(text, true);
    *value = slot ? slot->value : (uint32_t)-1;
    return slot ? 1 : 0;
}
