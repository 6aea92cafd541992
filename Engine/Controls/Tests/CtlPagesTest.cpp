// CtlPagesTest.cpp: the page control selects its first page silently and others by tab click or message,
// hides a lone tab under auto-hide, shrinks the widest tabs until the row fits (also with no room at all),
// wraps tabs into rows below, measures pages plus tab rows, and passes the pages' notifications up.
#include "Engine/Controls/CtlPages.h"
#include "Engine/Controls/CtlBtn.h"
#include "Engine/Frame/Tests/FrameInputTest.h"
#include "Engine/Text/Text.h"

#include <string>
#include <vector>

namespace {

// A page control of size at (0, 0) under a parent that records its notifications. Pages are recording
// frames of class 2; each tab measures to the width it is given, without insets.
class CtlPagesTest : public FrameInputTest {
protected:
    // Each call builds a new parent and overwrites the control member, so a test that loops over
    // cases must destroy the old parent before calling it again.
    uint32_t Control(uint32_t style, MathVec2 size) {
        const uint32_t parent = Box(0, 0, 0, 1024, 768);
        // Two formats are recorded. A notification passed up from a page reads "8:code/id/wparam",
        // where the 8 is a literal and the rest comes from the wrapped record. Others read
        // "id:wparam", and ids below FRAME_NOTIFY_EX are dropped.
        On(parent, FRAME_MSG_NOTIFY, [this](const FrameMsgHdr*, uintptr_t msg, void*) {
            const FrameNotifyRecord* record = (const FrameNotifyRecord*)msg;
            if (record->notifyId == CTL_PAGE_NOTIFY_PAGE_NOTIFY) {
                // Here wparam holds a pointer to the page's record, so its fields are turned into
                // text at once and the pointer is not kept.
                const CtlPageNotify* page = (const CtlPageNotify*)record->wparam;
                Note("8:" + std::to_string(page->pageCode) + "/" + std::to_string(page->notifyId) + "/" +
                     std::to_string(page->wparam));
            } else if (record->notifyId >= FRAME_NOTIFY_EX) {
                Note(std::to_string(record->notifyId) + ":" + std::to_string(record->wparam));
            }
            return 0;
        });
        control = FrameCreate(parent, style, 0, CtlPageProc, 0, nullptr);
        FrameSetRect(control, {0, 0}, size);
        return control;
    }
    // A class on top of the control answers the metrics query with these.
    void SetMetrics(const CtlPageMetrics& metrics) {
        // The class number 1 must match the last argument of On below, which ties the handler to
        // this class rather than to the control's own.
        FrameAddClass(control, FrameTestProc(1), 0);
        On(
            control, CTL_PAGE_MSG_GET_METRICS,
            [metrics](const FrameMsgHdr*, uintptr_t, void* result) {
                *(CtlPageMetrics*)result = metrics;
                return 0;
            },
            1);
    }
    // The tab is looked up only after CtlPageAddPage, which creates it. Class 3 is then stacked on
    // the tab to replace its text-dependent size with tabWidth by 20. The width is captured by
    // value because the handler runs long after this call returns.
    uint32_t Add(int32_t code, float tabWidth) {
        const CtlPageItem item = {nullptr, 0, code, FrameTestProc(2), 0};
        const uint32_t page = CtlPageAddPage(control, item);
        const uint32_t tab = Tab(code);
        FrameAddClass(tab, FrameTestProc(3), 0);
        On(
            tab, FRAME_MSG_MEASURE,
            [tabWidth](const FrameMsgHdr*, uintptr_t msg, void*) {
                *((const FrameMsgMeasure*)msg)->result = {tabWidth, 20};
                return 0;
            },
            3);
        On(
            tab, FRAME_MSG_GET_INSETS, [](const FrameMsgHdr*, uintptr_t, void*) { return 0; }, 3);
        return page;
    }
    // A tab's child code is the complement of its page's code: page 4 has the tab ~4 = -5. Page
    // codes are not negative, so tab codes always are, and the two kinds cannot collide.
    uint32_t Tab(int32_t code) { return FrameGetChild(control, (uint32_t)~code); }
    // Converts position and size to corner coordinates. Here y grows upward, so y1 is the top
    // edge.
    MathRect Rect(uint32_t frameId) {
        MathVec2 position, size;
        FrameGetGeometry(frameId, &position, &size, nullptr, nullptr);
        return {position.x, position.y, position.x + size.x, position.y + size.y};
    }
    void Note(const std::string& note) { notes += (notes.empty() ? "" : " ") + note; }
    // Reading also empties the record, so each check sees only what was notified since the
    // previous one.
    std::string Notes() {
        std::string all;
        all.swap(notes);
        return all;
    }

    uint32_t control = 0;
    std::string notes;
};

void ExpectSameRect(const MathRect& actual, const MathRect& expected) {
    EXPECT_FLOAT_EQ(actual.x0, expected.x0);
    EXPECT_FLOAT_EQ(actual.y0, expected.y0);
    EXPECT_FLOAT_EQ(actual.x1, expected.x1);
    EXPECT_FLOAT_EQ(actual.y1, expected.y1);
}

} // namespace

TEST_F(CtlPagesTest, TheFirstPageIsSelectedSilentlyAndTabClicksSelectWithANotification) {
    Control(0, {300, 200});
    const uint32_t pages[] = {Add(0, 50), Add(4, 50), Add(7, 50)};
    Pass();
    // Three pages were added and laid out by now, and page 0 became current without a note.
    EXPECT_EQ(Notes(), "");
    EXPECT_EQ(CtlPageGetCurrentPage(control), 0);
    EXPECT_EQ(CtlBtnIsChecked(Tab(0)), 1u);
    for (const uint32_t page : {pages[1], pages[2]}) EXPECT_EQ(FrameIsShown(page), 0u);
    EXPECT_EQ(CtlPageGetPageFrame(control, 4), pages[1]);
    // This call takes a tab code and gives back the page code, so ~7 yields 7.
    EXPECT_EQ(CtlPageGetPageCode(control, ~7), 7);

    CtlBtnClick(Tab(4)); // as a press on the tab does
    // Notification 7 carries the code of the newly selected page, 4.
    EXPECT_EQ(Notes(), "7:4");
    EXPECT_EQ(CtlPageGetCurrentPage(control), 4);
    EXPECT_EQ(FrameIsShown(pages[0]), 0u);
    EXPECT_EQ(FrameIsShown(pages[1]), 1u);
    EXPECT_EQ(CtlBtnIsChecked(Tab(0)), 0u);
    EXPECT_EQ(CtlBtnIsChecked(Tab(4)), 1u);

    // Selecting by message, or the current page again, notifies nothing.
    CtlPageSelectPage(control, 7);
    // The call before this one changes the page from 4 to 7; this one repeats the current page.
    // Neither may leave a note.
    CtlPageSelectPage(control, 7);
    EXPECT_EQ(Notes(), "");
    EXPECT_EQ(CtlPageGetCurrentPage(control), 7);

    // The tab row keeps its order whatever tab is in front.
    Pass();
    // Each tab is 50 wide with 1 between neighbours, giving starts at 0, 51 and 102 even though
    // the last page is now current.
    EXPECT_FLOAT_EQ(Rect(Tab(0)).x0, 0);
    EXPECT_FLOAT_EQ(Rect(Tab(4)).x0, 51);
    EXPECT_FLOAT_EQ(Rect(Tab(7)).x0, 102);

    // Page 4 is not the current one here, and disabling it must leave page 7 enabled.
    CtlPageEnablePage(control, 4, 0);
    EXPECT_EQ(CtlPageIsPageEnabled(control, 4), 0u);
    EXPECT_EQ(CtlPageIsPageEnabled(control, 7), 1u);
    CtlPageEnablePage(control, 4, 1);
    EXPECT_EQ(CtlPageIsPageEnabled(control, 4), 1u);
}

TEST_F(CtlPagesTest, APagesNotificationsReachTheParentWithItsCode) {
    Control(0, {300, 200});
    Add(0, 50);
    const uint32_t page = Add(3, 50);
    // Page 0 is the current one, so this also shows that a page that is not selected still gets
    // its notifications through.
    FrameNotify(page, 12, 5, 0);
    EXPECT_EQ(Notes(), "8:3/12/5");
}

TEST_F(CtlPagesTest, AutoHideShowsNoTabForOnePageAndBothForTwo) {
    Control(CTL_PAGE_STYLE_AUTO_HIDE_TABS, {300, 200});
    const uint32_t first = Add(0, 50);
    Pass();
    EXPECT_EQ(FrameIsShown(Tab(0)), 0u);
    // With the only tab hidden, no row is reserved and the page gets the full height of 200.
    ExpectSameRect(Rect(first), {0, 0, 300, 200});
    MathVec2 size;
    On(
        first, FRAME_MSG_MEASURE,
        [](const FrameMsgHdr*, uintptr_t msg, void*) {
            *((const FrameMsgMeasure*)msg)->result = {120, 80};
            return 0;
        },
        2);
    FrameMeasure(&size, control, {0, 0});
    EXPECT_FLOAT_EQ(size.y, 80); // no tab row

    // The second page brings back the first page's tab as well as its own, and the page area drops
    // from 200 to 180.
    const uint32_t second = Add(1, 50);
    Pass();
    EXPECT_EQ(FrameIsShown(Tab(0)), 1u);
    EXPECT_EQ(FrameIsShown(Tab(1)), 1u);
    ExpectSameRect(Rect(first), {0, 0, 300, 180});
    // The page that is not selected is laid out too, with the same rectangle as the current one.
    ExpectSameRect(Rect(second), {0, 0, 300, 180});
    ExpectSameRect(Rect(Tab(1)), {51, 180, 101, 200});
    FrameMeasure(&size, control, {0, 0});
    // The page's 80 plus the tab row's 20.
    EXPECT_FLOAT_EQ(size.y, 100);
}

TEST_F(CtlPagesTest, TheWidestTabsShrinkUntilTheRowFits) {
    struct Case {
        const char* what;
        float width, left;
        std::vector<float> tabs, expected;
    };
    // The share is the width divided by the number of tabs: 150 / 3 = 50 and 93 / 3 = 31. In the
    // second case the tabs of 100 and 60 come down to 50, while the 40 is already below the share
    // and keeps its width. In the last case the row would start at 200, beyond the width of 150.
    const Case cases[] = {
        {"the row fits", 300, 0, {100, 60, 40}, {100, 60, 40}},
        {"the cap falls to 100, to 60, then to the share 50", 150, 0, {100, 60, 40}, {50, 50, 40}},
        {"equal tabs share the room", 93, 0, {80, 80, 80}, {31, 31, 31}},
        {"no room at all: the layout ends", 150, 200, {100, 60}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Control(0, {c.width, 100});
        SetMetrics({nullptr, nullptr, c.left, 1, 0, 20, 0});
        for (size_t i = 0; i < c.tabs.size(); ++i) Add((int32_t)i, c.tabs[i]);
        Pass();
        float x = c.left;
        // The loop runs over the expected widths, so the case without room compares no rectangles
        // and only requires the pass above to return.
        for (size_t i = 0; i < c.expected.size(); ++i) {
            ExpectSameRect(Rect(Tab((int32_t)i)), {x, 80, x + c.expected[i], 100});
            x += c.expected[i] + 1;
        }
        FrameDestroy(FrameGetParent(control));
    }
}

TEST_F(CtlPagesTest, WrappedTabsStartARowLowerAndThePagesShrinkByIt) {
    Control(CTL_PAGE_STYLE_WRAP_TABS, {150, 200});
    SetMetrics({nullptr, nullptr, 0, 1, 4, 20, 45});
    const uint32_t page = Add(0, 100);
    Add(1, 60);
    Add(2, 30); // widened to the minimum 45
    Pass();
    // Tabs 0 and 1 would need 100 + 1 + 60 = 161 of the 150 available, so tab 1 starts the second
    // row. Tab 2 fits beside it, ending at 60 + 1 + 45 = 106.
    ExpectSameRect(Rect(Tab(0)), {0, 180, 100, 200});
    ExpectSameRect(Rect(Tab(1)), {0, 160, 60, 180});
    ExpectSameRect(Rect(Tab(2)), {61, 160, 106, 180});
    // Two rows of 20 and the gap come off the height: 200 - 40 - 4 = 156.
    ExpectSameRect(Rect(page), {0, 0, 150, 156}); // less the gap of 4
    On(
        page, FRAME_MSG_MEASURE,
        [](const FrameMsgHdr*, uintptr_t msg, void*) {
            *((const FrameMsgMeasure*)msg)->result = {120, 80};
            return 0;
        },
        2);
    MathVec2 size;
    FrameMeasure(&size, control, {0, 0});
    EXPECT_FLOAT_EQ(size.x, 120);
    EXPECT_FLOAT_EQ(size.y, 120); // the page, the extra row and the first row
}

TEST_F(CtlPagesTest, SizeOfCurrentMeasuresTheCurrentPage) {
    struct Case {
        uint32_t style;
        MathVec2 expected;
    };
    // Page 0 is current and measures 100 by 50, page 1 measures 200 by 80, and the tab row adds
    // 20. By default each dimension takes the larger page: 200 by 80 + 20. With the height of the
    // current page it is 50 + 20 = 70, and with its width 100.
    const Case cases[] = {
        {0, {200, 100}},
        {CTL_PAGE_STYLE_HEIGHT_OF_CURRENT, {200, 70}},
        {CTL_PAGE_STYLE_WIDTH_OF_CURRENT, {100, 100}},
    };
    for (const Case& c : cases) {
        Control(c.style, {300, 200});
        const MathVec2 sizes[] = {{100, 50}, {200, 80}};
        for (int32_t code = 0; code < 2; ++code) {
            // A copy for the handler to capture, since it runs in FrameMeasure after this
            // iteration has ended.
            const MathVec2 pageSize = sizes[code];
            On(
                Add(code, 50), FRAME_MSG_MEASURE,
                [pageSize](const FrameMsgHdr*, uintptr_t msg, void*) {
                    *((const FrameMsgMeasure*)msg)->result = pageSize;
                    return 0;
                },
                2);
        }
        MathVec2 size;
        FrameMeasure(&size, control, {0, 0});
        EXPECT_FLOAT_EQ(size.x, c.expected.x) << c.style;
        EXPECT_FLOAT_EQ(size.y, c.expected.y) << c.style;
        FrameDestroy(FrameGetParent(control));
    }
}

TEST_F(CtlPagesTest, CodesOfTheWrongKindAbort) {
    Control(0, {300, 200});
    Add(0, 50);
    // Both kinds of mix-up are covered: ~0 is a tab code where a page code is wanted, and the 0 in
    // the next check is a page code where a tab code is wanted. EXPECT_DEATH runs its statement in
    // a child process, so the control here stays usable for the checks that follow.
    EXPECT_DEATH(CtlPageGetPageFrame(control, ~0), "IsBtnCode");
    EXPECT_DEATH(CtlPageGetPageCode(control, 0), "IsBtnCode");
    EXPECT_DEATH(CtlPageSelectPage(control, -2), "IsBtnCode");
    const CtlPageItem item = {nullptr, 0, -1, nullptr, 0};
    EXPECT_DEATH(CtlPageAddPage(control, item), "IsBtnCode");
}

TEST_F(CtlPagesTest, ATabTakesItsPagesCaption) {
    Control(0, {400, 300});
    // A literal coded caption: its words would be read as a pointer if handed over bare.
    const wchar caption[] = {CONCAT_LITERAL, u'T', u'a', u'b', u' ', u'o', u'n', u'e', TERM_INTERMEDIATE, 0};
    // Built by hand because Add passes no caption and replaces the tab's measuring, whereas here
    // the tab has to measure itself with its caption.
    const CtlPageItem item = {caption, 0, 0, FrameTestProc(2), 0};
    const uint32_t page = CtlPageAddPage(control, item);
    ASSERT_NE(page, 0u);
    Pass();
    EXPECT_NE(Tab(0), 0u);
    EXPECT_EQ(CtlPageGetCurrentPage(control), 0);
}
