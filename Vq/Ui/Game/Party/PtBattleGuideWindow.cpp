// PtBattleGuideWindow.cpp: the "PartyBattle" window (the battle list, the party-name row, the main, cancel and
// details buttons and a tournament's confirmation) and its entries, over the rules of PtBattleGuide.cpp.
#include "Vq/Ui/Game/Party/PtBattleGuide.h"

#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"
#include "Engine/Controls/CtlBtn.h"
#include "Engine/Controls/CtlEdit.h"
#include "Engine/Controls/CtlFrameList.h"
#include "Engine/Controls/CtlImg.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Controls/CtlTextMl.h"
#include "Engine/Controls/CtlView.h"
#include "Engine/Controls/DlgMsg.h"
#include "Engine/Text/Text.h"
#include "Vq/Const/ConstChar.h"
#include "Vq/Lang/LangText.h"
#include "Vq/Ui/Controls/UiCtlDlg.h"
#include "Vq/Ui/Controls/UiCtlFamily.h"
#include "Vq/Ui/Controls/UiCtlSkin.h"
#include "Vq/Ui/Game/Controls/GmCtlSelection.h"
#include "Vq/Ui/Game/GmContext.h"
#include "Vq/Ui/UiArt.h"
#include "Vq/Ui/UiCtlHandler.h"
#include "Vq/UiMsg/UiMsg.h"

#include <algorithm>
#include <cmath>

namespace {

// Shows the guide's list and rules as a window and passes input back to them. A press on an entry
// goes to the frame list, whose selection notice reaches the guide, after which ApplyRules
// refreshes the buttons and the name row. Server changes run the same way from the other side: the
// guide updates first, then Fill rebuilds the entries. The guide must be opened before the name
// field and list are filled, and its memory is stored in the game context when the window is
// destroyed. Entries share one icon list, counted by s_ptBattleEntries.
constexpr uint32_t PT_BATTLE_STYLE_BUTTON = 0x40100, PT_BATTLE_STYLE_EDIT = 0x2C100, PT_BATTLE_STYLE_VIEW = 0x20000;
constexpr uint32_t PT_BATTLE_STYLE_LABEL = 0x100, PT_BATTLE_STYLE_CONFIRM = 0x94000, PT_BATTLE_STYLE_PAGE = 0x1C000;
constexpr uint32_t PT_BATTLE_STYLE_DESCRIPTION = 0x300, PT_BATTLE_STYLE_TITLE = 0x80300, PT_BATTLE_TITLE_TEXT_STYLE = 8;
constexpr uint32_t PT_BATTLE_TEXT_DETAILS = 63141;
constexpr uint32_t PT_BATTLE_TEXT_TITLE[PT_BATTLE_KINDS] = {61770, 61771};
constexpr uint32_t PT_BATTLE_TEXT_CONFIRM[PT_BATTLE_KINDS] = {63142, 63143};
constexpr float PT_BATTLE_BUTTON_MIN_WIDTH = 100, PT_BATTLE_GAP = 3, PT_BATTLE_LABEL_GAP = 5;
// An entry sends this to its frame list; the window meets it wrapped in CTL_FRAMELIST_NOTIFY_ITEM,
// not as a notice of its own.
constexpr unsigned PT_BATTLE_ENTRY_ACTIVATED = 9;
constexpr uint32_t PT_BATTLE_ENTRY_TYPES = 11;
// The entries' icons: four 64 x 64 images of one 128 x 128 art file.
constexpr uint32_t PT_BATTLE_ICON_ART = 283989, PT_BATTLE_ICON_FORMAT = 19, PT_BATTLE_ICON_OPERATION = 7;
constexpr uint32_t PT_BATTLE_ICON_FLAGS = 18, PT_BATTLE_ICON_STYLE = 0x300;
constexpr unsigned PT_BATTLE_ICONS = 4;

// The remembered state where no game UI context exists (the guide opened outside a game session).
PtBattleGuideMemory& PtBattleFallbackMemory() {
    // Static, so a name typed in one window is still there when the next one opens.
    static PtBattleGuideMemory s_memory;
    return s_memory;
}

// The context's name buffers hold a terminated text each: list A for the outposts of mission type 15 (kind
// B), list B for those of mission type 4 (kind A).
TArray<uint16_t>& PtBattleNameBuffer(GmContext* context, uint32_t kind) {
    return kind == PT_BATTLE_KIND_B ? context->battleListA : context->battleListB;
}

// Returns a copy, so changes reach the context only through PtBattleStoreMemory.
PtBattleGuideMemory PtBattleLoadMemory() {
    if (!GmContextExists()) return PtBattleFallbackMemory();
    GmContext* context = GmContextGet();
    PtBattleGuideMemory memory;
    memory.lastType = context->battleSelection;
    for (uint32_t kind = 0; kind < PT_BATTLE_KINDS; ++kind) {
        const TArray<uint16_t>& buffer = PtBattleNameBuffer(context, kind);
        // Stops at the terminator or at the end of the array, so a buffer never written to gives
        // an empty name.
        for (unsigned i = 0; i < buffer.Count() && buffer[i]; ++i) memory.names[kind] += (char16_t)buffer[i];
    }
    return memory;
}

// Replaces both kinds' names, not just the current one. The caller therefore starts from
// PtBattleLoadMemory and changes only what it means to.
void PtBattleStoreMemory(const PtBattleGuideMemory& memory) {
    if (!GmContextExists()) {
        PtBattleFallbackMemory() = memory;
        return;
    }
    GmContext* context = GmContextGet();
    context->battleSelection = memory.lastType;
    for (uint32_t kind = 0; kind < PT_BATTLE_KINDS; ++kind) {
        TArray<uint16_t>& buffer = PtBattleNameBuffer(context, kind);
        buffer.Clear();
        for (char16_t c : memory.names[kind]) buffer.Add((uint16_t)c);
        // The terminator is added even for an empty name: "abc" is stored as four elements, an
        // empty name as one.
        buffer.Add(0);
    }
}

// Applies the same folding as the guide's own map kind, so the window title, the confirmation and
// the entry contents speak of the same kind as the name label. The result indexes two-element
// arrays.
uint32_t PtBattleKind() {
    const uint32_t kind = PtBattleGuideCallsGet().mapKind();
    return kind < PT_BATTLE_KINDS ? kind : PT_BATTLE_KIND_A;
}

// A battle's name from the server as a literal parameter: shown as it stands, its markup not read. Why not a
// segment: the server's text is no coded string; as one it fails validation (an assertion).
const wchar* PtBattleLiteral(const wchar* text, TArray<wchar>* out) {
    wchar literal[PARTY_BATTLE_NAME_MAX];
    const unsigned chars = TextCopyLiteral(literal, text, PARTY_BATTLE_NAME_MAX);
    out->Clear();
    // One more than the length, to take the terminator along. The result points into the caller's
    // array, which must outlive its use.
    out->Add(literal, chars + 1);
    return out->Ptr();
}

// ---- Entries

// One icon list for every entry: made with the first entry, closed with the last.
HFrameImageList s_ptBattleIcons = nullptr;
// Raised in OnCreate and lowered in OnDestroy, also for entries whose battle is unknown; the two
// must stay paired, or the icon list is closed too early or never.
unsigned s_ptBattleEntries = 0;

// One row of the battle list. It reads its battle once, on creation, and does not follow later
// changes: the window's Fill replaces all entries instead. Selection is asked of the frame list,
// which answers with a message that sets the highlight.
class PtBattleEntry : public UiCtlHandler {
public:
    void OnDestroy() override {
        // The count goes down before anything else is tested, so it stays right even when no icon
        // list could be made.
        if (--s_ptBattleEntries || !s_ptBattleIcons) return;
        HandleClose(s_ptBattleIcons);
        s_ptBattleIcons = nullptr;
    }
    void OnCreate(uintptr_t record) override {
        // The count stands left of the && so that it rises for each entry. Only the entry that
        // finds it at 0 tries to make the list; if that fails, later entries go without icons
        // until the count is back at 0.
        if (!s_ptBattleEntries++ && !s_ptBattleIcons) {
            const uint32_t side = (uint32_t)PT_BATTLE_ICON_SIZE;
            s_ptBattleIcons = FrameImageListCreate(PT_BATTLE_ICON_FORMAT, PT_BATTLE_ICON_OPERATION,
                                                   PT_BATTLE_ICON_FLAGS, {side, side}, {2 * side, 2 * side},
                                                   UiArtPath(PT_BATTLE_ICON_ART).text, PT_BATTLE_ICONS);
        }
        // The record points at the create parameter, which the window's Fill sets to the battle
        // id.
        m_battleId = (uint32_t)*(const uintptr_t*)record;
        if (const uint32_t highlight = FrameCreate(frameId, 0x300, PT_BATTLE_ENTRY_CHILD_HIGHLIGHT, GmCtlSelectionProc, 0, nullptr))
            FrameSetDepthLayer(highlight, -1);
        const uint32_t description = FrameCreate(frameId, PT_BATTLE_STYLE_DESCRIPTION, PT_BATTLE_ENTRY_CHILD_DESCRIPTION, CtlTextMlProc, 0, nullptr);
        const uint32_t title = FrameCreate(frameId, PT_BATTLE_STYLE_TITLE, PT_BATTLE_ENTRY_CHILD_TITLE, CtlTextMlProc, 0, nullptr);
        if (title) FrameSetTextStyle(title, PT_BATTLE_TITLE_TEXT_STYLE);
        const PartyBattleEntry* battle = PtBattleGuideCallsGet().battle(m_battleId);
        // The text children exist by now, so an entry without a battle can still be measured, laid
        // out and selected; it merely has no text or icon.
        if (!battle) {
            LogMsg(LOG_ERROR, "PtBattleEntryProc: battle %u is not listed; its entry stays empty", m_battleId);
            IgnoreMouse();
            return;
        }
        const PtBattleContent content = PtBattleGuideGetContent(battle->type, PtBattleKind());
        // The icon is an index into the four images, so anything past 3 must not reach the
        // control. A type without content gets icon 0.
        if (s_ptBattleIcons && content.icon < PT_BATTLE_ICONS) {
            const CtlImageListDesc icon = {s_ptBattleIcons, (int32_t)content.icon};
            FrameCreate(frameId, PT_BATTLE_ICON_STYLE, PT_BATTLE_ENTRY_CHILD_ICON, CtlImageListProc,
                        (uintptr_t)&icon, nullptr);
        }
        // Each text is handed to its child before the next one is formatted, since the formatted
        // text lies in scratch that is reused.
        if (title) CtlTextMlSetText(title, Text(*battle, content.title, true));
        if (description) CtlTextMlSetText(description, Text(*battle, content.description, false));
        // Has to follow the creation of the children, because it finds them by their codes.
        IgnoreMouse();
    }
    void OnMouseDown(uintptr_t record) override {
        const FrameMsgMouse* mouse = (const FrameMsgMouse*)record;
        if (!mouse || mouse->button != 0) return;
        // Selection is requested before the activation, which ends in a click on the main button
        // and so acts on whatever the guide has selected. The highlight is not set here; it waits
        // for the list's answer.
        FrameNotify(frameId, CTL_FRAMELIST_ITEM_NOTIFY_SELECT, 0, 0);
        if (mouse->flags & 1) FrameNotify(frameId, PT_BATTLE_ENTRY_ACTIVATED, 0, 0);
    }
    void OnMouseHover(uintptr_t hover) override {
        if (const uint32_t highlight = FrameGetChild(frameId, PT_BATTLE_ENTRY_CHILD_HIGHLIGHT))
            FrameSendMsg(highlight, GM_CTL_SELECTION_MSG_HIGHLIGHT, hover ? 1 : 0, nullptr);
    }
    // y grows upwards, so the title hangs from the top edge and the description takes what is left
    // below it. With a text height of 15, m is 8: in an entry of 300 x 100 the icon sits at (8,
    // 28), the texts start at x 80 and are 220 wide. A title 20 high lies at y 72, and the
    // description runs from 8 up to 72.
    void OnLayout(uintptr_t record) override {
        const FrameMsgLayout& layout = *(const FrameMsgLayout*)record;
        const float m = std::ceil(FrameGetTextHeight(frameId) / 2);
        if (const uint32_t highlight = FrameGetChild(frameId, PT_BATTLE_ENTRY_CHILD_HIGHLIGHT))
            FrameSetRect(highlight, {0, 0}, {layout.width, layout.height});
        if (const uint32_t icon = FrameGetChild(frameId, PT_BATTLE_ENTRY_CHILD_ICON))
            FrameSetRect(icon, {m, layout.height - m - PT_BATTLE_ICON_SIZE},
                         {PT_BATTLE_ICON_SIZE, PT_BATTLE_ICON_SIZE});
        const float left = m + PT_BATTLE_ICON_SIZE + m, width = std::max(0.0f, layout.width - left);
        float top = layout.height - m;
        if (const uint32_t title = FrameGetChild(frameId, PT_BATTLE_ENTRY_CHILD_TITLE)) {
            MathVec2 size = {0, 0};
            FrameMeasure(&size, title, {width, 0});
            FrameSetRect(title, {left, top - size.y}, {width, size.y});
            // Without a title child this is skipped, and the description reaches up to the margin.
            top -= size.y;
        }
        if (const uint32_t description = FrameGetChild(frameId, PT_BATTLE_ENTRY_CHILD_DESCRIPTION))
            FrameSetRect(description, {left, m}, {width, std::max(0.0f, top - m)});
    }
    // Uses the same text width as OnLayout, so wrapped lines get the height they need; change both
    // together. With m 8, a title of 20 and a description of 30 make 50, less than the icon's 64,
    // so the entry is 80 high.
    void OnMeasure(uintptr_t record) override {
        const FrameMsgMeasure& measure = *(const FrameMsgMeasure*)record;
        if (!measure.result) return;
        const float m = std::ceil(FrameGetTextHeight(frameId) / 2);
        const float width = std::max(0.0f, measure.width - 2 * m - PT_BATTLE_ICON_SIZE);
        float height = 0;
        for (uint32_t code : {PT_BATTLE_ENTRY_CHILD_TITLE, PT_BATTLE_ENTRY_CHILD_DESCRIPTION}) {
            // Reset on each pass, so a missing child adds nothing instead of the height before it.
            MathVec2 size = {0, 0};
            if (const uint32_t child = FrameGetChild(frameId, code)) FrameMeasure(&size, child, {width, 0});
            height += size.y;
        }
        *measure.result = {measure.width, std::max(height, PT_BATTLE_ICON_SIZE) + 2 * m};
    }
    bool AnswerMsg(const FrameMsgHdr* hdr, uintptr_t, void*, int32_t* answer) {
        *answer = 0;
        // Only the list's two selection messages are taken; they reach the highlight as 1 or 0.
        if (hdr->msgId != CTL_FRAMELIST_ITEM_MSG_SELECTED && hdr->msgId != CTL_FRAMELIST_ITEM_MSG_DESELECTED) return false;
        if (const uint32_t highlight = FrameGetChild(frameId, PT_BATTLE_ENTRY_CHILD_HIGHLIGHT))
            FrameSendMsg(highlight, GM_CTL_SELECTION_MSG_SELECT, hdr->msgId == CTL_FRAMELIST_ITEM_MSG_SELECTED ? 1 : 0, nullptr);
        return true;
    }

private:
    // The children take no pointer input: a press or the pointer anywhere over the entry is the entry's.
    void IgnoreMouse() {
        // The icon may not exist, either for want of a battle or of the icon list, hence the check
        // on each child.
        for (uint32_t code : {PT_BATTLE_ENTRY_CHILD_ICON, PT_BATTLE_ENTRY_CHILD_HIGHLIGHT,
                              PT_BATTLE_ENTRY_CHILD_DESCRIPTION, PT_BATTLE_ENTRY_CHILD_TITLE})
            if (const uint32_t child = FrameGetChild(frameId, code)) FrameSetMouseMask(child, 0, 0xFFFFFFFF);
    }

    // A title or description with the arguments its type takes.
    static const wchar* Text(const PartyBattleEntry& battle, uint32_t textId, bool title) {
        // Holds the battle's name while TextFormat reads it, so it has to be declared outside the
        // switch cases.
        TArray<wchar> name;
        // A type of 11 or more is folded to 11, which lands in the default like types 0, 1 and 3:
        // plain text without arguments.
        switch (battle.type < PT_BATTLE_ENTRY_TYPES ? battle.type : PT_BATTLE_ENTRY_TYPES) {
        case 2: return TextFormat(textId, TEXT_PARAM_STR1, PtBattleLiteral(battle.name, &name));
        case 4:
            // The title takes the name alone; the description also takes the battle's number.
            if (title) return TextFormat(textId, TEXT_PARAM_STR1, PtBattleLiteral(battle.name, &name));
            return TextFormat(textId, TEXT_PARAM_STR1, PtBattleLiteral(battle.name, &name), TEXT_PARAM_NUM1,
                              battle.number);
        case 6:
        case 7: {
            PtBattleTournament tournament = {};
            // Without the tournament's record there are no arguments to fill in, so the text is
            // shown as stored.
            if (!PtBattleGuideCallsGet().tournament(battle.tournamentId, &tournament)) return TextGet(textId);
            // The tournament's name is a text of the client's own and goes in as a segment, unlike
            // the server's battle names, which have to be literals.
            if (title) return TextFormat(textId, TEXT_PARAM_SEGMENT1, TextGet(tournament.nameText));
            if (battle.type == 7) return TextGet(textId);
            TArray<wchar> ticket;
            TextGetInto(&ticket, ConstTournamentGetTicketName(tournament.ticket));
            // The two numbers go to NUM1 and the parameter after it, with the ticket's name as the
            // segment. Only type 6's description gets this far.
            return TextFormat(textId, TEXT_PARAM_NUM1, tournament.first, TEXT_PARAM_SEGMENT1, (const wchar*)ticket.Ptr(),
                              TEXT_PARAM_NUM1 + 1, tournament.second);
        }
        default: return TextGet(textId);
        }
    }

    uint32_t m_battleId = 0;
};

// ---- Window

class PtBattleWindow : public UiCtlHandler {
public:
    // The steps depend on each other: the guide opens before the edit field asks it for limit and
    // name, the view exists before Fill looks for its page, and ApplyRules comes after Fill, which
    // may change the selection. Subscribing comes last, when the children a battle update works on
    // have been made.
    void OnCreate(uintptr_t) override {
        const uint32_t kind = PtBattleKind();
        // No text is given here, because the main button's wording depends on the selection;
        // ApplyRules sets it.
        Button(PT_BATTLE_CHILD_MAIN, 0);
        Button(PT_BATTLE_CHILD_CANCEL, TEXT_ID_CANCEL);
        Button(PT_BATTLE_CHILD_DETAILS, PT_BATTLE_TEXT_DETAILS);
        const PtBattleGuideMemory memory = PtBattleLoadMemory();
        m_guide.Open(memory);
        if (const uint32_t edit = FrameCreate(frameId, PT_BATTLE_STYLE_EDIT, PT_BATTLE_CHILD_NAME, UiCtlGameEditProc, 0, nullptr)) {
            // One more than the limit, the same count ReadName asks for: 33 in kind A, 21
            // otherwise.
            CtlEditSetMaxChars(edit, m_guide.GetNameLimit() + 1);
            CtlEditSetText(edit, m_guide.GetName().c_str());
        }
        FrameCreate(frameId, PT_BATTLE_STYLE_LABEL, PT_BATTLE_CHILD_LABEL, CtlTextProc, 0, nullptr);
        // Passed by address, so it must live through the FrameCreate below.
        const CtlViewPageDesc page = {PT_BATTLE_STYLE_PAGE, CtlFrameListSelProc, 0};
        FrameCreate(frameId, PT_BATTLE_STYLE_VIEW, PT_BATTLE_CHILD_LIST, UiCtlViewSkinProc, (uintptr_t)&page, nullptr);
        Fill();
        FrameSetTitle(frameId, TextGet(PT_BATTLE_TEXT_TITLE[kind]));
        ApplyRules();
        FrameSubscribeMsg(frameId, UI_MSG_PARTY_BATTLES);
    }
    // Closing by this way tells the server as Cancel does. The paths that joined a battle destroy
    // the window without calling Leave themselves.
    void OnCloseQuery(uint32_t*) override { m_guide.Leave(); }
    void OnDestroy() override {
        // Why read here: the name field and the list go with the window.
        PtBattleGuideMemory memory = PtBattleLoadMemory();
        // Close writes only the current kind's name into the memory loaded above, so the other
        // kind's name is stored back unchanged. The name is the one last read by ReadName; the
        // edit field is not asked again.
        m_guide.Close(&memory);
        PtBattleStoreMemory(memory);
    }
    bool AnswerMsg(const FrameMsgHdr* hdr, uintptr_t, void*, int32_t* answer) {
        *answer = 0;
        if (hdr->msgId != UI_MSG_PARTY_BATTLES) return false;
        // The guide goes first: Fill reads its new list, and the test of the confirmation below
        // relies on the guide having dropped a tournament without battles.
        m_guide.OnBattlesChanged();
        Fill();
        if (!m_guide.GetConfirmation())
            if (const uint32_t dialog = Child(PT_BATTLE_CHILD_CONFIRM)) FrameDestroy(dialog);
        // Comes after Fill, as the selection may have moved to another battle with a different
        // button text and name row.
        ApplyRules();
        return true;
    }
    // Sorts notices by the child they come from. Several cases may destroy the window, so nothing
    // after FrameDestroy may touch its members.
    void OnNotify(uintptr_t record) override {
        const FrameNotifyRecord& n = *(const FrameNotifyRecord*)record;
        switch (n.childCode) {
        case PT_BATTLE_CHILD_MAIN:
            if (n.notifyId == CTL_BTN_NOTIFY_CLICKED) PressMain();
            return;
        case PT_BATTLE_CHILD_CANCEL:
            if (n.notifyId != CTL_BTN_NOTIFY_CLICKED) return;
            m_guide.Leave();
            FrameDestroy(frameId);
            return;
        case PT_BATTLE_CHILD_DETAILS:
            if (n.notifyId == CTL_BTN_NOTIFY_CLICKED) Details();
            return;
        case PT_BATTLE_CHILD_CONFIRM:
            // Only a Yes is acted on. If the tournament's battles have gone meanwhile, Confirm
            // returns false and the window stays open.
            if (n.notifyId == DLG_MSG_RESULT_YES && m_guide.Confirm()) FrameDestroy(frameId);
            return;
        case PT_BATTLE_CHILD_NAME:
            if (n.notifyId == CTL_EDIT_NOTIFY_CHANGED) {
                // The name is read before the rules are applied, since a type 3 battle can only be
                // joined with a name that is not empty.
                ReadName();
                ApplyRules();
            } else if (n.notifyId == CTL_EDIT_NOTIFY_ENTER) {
                ReadName();
                // Enter takes the same way as a press of the button, after the latest text has
                // been read, so both end in PressMain.
                if (const uint32_t main = Child(PT_BATTLE_CHILD_MAIN)) FrameSendMsg(main, CTL_BTN_MSG_CLICK, 0, nullptr);
            }
            return;
        case PT_BATTLE_CHILD_LIST: ListNotified(n); return;
        default: return;
        }
    }
    // Built from the bottom up: the button row, then the name row if shown, then the list in what
    // remains. With a row height of 24 the name row starts at y 27; if it is 22 high, the list
    // starts at 52, and without it at 27.
    void OnLayout(uintptr_t record) override {
        const FrameMsgLayout& layout = *(const FrameMsgLayout*)record;
        const float width = std::max(0.0f, layout.width);
        float row = 0, right = width;
        for (uint32_t code : {PT_BATTLE_CHILD_CANCEL, PT_BATTLE_CHILD_MAIN, PT_BATTLE_CHILD_DETAILS}) {
            const uint32_t button = Child(code);
            // Hidden buttons count neither for the height here nor for the places below, so hiding
            // Details leaves no hole in the row.
            if (button && FrameIsShown(button)) row = std::max(row, Measure(button).y);
        }
        for (uint32_t code : {PT_BATTLE_CHILD_CANCEL, PT_BATTLE_CHILD_MAIN, PT_BATTLE_CHILD_DETAILS}) {
            const uint32_t button = Child(code);
            if (!button || !FrameIsShown(button)) continue;
            const float w = std::max(PT_BATTLE_BUTTON_MIN_WIDTH, Measure(button).x);
            // Buttons are placed from the right edge in the loop's order. At a width of 400, a
            // Cancel measuring 80 is widened to 100 and placed at x 300, and a main button of 120
            // then goes to x 180.
            right -= w;
            FrameSetRect(button, {right, 0}, {w, row});
        }
        float bottom = row + PT_BATTLE_GAP;
        const uint32_t label = Child(PT_BATTLE_CHILD_LABEL), edit = Child(PT_BATTLE_CHILD_NAME);
        // The edit field's visibility stands for the whole row, as ApplyRules shows and hides
        // label and field together.
        if (edit && FrameIsShown(edit)) {
            const MathVec2 labelSize = label ? Measure(label) : MathVec2{0, 0};
            const float h = std::max(labelSize.y, Measure(edit).y);
            if (label) FrameSetRect(label, {0, bottom}, {labelSize.x, h});
            // The field begins 5 past the label's measured width and takes the rest: a label of 50
            // in a width of 400 leaves 345.
            const float x = labelSize.x + PT_BATTLE_LABEL_GAP;
            FrameSetRect(edit, {x, bottom}, {std::max(0.0f, width - x), h});
            bottom += h + PT_BATTLE_GAP;
        }
        if (const uint32_t list = Child(PT_BATTLE_CHILD_LIST))
            FrameSetRect(list, {0, bottom}, {width, std::max(0.0f, layout.height - bottom)});
    }

    const CPtBattleGuide& Guide() const { return m_guide; }

private:
    uint32_t Child(uint32_t code) const { return FrameGetChild(frameId, code); }
    // The frame list is the view's page, not a direct child, so it has to be fetched through the
    // view; 0 if there is no view.
    uint32_t List() const {
        const uint32_t view = Child(PT_BATTLE_CHILD_LIST);
        return view ? CtlViewGetPage(view) : 0;
    }
    static MathVec2 Measure(uint32_t frame) {
        MathVec2 size = {0, 0};
        FrameMeasure(&size, frame, {0, 0});
        return size;
    }
    void Button(uint32_t code, uint32_t text) {
        const uint32_t button = FrameCreate(frameId, PT_BATTLE_STYLE_BUTTON, code, UiCtlBtnProc, 0, nullptr);
        if (button && text) CtlBtnSetText(button, TextGet(text));
    }

    // Rebuilds the entries from the guide and then takes the list's selection back into the guide,
    // so that both name the same battle. Callers apply the rules afterwards.
    void Fill() {
        const uint32_t list = List();
        if (!list) return;
        // Why kept aside: the list selects an entry of its own while it fills and reports it.
        const uint32_t selection = m_guide.GetSelection();
        CtlFrameListClear(list);
        // The battle id serves both as the item's code, by which the list reports selections, and
        // as the entry's create parameter.
        for (uint32_t battleId : m_guide.GetBattles()) CtlFrameListAddItem(list, 0, battleId, PtBattleEntryProc, battleId);
        if (selection) CtlFrameListSelectItem(list, selection);
        uint32_t shown = 0;
        // With nothing remembered, the guide takes over whatever entry the list chose itself; with
        // no selection in the list it is set to 0.
        m_guide.Select(CtlFrameListGetSelection(list, &shown) ? shown : 0);
    }

    // The guide's name changes only through here after Open, so this must run before anything that
    // depends on the typed text.
    void ReadName() {
        const uint32_t edit = Child(PT_BATTLE_CHILD_NAME);
        if (!edit) return;
        wchar text[PARTY_BATTLE_NAME_MAX + 1] = {};
        // The count is capped at the buffer's size, in case the limit should ever exceed
        // PARTY_BATTLE_NAME_MAX.
        CtlEditGetText(edit, std::min<unsigned>(m_guide.GetNameLimit() + 1, PARTY_BATTLE_NAME_MAX + 1), text);
        m_guide.SetName(text);
    }

    // Carries the guide's answers over to the child frames. It has to run after each change of the
    // selection, the name or the battles, because the frames keep no link to the guide.
    void ApplyRules() {
        const PtBattleMainButton main = m_guide.GetMainButton();
        if (const uint32_t button = Child(PT_BATTLE_CHILD_MAIN)) {
            CtlBtnSetText(button, TextGet(main.text));
            FrameEnable(button, main.enabled ? 1 : 0);
        }
        if (const uint32_t details = Child(PT_BATTLE_CHILD_DETAILS)) FrameShow(details, m_guide.IsDetailsShown() ? 1 : 0);
        const bool named = m_guide.IsNameRowShown();
        if (const uint32_t label = Child(PT_BATTLE_CHILD_LABEL)) {
            CtlTextSetText(label, TextGet(m_guide.GetNameLabel()));
            FrameShow(label, named ? 1 : 0);
        }
        if (const uint32_t edit = Child(PT_BATTLE_CHILD_NAME)) FrameShow(edit, named ? 1 : 0);
        // Showing or hiding Details and the name row changes how the space is shared out, which
        // OnLayout decides from what is visible.
        FrameInvalidateLayout(frameId);
    }

    void PressMain() {
        // True means the battle was joined and the window is done; on false, a tournament id tells
        // whether a question is to be asked.
        if (m_guide.PressMain()) {
            FrameDestroy(frameId);
            return;
        }
        const uint32_t tournament = m_guide.GetConfirmation();
        if (!tournament) return;
        // A question still open is removed first, since the new one takes the same child code.
        if (const uint32_t old = Child(PT_BATTLE_CHILD_CONFIRM)) FrameDestroy(old);
        PtBattleTournament record = {};
        // An unknown tournament is still asked about, with an empty name in the text, just as the
        // guide leaves its button enabled.
        const bool known = PtBattleGuideCallsGet().tournament(tournament, &record);
        const wchar* text = TextFormat(PT_BATTLE_TEXT_CONFIRM[PtBattleKind()], TEXT_PARAM_SEGMENT1,
                                       known ? TextGet(record.nameText) : u"");
        TArray<wchar> copy; // the text scratch is reused while the box builds itself
        // The terminator is copied too. The copy is local and lives until the box has been created
        // and given its button texts.
        copy.Add(text, StrLen(text) + 1);
        const uint32_t dialog = FrameCreate(frameId, PT_BATTLE_STYLE_CONFIRM, PT_BATTLE_CHILD_CONFIRM, UiCtlMsgBoxProc,
                                            (uintptr_t)copy.Ptr(), nullptr);
        if (!dialog) return;
        FrameAddClass(dialog, UiCtlDlgProc, 0);
        FrameSetUserData(dialog, tournament);
        FrameSendMsg(dialog, DLG_MSG_MSG_SET_YES_TEXT, (uintptr_t)TextGet(TEXT_ID_YES), nullptr);
        FrameSendMsg(dialog, DLG_MSG_MSG_SET_NO_TEXT, (uintptr_t)TextGet(TEXT_ID_NO), nullptr);
    }

    // Looks the battle up and asks the rule again, so a notice from a button that should be hidden
    // sends nothing.
    void Details() {
        const PartyBattleEntry* battle = m_guide.GetSelection() ? PtBattleGuideCallsGet().battle(m_guide.GetSelection()) : nullptr;
        if (!battle || !m_guide.IsDetailsShown()) return;
        const uint32_t tournament = battle->tournamentId;
        // The message carries the address of a local, so a receiver that needs the id later must
        // copy the value.
        FrameBroadcastMsg(UI_MSG_GAME_18E, (uintptr_t)&tournament, nullptr);
    }

    // Keeps the guide's selection in step with the list. Only a changed selection falls through to
    // ApplyRules; an entry's own notice returns early.
    void ListNotified(const FrameNotifyRecord& n) {
        switch (n.notifyId) {
        case CTL_FRAMELIST_NOTIFY_SELECTED: m_guide.Select((uint32_t)n.wparam); break;
        case CTL_FRAMELIST_NOTIFY_DESELECTED: m_guide.Select(0); break;
        case CTL_FRAMELIST_NOTIFY_ITEM: {
            // The entry's notice arrives nested: wparam points to the record the entry sent, so
            // its id has to be read from there.
            const FrameNotifyRecord* item = (const FrameNotifyRecord*)n.wparam;
            if (item && item->notifyId == PT_BATTLE_ENTRY_ACTIVATED)
                if (const uint32_t main = Child(PT_BATTLE_CHILD_MAIN)) FrameSendMsg(main, CTL_BTN_MSG_CLICK, 0, nullptr);
            return;
        }
        default: return;
        }
        ApplyRules();
    }

    // The window's only state of its own; everything else is looked up among the child frames when
    // needed.
    CPtBattleGuide m_guide;
};

} // namespace

int32_t PartyBattle(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return UiCtlInstance<PtBattleWindow>::Proc(hdr, msg, result);
}

int32_t PtBattleEntryProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return UiCtlInstance<PtBattleEntry>::Proc(hdr, msg, result);
}
