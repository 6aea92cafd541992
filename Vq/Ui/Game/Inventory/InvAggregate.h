// InvAggregate.h: the all-bags window (floating dialog "InvAggregate"): the bags of bag slots 0-3 one below
// the other in a scrolling list, so that every carried item shows at once, either each bag in its own
// bordered pane or all flowing into one grid (flag preference 87). Rebuilt when a bag comes, goes, swaps or
// resizes. The game thread.
#pragma once

#include "Base/Rtl/RtlMath.h"
#include "Engine/Frame/Frame.h"

#include <cstdint>

constexpr uint32_t INV_AGGREGATE_CHILD_VIEW = 0;
constexpr uint32_t INV_AGGREGATE_PREF_CONTINUOUS = 87; // flag preference: the bags flow into one grid
constexpr uint32_t INV_AGGREGATE_STYLE_CONTINUOUS = 0x7000, INV_AGGREGATE_STYLE_SEPARATE = 0x2000;
constexpr float INV_AGGREGATE_GAP = 4;
constexpr MathVec2 INV_AGGREGATE_SIZE = {665, 765};

int32_t InvAggregateProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);

// The frame list under the window's view (0 when none), whose items are the bag panes by bag slot.
uint32_t InvAggregateList(uint32_t window);
