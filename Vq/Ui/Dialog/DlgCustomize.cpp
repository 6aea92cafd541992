// DlgCustomize.cpp: the interface customisation page: the query to the game view, the check-box list, the
// placement handles over the movable windows, and the reset and undo buttons kept enabled only while they
// would change something.
#include "Vq/Ui/Dialog/DlgCustomize.h"

#include "Vq/Pref/Pref.h"
#include "Vq/Ui/Controls/UiCtlFamily.h"
#include "Vq/Ui/Controls/UiCtlPlace.h"
#include "Vq/Ui/Controls/UiCtlSkin.h"
#include "Vq/UiMsg/UiMsg.h"

#include "Engine/Controls/CtlBtn.h"
#include "Engine/Controls/CtlDef.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Controls/CtlView.h"
#include "Engine/Text/Text.h"

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Mem.h"

#include <algorithm>
#include <new>

namespace {

constexpr uint32_t DLG_CUSTOMIZE_BUTTON_STYLE = 0x40100;
constexpr uint32_t DLG_CUSTOMIZE_TEXT_STYLE = FRAME_STYLE_LAYOUT_PARENT; // 0x100
constexpr uint32_t DLG_CUSTOMIZE_VIEW_STYLE = 0x20000;
constexpr uint32_t DLG_CUSTOMIZE_CHECK_STYLE = 0x10300;
constexpr uint32_t DLG_CUSTOMIZE_HANDLE_STYLE = FRAME_STYLE_HIDDEN; // shown while the page shows
constexpr int32_t DLG_CUSTOMIZE_HEADER_TEXT_STYLE = 8;
constexpr unsigned DLG_CUSTOMIZE_TEXT_RESET = 41930;
constexpr unsigned DLG_CUSTOMIZE_TEXT_UNDO = 41982;
constexpr unsigned DLG_CUSTOMIZE_TEXT_RESET_INFO = 758;
constexpr unsigned DLG_CUSTOMIZE_TEXT_UNDO_INFO = 760;
constexpr unsigned DLG_CUSTOMIZE_TEXT_HEADER = 38704;
constexpr unsigned DLG_CUSTOMIZE_ENTRY_CHUNK = 9;
constexpr float DLG_CUSTOMIZE_COLUMN_WIDTH = 210;
constexpr float DLG_CUSTOMIZE_BUTTON_WIDTH = 140;
// The bit of PrWindow::flags that the list tests when a preference change arrives, to set or clear
// the window's check box.
constexpr uint32_t DLG_CUSTOMIZE_WINDOW_VISIBLE = 1;

// Reset, undo and the enabling of their buttons work from these entries alone. A window flagged
// UI_CUSTOMIZE_FLAG_NO_HANDLE gets no entry, so neither button touches it, even if it has a check
// box in the list.
struct DlgCustomizeEntry {
    uint32_t childCode;
    uint32_t pref;
    PrWindow saved; // as it was when the page opened
};

// Allocated by DlgCustomizeCreate, owned by the frame through its param word and freed on
// FRAME_MSG_DESTROY. The handle of entries[i] has the child code firstHandleCode + i, so the order
// of the entries must not change once the handles exist.
struct DlgCustomizePage {
    uint32_t firstHandleCode = 0xFFFFFFFF;
    TArray<DlgCustomizeEntry> entries;
    uint32_t frameId = 0;
};

// The flags are compared along with the four placement values, so showing or hiding a window
// counts as a change just as moving it does.
bool DlgCustomizeSameWindow(const PrWindow& a, const PrWindow& b) {
    return a.flags == b.flags && a.a == b.a && a.b == b.b && a.c == b.c && a.d == b.d;
}

// Why checked here: the record comes from another module's answer; a window preference out of range would
// be a fatal assertion in the preferences, and a count without its arrays a read through null.
bool DlgCustomizeQueryUsable(UiCustomizeQuery* query) {
    // A query that nobody answered is still all zero and passes here: the page then opens with an
    // empty list and no handles.
    if (!query->count) return true;
    if (!query->childCodes || !query->flags || !query->prefs || !query->parent || !FrameIsValid(query->parent)) {
        LogMsg(LOG_ERROR, "DlgCustomizeQueryUsable: the answer to the placement query (%u windows) lacks its "
                          "parent or arrays; nothing is listed",
               query->count);
        // The refusal works through the count: DlgCustomizeCreate ignores the return value, and
        // with a count of zero its loop and the list's loop never reach the arrays or the parent.
        query->count = 0;
        return false;
    }
    // Valid preferences run from 0 to PREF_WINDOWS - 1. A single one out of range drops the whole
    // answer, not just its own window.
    for (uint32_t i = 0; i < query->count; ++i) {
        if (query->prefs[i] < PREF_WINDOWS) continue;
        LogMsg(LOG_ERROR, "DlgCustomizeQueryUsable: window %u names window preference %u of %u; nothing is "
                          "listed",
               i, query->prefs[i], PREF_WINDOWS);
        query->count = 0;
        return false;
    }
    return true;
}

uint32_t DlgCustomizeCreateButton(uint32_t frameId, uint32_t style, uint32_t childCode, unsigned textId) {
    const uint32_t button = FrameCreate(frameId, style, childCode, UiCtlBtnProc, 0, nullptr);
    CtlBtnSetText(button, TextGet(textId));
    return button;
}

// Creates the page's own children; the placement handles are made later by DlgCustomizeCreate. The
// query must already have passed DlgCustomizeQueryUsable, since the list reads its arrays.
void DlgCustomizeCreateChildren(uint32_t frameId, const UiCustomizeQuery& query) {
    DlgCustomizeCreateButton(frameId, DLG_CUSTOMIZE_BUTTON_STYLE, DLG_CUSTOMIZE_CHILD_RESET,
                             DLG_CUSTOMIZE_TEXT_RESET);
    // Undo starts disabled because nothing can differ yet from the state saved at opening. Reset
    // starts enabled, and DlgCustomizeCreate disables it if every entry is already at its default.
    DlgCustomizeCreateButton(frameId, DLG_CUSTOMIZE_BUTTON_STYLE | FRAME_STYLE_DISABLED, DLG_CUSTOMIZE_CHILD_UNDO,
                             DLG_CUSTOMIZE_TEXT_UNDO);
    FrameCreate(frameId, DLG_CUSTOMIZE_TEXT_STYLE, DLG_CUSTOMIZE_CHILD_RESET_TEXT, CtlTextProc,
                (uintptr_t)TextGet(DLG_CUSTOMIZE_TEXT_RESET_INFO), nullptr);
    FrameCreate(frameId, DLG_CUSTOMIZE_TEXT_STYLE, DLG_CUSTOMIZE_CHILD_UNDO_TEXT, CtlTextProc,
                (uintptr_t)TextGet(DLG_CUSTOMIZE_TEXT_UNDO_INFO), nullptr);
    const uint32_t header = FrameCreate(frameId, DLG_CUSTOMIZE_TEXT_STYLE, DLG_CUSTOMIZE_CHILD_HEADER, CtlTextProc,
                                        (uintptr_t)TextGet(DLG_CUSTOMIZE_TEXT_HEADER), nullptr);
    FrameSetTextStyle(header, DLG_CUSTOMIZE_HEADER_TEXT_STYLE);
    const uint32_t view =
        FrameCreate(frameId, DLG_CUSTOMIZE_VIEW_STYLE, DLG_CUSTOMIZE_CHILD_LIST, UiCtlViewSkinProc, 0, nullptr);
    FrameAddClass(view, UiCtlPanelProc, 0);
    // The list gets the address of a local variable of DlgCustomizeCreate. DlgCustomizeListCreate
    // reads what it needs and stores no pointer, and it has to stay so, because the query is gone
    // when the creation returns.
    CtlViewSetPage(view, {0, DlgCustomizeListProc, (uintptr_t)&query});
}

// Answers for both buttons: with fromDefault, whether a reset would change something; without it,
// whether an undo would. The first differing entry ends the search, and an empty page gives false,
// which leaves both buttons disabled.
bool DlgCustomizeAnyChanged(const DlgCustomizePage& page, bool fromDefault) {
    for (unsigned i = 0; i < page.entries.Count(); ++i) {
        const DlgCustomizeEntry& entry = page.entries[i];
        if (fromDefault) {
            if (!PrIsWindowDefault(entry.pref)) return true;
            continue;
        }
        PrWindow current;
        PrGetWindow(entry.pref, &current);
        if (!DlgCustomizeSameWindow(current, entry.saved)) return true;
    }
    return false;
}

// A child that does not exist is passed over, so callers need not check for it.
void DlgCustomizeEnable(uint32_t frameId, uint32_t childCode, bool enable) {
    if (const uint32_t button = FrameGetChild(frameId, childCode)) FrameEnable(button, enable ? 1 : 0);
}

void DlgCustomizeCreate(const FrameMsgHdr* hdr) {
    // A value already in the param word would be overwritten below, and the page it points to
    // would be lost.
    if (*hdr->param) ASSERT_TEXT("!*hdr.param");
    const uint32_t frameId = hdr->frameId;
    DlgCustomizePage* page = new (MEM_ALLOC(sizeof(DlgCustomizePage))) DlgCustomizePage;
    // Why first: the children tell the page of their creation while it is still being built.
    *hdr->param = (uintptr_t)page;
    page->frameId = frameId;
    page->entries.SetChunk(DLG_CUSTOMIZE_ENTRY_CHUNK);

    // Zeroed before the broadcast so that the count stays 0 if no frame fills the record in.
    UiCustomizeQuery query = {};
    FrameBroadcastMsg(UI_MSG_PLACE_QUERY, (uintptr_t)&query, nullptr);
    DlgCustomizeQueryUsable(&query);
    DlgCustomizeCreateChildren(frameId, query);

    // Taken after the check, but needed only if entries follow: with a count of zero no handle is
    // created and the code goes unused.
    page->firstHandleCode = query.firstHandleCode;
    for (uint32_t i = 0; i < query.count; ++i) {
        if (query.flags[i] & UI_CUSTOMIZE_FLAG_NO_HANDLE) continue;
        DlgCustomizeEntry entry = {query.childCodes[i], query.prefs[i], {}};
        // The snapshot is taken before the handles exist, so it holds the placement from before
        // any dragging. Undo writes exactly this record back.
        PrGetWindow(entry.pref, &entry.saved);
        page->entries.Add(entry);
    }
    // The codes follow the entries, not the query. With three windows of which the second is
    // flagged NO_HANDLE, there are two entries: the first window's handle gets firstHandleCode and
    // the third window's gets firstHandleCode + 1.
    for (unsigned i = 0; i < page->entries.Count(); ++i) {
        const UiCtlPlaceCreate create = {page->entries[i].childCode, page->entries[i].pref};
        // The handles are children of the windows' parent, not of this page, so destroying the
        // page does not by itself remove them; FRAME_MSG_DESTROY broadcasts UI_MSG_PLACE_DESTROY
        // for that. The create record lives for one pass of the loop and is good only during this
        // call.
        FrameCreate(query.parent, DLG_CUSTOMIZE_HANDLE_STYLE, page->firstHandleCode + i, UiCtlPlaceProc,
                    (uintptr_t)&create, nullptr);
    }
    if (!DlgCustomizeAnyChanged(*page, true)) DlgCustomizeEnable(frameId, DLG_CUSTOMIZE_CHILD_RESET, false);
    FrameSubscribeMsg(frameId, UI_MSG_PREF_WINDOW_CHANGED);
}

// Undo and reset write the window preferences and disable the button just clicked. The other
// button's state is settled in DlgCustomizePrefChanged when change messages come in.
void DlgCustomizeNotify(const DlgCustomizePage& page, const FrameNotifyRecord& record) {
    if (record.notifyId != CTL_BTN_NOTIFY_CLICKED) return;
    if (record.childCode == DLG_CUSTOMIZE_CHILD_UNDO) {
        // The saved records stay as they are, so a later undo in the same session of the page goes
        // back to the same state again.
        for (unsigned i = 0; i < page.entries.Count(); ++i) PrSetWindow(page.entries[i].pref, &page.entries[i].saved);
        DlgCustomizeEnable(page.frameId, DLG_CUSTOMIZE_CHILD_UNDO, false);
    } else if (record.childCode == DLG_CUSTOMIZE_CHILD_RESET) {
        // Runs from the last entry to the first. The test comes before the decrement, so a count
        // of 3 visits 2, 1 and 0, and a count of 0 visits nothing despite the unsigned index.
        for (unsigned i = page.entries.Count(); i-- > 0;) PrResetWindow(page.entries[i].pref);
        DlgCustomizeEnable(page.frameId, DLG_CUSTOMIZE_CHILD_RESET, false);
    }
}

void DlgCustomizePrefChanged(const DlgCustomizePage& page, const PrefMsg& change) {
    bool listed = false;
    // Changes to windows without an entry cannot alter what reset or undo would do, so they end
    // here.
    for (unsigned i = 0; i < page.entries.Count(); ++i) listed = listed || page.entries[i].pref == change.pref;
    if (!listed) return;
    // Both states are worked out afresh from all entries rather than from this one change. If a
    // window is dragged away and then put back exactly where it was, undo is disabled again.
    DlgCustomizeEnable(page.frameId, DLG_CUSTOMIZE_CHILD_RESET, DlgCustomizeAnyChanged(page, true));
    DlgCustomizeEnable(page.frameId, DLG_CUSTOMIZE_CHILD_UNDO, DlgCustomizeAnyChanged(page, false));
}

// The header across the top; a right column of the texts and buttons; the list in the rest.
void DlgCustomizeLayout(uint32_t frameId, const FrameMsgLayout& layout) {
    if (layout.width == 0 || layout.height == 0) return;
    // Half a line of text serves as the space between children, so the spacing follows the font.
    const float gap = FrameGetTextHeight(frameId) / 2;
    MathRect margins = {0, 0, layout.width, layout.height};
    if (const uint32_t header = FrameGetChild(frameId, DLG_CUSTOMIZE_CHILD_HEADER)) {
        FrameMarginsPlace(header, FRAME_MARGINS_TOP | FRAME_MARGINS_FILL_X | FRAME_MARGINS_CONSUME_Y, &margins,
                          nullptr);
        FrameMarginsShrink(gap, FRAME_MARGINS_TOP, &margins);
    }
    // The column is 210 wide, or the full width if there is less. A width of 600 puts its left
    // edge at 390; a width of 150 would give -60, which is raised to 0.
    const float columnLeft = std::max(margins.x1 - DLG_CUSTOMIZE_COLUMN_WIDTH, margins.x0);
    MathRect column = {columnLeft, margins.y0, margins.x1, margins.y1};
    const uint32_t columnChildren[] = {DLG_CUSTOMIZE_CHILD_RESET_TEXT, DLG_CUSTOMIZE_CHILD_RESET,
                                       DLG_CUSTOMIZE_CHILD_UNDO_TEXT, DLG_CUSTOMIZE_CHILD_UNDO};
    for (const uint32_t code : columnChildren) {
        const uint32_t child = FrameGetChild(frameId, code);
        if (!child) continue;
        const bool button = code == DLG_CUSTOMIZE_CHILD_RESET || code == DLG_CUSTOMIZE_CHILD_UNDO;
        FrameMarginsParams params = {};
        if (button) {
            params.inputMask = FRAME_MARGINS_INPUT_WIDTH;
            // Buttons are centred at 140 wide, or narrower if the column is: a column of 100 gives
            // a button of 100. The texts fill the column and leave params zeroed.
            params.width = std::min(DLG_CUSTOMIZE_BUTTON_WIDTH, column.x1 - column.x0);
        }
        const uint32_t flags = FRAME_MARGINS_TOP | FRAME_MARGINS_CONSUME_Y |
                               (button ? FRAME_MARGINS_CENTER : FRAME_MARGINS_FILL_X);
        FrameMarginsPlace(child, flags, &column, &params);
        FrameMarginsShrink(gap, FRAME_MARGINS_TOP, &column);
    }
    if (const uint32_t list = FrameGetChild(frameId, DLG_CUSTOMIZE_CHILD_LIST)) {
        // The list ends one gap before the column: with columnLeft 390 and a gap of 8 its right
        // edge is 382. In a page too narrow for both, the maximum keeps the right edge from
        // falling left of x0, and the list gets no width.
        MathRect rest = {margins.x0, margins.y0, std::max(columnLeft - gap, margins.x0), margins.y1};
        FrameMarginsPlace(list, FRAME_MARGINS_FILL_X | FRAME_MARGINS_FILL_Y, &rest, nullptr);
    }
}

// Asserts when a message that needs the page arrives before its creation or after its destruction,
// when the param word is 0.
DlgCustomizePage* DlgCustomizeGet(const FrameMsgHdr* hdr) {
    if (!*hdr->param) ASSERT_TEXT("ptr");
    return (DlgCustomizePage*)*hdr->param;
}

// ---- The check-box list ----

void DlgCustomizeListCreate(uint32_t frameId, const UiCustomizeQuery* query) {
    if (!query) ASSERT_TEXT("data.createParam");
    for (uint32_t i = 0; i < query->count; ++i) {
        if (query->flags[i] & UI_CUSTOMIZE_FLAG_NO_CHECK_BOX) continue;
        // A window that does not exist under the parent at this moment gets no check box, and none
        // is added later while the page is open.
        const uint32_t window = FrameGetChild(query->parent, query->childCodes[i]);
        if (!window) continue;
        const uint32_t childCode = query->prefs[i];
        // Two windows sharing one preference would need the same child code, and neither
        // notifications nor change messages could tell their boxes apart.
        if (FrameGetChild(frameId, childCode)) ASSERT_TEXT("!FrameGetChild(frameId, childCode)");
        const uint32_t box = FrameCreate(frameId, DLG_CUSTOMIZE_CHECK_STYLE, childCode, UiCtlBtnProc, 0, nullptr);
        const wchar* title = FrameGetTitle(window);
        if (title[0]) CtlBtnSetLiteral(box, title);
        CtlBtnSetChecked(box, PrIsWindowVisible(childCode));
    }
    FrameSubscribeMsg(frameId, UI_MSG_PREF_WINDOW_CHANGED);
}

// Stacks the boxes downwards from the top edge, with y growing upwards. In a height of 100, boxes
// 20 and 24 tall land at y 80 and 56. Boxes that do not fit continue below 0.
void DlgCustomizeListLayout(uint32_t frameId, const FrameMsgLayout& layout) {
    float top = layout.height;
    for (uint32_t box = FrameGetRelated(frameId, FRAME_REL_CHILD_FIRST, 0); box;
         box = FrameGetRelated(frameId, FRAME_REL_CHILD_NEXT, box)) {
        MathVec2 size;
        FrameMeasure(&size, box, {layout.width, 0});
        top -= size.y;
        FrameSetRect(box, {0, top}, size);
    }
}

// The widest box gives the width and the sum gives the height: boxes of 90 x 20 and 120 x 24 make
// 120 x 44. Boxes are measured as in DlgCustomizeListLayout, so at the same width the two agree on
// the height.
void DlgCustomizeListMeasure(uint32_t frameId, const FrameMsgMeasure& measure) {
    MathVec2 total = {0, 0};
    for (uint32_t box = FrameGetRelated(frameId, FRAME_REL_CHILD_FIRST, 0); box;
         box = FrameGetRelated(frameId, FRAME_REL_CHILD_NEXT, box)) {
        MathVec2 size;
        FrameMeasure(&size, box, {measure.width, 0});
        total.x = std::max(total.x, size.x);
        total.y += size.y;
    }
    *measure.result = total;
}

} // namespace

int32_t DlgCustomizeProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_CREATE:
        ((FrameClassCreate*)msg)->baseProc = CtlDefProc;
        return 0;
    case FRAME_MSG_CREATE:
        DlgCustomizeCreate(hdr);
        return 0;
    case FRAME_MSG_DESTROY: {
        DlgCustomizePage* page = DlgCustomizeGet(hdr);
        FrameBroadcastMsg(UI_MSG_PLACE_DESTROY, 0, nullptr);
        // The page was built with placement new in MEM_ALLOC memory, so the destructor, which
        // releases the entries, has to be called by hand before MemFree.
        page->~DlgCustomizePage();
        MemFree(page);
        *hdr->param = 0;
        return 0;
    }
    case FRAME_MSG_NOTIFY:
        DlgCustomizeNotify(*DlgCustomizeGet(hdr), *(const FrameNotifyRecord*)msg);
        return 0;
    case FRAME_MSG_LAYOUT:
        // Called for its assertion alone; the layout works from the frame's children and needs
        // nothing from the page.
        DlgCustomizeGet(hdr);
        DlgCustomizeLayout(hdr->frameId, *(const FrameMsgLayout*)msg);
        return 0;
    case UI_MSG_PREF_WINDOW_CHANGED:
        DlgCustomizePrefChanged(*DlgCustomizeGet(hdr), *(const PrefMsg*)msg);
        return 0;
    default:
        break;
    }
    return FrameCallBaseProc(hdr, msg, result);
}

// Keeps no state of its own: a click goes straight to the window preference, and a change made
// elsewhere, such as by reset or undo, comes back as a message that updates the box.
int32_t DlgCustomizeListProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_CREATE:
        ((FrameClassCreate*)msg)->baseProc = CtlDefProc;
        return 0;
    case FRAME_MSG_CREATE:
        // For this message msg points to the create parameter, which is itself the query's
        // address, hence the two steps of indirection.
        DlgCustomizeListCreate(hdr->frameId, (const UiCustomizeQuery*)*(const uintptr_t*)msg);
        return 0;
    case FRAME_MSG_NOTIFY: {
        const FrameNotifyRecord* record = (const FrameNotifyRecord*)msg;
        if (record->notifyId == CTL_BTN_NOTIFY_CHECKED || record->notifyId == CTL_BTN_NOTIFY_UNCHECKED)
            PrSetWindowVisible(record->childCode, record->notifyId == CTL_BTN_NOTIFY_CHECKED ? 1 : 0);
        return 0;
    }
    case FRAME_MSG_LAYOUT:
        DlgCustomizeListLayout(hdr->frameId, *(const FrameMsgLayout*)msg);
        return 0;
    case FRAME_MSG_MEASURE:
        DlgCustomizeListMeasure(hdr->frameId, *(const FrameMsgMeasure*)msg);
        return 0;
    case UI_MSG_PREF_WINDOW_CHANGED: {
        const PrefMsg* change = (const PrefMsg*)msg;
        const uint32_t box = FrameGetChild(hdr->frameId, change->pref);
        const PrWindow* record = (const PrWindow*)change->payload;
        // Change messages cover windows that have no box here, and a message may carry no record;
        // both are ignored.
        if (box && record) CtlBtnSetChecked(box, record->flags & DLG_CUSTOMIZE_WINDOW_VISIBLE);
        return 0;
    }
    default:
        break;
    }
    return FrameCallBaseProc(hdr, msg, result);
}
