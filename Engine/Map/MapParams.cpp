// MapParams.cpp: the map's world rectangle, flags and guid, and the model texture mode they select.
#include "Engine/Map/MapLocal.h"

#include "Base/Rtl/Hash.h"

#include <cmath>
#include <cstring>

static constexpr uint32_t PARAMS_SIGNATURE = 0x5943eeef;
static constexpr uint8_t PARAMS_CHUNK_VERSION = 2;
static constexpr unsigned PARAMS_BYTES = 36;

// Why: the model engine's texture mode is not built yet; the map keeps the mode it would set, and the model
// engine's call takes this value's place when it lands.
static unsigned s_texMode;

void MapParamsSetTexMode(unsigned mode) {
    s_texMode = mode;
}

unsigned MapParamsGetTexMode() {
    return s_texMode;
}

void MapParamsApplyTexMode(const MapParams& params) {
    MapParamsSetTexMode(MapParamsVersion(params) > 2 ? 1 : 0);
}

void MapParamsResetTexMode() {
    MapParamsSetTexMode(0);
}

void MapParamsCreate(MapParams* params, MathVec2 dims) {
    const int cx = (int)lroundf(dims.x / CHUNK_DIMS);
    const int cy = (int)lroundf(dims.y / CHUNK_DIMS);
    if (!((float)cx * CHUNK_DIMS == dims.x)) ASSERT_TEXT("chunkDims.x * CHUNK_DIMS == dims.x");
    if (!((float)cy * CHUNK_DIMS == dims.y)) ASSERT_TEXT("chunkDims.y * CHUNK_DIMS == dims.y");
    *params = {};
    params->rect.x0 = (float)-(cx / 2) * CHUNK_DIMS;
    params->rect.y0 = (float)-(cy / 2) * CHUNK_DIMS;
    params->rect.x1 = (float)(cx - cx / 2) * CHUNK_DIMS;
    params->rect.y1 = (float)(cy - cy / 2) * CHUNK_DIMS;
    params->flags = 3u << 24 | MAP_PARAMS_FLAG_V3;
    MapParamsSetTexMode(1);
}

uint32_t MapParamsGuidMask(const wchar* fileName) {
    ASSERT(fileName[0]);
    return (StrHashI(fileName + 1) * 2) ^ StrHashI(fileName);
}

unsigned MapParamsLoad(MapParams* params, const wchar* fileName, unsigned bytes, const void* data) {
    const uint8_t* at = (const uint8_t*)data;
    if (!data || bytes == 16 || bytes < 5 + PARAMS_BYTES) return 0;
    uint32_t signature;
    memcpy(&signature, at, 4);
    if (signature != PARAMS_SIGNATURE || at[4] != PARAMS_CHUNK_VERSION) return 0;
    MapParams read;
    static_assert(sizeof(MapParams) == PARAMS_BYTES);
    memcpy(&read, at + 5, PARAMS_BYTES);
    unsigned version = MapParamsVersion(read);
    if (version == 0) {
        read.flags |= 1u << 24;
        MapParamsSetTexMode(0);
    } else if (version >= 3) {
        read.flags |= MAP_PARAMS_FLAG_V3;
    }
    if (!fileName[0]) ASSERT_TEXT("filename[0]");
    const uint32_t mask = MapParamsGuidMask(fileName);
    for (uint32_t& word : read.guid) word ^= mask;
    *params = read;
    return 1;
}
