// ConstImage.cpp: the image's field reader and writer.
#include "Vq/Const/ConstImage.h"

#include <cstring>

float ConstReader::F32() {
    const uint32_t bits = U32();
    // Copies the bits unchanged, where a cast would convert the integer's value.
    float value;
    memcpy(&value, &bits, sizeof(value));
    return value;
}

uint32_t ConstReader::Take(unsigned bytes) {
    // A failed reader stays failed, so a caller can read a whole record and ask Failed() once
    // afterwards.
    if (m_failed || (unsigned)(m_end - m_at) < bytes) {
        m_failed = true;
        return 0;
    }
    uint32_t value = 0;
    for (unsigned i = 0; i < bytes; ++i) value |= (uint32_t)m_at[i] << (8 * i);
    m_at += bytes;
    return value;
}

void ConstWriter::F32(float value) {
    uint32_t bits;
    memcpy(&bits, &value, sizeof(bits));
    U32(bits);
}

void ConstWriter::Put(uint32_t value, unsigned bytes) {
    // Room for four bytes, the most Put may be asked for; 0x1234 as two bytes goes out as 34 12.
    uint8_t le[4];
    for (unsigned i = 0; i < bytes; ++i) le[i] = (uint8_t)(value >> (8 * i));
    m_out->Add(le, bytes);
}
