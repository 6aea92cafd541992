// PathTestSupport.h: bloated path payloads made by the content tools' path writer, for the path tests.
#pragma once

#include "Base/Rtl/Crc.h"
#include "Engine/Map/Path/PathConvert.h"
#include "Engine/Map/Path/PathObstacle.h"
#include "Tools/Path/PwPath.h"

#include <vector>

constexpr uint32_t PATH_TEST_MAP_ID[4] = {0x11111111, 0x22222222, 0x33333333, 0x44444444};

struct PathTestMap {
    std::vector<PwPlane> planes = PwGroundAndBridge();
    std::vector<uint16_t> propIds = {0, 42};
    PwStrip strip;
    std::vector<PathZonePlacement> zones;
    MathRect rect = {0, 0, 4096, 4096};
    bool matchChecksum = true; // store the checksum this build gives
};

inline TArray<uint8_t> PathTestMaps(const PathTestMap& map) {
    const std::vector<uint8_t> bytes = PwWriteMaps(map.planes);
    TArray<uint8_t> maps;
    maps.Add(bytes.data(), (unsigned)bytes.size());
    return maps;
}

// CRC-32 of the maps chunk's content XOR that of the obstacles chunk's content: what a map stores.
inline uint32_t PathTestChecksum(const TArray<uint8_t>& maps, const PathObstacleGrid& grid) {
    TArray<uint8_t> obstacles;
    PathObstacleWrite(grid, &obstacles);
    return CrcCompute(0, maps.Ptr(), maps.Count()) ^ CrcCompute(0, obstacles.Ptr(), obstacles.Count());
}

inline std::vector<uint8_t> PathTestBloat(const PathTestMap& map) {
    PathObstacleGrid grid;
    if (!PathObstacleGridBuild(map.rect, (unsigned)map.zones.size(), map.zones.data(), &grid)) return {};
    const TArray<uint8_t> maps = PathTestMaps(map);
    PwStrip strip = map.strip;
    if (map.matchChecksum) strip.checksum = PathTestChecksum(maps, grid);
    const std::vector<uint8_t> stripped = PwWriteStrip(strip);
    TArray<uint8_t> out;
    if (!PathConvert((unsigned)stripped.size(), stripped.data(), maps, (unsigned)map.propIds.size(),
                     map.propIds.data(), grid, &out))
        return {};
    return {out.Ptr(), out.Term()};
}
