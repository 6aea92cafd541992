// CtlMultiListDraw.cpp: how the multi-column list measures itself, fits rows into its height, places its
// cells and builds their drawing.
#include "Engine/Controls/CtlMultiListLocal.h"

#include "Engine/Controls/CtlScroll.h"
#include "Engine/Gr/Gr.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Log.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace {

constexpr unsigned CELL_LAYER = 6;
constexpr unsigned SELECTION_LAYER = 4;
// Page counting and the size request forgive rounding error only, while drawing accepts a row that
// overshoots by up to a quarter unit. A row 0.2 too tall for the space left is therefore drawn but
// not counted in the page.
constexpr float PAGE_TOLERANCE = 0.00001f;
constexpr float VISIBLE_TOLERANCE = 0.25f;

bool OwnerDraw(const CtlList& list) {
    return FrameTestStyles(list.frame, CTL_LIST_STYLE_OWNER_DRAW) != 0;
}

uint32_t CellLayoutFlags(const CtlListCell& cell) {
    return cell.flags & CTL_LIST_CELL_SINGLE_LINE ? (uint32_t)FRAME_TEXT_SINGLE_LINE : 0u;
}

// Measures without storing anything, because callers pass different widths: CtlListRowHeight
// caches the result for the laid-out width, CtlListMeasure tries a width that is only being
// considered. An owner-draw parent answers by writing through the size pointer, so a parent that
// writes nothing leaves a cell of zero size.
MathVec2 MeasureCell(const CtlList& list, uint32_t row, uint32_t column, const CtlListCell& cell,
                     const MathVec2& available) {
    MathVec2 size = {0, 0};
    if (OwnerDraw(list)) {
        CtlListOwnerMeasure msg = {row, column, available.x, available.y, &size};
        FrameNotify(list.frame, CTL_LIST_NOTIFY_OWNER_MEASURE, (uintptr_t)&msg, 0);
        return size;
    }
    const wchar* text = cell.Shown();
    // Three units leave room for the one-unit line that AddSeparator draws between 1 and 2 above
    // the cell's bottom.
    if (!text) return {0, 3}; // a separator line
    const float line = FrameGetTextHeight(list.frame);
    // Each icon is a square one text line high, and the text starts after them: two icons at a
    // line height of 12 put the pen at 24. DrawCell must start its pen the same way, or text would
    // wrap differently from what was measured.
    MathVec2 pen = {(float)cell.images.Count() * line, 0};
    FrameTextParams params = {FRAME_TEXT_WANT_PEN, nullptr, nullptr, nullptr, &pen};
    FrameMeasureText(&size, list.frame, text, (unsigned)-1, {0, 0, available.x, available.y},
                     CellLayoutFlags(cell), FRAME_TEXT_STYLE_DEFAULT, 0, &params);
    // Keeps room for the icons, which are one line high, even when the text measures less.
    size.y = std::max(size.y, line);
    return size;
}

void AddSeparator(const CtlList& list, const MathVec2& at, float width) {
    const uint32_t colour = 0xff000000;
    HGrMaterial material = GrMaterialCreateColorEx(&colour, 0x20003e0, 0);
    FrameContentAddMaterial(list.frame, {at.x, at.y + 1, at.x + width, at.y + 2}, material, {0, 0}, {1, 1},
                            CELL_LAYER, nullptr);
    // Drops the reference obtained at creation, now that the content has been given the material.
    HandleClose(material);
}

// The default look of a cell: its text after its icons, or a separator line while it has no text.
void DrawCell(const CtlList& list, uint32_t row, const CtlListCell& cell, const MathVec2& at, float width,
              float height) {
    const wchar* text = cell.Shown();
    if (!text) {
        AddSeparator(list, at, width);
        return;
    }
    const float line = FrameGetTextHeight(list.frame);
    const unsigned icons = cell.images.Count();
    const MathRect box = {at.x, at.y, at.x + width, at.y + height};
    MathRect bounds = {0, 0, 0, 0};
    MathVec2 pen = {(float)icons * line, 0};
    FrameTextParams params = {FRAME_TEXT_WANT_BOUNDS | FRAME_TEXT_WANT_PEN, &bounds, nullptr, nullptr, &pen};
    // A cell with its own style is drawn directly. The others go through a text message to the
    // list's own frame, which lets a class on that frame choose the look.
    if (cell.fieldMask & CtlListItem::FIELD_TEXT_STYLE) {
        FrameContentAddText(list.frame, text, (unsigned)-1, box, CellLayoutFlags(cell),
                            (int32_t)cell.textStyle[1], cell.textStyle[0], 0, &params, nullptr, CELL_LAYER);
    } else {
        // Selection is tested first, so a selected cell that also has the header flag gets the
        // selected look.
        const unsigned msgId = (int32_t)row == list.selection      ? CTL_LIST_MSG_TEXT_SELECTED
                               : cell.flags & CTL_LIST_CELL_HEADER ? CTL_LIST_MSG_TEXT_HEADER
                                                                   : CTL_LIST_MSG_TEXT;
        FrameSendTextMsg(list.frame, msgId, text, (unsigned)-1, box, CellLayoutFlags(cell), 0, 0, &params,
                         nullptr);
    }
    // Icons that would cross the column's right edge are left out; until the list has an image list a cell's
    // icons have nothing to show.
    for (unsigned i = 0; list.imageList && i < icons && (float)(i + 1) * line <= width; ++i) {
        // y grows upwards, so y1 is the top edge and the icons line up with the first line of
        // text. With a line of 12 and a column 30 wide, two icons are drawn, since a third would
        // reach 36.
        const MathRect rect = {at.x + (float)i * line, box.y1 - line, at.x + (float)(i + 1) * line, box.y1};
        FrameContentAddImage(list.frame, rect, list.imageList, cell.images[i], CELL_LAYER, nullptr);
    }
}

// The parent builds the cell's models in its own space; they are moved onto the cell.
void OwnerDrawCell(const CtlList& list, uint32_t row, uint32_t column, const MathVec2& at, float width,
                   float height) {
    TArray<HGrModel> models;
    CtlListOwnerDraw msg = {row, column, {0, 0, width, height}, at, &models};
    FrameNotify(list.frame, CTL_LIST_NOTIFY_OWNER_DRAW, (uintptr_t)&msg, 0);
    const MathVec3 offset = {at.x, at.y, 0};
    for (unsigned i = 0; i < models.Count(); ++i) {
        // Start from identity for each model; otherwise the translations would add up and the
        // second model would be moved twice.
        GrTransformSetIdentity(GR_TRANSFORM_WORLD);
        GrTransformTranslate(GR_TRANSFORM_WORLD, &offset);
        GrModelSetTransform(models[i], 0);
    }
    if (models.Count()) FrameContentAddModels(list.frame, models.Count(), models.Ptr(), CELL_LAYER);
    for (unsigned i = 0; i < models.Count(); ++i) HandleClose(models[i]);
}

// Offset is the distance from the edge where stacking starts, borders excluded. With dims.y 100,
// offset 20 and height 15, a row sits at y 65 when stacked from the top and at 20 when stacked
// from the bottom. The positions stored here are what the selection bar and CtlListHitTest read
// later.
void LayoutRow(CtlList* list, uint32_t row, float offset, float height, const CtlListMetrics& metrics,
               bool draw) {
    float x = metrics.leftBorder;
    if (FrameTestStyles(list->frame, CTL_LIST_STYLE_SCROLL_LEFT)) x += list->scrollWidth;
    CtlListRow* r = list->rows[row];
    for (uint32_t c = 0; c < r->cells.Count(); ++c) {
        CtlListCell* cell = r->cells[c];
        const float width = list->widths[c] * list->dims.x;
        const float y = list->OriginBottom() ? offset : list->dims.y - offset - height;
        // Only the stored position is snapped; x goes on unrounded, so rounding errors do not
        // build up across the columns.
        FrameSnapPoint(&cell->position, {x, y + metrics.bottomBorder});
        if (draw) {
            if (OwnerDraw(*list))
                OwnerDrawCell(*list, row, c, cell->position, width, height);
            else
                DrawCell(*list, row, *cell, cell->position, width, height);
        }
        x += width + metrics.columnSpacing;
    }
}

float Spacing(uint32_t row, const CtlListMetrics& metrics) {
    return row ? metrics.rowSpacing : 0;
}

// Lists child codes from the frame itself up to its topmost ancestor, each with a comma before it,
// such as ",5,2", to identify the list in the log.
std::string ChildCodes(uint32_t frameId) {
    std::string codes;
    for (uint32_t f = frameId; f; f = FrameGetParent(f)) {
        // Why two appends, not "," + std::to_string(...): g++ 12's optimiser takes that temporary's insert at
        // its front for an overlapping copy of an impossible size (-Wrestrict), a false report.
        codes += ',';
        codes += std::to_string(FrameGetChildCode(f));
    }
    return codes;
}

} // namespace

CtlListMetrics CtlListGetMetrics(uint32_t frameId) {
    CtlListMetrics metrics = {};
    FrameSendMsg(frameId, CTL_LIST_MSG_METRICS, 0, &metrics);
    return metrics;
}

// Measures only cells whose measured bit is clear, then gives every cell in the row the tallest
// height: 14, 3 and 28 all become 28. Because the cells' own heights are overwritten, clearing the
// bit on one cell lets the row grow but not shrink; for that, the whole row must be measured
// again. A row without cells has height 0.
float CtlListRowHeight(CtlList* list, uint32_t row, const CtlListMetrics& metrics) {
    CtlListRow* r = list->rows[row];
    float height = 0;
    for (uint32_t c = 0; c < r->cells.Count(); ++c) {
        CtlListCell* cell = r->cells[c];
        if (!(cell->state & CTL_LIST_CELL_MEASURED)) {
            cell->size = MeasureCell(*list, row, c, *cell, {list->widths[c] * list->dims.x, list->dims.y});
            cell->state |= CTL_LIST_CELL_MEASURED;
        }
        height = std::max(height, cell->size.y);
    }
    for (uint32_t c = 0; c < r->cells.Count(); ++c) {
        r->cells[c]->size.y = height;
        // The extent adds the gap above the row, so a click in that gap counts as a hit on the
        // row.
        r->cells[c]->rowExtent = height + Spacing(row, metrics);
    }
    return height;
}

// Counts how many data rows fit when the list is scrolled to its end, working back from the last
// row after reserving the header's height. With dims.y 100, a header of 20, rows of 30 and no
// spacing, two rows reach 80 and a third would need 110, so the page is 2.
void CtlListUpdatePageRows(CtlList* list) {
    const CtlListMetrics metrics = CtlListGetMetrics(list->frame);
    const uint32_t firstShown = list->firstRow + (list->Header() ? 1 : 0);
    float total = 0;
    uint32_t count = 0;
    if (list->Header() && list->rows.Count()) total = CtlListRowHeight(list, 0, metrics);
    for (uint32_t r = list->rows.Count(); r-- > (list->Header() ? 1u : 0u);) {
        const float add = CtlListRowHeight(list, r, metrics) + (r == firstShown ? 0 : metrics.rowSpacing);
        if (total + add > list->dims.y + PAGE_TOLERANCE) break;
        total += add;
        ++count;
    }
    // A page holds at least one row, even when the list is empty or its last row is taller than
    // the space.
    count = std::max(count, 1u);
    if (count == list->pageRows) return;
    list->pageRows = count;
    CtlScrollSetSize(list->ScrollBar(), count);
}

// Works in two passes, since the bar depends on how many rows fit and the row heights depend on
// the width the bar leaves. The first pass assumes no bar; if one is needed, the columns are
// narrowed and the rows counted again.
void CtlListLayout(CtlList* list, const FrameMsgLayout& msg) {
    const MathVec2 size = {msg.width, msg.height};
    bool changed = false;
    if (size.x != list->layoutSize.x || size.y != list->layoutSize.y) {
        CtlListMarkAll(list);
        changed = true;
    }
    const MathVec2 oldDims = list->dims;
    const float oldScroll = list->scrollWidth;
    list->layoutSize = size;
    const CtlListMetrics m = CtlListGetMetrics(list->frame);
    const float columns = (float)list->widths.Count();
    // One gap is taken off per column, matching LayoutRow, which steps over a gap after each cell.
    // A width of 200 with side borders of 2 and three columns with gaps of 4 leaves 184 to share
    // out.
    list->dims = {size.x - m.leftBorder - m.rightBorder - columns * m.columnSpacing,
                  size.y - m.topBorder - m.bottomBorder};
    // Must come before the scroll test below, because it passes the new page size to the bar.
    CtlListUpdatePageRows(list);
    const uint32_t bar = list->ScrollBar();
    if (FrameTestStyles(list->frame, CTL_LIST_STYLE_SCROLL_ALWAYS) || CtlScrollCanScroll(bar)) {
        MathVec2 barSize;
        FrameMeasure(&barSize, bar, size);
        // A quarter of a text line separates the bar from the cells: a bar 16 wide with a line of
        // 12 takes 19.
        list->scrollWidth = barSize.x + FrameGetTextHeight(list->frame) / 4;
        list->dims.x -= list->scrollWidth;
        const bool left = FrameTestStyles(list->frame, CTL_LIST_STYLE_SCROLL_LEFT) != 0;
        FrameSetRect(bar, {left ? 0 : size.x - barSize.x, 0}, {barSize.x, size.y});
        FrameShow(bar, 1);
        // Text may wrap differently in the narrower columns, so the rows are marked before the
        // second count.
        if (list->dims.x != oldDims.x || list->dims.y != oldDims.y) CtlListMarkAll(list);
        CtlListUpdatePageRows(list);
    } else {
        FrameShow(bar, 0);
        list->scrollWidth = 0;
    }
    // Runs once the page count is final, so the old scroll position is applied against the new
    // values.
    CtlListScrollTo(list, list->firstRow);
    CtlListSetBarPos(list);
    if (changed || oldScroll != list->scrollWidth || oldDims.x != list->dims.x || oldDims.y != list->dims.y)
        FrameContentInvalidate(list->frame);
}

// Adds up rows from row 0, whatever the scroll position, and stops at the first that does not fit
// the offered height; that row's width is not counted either. Cached cell sizes are left alone,
// since they belong to the current layout.
void CtlListMeasure(CtlList* list, const FrameMsgMeasure& msg) {
    const CtlListMetrics m = CtlListGetMetrics(list->frame);
    const float gaps = ((float)list->widths.Count() - 1) * m.columnSpacing;
    const float wi = msg.width - m.leftBorder - m.rightBorder - gaps;
    const float hi = msg.height - m.topBorder - m.bottomBorder;
    MathVec2 out = {0, 0};
    for (uint32_t r = 0; r < list->rows.Count(); ++r) {
        const CtlListRow* row = list->rows[r];
        float width = 0, height = 0;
        for (uint32_t c = 0; c < row->cells.Count(); ++c) {
            const MathVec2 size = MeasureCell(*list, r, c, *row->cells[c], {list->widths[c] * wi, hi});
            width += size.x;
            height = std::max(height, size.y);
        }
        height += Spacing(r, m);
        if (out.y + height > hi + PAGE_TOLERANCE) break;
        out.x = std::max(out.x, width);
        out.y += height;
    }
    *msg.result = {out.x + m.leftBorder + m.rightBorder + gaps, out.y + m.topBorder + m.bottomBorder};
}

// Needs a layout for the same height first, which the check below verifies. It counts the rows
// that fit, then places and draws exactly those, and finally adds the selection bar from the
// positions just stored.
void CtlListDraw(CtlList* list, const FrameMsgContent& msg) {
    const CtlListMetrics m = CtlListGetMetrics(list->frame);
    if (!(std::fabs(msg.height - list->dims.y - m.bottomBorder - m.topBorder) < 0.001f))
        ASSERT_TEXT("fabs(msg.dims.y - m_dims.y - metrics.bottomBorder - metrics.topBorder) < 0.001f");
    const bool header = list->Header() && list->rows.Count();
    // firstRow counts data rows without the header, so with a header firstRow 5 means rows[6].
    const uint32_t firstData = list->firstRow + (list->Header() ? 1 : 0);
    // Count what fits from the first shown row.
    float total = 0;
    uint32_t visible = 0;
    if (header) {
        total = CtlListRowHeight(list, 0, m);
        // If even the header does not fit, visible stays 0 and no data row is tried.
        if (total <= list->dims.y + VISIBLE_TOLERANCE) visible = 1;
    }
    if (!header || visible)
        for (uint32_t r = firstData; r < list->rows.Count(); ++r) {
            const float add = CtlListRowHeight(list, r, m) + (r == firstData ? 0 : m.rowSpacing);
            if (total + add > list->dims.y + VISIBLE_TOLERANCE) break;
            total += add;
            ++visible;
        }
    // Includes the header; CtlListHitTest relies on this count until the next draw.
    list->visibleRows = visible;
    // Place and draw the shown rows from the top.
    float offset = 0;
    uint32_t drawn = 0;
    if (header && visible) {
        const float h = CtlListRowHeight(list, 0, m);
        LayoutRow(list, 0, 0, h, m, true);
        offset = h;
        drawn = 1;
    }
    for (uint32_t r = firstData; drawn < visible; ++r, ++drawn) {
        if (r != firstData) offset += m.rowSpacing;
        const float h = CtlListRowHeight(list, r, m);
        LayoutRow(list, r, offset, h, m, true);
        offset += h;
    }
    // The selection bar under the selected row when it is shown.
    const int32_t sel = list->selection;
    // The header's share is taken off the count: with firstData 6 and four visible rows including
    // the header, data rows 6 to 8 are shown. When nothing is visible the upper bound is not above
    // firstData, so the test fails as it should.
    const bool shown =
        sel >= 0 && (((uint32_t)sel == 0 && header && visible) ||
                     ((uint32_t)sel >= firstData && (uint32_t)sel < firstData + visible - (header ? 1 : 0)));
    if (shown && list->rows[(uint32_t)sel]->cells.Count()) {
        const CtlListCell& cell = *list->rows[(uint32_t)sel]->cells[0];
        // The first cell gives the origin, and its height is already that of the whole row.
        const MathRect rect = {cell.position.x, cell.position.y, cell.position.x + list->dims.x,
                               cell.position.y + cell.size.y};
        FrameContentDraw(list->frame, 1, 0, rect, SELECTION_LAYER, nullptr);
    }
}

// Tests only the rows counted by the last draw, because scrolled-off rows keep positions from an
// earlier draw or have none. A point in a gap between columns hits nothing.
void CtlListHitTest(const CtlList& list, const MathVec2& point, int32_t* row, int32_t* column) {
    *row = *column = -1;
    const uint32_t header = list.Header() && list.rows.Count() ? 1 : 0;
    const uint32_t firstData = list.firstRow + (list.Header() ? 1 : 0);
    // The comparison keeps the unsigned subtraction from wrapping when nothing is visible.
    const uint32_t data = list.visibleRows > header ? list.visibleRows - header : 0;
    // The visible count dates from the last draw, so a list that has shrunk since then can push
    // this range past its last row.
    if (firstData + data > list.rows.Count()) {
        LogMsg(LOG_ERROR, "Field out of bounds %s", ChildCodes(list.frame).c_str());
        ASSERT_TEXT("Field out of bounds");
    }
    auto test = [&](uint32_t r) {
        const CtlListRow* rw = list.rows[r];
        for (uint32_t c = 0; c < rw->cells.Count(); ++c) {
            const CtlListCell& cell = *rw->cells[c];
            const float x1 = cell.position.x + list.widths[c] * list.dims.x;
            const float y1 = cell.position.y + cell.rowExtent;
            // The upper edges are excluded, so a point on the border between two touching cells
            // belongs to just one of them.
            if (point.x >= cell.position.x && point.x < x1 && point.y >= cell.position.y && point.y < y1) {
                *row = (int32_t)r;
                *column = (int32_t)c;
                return true;
            }
        }
        return false;
    };
    if (header && list.visibleRows && test(0)) return;
    for (uint32_t r = firstData; r < firstData + data; ++r)
        if (test(r)) return;
}
