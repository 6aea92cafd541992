// BkLetter.cpp: the letter (book type 3): one page of text on letter paper with a close button.
#include "Vq/Ui/Game/Book/Bk.h"
#include "Vq/Ui/Game/Book/BkArt.h"
#include "Vq/Ui/Game/Book/BkLocal.h"
#include "Vq/Ui/Game/Book/BkPage.h"
#include "Vq/Ui/Game/Book/BkToc.h"

#include "Base/Rtl/Handle.h"
#include "Vq/Ui/UiCtlHandler.h"

namespace {

// Shows page 1 of a letter as one sheet of paper with a close button. The window sends the outer
// frame BK_MSG_OPEN or BK_MSG_CHANGED; this frame passes BK_LETTER_MSG_SHOW on to its page child,
// which reads the text through the shared book context and puts it in a scrolled body. The context
// must therefore be filled before either message arrives. A click on the button travels the other
// way, as BK_NOTIFY_CLOSE to the window.
constexpr uint32_t BK_LETTER_CHILD_CLOSE = 0, BK_LETTER_CHILD_PAGE = 1, BK_LETTER_PAGE_CHILD_BODY = 1;
constexpr float BK_LETTER_WIDTH = 400, BK_LETTER_HEIGHT = 500;
constexpr unsigned BK_LETTER_MSG_SHOW = 87;

class BkLetterPage : public UiCtlHandler {
public:
    void OnCreate(uintptr_t) override { BkViewCreateBody(frameId, 0x20100, BK_LETTER_PAGE_CHILD_BODY); }
    void OnContent(uintptr_t record) override {
        const FrameMsgContent& content = *(const FrameMsgContent*)record;
        if (!(content.layerMask & 1) || !BkArtIsLoaded(BK_ART_LETTER)) return;
        HGrMaterial material = BkArtGetMaterial(BK_ART_LETTER);
        // The paper fills 400 by 500 of a 512 by 512 image, so the coordinates end at 0.78125 and
        // 0.9765625.
        FrameContentAddMaterial(frameId, content.client, material, {0, 0}, {400.0f / 512, 500.0f / 512}, 0, nullptr);
        // The handle from BkArtGetMaterial is this call's own; leaving it open would leak one with
        // each redraw.
        HandleClose(material);
    }
    void OnLayout(uintptr_t record) override {
        const FrameMsgLayout& layout = *(const FrameMsgLayout*)record;
        MathRect m = {30, 80, layout.width - 30, layout.height - 80};
        // A frame narrower than 60 makes the margins cross: width 50 gives x0 30 and x1 20, so x1
        // is raised to 30 and the body gets no width.
        if (m.x1 < m.x0) m.x1 = m.x0;
        if (m.y1 < m.y0) m.y1 = m.y0;
        if (const uint32_t body = FrameGetChild(frameId, BK_LETTER_PAGE_CHILD_BODY); body && FrameIsVisible(body))
            FrameMarginsPlace(body, 48, &m, nullptr);
    }
    bool AnswerMsg(const FrameMsgHdr* hdr, uintptr_t msg, void*, int32_t* answer) {
        *answer = 0;
        if (hdr->msgId != BK_LETTER_MSG_SHOW) return false;
        const BkContext* context = BkContextGet();
        const uint32_t page = (uint32_t)msg;
        const wchar* body = nullptr;
        // pageCount is one more than the number of page records, so a letter without records has
        // pageCount 1 and page 1 fails here. The body then stays null, which hides the view, and
        // the assert in BkUtilGetPage is not reached.
        if (page < context->bookDef.pageCount) {
            BkPageInfo info = {};
            BkUtilGetPage(page, &info);
            body = info.body;
        }
        BkViewSetBody(FrameGetChild(frameId, BK_LETTER_PAGE_CHILD_BODY), body, true);
        FrameInvalidateLayout(frameId);
        return true;
    }
};

int32_t BkLetterPageProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return UiCtlInstance<BkLetterPage>::Proc(hdr, msg, result);
}

class BkLetter : public UiCtlHandler {
public:
    void OnCreate(uintptr_t) override {
        // The art is loaded before the children are created; the page draws no paper while
        // BkArtIsLoaded is false.
        BkArtLoad(BK_ART_SET_LETTER);
        FrameSetDepthLayer(FrameCreate(frameId, BK_BUTTON_STYLE_CLOSE, BK_LETTER_CHILD_CLOSE, BkButtonProc, 0, nullptr), 0);
        FrameSetDepthLayer(FrameCreate(frameId, 0, BK_LETTER_CHILD_PAGE, BkLetterPageProc, 0, nullptr), 1);
    }
    void OnLayout(uintptr_t record) override {
        const FrameMsgLayout& layout = *(const FrameMsgLayout*)record;
        FrameSetRect(FrameGetChild(frameId, BK_LETTER_CHILD_PAGE), {0, 0}, {layout.width, layout.height});
        // The button's place is given from the top left; it is 36 high.
        FrameSetRect(FrameGetChild(frameId, BK_LETTER_CHILD_CLOSE), {391, layout.height - 450 - 36}, {64, 36});
    }
    void OnMeasure(uintptr_t record) override {
        if (const FrameMsgMeasure* measure = (const FrameMsgMeasure*)record; measure && measure->result)
            *measure->result = {BK_LETTER_WIDTH, BK_LETTER_HEIGHT};
    }
    void OnNotify(uintptr_t record) override {
        const FrameNotifyRecord& notify = *(const FrameNotifyRecord*)record;
        if (notify.childCode == BK_LETTER_CHILD_CLOSE && notify.notifyId == BK_BUTTON_NOTIFY_CLICK)
            FrameNotify(frameId, BK_NOTIFY_CLOSE, 0, 0);
    }
    bool AnswerMsg(const FrameMsgHdr* hdr, uintptr_t, void*, int32_t* answer) {
        *answer = 0;
        // BK_MSG_ITEMS is reported as handled without any work, since nothing in a letter depends
        // on the carried items.
        if (hdr->msgId != BK_MSG_OPEN && hdr->msgId != BK_MSG_CHANGED) return hdr->msgId == BK_MSG_ITEMS;
        FrameSendMsg(FrameGetChild(frameId, BK_LETTER_CHILD_PAGE), BK_LETTER_MSG_SHOW, 1, nullptr);
        return true;
    }
};

} // namespace

int32_t BkLetterProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return UiCtlInstance<BkLetter>::Proc(hdr, msg, result);
}
