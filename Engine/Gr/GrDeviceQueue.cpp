// GrDeviceQueue.cpp: the back ends' entries, interface selection, the device's three command queues and
// their flush, and the direct queries sent before a device exists.
#include "Base/Rtl/Log.h"
#include "Engine/Gr/DdiId.h"
#include "Engine/Gr/GrDeviceLocal.h"
#include "Engine/Gr/GrTexture.h"

#include <cstring>

namespace {

// The game thread's.
FDdiEntry s_entries[GR_INTERFACES];
// Zero stands for "not chosen yet": GrDeviceSelectInterface fills it on first use and
// GrDeviceForgetInterface clears it, so no real interface may have the id zero.
unsigned s_selectedInterface;

} // namespace

void GrDeviceRegisterEntry(unsigned interfaceId, FDdiEntry entry) {
    // The null interface needs no table slot, because GrDeviceCallDdi sends it to DdiNullEntry
    // without reading s_entries.
    if (interfaceId == GR_INTERFACE_NULL || !(interfaceId < GR_INTERFACES) || !interfaceId)
        ASSERT_NO_CASE(interfaceId);
    s_entries[interfaceId] = entry;
}

uint32_t GrDeviceCallDdi(unsigned interfaceId, uint32_t contextId, uint32_t bytes, const void* buffer) {
    switch (interfaceId) {
    case GR_INTERFACE_DX9:
    case GR_INTERFACE_GLES3:
    case GR_INTERFACE_RECORD:
        // An interface that was never registered answers with a status instead of calling a null
        // pointer, so the selection loop can probe it before its back end exists.
        return s_entries[interfaceId] ? s_entries[interfaceId](contextId, bytes, buffer) : DDI_STATUS_NO_API;
    case GR_INTERFACE_NULL:
        return DdiNullEntry(contextId, bytes, buffer);
    default:
        ASSERT_NO_CASE(interfaceId);
    }
}

uint32_t DdiNullEntry(uint32_t, uint32_t, const void*) {
    return DDI_STATUS_NOT_POSSIBLE;
}

unsigned GrDeviceSelectInterface() {
    if (s_selectedInterface) return s_selectedInterface;
    // DX9 is the fallback when no probe succeeds. It is cached like a real find, so later calls do
    // not probe again until GrDeviceForgetInterface runs.
    s_selectedInterface = GR_INTERFACE_DX9;
    // The first interface with a non-software adapter wins. If DX9 reports a software adapter and
    // GLES3 a hardware one, GLES3 is taken; if both report software, the DX9 preset stays.
    for (unsigned interfaceId : {GR_INTERFACE_NULL, GR_INTERFACE_DX9, GR_INTERFACE_GLES3}) {
        uint32_t flags = 0;
        DdiCmdGetAdapter cmd = {};
        cmd.bytes = sizeof(cmd);
        cmd.type = DDI_CMD_GET_ADAPTER;
        cmd.flags = DdiAddrOf(&flags);
        if (GrDeviceCallDdi(interfaceId, 0, sizeof(cmd), &cmd) == DDI_STATUS_OK &&
            !(flags & DDI_ADAPTER_SOFTWARE)) {
            s_selectedInterface = interfaceId;
            break;
        }
    }
    return s_selectedInterface;
}

void GrDeviceForgetInterface() {
    s_selectedInterface = 0;
}

unsigned GrDeviceEnumDisplayMode(unsigned interfaceId, unsigned adapter, unsigned modeIndex, uint32_t* width,
                                 uint32_t* height, uint32_t* colorBits, uint32_t* refreshRate) {
    ASSERT(width);
    ASSERT(height);
    ASSERT(refreshRate);
    ASSERT(colorBits);
    *width = *height = *colorBits = *refreshRate = 0;
    DdiCmdGetDisplayMode cmd = {};
    cmd.bytes = sizeof(cmd);
    cmd.type = DDI_CMD_GET_DISPLAY_MODE;
    cmd.adapter = adapter;
    cmd.mode = modeIndex;
    cmd.width = DdiAddrOf(width);
    cmd.height = DdiAddrOf(height);
    cmd.colorBits = DdiAddrOf(colorBits);
    cmd.refreshRate = DdiAddrOf(refreshRate);
    // Interface id 0 asks for the selected interface, which may set off the probing on the first
    // call.
    const unsigned id = interfaceId ? interfaceId : GrDeviceSelectInterface();
    return GrDeviceCallDdi(id, 0, sizeof(cmd), &cmd) == DDI_STATUS_OK ? 1 : 0;
}

unsigned GrDeviceEnumAdapter(unsigned interfaceId, unsigned adapter, unsigned nameChars, wchar* name,
                             uint32_t* flags, uint32_t* videoMemoryBytes) {
    if (name && nameChars) name[0] = 0;
    if (flags) *flags = 0;
    if (videoMemoryBytes) *videoMemoryBytes = 0;
    DdiCmdGetAdapter cmd = {};
    cmd.bytes = sizeof(cmd);
    cmd.type = DDI_CMD_GET_ADAPTER;
    cmd.adapter = adapter;
    // Without a name buffer the capacity is sent as 0, whatever the caller passed, so the two
    // fields cannot disagree.
    cmd.nameChars = name ? nameChars : 0;
    cmd.name = DdiAddrOf(name);
    cmd.flags = DdiAddrOf(flags);
    cmd.videoMemory = DdiAddrOf(videoMemoryBytes);
    const unsigned id = interfaceId ? interfaceId : GrDeviceSelectInterface();
    return GrDeviceCallDdi(id, 0, sizeof(cmd), &cmd) == DDI_STATUS_OK ? 1 : 0;
}

// ---- Queues -------------------------------------------------------------------------------------------

void CGrCommandQueue::Grow(uint32_t bytes) {
    const unsigned count = Count();
    const unsigned alloc = (unsigned)(m_limit - m_base);
    // The sum is taken in 64 bits so that it cannot wrap before the check: 100 used bytes plus
    // 0xFFFFFFF0 would come out as 84 in 32 bits.
    const unsigned needed = ArrayCheckCount((uint64_t)count + bytes, 1);
    unsigned grown = ArrayCalcAlloc(needed, alloc, m_chunk);
    // Why: the policy may round past the limit although the needed size itself stays below it.
    if (grown > ArrayMaxCount(1)) grown = ArrayMaxCount(1);
    uint8_t* block = (uint8_t*)ArrayRealloc(m_base, grown);
    // A block grown in place already holds its contents. If it moved, the used bytes are copied
    // and the old block is freed, which kills every pointer into it, so a command must be filled
    // in before the queue can grow again.
    if (block != m_base) {
        ArrayCopy(block, m_base, count);
        MemFree(m_base);
    }
    m_base = block;
    m_end = block + count;
    m_limit = block + grown;
}

unsigned CIGrDevice::FlushQueues() {
    // GR_QUEUES in m_queueFlushing means that no flush is running; a flush started from within a
    // back end call would trip this.
    if (m_queueFlushing != GR_QUEUES) ASSERT_TEXT("m_queueFlushing == GR_QUEUES");
    GrTextureFlushRects();
    DdiIdSendTouched(m_id);
    unsigned result = 1;
    for (unsigned queue = 0; queue < GR_QUEUES; ++queue) {
        m_queueFlushing = queue;
        CGrCommandQueue& buffer = m_queue[queue];
        // An empty queue is not sent and leaves the result alone, so a flush with nothing queued
        // returns 1.
        if (!buffer.Count()) continue;
        const uint32_t status = GrDeviceCallDdi(m_interface, m_id, buffer.Count(), buffer.Ptr());
        // The queue is emptied whatever the status, so commands that failed are not sent twice.
        // SendPending relies on its own mask to queue an update again.
        buffer.Trim(0);
        result = status == DDI_STATUS_OK ? 1 : 0;
    }
    m_queueFlushing = GR_QUEUES;
    DdiIdResetTouched(m_id);
    return result;
}

void* GrDeviceAllocCommandById(uint32_t contextIndex, unsigned queue, uint32_t bytes) {
    if (!(queue < GR_QUEUES)) ASSERT_TEXT("type < GR_QUEUES");
    return GrDeviceFromId(contextIndex)->AllocCommand(queue, bytes);
}
