// BkToc.cpp: the large and small book buttons and the table-of-contents halves with their entries.
#include "Vq/Ui/Game/Book/BkToc.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Handle.h"
#include "Engine/Controls/CtlBtn.h"
#include "Engine/Controls/CtlFrameList.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Controls/CtlTextBtn.h"
#include "Engine/Controls/CtlView.h"
#include "Engine/Text/Text.h"
#include "Vq/Ui/Game/Book/Bk.h"
#include "Vq/Ui/Game/Book/BkArt.h"
#include "Vq/Ui/Game/Book/BkPage.h"
#include "Vq/Ui/Game/GmStartMenuParts.h"
#include "Vq/Ui/UiArt.h"
#include "Vq/Ui/UiCtlHandler.h"

#include <algorithm>

namespace {

constexpr uint32_t BK_IMAGE_FORMAT = 2, BK_IMAGE_OPERATION = 7, BK_IMAGE_FLAGS = 18;
// Indexes run 0 to 2, the values BkButtonImage returns: 0 at rest, 1 under the mouse, 2 pushed or
// disabled.
constexpr unsigned BK_BUTTON_IMAGES = 3;
constexpr float BK_BUTTON_WIDTH = 64, BK_BUTTON_HEIGHT = 36, BK_SMALL_SIDE = 22;
constexpr uint32_t BK_TEXT_LEADER = 8;
constexpr const wchar* BK_LEADER = u" . . . . . . . . . . . . . . . . . . . . . . . . . . . . . . . .";
constexpr uint32_t BK_ENTRY_TITLE_COLOUR = 0xFF054B50, BK_ENTRY_TITLE_HOVER = 0xFF09828B;
constexpr uint32_t BK_MOUSE_ENABLED = 17;

// Shared by every button of a class: the class register message creates them and the unregister
// message closes them. BkAddImage draws nothing while a list is null.
HFrameImageList s_imgListClose, s_imgListToc, s_imgList;

// Asks the button control for its state. The local starts at 0, so a frame that leaves the message
// unanswered counts as not pushed.
bool BkIsPushed(uint32_t frameId) {
    uint32_t pushed = 0;
    FrameSendMsg(frameId, CTL_BTN_MSG_IS_PUSHED, 0, &pushed);
    return pushed != 0;
}

// Puts one image of the list into the frame's content. The model handle that comes back is not
// needed afterwards, so it is closed at once; keeping it open would leak one handle per redraw.
void BkAddImage(uint32_t frameId, const MathRect& rect, HFrameImageList list, unsigned index) {
    if (!list) return;
    HGrModel model = nullptr;
    FrameContentAddImage(frameId, rect, list, index, 0, &model);
    HandleCloseIfValid(model);
}

// ---- Large button

class BkButton : public UiCtlHandler {
public:
    static void ClassCreate(FrameClassCreate* record) { record->baseProc = CtlBtnProc; }
    // A non-null record means the mouse came in, null that it left. The picture is chosen in Draw,
    // so the change shows only once the content is invalidated.
    void OnMouseHover(uintptr_t record) override {
        m_hover = record != 0;
        FrameContentInvalidate(frameId);
    }
    void OnEnable(uintptr_t) override { FrameContentInvalidate(frameId); }
    void Draw(const FrameMsgHdr* hdr, const FrameMsgContent& content) {
        if (!(content.layerMask & 1)) return;
        // One class serves both large buttons; the style bit picks the art at each draw.
        const HFrameImageList list = (hdr->styles & BK_BUTTON_STYLE_CLOSE) ? s_imgListClose : s_imgListToc;
        BkAddImage(frameId, content.client, list, BkButtonImage(FrameIsEnabled(frameId), BkIsPushed(frameId), m_hover));
    }

private:
    bool m_hover = false;
};

// ---- Small button

class BkSmallButton : public UiCtlHandler {
public:
    static void ClassCreate(FrameClassCreate* record) { record->baseProc = CtlBtnProc; }
    void OnMouseHover(uintptr_t record) override {
        m_hover = record != 0;
        FrameContentInvalidate(frameId);
    }
    void OnEnable(uintptr_t) override { FrameContentInvalidate(frameId); }
    // Both messages store a plain number in one of two fields, so they share the compare and
    // redraw below. Any other message returns false and is left to the handler.
    bool AnswerMsg(const FrameMsgHdr* hdr, uintptr_t msg, void*, int32_t* answer) {
        *answer = 0;
        uint32_t* field = hdr->msgId == BK_SMALL_BUTTON_MSG_STATE ? &m_state
                          : hdr->msgId == BK_SMALL_BUTTON_MSG_ROW ? &m_row
                                                                  : nullptr;
        if (!field) return false;
        // Sending the same value again costs no redraw, which matters when a contents half is
        // refilled with unchanged entries.
        if (*field != (uint32_t)msg) {
            *field = (uint32_t)msg;
            FrameContentInvalidate(frameId);
        }
        return true;
    }
    void Draw(const FrameMsgContent& content) {
        if (!(content.layerMask & 1)) return;
        const unsigned index = BkSmallButtonImage(m_state, m_row, FrameIsEnabled(frameId), BkIsPushed(frameId), m_hover);
        // BkSmallButtonImage returns BK_SMALL_IMAGES when row and state name no image; the button
        // then stays blank.
        if (index >= BK_SMALL_IMAGES) return;
        const MathRect& c = content.client;
        // The art is larger than the button and spills over its edges: a 22 x 22 client grows by 5
        // + 6 across and 6 + 5 down, giving 33 x 33.
        BkAddImage(frameId, {c.x0 - 5, c.y0 - 6, c.x1 + 6, c.y1 + 5}, s_imgList, index);
    }

private:
    uint32_t m_state = BK_SMALL_STATE_AUTO;
    uint32_t m_row = BK_SMALL_ROW_NONE;
    bool m_hover = false;
};

// ---- Table-of-contents entry

class BkTocEntry : public UiCtlHandler {
public:
    void OnCreate(uintptr_t) override {
        const uint32_t title = FrameCreate(frameId, 0x300, BK_ENTRY_CHILD_TITLE, CtlTextBtnProc, 0, nullptr);
        // The colour messages take the address of the colour, not its value; the constants have
        // static storage, so the pointer is good for any lifetime.
        FrameSendMsg(title, CTLTEXTBTN_MSG_SET_COLOR, (uintptr_t)&BK_ENTRY_TITLE_COLOUR, nullptr);
        FrameSendMsg(title, CTLTEXTBTN_MSG_SET_HOVER_COLOR, (uintptr_t)&BK_ENTRY_TITLE_HOVER, nullptr);
        CtlTextSetText(FrameCreate(frameId, 0x80000, BK_ENTRY_CHILD_LEADER, BkSmallTextProc, 0, nullptr),
                       TextFormat(BK_TEXT_LEADER, TEXT_PARAM_STR1, BK_LEADER));
        FrameCreate(frameId, 0x300, BK_ENTRY_CHILD_NUMBER, BkSmallTextProc, 0, nullptr);
        FrameCreate(frameId, 0x40300, BK_ENTRY_CHILD_BUTTON, BkSmallButtonProc, 0, nullptr);
        // The row itself gets the same mask Show gives a disabled button. The clicks OnNotify
        // handles come from the title and button children.
        FrameSetMouseMask(frameId, 0, 0xFFFFFFFF);
    }
    void OnGetInsets(void* result) override {
        if (result) *(MathRect*)result = {0, 4, 0, 4};
    }
    // Places the children in turn, with m holding the space still free. The order matters: button
    // and number take their room first, the title gets what they leave, and the leader fills the
    // remainder. Moving the leader forward would break its width test.
    void OnLayout(uintptr_t record) override {
        const FrameMsgLayout& layout = *(const FrameMsgLayout*)record;
        MathRect m = {0, 0, layout.width, layout.height};
        const float line = FrameGetTextHeight(frameId);
        FrameMarginsPlace(Child(BK_ENTRY_CHILD_BUTTON), 134, &m, nullptr);
        FrameMarginsShrink(2, FRAME_MARGINS_LEFT, &m);
        const uint32_t number = Child(BK_ENTRY_CHILD_NUMBER);
        if (FrameIsVisible(number)) {
            MathVec2 size = {};
            FrameMeasure(&size, number, {m.x1 - m.x0, m.y1 - m.y0});
            // The number is measured first and given 4 units more than its text needs, so the
            // title cannot claim its width.
            FrameMarginsParams params = {FRAME_MARGINS_INPUT_WIDTH | FRAME_MARGINS_INPUT_HEIGHT, size.x + 4, size.y, {}, {}};
            FrameMarginsPlace(number, 138, &m, &params);
            FrameMarginsShrink(line / 2, FRAME_MARGINS_RIGHT, &m);
        }
        const uint32_t title = Child(BK_ENTRY_CHILD_TITLE);
        if (FrameIsVisible(title)) {
            // The title may shrink to 16 wide and wrap to at most two lines of height.
            FrameMarginsParams params = {FRAME_MARGINS_INPUT_MIN_WIDTH | FRAME_MARGINS_INPUT_MAX_HEIGHT, 16, 2 * line, {}, {}};
            FrameMarginsPlace(title, 134, &m, &params);
        }
        const uint32_t leader = Child(BK_ENTRY_CHILD_LEADER);
        // Dots appear only when more than two line heights of width are left: with a line of 14,
        // 28 free units hide them and 29 show them. Visibility is decided anew at every layout.
        const bool leaderShown = m.x1 - m.x0 > 2 * line;
        FrameShow(leader, leaderShown);
        if (leaderShown) {
            FrameMarginsShrink(line / 2, FRAME_MARGINS_LEFT, &m);
            FrameMarginsPlace(leader, 34, &m, nullptr);
        }
    }
    void OnMeasure(uintptr_t record) override {
        const FrameMsgMeasure& measure = *(const FrameMsgMeasure*)record;
        // Takes the offered width. The height is the button's side or the text height, whichever
        // is greater: text of 14 gives 22, text of 30 gives 30.
        if (measure.result) *measure.result = {measure.width, std::max(BK_SMALL_SIDE, FrameGetTextHeight(frameId))};
    }
    void OnNotify(uintptr_t record) override {
        const FrameNotifyRecord& notify = *(const FrameNotifyRecord*)record;
        // Until the entry has been given a page there is no index to report, so clicks are
        // dropped.
        if (m_page < 0) return;
        if (notify.childCode == BK_ENTRY_CHILD_BUTTON && notify.notifyId == CTL_BTN_NOTIFY_CLICKED)
            FrameNotify(frameId, BK_TOC_NOTIFY_INSERT, (uintptr_t)m_page, 0);
        else if (notify.childCode == BK_ENTRY_CHILD_TITLE && notify.notifyId == CTLTEXTBTN_NOTIFY_CLICK)
            FrameNotify(frameId, BK_TOC_NOTIFY_GOTO, (uintptr_t)m_page, 0);
    }
    bool AnswerMsg(const FrameMsgHdr* hdr, uintptr_t msg, void*, int32_t* answer) {
        *answer = 0;
        if (hdr->msgId != BK_TOC_ENTRY_MSG_PAGE) return false;
        Show((uint32_t)msg);
        return true;
    }

private:
    uint32_t Child(uint32_t code) const { return FrameGetChild(frameId, code); }
    void Show(uint32_t pageIndex);

    // -1 until BK_TOC_ENTRY_MSG_PAGE arrives.
    int32_t m_page = -1;
};

// Sets the entry up for one page. A present page shows a fixed mark, a missing page whose item is
// carried gets a live insert button, and any other page gets a disabled button with no row. Only
// the insert case enables the button.
void BkTocEntry::Show(uint32_t pageIndex) {
    m_page = (int32_t)pageIndex;
    BkPageInfo page = {};
    BkUtilGetPage(pageIndex, &page);
    const bool cipher = BkContextGet()->bookDef.bookType == 1;
    uint32_t row = BK_SMALL_ROW_NONE, state = BK_SMALL_STATE_AUTO;
    bool enabled = false;
    if (page.present) {
        row = BK_SMALL_ROW_PRESENT;
        // Pinned to 0 because the button is disabled below: in the automatic state
        // BkSmallButtonImage would pick image 2 of the row for it.
        state = 0;
    } else if (page.carriedItem) {
        row = cipher ? BK_SMALL_ROW_CIPHER_INSERT : BK_SMALL_ROW_INSERT;
        enabled = true;
    }
    const uint32_t button = Child(BK_ENTRY_CHILD_BUTTON);
    FrameSendMsg(button, BK_SMALL_BUTTON_MSG_ROW, row, nullptr);
    FrameSendMsg(button, BK_SMALL_BUTTON_MSG_STATE, state, nullptr);
    FrameEnable(button, enabled);
    // The mouse mask follows the enabled flag both ways, since an entry can be shown again with
    // another page.
    FrameSetMouseMask(button, enabled ? BK_MOUSE_ENABLED : 0, enabled ? 0 : 0xFFFFFFFF);
    const uint32_t number = Child(BK_ENTRY_CHILD_NUMBER);
    if (cipher) {
        FrameShow(number, 0);
        FrameShow(Child(BK_ENTRY_CHILD_LEADER), 0);
    } else {
        CtlTextSetText(number, TextFormat(BK_TEXT_PAGE_NUMBER, TEXT_PARAM_NUM1, pageIndex));
    }
    const uint32_t title = Child(BK_ENTRY_CHILD_TITLE);
    // The message takes the address of the pointer. Without a title the old text stays in the
    // control, but the next line hides it.
    if (const wchar* text = BkUtilGetPageTitle(page)) FrameSendMsg(title, CTLTEXTBTN_MSG_SET_TEXT, (uintptr_t)&text, nullptr);
    FrameShow(title, BkUtilGetPageTitle(page) != nullptr);
    // Title and number may have changed size or visibility, and OnLayout shares out the row by
    // both.
    FrameInvalidateLayout(frameId);
}

// ---- Table-of-contents half

class BkToc : public UiCtlHandler {
public:
    // The paper comes from the page background class; Fill sets its kind by sending
    // BK_BACK_MSG_KIND to this same frame.
    static void ClassCreate(FrameClassCreate* record) { record->baseProc = BkPageBackProc; }
    void OnCreate(uintptr_t) override {
        CtlTextSetText(FrameCreate(frameId, 0x100, BK_TOC_CHILD_NAME, BkNumberProc, 0, nullptr), TextGet(BK_TEXT_TOC_TITLE));
        FrameCreate(frameId, 0x1100, BK_TOC_CHILD_DIVIDER, UiCtlDividerProc, 0, nullptr);
        // The view's page is a frame list, which BkTocGetList later fetches and Fill loads with
        // entries.
        const CtlViewPageDesc desc = {0, CtlFrameListProc, 0};
        const uint32_t view = FrameCreate(frameId, 0x20100, BK_TOC_CHILD_LIST, BkViewProc, (uintptr_t)&desc, nullptr);
        FrameSetMouseMask(view, 0, 0xFFFFFFFF);
        if (const uint32_t list = CtlViewGetPage(view)) FrameSetMouseMask(list, 0, 0xFFFFFFFF);
        FrameCreate(frameId, 0x100, BK_TOC_CHILD_PICTURE, BkPictureProc, 0, nullptr);
        FrameCreate(frameId, 0x24000, BK_TOC_CHILD_TEXT, BkLabelProc, 0, nullptr);
        FrameSetMouseMask(frameId, 0, 0xFFFFFFFF);
    }
    void OnContent(uintptr_t record) override {
        const FrameMsgContent& content = *(const FrameMsgContent*)record;
        // Only a right half (kind 1) draws the corner, and only once its art is loaded.
        if ((content.layerMask & 2) && m_kind == 1 && BkArtIsLoaded(BK_ART_CORNER))
            BkArtDrawCorner(frameId, false, content.window);
    }
    void OnLayout(uintptr_t record) override;
    // An entry's notification arrives wrapped: the list sends its own item notification with the
    // entry's record in wparam. The record's childCode is the page index, because Fill creates
    // each item with its page as the code. Insert clicked on page 7 thus leaves here as
    // BK_TOC_NOTIFY_INSERT with 7.
    void OnNotify(uintptr_t record) override {
        const FrameNotifyRecord& notify = *(const FrameNotifyRecord*)record;
        if (notify.childCode != BK_TOC_CHILD_LIST || notify.notifyId != CTL_FRAMELIST_NOTIFY_ITEM || !notify.wparam) return;
        const FrameNotifyRecord& entry = *(const FrameNotifyRecord*)notify.wparam;
        if (entry.notifyId == BK_TOC_NOTIFY_INSERT || entry.notifyId == BK_TOC_NOTIFY_GOTO)
            FrameNotify(frameId, entry.notifyId, entry.childCode, 0);
    }
    bool AnswerMsg(const FrameMsgHdr* hdr, uintptr_t msg, void*, int32_t* answer) {
        *answer = 0;
        if (hdr->msgId != BK_TOC_MSG_FILL) return false;
        // A null range is still answered, but changes nothing.
        if (msg) Fill(*(const BkTocRange*)msg);
        return true;
    }

private:
    uint32_t Child(uint32_t code) const { return FrameGetChild(frameId, code); }
    void Fill(const BkTocRange& range);

    // Starts as BK_BACK_KIND_NONE, so no corner is drawn before the first Fill.
    uint32_t m_kind = 2;
};

// Rebuilds the half for a range that excludes its end: first 3 and end 6 list pages 3, 4 and 5. An
// equal first and end mean a half without entries, which shows the book's cover and contents text
// instead, each only if the book defines it.
void BkToc::Fill(const BkTocRange& range) {
    if (range.first > range.end) ASSERT_TEXT("tocDef.pageRange.min <= tocDef.pageRange.max");
    const BkContext* context = BkContextGet();
    const bool empty = range.first == range.end;
    m_kind = range.kind;
    FrameSendMsg(frameId, BK_BACK_MSG_KIND, range.kind, nullptr);
    const uint32_t picture = Child(BK_TOC_CHILD_PICTURE);
    const bool cover = empty && context->bookDef.coverFileId;
    if (cover) {
        // From the archive by file id, in the 240 x 330 form, not greyed.
        const BkPictureSet set = {1, context->bookDef.coverFileId, 1, 0};
        FrameSendMsg(picture, BK_PICTURE_MSG_SET, (uintptr_t)&set, nullptr);
    }
    FrameShow(picture, cover);
    const uint32_t view = Child(BK_TOC_CHILD_LIST);
    if (const uint32_t list = BkTocGetList(frameId)) {
        // Emptied first so that a second Fill neither doubles the entries nor repeats their codes.
        FrameSendMsg(list, CTL_FRAMELIST_MSG_CLEAR, 0, nullptr);
        for (uint32_t page = range.first; page < range.end; ++page) {
            uint32_t entry = 0;
            const CtlFrameListItemDesc desc = {0, page, BkTocEntryProc, 0};
            FrameSendMsg(list, CTL_FRAMELIST_MSG_ADD_ITEM, (uintptr_t)&desc, &entry);
            // The entry learns its page only by this message; entry stays 0 if the list created
            // none.
            if (entry) FrameSendMsg(entry, BK_TOC_ENTRY_MSG_PAGE, page, nullptr);
        }
    }
    FrameShow(view, !empty);
    const uint32_t text = Child(BK_TOC_CHILD_TEXT);
    const bool withText = empty && context->bookDef.tocText != BK_NO_TEXT;
    if (withText) CtlTextSetText(text, TextGet(context->bookDef.tocText));
    FrameShow(text, withText);
    const wchar* name = BkUtilGetBookName();
    CtlTextSetText(Child(BK_TOC_CHILD_NAME), name ? name : TextGet(BK_TEXT_TOC_TITLE));
    FrameInvalidateLayout(frameId);
    FrameContentInvalidate(frameId);
}

// Shares the space out in sequence, like the entry's layout. Hidden children are skipped and take
// no room, so Fill must set visibility before it invalidates the layout.
void BkToc::OnLayout(uintptr_t record) {
    const FrameMsgLayout& layout = *(const FrameMsgLayout*)record;
    MathRect m = {0, 0, layout.width, layout.height};
    const float line = FrameGetTextHeight(frameId);
    FrameMarginsPlace(Child(BK_TOC_CHILD_NAME), 304, &m, nullptr);
    FrameMarginsPlace(Child(BK_TOC_CHILD_DIVIDER), 304, &m, nullptr);
    FrameMarginsShrink(line / 2, FRAME_MARGINS_BOTTOM, &m);
    if (const uint32_t view = Child(BK_TOC_CHILD_LIST); FrameIsVisible(view)) {
        FrameMarginsShrink(32, FRAME_MARGINS_TOP, &m);
        FrameMarginsPlace(view, 48, &m, nullptr);
    }
    if (const uint32_t picture = Child(BK_TOC_CHILD_PICTURE); FrameIsVisible(picture)) {
        FrameMarginsPlace(picture, 274, &m, nullptr);
        FrameMarginsShrink(line / 2, FRAME_MARGINS_BOTTOM, &m);
    }
    if (const uint32_t text = Child(BK_TOC_CHILD_TEXT); FrameIsVisible(text)) FrameMarginsPlace(text, 48, &m, nullptr);
}

} // namespace

// Disabled or pushed wins over hover, so a button held down under the mouse shows image 2, not 1.
unsigned BkButtonImage(bool enabled, bool pushed, bool hover) {
    if (!enabled || pushed) return 2;
    return hover ? 1 : 0;
}

// Images lie in rows of three, one per state: row 2 with state 1 is image 7. An explicit state
// bypasses the enabled, pushed and hover flags. The sum is made in 64 bits because a huge row
// could wrap in 32 bits to a valid index; out of range yields BK_SMALL_IMAGES, meaning draw
// nothing.
unsigned BkSmallButtonImage(uint32_t state, uint32_t row, bool enabled, bool pushed, bool hover) {
    if (state == BK_SMALL_STATE_AUTO) state = !enabled || pushed ? 2 : hover ? 1 : 0;
    const uint64_t index = (uint64_t)state + 3ull * row;
    return index < BK_SMALL_IMAGES ? (unsigned)index : BK_SMALL_IMAGES;
}

// Answers the class-wide messages, drawing and size itself and leaves the rest to the handler
// instance.
int32_t BkButtonProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_REGISTER:
        if (s_imgListClose) ASSERT_TEXT("!s_imgListClose");
        if (s_imgListToc) ASSERT_TEXT("!s_imgListToc");
        // Three 64 x 36 images stacked take 108 of the texture's 128 rows.
        s_imgListClose = FrameImageListCreate(BK_IMAGE_FORMAT, BK_IMAGE_OPERATION, BK_IMAGE_FLAGS, {64, 36}, {64, 128},
                                              UiArtPath(BK_BUTTON_ART_CLOSE).text, BK_BUTTON_IMAGES);
        s_imgListToc = FrameImageListCreate(BK_IMAGE_FORMAT, BK_IMAGE_OPERATION, BK_IMAGE_FLAGS, {64, 36}, {64, 128},
                                            UiArtPath(BK_BUTTON_ART_TOC).text, BK_BUTTON_IMAGES);
        return 0;
    case FRAME_MSG_CLASS_UNREGISTER:
        // Cleared after closing, so a later registration passes its asserts and no draw uses a
        // closed handle.
        for (HFrameImageList* list : {&s_imgListClose, &s_imgListToc}) {
            HandleCloseIfValid(*list);
            *list = nullptr;
        }
        return 0;
    case FRAME_MSG_CONTENT:
        // The instance hangs off hdr->param; without one there is nothing to draw.
        if (hdr->param && *hdr->param) UiCtlInstance<BkButton>::Get(hdr)->Draw(hdr, *(const FrameMsgContent*)msg);
        return 0;
    case FRAME_MSG_DRAW_LAYER: return 0;
    case FRAME_MSG_GET_INSETS:
        if (result) *(MathRect*)result = {0, 0, 0, 0};
        return 0;
    case FRAME_MSG_MEASURE:
        if (msg && ((const FrameMsgMeasure*)msg)->result) *((const FrameMsgMeasure*)msg)->result = {BK_BUTTON_WIDTH, BK_BUTTON_HEIGHT};
        return 0;
    default: return UiCtlInstance<BkButton>::Proc(hdr, msg, result);
    }
}

int32_t BkSmallButtonProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_REGISTER:
        if (s_imgList) ASSERT_TEXT("!s_imgList");
        // Cells of 32 x 32 in a 256 x 64 texture: eight across and two down.
        s_imgList = FrameImageListCreate(BK_IMAGE_FORMAT, BK_IMAGE_OPERATION, BK_IMAGE_FLAGS, {32, 32}, {256, 64},
                                         UiArtPath(BK_SMALL_BUTTON_ART).text, BK_SMALL_IMAGES);
        return 0;
    case FRAME_MSG_CLASS_UNREGISTER:
        HandleCloseIfValid(s_imgList);
        s_imgList = nullptr;
        return 0;
    case FRAME_MSG_CONTENT:
        if (hdr->param && *hdr->param) UiCtlInstance<BkSmallButton>::Get(hdr)->Draw(*(const FrameMsgContent*)msg);
        return 0;
    case FRAME_MSG_DRAW_LAYER: return 0;
    case FRAME_MSG_GET_INSETS:
        if (result) *(MathRect*)result = {0, 0, 0, 0};
        return 0;
    case FRAME_MSG_MEASURE:
        if (msg && ((const FrameMsgMeasure*)msg)->result) *((const FrameMsgMeasure*)msg)->result = {BK_SMALL_SIDE, BK_SMALL_SIDE};
        return 0;
    default: return UiCtlInstance<BkSmallButton>::Proc(hdr, msg, result);
    }
}

int32_t BkTocProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return UiCtlInstance<BkToc>::Proc(hdr, msg, result);
}

int32_t BkTocEntryProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return UiCtlInstance<BkTocEntry>::Proc(hdr, msg, result);
}

// Returns 0 when the view child does not exist; Fill then adds no entries.
uint32_t BkTocGetList(uint32_t toc) {
    const uint32_t view = FrameGetChild(toc, BK_TOC_CHILD_LIST);
    return view ? CtlViewGetPage(view) : 0;
}
