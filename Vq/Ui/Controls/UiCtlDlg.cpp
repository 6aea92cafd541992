// UiCtlDlg.cpp: the chrome of the game's floating windows: insets, content layers, the non-client hit test,
// the close keys and the placement broadcasts.
#include "Vq/Ui/Controls/UiCtlDlg.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Handle.h"
#include "Engine/Gr/GrModel.h"
#include "Vq/Pref/Pref.h"
#include "Vq/Ui/UiInput.h"
#include "Vq/UiMsg/UiMsg.h"

namespace {

// Draws the border, title bar, close and pin boxes of a floating window and decides which keys
// close it. UiCtlDlgProc deals with class registration first, lets UiCtlDlgAnswer settle insets
// and hit tests without the base, and passes the remaining messages through UiCtlDlgHandle and
// then on to the base. The windows share one image list, which lives from class registration to
// unregistration. The body colour sits in the window's class parameter, while the pinned state is
// read from its position each time it is needed. Whatever changes the pinned state or the
// preference must run the close-key rule again, or the registered keys go stale.
constexpr uint32_t UI_CTL_DLG_KEY_ESCAPE = 9;
constexpr uint32_t UI_CTL_DLG_KEY_GAMEPAD_CLOSE = 302;
constexpr uint32_t UI_CTL_DLG_PREF_DISABLE_CLOSE = 69; // CheckWindowDisableClose
constexpr uint32_t UI_CTL_DLG_TINT_COLOUR = 0x50ffffff;
constexpr uint32_t UI_CTL_DLG_TITLE_COLOUR = 0xffdcdcdc;
constexpr uint32_t UI_CTL_DLG_ART_BLEND = 7;
constexpr uint32_t UI_CTL_DLG_BUTTONS_ART = 134733;
// One bit for each content layer: shifting 1 by the layer count and subtracting 1 sets the bits
// below it.
constexpr uint32_t UI_CTL_DLG_ALL_LAYERS = (1u << FRAME_CONTENT_LAYERS) - 1;
constexpr uint32_t UI_CTL_DLG_NC_BOX_MASK = (1u << FRAME_NC_CLOSE) | (1u << FRAME_NC_TOGGLE);
// Layer 2 holds the box images and layer 5 the gamepad glyph, so a change of hover or press
// redraws these two and leaves body and title alone.
constexpr uint32_t UI_CTL_DLG_BOX_LAYERS = (1u << 2) | (1u << 5);

// Images of the shared list.
enum : unsigned {
    UI_CTL_DLG_IMG_PIN = 3,    // unpinned; +1 under the mouse
    UI_CTL_DLG_IMG_PINNED = 5, // pinned; +1 under the mouse
    UI_CTL_DLG_IMAGES = 7,
};

// Images 0 to 2 are the close box as numbered by UiCtlCloseImage; the pin images follow from 3.
HFrameImageList s_imgList;

// Either sizing flag brings a title bar with it, even when UI_CTL_DLG_TITLE is not set.
bool UiCtlDlgHasTitle(uint32_t flags) {
    return flags & (UI_CTL_DLG_TITLE | UI_CTL_DLG_SIZE_WIDTH | UI_CTL_DLG_SIZE_HEIGHT);
}

// The pin box's horizontal offset from the right edge and the boxes' vertical offset from the top.
float UiCtlDlgPinRight(bool title) {
    return title ? -26.0f : -28.0f;
}
float UiCtlDlgBoxTop(bool title) {
    return title ? -2.0f : 2.0f;
}

void UiCtlDlgApplyCloseKeys(const FrameMsgHdr* hdr) {
    UiCtlDlgSetCloseKeys(hdr->frameId, hdr->classFlags & UI_CTL_DLG_CLOSE_BOX,
                         !(hdr->classFlags & UI_CTL_DLG_NO_CLOSE_KEYS));
}

// The record is a local variable, so a receiver has to copy the id out; the pointer is dead once
// this returns.
void UiCtlDlgBroadcastPlaced(uint32_t frameId) {
    uint32_t record = frameId;
    FrameBroadcastMsg(UI_MSG_WINDOW_PLACED, (uintptr_t)&record, nullptr);
}

// y grows upwards, so y1 is the top inset. A titled window with the extra insets gets {14, 16, 14,
// 30}. An untitled one with a box has its top set to 16 rather than added to, whichever base was
// chosen.
void UiCtlDlgGetInsets(uint32_t flags, MathRect* insets) {
    *insets = {9, 10, 9, 3};
    if (!(flags & UI_CTL_DLG_NO_EXTRA_INSETS)) *insets = {14, 16, 14, 10};
    if (UiCtlDlgHasTitle(flags))
        insets->y1 += 20;
    else if (flags & (UI_CTL_DLG_CLOSE_BOX | UI_CTL_DLG_PIN_BOX))
        insets->y1 = 16;
}

// The order of the tests matters: a fixed-size window keeps its art whatever the colour, and a
// colour with non-zero alpha outranks the choice by sizing axis.
uint32_t UiCtlDlgBodyArt(uint32_t flags, uint32_t colour) {
    if (!(flags & (UI_CTL_DLG_SIZE_WIDTH | UI_CTL_DLG_SIZE_HEIGHT))) return 134712;
    if (colour >> 24) return 158484;
    if (!(flags & UI_CTL_DLG_SIZE_HEIGHT)) return 293020;
    if (!(flags & UI_CTL_DLG_SIZE_WIDTH)) return 293021;
    return 134711;
}

void UiCtlDlgDrawBody(const FrameMsgHdr* hdr, const FrameMsgContent& record, uint32_t colour) {
    const uint32_t frameId = hdr->frameId, flags = hdr->classFlags;
    const MathRect& w = record.window;
    // The art reaches past the window by 3 at the sides, 5 below and 12 above. A window {0, 0,
    // 200, 100} gives {-3, -5, 203, 112}; with a title, the strip takes y 80 to 112 and the body
    // ends at 80, the lower edge of the 20-unit title bar.
    const MathRect b = {w.x0 - 3, w.y0 - 5, w.x1 + 3, w.y1 + 12};
    if (!UiCtlDlgHasTitle(flags)) {
        if (!(record.layerMask & (1u << 1))) return;
        HGrModel model = nullptr;
        UiCtlAddArtGrid(frameId, b, 134710, 128, 128, 1, &model);
        if (model && (flags & UI_CTL_DLG_TINT)) GrModelSetColor(model, &UI_CTL_DLG_TINT_COLOUR);
        // The model handle was asked for just to tint it and is released here; it may still be
        // null, hence the checked close.
        HandleCloseIfValid(model);
        return;
    }
    const MathRect body = {b.x0, b.y0, b.x1, b.y1 - 32};
    // Alpha 0 means no fill. The fill goes into layer 0 and is inset from the art's edges, so it
    // needs its own layer test ahead of the one for layer 1.
    if ((record.layerMask & 1u) && (colour >> 24))
        UiCtlAddColor(frameId, {body.x0 + 10, body.y0 + 14, body.x1 - 10, body.y1}, colour, 0);
    if (!(record.layerMask & (1u << 1))) return;
    UiCtlAddArtGrid(frameId, {b.x0, b.y1 - 32, b.x1, b.y1}, 134731, 128, 32, 1, nullptr);
    UiCtlAddArtGrid(frameId, body, UiCtlDlgBodyArt(flags, colour), 128, 128, 1, nullptr);
}

void UiCtlDlgDrawTitle(const FrameMsgHdr* hdr, const FrameMsgContent& record) {
    const uint32_t frameId = hdr->frameId;
    // With a gamepad in use the hotkey is left empty, which makes UiCtlDlgFormatTitle drop the
    // brackets too. A change of input device redraws the content, so the title follows.
    const wchar* hotkey = FrameIsGamepadActive() ? u"" : FrameGetHotkeyText(frameId);
    wchar title[UI_CTL_DLG_TITLE_CHARS];
    const unsigned chars = UiCtlDlgFormatTitle(title, FrameGetTitle(frameId), hotkey);
    const MathRect& w = record.window;
    // 46 keeps the text clear of both boxes: in a titled window the pin box starts 42 from the
    // right edge (26 + 16).
    const float right = w.x1 - (hdr->classFlags & UI_CTL_DLG_CLOSE_BOX ? 46.0f : 16.0f);
    FrameContentAddText(frameId, title, chars, {w.x0 + 16, w.y1 - 20, right, w.y1},
                        FRAME_TEXT_SINGLE_LINE | FRAME_TEXT_CENTER_Y, FRAME_TEXT_STYLE_DEFAULT, 0,
                        UI_CTL_DLG_TITLE_COLOUR, nullptr, nullptr, 3);
}

void UiCtlDlgDrawGamepadGlyph(uint32_t frameId, const MathRect& w) {
    HFrameImageList list = nullptr;
    unsigned index = 0;
    // When the close key has no art to show, the window simply goes without a glyph.
    if (!UiInputGetBindingArt(UI_CTL_DLG_KEY_GAMEPAD_CLOSE, &list, &index, nullptr, nullptr, nullptr) ||
        !list)
        return;
    FrameContentAddImage(frameId, {w.x1 - 16, w.y1 - 22, w.x1 - 3, w.y1 - 9}, list, index, 5, nullptr);
}

void UiCtlDlgDrawBoxes(const FrameMsgHdr* hdr, const FrameMsgContent& record) {
    const uint32_t frameId = hdr->frameId, flags = hdr->classFlags;
    const MathRect& w = record.window;
    const bool title = UiCtlDlgHasTitle(flags), pinned = UiCtlDlgIsPinned(frameId);
    if ((flags & UI_CTL_DLG_CLOSE_BOX) && (record.layerMask & (1u << 2)))
        FrameContentAddImage(frameId, {w.x1 - 24, w.y1 - 18, w.x1 - 8, w.y1 - 2}, s_imgList,
                             UiCtlCloseImage(record.ncClick, record.ncTrack), 2, nullptr);
    // These conditions repeat the rule under which UiCtlDlgSetCloseKeys registers the gamepad key,
    // so the glyph appears where the key works. Change both together.
    if ((flags & UI_CTL_DLG_CLOSE_BOX) && (record.layerMask & (1u << 5)) && FrameIsGamepadActive() &&
        !(flags & UI_CTL_DLG_NO_CLOSE_KEYS) && !pinned)
        UiCtlDlgDrawGamepadGlyph(frameId, w);
    if ((flags & UI_CTL_DLG_PIN_BOX) && (record.layerMask & (1u << 2))) {
        // The highlighted image shows while the mouse is over the box but not pressing it. Pinned
        // and hovered gives 5 + 1 = 6, the last of the seven images.
        const bool hover = record.ncTrack == FRAME_NC_TOGGLE && record.ncClick != FRAME_NC_TOGGLE;
        const unsigned image = (pinned ? UI_CTL_DLG_IMG_PINNED : UI_CTL_DLG_IMG_PIN) + (hover ? 1 : 0);
        // The offsets come from the same helpers as in UiCtlDlgHitTest, which keeps the pin image
        // and its clickable area together.
        const float x = w.x1 + UiCtlDlgPinRight(title), y = w.y1 + UiCtlDlgBoxTop(title);
        FrameContentAddImage(frameId, {x - 16, y - 16, x, y}, s_imgList, image, 2, nullptr);
    }
}

void UiCtlDlgContent(const FrameMsgHdr* hdr, const FrameMsgContent& record) {
    UiCtlDlgDrawBody(hdr, record, (uint32_t)*hdr->param);
    if (UiCtlDlgHasTitle(hdr->classFlags) && (record.layerMask & (1u << 3))) UiCtlDlgDrawTitle(hdr, record);
    UiCtlDlgDrawBoxes(hdr, record);
}

// Half-open, so a point on the border between two areas belongs to one of them.
bool UiCtlDlgInside(float v, float low, float high) {
    return low <= v && v < high;
}

// The element under the point, or FRAME_NC_NONE where the toolkit's own answer stands.
uint32_t UiCtlDlgHitTest(uint32_t flags, const FrameMsgHitTest& test) {
    const float x = test.point.x, y = test.point.y, w = test.size.x, h = test.size.y;
    const bool title = UiCtlDlgHasTitle(flags);
    const uint32_t sizing = flags & (UI_CTL_DLG_SIZE_WIDTH | UI_CTL_DLG_SIZE_HEIGHT);
    // The grip is the 28 by 24 corner at the bottom right, y being 0 at the bottom. It is tested
    // first and therefore wins over anything it overlaps in a very small window.
    if (sizing && UiCtlDlgInside(x, w - 28, w) && UiCtlDlgInside(y, 0, 24))
        return sizing == UI_CTL_DLG_SIZE_WIDTH    ? FRAME_NC_RIGHT
               : sizing == UI_CTL_DLG_SIZE_HEIGHT ? FRAME_NC_BOTTOM
                                                  : FRAME_NC_BOTTOM_RIGHT;
    const float top = h + UiCtlDlgBoxTop(title);
    // In a titled window 200 wide, the close box covers x 176 to 192 and the pin box 158 to 174,
    // both 16 high.
    const bool boxBand = UiCtlDlgInside(y, top - 16, top);
    const float closeRight = w + (title ? -8.0f : -10.0f);
    if ((flags & UI_CTL_DLG_CLOSE_BOX) && boxBand && UiCtlDlgInside(x, closeRight - 16, closeRight))
        return FRAME_NC_CLOSE;
    const float pinRight = w + UiCtlDlgPinRight(title);
    if ((flags & UI_CTL_DLG_PIN_BOX) && boxBand && UiCtlDlgInside(x, pinRight - 16, pinRight))
        return FRAME_NC_TOGGLE;
    // The caption comes last because a titled window's boxes lie inside its band; tested earlier,
    // it would take their clicks and start a move instead.
    if (title && UiCtlDlgInside(x, 0, w) && UiCtlDlgInside(y, h - 20, h)) return FRAME_NC_CAPTION;
    return FRAME_NC_NONE;
}

// Drops a pinned mark from a window that has no pin box: the mark would withhold the close keys,
// and there would be no box to clear it with. Should setting the position cause another rect
// change, the mark is already gone and the branch is skipped. The keys are applied last because
// they depend on the mark.
void UiCtlDlgRectChanged(const FrameMsgHdr* hdr) {
    FramePosition position;
    FrameGetPosition(hdr->frameId, &position);
    if ((position.pinFlags & FRAME_PIN_MARK) && !(hdr->classFlags & UI_CTL_DLG_PIN_BOX)) {
        position.pinFlags &= ~FRAME_PIN_MARK;
        FrameSetPosition(hdr->frameId, &position);
    }
    UiCtlDlgApplyCloseKeys(hdr);
}

// Keeps a margin of 8 on each side: a root of 1024 by 768 gives a window of 1008 by 752 at (8, 8).
void UiCtlDlgFillRoot(uint32_t frameId) {
    MathVec2 root, position, size;
    FrameGetRootSize(&root);
    FrameGetGeometry(frameId, &position, &size, nullptr, nullptr);
    const MathVec2 wanted = {root.x - 16, root.y - 16};
    // Why: placing the window queues it for layout again; an unchanged place must not loop.
    if (position.x == 8 && position.y == 8 && size.x == wanted.x && size.y == wanted.y) return;
    FrameSetRect(frameId, {8, 8}, wanted);
}

// Checks the registration rule again at the moment of the key press. Escape also depends on the
// preference, whereas the gamepad key does not.
bool UiCtlDlgClosesOnKey(const FrameMsgHdr* hdr, uint32_t key) {
    const uint32_t flags = hdr->classFlags;
    if (!(flags & UI_CTL_DLG_CLOSE_BOX) || (flags & UI_CTL_DLG_NO_CLOSE_KEYS) ||
        UiCtlDlgIsPinned(hdr->frameId))
        return false;
    if (key == UI_CTL_DLG_KEY_GAMEPAD_CLOSE) return true;
    return key == UI_CTL_DLG_KEY_ESCAPE && !PrGetFlag(UI_CTL_DLG_PREF_DISABLE_CLOSE);
}

void UiCtlDlgRegisterClass() {
    if (s_imgList) ASSERT_TEXT("!s_imgList");
    wchar path[FILE_ID_PATH_CHARS];
    FileIdToPath(UI_CTL_DLG_BUTTONS_ART, path);
    // The strip is 128 by 16, room for eight 16 by 16 cells, of which seven are used.
    s_imgList = FrameImageListCreate(0, 0, 18, {16, 16}, {128, 16}, path, UI_CTL_DLG_IMAGES);
}

void UiCtlDlgUnregisterClass() {
    HandleCloseIfValid(s_imgList);
    // Cleared so that registering the class again passes the assertion above.
    s_imgList = nullptr;
}

// The messages answered without the base; false for the others.
bool UiCtlDlgAnswer(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    switch (hdr->msgId) {
    case FRAME_MSG_GET_INSETS:
        UiCtlDlgGetInsets(hdr->classFlags, (MathRect*)result);
        return true;
    case FRAME_MSG_HIT_TEST: {
        const FrameMsgHitTest& test = *(const FrameMsgHitTest*)msg;
        // A zero element leaves the result as it came in. The base is not asked in either case,
        // since the message counts as answered.
        if (const uint32_t element = UiCtlDlgHitTest(hdr->classFlags, test)) *test.result = element;
        return true;
    }
    default:
        return false;
    }
}

void UiCtlDlgHandle(const FrameMsgHdr* hdr, uintptr_t msg) {
    const uint32_t frameId = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
        UiCtlDlgApplyCloseKeys(hdr);
        // Both subscriptions feed cases below: the preference changes the Escape key, the input
        // device changes the title's hotkey and the glyph.
        FrameSubscribeMsg(frameId, UI_MSG_PREF_FLAG_CHANGED);
        FrameSubscribeMsg(frameId, FRAME_MSG_INPUT_DEVICE);
        break;
    case FRAME_MSG_CONTENT:
        UiCtlDlgContent(hdr, *(const FrameMsgContent*)msg);
        break;
    case FRAME_MSG_NC_STATE:
        if (((const FrameMsgNcState*)msg)->mask & UI_CTL_DLG_NC_BOX_MASK)
            FrameContentInvalidateLayers(frameId, UI_CTL_DLG_BOX_LAYERS);
        break;
    case FRAME_MSG_KEY_DOWN:
        // Why: the frame may also get the key as the focus holder; only a key the rule grants closes.
        if (UiCtlDlgClosesOnKey(hdr, ((const FrameMsgKey*)msg)->key)) FrameClose(frameId);
        break;
    // Pinning counts as a placement for listeners, and it also takes the close keys away or gives
    // them back.
    case FRAME_MSG_NC_TOGGLE:
        UiCtlDlgBroadcastPlaced(frameId);
        UiCtlDlgApplyCloseKeys(hdr);
        break;
    case FRAME_MSG_RECT_CHANGED:
        UiCtlDlgRectChanged(hdr);
        break;
    case FRAME_MSG_LAYOUT:
        if (hdr->classFlags & UI_CTL_DLG_FILL_ROOT) UiCtlDlgFillRoot(frameId);
        break;
    case FRAME_MSG_NC_MOVE_END:
    case FRAME_MSG_NC_SIZE_END:
        if (!(hdr->classFlags & UI_CTL_DLG_NO_PLACED_MSG)) UiCtlDlgBroadcastPlaced(frameId);
        break;
    case FRAME_MSG_INPUT_DEVICE:
        FrameContentInvalidate(frameId);
        break;
    case UI_MSG_PREF_FLAG_CHANGED:
        if (msg && ((const PrefMsg*)msg)->pref == UI_CTL_DLG_PREF_DISABLE_CLOSE) UiCtlDlgApplyCloseKeys(hdr);
        break;
    // The new colour is stored in the class parameter, where UiCtlDlgContent reads it; sending the
    // same colour again costs no redraw.
    case UI_CTL_MSG_SET_COLOR:
        if (*hdr->param != msg) {
            *hdr->param = msg;
            FrameContentInvalidateLayers(frameId, UI_CTL_DLG_ALL_LAYERS);
        }
        break;
    default:
        break;
    }
}

} // namespace

// Pressed needs both elements on the close box: dragging off it while holding the button returns
// to image 0.
unsigned UiCtlCloseImage(uint32_t clickElement, uint32_t trackElement) {
    if (trackElement != FRAME_NC_CLOSE) return 0;
    return clickElement == FRAME_NC_CLOSE ? 2 : 1;
}

void UiCtlAddArtGrid(uint32_t frameId, const MathRect& rect, uint32_t fileId, unsigned artWidth,
                     unsigned artHeight, unsigned layer, HGrModel* outModel) {
    wchar path[FILE_ID_PATH_CHARS];
    FileIdToPath(fileId, path);
    FrameContentAddArtGrid(frameId, rect, path, {artWidth, artHeight}, UI_CTL_DLG_ART_BLEND, 0, layer,
                           outModel);
}

void UiCtlAddColor(uint32_t frameId, const MathRect& rect, uint32_t colour, unsigned layer) {
    HGrMaterial material = GrMaterialCreateColor(&colour);
    FrameContentAddMaterial(frameId, rect, material, {0, 0}, {1, 1}, layer, nullptr);
    HandleClose(material);
}

// A title "Map" with hotkey "M" becomes "Map  [M]", 8 characters. The appends share one count and
// stop at 63, so a long title uses up the room and the hotkey part is cut or lost.
unsigned UiCtlDlgFormatTitle(wchar* out, const wchar* title, const wchar* hotkey) {
    unsigned n = 0;
    const auto append = [out, &n](const wchar* text) {
        for (; *text && n < UI_CTL_DLG_TITLE_CHARS - 1; ++text) out[n++] = *text;
    };
    append(title);
    if (*hotkey) {
        append(u"  [");
        append(hotkey);
        append(u"]");
    }
    // Why: a cut right after a high surrogate would leave half a character.
    if (n == UI_CTL_DLG_TITLE_CHARS - 1 && out[n - 1] >= 0xD800 && out[n - 1] <= 0xDBFF) --n;
    out[n] = 0;
    return n;
}

bool UiCtlDlgIsPinned(uint32_t frameId) {
    FramePosition position;
    FrameGetPosition(frameId, &position);
    return position.pinFlags & FRAME_PIN_MARK;
}

// Brings both keys in line with the current state, so it can be called after any change. Escape is
// unregistered explicitly when the preference blocks it, because an earlier call may have
// registered it.
void UiCtlDlgSetCloseKeys(uint32_t frameId, bool hasCloseBox, bool closable) {
    if (!hasCloseBox || !closable || UiCtlDlgIsPinned(frameId)) {
        FrameUnregisterKey(frameId, UI_CTL_DLG_KEY_GAMEPAD_CLOSE, 0);
        FrameUnregisterKey(frameId, UI_CTL_DLG_KEY_ESCAPE, 0);
        return;
    }
    FrameRegisterKey(frameId, UI_CTL_DLG_KEY_GAMEPAD_CLOSE, 0);
    if (PrGetFlag(UI_CTL_DLG_PREF_DISABLE_CLOSE))
        FrameUnregisterKey(frameId, UI_CTL_DLG_KEY_ESCAPE, 0);
    else
        FrameRegisterKey(frameId, UI_CTL_DLG_KEY_ESCAPE, 0);
}

int32_t UiCtlDlgProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_REGISTER:
        UiCtlDlgRegisterClass();
        return 0;
    case FRAME_MSG_CLASS_UNREGISTER:
        UiCtlDlgUnregisterClass();
        return 0;
    default:
        break;
    }
    // Answered messages stop here. Those that UiCtlDlgHandle acts on still reach the base
    // afterwards, so its own handling is added to, not replaced.
    if (UiCtlDlgAnswer(hdr, msg, result)) return 0;
    UiCtlDlgHandle(hdr, msg);
    return FrameCallBaseProc(hdr, msg, result);
}
