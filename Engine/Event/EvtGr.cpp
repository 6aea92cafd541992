// EvtGr.cpp: the graphics device the event module holds open until the interactive context ends.
#include "Engine/Event/EventLocal.h"

namespace {

// The game thread's.
HGrDevice s_grDevice = nullptr;

void ReleaseGrDevice() {
    if (!s_grDevice) ASSERT_TEXT("s_grDevice");
    HandleClose(s_grDevice);
    s_grDevice = nullptr;
}

} // namespace

void EventSetGrDevice(HGrDevice device) {
    if (!device) ASSERT_TEXT("device");
    if (s_grDevice) ASSERT_TEXT("!s_grDevice");
    s_grDevice = HandleCast<HGrDevice>(HandleDuplicate(device));
    EventSetEndCallback(ReleaseGrDevice);
    if (!GrDeviceValidate(device)) ASSERT_TEXT("Failed to validate Gr device");
}
