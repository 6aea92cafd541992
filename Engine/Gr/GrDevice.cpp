// GrDevice.cpp: the device calls' front end, which finds the device behind a handle and forwards to it.
#include "Engine/Gr/GrDevice.h"

HGrDevice GrDeviceCreateHandle(CGrDevice* device) {
    ASSERT(device);
    return HandleCast<HGrDevice>(HandleCreate(device, "HGrDevice", GR_DEVICE_KEY, nullptr, nullptr));
}

unsigned GrDeviceValidate(HGrDevice handle) {
    if (!handle) return 0;
    return static_cast<CGrDevice*>(HandleGetObject(handle, GR_DEVICE_KEY))->Validate();
}

void GrDeviceEndFrame(HGrDevice handle) {
    if (!handle) return;
    static_cast<CGrDevice*>(HandleGetObject(handle, GR_DEVICE_KEY))->EndFrame();
}

void GrDeviceClear(HGrDevice handle, uint32_t flags, const uint32_t* colour) {
    ASSERT(colour);
    if (!handle) return;
    static_cast<CGrDevice*>(HandleGetObject(handle, GR_DEVICE_KEY))->Clear(flags, *colour);
}

void GrDeviceSetMetric(HGrDevice handle, unsigned mode, unsigned metric, uint32_t value) {
    if (!handle) return;
    static_cast<CGrDevice*>(HandleGetObject(handle, GR_DEVICE_KEY))->SetMetric(mode, metric, value);
}

uint32_t GrDeviceGetModeMetric(HGrDevice handle, unsigned mode, unsigned metric) {
    if (!handle) return 0;
    return static_cast<CGrDevice*>(HandleGetObject(handle, GR_DEVICE_KEY))->GetModeMetric(mode, metric);
}

void GrDeviceSetCursor(HGrDevice handle, HGrTexture texture, const GrPixel* hotSpot) {
    if (!handle) return;
    const GrPixel hot = hotSpot ? *hotSpot : GrPixel{0, 0};
    static_cast<CGrDevice*>(HandleGetObject(handle, GR_DEVICE_KEY))->SetCursor(texture, hot);
}

unsigned GrDeviceDrawModels(HGrDevice handle, unsigned count, const HGrModel* models, uint32_t flags) {
    ASSERT(!count || models);
    if (!handle) return 0;
    return static_cast<CGrDevice*>(HandleGetObject(handle, GR_DEVICE_KEY))->DrawModels(count, models, flags);
}

void GrDeviceSetViewport(HGrDevice handle, const MathRect* rect) {
    ASSERT(rect);
    if (!handle) return;
    static_cast<CGrDevice*>(HandleGetObject(handle, GR_DEVICE_KEY))->SetViewport(*rect);
}

void GrDeviceSetMode(HGrDevice handle, unsigned mode) {
    if (!handle) return;
    static_cast<CGrDevice*>(HandleGetObject(handle, GR_DEVICE_KEY))->SetMode(mode);
}

void GrDeviceCapture(HGrDevice handle, unsigned format, const GrImageDims* dims, void* bits) {
    ASSERT(dims && bits);
    if (!handle) return;
    static_cast<CGrDevice*>(HandleGetObject(handle, GR_DEVICE_KEY))->Capture(format, *dims, bits);
}
