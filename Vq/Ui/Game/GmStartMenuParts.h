// GmStartMenuParts.h: what the start menu and the mobile layout need of windows not built yet: the menu
// divider and the action cluster's grid. Least stand-ins until their own modules land. Game thread.
#pragma once

#include "Engine/Frame/Frame.h"
#include "Vq/Ui/Game/Controls/GmCtlSelection.h"

// The mobile action cluster's grid of buttons (columns x rows); frame may be 0.
void GmMobileClusterGrid(uint32_t frame, uint32_t* columns, uint32_t* rows);
// A divider row of a menu, 8 units high.
int32_t UiCtlDividerProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
