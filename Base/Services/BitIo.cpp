// BitIo.cpp: the bit reader and the bit writer over a 64-bit rack.
#include "Base/Services/BitIo.h"

#include "Base/Rtl/Assert.h"

namespace {

// Width 32 is a case of its own because shifting a 32-bit value by 32 is undefined. A width of 5
// gives 0x1F and a width of 0 gives 0.
uint32_t BitMask(unsigned bitCount) {
    return bitCount >= 32 ? 0xFFFFFFFFu : ((uint32_t)1 << bitCount) - 1;
}

} // namespace

CBitReader::CBitReader()
    : m_error(0), m_rackBitCount(0), m_rackData(0), m_cursor(nullptr), m_start(nullptr), m_end(nullptr) {}

void CBitReader::Initialize(const TArray<uint8_t>& byteArray) {
    Initialize(byteArray.Ptr(), byteArray.Count());
}

void CBitReader::Initialize(const void* data, unsigned bytes) {
    ASSERT(data || !bytes);
    m_error = 0;
    m_rackBitCount = 0;
    m_rackData = 0;
    m_start = (const uint8_t*)data;
    m_cursor = m_start;
    m_end = m_start + bytes;
}

uint32_t CBitReader::Read(unsigned bitCount) {
    ASSERT(bitCount <= 32);
    if (!m_rackBitCount && m_cursor == m_end) {
        if (bitCount) m_error = 1;
        return 0;
    }
    while (m_rackBitCount < bitCount) {
        if (m_cursor == m_end) {
            // The missing bits read as zeros; the caller learns of it from the flag.
            m_error = 1;
            // Claiming the missing bits keeps the subtraction below from wrapping. With 3 bits
            // waiting and 8 asked for, the value is those 3 bits, and the rack ends empty.
            m_rackBitCount = bitCount;
            break;
        }
        // A byte is added only while fewer than 32 bits wait, so the rack never exceeds 39 bits.
        ASSERT(m_rackBitCount + 8 <= 8 * sizeof(m_rackData));
        m_rackData |= (uint64_t)*m_cursor++ << m_rackBitCount;
        m_rackBitCount += 8;
    }
    uint32_t value = (uint32_t)m_rackData & BitMask(bitCount);
    m_rackData >>= bitCount;
    m_rackBitCount -= bitCount;
    return value;
}

unsigned CBitReader::GetBytesRead() const {
    return (unsigned)(m_cursor - m_start);
}

bool CBitReader::IsAtEnd() const {
    return !m_rackBitCount && m_cursor == m_end;
}

CBitWriter::CBitWriter() : m_rackBitCount(0), m_rackData(0), m_targetArray(nullptr) {}

// Bits still waiting from an earlier target are dropped, so call Flush before switching arrays.
void CBitWriter::Initialize(TArray<uint8_t>* targetArray) {
    m_rackBitCount = 0;
    m_rackData = 0;
    m_targetArray = targetArray;
}

// Write(3, 5) then Write(6, 0x21) makes the rack 0x10D with 9 bits: byte 0x0D is appended and one
// bit waits, which Flush appends as 0x01.
void CBitWriter::Write(unsigned bitCount, uint32_t value) {
    ASSERT(bitCount <= 32);
    // A stray high bit would be ORed into the place of the next value.
    ASSERT(!(value & ~BitMask(bitCount)));
    ASSERT(m_targetArray);
    ASSERT(m_rackBitCount + bitCount <= 8 * sizeof(m_rackData));
    m_rackData |= (uint64_t)value << m_rackBitCount;
    m_rackBitCount += bitCount;
    while (m_rackBitCount >= 8) {
        m_targetArray->Add((uint8_t)m_rackData);
        m_rackData >>= 8;
        m_rackBitCount -= 8;
    }
}

void CBitWriter::Flush() {
    ASSERT(m_targetArray);
    // Write leaves at most 7 bits behind, so one byte is enough here.
    ASSERT(m_rackBitCount < 8);
    if (m_rackBitCount) m_targetArray->Add((uint8_t)m_rackData);
    m_rackBitCount = 0;
    m_rackData = 0;
}
