// GrDeviceLocal.h: the graphics device behind GrDeviceCreate, with its three command queues, its frame
// bracket and its settings; shared by the device's source files, the id pools and the counters.
#pragma once

#include "Base/Rtl/Array.h"
#include "Engine/Gr/DdiObject.h"
#include "Engine/Gr/GrDevice.h"

// Queues: 0 releases, 1 texture traffic and the overlay switch, 2 everything else in issue order.
constexpr unsigned GR_QUEUES = 3;
constexpr unsigned GR_QUEUE_CHUNK_BYTES = 65536;
constexpr uint32_t GR_CHANGE_ALL = 0xFFF7FFFF; // every change bit but metric 16's own
constexpr unsigned GR_MODE_NONE = GR_MODES;
constexpr unsigned GR_DEVICE_CATEGORIES = 9; // model categories the device counts triangles of

struct GrHazeEntry {
    uint32_t colour;
    float start, end;
    float heightMax, heightMin;
};
struct GrConstant {
    float value[4];
};

class CGrPerfGraph;
class GrDebug;

// One command queue: records appended at its end, sent whole by the flush. Why pointers for the end and the
// limit: the records' 32-bit words, written between two allocations, cannot alias a pointer, so a caller's
// loop of allocations keeps them in registers (a 32-bit count would be reloaded after every word).
class CGrCommandQueue {
public:
    CGrCommandQueue() = default;
    ~CGrCommandQueue() { MemFree(m_base); }
    CGrCommandQueue(const CGrCommandQueue&) = delete;
    CGrCommandQueue& operator=(const CGrCommandQueue&) = delete;

    uint8_t* Ptr() { return m_base; } // null until the first record
    const uint8_t* Ptr() const { return m_base; }
    unsigned Count() const { return (unsigned)(m_end - m_base); } // bytes queued
    // Drops the records from byte count on (<= Count()); the storage stays.
    void Trim(unsigned count) {
        ASSERT(count <= Count());
        m_end = m_base + count;
    }
    // bytes of storage at the end, uninitialised, valid until the next New. Growth past MAX_ALLOC is fatal.
    uint8_t* New(uint32_t bytes) {
        if ((size_t)(m_limit - m_end) < bytes) Grow(bytes);
        uint8_t* record = m_end;
        m_end += bytes;
        return record;
    }

private:
    void Grow(uint32_t bytes);

    uint8_t* m_base = nullptr;
    uint8_t* m_end = nullptr;
    uint8_t* m_limit = nullptr;
    unsigned m_chunk = GR_QUEUE_CHUNK_BYTES;
};

class CIGrDevice : public CGrDevice {
public:
    CIGrDevice();
    ~CIGrDevice() override;

    // The calls the upper layers make through CGrDevice.
    unsigned Validate() override;
    void EndFrame() override;
    void Clear(uint32_t flags, uint32_t colour) override;
    void SetMetric(unsigned mode, unsigned metric, uint32_t value) override;
    uint32_t GetModeMetric(unsigned mode, unsigned metric) override;
    void SetCursor(HGrTexture texture, const GrPixel& hotSpot) override;
    unsigned DrawModels(unsigned count, const HGrModel* models, uint32_t flags) override;
    void SetViewport(const MathRect& rect) override;
    void SetMode(unsigned mode) override;
    unsigned GetMode() override;
    void Capture(unsigned format, const GrImageDims& dims, void* bits) override;

    bool InFrame() const { return m_inFrame; }
    bool InSubFrame() const { return m_inSubFrame; }

    // A record of bytes (a multiple of 4, >= 8) in queue, its first word holding the byte count; valid until
    // the next allocation in that queue. A queue being sent takes no records: they go to the next one.
    void* AllocCommand(unsigned queue, uint32_t bytes);
    // Queues and flushes (GrDeviceQueue.cpp).
    unsigned FlushQueues();
    // Opens the frame and, when none is open, the sub-frame (sending pending settings first).
    void OpenFrame();
    // Flushes and closes the sub-frame; the flush result.
    unsigned EndSubFrame();
    // Sends the pending change bits: the flush result, 1 when nothing was pending.
    unsigned SendPending();
    // Sets a metric; notify decides whether the current mode's change bit is raised.
    void StoreMetric(unsigned mode, unsigned metric, int32_t value, bool notify);

    uint32_t m_debugMode = 0;
    GrDebug* m_debug = nullptr; // one reference; the debug object of modes 2 to 5
    uint32_t m_presentFlag = 0;
    TArray<GrHazeEntry> m_haze;
    bool m_inFrame = false;
    bool m_inSubFrame = false;
    unsigned m_interface = 0;
    TArray<GrConstant> m_constants;
    int32_t m_metrics[GR_MODES][GR_METRICS] = {};
    uint32_t m_metricValid[GR_MODES] = {};
    unsigned m_mode = GR_MODE_NONE;
    uint32_t m_flags = 0;
    CGrCommandQueue m_queue[GR_QUEUES];
    unsigned m_queueFlushing = GR_QUEUES;
    HGrTexture m_cursor = nullptr;
    HGrTexture m_renderTarget = nullptr;
    HGrTexture m_renderDepth = nullptr;
    uint32_t m_recreateCount = 0;
    char* m_title = nullptr;
    uint32_t m_pending = GR_CHANGE_ALL;
    uint64_t m_lastFrameTime = 0;
    float m_frameAvg = 0; // smoothing of the frame-time graph, seconds
    float m_frameCarry = 0;
    CGrPerfGraph* m_frameGraph = nullptr;
    float m_categoryTriangles[GR_DEVICE_CATEGORIES] = {};
};

inline void* CIGrDevice::AllocCommand(unsigned queue, uint32_t bytes) {
    if (!(queue < GR_QUEUES)) ASSERT_TEXT("type < GR_QUEUES");
    ASSERT(bytes >= sizeof(DdiCmd) && !(bytes & 3));
    // Why: what a back end queues while a queue is being sent must not land in the buffer it is reading;
    // queue 2's late records wait in queue 0 for the next flush.
    if (queue == m_queueFlushing) queue = queue + 1 < GR_QUEUES ? queue + 1 : 0;
    uint8_t* record = m_queue[queue].New(bytes);
    *(uint32_t*)record = bytes;
    return record;
}

// The real device behind handle (null: the current one); a missing one asserts "ptr", another kind of
// device logs and asserts.
CIGrDevice* GrDeviceResolve(HGrDevice handle);
// The live device of context id contextIndex; anything else asserts.
CIGrDevice* GrDeviceFromId(uint32_t contextIndex);
// The device that null names, or null. The game thread.
CIGrDevice* GrDeviceGetCurrentObject();
// Devices alive now. The game thread.
unsigned IGrDeviceGetCount();
// Opens device (made with new, a CIGrDevice or a kind of it) on adapter of interfaceId (0: the selected
// interface) with from's settings (null: none): its context is created, and it becomes the current device
// when there is none and mayBeCurrent. A handle with one reference; null, with device deleted and an Error
// line, when the back end refuses the context. The game thread.
HGrDevice IGrDeviceOpen(CIGrDevice* device, unsigned interfaceId, unsigned adapter, const CIGrDevice* from,
                        bool mayBeCurrent);
// A record of bytes (a multiple of 4, >= 8) in queue of the device of context contextIndex, its first word
// holding the byte count; valid until the next allocation in that queue. Asserts "type < GR_QUEUES".
void* GrDeviceAllocCommandById(uint32_t contextIndex, unsigned queue, uint32_t bytes);
// The DDI id of a texture, DDI_INVALID_ID for null.
uint32_t GrTextureGetDdiId(HGrTexture texture);
