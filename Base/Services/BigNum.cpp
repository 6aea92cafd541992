// BigNum.cpp: word arithmetic of BigNum (schoolbook products, long division, 2-bit-window exponentiation)
// and the checked Diffie-Hellman step.
#include "Base/Services/BigNum.h"

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Mem.h"
#include "Base/Rtl/RtlMath.h"
#include "Platform/System/PlatSystem.h"

namespace {

typedef BigNum::Val Val;

constexpr unsigned VAL_BITS = 8 * sizeof(Val);
constexpr unsigned GROWTH_CHUNK = 64;

// Words of a stack temporary: the double-width products of numbers up to 1,024 bits fit; larger numbers move
// to the heap.
constexpr unsigned STACK_WORDS = 72;

unsigned NormalCount(const Val* words, unsigned count) {
    while (count && !words[count - 1]) --count;
    return count;
}

// out[0 .. an + bn) = a * b; out must not overlap a or b.
void MulWords(Val* out, const Val* a, unsigned an, const Val* b, unsigned bn) {
    for (unsigned k = 0; k < an + bn; ++k) out[k] = 0;
    for (unsigned i = 0; i < an; ++i) {
        const uint64_t ai = a[i];
        uint64_t carry = 0;
        Val* row = out + i;
        for (unsigned j = 0; j < bn; ++j) {
            // Why: ai * b[j] + row[j] + carry never exceeds 2^64 - 1, so one 64-bit sum holds it.
            uint64_t t = ai * b[j] + row[j] + carry;
            row[j] = (Val)t;
            carry = t >> VAL_BITS;
        }
        row[bn] = (Val)carry;
    }
}

// out[0 .. 2n) = a * a: every cross product once, doubled, then the squares of the words added in.
void SqrWords(Val* out, const Val* a, unsigned n) {
    for (unsigned k = 0; k < 2 * n; ++k) out[k] = 0;
    for (unsigned i = 0; i + 1 < n; ++i) {
        const uint64_t ai = a[i];
        uint64_t carry = 0;
        for (unsigned j = i + 1; j < n; ++j) {
            uint64_t t = ai * a[j] + out[i + j] + carry;
            out[i + j] = (Val)t;
            carry = t >> VAL_BITS;
        }
        out[i + n] = (Val)carry;
    }
    Val high = 0;
    for (unsigned k = 0; k < 2 * n; ++k) {
        Val word = out[k];
        out[k] = (word << 1) | high;
        high = word >> (VAL_BITS - 1);
    }
    uint64_t carry = 0;
    for (unsigned i = 0; i < n; ++i) {
        uint64_t square = (uint64_t)a[i] * a[i];
        uint64_t low = (uint64_t)out[2 * i] + (Val)square + carry;
        out[2 * i] = (Val)low;
        uint64_t top = (uint64_t)out[2 * i + 1] + (square >> VAL_BITS) + (low >> VAL_BITS);
        out[2 * i + 1] = (Val)top;
        carry = top >> VAL_BITS;
    }
}

// out[0 .. count] = in << bits (count + 1 words); out may be in, since words are written from the top.
void ShiftLeftWords(Val* out, const Val* in, unsigned count, unsigned bits) {
    if (!bits) {
        for (unsigned k = count; k > 0; --k) out[k - 1] = in[k - 1];
        out[count] = 0;
        return;
    }
    out[count] = count ? in[count - 1] >> (VAL_BITS - bits) : 0;
    for (unsigned k = count; k > 1; --k) out[k - 1] = (in[k - 1] << bits) | (in[k - 2] >> (VAL_BITS - bits));
    if (count) out[0] = in[0] << bits;
}

// out[0 .. count) = in >> bits; out may be in, since words are written from the bottom.
void ShiftRightWords(Val* out, const Val* in, unsigned count, unsigned bits) {
    if (!bits) {
        for (unsigned k = 0; k < count; ++k) out[k] = in[k];
        return;
    }
    for (unsigned k = 0; k + 1 < count; ++k) out[k] = (in[k] >> bits) | (in[k + 1] << (VAL_BITS - bits));
    if (count) out[count - 1] = in[count - 1] >> bits;
}

// Long division in base 2^32 by a normalised divisor d of n words (top bit set): rem[0 .. count) becomes the
// remainder (below d, in its low n words) and quot, if not null, receives count - n + 1 quotient words.
// rem must hold count + 1 words with rem[count] = 0, and count >= n.
void DivideCore(Val* rem, unsigned count, const Val* d, unsigned n, Val* quot) {
    ASSERT(MathHighBitPos(d[n - 1]) == VAL_BITS - 1);
    ASSERT(count >= n && !rem[count]);
    const uint64_t top = d[n - 1], second = n > 1 ? d[n - 2] : 0;
    for (unsigned q = count - n + 1; q-- > 0;) {
        Val* window = rem + q; // n + 1 words, below d * 2^32, so window[n] <= top
        // The digit is estimated from the window's top two words and refined with the divisor's second word:
        // it is then exact or one too large, and the add-back below catches the rare second case. (Dividing
        // by top + 1 instead is never too large, but falls short often and costs a subtraction each time.)
        const uint64_t high = ((uint64_t)window[n] << VAL_BITS) | window[n - 1];
        uint64_t digit, rest;
        if (window[n] >= top) {
            digit = 0xFFFFFFFFu;
            rest = high - digit * top;
        } else {
            digit = high / top;
            rest = high % top;
        }
        if (n > 1) {
            const uint64_t next = window[n - 2];
            while ((rest >> VAL_BITS) == 0 && digit * second > ((rest << VAL_BITS) | next)) {
                --digit;
                rest += top;
            }
        }
        if (digit) {
            uint64_t carry = 0, borrow = 0;
            for (unsigned k = 0; k < n; ++k) {
                uint64_t product = digit * d[k] + carry;
                carry = product >> VAL_BITS;
                uint64_t t = (uint64_t)window[k] - (Val)product - borrow;
                window[k] = (Val)t;
                borrow = t >> 63;
            }
            uint64_t t = (uint64_t)window[n] - carry - borrow;
            window[n] = (Val)t;
            if (t >> 63) {
                --digit;
                uint64_t sum = 0;
                for (unsigned k = 0; k < n; ++k) {
                    sum = (uint64_t)window[k] + d[k] + (sum >> VAL_BITS);
                    window[k] = (Val)sum;
                }
                window[n] += (Val)(sum >> VAL_BITS);
            }
        }
        ASSERT(!window[n]);
        if (quot) quot[q] = (Val)digit;
    }
}

// A temporary number over a stack buffer, cleared when it goes.
class CStackNum : public BigNum {
public:
    CStackNum() : BigNum(m_buffer, STACK_WORDS) {}
    ~CStackNum() { MemZeroSecure(m_buffer, sizeof(m_buffer)); }

private:
    Val m_buffer[STACK_WORDS];
};

// The state step of the seeded generator: a multiplicative congruential step kept in 31 bits.
Val RandomStep(Val x) {
    return (x * 48271u + x / 44488u) & 0x7FFFFFFFu;
}

// Any fixed value serves: callers give a seed of at least one word.
constexpr Val EMPTY_SEED_WORD = 1;

} // namespace

BigNum::BigNum() : m_words(nullptr), m_count(0), m_alloc(0), m_external(false) {}

BigNum::BigNum(Val value) : BigNum() {
    SetValue(value);
}

BigNum::BigNum(unsigned bytes, const void* data) : BigNum() {
    ASSERT(data || !bytes);
    const uint8_t* source = (const uint8_t*)data;
    unsigned words = bytes / 4 + (bytes % 4 ? 1 : 0);
    Val* out = Resize(words);
    for (unsigned k = 0; k < words; ++k) {
        Val word = 0;
        for (unsigned b = 0; b < 4 && 4 * k + b < bytes; ++b) word |= (Val)source[4 * k + b] << (8 * b);
        out[k] = word;
    }
    Normalize();
}

BigNum::BigNum(Val* storage, unsigned words)
    : m_words(storage), m_count(0), m_alloc(words), m_external(true) {}

BigNum::~BigNum() {
    if (!m_external && m_words) {
        MemZeroSecure(m_words, m_alloc * (unsigned)sizeof(Val));
        MemFree(m_words);
    }
}

BigNum::Val* BigNum::Reserve(unsigned words) {
    if (words <= m_alloc) return m_words;
    unsigned chunk = GROWTH_CHUNK;
    unsigned alloc = ArrayCalcAlloc(words, m_alloc, chunk);
    if (alloc > ArrayMaxCount(sizeof(Val))) alloc = ArrayCheckCount(words, sizeof(Val));
    Val* grown = (Val*)MemAlloc(alloc * (unsigned)sizeof(Val), 0, __FILE__, __LINE__);
    if (m_count) MemCopy(grown, m_words, m_count * (unsigned)sizeof(Val));
    // Why: the old words may be a secret; they are cleared before the heap can hand them out again.
    if (!m_external && m_words) {
        MemZeroSecure(m_words, m_alloc * (unsigned)sizeof(Val));
        MemFree(m_words);
    }
    m_words = grown;
    m_alloc = alloc;
    m_external = false;
    return m_words;
}

BigNum::Val* BigNum::Resize(unsigned count) {
    Val* words = Reserve(count);
    m_count = count;
    return words;
}

void BigNum::Normalize() {
    m_count = NormalCount(m_words, m_count);
}

const BigNum::Val* BigNum::GetData(unsigned* bytes) const {
    if (bytes) *bytes = m_count * (unsigned)sizeof(Val);
    return m_words;
}

BigNum::Val BigNum::operator[](unsigned index) const {
    ASSERT(index < m_count);
    return m_words[index];
}

void BigNum::SetValue(Val value) {
    if (!value) {
        m_count = 0;
        return;
    }
    Resize(1)[0] = value;
}

void BigNum::Assign(const BigNum& other) {
    if (&other == this) return;
    Val* words = Resize(other.m_count);
    if (other.m_count) MemCopy(words, other.m_words, other.m_count * (unsigned)sizeof(Val));
}

void BigNum::SetBitRange(unsigned first, unsigned count) {
    if (!count) {
        m_count = 0;
        return;
    }
    const unsigned last = first + count - 1;
    ASSERT(last >= first);
    const unsigned words = last / VAL_BITS + 1;
    Val* out = Resize(words);
    for (unsigned k = 0; k < words; ++k) {
        const unsigned low = k * VAL_BITS, high = low + VAL_BITS - 1;
        if (last < low || first > high) {
            out[k] = 0;
            continue;
        }
        const unsigned from = (first > low ? first : low) - low;
        const unsigned to = (last < high ? last : high) - low;
        out[k] = (~(Val)0 >> (VAL_BITS - 1 - to)) & (~(Val)0 << from);
    }
}

int BigNum::Compare(const BigNum& a) const {
    unsigned thisCount = m_count;
    unsigned compCount = a.m_count;
    ASSERT(!thisCount || (*this)[thisCount - 1]);
    ASSERT(!compCount || a[compCount - 1]);
    if (thisCount != compCount) return thisCount > compCount ? 1 : -1;
    for (unsigned k = thisCount; k > 0; --k) {
        if (m_words[k - 1] != a.m_words[k - 1]) return m_words[k - 1] > a.m_words[k - 1] ? 1 : -1;
    }
    return 0;
}

void BigNum::ShiftLeft(const BigNum& source, unsigned b) {
    ASSERT(b < 8 * sizeof(Val));
    unsigned count = source.m_count;
    // Why: reserving first keeps the source's words valid when the source is this number.
    Reserve(count + 1);
    ShiftLeftWords(m_words, source.m_words, count, b);
    m_count = count + 1;
    Normalize();
}

void BigNum::ShiftRight(const BigNum& source, unsigned b) {
    ASSERT(b < 8 * sizeof(Val));
    unsigned count = source.m_count;
    Reserve(count);
    ShiftRightWords(m_words, source.m_words, count, b);
    m_count = count;
    Normalize();
}

void BigNum::Multiply(const BigNum& a, const BigNum& b) {
    if (!a.m_count || !b.m_count) {
        m_count = 0;
        return;
    }
    if (&a == this || &b == this) {
        CStackNum product;
        product.Multiply(a, b);
        Assign(product);
        return;
    }
    Val* out = Resize(a.m_count + b.m_count);
    MulWords(out, a.m_words, a.m_count, b.m_words, b.m_count);
    Normalize();
}

void BigNum::Square(const BigNum& a) {
    if (&a == this) {
        CStackNum product;
        product.Square(a);
        Assign(product);
        return;
    }
    Val* out = Resize(2 * a.m_count);
    SqrWords(out, a.m_words, a.m_count);
    Normalize();
}

void BigNum::Divide(const BigNum& numerator, const BigNum& b, BigNum* remainder, BigNum* quotient) {
    BigNum* instance = quotient;
    ASSERT(!remainder || instance != remainder);
    ASSERT(b.Count() && b[b.Count() - 1]);
    const unsigned n = b.m_count, m = numerator.m_count;
    if (m < n || numerator.Compare(b) < 0) {
        // Why: the remainder is taken first, since the quotient may be the numerator itself.
        if (remainder) remainder->Assign(numerator);
        if (quotient) quotient->SetValue(0);
        return;
    }
    const unsigned s = VAL_BITS - 1 - MathHighBitPos(b.m_words[n - 1]);
    CStackNum rem, div, quot;
    Val* r = rem.Resize(m + 2);
    Val* d = div.Resize(n + 1);
    ShiftLeftWords(r, numerator.m_words, m, s);
    r[m + 1] = 0;
    ShiftLeftWords(d, b.m_words, n, s);
    Val* q = quotient ? quot.Resize(m + 2 - n) : nullptr;
    DivideCore(r, m + 1, d, n, q);
    if (quotient) {
        quot.Normalize();
        quotient->Assign(quot);
    }
    if (remainder) {
        ShiftRightWords(r, r, n, s);
        rem.m_count = n;
        rem.Normalize();
        remainder->Assign(rem);
    }
}

void BigNum::PowMod(const BigNum& base, const BigNum& exponent, const BigNum& modulus) {
    const BigNum& b = modulus;
    ASSERT(b.Count() && b[b.Count() - 1]);
    if (!exponent.m_count) {
        SetValue(1);
        return;
    }
    // Why: this number receives the result and is the running value's last home, so an operand that is this
    // number is read from a copy.
    CStackNum baseCopy, exponentCopy;
    const BigNum* t1 = &base;
    const BigNum* e = &exponent;
    if (&base == this) {
        baseCopy.Assign(base);
        t1 = &baseCopy;
    }
    if (&exponent == this) {
        exponentCopy.Assign(exponent);
        e = &exponentCopy;
    }

    CStackNum t2, t3;
    t2.Square(*t1);
    Divide(t2, modulus, &t2, nullptr);
    t3.Multiply(t2, *t1);
    Divide(t3, modulus, &t3, nullptr);
    const BigNum* table[4] = {nullptr, t1, &t2, &t3};

    // The running value carries the factor 2^s throughout, so it can be reduced against the normalised
    // modulus M' = modulus * 2^s directly.
    const unsigned n = modulus.m_count;
    const unsigned s = VAL_BITS - 1 - MathHighBitPos(modulus.m_words[n - 1]);
    CStackNum normal;
    Val* mp = normal.Resize(n + 1);
    ShiftLeftWords(mp, modulus.m_words, n, s);

    const unsigned widest = n + (t1->m_count > n ? t1->m_count : n) + 1;
    CStackNum runA, runB;
    Val* a = runA.Resize(widest);
    Val* p = runB.Resize(widest);
    unsigned ac = 1;
    a[0] = (Val)1 << s;

    // Reduces p[0 .. pc) against M' and makes it the running value.
    auto reduce = [&](unsigned pc) {
        pc = NormalCount(p, pc);
        if (pc >= n) {
            p[pc] = 0;
            DivideCore(p, pc, mp, n, nullptr);
            pc = n;
        }
        Val* swap = a;
        a = p;
        p = swap;
        ac = NormalCount(a, pc);
    };

    bool started = false;
    for (unsigned word = e->m_count; word-- > 0;) {
        const Val bits = e->m_words[word];
        for (int shift = VAL_BITS - 2; shift >= 0; shift -= 2) {
            const unsigned w = (bits >> shift) & 3;
            if (!started && !w) continue;
            started = true;
            for (unsigned twice = 0; twice < 2; ++twice) {
                SqrWords(p, a, ac);
                if (s) ShiftRightWords(p, p, 2 * ac, s);
                reduce(2 * ac);
            }
            if (w) {
                const BigNum* tw = table[w];
                if (!ac || !tw->m_count) {
                    ac = 0;
                    continue;
                }
                MulWords(p, a, ac, tw->m_words, tw->m_count);
                reduce(ac + tw->m_count);
            }
        }
    }

    if (s) ShiftRightWords(a, a, ac, s);
    ac = NormalCount(a, ac);
    Val* out = Resize(ac);
    if (ac) MemCopy(out, a, ac * (unsigned)sizeof(Val));
}

void BigNum::SetRandom(unsigned bits, BigNum* seed) {
    ASSERT(seed != this);
    if (!bits) {
        m_count = 0;
        return;
    }
    if (!seed->m_count) seed->Resize(1)[0] = EMPTY_SEED_WORD;
    const unsigned words = bits / VAL_BITS + (bits % VAL_BITS ? 1 : 0);
    Val* out = Resize(words);
    Val* state = seed->m_words;
    const unsigned seeds = seed->m_count;
    unsigned i = 0;
    for (unsigned j = 0; j < words; ++j) {
        Val x = state[i];
        if (i == j) x ^= 0x075BD924u;
        x = RandomStep(x);
        Val value = x & 0xFFFF;
        x = RandomStep(x);
        value |= (x & 0xFFFF) << 16;
        out[j] = value;
        state[i] = x;
        if (++i == seeds) i = 0;
    }
    out[words - 1] &= ~(Val)0 >> (VAL_BITS * words - bits);
    Normalize();

    // The next call starts with the first seed word this one did not use.
    if (i) {
        CStackNum rotated;
        Val* r = rotated.Resize(seeds);
        for (unsigned k = 0; k < seeds; ++k) r[k] = state[(i + k) % seeds];
        MemCopy(state, r, seeds * (unsigned)sizeof(Val));
    }
}

bool BigNumDhCompute(const BigNum& generator, const BigNum& prime, const BigNum& peer, BigNum* shared,
                     BigNum* publicValue) {
    ASSERT(shared && publicValue && shared != publicValue);
    if (!prime.m_count) {
        LogMsg(LOG_ERROR, "BigNumDhCompute: the modulus is zero; refused the key exchange");
        return false;
    }
    // Why: 0, 1, prime - 1 and values of at least prime give a shared secret an eavesdropper can name (and a
    // zero modulus would end the process in the division), so such values are refused, not computed.
    CStackNum primeLess1;
    primeLess1.Assign(prime);
    for (unsigned k = 0; k < primeLess1.m_count; ++k) {
        if (primeLess1.m_words[k]--) break;
    }
    primeLess1.Normalize();
    auto usable = [&](const BigNum& value) {
        return value.m_count && !(value.m_count == 1 && value.m_words[0] < 2) &&
               value.Compare(primeLess1) < 0;
    };
    if (!usable(generator)) {
        LogMsg(LOG_ERROR,
               "BigNumDhCompute: the generator is not within 2 .. prime - 2; refused the key exchange");
        return false;
    }
    if (!usable(peer)) {
        LogMsg(LOG_ERROR,
               "BigNumDhCompute: the peer's value is not within 2 .. prime - 2; refused the key exchange");
        return false;
    }

    uint8_t entropy[BIGNUM_DH_PRIVATE_BITS / 8];
    if (!PlatSystemGetRandom(entropy, sizeof(entropy))) {
        LogMsg(LOG_ERROR, "BigNumDhCompute: the system's random source failed; refused the key exchange");
        return false;
    }
    CStackNum x;
    Val* xw = x.Resize(sizeof(entropy) / sizeof(Val));
    for (unsigned k = 0; k < x.m_count; ++k) {
        const uint8_t* e = entropy + 4 * k;
        xw[k] = (Val)e[0] | (Val)e[1] << 8 | (Val)e[2] << 16 | (Val)e[3] << 24;
    }
    MemZeroSecure(entropy, sizeof(entropy));
    x.Normalize();

    CStackNum secret, mine;
    secret.PowMod(peer, x, prime);
    mine.PowMod(generator, x, prime);
    shared->Assign(secret);
    publicValue->Assign(mine);
    return true;
}
