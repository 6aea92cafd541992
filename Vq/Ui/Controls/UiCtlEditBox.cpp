// UiCtlEditBox.cpp: the game edit box class on top of the edit controls, and the game skins of the input
// method's candidate and reading windows and of the candidate window's parts.
#include "Vq/Ui/Controls/UiCtlEditBox.h"

#include "Engine/Controls/CtlBtn.h"
#include "Engine/Controls/CtlEdit.h"
#include "Engine/Controls/CtlImeCand.h"
#include "Engine/Controls/CtlImeReading.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Controls/CtlTextSelectable.h"
#include "Engine/Text/Text.h"
#include "Vq/Ui/Controls/UiCtlDlg.h"
#include "Vq/Ui/Controls/UiCtlFamily.h"
#include "Vq/Ui/Controls/UiCtlSkin.h"

#include "Base/Os/Win32/Ime/Ime.h"
#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Handle.h"

namespace {

// Gives an edit control and its input-method windows the game's look by answering their draw,
// inset and class-query messages and passing the rest to FrameCallBaseProc. Registering the class
// creates the materials and image list that the layer drawing uses, and unregistering it closes
// them. An edit frame owns a UiEditBoxState in its param slot from create to destroy; the
// input-method status message fills it and the indicator reads it. The edit is told which
// candidate and reading window classes to use, and the candidate window in turn names the classes
// of its buttons, texts, scroll bar and numbers.
constexpr unsigned UI_EDIT_IME_IMAGES = 24;
constexpr uint32_t UI_EDIT_IME_LANG_HIDDEN = 5; // an input method the indicator does not show
constexpr uint32_t UI_EDIT_CAPS_TEXT = 42;
constexpr unsigned UI_EDIT_TEXT_LAYER = 6;

// These three handles belong to the class, not to a frame: edit frames share them, so a frame's
// destroy must leave them open.
HGrMaterial s_editCaretMaterial = nullptr;
HGrMaterial s_editSelectionMaterial = nullptr;
HFrameImageList s_editImeImageList = nullptr;

// What the edit box keeps of the input method, as the focused edit is told it.
struct UiEditBoxState {
    uint32_t imeLanguage = 0;
    uint32_t imeStatus = 0;
};

void UiEditRegister() {
    // Registering again without unregistering first would overwrite open handles and lose them;
    // the caret material stands for all three in this check.
    if (s_editCaretMaterial) ASSERT_TEXT("!s_editCaretMaterial");
    s_editCaretMaterial = GrMaterialCreateColor(&UI_CTL_EDIT_CARET_COLOUR);
    s_editSelectionMaterial = GrMaterialCreateColor(&UI_CTL_EDIT_SELECTION_COLOUR);
    wchar path[FILE_ID_PATH_CHARS];
    FileIdToPath(UI_CTL_EDIT_ART_IME, path);
    s_editImeImageList = FrameImageListCreate(0, 0, 0, {17, 17}, {128, 128}, path, UI_EDIT_IME_IMAGES);
}

void UiEditUnregister() {
    HandleCloseIfValid(s_editCaretMaterial);
    HandleCloseIfValid(s_editSelectionMaterial);
    HandleCloseIfValid(s_editImeImageList);
    // Clearing the handles lets a later UiEditRegister pass its assert, and leaves no closed
    // handle for the drawing code to use.
    s_editCaretMaterial = nullptr;
    s_editSelectionMaterial = nullptr;
    s_editImeImageList = nullptr;
}

void UiEditDrawField(uint32_t frameId, const FrameMsgDrawLayer& draw) {
    // Starts at 0, so the field counts as writable if nothing fills in the answer.
    uint32_t readOnly = 0;
    FrameSendMsg(frameId, CTL_EDIT_MSG_IS_READ_ONLY, 0, &readOnly);
    const bool focus = FrameHasKeyFocus(frameId) && !readOnly;
    UiCtlSkinAddGrid(frameId, draw.rect, focus ? UI_CTL_EDIT_ART_FOCUS : UI_CTL_EDIT_ART_IDLE, {32, 16},
                     draw.layer, draw.outModel);
}

void UiEditDrawIndicator(uint32_t frameId, const UiEditBoxState& state, const FrameMsgDrawLayer& draw) {
    if (!FrameHasKeyFocus(frameId)) return;
    const int image = UiCtlEditImeImage(state.imeLanguage, state.imeStatus);
    // This test has to come before the cast below, which would turn -1 into a huge image index.
    if (image < 0) return;
    FrameContentAddImage(frameId, draw.rect, s_editImeImageList, (unsigned)image, draw.layer, draw.outModel);
}

// True means the layer is settled, even when nothing was drawn (an indicator without focus or
// image), and keeps the base from drawing its own. False sends the layer on to the base.
bool UiEditDrawLayer(const FrameMsgHdr* hdr, const UiEditBoxState& state, const FrameMsgDrawLayer& draw) {
    const uint32_t frameId = hdr->frameId;
    switch (draw.kind) {
    case CTL_EDIT_KIND_BACKGROUND:
        UiEditDrawField(frameId, draw);
        return true;
    case CTL_EDIT_KIND_CARET:
        FrameContentAddMaterial(frameId, draw.rect, s_editCaretMaterial, {0, 0}, {1, 1}, draw.layer,
                                draw.outModel);
        return true;
    case CTL_EDIT_KIND_SELECTION:
        FrameContentAddMaterial(frameId, draw.rect, s_editSelectionMaterial, {0, 0}, {1, 1}, draw.layer,
                                draw.outModel);
        return true;
    case CTL_EDIT_KIND_IME_INDICATOR:
        UiEditDrawIndicator(frameId, state, draw);
        return true;
    default:
        return false;
    }
}

void UiEditDrawText(uint32_t frameId, const FrameTextMsg& record) {
    // The colour is read at draw time, which is why UiCtlEditBoxProc invalidates the content when
    // the frame is enabled or disabled.
    const uint32_t colour = FrameIsEnabled(frameId) ? 0xfff0f0f0 : UI_CTL_SKIN_DIM_COLOUR;
    UiCtlSkinAddText(frameId, record, record.a, record.b, colour, UI_EDIT_TEXT_LAYER);
}

// The candidate window's page buttons: a plain caption on the tab-like button, insets of their own.
int32_t UiImePageBtn(const FrameMsgHdr* hdr, uintptr_t msg, void* result, const wchar* caption) {
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_CREATE:
        ((FrameClassCreate*)msg)->baseProc = UiCtlTabLikeBtnProc;
        return 0;
    case FRAME_MSG_CREATE:
        CtlBtnSetLiteral(hdr->frameId, caption);
        return 0;
    // Both sets add up to 8 on each axis, so a push moves the caption one unit right and one down
    // without changing the button's size.
    case FRAME_MSG_GET_INSETS:
        *(MathRect*)result = CtlBtnIsPushed(hdr->frameId) ? MathRect{5, 3, 3, 5} : MathRect{4, 4, 4, 4};
        return 0;
    default:
        break;
    }
    return FrameCallBaseProc(hdr, msg, result);
}

} // namespace

int UiCtlEditImeImage(uint32_t imeLanguage, uint32_t conversionState) {
    // Tested before the state, so these languages give -1 even for state 0, which would otherwise
    // give image 0.
    if (imeLanguage == IME_LANG_NONE || imeLanguage == UI_EDIT_IME_LANG_HIDDEN) return -1;
    int image;
    if (conversionState < 0x10000) {
        // State 0 gives image 0 for the remaining languages; another state below 0x10000 gives the
        // image with the language's own number, so language 3 with state 1 gives image 3.
        image = conversionState ? (int)imeLanguage : 0;
    } else {
        // Why: the language and the state word are the platform's; a mode of another input method has no
        // image, and the indicator then shows nothing rather than stopping the game.
        if (imeLanguage != IME_LANG_CHT && imeLanguage != IME_LANG_CHS) return -1;
        // The mode is the upper half of the state word. State 0x20000 is mode 2: image 6 for
        // IME_LANG_CHT, 17 for IME_LANG_CHS. Mode 9 of IME_LANG_CHS would be image 24, one past
        // the last, and gives -1.
        const uint32_t mode = conversionState >> 16;
        image = (int)(mode + (imeLanguage == IME_LANG_CHT ? 4 : 15));
        if (mode >= UI_EDIT_IME_IMAGES) return -1;
    }
    return image < (int)UI_EDIT_IME_IMAGES ? image : -1;
}

int32_t UiCtlEditBoxProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    // Null when the message has no param slot or the slot is still empty, so the draw and status
    // cases test it before use.
    UiEditBoxState* state = hdr->param ? (UiEditBoxState*)*hdr->param : nullptr;
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_REGISTER:
        UiEditRegister();
        return 0;
    case FRAME_MSG_CLASS_UNREGISTER:
        UiEditUnregister();
        return 0;
    case FRAME_MSG_CREATE:
        // A slot already filled would lose its old state when the new pointer is stored.
        if (*hdr->param) ASSERT_TEXT("!*hdr.param");
        *hdr->param = (uintptr_t) new UiEditBoxState;
        FrameContentInvalidate(hdr->frameId);
        return 0;
    case FRAME_MSG_DESTROY:
        delete state;
        *hdr->param = 0;
        return 0;
    case FRAME_MSG_DRAW_LAYER:
        // A layer that is not handled, or one asked for while there is no state, is left to the
        // base.
        if (state && UiEditDrawLayer(hdr, *state, *(const FrameMsgDrawLayer*)msg)) return 0;
        break;
    case FRAME_MSG_IME_STATUS: {
        const FrameMsgImeStatus& status = *(const FrameMsgImeStatus*)msg;
        // Stored before the content is invalidated, so the redraw sees the new language and
        // status. The base still gets the message afterwards.
        if (state) *state = {status.language, status.status};
        FrameContentInvalidate(hdr->frameId);
        break;
    }
    // The field art and the indicator depend on the key focus and the text colour on the enabled
    // state, so either change needs a redraw; the base then handles the message too.
    case FRAME_MSG_ENABLE:
    case FRAME_MSG_KEY_FOCUS:
        FrameContentInvalidate(hdr->frameId);
        break;
    case FRAME_MSG_GET_INSETS:
        *(MathRect*)result = {6, 3, 6, 3};
        return 0;
    case CTL_EDIT_MSG_DRAW_TEXT:
        UiEditDrawText(hdr->frameId, *(const FrameTextMsg*)msg);
        return 0;
    case CTL_EDIT_MSG_GET_CAPS_WARNING:
        *(CtlEditCapsWarning*)result = {(uintptr_t)TextGet(UI_EDIT_CAPS_TEXT), UiCtlTipProc};
        return 0;
    case CTL_EDIT_MSG_GET_CHILD_PROCS:
        if (!result) ASSERT_TEXT("param");
        *(CtlEditChildProcs*)result = {UiCtlImeCandProc, UiCtlImeReadingProc, UiCtlScrollSkinProc};
        return 0;
    default:
        break;
    }
    return FrameCallBaseProc(hdr, msg, result);
}

int32_t UiCtlImeCandProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_CREATE:
        ((FrameClassCreate*)msg)->baseProc = CtlImeCandProc;
        return 0;
    case FRAME_MSG_CREATE:
        // The panel class goes on this same frame, not on a child. Its class flag makes
        // UiPanelLookOf choose art 134697.
        FrameAddClass(hdr->frameId, UiCtlPanelProc, UI_CTL_PANEL_LOOK_4);
        return 0;
    case CTL_IME_CAND_MSG_GET_DESC: {
        if (!result) ASSERT_TEXT("param");
        // Only these five members are written; anything else in the record stays as the caller set
        // it.
        CtlImeCandDesc* desc = (CtlImeCandDesc*)result;
        desc->nextProc = UiCtlImeNextBtnProc;
        desc->prevProc = UiCtlImePrevBtnProc;
        desc->slotProc = UiCtlImeCandTextProc;
        desc->scrollProc = UiCtlScrollSkinProc;
        desc->indicatorProc = UiCtlImeNumberProc;
        return 0;
    }
    default:
        break;
    }
    return FrameCallBaseProc(hdr, msg, result);
}

int32_t UiCtlImeReadingProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_CREATE:
        ((FrameClassCreate*)msg)->baseProc = CtlImeReadingProc;
        return 0;
    case FRAME_MSG_CREATE:
        FrameAddClass(hdr->frameId, UiCtlPanelProc, UI_CTL_PANEL_LOOK_4);
        return 0;
    case FRAME_MSG_DRAW_LAYER:
        // The panel draws the body; the base's own would show through it.
        if (((const FrameMsgDrawLayer*)msg)->kind == 0) return 0;
        break;
    default:
        break;
    }
    return FrameCallBaseProc(hdr, msg, result);
}

int32_t UiCtlImeNextBtnProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return UiImePageBtn(hdr, msg, result, u">");
}

int32_t UiCtlImePrevBtnProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return UiImePageBtn(hdr, msg, result, u"<");
}

int32_t UiCtlImeCandTextProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_CREATE:
        ((FrameClassCreate*)msg)->baseProc = UiCtlSelTextSkinProc;
        return 0;
    case CTL_TEXTSEL_MSG_DRAW_TEXT: {
        // The incoming record is const, so the bit is set in a local copy that lives until the
        // base call returns. UiCtlSelTextSkinProc then adds its own bit 4: a value of 0 arrives
        // there as 1 and is drawn with 5.
        FrameTextMsg record = *(const FrameTextMsg*)msg;
        record.a |= 1;
        return FrameCallBaseProc(hdr, (uintptr_t)&record, result);
    }
    default:
        break;
    }
    return FrameCallBaseProc(hdr, msg, result);
}

int32_t UiCtlImeNumberProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_CREATE:
        ((FrameClassCreate*)msg)->baseProc = CtlTextProc;
        return 0;
    case FRAME_MSG_CREATE:
        CtlTextSetTextFlags(hdr->frameId, 17);
        return 0;
    default:
        break;
    }
    return FrameCallBaseProc(hdr, msg, result);
}
