// DdiBuffer.cpp: the shared vertex and index buffer allocator, and the geoset and dynaset builders on it.
#include "Engine/Gr/DdiBuffer.h"

#include "Base/Rtl/Log.h"
#include "Engine/Gr/GrFvf.h"

#include <algorithm>
#include <cstring>
#include <new>

// ---- The allocator ------------------------------------------------------------------------------------

CDdiBufferAllocator::CDdiBufferAllocator(const CDdiBufferHooks& hooks, void* owner)
    : m_hooks(hooks), m_owner(owner) {}

CDdiBufferAllocator::~CDdiBufferAllocator() {
    // Why: every record, live, orphaned or given back, is in the pool, which goes as a whole.
    while (DdiBuffer* buffer = m_buffers.Head()) DestroyBuffer(buffer);
}

DdiBuffer* CDdiBufferAllocator::MakeBuffer(bool vertex, uint32_t size, bool dynamic) {
    DdiBuffer* buffer = new (MEM_ALLOC(sizeof(DdiBuffer))) DdiBuffer();
    buffer->object = nullptr;
    buffer->name = 0;
    buffer->memory = nullptr;
    buffer->vertex = vertex;
    buffer->next = buffer->inUse = 0;
    buffer->dynamic = dynamic;
    buffer->lastUse = buffer->lastWrite = 0;
    buffer->size = size;
    m_buffers.LinkTail(buffer);
    if (!m_hooks.create(m_owner, buffer)) {
        buffer->~DdiBuffer();
        MemFree(buffer);
        return nullptr;
    }
    return buffer;
}

void CDdiBufferAllocator::DestroyBuffer(DdiBuffer* buffer) {
    while (DdiBufferAlloc* alloc = buffer->allocs.Head()) {
        alloc->buffer = nullptr;
        buffer->allocs.Unlink(alloc);
    }
    m_hooks.destroy(m_owner, buffer);
    buffer->~DdiBuffer();
    MemFree(buffer);
}

void CDdiBufferAllocator::Free(DdiBufferAlloc* alloc) {
    ASSERT(alloc->guardValue == BUFFER_GUARD_VALUE);
    if (DdiBuffer* buffer = alloc->buffer) {
        buffer->allocs.Unlink(alloc);
        if (alloc->size == buffer->size)
            DestroyBuffer(buffer);
        else
            buffer->inUse -= alloc->size;
    }
    alloc->guardValue = BUFFER_FREED_VALUE;
    alloc->~DdiBufferAlloc();
    m_pool.Delete(alloc);
}

bool CDdiBufferAllocator::PlaceShared(DdiBufferAlloc* alloc, bool vertex, bool dynamic) {
    // Why: one list per dynamic flag gives the first fitting buffer of the request's kind without walking
    // past those of the other kind.
    BufferClassList& shared = m_shared[vertex][dynamic];
    const uint32_t used = alloc->used, stride = alloc->stride;
    DdiBuffer* buffer = shared.Head();
    uint32_t gap = 0;
    for (; buffer; buffer = shared.Next(buffer)) {
        gap = (stride - buffer->next % stride) % stride;
        if (buffer->size - buffer->next >= used + gap) break;
    }
    if (!buffer) {
        buffer = MakeBuffer(vertex, DDI_BUFFER_CLASS_SIZE, dynamic);
        if (!buffer) return false;
        shared.LinkHead(buffer);
        gap = 0;
    }
    alloc->buffer = buffer;
    alloc->offset = buffer->next + gap;
    alloc->size = used + gap;
    buffer->inUse += alloc->size;
    buffer->next += alloc->size;
    buffer->allocs.LinkTail(alloc);
    return true;
}

DdiBufferAlloc* CDdiBufferAllocator::Allocate(bool vertex, uint32_t stride, uint32_t count, bool dynamic) {
    ASSERT(stride);
    // Why: the byte count is checked before it is narrowed to the 32-bit sizes the records keep.
    const uint64_t bytes = (uint64_t)count * stride;
    if (bytes > 0x7FFFFFFF) {
        LogMsg(LOG_ERROR, "CDdiBufferAllocator::Allocate: %u elements of %u bytes are too many; no buffer",
               count, stride);
        return nullptr;
    }
    DdiBufferAlloc* alloc = new (m_pool.New()) DdiBufferAlloc();
    alloc->buffer = nullptr;
    alloc->fvf = 0;
    alloc->guardValue = BUFFER_GUARD_VALUE;
    alloc->offset = alloc->size = 0;
    alloc->stride = stride;
    alloc->used = (uint32_t)bytes;
    alloc->released = 0;
    bool placed;
    if (alloc->used < DDI_BUFFER_DEDICATED_BYTES) {
        placed = PlaceShared(alloc, vertex, dynamic);
    } else if (DdiBuffer* buffer = MakeBuffer(vertex, alloc->used, dynamic)) {
        m_dedicated[vertex].LinkTail(buffer);
        alloc->buffer = buffer;
        alloc->size = buffer->next = buffer->inUse = alloc->used;
        buffer->allocs.LinkTail(alloc);
        placed = true;
    } else {
        placed = false;
    }
    if (!placed) {
        Free(alloc);
        return nullptr;
    }
    if (dynamic) Release(alloc);
    return alloc;
}

void CDdiBufferAllocator::Touch(DdiBufferAlloc* alloc) {
    DdiBuffer* buffer = alloc->buffer;
    // Why: the list is ordered by the frame of last use; a buffer used again in the same frame keeps its
    // place, which spares a relink on every draw.
    if (!buffer || buffer->lastUse == m_frame) return;
    buffer->lastUse = m_frame;
    m_buffers.LinkTail(buffer);
}

void CDdiBufferAllocator::Release(DdiBufferAlloc* alloc) {
    ASSERT(alloc->guardValue == BUFFER_GUARD_VALUE);
    // Why: a dynamic allocation is on the list from the start; its owner may give it back as well.
    if (alloc->released) return;
    alloc->released = 1;
    m_release.Add(alloc);
}

void CDdiBufferAllocator::Frame() {
    for (unsigned i = 0; i < m_release.Count(); ++i) Free(m_release[i]);
    m_release.SetCount(0);
    DdiBuffer* next;
    for (DdiBuffer* buffer = m_buffers.Head(); buffer; buffer = next) {
        next = m_buffers.Next(buffer);
        if (m_frame - buffer->lastUse > DDI_BUFFER_IDLE_FRAMES) {
            DestroyBuffer(buffer);
        } else if (buffer->dynamic) {
            buffer->next = buffer->inUse = 0;
        } else if (buffer->next > (uint64_t)buffer->size * 3 / 4 && buffer->inUse < buffer->size / 4) {
            // Why: moving live data would need a copy through the interface; orphans are rebuilt by their
            // owners at their next draw instead.
            while (DdiBufferAlloc* alloc = buffer->allocs.Head()) {
                alloc->buffer = nullptr;
                buffer->allocs.Unlink(alloc);
            }
            buffer->next = buffer->inUse = 0;
            m_hooks.compacted(m_owner, buffer);
        }
    }
    if (++m_frame == 0) m_frame = 1;
}

void CDdiBufferAllocator::GetRange(const DdiBufferAlloc* alloc, uint32_t* first, uint32_t* count) {
    ASSERT(alloc->guardValue == BUFFER_GUARD_VALUE);
    ASSERT((alloc->offset % alloc->stride) == 0);
    ASSERT((alloc->used % alloc->stride) == 0);
    *first = alloc->offset / alloc->stride;
    *count = alloc->used / alloc->stride;
}

DdiGeosetEntry* CDdiBufferAllocator::Geoset(uint32_t id) {
    const unsigned count = m_geosets.Count();
    if (id >= count) {
        m_geosets.SetCount(id + 1);
        memset(m_geosets.Ptr() + count, 0, (id + 1 - count) * sizeof(DdiGeosetEntry));
    }
    return &m_geosets[id];
}

DdiGeosetEntry* CDdiBufferAllocator::FindGeoset(uint32_t id) const {
    return id < m_geosets.Count() ? (DdiGeosetEntry*)&m_geosets[id] : nullptr;
}

unsigned CDdiBufferAllocator::BufferCount() const {
    unsigned count = 0;
    for (const DdiBuffer* buffer = m_buffers.Head(); buffer; buffer = m_buffers.Next(buffer)) ++count;
    return count;
}

// ---- Formats and the depth sort ---------------------------------------------------------------------------

uint32_t DdiGeosetDestFvf(uint32_t sourceFvf, uint32_t stateFlags) {
    constexpr uint32_t DIRECTIONS = GR_FVF_NORMAL | GR_FVF_TANGENT | GR_FVF_BITANGENT;
    uint32_t dest = sourceFvf;
    // Why: a tangent frame already carries the normal, and a format with both cannot be described to the
    // graphics interface.
    if (!(sourceFvf & GR_FVF_TANGENT_FRAME)) {
        if ((stateFlags & DDI_SHADER_NORMAL_UNLESS_COLOUR) && !(sourceFvf & GR_FVF_DIFFUSE))
            dest |= GR_FVF_NORMAL;
        if (stateFlags & DDI_SHADER_NORMAL) dest |= GR_FVF_NORMAL;
        if (stateFlags & DDI_SHADER_TANGENT_FRAME) dest = (dest & ~DIRECTIONS) | GR_FVF_TANGENT_FRAME;
    }
    return dest;
}

uint32_t DdiGeosetLargestGroup(const void* vertices, uint32_t fvf, uint32_t count) {
    if (!(fvf & GR_FVF_GROUP)) return 0;
    const unsigned stride = GrFvfGetVertexSize(fvf);
    const uint8_t* group = (const uint8_t*)vertices + ((fvf & GR_FVF_POSITION) ? 12 : 0);
    uint32_t largest = 0;
    for (uint32_t i = 0; i < count; ++i, group += stride) largest = std::max<uint32_t>(largest, *group);
    return largest;
}

namespace {

// One triangle in the sort: its key mapped to an integer that orders as the float does, descending, and
// its three indices packed so that a plain comparison orders them ascending.
struct SortTriangle {
    uint32_t key;
    uint64_t triple;
};

// Why: a NaN depth would break the strict ordering std::sort relies on; the integer form orders every bit
// pattern, NaNs included, and +0 and -0 are made one value first.
uint32_t DescendingKey(float depth) {
    depth += 0.0f;
    uint32_t bits;
    memcpy(&bits, &depth, sizeof(bits));
    const uint32_t ascending = (bits & 0x80000000u) ? ~bits : bits | 0x80000000u;
    return ~ascending;
}

float TriangleKey(float a, float b, float c, uint32_t sortFlag) {
    if (sortFlag & DDI_SORT_NEAREST) return std::min(a, std::min(b, c));
    if (sortFlag & DDI_SORT_CENTRE) return a + b + c;
    if (sortFlag & DDI_SORT_FARTHEST) return std::max(a, std::max(b, c));
    ASSERT_TEXT("func");
}

TArray<SortTriangle> s_sortScratch;
// Shared by every context; they only grow.
TArray<uint16_t> s_sortIndices;
TArray<float> s_sortDepths;

} // namespace

void DdiSortTriangles(uint16_t* indices, uint32_t indexCount, const float* depths, uint32_t sortFlag) {
    if (indexCount < 6) return;
    const uint32_t triangles = indexCount / 3;
    if (s_sortScratch.Count() < triangles) s_sortScratch.SetCount(triangles);
    SortTriangle* sort = s_sortScratch.Ptr();
    for (uint32_t t = 0; t < triangles; ++t) {
        const uint16_t* i = indices + 3 * t;
        sort[t].key = DescendingKey(TriangleKey(depths[i[0]], depths[i[1]], depths[i[2]], sortFlag));
        sort[t].triple = (uint64_t)i[0] << 32 | (uint64_t)i[1] << 16 | i[2];
    }
    std::sort(sort, sort + triangles, [](const SortTriangle& a, const SortTriangle& b) {
        return a.key != b.key ? a.key < b.key : a.triple < b.triple;
    });
    for (uint32_t t = 0; t < triangles; ++t) {
        uint16_t* i = indices + 3 * t;
        i[0] = (uint16_t)(sort[t].triple >> 32);
        i[1] = (uint16_t)(sort[t].triple >> 16);
        i[2] = (uint16_t)sort[t].triple;
    }
}

// ---- The builders ---------------------------------------------------------------------------------------

namespace {

// bytes from source into a new allocation of the allocator; null when it cannot be made or written.
DdiBufferAlloc* Fill(CDdiBufferAllocator* allocator, DdiBufferAlloc* alloc, const void* source) {
    if (!alloc) return nullptr;
    void* dest = allocator->Open(alloc);
    if (!dest) {
        allocator->Release(alloc);
        return nullptr;
    }
    memcpy(dest, source, alloc->used);
    allocator->Close(alloc);
    return alloc;
}

// The geoset's vertices converted for the shader; true when stored in the entry.
bool BuildVertices(CDdiBufferAllocator* allocator, const DdiServiceTable& services, uint32_t blendLimit,
                   uint32_t stateFlags, const DdiCmdBatchDraw& item, uint32_t vertexCount,
                   DdiGeosetEntry* entry, DdiDrawBuffers* out) {
    uint32_t sourceCount = 0, sourceFvf = 0;
    const void* source = nullptr;
    services.geosetGetVertices(item.geometryId, &sourceCount, &source, &sourceFvf);
    uint32_t destFvf = DdiGeosetDestFvf(sourceFvf, stateFlags);
    const float* matrices = nullptr;
    bool dynamicVertices = false;
    // Why: the largest group of all vertices decides, not the last vertex's: a larger group earlier would
    // index bones past what the hardware holds.
    if ((destFvf & GR_FVF_GROUP) && DdiGeosetLargestGroup(source, sourceFvf, sourceCount) >= blendLimit) {
        destFvf &= ~(uint32_t)GR_FVF_GROUP;
        dynamicVertices = true;
        services.modelGetMatrix(item.modelId, item.submodel, &matrices);
    }
    if ((sourceFvf & GR_FVF_GROUP) && !(destFvf & GR_FVF_GROUP)) ASSERT(dynamicVertices);
    const uint32_t count = dynamicVertices ? vertexCount : sourceCount;
    ASSERT(count <= sourceCount);
    DdiBufferAlloc* vertex = allocator->Allocate(true, GrFvfGetVertexSize(destFvf), count, dynamicVertices);
    if (!vertex) return false;
    vertex->fvf = allocator->Format(destFvf);
    void* dest = allocator->Open(vertex);
    if (!dest) {
        allocator->Release(vertex);
        return false;
    }
    services.fvfConvert(dest, destFvf, source, sourceFvf, count, matrices);
    allocator->Close(vertex);
    out->vertex = vertex;
    out->format = vertex->fvf;
    out->dynamicVertices = dynamicVertices;
    if (dynamicVertices) return false;
    ASSERT(!entry->vertex);
    entry->vertex = vertex;
    entry->format = vertex->fvf;
    entry->dynamicVertices = 0;
    return true;
}

// One depth per vertex of the geoset for the item's camera, in the shared scratch array.
const float* Depths(const DdiServiceTable& services, const DdiCmdBatchDraw& item) {
    uint32_t count = 0, fvf = 0;
    const void* vertices = nullptr;
    services.geosetGetVertices(item.geometryId, &count, &vertices, &fvf);
    // One row per blend group; a group is one byte.
    static float s_rows[256 * 4];
    services.cameraGetModelTransforms(item.cameraId, item.modelId, item.submodel, s_rows);
    if (s_sortDepths.Count() < count) s_sortDepths.SetCount(count);
    services.fvfTransformPositions(s_sortDepths.Ptr(), vertices, fvf, count, s_rows);
    return s_sortDepths.Ptr();
}

// The geoset's indices, depth sorted when the item asks; true when stored in the entry.
bool BuildIndices(CDdiBufferAllocator* allocator, const DdiServiceTable& services,
                  const DdiCmdBatchDraw& item, uint32_t indexCount, const uint16_t* indices,
                  uint32_t vertexCount, DdiGeosetEntry* entry, DdiDrawBuffers* out) {
    if (!indexCount) return false;
    const uint32_t sortFlag = item.materialFlags & DDI_SORT_MASK;
    if (sortFlag) {
        if (s_sortIndices.Count() < indexCount) s_sortIndices.SetCount(indexCount);
        memcpy(s_sortIndices.Ptr(), indices, indexCount * sizeof(uint16_t));
        DdiSortTriangles(s_sortIndices.Ptr(), indexCount, Depths(services, item), sortFlag);
        indices = s_sortIndices.Ptr();
    }
    DdiBufferAlloc* index =
        Fill(allocator, allocator->Allocate(false, 2, indexCount, sortFlag != 0), indices);
    out->index = index;
    if (!index || sortFlag) return false;
    ASSERT(!entry->index);
    ASSERT(index->fvf == 0);
    entry->index = index;
    entry->indexVertexCount = vertexCount;
    return true;
}

} // namespace

void DdiBufferBuildGeoset(CDdiBufferAllocator* allocator, const DdiServiceTable& services,
                          uint32_t contextIndex, uint32_t blendLimit, uint32_t stateFlags,
                          const DdiCmdBatchDraw& item, DdiDrawBuffers* out) {
    *out = {};
    DdiGeosetEntry* entry = allocator->Geoset(item.geometryId);
    if (DdiBufferAlloc* vbAlloc = entry->vertex) {
        ASSERT(vbAlloc->guardValue == BUFFER_GUARD_VALUE);
        ASSERT(vbAlloc->fvf != 0);
        if (vbAlloc->buffer) {
            out->vertex = vbAlloc;
            out->format = entry->format;
            out->dynamicVertices = entry->dynamicVertices;
        } else {
            entry->vertex = nullptr;
            allocator->Release(vbAlloc);
        }
    }
    if (DdiBufferAlloc* ibAlloc = entry->index) {
        ASSERT(ibAlloc->guardValue == BUFFER_GUARD_VALUE);
        ASSERT(ibAlloc->fvf == 0);
        if (ibAlloc->buffer && !(item.materialFlags & DDI_SORT_MASK)) {
            out->index = ibAlloc;
            out->vertexCount = entry->indexVertexCount;
        } else {
            entry->index = nullptr;
            allocator->Release(ibAlloc);
        }
    }
    if (!entry->vertex || !entry->index) {
        uint32_t indexCount = 0, vertexCount = 0;
        const uint16_t* indices = nullptr;
        services.geosetGetIndices(item.geometryId, &indexCount, &indices, &vertexCount);
        out->vertexCount = vertexCount;
        bool stored = false;
        if (!entry->vertex)
            stored |=
                BuildVertices(allocator, services, blendLimit, stateFlags, item, vertexCount, entry, out);
        if (!entry->index)
            stored |= BuildIndices(allocator, services, item, indexCount, indices, vertexCount, entry, out);
        if (stored) services.idMarkCreated(contextIndex, DDI_GEOSET, item.geometryId);
    }
    if (out->vertex)
        services.perfAddCounter(out->dynamicVertices ? GR_COUNTER_VERTICES_SOFTWARE_TRANSFORM
                                                     : GR_COUNTER_VERTICES_HARDWARE_TRANSFORM,
                                out->vertex->used / out->vertex->stride);
}

void DdiBufferBuildDynaset(CDdiBufferAllocator* allocator, const DdiServiceTable& services,
                           const DdiCmdBatchDraw& item, DdiDrawBuffers* out) {
    *out = {};
    const uint32_t fvf = services.dynasetGetFvf(item.geometryId);
    ASSERT(fvf);
    out->vertexCount = services.dynasetGetVertexCount(item.geometryId);
    out->format = allocator->Format(fvf);
    DdiBufferAlloc* vertex = allocator->Allocate(true, GrFvfGetVertexSize(fvf), out->vertexCount, true);
    void* vertices = nullptr;
    if (vertex) {
        vertex->fvf = out->format;
        vertices = allocator->Open(vertex);
    }
    const float* matrices = nullptr;
    services.modelGetMatrix(item.modelId, item.submodel, &matrices);
    const uint32_t indexCount = services.dynasetGetIndexCount(item.geometryId);
    DdiBufferAlloc* index = indexCount ? allocator->Allocate(false, 2, indexCount, true) : nullptr;
    uint16_t* indices = index ? (uint16_t*)allocator->Open(index) : nullptr;
    const bool written = vertices && (!indexCount || indices);
    if (written)
        services.dynasetOutput(out->vertexCount, vertices, fvf, indexCount, indices, item.geometryId,
                               item.cameraId, matrices, &out->outputWord, item.materialFlags);
    if (indices) allocator->Close(index);
    if (vertices) allocator->Close(vertex);
    // Why: an item whose output could not be written draws nothing rather than stale bytes.
    if (written) {
        out->vertex = vertex;
        out->index = index;
    }
}

void DdiBufferReleaseGeoset(CDdiBufferAllocator* allocator, uint32_t geosetId) {
    DdiGeosetEntry* entry = allocator ? allocator->FindGeoset(geosetId) : nullptr;
    if (!entry) return;
    if (entry->index) allocator->Release(entry->index);
    if (entry->vertex) allocator->Release(entry->vertex);
    entry->index = entry->vertex = nullptr;
}
