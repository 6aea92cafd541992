// BkBook.cpp: the page-turning book: the page turner, the content frame with its two sheets, the sheets'
// curl layout and the page holders.
#include "Vq/Ui/Game/Book/BkBook.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Time.h"
#include "Vq/Ui/Game/Book/Bk.h"
#include "Vq/Ui/Game/Book/BkArt.h"
#include "Vq/Ui/Game/Book/BkLocal.h"
#include "Vq/Ui/Game/Book/BkPage.h"
#include "Vq/Ui/Game/Book/BkToc.h"
#include "Vq/Ui/UiArt.h"
#include "Vq/Ui/UiCtlHandler.h"

#include <algorithm>
#include <cmath>

namespace {

// A grab area of the open spread, measured from its top left with y growing downwards; the frame's
// mouse y grows upwards, so callers flip it first.
struct BkElementRect {
    float left, top, right, bottom;
};
// Order matters: the four corners come before the two halves that contain them, and
// BkHitTestElement takes the first match. Even positions lie on the left, odd ones on the right.
constexpr BkElementRect s_elements[BK_ELEMENT_NONE] = {
    {0, 0, 64, 64}, {448, 0, 512, 64}, {0, 386, 64, 450}, {448, 386, 512, 450}, {0, 0, 256, 450}, {256, 0, 512, 450},
};

constexpr float BK_SMOOTH_DRAG = 0.15f, BK_SMOOTH_AUTO = 0.1f;
// Release limits for a drag: a forward turn counts once x is below 332.8, a backward one once x is
// above 179.2. The two mirror each other across a width of 512.
constexpr float BK_FORWARD_FAR_ENOUGH = 332.8f, BK_BACKWARD_FAR_ENOUGH = 179.2f;
constexpr uint32_t BK_QUICK_TURN_MS = 1000;
// The most sheets BkTurnerTurnTo animates in one go, and the distance from which BkTurnerGoto
// plays one sound for the whole run.
constexpr uint32_t BK_MAX_SHEETS = 3;
constexpr uint32_t BK_CURSOR_ART = 134684;
constexpr float BK_LEFT_HALF_MIN = 8, BK_SHADE_MAX = 128, BK_SHADE_FADE = 64, BK_SHADE_REACH = 20;

bool BkElementForward(uint32_t element) {
    return element == 1 || element == 3 || element == 5;
}

float BkClampX(float x) {
    return std::clamp(x, 0.0f, BK_SPREAD_WIDTH);
}

void BkPlay(uint32_t sound) {
    BkCallsGet().playUiSound(sound);
}

// ---- The content frame

class BkBook : public UiCtlHandler {
public:
    // The two sheet child codes double as indexes into m_slots, so they must stay 0 and 1. The
    // buttons sit on layer 1, above both sheets, whose layers UpdateSheets swaps as pages turn.
    // The time step subscription drives the animation; without it a turn would start and never
    // move.
    void OnCreate(uintptr_t) override {
        BkArtLoad(BK_ART_SET_BOOK);
        const uint32_t sheet0 = FrameCreate(frameId, 0, BK_BOOK_CHILD_SHEET0, BkSheetProc, 0, nullptr);
        const uint32_t sheet1 = FrameCreate(frameId, 0, BK_BOOK_CHILD_SHEET1, BkSheetProc, 0, nullptr);
        FrameSetDepthLayer(sheet0, 0);
        FrameSetDepthLayer(sheet1, -1);
        FrameSetDepthLayer(FrameCreate(frameId, BK_BUTTON_STYLE_CLOSE, BK_BOOK_CHILD_CLOSE, BkButtonProc, 0, nullptr), 1);
        FrameSetDepthLayer(FrameCreate(frameId, BK_BUTTON_STYLE_TOC, BK_BOOK_CHILD_TOC, BkButtonProc, 0, nullptr), 1);
        FrameSubscribeMsg(frameId, FRAME_MSG_TIME_STEP);
        FrameSetCursorArt(frameId, UiArtPath(BK_CURSOR_ART).text, {7, 14});
    }
    void OnTimeStep(uintptr_t record) override {
        UpdateSheets(record ? ((const FrameMsgTimeStep*)record)->smoothed : 0);
    }
    // Starts a drag with button 0. The y is flipped because the element table counts from the top;
    // BkTurnerPress decides whether there is a page to turn.
    void OnMouseDown(uintptr_t record) override {
        const FrameMsgMouse& mouse = *(const FrameMsgMouse*)record;
        if (mouse.button != 0) return;
        BkTurnerPress(&m_turner, mouse.x, BK_SPREAD_HEIGHT - mouse.y, TimeGetMs());
    }
    void OnMouseMove(uintptr_t record) override {
        const FrameMsgMouse& mouse = *(const FrameMsgMouse*)record;
        BkTurnerMove(&m_turner, mouse.x, mouse.buttonState);
    }
    void OnMouseUp(uintptr_t record) override {
        const FrameMsgMouse& mouse = *(const FrameMsgMouse*)record;
        if (mouse.button != 0) return;
        BkTurnerRelease(&m_turner, mouse.x, BK_SPREAD_HEIGHT - mouse.y, TimeGetMs());
    }
    void OnLayout(uintptr_t) override {
        for (uint32_t code : {BK_BOOK_CHILD_SHEET0, BK_BOOK_CHILD_SHEET1})
            FrameSetRect(FrameGetChild(frameId, code), {0, 0}, {BK_SPREAD_WIDTH, BK_SPREAD_HEIGHT});
        // The buttons' places are measured from the spread's top; they are 36 high.
        FrameSetRect(FrameGetChild(frameId, BK_BOOK_CHILD_CLOSE), {506, BK_SPREAD_HEIGHT - 380 - 36}, {64, 36});
        FrameSetRect(FrameGetChild(frameId, BK_BOOK_CHILD_TOC), {-58, BK_SPREAD_HEIGHT - 380 - 36}, {64, 36});
    }
    void OnMeasure(uintptr_t record) override {
        if (const FrameMsgMeasure* measure = (const FrameMsgMeasure*)record; measure && measure->result)
            *measure->result = {BK_SPREAD_WIDTH, BK_SPREAD_HEIGHT};
    }
    void OnNotify(uintptr_t record) override;
    bool AnswerMsg(const FrameMsgHdr* hdr, uintptr_t msg, void* result, int32_t* answer);

    // The page count is set before BkTurnerGoto, which asserts against it. UpdateSheets sends a
    // page just to sheets whose page index changed, so SendSlots follows to refill both: another
    // book opened at the same index would otherwise keep the old content.
    void SetPage(int32_t page) {
        m_turner.pageCount = BkContextGet()->bookDef.pageCount;
        if (page != -1) {
            BkTurnerGoto(&m_turner, (uint32_t)page, true);
            UpdateSheets(0);
        }
        SendSlots();
    }
    void UpdateSheets(float seconds);

    BkTurner m_turner;
    BkSheetSlot m_slots[2] = {{1, -1}, {0, -1}};

private:
    // Resends the current pages even when unchanged, which makes the sheets fetch their content
    // again.
    void SendSlots() {
        for (uint32_t code : {BK_BOOK_CHILD_SHEET0, BK_BOOK_CHILD_SHEET1})
            FrameSendMsg(FrameGetChild(frameId, code), BK_SHEET_MSG_PAGE, (uintptr_t)m_slots[code].page, nullptr);
    }
};

// Advances the turner, then maps its moving page and its front page onto the two sheets. The order
// is fixed: the turner first, as it may change both pages, then the page messages that create the
// halves, then the curl layout, which does nothing on a sheet without halves.
void BkBook::UpdateSheets(float seconds) {
    const BkContext* context = BkContextFind();
    if (!context || context->book == BK_BOOK_NONE) return;
    BkTurnerUpdate(&m_turner, seconds);
    const int32_t moving = m_turner.pageInMotion;
    const int32_t front = (int32_t)m_turner.pageFront;
    static_assert(sizeof(m_slots) / sizeof(*m_slots) == 2);
    // The moving page keeps its sheet, else takes the one the front page does not show; the front page then
    // has the other, which is the one it kept whenever it had one.
    const int movingSlot = m_slots[0].page == moving ? 0
                           : m_slots[1].page == moving ? 1
                           : m_slots[0].page == front  ? 1
                                                       : 0;
    const int frontSlot = movingSlot ^ 1;
    // Remembered before the slots are overwritten, so that a sheet is refilled on a page change
    // and not on each time step.
    const int32_t pages[2] = {m_slots[0].page, m_slots[1].page};
    m_slots[movingSlot] = {0, moving};
    m_slots[frontSlot] = {1, front};
    for (int slot = 0; slot < 2; ++slot)
        if (m_slots[slot].page != pages[slot])
            FrameSendMsg(FrameGetChild(frameId, (uint32_t)slot), BK_SHEET_MSG_PAGE, (uintptr_t)m_slots[slot].page, nullptr);
    const uint32_t movingSheet = FrameGetChild(frameId, (uint32_t)movingSlot);
    const uint32_t frontSheet = FrameGetChild(frameId, (uint32_t)frontSlot);
    FrameSetDepthLayer(movingSheet, 0);
    FrameSetDepthLayer(frontSheet, -1);
    BkSheetCurl curl = {m_turner.position, 0, m_turner.direction};
    FrameSendMsg(movingSheet, BK_SHEET_MSG_LAYOUT, (uintptr_t)&curl, nullptr);
    curl.front = 1;
    FrameSendMsg(frontSheet, BK_SHEET_MSG_LAYOUT, (uintptr_t)&curl, nullptr);
}

// Turns the sheets' and buttons' notifications into window notifications or turner calls. Ids
// below FRAME_NOTIFY_EX are dropped.
void BkBook::OnNotify(uintptr_t record) {
    const FrameNotifyRecord& notify = *(const FrameNotifyRecord*)record;
    if (notify.notifyId < FRAME_NOTIFY_EX) return;
    const uint32_t self = frameId;
    switch (notify.childCode) {
    case BK_BOOK_CHILD_CLOSE:
        if (notify.notifyId == BK_BUTTON_NOTIFY_CLICK) FrameNotify(self, BK_NOTIFY_CLOSE, 0, 0);
        return;
    case BK_BOOK_CHILD_TOC:
        if (notify.notifyId == BK_BUTTON_NOTIFY_CLICK) BkTurnerTurnTo(&m_turner, BK_PAGE_INDEX_TOC);
        return;
    case BK_BOOK_CHILD_SHEET0:
    case BK_BOOK_CHILD_SHEET1:
        switch (notify.notifyId) {
        case BK_SHEET_NOTIFY_ACTION: FrameNotify(self, BK_NOTIFY_ACTION, 0, 0); return;
        case BK_SHEET_NOTIFY_INSERT:
        case BK_SHEET_NOTIFY_TOC_INSERT: FrameNotify(self, BK_NOTIFY_INSERT, notify.wparam, 0); return;
        case BK_SHEET_NOTIFY_TAKE_OUT: {
            // The sheet's notification carries no page, so it is looked up by the sheet's slot.
            // The test on page leaves out the empty sheet (-1) and the table of contents (0).
            const int32_t page = m_slots[notify.childCode].page;
            if (page > 0 && (uint32_t)page < m_turner.pageCount) FrameNotify(self, BK_NOTIFY_TAKE_OUT, (uintptr_t)page, 0);
            return;
        }
        case BK_SHEET_NOTIFY_TOC_GOTO:
            // Checked here because BkTurnerGoto asserts on a page past the end.
            if (notify.wparam < m_turner.pageCount) BkTurnerTurnTo(&m_turner, (uint32_t)notify.wparam);
            return;
        default: return;
        }
    default: return;
    }
}

// An open resets the reader to the table of contents; a change or an item update refills the pages
// in place and leaves the reader where they are.
bool BkBook::AnswerMsg(const FrameMsgHdr* hdr, uintptr_t msg, void*, int32_t* answer) {
    *answer = 0;
    switch (hdr->msgId) {
    case BK_MSG_OPEN: SetPage(BK_PAGE_INDEX_TOC); return true;
    case BK_MSG_CHANGED:
        m_turner.pageCount = BkContextGet()->bookDef.pageCount;
        // Why: a book that lost pages under the reader must not leave the turner past its end.
        if (m_turner.pageFront >= m_turner.pageCount || m_turner.pageTarget >= m_turner.pageCount) {
            SetPage(BK_PAGE_INDEX_TOC);
            return true;
        }
        SendSlots();
        return true;
    case BK_MSG_ITEMS: SendSlots(); return true;
    case BK_BOOK_MSG_STATE:
        // Hands out pointers to the live turner and slots, not copies; they are good for as long
        // as this frame exists.
        if (BkBookState* state = (BkBookState*)msg) *state = {&m_turner, m_slots};
        return true;
    default: return false;
    }
}

// ---- Sheets

class BkSheet : public UiCtlHandler {
public:
    // The shades start hidden and lie on layer 1, above the page halves; LayoutCurl shows them
    // while the sheet curls.
    void OnCreate(uintptr_t) override {
        FrameSetMouseMask(frameId, 0, 0xFFFFFFFF);
        for (uint32_t code : {BK_SHEET_CHILD_SHADE_A, BK_SHEET_CHILD_SHADE_B}) {
            const uint32_t shade = FrameCreate(frameId, 0, code, code == BK_SHEET_CHILD_SHADE_A ? BkShadeProcA : BkShadeProcB,
                                               0, nullptr);
            FrameSetDepthLayer(shade, 1);
            FrameShow(shade, 0);
        }
    }
    void OnMeasure(uintptr_t record) override {
        if (const FrameMsgMeasure* measure = (const FrameMsgMeasure*)record; measure && measure->result)
            *measure->result = {BK_SPREAD_WIDTH, BK_SPREAD_HEIGHT};
    }
    void OnNotify(uintptr_t record) override;
    bool AnswerMsg(const FrameMsgHdr* hdr, uintptr_t msg, void*, int32_t* answer) {
        *answer = 0;
        // The curl is read during the call and not kept, so the sender may pass a local. A null
        // one changes nothing but still counts as answered.
        if (hdr->msgId == BK_SHEET_MSG_LAYOUT) {
            if (msg) LayoutCurl(*(const BkSheetCurl*)msg);
            return true;
        }
        if (hdr->msgId == BK_SHEET_MSG_PAGE) {
            SetPage((int32_t)msg);
            return true;
        }
        return false;
    }

private:
    uint32_t Child(uint32_t code) const { return FrameGetChild(frameId, code); }
    // Finds or creates the holder for a child code. proc is used just on creation, so a code must
    // stay paired with one procedure; that is why the table of contents has codes of its own.
    uint32_t Holder(uint32_t code, FrameProc proc) {
        if (const uint32_t holder = Child(code)) return holder;
        const uint32_t holder = FrameCreate(frameId, 0, code, BkPageHolderProc, 0, nullptr);
        const BkHolderContent content = {0, proc, 0};
        FrameSendMsg(holder, BK_HOLDER_MSG_CONTENT, (uintptr_t)&content, nullptr);
        return holder;
    }
    void SetPage(int32_t page);
    void LayoutCurl(const BkSheetCurl& curl);

    int32_t m_page = -1;
};

// Keeps one pair of halves at most: none for a negative page, the two contents halves for page 0,
// the left and right page halves otherwise. The other pair is destroyed first, because LayoutCurl
// looks for the page pair before the contents pair. Existing holders are reused and just sent the
// new page.
void BkSheet::SetPage(int32_t page) {
    m_page = page;
    if (page < 0) {
        for (uint32_t code : {BK_SHEET_CHILD_LEFT, BK_SHEET_CHILD_RIGHT, BK_SHEET_CHILD_TOC_LEFT, BK_SHEET_CHILD_TOC_RIGHT})
            BkDestroyChild(frameId, code);
        return;
    }
    if (page == (int32_t)BK_PAGE_INDEX_TOC) {
        BkDestroyChild(frameId, BK_SHEET_CHILD_LEFT);
        BkDestroyChild(frameId, BK_SHEET_CHILD_RIGHT);
        const uint32_t left = Holder(BK_SHEET_CHILD_TOC_LEFT, BkTocProc);
        const uint32_t right = Holder(BK_SHEET_CHILD_TOC_RIGHT, BkTocProc);
        FrameInvalidateLayout(frameId);
        const uint32_t count = BkContextGet()->bookDef.pageCount;
        // The second number is one past the last page listed, as pageCount includes the contents
        // page. A count of 19 gives 1 to 10 and 10 to 19, nine pages a side; a count of 5 gives 1
        // to 5 and an empty 5 to 5.
        const BkTocRange leftRange = {std::min(count, 1u), std::min(count, 10u), 0};
        const BkTocRange rightRange = {std::min(count, 10u), std::min(count, 19u), 1};
        FrameSendMsg(left, BK_TOC_MSG_FILL, (uintptr_t)&leftRange, nullptr);
        FrameSendMsg(right, BK_TOC_MSG_FILL, (uintptr_t)&rightRange, nullptr);
        return;
    }
    BkDestroyChild(frameId, BK_SHEET_CHILD_TOC_LEFT);
    BkDestroyChild(frameId, BK_SHEET_CHILD_TOC_RIGHT);
    const uint32_t left = Holder(BK_SHEET_CHILD_LEFT, BkLeftPageProc);
    const uint32_t right = Holder(BK_SHEET_CHILD_RIGHT, BkRightPageProc);
    FrameInvalidateLayout(frameId);
    FrameSendMsg(left, BK_PAGE_MSG_SHOW, (uintptr_t)page, nullptr);
    FrameSendMsg(right, BK_PAGE_MSG_SHOW, (uintptr_t)page, nullptr);
}

// Places the two halves and the two shades from BkSheetCurlGeometry. It returns early unless both
// halves exist, as on a sheet that holds no page.
void BkSheet::LayoutCurl(const BkSheetCurl& curl) {
    uint32_t left = Child(BK_SHEET_CHILD_LEFT), right = Child(BK_SHEET_CHILD_RIGHT);
    if (!left) left = Child(BK_SHEET_CHILD_TOC_LEFT);
    if (!right) right = Child(BK_SHEET_CHILD_TOC_RIGHT);
    if (!left || !right) return;
    const BkCurlGeometry g = BkSheetCurlGeometry(curl);
    uint32_t shadeA = Child(BK_SHEET_CHILD_SHADE_A), shadeB = Child(BK_SHEET_CHILD_SHADE_B);
    // On a backward turn the two shade frames trade sides of the fold; from here on shadeA means
    // the one left of it.
    if (g.swapShades) std::swap(shadeA, shadeB);
    if (!g.shown) {
        for (uint32_t frame : {left, right, shadeA, shadeB}) FrameShow(frame, 0);
        return;
    }
    FrameShow(left, g.leftShown);
    if (g.leftShown) {
        FrameSetRect(left, {g.leftX, 0}, {g.width, BK_SPREAD_HEIGHT});
        FrameSetContentOffset(left, {0, 0});
    }
    FrameShow(right, 1);
    FrameSetRect(right, {g.rightX, 0}, {g.width, BK_SPREAD_HEIGHT});
    // The right holder is narrowed to the visible strip, and its content is shifted by the part
    // that is hidden.
    FrameSetContentOffset(right, {g.rightOffset, 0});
    FrameShow(shadeA, g.shaded && g.leftShown);
    FrameShow(shadeB, g.shaded);
    if (!g.shaded) return;
    // Both shades reach half a unit across the fold, so they overlap by one unit and leave no gap
    // between them.
    FrameSetRect(shadeA, {g.fold - g.shadeWidth + 0.5f, 0}, {g.shadeWidth, BK_SPREAD_HEIGHT});
    FrameSetRect(shadeB, {g.fold - 0.5f, 0}, {g.shadeWidth, BK_SPREAD_HEIGHT});
    for (uint32_t shade : {shadeA, shadeB}) {
        FrameSendMsg(shade, BK_SHADE_MSG_MIRROR, g.mirror, nullptr);
        FrameContentInvalidate(shade);
        FrameSetOpacity(shade, g.shadeOpacity);
    }
}

// Passes on what the halves report under the sheet's own ids. A take-out goes up without a page,
// which BkBook::OnNotify finds from the slot.
void BkSheet::OnNotify(uintptr_t record) {
    const FrameNotifyRecord& notify = *(const FrameNotifyRecord*)record;
    if (notify.notifyId < FRAME_NOTIFY_EX) return;
    const uint32_t self = frameId;
    switch (notify.childCode) {
    case BK_SHEET_CHILD_LEFT:
    case BK_SHEET_CHILD_RIGHT:
        if (notify.notifyId == BK_PAGE_NOTIFY_INSERT) FrameNotify(self, BK_SHEET_NOTIFY_INSERT, notify.wparam, 0);
        else if (notify.notifyId == BK_PAGE_NOTIFY_ACTION) FrameNotify(self, BK_SHEET_NOTIFY_ACTION, 0, 0);
        else if (notify.notifyId == BK_PAGE_NOTIFY_TAKE_OUT) FrameNotify(self, BK_SHEET_NOTIFY_TAKE_OUT, 0, 0);
        return;
    case BK_SHEET_CHILD_TOC_LEFT:
    case BK_SHEET_CHILD_TOC_RIGHT:
        if (notify.notifyId == BK_TOC_NOTIFY_INSERT) FrameNotify(self, BK_SHEET_NOTIFY_TOC_INSERT, notify.wparam, 0);
        else if (notify.notifyId == BK_TOC_NOTIFY_GOTO) FrameNotify(self, BK_SHEET_NOTIFY_TOC_GOTO, notify.wparam, 0);
        return;
    default: return;
    }
}

// ---- Page holders

class BkPageHolder : public UiCtlHandler {
public:
    // Why: like the sheets, a holder leaves presses to the book content frame; only the controls on a half
    // take the mouse.
    void OnCreate(uintptr_t) override { FrameSetMouseMask(frameId, 0, 0xFFFFFFFF); }
    // The content keeps the full half-page size even while a curl makes the holder narrower, so
    // the page is not squeezed or laid out anew as it turns.
    void OnLayout(uintptr_t) override {
        if (const uint32_t content = FrameGetChild(frameId, 0)) FrameSetRect(content, {0, 0}, {BK_HALF_WIDTH, BK_SPREAD_HEIGHT});
    }
    void OnMeasure(uintptr_t record) override {
        if (const FrameMsgMeasure* measure = (const FrameMsgMeasure*)record; measure && measure->result)
            *measure->result = {BK_HALF_WIDTH, BK_SPREAD_HEIGHT};
    }
    // Passes the content's notifications up with id and parameters unchanged; the sheet tells the
    // halves apart by the holder's child code.
    void OnNotify(uintptr_t record) override {
        const FrameNotifyRecord& notify = *(const FrameNotifyRecord*)record;
        if (notify.childCode == 0 && notify.notifyId >= FRAME_NOTIFY_EX)
            FrameNotify(frameId, notify.notifyId, notify.wparam, notify.lparam);
    }
    // The content message replaces the child, and a null content leaves the holder empty. Any
    // other message that arrives here goes to the child, which is how a sheet's page and contents
    // messages reach the frame inside. Without a child the answer is 0.
    bool AnswerMsg(const FrameMsgHdr* hdr, uintptr_t msg, void* result, int32_t* answer) {
        *answer = 0;
        if (hdr->msgId == BK_HOLDER_MSG_CONTENT) {
            const BkHolderContent* content = (const BkHolderContent*)msg;
            BkDestroyChild(frameId, 0);
            if (content) FrameCreate(frameId, content->style, 0, content->proc, content->createParam, nullptr);
            FrameInvalidateLayout(frameId);
            return true;
        }
        if (const uint32_t child = FrameGetChild(frameId, 0)) *answer = FrameSendMsg(child, hdr->msgId, msg, result);
        return true;
    }
};

} // namespace

// ---- The turner

uint32_t BkHitTestElement(float x, float y) {
    // Left and top edges are inside, right and bottom edges outside. (10, 10) gives corner 0, (64,
    // 10) falls through to the left half, 4, and x = 512 matches nothing.
    for (uint32_t e = 0; e < BK_ELEMENT_NONE; ++e) {
        const BkElementRect& r = s_elements[e];
        if (r.left <= x && x < r.right && r.top <= y && y < r.bottom) return e;
    }
    return BK_ELEMENT_NONE;
}

// Moves position towards target, and once it has arrived commits the page and starts the next
// sheet of a longer turn. Called with a dt of 0 it leaves the position alone but can still commit
// a finished sheet.
void BkTurnerUpdate(BkTurner* t, float dt) {
    if (t->position != t->target) {
        // A critically damped spring: k approximates exp(-w * dt) by a short series, which stays
        // stable for long steps. With a smooth time of 0.1, dt 0.05, velocity 0 and 512 to go, w
        // is 20, k is 0.375 and the remaining distance becomes 0.375 * (512 + 512) = 384.
        const float w = 2 / t->smoothTime;
        const float x = w * dt;
        const float k = 1 / (1 + x + x * x / 2 + x * x * x / 6);
        const float d = t->position - t->target;
        const float step = dt * (t->velocity + w * d);
        t->position = t->target + k * (d + step);
        t->velocity = k * (t->velocity - w * step);
        // The snap makes the two values exactly equal; here and in BkTurnerGoto, equality is the
        // test for a sheet at rest.
        if (std::fabs(t->position - t->target) <= 1) t->position = t->target;
    }
    // A held sheet does not commit even when it has caught up with the mouse. A cancelled turn
    // ends here too, since its target page is the front page.
    if (t->position != t->target || t->grabbed != BK_ELEMENT_NONE || t->pageFront == t->pageTarget) return;
    const bool forward = t->pageFront < t->pageTarget;
    // The front page steps by one sheet at a time. On a turn from 2 to 5 the first arrival makes 3
    // the front, puts 4 in motion and sends the position back to the starting edge.
    t->pageFront += forward ? 1 : -1;
    if (t->pageFront == t->pageTarget) {
        t->pageInMotion = -1;
    } else {
        t->pageInMotion = (int32_t)t->pageFront + (forward ? 1 : -1);
        t->position = forward ? BK_SPREAD_WIDTH : 0;
        t->target = forward ? 0 : BK_SPREAD_WIDTH;
        if (t->flags & BK_TURNER_FLAG_SHEET_SOUND) BkPlay(BK_SOUND_TURN);
    }
    if (t->pageFront >= t->pageCount) ASSERT_TEXT("m_pageFront < m_pageCount");
}

// A jump shows the page at once with no sheet in motion; otherwise the first sheet is set moving
// and BkTurnerUpdate does the rest. Either way a drag in progress is dropped. The result is true
// just for a jump made while the sheet was at rest.
bool BkTurnerGoto(BkTurner* t, uint32_t page, bool jump) {
    if (page >= t->pageCount) ASSERT_TEXT("page < m_pageCount");
    t->pageTarget = page;
    t->grabbed = BK_ELEMENT_NONE;
    // Taken before the position or target changes: a sheet already under way goes on from where it
    // is, while one at rest starts from the edge.
    const bool moving = t->position != t->target;
    if (jump) {
        t->position = t->target = 0;
        t->flags &= ~BK_TURNER_FLAG_SHEET_SOUND;
        t->pageFront = page;
        t->pageInMotion = -1;
        t->direction = BK_DIRECTION_NONE;
        t->smoothTime = BK_SMOOTH_AUTO;
        return !moving;
    }
    if (t->pageFront < page) {
        t->target = 0;
        if (!moving) t->position = BK_SPREAD_WIDTH;
        t->direction = BK_DIRECTION_FORWARD;
        t->pageInMotion = (int32_t)t->pageFront + 1;
    } else if (page < t->pageFront) {
        t->target = BK_SPREAD_WIDTH;
        if (!moving) t->position = 0;
        t->direction = BK_DIRECTION_BACK;
        t->pageInMotion = (int32_t)t->pageFront - 1;
    }
    // Two sheets get the turn sound now and again from BkTurnerUpdate when the second one starts.
    // From three on, one sound covers the whole run and the flag silences the single sheets.
    const uint32_t distance = page > t->pageFront ? page - t->pageFront : t->pageFront - page;
    if (distance < BK_MAX_SHEETS) {
        t->flags |= BK_TURNER_FLAG_SHEET_SOUND;
        BkPlay(BK_SOUND_TURN);
    } else {
        t->flags &= ~BK_TURNER_FLAG_SHEET_SOUND;
        BkPlay(BK_SOUND_TURN_MANY);
    }
    t->smoothTime = BK_SMOOTH_AUTO;
    return false;
}

// Limits a long turn to three visible sheets by jumping close first: from page 0 to page 10 it
// jumps to 7, then turns 8, 9 and 10. The second test adds to page instead of subtracting, because
// page - 3 would wrap for small unsigned values.
void BkTurnerTurnTo(BkTurner* t, uint32_t page) {
    if (page > t->pageFront + BK_MAX_SHEETS) BkTurnerGoto(t, page - BK_MAX_SHEETS, true);
    else if (page + BK_MAX_SHEETS < t->pageFront) BkTurnerGoto(t, page + BK_MAX_SHEETS, true);
    BkTurnerGoto(t, page, false);
}

// Ignored while a turn is pending, and at either end of the book where there is no next or
// previous page. The sheet starts at its outer edge and glides to the mouse, because x goes into
// the target and not into the position.
void BkTurnerPress(BkTurner* t, float x, float y, uint32_t ms) {
    if (t->pageTarget != t->pageFront) return;
    const uint32_t element = BkHitTestElement(x, y);
    if (element == BK_ELEMENT_NONE) return;
    const bool forward = BkElementForward(element);
    if (forward && t->pageFront + 1 >= t->pageCount) return;
    if (!forward && t->pageFront == 0) return;
    t->position = forward ? BK_SPREAD_WIDTH : 0;
    t->pageInMotion = (int32_t)t->pageFront + (forward ? 1 : -1);
    t->smoothTime = BK_SMOOTH_DRAG;
    t->target = BkClampX(x);
    t->direction = forward ? BK_DIRECTION_FORWARD : BK_DIRECTION_BACK;
    t->grabbed = element;
    t->grabX = x;
    t->grabY = y;
    t->grabTime = ms;
}

// Moves the target alone; BkTurnerUpdate lets the sheet follow on the time steps.
void BkTurnerMove(BkTurner* t, float x, uint32_t buttonState) {
    if ((buttonState & 1) && t->grabbed != BK_ELEMENT_NONE) t->target = BkClampX(x);
}

// Decides whether the dragged sheet falls over or goes back. It sets the target page and the
// target position; the front page changes later, when BkTurnerUpdate sees the sheet arrive.
void BkTurnerRelease(BkTurner* t, float x, float y, uint32_t ms) {
    if (t->grabbed == BK_ELEMENT_NONE) return;
    uint32_t under = BkHitTestElement(x, y);
    if (under == BK_ELEMENT_NONE) under = x < BK_HALF_WIDTH ? 4 : 5;
    const bool farEnough = t->direction == BK_DIRECTION_FORWARD ? x < BK_FORWARD_FAR_ENOUGH
                           : t->direction == BK_DIRECTION_BACK  ? x > BK_BACKWARD_FAR_ENOUGH
                                                                : false;
    const bool half = t->grabbed == 4 || t->grabbed == 5;
    // A corner also turns on a plain click, released over the same corner; a half needs the
    // distance. Pressing and releasing the right half at x = 400 cancels, as 400 is not below
    // 332.8, while letting go at 300 turns the page.
    const bool cancelled = (half || under != t->grabbed) && !farEnough;
    if (cancelled) {
        t->pageTarget = t->pageFront;
        t->target = t->direction == BK_DIRECTION_FORWARD ? BK_SPREAD_WIDTH : 0;
    } else if (t->direction == BK_DIRECTION_FORWARD) {
        t->pageTarget = t->pageFront + 1;
        t->target = 0;
    } else {
        t->pageTarget = t->pageFront - 1;
        t->target = BK_SPREAD_WIDTH;
    }
    if (t->pageTarget >= t->pageCount) ASSERT_TEXT("m_pageTarget < m_pageCount");
    // The unsigned subtraction keeps the elapsed time right when the millisecond counter wraps. A
    // turn finished within a second gets the turn sound, a slower or cancelled one the other.
    BkPlay(!cancelled && (int32_t)(ms - t->grabTime) < (int32_t)BK_QUICK_TURN_MS ? BK_SOUND_TURN : BK_SOUND_CANCEL);
    // Clearing the grab lets BkTurnerUpdate commit the page once the sheet has settled.
    t->grabbed = BK_ELEMENT_NONE;
}

// Works out a sheet's layout from the position of its turning edge. The front sheet lies flat over
// the full spread; a moving one is two strips of width h on either side of the fold. A moving
// sheet without a direction comes back with shown false.
BkCurlGeometry BkSheetCurlGeometry(const BkSheetCurl& curl) {
    BkCurlGeometry g = {};
    const float p = curl.position;
    float h = BK_HALF_WIDTH, start = 0, f = BK_HALF_WIDTH;
    if (!curl.front) {
        if (curl.direction == BK_DIRECTION_FORWARD) {
            // On a spread 512 wide, an edge at 312 gives h = 100: the left strip runs from 312 to
            // the fold at 412, the right one from there to 512. At 0 the strips are full halves
            // and the sheet lies flat.
            h = (BK_SPREAD_WIDTH - p) / 2;
            start = p;
            f = p + h;
        } else if (curl.direction == BK_DIRECTION_BACK) {
            // Backward the strips grow from the left edge: at 200 the fold is at 100 and the right
            // strip ends at 200.
            h = p / 2;
            f = h;
            g.swapShades = true;
        } else {
            return g;
        }
    }
    g.shown = true;
    // A moving left half of 8 units or less is hidden, and LayoutCurl then hides the shade beside
    // it as well.
    g.leftShown = curl.front || h > BK_LEFT_HALF_MIN;
    g.leftX = std::round(start) + 0.5f;
    g.rightX = std::round(f);
    g.width = std::round(h);
    // Shifts the right half so that its outer h units show: with halves 256 wide and h = 100 the
    // offset is -156.
    g.rightOffset = curl.front ? 0 : -(BK_HALF_WIDTH - h);
    g.shaded = !curl.front;
    g.fold = f;
    g.mirror = curl.direction == BK_DIRECTION_FORWARD ? 1 : 0;
    // The shades fade out near both ends of the turn. On a 512 spread, 460 gives u = 480 and (512
    // - 480) / 64 = 0.5, and 52 gives v = 32 and also 0.5; past the ends the value goes negative
    // and is clamped to 0.
    const float u = p + BK_SHADE_REACH, v = p - BK_SHADE_REACH;
    const float opacity = u > BK_SPREAD_WIDTH - BK_SHADE_FADE ? (BK_SPREAD_WIDTH - u) / BK_SHADE_FADE
                          : v < BK_SHADE_FADE                 ? v / BK_SHADE_FADE
                                                              : 1;
    g.shadeOpacity = std::clamp(opacity, 0.0f, 1.0f);
    g.shadeWidth = std::min(h, BK_SHADE_MAX);
    return g;
}

// ---- Frame procedures

int32_t BkBookProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return UiCtlInstance<BkBook>::Proc(hdr, msg, result);
}

int32_t BkSheetProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return UiCtlInstance<BkSheet>::Proc(hdr, msg, result);
}

int32_t BkPageHolderProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return UiCtlInstance<BkPageHolder>::Proc(hdr, msg, result);
}

// Checks the frame's class before sending, as the message id has its meaning just for a book
// frame. For another frame or an invalid one the state stays zeroed, so callers must test its
// pointers before use.
BkBookState BkBookGetState(uint32_t frameId) {
    BkBookState state = {};
    if (FrameIsValid(frameId) && FrameHasClass(frameId, BkBookProc))
        FrameSendMsg(frameId, BK_BOOK_MSG_STATE, (uintptr_t)&state, nullptr);
    return state;
}
