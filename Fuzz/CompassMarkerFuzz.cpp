// CompassMarkerFuzz.cpp: the compass markers' visibility and colour over arbitrary markers (positions,
// flags, including non-finite ones), explored-block grids and bits, map rects and mission rectangles: nothing
// may assert or read past the bits, a marker without the compass flag is never visible, one with the
// always flag always is, and every colour is white with an alpha of at most 255.
//
// Input: a header read field by field (bytes run out as zeros), then 12-byte markers {x, y as float bits,
// flags}.
#include "Vq/Ui/Game/Compass/CompassLocal.h"
#include "Vq/Ui/Game/Compass/CompassMarker.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

struct CmkfWorld {
    MathRect mapRect;
    ConstMissionClientData mission;
    uint32_t dims[2];
    TArray<uint32_t> bits;
    uint32_t mapKind;
    bool revealed;
};
CmkfWorld* s_cmkf;

uint32_t CmkfU32(const uint8_t* data, size_t size, size_t* at) {
    uint32_t v = 0;
    for (unsigned i = 0; i < 4; ++i, ++*at) v |= (uint32_t)(*at < size ? data[*at] : 0) << (8 * i);
    return v;
}

float CmkfFloat(const uint8_t* data, size_t size, size_t* at) {
    const uint32_t bits = CmkfU32(data, size, at);
    float f;
    memcpy(&f, &bits, 4);
    return f;
}

} // namespace

int CompassMarkerFuzzOneInput(const uint8_t* data, size_t size) {
    if (size < 4 || size > 8192) return 0;
    CmkfWorld world = {};
    s_cmkf = &world;
    size_t at = 0;
    world.mapRect = {CmkfFloat(data, size, &at), CmkfFloat(data, size, &at), CmkfFloat(data, size, &at),
                     CmkfFloat(data, size, &at)};
    world.mission.rect1 = {CmkfU32(data, size, &at), CmkfU32(data, size, &at), CmkfU32(data, size, &at),
                           CmkfU32(data, size, &at)};
    world.mission.rect2 = world.mission.rect1;
    const uint32_t shape = CmkfU32(data, size, &at);
    world.mapKind = shape & 1;
    world.revealed = (shape & 0x30) == 0x30;
    world.dims[0] = (shape >> 8) & 0xFF;
    world.dims[1] = (shape >> 16) & 0xFF;
    const unsigned words = (shape >> 24) & 0x3F;
    for (unsigned i = 0; i < words; ++i) world.bits.Add(CmkfU32(data, size, &at));

    CompassCalls calls = {};
    calls.mission = [] { return 3u; };
    calls.mapKind = [] { return s_cmkf->mapKind; };
    calls.mapLoaded = [] { return true; };
    calls.mapRect = [](MathRect* rect) { *rect = s_cmkf->mapRect; };
    calls.missionData = [](uint32_t) { return (const ConstMissionClientData*)&s_cmkf->mission; };
    calls.mapDims = [] { return (const uint32_t*)s_cmkf->dims; };
    calls.mapBits = [] { return (const TArray<uint32_t>*)&s_cmkf->bits; };
    calls.mapRevealed = [] { return s_cmkf->revealed; };
    CompassSetCallsForTest(&calls);
    const CompassGridRect grid = CompassMarkerGridRect();
    while (at < size) {
        CharCliMarker marker = {};
        marker.position.x = CmkfFloat(data, size, &at);
        marker.position.y = CmkfFloat(data, size, &at);
        marker.value6 = CmkfU32(data, size, &at) & 7;
        const bool visible = CompassMarkerIsVisible(grid, marker);
        if (!(marker.value6 & COMPASS_MARKER_FLAG_COMPASS) && visible) abort();
        if ((marker.value6 & 3) == 3 && !visible) abort();
        const float distance = std::sqrt(marker.position.x * marker.position.x + marker.position.y * marker.position.y) / 11076.923f;
        if ((CompassMarkerColour(distance, false) & 0xFFFFFF) != 0xFFFFFF) abort();
    }
    CompassSetCallsForTest(nullptr);
    s_cmkf = nullptr;
    return 0;
}
