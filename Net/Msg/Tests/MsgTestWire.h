// MsgTestWire.h: wire bytes of a message as the other end sends it, for tests and benchmarks: the id's two
// bytes, then each field little-endian; a text as its 16-bit length and its UTF-16 units.
#pragma once

#include <cstdint>
#include <string>

class MsgTestWire {
public:
    MsgTestWire() = default;
    explicit MsgTestWire(uint16_t id) { U16(id); }
    MsgTestWire& U8(uint32_t v) { return Put(v, 1); }
    MsgTestWire& U16(uint32_t v) { return Put(v, 2); }
    MsgTestWire& U32(uint32_t v) { return Put(v, 4); }
    MsgTestWire& U64(uint64_t v) { return U32((uint32_t)v).U32((uint32_t)(v >> 32)); }
    MsgTestWire& Text(const std::u16string& text) {
        U16((uint32_t)text.size());
        for (char16_t c : text) U16(c);
        return *this;
    }
    MsgTestWire& Bytes(const std::string& bytes) {
        m_bytes += bytes;
        return *this;
    }
    const std::string& Str() const { return m_bytes; }
    operator const std::string&() const { return m_bytes; }

private:
    MsgTestWire& Put(uint32_t v, unsigned bytes) {
        for (unsigned i = 0; i < bytes; ++i) m_bytes.push_back((char)(v >> (8 * i)));
        return *this;
    }
    std::string m_bytes;
};
