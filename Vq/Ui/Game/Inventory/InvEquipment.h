// InvEquipment.h: the inventory window's equipment pane: the equipment of one agent (the controlled
// character or one of its heroes) as nine item places around the agent's doll, and for the controlled
// character the cape place, the four visibility toggles, the equipment-set button, the gold display, the
// templates menu and, in outposts, the PvP item button. An equippable item dropped on a place asks the game
// view to equip it. The game thread.
#pragma once

#include "Engine/Frame/Frame.h"
#include "Engine/Gr/Gr.h"

#include <cstdint>

// Children.
enum : uint32_t {
    INV_EQUIP_CHILD_BACKGROUND = 0,
    INV_EQUIP_CHILD_CONFIG = 1,
    INV_EQUIP_CHILD_DOLL = 2,
    INV_EQUIP_CHILD_SLOT_FIRST = 3, // equipment slot s at 3 + s, for slots 0..8
    INV_EQUIP_CHILD_GOLD = 13,
    INV_EQUIP_CHILD_PVP = 14,
    INV_EQUIP_CHILD_CAPE = 15,
    INV_EQUIP_CHILD_TEMPLATES = 16,
    INV_EQUIP_CHILD_VIS_FIRST = 17, // toggles 0..3 at 17..20
};
// Messages.
enum : unsigned {
    INV_EQUIP_MSG_SET_AGENT = 85, // msg: the agent to show; 0 none
};
// Notifications to the inventory window.
enum : unsigned {
    INV_EQUIP_NOTIFY_CONFIG = 7, // the equipment-set button was pressed
    INV_EQUIP_NOTIFY_PVP = 8,    // the PvP item button was pressed
};
// The art.
enum : uint32_t {
    INV_EQUIP_ART_BACKGROUND = 134757,
    INV_EQUIP_ART_BACKGROUND_HERO = 229440,
};
constexpr uint32_t INV_EQUIP_KIND_CAPE = 17, INV_EQUIP_KIND_CAPE_GUILD = 18;

int32_t InvEquipmentProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);

// What the pane and its toggles ask of the modules around them, one table tests replace.
struct InvEquipCalls {
    FrameProc menuProc; // the toggles' drop menu (UiCtlDropMenuProc)
    uint32_t (*controlledAgent)();
    uint32_t (*agentInventory)(uint32_t agent); // the inventory of the character or a hero; 0 otherwise
    uint32_t (*equipped)(uint32_t inventory, uint32_t slot, uint32_t* active); // item or 0; active as worn
    bool (*isHero)(uint32_t agent);
    bool (*playerFlag11)();
    uint32_t (*mapKind)();
    bool (*mobileHud)();
    uint32_t (*ownGuildIndex)();
    uint32_t (*guildStatus)(uint32_t guildIndex);
    uint32_t (*displayFlags)();
    void (*requestVisibility)(uint32_t set, uint32_t mask); // game message 87
    HGrTexture (*backgroundTexture)(uint32_t artId);      // null when it cannot be made; the caller closes it
};
InvEquipCalls InvEquipDefaultCalls();
// Replaces the table; null restores the real calls.
void InvEquipSetCallsForTest(const InvEquipCalls* calls);
const InvEquipCalls& InvEquipCallsGet();
