// UiRootMenu.cpp: the game menu (back to the game, character select, log out, exit) and the options keys, a
// class the root adds on top of itself.
#include "Vq/Ui/UiRoot.h"
#include "Vq/Ui/UiRootLocal.h"

#include "Vq/Ui/Ui.h"
#include "Vq/Ui/UiGame.h"
#include "Vq/UiMsg/UiMsg.h"
#include "Vq/Ui/Controls/UiCtlDlg.h"
#include "Vq/Ui/Controls/UiCtlSkin.h"
#include "Vq/Ui/Dialog/OptDlg.h"

#include "Base/Rtl/Log.h"
#include "Engine/Controls/CtlBtn.h"
#include "Engine/Event/Event.h"
#include "Engine/Text/Text.h"
#include "Vq/Const/ConstKey.h"
#include "Vq/Mission/Cli/MissionCli.h"
#include "Vq/Pref/Pref.h"

#include <cstdint>

namespace {

// Runs the game menu and the options shortcuts as two cooperating frame procedures. The class
// procedure sits on the root and turns keys and broadcasts into opening or closing the menu and
// the options dialog. The menu's own procedure builds its buttons for the UI state handed over at
// creation and reports each choice upward as a notify code, so the root, not the menu, carries it
// out. Whether the menu is open is read from the root's child list, and the dialog from
// OptDlgGetOpen, so no separate flag has to be kept in step.
constexpr uint32_t UI_MENU_KEY_OPTIONS_GAME = 193, UI_MENU_KEY_OPTIONS = 141, UI_MENU_KEY_MENU = 135;
constexpr uint32_t UI_MENU_KEY_FLAGS = 4;
constexpr uint32_t UI_MENU_KEY_ESCAPE = 9;
constexpr uint32_t UI_MENU_NOTIFY_BACK = 7;
constexpr uint32_t UI_MENU_STYLE = 48;
constexpr uint32_t UI_MENU_STYLE_BUTTON = 0x40000; // the game button's body
constexpr uint32_t UI_MENU_TEXT_TITLE = 1145;
constexpr float UI_MENU_WIDTH = 150, UI_MENU_MARGIN = 10, UI_MENU_BUTTON_HEIGHT = 24;
constexpr uint32_t UI_MENU_PREF_PLATFORM_AUTO_LOGIN = 104;

// The menu's buttons from top to bottom: {child code and notify code, caption, only in the game}.
struct UiMenuButton {
    // This code travels the whole chain: the button is created as child 10 + notify, the menu
    // subtracts the 10 again, and UiMenuOnNotify switches on the result. A new entry therefore
    // needs a case there and must fall inside the 17 to 20 range that UiRootMenuProc accepts.
    uint32_t notify;
    uint32_t textId;
    bool gameOnly;
};
constexpr UiMenuButton UI_MENU_BUTTONS[] = {
    {7, 79596, false}, // back to the game
    {8, 58772, true},  // to character select
    {9, 79595, false}, // log out
    {10, 79594, false}, // exit
};

bool UiMenuOpensIn(uint32_t state) {
    return state != UI_STATE_ACCOUNT_EDIT && state != UI_STATE_PREGAME_LOGIN && state != UI_STATE_LOADING &&
           state != UI_STATE_GAME_LEAVING;
}

// Opening is not a toggle: with the menu already up the call does nothing, which also keeps a
// second child from being created under the same code. The current state goes in as the create
// parameter and fixes the set of buttons for the menu's lifetime.
void UiMenuOpen(uint32_t root) {
    const uint32_t state = UiGetState();
    if (!UiMenuOpensIn(state) || FrameGetChild(root, UI_ROOT_CHILD_MENU)) return;
    if (const uint32_t menu = FrameCreate(root, UI_MENU_STYLE, UI_ROOT_CHILD_MENU, UiRootMenuProc, state, nullptr))
        FrameGamepadEnable(menu);
}

void UiMenuClose(uint32_t root) {
    if (const uint32_t menu = FrameGetChild(root, UI_ROOT_CHILD_MENU)) FrameDestroy(menu);
}

// The state is checked again here because it can have changed since the menu opened; a choice made
// while logging in, loading or leaving is dropped.
void UiMenuOnNotify(uint32_t root, uint32_t notifyId) {
    const uint32_t state = UiGetState();
    if (state == UI_STATE_PREGAME_LOGIN || state == UI_STATE_LOADING || state == UI_STATE_GAME_LEAVING) return;
    switch (notifyId) {
    case 7: UiMenuClose(root); break;
    case 8:
    case 9: {
        UiMenuClose(root);
        // The second field separates the two ways out: 1 for character select (code 8), 0 for
        // logging out (code 9).
        const UiMsgGameLeave leave = {1, notifyId == 8 ? 1u : 0u};
        FrameBroadcastMsg(UI_MSG_GAME_LEAVE, (uintptr_t)&leave, nullptr);
        if (notifyId == 8) MissionCliResetChapterMasks();
        if (notifyId == 9) {
            // Only logging out clears the stored login method and the auto-login flag; going to
            // character select leaves both as they were.
            PrSetValue(PREF_VALUE_LAST_LOGIN_METHOD, 0);
            PrSetFlag(UI_MENU_PREF_PLATFORM_AUTO_LOGIN, 0);
        }
        OptDlgClose();
        break;
    }
    case 10: EventPostQuit(); break;
    default: break;
    }
}

// Customize is the in-game variant, and its test comes before the open check, so outside the game
// that key neither opens the dialog nor closes one that is already open. Past that point either
// key closes an open dialog, whichever of them opened it.
void UiMenuToggleOptions(uint32_t root, bool customize) {
    const uint32_t state = UiGetState();
    if (state == UI_STATE_LOADING || state == UI_STATE_NONE) return;
    const bool inGame = state == UI_STATE_GAME;
    if (customize && !inGame) return;
    if (OptDlgGetOpen()) {
        OptDlgClose();
        return;
    }
    uint32_t osKey = 0;
    // With no key mapped to the options action the dialog gets a null hotkey name; osKey is read
    // only when the lookup succeeded.
    const wchar* hotkey = UiRootOptionsOsKey(&osKey) ? ConstKeyGetName(osKey) : nullptr;
    if (const uint32_t dialog = OptDlgOpen(root, inGame ? 1u : 0u, customize ? 1u : 0u, hotkey))
        FrameGamepadEnable(dialog);
}

} // namespace

bool UiRootOptionsOsKey(uint32_t* osKey) {
    // Enumeration starts at index 0 and is asked just once, so further keys mapped to the same
    // action are ignored.
    unsigned enumIndex = 0;
    return FrameEnumOsKeys(UI_MENU_KEY_OPTIONS, &enumIndex, osKey) != 0;
}

int32_t UiRootMenuClassProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    const uint32_t root = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
        FrameRegisterKey(root, UI_MENU_KEY_OPTIONS_GAME, UI_MENU_KEY_FLAGS);
        FrameRegisterKey(root, UI_MENU_KEY_OPTIONS, UI_MENU_KEY_FLAGS);
        FrameRegisterKey(root, UI_MENU_KEY_MENU, UI_MENU_KEY_FLAGS);
        FrameSubscribeMsg(root, UI_MSG_MAP_CONNECTING);
        FrameSubscribeMsg(root, UI_MSG_OPEN_GAME_MENU);
        FrameSubscribeMsg(root, UI_MSG_OPEN_OPTIONS);
        break;
    case FRAME_MSG_DESTROY:
        // Each key is released with the same code and flags it was registered with; a key added to
        // the create case needs its counterpart here.
        FrameUnregisterKey(root, UI_MENU_KEY_OPTIONS_GAME, UI_MENU_KEY_FLAGS);
        FrameUnregisterKey(root, UI_MENU_KEY_OPTIONS, UI_MENU_KEY_FLAGS);
        FrameUnregisterKey(root, UI_MENU_KEY_MENU, UI_MENU_KEY_FLAGS);
        break;
    // A handled key still goes on to the base procedure, because this case breaks out instead of
    // returning.
    case FRAME_MSG_KEY_DOWN: {
        const uint32_t key = ((const FrameMsgKey*)msg)->key;
        if (key == UI_MENU_KEY_MENU) UiMenuOpen(root);
        if (key == UI_MENU_KEY_OPTIONS) UiMenuToggleOptions(root, false);
        if (key == UI_MENU_KEY_OPTIONS_GAME) UiMenuToggleOptions(root, true);
        break;
    }
    case FRAME_MSG_NOTIFY: {
        const FrameNotifyRecord* n = (const FrameNotifyRecord*)msg;
        if (n->childCode == UI_ROOT_CHILD_MENU) {
            UiMenuOnNotify(root, n->notifyId);
            // Notifies from the menu child end here, even those UiMenuOnNotify ignored, so the
            // classes below do not see them.
            return 1;
        }
        break;
    }
    case UI_MSG_OPEN_GAME_MENU: UiMenuOpen(root); break;
    case UI_MSG_OPEN_OPTIONS: UiMenuToggleOptions(root, false); break;
    // A connection to a map is starting, so whatever this class may have opened over the old view
    // is taken down.
    case UI_MSG_MAP_CONNECTING:
        UiMenuClose(root);
        OptDlgClose();
        break;
    default: break;
    }
    return FrameCallBaseProc(hdr, msg, result);
}

int32_t UiRootMenuProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_CREATE: {
        FrameClassCreate* record = (FrameClassCreate*)msg;
        record->baseProc = UiCtlDlgProc;
        record->baseFlags = UI_CTL_DLG_TITLE;
        break;
    }
    case FRAME_MSG_CREATE: {
        const uint32_t menu = hdr->frameId;
        // For the create message, msg points at the create parameter, here the UI state passed by
        // UiMenuOpen.
        const uint32_t state = (uint32_t)*(const uintptr_t*)msg;
        FrameSetUserData(menu, state);
        FrameSetTitle(menu, TextGet(UI_MENU_TEXT_TITLE));
        // From top to bottom, with y growing upward: the first shown button is the highest.
        unsigned shown = 0;
        // Counted before any button is made, because the lowest row is the origin and the first
        // button's height depends on how many follow it.
        for (const UiMenuButton& b : UI_MENU_BUTTONS) shown += !b.gameOnly || state == UI_STATE_GAME;
        unsigned row = 0;
        for (const UiMenuButton& b : UI_MENU_BUTTONS) {
            if (b.gameOnly && state != UI_STATE_GAME) continue;
            const uint32_t button = FrameCreate(menu, UI_MENU_STYLE_BUTTON, 10 + b.notify, UiCtlBtnProc, 0, nullptr);
            CtlBtnSetText(button, TextGet(b.textId));
            // With three buttons shown the first gets y = 10 + 2 * 34 = 78 and the last y = 10.
            // The menu's height becomes 10 + 3 * 34 = 112, which leaves the same margin of 10
            // above the first button's top edge at 102.
            const float y = UI_MENU_MARGIN + (float)(shown - 1 - row) * (UI_MENU_BUTTON_HEIGHT + UI_MENU_MARGIN);
            FrameSetRect(button, {UI_MENU_MARGIN, y}, {UI_MENU_WIDTH, UI_MENU_BUTTON_HEIGHT});
            ++row;
        }
        FrameSetSize(menu, {UI_MENU_WIDTH + 2 * UI_MENU_MARGIN,
                            UI_MENU_MARGIN + (float)shown * (UI_MENU_BUTTON_HEIGHT + UI_MENU_MARGIN)});
        // Why: the menu has no close box, so the dialog class leaves Escape alone; the key a player tries
        // first to dismiss a menu answers as "back to the game". Preferred, since a button of the menu holds
        // the key focus once gamepad navigation enters it.
        FrameRegisterKey(menu, UI_MENU_KEY_ESCAPE, FRAME_KEY_PREFERRED);
        break;
    }
    case FRAME_MSG_KEY_DOWN:
        if (((const FrameMsgKey*)msg)->key == UI_MENU_KEY_ESCAPE) {
            // The owner may destroy this menu while handling the notify, so the procedure returns
            // at once instead of passing the message on to the base.
            FrameNotify(hdr->frameId, UI_MENU_NOTIFY_BACK, 0, 0);
            return 1;
        }
        break;
    case FRAME_MSG_NOTIFY: {
        // A button (child 10 + n) tells the menu's owner n.
        const FrameNotifyRecord* n = (const FrameNotifyRecord*)msg;
        // 17 to 20 are the codes 7 to 10 of UI_MENU_BUTTONS plus 10.
        if (n->notifyId == CTL_BTN_NOTIFY_CLICKED && n->childCode >= 17 && n->childCode <= 20) {
            FrameNotify(hdr->frameId, n->childCode - 10, 0, 0);
            return 1;
        }
        break;
    }
    default: break;
    }
    return FrameCallBaseProc(hdr, msg, result);
}
