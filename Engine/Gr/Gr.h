// Gr.h: the graphics core's device calls that the event loop and the frame toolkit make.
#pragma once

#include "Base/Rtl/Handle.h"

#include <cstdint>

// The graphics device. A creating call returns a handle holding one reference; HandleDuplicate adds one
// and HandleClose releases one (the device goes with the last). Wherever a device is passed, null means
// the current device; the headless device (GrNull.h) never becomes current, so there null names none.
HANDLE_DECLARE(HGrDevice);

// Applies the device's pending settings; 1 when the device is usable, 0 when not or when there is no
// device. The game thread.
unsigned GrDeviceValidate(HGrDevice device);
// Ends the rendered frame and hands its command queues to the back end; nothing when there is no device.
// The game thread.
void GrDeviceEndFrame(HGrDevice device);
// Queues a clear of the render target: flags say what to clear (2 the colour), colour is 32-bit ARGB.
// Nothing when there is no device. The game thread.
void GrDeviceClear(HGrDevice device, uint32_t flags, const uint32_t* colour);
// Sets one metric of a device mode, applied at the device's next update. Nothing when there is no device.
// The game thread.
void GrDeviceSetMetric(HGrDevice device, unsigned mode, unsigned metric, uint32_t value);
// The value last set for a metric of a mode; 0 when unset or when there is no device. The game thread.
uint32_t GrDeviceGetModeMetric(HGrDevice device, unsigned mode, unsigned metric);
