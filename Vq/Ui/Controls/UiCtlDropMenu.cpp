// UiCtlDropMenu.cpp: the drop menu (its button, the pop-up list it opens and closes, the entries its owner
// adds and the pick it reports) and the menu entry with its icon, label and hover look.
#include "Vq/Ui/Controls/UiCtlDropMenu.h"

#include "Engine/Controls/CtlFrameList.h"
#include "Engine/Controls/CtlText.h"
#include "Vq/Ui/Controls/UiCtlDlg.h"
#include "Vq/Ui/Controls/UiCtlFamily.h"
#include "Vq/Ui/UiArt.h"

#include "Base/Rtl/Assert.h"

#include <algorithm>

namespace {

// Opens a pop-up list under a button, has the owner fill it, and reports which entry was picked.
// Turning the button on creates the list and sends the owner a fill notification, during which the
// owner adds entries by message; a click on an entry comes back through the list, which is
// destroyed before the owner hears the entry's user value. The button's user data word marks that
// the list closed a moment ago and is cleared at the next update. Entries are frames of their own
// that lay out an icon and a label and notify 7 when clicked.
constexpr uint32_t UI_MENU_BUTTON_STYLE = FRAME_STYLE_FILL_PARENT;
constexpr uint32_t UI_MENU_LIST_STYLE = 0x4028; // a fitted pop-up list that goes when clicked outside
constexpr uint32_t UI_MENU_LIST_PIN = FRAME_PIN_LEFT | FRAME_PIN_TOP;
constexpr uint32_t UI_MENU_ENTRY_CODE = 0;
constexpr uint32_t UI_MENU_SEPARATOR_CODE = 1;
constexpr uint32_t UI_MENU_GAMEPAD_NAV = FRAME_GAMEPAD_NAV_TARGET | FRAME_GAMEPAD_SNAP;
// What the button's user data word says: the list closed during this frame.
constexpr uint32_t UI_MENU_JUST_CLOSED = 1;

uint32_t UiCtlDropMenuButton(uint32_t frameId) {
    return FrameGetChild(frameId, CTL_MENU_BUTTON);
}

uint32_t UiCtlDropMenuList(uint32_t frameId) {
    return FrameGetChild(frameId, CTL_LIST_ENTRIES);
}

void UiCtlDropMenuOpen(uint32_t frameId, uint32_t button, const FrameNotifyRecord& record) {
    // One click can do two things: close the list by landing outside it, and turn the button on.
    // The mark set by UiCtlDropMenuListGone tells that case from a fresh click; without it the
    // list would reopen at once.
    if (FrameGetUserData(button)) {
        // The click that closed the list also turned the button on: it stays closed.
        FrameSendMsg(button, UI_CTL_TOGGLE_ICON_MSG_SET_ON, 0, nullptr);
        return;
    }
    if (UiCtlDropMenuList(frameId)) ASSERT_TEXT("!FrameGetChild(thisFrame, CTL_LIST_ENTRIES)");
    const uint32_t list =
        FrameCreate(frameId, UI_MENU_LIST_STYLE, CTL_LIST_ENTRIES, CtlFrameListProc, 0, nullptr);
    FrameAddClass(list, UiCtlTipProc, 0);
    FramePosition position = {UI_MENU_LIST_PIN, 0, 0, 0, 0};
    FrameSetPosition(list, &position);
    // The list has to exist by now, because the add messages the owner sends in reply assert on
    // it.
    FrameNotify(frameId, UI_CTL_DROP_MENU_NOTIFY_FILL, 0, 0);
    const FrameMsgMouse* mouse = (const FrameMsgMouse*)record.lparam;
    // The mouse record may be absent. The list is checked again because the owner's handler has
    // just run and may have closed it. Gamepad focus moves to the list only if a gamepad made the
    // click.
    if (mouse && (mouse->flags & FRAME_MOUSE_FROM_GAMEPAD) && FrameIsValid(list)) {
        FrameSetGamepadFlags(list, FRAME_GAMEPAD_FOCUSABLE, 0);
        FrameGamepadEnable(list);
    }
}

// Runs when the list is being destroyed, for whatever reason. If the menu itself is going away, or
// has no button, there is nothing to reset.
void UiCtlDropMenuListGone(uint32_t frameId) {
    const uint32_t button = UiCtlDropMenuButton(frameId);
    if (!button || FrameIsDestroying(frameId)) return;
    // The mark goes on before the button is switched off, and the update subscription takes it off
    // again; without that the menu would refuse to open from then on.
    FrameSetUserData(button, UI_MENU_JUST_CLOSED);
    FrameSubscribeMsg(frameId, FRAME_MSG_UPDATE);
    FrameSendMsg(button, UI_CTL_TOGGLE_ICON_MSG_SET_ON, 0, nullptr);
}

void UiCtlDropMenuPicked(uint32_t frameId, const FrameNotifyRecord& item) {
    // 7 is what UiCtlDropMenuEntryProc sends for a click. An entry with its own procedure must
    // send the same number to be picked.
    if (item.notifyId != 7) return;
    // Read before the list is destroyed, since the entry goes with it. The owner is told last,
    // when the list is closed and nothing here touches the menu any more.
    const uint32_t userValue = FrameGetUserData(item.childId);
    if (const uint32_t list = UiCtlDropMenuList(frameId)) FrameDestroy(list);
    FrameNotify(frameId, UI_CTL_DROP_MENU_NOTIFY_PICKED, userValue, 0);
}

void UiCtlDropMenuNotify(uint32_t frameId, const FrameNotifyRecord& record) {
    // The id is compared as well as the code, so a notification counts just when it comes from the
    // menu's current button.
    if (record.childCode == CTL_MENU_BUTTON && record.childId == UiCtlDropMenuButton(frameId)) {
        if (record.notifyId == UI_CTL_TOGGLE_ICON_NOTIFY_ON)
            UiCtlDropMenuOpen(frameId, record.childId, record);
        if (record.notifyId == UI_CTL_TOGGLE_ICON_NOTIFY_OFF) {
            if (const uint32_t list = UiCtlDropMenuList(frameId)) FrameDestroy(list);
        }
        return;
    }
    if (record.childCode != CTL_LIST_ENTRIES) return;
    if (record.notifyId == FRAME_NOTIFY_DESTROYING) UiCtlDropMenuListGone(frameId);
    // The list passes on an entry's notification wrapped in its own: wparam points to the entry's
    // record, and a null one is ignored.
    if (record.notifyId == CTL_FRAMELIST_NOTIFY_ITEM && record.wparam)
        UiCtlDropMenuPicked(frameId, *(const FrameNotifyRecord*)record.wparam);
}

// Works while the list is open, which is the case during the fill notification; a closed menu
// trips the assertion.
void UiCtlDropMenuAdd(uint32_t frameId, const UiCtlDropMenuEntrySpec* entry, bool enabled) {
    const uint32_t list = UiCtlDropMenuList(frameId);
    if (!list) ASSERT_TEXT("listFrame");
    if (!entry) ASSERT_TEXT("entry");
    const FrameProc proc = entry->proc ? entry->proc : UiCtlDropMenuEntryProc;
    // The entry's param becomes the create parameter of its procedure. With the default procedure
    // it must be null or point to a UiCtlDropMenuEntryCreate.
    const uint32_t item = CtlFrameListAddItem(list, 0, UI_MENU_ENTRY_CODE, proc, entry->param);
    if (!FrameIsValid(item)) return;
    // This value is what the owner gets back in the picked notification.
    FrameSetUserData(item, entry->userValue);
    if (!enabled) FrameEnable(item, 0);
}

// ---- Entry ----

constexpr uint32_t UI_ENTRY_ICON_STYLE = 0x1300; // draws no body, ignores the mouse, sizes its entry
constexpr uint32_t UI_ENTRY_LABEL_STYLE = 0xa0200;
constexpr uint32_t UI_ENTRY_LABEL_TEXT_FLAGS = 64;
constexpr uint32_t UI_ENTRY_PLACE_ICON = 134; // left, centred, taking its width off the margins
constexpr uint32_t UI_ENTRY_PLACE_LABEL = 96; // the rest
constexpr float UI_ENTRY_SIDE_MARGIN = 2, UI_ENTRY_GAP = 4;

// A null param is allowed and gives an entry without an icon and with no label text. The label is
// created in either case, the icon just when a procedure for it is given.
void UiEntryCreate(uint32_t frameId, const UiCtlDropMenuEntryCreate* param) {
    if (param && param->iconProc)
        FrameCreate(frameId, UI_ENTRY_ICON_STYLE, UI_CTL_DROP_MENU_ENTRY_ICON, param->iconProc,
                    param->iconParam, nullptr);
    const uint32_t label = FrameCreate(frameId, UI_ENTRY_LABEL_STYLE, UI_CTL_DROP_MENU_ENTRY_LABEL,
                                       CtlTextProc, (uintptr_t)(param ? param->codedText : nullptr), nullptr);
    CtlTextSetTextFlags(label, UI_ENTRY_LABEL_TEXT_FLAGS);
    FrameSetGamepadFlags(frameId, UI_MENU_GAMEPAD_NAV, 0);
}

void UiEntryRefresh(uint32_t frameId) {
    const bool enabled = FrameIsEnabled(frameId) != 0, hovered = FrameHasMouseFocus(frameId) != 0;
    // Disabled outranks hovered, for the label colour here and for the icon highlight below.
    if (const uint32_t label = FrameGetChild(frameId, UI_CTL_DROP_MENU_ENTRY_LABEL))
        CtlTextSetColor(label, !enabled ? 0xffa0a0a0 : hovered ? 0xffffeab8 : 0xfff0f0f0);
    if (const uint32_t icon = FrameGetChild(frameId, UI_CTL_DROP_MENU_ENTRY_ICON))
        FrameSendMsg(icon, UI_CTL_TOGGLE_ICON_MSG_HIGHLIGHT, hovered && enabled, nullptr);
    // Layer 0 carries the hover highlight drawn on FRAME_MSG_CONTENT, so it must be redrawn when
    // the hover state changes.
    FrameContentInvalidateLayers(frameId, 1u);
}

// The margins shrink as parts are placed, so the order matters. At width 100 with an icon 16 wide,
// the icon takes 2 to 18 and the label 22 to 98. Without an icon the gap still applies and the
// label starts at 6.
void UiEntryLayout(uint32_t frameId, const FrameMsgLayout& layout) {
    MathRect margins = {0, 0, layout.width, layout.height};
    FrameMarginsShrink(UI_ENTRY_SIDE_MARGIN, FRAME_MARGINS_LEFT | FRAME_MARGINS_RIGHT, &margins);
    if (const uint32_t icon = FrameGetChild(frameId, UI_CTL_DROP_MENU_ENTRY_ICON))
        FrameMarginsPlace(icon, UI_ENTRY_PLACE_ICON, &margins, nullptr);
    FrameMarginsShrink(UI_ENTRY_GAP, FRAME_MARGINS_LEFT, &margins);
    if (const uint32_t label = FrameGetChild(frameId, UI_CTL_DROP_MENU_ENTRY_LABEL))
        FrameMarginsPlace(label, UI_ENTRY_PLACE_LABEL, &margins, nullptr);
}

// Why: the label fills what is left when placed, but measured that way it would claim the whole of an
// unbounded offer; it is measured at its own preferred size instead.
void UiEntryMeasure(uint32_t frameId, const FrameMsgMeasure& measure) {
    // A part that is missing counts as zero, but the gap is added regardless, matching
    // UiEntryLayout. An icon of 16 by 16 and a label of 50 by 14 give 4 + 16 + 4 + 50 = 74 by 16.
    MathVec2 icon = {0, 0}, label = {0, 0};
    if (const uint32_t iconId = FrameGetChild(frameId, UI_CTL_DROP_MENU_ENTRY_ICON))
        FrameMeasure(&icon, iconId, {0, measure.height});
    if (const uint32_t labelId = FrameGetChild(frameId, UI_CTL_DROP_MENU_ENTRY_LABEL))
        FrameGetPreferredSize(&label, labelId);
    *measure.result = {2 * UI_ENTRY_SIDE_MARGIN + icon.x + UI_ENTRY_GAP + label.x, std::max(icon.y, label.y)};
}

} // namespace

int32_t UiCtlDropMenuProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    const uint32_t frameId = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE: {
        // The message points to the create parameter, itself a pointer, hence the double
        // indirection. The button is made here, while the list waits until the menu is opened.
        const UiCtlDropMenuCreate* create = *(const UiCtlDropMenuCreate* const*)msg;
        if (!create) ASSERT_TEXT("msg.createParam");
        FrameCreate(frameId, UI_MENU_BUTTON_STYLE, CTL_MENU_BUTTON, create->buttonProc, create->buttonParam,
                    nullptr);
        return 0;
    }
    case FRAME_MSG_NOTIFY:
        UiCtlDropMenuNotify(frameId, *(const FrameNotifyRecord*)msg);
        break;
    // Subscribed just after a list has closed. It clears the mark and unsubscribes again, so an
    // idle menu gets no updates.
    case FRAME_MSG_UPDATE:
        if (const uint32_t button = UiCtlDropMenuButton(frameId)) FrameSetUserData(button, 0);
        FrameUnsubscribeMsg(frameId, FRAME_MSG_UPDATE);
        break;
    case FRAME_MSG_ENABLE:
        // A disabled menu must not keep an open list, whose entries could still be picked. The
        // button then follows the menu's state.
        if (!msg) {
            if (const uint32_t list = UiCtlDropMenuList(frameId)) FrameDestroy(list);
        }
        if (const uint32_t button = UiCtlDropMenuButton(frameId)) FrameEnable(button, (unsigned)msg);
        break;
    case UI_CTL_DROP_MENU_MSG_ADD:
    case UI_CTL_DROP_MENU_MSG_ADD_DISABLED:
        UiCtlDropMenuAdd(frameId, (const UiCtlDropMenuEntrySpec*)msg, hdr->msgId == UI_CTL_DROP_MENU_MSG_ADD);
        return 0;
    case UI_CTL_DROP_MENU_MSG_ADD_SEPARATOR: {
        const uint32_t list = UiCtlDropMenuList(frameId);
        if (!list) ASSERT_TEXT("listFrame");
        // The message may carry a procedure for the separator; zero selects the standard one.
        CtlFrameListAddItem(list, 0, UI_MENU_SEPARATOR_CODE, msg ? (FrameProc)msg : UiCtlSeparatorProc, 0);
        return 0;
    }
    case UI_CTL_DROP_MENU_MSG_GET_BUTTON: {
        const uint32_t button = UiCtlDropMenuButton(frameId);
        if (!button) ASSERT_TEXT("buttonFrameId");
        *(uint32_t*)msg = button;
        return 0;
    }
    // Refills an open list through the same notification as opening does, so the owner needs one
    // fill routine. With the list closed nothing happens, as the next opening fills it anyway.
    case UI_CTL_DROP_MENU_MSG_CLEAR:
        if (const uint32_t list = UiCtlDropMenuList(frameId)) {
            CtlFrameListClear(list);
            FrameNotify(frameId, UI_CTL_DROP_MENU_NOTIFY_FILL, 0, 0);
        }
        return 0;
    case UI_CTL_DROP_MENU_MSG_SET_ICON:
        if (const uint32_t button = UiCtlDropMenuButton(frameId))
            FrameSendMsg(button, UI_CTL_TOGGLE_ICON_MSG_SET_ICON, msg, nullptr);
        return 0;
    default:
        break;
    }
    return FrameCallBaseProc(hdr, msg, result);
}

int32_t UiCtlDropMenuEntryProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    const uint32_t frameId = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
        UiEntryCreate(frameId, *(const UiCtlDropMenuEntryCreate* const*)msg);
        // Called once the children exist, so that the label starts in the right colour.
        UiEntryRefresh(frameId);
        return 0;
    case FRAME_MSG_ENABLE:
    case FRAME_MSG_MOUSE_HOVER:
        UiEntryRefresh(frameId);
        break;
    case FRAME_MSG_CONTENT: {
        const FrameMsgContent& content = *(const FrameMsgContent*)msg;
        if ((content.layerMask & 1u) && FrameHasMouseFocus(frameId))
            UiArtDrawHighlight(frameId, content.window, 0, 1, 0, nullptr);
        break;
    }
    case FRAME_MSG_GET_INSETS:
        *(MathRect*)result = {0, 2, 0, 2};
        return 0;
    case FRAME_MSG_LAYOUT:
        UiEntryLayout(frameId, *(const FrameMsgLayout*)msg);
        return 0;
    case FRAME_MSG_MEASURE:
        UiEntryMeasure(frameId, *(const FrameMsgMeasure*)msg);
        return 0;
    // A pick happens on release of button 0 with the mouse still over the entry, so dragging off
    // before letting go cancels it.
    case FRAME_MSG_MOUSE_UP: {
        const FrameMsgMouse& mouse = *(const FrameMsgMouse*)msg;
        // Why: a disabled entry is drawn but never picked, whatever reaches it.
        if (mouse.button == 0 && mouse.over && FrameIsEnabledInTree(frameId)) FrameNotify(frameId, 7, 0, 0);
        return 0;
    }
    default:
        break;
    }
    return FrameCallBaseProc(hdr, msg, result);
}
