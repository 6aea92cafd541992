// GmWeaponBarStandIn.cpp: least forms of the weapon bar and the weapon slot until their own windows land:
// the bar makes its four set frames, the slot is an empty frame, and every call reports to the stand-in log.
#include "Vq/Ui/Game/GmWeaponBar.h"

#include "Base/Rtl/StandIn.h"

namespace {
int s_weaponSlotTexRefs = 0;
} // namespace

int32_t GmWeaponBarProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    if (hdr->msgId == FRAME_MSG_CREATE) {
        StandInCall("GmWeaponBarCreate", "%u", hdr->frameId);
        for (uint32_t set = 0; set < GM_WEAPON_BAR_SETS; ++set)
            FrameCreate(hdr->frameId, 0, GM_WEAPON_BAR_SET_CHILD_FIRST + set, nullptr, 0, nullptr);
    }
    return FrameCallBaseProc(hdr, msg, result);
}

int32_t GmWeaponSlotProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    if (hdr->msgId == FRAME_MSG_CREATE) {
        StandInCall("GmWeaponSlotCreate", "%u", hdr->frameId);
        // Shows nothing yet: the presses belong to the frame that holds it.
        FrameSetMouseMask(hdr->frameId, 0, ~0u);
    }
    return FrameCallBaseProc(hdr, msg, result);
}

void GmWeaponSlotTexAcquire() {
    StandInCall("GmWeaponSlotTexAcquire", "%d", ++s_weaponSlotTexRefs);
}

void GmWeaponSlotTexRelease() {
    StandInCall("GmWeaponSlotTexRelease", "%d", --s_weaponSlotTexRefs);
}
