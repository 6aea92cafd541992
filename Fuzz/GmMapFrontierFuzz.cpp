// GmMapFrontierFuzz.cpp: arbitrary control-point sets (NaN, infinities, duplicates, far points, one faction
// or both) and settings through the frontier's trace and ribbon: no assertion, a refused raster leaves no
// ribbon, and every ribbon has whole quads of 16-bit indices inside its vertices.
//
// Input: falloff scale, start, end gap, cell, thresholds (a byte each), then points of 9 bytes: faction byte
// (bit 0; bit 7 removes the point), x and y as raw 32-bit floats.
//
// Why fewer than a thousand inputs in 20 s on one core (with ASan and UBSan): each input traces its points
// over a raster of up to 384 cells a side for both factions and builds both ribbons, which is the work under
// test.
#include "Vq/Ui/Game/Map/GmMapFrontier.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

struct GffReader {
    const uint8_t* data;
    size_t size, at = 0;
    uint32_t U8() { return at < size ? data[at++] : 0; }
    float F32() {
        uint32_t bits = U8() | U8() << 8 | U8() << 16 | U8() << 24;
        float f;
        memcpy(&f, &bits, 4);
        return f;
    }
};

void GffCheck(bool ok) {
    if (!ok) abort();
}

} // namespace

int GmMapFrontierFuzzOneInput(const uint8_t* data, size_t size) {
    GffReader in = {data, size};
    GmMapFrontier frontier;
    const float s = 1.0f + (float)in.U8(), start = (float)in.U8() * 4, end = start + 1 + (float)in.U8() * 4;
    GmMapFrontierSetFalloff(&frontier, s, start, end, ((float)in.U8() - 128) / 1024);
    float cell = 1.0f + (float)in.U8();
    const float low = (float)in.U8() / 255, high = low + (float)in.U8() / 255;
    GmMapFrontierSetThresholds(&frontier, low, high);
    for (uint32_t mission = 0; in.at < size && mission < 200; ++mission) {
        const uint32_t flags = in.U8();
        const float x = in.F32(), y = in.F32();
        GmMapFrontierSetPoint(&frontier, mission % 64, flags & 0x80 ? 4 : flags & 1, x, y);
    }
    // Why a coarser cell for wide sets: it keeps each run short; the refusal of rasters past the limit is
    // still reached through NaN and infinite points.
    float x0 = INFINITY, x1 = -INFINITY, y0 = INFINITY, y1 = -INFINITY;
    for (const GmMapFrontierPoint& p : frontier.points) {
        x0 = std::fmin(x0, p.x);
        x1 = std::fmax(x1, p.x);
        y0 = std::fmin(y0, p.y);
        y1 = std::fmax(y1, p.y);
    }
    const float extent = std::fmax(x1 - x0, y1 - y0) + 2 * end;
    if (std::isfinite(extent)) cell = std::fmax(cell, extent / 384);
    GmMapFrontierSetCell(&frontier, cell);
    for (uint32_t faction = 0; faction < GM_MAP_FRONTIER_FACTIONS; ++faction) {
        GmMapRibbon ribbon;
        const bool built = GmMapFrontierBuildRibbon(frontier, faction, 0.5f, &ribbon);
        if (!built) GffCheck(ribbon.vertices.empty());
        GffCheck(ribbon.vertices.size() <= GM_MAP_FRONTIER_VERTICES_MAX);
        GffCheck(ribbon.indices.size() % 6 == 0);
        for (uint16_t i : ribbon.indices) GffCheck(i < ribbon.vertices.size());
    }
    return 0;
}
