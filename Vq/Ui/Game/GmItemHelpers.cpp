// GmItemHelpers.cpp: inventory owners, equipment masks and the equip, move and unequip requests.
#include "Vq/Ui/Game/GmItemHelpers.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"
#include "Vq/Char/Cli/ChCliEntry.h"
#include "Vq/Char/Cli/CharCli.h"
#include "Vq/Char/Cli/CharCliRequest.h"
#include "Vq/Item/Cli/ItCliRequest.h"
#include "Vq/Item/Cli/ItemCli.h"
#include "Vq/Item/Cli/ItemCliInv.h"
#include "Vq/Ui/UiArt.h"
#include "Vq/Ui/UiServices.h"

namespace {

// 0x1FC is bits 2 to 8 and 0x3 is bits 0 and 1. They do not overlap, and together they make
// EQUIP_MASK_ALL, 0x1FF.
constexpr uint32_t GM_ITEM_MASK_SLOTS_2_TO_8 = 0x1FC;
constexpr uint32_t GM_ITEM_MASK_SLOTS_0_TO_1 = 0x3;

// Asks for the id only when an inventory exists, and gives 0 otherwise, which the lookups below
// take as no inventory.
uint32_t GmItemRealPlayerInventory() {
    return ItemCliHasInventory() ? ItemCliGetInventoryId() : 0;
}
void GmItemRealBagContents(uint32_t item, uint32_t* bagSlot, uint32_t* count) {
    ItemCliGetOwnBagSlot(item, bagSlot, count);
}
uint32_t GmItemRealQuantity(uint32_t item) {
    return ItemCliGetQuantity(item);
}
void GmItemRealUnequip(uint8_t equipSlot, uint16_t bagId, uint8_t slot) {
    CharCliItemMove(equipSlot, bagId, slot);
}
void GmItemRealHeroUnequip(uint32_t agent, uint8_t equipSlot, uint16_t bagId, uint8_t slot) {
    CharCliItemMoveAgent(agent, equipSlot, bagId, slot);
}
void GmItemRealPlaySound(uint32_t fileId) {
    UiPlaySound(UiArtPath(fileId).text, 0);
}

// The table starts uninitialised, so a field added to GmItemCalls must be set here as well.
GmItemCalls GmItemRealCalls() {
    GmItemCalls calls;
    calls.controlledAgent = CharCliAgentGetControlled;
    calls.playerInventory = GmItemRealPlayerInventory;
    calls.heroByAgent = CharCliHeroGetByAgent;
    calls.heroEnum = CharCliHeroEnumActivated;
    calls.itemValid = ItemCliValidate;
    calls.bagContents = GmItemRealBagContents;
    calls.equipSlot = ItemCliGetEquipSlot;
    calls.quantity = GmItemRealQuantity;
    calls.itemInventory = ItemCliGetItemInventoryId;
    calls.bagId = ItemCliBagGetId;
    calls.moveItem = ItemCliMoveItem;
    calls.splitItem = ItemCliMoveItemQuantity;
    calls.moveBag = ItemCliUnequipBag;
    calls.equip = CharCliItemCommandB;
    calls.heroEquip = CharCliItemCommandC;
    calls.unequip = GmItemRealUnequip;
    calls.heroUnequip = GmItemRealHeroUnequip;
    calls.playSound = GmItemRealPlaySound;
    return calls;
}

// The test for zero keeps agent 0 from matching while no agent is controlled.
bool GmItemIsControlled(const GmItemCalls& calls, uint32_t agentId) {
    const uint32_t controlled = calls.controlledAgent();
    return controlled && controlled == agentId;
}

} // namespace

// Built from the real calls on first use. The reference is writable, so a test can replace single
// entries, and what it sets stays until GmItemCallsReset.
GmItemCalls& GmItemCallsGet() {
    static GmItemCalls calls = GmItemRealCalls();
    return calls;
}

void GmItemCallsReset() {
    // Assigns into the same object, so references to the table taken earlier stay valid and see
    // the real calls again.
    GmItemCallsGet() = GmItemRealCalls();
}

// The result is 1 or 0. A mask may satisfy both tests: 0x6 has slots 1 and 2, so this one and the
// one for slots 0 and 1 both give 1.
uint32_t GmItemEquipMaskHasSlots2To8(uint32_t equipMask) {
    ASSERT(equipMask == (equipMask & EQUIP_MASK_ALL));
    return (equipMask & GM_ITEM_MASK_SLOTS_2_TO_8) != 0;
}

uint32_t GmItemEquipMaskHasSlots0To1(uint32_t equipMask) {
    ASSERT(equipMask == (equipMask & EQUIP_MASK_ALL));
    return (equipMask & GM_ITEM_MASK_SLOTS_0_TO_1) != 0;
}

// Tries the player's inventory first, then walks the activated heroes until one matches. The
// result can be 0 even for the player's inventory, while no agent is controlled.
uint32_t GmItemGetInventoryAgent(uint32_t inventoryId) {
    ASSERT(inventoryId);
    const GmItemCalls& calls = GmItemCallsGet();
    if (inventoryId == calls.playerInventory()) return calls.controlledAgent();
    unsigned iterator = 0;
    while (const CharCliHeroActive* hero = calls.heroEnum(&iterator))
        if (hero->inventoryId == inventoryId) return hero->agent;
    return 0;
}

// The reverse of GmItemGetInventoryAgent, with the hero found directly by agent and not by a walk.
uint32_t GmItemGetAgentInventory(uint32_t agentId) {
    ASSERT(agentId);
    const GmItemCalls& calls = GmItemCallsGet();
    if (GmItemIsControlled(calls, agentId)) return calls.playerInventory();
    const CharCliHeroActive* hero = calls.heroByAgent(agentId);
    return hero ? hero->inventoryId : 0;
}

// All checks come before the sound and the request, so a refused equip is silent. True means the
// request was handed on; the equip calls return nothing, so it says nothing about whether the
// server accepts it.
bool GmItemEquip(uint32_t sourceItemId, uint32_t targetAgentId) {
    ASSERT(sourceItemId);
    ASSERT(targetAgentId);
    const GmItemCalls& calls = GmItemCallsGet();
    if (!calls.itemValid(sourceItemId)) {
        LogMsg(LOG_ERROR, "GmItemEquip: item %u is no longer known; nothing equipped", sourceItemId);
        return false;
    }
    const bool controlled = GmItemIsControlled(calls, targetAgentId);
    // Why: the agent comes from the world (a hero may just have left); a stranger gets nothing, not a crash.
    if (!controlled && !calls.heroByAgent(targetAgentId)) {
        LogMsg(LOG_ERROR, "GmItemEquip: agent %u is neither the character nor a hero; item %u not equipped",
               targetAgentId, sourceItemId);
        return false;
    }
    calls.playSound(GM_ITEM_SOUND_EQUIP);
    if (controlled)
        calls.equip(sourceItemId);
    else
        calls.heroEquip(targetAgentId, sourceItemId);
    return true;
}

bool GmItemUnequip(uint32_t sourceAgentId, uint32_t equipSlot, int32_t targetBagSlot, uint32_t targetSlot) {
    ASSERT(sourceAgentId);
    ASSERT(equipSlot < ITEM_EQUIP_SLOTS);
    // The cast keeps the comparison signed. Against an unsigned limit, -1 would turn into a huge
    // number and fail.
    ASSERT(targetBagSlot >= -1 && targetBagSlot < (int32_t)ITEM_BAG_SLOTS);
    // The slot is sent as one byte, so 256 would otherwise arrive as 0.
    ASSERT(targetSlot <= UINT8_MAX);
    const GmItemCalls& calls = GmItemCallsGet();
    const bool controlled = GmItemIsControlled(calls, sourceAgentId);
    if (!controlled && !calls.heroByAgent(sourceAgentId)) {
        LogMsg(LOG_ERROR, "GmItemUnequip: agent %u is neither the character nor a hero; slot %u not unequipped",
               sourceAgentId, equipSlot);
        return false;
    }
    // Played only after the agent is known to be the character or a hero.
    calls.playSound(GM_ITEM_SOUND_UNEQUIP);
    const uint16_t bagId = (uint16_t)calls.bagId(targetBagSlot);
    if (controlled)
        calls.unequip((uint8_t)equipSlot, bagId, (uint8_t)targetSlot);
    else
        calls.heroUnequip(sourceAgentId, (uint8_t)equipSlot, bagId, (uint8_t)targetSlot);
    return true;
}

// Sorts the request into one of four operations: bag move, whole-stack move, split, or unequip for
// a worn item. Whether the item is a bag in use is settled first, because a filled bag is refused
// whatever else holds.
bool GmItemMove(uint32_t sourceItemId, uint32_t quantity, uint32_t targetBagSlot, uint32_t targetSlot) {
    ASSERT(sourceItemId);
    ASSERT(quantity);
    ASSERT(targetBagSlot < ITEM_BAG_SLOTS);
    ASSERT(targetSlot <= UINT8_MAX);
    const GmItemCalls& calls = GmItemCallsGet();
    // Why: the server may have taken the item away while a dialog about it was open.
    if (!calls.itemValid(sourceItemId)) {
        LogMsg(LOG_ERROR, "GmItemMove: item %u is no longer known; nothing moved", sourceItemId);
        return false;
    }
    // ITEM_BAG_SLOTS stands for no bag slot. With these starting values an item counts as no bag
    // in use unless the call says otherwise.
    uint32_t ownBagSlot = ITEM_BAG_SLOTS, held = 0;
    calls.bagContents(sourceItemId, &ownBagSlot, &held);
    const bool bagInUse = ownBagSlot != ITEM_BAG_SLOTS;
    if (bagInUse && held) return false; // a bag still holding items stays where it is

    const uint32_t equipSlot = calls.equipSlot(sourceItemId);
    const uint32_t total = calls.quantity(sourceItemId);
    // ITEM_EQUIP_SLOTS, one past the last slot, means the item is not worn. The quantity then
    // decides: of a stack of 20, asking for 20 moves the stack and asking for 5 splits it. A bag
    // in use is moved without regard to quantity.
    if (equipSlot == ITEM_EQUIP_SLOTS) {
        if (bagInUse) return calls.moveBag(sourceItemId, (int32_t)targetBagSlot, (uint8_t)targetSlot);
        if (quantity == total) return calls.moveItem(sourceItemId, (int32_t)targetBagSlot, (uint8_t)targetSlot);
        return calls.splitItem(sourceItemId, quantity, (int32_t)targetBagSlot, (uint8_t)targetSlot);
    }

    // Worn: it leaves its equipment slot into the bag slot, as a whole.
    if (quantity != total) {
        LogMsg(LOG_ERROR, "GmItemMove: %u of worn item %u holding %u; only the whole item moves", quantity,
               sourceItemId, total);
        return false;
    }
    const uint32_t inventoryId = calls.itemInventory(sourceItemId);
    // GmItemGetInventoryAgent asserts a nonzero id, so an item in no inventory is given agent 0
    // here and refused below.
    const uint32_t agentId = inventoryId ? GmItemGetInventoryAgent(inventoryId) : 0;
    // Why: a hero just removed leaves its inventory behind for a moment; that is the world, not a fault.
    if (!agentId) {
        LogMsg(LOG_ERROR, "GmItemMove: worn item %u lies in inventory %u of no known agent; nothing sent",
               sourceItemId, inventoryId);
        return false;
    }
    // GmItemUnequip looks the agent up again, plays the sound and chooses between the character's
    // and the hero's request.
    return GmItemUnequip(agentId, equipSlot, (int32_t)targetBagSlot, targetSlot);
}

// Drops the result; refusals for an unknown item or agent are logged in GmItemEquip. Both ids must
// be nonzero, as they are asserted there.
void GmItemHelpersUseOnAgent(uint32_t itemId, uint32_t agentId) {
    GmItemEquip(itemId, agentId);
}

// Tests the same limits that GmItemMove asserts, so a bad record from a frame ends in a log line
// and not in an assertion.
void GmItemHelpersMove(uint32_t itemId, uint32_t quantity, uint32_t bagSlot, uint32_t slot) {
    // Why: the bag and slot come from frames' records; a place outside the inventory is no request.
    if (bagSlot >= ITEM_BAG_SLOTS || slot > UINT8_MAX || !itemId || !quantity) {
        LogMsg(LOG_ERROR, "GmItemHelpersMove: item %u quantity %u to bag %u slot %u is no place; not moved",
               itemId, quantity, bagSlot, slot);
        return;
    }
    GmItemMove(itemId, quantity, bagSlot, slot);
}
