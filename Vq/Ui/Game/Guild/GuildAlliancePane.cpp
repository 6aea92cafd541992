// GuildAlliancePane.cpp: the alliance pane's frames over CGuildAlliancePane: the list of the alliance's
// guilds, the buttons by their rules, confirmations that start the alliance transactions, travel, and the
// incoming alliance invitations.
#include "Vq/Ui/Game/Guild/GuildAlliancePane.h"

#include "Base/Rtl/Log.h"
#include "Base/Rtl/Mem.h"
#include "Engine/Controls/CtlBtn.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Controls/CtlTextMl.h"
#include "Engine/Text/Text.h"
#include "Vq/Ui/Controls/UiCtlLink.h"
#include "Vq/Ui/Controls/UiCtlTabard.h"
#include "Vq/Ui/Game/Controls/GmCtlSelection.h"
#include "Vq/Ui/Game/Guild/GuildAlliance.h"
#include "Vq/Ui/Game/Guild/GuildContext.h"
#include "Vq/Ui/Game/Guild/GuildInvites.h"
#include "Vq/Ui/Game/Guild/GuildLocal.h"
#include "Vq/Ui/UiCtlHandler.h"
#include "Vq/UiMsg/UiMsg.h"

#include <algorithm>
#include <vector>

namespace {

// The styles differ by kind of child: GA_STYLE_CHILD serves the plain controls and containers,
// GA_STYLE_ROW_TEXT the two texts of a guild row.
constexpr uint32_t GA_STYLE_CHILD = 0x300, GA_STYLE_ROW_TEXT = 0x80300;
constexpr uint32_t GA_STYLE_TABARD = 0x100 | UI_CTL_TABARD_STYLE_REDUCED | UI_CTL_TABARD_STYLE_OVERLAY; // 0x6100
// The rank an alliance entry carries when its guild leads the alliance; an entry with it makes
// AnswerMsg set the pane's tabard again.
constexpr uint32_t GA_ALLIANCE_LEADER_STATE = 3;
constexpr uint32_t GA_TEXT_GUILD = 510, GA_TEXT_HEADER_COUNT = 33692, GA_TEXT_FACTION = 34456;
constexpr int32_t GA_FONT_FACTION = 2, GA_FONT_TITLE = 7;
constexpr float GA_FACTION_WIDTH = 120, GA_ROW_GAP = 4;
// Text ids indexed by the button's child code. Button codes run from 3 to 7, so the first three
// slots are fillers that keep code and index equal; a new button needs its caption at its own
// code.
constexpr uint32_t GA_CAPTIONS[GUILD_ALLIANCE_BTNS] = {0, 0, 0, 507, 565, 512, 509, 508};
constexpr float GA_LINE = 20, GA_BUTTON_WIDTH = 80;
constexpr int32_t GA_HELP_TEXT_SIZE = 16;

void GaPlaceFromTop(uint32_t frame, float x, float top, float width, float height, float parentHeight) {
    FrameSetRect(frame, {x, parentHeight - top - height}, {width, height});
}

// A row's press (8, the guild index) or double click (9) goes up through the category and the list.
int32_t GuildAllianceForwardProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    if (hdr->msgId == FRAME_MSG_NOTIFY && msg) {
        const FrameNotifyRecord& notify = *(const FrameNotifyRecord*)msg;
        // The notice is sent again under this frame's id, so the pane's OnNotify sees the list's
        // child code and not a row's. The guild index travels unchanged in wparam.
        if (notify.notifyId == 8 || notify.notifyId == 9)
            return FrameNotify(hdr->frameId, notify.notifyId, notify.wparam, 0);
    }
    return FrameCallBaseProc(hdr, msg, result);
}

// A category's frame (code = alliance state): its rows' selections are passed on; its header's turn
// collapses or expands the category, kept in the guild context's alliance bits, and the pane (the list's
// parent) lays its rows out again. The header's other notices (its name decoded) are not selections.
int32_t GuildAllianceCategoryProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    if (hdr->msgId == FRAME_MSG_NOTIFY && msg) {
        const FrameNotifyRecord& notify = *(const FrameNotifyRecord*)msg;
        if (notify.childCode == GUILD_ALLIANCE_CATEGORY_CHILD_HEADER) {
            if (notify.notifyId == 7 && GuildContextExists()) {
                // A header's notice 7 carries its new open state, so wparam 0 sets the category's
                // collapsed bit. The category's child code is its alliance state, which picks the
                // bit that CategoryHeight and LayoutList read back.
                GuildContextSetCollapsed(&GuildContextGet()->collapsedAlliance, FrameGetChildCode(hdr->frameId),
                                         notify.wparam == 0);
                // Two steps up from the category is the pane. It needs both calls: the layout
                // moves the categories below, and the size tells the scrolling view that the
                // content's height changed.
                FrameInvalidateLayout(FrameGetParent(FrameGetParent(hdr->frameId)));
                FrameInvalidateSize(FrameGetParent(FrameGetParent(hdr->frameId)));
            }
            return 0;
        }
        if (notify.notifyId == 8 || notify.notifyId == 9)
            return FrameNotify(hdr->frameId, notify.notifyId, notify.wparam, 0);
    }
    return FrameCallBaseProc(hdr, msg, result);
}

// A guild row's children: the selection behind, the tabard (1:2) at the left, the name and tag, the faction
// points at the right; one line.
void GaRowLayout(uint32_t row, const FrameMsgLayout& layout) {
    // Worked case: a row 400 by 20 gives a tabard 10 wide and left = 14. The 386 that remain
    // exceed 240, so the faction points take 120 at the right and the title 266. At width 200 only
    // 186 remain, so the faction width becomes 0 and the title gets all 186.
    const float w = layout.width, h = layout.height;
    if (const uint32_t selection = FrameGetChild(row, GUILD_ALLIANCE_ROW_CHILD_SELECTION))
        FrameSetRect(selection, {0, 0}, {w, h});
    const float tabardWidth = h / 2;
    if (const uint32_t tabard = FrameGetChild(row, GUILD_ALLIANCE_ROW_CHILD_TABARD))
        FrameSetRect(tabard, {0, 0}, {tabardWidth, h});
    const float left = tabardWidth + GA_ROW_GAP;
    const float faction = w - left > 2 * GA_FACTION_WIDTH ? GA_FACTION_WIDTH : 0;
    if (const uint32_t text = FrameGetChild(row, GUILD_ALLIANCE_ROW_CHILD_FACTION))
        FrameSetRect(text, {w - faction, 0}, {faction, h});
    if (const uint32_t title = FrameGetChild(row, GUILD_ALLIANCE_ROW_CHILD_TITLE))
        FrameSetRect(title, {left, 0}, {std::max(w - left - faction, 0.f), h});
}

int32_t GuildAllianceRowProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    if (hdr->msgId == FRAME_MSG_LAYOUT && msg) GaRowLayout(hdr->frameId, *(const FrameMsgLayout*)msg);
    // The mouse over the row lights its selection border (msg: nonzero while over it).
    if (hdr->msgId == FRAME_MSG_MOUSE_HOVER)
        if (const uint32_t selection = FrameGetChild(hdr->frameId, GUILD_ALLIANCE_ROW_CHILD_SELECTION))
            FrameSendMsg(selection, GM_CTL_SELECTION_MSG_HIGHLIGHT, msg ? 1 : 0, nullptr);
    // Only button 0 selects. The guild index is not stored in the row but recovered from its child
    // code, so MakeRow and this line must use the same base.
    if (hdr->msgId == FRAME_MSG_MOUSE_DOWN && msg && ((const FrameMsgMouse*)msg)->button == 0) {
        const uint32_t guildIndex = FrameGetChildCode(hdr->frameId) - GUILD_ALLIANCE_ROW_CODE_BASE;
        FrameNotify(hdr->frameId, (((const FrameMsgMouse*)msg)->flags & FRAME_MOUSE_DOUBLE_CLICK) ? 9 : 8, guildIndex,
                    0);
    }
    return FrameCallBaseProc(hdr, msg, result);
}

// Notices and guild messages first change m_pane; Show then brings the child frames into line with
// it and invalidates layout and size. Placing is left to OnLayout and measuring to OnMeasure,
// which share CategoryHeight and BodyLayout so that the measured height fits what is placed. A
// pressed button that needs consent waits in m_confirming until its box answers, and only an
// accepted answer reaches m_pane.Confirm.
class GuildAlliancePaneFrame : public UiCtlHandler {
public:
    void OnCreate(uintptr_t) override {
        const GuildCalls& calls = GuildCallsGet();
        FrameCreate(frameId, GA_STYLE_CHILD, GUILD_ALLIANCE_CHILD_LIST, GuildAllianceForwardProc, 0, nullptr);
        // The tabard covers the whole pane in OnLayout, so it goes one depth layer down to stay
        // behind the list and the buttons.
        if (const uint32_t tabard =
                FrameCreate(frameId, GA_STYLE_TABARD, GUILD_ALLIANCE_CHILD_TABARD, UiCtlTabardProc, 0, nullptr))
            FrameSetDepthLayer(tabard, -1);
        for (uint32_t code = GUILD_ALLIANCE_BTN_KICK; code < GUILD_ALLIANCE_BTNS; ++code)
            if (const uint32_t button = FrameCreate(frameId, GA_STYLE_CHILD, code, CtlBtnProc, 0, nullptr))
                FrameSendMsg(button, CTL_BTN_MSG_SET_TEXT, (uintptr_t)TextGet(GA_CAPTIONS[code]), nullptr);
        m_pane.Create();
        // Entries that were there before the pane opened bring no message, so they are replayed
        // here as the same record that UI_MSG_GUILD_ALLIANCE_ENTRY carries. The selection below
        // depends on this, since FirstGuild reads the categories these entries fill.
        for (const GuildAllianceEntry* entry = calls.nextAllianceEntry(nullptr); entry;
             entry = calls.nextAllianceEntry(entry)) {
            const GuildUiAllianceEntry record = {entry};
            m_pane.OnEntry(&record);
        }
        m_pane.SetManage(Manage());
        if (const uint32_t first = FirstGuild()) m_pane.Select(first);
        // Each id subscribed here has its case in AnswerMsg. A new message needs both, or it
        // either does not arrive or is left unanswered.
        for (uint32_t msgId : {UI_MSG_GUILD_ALLIANCE_ENTRY, UI_MSG_GUILD_ALLIANCE_REMOVED, UI_MSG_GUILD_ALLIANCE_CLEARED,
                               UI_MSG_GUILD_RANK, UI_MSG_GUILD_INVITE_ADDED, UI_MSG_GUILD_INVITE_REMOVED,
                               UI_MSG_GUILD_RESULT, UI_MSG_GUILD_STATUS, UI_MSG_GUILD_FACTION,
                               UI_MSG_GUILD_RECORD_SET, UI_MSG_GUILD_RECORD_ADDED})
            FrameSubscribeMsg(frameId, msgId);
        // Show does not touch the leader's tabard, so it is set here once and afterwards by the
        // messages that can change the leader or its cape.
        SetTabard();
        Show();
    }
    void OnNotify(uintptr_t record) override {
        const FrameNotifyRecord& notify = *(const FrameNotifyRecord*)record;
        if (notify.childCode == GUILD_ALLIANCE_CHILD_LIST) {
            // A double click selects first as well, so that the buttons asked for below are those
            // of the guild just clicked and not of the one selected before.
            if (notify.notifyId == 8 || notify.notifyId == 9) {
                m_pane.Select((uint32_t)notify.wparam);
                Show();
            }
            if (notify.notifyId == 9) {
                // A double click presses the hall button, or else the travel button, when shown.
                const GuildAllianceButtons buttons = m_pane.Buttons();
                if (buttons.shown[GUILD_ALLIANCE_BTN_HALL] && buttons.enabled[GUILD_ALLIANCE_BTN_HALL])
                    Pressed(GUILD_ALLIANCE_BTN_HALL);
                else if (buttons.shown[GUILD_ALLIANCE_BTN_TRAVEL] && buttons.enabled[GUILD_ALLIANCE_BTN_TRAVEL])
                    Pressed(GUILD_ALLIANCE_BTN_TRAVEL);
            }
            return;
        }
        if (notify.childCode == GUILD_ALLIANCE_CHILD_CONFIRM) {
            // The box's answer: 7 accepted, 8 cancelled; the toolkit's own notices are not answers.
            if (notify.notifyId != 7 && notify.notifyId != 8) return;
            // The button is taken out and cleared before Confirm runs, so one box starts at most
            // one transaction. A cancelled box also clears it and changes nothing else in the
            // pane.
            const uint32_t button = m_confirming;
            m_confirming = 0;
            if (notify.notifyId == 7 && button) m_pane.Confirm(button);
            Show();
            return;
        }
        if (notify.notifyId == 7 && notify.childCode >= GUILD_ALLIANCE_BTN_KICK && notify.childCode < GUILD_ALLIANCE_BTNS)
            Pressed(notify.childCode);
    }
    void OnLayout(uintptr_t record) override {
        const FrameMsgLayout& layout = *(const FrameMsgLayout*)record;
        const float w = layout.width, h = layout.height;
        if (const uint32_t tabard = FrameGetChild(frameId, GUILD_ALLIANCE_CHILD_TABARD))
            FrameSetRect(tabard, {0, 0}, {w, h});
        // x advances only for shown buttons, so hidden ones leave no gap: with only codes 3 and 5
        // shown, they stand at 0 and 80.
        float x = 0;
        for (uint32_t code = GUILD_ALLIANCE_BTN_KICK; code < GUILD_ALLIANCE_BTNS; ++code)
            if (const uint32_t button = FrameGetChild(frameId, code))
                if (FrameIsShown(button)) {
                    FrameSetRect(button, {x, 0}, {GA_BUTTON_WIDTH, GA_LINE});
                    x += GA_BUTTON_WIDTH;
                }
        // The incoming invitations at their height above the buttons, the guilds' list above them taking the
        // rest.
        const uint32_t invites = FrameGetChild(frameId, GUILD_ALLIANCE_CHILD_INVITES);
        // Worked case: h = 300 leaves rest = 280 above the buttons. Invitations that measure 60
        // give the list 220 and stand from y = 20 to 80. If they measure 400, the list gets 0 and
        // the invitations are cut to 280.
        const float rest = h > GA_LINE ? h - GA_LINE : 0;
        const float listHeight = invites ? std::max(rest - InvitesHeight(invites, w), 0.f) : rest;
        if (invites) FrameSetRect(invites, {0, GA_LINE}, {w, rest - listHeight});
        if (const uint32_t list = FrameGetChild(frameId, GUILD_ALLIANCE_CHILD_LIST)) {
            GaPlaceFromTop(list, 0, 0, w, listHeight, h);
            // The list's own frame only forwards notices, so the pane places the list's children
            // itself, with the size it has just given the list.
            LayoutList(list, w, listHeight);
        }
    }
    // Why: the pane is a scrolling view's content, which the view sizes by this measure: the buttons' line,
    // the categories with their gaps, and the incoming invitations.
    void OnMeasure(uintptr_t record) override {
        const FrameMsgMeasure& measure = *(const FrameMsgMeasure*)record;
        // Each category adds half a line of gap, the last one too, exactly as LayoutList advances.
        // One open category with three rows and no body gives 20 + 80 + 10 = 110. The width is
        // handed back as it came.
        float height = GA_LINE;
        if (const uint32_t list = FrameGetChild(frameId, GUILD_ALLIANCE_CHILD_LIST))
            for (const GuildAllianceCategory& category : m_pane.List().Categories())
                if (const uint32_t frame = FrameGetChild(list, category.state))
                    height += CategoryHeight(frame, category, measure.width) + GA_LINE / 2;
        if (const uint32_t invites = FrameGetChild(frameId, GUILD_ALLIANCE_CHILD_INVITES))
            height += InvitesHeight(invites, measure.width);
        *measure.result = {measure.width, height};
    }
    // Returns false for messages it does not handle. The handled ones answer 0 and end in Show,
    // except a removal without its guild, which leaves pane and frames as they were.
    bool AnswerMsg(const FrameMsgHdr* hdr, uintptr_t msg, void*, int32_t* answer) {
        *answer = 0;
        const GuildCalls& calls = GuildCallsGet();
        switch (hdr->msgId) {
        case UI_MSG_GUILD_RECORD_SET:
        case UI_MSG_GUILD_RECORD_ADDED:
            // A guild's record changed: the tabard again when it is the alliance leader's; its row's tabard
            // and faction points with the rows made again.
            if (msg && ((const GuildUiRecord*)msg)->guildIndex == calls.allianceLeader()) SetTabard();
            break;
        case UI_MSG_GUILD_ALLIANCE_ENTRY:
            if (msg && ((const GuildUiAllianceEntry*)msg)->entry &&
                ((const GuildUiAllianceEntry*)msg)->entry->rank == GA_ALLIANCE_LEADER_STATE)
                SetTabard();
            // The help text and the invite edit are chosen from the guild's standing in the
            // alliance, so an entry has them made again. This also discards whatever was typed in
            // the edit.
            m_remakeHelp = true;
            // OnEntry comes first in the test because the entry is read only after the pane has
            // accepted it. Only the own guild's entry leads to a new look at the managing right
            // here; a rank message does the same below.
            if (m_pane.OnEntry((const GuildUiAllianceEntry*)msg) &&
                ((const GuildUiAllianceEntry*)msg)->entry->guildIndex == calls.ownGuildIndex())
                m_pane.SetManage(Manage());
            break;
        case UI_MSG_GUILD_ALLIANCE_REMOVED:
            if (!msg) {
                LogMsg(LOG_ERROR, "GuildAlliancePane: an alliance removal without its guild is dropped");
                return true;
            }
            m_pane.OnRemoved(((const GuildUiWord*)msg)->value);
            break;
        case UI_MSG_GUILD_ALLIANCE_CLEARED:
            m_pane.ClearSelection();
            break;
        case UI_MSG_GUILD_RANK:
            m_pane.SetManage(Manage());
            m_remakeHelp = true;
            break;
        case UI_MSG_GUILD_STATUS:
        case UI_MSG_GUILD_FACTION:
            m_remakeHelp = true;
            break;
        case UI_MSG_GUILD_INVITE_ADDED:
            // The pane is told of an added invitation even without a record and then gets null,
            // while a removal without one is passed over.
            m_pane.OnInviteAdded(msg ? ((const GuildUiInvite*)msg)->invite : nullptr);
            break;
        case UI_MSG_GUILD_INVITE_REMOVED:
            if (msg) m_pane.OnInviteRemoved(((const GuildUiWord*)msg)->value);
            break;
        case UI_MSG_GUILD_RESULT:
            if (msg) m_pane.OnOutcome(((const GuildUiWords2*)msg)->a, ((const GuildUiWords2*)msg)->b);
            break;
        default:
            return false;
        }
        Show();
        return true;
    }

private:
    // The alliance leader's tabard, shown while its guild has a cape.
    void SetTabard() {
        const uint32_t tabard = FrameGetChild(frameId, GUILD_ALLIANCE_CHILD_TABARD);
        if (!tabard) return;
        const uint32_t* cape = GuildCallsGet().guildCape(GuildCallsGet().allianceLeader());
        // A null cape means there is nothing to draw: the frame is hidden and keeps its old words,
        // which are replaced before it is shown again.
        if (cape) {
            const UiCtlTabardSet set = {0, cape};
            FrameSendMsg(tabard, UI_CTL_TABARD_MSG_SET, (uintptr_t)&set, nullptr);
        }
        FrameShow(tabard, cape ? 1 : 0);
    }
    // The invitation list decides its own height for the given width; the 0 passed as height is
    // only a placeholder, and the measured width is dropped.
    static float InvitesHeight(uint32_t invites, float width) {
        MathVec2 size = {0, 0};
        FrameMeasure(&size, invites, {width, 0});
        return size.y;
    }
    // A category's header line, and while open its help text, invite edit and rows.
    static float CategoryHeight(uint32_t frame, const GuildAllianceCategory& category, float width) {
        // Without a guild context there is nowhere to keep the collapsed bits, so the category
        // counts as open. LayoutList and Show use the same test, and all three must agree or the
        // rows would not fit the frame's height.
        const bool collapsed =
            GuildContextExists() && GuildContextIsCollapsed(GuildContextGet()->collapsedAlliance, category.state);
        if (collapsed) return GA_LINE;
        // Worked case: two rows, a help text 30 high, an invite edit 24 high and a text height of
        // 16 give 20 * 3 for header and rows, plus 30 + 8 and 24 + 16 for the body, 138 in all.
        return GA_LINE * (1 + (float)category.rows.size()) + BodyLayout(frame, width).total;
    }
    // An observer gets no managing buttons even when the guild observed from leads its alliance.
    static bool Manage() { return !GuildCallsGet().isObserver() && GuildCallsGet().isAllianceLeader(); }
    bool HasCategory(uint32_t state) const {
        for (const GuildAllianceCategory& category : m_pane.List().Categories())
            if (category.state == state) return true;
        return false;
    }
    // Category 1: the help text (a markup text) and the alliance invite edit, made again.
    static void MakeHelp(uint32_t frame, uint32_t state) {
        if (state != 1) return;
        // Both old children go before the new ones are decided on, so a help text or edit that no
        // longer applies disappears instead of staying behind.
        for (uint32_t code : {GUILD_ALLIANCE_CATEGORY_CHILD_HELP, GUILD_ALLIANCE_CATEGORY_CHILD_INVITE})
            if (const uint32_t old = FrameGetChild(frame, code)) FrameDestroy(old);
        if (const uint32_t help = GuildAllianceHelpText())
            if (const uint32_t text = FrameCreate(frame, GA_STYLE_CHILD, GUILD_ALLIANCE_CATEGORY_CHILD_HELP,
                                                  CtlTextMlProc, 0, nullptr)) {
                FrameSetTextStyle(text, GA_HELP_TEXT_SIZE);
                CtlTextMlSetText(text, TextGet(help));
            }
        if (GuildAllianceHasInviteEdit())
            FrameCreate(frame, GA_STYLE_CHILD, GUILD_ALLIANCE_CATEGORY_CHILD_INVITE, GuildInviteEditProc,
                        GUILD_INVITE_ALLIANCE, nullptr);
    }
    // Below the header, with h the line height of the category's text: the help text at the height its text
    // takes, then h/2 (h without an invite edit); the invite edit at the height its line takes, then h.
    struct CategoryBody {
        float helpHeight, inviteHeight, total;
    };
    static CategoryBody BodyLayout(uint32_t frame, float width) {
        const float textHeight = FrameGetTextHeight(frame);
        // A category whose text height is not known yet, or is 0, falls back to the line height,
        // so the gaps do not collapse. LayoutList makes the same choice for its gap.
        const float h = textHeight > 0 ? textHeight : GA_LINE;
        // The body is indented by 16 at the left. Measuring at this inner width matters because a
        // wrapped help text grows taller as it gets narrower, and LayoutList places it at the same
        // width.
        const float inner = width > 16 ? width - 16 : 0;
        const uint32_t help = FrameGetChild(frame, GUILD_ALLIANCE_CATEGORY_CHILD_HELP);
        const uint32_t invite = FrameGetChild(frame, GUILD_ALLIANCE_CATEGORY_CHILD_INVITE);
        CategoryBody body = {};
        MathVec2 size = {0, 0};
        if (help) {
            FrameMeasure(&size, help, {inner, 0});
            body.helpHeight = size.y;
            // The gap after the help text is halved only when an edit follows, which keeps the two
            // together as one block above the rows.
            body.total += size.y + (invite ? h / 2 : h);
        }
        if (invite) {
            FrameMeasure(&size, invite, {inner, 0});
            body.inviteHeight = size.y;
            body.total += size.y + h;
        }
        return body;
    }
    // The first row of the first category that has rows, in display order. 0 stands for no guild,
    // and OnCreate then selects nothing.
    uint32_t FirstGuild() const {
        for (const GuildAllianceCategory& category : m_pane.List().Categories())
            if (!category.rows.empty()) return category.rows.front().guildIndex;
        return 0;
    }
    void Pressed(uint32_t button) {
        // The rules are asked again at the press, as the frames show only the state of the last
        // Show and a double click comes here without any button frame.
        const GuildAllianceButtons buttons = m_pane.Buttons();
        if (!buttons.shown[button] || !buttons.enabled[button]) return;
        const GuildCalls& calls = GuildCallsGet();
        switch (button) {
        case GUILD_ALLIANCE_BTN_HALL:
            FrameBroadcastMsg(GUILD_UI_MSG_TRAVEL_HALL, 0, nullptr);
            return;
        case GUILD_ALLIANCE_BTN_TRAVEL:
            if (const uint8_t* guid = GuildAllianceTravelGuid(m_pane.Selected())) {
                // The receivers get a pointer to this copy, so its 16 bytes stay the same while
                // they run even if the alliance data changes. It ends with this block, so a
                // receiver that needs the id later has to copy it.
                uint8_t id[16];
                MemCopy(id, guid, sizeof(id));
                FrameBroadcastMsg(GUILD_UI_MSG_TRAVEL_GUILD, (uintptr_t)id, nullptr);
            }
            return;
        default:
            break;
        }
        // The remaining buttons start transactions, so nothing is sent here: the box asks first
        // and OnNotify goes on with the answer. A null text means there is nothing to ask, and a
        // box already open then stays as it is.
        const wchar* text = GuildAllianceConfirmText(button, m_pane.Selected(), m_pane.Pending());
        if (!text) return;
        // The child code holds one confirmation at a time. A new press replaces the open box, and
        // m_confirming is overwritten with it so that the answer belongs to the text on screen.
        if (const uint32_t old = FrameGetChild(frameId, GUILD_ALLIANCE_CHILD_CONFIRM)) FrameDestroy(old);
        m_confirming = button;
        calls.confirmBox(frameId, GUILD_ALLIANCE_CHILD_CONFIRM, text);
    }
    // The frames follow the pane: categories and rows, the selected row's colour, the invitation list while
    // there are alliance invitations, the buttons and the form.
    void Show() {
        if (const uint32_t list = FrameGetChild(frameId, GUILD_ALLIANCE_CHILD_LIST)) {
            // Category frames stay while their category does (an invite edit keeps what is typed); their rows
            // are made again.
            std::vector<uint32_t> gone;
            // The frames to remove are gathered first and destroyed after the walk, because the
            // walk finds the next sibling from the current child and could not go on from a
            // destroyed one.
            for (uint32_t child = FrameGetRelated(list, FRAME_REL_CHILD_FIRST, 0); child;
                 child = FrameGetRelated(list, FRAME_REL_CHILD_NEXT, child))
                if (!HasCategory(FrameGetChildCode(child))) gone.push_back(child);
            for (uint32_t child : gone) FrameDestroy(child);
            // Taken and cleared once for the whole pass. A new category gets its help regardless
            // of the flag, while one that stays gets it again only when the flag was set.
            const bool remakeHelp = m_remakeHelp;
            m_remakeHelp = false;
            for (const GuildAllianceCategory& category : m_pane.List().Categories()) {
                uint32_t frame = FrameGetChild(list, category.state);
                const wchar* caption = HeaderText(category);
                if (!frame) {
                    frame = FrameCreate(list, GA_STYLE_CHILD, category.state, GuildAllianceCategoryProc, 0, nullptr);
                    if (!frame) continue;
                    if (const uint32_t header =
                            FrameCreate(frame, GA_STYLE_CHILD, GUILD_ALLIANCE_CATEGORY_CHILD_HEADER,
                                        UiCtlGroupHeaderProc, (uintptr_t)u"", nullptr)) {
                        // The open state is sent only when the header is made. After that the
                        // header turns itself, and its notice carries the change into the guild
                        // context.
                        const bool collapsed =
                            GuildContextExists() &&
                            GuildContextIsCollapsed(GuildContextGet()->collapsedAlliance, category.state);
                        FrameSendMsg(header, UI_CTL_GROUP_HEADER_MSG_SET_OPEN, collapsed ? 0 : 1, nullptr);
                    }
                    MakeHelp(frame, category.state);
                } else if (remakeHelp) {
                    MakeHelp(frame, category.state);
                }
                if (const uint32_t header = FrameGetChild(frame, GUILD_ALLIANCE_CATEGORY_CHILD_HEADER))
                    FrameSendMsg(header, UI_CTL_GROUP_HEADER_MSG_SET_NAME, (uintptr_t)(caption ? caption : u""),
                                 nullptr);
                std::vector<uint32_t> rows;
                for (uint32_t child = FrameGetRelated(frame, FRAME_REL_CHILD_FIRST, 0); child;
                     child = FrameGetRelated(frame, FRAME_REL_CHILD_NEXT, child))
                    if (FrameGetChildCode(child) >= GUILD_ALLIANCE_ROW_CODE_BASE) rows.push_back(child);
                for (uint32_t child : rows) FrameDestroy(child);
                for (const GuildAllianceRow& row : category.rows) MakeRow(frame, row);
            }
        }
        const uint32_t invites = FrameGetChild(frameId, GUILD_ALLIANCE_CHILD_INVITES);
        // The invitation list exists only while the pane wants it, and OnLayout and OnMeasure take
        // the missing child as no height needed. A list already there is left alone.
        if (m_pane.InviteList() && !invites)
            FrameCreate(frameId, GA_STYLE_CHILD, GUILD_ALLIANCE_CHILD_INVITES, GuildInvitationListProc,
                        GUILD_INVITE_ALLIANCE, u"InviteList");
        else if (!m_pane.InviteList() && invites)
            FrameDestroy(invites);
        const GuildAllianceButtons buttons = m_pane.Buttons();
        for (uint32_t code = GUILD_ALLIANCE_BTN_KICK; code < GUILD_ALLIANCE_BTNS; ++code)
            if (const uint32_t button = FrameGetChild(frameId, code)) {
                FrameShow(button, buttons.shown[code] ? 1 : 0);
                FrameEnable(button, buttons.enabled[code] ? 1 : 0);
            }
        FrameApplyForm(frameId, m_pane.Form());
        // Rows, categories and shown buttons may all have changed, so the children are placed
        // again and the scrolling view is made to measure the pane anew.
        FrameInvalidateLayout(frameId);
        FrameInvalidateSize(frameId);
    }
    // A guild's row: the selection, the tabard from the guild's cape, the faction points, the name and tag in
    // the colour of the selection.
    void MakeRow(uint32_t category, const GuildAllianceRow& row) const {
        const GuildCalls& calls = GuildCallsGet();
        const uint32_t frame =
            FrameCreate(category, GA_STYLE_CHILD, GUILD_ALLIANCE_ROW_CODE_BASE + row.guildIndex, GuildAllianceRowProc,
                        0, u"GuildAllianceMember");
        if (!frame) return;
        const bool selected = row.guildIndex == m_pane.Selected();
        if (const uint32_t selection = FrameCreate(frame, GA_STYLE_CHILD, GUILD_ALLIANCE_ROW_CHILD_SELECTION,
                                                   GmCtlSelectionProc, 0, u"Selection")) {
            // The highlight fills the whole row, so it lies one depth layer below the tabard and
            // texts.
            FrameSetDepthLayer(selection, -1);
            FrameSendMsg(selection, GM_CTL_SELECTION_MSG_SELECT, selected ? 1 : 0, nullptr);
        }
        if (const uint32_t tabard =
                FrameCreate(frame, GA_STYLE_TABARD, GUILD_ALLIANCE_ROW_CHILD_TABARD, UiCtlTabardProc, 0, u"Tabard")) {
            const uint32_t* cape = calls.guildCape(row.guildIndex);
            if (cape) {
                const UiCtlTabardSet set = {0, cape};
                FrameSendMsg(tabard, UI_CTL_TABARD_MSG_SET, (uintptr_t)&set, nullptr);
            }
            FrameShow(tabard, cape ? 1 : 0);
        }
        if (const uint32_t faction =
                FrameCreate(frame, GA_STYLE_ROW_TEXT, GUILD_ALLIANCE_ROW_CHILD_FACTION, CtlTextProc, 0, u"TxtFaction")) {
            // Both values start from defaults, so a call that leaves them untouched still yields a
            // text with 0 points.
            uint32_t kind = GUILD_UI_FACTION_NONE, points = 0;
            calls.guildFaction(row.guildIndex, &kind, &points);
            FrameSetTextStyle(faction, GA_FONT_FACTION);
            CtlTextSetText(faction, TextFormat(GA_TEXT_FACTION, TEXT_PARAM_NUM1, points));
        }
        if (const uint32_t title =
                FrameCreate(frame, GA_STYLE_ROW_TEXT, GUILD_ALLIANCE_ROW_CHILD_TITLE, CtlTextProc, 0, u"TxtTitle")) {
            const wchar* tag = calls.guildTag(row.guildIndex);
            FrameSetTextStyle(title, GA_FONT_TITLE);
            CtlTextSetText(title,
                           TextFormat(GA_TEXT_GUILD, TEXT_PARAM_STR1, row.name, TEXT_PARAM_STR1 + 1, tag ? tag : u""));
            CtlTextSetColor(title, selected ? GUILD_UI_COLOUR_SELECTED : GUILD_UI_COLOUR_TEXT);
        }
        // Why the children ignore the mouse: a press anywhere on the row selects its guild.
        for (uint32_t code = GUILD_ALLIANCE_ROW_CHILD_SELECTION; code <= GUILD_ALLIANCE_ROW_CHILD_TITLE; ++code)
            if (const uint32_t child = FrameGetChild(frame, code)) FrameSetMouseMask(child, 0, 0x7F);
    }
    static const wchar* HeaderText(const GuildAllianceCategory& category) {
        const uint32_t caption = GuildAllianceCategoryCaption(category.state);
        if (!caption) return u"";
        // The number is added only from two guilds up: a count of 1 shows the bare caption, a
        // count of 3 the caption with 3 put into the header text.
        if (category.count <= 1) return TextGet(caption);
        // The caption is itself a text, so it is put into coded form first and then nested as a
        // segment of the header text, beside the number.
        TArray<wchar> coded;
        TextAppendCoded(&coded, TextGet(caption));
        return TextFormat(GA_TEXT_HEADER_COUNT, TEXT_PARAM_SEGMENT1, (const wchar*)coded.Ptr(), TEXT_PARAM_NUM1,
                          category.count);
    }
    void LayoutList(uint32_t list, float width, float height) const {
        float top = 0;
        for (const GuildAllianceCategory& category : m_pane.List().Categories()) {
            const uint32_t frame = FrameGetChild(list, category.state);
            if (!frame) continue;
            const bool collapsed = GuildContextExists() &&
                                   GuildContextIsCollapsed(GuildContextGet()->collapsedAlliance, category.state);
            const float h = CategoryHeight(frame, category, width);
            const CategoryBody body = BodyLayout(frame, width);
            // top runs down the list while the children below are placed inside the category's own
            // height h. Categories 60 and 20 high get the tops 0 and 70, with half a line between
            // them.
            GaPlaceFromTop(frame, 0, top, width, h, height);
            if (const uint32_t header = FrameGetChild(frame, GUILD_ALLIANCE_CATEGORY_CHILD_HEADER))
                GaPlaceFromTop(header, 0, 0, width, GA_LINE, h);
            float y = GA_LINE;
            const float inner = width > 16 ? width - 16 : 0;
            const uint32_t invite = FrameGetChild(frame, GUILD_ALLIANCE_CATEGORY_CHILD_INVITE);
            const float gap = FrameGetTextHeight(frame) > 0 ? FrameGetTextHeight(frame) : GA_LINE;
            if (const uint32_t help = FrameGetChild(frame, GUILD_ALLIANCE_CATEGORY_CHILD_HELP)) {
                // A collapsed category keeps its children but hides them, and y stands still, so
                // they add nothing to the single header line CategoryHeight allowed. Opening it
                // again therefore loses nothing typed in the edit.
                FrameShow(help, collapsed ? 0 : 1);
                GaPlaceFromTop(help, 16, y, inner, body.helpHeight, h);
                // These steps must add up to BodyLayout's total, or the last rows would run past
                // the bottom of the category.
                if (!collapsed) y += body.helpHeight + (invite ? gap / 2 : gap);
            }
            if (invite) {
                FrameShow(invite, collapsed ? 0 : 1);
                GaPlaceFromTop(invite, 16, y, inner, body.inviteHeight, h);
                if (!collapsed) y += body.inviteHeight + gap;
            }
            for (const GuildAllianceRow& row : category.rows)
                if (const uint32_t text = FrameGetChild(frame, GUILD_ALLIANCE_ROW_CODE_BASE + row.guildIndex)) {
                    FrameShow(text, collapsed ? 0 : 1);
                    GaPlaceFromTop(text, 16, y, width > 16 ? width - 16 : 0, GA_LINE, h);
                    y += collapsed ? 0 : GA_LINE;
                }
            top += h + GA_LINE / 2;
        }
    }

    CGuildAlliancePane m_pane;
    // The button whose confirmation box is open, or 0 for none; 0 is free for this because button
    // codes start at 3.
    uint32_t m_confirming = 0;
    bool m_remakeHelp = false; // category 1's help text and invite edit are made again at the next Show
};

} // namespace

int32_t GuildAlliancePaneProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return UiCtlInstance<GuildAlliancePaneFrame>::Proc(hdr, msg, result);
}
