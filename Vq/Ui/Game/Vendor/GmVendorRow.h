// GmVendorRow.h: the row placement of the vendor windows' frame lists: items one after another from the
// top-left corner, each at its measured size (placement flags 0x94: left, top, taking its width). The trade
// cart's slot list uses it too. The game thread, inside the list's layout and measure.
#pragma once

#include "Base/Rtl/Array.h"
#include "Engine/Frame/Frame.h"

#include <cstdint>

constexpr uint32_t GM_VENDOR_ROW_PLACE_FLAGS = FRAME_MARGINS_LEFT | FRAME_MARGINS_TOP | FRAME_MARGINS_CONSUME_X;

// CtlFrameListLayoutFunc: places the shown items left to right; what does not fit is still placed further
// right (the list clips it).
void GmVendorRowPlace(const TArray<uint32_t>& items, const FrameMsgLayout& msg);
// CtlFrameListMeasureFunc: the sum of the shown items' widths and the largest height.
void GmVendorRowMeasure(const TArray<uint32_t>& items, const FrameMsgMeasure& msg);
