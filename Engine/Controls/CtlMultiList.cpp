// CtlMultiList.cpp: the multi-column list's rows and cells, its messages, selection, scrolling and input.
#include "Engine/Controls/CtlMultiListLocal.h"

#include "Engine/Controls/CtlDef.h"
#include "Engine/Controls/CtlScroll.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Str.h"

#include <algorithm>
#include <cfloat>

namespace {

// Every text set in any list takes the next code, so no two pending decodes can be confused.
uint32_t s_decodeCode = 0;

// A selection of -1 cast to unsigned becomes 4294967295, which is never below the row count, so
// "no row" fails here without a test of its own.
bool IsItem(const CtlList& list, uint32_t row) {
    return row < list.rows.Count();
}

// The first cell alone decides for the whole row, and a row that has no cells counts as
// selectable. The row must exist: the index is not checked here.
bool Selectable(const CtlList& list, uint32_t row) {
    const CtlListRow* r = list.rows[row];
    return !r->cells.Count() || !(r->cells[0]->flags & CTL_LIST_CELL_HEADER);
}

// Starts a decode whose answer comes back through TextDecoded. Code and pending state are set
// before FrameDecodeText because the answer can arrive inside that call and is matched by them.
// Assign keeps the coded text with its terminator and drops whatever an earlier decode had
// appended.
void SetCellText(CtlList* list, CtlListCell* cell, const wchar* coded) {
    cell->code = ++s_decodeCode;
    cell->text.Assign(coded, StrLen(coded) + 1);
    cell->resolved = CTL_LIST_TEXT_PENDING;
    FrameDecodeText(list->frame, cell->code, cell->text.Ptr());
}

// The cell joins its row before its text is sent for decoding: a text the cache already holds arrives at
// once, and must find its cell.
void AddCell(CtlList* list, CtlListRow* row, const CtlListItem& item) {
    if (item.imageCount && !item.images) ASSERT_TEXT("!imageCount || images");
    if (item.dataBytes && !item.data) ASSERT_TEXT("!dataBytes || data");
    CtlListCell* cell = new CtlListCell;
    cell->text.SetChunk(128);
    cell->fieldMask = item.fieldMask;
    // A field the mask leaves out keeps the value a new cell starts with.
    if (item.fieldMask & CtlListItem::FIELD_FLAGS) cell->flags = item.flags;
    if (item.fieldMask & CtlListItem::FIELD_PARAM) cell->param = item.param;
    if (item.fieldMask & CtlListItem::FIELD_TEXT_STYLE) {
        cell->textStyle[0] = item.textStyle[0];
        cell->textStyle[1] = item.textStyle[1];
    }
    // Images and data go by their counts, not by the mask. The number copied here is also the most
    // that SetItem can overwrite later.
    if (item.imageCount) cell->images.Assign(item.images, item.imageCount);
    if (item.dataBytes) cell->data.Assign((const uint8_t*)item.data, item.dataBytes);
    // The cell is in no row yet, so nothing else would free it: it has to go before the assertion
    // is raised.
    if ((item.fieldMask & CtlListItem::FIELD_TEXT) && !item.text) {
        delete cell;
        ASSERT_TEXT("text");
    }
    row->cells.Add(cell);
    if (item.fieldMask & CtlListItem::FIELD_TEXT) SetCellText(list, cell, item.text);
}

// Frees the row but leaves its slot in list->rows pointing at it, so the caller has to drop the
// slot straight after, with EraseRow or Trim. While the parent is notified the row is still in
// place and can be read by its index.
void DestroyRow(CtlList* list, uint32_t row) {
    CtlListRow* r = list->rows[row];
    // The parent releases what the cells' data and params refer to before they go.
    if (r->cells.Count()) FrameNotify(list->frame, CTL_LIST_NOTIFY_ROW_DESTROY, row, 0);
    for (unsigned c = 0; c < r->cells.Count(); ++c) delete r->cells[c];
    delete r;
}

// Closes the gap in the pointer array and frees nothing; DestroyRow must have run first. Erasing
// row 1 of A B C D moves C and D down, giving A C D D, and the trim cuts the stale last slot.
void EraseRow(CtlList* list, uint32_t row) {
    CtlListRow** rows = list->rows.Ptr();
    std::move(rows + row + 1, rows + list->rows.Count(), rows + row);
    list->rows.Trim(list->rows.Count() - 1);
}

// Rows that come, go or change height change the page and whether the bar shows: lay out again.
void InvalidateList(CtlList* list) {
    FrameInvalidateLayout(list->frame);
    FrameInvalidateSize(list->frame);
    FrameContentInvalidate(list->frame);
}

// The range ends at the index of the last data row: 5 data rows give 0 to 4, and none gives 0 to
// 0. With a bottom origin the bar's position is computed from the row count, so it has to be set
// again whenever the count changes.
void UpdateRange(CtlList* list) {
    const uint32_t data = list->DataRows();
    CtlScrollSetRange(list->ScrollBar(), {0, data ? (int32_t)data - 1 : 0});
    if (list->OriginBottom()) CtlListSetBarPos(list);
}

// Forgets the cell under the mouse without a leave notification. Rows shift when one is inserted,
// removed or moved, so the remembered index could name another row; the next mouse move over a
// cell reports an enter afresh.
void ClearHot(CtlList* list) {
    list->hotColumn = list->hotRow = -1;
}

// Takes one item per column, so items must hold as many entries as the list has widths. Only the
// first item's index is used for the position.
void InsertRow(CtlList* list, const CtlListItem* items) {
    if (!items) ASSERT_TEXT("msg");
    const uint32_t count = list->rows.Count();
    // With 5 rows, index 2 puts the new row before row 2, while index 9, or no FIELD_INDEX,
    // appends it as row 5.
    const uint32_t insert =
        (items[0].fieldMask & CtlListItem::FIELD_INDEX) && items[0].index < count ? items[0].index : count;
    // In a list with a header the top slot can be filled only while the list is empty, which is
    // how CreateList puts the header in.
    if (list->Header() && insert == CTL_LIST_INDEX_HEADER && count)
        ASSERT_TEXT("!(header && insert == CTL_LIST_INDEX_HEADER) || !m_rowArray.Count()");
    CtlListRow* row = new CtlListRow;
    row->cells.SetChunk(64);
    // The row joins the list before it has cells: TextDecoded looks through list->rows, so a text
    // decoded at once would find no cell if the row were added last.
    list->rows.Insert(row, insert);
    for (uint32_t c = 0; c < list->widths.Count(); ++c) {
        CtlListItem item = items[c];
        item.index = insert;
        item.column = c;
        AddCell(list, row, item);
    }
    // The selection stays on the same row, not the same index: with row 3 selected, an insert at 3
    // or above it makes the selection 4, and an insert at 4 leaves it.
    if (list->selection >= 0 && (uint32_t)list->selection >= insert) ++list->selection;
    ClearHot(list);
    InvalidateList(list);
    UpdateRange(list);
}

// The nearest selectable row at or above from, else the first selectable row; -1 when none.
int32_t NearestSelectable(const CtlList& list, int64_t from) {
    // The signed 64-bit index holds both -1 and any row number, so a from of -1 skips this loop
    // and leaves the search to the one below.
    for (int64_t r = std::min<int64_t>(from, (int64_t)list.rows.Count() - 1); r >= 0; --r)
        if (Selectable(list, (uint32_t)r)) return (int32_t)r;
    for (uint32_t r = 0; r < list.rows.Count(); ++r)
        if (Selectable(list, r)) return (int32_t)r;
    return -1;
}

void SelectRow(CtlList* list, uint32_t row, bool notify);

// CTL_LIST_INDEX_NULL stands for the selected row. Without a selection that becomes an index no
// row has, and the call ends at the IsItem test.
void RemoveRow(CtlList* list, uint32_t row) {
    if (row == CTL_LIST_INDEX_NULL) row = (uint32_t)list->selection;
    if (list->Header() && row == CTL_LIST_INDEX_HEADER)
        ASSERT_TEXT("!FrameTestStyles(m_frame, CTL_LIST_STYLE_HEADER) || index != CTL_LIST_INDEX_HEADER");
    if (!IsItem(*list, row)) return;
    ClearHot(list);
    // Destroy comes before erase because the parent is told the index while the row is still
    // there, and because the pointer to free is read from its slot.
    DestroyRow(list, row);
    EraseRow(list, row);
    // Scrolling to the current first row looks idle but clamps it to the shorter list. With 10
    // rows, a page of 4, no header and first row 6, removing one row lowers the limit to 5.
    CtlListScrollTo(list, list->firstRow);
    if (list->selection >= 0 && (uint32_t)list->selection > row) {
        --list->selection;
    } else if (list->selection == (int32_t)row) {
        list->selection = -1;
        // The row that slid into the gap is tried first, then those above it. Removing row 2 of 5
        // starts the search at 2, and removing the last row, 4, starts it at 3. If nothing is
        // selectable, -1 reaches SelectRow as "no selection" and the parent is told so.
        const int32_t next = NearestSelectable(*list, row < list->rows.Count() ? row : (int64_t)row - 1);
        SelectRow(list, (uint32_t)next, true);
    }
    // Zero means the visible count is not known; SelectRow does not scroll while it is zero.
    list->visibleRows = 0;
    InvalidateList(list);
    UpdateRange(list);
}

void ClearRows(CtlList* list) {
    // Rows go from the end, so none has to move and the index in each destroy notification is
    // right. A header list stops at one row, which keeps its header.
    while (list->rows.Count() && !(list->Header() && list->rows.Count() == 1)) {
        DestroyRow(list, list->rows.Count() - 1);
        list->rows.Trim(list->rows.Count() - 1);
    }
    // The selection is dropped without a CTL_LIST_NOTIFY_SELECTED; the parent hears only of the
    // destroyed rows.
    list->selection = -1;
    list->visibleRows = 0;
    ClearHot(list);
    CtlListMarkAll(list);
    FrameInvalidateLayout(list->frame);
    InvalidateList(list);
    CtlScrollSetRange(list->ScrollBar(), {0, 0});
    CtlListUpdatePageRows(list);
}

// Compares just the fields named in the query's mask, so an empty mask matches any cell.
bool Matches(const CtlListCell& cell, const CtlListItem& q) {
    if (q.fieldMask & CtlListItem::FIELD_TEXT) {
        // A cell with no text to show fails a text query, even one for an empty string.
        const wchar* shown = cell.Shown();
        if (!shown || !q.text || StrCmp(shown, q.text) != 0) return false;
    }
    // The flags must be equal as a whole; a query for one bit does not match a cell that has
    // others set as well.
    if ((q.fieldMask & CtlListItem::FIELD_FLAGS) && cell.flags != q.flags) return false;
    // Images, and data below, are compared as a prefix: a query with 2 images looks at the first 2
    // of a cell's 5, a query with 6 fails, and a count of 0 matches.
    if (q.fieldMask & CtlListItem::FIELD_IMAGES) {
        if (q.imageCount > cell.images.Count()) return false;
        if (!std::equal(q.images, q.images + q.imageCount, cell.images.Ptr())) return false;
    }
    if (q.fieldMask & CtlListItem::FIELD_DATA) {
        if (q.dataBytes > cell.data.Count()) return false;
        if (!std::equal((const uint8_t*)q.data, (const uint8_t*)q.data + q.dataBytes, cell.data.Ptr()))
            return false;
    }
    if ((q.fieldMask & CtlListItem::FIELD_PARAM) && cell.param != q.param) return false;
    if ((q.fieldMask & CtlListItem::FIELD_TEXT_STYLE) &&
        (cell.textStyle[0] != q.textStyle[0] || cell.textStyle[1] != q.textStyle[1]))
        return false;
    return true;
}

// In a list of one column the caller's column is ignored and 0 used, so it may be left unset
// there.
uint32_t Column(const CtlList& list, uint32_t column) {
    return list.widths.Count() < 2 ? 0 : column;
}

// The query is also the answer: index is overwritten with the first matching row from the top, or
// CTL_LIST_INDEX_NULL when there is none. Matches does not read index, so it can be reset before
// the search.
void Find(const CtlList& list, CtlListItem* q) {
    const uint32_t column = Column(list, q->column);
    if (column >= list.widths.Count()) ASSERT_TEXT("column < m_widths.Count()");
    q->index = CTL_LIST_INDEX_NULL;
    // A header row is skipped, so it is never reported as a match.
    for (uint32_t r = list.Header() ? 1 : 0; r < list.rows.Count(); ++r) {
        const CtlListRow* row = list.rows[r];
        if (column < row->cells.Count() && Matches(*row->cells[column], *q)) {
            q->index = r;
            return;
        }
    }
}

// Fills the fields named in the item's mask. If the row or column does not exist, index becomes
// CTL_LIST_INDEX_NULL and the other fields stay as the caller left them, so the caller has to test
// index before using them.
void GetItem(const CtlList& list, CtlListItem* item) {
    if ((item->fieldMask & CtlListItem::FIELD_IMAGES) && !item->images)
        ASSERT_TEXT("!(msg->fieldMask & CtlListItem::FIELD_IMAGES) || msg->images");
    if ((item->fieldMask & CtlListItem::FIELD_DATA) && !item->data)
        ASSERT_TEXT("!(msg->fieldMask & CtlListItem::FIELD_DATA) || msg->data");
    const uint32_t row = item->index == CTL_LIST_INDEX_NULL ? (uint32_t)list.selection : item->index;
    const uint32_t column = Column(list, item->column);
    if (!IsItem(list, row) || column >= list.rows[row]->cells.Count()) {
        item->index = CTL_LIST_INDEX_NULL;
        return;
    }
    const CtlListCell& cell = *list.rows[row]->cells[column];
    // A text request without a buffer or with textMax 0 is passed over, unlike images and data,
    // where a missing buffer asserts.
    if ((item->fieldMask & CtlListItem::FIELD_TEXT) && item->text && item->textMax) {
        const wchar* shown = cell.Shown();
        StrCopy(item->text, shown ? shown : u"", item->textMax);
    }
    if (item->fieldMask & CtlListItem::FIELD_FLAGS) item->flags = cell.flags;
    if (item->fieldMask & CtlListItem::FIELD_IMAGES) {
        // The count goes in as the room in the caller's array and comes out as the number copied:
        // room for 8 with 3 images returns 3, room for 2 returns 2. Data below works the same way.
        item->imageCount = std::min(item->imageCount, cell.images.Count());
        std::copy_n(cell.images.Ptr(), item->imageCount, item->images);
    }
    if (item->fieldMask & CtlListItem::FIELD_DATA) {
        item->dataBytes = std::min(item->dataBytes, cell.data.Count());
        std::copy_n(cell.data.Ptr(), item->dataBytes, (uint8_t*)item->data);
    }
    if (item->fieldMask & CtlListItem::FIELD_PARAM) item->param = cell.param;
    if (item->fieldMask & CtlListItem::FIELD_TEXT_STYLE) {
        item->textStyle[0] = cell.textStyle[0];
        item->textStyle[1] = cell.textStyle[1];
    }
}

// Overwrites an existing cell in place; an empty mask changes nothing. Images and data cannot grow
// beyond what AddCell stored.
void SetItem(CtlList* list, const CtlListItem& msg) {
    if (!msg.fieldMask) return;
    if (msg.index >= list->rows.Count()) ASSERT_TEXT("msg.index < m_rowArray.Count()");
    const uint32_t column = Column(*list, msg.column);
    CtlListCell* ptr =
        column < list->rows[msg.index]->cells.Count() ? list->rows[msg.index]->cells[column] : nullptr;
    if (!ptr) ASSERT_TEXT("ptr");
    const bool images = msg.fieldMask & CtlListItem::FIELD_IMAGES,
               data = msg.fieldMask & CtlListItem::FIELD_DATA;
    if (images && msg.imageCount > ptr->images.Count())
        ASSERT_TEXT("!(msg.fieldMask & CtlListItem::FIELD_IMAGES) || msg.imageCount <= ptr->imageCount");
    if (data && msg.dataBytes > ptr->data.Count())
        ASSERT_TEXT("!(msg.fieldMask & CtlListItem::FIELD_DATA) || msg.dataBytes <= ptr->dataBytes");
    if (images && !msg.images) ASSERT_TEXT("!(msg.fieldMask & CtlListItem::FIELD_IMAGES) || msg.images");
    if (data && !msg.data) ASSERT_TEXT("!(msg.fieldMask & CtlListItem::FIELD_DATA) || msg.data");
    ptr->fieldMask = msg.fieldMask;
    if (msg.fieldMask & CtlListItem::FIELD_TEXT) {
        if (!msg.text) ASSERT_TEXT("text");
        // A new text drops the header and single-line looks unless this message sets them again.
        ptr->flags &= ~(CTL_LIST_CELL_HEADER | CTL_LIST_CELL_SINGLE_LINE);
        SetCellText(list, ptr, msg.text);
        FrameInvalidateSize(list->frame);
    }
    // Flags come after the text step: applied before it, a header or single-line bit in this
    // message would be cleared again.
    if (msg.fieldMask & CtlListItem::FIELD_FLAGS) ptr->flags = msg.flags;
    // A smaller count replaces only the leading entries. With 5 stored and 2 given, the last 3
    // stay; the stored count does not shrink.
    if (images) std::copy_n(msg.images, msg.imageCount, ptr->images.Ptr());
    if (data) std::copy_n((const uint8_t*)msg.data, msg.dataBytes, ptr->data.Ptr());
    if (msg.fieldMask & CtlListItem::FIELD_PARAM) ptr->param = msg.param;
    if (msg.fieldMask & CtlListItem::FIELD_TEXT_STYLE) {
        ptr->textStyle[0] = msg.textStyle[0];
        ptr->textStyle[1] = msg.textStyle[1];
    }
    // The cell's stored measurement may no longer fit its new contents, so it is marked for
    // measuring again.
    ptr->state &= ~CTL_LIST_CELL_MEASURED;
    FrameContentInvalidate(list->frame);
}

// The destination is the index the row has after the move. Only row pointers change places, so
// cells, pending decodes and the parent's data stay as they are.
void MoveRow(CtlList* list, const CtlListMoveRecord& msg) {
    if (!IsItem(*list, msg.srcIndex)) ASSERT_TEXT("IsItem(msg.srcIndex)");
    if (!IsItem(*list, msg.dstIndex)) ASSERT_TEXT("IsItem(msg.dstIndex)");
    if (list->Header() && msg.srcIndex == CTL_LIST_INDEX_HEADER)
        ASSERT_TEXT("msg.srcIndex != CTL_LIST_INDEX_HEADER");
    if (list->Header() && msg.dstIndex == CTL_LIST_INDEX_HEADER)
        ASSERT_TEXT("msg.dstIndex != CTL_LIST_INDEX_HEADER");
    const uint32_t s = msg.srcIndex, d = msg.dstIndex;
    if (s == d) return;
    CtlListRow** rows = list->rows.Ptr();
    // Rotating by one slot shifts the rows in between. In A B C D E, moving 1 to 3 gives A C D B
    // E, and moving 3 to 1 gives A D B C E.
    if (s < d)
        std::rotate(rows + s, rows + s + 1, rows + d + 1);
    else
        std::rotate(rows + d, rows + s, rows + s + 1);
    // The selection follows its row. For a move from 1 to 3, a selection of 1 becomes 3, 2 becomes
    // 1, 3 becomes 2, and 0 or 4 stay. For 3 to 1, a selection of 1 becomes 2 and 2 becomes 3.
    const int32_t sel = list->selection;
    if (sel == (int32_t)s)
        list->selection = (int32_t)d;
    else if (s < d && sel > (int32_t)s && sel <= (int32_t)d)
        --list->selection;
    else if (d < s && sel >= (int32_t)d && sel < (int32_t)s)
        ++list->selection;
    ClearHot(list);
    // The same rows remain, so a redraw is enough, with no new layout or scroll range.
    FrameContentInvalidate(list->frame);
}

// The single place where a chosen row becomes the selection, for mouse, keys, messages and the
// replacement after a removal. It does not compare with the old selection, so choosing the same
// row with notify set tells the parent again.
void SelectRow(CtlList* list, uint32_t row, bool notify) {
    if (FrameTestStyles(list->frame, CTL_LIST_STYLE_NO_SELECTION)) return;
    if (row != CTL_LIST_INDEX_NULL && !IsItem(*list, row))
        ASSERT_TEXT("index == (unsigned)-1 || index < m_rowArray.Count()");
    // A header-like row turns into "no selection" and is not refused, so the old selection is lost
    // too. The range test above has to come first, since Selectable indexes the array.
    if (row != CTL_LIST_INDEX_NULL && !Selectable(*list, row)) row = CTL_LIST_INDEX_NULL;
    list->selection = (int32_t)row;
    const uint32_t v = list->visibleRows;
    if (row != CTL_LIST_INDEX_NULL && v) {
        // Row indices count the header while firstRow counts data rows only, hence the offset of
        // one.
        const uint32_t h = list->Header() ? 1 : 0;
        // Scrolls no further than needed. With a header and firstRow 3 the top data row is 4, so
        // row 2 scrolls to 1 and appears at the top. Without a header, with firstRow 0 and 4
        // visible rows, row 5 scrolls to 2 and appears at the bottom.
        if (row < h + list->firstRow)
            CtlListScrollTo(list, (int64_t)row - h);
        else if (row > list->firstRow + v - 1)
            CtlListScrollTo(list, (int64_t)row - v + 1);
    }
    FrameContentInvalidate(list->frame);
    // Sends the final selection, not the requested row. The cast through intptr_t keeps -1
    // negative in the wider parameter.
    if (notify) FrameNotify(list->frame, CTL_LIST_NOTIFY_SELECTED, (uintptr_t)(intptr_t)list->selection, 0);
}

// Moves the selection past unselectable rows. When no selectable row lies in that direction, row
// keeps its value, and SelectRow still brings it into view and notifies the parent.
void ListKey(CtlList* list, uint32_t key) {
    int64_t row = list->selection;
    const int64_t count = list->rows.Count();
    if (key == 28 || key == 30) {
        // With no selection, row is -1 and the search begins at row 0.
        for (int64_t r = row + 1; r < count; ++r)
            if (Selectable(*list, (uint32_t)r)) {
                row = r;
                break;
            }
    } else if (key == 31 || key == 29) {
        // With no selection the search begins at the last row, so this direction enters the list
        // from its end.
        for (int64_t r = (row < 0 ? count : row) - 1; r >= 0; --r)
            if (Selectable(*list, (uint32_t)r)) {
                row = r;
                break;
            }
    }
    SelectRow(list, (uint32_t)row, true);
}

// With a bottom origin the bar's position runs against firstRow (see CtlListSetBarPos), so a step
// forward on the bar has to lower firstRow.
int32_t Direction(const CtlList& list) {
    return list.OriginBottom() ? -1 : 1;
}

// Turns the bar's notifications into a new first row. Targets may lie outside the list, because
// CtlListScrollTo clamps them.
void ScrollNotify(CtlList* list, const FrameNotifyRecord& record) {
    const int64_t first = list->firstRow, dir = Direction(*list), v = list->visibleRows;
    switch (record.notifyId) {
    case CTL_SCROLL_NOTIFY_LINE_NEXT:
        CtlListScrollTo(list, first + dir);
        break;
    case CTL_SCROLL_NOTIFY_LINE_PREV:
        CtlListScrollTo(list, first - dir);
        break;
    case CTL_SCROLL_NOTIFY_PAGE_NEXT:
        // A page step leaves one row in common with the page before: from first row 10 with 6
        // visible rows it goes to 15.
        CtlListScrollTo(list, first + dir * (v - 1));
        break;
    case CTL_SCROLL_NOTIFY_PAGE_PREV:
        CtlListScrollTo(list, first - dir * (v - 1));
        break;
    case CTL_SCROLL_NOTIFY_POSITION: {
        const int64_t p = (int32_t)record.wparam;
        // The reverse of the mapping in CtlListSetBarPos. With 20 rows, 5 visible and a bottom
        // origin, position 3 gives first row 12, and 20 - 5 - 12 gives 3 again.
        CtlListScrollTo(list, list->OriginBottom() ? (int64_t)list->rows.Count() - v - p : p);
        break;
    }
    default:
        break;
    }
}

// Notifications carry points in the parent's coordinates, while mouse and drag messages are
// hit-tested in the list's own.
MathVec2 ToParent(const CtlList& list, float x, float y) {
    MathVec2 out;
    FrameMapPoint(&out, list.frame, {x, y}, FrameGetParent(list.frame));
    return out;
}

void PressList(CtlList* list, const FrameMsgMouse& m) {
    int32_t row, column;
    CtlListHitTest(*list, {m.x, m.y}, &row, &column);
    // The cast makes a column of -1 a huge number, so one comparison rejects both "no column" and
    // a column past the end.
    if (row < 0 || (uint32_t)column >= list->widths.Count()) return;
    const CtlListCell& cell = *list->rows[(uint32_t)row]->cells[(uint32_t)column];
    if (cell.flags & CTL_LIST_CELL_HEADER) return;
    // Whichever button was pressed, the row is selected first, so the parent already sees the new
    // selection when a press or double-click notification follows.
    SelectRow(list, (uint32_t)row, true);
    const MathVec2 parent = ToParent(*list, m.x, m.y);
    // A double click replaces the press notification; one press never sends both. Both records
    // live on this function's stack, so a receiver must copy what it wants to keep.
    if (m.button == 0 && (m.flags & FRAME_MOUSE_DOUBLE_CLICK)) {
        const CtlListNotifyCell note = {(uint32_t)row, (uint32_t)column, parent};
        FrameNotify(list->frame, CTL_LIST_NOTIFY_DOUBLE_CLICK, (uintptr_t)&note, 0);
    } else if (m.button == 0 && m.buttonState == 1) {
        // Besides the parent's point, the record gives the point measured from the cell's corner,
        // and the cell's size. Widths are fractions of the list: 0.25 of a list 400 wide gives
        // 100.
        const CtlListNotifyPress note = {(uint32_t)row,
                                         (uint32_t)column,
                                         cell.param,
                                         parent,
                                         {m.x - cell.position.x, m.y - cell.position.y},
                                         {list->widths[(uint32_t)column] * list->dims.x, cell.size.y},
                                         m.buttonState,
                                         m.modifiers};
        FrameNotify(list->frame, CTL_LIST_NOTIFY_PRESS, (uintptr_t)&note, 0);
    }
}

// Reports only a change of cell; movement within one cell ends at the first line. Row and column
// -1 mean the mouse is over no cell.
void Hover(CtlList* list, int32_t row, int32_t column, float x, float y) {
    if (row == list->hotRow && column == list->hotColumn) return;
    const MathVec2 parent = ToParent(*list, x, y);
    // Checks the indices at the moment of each notification, so -1, or a row that is gone by then,
    // is passed over in silence.
    auto note = [&](unsigned id, int32_t r, int32_t c) {
        if (r < 0 || !IsItem(*list, (uint32_t)r) || (uint32_t)c >= list->rows[(uint32_t)r]->cells.Count())
            return;
        const CtlListCell& cell = *list->rows[(uint32_t)r]->cells[(uint32_t)c];
        const CtlListNotifyHover n = {
            (uint32_t)r, (uint32_t)c, cell.param, parent, {x - cell.position.x, y - cell.position.y}};
        FrameNotify(list->frame, id, (uintptr_t)&n, 0);
    };
    // The new cell is stored before anyone is notified, so a handler that causes another hover is
    // compared with the new cell, not the old one.
    const int32_t oldRow = list->hotRow, oldColumn = list->hotColumn;
    list->hotRow = row;
    list->hotColumn = column;
    note(CTL_LIST_NOTIFY_LEAVE, oldRow, oldColumn);
    note(CTL_LIST_NOTIFY_ENTER, row, column);
}

// Why one function: the toolkit's four drag messages reach the parent alike, told apart only by their id.
void NotifyDrag(CtlList* list, uint32_t msgId, const FrameMsgDrag* drag) {
    unsigned id = CTL_LIST_NOTIFY_DRAG_END;
    switch (msgId) {
    case FRAME_MSG_DRAG_MOVE:
        id = CTL_LIST_NOTIFY_DRAG_MOVE;
        break;
    case FRAME_MSG_DROP:
        id = CTL_LIST_NOTIFY_DROP;
        break;
    case FRAME_MSG_DRAG_QUERY:
        id = CTL_LIST_NOTIFY_DRAG_QUERY;
        break;
    default:
        break;
    }
    int32_t row = -1, column = -1;
    CtlListHitTest(*list, {drag->x, drag->y}, &row, &column);
    // Off the rows, the parent still gets the notification, with row -1, param 0 and a zero cell
    // point.
    CtlListNotifyDrag note = {row, 0, ToParent(*list, drag->x, drag->y), {0, 0}, drag};
    if (row >= 0) {
        // The first cell stands for the whole row, so the param and the offset refer to column 0
        // whichever column was hit. It exists because TakeWidths sets at least one column and
        // InsertRow makes one cell per column.
        const CtlListCell& first = *list->rows[(uint32_t)row]->cells[0];
        note.param = first.param;
        note.cellPoint = {drag->x - first.position.x, drag->y - first.position.y};
    }
    FrameNotify(list->frame, id, (uintptr_t)&note, 0);
}

// Stores column widths as fractions that add up to the full width. The caller gives all but the
// last, which takes the rest: 0.3 and 0.5 leave 0.2 for a third column. Without a create record a
// single column gets 1.0.
void TakeWidths(CtlList* list, const CtlListCreate* create) {
    if (list->widths.Count()) ASSERT_TEXT("!m_widths.Count()");
    const uint32_t columns = create ? create->columns : 1;
    if (!columns) ASSERT_TEXT("create->columns");
    float remaining = 1.0f;
    for (uint32_t c = 0; c + 1 < columns; ++c) {
        const float colWidth = create->widths[c];
        // Written as a negated comparison so that a NaN width asserts as well; the epsilon lets a
        // zero that rounding made slightly negative pass.
        if (!(colWidth > -FLT_EPSILON)) ASSERT_TEXT("colWidth > -FLT_EPSILON");
        if (!(colWidth <= remaining)) ASSERT_TEXT("colWidth <= remainingWidth");
        list->widths.Add(colWidth);
        remaining -= colWidth;
    }
    list->widths.Add(remaining);
}

// The order counts: chunk sizes, scroll bar and widths all have to be in place before the header
// row goes in through InsertRow.
void CreateList(CtlList* list, const FrameMsgHdr* hdr, const CtlListCreate* create) {
    if ((hdr->styles & CTL_LIST_STYLE_ORIGIN_BOTTOM) && (hdr->styles & CTL_LIST_STYLE_HEADER))
        ASSERT_TEXT("!FrameTestStyles(m_frame, CTL_LIST_STYLE_ORIGIN_BOTTOM)");
    list->frame = hdr->frameId;
    list->rows.SetChunk(16);
    list->widths.SetChunk(64);
    CtlWheelAccumInit(&list->wheel, 120, CTL_WHEEL_RESET_ON_TURN);
    FrameSetMouseMask(hdr->frameId, 0x24, 0);
    FrameSubscribeMsg(hdr->frameId, FRAME_MSG_LANGUAGE);
    // The bar is created before the header row because InsertRow ends by setting the bar's range.
    CtlScrollSetSize(FrameCreate(hdr->frameId, 0, 0, CtlScrollProc, 0, nullptr), list->pageRows);
    TakeWidths(list, create);
    if (hdr->styles & CTL_LIST_STYLE_HEADER) {
        if (!create || !create->headerItems) ASSERT_TEXT("create->headerItems");
        // Works on a copy, as the caller's header items are const. They must hold one entry per
        // column.
        TArray<CtlListItem> items;
        items.Assign(create->headerItems, create->columns);
        for (unsigned c = 0; c < items.Count(); ++c) {
            items[c].index = CTL_LIST_INDEX_HEADER;
            items[c].fieldMask |= CtlListItem::FIELD_INDEX;
            // Flags the caller supplied are kept untouched, so they must include
            // CTL_LIST_CELL_HEADER themselves if the cell is to act as a header. Only items
            // without flags get it here.
            if (!(items[c].fieldMask & CtlListItem::FIELD_FLAGS)) {
                items[c].flags = CTL_LIST_CELL_HEADER;
                items[c].fieldMask |= CtlListItem::FIELD_FLAGS;
            }
        }
        InsertRow(list, items.Ptr());
    }
    CtlListUpdatePageRows(list);
}

// Unlike ClearRows this removes the header row too. The parent still gets a destroy notification
// for a row with cells, and the list closes the image list handle it duplicated for itself.
void DestroyList(CtlList* list) {
    while (list->rows.Count()) {
        DestroyRow(list, list->rows.Count() - 1);
        list->rows.Trim(list->rows.Count() - 1);
    }
    HandleCloseIfValid(list->imageList);
    delete list;
}

// Finds the cell waiting for this code. If its text was replaced in the meantime the cell has a
// newer code, so the late answer matches nothing and is dropped.
void TextDecoded(CtlList* list, const FrameMsgTextDecoded& msg) {
    for (unsigned r = 0; r < list->rows.Count(); ++r)
        for (unsigned c = 0; c < list->rows[r]->cells.Count(); ++c) {
            CtlListCell* cell = list->rows[r]->cells[c];
            if (!cell->HasText() || cell->code != msg.code) continue;
            if (cell->resolved != CTL_LIST_TEXT_PENDING) ASSERT_TEXT("item->offsetResolved == (unsigned)-1");
            // The decoded text is stored behind the coded one in the same buffer, and resolved is
            // its offset. A coded text of 2 characters takes 3 units with its terminator, so the
            // decoded text starts at 3. The coded part stays for UiScale to decode again.
            cell->resolved = cell->text.Count();
            cell->text.Add(msg.text, StrLen(msg.text) + 1);
            cell->state &= ~CTL_LIST_CELL_MEASURED;
            InvalidateList(list);
            return;
        }
}

// Sends every text for decoding again after a language message. TextDecoded then asks for layout
// and redraw as the answers come in.
void UiScale(CtlList* list) {
    for (unsigned r = 0; r < list->rows.Count(); ++r)
        for (unsigned c = 0; c < list->rows[r]->cells.Count(); ++c) {
            CtlListCell* cell = list->rows[r]->cells[c];
            if (!cell->HasText()) continue;
            // StrLen stops at the first terminator, the end of the coded text, so the trim cuts
            // the old decoded text behind it: 3 units of coded text and 4 of decoded go from 7
            // back to 3.
            cell->text.Trim(StrLen(cell->text.Ptr()) + 1);
            // A fresh code makes an answer still on its way for the old request match nothing.
            cell->code = ++s_decodeCode;
            cell->resolved = CTL_LIST_TEXT_PENDING;
            FrameDecodeText(list->frame, cell->code, cell->text.Ptr());
        }
}

// Handles the list's own messages and returns 0, or -1 for one it does not know, which CtlListProc
// then passes to Frame. What msg holds depends on the id: a pointer to a record, a pointer to a
// result, or a plain value.
int32_t Control(CtlList* list, const FrameMsgHdr* hdr, uintptr_t msg) {
    switch (hdr->msgId) {
    case CTL_LIST_MSG_INSERT_ROW:
        InsertRow(list, (const CtlListItem*)msg);
        break;
    case CTL_LIST_MSG_CLEAR:
        ClearRows(list);
        break;
    case CTL_LIST_MSG_REMOVE_ROW:
        RemoveRow(list, (uint32_t)msg);
        break;
    case CTL_LIST_MSG_INVALIDATE: {
        const CtlListCellAddr& a = *(const CtlListCellAddr*)msg;
        // CTL_LIST_INDEX_NULL acts as a wildcard on either axis: row 3 with a null column marks
        // all of row 3, and null for both marks the whole list.
        for (unsigned r = 0; r < list->rows.Count(); ++r)
            for (unsigned c = 0; c < list->rows[r]->cells.Count(); ++c)
                if ((a.row == CTL_LIST_INDEX_NULL || a.row == r) &&
                    (a.column == CTL_LIST_INDEX_NULL || a.column == c))
                    list->rows[r]->cells[c]->state &= ~CTL_LIST_CELL_MEASURED;
        FrameContentInvalidate(list->frame);
        break;
    }
    case CTL_LIST_MSG_FIND_ROW:
        Find(*list, (CtlListItem*)msg);
        break;
    case CTL_LIST_MSG_HIT_TEST: {
        CtlListHitTestRecord* r = (CtlListHitTestRecord*)msg;
        CtlListHitTest(*list, {r->x, r->y}, &r->row, &r->column);
        break;
    }
    case CTL_LIST_MSG_GET_ITEM:
        GetItem(*list, (CtlListItem*)msg);
        break;
    case CTL_LIST_MSG_GET_ROW_COUNT:
        *(uint32_t*)msg = list->rows.Count();
        break;
    case CTL_LIST_MSG_GET_FIRST_ROW:
        *(uint32_t*)msg = list->firstRow;
        break;
    case CTL_LIST_MSG_GET_SELECTION:
        *(int32_t*)msg = list->selection;
        break;
    case CTL_LIST_MSG_ROW_CLICK:
    case CTL_LIST_MSG_ROW_CONTEXT: {
        const CtlListRowClickRecord& r = *(const CtlListRowClickRecord*)msg;
        // A null row means the selected one. With nothing selected the IsItem test fails and the
        // parent hears nothing.
        const uint32_t row = r.row == CTL_LIST_INDEX_NULL ? (uint32_t)list->selection : r.row;
        if (!IsItem(*list, row)) break;
        const CtlListNotifyRow note = {row, ToParent(*list, r.x, r.y)};
        FrameNotify(list->frame,
                    hdr->msgId == CTL_LIST_MSG_ROW_CLICK ? CTL_LIST_NOTIFY_CLICK : CTL_LIST_NOTIFY_CONTEXT,
                    (uintptr_t)&note, 0);
        break;
    }
    case CTL_LIST_MSG_MOVE_ROW:
        MoveRow(list, *(const CtlListMoveRecord*)msg);
        break;
    case CTL_LIST_MSG_SET_IMAGE_LIST:
        // The list holds its own duplicate of the handle, so the caller keeps, and must close, the
        // one it passed. A null value just drops the current image list.
        HandleCloseIfValid(list->imageList);
        list->imageList = msg ? (HFrameImageList)HandleDuplicate((HHandle)msg) : nullptr;
        FrameContentInvalidate(list->frame);
        break;
    case CTL_LIST_MSG_SET_ITEM:
        SetItem(list, *(const CtlListItem*)msg);
        break;
    case CTL_LIST_MSG_SCROLL_TO_ROW:
        if ((uint32_t)msg >= list->rows.Count()) ASSERT_TEXT("index < m_rowArray.Count()");
        CtlListScrollTo(list, (int64_t)msg);
        break;
    case CTL_LIST_MSG_ADD_SCROLL_CLASS:
        if (!list->ScrollBar()) ASSERT_TEXT("scroll");
        FrameAddClass(list->ScrollBar(), (FrameProc)msg, 0);
        break;
    case CTL_LIST_MSG_SELECT_ROW:
        // A selection made by message is not reported back to the parent, and naming the row
        // already selected does nothing, not even scroll to it.
        if ((int32_t)msg != list->selection) SelectRow(list, (uint32_t)msg, false);
        break;
    case CTL_LIST_MSG_TEXT:
    case CTL_LIST_MSG_TEXT_HEADER:
    case CTL_LIST_MSG_TEXT_SELECTED:
        FrameContentAddTextRecord(list->frame, (const FrameTextMsg*)msg);
        break;
    default:
        return -1;
    }
    return 0;
}

// Reacts to the toolkit's messages and then passes each of them on to the base procedure, whose
// result is returned.
int32_t Frame(CtlList* list, const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    switch (hdr->msgId) {
    case FRAME_MSG_POST_CREATE: {
        const CtlListMetrics metrics = CtlListGetMetrics(hdr->frameId);
        if (metrics.scrollClass) FrameAddClass(list->ScrollBar(), metrics.scrollClass, 0);
        break;
    }
    case FRAME_MSG_CONTENT:
        CtlListDraw(list, *(const FrameMsgContent*)msg);
        break;
    case FRAME_MSG_LAYOUT:
        CtlListLayout(list, *(const FrameMsgLayout*)msg);
        break;
    case FRAME_MSG_MEASURE:
        CtlListMeasure(list, *(const FrameMsgMeasure*)msg);
        break;
    case FRAME_MSG_KEY_DOWN:
        ListKey(list, ((const FrameMsgKey*)msg)->key);
        break;
    case FRAME_MSG_MOUSE_DOWN:
        PressList(list, *(const FrameMsgMouse*)msg);
        break;
    case FRAME_MSG_DRAG_END:
    case FRAME_MSG_DRAG_MOVE:
    case FRAME_MSG_DROP:
    case FRAME_MSG_DRAG_QUERY:
        NotifyDrag(list, hdr->msgId, (const FrameMsgDrag*)msg);
        break;
    case FRAME_MSG_MOUSE_UP: {
        const FrameMsgMouse& m = *(const FrameMsgMouse*)msg;
        // Why read once and not again: a click may destroy the list (a drop list's popup closes on its choice).
        const int32_t selection = list->selection;
        if (selection >= 0 && m.button == 0) CtlListRowClick(hdr->frameId, (uint32_t)selection, m.x, m.y);
        if (selection >= 0 && m.button == 2) CtlListRowContextClick(hdr->frameId, (uint32_t)selection, m.x, m.y);
        break;
    }
    case FRAME_MSG_MOUSE_MOVE: {
        const FrameMsgMouse& m = *(const FrameMsgMouse*)msg;
        int32_t row = -1, column = -1;
        if (m.over && !m.buttonState) CtlListHitTest(*list, {m.x, m.y}, &row, &column);
        // While a button is held over the list, the hover state is frozen. Once the mouse is off
        // the list, row and column are -1, so the last cell gets its leave notification even with
        // a button down.
        if (m.over ? !m.buttonState : true) Hover(list, row, column, m.x, m.y);
        break;
    }
    case FRAME_MSG_MOUSE_WHEEL: {
        // Only the sign of the accumulated amount matters: one wheel message moves the list by one
        // row at most, and zero moves nothing.
        const float notches = CtlWheelAccumAdd(&list->wheel, ((const FrameMsgMouse*)msg)->amount);
        if (notches > 0) CtlListScrollTo(list, (int64_t)list->firstRow - Direction(*list));
        if (notches < 0) CtlListScrollTo(list, (int64_t)list->firstRow + Direction(*list));
        break;
    }
    case FRAME_MSG_NOTIFY: {
        const FrameNotifyRecord& record = *(const FrameNotifyRecord*)msg;
        // A notification from another child is not a scroll command; it goes only to the base
        // procedure.
        if (record.childId == list->ScrollBar()) ScrollNotify(list, record);
        break;
    }
    case FRAME_MSG_TEXT_STYLE:
        // A different text style can change the size of any cell, so all measurements are dropped
        // before the new layout is requested.
        CtlListMarkAll(list);
        FrameInvalidateLayout(list->frame);
        InvalidateList(list);
        break;
    case FRAME_MSG_TEXT_DECODED:
        TextDecoded(list, *(const FrameMsgTextDecoded*)msg);
        break;
    case FRAME_MSG_LANGUAGE:
        UiScale(list);
        break;
    default:
        break;
    }
    return FrameCallBaseProc(hdr, msg, result);
}

} // namespace

// Only clears the measured bit; the caller has to request the layout or redraw that makes use of
// it.
void CtlListMarkAll(CtlList* list) {
    for (unsigned r = 0; r < list->rows.Count(); ++r)
        for (unsigned c = 0; c < list->rows[r]->cells.Count(); ++c)
            list->rows[r]->cells[c]->state &= ~CTL_LIST_CELL_MEASURED;
}

// With a bottom origin the position is mirrored: for 20 rows and a page of 5, first row 15 puts
// the bar at 0 and first row 0 puts it at 15. The lower bound of 0 covers lists shorter than a
// page.
void CtlListSetBarPos(CtlList* list) {
    const int64_t pos =
        list->OriginBottom()
            ? std::max<int64_t>((int64_t)list->rows.Count() - list->pageRows - list->firstRow, 0)
            : list->firstRow;
    CtlScrollSetPos(list->ScrollBar(), (int32_t)pos);
}

// The common path for changes of the first row by keys, wheel, bar or message. It keeps firstRow
// within the list and the bar in step with it.
void CtlListScrollTo(CtlList* list, int64_t row) {
    // The highest first row that still fills a page, counted in data rows: 21 rows with a header
    // and a page of 5 give 15. In a short list this is negative, and the outer max then turns it
    // into 0.
    const int64_t last = (int64_t)list->rows.Count() - list->pageRows - (list->Header() ? 1 : 0);
    row = std::max<int64_t>(0, std::min(row, last));
    if (row == list->firstRow) return;
    list->firstRow = (uint32_t)row;
    // The visible count belonged to the old first row, so it is reset to "not known".
    list->visibleRows = 0;
    FrameContentInvalidate(list->frame);
    CtlListSetBarPos(list);
}

// The frame's param slot holds the pointer to the list: create fills it and destroy frees the list
// and zeroes it. Messages that arrive while the slot is empty go straight to the base procedure.
int32_t CtlListProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    CtlList* list = hdr->param ? (CtlList*)*hdr->param : nullptr;
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_CREATE:
        ((FrameClassCreate*)msg)->baseProc = CtlDefProc;
        return FrameCallBaseProc(hdr, msg, result);
    case FRAME_MSG_CREATE:
        if (list) ASSERT_TEXT("!obj");
        // The pointer goes into the slot before CreateList runs, because a header text decoded at
        // once comes back through this procedure and must find the list.
        list = new CtlList;
        *hdr->param = (uintptr_t)list;
        CreateList(list, hdr, (const CtlListCreate*)*(const uintptr_t*)msg);
        return FrameCallBaseProc(hdr, msg, result);
    case FRAME_MSG_DESTROY:
        if (list) {
            // The slot is zeroed only after the rows are gone, so a parent handling a destroy
            // notification can still query the list.
            DestroyList(list);
            *hdr->param = 0;
        }
        return FrameCallBaseProc(hdr, msg, result);
    default:
        break;
    }
    if (!list) return FrameCallBaseProc(hdr, msg, result);
    // A message of the list's own ends here once handled; an unknown one in that range falls
    // through to Frame and so to the base procedure.
    if (hdr->msgId >= FRAME_MSG_EX && Control(list, hdr, msg) == 0) return 0;
    return Frame(list, hdr, msg, result);
}

// This and the functions below wrap one message each, so callers need only the frame id. Here
// items must have one entry per column.
void CtlListInsertRow(uint32_t frameId, const CtlListItem* items) {
    FrameSendMsg(frameId, CTL_LIST_MSG_INSERT_ROW, (uintptr_t)items, nullptr);
}
void CtlListClear(uint32_t frameId) {
    FrameSendMsg(frameId, CTL_LIST_MSG_CLEAR, 0, nullptr);
}
// CTL_LIST_INDEX_NULL removes the selected row.
void CtlListRemoveRow(uint32_t frameId, uint32_t row) {
    FrameSendMsg(frameId, CTL_LIST_MSG_REMOVE_ROW, row, nullptr);
}
// The address record stores the column first, the reverse of the parameter order.
void CtlListInvalidate(uint32_t frameId, uint32_t row, uint32_t column) {
    const CtlListCellAddr addr = {column, row};
    FrameSendMsg(frameId, CTL_LIST_MSG_INVALIDATE, (uintptr_t)&addr, nullptr);
}
void CtlListFindRow(uint32_t frameId, CtlListItem* query) {
    FrameSendMsg(frameId, CTL_LIST_MSG_FIND_ROW, (uintptr_t)query, nullptr);
}
// Both results are preset to -1, so a frame that does not answer the message reads as a miss.
void CtlListHitTestMsg(uint32_t frameId, CtlListHitTestRecord* record) {
    record->row = record->column = -1;
    FrameSendMsg(frameId, CTL_LIST_MSG_HIT_TEST, (uintptr_t)record, nullptr);
}
// An index of CTL_LIST_INDEX_NULL asks for the selected row; after the call the same value in
// index means no such cell only if a real index was passed in.
void CtlListGetItem(uint32_t frameId, CtlListItem* item) {
    FrameSendMsg(frameId, CTL_LIST_MSG_GET_ITEM, (uintptr_t)item, nullptr);
}
uint32_t CtlListGetRowCount(uint32_t frameId) {
    uint32_t count = 0;
    FrameSendMsg(frameId, CTL_LIST_MSG_GET_ROW_COUNT, (uintptr_t)&count, nullptr);
    return count;
}
uint32_t CtlListGetFirstRow(uint32_t frameId) {
    uint32_t row = 0;
    FrameSendMsg(frameId, CTL_LIST_MSG_GET_FIRST_ROW, (uintptr_t)&row, nullptr);
    return row;
}
// The preset -1 makes a frame that does not answer look like a list without a selection.
int32_t CtlListGetSelection(uint32_t frameId) {
    int32_t row = -1;
    FrameSendMsg(frameId, CTL_LIST_MSG_GET_SELECTION, (uintptr_t)&row, nullptr);
    return row;
}
// The point is in the list's coordinates and is converted for the parent. The list also calls this
// itself when button 0 is released.
void CtlListRowClick(uint32_t frameId, uint32_t row, float x, float y) {
    const CtlListRowClickRecord record = {row, x, y};
    FrameSendMsg(frameId, CTL_LIST_MSG_ROW_CLICK, (uintptr_t)&record, nullptr);
}
// dstIndex is where the row ends up, not the gap it is dropped into.
void CtlListMoveRow(uint32_t frameId, uint32_t srcIndex, uint32_t dstIndex) {
    const CtlListMoveRecord record = {srcIndex, dstIndex};
    FrameSendMsg(frameId, CTL_LIST_MSG_MOVE_ROW, (uintptr_t)&record, nullptr);
}
void CtlListRowContextClick(uint32_t frameId, uint32_t row, float x, float y) {
    const CtlListRowClickRecord record = {row, x, y};
    FrameSendMsg(frameId, CTL_LIST_MSG_ROW_CONTEXT, (uintptr_t)&record, nullptr);
}
void CtlListSetImageList(uint32_t frameId, HFrameImageList imageList) {
    FrameSendMsg(frameId, CTL_LIST_MSG_SET_IMAGE_LIST, (uintptr_t)imageList, nullptr);
}
void CtlListSetItem(uint32_t frameId, const CtlListItem* item) {
    FrameSendMsg(frameId, CTL_LIST_MSG_SET_ITEM, (uintptr_t)item, nullptr);
}
// The row becomes the first one shown unless that would leave the page short, in which case the
// last full page is shown.
void CtlListScrollToRow(uint32_t frameId, uint32_t row) {
    FrameSendMsg(frameId, CTL_LIST_MSG_SCROLL_TO_ROW, row, nullptr);
}
void CtlListAddScrollClass(uint32_t frameId, FrameProc proc) {
    FrameSendMsg(frameId, CTL_LIST_MSG_ADD_SCROLL_CLASS, (uintptr_t)proc, nullptr);
}
void CtlListSelectRow(uint32_t frameId, uint32_t row) {
    FrameSendMsg(frameId, CTL_LIST_MSG_SELECT_ROW, row, nullptr);
}
