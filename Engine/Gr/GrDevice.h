// GrDevice.h: the object behind every HGrDevice, which each kind of device derives from.
#pragma once

#include "Engine/Gr/DdiObject.h"

// Access key of device handles.
constexpr uint32_t GR_DEVICE_KEY = HANDLE_KEY('g', 'r', 'd', 'v');

// A device; the calls of Gr.h find it through its handle and forward to it. Every device speaks to a back
// end: a CIGrDevice (GrDeviceLocal.h) with a DDI id of type DDI_DEVICE.
class CGrDevice : public CDdiObject {
public:
    virtual unsigned Validate() = 0;
    virtual void EndFrame() = 0;
    virtual void Clear(uint32_t flags, uint32_t colour) = 0;
    virtual void SetMetric(unsigned mode, unsigned metric, uint32_t value) = 0;
    virtual uint32_t GetModeMetric(unsigned mode, unsigned metric) = 0;
    virtual void SetCursor(HGrTexture texture, const GrPixel& hotSpot) = 0;
    virtual unsigned DrawModels(unsigned count, const HGrModel* models, uint32_t flags) = 0;
    virtual void SetViewport(const MathRect& rect) = 0;
    virtual void SetMode(unsigned mode) = 0;
    virtual unsigned GetMode() = 0;
    virtual void Capture(unsigned format, const GrImageDims& dims, void* bits) = 0;
};

// A new handle with one reference on device (made with new; owned by its references from now on). Any
// thread.
HGrDevice GrDeviceCreateHandle(CGrDevice* device);
