// Zn.h: the zones of a map: definitions of what to scatter on the ground and the polygons that use them,
// the deterministic population of the ground around the camera (model props for levels 1-4, ground-cover
// sprites for level 0), and the placements of whole levels for the path and sight builds. The game thread.
#pragma once

#include "Engine/Gr/Gr.h"

#include "Base/Rtl/Array.h"
#include "Base/Rtl/RtlMath.h"

struct Zones;
struct TrnTerrain;
struct CEnvironment;

constexpr unsigned ZONE_LEVEL_COUNT = 5;
constexpr uint32_t ZN_SIGNATURE = 0x59220320;
constexpr uint32_t ZN_VERSION = 10;

// One placed model of a level 1-4 layer, as the path and sight builds take it. fileName points into the
// zones' definition (valid while the zones live).
struct ZnPlacement {
    const wchar* fileName;
    MathVec3 position, forward, up;
    float radius, scale;
};

// An empty zones object for a map without a zones chunk. mapFlags is the map's flags word.
Zones* ZnCreate(const MathRect& mapRect, uint32_t mapFlags);
// The zones of a bloated chunk whose model names are the next names of fileNames (a dependency list; may
// be null when no definition has models). Null with an Error line when the chunk is refused.
Zones* ZnLoad(const MathRect& mapRect, uint32_t mapFlags, unsigned bytes, const void* data,
              const TArray<wchar>* fileNames);
// Appends the bloated form of a stripped chunk (zones with their coverage masks) to out: 1, or 0 with an
// Error line, out then holding what it held before.
unsigned ZnBloat(const MathRect& mapRect, uint32_t mapFlags, unsigned bytes, const void* data,
                 TArray<uint8_t>* out);
void ZnDestroy(Zones* zones); // closes every model the zones made

// The map's terrain and environment once their chunks are loaded; not owned.
void ZnSetTerrain(Zones* zones, TrnTerrain* terrain);
void ZnSetEnvironment(Zones* zones, CEnvironment* environment);
// 0 while the map is paused: props then skip their line-of-sight fade and return to full opacity.
void ZnSetActive(Zones* zones, unsigned active);
// The detail level read when a zones object is made: 1 normally, 2 in high-detail mode (0 means 1).
void ZnSetDetailLevel(unsigned level);
unsigned ZnGetDetailLevel();

// Moves the windows of placed props to the eye and lists the props the visibility grid shows.
void ZnUpdate(Zones* zones, const MathVec3& eye, const MathVec3& target);
// Animates and fades the listed props of pass (0 normal, 1 water reflection) and appends their models and
// the ground-cover clusters to drawList. swayRate: the wind strength.
void ZnRender(Zones* zones, unsigned pass, float elapsed, float swayRate, int32_t frameId,
              TArray<HGrModel>* drawList);

// Appends the placements of levels minMipLevel to 4 over the whole map (without making models); with
// nonZeroOnly only those of a non-zero radius. The windows around the camera are rebuilt afterwards.
void ZnGetPlacements(Zones* zones, unsigned minMipLevel, unsigned nonZeroOnly,
                     TArray<ZnPlacement>* placementArray);
