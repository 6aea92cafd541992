// Dx9Buffer.cpp: the shared buffer allocator on Direct3D 9 buffers (created with fallbacks, written through
// locks with discard and no-overwrite hints), the stream and index selection of a draw, and the geoset and
// dynaset builders for this back end.
#include "Base/Rtl/Log.h"
#include "Engine/Gr/Dx9/Dx9Local.h"

using namespace IDx9;

namespace {

// The allocator keeps the Direct3D object as an untyped pointer, and this cast is the way back to
// it. One type serves vertex and index buffers alike, so buffer->vertex has to say which kind it
// is.
CPlatD3d9Buffer* Object(const DdiBuffer* buffer) {
    return (CPlatD3d9Buffer*)buffer->object;
}

// Makes the Direct3D object for one shared buffer in up to three attempts: the default pool, the
// default pool again after an eviction, then system memory. buffer->object is written on success
// alone; on false the caller must not use it.
bool CreateBuffer(void* owner, DdiBuffer* buffer) {
    CContext* context = (CContext*)owner;
    // The software-processing bit follows the mode the device was created in, because such a
    // device needs vertex buffers made for it.
    const uint32_t usage = PLAT_D3DUSAGE_DYNAMIC | PLAT_D3DUSAGE_WRITEONLY |
                           (context->softwareVertexProcessing ? PLAT_D3DUSAGE_SOFTWAREPROCESSING : 0);
    int32_t result = PLAT_E_FAIL;
    for (unsigned attempt = 0; attempt < 3; ++attempt) {
        // Evicting the managed resources frees video memory, which gives the second attempt in the
        // same pool a chance the first did not have.
        if (attempt == 1) context->device->EvictManagedResources();
        const uint32_t pool = attempt < 2 ? PLAT_D3DPOOL_DEFAULT : PLAT_D3DPOOL_SYSTEMMEM;
        CPlatD3d9Buffer* made = nullptr;
        result = buffer->vertex ? context->device->CreateVertexBuffer(buffer->size, usage, 0, pool, &made)
                                : context->device->CreateIndexBuffer(buffer->size, usage, PLAT_D3DFMT_INDEX16,
                                                                     pool, &made);
        if (!PlatD3dFailed(result)) {
            buffer->object = made;
            return true;
        }
        // An internal driver error is not a shortage of memory, so the remaining pools are not
        // tried and the context is marked instead.
        if (result == PLAT_D3DERR_DRIVERINTERNALERROR) {
            IDxDeviceMarkFailed(context);
            break;
        }
    }
    if (result == PLAT_E_OUTOFMEMORY) MemOutOfMemory(__FILE__, __LINE__);
    LogMsg(LOG_ERROR,
           "IDxBufferAllocate: a %u-byte %s buffer could not be made (0x%08x); nothing drawn from it",
           buffer->size, buffer->vertex ? "vertex" : "index", (unsigned)result);
    return false;
}

void DestroyBuffer(void*, DdiBuffer* buffer) {
    Object(buffer)->Release();
}

// Why: the discard tells the driver the old contents may go, so the emptied buffer costs no stall.
void CompactedBuffer(void*, DdiBuffer* buffer) {
    // An offset and size of 0 lock the entire buffer. The pointer is not used, since the lock is
    // made for its discard flag.
    void* data = nullptr;
    if (!PlatD3dFailed(Object(buffer)->Lock(0, 0, &data, PLAT_D3DLOCK_DISCARD))) Object(buffer)->Unlock();
}

void* OpenAlloc(void* owner, DdiBufferAlloc* alloc) {
    return IDxBufferLock((CContext*)owner, alloc);
}

void CloseAlloc(void*, DdiBufferAlloc* alloc) {
    IDxBufferUnlock(alloc);
}

constexpr CDdiBufferHooks s_hooks = {CreateBuffer, DestroyBuffer, CompactedBuffer,
                                     OpenAlloc,    CloseAlloc,    IDxFvfFromGr};

// Makes the allocator on first use, so a context that draws nothing has none. It is built by
// placement new in MEM_ALLOC memory, and IDxBufferDestroyAll must therefore run the destructor by
// hand before MemFree.
CDdiBufferAllocator* Allocator(CContext* context) {
    if (!context->bufferAllocator)
        context->bufferAllocator =
            new (MEM_ALLOC(sizeof(CDdiBufferAllocator))) CDdiBufferAllocator(s_hooks, context);
    return context->bufferAllocator;
}

} // namespace

DxBufferAlloc* IDx9::IDxBufferAllocate(CContext* context, bool isVertex, uint32_t stride, uint32_t count,
                                       bool dynamic) {
    return Allocator(context)->Allocate(isVertex, stride, count, dynamic);
}

// Locks just the bytes of this allocation and returns where to write them, or null after a logged
// failure. The allocator must exist already, as its frame counter is read without a check. Each
// successful lock needs one IDxBufferUnlock.
void* IDx9::IDxBufferLock(CContext* context, DxBufferAlloc* alloc) {
    DdiBuffer* buffer = alloc->buffer;
    ASSERT(buffer);
    const uint32_t frame = context->bufferAllocator->FrameCounter();
    uint32_t flags = 0;
    // The first write to a dynamic buffer in a frame discards its old contents; later writes
    // promise not to touch data in use. With lastWrite 6 in frame 7 the lock discards, and the
    // next one in frame 7 does not, since a second discard would lose what the first write put
    // there. Static buffers get the no-overwrite hint throughout.
    if (!(context->info.compatFlags & COMPAT_NO_LOCK_HINTS))
        flags =
            PLAT_D3DLOCK_NOSYSLOCK |
            (buffer->dynamic && buffer->lastWrite != frame ? PLAT_D3DLOCK_DISCARD : PLAT_D3DLOCK_NOOVERWRITE);
    void* data = nullptr;
    const int32_t result = Object(buffer)->Lock(alloc->offset, alloc->used, &data, flags);
    if (PlatD3dFailed(result)) {
        if (result == PLAT_D3DERR_DRIVERINTERNALERROR) IDxDeviceMarkFailed(context);
        LogMsg(LOG_ERROR, "IDxBufferLock: the lock failed (0x%08x); the item goes without this data",
               (unsigned)result);
        return nullptr;
    }
    // Set after the lock has succeeded, so that a failed first lock leaves the discard to the next
    // attempt of the frame.
    buffer->lastWrite = frame;
    return data;
}

void IDx9::IDxBufferUnlock(DxBufferAlloc* alloc) {
    Object(alloc->buffer)->Unlock();
}

void IDx9::IDxBufferTouch(CContext* context, DxBufferAlloc* alloc) {
    context->bufferAllocator->Touch(alloc);
}

void IDx9::IDxBufferRelease(CContext* context, DxBufferAlloc* alloc) {
    context->bufferAllocator->Release(alloc);
}

void IDx9::IDxBufferFrame(CContext* context) {
    if (context->bufferAllocator) context->bufferAllocator->Frame();
}

// Safe to repeat, because the pointer is cleared and the next allocation makes a new allocator.
// Allocations handed out by the old one must not be used afterwards.
void IDx9::IDxBufferDestroyAll(CContext* context) {
    if (!context->bufferAllocator) return;
    context->bufferAllocator->~CDdiBufferAllocator();
    MemFree(context->bufferAllocator);
    context->bufferAllocator = nullptr;
}

void IDx9::IDxBufferGetRange(const DxBufferAlloc* alloc, uint32_t* first, uint32_t* count) {
    CDdiBufferAllocator::GetRange(alloc, first, count);
}

uint32_t IDx9::IDxBufferGetFvf(const DxBufferAlloc* alloc) {
    return alloc->fvf;
}

void IDx9::IDxBufferSetIndices(CContext* context, DrawSelection* selection, DxBufferAlloc* indexAlloc) {
    ASSERT(indexAlloc->guardValue == BUFFER_GUARD_VALUE);
    ASSERT(context->bufferAllocator);
    CPlatD3d9Buffer* indexBuffer = indexAlloc->buffer ? Object(indexAlloc->buffer) : nullptr;
    ASSERT(indexBuffer);
    // The touch comes before the early return, so a draw that finds its buffer already bound still
    // counts as a use.
    IDxBufferTouch(context, indexAlloc);
    if (indexBuffer == selection->indexBuffer) return;
    IDX_CHECK(context->device->SetIndices(indexBuffer));
    selection->indexBuffer = indexBuffer;
}

// Binds the buffer that holds the allocation to stream 0, from byte 0. The allocation's own offset
// is not part of the binding, so allocations of equal stride in one buffer share it without a new
// device call.
void IDx9::IDxBufferSetStream(CContext* context, DrawSelection* selection, DxBufferAlloc* alloc) {
    ASSERT(alloc->guardValue == BUFFER_GUARD_VALUE);
    ASSERT(context->bufferAllocator);
    DdiBuffer* vertexBuffer = alloc->buffer;
    ASSERT(vertexBuffer);
    ASSERT(vertexBuffer->vertex);
    ASSERT(alloc->fvf);
    IDxBufferTouch(context, alloc);
    // The stride is compared as well, since one buffer bound with another stride would be read at
    // the wrong vertex positions.
    if (Object(vertexBuffer) == selection->vertexBuffer && alloc->stride == selection->stride) return;
    IDX_CHECK(context->device->SetStreamSource(0, Object(vertexBuffer), 0, alloc->stride));
    selection->vertexBuffer = Object(vertexBuffer);
    selection->stride = alloc->stride;
}

void IDx9::IDxBufferBuildDynaset(CContext* context, const DdiCmdBatchDraw& item, DdiDrawBuffers* out) {
    DdiBufferBuildDynaset(Allocator(context), g_services, item, out);
}

void IDx9::IDxBufferBuildGeoset(CContext* context, uint32_t stateFlags, const DdiCmdBatchDraw& item,
                                DdiDrawBuffers* out) {
    // Why: some adapters skin wrongly in hardware; their compatibility rules send every group to the CPU.
    const uint32_t blendLimit =
        (context->info.compatFlags & COMPAT_CPU_SKINNING) ? 0 : context->skinningMatrices;
    DdiBufferBuildGeoset(Allocator(context), g_services, context->contextIndex, blendLimit, stateFlags, item,
                         out);
}

void IDx9::IDxBufferReleaseGeoset(CContext* context, uint32_t geosetId) {
    DdiBufferReleaseGeoset(context->bufferAllocator, geosetId);
}
