// BitArray.cpp: the bit operations of TBitArray over its 32-bit words.
#include "Base/Rtl/BitArray.h"

#include <bit>

// Only grows, and leaves zero words at the end, so a caller must then set a bit in the last word
// or trim to restore the invariant.
void TBitArray::GrowWords(unsigned words) {
    // Why: FindFirstSet and FindFirstClear answer an int bit number.
    ASSERT(words <= BITARRAY_MAX_WORDS);
    unsigned old = Count();
    if (words <= old) return;
    SetCount(words);
    // The added words must read as clear, because callers OR into them or replace only part of
    // their bits.
    MemZero(TArray::Ptr() + old, (words - old) * (unsigned)sizeof(uint32_t));
}

void TBitArray::SetBytes(const void* data, unsigned bytes) {
    // Rounds up without computing bytes + 3, which could wrap; 5 bytes give 1 + 1 = 2 words.
    unsigned words = bytes / 4 + (bytes % 4 != 0);
    ASSERT(words <= BITARRAY_MAX_WORDS);
    SetCount(words);
    ASSERT(Bytes() >= bytes);
    const unsigned char* source = (const unsigned char*)data;
    uint32_t* word = TArray::Ptr();
    for (unsigned i = 0; i < words; ++i) {
        uint32_t value = 0;
        // Shifting bytes into place gives the same words on any host byte order, and leaves the
        // missing bytes of a partial last word zero.
        for (unsigned b = 0; b < 4 && 4 * i + b < bytes; ++b) value |= (uint32_t)source[4 * i + b] << (8 * b);
        word[i] = value;
    }
    TrimZeroWords();
}

void TBitArray::Or(const TBitArray& other) {
    unsigned words = other.Count();
    GrowWords(words);
    uint32_t* dest = TArray::Ptr();
    const uint32_t* source = other.Ptr();
    // No trim is needed: OR clears nothing, and the last word of other is nonzero by the
    // invariant.
    for (unsigned i = 0; i < words; ++i) dest[i] |= source[i];
}

int TBitArray::FindFirstSet(unsigned word, uint32_t mask) const {
    const uint32_t* words = Ptr();
    for (unsigned w = word; w < Count(); ++w) {
        // The mask applies to the starting word alone; a mask of 0xFFFFFFE0 with word 0 starts the
        // search at bit 5.
        uint32_t bits = w == word ? words[w] & mask : words[w];
        if (bits) return (int)(w * 32 + std::countr_zero(bits));
    }
    return -1;
}

int TBitArray::FindFirstClear(unsigned word, uint32_t mask) const {
    const uint32_t* words = Ptr();
    for (unsigned w = word; w < Count(); ++w) {
        uint32_t bits = w == word ? ~words[w] & mask : ~words[w];
        if (bits) return (int)(w * 32 + std::countr_zero(bits));
    }
    // Here -1 means that no stored word has a suitable clear bit; the bits from Count() * 32 on
    // are still clear.
    return -1;
}

void TBitArray::SetBits(unsigned first, unsigned count, unsigned value) {
    // Why: checked first, since the next check shifts by count.
    ASSERT(count <= 8 * sizeof(unsigned));
    ASSERT((count == 8 * sizeof(value)) || !(value >> count));
    if (!count) return;
    const unsigned shift = first % 32;
    const unsigned word = first / 32;
    // 64 bits hold a field that crosses a word boundary. With first 30, count 4 and value 0xB, the
    // field is 0x3C0000000 and the bits 0x2C0000000: word 0 takes 0xC0000000 under mask
    // 0xC0000000, word 1 takes 2 under mask 3.
    const uint64_t field = ((count == 32 ? 0xFFFFFFFFull : (1ull << count) - 1)) << shift;
    const uint64_t bits = (uint64_t)value << shift;
    for (unsigned part = 0; part < 2; ++part) {
        const uint32_t partMask = (uint32_t)(field >> (32 * part));
        const uint32_t partBits = (uint32_t)(bits >> (32 * part));
        if (!partMask) break;
        const unsigned index = word + part;
        if (index >= Count()) {
            // Bits beyond the last word are clear already.
            if (!partBits) continue;
            GrowWords(index + 1);
        }
        // Fetched after GrowWords, which may move the words.
        uint32_t& target = TArray::Ptr()[index];
        target = (target & ~partMask) | partBits;
    }
    // Writing zeros may have emptied the last word.
    TrimZeroWords();
}

void TBitArray::SetBit(unsigned bit) {
    GrowWords(bit / 32 + 1);
    TArray::Ptr()[bit / 32] |= 1u << (bit % 32);
}

void TBitArray::ClearBit(unsigned bit) {
    if (bit / 32 >= Count()) return;
    TArray::Ptr()[bit / 32] &= ~(1u << (bit % 32));
    TrimZeroWords();
}

bool TBitArray::IsSet(unsigned bit) const {
    return bit / 32 < Count() && ((Ptr()[bit / 32] >> (bit % 32)) & 1);
}

void TBitArray::TrimZeroWords() {
    const uint32_t* words = Ptr();
    unsigned count = Count();
    while (count && !words[count - 1]) --count;
    // When every word is zero the count reaches 0, which leaves the set empty.
    Trim(count);
}
