// GmItemHelpers.h: what the item windows share: which agent owns an inventory and which inventory an agent
// has (the controlled character or an activated hero), equipment-mask tests, and the item operations that end
// in one game message (equip, move or split into a bag slot, unequip). The functions keep no state. The game
// thread, with the item and character states' property context current.
#pragma once

#include "Vq/Char/Cli/ChCliHero.h"

#include <cstdint>

constexpr uint32_t EQUIP_MASK_ALL = 0x1FF; // one bit per equipment slot
constexpr uint32_t GM_ITEM_SOUND_EQUIP = 91608;
constexpr uint32_t GM_ITEM_SOUND_UNEQUIP = 91625;

// Nonzero when any of slots 2 to 8 / slot 0 or 1 is in the mask; bits outside EQUIP_MASK_ALL assert.
uint32_t GmItemEquipMaskHasSlots2To8(uint32_t equipMask);
uint32_t GmItemEquipMaskHasSlots0To1(uint32_t equipMask);

// The agent owning an inventory (nonzero, asserted): the controlled character for the player's, else the hero
// whose inventory it is, else 0.
uint32_t GmItemGetInventoryAgent(uint32_t inventoryId);
// The inventory of an agent (nonzero, asserted): the player's for the controlled character, the hero's for a
// hero, else 0.
uint32_t GmItemGetAgentInventory(uint32_t agentId);

// Equips item on agent (both nonzero, asserted): sound 91608, then message 48 for the controlled character or
// 49 for a hero. An item the item state no longer holds, or an agent that is neither, logs an Error line and
// nothing is played or sent. True when the message went out.
bool GmItemEquip(uint32_t sourceItemId, uint32_t targetAgentId);
// Moves quantity (nonzero) of item into (bag slot below ITEM_BAG_SLOTS, slot) of the player's inventory; those
// three asserted. A bag in use that holds items is not moved; an empty one goes through the bag move (125);
// other items as a whole stack (114) or part of one (117). A worn item is unequipped into the slot instead.
// An item no longer held, or a worn item whose wearer is no known agent or that is not moved whole, logs an
// Error line and sends nothing. True when a message went out.
bool GmItemMove(uint32_t sourceItemId, uint32_t quantity, uint32_t targetBagSlot, uint32_t targetSlot);
// Unequips agent's equipment slot (below ITEM_EQUIP_SLOTS, asserted) into (bag slot, or -1 for none, slot):
// sound 91625, then message 79 for the controlled character or 80 for a hero; any other agent logs and sends
// nothing. True when sent.
bool GmItemUnequip(uint32_t sourceAgentId, uint32_t equipSlot, int32_t targetBagSlot, uint32_t targetSlot);

// The game view's requests: an item used on an agent (dropped on it, or confirmed) is equipped on it; an item
// moved or split into a bag slot.
void GmItemHelpersUseOnAgent(uint32_t itemId, uint32_t agentId);
void GmItemHelpersMove(uint32_t itemId, uint32_t quantity, uint32_t bagSlot, uint32_t slot);

// Every outside call the helpers make, one table that tests script; GmItemCallsReset puts the real calls back.
struct GmItemCalls {
    uint32_t (*controlledAgent)();
    uint32_t (*playerInventory)(); // 0 while the player has none
    const CharCliHeroActive* (*heroByAgent)(uint32_t agent);
    const CharCliHeroActive* (*heroEnum)(unsigned* iterator);
    uint32_t (*itemValid)(uint32_t item);
    void (*bagContents)(uint32_t item, uint32_t* bagSlot, uint32_t* count);
    uint32_t (*equipSlot)(uint32_t item);
    uint32_t (*quantity)(uint32_t item);
    uint32_t (*itemInventory)(uint32_t item);
    uint32_t (*bagId)(int32_t bagSlot);
    bool (*moveItem)(uint32_t item, int32_t bagSlot, uint8_t slot);
    bool (*splitItem)(uint32_t item, uint32_t quantity, int32_t bagSlot, uint8_t slot);
    bool (*moveBag)(uint32_t item, int32_t bagSlot, uint8_t slot);
    void (*equip)(uint32_t item);
    void (*heroEquip)(uint32_t agent, uint32_t item);
    void (*unequip)(uint8_t equipSlot, uint16_t bagId, uint8_t slot);
    void (*heroUnequip)(uint32_t agent, uint8_t equipSlot, uint16_t bagId, uint8_t slot);
    void (*playSound)(uint32_t fileId);
};
GmItemCalls& GmItemCallsGet();
void GmItemCallsReset();
