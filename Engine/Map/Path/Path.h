// Path.h: the path data's calls that the map's chunk handlers make. The path data is built with the
// path-finding layers; until then programs link a stand-in and tests a scripted fake. The game thread.
#pragma once

#include "Base/Rtl/Array.h"

class MsProgress;
struct PathData;
struct MapBloatState;

struct PathPlaneEntry {
    uint32_t prop, layer;
};

// Empty path data for the map guid (four words) with planes (count entries; the client passes {0, 0}).
PathData* PathCreate(const uint32_t* guid, unsigned count, const PathPlaneEntry* planes);
// Path data from a bloated "Path" payload, or null when it is refused.
PathData* PathImport(const uint32_t* guid, unsigned bytes, const void* data, MsProgress* progress);
// 1 after appending the bloated payload made from a stripped one, the map's version byte and flags and the
// layers built so far (state) to out; 0 when refused.
unsigned PathBloat(uint8_t version, MapBloatState* state, uint32_t flags, unsigned bytes, const void* data,
                   const TArray<wchar>* filenames, MsProgress* progress, TArray<uint8_t>* out);
void PathDestroy(PathData* path);
