// GmDyeCalls.cpp: the dye window's table of outside calls, bound to the item, character and composite
// modules and the colour table.
#include "Vq/Ui/Game/GmDyeLocal.h"

#include "Vq/Char/Cli/ChCliValues.h"
#include "Vq/Char/Cli/CharCli.h"
#include "Vq/Composite/CpsApi.h"
#include "Vq/Const/ConstItem.h"
#include "Vq/Item/Cli/ItCliRequest.h"
#include "Vq/Item/Cli/ItemCli.h"
#include "Vq/Item/Cli/ItemCliInv.h"
#include "Vq/Ui/Game/GmItemHelpers.h"
#include "Vq/Ui/UiArt.h"
#include "Vq/Ui/UiServices.h"

namespace {

// The id is validated before the item module is asked for its data. The three outputs are written
// only on the true path, so a caller must test the answer before reading them.
bool GmDyeItemInfo(uint32_t item, uint32_t* type, uint32_t* flags, uint32_t* dyeWord) {
    if (!item || !ItemCliValidate(item)) return false;
    const ItemCliData* data = ItemCliGetData(item);
    *type = data->type;
    *flags = data->flags;
    *dyeWord = data->dyeColor;
    return true;
}

// The content is cleared before the checks, so an early return cannot leave the caller's old
// value. Content and answer are separate results.
uint32_t GmDyeItemComponents(uint32_t item, uint32_t* content) {
    *content = 0;
    if (!item || !ItemCliHasDetails(item)) return 0;
    return ItemCliGetComponents(item, content);
}

uint32_t GmDyeItemQuantity(uint32_t item) {
    return item && ItemCliValidate(item) ? ItemCliGetQuantity(item) : 0;
}

// Two lookups in a row, item to inventory and inventory to agent; a 0 at the first ends it with 0.
uint32_t GmDyeItemInventoryAgent(uint32_t item) {
    if (!item || !ItemCliValidate(item)) return 0;
    const uint32_t inventory = ItemCliGetItemInventoryId(item);
    return inventory ? GmItemGetInventoryAgent(inventory) : 0;
}

uint32_t GmDyeAppearance() {
    CpsSummary summary;
    return CpsGetSummary(nullptr, &summary) ? summary.appearance : 0;
}

// The inventory's existence is checked before its id is asked for.
uint32_t GmDyeEquipped(uint32_t slot) {
    if (!ItemCliHasInventory()) return 0;
    uint32_t active = 0;
    const uint32_t item = ItemCliGetEquipped(ItemCliGetInventoryId(), slot, &active);
    return item;
}

uint32_t GmDyeColorRgb(uint32_t color) {
    return ConstItemColorGetRgb(color, 0);
}

uint32_t GmDyeColorName(uint32_t color) {
    return ConstItemGetColor(color);
}

bool GmDyeApply(uint32_t target, unsigned count, const uint32_t* dyes) {
    return ItemCliDyeItem(target, count, dyes);
}

void GmDyePlaySound(uint32_t fileId) {
    UiPlaySound(UiArtPath(fileId).text, 0);
}

GmDyeCalls s_gmDyeCalls = GmDyeDefaultCalls();

} // namespace

// The record starts zeroed, so a field added to GmDyeCalls stays a null pointer until it is also
// bound here.
GmDyeCalls GmDyeDefaultCalls() {
    GmDyeCalls calls = {};
    calls.itemInfo = GmDyeItemInfo;
    calls.itemComponents = GmDyeItemComponents;
    calls.itemQuantity = GmDyeItemQuantity;
    calls.typeEquipSlot = ItemCliTypeGetEquipSlot;
    calls.itemInventoryAgent = GmDyeItemInventoryAgent;
    calls.controlledAgent = CharCliAgentGetControlled;
    calls.controlledAppearance = GmDyeAppearance;
    calls.displayFlags = CharCliGetEquipDisplayFlags;
    calls.equipped = GmDyeEquipped;
    calls.colorRgb = GmDyeColorRgb;
    calls.colorNameText = GmDyeColorName;
    calls.applyDye = GmDyeApply;
    calls.playSound = GmDyePlaySound;
    return calls;
}

// The table is copied, so the caller's record need not outlive this call.
void GmDyeSetCallsForTest(const GmDyeCalls* calls) {
    s_gmDyeCalls = calls ? *calls : GmDyeDefaultCalls();
}

// The reference is to the one shared table: a later GmDyeSetCallsForTest changes what a holder
// sees.
const GmDyeCalls& GmDyeCallsGet() {
    return s_gmDyeCalls;
}
