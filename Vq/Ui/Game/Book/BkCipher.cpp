// BkCipher.cpp: the cipher book (book type 1): the panel that unrolls beside the model, the cipher page of the
// one inserted page, the table of the pages a chosen item can fill, and the tile that drags the chosen item.
#include "Vq/Ui/Game/Book/BkCipher.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Handle.h"
#include "Engine/Controls/Ctl3dModel.h"
#include "Engine/Controls/CtlBtn.h"
#include "Engine/Controls/CtlFrameList.h"
#include "Engine/Controls/CtlImg.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Controls/CtlTextMl.h"
#include "Engine/Controls/CtlView.h"
#include "Engine/Text/Text.h"
#include "Vq/Ui/Controls/UiCtlSkin.h"
#include "Vq/Ui/Game/Book/Bk.h"
#include "Vq/Ui/Game/Book/BkArt.h"
#include "Vq/Ui/Game/Book/BkBook.h"
#include "Vq/Ui/Game/Book/BkLocal.h"
#include "Vq/Ui/Game/Book/BkPage.h"
#include "Vq/Ui/Game/Book/BkToc.h"
#include "Vq/Ui/Game/Controls/GmCtlItemImage.h"
#include "Vq/Ui/Game/GmStartMenuParts.h"
#include "Vq/Ui/Game/GmViewNotify.h"
#include "Vq/Ui/UiArt.h"
#include "Vq/Ui/UiCtlHandler.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace {

// Runs the cipher book around one panel that rolls up and unrolls. BkCipherBook owns the state;
// its two page holders contain the table and the cipher page, and the tile learns the chosen item
// through notifications that climb from tile to table to book. Inserting or taking out a page
// rolls the panel up with Swap, tells the parent and stores the expected page. Step then keeps the
// panel closed until the item's page mask agrees, shows the matching holder and unrolls it. A
// dropped item becomes the chosen one, and the table lists the pages it can fill.
constexpr uint32_t BK_CIPHER_MODEL_FILE = 329762, BK_CIPHER_SEQUENCE = 810560450, BK_CIPHER_SEQUENCE_FLAGS = 4;
constexpr uint32_t BK_CIPHER_TEXT_TAKE_OUT = 69950, BK_CIPHER_TEXT_CHOOSE = 72194, BK_CIPHER_TEXT_HINT = 77603;
// ToTable sends this range and BkCipherTable::Fill counts the last page in, so 1 to 9 covers up to
// nine pages.
constexpr uint32_t BK_CIPHER_RANGE_FIRST = 1, BK_CIPHER_RANGE_LAST = 9, BK_CIPHER_RANGE_KIND = 1;
// The spring's smoothing time, the position below which a rolled-up panel may open again, and the
// position at which the panel reaches full width. BkCipherGetGeometry also uses the factors 4 and
// 1.3333334, which are 1 / (1 - 0.75) and 1 / 0.75, so they must change together with the last
// value.
constexpr float BK_CIPHER_SMOOTH = 1.0f, BK_CIPHER_REOPEN = 0.1f, BK_CIPHER_UNROLLED = 0.75f;
constexpr uint32_t BK_CURSOR_ACCEPT = 9075, BK_CURSOR_REFUSE = 8957, BK_CURSOR_REFUSE_IMAGE = 89820;
// A distance of three units, squared so that it compares with dx * dx + dy * dy without a root.
constexpr float BK_DRAG_START_SQUARED = 9;

// ---- Cipher page

class BkCipherPage : public UiCtlHandler {
public:
    // With BkPageBackProc as the base class, the page can send BK_BACK_MSG_KIND to its own frame
    // in OnCreate; AnswerMsg here does not handle that message itself.
    static void ClassCreate(FrameClassCreate* record) { record->baseProc = BkPageBackProc; }
    void OnCreate(uintptr_t) override {
        BkViewCreateBody(frameId, 0x20100, BK_CIPHER_PAGE_CHILD_BODY);
        FrameCreate(frameId, 0x100, BK_CIPHER_PAGE_CHILD_TITLE, BkLabelProc, 0, nullptr);
        FrameCreate(frameId, 0x1100, BK_CIPHER_PAGE_CHILD_DIVIDER, UiCtlDividerProc, 0, nullptr);
        CtlBtnSetText(FrameCreate(frameId, 0x40100, BK_CIPHER_PAGE_CHILD_BUTTON, UiCtlBtnProc, 0, nullptr),
                      TextGet(BK_CIPHER_TEXT_TAKE_OUT));
        FrameSendMsg(frameId, BK_BACK_MSG_KIND, BK_BACK_KIND_RIGHT, nullptr);
    }
    // The children are placed one after another against the same rectangle m, so their order
    // decides the layout. A hidden title or divider is passed over, and the body comes last.
    void OnLayout(uintptr_t record) override {
        const FrameMsgLayout& layout = *(const FrameMsgLayout*)record;
        MathRect m = {0, 0, layout.width, layout.height};
        for (uint32_t code : {BK_CIPHER_PAGE_CHILD_TITLE, BK_CIPHER_PAGE_CHILD_DIVIDER})
            if (FrameIsVisible(Child(code))) FrameMarginsPlace(Child(code), 304, &m, nullptr);
        FrameMarginsShrink(FrameGetTextHeight(frameId) / 2, FRAME_MARGINS_BOTTOM, &m);
        FrameMarginsPlace(Child(BK_CIPHER_PAGE_CHILD_BUTTON), 259, &m, nullptr);
        if (FrameIsVisible(Child(BK_CIPHER_PAGE_CHILD_BODY))) FrameMarginsPlace(Child(BK_CIPHER_PAGE_CHILD_BODY), 48, &m, nullptr);
    }
    void OnNotify(uintptr_t record) override {
        const FrameNotifyRecord& notify = *(const FrameNotifyRecord*)record;
        if (notify.childCode == BK_CIPHER_PAGE_CHILD_BUTTON && notify.notifyId == CTL_BTN_NOTIFY_CLICKED)
            FrameNotify(frameId, BK_CIPHER_PAGE_NOTIFY_TAKE_OUT, 0, 0);
    }
    bool AnswerMsg(const FrameMsgHdr* hdr, uintptr_t msg, void*, int32_t* answer) {
        *answer = 0;
        if (hdr->msgId == BK_CIPHER_PAGE_MSG_ENABLE) {
            FrameEnable(Child(BK_CIPHER_PAGE_CHILD_BUTTON), msg != 0);
            return true;
        }
        if (hdr->msgId != BK_CIPHER_PAGE_MSG_SHOW) return false;
        const uint32_t page = (uint32_t)msg;
        BkPageInfo info = {};
        // info stays zeroed for the contents index or a page past the book's end. The body is then
        // set to null and the title hidden, so nothing of the page shown before remains.
        if (page != BK_PAGE_INDEX_TOC && page < BkContextGet()->bookDef.pageCount) BkUtilGetPage(page, &info);
        BkViewSetBody(Child(BK_CIPHER_PAGE_CHILD_BODY), info.body, true);
        const wchar* title = info.record ? BkUtilGetPageTitle(info) : nullptr;
        if (title) CtlTextSetText(Child(BK_CIPHER_PAGE_CHILD_TITLE), title);
        FrameShow(Child(BK_CIPHER_PAGE_CHILD_TITLE), title != nullptr);
        // OnLayout skips a hidden title, so a change of its visibility needs a new layout.
        FrameInvalidateLayout(frameId);
        return true;
    }

private:
    uint32_t Child(uint32_t code) const { return FrameGetChild(frameId, code); }
};

// ---- Tile

// Asks the table's parent for the chosen item: -1 when nothing is chosen, 0 when nobody answers.
uint32_t BkCipherAskChosen(uint32_t frame, unsigned notifyId) {
    // The address of this local can be passed because the answer is read as soon as FrameNotify
    // returns. The 0 survives if no parent writes to it, and callers must keep it apart from
    // BK_CIPHER_NONE.
    uint32_t answer = 0;
    FrameNotify(frame, notifyId, 0, (uintptr_t)&answer);
    return answer;
}

// Shows one page's picture and lets the chosen item be dragged from it. A press arms the tile, a
// long enough move starts the drag, and an accepted drop is reported to the table, which passes it
// on to the book.
class BkCipherTile : public UiCtlHandler {
public:
    void OnCreate(uintptr_t) override {
        FrameSetMouseMask(FrameCreate(frameId, 0, 0, BkPictureProc, 0, nullptr), 0, 0xFFFFFFFF);
    }
    void OnContent(uintptr_t record) override {
        const FrameMsgContent& content = *(const FrameMsgContent*)record;
        if (!(content.layerMask & 1) || !BkArtIsLoaded(BK_ART_CIPHER_TILE)) return;
        HGrMaterial material = BkArtGetMaterial(BK_ART_CIPHER_TILE);
        FrameContentAddMaterial(frameId, content.client, material, {0, 0}, {1, 1}, 0, nullptr);
        // The handle from BkArtGetMaterial is this method's to close, once the material has been
        // added to the content.
        HandleClose(material);
    }
    void OnLayout(uintptr_t record) override {
        const FrameMsgLayout& layout = *(const FrameMsgLayout*)record;
        FrameSetRect(FrameGetChild(frameId, 0), {0, 0}, {layout.width, layout.height});
    }
    void OnMeasure(uintptr_t record) override {
        if (const FrameMsgMeasure* measure = (const FrameMsgMeasure*)record; measure && measure->result)
            *measure->result = {64, 64};
    }
    void OnMouseDown(uintptr_t record) override {
        const FrameMsgMouse& mouse = *(const FrameMsgMouse*)record;
        // An unanswered question gives 0 and passes this test, but OnMouseMove refuses 0 before a
        // drag begins.
        if (mouse.button != 0 || BkCipherAskChosen(frameId, BK_CIPHER_TILE_NOTIFY_ASK) == BK_CIPHER_NONE) return;
        m_press = {mouse.x, mouse.y};
        m_armed = true;
    }
    void OnMouseUp(uintptr_t record) override {
        if (((const FrameMsgMouse*)record)->button == 0) m_armed = false;
    }
    void OnMouseMove(uintptr_t record) override;
    void Drag(unsigned msgId, const FrameMsgDrag& drag);
    bool AnswerMsg(const FrameMsgHdr* hdr, uintptr_t msg, void*, int32_t* answer) {
        *answer = 0;
        if (hdr->msgId != BK_CIPHER_TILE_MSG_PAGE) return false;
        Show((uint32_t)msg);
        return true;
    }

private:
    void Show(uint32_t pageIndex);

    MathVec2 m_press = {0, 0};
    bool m_armed = false;
};

// The table sends the page here after each fill. An index that is out of range leaves page zeroed,
// so it takes the same way out as a page without a picture.
void BkCipherTile::Show(uint32_t pageIndex) {
    const uint32_t picture = FrameGetChild(frameId, 0);
    BkPageInfo page = {};
    if (pageIndex != BK_PAGE_INDEX_TOC && pageIndex < BkContextGet()->bookDef.pageCount) BkUtilGetPage(pageIndex, &page);
    // Why: a page without a picture leaves the tile empty instead of failing.
    const bool withPicture = page.record && page.record->fileId;
    FrameShow(picture, withPicture);
    if (!withPicture) return;
    // Greyed means that the book lacks the page and no item is chosen. As soon as an item is
    // chosen, the page it would fill appears at full opacity, although it is not in the book.
    const bool greyed = !page.present && BkCipherAskChosen(frameId, BK_CIPHER_TILE_NOTIFY_ASK) == BK_CIPHER_NONE;
    // The first value is true for a picture that is not composite.
    const BkPictureSet set = {!(page.record->flags & BK_PAGE_FLAG_COMPOSITE_PICTURE), page.record->fileId, 0, greyed};
    FrameSendMsg(picture, BK_PICTURE_MSG_SET, (uintptr_t)&set, nullptr);
    FrameSetOpacity(frameId, greyed ? 0.5f : 1.0f);
}

void BkCipherTile::OnMouseMove(uintptr_t record) {
    const FrameMsgMouse& mouse = *(const FrameMsgMouse*)record;
    if (!m_armed) return;
    const float dx = mouse.x - m_press.x, dy = mouse.y - m_press.y;
    // A move by (2, 2) gives 8 and is still a click; a move by (3, 0) gives 9 and starts the drag.
    if (dx * dx + dy * dy < BK_DRAG_START_SQUARED) return;
    // Disarmed before anything else happens, so one press starts at most one drag.
    m_armed = false;
    // Asked again because the choice may have changed since the press.
    const uint32_t item = BkCipherAskChosen(frameId, BK_CIPHER_TILE_NOTIFY_ASK);
    if (item == BK_CIPHER_NONE || item == 0) return;
    const GmCtlItemImageCreate create = {10, 0, item, 0};
    // The last pair is half of 39 by 48, the centre of the dragged image.
    FrameCreateDragFrame(0, GmCtlItemImageProc, (uintptr_t)&create, {39, 48}, {19.5f, 24});
    const GmDragSource source = {GM_DRAG_SOURCE_ITEM, item, 0};
    FrameDragBegin(frameId, 0, 0, BK_DRAG_ITEM, &source, sizeof(source));
}

// While the drag moves, the cursor shows whether the frame below would take the item; drags of
// other kinds leave it alone. At the end the drag frame is destroyed whether or not the drop was
// accepted.
void BkCipherTile::Drag(unsigned msgId, const FrameMsgDrag& drag) {
    if (msgId == FRAME_MSG_DRAG_MOVE) {
        if (drag.value != BK_DRAG_ITEM) return;
        if (drag.accept) {
            FrameSetCursorArt(frameId, UiArtPath(BK_CURSOR_ACCEPT).text, {0, 0});
        } else {
            FrameSetCursorArt(frameId, UiArtPath(BK_CURSOR_REFUSE).text, {0, 0});
            FrameSetCursorImage(frameId, UiArtPath(BK_CURSOR_REFUSE_IMAGE).text);
        }
        return;
    }
    if (msgId != FRAME_MSG_DRAG_END) return;
    // The notification may destroy this tile, so the id is kept in a local and checked before the
    // cursor is reset. No member may be touched after the notification.
    const uint32_t self = frameId;
    if (drag.accept) FrameNotify(self, BK_CIPHER_TILE_NOTIFY_DRAGGED, 0, 0);
    FrameDestroyDragFrame();
    if (FrameIsValid(self)) FrameSetCursor(self, 0);
}

// ---- Cipher table

class BkCipherTable : public UiCtlHandler {
public:
    static void ClassCreate(FrameClassCreate* record) { record->baseProc = BkPageBackProc; }
    void OnCreate(uintptr_t) override {
        CtlTextSetText(FrameCreate(frameId, 0x100, BK_CIPHER_TABLE_CHILD_NAME, BkNumberProc, 0, nullptr),
                       TextGet(BK_TEXT_TOC_TITLE));
        FrameCreate(frameId, 0x1100, BK_CIPHER_TABLE_CHILD_DIVIDER, UiCtlDividerProc, 0, nullptr);
        CtlTextMlSetText(FrameCreate(frameId, 0, BK_CIPHER_TABLE_CHILD_HINT, BkBodyProc, 0, nullptr),
                         TextGet(BK_CIPHER_TEXT_HINT));
        CtlTextMlSetText(FrameCreate(frameId, 0, BK_CIPHER_TABLE_CHILD_CAPTION, BkBodyProc, 0, nullptr),
                         TextGet(BK_CIPHER_TEXT_CHOOSE));
        FrameCreate(frameId, 0x100, BK_CIPHER_TABLE_CHILD_TILE, BkCipherTileProc, 0, nullptr);
        const CtlViewPageDesc desc = {0, CtlFrameListProc, 0};
        const uint32_t view = FrameCreate(frameId, 0x20100, BK_CIPHER_TABLE_CHILD_LIST, BkViewProc, (uintptr_t)&desc, nullptr);
        FrameSetMouseMask(view, 0, 0xFFFFFFFF);
        if (const uint32_t list = CtlViewGetPage(view)) FrameSetMouseMask(list, 0, 0xFFFFFFFF);
        FrameSetMouseMask(frameId, 0, 0xFFFFFFFF);
    }
    void OnLayout(uintptr_t record) override;
    void OnNotify(uintptr_t record) override {
        const FrameNotifyRecord& notify = *(const FrameNotifyRecord*)record;
        const uint32_t self = frameId;
        if (notify.childCode == BK_CIPHER_TABLE_CHILD_TILE) {
            if (notify.notifyId == BK_CIPHER_TILE_NOTIFY_ASK) {
                // The table does not store the choice. It asks its own parent and copies the
                // answer to the address the tile supplied.
                const uint32_t chosen = BkCipherAskChosen(self, BK_CIPHER_TABLE_NOTIFY_ASK);
                if (notify.lparam) *(uint32_t*)notify.lparam = chosen;
            } else if (notify.notifyId == BK_CIPHER_TILE_NOTIFY_DRAGGED) {
                FrameNotify(self, BK_CIPHER_TABLE_NOTIFY_DRAGGED, 0, 0);
            }
            return;
        }
        if (notify.childCode != BK_CIPHER_TABLE_CHILD_LIST || notify.notifyId != CTL_FRAMELIST_NOTIFY_ITEM || !notify.wparam)
            return;
        // The list wraps the entry's own notification in wparam. Fill adds entries with the page
        // number as their child code, so entry.childCode is the page that is passed up.
        const FrameNotifyRecord& entry = *(const FrameNotifyRecord*)notify.wparam;
        if (entry.notifyId == BK_TOC_NOTIFY_INSERT || entry.notifyId == BK_TOC_NOTIFY_GOTO)
            FrameNotify(self, entry.notifyId, entry.childCode, 0);
    }
    bool AnswerMsg(const FrameMsgHdr* hdr, uintptr_t msg, void*, int32_t* answer) {
        *answer = 0;
        if (hdr->msgId != BK_CIPHER_TABLE_MSG_FILL) return false;
        if (msg) Fill(*(const BkTocRange*)msg);
        return true;
    }

private:
    uint32_t Child(uint32_t code) const { return FrameGetChild(frameId, code); }
    void Fill(const BkTocRange& range);
};

// Rebuilds the list, the tile and the texts for the current choice. With an item chosen, a page is
// listed if one of the carried items of its kind is that item. If nothing is chosen the item
// search finds no match, so the list stays empty and the tile shows the first page of the range.
// An answer of 0 lists the whole range.
void BkCipherTable::Fill(const BkTocRange& range) {
    const uint32_t self = frameId;
    const uint32_t view = Child(BK_CIPHER_TABLE_CHILD_LIST);
    const uint32_t list = view ? CtlViewGetPage(view) : 0;
    if (list) FrameSendMsg(list, CTL_FRAMELIST_MSG_CLEAR, 0, nullptr);
    const uint32_t chosen = BkCipherAskChosen(self, BK_CIPHER_TABLE_NOTIFY_ASK);
    // Asking runs the parents' code, so the table checks that it still exists before it goes on.
    if (!FrameIsValid(self)) return;
    if (range.first >= range.end) ASSERT_TEXT("tocDef.pageRange.min < tocDef.pageRange.max");
    const BkContext* context = BkContextGet();
    const BkCalls& calls = BkCallsGet();
    // Used when no page matches. If several match, the loop leaves the last of them here, and the
    // tile shows that one.
    uint32_t tilePage = range.first;
    // The range is inclusive here, cut at the book's end.
    for (uint32_t page = range.first; page <= range.end && page < context->bookDef.pageCount; ++page) {
        // Pages count from 1 here and records from 0, so page 3 reads pages[2]. For this reason
        // the range must not start at 0.
        const uint32_t kind = context->record.pages[page - 1].itemKind;
        bool holdsChosen = false;
        // A page without an item kind cannot be filled by an item. For the others the search
        // continues from the item found last until it returns 0; the limit of 256 ends the walk
        // even if the search keeps finding items.
        if (kind != BK_PAGE_KIND_NONE)
            for (uint32_t item = calls.findItemOfKind(kind, 0), n = 0; item && n < 256; item = calls.findItemOfKind(kind, item), ++n)
                holdsChosen = holdsChosen || item == chosen;
        if (!holdsChosen && chosen != 0) continue;
        uint32_t entry = 0;
        // The page number serves as the entry's child code, from which OnNotify reads it back.
        const CtlFrameListItemDesc desc = {0, page, BkTocEntryProc, 0};
        if (list) FrameSendMsg(list, CTL_FRAMELIST_MSG_ADD_ITEM, (uintptr_t)&desc, &entry);
        if (entry) FrameSendMsg(entry, BK_TOC_ENTRY_MSG_PAGE, page, nullptr);
        tilePage = page;
    }
    FrameSendMsg(Child(BK_CIPHER_TABLE_CHILD_TILE), BK_CIPHER_TILE_MSG_PAGE, tilePage, nullptr);
    const uint32_t caption = Child(BK_CIPHER_TABLE_CHILD_CAPTION);
    const bool nothingChosen = chosen == BK_CIPHER_NONE;
    const wchar* captionText = nullptr;
    // The check is needed because tilePage is still range.first when the book is too short for the
    // loop to run.
    if (!nothingChosen && tilePage < context->bookDef.pageCount && tilePage != BK_PAGE_INDEX_TOC) {
        BkPageInfo info = {};
        BkUtilGetPage(tilePage, &info);
        captionText = info.caption;
    }
    CtlTextMlSetText(caption, nothingChosen ? TextGet(BK_CIPHER_TEXT_CHOOSE) : captionText ? captionText : u"");
    // The hint belongs to the state with a chosen item. OnLayout leaves out a hidden hint, hence
    // the new layout at the end.
    FrameShow(Child(BK_CIPHER_TABLE_CHILD_HINT), !nothingChosen);
    FrameSendMsg(self, BK_BACK_MSG_KIND, range.kind, nullptr);
    const wchar* name = BkUtilGetBookName();
    CtlTextSetText(Child(BK_CIPHER_TABLE_CHILD_NAME), name ? name : TextGet(BK_TEXT_TOC_TITLE));
    FrameInvalidateLayout(self);
}

// Works through one shrinking rectangle, so the order of the calls is the order on the panel. Half
// a text line separates the parts, and the list is placed last.
void BkCipherTable::OnLayout(uintptr_t record) {
    const FrameMsgLayout& layout = *(const FrameMsgLayout*)record;
    MathRect m = {0, 0, layout.width, layout.height};
    const float half = FrameGetTextHeight(frameId) / 2;
    FrameMarginsPlace(Child(BK_CIPHER_TABLE_CHILD_NAME), 304, &m, nullptr);
    FrameMarginsPlace(Child(BK_CIPHER_TABLE_CHILD_DIVIDER), 304, &m, nullptr);
    FrameMarginsShrink(half, FRAME_MARGINS_BOTTOM, &m);
    FrameMarginsPlace(Child(BK_CIPHER_TABLE_CHILD_TILE), 274, &m, nullptr);
    FrameMarginsShrink(half, FRAME_MARGINS_BOTTOM, &m);
    FrameMarginsShrink(32, FRAME_MARGINS_TOP, &m);
    FrameMarginsShrink(20, FRAME_MARGINS_LEFT, &m);
    FrameMarginsShrink(10, FRAME_MARGINS_RIGHT, &m);
    FrameMarginsPlace(Child(BK_CIPHER_TABLE_CHILD_CAPTION), 304, &m, nullptr);
    FrameMarginsShrink(half, FRAME_MARGINS_BOTTOM, &m);
    if (FrameIsVisible(Child(BK_CIPHER_TABLE_CHILD_HINT))) {
        FrameMarginsPlace(Child(BK_CIPHER_TABLE_CHILD_HINT), 276, &m, nullptr);
        FrameMarginsShrink(half, FRAME_MARGINS_BOTTOM, &m);
    }
    FrameMarginsPlace(Child(BK_CIPHER_TABLE_CHILD_LIST), 48, &m, nullptr);
}

// ---- Cipher book

class BkCipherBook : public UiCtlHandler {
public:
    void OnCreate(uintptr_t) override;
    // Without a record the step is 0 seconds, which leaves the spring where it is but still lets
    // Step test whether the panel may open.
    void OnTimeStep(uintptr_t record) override { Step(record ? ((const FrameMsgTimeStep*)record)->smoothed : 0); }
    void OnLayout(uintptr_t record) override {
        const FrameMsgLayout& layout = *(const FrameMsgLayout*)record;
        // Stored before Place runs, because Place computes the strip, the panel and the close
        // button from m_size.
        m_size = {layout.width, layout.height};
        MathRect m = {0, 0, layout.width, layout.height};
        FrameMarginsParams params = {FRAME_MARGINS_INPUT_WIDTH, layout.width / 2, 0, {}, {}};
        FrameMarginsPlace(Child(BK_CIPHER_CHILD_MODEL), 196, &m, &params);
        Place();
    }
    void OnMeasure(uintptr_t record) override {
        if (const FrameMsgMeasure* measure = (const FrameMsgMeasure*)record; measure && measure->result)
            *measure->result = {512, 490};
    }
    void OnNotify(uintptr_t record) override;
    int32_t Drop(unsigned msgId, const FrameMsgDrag& drag);
    bool AnswerMsg(const FrameMsgHdr* hdr, uintptr_t msg, void* result, int32_t* answer);

    BkCipherState m_state;

private:
    uint32_t Child(uint32_t code) const { return FrameGetChild(frameId, code); }
    uint32_t Table() const { return FrameGetChild(Child(BK_CIPHER_CHILD_TABLE), 0); }
    // The message goes to the page holder, while BkCipherTable inside it is what answers. The
    // range is a local, so it is valid for the duration of the send alone.
    void ToTable() {
        const BkTocRange range = {BK_CIPHER_RANGE_FIRST, BK_CIPHER_RANGE_LAST, BK_CIPHER_RANGE_KIND};
        FrameSendMsg(Child(BK_CIPHER_CHILD_TABLE), BK_CIPHER_TABLE_MSG_FILL, (uintptr_t)&range, nullptr);
    }
    void ToPage(uint32_t page) { FrameSendMsg(Child(BK_CIPHER_CHILD_PAGE), BK_CIPHER_PAGE_MSG_SHOW, page, nullptr); }
    // Starts rolling up. The position is left for Step to bring down, and both holders stop taking
    // input so that no second request is made before Step opens the panel again.
    void Swap() {
        BkCallsGet().playSequence(Child(BK_CIPHER_CHILD_MODEL), BK_CIPHER_SEQUENCE, BK_CIPHER_SEQUENCE_FLAGS);
        m_state.target = 0;
        m_state.open = 0;
        FrameSendMsg(Child(BK_CIPHER_CHILD_PAGE), BK_CIPHER_PAGE_MSG_ENABLE, 0, nullptr);
        FrameEnable(Child(BK_CIPHER_CHILD_TABLE), 0);
    }
    // Brings the content in line with the item's page mask. An empty mask means the table and
    // clears pageShown. A mask with pageShown at 0, as after a take-out that the item does not
    // show yet, also fills the table and leaves the waiting to Step.
    void Changed() {
        const uint32_t mask = BkContextGet()->bookDef.pageMask;
        // Why: the item may now name a book of fewer pages.
        if (m_state.pageShown >= BkContextGet()->bookDef.pageCount) m_state.pageShown = 0;
        if (mask && m_state.pageShown) {
            ToPage(m_state.pageShown);
            return;
        }
        if (!mask) m_state.pageShown = 0;
        ToTable();
    }
    void Step(float seconds);
    void Place();

    MathVec2 m_size = {512, 490};
};

void BkCipherBook::OnCreate(uintptr_t) {
    BkArtLoad(BK_ART_SET_CIPHER);
    const uint32_t model = FrameCreate(frameId, 0x140 | FRAME_STYLE_3D, BK_CIPHER_CHILD_MODEL, Ctl3dModelProc, 0, nullptr);
    FrameSetDepthLayer(model, 3);
    Ctl3dModelSetEye(model, {0, 39.5f, 0});
    const uint8_t white[3] = {255, 255, 255};
    Ctl3dModelSetLight(model, {1, -1, -1}, white, 0.75f, white, 0.1f);
    BkCallsGet().setModel(model, BK_CIPHER_MODEL_FILE);
    const uint32_t strip = FrameCreate(frameId, 0, BK_CIPHER_CHILD_STRIP, CtlImgProc, 0, nullptr);
    FrameSetDepthLayer(strip, 1);
    if (BkArtIsLoaded(BK_ART_CIPHER_STRIP)) {
        HGrMaterial material = BkArtGetMaterial(BK_ART_CIPHER_STRIP);
        CtlImgSetImage(strip, material, {128, 450}, {1, 450.0f / 512}, {0, 0});
        HandleClose(material);
    }
    FrameSetDepthLayer(FrameCreate(frameId, BK_BUTTON_STYLE_CLOSE, BK_CIPHER_CHILD_CLOSE, BkButtonProc, 0, nullptr), 2);
    for (uint32_t code : {BK_CIPHER_CHILD_TABLE, BK_CIPHER_CHILD_PAGE}) {
        const uint32_t holder = FrameCreate(frameId, 0, code, BkPageHolderProc, 0, nullptr);
        // The two holders differ in nothing but the content procedure they are given here.
        const BkHolderContent content = {0, code == BK_CIPHER_CHILD_TABLE ? BkTocCipherProc : BkCipherPageProc, 0};
        FrameSendMsg(holder, BK_HOLDER_MSG_CONTENT, (uintptr_t)&content, nullptr);
        FrameSetDepthLayer(holder, 0);
        // Both start hidden; BK_MSG_OPEN shows the one that fits the item's page mask.
        FrameShow(holder, 0);
    }
    // Step runs from this message, and without it the panel would neither move nor open again.
    FrameSubscribeMsg(frameId, FRAME_MSG_TIME_STEP);
    FrameSubscribeMsg(frameId, UI_MSG_BK_ITEM_TAKEN);
    FrameSetMouseMask(frameId, 0x100, 0);
    FrameFadeOpacity(frameId, 0, 1, 0.5f, 4);
}

// Moves the spring, then opens a rolled-up panel if the item's data permits, then places the
// frames. Rolling up from 1 at rest takes about 1.9 seconds to fall below 0.1 when the steps are
// small.
void BkCipherBook::Step(float dt) {
    BkCipherState& s = m_state;
    if (s.position != s.target) {
        // The page turner's damped spring, without its snap.
        const float w = 2 / BK_CIPHER_SMOOTH;
        const float x = w * dt;
        // The polynomial approximates exp(x), so k shrinks smoothly toward 0 for a long step and
        // the motion does not blow up. From 0 to target 1 at rest with dt 0.1: x is 0.2, k about
        // 0.819, d is -1 and t is -0.2, giving position 0.017 and velocity 0.33.
        const float k = 1 / (1 + x + x * x / 2 + x * x * x / 6);
        const float d = s.position - s.target;
        const float t = dt * (s.velocity + w * d);
        s.position = s.target + k * (d + t);
        s.velocity = k * (s.velocity - w * t);
    }
    const BkContext* context = BkContextFind();
    // Compares whether a page is expected with whether the item holds one. After a request to
    // insert page 4, pageShown is 4 while the mask is still 0, so the panel stays closed until the
    // mask changes. Which page the mask names is not compared.
    const bool agrees = context && (s.pageShown != 0) == (context->bookDef.pageMask != 0);
    if (!s.open && s.position < BK_CIPHER_REOPEN && agrees) {
        s.target = 1;
        s.position = BK_CIPHER_REOPEN;
        s.open = 1;
        const bool table = context->bookDef.pageMask == 0;
        // The holders change places at this point, while the panel is almost rolled up. At a width
        // of 512 and position 0.1 about 51 of its 384 units show.
        FrameShow(Child(BK_CIPHER_CHILD_TABLE), table);
        FrameShow(Child(BK_CIPHER_CHILD_PAGE), !table);
        FrameSendMsg(Child(BK_CIPHER_CHILD_PAGE), BK_CIPHER_PAGE_MSG_ENABLE, 1, nullptr);
        FrameEnable(Child(BK_CIPHER_CHILD_TABLE), 1);
    }
    Place();
}

// Applies the geometry to whichever holder is visible, so visibility must be settled before the
// call. The strip and the panel keep 20 units free above and below.
void BkCipherBook::Place() {
    const BkCipherGeometry g = BkCipherGetGeometry(m_state.position, m_size.x, m_size.y);
    const uint32_t strip = Child(BK_CIPHER_CHILD_STRIP);
    FrameSetRect(strip, {m_size.x / 4, 20}, {g.stripWidth, m_size.y - 40});
    FrameSetContentOffset(strip, {g.stripOffset, 0});
    FrameShow(strip, g.stripShown);
    uint32_t panel = Child(BK_CIPHER_CHILD_TABLE);
    if (!FrameIsVisible(panel)) panel = Child(BK_CIPHER_CHILD_PAGE);
    FrameSetRect(panel, {g.panelX, 20}, {g.panelWidth, m_size.y - 40});
    FrameSetContentOffset(panel, {g.panelOffset, 0});
    // The close button's place is from the top; it is 36 high.
    FrameMove(Child(BK_CIPHER_CHILD_CLOSE), {g.panelX + g.panelWidth - 139, m_size.y - 400 - 36});
}

// Handles what the two panels and the close button report. A page change follows a fixed order:
// roll up, notify the parent, check that this frame survived, then store the new state and refill.
void BkCipherBook::OnNotify(uintptr_t record) {
    const FrameNotifyRecord& notify = *(const FrameNotifyRecord*)record;
    const uint32_t self = frameId;
    switch (notify.childCode) {
    case BK_CIPHER_CHILD_CLOSE:
        if (notify.notifyId == BK_BUTTON_NOTIFY_CLICK) FrameNotify(self, BK_NOTIFY_CLOSE, 0, 0);
        return;
    case BK_CIPHER_CHILD_TABLE:
        switch (notify.notifyId) {
        case BK_TOC_NOTIFY_INSERT:
        case BK_TOC_NOTIFY_GOTO: {
            // The table passes the page number in wparam, and both of its notifications reach the
            // parent as BK_NOTIFY_INSERT.
            const uint32_t page = (uint32_t)notify.wparam;
            Swap();
            FrameNotify(self, BK_NOTIFY_INSERT, page, 0);
            if (!FrameIsValid(self)) return;
            m_state.pageShown = page;
            // The new content is filled in right away, but its holder becomes visible when Step
            // opens the panel.
            if (page) ToPage(page);
            else ToTable();
            return;
        }
        case BK_CIPHER_TABLE_NOTIFY_ASK:
            // The end of the chain that starts in BkCipherAskChosen; the value is written straight
            // to the asker's variable.
            if (notify.lparam) *(uint32_t*)notify.lparam = m_state.chosen;
            return;
        case BK_CIPHER_TABLE_NOTIFY_DRAGGED: m_state.chosen = BK_CIPHER_NONE; return;
        default: return;
        }
    case BK_CIPHER_CHILD_PAGE:
        // Page 0 stands for no page shown, so there is nothing to take out.
        if (notify.notifyId != BK_CIPHER_PAGE_NOTIFY_TAKE_OUT || !m_state.pageShown ||
            m_state.pageShown >= BkContextGet()->bookDef.pageCount)
            return;
        Swap();
        // pageShown is sent before it is cleared below, since the parent needs the number of the
        // page to remove.
        FrameNotify(self, BK_NOTIFY_TAKE_OUT, m_state.pageShown, 0);
        if (!FrameIsValid(self)) return;
        m_state.chosen = BK_CIPHER_NONE;
        m_state.pageShown = 0;
        ToTable();
        return;
    default: return;
    }
}

// Answers both the question during a drag and the drop itself. A drag of another kind or without
// data gives item 0 and page -1, which both paths refuse.
int32_t BkCipherBook::Drop(unsigned msgId, const FrameMsgDrag& drag) {
    const uint32_t item = drag.value == BK_DRAG_ITEM && drag.data ? ((const GmDragSource*)drag.data)->value : 0;
    const int32_t page = item ? BkUtilPageOfItem(item) : -1;
    if (msgId == FRAME_MSG_DRAG_QUERY) {
        // The query accepts when no page is inserted, the item is not already chosen, and it
        // belongs to a page above 0 that the book lacks.
        const bool accept = item && BkContextGet()->bookDef.pageMask == 0 && item != m_state.chosen && page > 0 &&
                            !BkUtilPagePresent((uint32_t)page);
        if (drag.acceptWord) *drag.acceptWord = accept ? BK_DROP_ACCEPT : 0;
        return accept ? BK_DROP_ACCEPT : 0;
    }
    if (!item || item == m_state.chosen || page <= 0) return 0;
    if (drag.acceptWord) *drag.acceptWord = BK_DROP_ACCEPT;
    // The drop only chooses the item. The refilled table then offers its page, and the insertion
    // waits for a click on the entry.
    m_state.chosen = item;
    ToTable();
    return BK_DROP_ACCEPT;
}

bool BkCipherBook::AnswerMsg(const FrameMsgHdr* hdr, uintptr_t msg, void* result, int32_t* answer) {
    *answer = 0;
    switch (hdr->msgId) {
    case BK_MSG_OPEN: {
        const uint32_t mask = BkContextGet()->bookDef.pageMask;
        // Gives the number of the highest set bit, counted from 1, so bit 3 means page 4: for mask
        // 8 there are 28 leading zeros and 32 - 28 is 4. An empty mask gives 0, the table.
        m_state.pageShown = mask ? (uint32_t)(32 - std::countl_zero(mask)) : 0;
        FrameShow(Child(BK_CIPHER_CHILD_PAGE), mask != 0);
        FrameShow(Child(BK_CIPHER_CHILD_TABLE), mask == 0);
        // Comes after the two FrameShow calls because Place picks the visible holder.
        Place();
        Changed();
        return true;
    }
    case BK_MSG_CHANGED: Changed(); return true;
    case BK_MSG_ITEMS: ToTable(); return true;
    case UI_MSG_BK_ITEM_TAKEN:
        // The message carries at least two 32-bit words, and the second is the item. If it is the
        // chosen one, the choice is dropped and the table refilled, so no page is offered for an
        // item that is gone.
        if (msg && ((const uint32_t*)msg)[1] == m_state.chosen) {
            m_state.chosen = BK_CIPHER_NONE;
            ToTable();
        }
        return true;
    case BK_CIPHER_MSG_STATE:
        // The pointer leads into this instance, so it is good for as long as the frame lives.
        if (result) *(const BkCipherState**)result = &m_state;
        return true;
    default: return false;
    }
}

} // namespace

// Splits the position into two phases. Up to 0.75 the panel widens at a fixed left edge; from
// there to 1 the strip grows and pushes the full panel right. For width 512, position 0.375 gives
// a panel 192 wide at 127.5 with offset -192. Position 0.875 gives a strip 64 wide with offset -16
// and a panel 384 wide at 191.5.
BkCipherGeometry BkCipherGetGeometry(float position, float width, float height) {
    (void)height;
    BkCipherGeometry g = {};
    const float u = std::max((position - BK_CIPHER_UNROLLED) * 4, 0.0f);
    g.stripWidth = u * width / 4;
    g.stripOffset = -(width / 4) * (1 - position);
    // The strip appears from position 0.775 on, so a sliver narrower than a tenth of its full
    // width is not drawn.
    g.stripShown = u >= 0.1f;
    const float b = position > BK_CIPHER_UNROLLED ? 1 : position * 1.3333334f;
    g.panelX = width / 4 + g.stripWidth - 0.5f;
    g.panelWidth = b * 0.75f * width;
    // While the panel is partly open the offset is minus its hidden width, and it reaches 0 at
    // full width.
    g.panelOffset = -(1 - b) * 0.75f * width;
    return g;
}

// Null for an invalid frame or one of another class. The class is checked first, so the state
// message goes to cipher books alone.
const BkCipherState* BkCipherGetState(uint32_t frameId) {
    const BkCipherState* state = nullptr;
    if (FrameIsValid(frameId) && FrameHasClass(frameId, BkCipherBookProc))
        FrameSendMsg(frameId, BK_CIPHER_MSG_STATE, 0, &state);
    return state;
}

// Queries and drops go straight to Drop because its result must be returned to the sender. The
// test of hdr->param keeps a message that arrives without an instance away from Get.
int32_t BkCipherBookProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    if ((hdr->msgId == FRAME_MSG_DRAG_QUERY || hdr->msgId == FRAME_MSG_DROP) && msg && hdr->param && *hdr->param)
        return UiCtlInstance<BkCipherBook>::Get(hdr)->Drop(hdr->msgId, *(const FrameMsgDrag*)msg);
    return UiCtlInstance<BkCipherBook>::Proc(hdr, msg, result);
}

int32_t BkCipherPageProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return UiCtlInstance<BkCipherPage>::Proc(hdr, msg, result);
}

int32_t BkTocCipherProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return UiCtlInstance<BkCipherTable>::Proc(hdr, msg, result);
}

int32_t BkCipherTileProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    // Drag messages need the message id and the drag record together, so they bypass the handler's
    // usual dispatch. The instance is checked before it is used.
    if ((hdr->msgId == FRAME_MSG_DRAG_MOVE || hdr->msgId == FRAME_MSG_DRAG_END) && msg && hdr->param && *hdr->param) {
        UiCtlInstance<BkCipherTile>::Get(hdr)->Drag(hdr->msgId, *(const FrameMsgDrag*)msg);
        return 0;
    }
    return UiCtlInstance<BkCipherTile>::Proc(hdr, msg, result);
}
