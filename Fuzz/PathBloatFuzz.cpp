// PathBloatFuzz.cpp: the path bloat over a small terrain with pathing points, ground portal lines and zone
// obstacles chosen by the input. The bloat either fails with a log line or writes data that the import
// takes, never an assertion, and a second run writes the same bytes.
//
// Input: one byte (slope mode in bits 0-1, the flood flag in bit 2, seed count in bits 3-4 plus 1); 16 bytes
// of a 4 x 4 height field (signed, times 12 units) spread over 16 x 16 samples; per seed 4 bytes (two
// unsigned 16-bit coordinates over 1/32 units); one byte of zone count (low 2 bits) and portal line count
// (next 2 bits), 6 bytes per zone (x, y, radius as unsigned 16-bit) and 8 per line (two points); then per
// pathing point 7 bytes: x, y (unsigned 16-bit over 1/32 units), plane (low 2 bits), flags, portal id.
// At most 48 points.
#include "Base/Rtl/Assert.h"
#include "Engine/Map/Path/Path.h"
#include "Engine/Map/Path/PathBloat.h"
#include "Tools/Path/PwPath.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

constexpr unsigned SAMPLES = 16;
constexpr float SIDE = 96.0f * SAMPLES;
constexpr size_t MAX_POINTS = 48;
const uint32_t s_mapId[4] = {1, 2, 3, 4};

float Coord(const uint8_t* p) {
    uint16_t v;
    memcpy(&v, p, 2);
    return float(v) / 32.0f - 256.0f; // a little beyond the map on every side
}

struct Input {
    PathBloatInput bloat;
    std::vector<float> heights;
    std::vector<PwPoint> seeds;
    std::vector<PathZonePlacement> zones;
    std::vector<MathVec2> portalPoints;
    std::vector<PathPoint> points;
    std::vector<uint16_t> props;
};

bool Parse(const uint8_t* data, size_t size, Input* in) {
    if (size < 18) return false;
    const unsigned head = data[0];
    const unsigned seedCount = ((head >> 3) & 3) + 1;
    in->heights.resize(SAMPLES * SAMPLES);
    for (unsigned y = 0; y < SAMPLES; ++y)
        for (unsigned x = 0; x < SAMPLES; ++x)
            in->heights[y * SAMPLES + x] = float(int8_t(data[1 + (y / 4) * 4 + x / 4])) * 12.0f;
    size_t at = 17;
    for (unsigned i = 0; i < seedCount; ++i, at += 4) {
        if (at + 4 > size) return false;
        in->seeds.push_back({Coord(data + at), Coord(data + at + 2)});
    }
    if (at + 1 > size) return false;
    const unsigned zoneCount = data[at] & 3, lineCount = (data[at] >> 2) & 3;
    ++at;
    for (unsigned i = 0; i < zoneCount; ++i, at += 6) {
        if (at + 6 > size) return false;
        uint16_t r;
        memcpy(&r, data + at + 4, 2);
        in->zones.push_back({Coord(data + at), Coord(data + at + 2), float(r) / 64.0f});
    }
    for (unsigned i = 0; i < lineCount; ++i, at += 8) {
        if (at + 8 > size) return false;
        in->portalPoints.push_back({Coord(data + at), Coord(data + at + 2)});
        in->portalPoints.push_back({Coord(data + at + 4), Coord(data + at + 6)});
    }
    unsigned planes = 1;
    for (; at + 7 <= size && in->points.size() < MAX_POINTS; at += 7) {
        const int32_t map = data[at + 4] & 3;
        in->points.push_back({Coord(data + at), Coord(data + at + 2), 0, map, int32_t(data[at + 5]),
                              data[at + 6], uint16_t(data[at + 4] >> 2 & 3)});
        if (unsigned(map) + 1 > planes) planes = unsigned(map) + 1;
    }
    for (unsigned i = 0; i < planes; ++i) in->props.push_back(uint16_t(i * 3));

    PathBloatInput& b = in->bloat;
    b.slopeMode = head & 3;
    b.headerWord = (head >> 2) & 1;
    b.rect = {0, 0, SIDE, SIDE};
    b.samplesX = b.samplesY = SAMPLES;
    b.heights = in->heights.data();
    b.pointCount = unsigned(in->points.size());
    b.points = in->points.data();
    b.portalPointCount = unsigned(in->portalPoints.size());
    b.portalPoints = in->portalPoints.data();
    b.propCount = unsigned(in->props.size());
    b.props = in->props.data();
    b.zoneCount = unsigned(in->zones.size());
    b.zones = in->zones.data();
    return true;
}

} // namespace

int PathBloatFuzzOneInput(const uint8_t* data, size_t size) {
    Input in;
    if (!Parse(data, size, &in)) return 0;
    const std::vector<uint8_t> strip = PwWriteStrip({1, in.seeds, 0});
    TArray<uint8_t> first, second;
    const unsigned ok = PathBloatBuild(in.bloat, unsigned(strip.size()), strip.data(), nullptr, &first);
    const unsigned again = PathBloatBuild(in.bloat, unsigned(strip.size()), strip.data(), nullptr, &second);
    if (ok != again) ASSERT_TEXT("a second bloat gave another verdict");
    if (!ok) return 0;
    if (first.Count() != second.Count() || memcmp(first.Ptr(), second.Ptr(), first.Count()))
        ASSERT_TEXT("a second bloat wrote other bytes");
    PathState* path = PathCreateFromData(s_mapId, first.Count(), first.Ptr(), nullptr);
    if (!path) ASSERT_TEXT("the bloated path data does not import");
    PathDestroy(path);
    return 0;
}
