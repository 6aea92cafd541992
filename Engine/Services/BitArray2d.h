// BitArray2d.h: a chain of bit arrays of equal word counts, one per level (the visibility grid's level
// bitmaps). The game thread.
#pragma once

#include "Base/Rtl/Array.h"

struct BitArray2d {
    BitArray2d() { words.SetChunk(64); }
    ~BitArray2d();
    BitArray2d(const BitArray2d&) = delete;
    BitArray2d& operator=(const BitArray2d&) = delete;

    TArray<uint32_t> words;
    BitArray2d* next = nullptr; // owned
};

// Makes sure count further levels follow base, new ones with base's word count, all 0.
void BitArray2dEnsureLevels(BitArray2d* base, unsigned count);
// The words of level (0: base); a level that does not exist asserts.
TArray<uint32_t>* BitArray2dGetLevel(BitArray2d* base, unsigned level);
// Every level gets at least word + 1 words; new words are 0.
void BitArray2dEnsureWord(BitArray2d* base, unsigned word);
