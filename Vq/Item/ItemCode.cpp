// ItemCode.cpp: lookups in an item's property code, each bounded by the terminator and by the word count.
#include "Vq/Item/ItemCode.h"

#include "Base/Rtl/Assert.h"

unsigned ItemCodeLength(const uint32_t* words, unsigned count) {
    unsigned index = 0;
    while (index < count && !ItemCodeIsTerminator(words[index])) ++index;
    return index;
}

bool ItemCodeFind(const uint32_t* words, unsigned count, uint32_t id, uint32_t* word) {
    // Why: the count bounds the scan too, so a code the server sent without a terminator is not overrun.
    for (unsigned index = 0; index < count && !ItemCodeIsTerminator(words[index]); ++index) {
        if (ItemCodeWordId(words[index]) == id) {
            *word = words[index];
            return true;
        }
    }
    return false;
}

uint32_t ItemCodeGetProperty(const uint32_t* words, unsigned count, uint32_t id, uint32_t defaultValue) {
    uint32_t word;
    return ItemCodeFind(words, count, id, &word) ? ItemCodeWordValue(word) : defaultValue;
}

uint32_t ItemCodeGetPropertyFull(const uint32_t* words, unsigned count, uint32_t id, uint32_t defaultValue) {
    uint32_t word;
    return ItemCodeFind(words, count, id, &word) ? ItemCodeWordValueFull(word) : defaultValue;
}

unsigned ItemCodeFindGroupEnd(const uint32_t* words, unsigned count, unsigned first) {
    ASSERT(first <= count);
    for (unsigned index = first; index < count && !ItemCodeIsTerminator(words[index]); ++index)
        if (ItemCodeWordClosesGroup(words[index])) return index + 1;
    return first + ItemCodeLength(words + first, count - first);
}
