// MsChunk.h: the header of one tagged record inside a map layer's payload. Raw and bloated payloads carry a
// tag byte and a u32 payload size (little-endian); stripped payloads carry the tag byte alone, so their
// readers must know each record's length from its contents.
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Types.h"

#include <cstring>

enum EMapStage : unsigned {
    MAP_STAGE_RAW = 0,
    MAP_STAGE_STRIP = 1,
    MAP_STAGE_BLOAT = 2,
    MAP_STAGES = 3,
};

constexpr unsigned MS_CHUNK_HEADER_BYTES = 5; // tag, size (raw and bloated stages)

// All calls: any thread, on the caller's data. Tags are below 256 (asserted by the writers).

// 1 when the next record has tag and its payload lies within [cursor, end); the cursor moves past the header
// (1 byte stripped, 5 otherwise) once the header fits, and stays when it does not. size receives the payload
// size and must be null in the stripped stage (asserted). A mismatching tag still moves the cursor.
unsigned MsChunkRead(unsigned stage, const uint8_t** cursor, const uint8_t* end, unsigned tag,
                     uint32_t* size);

// As MsChunkRead for whatever tag the record has (stored in *tag); in the stripped stage 1 once the tag byte
// fits, and size (which must then be null) is never reported.
unsigned MsChunkReadAny(unsigned stage, const uint8_t** cursor, const uint8_t* end, unsigned* tag,
                        uint32_t* size);

// 1 when the whole record (header and payload) fits: the cursor moves past it. Not in the stripped stage
// (asserted), where a record's length is not stored. A header that does not fit leaves the cursor.
unsigned MsChunkSkip(unsigned stage, const uint8_t** cursor, const uint8_t* end);

// Appends a header for tag with size (a placeholder where MsChunkWriteEnd fills it in later); sizeOffset
// (may be null) receives the offset of the size field. The stripped stage writes the tag alone.
void MsChunkWrite(unsigned stage, unsigned tag, uint32_t size, unsigned* sizeOffset, TArray<uint8_t>* array);

// Stores at sizeOffset the bytes appended after the size field. Not in the stripped stage (asserted).
void MsChunkWriteEnd(unsigned stage, unsigned sizeOffset, TArray<uint8_t>* array);

// A cursor over a payload's little-endian fields: each read moves past its field when it fits and fails
// (leaving the cursor) when it does not.
struct MsReader {
    const uint8_t* at;
    const uint8_t* end;
    bool Fits(uint64_t bytes) const { return (uint64_t)(end - at) >= bytes; }
    template <typename T> bool Read(T* value) {
        if (!Fits(sizeof(T))) return false;
        memcpy(value, at, sizeof(T));
        at += sizeof(T);
        return true;
    }
};
