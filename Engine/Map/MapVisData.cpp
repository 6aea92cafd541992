// MapVisData.cpp: the coarse per-chunk heights that the visibility grid starts from.
#include "Engine/Map/MapLocal.h"

#include <cmath>
#include <cstring>

static constexpr uint32_t VISDATA_SIGNATURE = 0x44534956; // "VISD"
static constexpr uint32_t VISDATA_VERSION = 0;
static constexpr unsigned VISDATA_HEADER_BYTES = 16;

// Decodes the 256 run-length coded cells of one chunk starting at offset of block (bytes long), giving each
// cell's code to emit(cell, code). False when the list leaves the block or its counts pass 256 cells.
template <typename FEmit>
static bool DecodeChunk(const uint8_t* block, unsigned bytes, uint32_t offset, float* base, float* scale,
                        FEmit emit) {
    if (offset >= bytes || bytes - offset < 8) return false;
    memcpy(base, block + offset, 4);
    memcpy(scale, block + offset + 4, 4);
    unsigned at = offset + 8;
    unsigned cell = 0;
    int previous = -1;
    while (cell < MAP_VIS_CHUNK_CELLS) {
        if (at >= bytes) return false;
        const uint8_t code = block[at++];
        emit(cell++, code);
        if (previous != code) {
            previous = code;
            continue;
        }
        if (at >= bytes) return false;
        const unsigned count = block[at++];
        if (cell + count > MAP_VIS_CHUNK_CELLS) return false;
        for (unsigned k = 0; k < count; ++k) emit(cell++, code);
        previous = -1;
    }
    return true;
}

static unsigned ChunksAcross(float from, float to) {
    const float chunks = ceilf((to - from) / CHUNK_DIMS);
    return chunks > 0 && chunks < 65536 ? (unsigned)chunks : 0;
}

static uint32_t TableOffset(const MapVisData* visData, unsigned index) {
    uint32_t offset;
    memcpy(&offset, visData->heights.Ptr() + 4 * index, 4);
    return offset;
}

MapVisData* MapVisDataLoad(const MapParams& params, unsigned bytes, const void* data) {
    const uint8_t* at = (const uint8_t*)data;
    if (!data || bytes < VISDATA_HEADER_BYTES) return nullptr;
    uint32_t signature, version, blockBytes;
    float heightOffset;
    memcpy(&signature, at, 4);
    memcpy(&version, at + 4, 4);
    memcpy(&heightOffset, at + 8, 4);
    memcpy(&blockBytes, at + 12, 4);
    if (signature != VISDATA_SIGNATURE || version != VISDATA_VERSION) return nullptr;
    if (blockBytes > bytes - VISDATA_HEADER_BYTES) return nullptr;
    MapVisData* visData = new MapVisData{};
    visData->chunksX = ChunksAcross(params.rect.x0, params.rect.x1);
    visData->chunksY = ChunksAcross(params.rect.y0, params.rect.y1);
    visData->heights.Assign(at + VISDATA_HEADER_BYTES, blockBytes);
    // Why: the heights are decoded every time the camera crosses a chunk; a table or run that leaves the
    // block is refused here once, so decoding never meets one.
    const uint64_t tableBytes = 4ull * visData->chunksX * visData->chunksY;
    bool valid = tableBytes <= blockBytes;
    for (unsigned i = 0; valid && i < visData->chunksX * visData->chunksY; ++i) {
        const uint32_t offset = TableOffset(visData, i);
        float base, scale;
        if (offset != MAP_VIS_NO_DATA)
            valid = DecodeChunk(visData->heights.Ptr(), blockBytes, offset, &base, &scale,
                                [](unsigned, uint8_t) {});
    }
    if (!valid) {
        MapVisDataDestroy(visData);
        return nullptr;
    }
    MapVisSetHeightOffset(heightOffset);
    return visData;
}

void MapVisDataLowerHeights(const MapVisData* visData, unsigned x, unsigned y,
                            MapVisCell cells[MAP_VIS_CHUNK_CELLS]) {
    if (x >= visData->chunksX || y >= visData->chunksY) return;
    const uint32_t offset = TableOffset(visData, y * visData->chunksX + x);
    if (offset == MAP_VIS_NO_DATA) return;
    if (!(offset < visData->heights.Count())) ASSERT_TEXT("offset < visData->heights.Count()");
    float base = 0, scale = 0;
    const bool decoded = DecodeChunk(visData->heights.Ptr(), visData->heights.Count(), offset, &base, &scale,
                                     [&](unsigned cell, uint8_t code) {
                                         if (!code) return;
                                         const float height = base + (float)code * scale;
                                         if (height < cells[cell].top) cells[cell].top = height;
                                     });
    ASSERT(decoded); // every list was checked when the chunk loaded
}

void MapVisDataDestroy(MapVisData* visData) {
    delete visData;
}
