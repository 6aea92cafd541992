// PathConvert.h: the stripped path payload turned into its bloated form around planes already built: the
// header and source points copied, the planes, the props' ids and the obstacle grid written, and the check
// of this client's build against the checksum the map stores.
#pragma once

#include "Engine/Map/Path/PathData.h"

// Appends the bloated payload to out: maps is the maps chunk's content (the plane count and the planes),
// propIds one prop id per plane (that of plane 0 unused). 1 on success; 0 with an Error line and out as it
// was when the stripped payload is malformed. The mismatch flag is set when CRC-32(maps) XOR
// CRC-32(obstacles chunk) differs from the stored checksum.
unsigned PathConvert(unsigned bytes, const void* strip, const TArray<uint8_t>& maps, unsigned propCount,
                     const uint16_t* propIds, const PathObstacleGrid& obstacles, TArray<uint8_t>* out);
