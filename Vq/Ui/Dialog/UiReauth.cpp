// UiReauth.cpp: the re-authentication prompt: its state, its two children, the box its button opens and the
// placement of text and button.
#include "Vq/Ui/Dialog/UiReauth.h"

#include "Vq/Ui/Controls/UiCtlSkin.h"
#include "Vq/Ui/UiError.h"

#include "Engine/Controls/CtlBtn.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Text/Text.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Mem.h"

namespace {

// Runs a small prompt frame whose button opens a box as a further child of the same frame.
// UiReauthProc hands messages to the helpers: create builds the button and the text, a click
// disables the button and opens the box, and the box's answer enables the button again. Every
// message then goes on to the base procedure.
constexpr uint32_t UI_REAUTH_BUTTON_STYLE = 0x644000;
constexpr uint32_t UI_REAUTH_TEXT_STYLE = 0x24000;
constexpr unsigned UI_REAUTH_TEXT_BUTTON = 485;
constexpr unsigned UI_REAUTH_TEXT_PROMPT = 484;
constexpr unsigned UI_REAUTH_BOX_ACCEPTED = 7; // the box's answer once the dialog ended

struct UiReauthState {
    uint32_t frameId;
};

void UiReauthCreate(const FrameMsgHdr* hdr) {
    // A slot already filled would mean a second create for this frame; storing the new pointer
    // would lose the first state.
    if (*hdr->param) ASSERT_TEXT("!obj");
    UiReauthState* state = (UiReauthState*)MEM_ALLOC(sizeof(UiReauthState));
    state->frameId = hdr->frameId;
    *hdr->param = (uintptr_t)state;
    const uint32_t button =
        FrameCreate(hdr->frameId, UI_REAUTH_BUTTON_STYLE, UI_REAUTH_CHILD_BUTTON, UiCtlBtnProc, 0, nullptr);
    CtlBtnSetText(button, TextGet(UI_REAUTH_TEXT_BUTTON));
    FrameCreate(hdr->frameId, UI_REAUTH_TEXT_STYLE, UI_REAUTH_CHILD_TEXT, CtlTextProc,
                (uintptr_t)TextGet(UI_REAUTH_TEXT_PROMPT), nullptr);
}

void UiReauthDestroy(const FrameMsgHdr* hdr) {
    if (!*hdr->param) ASSERT_TEXT("obj");
    MemFree((void*)*hdr->param);
    *hdr->param = 0;
}

void UiReauthNotified(uint32_t frameId, const FrameNotifyRecord* record) {
    // The filter stands before both branches, so UI_REAUTH_BOX_ACCEPTED has to equal the click id
    // for the box's answer to reach the second one.
    if (record->notifyId != CTL_BTN_NOTIFY_CLICKED) return;
    const uint32_t button = FrameGetChild(frameId, UI_REAUTH_CHILD_BUTTON);
    if (record->childCode == UI_REAUTH_CHILD_BUTTON) {
        // Why: disabled until the box reports back, so a second press cannot open a second box.
        FrameEnable(button, 0);
        UiCreateReauthBox(frameId, UI_REAUTH_CHILD_BOX);
    } else if (record->childCode == UI_REAUTH_CHILD_BOX && record->notifyId == UI_REAUTH_BOX_ACCEPTED) {
        FrameEnable(button, 1);
    }
}

// Fractions of the frame, given as position and then size. In an 800 by 400 frame the text gets x
// 100, y 180 and 600 by 200; a button measured 120 wide gets x 340, y 100.
void UiReauthLayout(uint32_t frameId, const FrameMsgLayout* layout) {
    const float w = layout->width, h = layout->height;
    if (const uint32_t text = FrameGetChild(frameId, UI_REAUTH_CHILD_TEXT))
        FrameSetRect(text, {0.125f * w, 0.45f * h}, {0.75f * w, 0.5f * h});
    if (const uint32_t button = FrameGetChild(frameId, UI_REAUTH_CHILD_BUTTON)) {
        MathVec2 size;
        FrameMeasure(&size, button, {w, h});
        FrameSetRect(button, {(w - size.x) / 2, 0.25f * h}, size);
    }
}

} // namespace

int32_t UiReauthProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
        UiReauthCreate(hdr);
        break;
    case FRAME_MSG_DESTROY:
        // The state is freed and the slot is 0 before the base procedure sees the destroy message.
        UiReauthDestroy(hdr);
        break;
    case FRAME_MSG_NOTIFY:
        UiReauthNotified(hdr->frameId, (const FrameNotifyRecord*)msg);
        break;
    case FRAME_MSG_LAYOUT:
        UiReauthLayout(hdr->frameId, (const FrameMsgLayout*)msg);
        break;
    default:
        break;
    }
    return FrameCallBaseProc(hdr, msg, result);
}
