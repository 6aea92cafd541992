// BitArray.h: a set of bits held in a growable array of 32-bit words that never ends in a zero word.
#pragma once

#include "Base/Rtl/Array.h"

// Most words a bit array may hold, so that every bit number fits in an int.
constexpr unsigned BITARRAY_MAX_WORDS = 0x4000000;

// Bit n is bit (n mod 32) of word n / 32. Invariant: the last word is nonzero, so an empty set has no words.
// Bits beyond the last word read as clear. One thread at a time. Constant-initialised when global.
class TBitArray : private TArray<uint32_t> {
public:
    using TArray<uint32_t>::Count; // words
    using TArray<uint32_t>::Bytes; // bytes of the words
    using TArray<uint32_t>::Clear; // frees the words

    const uint32_t* Ptr() const { return TArray<uint32_t>::Ptr(); } // the words; null when empty
    uint32_t operator[](unsigned index) const { return TArray<uint32_t>::operator[](index); } // word

    // Replaces the contents with bytes of data, little-endian: byte i is bits 8i to 8i+7.
    void SetBytes(const void* data, unsigned bytes);
    // Sets every bit that is set in other (which may be this array); grows as needed.
    void Or(const TBitArray& other);
    // Lowest set bit at or after word (its bits filtered by mask; later words whole), or -1.
    int FindFirstSet(unsigned word, uint32_t mask) const;
    // Lowest clear bit at or after word (its bits filtered by mask), only inside existing words; -1 if none.
    int FindFirstClear(unsigned word, uint32_t mask) const;
    // Sets count (<= 32) bits from first to the low bits of value, which must have no bits above count.
    void SetBits(unsigned first, unsigned count, unsigned value);
    void SetBit(unsigned bit);   // grows as needed; new words zero
    void ClearBit(unsigned bit); // a bit beyond the last word is already clear
    bool IsSet(unsigned bit) const;
    void TrimZeroWords(); // drops trailing zero words

private:
    void GrowWords(unsigned words);
};
