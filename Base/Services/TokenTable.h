// TokenTable.h: CTokenTable, a fixed table that maps short keywords to 32-bit values, matched without regard
// to ASCII case, either at a cursor in running text or as a whole word.
#pragma once

#include "Base/Rtl/Types.h"

// One keyword of the constant list a table is built from. The table keeps the text pointer: the list must
// outlive the table.
struct TokenEntry {
    const wchar* text;
    uint32_t value;
};

// Filled once by Initialize, then only read: reads may come from any thread once it is built. Nothing is
// allocated after Initialize. Keywords that share their first HashLength() characters lie on one probe path
// in list order and the first that fits wins, so a list puts a longer keyword before any keyword that is its
// prefix ("<brx" before "<br").
class CTokenTable {
public:
    CTokenTable() = default;
    ~CTokenTable();
    CTokenTable(const CTokenTable&) = delete;
    CTokenTable& operator=(const CTokenTable&) = delete;

    // Builds the table over count (> 0) entries with non-empty texts; a second call asserts.
    void Initialize(unsigned count, const TokenEntry* entries);

    // A keyword that begins at *cursor: its value, *cursor moved past it, 1. Else value -1, cursor kept, 0.
    // The text after the keyword is not looked at.
    int Match(const wchar** cursor, uint32_t* value) const;
    // The whole of text equal to a keyword: its value and 1. Else value -1 and 0.
    int Find(const wchar* text, uint32_t* value) const;

    unsigned SlotCount() const { return m_mask + 1; }    // a power of two, at least twice the entries
    unsigned HashLength() const { return m_hashLength; } // characters hashed: the shortest keyword's length

private:
    struct Slot {
        const wchar* text; // null: empty
        uint32_t value;
        uint32_t hash;
        unsigned length;
    };
    const Slot* Probe(const wchar* text, bool whole) const;

    Slot* m_slots = nullptr;
    unsigned m_mask = (unsigned)-1;
    unsigned m_hashLength = 0;
};
