// InvEquipSet.h: the equipment-set options window (floating dialog "InvEquipSet"): one check box per weapon
// set, ticked while the set is shown on the weapon bar (flag preference 12 + set number 1-4). The window only
// mirrors the preferences; the weapon bar follows their broadcasts. The game thread.
#pragma once

#include "Engine/Frame/Frame.h"

#include <cstdint>

// Children: the explanation text, then the check boxes of sets 1-4 ("CheckF1" .. "CheckF4").
constexpr uint32_t INV_EQUIP_SET_CHILD_TEXT = 0;
constexpr uint32_t INV_EQUIP_SET_CHILD_CHECK_FIRST = 1;
constexpr uint32_t INV_EQUIP_SET_TITLE = 1161, INV_EQUIP_SET_TEXT = 1162, INV_EQUIP_SET_CHECK_TEXT = 1163;

// No create parameter.
int32_t InvEquipSetProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
