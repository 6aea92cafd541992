// GrNull.h: the headless device: answers the device calls as a working device would, draws nothing and
// records every call, so that tests can see what the event loop and the toolkit asked of the device.
#pragma once

#include "Engine/Gr/Gr.h"

// The recorded calls.
enum EGrNullCall : uint32_t {
    GR_NULL_CALL_VALIDATE = 1,
    GR_NULL_CALL_END_FRAME = 2,
    GR_NULL_CALL_CLEAR = 3,
    GR_NULL_CALL_SET_METRIC = 4,
    GR_NULL_CALL_GET_MODE_METRIC = 5,
};

// A new headless device: a handle holding one reference. Validates as usable until told otherwise, and
// keeps the metrics set on it so that GrDeviceGetModeMetric answers them. Any thread.
HGrDevice GrNullDeviceCreate();
// The two calls below take a device made by GrNullDeviceCreate.
// What GrDeviceValidate answers for the device from now on: 1 when valid, else 0. Any thread.
void GrNullDeviceSetValid(HGrDevice device, bool valid);
// Copies the first count (at most) recorded calls (EGrNullCall), oldest first, into calls; returns how
// many calls were recorded in all. Any thread.
unsigned GrNullDeviceGetCalls(HGrDevice device, uint32_t* calls, unsigned count);
