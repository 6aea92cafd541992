// PostProcTargets.cpp: the off-screen surfaces of the full-screen passes.
#include "Engine/Services/PostProc/PostProcTargets.h"

#include "Engine/Gr/GrTexture.h"

#include "Base/Rtl/Log.h"

namespace {

// Keeps one shared set of off-screen surfaces matched to the back buffer. Init records which slots
// are wanted and Prepare runs every frame; both go through Update, which returns at once while
// size and recreate counter are unchanged, and otherwise tests the set or makes it again. A
// failure releases everything and blocks further attempts until Init is called.
constexpr unsigned kMetricBackBufferWidth = 10, kMetricBackBufferHeight = 11;
// Creation order: the full-size surfaces first.
constexpr uint8_t kCreateOrder[] = {6, 7, 8, 2, 3, 4, 5};
constexpr uint8_t kTestOrder[] = {6, 7, 4, 5};

// The size of 0 x 0 differs from any usable back buffer, so the first Update that sees one goes on
// to make the surfaces.
PostRenderTargets s_targets = {0, {0, 0}, {}, -1, 0};

unsigned SlotFormat(unsigned slot) {
    return slot == POST_SURFACE_DEPTH ? POSTPROC_FORMAT_INTZ : POSTPROC_FORMAT_XRGB8888;
}

} // namespace

PostProcDims PostRenderTargets::GetDims(unsigned index) const {
    return PostProcGetDims(dims[0], dims[1], index);
}

unsigned PostRenderTargets::Test(HGrDevice device) {
    unsigned ok = 1;
    for (uint8_t slot : kTestOrder) {
        if (!surfaces[slot]) continue;
        // Flushing earlier work first lets the result of the flush below speak for this binding.
        GrDeviceFlush(device);
        GrDeviceSetRenderTarget(device, surfaces[slot], 0, nullptr);
        if (!GrDeviceFlush(device)) {
            ok = 0;
            break;
        }
    }
    GrDeviceSetRenderTarget(device, nullptr, 1, nullptr);
    return ok;
}

unsigned PostRenderTargets::Update(HGrDevice device) {
    if (failed) return 0;
    const int counter = int(GrDeviceGetRecreateCount(device));
    const unsigned width = GrDeviceGetMetric(device, kMetricBackBufferWidth);
    const unsigned height = GrDeviceGetMetric(device, kMetricBackBufferHeight);
    // Why: an empty back buffer is never usable, also when it was empty last frame (no surface exists).
    if (!width || !height) {
        // Recording the empty size makes the next usable one count as a change: 1280 x 720, then 0
        // x 0, then 1280 x 720 resizes the surfaces again.
        dims[0] = width;
        dims[1] = height;
        recreateCount = counter;
        return 0;
    }
    if (width == dims[0] && height == dims[1]) {
        if (counter == recreateCount) return 1;
        // After a recreation at the same size the set is kept if it still binds; if not, control
        // falls through and every wanted surface is made again.
        if (Test(device)) {
            recreateCount = counter;
            return 1;
        }
    }
    // This has to come before the loop, since GetDims derives each slot's size from dims.
    dims[0] = width;
    dims[1] = height;
    recreateCount = counter;
    for (uint8_t slot : kCreateOrder) {
        if (!(surfaceFlags & (1u << slot))) continue;
        const PostProcDims size = GetDims(slot);
        const GrImageDims imageDims = {size.width, size.height};
        if (surfaces[slot])
            GrTextureResizeRenderTarget(surfaces[slot], &imageDims, SlotFormat(slot));
        else
            surfaces[slot] = GrTextureCreateRenderTargetEx(&imageDims, SlotFormat(slot), 1);
        // A surface that could not be made would leave the passes drawing into the back buffer.
        if (!surfaces[slot]) {
            LogMsg(LOG_ERROR, "PostProc: surface %u (%u x %u) could not be made", unsigned(slot), size.width,
                   size.height);
            failed = 1;
            // Release also clears surfaceFlags, so the next Init has to request all its slots
            // again.
            Release();
            return 0;
        }
    }
    if (!Test(device)) {
        LogMsg(LOG_ERROR, "PostProc: the surfaces for %u x %u cannot be drawn into", width, height);
        failed = 1;
        Release();
        return 0;
    }
    GrDeviceRecreate(device);
    // The counter is read again after the recreation, so that the next Update does not take this
    // one for a new change.
    recreateCount = int(GrDeviceGetRecreateCount(device));
    return 1;
}

void PostRenderTargets::Release() {
    dims[0] = dims[1] = 0;
    surfaceFlags = 0;
    for (HGrTexture& surface : surfaces) {
        HandleCloseIfValid(surface);
        surface = nullptr;
    }
}

unsigned PostProcTargetsInit(HGrDevice device, uint32_t request) {
    s_targets.surfaceFlags |= request;
    s_targets.failed = 0;
    return s_targets.Update(device);
}

unsigned PostProcTargetsPrepare(HGrDevice device) {
    return s_targets.Update(device);
}

HGrTexture PostProcGetRenderTarget(unsigned slot) {
    return slot < POST_SURFACES ? s_targets.surfaces[slot] : nullptr;
}

void PostProcTargetsRelease() {
    s_targets.Release();
}

const PostRenderTargets& PostProcGetTargets() {
    return s_targets;
}
