// BitArrayTest.cpp: TBitArray operations, the no-trailing-zero-word invariant and its assertions.
#include "Base/Rtl/BitArray.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

// Checks a growable bit array by comparing its words with hand-worked lists and, over thousands of
// random steps, with a plain vector of bits. Words copies everything between Ptr() and Ptr() +
// Count(), so comparing its result checks the word count as well as the contents, and a zero word
// left at the end fails the test. The table tests build a fresh array for each case or only read a
// shared one, so their cases do not depend on order. The last test covers calls that must end the
// process.
std::vector<uint32_t> Words(const TBitArray& bits) {
    return std::vector<uint32_t>(bits.Ptr(), bits.Ptr() + bits.Count());
}

struct BytesCase {
    const char* name;
    std::vector<uint8_t> bytes;
    std::vector<uint32_t> words;
};

TEST(BitArray, SetBytesIsLittleEndianAndTrimmed) {
    const BytesCase cases[] = {
        {"five bytes make two words", {1, 2, 3, 4, 5}, {0x04030201, 0x05}},
        {"three bytes make one word", {0xAA, 0xBB, 0xCC}, {0xCCBBAA}},
        {"trailing zero word dropped", {1, 0, 0, 0, 0, 0}, {1}},
        {"zero words before a set one kept", {0, 0, 0, 0, 0x80}, {0, 0x80}},
        {"all zero leaves no words", {0, 0, 0, 0, 0, 0, 0, 0}, {}},
        {"no bytes", {}, {}},
    };
    for (const BytesCase& c : cases) {
        SCOPED_TRACE(c.name);
        TBitArray bits;
        bits.SetBit(300); // replaced, not merged
        // The first byte lands in the lowest 8 bits of word 0, so 1, 2, 3, 4 become 0x04030201.
        // Bytes missing from the last word count as zero. Bit 300 set above would leave ten words
        // if the old contents survived.
        bits.SetBytes(c.bytes.data(), (unsigned)c.bytes.size());
        EXPECT_EQ(Words(bits), c.words);
    }
}

TEST(BitArray, OrGrowsAndMerges) {
    TBitArray a, b;
    a.SetBit(1);
    b.SetBit(2);
    b.SetBit(70);
    // Bits 1 and 2 merge into 0x6. Bit 70 is bit 6 of word 2, giving 0x40, and the word between
    // must come out as zero.
    a.Or(b);
    EXPECT_EQ(Words(a), (std::vector<uint32_t>{0x6, 0, 0x40}));
    TBitArray empty;
    a.Or(empty);
    // The argument is the array itself here, so Or must cope with its source and target being the
    // same words.
    a.Or(a);
    EXPECT_EQ(Words(a), (std::vector<uint32_t>{0x6, 0, 0x40}));
    empty.Or(b);
    EXPECT_EQ(Words(empty), Words(b));
}

// The mask applies to the given word, but results are bit numbers counted from the start of the
// array, or -1 when nothing is found.
struct FindCase {
    unsigned word;
    uint32_t mask;
    int firstSet, firstClear;
};

TEST(BitArray, FindFirstMasksOnlyTheStartingWord) {
    TBitArray bits;
    // word 0: all ones; word 1: 0x000000FF; word 2: 0x00000101
    bits.SetBits(0, 32, 0xFFFFFFFF);
    // Bits 0 to 39 are now set without a gap, which is why 40 is the first clear bit in most
    // cases.
    bits.SetBits(32, 8, 0xFF);
    bits.SetBit(64);
    bits.SetBit(72);
    const FindCase cases[] = {
        {0, 0xFFFFFFFF, 0, 40},  // word 0 is full, so the first clear bit is in word 1
        {0, 0xFFFFFFF0, 4, 40},  //
        {1, 0xFFFFFFFF, 32, 40}, //
        {1, 0xFFFFFF00, 64, 40}, // the low 8 bits of word 1 are ignored, those of word 2 are not
        {1, 0x000000F0, 36, 65}, // no clear bit among the masked bits of word 1: word 2 whole
        {2, 0xFFFFFFFF, 64, 65}, //
        {2, 0xFFFFFE00, -1, 73}, // bits 0 and 8 of word 2 are masked away
        {2, 0, -1, -1},          // nothing in word 2 itself, and no words after it
        {3, 0xFFFFFFFF, -1, -1}, // beyond the last word
    };
    for (const FindCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.word << " " << std::hex << c.mask);
        // Both searches run on the same word and mask. For word 1 with mask 0xF0, the first set
        // bit is 32 + 4 = 36. Bits 4 to 7 are all set, so the clear search moves on to 0x101 in
        // word 2 and finds its bit 1, which is 65.
        EXPECT_EQ(bits.FindFirstSet(c.word, c.mask), c.firstSet);
        EXPECT_EQ(bits.FindFirstClear(c.word, c.mask), c.firstClear);
    }
    TBitArray empty;
    EXPECT_EQ(empty.FindFirstSet(0, 0xFFFFFFFF), -1);
    EXPECT_EQ(empty.FindFirstClear(0, 0xFFFFFFFF), -1); // only bits inside existing words
}

struct FieldCase {
    const char* name;
    unsigned first, count, value;
    std::vector<uint32_t> words; // after setting the field on words {0xF0F0F0F0, 0, 0x1}
};

TEST(BitArray, SetBitsWritesTheFieldOnly) {
    const FieldCase cases[] = {
        {"inside one word", 4, 8, 0xA5, {0xF0F0FA50, 0, 1}},
        {"across a word boundary", 28, 8, 0x3C, {0xC0F0F0F0, 3, 1}},
        {"whole word", 32, 32, 0xDEADBEEF, {0xF0F0F0F0, 0xDEADBEEF, 1}},
        {"clearing the last bit trims", 64, 1, 0, {0xF0F0F0F0}},
        {"clearing everything", 0, 32, 0, {0, 0, 1}},
        {"zeros beyond the end do not grow", 200, 16, 0, {0xF0F0F0F0, 0, 1}},
        {"grows for set bits", 100, 4, 0x9, {0xF0F0F0F0, 0, 1, 0x90}},
        {"low part zero, high part set beyond the end", 126, 4, 0xC, {0xF0F0F0F0, 0, 1, 0, 0x3}},
        {"no bits", 5, 0, 0, {0xF0F0F0F0, 0, 1}},
    };
    for (const FieldCase& c : cases) {
        SCOPED_TRACE(c.name);
        TBitArray bits;
        // Nine bytes make three words, the last from a single byte: 0xF0F0F0F0, 0 and 1.
        const unsigned char bytes[] = {0xF0, 0xF0, 0xF0, 0xF0, 0, 0, 0, 0, 1};
        bits.SetBytes(bytes, sizeof(bytes));
        // For first 28 and count 8, value 0x3C splits into two halves: the low C replaces the top
        // four bits of word 0, and the high 3 goes into the bottom of word 1.
        bits.SetBits(c.first, c.count, c.value);
        EXPECT_EQ(Words(bits), c.words);
    }
}

TEST(BitArray, ClearingTheLastBitDropsZeroWords) {
    TBitArray bits;
    bits.SetBit(3);
    bits.SetBit(100);
    EXPECT_EQ(bits.Count(), 4u);
    bits.ClearBit(1000); // beyond the last word: nothing happens
    bits.ClearBit(99);   // already clear
    EXPECT_EQ(bits.Count(), 4u);
    // Bit 100 was alone in word 3, and words 2 and 1 were already zero, so one call must drop
    // three words.
    bits.ClearBit(100);
    EXPECT_EQ(Words(bits), (std::vector<uint32_t>{0x8}));
    bits.ClearBit(3);
    EXPECT_EQ(bits.Count(), 0u);
    // Reading a bit with no word behind it gives false rather than an assertion.
    EXPECT_FALSE(bits.IsSet(3));
}

// Random operations against a plain vector of bits; after each step the words, the invariant and the searches
// must agree with it.
TEST(BitArray, RandomStepsMatchAPlainBitVector) {
    // The fixed seed repeats the same steps on each run, so a failing step number can be
    // reproduced.
    std::mt19937 random(7);
    TBitArray bits;
    // 600 leaves room past the highest bit a step can set: a field starting at 511 with 32 bits
    // ends at 542. Clears and IsSet therefore also reach beyond the last word.
    std::vector<bool> model(600, false);
    auto pick = [&](unsigned bound) { return (unsigned)(random() % bound); };
    for (unsigned step = 0; step < 4000; ++step) {
        SCOPED_TRACE(step);
        switch (pick(6)) {
        case 0:
        case 1: {
            unsigned bit = pick(512);
            bits.SetBit(bit);
            model[bit] = true;
            break;
        }
        case 2: {
            unsigned bit = pick(600);
            bits.ClearBit(bit);
            model[bit] = false;
            break;
        }
        case 3: {
            unsigned first = pick(512), count = pick(33);
            // Shifting a 32-bit 1 by 32 is undefined, so a full-width field takes the random value
            // as it is. Narrower values are masked because SetBits asserts that the value fits the
            // field.
            unsigned value = count == 32 ? (unsigned)random() : (unsigned)random() & ((1u << count) - 1);
            bits.SetBits(first, count, value);
            for (unsigned i = 0; i < count; ++i) model[first + i] = (value >> i) & 1;
            break;
        }
        case 4: {
            TBitArray other;
            for (unsigned n = pick(6); n; --n) {
                unsigned bit = pick(512);
                other.SetBit(bit);
                model[bit] = true;
            }
            bits.Or(other);
            break;
        }
        case 5:
            // Replacing everything is kept rare, so that the other steps can build up contents
            // between resets.
            if (!pick(10)) {
                std::vector<uint8_t> bytes(pick(20));
                // About three bytes in four are zero, which often leaves zero words at the end for
                // SetBytes to trim.
                for (uint8_t& b : bytes) b = pick(4) ? 0 : (uint8_t)random();
                bits.SetBytes(bytes.data(), (unsigned)bytes.size());
                model.assign(600, false);
                for (unsigned i = 0; i < bytes.size() * 8; ++i) model[i] = (bytes[i / 8] >> (i % 8)) & 1;
            }
            break;
        }
        int last = -1, firstSet = -1;
        for (unsigned i = 0; i < model.size(); ++i) {
            ASSERT_EQ(bits.IsSet(i), (bool)model[i]) << "bit " << i;
            if (model[i]) {
                last = (int)i;
                if (firstSet < 0) firstSet = (int)i;
            }
        }
        // With no bit set, last is -1 and 31 / 32 gives 0 words; bit 31 gives 63 / 32 = 1, and bit
        // 32 gives 64 / 32 = 2.
        ASSERT_EQ(bits.Count(), (unsigned)(last + 32) / 32); // no trailing zero word
        ASSERT_EQ(bits.FindFirstSet(0, 0xFFFFFFFF), firstSet);
        int firstClear = -1;
        // The scan stops at the end of the existing words, as FindFirstClear does, so a completely
        // full array expects -1.
        for (unsigned i = 0; i < bits.Count() * 32; ++i) {
            if (!model[i]) {
                firstClear = (int)i;
                break;
            }
        }
        ASSERT_EQ(bits.FindFirstClear(0, 0xFFFFFFFF), firstClear);
    }
}

// The message is a regular expression matched against the error output, hence the escaped brackets
// and stars.
struct BitArrayDeathCase {
    const char* name;
    void (*run)();
    const char* message;
};
const BitArrayDeathCase s_bitArrayDeathCases[] = {
    {"field wider than a word",
     [] {
         TBitArray b;
         b.SetBits(0, 33, 1);
     },
     "count <= 8 \\* sizeof\\(unsigned\\)"},
    {"value wider than the field",
     [] {
         TBitArray b;
         b.SetBits(0, 4, 0x10);
     },
     "\\(count == 8 \\* sizeof\\(value\\)\\) \\|\\| !\\(value >> count\\)"},
    {"word past the end",
     [] {
         TBitArray b;
         // Bit 40 lies in word 1, so the array has two words and index 2 is the first one out of
         // range.
         b.SetBit(40);
         (void)b[2];
     },
     "index < m_count"},
    {"bit number beyond an int",
     [] {
         TBitArray b;
         b.SetBit(0xFFFFFFFF);
     },
     "BITARRAY_MAX_WORDS"},
};

TEST(BitArrayDeathTest, AssertionsEndTheProcess) {
    for (const BitArrayDeathCase& c : s_bitArrayDeathCases) {
        SCOPED_TRACE(c.name);
        // The statement runs in a child process, so the test program survives the exit with code
        // 1.
        EXPECT_EXIT(c.run(), testing::ExitedWithCode(1), c.message);
    }
}

} // namespace
