// ItemCode.h: an item's property code: 32-bit words, one property each, up to a terminator word. Every
// reader takes the words and their count and never reads past that count, so a code that came from the
// server without a terminator is read up to its end. Pure functions; any thread.
#pragma once

#include <cstdint>

// Ends a code: a word with both top bits set.
constexpr uint32_t ITEM_CODE_TERMINATOR = 0xC0000000;
// Bit 19: the word closes a group (the name builder reads a group's words together).
constexpr uint32_t ITEM_CODE_GROUP_END = 0x80000;
constexpr uint32_t ITEM_CODE_ID_SHIFT = 20;
constexpr uint32_t ITEM_CODE_ID_MASK = 0x3FF;      // 10 bits
constexpr uint32_t ITEM_CODE_VALUE_MASK = 0x3FFFF; // bits 0 to 17: the whole (18-bit) value

// The property ids the item module reads, with the default a lookup gets when the code lacks the id.
// Each is read as the 10-bit value (bits 8 to 17) or the whole 18-bit value, as noted.
enum : uint32_t {
    ITEM_PROP_587 = 587,          // 10-bit
    ITEM_PROP_COMPONENTS = 590,   // 18-bit: component information
    ITEM_PROP_592 = 592,          // 10-bit
    ITEM_PROP_598 = 598,          // 18-bit
    ITEM_PROP_UPGRADE_TYPE = 603, // 10-bit: of a component, the item-type category its upgrade fits
    ITEM_PROP_606 = 606,          // 10-bit
    ITEM_PROP_614 = 614,          // 18-bit
    ITEM_PROP_PVP_INDEX = 630,    // 18-bit: the PvP item index of a PvP item
    ITEM_PROP_ATTRIB_REQ = 633,   // attribute (10-bit value) and level (low byte); no default
    ITEM_PROP_BOOK = 647,         // 18-bit: book index of a book
    ITEM_PROP_648 = 648,          // 18-bit
};
constexpr uint32_t ITEM_PROP_587_DEFAULT = 14;
constexpr uint32_t ITEM_PROP_COMPONENTS_DEFAULT = 14;    // the result of the components query
constexpr uint32_t ITEM_PROP_COMPONENTS_OUT_DEFAULT = 0; // its out value
constexpr uint32_t ITEM_PROP_592_DEFAULT = 41;
constexpr uint32_t ITEM_PROP_598_DEFAULT = 0;
constexpr uint32_t ITEM_PROP_UPGRADE_TYPE_DEFAULT = 46;
constexpr uint32_t ITEM_PROP_606_DEFAULT = 10;
constexpr uint32_t ITEM_PROP_614_DEFAULT = 0;
constexpr uint32_t ITEM_PROP_PVP_INDEX_DEFAULT = 0;
constexpr uint32_t ITEM_PROP_BOOK_DEFAULT = 33; // ITEM_BOOKS (Vq/Const/ConstItem.h): not a book
constexpr uint32_t ITEM_PROP_648_DEFAULT = 0;

// ---- One word ------------------------------------------------------------------------------------------

inline bool ItemCodeIsTerminator(uint32_t word) {
    return (word & ITEM_CODE_TERMINATOR) == ITEM_CODE_TERMINATOR;
}
inline uint32_t ItemCodeWordId(uint32_t word) {
    return (word >> ITEM_CODE_ID_SHIFT) & ITEM_CODE_ID_MASK;
}
inline uint32_t ItemCodeWordValue(uint32_t word) { // the 10-bit value, bits 8 to 17
    return (word >> 8) & 0x3FF;
}
inline uint32_t ItemCodeWordValueFull(uint32_t word) { // the 18-bit value, bits 0 to 17
    return word & ITEM_CODE_VALUE_MASK;
}
inline uint32_t ItemCodeWordLowByte(uint32_t word) { // the second small value of a two-value property
    return word & 0xFF;
}
inline bool ItemCodeWordClosesGroup(uint32_t word) {
    return (word & ITEM_CODE_GROUP_END) != 0;
}

// ---- A code: count words at words (null only with count 0) ----------------------------------------------

// Words before the first terminator; count when there is none. The stored code is these words and one
// terminator.
unsigned ItemCodeLength(const uint32_t* words, unsigned count);
// The first word before the terminator whose id is id: true with *word set; false (*word untouched) when
// the code lacks the id.
bool ItemCodeFind(const uint32_t* words, unsigned count, uint32_t id, uint32_t* word);
// The 10-bit value of the first word with id; defaultValue when the code lacks the id.
uint32_t ItemCodeGetProperty(const uint32_t* words, unsigned count, uint32_t id, uint32_t defaultValue);
// The 18-bit value of the first word with id; defaultValue when the code lacks the id.
uint32_t ItemCodeGetPropertyFull(const uint32_t* words, unsigned count, uint32_t id, uint32_t defaultValue);
// The end of the group that starts at index first (<= count): the index after the first word from first on
// that closes a group; the terminator's index (or count) when none does before it.
unsigned ItemCodeFindGroupEnd(const uint32_t* words, unsigned count, unsigned first);
