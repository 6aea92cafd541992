// TemplatesLoad.cpp: the template load window: its target, the buttons' rules (load, or open folder for a
// folder entry), loading the selected template onto the target with the result in the chat log, and the
// notice when the target hero leaves.
#include "Vq/Ui/Game/Templates/TemplatesLoad.h"

#include "Base/Rtl/Log.h"
#include "Engine/Controls/CtlBtn.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Text/Text.h"
#include "Vq/Account/AcctCliTemplate.h"
#include "Vq/Char/Cli/ChCliHero.h"
#include "Vq/Lang/LangText.h"
#include "Vq/Ui/Controls/UiCtlDlg.h"
#include "Vq/Ui/Controls/UiTip.h"
#include "Vq/Ui/Game/Templates/TemplatesCode.h"
#include "Vq/Ui/Game/Templates/TemplatesHelpers.h"
#include "Vq/Ui/Game/Templates/TemplatesListFrame.h"
#include "Vq/Ui/Game/Templates/TemplatesStorageMenu.h"
#include "Vq/Ui/Game/Templates/TemplatesSummary.h"
#include "Vq/Ui/UiCtlHandler.h"

#include <algorithm>
#include <string>

namespace {

constexpr uint32_t TLD_BUTTON_STYLE = 0x40100, TLD_SUMMARY_STYLE = 0x1100, TLD_NOTICE_STYLE = 0x24080;
// Text id shown in place of the target's name when the agent has none.
constexpr uint32_t TLD_NAMELESS = 3;
constexpr float TLD_BUTTON_WIDTH = 100, TLD_LIST_MIN = 120, TLD_SPACING = 4;
// Counted up from the first id of each kind, so this holds only while the STR and SEGMENT ids stay
// consecutive.
constexpr unsigned TEXT_PARAM_STR3 = TEXT_PARAM_STR1 + 2, TEXT_PARAM_SEGMENT2 = TEXT_PARAM_SEGMENT1 + 1;

// The window keeps no copy of the selection: the list child owns it, and Selection() asks for it
// whenever the buttons are worked out or a load starts. List notifications and party changes lead
// to UpdateButtons, a click on the load button leads to Load, which closes the window, and the
// target's departure leads to TargetLeft, after which the window stays open but can load nothing.
class TemplatesLoad : public UiCtlHandler {
public:
    void OnCreate(uintptr_t record) override {
        // The record points to a slot that holds the request's address, hence the two
        // dereferences. Either level may be null, and both cases end in the branch below.
        const TemplatesOpenRequest* open = record ? (const TemplatesOpenRequest*)*(const uintptr_t*)record : nullptr;
        // Why: the request comes through a UI broadcast any module may send; without a usable one the window
        // opens for skills with nothing to load onto instead of stopping the game.
        if (!open || open->templateType >= ACCOUNT_TEMPLATE_TYPES || !open->agent) {
            // One bad part rejects the whole request: a valid type with agent 0 still leaves both
            // m_type and m_target at their defaults. Without a request the log shows
            // ACCOUNT_TEMPLATE_TYPES as the type and 0 as the agent.
            LogMsg(LOG_ERROR, "TemplatesLoad: opened without a usable request (type %u, agent %u); nothing can be loaded",
                   open ? open->templateType : ACCOUNT_TEMPLATE_TYPES, open ? open->agent : 0);
        } else {
            m_type = open->templateType;
            m_target = open->agent;
        }
        if (m_target) {
            const wchar* name = TemplatesGetCalls().agentName(m_target);
            if (!name) {
                LogMsg(LOG_ERROR, "TemplatesLoad: agent %u has no name; shown without one", m_target);
                name = TextGet(TLD_NAMELESS);
            }
            // Copied into the window's own string because TargetLeft and Load use it later, when
            // the agent may be gone.
            m_targetName = name;
        }
        // The children come first because the messages below are addressed through Child(), and
        // UpdateButtons reads the list's selection. With no target the agent messages carry 0.
        CreateChildren();
        FrameSendMsg(Child(TEMPLATES_LOAD_CHILD_LIST), TEMPLATES_LIST_MSG_SET_AGENT, m_target, nullptr);
        FrameSendMsg(Child(TEMPLATES_LOAD_CHILD_LIST), TEMPLATES_LIST_MSG_SET_TYPE, m_type, nullptr);
        FrameSendMsg(Child(TEMPLATES_LOAD_CHILD_SUMMARY), TEMPLATES_SUMMARY_MSG_SET_AGENT, m_target, nullptr);
        UpdateButtons();
        FrameSubscribeMsg(frameId, CHAR_UI_HERO_DEACTIVATED);
        FrameSubscribeMsg(frameId, UI_MSG_PARTY_MEMBERS_CHANGED);
    }

    // Returns true for the two subscribed messages, whether or not they changed anything, and
    // false for the rest; the answer is 0 either way.
    bool AnswerMsg(const FrameMsgHdr* hdr, uintptr_t msg, void*, int32_t* answer) {
        *answer = 0;
        switch (hdr->msgId) {
        case CHAR_UI_HERO_DEACTIVATED:
            // Another hero leaving is ignored. TargetLeft zeroes m_target, so a repeated message
            // for the same hero stops at this test.
            if (msg && m_target && ((const CharCliHeroActive*)msg)->agent == m_target) TargetLeft();
            return true;
        // CanApply refuses skill templates while partyBusy() holds, so the load button can change
        // here though the selection has not.
        case UI_MSG_PARTY_MEMBERS_CHANGED: UpdateButtons(); return true;
        default: return false;
        }
    }

    void OnNotify(uintptr_t record) override {
        const FrameNotifyRecord& n = *(const FrameNotifyRecord*)record;
        switch (n.childCode) {
        case TEMPLATES_LOAD_CHILD_CLOSE:
            if (n.notifyId == CTL_BTN_NOTIFY_CLICKED) FrameDestroy(frameId);
            return;
        case TEMPLATES_LOAD_CHILD_LOAD:
            if (n.notifyId == CTL_BTN_NOTIFY_CLICKED) Load();
            return;
        case TEMPLATES_LOAD_CHILD_OPEN:
            if (n.notifyId != CTL_BTN_NOTIFY_CLICKED) return;
            // The list decides where to go: into the selected folder, or up when the parent entry
            // is selected. The entry that was selected is then no longer the current one, so the
            // buttons are worked out again.
            FrameSendMsg(Child(TEMPLATES_LOAD_CHILD_LIST), TEMPLATES_LIST_MSG_ENTER, 0, nullptr);
            UpdateButtons();
            return;
        case TEMPLATES_LOAD_CHILD_REFRESH:
            if (n.notifyId == CTL_BTN_NOTIFY_CLICKED)
                FrameSendMsg(Child(TEMPLATES_LOAD_CHILD_LIST), TEMPLATES_LIST_MSG_RELOAD, 0, nullptr);
            return;
        case TEMPLATES_LOAD_CHILD_LIST: OnListNotify(n); return;
        default: return;
        }
    }

    // Buttons sit in a row at y 0, the summary ends at the full height, and the list takes what
    // lies between, with a gap on both sides. With text height 16, window height 400 and summary
    // height 100: gap 8, row 24, the summary starts at 300, and the list runs from 32 to 292.
    void OnLayout(uintptr_t record) override {
        const FrameMsgLayout& l = *(const FrameMsgLayout*)record;
        const float gap = FrameGetTextHeight(frameId) / 2, row = RowHeight();
        // Load and open folder share the second place: whichever is shown.
        const uint32_t places[4] = {0, 1, 1, 2};
        // The code doubles as the index into places, so the four button codes must stay 0 to 3 in
        // the order close, load, open, refresh.
        for (uint32_t code = TEMPLATES_LOAD_CHILD_CLOSE; code <= TEMPLATES_LOAD_CHILD_REFRESH; ++code)
            FrameSetRect(Child(code), {places[code] * TLD_BUTTON_WIDTH, 0}, {TLD_BUTTON_WIDTH, row});
        MathVec2 summary = {};
        FrameMeasure(&summary, Child(TEMPLATES_LOAD_CHILD_SUMMARY), {l.width, l.height});
        const float top = l.height - summary.y;
        FrameSetRect(Child(TEMPLATES_LOAD_CHILD_SUMMARY), {0, top}, {l.width, summary.y});
        const float bottom = row + gap;
        // Keeps the list's height from going negative in a short window: with the numbers above
        // but height 120, top - gap is 12, so listTop becomes 32 and the list gets height 0.
        const float listTop = std::max(bottom, top - gap);
        FrameSetRect(Child(TEMPLATES_LOAD_CHILD_LIST), {0, bottom}, {l.width, listTop - bottom});
        // The notice exists only once the target has left. It lies over the list from the list's
        // lower edge and is cut to the list's height.
        if (const uint32_t notice = Child(TEMPLATES_LOAD_CHILD_NOTICE)) {
            MathVec2 size = {};
            FrameMeasure(&size, notice, {l.width, l.height});
            FrameSetRect(notice, {0, bottom}, {l.width, std::min(size.y, listTop - bottom)});
        }
        // Leaves the list at least TLD_LIST_MIN plus TLD_SPACING: 24 + 120 + 100 + 4 + 16 = 264 in
        // the example, where the list gets 156 - 32 = 124. It follows the summary's measured
        // height, so it is set again on each layout.
        const int32_t height = (int32_t)(row + TLD_LIST_MIN + summary.y + TLD_SPACING + 2 * gap);
        FrameSetMinSize(frameId, {0, height});
    }

private:
    // Looked up afresh on each call; 0 means there is no such child, which is how the notice is
    // tested for.
    uint32_t Child(uint32_t code) const { return FrameGetChild(frameId, code); }
    float RowHeight() const { return FrameGetTextHeight(frameId) * 1.5f; }

    void CreateChildren() {
        // The button and summary procedures come from the table so that tests can replace them;
        // the list's procedure is used directly.
        const TemplatesWindowCalls& calls = TemplatesWindowGetCalls();
        struct Button {
            uint32_t code, textId;
        };
        for (const Button& b : {Button{TEMPLATES_LOAD_CHILD_CLOSE, TEXT_ID_CANCEL},
                                Button{TEMPLATES_LOAD_CHILD_LOAD, TEMPLATES_TEXT_LOAD},
                                Button{TEMPLATES_LOAD_CHILD_OPEN, TEMPLATES_TEXT_OPEN_FOLDER},
                                Button{TEMPLATES_LOAD_CHILD_REFRESH, TEMPLATES_TEXT_REFRESH}}) {
            const CtlBtnCreateParam caption = {TextGet(b.textId)};
            FrameCreate(frameId, TLD_BUTTON_STYLE, b.code, calls.buttonProc, (uintptr_t)&caption, nullptr);
        }
        FrameCreate(frameId, 0, TEMPLATES_LOAD_CHILD_LIST, TemplatesListProc, 0, nullptr);
        FrameCreate(frameId, TLD_SUMMARY_STYLE, TEMPLATES_LOAD_CHILD_SUMMARY, calls.summaryProc, 0, nullptr);
    }

    TemplatesListSelection Selection() const {
        // Filled in beforehand so the result is defined even if the list writes nothing.
        TemplatesListSelection selection = {0, 1};
        FrameSendMsg(Child(TEMPLATES_LOAD_CHILD_LIST), TEMPLATES_LIST_MSG_GET_SELECTION, 0, &selection);
        return selection;
    }

    // Whether the template may go onto the target now; *refusal gets the text that says why not, if any.
    bool CanApply(uint32_t templateId, const wchar** refusal) const {
        *refusal = nullptr;
        // The caller must have checked the store, the target and the id; UpdateButtons does so
        // before calling.
        AcctCliTemplateStore* store = TemplatesWindowGetCalls().store();
        unsigned error = ACCOUNT_TEMPLATE_ERROR_NONE;
        uint32_t flags = 0;
        if (AcctCliTemplateGetType(store, templateId) == ACCOUNT_TEMPLATE_TYPE_EQUIP) {
            AccountTemplateDataEquip data = {};
            // A template that cannot be read is refused without a text, so the button is disabled
            // and has no tooltip.
            if (!AcctCliTemplateLoadEquip(store, templateId, &data, &error)) return false;
            uint32_t profession = TEMPLATES_PROFESSION_NONE;
            if (TemplatesEquipmentCanApply(m_target, data, &flags, &profession)) return true;
            *refusal = TemplatesCanApplyErrorText(m_target, flags, profession, 0);
            return false;
        }
        // Any type other than equipment is read as a skill template, as in Load.
        AccountTemplateDataSkill data = {};
        if (!AcctCliTemplateLoadSkill(store, templateId, &data, &error)) return false;
        // A busy party also refuses without a text: the template itself fits, so there are no
        // flags to explain.
        if (TemplatesSkillsCanApply(m_target, data, &flags)) return !TemplatesGetCalls().partyBusy();
        *refusal = TemplatesCanApplyErrorText(m_target, flags, data.profPrimary, data.profSecondary);
        return false;
    }

    // Shows exactly one of load and open folder, as they share a place. For a folder entry, id 0
    // stands for the parent folder; for a template, id 0 means there is nothing to load.
    void UpdateButtons() {
        const TemplatesListSelection selection = Selection();
        const uint32_t load = Child(TEMPLATES_LOAD_CHILD_LOAD), open = Child(TEMPLATES_LOAD_CHILD_OPEN);
        if (!selection.isTemplate) {
            FrameShow(load, 0);
            FrameEnable(load, 0);
            FrameShow(open, 1);
            CtlBtnSetText(open, TextGet(selection.id ? TEMPLATES_TEXT_OPEN_FOLDER : TEMPLATES_TEXT_PARENT_FOLDER));
            FrameClearTooltip(load);
        } else {
            bool canApply = false;
            const wchar* refusal = nullptr;
            // The tests before CanApply are its preconditions; if one fails the button is disabled
            // without a tooltip.
            if (selection.id && m_target && TemplatesWindowGetCalls().store()) canApply = CanApply(selection.id, &refusal);
            FrameEnable(load, canApply ? 1 : 0);
            FrameShow(load, 1);
            FrameShow(open, 0);
            if (refusal) {
                const std::u16string text = refusal;
                // The size is in bytes and includes the terminator: a 10-character text passes (10
                // + 1) * 2 = 22.
                FrameSetTooltip(load, 0, UiTipTextProc, (uintptr_t)text.c_str(), (unsigned)((text.size() + 1) * sizeof(wchar)));
            } else {
                FrameClearTooltip(load);
            }
        }
        FrameInvalidateLayout(frameId);
    }

    void OnListNotify(const FrameNotifyRecord& n) {
        const uint32_t summary = Child(TEMPLATES_LOAD_CHILD_SUMMARY);
        switch (n.notifyId) {
        case TEMPLATES_LIST_NOTIFY_CLEARED:
            UpdateButtons();
            FrameSendMsg(summary, TEMPLATES_SUMMARY_MSG_SET_TEMPLATE, 0, nullptr);
            return;
        // A double-click goes through the load button rather than calling Load directly. The entry
        // code in wparam is not used, as Load takes the template from the list's selection.
        case TEMPLATES_LIST_NOTIFY_ACTIVATED: CtlBtnClick(Child(TEMPLATES_LOAD_CHILD_LOAD)); return;
        case TEMPLATES_LIST_NOTIFY_SELECTED: {
            UpdateButtons();
            const TemplatesListSelection* selection = (const TemplatesListSelection*)n.wparam;
            // Folders have no summary, so only a real template is sent on.
            if (selection && selection->isTemplate && selection->id)
                FrameSendMsg(summary, TEMPLATES_SUMMARY_MSG_SET_TEMPLATE, selection->id, nullptr);
            return;
        }
        default: return;
        }
    }

    // Reads the template again from the store and applies it without repeating CanApply. Once past
    // the first check the window reports to the chat log and closes, even when reading failed; the
    // early return leaves it open.
    void Load() {
        const TemplatesListSelection selection = Selection();
        // Why: the button is only enabled for a selected template, but a click may race a removal.
        AcctCliTemplateStore* store = TemplatesWindowGetCalls().store();
        if (!selection.isTemplate || !selection.id || !m_target || !store) {
            LogMsg(LOG_ERROR, "TemplatesLoad: load pressed without a template or target; nothing loaded");
            return;
        }
        // Taken from the store for this template, not from m_type, which only tells the list what
        // to show.
        const uint32_t type = AcctCliTemplateGetType(store, selection.id);
        unsigned error = ACCOUNT_TEMPLATE_ERROR_NONE;
        bool loaded;
        if (type == ACCOUNT_TEMPLATE_TYPE_EQUIP) {
            AccountTemplateDataEquip data = {};
            loaded = AcctCliTemplateLoadEquip(store, selection.id, &data, &error) != 0;
            if (loaded) TemplatesEquipmentApply(m_target, data);
        } else {
            AccountTemplateDataSkill data = {};
            loaded = AcctCliTemplateLoadSkill(store, selection.id, &data, &error) != 0;
            if (loaded) TemplatesSkillsApply(m_target, data);
        }
        // error starts as NONE, so a failure that sets neither the decode nor the file reason gets
        // the general text.
        const uint32_t textId = loaded                                      ? TEMPLATES_TEXT_LOADED
                                : error == ACCOUNT_TEMPLATE_ERROR_DECODE ? TEMPLATES_TEXT_LOAD_FAILED_DECODE
                                : error == ACCOUNT_TEMPLATE_ERROR_FILE   ? TEMPLATES_TEXT_LOAD_FAILED_FILE
                                                                         : TEMPLATES_TEXT_LOAD_FAILED;
        // Held in local strings because TextFormat is handed bare pointers into them.
        const std::u16string name = AcctCliTemplateGetName(store, selection.id);
        const std::u16string kind = TemplatesGetKindName(ACCOUNT_TEMPLATE_STORE_LOCAL, type);
        TemplatesWindowGetCalls().chatLog(TextFormat(textId, TEXT_PARAM_SEGMENT1, m_targetName.c_str(), TEXT_PARAM_SEGMENT2,
                                                     kind.c_str(), TEXT_PARAM_STR3, name.c_str()));
        FrameDestroy(frameId);
    }

    void TargetLeft() {
        // Cleared before UpdateButtons runs, which then disables the load button for whatever
        // template is selected. m_targetName is kept, as the notice names the one who left.
        m_target = 0;
        if (!Child(TEMPLATES_LOAD_CHILD_NOTICE)) {
            TemplatesRedNotice(frameId, TEMPLATES_LOAD_CHILD_NOTICE,
                               TextFormat(TEMPLATES_TEXT_TARGET_LEFT, TEXT_PARAM_SEGMENT1, m_targetName.c_str()));
        }
        FrameSendMsg(Child(TEMPLATES_LOAD_CHILD_LIST), TEMPLATES_LIST_MSG_SET_AGENT, 0, nullptr);
        FrameSendMsg(Child(TEMPLATES_LOAD_CHILD_SUMMARY), TEMPLATES_SUMMARY_MSG_SET_AGENT, 0, nullptr);
        UpdateButtons();
    }

    uint32_t m_type = ACCOUNT_TEMPLATE_TYPE_SKILL;
    // 0 means there is nobody to load onto. Set only in OnCreate and cleared by TargetLeft, so a
    // window that lost its target never gets another.
    uint32_t m_target = 0;
    std::u16string m_targetName;
};

} // namespace

// Creates the notice and returns its frame without giving it a place; the owning window must do
// that in its layout, as OnLayout does above.
uint32_t TemplatesRedNotice(uint32_t window, uint32_t code, const wchar* text) {
    const uint32_t notice = FrameCreate(window, TLD_NOTICE_STYLE, code, CtlTextProc, 0, nullptr);
    FrameAddClass(notice, UiCtlTipProc, 0);
    CtlTextSetText(notice, text);
    CtlTextSetColor(notice, TEMPLATES_NOTICE_COLOUR);
    FrameSetMouseMask(notice, 17, 0);
    // The notice overlaps the list, so it is given a depth layer of its own.
    FrameSetDepthLayer(notice, 1);
    return notice;
}

// The create parameter is a const TemplatesOpenRequest*, which OnCreate unpacks.
int32_t TemplatesLoadProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return UiCtlInstance<TemplatesLoad>::Proc(hdr, msg, result);
}
