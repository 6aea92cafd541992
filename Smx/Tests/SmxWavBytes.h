// SmxWavBytes.h: RIFF WAVE files built byte by byte for the sound library's tests: chunks, format
// records (plain and extensible, 5.1 mask), and the file around them.
#pragma once

#include <cstdint>
#include <vector>

namespace SmxTest {

typedef std::vector<uint8_t> Bytes;

inline void Add16(Bytes& b, unsigned v) {
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}

inline void Add32(Bytes& b, uint32_t v) {
    Add16(b, v & 0xFFFF);
    Add16(b, v >> 16);
}

inline Bytes Chunk(const char* id, const Bytes& body, int64_t size = -1) {
    Bytes b(id, id + 4);
    Add32(b, size < 0 ? uint32_t(body.size()) : uint32_t(size));
    b.insert(b.end(), body.begin(), body.end());
    if (body.size() & 1) b.push_back(0);
    return b;
}

inline Bytes Fmt(unsigned tag, unsigned channels, unsigned rate, unsigned bits, unsigned subTag = 0,
                 unsigned blockAlign = ~0u) {
    Bytes b;
    if (blockAlign == ~0u) blockAlign = channels * bits / 8;
    Add16(b, tag);
    Add16(b, channels);
    Add32(b, rate);
    Add32(b, rate * blockAlign);
    Add16(b, blockAlign);
    Add16(b, bits);
    if (tag == 0xFFFE) {
        Add16(b, 22);
        Add16(b, bits);
        Add32(b, 0x3F); // 5.1
        Add16(b, subTag);
        const uint8_t tail[14] = {0, 0, 0, 0, 0x10, 0, 0x80, 0, 0, 0xAA, 0, 0x38, 0x9B, 0x71};
        b.insert(b.end(), tail, tail + 14);
    }
    return b;
}

inline Bytes Riff(const std::vector<Bytes>& chunks, int64_t riffSize = -1) {
    Bytes body = {'W', 'A', 'V', 'E'};
    for (const Bytes& c : chunks) body.insert(body.end(), c.begin(), c.end());
    Bytes b = {'R', 'I', 'F', 'F'};
    Add32(b, riffSize < 0 ? uint32_t(body.size()) : uint32_t(riffSize));
    b.insert(b.end(), body.begin(), body.end());
    return b;
}

} // namespace SmxTest
