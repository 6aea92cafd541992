// TemplatesSave.cpp: the template save window: the template to store (read from the source character,
// waited for as its PvP equipment record, or carried by the request), the typed name followed in the list
// (an existing name or a folder selected as it is typed), the buttons' rules, saving with the result in
// the chat log, and the notice when the source hero leaves before its equipment came.
#include "Vq/Ui/Game/Templates/TemplatesSave.h"

#include "Base/Rtl/Log.h"
#include "Engine/Controls/CtlBtn.h"
#include "Engine/Controls/CtlEdit.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Text/Text.h"
#include "Vq/Account/AcctCliTemplate.h"
#include "Vq/Char/Cli/ChCliHero.h"
#include "Vq/Lang/LangText.h"
#include "Vq/Ui/Game/Templates/TemplatesCode.h"
#include "Vq/Ui/Game/Templates/TemplatesHelpers.h"
#include "Vq/Ui/Game/Templates/TemplatesListFrame.h"
#include "Vq/Ui/Game/Templates/TemplatesLoad.h"
#include "Vq/Ui/Game/Templates/TemplatesStorageMenu.h"
#include "Vq/Ui/Game/Templates/TemplatesSummary.h"
#include "Vq/Ui/UiCtlHandler.h"

#include <algorithm>
#include <string>

namespace {

// Holds one template in memory and writes it to the local store under a typed name. OnCreate takes
// type and source from the request, and Fill either copies the data at once or, for a source's
// equipment, only asks for it, leaving OnEquipmentReady to finish. The flag m_ready is the gate
// that UpdateButtons, UpdateSummary and Save consult. Name field and list follow each other:
// FollowName selects what was typed, and OnListNotify writes the picked name back. The update
// methods read the field and the selection from child frames, so CreateChildren has to run before
// them.
constexpr uint32_t TSV_BUTTON_STYLE = 0x40100, TSV_EDIT_STYLE = 0x40100, TSV_SUMMARY_STYLE = 0x1100;
constexpr uint32_t TSV_LABEL_STYLE = 0x100;
constexpr uint32_t TSV_NAMELESS = 3, TSV_TEXT_LITERAL = 8;
constexpr uint32_t TSV_TITLE_SKILL = 58904, TSV_TITLE_EQUIP = 58903;
constexpr float TSV_BUTTON_WIDTH = 100, TSV_LIST_MIN = 120, TSV_SPACING = 4;
// The string parameter after TEXT_PARAM_STR1: the result line in Save puts the stored path there
// and the kind of template in TEXT_PARAM_SEGMENT1.
constexpr unsigned TSV_PARAM_NAME = TEXT_PARAM_STR1 + 1;

// Letters A-Z compared without case, everything else as it stands.
bool TsvSameName(const std::u16string& a, const wchar* b) {
    // 'A' (65) becomes 'a' (97). Letters outside A-Z are not folded, so an accented capital and
    // its small form count as different names.
    const auto lower = [](wchar ch) { return ch >= u'A' && ch <= u'Z' ? (wchar)(ch + (u'a' - u'A')) : ch; };
    size_t n = 0;
    for (; n < a.size() && b[n]; ++n)
        if (lower(a[n]) != lower(b[n])) return false;
    // Both texts must end together: "Fire" against "Fire 2" leaves the loop at n = 4 with b[4] a
    // space, so they differ.
    return n == a.size() && !b[n];
}

class TemplatesSave : public UiCtlHandler {
public:
    void OnCreate(uintptr_t record) override {
        // The record points at a word that holds the address of the request, hence the two steps
        // of indirection.
        const TemplatesOpenRequest* open = record ? (const TemplatesOpenRequest*)*(const uintptr_t*)record : nullptr;
        // Why: the request comes through a UI broadcast any module may send; without a usable one the window
        // opens for skills with nothing to save instead of stopping the game.
        if (!open || open->templateType >= ACCOUNT_TEMPLATE_TYPES) {
            LogMsg(LOG_ERROR, "TemplatesSave: opened without a usable request (type %u); nothing can be saved",
                   open ? open->templateType : ACCOUNT_TEMPLATE_TYPES);
            // Clearing the pointer skips Fill, so m_ready stays false and m_type keeps its skill
            // default; the rest of the window is still built.
            open = nullptr;
        } else {
            m_type = open->templateType;
            // Agent 0 means there is no source character and the template data travels in the
            // request itself.
            m_source = open->agent;
        }
        if (m_source) {
            const wchar* name = TemplatesGetCalls().agentName(m_source);
            if (!name) {
                LogMsg(LOG_ERROR, "TemplatesSave: agent %u has no name; shown without one", m_source);
                name = TextGet(TSV_NAMELESS);
            }
            // Kept as a copy because SourceLeft puts the name in its notice after the agent has
            // gone.
            m_sourceName = name;
        }
        // Runs before the children exist, which is fine as it only sets members; the first
        // UpdateButtons and UpdateSummary then already see the right m_ready.
        if (open) Fill(open);
        CreateChildren();
        // The list is created without a type, so it learns it here, before UpdateButtons asks for
        // its selection.
        FrameSendMsg(Child(TEMPLATES_SAVE_CHILD_LIST), TEMPLATES_LIST_MSG_SET_TYPE, m_type, nullptr);
        UpdateButtons();
        UpdateSummary();
        FrameSubscribeMsg(frameId, CHAR_UI_HERO_DEACTIVATED);
        FrameSubscribeMsg(frameId, UI_MSG_PVP_EQUIPMENT_READY);
    }

    // Returns true for the two subscribed broadcasts even when they concern another agent or
    // inventory, and false for other messages.
    bool AnswerMsg(const FrameMsgHdr* hdr, uintptr_t msg, void*, int32_t* answer) {
        *answer = 0;
        switch (hdr->msgId) {
        case CHAR_UI_HERO_DEACTIVATED:
            // The test of m_source keeps a broadcast with agent 0 from matching a window that has
            // no source, or whose source has already left.
            if (msg && m_source && ((const CharCliHeroActive*)msg)->agent == m_source) SourceLeft();
            return true;
        case UI_MSG_PVP_EQUIPMENT_READY:
            if (msg) OnEquipmentReady(((const ItemUiInventory*)msg)->inventory);
            return true;
        default: return false;
        }
    }

    void OnNotify(uintptr_t record) override {
        const FrameNotifyRecord& n = *(const FrameNotifyRecord*)record;
        switch (n.childCode) {
        case TEMPLATES_SAVE_CHILD_CLOSE:
            if (n.notifyId == CTL_BTN_NOTIFY_CLICKED) FrameDestroy(frameId);
            return;
        case TEMPLATES_SAVE_CHILD_OPEN:
            if (n.notifyId != CTL_BTN_NOTIFY_CLICKED) return;
            // Entering a folder can change what is selected, so the save and open buttons are
            // worked out again right after it.
            FrameSendMsg(Child(TEMPLATES_SAVE_CHILD_LIST), TEMPLATES_LIST_MSG_ENTER, 0, nullptr);
            UpdateButtons();
            return;
        case TEMPLATES_SAVE_CHILD_SAVE:
            if (n.notifyId == CTL_BTN_NOTIFY_CLICKED) Save();
            return;
        case TEMPLATES_SAVE_CHILD_REFRESH:
            if (n.notifyId == CTL_BTN_NOTIFY_CLICKED)
                FrameSendMsg(Child(TEMPLATES_SAVE_CHILD_LIST), TEMPLATES_LIST_MSG_RELOAD, 0, nullptr);
            return;
        case TEMPLATES_SAVE_CHILD_NAME: OnEditNotify(n.notifyId); return;
        case TEMPLATES_SAVE_CHILD_LIST: OnListNotify(n); return;
        default: return;
        }
    }

    void OnLayout(uintptr_t record) override {
        const FrameMsgLayout& l = *(const FrameMsgLayout*)record;
        // With a text height of 16 the gap is 8 and a row is 24.
        const float gap = FrameGetTextHeight(frameId) / 2, row = FrameGetTextHeight(frameId) * 1.5f;
        // Save and open folder share the second place: whichever is shown.
        const uint32_t places[4] = {0, 1, 1, 2};
        // Relies on the child codes from CLOSE (0) to REFRESH (3) being consecutive, as they index
        // places: refresh has place 2 and starts at x = 200.
        for (uint32_t code = TEMPLATES_SAVE_CHILD_CLOSE; code <= TEMPLATES_SAVE_CHILD_REFRESH; ++code)
            FrameSetRect(Child(code), {places[code] * TSV_BUTTON_WIDTH, 0}, {TSV_BUTTON_WIDTH, row});
        MathVec2 label = {};
        FrameMeasure(&label, Child(TEMPLATES_SAVE_CHILD_NAME_LABEL), {l.width, l.height});
        const float nameRow = row + gap;
        FrameSetRect(Child(TEMPLATES_SAVE_CHILD_NAME_LABEL), {0, nameRow}, {label.x, row});
        // A label wider than the window would give a negative width; the field shrinks to 0
        // instead.
        FrameSetRect(Child(TEMPLATES_SAVE_CHILD_NAME), {label.x, nameRow}, {std::max(l.width - label.x, 0.0f), row});
        MathVec2 summary = {};
        FrameMeasure(&summary, Child(TEMPLATES_SAVE_CHILD_SUMMARY), {l.width, l.height});
        const float top = l.height - summary.y;
        FrameSetRect(Child(TEMPLATES_SAVE_CHILD_SUMMARY), {0, top}, {l.width, summary.y});
        // Despite its name, listTop is the lower edge of the list. With text height 16, window
        // height 300 and summary height 100, bottom is 64, top is 200 and listTop is 192, so the
        // list is 128 high. The maximum keeps the height from going negative in a low window.
        const float bottom = nameRow + row + gap, listTop = std::max(bottom, top - gap);
        FrameSetRect(Child(TEMPLATES_SAVE_CHILD_LIST), {0, bottom}, {l.width, listTop - bottom});
        // The notice exists only after SourceLeft made it. It covers the upper part of the list
        // and is cut to the list's height.
        if (const uint32_t notice = Child(TEMPLATES_SAVE_CHILD_NOTICE)) {
            MathVec2 size = {};
            FrameMeasure(&size, notice, {l.width, l.height});
            FrameSetRect(notice, {0, bottom}, {l.width, std::min(size.y, listTop - bottom)});
        }
        // Two rows, three gaps, the summary and the smallest list: with text height 16 and summary
        // height 100 this is 48 + 120 + 100 + 4 + 24 = 296. At that height OnLayout leaves the
        // list 124, which is TSV_LIST_MIN plus TSV_SPACING. The width has no minimum.
        FrameSetMinSize(frameId, {0, (int32_t)(2 * row + TSV_LIST_MIN + summary.y + TSV_SPACING + 3 * gap)});
    }

private:
    uint32_t Child(uint32_t code) const { return FrameGetChild(frameId, code); }

    // Sets m_ready only when the data is at hand and in range. For a source's equipment it stays
    // false here, and the window opens waiting.
    void Fill(const TemplatesOpenRequest* open) {
        if (m_source) {
            if (m_type == ACCOUNT_TEMPLATE_TYPE_EQUIP) {
                // Remembered as the key by which OnEquipmentReady recognises its own answer; with
                // 0 no announcement is accepted.
                m_inventory = TemplatesGetCalls().agentInventory(m_source);
                if (m_inventory)
                    TemplatesWindowGetCalls().requestPvpEquipment(m_inventory);
                else
                    LogMsg(LOG_ERROR, "TemplatesSave: agent %u has no inventory; no equipment to save", m_source);
            } else {
                // Skills can be read from the agent on the spot, so no later message is needed for
                // them.
                TemplatesSkillsReadFromAgent(m_source, &m_skill);
                m_ready = TemplatesSkillsInRange(m_skill) != 0;
            }
            return;
        }
        // Why: the data came with a broadcast; the store and the summary assert on values out of range.
        const TemplatesOpenSave* save = (const TemplatesOpenSave*)open;
        // Reading the longer record is valid only because the agent is 0 here; a request with an
        // agent ends before these fields. Only the member that belongs to m_type is filled.
        if (m_type == ACCOUNT_TEMPLATE_TYPE_EQUIP) {
            m_equip = save->equip;
            m_ready = TemplatesEquipmentInRange(m_equip) != 0;
        } else {
            m_skill = save->skill;
            m_ready = TemplatesSkillsInRange(m_skill) != 0;
        }
        if (!m_ready) LogMsg(LOG_ERROR, "TemplatesSave: the template sent is out of range; nothing can be saved");
    }

    void CreateChildren() {
        const TemplatesWindowCalls& calls = TemplatesWindowGetCalls();
        struct Button {
            uint32_t code, textId;
        };
        for (const Button& b : {Button{TEMPLATES_SAVE_CHILD_CLOSE, TEXT_ID_CANCEL},
                                Button{TEMPLATES_SAVE_CHILD_OPEN, TEMPLATES_TEXT_OPEN_FOLDER},
                                Button{TEMPLATES_SAVE_CHILD_SAVE, TEMPLATES_TEXT_SAVE},
                                Button{TEMPLATES_SAVE_CHILD_REFRESH, TEMPLATES_TEXT_REFRESH}}) {
            const CtlBtnCreateParam caption = {TextGet(b.textId)};
            FrameCreate(frameId, TSV_BUTTON_STYLE, b.code, calls.buttonProc, (uintptr_t)&caption, nullptr);
        }
        const uint32_t edit = FrameCreate(frameId, TSV_EDIT_STYLE, TEMPLATES_SAVE_CHILD_NAME, calls.editProc, 0, u"Name");
        CtlEditSetMaxChars(edit, ACCOUNT_TEMPLATE_NAME_CHARS);
        FrameCreate(frameId, 0, TEMPLATES_SAVE_CHILD_LIST, TemplatesListProc, 0, nullptr);
        FrameCreate(frameId, TSV_SUMMARY_STYLE, TEMPLATES_SAVE_CHILD_SUMMARY, calls.summaryProc, 0, nullptr);
        const uint32_t label = FrameCreate(frameId, TSV_LABEL_STYLE, TEMPLATES_SAVE_CHILD_NAME_LABEL, CtlTextProc,
                                           (uintptr_t)TextGet(TEMPLATES_TEXT_NAME_LABEL), nullptr);
        CtlTextSetColor(label, TEMPLATES_NAME_COLOR);
    }

    // Reads the field afresh on each call, so callers see the current text; an empty field gives
    // an empty string.
    std::u16string Name() const {
        const uint32_t edit = Child(TEMPLATES_SAVE_CHILD_NAME);
        // One more than the length, for the terminator.
        const unsigned chars = CtlEditGetTextLength(edit) + 1;
        std::u16string text(chars, u'\0');
        CtlEditGetText(edit, chars, text.data());
        // Cuts the string at the first null, so the terminator does not count in size() or get
        // into the middle of a joined path.
        text.resize(std::char_traits<wchar>::length(text.c_str()));
        return text;
    }
    std::u16string ListPath() const {
        // The message carries no length, so the list must write at most
        // ACCOUNT_TEMPLATE_NAME_CHARS characters, terminator included. If it writes nothing, the
        // path is empty.
        wchar path[ACCOUNT_TEMPLATE_NAME_CHARS] = {};
        FrameSendMsg(Child(TEMPLATES_SAVE_CHILD_LIST), TEMPLATES_LIST_MSG_GET_PATH, 0, path);
        return path;
    }
    TemplatesListSelection Selection() const {
        // The starting value means "no template selected", which UpdateButtons treats as a case
        // for the save button.
        TemplatesListSelection selection = {0, 1};
        FrameSendMsg(Child(TEMPLATES_SAVE_CHILD_LIST), TEMPLATES_LIST_MSG_GET_SELECTION, 0, &selection);
        return selection;
    }
    void Select(TemplatesListSelection selection) {
        FrameSendMsg(Child(TEMPLATES_SAVE_CHILD_LIST), TEMPLATES_LIST_MSG_SELECT, (uintptr_t)&selection, nullptr);
    }

    void UpdateButtons() {
        const uint32_t save = Child(TEMPLATES_SAVE_CHILD_SAVE), open = Child(TEMPLATES_SAVE_CHILD_OPEN);
        const TemplatesListSelection selection = Selection();
        // Without data the save button is shown, disabled, even when a folder is selected. With
        // data, a selected folder or parent entry replaces it with the open button.
        if (!m_ready || selection.isTemplate) {
            FrameShow(save, 1);
            // Saving needs both the data and at least one character in the name field.
            FrameEnable(save, m_ready && CtlEditGetTextLength(Child(TEMPLATES_SAVE_CHILD_NAME)) ? 1 : 0);
            FrameShow(open, 0);
        } else {
            FrameShow(save, 0);
            FrameEnable(save, 0);
            FrameShow(open, 1);
            // Among entries that are not templates, id 0 stands for the parent: {5, 0} reads "open
            // folder" and {0, 0} "parent folder".
            CtlBtnSetText(open, TextGet(selection.id ? TEMPLATES_TEXT_OPEN_FOLDER : TEMPLATES_TEXT_PARENT_FOLDER));
        }
        FrameInvalidateLayout(frameId);
    }

    void UpdateSummary() {
        const uint32_t summary = Child(TEMPLATES_SAVE_CHILD_SUMMARY);
        const std::u16string name = Name();
        std::u16string title;
        // The typed name wins over the source's name, and the nameless text is used when both are
        // empty.
        if (!name.empty())
            title = TextFormat(TSV_TEXT_LITERAL, TEXT_PARAM_STR1, name.c_str());
        else if (!m_sourceName.empty())
            title = TextFormat(m_type == ACCOUNT_TEMPLATE_TYPE_SKILL ? TSV_TITLE_SKILL : TSV_TITLE_EQUIP, TEXT_PARAM_SEGMENT1,
                               m_sourceName.c_str());
        else
            title = TextGet(TSV_NAMELESS);
        FrameSendMsg(summary, TEMPLATES_SUMMARY_MSG_SET_TITLE, (uintptr_t)title.c_str(), nullptr);
        // While the data is missing the summary is told 0, so it is not handed the zeroed m_skill
        // or m_equip as if it were a template.
        if (!m_ready)
            FrameSendMsg(summary, TEMPLATES_SUMMARY_MSG_SET_TEMPLATE, 0, nullptr);
        else if (m_type == ACCOUNT_TEMPLATE_TYPE_SKILL)
            FrameSendMsg(summary, TEMPLATES_SUMMARY_MSG_SET_SKILL, (uintptr_t)&m_skill, nullptr);
        else
            FrameSendMsg(summary, TEMPLATES_SUMMARY_MSG_SET_EQUIP, (uintptr_t)&m_equip, nullptr);
        // OnLayout places the list above the measured height of the summary, so new summary
        // contents need a new layout.
        FrameInvalidateLayout(frameId);
    }

    void OnEditNotify(unsigned notifyId) {
        switch (notifyId) {
        case CTL_EDIT_NOTIFY_CHANGED: FollowName(); return;
        case CTL_EDIT_NOTIFY_ENTER: {
            const uint32_t save = Child(TEMPLATES_SAVE_CHILD_SAVE);
            // Enter presses whichever of the two buttons is shown: with a folder selected it opens
            // the folder, otherwise it goes for saving.
            CtlBtnClick(FrameIsShown(save) ? save : Child(TEMPLATES_SAVE_CHILD_OPEN));
            return;
        }
        // Escape only takes the key focus from the field; the window stays open.
        case CTL_EDIT_NOTIFY_ESCAPE: FrameSetKeyFocus(0); return;
        default: return;
        }
    }

    void OnListNotify(const FrameNotifyRecord& n) {
        switch (n.notifyId) {
        // Leaves the typed text alone; only the buttons and the summary are brought up to date.
        case TEMPLATES_LIST_NOTIFY_CLEARED: break;
        // Activating an entry goes through the save button rather than calling Save directly.
        case TEMPLATES_LIST_NOTIFY_ACTIVATED: CtlBtnClick(Child(TEMPLATES_SAVE_CHILD_SAVE)); return;
        case TEMPLATES_LIST_NOTIFY_SELECTED: {
            const TemplatesListSelection* selection = (const TemplatesListSelection*)n.wparam;
            AcctCliTemplateStore* store = TemplatesWindowGetCalls().store();
            if (!selection || !store) return;
            const uint32_t edit = Child(TEMPLATES_SAVE_CHILD_NAME);
            // Selecting {7, 1} writes the name of template 7 and {5, 0} empties the field. With id
            // 0, the parent entry or no selection, the typed text stays.
            if (selection->isTemplate && selection->id)
                CtlEditSetText(edit, AcctCliTemplateGetName(store, selection->id));
            else if (!selection->isTemplate && selection->id)
                CtlEditSetText(edit, u"");
            break;
        }
        default: return;
        }
        UpdateButtons();
        UpdateSummary();
    }

    // The typed name picks what it names in the current folder: "name\" a folder, "..\" the parent
    // entry, otherwise a template of that name (or nothing).
    void FollowName() {
        AcctCliTemplateStore* store = TemplatesWindowGetCalls().store();
        std::u16string text = Name();
        const std::u16string path = ListPath();
        // The store is asked with the list's path minus its first character: "\PvP\" becomes
        // "PvP\". A path of one character or none gives an empty filter.
        const std::u16string filter = path.size() > 1 ? path.substr(1) : u"";
        if (store && !text.empty() && text.back() == u'\\') {
            // "Fire\" is looked up as "Fire". The list selection is touched only if a folder or
            // the parent matches; otherwise it and the text stay.
            text.pop_back();
            unsigned id = 0;
            bool found = false;
            // The store advances id on each call, starting from 0. Testing found first stops
            // before another call, so id still names the match.
            while (!found && AcctCliTemplateNextDir(store, m_type, filter.c_str(), &id)) {
                const wchar* dir = AcctCliTemplateGetDirPath(store, id);
                // Ends up at the last part of the path: for "PvP\Fire" it points at "Fire", and
                // without a separator at the whole text.
                const wchar* last = dir;
                for (const wchar* at = dir; *at; ++at)
                    if (*at == u'\\') last = at + 1;
                found = TsvSameName(text, last);
            }
            if (found) {
                // Only selects the folder; the open button then enters it. The field is emptied so
                // the folder's name does not stay behind as a template name.
                Select({id, 0});
                CtlEditSetText(Child(TEMPLATES_SAVE_CHILD_NAME), u"");
            } else if (text == u"..") {
                // Reached only when no folder has that name; {0, 0} is the list's parent entry.
                Select({0, 0});
                CtlEditSetText(Child(TEMPLATES_SAVE_CHILD_NAME), u"");
            }
        } else if (store) {
            unsigned id = 0;
            bool found = false;
            while (!found && AcctCliTemplateNextInDir(store, m_type, filter.c_str(), &id))
                found = TsvSameName(text, AcctCliTemplateGetName(store, id));
            // Without a match {0, 1} clears the selection, so a folder picked earlier no longer
            // hides the save button from a new name.
            Select(found ? TemplatesListSelection{id, 1} : TemplatesListSelection{0, 1});
        }
        UpdateButtons();
        UpdateSummary();
    }

    void Save() {
        AcctCliTemplateStore* store = TemplatesWindowGetCalls().store();
        const std::u16string name = Name();
        // Why: the button is off for these, but Enter or a double-click may still reach here.
        if (!m_ready || name.empty() || !store) {
            LogMsg(LOG_ERROR, "TemplatesSave: save pressed without a template or a name; nothing saved");
            return;
        }
        // The store cleans the name (no leading separator, no "."), which keeps it under the type's folder.
        const std::u16string stored = ListPath() + name;
        // Starts as NONE so that a failure for which the store gives no reason gets the general
        // text instead of the file one.
        unsigned error = ACCOUNT_TEMPLATE_ERROR_NONE;
        const unsigned saved = m_type == ACCOUNT_TEMPLATE_TYPE_EQUIP
                                   ? AcctCliTemplateSaveEquip(store, ACCOUNT_TEMPLATE_STORE_LOCAL, stored.c_str(), m_equip, &error)
                                   : AcctCliTemplateSaveSkill(store, ACCOUNT_TEMPLATE_STORE_LOCAL, stored.c_str(), m_skill, &error);
        const uint32_t textId = saved ? TEMPLATES_TEXT_SAVED
                                : error == ACCOUNT_TEMPLATE_ERROR_FILE ? TEMPLATES_TEXT_SAVE_FAILED_FILE
                                                                       : TEMPLATES_TEXT_SAVE_FAILED;
        const std::u16string kind = TemplatesGetKindName(ACCOUNT_TEMPLATE_STORE_LOCAL, m_type);
        TemplatesWindowGetCalls().chatLog(
            TextFormat(textId, TEXT_PARAM_SEGMENT1, kind.c_str(), TSV_PARAM_NAME, stored.c_str()));
        // The window closes after a failed save too, which leaves the chat line as the report.
        // This comes last, after the texts have been built from the members.
        FrameDestroy(frameId);
    }

    void OnEquipmentReady(uint32_t inventory) {
        // Drops announcements that come after the data is held or the source has left, that
        // concern skills, or that name another inventory, so a broadcast for someone else cannot
        // replace the template.
        if (m_ready || !m_source || m_type != ACCOUNT_TEMPLATE_TYPE_EQUIP || !m_inventory || inventory != m_inventory)
            return;
        ItemCliEquipSpec record;
        // A failed read leaves m_ready false, so a later announcement for the same inventory tries
        // again.
        if (!TemplatesWindowGetCalls().getPvpEquipment(inventory, &record)) {
            LogMsg(LOG_ERROR, "TemplatesSave: inventory %u announced its PvP equipment without a record; still waiting",
                   inventory);
            return;
        }
        // A record that cannot be converted also leaves the window waiting, with the save button
        // off.
        if (!TemplatesEquipmentFromRecord(record, &m_equip)) return;
        // Must be set before the two updates, which both read it.
        m_ready = true;
        UpdateButtons();
        UpdateSummary();
    }

    void SourceLeft() {
        // Cleared first, so a record that arrives late is ignored by OnEquipmentReady and a second
        // departure no longer matches.
        m_source = 0;
        // A window that already holds its data needs no source and carries on without a notice.
        // The child test prevents a second notice under the same code.
        if (!m_ready && !Child(TEMPLATES_SAVE_CHILD_NOTICE)) {
            TemplatesRedNotice(frameId, TEMPLATES_SAVE_CHILD_NOTICE,
                               TextFormat(TEMPLATES_TEXT_SOURCE_LEFT, TEXT_PARAM_SEGMENT1, m_sourceName.c_str()));
            FrameSendMsg(Child(TEMPLATES_SAVE_CHILD_LIST), TEMPLATES_LIST_MSG_SET_AGENT, 0, nullptr);
            UpdateButtons();
        }
    }

    // The default is what a window opened without a usable request works with.
    uint32_t m_type = ACCOUNT_TEMPLATE_TYPE_SKILL;
    // m_source is 0 when the request carried the data or the source has left; m_inventory is set
    // only for a source's equipment.
    uint32_t m_source = 0, m_inventory = 0;
    std::u16string m_sourceName;
    // True once the member for m_type holds usable data; after that nothing in the class sets it
    // back.
    bool m_ready = false;
    AccountTemplateDataEquip m_equip = {};
    AccountTemplateDataSkill m_skill = {};
};

} // namespace

int32_t TemplatesSaveProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return UiCtlInstance<TemplatesSave>::Proc(hdr, msg, result);
}
