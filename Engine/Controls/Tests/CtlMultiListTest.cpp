// CtlMultiListTest.cpp: the multi-column list's rows, header, selection, scrolling, keys and drag
// notifications, and how it fits rows into its height, places its cells and measures them again only when
// something changed.
#include "Engine/Controls/CtlMultiList.h"
#include "Engine/Controls/CtlScroll.h"
#include "Engine/Frame/Tests/FrameInputTest.h"
#include "Engine/Text/Tests/TextTestPack.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

// Rows without a text are separators, each 3 units high: a list 15 high shows five of them.
class CtlMultiListTest : public FrameInputTest {
protected:
    // Creates a new parent and list and stores both in the fixture, where the other helpers and
    // the parent's handler find them. A test that calls it in a loop destroys the parent at the
    // end of each round. The handler turns what the list reports into text (notes and drags) or a
    // count (measured), so that a test can check the order of events with one string.
    uint32_t List(uint32_t style, MathVec2 size, const CtlListCreate* create = nullptr) {
        parent = Box(0, 0, 0, 1024, 768);
        On(parent, FRAME_MSG_NOTIFY, [this](const FrameMsgHdr*, uintptr_t msg, void*) {
            const FrameNotifyRecord* record = (const FrameNotifyRecord*)msg;
            // Signed, so that a lost selection is logged as 18:-1 and not as a huge number.
            if (record->notifyId == CTL_LIST_NOTIFY_SELECTED)
                notes +=
                    (notes.empty() ? "" : " ") + std::string("18:") + std::to_string((int32_t)record->wparam);
            // The number logged is the row's index, not its param: clearing three rows below a
            // header logs 8:3 8:2 8:1 although their params are 0 to 2.
            if (record->notifyId == CTL_LIST_NOTIFY_ROW_DESTROY)
                notes += (notes.empty() ? "" : " ") + std::string("8:") + std::to_string(record->wparam);
            // Relies on the drag notifications having consecutive ids, from the end as the lowest
            // to the query as the highest. The logs below show them as 13 end, 14 move, 15 drop
            // and 16 query.
            if (record->notifyId >= CTL_LIST_NOTIFY_DRAG_END &&
                record->notifyId <= CTL_LIST_NOTIFY_DRAG_QUERY)
                Dragged(record->notifyId, *(const CtlListNotifyDrag*)record->wparam);
            // Off unless a test sets dragFromList; otherwise each press on a row in the other
            // tests would start a drag.
            if (record->notifyId == CTL_LIST_NOTIFY_PRESS && dragFromList)
                FrameDragBegin(list, 0, 0, 5, nullptr, 0);
            // For owner-drawn lists the parent supplies the cell size. 3 high matches the
            // separators, so the row arithmetic is the same as in the other tests.
            if (record->notifyId == CTL_LIST_NOTIFY_OWNER_MEASURE) {
                CtlListOwnerMeasure* m = (CtlListOwnerMeasure*)record->wparam;
                *m->size = {10, 3};
                ++measured;
            }
            return 0;
        });
        list = FrameCreate(parent, style, 0, CtlListProc, (uintptr_t)create, nullptr);
        FrameSetRect(list, {100, 100}, size);
        Pass();
        return list;
    }
    // Adds rows at the end, since no index is given. The array has room for three columns, the
    // most a list here has, and the cells after the first stay zeroed. Params start again at 0 on
    // each call, so they match the row indexes only in a list without a header that was empty
    // before.
    void Rows(unsigned count) {
        CtlListItem items[3] = {};
        for (unsigned i = 0; i < count; ++i) {
            items[0].fieldMask = CtlListItem::FIELD_PARAM;
            items[0].param = i;
            CtlListInsertRow(list, items);
        }
        Pass();
    }
    // Empties the log as it returns it, so each check sees just what happened since the one
    // before.
    std::string Notes() {
        std::string all;
        all.swap(notes);
        return all;
    }
    // "id:row:param:parent point:cell point:drag value"; a query over a row is accepted.
    void Dragged(unsigned id, const CtlListNotifyDrag& n) {
        char text[96];
        snprintf(text, sizeof(text), "%u:%d:%u:%g,%g:%g,%g:%u", id, n.row, n.param, n.parentPoint.x,
                 n.parentPoint.y, n.cellPoint.x, n.cellPoint.y, n.drag->value);
        drags += (drags.empty() ? "" : " ") + std::string(text);
        // A query with row -1 is left unanswered, so a drag beside the rows is not accepted.
        if (id == CTL_LIST_NOTIFY_DRAG_QUERY && n.row >= 0) *n.drag->acceptWord = 1;
    }
    CtlScrollRange Range() {
        CtlScrollRange range = {-1, -1};
        // Child 0 of the list is its scroll bar.
        CtlScrollGetRange(FrameGetChild(list, 0), &range);
        return range;
    }
    // The {row, column} under a point in the list's space.
    std::pair<int32_t, int32_t> Hit(float x, float y) {
        // The point goes in and the row and column come back in the same record; row -1 means that
        // no row lies there. Heights run upwards, so in a list 15 high row 0 is at y 12..15.
        CtlListHitTestRecord record = {x, y, 0, 0};
        CtlListHitTestMsg(list, &record);
        return {record.row, record.column};
    }

    uint32_t parent = 0, list = 0;
    unsigned measured = 0;
    std::string notes, drags;
    bool dragFromList = false;
};

const CtlListItem HEADER[1] = {};
// One column, no widths and a header cell without text, which is 3 units high like any other row
// without a text.
const CtlListCreate ONE_HEADER = {1, nullptr, HEADER};

} // namespace

TEST_F(CtlMultiListTest, AHeaderRowStaysOutOfTheRangeAndIsNeverRemoved) {
    List(CTL_LIST_STYLE_HEADER, {100, 60}, &ONE_HEADER);
    Rows(3);
    // The header counts as a row and has index 0, so the three rows are 1 to 3. The scroll range
    // leaves it out and runs from 0 to 2.
    EXPECT_EQ(CtlListGetRowCount(list), 4u);
    EXPECT_EQ(Range().min, 0);
    EXPECT_EQ(Range().max, 2);
    EXPECT_DEATH(CtlListRemoveRow(list, 0), "index != CTL_LIST_INDEX_HEADER");
    // The header is unselectable: selecting it leaves no selection.
    CtlListSelectRow(list, 0);
    EXPECT_EQ(CtlListGetSelection(list), -1);
    CtlListClear(list);
    EXPECT_EQ(CtlListGetRowCount(list), 1u);
    // Clear removes from the last row upwards and stops before the header.
    EXPECT_EQ(Notes(), "8:3 8:2 8:1");
    EXPECT_EQ(Range().max, 0);
}

TEST_F(CtlMultiListTest, RemovingTheSelectionSelectsTheNearestRowAbove) {
    List(0, {100, 60});
    Rows(3);
    CtlListSelectRow(list, 2);
    EXPECT_EQ(Notes(), ""); // selecting by message is silent
    // CTL_LIST_INDEX_NULL stands for the selected row, here row 2. The parent first hears that the
    // row is destroyed and then that row 1 is selected, because this change was not asked for by a
    // select message.
    CtlListRemoveRow(list, CTL_LIST_INDEX_NULL);
    EXPECT_EQ(CtlListGetSelection(list), 1);
    EXPECT_EQ(Notes(), "8:2 18:1");
    // A selection after the removed row moves up silently.
    CtlListRemoveRow(list, 0);
    EXPECT_EQ(CtlListGetSelection(list), 0);
    EXPECT_EQ(Notes(), "8:0");
    CtlListRemoveRow(list, 0);
    EXPECT_EQ(CtlListGetSelection(list), -1);
    // With no row left the selection becomes -1, and the parent is told that too.
    EXPECT_EQ(Notes(), "8:0 18:-1");
    // Inserting before the selection keeps it on its row.
    Rows(2);
    CtlListSelectRow(list, 0);
    CtlListItem first[1] = {};
    // An insert uses the index only if the mask names it; without the flag the row would go to the
    // end and the selection would stay at 0.
    first[0].fieldMask = CtlListItem::FIELD_INDEX;
    first[0].index = 0;
    CtlListInsertRow(list, first);
    EXPECT_EQ(CtlListGetSelection(list), 1);
}

TEST_F(CtlMultiListTest, ArrowKeysStepOverUnselectableRowsAndAlwaysNotify) {
    List(0, {100, 60});
    Rows(3);
    CtlListItem header = {};
    header.fieldMask = CtlListItem::FIELD_FLAGS;
    // CtlListSetItem goes by the index although the mask names just the flags, unlike an insert.
    // The header flag makes row 1 unselectable.
    header.index = 1;
    header.flags = CTL_LIST_CELL_HEADER;
    CtlListSetItem(list, &header);
    // Injected keys reach the list only while it has the key focus.
    FrameSetKeyFocus(list);
    struct Step {
        uint32_t key;
        int32_t selection;
    };
    // 28 moves the selection down: from none to 0, then over the header row to 2, where it stays.
    // 31 moves it back to 0 and no further, and 65 leaves it there. Each press is notified once,
    // even when the selection stays where it was.
    const Step steps[] = {{28, 0}, {28, 2}, {28, 2}, {31, 0}, {31, 0}, {65, 0}};
    for (const Step& step : steps) {
        Key(EVENT_KEY_DOWN, step.key);
        Key(EVENT_KEY_UP, step.key, 1);
        Pass();
        EXPECT_EQ(CtlListGetSelection(list), step.selection) << step.key;
        EXPECT_EQ(Notes(), "18:" + std::to_string(step.selection)) << step.key;
    }
}

TEST_F(CtlMultiListTest, ScrollBarStepsMoveTheFirstRowByLinesAndPages) {
    List(0, {100, 15});
    Rows(20);
    CtlListScrollToRow(list, 10);
    Pass();
    EXPECT_EQ(CtlListGetFirstRow(list), 10u);
    const uint32_t bar = FrameGetChild(list, 0);
    struct Step {
        unsigned notify;
        uintptr_t wparam;
        uint32_t first;
    };
    // Five of the 20 rows are shown. A page is four rows, so one row stays in view: 10 to 6, back
    // to 10, then 14. The first row can't pass 20 - 5 = 15, so the second line step changes
    // nothing. A position goes straight to the row it names.
    const Step steps[] = {{CTL_SCROLL_NOTIFY_PAGE_PREV, 0, 6},  {CTL_SCROLL_NOTIFY_PAGE_NEXT, 0, 10},
                          {CTL_SCROLL_NOTIFY_PAGE_NEXT, 0, 14}, {CTL_SCROLL_NOTIFY_LINE_NEXT, 0, 15},
                          {CTL_SCROLL_NOTIFY_LINE_NEXT, 0, 15}, {CTL_SCROLL_NOTIFY_POSITION, 3, 3},
                          {CTL_SCROLL_NOTIFY_LINE_PREV, 0, 2}};
    for (const Step& step : steps) {
        // Sent in the bar's name, as if the user had worked it; the list must move its rows and
        // then set the bar's position to match.
        FrameNotify(bar, step.notify, step.wparam, 0);
        Pass();
        EXPECT_EQ(CtlListGetFirstRow(list), step.first) << step.notify;
        EXPECT_EQ(CtlScrollGetPos(bar), (int32_t)step.first);
    }
    // Selecting a row below the shown ones makes it the last shown row.
    CtlListSelectRow(list, 12);
    Pass();
    // Row 12 is shown last of five, so the first is 12 - 5 + 1 = 8.
    EXPECT_EQ(CtlListGetFirstRow(list), 8u);
}

TEST_F(CtlMultiListTest, ColumnWidthsShareWhatIsLeftAndRefuseTooMuch) {
    // Two widths for three columns, as fractions of the list's width: the borders lie at x 50 and
    // 80. The points tested are one unit to either side of each border and one near the right
    // edge.
    const float widths[] = {0.5f, 0.3f};
    const CtlListItem none[3] = {};
    const CtlListCreate three = {3, widths, none};
    List(0, {100, 15}, &three);
    Rows(1);
    // The last column takes the 0.2 left: x 80 to 100.
    const float xs[] = {49, 51, 79, 81, 99};
    const int32_t columns[] = {0, 1, 1, 2, 2};
    for (unsigned i = 0; i < 5; ++i) EXPECT_EQ(Hit(xs[i], 14), std::make_pair(0, columns[i])) << xs[i];
    // After 0.7 only 0.3 is left, less than the 0.5 asked for.
    const float bad[] = {0.7f, 0.5f};
    const CtlListCreate tooWide = {3, bad, none};
    EXPECT_DEATH(FrameCreate(parent, 0, 1, CtlListProc, (uintptr_t)&tooWide, nullptr),
                 "colWidth <= remainingWidth");
}

TEST_F(CtlMultiListTest, RowsThatExactlyFillAreAllShownWithoutABar) {
    List(0, {100, 15});
    // 5 x 3 = 15, exactly the list's height. An exact fit must count as fitting, or the bar would
    // appear and take width from the cells.
    Rows(5);
    EXPECT_FALSE(FrameIsShown(FrameGetChild(list, 0)));
    EXPECT_EQ(Hit(1, 1), std::make_pair(4, 0)); // the bottom row is shown and hit
    EXPECT_EQ(Hit(1, 14), std::make_pair(0, 0));
    CtlListScrollToRow(list, 3);
    // Everything is shown, so there is nowhere to scroll to and the request for row 3 leaves row 0
    // first.
    EXPECT_EQ(CtlListGetFirstRow(list), 0u);
    Rows(1); // a sixth row needs the bar
    EXPECT_TRUE(FrameIsShown(FrameGetChild(list, 0)));
}

TEST_F(CtlMultiListTest, CellsStartRightOfALeftScrollBar) {
    for (uint32_t style : {0u, (uint32_t)CTL_LIST_STYLE_SCROLL_LEFT}) {
        List(CTL_LIST_STYLE_SCROLL_ALWAYS | style, {100, 15});
        Rows(1);
        // The bar is always shown here, so the x next to the edge where it sits hits no row, and
        // the one at the other edge hits row 0.
        EXPECT_EQ(Hit(1, 14).first, style ? -1 : 0) << style;
        EXPECT_EQ(Hit(99, 14).first, style ? 0 : -1) << style;
        FrameDestroy(parent);
    }
}

TEST_F(CtlMultiListTest, OnlyASizeChangeMeasuresTheCellsAgain) {
    List(CTL_LIST_STYLE_OWNER_DRAW, {100, 15});
    Rows(3);
    // Starts counting after the first layout, which has to measure the rows anyway.
    measured = 0;
    FrameSetRect(list, {200, 200}, {100, 15});
    Pass();
    EXPECT_EQ(measured, 0u);
    FrameSetRect(list, {200, 200}, {120, 15});
    Pass();
    // A lower bound of one per row, so that measuring a row more than once is allowed.
    EXPECT_GE(measured, 3u);
}

TEST_F(CtlMultiListTest, TextsAreFoundAndMeasuredOnlyOnceDecoded) {
    CTextTestPack pack(16, 1000); // files arrive when the test says so
    pack.AddStandard();
    List(CTL_LIST_STYLE_HEADER, {100, 60}, &ONE_HEADER);
    std::u16string apple;
    // The text calls, and the inserts that hand over a coded text, run inside InContext.
    InContext([&] {
        pack.Register();
        TextSetLanguage(LANGUAGE_ENGLISH);
        apple = TextFormat(FIXTURE_STR1, 7, u"Apple");
        CtlListItem item = {};
        item.fieldMask = CtlListItem::FIELD_TEXT;
        item.text = (wchar*)apple.c_str();
        // The same text goes in twice, as rows 1 and 2 below the header, so that the search can
        // show which of two equal rows it finds.
        CtlListInsertRow(list, &item);
        CtlListInsertRow(list, &item);
    });
    Pass();
    CtlListItem query = {};
    query.fieldMask = CtlListItem::FIELD_TEXT;
    query.text = (wchar*)u"Apple";
    CtlListFindRow(list, &query);
    EXPECT_EQ(query.index, CTL_LIST_INDEX_NULL);
    // Undecoded, the row is a 3-unit separator below the 3-unit empty header.
    EXPECT_EQ(Hit(1, 55).first, 1);
    // The header takes y 57..60, row 1 54..57 and row 2 51..54.
    EXPECT_EQ(Hit(1, 53).first, 2);
    pack.CompleteDownloads();
    Pass();
    Pass();
    CtlListFindRow(list, &query);
    // The first of the two equal rows is found; before decoding, neither was.
    EXPECT_EQ(query.index, 1u);
    const float line = FrameGetTextHeight(list);
    // Row 1 still starts below the header at y 57. One line high it reaches down to 57 - line,
    // where a row still 3 units high would have ended at 54.
    EXPECT_EQ(Hit(1, 57 - line).first, 1); // measured again: a line high
    wchar shown[16] = {};
    CtlListItem read = {};
    read.fieldMask = CtlListItem::FIELD_TEXT;
    read.index = 2;
    read.text = shown;
    read.textMax = 16;
    CtlListGetItem(list, &read);
    EXPECT_EQ(std::u16string(shown), u"Apple");

    // A new text on the header cell without flags drops its header look: the row becomes selectable.
    InContext([&] {
        CtlListItem header = {};
        header.fieldMask = CtlListItem::FIELD_TEXT;
        header.index = 0;
        header.text = (wchar*)apple.c_str();
        CtlListSetItem(list, &header);
    });
    CtlListSelectRow(list, 0);
    EXPECT_EQ(CtlListGetSelection(list), 0);
}

TEST_F(CtlMultiListTest, AMovedRowTakesItsSelectionAlong) {
    struct Case {
        uint32_t src, dst;
        int32_t selected, after;
        uint32_t firstParam; // the param of row 0 afterwards
    };
    // The destination is the index the row has after the move. Moving 0 to 3 turns params 0 1 2 3
    // into 1 2 3 0, so a selection on row 2 moves up to 1. Moving 3 to 1 gives 0 3 1 2, which
    // pushes a selection on row 1 down to 2. A move onto itself changes nothing.
    const Case cases[] = {
        {0, 3, 0, 3, 1}, {3, 0, 3, 0, 3}, {0, 3, 2, 1, 1}, {3, 1, 1, 2, 0}, {2, 2, 2, 2, 0},
    };
    for (const Case& c : cases) {
        List(0, {100, 60});
        Rows(4);
        CtlListSelectRow(list, (uint32_t)c.selected);
        CtlListMoveRow(list, c.src, c.dst);
        EXPECT_EQ(CtlListGetSelection(list), c.after) << c.src << ">" << c.dst;
        CtlListItem item = {};
        item.fieldMask = CtlListItem::FIELD_PARAM;
        item.index = 0;
        CtlListGetItem(list, &item);
        EXPECT_EQ(item.param, c.firstParam) << c.src << ">" << c.dst;
        FrameDestroy(parent);
    }
}

TEST_F(CtlMultiListTest, ReadingARowOutOfRangeReadsNothing) {
    List(0, {100, 60});
    Rows(1);
    CtlListItem item = {};
    item.fieldMask = CtlListItem::FIELD_PARAM;
    item.param = 77;
    item.index = 5;
    CtlListGetItem(list, &item);
    // The index set to CTL_LIST_INDEX_NULL is how a caller learns that no row was read; the other
    // fields, here the param of 77, are left alone.
    EXPECT_EQ(item.index, CTL_LIST_INDEX_NULL);
    EXPECT_EQ(item.param, 77u);
    item.index = CTL_LIST_INDEX_NULL; // the selection, of which there is none
    CtlListGetItem(list, &item);
    EXPECT_EQ(item.index, CTL_LIST_INDEX_NULL);
}

TEST_F(CtlMultiListTest, APressSelectsTheRowUnderThePointerAndTellsTheParent) {
    List(0, {100, 15});
    Rows(5);
    Move(150, 107.5f); // row 2 spans y 6..9 of the list at (100, 100)
    Down(0, 150, 107.5f, 1);
    Pass();
    Up(0, 150, 107.5f, 0);
    Pass();
    EXPECT_EQ(CtlListGetSelection(list), 2);
    // Unlike selecting by message, a press is reported, and just once for press and release
    // together.
    EXPECT_EQ(Notes(), "18:2");
}

TEST_F(CtlMultiListTest, TheWheelScrollsOneRowPerMessageReversedFromTheBottom) {
    struct Case {
        uint32_t style;
        std::vector<float> deltas;
        uint32_t first; // from 10
    };
    // A full step is 120. A message of 240 still moves one row, two of 60 add up to one step, and
    // 60 followed by -60 cancel out. With the origin at the bottom, 120 goes from row 10 to 11
    // instead of 9.
    const Case cases[] = {
        {0, {240}, 9},
        {0, {-120}, 11},
        {0, {60, 60}, 9},
        {0, {60, -60}, 10},
        {CTL_LIST_STYLE_ORIGIN_BOTTOM, {120}, 11},
    };
    for (const Case& c : cases) {
        List(c.style, {100, 15});
        Rows(20);
        CtlListScrollToRow(list, 10);
        for (float delta : c.deltas) {
            Move(150, 107);
            EventMouseData data = {};
            data.wheel = delta;
            // The injected event carries its position as fractions of the 1024 x 768 screen, while
            // Move takes units; both name the same point over the list.
            data.x = 150 / 1024.0f;
            data.y = 107 / 768.0f;
            Inject(EVENT_MOUSE_WHEEL, &data, sizeof(data));
            Pass();
        }
        EXPECT_EQ(CtlListGetFirstRow(list), c.first) << c.style << " " << c.deltas[0];
        FrameDestroy(parent);
    }
}

TEST_F(CtlMultiListTest, ATextTheCacheHoldsReachesItsNewRowAtOnce) {
    CTextTestPack pack(16, 1000);
    pack.AddStandard();
    List(0, {100, 60});
    std::u16string pear;
    CtlListItem item = {};
    item.fieldMask = CtlListItem::FIELD_TEXT;
    InContext([&] {
        pack.Register();
        TextSetLanguage(LANGUAGE_ENGLISH);
        pear = TextFormat(FIXTURE_STR1, 7, u"Pear");
        item.text = (wchar*)pear.c_str();
        CtlListInsertRow(list, &item);
    });
    pack.CompleteDownloads();
    Pass();
    Pass();
    // No pass follows before the rows are read, so the new row must get its text during the insert
    // itself.
    InContext([&] { CtlListInsertRow(list, &item); }); // the text is cached by now
    for (uint32_t row = 0; row < 2; ++row) {
        wchar shown[16] = {};
        CtlListItem read = {};
        read.fieldMask = CtlListItem::FIELD_TEXT;
        read.index = row;
        read.text = shown;
        read.textMax = 16;
        CtlListGetItem(list, &read);
        EXPECT_EQ(std::u16string(shown), u"Pear") << row;
    }
}

TEST_F(CtlMultiListTest, DragMessagesReachTheParentWithTheRowUnderThePointer) {
    List(0, {100, 15});
    Rows(5);
    // The list as a drop target: a drag from elsewhere is queried and dropped on row 2 (y 6..9 of the list).
    FrameSetMouseMask(list, FRAME_MOUSE_DRAG, 0);
    const uint32_t source = Box(0, 400, 400, 50, 50);
    // Pressing on the source starts a drag with the value 7, which identifies it in the log.
    On(source, FRAME_MSG_MOUSE_DOWN, [source](const FrameMsgHdr*, uintptr_t, void*) {
        FrameDragBegin(source, 0, 0, 7, nullptr, 0);
        return 0;
    });
    Pass();
    Move(425, 425);
    Down(0, 425, 425, 1);
    Pass();
    Move(150, 107.5f, 1);
    Pass();
    Up(0, 150, 107.5f, 0);
    Pass();
    // The point 150,107.5 is 50,7.5 in the list, and row 2 starts at y 6, so the cell point is
    // 50,1.5. Two queries come before the drop, and both the row and its param are 2.
    EXPECT_EQ(drags, "16:2:2:150,107.5:50,1.5:7 16:2:2:150,107.5:50,1.5:7 15:2:2:150,107.5:50,1.5:7");
    EXPECT_EQ(CtlListGetSelection(list), -1); // a drop selects nothing

    // The list as the source only, released where no row is: its moves and the end carry row -1.
    drags.clear();
    // The two masks are swapped: the list no longer takes part as a drop target, so neither a
    // query (16) nor a drop (15) may appear in the log.
    FrameSetMouseMask(list, 0, FRAME_MOUSE_DRAG);
    dragFromList = true;
    Move(150, 110.5f);
    Down(0, 150, 110.5f, 1); // row 1 spans y 9..12: rows run down from the top
    Pass();
    Move(600, 600, 1);
    Pass();
    Up(0, 600, 600, 0);
    Pass();
    // The first move still names row 1, where the press was: 10.5 - 9 gives the 1.5 in the cell
    // point. Away from the rows the param and the cell point are 0, and only the parent point
    // still tells where the pointer is.
    EXPECT_EQ(drags, "14:1:1:150,110.5:50,1.5:5 14:-1:0:600,600:0,0:5 13:-1:0:600,600:0,0:5");
}
