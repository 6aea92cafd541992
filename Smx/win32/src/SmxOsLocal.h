// SmxOsLocal.h: test seams of the operating-system layer.
#pragma once

#include "Smx/win32/src/SmxOs.h"

namespace Smx {

// Counts the output and input devices for osDeviceListChanged; null puts back the system's count.
void osSetDeviceCounter(unsigned (*counter)());
// Forgets the count of the previous osDeviceListChanged, as at process start.
void osResetDeviceList();

} // namespace Smx
