// VnCraft.h: the crafter's page (`VnCraftProc`, service 3): the craftable items with their gold, skill-point
// and material costs against what the player carries (the element cache), a detail panel with a quantity,
// and the Craft button, which gathers whole material stacks. The game thread.
#pragma once

#include "Base/Rtl/Array.h"
#include "Engine/Frame/Frame.h"
#include "Vq/Ui/Game/Vendor/VnUnlockLocal.h"

#include <cstdint>

enum : uint32_t {
    VN_CRAFT_CHILD_CRAFT = 0,
    VN_CRAFT_CHILD_EXIT = 1,
    VN_CRAFT_CHILD_LIST = 2,
    VN_CRAFT_CHILD_GOLD = 3,
    VN_CRAFT_CHILD_DETAIL = 4,
    VN_CRAFT_CHILD_HELP = 5,
    VN_CRAFT_CHILD_GOLD_TEXT = 6,
    VN_CRAFT_CHILD_MESSAGE = 7,
};
// Children of a craft item control besides VnItem's.
enum : uint32_t {
    VN_CRAFT_ITEM_CHILD_FORMULA = 4,
    VN_CRAFT_ITEM_CHILD_GOLD = 5,
    VN_CRAFT_ITEM_CHILD_QUANTITY = 6, // the detail panel only
    VN_CRAFT_ITEM_CHILD_SKILL_POINTS = 7,
};
enum : unsigned {
    VN_CRAFT_ITEM_MSG_GET_QUANTITY = 92, // result: uint32_t* (the detail panel)
    VN_CRAFT_ITEM_MSG_MATERIAL = 93,     // msg: the element whose material changed (41: any)
};
constexpr unsigned VN_CRAFT_ITEM_NOTIFY_AFFORDABLE = 10; // wparam: 0 or 1
// An element cell and the skill-point cell: child 0 the count, child 1 the icon (16 x 16 at the right edge).
enum : uint32_t { VN_CRAFT_CELL_CHILD_COUNT = 0, VN_CRAFT_CELL_CHILD_ICON = 1 };
constexpr uint32_t VN_CRAFT_SOUND = 144759;
constexpr uint32_t VN_CRAFT_COLOR_SHORT = 0xFFFC423B, VN_CRAFT_COLOR_ENOUGH = 0xFFFFEAB8;
constexpr uint32_t VN_CRAFT_NO_ELEMENT = 41;

// The page; its create parameter is the crafter's announcement (CharUiDialogueChoice*, kind 3), read during
// creation only.
int32_t VnCraftProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
int32_t VnCraftItemProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);

// How many units can be crafted: the gold, the skill points and each element's carried amount divided by a
// unit's cost, then 1 for items with data flag bit 2, else capped at 250 (flag 0x80000) or 10. 0 for an
// item with no elements' cost of zero (count x multiplier 0): such an item is not craftable.
uint32_t VnCraftMaximum(const VnCraftFormula& formula, uint32_t multiplier, uint32_t gold, uint32_t points,
                        const uint32_t* carried, uint32_t itemFlags);
// The icon of an element: itself for 0..37 and 39, 38 and 40 swapped, -1 (hidden) past 40.
int32_t VnCraftElementImage(uint32_t element);
// The tooltip of an element cell (coded, into out): 974 {label, missing} when short, else 973 {label}.
void VnCraftElementTip(uint32_t element, uint32_t need, uint32_t have, TArray<wchar>* out);
