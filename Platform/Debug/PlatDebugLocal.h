// PlatDebugLocal.h: the memory reader's seam for tests: its second way of reading.
#pragma once

// Test seam: true makes PlatDebugReadMemory behave as if process_vm_readv were refused, so that it takes
// its pipe road.
void PlatDebugForcePipeRead(bool force);
