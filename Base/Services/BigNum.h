// BigNum.h: unsigned arbitrary-precision integers with the arithmetic of a Diffie-Hellman key agreement.
#pragma once

#include "Base/Rtl/Types.h"

// An unsigned integer held as 32-bit words, least significant first, always in normal form (the top word is
// not 0; zero has no words). The byte form is the words in order, each little-endian. Results may be one of
// the operands in the shifts, products and PowMod. Words are cleared before their memory is released, since
// numbers hold private exponents and shared secrets. One thread at a time per object.
class BigNum {
public:
    typedef uint32_t Val;

    BigNum();                                 // zero; allocates nothing
    explicit BigNum(Val value);               // the 32-bit value
    BigNum(unsigned bytes, const void* data); // from the little-endian byte form; null data needs bytes 0
    ~BigNum();
    BigNum(const BigNum&) = delete;
    BigNum& operator=(const BigNum&) = delete;

    // The words (null when zero and never allocated); bytes, if not null, receives 4 per word.
    const Val* GetData(unsigned* bytes) const;
    unsigned Count() const { return m_count; } // words
    Val operator[](unsigned index) const;      // index below Count()

    void SetValue(Val value);
    void Assign(const BigNum& other);                 // no effect when other is this
    void SetBitRange(unsigned first, unsigned count); // bits first .. first + count - 1 set, the rest clear
    int Compare(const BigNum& other) const;           // 1, 0 or -1

    void ShiftLeft(const BigNum& source, unsigned bits);  // bits 0 to 31
    void ShiftRight(const BigNum& source, unsigned bits); // bits 0 to 31; low bits dropped
    void Multiply(const BigNum& a, const BigNum& b);
    void Square(const BigNum& a);

    // remainder = numerator mod divisor, quotient = numerator div divisor; either output may be null, they
    // must differ, and either may be an input. A zero divisor is a fatal assertion: check values from outside
    // first (BigNumDhCompute does).
    static void Divide(const BigNum& numerator, const BigNum& divisor, BigNum* remainder, BigNum* quotient);

    // this = base ^ exponent mod modulus; an exponent of 0 gives 1. A zero modulus is a fatal assertion.
    void PowMod(const BigNum& base, const BigNum& exponent, const BigNum& modulus);

    // this = a pseudo-random number below 2 ^ bits drawn from the words of seed, which advance; seed is not
    // this. Deterministic and weak: not a source of secrets on its own.
    void SetRandom(unsigned bits, BigNum* seed);

protected:
    // A number over caller memory of words words (a stack buffer), which it never frees. Growing past it
    // moves the number to owned memory; the owner of the buffer clears it.
    BigNum(Val* storage, unsigned words);

private:
    friend bool BigNumDhCompute(const BigNum&, const BigNum&, const BigNum&, BigNum*, BigNum*);

    Val* Reserve(unsigned words); // capacity for words words, keeping the current ones; returns the words
    Val* Resize(unsigned count);  // count words (new ones uninitialised); returns the words
    void Normalize();             // drops zero words from the top

    Val* m_words;
    unsigned m_count;
    unsigned m_alloc;
    bool m_external;
};

// Bits of the private exponent that BigNumDhCompute draws.
constexpr unsigned BIGNUM_DH_PRIVATE_BITS = 512;

// One side of the Diffie-Hellman key agreement with a peer's value from the network. Draws a private
// exponent x of BIGNUM_DH_PRIVATE_BITS bits from getrandom() and sets shared = peer ^ x mod prime and
// publicValue = generator ^ x mod prime; x is cleared before returning. Either output may be an input.
// Returns false, logs one Error line and leaves both outputs unchanged when prime is 0, when generator or
// peer lies outside 2 .. prime - 2, or when the system has no entropy to give. Any thread.
bool BigNumDhCompute(const BigNum& generator, const BigNum& prime, const BigNum& peer, BigNum* shared,
                     BigNum* publicValue);
