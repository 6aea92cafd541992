// GmStartMenuParts.h: the controls the start menu's rows are made of that belong to windows not built yet:
// the selection highlight and the menu divider. Least stand-ins until their own modules land. Game thread.
#pragma once

#include "Engine/Frame/Frame.h"

// The selection highlight behind a row: message 85 {hover 0/1}, 86 {hidden 0/1}; draws nothing yet.
int32_t GmCtlSelectionProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
// A divider row of a menu, 8 units high.
int32_t UiCtlDividerProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
