// PathOutput.h: builds one pathing plane and writes it in the stored plane form (the ten sub-chunks that the
// path data's import reads). The calling thread, once per plane, planes in index order.
#pragma once

#include "Base/Rtl/Array.h"
#include "Engine/Map/Path/PathBuilder.h"

// The portals written so far by the planes of one map, as the import pairs them: keyed by link id |
// (registering plane << 16), the first portal written under a key, and whether it is paired. A portal pairs
// with the one registered under (its target plane, its link id); a registered portal pairs at most once.
using PathPortalLinkTable = std::unordered_map<uint32_t, bool>;

// Registers in pairs, before the planes are built, the extent of every plane's portal that lies along one
// horizontal line (the x range its segments cover), so that a plane built before its partner trims such a
// portal to the part both planes share. A plane replaces an entry with what it finishes; one that finishes
// nothing there (no overlap) leaves it, so that its partner's portal is trimmed away as well.
void PathRegisterHorizontalPortals(uint32_t segmentCount, const PathSegment* segments, uint32_t portalCount,
                                   const PathPortalEntry* portals, PathPortalPairTable* pairs);

// Builds plane mapIndex (PathBuilderBuild) and, when that succeeds, appends its sub-chunks in stage's framing
// to out. 1 on success; 0 with an Error line when the plane failed (out may hold a partly written plane when
// the failure is found while writing). With links, the plane also fails when one of its portals would pair
// a portal that is already paired, which the import refuses; links then records the plane's portals.
int PathBuildMap(unsigned stage, uint16_t mapIndex, uint32_t segmentCount, const PathSegment* segments,
                 uint32_t portalEntryCount, const PathPortalEntry* portalEntries, uint32_t seedCount,
                 const PathSeedPoint* seeds, MsProgress* progress, PathPortalPairTable* pairs,
                 TArray<uint8_t>* out, PathPortalLinkTable* links = nullptr);
