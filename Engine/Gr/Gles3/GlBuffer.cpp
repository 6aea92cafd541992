// GlBuffer.cpp: the shared buffer allocator on GL ES 3 buffers (each with a CPU copy that writers fill and
// glBufferSubData uploads), the vertex array objects of geosets and dynasets, and the builders for this
// back end.
#include "Base/Rtl/Log.h"
#include "Engine/Gr/Gles3/Gles3Local.h"

#include <cstring>

using namespace IGles3;

namespace {

GLenum Target(const DdiBuffer* buffer) {
    return buffer->vertex ? GL_ARRAY_BUFFER : GL_ELEMENT_ARRAY_BUFFER;
}

// Makes array the bound vertex array object; an array a build was waiting to bind is no longer wanted.
void BindArrayObject(CContext* context, GLuint array) {
    context->bufferPendingArray = 0;
    if (array == context->bufferActiveArray) return;
    g_glApi.glBindVertexArray(array);
    context->bufferActiveArray = array;
}

// Binds the array of the entry being built before its buffers are bound, written or given attributes.
void BindPendingArray(CContext* context) {
    if (context->bufferPendingArray) BindArrayObject(context, context->bufferPendingArray);
}

bool CreateBuffer(void* owner, DdiBuffer* buffer) {
    CContext* context = (CContext*)owner;
    BindPendingArray(context);
    ASSERT(context->bufferActiveArray);
    buffer->memory = (uint8_t*)MEM_ALLOC(buffer->size);
    g_glApi.glGenBuffers(1, &buffer->name);
    g_glApi.glBindBuffer(Target(buffer), buffer->name);
    g_glApi.glBufferData(Target(buffer), buffer->size, nullptr,
                         buffer->dynamic ? GL_DYNAMIC_DRAW : GL_STATIC_DRAW);
    const GLenum result = g_glApi.glGetError();
    if (result == GL_NO_ERROR) return true;
    g_glApi.glDeleteBuffers(1, &buffer->name);
    if (result == GL_OUT_OF_MEMORY) MemOutOfMemory(__FILE__, __LINE__);
    AssertFail("result != GL_NO_ERROR", __FILE__, __LINE__);
}

// Forgets the shared arrays of the vertex buffer named buffer (0: all of them), deleting them when current.
void DeleteSharedArrays(CContext* context, GLuint buffer, bool current) {
    TArray<GlSharedArray>& shared = context->sharedArrays;
    for (unsigned i = shared.Count(); i-- > 0;) {
        if (buffer && shared[i].buffer != buffer) continue;
        if (current) g_glApi.glDeleteVertexArrays(1, &shared[i].array);
        if (shared[i].array == context->bufferActiveArray) context->bufferActiveArray = 0;
        shared[i] = shared[shared.Count() - 1];
        shared.Trim(shared.Count() - 1);
    }
}

void DestroyBuffer(void* owner, DdiBuffer* buffer) {
    CContext* context = (CContext*)owner;
    // Why: without a current context the names died with it; there is nothing to delete.
    const bool current = context->devSurface != EGL_NO_SURFACE;
    // Why: a later buffer may be given the same name; an array left behind would draw from the wrong one.
    if (buffer->vertex) DeleteSharedArrays(context, buffer->name, current);
    if (current) g_glApi.glDeleteBuffers(1, &buffer->name);
    MemFree(buffer->memory);
}

void CompactedBuffer(void*, DdiBuffer* buffer) {
    MemFree(buffer->memory);
    buffer->memory = nullptr;
}

void* OpenAlloc(void* owner, DdiBufferAlloc* alloc) {
    BindPendingArray((CContext*)owner);
    return IGlBufferWrite((CContext*)owner, alloc);
}

void CloseAlloc(void* owner, DdiBufferAlloc* alloc) {
    BindPendingArray((CContext*)owner);
    IGlBufferUpload((CContext*)owner, alloc);
}

uint32_t SameFormat(uint32_t grFvf) {
    return grFvf;
}

constexpr CDdiBufferHooks s_hooks = {CreateBuffer, DestroyBuffer, CompactedBuffer,
                                     OpenAlloc,    CloseAlloc,    SameFormat};

CDdiBufferAllocator* Allocator(CContext* context) {
    if (!context->bufferAllocator)
        context->bufferAllocator =
            new (MEM_ALLOC(sizeof(CDdiBufferAllocator))) CDdiBufferAllocator(s_hooks, context);
    return context->bufferAllocator;
}

// The entry of id in table, grown to hold it, with its vertex array object made; the object is bound when the
// build first binds, writes or uploads a buffer.
// Why not at once: a build that finds its geoset cached touches no buffer, and a bind of each item's array
// with no draw between costs the driver time on every item of every batch.
GlArrayEntry* PrepareArray(CContext* context, TArray<GlArrayEntry>& table, uint32_t id) {
    const unsigned count = table.Count();
    if (id >= count) {
        table.SetCount(id + 1);
        memset(table.Ptr() + count, 0, (id + 1 - count) * sizeof(GlArrayEntry));
    }
    GlArrayEntry* entry = &table[id];
    if (!entry->array) g_glApi.glGenVertexArrays(1, &entry->array);
    context->bufferPendingArray = entry->array;
    return entry;
}

void DeleteArrays(TArray<GlArrayEntry>& table, bool current) {
    for (unsigned i = 0; i < table.Count() && current; ++i) {
        if (table[i].array) g_glApi.glDeleteVertexArrays(1, &table[i].array);
        if (table[i].wireIndices) g_glApi.glDeleteBuffers(1, &table[i].wireIndices);
    }
    table.Clear();
}

} // namespace

GlBufferAlloc* IGles3::IGlBufferAllocate(CContext* context, bool isVertex, uint32_t stride, uint32_t count,
                                         bool dynamic) {
    BindPendingArray(context);
    GlBufferAlloc* alloc = Allocator(context)->Allocate(isVertex, stride, count, dynamic);
    if (alloc) g_glApi.glBindBuffer(Target(alloc->buffer), alloc->buffer->name);
    return alloc;
}

void* IGles3::IGlBufferWrite(CContext* context, GlBufferAlloc* alloc) {
    DdiBuffer* buffer = alloc->buffer;
    ASSERT(buffer);
    if (!buffer->memory) buffer->memory = (uint8_t*)MEM_ALLOC(buffer->size);
    buffer->lastWrite = context->bufferAllocator->FrameCounter();
    g_glApi.glBindBuffer(Target(buffer), buffer->name);
    if (alloc->fvf) IGlFvfBind(context, alloc->fvf, alloc->offset);
    return buffer->memory + alloc->offset;
}

void IGles3::IGlBufferUpload(CContext*, GlBufferAlloc* alloc) {
    DdiBuffer* buffer = alloc->buffer;
    ASSERT(buffer->memory);
    g_glApi.glBindBuffer(Target(buffer), buffer->name);
    g_glApi.glBufferSubData(Target(buffer), alloc->offset, alloc->used, buffer->memory + alloc->offset);
    // Why: a dedicated static buffer is never written again, so its copy would only take memory.
    if (!buffer->dynamic && alloc->offset == 0 && alloc->size == buffer->size) {
        MemFree(buffer->memory);
        buffer->memory = nullptr;
    }
}

void IGles3::IGlBufferTouch(CContext* context, GlBufferAlloc* alloc) {
    context->bufferAllocator->Touch(alloc);
}

void IGles3::IGlBufferRelease(CContext* context, GlBufferAlloc* alloc) {
    context->bufferAllocator->Release(alloc);
}

void IGles3::IGlBufferFrame(CContext* context) {
    if (context->bufferAllocator) context->bufferAllocator->Frame();
}

void IGles3::IGlBufferDestroyAll(CContext* context) {
    if (context->bufferAllocator) {
        context->bufferAllocator->~CDdiBufferAllocator();
        MemFree(context->bufferAllocator);
        context->bufferAllocator = nullptr;
    }
    const bool current = context->devSurface != EGL_NO_SURFACE;
    DeleteSharedArrays(context, 0, current);
    DeleteArrays(context->geosetArrays, current);
    DeleteArrays(context->dynasetArrays, current);
    context->bufferActiveArray = context->bufferPendingArray = 0;
}

void IGles3::IGlBufferGetRange(const GlBufferAlloc* alloc, uint32_t* first, uint32_t* count) {
    CDdiBufferAllocator::GetRange(alloc, first, count);
}

void IGles3::IGlBufferBind(CContext* context, const DdiCmdBatchDraw& item, GlBufferAlloc* vertexAlloc,
                           GlBufferAlloc* indexAlloc) {
    TArray<GlArrayEntry>& table =
        item.type == DDI_CMD_BATCH_DRAW_DYNAMIC ? context->dynasetArrays : context->geosetArrays;
    ASSERT(item.geometryId < table.Count());
    GlArrayEntry* array = &table[item.geometryId];
    ASSERT(array->array);
    ASSERT(vertexAlloc->guardValue == BUFFER_GUARD_VALUE);
    if (indexAlloc) ASSERT(indexAlloc->guardValue == BUFFER_GUARD_VALUE);
    IGlBufferTouch(context, vertexAlloc);
    if (indexAlloc) IGlBufferTouch(context, indexAlloc);
    BindArrayObject(context, array->array);
    if (vertexAlloc != array->vertex && vertexAlloc->buffer) {
        g_glApi.glBindBuffer(GL_ARRAY_BUFFER, vertexAlloc->buffer->name);
        IGlFvfBind(context, vertexAlloc->fvf, vertexAlloc->offset);
        array->vertex = vertexAlloc;
    }
    if (indexAlloc && indexAlloc != array->index && indexAlloc->buffer) {
        g_glApi.glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indexAlloc->buffer->name);
        array->index = indexAlloc;
    }
}

uint32_t IGles3::IGlBufferBindShared(CContext* context, GlBufferAlloc* vertexAlloc) {
    ASSERT(vertexAlloc->guardValue == BUFFER_GUARD_VALUE);
    ASSERT(vertexAlloc->buffer && vertexAlloc->buffer->vertex);
    IGlBufferTouch(context, vertexAlloc);
    const GLuint buffer = vertexAlloc->buffer->name;
    TArray<GlSharedArray>& shared = context->sharedArrays;
    unsigned i = 0;
    while (i < shared.Count() && (shared[i].buffer != buffer || shared[i].fvf != vertexAlloc->fvf)) ++i;
    if (i == shared.Count()) {
        GlSharedArray made = {buffer, vertexAlloc->fvf, 0};
        g_glApi.glGenVertexArrays(1, &made.array);
        BindArrayObject(context, made.array);
        g_glApi.glBindBuffer(GL_ARRAY_BUFFER, buffer);
        IGlFvfBind(context, made.fvf, 0);
        shared.Add(made);
    }
    BindArrayObject(context, shared[i].array);
    uint32_t first = 0, count = 0;
    IGlBufferGetRange(vertexAlloc, &first, &count);
    return first;
}

void IGles3::IGlBufferBuildDynaset(CContext* context, const DdiCmdBatchDraw& item, DdiDrawBuffers* out) {
    CDdiBufferAllocator* allocator = Allocator(context);
    GlArrayEntry* array = PrepareArray(context, context->dynasetArrays, item.geometryId);
    DdiBufferBuildDynaset(allocator, g_services, item, out);
    // Filling bound them in the array object.
    if (out->vertex) array->vertex = out->vertex;
    if (out->index) array->index = out->index;
}

void IGles3::IGlBufferBuildGeoset(CContext* context, uint32_t stateFlags, const DdiCmdBatchDraw& item,
                                  DdiDrawBuffers* out) {
    CDdiBufferAllocator* allocator = Allocator(context);
    GlArrayEntry* array = PrepareArray(context, context->geosetArrays, item.geometryId);
    const DdiGeosetEntry cached = *allocator->Geoset(item.geometryId);
    DdiBufferBuildGeoset(allocator, g_services, context->contextIndex, BLEND_GROUP_LIMIT, stateFlags, item,
                         out);
    // Only what was written now was bound by the filling; cached allocations are bound by IGlBufferBind.
    if (out->vertex && out->vertex != cached.vertex) array->vertex = out->vertex;
    if (out->index && out->index != cached.index) {
        array->index = out->index;
        array->wireCount = 0; // new triangles: the line list is made again
    }
}

void IGles3::IGlBufferReleaseGeoset(CContext* context, uint32_t geosetId) {
    DdiBufferReleaseGeoset(context->bufferAllocator, geosetId);
}
