// CtlDropList.cpp: the drop list's items (decoded by the text service, re-sorted as their texts arrive), its
// selection, its measure and its closed look.
#include "Engine/Controls/CtlDropList.h"

#include "Engine/Controls/CtlDef.h"
#include "Engine/Controls/CtlMultiList.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Str.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

// Added on top of the popup: it follows the pointer while no button is held.
int32_t CtlDropListHoverProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);

namespace {

constexpr uint32_t UNDECODED = (uint32_t)-1;
constexpr float BUTTON_INSET = 16;
constexpr uint32_t GAMEPAD_FLAGS = 48;
constexpr uint32_t BODY_COLOUR = 0xff202020, BUTTON_COLOUR_CLOSED = 0xff404040,
                   BUTTON_COLOUR_OPEN = 0xff8080ff;
constexpr uint32_t POPUP_COLOUR = 0xff000000;
constexpr uint32_t POPUP_STYLE = 0x128;  // a popup above other frames
constexpr uint32_t DEFERRED_PRESS = 0x4; // a press whose opening waits for the release
constexpr uint32_t TYPE_AHEAD_TIMER = 0;
constexpr float TYPE_AHEAD_PAUSE = 1.0f;
constexpr unsigned TYPE_AHEAD_MAX = 32;
enum : uint32_t {
    DROPLIST_KEY_ESCAPE = 9,
    DROPLIST_KEY_ENTER = 20,
    DROPLIST_KEY_SPACE = 21,
    DROPLIST_KEY_DOWN = 28,
    DROPLIST_KEY_LEFT = 29,
    DROPLIST_KEY_RIGHT = 30,
    DROPLIST_KEY_UP = 31,
    DROPLIST_KEY_PAD_ENTER = 105,
};
constexpr uint32_t FLAT_MATERIAL_FLAGS = 0x20003e0;

struct SItem {
    uint32_t code;
    uint32_t offset; // where the display text starts behind the coded one; UNDECODED until it arrives
    uint32_t data;
    std::u16string text; // the coded text with its terminator, then the display text
    int32_t selectable;

    // Points into text, so it holds only until the item is changed, moved by a sort or erased.
    const wchar* Display() const { return offset == UNDECODED ? nullptr : text.c_str() + offset; }
};

// One per drop list, made in CreateDropList, reached through the frame's parameter slot and
// deleted on FRAME_MSG_DESTROY. Whether the popup is open is not stored here: the popup child's
// existence is that state.
struct SDropList {
    std::vector<SItem> items;
    int32_t selection = CTL_DROPLIST_INDEX_NULL;
    std::u16string typed; // the type-ahead search, cleared after a pause
    float maxListHeight = 2000;
    CtlDropListSortFunc sortFunc = nullptr;
    int32_t pressed = 0; // a press that opens the popup on its release
};

// Gives 0 while the list is closed, so callers also use it as the test for open.
uint32_t Popup(uint32_t frameId) {
    return FrameGetChild(frameId, CTL_LIST);
}

// Decode codes come from one counter for every drop list, so a late answer never reaches the wrong item.
uint32_t s_nextCode = 0;

// The item joins the list without a display text; ItemDecoded fills that in later by matching the
// code. Until then it has no width, draws nothing and reads as empty.
void Append(SDropList* d, uint32_t frameId, const wchar* coded, uint32_t data, int32_t selectable) {
    SItem& item = d->items.emplace_back();
    item.code = s_nextCode++;
    item.offset = UNDECODED;
    item.data = data;
    // The terminator is stored as part of the string, so c_str() alone still yields just the coded
    // text after the display text has been added behind it.
    item.text.assign(coded, StrLen(coded) + 1);
    item.selectable = selectable;
    FrameDecodeText(frameId, item.code, item.text.c_str());
}

// An item whose text has not arrived never has to come after another.
bool After(const SDropList& d, const SItem& a, const SItem& b) {
    const wchar* textA = a.Display();
    const wchar* textB = b.Display();
    return textA && textB && d.sortFunc(textA, a.data, textB, b.data) != 0;
}

// The selection keeps its index, not its item.
void Sort(SDropList* d) {
    if (!d->sortFunc) ASSERT_TEXT("prop->sortFunc");
    // Codes and data move with their items, so a text that arrives after a sort still finds its
    // item.
    CtlDropListQuickSort(d->items.data(), (unsigned)d->items.size(),
                         [d](const SItem& a, const SItem& b) { return After(*d, a, b); });
}

// The code is looked up instead of an index, because items may have been sorted or cleared between
// the request and the answer.
void ItemDecoded(SDropList* d, uint32_t frameId, const FrameMsgTextDecoded& decoded) {
    for (SItem& item : d->items) {
        if (item.code != decoded.code) continue;
        if (item.offset != UNDECODED) ASSERT_TEXT("ptr->offset == (unsigned)-1");
        // The offset must be taken before the append. A coded text of 2 characters fills 3 with
        // its terminator, so the display text starts at 3.
        item.offset = (uint32_t)item.text.size();
        item.text.append(decoded.text, StrLen(decoded.text) + 1);
        // After this the reference may name another item, as the sort moves items between slots;
        // nothing below uses it.
        if (d->sortFunc) Sort(d);
        FrameContentInvalidate(frameId);
        // The measured width is that of the widest display text, so a new text can change it.
        FrameInvalidateSize(frameId);
        return;
    }
    // A text for an item cleared since it was asked for.
}

// Null means the last item: with 4 items, -1 becomes 3, and it stays null only when the list is
// empty. The parent is not notified here; Choose does that for selections the user makes.
void SetSelection(SDropList* d, uint32_t frameId, int32_t index) {
    const unsigned count = (unsigned)d->items.size();
    if (index == CTL_DROPLIST_INDEX_NULL)
        index = count ? (int32_t)count - 1 : CTL_DROPLIST_INDEX_NULL;
    else if ((uint32_t)index >= count)
        ASSERT_TEXT("selection == (unsigned)-1 || selection < prop->items.Count()");
    if (index == d->selection) return;
    d->selection = index;
    FrameContentInvalidate(frameId);
    if (const uint32_t popup = Popup(frameId)) CtlListSelectRow(popup, (uint32_t)index);
}

// Null stands for the last item only where the caller asks for it. In an empty list no index is
// valid, null included, and the assertion fires.
unsigned ItemIndex(const SDropList& d, uint32_t index, bool lastForNull) {
    if (lastForNull && index == (uint32_t)-1 && !d.items.empty()) return (unsigned)d.items.size() - 1;
    if (index >= d.items.size()) ASSERT_TEXT("msg->index < prop->items.Count()");
    return index;
}

void CloseList(uint32_t frameId, uint32_t styles);

void ClearItems(SDropList* d, uint32_t frameId, uint32_t styles) {
    // The popup goes first, because its rows stand for items by index and would point at nothing
    // once the items are gone. If it was open, the parent hears that it closed; the lost selection
    // is not reported.
    CloseList(frameId, styles);
    d->items.clear();
    d->selection = CTL_DROPLIST_INDEX_NULL;
    FrameContentInvalidate(frameId);
    FrameInvalidateSize(frameId);
}

// One text line high and as wide as the widest display text, but never narrower than the line
// height, which also serves an empty list. Texts still being decoded are left out, and their
// arrival asks for a new measure.
MathVec2 MeasureDropList(const SDropList& d, uint32_t frameId, const FrameMsgMeasure& measure) {
    const float line = FrameGetTextHeight(frameId);
    MathVec2 size = {line, line};
    for (const SItem& item : d.items) {
        const wchar* text = item.Display();
        if (!text) continue;
        MathVec2 textSize;
        FrameMeasureText(&textSize, frameId, text, StrLen(text), {0, 0, measure.width, measure.height}, 0,
                         FRAME_TEXT_STYLE_DEFAULT, 0, nullptr);
        size.x = std::max(size.x, textSize.x);
    }
    return size;
}

// The material lives for this call and its handle is closed here, so callers have nothing to
// release.
void FlatRect(uint32_t frameId, const MathRect& rect, uint32_t colour, unsigned layer, HGrModel* outModel) {
    HGrMaterial material = GrMaterialCreateColorEx(&colour, FLAT_MATERIAL_FLAGS, 0);
    FrameContentAddMaterial(frameId, rect, material, {0, 0}, {1, 1}, layer, outModel);
    HandleClose(material);
}

// The closed look: the body and a square button at the right end.
void DrawDropListBackground(uint32_t frameId, const FrameMsgDrawLayer& draw) {
    const MathRect& r = draw.rect;
    // The height is used as the button's width: in a rectangle 200 wide and 20 high the button
    // covers x 180 to 200 and the body 0 to 180.
    const float side = r.y1 - r.y0;
    const uint32_t button = Popup(frameId) ? BUTTON_COLOUR_OPEN : BUTTON_COLOUR_CLOSED;
    FlatRect(frameId, {r.x1 - side, r.y0, r.x1, r.y1}, button, draw.layer, nullptr);
    FlatRect(frameId, {r.x0, r.y0, r.x1 - side, r.y1}, BODY_COLOUR, draw.layer, draw.outModel);
}

void DropListContent(const SDropList& d, uint32_t frameId, const FrameMsgContent& content) {
    if (d.selection < 0) return;
    const wchar* text = d.items[(unsigned)d.selection].Display();
    if (!text) return;
    // The text goes through a message to the list itself, so a class stacked on top can draw it
    // another way. Without one, CTL_DROPLIST_MSG_TEXT arrives in DropListMessage, which adds it to
    // the content.
    FrameSendTextMsg(frameId, CTL_DROPLIST_MSG_TEXT, text, (uint32_t)-1, content.client, 0, 0, 0, nullptr,
                     nullptr);
}

// ---- The popup
// ---------------------------------------------------------------------------------------------

CtlDropListPopup QueryPopup(uint32_t frameId) {
    // Zeroed before the question, so an unanswered one means no offsets and the default popup
    // class.
    CtlDropListPopup popup = {};
    FrameSendMsg(frameId, CTL_DROPLIST_MSG_POPUP, 0, &popup);
    return popup;
}

// The popup hangs below the list, or above it where below would leave the screen.
void PlaceList(const SDropList& d, uint32_t frameId, const MathRect& r) {
    const uint32_t list = Popup(frameId);
    if (!list) return;
    if (!MathRectIsValid(r)) ASSERT_TEXT("MathRectIsValid(rect)");
    const CtlDropListPopup popup = QueryPopup(frameId);
    const float w = r.x1 - r.x0;
    MathVec2 measured;
    // The width is given by the closed list, and the popup is measured with its height limited to
    // maxListHeight.
    FrameMeasure(&measured, list, {w, d.maxListHeight});
    const float h = measured.y;
    // y grows upward, so below means subtracting the height. A list from y 0 to 20 with a popup
    // 100 high and no offsets puts it at -100. If the list stands 60 above the root's bottom, that
    // is -40 there, and the popup moves to y 20, the list's top edge.
    MathVec2 at = {r.x0 + popup.leftInset, popup.offsetBelow + r.y0 - h};
    MathVec2 root;
    FrameMapPoint(&root, frameId, at, 0);
    if (root.y < 0) at.y = r.y1 + popup.offsetAbove;
    // The left inset is taken off the width again, so the right edge lies at r.x1 plus the right
    // extension whatever the inset.
    FrameSetRect(list, at, {popup.rightExtension + w - popup.leftInset, h});
}

// Opens without notifying; OpenByUser adds the notification. It must not be called while the popup
// exists.
void OpenList(const SDropList& d, uint32_t frameId, uint32_t styles) {
    if (Popup(frameId)) ASSERT_TEXT("!FrameGetChild(frameId, CTL_LIST)");
    const CtlDropListPopup popup = QueryPopup(frameId);
    const uint32_t list = FrameCreate(frameId, POPUP_STYLE, CTL_LIST,
                                      popup.listClass ? popup.listClass : CtlDropListPopupProc, 0, nullptr);
    FrameAddClass(list, CtlDropListHoverProc, 0);
    const uint32_t compact = (styles & CTL_DROPLIST_STYLE_COMPACT) ? CTL_LIST_CELL_SINGLE_LINE : 0;
    // Rows go in by item order, labels included, so a row number is also an item index. Hit tests
    // and popup notifications hand rows to Choose on that basis.
    for (const SItem& item : d.items) {
        CtlListItem row = {};
        row.fieldMask = CtlListItem::FIELD_FLAGS | CtlListItem::FIELD_TEXT;
        // The row gets the coded text, since the string ends for it at the first terminator.
        row.text = (wchar*)item.text.c_str();
        row.flags = compact | (item.selectable ? 0 : CTL_LIST_CELL_HEADER);
        CtlListInsertRow(list, &row);
    }
    if (d.selection >= 0) CtlListSelectRow(list, (uint32_t)d.selection);
}

// The popup's destruction notifies the list, which tells its parent.
void CloseList(uint32_t frameId, uint32_t styles) {
    if (const uint32_t list = Popup(frameId)) FrameDestroy(list);
    // Gives back the keys taken by CTL_DROPLIST_MSG_OPEN. This runs even with no popup, so closing
    // a closed list is allowed.
    if (styles & CTL_STYLE_TAB_STOP) FrameReleaseAllKeys(frameId);
}

void OpenByUser(const SDropList& d, uint32_t frameId, uint32_t styles) {
    OpenList(d, frameId, styles);
    FrameNotify(frameId, CTL_DROPLIST_NOTIFY_OPENED, 0, 0);
}

// A selection the user made: only items, and only a change, are reported.
void Choose(SDropList* d, uint32_t frameId, int32_t index) {
    // The negative test matters beyond range checking: SetSelection would read -1 as the last
    // item. Labels stop here too, so a click on one selects nothing.
    if (index < 0 || (uint32_t)index >= d->items.size() || !d->items[(uint32_t)index].selectable) return;
    if (index == d->selection) return;
    SetSelection(d, frameId, index);
    FrameNotify(frameId, CTL_DROPLIST_NOTIFY_SELECTED, (uintptr_t)index, 0);
}

// Mouse positions reach the list in its own coordinates, while the hit test wants the popup's. The
// row is preset to -1, and both callers make sure that the popup is open.
int32_t RowAt(uint32_t frameId, float x, float y) {
    const uint32_t list = Popup(frameId);
    MathVec2 local;
    FrameMapPoint(&local, frameId, {x, y}, list);
    CtlListHitTestRecord hit = {local.x, local.y, -1, -1};
    CtlListHitTestMsg(list, &hit);
    return hit.row;
}

void MouseDown(SDropList* d, uint32_t frameId, uint32_t styles, const FrameMsgMouse& m) {
    if (m.button != 0) return;
    if (Popup(frameId)) {
        CloseList(frameId, styles);
    } else if (m.flags & DEFERRED_PRESS) {
        // Nothing opens yet. MouseUp opens the popup if the pointer is still over the list then.
        d->pressed = 1;
    } else {
        OpenByUser(*d, frameId, styles);
    }
}

// Covers a drag from the list into the popup with the first button held; CtlDropListHoverProc
// covers movement without a button. Just the popup's highlighted row moves, and the list's
// selection waits for the release.
void MouseMove(uint32_t frameId, const FrameMsgMouse& m) {
    const uint32_t list = Popup(frameId);
    if (!list || !(m.buttonState & 1)) return;
    const int32_t row = RowAt(frameId, m.x, m.y);
    if (row >= 0) CtlListSelectRow(list, (uint32_t)row);
}

void MouseUp(SDropList* d, uint32_t frameId, uint32_t styles, const FrameMsgMouse& m) {
    if (m.button != 0) return;
    const bool openOnRelease = d->pressed && m.over;
    // Cleared before any return below, so an old press cannot open the list on a later release.
    d->pressed = 0;
    if (Popup(frameId)) {
        const int32_t row = RowAt(frameId, m.x, m.y);
        // This is also why a simple click leaves the popup open: the press opened it, and the
        // release lies over the closed list, outside the rows.
        if (row < 0) return; // outside every row: the popup stays
        // Choosing comes before closing, so the popup closes even when the row was a label or
        // already selected.
        Choose(d, frameId, row);
        CloseList(frameId, styles);
    } else if (openOnRelease) {
        OpenByUser(*d, frameId, styles);
    }
}

void PopupNotify(SDropList* d, uint32_t frameId, uint32_t styles, const FrameNotifyRecord& n) {
    switch (n.notifyId) {
    case FRAME_NOTIFY_CREATED:
        // The button's colour depends on whether the popup exists, so opening and closing both
        // redraw. The layout asked for next is what puts a new popup in its place, through
        // PlaceList.
        FrameContentInvalidate(frameId);
        FrameInvalidateLayout(frameId);
        break;
    case FRAME_NOTIFY_DESTROYING:
        FrameNotify(frameId, CTL_DROPLIST_NOTIFY_CLOSED, 0, 0);
        FrameContentInvalidate(frameId);
        FrameInvalidateLayout(frameId);
        break;
    case CTL_LIST_NOTIFY_CLICK:
    case CTL_LIST_NOTIFY_CONTEXT:
        Choose(d, frameId, (int32_t)((const CtlListNotifyRow*)n.wparam)->row);
        CloseList(frameId, styles);
        break;
    default:
        break;
    }
}

// Space, letters and digits as the characters they type; other keys by their codes.
wchar KeyChar(uint32_t key) {
    return key == DROPLIST_KEY_SPACE ? u' ' : (wchar)key;
}

// The first item whose text begins with what was typed in the last second, in any case.
void TypeAhead(SDropList* d, uint32_t frameId, uint32_t key) {
    // Characters beyond the limit are dropped, which keeps the search no longer than the buffer it
    // is compared with below.
    if (d->typed.size() < TYPE_AHEAD_MAX) d->typed += KeyChar(key);
    for (uint32_t i = 0; i < d->items.size(); ++i) {
        wchar text[TYPE_AHEAD_MAX + 1];
        CtlDropListGetItemText(frameId, i, text, TYPE_AHEAD_MAX + 1);
        // The comparison stops at the typed length. With Apple, New and Next, typing n and e
        // selects New, and a following x moves on to Next. An item not yet decoded reads as empty
        // and does not match.
        if (d->items[i].selectable && StrCmpI(text, d->typed.c_str(), (uint32_t)d->typed.size()) == 0) {
            Choose(d, frameId, (int32_t)i);
            break;
        }
    }
    // Restarted at each key, so the pause counts from the latest one. When it runs out,
    // FRAME_MSG_TIMER clears the search.
    FrameKillTimer(frameId, TYPE_AHEAD_TIMER);
    FrameSetTimer(frameId, TYPE_AHEAD_TIMER, TYPE_AHEAD_PAUSE);
}

// The next (+1) or previous (-1) selectable item; from none, the first or the last. The ends hold.
void Step(SDropList* d, uint32_t frameId, int32_t dir) {
    const int32_t count = (int32_t)d->items.size();
    // With an item, a label and an item, stepping down from 0 lands on 1, skips the label and
    // chooses 2. A further step reaches 3, past the end, and changes nothing. An empty list fails
    // the range test in either direction.
    int32_t i = d->selection < 0 ? (dir > 0 ? 0 : count - 1) : d->selection + dir;
    while (i >= 0 && i < count && !d->items[(uint32_t)i].selectable) i += dir;
    if (i >= 0 && i < count) Choose(d, frameId, i);
}

// True when the key was used.
bool KeyDown(SDropList* d, uint32_t frameId, uint32_t styles, uint32_t key) {
    // An unused key is passed to the base procedure by the caller. Arrow keys in an open list
    // choose at once, so Escape just closes the popup and does not bring the earlier selection
    // back.
    const bool open = Popup(frameId) != 0;
    switch (key) {
    case DROPLIST_KEY_ESCAPE:
    case DROPLIST_KEY_ENTER:
    case DROPLIST_KEY_PAD_ENTER:
        if (!open) return false;
        CloseList(frameId, styles);
        return true;
    case DROPLIST_KEY_DOWN:
    case DROPLIST_KEY_RIGHT:
        // The first press opens the list without moving the selection; the next one steps.
        if (!open) {
            OpenByUser(*d, frameId, styles);
        } else {
            Step(d, frameId, +1);
        }
        return true;
    case DROPLIST_KEY_UP:
    case DROPLIST_KEY_LEFT:
        if (!open) return false;
        Step(d, frameId, -1);
        return true;
    default:
        // Searching by letters needs an open list that can hold the key focus. Otherwise the key
        // is left to the base.
        if (!open || !(styles & CTL_STYLE_TAB_STOP)) return false;
        TypeAhead(d, frameId, key);
        return true;
    }
}

// The messages of the list's own interface; false for the toolkit's.
bool DropListMessage(const FrameMsgHdr* hdr, SDropList* d, uintptr_t msg, void* result) {
    const uint32_t frameId = hdr->frameId;
    switch (hdr->msgId) {
    case CTL_DROPLIST_MSG_ADD_ITEM:
    case CTL_DROPLIST_MSG_ADD_LABEL: {
        const CtlDropListAdd* add = (const CtlDropListAdd*)msg;
        Append(d, frameId, add->text, add->data, hdr->msgId == CTL_DROPLIST_MSG_ADD_ITEM ? 1 : 0);
        return true;
    }
    case CTL_DROPLIST_MSG_CLEAR:
        ClearItems(d, frameId, hdr->styles);
        return true;
    case CTL_DROPLIST_MSG_CLOSE:
        CloseList(frameId, hdr->styles);
        return true;
    case CTL_DROPLIST_MSG_OPEN:
        // Opening twice is allowed here, whereas OpenList asserts that there is no popup.
        if (Popup(frameId)) return true;
        OpenList(*d, frameId, hdr->styles);
        if (hdr->styles & CTL_STYLE_TAB_STOP) {
            // Why: typed letters must reach the open list even where a button took them as its hot key.
            FrameGrabAllKeys(frameId, 1);
            FrameSetKeyFocus(frameId);
        }
        return true;
    case CTL_DROPLIST_MSG_SET_MAX_LIST_HEIGHT: {
        const uint32_t bits = (uint32_t)msg;
        // The message argument carries the float's bit pattern, not its value converted to an
        // integer, so it must be copied back and not cast.
        memcpy(&d->maxListHeight, &bits, sizeof(bits));
        if (Popup(frameId)) FrameInvalidateLayout(frameId);
        return true;
    }
    case CTL_DROPLIST_MSG_GET_COUNT:
        *(uint32_t*)result = (uint32_t)d->items.size();
        return true;
    case CTL_DROPLIST_MSG_GET_SELECTION:
        *(int32_t*)result = d->selection;
        return true;
    case CTL_DROPLIST_MSG_GET_ITEM_TEXT: {
        const CtlDropListItemText* get = (const CtlDropListItemText*)msg;
        const wchar* text = d->items[ItemIndex(*d, get->index, false)].Display();
        // A length of 0 leaves the buffer untouched. A text that has not arrived is given as
        // empty.
        if (get->maxChars) StrCopy(get->buffer, text ? text : u"", get->maxChars);
        return true;
    }
    case CTL_DROPLIST_MSG_GET_ITEM_DATA: {
        CtlDropListItemData* get = (CtlDropListItemData*)msg;
        // The answer is written into the sender's record; the result pointer is not used.
        get->data = d->items[ItemIndex(*d, get->index, false)].data;
        return true;
    }
    case CTL_DROPLIST_MSG_SET_SELECTION:
        SetSelection(d, frameId, (int32_t)msg);
        return true;
    case CTL_DROPLIST_MSG_SET_SORT_FUNC: {
        const CtlDropListSortFunc func = (CtlDropListSortFunc)msg;
        if (func == d->sortFunc) return true;
        d->sortFunc = func;
        // Null stops further sorting and leaves the items in their present order.
        if (func) {
            Sort(d);
            FrameContentInvalidate(frameId);
        }
        return true;
    }
    case CTL_DROPLIST_MSG_SET_ITEM_DATA: {
        const CtlDropListItemData* set = (const CtlDropListItemData*)msg;
        if (set->index != (uint32_t)-1 && set->index >= d->items.size())
            ASSERT_TEXT("msg.index == (unsigned)-1 || msg.index < prop->items.Count()");
        d->items[ItemIndex(*d, set->index, true)].data = set->data;
        return true;
    }
    case CTL_DROPLIST_MSG_TEXT:
        FrameContentAddTextRecord(frameId, (const FrameTextMsg*)msg);
        return true;
    default:
        return false;
    }
}

void CreateDropList(const FrameMsgHdr* hdr, uintptr_t msg) {
    SDropList* d = new SDropList;
    *hdr->param = (uintptr_t)d;
    // The create parameter is a run of terminated strings ended by an empty one: "a", "b" and an
    // empty string give two selectable items with data 0. A null parameter gives an empty list.
    for (const wchar* text = (const wchar*)*(const uintptr_t*)msg; text && *text; text += StrLen(text) + 1)
        Append(d, hdr->frameId, text, 0, 1);
    // The first item starts out selected, and the parent is not told.
    if (!d->items.empty()) d->selection = 0;
    FrameSetGamepadFlags(hdr->frameId, GAMEPAD_FLAGS, 0);
}

} // namespace

int32_t CtlDropListProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    if (!hdr->param) return FrameCallBaseProc(hdr, msg, result);
    SDropList* d = (SDropList*)*hdr->param;
    // The list's own messages are answered first and do not reach the base. Before creation and
    // after destruction there is no record, so they fall through to the base instead.
    if (d && DropListMessage(hdr, d, msg, result)) return 0;
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_CREATE:
        ((FrameClassCreate*)msg)->baseProc = CtlDefProc;
        break;
    case FRAME_MSG_CREATE:
        CreateDropList(hdr, msg);
        break;
    case FRAME_MSG_DESTROY:
        FrameKillTimer(hdr->frameId, TYPE_AHEAD_TIMER);
        delete d;
        *hdr->param = 0;
        break;
    case FRAME_MSG_DRAW_LAYER:
        // The base is skipped for this layer because CtlDefProc would leave the background
        // undrawn; other layers go on to it.
        if (d && ((const FrameMsgDrawLayer*)msg)->kind == 0) {
            DrawDropListBackground(hdr->frameId, *(const FrameMsgDrawLayer*)msg);
            return 0;
        }
        break;
    case FRAME_MSG_CONTENT:
        if (d) DropListContent(*d, hdr->frameId, *(const FrameMsgContent*)msg);
        break;
    case FRAME_MSG_GET_INSETS:
        *(MathRect*)result = {0, 0, BUTTON_INSET, 0};
        return 0;
    case FRAME_MSG_MEASURE:
        if (d) {
            const FrameMsgMeasure* measure = (const FrameMsgMeasure*)msg;
            *measure->result = MeasureDropList(*d, hdr->frameId, *measure);
        }
        break;
    case FRAME_MSG_KEY_DOWN:
        if (d && KeyDown(d, hdr->frameId, hdr->styles, ((const FrameMsgKey*)msg)->key)) return 0;
        break;
    case FRAME_MSG_KEY_FOCUS:
        // Losing the key focus closes the popup, so an open list does not stay behind when the
        // user moves to another control.
        if (!msg) CloseList(hdr->frameId, hdr->styles);
        FrameContentInvalidate(hdr->frameId);
        break;
    case FRAME_MSG_SHOW:
        if (!msg) CloseList(hdr->frameId, hdr->styles);
        break;
    case FRAME_MSG_MOUSE_DOWN:
        if (d) MouseDown(d, hdr->frameId, hdr->styles, *(const FrameMsgMouse*)msg);
        break;
    case FRAME_MSG_MOUSE_MOVE:
        MouseMove(hdr->frameId, *(const FrameMsgMouse*)msg);
        break;
    case FRAME_MSG_MOUSE_UP:
        if (d) MouseUp(d, hdr->frameId, hdr->styles, *(const FrameMsgMouse*)msg);
        break;
    case FRAME_MSG_NOTIFY: {
        const FrameNotifyRecord& n = *(const FrameNotifyRecord*)msg;
        // The id is compared as well as the code, so the notification must come from the popup
        // that is open now.
        if (d && n.childCode == CTL_LIST && n.childId == Popup(hdr->frameId))
            PopupNotify(d, hdr->frameId, hdr->styles, n);
        break;
    }
    case FRAME_MSG_LAYOUT:
        if (d) {
            const FrameMsgLayout& layout = *(const FrameMsgLayout*)msg;
            PlaceList(*d, hdr->frameId, {0, 0, layout.width, layout.height});
        }
        break;
    case FRAME_MSG_TIMER:
        if (d && ((const FrameMsgTimer*)msg)->code == TYPE_AHEAD_TIMER) d->typed.clear();
        break;
    case FRAME_MSG_TEXT_STYLE:
        // A new text style changes the line height and the text widths, so both the content and
        // the measured size are stale.
        FrameContentInvalidate(hdr->frameId);
        FrameInvalidateSize(hdr->frameId);
        break;
    case FRAME_MSG_TEXT_DECODED:
        if (d) ItemDecoded(d, hdr->frameId, *(const FrameMsgTextDecoded*)msg);
        break;
    default:
        break;
    }
    return FrameCallBaseProc(hdr, msg, result);
}

// Runs on the popup itself, so the mouse position needs no mapping, unlike in RowAt. It moves the
// highlight without changing the drop list's selection, and the message still goes on to the list.
int32_t CtlDropListHoverProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    if (hdr->msgId == FRAME_MSG_MOUSE_MOVE) {
        const FrameMsgMouse& m = *(const FrameMsgMouse*)msg;
        if (!m.buttonState) {
            CtlListHitTestRecord hit = {m.x, m.y, -1, -1};
            CtlListHitTestMsg(hdr->frameId, &hit);
            if (hit.row >= 0) CtlListSelectRow(hdr->frameId, (uint32_t)hit.row);
        }
    }
    return FrameCallBaseProc(hdr, msg, result);
}

// A plain list with its own background. CtlListProc does the rest, and it is used when no skin
// names another popup class.
int32_t CtlDropListPopupProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_CREATE:
        ((FrameClassCreate*)msg)->baseProc = CtlListProc;
        break;
    case FRAME_MSG_DRAW_LAYER: {
        const FrameMsgDrawLayer& draw = *(const FrameMsgDrawLayer*)msg;
        if (draw.kind != 0) break;
        FlatRect(hdr->frameId, draw.rect, POPUP_COLOUR, draw.layer, draw.outModel);
        return 0;
    }
    default:
        break;
    }
    return FrameCallBaseProc(hdr, msg, result);
}

void CtlDropListOpen(uint32_t frameId) {
    FrameSendMsg(frameId, CTL_DROPLIST_MSG_OPEN, 0, nullptr);
}

void CtlDropListClose(uint32_t frameId) {
    FrameSendMsg(frameId, CTL_DROPLIST_MSG_CLOSE, 0, nullptr);
}

void CtlDropListSetMaxListHeight(uint32_t frameId, float height) {
    uint32_t bits;
    // Passes the bit pattern, to match how the message is unpacked; a plain conversion would lose
    // the fraction and be misread.
    memcpy(&bits, &height, sizeof(bits));
    FrameSendMsg(frameId, CTL_DROPLIST_MSG_SET_MAX_LIST_HEIGHT, bits, nullptr);
}

int32_t CtlDropListIsOpen(uint32_t frameId) {
    if (!frameId) ASSERT_TEXT("frameId");
    // Asks the frame tree directly, so no message is sent.
    return Popup(frameId) != 0;
}

// The record lives on the stack for the length of the call. The text is copied into the item, so
// the caller may free it afterwards.
void CtlDropListAddItem(uint32_t frameId, const wchar* codedText, uint32_t data) {
    if (!codedText) ASSERT_TEXT("text");
    const CtlDropListAdd add = {codedText, data};
    FrameSendMsg(frameId, CTL_DROPLIST_MSG_ADD_ITEM, (uintptr_t)&add, nullptr);
}

// Labels take part in the count and the indexes like items, but the user cannot choose them.
void CtlDropListAddLabel(uint32_t frameId, const wchar* codedText, uint32_t data) {
    if (!codedText) ASSERT_TEXT("text");
    const CtlDropListAdd add = {codedText, data};
    FrameSendMsg(frameId, CTL_DROPLIST_MSG_ADD_LABEL, (uintptr_t)&add, nullptr);
}

void CtlDropListClear(uint32_t frameId) {
    FrameSendMsg(frameId, CTL_DROPLIST_MSG_CLEAR, 0, nullptr);
}

uint32_t CtlDropListGetCount(uint32_t frameId) {
    uint32_t count = 0;
    FrameSendMsg(frameId, CTL_DROPLIST_MSG_GET_COUNT, 0, &count);
    return count;
}

int32_t CtlDropListGetSelection(uint32_t frameId) {
    // Preset so that a frame that does not answer reads as having no selection.
    int32_t selection = CTL_DROPLIST_INDEX_NULL;
    FrameSendMsg(frameId, CTL_DROPLIST_MSG_GET_SELECTION, 0, &selection);
    return selection;
}

void CtlDropListGetItemText(uint32_t frameId, uint32_t index, wchar* buffer, uint32_t maxChars) {
    CtlDropListItemText get = {index, maxChars, buffer};
    FrameSendMsg(frameId, CTL_DROPLIST_MSG_GET_ITEM_TEXT, (uintptr_t)&get, nullptr);
}

uint32_t CtlDropListGetItemData(uint32_t frameId, uint32_t index) {
    CtlDropListItemData get = {index, 0};
    FrameSendMsg(frameId, CTL_DROPLIST_MSG_GET_ITEM_DATA, (uintptr_t)&get, nullptr);
    return get.data;
}

void CtlDropListSetItemData(uint32_t frameId, uint32_t index, uint32_t data) {
    const CtlDropListItemData set = {index, data};
    FrameSendMsg(frameId, CTL_DROPLIST_MSG_SET_ITEM_DATA, (uintptr_t)&set, nullptr);
}

void CtlDropListSetSelection(uint32_t frameId, int32_t index) {
    // Widened with its sign, so -1 arrives as -1 and selects the last item.
    FrameSendMsg(frameId, CTL_DROPLIST_MSG_SET_SELECTION, (uintptr_t)(intptr_t)index, nullptr);
}

void CtlDropListSetSortFunc(uint32_t frameId, CtlDropListSortFunc func) {
    FrameSendMsg(frameId, CTL_DROPLIST_MSG_SET_SORT_FUNC, (uintptr_t)func, nullptr);
}
