// TemplatesCode.cpp: the template code window: its state (the source character, the template data, ready
// once the data is known), generating the code of a character's build or PvP equipment, decoding a typed
// code, the buttons' rules and actions, and the layout of its rows.
#include "Vq/Ui/Game/Templates/TemplatesCode.h"

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"
#include "Engine/Controls/CtlBtn.h"
#include "Engine/Controls/CtlEdit.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Text/Text.h"
#include "Vq/Account/AcctCliTemplate.h"
#include "Vq/Item/Cli/ItCliRequest.h"
#include "Vq/Lang/LangText.h"
#include "Vq/Ui/Controls/UiCtlFamily.h"
#include "Vq/Ui/Controls/UiCtlSkin.h"
#include "Vq/Ui/Game/GmItemHelpers.h"
#include "Vq/Ui/Game/Templates/TemplatesHelpers.h"
#include "Vq/Ui/Game/Templates/TemplatesNames.h"
#include "Vq/Ui/Game/Templates/TemplatesStorageMenu.h"
#include "Vq/Ui/Game/Templates/TemplatesSummary.h"
#include "Vq/Ui/UiCtlHandler.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace {

// Converts between a build or PvP equipment set and its code text inside one window. With a source
// character the template comes first and GenerateCode writes its code: a build is read at once,
// equipment waits for the record that OnEquipmentReady takes. Without a source, or after an edit,
// Decode goes the other way, from the code edit to the template. Both ways share m_skill, m_equip,
// m_ready and m_valid, and SetButtons has to run before UpdateSummary because it empties a refused
// template. Apply, Save and Chat work from the stored template and do nothing while it is not
// valid.
constexpr uint32_t TEMPLATES_CODE_BUTTON_STYLE = 0x40300;
constexpr uint32_t TEMPLATES_CODE_EDIT_STYLE = 0x300;
constexpr uint32_t TEMPLATES_CODE_NAME_STYLE = 0x20300;
constexpr uint32_t TEMPLATES_CODE_SUMMARY_STYLE = 0x300;
constexpr uint32_t TEMPLATES_CODE_LABEL_STYLE = 0x20300;
constexpr uint32_t TEMPLATES_CODE_NAMELESS = 3;
// Tag handed to FrameDecodeText and compared in OnTextDecoded, so that the answer to a different
// request does not land in the name edit.
constexpr uint32_t TEMPLATES_CODE_DECODED_NAME = 5;
constexpr float TEMPLATES_CODE_EDIT_WIDTH = 300;
constexpr float TEMPLATES_CODE_BUTTON_WIDTH = 100;

// Filled during static initialization; the default table takes function addresses and nothing
// else, so it needs no other module to be set up first.
TemplatesCodeCalls s_codeCalls = TemplatesCodeDefaultCalls();

// m_source sets the mode when the window opens: nonzero shows that agent's template, 0 starts from
// the request's own name and code. It does not say who receives the template; SetButtons and Apply
// ask for the controlled agent each time.
class TemplatesCode : public UiCtlHandler {
public:
    // The order counts: m_type and m_source are set before the steps that branch on them, and the
    // children exist before texts and messages are sent to them.
    void OnCreate(uintptr_t record) override {
        // The record is the address of a word that itself holds the pointer to the request, hence
        // two reads. A null at either step leads to the empty request below.
        const TemplatesOpenCode* open = record ? (const TemplatesOpenCode*)*(const uintptr_t*)record : nullptr;
        // Why: the record comes through a UI broadcast any module may send; a window without one, or of a type
        // past the two, opens empty for skills instead of stopping the game.
        static const TemplatesOpenCode s_empty = {0, ACCOUNT_TEMPLATE_TYPE_SKILL, nullptr, nullptr};
        if (!open || open->templateType >= ACCOUNT_TEMPLATE_TYPES) {
            // A missing request is logged as type ACCOUNT_TEMPLATE_TYPES, the first number that is
            // no type.
            LogMsg(LOG_ERROR, "TemplatesCode: opened without a usable request (type %u); opened empty",
                   open ? open->templateType : ACCOUNT_TEMPLATE_TYPES);
            open = &s_empty;
        }
        // Below ACCOUNT_TEMPLATE_TYPES from here on. The rest of the class treats whatever is not
        // ACCOUNT_TEMPLATE_TYPE_SKILL as equipment.
        m_type = open->templateType;
        m_source = open->agent;
        const TemplatesCalls& rules = TemplatesGetCalls();
        if (m_source) {
            const wchar* name = rules.agentName(m_source);
            // Why: an agent may have no name yet (just arrived); the window shows "none" instead of failing.
            if (!name) {
                LogMsg(LOG_ERROR, "TemplatesCode: agent %u has no name; shown without one", m_source);
                name = TextGet(TEMPLATES_CODE_NAMELESS);
            }
            m_sourceName = name;
        }
        CreateChildren();
        FrameSendMsg(Child(TEMPLATES_CODE_CHILD_SUMMARY), TEMPLATES_SUMMARY_MSG_SET_AGENT, m_source, nullptr);
        if (m_source) {
            if (m_type == ACCOUNT_TEMPLATE_TYPE_EQUIP) {
                // Equipment comes later: m_ready stays false until an announcement names this
                // inventory. With inventory 0 no announcement is accepted, and the window has no
                // template until a code is entered.
                m_inventory = s_codeCalls.agentInventory(m_source);
                if (m_inventory)
                    s_codeCalls.requestPvpEquipment(m_inventory);
                else
                    LogMsg(LOG_ERROR, "TemplatesCode: agent %u has no inventory; no equipment to show", m_source);
            } else {
                TemplatesSkillsReadFromAgent(m_source, &m_skill);
                m_ready = true;
            }
            // Does nothing yet for equipment, since m_ready is still false; OnEquipmentReady calls
            // it again once the record is in.
            GenerateCode();
        } else {
            const wchar* name = open->name ? open->name : u"";
            FrameSendMsg(Child(TEMPLATES_CODE_CHILD_SUMMARY), TEMPLATES_SUMMARY_MSG_SET_NAME, (uintptr_t)name, nullptr);
            CtlEditSetText(Child(TEMPLATES_CODE_CHILD_NAME), name);
            // Both a null array and an array with a null Ptr() become an empty text.
            CtlEditSetText(Child(TEMPLATES_CODE_CHILD_CODE), open->code && open->code->Ptr() ? open->code->Ptr() : u"");
            // Runs for an empty edit too, because it also sets the buttons and marks the window
            // ready.
            Decode();
        }
        UpdateSummary();
        FrameSubscribeMsg(frameId, UI_MSG_PVP_EQUIPMENT_READY);
        FrameSubscribeMsg(frameId, UI_MSG_PARTY_MEMBERS_CHANGED);
    }

    // True claims the message with answer 0, even if the handler found nothing to do; other ids
    // give false.
    bool AnswerMsg(const FrameMsgHdr* hdr, uintptr_t msg, void*, int32_t* answer) {
        *answer = 0;
        switch (hdr->msgId) {
        case UI_MSG_PVP_EQUIPMENT_READY:
            if (msg) OnEquipmentReady(((const ItemUiInventory*)msg)->inventory);
            return true;
        case UI_MSG_PARTY_MEMBERS_CHANGED:
            // Why: a window still waiting for its character's equipment keeps waiting; decoding the empty
            // edit would mark it ready and the record would then be ignored.
            if (!m_source || m_ready) Decode();
            return true;
        default: return false;
        }
    }

    void OnTextDecoded(uintptr_t record) override {
        const FrameMsgTextDecoded* decoded = (const FrameMsgTextDecoded*)record;
        if (!decoded || decoded->code != TEMPLATES_CODE_DECODED_NAME || !decoded->text) return;
        CtlEditSetText(Child(TEMPLATES_CODE_CHILD_NAME), decoded->text);
        // Chat needs a name, so the buttons are set again after the edit has received one.
        SetButtons();
    }

    void OnNotify(uintptr_t record) override {
        const FrameNotifyRecord& n = *(const FrameNotifyRecord*)record;
        if (n.notifyId != CTL_BTN_NOTIFY_CLICKED) return; // also CTL_EDIT_NOTIFY_CHANGED for the edits
        switch (n.childCode) {
        case TEMPLATES_CODE_CHILD_CLOSE: FrameDestroy(frameId); return;
        case TEMPLATES_CODE_CHILD_APPLY: Apply(); return;
        case TEMPLATES_CODE_CHILD_SAVE: Save(); return;
        case TEMPLATES_CODE_CHILD_CHAT: Chat(); return;
        case TEMPLATES_CODE_CHILD_CODE:
        // A changed name decodes the same code once more; this is how the Chat button follows the
        // name becoming empty or filled.
        case TEMPLATES_CODE_CHILD_NAME: Decode(); return;
        default: return;
        }
    }

    // Height is the summary plus three rows (name, code, buttons), each with a gap. A text height
    // of 16 gives a gap of 8 and a row of 24, so the rows add 3 * 32 = 96. OnLayout has to use the
    // same figures, or the rows no longer fit the measured height.
    void OnMeasure(uintptr_t record) override {
        const FrameMsgMeasure& m = *(const FrameMsgMeasure*)record;
        const float gap = FrameGetTextHeight(frameId) / 2;
        MathVec2 summary = {};
        FrameMeasure(&summary, Child(TEMPLATES_CODE_CHILD_SUMMARY), {m.width, m.height});
        const float row = RowHeight();
        // Four button widths are the least width: at 400 the three left buttons start at 0, 100
        // and 200 and Chat at 300, without overlap.
        const float width = std::max({summary.x, LabelWidth() + TEMPLATES_CODE_EDIT_WIDTH, 4 * TEMPLATES_CODE_BUTTON_WIDTH});
        *m.result = {width, summary.y + 3 * (gap + row)};
    }

    void OnLayout(uintptr_t record) override {
        const FrameMsgLayout& l = *(const FrameMsgLayout*)record;
        const float gap = FrameGetTextHeight(frameId) / 2;
        const float row = RowHeight(), label = LabelWidth();
        MathVec2 summary = {};
        FrameMeasure(&summary, Child(TEMPLATES_CODE_CHILD_SUMMARY), {l.width, l.height});
        // Rows are placed from the summary toward y 0. At the measured height with a text height
        // of 16, the summary starts at 96 and the name, code and button rows at 64, 32 and 0.
        float top = l.height - summary.y;
        FrameSetRect(Child(TEMPLATES_CODE_CHILD_SUMMARY), {0, top}, {l.width, summary.y});
        for (const uint32_t* pair : {NAME_ROW, CODE_ROW}) {
            top -= gap + row;
            FrameSetRect(Child(pair[0]), {0, top}, {label, row});
            FrameSetRect(Child(pair[1]), {label, top}, {TEMPLATES_CODE_EDIT_WIDTH, row});
        }
        top -= gap + row;
        const uint32_t left[] = {TEMPLATES_CODE_CHILD_CLOSE, TEMPLATES_CODE_CHILD_SAVE, TEMPLATES_CODE_CHILD_APPLY};
        for (unsigned n = 0; n < 3; ++n)
            FrameSetRect(Child(left[n]), {n * TEMPLATES_CODE_BUTTON_WIDTH, top}, {TEMPLATES_CODE_BUTTON_WIDTH, row});
        // Keeps to the right edge; the max stops a window narrower than one button from giving a
        // negative position.
        FrameSetRect(Child(TEMPLATES_CODE_CHILD_CHAT), {std::max(l.width - TEMPLATES_CODE_BUTTON_WIDTH, 0.0f), top},
                     {TEMPLATES_CODE_BUTTON_WIDTH, row});
    }

private:
    // Label first, edit second: OnLayout gives the first the label width and puts the second right
    // after it.
    static constexpr uint32_t NAME_ROW[2] = {TEMPLATES_CODE_CHILD_NAME_LABEL, TEMPLATES_CODE_CHILD_NAME};
    static constexpr uint32_t CODE_ROW[2] = {TEMPLATES_CODE_CHILD_CODE_LABEL, TEMPLATES_CODE_CHILD_CODE};

    uint32_t Child(uint32_t code) const { return FrameGetChild(frameId, code); }
    float RowHeight() const { return FrameGetTextHeight(frameId) * 1.5f; }
    // The wider of the two labels, so that both edits start at the same x. OnMeasure and OnLayout
    // both call it and thus agree.
    float LabelWidth() const {
        float width = 0;
        for (uint32_t code : {TEMPLATES_CODE_CHILD_NAME_LABEL, TEMPLATES_CODE_CHILD_CODE_LABEL}) {
            MathVec2 size = {};
            FrameMeasure(&size, Child(code), {1000, 100});
            width = std::max(width, size.x);
        }
        return width;
    }

    void CreateChildren() {
        struct Button {
            uint32_t code, textId;
        };
        for (const Button& b : {Button{TEMPLATES_CODE_CHILD_CLOSE, TEXT_ID_CANCEL},
                                Button{TEMPLATES_CODE_CHILD_APPLY, TEMPLATES_CODE_TEXT_APPLY},
                                Button{TEMPLATES_CODE_CHILD_SAVE, TEMPLATES_CODE_TEXT_SAVE},
                                Button{TEMPLATES_CODE_CHILD_CHAT, TEMPLATES_CODE_TEXT_CHAT}}) {
            // Lives for one pass of the loop, so the address handed to the button is good just for
            // the FrameCreate call.
            const CtlBtnCreateParam caption = {TextGet(b.textId)};
            FrameCreate(frameId, TEMPLATES_CODE_BUTTON_STYLE, b.code, s_codeCalls.buttonProc, (uintptr_t)&caption, nullptr);
        }
        FrameCreate(frameId, TEMPLATES_CODE_EDIT_STYLE, TEMPLATES_CODE_CHILD_CODE, s_codeCalls.editProc, 0, u"Code");
        FrameCreate(frameId, TEMPLATES_CODE_NAME_STYLE, TEMPLATES_CODE_CHILD_NAME, s_codeCalls.editProc, 0, u"Name");
        FrameCreate(frameId, TEMPLATES_CODE_SUMMARY_STYLE, TEMPLATES_CODE_CHILD_SUMMARY, s_codeCalls.summaryProc, 0,
                    u"Summary");
        FrameCreate(frameId, TEMPLATES_CODE_LABEL_STYLE, TEMPLATES_CODE_CHILD_CODE_LABEL, CtlTextProc,
                    (uintptr_t)TextGet(TEMPLATES_CODE_TEXT_CODE_LABEL), nullptr);
        FrameCreate(frameId, TEMPLATES_CODE_LABEL_STYLE, TEMPLATES_CODE_CHILD_NAME_LABEL, CtlTextProc,
                    (uintptr_t)TextGet(TEMPLATES_CODE_TEXT_NAME_LABEL), nullptr);
    }

    // Asks for one character more than the text length, for the terminator, then cuts the string
    // at the first null so that the terminator is not counted as text. An empty edit gives a
    // buffer of one and an empty string.
    std::u16string EditText(uint32_t code) const {
        const uint32_t edit = Child(code);
        const unsigned chars = CtlEditGetTextLength(edit) + 1;
        std::u16string text(chars, u'\0');
        CtlEditGetText(edit, chars, text.data());
        text.resize(std::char_traits<wchar>::length(text.c_str()));
        return text;
    }

    // The build is a parameter because Chat encodes a changed copy of it. For equipment the
    // parameter is ignored and m_equip is encoded.
    std::u16string CodeOf(const AccountTemplateDataSkill& skill) const {
        wchar code[ACCOUNT_TEMPLATE_CODE_CHARS];
        if (m_type == ACCOUNT_TEMPLATE_TYPE_SKILL)
            AcctTemplateSkillToCode(skill, code, ACCOUNT_TEMPLATE_CODE_CHARS);
        else
            AcctTemplateEquipToCode(m_equip, code, ACCOUNT_TEMPLATE_CODE_CHARS);
        return code;
    }

    // Template to code. Before the data is known it leaves everything alone; afterwards it decides
    // m_valid, and a template that fails the check is emptied instead of being handed to the
    // encoder.
    void GenerateCode() {
        if (!m_ready) return;
        // Why: the data came from the world (the server's record, the character's bar); the encoder asserts
        // on values out of its ranges.
        // A character without a primary profession (not told yet) has no build a code can carry: the decoder
        // takes primaries 1-10 only.
        m_valid = m_type == ACCOUNT_TEMPLATE_TYPE_SKILL ? TemplatesSkillsInRange(m_skill) && m_skill.profPrimary != 0
                                                        : TemplatesEquipmentInRange(m_equip) != 0;
        if (!m_valid) {
            LogMsg(LOG_ERROR, "TemplatesCode: agent %u's template is out of range; no code", m_source);
            m_skill = {};
            m_equip = {};
            SetButtons();
            return;
        }
        CtlEditSetText(Child(TEMPLATES_CODE_CHILD_CODE), CodeOf(m_skill).c_str());
        // A default name is made for the player's own character; for another agent the name edit
        // is left as it is. The formatted text comes back through OnTextDecoded, which writes it
        // into the edit.
        if (m_source == TemplatesGetCalls().controlledAgent()) {
            const uint32_t textId =
                m_type == ACCOUNT_TEMPLATE_TYPE_SKILL ? TEMPLATES_CODE_TEXT_DEFAULT_SKILL : TEMPLATES_CODE_TEXT_DEFAULT_EQUIP;
            FrameDecodeText(frameId, TEMPLATES_CODE_DECODED_NAME,
                            TextFormat(textId, TEXT_PARAM_SEGMENT1, m_sourceName.c_str()));
        }
        SetButtons();
    }

    // Code to template, for typed codes, opened codes and party changes, which can alter what may
    // be applied.
    void Decode() {
        const std::u16string code = EditText(TEMPLATES_CODE_CHILD_CODE);
        unsigned error = ACCOUNT_TEMPLATE_ERROR_NONE;
        // The range check runs after a successful decode and keeps ids beyond this program's
        // tables from the rules and the summary.
        if (m_type == ACCOUNT_TEMPLATE_TYPE_SKILL)
            m_valid = AcctTemplateSkillFromCode(code.c_str(), &m_skill, &error) && TemplatesSkillsInRange(m_skill);
        else
            m_valid = AcctTemplateEquipFromCode(code.c_str(), &m_equip, &error) && TemplatesEquipmentInRange(m_equip);
        SetButtons();
        // Set for a refused code as well. From here on OnEquipmentReady ignores a late record, so
        // it cannot replace what the player has entered.
        m_ready = true;
        UpdateSummary();
    }

    void SetButtons() {
        const TemplatesCalls& rules = TemplatesGetCalls();
        bool canApply = false;
        // Stays 0 for an invalid template, so the can-apply functions, which assert on agent 0 and
        // log templates out of range, are not asked.
        const uint32_t controlled = m_valid ? rules.controlledAgent() : 0;
        if (controlled) {
            // A busy party blocks builds but not equipment, as in TemplatesSkillsApply and
            // TemplatesEquipmentApply.
            canApply = m_type == ACCOUNT_TEMPLATE_TYPE_SKILL
                           ? TemplatesSkillsCanApply(controlled, m_skill, nullptr) && !rules.partyBusy()
                           : TemplatesEquipmentCanApply(controlled, m_equip, nullptr, nullptr) != 0;
        }
        FrameEnable(Child(TEMPLATES_CODE_CHILD_APPLY), canApply ? 1 : 0);
        FrameEnable(Child(TEMPLATES_CODE_CHILD_SAVE), m_valid ? 1 : 0);
        FrameEnable(Child(TEMPLATES_CODE_CHILD_CHAT),
                    m_valid && CtlEditGetTextLength(Child(TEMPLATES_CODE_CHILD_NAME)) ? 1 : 0);
        // Emptying both templates here means no part of a refused code stays behind in them.
        if (!m_valid) {
            m_skill = {};
            m_equip = {};
        }
    }

    // The title needs a source character. A template is sent when it is both ready and valid;
    // otherwise the summary gets a null one, so an earlier template does not stay on show.
    void UpdateSummary() {
        const uint32_t summary = Child(TEMPLATES_CODE_CHILD_SUMMARY);
        if (m_source) {
            const uint32_t textId =
                m_type == ACCOUNT_TEMPLATE_TYPE_SKILL ? TEMPLATES_CODE_TEXT_TITLE_SKILL : TEMPLATES_CODE_TEXT_TITLE_EQUIP;
            FrameSendMsg(summary, TEMPLATES_SUMMARY_MSG_SET_TITLE,
                         (uintptr_t)TextFormat(textId, TEXT_PARAM_SEGMENT1, m_sourceName.c_str()), nullptr);
        }
        if (m_ready && m_valid)
            FrameSendMsg(summary,
                         m_type == ACCOUNT_TEMPLATE_TYPE_SKILL ? TEMPLATES_SUMMARY_MSG_SET_SKILL : TEMPLATES_SUMMARY_MSG_SET_EQUIP,
                         m_type == ACCOUNT_TEMPLATE_TYPE_SKILL ? (uintptr_t)&m_skill : (uintptr_t)&m_equip, nullptr);
        else
            FrameSendMsg(summary, TEMPLATES_SUMMARY_MSG_SET_TEMPLATE, 0, nullptr);
        // The window's size and rows depend on the summary's measured size, which may differ for
        // the new content.
        FrameInvalidateLayout(frameId);
    }

    // Takes the first usable record for this window's inventory. Once m_ready is set, by a record
    // or by Decode, later announcements change nothing.
    void OnEquipmentReady(uint32_t inventory) {
        if (m_ready || !m_source || m_type != ACCOUNT_TEMPLATE_TYPE_EQUIP) return;
        if (!m_inventory || inventory != m_inventory) return;
        ItemCliEquipSpec record;
        if (!s_codeCalls.getPvpEquipment(inventory, &record)) {
            LogMsg(LOG_ERROR, "TemplatesCode: inventory %u announced its PvP equipment without a record; still waiting",
                   inventory);
            return;
        }
        // Has to precede GenerateCode, which returns at once while the window is not ready.
        m_ready = true;
        if (TemplatesEquipmentFromRecord(record, &m_equip)) {
            GenerateCode();
        } else {
            // The record was refused and m_equip is already empty; the window counts as ready but
            // has nothing to apply, save or send.
            m_valid = false;
            SetButtons();
        }
        UpdateSummary();
    }

    // The target is the controlled agent, even if the template was read from another one. The
    // apply functions test the rules again, since the buttons may be out of date.
    void Apply() {
        const uint32_t controlled = TemplatesGetCalls().controlledAgent();
        if (!m_valid || !controlled) return;
        if (m_type == ACCOUNT_TEMPLATE_TYPE_SKILL)
            TemplatesSkillsApply(controlled, m_skill);
        else
            TemplatesEquipmentApply(controlled, m_equip);
    }

    void Save() {
        if (!m_valid) return;
        // A local that ends with this call: a receiver has to copy what it wants to keep. The two
        // templates share a union, so templateType tells which one is filled.
        TemplatesOpenSave record = {};
        record.templateType = m_type;
        record.agent = 0;
        if (m_type == ACCOUNT_TEMPLATE_TYPE_SKILL)
            record.skill = m_skill;
        else
            record.equip = m_equip;
        FrameBroadcastMsg(UI_MSG_TEMPLATES_OPEN_SAVE, (uintptr_t)&record, nullptr);
    }

    void Chat() {
        if (!m_valid) return;
        // Normalizes a copy, so the window and Save keep the skills as they were decoded while the
        // chat code carries the replaced ids.
        AccountTemplateDataSkill skill = m_skill;
        if (m_type == ACCOUNT_TEMPLATE_TYPE_SKILL)
            for (uint32_t& s : skill.skill) s = TemplatesSkillsNormalize(s);
        const std::u16string name = EditText(TEMPLATES_CODE_CHILD_NAME);
        TArray<wchar> text;
        // The text belongs to this call, so the pointer in the broadcast is good just until it
        // returns.
        TemplatesChatText(name.c_str(), CodeOf(skill).c_str(), &text);
        FrameBroadcastMsg(UI_MSG_CHAT_INSERT_TEXT, (uintptr_t)text.Ptr(), nullptr);
    }

    // Starts at a value that is no type, until OnCreate sets a real one.
    uint32_t m_type = ACCOUNT_TEMPLATE_TYPES;
    // m_inventory is set just for equipment with a source, and is what announcements are matched
    // against.
    uint32_t m_source = 0, m_inventory = 0;
    std::u16string m_sourceName;
    AccountTemplateDataEquip m_equip = {};
    AccountTemplateDataSkill m_skill = {};
    // m_ready says the template question is settled, m_valid that the result can be used. Ready
    // but not valid is a refused code or record.
    bool m_ready = false, m_valid = false;
};

} // namespace

TemplatesCodeCalls TemplatesCodeDefaultCalls() {
    TemplatesCodeCalls calls = {};
    calls.buttonProc = UiCtlBtnProc;
    calls.editProc = UiCtlGameEditProc;
    calls.summaryProc = TemplatesSummaryProc;
    calls.agentInventory = GmItemGetAgentInventory;
    // Wrapped in a lambda to fit the table's void signature.
    calls.requestPvpEquipment = [](uint32_t inventory) { ItemCliRequestEquipSpec(inventory); };
    calls.getPvpEquipment = ItemCliGetEquipSpec;
    return calls;
}

// Open windows use the new table from their next call on, but children already created keep the
// procs they were created with.
void TemplatesCodeSetCallsForTest(const TemplatesCodeCalls* calls) {
    s_codeCalls = calls ? *calls : TemplatesCodeDefaultCalls();
}

int32_t TemplatesCodeProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return UiCtlInstance<TemplatesCode>::Proc(hdr, msg, result);
}
