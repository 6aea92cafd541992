// GmStartMenuCmd.cpp: the start-menu commands and the mobile menu.
#include "Vq/Ui/Game/GmStartMenuCmd.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Mem.h"
#include "Vq/Ui/Controls/UiCtlSkin.h"
#include "Vq/Ui/Game/GmDialog.h"
#include "Vq/Ui/Game/GmHud.h"
#include "Vq/Ui/Game/GmStartMenu.h"
#include "Vq/Ui/Game/GmStartMenuBase.h"
#include "Vq/Ui/Game/GmView.h"
#include "Vq/Ui/Game/GmViewKeys.h"
#include "Vq/UiMsg/UiMsg.h"

namespace {

enum SmCmdKind : uint8_t {
    SM_CMD_TOGGLE,      // dialog, or the mobile menu's page on the mobile HUD
    SM_CMD_DIALOG,      // the dialog toggle (which redirects to a page itself on the mobile HUD)
    SM_CMD_BROADCAST,   // a UI message
    SM_CMD_WORLD_MAP,
    SM_CMD_LEAVE_OBSERVE,
    SM_CMD_PARTY_WINDOW,
};
// The value is read for the toggle, dialog and broadcast kinds, and the page for a toggle on the
// mobile HUD; the other kinds ignore both.
struct SmCmdRow {
    SmCmdKind kind;
    uint32_t value; // the dialog or the UI message
    uint32_t page;
};
// Indexed by item, in the order of SM_ITEMS in GmStartMenuBase.cpp. Item 4, for example, toggles
// dialog 13, or page 1 of the mobile menu.
constexpr SmCmdRow SM_COMMANDS[START_MENU_ITEMS] = {
    {SM_CMD_TOGGLE, 19, 5},
    {SM_CMD_DIALOG, GM_DIALOG_ATTRIBUTES, 0},
    {SM_CMD_TOGGLE, 10, 15},
    {SM_CMD_BROADCAST, UI_MSG_OPEN_GAME_MENU, 0},
    {SM_CMD_TOGGLE, 13, 1},
    {SM_CMD_TOGGLE, 14, 2},
    {SM_CMD_TOGGLE, 16, 3},
    {SM_CMD_TOGGLE, 17, 5},
    {SM_CMD_WORLD_MAP, 0, 0},
    {SM_CMD_TOGGLE, 23, 8},
    {SM_CMD_TOGGLE, 26, 9},
    {SM_CMD_LEAVE_OBSERVE, 0, 0},
    {SM_CMD_BROADCAST, UI_MSG_OPEN_OPTIONS, 0},
    {SM_CMD_PARTY_WINDOW, 0, 0},
    {SM_CMD_TOGGLE, 30, 11},
    {SM_CMD_TOGGLE, 40, 13},
    {SM_CMD_TOGGLE, 42, 14},
};
constexpr int32_t SM_MOBILE_MENU_LAYER = 7;
// These ids come from the buttons and overlap those of the bar: 7 and 10 are also
// GM_START_MENU_NOTIFY_DROPPED and GM_START_MENU_NOTIFY_PLACE. The sender's child code must
// therefore be sorted out before the id is read.
constexpr unsigned SM_ICON_NOTIFY_CLICKED = 7;
constexpr unsigned SM_ICON_NOTIFY_REMOVED = 10;
constexpr unsigned SM_ICON_NOTIFY_MOVED = 12;

void SmCmdBroadcast(uint32_t uiMsg) {
    FrameBroadcastMsg(uiMsg, 0, nullptr);
}

// Separate from the table the item rules use: a test of GmViewStartMenuCommand may have to replace
// both, since availability is decided through the other one.
GmStartMenuCmdCalls s_smCmdCalls = GmStartMenuCmdDefaultCalls();

} // namespace

GmStartMenuCmdCalls GmStartMenuCmdDefaultCalls() {
    GmStartMenuCmdCalls calls = {};
    calls.isMobileHud = GmViewIsMobileHud;
    calls.dialogShow = GmViewDialogShow;
    calls.dialogToggle = GmViewDialogToggle;
    calls.worldMapToggle = GmViewWorldMapToggle;
    calls.partyWindowToggle = GmViewPartyWindowToggle;
    calls.leaveObserveQuestion = GmViewLeaveObserveQuestion;
    calls.broadcast = SmCmdBroadcast;
    return calls;
}

void GmStartMenuCmdSetCallsForTest(const GmStartMenuCmdCalls* calls) {
    s_smCmdCalls = calls ? *calls : GmStartMenuCmdDefaultCalls();
}

// Hiding a menu that is not there does nothing. Showing one that is already open only activates
// it; the page counts only when the menu is created, as its create parameter.
void GmViewMobileMenu(uint32_t view, bool show, uint32_t page) {
    const uint32_t menu = FrameGetChild(view, GM_MOBILE_MENU_CHILD);
    if (!show) {
        if (menu) FrameDestroy(menu);
        return;
    }
    if (menu) {
        FrameActivate(menu);
        return;
    }
    const uint32_t made =
        FrameCreate(view, GM_MOBILE_MENU_STYLE, GM_MOBILE_MENU_CHILD, GmMobileMenuProc, page, u"MobileMenu");
    FrameSetDepthLayer(made, SM_MOBILE_MENU_LAYER);
    FrameGamepadEnable(made);
    FrameApplyForm(made, u"GmView-Dialog");
}

// Any open menu is closed, whatever page it shows: with page 1 open, a toggle for page 2 closes
// the menu and does not turn the page.
void GmViewMobileMenuToggle(uint32_t view, uint32_t page) {
    GmViewMobileMenu(view, FrameGetChild(view, GM_MOBILE_MENU_CHILD) == 0, page);
}

// The answer is 1 once the command has been handed on, whether that opened or closed something,
// and 0 when the item is not available.
uint32_t GmViewStartMenuCommand(uint32_t view, unsigned item) {
    // This stands before the table access because its row lookup also asserts that the item is in
    // range.
    if (!GmStartMenuItemIsAvailable(item)) return 0;
    const SmCmdRow& row = SM_COMMANDS[item];
    const GmStartMenuCmdCalls& calls = s_smCmdCalls;
    switch (row.kind) {
    case SM_CMD_TOGGLE:
        if (calls.isMobileHud()) {
            GmViewMobileMenuToggle(view, row.page);
        } else {
            // The open state is not kept anywhere; it is read from whether the view has the
            // dialog's child. Item 4 looks for GM_DIALOG_CHILD_FIRST + 13.
            const bool open = FrameGetChild(view, GM_DIALOG_CHILD_FIRST + row.value) != 0;
            calls.dialogShow(view, row.value, !open, 0);
        }
        break;
    case SM_CMD_DIALOG:
        calls.dialogToggle(view, row.value, 0);
        break;
    case SM_CMD_BROADCAST:
        calls.broadcast(row.value);
        break;
    case SM_CMD_WORLD_MAP:
        calls.worldMapToggle(view);
        break;
    case SM_CMD_LEAVE_OBSERVE:
        calls.leaveObserveQuestion(view);
        break;
    case SM_CMD_PARTY_WINDOW:
        calls.partyWindowToggle(view);
        break;
    }
    return 1;
}

// True means the notification was handled here; false leaves it to the caller.
bool GmViewStartMenuNotify(uint32_t view, const FrameNotifyRecord& notify) {
    if (notify.childCode == GM_START_MENU_BAR_CHILD || notify.childCode == GM_HUD_MOBILE_MENU_BUTTON) {
        if (notify.notifyId == GM_START_MENU_NOTIFY_RUN) {
            // A command refused as unavailable still counts as handled.
            GmViewStartMenuCommand(view, (unsigned)notify.wparam);
            return true;
        }
        if (notify.notifyId != GM_START_MENU_NOTIFY_PLACE || !notify.lparam) return false;
        const GmStartMenuDrop& drop = *(const GmStartMenuDrop*)notify.lparam;
        // The item sets both the child code and the preference to write, so an item out of range
        // is turned away before either is worked out.
        if (drop.item >= START_MENU_ITEMS) return false;
        GmStartMenuIconPlace(drop.item, view, GM_START_MENU_ICON_CHILD + drop.item, drop.point);
        return true;
    }
    if (notify.childCode < GM_START_MENU_ICON_CHILD || notify.childCode >= GM_START_MENU_ICON_CHILD + START_MENU_ITEMS)
        return false;
    // Codes 127 to 143 get this far, so the item is 0 to 16; code 137 is item 10.
    const unsigned item = notify.childCode - GM_START_MENU_ICON_CHILD;
    if (notify.notifyId == SM_ICON_NOTIFY_CLICKED) {
        GmViewStartMenuCommand(view, item);
        return true;
    }
    if (notify.notifyId == SM_ICON_NOTIFY_REMOVED) {
        // This destroys the very button that sent the notification, and the move below replaces it
        // with a new frame, so the sender's frame id must not be used afterwards.
        GmStartMenuIconRemove(item, view, notify.childCode);
        return true;
    }
    if (notify.notifyId == SM_ICON_NOTIFY_MOVED && notify.lparam) {
        GmStartMenuIconPlace(item, view, notify.childCode, *(const MathVec2*)notify.lparam);
        return true;
    }
    return false;
}

bool GmViewStartMenuDragFeedback(const FrameMsgDrag& drag) {
    // The view takes an entry dragged out of the list and a button dragged elsewhere on it.
    if (drag.value != GM_START_MENU_DRAG_ENTRY && drag.value != GM_START_MENU_DRAG_BUTTON) return false;
    // Accepting a drag means writing its own kind back; where no word is supplied, the return
    // value alone tells.
    if (drag.acceptWord) *drag.acceptWord = (int32_t)drag.value;
    return true;
}

int32_t GmMobileMenuBtnProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    // The pair is this button's only state and lives in the frame's parameter slot. It is null
    // before creation and after destruction, hence the tests below.
    GmStartMenuPair* pair = hdr->param ? (GmStartMenuPair*)*hdr->param : nullptr;
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_CREATE: {
        FrameClassCreate* create = (FrameClassCreate*)msg;
        create->baseProc = UiCtlBtnProc;
        GmStartMenuOnClassCreate(create);
        return 0;
    }
    case FRAME_MSG_CLASS_REGISTER:
        GmStartMenuRegisterClass();
        return 0;
    case FRAME_MSG_CLASS_UNREGISTER:
        GmStartMenuUnregisterClass();
        return 0;
    case FRAME_MSG_CREATE:
        if (*hdr->param) ASSERT_TEXT("!*hdr->param");
        // The frame owns this block until FRAME_MSG_DESTROY frees it and clears the slot, so that
        // a later message finds null and not freed memory.
        pair = (GmStartMenuPair*)MEM_ALLOC(sizeof(GmStartMenuPair));
        *pair = {hdr->frameId, GM_START_MENU_LIST_CHILD};
        *hdr->param = (uintptr_t)pair;
        break;
    case FRAME_MSG_DESTROY:
        if (pair) MemFree(pair);
        *hdr->param = 0;
        break;
    case FRAME_MSG_MOUSE_DOWN:
        // The message still goes on to the button's base procedure, which needs it for its own
        // handling of the press.
        if (pair) GmStartMenuOnMouseDown(*(const FrameMsgMouse*)msg, *pair, nullptr, nullptr);
        break;
    case FRAME_MSG_NOTIFY:
        // Notifications from children other than the list skip this and go straight to the base
        // procedure.
        if (pair && ((const FrameNotifyRecord*)msg)->childCode == pair->childCode)
            GmStartMenuOnNotify(*(const FrameNotifyRecord*)msg, *pair);
        break;
    // Unlike the bar, this button does not toggle on this message: it answers with its frame id
    // and a factor. The next message number does the toggling.
    case GM_START_MENU_MSG_TOGGLE:
        if (result) *(GmMobileMenuBtnAnswer*)result = {hdr->frameId, 0.65f};
        break;
    case GM_START_MENU_MSG_TOGGLE + 1:
        if (pair) GmStartMenuToggle(*pair, nullptr, nullptr);
        break;
    default:
        break;
    }
    return FrameCallBaseProc(hdr, msg, result);
}
