// CmpIo.cpp: setting up and finishing the compressed stream's bit writer and reader.
#include "Base/Compress/CmpIo.h"

void CCmpBitWriter::Init(void* buffer, unsigned limitBytes) {
    ASSERT(buffer || !limitBytes);
    m_acc = 0;
    m_count = 0;
    m_begin = (uint8_t*)buffer;
    m_cur = m_begin;
    // PutWord detects the limit by equality, so it must be whole words: 10 bytes give 8.
    m_end = m_begin + (limitBytes & ~3u);
    m_overflow = false;
}

void CCmpBitWriter::Flush() {
    if (!m_count) return;
    // With 3 bits pending, shifting by 29 puts them on top; the cast drops stale bits.
    PutWord((uint32_t)(m_acc << (32 - m_count)));
    m_count = 0;
}

void CCmpBitReader::Init(const void* data, unsigned bytes) {
    ASSERT(data || !bytes);
    m_bits = 0;
    m_count = 0;
    m_cur = (const uint8_t*)data;
    // Refill advances by 4 and tests equality too.
    m_end = m_cur + (bytes & ~3u);
    m_zeroWords = 0;
}
