// GlDdi.cpp: the GL ES 3 back end's entry: the walk over a buffer for one context and the dispatch of
// each record to its handler.
#include "Base/Rtl/Log.h"
#include "Engine/Gr/Gles3/GlShader.h"
#include "Platform/Window/PlatWindow.h"

using namespace IGles3;

// Takes a buffer of command records for one context and runs them in order through DdiGlEntry.
// Dispatch first answers the records that can run without a context, then refuses the others if
// the context does not exist, and passes the rest to RunOnContext, which calls the device, draw,
// shader, texture and buffer handlers. Contexts live in s_contexts from the create record to the
// destroy record. The service table below is one global, filled by the create record, so creation
// has to come before whatever calls back through it.
DdiServiceTable IGles3::g_services;

namespace {

// The bound thread's.
CDdiContextTable s_contexts;

uint32_t NotImplemented(uint32_t type) {
    LogMsg(LOG_DEBUG, "GlES DDI command not implemented: %d", (int)type);
    return DDI_STATUS_UNKNOWN_COMMAND;
}

uint32_t CreateContext(uint32_t contextIndex, const DdiCmdCreateContext& cmd) {
    // The table is copied by value, so the record's memory is not needed afterwards. It has to be
    // filled before IGlDeviceCreate, which already asks it for the window title. A second
    // context's creation overwrites it for the first one too.
    g_services = *DdiAddrTo<const DdiServiceTable>(cmd.services);
    CContext* context = s_contexts.Make<CContext>(contextIndex);
    context->contextIndex = contextIndex;
    // A failing status goes back with the context still in s_contexts; the destroy record is what
    // frees it, and IGlDeviceDestroy copes with a half-made device.
    return IGlDeviceCreate(context, cmd);
}

uint32_t DestroyContext(uint32_t contextIndex, CContext* context) {
    // The device goes first because its teardown works on the context's fields; the status is kept
    // in a local since the context is gone after Free.
    const uint32_t status = IGlDeviceDestroy(context);
    s_contexts.Free(contextIndex, context);
    return status;
}

// The display modes are the window system's: the back end draws on whatever screen it shows the window.
uint32_t GetDisplayMode(const DdiCmdGetDisplayMode& cmd) {
    // Adapter 0 is the one adapter here, as in IGlDeviceCreate.
    if (cmd.adapter) return DDI_STATUS_NO_ADAPTER;
    unsigned width, height, colorBits, refreshRate;
    if (!PlatWindowGetDisplayMode(cmd.mode, &width, &height, &colorBits, &refreshRate))
        return DDI_STATUS_NO_MODE;
    const uint32_t values[] = {width, height, colorBits, refreshRate};
    const DdiAddr outs[] = {cmd.width, cmd.height, cmd.colorBits, cmd.refreshRate};
    // Each output address is optional: one that resolves to null is skipped. On the failures above
    // no output has been written.
    for (unsigned i = 0; i < 4; ++i)
        if (uint32_t* out = DdiAddrTo<uint32_t>(outs[i])) *out = values[i];
    return DDI_STATUS_OK;
}

// Objects of the later resource code; the performance graph has none here.
uint32_t Release(CContext* context, const DdiCmdRelease& cmd) {
    // Dispatch calls this before its check for a missing context, so context may be null here.
    // Releasing an object of a context that is already gone then counts as done.
    switch (cmd.objectType) {
    case DDI_GEOSET:
        if (context) IGlBufferReleaseGeoset(context, cmd.id);
        return DDI_STATUS_OK;
    case DDI_TEXTURE:
        return context ? IGlTextureRelease(context, cmd.id) : (uint32_t)DDI_STATUS_OK;
    case DDI_SHADER:
        if (context) IGlShaderRelease(context, cmd.id);
        return DDI_STATUS_OK;
    case DDI_PERF_GRAPH:
        return DDI_STATUS_OK;
    default:
        ASSERT_NO_CASE(cmd.type);
    }
}

// The records that need a context.
uint32_t RunOnContext(CContext* context, const DdiCmd& cmd) {
    switch (cmd.type) {
    case DDI_CMD_CLEAR:
        return IGlDeviceClear(context, (const DdiCmdClear&)cmd);
    case DDI_CMD_SET_CLIP_PLANES:
        return IGlDeviceSetClipPlanes(context, (const DdiCmdSetClipPlanes&)cmd);
    case DDI_CMD_DESTROY_WINDOW:
        return IGlDeviceDestroyWindow(context);
    case DDI_CMD_SET_CURSOR:
        return IGlDeviceSetCursor(context, (const DdiCmdSetCursor&)cmd);
    case DDI_CMD_GET_WINDOW:
        return IGlDeviceGetWindow(context, (const DdiCmdGetWindow&)cmd);
    case DDI_CMD_SET_HAZE:
        DdiHazeStore(context, (const DdiCmdSetHaze&)cmd);
        return DDI_STATUS_OK;
    case DDI_CMD_SET_HAZE_HEIGHT:
        return IGlDeviceSetHazeHeight(context, (const DdiCmdSetHazeHeight&)cmd);
    case DDI_CMD_IME:
        return IGlDeviceIme(context, (const DdiCmdIme&)cmd);
    case DDI_CMD_RECREATE_DEVICE:
        return IGlDeviceRecreate(context);
    case DDI_CMD_PRESENT:
        return IGlDevicePresent(context, (const DdiCmdValue&)cmd);
    case DDI_CMD_READ_BACK_BUFFER:
        return IGlDeviceReadBack(context, (const DdiCmdReadBackBuffer&)cmd);
    case DDI_CMD_UPDATE_DEVICE:
        return IGlDeviceUpdate(context, ((const DdiCmdValue&)cmd).value);
    case DDI_CMD_SET_RENDER_TARGET:
        return IGlDeviceSetRenderTarget(context, (const DdiCmdSetRenderTarget&)cmd);
    case DDI_CMD_SET_VIEWPORT:
        return IGlDeviceSetViewport(context, (const DdiCmdSetViewport&)cmd);
    case DDI_CMD_SET_LIGHT:
        DdiLightStore(context->lights, (const DdiCmdSetLight&)cmd);
        return DDI_STATUS_OK;
    case DDI_CMD_DRAW_BATCH:
        // Drawing needs a current surface, so the test is made here, before the handler. It
        // answers the same status as the device handlers' own refusal but logs nothing.
        if (context->devSurface == EGL_NO_SURFACE) return DDI_STATUS_NO_ADAPTER;
        return IGlDrawBatch(context, (const DdiCmdDrawBatch&)cmd);
    case DDI_CMD_VALIDATE_SHADER:
        // Validation asks for the EGL context alone, where drawing and texture touching ask for
        // the surface.
        if (!context->devContext) return DDI_STATUS_NO_ADAPTER;
        return IGlShaderValidate(context, ((const DdiCmdId&)cmd).id);
    case DDI_CMD_TOUCH_TEXTURES:
        if (context->devSurface == EGL_NO_SURFACE) return DDI_STATUS_NO_ADAPTER;
        return IGlTextureTouch(context, (const DdiCmdTouchTextures&)cmd);
    case DDI_CMD_UPDATE_TEXTURE_RECT:
        return IGlTextureUpdateRect(context, (const DdiCmdUpdateTextureRect&)cmd);
    case DDI_CMD_COPY_BACK_BUFFER:
        return IGlDeviceCopyBackBuffer(context, (const DdiCmdId&)cmd);
    default:
        return DDI_STATUS_OK; // the performance overlay's no-ops
    }
}

// One record for the context of the walk.
uint32_t Dispatch(uint32_t contextIndex, const DdiCmd& cmd) {
    // The range test comes first, so a type beyond the known commands gets no further than the
    // debug log line.
    if (cmd.type >= DDI_CMDS || cmd.type == 19 || cmd.type == 31) return NotImplemented(cmd.type);
    if (!DdiCmdAcceptable("DdiGlEntry", cmd)) return DDI_STATUS_UNKNOWN_COMMAND;
    // Looked up anew for each record, because a create or destroy record earlier in the same
    // buffer changes the answer. It may be null until the check below.
    CContext* context = IGlDdiGetContext(contextIndex);
    switch (cmd.type) {
    case DDI_CMD_DISABLE_CAPS:
    case DDI_CMD_GET_CAPS:
        return NotImplemented(cmd.type);
    case DDI_CMD_BATCH_SET_TEXTURES:
    case DDI_CMD_BATCH_DRAW_DYNAMIC:
    case DDI_CMD_BATCH_DRAW_STATIC:
        ASSERT_TEXT("Encountered draw command outside of draw batch");
    case DDI_CMD_BATCH_SET_STATE:
        return NotImplemented(cmd.type);
    // Creation has to be handled in this first switch: its context does not exist yet, and the
    // null check below would refuse it.
    case DDI_CMD_CREATE_CONTEXT:
        return CreateContext(contextIndex, (const DdiCmdCreateContext&)cmd);
    case DDI_CMD_GET_ADAPTER: {
        const uint32_t status = IGlDeviceGetAdapter((const DdiCmdGetAdapter&)cmd);
        s_contexts.Trim();
        return status;
    }
    case DDI_CMD_GET_DISPLAY_MODE:
        return GetDisplayMode((const DdiCmdGetDisplayMode&)cmd);
    case DDI_CMD_RELEASE:
        return Release(context, (const DdiCmdRelease&)cmd);
    default:
        break;
    }
    // From here on the context is known to exist, so the handlers reached through RunOnContext do
    // not test for null.
    if (!context) {
        LOG_ONCE(LOG_ERROR, "DdiGlEntry: command %u for context %u, which does not exist; refused", cmd.type,
                 contextIndex);
        return DDI_STATUS_NO_ADAPTER;
    }
    if (cmd.type == DDI_CMD_DESTROY_CONTEXT) return DestroyContext(contextIndex, context);
    return RunOnContext(context, cmd);
}

// Registered at start-up, so that interface 2 reaches this back end.
struct Registration {
    // Runs during static initialisation, before main, so it must not count on other files' static
    // objects being constructed.
    Registration() { GrDeviceRegisterEntry(GR_INTERFACE_GLES3, DdiGlEntry); }
} s_registration;

} // namespace

uint32_t DdiGlEntry(uint32_t contextIndex, uint32_t bytes, const void* buffer) {
    // Has to come before the walk, since Dispatch looks contexts up in s_contexts for each record.
    s_contexts.Enter(contextIndex);
    // Why: x86-64 computes in SSE at single or double precision as the code says; there is no x87 precision
    // field to narrow for the walk.
    return DdiWalkWith(buffer, bytes,
                       [contextIndex](const DdiCmd& cmd) { return Dispatch(contextIndex, cmd); });
}

CContext* IGles3::IGlDdiGetContext(uint32_t contextIndex) {
    return (CContext*)s_contexts.Get(contextIndex);
}
