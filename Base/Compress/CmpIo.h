// CmpIo.h: the bit writer and reader of compressed streams: 32-bit little-endian words, each read from its
// top bit down.
#pragma once

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Types.h"

// Longest field written or read in one call.
constexpr unsigned CMP_IO_MAX_FIELD_BITS = 31;

// Writes fields most significant bit first into the caller's buffer. Words that would pass the limit are
// dropped and remembered as an overflow; the buffer is never written past the limit. One thread at a time.
class CCmpBitWriter {
public:
    // buffer must hold limitBytes; the limit is rounded down to whole words. Nothing is written yet.
    void Init(void* buffer, unsigned limitBytes);

    // Appends the low bits of value (bits <= 31, value < 2^bits, both asserted).
    void Write(uint32_t value, unsigned bits) {
        ASSERT(bits <= CMP_IO_MAX_FIELD_BITS && (value >> bits) == 0);
        m_acc = (m_acc << bits) | value;
        m_count += bits;
        if (m_count >= 32) {
            m_count -= 32;
            PutWord((uint32_t)(m_acc >> m_count));
        }
    }

    void Flush(); // pads a partial last word with zero bits and stores it
    unsigned Bytes() const { return (unsigned)(m_cur - m_begin); } // bytes of the words stored so far
    bool Overflowed() const { return m_overflow; }                 // a word was dropped at the limit

private:
    void PutWord(uint32_t word) {
        if (m_cur == m_end) {
            m_overflow = true;
            return;
        }
        m_cur[0] = (uint8_t)word;
        m_cur[1] = (uint8_t)(word >> 8);
        m_cur[2] = (uint8_t)(word >> 16);
        m_cur[3] = (uint8_t)(word >> 24);
        m_cur += 4;
    }

    uint64_t m_acc;   // pending bits in the low m_count bits (higher bits are stale)
    unsigned m_count; // 0..31
    uint8_t* m_begin;
    uint8_t* m_cur;
    uint8_t* m_end;
    bool m_overflow;
};

// Reads fields most significant bit first. The 1 to 3 bytes after the last whole word are ignored; past the
// input it reads zero bits and counts them, so a caller can tell a stream that ended too early. Plain data:
// the decoder copies it into locals for its inner loop.
class CCmpBitReader {
public:
    void Init(const void* data, unsigned bytes);

    // Makes at least 32 bits available to Peek32 and Skip.
    void Refill() {
        if (m_count <= 32) {
            uint32_t word = 0;
            if (m_cur != m_end) {
                word = (uint32_t)m_cur[0] | (uint32_t)m_cur[1] << 8 | (uint32_t)m_cur[2] << 16 |
                       (uint32_t)m_cur[3] << 24;
                m_cur += 4;
            } else {
                ++m_zeroWords;
            }
            m_bits |= (uint64_t)word << (32 - m_count);
            m_count += 32;
        }
    }

    uint32_t Peek32() const { return (uint32_t)(m_bits >> 32); } // the next 32 bits; call Refill first
    void Skip(unsigned bits) {                                   // bits <= 32; call Refill first
        m_bits <<= bits;
        m_count -= bits;
    }

    // The next field of bits (0..31) as a number.
    uint32_t Read(unsigned bits) {
        Refill();
        uint32_t value = (uint32_t)((m_bits >> 32) >> (32 - bits));
        Skip(bits);
        return value;
    }

    // True once a bit beyond the input has been consumed (not merely buffered).
    bool Overran() const { return m_zeroWords * 32 > m_count; }

private:
    uint64_t m_bits;  // the next m_count bits, from bit 63 down; the bits below them are zero
    unsigned m_count; // 0..64
    const uint8_t* m_cur;
    const uint8_t* m_end;
    uint64_t m_zeroWords; // zero words fed after the input ran out
};
