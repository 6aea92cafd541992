// InvAuxiliary.h: the auxiliary bag window (floating dialog "InvAuxiliary"): the items waiting in bag slot 6
// of the inventory as places that can be dragged from but take nothing, four to a row, and "AcceptAll",
// which takes them all (game message 115). The window closes itself once the last item left the bag. The
// game thread.
#pragma once

#include "Engine/Frame/Frame.h"

#include <cstdint>

constexpr uint32_t INV_AUX_CHILD_ACCEPT_ALL = 0;
constexpr uint32_t INV_AUX_CHILD_SLOT_FIRST = 1; // slot i is child i + 1
constexpr uint32_t INV_AUX_TITLE = 802, INV_AUX_TEXT_ACCEPT_ALL = 803;
// Message: result a uint32_t* set to the items still waiting.
constexpr unsigned INV_AUX_MSG_GET_REMAINING = 85;

// No create parameter.
int32_t InvAuxiliaryProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
