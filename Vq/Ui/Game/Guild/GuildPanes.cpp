// GuildPanes.cpp: the status page's panes: the message of the day (title, author line, the edit that is
// read-only unless the player of rank 4 or above edits it, and its three buttons) and the history (title and
// one row per event, the newest first).
#include "Vq/Ui/Game/Guild/GuildPanes.h"

#include "Base/Rtl/Log.h"
#include "Engine/Controls/CtlBtn.h"
#include "Engine/Controls/CtlEdit.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Text/Text.h"
#include "Vq/Lang/LangText.h"
#include "Vq/Ui/Controls/UiCtlFamily.h"
#include "Vq/Ui/Game/Guild/GuildLocal.h"
#include "Vq/Ui/Game/Guild/GuildMotd.h"
#include "Vq/Ui/UiCtlHandler.h"
#include "Vq/UiMsg/UiMsg.h"

namespace {

// Builds two panes of the guild status page from child frames found again by their codes. In each
// pane OnCreate makes the children, prepares the pane's model (m_motd or m_history), subscribes to
// its UI messages and calls Show. From then on AnswerMsg, and for the message pane the button
// notices too, change the model first and call Show after it, because Show copies the model into
// the frames. Show also invalidates layout and size, since OnLayout and OnMeasure compute from the
// same model. The two procedures at the end tie the classes to the frame system.
constexpr uint32_t GP_STYLE_CHILD = 0x300, GP_STYLE_AUTHOR = 0xC8000, GP_STYLE_EDIT = 0x2E0000;
constexpr int32_t GP_FONT_TITLE = 8;
constexpr uint32_t GP_TEXT_MOTD_TITLE = 580, GP_TEXT_HISTORY_TITLE = 577;
constexpr uint32_t GP_CAPTION_EDIT = 18;
// An event row takes 28 units: a text line of 20 with 4 above and 4 below. OnLayout of the history
// repeats these insets as + 4 and - 8, so the three numbers must change together.
constexpr float GP_LINE = 20, GP_BUTTON_WIDTH = 90, GP_EVENT_HEIGHT = 20 + 8; // insets {0, 4, 0, 4}
constexpr float GP_MOTD_EDIT_HEIGHT = 4 * GP_LINE; // room for the message's lines

void GpPlaceFromTop(uint32_t frame, float x, float top, float width, float height, float parentHeight) {
    FrameSetRect(frame, {x, parentHeight - top - height}, {width, height});
}

// The title gets child code 0, which both OnLayout methods use to find it. When the frame can't be
// created the result is 0 and no text is set.
uint32_t GpMakeTitle(uint32_t parent, uint32_t textId) {
    const uint32_t title = FrameCreate(parent, GP_STYLE_CHILD, 0, CtlTextProc, 0, u"TxtTitle");
    if (title) {
        FrameSetTextStyle(title, GP_FONT_TITLE);
        CtlTextSetText(title, TextGet(textId));
    }
    return title;
}

// The code becomes the button's child code, by which OnNotify tells the buttons apart and Show and
// OnLayout find them. The caption is a text id, resolved here.
uint32_t GpMakeButton(uint32_t parent, uint32_t code, uint32_t caption, const wchar* name) {
    const uint32_t button = FrameCreate(parent, GP_STYLE_CHILD, code, CtlBtnProc, 0, name);
    if (button) FrameSendMsg(button, CTL_BTN_MSG_SET_TEXT, (uintptr_t)TextGet(caption), nullptr);
    return button;
}

// ---- The message of the day

class GuildMotdPane : public UiCtlHandler {
public:
    // The children and m_motd.Create() come before Show, which looks the children up by code and
    // reads the model. A child that could not be created is skipped later, because each lookup
    // tests for 0.
    void OnCreate(uintptr_t) override {
        GpMakeTitle(frameId, GP_TEXT_MOTD_TITLE);
        FrameCreate(frameId, GP_STYLE_AUTHOR, GUILD_MOTD_CHILD_AUTHOR, CtlTextProc, 0, u"TxtAuthor");
        // GUILD_MOTD_CHARS limits the typing here and also sizes the buffer that the submit branch
        // of OnNotify reads into, so both must keep using the same constant.
        if (const uint32_t edit =
                FrameCreate(frameId, GP_STYLE_EDIT, GUILD_MOTD_CHILD_EDIT, UiCtlGameEditProc, 0, u"EditMessage"))
            FrameSendMsg(edit, CTL_EDIT_MSG_SET_MAX_CHARS, GUILD_MOTD_CHARS, nullptr);
        GpMakeButton(frameId, GUILD_MOTD_CHILD_EDIT_BTN, GP_CAPTION_EDIT, u"BtnEdit");
        GpMakeButton(frameId, GUILD_MOTD_CHILD_CANCEL, TEXT_ID_CANCEL, u"BtnCancel");
        GpMakeButton(frameId, GUILD_MOTD_CHILD_SUBMIT, TEXT_ID_OK, u"BtnSubmit");
        m_motd.Create();
        FrameSubscribeMsg(frameId, UI_MSG_GUILD_MESSAGE);
        FrameSubscribeMsg(frameId, UI_MSG_GUILD_RANK);
        FrameApplyForm(frameId, u"GuildMotd");
        Show();
    }
    // Handles keys from the edit and notices from the buttons. Enter and Escape are passed on as
    // button clicks through Press, so they obey the enabled state that Show gave the buttons. The
    // edit's notices end in the first branch and don't reach the switch.
    void OnNotify(uintptr_t record) override {
        const FrameNotifyRecord& notify = *(const FrameNotifyRecord*)record;
        if (notify.childCode == GUILD_MOTD_CHILD_EDIT) {
            if (notify.notifyId == CTL_EDIT_NOTIFY_ENTER) Press(GUILD_MOTD_CHILD_SUBMIT);
            if (notify.notifyId == CTL_EDIT_NOTIFY_ESCAPE) Press(GUILD_MOTD_CHILD_CANCEL);
            return;
        }
        if (notify.notifyId != 7) return;
        switch (notify.childCode) {
        case GUILD_MOTD_CHILD_EDIT_BTN:
            // The model is asked again here, so a notice that arrives while editing isn't allowed
            // changes nothing. The cancel and submit branches guard themselves the same way with
            // Editing().
            if (!m_motd.Buttons().editEnabled) return;
            m_motd.Edit();
            Show();
            // The focus is set after Show, which has by then filled the edit and updated its
            // read-only flag for the new state.
            if (const uint32_t edit = FrameGetChild(frameId, GUILD_MOTD_CHILD_EDIT)) FrameSetKeyFocus(edit);
            break;
        case GUILD_MOTD_CHILD_CANCEL:
            if (!m_motd.Editing()) return;
            m_motd.Cancel();
            Show();
            break;
        case GUILD_MOTD_CHILD_SUBMIT:
            if (!m_motd.Editing()) return;
            // Typing isn't reported to the model as it happens, so the text is fetched from the
            // edit here and handed over with Type before Submit uses it.
            if (const uint32_t edit = FrameGetChild(frameId, GUILD_MOTD_CHILD_EDIT)) {
                wchar text[GUILD_MOTD_CHARS] = {};
                CtlEditGetText(edit, GUILD_MOTD_CHARS, text);
                m_motd.Type(text);
            }
            m_motd.Submit();
            Show();
            break;
        default:
            break;
        }
    }
    void OnLayout(uintptr_t record) override {
        const FrameMsgLayout& layout = *(const FrameMsgLayout*)record;
        const float w = layout.width, h = layout.height;
        if (const uint32_t title = FrameGetChild(frameId, 0)) GpPlaceFromTop(title, 0, 0, w / 2, GP_LINE, h);
        if (const uint32_t author = FrameGetChild(frameId, GUILD_MOTD_CHILD_AUTHOR))
            GpPlaceFromTop(author, w / 2, 0, w / 2, GP_LINE, h);
        // The buttons' line takes height from the edit just while it is shown, which is why a rank
        // change has to invalidate the layout.
        const float buttons = m_motd.Buttons().shown ? GP_LINE : 0;
        if (const uint32_t edit = FrameGetChild(frameId, GUILD_MOTD_CHILD_EDIT)) {
            const float height = h - 2 * GP_LINE - buttons;
            // A pane too low for its fixed lines gives a negative height, which is held at 0: with
            // h = 50 and the buttons shown, 50 - 40 - 20 = -10.
            GpPlaceFromTop(edit, 0, GP_LINE, w, height > 0 ? height : 0, h);
        }
        // The three buttons are aligned to the right edge. In a pane 400 wide they start at 130,
        // 220 and 310, and the last ends at 400. A negative start is placed at 0 while x itself
        // runs on unclamped, so the later buttons keep their distance from the right edge.
        float x = w - 3 * GP_BUTTON_WIDTH;
        for (uint32_t code : {GUILD_MOTD_CHILD_EDIT_BTN, GUILD_MOTD_CHILD_CANCEL, GUILD_MOTD_CHILD_SUBMIT}) {
            if (const uint32_t button = FrameGetChild(frameId, code))
                FrameSetRect(button, {x > 0 ? x : 0, 0}, {GP_BUTTON_WIDTH, GP_LINE});
            x += GP_BUTTON_WIDTH;
        }
    }
    // The title line, the edit, and the buttons' line while they are shown.
    void OnMeasure(uintptr_t record) override {
        // The offered width is returned unchanged. The height is 20 + 80 = 100, or 120 with the
        // buttons' line.
        const FrameMsgMeasure& measure = *(const FrameMsgMeasure*)record;
        *measure.result = {measure.width, GP_LINE + GP_MOTD_EDIT_HEIGHT + (m_motd.Buttons().shown ? GP_LINE : 0)};
    }
    // Returns true for the two subscribed messages, including those it drops, and false for
    // others. The answer is 0 in each case.
    bool AnswerMsg(const FrameMsgHdr* hdr, uintptr_t msg, void*, int32_t* answer) {
        *answer = 0;
        if (hdr->msgId == UI_MSG_GUILD_MESSAGE) {
            if (!msg) {
                LogMsg(LOG_ERROR, "GuildMotd: a message change without its record is dropped");
                return true;
            }
            const GuildUiMessage& change = *(const GuildUiMessage*)msg;
            // The test stands before OnChanged, so during an edit the model keeps its old text and
            // author as well as the frames.
            if (m_motd.Editing()) return true; // the edit in progress stays as typed
            m_motd.OnChanged(change.text, change.author);
            Show();
            return true;
        }
        if (hdr->msgId == UI_MSG_GUILD_RANK) {
            // Unlike a message change, a rank change without its record can still be handled,
            // because the current rank can be asked from the guild module.
            m_motd.OnRank(msg ? ((const GuildUiWord*)msg)->value : GuildCallsGet().ownRank());
            Show();
            return true;
        }
        return false;
    }

private:
    // Clicks a button on behalf of a key. A disabled button is left alone, so Enter or Escape does
    // nothing when Show has disabled submit or cancel.
    void Press(uint32_t code) {
        if (const uint32_t button = FrameGetChild(frameId, code))
            if (FrameIsEnabled(button)) FrameSendMsg(button, CTL_BTN_MSG_CLICK, 0, nullptr);
    }
    // Brings the frames in line with m_motd; it must run after each change of the model. It may
    // run in the middle of an edit, for example on a rank change, and must then leave the typed
    // text alone.
    void Show() {
        const GuildMotdButtons buttons = m_motd.Buttons();
        const struct {
            uint32_t code;
            bool enabled;
        } states[] = {{GUILD_MOTD_CHILD_EDIT_BTN, buttons.editEnabled},
                      {GUILD_MOTD_CHILD_CANCEL, buttons.cancelEnabled},
                      {GUILD_MOTD_CHILD_SUBMIT, buttons.submitEnabled}};
        for (const auto& state : states)
            if (const uint32_t button = FrameGetChild(frameId, state.code)) {
                FrameShow(button, buttons.shown ? 1 : 0);
                // A hidden button is disabled as well, because Press tests the enabled state and
                // not the visibility.
                FrameEnable(button, buttons.shown && state.enabled ? 1 : 0);
            }
        if (const uint32_t edit = FrameGetChild(frameId, GUILD_MOTD_CHILD_EDIT)) {
            // Why: while editing, the edit keeps what the player types; it is set only as editing starts.
            if (!m_motd.Editing() || !m_shownEditing) CtlEditSetText(edit, m_motd.Text().c_str());
            FrameSendMsg(edit, CTL_EDIT_MSG_SET_READ_ONLY, m_motd.ReadOnly() ? 1 : 0, nullptr);
        }
        // Updated after the text decision above, which needs the previous state. When editing
        // starts, the old value is false and the text is set; a second Show during the edit finds
        // true and leaves it; once editing ends the model's text is put back.
        m_shownEditing = m_motd.Editing();
        if (const uint32_t author = FrameGetChild(frameId, GUILD_MOTD_CHILD_AUTHOR))
            CtlTextSetText(author, m_motd.AuthorCoded().c_str());
        FrameInvalidateLayout(frameId);
        // The buttons' line comes and goes with the rank.
        FrameInvalidateSize(frameId);
    }

    CGuildMotd m_motd;
    // Whether the last Show ran while editing.
    bool m_shownEditing = false;
};

// ---- The history

class GuildHistoryPane : public UiCtlHandler {
public:
    // The list has no procedure of its own and serves as the parent of the event rows. The model
    // is filled before Show turns its rows into frames.
    void OnCreate(uintptr_t) override {
        GpMakeTitle(frameId, GP_TEXT_HISTORY_TITLE);
        FrameCreate(frameId, GP_STYLE_CHILD, GUILD_HISTORY_CHILD_EVENTS, nullptr, 0, u"ListEvents");
        m_history.Fill();
        FrameSubscribeMsg(frameId, UI_MSG_GUILD_HISTORY_EVENT);
        FrameApplyForm(frameId, u"GuildHistory");
        Show();
    }
    // The list fills the pane below the title, from the bottom up. Rows are children of the list,
    // so they are placed with the list's height and not the pane's; their tops are 4, 32, 60 and
    // so on.
    void OnLayout(uintptr_t record) override {
        const FrameMsgLayout& layout = *(const FrameMsgLayout*)record;
        if (const uint32_t title = FrameGetChild(frameId, 0))
            GpPlaceFromTop(title, 0, 0, layout.width, GP_LINE, layout.height);
        const uint32_t list = FrameGetChild(frameId, GUILD_HISTORY_CHILD_EVENTS);
        if (!list) return;
        const float height = layout.height > GP_LINE ? layout.height - GP_LINE : 0;
        FrameSetRect(list, {0, 0}, {layout.width, height});
        for (uint32_t i = 0; i < m_history.Rows().size(); ++i)
            if (const uint32_t row = FrameGetChild(list, i))
                GpPlaceFromTop(row, 0, (float)i * GP_EVENT_HEIGHT + 4, layout.width, GP_EVENT_HEIGHT - 8, height);
    }
    // The title line and a row per event.
    void OnMeasure(uintptr_t record) override {
        // Three events give 20 + 3 * 28 = 104; an empty history is just the title line, 20.
        const FrameMsgMeasure& measure = *(const FrameMsgMeasure*)record;
        *measure.result = {measure.width, GP_LINE + GP_EVENT_HEIGHT * (float)m_history.Rows().size()};
    }
    bool AnswerMsg(const FrameMsgHdr* hdr, uintptr_t msg, void*, int32_t* answer) {
        *answer = 0;
        if (hdr->msgId != UI_MSG_GUILD_HISTORY_EVENT) return false;
        // The rows are rebuilt when OnEvent returns true; otherwise the frames stay as they are,
        // though the message still counts as handled.
        if (m_history.OnEvent((const GuildUiEvent*)msg)) Show();
        return true;
    }

private:
    // Row i (child code i) shows the i-th row, the newest first.
    void Show() {
        const uint32_t list = FrameGetChild(frameId, GUILD_HISTORY_CHILD_EVENTS);
        if (!list) return;
        // A new event at the front shifts the later ones to the next code, so the rows are made
        // anew. The old ones must go first, because the new ones reuse the codes from 0.
        FrameDestroyChildren(list);
        for (uint32_t i = 0; i < m_history.Rows().size(); ++i)
            if (const uint32_t row = FrameCreate(list, GP_STYLE_CHILD, i, CtlTextProc, 0, nullptr))
                CtlTextSetText(row, m_history.Rows()[i].c_str());
        FrameInvalidateLayout(frameId);
        FrameInvalidateSize(frameId);
    }

    CGuildHistory m_history;
};

} // namespace

// The pane class is local to this unit, so this procedure is what other code passes to FrameCreate
// to make the pane.
int32_t GuildMotdPaneProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return UiCtlInstance<GuildMotdPane>::Proc(hdr, msg, result);
}
int32_t GuildHistoryPaneProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return UiCtlInstance<GuildHistoryPane>::Proc(hdr, msg, result);
}
