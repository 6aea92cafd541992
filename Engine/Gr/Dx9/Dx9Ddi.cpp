// Dx9Ddi.cpp: the Direct3D 9 back end's entry: the walk over a buffer for one context and the dispatch of
// each record to its handler.
#include "Base/Rtl/Log.h"
#include "Engine/Gr/Dx9/Dx9PerfHud.h"
#include "Engine/Gr/Dx9/Dx9Shader.h"

using namespace IDx9;

// One table for the whole back end, not one per context. It is filled when a context is created
// and replaced by the table of the next one created, so the contexts share the services given
// last.
DdiServiceTable IDx9::g_services;

namespace {

// The bound thread's.
CDdiContextTable s_contexts;

// The services are copied before anything else, because IDxDeviceCreate already calls them for the
// window title. The index is stored before that call as well, since it is what the services are
// asked with.
uint32_t CreateContext(uint32_t contextIndex, const DdiCmdCreateContext& cmd) {
    g_services = *DdiAddrTo<const DdiServiceTable>(cmd.services);
    CContext* context = s_contexts.Make<CContext>(contextIndex);
    context->contextIndex = contextIndex;
    return IDxDeviceCreate(context, cmd);
}

uint32_t DestroyContext(uint32_t contextIndex, CContext* context) {
    // The device goes first, as its teardown still works on the context; the status is kept aside
    // because the context no longer exists after Free.
    const uint32_t status = IDxDeviceDestroy(context);
    s_contexts.Free(contextIndex, context);
    return status;
}

// Objects of the later resource code; a texture may have a render-target surface here.
uint32_t Release(CContext* context, const DdiCmdRelease& cmd) {
    switch (cmd.objectType) {
    case DDI_TEXTURE:
        // Releasing a texture, geoset or shader without a context is no error: whatever belonged
        // to the context went with it.
        if (!context) return DDI_STATUS_OK;
        // The render-target surface is released before the texture, so that no reference to the
        // texture's surface outlives this call.
        IDxDeviceReleaseTarget(context, cmd.id);
        return IDxTextureRelease(context, cmd.id);
    case DDI_GEOSET:
        if (context) IDxBufferReleaseGeoset(context, cmd.id);
        return DDI_STATUS_OK;
    case DDI_PERF_GRAPH:
        IDxPerfHudRelease(context, cmd.id);
        return DDI_STATUS_OK;
    case DDI_SHADER:
        if (context) IDxShaderRelease(context, cmd.id);
        return DDI_STATUS_OK;
    default:
        ASSERT_NO_CASE(cmd.type);
    }
}

// Tells a device never made from one that is lost, and starts no recovery of its own, unlike
// IDxDeviceBeginScene.
uint32_t ValidateShader(CContext* context, const DdiCmdId& cmd) {
    if (!context->device) return DDI_STATUS_NO_ADAPTER;
    if (context->devLost) return DDI_STATUS_DEVICE_LOST;
    return IDxShaderValidate(context, cmd.id);
}

// The records that need a context.
uint32_t RunOnContext(CContext* context, const DdiCmd& cmd) {
    switch (cmd.type) {
    case DDI_CMD_CLEAR:
        return IDxDeviceClear(context, (const DdiCmdClear&)cmd);
    case DDI_CMD_SET_CLIP_PLANES:
        return IDxDeviceSetClipPlanes(context, (const DdiCmdSetClipPlanes&)cmd);
    case DDI_CMD_DESTROY_WINDOW:
        return IDxDeviceDestroyWindow(context);
    case DDI_CMD_COPY_BACK_BUFFER:
        return IDxDeviceCopyBackBuffer(context, (const DdiCmdId&)cmd);
    case DDI_CMD_SET_CURSOR:
        return IDxDeviceSetCursor(context, (const DdiCmdSetCursor&)cmd);
    case DDI_CMD_DISABLE_CAPS:
        return IDxDeviceDisableCaps(context, (const DdiCmdValue&)cmd);
    case DDI_CMD_GET_CAPS:
        return IDxDeviceGetCaps(context, cmd);
    case DDI_CMD_GET_WINDOW:
        return IDxDeviceGetWindow(context, (const DdiCmdGetWindow&)cmd);
    case DDI_CMD_SET_HAZE:
        // Haze and lights are stored in the context alone, so they can be set before a device
        // exists and while it is lost.
        DdiHazeStore(context, (const DdiCmdSetHaze&)cmd);
        return DDI_STATUS_OK;
    case DDI_CMD_SET_HAZE_HEIGHT:
        return IDxDeviceSetHazeHeight(context, (const DdiCmdSetHazeHeight&)cmd);
    case DDI_CMD_IME:
        return IDxDeviceIme(context, (const DdiCmdIme&)cmd);
    case DDI_CMD_RECREATE_DEVICE:
        return IDxDeviceRecreate(context);
    case DDI_CMD_SHOW_PERF_HUD:
        if (!context->device) return IDxDeviceMissing(context, "SHOW_PERF_HUD");
        IDxPerfHudShow(context, ((const DdiCmdValue&)cmd).value);
        return DDI_STATUS_OK;
    case DDI_CMD_UPDATE_PERF_GRAPH:
        // A sample without a device is dropped and answered with OK, whereas showing the display
        // without one is refused.
        if (context->device) IDxPerfHudSample(context, (const DdiCmdUpdatePerfGraph&)cmd);
        return DDI_STATUS_OK;
    case DDI_CMD_PRESENT:
        return IDxDevicePresent(context, (const DdiCmdValue&)cmd);
    case DDI_CMD_READ_BACK_BUFFER:
        return IDxDeviceReadBack(context, (const DdiCmdReadBackBuffer&)cmd);
    case DDI_CMD_UPDATE_DEVICE:
        return IDxDeviceUpdateCmd(context, ((const DdiCmdValue&)cmd).value);
    case DDI_CMD_SET_RENDER_TARGET:
        return IDxDeviceSetRenderTarget(context, (const DdiCmdSetRenderTarget&)cmd);
    case DDI_CMD_SET_VIEWPORT:
        return IDxDeviceSetViewport(context, (const DdiCmdSetViewport&)cmd);
    case DDI_CMD_DRAW_BATCH:
        return IDxDrawBatch(context, (const DdiCmdDrawBatch&)cmd);
    case DDI_CMD_SET_LIGHT:
        DdiLightStore(context->lights, (const DdiCmdSetLight&)cmd);
        return DDI_STATUS_OK;
    case DDI_CMD_VALIDATE_SHADER:
        return ValidateShader(context, (const DdiCmdId&)cmd);
    case DDI_CMD_TOUCH_TEXTURES:
        return IDxTextureTouch(context, (const DdiCmdTouchTextures&)cmd);
    case DDI_CMD_UPDATE_TEXTURE_RECT:
        return IDxTextureUpdateRect(context, (const DdiCmdUpdateTextureRect&)cmd);
    // A type with no case here is skipped with OK, so it does not count as a failure of the walk.
    default:
        return DDI_STATUS_OK;
    }
}

} // namespace

// One record for the context of the walk.
uint32_t IDx9::DdiDx9Dispatch(uint32_t contextIndex, const DdiCmd& cmd) {
    // The record is checked before any cast, since each handler reads fields past the common
    // header.
    if (!DdiCmdAcceptable("DdiDx9Entry", cmd)) return DDI_STATUS_UNKNOWN_COMMAND;
    CContext* context = IDxDdiGetContext(contextIndex);
    switch (cmd.type) {
    case DDI_CMD_BATCH_SET_TEXTURES:
    case DDI_CMD_BATCH_DRAW_DYNAMIC:
    case DDI_CMD_BATCH_DRAW_STATIC:
        // These records belong inside a draw batch, where IDxDrawBatch deals with them. The two
        // draw types and the texture type raise the assertion and then share the refusal below
        // with the state record.
        ASSERT_TEXT("Encountered draw command outside of draw batch");
    case DDI_CMD_BATCH_SET_STATE:
        return DDI_STATUS_UNKNOWN_COMMAND;
    case DDI_CMD_CREATE_CONTEXT:
        return CreateContext(contextIndex, (const DdiCmdCreateContext&)cmd);
    case DDI_CMD_GET_ADAPTER: {
        const uint32_t status = IDxEnumGetAdapter((const DdiCmdGetAdapter&)cmd);
        s_contexts.Trim();
        return status;
    }
    case DDI_CMD_GET_DISPLAY_MODE:
        return IDxEnumGetDisplayMode((const DdiCmdGetDisplayMode&)cmd);
    case DDI_CMD_RELEASE:
        // Handled before the check for a missing context, because Release has its own answers for
        // that case.
        return Release(context, (const DdiCmdRelease&)cmd);
    default:
        break;
    }
    // From here on a context is required. Creating one, the adapter queries and releases have
    // already returned above, as they can run without it.
    if (!context) {
        LOG_ONCE(LOG_ERROR, "DdiDx9Entry: command %u for context %u, which does not exist; refused", cmd.type,
                 contextIndex);
        return DDI_STATUS_NO_ADAPTER;
    }
    if (cmd.type == DDI_CMD_DESTROY_CONTEXT) return DestroyContext(contextIndex, context);
    return RunOnContext(context, cmd);
}

namespace {

// Registered at start-up, so that interface 1 reaches this back end.
struct Registration {
    Registration() { GrDeviceRegisterEntry(GR_INTERFACE_DX9, DdiDx9Entry); }
} s_registration;

} // namespace

uint32_t DdiDx9Entry(uint32_t contextIndex, uint32_t bytes, const void* buffer) {
    // Entering comes before the walk, so the thread rule is settled before any record looks up a
    // context.
    s_contexts.Enter(contextIndex);
    // Why: x86-64 computes in SSE at single or double precision as the code says; there is no x87 precision
    // field to narrow for the walk.
    return DdiWalkWith(buffer, bytes,
                       [contextIndex](const DdiCmd& cmd) { return DdiDx9Dispatch(contextIndex, cmd); });
}

// Returns null for an index without a context, which DdiDx9Dispatch relies on to refuse a record.
CContext* IDx9::IDxDdiGetContext(uint32_t contextIndex) {
    return (CContext*)s_contexts.Get(contextIndex);
}
