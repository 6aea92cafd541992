// CtlImeCand.cpp: the candidate window: rebuilt from each candidate record (slots, numbers, buttons or scroll
// bar, indicator, highlight), laid out right to left from its controls, and the way back to the input method
// for a chosen candidate, a page button or the scroll bar.
#include "Engine/Controls/CtlImeCand.h"

#include "Engine/Controls/CtlBtn.h"
#include "Engine/Controls/CtlEditLocal.h"
#include "Engine/Controls/CtlFrameList.h"
#include "Engine/Controls/CtlScroll.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Controls/CtlTextSelectable.h"

#include "Base/Os/Win32/Input/OsInput.h"
#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"

namespace {

// Keeps one fixed set of child frames, made once when the window is created, in step with the
// input method's candidate records. Each update message passes through UpdateCand, which clamps
// the page sizes, refills the slots, sets the other controls and moves the highlight. Layout and
// measure then read no record: they go by which children are shown and by the stored orientation.
// User actions come back as child notifications, and the page start kept from the last record
// turns a slot into a candidate index. The state must exist before the children are created.
constexpr uint32_t BUTTON_STYLE = 0x40000, SLOT_STYLE = 0x4300, INDICATOR_STYLE = 0x90000;
constexpr uint32_t CAND_MATERIAL_FLAGS = 0x20003E0, BACKGROUND = 0x80000000;

// Holds what outlives a record: layout needs the orientation, notifications need the page start,
// and the next update needs the old highlight.
struct SCand {
    uint32_t frame;
    // Index of the page's first candidate within the whole list, not within the page.
    uint32_t pageStart = 0;
    // Slot index within the page, 0 to 9, or -1 for none; adding CHILD_CANDIDATE_FIRST gives the
    // child code.
    int32_t highlighted = -1;
    // Normalised to 0 or 1, so that comparing it with the next record's value detects a real
    // change of orientation.
    uint32_t vertical = 0;
};

// Fills in the defaults first and then sends the message to the window's own frame, so a class on
// top need change just the fields it cares about. It is asked again for every update, layout and
// measure, but the procedures in it count at creation alone.
CtlImeCandDesc GetCandDesc(uint32_t frameId) {
    CtlImeCandDesc desc = {
        CtlBtnProc, CtlBtnProc, CtlTextSelectableProc, CtlScrollProc, CtlTextProc, 2, 0, 6, 16, 60, 24};
    FrameSendMsg(frameId, CTL_IME_CAND_MSG_GET_DESC, 0, &desc);
    return desc;
}

// Creates every child the window will ever use; later records show, hide and refill them. The rest
// of the code looks children up by code and relies on all of them existing.
void CreateCand(uint32_t frameId, const CtlImeCandDesc& desc) {
    const uint32_t next =
        FrameCreate(frameId, BUTTON_STYLE, CTL_IME_CAND_CHILD_NEXT, desc.nextProc, 0, nullptr);
    CtlBtnSetLiteral(next, u">");
    const uint32_t prev =
        FrameCreate(frameId, BUTTON_STYLE, CTL_IME_CAND_CHILD_PREV, desc.prevProc, 0, nullptr);
    CtlBtnSetLiteral(prev, u"<");
    for (uint32_t code = CHILD_CANDIDATE_FIRST; code < CHILD_CANDIDATE_TERM; ++code)
        FrameCreate(frameId, SLOT_STYLE, code, desc.slotProc, 0, nullptr);
    FrameCreate(frameId, 0, CTL_IME_CAND_CHILD_SCROLL, desc.scrollProc, 0, nullptr);
    FrameCreate(frameId, INDICATOR_STYLE, CTL_IME_CAND_CHILD_INDICATOR, desc.indicatorProc, 0, nullptr);
}

// The input method promises at most ten slots a page; a record that breaks it is clamped so that every slot
// index stays a child and a page size of 0 cannot divide by zero.
void ClampPage(uint32_t* pageSize, uint32_t* curPageSize) {
    // The two sizes are checked separately, so a current page longer than the page (5 and 9, say)
    // passes here; UpdateCand takes the smaller of the two where it matters.
    if (*pageSize >= 1 && *pageSize <= CTL_IME_CAND_MAX_PAGE && *curPageSize <= CTL_IME_CAND_MAX_PAGE) return;
    LogMsg(LOG_ERROR,
           "Candidate window: page size %u and current page size %u outside 1..10 and 0..10; clamped.",
           *pageSize, *curPageSize);
    if (*pageSize < 1) *pageSize = 1;
    if (*pageSize > CTL_IME_CAND_MAX_PAGE) *pageSize = CTL_IME_CAND_MAX_PAGE;
    if (*curPageSize > CTL_IME_CAND_MAX_PAGE) *curPageSize = CTL_IME_CAND_MAX_PAGE;
}

// Walks the slots and the record's strings together. The strings lie end to end, each closed by a
// null character, so they can be read in order only; slots past the page size are hidden and slots
// past the current page are shown empty and disabled.
void UpdateSlots(uint32_t frameId, const FrameMsgImeCandidates& record, uint32_t pageSize,
                 uint32_t curPageSize, float numberWidth) {
    const uint32_t firstNumber = record.head[CTL_IME_CAND_FIRST_NUMBER];
    // A selection of -1 means the record offers nothing to choose from, so the slots turn into
    // plain text.
    const bool selectable = (int32_t)record.head[CTL_IME_CAND_SELECTION] != -1;
    const wchar* at = record.strings;
    for (uint32_t code = CHILD_CANDIDATE_FIRST; code < CHILD_CANDIDATE_TERM; ++code) {
        const uint32_t slot = FrameGetChild(frameId, code);
        // With a page size of 9, codes 2 to 10 are shown and code 11 is hidden.
        const bool shown = code < CHILD_CANDIDATE_FIRST + pageSize;
        FrameShow(slot, shown);
        if (!shown) continue;
        const bool enabled = code < CHILD_CANDIDATE_FIRST + curPageSize;
        FrameEnable(slot, enabled);
        CtlTextSelectableSetSelectable(slot, selectable);
        const uint32_t number = firstNumber + (code - CHILD_CANDIDATE_FIRST);
        // The tenth candidate is labelled 0, like the digit key: a first number of 1 gives 1 to 9
        // and then 0.
        CtlTextSelectableSetNumber(slot, number == 10 ? 0 : (int32_t)number, numberWidth);
        if (!enabled) {
            CtlTextSelectableSetLiteral(slot, nullptr);
            continue;
        }
        CtlTextSelectableSetLiteral(slot, at);
        // Steps over the text and its terminator. This runs for enabled slots alone, so no string
        // beyond the current page is read.
        at += StrLen(at) + 1;
    }
}

// Chooses the controls by orientation and selection: a row with a selection gets the page buttons,
// a column with one gets the scroll bar, and without a selection neither is shown. The indicator
// belongs to rows. pageSize must be at least 1, because the caption divides by it.
void UpdateControls(uint32_t frameId, const FrameMsgImeCandidates& record, uint32_t pageSize,
                    uint32_t curPageSize) {
    const uint32_t vertical = record.head[CTL_IME_CAND_VERTICAL] ? 1 : 0;
    const uint32_t count = record.head[CTL_IME_CAND_COUNT], pageStart = record.head[CTL_IME_CAND_PAGE_START];
    const int32_t selection = (int32_t)record.head[CTL_IME_CAND_SELECTION];
    const bool showButtons = selection != -1 && !vertical, showScroll = selection != -1 && vertical;
    const uint32_t next = FrameGetChild(frameId, CTL_IME_CAND_CHILD_NEXT);
    const uint32_t prev = FrameGetChild(frameId, CTL_IME_CAND_CHILD_PREV);
    const uint32_t scroll = FrameGetChild(frameId, CTL_IME_CAND_CHILD_SCROLL);
    const uint32_t indicator = FrameGetChild(frameId, CTL_IME_CAND_CHILD_INDICATOR);
    FrameShow(next, showButtons);
    FrameShow(prev, showButtons);
    FrameShow(scroll, showScroll);
    FrameShow(indicator, !vertical);
    if (showButtons) {
        // The sum is made in 64 bits so that it cannot wrap. With 20 candidates and pages of 9,
        // start 9 gives 18 < 20 and the button is enabled; start 18 with 2 on the page gives 20 <
        // 20 and it is disabled.
        FrameEnable(next, (uint64_t)pageStart + curPageSize < count);
        FrameEnable(prev, pageStart != 0);
    }
    if (showScroll) {
        // An empty list makes this -1, which the range below turns into 0; 20 candidates give the
        // range 0 to 19.
        const int32_t last = (int32_t)(count - 1);
        CtlScrollSetRange(scroll, {0, last > 0 ? last : 0});
        CtlScrollSetSize(scroll, pageSize);
        CtlScrollSetPos(scroll, (int32_t)pageStart);
    }
    if (!vertical) {
        // Two 32-bit numbers take at most ten digits each, so with the slash and the terminator 22
        // characters are enough.
        wchar caption[32];
        // Without a selection the caption counts pages: start 9, page size 9 and 20 candidates
        // give 2/3, the total rounded up. With one it counts candidates: selection 4 gives 5/20.
        if (selection == -1)
            StrPrintf(caption, 32, u"%u/%u", pageStart / pageSize + 1,
                      (uint32_t)(((uint64_t)count + pageSize - 1) / pageSize));
        else
            StrPrintf(caption, 32, u"%u/%u", (uint32_t)selection + 1, count);
        CtlTextSetLiteral(indicator, caption);
    }
}

// Applies a whole record or none of it: the check for missing strings comes before the first
// change, so a rejected record leaves the previous page standing.
void UpdateCand(SCand* cand, const FrameMsgImeCandidates& record) {
    uint32_t pageSize = record.head[CTL_IME_CAND_PAGE_SIZE];
    uint32_t curPageSize = record.head[CTL_IME_CAND_CUR_PAGE_SIZE];
    ClampPage(&pageSize, &curPageSize);
    // The number of strings that will really be read, which is also the number of slots that can
    // be highlighted.
    const uint32_t enabledShown = curPageSize < pageSize ? curPageSize : pageSize;
    if (enabledShown && !record.strings) {
        LogMsg(LOG_ERROR, "Candidate window: %u candidates announced without their strings; ignored.",
               enabledShown);
        return;
    }
    const CtlImeCandDesc desc = GetCandDesc(cand->frame);
    const uint32_t vertical = record.head[CTL_IME_CAND_VERTICAL] ? 1 : 0;
    UpdateSlots(cand->frame, record, pageSize, curPageSize,
                vertical ? desc.columnNumberWidth : desc.rowNumberWidth);
    UpdateControls(cand->frame, record, pageSize, curPageSize);

    const uint32_t pageStart = record.head[CTL_IME_CAND_PAGE_START];
    const int32_t selection = (int32_t)record.head[CTL_IME_CAND_SELECTION];
    // Only a shown slot can be highlighted: a record whose current page is longer than its page could
    // otherwise select a hidden slot that this record never made selectable.
    int32_t target = -1;
    // Turns the list index into a slot index: page start 9 and selection 12 give slot 3. With 9
    // candidates on that page, selection 18 lies past its end and leaves no highlight.
    if (selection >= 0 && (uint32_t)selection >= pageStart &&
        (uint64_t)selection < (uint64_t)pageStart + enabledShown)
        target = (int32_t)((uint32_t)selection - pageStart);
    // The highlight belongs to the slot frame, not to the candidate, so when a new page selects
    // the same slot index no message is needed. Otherwise the old slot is told first, so that two
    // slots are never left highlighted.
    if (target != cand->highlighted) {
        if (cand->highlighted != -1)
            FrameSendMsg(FrameGetChild(cand->frame, CHILD_CANDIDATE_FIRST + cand->highlighted),
                         CTL_FRAMELIST_ITEM_MSG_DESELECTED, 0, nullptr);
        if (target != -1)
            FrameSendMsg(FrameGetChild(cand->frame, CHILD_CANDIDATE_FIRST + target),
                         CTL_FRAMELIST_ITEM_MSG_SELECTED, 0, nullptr);
        cand->highlighted = target;
    }
    if (vertical != cand->vertical) FrameInvalidateLayout(cand->frame);
    cand->pageStart = pageStart;
    cand->vertical = vertical;
}

// The controls right of the slots, from the right edge, with the gap left of each.
struct Control {
    uint32_t code;
    float gap;
};
// Fills exactly four entries. Layout and measure both take their order and gaps from here, which
// keeps the measured width in agreement with what layout uses up.
void Controls(const CtlImeCandDesc& desc, Control* controls) {
    controls[0] = {CTL_IME_CAND_CHILD_INDICATOR, desc.indicatorGap};
    controls[1] = {CTL_IME_CAND_CHILD_NEXT, 0};
    controls[2] = {CTL_IME_CAND_CHILD_PREV, desc.buttonGap};
    controls[3] = {CTL_IME_CAND_CHILD_SCROLL, desc.scrollGap};
}

// Gives the controls their room first, from the right edge inwards, and the slots what is left.
// Hidden children take no space and no gap.
void LayoutCand(const SCand& cand, const FrameMsgLayout& layout) {
    const CtlImeCandDesc desc = GetCandDesc(cand.frame);
    Control controls[4];
    Controls(desc, controls);
    // The right edge of the space still free. In a row 300 wide, an indicator of 40 sits at 260
    // and its gap of 6 leaves 254; two buttons of 20 go to 234 and 214, and the gap of 2 leaves
    // 212 for the slots.
    float x = layout.width;
    for (const Control& control : controls) {
        const uint32_t child = FrameGetChild(cand.frame, control.code);
        if (!FrameIsShown(child)) continue;
        MathVec2 size;
        FrameMeasure(&size, child, {x, layout.height});
        FrameSetRect(child, {x - size.x, 0}, {size.x, layout.height});
        x = x - size.x - control.gap;
        // Keeps the width left for the slots from going negative when the controls alone fill the
        // window.
        if (x < 0) x = 0;
    }
    // y grows upwards, so a column starts at the full height and steps down to keep the first
    // candidate on top.
    float at = cand.vertical ? layout.height : 0;
    for (uint32_t code = CHILD_CANDIDATE_FIRST; code < CHILD_CANDIDATE_TERM; ++code) {
        const uint32_t slot = FrameGetChild(cand.frame, code);
        if (!FrameIsShown(slot)) continue;
        MathVec2 size;
        if (cand.vertical) {
            FrameMeasure(&size, slot, {x, 0});
            at -= size.y;
            FrameSetRect(slot, {0, at}, {x, size.y});
            continue;
        }
        FrameMeasure(&size, slot, {x - at, layout.height});
        // Cuts the slot that would run under the controls: with 212 free and slots of 80, the
        // third gets 52 and later ones get 0. at therefore never passes x.
        const float width = at + size.x > x ? x - at : size.x;
        FrameSetRect(slot, {at, 0}, {width, layout.height});
        at += width;
    }
}

// Mirrors LayoutCand: a column is as wide as its widest slot and as tall as all of them, a row the
// reverse. The controls then add width but no height.
void MeasureCand(const SCand& cand, const FrameMsgMeasure& measure) {
    const CtlImeCandDesc desc = GetCandDesc(cand.frame);
    MathVec2 total = {cand.vertical ? desc.minColumnWidth : 0, 0};
    for (uint32_t code = CHILD_CANDIDATE_FIRST; code < CHILD_CANDIDATE_TERM; ++code) {
        const uint32_t slot = FrameGetChild(cand.frame, code);
        if (!FrameIsShown(slot)) continue;
        MathVec2 size;
        FrameMeasure(&size, slot, {measure.width, 0});
        if (cand.vertical) {
            if (size.x > total.x) total.x = size.x;
            total.y += size.y;
        } else {
            total.x += size.x;
            if (size.y > total.y) total.y = size.y;
        }
    }
    Control controls[4];
    Controls(desc, controls);
    for (const Control& control : controls) {
        const uint32_t child = FrameGetChild(cand.frame, control.code);
        if (!FrameIsShown(child)) continue;
        total.x += control.gap;
        MathVec2 size;
        // The gap is already in the total, so each control is offered just the width that remains
        // after everything counted before it.
        FrameMeasure(&size, child, {measure.width - total.x, measure.height});
        total.x += size.x;
    }
    *measure.result = total;
}

// Works out the new page start from the last record's start rather than from the bar's position,
// then asks the input method to move there.
void CandScrollNotify(const SCand& cand, const FrameNotifyRecord& record) {
    const uint32_t scroll = record.childId;
    const int32_t start = (int32_t)cand.pageStart, size = (int32_t)CtlScrollGetSize(scroll);
    int32_t pos;
    switch (record.notifyId) {
    case CTL_SCROLL_NOTIFY_LINE_NEXT:
        pos = start + 1;
        break;
    case CTL_SCROLL_NOTIFY_LINE_PREV:
        pos = start - 1;
        break;
    case CTL_SCROLL_NOTIFY_PAGE_NEXT:
        // A page step keeps one candidate in common: from start 9 with size 9 it goes to 17
        // forwards and to 1 backwards.
        pos = start + size - 1;
        break;
    case CTL_SCROLL_NOTIFY_PAGE_PREV:
        pos = start - size + 1;
        break;
    case CTL_SCROLL_NOTIFY_POSITION:
        pos = (int32_t)record.wparam;
        break;
    default:
        return;
    }
    // pos may lie outside the list here, as -1 does after a line back from 0. The input method is
    // sent the position read back from the bar, not pos itself.
    CtlScrollSetPos(scroll, pos);
    CtlEditIme().command(GR_IME_SELECT_CANDIDATE_PAGE, 0, (uint32_t)CtlScrollGetPos(scroll));
}

// True when the notification was handled here.
bool CandNotify(const SCand& cand, const FrameNotifyRecord& record) {
    const uint32_t code = record.childCode;
    if (code >= CHILD_CANDIDATE_FIRST && code < CHILD_CANDIDATE_TERM) {
        if (record.notifyId != CTL_TEXTSEL_NOTIFY_ACTIVATE) return false;
        // The input method wants the index in the whole list: with page start 9, a click on code 4
        // chooses 9 + 4 - 2 = 11. The choice must go out before the list is closed.
        CtlEditIme().command(GR_IME_SELECT_CANDIDATE, 0, cand.pageStart + code - CHILD_CANDIDATE_FIRST);
        CtlEditIme().command(GR_IME_CLOSE_CANDIDATES, 0, 0);
        return true;
    }
    if ((code == CTL_IME_CAND_CHILD_NEXT || code == CTL_IME_CAND_CHILD_PREV) &&
        record.notifyId == CTL_BTN_NOTIFY_CLICKED) {
        // The page buttons act as the Page Down and Page Up keys instead of sending a command.
        if (code == CTL_IME_CAND_CHILD_NEXT)
            OsInputSendPageDown();
        else
            OsInputSendPageUp();
        return true;
    }
    if (code == CTL_IME_CAND_CHILD_SCROLL && record.notifyId >= CTL_SCROLL_NOTIFY_LINE_NEXT &&
        record.notifyId <= CTL_SCROLL_NOTIFY_POSITION) {
        CandScrollNotify(cand, record);
        return true;
    }
    return false;
}

void CandContent(uint32_t frameId, const FrameMsgContent& content) {
    if (!(content.layerMask & 1u)) return;
    uint32_t colour = BACKGROUND;
    HGrMaterial material = GrMaterialCreateColorEx(&colour, CAND_MATERIAL_FLAGS, 0);
    FrameContentAddMaterial(frameId, content.window, material, {0, 0}, {1, 1}, 0, nullptr);
    // Gives up this function's own reference to the material once it has been added to the
    // content.
    HandleClose(material);
}

} // namespace

// Handles creation and destruction in a first switch, since the state is made and freed there; the
// second switch may then rely on cand. Handled notifications and updates end here, and everything
// else goes on to the base procedure as well.
int32_t CtlImeCandProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    SCand* cand = hdr->param ? (SCand*)*hdr->param : nullptr;
    switch (hdr->msgId) {
    case FRAME_MSG_POST_CREATE:
        ASSERT(!*hdr->param);
        cand = new SCand{hdr->frameId};
        *hdr->param = (uintptr_t)cand;
        // The state is stored before this call because asking for the description and creating
        // children can send messages back to this procedure.
        CreateCand(hdr->frameId, GetCandDesc(hdr->frameId));
        return FrameCallBaseProc(hdr, msg, result);
    case FRAME_MSG_DESTROY:
        delete cand;
        if (hdr->param) *hdr->param = 0;
        return FrameCallBaseProc(hdr, msg, result);
    default:
        break;
    }
    if (!cand) return FrameCallBaseProc(hdr, msg, result);
    switch (hdr->msgId) {
    case FRAME_MSG_CONTENT:
        CandContent(hdr->frameId, *(const FrameMsgContent*)msg);
        break;
    case FRAME_MSG_NOTIFY:
        if (CandNotify(*cand, *(const FrameNotifyRecord*)msg)) return 0;
        break;
    case FRAME_MSG_LAYOUT:
        LayoutCand(*cand, *(const FrameMsgLayout*)msg);
        break;
    case FRAME_MSG_MEASURE:
        MeasureCand(*cand, *(const FrameMsgMeasure*)msg);
        break;
    case CTL_IME_CAND_MSG_UPDATE:
        UpdateCand(cand, *(const FrameMsgImeCandidates*)msg);
        return 0;
    default:
        break;
    }
    return FrameCallBaseProc(hdr, msg, result);
}
