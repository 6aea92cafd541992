// InvCalls.cpp: the inventory windows' real calls into the item, character, trade and preference modules.
#include "Vq/Ui/Game/Inventory/InvLocal.h"

#include "Base/Rtl/Log.h"
#include "Engine/Gr/GrTexture.h"
#include "Vq/Char/Cli/ChCliValues.h"
#include "Vq/Char/Cli/CharCli.h"
#include "Vq/Composite/CpsApi.h"
#include "Vq/Const/ConstItem.h"
#include "Vq/Const/ConstKey.h"
#include "Vq/Item/Cli/ItCliMsg.h"
#include "Vq/Item/Cli/ItCliRequest.h"
#include "Vq/Item/Cli/ItemCli.h"
#include "Vq/Item/Cli/ItemCliInv.h"
#include "Vq/Item/Cli/ItemName.h"
#include "Vq/Pref/Pref.h"
#include "Vq/Trade/Cli/TradeCli.h"
#include "Vq/Ui/Game/GmItemHelpers.h"
#include "Vq/Ui/Game/GmView.h"
#include "Vq/Ui/UiArt.h"
#include "Vq/Ui/UiServices.h"

namespace {

// Gives the inventory windows one table of function pointers into the item, character, trade and
// preference modules. Windows fetch it with InvCallsGet and call through its fields, and a test
// can put its own table in place. Many entries are thin wrappers that check the item id or bag
// slot first and answer bad input with a neutral value, such as 0, null or an out-of-range marker.
// Others are module functions set directly, with no check made here.
const InvCalls* s_invTestCalls;

constexpr uint32_t INV_CALLS_TOOL_KIND_NONE = 10; // ITEM_TOOLS
constexpr uint32_t INV_BOOK_PAGES = 18;

bool InvValid(uint32_t item) {
    return item && ItemCliValidate(item) != 0;
}
// A separate test from InvValid: the equip mask, property, name and upgrade queries ask for the
// item's details, while the info, quantity and bag slot queries make do with a valid id.
bool InvDetailed(uint32_t item) {
    return item && ItemCliHasDetails(item) != 0;
}
// Without a player inventory no slot passes, so callers answer 0 or false and the bag functions
// are not reached.
bool InvBagSlotValid(int32_t bagSlot) {
    return bagSlot >= 0 && bagSlot < (int32_t)ITEM_BAG_SLOTS && ItemCliHasInventory();
}

bool InvRealItemValid(uint32_t item) {
    return InvValid(item);
}
bool InvRealItemInfo(uint32_t item, InvItemInfo* out) {
    if (!InvValid(item)) return false;
    const ItemCliData* data = ItemCliGetData(item);
    *out = {data->type, data->flags, data->dyeColor};
    return true;
}
uint32_t InvRealQuantity(uint32_t item) {
    return InvValid(item) ? ItemCliGetQuantity(item) : 0;
}
bool InvRealEquippable(uint32_t item) {
    return InvDetailed(item) && ItemCliIsEquippable(item);
}
uint32_t InvRealEquipMask(uint32_t item) {
    return InvDetailed(item) ? ItemCliGetEquipSlotMask(item) : 0;
}
uint32_t InvRealEquipSlot(uint32_t item) {
    return InvValid(item) ? ItemCliGetEquipSlot(item) : ITEM_EQUIP_SLOTS;
}
void InvRealOwnBag(uint32_t item, uint32_t* bagSlot, uint32_t* count) {
    *bagSlot = ITEM_BAG_SLOTS, *count = 0;
    if (InvValid(item)) ItemCliGetOwnBagSlot(item, bagSlot, count);
}
uint32_t InvRealEquipSetMask(uint32_t item) {
    return InvValid(item) ? ItemCliGetEquipSetMask(item) : 0;
}
uint32_t InvRealProperty603(uint32_t item) {
    return InvDetailed(item) ? ItemCliGetProperty603(item) : 0;
}
uint32_t InvRealToolKind(uint32_t item) {
    return InvDetailed(item) ? ItemCliGetProperty606(item) : INV_CALLS_TOOL_KIND_NONE;
}
uint32_t InvRealFormula(uint32_t item) {
    return InvValid(item) ? ItemCliGetFormula(item) : ITEM_FORMULAS;
}
bool InvRealUpgradeFits(uint32_t component, uint32_t target) {
    // The table takes the component first and the module the target first, so the arguments change
    // places here.
    return InvDetailed(component) && InvDetailed(target) && ItemCliCanUpgrade(target, component);
}
uint32_t InvRealTypeEquipSlot(uint32_t type) {
    return type < ITEM_TYPES ? ItemCliTypeGetEquipSlot(type) : ITEM_EQUIP_SLOTS;
}
const wchar* InvRealItemName(uint32_t item, uint32_t textFlags) {
    return InvDetailed(item) ? ItemCliGetName(item, textFlags, 0) : nullptr;
}
uint32_t InvRealBagItemId(int32_t bagSlot) {
    return InvBagSlotValid(bagSlot) ? ItemCliBagGetItemId(bagSlot) : 0;
}
uint32_t InvRealBagSlotCount(int32_t bagSlot) {
    return InvBagSlotValid(bagSlot) ? ItemCliBagGetSlotCount(bagSlot) : 0;
}
void InvRealBagItems(int32_t bagSlot, TArray<uint32_t>* items) {
    if (InvBagSlotValid(bagSlot)) ItemCliBagGetItems(bagSlot, items);
}
uint32_t InvRealPlayerInventory() {
    return ItemCliHasInventory() ? ItemCliGetInventoryId() : 0;
}
bool InvRealAltSilhouettes() {
    CpsSummary summary;
    return CpsGetSummary(nullptr, &summary) && CharCliAppearanceUnpack(6, summary.appearance) != 0;
}
void InvRealTradeOffered(TArray<uint32_t>* items) {
    uint32_t gold = 0;
    unsigned count = 0;
    const TradeOfferEntry* entries = nullptr;
    TradeCliGetPlayerOffer(&gold, &count, &entries);
    // Appends to what the list already holds; with null entries it adds nothing, whatever count
    // says.
    for (unsigned i = 0; entries && i < count; ++i) items->Add(entries[i].item);
}
uint32_t InvRealInventoryAgent(uint32_t inventory) {
    return inventory ? GmItemGetInventoryAgent(inventory) : 0;
}
const wchar* InvRealOsKeyName(uint32_t osKey) {
    return ConstKeyGetName(osKey);
}
void InvRealPlaySound(uint32_t fileId) {
    UiPlaySound(UiArtPath(fileId).text, 0);
}
bool InvRealMoveBagSlot(uint32_t from, uint32_t to) {
    if (from >= ITEM_BAG_SLOTS || to >= ITEM_BAG_SLOTS) return false;
    return ItemCliSetBagValue((int32_t)from, (int32_t)to);
}
bool InvRealEquipBag(uint32_t item, int32_t bagSlot) {
    // A negative slot means choose one. If the first basic slot is filled and the next is not, the
    // next is taken; if all are filled, or there is no inventory, the answer is false and no
    // request is sent. A slot named by the caller, as DropRule does, skips the search.
    if (bagSlot < 0) {
        // The first basic bag slot without a bag.
        for (uint32_t slot = ITEM_BAG_SLOT_BASIC_FIRST; slot <= ITEM_BAG_SLOT_BASIC_LAST; ++slot)
            if (ItemCliHasInventory() && !ItemCliBagGetItemId((int32_t)slot)) {
                bagSlot = (int32_t)slot;
                break;
            }
        if (bagSlot < 0) return false;
    }
    if (bagSlot >= (int32_t)ITEM_BAG_SLOTS) return false;
    return ItemCliEquipBag(item, (uint32_t)bagSlot);
}
bool InvRealMoveBag(uint32_t item, uint32_t bagSlot, uint32_t slot) {
    if (!InvBagSlotValid((int32_t)bagSlot)) return false;
    if (slot >= UINT8_MAX) {
        // Why: the bag move's wire slot is one more than the slot, so "any" is looked up here.
        TArray<uint32_t> items;
        ItemCliBagGetItems((int32_t)bagSlot, &items);
        slot = UINT8_MAX;
        // The list has one entry per slot with 0 for a free one, so {7, 0, 9} gives slot 1. The
        // search ends at 254, since 254 + 1 is 255, the most a byte can carry, and 255 is left as
        // the sign that nothing was found. A slot of 0 to 254 from the caller is passed on as
        // given.
        for (unsigned i = 0; i < items.Count() && i < UINT8_MAX; ++i)
            if (!items[i]) {
                slot = i;
                break;
            }
        if (slot == UINT8_MAX) {
            LogMsg(LOG_ERROR, "InvRealMoveBag: bag slot %u has no free slot for bag item %u; not moved", bagSlot,
                   item);
            return false;
        }
    }
    return ItemCliUnequipBag(item, (int32_t)bagSlot, (uint8_t)slot);
}
bool InvRealDyeItem(uint32_t target, uint32_t dye) {
    return ItemCliDyeItem(target, 1, &dye);
}
bool InvRealTakeFromBook(uint32_t item, uint32_t page, uint32_t bagSlot, uint32_t slot) {
    // Pages run from 0 to 17. The slot has to fit the byte it is cast to: 256 would turn into 0, a
    // different slot.
    if (page >= INV_BOOK_PAGES || slot > UINT8_MAX) return false;
    return ItemCliBookRequestPage(item, page, (int32_t)bagSlot, (uint8_t)slot);
}
bool InvRealUnequip(uint32_t agent, uint32_t equipSlot, uint32_t bagSlot, uint32_t slot) {
    // Agent 0 is what InvRealInventoryAgent gives for no inventory, so taking off an item that has
    // none ends here.
    if (!agent || equipSlot >= ITEM_EQUIP_SLOTS || bagSlot >= ITEM_BAG_SLOTS || slot > UINT8_MAX) return false;
    return GmItemUnequip(agent, equipSlot, (int32_t)bagSlot, slot);
}
bool InvRealAcceptAuxBag() {
    return ItemCliHasInventory() && ItemCliRequestAuxBag((int32_t)ITEM_BAG_SLOT_AUX);
}
HGrTexture InvRealOverlay(uint32_t artId, uint32_t textureFlags, uint32_t dye, uint32_t itemFlags) {
    HGrTexture texture = GrTextureCreateFromFile(UiArtPath(artId).text, textureFlags);
    // A failed load goes back as a null handle. The color change is made to the texture itself, so
    // one created without GR_TEXTURE_ENABLE_MODIFICATION is returned undyed.
    if (!texture || (textureFlags & GR_TEXTURE_ENABLE_MODIFICATION) == 0) return texture;
    if (ConstItemColorIsDefault(dye, itemFlags)) return texture;
    float adjust[5];
    ConstItemColorDecode(dye, itemFlags, 0, adjust);
    GrTextureAdjustColor(texture, adjust[0], adjust[1], adjust[2], adjust[3], adjust[4]);
    return texture;
}

} // namespace

InvCalls InvDefaultCalls() {
    // The fields are set one by one, so a new field of InvCalls needs its own line here.
    // itemInventory, destroyItem, useItem, useOn and salvage have no wrapper to test the id; the
    // trash calls itemValid itself before destroyItem.
    InvCalls calls;
    calls.itemValid = InvRealItemValid;
    calls.itemInfo = InvRealItemInfo;
    calls.itemQuantity = InvRealQuantity;
    calls.itemEquippable = InvRealEquippable;
    calls.itemEquipMask = InvRealEquipMask;
    calls.itemEquipSlot = InvRealEquipSlot;
    calls.itemOwnBag = InvRealOwnBag;
    calls.itemEquipSetMask = InvRealEquipSetMask;
    calls.itemInventory = ItemCliGetItemInventoryId;
    calls.itemProperty603 = InvRealProperty603;
    calls.itemToolKind = InvRealToolKind;
    calls.itemFormula = InvRealFormula;
    calls.upgradeFits = InvRealUpgradeFits;
    calls.typeEquipSlot = InvRealTypeEquipSlot;
    calls.itemName = InvRealItemName;
    calls.bagItemId = InvRealBagItemId;
    calls.bagSlotCount = InvRealBagSlotCount;
    calls.bagItems = InvRealBagItems;
    calls.controlledAgent = CharCliAgentGetControlled;
    calls.playerInventory = InvRealPlayerInventory;
    calls.altSilhouettes = InvRealAltSilhouettes;
    calls.agentName = CharCliAgentGetName;
    calls.tradeOffered = InvRealTradeOffered;
    calls.inventoryAgent = InvRealInventoryAgent;
    calls.osKeyName = InvRealOsKeyName;
    calls.mobileHud = GmViewIsMobileHud;
    calls.prefValue = PrGetValue;
    calls.setPrefValue = PrSetValue;
    calls.playSound = InvRealPlaySound;
    calls.moveBagSlot = InvRealMoveBagSlot;
    calls.equipBag = InvRealEquipBag;
    calls.moveBag = InvRealMoveBag;
    calls.destroyItem = ItemCliDestroyItem;
    calls.useItem = ItemCliRequestItem126;
    calls.useOn = ItemCliUseItemOn;
    calls.salvage = ItemCliMoveItemOnto;
    calls.dyeItem = InvRealDyeItem;
    calls.takeFromBook = InvRealTakeFromBook;
    calls.unequip = InvRealUnequip;
    calls.acceptAuxBag = InvRealAcceptAuxBag;
    calls.overlayTexture = InvRealOverlay;
    return calls;
}

void InvSetCallsForTest(const InvCalls* calls) {
    // Keeps the address, not a copy, so the table must stay alive until another is set; null
    // brings back the real one.
    s_invTestCalls = calls;
}

const InvCalls& InvCallsGet() {
    // Built once, on the first call. The test table is looked at on every call, so a change counts
    // from the next call on, while a reference fetched earlier still names the old table.
    static const InvCalls s_real = InvDefaultCalls();
    return s_invTestCalls ? *s_invTestCalls : s_real;
}
