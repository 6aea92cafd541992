// MdlCombine.h: merges the part geometries of a composite model (one skeleton, several geometry files) into
// one geometry: parts that share a material become one geoset (a ComboSet), seam vertices of different parts
// are welded, blend groups are rebuilt per merged geoset, and transforms no part uses leave the skeleton.
// The game thread.
#pragma once

#include "Engine/Gr/Gr.h"
#include "Engine/Model/MdlCache.h"

#include <cstdint>
#include <vector>

constexpr unsigned MDL_COMBINE_MAX_TRANSFORM_IDS = 4; // transforms of one blend group
constexpr unsigned MDL_COMBINE_BLIT_SLOTS = 6;
constexpr uint32_t MDL_COMBINE_FLAG_BLITS_ONLY = 0x10; // leave out unset blit slots and the skeleton's own
                                                       // visibility objects and action points
constexpr uint32_t MDL_COMBINE_ANCESTOR = 0x10000000;  // a kept transform without a matrix of its own

// One object a visibility track switches: type 0 geoset, 1 light, 2 cloud, 3 action point, 4 cloth.
struct MdlVisObject {
    uint32_t type;
    uint32_t index;
};
typedef std::vector<MdlVisObject> MdlVisTrack;

struct MdlCombinePart {
    const MdlGeometryFile* file = nullptr;
    const std::vector<MdlVisTrack>* visTracks = nullptr; // the part's tracks (none: every object on none)
};

// Per combined transform: its transform remap entry.
struct MdlCombineTransform {
    uint32_t boneFlags = 0;     // 0 unused, 1 needs a matrix, 2 kept only as an ancestor
    int32_t index = -1;         // new transform index, -1 dropped
    int32_t matrix = -1;        // new matrix index, -1 none
    uint32_t actionPtCount = 0; // action points carried
};

// What the combination gives besides the combined geometry.
struct MdlCombineResult {
    std::vector<uint32_t> partResults;      // per part its value word (class flags), 0 when left out
    std::vector<MdlVisTrack> visTracks;     // one list per visibility track the taken parts name
    std::vector<MdlCombineTransform> remap; // one per transform of the skeleton before compaction
    uint32_t flags = 0, value = 0;          // the parts' geometry flags and class flags, ORed
    uint32_t stackDepth = 0;                // transforms left on the stack after the last one
};

// The visibility target lists of a geometry (section 0x100 records) as tracks of objects.
std::vector<MdlVisTrack> MdlVisTracksOf(const MdlGeometry& geometry);

// Fills combined (fresh) from the parts and rewrites skeleton in place (its transforms, action points and
// texture-animation curves); skeleton must be the instance's own copy. blits: MDL_COMBINE_BLIT_SLOTS entries,
// null when unset. A part whose signatures differ from the skeleton's is left out silently; one the
// combination cannot take (lights, lightnings, streaks, a geoset format or index it cannot merge) is left out
// with an Error line. The geosets and visibility target lists (result->visTracks) of combined point into its
// own m_chunk; its graphics geosets are made by the instance build.
void MdlCombineGeometry(MdlGeometry* combined, unsigned partCount, const MdlCombinePart* parts,
                        MdlSkeleton* skeleton, const HGrTexture* blits, uint32_t flags,
                        const std::u16string& skeletonName, MdlCombineResult* result);
