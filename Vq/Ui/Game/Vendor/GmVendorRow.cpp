// GmVendorRow.cpp: items of a frame list in one row.
#include "Vq/Ui/Game/Vendor/GmVendorRow.h"

#include <algorithm>

void GmVendorRowPlace(const TArray<uint32_t>& items, const FrameMsgLayout& msg) {
    // Why: an unbounded right edge, so that a row wider than the list keeps every item at its own size.
    MathRect margins = {0, 0, std::max(msg.width, 1e6f), msg.height};
    for (unsigned i = 0; i < items.Count(); ++i)
        if (FrameIsShown(items[i])) FrameMarginsPlace(items[i], GM_VENDOR_ROW_PLACE_FLAGS, &margins, nullptr);
}

void GmVendorRowMeasure(const TArray<uint32_t>& items, const FrameMsgMeasure& msg) {
    if (!msg.result) return;
    MathVec2 total = {0, 0};
    for (unsigned i = 0; i < items.Count(); ++i) {
        if (!FrameIsShown(items[i])) continue;
        MathVec2 size = {0, 0};
        FrameMeasure(&size, items[i], {0, msg.height});
        total.x += size.x;
        total.y = std::max(total.y, size.y);
    }
    *msg.result = total;
}
