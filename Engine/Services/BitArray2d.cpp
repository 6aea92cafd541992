// BitArray2d.cpp: the chain of level bit arrays.
#include "Engine/Services/BitArray2d.h"

#include <cstring>

BitArray2d::~BitArray2d() {
    // Each level deletes the one after it, so this frees the whole chain behind it.
    delete next;
}

static void Grow(TArray<uint32_t>* words, unsigned count) {
    const unsigned old = words->Count();
    // Levels never shrink, and words already present keep their bits.
    if (count <= old) return;
    words->SetCount(count);
    memset(words->Ptr() + old, 0, (count - old) * sizeof(uint32_t));
}

void BitArray2dEnsureLevels(BitArray2d* base, unsigned count) {
    BitArray2d* level = base;
    for (unsigned i = 0; i < count; ++i) {
        if (!level->next) {
            level->next = new BitArray2d;
            // Only a new level is sized here; existing ones stay as they are.
            Grow(&level->next->words, base->words.Count());
        }
        level = level->next;
    }
}

TArray<uint32_t>* BitArray2dGetLevel(BitArray2d* base, unsigned level) {
    BitArray2d* array = base;
    for (unsigned i = 0; i < level && array; ++i) array = array->next;
    ASSERT(array);
    return &array->words;
}

void BitArray2dEnsureWord(BitArray2d* base, unsigned word) {
    // word is an index, so word 64 needs 65 words.
    for (BitArray2d* level = base; level; level = level->next) Grow(&level->words, word + 1);
}
