// GmGoldLocal.h: what the gold controls and the amount prompts ask of the item module (the two gold counts,
// money texts, item quantities), as one table that tests replace. The game thread.
#pragma once

#include "Base/Rtl/Types.h"

#include <cstdint>

struct GmGoldCalls {
    uint32_t (*gold)();        // carried gold; 0 without an inventory
    uint32_t (*storageGold)(); // account storage gold; 0 without an inventory
    const wchar* (*formatGold)(uint32_t amount, uint32_t flag); // coded money text (scratch)
    uint32_t (*quantity)(uint32_t itemId); // 0 for an item the module does not hold
};
GmGoldCalls GmGoldDefaultCalls();
// Replaces the table; null restores the real calls.
void GmGoldSetCallsForTest(const GmGoldCalls* calls);
const GmGoldCalls& GmGoldCallsGet();
