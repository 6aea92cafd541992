// MdlCombine.cpp: the combination of part geometries: gathering parts into combos by material, seam welding,
// blend groups, transform compaction, and the merged vertices, index lists and material tables.
#include "Engine/Model/MdlCombine.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"
#include "Engine/Gr/GrFvf.h"
#include "Engine/Model/MdlCursor.h"
#include "Engine/Model/MdlFvf.h"
#include "Engine/Model/MdlTexture.h"
#include "Engine/Model/MdlTrack.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <map>

namespace {

// These offsets fix the head of a vertex: 12 bytes of position, a 4-byte group index at 12, then
// 12 bytes of normal at 16. That makes 28 bytes, the smallest stride Unmergeable lets through, so
// WriteVertex can patch all three fields without asking the format.
constexpr unsigned GROUP_OFFSET = 12, NORMAL_OFFSET = 16; // position, group, normal lead every merged vertex
constexpr uint32_t GROUP_HAS_VERTICES = 0x1, GROUP_CLOTH = 0x2;
constexpr unsigned MAX_PATHS = 128;     // a texture index is 7 bits
constexpr unsigned MAX_MTL_FILES = 256; // a binary material's file index is a byte
// Merged index lists are 16-bit, so a combo may hold vertices 0 to 0xFFFF and no more.
constexpr unsigned MAX_INDEXED_VERTICES = 0x10000;
// The top two bits of a node's fourth word pass through compaction unchanged; CompactTransforms
// rebuilds the bits below them.
constexpr uint32_t NODE_KEEP_MASK = 0xC0000000;
// The limit is per transform, not per skeleton; the count ends up in the node word from bit 8
// upwards.
constexpr unsigned MAX_ACTION_POINTS = 30;
// The pop count sits in the low byte of the node word, so 256 would spill into the action-point
// count above it.
constexpr unsigned MAX_POP = 255;

// Rotating between mixes makes the key depend on stage order. The top bits come back at the
// bottom, so 0x20000000 becomes 1 rather than 0.
uint32_t Rotl3(uint32_t h) {
    return (h << 3) | (h >> 29);
}

// One source geoset assigned to a combo. The geoset pointer reaches into the part's file, which
// must stay loaded and unmoved until the combination is done. MergeVertices fills the map and
// MergeIndices reads it, so the vertices of a combo have to be merged before its indices.
struct Placed {
    unsigned part;
    const MdlGeoset* geoset;
    std::vector<uint32_t> map; // old vertex -> merged vertex
};

// Everything that becomes one combined geoset with its own material. The part and mtl fields name
// the material that first created the combo; BuildMaterials copies from there, which works because
// later materials join only after SameLayered or SameBinary found them equal.
struct Combo {
    unsigned type; // 0 layered, 1 binary
    unsigned part, mtl;
    uint32_t track, key;
    std::vector<uint32_t> paths; // combined path index per shader or texture
    uint32_t mtlFile = 0;        // binary: index in the combined material-file table
    // Taken from the first geoset placed in the combo. A stride of 0 means none has been placed
    // yet, since accepted geosets have at least 28 bytes per vertex.
    uint32_t mdlFvf = 0, grFvf = 0, stride = 0;
    std::vector<unsigned> placed;
    // Sums over the source geosets before welding, so vertexCount is an upper bound for the merged
    // count and is what WriteGeosets reserves room for.
    uint64_t vertexCount = 0, indexCounts[3] = {};
    std::map<std::array<uint32_t, 5>, unsigned> table; // sorted ids and their count -> group
    std::vector<unsigned> groups;                      // in creation order
    unsigned finalIndex = 0;
};

// A distinct set of transforms within one combo. Its runs are indices into Work::copies and appear
// in the merged vertices in that order.
struct Group {
    std::array<uint32_t, 5> key; // ids, count last
    uint32_t flags = 0;
    // Position in the combined geoset's group table, which is also the value written into the
    // vertices. It stays -1 for a group that ends up without vertices, and such a group is not
    // written.
    int32_t number = -1;
    std::vector<unsigned> runs;
};

// A run of consecutive vertices of one placed geoset that share a blend group. A seam vertex is a
// run of its own with count 1, because it may be welded or moved to another group separately from
// its neighbours.
struct CopyVertex {
    unsigned placed;
    uint32_t first, count;
    int32_t cmd = -1; // the seam command it leads
};

// One merged vertex standing for several seam vertices. The vertex at first is the one written;
// those in verts are not written but have their indices pointed at it. The group field follows the
// command when SeamGroups moves it.
struct SeamCmd {
    unsigned first; // copy vertex
    unsigned seam;
    std::vector<unsigned> verts;
    unsigned group, combo;
};

// All seam vertices with the same pair of key words, across every part and combo. There can be
// several commands, because vertices in different combos or with different texture coordinates
// cannot become one vertex.
struct SeamVertex {
    const uint8_t* vertex; // the first registered: its position and normal
    std::vector<unsigned> groups, cmds;
};

// What gathering builds up. MdlCombineGeometry copies the whole struct before each part and puts
// the copy back if the part is refused, so anything Gather changes has to live here to be undone.
struct State {
    const MdlCombinePart* parts;
    const MdlSkeleton* skeleton;
    const HGrTexture* blits;
    uint32_t flags;
    std::vector<Combo> combos;
    std::vector<Placed> placed;
    std::vector<std::u16string> paths, mtlFiles;
    std::vector<bool> taken;
    // The combined path first given to each blit slot, or -1 while the slot has none.
    int32_t slotPaths[MDL_COMBINE_BLIT_SLOTS] = {-1, -1, -1, -1, -1, -1};
};

// Scratch tables for the steps after gathering. Entries refer to each other by index, not by
// pointer, because the vectors grow while they are being linked.
struct Work {
    std::vector<Group> groups;
    std::vector<CopyVertex> copies;
    std::vector<SeamCmd> cmds;
    std::vector<SeamVertex> seams;
    // Maps the two key words of a seam record to an index in seams.
    std::map<std::pair<uint32_t, uint32_t>, unsigned> seamKeys;
    std::vector<MdlCombineTransform> remap;
};

bool SameText(const std::u16string& a, const std::u16string& b) {
    return a.size() == b.size() && !StrCmpI(a.c_str(), b.c_str());
}

// Enters a path into a combined table; -1 when the table is full.
int32_t EnterPath(State* state, std::vector<std::u16string>* table, unsigned limit, unsigned part,
                  const std::u16string& name, uint32_t slot) {
    // A blit slot stands for one texture across all parts, so the first path entered for it wins.
    // If slot 2 already has path 5, a later stage on slot 2 gets 5 whatever texture it names. The
    // table test keeps material files out of this rule.
    if (table == &state->paths && slot < MDL_COMBINE_BLIT_SLOTS && state->slotPaths[slot] >= 0)
        return state->slotPaths[slot];
    // Names in a disk file are resolved against that file's own name, so equal names from
    // different places stay apart and different spellings of one path can meet. Other names are
    // compared as they stand.
    const MdlGeometryFile& file = *state->parts[part].file;
    const std::u16string path = (file.m_geometry.m_geometryFlags & MDL_GEO_FLAG_DISK_FILE)
                                    ? ModelTexResolvePath(file.m_name.c_str(), name.c_str())
                                    : name;
    int32_t index = -1;
    for (unsigned i = 0; i < table->size() && index < 0; ++i)
        if (SameText((*table)[i], path)) index = (int32_t)i;
    if (index < 0) {
        if (table->size() >= limit) {
            // Why: a combined texture index is 7 bits and a material-file index 8; the material is left out.
            LogMsg(LOG_ERROR, u"MdlCombineGeometry: no room for '%s'; its material is left out",
                   path.c_str());
            return -1;
        }
        table->push_back(path);
        index = (int32_t)table->size() - 1;
    }
    // The slot is recorded also when the path was already in the table, so later stages on this
    // slot share it either way.
    if (table == &state->paths && slot < MDL_COMBINE_BLIT_SLOTS) state->slotPaths[slot] = index;
    return index;
}

struct BinaryRunStart {
    unsigned firstRef, firstTransform;
};

// A binary material stores how many stages and texture transforms it has but not where they begin,
// so the start is the sum over the materials before it. With stage counts 2, 3 and 4, the material
// at index 2 starts at stage 5.
BinaryRunStart RunOf(const MdlGeometry& geometry, unsigned index) {
    BinaryRunStart run{0, 0};
    for (unsigned i = 0; i < index; ++i) {
        run.firstRef += geometry.m_binaryMtls[i].bytes[1];
        run.firstTransform += geometry.m_binaryMtls[i].bytes[2];
    }
    return run;
}

// True when a stage needs a blit texture that the caller did not supply. The blits array is read
// only under the blits-only flag, and then needs an entry for each blit slot.
bool BlitUnset(const State& state, uint32_t mode) {
    const uint32_t slot = mode & MDL_SLOT_MASK;
    return (state.flags & MDL_COMBINE_FLAG_BLITS_ONLY) && slot < MDL_COMBINE_BLIT_SLOTS && !state.blits[slot];
}

// Compares all that BuildMaterials would copy, because the second material is dropped in favour of
// the first. Stage counts are compared before the loop, so both path lists are long enough for it.
// A stage must agree in its own texIndex as well as in its combined path.
bool SameLayered(const State& state, const Combo& a, const Combo& b) {
    const MdlGeometry& ga = state.parts[a.part].file->m_geometry;
    const MdlGeometry& gb = state.parts[b.part].file->m_geometry;
    const MdlLayeredMtl& ma = ga.m_layeredMtls[a.mtl];
    const MdlLayeredMtl& mb = gb.m_layeredMtls[b.mtl];
    if (ma.flags[0] != mb.flags[0] || ma.flags[1] != mb.flags[1] || ma.stageCount != mb.stageCount ||
        ma.blendOp != mb.blendOp || ma.animKey != mb.animKey || ma.pixelShader != mb.pixelShader)
        return false;
    for (unsigned s = 0; s < ma.stageCount; ++s) {
        const MdlLayeredStage& sa = ga.m_layeredStages[ma.firstStage + s];
        const MdlLayeredStage& sb = gb.m_layeredStages[mb.firstStage + s];
        if (a.paths[s] != b.paths[s] || sa.texIndex != sb.texIndex || sa.mode != sb.mode ||
            sa.layerFlags != sb.layerFlags || sa.texArray != sb.texArray ||
            sa.texTransform != sb.texTransform || sa.texOp != sb.texOp)
            return false;
    }
    return true;
}

// The three bytes include the stage and transform counts, so once they match, the loops below stay
// inside both materials' runs. Constants and transforms are compared by content, since their
// positions differ from file to file.
bool SameBinary(const State& state, const Combo& a, const Combo& b) {
    const MdlGeometry& ga = state.parts[a.part].file->m_geometry;
    const MdlGeometry& gb = state.parts[b.part].file->m_geometry;
    const MdlBinaryMtl& ma = ga.m_binaryMtls[a.mtl];
    const MdlBinaryMtl& mb = gb.m_binaryMtls[b.mtl];
    if (ma.flags[0] != mb.flags[0] || ma.flags[1] != mb.flags[1] || memcmp(ma.bytes, mb.bytes, 3) ||
        ma.animKey != mb.animKey || ma.constCount != mb.constCount || a.mtlFile != b.mtlFile)
        return false;
    const BinaryRunStart ra = RunOf(ga, a.mtl), rb = RunOf(gb, b.mtl);
    for (unsigned t = 0; t < ma.bytes[1]; ++t) {
        const MdlBinaryStage& sa = ga.m_binaryStages[ra.firstRef + t];
        const MdlBinaryStage& sb = gb.m_binaryStages[rb.firstRef + t];
        if (a.paths[t] != b.paths[t] || sa.value != sb.value || sa.mode != sb.mode ||
            sa.layerFlags != sb.layerFlags)
            return false;
    }
    for (unsigned c = 0; c < ma.constCount; ++c) {
        const MdlConstant& ca = ga.m_constants[ma.firstConst + c];
        const MdlConstant& cb = gb.m_constants[mb.firstConst + c];
        if (ca.flags != cb.flags || ca.animKey != cb.animKey || ca.id != cb.id) return false;
    }
    for (unsigned u = 0; u < ma.bytes[2]; ++u) {
        const MdlTexTransform& ua = ga.m_texTransforms[ra.firstTransform + u];
        const MdlTexTransform& ub = gb.m_texTransforms[rb.firstTransform + u];
        if (ua.flags != ub.flags || ua.key != ub.key) return false;
    }
    return true;
}

// The combo of a part's material on a track: found or made; -1 when the material is left out.
int32_t ComboSet(State* state, unsigned part, unsigned mtlIndex, uint32_t track) {
    // A geoset's material index runs over both tables, layered first. With 3 layered materials,
    // index 4 is binary material 1.
    const MdlGeometry& geometry = state->parts[part].file->m_geometry;
    Combo combo{};
    combo.part = part;
    combo.track = track;
    const unsigned layeredCount = (unsigned)geometry.m_layeredMtls.size();
    if (mtlIndex < layeredCount) {
        const MdlLayeredMtl& mtl = geometry.m_layeredMtls[mtlIndex];
        combo.type = 0;
        combo.mtl = mtlIndex;
        combo.key = mtl.flags[0];
        // All stages are checked for a missing blit before any path is entered, so a material left
        // out for this reason takes no room in the path table.
        for (unsigned s = 0; s < mtl.stageCount; ++s)
            if (BlitUnset(*state, geometry.m_layeredStages[mtl.firstStage + s].mode)) return -1;
        for (unsigned s = 0; s < mtl.stageCount; ++s) {
            const MdlLayeredStage& stage = geometry.m_layeredStages[mtl.firstStage + s];
            const int32_t path = EnterPath(state, &state->paths, MAX_PATHS, part,
                                           geometry.m_textureNames[stage.texIndex & MDL_TEX_INDEX_MASK],
                                           stage.mode & MDL_SLOT_MASK);
            if (path < 0) return -1;
            combo.paths.push_back((uint32_t)path);
            // The key is only a quick filter: materials that differ may share it, and the full
            // comparison below decides. Equal materials must get equal keys, so mix in nothing
            // that SameLayered does not compare.
            combo.key = Rotl3(combo.key ^ stage.texOp ^ stage.layerFlags);
        }
    } else {
        const unsigned index = mtlIndex - layeredCount;
        const MdlBinaryMtl& mtl = geometry.m_binaryMtls[index];
        const BinaryRunStart run = RunOf(geometry, index);
        combo.type = 1;
        combo.mtl = index;
        for (unsigned t = 0; t < mtl.bytes[1]; ++t)
            if (BlitUnset(*state, geometry.m_binaryStages[run.firstRef + t].mode)) return -1;
        // The slot ~0u lies outside the blit slots, so a material file is looked up by its name
        // alone.
        const int32_t file = EnterPath(state, &state->mtlFiles, MAX_MTL_FILES, part,
                                       geometry.m_textureNames2[mtl.bytes[0]], ~0u);
        if (file < 0) return -1;
        combo.mtlFile = (uint32_t)file;
        combo.key = combo.mtlFile;
        for (unsigned t = 0; t < mtl.bytes[1]; ++t) {
            const MdlBinaryStage& stage = geometry.m_binaryStages[run.firstRef + t];
            const int32_t path = EnterPath(state, &state->paths, MAX_PATHS, part,
                                           geometry.m_textureNames[stage.value & MDL_TEX_INDEX_MASK],
                                           stage.mode & MDL_SLOT_MASK);
            if (path < 0) return -1;
            combo.paths.push_back((uint32_t)path);
            combo.key = Rotl3(combo.key ^ (stage.value & MDL_TEX_INDEX_MASK));
        }
    }
    // The track is part of a combo's identity because visibility switches whole geosets. The same
    // material on tracks 1 and 2 therefore gives two combos.
    for (unsigned c = 0; c < state->combos.size(); ++c) {
        const Combo& other = state->combos[c];
        if (other.key != combo.key || other.type != combo.type || other.track != combo.track) continue;
        if (combo.type == 0 ? SameLayered(*state, other, combo) : SameBinary(*state, other, combo))
            return (int32_t)c;
    }
    state->combos.push_back(std::move(combo));
    return (int32_t)state->combos.size() - 1;
}

// What a part holds that the combination cannot take; null when it can take it.
const char* Unmergeable(const MdlGeometry& g, unsigned transformCount) {
    if (g.m_lightCount || g.m_lightningCount || g.m_streakGroupCount)
        return "it has lights, lightnings or streaks";
    for (const MdlLayeredStage& stage : g.m_layeredStages)
        if ((stage.texIndex & MDL_TEX_INDEX_MASK) >= g.m_textureNames.size())
            return "a layer names no texture";
    for (const MdlBinaryStage& stage : g.m_binaryStages)
        if ((stage.value & MDL_TEX_INDEX_MASK) >= g.m_textureNames.size())
            return "a reference names no texture";
    // Running sums follow the same layout RunOf assumes, so passing here means that every run
    // RunOf yields lies inside the stage and transform tables.
    uint64_t refs = 0, transforms = 0;
    for (const MdlBinaryMtl& mtl : g.m_binaryMtls) {
        refs += mtl.bytes[1];
        transforms += mtl.bytes[2];
        if (mtl.bytes[0] >= g.m_textureNames2.size() || refs > g.m_binaryStages.size() ||
            transforms > g.m_texTransforms.size() || mtl.firstConst + mtl.constCount > g.m_constants.size())
            return "a binary material leaves its tables";
    }
    const uint32_t needed = GR_FVF_POSITION | GR_FVF_GROUP | GR_FVF_NORMAL;
    for (const MdlGeoset& geoset : g.m_geosets) {
        // One masked comparison demands the three needed bits and refuses the diffuse bit. The
        // stride must cover position, group and normal: 16 + 12 = 28.
        if ((geoset.grFvf & (needed | GR_FVF_DIFFUSE)) != needed || geoset.stride < 28)
            return "a geoset lacks position, group or normal, or has colours";
        if (geoset.material >= g.m_layeredMtls.size() + g.m_binaryMtls.size())
            return "a geoset names no material";
        // GeosetGroups walks the id list with a running offset and copies each group into a fixed
        // array. Bounded counts protect that array, and the exact sum keeps the walk inside the
        // list.
        uint64_t ids = 0;
        for (uint32_t i = 0; i < geoset.groupCount; ++i) {
            const uint32_t n = MdlU32(geoset.groupTransformCounts + 4 * i);
            if (!n || n > MDL_COMBINE_MAX_TRANSFORM_IDS) return "a blend group has no or too many transforms";
            ids += n;
        }
        if (ids != geoset.transformIdCount) return "blend-group transform counts do not add up";
        // Transform ids later index Work::remap, which has one entry per skeleton transform.
        for (uint32_t i = 0; i < geoset.transformIdCount; ++i)
            if (MdlU32(geoset.transformIds + 4 * i) >= transformCount)
                return "a transform is not in the skeleton";
        for (uint32_t v = 0; v < geoset.vertexCount; ++v)
            if (MdlU32(geoset.vertices + (size_t)geoset.stride * v + GROUP_OFFSET) >= geoset.groupCount)
                return "a vertex names no blend group";
        // Seam records are 12 bytes: a vertex index and two key words. SeamsAndGroups walks them
        // with a single cursor beside the vertices, so indices must rise strictly; a repeated or
        // earlier one would never be reached and would block the records after it.
        for (uint32_t s = 0; s < geoset.seamCount; ++s) {
            const uint32_t vertex = MdlU32(geoset.seams + 12 * s);
            if (vertex >= geoset.vertexCount || (s && vertex <= MdlU32(geoset.seams + 12 * (s - 1))))
                return "seam records are out of order or past the vertices";
        }
    }
    return nullptr;
}

// Track numbers are one-based so that 0 can mean no track. An object listed on several tracks gets
// the first of them.
uint32_t TrackOf(const MdlCombinePart& part, uint32_t type, uint32_t index) {
    if (!part.visTracks) return 0;
    for (unsigned t = 0; t < part.visTracks->size(); ++t)
        for (const MdlVisObject& object : (*part.visTracks)[t])
            if (object.type == type && object.index == index) return t + 1;
    return 0;
}

// Places a part's geosets into their combos; false (the caller restores the state) when it cannot.
const char* Gather(State* state, unsigned part) {
    const MdlGeometry& g = state->parts[part].file->m_geometry;
    // Validation comes before any table is touched; the later steps index the part's arrays
    // without checking again.
    if (const char* why = Unmergeable(g, (unsigned)state->skeleton->m_tracks.size())) return why;
    if (state->parts[part].visTracks)
        for (const MdlVisTrack& track : *state->parts[part].visTracks)
            for (const MdlVisObject& object : track)
                if (object.type == 1) LogMsg(LOG_ERROR, "MdlCombineGeometry: unsupported visobject");
    for (unsigned i = 0; i < g.m_geosets.size(); ++i) {
        const MdlGeoset& geoset = g.m_geosets[i];
        const int32_t c = ComboSet(state, part, geoset.material, TrackOf(state->parts[part], 0, i));
        // Only this geoset is dropped. The part itself still counts as taken.
        if (c < 0) continue;
        Combo& combo = state->combos[c];
        // The first geoset sets the combo's format, and the test below holds later ones to it,
        // since they all share one vertex buffer.
        if (!combo.stride) {
            combo.mdlFvf = geoset.mdlFvf;
            combo.grFvf = geoset.grFvf;
            combo.stride = geoset.stride;
        }
        if (combo.grFvf != geoset.grFvf) return "geosets of one material have different formats";
        // The count is taken before welding: 40000 and 30000 vertices make 70000, above 65536, and
        // the part is refused even if welding would have brought the total down.
        if (combo.vertexCount + geoset.vertexCount > MAX_INDEXED_VERTICES)
            return "a material has too many vertices";
        combo.vertexCount += geoset.vertexCount;
        for (unsigned l = 0; l < 3; ++l) combo.indexCounts[l] += geoset.indexCount[l];
        combo.placed.push_back((unsigned)state->placed.size());
        state->placed.push_back({part, &geoset, std::vector<uint32_t>(geoset.vertexCount, 0)});
    }
    return nullptr;
}

// Sorting makes the order of ids irrelevant: {7, 2} and {2, 7} both give the key {2, 7, 0, 0, 2}.
// The count in the last slot separates the padding zeros from transform 0. A new group may
// reallocate work->groups, so references into it must not be held across this call.
unsigned EnterGroup(Work* work, Combo* combo, const uint32_t* ids, unsigned count) {
    std::array<uint32_t, 5> key{};
    ASSERT(count < key.size()); // the last slot holds the count
    std::copy(ids, ids + count, key.begin());
    std::sort(key.begin(), key.begin() + count);
    key[4] = count;
    auto found = combo->table.find(key);
    if (found != combo->table.end()) return found->second;
    const unsigned index = (unsigned)work->groups.size();
    work->groups.push_back({key});
    combo->table.emplace(key, index);
    combo->groups.push_back(index);
    return index;
}

// Flag 1 marks a transform that vertices use and that therefore gets a matrix. A flag already set
// is kept, so all marking for vertices must finish before GatherActionPoints and CompactTransforms
// hand out flag 2; a vertex transform left at 2 would get no matrix and trip the assertion in
// WriteGeosets.
void MarkUsed(Work* work, const Group& group) {
    for (unsigned i = 0; i < group.key[4]; ++i)
        if (!work->remap[group.key[i]].boneFlags) work->remap[group.key[i]].boneFlags = 1;
}

// A placed geoset's blend groups as entries of its combo's table.
std::vector<unsigned> GeosetGroups(Work* work, Combo* combo, const MdlGeoset& geoset) {
    // The result is indexed by the geoset's own group number, the value stored in its vertices.
    // Two source groups with the same transforms yield the same entry twice.
    std::vector<unsigned> groups;
    uint32_t first = 0;
    for (uint32_t i = 0; i < geoset.groupCount; ++i) {
        const uint32_t n = MdlU32(geoset.groupTransformCounts + 4 * i);
        uint32_t ids[MDL_COMBINE_MAX_TRANSFORM_IDS];
        for (uint32_t k = 0; k < n; ++k) ids[k] = MdlU32(geoset.transformIds + 4 * (first + k));
        groups.push_back(EnterGroup(work, combo, ids, n));
        first += n;
    }
    return groups;
}

// Either folds a seam vertex into a command of the same key, combo and texture coordinates, or
// opens a new command led by it. Vertices kept separate still share the position and normal of the
// first one registered, so the surfaces meet without a gap.
void WeldSeam(State* state, Work* work, unsigned c, unsigned p, uint32_t v, unsigned group,
              const uint8_t* seam) {
    const Placed& placed = state->placed[p];
    const uint8_t* vertex = placed.geoset->vertices + (size_t)placed.geoset->stride * v;
    const auto key = std::make_pair(MdlU32(seam + 4), MdlU32(seam + 8));
    auto found = work->seamKeys.find(key);
    if (found == work->seamKeys.end()) {
        found = work->seamKeys.emplace(key, (unsigned)work->seams.size()).first;
        work->seams.push_back({vertex, {}, {}});
    }
    SeamVertex& sv = work->seams[found->second];
    const unsigned copy = (unsigned)work->copies.size();
    // A copy is recorded even if the vertex is then folded away, because MergeVertices needs it to
    // find the map entry to redirect.
    work->copies.push_back({p, v, 1});
    bool welded = false;
    for (unsigned cmdIndex : sv.cmds) {
        SeamCmd& cmd = work->cmds[cmdIndex];
        // An index list can reach only the vertices of its own geoset, so folding stays within one
        // combo.
        if (cmd.combo != c) continue;
        const CopyVertex& first = work->copies[cmd.first];
        const MdlGeoset& firstGeoset = *state->placed[first.placed].geoset;
        const uint8_t* firstVertex = firstGeoset.vertices + (size_t)firstGeoset.stride * first.first;
        if (!MdlFvfCompareTexCoords(placed.geoset->grFvf, placed.geoset->stride, firstVertex, vertex))
            continue;
        cmd.verts.push_back(copy);
        welded = true;
        break;
    }
    // Only the leading vertex joins a group's runs and marks its transforms as used. A folded
    // vertex adds nothing to the output itself, so its transforms stay unmarked unless something
    // else uses them.
    if (!welded) {
        work->copies[copy].cmd = (int32_t)work->cmds.size();
        sv.cmds.push_back((unsigned)work->cmds.size());
        work->cmds.push_back({copy, found->second, {}, group, c});
        work->groups[group].runs.push_back(copy);
        work->groups[group].flags |= GROUP_HAS_VERTICES;
        MarkUsed(work, work->groups[group]);
    }
    // The group is noted for folded vertices too, so that SeamGroups can take their transforms
    // into the union.
    sv.groups.push_back(group);
}

// Runs of vertices sharing a group, and seam vertices welded across parts.
void SeamsAndGroups(State* state, Work* work) {
    for (unsigned c = 0; c < state->combos.size(); ++c) {
        Combo& combo = state->combos[c];
        for (unsigned p : combo.placed) {
            const MdlGeoset& geoset = *state->placed[p].geoset;
            const std::vector<unsigned> groups = GeosetGroups(work, &combo, geoset);
            const auto groupOf = [&](uint32_t v) {
                return MdlU32(geoset.vertices + (size_t)geoset.stride * v + GROUP_OFFSET);
            };
            uint32_t seam = 0, v = 0;
            while (v < geoset.vertexCount) {
                // When the records run out, ~0u stands in as a vertex index that is not reached,
                // so the rest of the geoset splits by group alone.
                const uint32_t nextSeam = seam < geoset.seamCount ? MdlU32(geoset.seams + 12 * seam) : ~0u;
                const unsigned group = groups[groupOf(v)];
                if (v == nextSeam) {
                    WeldSeam(state, work, c, p, v, group, geoset.seams + 12 * seam);
                    ++seam;
                    ++v;
                    continue;
                }
                // A run grows until the group changes or a seam vertex comes up. Ten vertices of
                // one group with a seam at 4 give the run 0 to 3, the seam vertex alone, and the
                // run 5 to 9.
                uint32_t end = v + 1;
                while (end < geoset.vertexCount && end != nextSeam && groupOf(end) == groupOf(v)) ++end;
                work->groups[group].runs.push_back((unsigned)work->copies.size());
                work->copies.push_back({p, v, end - v});
                work->groups[group].flags |= GROUP_HAS_VERTICES;
                MarkUsed(work, work->groups[group]);
                v = end;
            }
        }
    }
}

// Each seam vertex's commands move to the group of the union of its groups' used transforms.
void SeamGroups(State* state, Work* work) {
    // Runs after all combos have been through SeamsAndGroups, since the used marks must be
    // complete before the union is formed. If a seam's vertices came from groups {3} and {5} and
    // both transforms are used, its commands move to the group {3, 5}, so every copy of the vertex
    // blends alike.
    for (SeamVertex& sv : work->seams) {
        uint32_t ids[MDL_COMBINE_MAX_TRANSFORM_IDS];
        unsigned count = 0;
        for (unsigned g : sv.groups) {
            const Group& group = work->groups[g];
            for (unsigned i = 0; i < group.key[4]; ++i) {
                const uint32_t id = group.key[i];
                if (!work->remap[id].boneFlags || std::find(ids, ids + count, id) != ids + count) continue;
                // A group has room for a fixed number of transforms; further ones are logged and
                // left out of the union, in the order the groups were registered.
                if (count == MDL_COMBINE_MAX_TRANSFORM_IDS) {
                    LogMsg(LOG_ERROR, "too many seam groups for combine");
                    continue;
                }
                ids[count++] = id;
            }
        }
        if (!count) {
            for (unsigned g : sv.groups) MarkUsed(work, work->groups[g]);
            continue;
        }
        for (unsigned cmdIndex : sv.cmds) {
            SeamCmd& cmd = work->cmds[cmdIndex];
            // Each combo has its own group table, so the same union is entered once per command,
            // in that command's combo.
            const unsigned target = EnterGroup(work, &state->combos[cmd.combo], ids, count);
            if (target == cmd.group) continue;
            // This reference is taken after EnterGroup on purpose, because that call may
            // reallocate the groups.
            Group& old = work->groups[cmd.group];
            old.runs.erase(std::find(old.runs.begin(), old.runs.end(), cmd.first));
            // An emptied group loses its flag, so NumberGroups passes over it and it takes no
            // place in the output.
            if (old.runs.empty()) old.flags &= ~GROUP_HAS_VERTICES;
            work->groups[target].runs.push_back(cmd.first);
            work->groups[target].flags |= GROUP_HAS_VERTICES;
            cmd.group = target;
        }
    }
}

void NumberGroups(State* state, Work* work, const std::u16string& name) {
    bool logged = false;
    // Numbers start again at 0 in each combo and skip groups without vertices. MergeVertices and
    // WriteGeosets walk combo.groups in the same order with the same skip, which is what makes a
    // vertex's number match its place in the group table. SeamGroups must be finished first, as it
    // adds and empties groups.
    for (Combo& combo : state->combos) {
        int32_t next = 0;
        for (unsigned g : combo.groups) {
            if (!(work->groups[g].flags & (GROUP_HAS_VERTICES | GROUP_CLOTH))) continue;
            work->groups[g].number = next++;
            // Going past 256 groups is logged once per call and does not stop the numbering.
            if (next > 256 && !logged) {
                LogMsg(LOG_ERROR, u"Too many groups for '%s'", name.c_str());
                logged = true;
            }
        }
    }
}

// The skeleton's own action points that survive, marking their transforms; sorted by transform. from
// receives each sorted point's index before.
std::vector<std::array<uint8_t, 24>> GatherActionPoints(State* state, Work* work, MdlSkeleton* skeleton,
                                                        std::vector<uint32_t>* from) {
    std::vector<std::array<uint8_t, 24>> points;
    from->clear();
    if (state->flags & MDL_COMBINE_FLAG_BLITS_ONLY) return points;
    for (unsigned i = 0; i < skeleton->m_actionPointCount; ++i) {
        std::array<uint8_t, 24> point;
        // An action point is a 24-byte record with its transform at byte 16 and its visibility
        // track at byte 20. It is copied out because StoreActionPoints later writes over the
        // skeleton's records.
        memcpy(point.data(), skeleton->m_actionPoints.data + 24 * i, 24);
        const uint32_t transform = MdlU32(point.data() + 16);
        if (transform >= work->remap.size() || work->remap[transform].actionPtCount >= MAX_ACTION_POINTS) {
            LogMsg(LOG_ERROR, "MdlCombineGeometry: action point %u on transform %u left out", i, transform);
            continue;
        }
        MdlCombineTransform& entry = work->remap[transform];
        // Flag 2 keeps a transform in the skeleton without giving it a matrix. A transform that
        // vertices already use stays at 1.
        if (!entry.boneFlags) entry.boneFlags = 2;
        ++entry.actionPtCount;
        points.push_back(point);
        from->push_back(i);
    }
    std::vector<uint32_t> order(points.size());
    for (uint32_t i = 0; i < order.size(); ++i) order[i] = i;
    // The stable sort keeps points on one transform in their old order. Sorting by old transform
    // index is enough, because compaction renumbers transforms without changing their order.
    std::stable_sort(order.begin(), order.end(), [&points](uint32_t a, uint32_t b) {
        return MdlU32(points[a].data() + 16) < MdlU32(points[b].data() + 16);
    });
    std::vector<std::array<uint8_t, 24>> sorted;
    std::vector<uint32_t> sortedFrom;
    for (uint32_t i : order) {
        sorted.push_back(points[i]);
        sortedFrom.push_back((*from)[i]);
    }
    *from = std::move(sortedFrom);
    return sorted;
}

// Why: the visibility lists name the skeleton's action points by their place before the sort; they follow
// each point to its new place, and a point left out leaves its lists.
void RenumberPointTargets(const std::vector<uint32_t>& from, unsigned before, MdlCombineResult* result) {
    // Inverts from. With three points before and from = {2, 0}, placeOf becomes {1, -1, 0}: a list
    // entry for point 2 now names 0, and an entry for point 1 is removed.
    std::vector<int64_t> placeOf(before, -1);
    for (uint32_t i = 0; i < from.size(); ++i) placeOf[from[i]] = i;
    for (MdlVisTrack& track : result->visTracks)
        std::erase_if(track, [&placeOf](MdlVisObject& object) {
            if (object.type != MDL_VIS_POINT) return false;
            if (object.index >= placeOf.size() || placeOf[object.index] < 0) return true;
            object.index = (uint32_t)placeOf[object.index];
            return false;
        });
}

// Keeps the used transforms and their ancestors; renumbers them and re-encodes the stack.
uint32_t CompactTransforms(Work* work, MdlSkeleton* skeleton) {
    std::vector<MdlTrack>& nodes = skeleton->m_tracks;
    // Nodes are stored parents first, each saying how many stack entries to pop before it is
    // pushed. With pops 0, 0, 1, node 1 is a child of node 0, and node 2 pops node 1 and becomes a
    // child of node 0 as well.
    std::vector<int32_t> parents(nodes.size(), -1), stack;
    for (unsigned i = 0; i < nodes.size(); ++i) {
        // Why: the stored words give each node's place by pops; the reader keeps them within the stack.
        const uint32_t pop =
            std::min<uint32_t>(nodes[i].words[3] & MDL_NODE_POP_MASK, (uint32_t)stack.size());
        stack.resize(stack.size() - pop);
        parents[i] = stack.empty() ? -1 : stack.back();
        stack.push_back((int32_t)i);
    }
    // Going backwards reaches each child before its parent, so a mark climbs to the root in a
    // single pass. Ancestors get flag 2: they are kept for the hierarchy but have no matrix of
    // their own.
    for (unsigned i = (unsigned)nodes.size(); i-- > 0;)
        if (work->remap[i].boneFlags && parents[i] >= 0 && !work->remap[parents[i]].boneFlags)
            work->remap[parents[i]].boneFlags = 2;
    std::vector<MdlTrack> kept;
    std::vector<int32_t> matrixStack;
    int32_t nextIndex = 0, nextMatrix = 0;
    for (unsigned i = 0; i < nodes.size(); ++i) {
        MdlCombineTransform& entry = work->remap[i];
        if (!entry.boneFlags) continue;
        // The two numberings differ: index counts all kept transforms, matrix only those that
        // vertices use.
        entry.index = nextIndex++;
        uint32_t flag = 0;
        if (entry.boneFlags == 1)
            entry.matrix = nextMatrix++;
        else
            flag = MDL_COMBINE_ANCESTOR;
        // Pops are counted afresh against the kept nodes. In a chain with pops 0, 0, 1 where node
        // 1 is dropped, node 2 now follows its parent directly and its count falls from 1 to 0. A
        // root empties the stack.
        uint32_t popCount = 0;
        while (!matrixStack.empty() && matrixStack.back() != parents[i]) {
            matrixStack.pop_back();
            ++popCount;
        }
        // A kept node's parent was marked above and comes earlier, so it is still on the stack
        // when its child is reached.
        ASSERT(parents[i] < 0 || !matrixStack.empty());
        ASSERT(popCount <= MAX_POP);
        matrixStack.push_back((int32_t)i);
        MdlTrack node = nodes[i];
        node.words[3] = (node.words[3] & NODE_KEEP_MASK) | flag | popCount | (entry.actionPtCount << 8);
        kept.push_back(node);
    }
    nodes = std::move(kept);
    // The result is the number of entries still on the stack after the last kept node.
    return (uint32_t)matrixStack.size();
}

// The sorted action points over the skeleton's own records, their transforms renumbered.
void StoreActionPoints(Work* work, MdlSkeleton* skeleton,
                       const std::vector<std::array<uint8_t, 24>>& points) {
    // The sizes are set even when no point survives, as in blits-only mode, so the skeleton then
    // reports none.
    skeleton->m_actionPointCount = (unsigned)points.size();
    skeleton->m_actionPoints.bytes = 24 * (uint32_t)points.size();
    if (points.empty()) return;
    // Why: never more points than the skeleton had, so they fit over its own records.
    uint8_t* at = skeleton->m_chunk.data() + (skeleton->m_actionPoints.data - skeleton->m_chunk.data());
    for (unsigned i = 0; i < points.size(); ++i) {
        memcpy(at + 24 * i, points[i].data(), 24);
        // CompactTransforms must have run by now. The transform of each stored point was flagged
        // in GatherActionPoints, so it was kept and has a new index.
        const uint32_t index = (uint32_t)work->remap[MdlU32(points[i].data() + 16)].index;
        memcpy(at + 24 * i + 16, &index, 4);
    }
}

// Where each merged array goes inside the combined geometry's chunk.
struct Layout {
    // Byte offsets from the start of the chunk. Pointers would not do, as the chunk is allocated
    // only after all sizes are known.
    size_t indices[3], vertices, groupCounts, ids;
};

// Rounds up to a multiple of 4: 6 becomes 8, and 8 stays 8.
size_t Align4(size_t at) {
    return (at + 3) & ~(size_t)3;
}

void WriteVertex(uint8_t* dest, const uint8_t* source, unsigned stride, uint32_t group,
                 const uint8_t* positionNormal) {
    // The whole source vertex goes in first, then the shared position and normal if given, and the
    // group last, because the copied bytes still hold the source geoset's own group number.
    memcpy(dest, source, stride);
    if (positionNormal) {
        memcpy(dest, positionNormal, 12);
        memcpy(dest + NORMAL_OFFSET, positionNormal + NORMAL_OFFSET, 12);
    }
    memcpy(dest + GROUP_OFFSET, &group, 4);
}

// The merged vertices of one combo, walking its groups in numbering order.
uint32_t MergeVertices(State* state, Work* work, const Combo& combo, uint8_t* dest) {
    uint32_t next = 0;
    for (unsigned g : combo.groups) {
        const Group& group = work->groups[g];
        // An unnumbered group has no entry in the output table and contributes no vertices.
        if (group.number < 0) continue;
        for (unsigned r : group.runs) {
            const CopyVertex& run = work->copies[r];
            Placed& placed = state->placed[run.placed];
            const MdlGeoset& geoset = *placed.geoset;
            // A seam command's vertex takes the position and normal of the first vertex seen with its key.
            const uint8_t* seamSource = run.cmd >= 0 ? work->seams[work->cmds[run.cmd].seam].vertex : nullptr;
            for (uint32_t k = 0; k < run.count; ++k) {
                WriteVertex(dest + (size_t)combo.stride * next,
                            geoset.vertices + (size_t)geoset.stride * (run.first + k), combo.stride,
                            (uint32_t)group.number, seamSource);
                // Records where each source vertex went. Folded seam vertices are not visited here
                // and are filled in below.
                placed.map[run.first + k] = next++;
            }
            if (run.cmd < 0) continue;
            // A seam run holds one vertex, so next - 1 is the vertex just written, and the folded
            // ones are pointed at it.
            for (unsigned w : work->cmds[run.cmd].verts) {
                const CopyVertex& other = work->copies[w];
                state->placed[other.placed].map[other.first] = next - 1;
            }
        }
    }
    return next;
}

void MergeIndices(const State& state, const Combo& combo, unsigned level, uint16_t* dest) {
    // Lists are joined in placing order, each index translated through its geoset's map. The cast
    // to 16 bits loses nothing because Gather keeps a combo within 0x10000 vertices. The
    // destination needs room for indexCounts[level] entries.
    for (unsigned p : combo.placed) {
        const Placed& placed = state.placed[p];
        const MdlGeoset& geoset = *placed.geoset;
        for (uint32_t i = 0; i < geoset.indexCount[level]; ++i)
            *dest++ = (uint16_t)placed.map[MdlU16((const uint8_t*)(geoset.indices[level] + i))];
    }
}

// Combined material tables in final order: layered combos, then binary ones.
void BuildMaterials(State* state, MdlGeometry* combined, std::vector<unsigned>* order) {
    // Layered combos come first because a material index runs over the layered table and then the
    // binary one. Combo types 1, 0, 1 give the order 1, 0, 2, so combo 0 gets final index 1.
    for (unsigned type = 0; type < 2; ++type)
        for (unsigned c = 0; c < state->combos.size(); ++c)
            if (state->combos[c].type == type) {
                state->combos[c].finalIndex = (unsigned)order->size();
                order->push_back(c);
            }
    for (unsigned c : *order) {
        const Combo& combo = state->combos[c];
        const MdlGeometry& g = state->parts[combo.part].file->m_geometry;
        if (combo.type == 0) {
            MdlLayeredMtl mtl = g.m_layeredMtls[combo.mtl];
            for (unsigned s = 0; s < mtl.stageCount; ++s) {
                MdlLayeredStage stage = g.m_layeredStages[mtl.firstStage + s];
                // The cube bit belongs to the stage and is kept; the texture index beside it is
                // replaced by the one in the combined path table.
                stage.texIndex = (uint8_t)((stage.texIndex & MDL_TEX_CUBE) | combo.paths[s]);
                combined->m_layeredStages.push_back(stage);
            }
            // The stages have just been appended, so the first one lies stageCount entries before
            // the end of the table.
            mtl.firstStage = (unsigned)combined->m_layeredStages.size() - mtl.stageCount;
            combined->m_layeredMtls.push_back(mtl);
            continue;
        }
        MdlBinaryMtl mtl = g.m_binaryMtls[combo.mtl];
        const BinaryRunStart run = RunOf(g, combo.mtl);
        for (unsigned t = 0; t < mtl.bytes[1]; ++t) {
            MdlBinaryStage stage = g.m_binaryStages[run.firstRef + t];
            stage.value = (uint8_t)((stage.value & MDL_TEX_CUBE) | combo.paths[t]);
            // Stages and texture transforms are appended strictly in material order. Binary
            // materials store no start for these runs, and RunOf's summing holds for the combined
            // tables only while that order is kept.
            combined->m_binaryStages.push_back(stage);
        }
        for (unsigned u = 0; u < mtl.bytes[2]; ++u)
            combined->m_texTransforms.push_back(g.m_texTransforms[run.firstTransform + u]);
        for (unsigned k = 0; k < mtl.constCount; ++k)
            combined->m_constants.push_back(g.m_constants[mtl.firstConst + k]);
        mtl.firstConst = (unsigned)combined->m_constants.size() - mtl.constCount;
        mtl.bytes[0] = (uint8_t)combo.mtlFile;
        combined->m_binaryMtls.push_back(mtl);
    }
    combined->m_textureNames = state->paths;
    combined->m_textureNames2 = state->mtlFiles;
}

// Texture-animation curves survive when a combined layer or texture transform names their key.
void KeepNamedCurves(const MdlGeometry& combined, MdlSkeleton* skeleton) {
    // Reads the combined tables, so BuildMaterials has to come first. A curve is kept once however
    // many layers or transforms name its key.
    std::vector<MdlCurve> kept;
    for (const MdlCurve& curve : skeleton->m_curves) {
        bool named = false;
        for (const MdlLayeredStage& stage : combined.m_layeredStages)
            named = named || stage.texTransform == curve.key;
        for (const MdlTexTransform& transform : combined.m_texTransforms)
            named = named || transform.key == curve.key;
        if (named) kept.push_back(curve);
    }
    skeleton->m_curves = std::move(kept);
}

void VisibilityTracks(const State& state, MdlCombineResult* result, const MdlSkeleton& skeleton) {
    // One list per visibility track of the skeleton; a part naming more tracks than the skeleton has still
    // gets its lists, which no track then switches.
    unsigned trackCount = (unsigned)skeleton.m_records0x400.size();
    // Tracks of refused parts do not count. Since a combo's track comes from a taken part's lists,
    // combo.track - 1 is a valid place in the lists below.
    for (unsigned p = 0; p < state.taken.size(); ++p)
        if (state.taken[p] && state.parts[p].visTracks)
            trackCount = std::max(trackCount, (unsigned)state.parts[p].visTracks->size());
    result->visTracks.assign(trackCount, {});
    if (!(state.flags & MDL_COMBINE_FLAG_BLITS_ONLY))
        for (unsigned i = 0; i < skeleton.m_actionPointCount; ++i) {
            // The point's track word is one-based with 0 for none. Points go in under their old
            // indices, and RenumberPointTargets corrects them after the sort.
            const uint32_t track = MdlU32(skeleton.m_actionPoints.data + 24 * i + 20);
            if (track && track <= trackCount) result->visTracks[track - 1].push_back({3, i});
        }
    // Counts geosets in combo order and skips empty combos exactly as WriteGeosets does, so the
    // number matches the geoset's place in the result and not its material index.
    unsigned geoset = 0;
    for (const Combo& combo : state.combos) {
        if (combo.placed.empty()) continue;
        if (combo.track) result->visTracks[combo.track - 1].push_back({0, geoset});
        ++geoset;
    }
}

// Writes the combined geosets (per combo its merged vertices, index lists and blend groups) and the
// visibility target lists ({count, count x {type, index}} each) into the combined geometry's chunk.
void WriteGeosets(State* state, Work* work, const std::vector<MdlVisTrack>& visTracks, MdlGeometry* combined) {
    // Works in two passes: the first lays out every array and adds up the size, the second fills
    // the chunk. The geosets and list records point straight into the chunk, so it must not be
    // resized once they are made.
    std::vector<Layout> layouts(state->combos.size());
    size_t at = 0;
    for (unsigned c = 0; c < state->combos.size(); ++c) {
        const Combo& combo = state->combos[c];
        Layout& layout = layouts[c];
        for (unsigned l = 0; l < 3; ++l) {
            layout.indices[l] = at;
            at = Align4(at + 2 * combo.indexCounts[l]);
        }
        layout.vertices = at;
        // Room is reserved for the vertex count before welding and, below, for a full set of ids
        // per group. What welding or skipped groups save stays as zero bytes.
        at = Align4(at + (size_t)combo.stride * combo.vertexCount);
        layout.groupCounts = at;
        at += 4 * combo.groups.size();
        layout.ids = at;
        at += 4 * MDL_COMBINE_MAX_TRANSFORM_IDS * combo.groups.size();
    }
    const size_t visLists = at;
    for (const MdlVisTrack& track : visTracks) at += 4 + 8 * track.size();
    combined->m_chunk.assign(at, 0);
    uint8_t* base = combined->m_chunk.data();
    combined->m_records0x100.clear();
    for (size_t list = visLists; const MdlVisTrack& track : visTracks) {
        const uint32_t count = (uint32_t)track.size();
        memcpy(base + list, &count, 4);
        for (uint32_t i = 0; i < count; ++i) {
            memcpy(base + list + 4 + 8 * i, &track[i].type, 4);
            memcpy(base + list + 8 + 8 * i, &track[i].index, 4);
        }
        combined->m_records0x100.push_back({base + list, 4 + 8 * count});
        list += 4 + 8 * count;
    }
    for (unsigned c = 0; c < state->combos.size(); ++c) {
        const Combo& combo = state->combos[c];
        if (combo.placed.empty()) continue;
        const Layout& layout = layouts[c];
        MdlGeoset geoset{};
        geoset.material = (uint16_t)combo.finalIndex;
        // Fills the vertex maps that the index merge below depends on, so it has to come first.
        geoset.vertexCount = MergeVertices(state, work, combo, base + layout.vertices);
        for (unsigned l = 0; l < 3; ++l) {
            MergeIndices(*state, combo, l, (uint16_t*)(base + layout.indices[l]));
            // A level without indices borrows the level before it, and one with an equal count
            // shares that level's list. Counts 300, 0, 120 give levels 0 and 1 the same 300
            // indices and level 2 its own 120.
            const bool same = l && combo.indexCounts[l] == combo.indexCounts[l - 1];
            const bool empty = l && !combo.indexCounts[l];
            geoset.indexCount[l] = empty ? geoset.indexCount[l - 1] : (uint32_t)combo.indexCounts[l];
            geoset.indices[l] =
                (same || empty) ? geoset.indices[l - 1] : (const uint16_t*)(base + layout.indices[l]);
        }
        geoset.mdlFvf = combo.mdlFvf;
        geoset.grFvf = combo.grFvf;
        geoset.stride = combo.stride;
        geoset.vertices = base + layout.vertices;
        uint8_t* counts = base + layout.groupCounts;
        uint8_t* ids = base + layout.ids;
        for (unsigned g : combo.groups) {
            const Group& group = work->groups[g];
            if (group.number < 0) continue;
            memcpy(counts + 4 * geoset.groupCount++, &group.key[4], 4);
            for (unsigned i = 0; i < group.key[4]; ++i) {
                // The combined geoset names matrices by their compacted number, not by skeleton
                // transform. Groups with a number have vertices, so their transforms were marked
                // as used and have a matrix.
                const int32_t matrix = work->remap[group.key[i]].matrix;
                ASSERT(matrix >= 0);
                memcpy(ids + 4 * geoset.transformIdCount++, &matrix, 4);
            }
        }
        geoset.groupTransformCounts = counts;
        geoset.transformIds = ids;
        // The combined geoset carries no seam records. Its seam count stays 0, and the pointer
        // merely has a valid place to point to.
        geoset.seams = ids;
        combined->m_geosets.push_back(geoset);
    }
}

} // namespace

// Reads back the lists that WriteGeosets stores: a count, then a type and an index of 4 bytes each
// per object, so object i starts at byte 4 + 8 * i. Each record must be as long as its count
// claims.
std::vector<MdlVisTrack> MdlVisTracksOf(const MdlGeometry& geometry) {
    std::vector<MdlVisTrack> tracks;
    for (const MdlBytes& list : geometry.m_records0x100) {
        MdlVisTrack& track = tracks.emplace_back();
        for (uint32_t i = 0; i < MdlU32(list.data); ++i)
            track.push_back({MdlU32(list.data + 4 + 8 * i), MdlU32(list.data + 8 + 8 * i)});
    }
    return tracks;
}

// Gathers the parts into combos, builds and welds the blend groups, compacts the skeleton in
// place, then writes materials and geosets into combined. The skeleton is changed, so pass a copy
// if the original is still needed. The material and geoset tables of combined must come in empty,
// because new entries are appended while final indices count from 0. A part left out has 0 in
// partResults; the others have their class flags there.
void MdlCombineGeometry(MdlGeometry* combined, unsigned partCount, const MdlCombinePart* parts,
                        MdlSkeleton* skeleton, const HGrTexture* blits, uint32_t flags,
                        const std::u16string& skeletonName, MdlCombineResult* result) {
    State state{parts, skeleton, blits, flags};
    *result = MdlCombineResult{};
    result->partResults.assign(partCount, 0);
    state.taken.assign(partCount, false);
    for (unsigned p = 0; p < partCount; ++p) {
        const MdlGeometry& g = parts[p].file->m_geometry;
        // Geometry built for another skeleton is passed over without a message, since its
        // transform ids would mean different transforms here.
        if (g.m_headerWords[0] != skeleton->m_signatures[0] ||
            g.m_headerWords[1] != skeleton->m_signatures[1])
            continue;
        // Gather may fail halfway, after earlier geosets have entered combos and paths. Restoring
        // this copy removes all of it, so a refused part leaves no trace.
        State saved = state;
        if (const char* why = Gather(&state, p)) {
            LogMsg(LOG_ERROR, u"MdlCombineGeometry: '%s' left out: %S", parts[p].file->m_name.c_str(), why);
            state = std::move(saved);
            continue;
        }
        if (g.m_cloudCount || g.m_clothCount)
            LogMsg(LOG_ERROR, u"MdlCombineGeometry: the clouds and cloths of '%s' are not combined",
                   parts[p].file->m_name.c_str());
        state.taken[p] = true;
        result->partResults[p] = g.m_classFlags;
        result->flags |= g.m_geometryFlags;
        result->value |= g.m_classFlags;
    }

    Work work;
    // One entry per transform of the skeleton as it came in; the caller gets this table back to
    // translate old indices.
    work.remap.assign(skeleton->m_tracks.size(), {});
    SeamsAndGroups(&state, &work);
    SeamGroups(&state, &work);
    NumberGroups(&state, &work, skeletonName);
    // Has to run while the skeleton still holds its original action points, whose track words and
    // indices it reads.
    VisibilityTracks(state, result, *skeleton);
    const unsigned pointsBefore = skeleton->m_actionPointCount;
    std::vector<uint32_t> pointFrom;
    const auto points = GatherActionPoints(&state, &work, skeleton, &pointFrom);
    RenumberPointTargets(pointFrom, pointsBefore, result);
    // Comes after all marking, by vertices and by action points, since unmarked transforms are
    // discarded here. StoreActionPoints then needs the new indices.
    result->stackDepth = CompactTransforms(&work, skeleton);
    StoreActionPoints(&work, skeleton, points);

    std::vector<unsigned> order;
    BuildMaterials(&state, combined, &order);
    KeepNamedCurves(*combined, skeleton);
    WriteGeosets(&state, &work, result->visTracks, combined);

    combined->m_headerWords[0] = skeleton->m_signatures[0];
    combined->m_headerWords[1] = skeleton->m_signatures[1];
    // The disk-file flag is dropped because EnterPath has already resolved those names.
    combined->m_geometryFlags = result->flags & ~(MDL_GEO_FLAG_EFFECTS | MDL_GEO_FLAG_DISK_FILE);
    if (flags & MDL_COMBINE_FLAG_BLITS_ONLY) combined->m_geometryFlags |= MDL_GEO_FLAG_BLITS_ONLY;
    combined->m_classFlags = result->value;
    uint32_t matrices = 0;
    // Only transforms that vertices use have a matrix, so the bone count can be smaller than the
    // number of transforms kept.
    for (const MdlCombineTransform& entry : work.remap) matrices += entry.matrix >= 0;
    combined->m_boneCount = matrices;
    // Moved out last, because WriteGeosets and the matrix count above still read it.
    result->remap = std::move(work.remap);
}
