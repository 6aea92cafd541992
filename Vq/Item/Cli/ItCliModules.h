// ItCliModules.h: what the item module asks of the composite models above it. The composites call the item
// module directly; it reaches them only through this table, which they fill when their state is created and
// empty when it is destroyed. An entry left null answers "none": no composite wears the item, a composite
// has no model files. The game thread.
#pragma once

#include "Base/Rtl/Array.h"

#include <cstdint>

struct ItemCliModuleHooks {
    // An item's data changed: every composite model wearing it re-reads it.
    void (*cpsOnItemDataChanged)(uint32_t itemId);
    // The model files of the composites of count file ids, appended to files.
    void (*cpsGetManifestFiles)(unsigned count, const uint32_t* fileIds, TArray<uint32_t>* files);
};
extern ItemCliModuleHooks g_itemCliModuleHooks;

// The entries as the item module reads them, with the answers of an empty entry.
void ItemCliModCpsOnItemDataChanged(uint32_t itemId);
void ItemCliModCpsGetManifestFiles(unsigned count, const uint32_t* fileIds, TArray<uint32_t>* files);
