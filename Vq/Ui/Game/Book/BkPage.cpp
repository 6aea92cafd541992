// BkPage.cpp: the page background, picture, text classes, scrolled view and shading of the book frames, and
// the two halves of a spread.
#include "Vq/Ui/Game/Book/BkPage.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Handle.h"
#include "Engine/Controls/CtlBtn.h"
#include "Engine/Controls/CtlImg.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Controls/CtlTextMl.h"
#include "Engine/Controls/CtlScroll.h"
#include "Engine/Controls/CtlView.h"
#include "Engine/Gr/GrTexture.h"
#include "Engine/Text/Text.h"
#include "Vq/Composite/CpsApi.h"
#include "Vq/Ui/Controls/UiCtlSkin.h"
#include "Vq/Ui/Game/Book/Bk.h"
#include "Vq/Ui/Game/Book/BkArt.h"
#include "Vq/Ui/Game/Book/BkLocal.h"
#include "Vq/Ui/Game/Book/BkToc.h"
#include "Vq/Ui/Game/GmStartMenuParts.h"
#include "Vq/Ui/UiArt.h"
#include "Vq/Ui/UiCtlHandler.h"

#include <algorithm>

namespace {

// Supplies the parts that book pages are built from: paper, picture, text styles, scrolled body,
// scroll bar and shading, and joins them into the left and right halves of a spread. Both halves
// use the paper class as their base, so messages they do not answer themselves, such as the
// paper's kind, are handled there. BK_PAGE_MSG_SHOW drives each half: it fetches the page through
// BkUtilGetPage, fills and shows or hides the children, then asks for a new layout. Clicks go to
// the parent as notifications; nothing here changes the book itself.
constexpr int32_t BK_STYLE_SMALL = 12, BK_STYLE_LABEL = 13, BK_STYLE_NUMBER = 14;
constexpr uint32_t BK_TEXTURE_FLAGS = 48, BK_TEXTURE_FLAGS_GREYED = 112;
constexpr uint32_t BK_MATERIAL_OPERATION = 7, BK_MATERIAL_LAYER_VALUE = 402, BK_MATERIAL_FLAGS = 0x20003E0;
constexpr uint32_t BK_CHILD_STYLE = 0x100, BK_BUTTON_STYLE = 0x40100, BK_DIVIDER_STYLE = 0x1100,
                   BK_VIEW_STYLE = 0x20100;
constexpr uint32_t BK_TEXT_TAKE_OUT = 69950, BK_TEXT_ACTION = 31437, BK_TEXT_MISSING = 69949,
                   BK_TEXT_INSERT = 69948;
constexpr uint32_t BK_MAP_OUTPOST = 0;
// Placement flags of the halves' layouts.
constexpr uint32_t BK_PLACE_TOP = 304, BK_PLACE_BOTTOM_ROW = 259, BK_PLACE_REST = 2, BK_PLACE_FILL = 48,
                   BK_PLACE_NUMBER = 3, BK_PLACE_CENTRE_ROW = 274, BK_PLACE_LEFT_ROW = 148, BK_PLACE_LEFT = 20,
                   BK_PLACE_CENTRE = 96;

uint32_t BkChild(uint32_t frame, uint32_t code) {
    return FrameGetChild(frame, code);
}

// A missing or hidden frame is skipped and the margins stay as they were, so the frames placed
// after it move into its room. Callers can list all children in a fixed order and let visibility
// decide the layout.
void BkPlace(uint32_t frame, uint32_t flags, MathRect* margins, FrameMarginsParams* params = nullptr) {
    if (frame && FrameIsVisible(frame)) FrameMarginsPlace(frame, flags, margins, params);
}

MathRect BkClient(const FrameMsgLayout& layout) {
    return {0, 0, layout.width, layout.height};
}

// The caller owns the material that is returned and still owns its texture handle; both have to be
// closed.
HGrMaterial BkMaterialOf(HGrTexture texture) {
    const uint32_t operation = BK_MATERIAL_OPERATION, layerValue = BK_MATERIAL_LAYER_VALUE;
    return GrMaterialCreate(1, &texture, &operation, &layerValue, nullptr, nullptr, BK_MATERIAL_FLAGS, 0);
}

void BkDrawArt(uint32_t frameId, unsigned art, const MathRect& rect, const MathVec2& uv0, const MathVec2& uv1,
               unsigned layer) {
    // Art that is not loaded draws nothing, so a page can appear without its paper.
    if (!BkArtIsLoaded(art)) return;
    HGrMaterial material = BkArtGetMaterial(art);
    FrameContentAddMaterial(frameId, rect, material, uv0, uv1, layer, nullptr);
    HandleClose(material);
}

// ---- Page background

class BkPageBack : public UiCtlHandler {
public:
    void OnCreate(uintptr_t) override { FrameSetMouseMask(frameId, 0, 0xFFFFFFFF); }
    void OnContent(uintptr_t record) override {
        const FrameMsgContent& content = *(const FrameMsgContent*)record;
        // Paper is drawn in layer 0, which is bit 0 of the mask; the halves draw their corners for
        // bit 1, in a separate pass.
        if (!(content.layerMask & 1)) return;
        const BkContext* context = BkContextFind();
        // Without a context the type is BK_TYPE_NONE and the kind alone chooses the art.
        const unsigned art = BkPageBackArt(context ? context->bookDef.bookType : BK_TYPE_NONE, m_kind, m_plain);
        // BK_ART_FILES is the answer for a frame whose kind is not set yet: there is no paper to
        // draw.
        if (art >= BK_ART_FILES) return;
        const BkArtDims dims = BkArtGetDims(art);
        // Why the window: the paper is the whole half page; the insets only keep the text off its edges.
        BkDrawArt(frameId, art, content.window, {0, 0}, {BK_PAGE_WIDTH / dims.width, BK_PAGE_HEIGHT / dims.height}, 0);
    }
    void OnGetInsets(void* result) override {
        if (!result || m_kind == BK_BACK_KIND_NONE) return;
        const BkContext* context = BkContextFind();
        // Insets are {left, bottom, right, top}.
        MathRect& insets = *(MathRect*)result;
        // The cipher book has a single page, so its insets do not depend on the kind. In a spread
        // the two halves mirror each other: 20 at the outer edge and 8 at the fold.
        if (context && context->bookDef.bookType == 1) insets = {8, 24, 16, 12};
        else if (m_kind == BK_BACK_KIND_RIGHT) insets = {8, 24, 20, 20};
        else insets = {20, 24, 8, 12};
    }
    void OnMeasure(uintptr_t record) override {
        if (const FrameMsgMeasure* measure = (const FrameMsgMeasure*)record; measure && measure->result)
            *measure->result = {BK_PAGE_WIDTH, BK_PAGE_HEIGHT};
    }
    bool AnswerMsg(const FrameMsgHdr* hdr, uintptr_t msg, void*, int32_t* answer) {
        *answer = 0;
        // Both settings take the same path: the message picks the field, and any other message is
        // left to the next handler.
        uint32_t* field = hdr->msgId == BK_BACK_MSG_PLAIN ? &m_plain : hdr->msgId == BK_BACK_MSG_KIND ? &m_kind : nullptr;
        if (!field) return false;
        // The halves send these settings each time a page is shown; comparing first avoids a
        // redraw when nothing changed.
        if (*field != (uint32_t)msg) {
            *field = (uint32_t)msg;
            FrameContentInvalidate(frameId);
            // The insets depend on the kind, so the children have to be placed again as well.
            FrameInvalidateLayout(frameId);
        }
        return true;
    }

private:
    uint32_t m_plain = 0;
    // Until BK_BACK_MSG_KIND arrives the frame has neither paper nor insets.
    uint32_t m_kind = BK_BACK_KIND_NONE;
};

// ---- Picture

class BkPicture : public UiCtlHandler {
public:
    void OnCreate(uintptr_t) override {
        const uint32_t image = FrameCreate(frameId, 0, 0, CtlImgProc, 0, nullptr);
        FrameSetMouseMask(image, 0, 0xFFFFFFFF);
    }
    void OnLayout(uintptr_t record) override {
        MathRect margins = BkClient(*(const FrameMsgLayout*)record);
        // Both sizes are given as input, so the image keeps m_size and is centred, not stretched
        // to the frame.
        FrameMarginsParams params = {FRAME_MARGINS_INPUT_WIDTH | FRAME_MARGINS_INPUT_HEIGHT, m_size.x, m_size.y, {}, {}};
        if (const uint32_t image = BkChild(frameId, 0)) FrameMarginsPlace(image, BK_PLACE_CENTRE, &margins, &params);
    }
    void OnMeasure(uintptr_t record) override {
        if (const FrameMsgMeasure* measure = (const FrameMsgMeasure*)record; measure && measure->result)
            *measure->result = m_size;
    }
    bool AnswerMsg(const FrameMsgHdr* hdr, uintptr_t msg, void*, int32_t* answer) {
        *answer = 0;
        if (hdr->msgId != BK_PICTURE_MSG_SET) return false;
        if (msg) Set(*(const BkPictureSet*)msg);
        return true;
    }

private:
    void Set(const BkPictureSet& set) {
        const uint32_t image = BkChild(frameId, 0);
        // An id is either an archive file, loaded by its path, or a composite texture. Id 0 loads
        // nothing, and the texture stays null.
        HGrTexture texture = nullptr;
        if (set.id)
            texture = set.fromFile ? GrTextureCreateFromFile(UiArtPath(set.id).text,
                                                             set.greyed ? BK_TEXTURE_FLAGS_GREYED : BK_TEXTURE_FLAGS)
                                   : CpsLoadUiTexture(set.id, 0);
        // Why: both loaders hand a greyed picture an object of its own (modifiable, its image copied when
        // changed), so greying it leaves every other user of the same file in colour.
        if (texture && set.greyed) GrTextureAdjustColor(texture, 0, 1, 0, 0.3f, 0.8f);
        // Form 0 is the small picture and form 1 the large one; any other form has no size.
        m_size = set.sizeForm == 0 ? MathVec2{64, 64} : set.sizeForm == 1 ? MathVec2{240, 330} : MathVec2{0, 0};
        // The large picture takes 240 by 330 of a 256 by 512 texture: 240 / 256 is 0.9375 and 330
        // / 512 is 0.64453125. Other pictures use the whole texture.
        const MathVec2 uv = set.sizeForm == 1 ? MathVec2{0.9375f, 0.64453125f} : MathVec2{1, 1};
        if (texture) {
            HGrMaterial material = BkMaterialOf(texture);
            // The material keeps the texture in use from here on, so this handle is closed even
            // when no material could be made.
            HandleClose(texture);
            if (material) {
                CtlImgSetImage(image, material, m_size, uv, {0, 0});
                HandleClose(material);
            }
        }
        // m_size feeds both OnMeasure and OnLayout, so the parent must measure again and the image
        // must be placed again.
        FrameInvalidateSize(frameId);
        FrameInvalidateLayout(frameId);
    }

    MathVec2 m_size = {0, 0};
};

// ---- Text classes

template <int32_t STYLE, bool NO_MOUSE> class BkText : public UiCtlHandler {
public:
    void OnCreate(uintptr_t) override {
        FrameSetTextStyle(frameId, STYLE);
        // Body text lets the mouse through; the plain labels keep the default.
        if (NO_MOUSE) FrameSetMouseMask(frameId, 0, 0xFFFFFFFF);
    }
};
template <int32_t STYLE> class BkPlainText : public BkText<STYLE, false> {
public:
    // The style classes only add to the engine's text control: messages they leave alone reach
    // CtlTextProc, which holds and draws the text.
    static void ClassCreate(FrameClassCreate* record) { record->baseProc = CtlTextProc; }
};
class BkBodyText : public BkText<BK_STYLE_SMALL, true> {
public:
    static void ClassCreate(FrameClassCreate* record) { record->baseProc = CtlTextMlProc; }
};

class BkView : public UiCtlHandler {
public:
    static void ClassCreate(FrameClassCreate* record) { record->baseProc = CtlViewProc; }
    bool AnswerMsg(const FrameMsgHdr* hdr, uintptr_t, void* result, int32_t* answer) {
        *answer = 0;
        // The view asks which class to use for its scroll bar; this answer is what puts the book's
        // own bar into each body view.
        if (hdr->msgId != CTL_VIEW_MSG_GET_SCROLL_CLASS) return false;
        if (result) *(FrameProc*)result = BkScrollBarProc;
        return true;
    }
};

// ---- Scroll bar

constexpr uint32_t BK_SCROLL_ARROWS = 329770, BK_SCROLL_THUMB = 329771, BK_SCROLL_TRACK = 329772;
constexpr float BK_SCROLL_SIDE = 16;
// Shared by all book scroll bars. BkScrollBarProc creates it when the class is registered and
// closes it when the class is unregistered.
HFrameImageList s_btnImage;

void BkScrollDraw(uint32_t frameId, const FrameMsgDrawLayer& draw) {
    // The bar reports the element being held, and only that element is drawn pushed.
    const bool pushed = CtlScrollGetElement(frameId) == (int32_t)draw.kind;
    switch (draw.kind) {
    case CTL_SCROLL_FORWARD_BUTTON:
        // The image list holds back, forward, back pushed and forward pushed, so the pushed image
        // is 2 past the normal one: 1 becomes 3 here, and 0 becomes 2 for the back button.
        FrameContentAddImage(frameId, draw.rect, s_btnImage, pushed ? 3 : 1, draw.layer, draw.outModel);
        return;
    case CTL_SCROLL_BACK_BUTTON:
        FrameContentAddImage(frameId, draw.rect, s_btnImage, pushed ? 2 : 0, draw.layer, draw.outModel);
        return;
    case BK_SCROLL_DRAW_TRACK:
        UiCtlSkinAddGrid(frameId, draw.rect, BK_SCROLL_TRACK, {16, 16}, draw.layer, draw.outModel);
        return;
    // BkScrollBarProc passes on only kinds from the forward button to the thumb, so what is left
    // here is drawn as the thumb.
    default:
        FrameContentAddArt(frameId, draw.rect, UiArtPath(BK_SCROLL_THUMB).text, {16, 16}, {0, 0}, {16, 16}, 0, 0,
                           draw.layer, draw.outModel);
        return;
    }
}

// ---- Shading

bool s_shadeMirror[2];

template <unsigned SIDE> class BkShade : public UiCtlHandler {
public:
    void OnContent(uintptr_t record) override {
        const FrameMsgContent& content = *(const FrameMsgContent*)record;
        if (!(content.layerMask & 1)) return;
        const bool mirror = s_shadeMirror[SIDE];
        // Swapping the start and end of u, from 0..1 to 1..0, flips the shading left to right
        // without a second image.
        BkDrawArt(frameId, SIDE ? BK_ART_SHADE_B : BK_ART_SHADE_A, content.client, {mirror ? 1.0f : 0.0f, 0},
                  {mirror ? 0.0f : 1.0f, 1}, 0);
    }
    bool AnswerMsg(const FrameMsgHdr* hdr, uintptr_t msg, void*, int32_t* answer) {
        *answer = 0;
        if (hdr->msgId != BK_SHADE_MSG_MIRROR) return false;
        if (s_shadeMirror[SIDE] != (msg != 0)) {
            s_shadeMirror[SIDE] = msg != 0;
            FrameContentInvalidate(frameId);
        }
        return true;
    }
};

// ---- Left half

class BkLeftPage : public UiCtlHandler {
public:
    // The paper class is the base procedure. BK_BACK_MSG_KIND and BK_BACK_MSG_PLAIN, which this
    // frame sends to itself, are not answered in its AnswerMsg and so reach that class.
    static void ClassCreate(FrameClassCreate* record) { record->baseProc = BkPageBackProc; }
    void OnCreate(uintptr_t) override {
        CtlBtnSetText(FrameCreate(frameId, BK_BUTTON_STYLE, BK_LEFT_CHILD_TAKE_OUT, UiCtlBtnProc, 0, nullptr),
                      TextGet(BK_TEXT_TAKE_OUT));
        CtlBtnSetText(FrameCreate(frameId, BK_BUTTON_STYLE, BK_LEFT_CHILD_ACTION, UiCtlBtnProc, 0, nullptr),
                      TextGet(BK_TEXT_ACTION));
        FrameCreate(frameId, BK_CHILD_STYLE, BK_LEFT_CHILD_PICTURE, BkPictureProc, 0, nullptr);
        FrameCreate(frameId, BK_CHILD_STYLE, BK_LEFT_CHILD_NAME, BkLabelProc, 0, nullptr);
        FrameCreate(frameId, BK_DIVIDER_STYLE, BK_LEFT_CHILD_DIVIDER, UiCtlDividerProc, 0, nullptr);
        // Without this the base would draw no paper and give no insets.
        FrameSendMsg(frameId, BK_BACK_MSG_KIND, BK_BACK_KIND_LEFT, nullptr);
    }
    void OnContent(uintptr_t record) override {
        const FrameMsgContent& content = *(const FrameMsgContent*)record;
        // The corner sits on the page's corner, where the turner's corner element is, not inside the insets.
        if ((content.layerMask & 2) && BkArtIsLoaded(BK_ART_CORNER)) BkArtDrawCorner(frameId, true, content.window);
    }
    void OnLayout(uintptr_t record) override {
        // Each placement takes its part from m, so the order is the layout: name and divider from
        // the top, the buttons along the bottom, and the picture in what remains.
        MathRect m = BkClient(*(const FrameMsgLayout*)record);
        BkPlace(BkChild(frameId, BK_LEFT_CHILD_NAME), BK_PLACE_TOP, &m);
        BkPlace(BkChild(frameId, BK_LEFT_CHILD_DIVIDER), BK_PLACE_TOP, &m);
        FrameMarginsParams params = {FRAME_MARGINS_INPUT_MIN_WIDTH, 100, 0, {}, {}};
        BkPlace(BkChild(frameId, BK_LEFT_CHILD_ACTION), BK_PLACE_BOTTOM_ROW, &m, &params);
        // Set afresh because the placement gets a writable pointer; the second button must not
        // depend on what the first call left there.
        params = {FRAME_MARGINS_INPUT_MIN_WIDTH, 100, 0, {}, {}};
        BkPlace(BkChild(frameId, BK_LEFT_CHILD_TAKE_OUT), BK_PLACE_BOTTOM_ROW, &m, &params);
        BkPlace(BkChild(frameId, BK_LEFT_CHILD_PICTURE), BK_PLACE_REST, &m);
    }
    void OnNotify(uintptr_t record) override {
        const FrameNotifyRecord& notify = *(const FrameNotifyRecord*)record;
        if (notify.notifyId != CTL_BTN_NOTIFY_CLICKED) return;
        // This half does not remember its page, so the notification carries no index and the
        // parent must know which page is shown.
        if (notify.childCode == BK_LEFT_CHILD_TAKE_OUT) FrameNotify(frameId, BK_PAGE_NOTIFY_TAKE_OUT, 0, 0);
        else if (notify.childCode == BK_LEFT_CHILD_ACTION) FrameNotify(frameId, BK_PAGE_NOTIFY_ACTION, 0, 0);
    }
    bool AnswerMsg(const FrameMsgHdr* hdr, uintptr_t msg, void*, int32_t* answer) {
        *answer = 0;
        if (hdr->msgId != BK_PAGE_MSG_SHOW) return false;
        Show((uint32_t)msg);
        return true;
    }

private:
    // The index must be the contents page or an existing page, or BkUtilGetPage asserts. The
    // contents page has no record, so it gets neither a picture nor the take-out button.
    void Show(uint32_t pageIndex) {
        BkPageInfo page = {};
        BkUtilGetPage(pageIndex, &page);
        const wchar* name = BkUtilGetBookName();
        CtlTextSetText(BkChild(frameId, BK_LEFT_CHILD_NAME), name ? name : u"");
        const uint32_t picture = BkChild(frameId, BK_LEFT_CHILD_PICTURE);
        const bool withPicture = page.present && page.record && page.record->fileId;
        if (withPicture) {
            // With neither flag set this becomes {1, fileId, 1, 0}: an archive file at 240 by 330,
            // in colour. The small flag turns the third value to 0, which is 64 by 64.
            const BkPictureSet set = {!(page.record->flags & BK_PAGE_FLAG_COMPOSITE_PICTURE), page.record->fileId,
                                      !(page.record->flags & BK_PAGE_FLAG_SMALL_PICTURE), 0};
            // The record is a local, so the picture must use it during the call and must not keep
            // its address.
            FrameSendMsg(picture, BK_PICTURE_MSG_SET, (uintptr_t)&set, nullptr);
        }
        FrameShow(picture, withPicture);
        // A page without a picture gets the plain paper, so no empty frame is drawn.
        FrameSendMsg(frameId, BK_BACK_MSG_PLAIN, withPicture ? 0 : 1, nullptr);
        const bool removable = page.present && page.record && (page.record->flags & BK_PAGE_FLAG_REMOVABLE);
        FrameShow(BkChild(frameId, BK_LEFT_CHILD_TAKE_OUT), removable);
        const uint32_t action = BkChild(frameId, BK_LEFT_CHILD_ACTION);
        // The book's flag decides whether the button is there and the kind of map whether it can
        // be pressed. The map is asked only when a page is shown.
        FrameShow(action, (BkContextGet()->bookDef.flags & BK_BOOK_FLAG_ACTION) != 0);
        FrameEnable(action, BkCallsGet().missionMap() == BK_MAP_OUTPOST);
        FrameInvalidateLayout(frameId);
    }
};

// ---- Right half

class BkRightPage : public UiCtlHandler {
public:
    static void ClassCreate(FrameClassCreate* record) { record->baseProc = BkPageBackProc; }
    void OnCreate(uintptr_t) override {
        BkViewCreateBody(frameId, BK_VIEW_STYLE, BK_RIGHT_CHILD_BODY);
        FrameCreate(frameId, BK_CHILD_STYLE, BK_RIGHT_CHILD_TITLE, BkLabelProc, 0, nullptr);
        FrameCreate(frameId, BK_DIVIDER_STYLE, BK_RIGHT_CHILD_DIVIDER, UiCtlDividerProc, 0, nullptr);
        const uint32_t empty = FrameCreate(frameId, BK_CHILD_STYLE, BK_RIGHT_CHILD_EMPTY, CtlImgProc, 0, nullptr);
        // Without the art the frame still exists, because Missing shows and hides it and OnLayout
        // tests its visibility.
        if (BkArtIsLoaded(BK_ART_EMPTY_PAGE)) {
            HGrMaterial material = BkArtGetMaterial(BK_ART_EMPTY_PAGE);
            // The picture takes 101 by 103 of a 128 by 128 image.
            CtlImgSetImage(empty, material, {101, 103}, {101.0f / 128, 103.0f / 128}, {0, 0});
            HandleClose(material);
        }
        CtlTextSetText(FrameCreate(frameId, BK_CHILD_STYLE, BK_RIGHT_CHILD_MISSING_TEXT, BkLabelProc, 0, nullptr),
                       TextGet(BK_TEXT_MISSING));
        const uint32_t insert = FrameCreate(frameId, BK_CHILD_STYLE, BK_RIGHT_CHILD_INSERT, BkSmallButtonProc, 0, nullptr);
        FrameSendMsg(insert, BK_SMALL_BUTTON_MSG_ROW, BK_SMALL_ROW_INSERT, nullptr);
        CtlTextSetText(FrameCreate(frameId, BK_CHILD_STYLE, BK_RIGHT_CHILD_INSERT_TEXT, BkLabelProc, 0, nullptr),
                       TextGet(BK_TEXT_INSERT));
        FrameCreate(frameId, BK_CHILD_STYLE, BK_RIGHT_CHILD_NUMBER, BkNumberProc, 0, nullptr);
        FrameSendMsg(frameId, BK_BACK_MSG_KIND, BK_BACK_KIND_RIGHT, nullptr);
    }
    void OnContent(uintptr_t record) override {
        const FrameMsgContent& content = *(const FrameMsgContent*)record;
        const BkContext* context = BkContextFind();
        if (!(content.layerMask & 2) || !context || !BkArtIsLoaded(BK_ART_CORNER)) return;
        // The corner invites a turn to the next page, so the last page has none. With 5 records
        // pageCount is 6, and page 5 is the last because 5 + 1 equals 6. Before the first Show
        // m_page is -1 and this test is skipped.
        if (m_page >= 0 && (uint32_t)m_page + 1 == context->bookDef.pageCount) return;
        BkArtDrawCorner(frameId, false, content.window);
    }
    void OnLayout(uintptr_t record) override;
    void OnNotify(uintptr_t record) override {
        const FrameNotifyRecord& notify = *(const FrameNotifyRecord*)record;
        // Unlike the left half, this one remembers its page and sends the index along.
        if (notify.childCode == BK_RIGHT_CHILD_INSERT && notify.notifyId == CTL_BTN_NOTIFY_CLICKED && m_page >= 0)
            FrameNotify(frameId, BK_PAGE_NOTIFY_INSERT, (uintptr_t)m_page, 0);
    }
    bool AnswerMsg(const FrameMsgHdr* hdr, uintptr_t msg, void*, int32_t* answer) {
        *answer = 0;
        if (hdr->msgId == BK_PAGE_MSG_SHOW) {
            Show((uint32_t)msg);
            return true;
        }
        // Show sends this to its own frame, and a parent can send it too, to switch the current
        // page between its missing and present look.
        if (hdr->msgId == BK_RIGHT_MSG_MISSING) {
            Missing(msg != 0);
            return true;
        }
        return false;
    }

private:
    uint32_t Child(uint32_t code) const { return BkChild(frameId, code); }
    void Show(uint32_t pageIndex) {
        // The old index is kept to tell a page turn from a refresh: a new page starts at the top,
        // while showing the same page again keeps the reader's scroll position.
        const int32_t old = m_page;
        m_page = (int32_t)pageIndex;
        BkPageInfo page = {};
        BkUtilGetPage(pageIndex, &page);
        BkViewSetBody(Child(BK_RIGHT_CHILD_BODY), page.body, old != m_page);
        CtlTextSetText(Child(BK_RIGHT_CHILD_NUMBER), TextFormat(BK_TEXT_PAGE_NUMBER, TEXT_PARAM_NUM1, pageIndex));
        const wchar* title = BkUtilGetPageTitle(page);
        if (title) CtlTextSetText(Child(BK_RIGHT_CHILD_TITLE), title);
        FrameShow(Child(BK_RIGHT_CHILD_TITLE), title != nullptr);
        // Comes after the title is set, because Missing reads the title's text to decide whether
        // that label is shown.
        FrameSendMsg(frameId, BK_RIGHT_MSG_MISSING, page.present ? 0 : 1, nullptr);
        FrameContentInvalidate(frameId);
    }
    void Missing(bool missing) {
        // The item is looked up each time, so the button follows what is carried now. A missing
        // page that no carried item fits shows only the text and the picture.
        const bool carried = m_page >= 0 && BkUtilFindPageItem((uint32_t)m_page) != 0;
        FrameShow(Child(BK_RIGHT_CHILD_INSERT), missing && carried);
        FrameShow(Child(BK_RIGHT_CHILD_INSERT_TEXT), missing && carried);
        FrameShow(Child(BK_RIGHT_CHILD_MISSING_TEXT), missing);
        FrameShow(Child(BK_RIGHT_CHILD_EMPTY), missing);
        // The normal parts are the reverse of the missing ones; the title needs some text as well,
        // so that an empty label takes no room.
        for (uint32_t code : {BK_RIGHT_CHILD_DIVIDER, BK_RIGHT_CHILD_BODY, BK_RIGHT_CHILD_TITLE}) {
            const bool hasText = code != BK_RIGHT_CHILD_TITLE || m_hasTitle();
            FrameShow(Child(code), !missing && hasText);
        }
        FrameInvalidateLayout(frameId);
    }
    bool m_hasTitle() const {
        TArray<wchar> coded;
        CtlTextGetCodedText(Child(BK_RIGHT_CHILD_TITLE), &coded);
        // The count includes the terminator, so an empty text has a count of 1.
        return coded.Count() > 1;
    }

    // -1 until the first Show, which keeps the insert button hidden and stops its notification.
    int32_t m_page = -1;
};

void BkRightPage::OnLayout(uintptr_t record) {
    MathRect m = BkClient(*(const FrameMsgLayout*)record);
    const float line = FrameGetTextHeight(frameId);
    // The empty-page picture is visible only for a missing page, so it selects between the two
    // layouts. The missing one builds up from the bottom: number, picture, text, then the insert
    // row.
    if (FrameIsVisible(Child(BK_RIGHT_CHILD_EMPTY))) {
        BkPlace(Child(BK_RIGHT_CHILD_NUMBER), BK_PLACE_NUMBER, &m);
        FrameMarginsShrink(100, FRAME_MARGINS_BOTTOM, &m);
        BkPlace(Child(BK_RIGHT_CHILD_EMPTY), BK_PLACE_CENTRE_ROW, &m);
        FrameMarginsShrink(20, FRAME_MARGINS_BOTTOM, &m);
        BkPlace(Child(BK_RIGHT_CHILD_MISSING_TEXT), BK_PLACE_CENTRE_ROW, &m);
        FrameMarginsShrink(20, FRAME_MARGINS_BOTTOM, &m);
        const uint32_t button = Child(BK_RIGHT_CHILD_INSERT), text = Child(BK_RIGHT_CHILD_INSERT_TEXT);
        // No fitting item is carried, so there is no insert row to place.
        if (!FrameIsVisible(button)) return;
        MathVec2 buttonSize = {}, textSize = {};
        FrameMeasure(&buttonSize, button, {m.x1 - m.x0, m.y1 - m.y0});
        FrameMeasure(&textSize, text, {m.x1 - m.x0, m.y1 - m.y0});
        // Centres the button, a gap of 10 and the text as one group. In a width of 272 with a
        // button of 32 and a text of 150, 80 is spare, so the row starts 40 from the left. When
        // the row is too wide it starts at the left edge.
        const float spare = (m.x1 - m.x0) - buttonSize.x - textSize.x - 10;
        if (spare > 0) FrameMarginsShrink(spare / 2, FRAME_MARGINS_LEFT, &m);
        BkPlace(button, BK_PLACE_LEFT_ROW, &m);
        FrameMarginsShrink(10, FRAME_MARGINS_LEFT, &m);
        // Lifts the text to the middle of the button: heights 32 and 16 give a lift of 8. Text
        // taller than the button stays on the bottom line.
        const float lift = (buttonSize.y - textSize.y) / 2;
        if (lift > 0) FrameMarginsShrink(lift, FRAME_MARGINS_BOTTOM, &m);
        BkPlace(text, BK_PLACE_LEFT, &m);
        return;
    }
    BkPlace(Child(BK_RIGHT_CHILD_TITLE), BK_PLACE_TOP, &m);
    BkPlace(Child(BK_RIGHT_CHILD_DIVIDER), BK_PLACE_TOP, &m);
    // Raises the page number half a text line off the bottom; the body is placed after it and so
    // ends above it.
    FrameMarginsShrink(line / 2, FRAME_MARGINS_BOTTOM, &m);
    BkPlace(Child(BK_RIGHT_CHILD_NUMBER), BK_PLACE_NUMBER, &m);
    // Leaves 32 free between the divider and the body.
    FrameMarginsShrink(32, FRAME_MARGINS_TOP, &m);
    BkPlace(Child(BK_RIGHT_CHILD_BODY), BK_PLACE_FILL, &m);
}

} // namespace

// The order of the tests matters: a frame without a kind has no paper in any book, the cipher book
// then uses its one paper for both kinds, and plain counts only for the left half.
unsigned BkPageBackArt(uint32_t bookType, uint32_t kind, uint32_t plain) {
    if (kind == BK_BACK_KIND_NONE) return BK_ART_FILES;
    if (bookType == 1) return BK_ART_CIPHER_PAPER;
    if (kind == BK_BACK_KIND_RIGHT) return BK_ART_RIGHT;
    return plain ? BK_ART_LEFT_PLAIN : BK_ART_LEFT_FRAMED;
}

uint32_t BkViewCreateBody(uint32_t parent, uint32_t style, uint32_t code) {
    // The description is a local whose address goes in as the creation parameter, so it is valid
    // only while the frame is being created. It makes BkBodyProc the class of the view's page.
    const CtlViewPageDesc desc = {0, BkBodyProc, 0};
    return FrameCreate(parent, style, code, BkViewProc, (uintptr_t)&desc, nullptr);
}

// A null text empties the body and hides the view, so a page without text shows no scroll bar
// either. A view of 0 is ignored.
void BkViewSetBody(uint32_t view, const wchar* coded, bool scrollToTop) {
    if (!view) return;
    if (const uint32_t page = CtlViewGetPage(view)) CtlTextMlSetText(page, coded ? coded : u"");
    FrameShow(view, coded != nullptr);
    // Comes after the new text is set, so the position applies to that text.
    if (scrollToTop) CtlViewSetScrollV(view, 0);
}

int32_t BkScrollBarProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_CREATE:
        ((FrameClassCreate*)msg)->baseProc = CtlScrollProc;
        break;
    case FRAME_MSG_CLASS_REGISTER:
        // The class may be registered only once at a time, or the first image list would be lost
        // without being closed.
        if (s_btnImage) ASSERT_TEXT("!s_btnImage");
        // The strip is 64 by 16 and each image 16 by 16, which gives the four arrow images that
        // BkScrollDraw picks from.
        s_btnImage = FrameImageListCreate(2, 7, 18, {16, 16}, {64, 16}, UiArtPath(BK_SCROLL_ARROWS).text, 4);
        break;
    case FRAME_MSG_CLASS_UNREGISTER:
        HandleCloseIfValid(s_btnImage);
        s_btnImage = nullptr;
        break;
    case CTL_SCROLL_MSG_METRICS:
        // Sets both of the bar's measures to 16, the size of the arrow images, and returns without
        // asking the base, whose own values would replace these.
        if (msg) *(CtlScrollMetrics*)msg = {BK_SCROLL_SIDE, BK_SCROLL_SIDE};
        return 0;
    case FRAME_MSG_DRAW_LAYER: {
        const FrameMsgDrawLayer& draw = *(const FrameMsgDrawLayer*)msg;
        // Other layers fall through to the base procedure, which draws them as usual.
        if (draw.kind >= CTL_SCROLL_FORWARD_BUTTON && draw.kind <= BK_SCROLL_DRAW_THUMB) {
            BkScrollDraw(hdr->frameId, draw);
            return 0;
        }
        break;
    }
    default: break;
    }
    return FrameCallBaseProc(hdr, msg, result);
}

int32_t BkPageBackProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return UiCtlInstance<BkPageBack>::Proc(hdr, msg, result);
}
int32_t BkPictureProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return UiCtlInstance<BkPicture>::Proc(hdr, msg, result);
}
int32_t BkLabelProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return UiCtlInstance<BkPlainText<BK_STYLE_LABEL>>::Proc(hdr, msg, result);
}
int32_t BkNumberProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return UiCtlInstance<BkPlainText<BK_STYLE_NUMBER>>::Proc(hdr, msg, result);
}
int32_t BkSmallTextProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return UiCtlInstance<BkPlainText<BK_STYLE_SMALL>>::Proc(hdr, msg, result);
}
int32_t BkBodyProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    // The class that BkViewCreateBody names for its page; BkViewSetBody writes into this frame and
    // not into the view.
    return UiCtlInstance<BkBodyText>::Proc(hdr, msg, result);
}
int32_t BkViewProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return UiCtlInstance<BkView>::Proc(hdr, msg, result);
}
int32_t BkLeftPageProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return UiCtlInstance<BkLeftPage>::Proc(hdr, msg, result);
}
int32_t BkRightPageProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return UiCtlInstance<BkRightPage>::Proc(hdr, msg, result);
}
int32_t BkShadeProcA(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    // The two shades are separate classes, so each has its own art and its own mirror flag.
    return UiCtlInstance<BkShade<0>>::Proc(hdr, msg, result);
}
int32_t BkShadeProcB(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return UiCtlInstance<BkShade<1>>::Proc(hdr, msg, result);
}
