// GrDeviceFrame.cpp: device creation and destruction, the frame and sub-frame bracket, the end of a frame
// with its frame-time graph, capture, and the calls that need the back end's answer at once.
#include "Base/Os/Win32/OsTime.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Mem.h"
#include "Base/Rtl/Prop.h"
#include "Base/Rtl/Str.h"
#include "Engine/Gr/DdiId.h"
#include "Engine/Gr/GrDebugDraw.h"
#include "Engine/Gr/GrDeviceLocal.h"
#include "Engine/Gr/GrFontPage.h"
#include "Engine/Gr/GrLightLocal.h"
#include "Engine/Gr/GrMaterialLocal.h"
#include "Engine/Gr/GrModelLocal.h"
#include "Engine/Gr/GrPerfLocal.h"
#include "Engine/Gr/GrTexture.h"
#include "Engine/Gr/GrTransformLocal.h"

#include <cstring>

namespace {

// The game thread's.
CIGrDevice* s_current;
// Raised by the constructor and lowered by the destructor, so a device whose context was refused
// is counted only until IGrDeviceOpen deletes it.
unsigned s_deviceCount;

const wchar* const FRAME_SERIES[] = {u"Time", u"Smooth time"};
const uint32_t FRAME_COLOURS[] = {0xFF4040FF, 0xFFFFFF00};
constexpr GrPerfRange FRAME_RANGE = {0, 100};
constexpr float FRAME_STALL_SECONDS = 0.25f;
constexpr float FRAME_SMOOTHING = 0.125f;

// Microseconds times 10 give units of 100 ns, 10000 to the millisecond, which is the divisor
// SampleFrameTime uses.
uint64_t Now100ns() {
    return OsTimeCountsToUs(OsTimeGetCounter()) * 10;
}

// AllocCommand writes the byte count and this adds the type. The remaining fields are
// uninitialised, so the caller must fill each one before the next allocation in the queue or a
// flush.
template <typename T>
T* Queue(CIGrDevice* device, unsigned queue, uint32_t type, uint32_t bytes = sizeof(T)) {
    T* cmd = (T*)device->AllocCommand(queue, bytes);
    cmd->type = type;
    return cmd;
}

// The carry is the time measured but not yet shown, so shown times plus carry add up to the real
// time. From zero, a 16 ms frame moves the average to 2 ms, shows 2 ms and carries 14 ms; a second
// one gives an average of 3.75 ms, shows 3.75 + 14 / 8 = 5.5 ms and carries 24.5 ms.
void SampleFrameTime(CIGrDevice* device) {
    const uint64_t now = Now100ns();
    const float ms = (float)(now - device->m_lastFrameTime) / 10000.0f;
    const float s = ms / 1000.0f;
    float shown;
    float& avg = device->m_frameAvg;
    float& carry = device->m_frameCarry;
    if (s < FRAME_STALL_SECONDS) {
        avg += (s - avg) * FRAME_SMOOTHING;
        shown = avg + carry * FRAME_SMOOTHING;
        carry += s - shown;
    } else {
        // A stall shows as it was, with what smoothing still owed, and does not move the average.
        shown = s + carry;
        carry = 0;
    }
    device->m_lastFrameTime = now;
    const float sample[2] = {ms, shown * 1000.0f};
    GrPerfGraphAddSampleObject(device->m_frameGraph, sample, device->m_id);
}

// The slot owns a duplicate handle of its own, independent of the caller's. A null texture just
// empties the slot, which is how the destructor uses it.
void ReplaceTexture(HGrTexture* held, HGrTexture texture) {
    HandleCloseIfValid(*held);
    *held = texture ? HandleCast<HGrTexture>(HandleDuplicate(texture)) : nullptr;
}

} // namespace

CIGrDevice* GrDeviceGetCurrentObject() {
    return s_current;
}

unsigned IGrDeviceGetCount() {
    return s_deviceCount;
}

CIGrDevice* GrDeviceResolve(HGrDevice handle) {
    if (!handle) {
        if (!s_current) ASSERT_TEXT("ptr");
        return s_current;
    }
    return static_cast<CIGrDevice*>(DdiObjectFromHandle(handle, GR_DEVICE_KEY, DDI_DEVICE));
}

CIGrDevice* GrDeviceFromId(uint32_t contextIndex) {
    return static_cast<CIGrDevice*>(DdiIdDeref(DDI_DEVICE, contextIndex));
}

// ---- Creation and destruction ------------------------------------------------------------------------

CIGrDevice::CIGrDevice() {
    AssignId(DDI_DEVICE);
    m_haze.SetChunk(12);
    m_constants.SetChunk(16);
    // One zeroed entry, so haze index 0 can be read before a haze is added.
    m_haze.Add(GrHazeEntry{});
    // Metric 9 is the one metric that starts out valid, with value 3 in each mode. It is written
    // directly, without StoreMetric, since m_pending already starts with its change bits raised.
    for (unsigned mode = 0; mode < GR_MODES; ++mode) {
        m_metrics[mode][9] = 3;
        m_metricValid[mode] = 1u << 9;
    }
    ++s_deviceCount;
    m_frameGraph =
        GrPerfGraphCreateObject(u"Frame Time (ms)", 2, FRAME_SERIES, FRAME_COLOURS, &FRAME_RANGE, 0, nullptr);
    m_lastFrameTime = Now100ns();
}

CIGrDevice::~CIGrDevice() {
    if (m_debug) m_debug->DecRef();
    // The interface is 0 until IGrDeviceOpen sets it, and without one there is no back end to
    // tell. The flush must run here, while the queues and the id still exist.
    if (m_interface) {
        Queue<DdiCmd>(this, 2, DDI_CMD_DESTROY_CONTEXT);
        FlushQueues();
    }
    DdiIdContextClear(m_id);
    ReplaceTexture(&m_cursor, nullptr);
    ReplaceTexture(&m_renderTarget, nullptr);
    ReplaceTexture(&m_renderDepth, nullptr);
    MemFree(m_title);
    GrPerfGraphRelease(m_frameGraph);
    // No other device takes over: a null handle names nothing until another device is opened as
    // current or GrDeviceSetCurrent is called.
    if (s_current == this) s_current = nullptr;
    if (!--s_deviceCount) GrTransformShutdown();
}

HGrDevice GrDeviceCreate(unsigned interfaceId, unsigned adapter, HGrDevice source) {
    // A null source means no settings to copy. It is tested here because GrDeviceResolve would
    // turn null into the current device.
    const CIGrDevice* from = source ? GrDeviceResolve(source) : nullptr;
    return IGrDeviceOpen(new CIGrDevice, interfaceId, adapter, from, true);
}

HGrDevice IGrDeviceOpen(CIGrDevice* device, unsigned interfaceId, unsigned adapter, const CIGrDevice* from,
                        bool mayBeCurrent) {
    ASSERT(device);
    device->m_interface = interfaceId ? interfaceId : GrDeviceSelectInterface();
    // The values are copied without raising change bits; m_pending still holds GR_CHANGE_ALL from
    // construction, so the first SendPending covers them. The title is duplicated because each
    // device frees its own.
    if (from) {
        memcpy(device->m_metrics, from->m_metrics, sizeof(device->m_metrics));
        memcpy(device->m_metricValid, from->m_metricValid, sizeof(device->m_metricValid));
        device->m_mode = from->m_mode;
        if (device->m_title) ASSERT_TEXT("!m_title");
        if (from->m_title) device->m_title = StrDup(from->m_title);
    }
    DdiCmdCreateContext* cmd = Queue<DdiCmdCreateContext>(device, 2, DDI_CMD_CREATE_CONTEXT);
    cmd->adapter = adapter;
    cmd->services = DdiAddrOf(&DdiServiceTableCore);
    // Flushed at once because the result decides whether there is a device at all. After a refusal
    // the caller's pointer is dead, and the device has not become current.
    if (!device->FlushQueues()) {
        LogMsg(LOG_ERROR, "GrDeviceCreate: interface %u could not create a context on adapter %u; no device",
               device->m_interface, adapter);
        delete device;
        return nullptr;
    }
    if (!s_current && mayBeCurrent) s_current = device;
    if (!PropIsInteractive()) ASSERT_TEXT("PropIsInteractive()");
    return GrDeviceCreateHandle(device);
}

void GrDeviceSetCurrent(HGrDevice device) {
    ASSERT(device);
    // The pointer holds no reference; the destructor resets it when the device it names goes away.
    s_current = GrDeviceResolve(device);
}

unsigned GrDeviceIsCreated() {
    return s_current ? 1 : 0;
}

unsigned GrDeviceGetInterface(HGrDevice device) {
    return GrDeviceResolve(device)->m_interface;
}

// ---- Frames -------------------------------------------------------------------------------------------

void CIGrDevice::OpenFrame() {
    m_inFrame = true;
    // Calls that draw can all come through here: only the first of a sub-frame sends the pending
    // settings, and it does so before the sub-frame counts as open.
    if (m_inSubFrame) return;
    if (m_pending) SendPending();
    m_inSubFrame = true;
}

unsigned CIGrDevice::EndSubFrame() {
    // The flush comes first because the queued records may still need the models' render
    // references, which are dropped next. m_inFrame is left alone, so one frame can hold several
    // sub-frames.
    const unsigned result = FlushQueues();
    GrModelReleaseRenderRefs(m_id);
    GrLightForgetSlots();
    m_inSubFrame = false;
    return result;
}

void CIGrDevice::Clear(uint32_t flags, uint32_t colour) {
    // Must come before the record is allocated: sending the pending settings may itself queue and
    // flush, and a record's pointer does not outlive that.
    OpenFrame();
    GrDebugAdjustClear(m_debug, &flags, &colour);
    DdiCmdClear* cmd = Queue<DdiCmdClear>(this, 2, DDI_CMD_CLEAR);
    cmd->flags = flags;
    cmd->colour = colour;
}

void CIGrDevice::EndFrame() {
    // A frame in which nothing was drawn is opened here, so its pending settings still go out
    // ahead of the present.
    OpenFrame();
    if (!m_inFrame) ASSERT_TEXT("InFrame()");
    if (m_frameGraph) SampleFrameTime(this);
    // Queue 2 keeps issue order, so the present follows the frame's draws. The flag serves one
    // present and is then cleared.
    Queue<DdiCmdValue>(this, 2, DDI_CMD_PRESENT)->value = m_presentFlag;
    m_presentFlag = 0;
    EndSubFrame();
    m_inFrame = false;
    // The per-frame updates run after the flush and with the frame closed, so they cannot change
    // what the frame just sent.
    GrFontUpdate();
    GrLightFrameUpdate();
    GrPerfFrameStep();
    GrTextureResetModifyCount();
    GrTextureFrameUpdate();
    GrTextureCubeUpdate();
    GrMaterialFileUpdate();
    FntColorPurge(0);
}

unsigned GrDeviceFlush(HGrDevice handle) {
    CIGrDevice* device = GrDeviceResolve(handle);
    // Sends what is queued without a present. The frame stays open, and the next OpenFrame starts
    // a new sub-frame in it.
    device->OpenFrame();
    return device->EndSubFrame();
}

// ---- Capture ------------------------------------------------------------------------------------------

namespace {

unsigned PixelBytes(uint32_t format) {
    switch (format) {
    case GR_FORMAT_ARGB8888:
    case GR_FORMAT_ABGR8888:
        return 4;
    case GR_FORMAT_RGB888:
        return 3;
    default:
        ASSERT_TEXT("!(flags & IMG_FMT_COMPRESSED)");
    }
}

// One pixel as ARGB (ABGR is how a GL back buffer reads back), and back.
uint32_t ReadArgb(const uint8_t* in, unsigned format) {
    // Bytes are taken in memory order. The ABGR bytes 10 20 30 FF become 0xFF102030, while the
    // same bytes as ARGB become 0xFF302010. RGB888 has no alpha byte and reads as opaque.
    switch (format) {
    case GR_FORMAT_ARGB8888:
        return in[0] | in[1] << 8 | in[2] << 16 | (uint32_t)in[3] << 24;
    case GR_FORMAT_ABGR8888:
        return in[2] | in[1] << 8 | in[0] << 16 | (uint32_t)in[3] << 24;
    default:
        return in[0] | in[1] << 8 | in[2] << 16 | 0xFF000000u;
    }
}

void WriteArgb(uint8_t* out, unsigned format, uint32_t argb) {
    switch (format) {
    case GR_FORMAT_ABGR8888:
        out[0] = (uint8_t)(argb >> 16);
        out[1] = (uint8_t)(argb >> 8);
        out[2] = (uint8_t)argb;
        out[3] = (uint8_t)(argb >> 24);
        return;
    default:
        // Writes the low byte first: 0xFF102030 becomes 30 20 10, with FF as a fourth byte unless
        // the format is RGB888.
        for (unsigned b = 0; b < (format == GR_FORMAT_RGB888 ? 3u : 4u); ++b)
            out[b] = (uint8_t)(argb >> (8 * b));
        return;
    }
}

// The back end's read-back: the back buffer (sourceFormat) into the caller's memory (destFormat).
void ReadBackConvert(void* destBits, uint32_t destFormat, const GrImageDims* destSize, const void* sourceBits,
                     uint32_t sourceFormat, const GrImageDims* sourceSize, uint32_t sourcePitch) {
    const unsigned destPixel = PixelBytes(destFormat);
    // Destination rows are packed without padding, so an RGB888 row 5 pixels wide takes 15 bytes.
    // The source steps by its own pitch, which may be larger.
    const size_t destPitch = (size_t)destSize->width * destPixel;
    if (!sourceBits) {
        // Why: zero-filled by the destination format's own pixel size; 4 bytes a pixel would run past a
        // 24-bit buffer.
        memset(destBits, 0, destPitch * destSize->height);
        return;
    }
    // Only the overlap from the first row and column is copied, with no scaling. Reading 640 x 480
    // into 800 x 600 leaves the rest of the caller's memory as it was.
    const GrImageDims rect = {destSize->width < sourceSize->width ? destSize->width : sourceSize->width,
                              destSize->height < sourceSize->height ? destSize->height : sourceSize->height};
    const unsigned sourcePixel = PixelBytes(sourceFormat);
    for (uint32_t y = 0; y < rect.height; ++y) {
        const uint8_t* in = (const uint8_t*)sourceBits + (size_t)y * sourcePitch;
        uint8_t* out = (uint8_t*)destBits + y * destPitch;
        // Why: in the back buffer's own format each pixel would come back as it stands; a row copy gives the
        // same bytes for the read-back of every frame a picture test takes.
        if (destFormat == sourceFormat) {
            memcpy(out, in, (size_t)rect.width * destPixel);
            continue;
        }
        for (uint32_t x = 0; x < rect.width; ++x, in += sourcePixel, out += destPixel)
            WriteArgb(out, destFormat, ReadArgb(in, sourceFormat));
    }
}

} // namespace

void CIGrDevice::Capture(unsigned format, const GrImageDims& dims, void* bits) {
    // Called for its assertion alone: an unsupported format stops here, in the caller's own call,
    // and not later inside the back end's call to ReadBackConvert.
    PixelBytes(format);
    ASSERT(bits);
    // The draws queued so far are sent first, so that the read-back sees them.
    if (m_inSubFrame) EndSubFrame();
    DdiCmdReadBackBuffer* cmd = Queue<DdiCmdReadBackBuffer>(this, 2, DDI_CMD_READ_BACK_BUFFER);
    cmd->convert = DdiAddrOf((const void*)&ReadBackConvert);
    cmd->format = format;
    cmd->width = dims.width;
    cmd->height = dims.height;
    cmd->bits = DdiAddrOf(bits);
    // The back end writes through the caller's pointer during this flush, so the picture is there
    // on return and bits need not live longer.
    FlushQueues();
}

// ---- Calls answered at once ---------------------------------------------------------------------------

void GrDeviceRecreate(HGrDevice handle) {
    CIGrDevice* device = GrDeviceResolve(handle);
    // Records already queued go out before the recreation. The command itself skips the queues and
    // is handed over directly, so it carries its byte count in its first word as AllocCommand
    // would have written it.
    device->FlushQueues();
    const DdiCmd cmd = {sizeof(DdiCmd), DDI_CMD_RECREATE_DEVICE};
    GrDeviceCallDdi(device->m_interface, device->m_id, sizeof(cmd), &cmd);
    ++device->m_recreateCount;
}

unsigned GrDeviceGetRecreateCount(HGrDevice handle) {
    return GrDeviceResolve(handle)->m_recreateCount;
}

namespace {

// Its callers flush with FlushQueues, which would send a half-built sub-frame without the cleanup
// of EndSubFrame. End the frame or call GrDeviceFlush before them.
CIGrDevice* OutsideSubFrame(HGrDevice handle) {
    CIGrDevice* device = GrDeviceResolve(handle);
    if (device->InSubFrame()) ASSERT_TEXT("!ptr->InSubFrame()");
    return device;
}

} // namespace

unsigned GrDeviceCopyBackBuffer(HGrDevice handle, HGrTexture texture) {
    CIGrDevice* device = OutsideSubFrame(handle);
    Queue<DdiCmdId>(device, 2, DDI_CMD_COPY_BACK_BUFFER)->id = GrTextureGetDdiId(texture);
    return device->FlushQueues();
}

unsigned GrDeviceValidateMaterial(HGrDevice handle, HGrMaterial material) {
    CIGrDevice* device = OutsideSubFrame(handle);
    CIGrMaterial* object = IGrMaterialFromHandle(material);
    // An invalid material gives 0 before anything is queued, so 0 does not by itself mean that the
    // back end was asked.
    if (!GrMaterialIsValid(object)) return 0;
    uint32_t shaderId, shaderFlags, texturesId, materialFlags, sortOrder;
    GrMaterialGetDrawInfo(object, &shaderId, &shaderFlags, &texturesId, &materialFlags, &sortOrder);
    // The settings go first, so the shader is validated under the current ones. Of the draw info
    // only the shader id is used.
    device->SendPending();
    Queue<DdiCmdId>(device, 2, DDI_CMD_VALIDATE_SHADER)->id = shaderId;
    return device->FlushQueues();
}

uint64_t GrDeviceGetWindow(HGrDevice handle) {
    CIGrDevice* device = OutsideSubFrame(handle);
    device->SendPending();
    // Stays 0 if the back end writes nothing. Passing a local's address works because the flush
    // completes before the function returns.
    uint64_t window = 0;
    Queue<DdiCmdGetWindow>(device, 2, DDI_CMD_GET_WINDOW)->window = DdiAddrOf(&window);
    device->FlushQueues();
    return window;
}

unsigned GrDeviceImeCommand(HGrDevice handle, unsigned command, uint32_t a, uint32_t b) {
    CIGrDevice* device = OutsideSubFrame(handle);
    DdiCmdIme* cmd = Queue<DdiCmdIme>(device, 2, DDI_CMD_IME);
    cmd->command = command;
    cmd->a = a;
    cmd->b = b;
    return device->FlushQueues();
}

void GrDeviceDisableCaps(HGrDevice handle, uint32_t mask) {
    CIGrDevice* device = GrDeviceResolve(handle);
    // Unlike the calls above, this one is allowed inside a sub-frame: the flush then also sends
    // the draws queued so far, and the sub-frame stays open.
    Queue<DdiCmdValue>(device, 2, DDI_CMD_DISABLE_CAPS)->value = mask;
    device->FlushQueues();
}
