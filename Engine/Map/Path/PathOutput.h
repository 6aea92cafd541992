// PathOutput.h: builds one pathing plane and writes it in the stored plane form (the ten sub-chunks that the
// path data's import reads). The calling thread, once per plane, planes in index order.
#pragma once

#include "Base/Rtl/Array.h"
#include "Engine/Map/Path/PathBuilder.h"

// Builds plane mapIndex (PathBuilderBuild) and, when that succeeds, appends its sub-chunks in stage's framing
// to out. 1 on success; 0 with an Error line when the plane failed (out may hold a partly written plane when
// the failure is found while writing).
int PathBuildMap(unsigned stage, uint16_t mapIndex, uint32_t segmentCount, const PathSegment* segments,
                 uint32_t portalEntryCount, const PathPortalEntry* portalEntries, uint32_t seedCount,
                 const PathSeedPoint* seeds, MsProgress* progress, PathPortalPairTable* pairs,
                 TArray<uint8_t>* out);
