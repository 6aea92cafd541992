// GrDeviceSettings.cpp: the device's modes, metrics, title, haze stack, clip planes, viewport, cursor,
// render targets, constants and debug mode; the change bits that carry them to the back end; and the
// device routines of the service table through which the back end reads and reports them.
#include "Base/Rtl/Mem.h"
#include "Base/Rtl/Str.h"
#include "Engine/Gr/DdiId.h"
#include "Engine/Gr/GrDebugDraw.h"
#include "Engine/Gr/GrDeviceLocal.h"

#include <cstring>

namespace {

// Change bit of each metric (0: none).
constexpr uint32_t METRIC_CHANGE[GR_METRICS] = {
    0x1,
    0x4,
    0x8,
    0x10,
    0x20,
    0x100,
    0x400,
    0x400,
    0x800,
    0x1000,
    0x2000,
    0x2000,
    0x4000,
    0x8000,
    0x20000,
    0x800,
    0x80000 | 0x2000 | 0x400,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
};
static_assert(sizeof(METRIC_CHANGE) / sizeof(METRIC_CHANGE[0]) == GR_METRICS);
// None of these bits occurs in METRIC_CHANGE: they belong to settings that are not metrics, and
// their setters raise them directly.
constexpr uint32_t CHANGE_CLIP_PLANES = 0x2, CHANGE_HAZE = 0x40, CHANGE_TITLE = 0x10000;
constexpr uint32_t CHANGE_VIEWPORT = 0x40000;

// Only the type is filled in here; the caller writes the other fields. A command with trailing
// data passes its full size in bytes, as GrDeviceSetClipPlanes does.
template <typename T>
T* QueueSetting(CIGrDevice* device, unsigned queue, uint32_t type, uint32_t bytes = sizeof(T)) {
    T* cmd = (T*)device->AllocCommand(queue, bytes);
    cmd->type = type;
    return cmd;
}

void AssertMode(unsigned mode) {
    if (!(mode < GR_MODES)) ASSERT_TEXT("mode < GR_MODES");
}
void AssertMetric(unsigned metric) {
    if (!(metric < GR_METRICS)) ASSERT_TEXT("metric < GR_METRICS");
}

// Settings issued inside a frame take effect at once; outside one they also wait for the next update.
uint32_t ApplyNow(CIGrDevice* device, uint32_t change) {
    // The result goes into the command's applyNow field. Inside a frame m_pending is untouched;
    // outside, the bit is added, so a mask of 0x4 becomes 0x44 after a haze change.
    if (device->InFrame()) return 1;
    device->m_pending |= change;
    return 0;
}

// Sends the whole top entry, since a pop can change the colour, the range and the heights
// together. ApplyNow is asked once so that both commands carry the same answer.
void QueueHaze(CIGrDevice* device) {
    const GrHazeEntry& top = *device->m_haze.Top();
    const uint32_t now = ApplyNow(device, CHANGE_HAZE);
    DdiCmdSetHaze* haze = QueueSetting<DdiCmdSetHaze>(device, 2, DDI_CMD_SET_HAZE);
    haze->colour = top.colour;
    haze->start = top.start;
    haze->end = top.end;
    haze->applyNow = now;
    DdiCmdSetHazeHeight* height = QueueSetting<DdiCmdSetHazeHeight>(device, 2, DDI_CMD_SET_HAZE_HEIGHT);
    height->min = top.heightMin;
    height->max = top.heightMax;
    height->applyNow = now;
}

int32_t ModeMetric(const CIGrDevice* device, unsigned mode, unsigned metric) {
    // The shift binds tighter than the mask, so this tests bit number metric of the mode's valid
    // mask. A metric that was never stored reads as 0.
    return (device->m_metricValid[mode] >> metric & 1) ? device->m_metrics[mode][metric] : 0;
}

// The device keeps its own duplicate of the handle, so the caller may close its texture
// afterwards. A null texture just releases what was held.
void ReplaceHeldTexture(HGrTexture* held, HGrTexture texture) {
    HandleCloseIfValid(*held);
    *held = texture ? HandleCast<HGrTexture>(HandleDuplicate(texture)) : nullptr;
}

} // namespace

// ---- Pending changes, modes and metrics ---------------------------------------------------------------

unsigned CIGrDevice::SendPending() {
    if (!m_pending) return 1;
    // The mask travels as a command at the end of queue 2, behind the settings queued there
    // earlier, and the flush sends both together.
    QueueSetting<DdiCmdValue>(this, 2, DDI_CMD_UPDATE_DEVICE)->value = m_pending;
    // Why: a failed update keeps the mask, so the same changes go out again at the next chance.
    const unsigned result = FlushQueues();
    if (result) m_pending = 0;
    return result;
}

void CIGrDevice::StoreMetric(unsigned mode, unsigned metric, int32_t value, bool notify) {
    AssertMode(mode);
    AssertMetric(metric);
    m_metrics[mode][metric] = value;
    m_metricValid[mode] |= 1u << metric;
    // A value for a mode that is not current raises no bit: SetMode marks everything as changed
    // once that mode is chosen. With notify off the value is stored silently.
    if (notify && mode == m_mode) m_pending |= METRIC_CHANGE[metric];
}

unsigned CIGrDevice::Validate() {
    if (m_inSubFrame) ASSERT_TEXT("!ptr->InSubFrame()");
    return SendPending();
}

void CIGrDevice::SetMode(unsigned mode) {
    AssertMode(mode);
    // Choosing the current mode again must not mark everything as changed, or each repeated call
    // would cost a full update.
    if (mode == m_mode) return;
    m_mode = mode;
    // Metrics are kept per mode, so after a switch any of them may differ, and the full mask makes
    // the back end take them all again.
    m_pending = GR_CHANGE_ALL;
}

unsigned CIGrDevice::GetMode() {
    // Pending changes go out before the read, because the back end can change the mode through
    // DdiDeviceSetMode while it handles them. Inside a frame the stored value is returned as it
    // stands.
    if (!m_inFrame) SendPending();
    return m_mode;
}

void CIGrDevice::SetMetric(unsigned mode, unsigned metric, uint32_t value) {
    AssertMode(mode);
    AssertMetric(metric);
    // The two texture maxima are refused here although StoreMetric takes them; they come in from
    // the back end through DdiDeviceSetModeMetric.
    if (metric == GR_METRIC_TEXTURE_MAX_CX) ASSERT_TEXT("metric != GR_METRIC_TEXTURE_MAX_CX");
    if (metric == GR_METRIC_TEXTURE_MAX_CY) ASSERT_TEXT("metric != GR_METRIC_TEXTURE_MAX_CY");
    StoreMetric(mode, metric, (int32_t)value, true);
}

uint32_t CIGrDevice::GetModeMetric(unsigned mode, unsigned metric) {
    AssertMode(mode);
    AssertMetric(metric);
    if (!m_inFrame) SendPending();
    return (uint32_t)ModeMetric(this, mode, metric);
}

uint32_t GrDeviceGetMetric(HGrDevice handle, unsigned metric) {
    CIGrDevice* device = GrDeviceResolve(handle);
    AssertMetric(metric);
    if (!device->InFrame()) device->SendPending();
    // With no valid current mode the answer is 0, where GetModeMetric would assert on its mode
    // argument.
    return device->m_mode < GR_MODES ? (uint32_t)ModeMetric(device, device->m_mode, metric) : 0;
}

void GrDeviceSetTitle(HGrDevice handle, const wchar* title) {
    ASSERT(title);
    CIGrDevice* device = GrDeviceResolve(handle);
    // This ends the life of any pointer that DdiDeviceGetTitle handed out earlier.
    MemFree(device->m_title);
    const unsigned bytes = StrUtf8Bytes(title);
    device->m_title = (char*)MEM_ALLOC(bytes);
    StrToUtf8(device->m_title, title, bytes);
    // The text is not put in a queue: the bit tells the back end of the change, and
    // DdiDeviceGetTitle gives it the string.
    device->m_pending |= CHANGE_TITLE;
}

// ---- Haze, clip planes, viewport ----------------------------------------------------------------------

void GrDeviceSetHaze(HGrDevice handle, const uint32_t* colour, float start, float end) {
    ASSERT(colour);
    CIGrDevice* device = GrDeviceResolve(handle);
    // The values also go into the top entry, so that a later push copies them and a pop can bring
    // them back. The entry's heights stay as they were.
    GrHazeEntry& top = *device->m_haze.Top();
    top.colour = *colour;
    top.start = start;
    top.end = end;
    DdiCmdSetHaze* cmd = QueueSetting<DdiCmdSetHaze>(device, 2, DDI_CMD_SET_HAZE);
    cmd->colour = *colour;
    cmd->start = start;
    cmd->end = end;
    cmd->applyNow = ApplyNow(device, CHANGE_HAZE);
}

void GrDeviceSetHazeHeight(HGrDevice handle, float min, float max) {
    CIGrDevice* device = GrDeviceResolve(handle);
    GrHazeEntry& top = *device->m_haze.Top();
    top.heightMin = min;
    top.heightMax = max;
    DdiCmdSetHazeHeight* cmd = QueueSetting<DdiCmdSetHazeHeight>(device, 2, DDI_CMD_SET_HAZE_HEIGHT);
    cmd->min = min;
    cmd->max = max;
    cmd->applyNow = ApplyNow(device, CHANGE_HAZE);
}

// Nothing is queued, since the new top equals the old one and the values in force do not change.
void GrDevicePushHaze(HGrDevice handle) {
    CIGrDevice* device = GrDeviceResolve(handle);
    device->m_haze.Add(*device->m_haze.Top());
}

void GrDevicePopHaze(HGrDevice handle) {
    CIGrDevice* device = GrDeviceResolve(handle);
    TArray<GrHazeEntry>& haze = device->m_haze;
    if (!haze.Count()) ASSERT_TEXT("this->m_count");
    // Why: the base entry stays for the device's life; the back end always has values to return to.
    if (haze.Count() == 1) ASSERT_TEXT("m_count");
    // With two entries, say, the upper one is dropped and QueueHaze sends the base entry's values
    // again.
    haze.Trim(haze.Count() - 1);
    QueueHaze(device);
}

void GrDeviceSetClipPlanes(HGrDevice handle, unsigned count, const float* planes) {
    ASSERT(planes || !count);
    CIGrDevice* device = GrDeviceResolve(handle);
    // A plane is four floats, so six planes add 96 bytes behind the fixed part. With a count of 0
    // only the fixed part is sent, and planes may be null.
    const uint32_t bytes = (uint32_t)(sizeof(DdiCmdSetClipPlanes) + count * 4 * sizeof(float));
    DdiCmdSetClipPlanes* cmd = QueueSetting<DdiCmdSetClipPlanes>(device, 2, DDI_CMD_SET_CLIP_PLANES, bytes);
    cmd->applyNow = ApplyNow(device, CHANGE_CLIP_PLANES);
    cmd->count = count;
    if (count) memcpy(cmd->planes, planes, count * 4 * sizeof(float));
}

void CIGrDevice::SetViewport(const MathRect& viewport) {
    // The viewport is given in fractions of 0 to 1, and an empty one with x1 equal to x0 is
    // allowed. The negated form of these tests also catches NaN, which fails every comparison.
    if (!(viewport.x0 >= 0)) ASSERT_TEXT("viewport.x0 >= 0");
    if (!(viewport.y0 >= 0)) ASSERT_TEXT("viewport.y0 >= 0");
    if (!(viewport.x1 >= viewport.x0)) ASSERT_TEXT("viewport.x1 >= viewport.x0");
    if (!(viewport.y1 >= viewport.y0)) ASSERT_TEXT("viewport.y1 >= viewport.y0");
    if (!(viewport.x1 <= 1)) ASSERT_TEXT("viewport.x1 <= 1");
    if (!(viewport.y1 <= 1)) ASSERT_TEXT("viewport.y1 <= 1");
    DdiCmdSetViewport* cmd = QueueSetting<DdiCmdSetViewport>(this, 2, DDI_CMD_SET_VIEWPORT);
    cmd->x0 = viewport.x0;
    cmd->y0 = viewport.y0;
    cmd->x1 = viewport.x1;
    cmd->y1 = viewport.y1;
    cmd->applyNow = ApplyNow(this, CHANGE_VIEWPORT);
}

// ---- Cursor, render targets, constants, textures, debug mode -------------------------------------------

void CIGrDevice::SetCursor(HGrTexture texture, const GrPixel& hotSpot) {
    if (texture && m_inSubFrame) ASSERT_TEXT("!ptr->InSubFrame()");
    SendPending();
    // SendPending flushes only if a change is pending, so this call is needed to send what else is
    // queued while the old cursor texture is still held.
    FlushQueues();
    ReplaceHeldTexture(&m_cursor, texture);
    DdiCmdSetCursor* cmd = QueueSetting<DdiCmdSetCursor>(this, 2, DDI_CMD_SET_CURSOR);
    cmd->textureId = GrTextureGetDdiId(texture);
    cmd->hotX = hotSpot.x;
    cmd->hotY = hotSpot.y;
}

void GrDeviceSetRenderTarget(HGrDevice handle, HGrTexture texture, unsigned useDepthBuffer,
                             HGrTexture depthTexture) {
    // A null texture with useDepthBuffer set and no depth texture selects the back buffer with its
    // depth. Asking for neither colour nor depth is refused, as is a depth texture without depth
    // use.
    if (!(texture || useDepthBuffer)) ASSERT_TEXT("texture || useDepthBuffer");
    if (!(!depthTexture || useDepthBuffer)) ASSERT_TEXT("!depthTexture || useDepthBuffer");
    CIGrDevice* device = GrDeviceResolve(handle);
    // Why: going back to the back buffer may end a sub-frame; only a new texture target must start clean.
    if ((texture || depthTexture) && device->InSubFrame()) ASSERT_TEXT("!ptr->InSubFrame()");
    device->SendPending();
    // Commands queued for the old target must leave before its handles are released below;
    // SendPending alone does not flush when nothing is pending.
    device->FlushQueues();
    ReplaceHeldTexture(&device->m_renderTarget, texture);
    ReplaceHeldTexture(&device->m_renderDepth, depthTexture);
    DdiCmdSetRenderTarget* cmd = QueueSetting<DdiCmdSetRenderTarget>(device, 2, DDI_CMD_SET_RENDER_TARGET);
    cmd->colourId = GrTextureGetDdiId(texture);
    cmd->depthId = GrTextureGetDdiId(depthTexture);
    cmd->useDepthBuffer = useDepthBuffer ? 1 : 0;
    device->OpenFrame();
    // Back to the back buffer: what was drawn into the texture goes out now.
    if (!texture) device->EndSubFrame();
}

void GrDeviceSetConstant(HGrDevice handle, unsigned constantId, const float* value) {
    ASSERT(value);
    CIGrDevice* device = GrDeviceResolve(handle);
    TArray<GrConstant>& constants = device->m_constants;
    // The array grows to reach the id, and the gap is zeroed so that skipped constants read as 0.
    // With 2 entries and id 5, entries 2 to 5 are cleared and then 5 is written.
    if (constantId >= constants.Count()) {
        const unsigned old = constants.Count();
        constants.SetCount(constantId + 1);
        memset(constants.Ptr() + old, 0, (constantId + 1 - old) * sizeof(GrConstant));
    }
    // The caller must supply a full GrConstant's worth of floats. No command is queued; the back
    // end reads the array through DdiDeviceGetConstants.
    memcpy(constants[constantId].value, value, sizeof(GrConstant));
}

void GrDeviceTouchTextures(HGrDevice handle, unsigned count, const HGrTexture* textures) {
    ASSERT(textures || !count);
    CIGrDevice* device = GrDeviceResolve(handle);
    TArray<uint32_t> ids;
    for (unsigned i = 0; i < count; ++i) {
        if (!textures[i]) ASSERT_TEXT("texturePtr");
        ids.Add(GrTextureGetDdiId(textures[i]));
    }
    DdiIdTouchTextures(device->m_id, count, ids.Ptr(), 0xFFFFFFFF, 0);
    // The flush runs DdiIdSendTouched at once, so the touch does not wait for the next regular
    // flush.
    device->FlushQueues();
}

unsigned GrDeviceGetDebugMode(HGrDevice handle) {
    return GrDeviceResolve(handle)->m_debugMode;
}

void GrDeviceSetDebugMode(HGrDevice handle, unsigned mode) {
    if (!(mode < GR_DEBUGS)) ASSERT_TEXT("debugMode < GR_DEBUGS");
    CIGrDevice* device = GrDeviceResolve(handle);
    if (device->m_debug) device->m_debug->DecRef();
    device->m_debug = GrDebugCreate(mode);
    // NeedsLights reads this too: from mode 2 on, items whose shader is not lit also gather
    // lights.
    device->m_debugMode = mode;
    // Mode 1 alone shows the display. Every other mode sends 0, so going from 1 to 2 switches it
    // off.
    QueueSetting<DdiCmdValue>(device, 1, DDI_CMD_SHOW_PERF_HUD)->value = mode == 1 ? 1 : 0;
}

// ---- Service routines 2 to 9 --------------------------------------------------------------------------

void DdiDeviceGetConstants(uint32_t contextId, uint32_t* count, const float** constants) {
    // The back end gets a view into the device's own array, not a copy. A later
    // GrDeviceSetConstant with a higher id can move the array, so the pointer must not be kept.
    CIGrDevice* device = GrDeviceFromId(contextId);
    *count = device->m_constants.Count();
    *constants = (const float*)device->m_constants.Ptr();
}

uint32_t DdiDeviceGetMetric(uint32_t contextId, uint32_t metric, int32_t* value) {
    CIGrDevice* device = GrDeviceFromId(contextId);
    AssertMode(device->m_mode);
    AssertMetric(metric);
    // Unlike GetModeMetric, this tells an unset metric apart from a stored 0: it returns 0 and
    // leaves the output untouched.
    if (!(device->m_metricValid[device->m_mode] >> metric & 1)) return 0;
    *value = device->m_metrics[device->m_mode][metric];
    return 1;
}

uint32_t DdiDeviceGetMode(uint32_t contextId, uint32_t* mode) {
    CIGrDevice* device = GrDeviceFromId(contextId);
    if (device->m_mode >= GR_MODES) return 0;
    *mode = device->m_mode;
    return 1;
}

uint32_t DdiDeviceGetFlags(uint32_t contextId) {
    return GrDeviceFromId(contextId)->m_flags;
}

const char* DdiDeviceGetTitle(uint32_t contextId) {
    const char* title = GrDeviceFromId(contextId)->m_title;
    // The back end gets a usable string even before a title has been set.
    return title ? title : "Untitled";
}

void DdiDeviceSetModeMetric(uint32_t contextId, uint32_t mode, uint32_t metric, int32_t value,
                            uint32_t notify) {
    // With notify at 0 the back end can record a value it has found out itself without having it
    // announced back as a change.
    GrDeviceFromId(contextId)->StoreMetric(mode, metric, value, notify != 0);
}

void DdiDeviceSetMode(uint32_t contextId, uint32_t mode, uint32_t resetPending) {
    CIGrDevice* device = GrDeviceFromId(contextId);
    AssertMode(mode);
    // A new mode alone raises no change bits here, unlike CIGrDevice::SetMode. Only resetPending
    // does that, and it does so even if the mode stays the same.
    if (mode != device->m_mode) device->m_mode = mode;
    if (resetPending) device->m_pending = GR_CHANGE_ALL;
}

void DdiDeviceNotifyReset(uint32_t contextId) {
    CIGrDevice* device = GrDeviceFromId(contextId);
    ++device->m_recreateCount;
    device->m_presentFlag = 1;
}
