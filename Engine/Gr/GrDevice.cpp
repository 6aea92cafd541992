// GrDevice.cpp: the device calls' front end, which finds the device behind a handle (null: the current
// device) and forwards to it.
#include "Engine/Gr/GrDevice.h"

#include "Engine/Gr/GrDeviceLocal.h"

namespace {

// The device a handle names; null names the current device, and null comes back when there is none (the
// upper layers then draw nowhere, as they do without a window).
CGrDevice* Find(HGrDevice handle) {
    if (!handle) return GrDeviceGetCurrentObject();
    return static_cast<CGrDevice*>(HandleGetObject(handle, GR_DEVICE_KEY));
}

} // namespace

HGrDevice GrDeviceCreateHandle(CGrDevice* device) {
    ASSERT(device);
    return HandleCast<HGrDevice>(HandleCreate(device, "HGrDevice", GR_DEVICE_KEY, nullptr, nullptr));
}

unsigned GrDeviceValidate(HGrDevice handle) {
    CGrDevice* device = Find(handle);
    return device ? device->Validate() : 0;
}

void GrDeviceEndFrame(HGrDevice handle) {
    if (CGrDevice* device = Find(handle)) device->EndFrame();
}

void GrDeviceClear(HGrDevice handle, uint32_t flags, const uint32_t* colour) {
    ASSERT(colour);
    if (CGrDevice* device = Find(handle)) device->Clear(flags, *colour);
}

void GrDeviceSetMetric(HGrDevice handle, unsigned mode, unsigned metric, uint32_t value) {
    if (CGrDevice* device = Find(handle)) device->SetMetric(mode, metric, value);
}

uint32_t GrDeviceGetModeMetric(HGrDevice handle, unsigned mode, unsigned metric) {
    CGrDevice* device = Find(handle);
    return device ? device->GetModeMetric(mode, metric) : 0;
}

void GrDeviceSetCursor(HGrDevice handle, HGrTexture texture, const GrPixel* hotSpot) {
    const GrPixel hot = hotSpot ? *hotSpot : GrPixel{0, 0};
    if (CGrDevice* device = Find(handle)) device->SetCursor(texture, hot);
}

unsigned GrDeviceDrawModels(HGrDevice handle, unsigned count, const HGrModel* models, uint32_t flags) {
    ASSERT(!count || models);
    CGrDevice* device = Find(handle);
    return device ? device->DrawModels(count, models, flags) : 0;
}

void GrDeviceSetViewport(HGrDevice handle, const MathRect* rect) {
    ASSERT(rect);
    if (CGrDevice* device = Find(handle)) device->SetViewport(*rect);
}

void GrDeviceSetMode(HGrDevice handle, unsigned mode) {
    if (CGrDevice* device = Find(handle)) device->SetMode(mode);
}

unsigned GrDeviceGetMode(HGrDevice handle) {
    CGrDevice* device = Find(handle);
    return device ? device->GetMode() : GR_MODES;
}

void GrDeviceCapture(HGrDevice handle, unsigned format, const GrImageDims* dims, void* bits) {
    ASSERT(dims && bits);
    if (CGrDevice* device = Find(handle)) device->Capture(format, *dims, bits);
}
