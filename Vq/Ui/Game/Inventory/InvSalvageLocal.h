// InvSalvageLocal.h: what the salvage and upgrade dialogs ask of the modules beyond the item places' table
// (InvLocal.h): title ranks, an item's texts, and the answers to the server's salvage and upgrade offers. One
// table tests replace. The game thread.
#pragma once

#include "Base/Rtl/Types.h"

#include <cstdint>

struct InvSalvageCalls {
    // The rank number of the current tier of title, 0 when the character does not hold it or its tier is not
    // known.
    uint32_t (*titleRank)(uint32_t title);
    // The item's name and description (either may come back null; both null for an unknown item).
    void (*itemTexts)(uint32_t item, uint32_t textFlags, const wchar** title, const wchar** body);
    const wchar* (*itemDescription)(uint32_t item, uint32_t textFlags); // null when empty or unknown
    // ---- Requests (true when the game message went out)
    bool (*salvageCancel)();               // 120
    bool (*salvageMaterials)();            // 122
    bool (*salvageChoose)(uint32_t entry); // 123 {entry 0-2}
    bool (*upgradeDecline)();              // 129
    bool (*upgradeAccept)();               // 130
};
InvSalvageCalls InvSalvageDefaultCalls();
// Replaces the table; null restores the real calls.
void InvSalvageSetCallsForTest(const InvSalvageCalls* calls);
const InvSalvageCalls& InvSalvageCallsGet();
