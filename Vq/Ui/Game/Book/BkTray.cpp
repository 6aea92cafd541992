// BkTray.cpp: the page tray (book type 2): a dialog with a grid of page slots, rows of three from the bottom;
// page items dropped on it are inserted, removable pages are dragged out of their slots.
#include "Vq/Ui/Game/Book/BkTray.h"

#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Str.h"
#include "Engine/Controls/CtlFrameList.h"
#include "Engine/Controls/CtlImg.h"
#include "Engine/Gr/Gr.h"
#include "Vq/Ui/Controls/UiCtlDlg.h"
#include "Vq/Ui/Controls/UiTip.h"
#include "Vq/Ui/Game/Book/Bk.h"
#include "Vq/Ui/Game/Book/BkArt.h"
#include "Vq/Ui/Game/Book/BkCipher.h"
#include "Vq/Ui/Game/Book/BkLocal.h"
#include "Vq/Ui/Game/Book/BkPage.h"
#include "Vq/Ui/Game/GmTipItem.h"
#include "Vq/Ui/Game/GmViewNotify.h"
#include "Vq/Ui/UiArt.h"
#include "Vq/Ui/UiCtlHandler.h"

namespace {

constexpr uint32_t BK_TRAY_BACK_FILE = 332773, BK_TRAY_SLOT_FILE = 332775;
constexpr uint32_t BK_TRAY_OPERATION = 7, BK_TRAY_LAYER_VALUE = 18, BK_TRAY_MATERIAL_FLAGS = 0x20003E0;
constexpr uint32_t BK_TRAY_STYLE = 0x20, BK_TRAY_DIALOG_FLAGS = 65;
constexpr uint32_t BK_TRAY_CURSOR_ACCEPT = 9075, BK_TRAY_CURSOR_REFUSE = 8957, BK_TRAY_CURSOR_REFUSE_IMAGE = 89820;
constexpr uint32_t BK_TRAY_CARRIED_TIP_FLAGS = 255;

// Returns a new material that the caller owns and must close, or null when the texture file gives
// no texture. The local texture handle is closed as soon as the material has been made from it, so
// neither path leaves a handle open here.
HGrMaterial BkTrayMaterial(uint32_t fileId) {
    HGrTexture texture = GrTextureCreateFromFile(UiArtPath(fileId).text, 48);
    if (!texture) return nullptr;
    const uint32_t operation = BK_TRAY_OPERATION, layerValue = BK_TRAY_LAYER_VALUE;
    HGrMaterial material = GrMaterialCreate(1, &texture, &operation, &layerValue, nullptr, nullptr, BK_TRAY_MATERIAL_FLAGS, 0);
    HandleClose(texture);
    return material;
}

// Puts the file's image on a CtlImg frame and drops the local material handle afterwards. When no
// material can be made the frame is left as it was, so a missing file costs only the picture.
void BkTrayImage(uint32_t image, uint32_t fileId, const MathVec2& size, const MathVec2& uv) {
    if (HGrMaterial material = BkTrayMaterial(fileId)) {
        CtlImgSetImage(image, material, size, uv, {0, 0});
        HandleClose(material);
    }
}

// ---- Slot

class BkTraySlot : public UiCtlHandler {
public:
    void OnCreate(uintptr_t) override {
        const uint32_t back = FrameCreate(frameId, 0, BK_TRAY_SLOT_CHILD_BACK, CtlImgProc, 0, nullptr);
        FrameSetDepthLayer(back, 0);
        FrameSetMouseMask(back, 0, 0xFFFFFFFF);
        BkTrayImage(back, BK_TRAY_SLOT_FILE, {BK_TRAY_SLOT_SIDE, BK_TRAY_SLOT_SIDE}, {1, 1});
        const uint32_t picture = FrameCreate(frameId, 0x300, BK_TRAY_SLOT_CHILD_PICTURE, BkPictureProc, 0, nullptr);
        FrameSetDepthLayer(picture, 1);
        FrameSetMouseMask(picture, 0, 0xFFFFFFFF);
    }
    // Both children cover the whole slot; the depth layers given in OnCreate (0 and 1) keep them
    // apart, not their rectangles.
    void OnLayout(uintptr_t record) override {
        const FrameMsgLayout& layout = *(const FrameMsgLayout*)record;
        for (uint32_t code : {BK_TRAY_SLOT_CHILD_BACK, BK_TRAY_SLOT_CHILD_PICTURE})
            FrameSetRect(FrameGetChild(frameId, code), {0, 0}, {layout.width, layout.height});
    }
    void OnMeasure(uintptr_t record) override {
        if (const FrameMsgMeasure* measure = (const FrameMsgMeasure*)record; measure && measure->result)
            *measure->result = {BK_TRAY_SLOT_SIDE, BK_TRAY_SLOT_SIDE};
    }
    void OnMouseDown(uintptr_t record) override {
        const FrameMsgMouse& mouse = *(const FrameMsgMouse*)record;
        // Only button 0 on a page that may come out arms a drag. An armed slot therefore holds a
        // page index of at least 1, which the subtraction in OnMouseMove relies on.
        if (mouse.button != 0 || !BkTraySlotRemovable(m_page)) return;
        m_press = {mouse.x, mouse.y};
        m_armed = true;
    }
    void OnMouseUp(uintptr_t record) override {
        // A release before the mouse has gone far enough disarms the slot, so a plain click starts
        // no drag.
        if (((const FrameMsgMouse*)record)->button == 0) m_armed = false;
    }
    void OnMouseMove(uintptr_t record) override;
    void Drag(unsigned msgId, const FrameMsgDrag& drag);
    // Takes the page message, whose msg value is the page index itself and not a pointer. False
    // means the message was not handled here.
    bool AnswerMsg(const FrameMsgHdr* hdr, uintptr_t msg, void*, int32_t* answer) {
        *answer = 0;
        if (hdr->msgId != BK_TRAY_SLOT_MSG_PAGE) return false;
        Show((int32_t)msg);
        return true;
    }

private:
    void Show(int32_t pageIndex);

    // The point of the last arming press; it has meaning only while m_armed is set.
    MathVec2 m_press = {0, 0};
    bool m_armed = false;
    // -1 until the first page message. BkTraySlotRemovable refuses everything below 1, so a slot
    // without a page cannot be dragged.
    int32_t m_page = -1;
    // Kept from Show so that the drag frame can be given the same picture as the slot; an id of 0
    // means there is nothing to send.
    BkPictureSet m_picture = {};
};

// Draws one page's state: its picture, faded when the page is missing, and a matching tooltip.
// pageIndex must be a page of the open book, because page.record is read without a test; the
// grid's fill passes only indices from 1 to pageCount - 1.
void BkTraySlot::Show(int32_t pageIndex) {
    m_page = pageIndex;
    BkPageInfo page = {};
    BkUtilGetPage((uint32_t)pageIndex, &page);
    const uint32_t picture = FrameGetChild(frameId, BK_TRAY_SLOT_CHILD_PICTURE);
    m_picture = {!(page.record->flags & BK_PAGE_FLAG_COMPOSITE_PICTURE), page.record->fileId, 0, !page.present};
    if (m_picture.id) FrameSendMsg(picture, BK_PICTURE_MSG_SET, (uintptr_t)&m_picture, nullptr);
    FrameSetOpacity(picture, page.present ? 1.0f : 0.5f);
    const wchar* title = BkUtilGetPageTitle(page);
    // Three cases: a page in the book shows its title, a missing page for which an item is carried
    // shows that item's tip, and anything else has its tooltip cleared, so no earlier tip remains.
    // The text size is in bytes and includes the terminator: a title of 3 characters gives (3 + 1)
    // x 2 = 8.
    if (page.present && title) {
        FrameSetTooltip(frameId, 0, UiTipTextProc, (uintptr_t)title, (StrLen(title) + 1) * (unsigned)sizeof(wchar));
    } else if (!page.present && page.carriedItem) {
        const GmTipItemCreate tip = {page.carriedItem, BK_TRAY_CARRIED_TIP_FLAGS};
        FrameSetTooltip(frameId, 0, GmTipItemProc, (uintptr_t)&tip, sizeof(tip));
    } else {
        FrameClearTooltip(frameId);
    }
}

void BkTraySlot::OnMouseMove(uintptr_t record) {
    const FrameMsgMouse& mouse = *(const FrameMsgMouse*)record;
    if (!m_armed) return;
    const float dx = mouse.x - m_press.x, dy = mouse.y - m_press.y;
    // The drag starts 3 units from the press, compared as squares to avoid a root: a move of (2,
    // 2) gives 8 and waits, (3, 0) gives 9 and drags.
    if (dx * dx + dy * dy < 9) return;
    // Disarmed before the page is checked again, so one press starts at most one drag, even when
    // that check fails.
    m_armed = false;
    // Why: the page may have gone between the press and the move.
    if (!BkTraySlotRemovable(m_page)) return;
    // The offset {32, 32} is half the slot side, the middle of the picture. If no drag frame can
    // be made the drag still begins, only without a picture.
    const uint32_t drag = FrameCreateDragFrame(0, BkPictureProc, 0, {BK_TRAY_SLOT_SIDE, BK_TRAY_SLOT_SIDE}, {32, 32});
    if (drag && m_picture.id) FrameSendMsg(drag, BK_PICTURE_MSG_SET, (uintptr_t)&m_picture, nullptr);
    // The receiver gets a number counted from 0, while the slot counts pages from 1: page index 3
    // is sent as 2.
    const BkTrayDrag data = {BkContextGet()->bookItemId, (uint32_t)m_page - 1};
    FrameDragBegin(frameId, 0, 0, BK_DRAG_PAGE, &data, sizeof(data));
}

// Handles the messages a slot gets as the source of a drag: each move sets the cursor by whether
// the target accepts, and the end removes the drag frame.
void BkTraySlot::Drag(unsigned msgId, const FrameMsgDrag& drag) {
    if (msgId == FRAME_MSG_DRAG_MOVE) {
        if (drag.value != BK_DRAG_PAGE) return;
        if (drag.accept) {
            FrameSetCursorArt(frameId, UiArtPath(BK_TRAY_CURSOR_ACCEPT).text, {0, 0});
        } else {
            FrameSetCursorArt(frameId, UiArtPath(BK_TRAY_CURSOR_REFUSE).text, {0, 0});
            FrameSetCursorImage(frameId, UiArtPath(BK_TRAY_CURSOR_REFUSE_IMAGE).text);
        }
        return;
    }
    if (msgId != FRAME_MSG_DRAG_END) return;
    FrameDestroyDragFrame();
    // The slot's frame may be gone when the drag ends, since a refill of the grid clears the list,
    // so it is tested before its cursor is touched.
    if (FrameIsValid(frameId)) FrameSetCursor(frameId, 0);
}

// ---- Grid

void BkTrayGridLayout(const TArray<uint32_t>& items, const FrameMsgLayout&) {
    // The list hands over its items in the order they were added, so item i is page index i + 1.
    // Item 4 (page 5) gets cell (1, 1) and lies at (64, 64).
    for (unsigned i = 0; i < items.Count(); ++i) {
        const BkTrayCell cell = BkTrayGetCell(i);
        FrameSetRect(items[i], {cell.column * BK_TRAY_SLOT_SIDE, cell.row * BK_TRAY_SLOT_SIDE},
                     {BK_TRAY_SLOT_SIDE, BK_TRAY_SLOT_SIDE});
    }
}

void BkTrayGridMeasure(const TArray<uint32_t>& items, const FrameMsgMeasure& msg) {
    // The width is three columns whatever the count, and the rows are rounded up: 7 slots give (7
    // + 2) / 3 = 3 rows, 192 units high; no slots give height 0.
    if (msg.result) *msg.result = {3 * BK_TRAY_SLOT_SIDE, (float)((items.Count() + 2) / 3) * BK_TRAY_SLOT_SIDE};
}

class BkTrayGrid : public UiCtlHandler {
public:
    void OnCreate(uintptr_t) override {
        const uint32_t list = FrameCreate(frameId, 0, 0, CtlFrameListProc, 0, nullptr);
        // The list leaves placing and measuring its items to these two functions. Both must use
        // the same slot side and three columns, or the measured size would not fit the layout.
        FrameSendMsg(list, CTL_FRAMELIST_MSG_SET_LAYOUT_FUNC, (uintptr_t)BkTrayGridLayout, nullptr);
        FrameSendMsg(list, CTL_FRAMELIST_MSG_SET_MEASURE_FUNC, (uintptr_t)BkTrayGridMeasure, nullptr);
    }
    void OnLayout(uintptr_t record) override {
        const FrameMsgLayout& layout = *(const FrameMsgLayout*)record;
        FrameSetRect(FrameGetChild(frameId, 0), {0, 0}, {layout.width, layout.height});
    }
    void OnMeasure(uintptr_t record) override {
        const FrameMsgMeasure& measure = *(const FrameMsgMeasure*)record;
        // The grid has no size of its own; it passes the question to the list, which answers
        // through BkTrayGridMeasure.
        if (measure.result) FrameMeasure(measure.result, FrameGetChild(frameId, 0), {measure.width, measure.height});
    }
    bool AnswerMsg(const FrameMsgHdr* hdr, uintptr_t, void*, int32_t* answer) {
        *answer = 0;
        if (hdr->msgId != BK_TRAY_GRID_MSG_FILL) return false;
        const uint32_t list = FrameGetChild(frameId, 0);
        // Every fill rebuilds all slots, so the old ones must go first or the pages would be
        // listed twice.
        FrameSendMsg(list, CTL_FRAMELIST_MSG_CLEAR, 0, nullptr);
        const uint32_t count = BkContextGet()->bookDef.pageCount;
        // Page index 0 gets no slot: a pageCount of 8 gives slots for pages 1 to 7, and a count of
        // 0 or 1 gives none.
        for (uint32_t page = 1; count != 1 && page < count; ++page) {
            uint32_t slot = 0;
            // The page index is also the item's code in the list, so a slot can be looked up by
            // its page.
            const CtlFrameListItemDesc desc = {0x300, page, BkTraySlotProc, 0};
            FrameSendMsg(list, CTL_FRAMELIST_MSG_ADD_ITEM, (uintptr_t)&desc, &slot);
            if (slot) FrameSendMsg(slot, BK_TRAY_SLOT_MSG_PAGE, page, nullptr);
        }
        // The number of slots may have changed, and with it the number of rows, so the grid has to
        // be measured again.
        FrameInvalidateSize(frameId);
        return true;
    }
};

// ---- Tray

class BkTray : public UiCtlHandler {
public:
    static void ClassCreate(FrameClassCreate* record) {
        // Adds to the style bits the creator passed and keeps those already set.
        if (record->style) *record->style |= BK_TRAY_STYLE;
    }
    void OnCreate(uintptr_t) override {
        BkArtLoad(BK_ART_SET_TRAY);
        FrameCreate(frameId, 0x300, BK_TRAY_CHILD_GRID, BkTrayGridProc, 0, nullptr);
        const uint32_t back = FrameCreate(frameId, 0x300, BK_TRAY_CHILD_BACK, CtlImgProc, 0, nullptr);
        BkTrayImage(back, BK_TRAY_BACK_FILE, {256, 256}, {1, 0.5f});
        FrameAddClass(frameId, UiCtlDlgProc, BK_TRAY_DIALOG_FLAGS);
        FrameSetMouseMask(frameId, 0x100, 0);
    }
    void OnCloseQuery(uint32_t* refuse) override {
        // Why: the tray is the book window's content; its own close closes the whole window instead.
        if (refuse) *refuse = 1;
        FrameNotify(frameId, BK_NOTIFY_CLOSE, 0, 0);
    }
    void OnLayout(uintptr_t record) override {
        const FrameMsgLayout& layout = *(const FrameMsgLayout*)record;
        MathRect m = {0, 0, layout.width, layout.height};
        FrameMarginsPlace(FrameGetChild(frameId, BK_TRAY_CHILD_BACK), 96, &m, nullptr);
        FrameMarginsPlace(FrameGetChild(frameId, BK_TRAY_CHILD_GRID), 2, &m, nullptr);
    }
    void OnMeasure(uintptr_t record) override {
        // The size is fixed whatever the page count; it holds the grid's 192 units of width and
        // four rows of 64.
        if (const FrameMsgMeasure* measure = (const FrameMsgMeasure*)record; measure && measure->result)
            *measure->result = {256, 256};
    }
    // Answers both the query while an item hovers and the drop itself. Other drag kinds, or a drag
    // without data, count as item 0 and end as page -1. The test page > 0 refuses that and page
    // index 0 as well. A page already in the book is refused at the query; the drop does not test
    // this again.
    int32_t Drop(unsigned msgId, const FrameMsgDrag& drag) {
        const uint32_t item = drag.value == BK_DRAG_ITEM && drag.data ? ((const GmDragSource*)drag.data)->value : 0;
        const int32_t page = item ? BkUtilPageOfItem(item) : -1;
        const bool accept = page > 0 && (msgId == FRAME_MSG_DROP || !BkUtilPagePresent((uint32_t)page));
        if (drag.acceptWord) *drag.acceptWord = accept ? BK_DROP_ACCEPT : 0;
        // Only the drop asks the parent for the insertion; a query must change nothing, as it can
        // come many times during one drag. The value sent is the page index, counted from 1.
        if (accept && msgId == FRAME_MSG_DROP) FrameNotify(frameId, BK_NOTIFY_INSERT, (uintptr_t)page, 0);
        return accept ? BK_DROP_ACCEPT : 0;
    }
    bool AnswerMsg(const FrameMsgHdr* hdr, uintptr_t, void*, int32_t* answer) {
        *answer = 0;
        const uint32_t grid = FrameGetChild(frameId, BK_TRAY_CHILD_GRID);
        switch (hdr->msgId) {
        case BK_MSG_OPEN:
            // Opening differs from the other two messages only in setting the title; all three
            // then refill the grid from the current book.
            if (const wchar* name = BkUtilGetBookName()) FrameSetTitle(frameId, name);
            [[fallthrough]];
        case BK_MSG_CHANGED:
        case BK_MSG_ITEMS:
            FrameEnable(grid, 1);
            FrameSendMsg(grid, BK_TRAY_GRID_MSG_FILL, 0, nullptr);
            return true;
        default: return false;
        }
    }
};

} // namespace

// Whole-number division fills a row before starting the next: index 5 gives column 2, row 1, and
// index 6 gives column 0, row 2.
BkTrayCell BkTrayGetCell(unsigned index) {
    return {(float)(index % 3), (float)(index / 3)};
}

bool BkTraySlotRemovable(int32_t pageIndex) {
    const BkContext* context = BkContextFind();
    // The range test must come before the flags are read below, since pages[pageIndex - 1] has no
    // entry for index 0. Testing the signed value first also keeps a negative index away from the
    // cast.
    if (!context || pageIndex <= 0 || (uint32_t)pageIndex >= context->bookDef.pageCount) return false;
    return BkUtilPagePresent((uint32_t)pageIndex) &&
           (context->record.pages[pageIndex - 1].flags & BK_PAGE_FLAG_REMOVABLE) != 0;
}

int32_t BkTrayProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    // Drag queries and drops go straight to Drop because their answer is the return value. They
    // need a drag record and an instance already stored behind hdr->param; without either, the
    // message takes the usual way.
    if ((hdr->msgId == FRAME_MSG_DRAG_QUERY || hdr->msgId == FRAME_MSG_DROP) && msg && hdr->param && *hdr->param)
        return UiCtlInstance<BkTray>::Get(hdr)->Drop(hdr->msgId, *(const FrameMsgDrag*)msg);
    return UiCtlInstance<BkTray>::Proc(hdr, msg, result);
}

int32_t BkTrayGridProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return UiCtlInstance<BkTrayGrid>::Proc(hdr, msg, result);
}

int32_t BkTraySlotProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    // The same shortcut for the slot as the drag's source; Drag has no answer to give, so 0 is
    // returned.
    if ((hdr->msgId == FRAME_MSG_DRAG_MOVE || hdr->msgId == FRAME_MSG_DRAG_END) && msg && hdr->param && *hdr->param) {
        UiCtlInstance<BkTraySlot>::Get(hdr)->Drag(hdr->msgId, *(const FrameMsgDrag*)msg);
        return 0;
    }
    return UiCtlInstance<BkTraySlot>::Proc(hdr, msg, result);
}
