// CtlPages.cpp: the tabbed page control: adding pages with their tab buttons, selecting one, passing the
// pages' notifications up, and laying the tabs out in a row that shrinks the widest tabs or in wrapped rows.
#include "Engine/Controls/CtlPages.h"

#include "Engine/Controls/CtlBtn.h"
#include "Engine/Controls/CtlDef.h"

#include "Base/Rtl/Assert.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace {

// Keeps every page and its tab button as children of one frame and moves the selection between
// them. CtlPageProc hangs an SPages on the frame's instance word at creation and frees it at
// destruction. The public functions at the end send messages that PagesMessage answers, while
// clicks on tabs arrive as child notifications through PagesNotify, and both ways end in
// SelectPage. Layout and measuring ask for the metrics again each time. With wrapped tabs,
// measuring reads the geometry left by the last layout, so layout asks for a new measure when it
// is done.
constexpr uint32_t PAGE_FRAME_STYLE = 0x200;
constexpr uint32_t TAB_FRAME_STYLE = 0x100 | CTL_BTN_STYLE_CLICK_ON_PRESS;
// The selected tab is raised over its neighbours and the others stay behind. Changing the layer
// reorders the child list, which is why SPages keeps its own order.
constexpr int32_t TAB_LAYER_BEHIND = -1, TAB_LAYER_FRONT = 1;
// The metrics used when no skin answers: no extra classes, rows starting at x 0, a gap of 1 after
// each tab, rows 20 high touching the pages, and no minimum tab width.
constexpr CtlPageMetrics DEFAULT_METRICS = {nullptr, nullptr, 0.0f, 1.0f, 0.0f, 20.0f, 0.0f};

// One per control, created and deleted by CtlPageProc. The frames are not stored: each is looked
// up by its child code when needed.
struct SPages {
    uint32_t frame = 0;
    // Stays -1 until the first AddPage, which selects its page at once; it is a page code, not an
    // index into codes.
    int32_t current = -1;
    // Page codes in the order they were added: the child list itself follows the tabs' drawing layers,
    // which change with the selection, while the tab row must keep its order.
    std::vector<int32_t> codes;
};

// The complement maps 0 and up onto -1 and down, so a page and its tab never share a child code:
// page 0 has tab -1, page 3 has tab -4. Applying ~ again gives the page code back.
uint32_t TabCode(int32_t pageCode) {
    return (uint32_t)~pageCode;
}
uint32_t Tab(const SPages& p, int32_t pageCode) {
    return FrameGetChild(p.frame, TabCode(pageCode));
}
uint32_t Page(const SPages& p, int32_t pageCode) {
    return FrameGetChild(p.frame, (uint32_t)pageCode);
}

bool TabsHidden(uint32_t styles, size_t tabCount) {
    return (styles & CTL_PAGE_STYLE_AUTO_HIDE_TABS) && tabCount <= 1;
}

// Asks by message instead of reading DEFAULT_METRICS, so that a skin class can answer. The flag
// lets it choose different classes or sizes while the tabs are hidden.
CtlPageMetrics PageMetrics(uint32_t frameId, bool tabsHidden) {
    CtlPageMetrics metrics = {};
    FrameSendMsg(frameId, CTL_PAGE_MSG_GET_METRICS, tabsHidden ? 1 : 0, &metrics);
    return metrics;
}

// Hides the old pair's page, shows the new one and asks for drawing and layout. The very first
// selection has no old pair to undo. Selecting the current page again does nothing and sends no
// notification.
void SelectPage(SPages* p, uint32_t styles, int32_t code, bool notify) {
    if (code == p->current) return;
    if (p->current >= 0) {
        FrameShow(Page(*p, p->current), 0);
        const uint32_t tab = Tab(*p, p->current);
        CtlBtnSetChecked(tab, 0);
        FrameSetDepthLayer(tab, TAB_LAYER_BEHIND);
    }
    const uint32_t page = Page(*p, code);
    const uint32_t tab = Tab(*p, code);
    FrameShow(page, 1);
    CtlBtnSetChecked(tab, 1);
    FrameSetDepthLayer(tab, TAB_LAYER_FRONT);
    FrameContentInvalidate(p->frame);
    FrameInvalidateLayout(p->frame);
    // Only with these styles does the control's size depend on which page is current; otherwise it
    // is the largest of all the pages.
    if (styles & (CTL_PAGE_STYLE_HEIGHT_OF_CURRENT | CTL_PAGE_STYLE_WIDTH_OF_CURRENT))
        FrameInvalidateSize(p->frame);
    // Recorded before the activation and the notification, so a handler that asks for the current
    // page gets the new one. Nothing touches p after the notification, because its receiver may
    // destroy the control.
    p->current = code;
    FrameActivate(page);
    if (notify) FrameNotify(p->frame, CTL_PAGE_NOTIFY_SELECTED, (uintptr_t)code, 0);
}

// Creates the hidden page and its tab, then skins both. The code must be in codes before the
// metrics are fetched, because the number of tabs decides whether they are hidden.
uint32_t AddPage(SPages* p, uint32_t styles, const CtlPageItem& item) {
    if (CtlPageIsBtnCode(item.code)) ASSERT_TEXT("!IsBtnCode(item.code)");
    const bool first = p->codes.empty();
    // Taken before the new code is added and compared with the state afterwards. With auto-hide
    // the counts 0 and 1 are hidden and 2 is not, so the two differ just when the second page
    // arrives.
    const bool wereHidden = TabsHidden(styles, p->codes.size());
    const uint32_t page = FrameCreate(p->frame, item.style | PAGE_FRAME_STYLE, (uint32_t)item.code, item.proc,
                                      item.param, nullptr);
    FrameShow(page, 0);
    // Why: the button reads a create record, never a bare caption.
    const CtlBtnCreateParam caption = {item.caption};
    const uint32_t tab = FrameCreate(p->frame, TAB_FRAME_STYLE, TabCode(item.code), CtlBtnProc,
                                     item.caption ? (uintptr_t)&caption : 0, nullptr);
    FrameSetDepthLayer(tab, TAB_LAYER_BEHIND);
    p->codes.push_back(item.code);
    const bool hidden = TabsHidden(styles, p->codes.size());
    const CtlPageMetrics metrics = PageMetrics(p->frame, hidden);
    // The index is kept so that a later skin can replace this one in place.
    FrameSetUserData(tab, FrameAddClass(tab, metrics.tabClass, 0));
    // The user data of pages and tabs is taken by this class index. Code that overwrites it would
    // make the swap below replace the wrong class.
    FrameSetUserData(page, FrameAddClass(page, metrics.pageClass, 0));
    // The first page becomes current without a notification, since no user chose it. Its tab is
    // hidden only after SelectPage has checked and raised it, so it is ready when a second page
    // reveals it.
    if (first) {
        SelectPage(p, styles, item.code, false);
        if (styles & CTL_PAGE_STYLE_AUTO_HIDE_TABS) FrameShow(tab, 0);
    } else if ((styles & CTL_PAGE_STYLE_AUTO_HIDE_TABS) && wereHidden != hidden) {
        // The tabs were hidden and now show: the earlier pairs take the skin chosen for shown tabs.
        for (size_t i = 0; i + 1 < p->codes.size(); ++i) {
            const uint32_t oldTab = Tab(*p, p->codes[i]);
            FrameSetClass(oldTab, FrameGetUserData(oldTab), metrics.tabClass, 0);
            FrameShow(oldTab, 1);
            const uint32_t oldPage = Page(*p, p->codes[i]);
            FrameSetClass(oldPage, FrameGetUserData(oldPage), metrics.pageClass, 0);
        }
    }
    FrameContentInvalidate(p->frame);
    FrameInvalidateLayout(p->frame);
    return page;
}

struct STab {
    uint32_t frame;
    float width; // measured without bounds
};

// Collects the tabs in the order their pages were added, leaving out hidden ones so that they take
// no room in the row.
std::vector<STab> ShownTabs(const SPages& p) {
    std::vector<STab> tabs;
    for (const int32_t code : p.codes) {
        const uint32_t tab = Tab(p, code);
        if (!tab || !FrameIsShown(tab)) continue;
        MathVec2 size;
        FrameMeasure(&size, tab, {0, 0});
        tabs.push_back({tab, size.x});
    }
    return tabs;
}

// The widest a tab may be so that the row fits: the widest tabs shrink to the next narrower width until the
// row fits, or all of them to an equal share once that share is wider than every narrower tab.
float WidthCap(const std::vector<STab>& tabs, float room, float spacing) {
    float cap = std::numeric_limits<float>::infinity();
    for (;;) {
        float total = 0, largestBelow = 0;
        for (const STab& tab : tabs) {
            const float width = std::min(tab.width, cap);
            total += width + spacing;
            // Only widths strictly under the cap count, so the cap drops with each pass and the
            // loop must end.
            if (width < cap) largestBelow = std::max(largestBelow, width);
        }
        // An empty list leaves here with a total of 0, as the caller never passes a negative room;
        // the division below therefore never sees a size of 0.
        if (total <= room) return cap;
        const float share = room / (float)tabs.size();
        // Every tab already at the cap and no room to share: the cap can fall no further.
        if (largestBelow < share || largestBelow == 0) return share;
        cap = largestBelow;
    }
}

// Places the tab rows from the top edge towards y 0 and gives the pages what remains beneath. With
// height 300, rows of 20 and no gap, one row sits at 280 and a second at 260, which leaves pages
// 260 high.
void LayoutPages(const SPages& p, uint32_t styles, float width, float height) {
    const CtlPageMetrics metrics = PageMetrics(p.frame, TabsHidden(styles, p.codes.size()));
    if (TabsHidden(styles, p.codes.size())) {
        // Every page gets the full rectangle, not just the shown one, so a selection finds its
        // page already sized.
        for (const int32_t code : p.codes) FrameSetRect(Page(p, code), {0, 0}, {width, height});
        return;
    }
    const bool wrap = (styles & CTL_PAGE_STYLE_WRAP_TABS) != 0;
    const std::vector<STab> tabs = ShownTabs(p);
    const float cap = wrap ? std::numeric_limits<float>::infinity()
                           : WidthCap(tabs, std::max(width - metrics.left, 0.0f), metrics.spacing);
    float x = metrics.left, y = height - metrics.rowHeight;
    for (const STab& tab : tabs) {
        // The minimum is applied after the cap and wins over it, so a crowded row may run past the
        // control's width.
        const float tabWidth = std::max(std::min(tab.width, cap), metrics.minTabWidth);
        // The gap after the tab has to fit too: at x 150 with spacing 1, a tab of 50 needs 201 and
        // moves to the next row of a control 200 wide.
        if (wrap && width < metrics.spacing + x + tabWidth) {
            x = metrics.left;
            y -= metrics.rowHeight;
        }
        FrameSetRect(tab.frame, {x, y}, {tabWidth, metrics.rowHeight});
        x += tabWidth + metrics.spacing;
    }
    const float pageHeight = std::max(y - metrics.gap, 0.0f);
    for (const int32_t code : p.codes) FrameSetRect(Page(p, code), {0, 0}, {width, pageHeight});
    // The number of rows is known only now, and MeasurePages reads it from the tabs just placed,
    // so the size must be measured again.
    if (wrap && !p.codes.empty()) FrameInvalidateSize(p.frame);
}

// Rows beyond the first that the wrapped tabs took at the last layout.
float ExtraTabRows(const SPages& p) {
    float lowest = std::numeric_limits<float>::infinity(), highest = -lowest, tallest = 0;
    for (const int32_t code : p.codes) {
        const uint32_t tab = Tab(p, code);
        if (!tab || !FrameIsShown(tab)) continue;
        MathVec2 position, size;
        FrameGetGeometry(tab, &position, &size, nullptr, nullptr);
        lowest = std::min(lowest, std::floor(position.y));
        highest = std::max(highest, std::floor(position.y));
        tallest = std::max(tallest, std::floor(size.y));
    }
    // No shown tab was found, so lowest and highest are still infinite and must not reach the
    // division.
    if (tallest <= 0) return 0;
    return std::floor((highest - lowest) / tallest);
}

// Takes the largest width and the largest height separately, hidden pages included: 100 x 50 and
// 80 x 90 measure as 100 x 90. That keeps the size steady when the selection changes, unless a
// style ties it to the current page.
MathVec2 MeasurePages(const SPages& p, uint32_t styles, const MathVec2& available) {
    const bool hidden = TabsHidden(styles, p.codes.size());
    const CtlPageMetrics metrics = PageMetrics(p.frame, hidden);
    MathVec2 size = {0, 0}, current = {0, 0};
    for (const int32_t code : p.codes) {
        MathVec2 pageSize;
        FrameMeasure(&pageSize, Page(p, code), available);
        size = {std::max(size.x, pageSize.x), std::max(size.y, pageSize.y)};
        if (code == p.current) current = pageSize;
    }
    if (styles & CTL_PAGE_STYLE_HEIGHT_OF_CURRENT) size.y = current.y;
    if (styles & CTL_PAGE_STYLE_WIDTH_OF_CURRENT) size.x = current.x;
    // Adds just the rows after the first; the first is added below when tabs show. Three rows of
    // 20 add 40 here and 20 there.
    if (styles & CTL_PAGE_STYLE_WRAP_TABS) size.y += metrics.rowHeight * ExtraTabRows(p);
    if (!hidden) size.y += metrics.rowHeight;
    return size;
}

// The sign of the child code tells a page from a tab. Page notifications go up wrapped with their
// page code, and a click on a tab selects its page. Other notifications from tabs end here.
void PagesNotify(SPages* p, uint32_t styles, const FrameNotifyRecord& record) {
    const int32_t code = (int32_t)record.childCode;
    if (!CtlPageIsBtnCode(code)) {
        // The toolkit's own notifications (creation, size) stay between the page and the control.
        if (record.notifyId < FRAME_NOTIFY_EX) return;
        const CtlPageNotify pageNotify = {code, record.notifyId, record.wparam};
        FrameNotify(p->frame, CTL_PAGE_NOTIFY_PAGE_NOTIFY, (uintptr_t)&pageNotify, 0);
    } else if (record.notifyId == CTL_BTN_NOTIFY_CLICKED) {
        SelectPage(p, styles, ~code, true);
    }
}

// The messages of the control's own interface; false for the toolkit's.
bool PagesMessage(const FrameMsgHdr* hdr, SPages* p, uintptr_t msg, void* result) {
    // Read for every message but meaningful only where the message carries a code; for ADD_PAGE
    // the word is a pointer.
    const int32_t code = (int32_t)msg;
    switch (hdr->msgId) {
    case CTL_PAGE_MSG_ADD_PAGE: {
        const uint32_t page = AddPage(p, hdr->styles, *(const CtlPageItem*)msg);
        if (result) *(uint32_t*)result = page;
        return true;
    }
    case CTL_PAGE_MSG_DISABLE_PAGE:
    case CTL_PAGE_MSG_ENABLE_PAGE:
        if (CtlPageIsBtnCode(code)) ASSERT_TEXT("!IsBtnCode(pageCode)");
        // Enabling works on the tab alone: the page frame is untouched, and disabling the current
        // page does not move the selection. A code without a tab is ignored.
        if (const uint32_t tab = Tab(*p, code)) FrameEnable(tab, hdr->msgId == CTL_PAGE_MSG_ENABLE_PAGE);
        return true;
    case CTL_PAGE_MSG_GET_CURRENT:
        if (!result) ASSERT_TEXT("code");
        *(int32_t*)result = p->current;
        return true;
    case CTL_PAGE_MSG_GET_PAGE_FRAME:
        if (!result) ASSERT_TEXT("itemFrame");
        if (CtlPageIsBtnCode(code)) ASSERT_TEXT("!IsBtnCode(pageCode)");
        *(uint32_t*)result = Page(*p, code);
        return true;
    case CTL_PAGE_MSG_GET_PAGE_CODE:
        if (!result) ASSERT_TEXT("pageCode");
        if (!CtlPageIsBtnCode(code)) ASSERT_TEXT("IsBtnCode(btnCode)");
        *(int32_t*)result = ~code;
        return true;
    case CTL_PAGE_MSG_IS_PAGE_ENABLED: {
        if (!result) ASSERT_TEXT("isEnabled");
        if (CtlPageIsBtnCode(code)) ASSERT_TEXT("!IsBtnCode(pageCode)");
        // The tab's own enabled state is the record, so there is no separate flag to keep in step.
        const uint32_t tab = Tab(*p, code);
        if (!tab) ASSERT_TEXT("btnFrame");
        *(uint32_t*)result = FrameIsEnabled(tab);
        return true;
    }
    case CTL_PAGE_MSG_SELECT_PAGE:
        if (CtlPageIsBtnCode(code)) ASSERT_TEXT("!IsBtnCode(code)");
        SelectPage(p, hdr->styles, code, false);
        return true;
    default:
        return false;
    }
}

} // namespace

// Answers the control's messages and the frame events, then normally hands on to the base class,
// even for messages it has handled itself.
int32_t CtlPageProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    if (!hdr->param) return FrameCallBaseProc(hdr, msg, result);
    SPages* p = (SPages*)*hdr->param;
    // Comes before any use of the state because the defaults need none. It returns without calling
    // the base, which would have nothing to add.
    if (hdr->msgId == CTL_PAGE_MSG_GET_METRICS) {
        *(CtlPageMetrics*)result = DEFAULT_METRICS;
        return 0;
    }
    if (p && PagesMessage(hdr, p, msg, result)) return FrameCallBaseProc(hdr, msg, result);
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_CREATE:
        ((FrameClassCreate*)msg)->baseProc = CtlDefProc;
        break;
    case FRAME_MSG_CREATE:
        if (p) ASSERT_TEXT("!obj");
        p = new SPages;
        p->frame = hdr->frameId;
        *hdr->param = (uintptr_t)p;
        break;
    case FRAME_MSG_DESTROY:
        if (!p) ASSERT_TEXT("obj");
        delete p;
        *hdr->param = 0;
        break;
    case FRAME_MSG_NOTIFY:
        if (!p) break;
        PagesNotify(p, hdr->styles, *(const FrameNotifyRecord*)msg);
        // The owner may destroy the control while handling a selection. The state is then already
        // deleted, so neither it nor the base class may be used.
        if (!FrameIsValid(hdr->frameId)) return 0;
        break;
    case FRAME_MSG_LAYOUT:
        if (!p) break;
        LayoutPages(*p, hdr->styles, ((const FrameMsgLayout*)msg)->width,
                    ((const FrameMsgLayout*)msg)->height);
        break;
    case FRAME_MSG_MEASURE: {
        if (!p) break;
        const FrameMsgMeasure* measure = (const FrameMsgMeasure*)msg;
        *measure->result = MeasurePages(*p, hdr->styles, {measure->width, measure->height});
        break;
    }
    default:
        break;
    }
    return FrameCallBaseProc(hdr, msg, result);
}

uint32_t CtlPageAddPage(uint32_t frameId, const CtlPageItem& item) {
    uint32_t page = 0;
    FrameSendMsg(frameId, CTL_PAGE_MSG_ADD_PAGE, (uintptr_t)&item, &page);
    return page;
}

void CtlPageEnablePage(uint32_t frameId, int32_t pageCode, unsigned enable) {
    FrameSendMsg(frameId, enable ? CTL_PAGE_MSG_ENABLE_PAGE : CTL_PAGE_MSG_DISABLE_PAGE, (uintptr_t)pageCode,
                 nullptr);
}

// The -1 set here also remains if the frame does not answer the message.
int32_t CtlPageGetCurrentPage(uint32_t frameId) {
    int32_t code = -1;
    FrameSendMsg(frameId, CTL_PAGE_MSG_GET_CURRENT, 0, &code);
    return code;
}

uint32_t CtlPageGetPageFrame(uint32_t frameId, int32_t pageCode) {
    uint32_t page = 0;
    FrameSendMsg(frameId, CTL_PAGE_MSG_GET_PAGE_FRAME, (uintptr_t)pageCode, &page);
    return page;
}

int32_t CtlPageGetPageCode(uint32_t frameId, int32_t btnCode) {
    int32_t code = -1;
    FrameSendMsg(frameId, CTL_PAGE_MSG_GET_PAGE_CODE, (uintptr_t)btnCode, &code);
    return code;
}

unsigned CtlPageIsPageEnabled(uint32_t frameId, int32_t pageCode) {
    uint32_t enabled = 0;
    FrameSendMsg(frameId, CTL_PAGE_MSG_IS_PAGE_ENABLED, (uintptr_t)pageCode, &enabled);
    return enabled;
}

// Unlike a click on the tab, this does not notify the owner, so an owner may call it while
// handling a selection without starting another round.
void CtlPageSelectPage(uint32_t frameId, int32_t pageCode) {
    FrameSendMsg(frameId, CTL_PAGE_MSG_SELECT_PAGE, (uintptr_t)pageCode, nullptr);
}
