// InvSalvageCalls.cpp: the real calls of the salvage and upgrade dialogs' table and the test seam.
#include "Vq/Ui/Game/Inventory/InvSalvageLocal.h"

#include "Vq/Char/Cli/ChCliValues.h"
#include "Vq/Item/Cli/ItCliRequest.h"
#include "Vq/Item/Cli/ItemCli.h"
#include "Vq/Item/Cli/ItemName.h"

namespace {

// Word 2 of a title's record is the index of its current tier.
constexpr unsigned INV_SALVAGE_TITLE_WORD_TIER = 2;

const InvSalvageCalls* s_invSalvageTestCalls = nullptr;

uint32_t InvSalvageRealTitleRank(uint32_t title) {
    // Why: a title with points is inside the table; the tier index is a server word, so an unknown tier
    // counts as no rank instead of being read.
    if (!CharCliTitleGetValue(title)) return 0;
    const CharCliTitle* record = CharCliTitleGetRecord(title);
    uint32_t flags = 0, rank = 0;
    if (!record || !CharCliTitleTierFind(record->words[INV_SALVAGE_TITLE_WORD_TIER], &flags, &rank)) return 0;
    return rank;
}

void InvSalvageRealItemTexts(uint32_t item, uint32_t textFlags, const wchar** title, const wchar** body) {
    *title = nullptr;
    *body = nullptr;
    if (!item || !ItemCliHasDetails(item)) return;
    ItemCliGetText(item, textFlags, 0, 0, title, body);
}

const wchar* InvSalvageRealDescription(uint32_t item, uint32_t textFlags) {
    return item && ItemCliHasDetails(item) ? ItemCliGetDescription(item, textFlags, 0) : nullptr;
}

bool InvSalvageRealChoose(uint32_t entry) {
    return ItemCliRequest123((uint8_t)entry);
}

} // namespace

InvSalvageCalls InvSalvageDefaultCalls() {
    InvSalvageCalls calls = {};
    calls.titleRank = InvSalvageRealTitleRank;
    calls.itemTexts = InvSalvageRealItemTexts;
    calls.itemDescription = InvSalvageRealDescription;
    calls.salvageCancel = ItemCliRequest120;
    calls.salvageMaterials = ItemCliRequest122;
    calls.salvageChoose = InvSalvageRealChoose;
    calls.upgradeDecline = ItemCliRequest129;
    calls.upgradeAccept = ItemCliRequest130;
    return calls;
}

void InvSalvageSetCallsForTest(const InvSalvageCalls* calls) {
    s_invSalvageTestCalls = calls;
}

const InvSalvageCalls& InvSalvageCallsGet() {
    static const InvSalvageCalls s_real = InvSalvageDefaultCalls();
    return s_invSalvageTestCalls ? *s_invSalvageTestCalls : s_real;
}
