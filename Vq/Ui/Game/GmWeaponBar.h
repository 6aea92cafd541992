// GmWeaponBar.h: the weapon bar (the four weapon sets side by side, each a child of code 0x10000000 + set)
// and the weapon slot (one set's weapons on a shared background texture), as the mobile controls use them.
// Game thread.
#pragma once

#include "Engine/Frame/Frame.h"

#include <cstdint>

constexpr uint32_t GM_WEAPON_BAR_SET_CHILD_FIRST = 0x10000000;
constexpr unsigned GM_WEAPON_BAR_SETS = 4;

// The weapon bar's frame procedure (no create parameter).
int32_t GmWeaponBarProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
// The weapon slot's frame procedure (no create parameter).
int32_t GmWeaponSlotProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
// A reference on the slots' shared background texture, and its release.
void GmWeaponSlotTexAcquire();
void GmWeaponSlotTexRelease();
