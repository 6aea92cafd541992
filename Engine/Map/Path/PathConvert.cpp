// PathConvert.cpp: the steps of the path payload's bloat around the built planes.
#include "Engine/Map/Path/PathConvert.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Crc.h"
#include "Base/Rtl/Log.h"
#include "Engine/Map/Path/PathFormat.h"
#include "Engine/Map/Path/PathObstacle.h"
#include "Engine/Map/Services/MsChunk.h"

#include <cstring>

namespace {

// Reads the stripped payload front to back with one cursor and appends each bloated chunk to out
// as it goes, so the order of the steps is the order of both formats. The maps, props and
// obstacles chunks come from the arguments, the rest from the payload. Writing a chunk also yields
// its CRC, and those of maps and obstacles are combined for the comparison near the end.
uint32_t ReadStripped32(const uint8_t* p) {
    uint32_t v;
    memcpy(&v, p, 4);
    return v;
}

void Add32(TArray<uint8_t>* out, uint32_t v) {
    out->Add((const uint8_t*)&v, 4);
}

// Writes a chunk around what body appends; gives the CRC-32 of its content.
template <typename F> uint32_t ChecksummedChunk(unsigned tag, TArray<uint8_t>* out, F&& body) {
    unsigned sizeAt = 0;
    MsChunkWrite(MAP_STAGE_BLOAT, tag, 0, &sizeAt, out);
    // Taken after the chunk header is written, so the CRC covers the content alone.
    const unsigned start = out->Count();
    body();
    MsChunkWriteEnd(MAP_STAGE_BLOAT, sizeAt, out);
    return CrcCompute(0, out->Ptr() + start, out->Count() - start);
}

bool Refuse(const char* what) {
    LogMsg(LOG_ERROR, "Path data: stripped payload %s", what);
    return false;
}

} // namespace

unsigned PathConvert(unsigned bytes, const void* strip, const TArray<uint8_t>& maps, unsigned propCount,
                     const uint16_t* propIds, const PathObstacleGrid& obstacles, TArray<uint8_t>* out) {
    ASSERT(strip || !bytes);
    ASSERT(out);
    ASSERT(propCount <= 0xFFFF && (!propCount || propIds));
    const uint8_t* at = (const uint8_t*)strip;
    const uint8_t* end = at + bytes;
    const unsigned kept = out->Count();
    // Cuts out back to its length on entry, so a failure halfway leaves none of the chunks already
    // appended.
    auto fail = [&](const char* what) {
        out->Trim(kept);
        Refuse(what);
        return 0u;
    };

    if (bytes < PATH_STRIP_HEADER_BYTES || ReadStripped32(at) != PATH_DATA_MAGIC ||
        at[4] != PATH_DATA_VERSION)
        return fail("has no header of version 12");
    Add32(out, PATH_DATA_MAGIC);
    // The version is one byte in the stripped header but four here, which is why the next word is
    // read from offset 5.
    Add32(out, PATH_DATA_VERSION);
    Add32(out, ReadStripped32(at + 5));
    at += PATH_STRIP_HEADER_BYTES;

    if (!MsChunkRead(MAP_STAGE_STRIP, &at, end, PATH_CHUNK_SOURCE_POINTS, nullptr) || end - at < 2)
        return fail("has no source points");
    const unsigned n = at[0] | at[1] << 8;
    // A point takes 8 bytes: with n = 3 the count and points need 2 + 24 = 26 bytes.
    if ((unsigned)(end - at) < 2 + 8 * n) return fail("has truncated source points");
    ChecksummedChunk(PATH_CHUNK_SOURCE_POINTS, out, [&] { out->Add(at, 2 + 8 * n); });
    at += 2 + 8 * n;

    uint32_t checksum = ChecksummedChunk(PATH_CHUNK_MAPS, out, [&] { out->Add(maps.Ptr(), maps.Count()); });
    ChecksummedChunk(PATH_CHUNK_PROPS, out, [&] {
        const uint16_t count = (uint16_t)propCount;
        out->Add((const uint8_t*)&count, 2);
        out->Add((const uint8_t*)propIds, 2 * propCount);
    });
    checksum ^= ChecksummedChunk(PATH_CHUNK_OBSTACLES, out, [&] { PathObstacleWrite(obstacles, out); });

    if (!MsChunkRead(MAP_STAGE_STRIP, &at, end, PATH_CHUNK_CHECKSUM, nullptr) || end - at < 5)
        return fail("has no checksum");
    const uint32_t stored = ReadStripped32(at);
    // Steps over the checksum and one more byte, whose place in the output is taken by the flag
    // computed below.
    at += 5;
    ChecksummedChunk(PATH_CHUNK_CHECKSUM, out, [&] {
        Add32(out, stored);
        // A mismatch is only recorded; the conversion still succeeds.
        out->Add((uint8_t)(checksum != stored));
    });

    if (!MsChunkRead(MAP_STAGE_STRIP, &at, end, PATH_CHUNK_END, nullptr)) return fail("has no end");
    ChecksummedChunk(PATH_CHUNK_END, out, [] {});
    return 1;
}
