// MapLocation.cpp: the locations payload in both stages. Stripped locations pack the angle into a byte
// (a 256th of a turn) and the value into a 16-bit code; bloated ones hold floats.
#include "Engine/Map/MapLocation.h"

#include "Engine/Map/Services/MsChunk.h"

#include "Base/Rtl/Assert.h"

#include <cstring>

// Converts location lists from the packed stage to the float stage, and loads the float stage into
// memory. Both paths require the same eight-byte header, then walk tagged chunks until the end
// tag, without which they fail. Conversion copies the header unchanged so that its output passes
// the import's check. A failure leaves nothing partial: the output is trimmed back, or the
// half-filled lists are destroyed.
static constexpr unsigned LOC_HEADER_BYTES = 8;
static constexpr unsigned LOC_STRIPPED_BYTES = 11;
static constexpr unsigned LOC_END_TAG = 255;
static constexpr float LOC_VALUE_UNIT = 0.9999847412109375f; // 65535 / 65536
static constexpr float LOC_ANGLE_UNIT = 0.024543693f;        // 2 pi / 256

static bool HeaderFits(unsigned bytes, const void* data) {
    if (!data || bytes < LOC_HEADER_BYTES) return false;
    uint32_t header[2];
    memcpy(header, data, LOC_HEADER_BYTES);
    return header[0] == LOC_SIGNATURE && header[1] == LOC_VERSION;
}

static uint16_t ReadU16(const uint8_t* at) {
    uint16_t value;
    memcpy(&value, at, 2);
    return value;
}

Locations* LocCreate() {
    Locations* locations = new Locations;
    for (TArray<MapLocation>& list : locations->lists) list.SetChunk(16);
    return locations;
}

void LocDestroy(Locations* locations) {
    ASSERT(locations);
    delete locations;
}

// Converts the stripped records after the header; false when a record is refused or the data ends early.
static bool BloatRecords(const uint8_t* at, const uint8_t* end, TArray<uint8_t>* out) {
    for (;;) {
        unsigned tag = 0;
        if (!MsChunkReadAny(MAP_STAGE_STRIP, &at, end, &tag, nullptr)) return false;
        if (tag == LOC_END_TAG) {
            MsChunkWrite(MAP_STAGE_BLOAT, LOC_END_TAG, 0, nullptr, out);
            return true;
        }
        if (tag >= LOC_LISTS || end - at < 2) return false;
        const unsigned count = ReadU16(at);
        at += 2;
        // The whole list is checked before its chunk is opened: 3 records need 33 bytes from here.
        if ((uint64_t)(end - at) < (uint64_t)count * LOC_STRIPPED_BYTES) return false;
        unsigned sizeOffset = 0;
        MsChunkWrite(MAP_STAGE_BLOAT, tag, 0, &sizeOffset, out);
        // The count was read from 16 bits, so two bytes hold all of it; taking them from the start
        // of the variable relies on little-endian order.
        out->Add((const uint8_t*)&count, 2);
        for (unsigned i = 0; i < count; ++i, at += LOC_STRIPPED_BYTES) {
            MapLocation location;
            memcpy(&location.x, at, 4);
            memcpy(&location.y, at + 4, 4);
            // Angle byte 64 becomes about 1.5708 radians, a quarter turn; value code 256 becomes
            // 255.99609375.
            location.angle = (float)at[8] * LOC_ANGLE_UNIT;
            location.value = (float)ReadU16(at + 9) * LOC_VALUE_UNIT;
            out->Add((const uint8_t*)&location, sizeof(location));
        }
        MsChunkWriteEnd(MAP_STAGE_BLOAT, sizeOffset, out);
    }
}

unsigned LocBloat(unsigned bytes, const void* data, TArray<uint8_t>* out) {
    ASSERT(out);
    if (!HeaderFits(bytes, data)) return 0;
    // The output may already hold data, so a refusal cuts back only to this length.
    const unsigned before = out->Count();
    const uint8_t* at = (const uint8_t*)data;
    out->Add(at, LOC_HEADER_BYTES);
    if (BloatRecords(at + LOC_HEADER_BYTES, at + bytes, out)) return 1;
    out->Trim(before);
    return 0;
}

Locations* LocImport(unsigned bytes, const void* data) {
    if (!HeaderFits(bytes, data)) return nullptr;
    const uint8_t* at = (const uint8_t*)data + LOC_HEADER_BYTES;
    const uint8_t* end = (const uint8_t*)data + bytes;
    Locations* locations = LocCreate();
    for (;;) {
        unsigned tag = 0;
        uint32_t size = 0;
        if (!MsChunkReadAny(MAP_STAGE_BLOAT, &at, end, &tag, &size)) break;
        if (tag == LOC_END_TAG) return locations;
        // The tag indexes the fixed array of lists, and a size below 2 has no room for the count
        // and would wrap size - 2 below.
        if (tag >= LOC_LISTS || size < 2) break;
        const unsigned count = ReadU16(at);
        if ((uint64_t)count * sizeof(MapLocation) > size - 2) break;
        TArray<MapLocation>& list = locations->lists[tag];
        if (count) memcpy((void*)list.New(count), at + 2, count * sizeof(MapLocation));
        // Advances by the declared size, not by the records read, so extra bytes at the chunk's
        // end are skipped.
        at += size;
    }
    LocDestroy(locations);
    return nullptr;
}
