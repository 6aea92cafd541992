// GmChatBtn.cpp: the chat window's state button: a button without caption that shows the closed or the open
// picture of the window's state and reports a press to the window.
#include "Vq/Ui/Game/GmChat.h"

#include "Engine/Controls/CtlBtn.h"
#include "Vq/Ui/UiArt.h"

namespace {

// Art file {0x31A5, 0x0102}: two pictures of 40 x 32 on art of 64 x 64.
constexpr uint32_t GM_CHAT_BTN_ART = 143014;
constexpr unsigned GM_CHAT_BTN_LAYER = 5;

struct ChatBtn {
    uint32_t state = CHAT_STATE_UNSET;
    HFrameImageList images = nullptr;
};

ChatBtn* ChatBtnOf(const FrameMsgHdr* hdr) {
    return hdr->param && *hdr->param ? (ChatBtn*)*hdr->param : nullptr;
}

} // namespace

int32_t GmChatBtnProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_CREATE:
        ((FrameClassCreate*)msg)->baseProc = CtlBtnProc;
        ((FrameClassCreate*)msg)->baseCreateParam = 0;
        return 0;
    case FRAME_MSG_CREATE: {
        ChatBtn* button = new ChatBtn;
        button->images = FrameImageListCreate(2, 7, 0x12, {40, 32}, {64, 64}, UiArtPath(GM_CHAT_BTN_ART).text, 2);
        *hdr->param = (uintptr_t)button;
        break;
    }
    case FRAME_MSG_DESTROY:
        if (ChatBtn* button = ChatBtnOf(hdr)) {
            if (button->images) HandleClose(button->images);
            delete button;
            *hdr->param = 0;
        }
        break;
    case FRAME_MSG_CONTENT: {
        ChatBtn* button = ChatBtnOf(hdr);
        const FrameMsgContent* content = (const FrameMsgContent*)msg;
        if (!button || !content || !(content->layerMask & (1u << GM_CHAT_BTN_LAYER))) break;
        if (button->state == CHAT_STATE_UNSET || !button->images) break;
        const unsigned index = button->state == CHAT_STATE_CLOSED ? 0 : 1;
        FrameContentAddImage(hdr->frameId, {0, 0, content->width, content->height}, button->images, index,
                             GM_CHAT_BTN_LAYER, nullptr);
        break;
    }
    case GM_CHAT_BTN_MSG_STATE:
        if (ChatBtn* button = ChatBtnOf(hdr); button && button->state != (uint32_t)msg) {
            button->state = (uint32_t)msg;
            FrameContentInvalidateLayers(hdr->frameId, 1u << GM_CHAT_BTN_LAYER);
        }
        return 0;
    default:
        break;
    }
    return FrameCallBaseProc(hdr, msg, result);
}
