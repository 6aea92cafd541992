// GmChatPage.cpp: the chat window's tab skin: the page control keeps the window's state and gives its tab
// buttons a thin bordered look; the page control itself takes no mouse input.
#include "Vq/Ui/Game/GmChat.h"

#include "Engine/Controls/CtlPages.h"
#include "Vq/Ui/Controls/UiCtlFamily.h"
#include "Vq/Ui/UiArt.h"

namespace {

// Art file {0x1163, 0x0102}: the tab border, 32 x 32.
constexpr uint32_t GM_CHAT_TAB_ART = 134756;
constexpr unsigned GM_CHAT_TAB_LAYER = 0;

int32_t GmChatTabBtnProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    switch (hdr->msgId) {
    case FRAME_MSG_CONTENT: {
        const FrameMsgContent* content = (const FrameMsgContent*)msg;
        if (content && (content->layerMask & (1u << GM_CHAT_TAB_LAYER)))
            FrameContentAddArtGrid(hdr->frameId, {0, 0, content->width, content->height},
                                   UiArtPath(GM_CHAT_TAB_ART).text, {32, 32}, 0, 0, GM_CHAT_TAB_LAYER, nullptr);
        break;
    }
    case FRAME_MSG_GET_INSETS: {
        const int32_t answer = FrameCallBaseProc(hdr, msg, result);
        if (result) *(MathRect*)result = {0, 0, 0, 0};
        return answer;
    }
    default:
        break;
    }
    return FrameCallBaseProc(hdr, msg, result);
}

} // namespace

int32_t GmChatPageProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_CREATE:
        ((FrameClassCreate*)msg)->baseProc = UiCtlPageSkinProc;
        return 0;
    case FRAME_MSG_CREATE:
        FrameSetUserData(hdr->frameId, CHAT_STATE_UNSET);
        break;
    case FRAME_MSG_POST_CREATE:
        FrameSetMouseMask(hdr->frameId, 0, 0xFFFFFFFF);
        break;
    case GM_CHAT_PAGE_MSG_STATE:
        if (FrameGetUserData(hdr->frameId) != (uint32_t)msg) {
            FrameSetUserData(hdr->frameId, (uint32_t)msg);
            FrameContentInvalidate(hdr->frameId);
        }
        return 0;
    case CTL_PAGE_MSG_GET_METRICS: {
        const int32_t answer = FrameCallBaseProc(hdr, msg, result);
        if (result) {
            ((CtlPageMetrics*)result)->tabClass = GmChatTabBtnProc;
            // Why no page body: the chat's pages hold nothing (a tab filters the log), and a body, never
            // shorter than its border, was drawn over the tab row.
            ((CtlPageMetrics*)result)->pageClass = nullptr;
        }
        return answer;
    }
    default:
        break;
    }
    return FrameCallBaseProc(hdr, msg, result);
}
