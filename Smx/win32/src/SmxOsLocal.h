// SmxOsLocal.h: test seams of the operating-system layer.
#pragma once

#include "Smx/win32/src/SmxOs.h"

namespace Smx {

// Counts the output and input devices for osDeviceListChanged; null puts back the system's count.
void osSetDeviceCounter(unsigned (*counter)());
// Sets the version osGetWindowsVersion reports (5, 1 for the older output choice); 6, 1 by default.
void osSetWindowsVersion(int major, int minor);
// Forgets the count of the previous osDeviceListChanged, as at process start.
void osResetDeviceList();

} // namespace Smx
