// InvMsg.h: the UI messages the inventory windows broadcast and follow, by the names of their roles, and the
// records of the requests they broadcast to the game view. The game thread.
#pragma once

#include "Vq/Item/Cli/ItemCli.h"
#include "Vq/Item/Cli/ItemCliInv.h"
#include "Vq/UiMsg/UiMsg.h"

#include <cstdint>

// The item module's broadcasts (records in ItemCliInv.h and ItemCli.h).
constexpr uint32_t UI_MSG_BAG_ADDED = ITEM_UI_BAG_ADDED;       // ItemUiBagAdded
constexpr uint32_t UI_MSG_BAG_CHANGED = ITEM_UI_BAG_COMPACTED; // ItemUiBagSlot
constexpr uint32_t UI_MSG_BAGS_SWAPPED = ITEM_UI_BAGS_SWAPPED; // ItemUiBagsSwapped
constexpr uint32_t UI_MSG_BAG_REMOVED = ITEM_UI_BAG_REMOVED;   // ItemUiBagSlot
constexpr uint32_t UI_MSG_BAG_RESIZED = ITEM_UI_BAG_RESIZED;   // ItemUiBagResized
constexpr uint32_t UI_MSG_ITEM_ADDED = ITEM_UI_ITEM_PUT;       // ItemUiBagItem
constexpr uint32_t UI_MSG_ITEM_REMOVED = ITEM_UI_ITEM_TAKEN;   // ItemUiBagItem
constexpr uint32_t UI_MSG_ITEM_UPDATED = ITEM_UI_CHANGED;      // {item}
constexpr uint32_t UI_MSG_ITEM_EQUIPPED = ITEM_UI_ITEM_EQUIPPED;     // ItemUiEquipped
constexpr uint32_t UI_MSG_ITEM_UNEQUIPPED = ITEM_UI_ITEM_UNEQUIPPED; // ItemUiUnequipped

// Requests the game view carries out, and the windows' own broadcasts.
constexpr uint32_t UI_MSG_EQUIP_REQUEST = UI_MSG_GAME_1A4;        // InvEquipRequest
constexpr uint32_t UI_MSG_ITEM_MOVE_REQUEST = UI_MSG_GAME_1A5;    // InvMoveRequest
constexpr uint32_t UI_MSG_ITEM_TOOLTIP_SHOWN = UI_MSG_GAME_1A6;   // {frame, item}
constexpr uint32_t UI_MSG_ITEM_UPGRADE_REQUEST = UI_MSG_GAME_1A9; // {unused, kind, target, component}
constexpr uint32_t UI_MSG_SALVAGE_PENDING = UI_MSG_GAME_102;      // {target, tool}
constexpr uint32_t UI_MSG_DYE_REQUEST = UI_MSG_GAME_197;          // InvDyeRequest
// The equipment pane answers the agent it shows: msg a uint32_t* preset by the asker (null is refused).
constexpr uint32_t UI_MSG_EQUIP_AGENT_QUERY = UI_MSG_GAME_1AA;

struct InvEquipRequest {
    uint32_t item, agent;
};
// slot 255: any free slot of the bag.
struct InvMoveRequest {
    uint32_t item, bagSlot, slot, split;
};
struct InvDyeRequest {
    uint32_t dye, target;
};
constexpr uint32_t INV_SLOT_ANY = 255;
