// Dx9Ddi.h: the Direct3D 9 back end's entry, which the graphics core reaches as interface 1.
#pragma once

#include "Engine/Gr/DdiDispatch.h"

// Runs the records of buffer (bytes long) for context contextIndex and answers the status of the last
// record walked (0 for an empty buffer; 2 and 3 count as 0). The first caller binds the back end to its
// thread until the last context is destroyed; a call from another thread meanwhile is a fatal assertion.
// Registered with the device under GR_INTERFACE_DX9 at start-up.
uint32_t DdiDx9Entry(uint32_t contextIndex, uint32_t bytes, const void* buffer);
