// PtButtons.cpp: the party buttons, the invite panel, the join panel, the mode panel and the ready button.
#include "Vq/Ui/Game/Party/PtButtons.h"

#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"
#include "Base/Rtl/Time.h"
#include "Engine/Controls/CtlBtn.h"
#include "Engine/Controls/CtlEdit.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Controls/CtlView.h"
#include "Engine/Text/Text.h"
#include "Vq/Ui/Controls/UiCtlDropMenu.h"
#include "Vq/Ui/Controls/UiCtlFamily.h"
#include "Vq/Ui/Controls/UiCtlSkin.h"
#include "Vq/Ui/Controls/UiTip.h"
#include "Vq/Ui/Game/Party/PtLocal.h"
#include "Vq/Ui/Game/Party/PtRoster.h"
#include "Vq/Ui/Game/Party/PtUtil.h"
#include "Vq/Ui/UiArt.h"
#include "Vq/Ui/UiCtlHandler.h"
#include "Vq/UiMsg/UiMsg.h"

#include <algorithm>
#include <cstring>

namespace {

// PtButton::ClassCreate adds this bit to the style the creator passed, so the creator's own style
// bits stay set.
constexpr uint32_t PT_BUTTON_STYLE_ADDED = 0x40000;
// Both fields are text ids that go through TextGet before they reach a frame.
struct PtButtonRow {
    uint32_t caption, tooltip;
};
// Indexed by button type, so the row order has to follow the PARTY_BUTTON_ values. A new type
// needs a new row here, because PtButton accepts every type below PARTY_BUTTON_TYPES.
constexpr PtButtonRow s_pt_buttonRows[PARTY_BUTTON_TYPES] = {{1209, 1209}, {1212, 39942}, {79358, 79355}, {57810, 52266}};
constexpr uint32_t PT_TEXT_REMOVE_INVITE = 1211, PT_TEXT_REMOVE_HERO = 51805, PT_TEXT_REMOVE_NOT_LEADER = 51806;
// The hint and mode state messages below use the same number, 120. That works because each is
// answered by its own frame class, but the results differ: the hint writes a pointer, the other
// two a 32-bit value. Send each one only to its own kind of frame.
constexpr unsigned PT_BUTTONS_MSG_GET_TOOLTIP = 120;
constexpr uint32_t PT_TEXT_INVITE_TIP = 68602;
constexpr uint32_t PT_INVITE_BUTTON_STYLE = 0x40100, PT_INVITE_EDIT_STYLE = 0x92e100;
constexpr unsigned PT_INVITE_MSG_GET_HINT = 120;
// The join and decline buttons start disabled; PtJoin::Update enables them once an invitation is
// selected.
constexpr uint32_t PT_JOIN_BUTTON_STYLE = 0x40300 | FRAME_STYLE_DISABLED, PT_JOIN_VIEW_STYLE = 0x20200;
constexpr uint32_t PT_TEXT_JOIN = 1219, PT_TEXT_DECLINE = 1220;
constexpr float PT_JOIN_BUTTON_MIN = 100, PT_INVITE_SIDE = 22;
constexpr uint32_t PT_TEXT_MODE_ON = 61769, PT_TEXT_MODE_OFF = 64897;
constexpr float PT_MODE_SIDE = 24, PT_MODE_SIDE_COMPACT = 36;
constexpr unsigned PT_MODE_MSG_GET_STATE = 120;
// Art: the mode buttons' 6 images of 22 x 22 on 128 x 64; the invite and ready buttons' 21 of 22 x 22 on
// 256 x 64.
constexpr uint32_t PT_ART_MODE = 301093, PT_ART_BUTTONS = 301099;

// Shared by all frames that draw from them. PtInviteButton and PtReadyButton hold
// s_pt_buttonImages together, so either one can be the frame that creates it or closes it.
HFrameImageList s_pt_modeImages, s_pt_buttonImages;
// Number of live frames holding each list; the list exists while its count is above 0.
unsigned s_pt_modeUsers, s_pt_buttonUsers;

// The count goes up on each call, but only the step from 0 to 1 creates the list. Later callers
// share it and their art arguments are ignored, so all users of one list must pass the same ones.
void PtAcquire(HFrameImageList* list, unsigned* users, uint32_t art, const GrImageDims& art2, unsigned count) {
    if (!(*users)++) *list = FrameImageListCreate(17, 7, 0, {22, 22}, art2, UiArtPath(art).text, count);
}
// Call once for each acquire. The count is unsigned, so a release at 0 would wrap around instead
// of closing anything.
void PtRelease(HFrameImageList* list, unsigned* users) {
    if (--*users) return;
    // Resetting the handle matters as well as closing it, because the drawing code tests the list
    // for null before using it.
    HandleCloseIfValid(*list);
    *list = nullptr;
}

// Why the copy: TextGet answers a scratch string that the next text formatted replaces; the tooltip is made
// later, when the pointer rests on the button.
void PtSetTip(uint32_t frameId, uint32_t textId) {
    const wchar* text = TextGet(textId);
    // The size is in bytes and includes the terminator: a text of 5 characters gives (5 + 1) * 2 =
    // 12.
    FrameSetTooltip(frameId, 0, UiTipTextProc, (uintptr_t)text, (StrLen(text) + 1) * sizeof(wchar));
}

// A missing or hidden frame measures as {0, 0}, so layouts can add up children without checking
// them first and a hidden child takes no room.
MathVec2 PtSize(uint32_t frameId, float width = 0) {
    MathVec2 size = {0, 0};
    if (frameId && FrameIsShown(frameId)) FrameMeasure(&size, frameId, {width, 0});
    return size;
}

// ---- Party button

class PtButton : public UiCtlHandler {
public:
    // Runs for the class record, before OnCreate. It puts the button on top of UiCtlBtnProc, which
    // supplies the look and the click notification that OnNotifySelf receives.
    static void ClassCreate(FrameClassCreate* record) {
        record->baseProc = UiCtlBtnProc;
        // Why: the create parameter is the button's type, not a caption record for the button below.
        record->baseCreateParam = 0;
        *record->style |= PT_BUTTON_STYLE_ADDED;
    }
    // The create parameter is the button type. An unknown type is logged and leaves m_type at
    // PARTY_BUTTON_TYPES, which Click and both Update methods treat as no button, so the table is
    // not read past its end.
    void OnCreate(uintptr_t record) override {
        const uintptr_t type = *(const uintptr_t*)record;
        if (type >= PARTY_BUTTON_TYPES) {
            LogMsg(LOG_ERROR, "PtButtonsProc: button type %u is none of the %u; it does nothing", (unsigned)type, PARTY_BUTTON_TYPES);
            m_type = PARTY_BUTTON_TYPES;
            return;
        }
        m_type = (uint32_t)type;
        CtlBtnSetText(frameId, TextGet(s_pt_buttonRows[m_type].caption));
        for (unsigned id : {UI_MSG_PARTY_NPC_ADDED, UI_MSG_PARTY_NPC_REMOVED, UI_MSG_PARTY_HERO_ADDED, UI_MSG_PARTY_HERO_REMOVED,
                            UI_MSG_PARTY_PLAYER_ADDED, UI_MSG_PARTY_PLAYER_REMOVED, UI_MSG_PARTY_LEADER, UI_MSG_PARTY_LOCK})
            FrameSubscribeMsg(frameId, id);
        // Types from this one upward have a fixed tooltip. The remove and leave buttons get theirs
        // from the update calls below, each of which returns at once for any other type.
        if (m_type >= PARTY_BUTTON_OPEN_1A7) SetTip(s_pt_buttonRows[m_type].tooltip);
        UpdateRemove();
        UpdateLeave();
    }
    // A real click and PT_BUTTONS_MSG_CLICK both end in Click, which is why the enabled check sits
    // there and not here.
    void OnNotifySelf(uintptr_t record, void* result) override {
        const FrameNotifyRecord& notify = *(const FrameNotifyRecord*)record;
        if (notify.notifyId != CTL_BTN_NOTIFY_CLICKED) return;
        if (result) *(uint32_t*)result = 1;
        Click();
    }
    // Returns true for the messages handled here and puts the reply code in answer, which is 0
    // except for the tooltip query.
    bool AnswerMsg(const FrameMsgHdr* hdr, uintptr_t msg, void* result, int32_t* answer) {
        *answer = 0;
        switch (hdr->msgId) {
        case PT_BUTTONS_MSG_SET_SELECTION:
            // The selection is copied, so later party messages can re-evaluate it without the
            // sender. A null message clears it.
            m_selection = msg ? *(const PartySelection*)msg : PartySelection{};
            UpdateRemove();
            return true;
        case PT_BUTTONS_MSG_CLICK: Click(); return true;
        case PT_BUTTONS_MSG_GET_TOOLTIP:
            // Answers the text id last stored by SetTip, not the text. In compact style SetTip
            // stores nothing, so the answer stays PT_TEXT_NONE.
            if (result) *(uint32_t*)result = m_tooltip;
            *answer = 1;
            return true;
        // Leadership affects only the remove button, while the member messages below change only
        // the counts that UpdateLeave reads. The lock message refreshes both, since both ask
        // isBusy.
        case UI_MSG_PARTY_LEADER: UpdateRemove(); return true;
        case UI_MSG_PARTY_LOCK:
            UpdateRemove();
            UpdateLeave();
            return true;
        case UI_MSG_PARTY_NPC_ADDED:
        case UI_MSG_PARTY_NPC_REMOVED:
        case UI_MSG_PARTY_HERO_ADDED:
        case UI_MSG_PARTY_HERO_REMOVED:
        case UI_MSG_PARTY_PLAYER_ADDED:
        case UI_MSG_PARTY_PLAYER_REMOVED: UpdateLeave(); return true;
        default: return false;
        }
    }

private:
    // The enabled test also covers clicks sent by message, so a disabled button cannot be
    // triggered that way. The parent is notified before the action runs.
    void Click() {
        if (m_type >= PARTY_BUTTON_TYPES || !FrameIsEnabled(frameId)) return;
        const PtCalls& calls = PtCallsGet();
        FrameNotify(frameId, PT_BUTTONS_NOTIFY_CLICKED, 0, 0);
        switch (m_type) {
        case PARTY_BUTTON_REMOVE:
            PtUtilRemoveSelection(m_selection);
            // The used selection is dropped, so the next removal needs a fresh
            // PT_BUTTONS_MSG_SET_SELECTION.
            m_selection = {};
            UpdateRemove();
            break;
        case PARTY_BUTTON_LEAVE:
            // The same total decides whether UpdateLeave shows the button. One player with one
            // owned hero gives 1 + 0 + 1 = 2 and sends the leave; a player alone sends nothing.
            if (calls.playerCount(0) + calls.npcCount(0) + calls.ownedCount(0) >= 2) calls.leave();
            // Every hero of the player leaves with him.
            for (unsigned i = 0, n = calls.ownedCount(0); i < n; ++i) {
                const PartyOwnedMember* hero = calls.owned(0, i);
                // The owned list can hold members of other players, so the owner is compared
                // first. Entries with hero 0 are skipped as they give heroKick no id.
                if (hero && hero->ownerId == calls.playerId() && hero->hero) calls.heroKick(hero->hero);
            }
            break;
        case PARTY_BUTTON_OPEN_1A7: FrameBroadcastMsg(PT_UI_OPEN_1A7, 0, nullptr); break;
        case PARTY_BUTTON_SEARCH: FrameBroadcastMsg(PT_UI_OPEN_PARTY_SEARCH, 0, nullptr); break;
        default: break;
        }
    }
    // Works out visibility, enabled state and tooltip together from the stored selection and the
    // party state. Call it after either changes.
    void UpdateRemove() {
        if (m_type != PARTY_BUTTON_REMOVE) return;
        const PtCalls& calls = PtCallsGet();
        const bool busy = calls.isBusy();
        FrameShow(frameId, busy ? 0 : 1);
        FrameNotify(frameId, PT_BUTTONS_NOTIFY_UPDATED, 0, 0);
        const bool enabled = !busy && PtUtilCanRemove(m_selection);
        FrameEnable(frameId, enabled ? 1 : 0);
        // The tooltip explains why removal is refused. A hero that cannot be removed gives 51805
        // and other refused members give 51806. A refused player seen by the leader keeps the
        // default 1209, as does having nothing selected.
        uint32_t tip = s_pt_buttonRows[PARTY_BUTTON_REMOVE].tooltip;
        if (enabled) {
            if (m_selection.memberType == PT_MEMBER_INVITE_OUT) tip = PT_TEXT_REMOVE_INVITE;
        } else if (m_selection.valid) {
            if (m_selection.memberType == PT_MEMBER_HERO)
                tip = PT_TEXT_REMOVE_HERO;
            else if (m_selection.memberType != PT_MEMBER_PLAYER || !calls.isLeader())
                tip = PT_TEXT_REMOVE_NOT_LEADER;
        }
        SetTip(tip);
    }
    // The button is shown from two members up and hidden while the party is busy. It is hidden
    // rather than disabled, and the parent is notified after each update, even when nothing
    // changed.
    void UpdateLeave() {
        if (m_type != PARTY_BUTTON_LEAVE) return;
        const PtCalls& calls = PtCallsGet();
        const unsigned members = calls.playerCount(0) + calls.npcCount(0) + calls.ownedCount(0);
        FrameShow(frameId, members >= 2 && !calls.isBusy() ? 1 : 0);
        FrameNotify(frameId, PT_BUTTONS_NOTIFY_UPDATED, 0, 0);
        SetTip(s_pt_buttonRows[PARTY_BUTTON_LEAVE].tooltip);
    }
    // Skips an unchanged id so that repeated party messages do not set the same tooltip again.
    // Compact buttons get no tooltip at all.
    void SetTip(uint32_t textId) {
        if (FrameTestStyles(frameId, PT_BUTTONS_STYLE_COMPACT) || textId == m_tooltip) return;
        m_tooltip = textId;
        PtSetTip(frameId, textId);
    }

    // Starts one past the last valid type, so the button does nothing until OnCreate has accepted
    // a type.
    uint32_t m_type = PARTY_BUTTON_TYPES;
    uint32_t m_tooltip = PT_TEXT_NONE;
    PartySelection m_selection = {};
};

// ---- Invite panel

class PtInviteButton : public UiCtlHandler {
public:
    static void ClassCreate(FrameClassCreate* record) {
        record->baseProc = CtlBtnProc;
        record->baseCreateParam = 0; // the panel's 2 is no caption record
    }
    void OnCreate(uintptr_t) override {
        // The list has to be acquired before Redraw, which hands its handle to the button.
        PtAcquire(&s_pt_buttonImages, &s_pt_buttonUsers, PT_ART_BUTTONS, {256, 64}, 21);
        PtSetTip(frameId, PT_TEXT_INVITE_TIP);
        Redraw();
    }
    void OnDestroy() override { PtRelease(&s_pt_buttonImages, &s_pt_buttonUsers); }
    // The image depends on the enabled state, so each change has to pick it again.
    void OnEnable(uintptr_t) override { Redraw(); }
    void OnMeasure(uintptr_t record) override {
        const FrameMsgMeasure& measure = *(const FrameMsgMeasure*)record;
        if (measure.result) *measure.result = {PT_INVITE_SIDE, PT_INVITE_SIDE};
    }

private:
    // Image 6 is for the enabled button and 8 for the disabled one, both indexes into the shared
    // list of 21.
    void Redraw() { CtlBtnSetImage(frameId, s_pt_buttonImages, FrameIsEnabled(frameId) ? 6 : 8); }
};

// An invitation can go to a typed name or to a target set from outside by kind and id. m_enabled
// governs the edit and typed names, while a target keeps the button usable by itself. Messages
// change this state, and Refresh then brings the button, hint and edit in line with it.
class PtInvite : public UiCtlHandler {
public:
    void OnCreate(uintptr_t) override {
        FrameCreate(frameId, PT_INVITE_BUTTON_STYLE, PT_INVITE_CHILD_BUTTON, PtInviteButtonProc, 2, nullptr);
        // The edit limit is the same constant that sizes the name buffer in Invite; keep the two
        // together.
        if (const uint32_t edit = FrameCreate(frameId, PT_INVITE_EDIT_STYLE, PT_INVITE_CHILD_EDIT, UiCtlGameEditProc, 0, nullptr))
            CtlEditSetMaxChars(edit, PT_INVITE_NAME_CHARS);
        Refresh();
    }
    void OnNotify(uintptr_t record) override {
        const FrameNotifyRecord& notify = *(const FrameNotifyRecord*)record;
        if (notify.childCode == PT_INVITE_CHILD_BUTTON && notify.notifyId == CTL_BTN_NOTIFY_CLICKED) {
            Invite();
            return;
        }
        if (notify.childCode != PT_INVITE_CHILD_EDIT) return;
        switch (notify.notifyId) {
        case CTL_EDIT_NOTIFY_ENTER:
            // Enter obeys the same rule as the button, so a disabled button blocks it too. The
            // edit gives up the key focus whether or not an invitation was sent.
            if (const uint32_t button = FrameGetChild(frameId, PT_INVITE_CHILD_BUTTON); button && FrameIsEnabled(button)) Invite();
            FrameSetKeyFocus(0);
            break;
        case CTL_EDIT_NOTIFY_FOCUS_LOST:
        // Typing the first character or deleting the last one can change whether the button is
        // usable.
        case CTL_EDIT_NOTIFY_CHANGED: UpdateButton(); break;
        case CTL_EDIT_NOTIFY_ESCAPE:
        case CTL_EDIT_NOTIFY_TAB: FrameSetKeyFocus(0); break;
        default: break;
        }
    }
    // The button sits at the left and the edit takes the rest. At a width of 200 with a 22 wide
    // button, the edit starts at x 22 and is 178 wide. A hidden button measures 0 and leaves the
    // edit the whole width.
    void OnLayout(uintptr_t record) override {
        const FrameMsgLayout& layout = *(const FrameMsgLayout*)record;
        const uint32_t button = FrameGetChild(frameId, PT_INVITE_CHILD_BUTTON);
        const MathVec2 size = PtSize(button);
        if (button) FrameSetRect(button, {0, 0}, size);
        if (const uint32_t edit = FrameGetChild(frameId, PT_INVITE_CHILD_EDIT)) {
            const float h = std::max(PtSize(edit, layout.width - size.x).y, 1.0f);
            // The width is held at 0 or more for a panel narrower than its button, and the height
            // above is at least 1.
            FrameSetRect(edit, {size.x, 0}, {std::max(0.0f, layout.width - size.x), h});
        }
    }
    void OnMeasure(uintptr_t record) override {
        const FrameMsgMeasure& measure = *(const FrameMsgMeasure*)record;
        if (!measure.result) return;
        const MathVec2 button = PtSize(FrameGetChild(frameId, PT_INVITE_CHILD_BUTTON));
        // The edit is measured at the width it gets in OnLayout, so the two methods must subtract
        // the same button width.
        const MathVec2 edit = PtSize(FrameGetChild(frameId, PT_INVITE_CHILD_EDIT), measure.width - button.x);
        *measure.result = {measure.width, std::max(button.y, edit.y)};
    }
    bool AnswerMsg(const FrameMsgHdr* hdr, uintptr_t msg, void* result, int32_t* answer) {
        *answer = 0;
        const uint32_t* words = (const uint32_t*)msg;
        switch (hdr->msgId) {
        case PT_INVITE_MSG_GET_ENABLED:
            if (result) *(uint32_t*)result = m_enabled ? 1 : 0;
            *answer = m_enabled ? 1 : 0;
            return true;
        case PT_INVITE_MSG_SET_ENABLED:
            // Setting the state it already has changes nothing, and the clear flag in words[1] is
            // then ignored as well.
            if (!words || (words[0] != 0) == m_enabled) return true;
            m_enabled = words[0] != 0;
            if (words[1])
                if (const uint32_t edit = FrameGetChild(frameId, PT_INVITE_CHILD_EDIT)) CtlEditSetText(edit, u"");
            Refresh();
            return true;
        case PT_INVITE_MSG_SET_TARGET:
            if (!words) return true;
            // Kinds other than 1 and 2 mean no target. They are stored as 0 with id 0, so a stale
            // id cannot be sent later.
            m_kind = words[0] == 1 || words[0] == 2 ? words[0] : 0;
            m_id = m_kind ? words[1] : 0;
            // A new target lifts the waiting time, so it can be invited at once even right after
            // another request.
            if (m_kind) m_lastRequest = 0;
            Refresh();
            return true;
        case PT_INVITE_MSG_REFRESH: Refresh(); return true;
        case PT_INVITE_MSG_GET_HINT:
            // The answer points into m_hint, which Refresh clears and refills. Callers must use or
            // copy it before the panel handles another change.
            if (result) *(const wchar**)result = m_hint.Count() ? m_hint.Ptr() : u"";
            *answer = 1;
            return true;
        default: return false;
        }
    }

private:
    bool EditHasText() const {
        const uint32_t edit = FrameGetChild(frameId, PT_INVITE_CHILD_EDIT);
        return edit && CtlEditGetTextLength(edit) > 0;
    }
    void UpdateButton() {
        // A target enables the button even with the panel disabled and the edit empty. Without
        // one, both an enabled panel and some text are needed.
        if (const uint32_t button = FrameGetChild(frameId, PT_INVITE_CHILD_BUTTON))
            FrameEnable(button, (m_enabled && EditHasText()) || m_kind ? 1 : 0);
    }
    // Rebuilds everything that follows from m_enabled and the target. The name is looked up again
    // each time, so PT_INVITE_MSG_REFRESH is enough after the target's name has changed.
    void Refresh() {
        const PtCalls& calls = PtCallsGet();
        UpdateButton();
        m_hint.Clear();
        const wchar* name = nullptr;
        if (m_kind == 1) name = calls.agentName(m_id);
        if (m_kind == 2) name = calls.playerName(m_id);
        if (m_kind) {
            // A target whose name is missing or empty still gets a hint, so the user can see that
            // a target is set.
            if (!name || !name[0]) name = TextGet(PT_TEXT_NAMELESS);
            // The terminator is stored too: a name of 4 characters takes 5 elements. An empty
            // array therefore means no target.
            m_hint.Add(name, (unsigned)std::char_traits<wchar>::length(name) + 1);
        }
        if (const uint32_t edit = FrameGetChild(frameId, PT_INVITE_CHILD_EDIT)) {
            // The target's name shows in the empty edit as its hint; none without a target.
            FrameSendMsg(edit, CTL_EDIT_MSG_SET_PROMPT, m_hint.Count() ? (uintptr_t)m_hint.Ptr() : 0, nullptr);
            FrameEnable(edit, m_enabled ? 1 : 0);
            // A disabled edit must not keep the key focus, or typing would still be directed at
            // it.
            if (!m_enabled && FrameHasKeyFocus(edit)) FrameSetKeyFocus(0);
        }
    }
    void Invite() {
        const PtCalls& calls = PtCallsGet();
        // The elapsed time is taken as a signed difference, which survives the wrap of the
        // millisecond counter: from 0xFFFFFF00 to 0x64 is 356 ms.
        const uint32_t now = TimeGetMs();
        // At most one request a second: a second click soon after is dropped.
        if (m_lastRequest && (int32_t)(now - m_lastRequest) < (int32_t)PT_INVITE_INTERVAL_MS) return;
        // Zero filled, so without an edit the name reads as empty and the target is tried instead.
        wchar name[PT_INVITE_NAME_CHARS] = {};
        if (const uint32_t edit = FrameGetChild(frameId, PT_INVITE_CHILD_EDIT)) CtlEditGetText(edit, PT_INVITE_NAME_CHARS, name);
        // A typed name wins over the target, which is used only when the edit is empty.
        if (name[0]) {
            calls.inviteByName(name);
        } else if (m_kind == 1 && m_id) {
            calls.inviteAgent(m_id);
        } else if (m_kind == 2 && m_id) {
            calls.invitePlayer(m_id);
        } else {
            // Nothing was sent, so the time is left alone and the next attempt is not held back.
            return;
        }
        // Why never 0: 0 means "no request yet".
        m_lastRequest = now ? now : 1;
    }

    // m_kind is 0 for no target, 1 when m_id is looked up as an agent and 2 when it is looked up
    // as a player. An m_lastRequest of 0 means there is no request to wait for.
    uint32_t m_kind = 0, m_id = 0, m_lastRequest = 0;
    bool m_enabled = true;
    // Own copy of the target's name with its terminator, used for both the edit's prompt and
    // PT_INVITE_MSG_GET_HINT.
    TArray<wchar> m_hint;
};

// ---- Join panel

class PtJoin : public UiCtlHandler {
public:
    void OnCreate(uintptr_t) override {
        // The view's page is a party roster limited to incoming invitations. Its notifications
        // arrive through the view's child code in OnNotify.
        const CtlViewPageDesc page = {ROSTER_STYLE_INCOMING_INVITES_ONLY, PtRosterProc, 0};
        FrameCreate(frameId, PT_JOIN_VIEW_STYLE, PT_JOIN_CHILD_VIEW, UiCtlViewSkinProc, (uintptr_t)&page, nullptr);
        const CtlBtnCreateParam join = {TextGet(PT_TEXT_JOIN)};
        FrameCreate(frameId, PT_JOIN_BUTTON_STYLE, PT_JOIN_CHILD_JOIN, UiCtlBtnProc, (uintptr_t)&join, nullptr);
        // TextGet's scratch string is replaced by the next text, so the join button has to be
        // created before the decline caption is fetched.
        const CtlBtnCreateParam decline = {TextGet(PT_TEXT_DECLINE)};
        FrameCreate(frameId, PT_JOIN_BUTTON_STYLE, PT_JOIN_CHILD_DECLINE, UiCtlBtnProc, (uintptr_t)&decline, nullptr);
        FrameSubscribeMsg(frameId, UI_MSG_PARTY_LEADER);
        Update();
    }
    void OnNotify(uintptr_t record) override {
        const FrameNotifyRecord& notify = *(const FrameNotifyRecord*)record;
        if (notify.childCode == PT_JOIN_CHILD_VIEW) {
            // The invitation count is passed on to the parent under this panel's own code 7, so
            // the parent need not know about the roster inside.
            if (notify.notifyId == PT_ROSTER_NOTIFY_COUNT) FrameNotify(frameId, 7, notify.wparam, 0);
            if (notify.notifyId == PT_ROSTER_NOTIFY_SELECTION) Update();
            return;
        }
        if ((notify.childCode != PT_JOIN_CHILD_JOIN && notify.childCode != PT_JOIN_CHILD_DECLINE) ||
            notify.notifyId != CTL_BTN_NOTIFY_CLICKED)
            return;
        // The selection is read from the roster at the moment of the click; no copy is kept that
        // could go stale.
        const PartySelection selection = Selection();
        // Why logged instead of asserted: the buttons are only enabled with a selected invitation.
        if (selection.memberType != PT_MEMBER_INVITE_IN || !selection.valid || !selection.id) {
            LogMsg(LOG_ERROR, "PtJoinProc: no received invitation is selected; nothing sent");
            return;
        }
        const PtCalls& calls = PtCallsGet();
        if (notify.childCode == PT_JOIN_CHILD_JOIN)
            calls.acceptInvite(selection.id);
        else
            calls.declineInvite(selection.id);
        // Both buttons go dark after a reply, so a second click cannot answer the same invitation
        // again. The next selection or leader message runs Update, which decides anew.
        for (uint32_t code : {PT_JOIN_CHILD_JOIN, PT_JOIN_CHILD_DECLINE})
            if (const uint32_t button = FrameGetChild(frameId, code)) FrameEnable(button, 0);
    }
    // Buttons are placed from the right edge inwards, so decline ends up rightmost. At a width of
    // 300 with two buttons of 80, each is widened to 100: decline at x 200, join at x 100. With
    // both hidden the row is 0 and the view fills the panel.
    void OnLayout(uintptr_t record) override {
        const FrameMsgLayout& layout = *(const FrameMsgLayout*)record;
        float right = layout.width, row = 0;
        for (uint32_t code : {PT_JOIN_CHILD_DECLINE, PT_JOIN_CHILD_JOIN}) {
            const uint32_t button = FrameGetChild(frameId, code);
            if (!button || !FrameIsShown(button)) continue;
            const MathVec2 size = PtSize(button);
            const float w = std::max(size.x, PT_JOIN_BUTTON_MIN);
            right -= w;
            FrameSetRect(button, {right, 0}, {w, size.y});
            row = std::max(row, size.y);
        }
        if (const uint32_t view = FrameGetChild(frameId, PT_JOIN_CHILD_VIEW))
            FrameSetRect(view, {0, row}, {layout.width, std::max(0.0f, layout.height - row)});
    }
    // Why measured: the formation lays the panel out at the height it answers, and a panel without an answer
    // gets none, so a received invitation would show nowhere.
    void OnMeasure(uintptr_t record) override {
        const FrameMsgMeasure& measure = *(const FrameMsgMeasure*)record;
        if (!measure.result) return;
        float row = 0;
        // Hidden buttons measure 0, so a player who is not the leader gets a panel without a
        // button row, just as OnLayout arranges it.
        for (uint32_t code : {PT_JOIN_CHILD_DECLINE, PT_JOIN_CHILD_JOIN}) row = std::max(row, PtSize(FrameGetChild(frameId, code)).y);
        const MathVec2 view = PtSize(FrameGetChild(frameId, PT_JOIN_CHILD_VIEW), measure.width);
        *measure.result = {measure.width, row + view.y};
    }
    bool AnswerMsg(const FrameMsgHdr* hdr, uintptr_t, void*, int32_t* answer) {
        if (hdr->msgId != UI_MSG_PARTY_LEADER) return false;
        *answer = 0;
        Update();
        return true;
    }

private:
    // Returns an empty selection when the view or its page does not exist, which callers see as
    // nothing selected. Update relies on this while the panel is being created.
    PartySelection Selection() const {
        PartySelection selection = {};
        const uint32_t view = FrameGetChild(frameId, PT_JOIN_CHILD_VIEW);
        if (const uint32_t roster = view ? CtlViewGetPage(view) : 0) FrameSendMsg(roster, PT_ROSTER_MSG_GET_SELECTION, 0, &selection);
        return selection;
    }
    // Only the leader sees the buttons, and they are enabled only while a valid incoming
    // invitation is selected.
    void Update() {
        const bool leader = PtCallsGet().isLeader();
        const PartySelection selection = Selection();
        const bool selected = selection.valid && selection.memberType == PT_MEMBER_INVITE_IN;
        bool changed = false;
        for (uint32_t code : {PT_JOIN_CHILD_JOIN, PT_JOIN_CHILD_DECLINE}) {
            const uint32_t button = FrameGetChild(frameId, code);
            if (!button) continue;
            // Has to be read before FrameShow changes it. The layout is redone only when a button
            // appears or disappears, since that adds or removes the row above the view.
            changed |= (FrameIsShown(button) != 0) != leader;
            FrameShow(button, leader ? 1 : 0);
            FrameEnable(button, selected ? 1 : 0);
        }
        if (changed) FrameInvalidateLayout(frameId);
    }
};

// ---- Mode panel

class PtModeButton : public UiCtlHandler {
public:
    void OnCreate(uintptr_t record) override {
        // The create parameter says which mode this button stands for; any nonzero value becomes 1
        // so that State can compare it directly.
        m_value = *(const uintptr_t*)record ? 1 : 0;
        // Counts users the same way as PtAcquire, so PtRelease in OnDestroy is the matching half.
        if (!s_pt_modeUsers++)
            s_pt_modeImages = FrameImageListCreate(17, 7, 0, {22, 22}, {128, 64}, UiArtPath(PT_ART_MODE).text, 6);
        if (!Compact()) PtSetTip(frameId, m_value ? PT_TEXT_MODE_ON : PT_TEXT_MODE_OFF);
        FrameSubscribeMsg(frameId, UI_MSG_PARTY_LOCK);
    }
    void OnDestroy() override { PtRelease(&s_pt_modeImages, &s_pt_modeUsers); }
    void OnMouseDown(uintptr_t record) override {
        const FrameMsgMouse* mouse = (const FrameMsgMouse*)record;
        // Reacts to the press of mouse button 0, not to a click. The image changes later, when
        // UI_MSG_PARTY_MODE reaches the panel.
        if (mouse && mouse->button == 0) PtCallsGet().setMode(m_value);
    }
    void OnMeasure(uintptr_t record) override {
        const FrameMsgMeasure& measure = *(const FrameMsgMeasure*)record;
        const float side = Compact() ? PT_MODE_SIDE_COMPACT : PT_MODE_SIDE;
        if (measure.result) *measure.result = {side, side};
    }
    void OnContent(uintptr_t) override {
        if (!s_pt_modeImages) return;
        MathVec2 size;
        FrameGetGeometry(frameId, nullptr, &size, nullptr, nullptr);
        // The image is drawn over the whole frame, so the 22 x 22 art is scaled to 24, or to 36 in
        // a compact panel.
        FrameContentAddImage(frameId, {0, 0, size.x, size.y}, s_pt_modeImages, Image(), 0, nullptr);
    }
    bool AnswerMsg(const FrameMsgHdr* hdr, uintptr_t, void* result, int32_t* answer) {
        *answer = 0;
        // The lock message can change what isBusy answers, and with it the image. Mode changes
        // come from the panel, which invalidates its buttons itself.
        if (hdr->msgId == UI_MSG_PARTY_LOCK || hdr->msgId == FRAME_MSG_EX) {
            FrameContentInvalidate(frameId);
            return true;
        }
        if (hdr->msgId == PT_MODE_MSG_GET_STATE) {
            if (result) *(uint32_t*)result = State();
            *answer = 1;
            return true;
        }
        return false;
    }
    // Answers 1 when this button's mode is the current one, 2 when it is not and the player may
    // not change it, and 0 when it can be chosen. The current mode is tested first, so it shows as
    // 1 even to players who are not the leader.
    uint32_t State() const {
        const PtCalls& calls = PtCallsGet();
        if ((calls.modeFlag() ? 1u : 0u) == m_value) return 1;
        return !calls.isLeader() || calls.isBusy() ? 2 : 0;
    }
    // Images 0 to 2 belong to the off button and 3 to 5 to the on button. A blocked on button
    // gives 2 + 3 = 5.
    unsigned Image() const { return State() + (m_value ? 3 : 0); }

private:
    // The compact style is set on the panel, so the button asks its parent.
    bool Compact() const {
        const uint32_t parent = FrameGetParent(frameId);
        return parent && FrameTestStyles(parent, PT_MODE_STYLE_COMPACT);
    }
    uint32_t m_value = 0;
};

// Two mode buttons with a text label that names the current mode. The panel alone listens for mode
// changes and passes them on to its children through Refresh.
class PtModePanel : public UiCtlHandler {
public:
    void OnCreate(uintptr_t) override {
        const bool compact = FrameTestStyles(frameId, PT_MODE_STYLE_COMPACT) != 0;
        const uint32_t style = compact ? 0x1300 : 0x300;
        FrameCreate(frameId, style, PT_MODE_CHILD_ON, PtModeButtonProc, 1, nullptr);
        FrameCreate(frameId, style, PT_MODE_CHILD_OFF, PtModeButtonProc, 0, nullptr);
        // A compact panel has no label; the methods below allow for the missing child.
        if (!compact) FrameCreate(frameId, 0x300, PT_MODE_CHILD_LABEL, CtlTextProc, 0, nullptr);
        FrameSubscribeMsg(frameId, UI_MSG_PARTY_MODE);
        Refresh();
    }
    void OnLayout(uintptr_t record) override {
        const FrameMsgLayout& layout = *(const FrameMsgLayout*)record;
        float x = 0;
        for (uint32_t code : {PT_MODE_CHILD_ON, PT_MODE_CHILD_OFF, PT_MODE_CHILD_LABEL}) {
            const uint32_t child = FrameGetChild(frameId, code);
            if (!child) continue;
            const MathVec2 size = PtSize(child);
            // Each child is centred vertically: one 24 high in a panel 36 high sits at y (36 - 24)
            // / 2 = 6.
            FrameSetRect(child, {x, (layout.height - size.y) / 2}, size);
            x += size.x;
        }
    }
    void OnMeasure(uintptr_t record) override {
        const FrameMsgMeasure& measure = *(const FrameMsgMeasure*)record;
        if (!measure.result) return;
        MathVec2 total = {0, 0};
        // Adds up the same children that OnLayout puts side by side. A child added to one list
        // must go into the other, or the panel's size will not fit its contents.
        for (uint32_t code : {PT_MODE_CHILD_ON, PT_MODE_CHILD_OFF, PT_MODE_CHILD_LABEL}) {
            const MathVec2 size = PtSize(FrameGetChild(frameId, code));
            total.x += size.x, total.y = std::max(total.y, size.y);
        }
        *measure.result = total;
    }
    bool AnswerMsg(const FrameMsgHdr* hdr, uintptr_t, void*, int32_t* answer) {
        if (hdr->msgId != FRAME_MSG_EX && hdr->msgId != UI_MSG_PARTY_MODE) return false;
        *answer = 0;
        Refresh();
        return true;
    }

private:
    void Refresh() {
        if (const uint32_t label = FrameGetChild(frameId, PT_MODE_CHILD_LABEL))
            CtlTextSetText(label, TextGet(PtCallsGet().modeFlag() ? PT_TEXT_MODE_ON : PT_TEXT_MODE_OFF));
        for (uint32_t code : {PT_MODE_CHILD_ON, PT_MODE_CHILD_OFF})
            if (const uint32_t button = FrameGetChild(frameId, code)) FrameContentInvalidate(button);
        // The label's text may have a new width, which changes the panel's own size as well as the
        // positions inside it.
        FrameInvalidateSize(frameId);
        FrameInvalidateLayout(frameId);
    }
};

// ---- Ready button

constexpr unsigned PT_READY_IMAGE_SET = 19, PT_READY_IMAGE_CLEAR = 20;

// The ready button's art, asked for by the toggle icon above it: the body (kinds 1 and 2: image 2 or 1,
// image 0 when disabled) and the face (kinds 4 and 5: icon value 0 the local player's ready mark, 1 and 2
// the menu's set and clear items).
int32_t PtReadyDrawProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    if (hdr->msgId != FRAME_MSG_DRAW_LAYER) return FrameCallBaseProc(hdr, msg, result);
    const FrameMsgDrawLayer* draw = (const FrameMsgDrawLayer*)msg;
    // Without the shared list there is nothing to draw. PtReadyButton holds the list while it
    // lives.
    if (!draw || !s_pt_buttonImages) return 0;
    unsigned index = 0;
    switch (draw->kind) {
    case 1:
    case 2: index = FrameIsEnabled(hdr->frameId) ? (draw->kind == 1 ? 2 : 1) : 0; break;
    case 4:
    case 5: {
        const PtCalls& calls = PtCallsGet();
        const bool ready = draw->value ? draw->value == 1 : calls.playerReady(calls.playerId());
        index = ready ? PT_READY_IMAGE_SET : PT_READY_IMAGE_CLEAR;
        break;
    }
    default: return 0;
    }
    FrameContentAddImage(hdr->frameId, draw->rect, s_pt_buttonImages, index, draw->layer, draw->outModel);
    return 0;
}

// The toggle icon with the ready button's art below it.
int32_t PtReadyIconProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    // The toggle icon handles the message first, so for class creation the two fields set below
    // have the last word over whatever it put there.
    const int32_t answer = UiCtlToggleIconProc(hdr, msg, result);
    if (hdr->msgId == FRAME_MSG_CLASS_CREATE)
        if (FrameClassCreate* create = (FrameClassCreate*)msg) {
            create->baseProc = PtReadyDrawProc;
            create->baseFlags = 0;
        }
    return answer;
}

// The ready button is a stack of procs: this class on PtReadyIconProc, which sits on
// PtReadyDrawProc. It holds the image list for the drawing proc and keeps tooltip and image in
// step with the local player's ready mark.
class PtReadyButton : public UiCtlHandler {
public:
    static void ClassCreate(FrameClassCreate* record) { record->baseProc = PtReadyIconProc; }
    void OnCreate(uintptr_t) override {
        PtAcquire(&s_pt_buttonImages, &s_pt_buttonUsers, PT_ART_BUTTONS, {256, 64}, 21);
        FrameSubscribeMsg(frameId, UI_MSG_PARTY_PLAYER_OPTION);
        Redraw();
    }
    void OnDestroy() override { PtRelease(&s_pt_buttonImages, &s_pt_buttonUsers); }
    bool AnswerMsg(const FrameMsgHdr* hdr, uintptr_t msg, void*, int32_t* answer) {
        if (hdr->msgId != UI_MSG_PARTY_PLAYER_OPTION) return false;
        *answer = 0;
        const PartyUiEntry* record = (const PartyUiEntry*)msg;
        const PartyPlayer* player = record ? (const PartyPlayer*)record->entry : nullptr;
        // Option changes arrive for other players and parties too; only the local player's entry
        // in party 0 matters here.
        if (player && record->party == 0 && player->playerId == PtCallsGet().playerId()) Redraw();
        return true;
    }

private:
    // Only the tooltip is set directly. The image is chosen while drawing, when PtReadyDrawProc
    // asks for the ready mark again, so invalidating the content is enough.
    void Redraw() {
        const PtCalls& calls = PtCallsGet();
        const bool ready = calls.playerReady(calls.playerId());
        PtSetTip(frameId, ready ? PT_TEXT_READY : PT_TEXT_NOT_READY);
        FrameContentInvalidate(frameId);
    }
};

} // namespace

int32_t PtButtonsProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return UiCtlInstance<PtButton>::Proc(hdr, msg, result);
}

// The base proc measures first and then only the height is replaced, so the width stays as
// measured. Frames without the compact style are left alone.
int32_t PtButtonsHostProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    const int32_t answer = FrameCallBaseProc(hdr, msg, result);
    if (hdr->msgId == FRAME_MSG_MEASURE && msg && FrameTestStyles(hdr->frameId, PT_BUTTONS_STYLE_COMPACT))
        if (MathVec2* size = ((const FrameMsgMeasure*)msg)->result) size->y = PtButtonsGetHeight();
    return answer;
}

float PtButtonsGetHeight() {
    return PT_BUTTONS_COMPACT_HEIGHT;
}

// Answers PT_TEXT_NONE for an invalid frame, the same value a button without a tooltip gives.
uint32_t PtButtonsGetTooltip(uint32_t frameId) {
    uint32_t tip = PT_TEXT_NONE;
    if (FrameIsValid(frameId)) FrameSendMsg(frameId, PT_BUTTONS_MSG_GET_TOOLTIP, 0, &tip);
    return tip;
}

int32_t PtInviteProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return UiCtlInstance<PtInvite>::Proc(hdr, msg, result);
}
int32_t PtInviteButtonProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return UiCtlInstance<PtInviteButton>::Proc(hdr, msg, result);
}

// PtInvite reads the words by position: the state first, then whether to empty the edit. The clear
// flag takes effect only when the state really changes.
void PtInviteSetEnabled(uint32_t frameId, bool enabled, bool clear) {
    const uint32_t words[2] = {enabled ? 1u : 0u, clear ? 1u : 0u};
    FrameSendMsg(frameId, PT_INVITE_MSG_SET_ENABLED, (uintptr_t)words, nullptr);
}

// Pass kind 1 with an agent id or kind 2 with a player id; any other kind removes the target.
void PtInviteSetTarget(uint32_t frameId, uint32_t kind, uint32_t id) {
    const uint32_t words[2] = {kind, id};
    FrameSendMsg(frameId, PT_INVITE_MSG_SET_TARGET, (uintptr_t)words, nullptr);
}

// Yields 0 when the receiver writes no result. The mode panel and its buttons are such receivers:
// they take this message as a request to refresh.
uint32_t CtlSendMsg85Get(uint32_t frameId) {
    uint32_t value = 0;
    FrameSendMsg(frameId, FRAME_MSG_EX, 0, &value);
    return value;
}

// The pointer belongs to the panel and lasts only until its next refresh. An invalid frame gives
// an empty string, not null.
const wchar* PtInviteGetHint(uint32_t frameId) {
    const wchar* hint = u"";
    if (FrameIsValid(frameId)) FrameSendMsg(frameId, PT_INVITE_MSG_GET_HINT, 0, &hint);
    return hint;
}

int32_t PtJoinProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return UiCtlInstance<PtJoin>::Proc(hdr, msg, result);
}
int32_t PtModePanelProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return UiCtlInstance<PtModePanel>::Proc(hdr, msg, result);
}
int32_t PtModeButtonProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return UiCtlInstance<PtModeButton>::Proc(hdr, msg, result);
}

// An invalid frame gives 0, which is also the state of a button that can be chosen.
uint32_t PtModeButtonState(uint32_t frameId) {
    uint32_t state = 0;
    if (FrameIsValid(frameId)) FrameSendMsg(frameId, PT_MODE_MSG_GET_STATE, 0, &state);
    return state;
}

// Gives the same index as PtModeButton::Image, but works from the child code. The two agree
// because PtModePanel creates the PT_MODE_CHILD_ON button with parameter 1 and the other with 0.
unsigned PtModeButtonImage(uint32_t frameId) {
    return PtModeButtonState(frameId) + (FrameGetChildCode(frameId) == PT_MODE_CHILD_ON ? 3 : 0);
}

int32_t PtReadyButtonProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return UiCtlInstance<PtReadyButton>::Proc(hdr, msg, result);
}
