// GrGeoset.cpp: geosets: creation with their blend groups and transform lists, copies with new indices,
// the accessors of the model code, appending into combined buffers, and service slots 16 and 17.
#include "Engine/Gr/GrGeosetLocal.h"

#include "Base/Rtl/Log.h"
#include "Base/Rtl/Prop.h"
#include "Engine/Gr/DdiId.h"
#include "Engine/Gr/DdiServiceLocal.h"

#include <atomic>
#include <cstring>

namespace {

// NewGeosetHandle creates handles under this key and IGrGeosetFromHandle looks them up with it, so
// both must keep using the same value.
constexpr uint32_t GR_GEOSET_KEY = HANDLE_KEY('g', 'r', 'g', 'm');
// Highest vertex number a 16-bit index can hold; GrGeosetAppend refuses a geoset whose offset
// indices would pass it.
constexpr unsigned INDEX_LIMIT = 0xFFFF;

std::atomic<unsigned> s_live{0};

// Copies count elements into array, or takes the caller's block (copied, then freed: the block is ours).
template <typename T> void TakeOrCopy(TArray<T>* array, const void* data, unsigned count, bool adopt) {
    // Why: an adopted block must hold what the count says, or the copy would read past its end.
    if (adopt && data && MemSize(data) < (uint64_t)count * sizeof(T)) ASSERT_TEXT("m_alloc >= m_count");
    // Adoption still copies: the data goes into the array's own storage and the caller's block is
    // freed below, so the caller's pointer is dead once this returns.
    array->SetCount(count);
    if (count) memcpy(array->Ptr(), data, (size_t)count * sizeof(T));
    if (adopt) MemFree(const_cast<void*>(data));
}

// Number of transforms a list of indices needs: {3, 1} gives 4. An empty or all-zero list gives 1,
// never 0.
unsigned LargestPlusOne(const TArray<uint32_t>& indices) {
    uint32_t largest = 0;
    for (unsigned i = 0; i < indices.Count(); ++i)
        if (indices[i] > largest) largest = indices[i];
    return largest + 1;
}

// Why no check here: bad coordinates (NaN, overflowing sizes) give a bound whose sphere misses its box; it
// is replaced when a model is built on the geoset (IGrGeosetGetGroupBounds).
void MeasureGroups(CIGrGeosetData* data) {
    // Every stored group is measured. GrGeosetSetIndices may later lower m_groupCount, but the
    // arrays keep their full length.
    const unsigned groups = data->m_groupVertexCount.Count();
    data->m_groupBound.SetCount(groups);
    const uint8_t* at = data->m_vertices.Ptr();
    for (unsigned group = 0; group < groups; ++group) {
        const unsigned count = data->m_groupVertexCount[group];
        GrBoundMeasurePoints(&data->m_groupBound[group], count, at, data->m_vertexSize);
        // The walk depends on vertices lying group after group. With counts 4 and 6 and 24-byte
        // vertices, the second group is measured from byte 96; interleaved groups would be
        // measured over the wrong vertices.
        at += (size_t)count * data->m_vertexSize;
    }
}

HGrGeoset NewGeosetHandle(CIGrGeoset* geoset) {
    return HandleCast<HGrGeoset>(HandleCreate(geoset, "HGrGeoset", GR_GEOSET_KEY, nullptr, nullptr));
}

// Builds the geoset and its data block for all creators. The block leaves with one reference, held
// by the geoset; the geoset itself gets none here, so IGrGeosetCreate adds its own. Indices are
// not compared with vertexCount; the collision queries skip those that lie beyond the vertices.
CIGrGeoset* Create(unsigned vertexCount, uint32_t vertexFvf, const void* vertices, unsigned indexCount,
                   const uint16_t* indices, unsigned groupCount, const uint32_t* groupTransformCounts,
                   unsigned transformIndexCount, const uint32_t* transformIndices, uint32_t flags) {
    if (!((groupCount <= 1) || (vertexFvf & GR_FVF_GROUP)))
        ASSERT_TEXT("(groupCount <= 1) || (vertexFvf & GR_FVF_GROUP)");
    // The bounds and the collision queries read three floats at the start of every vertex, so a
    // format without a position cannot work.
    if (!(vertexFvf & GR_FVF_POSITION)) ASSERT_TEXT("vertexFvf & GR_FVF_POSITION");
    ASSERT(!vertexCount || vertices);
    ASSERT(!indexCount || indices);
    CIGrGeoset* geoset = new CIGrGeoset;
    CIGrGeosetData* data = new CIGrGeosetData;
    data->IncRef();
    geoset->m_data = data;
    data->m_fvf = vertexFvf;
    // All vertices count as used until GrGeosetSetIndices sets a smaller number; m_vertexCount
    // stays the size of the stored array.
    data->m_vertexCount = data->m_usedVertexCount = vertexCount;
    data->m_vertexSize = GrFvfGetStorageSize(vertexFvf);
    // The byte size is multiplied in 64 bits, so a large vertex count cannot wrap before
    // ArrayCheckCount sees it.
    TakeOrCopy(&data->m_vertices, vertices, ArrayCheckCount((uint64_t)vertexCount * data->m_vertexSize, 1),
               flags & GR_GEOSET_ADOPT_VERTICES);
    TakeOrCopy(&data->m_index, indices, indexCount, flags & GR_GEOSET_ADOPT_INDICES);

    if (!groupCount) groupCount = 1;
    data->m_groupCount = groupCount;
    data->m_groupVertexCount.SetCount(groupCount);
    // The counts are built up by increments below, so they must start at zero.
    memset(data->m_groupVertexCount.Ptr(), 0, groupCount * sizeof(uint32_t));
    if ((vertexFvf & GR_FVF_GROUP) && vertexCount) {
        // The group number follows the three position floats, hence 12 bytes in. It is read with
        // memcpy because the vertices are a plain byte array.
        const uint8_t* at = data->m_vertices.Ptr() + 12;
        for (unsigned i = 0; i < vertexCount; ++i, at += data->m_vertexSize) {
            uint32_t group;
            memcpy(&group, at, sizeof(group));
            ++data->m_groupVertexCount[group];
        }
    } else {
        // An empty vertex array comes here even when the format has groups, so several groups
        // without vertices raise this assertion although the check at the top passed.
        if (groupCount != 1) ASSERT_TEXT("groupCount == 1");
        data->m_groupVertexCount[0] = vertexCount;
    }
    MeasureGroups(data);

    data->m_groupTransformCount.SetCount(groupCount);
    for (unsigned group = 0; group < groupCount; ++group) {
        // Without a list each group takes one transform. Together with the zeroed index list, that
        // makes every group use transform 0.
        data->m_groupTransformCount[group] = groupTransformCounts ? groupTransformCounts[group] : 1;
        if (!data->m_groupTransformCount[group]) ASSERT_TEXT("geo->groupTransformCount[group]");
    }
    // The longer of the two counts: 4 groups with 2 given indices keep 4 entries, the last two
    // zero.
    const unsigned kept = transformIndexCount > groupCount ? transformIndexCount : groupCount;
    data->m_transformIndex.SetCount(kept);
    memset(data->m_transformIndex.Ptr(), 0, kept * sizeof(uint32_t));
    // Why: the list is as long as the groups even when fewer indices are given; only those are read.
    if (transformIndices && transformIndexCount)
        memcpy(data->m_transformIndex.Ptr(), transformIndices, transformIndexCount * sizeof(uint32_t));
    data->m_transformCount = LargestPlusOne(data->m_transformIndex);
    return geoset;
}

// A copy of the whole block with new indices.
CIGrGeosetData* CopyWithIndices(const CIGrGeosetData& src, unsigned indexCount, const uint16_t* indices,
                                uint32_t flags) {
    ASSERT(!indexCount || indices);
    CIGrGeosetData* dst = new CIGrGeosetData;
    // A fresh block must start unreferenced, so that the IncRef at the end leaves exactly one
    // reference for the geoset that receives it.
    if (dst->RefCount() != 0) ASSERT_TEXT("dst->GetRefCount() == 0");
    // Copied apart from the arrays, because it may be lower than their length after
    // GrGeosetSetIndices. The arrays are copied whole, so a later call with a higher used count
    // can bring groups back.
    dst->m_groupCount = src.m_groupCount;
    dst->m_usedVertexCount = src.m_usedVertexCount;
    dst->m_vertices.Assign(src.m_vertices.Ptr(), src.m_vertices.Count());
    dst->m_groupVertexCount.Assign(src.m_groupVertexCount.Ptr(), src.m_groupVertexCount.Count());
    dst->m_groupBound.Assign(src.m_groupBound.Ptr(), src.m_groupBound.Count());
    dst->m_groupTransformCount.Assign(src.m_groupTransformCount.Ptr(), src.m_groupTransformCount.Count());
    dst->m_transformIndex.Assign(src.m_transformIndex.Ptr(), src.m_transformIndex.Count());
    dst->m_fvf = src.m_fvf;
    dst->m_vertexCount = src.m_vertexCount;
    dst->m_vertexSize = src.m_vertexSize;
    dst->m_transformCount = src.m_transformCount;
    // Only the index flag is looked at; GR_GEOSET_ADOPT_VERTICES has no effect on a copy, whose
    // vertices come from the source block.
    TakeOrCopy(&dst->m_index, indices, indexCount, flags & GR_GEOSET_ADOPT_INDICES);
    dst->IncRef();
    return dst;
}

CIGrGeoset* GeosetOf(HGrGeoset geoset) {
    CIGrGeoset* ptr = IGrGeosetFromHandle(geoset);
    if (!ptr) ASSERT_TEXT("sourcePtr");
    return ptr;
}

// Writes one constant coordinate pair into set texCoord of the geoset's vertices in a combined
// buffer. vertexBase is where those vertices begin, so after GrGeosetAppend it is the base from
// before that call advanced it.
void FillSet(const CIGrGeoset* geoset, void* destVertices, uint32_t destFvf, unsigned vertexBase,
             unsigned texCoord, const float* uv, bool mean) {
    const CIGrGeosetData& data = *geoset->m_data;
    // Bit 8 + texCoord of a format marks that set. A geoset that brings the set itself keeps its
    // coordinates.
    if (data.m_fvf & (0x100u << texCoord)) return;
    const unsigned texCount = GR_FVF_TEXCOORD_COUNT(destFvf);
    if (texCoord >= texCount) ASSERT_TEXT("texCoord < texCount");
    const size_t stride = GrFvfGetVertexSize(destFvf);
    uint8_t* first = (uint8_t*)destVertices + vertexBase * stride;
    const unsigned count = data.m_vertexCount;
    float value[2] = {0, 0};
    if (uv) {
        value[0] = uv[0];
        value[1] = uv[1];
    } else if (mean && count) {
        // The mean is taken over the first two floats of each vertex already in the destination,
        // so the vertices must have been written before this runs.
        for (unsigned i = 0; i < count; ++i) {
            float p[2];
            memcpy(p, first + i * stride, sizeof(p));
            value[0] += p[0];
            value[1] += p[1];
        }
        value[0] /= (float)count;
        value[1] /= (float)count;
    }
    // Counts the sets the destination holds below texCoord. With sets 0 and 1 present and texCoord
    // 1, the mask is 1 and the count is 1, so the pair lands 8 bytes after the start of the
    // coordinates.
    const unsigned setsBefore = (unsigned)__builtin_popcount(destFvf >> 8 & ((1u << texCoord) - 1));
    // Coordinate sets come last in a vertex, so the size of the format without them is where the
    // first one starts.
    const unsigned offset = GrFvfGetVertexSize(destFvf & ~GR_FVF_TEXCOORD_MASK) + 8 * setsBefore;
    for (unsigned i = 0; i < count; ++i) memcpy(first + i * stride + offset, value, sizeof(value));
}

} // namespace

CIGrGeoset::CIGrGeoset() : CDdiObject(DDI_GEOSET) {
    ++s_live;
}

CIGrGeoset::~CIGrGeoset() {
    if (m_data) m_data->DecRef();
    --s_live;
}

unsigned IGrGeosetLiveCount() {
    return s_live.load();
}

CIGrGeoset* IGrGeosetFromHandle(HGrGeoset geoset) {
    return static_cast<CIGrGeoset*>(DdiObjectFromHandle(geoset, GR_GEOSET_KEY, DDI_GEOSET));
}

CIGrGeoset* IGrGeosetCreate(unsigned vertexCount, uint32_t vertexFvf, const void* vertices,
                            unsigned indexCount, const uint16_t* indices, uint32_t flags) {
    if (!PropIsInteractive()) ASSERT_TEXT("PropIsInteractive()");
    CIGrGeoset* geoset =
        Create(vertexCount, vertexFvf, vertices, indexCount, indices, 1, nullptr, 0, nullptr, flags);
    // This reference belongs to the caller, who gets a bare pointer and no handle.
    geoset->IncRef();
    return geoset;
}

HGrGeoset GrGeosetCreate(unsigned vertexCount, unsigned vertexFormat, const void* vertices,
                         unsigned indexCount, const uint16_t* indices, uint32_t flags) {
    return GrGeosetCreateGrouped(vertexCount, vertexFormat, vertices, indexCount, indices, 1, nullptr, 0,
                                 nullptr, flags);
}

HGrGeoset GrGeosetCreateGrouped(unsigned vertexCount, uint32_t vertexFvf, const void* vertices,
                                unsigned indexCount, const uint16_t* indices, unsigned groupCount,
                                const uint32_t* groupTransformCounts, unsigned transformIndexCount,
                                const uint32_t* transformIndices, uint32_t flags) {
    if (!PropIsInteractive()) ASSERT_TEXT("PropIsInteractive()");
    return NewGeosetHandle(Create(vertexCount, vertexFvf, vertices, indexCount, indices, groupCount,
                                  groupTransformCounts, transformIndexCount, transformIndices, flags));
}

HGrGeoset GrGeosetCopyWithIndices(HGrGeoset source, unsigned indexCount, const uint16_t* indices,
                                  uint32_t flags) {
    if (!PropIsInteractive()) ASSERT_TEXT("PropIsInteractive()");
    const CIGrGeoset* from = GeosetOf(source);
    CIGrGeoset* geoset = new CIGrGeoset;
    // The new geoset owns a block of its own, so replacing the indices of either geoset later
    // leaves the other unchanged.
    geoset->m_data = CopyWithIndices(*from->m_data, indexCount, indices, flags);
    return NewGeosetHandle(geoset);
}

void GrGeosetSetIndices(HGrGeoset geoset, unsigned indexCount, const uint16_t* indices,
                        unsigned usedVertexCount, uint32_t flags) {
    CIGrGeoset* object = GeosetOf(geoset);
    // The whole block is copied and then swapped in, never edited in place. The old one is
    // released only after the copy, so indices may even point into the geoset's current index
    // array when they are not adopted.
    CIGrGeosetData* data = CopyWithIndices(*object->m_data, indexCount, indices, flags);
    data->m_usedVertexCount = usedVertexCount;
    // Why: a group that begins exactly at the used count is still in use.
    unsigned groups = 0, taken = 0;
    // With group counts 10, 20 and 5, a used count of 9 keeps one group and 10 keeps two, as the
    // second begins at 10. A used count beyond the total stops at the array's end with all three.
    while (groups < data->m_groupVertexCount.Count() && taken <= usedVertexCount)
        taken += data->m_groupVertexCount[groups++];
    data->m_groupCount = groups;
    object->m_data->DecRef();
    object->m_data = data;
    // Released after the swap, so whoever reads the geoset by id from here on finds the new block.
    DdiIdRelease(DDI_GEOSET, object->m_id);
}

// ---- What the model code reads ----

unsigned IGrGeosetGetGroupCount(const CIGrGeoset* geoset) {
    return geoset->m_data->m_groupCount;
}
unsigned IGrGeosetGetIndexCount(const CIGrGeoset* geoset) {
    return geoset->m_data->m_index.Count();
}
unsigned IGrGeosetGetUsedVertexCount(const CIGrGeoset* geoset) {
    return geoset->m_data->m_usedVertexCount;
}
// One more than the largest transform index, so a matrix array of this length covers every index
// in the list.
unsigned IGrGeosetGetTransformCount(const CIGrGeoset* geoset) {
    return geoset->m_data->m_transformCount;
}

// Both pointers reach into the data block and last only as long as it does; GrGeosetSetIndices
// replaces that block. A group's indices start at the sum of the transform counts of the groups
// before it.
void IGrGeosetGetTransforms(const CIGrGeoset* geoset, const uint32_t** groupTransformCounts,
                            const uint32_t** transformIndices) {
    *groupTransformCounts = geoset->m_data->m_groupTransformCount.Ptr();
    *transformIndices = geoset->m_data->m_transformIndex.Ptr();
}

// bounds needs room for m_groupCount entries. Unusable bounds are cleared in the caller's copy
// only, so the stored ones are found and logged again on the next call.
void IGrGeosetGetGroupBounds(const CIGrGeoset* geoset, GrBound* bounds) {
    const CIGrGeosetData& data = *geoset->m_data;
    ASSERT(data.m_groupCount <= data.m_groupBound.Count());
    memcpy(bounds, data.m_groupBound.Ptr(), (size_t)data.m_groupCount * sizeof(GrBound));
    // Why not an assertion: the coordinates come from model files; a group with no usable bound is drawn
    // and culled as a point at the origin.
    for (unsigned group = 0; group < data.m_groupCount; ++group) {
        if (GrBoundSphereHoldsBox(bounds[group])) continue;
        LogMsg(LOG_ERROR, "IGrGeosetGetGroupBounds: group %u has coordinates that bound nothing; bound cleared",
               group);
        GrBoundClear(&bounds[group]);
    }
}

unsigned GrGeosetAppend(const CIGrGeoset* geoset, void* destVertices, uint32_t destFvf, uint16_t* destIndices,
                        unsigned* vertexBase, unsigned* indexBase, const GrMatrix* matrices,
                        const GrMatrix* textureMatrix) {
    const CIGrGeosetData& data = *geoset->m_data;
    // Why: indices are 16-bit; an offset index past 65,535 would wrap onto another vertex. Checked before
    // anything is written, so the combined buffers stay as they were.
    for (unsigned i = 0; i < data.m_index.Count(); ++i) {
        // With base 65,000, index 535 gives 65,535 and passes, while 536 refuses the whole geoset.
        // The sum is 64-bit so that it cannot wrap below the limit.
        if ((uint64_t)*vertexBase + data.m_index[i] <= INDEX_LIMIT) continue;
        LogMsg(LOG_ERROR, "GrGeosetAppend: vertex base %u plus index %u passes 65535; geoset not appended\n",
               *vertexBase, data.m_index[i]);
        return 0;
    }
    // All stored vertices are converted, not just the used ones, which is why the base advances by
    // m_vertexCount below.
    ConvertFvf(destVertices, *vertexBase, destFvf, data.m_vertices.Ptr(), data.m_fvf, data.m_vertexCount,
               matrices, matrices ? 1 : 0);
    // Works in place on the vertices just converted, so it has to follow the conversion; only set
    // 0 is transformed.
    if (GR_FVF_TEXCOORD_COUNT(destFvf) && textureMatrix)
        GrFvfTransformTexCoords(destVertices, *vertexBase, destFvf, 0, data.m_vertexCount, textureMatrix);
    // Both bases must still hold their old values here, so they are advanced only after this loop.
    for (unsigned i = 0; i < data.m_index.Count(); ++i)
        destIndices[*indexBase + i] = (uint16_t)(*vertexBase + data.m_index[i]);
    *vertexBase += data.m_vertexCount;
    *indexBase += data.m_index.Count();
    return 1;
}

void GrGeosetZeroTexCoords(const CIGrGeoset* geoset, void* destVertices, uint32_t destFvf,
                           unsigned vertexBase, unsigned texCoord) {
    FillSet(geoset, destVertices, destFvf, vertexBase, texCoord, nullptr, false);
}

// A null uv selects the mean computed in FillSet instead of a given pair.
void GrGeosetFillTexCoords(const CIGrGeoset* geoset, void* destVertices, uint32_t destFvf,
                           unsigned vertexBase, unsigned texCoord, const float* uv) {
    FillSet(geoset, destVertices, destFvf, vertexBase, texCoord, uv, true);
}

// ---- Service slots 16 and 17 ----

void DdiGeosetGetIndices(uint32_t geosetId, uint32_t* indexCount, const uint16_t** indices,
                         uint32_t* vertexCount) {
    // The pointer handed out is borrowed from the data block. The vertex count is the used one,
    // whereas DdiGeosetGetVertices reports every stored vertex, so the two can differ after
    // GrGeosetSetIndices.
    const CIGrGeosetData& data = *static_cast<CIGrGeoset*>(DdiIdDeref(DDI_GEOSET, geosetId))->m_data;
    *indexCount = data.m_index.Count();
    *indices = data.m_index.Ptr();
    *vertexCount = data.m_usedVertexCount;
}

void DdiGeosetGetVertices(uint32_t geosetId, uint32_t* count, const void** vertices, uint32_t* fvf) {
    const CIGrGeosetData& data = *static_cast<CIGrGeoset*>(DdiIdDeref(DDI_GEOSET, geosetId))->m_data;
    *count = data.m_vertexCount;
    *vertices = data.m_vertices.Ptr();
    *fvf = data.m_fvf;
}
