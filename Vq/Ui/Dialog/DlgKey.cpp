// DlgKey.cpp: the key bindings page: the action list, the bound-keys list, the key capture box, the status
// of the captured key and the four buttons, each change written to the key-binding preference at once.
#include "Vq/Ui/Dialog/DlgKey.h"

#include "Vq/Const/ConstKey.h"
#include "Vq/Pref/Pref.h"
#include "Vq/Ui/Controls/UiCtlFamily.h"
#include "Vq/Ui/Controls/UiCtlSkin.h"

#include "Engine/Controls/CtlBtn.h"
#include "Engine/Controls/CtlDef.h"
#include "Engine/Controls/CtlEdit.h"
#include "Engine/Controls/CtlFrameList.h"
#include "Engine/Controls/CtlMultiList.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Controls/CtlTextSelectable.h"
#include "Engine/Controls/CtlView.h"
#include "Engine/Text/Text.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Mem.h"

#include <algorithm>

// The page's state; one page lives at a time. Why a named namespace: unity batches merge the sources' file
// statics, and the other options pages keep statics of the same names.
namespace DlgKeyState {
// Edits a map from key code to what that key is bound to, where an entry equal to its own index
// means unbound. DlgKeyCreate copies the preference into the working map and the opened map,
// builds the children and selects the first action. DlgKeyProc passes notifications to
// DlgKeyNotify, whose handlers change the working map, refresh the rows, buttons and status, and
// then write the whole map back. The capture box runs its own procedure and reports to the page
// only through DLG_KEY_NOTIFY_CAPTURED. The state is static, so this counter holds the page to one
// instance.
int32_t s_instance;
// Indexed by key code. A key has one entry and so at most one binding, while several keys may hold
// the same action.
uint32_t s_keys[PREF_KEYS];       // the map being edited
// Filled once in DlgKeyCreate and left alone by later changes, so reverting works repeatedly
// during one visit.
uint32_t s_keysOpened[PREF_KEYS]; // the map as it was when the page opened
int32_t s_currKey = -1;           // the key in the capture box, -1 for none
} // namespace DlgKeyState

namespace {

constexpr unsigned DLG_KEY_TEXT_HEADER = 38703;
constexpr unsigned DLG_KEY_TEXT_ACTIONS = 167;
constexpr unsigned DLG_KEY_TEXT_CAPTURE = 168;
constexpr unsigned DLG_KEY_TEXT_BOUND = 169;
constexpr unsigned DLG_KEY_TEXT_ASSIGN = 20;
constexpr unsigned DLG_KEY_TEXT_REMOVE = 21;
constexpr unsigned DLG_KEY_TEXT_DEFAULTS = 41930;
constexpr unsigned DLG_KEY_TEXT_REVERT = 41982;
constexpr int32_t DLG_KEY_HEADER_TEXT_STYLE = 8;
constexpr uint32_t DLG_KEY_LABEL_COLOUR = 0xFFFFEAB8;
constexpr uint32_t DLG_KEY_VIEW_STYLE = 0x20000;
constexpr uint32_t DLG_KEY_TEXT_STYLE = 0x40100;
constexpr uint32_t DLG_KEY_CAPTURE_STYLE = FRAME_STYLE_LAYOUT_PARENT;
constexpr uint32_t DLG_KEY_ASSIGN_STYLE = 0x444102;
constexpr uint32_t DLG_KEY_REMOVE_STYLE = 0x440102;
constexpr uint32_t DLG_KEY_BUTTON_STYLE = 0x440100;
constexpr uint32_t DLG_KEY_ROW_FIELDS = CtlListItem::FIELD_PARAM | CtlListItem::FIELD_TEXT; // 48
constexpr float DLG_KEY_ACTIONS_MIN_WIDTH = 162;
constexpr float DLG_KEY_BUTTON_WIDTH = 130;
// Both heights are multiples of the page's text height: with a line of 16 the status gets 40 and
// the description 72.
constexpr float DLG_KEY_STATUS_LINES = 2.5f;
constexpr float DLG_KEY_DESCRIPTION_LINES = 4.5f;
constexpr int32_t DLG_KEY_NONE = -1;
// The capture box's keys that reach it only registered: key 9 preferred, the function keys with any
// modifiers.
constexpr uint32_t DLG_KEY_FUNCTION_FIRST = 32, DLG_KEY_FUNCTION_LAST = 43;

uint32_t DlgKeyChild(uint32_t page, uint32_t code) {
    return FrameGetChild(page, code);
}

// The selection and the items belong to the frame list that is the view's page, not to the view
// itself. Gives 0 when the view does not exist.
uint32_t DlgKeyActionList(uint32_t page) {
    const uint32_t view = DlgKeyChild(page, DLG_KEY_CHILD_ACTIONS);
    return view ? CtlViewGetPage(view) : 0;
}

// Needs a selected action and asserts without one. That is why DlgKeyCreate selects an item before
// anything on the page is filled.
uint32_t DlgKeySelectedAction(uint32_t page) {
    uint32_t action = 0;
    const uint32_t list = DlgKeyActionList(page);
    if (!list || !CtlFrameListGetSelection(list, &action)) ASSERT_TEXT("actionSelected");
    return action;
}

void DlgKeyEnable(uint32_t page, uint32_t code, bool enable) {
    if (const uint32_t child = DlgKeyChild(page, code)) FrameEnable(child, enable ? 1 : 0);
}

// Stores the entire map, not just the changed key. Handlers call it last, after the working map
// has its final content.
void DlgKeyWrite() {
    PrSetKeys(PREF_KEYS, DlgKeyState::s_keys);
}

uint32_t DlgKeyCreateLabel(uint32_t page, uint32_t code, unsigned textId) {
    const uint32_t label = FrameCreate(page, 0, code, CtlTextProc, (uintptr_t)TextGet(textId), nullptr);
    CtlTextSetColor(label, DLG_KEY_LABEL_COLOUR);
    return label;
}

void DlgKeyCreateButton(uint32_t page, uint32_t style, uint32_t code, unsigned textId) {
    const uint32_t button = FrameCreate(page, style, code, UiCtlBtnProc, 0, nullptr);
    CtlBtnSetText(button, TextGet(textId));
}

void DlgKeyCreateActions(uint32_t page) {
    const uint32_t view =
        FrameCreate(page, DLG_KEY_VIEW_STYLE, DLG_KEY_CHILD_ACTIONS, UiCtlViewSkinProc, 0, nullptr);
    CtlViewSetPage(view, {0, CtlFrameListSelProc, 0});
    const uint32_t list = CtlViewGetPage(view);
    // The action code doubles as the item code, so the list's selection is the action itself and
    // needs no lookup. CONST_KEY_TERM lies one past the last action.
    for (uint32_t action = CONST_KEY_FIRST; action < CONST_KEY_TERM; ++action)
        CtlFrameListAddItem(list, 0, action, UiCtlSelTextSkinProc, (uintptr_t)ConstKeyGetName(action));
    // The comparison works on the items' texts, which can arrive after the items are added.
    // DlgKeyOnActionsNotify therefore sorts an item again once its text is there.
    CtlFrameListSetSortHandler(list, CtlTextSelectableCompare);
}

// Why checked: the map comes from the account's stored block, whose entries are any 16-bit value; naming
// one that is neither a key nor an action would be a fatal assertion in the key names.
void DlgKeyCheckStoredMap() {
    unsigned odd = 0;
    uint32_t firstKey = 0;
    for (uint32_t key = 0; key < PREF_KEYS; ++key) {
        const uint32_t entry = DlgKeyState::s_keys[key];
        // DlgKeyBoundTo gives -1 both for a free key and for an unknown entry, so free keys are
        // ruled out first and only unknown entries are counted.
        if (entry == key || DlgKeyBoundTo(key, entry) != DLG_KEY_NONE) continue;
        // The counter is still 0 only at the first odd key, so firstKey keeps the lowest one while
        // the count goes on.
        if (!odd++) firstKey = key;
    }
    if (!odd) return;
    LogMsg(LOG_ERROR,
           "DlgKeyCheckStoredMap: %u keys of the stored map are bound to neither a key nor an action (the "
           "first key %u to %u); they show as unbound and are kept until the map is changed",
           odd, firstKey, DlgKeyState::s_keys[firstKey]);
}

// ---- The bound keys and the status ----

void DlgKeyAddBoundRow(uint32_t list, uint32_t key) {
    CtlListItem item = {};
    item.fieldMask = DLG_KEY_ROW_FIELDS;
    // DlgKeyRemove reads this param back as the index into the map, so it must be the key code and
    // not the row number.
    item.param = key;
    item.text = (wchar*)ConstKeyGetName(key);
    CtlListInsertRow(list, &item);
}

void DlgKeyFillBound(uint32_t page) {
    // Clearing the list drops its selection, and removing without a selected row asserts, so the
    // button is disabled first.
    DlgKeyEnable(page, DLG_KEY_CHILD_REMOVE, false);
    const uint32_t list = DlgKeyChild(page, DLG_KEY_CHILD_BOUND);
    CtlListClear(list);
    const uint32_t action = DlgKeySelectedAction(page);
    for (uint32_t key = 0; key < PREF_KEYS; ++key)
        if (DlgKeyState::s_keys[key] == action) DlgKeyAddBoundRow(list, key);
}

// Makes key the captured one and brings the status and the assign button in line with it. Pass
// refreshButtons after a change to the map. Capturing a key or choosing another action leaves the
// map as it was, so the two whole-map comparisons can be skipped then. The key must be -1 or a
// valid index of the map.
void DlgKeySetCurrent(uint32_t page, int32_t key, bool refreshButtons) {
    DlgKeyState::s_currKey = key;
    if (refreshButtons) {
        const bool fromDefault =
            MemCompare(DlgKeyState::s_keys, ConstKeyGetDefaultBindings(), sizeof(DlgKeyState::s_keys)) != 0;
        const bool fromOpened =
            MemCompare(DlgKeyState::s_keys, DlgKeyState::s_keysOpened, sizeof(DlgKeyState::s_keys)) != 0;
        DlgKeyEnable(page, DLG_KEY_CHILD_DEFAULTS, fromDefault);
        DlgKeyEnable(page, DLG_KEY_CHILD_REVERT, fromOpened);
    }
    const uint32_t action = DlgKeySelectedAction(page);
    // The order matters: -1 must be ruled out before the map is indexed. A key that already has
    // the selected action is refused too, since assigning it would add a second row for the same
    // key.
    const bool assignable =
        key != DLG_KEY_NONE && (uint32_t)key < DLG_KEY_KEY_UNKNOWN && DlgKeyState::s_keys[key] != action;
    DlgKeyEnable(page, DLG_KEY_CHILD_ASSIGN, assignable);

    const uint32_t status = DlgKeyChild(page, DLG_KEY_CHILD_STATUS);
    // Returns before the lookup below, where -1 would index in front of the map.
    if (key == DLG_KEY_NONE) {
        CtlTextSetText(status, TextGet(DLG_KEY_TEXT_EMPTY));
        return;
    }
    // For a captured key 40, an entry of 40 gives -1 and the unbound text, while an entry holding
    // an action code gives that action's name.
    const int32_t bound = DlgKeyBoundTo((uint32_t)key, DlgKeyState::s_keys[key]);
    const wchar* what =
        bound == DLG_KEY_NONE ? TextGet(DLG_KEY_TEXT_UNBOUND) : ConstKeyGetName((unsigned)bound);
    CtlTextSetText(status, TextFormat(DLG_KEY_TEXT_STATUS, TEXT_PARAM_SEGMENT1, what));
}

// A captured key survives the change of action, but whether it can be assigned depends on the
// action, so the current key is set again after the bound list is refilled.
void DlgKeyShowAction(uint32_t page) {
    const uint32_t action = DlgKeySelectedAction(page);
    CtlTextSetText(DlgKeyChild(page, DLG_KEY_CHILD_DESCRIPTION), ConstKeyGetControlName(action));
    DlgKeyFillBound(page);
    DlgKeySetCurrent(page, DlgKeyState::s_currKey, false);
}

// ---- Notifications ----

void DlgKeyAssign(uint32_t page) {
    const uint32_t action = DlgKeySelectedAction(page);
    // The cast turns -1 into the largest unsigned value, so this one comparison covers both an
    // empty capture box and a code beyond the map.
    if ((uint32_t)DlgKeyState::s_currKey >= PREF_KEYS) ASSERT_TEXT("s_currKey < arrsize(s_keys)");
    // Overwriting the entry also takes the key away from whatever action held it before.
    DlgKeyState::s_keys[DlgKeyState::s_currKey] = action;
    // The list already shows the selected action, so adding one row is enough and no refill is
    // needed.
    DlgKeyAddBoundRow(DlgKeyChild(page, DLG_KEY_CHILD_BOUND), (uint32_t)DlgKeyState::s_currKey);
    // Clearing the box sends no notification, so the next line has to reset the current key
    // itself. It also compares the maps again, now that an entry has changed.
    DlgKeyCaptureClear(DlgKeyChild(page, DLG_KEY_CHILD_CAPTURE));
    DlgKeySetCurrent(page, DLG_KEY_NONE, true);
    DlgKeyWrite();
}

void DlgKeyRemove(uint32_t page) {
    const uint32_t list = DlgKeyChild(page, DLG_KEY_CHILD_BOUND);
    const int32_t row = CtlListGetSelection(list);
    if ((uint32_t)row == CTL_LIST_INDEX_NULL) ASSERT_TEXT("item.index != CTL_LIST_INDEX_NULL");
    CtlListItem item = {};
    // Only the param is requested, because the key code is all that is needed to find the map
    // entry.
    item.fieldMask = CtlListItem::FIELD_PARAM;
    item.index = (uint32_t)row;
    CtlListGetItem(list, &item);
    if (item.param >= PREF_KEYS) ASSERT_TEXT("(unsigned)item.param < arrsize(s_keys)");
    // A key's own code marks it as free: removing key 40 stores 40 in entry 40.
    DlgKeyState::s_keys[item.param] = item.param;
    CtlListRemoveRow(list, (uint32_t)row);
    // The removed key may be the one in the capture box. Its status then has to change to unbound,
    // and it can be assigned again.
    DlgKeySetCurrent(page, DlgKeyState::s_currKey, true);
    DlgKeyWrite();
}

// Shared by the defaults and revert buttons. The source must hold PREF_KEYS entries and must not
// be s_keys itself, since the regions of a memory copy may not overlap. The captured key stays,
// and its status is worked out again from the new map.
void DlgKeyReplaceAll(uint32_t page, const uint32_t* keys) {
    MemCopy(DlgKeyState::s_keys, keys, sizeof(DlgKeyState::s_keys));
    DlgKeyFillBound(page);
    DlgKeySetCurrent(page, DlgKeyState::s_currKey, true);
    DlgKeyWrite();
}

// Handles two notifications of the action list: a new selection, which refreshes the rest of the
// page, and one forwarded from an item, whose own record is reached through wparam. A null wparam
// is ignored.
void DlgKeyOnActionsNotify(uint32_t page, const FrameNotifyRecord& record) {
    if (record.notifyId == CTL_FRAMELIST_NOTIFY_SELECTED) {
        DlgKeyShowAction(page);
        return;
    }
    if (record.notifyId != CTL_FRAMELIST_NOTIFY_ITEM || !record.wparam) return;
    // An item's text arrived: it moves to its place in the order of the texts.
    const FrameNotifyRecord& item = *(const FrameNotifyRecord*)record.wparam;
    // The child code in the inner record is the action code the item was added under, which is
    // what the list needs to find it.
    if (item.notifyId == CTL_TEXTSEL_NOTIFY_DECODED && item.wparam == 0)
        CtlFrameListResortItem(DlgKeyActionList(page), item.childCode);
}

void DlgKeyNotify(uint32_t page, const FrameNotifyRecord& record) {
    // The two lists and the capture box have notifications of their own and return here. For the
    // remaining children only a button click counts.
    switch (record.childCode) {
    case DLG_KEY_CHILD_ACTIONS:
        DlgKeyOnActionsNotify(page, record);
        return;
    case DLG_KEY_CHILD_BOUND:
        if (record.notifyId == CTL_LIST_NOTIFY_SELECTED)
            DlgKeyEnable(page, DLG_KEY_CHILD_REMOVE, (int32_t)record.wparam != -1);
        return;
    case DLG_KEY_CHILD_CAPTURE:
        // The parameter is cast back to a signed value so that a cleared box arrives as -1. The
        // map has not changed, so the defaults and revert buttons keep their state.
        if (record.notifyId == DLG_KEY_NOTIFY_CAPTURED) DlgKeySetCurrent(page, (int32_t)record.wparam, false);
        return;
    default:
        break;
    }
    if (record.notifyId != CTL_BTN_NOTIFY_CLICKED) return;
    switch (record.childCode) {
    case DLG_KEY_CHILD_ASSIGN:
        DlgKeyAssign(page);
        break;
    case DLG_KEY_CHILD_REMOVE:
        DlgKeyRemove(page);
        break;
    case DLG_KEY_CHILD_DEFAULTS:
        DlgKeyReplaceAll(page, ConstKeyGetDefaultBindings());
        break;
    case DLG_KEY_CHILD_REVERT:
        // Reverting also writes the preference, because earlier changes of this visit are already
        // stored there.
        DlgKeyReplaceAll(page, DlgKeyState::s_keysOpened);
        break;
    default:
        break;
    }
}

// ---- Creation and layout ----

void DlgKeyCreate(uint32_t page) {
    // The counter is tested before it is raised, so the first page sees 0 and passes, and a second
    // live page sees 1 and asserts.
    if (DlgKeyState::s_instance++) ASSERT_TEXT("!s_instance++");
    // The statics outlive the page, so a key captured during an earlier visit has to be forgotten
    // here.
    DlgKeyState::s_currKey = DLG_KEY_NONE;
    MemCopy(DlgKeyState::s_keys, PrGetKeys(), sizeof(DlgKeyState::s_keys));
    // Copied from the working map, so both start out equal and there is nothing to revert until
    // the first change.
    MemCopy(DlgKeyState::s_keysOpened, DlgKeyState::s_keys, sizeof(DlgKeyState::s_keys));
    DlgKeyCheckStoredMap();

    const uint32_t header = FrameCreate(page, 0, DLG_KEY_CHILD_HEADER, CtlTextProc,
                                        (uintptr_t)TextGet(DLG_KEY_TEXT_HEADER), nullptr);
    FrameSetTextStyle(header, DLG_KEY_HEADER_TEXT_STYLE);
    DlgKeyCreateLabel(page, DLG_KEY_CHILD_ACTIONS_LABEL, DLG_KEY_TEXT_ACTIONS);
    DlgKeyCreateActions(page);
    FrameCreate(page, DLG_KEY_TEXT_STYLE, DLG_KEY_CHILD_DESCRIPTION, CtlTextProc, 0, nullptr);
    FrameCreate(page, DLG_KEY_CAPTURE_STYLE, DLG_KEY_CHILD_CAPTURE, DlgKeyCaptureProc, 0, nullptr);
    DlgKeyCreateLabel(page, DLG_KEY_CHILD_CAPTURE_LABEL, DLG_KEY_TEXT_CAPTURE);
    const uint32_t status =
        FrameCreate(page, DLG_KEY_TEXT_STYLE, DLG_KEY_CHILD_STATUS, CtlTextProc, 0, nullptr);
    CtlTextSetColor(status, DLG_KEY_LABEL_COLOUR);
    DlgKeyCreateLabel(page, DLG_KEY_CHILD_BOUND_LABEL, DLG_KEY_TEXT_BOUND);
    FrameCreate(page, 0, DLG_KEY_CHILD_BOUND, UiCtlListSkinProc, 0, nullptr);
    DlgKeyCreateButton(page, DLG_KEY_ASSIGN_STYLE, DLG_KEY_CHILD_ASSIGN, DLG_KEY_TEXT_ASSIGN);
    DlgKeyCreateButton(page, DLG_KEY_REMOVE_STYLE, DLG_KEY_CHILD_REMOVE, DLG_KEY_TEXT_REMOVE);
    DlgKeyCreateButton(page, DLG_KEY_BUTTON_STYLE, DLG_KEY_CHILD_DEFAULTS, DLG_KEY_TEXT_DEFAULTS);
    DlgKeyCreateButton(page, DLG_KEY_BUTTON_STYLE | FRAME_STYLE_DISABLED, DLG_KEY_CHILD_REVERT,
                       DLG_KEY_TEXT_REVERT);

    // The selection must come before DlgKeyShowAction, which asks for the selected action. By now
    // the description, bound list and status it fills exist as well.
    CtlFrameListSelectItem(DlgKeyActionList(page), CONST_KEY_FIRST);
    DlgKeyShowAction(page);
    // Why the buttons too: restoring the defaults is offered only when the opened map is not the default.
    DlgKeySetCurrent(page, DlgKeyState::s_currKey, true);
}

// A width or height of 0 means not given: its mask bit stays clear and the value is not passed on.
// A missing child takes no space, because the margins are left as they are.
void DlgKeyPlace(uint32_t child, uint32_t flags, MathRect* margins, float width, float height) {
    if (!child) return;
    FrameMarginsParams params = {};
    if (width > 0) {
        params.inputMask |= FRAME_MARGINS_INPUT_WIDTH;
        params.width = width;
    }
    if (height > 0) {
        params.inputMask |= FRAME_MARGINS_INPUT_HEIGHT;
        params.height = height;
    }
    FrameMarginsPlace(child, flags, margins, &params);
}

// The header across the top; the action list in a left column, everything else in a right one.
void DlgKeyLayout(uint32_t page, const FrameMsgLayout& layout) {
    if (layout.width == 0 || layout.height == 0) return;
    const float line = FrameGetTextHeight(page);
    const float gap = line / 2;
    // Each row takes its height off the top of the rectangle, so the order of the calls below is
    // the order on the page from top to bottom.
    constexpr uint32_t ROW = FRAME_MARGINS_TOP | FRAME_MARGINS_FILL_X | FRAME_MARGINS_CONSUME_Y;
    MathRect margins = {0, 0, layout.width, layout.height};
    DlgKeyPlace(DlgKeyChild(page, DLG_KEY_CHILD_HEADER), ROW, &margins, 0, 0);
    FrameMarginsShrink(gap, FRAME_MARGINS_TOP, &margins);

    const float available = margins.x1 - margins.x0;
    // An even split with a minimum for the left side. With a gap of 8, 600 available gives 296 for
    // each column; 200 would give 96, so the left takes 162 and the right keeps 30; with 100 the
    // left takes everything.
    const float leftWidth = std::min(available, std::max(DLG_KEY_ACTIONS_MIN_WIDTH, (available - gap) / 2));
    MathRect left = {margins.x0, margins.y0, margins.x0 + leftWidth, margins.y1};
    // The limit stops the gap from pushing the left edge past the right one, so a narrow page
    // gives a column of zero width instead of a negative one.
    MathRect right = {std::min(left.x1 + gap, margins.x1), margins.y0, margins.x1, margins.y1};
    DlgKeyPlace(DlgKeyChild(page, DLG_KEY_CHILD_ACTIONS_LABEL), ROW, &left, 0, 0);
    DlgKeyPlace(DlgKeyChild(page, DLG_KEY_CHILD_ACTIONS), FRAME_MARGINS_FILL_X | FRAME_MARGINS_FILL_Y, &left,
                0, 0);

    DlgKeyPlace(DlgKeyChild(page, DLG_KEY_CHILD_DESCRIPTION), ROW, &right, 0,
                line * DLG_KEY_DESCRIPTION_LINES);
    DlgKeyPlace(DlgKeyChild(page, DLG_KEY_CHILD_CAPTURE_LABEL), ROW, &right, 0, 0);
    DlgKeyPlace(DlgKeyChild(page, DLG_KEY_CHILD_CAPTURE), ROW, &right, 0, 0);
    DlgKeyPlace(DlgKeyChild(page, DLG_KEY_CHILD_STATUS), ROW, &right, 0, line * DLG_KEY_STATUS_LINES);
    DlgKeyPlace(DlgKeyChild(page, DLG_KEY_CHILD_BOUND_LABEL), ROW, &right, 0, 0);
    // The buttons from the bottom up, the bound-keys list in what is left between.
    const float buttonWidth = std::min(DLG_KEY_BUTTON_WIDTH, right.x1 - right.x0);
    constexpr uint32_t BUTTON = FRAME_MARGINS_BOTTOM | FRAME_MARGINS_CENTER | FRAME_MARGINS_CONSUME_Y;
    // Listed in reverse because each button is placed at the bottom of what remains: revert ends
    // up lowest and assign highest.
    const uint32_t buttons[] = {DLG_KEY_CHILD_REVERT, DLG_KEY_CHILD_DEFAULTS, DLG_KEY_CHILD_REMOVE,
                                DLG_KEY_CHILD_ASSIGN};
    for (const uint32_t code : buttons) {
        DlgKeyPlace(DlgKeyChild(page, code), BUTTON, &right, buttonWidth, 0);
        FrameMarginsShrink(gap / 2, FRAME_MARGINS_BOTTOM, &right);
    }
    // Placed last, since filling both directions takes all the space the rows above and the
    // buttons below have left.
    DlgKeyPlace(DlgKeyChild(page, DLG_KEY_CHILD_BOUND), FRAME_MARGINS_FILL_X | FRAME_MARGINS_FILL_Y, &right,
                0, 0);
}

// ---- The capture box ----

// The instance word holds the key shown plus one, 0 while the box is empty.
uintptr_t& DlgKeyCaptureShown(const FrameMsgHdr* hdr) {
    return *hdr->param;
}

void DlgKeyCaptureFocus(uint32_t box, bool gained) {
    // One body serves both directions, so what is registered on gaining the focus is released with
    // the same keys and flags on losing it.
    const auto change = gained ? FrameRegisterKey : FrameUnregisterKey;
    change(box, DLG_KEY_KEY_CLOSE, FRAME_KEY_PREFERRED);
    // Both ends are included, which makes 12 keys, 32 to 43.
    for (uint32_t key = DLG_KEY_FUNCTION_FIRST; key <= DLG_KEY_FUNCTION_LAST; ++key)
        change(box, key, FRAME_KEY_ANY_MODIFIERS);
}

// True when the key was captured (or cleared) here and goes no further.
bool DlgKeyCaptureKeyDown(const FrameMsgHdr* hdr, uint32_t key) {
    if (key >= DLG_KEY_KEY_UNKNOWN) return false;
    // A reference to the instance word, so the assignment further down changes the stored value
    // and not a copy.
    uintptr_t& shown = DlgKeyCaptureShown(hdr);
    const bool passWhenShown =
        key == DLG_KEY_KEY_CLOSE || key == DLG_KEY_KEY_PASS_A || key == DLG_KEY_KEY_PASS_B;
    // These keys can be bound like others, but only while the box is empty. Pressing 9 in an empty
    // box captures it; pressing 9 again passes it on, so the dialog can still react to it.
    if (passWhenShown && shown) return false;
    // With a key shown, 18 empties the box; in an empty box it falls through and is captured like
    // an ordinary key.
    if (key == DLG_KEY_KEY_CLEAR && shown) {
        DlgKeyCaptureClear(hdr->frameId);
        // DlgKeyCaptureClear is silent, so the page is told here. Going through intptr_t keeps the
        // sign, and the page's cast to int32_t gives -1 again.
        FrameNotify(hdr->frameId, DLG_KEY_NOTIFY_CAPTURED, (uintptr_t)(intptr_t)DLG_KEY_NONE, 0);
        return true;
    }
    // Adding one keeps key 0 apart from an empty box: it is stored as 1. The word must be set
    // before the name is requested, because the decoded text is dropped while the word is 0.
    shown = key + 1;
    FrameDecodeText(hdr->frameId, 0, ConstKeyGetName(key));
    // The page learns of the key at once and does not wait for its name to be decoded.
    FrameNotify(hdr->frameId, DLG_KEY_NOTIFY_CAPTURED, key, 0);
    return true;
}

} // namespace

int32_t DlgKeyBoundTo(uint32_t key, uint32_t entry) {
    if (entry == key) return DLG_KEY_NONE;
    // Both ranges exclude their end, and codes between the keyboard keys and the first action
    // belong to neither, so they give -1. A result other than -1 can thus be passed to
    // ConstKeyGetName.
    if (entry < CONST_KEY_KEYBOARD_KEYS || (entry >= CONST_KEY_FIRST && entry < CONST_KEY_TERM))
        return (int32_t)entry;
    return DLG_KEY_NONE;
}

void DlgKeyCaptureClear(uint32_t frameId) {
    // The instance word is not touched here. It returns to 0 when the box's own procedure handles
    // the empty text in CTL_EDIT_MSG_SET_TEXT.
    if (frameId) CtlEditSetText(frameId, u"");
}

int32_t DlgKeyCaptureProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_CREATE:
        ((FrameClassCreate*)msg)->baseProc = UiCtlGameEditProc;
        return 0;
    case FRAME_MSG_CHAR:
        // Returns without calling the base, so typed characters do not reach the edit box and it
        // shows key names only.
        return 0;
    case FRAME_MSG_KEY_FOCUS:
        DlgKeyCaptureFocus(hdr->frameId, msg != 0);
        break;
    case FRAME_MSG_KEY_DOWN:
        // A captured key ends here. One that is refused goes on to the base procedure, which is
        // how the pass-through keys leave the box.
        if (DlgKeyCaptureKeyDown(hdr, ((const FrameMsgKey*)msg)->key)) return 0;
        break;
    case FRAME_MSG_TEXT_DECODED:
        // Why the check: a name still being decoded when the box was cleared must not come back.
        if (const uintptr_t shown = DlgKeyCaptureShown(hdr)) {
            CtlEditSetText(hdr->frameId, ((const FrameMsgTextDecoded*)msg)->text);
            // Why: a name that decodes empty still shows a captured key.
            DlgKeyCaptureShown(hdr) = shown;
        }
        return 0;
    case CTL_EDIT_MSG_SET_TEXT:
        // An emptied box shows no key (DlgKeyCaptureClear); a decoded name keeps the key it shows.
        if (msg && !*(const wchar*)msg) DlgKeyCaptureShown(hdr) = 0;
        break;
    default:
        break;
    }
    return FrameCallBaseProc(hdr, msg, result);
}

int32_t DlgKeyProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_CREATE:
        ((FrameClassCreate*)msg)->baseProc = CtlDefProc;
        return 0;
    case FRAME_MSG_CREATE:
        DlgKeyCreate(hdr->frameId);
        return 0;
    case FRAME_MSG_DESTROY:
        // The counter must fall back to 0 so that the page can be opened again. Nothing is saved
        // here, because each change was written when it was made.
        if (--DlgKeyState::s_instance) ASSERT_TEXT("!--s_instance");
        return 0;
    case FRAME_MSG_NOTIFY:
        // The page reacts first, and the base procedure then receives the same notification, as it
        // does for layout.
        DlgKeyNotify(hdr->frameId, *(const FrameNotifyRecord*)msg);
        break;
    case FRAME_MSG_LAYOUT:
        DlgKeyLayout(hdr->frameId, *(const FrameMsgLayout*)msg);
        break;
    default:
        break;
    }
    return FrameCallBaseProc(hdr, msg, result);
}
