// GrMaterialFileWriter.h: a small writer of "AMAT" material file images for the tests and fuzz seeds: a
// settings chunk, a layer chunk of parallel arrays, any further chunk, in the order added.
#pragma once

#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

typedef std::vector<uint8_t> AmatBytes;

struct AmatLayer {
    uint32_t opCode = 0; // the file's op code (6 and 15 are swapped against the texture ops)
    int32_t texArray = 0;
    int32_t texTransform = -1;
    uint32_t fileFlags = 0;
    uint32_t texture = 0;
};

struct AmatSettings {
    uint8_t texArrayRange = 1;
    uint8_t textureCount = 1;
    uint8_t texTransformRange = 0;
    uint8_t sortCode = 1; // sort order 2
    uint16_t flags = 0;
    uint16_t textureTypes = 0;
    uint32_t textureMask[4] = {1, 1, 1, 1};
};

class CAmatWriter {
public:
    explicit CAmatWriter(uint32_t version = 4) {
        Word(0x54414D41); // "AMAT"
        Word(version);
    }

    // Continues an image made before.
    explicit CAmatWriter(AmatBytes bytes) : m_bytes(std::move(bytes)) {}

    CAmatWriter& Settings(const AmatSettings& s) {
        AmatBytes d = {s.texArrayRange, s.textureCount, s.texTransformRange, s.sortCode};
        Append(&d, &s.flags, 2);
        Append(&d, &s.textureTypes, 2);
        Append(&d, s.textureMask, 16);
        return Chunk("GRMT", d);
    }

    // The layer chunk with its five arrays right after the header, op array first.
    CAmatWriter& Layers(const std::vector<AmatLayer>& layers) {
        const uint32_t count = (uint32_t)layers.size();
        AmatBytes d;
        Append(&d, &count, 4);
        for (uint32_t field = 0; field < 5; ++field) {
            const uint32_t fieldPos = 4 + 4 * field;
            const uint32_t offset = 24 + field * 4 * count - fieldPos;
            Append(&d, &offset, 4);
        }
        for (const AmatLayer& l : layers) Append(&d, &l.opCode, 4);
        for (const AmatLayer& l : layers) Append(&d, &l.texArray, 4);
        for (const AmatLayer& l : layers) Append(&d, &l.texTransform, 4);
        for (const AmatLayer& l : layers) Append(&d, &l.fileFlags, 4);
        for (const AmatLayer& l : layers) Append(&d, &l.texture, 4);
        return Chunk("GRSN", d);
    }

    CAmatWriter& Chunk(const char id[4], const AmatBytes& data) {
        m_bytes.insert(m_bytes.end(), id, id + 4);
        Word((uint32_t)data.size());
        m_bytes.insert(m_bytes.end(), data.begin(), data.end());
        return *this;
    }

    // Overwrites the word at a byte position (for malformed images).
    CAmatWriter& Patch(size_t at, uint32_t value) {
        memcpy(m_bytes.data() + at, &value, 4);
        return *this;
    }

    const AmatBytes& Bytes() const { return m_bytes; }

    // Where the layer chunk's data begins in images of one settings chunk and then the layer chunk.
    static constexpr size_t LAYER_DATA_AT = 8 + 8 + 24 + 8;

private:
    static void Append(AmatBytes* out, const void* data, size_t bytes) {
        const uint8_t* b = (const uint8_t*)data;
        out->insert(out->end(), b, b + bytes);
    }
    void Word(uint32_t value) { Append(&m_bytes, &value, 4); }

    AmatBytes m_bytes;
};
