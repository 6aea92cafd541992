// DdiBuffer.h: the vertex and index buffer allocator both back ends share. Small requests are placed in
// shared 256 KB buffers, large ones get a buffer of their own; static allocations live until given back,
// dynamic ones until the next per-frame upkeep, which also ages out idle buffers and empties fragmented
// ones (their allocations become orphans that their owners rebuild). What a buffer is to the graphics
// interface (creating, destroying, writing) is the back end's, through CDdiBufferHooks. On top of it, the
// geoset and dynaset builders and the triangle depth sort. The thread the back end is bound to.
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Rtl/List.h"
#include "Base/Rtl/Pool.h"
#include "Engine/Gr/GrDdi.h"

#include <cstdint>

constexpr uint32_t BUFFER_GUARD_VALUE = 0xBFFBB0F0;
constexpr uint32_t BUFFER_FREED_VALUE = 0xDEADBEEF;
constexpr uint32_t DDI_BUFFER_CLASS_SIZE = 262144;
// Requests of at least two thirds of a shared buffer get a buffer of their own.
constexpr uint32_t DDI_BUFFER_DEDICATED_BYTES = DDI_BUFFER_CLASS_SIZE * 2 / 3;
// A buffer no draw has used for more frames than this is destroyed.
constexpr uint32_t DDI_BUFFER_IDLE_FRAMES = 600;

struct DdiBuffer;

// One allocation: stride-aligned bytes in a buffer, or an orphan (no buffer) once its buffer was compacted
// or aged away.
struct DdiBufferAlloc {
    TLink<DdiBufferAlloc> bufferLink;
    DdiBuffer* buffer;
    uint32_t fvf; // vertices: the back end's format word (never 0); indices: 0
    uint32_t guardValue;
    uint32_t offset; // a multiple of stride
    uint32_t size;   // used plus the gap in front of offset
    uint32_t stride;
    uint32_t used;     // element count x stride
    uint32_t released; // on the release list: dynamic, or given back
};

struct DdiBuffer {
    void* object;     // the back end's buffer object (Direct3D 9), or null
    uint32_t name;    // the back end's buffer name (GL ES 3), or 0
    uint8_t* memory;  // a CPU copy of size bytes, for back ends that write through one; null when none
    uint32_t vertex;  // 1 vertex buffer, 0 index buffer
    uint32_t next;    // bytes handed out from the start
    uint32_t inUse;   // bytes reserved by live allocations
    uint32_t dynamic; // 0 or 1
    TLink<DdiBuffer> allocatorLink;
    TLink<DdiBuffer> classLink;
    uint32_t lastUse;   // frame of the last draw that used it; 0 when made
    uint32_t lastWrite; // frame of the last lock or write
    uint32_t size;
    LIST_DECLARE(DdiBufferAlloc, bufferLink) allocs;
};

// What a buffer is to the graphics interface. owner is the back end's context.
struct CDdiBufferHooks {
    // Makes the interface object of buffer (vertex, dynamic and size set); false when it cannot, with the
    // reason logged.
    bool (*create)(void* owner, DdiBuffer* buffer);
    void (*destroy)(void* owner, DdiBuffer* buffer);
    // After the upkeep orphaned every allocation of buffer to reuse it from the start.
    void (*compacted)(void* owner, DdiBuffer* buffer);
    // Where alloc's used bytes are written (alloc has a buffer), or null when the buffer cannot be written.
    void* (*open)(void* owner, DdiBufferAlloc* alloc);
    // Ends the write of open (which answered a pointer).
    void (*close)(void* owner, DdiBufferAlloc* alloc);
    // The format word stored in a vertex allocation for the core's GR_FVF flags.
    uint32_t (*format)(uint32_t grFvf);
};

// The cached buffers of one geoset id.
struct DdiGeosetEntry {
    DdiBufferAlloc* index;
    uint32_t indexVertexCount; // the vertex count the cached indices address
    DdiBufferAlloc* vertex;
    uint32_t format;          // what vertex->fvf holds
    uint32_t dynamicVertices; // the vertices are skinned on the CPU
};

class CDdiBufferAllocator {
public:
    CDdiBufferAllocator(const CDdiBufferHooks& hooks, void* owner);
    // Destroys every buffer and gives every allocation back: records still held by owners become invalid.
    ~CDdiBufferAllocator();
    CDdiBufferAllocator(const CDdiBufferAllocator&) = delete;
    CDdiBufferAllocator& operator=(const CDdiBufferAllocator&) = delete;

    // count elements of stride bytes (fvf 0 and offset 0 until the caller sets fvf); null when no buffer
    // could be made. A dynamic allocation is freed at the next upkeep.
    DdiBufferAlloc* Allocate(bool vertex, uint32_t stride, uint32_t count, bool dynamic);
    // A draw uses alloc: its buffer counts as used in this frame. Nothing for an orphan.
    void Touch(DdiBufferAlloc* alloc);
    // Gives alloc back; it is freed at the next upkeep.
    void Release(DdiBufferAlloc* alloc);
    // Once per presented frame: frees what was given back, destroys buffers idle for more than 600 frames,
    // resets dynamic buffers, empties fragmented static ones, and counts the frame (never 0).
    void Frame();
    uint32_t FrameCounter() const { return m_frame; }
    // Test seam: the frame counter from now on (not 0).
    void SetFrameCounter(uint32_t frame) { m_frame = frame; }
    // The first element and the element count of alloc.
    static void GetRange(const DdiBufferAlloc* alloc, uint32_t* first, uint32_t* count);

    // Where alloc's bytes are written (the hooks' open), or null; Close ends it.
    void* Open(DdiBufferAlloc* alloc) { return m_hooks.open(m_owner, alloc); }
    void Close(DdiBufferAlloc* alloc) { m_hooks.close(m_owner, alloc); }
    uint32_t Format(uint32_t grFvf) const { return m_hooks.format(grFvf); }

    // The geoset table, grown to hold id (new entries zeroed).
    DdiGeosetEntry* Geoset(uint32_t id);
    // The entry of id, or null beyond the table.
    DdiGeosetEntry* FindGeoset(uint32_t id) const;

    // Tests and the benchmark read these.
    const DdiBuffer* FirstBuffer() const { return m_buffers.Head(); }
    const DdiBuffer* NextBuffer(const DdiBuffer* buffer) const { return m_buffers.Next(buffer); }
    unsigned BufferCount() const;

private:
    DdiBuffer* MakeBuffer(bool vertex, uint32_t size, bool dynamic);
    void DestroyBuffer(DdiBuffer* buffer);
    void Free(DdiBufferAlloc* alloc);
    bool PlaceShared(DdiBufferAlloc* alloc, bool vertex, bool dynamic);

    typedef LIST_DECLARE(DdiBuffer, classLink) BufferClassList;
    CDdiBufferHooks m_hooks;
    void* m_owner;
    LIST_DECLARE(DdiBuffer, allocatorLink) m_buffers; // by last use, the latest at the tail
    BufferClassList m_shared[2][2];                   // by kind (0 index, 1 vertex) and dynamic flag
    BufferClassList m_dedicated[2];
    TArray<DdiBufferAlloc*> m_release; // freed at the next upkeep
    uint32_t m_frame = 1;
    TPool<DdiBufferAlloc> m_pool;
    TArray<DdiGeosetEntry> m_geosets;
};

// ---- Geosets and dynasets --------------------------------------------------------------------------------

// What a draw item needs from the buffers.
struct DdiDrawBuffers {
    uint32_t format;        // the vertex allocation's format word
    DdiBufferAlloc* vertex; // null when it could not be made or written
    DdiBufferAlloc* index;  // null without indices or when it could not be made or written
    uint32_t vertexCount;
    uint32_t dynamicVertices; // the vertices were skinned on the CPU for this draw
    uint32_t outputWord;      // what the dynaset's output handed back
};

// Item flags that ask for a depth sort by the nearest, the centre or the farthest vertex of a triangle.
constexpr uint32_t DDI_SORT_NEAREST = 0x20000, DDI_SORT_CENTRE = 0x40000, DDI_SORT_FARTHEST = 0x80000;
constexpr uint32_t DDI_SORT_MASK = 0xE0000;
// Shader flags that add a normal (unless the vertices carry colour), a normal, or a tangent frame.
constexpr uint32_t DDI_SHADER_NORMAL_UNLESS_COLOUR = 0x80000, DDI_SHADER_NORMAL = 0x100000;
constexpr uint32_t DDI_SHADER_TANGENT_FRAME = 0x200000;

// The vertices of a geoset for shader flags stateFlags: the source's GR_FVF flags with what the shader
// needs added (before any CPU skinning decision).
uint32_t DdiGeosetDestFvf(uint32_t sourceFvf, uint32_t stateFlags);
// The largest blend group (low byte of the group word) of count vertices of fvf; 0 without groups.
uint32_t DdiGeosetLargestGroup(const void* vertices, uint32_t fvf, uint32_t count);
// Sorts the triangles of indexCount indices in place by descending key (the smallest, sum or largest of
// their vertices' depths as sortFlag is DDI_SORT_NEAREST, _CENTRE or _FARTHEST; another asserts), equal
// keys by ascending index triple. Fewer than 6 indices are left as they are. Indices address depths.
void DdiSortTriangles(uint16_t* indices, uint32_t indexCount, const float* depths, uint32_t sortFlag);

// The dynaset of item written into dynamic allocations for this draw.
void DdiBufferBuildDynaset(CDdiBufferAllocator* allocator, const DdiServiceTable& services,
                           const DdiCmdBatchDraw& item, DdiDrawBuffers* out);
// The geoset of item, converted and cached once, or per draw when skinned on the CPU (a blend group at or
// above blendLimit) or depth sorted; counts its vertices as counter 14 or 15.
void DdiBufferBuildGeoset(CDdiBufferAllocator* allocator, const DdiServiceTable& services,
                          uint32_t contextIndex, uint32_t blendLimit, uint32_t stateFlags,
                          const DdiCmdBatchDraw& item, DdiDrawBuffers* out);
// Gives the cached buffers of geosetId back; an id never drawn is ignored.
void DdiBufferReleaseGeoset(CDdiBufferAllocator* allocator, uint32_t geosetId);
