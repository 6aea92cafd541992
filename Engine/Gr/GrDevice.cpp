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
