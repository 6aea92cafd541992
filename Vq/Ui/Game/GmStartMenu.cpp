// GmStartMenu.cpp: the start-menu bar, its drop-down list and the list's entry rows.
#include "Vq/Ui/Game/GmStartMenu.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Mem.h"
#include "Engine/Controls/CtlBtn.h"
#include "Engine/Controls/CtlDragModel.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Text/Text.h"
#include "Vq/Const/ConstKey.h"
#include "Vq/Ui/Controls/UiCtlSkin.h"
#include "Vq/Ui/UiArt.h"
#include "Vq/Ui/UiInput.h"
#include "Vq/Ui/Game/GmStartMenuBase.h"
#include "Vq/Ui/Game/GmStartMenuParts.h"

#include <new>

namespace {

constexpr uint32_t SM_BAR_STYLE_BITS = CTL_BTN_STYLE_CHECKBOX | CTL_BTN_STYLE_CLICK_ON_PRESS | CTL_BTN_STYLE_NO_BOX;
constexpr unsigned SM_BAR_CAPTION = 842;
constexpr uint32_t SM_BAR_ART = 143780;
constexpr uint32_t SM_LIST_ART = 143778;
constexpr uint32_t SM_LIST_STYLE = 0x300;
constexpr float SM_LIST_OVERLAP = 15;
constexpr float SM_LIST_MIN_WIDTH = 180;
// Squared distance in frame units, so the threshold is 4 units of travel and the tests need no
// square root. A move of 3 by 2 gives 13 and is still a click; 4 by 0 gives 16 and starts a drag.
constexpr float SM_DRAG_START_SQ = 16;
constexpr unsigned SM_DIVIDER_CODE = 0x100; // dividers are numbered from here, clear of the items
// Equal to the item count, the first number that is no item, so dividers and items can share one
// order table.
constexpr unsigned SM_DIVIDER = START_MENU_ITEMS;
// The list from the bottom row up; SM_DIVIDER marks a divider row.
constexpr unsigned SM_LIST_ORDER[] = {3, 12, 6, SM_DIVIDER, 16, 13, 14, 5, 4, SM_DIVIDER, 10, 11, 9, 8,
                                      SM_DIVIDER, 15, 2, 0, 7, 1};
constexpr uint32_t SM_ENABLED_COLOUR = 0xFFFFEAB8;
constexpr uint32_t SM_DIM_COLOUR = 0xFFA0A0A0;
constexpr float SM_ROW_HEIGHT = 24;
constexpr float SM_ICON_SIZE = 21;
constexpr float SM_ICON_GAP = 28;
constexpr uint32_t SM_ICON_STYLE = 0x3000300;
constexpr unsigned SM_ICON_MSG_DRAG_MODEL = 96;
constexpr unsigned SM_ICON_MSG_HIGHLIGHT = 97;
constexpr unsigned SM_ICON_NOTIFY_HIGHLIGHT = 11;
constexpr unsigned SM_SELECTION_MSG_HOVER = 85;
constexpr uint32_t SM_PREF_FLAG_DRAG_OUT = 105;
constexpr uint32_t SM_CURSOR_NO_DROP_ART = 8957;
constexpr uint32_t SM_CURSOR_NO_DROP_IMAGE = 89820;
constexpr uint32_t SM_CURSOR_DROP_ART = 9075;
constexpr uint32_t SM_KEY_ACTION_START_MENU = 303;
constexpr float SM_GLYPH_SIZE = 17;
constexpr uint32_t SM_CAPTION_COLOUR = 0xFFF0F0F0;
constexpr uint32_t SM_CAPTION_FONT_FLAGS = 0x40;
// Why the button's text layer and not 7: layer 7 is the key focus's blinking layer, which the text pass may
// not fill, so the caption "Menu" never showed.
constexpr unsigned SM_CAPTION_LAYER = 6;
constexpr float SM_CAPTION_INNER = 9;
constexpr float SM_CAPTION_OUTER_MAX = 22;

// Child codes within an entry row. The key label is optional: SmEntryCreate leaves it out when a
// gamepad is active or the item has no key, so code that looks for it must accept 0.
enum : uint32_t { SM_CHILD_ICON = 0, SM_CHILD_SELECTION = 1, SM_CHILD_CAPTION = 2, SM_CHILD_KEY = 3 };

// State of one bar, kept in the frame's param slot. The open list is not recorded here; it is
// looked up by its child code each time, so no stale frame id can be left behind after it closes.
struct SmBar {
    uint32_t frameId;
    uint32_t menuCode;
    MathVec2 downPoint;
    // Set once a press on the bar has travelled far enough to count as a drag into the list.
    // Releases are ignored while it is false, so a plain click leaves the list open.
    bool tracking;
    bool leftHalf;
    // False after a gamepad press opened the list: the next tracked release is then swallowed and
    // sets this instead of choosing a row.
    bool releaseChooses;
};
struct SmList {
    uint32_t frameId;
    // Item whose row is lit by a drag from the bar; START_MENU_ITEMS when there is none.
    uint32_t hotItem;
    // Number of divider rows made so far, which gives the next one its child code.
    uint32_t dividers;
};
struct SmEntry {
    MathVec2 downPoint;
    // True from the start of a drag-out until its end. It keeps further moves from starting a
    // second drag and a release from choosing the item.
    bool dragging;
    uint32_t frameId;
    uint32_t item;
};

// Number of live class registrations; the image list below exists while this is above zero.
unsigned s_smClassRefCount;
HFrameImageList s_smImageList;

// Gives null when the frame has no param slot, and also before the record is made and after it is
// freed. That is why the procs test the record before using it.
template <typename T> T* SmGet(const FrameMsgHdr* hdr) {
    return hdr->param ? (T*)*hdr->param : nullptr;
}
template <typename T> T* SmNew(const FrameMsgHdr* hdr) {
    if (*hdr->param) ASSERT_TEXT("!*hdr->param");
    // The empty parentheses zero the record, so flags start false and counts at 0; a field whose
    // idle value is not zero must be set by the caller.
    T* record = new (MEM_ALLOC(sizeof(T))) T();
    *hdr->param = (uintptr_t)record;
    return record;
}
template <typename T> void SmFree(const FrameMsgHdr* hdr) {
    T* record = SmGet<T>(hdr);
    // A destroy message for a frame that never got its record is harmless. Below, the slot is
    // cleared before the record goes, so a later SmGet finds null and not freed memory.
    if (!record) return;
    *hdr->param = 0;
    record->~T();
    MemFree(record);
}

float SmDistSq(const MathVec2& a, const MathVec2& b) {
    const float dx = a.x - b.x, dy = a.y - b.y;
    return dx * dx + dy * dy;
}

// Which halves of its parent the frame's centre lies in.
void SmHalves(uint32_t frameId, bool* rightHalf, bool* upperHalf) {
    // The comparisons are strict, so a frame centred exactly counts as left and lower. A bar 84
    // wide at x 900 in a parent of 1000 has its centre at 942, beyond 500, and is in the right
    // half.
    MathVec2 position = {0, 0}, size = {0, 0}, parent = {0, 0};
    FrameGetGeometry(frameId, &position, &size, &parent, nullptr);
    *rightHalf = position.x + size.x / 2 > parent.x / 2;
    *upperHalf = position.y + size.y / 2 > parent.y / 2;
}

MathVec2 SmMap(uint32_t from, const MathVec2& point, uint32_t to) {
    MathVec2 out = point;
    if (from != to) FrameMapPoint(&out, from, point, to);
    return out;
}

// ---------------------------------------------------------------------------------------------------------
// Bar

void SmBarMouseDown(const FrameMsgHdr* hdr, SmBar* bar, const FrameMsgMouse& mouse) {
    if (mouse.button != 0) return;
    // A press toggles: it closes an open list, otherwise it opens one. GmStartMenuOpen does not
    // look for an existing list itself, so this test has to come first.
    const uint32_t list = FrameGetChild(hdr->frameId, bar->menuCode);
    if (list) {
        FrameDestroy(list);
    } else {
        GmStartMenuOpen(hdr->frameId, bar->menuCode);
        // Why: a press made with the gamepad cursor has no drag; its first release only arms the list.
        bar->releaseChooses = !(mouse.flags & FRAME_MOUSE_FROM_GAMEPAD);
    }
    bar->downPoint = {mouse.x, mouse.y};
    bar->tracking = false;
}

void SmBarMouseMove(const FrameMsgHdr* hdr, SmBar* bar, const FrameMsgMouse& mouse) {
    if (!(mouse.buttonState & 1)) return;
    const uint32_t list = FrameGetChild(hdr->frameId, bar->menuCode);
    if (!list) return;
    const MathVec2 at = {mouse.x, mouse.y};
    // The threshold applies until tracking starts. After that each move with the button held is
    // passed on, even one that returns close to the press point.
    if (!bar->tracking && SmDistSq(at, bar->downPoint) < SM_DRAG_START_SQ) return;
    // The hit test compares against row positions, which are relative to the list, so the point
    // has to leave the bar's coordinates first.
    const MathVec2 inList = SmMap(hdr->frameId, at, list);
    FrameSendMsg(list, GM_START_MENU_LIST_MSG_TRACK, (uintptr_t)&inList, nullptr);
    bar->tracking = true;
}

void SmBarMouseUp(const FrameMsgHdr* hdr, SmBar* bar, const FrameMsgMouse& mouse) {
    if (mouse.button != 0 || !bar->tracking) return;
    // A gamepad press opens the list without a drag, so its first tracked release is used up here
    // and the following one chooses.
    if (!bar->releaseChooses) {
        bar->releaseChooses = true;
        return;
    }
    const uint32_t list = FrameGetChild(hdr->frameId, bar->menuCode);
    if (!list) return;
    const MathVec2 inList = SmMap(hdr->frameId, {mouse.x, mouse.y}, list);
    // The list answers with a CHOSEN notification, which comes back through SmBarNotify and runs
    // the item. A release over a divider or outside the rows sends nothing and the list stays
    // open.
    FrameSendMsg(list, GM_START_MENU_LIST_MSG_CHOOSE, (uintptr_t)&inList, nullptr);
}

void SmBarNotify(const FrameMsgHdr* hdr, SmBar* bar, const FrameNotifyRecord& notify) {
    if (notify.childCode != bar->menuCode) return;
    if (notify.notifyId != GM_START_MENU_NOTIFY_DROPPED) {
        GmStartMenuOnNotify(notify, {hdr->frameId, bar->menuCode});
        return;
    }
    // Last but one step of a drop: the row gave the point in the list's coordinates, the list
    // mapped it to the bar's, and here it is mapped to those of the bar's parent, where the new
    // button is to be placed.
    const GmStartMenuDrop* drop = (const GmStartMenuDrop*)notify.lparam;
    if (!drop) return;
    const uint32_t parent = FrameGetParent(hdr->frameId);
    GmStartMenuDrop out = {drop->item, SmMap(hdr->frameId, drop->point, parent)};
    // The record lives on this stack frame, so a receiver that needs it later must copy it.
    FrameNotify(hdr->frameId, GM_START_MENU_NOTIFY_PLACE, 0, (uintptr_t)&out);
    // Closed after the notification and looked up afresh, because the receiver may already have
    // closed the list.
    if (const uint32_t list = FrameGetChild(hdr->frameId, bar->menuCode)) FrameDestroy(list);
}

void SmBarDrawLayer(const FrameMsgHdr* hdr, const SmBar& bar, const FrameMsgDrawLayer& draw) {
    if (!s_smImageList) return;
    // Picks one of four images: 2 for an open or pushed bar, plus 1 for mouse or key focus. An
    // open bar with focus gives 3, a resting one 0.
    const unsigned index = (CtlBtnIsChecked(hdr->frameId) || CtlBtnIsPushed(hdr->frameId) ? 2 : 0) +
                           (FrameHasMouseFocus(hdr->frameId) || FrameHasKeyFocus(hdr->frameId) ? 1 : 0);
    // Scale of the art against a bar 21 units high. At height 21, u is 1 and the image covers 27
    // by 128, reaching 3 units past the bar above and below; at height 42 it covers 54 by 256.
    const float u = (draw.rect.y1 - draw.rect.y0) / 21;
    MathRect rect = {0, draw.rect.y0 - 3 * u, 0, draw.rect.y1 + 3 * u};
    if (bar.leftHalf) {
        rect.x0 = draw.rect.x0;
        rect.x1 = draw.rect.x0 + 128 * u;
    } else {
        // Mirrored: drawn from the right edge leftwards.
        rect.x0 = draw.rect.x1;
        rect.x1 = draw.rect.x1 - 128 * u;
    }
    FrameContentAddImage(hdr->frameId, rect, s_smImageList, index, draw.layer, draw.outModel);
}

// While the gamepad is in use: the start-menu key's glyph in the bar's corner nearest the screen's edge.
void SmBarGlyph(const FrameMsgHdr* hdr, const FrameMsgContent& content) {
    if (!FrameIsGamepadActive()) return;
    HFrameImageList list = nullptr;
    unsigned index = 0;
    if (!UiInputGetBindingArt(SM_KEY_ACTION_START_MENU, &list, &index, nullptr, nullptr, nullptr) || !list) return;
    MathRect rect = content.client;
    // After mirroring, x0 and y0 are the edges on the outer side, and x0 greater than x1 shows
    // that the glyph must be set inwards from the right.
    GmStartMenuMirrorRect(hdr->frameId, &rect);
    // For a client area from 0 to 84 the glyph spans 4 to 21 in the left half. In the right half
    // x0 is 84, so it starts at 84 - 4 - 17 = 63 and ends at 80, the same 4 units from the edge.
    const float x = rect.x0 <= rect.x1 ? rect.x0 + 4 : rect.x0 - 4 - SM_GLYPH_SIZE;
    const float y = rect.y0 <= rect.y1 ? rect.y0 + 2 : rect.y0 - 2 - SM_GLYPH_SIZE;
    FrameContentAddImage(hdr->frameId, {x, y, x + SM_GLYPH_SIZE, y + SM_GLYPH_SIZE}, list, index, 9, nullptr);
}

// The caption keeps clear of the art's outer end: up to 22 units on the side away from the screen's middle.
void SmBarCaption(const FrameMsgHdr* hdr, const SmBar& bar, const FrameTextMsg& record) {
    MathVec2 text = {0, 0};
    FrameMeasureText(&text, hdr->frameId, record.text, record.value, record.rect, record.a, FRAME_TEXT_STYLE_DEFAULT,
                     record.b, nullptr);
    // Room left beside the text once the inner margin is taken. With a right edge of 84, a text of
    // 40 leaves 35 and gets the full 22 as outer margin; a text of 60 leaves 15 and gets 15, so a
    // long caption eats into the margin before it is cut.
    const float free = record.rect.x1 - SM_CAPTION_INNER - text.x;
    const float outer = free < SM_CAPTION_OUTER_MAX ? free : SM_CAPTION_OUTER_MAX;
    FrameTextMsg shrunk = record;
    shrunk.rect.x0 += bar.leftHalf ? outer : SM_CAPTION_INNER;
    shrunk.rect.x1 -= bar.leftHalf ? SM_CAPTION_INNER : outer;
    UiCtlSkinAddText(hdr->frameId, shrunk, record.a, record.b | SM_CAPTION_FONT_FLAGS, SM_CAPTION_COLOUR,
                     SM_CAPTION_LAYER);
}

} // namespace

void GmStartMenuOnClassCreate(FrameClassCreate* create) {
    // Both the record and its style pointer are required, as the bits are added in place to
    // whatever style the creator chose.
    if (!create || !create->style) ASSERT_TEXT("create");
    *create->style |= SM_BAR_STYLE_BITS;
}

void GmStartMenuRegisterClass() {
    // The first registration builds the shared image list; later ones merely raise the count, so
    // each needs its own unregister.
    if (s_smClassRefCount++) return;
    if (s_smImageList) ASSERT_TEXT("!sm_imageList");
    wchar path[FILE_ID_PATH_CHARS];
    FileIdToPath(SM_BAR_ART, path);
    // Four images, matching the indices 0 to 3 that SmBarDrawLayer forms, in the 128 by 27
    // proportions it draws them at.
    s_smImageList = FrameImageListCreate(2, 7, 0, {128, 27}, {128, 128}, path, 4);
}

void GmStartMenuUnregisterClass() {
    if (!s_smClassRefCount) ASSERT_TEXT("sm_classRefCount > 0");
    if (--s_smClassRefCount) return;
    if (!s_smImageList) ASSERT_TEXT("sm_imageList");
    HandleClose(s_smImageList);
    // Reset so that SmBarDrawLayer skips drawing and a later first registration passes its assert.
    s_smImageList = {};
}

// Creates the list as a child of the bar and then places it, so the position is relative to the
// bar. The callers here make sure beforehand that no list is open under this child code.
void GmStartMenuOpen(uint32_t frameId, uint32_t childCode) {
    const uint32_t list = FrameCreate(frameId, SM_LIST_STYLE, childCode, GmStartMenuListProc, 0, nullptr);
    MathVec2 position = {0, 0}, size = {0, 0}, parent = {0, 0};
    FrameGetGeometry(frameId, &position, &size, &parent, nullptr);
    MathVec2 listSize = {0, 0};
    // Measuring asks the list for its rows' total size, so it has to follow the creation, which
    // makes the rows, and precede the placement, which needs the size.
    FrameMeasure(&listSize, list, parent);
    MathVec2 at;
    // Frame coordinates grow upward: a bar in the upper half opens its list downwards.
    at.y = position.y + size.y / 2 > parent.y / 2 ? SM_LIST_OVERLAP - listSize.y : size.y - SM_LIST_OVERLAP;
    // In the right half the right edges line up, so the list grows towards the middle: a bar 84
    // wide with a list 180 wide gives -96. Vertically, a bar 21 high in the lower half gives 21 -
    // 15 = 6, covering the bar's top 15 units.
    at.x = position.x + size.x / 2 > parent.x / 2 ? size.x - listSize.x : 0;
    FrameSetRect(list, at, listSize);
    FrameGamepadEnable(list);
}

// The outputs are optional and are set to 1 on the matching outcome but never cleared, so the
// caller must zero them first.
void GmStartMenuToggle(const GmStartMenuPair& pair, uint32_t* outOpened, uint32_t* outClosed) {
    if (const uint32_t list = FrameGetChild(pair.frameId, pair.childCode)) {
        FrameDestroy(list);
        if (outClosed) *outClosed = 1;
        return;
    }
    GmStartMenuOpen(pair.frameId, pair.childCode);
    if (outOpened) *outOpened = 1;
}

void GmStartMenuOnMouseDown(const FrameMsgMouse& mouse, const GmStartMenuPair& pair, uint32_t* outOpened,
                            uint32_t* outClosed) {
    if (mouse.button != 0) return;
    GmStartMenuToggle(pair, outOpened, outClosed);
}

void GmStartMenuOnNotify(const FrameNotifyRecord& notify, const GmStartMenuPair& pair) {
    switch (notify.notifyId) {
    // Whichever way the list went away, the button's check is taken off here, so the bar does not
    // keep its open look.
    case FRAME_NOTIFY_DESTROYING:
        FrameSendMsg(pair.frameId, CTL_BTN_MSG_SET_CHECKED, 0, nullptr);
        break;
    case GM_START_MENU_NOTIFY_CHOSEN: {
        const unsigned item = (unsigned)notify.wparam;
        // Rows of disabled items still report a choice, so this is the test that stops them. The
        // list then stays open.
        if (item >= START_MENU_ITEMS || !GmStartMenuItemIsEnabled(item)) break;
        FrameNotify(pair.frameId, GM_START_MENU_NOTIFY_RUN, item, 0);
        // The receiver of RUN may have closed the list itself, hence the lookup after the
        // notification.
        if (const uint32_t list = FrameGetChild(pair.frameId, pair.childCode)) FrameDestroy(list);
        break;
    }
    case GM_START_MENU_NOTIFY_DISMISS:
        if (const uint32_t list = FrameGetChild(pair.frameId, pair.childCode)) FrameDestroy(list);
        break;
    default:
        break;
    }
}

void GmStartMenuSendToggle(uint32_t barFrame) {
    FrameSendMsg(barFrame, GM_START_MENU_MSG_TOGGLE, 0, nullptr);
}

// Swaps edges instead of moving the rectangle: in the upper right, {0, 0, 84, 21} becomes {84, 21,
// 0, 0}. Drawing code takes the reversed order as a mirrored image, so the result must not be used
// as an ordinary rectangle with x0 below x1.
void GmStartMenuMirrorRect(uint32_t frameId, MathRect* rect) {
    if (!rect) ASSERT_TEXT("rect");
    bool rightHalf, upperHalf;
    SmHalves(frameId, &rightHalf, &upperHalf);
    if (rightHalf) {
        const float x = rect->x0;
        rect->x0 = rect->x1;
        rect->x1 = x;
    }
    if (upperHalf) {
        const float y = rect->y0;
        rect->y0 = rect->y1;
        rect->y1 = y;
    }
}

// The point is in the list's coordinates. A hit on a divider returns that divider's code, from
// SM_DIVIDER_CODE up, so callers must test for a result below START_MENU_ITEMS. With rows at 0 to
// 24 and 24 to 48, a y of 24 hits the lower row.
uint32_t GmStartMenuHitTest(uint32_t listFrame, const MathVec2& point) {
    for (uint32_t child = FrameGetRelated(listFrame, FRAME_REL_CHILD_FIRST, 0); child;
         child = FrameGetRelated(listFrame, FRAME_REL_CHILD_NEXT, child)) {
        MathVec2 position = {0, 0}, size = {0, 0};
        FrameGetGeometry(child, &position, &size, nullptr, nullptr);
        // Left and top edges belong to the row, right and bottom to the next one (y grows upward).
        if (point.x >= position.x && point.x < position.x + size.x && point.y > position.y &&
            point.y <= position.y + size.y)
            return FrameGetChildCode(child);
    }
    return START_MENU_ITEMS;
}

int32_t GmStartMenuProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    // Null for the class messages and until FRAME_MSG_CREATE has run, so the cases below that use
    // it check first.
    SmBar* bar = SmGet<SmBar>(hdr);
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_REGISTER:
        GmStartMenuRegisterClass();
        return 0;
    case FRAME_MSG_CLASS_UNREGISTER:
        GmStartMenuUnregisterClass();
        return 0;
    case FRAME_MSG_CLASS_CREATE: {
        FrameClassCreate* create = (FrameClassCreate*)msg;
        // Static because the class record keeps a pointer to it that is used after this call
        // returns. The caption is fetched again at each class creation.
        static CtlBtnCreateParam s_caption;
        s_caption.codedCaption = TextGet(SM_BAR_CAPTION);
        create->baseProc = UiCtlBtnProc;
        create->baseCreateParam = (uintptr_t)&s_caption;
        GmStartMenuOnClassCreate(create);
        return 0;
    }
    case FRAME_MSG_CREATE:
        bar = SmNew<SmBar>(hdr);
        bar->frameId = hdr->frameId;
        bar->menuCode = GM_START_MENU_LIST_CHILD;
        FrameSetMouseMask(hdr->frameId, FRAME_MOUSE_DRAG, 0);
        // Switching between gamepad and other input must redraw the bar, since SmBarGlyph draws
        // the key glyph just while the gamepad is active.
        FrameSubscribeMsg(hdr->frameId, FRAME_MSG_INPUT_DEVICE);
        return 0;
    case FRAME_MSG_DESTROY:
        SmFree<SmBar>(hdr);
        return 0;
    case FRAME_MSG_GET_INSETS:
        *(MathRect*)result = {0, 0, 0, 0};
        return 0;
    case FRAME_MSG_MEASURE:
        *((const FrameMsgMeasure*)msg)->result = {84, 21};
        return 0;
    case FRAME_MSG_RECT_CHANGED: {
        const FrameMsgRectChanged& rect = *(const FrameMsgRectChanged*)msg;
        const bool leftHalf = rect.position.x < rect.parentSize.x / 2;
        // The art and the caption's margins depend on the side, so the content is redrawn when the
        // bar crosses over, not on each move.
        if (bar && leftHalf != bar->leftHalf) {
            bar->leftHalf = leftHalf;
            FrameContentInvalidate(hdr->frameId);
        }
        break;
    }
    case FRAME_MSG_INPUT_DEVICE:
        FrameContentInvalidate(hdr->frameId);
        break;
    case FRAME_MSG_DRAW_LAYER: {
        const FrameMsgDrawLayer& draw = *(const FrameMsgDrawLayer*)msg;
        // Kind 0 is replaced by the bar's own art; the other kinds are swallowed, because the
        // message does not go on to the base button.
        if (draw.kind == 0 && bar) SmBarDrawLayer(hdr, *bar, draw);
        return 0;
    }
    case FRAME_MSG_CONTENT:
        SmBarGlyph(hdr, *(const FrameMsgContent*)msg);
        break;
    case CTL_BTN_MSG_DRAW_CAPTION:
        if (!bar) break;
        SmBarCaption(hdr, *bar, *(const FrameTextMsg*)msg);
        return 0;
    case FRAME_MSG_DRAG_QUERY: {
        const FrameMsgDrag& drag = *(const FrameMsgDrag*)msg;
        // Accepts a dragged menu button, not a row dragged out of the list, which carries
        // GM_START_MENU_DRAG_ENTRY.
        if (drag.value == GM_START_MENU_DRAG_BUTTON && drag.acceptWord) *drag.acceptWord = 9;
        return 0;
    }
    case FRAME_MSG_MOUSE_DOWN: {
        // The base button handles the press first and its handlers may destroy this frame. The
        // record would be freed with it, so the frame's validity is tested before bar is touched.
        const int32_t answer = FrameCallBaseProc(hdr, msg, result);
        if (bar && FrameIsValid(hdr->frameId)) SmBarMouseDown(hdr, bar, *(const FrameMsgMouse*)msg);
        return answer;
    }
    case FRAME_MSG_MOUSE_MOVE:
        if (bar) SmBarMouseMove(hdr, bar, *(const FrameMsgMouse*)msg);
        break;
    case FRAME_MSG_MOUSE_UP: {
        const int32_t answer = FrameCallBaseProc(hdr, msg, result);
        if (bar && FrameIsValid(hdr->frameId)) SmBarMouseUp(hdr, bar, *(const FrameMsgMouse*)msg);
        return answer;
    }
    case FRAME_MSG_NOTIFY:
        if (bar) SmBarNotify(hdr, bar, *(const FrameNotifyRecord*)msg);
        break;
    case GM_START_MENU_MSG_TOGGLE:
        if (!bar) return 0;
        if (const uint32_t list = FrameGetChild(hdr->frameId, bar->menuCode)) {
            FrameDestroy(list);
        } else {
            GmStartMenuOpen(hdr->frameId, bar->menuCode);
            // No press opened this list, so there is no release to swallow.
            bar->releaseChooses = true;
        }
        return 0;
    default:
        break;
    }
    return FrameCallBaseProc(hdr, msg, result);
}

// ---------------------------------------------------------------------------------------------------------
// List

namespace {

void SmListCreate(const FrameMsgHdr* hdr) {
    SmList* list = SmNew<SmList>(hdr);
    list->frameId = hdr->frameId;
    // Must be set by hand: the zero from SmNew would mean that item 0 is lit.
    list->hotItem = START_MENU_ITEMS;
    FrameSetMouseMask(hdr->frameId, 0, 0xFFFFFFFFu);
    // Creation order matters: measure and layout walk the children in order and stack them from
    // the bottom. The item number serves as child code and as create parameter, which lets the
    // list tell the item from a row's code alone.
    for (unsigned item : SM_LIST_ORDER) {
        if (item == SM_DIVIDER) {
            FrameCreate(hdr->frameId, SM_LIST_STYLE, SM_DIVIDER_CODE + list->dividers++, UiCtlDividerProc, 0,
                        nullptr);
        } else if (GmStartMenuItemIsVisible(item)) {
            FrameCreate(hdr->frameId, SM_LIST_STYLE, item, GmStartMenuItemProc, item, nullptr);
        }
    }
}

// Hidden rows are skipped and so take up no space. The next child is looked up from the current
// one after f returns, so f must not destroy its row.
template <typename F> void SmListEachRow(uint32_t listFrame, F&& f) {
    for (uint32_t child = FrameGetRelated(listFrame, FRAME_REL_CHILD_FIRST, 0); child;
         child = FrameGetRelated(listFrame, FRAME_REL_CHILD_NEXT, child))
        if (FrameIsShown(child)) f(child);
}

// As wide as the widest row but at least 180, and as high as all shown rows together. SmListLayout
// uses the same preferred sizes, so the rows exactly fill the measured height.
void SmListMeasure(const FrameMsgHdr* hdr, const FrameMsgMeasure& measure) {
    float width = SM_LIST_MIN_WIDTH, height = 0;
    SmListEachRow(hdr->frameId, [&](uint32_t row) {
        MathVec2 size = {0, 0};
        FrameGetPreferredSize(&size, row);
        if (size.x > width) width = size.x;
        height += size.y;
    });
    *measure.result = {width, height};
}

void SmListLayout(const FrameMsgHdr* hdr, const FrameMsgLayout& layout) {
    float y = 0;
    SmListEachRow(hdr->frameId, [&](uint32_t row) {
        MathVec2 size = {0, 0};
        FrameGetPreferredSize(&size, row);
        FrameSetRect(row, {0, y}, {layout.width, size.y});
        y += size.y;
    });
}

void SmListTrack(const FrameMsgHdr* hdr, SmList* list, const MathVec2& point) {
    const uint32_t item = GmStartMenuHitTest(hdr->frameId, point);
    // Dividers and misses both become START_MENU_ITEMS, so moving from one to the other sends no
    // messages.
    const uint32_t hot = item < START_MENU_ITEMS ? item : START_MENU_ITEMS;
    if (hot == list->hotItem) return;
    if (list->hotItem < START_MENU_ITEMS)
        if (const uint32_t row = FrameGetChild(hdr->frameId, list->hotItem))
            FrameSendMsg(row, GM_START_MENU_ITEM_MSG_HIGHLIGHT, 0, nullptr);
    if (hot < START_MENU_ITEMS)
        if (const uint32_t row = FrameGetChild(hdr->frameId, hot))
            FrameSendMsg(row, GM_START_MENU_ITEM_MSG_HIGHLIGHT, 1, nullptr);
    list->hotItem = hot;
}

void SmListNotify(const FrameMsgHdr* hdr, const FrameNotifyRecord& notify) {
    // Dividers have codes above the items and must not be taken for a choice.
    if (notify.childCode >= START_MENU_ITEMS) return;
    switch (notify.notifyId) {
    case GM_START_MENU_NOTIFY_DROPPED: {
        const MathVec2* point = (const MathVec2*)notify.lparam;
        if (!point) return;
        const uint32_t bar = FrameGetParent(hdr->frameId);
        // The row sends just a point; the item is taken from its child code, and the point is
        // passed on in the bar's coordinates.
        GmStartMenuDrop drop = {notify.childCode, SmMap(hdr->frameId, *point, bar)};
        FrameNotify(hdr->frameId, GM_START_MENU_NOTIFY_DROPPED, 0, (uintptr_t)&drop);
        break;
    }
    case GM_START_MENU_NOTIFY_CHOSEN:
        // A row reports its choice with no item number, so it is filled in here from the child
        // code.
        FrameNotify(hdr->frameId, GM_START_MENU_NOTIFY_CHOSEN, notify.childCode, 0);
        break;
    case GM_START_MENU_NOTIFY_DISMISS:
        FrameNotify(hdr->frameId, GM_START_MENU_NOTIFY_DISMISS, 0, 0);
        break;
    default:
        break;
    }
}

void SmListContent(const FrameMsgHdr* hdr, const FrameMsgContent& content) {
    if (!(content.layerMask & 1)) return;
    MathRect rect = content.client;
    // Mirrored by the bar's position, not the list's own, so that the background agrees with the
    // side the list was opened on.
    GmStartMenuMirrorRect(FrameGetParent(hdr->frameId), &rect);
    UiCtlSkinAddGrid(hdr->frameId, rect, SM_LIST_ART, {128, 128}, 7, nullptr);
}

} // namespace

int32_t GmStartMenuListProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    SmList* list = SmGet<SmList>(hdr);
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_CREATE:
        *((FrameClassCreate*)msg)->style |= FRAME_STYLE_EPHEMERAL | FRAME_STYLE_POPUP;
        return 0;
    case FRAME_MSG_CREATE:
        SmListCreate(hdr);
        return 0;
    case FRAME_MSG_DESTROY:
        SmFree<SmList>(hdr);
        return 0;
    case FRAME_MSG_CONTENT:
        SmListContent(hdr, *(const FrameMsgContent*)msg);
        break;
    case FRAME_MSG_GET_INSETS: {
        // The deep inset lies on the edge that overlaps the bar.
        bool rightHalf, upperHalf;
        SmHalves(FrameGetParent(hdr->frameId), &rightHalf, &upperHalf);
        // Order is left, bottom, right, top, for a bar in the lower left: the 24 at the bottom
        // clears the 15 units of overlap. In the upper right both swaps apply and give {10, 10, 4,
        // 24}, with the deep edge on top.
        MathRect insets = {4, 24, 10, 10};
        if (rightHalf) insets = {insets.x1, insets.y0, insets.x0, insets.y1};
        if (upperHalf) insets = {insets.x0, insets.y1, insets.x1, insets.y0};
        *(MathRect*)result = insets;
        return 0;
    }
    case FRAME_MSG_MEASURE:
        SmListMeasure(hdr, *(const FrameMsgMeasure*)msg);
        return 0;
    case FRAME_MSG_LAYOUT:
        SmListLayout(hdr, *(const FrameMsgLayout*)msg);
        return 0;
    case FRAME_MSG_NOTIFY:
        SmListNotify(hdr, *(const FrameNotifyRecord*)msg);
        break;
    case GM_START_MENU_LIST_MSG_CHOOSE: {
        const uint32_t item = GmStartMenuHitTest(hdr->frameId, *(const MathVec2*)msg);
        // Ends in the same notification to the bar as a click on the row, which arrives by way of
        // SmListNotify.
        if (item < START_MENU_ITEMS) FrameNotify(hdr->frameId, GM_START_MENU_NOTIFY_CHOSEN, item, 0);
        return 0;
    }
    case GM_START_MENU_LIST_MSG_TRACK:
        if (list) SmListTrack(hdr, list, *(const MathVec2*)msg);
        return 0;
    default:
        break;
    }
    return FrameCallBaseProc(hdr, msg, result);
}

// ---------------------------------------------------------------------------------------------------------
// Entry row

namespace {

// A text child in text style 7; colour 0 keeps the label's own.
uint32_t SmText(uint32_t parent, uint32_t style, uint32_t code, const wchar* coded, uint32_t colour) {
    const uint32_t text = FrameCreate(parent, style, code, CtlTextProc, (uintptr_t)coded, nullptr);
    FrameSetTextStyle(text, 7);
    FrameSendMsg(text, CTLTEXT_MSG_SET_TEXT_FLAGS, 16, nullptr);
    // The message carries the address of the parameter, which is valid just for the duration of
    // the call.
    if (colour) FrameSendMsg(text, CTLTEXT_MSG_SET_COLOR, (uintptr_t)&colour, nullptr);
    return text;
}

void SmEntryCreate(const FrameMsgHdr* hdr, uint32_t item) {
    SmEntry* entry = SmNew<SmEntry>(hdr);
    entry->frameId = hdr->frameId;
    entry->item = item;
    const uint32_t frame = hdr->frameId;
    FrameSetGamepadFlags(frame, FRAME_GAMEPAD_BUTTONS | FRAME_GAMEPAD_FOCUSABLE, 0);
    const uint32_t icon = FrameCreate(frame, SM_ICON_STYLE, SM_CHILD_ICON, GmStartMenuIconProc, item, nullptr);
    FrameSetMouseMask(icon, FRAME_MOUSE_MOVE, FRAME_MOUSE_LEFT);
    const uint32_t selection = FrameCreate(frame, FRAME_STYLE_FILL_PARENT, SM_CHILD_SELECTION, GmCtlSelectionProc,
                                           0, nullptr);
    FrameSetDepthLayer(selection, -1);
    // Read once, when the row is made: the colours do not follow a later change while the list is
    // open, but the choice itself is checked again in GmStartMenuOnNotify.
    const bool enabled = GmStartMenuItemIsEnabled(item) != 0;
    SmText(frame, 0x22300, SM_CHILD_CAPTION, GmStartMenuItemGetText(item),
           enabled ? SM_ENABLED_COLOUR : SM_DIM_COLOUR);
    // Preset to the no-key value, so an item for which no key is reported gets no label.
    uint32_t osKey = GM_START_MENU_NO_OS_KEY;
    GmStartMenuItemGetKeys(item, nullptr, &osKey);
    if (!FrameIsGamepadActive() && osKey < GM_START_MENU_NO_OS_KEY) {
        SmText(frame, 0x24300, SM_CHILD_KEY, ConstKeyGetName(osKey), enabled ? 0 : SM_DIM_COLOUR);
    }
}

void SmEntryHighlight(uint32_t frame, uintptr_t on) {
    if (const uint32_t selection = FrameGetChild(frame, SM_CHILD_SELECTION))
        FrameSendMsg(selection, SM_SELECTION_MSG_HOVER, on, nullptr);
    if (const uint32_t icon = FrameGetChild(frame, SM_CHILD_ICON))
        FrameSendMsg(icon, SM_ICON_MSG_HIGHLIGHT, on, nullptr);
}

float SmKeyWidth(uint32_t frame, MathVec2* keySize) {
    const uint32_t key = FrameGetChild(frame, SM_CHILD_KEY);
    // -1 stands for no key label, which differs from a label of width 0; callers test for a
    // negative value.
    if (!key) return -1;
    FrameGetPreferredSize(keySize, key);
    return keySize->x;
}

void SmEntryLayout(uint32_t frame, const FrameMsgLayout& layout) {
    const float w = layout.width, h = layout.height;
    if (const uint32_t icon = FrameGetChild(frame, SM_CHILD_ICON))
        FrameSetRect(icon, {0, (h - SM_ICON_SIZE) / 2}, {SM_ICON_SIZE, SM_ICON_SIZE});
    if (const uint32_t caption = FrameGetChild(frame, SM_CHILD_CAPTION))
        FrameSetRect(caption, {SM_ICON_GAP, 0}, {0, SM_ROW_HEIGHT});
    MathVec2 keySize = {0, 0};
    const float keyWidth = SmKeyWidth(frame, &keySize);
    if (keyWidth < 0) return;
    // Short key names are centred in a column 26 wide at the right edge, longer ones end 4 units
    // before it. In a row of 180, a key 10 wide starts at 162 and is centred on 167; one 40 wide
    // starts at 136 and ends at 176.
    const float x = keyWidth > 26 ? w - keyWidth - 4 : w - 13 - keyWidth / 2;
    FrameSetRect(FrameGetChild(frame, SM_CHILD_KEY), {x, 0}, {keyWidth, h});
}

void SmEntryMeasure(uint32_t frame, const FrameMsgMeasure& measure) {
    MathVec2 caption = {0, 0};
    if (const uint32_t text = FrameGetChild(frame, SM_CHILD_CAPTION)) FrameGetPreferredSize(&caption, text);
    float width = 24 + caption.x + 4;
    MathVec2 keySize = {0, 0};
    const float keyWidth = SmKeyWidth(frame, &keySize);
    // Must leave room for what SmEntryLayout places. A caption of 100 gives 128; a key 10 wide
    // adds the fixed 30 for 158, a key 40 wide adds 48 for 176.
    if (keyWidth >= 0) width += keyWidth > 26 ? keyWidth + 8 : 30;
    *measure.result = {width, SM_ROW_HEIGHT};
}

void SmEntryMouseMove(const FrameMsgHdr* hdr, SmEntry* entry, const FrameMsgMouse& mouse) {
    // A gamepad cursor does not drag items out, and a drag already under way must not be started
    // again.
    if (!(mouse.buttonState & 1) || entry->dragging || (mouse.flags & FRAME_MOUSE_FROM_GAMEPAD)) return;
    if (!GmStartMenuCallsGet().prefFlag(SM_PREF_FLAG_DRAG_OUT)) return;
    if (SmDistSq({mouse.x, mouse.y}, entry->downPoint) < SM_DRAG_START_SQ) return;
    HGrModel model = {};
    const float request[4] = {24, 24, 12, 12};
    if (const uint32_t icon = FrameGetChild(hdr->frameId, SM_CHILD_ICON))
        FrameSendMsg(icon, SM_ICON_MSG_DRAG_MODEL, (uintptr_t)request, &model);
    FrameCreateDragFrame(0, CtlDragModelProc, (uintptr_t)&model, {24, 24}, {0, 0});
    // Closes this function's own handle once the drag frame has been made. The model stays empty
    // when there is no icon, hence the validity test.
    HandleCloseIfValid(model);
    // Set before the drag begins, so that a release arriving from then on is not taken as a
    // choice.
    entry->dragging = true;
    // The item number itself travels in the pointer argument; a receiver must cast it back and not
    // follow it.
    FrameDragBegin(hdr->frameId, 0, 0, GM_START_MENU_DRAG_ENTRY, (const void*)(uintptr_t)entry->item, 0);
}

void SmEntryDragEnd(const FrameMsgHdr* hdr, SmEntry* entry, const FrameMsgDrag& drag) {
    FrameDestroyDragFrame();
    FrameClearCursor(hdr->frameId);
    entry->dragging = false;
    // An unaccepted drag ends here with the drag frame and cursor cleaned up and the list left
    // open.
    if (!drag.accept) return;
    const uint32_t list = FrameGetParent(hdr->frameId);
    // Moves from the pointer to the lower left corner of the 24 by 24 drag frame, half its size
    // away: a drop at (100, 50) is reported as (88, 38) before mapping.
    const MathVec2 point = SmMap(hdr->frameId, {drag.x - 12, drag.y - 12}, list);
    // Must stay last: the notification climbs to the bar, which destroys the list and with it this
    // row and its record.
    FrameNotify(hdr->frameId, GM_START_MENU_NOTIFY_DROPPED, 0, (uintptr_t)&point);
}

void SmEntryDragFeedback(const FrameMsgHdr* hdr, const FrameMsgDrag& drag) {
    // Values other than 0 and 9 leave the cursor as it was.
    if (drag.accept == 0) {
        FrameSetCursorArt(hdr->frameId, UiArtPath(SM_CURSOR_NO_DROP_ART).text, {0, 0});
        FrameSetCursorImage(hdr->frameId, UiArtPath(SM_CURSOR_NO_DROP_IMAGE).text);
    } else if (drag.accept == 9) {
        FrameSetCursorArt(hdr->frameId, UiArtPath(SM_CURSOR_DROP_ART).text, {0, 0});
    }
}

} // namespace

int32_t GmStartMenuItemProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    SmEntry* entry = SmGet<SmEntry>(hdr);
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE: {
        // The message points to the create parameter, which holds the item number by value.
        const uint32_t item = (uint32_t)*(const uintptr_t*)msg;
        if (item >= START_MENU_ITEMS) ASSERT_TEXT("m_item < START_MENU_ITEMS");
        SmEntryCreate(hdr, item);
        return 0;
    }
    case FRAME_MSG_DESTROY:
        SmFree<SmEntry>(hdr);
        return 0;
    case FRAME_MSG_LAYOUT:
        SmEntryLayout(hdr->frameId, *(const FrameMsgLayout*)msg);
        return 0;
    case FRAME_MSG_MEASURE:
        SmEntryMeasure(hdr->frameId, *(const FrameMsgMeasure*)msg);
        return 0;
    case FRAME_MSG_MOUSE_HOVER:
    case GM_START_MENU_ITEM_MSG_HIGHLIGHT:
        // Both messages carry the on or off state in msg itself, so hovering and tracking from the
        // bar light the row the same way.
        SmEntryHighlight(hdr->frameId, msg);
        return 0;
    case FRAME_MSG_NOTIFY: {
        const FrameNotifyRecord& notify = *(const FrameNotifyRecord*)msg;
        // The icon reports its own highlight changes, and the row passes them to the selection
        // too, so that the whole row lights up and not the icon alone.
        if (notify.childCode == SM_CHILD_ICON && notify.notifyId == SM_ICON_NOTIFY_HIGHLIGHT)
            SmEntryHighlight(hdr->frameId, notify.wparam);
        break;
    }
    case FRAME_MSG_GAMEPAD_BUTTON: {
        const FrameMsgGamepadButton& button = *(const FrameMsgGamepadButton*)msg;
        // Action 1 chooses the row and 2 dismisses the list; other actions go on to the base.
        // Setting the result to 1 marks the button as used.
        if (button.action != 1 && button.action != 2) break;
        if (result) *(uint32_t*)result = 1;
        FrameNotify(hdr->frameId, button.action == 1 ? GM_START_MENU_NOTIFY_CHOSEN : GM_START_MENU_NOTIFY_DISMISS,
                    0, 0);
        return 0;
    }
    case FRAME_MSG_GAMEPAD_TARGET:
        if (result) ((FrameGamepadTarget*)result)->frameId = FrameGetChild(hdr->frameId, SM_CHILD_ICON);
        return 0;
    case FRAME_MSG_MOUSE_DOWN: {
        const FrameMsgMouse& mouse = *(const FrameMsgMouse*)msg;
        if (entry && mouse.button == 0) {
            entry->dragging = false;
            entry->downPoint = {mouse.x, mouse.y};
        }
        break;
    }
    case FRAME_MSG_MOUSE_UP:
        // A release that ends a drag is no choice. Whether the item is enabled is not asked here
        // but in GmStartMenuOnNotify.
        if (entry && !entry->dragging && ((const FrameMsgMouse*)msg)->button == 0)
            FrameNotify(hdr->frameId, GM_START_MENU_NOTIFY_CHOSEN, 0, 0);
        return 0;
    case FRAME_MSG_MOUSE_MOVE:
        if (entry) SmEntryMouseMove(hdr, entry, *(const FrameMsgMouse*)msg);
        break;
    case FRAME_MSG_DRAG_MOVE:
        SmEntryDragFeedback(hdr, *(const FrameMsgDrag*)msg);
        break;
    case FRAME_MSG_DRAG_END:
        if (entry) SmEntryDragEnd(hdr, entry, *(const FrameMsgDrag*)msg);
        return 0;
    default:
        break;
    }
    return FrameCallBaseProc(hdr, msg, result);
}
