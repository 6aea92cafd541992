// PathBloat.cpp: the path payload's bloat around the plane build.
#include "Engine/Map/Path/PathBloat.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"
#include "Engine/Map/Path/PathConvert.h"
#include "Engine/Map/Path/PathFormat.h"
#include "Engine/Map/Path/PathWalkable.h"
#include "Engine/Map/Services/MsChunk.h"
#include "Engine/Map/Services/MsProgress.h"

#include <cstring>

namespace {

// The source points of a stripped payload; false when its header or points chunk is malformed.
bool ReadSources(unsigned bytes, const uint8_t* at, TArray<MathVec2>* sources) {
    const uint8_t* end = at + bytes;
    uint32_t magic = 0;
    // The length comes first because the magic and the version byte at offset 4 are read straight
    // from the buffer. An empty payload is refused here too.
    if (bytes < PATH_STRIP_HEADER_BYTES) return false;
    memcpy(&magic, at, 4);
    if (magic != PATH_DATA_MAGIC || at[4] != PATH_DATA_VERSION) return false;
    at += PATH_STRIP_HEADER_BYTES;
    if (!MsChunkRead(MAP_STAGE_STRIP, &at, end, PATH_CHUNK_SOURCE_POINTS, nullptr) || end - at < 2)
        return false;
    // The count is 16 bits, low byte first: bytes 3 and 1 give 259 points.
    const unsigned n = at[0] | at[1] << 8;
    // Each point takes 8 bytes after the 2 of the count, so 3 points need 26. With at most 65535
    // points the sum cannot overflow.
    if ((unsigned)(end - at) < 2 + 8 * n) return false;
    sources->SetCount(n);
    if (n) memcpy(sources->Ptr(), at + 2, 8 * n);
    return true;
}

struct Lists {
    TArray<PathSegment> segments;
    TArray<PathPortalEntry> portals;
    TArray<PathSeedPoint> seeds;
};

// Fills the lists for the plane build, ground first: the source points become the leading seeds,
// the terrain flood gives the first segments, and the props then add theirs to the same lists.
bool Prepare(const PathBloatInput& in, const TArray<MathVec2>& sources, Lists* lists) {
    for (unsigned i = 0; i < sources.Count(); ++i) {
        PathSeedPoint seed;
        // One point that cannot be rounded refuses the whole payload. The flood below still gets
        // the unrounded points.
        if (!PathRoundSeed(sources[i], &seed)) return false;
        lists->seeds.Add(seed);
    }
    PathFloodInput flood;
    flood.slopeMode = in.slopeMode;
    flood.samplesX = in.samplesX;
    flood.samplesY = in.samplesY;
    flood.heights = in.heights;
    flood.corner = {in.rect.x0, in.rect.y1};
    flood.flood = in.headerWord & 1;
    flood.seedCount = sources.Count();
    flood.seeds = sources.Ptr();
    flood.portalPointCount = in.portalPointCount;
    flood.portalPoints = in.portalPoints;
    if (!PathFloodTerrain(flood, &lists->segments)) return false;
    // Tested before the props add their segments, which would otherwise hide a ground without
    // walls.
    if (!lists->segments.Count()) {
        LogMsg(LOG_ERROR, "PathBloat: the terrain gave the ground no wall (%u ground seeds)",
               sources.Count());
        return false;
    }
    return PathAddPropSegments(in.pointCount, in.points, &lists->segments, &lists->portals, &lists->seeds) !=
           0;
}

} // namespace

// Runs in stages, each returning 0 on failure: read the source points, prepare the lists, build
// the planes, build the obstacle grid, convert. The output buffer is handed to the last stage
// alone, so an earlier refusal leaves it untouched.
unsigned PathBloatBuild(const PathBloatInput& input, unsigned bytes, const void* strip, MsProgress* progress,
                        TArray<uint8_t>* out) {
    if (!strip && bytes) ASSERT_TEXT("stripData || !stripDataLength");
    if (!out) ASSERT_TEXT("buffer");
    TArray<MathVec2> sources;
    if (!ReadSources(bytes, (const uint8_t*)strip, &sources)) {
        LogMsg(LOG_ERROR, "PathBloat: the stripped payload has no header of version 12 or no source points");
        return 0;
    }

    Lists lists;
    if (progress) progress->Push(0.2f);
    const bool prepared = Prepare(input, sources, &lists);
    // Popped before the result is tested, so that a failure leaves no step on the progress stack.
    if (progress) progress->Pop();
    if (!prepared) return 0;

    TArray<uint8_t> maps;
    unsigned built = 0;
    if (progress) progress->Push(0.8f);
    const unsigned planesBuilt = PathBuildAllMaps(
        MAP_STAGE_BLOAT, input.propCount, lists.segments.Count(), lists.segments.Ptr(), lists.portals.Count(),
        lists.portals.Ptr(), lists.seeds.Count(), lists.seeds.Ptr(), progress, &maps, &built);
    if (progress) progress->Pop();
    if (!planesBuilt) return 0;

    TArray<uint16_t> propIds;
    // One id for each built plane, 0 for the ground and for planes past the props: 4 planes with a
    // propCount of 3 give 0, props[1], props[2], 0.
    for (unsigned i = 0; i < built; ++i) propIds.Add(i && i < input.propCount ? input.props[i] : 0);
    PathObstacleGrid grid;
    if (!PathObstacleGridBuild(input.rect, input.zoneCount, input.zones, &grid)) return 0;
    return PathConvert(bytes, strip, maps, built, propIds.Ptr(), grid, out);
}
