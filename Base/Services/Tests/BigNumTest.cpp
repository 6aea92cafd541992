// BigNumTest.cpp: BigNum against GMP on random and carry-heavy operands, its edge cases, the seeded generator
// and the checked key-agreement step.
#include "Base/Services/BigNum.h"

#include "Base/Rtl/Log.h"

#include <gmp.h>
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

// Runs BigNum operations beside GMP and compares the results as hex text. CRandomNum makes the
// operands, ToMpz and FromMpz carry values between the two libraries, and IsNormal checks what the
// text cannot show. Fixed tables cover edge cases and the seeded generator, and the BigNumDh
// fixture plays the other side of a key agreement with GMP. Mpz ties each GMP number to a scope,
// so a failed ASSERT that returns early still frees it. CErrorLog collects log lines in static
// storage, so only one should live at a time.
struct Mpz {
    mpz_t z;
    Mpz() { mpz_init(z); }
    explicit Mpz(unsigned long value) { mpz_init_set_ui(z, value); }
    ~Mpz() { mpz_clear(z); }
    Mpz(const Mpz&) = delete;
    Mpz& operator=(const Mpz&) = delete;
};

// The words go in least significant first, each in the machine's own byte order. A BigNum of zero
// has no words, and importing none sets z to 0. z must already be initialised.
void ToMpz(const BigNum& n, mpz_t z) {
    unsigned bytes;
    const uint32_t* words = n.GetData(&bytes);
    mpz_import(z, bytes / 4, -1, sizeof(uint32_t), 0, 0, words);
}

std::vector<uint8_t> BytesOf(const mpz_t z) {
    std::vector<uint8_t> bytes(mpz_sizeinbase(z, 256) + 1);
    size_t count = 0;
    mpz_export(bytes.data(), &count, -1, 1, 0, 0, z);
    // mpz_export reports how many bytes it wrote, least significant first; for zero that is none,
    // so the vector comes back empty.
    bytes.resize(count);
    return bytes;
}

// Zero arrives as 0 bytes, which the BigNum constructor turns into a number without words.
void FromMpz(BigNum* n, const mpz_t z) {
    std::vector<uint8_t> bytes = BytesOf(z);
    BigNum value((unsigned)bytes.size(), bytes.data());
    n->Assign(value);
}

// Gives lower-case digits without leading zeros, and "0" for zero. Because the value passes
// through GMP, surplus zero words at the top would not show here; the tests call IsNormal for
// those.
std::string Hex(const BigNum& n) {
    Mpz z;
    ToMpz(n, z.z);
    char* text = mpz_get_str(nullptr, 16, z.z);
    std::string result(text);
    // Given a null buffer, mpz_get_str allocates the text with GMP's allocator, which is malloc by
    // default, so free releases it.
    free(text);
    return result;
}

std::string Hex(const mpz_t z) {
    char* text = mpz_get_str(nullptr, 16, z);
    std::string result(text);
    free(text);
    return result;
}

// A number is normal when its top word is nonzero; zero is normal only with no words at all.
bool IsNormal(const BigNum& n) {
    return !n.Count() || n[n.Count() - 1];
}

// Words that stress carries and digit estimates as well as random ones.
class CRandomNum {
public:
    explicit CRandomNum(uint64_t seed) : m_random(seed) {}

    uint32_t Word() {
        // Half of the draws give one of the three special words, so long runs of carries and
        // borrows turn up often.
        switch (m_random() % 6) {
        case 0:
            return 0;
        case 1:
            return 0xFFFFFFFFu;
        case 2:
            return 0x80000000u;
        default:
            return (uint32_t)m_random();
        }
    }
    // A number of up to words words (at least one nonzero word when nonzero is set).
    void Fill(BigNum* n, unsigned words, bool nonzero) {
        std::vector<uint32_t> w(words);
        for (uint32_t& word : w) word = Word();
        // One bit set in the top word makes the number exactly words words long; otherwise the top
        // words may be zero and the BigNum comes out shorter, or zero.
        if (nonzero && words) w[words - 1] |= 1u << (m_random() % 32);
        n->Assign(BigNum(words * 4, w.data()));
    }
    // Exactly bits bits wide (top bit set).
    void FillBits(BigNum* n, unsigned bits) {
        // bits must be at least 1, since the top word is addressed below.
        std::vector<uint32_t> w((bits + 31) / 32);
        for (uint32_t& word : w) word = (uint32_t)m_random();
        unsigned top = (bits - 1) % 32;
        // Clears the bits above the top one and sets the top one: for 500 bits there are 16 words,
        // top is 19, the mask is 0xFFFFF and bit 19 is set.
        w.back() = (w.back() & (top == 31 ? 0xFFFFFFFFu : (2u << top) - 1)) | (1u << top);
        n->Assign(BigNum((unsigned)w.size() * 4, w.data()));
    }
    // The result is 0 to n - 1, so Below(12) gives at most 11; n must not be 0.
    unsigned Below(unsigned n) { return (unsigned)(m_random() % n); }

private:
    std::mt19937_64 m_random;
};

TEST(BigNum, BytesAreReadLittleEndianAndNormalised) {
    // Five bytes span two words, but the second is zero and is dropped, which leaves one word and
    // 4 bytes.
    const uint8_t one[] = {1, 0, 0, 0, 0};
    BigNum n(sizeof(one), one);
    unsigned bytes = 0;
    n.GetData(&bytes);
    EXPECT_EQ(n.Count(), 1u);
    EXPECT_EQ(n[0], 1u);
    EXPECT_EQ(bytes, 4u);

    const uint8_t partial[] = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66}; // a last partial word is zero-extended
    BigNum m(sizeof(partial), partial);
    ASSERT_EQ(m.Count(), 2u);
    EXPECT_EQ(m[0], 0x44332211u);
    EXPECT_EQ(m[1], 0x6655u);

    const uint8_t zeros[] = {0, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(BigNum(sizeof(zeros), zeros).Count(), 0u);
    EXPECT_EQ(BigNum(0, nullptr).Count(), 0u);
    EXPECT_EQ(BigNum(0u).Count(), 0u);
}

TEST(BigNum, CompareByWordCountThenFromTheTop) {
    // The first two values are 2^32 and 2^32 - 1, neighbours that differ in word count, so the
    // longer one must win although its low word is 0.
    const uint32_t twoWords[] = {0, 1}, big[] = {0xFFFFFFFFu}, a[] = {5, 7}, b[] = {9, 6};
    BigNum two(8, twoWords), one(4, big), x(8, a), y(8, b), zero;
    EXPECT_EQ(two.Compare(one), 1);
    EXPECT_EQ(one.Compare(two), -1);
    EXPECT_EQ(x.Compare(y), 1); // the top word decides
    EXPECT_EQ(y.Compare(x), -1);
    EXPECT_EQ(x.Compare(x), 0);
    EXPECT_EQ(zero.Compare(zero), 0);
    EXPECT_EQ(zero.Compare(one), -1);
}

TEST(BigNum, SetBitRange) {
    struct Case {
        unsigned first, count;
        const char* hex;
    };
    const Case cases[] = {
        {0, 0, "0"},
        {5, 0, "0"},
        {0, 1, "1"},
        {3, 1, "8"},
        {0, 32, "ffffffff"},
        {31, 2, "180000000"},
        {32, 1, "100000000"},
        {4, 64, "ffffffffffffffff0"},
        {63, 1, "8000000000000000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.first) + "+" + std::to_string(c.count));
        // Starting from 77 shows that SetBitRange replaces the old value, also when count is 0 and
        // the result must be zero.
        BigNum n(77);
        n.SetBitRange(c.first, c.count);
        // For first 31 and count 2, bits 31 and 32 are set, which crosses a word boundary and
        // gives 180000000.
        EXPECT_EQ(Hex(n), c.hex);
        EXPECT_TRUE(IsNormal(n));
    }
}

TEST(BigNum, ShiftsMatchGmpAlsoInPlace) {
    CRandomNum random(11);
    for (unsigned round = 0; round < 400; ++round) {
        BigNum a, out;
        random.Fill(&a, random.Below(12), false);
        // Shifts stay below one word, 0 to 31, and 0 itself is among them.
        unsigned bits = random.Below(32);
        Mpz za, want;
        ToMpz(a, za.z);

        mpz_mul_2exp(want.z, za.z, bits);
        out.ShiftLeft(a, bits);
        ASSERT_EQ(Hex(out), Hex(want.z)) << "left " << bits;
        ASSERT_TRUE(IsNormal(out));
        BigNum same;
        same.Assign(a);
        // Source and destination are the same object here, so a word must not be overwritten
        // before it has been read.
        same.ShiftLeft(same, bits);
        ASSERT_EQ(Hex(same), Hex(want.z));

        // Rounding down equals dropping the shifted-out bits, because the numbers are never
        // negative.
        mpz_fdiv_q_2exp(want.z, za.z, bits);
        out.ShiftRight(a, bits);
        ASSERT_EQ(Hex(out), Hex(want.z)) << "right " << bits;
        ASSERT_TRUE(IsNormal(out));
        same.Assign(a);
        same.ShiftRight(same, bits);
        ASSERT_EQ(Hex(same), Hex(want.z));
    }
}

TEST(BigNum, ProductsMatchGmpAlsoInPlace) {
    CRandomNum random(12);
    for (unsigned round = 0; round < 1000; ++round) {
        BigNum a, b, out;
        random.Fill(&a, random.Below(20), false);
        random.Fill(&b, random.Below(20), false);
        Mpz za, zb, want;
        ToMpz(a, za.z);
        ToMpz(b, zb.z);

        mpz_mul(want.z, za.z, zb.z);
        out.Multiply(a, b);
        ASSERT_EQ(Hex(out), Hex(want.z));
        ASSERT_TRUE(IsNormal(out));
        BigNum same;
        same.Assign(a);
        same.Multiply(same, b);
        ASSERT_EQ(Hex(same), Hex(want.z));
        // The destination is now the second factor, which the case above does not cover; further
        // down it is both factors at once.
        same.Assign(b);
        same.Multiply(a, same);
        ASSERT_EQ(Hex(same), Hex(want.z));

        mpz_mul(want.z, za.z, za.z);
        out.Square(a);
        ASSERT_EQ(Hex(out), Hex(want.z));
        ASSERT_TRUE(IsNormal(out));
        same.Assign(a);
        same.Square(same);
        ASSERT_EQ(Hex(same), Hex(want.z));
        // same holds the square by now, so it is set back to a before the next product.
        same.Assign(a);
        same.Multiply(same, same);
        ASSERT_EQ(Hex(same), Hex(want.z));
    }
}

TEST(BigNum, DivideMatchesGmp) {
    // Why fewer under the sanitizers: 10,000 divisions reach every line, region and branch of the arithmetic
    // that 20,000 reach.
#if TH_SANITIZED
    constexpr unsigned ROUNDS = 10000;
#else
    constexpr unsigned ROUNDS = 20000;
#endif
    CRandomNum random(13);
    for (unsigned round = 0; round < ROUNDS; ++round) {
        BigNum numer, divisor, rem, quot;
        random.Fill(&numer, random.Below(40), false);
        // The divisor must be nonzero, because dividing by zero ends the process. With 1 to 20
        // words against 0 to 39 in the numerator, some numerators are the smaller and give a
        // quotient of 0.
        random.Fill(&divisor, 1 + random.Below(20), true);
        Mpz zn, zd, wantQ, wantR;
        ToMpz(numer, zn.z);
        ToMpz(divisor, zd.z);
        mpz_tdiv_qr(wantQ.z, wantR.z, zn.z, zd.z);

        BigNum::Divide(numer, divisor, &rem, &quot);
        ASSERT_EQ(Hex(quot), Hex(wantQ.z)) << Hex(numer) << " / " << Hex(divisor);
        ASSERT_EQ(Hex(rem), Hex(wantR.z)) << Hex(numer) << " / " << Hex(divisor);
        ASSERT_TRUE(IsNormal(quot) && IsNormal(rem));

        // Either output alone, and outputs that are the inputs.
        BigNum only;
        BigNum::Divide(numer, divisor, &only, nullptr);
        ASSERT_EQ(Hex(only), Hex(wantR.z));
        BigNum::Divide(numer, divisor, nullptr, &only);
        ASSERT_EQ(Hex(only), Hex(wantQ.z));
        BigNum n2, d2;
        n2.Assign(numer);
        d2.Assign(divisor);
        // The outputs are crossed over the inputs: the remainder replaces the divisor and the
        // quotient replaces the numerator, so both inputs must be finished with before either is
        // overwritten.
        BigNum::Divide(n2, d2, &d2, &n2);
        ASSERT_EQ(Hex(n2), Hex(wantQ.z));
        ASSERT_EQ(Hex(d2), Hex(wantR.z));
    }
}

TEST(BigNum, DivideEdgeCases) {
    struct Case {
        const char* numer;
        const char* divisor;
    };
    const Case cases[] = {
        {"ffffffffffffffffffffffffffffffff", "80000000000000000000000000000001"}, // top bit set: no shift
        {"ffffffffffffffffffffffffffffffff", "ffffffffffffffff"},                 // largest digits
        {"1000000000000000000000000", "ffffffff00000001"},
        {"ffffffffffffffffffffffff00000000", "ffffffff00000000ffffffff"}, // a digit one too large
        {"ffffffff000000000000000003b557f9", "ffffffff0000000080000000"}, // (added back)
        {"ffffffff", "1ffffffff"},                                        // fewer words than the divisor
        {"5", "7"},                                                       // below the divisor
        {"7", "7"},
        {"0", "3"},
        {"123456789abcdef", "1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.numer) + " / " + c.divisor);
        Mpz zn, zd, wantQ, wantR;
        mpz_set_str(zn.z, c.numer, 16);
        mpz_set_str(zd.z, c.divisor, 16);
        // GMP supplies the expected quotient and remainder, so a new row in the table needs only
        // its two operands.
        mpz_tdiv_qr(wantQ.z, wantR.z, zn.z, zd.z);
        BigNum numer, divisor, rem, quot;
        FromMpz(&numer, zn.z);
        FromMpz(&divisor, zd.z);
        BigNum::Divide(numer, divisor, &rem, &quot);
        EXPECT_EQ(Hex(quot), Hex(wantQ.z));
        EXPECT_EQ(Hex(rem), Hex(wantR.z));
    }
}

TEST(BigNum, PowModSmallCases) {
    struct Case {
        uint32_t base, exponent, modulus, result;
    };
    // Worked by hand: 2^10 is 1024, which leaves 24 modulo 1000; 3^3 is 27, which leaves 6 modulo
    // 7; and 5^9 leaves 1 modulo 19, so 5^117, its 13th power, does too.
    const Case cases[] = {
        {2, 10, 1000, 24},
        {12345, 0, 77, 1},
        {7, 0, 1, 1}, // an exponent of 0 gives 1 for any modulus
        {0, 5, 13, 0},
        {1024, 10, 1000, 376}, // a base above the modulus: as 24 ^ 10
        {3, 1, 7, 3},
        {3, 2, 7, 2},
        {3, 3, 7, 6},
        {5, 117, 19, 1},
        {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFBu, 0}, // the result filled in below from GMP
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.base) + "^" + std::to_string(c.exponent) + " mod " +
                     std::to_string(c.modulus));
        BigNum base(c.base), exponent(c.exponent), modulus(c.modulus), result;
        result.PowMod(base, exponent, modulus);
        uint32_t want = c.result;
        // The base alone picks out the last row, so another row with this base would also have its
        // listed result ignored.
        if (c.base == 0xFFFFFFFFu) {
            Mpz b(c.base), e(c.exponent), m(c.modulus), r;
            mpz_powm(r.z, b.z, e.z, m.z);
            want = (uint32_t)mpz_get_ui(r.z);
        }
        // A result of zero has no words, so result[0] may be read only when Count is nonzero.
        EXPECT_EQ(result.Count(), want ? 1u : 0u);
        EXPECT_EQ(result.Count() ? result[0] : 0, want);
    }
}

// The result may be any of the operands.
TEST(BigNum, PowModIntoItsOperands) {
    // 2^10 modulo 1000 is 24, hex 18, whichever operand receives it.
    BigNum base(2), exponent(10), modulus(1000);
    base.PowMod(base, exponent, modulus);
    EXPECT_EQ(Hex(base), "18");
    // The call above overwrote base with 24, so it is set back to 2; exponent is restored the same
    // way before the last call.
    base.SetValue(2);
    exponent.PowMod(base, exponent, modulus);
    EXPECT_EQ(Hex(exponent), "18");
    exponent.SetValue(10);
    modulus.PowMod(base, exponent, modulus);
    EXPECT_EQ(Hex(modulus), "18");
}

TEST(BigNum, PowModMatchesGmpOn512BitNumbers) {
    // Why fewer under the sanitizers: there one power takes about 20 ms; the sample keeps every kind of
    // operand below (every tenth modulus shorter, every seventh base carry-heavy), and 250 powers reach every
    // line, region and branch of the arithmetic that 10,000 reach.
#if TH_SANITIZED
    constexpr unsigned ROUNDS = 250;
#else
    constexpr unsigned ROUNDS = 10000;
#endif
    CRandomNum random(14);
    for (unsigned round = 0; round < ROUNDS; ++round) {
        BigNum base, exponent, modulus, result;
        // Mostly full 512-bit operands; every tenth modulus is shorter, so the normalising shift varies.
        random.FillBits(&base, 512);
        random.FillBits(&exponent, 512);
        // Every tenth modulus has 480 to 511 bits: 480 fills 15 words exactly, while the others
        // leave 1 to 31 zero bits at the top of a 16th word.
        random.FillBits(&modulus, round % 10 ? 512 : 480 + random.Below(32));
        // This base may have fewer than 16 significant words, or even be zero, since the top word
        // is not forced.
        if (round % 7 == 0) random.Fill(&base, 16, false); // carry-heavy words
        Mpz zb, ze, zm, want;
        ToMpz(base, zb.z);
        ToMpz(exponent, ze.z);
        ToMpz(modulus, zm.z);
        mpz_powm(want.z, zb.z, ze.z, zm.z);
        result.PowMod(base, exponent, modulus);
        ASSERT_EQ(Hex(result), Hex(want.z)) << "round " << round;
        ASSERT_TRUE(IsNormal(result));
    }
}

TEST(BigNum, PowModMatchesGmpOnOtherSizes) {
    CRandomNum random(15);
    for (unsigned round = 0; round < 500; ++round) {
        BigNum base, exponent, modulus, result;
        // The base has up to 39 words whatever the modulus gets, so it is often the longer of the
        // two and has to be reduced.
        random.Fill(&base, random.Below(40), false);
        // The exponent is kept to 1 to 4 words and nonzero; operands of this length in the base
        // and modulus are what the test varies.
        random.Fill(&exponent, 1 + random.Below(4), true);
        random.Fill(&modulus, 1 + random.Below(40), true);
        if (modulus.Count() == 1 && modulus[0] == 1)
            continue; // GMP gives 0 there; here an exponent of 0 gives 1
        Mpz zb, ze, zm, want;
        ToMpz(base, zb.z);
        ToMpz(exponent, ze.z);
        ToMpz(modulus, zm.z);
        mpz_powm(want.z, zb.z, ze.z, zm.z);
        result.PowMod(base, exponent, modulus);
        ASSERT_EQ(Hex(result), Hex(want.z)) << "round " << round;
    }
}

// Known answers worked out separately from the generator's definition: x' = (48271 x + x div 44488) masked to
// 31 bits, a seed word's first use in a call XORed with 0x075BD924, two steps per output word (their low 16
// bits), and the seed rotated to start at the first word not used.
TEST(BigNum, SetRandomKnownAnswers) {
    struct Case {
        std::vector<uint32_t> seed;
        unsigned bits;
        std::vector<uint32_t> out, seedAfter;
    };
    // First row traced: 1 XOR 0x075BD924 is 0x075BD925; one step gives 0x0FC58282 and the next
    // 0x5B2B75D9. The low half of the first step becomes the low half of the output, that of the
    // second the high half, so the word is 0x75D98282, and the last state is stored as the new
    // seed word.
    const Case cases[] = {
        {{1}, 32, {0x75d98282}, {0x5b2b75d9}},
        {{0x5b2b75d9}, 32, {0xf647f57f}, {0x0778f647}}, // the advanced seed of the case above
        {{1, 2, 3}, 64, {0x75d98282, 0xcdbb3f11}, {3, 0x5b2b75d9, 0x660dcdbb}}, // rotated: word 2 comes first
        {{1}, 64, {0x75d98282, 0x651bb684}, {0x4cbd651b}},                      // reused without the XOR
        {{1, 2, 3},
         128,
         {0x75d98282, 0xcdbb3f11, 0x259dfba0, 0x651bb684},
         {0x660dcdbb, 0x70f0259d, 0x4cbd651b}},
        {{1}, 20, {0x98282}, {0x5b2b75d9}}, // bits above 20 cleared
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.seed.size()) + " seed words, " + std::to_string(c.bits) + " bits");
        // Output words take the seed words in turn. With three seed words and 128 bits, the fourth
        // output word comes back to word 0 and equals the second word of the one-word, 64-bit row,
        // 0x651bb684; the stored seed then starts at word 1.
        BigNum seed((unsigned)c.seed.size() * 4, c.seed.data()), out;
        out.SetRandom(c.bits, &seed);
        ASSERT_EQ(out.Count(), c.out.size());
        for (unsigned k = 0; k < c.out.size(); ++k) EXPECT_EQ(out[k], c.out[k]) << k;
        ASSERT_EQ(seed.Count(), c.seedAfter.size());
        for (unsigned k = 0; k < c.seedAfter.size(); ++k) EXPECT_EQ(seed[k], c.seedAfter[k]) << k;
    }

    // Two calls with the same seed object give different numbers.
    BigNum seed(1), first, second;
    first.SetRandom(32, &seed);
    second.SetRandom(32, &seed);
    EXPECT_NE(first.Compare(second), 0);
}

TEST(BigNum, SetRandomSizes) {
    BigNum seed(0x12345678u), out;
    for (unsigned round = 0; round < 200; ++round) {
        out.SetRandom(512, &seed);
        // The count is only an upper bound, because zero words at the top are dropped.
        ASSERT_LE(out.Count(), 16u);
        ASSERT_TRUE(IsNormal(out));
        out.SetRandom(33, &seed);
        ASSERT_LE(out.Count(), 2u);
        if (out.Count() == 2) {
            // 33 bits leave a single bit for the second word, so nothing above its bit 0 may be
            // set.
            ASSERT_EQ(out[1] & ~1u, 0u);
        }
    }
    BigNum before;
    before.Assign(seed);
    // A nonzero start value shows that asking for 0 bits really sets the result to zero.
    out.SetValue(9);
    out.SetRandom(0, &seed);
    EXPECT_EQ(out.Count(), 0u);
    EXPECT_EQ(seed.Compare(before), 0); // 0 bits leave the seed alone

    BigNum empty, value;
    value.SetRandom(32, &empty); // an empty seed gets one word
    EXPECT_EQ(empty.Count(), 1u);
}

// Records the Error lines logged while it lives.
class CErrorLog {
public:
    CErrorLog() {
        // The lines are static and outlast the object, so those of an earlier log are dropped
        // before recording starts.
        s_lines.clear();
        LogAddHandler(Record);
    }
    ~CErrorLog() { LogRemoveHandler(Record); }
    unsigned Count() const { return (unsigned)s_lines.size(); }
    // Matches part of a line, so callers need to give only the words that tell one message from
    // another.
    bool Has(const char16_t* text) const {
        for (const std::u16string& line : s_lines) {
            if (line.find(text) != std::u16string::npos) return true;
        }
        return false;
    }

private:
    // The log takes a plain function as its handler, which has no object to write to; hence the
    // static list.
    static unsigned Record(unsigned severity, const wchar* text) {
        if (severity == LOG_ERROR) s_lines.push_back(text);
        return 0;
    }
    static inline std::vector<std::u16string> s_lines;
};

// A fixed 512-bit prime and generator 2, as a server would publish them.
class BigNumDh : public testing::Test {
protected:
    void SetUp() override {
        Mpz start;
        mpz_set_str(start.z,
                    "d4bcd52406f69b35994b88de5db89582ba6d0d55a1d3f1d0c8c0e1e2d4a5f6b7"
                    "c8d9eaf0b1c2d3e4f5061728394a5b6c7d8e9fa0b1c2d3e4f50617283940a1b3",
                    16);
        // mpz_nextprime finds the first prime above the fixed start, so each run uses the same
        // modulus. m_p and m_prime hold that one value, for GMP and for BigNum.
        mpz_nextprime(m_p.z, start.z);
        FromMpz(&m_prime, m_p.z);
        m_generator.SetValue(2);
    }
    Mpz m_p;
    BigNum m_prime, m_generator;
};

TEST_F(BigNumDh, BothSidesAgree) {
    CRandomNum random(16);
    for (unsigned round = 0; round < 20; ++round) {
        // The server's side, worked out with GMP.
        Mpz y, serverPublic, g(2);
        mpz_set_ui(y.z, 0);
        BigNum yNum;
        // With 500 bits, the server's exponent is below the 512-bit prime.
        random.FillBits(&yNum, 500);
        ToMpz(yNum, y.z);
        mpz_powm(serverPublic.z, g.z, y.z, m_p.z);
        BigNum peer, shared, mine;
        FromMpz(&peer, serverPublic.z);

        // BigNumDhCompute draws its own exponent x and does not return it. The test can still
        // check the result: mine is g^x, so mine^y must equal shared, which is serverPublic^x,
        // both modulo p.
        ASSERT_TRUE(BigNumDhCompute(m_generator, m_prime, peer, &shared, &mine));
        Mpz zMine, serverShared, zShared;
        ToMpz(mine, zMine.z);
        ToMpz(shared, zShared.z);
        mpz_powm(serverShared.z, zMine.z, y.z, m_p.z);
        ASSERT_EQ(Hex(zShared.z), Hex(serverShared.z));
        // The public value must come out fully reduced, below p.
        ASSERT_LT(mpz_cmp(zMine.z, m_p.z), 0);
    }
}

TEST_F(BigNumDh, EachExchangeDrawsANewExponent) {
    // Generator, prime and peer are the same in both calls, so a difference in the outputs can
    // come only from the exponent.
    BigNum peer(5), shared1, mine1, shared2, mine2;
    ASSERT_TRUE(BigNumDhCompute(m_generator, m_prime, peer, &shared1, &mine1));
    ASSERT_TRUE(BigNumDhCompute(m_generator, m_prime, peer, &shared2, &mine2));
    EXPECT_NE(mine1.Compare(mine2), 0);
    EXPECT_NE(shared1.Compare(shared2), 0);
}

TEST_F(BigNumDh, OutputsMayBeInputs) {
    Mpz y(123457), g(2), serverPublic;
    mpz_powm(serverPublic.z, g.z, y.z, m_p.z);
    BigNum value, mine;
    FromMpz(&value, serverPublic.z);
    // value goes in as the peer's number and comes out as the shared one, so the call must not
    // store the result while it still needs the input.
    ASSERT_TRUE(BigNumDhCompute(m_generator, m_prime, value, &value, &mine));
    Mpz zMine, want, got;
    ToMpz(mine, zMine.z);
    mpz_powm(want.z, zMine.z, y.z, m_p.z);
    ToMpz(value, got.z);
    EXPECT_EQ(Hex(got.z), Hex(want.z));
}

TEST_F(BigNumDh, RefusesValuesFromOutsideTheGroup) {
    Mpz pLess1, pPlus1, twice;
    mpz_sub_ui(pLess1.z, m_p.z, 1);
    mpz_add_ui(pPlus1.z, m_p.z, 1);
    // A multiple of p far longer than p itself; modulo p it is 0, as p is, while p + 1 is 1.
    mpz_mul_2exp(twice.z, m_p.z, 200);
    struct Case {
        const char* name;
        const mpz_t* peer;
    };
    Mpz zero(0), one(1);
    // Powers of 0 and 1 never leave those values, and powers of p - 1 are only 1 or p - 1, so none
    // of these could lead to a varied shared number.
    const Case cases[] = {
        {"0", &zero.z}, {"1", &one.z},        {"p - 1", &pLess1.z},
        {"p", &m_p.z},  {"p + 1", &pPlus1.z}, {"p << 200", &twice.z},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Marker values, hex 4d and 4e, which a refused call must leave in both outputs.
        BigNum peer, shared(77), mine(78);
        FromMpz(&peer, *c.peer);
        // A new log for each case starts empty, so a message from the case before cannot satisfy
        // the check.
        CErrorLog log;
        EXPECT_FALSE(BigNumDhCompute(m_generator, m_prime, peer, &shared, &mine));
        EXPECT_TRUE(log.Has(u"BigNumDhCompute: the peer's value"));
        EXPECT_EQ(Hex(shared), "4d"); // untouched
        EXPECT_EQ(Hex(mine), "4e");
    }

    BigNum zeroPrime, peer(5), shared(77), mine(78), badGenerator(1);
    // One log serves both refusals below; their messages differ, so each check still finds its
    // own.
    CErrorLog log;
    EXPECT_FALSE(BigNumDhCompute(m_generator, zeroPrime, peer, &shared, &mine));
    EXPECT_TRUE(log.Has(u"the modulus is zero"));
    EXPECT_FALSE(BigNumDhCompute(badGenerator, m_prime, peer, &shared, &mine));
    EXPECT_TRUE(log.Has(u"the generator"));
    EXPECT_EQ(Hex(shared), "4d");
    EXPECT_EQ(Hex(mine), "4e");
}

TEST(BigNumDeath, ZeroDivisorIsAnInvariantFailure) {
    BigNum numer(5), zero, rem;
    // The statement runs in a child process, which must end with exit code 1 and print text
    // matching the pattern to standard error; the test process itself carries on.
    EXPECT_EXIT(BigNum::Divide(numer, zero, &rem, nullptr), testing::ExitedWithCode(1), "b.Count\\(\\)");
}

} // namespace
