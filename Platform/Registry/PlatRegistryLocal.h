// PlatRegistryLocal.h: the registry store's seam for tests and the fuzz target: where a root's store lives.
#pragma once

#include "Platform/Registry/PlatRegistry.h"

// Test seam: the folder (native, ending with "/") of a root's store; null restores the default.
void PlatRegSetStoreFolder(unsigned root, const char* folder);
