// ItCliModules.cpp: the composite models' entries as the item module reads them, "none" where they have not
// filled their entry.
#include "Vq/Item/Cli/ItCliModules.h"

ItemCliModuleHooks g_itemCliModuleHooks = {};

void ItemCliModCpsOnItemDataChanged(uint32_t itemId) {
    if (g_itemCliModuleHooks.cpsOnItemDataChanged) g_itemCliModuleHooks.cpsOnItemDataChanged(itemId);
}

void ItemCliModCpsGetManifestFiles(unsigned count, const uint32_t* fileIds, TArray<uint32_t>* files) {
    if (g_itemCliModuleHooks.cpsGetManifestFiles)
        g_itemCliModuleHooks.cpsGetManifestFiles(count, fileIds, files);
}
