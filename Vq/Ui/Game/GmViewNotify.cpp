// GmViewNotify.cpp: the game view's children's notifications by child code, the left click on the world, the
// drops on the view and their feedback, an item let go over the world, the swipe zone's touch and the party
// frames dragged out of the party window.
#include "Vq/Ui/Game/GmViewNotify.h"
#include "Vq/Lang/LangText.h"
#include "Vq/Ui/Game/GmItemHelpers.h"
#include "Vq/Ui/Game/GmSelectMission.h"

#include "Base/Rtl/Log.h"
#include "Base/Rtl/StandIn.h"
#include "Base/Rtl/Time.h"
#include "Engine/Controls/DlgMsg.h"
#include "Engine/Event/Event.h"
#include "Engine/Text/Text.h"
#include "Vq/Item/Cli/ItCliMsg.h"
#include "Vq/Item/Cli/ItemCli.h"
#include "Vq/Item/Cli/ItemCliInv.h"
#include "Vq/Item/Cli/ItemName.h"
#include "Vq/Mission/Cli/MissionCli.h"
#include "Vq/Mission/Cli/MissionCliMatch.h"
#include "Vq/Party/Cli/PartyCli.h"
#include "Vq/Ui/Controls/UiCtlDlg.h"
#include "Vq/Ui/Game/GmCam.h"
#include "Vq/Ui/Game/GmCoreAction.h"
#include "Vq/Ui/Game/GmDialog.h"
#include "Vq/Ui/Game/GmSplit.h"
#include "Vq/Ui/Game/GmHud.h"
#include "Vq/Ui/Game/GmHudLocal.h"
#include "Vq/Ui/Game/GmLocal.h"
#include "Vq/Ui/Game/GmStartMenuCmd.h"
#include "Vq/Ui/Game/GmView.h"
#include "Vq/Ui/Game/GmViewKeys.h"
#include "Vq/Ui/Game/GmViewUiMsg.h"
#include "Vq/Ui/Game/GmWalk.h"
#include "Vq/Ui/Game/Party/PtFrame.h"
#include "Vq/UiMsg/UiMsg.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>

namespace {

// Notifications the rows below answer.
enum : unsigned {
    GM_NOTIFY_7 = 7,
    GM_NOTIFY_8 = 8,
    GM_NOTIFY_9 = 9,
    GM_NOTIFY_10 = 10,
    GM_NOTIFY_11 = 11,
    GM_NOTIFY_12 = 12,
};
// Child codes of the notifiers.
enum : uint32_t {
    GM_NOTIFY_CHILD_MSG_BOX = 6,
    GM_NOTIFY_CHILD_DROP_CONFIRM = 86,
    GM_NOTIFY_CHILD_USE_CONFIRM = 87,
    GM_NOTIFY_CHILD_MOVE_CONFIRM = 88,
    GM_NOTIFY_CHILD_SPLIT_CONFIRM = 89,
    GM_NOTIFY_CHILD_LEAVE_OBSERVE = 98,
    GM_NOTIFY_CHILD_IDENTIFY = 110,
    GM_NOTIFY_CHILD_SALVAGE = 111,
};
constexpr uint32_t GM_NOTIFY_LAST_DIALOG_CHILD = GM_DIALOG_CHILD_FIRST + GM_DIALOGS - 1; // 76
constexpr uint32_t GM_NOTIFY_START_MENU_BUTTON_LAST = GM_HUD_START_MENU_BUTTON_FIRST + 16; // 143
// Dialogs the rows open.
constexpr unsigned GM_NOTIFY_DIALOG_SKILLS = 10;
constexpr unsigned GM_NOTIFY_DIALOG_PARTY_BATTLE = 27;
// The mission status's answer to message 87 is the frame that hears 85 {1} when the party battle opens.
constexpr unsigned GM_NOTIFY_MSG_STATUS_FRAME = 87;
constexpr unsigned GM_NOTIFY_MSG_STATUS_OPEN = 85;
// The compass hears a dropped record as message 85.
constexpr unsigned GM_NOTIFY_MSG_COMPASS_DROP = 85;
// The mobile action images' buttons 0..10 run these start-menu commands.
constexpr unsigned s_gmNotifyActionImageCommands[] = {1, 0, 15, 8, 9, 10, 4, 5, 6, 12, 3};
// The question, the amount dialogs and their texts; the trade window's offer query.
constexpr uint32_t GM_NOTIFY_QUESTION_STYLE = DLG_MSG_STYLE_ICON_0 | DLG_MSG_STYLE_BTN_YES | DLG_MSG_STYLE_BTN_NO;
constexpr uint32_t GM_NOTIFY_TEXT_TRADE_OFFER = 1111;
constexpr uint32_t GM_NOTIFY_TEXT_TRADE_RECENT = 1112;
constexpr uint32_t GM_NOTIFY_TEXT_GOLD_TITLE = 809;
constexpr uint32_t GM_NOTIFY_TEXT_GOLD_OK = 808;
constexpr uint32_t GM_NOTIFY_TEXT_DROP_OK = 806;
constexpr uint32_t GM_NOTIFY_TEXT_DROP_PROMPT = 807;
constexpr uint32_t GM_NOTIFY_DROP_AMOUNT_STYLE = 0x30;
constexpr uint32_t GM_NOTIFY_TRADE_RECENT_MS = 60000;
constexpr unsigned GM_NOTIFY_MSG_TRADE_OFFER = 86;
// Spawned party frames: style, the party window's visibility bit; flag preference 36 keeps it shown.
constexpr uint32_t GM_NOTIFY_SPAWNED_STYLE = 0x20;
constexpr uint32_t GM_NOTIFY_PREF_PARTY_SHOWN = 36;
// The world click: pick masks, the developer's character pick, the map where clicks never walk.
constexpr uint32_t GM_NOTIFY_PICK_PLAYING = 0x60026DB;
constexpr uint32_t GM_NOTIFY_PICK_OBSERVING = 0x40026DB;
constexpr uint32_t GM_NOTIFY_PICK_CHARACTER = 219;
constexpr uint32_t GM_NOTIFY_PICK_DRAG = 0xFBFFDB25;
constexpr uint32_t GM_NOTIFY_MISSION_NO_WALK = 467;
constexpr uint32_t GM_NOTIFY_SELECT_CLICK = 2;
constexpr uint32_t GM_NOTIFY_SELECT_DOUBLE = 3;
// The drop feedback's tests.
constexpr uint32_t GM_NOTIFY_MAP_OUTPOST = 0;
constexpr uint32_t GM_NOTIFY_MAP_EXPLORABLE = 1;
constexpr uint32_t GM_NOTIFY_ITEM_NO_DROP = 0x100;
constexpr uint32_t GM_NOTIFY_AGENT_GADGET = 512;
constexpr uint32_t GM_NOTIFY_VIEW_TAKES_OBJECTS = 0x4;
constexpr uint32_t GM_NOTIFY_CAM_LOOK_TURN = 0x4;

struct GmNotifyState {
    int32_t touch = -1;   // the swipe zone's tracked touch
    MathVec2 touchPoint{}; // its last point, in the zone's units
    unsigned spawned = 0; // party frames dragged out of the party window that exist
};
GmNotifyState s_gmNotify;

// ---- Stand-ins of calls whose modules are not built yet

void GmNotifyStandInDropItem(uint32_t item, uint32_t quantity) {
    StandInCall("CharCliDropItem", "%u %u", item, quantity);
}
void GmNotifyStandInDropGold(uint32_t amount) {
    StandInCall("CharCliDropGold", "%u", amount);
}
void GmNotifyStandInApply(uint32_t agent, uint32_t value) {
    StandInCall("CharCliApplyToAgent", "%u %u", agent, value);
}
void GmNotifyStandInBagContents(uint32_t item, uint32_t* contents, uint32_t* second) {
    StandInCall("ItemCliGetBagContents", "%u", item);
    *contents = *second = 0;
}
// As many party windows as the match has parties: each shows one. The match's teams are kept for game maps
// only (their lookups assert elsewhere), so elsewhere none may be dragged out.
uint32_t GmNotifyPartyLimit() {
    return MissionCliGetMap() == GM_NOTIFY_MAP_EXPLORABLE ? MissionCliGetTeamPartyCount() : 0;
}
uint32_t GmNotifyStandInViewFlags(uint32_t agent) {
    StandInCall("AvGetViewFlags", "%u", agent);
    return 0;
}

// ---- Real calls

void GmNotifySplit(uint32_t view, uint32_t item, uint32_t bag, uint32_t slot) {
    GmViewSplitItem(view, item, bag, slot);
}
void GmNotifyKeyDown(uint32_t view, uint32_t key) {
    const FrameMsgKey press = {key, 0, 0};
    GmViewKeyDown(view, &press);
}

bool GmNotifyItemValid(uint32_t item) {
    return item && ItemCliValidate(item);
}
uint32_t GmNotifyItemQuantity(uint32_t item) {
    // Why: an id a dialog kept may have gone from the item table since.
    return ItemCliValidate(item) ? ItemCliGetQuantity(item) : 0;
}
const wchar* GmNotifyItemName(uint32_t item) {
    return ItemCliValidate(item) ? ItemCliGetName(item, 0, 1) : nullptr;
}
uint32_t GmNotifyGold() {
    return ItemCliHasInventory() ? ItemCliGetGold() : 0;
}
void GmNotifyItemRequest(uint32_t message) {
    if (message == 120) ItemMsgSendRequest120();
    if (message == 121) ItemMsgSendRequest121();
    if (message == 122) ItemMsgSendRequest122();
}

GmViewNotifyCalls& GmNotifyCallsStore() {
    static GmViewNotifyCalls calls = GmViewNotifyDefaultCalls();
    return calls;
}
const GmViewNotifyCalls& GmNotifyCalls() {
    return GmNotifyCallsStore();
}

bool GmNotifyObserving() {
    return GmCallsGet().isObserver() != 0;
}

// ---- Dialogs the view opens

// An empty frame of code under the view in the dialog chrome until its module lands; the old one of that
// code goes first, so that one code names one frame.
// The gold amount dialog (child 117): the gold prompt, bounded by the carried gold, over the standard dialog
// class; it notifies 7 with the amount.
void GmNotifyGoldPrompt(uint32_t view) {
    if (const uint32_t old = FrameGetChild(view, GM_NOTIFY_CHILD_GOLD_AMOUNT)) FrameDestroy(old);
    TArray<wchar> prompt, ok;
    const GmGoldSplitCreate create = {TextGetInto(&prompt, GM_NOTIFY_TEXT_GOLD_TITLE),
                                      TextGetInto(&ok, GM_NOTIFY_TEXT_GOLD_OK)};
    if (const uint32_t frame =
            FrameCreate(view, 0, GM_NOTIFY_CHILD_GOLD_AMOUNT, GmGoldSplitProc, (uintptr_t)&create, nullptr))
        FrameAddClass(frame, UiCtlDlgProc, 0);
}

// The drop question (child 102) from text with the item's name; the item is its user data.
void GmNotifyDropQuestion(uint32_t view, uint32_t item, uint32_t text) {
    const wchar* name = GmNotifyCalls().itemName(item);
    TArray<wchar> coded;
    if (name && *name)
        TextFormatInto(&coded, text, TEXT_PARAM_SEGMENT1, name);
    else
        TextFormatInto(&coded, text, TEXT_PARAM_STR1, (const wchar*)u"");
    if (const uint32_t old = FrameGetChild(view, GM_NOTIFY_CHILD_DROP_QUESTION)) FrameDestroy(old);
    const uint32_t box = FrameCreate(view, GM_NOTIFY_QUESTION_STYLE, GM_NOTIFY_CHILD_DROP_QUESTION, UiCtlMsgBoxProc,
                                     (uintptr_t)coded.Ptr(), nullptr);
    if (!box) return;
    FrameSendMsg(box, DLG_MSG_MSG_SET_YES_TEXT, (uintptr_t)TextGet(TEXT_ID_YES), nullptr);
    FrameSendMsg(box, DLG_MSG_MSG_SET_NO_TEXT, (uintptr_t)TextGet(TEXT_ID_NO), nullptr);
    FrameSetUserData(box, item);
}

// ---- The rows

// A bag and slot a notifier answers; false (an Error line) when it answered none.
bool GmNotifyAskBagSlot(const FrameNotifyRecord& notify, unsigned msgId, GmBagSlot* out) {
    *out = {UINT32_MAX, UINT32_MAX};
    FrameSendMsg(notify.childId, msgId, 0, out);
    if (out->bag != UINT32_MAX && out->slot != UINT32_MAX) return true;
    LogMsg(LOG_ERROR, "GmViewChildNotify: child %u named no bag and slot; dropped", notify.childCode);
    return false;
}

bool GmNotifyCheckItem(const FrameNotifyRecord& notify, uint32_t item) {
    if (item) return true;
    LogMsg(LOG_ERROR, "GmViewChildNotify: child %u notified %u without an item; dropped", notify.childCode,
           notify.notifyId);
    return false;
}

void GmNotifyMessageBox(uint32_t view, const FrameNotifyRecord& notify) {
    const GmViewNotifyCalls& local = GmNotifyCalls();
    if (notify.notifyId != GM_NOTIFY_7 || !local.partyFlag40()) return;
    if (local.partyLeader()) GmViewDialogShow(view, GM_NOTIFY_DIALOG_PARTY_BATTLE, true, 0);
    if (const uint32_t status = FrameGetChild(view, GM_HUD_MISSION_STATUS)) {
        uint32_t target = 0;
        FrameSendMsg(status, GM_NOTIFY_MSG_STATUS_FRAME, 0, &target);
        // Why the check: the status answers an id that may have gone; a stale id would assert in the toolkit.
        if (target && FrameIsValid(target)) FrameSendMsg(target, GM_NOTIFY_MSG_STATUS_OPEN, 1, nullptr);
    }
}

void GmNotifySwipe(uint32_t view, const FrameNotifyRecord& notify) {
    const GmViewNotifyCalls& local = GmNotifyCalls();
    const GmSwipeTouch* touch = (const GmSwipeTouch*)notify.lparam;
    switch (notify.notifyId) {
    case GM_NOTIFY_7:
        if (touch && s_gmNotify.touch < 0 && touch->slot < 32) {
            s_gmNotify.touch = (int32_t)touch->slot;
            s_gmNotify.touchPoint = touch->point;
        }
        break;
    case GM_NOTIFY_8: {
        if (!touch || s_gmNotify.touch < 0 || touch->slot != (uint32_t)s_gmNotify.touch) break;
        // The touch's point in the view, as a click's reaches it: -1..1 of its client area.
        MathVec2 inView, point;
        FrameMapPoint(&inView, notify.childId, touch->point, view);
        FrameLocalToNormalized(&point, view, inView);
        FrameMsgMouse click = {};
        click.x = point.x;
        click.y = point.y;
        click.buttonState = 1;
        GmViewWorldClick(view, click);
        if (!GmNotifyObserving()) {
            // The lifted touch was the walk button's only holder: no button stays held.
            local.walkButtonUp();
            local.walkSetButtons(0, false);
        }
        s_gmNotify.touch = -1;
        break;
    }
    case GM_NOTIFY_9: GmCallsGet().camSetMode(GM_CAM_MODE_MOUSE_LOOK, true); break;
    case GM_NOTIFY_10:
        // The zone's record carries the drag's movement since its previous move, already scaled.
        if (touch && s_gmNotify.touch >= 0 && touch->slot == (uint32_t)s_gmNotify.touch)
            GmCallsGet().camLook(GM_NOTIFY_CAM_LOOK_TURN, touch->point);
        break;
    case GM_NOTIFY_11: s_gmNotify.touch = -1; break;
    default: break;
    }
}

void GmNotifyJoystick(uint32_t view, const FrameNotifyRecord& notify) {
    const MathVec2* stick = (const MathVec2*)notify.lparam;
    if (notify.notifyId == GM_NOTIFY_7) {
        GmViewCloseTransientDialogs(view);
        if (stick && std::isfinite(stick->x) && std::isfinite(stick->y)) GmNotifyCalls().walkSetStick(*stick);
    } else if (notify.notifyId == GM_NOTIFY_8 && !stick) {
        GmNotifyCalls().walkSetStick({0, 0});
    }
}

// A party dragged out of the party window or a spawned frame: a frame of its own over the point where the
// drag left the notifier, while the mission's limit allows another.
void GmNotifySpawnParty(uint32_t view, const FrameNotifyRecord& notify) {
    const uint32_t party = FrameGetChild(view, GM_HUD_PARTY);
    const unsigned shown = s_gmNotify.spawned + (party && FrameIsVisible(party) ? 1 : 0);
    if (shown >= GmNotifyCalls().partyLimit()) return;
    const MathRect* rect = (const MathRect*)notify.lparam;
    const uint32_t frame = FrameCreate(view, GM_NOTIFY_SPAWNED_STYLE, GM_HUD_SPAWNED_PARTY, PtFrameProc, 0, nullptr);
    if (!frame) return;
    ++s_gmNotify.spawned;
    FrameSendMsg(frame, GM_NOTIFY_MSG_PARTY, notify.wparam, nullptr);
    FrameIntSize minimum;
    FrameGetMinSize(&minimum, notify.childId);
    FrameSetMinSize(frame, minimum);
    if (rect && std::isfinite(rect->x0) && std::isfinite(rect->y0) && std::isfinite(rect->x1) && std::isfinite(rect->y1)) {
        MathVec2 low;
        FrameMapPoint(&low, notify.childId, {rect->x0, rect->y0}, view);
        const float width = std::max((float)minimum.x, rect->x1 - rect->x0);
        const float height = std::max((float)minimum.y, rect->y1 - rect->y0);
        const float centre = low.x + (rect->x1 - rect->x0) * 0.5f;
        FrameSetRect(frame, {centre - width * 0.5f, low.y}, {width, height});
    }
}

void GmNotifyParty(uint32_t view, const FrameNotifyRecord& notify) {
    const bool spawned = notify.childCode == GM_HUD_SPAWNED_PARTY;
    switch (notify.notifyId) {
    case GM_NOTIFY_7:
        if (!GmNotifyObserving() || spawned) break;
        GmViewSetChildShown(view, GM_HUD_PARTY, false, GM_SHOW_TYPE_SINGLE);
        if (!s_gmNotify.spawned) GmHudCallsGet().setFlag(GM_NOTIFY_PREF_PARTY_SHOWN, 0);
        break;
    case GM_NOTIFY_8: GmNotifySpawnParty(view, notify); break;
    case GM_NOTIFY_9:
        // Why not asserted: a spawned frame's notification is the child's doing, not the view's fault.
        if (spawned) {
            LogMsg(LOG_ERROR, "GmViewChildNotify: a spawned party frame asked for the mission selection; dropped");
            break;
        }
        // Choices the dialog cannot offer (logged there) open nothing.
        if (!GmSelectMissionCanOpen((const PartyMissionChoices*)notify.wparam)) break;
        GmViewDialogShow(view, GM_DIALOG_SELECT_MISSION, true, notify.wparam);
        break;
    case GM_NOTIFY_10: GmViewDialogShow(view, GM_DIALOG_PARTY_CONTEXT_MENU, true, notify.wparam); break;
    default: break;
    }
}

void GmNotifyItemRows(uint32_t view, const FrameNotifyRecord& notify) {
    const GmViewNotifyCalls& local = GmNotifyCalls();
    const uint32_t item = (uint32_t)notify.wparam;
    switch (notify.childCode) {
    case GM_NOTIFY_CHILD_DROP_CONFIRM:
        if (GmNotifyCheckItem(notify, item) && local.itemValid(item)) GmViewDropItem(view, item);
        break;
    case GM_NOTIFY_CHILD_USE_CONFIRM: {
        if (!GmNotifyCheckItem(notify, item)) break;
        uint32_t agent = 0;
        FrameSendMsg(notify.childId, GM_NOTIFY_MSG_AGENT, 0, &agent);
        if (!agent) {
            LogMsg(LOG_ERROR, "GmViewChildNotify: the item-on-agent confirmation named no agent; dropped");
            break;
        }
        local.itemUseOnAgent(item, agent);
        break;
    }
    case GM_NOTIFY_CHILD_MOVE_CONFIRM: {
        GmBagSlot place;
        if (!GmNotifyCheckItem(notify, item) || !GmNotifyAskBagSlot(notify, GM_NOTIFY_MSG_BAG_SLOT, &place)) break;
        if (local.itemValid(item)) local.itemMove(item, local.itemQuantity(item), place.bag, place.slot);
        break;
    }
    case GM_NOTIFY_CHILD_SPLIT_CONFIRM: {
        GmBagSlot place;
        if (!GmNotifyCheckItem(notify, item) || !GmNotifyAskBagSlot(notify, GM_NOTIFY_MSG_BAG_SLOT, &place)) break;
        local.splitItem(view, item, place.bag, place.slot);
        break;
    }
    default: break;
    }
}

void GmNotifyAmount(uint32_t view, const FrameNotifyRecord& notify) {
    (void)view;
    const GmViewNotifyCalls& local = GmNotifyCalls();
    if (notify.notifyId != GM_NOTIFY_7) return;
    if (notify.childCode == GM_NOTIFY_CHILD_GOLD_AMOUNT) {
        if (!notify.wparam || notify.wparam > UINT32_MAX) {
            LogMsg(LOG_ERROR, "GmViewChildNotify: a gold amount of %llu; dropped", (unsigned long long)notify.wparam);
            return;
        }
        local.dropGold((uint32_t)notify.wparam);
        return;
    }
    // The item prompt's answer: the item in wparam, the amount in lparam (both 32-bit words).
    if (!notify.wparam || notify.wparam > UINT32_MAX || !notify.lparam || notify.lparam > UINT32_MAX) {
        LogMsg(LOG_ERROR, "GmViewChildNotify: the amount dialog %u named no item or quantity (%llu, %llu); dropped",
               notify.childCode, (unsigned long long)notify.wparam, (unsigned long long)notify.lparam);
        return;
    }
    const uint32_t item = (uint32_t)notify.wparam, quantity = (uint32_t)notify.lparam;
    if (notify.childCode == GM_NOTIFY_CHILD_DROP_AMOUNT) {
        if (local.itemValid(item) && GmCallsGet().mapKind() == GM_NOTIFY_MAP_EXPLORABLE)
            local.dropItem(item, quantity);
        return;
    }
    GmBagSlot place;
    if (GmNotifyAskBagSlot(notify, GM_NOTIFY_MSG_SPLIT_TARGET, &place) && local.itemValid(item))
        local.itemMove(item, quantity, place.bag, place.slot);
}

} // namespace

GmViewNotifyCalls GmViewNotifyDefaultCalls() {
    GmViewNotifyCalls calls = {};
    calls.dropItem = GmNotifyStandInDropItem;
    calls.dropGold = GmNotifyStandInDropGold;
    calls.applyToAgent = GmNotifyStandInApply;
    calls.itemValid = GmNotifyItemValid;
    calls.itemQuantity = GmNotifyItemQuantity;
    calls.itemName = GmNotifyItemName;
    calls.bagContents = GmNotifyStandInBagContents;
    calls.goldCarried = GmNotifyGold;
    calls.itemRequest = GmNotifyItemRequest;
    calls.itemMove = GmItemHelpersMove;
    calls.itemUseOnAgent = GmItemHelpersUseOnAgent;
    calls.splitItem = GmNotifySplit;
    calls.partyLimit = GmNotifyPartyLimit;
    calls.isDeveloper = MissionCliIsDeveloper;
    calls.mission = MissionCliGetMission;
    calls.partyFlag40 = PartyCliTestFlag40;
    calls.partyLeader = PartyCliIsLeader;
    calls.avViewFlags = GmNotifyStandInViewFlags;
    calls.walkClick = GmWalkClick;
    calls.walkButtonUp = GmWalkButtonUp;
    calls.walkSetButtons = GmWalkSetButtons;
    calls.walkSetStick = GmWalkSetStick;
    calls.camNoteHint = GmCamNoteHint;
    calls.interact = GmViewInteract;
    calls.keyDown = GmNotifyKeyDown;
    calls.postQuit = EventPostQuit;
    return calls;
}

void GmViewNotifySetCallsForTest(const GmViewNotifyCalls* calls) {
    GmNotifyCallsStore() = calls ? *calls : GmViewNotifyDefaultCalls();
}

int32_t GmViewChildNotify(uint32_t view, const FrameNotifyRecord& notify) {
    const GmViewNotifyCalls& local = GmNotifyCalls();
    const uint32_t code = notify.childCode;
    const unsigned id = notify.notifyId;
    if (code >= GM_DIALOG_CHILD_FIRST && code <= GM_NOTIFY_LAST_DIALOG_CHILD)
        return GmViewDialogNotify(view, GmDialogFromChildCode(code), notify);
    if ((code >= GM_HUD_START_MENU_BUTTON_FIRST && code <= GM_NOTIFY_START_MENU_BUTTON_LAST) ||
        code == GM_HUD_START_MENU_BAR || code == GM_HUD_MOBILE_MENU_BUTTON) {
        GmViewStartMenuNotify(view, notify);
        return 0;
    }
    if (id == FRAME_NOTIFY_DESTROYING) {
        // Spawned party frames are counted until they go, however they close.
        if (code == GM_HUD_SPAWNED_PARTY && s_gmNotify.spawned) --s_gmNotify.spawned;
        return 0;
    }
    switch (code) {
    case GM_NOTIFY_CHILD_MSG_BOX: GmNotifyMessageBox(view, notify); break;
    case GM_HUD_SWIPE_ZONE: GmNotifySwipe(view, notify); break;
    case GM_HUD_JOYSTICK: GmNotifyJoystick(view, notify); break;
    case GM_HUD_LEVEL_PROGRESS:
        if (id == GM_NOTIFY_7) GmViewDialogShow(view, GM_NOTIFY_DIALOG_SKILLS, true, 0);
        break;
    case GM_NOTIFY_CHILD_DROP_CONFIRM:
    case GM_NOTIFY_CHILD_USE_CONFIRM:
    case GM_NOTIFY_CHILD_MOVE_CONFIRM:
    case GM_NOTIFY_CHILD_SPLIT_CONFIRM:
        if (id == GM_NOTIFY_7) GmNotifyItemRows(view, notify);
        break;
    case GM_HUD_MOBILE_ACTIONS:
        if (id == GM_NOTIFY_7) local.interact(GmHudCallsGet().currentTarget(), 0, 0);
        if (id == GM_NOTIFY_8) local.keyDown(view, (uint32_t)notify.wparam);
        break;
    case GM_HUD_MOBILE_ACTION_IMAGES:
        if (id == GM_NOTIFY_7 && notify.wparam < std::size(s_gmNotifyActionImageCommands))
            GmViewStartMenuCommand(view, s_gmNotifyActionImageCommands[notify.wparam]);
        break;
    case GM_NOTIFY_CHILD_LEAVE_OBSERVE:
        if (id == GM_NOTIFY_12) FrameBroadcastMsg(UI_MSG_TRAVEL_OWN_MISSION, 0, nullptr);
        break;
    case GM_HUD_PARTY:
    case GM_HUD_SPAWNED_PARTY: GmNotifyParty(view, notify); break;
    case GM_NOTIFY_CHILD_DROP_QUESTION:
        if (id == GM_NOTIFY_12) {
            const uint32_t item = FrameGetUserData(notify.childId);
            if (item && local.itemValid(item) && GmCallsGet().mapKind() == GM_NOTIFY_MAP_EXPLORABLE)
                local.dropItem(item, 1);
        }
        break;
    case GM_HUD_PROXIMITY:
        if (id == GM_NOTIFY_7) {
            const uint32_t agent = (uint32_t)notify.wparam, action = (uint32_t)notify.lparam;
            // Why checked: the proximity window's choice comes from its list, and the runner asserts the range.
            if (action >= WORLD_ACTIONS)
                LogMsg(LOG_ERROR, "GmViewChildNotify: proximity action %u on agent %u; dropped", action, agent);
            else
                GmCoreActionRunWorld(action, agent, 1);
        }
        break;
    case GM_HUD_NOTIFY_TEXT:
        if (id == GM_NOTIFY_12) local.postQuit();
        break;
    case GM_NOTIFY_CHILD_IDENTIFY:
    case GM_NOTIFY_CHILD_SALVAGE:
        if (id == GM_NOTIFY_12) local.itemRequest(code == GM_NOTIFY_CHILD_IDENTIFY ? 122 : 121);
        if (id == GM_NOTIFY_10) local.itemRequest(120);
        break;
    case GM_NOTIFY_CHILD_GOLD_AMOUNT:
    case GM_NOTIFY_CHILD_DROP_AMOUNT:
    case GM_NOTIFY_CHILD_SPLIT_AMOUNT: GmNotifyAmount(view, notify); break;
    case GM_HUD_TRADE_BUTTON:
        if (id == GM_NOTIFY_7) {
            const uint32_t target = GmHudCallsGet().currentTarget();
            FrameBroadcastMsg(UI_MSG_AGENT_TRADE, (uintptr_t)&target, nullptr);
        }
        break;
    case GM_HUD_WORLD_MAP:
        if (id == GM_NOTIFY_7) GmViewWorldMapShow(view, false);
        break;
    default: break;
    }
    return 0;
}

void GmViewWorldClick(uint32_t view, const FrameMsgMouse& mouse) {
    if (!std::isfinite(mouse.x) || !std::isfinite(mouse.y)) return;
    const GmCalls& calls = GmCallsGet();
    const GmViewNotifyCalls& local = GmNotifyCalls();
    GmViewCloseTransientDialogs(view);
    FrameSetKeyFocus(0);
    // Why no conversion: the frame layer gives the view's positions as -1..1 of its client area already.
    const MathVec2 screen = {mouse.x, mouse.y};
    const bool observing = GmNotifyObserving();
    if ((mouse.buttonState & 0x7) == 0x7 && local.isDeveloper()) {
        if (const uint32_t agent = calls.avPick(GM_NOTIFY_PICK_CHARACTER, screen)) calls.camSetAgent(agent);
        return;
    }
    if (mouse.flags & FRAME_MOUSE_FROM_GAMEPAD) return;
    if (const uint32_t agent = calls.avPick(observing ? GM_NOTIFY_PICK_OBSERVING : GM_NOTIFY_PICK_PLAYING, screen)) {
        const UiMsgGameSelect select = {
            (mouse.flags & FRAME_MOUSE_DOUBLE_CLICK) ? GM_NOTIFY_SELECT_DOUBLE : GM_NOTIFY_SELECT_CLICK, agent};
        FrameBroadcastMsg(UI_MSG_GAME_0B3, (uintptr_t)&select, nullptr);
        return;
    }
    if (observing || (GmViewGetFlags() & (GM_VIEW_FLAG_NO_CLICK_MOVE | GM_VIEW_FLAG_SUPPRESS_ACTIONS)) ||
        local.mission() == GM_NOTIFY_MISSION_NO_WALK)
        return;
    local.camNoteHint();
    local.walkClick(screen);
}

void GmViewDrop(uint32_t view, const FrameMsgDrag& drop) {
    const GmViewNotifyCalls& local = GmNotifyCalls();
    const GmDragSource* source = (const GmDragSource*)drop.data;
    switch (drop.value) {
    case GM_DRAG_KIND_COMPASS:
        // The compass plants its flag at the ground under the drop, given as a screen point (-1..1, +y up).
        if (const uint32_t compass = FrameGetChild(view, GM_HUD_COMPASS); compass && std::isfinite(drop.x) && std::isfinite(drop.y)) {
            const MathVec2 screen = {drop.x, drop.y};
            FrameSendMsg(compass, GM_NOTIFY_MSG_COMPASS_DROP, (uintptr_t)&screen, nullptr);
        }
        break;
    case GM_DRAG_KIND_GOLD:
        if (!source || source->sourceKind != GM_DRAG_SOURCE_ITEM) break;
        if (local.goldCarried() > 1)
            GmNotifyGoldPrompt(view);
        else
            local.dropGold(1);
        break;
    case GM_DRAG_KIND_ITEM:
    case GM_DRAG_KIND_BAG:
        if (source && source->sourceKind == GM_DRAG_SOURCE_ITEM) GmViewDropItem(view, source->value);
        break;
    case GM_DRAG_KIND_AGENT_OBJECT: {
        if (!source || source->sourceKind != GM_DRAG_SOURCE_AGENT_OBJECT) break;
        if (!std::isfinite(drop.x) || !std::isfinite(drop.y)) break;
        const GmCalls& calls = GmCallsGet();
        const MathVec2 screen = {drop.x, drop.y};
        uint32_t mask = GM_NOTIFY_PICK_OBSERVING | GM_NOTIFY_PICK_DRAG;
        if (!GmNotifyObserving()) mask |= GM_NOTIFY_PICK_PLAYING;
        const uint32_t agent = calls.avPick(mask, screen);
        if (agent && calls.avValidate(agent)) local.applyToAgent(agent, source->value);
        break;
    }
    default: break;
    }
}

void GmViewDropFeedback(uint32_t view, const FrameMsgDrag& drag) {
    // The start menu's entries and buttons (kinds 9 and 10) answer their own kind.
    if (GmViewStartMenuDragFeedback(drag) || !drag.acceptWord) return;
    const GmCalls& calls = GmCallsGet();
    const GmViewNotifyCalls& local = GmNotifyCalls();
    const GmDragSource* source = (const GmDragSource*)drag.data;
    const bool canDrop = calls.mapKind() == GM_NOTIFY_MAP_EXPLORABLE && !calls.cutscene();
    int32_t& result = *drag.acceptWord;
    switch (drag.value) {
    case GM_DRAG_KIND_COMPASS: result = GM_DROP_COMPASS; break;
    case GM_DRAG_KIND_GOLD: result = canDrop ? GM_DROP_DROP : GM_DROP_NONE; break;
    case GM_DRAG_KIND_ITEM: {
        const uint32_t item = source ? source->value : 0;
        const bool droppable = item && local.itemValid(item) && !(calls.itemFlags(item) & GM_NOTIFY_ITEM_NO_DROP);
        result = canDrop && droppable ? GM_DROP_DROP : GM_DROP_NONE;
        break;
    }
    case GM_DRAG_KIND_BAG: {
        uint32_t contents = 0, second = 0;
        if (canDrop && source && source->value) local.bagContents(source->value, &contents, &second);
        result = canDrop && contents && !second ? GM_DROP_DROP : GM_DROP_NONE;
        break;
    }
    case GM_DRAG_KIND_7: result = GM_DROP_DROP; break;
    case GM_DRAG_KIND_8:
        if (source && source->word2 == GM_DRAG_KIND_8) break;
        if (calls.mapKind() == GM_NOTIFY_MAP_OUTPOST) result = GM_DROP_DROP;
        break;
    case GM_DRAG_KIND_AGENT_OBJECT: {
        if (!std::isfinite(drag.x) || !std::isfinite(drag.y)) {
            result = GM_DROP_NONE;
            break;
        }
        GmViewSetCursor(view, {drag.x, drag.y});
        GmViewSetFlag(GM_VIEW_FLAG_POINTER_OVER, true);
        GmViewSetFlag(GM_VIEW_FLAG_DRAG_HOVER, true);
        const MathVec2 screen = {drag.x, drag.y};
        uint32_t mask = GM_NOTIFY_PICK_OBSERVING | GM_NOTIFY_PICK_DRAG;
        if (!GmNotifyObserving()) mask |= GM_NOTIFY_PICK_PLAYING;
        const uint32_t agent = calls.avPick(mask, screen);
        if (!agent || !calls.avValidate(agent)) break;
        const bool takes = calls.avGetType(agent) == GM_NOTIFY_AGENT_GADGET &&
                           (local.avViewFlags(agent) & GM_NOTIFY_VIEW_TAKES_OBJECTS);
        result = takes ? (int32_t)GM_DRAG_KIND_AGENT_OBJECT : GM_DROP_NONE;
        break;
    }
    default: result = GM_DROP_NONE; break;
    }
}

void GmViewDropItem(uint32_t view, uint32_t item) {
    const GmViewNotifyCalls& local = GmNotifyCalls();
    if (!item || !local.itemValid(item)) {
        LogMsg(LOG_ERROR, "GmViewDropItem: item %u is not valid; nothing dropped", item);
        return;
    }
    if (local.itemQuantity(item) > 1) {
        GmItemSplitOpen(view, GM_NOTIFY_DROP_AMOUNT_STYLE, GM_NOTIFY_CHILD_DROP_AMOUNT, item, GM_NOTIFY_TEXT_DROP_OK,
                        GM_NOTIFY_TEXT_DROP_PROMPT);
        return;
    }
    uint32_t question = 0;
    if (const uint32_t trade = FrameGetChild(view, GM_DIALOG_CHILD_FIRST + GM_DIALOG_TRADE)) {
        uint32_t offer = 0;
        FrameSendMsg(trade, GM_NOTIFY_MSG_TRADE_OFFER, 0, &offer);
        if (offer) question = GM_NOTIFY_TEXT_TRADE_OFFER;
    }
    // Why unsigned and nonzero: ticks wrap, and no activity at all (0) must not read as recent.
    const uint32_t activity = GmViewTradeGetActivity();
    if (!question && activity && TimeGetMs() - activity < GM_NOTIFY_TRADE_RECENT_MS)
        question = GM_NOTIFY_TEXT_TRADE_RECENT;
    if (question) {
        GmNotifyDropQuestion(view, item, question);
        return;
    }
    if (GmCallsGet().mapKind() == GM_NOTIFY_MAP_EXPLORABLE) local.dropItem(item, 1);
}

void GmViewNotifyReset() {
    s_gmNotify = GmNotifyState{};
}

int32_t GmViewSwipeTouch() {
    return s_gmNotify.touch;
}

unsigned GmViewSpawnedPartyCount() {
    return s_gmNotify.spawned;
}
