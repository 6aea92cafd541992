// MsChunk.cpp: reading and writing the tagged record headers of map layer payloads.
#include "Engine/Map/Services/MsChunk.h"

#include <cstring>

// Reads and writes record headers through one shared bounds check, so reading and skipping treat a
// cut header or an overlong payload alike. The cursor moves as soon as the header fits, before the
// payload length is judged, so a result of 0 can still leave it after the header. Writing takes
// two steps: MsChunkWrite appends the header and reports where its size field lies, and
// MsChunkWriteEnd fills that field once the payload has been appended.
static unsigned ReadHeader(unsigned stage, const uint8_t** cursor, const uint8_t* end, unsigned* tag,
                           uint32_t* size) {
    ASSERT(stage < MAP_STAGES);
    const uint8_t* at = *cursor;
    if (stage == MAP_STAGE_STRIP) {
        ASSERT(size == nullptr);
        if (end - at < 1) return 0;
        *tag = at[0];
        *cursor = at + 1;
        return 1;
    }
    if (end - at < (ptrdiff_t)MS_CHUNK_HEADER_BYTES) return 0;
    // The size follows a one-byte tag and may be unaligned, so it is copied out.
    uint32_t bytes;
    memcpy(&bytes, at + 1, 4);
    *tag = at[0];
    *cursor = at + MS_CHUNK_HEADER_BYTES;
    if (size) *size = bytes;
    // Why: compared as a length left, never as a pointer sum that could wrap past the end.
    return (uint64_t)bytes <= (uint64_t)(end - *cursor) ? 1 : 0;
}

unsigned MsChunkRead(unsigned stage, const uint8_t** cursor, const uint8_t* end, unsigned tag,
                     uint32_t* size) {
    ASSERT(tag < 256);
    unsigned found;
    if (!ReadHeader(stage, cursor, end, &found, size)) return 0;
    return found == tag ? 1 : 0;
}

unsigned MsChunkReadAny(unsigned stage, const uint8_t** cursor, const uint8_t* end, unsigned* tag,
                        uint32_t* size) {
    return ReadHeader(stage, cursor, end, tag, size);
}

unsigned MsChunkSkip(unsigned stage, const uint8_t** cursor, const uint8_t* end) {
    ASSERT(stage != MAP_STAGE_STRIP);
    unsigned tag;
    uint32_t size;
    // Success means the payload fits, so adding size cannot pass end.
    if (!ReadHeader(stage, cursor, end, &tag, &size)) return 0;
    *cursor += size;
    return 1;
}

void MsChunkWrite(unsigned stage, unsigned tag, uint32_t size, unsigned* sizeOffset, TArray<uint8_t>* array) {
    ASSERT(stage < MAP_STAGES);
    ASSERT(tag < 256);
    const uint8_t tagByte = (uint8_t)tag;
    if (stage == MAP_STAGE_STRIP) {
        array->Add(tagByte);
        return;
    }
    if (sizeOffset) *sizeOffset = array->Count() + 1;
    uint8_t header[MS_CHUNK_HEADER_BYTES] = {tagByte};
    memcpy(header + 1, &size, 4);
    array->Add(header, MS_CHUNK_HEADER_BYTES);
}

void MsChunkWriteEnd(unsigned stage, unsigned sizeOffset, TArray<uint8_t>* array) {
    ASSERT(stage != MAP_STAGE_STRIP);
    ASSERT(sizeOffset + 4 <= array->Count());
    // With sizeOffset 1 and 10 payload bytes the array holds 15 bytes: 15 - 1 - 4 = 10.
    const uint32_t bytes = array->Count() - sizeOffset - 4;
    memcpy(array->Ptr() + sizeOffset, &bytes, 4);
}
