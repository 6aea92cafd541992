// Dx9Dev.cpp: the Direct3D 9 device of a context: creation with its render window, the device's creation
// and reset, loss and recovery, settings updates, window events, the gamma ramp, destruction, and the small
// commands that query or steer the device.
#include "Base/Os/Win32/Exe/ErrDump/ErrDump.h"
#include "Base/Os/Win32/Ime/Ime.h"
#include "Base/Os/Win32/Input/OsInput.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"
#include "Engine/Gr/DdiDispatchWindow.h"
#include "Engine/Gr/Dx9/Dx9PerfHud.h"
#include "Engine/Gr/Dx9/Dx9Shader.h"

#include <cmath>
#include <cstring>

using namespace IDx9;

namespace {

// Numbers of the core's device metrics, passed as they are to deviceGetMetric and
// deviceSetModeMetric. They must agree with the core's own numbering.
constexpr uint32_t METRIC_BITS = 0, METRIC_DIALOG = 2, METRIC_CAP = 3, METRIC_GAMMA = 4, METRIC_SAMPLES = 5;
constexpr uint32_t METRIC_LEFT = 6, METRIC_TOP = 7, METRIC_REFRESH = 8, METRIC_SHADER = 9, METRIC_WIDTH = 10;
constexpr uint32_t METRIC_HEIGHT = 11, METRIC_DETAIL = 13, METRIC_TRILINEAR = 14, METRIC_VSYNC = 15;
constexpr uint32_t METRIC_BORDERLESS = 16, METRIC_DEVICE_ID = 17, METRIC_VENDOR_ID = 18, METRIC_CAPS = 19;
constexpr uint32_t METRIC_QUALITY_A = 20, METRIC_QUALITY_B = 21, METRIC_DESKTOP_REFRESH = 22;
constexpr uint32_t METRIC_VIDEO_MEMORY = 25;
constexpr uint32_t ALLOW_DISABLE = 0x3008000;
// Indexed by the multisample setting less one: settings 1 to 4 ask for 2, 3, 4 and 8 samples.
constexpr uint32_t SAMPLE_TYPES[4] = {2, 3, 4, 8};

// Why: re-entry guard, not a lock: moving and restyling the window send its events synchronously.
bool s_updating;
// Shared by all contexts, so the section for the error report is added once in a process, from the
// first device made.
bool s_deviceInfoReported;

// The result says whether the metric is set at all, which lets a caller tell an unset metric from
// one set to 0. Params needs that difference for vertical sync.
bool Metric(const CContext* context, uint32_t metric, int32_t* value) {
    return g_services.deviceGetMetric(context->contextIndex, metric, value) != 0;
}
int32_t MetricOr(const CContext* context, uint32_t metric, int32_t unset) {
    return DdiMetricOr(g_services, context->contextIndex, metric, unset);
}
void Report(const CContext* context, uint32_t mode, uint32_t metric, int32_t value, uint32_t notify) {
    g_services.deviceSetModeMetric(context->contextIndex, mode, metric, value, notify);
}
// For facts about the adapter, which hold in whichever mode the window is, so every mode's metrics
// get the same value.
void ReportAllModes(const CContext* context, uint32_t metric, int32_t value) {
    for (uint32_t mode = 0; mode < GR_MODES; ++mode) Report(context, mode, metric, value, 0);
}

bool DeepFormat(uint32_t format) {
    return format == PLAT_D3DFMT_R8G8B8 || format == PLAT_D3DFMT_A8R8G8B8 || format == PLAT_D3DFMT_X8R8G8B8;
}

// Refreshes the desktop mode, on which the windowed back-buffer format depends. A missing Direct3D
// object is treated like a lost device: both fall back to 1024 by 768 in 32-bit colour with
// refresh rate 0, so the later steps have a usable mode. The result also goes to the window as its
// full-screen size.
void ReadDesktopMode(CContext* context) {
    CPlatD3d9* d3d = IDxBindGet();
    const int32_t result = d3d ? d3d->GetAdapterDisplayMode(context->info.ordinal, &context->desktopMode)
                               : PLAT_D3DERR_DEVICELOST;
    if (result == PLAT_D3DERR_DEVICELOST)
        context->desktopMode = {1024, 768, 0, PLAT_D3DFMT_X8R8G8B8};
    else
        IDX_CHECK(result);
    if (context->devWindow)
        context->devWindow->SetFullscreenSize((int)context->desktopMode.width,
                                              (int)context->desktopMode.height);
    Report(context, context->devMode, METRIC_DESKTOP_REFRESH, (int32_t)context->desktopMode.refreshRate, 0);
}

// The stencil bit depends on the depth format the device was really given, not on the adapter, so
// it is added at the time of asking.
uint32_t Caps19(const CContext* context) {
    return context->info.caps | (context->stencil ? CAPS_STENCIL : 0);
}

// ---- Present parameters, creation and reset -----------------------------------------------------------

PlatD3dPresentParams Params(CContext* context) {
    PlatD3dPresentParams p = {};
    const bool fullScreen = context->devMode == 0;
    const PlatRect& rect = context->clientRect;
    // Each side is at least 1, because Direct3D takes a 0 in windowed mode as a request for the
    // window's own size. An empty rectangle gives a buffer of 1 by 1.
    p.backBufferWidth = rect.right - rect.left > 1 ? (uint32_t)(rect.right - rect.left) : 1;
    p.backBufferHeight = rect.bottom - rect.top > 1 ? (uint32_t)(rect.bottom - rect.top) : 1;
    if (fullScreen) {
        // The desktop's depth is the default and the metric overrides it if set. Anything above 16
        // becomes 32: a metric of 24 picks the 32-bit format and is reported back as 32, so the
        // core sees the depth in use.
        int32_t bits = DeepFormat(context->desktopMode.format) ? 32 : 16;
        Metric(context, METRIC_BITS, &bits);
        p.backBufferFormat = bits > 16 ? PLAT_D3DFMT_X8R8G8B8 : PLAT_D3DFMT_R5G6B5;
        Report(context, 0, METRIC_BITS, bits > 16 ? 32 : 16, 0);
    } else {
        // A windowed back buffer takes the desktop's format, so presenting needs no colour
        // conversion.
        p.backBufferFormat = context->desktopMode.format;
    }
    // Direct3D 9 accepts multisampling with the discard swap effect only.
    p.swapEffectDiscard = 1;
    p.deviceWindow = (uint64_t)context->devWindow->GetHwnd();
    p.windowed = !fullScreen;
    const int32_t level = MetricOr(context, METRIC_SAMPLES, 0);
    // A level outside 1 to 4 leaves multisampling off, which also keeps the index into the sample
    // table in range. Level 3 asks for type 4, or on a non-maskable adapter for the quality stored
    // under index 3.
    if (!(context->info.compatFlags & COMPAT_NO_MULTISAMPLE) && level >= 1 && level <= 4) {
        if (context->info.nonMaskable) {
            p.multiSampleType = PLAT_D3DMULTISAMPLE_NONMASKABLE;
            p.multiSampleQuality = context->info.msQuality[level];
        } else {
            p.multiSampleType = SAMPLE_TYPES[level - 1];
        }
    }
    p.enableAutoDepthStencil = 1;
    // The dialog box mode that AfterReset switches on needs a back buffer that can be locked.
    if (MetricOr(context, METRIC_DIALOG, 0)) p.flags = PLAT_D3DPRESENTFLAG_LOCKABLE_BACKBUFFER;
    // Direct3D requires a refresh rate of 0 in windowed mode; in full screen 0 leaves the choice
    // to the driver.
    p.fullScreenRefreshRate = fullScreen ? (uint32_t)MetricOr(context, METRIC_REFRESH, 0) : 0;
    int32_t vsync = 0;
    // Three outcomes: unset leaves the interval to Direct3D, 0 presents at once, and any other
    // value waits for one refresh.
    if (!Metric(context, METRIC_VSYNC, &vsync))
        p.presentationInterval = PLAT_D3DPRESENT_INTERVAL_DEFAULT;
    else
        p.presentationInterval = vsync ? PLAT_D3DPRESENT_INTERVAL_ONE : PLAT_D3DPRESENT_INTERVAL_IMMEDIATE;
    return p;
}

// The depth formats to try, in order; returns their count.
unsigned DepthFormats(const CContext* context, uint32_t formats[2]) {
    if (context->devMode != 0 && (context->info.compatFlags & COMPAT_WINDOWED_D16)) {
        formats[0] = PLAT_D3DFMT_D16;
        return 1;
    }
    formats[0] = PLAT_D3DFMT_D24S8;
    formats[1] = PLAT_D3DFMT_D16;
    return 2;
}

void ReportDeviceInfo(const CContext* context) {
    const DeviceInfo& info = context->info;
    if (!s_deviceInfoReported) {
        s_deviceInfoReported = true;
        char description[128];
        StrToUtf8(description, info.description, sizeof(description));
        const uint64_t v = info.driverVersionWord;
        char text[512];
        // The version word is unpacked in the order it was packed, 16 bits at a time, so driver
        // 6.14.10.5664 prints as 6.14.0010.5664.
        StrPrintf(text, sizeof(text),
                  "VendorId    = 0x%04x\r\nDeviceId    = 0x%04x\r\nVersion     = %u.%u.%04u.%04u\r\n"
                  "Description = %s\r\nCompat      = 0x%08x\r\nVidMem      = %u MB\r\n",
                  info.vendorId, info.deviceId, (unsigned)(v >> 48), (unsigned)(v >> 32 & 0xFFFF),
                  (unsigned)(v >> 16 & 0xFFFF), (unsigned)(v & 0xFFFF), description, info.compatFlags,
                  info.videoMemory >> 20);
        ErrorDumpAddSection("DirectX Device Info", text);
    }
    ReportAllModes(context, METRIC_VIDEO_MEMORY, (int32_t)info.videoMemory);
    ReportAllModes(context, METRIC_QUALITY_A, (int32_t)info.qualityA);
    ReportAllModes(context, METRIC_QUALITY_B, (int32_t)info.qualityB);
    ReportAllModes(context, METRIC_DEVICE_ID, (int32_t)info.deviceId);
    ReportAllModes(context, METRIC_VENDOR_ID, (int32_t)info.vendorId);
}

// Tries a pure device first, then the same vertex processing without that flag, then software
// processing. Hardware processing is asked for if the adapter has vertex shaders and no rule
// forbids it. On failure context->device is null, which IDxDeviceReset reads as "create" the next
// time.
bool CreateDevice(CContext* context, PlatD3dPresentParams* params) {
    CPlatD3d9* d3d = IDxBindGet();
    if (!d3d) return false;
    uint32_t behaviour = PLAT_D3DCREATE_HARDWARE_VERTEXPROCESSING;
    if ((context->info.compatFlags & COMPAT_DISABLE_HARDWARE_VERTEX_PROCESSING) ||
        !(context->info.caps & CAPS_VS))
        behaviour = PLAT_D3DCREATE_SOFTWARE_VERTEXPROCESSING;
    const uint32_t tries[3] = {behaviour | PLAT_D3DCREATE_PUREDEVICE, behaviour,
                               PLAT_D3DCREATE_SOFTWARE_VERTEXPROCESSING};
    for (unsigned i = 0; i < 3; ++i) {
        // Each try works on its own copy, since the runtime may write to the structure. Just the
        // copy that succeeded goes back to the caller, for AfterReset to read.
        PlatD3dPresentParams copy = *params;
        if (PlatD3dFailed(d3d->CreateDevice(context->info.ordinal, context->info.deviceType,
                                            copy.deviceWindow, tries[i], &copy, &context->device)))
            continue;
        *params = copy;
        context->softwareVertexProcessing = i == 2;
        ReportDeviceInfo(context);
        return true;
    }
    context->device = nullptr;
    return false;
}

// Builds the ramp from a metric in 16.16 fixed point, where 65536 means gamma 1. Nothing is set if
// the adapter lacks the capability or the metric is unset.
void GammaRamp(CContext* context) {
    int32_t metric = 0;
    if (!(context->info.caps & CAPS_GAMMA) || !Metric(context, METRIC_GAMMA, &metric)) return;
    // A metric of 0 counts as gamma 1, which also keeps the division below away from zero. With
    // 131072 gamma is 2, and entry 64 becomes the root of 64/255 times 65535, cut to 32831.
    const double gamma = metric ? (double)metric / 65536.0 : 1.0;
    PlatD3dGammaRamp ramp;
    for (unsigned i = 0; i < 256; ++i)
        ramp.red[i] = ramp.green[i] = ramp.blue[i] =
            (uint16_t)floor(pow((double)i / 255.0, 1.0 / gamma) * 65535.0);
    PlatD3dGammaRamp current;
    context->device->GetGammaRamp(&current);
    // If the device already reports this ramp, the lowest bit of each channel's last entry is
    // flipped, 65535 becoming 65534. The ramp handed over then differs from the current one by a
    // step too small to see.
    if (!memcmp(&current, &ramp, sizeof(ramp))) {
        ramp.red[255] ^= 1;
        ramp.green[255] ^= 1;
        ramp.blue[255] ^= 1;
    }
    context->device->SetGammaRamp(ramp);
}

// Brings a new or reset device to the state the rest of the back end expects, and is the place
// where devLost is cleared. The created flag separates a first device, of which nobody needs a
// notice, from a reset one.
void AfterReset(CContext* context, const PlatD3dPresentParams& params, bool created) {
    CPlatD3d9Device* device = context->device;
    // Must be set before the capabilities are reported further down, because Caps19 reads it.
    context->stencil = params.autoDepthStencilFormat == PLAT_D3DFMT_D24S8;
    context->devLost = 0;
    if (context->devMode == 0) device->SetDialogBoxMode(MetricOr(context, METRIC_DIALOG, 0) != 0);
    device->GetDisplayMode(&context->deviceMode);
    context->depthFormat = params.autoDepthStencilFormat;
    context->multiSampleType = params.multiSampleType;
    context->multiSampleQuality = params.multiSampleQuality;
    device->SetRenderState(PLAT_D3DRS_NORMALIZENORMALS, (context->info.caps & CAPS_HW_TNL) != 0);
    // Dithering is on for back buffers of two bytes per pixel, where the few colour steps would
    // show as bands.
    device->SetRenderState(PLAT_D3DRS_DITHERENABLE, PlatD3dFormatBytes(params.backBufferFormat) == 2);
    device->SetRenderState(PLAT_D3DRS_LOCALVIEWER, 0);
    // White diffuse and ambient with no specular or emissive part, so the material leaves the
    // light colours as they are.
    const PlatD3dMaterial material = {{1, 1, 1, 1}, {1, 1, 1, 1}, {}, {}, 0.0f};
    device->SetMaterial(material);
    // A new or reset device holds its own defaults: the state caches start again from the shaders' ones.
    IDxShaderResetState(context);
    IDxDrawReset(context);
    context->texBudget = context->info.videoMemory;
    IDxTextureRecreateLost(context);
    // The scratch surfaces live in the default pool, which a reset does not preserve.
    // IDxDeviceReleaseObjects drops them beforehand and they are made again here.
    for (CPlatD3d9Surface*& scratch : context->scratch)
        IDX_CHECK(device->CreateOffscreenPlainSurface(16, 16, PLAT_D3DFMT_A8R8G8B8, PLAT_D3DPOOL_DEFAULT,
                                                      &scratch));
    GammaRamp(context);
    Report(context, context->devMode, METRIC_CAPS, (int32_t)Caps19(context), 0);
    if (created) return;
    IDxDeviceInject(context, APP_MSG_DEVICE_RESET);
    g_services.deviceNotifyReset(context->contextIndex);
}

// ---- Window placement ---------------------------------------------------------------------------------

void Place(CContext* context, uint32_t changeMask) {
    CWin32Window* window = context->devWindow;
    PlatRect rect;
    window->GetClientRect(&rect);
    if (context->devMode == 2) {
        rect.left = MetricOr(context, METRIC_LEFT, rect.left);
        rect.top = MetricOr(context, METRIC_TOP, rect.top);
    }
    const int32_t width = MetricOr(context, METRIC_WIDTH, rect.right - rect.left);
    const int32_t height = MetricOr(context, METRIC_HEIGHT, rect.bottom - rect.top);
    rect.right = rect.left + width;
    rect.bottom = rect.top + height;
    // Cleared when the window has no monitor, so that a handle from an earlier placement is not
    // kept.
    if (!window->GetMonitor(&context->monitor)) context->monitor = {};
    if (context->devMode == 2) window->CalcClientRect(&rect, &rect, (changeMask & CHANGE_FIT_SECOND) != 0);
    context->clientRect = rect;
    Report(context, context->devMode, METRIC_LEFT, rect.left, 0);
    Report(context, context->devMode, METRIC_TOP, rect.top, 0);
    Report(context, context->devMode, METRIC_WIDTH, rect.right - rect.left, 0);
    Report(context, context->devMode, METRIC_HEIGHT, rect.bottom - rect.top, 0);
}

// Applies the rectangle that Place stored. A full-screen window has to start at the origin, which
// the two assertions hold Place to.
void Move(CContext* context) {
    if (context->devMode == GR_MODE_HIDDEN) return;
    const PlatRect& rect = context->clientRect;
    if (context->devMode == 0) {
        if (rect.left) ASSERT_TEXT("!x");
        if (rect.top) ASSERT_TEXT("!y");
    }
    context->devWindow->SetClientRect(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top);
}

// The update's body once the guard is set; false when the device stayed lost.
bool Update(CContext* context, uint32_t changeMask) {
    CWin32Window* window = context->devWindow;
    const uint32_t index = context->contextIndex;
    uint32_t mode = 0;
    // The core's mode wins over the context's. Writing it back gives the core a mode in the case
    // where it had none.
    if (g_services.deviceGetMode(index, &mode)) context->devMode = mode;
    g_services.deviceSetMode(index, context->devMode, 0);
    // Windowed mode rereads the desktop each time, because Params takes the back-buffer format
    // from it.
    if (context->devMode == 2 || (changeMask & CHANGE_DESKTOP)) ReadDesktopMode(context);
    // Shaders are destroyed here (mask 0x1000) once they exist.
    if (changeMask & CHANGE_TITLE) window->SetTitle(g_services.deviceGetTitle(index));
    if (changeMask & CHANGE_CAP) {
        const int32_t fps = MetricOr(context, METRIC_CAP, 0);
        // The cap becomes a shortest frame time in whole milliseconds: 60 frames give 16. A cap of
        // 0 or less means no limit, and one above 1000 also ends as 0.
        context->minFrameMs = fps > 0 ? 1000u / (uint32_t)fps : 0;
    }
    // A minimised window has no useful client area to size a back buffer from, so its reset is
    // passed over. The placement branch can still run for it.
    if ((changeMask & CHANGE_RESET) && !window->IsMinimized()) {
        // The style is set before Place, since Place starts from the client rectangle the window
        // has in its new mode.
        window->SetMode(context->devMode, (unsigned)MetricOr(context, METRIC_BORDERLESS, 0),
                        (HPlatWindow)g_services.deviceGetFlags(index));
        Place(context, changeMask);
        IDxDeviceReset(context);
        context->backBufferDesc = {};
        if (context->device && !context->devLost) {
            CPlatD3d9Surface* backBuffer = nullptr;
            // The size is read from the back buffer itself and reported over what Place wrote, so
            // the metrics match what was really made. The reference taken here must be released,
            // or it would make the next reset fail.
            IDX_CHECK(context->device->GetBackBuffer(&backBuffer));
            backBuffer->GetDesc(&context->backBufferDesc);
            backBuffer->Release();
            Report(context, context->devMode, METRIC_WIDTH, (int32_t)context->backBufferDesc.width, 0);
            Report(context, context->devMode, METRIC_HEIGHT, (int32_t)context->backBufferDesc.height, 0);
        }
        // Leaves before the window is moved or shown, and before the single settings are applied.
        // The caller learns that the device stayed lost.
        if (context->devLost) return false;
        Move(context);
        window->Show();
    } else if (changeMask & CHANGE_PLACE) {
        Place(context, changeMask);
        Move(context);
    }
    // These settings need a working device. Those below it are kept in the context and are applied
    // with or without one.
    if (context->device && !context->devLost) {
        if (changeMask & CHANGE_CLIP_PLANES) IDxDeviceApplyClipPlanes(context);
        if (changeMask & CHANGE_CURSOR) IDxDeviceApplyCursor(context);
        if (changeMask & CHANGE_GAMMA) GammaRamp(context);
        if (changeMask & CHANGE_VIEWPORT) IDxDeviceApplyViewport(context);
    }
    if (changeMask & CHANGE_TRILINEAR)
        context->trilinear =
            MetricOr(context, METRIC_TRILINEAR, 0) != 0 && (context->info.caps & CAPS_TRILINEAR);
    if (changeMask & CHANGE_SHADER) context->shaderSetting = (uint32_t)MetricOr(context, METRIC_SHADER, 3);
    if (changeMask & CHANGE_DETAIL) {
        context->textureDetail = (uint32_t)MetricOr(context, METRIC_DETAIL, 0);
        IDxTextureSetQuality(context, context->textureDetail);
    }
    return true;
}

// Full-screen and windowed switches: a mode that cannot be applied falls back as the player would expect.
void SwitchMode(CContext* context, uint32_t target) {
    uint32_t remembered = context->devMode;
    g_services.deviceGetMode(context->contextIndex, &remembered);
    g_services.deviceSetMode(context->contextIndex, target, 0);
    if (IDxDeviceUpdate(context, CHANGE_RESTORE)) return;
    if (target == 0) {
        int32_t refresh = 0;
        const bool hadRefresh =
            g_services.deviceGetMetric(context->contextIndex, METRIC_REFRESH, &refresh) != 0;
        // The refresh rate is the setting a monitor may refuse, so it is set to 0 for a second
        // attempt. If that works the 0 stays; if not, the earlier rate is put back before the old
        // mode returns.
        Report(context, 0, METRIC_REFRESH, 0, 0);
        if (IDxDeviceUpdate(context, CHANGE_RESTORE)) return;
        if (hadRefresh) Report(context, 0, METRIC_REFRESH, refresh, 0);
    }
    g_services.deviceSetMode(context->contextIndex, remembered, 0);
    IDxDeviceUpdate(context, CHANGE_RESTORE);
}

} // namespace

// ---- Context ------------------------------------------------------------------------------------------

uint32_t IDx9::IDxDeviceCreate(CContext* context, const DdiCmdCreateContext& cmd) {
    // The mode stays hidden while the window is being made, because creating it can already call
    // IDxDeviceWindowEvent with this context. Windowed mode 2 is set once the window exists.
    context->devMode = GR_MODE_HIDDEN;
    if (!IDxBindAcquire()) return DDI_STATUS_NO_API;
    if (!IDxBindCopyAdapter(cmd.adapter, &context->info)) return DDI_STATUS_NO_ADAPTER;
    const uint32_t flags = (context->info.compatFlags & COMPAT_CURSOR_FLAG) ? GR_WINDOW_FLAG_OWN_CURSOR : 0;
    context->devWindow = GrWindowCreate(g_services.deviceGetTitle(context->contextIndex), flags,
                                        IDxDeviceWindowEvent, context);
    if (!context->devWindow) return DDI_STATUS_NO_ADAPTER;
    context->viewport[2] = context->viewport[3] = 1.0f;
    context->frameCount = 1;
    context->frustumId = context->cursorTexture = context->devRenderTarget = DDI_INVALID_ID;
    context->devMode = 2;
    context->shaderSetting = 3;
    // Of the vertex shader constants 53 are held back, and each matrix takes three of the rest.
    // With 256 constants that gives 203 / 3, so 67 matrices. Without vertex shaders the count is
    // not set here.
    if (context->info.caps & CAPS_VS) context->skinningMatrices = (context->info.vsConstants - 53) / 3;
    return DDI_STATUS_OK;
}

// Releases what belongs to the device before the device, then the window, and the Direct3D binding
// last. The guard is held throughout, so window events that arrive during the teardown are treated
// as in an update and cannot start one.
uint32_t IDx9::IDxDeviceDestroy(CContext* context) {
    if (s_updating) ASSERT_TEXT("!s_updating");
    s_updating = true;
    IDxPerfHudDestroy(context);
    IDxTextureReleaseAll(context, true);
    IDxDeviceReleaseObjects(context, true);
    IDxDeviceReleaseSurfaces(context);
    if (context->readBack) context->readBack->Release();
    context->readBack = nullptr;
    if (context->device) context->device->Release();
    context->device = nullptr;
    if (context->devWindow) {
        context->devWindow->Destroy();
        // Nothing here clears devWindow, so Destroy must have led to that by the time it returns.
        if (context->devWindow) ASSERT_TEXT("!context->devWindow");
    } else if (context->devMode != GR_MODE_HIDDEN) {
        ASSERT_TEXT("context->devMode == GR_MODE_HIDDEN");
    }
    s_updating = false;
    IDxBindRelease();
    return DDI_STATUS_OK;
}

// The context lives on without its window, and IDxDeviceUpdate and IDxDeviceUpdateCmd then do
// nothing.
uint32_t IDx9::IDxDeviceDestroyWindow(CContext* context) {
    if (context->devWindow) context->devWindow->Destroy();
    if (context->devWindow) ASSERT_TEXT("!context->devWindow");
    return DDI_STATUS_OK;
}

uint32_t IDx9::IDxDeviceDisableCaps(CContext* context, const DdiCmdValue& cmd) {
    uint32_t mask = cmd.value;
    if (!(mask & ALLOW_DISABLE)) ASSERT_TEXT("cmd.disabledDevCaps & allowDisable");
    // Vertex shader constants are of no use without vertex shaders, so that capability is dropped
    // with them.
    if (mask & CAPS_VS) mask |= CAPS_VS_CONSTANTS;
    // The bits are cleared in the context's copy of the adapter data, and no code here sets them
    // again. The reduced set is then reported, so the core stops counting on them.
    context->info.caps &= ~mask;
    Report(context, context->devMode, METRIC_CAPS, (int32_t)Caps19(context), 0);
    return DDI_STATUS_OK;
}

uint32_t IDx9::IDxDeviceGetCaps(CContext* context, const DdiCmd& cmd) {
    // The record {&flag, characters, buffer}: two addresses around a count.
    struct Record {
        uint32_t bytes, type;
        DdiAddr flag;
        uint32_t chars;
        DdiAddr buffer;
    };
    // Four bytes each for size, type and count plus two eight-byte addresses make 28. The
    // assertion fails if the compiler pads the record, which would shift the fields.
    static_assert(sizeof(Record) == 28);
    // The command arrives as a bare DdiCmd, so its length is checked before the fields beyond the
    // header are read.
    if (cmd.bytes < sizeof(Record)) {
        LogMsg(LOG_ERROR, "IDxDeviceGetCaps: record of %u bytes, below %u; skipped", cmd.bytes,
               (unsigned)sizeof(Record));
        return DDI_STATUS_UNKNOWN_COMMAND;
    }
    const Record& record = (const Record&)cmd;
    // Either address may be null, and that answer is then left out. The name is written only if
    // the buffer has room for at least one character.
    if (uint32_t* flag = DdiAddrTo<uint32_t>(record.flag))
        *flag = (context->info.compatFlags & COMPAT_CAPS_FLAG_0) ? 0 : 1;
    if (wchar* buffer = DdiAddrTo<wchar>(record.buffer); buffer && record.chars)
        StrCopy(buffer, context->info.vendorName, record.chars);
    return DDI_STATUS_OK;
}

uint32_t IDx9::IDxDeviceGetWindow(CContext* context, const DdiCmdGetWindow& cmd) {
    if (!IDxBindGet()) ASSERT_TEXT("d3d");
    *DdiAddrTo<uint64_t>(cmd.window) = context->devWindow ? (uint64_t)context->devWindow->GetHwnd() : 0;
    return DDI_STATUS_OK;
}

uint32_t IDx9::IDxDeviceIme(CContext* context, const DdiCmdIme& cmd) {
    if (context->devWindow) ImeCommand(cmd.command, cmd.a, cmd.b);
    return DDI_STATUS_OK;
}

uint32_t IDx9::IDxDeviceRecreate(CContext* context) {
    if (!context->device) return IDxDeviceMissing(context, "RECREATE_DEVICE");
    // Direct3D refuses a reset inside an open scene. A device already lost is not reset here, as
    // IDxDeviceBeginScene recovers it.
    IDxDeviceEndScene(context);
    if (!context->devLost && !(context->info.compatFlags & COMPAT_NO_RECREATE)) IDxDeviceReset(context);
    return DDI_STATUS_OK;
}

uint32_t IDx9::IDxDeviceMissing(CContext* context, const char* command) {
    // Why: a device that was never made (its creation failed for every depth format, or no update has come
    // yet) is a state the core can reach; refusing keeps the process alive where an assertion would end it.
    if (!context->noDeviceLogged) {
        LogMsg(LOG_ERROR, "DdiDx9Entry: %s on context %u, which has no device; refused until one is made",
               command, context->contextIndex);
        context->noDeviceLogged = 1;
    }
    return DDI_STATUS_NO_ADAPTER;
}

// ---- Scenes, updates, resets --------------------------------------------------------------------------

uint32_t IDx9::IDxDeviceBeginScene(CContext* context) {
    if (context->inScene) return DDI_STATUS_OK;
    if (context->devLost && !IDxDeviceUpdate(context, CHANGE_RESTORE)) return DDI_STATUS_DEVICE_LOST;
    if (!context->device) return IDxDeviceMissing(context, "BeginScene");
    if (PlatD3dFailed(context->device->BeginScene())) return DDI_STATUS_DEVICE_LOST;
    context->inScene = 1;
    return DDI_STATUS_OK;
}

void IDx9::IDxDeviceEndScene(CContext* context) {
    if (!context->inScene) return;
    // The flag goes down before the device call, so the scene counts as closed whatever EndScene
    // answers.
    context->inScene = 0;
    context->device->EndScene();
}

// Turns the result of the update into a status. A context without a window has nothing to update
// and answers OK, so that case does not look like a lost device.
uint32_t IDx9::IDxDeviceUpdateCmd(CContext* context, uint32_t changeMask) {
    if (!context->devWindow) return DDI_STATUS_OK;
    return IDxDeviceUpdate(context, changeMask) ? (uint32_t)DDI_STATUS_OK : STATUS_STAYED_LOST;
}

// The one way into Update, which it surrounds with the re-entry guard. Returns 1 if the changes
// were applied, and 0 if there is no window or the device stayed lost.
uint32_t IDx9::IDxDeviceUpdate(CContext* context, uint32_t changeMask) {
    if (!context->devWindow) return 0;
    // Takes over changes that a window event left behind while an earlier update was running, and
    // clears them so they are applied once.
    changeMask |= context->pendingMask;
    context->pendingMask = 0;
    if (context->device) IDxDeviceEndScene(context);
    if (s_updating) ASSERT_TEXT("!s_updating");
    s_updating = true;
    const bool applied = Update(context, changeMask);
    if (!applied && !context->devLost) ASSERT_TEXT("context->devLost");
    s_updating = false;
    return applied ? 1 : 0;
}

// Resets the device, or creates it if there is none, trying each depth format in turn. Returns 1
// with the device ready, or 0 with devLost set. Place must have run before it, as Params sizes the
// back buffer from the client rectangle.
uint32_t IDx9::IDxDeviceReset(CContext* context) {
    // Direct3D 9 fails a reset while any default-pool resource is alive, so they all go first.
    // Shaders survive a reset and are kept.
    IDxDeviceReleaseObjects(context, false);
    ImeSetDisplayMode(context->devMode == 0);
    PlatD3dPresentParams params = Params(context);
    uint32_t formats[2];
    const unsigned count = DepthFormats(context, formats);
    bool done = false;
    // Noted before the attempts, because the pointer is set afterwards in either case.
    const bool created = !context->device;
    if (context->device) {
        IDxDeviceReleaseSurfaces(context);
        if (context->readBack) context->readBack->Release();
        context->readBack = nullptr;
        for (unsigned i = 0; i < count && !done; ++i) {
            params.autoDepthStencilFormat = formats[i];
            context->device->TestCooperativeLevel();
            // Reset may write to its argument, so each format starts from unchanged parameters. If
            // D24S8 is refused and D16 accepted, params holds D16 and AfterReset records that
            // there is no stencil.
            PlatD3dPresentParams copy = params;
            done = !PlatD3dFailed(context->device->Reset(&copy));
        }
    } else {
        for (unsigned i = 0; i < count && !done; ++i) {
            params.autoDepthStencilFormat = formats[i];
            done = CreateDevice(context, &params);
        }
    }
    if (!done) {
        // The device pointer tells the two failures apart: null after a failed creation, still set
        // after a failed reset.
        context->devLost = 1;
        return 0;
    }
    AfterReset(context, params, created);
    return 1;
}

// Used before a reset without the shaders and in the teardown with them. Pointers are cleared
// after their release, so a second call, such as a teardown after a failed reset, releases nothing
// twice.
void IDx9::IDxDeviceReleaseObjects(CContext* context, bool alsoShaders) {
    if (alsoShaders) IDxShaderDestroyAll(context);
    IDxTextureReleaseAll(context, false);
    IDxFvfDestroyDecls(context);
    IDxBufferDestroyAll(context);
    IDxDeviceReleaseTargets(context);
    if (context->targetDepth) context->targetDepth->Release();
    context->targetDepth = nullptr;
    // The size is cleared with the surface, so a later comparison of sizes cannot match a surface
    // that is gone.
    context->targetDepthWidth = context->targetDepthHeight = 0;
    for (CPlatD3d9Surface*& scratch : context->scratch) {
        if (scratch) scratch->Release();
        scratch = nullptr;
    }
}

void IDx9::IDxDeviceMarkFailed(CContext* context) {
    context->resourceFailed = 1;
}

// Puts the message into the input queue under this window's handle, as though the window had
// received it. Without a window it is dropped.
void IDx9::IDxDeviceInject(CContext* context, uint32_t message) {
    if (context->devWindow) OsInputPostMsg(OsWinMsg{context->devWindow->GetHwnd(), message, 0, 0, nullptr});
}

// ---- Window events ------------------------------------------------------------------------------------

void IDx9::IDxDeviceWindowEvent(const GrWindowEvent* event, void* param) {
    CContext* context = (CContext*)param;
    if (DdiWindowEventCommon(context, event, s_updating, g_services)) return;
    switch (event->type) {
    case GR_WINDOW_EVENT_CREATE:
        ReadDesktopMode(context);
        break;
    case GR_WINDOW_EVENT_DISPLAY_CHANGE:
        // In full screen a display change just refreshes the stored desktop mode. In the other
        // modes the window may no longer fit the desktop, so an update runs.
        if (context->devMode == 0) {
            ReadDesktopMode(context);
        } else if (s_updating) {
            // An update started from within another would trip the guard's assertion, so the
            // change waits for the next IDxDeviceUpdate.
            context->pendingMask = CHANGE_DISPLAY;
        } else {
            IDxDeviceUpdate(context, CHANGE_DISPLAY);
        }
        break;
    case GR_WINDOW_EVENT_MAXIMIZE:
        // Maximising means full screen here, mode 0, and restoring goes back to windowed mode 2.
        SwitchMode(context, 0);
        break;
    case GR_WINDOW_EVENT_RESTORE:
        SwitchMode(context, 2);
        break;
    case GR_WINDOW_EVENT_TAB:
        IDxPerfHudTab(context, event->a != 0);
        break;
    case GR_WINDOW_EVENT_SYSCHAR:
        IDxPerfHudChar(context, event->a & 0xFF);
        break;
    default:
        break;
    }
}
