// MdlCursor.h: a bounded reader over one chunk of a model file. Sizes are taken as 64-bit values, so a size
// computed from file counts can never wrap past the end of the chunk.
#pragma once

#include "Engine/Model/MdlFile.h"

#include <cstring>

class MdlCursor {
public:
    MdlCursor(const uint8_t* at, const uint8_t* end) : m_at(at), m_end(end) {}

    uint64_t Left() const { return (uint64_t)(m_end - m_at); }
    const uint8_t* At() const { return m_at; }
    // The next bytes bytes, or null (and nothing taken) when fewer are left.
    const uint8_t* Take(uint64_t bytes) {
        if (bytes > Left()) return nullptr;
        const uint8_t* at = m_at;
        m_at += bytes;
        return at;
    }
    bool Take(uint64_t bytes, MdlBytes* out) {
        const uint8_t* at = Take(bytes);
        if (!at) return false;
        *out = {at, (uint32_t)bytes};
        return true;
    }

private:
    const uint8_t* m_at;
    const uint8_t* m_end;
};

inline uint32_t MdlU32(const uint8_t* at) {
    uint32_t value;
    memcpy(&value, at, 4);
    return value;
}
inline uint16_t MdlU16(const uint8_t* at) {
    uint16_t value;
    memcpy(&value, at, 2);
    return value;
}
inline float MdlF32(const uint8_t* at) {
    float value;
    memcpy(&value, at, 4);
    return value;
}

// A list of records, each a head of headBytes whose 32-bit word at countAt is c, followed by c x itemBytes
// bytes; each record's bytes go to *records. False when one does not fit.
inline bool MdlTakeRecords(MdlCursor* cursor, uint64_t count, unsigned headBytes, unsigned countAt,
                           unsigned itemBytes, std::vector<MdlBytes>* records) {
    // Every record takes at least its head: no more can fit in what is left.
    const uint64_t fit = cursor->Left() / headBytes;
    records->reserve(count < fit ? count : fit);
    for (uint64_t i = 0; i < count; ++i) {
        const uint8_t* head = cursor->At();
        if (cursor->Left() < headBytes) return false;
        const uint64_t bytes = headBytes + (uint64_t)MdlU32(head + countAt) * itemBytes;
        MdlBytes record;
        if (!cursor->Take(bytes, &record)) return false;
        records->push_back(record);
    }
    return true;
}
