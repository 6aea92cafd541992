// Dx9DevFrame.cpp: the commands that make a frame on a Direct3D 9 context: clear, clip planes, viewport,
// render target with its depth surface, cursor, haze, present with its frame cap, read-back and the copy of
// the back buffer.
#include "Base/Os/Win32/Input/OsInput.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/RtlMath.h"
#include "Engine/Gr/DdiDispatchWindow.h"
#include "Engine/Gr/Dx9/Dx9PerfHud.h"
#include "Platform/Clock/PlatClock.h"

using namespace IDx9;

namespace {

// True for the three formats with 8 bits per colour channel. IDxDevicePresent then counts 4 bytes
// a pixel and IDxDeviceApplyCursor picks the ARGB8888 cursor; any other format is handled as a
// 16-bit mode.
bool DeepBackBufferFormat(uint32_t format) {
    return format == PLAT_D3DFMT_R8G8B8 || format == PLAT_D3DFMT_A8R8G8B8 || format == PLAT_D3DFMT_X8R8G8B8;
}

// The engine format of a back buffer's format.
uint32_t EngineFormat(uint32_t format) {
    // Formats that differ only in having an alpha channel or unused bits share one engine value,
    // so the read-back converter sees no difference between them.
    switch (format) {
    case PLAT_D3DFMT_R8G8B8:
        return 4;
    case PLAT_D3DFMT_A8R8G8B8:
    case PLAT_D3DFMT_X8R8G8B8:
        return 0;
    case PLAT_D3DFMT_R5G6B5:
        return 5;
    case PLAT_D3DFMT_X1R5G5B5:
    case PLAT_D3DFMT_A1R5G5B5:
        return 3;
    case PLAT_D3DFMT_A4R4G4B4:
    case PLAT_D3DFMT_X4R4G4B4:
        return 2;
    default:
        ASSERT_NO_CASE(mode.Format);
    }
}

// A null surface counts as 0 bytes, which lets IDxDevicePresent add up surfaces that may not
// exist. The width is widened first, so the product is formed in 64 bits. Samples of a
// multisampled surface are not counted.
uint64_t SurfaceBytes(CPlatD3d9Surface* surface) {
    if (!surface) return 0;
    PlatD3dSurfaceDesc desc = {};
    surface->GetDesc(&desc);
    return (uint64_t)desc.width * desc.height * PlatD3dFormatBytes(desc.format);
}

// Fetches each surface once and holds the reference until IDxDeviceReleaseSurfaces. Direct3D
// returns the depth surface bound at that moment, so IDxDeviceSetRenderTarget calls this before it
// binds another one. The depth result is not checked, so depthSurface can stay null.
void TakeSurfaces(CContext* context) {
    if (!context->backBuffer) IDX_CHECK(context->device->GetBackBuffer(&context->backBuffer));
    if (!context->depthSurface) context->device->GetDepthStencilSurface(&context->depthSurface);
}

// The same texture id can be listed twice, once as colour (depth 0) and once as depth (depth 1),
// so both values form the key. The pointer leads into the list and should not be kept across an
// add or a removal.
TargetSurface* FindTarget(CContext* context, uint32_t textureId, uint32_t depth) {
    for (unsigned i = 0; i < context->targets.Count(); ++i)
        if (context->targets[i].textureId == textureId && context->targets[i].depth == depth)
            return &context->targets[i];
    return nullptr;
}

// The level-0 surface of a render-target texture, held from its first use as a target; the status when none.
uint32_t TargetLookup(CContext* context, uint32_t textureId, uint32_t depth, TargetSurface** out) {
    *out = FindTarget(context, textureId, depth);
    if (*out) return DDI_STATUS_OK;
    uint32_t format = 0;
    GrImageDims size = {};
    CPlatD3d9Surface* surface = nullptr;
    const uint32_t status = IDxTextureGetSurface(context, textureId, false, true, &format, &size, &surface);
    // Nothing is listed on failure, so a later command for the same texture asks for its surface
    // again.
    if (!surface) return status;
    *out = &context->targets[context->targets.Add({textureId, depth, surface, size.width, size.height})];
    return DDI_STATUS_OK;
}

// The shared depth surface grown to hold width x height; 8 when video memory is exhausted.
uint32_t GrowTargetDepth(CContext* context, uint32_t width, uint32_t height) {
    // Both sides must fit. A larger surface is reused as it is, since Direct3D 9 lets the depth
    // surface exceed the render target.
    if (context->targetDepth && width <= context->targetDepthWidth && height <= context->targetDepthHeight)
        return DDI_STATUS_OK;
    // The old surface goes before the new one is made, so the two never need video memory
    // together; evicting the managed resources frees more.
    if (context->targetDepth) context->targetDepth->Release();
    context->targetDepth = nullptr;
    context->device->EvictManagedResources();
    // Each side only grows, so targets of different shapes do not force a new surface at every
    // switch: with 512x256 held, a request for 256x512 makes 512x512, which then serves both.
    const uint32_t w = width > context->targetDepthWidth ? width : context->targetDepthWidth;
    const uint32_t h = height > context->targetDepthHeight ? height : context->targetDepthHeight;
    const int32_t result = context->device->CreateDepthStencilSurface(
        w, h, context->depthFormat, PLAT_D3DMULTISAMPLE_NONE, 0, true, &context->targetDepth);
    if (result == PLAT_D3DERR_OUTOFVIDEOMEMORY) {
        context->targetDepth = nullptr;
        // With the sizes back at 0 the next attempt asks for just what its target needs, not for
        // the larger size that failed.
        context->targetDepthWidth = context->targetDepthHeight = 0;
        return STATUS_NO_DEPTH_MEMORY;
    }
    IDX_CHECK(result);
    context->targetDepthWidth = w;
    context->targetDepthHeight = h;
    return DDI_STATUS_OK;
}

} // namespace

// ---- Surfaces of the frame ----------------------------------------------------------------------------

void IDx9::IDxDeviceReleaseSurfaces(CContext* context) {
    // The pointers are cleared after the release, so a second call does nothing and TakeSurfaces
    // fetches new references when they are next needed.
    if (context->backBuffer) context->backBuffer->Release();
    if (context->depthSurface) context->depthSurface->Release();
    context->backBuffer = context->depthSurface = nullptr;
}

void IDx9::IDxDeviceReleaseTargets(CContext* context) {
    for (unsigned i = 0; i < context->targets.Count(); ++i) context->targets[i].surface->Release();
    context->targets.Clear();
}

// Drops the colour and the depth entry of the texture. The walk runs from the end because the gap
// is filled with the last entry: with three entries and a match at index 0, entry 2 moves to 0 and
// has already been checked, so nothing is skipped.
void IDx9::IDxDeviceReleaseTarget(CContext* context, uint32_t textureId) {
    for (unsigned i = context->targets.Count(); i-- > 0;) {
        if (context->targets[i].textureId != textureId) continue;
        context->targets[i].surface->Release();
        context->targets[i] = context->targets[context->targets.Count() - 1];
        context->targets.Trim(context->targets.Count() - 1);
    }
}

// ---- Clear, clip planes, viewport, target -------------------------------------------------------------

uint32_t IDx9::IDxDeviceClear(CContext* context, const DdiCmdClear& cmd) {
    if (!context->device && !context->devLost) return IDxDeviceMissing(context, "CLEAR");
    if (const uint32_t status = IDxDeviceBeginScene(context)) return status;
    uint32_t flags = 0;
    if (cmd.flags & 1) flags |= PLAT_D3DCLEAR_TARGET;
    // Depth and stencil clears need a bound depth surface; depthDisabled is set by
    // IDxDeviceSetRenderTarget when the target was chosen without one.
    if (cmd.flags & 2) {
        if (context->depthDisabled) ASSERT_TEXT("!context->depthDisabled");
        flags |= PLAT_D3DCLEAR_ZBUFFER;
    }
    // The stencil request is dropped without an error when the context has no stencil, because
    // Direct3D fails the whole Clear if asked for a buffer that is not there.
    if ((cmd.flags & 4) && context->stencil) {
        if (context->depthDisabled) ASSERT_TEXT("!context->depthDisabled");
        flags |= PLAT_D3DCLEAR_STENCIL;
    }
    // Depth clears to 1.0, the far end of the 0 to 1 range that IDxDeviceApplyViewport sets, and
    // stencil to 0.
    IDX_CHECK(context->device->Clear(flags, cmd.colour, 1.0f, 0));
    return DDI_STATUS_OK;
}

void IDx9::IDxDeviceApplyClipPlanes(CContext* context) {
    // Every adapter keeps its planes out of Direct3D's own clipping; the draw constants take them.
    context->clipPlanes = context->planes.Count() / 4;
}

// Only the id is kept; the matrix is merely required to be present when the id is valid. The plane
// count is refreshed here too, which is how IDxDeviceSetClipPlanes puts new planes into effect at
// once.
void IDx9::IDxDeviceSetFrustum(CContext* context, const float* matrix, uint32_t frustumId) {
    if (frustumId != DDI_INVALID_ID && !matrix) ASSERT_TEXT("frustumId == DDI_INVALID_ID || matrix");
    context->frustumId = frustumId;
    IDxDeviceApplyClipPlanes(context);
}

uint32_t IDx9::IDxDeviceSetClipPlanes(CContext* context, const DdiCmdSetClipPlanes& cmd) {
    if (!context->device) return IDxDeviceMissing(context, "SET_CLIP_PLANES");
    // Why: the count comes with the record; planes beyond its byte count are never read.
    const uint32_t room = (cmd.bytes - (uint32_t)sizeof(cmd)) / (4 * sizeof(float));
    const uint32_t count = cmd.count < room ? cmd.count : room;
    context->planes.Assign(&cmd.planes[0][0], count * 4);
    if (cmd.applyNow && !context->devLost) IDxDeviceSetFrustum(context, nullptr, DDI_INVALID_ID);
    return DDI_STATUS_OK;
}

uint32_t IDx9::IDxDeviceApplyViewport(CContext* context) {
    int32_t width = (int32_t)context->backBufferDesc.width, height = (int32_t)context->backBufferDesc.height;
    // The size comes from the bound colour target. If that target is no longer in the list, the
    // size of the back buffer is used.
    if (context->devRenderTarget != DDI_INVALID_ID) {
        if (TargetSurface* target = FindTarget(context, context->devRenderTarget, 0)) {
            width = (int32_t)target->width;
            height = (int32_t)target->height;
        }
    }
    if (width < 0 || height < 0) {
        LogMsg(LOG_ERROR, "rt 0x%x, width %u, height %u, bb width %u, bb height %u", context->devRenderTarget,
               (unsigned)width, (unsigned)height, context->backBufferDesc.width,
               context->backBufferDesc.height);
        if (width < 0) ASSERT_TEXT("(int)width >= 0");
        ASSERT_TEXT("(int)height >= 0");
    }
    const float* v = context->viewport;
    const float w = (float)width, h = (float)height;
    PlatD3dViewport viewport;
    // The stored rectangle holds fractions of the target with y running upwards, while Direct3D
    // counts rows from the top, so y1 gives the top edge. On a 600-row target, y0 = 0 and y1 = 0.5
    // give y = 300 and height 300, the lower half.
    const int x = MathRound(v[0] * w), y = MathRound((1.0f - v[3]) * h);
    viewport.x = (uint32_t)x;
    viewport.y = (uint32_t)y;
    // Both edges are rounded and then subtracted, rather than rounding the size itself. Two
    // viewports that meet at the same fraction thus meet at the same pixel, with no gap or
    // overlap.
    viewport.width = (uint32_t)(MathRound(v[2] * w) - x);
    viewport.height = (uint32_t)(MathRound((1.0f - v[1]) * h) - y);
    viewport.minZ = 0.0f;
    viewport.maxZ = 1.0f;
    return PlatD3dFailed(context->device->SetViewport(viewport)) ? DDI_STATUS_NOT_POSSIBLE : DDI_STATUS_OK;
}

uint32_t IDx9::IDxDeviceSetViewport(CContext* context, const DdiCmdSetViewport& cmd) {
    // The rectangle is stored before any check, so it survives a missing or lost device and is
    // used by the next IDxDeviceApplyViewport, which also runs on each successful change of
    // target.
    context->viewport[0] = cmd.x0;
    context->viewport[1] = cmd.y0;
    context->viewport[2] = cmd.x1;
    context->viewport[3] = cmd.y1;
    if (!cmd.applyNow) return DDI_STATUS_OK;
    if (!context->device) return IDxDeviceMissing(context, "SET_VIEWPORT");
    if (!context->devLost) IDxDeviceApplyViewport(context);
    return DDI_STATUS_OK;
}

uint32_t IDx9::IDxDeviceSetRenderTarget(CContext* context, const DdiCmdSetRenderTarget& cmd) {
    if (!context->device) return IDxDeviceMissing(context, "SET_RENDER_TARGET");
    if (context->devLost) return DDI_STATUS_DEVICE_LOST;
    // The back buffer and its depth surface must be in hand before the bindings change, since they
    // are needed to switch back.
    TakeSurfaces(context);
    context->devRenderTarget = cmd.colourId;
    CPlatD3d9Surface* depthTexture = nullptr;
    if (cmd.depthId != DDI_INVALID_ID) {
        TargetSurface* depth = nullptr;
        TargetLookup(context, cmd.depthId, 1, &depth);
        if (!depth) ASSERT_TEXT("depthTarget");
        // The surface pointer is taken out of the entry because the colour lookup below can add to
        // the same list.
        depthTexture = depth->surface;
    }
    if (cmd.colourId == DDI_INVALID_ID) {
        context->depthDisabled = 0;
        IDX_CHECK(context->device->SetRenderTarget(0, context->backBuffer));
        // A depth texture given with the command takes the place of the back buffer's own depth
        // surface.
        IDX_CHECK(
            context->device->SetDepthStencilSurface(depthTexture ? depthTexture : context->depthSurface));
        IDxDeviceApplyViewport(context);
        return DDI_STATUS_OK;
    }
    TargetSurface* target = nullptr;
    uint32_t status = TargetLookup(context, cmd.colourId, 0, &target);
    if (!target) return status;
    // This follows the command alone. With COMPAT_DEPTH_ALWAYS a depth surface is bound below even
    // when the command wants none, yet depthDisabled stays set.
    context->depthDisabled = !cmd.useDepthBuffer;
    CPlatD3d9Surface* depth = nullptr;
    if (cmd.useDepthBuffer || (context->info.compatFlags & COMPAT_DEPTH_ALWAYS)) {
        // Direct3D 9 needs a depth surface at least as large as the target and with the same
        // multisampling. The order of choice is the given depth texture, then the back buffer's
        // depth surface if it fits and is not multisampled, then the shared one, grown as needed.
        const PlatD3dSurfaceDesc& bb = context->backBufferDesc;
        if (depthTexture) {
            depth = depthTexture;
        } else if (target->width <= bb.width && target->height <= bb.height &&
                   bb.multiSampleType == PLAT_D3DMULTISAMPLE_NONE) {
            depth = context->depthSurface;
        } else {
            status = GrowTargetDepth(context, target->width, target->height);
            depth = context->targetDepth;
        }
    }
    const int32_t result = context->device->SetRenderTarget(0, target->surface);
    // The listed surface is dropped, so the next use looks it up afresh, and resourceFailed makes
    // the next IDxDevicePresent inject APP_MSG_RESOURCE_FAILED. The caller gets a not-ready status
    // instead of a failed check.
    if (result == PLAT_D3DERR_DRIVERINTERNALERROR) {
        IDxDeviceReleaseTarget(context, cmd.colourId);
        context->resourceFailed = 1;
        return DDI_STATUS_NOT_READY;
    }
    IDX_CHECK(result);
    IDX_CHECK(context->device->SetDepthStencilSurface(depth));
    // Direct3D resets the viewport to the whole surface when render target 0 changes, so the
    // stored rectangle has to be applied again.
    IDxDeviceApplyViewport(context);
    // Still carries the result of GrowTargetDepth: when depth memory ran out, the colour target is
    // bound without depth and the caller is told so.
    return status;
}

// ---- Cursor and haze ----------------------------------------------------------------------------------

void IDx9::IDxDeviceApplyCursor(CContext* context) {
    DdiCursorApply(context, g_services,
                   DeepBackBufferFormat(context->deviceMode.format) ? GR_FORMAT_ARGB8888 : DDI_CURSOR_RGB565);
}

uint32_t IDx9::IDxDeviceSetCursor(CContext* context, const DdiCmdSetCursor& cmd) {
    if (!(context->info.caps & CAPS_HAL)) return DDI_STATUS_NOT_POSSIBLE;
    // The cursor is stored first because IDxDeviceApplyCursor takes no image of its own and works
    // from what the context holds.
    DdiCursorStore(context, cmd);
    IDxDeviceApplyCursor(context);
    return DDI_STATUS_OK;
}

uint32_t IDx9::IDxDeviceSetHazeHeight(CContext* context, const DdiCmdSetHazeHeight& cmd) {
    if (context->info.compatFlags & COMPAT_NO_HEIGHT_HAZE) return DDI_STATUS_OK;
    context->heightHazeOn = DdiHazeHeightCompute(cmd, context->heightHaze);
    return DDI_STATUS_OK;
}

// ---- Present ------------------------------------------------------------------------------------------

uint32_t IDx9::IDxDevicePresent(CContext* context, const DdiCmdValue& cmd) {
    if (!context->device) return IDxDeviceMissing(context, "PRESENT");
    if (!context->devWindow) return DDI_STATUS_OK;
    // The scene is ended before presenting, as Direct3D requires.
    IDxDeviceEndScene(context);
    IDxPerfHudDraw(context);
    IDxDrawForgetFvf(context);
    // Estimates the memory of the swap chain: one screen-sized buffer at 4 or 2 bytes a pixel,
    // plus the surfaces now held. A 1024x768 mode at 4 bytes adds 3,145,728 bytes for the first
    // part.
    uint64_t swapChain = (uint64_t)(DeepBackBufferFormat(context->deviceMode.format) ? 4 : 2) *
                         context->deviceMode.width * context->deviceMode.height;
    swapChain += SurfaceBytes(context->backBuffer) + SurfaceBytes(context->depthSurface) +
                 SurfaceBytes(context->targetDepth);
    g_services.perfAddCounter(GR_COUNTER_VIDMEM_RESOURCES, context->frameResourceBytes);
    g_services.perfAddCounter(GR_COUNTER_VIDMEM_TOTAL, context->frameResourceBytes + (uint32_t)swapChain);
    // Must follow the sum above, where a released surface would count as 0.
    IDxDeviceReleaseSurfaces(context);
    // A nonzero value skips both the present and the frame cap, while the per-frame upkeep below
    // still runs.
    if (!cmd.value) {
        if (context->device->Present() == PLAT_D3DERR_DEVICELOST) context->devLost = 1;
        if (context->minFrameMs) {
            const uint64_t now = PlatClockFileTime();
            // The clock counts in units of 100 ns, so 10000 of them make a millisecond. With a
            // minimum of 16 ms and 5 ms elapsed, the sleep is 11 ms.
            const uint64_t elapsed = (now - context->lastPresent) / 10000;
            if (elapsed < context->minFrameMs) PlatClockSleep(context->minFrameMs - (uint32_t)elapsed);
            context->lastPresent = now;
        }
    }
    IDxBufferFrame(context);
    IDxTextureManageMemory(context, swapChain);
    // The count skips 0 when it wraps, so no frame is ever numbered 0 after this step.
    if (++context->frameCount == 0) context->frameCount = 1;
    context->frameResourceBytes = 0;
    OsInputCompact(context->devWindow->GetHwnd());
    if (context->resourceFailed) {
        // Cleared before the message goes out, so several failures in one frame give a single
        // message and a failure raised while injecting it is kept for the next present.
        context->resourceFailed = 0;
        IDxDeviceInject(context, APP_MSG_RESOURCE_FAILED);
    }
    return DDI_STATUS_OK;
}

// ---- Read-back and copy -------------------------------------------------------------------------------

namespace {

// The surface to read from the back buffer: itself, or a resolved copy when it is multisampled.
CPlatD3d9Surface* Resolve(CContext* context, CPlatD3d9Surface* backBuffer, const PlatD3dSurfaceDesc& desc) {
    // Every path returns a surface with a reference that the caller must release, hence the AddRef
    // where the back buffer itself is returned.
    if (desc.multiSampleType == PLAT_D3DMULTISAMPLE_NONE) {
        backBuffer->AddRef();
        return backBuffer;
    }
    CPlatD3d9Surface* resolve = nullptr;
    int32_t result = context->device->CreateRenderTarget(desc.width, desc.height, desc.format,
                                                         PLAT_D3DMULTISAMPLE_NONE, 0, false, &resolve);
    if (PlatD3dFailed(result)) {
        // Evicting managed resources frees video memory for one second attempt.
        context->device->EvictManagedResources();
        result = context->device->CreateRenderTarget(desc.width, desc.height, desc.format,
                                                     PLAT_D3DMULTISAMPLE_NONE, 0, false, &resolve);
    }
    if (PlatD3dFailed(result)) {
        LogMsg(LOG_ERROR,
               "Unable to create temp resolving surface for anti-aliased back buffer. (%u, %u) %u 0x%08x",
               desc.width, desc.height, desc.format, (unsigned)result);
        // Falls back to the multisampled surface. Direct3D cannot read such a surface back, so the
        // failure then shows in the status of GetRenderTargetData.
        backBuffer->AddRef();
        return backBuffer;
    }
    result = context->device->StretchRect(backBuffer, resolve, false);
    if (PlatD3dFailed(result)) {
        LogMsg(LOG_ERROR, "StretchRect to resolve surface failed. (%u, %u) %u 0x%08x", desc.width,
               desc.height, desc.format, (unsigned)result);
        resolve->Release();
        backBuffer->AddRef();
        return backBuffer;
    }
    return resolve;
}

uint32_t StatusOf(int32_t result) {
    if (!PlatD3dFailed(result)) return DDI_STATUS_OK;
    if (result == PLAT_D3DERR_DEVICELOST) return DDI_STATUS_DEVICE_LOST;
    if (result == PLAT_D3DERR_NOTAVAILABLE) return DDI_STATUS_NOT_POSSIBLE;
    return DDI_STATUS_UNKNOWN_COMMAND;
}

} // namespace

namespace {

// Keeps the system-memory surface of the read-back for desc, made anew only when its size or format changes.
void KeepReadBackSurface(CContext* context, const PlatD3dSurfaceDesc& desc) {
    const PlatD3dSurfaceDesc& kept = context->readBackDesc;
    // GetRenderTargetData needs a system-memory surface of exactly the source's size and format,
    // so a larger one will not do here, unlike in GrowTargetDepth.
    if (context->readBack && kept.width == desc.width && kept.height == desc.height &&
        kept.format == desc.format)
        return;
    if (context->readBack) context->readBack->Release();
    context->readBack = nullptr;
    const int32_t result = context->device->CreateOffscreenPlainSurface(
        desc.width, desc.height, desc.format, PLAT_D3DPOOL_SYSTEMMEM, &context->readBack);
    if (result == PLAT_D3DERR_INVALIDCALL)
        LogMsg(LOG_ERROR, "(%u, %u, %u)", desc.width, desc.height, desc.format);
    IDX_CHECK(result);
    context->readBackDesc = desc;
}

} // namespace

uint32_t IDx9::IDxDeviceReadBack(CContext* context, const DdiCmdReadBackBuffer& cmd) {
    if (!context->device) return IDxDeviceMissing(context, "READ_BACK_BUFFER");
    if (context->devLost) return DDI_STATUS_DEVICE_LOST;
    IDxDeviceEndScene(context);
    // The performance display is drawn only into the back buffer, never into a texture target that
    // is being read.
    if (context->devRenderTarget == DDI_INVALID_ID) {
        IDxPerfHudDraw(context);
        IDxDrawForgetFvf(context);
    }
    PlatD3dSurfaceDesc desc = context->backBufferDesc;
    CPlatD3d9Surface* source = nullptr;
    if (context->devRenderTarget == DDI_INVALID_ID) {
        if (!desc.width || !desc.height) return DDI_STATUS_OK;
        CPlatD3d9Surface* backBuffer = nullptr;
        IDX_CHECK(context->device->GetBackBuffer(&backBuffer));
        source = Resolve(context, backBuffer, desc);
        // Resolve returned its own reference, so this one can go even when source is the same
        // surface.
        backBuffer->Release();
    } else {
        TargetSurface* target = nullptr;
        if (const uint32_t status = TargetLookup(context, context->devRenderTarget, 0, &target))
            return status;
        if (!target->width || !target->height) return DDI_STATUS_OK;
        // A texture target can differ from the back buffer in size and format, so desc is replaced
        // before the format and the read-back surface are chosen from it.
        target->surface->GetDesc(&desc);
        source = target->surface;
        source->AddRef();
    }
    const uint32_t format = EngineFormat(desc.format);
    KeepReadBackSurface(context, desc);
    const uint32_t status = StatusOf(context->device->GetRenderTargetData(source, context->readBack));
    source->Release();
    PlatD3dLockedRect locked = {};
    // The converter below is called even when the copy or the lock failed; it then gets null bits
    // and a pitch of 0 and must handle that.
    const bool haveBits =
        status == DDI_STATUS_OK && !PlatD3dFailed(context->readBack->LockRect(&locked, true));
    const GrImageDims dest = {cmd.width, cmd.height}, size = {desc.width, desc.height};
    ((FDdiReadBackConvert)DdiAddrTo<void>(cmd.convert))(DdiAddrTo<void>(cmd.bits), cmd.format, &dest,
                                                        haveBits ? locked.bits : nullptr, format, &size,
                                                        haveBits ? (uint32_t)locked.pitch : 0);
    // The unlock waits until the converter is done, because the locked bits are valid only until
    // then.
    if (haveBits) IDX_CHECK(context->readBack->UnlockRect());
    return status;
}

uint32_t IDx9::IDxDeviceCopyBackBuffer(CContext* context, const DdiCmdId& cmd) {
    if (!context->device) return IDxDeviceMissing(context, "COPY_BACK_BUFFER");
    if (context->devLost) return DDI_STATUS_DEVICE_LOST;
    IDxDeviceEndScene(context);
    if (context->devRenderTarget != DDI_INVALID_ID) ASSERT_TEXT("context->devRenderTarget == DDI_INVALID_ID");
    CPlatD3d9Surface* backBuffer = nullptr;
    IDX_CHECK(context->device->GetBackBuffer(&backBuffer));
    TargetSurface* target = nullptr;
    TargetLookup(context, cmd.id, 0, &target);
    uint32_t status = DDI_STATUS_NOT_POSSIBLE;
    // The copy is made only between equal sizes, so it never scales. A missing target or another
    // size leaves the status at not possible.
    if (target && target->width == context->backBufferDesc.width &&
        target->height == context->backBufferDesc.height) {
        const int32_t result = context->device->StretchRect(backBuffer, target->surface, false);
        // A lost device is an expected outcome and is reported as a status, while other failures
        // are logged and go to the check.
        if (result == PLAT_D3DERR_DEVICELOST) {
            status = DDI_STATUS_DEVICE_LOST;
        } else {
            if (PlatD3dFailed(result))
                LogMsg(LOG_ERROR, "Failed to copy %u to %u.", context->backBufferDesc.format,
                       context->backBufferDesc.format);
            IDX_CHECK(result);
            status = DDI_STATUS_OK;
        }
    }
    backBuffer->Release();
    return status;
}
