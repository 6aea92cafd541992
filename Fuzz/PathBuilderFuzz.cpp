// PathBuilderFuzz.cpp: planes built from segments, seeds and portal entries chosen by the input, written and
// imported. A plane either fails with a log line or writes data that the import takes, never an assertion,
// and a second run writes the same bytes.
//
// Input: one byte: seed count (low 2 bits + 1) and portal entry count (next 2 bits); per seed 4 bytes (two
// signed 16-bit coordinates); per entry 3 bytes (target plane 0 or 1 by the low bit, id, side bits); then per
// segment 9 bytes: two points and a portal byte (an entry index when below the entry count, else none). At
// most 64 segments: the splitter duplicates straddling segments, so longer lists only make runs slow.
#include "Base/Rtl/Assert.h"
#include "Engine/Map/Path/Path.h"
#include "Engine/Map/Path/PathConvert.h"
#include "Engine/Map/Path/PathOutput.h"
#include "Engine/Map/Services/MsChunk.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

constexpr size_t MAX_SEGMENTS = 64;
const uint32_t s_mapId[4] = {1, 2, 3, 4};

PathDPoint ReadPoint(const uint8_t* p) {
    int16_t x, y;
    memcpy(&x, p, 2);
    memcpy(&y, p + 2, 2);
    return {double(x), double(y)};
}

struct Input {
    std::vector<PathSeedPoint> seeds;
    std::vector<PathPortalEntry> portals;
    std::vector<PathSegment> segments;
};

bool Parse(const uint8_t* data, size_t size, Input* in) {
    if (size < 1) return false;
    const size_t seedCount = (data[0] & 3) + 1, portalCount = (data[0] >> 2) & 3;
    const uint8_t *p = data + 1, *end = data + size;
    if (size_t(end - p) < 4 * seedCount + 3 * portalCount) return false;
    for (size_t i = 0; i < seedCount; ++i, p += 4) {
        const PathDPoint s = ReadPoint(p);
        in->seeds.push_back({s.x, s.y, 0});
    }
    for (size_t i = 0; i < portalCount; ++i, p += 3)
        in->portals.push_back({0, uint16_t(p[0] & 1), p[1], p[2], {0, 0}});
    for (; end - p >= 9 && in->segments.size() < MAX_SEGMENTS; p += 9) {
        PathDPoint a = ReadPoint(p), b = ReadPoint(p + 4);
        if (a.x == b.x && a.y == b.y) continue;
        if (b.y > a.y || (b.y == a.y && b.x > a.x)) std::swap(a, b);
        const int16_t portal = p[8] < portalCount ? int16_t(p[8]) : int16_t(-1);
        in->segments.push_back({a, b, {b.x - a.x, b.y - a.y}, 0, portal});
    }
    return true;
}

// The maps chunk's content with the one plane, empty when it failed.
std::vector<uint8_t> Run(const Input& in) {
    PathPortalPairTable pairs;
    TArray<uint8_t> maps;
    const uint32_t one = 1;
    maps.Add((const uint8_t*)&one, 4);
    if (!PathBuildMap(MAP_STAGE_BLOAT, 0, uint32_t(in.segments.size()), in.segments.data(),
                      uint32_t(in.portals.size()), in.portals.data(), uint32_t(in.seeds.size()),
                      in.seeds.data(), nullptr, &pairs, &maps))
        return {};
    return {maps.Ptr(), maps.Term()};
}

} // namespace

int PathBuilderFuzzOneInput(const uint8_t* data, size_t size) {
    Input in;
    if (!Parse(data, size, &in)) return 0;
    const std::vector<uint8_t> first = Run(in);
    ASSERT(first == Run(in));
    if (first.empty()) return 0;
    TArray<uint8_t> maps;
    maps.Add(first.data(), unsigned(first.size()));
    // A stripped payload with no source points and no checksum: magic, version, sequence, then its tags.
    const uint8_t strip[] = {0x4C, 0x70, 0xFE, 0xEE, 12, 1, 0, 0, 0, 7, 0, 0, 14, 0, 0, 0, 0, 0, 255};
    const PathObstacleGrid grid;
    TArray<uint8_t> out;
    const uint16_t propIds[1] = {0};
    if (!PathConvert(sizeof strip, strip, maps, 1, propIds, grid, &out)) return 0;
    if (PathState* path = PathCreateFromData(s_mapId, out.Count(), out.Ptr(), nullptr)) PathDestroy(path);
    return 0;
}
