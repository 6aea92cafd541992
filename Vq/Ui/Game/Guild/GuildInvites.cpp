// GuildInvites.cpp: the incoming invitations' frames: the invitations page, the invitation lists with their
// accept and decline buttons (the rules and pending answers of CGuildInvitationList), and the rows.
#include "Vq/Ui/Game/Guild/GuildInvites.h"

#include "Base/Os/Win32/OsTime.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Time.h"
#include "Engine/Controls/CtlBtn.h"
#include "Engine/Controls/CtlEdit.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Text/Text.h"
#include "Vq/Const/ConstTime.h"
#include "Vq/Ui/Controls/UiCtlFamily.h"
#include "Vq/Ui/Game/GmGold.h"
#include "Vq/Ui/Game/Guild/GuildInvitation.h"
#include "Vq/Ui/Game/Guild/GuildLocal.h"
#include "Vq/Ui/UiCtlHandler.h"
#include "Vq/UiMsg/UiMsg.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace {

// Runs the frames that show incoming guild invitations and the edit that sends one. The page
// creates one or two list frames. Each list keeps its state in a CGuildInvitationList and, after a
// press or a guild message, calls Show, which brings row frames, selection marks and buttons into
// line with that state. A row's press climbs through the rows' list to the list frame, which
// selects the slot; a double click also presses accept. The invite edit stands apart: its button
// leads to a short-of-gold box, a confirmation or the sending. The procs at the end bind each
// class to its frames.
constexpr uint32_t GIE_STYLE_CHILD = 0x300, GIE_STYLE_EDIT = 0x92E000;
// Press and Send have name buffers of this size and pass the kind's editMax as the capacity, so no
// kind may have an editMax above it.
constexpr unsigned GUILD_INVITE_EDIT_CHARS = 32; // the largest kind's edit maximum

constexpr uint32_t GI_STYLE_CHILD = 0x300, GI_STYLE_HEADER = 0xA0000, GI_STYLE_ROW_TEXT = 0x80300;
constexpr int32_t GI_FONT_TITLE = 8, GI_FONT_SMALL = 2, GI_FONT_GUILD = 16;
constexpr uint32_t GI_TEXT_CREATE_TITLE = 526, GI_TEXT_CREATE = 527, GI_TEXT_GUILD = 510, GI_TEXT_INVITER = 522;
// Indexed by list type: 517 for alliance, 530 for guest, 27727 for member. OnCreate rejects types
// from 3 up before it reads this.
constexpr uint32_t GI_HEADER_TEXTS[3] = {517, 530, 27727};
constexpr uint32_t GI_CAPTION_ACCEPT_GUEST = 518, GI_CAPTION_ACCEPT = 528, GI_CAPTION_DECLINE = 529;
constexpr uint32_t GI_LIST_TYPES = 3;
// A row is 54 high, three text lines of 18, which the row's OnLayout divides again by 3.
constexpr float GI_LINE = 20, GI_ROW = 3 * 18, GI_BUTTON_WIDTH = 100;

// Frame positions count upwards from the parent's bottom edge, while the layouts here think
// downwards from the top. With a parent 100 high, top 20 and height 18, the frame's y is 100 - 20
// - 18 = 62.
void GiPlaceFromTop(uint32_t frame, float x, float top, float width, float height, float parentHeight) {
    FrameSetRect(frame, {x, parentHeight - top - height}, {width, height});
}

// ---- The row

class GuildInvitationRowFrame : public UiCtlHandler {
public:
    void OnCreate(uintptr_t record) override {
        // The create parameter is the invitation's slot, the same number the list uses as the
        // row's child code. Without a record the slot is 0.
        m_slot = record ? (uint32_t) * (const uintptr_t*)record : 0;
        // The module may hold no invitation for the slot. The guild and inviter frames are then
        // still made but stay without text, and no time line or timer is set up.
        const GuildInviteEntry* invite = GuildCallsGet().invite(m_slot);
        if (const uint32_t guild =
                FrameCreate(frameId, GI_STYLE_ROW_TEXT, GUILD_INVITE_ROW_CHILD_GUILD, CtlTextProc, 0, u"TxtGuild")) {
            FrameSetTextStyle(guild, GI_FONT_GUILD);
            CtlTextSetColor(guild, GUILD_UI_COLOUR_TEXT);
            if (invite)
                CtlTextSetText(guild, TextFormat(GI_TEXT_GUILD, TEXT_PARAM_STR1, invite->guildName,
                                                 TEXT_PARAM_STR1 + 1, invite->tag));
        }
        if (const uint32_t inviter =
                FrameCreate(frameId, GI_STYLE_ROW_TEXT, GUILD_INVITE_ROW_CHILD_INVITER, CtlTextProc, 0, u"TxtInviter")) {
            FrameSetTextStyle(inviter, GI_FONT_SMALL);
            // Why the second string for the date: the name is the first, and a text shows only the first of two
            // parameters of one place.
            if (invite)
                CtlTextSetText(inviter, TextFormat(GI_TEXT_INVITER, TEXT_PARAM_STR1, invite->name, TEXT_PARAM_SEGMENT1 + 1,
                                                   ConstTimeFormatDate(OsTimeFromPacked(invite->valueA))));
        }
        // Only guest invitations run out by the clock here, so only they get a time line and a
        // timer. The age at receipt and the receipt tick are kept in the row, and later updates
        // need no lookup of the invitation.
        if (invite && invite->kind == GUILD_INVITE_GUEST) {
            m_elapsed = invite->valueB, m_receipt = invite->receiveTime;
            if (const uint32_t time =
                    FrameCreate(frameId, GI_STYLE_ROW_TEXT, GUILD_INVITE_ROW_CHILD_TIME, CtlTextProc, 0, u"TxtTime"))
                FrameSetTextStyle(time, GI_FONT_SMALL);
            // Shown once at creation, since the first timer tick comes only after 30 seconds.
            ShowTime();
            FrameSetTimer(frameId, GUILD_INVITE_ROW_TIMER, GUILD_INVITE_ROW_TIMER_SECONDS);
        }
        FrameApplyForm(frameId, u"GuildInvitation");
    }
    void OnMouseDown(uintptr_t record) override {
        const FrameMsgMouse& mouse = *(const FrameMsgMouse*)record;
        if (mouse.button != 0) return;
        // The notice carries the slot, so the receiver needs no frame lookup: 9 for a double
        // click, 8 for a single press. Other mouse buttons were dropped above.
        FrameNotify(frameId, (mouse.flags & FRAME_MOUSE_DOUBLE_CLICK) ? 9 : 8, m_slot, 0);
    }
    void OnTimer(uintptr_t record) override {
        if (((const FrameMsgTimer*)record)->code != GUILD_INVITE_ROW_TIMER) return;
        ShowTime();
        // The timer is set anew after each tick; without this line the time left would be
        // refreshed once and then stand still.
        FrameSetTimer(frameId, GUILD_INVITE_ROW_TIMER, GUILD_INVITE_ROW_TIMER_SECONDS);
    }
    void OnLayout(uintptr_t record) override {
        const FrameMsgLayout& layout = *(const FrameMsgLayout*)record;
        const float line = layout.height / 3;
        // The child codes 0, 1 and 2 are also the line order: guild, inviter, time. A row 54 high
        // gives lines at y 36, 18 and 0. A row without a time frame leaves its lowest line blank.
        for (uint32_t code = 0; code < 3; ++code)
            if (const uint32_t child = FrameGetChild(frameId, code))
                GiPlaceFromTop(child, 0, line * (float)code, layout.width, line, layout.height);
    }
    bool AnswerMsg(const FrameMsgHdr* hdr, uintptr_t msg, void*, int32_t* answer) {
        *answer = 0;
        // For this message msg is the plain value 0 or 1, not a pointer. Only the guild line
        // changes its colour; other messages are left unanswered.
        if (hdr->msgId != GUILD_INVITE_ROW_MSG_SELECTED) return false;
        if (const uint32_t guild = FrameGetChild(frameId, GUILD_INVITE_ROW_CHILD_GUILD))
            CtlTextSetColor(guild, msg ? GUILD_UI_COLOUR_SELECTED : GUILD_UI_COLOUR_TEXT);
        return true;
    }

private:
    void ShowTime() {
        const uint32_t time = FrameGetChild(frameId, GUILD_INVITE_ROW_CHILD_TIME);
        // Rows of other kinds have no time frame, and there is nothing to show for them.
        if (!time) return;
        // Worked out afresh from the receipt values each time, so late ticks add up to no error.
        // Received 30 minutes old and 10 minutes ago gives 480 - 40 = 440 minutes, which is at
        // least 60 and so shown in hours with text 519.
        const GuildTimeLeft left =
            GuildInvitationTimeLeft(GuildInvitationMinutesLeft(m_elapsed, m_receipt, TimeGetMs()));
        CtlTextSetText(time, TextFormat(left.text, TEXT_PARAM_NUM1, left.count));
    }

    uint32_t m_slot = 0, m_elapsed = 0, m_receipt = 0;
};

// ---- The list

// The rows' list: a row's press goes up to its invitation list.
int32_t GuildInvitationRowsProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    // Rows are children of this frame, not of the invitation list, so their notices arrive here
    // first. They are sent on under this frame's own id, and the list sees them as coming from
    // GUILD_INVITE_LIST_CHILD_ROWS with the slot in wparam.
    if (hdr->msgId == FRAME_MSG_NOTIFY && msg) {
        const FrameNotifyRecord& notify = *(const FrameNotifyRecord*)msg;
        if (notify.notifyId == 8 || notify.notifyId == 9) return FrameNotify(hdr->frameId, notify.notifyId, notify.wparam, 0);
    }
    return FrameCallBaseProc(hdr, msg, result);
}


// The view on one CGuildInvitationList: it turns input and guild messages into calls on the list
// and then redraws through Show. m_list stays null for an unknown type, so each entry point has to
// check it before use.
class GuildInvitationListFrame : public UiCtlHandler {
public:
    void OnCreate(uintptr_t record) override {
        // A missing record is turned into 3, the first invalid type, and takes the same error path
        // as an unknown one.
        const uint32_t type = record ? (uint32_t) * (const uintptr_t*)record : GI_LIST_TYPES;
        // Why: the list type comes from the windows' own code; an unknown one makes an empty list, not a crash.
        if (type >= GI_LIST_TYPES) {
            LogMsg(LOG_ERROR, "GuildInvitationList: list type %u unknown; the list stays empty", type);
            return;
        }
        m_list = std::make_unique<CGuildInvitationList>(type);
        if (const uint32_t header =
                FrameCreate(frameId, GI_STYLE_HEADER, GUILD_INVITE_LIST_CHILD_HEADER, CtlTextProc, 0, u"TxtHeader"))
            CtlTextSetText(header, TextGet(GI_HEADER_TEXTS[type]));
        MakeButton(GUILD_INVITE_LIST_CHILD_ACCEPT, type == GUILD_INVITE_GUEST ? GI_CAPTION_ACCEPT_GUEST : GI_CAPTION_ACCEPT,
                   u"BtnAccept");
        MakeButton(GUILD_INVITE_LIST_CHILD_DECLINE, GI_CAPTION_DECLINE, u"BtnDecline");
        // The rows' frame has to exist before Show below, which creates the row frames inside it.
        FrameCreate(frameId, GI_STYLE_CHILD, GUILD_INVITE_LIST_CHILD_ROWS, GuildInvitationRowsProc, 0, u"ListInvites");
        // Loads the invitations already held; later ones come through the messages subscribed to
        // next.
        m_list->Fill();
        for (uint32_t msgId : {UI_MSG_GUILD_RANK, UI_MSG_GUILD_INVITE_ADDED, UI_MSG_GUILD_INVITE_REMOVED,
                               UI_MSG_GUILD_RESULT})
            FrameSubscribeMsg(frameId, msgId);
        Show();
    }
    void OnNotify(uintptr_t record) override {
        if (!m_list) return;
        const FrameNotifyRecord& notify = *(const FrameNotifyRecord*)record;
        // Rows and buttons use different notice numbers, so the child is checked first: 8 and 9
        // count only from the rows, 7 only from the two buttons.
        if (notify.childCode == GUILD_INVITE_LIST_CHILD_ROWS) {
            // A row's press (8) or double click (9), passed on by the rows' list.
            if (notify.notifyId == 8 || notify.notifyId == 9) OnRowPress((uint32_t)notify.wparam, notify.notifyId == 9);
            return;
        }
        if (notify.notifyId != 7) return;
        if (notify.childCode == GUILD_INVITE_LIST_CHILD_ACCEPT) Accept();
        if (notify.childCode == GUILD_INVITE_LIST_CHILD_DECLINE) {
            // Show follows whether or not a decline was started, because a started one leaves the
            // row pending and that changes the buttons.
            m_list->Decline();
            Show();
        }
    }
    void OnLayout(uintptr_t record) override {
        const FrameMsgLayout& layout = *(const FrameMsgLayout*)record;
        const float w = layout.width, h = layout.height;
        if (const uint32_t header = FrameGetChild(frameId, GUILD_INVITE_LIST_CHILD_HEADER))
            GiPlaceFromTop(header, 0, 0, w, GI_LINE, h);
        // The buttons stand side by side on the bottom line, flush right. At width 300 accept is
        // at x 100 and decline at 200. A negative x is placed at 0.
        float x = w - 2 * GI_BUTTON_WIDTH;
        for (uint32_t code : {GUILD_INVITE_LIST_CHILD_ACCEPT, GUILD_INVITE_LIST_CHILD_DECLINE}) {
            if (const uint32_t button = FrameGetChild(frameId, code))
                FrameSetRect(button, {x > 0 ? x : 0, 0}, {GI_BUTTON_WIDTH, GI_LINE});
            x += GI_BUTTON_WIDTH;
        }
        const uint32_t rows = FrameGetChild(frameId, GUILD_INVITE_LIST_CHILD_ROWS);
        if (!rows || !m_list) return;
        // What is left between the header line at the top and the button line at the bottom: a
        // height of 200 leaves 160, from y 20 to 180. It never goes below 0.
        const float height = h > 2 * GI_LINE ? h - 2 * GI_LINE : 0;
        FrameSetRect(rows, {0, GI_LINE}, {w, height});
        float top = 0;
        for (const GuildInvitationRow& row : m_list->Rows())
            if (const uint32_t frame = FrameGetChild(rows, row.slot)) {
                // Positions are relative to the rows' frame, hence its height and not the list's.
                // top advances only for rows that have a frame, so a row whose creation failed
                // leaves no gap.
                GiPlaceFromTop(frame, 0, top, w, GI_ROW, height);
                top += GI_ROW;
            }
    }
    // The header's and the buttons' lines and a row per invitation.
    void OnMeasure(uintptr_t record) override {
        const FrameMsgMeasure& measure = *(const FrameMsgMeasure*)record;
        // Two invitations give 40 + 2 * 54 = 148; an empty list still takes 40. The page relies on
        // this height to stack its lists.
        const float rows = m_list ? GI_ROW * (float)m_list->Rows().size() : 0;
        *measure.result = {measure.width, 2 * GI_LINE + rows};
    }
    bool AnswerMsg(const FrameMsgHdr* hdr, uintptr_t msg, void*, int32_t* answer) {
        *answer = 0;
        if (!m_list) return false;
        switch (hdr->msgId) {
        // The own rank is an input of the button rules, so a change needs no list update, only the
        // Show below.
        case UI_MSG_GUILD_RANK:
            break;
        case UI_MSG_GUILD_INVITE_ADDED:
            // A message without a record is passed on as a null invitation, which OnAdded logs and
            // drops.
            m_list->OnAdded(msg ? ((const GuildUiInvite*)msg)->invite : nullptr);
            break;
        case UI_MSG_GUILD_INVITE_REMOVED:
            if (!msg) {
                LogMsg(LOG_ERROR, "GuildInvitationList: an invitation removal without its slot is dropped");
                return true;
            }
            m_list->OnRemoved(((const GuildUiWord*)msg)->value);
            break;
        case UI_MSG_GUILD_RESULT:
            // The two words are the transaction id and its result. A failure releases the row and
            // the accept waiting for that id, and Show then gives the buttons their new state.
            if (msg) m_list->OnOutcome(((const GuildUiWords2*)msg)->a, ((const GuildUiWords2*)msg)->b);
            break;
        default:
            return false;
        }
        Show();
        return true;
    }

private:
    void OnRowPress(uint32_t slot, bool doubleClick) {
        // A press for a slot the list no longer has is ignored, so the selection made here is an
        // existing row.
        if (!m_list || !m_list->Find(slot)) return;
        m_list->Select(slot);
        // Must come before Press: it sets the accept button for the newly selected row, and Press
        // looks at that state. In the other order a double click would be judged by the row
        // selected before.
        Show();
        if (doubleClick) Press(GUILD_INVITE_LIST_CHILD_ACCEPT);
    }
    void MakeButton(uint32_t code, uint32_t caption, const wchar* name) {
        if (const uint32_t button = FrameCreate(frameId, GI_STYLE_CHILD, code, CtlBtnProc, 0, name))
            FrameSendMsg(button, CTL_BTN_MSG_SET_TEXT, (uintptr_t)TextGet(caption), nullptr);
    }
    void Press(uint32_t code) {
        // A double click goes through the button rather than straight to Accept, so it does
        // nothing where the button is hidden or disabled.
        if (const uint32_t button = FrameGetChild(frameId, code))
            if (FrameIsShown(button) && FrameIsEnabled(button)) FrameSendMsg(button, CTL_BTN_MSG_CLICK, 0, nullptr);
    }
    void Accept() {
        const uint8_t* guid = nullptr;
        // Only a guest invitation gives GUILD_ACCEPT_TRAVEL, and the visit is left to whoever
        // receives the broadcast. For the other lists the transaction has already been started
        // inside Accept.
        if (m_list->Accept(&guid) == GUILD_ACCEPT_TRAVEL && guid) {
            uint8_t id[16];
            // The 16 bytes are copied first, so the id stays unchanged during the broadcast
            // whatever the receivers do to the invitation it came from.
            MemCopy(id, guid, sizeof(id));
            FrameBroadcastMsg(GUILD_UI_MSG_TRAVEL_GUILD, (uintptr_t)id, nullptr);
        }
        Show();
    }
    // Rows follow the list (code = slot); the selected row is marked; the buttons by the rules.
    void Show() {
        // Callers have checked m_list. Frames are compared with the list by slot: with frames 3
        // and 5 and rows 5 and 8, frame 3 is destroyed, 5 is kept and 8 is created.
        const uint32_t rows = FrameGetChild(frameId, GUILD_INVITE_LIST_CHILD_ROWS);
        if (rows) {
            for (auto it = m_shown.begin(); it != m_shown.end();) {
                if (m_list->Find(*it)) {
                    ++it;
                    continue;
                }
                if (const uint32_t frame = FrameGetChild(rows, *it)) FrameDestroy(frame);
                // erase returns the next element, so the iterator is advanced only in the branch
                // that keeps the slot.
                it = m_shown.erase(it);
            }
            for (const GuildInvitationRow& row : m_list->Rows()) {
                uint32_t frame = FrameGetChild(rows, row.slot);
                if (!frame) {
                    // The slot is given twice: as the child code, by which layout and removal find
                    // the frame, and as the create parameter, from which the row loads its
                    // invitation.
                    frame = FrameCreate(rows, GI_STYLE_CHILD, row.slot, GuildInvitationRowProc, row.slot, nullptr);
                    // A failed frame is not entered in m_shown, and the next Show tries to create
                    // it again.
                    if (!frame) continue;
                    m_shown.push_back(row.slot);
                }
                // Sent to every row, not just the selected one, so that the row selected before
                // loses its mark.
                FrameSendMsg(frame, GUILD_INVITE_ROW_MSG_SELECTED, row.slot == m_list->Selected() ? 1 : 0, nullptr);
            }
        }
        const GuildInviteButtons buttons = m_list->Buttons();
        const struct {
            uint32_t code;
            bool exists, enabled;
        } states[] = {{GUILD_INVITE_LIST_CHILD_ACCEPT, buttons.acceptExists, buttons.acceptEnabled},
                      {GUILD_INVITE_LIST_CHILD_DECLINE, buttons.declineExists, buttons.declineEnabled}};
        for (const auto& state : states)
            if (const uint32_t button = FrameGetChild(frameId, state.code)) {
                FrameShow(button, state.exists ? 1 : 0);
                FrameEnable(button, state.enabled ? 1 : 0);
            }
        // A null form keeps the one applied last.
        if (buttons.form) FrameApplyForm(frameId, buttons.form);
        // Both are needed: rows may have come or gone, which moves the others, and each row
        // changes the measured height by 54.
        FrameInvalidateLayout(frameId);
        FrameInvalidateSize(frameId);
    }

    std::unique_ptr<CGuildInvitationList> m_list;
    // Slots whose row frames Show has created and not yet destroyed. It is how frames are found
    // whose invitation has already left m_list.
    std::vector<uint32_t> m_shown;
};

// ---- The page

class GuildInvitesPageFrame : public UiCtlHandler {
public:
    void OnCreate(uintptr_t) override {
        // Guild index 0 means the player has no guild. It is read once, at creation, and decides
        // which children and which form the page gets.
        const bool guilded = GuildCallsGet().ownGuildIndex() != 0;
        if (!guilded) {
            if (const uint32_t title = FrameCreate(frameId, GI_STYLE_CHILD, GUILD_INVITES_CHILD_CREATE_TITLE,
                                                   CtlTextProc, 0, u"TxtCreateTitle")) {
                FrameSetTextStyle(title, GI_FONT_TITLE);
                CtlTextSetColor(title, GUILD_UI_COLOUR_SELECTED);
                CtlTextSetText(title, TextGet(GI_TEXT_CREATE_TITLE));
            }
            if (const uint32_t text =
                    FrameCreate(frameId, GI_STYLE_CHILD, GUILD_INVITES_CHILD_CREATE, CtlTextProc, 0, u"TxtCreate"))
                CtlTextSetText(text, TextGet(GI_TEXT_CREATE));
            FrameCreate(frameId, GI_STYLE_CHILD, GUILD_INVITES_CHILD_MEMBER, GuildInvitationListProc,
                        GUILD_INVITE_MEMBER, u"InviteMember");
        }
        // Made with or without a guild, as guest invitations are open to both.
        FrameCreate(frameId, GI_STYLE_CHILD, GUILD_INVITES_CHILD_GUEST, GuildInvitationListProc, GUILD_INVITE_GUEST,
                    u"InviteGuest");
        FrameApplyForm(frameId, guilded ? u"GuildInviteIncoming-Guilded" : u"GuildInviteIncoming-Unguilded");
    }
    void OnLayout(uintptr_t record) override {
        const FrameMsgLayout& layout = *(const FrameMsgLayout*)record;
        const float w = layout.width, h = layout.height;
        float top = 0;
        for (uint32_t code : {GUILD_INVITES_CHILD_CREATE_TITLE, GUILD_INVITES_CHILD_CREATE})
            if (const uint32_t text = FrameGetChild(frameId, code)) {
                GiPlaceFromTop(text, 0, top, w, GI_LINE, h);
                // top grows only for titles that exist, so a guilded player's page starts its
                // lists at the very top.
                top += GI_LINE;
            }
        // The member invitations at their height, the guest invitations below them taking the rest.
        const float rest = h > top ? h - top : 0;
        const uint32_t member = FrameGetChild(frameId, GUILD_INVITES_CHILD_MEMBER);
        // Capped at rest, which keeps the guest list's height from going negative. With height
        // 300, two titles and two member invitations: rest is 260, the member list takes 148 from
        // y 112, and the guest list the 112 below.
        const float memberHeight = member ? std::min(ListHeight(member, w), rest) : 0;
        if (member) GiPlaceFromTop(member, 0, top, w, memberHeight, h);
        if (const uint32_t guest = FrameGetChild(frameId, GUILD_INVITES_CHILD_GUEST))
            FrameSetRect(guest, {0, 0}, {w, rest - memberHeight});
    }
    // Why: the page is a scrolling view's content, which the view sizes by this measure.
    void OnMeasure(uintptr_t record) override {
        const FrameMsgMeasure& measure = *(const FrameMsgMeasure*)record;
        float height = 0;
        for (uint32_t code : {GUILD_INVITES_CHILD_CREATE_TITLE, GUILD_INVITES_CHILD_CREATE})
            if (FrameGetChild(frameId, code)) height += GI_LINE;
        // Adds the full heights, without the cap of OnLayout. Two titles, two member and one guest
        // invitation give 40 + 148 + 94 = 282.
        for (uint32_t code : {GUILD_INVITES_CHILD_MEMBER, GUILD_INVITES_CHILD_GUEST})
            if (const uint32_t list = FrameGetChild(frameId, code)) height += ListHeight(list, measure.width);
        *measure.result = {measure.width, height};
    }

private:
    static float ListHeight(uint32_t list, float width) {
        MathVec2 size = {0, 0};
        // The list's OnMeasure uses only the width, so 0 can stand for the height.
        FrameMeasure(&size, list, {width, 0});
        return size.y;
    }
};

// ---- The invite edit: a name typed, then the invite button: short of gold a box, else a confirmation when
// the kind has a cost and a confirmation text, and the invitation sent.

class GuildInviteEdit : public UiCtlHandler {
public:
    void OnCreate(uintptr_t record) override {
        m_def = GuildInviteDefGet((uint32_t) * (const uintptr_t*)record);
        // An unknown kind gets no children, and OnNotify ignores everything while m_def is null.
        if (!m_def) return;
        if (const uint32_t button =
                FrameCreate(frameId, GIE_STYLE_CHILD, GUILD_INVITE_EDIT_CHILD_BUTTON, CtlBtnProc, 0, u"BtnInvite"))
            FrameEnable(button, 0);
        if (const uint32_t edit =
                FrameCreate(frameId, GIE_STYLE_EDIT, GUILD_INVITE_EDIT_CHILD_EDIT, UiCtlGameEditProc, 0, u"EditInvite"))
            CtlEditSetMaxChars(edit, m_def->editMax - 1);
        if (m_def->goldCost)
            if (const uint32_t gold = FrameCreate(frameId, GIE_STYLE_CHILD | GM_GOLD_STYLE_NO_DRAG,
                                                  GUILD_INVITE_EDIT_CHILD_GOLD, GmGoldProc, 0, u"Gold"))
                FrameSendMsg(gold, GM_GOLD_MSG_SET_AMOUNT, m_def->goldCost, nullptr);
        FrameApplyForm(frameId, m_def->goldCost ? u"GuildInviteEdit" : u"GuildInviteEdit-NoGold");
        FrameSetMouseMask(frameId, 0, 0xFFFFFFFF);
    }
    // One line: as high as the tallest of the name's edit, the button and the gold at their text's height.
    void OnMeasure(uintptr_t record) override {
        const FrameMsgMeasure& measure = *(const FrameMsgMeasure*)record;
        float height = 0;
        for (uint32_t code : {GUILD_INVITE_EDIT_CHILD_EDIT, GUILD_INVITE_EDIT_CHILD_BUTTON, GUILD_INVITE_EDIT_CHILD_GOLD})
            if (const uint32_t child = FrameGetChild(frameId, code)) {
                MathVec2 size = {0, 0};
                FrameGetPreferredSize(&size, child);
                height = std::max(height, size.y);
            }
        *measure.result = {measure.width, height};
    }
    void OnNotify(uintptr_t record) override {
        if (!m_def) return;
        const FrameNotifyRecord& notify = *(const FrameNotifyRecord*)record;
        switch (notify.childCode) {
        case GUILD_INVITE_EDIT_CHILD_EDIT:
            if (notify.notifyId == CTL_EDIT_NOTIFY_CHANGED) {
                // Follows every change of the text, so clearing the name by hand disables the
                // button again.
                if (const uint32_t button = FrameGetChild(frameId, GUILD_INVITE_EDIT_CHILD_BUTTON))
                    FrameEnable(button, CtlEditGetTextLength(notify.childId) ? 1 : 0);
            } else if (notify.notifyId == CTL_EDIT_NOTIFY_ENTER) {
                const uint32_t button = FrameGetChild(frameId, GUILD_INVITE_EDIT_CHILD_BUTTON);
                // Enter acts like the button and obeys the same state, so an empty name cannot be
                // submitted this way.
                if (button && FrameIsEnabled(button)) Press();
            }
            return;
        case GUILD_INVITE_EDIT_CHILD_BUTTON:
            if (notify.notifyId == 7) Press();
            return;
        case GUILD_INVITE_EDIT_CHILD_CONFIRM:
            // The confirmation's answer: 7 sends; the box's other notices are no answers.
            if (notify.notifyId == 7 && m_confirming) {
                m_confirming = false;
                Send();
            } else if (notify.notifyId == 8) {
                m_confirming = false;
            }
            return;
        default:
            return;
        }
    }

private:
    void Press() {
        // A box left from an earlier press is removed first, so its child code is free for the new
        // one and at most one question is open.
        for (uint32_t code : {GUILD_INVITE_EDIT_CHILD_BOX, GUILD_INVITE_EDIT_CHILD_CONFIRM})
            if (const uint32_t old = FrameGetChild(frameId, code)) FrameDestroy(old);
        m_confirming = false;
        const GuildCalls& calls = GuildCallsGet();
        wchar name[GUILD_INVITE_EDIT_CHARS] = {};
        if (const uint32_t edit = FrameGetChild(frameId, GUILD_INVITE_EDIT_CHILD_EDIT))
            CtlEditGetText(edit, m_def->editMax, name);
        const uint32_t gold = calls.gold();
        const GuildInvitePress press = GuildInviteEditPress(*m_def, gold);
        // No box is needed in this case; the other two results both need the text made below.
        if (press == GUILD_INVITE_SEND) return Send();
        // The text is scratch memory and is handed to the box at once, not kept.
        const wchar* text = GuildInviteEditText(*m_def, press, gold, name);
        if (press == GUILD_INVITE_SHORT) {
            calls.messageBox(frameId, GUILD_INVITE_EDIT_CHILD_BOX, text);
            return;
        }
        // Set before the box is opened, so that an answer is accepted from the first moment.
        m_confirming = true;
        calls.confirmBox(frameId, GUILD_INVITE_EDIT_CHILD_CONFIRM, text);
    }
    // Reached directly from Press or after a confirmation. It takes the name from the edit, and
    // without an edit does nothing.
    void Send() {
        const uint32_t edit = FrameGetChild(frameId, GUILD_INVITE_EDIT_CHILD_EDIT);
        if (!edit) return;
        wchar name[GUILD_INVITE_EDIT_CHARS] = {};
        CtlEditGetText(edit, m_def->editMax, name);
        GuildInviteEditSend(*m_def, name);
        CtlEditSetText(edit, u"");
        // Disabled here directly, without relying on the edit to report the text set by code.
        if (const uint32_t button = FrameGetChild(frameId, GUILD_INVITE_EDIT_CHILD_BUTTON)) FrameEnable(button, 0);
    }

    // Set once in OnCreate and kept for the frame's life; null marks an unknown invite type.
    const GuildInviteDef* m_def = nullptr;
    bool m_confirming = false;
};

} // namespace

// The classes are local to this file, so these procs are how other code creates their frames. Each
// passes its messages to the handler object of the frame concerned.
int32_t GuildInvitesPageProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return UiCtlInstance<GuildInvitesPageFrame>::Proc(hdr, msg, result);
}
int32_t GuildInvitationListProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return UiCtlInstance<GuildInvitationListFrame>::Proc(hdr, msg, result);
}
// Show creates rows with this proc and gives the slot as create parameter.
int32_t GuildInvitationRowProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return UiCtlInstance<GuildInvitationRowFrame>::Proc(hdr, msg, result);
}

int32_t GuildInviteEditProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return UiCtlInstance<GuildInviteEdit>::Proc(hdr, msg, result);
}
