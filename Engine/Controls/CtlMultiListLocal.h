// CtlMultiListLocal.h: the multi-column list's state, shared by its message handling (CtlMultiList.cpp) and
// its measuring, layout and drawing (CtlMultiListDraw.cpp).
#pragma once

#include "Engine/Controls/CtlMultiList.h"
#include "Engine/Controls/CtlView.h"

constexpr uint32_t CTL_LIST_CELL_MEASURED = 0x2;
constexpr uint32_t CTL_LIST_TEXT_PENDING = 0xFFFFFFFF;

struct CtlListCell {
    MathVec2 position = {0, 0}; // set by layout, in the list's space
    MathVec2 size = {0, 0};     // measured; the height is the row's
    float rowExtent = 0;        // the row's height plus the row spacing for rows after the first
    uint32_t state = 0;         // CTL_LIST_CELL_MEASURED
    uint32_t flags = 0, param = 0;
    uint32_t textStyle[2] = {0, 0};
    uint32_t fieldMask = 0;
    uint32_t code = 0;
    TArray<wchar> text;                        // the coded string, then the display text once decoded
    uint32_t resolved = CTL_LIST_TEXT_PENDING; // where the display text starts
    TArray<uint32_t> images;
    TArray<uint8_t> data;

    bool HasText() const { return fieldMask & CtlListItem::FIELD_TEXT; }
    // The display text, or null while there is none.
    const wchar* Shown() const {
        return HasText() && resolved != CTL_LIST_TEXT_PENDING ? text.Ptr() + resolved : nullptr;
    }
};

struct CtlListRow {
    TArray<CtlListCell*> cells;
};

struct CtlList {
    uint32_t frame = 0;
    MathVec2 layoutSize = {0, 0};
    MathVec2 dims = {0, 0};
    HFrameImageList imageList = nullptr;
    uint32_t pageRows = 1;
    uint32_t firstRow = 0;
    TArray<CtlListRow*> rows;
    float scrollWidth = 0;
    int32_t selection = -1;
    int32_t hotColumn = -1, hotRow = -1;
    uint32_t visibleRows = 0;
    CtlWheelAccum wheel = {};
    TArray<float> widths;

    bool Header() const { return FrameTestStyles(frame, CTL_LIST_STYLE_HEADER) != 0; }
    bool OriginBottom() const { return FrameTestStyles(frame, CTL_LIST_STYLE_ORIGIN_BOTTOM) != 0; }
    uint32_t DataRows() const { return rows.Count() - (Header() && rows.Count() ? 1 : 0); }
    uint32_t ScrollBar() const { return FrameGetChild(frame, 0); }
};

// CtlMultiList.cpp
void CtlListMarkAll(CtlList* list);
void CtlListScrollTo(CtlList* list, int64_t row);
void CtlListSetBarPos(CtlList* list);

// CtlMultiListDraw.cpp
CtlListMetrics CtlListGetMetrics(uint32_t frameId);
float CtlListRowHeight(CtlList* list, uint32_t row, const CtlListMetrics& metrics);
void CtlListUpdatePageRows(CtlList* list);
void CtlListLayout(CtlList* list, const FrameMsgLayout& msg);
void CtlListMeasure(CtlList* list, const FrameMsgMeasure& msg);
void CtlListDraw(CtlList* list, const FrameMsgContent& msg);
void CtlListHitTest(const CtlList& list, const MathVec2& point, int32_t* row, int32_t* column);
