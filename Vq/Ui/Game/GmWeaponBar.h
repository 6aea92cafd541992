// GmWeaponBar.h: the weapon bar (HUD child 126: one square slot per weapon set the player chose to show, the
// active one highlighted, switched by click, set key or the next and previous keys, taking weapons dropped
// on a slot), the weapon-set slot (one set drawn as one model that fades and grows when it becomes active)
// and the active-set display the mobile controls show. The game thread.
#pragma once

#include "Engine/Frame/Frame.h"
#include "Vq/Item/Cli/ItCliMsg.h"
#include "Vq/Item/Cli/ItemCliInv.h"

#include <cstdint>

constexpr uint32_t GM_WEAPON_BAR_SET_CHILD_FIRST = 0x10000000;
constexpr unsigned GM_WEAPON_BAR_SETS = ITEM_PLAYER_EQUIP_SETS;

// Bar messages; msg is a const uint32_t* (null is ignored).
enum : unsigned {
    WEAPON_BAR_MSG_SELECT = 85, // the set (below 4, asserted)
    WEAPON_BAR_MSG_CYCLE = 86,  // nonzero: the next shown set; 0: the previous one
};
// The item module's broadcasts the bar and slots follow, each {inventory id or 0, set}; the reset is {0, value}
// and ends a pending switch.
constexpr uint32_t UI_MSG_WEAPON_SET_CHANGED = ITEM_UI_SET_SELECTED;
constexpr uint32_t UI_MSG_WEAPON_SET_RESET = ITEM_UI_KIND_VALUE;
constexpr uint32_t UI_MSG_WEAPON_SET_ITEMS_CHANGED = ITEM_UI_SET_CHANGED;
// Flag preference 13 + set: the set is shown on the bar.
constexpr uint32_t GM_WEAPON_BAR_PREF_FIRST = 13;

// The child code of set n's slot in the bar (0x10000000 + n).
uint32_t GmWeaponBarSlotCode(uint32_t set);

// The bar (no create parameter). Its slots notify it 7 {set} (wparam) on a click or a weapon dropped on an
// inactive set.
int32_t GmWeaponBarProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
// A slot; create parameter: the set (0-3).
int32_t GmWeaponSlotProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
// The active set drawn without a key label, fade or mouse input (no create parameter).
int32_t GmWeaponSetDisplayProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);

// A use of the slots' shared background art (loaded on the first), and its release (closed on the last).
void GmWeaponSlotAcquireArt();
void GmWeaponSlotReleaseArt();

// ---- What tests read
// Slot message: result is a GmWeaponSlotState* filled from the slot.
constexpr unsigned GM_WEAPON_SLOT_MSG_GET_STATE = 90;
struct GmWeaponSlotState {
    uint32_t set;
    bool active;
    bool fading; // follows the time step
    float fade;
    float scale;
    uint32_t keyIndex; // the OS key of the set's key; 117 when none
    uint32_t picture;  // the key label's cell in the key art
    uint32_t primary, secondary;
    uint32_t model;    // 1 when a model is built
};
// Bar message: result is an int32_t* set to {active set} and the next word to {pending set, -1 when none}.
constexpr unsigned GM_WEAPON_BAR_MSG_GET_STATE = 90;
// The class art's use count.
int GmWeaponSlotArtUses();
