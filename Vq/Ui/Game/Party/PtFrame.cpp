// PtFrame.cpp: the party window and its formation panel.
#include "Vq/Ui/Game/Party/PtFrame.h"

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Random.h"
#include "Engine/Controls/CtlBtn.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Controls/CtlView.h"
#include "Engine/Controls/DlgMsg.h"
#include "Engine/Text/Text.h"
#include "Vq/Const/ConstChar.h"
#include "Vq/Const/ConstKey.h"
#include "Vq/Lang/LangText.h"
#include "Vq/Ui/Controls/UiCtlDlg.h"
#include "Vq/Ui/Controls/UiCtlFamily.h"
#include "Vq/Ui/Controls/UiCtlSkin.h"
#include "Vq/Ui/Game/GmStartMenuParts.h"
#include "Vq/Ui/Game/Party/PtButtons.h"
#include "Vq/Ui/Game/Party/PtLocal.h"
#include "Vq/Ui/Game/Party/PtObserve.h"
#include "Vq/Ui/Game/Party/PtRoster.h"
#include "Vq/Ui/Game/Party/PtUtil.h"
#include "Vq/Ui/UiCtlHandler.h"
#include "Vq/UiMsg/UiMsg.h"

#include <algorithm>
#include <string>

namespace {

constexpr uint32_t PT_FORM_START_STYLE = 0x40300, PT_FORM_CHILD_STYLE = 0x300, PT_FORM_COMPACT_BUTTON = 0x1000000;
constexpr uint32_t PT_FORM_DIVIDER_STYLE = 0x2300;
constexpr uint32_t PT_HOLDER_VIEW_STYLE = 0x20300, PT_HOLDER_COMPACT = 0x1000;
constexpr uint32_t PT_START_MENU_SEARCH = 14, PT_MISSIONS = 880;
// Bits of PtFormation::m_flags; UpdateStart greys the start button while either is set.
// PT_FORM_WAITING stands from a request until a party message answers it; PT_FORM_DISABLED stands
// while the mission choices are open, until a mission is chosen or PT_FORM_MSG_DISABLED comes with
// zero.
constexpr uint32_t PT_FORM_DISABLED = 1, PT_FORM_WAITING = 2;
constexpr uint32_t PT_MISSION_FLAG_LIST = 0x100000, PT_MISSION_FLAG_ALT = 0x40000;
// StartClicked compares the masked flags with the value, so bit 0x100 must be set and bit 0x80000
// clear: flags 0x100 ask for the size check, 0x80100 do not.
constexpr uint32_t PT_MIN_SIZE_MASK = 0x80100, PT_MIN_SIZE_VALUE = 0x100;
// The kind of request result for which the formation shows no box; the start button is still
// released.
constexpr uint32_t PT_REFUSAL_OWN = 8;
constexpr uint32_t PT_HEADER_BACKDROP_LOOK = 16;
// Both question boxes have fixed child codes, so ShowBox can find and replace an older one and
// OnNotify can tell which question was answered.
constexpr uint32_t PT_FORM_CHILD_BOX_REFUSAL = 10, PT_FORM_CHILD_BOX_SHORT = 11, PT_FORM_BOX_STYLE = 0x94000;
constexpr uint32_t PT_TEXT_SHORT_PARTY = 1223;
constexpr float PT_START_MIN_WIDTH = 120, PT_GAP = 2;
constexpr uint32_t PT_TEXT_REMOVE_PLAYER = 79599, PT_TEXT_REMOVE_OTHER = 79600, PT_TEXT_INVITE_PLAYER = 79597,
                   PT_TEXT_INVITE_OTHER = 79598, PT_TEXT_ACCEPT_REMOVE = 1209, PT_TEXT_ACCEPT_INVITE = 68602,
                   PT_TEXT_SIZE_TITLE = 52068, PT_TEXT_PARTY_TITLE = 1207;
constexpr uint32_t PT_WINDOW_WIDTH = 200, PT_WINDOW_EXTRA = 100;
constexpr uint32_t PT_HOST_WINDOW_STYLE = 0x1300;
// The window's chrome: in a game map or watching, a close box but no close key (P shows it again); in an
// outpost, where the party is formed, neither: it stays until the map is left; both sized by the player.
constexpr uint32_t PT_LOOK_GAME = UI_CTL_DLG_TITLE | UI_CTL_DLG_SIZE_HEIGHT | UI_CTL_DLG_SIZE_WIDTH |
                                  UI_CTL_DLG_NO_CLOSE_KEYS | UI_CTL_DLG_CLOSE_BOX,
                   PT_LOOK_OUTPOST = UI_CTL_DLG_TITLE | UI_CTL_DLG_SIZE_HEIGHT | UI_CTL_DLG_SIZE_WIDTH,
                   PT_LOOK_OUTPOST_NO_PARTY = UI_CTL_DLG_TITLE;
constexpr uint32_t PT_KEY_PARTY_WINDOW = 191; // the key action that shows and hides the party window
constexpr uint8_t PT_TINT_ALPHA = 190;
constexpr unsigned PT_FRAME_NOTIFY_VIEW_SIZE = 0x7fffffff;
constexpr uint32_t PT_REDIRECT_BUTTON_STYLE = 0x440000, PT_REDIRECT_TEXT_STYLE = 0x24000;
constexpr uint32_t PT_TEXT_REDIRECT_BUTTON = 1226, PT_TEXT_REDIRECT_LEADER = 1224, PT_TEXT_REDIRECT_OTHER = 1225;

// Gives 0 x 0 for frame id 0 and for a hidden frame. The layout and measure code below leans on
// this: it adds up children without asking first whether they exist or show.
MathVec2 PtFrameSize(uint32_t frameId, float width = 0) {
    MathVec2 size = {0, 0};
    if (frameId && FrameIsShown(frameId)) FrameMeasure(&size, frameId, {width, 0});
    return size;
}

// ---- Roster holder

class PtHolder : public UiCtlHandler {
public:
    // The holder is what the formation embeds as its roster: a scroll view with the roster as its
    // page, and the invite panel. The subscribed messages tell only of later changes, so the
    // current target is applied by hand at the end, once the invite panel exists for SetTarget to
    // find.
    void OnCreate(uintptr_t) override {
        const CtlViewPageDesc page = {PT_FORM_CHILD_STYLE | FrameTestStyles(frameId, PT_FORM_STYLE_COMPACT_ENTRIES), PtRosterProc, 0};
        FrameCreate(frameId, PT_HOLDER_VIEW_STYLE, PT_HOLDER_CHILD_VIEW, UiCtlViewSkinProc, (uintptr_t)&page, nullptr);
        FrameCreate(frameId, PT_FORM_CHILD_STYLE, PT_HOLDER_CHILD_INVITE, PtInviteProc, 0, nullptr);
        for (unsigned id : {UI_MSG_AGENT_020, UI_MSG_PARTY_NPC_ADDED, UI_MSG_PARTY_NPC_REMOVED, UI_MSG_PARTY_HERO_ADDED,
                            UI_MSG_PARTY_HERO_REMOVED, UI_MSG_PARTY_PLAYER_ADDED, UI_MSG_PARTY_PLAYER_REMOVED, UI_MSG_PARTY_LEADER,
                            UI_MSG_PARTY_LOCK})
            FrameSubscribeMsg(frameId, id);
        SetTarget(PtCallsGet().currentTarget());
    }
    // Listens to the roster view alone. A selection goes up as notify 7, which the formation hands
    // to its remove button; a changed count goes up as notify 8 through Resized.
    void OnNotify(uintptr_t record) override {
        const FrameNotifyRecord& notify = *(const FrameNotifyRecord*)record;
        if (notify.childCode != PT_HOLDER_CHILD_VIEW) return;
        if (notify.notifyId == PT_ROSTER_NOTIFY_SELECTION) {
            // Copied into the member so that the pointer sent up refers to the holder's own
            // record. A null wparam means nothing is selected and becomes an empty selection, so
            // the receiver gets a valid pointer in both cases.
            m_selection = notify.wparam ? *(const PartySelection*)notify.wparam : PartySelection{};
            FrameNotify(frameId, 7, (uintptr_t)&m_selection, 0);
        } else if (notify.notifyId == PT_ROSTER_NOTIFY_COUNT) {
            Resized();
        }
    }
    // The invite panel sits at y 0 and the view takes what is left beyond it. With a height of 300
    // and an invite panel of 40, the view starts at 42 and is 258 high; with the panel hidden its
    // size is 0, the gap falls away and the view gets all 300.
    void OnLayout(uintptr_t record) override {
        const FrameMsgLayout& layout = *(const FrameMsgLayout*)record;
        const uint32_t invite = FrameGetChild(frameId, PT_HOLDER_CHILD_INVITE);
        const MathVec2 inviteSize = PtFrameSize(invite, layout.width);
        if (invite) FrameSetRect(invite, {0, 0}, {layout.width, inviteSize.y});
        const float bottom = inviteSize.y > 0 ? inviteSize.y + PT_GAP : 0;
        if (const uint32_t view = FrameGetChild(frameId, PT_HOLDER_CHILD_VIEW))
            FrameSetRect(view, {0, bottom}, {layout.width, std::max(0.0f, layout.height - bottom)});
    }
    void OnMeasure(uintptr_t record) override {
        const FrameMsgMeasure& measure = *(const FrameMsgMeasure*)record;
        if (!measure.result) return;
        const MathVec2 view = PtFrameSize(FrameGetChild(frameId, PT_HOLDER_CHILD_VIEW), measure.width);
        const MathVec2 invite = PtFrameSize(FrameGetChild(frameId, PT_HOLDER_CHILD_INVITE), measure.width);
        *measure.result = {measure.width, view.y + PT_GAP + invite.y};
    }
    // Returning true means the message was answered here, with 0 as the answer; false leaves it
    // unanswered.
    bool AnswerMsg(const FrameMsgHdr* hdr, uintptr_t msg, void* result, int32_t* answer) {
        *answer = 0;
        switch (hdr->msgId) {
        // Gives the view's frame id, not the roster's. The formation asks for it to reach the
        // roster as the view's page when it passes on PT_FORM_MSG_TO_ROSTER.
        case 85:
            if (result) *(uint32_t*)result = FrameGetChild(frameId, PT_HOLDER_CHILD_VIEW);
            return true;
        case UI_MSG_AGENT_020: SetTarget(PtCallsGet().currentTarget()); return true;
        case UI_MSG_PARTY_LEADER:
        case UI_MSG_PARTY_LOCK: UpdateInvite(); return true;
        case UI_MSG_PARTY_NPC_ADDED:
        case UI_MSG_PARTY_NPC_REMOVED:
        case UI_MSG_PARTY_HERO_ADDED:
        case UI_MSG_PARTY_HERO_REMOVED:
        case UI_MSG_PARTY_PLAYER_ADDED:
        case UI_MSG_PARTY_PLAYER_REMOVED:
            // Why the target again: the target may have joined or left, which changes whether it is invitable.
            if (msg && *(const uint32_t*)msg == 0) SetTarget(PtCallsGet().currentTarget());
            // Done for a change in any party, while the target above is looked up again only when
            // the message's first word is 0.
            Resized();
            return true;
        default: return false;
        }
    }

private:
    // Tells the invite panel whom it would invite: kind 2 with a player id, kind 1 with an agent
    // id, or kind 0 for nobody. For agent 57 it sends (2, 12) when PtUtilCanInvite gives player id
    // 12, and (1, 57) when the id stays 0, which is why playerId has to start at 0.
    void SetTarget(uint32_t agent) {
        const uint32_t invite = FrameGetChild(frameId, PT_HOLDER_CHILD_INVITE);
        if (!invite) return;
        uint32_t playerId = 0;
        if (agent && PtUtilCanInvite(agent, &playerId))
            PtInviteSetTarget(invite, playerId ? 2 : 1, playerId ? playerId : agent);
        else
            PtInviteSetTarget(invite, 0, 0);
        UpdateInvite();
    }
    // Shows the panel when the holder is not compact and PtFormationCanInvite allows it. The old
    // state is read before FrameShow, because the refresh is due only when the panel appears and
    // the new layout only when its visibility changed; a call that changes nothing causes no
    // resize up the chain.
    void UpdateInvite() {
        const uint32_t invite = FrameGetChild(frameId, PT_HOLDER_CHILD_INVITE);
        if (!invite) return;
        const bool show = !FrameTestStyles(frameId, PT_HOLDER_COMPACT) && PtFormationCanInvite();
        const bool was = FrameIsShown(invite) != 0;
        FrameShow(invite, show ? 1 : 0);
        if (show && !was) FrameSendMsg(invite, PT_INVITE_MSG_REFRESH, 0, nullptr);
        if (show != was) Resized();
    }
    // Lays out the holder again and sends notify 8, which the formation turns into its own Resized
    // and so into a resize of the window.
    void Resized() {
        FrameInvalidateLayout(frameId);
        FrameNotify(frameId, 8, 0, 0);
    }

    PartySelection m_selection = {};
};

// ---- Formation

class PtFormation : public UiCtlHandler {
public:
    // Creates just the children that this map and style call for. The other methods look children
    // up by code each time and skip those that are missing, so a child can be left out here
    // without further changes. The mode panel is not made here but in UpdateMode.
    void OnCreate(uintptr_t) override {
        const bool compact = FrameTestStyles(frameId, PT_FORM_STYLE_COMPACT) != 0;
        const PtCalls& calls = PtCallsGet();
        if (PtUtilHasEnterButton()) {
            const CtlBtnCreateParam caption = {TextGet(PtFormationStartCaption())};
            FrameCreate(frameId, PT_FORM_START_STYLE, PT_FORM_CHILD_START, UiCtlBtnProc, (uintptr_t)&caption, nullptr);
        }
        const uint32_t buttonStyle = compact ? PT_FORM_COMPACT_BUTTON | PT_FORM_CHILD_STYLE : PT_FORM_CHILD_STYLE;
        if (calls.startMenuAvailable(PT_START_MENU_SEARCH))
            FrameCreate(frameId, buttonStyle, PT_FORM_CHILD_SEARCH, PtButtonsProc, PARTY_BUTTON_SEARCH, nullptr);
        if (PtUtilIsPartyAllowed()) {
            const uint32_t holderStyle = (compact ? PT_HOLDER_COMPACT : 0) | PT_FORM_CHILD_STYLE |
                                         FrameTestStyles(frameId, PT_FORM_STYLE_COMPACT_ENTRIES);
            // PtFormationRosterProc runs PtHolder above, so this child is the roster's view
            // together with the invite panel.
            if (const uint32_t holder = FrameCreate(frameId, holderStyle, PT_FORM_CHILD_HOLDER, PtFormationRosterProc, 0, nullptr))
                FrameAddClass(holder, UiCtlBackdropProc, 0);
            FrameCreate(frameId, buttonStyle, PT_FORM_CHILD_REMOVE, PtButtonsProc, PARTY_BUTTON_REMOVE, nullptr);
            FrameCreate(frameId, buttonStyle, PT_FORM_CHILD_LEAVE, PtButtonsProc, PARTY_BUTTON_LEAVE, nullptr);
            if (!compact) {
                // The join panel and its divider start hidden and are shown when the panel sends
                // notify 7 with a nonzero wparam. A compact formation has neither.
                if (const uint32_t join = FrameCreate(frameId, PT_FORM_CHILD_STYLE, PT_FORM_CHILD_JOIN, PtJoinProc, 0, nullptr)) {
                    FrameAddClass(join, UiCtlBackdropProc, 0);
                    FrameShow(join, 0);
                }
                if (const uint32_t divider = FrameCreate(frameId, PT_FORM_DIVIDER_STYLE, PT_FORM_CHILD_DIVIDER, UiCtlDividerProc, 0, nullptr))
                    FrameShow(divider, 0);
            }
        }
        for (unsigned id : {UI_MSG_PARTY_LEADER, UI_MSG_PARTY_ENTERED, UI_MSG_PARTY_CODE, UI_MSG_PARTY_LOCK,
                            UI_MSG_PARTY_MISSION_CHOICES, UI_MSG_PARTY_REQUEST_RESULT, UI_MSG_GAME_1AA, UI_MSG_CHAR_035,
                            UI_MSG_PARTY_MODE})
            FrameSubscribeMsg(frameId, id);
        // Brings the start button and the mode panel to the present state; the messages subscribed
        // above only report what changes from now on.
        UpdateStart();
        UpdateMode();
    }
    // The hub between the children: selections go from the holder to the remove button, size
    // changes go up to the window, and button clicks and answered boxes lead to Start.
    void OnNotify(uintptr_t record) override {
        const FrameNotifyRecord& notify = *(const FrameNotifyRecord*)record;
        switch (notify.childCode) {
        case PT_FORM_CHILD_START:
            if (notify.notifyId == CTL_BTN_NOTIFY_CLICKED) StartClicked();
            break;
        case PT_FORM_CHILD_REMOVE:
        case PT_FORM_CHILD_LEAVE:
            if (notify.notifyId == PT_BUTTONS_NOTIFY_UPDATED) Resized();
            break;
        case PT_FORM_CHILD_HOLDER:
            // The wparam points to the holder's m_selection and is handed on as it is. Without a
            // remove button the selection is dropped.
            if (notify.notifyId == 7)
                if (const uint32_t remove = FrameGetChild(frameId, PT_FORM_CHILD_REMOVE))
                    FrameSendMsg(remove, PT_BUTTONS_MSG_SET_SELECTION, notify.wparam, nullptr);
            if (notify.notifyId == 8) Resized();
            break;
        case PT_FORM_CHILD_BOX_REFUSAL:
        case PT_FORM_CHILD_BOX_SHORT:
            // Yes in the short party box starts with 1, the value a plain click also uses; yes in
            // the refusal box starts again with 0. The value matters only where Start reaches
            // enterMission. Other results of a box are ignored here.
            if (notify.notifyId == DLG_MSG_RESULT_YES) Start(notify.childCode == PT_FORM_CHILD_BOX_SHORT ? 1 : 0);
            break;
        case PT_FORM_CHILD_JOIN:
            if (notify.notifyId == 7) {
                const uint32_t shown = notify.wparam ? 1 : 0;
                // Shown before it is measured below: PtFrameSize gives 0 for a hidden frame, so
                // the other order would report no height for a panel that has just appeared.
                FrameShow(notify.childId, shown);
                const uint32_t divider = FrameGetChild(frameId, PT_FORM_CHILD_DIVIDER);
                if (divider) FrameShow(divider, shown);
                FrameInvalidateLayout(frameId);
                // The height the join panel and the divider take, and whether they show.
                const float height = shown ? PtFrameSize(notify.childId).y + PtFrameSize(divider).y : 0;
                // The height travels as an integer, so a fraction is cut off: 35.5 arrives as 35.
                FrameNotify(frameId, 8, (uintptr_t)height, shown);
            }
            break;
        default: break;
        }
    }
    // The mode panel is placed at the high end, the join panel with its divider at y 0, the
    // buttons follow one after another, and the holder takes the span between. With a height of
    // 400, a mode panel of 30 and one button of 24, top ends at 368 and bottom at 26, so the
    // holder gets 342.
    void OnLayout(uintptr_t record) override {
        const FrameMsgLayout& layout = *(const FrameMsgLayout*)record;
        float bottom = 0, top = layout.height;
        // Not tested for being shown, since UpdateMode destroys the panel when it is not wanted
        // instead of hiding it.
        if (const uint32_t mode = FrameGetChild(frameId, PT_FORM_CHILD_MODE)) {
            const MathVec2 size = PtFrameSize(mode);
            top = std::max(0.0f, layout.height - size.y);
            FrameSetRect(mode, {0, top}, {std::min(size.x, layout.width), size.y});
            top = std::max(0.0f, top - PT_GAP);
        }
        if (const uint32_t join = FrameGetChild(frameId, PT_FORM_CHILD_JOIN); join && FrameIsShown(join)) {
            const MathVec2 size = PtFrameSize(join, layout.width);
            FrameSetRect(join, {0, 0}, {layout.width, size.y});
            bottom = size.y + PT_GAP;
            if (const uint32_t divider = FrameGetChild(frameId, PT_FORM_CHILD_DIVIDER); divider && FrameIsShown(divider)) {
                const float height = PtFrameSize(divider, layout.width).y;
                FrameSetRect(divider, {0, bottom}, {layout.width, height});
                bottom += height + PT_GAP;
            }
        }
        // The order of this list is the order on screen, from the lowest y upwards: search, start,
        // leave, remove. Hidden buttons are skipped and leave no gap.
        for (uint32_t code : {PT_FORM_CHILD_SEARCH, PT_FORM_CHILD_START, PT_FORM_CHILD_LEAVE, PT_FORM_CHILD_REMOVE}) {
            const uint32_t button = FrameGetChild(frameId, code);
            if (!button || !FrameIsShown(button)) continue;
            MathVec2 size = PtFrameSize(button);
            // The minimum width is applied before the cap to the layout's width, so a start button
            // in a formation 100 wide is 100 and not 120. The result is centred: 120 in a width of
            // 200 starts at x 40.
            if (code == PT_FORM_CHILD_START) size.x = std::max(size.x, PT_START_MIN_WIDTH);
            size.x = std::min(size.x, layout.width);
            FrameSetRect(button, {(layout.width - size.x) * 0.5f, bottom}, size);
            bottom += size.y + PT_GAP;
        }
        if (const uint32_t holder = FrameGetChild(frameId, PT_FORM_CHILD_HOLDER))
            FrameSetRect(holder, {0, bottom}, {layout.width, std::max(0.0f, top - bottom)});
    }
    // Adds the heights of the children that show, each with one gap, and takes the widest as the
    // width. A mode panel of 30 and a holder of 150 alone give 32 + 152 = 184. A child new to
    // OnLayout must be added to this list too, or its height is not asked for.
    void OnMeasure(uintptr_t record) override {
        const FrameMsgMeasure& measure = *(const FrameMsgMeasure*)record;
        if (!measure.result) return;
        MathVec2 size = {measure.width, 0};
        for (uint32_t code : {PT_FORM_CHILD_MODE, PT_FORM_CHILD_JOIN, PT_FORM_CHILD_DIVIDER, PT_FORM_CHILD_SEARCH,
                              PT_FORM_CHILD_START, PT_FORM_CHILD_LEAVE, PT_FORM_CHILD_REMOVE, PT_FORM_CHILD_HOLDER}) {
            const MathVec2 child = PtFrameSize(FrameGetChild(frameId, code), measure.width);
            if (child.y > 0) size.y += child.y + PT_GAP;
            size.x = std::max(size.x, child.x);
        }
        *measure.result = size;
    }
    bool AnswerMsg(const FrameMsgHdr* hdr, uintptr_t msg, void* result, int32_t* answer) {
        *answer = 0;
        const PtCalls& calls = PtCallsGet();
        switch (hdr->msgId) {
        // The answer is 3 where no party is allowed, 4 while the join panel shows and 2 otherwise.
        // The window passes it on in place of its own 0 or 1.
        case PT_FORM_MSG_PLACEMENT: {
            uint32_t placement = 3;
            if (PtUtilIsPartyAllowed()) {
                const uint32_t join = FrameGetChild(frameId, PT_FORM_CHILD_JOIN);
                placement = join && FrameIsShown(join) ? 4 : 2;
            }
            if (result) *(uint32_t*)result = placement;
            return true;
        }
        // The msg points to two words, the roster's message id and its argument. The way down is
        // holder, view, page; if a step is missing, the answer is 0 and the result is left
        // untouched, so a caller has to give its result a starting value.
        case PT_FORM_MSG_TO_ROSTER: {
            const uint32_t holder = FrameGetChild(frameId, PT_FORM_CHILD_HOLDER);
            uint32_t view = 0;
            if (holder) FrameSendMsg(holder, 85, 0, &view);
            const uint32_t roster = view ? CtlViewGetPage(view) : 0;
            if (roster && msg) {
                const uintptr_t* words = (const uintptr_t*)msg;
                *answer = FrameSendMsg(roster, (unsigned)words[0], words[1], result);
            }
            return true;
        }
        // The height of the whole holder, including a shown invite panel. The window subtracts it
        // in Preferred to learn how much the rest of the formation needs.
        case PT_FORM_MSG_ROSTER_HEIGHT:
            if (result) *(float*)result = PtFrameSize(FrameGetChild(frameId, PT_FORM_CHILD_HOLDER)).y;
            return true;
        // The msg holds the mission and a second word that goes to chooseMission unread. Missions
        // 0 to 879 pass; 880 and above, or a null msg, send nothing and leave the flags alone.
        case PT_FORM_MSG_MISSION_CHOSEN: {
            const uint32_t* words = (const uint32_t*)msg;
            // Why checked: the choice comes from the server's list through the selection dialog.
            if (!words || words[0] >= PT_MISSIONS) {
                LogMsg(LOG_ERROR, "PtFormationProc: chosen mission %u is out of range; nothing sent", words ? words[0] : 0);
                return true;
            }
            // The dialog is done with and a request is on its way, so the button stays greyed, now
            // until the answer comes. Both bits change in one step, before the request is sent.
            m_flags = (m_flags | PT_FORM_WAITING) & ~PT_FORM_DISABLED;
            calls.chooseMission(words[0], words[1], 0);
            UpdateStart();
            return true;
        }
        // A nonzero word greys the start button; a zero word or a null msg releases it, unless an
        // answer is still awaited.
        case PT_FORM_MSG_DISABLED:
            m_flags = msg && *(const uint32_t*)msg ? m_flags | PT_FORM_DISABLED : m_flags & ~PT_FORM_DISABLED;
            UpdateStart();
            return true;
        case UI_MSG_PARTY_LEADER:
            UpdateStart();
            UpdateMode();
            return true;
        case UI_MSG_CHAR_035:
        case UI_MSG_PARTY_MODE: UpdateMode(); return true;
        // A mission kept by UI_MSG_GAME_1AA is sent now that the party has entered. It is taken
        // out and cleared before the call, so one entry chooses it at most once. Without one, a
        // nonzero first word is broadcast on as UI_MSG_GAME_1AB with 1.
        case UI_MSG_PARTY_ENTERED: {
            const uint32_t mission = m_mission;
            m_mission = 0;
            if (mission) {
                calls.chooseMission(mission, 0, 0);
            } else if (msg && *(const uint32_t*)msg) {
                const uint32_t one = 1;
                FrameBroadcastMsg(UI_MSG_GAME_1AB, (uintptr_t)&one, nullptr);
            }
            return true;
        }
        // Ends the wait and also drops the kept mission, so a later UI_MSG_PARTY_ENTERED does not
        // choose a mission from an attempt that is over.
        case UI_MSG_PARTY_CODE:
            m_flags &= ~PT_FORM_WAITING;
            m_mission = 0;
            UpdateStart();
            return true;
        // Ends the wait but, unlike UI_MSG_PARTY_CODE, keeps the remembered mission. The search
        // button is hidden while calls.isBusy() holds, and the layout is redone so that the others
        // close up.
        case UI_MSG_PARTY_LOCK:
            m_flags &= ~PT_FORM_WAITING;
            UpdateStart();
            if (const uint32_t search = FrameGetChild(frameId, PT_FORM_CHILD_SEARCH)) {
                FrameShow(search, calls.isBusy() ? 0 : 1);
                FrameInvalidateLayout(frameId);
            }
            return true;
        // The request is answered with a list to choose from, so waiting changes to disabled. The
        // list goes up as notify 7, which the window forwards as PT_FRAME_NOTIFY_MISSIONS; the
        // button comes back when a choice or PT_FORM_MSG_DISABLED with zero returns.
        case UI_MSG_PARTY_MISSION_CHOICES:
            m_flags = (m_flags | PT_FORM_DISABLED) & ~PT_FORM_WAITING;
            UpdateStart();
            FrameNotify(frameId, 7, msg, 0);
            return true;
        case UI_MSG_PARTY_REQUEST_RESULT: {
            // Done before the early returns below, so the start button is released even when no
            // box is shown, as for a member who does not lead.
            m_flags &= ~PT_FORM_WAITING;
            UpdateStart();
            const PartyUiResult* record = (const PartyUiResult*)msg;
            if (!record || !calls.isLeader() || record->kind == PT_REFUSAL_OWN) return true;
            // Why not asserted: the text comes from the server's refusal.
            if (!record->text || !record->text[0]) {
                LogMsg(LOG_ERROR, "PtFormationProc: a refusal of kind %u came without a text; no box shown", record->kind);
                return true;
            }
            ShowBox(PT_FORM_CHILD_BOX_REFUSAL, record->text);
            return true;
        }
        // With testFlag40 the mission can be chosen at once, and UI_MSG_GAME_1AB goes out with 0.
        // Otherwise the start button is clicked on the player's behalf and the mission waits in
        // m_mission for UI_MSG_PARTY_ENTERED. Without a start button nothing happens and no
        // mission is kept.
        case UI_MSG_GAME_1AA: {
            const uint32_t mission = msg ? *(const uint32_t*)msg : 0;
            if (calls.testFlag40()) {
                calls.chooseMission(mission, 0, 0);
                const uint32_t zero = 0;
                FrameBroadcastMsg(UI_MSG_GAME_1AB, (uintptr_t)&zero, nullptr);
            } else if (const uint32_t start = FrameGetChild(frameId, PT_FORM_CHILD_START)) {
                // Kept before the click, so it is in place for anything the click sets going.
                m_mission = mission;
                CtlBtnClick(start);
            }
            return true;
        }
        default: return false;
        }
    }

private:
    // Asks first when the mission wants a minimum size and the party is below it; a minimum of 4
    // and a party of 2 bring up the box, a party of 4 starts directly. After a yes, OnNotify calls
    // Start, not this method, so the question does not come twice.
    void StartClicked() {
        const PtCalls& calls = PtCallsGet();
        const uint32_t flags = calls.missionFlags();
        const unsigned size = PtUtilGetPartySize(0);
        if ((flags & PT_MIN_SIZE_MASK) == PT_MIN_SIZE_VALUE && size < calls.minPartySize()) {
            TArray<wchar> mission, text;
            // The mission's name goes into the sentence as a text segment. A mission without a
            // name text gets an empty plain string in that place, so the sentence still has its
            // parameter.
            if (const uint32_t nameText = calls.missionNameText()) {
                TextGetInto(&mission, nameText);
                TextFormatInto(&text, PT_TEXT_SHORT_PARTY, TEXT_PARAM_SEGMENT1, mission.Ptr(), TEXT_PARAM_NUM1,
                               calls.maxPartySize(), TEXT_PARAM_NUM1 + 1, size);
            } else {
                TextFormatInto(&text, PT_TEXT_SHORT_PARTY, TEXT_PARAM_STR1, (const wchar*)u"", TEXT_PARAM_NUM1,
                               calls.maxPartySize(), TEXT_PARAM_NUM1 + 1, size);
            }
            ShowBox(PT_FORM_CHILD_BOX_SHORT, text.Ptr());
            return;
        }
        Start(1);
    }
    // An open box with the same code is destroyed first, so at most one of each kind exists and
    // the newest text is the one shown. If the box cannot be made, the request simply ends without
    // a question.
    void ShowBox(uint32_t code, const wchar* coded) {
        if (const uint32_t old = FrameGetChild(frameId, code)) FrameDestroy(old);
        const uint32_t box = FrameCreate(frameId, PT_FORM_BOX_STYLE, code, UiCtlMsgBoxProc, (uintptr_t)coded, nullptr);
        if (!box) return;
        FrameAddClass(box, UiCtlDlgProc, 0);
        FrameSendMsg(box, DLG_MSG_MSG_SET_YES_TEXT, (uintptr_t)TextGet(TEXT_ID_YES), nullptr);
        FrameSendMsg(box, DLG_MSG_MSG_SET_NO_TEXT, (uintptr_t)TextGet(TEXT_ID_NO), nullptr);
    }
    // One button both starts and cancels. A special outpost sends leave or enter, depending on
    // testFlag40. Elsewhere hasMissionList means an entry is under way, and the click cancels it;
    // otherwise the mission is entered, or, when its flags ask for a list, the choices are shown.
    // The value counts only for enterMission.
    void Start(uint32_t value) {
        const PtCalls& calls = PtCallsGet();
        const uint32_t flags = calls.missionFlags();
        if (PtUtilIsSpecialOutpost()) {
            // In each branch the flag is set before the call, so an answer handled within the call
            // can clear it again; UpdateStart at the end then shows what really holds.
            m_flags |= PT_FORM_WAITING;
            if (calls.testFlag40())
                calls.sendLeave();
            else
                calls.sendEnter();
        } else if (!(flags & PT_MISSION_FLAG_LIST)) {
            m_flags |= PT_FORM_WAITING;
            if (calls.hasMissionList())
                calls.cancelEntry();
            else
                calls.enterMission(value);
        } else if (calls.hasMissionList()) {
            m_flags |= PT_FORM_WAITING;
            calls.cancelEntry();
        } else {
            // Showing the choices sends no request that has to be waited for here, so the button
            // is disabled and not marked as waiting.
            m_flags |= PT_FORM_DISABLED;
            calls.showMissionChoices();
        }
        UpdateStart();
    }
    // The button shows for a leader who is not busy and is enabled when neither flag is set. It
    // has to run after each change of m_flags, since nothing else carries the flags to the button.
    void UpdateStart() {
        const uint32_t start = FrameGetChild(frameId, PT_FORM_CHILD_START);
        if (!start) return;
        const PtCalls& calls = PtCallsGet();
        const bool shown = calls.isLeader() && !calls.isBusy();
        const bool was = FrameIsShown(start) != 0;
        FrameShow(start, shown ? 1 : 0);
        FrameEnable(start, m_flags & (PT_FORM_DISABLED | PT_FORM_WAITING) ? 0 : 1);
        // A caption of 0 means there is no text for this case; the button then keeps the one it
        // has.
        if (const uint32_t caption = PtFormationStartCaption()) CtlBtnSetText(start, TextGet(caption));
        if (shown != was) Resized();
    }
    // The mode panel lives while the character has the party mode, in a formation that is not compact; only
    // an idle leader may use it.
    void UpdateMode() {
        const PtCalls& calls = PtCallsGet();
        uint32_t mode = FrameGetChild(frameId, PT_FORM_CHILD_MODE);
        const bool wanted = calls.hasPartyMode() && !FrameTestStyles(frameId, PT_FORM_STYLE_COMPACT);
        if (!wanted) {
            if (!mode) return;
            // Destroyed, not hidden; OnLayout counts on a panel that exists being visible.
            FrameDestroy(mode);
            Resized();
            return;
        }
        // Noted before the creation below, which overwrites mode. The window is resized only when
        // the panel is new, not each time the leader changes.
        const bool made = !mode;
        if (!mode) mode = FrameCreate(frameId, PT_FORM_CHILD_STYLE, PT_FORM_CHILD_MODE, PtModePanelProc, 0, nullptr);
        if (!mode) return;
        FrameEnable(mode, calls.isLeader() && !calls.isBusy() ? 1 : 0);
        FrameSendMsg(mode, 85, 0, nullptr);
        if (made) Resized();
    }
    // Notify 9 makes the window measure itself again. The join panel sends notify 8 instead, which
    // has the same effect there.
    void Resized() {
        FrameInvalidateLayout(frameId);
        FrameNotify(frameId, 9, 0, 0);
    }

    // m_mission is the mission to choose once the party has entered, 0 for none. m_flags holds the
    // PT_FORM_ bits for disabled and waiting.
    uint32_t m_mission = 0, m_flags = 0;
};

// ---- Party window

class PtWindow : public UiCtlHandler {
public:
    // The window has one content child, picked here for its whole life: the observer panel, the
    // formation in an outpost, or the roster view on other maps. Title, layout and size are later
    // decided by which of the three exists.
    void OnCreate(uintptr_t) override {
        const PtCalls& calls = PtCallsGet();
        const bool compact = Compact();
        const bool allowed = PtUtilIsPartyAllowed();
        // A compact window gets no dialog frame, which is why SetTitle and SetColour do nothing
        // for it.
        if (!compact) FrameAddClass(frameId, UiCtlDlgProc, Look(calls, allowed));
        if (calls.isObserver()) {
            FrameCreate(frameId, 0x380, PT_FRAME_CHILD_OBSERVE, PtObserveProc, 0, nullptr);
        } else if (calls.mapKind() == PT_MAP_OUTPOST) {
            const uint32_t style = compact ? PT_FORM_STYLE_COMPACT | PT_FORM_STYLE_COMPACT_ENTRIES | 0x380 : 0x380;
            FrameCreate(frameId, style, PT_FRAME_CHILD_FORMATION, PtFormationProc, 0, nullptr);
        } else {
            const CtlViewPageDesc page = {(uint32_t)(ROSTER_STYLE_TITLE | (compact ? 0x8000 : 0) | PT_FORM_CHILD_STYLE), PtRosterProc, 0};
            FrameCreate(frameId, compact ? 0x28380 : 0x20380, PT_FRAME_CHILD_ROSTER_VIEW, UiCtlViewSkinProc, (uintptr_t)&page, nullptr);
            const uint32_t own = calls.ownPartyId();
            // Why logged: the own party id comes from the server; a game map without one gets no tint.
            if (!own) LogMsg(LOG_ERROR, "PtFrameProc: no own party id on a game map; the window is not tinted");
            SetTeamColour(own);
        }
        // Has to come after the content child is made, because SetTitle picks the text by which
        // child it finds.
        SetTitle();
        FrameSubscribeMsg(frameId, UI_MSG_GAME_1B1);
        PtUtilSubscribePartyMessages(frameId);
        // These two forms are sized once, to the height they need at a width of 150. Resize would
        // not do for the compact one, as it only tells the parent and sets no size.
        if (compact || (calls.mapKind() == PT_MAP_OUTPOST && !allowed)) {
            FrameSetMinSize(frameId, {150, 50});
            MathVec2 size = {0, 0};
            FrameMeasure(&size, frameId, {150, 0});
            FrameSetSize(frameId, size);
        } else {
            Resize();
        }
    }
    // The window does not close itself; it leaves that to its parent, and the query's argument
    // stays as it was.
    void OnCloseQuery(uint32_t*) override { FrameNotify(frameId, PT_FRAME_NOTIFY_CLOSE, 0, 0); }
    void OnNotify(uintptr_t record) override {
        const FrameNotifyRecord& notify = *(const FrameNotifyRecord*)record;
        if (notify.childCode == PT_FRAME_CHILD_FORMATION) {
            if (notify.notifyId == 7) FrameNotify(frameId, PT_FRAME_NOTIFY_MISSIONS, notify.wparam, 0);
            if (notify.notifyId == 8 || notify.notifyId == 9) Resize();
        } else if (notify.childCode == PT_FRAME_CHILD_OBSERVE) {
            ObserveNotified(notify);
        } else if (notify.childCode == PT_FRAME_CHILD_ROSTER_VIEW && notify.notifyId == PT_FRAME_NOTIFY_VIEW_SIZE) {
            // Only a roster whose size changed costs a new measure.
            uint32_t changed = 0;
            if (const uint32_t roster = CtlViewGetPage(notify.childId)) FrameSendMsg(roster, PT_ROSTER_MSG_GET_CHANGED, 0, &changed);
            if (changed) Resize();
        }
    }
    void OnLayout(uintptr_t record) override {
        const FrameMsgLayout& layout = *(const FrameMsgLayout*)record;
        if (const uint32_t child = Content()) FrameSetRect(child, {0, 0}, {layout.width, layout.height});
    }
    void OnMeasure(uintptr_t record) override {
        const FrameMsgMeasure& measure = *(const FrameMsgMeasure*)record;
        if (!measure.result) return;
        const uint32_t child = Content();
        *measure.result = child ? PtFrameSize(child, measure.width) : MathVec2{measure.width, 0};
    }
    // Party messages refresh the title and the size but are returned as unanswered, so the usual
    // handling of the message goes on. The title is set only when the first word is 0, as it shows
    // the size of party 0.
    bool AnswerMsg(const FrameMsgHdr* hdr, uintptr_t msg, void* result, int32_t* answer) {
        *answer = 0;
        if (PtUtilIsPartyMessage(hdr->msgId)) {
            if (msg && *(const uint32_t*)msg == 0) SetTitle();
            Resize();
            return false;
        }
        const uint32_t formation = FrameGetChild(frameId, PT_FRAME_CHILD_FORMATION);
        switch (hdr->msgId) {
        case PT_FRAME_MSG_TARGET_ACTION: TargetAction(); return true;
        case PT_FRAME_MSG_CONFIRMED: Confirmed((const uint32_t*)msg); return true;
        // 0 stands for the roster view and 1 for the observer panel; a formation replaces this
        // with its own 2, 3 or 4.
        case PT_FRAME_MSG_PLACEMENT: {
            uint32_t placement = FrameGetChild(frameId, PT_FRAME_CHILD_OBSERVE) ? 1 : 0;
            if (formation) FrameSendMsg(formation, PT_FORM_MSG_PLACEMENT, 0, &placement);
            if (result) *(uint32_t*)result = placement;
            return true;
        }
        case PT_FRAME_MSG_PREFERRED_SIZE:
            if (result) *(MathVec2*)result = Preferred();
            return true;
        case PT_FRAME_MSG_SHOW_MINIONS:
            if (const uint32_t view = FrameGetChild(frameId, PT_FRAME_CHILD_ROSTER_VIEW)) {
                if (const uint32_t roster = CtlViewGetPage(view))
                    FrameSendMsg(roster, PT_ROSTER_MSG_SHOW_MINIONS, msg ? *(const uint32_t*)msg : 0, nullptr);
            }
            return true;
        case PT_FRAME_MSG_MISSION_CHOSEN:
            if (formation) FrameSendMsg(formation, PT_FORM_MSG_MISSION_CHOSEN, msg, nullptr);
            return true;
        case PT_FRAME_MSG_DISABLED:
            if (formation) FrameSendMsg(formation, PT_FORM_MSG_DISABLED, msg, nullptr);
            return true;
        case PT_FRAME_MSG_OBSERVE_SELECT:
            if (const uint32_t observe = FrameGetChild(frameId, PT_FRAME_CHILD_OBSERVE))
                FrameSendMsg(observe, PT_OBSERVE_MSG_SELECT, msg, nullptr);
            return true;
        // The mask leaves 0 to 7 and the added 1 makes it a colour index from 1 to 8, so index 0
        // is not drawn: a random 29 gives 5 and so index 6.
        case UI_MSG_GAME_1B1: SetColour(ConstColorGetArgb((RandomUnsigned() & 7) + 1)); return true;
        // 120 and 121 serve PtFrameGetTitle and PtFrameGetHotkey. The pointer leads into the
        // window's own array and holds only until the next SetTitle or the window's end.
        case 120:
            if (result) *(const wchar**)result = m_title.Count() ? m_title.Ptr() : u"";
            return true;
        case 121:
            if (result) *(const wchar**)result = m_hotkey.Count() ? m_hotkey.Ptr() : u"";
            return true;
        default: return false;
        }
    }

private:
    bool Compact() const { return FrameTestStyles(frameId, PT_FRAME_STYLE_COMPACT) != 0; }
    static uint32_t Look(const PtCalls& calls, bool allowed) {
        if (calls.isObserver() || calls.mapKind() != PT_MAP_OUTPOST) return PT_LOOK_GAME;
        return allowed ? PT_LOOK_OUTPOST : PT_LOOK_OUTPOST_NO_PARTY;
    }
    // OnCreate makes one of the three, so the order of the list does not matter. 0 comes back if
    // that child could not be created; OnLayout and OnMeasure allow for it.
    uint32_t Content() const {
        for (uint32_t code : {PT_FRAME_CHILD_ROSTER_VIEW, PT_FRAME_CHILD_FORMATION, PT_FRAME_CHILD_OBSERVE})
            if (const uint32_t child = FrameGetChild(frameId, code)) return child;
        return 0;
    }
    void ObserveNotified(const FrameNotifyRecord& notify) {
        switch (notify.notifyId) {
        case 7:
            // The observed party's id is kept as the child's user data, where SetTitle reads it.
            // It must be stored before SetTitle runs, or the title would name the party watched
            // before.
            FrameSetUserData(notify.childId, (uint32_t)notify.wparam);
            SetTeamColour((uint32_t)notify.wparam);
            SetTitle();
            break;
        case 8:
            if (!notify.wparam) break;
            // The panel gave the rectangle in the window's coordinates, where the game view reads it.
            m_observeRecord = *(const PtObserveRecord*)notify.wparam;
            FrameNotify(frameId, 8, (uintptr_t)&m_observeRecord, (uintptr_t)&m_observeRecord.rect);
            break;
        case 9: Resize(); break;
        default: break;
        }
    }
    // Turns the current target into a question: remove it if it is in the party, invite it if not.
    // Nothing is changed here; the parent shows the question and answers with
    // PT_FRAME_MSG_CONFIRMED. Without a target, or with one that is neither a player nor marked by
    // avClassFlag, the party search opens instead.
    void TargetAction() {
        const PtCalls& calls = PtCallsGet();
        if (calls.mapKind() != PT_MAP_OUTPOST || !PtUtilIsPartyAllowed()) return;
        const uint32_t target = calls.currentTarget();
        if (!target) {
            FrameBroadcastMsg(PT_UI_OPEN_PARTY_SEARCH, 0, nullptr);
            return;
        }
        const uint32_t formation = FrameGetChild(frameId, PT_FRAME_CHILD_FORMATION);
        if (!formation) return;
        // Starts at 0 and keeps that value if the formation finds no roster to ask.
        uint32_t party = 0;
        const uintptr_t ask[2] = {PT_ROSTER_MSG_GET_PARTY, 0};
        FrameSendMsg(formation, PT_FORM_MSG_TO_ROSTER, (uintptr_t)ask, &party);
        const uint32_t playerId = calls.avPlayerId(target);
        PartySelection selection = {};
        const wchar* name = nullptr;
        bool member = false;
        // A player is identified by player id and a henchman by agent id, both in the selection
        // and in the membership lookup.
        if (playerId) {
            selection = {PT_MEMBER_PLAYER, 1, playerId};
            member = calls.findPlayer(party, playerId);
            name = calls.playerName(playerId);
        } else if (calls.avClassFlag(target)) {
            selection = {PT_MEMBER_HENCHMAN, 1, target};
            member = calls.findNpc(party, target);
            name = calls.agentName(target);
        } else {
            FrameBroadcastMsg(PT_UI_OPEN_PARTY_SEARCH, 0, nullptr);
            return;
        }
        if (!name || !name[0]) name = TextGet(PT_TEXT_NAMELESS);
        PtConfirmRecord confirm = {};
        if (member) {
            if (!PtUtilCanRemove(selection)) return;
            // The sentence is built in a member because the record carries only a pointer to it.
            // The record itself lives on the stack, so it is valid just while the notification
            // runs.
            TextFormatInto(&m_question, playerId ? PT_TEXT_REMOVE_PLAYER : PT_TEXT_REMOVE_OTHER, TEXT_PARAM_SEGMENT1, name);
            confirm = {m_question.Ptr(), PT_TEXT_ACCEPT_REMOVE, TEXT_ID_CANCEL, PT_ACTION_REMOVE, selection.memberType, selection.id};
        } else {
            if (!PtUtilCanInvite(target, nullptr)) return;
            TextFormatInto(&m_question, playerId ? PT_TEXT_INVITE_PLAYER : PT_TEXT_INVITE_OTHER, TEXT_PARAM_SEGMENT1, name);
            // The agent id is sent even when the target is a player. Confirmed does not read the
            // member type of an invitation and works out the player id afresh from the agent.
            confirm = {m_question.Ptr(), PT_TEXT_ACCEPT_INVITE, TEXT_ID_CANCEL, PT_ACTION_INVITE, PT_MEMBER_PLAYER, target};
        }
        FrameNotify(frameId, PT_FRAME_NOTIFY_CONFIRM, (uintptr_t)&confirm, 0);
    }
    // The words are action, member type and id, as the confirm record gave them: removing henchman
    // 81 comes back as PT_ACTION_REMOVE, PT_MEMBER_HENCHMAN, 81. An id of 0 is ignored.
    void Confirmed(const uint32_t* words) {
        if (!words || !words[2]) return;
        const PtCalls& calls = PtCallsGet();
        if (words[0] == PT_ACTION_INVITE) {
            uint32_t playerId = 0;
            // Asked again: the target may have joined or left while the question was open.
            if (!PtUtilCanInvite(words[2], &playerId)) return;
            if (playerId)
                calls.invitePlayer(playerId);
            else
                calls.inviteAgent(words[2]);
        } else if (words[0] == PT_ACTION_REMOVE) {
            const PartySelection selection = {words[1], 1, words[2]};
            // Checked again for the same reason as the invitation: the party may have changed
            // before the player answered.
            if (PtUtilCanRemove(selection)) PtUtilRemoveSelection(selection);
        }
    }
    // An observer sees the watched party's name, a formation its size and limit, and the rest the
    // plain title. It has to be called again whenever one of these changes.
    void SetTitle() {
        if (Compact()) return;
        const PtCalls& calls = PtCallsGet();
        const wchar* title;
        if (const uint32_t observe = FrameGetChild(frameId, PT_FRAME_CHILD_OBSERVE))
            title = PtUtilGetPartyName(FrameGetUserData(observe));
        else if (PtUtilIsPartyAllowed() && FrameGetChild(frameId, PT_FRAME_CHILD_FORMATION))
            title = TextFormat(PT_TEXT_SIZE_TITLE, TEXT_PARAM_NUM1, PtUtilGetPartySize(0), TEXT_PARAM_NUM1 + 1, PtUtilGetMaxPartySize());
        else
            title = TextGet(PT_TEXT_PARTY_TITLE);
        (void)calls;
        m_title.Clear();
        // The closing zero is copied too, so Ptr() is a complete string and Count() is nonzero
        // even for an empty title.
        m_title.Add(title, (unsigned)std::char_traits<wchar>::length(title) + 1);
        FrameSetTitle(frameId, m_title.Ptr());
        // In a game map the title names the key that opens and closes the window; unbound, no key.
        if (FrameGetChild(frameId, PT_FRAME_CHILD_ROSTER_VIEW)) {
            unsigned index = 0;
            uint32_t osKey = 0;
            const wchar* key = FrameEnumOsKeys(PT_KEY_PARTY_WINDOW, &index, &osKey) ? ConstKeyGetName(osKey) : u"";
            m_hotkey.Clear();
            m_hotkey.Add(key, (unsigned)std::char_traits<wchar>::length(key) + 1);
            FrameSetHotkeyText(frameId, m_hotkey.Ptr());
        }
    }
    void SetTeamColour(uint32_t party) {
        const uint32_t value = party ? PtCallsGet().teamValue(party) : 0;
        SetColour(value ? ConstColorGetArgb(value) : 0);
    }
    // Replaces the colour's own alpha with PT_TINT_ALPHA: 0xFF336699 becomes 0xBE336699. 0 means
    // no tint and stays 0 instead of turning into a black one.
    void SetColour(uint32_t argb) {
        if (Compact()) return;
        const uint32_t colour = argb ? (argb & 0x00FFFFFF) | (uint32_t)PT_TINT_ALPHA << 24 : 0;
        FrameSendMsg(frameId, UI_CTL_MSG_SET_COLOR, colour, nullptr);
    }
    // The smallest useful size: a fixed width and 100 for the list, plus all that the content
    // needs besides its roster. A formation 300 high with a roster of 180 gives 100 + 120 = 220.
    // For the roster view nothing is subtracted, so its whole measured height counts.
    MathVec2 Preferred() const {
        const uint32_t child = Content();
        float extra = 0;
        if (child) {
            float roster = 0;
            if (FrameGetChildCode(child) == PT_FRAME_CHILD_FORMATION) FrameSendMsg(child, PT_FORM_MSG_ROSTER_HEIGHT, 0, &roster);
            if (FrameGetChildCode(child) == PT_FRAME_CHILD_OBSERVE) FrameSendMsg(child, PT_OBSERVE_MSG_ROSTER_HEIGHT, 0, &roster);
            extra = std::max(0.0f, PtFrameSize(child).y - roster);
        }
        return {(float)PT_WINDOW_WIDTH, PT_WINDOW_EXTRA + extra};
    }
    // A compact window leaves its size to the parent and just reports. Otherwise the minimum
    // follows the content first, and then a window that already has a size is fitted to it.
    void Resize() {
        if (Compact()) {
            FrameNotify(frameId, PT_FRAME_NOTIFY_RESIZE, 0, 0);
            return;
        }
        const MathVec2 preferred = Preferred();
        const FrameIntSize minimum = {(int32_t)preferred.x, (int32_t)preferred.y};
        FrameSetMinSize(frameId, minimum);
        // A window that has a size (its form's, or the player's) grows with what it shows, the join panel
        // among it, and shrinks back to no less than its preferred size.
        MathVec2 size = {0, 0};
        FrameGetGeometry(frameId, nullptr, &size, nullptr, nullptr);
        // A width of 0 means no size has been given yet; then only the minimum is set. With a
        // width of 260, a measured height of 340 and a minimum of 200 x 220 the window becomes 340
        // high; were 180 measured, it would stop at 220.
        if (size.x > 0) {
            MathVec2 measured = {0, 0};
            FrameMeasure(&measured, frameId, {size.x, 0});
            FrameSetSize(frameId, {std::max(measured.x, (float)minimum.x), std::max(measured.y, (float)minimum.y)});
        }
        FrameInvalidateLayout(frameId);
    }

    // These arrays own the texts whose pointers leave the window, in the confirm record and
    // through messages 120 and 121.
    TArray<wchar> m_question, m_title, m_hotkey;
    PtObserveRecord m_observeRecord = {};
};

// ---- Host variant (mobile HUD) and its header

class PtHeader : public UiCtlHandler {
public:
    // The header shows either the party mode panel or the join panel, never both. Where no party
    // is allowed it has no join panel and subscribes to nothing, but ApplyModeRule still runs
    // once, so the parent gets its first report.
    void OnCreate(uintptr_t) override {
        if (PtUtilIsPartyAllowed()) {
            for (unsigned id : {UI_MSG_CHAR_035, UI_MSG_PARTY_MODE, UI_MSG_PARTY_LEADER}) FrameSubscribeMsg(frameId, id);
            if (const uint32_t join = FrameCreate(frameId, PT_FORM_CHILD_STYLE, PT_HEADER_CHILD_JOIN, PtJoinProc, 0, nullptr))
                FrameShow(join, 0);
        }
        FrameAddClass(frameId, UiCtlBackdropProc, PT_HEADER_BACKDROP_LOOK);
        ApplyModeRule();
    }
    void OnNotify(uintptr_t record) override {
        const FrameNotifyRecord& notify = *(const FrameNotifyRecord*)record;
        if (notify.childCode != PT_HEADER_CHILD_JOIN || notify.notifyId != 7) return;
        // The join panel's visibility must be set before ApplyModeRule, which reads it to decide
        // whether the mode panel may exist.
        FrameShow(notify.childId, notify.wparam ? 1 : 0);
        ApplyModeRule();
        FrameInvalidateLayout(frameId);
        FrameInvalidateSize(frameId);
    }
    void OnLayout(uintptr_t record) override {
        const FrameMsgLayout& layout = *(const FrameMsgLayout*)record;
        // Both children get the full rectangle; they cannot overlap on screen because
        // ApplyModeRule destroys the mode panel while the join panel shows. For the same reason
        // OnMeasure takes the larger height and not the sum.
        for (uint32_t code : {PT_HEADER_CHILD_MODE, PT_HEADER_CHILD_JOIN})
            if (const uint32_t child = FrameGetChild(frameId, code)) FrameSetRect(child, {0, 0}, {layout.width, layout.height});
    }
    void OnMeasure(uintptr_t record) override {
        const FrameMsgMeasure& measure = *(const FrameMsgMeasure*)record;
        if (!measure.result) return;
        float height = 0;
        for (uint32_t code : {PT_HEADER_CHILD_MODE, PT_HEADER_CHILD_JOIN})
            height = std::max(height, PtFrameSize(FrameGetChild(frameId, code), measure.width).y);
        *measure.result = {measure.width, height};
    }
    bool AnswerMsg(const FrameMsgHdr* hdr, uintptr_t, void*, int32_t* answer) {
        if (hdr->msgId != UI_MSG_CHAR_035 && hdr->msgId != UI_MSG_PARTY_MODE && hdr->msgId != UI_MSG_PARTY_LEADER) return false;
        *answer = 0;
        ApplyModeRule();
        return true;
    }

private:
    // The mode panel lives while the character has the party mode and the join panel is hidden; only an idle
    // leader may use it. The parent learns whether the header has anything to show.
    void ApplyModeRule() {
        const PtCalls& calls = PtCallsGet();
        const uint32_t join = FrameGetChild(frameId, PT_HEADER_CHILD_JOIN);
        const bool joinShown = join && FrameIsShown(join);
        uint32_t mode = FrameGetChild(frameId, PT_HEADER_CHILD_MODE);
        if (calls.hasPartyMode() && !joinShown) {
            if (!mode) mode = FrameCreate(frameId, PT_FORM_CHILD_STYLE, PT_HEADER_CHILD_MODE, PtModePanelProc, 0, nullptr);
            if (mode) {
                FrameEnable(mode, calls.isLeader() && !calls.isBusy() ? 1 : 0);
                FrameSendMsg(mode, 85, 0, nullptr);
            }
        } else if (mode) {
            FrameDestroy(mode);
            // Cleared because the notification below reads mode to tell whether there is anything
            // to show.
            mode = 0;
        }
        FrameInvalidateLayout(frameId);
        FrameNotify(frameId, 7, mode || joinShown ? 1 : 0, 0);
    }
};

class PtHost : public UiCtlHandler {
public:
    void OnCreate(uintptr_t) override {
        FrameCreate(frameId, PT_HOST_WINDOW_STYLE, PT_HOST_CHILD_WINDOW, PtFrameProc, 0, nullptr);
        // The header reports its content from its own OnCreate, so m_headerContent may already be
        // set when FrameCreate returns; it is applied here so that the header starts in the right
        // state.
        if (const uint32_t header = FrameCreate(frameId, PT_FORM_CHILD_STYLE, PT_HOST_CHILD_HEADER, PtFrameHeaderProc, 0, nullptr))
            FrameShow(header, m_headerContent ? 1 : 0);
    }
    void OnNotify(uintptr_t record) override {
        const FrameNotifyRecord& notify = *(const FrameNotifyRecord*)record;
        if (notify.childCode == PT_HOST_CHILD_HEADER) {
            if (notify.notifyId != 7) return;
            m_headerContent = notify.wparam != 0;
            FrameShow(notify.childId, m_headerContent ? 1 : 0);
            Resized();
        } else if (notify.childCode == PT_HOST_CHILD_WINDOW) {
            // Tested before the range, so a resize is dealt with here and is not passed on. The
            // range relies on the notify codes from close to confirm standing next to each other.
            if (notify.notifyId == PT_FRAME_NOTIFY_RESIZE)
                Resized();
            else if (notify.notifyId >= PT_FRAME_NOTIFY_CLOSE && notify.notifyId <= PT_FRAME_NOTIFY_CONFIRM)
                // Why passed on: the game view answers the window's close, menu, mission list and confirmation.
                FrameNotify(frameId, notify.notifyId, notify.wparam, notify.lparam);
        }
    }
    // The header takes its height first, at y 0, and the window follows. With a height of 500 and
    // a header of 40 an expanded window gets 460; a collapsed one that prefers 220 gets 220 and
    // leaves the rest empty.
    void OnLayout(uintptr_t record) override {
        const FrameMsgLayout& layout = *(const FrameMsgLayout*)record;
        float bottom = 0;
        const uint32_t header = FrameGetChild(frameId, PT_HOST_CHILD_HEADER);
        if (header && FrameIsShown(header)) {
            bottom = std::min(layout.height, PtFrameSize(header, layout.width).y);
            FrameSetRect(header, {0, 0}, {layout.width, bottom});
        }
        if (const uint32_t window = FrameGetChild(frameId, PT_HOST_CHILD_WINDOW)) {
            float height = std::max(0.0f, layout.height - bottom);
            if (!Expanded()) height = std::min(height, WindowPreferred(window).y);
            FrameSetRect(window, {0, bottom}, {layout.width, height});
        }
    }
    // The width is the window's preferred one, cut to what is offered. An expanded host takes the
    // offered height whole. A collapsed one asks for window plus header, 220 + 40 = 260, cut to
    // 240 if no more is offered; an offer of 0 or less sets no limit.
    void OnMeasure(uintptr_t record) override {
        const FrameMsgMeasure& measure = *(const FrameMsgMeasure*)record;
        if (!measure.result) return;
        const uint32_t window = FrameGetChild(frameId, PT_HOST_CHILD_WINDOW);
        const MathVec2 preferred = window ? WindowPreferred(window) : MathVec2{0, 0};
        const float width = measure.width > 0 ? std::min(measure.width, preferred.x) : preferred.x;
        float height = measure.height;
        if (!Expanded() || measure.height <= 0) {
            const uint32_t header = FrameGetChild(frameId, PT_HOST_CHILD_HEADER);
            height = preferred.y + (header && FrameIsShown(header) ? PtFrameSize(header, width).y : 0);
            if (measure.height > 0) height = std::min(height, measure.height);
        }
        *measure.result = {width, height};
    }
    bool AnswerMsg(const FrameMsgHdr* hdr, uintptr_t msg, void* result, int32_t* answer) {
        *answer = 0;
        if (hdr->msgId == PT_HOST_MSG_EXPANDED) {
            const uint32_t data = FrameGetUserData(frameId);
            // The state is bit 0 of the frame's user data; the other bits are kept.
            FrameSetUserData(frameId, msg && *(const uint32_t*)msg ? data | 1 : data & ~1u);
            Resized();
            return true;
        }
        // The window's messages in this range are handed through unchanged, so a caller can treat
        // the host like the window itself. This relies on their ids being consecutive. If the
        // window is missing, the answer is 0.
        if (hdr->msgId < PT_FRAME_MSG_TARGET_ACTION || hdr->msgId > PT_FRAME_MSG_DISABLED) return false;
        if (const uint32_t window = FrameGetChild(frameId, PT_HOST_CHILD_WINDOW))
            *answer = FrameSendMsg(window, hdr->msgId, msg, result);
        return true;
    }

private:
    bool Expanded() const { return (FrameGetUserData(frameId) & 1) != 0; }
    static MathVec2 WindowPreferred(uint32_t window) {
        MathVec2 preferred = {0, 0};
        FrameSendMsg(window, PT_FRAME_MSG_PREFERRED_SIZE, 0, &preferred);
        return preferred;
    }
    void Resized() {
        FrameInvalidateLayout(frameId);
        FrameInvalidateSize(frameId);
    }

    // Whether the header last reported something to show; it starts as false, so a header that has
    // not reported stays hidden.
    bool m_headerContent = false;
};

// ---- Redirect dialog

class PtRedirect : public UiCtlHandler {
public:
    void OnCreate(uintptr_t) override {
        const CtlBtnCreateParam caption = {TextGet(PT_TEXT_REDIRECT_BUTTON)};
        FrameCreate(frameId, PT_REDIRECT_BUTTON_STYLE, PT_REDIRECT_CHILD_BUTTON, UiCtlBtnProc, (uintptr_t)&caption, u"BtnRedirect");
        if (const uint32_t text = FrameCreate(frameId, PT_REDIRECT_TEXT_STYLE, PT_REDIRECT_CHILD_TEXT, CtlTextProc, 0, u"TxtRedirect"))
            CtlTextSetText(text, TextGet(PT_TEXT_REDIRECT_LEADER));
        // Update follows the form, so the text and the visibility it sets for the present leader
        // are the ones that stand.
        FrameApplyForm(frameId, u"PtRedirect");
        FrameSubscribeMsg(frameId, UI_MSG_PARTY_LEADER);
        Update();
    }
    void OnNotify(uintptr_t record) override {
        const FrameNotifyRecord& notify = *(const FrameNotifyRecord*)record;
        if (notify.childCode == PT_REDIRECT_CHILD_BUTTON && notify.notifyId == CTL_BTN_NOTIFY_CLICKED) PtCallsGet().acceptRedirect();
    }
    bool AnswerMsg(const FrameMsgHdr* hdr, uintptr_t, void*, int32_t* answer) {
        if (hdr->msgId != UI_MSG_PARTY_LEADER) return false;
        *answer = 0;
        Update();
        return true;
    }

private:
    // The leader gets his own text and the button; the others get a different text and no button,
    // so the click in OnNotify can come only while the button shows. The dialog itself is shown on
    // each call, also when the leader changes.
    void Update() {
        const bool leader = PtCallsGet().isLeader();
        if (const uint32_t text = FrameGetChild(frameId, PT_REDIRECT_CHILD_TEXT))
            CtlTextSetText(text, TextGet(leader ? PT_TEXT_REDIRECT_LEADER : PT_TEXT_REDIRECT_OTHER));
        if (const uint32_t button = FrameGetChild(frameId, PT_REDIRECT_CHILD_BUTTON)) FrameShow(button, leader ? 1 : 0);
        FrameShow(frameId, 1);
    }
};

} // namespace

// Both the whole party and its count of players must be below the limit: with a limit of 8, a
// party of 7 may invite and one of 8 may not. Mission type 4 skips the limit, but not the demand
// for an idle leader.
bool PtFormationCanInvite() {
    const PtCalls& calls = PtCallsGet();
    if (!calls.isLeader() || calls.isBusy()) return false;
    if (calls.missionType() == 4) return true;
    const uint32_t limit = calls.maxPartySize();
    return PtUtilGetPartySize(0) < limit && calls.playerCount(0) < limit;
}

// The tests go by rank: the list flag wins over everything, then an ordinary outpost goes by
// mission type 9 and the alternative flag, a special outpost by types 15 and 4. 0 means no
// caption, and UpdateStart then leaves the button's text alone.
uint32_t PtFormationStartCaption() {
    const PtCalls& calls = PtCallsGet();
    const uint32_t flags = calls.missionFlags(), type = calls.missionType();
    if (flags & PT_MISSION_FLAG_LIST) return 1214;
    if (!PtUtilIsSpecialOutpost()) {
        if (type == 9) return 36701;
        return flags & PT_MISSION_FLAG_ALT ? 31436 : 31437;
    }
    if (type == 15) return 61768;
    if (type == 4) return 61767;
    return 0;
}

int32_t PtFrameProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return UiCtlInstance<PtWindow>::Proc(hdr, msg, result);
}
int32_t PtFormationProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return UiCtlInstance<PtFormation>::Proc(hdr, msg, result);
}
int32_t PtFrameHostProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return UiCtlInstance<PtHost>::Proc(hdr, msg, result);
}
int32_t PtFrameHeaderProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return UiCtlInstance<PtHeader>::Proc(hdr, msg, result);
}
int32_t PtRedirectProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return UiCtlInstance<PtRedirect>::Proc(hdr, msg, result);
}
// Runs the holder, not the list of members: that is PtRosterProc, the page inside the holder's
// view.
int32_t PtFormationRosterProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return UiCtlInstance<PtHolder>::Proc(hdr, msg, result);
}

// An invalid frame gives the empty string, never null. The text belongs to the window, so use or
// copy it before the title is set again.
const wchar* PtFrameGetTitle(uint32_t frameId) {
    const wchar* title = u"";
    if (FrameIsValid(frameId)) FrameSendMsg(frameId, 120, 0, &title);
    return title;
}

// Also empty when the key is unbound, and for a window whose content is not the roster view or
// which is compact, since SetTitle fills in no key there.
const wchar* PtFrameGetHotkey(uint32_t frameId) {
    const wchar* key = u"";
    if (FrameIsValid(frameId)) FrameSendMsg(frameId, 121, 0, &key);
    return key;
}
