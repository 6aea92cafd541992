// StoreLocal.h: the store's outside calls in one table (account rights and unlocks, territory and text
// language, broadcasts, content-file downloads and opening), which tests replace.
#pragma once

#include "Base/Rtl/Exe/File.h"

#include <cstdint>

struct StoreCalls {
    uint64_t (*rights)();                  // GcGetAccountRights (0)
    uint64_t (*rightsEx)();                // GcGetAccountRightsEx (0)
    uint32_t (*unlockCount)(uint32_t type); // the account's unlocks of that type (GcGetFeatureCount)
    uint32_t (*territory)();               // GcGetAccountTerritory
    uint32_t (*language)();                // TextGetLanguage
    void (*broadcast)(uint32_t msgId, uintptr_t wparam); // FrameBroadcastMsg without a result word
    void (*queueFile)(uint32_t fileId);    // DownloadQueueFiles with the one id, high priority
    HFile (*openFile)(uint32_t fileId);    // FileOpenId for reading, null on failure
    bool (*fileIsReady)(HFile file);       // FileIsReady
    void (*closeFile)(HFile file);         // HandleClose
};

const StoreCalls& StoreCall();
const StoreCalls& StoreRealCalls(); // the table of the real calls, whichever is in use
// Replaces the table; null restores the real calls. Game thread, while no store runs.
void StoreTestSetCalls(const StoreCalls* calls);

// StoreShopCartCanAdd without the full-cart answer: what a cart row still needs (removals cascade on it).
struct StoreShopCart;
uint32_t StoreShopCartNeeds(const StoreShopCart* cart, uint32_t entry);
