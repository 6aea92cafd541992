// CtlBtn.cpp: the button's state, clicks (check boxes, radio groups), keys and hot key, flashing, and its
// default drawing and measuring.
#include "Engine/Controls/CtlBtn.h"

#include "Engine/Controls/CtlDef.h"
#include "Engine/Controls/CtlTextLocal.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Handle.h"
#include "Base/Services/Char.h"

namespace {

// Runs a button whose SButton hangs on the frame's param word from the create message to the
// destroy message. CtlBtnProc offers a message to ButtonMessage first and then handles input,
// drawing, measuring and timers itself. Mouse, keys and the click message all end in CtlBtnClick,
// which works by frame id and sends notifications; a handler of one may destroy the button, so
// input code checks FrameIsValid before going on. Metrics, caption drawing and the checked and
// pushed queries travel as messages to the button's own frame, which lets another procedure on
// that frame answer them.
constexpr unsigned IMAGE_LAYER = 4, TEXT_LAYER = 6;
// While STATE_FLASH_PHASE is set the caption is hidden; the bit is clear whenever the button is
// not flashing.
constexpr uint32_t STATE_CHECKED = 0x1, STATE_FLASH_PHASE = 0x2, STATE_PUSHED = 0x4;
constexpr uint32_t KEY_ESCAPE = 9, KEY_ENTER = 20, KEY_SPACE = 21, KEY_PAD_ENTER = 105;
// Registering and unregistering both loop over this table, which keeps the two registrations of a
// hotkey paired.
constexpr uint32_t HOTKEY_FLAGS[] = {0, FRAME_KEY_PREFERRED | FRAME_KEY_ALT};
constexpr uint32_t FLASH_TIMER = 0;
constexpr uint32_t MATERIAL_FLAGS = 0x20003E0;

struct SButton {
    uint32_t state = 0;
    CtlTextHolder caption;
    // The button's own duplicate of the handle, closed when the list is replaced and when the
    // button is destroyed.
    HFrameImageList imageList = nullptr;
    uint32_t imageIndex = 0;
    // 0 means not flashing; otherwise the time the timer is armed with again at each tick.
    float flashPeriod = 0;
    // Negative until a button with a box has been drawn; the gamepad target message tests for
    // that.
    MathVec2 halfSize = {-1, -1};
    uint32_t hotkey = 0; // registered twice (HOTKEY_FLAGS); 0 when none
};

// The keys the styles register, with their flags.
struct StyleKey {
    uint32_t style, key, flags;
};
// Read by CreateButton to register keys and by IsClickKey to recognise them, so a new row serves
// both. Enter stands under two styles with different flags, and a button with both styles
// registers it twice.
const StyleKey STYLE_KEYS[] = {
    {CTL_BTN_STYLE_CANCEL, KEY_ESCAPE, FRAME_KEY_PREFERRED},
    {CTL_BTN_STYLE_DEFAULT, KEY_ENTER, FRAME_KEY_PREFERRED},
    {CTL_BTN_STYLE_DEFAULT, KEY_PAD_ENTER, FRAME_KEY_PREFERRED},
    {CTL_BTN_STYLE_DEFAULT, KEY_SPACE, 0},
    {CTL_BTN_STYLE_KEYS, KEY_ENTER, 0},
    {CTL_BTN_STYLE_KEYS, KEY_PAD_ENTER, 0},
    {CTL_BTN_STYLE_KEYS, KEY_SPACE, 0},
};

// Valid between the create and destroy messages; outside them the param word is empty and this
// asserts.
SButton* ButtonState(const FrameMsgHdr* hdr) {
    if (!hdr->param || !*hdr->param) ASSERT_TEXT("ptr");
    return (SButton*)*hdr->param;
}

bool HasBox(uint32_t styles) {
    return (styles & (CTL_BTN_STYLE_CHECKBOX | CTL_BTN_STYLE_RADIO)) && !(styles & CTL_BTN_STYLE_NO_BOX);
}

// Least width as a multiple of the height. The two style bits together are a fourth choice, not a
// sum: a height of 20 asks for 60, 90 or, with both bits, 120.
float WidthRatio(uint32_t styles) {
    switch (styles & (CTL_BTN_STYLE_WIDTH_3 | CTL_BTN_STYLE_WIDTH_4_5)) {
    case CTL_BTN_STYLE_WIDTH_3:
        return 3.0f;
    case CTL_BTN_STYLE_WIDTH_4_5:
        return 4.5f;
    case CTL_BTN_STYLE_WIDTH_3 | CTL_BTN_STYLE_WIDTH_4_5:
        return 6.0f;
    default:
        return 1.0f;
    }
}

// Matches by class, so the walk over a radio group can stop at the first sibling that is something
// else.
bool IsButton(uint32_t frameId) {
    return FrameHasClass(frameId, CtlBtnProc) != 0;
}

void InvalidateState(uint32_t frameId) {
    FrameContentInvalidate(frameId);
    FrameInvalidateLayout(frameId);
}

void SetPushed(uint32_t frameId, SButton* button, bool pushed) {
    // Mouse moves call this repeatedly, so an unchanged state returns without a redraw. The test
    // also makes the toggle below a plain set or clear.
    if (((button->state & STATE_PUSHED) != 0) == pushed) return;
    button->state ^= STATE_PUSHED;
    InvalidateState(frameId);
}

void UnregisterHotkey(uint32_t frameId, SButton* button) {
    // Works from the stored letter and not from the caption, so the caption may already have
    // changed. Zeroing the letter afterwards makes a second call harmless.
    if (!button->hotkey) return;
    for (uint32_t flags : HOTKEY_FLAGS) FrameUnregisterKey(frameId, button->hotkey, flags);
    button->hotkey = 0;
}

// Overwrites the stored letter, so the former hotkey must have been unregistered before; otherwise
// its letter is lost and its registrations stay behind.
void RegisterHotkey(uint32_t frameId, SButton* button) {
    const wchar* shown = button->caption.Shown();
    button->hotkey = shown ? CtlBtnGetHotkey(shown) : 0;
    if (!button->hotkey) return;
    for (uint32_t flags : HOTKEY_FLAGS) FrameRegisterKey(frameId, button->hotkey, flags);
}

bool IsClickKey(uint32_t styles, const SButton& button, uint32_t key) {
    // A hotkey of 0 means none, so without the first test a key code of 0 would match every button
    // that has no hotkey.
    if (key && key == button.hotkey) return true;
    for (const StyleKey& entry : STYLE_KEYS)
        if ((styles & entry.style) && entry.key == key) return true;
    return false;
}

CtlBtnMetrics ButtonMetrics(uint32_t frameId) {
    // Zeroed first, so if nothing fills the metrics the button falls back to no margins, no gap
    // and a box of no size.
    CtlBtnMetrics metrics = {};
    FrameSendMsg(frameId, CTL_BTN_MSG_GET_METRICS, 0, &metrics);
    return metrics;
}

uint32_t Ask(uint32_t frameId, unsigned msgId) {
    uint32_t word = 0;
    FrameSendMsg(frameId, msgId, 0, &word);
    return word;
}

// A null pointer or a period of 0 stops the flashing. Going from one nonzero period to another
// leaves the running timer alone: from 0.5 to 0.2, the pending tick still comes after 0.5 and the
// timer handler then arms 0.2.
void Flash(uint32_t frameId, SButton* button, const float* period) {
    const float next = period ? *period : 0.0f;
    const bool was = button->flashPeriod != 0.0f, now = next != 0.0f;
    if (was != now) {
        FrameKillTimer(frameId, FLASH_TIMER);
        if (now) {
            // The phase is clear at this point, so the caption disappears at once and not after
            // the first period.
            button->state ^= STATE_FLASH_PHASE;
            FrameSetTimer(frameId, FLASH_TIMER, next);
        } else {
            // Why: toggling here would leave the caption hidden for good when it stops in its shown phase.
            button->state &= ~STATE_FLASH_PHASE;
        }
    }
    button->flashPeriod = next;
    FrameContentInvalidateLayers(frameId, 1u << TEXT_LAYER);
}

// Where the image or the box goes inside a content of size (W, H).
MathRect ImageRect(const SButton& button, uint32_t styles, const CtlBtnMetrics& m, float W, float H) {
    if (!button.imageList) {
        if (!HasBox(styles)) return {0, 0, 0, 0};
        // The box sits at the left edge, centred vertically: H 30 with a box height of 16 gives 7
        // to 23.
        const float y0 = H * 0.5f - m.boxHeight * 0.5f;
        return {0, y0, m.boxWidth, y0 + m.boxHeight};
    }
    MathVec2 dims;
    FrameImageListGetImageDims(&dims, button.imageList);
    const float w = dims.x, h = dims.y;
    switch ((uint32_t)m.imageMode) {
    case CTL_BTN_IMAGE_STRETCH:
        return {m.left, m.bottom, W - m.right, H - m.top};
    case CTL_BTN_IMAGE_COVER:
    case CTL_BTN_IMAGE_FIT: {
        // Ratios of content to image, f for the height and g for the width. The image's dimensions
        // must not be 0.
        const float f = H / h, g = W / w;
        float scale = 1.0f;
        if ((uint32_t)m.imageMode == CTL_BTN_IMAGE_COVER) {
            // Cover takes the larger ratio and never shrinks. With no margins, a 50 x 50 image in
            // 100 x 50 has f 1 and g 2, so it becomes 100 x 100 with y0 at -25, overhanging above
            // and below.
            const float larger = f > g ? f : g;
            if (larger > 1.0f) scale = larger;
        } else {
            // Fit takes the smaller ratio and never enlarges: a 200 x 50 image in 100 x 50 has g
            // 0.5 and becomes 100 x 25.
            const float smaller = f < g ? f : g;
            if (smaller < 1.0f) scale = smaller;
        }
        const float w2 = w * scale, h2 = h * scale;
        const float x0 = m.left + (W - w2) * 0.5f, y0 = m.bottom + (H - h2) * 0.5f;
        // The margins come off the centred image and do not affect its scale. With W 100, w2 60
        // and margins of 5 left and right, x0 is 25 and x1 is 60 + 20 - 5 = 75.
        return {x0, y0, w2 + (x0 - m.left) - m.right, h2 + (y0 - m.bottom) - m.top};
    }
    default: {
        const float y0 = H * 0.5f - h * 0.5f;
        return {0, y0, w, y0 + h};
    }
    }
}

void DrawButton(const FrameMsgHdr* hdr, SButton* button, const FrameMsgContent& content) {
    const uint32_t frameId = hdr->frameId;
    const bool box = HasBox(hdr->styles);
    const CtlBtnMetrics m = ButtonMetrics(frameId);
    // Computed whichever layers are being redrawn, because the caption's position and the gamepad
    // size depend on it too.
    const MathRect rect = ImageRect(*button, hdr->styles, m, content.width, content.height);
    if (content.layerMask & (1u << IMAGE_LAYER)) {
        if (button->imageList)
            FrameContentAddImage(frameId, rect, button->imageList, button->imageIndex, IMAGE_LAYER, nullptr);
        else if (box)
            FrameContentDraw(frameId, 1, 0, rect, IMAGE_LAYER, nullptr);
    }
    const wchar* caption = button->caption.Shown();
    if ((content.layerMask & (1u << TEXT_LAYER)) && caption) {
        // The caption starts where the image or box ends: a box 16 wide with a gap of 4 puts it at
        // 20. With neither, the rectangle is empty and the caption is centred over the full width.
        const MathRect textRect = {rect.x1 + (box ? m.textGap : 0.0f), 0, content.width, content.height};
        FrameSendTextMsg(frameId, CTL_BTN_MSG_DRAW_CAPTION, caption, (uint32_t)-1, textRect,
                         box ? FRAME_TEXT_CENTER_Y : FRAME_TEXT_CENTER_X | FRAME_TEXT_CENTER_Y, 2,
                         (button->state & STATE_FLASH_PHASE) ? 1 : 0, nullptr, nullptr);
    }
    // Kept for the gamepad target message, which has no content size from which to work it out.
    if (box) button->halfSize = {(rect.x1 - rect.x0) * 0.5f, (rect.y1 - rect.y0) * 0.5f};
}

void DrawCaption(const FrameMsgHdr* hdr, const FrameTextMsg& record) {
    if (record.c) return; // the hidden flash phase
    const uint32_t frameId = hdr->frameId;
    // Disabled is tested before the mouse, so a disabled button under the pointer stays grey.
    const uint32_t colour = !FrameIsEnabled(frameId)      ? 0xFF808080
                            : FrameHasMouseFocus(frameId) ? 0xFFFFFFFF
                                                          : 0xFFDCDCDC;
    FrameContentAddText(frameId, record.text, record.value, record.rect, record.a, FRAME_TEXT_STYLE_DEFAULT,
                        record.b, colour, (FrameTextParams*)record.data, (TArray<HGrModel>*)record.out,
                        TEXT_LAYER);
}

void DrawBackground(const FrameMsgHdr* hdr, const FrameMsgDrawLayer& layer) {
    const uint32_t frameId = hdr->frameId;
    // Checked or pushed outranks the mouse highlight.
    const uint32_t colour = Ask(frameId, CTL_BTN_MSG_IS_CHECKED) || Ask(frameId, CTL_BTN_MSG_IS_PUSHED)
                                ? 0xFF8080FF
                            : FrameHasMouseFocus(frameId) ? 0xFF808080
                                                          : 0xFF404040;
    // Made anew for each draw, so the handle has to be closed below or every redraw would leak
    // one.
    HGrMaterial material = GrMaterialCreateColorEx(&colour, MATERIAL_FLAGS, 0);
    const MathRect rect = {layer.rect.x0 + 1, layer.rect.y0 + 1, layer.rect.x1 - 1, layer.rect.y1 - 1};
    FrameContentAddMaterial(frameId, rect, material, {0, 0}, {1, 1}, layer.layer, layer.outModel);
    HandleClose(material);
}

// Takes the caption's size, else the image's, else a square one text line high, then applies the
// width ratio and last adds the box.
void MeasureButton(const FrameMsgHdr* hdr, const SButton& button, const FrameMsgMeasure& measure) {
    const uint32_t frameId = hdr->frameId;
    const bool box = HasBox(hdr->styles);
    const CtlBtnMetrics m = ButtonMetrics(frameId);
    MathVec2 size = {0, 0};
    const wchar* caption = button.caption.Shown();
    if (caption) {
        // With a box, the caption is measured from where the box and gap end and is not held to a
        // single line.
        const MathRect rect = {box ? m.textGap + m.boxWidth : 0.0f, 0, measure.width, measure.height};
        FrameMeasureText(&size, frameId, caption, (unsigned)-1, rect, box ? 0u : uint32_t{FRAME_TEXT_SINGLE_LINE},
                         FRAME_TEXT_STYLE_DEFAULT, 0, nullptr);
    } else if (button.imageList) {
        FrameImageListGetImageDims(&size, button.imageList);
    } else {
        const float line = FrameGetTextHeight(frameId);
        size = {line, line};
    }
    // Uses the height before the box is counted. A 30 x 20 caption with ratio 3 is widened to 60;
    // a box of 16 and a gap of 4 then make it 80, and a taller box raises the height without
    // widening the button further.
    const float minWidth = size.y * WidthRatio(hdr->styles);
    if (size.x < minWidth) size.x = minWidth;
    if (box) {
        size.x += m.textGap + m.boxWidth;
        if (size.y < m.boxHeight) size.y = m.boxHeight;
    }
    *measure.result = size;
}

void CreateButton(const FrameMsgHdr* hdr, uintptr_t msg) {
    const uint32_t frameId = hdr->frameId;
    SButton* button = new SButton;
    *hdr->param = (uintptr_t)button;
    // The message points at a word that holds the parameter's address, hence the double step. That
    // address may be null.
    const CtlBtnCreateParam* param = (const CtlBtnCreateParam*)*(const uintptr_t*)msg;
    // No hotkey is registered here; the text decoded message does that once there is text to
    // search.
    if (param && param->codedCaption) button->caption.SetCoded(frameId, param->codedCaption, 0);
    FrameSetGamepadFlags(frameId, 0x39, 0);
    FrameSubscribeMsg(frameId, FRAME_MSG_LANGUAGE);
    for (const StyleKey& entry : STYLE_KEYS)
        if (hdr->styles & entry.style) FrameRegisterKey(frameId, entry.key, entry.flags);
}

void DestroyButton(const FrameMsgHdr* hdr) {
    SButton* button = ButtonState(hdr);
    // The list is closed while the state still exists; clearing the param word afterwards makes a
    // late ButtonState call assert instead of reading freed memory.
    HandleCloseIfValid(button->imageList);
    delete button;
    *hdr->param = 0;
}

// The control's own messages; false for the others.
bool ButtonMessage(const FrameMsgHdr* hdr, SButton* button, uintptr_t msg, void* result) {
    const uint32_t frameId = hdr->frameId;
    switch (hdr->msgId) {
    case CTL_BTN_MSG_CLICK:
        // A click sent by message is dropped while the button is held down.
        if (!(button->state & STATE_PUSHED)) CtlBtnClick(frameId);
        return true;
    case CTL_BTN_MSG_SET_CHECKED:
        // Any nonzero value counts as checked. This path sends no notification, so code can set
        // the state silently; CtlBtnClick does the notifying.
        if (((button->state & STATE_CHECKED) != 0) != (msg != 0)) {
            button->state ^= STATE_CHECKED;
            InvalidateState(frameId);
        }
        return true;
    case CTL_BTN_MSG_IS_CHECKED:
        if (!result) ASSERT_TEXT("checked");
        *(uint32_t*)result = button->state & STATE_CHECKED ? 1 : 0;
        return true;
    case CTL_BTN_MSG_IS_PUSHED:
        if (!result) ASSERT_TEXT("pushed");
        *(uint32_t*)result = button->state & STATE_PUSHED ? 1 : 0;
        return true;
    case CTL_BTN_MSG_SET_IMAGE_INDEX:
        button->imageIndex = (uint32_t)msg;
        FrameContentInvalidateLayers(frameId, 1u << IMAGE_LAYER);
        return true;
    case CTL_BTN_MSG_SET_IMAGE_LIST: {
        HandleCloseIfValid(button->imageList);
        HFrameImageList list = (HFrameImageList)msg;
        // Duplicated, so the caller keeps its own handle and must still close it.
        button->imageList = list ? HandleCast<HFrameImageList>(HandleDuplicate(list)) : nullptr;
        FrameContentInvalidateLayers(frameId, 1u << IMAGE_LAYER);
        FrameInvalidateSize(frameId);
        return true;
    }
    case CTL_BTN_MSG_SET_TEXT:
        if (!msg) ASSERT_TEXT("codedText");
        // The old letter stops working now; the new one is registered when the decoded text
        // arrives.
        UnregisterHotkey(frameId, button);
        button->caption.SetCoded(frameId, (const wchar*)msg, 0);
        return true;
    case CTL_BTN_MSG_FLASH:
        Flash(frameId, button, (const float*)msg);
        return true;
    case CTL_BTN_MSG_SET_LITERAL:
        UnregisterHotkey(frameId, button);
        button->caption.SetLiteral((const wchar*)msg, ~0u);
        FrameContentInvalidateLayers(frameId, 1u << TEXT_LAYER);
        FrameInvalidateSize(frameId);
        // Literal text needs no decoding, so its hotkey can be registered at once, but after
        // SetLiteral, since the letter is read from the caption.
        RegisterHotkey(frameId, button);
        return true;
    case CTL_BTN_MSG_DRAW_CAPTION:
        DrawCaption(hdr, *(const FrameTextMsg*)msg);
        return true;
    default:
        return false;
    }
}

// Mouse input; false when a click's handler destroyed the button.
bool Mouse(const FrameMsgHdr* hdr, SButton* button, const FrameMsgMouse& mouse) {
    const uint32_t frameId = hdr->frameId;
    const bool onPress = hdr->styles & CTL_BTN_STYLE_CLICK_ON_PRESS;
    switch (hdr->msgId) {
    case FRAME_MSG_MOUSE_DOWN:
        if (mouse.button != 0 || !FrameIsEnabled(frameId)) break;
        SetPushed(frameId, button, true);
        // With click on press, this is the click and the release below adds none.
        if (onPress) CtlBtnClick(frameId);
        break;
    case FRAME_MSG_MOUSE_MOVE:
        if (!(mouse.buttonState & 1)) break;
        // A disabled button is not pushed again.
        if (mouse.over && !FrameIsEnabled(frameId)) break;
        // Dragging off the button with the mouse held releases it, and dragging back pushes it
        // again.
        SetPushed(frameId, button, mouse.over != 0);
        break;
    case FRAME_MSG_MOUSE_UP:
        // A release counts if the button is still pushed, so letting go after dragging off does
        // nothing.
        if (mouse.button != 0 || !(button->state & STATE_PUSHED)) break;
        // The state must change before the click, whose handler may free the button.
        SetPushed(frameId, button, false);
        if (mouse.over && !onPress) CtlBtnClick(frameId);
        break;
    default:
        break;
    }
    // Asks by frame id because the button pointer may be dangling by now.
    return FrameIsValid(frameId) != 0;
}

} // namespace

int32_t CtlBtnProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    const uint32_t frameId = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_CREATE:
        ((FrameClassCreate*)msg)->baseProc = CtlDefProc;
        return FrameCallBaseProc(hdr, msg, result);
    case FRAME_MSG_CREATE:
        CreateButton(hdr, msg);
        return FrameCallBaseProc(hdr, msg, result);
    case FRAME_MSG_DESTROY:
        DestroyButton(hdr);
        return FrameCallBaseProc(hdr, msg, result);
    case FRAME_MSG_CLASS_REGISTER:
    case FRAME_MSG_CLASS_UNREGISTER:
        return FrameCallBaseProc(hdr, msg, result);
    default:
        break;
    }
    // Comes after the create, destroy and class messages, which would find no state here.
    SButton* button = ButtonState(hdr);
    if (ButtonMessage(hdr, button, msg, result)) return FrameCallBaseProc(hdr, msg, result);
    switch (hdr->msgId) {
    case FRAME_MSG_DRAW_LAYER:
        // Other kinds of layer go to the base; for kind 0 this drawing replaces the base's.
        if (((const FrameMsgDrawLayer*)msg)->kind != 0) break;
        DrawBackground(hdr, *(const FrameMsgDrawLayer*)msg);
        return 0;
    case FRAME_MSG_CONTENT:
        DrawButton(hdr, button, *(const FrameMsgContent*)msg);
        break;
    case FRAME_MSG_ENABLE:
    case FRAME_MSG_KEY_FOCUS:
    case FRAME_MSG_MOUSE_HOVER:
    case FRAME_MSG_SHOW:
        // The caption and background colours depend on the enabled state and the mouse, so the
        // content is drawn again.
        FrameContentInvalidate(frameId);
        break;
    case FRAME_MSG_GAMEPAD_TARGET:
        // Until a box has been drawn the target keeps the values the sender put there.
        if (button->halfSize.x >= 0 && result) {
            FrameGamepadTarget* target = (FrameGamepadTarget*)result;
            target->x = button->halfSize.x;
            target->y = button->halfSize.y;
        }
        break;
    case FRAME_MSG_GET_INSETS:
        *(MathRect*)result = {4, 4, 4, 4};
        return 0;
    case FRAME_MSG_KEY_DOWN:
        if (IsClickKey(hdr->styles, *button, ((const FrameMsgKey*)msg)->key)) {
            CtlBtnClick(frameId);
            // The click may have destroyed the frame, so the base must not be called for it.
            if (!FrameIsValid(frameId)) return 0;
        }
        break;
    case FRAME_MSG_MOUSE_DOWN:
    case FRAME_MSG_MOUSE_MOVE:
    case FRAME_MSG_MOUSE_UP:
        if (!Mouse(hdr, button, *(const FrameMsgMouse*)msg)) return 0;
        break;
    case FRAME_MSG_MEASURE:
        MeasureButton(hdr, *button, *(const FrameMsgMeasure*)msg);
        break;
    case FRAME_MSG_TEXT_STYLE:
        FrameContentInvalidateLayers(frameId, (1u << IMAGE_LAYER) | (1u << TEXT_LAYER));
        FrameInvalidateSize(frameId);
        break;
    case FRAME_MSG_TEXT_DECODED:
        button->caption.Decoded(((const FrameMsgTextDecoded*)msg)->text);
        FrameContentInvalidateLayers(frameId, 1u << TEXT_LAYER);
        FrameInvalidateSize(frameId);
        // The hotkey can be read only now that the caption's text is known.
        RegisterHotkey(frameId, button);
        break;
    case FRAME_MSG_TIMER:
        // A tick that arrives after flashing has stopped is ignored, or it would hide the caption.
        if (((const FrameMsgTimer*)msg)->code != FLASH_TIMER || button->flashPeriod == 0.0f) break;
        button->state ^= STATE_FLASH_PHASE;
        // Armed again at each tick with the current period, which is how a changed period takes
        // effect.
        FrameSetTimer(frameId, FLASH_TIMER, button->flashPeriod);
        FrameContentInvalidateLayers(frameId, 1u << TEXT_LAYER);
        break;
    case FRAME_MSG_LANGUAGE:
        // The letter belongs to the old language's text, so it goes before the redecode; the
        // decoded message registers the new one.
        if (button->caption.decodedStart != 0) UnregisterHotkey(frameId, button); // a plain caption stays
        if (button->caption.Redecode(frameId, ((const FrameMsgLanguage*)msg)->flag)) {
            FrameContentInvalidateLayers(frameId, 1u << TEXT_LAYER);
            FrameInvalidateSize(frameId);
        }
        break;
    default:
        break;
    }
    return FrameCallBaseProc(hdr, msg, result);
}

// Updates the checked state first, then notifies. Check boxes and radio buttons can send two
// notifications, the state change and then the click, and the frame is checked in between because
// a handler may destroy it.
void CtlBtnClick(uint32_t frameId) {
    if (!FrameIsEnabled(frameId)) return;
    const uint32_t styles = FrameTestStyles(frameId, ~0u);
    if (styles & CTL_BTN_STYLE_CHECKBOX) {
        const unsigned checked = !CtlBtnIsChecked(frameId);
        CtlBtnSetChecked(frameId, checked);
        FrameNotify(frameId, checked ? CTL_BTN_NOTIFY_CHECKED : CTL_BTN_NOTIFY_UNCHECKED, 0, 0);
        if (!FrameIsValid(frameId)) return;
    } else if (styles & CTL_BTN_STYLE_RADIO) {
        // Clicking a radio button that is already checked sends no checked notification, yet the
        // others are still cleared and the click is still reported.
        if (!CtlBtnIsChecked(frameId)) {
            CtlBtnSetChecked(frameId, 1);
            FrameNotify(frameId, CTL_BTN_NOTIFY_CHECKED, 0, 0);
            if (!FrameIsValid(frameId)) return;
        }
        const uint32_t parent = FrameGetParent(frameId);
        // The group style marks the first button of a group. With A (group), B, C, D (group), a
        // click on C clears B and A going back and stops at D going forward. A clicked group
        // button skips the backward walk, and a sibling that is not a button ends either one.
        if (!(styles & CTL_BTN_STYLE_GROUP)) {
            for (uint32_t sib = FrameGetRelated(parent, FRAME_REL_CHILD_PREV, frameId); sib && IsButton(sib);
                 sib = FrameGetRelated(parent, FRAME_REL_CHILD_PREV, sib)) {
                if (FrameTestStyles(sib, CTL_BTN_STYLE_RADIO)) CtlBtnSetChecked(sib, 0);
                // Tested after the clearing, because the marked button belongs to this group; the
                // forward walk tests it before, because there it begins the next.
                if (FrameTestStyles(sib, CTL_BTN_STYLE_GROUP)) break;
            }
        }
        for (uint32_t sib = FrameGetRelated(parent, FRAME_REL_CHILD_NEXT, frameId);
             sib && IsButton(sib) && !FrameTestStyles(sib, CTL_BTN_STYLE_GROUP);
             sib = FrameGetRelated(parent, FRAME_REL_CHILD_NEXT, sib)) {
            if (FrameTestStyles(sib, CTL_BTN_STYLE_RADIO)) CtlBtnSetChecked(sib, 0);
        }
    }
    FrameNotify(frameId, CTL_BTN_NOTIFY_CLICKED, 0, 0);
}

// The first underscore decides: "Save _as" gives 'A'. If a digit or letter does not follow it, the
// result is 0 and later underscores are not tried; one at the very end reads the terminator and
// gives 0 too.
uint32_t CtlBtnGetHotkey(const wchar* caption) {
    for (const wchar* c = caption; *c; ++c) {
        if (*c != u'_') continue;
        const wchar key = CharToUpperAscii(c[1]);
        return (key >= u'0' && key <= u'9') || StrIsLetter(key) ? key : 0;
    }
    return 0;
}

void CtlBtnSetChecked(uint32_t frameId, unsigned checked) {
    FrameSendMsg(frameId, CTL_BTN_MSG_SET_CHECKED, checked, nullptr);
}

unsigned CtlBtnIsChecked(uint32_t frameId) {
    // Starts at 0, so a frame that does not answer counts as unchecked.
    uint32_t checked = 0;
    FrameSendMsg(frameId, CTL_BTN_MSG_IS_CHECKED, 0, &checked);
    return checked;
}

unsigned CtlBtnIsPushed(uint32_t frameId) {
    uint32_t pushed = 0;
    FrameSendMsg(frameId, CTL_BTN_MSG_IS_PUSHED, 0, &pushed);
    return pushed;
}

void CtlBtnSetText(uint32_t frameId, const wchar* codedText) {
    if (!frameId) ASSERT_TEXT("frameId");
    if (!codedText) ASSERT_TEXT("codedText");
    FrameSendMsg(frameId, CTL_BTN_MSG_SET_TEXT, (uintptr_t)codedText, nullptr);
}

void CtlBtnSetLiteral(uint32_t frameId, const wchar* text) {
    if (!frameId) ASSERT_TEXT("frameId");
    if (!text) ASSERT_TEXT("text");
    FrameSendMsg(frameId, CTL_BTN_MSG_SET_LITERAL, (uintptr_t)text, nullptr);
}

// Setting a list keeps the old index, so both are sent; the button duplicates the list and the
// caller still owns its handle.
void CtlBtnSetImage(uint32_t frameId, HFrameImageList imageList, unsigned index) {
    FrameSendMsg(frameId, CTL_BTN_MSG_SET_IMAGE_LIST, (uintptr_t)imageList, nullptr);
    FrameSendMsg(frameId, CTL_BTN_MSG_SET_IMAGE_INDEX, index, nullptr);
}
