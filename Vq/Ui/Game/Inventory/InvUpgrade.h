// InvUpgrade.h: the upgrade dialog (floating dialog "InvUpgrade"): the item applying an upgrade component
// would make, with the question whether to; accept is game message 130, every other way out declines (129).
// The game thread.
#pragma once

#include "Engine/Frame/Frame.h"

#include <cstdint>

// The creation record the game view fills from the server's offer.
struct InvUpgradeCreate {
    uint32_t base;    // the item being upgraded
    uint32_t unused;  // not read
    uint32_t preview; // the item as it would be after the upgrade
    uint32_t component;
};

enum : uint32_t {
    INV_UPGRADE_CHILD_CANCEL = 0,
    INV_UPGRADE_CHILD_ACCEPT = 1,
    INV_UPGRADE_CHILD_QUESTION = 2,
    INV_UPGRADE_CHILD_DESCRIPTION = 3,
    INV_UPGRADE_CHILD_PICTURE = 4,
    INV_UPGRADE_CHILD_NAME = 5,
};
constexpr uint32_t INV_UPGRADE_TEXT_TITLE = 39909, INV_UPGRADE_TEXT_QUESTION = 52391;

// Create parameter: const InvUpgradeCreate*.
int32_t InvUpgrade(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
