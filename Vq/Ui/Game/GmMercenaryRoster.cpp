// GmMercenaryRoster.cpp: the mercenary roster window, its slot list and preview dolls, and the name-confirm
// dialog that guards a dismissal.
#include "Vq/Ui/Game/GmMercenaryRoster.h"

#include "Vq/Lang/LangText.h"
#include "Vq/Ui/Controls/UiCtlDlg.h"
#include "Vq/Ui/Controls/UiCtlFamily.h"
#include "Vq/Ui/Controls/UiCtlSkin.h"
#include "Vq/Ui/Controls/UiCtlSpinner.h"
#include "Vq/Ui/Game/GmDoll.h"
#include "Vq/Ui/Game/GmDyeLocal.h"
#include "Vq/Ui/UiCtlHandler.h"

#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"
#include "Engine/Controls/CtlBtn.h"
#include "Engine/Controls/CtlEdit.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Controls/CtlTextMl.h"
#include "Engine/Controls/CtlView.h"
#include "Engine/Text/Text.h"
#include "Net/Msg/MsgRules.h"
#include "Vq/Char/Cli/ChCliEntry.h"
#include "Vq/Char/Cli/ChCliHero.h"
#include "Vq/Char/Cli/CharCli.h"
#include "Vq/Char/Cli/CharCliRequest.h"
#include "Vq/Composite/CpsApi.h"
#include "Vq/Mission/Cli/MissionCli.h"
#include "Vq/UiMsg/UiMsg.h"

#include <algorithm>
#include <cstring>

namespace {

// The window keeps the id of the text in "InfoText" in m_info, so three of these ids (93734, 93733
// and 8) are also values that GM_MERC_MSG_GET_STATE reports.
constexpr uint32_t GM_MERC_TEXT_MAY_STORE = 93734, GM_MERC_TEXT_STORED = 93733, GM_MERC_TEXT_NAME = 8;
constexpr uint32_t GM_MERC_TEXT_PROMPT = 93646, GM_MERC_TEXT_OK = 448;
constexpr float GM_MERC_ICON_SIDE = 84, GM_MERC_ICON_SELECTED_GROW = 4;
constexpr uint32_t GM_MERC_ICON_ART = 144524, GM_MERC_ICON_ART_SELECTED = 257163;
constexpr unsigned GM_MERC_ICON_MSG_MARK = 99; // msg: 1 selected, 0 not
constexpr uint32_t GM_MERC_ICON_TINT = 0xff100060, GM_MERC_ICON_TINT_SELECTED = 0xfff0d050; // A, R, G, B
constexpr uint32_t GM_MERC_ICON_VIEW = 0, GM_MERC_PREVIEW_VIEW = 6; // the dolls' camera presets
// The list and the window use the same timer code, each on its own frame and with its own elapsed
// time, so the icons and the preview fade independently.
constexpr uint32_t GM_MERC_FADE_TIMER = 0;
constexpr float GM_MERC_FADE_PERIOD = 1.0f / 60, GM_MERC_FADE_SECONDS = 1.0f;
constexpr float GM_NAME_CONFIRM_PROMPT_WIDTH = 300, GM_NAME_CONFIRM_EDIT_WIDTH = 240,
                GM_NAME_CONFIRM_BUTTON_MIN = 120;
constexpr int32_t GM_NAME_CONFIRM_TEXT_STYLE = 8;

// Fills out from the client's hero record. Without a record it returns false and leaves out
// untouched; MercSlotAt turns that into a free slot.
bool GmMercDefaultSlot(uint32_t hero, GmMercSlot* out) {
    const CharCliHeroRecord* record = CharCliHeroGetById(hero);
    if (!record) return false;
    out->appearance = record->appearanceSet;
    StrCopy(out->name, record->name, GM_MERC_NAME_CHARS);
    // The loop below indexes the record's item and dye arrays with GM_MERC_ITEMS, so a different
    // record size must stop the build.
    static_assert(GM_MERC_ITEMS == CHAR_HERO_RECORD_WORDS, "the hero records' items");
    for (unsigned i = 0; i < GM_MERC_ITEMS; ++i) {
        out->items[i] = record->appearanceItems[i];
        out->dyes[i] = record->appearanceDyes[i];
    }
    return true;
}

GmMercCalls s_mercDefault = GmMercDefaultCalls();
// Null means the default table. The pointer is kept, not the table's contents, and MercCalls looks
// at it anew on each call, so a replacement takes effect at once.
const GmMercCalls* s_mercCalls = nullptr;
const GmMercCalls& MercCalls() {
    return s_mercCalls ? *s_mercCalls : s_mercDefault;
}

// Reads a slot afresh through the table and returns a copy; nothing here caches slots. Slot 0 is
// hero GM_MERC_FIRST_HERO, slot 1 the next. An index out of range or a failed read gives an
// all-zero slot, and appearance 0 is what the rest of the code takes for a free slot.
GmMercSlot MercSlotAt(unsigned index) {
    GmMercSlot slot = {};
    // Cleared again on failure, because a table's slot call may have filled part of it before
    // returning false.
    if (index >= GM_MERC_SLOTS || !MercCalls().slot(GM_MERC_FIRST_HERO + index, &slot)) slot = {};
    // The name may come from a replaced table; the readers below run to the terminator, so one is
    // forced here.
    slot.name[GM_MERC_NAME_CHARS - 1] = 0;
    return slot;
}

// A stored mercenary's own items on a doll, after its look (a new look may build the doll's model anew).
void MercDressItems(uint32_t doll, const GmMercSlot& slot) {
    // Entries without an item are skipped, not sent as empty. A caller that needs the doll bare
    // first has to empty it itself, as Preview does.
    for (unsigned entry = 0; entry < GM_MERC_ITEMS; ++entry) {
        GmDollItem item;
        if (GmMercDollItem(slot, entry, &item)) FrameSendMsg(doll, DOLL_MSG_ITEM, (uintptr_t)&item, nullptr);
    }
}

// A fade's opacity after elapsed seconds: from 0 to 1 over GM_MERC_FADE_SECONDS.
float MercFadeOpacity(float elapsed) {
    // At 0.25 seconds this gives 0.25, and from one second on exactly 1. A negative time is held
    // at 0.
    return elapsed < GM_MERC_FADE_SECONDS ? std::max(0.0f, elapsed / GM_MERC_FADE_SECONDS) : 1.0f;
}

// An exact comparison, case included. Null equals nothing, not even another null, while two empty
// strings are equal, so callers must rule out empty names themselves. "Ann" and "Anna" part after
// three characters, where the terminator meets an "a".
bool MercSameName(const wchar* a, const wchar* b) {
    if (!a || !b) return false;
    while (*a && *a == *b) ++a, ++b;
    return *a == *b;
}

// A mercenary's name as "InfoText" shows it: text 8 whose parameter is the name as a literal the markup shows
// as typed ("<quote=N>" and the name), so that a name cannot carry markup, links or images.
const wchar* MercNameText(const wchar* name) {
    // One character longer than a name and zero-filled, so the copy is terminated even if the name
    // fills its whole field; a null name becomes an empty one.
    wchar bounded[GM_MERC_NAME_CHARS + 1] = {};
    for (unsigned i = 0; i < GM_MERC_NAME_CHARS && name && name[i]; ++i) bounded[i] = name[i];
    wchar literal[GM_MERC_NAME_CHARS + 1];
    // The count for the quote is taken from the copy's result, not from the name's own length,
    // because the markup has to cover exactly what the literal holds.
    const unsigned chars = TextCopyLiteral(literal, bounded, GM_MERC_NAME_CHARS + 1);
    // The literal needs up to GM_MERC_NAME_CHARS + 1 with its terminator, which leaves 15 for the
    // prefix: eight fixed characters of "<quote=>" and up to seven digits.
    wchar quoted[GM_MERC_NAME_CHARS + 16];
    const int prefix = StrPrintf(quoted, arrsize(quoted), u"<quote=%u>", chars);
    StrCopy(quoted + prefix, literal, arrsize(quoted) - prefix);
    return TextFormat(GM_MERC_TEXT_NAME, TEXT_PARAM_STR1, (const wchar*)quoted);
}

// ---- The slot list ---------------------------------------------------------------------------------------

// An icon doll's tint (its background colour, at once).
void MercIconTint(uint32_t icon, bool selected) {
    const uint32_t argb = selected ? GM_MERC_ICON_TINT_SELECTED : GM_MERC_ICON_TINT;
    // Reorders the packed A, R, G, B value into the record's order with alpha last: the selected
    // tint 0xfff0d050 becomes {240, 208, 80, 255}.
    const GmDollBackgroundColour tint = {
        {(uint8_t)(argb >> 16), (uint8_t)(argb >> 8), (uint8_t)argb, (uint8_t)(argb >> 24)}, 1};
    FrameSendMsg(icon, DOLL_MSG_BACKGROUND, (uintptr_t)&tint, nullptr);
}

// A slot's icon: a doll cell over the stylist's cell art, the selected one over the larger selected art, its
// doll tinted by the mark.
class GmMercIcon : public UiCtlHandler {
public:
    // The icon builds on the doll's proc, which is why DOLL_MSG_* messages can be sent to an icon
    // although this class itself answers just the mark messages.
    static void ClassCreate(FrameClassCreate* record) { record->baseProc = GmDollProc; }
    // A doll is no button, so the press is reported under the button's click id and the row can
    // treat it as a click. It fires on the press, without waiting for the release.
    void OnMouseDown(uintptr_t) override { FrameNotify(frameId, CTL_BTN_NOTIFY_CLICKED, 0, 0); }
    // Returns true with *answer set for a message it handled; false leaves the message, and
    // *answer, alone.
    bool AnswerMsg(const FrameMsgHdr* hdr, uintptr_t msg, void* result, int32_t* answer) {
        if (hdr->msgId == GM_MERC_ICON_MSG_MARK) {
            m_selected = msg != 0;
            MercIconTint(frameId, m_selected);
            // OnContent picks the art and its size by m_selected, so the content has to be built
            // again after a change; the tint alone would leave the old frame art.
            FrameContentInvalidate(frameId);
        } else if (hdr->msgId == GM_MERC_ICON_MSG_GET_MARK) {
            if (result) *(uint32_t*)result = m_selected ? 1 : 0;
        } else {
            return false;
        }
        *answer = 0;
        return true;
    }
    void OnContent(uintptr_t record) override {
        const FrameMsgContent& content = *(const FrameMsgContent*)record;
        if (!(content.layerMask & 1u)) return;
        // The selected art reaches 4 units past each edge: in a cell 84 wide it runs from -4 to
        // 88, 92 units in all, overlapping the neighbouring cells.
        const float grow = m_selected ? GM_MERC_ICON_SELECTED_GROW : 0;
        UiCtlAddArtGrid(frameId, {-grow, -grow, content.width + grow, content.height + grow},
                        m_selected ? GM_MERC_ICON_ART_SELECTED : GM_MERC_ICON_ART, 64, 64, 0, nullptr);
    }

private:
    bool m_selected = false;
};
int32_t GmMercIconProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return UiCtlInstance<GmMercIcon>::Proc(hdr, msg, result);
}

// Makes the list read the slots again and restart its fade. The window sends it after a store or a
// dismissal.
constexpr unsigned GM_MERC_LIST_MSG_REFRESH = 102;
constexpr unsigned GM_MERC_LIST_MSG_SELECT = 100; // msg: the slot; moves the selection mark

// The page of the list's scrolling view: the eight slot icons in one row; an icon's click goes on to the view
// (and through it to the list) as GM_MERC_ROW_NOTIFY_CHOSEN {slot}.
constexpr unsigned GM_MERC_ROW_NOTIFY_CHOSEN = 9;
class GmMercRow : public UiCtlHandler {
public:
    void OnCreate(uintptr_t) override {
        // The slot index serves as the child code; GmMercRosterIcon, the layout and the click
        // handling all rely on that. Each icon starts with the unselected tint, matching
        // m_selected's initial false.
        for (uint32_t i = 0; i < GM_MERC_SLOTS; ++i)
            MercIconTint(FrameCreate(frameId, DOLL_STYLE_BACKGROUND, i, GmMercIconProc, 0, nullptr), false);
    }
    void OnMeasure(uintptr_t record) override {
        // A fixed size whatever space is offered: eight cells make 672 by 84, and the scrolling
        // view deals with a narrower window.
        const FrameMsgMeasure& measure = *(const FrameMsgMeasure*)record;
        *measure.result = {(float)GM_MERC_SLOTS * GM_MERC_ICON_SIDE, GM_MERC_ICON_SIDE};
    }
    void OnLayout(uintptr_t) override {
        for (uint32_t i = 0; i < GM_MERC_SLOTS; ++i)
            FrameSetRect(FrameGetChild(frameId, i), {(float)i * GM_MERC_ICON_SIDE, 0},
                         {GM_MERC_ICON_SIDE, GM_MERC_ICON_SIDE});
    }
    void OnNotify(uintptr_t record) override {
        // The child code is the chosen slot. The range check keeps other children's clicks from
        // passing as slots.
        const FrameNotifyRecord& n = *(const FrameNotifyRecord*)record;
        if (n.notifyId == CTL_BTN_NOTIFY_CLICKED && n.childCode < GM_MERC_SLOTS)
            FrameNotify(frameId, GM_MERC_ROW_NOTIFY_CHOSEN, n.childCode, 0);
    }
};
int32_t GmMercRowProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return UiCtlInstance<GmMercRow>::Proc(hdr, msg, result);
}

// The list holds no selection of its own. A click climbs from icon to row to view to list, which
// notifies the window; the window decides and sends GM_MERC_LIST_MSG_SELECT back, and just then do
// the marks move.
class GmMercList : public UiCtlHandler {
public:
    bool AnswerMsg(const FrameMsgHdr* hdr, uintptr_t msg, void*, int32_t* answer) {
        if (hdr->msgId == GM_MERC_LIST_MSG_SELECT) {
            // Each icon is told its state, so the old mark goes without the list remembering it. A
            // value outside the slots would clear all marks.
            for (uint32_t i = 0; i < GM_MERC_SLOTS; ++i)
                FrameSendMsg(GmMercRosterIcon(frameId, i), GM_MERC_ICON_MSG_MARK, i == msg ? 1 : 0, nullptr);
        } else if (hdr->msgId == GM_MERC_LIST_MSG_REFRESH) {
            Refresh();
        } else {
            return false;
        }
        *answer = 0;
        return true;
    }
    void OnCreate(uintptr_t) override {
        const CtlViewPageDesc page = {0, GmMercRowProc, 0};
        FrameCreate(frameId, CTL_VIEW_STYLE_SCROLL_ON_BOTTOM, GM_MERC_LIST_CHILD_ICONS, CtlViewProc,
                    (uintptr_t)&page, u"Icons");
        FrameApplyForm(frameId, u"GmView-StylistOptions");
        // Comes last, since it reaches the icons through the view and its page, which must exist
        // by then.
        Refresh();
    }
    void OnNotify(uintptr_t record) override {
        const FrameNotifyRecord& n = *(const FrameNotifyRecord*)record;
        if (n.childCode == GM_MERC_LIST_CHILD_ICONS && n.notifyId == GM_MERC_ROW_NOTIFY_CHOSEN &&
            n.wparam < GM_MERC_SLOTS)
            FrameNotify(frameId, GM_MERC_LIST_NOTIFY_CHOSEN, n.wparam, 0);
    }
    void OnLayout(uintptr_t record) override {
        const FrameMsgLayout& layout = *(const FrameMsgLayout*)record;
        FrameSetRect(FrameGetChild(frameId, GM_MERC_LIST_CHILD_ICONS), {0, 0}, {layout.width, layout.height});
    }
    // Brings the icons in line with the slots as they are now, then fades all used ones in again,
    // not just those that changed.
    void Refresh() {
        for (uint32_t i = 0; i < GM_MERC_SLOTS; ++i) {
            const GmMercSlot slot = MercSlotAt(i);
            const uint32_t icon = GmMercRosterIcon(frameId, i);
            // Sent for a free slot too, with 0, so that a doll whose mercenary was dismissed
            // learns that its look is gone. Items and camera follow for used slots only.
            FrameSendMsg(icon, DOLL_MSG_APPEARANCE, (uintptr_t)&slot.appearance, nullptr);
            if (!slot.appearance) continue;
            MercDressItems(icon, slot);
            const GmDollView view = {GM_MERC_ICON_VIEW, 1};
            FrameSendMsg(icon, DOLL_MSG_VIEW, (uintptr_t)&view, nullptr);
        }
        m_fadeElapsed = 0;
        // Applied at once with no time elapsed, so the dolls start invisible instead of showing at
        // their old opacity until the first tick.
        Fade();
        FrameSetTimer(frameId, GM_MERC_FADE_TIMER, GM_MERC_FADE_PERIOD);
    }
    void OnTimer(uintptr_t record) override {
        const FrameMsgTimer& timer = *(const FrameMsgTimer*)record;
        if (timer.code != GM_MERC_FADE_TIMER) return;
        m_fadeElapsed += timer.elapsed;
        Fade();
        // Each tick arms the next one. The tick that reaches a full second has already set opacity
        // 1 and arms none, which ends the fade.
        if (m_fadeElapsed < GM_MERC_FADE_SECONDS)
            FrameSetTimer(frameId, GM_MERC_FADE_TIMER, GM_MERC_FADE_PERIOD);
    }

private:
    // The stored mercenaries' dolls at the fade's opacity; a free slot's stays at the fade's start.
    void Fade() {
        const float opacity = MercFadeOpacity(m_fadeElapsed), none = 0;
        for (uint32_t i = 0; i < GM_MERC_SLOTS; ++i) {
            // The slot is read again at each step, so one that becomes free during the fade drops
            // to opacity 0 at the next tick.
            const bool used = MercSlotAt(i).appearance != 0;
            FrameSendMsg(GmMercRosterIcon(frameId, i), DOLL_MSG_OPACITY, (uintptr_t)(used ? &opacity : &none),
                         nullptr);
        }
    }

    float m_fadeElapsed = GM_MERC_FADE_SECONDS;
};
int32_t GmMercListProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return UiCtlInstance<GmMercList>::Proc(hdr, msg, result);
}

// ---- The window -------------------------------------------------------------------------------------------

class GmMercWindow : public UiCtlHandler {
public:
    // All children are created before Select(0) and ShowChatter(0), because those two fill and
    // switch the list, the texts, the buttons and the spinner.
    void OnCreate(uintptr_t) override {
        Button(GM_MERC_CHILD_APPLY, 93651, u"Apply");
        Button(GM_MERC_CHILD_CANCEL, TEXT_ID_CANCEL, u"Cancel");
        Button(GM_MERC_CHILD_RANDOM, 93650, u"Random");
        const uint32_t preview = FrameCreate(frameId, 0, GM_MERC_CHILD_PREVIEW, GmDollProc, 0, u"Preview");
        const GmDollView view = {GM_MERC_PREVIEW_VIEW, 1};
        FrameSendMsg(preview, DOLL_MSG_VIEW, (uintptr_t)&view, nullptr);
        const uint32_t spinner =
            FrameCreate(frameId, 0, GM_MERC_CHILD_SPINNER, UiCtlSpinnerProc, 0, u"SpinnerChatter");
        const UiCtlSpinnerRange range = {0, 10};
        // The spinner's value is not read anywhere here. The window acts on its up and down
        // notifications, and ShowChatter keeps the number and its wrap-around.
        FrameSendMsg(spinner, UI_CTL_SPINNER_MSG_SET_RANGE, (uintptr_t)&range, nullptr);
        FrameCreate(frameId, 0, GM_MERC_CHILD_COST, CtlTextMlProc, 0, u"CostText");
        FrameCreate(frameId, 0, GM_MERC_CHILD_INFO, CtlTextMlProc, 0, u"InfoText");
        FrameCreate(frameId, 0, GM_MERC_CHILD_LIST, GmMercListProc, 0, u"RosterPicker");
        FrameApplyForm(frameId, u"GmView-MercenaryRoster");
        Select(0);
        // A step of 0 leaves the chatter as it is and just puts its text into "CostText".
        ShowChatter(0);
        // The player's equipment changing while the window is open shows on a free slot's preview.
        FrameSubscribeMsg(frameId, UI_MSG_ITEM_0EF);
        FrameSubscribeMsg(frameId, UI_MSG_ITEM_0F2);
    }
    void OnTimer(uintptr_t record) override {
        const FrameMsgTimer& timer = *(const FrameMsgTimer*)record;
        if (timer.code != GM_MERC_FADE_TIMER) return;
        m_fadeElapsed += timer.elapsed;
        FadePreview();
        if (m_fadeElapsed < GM_MERC_FADE_SECONDS)
            FrameSetTimer(frameId, GM_MERC_FADE_TIMER, GM_MERC_FADE_PERIOD);
    }
    bool AnswerMsg(const FrameMsgHdr* hdr, uintptr_t, void* result, int32_t* answer) {
        if (hdr->msgId == UI_MSG_ITEM_0EF || hdr->msgId == UI_MSG_ITEM_0F2) {
            // The whole preview is built again, which also restarts its fade. Before the first
            // Select m_selected is -1 and there is nothing to show.
            if (m_selected >= 0) Preview(MercSlotAt((unsigned)m_selected));
            *answer = 0;
            return true;
        }
        if (hdr->msgId != GM_MERC_MSG_GET_STATE) return false;
        // A null result is tolerated: the message still counts as answered.
        if (GmMercState* state = (GmMercState*)result) *state = {m_selected, m_chatter, m_info};
        *answer = 0;
        return true;
    }
    void OnNotify(uintptr_t record) override {
        const FrameNotifyRecord& n = *(const FrameNotifyRecord*)record;
        switch (n.childCode) {
        case GM_MERC_CHILD_APPLY:
            if (n.notifyId == CTL_BTN_NOTIFY_CLICKED) Confirm();
            return;
        case GM_MERC_CHILD_CANCEL:
            if (n.notifyId == CTL_BTN_NOTIFY_CLICKED) FrameDestroy(frameId);
            return;
        case GM_MERC_CHILD_RANDOM:
            if (n.notifyId == CTL_BTN_NOTIFY_CLICKED && m_selected >= 0) {
                // One table call does both jobs by its value: chatter + 1 stores the player in the
                // slot, 0 dismisses. The 1 is added so that chatter 0 does not read as a
                // dismissal.
                MercCalls().store(GM_MERC_FIRST_HERO + (uint32_t)m_selected, m_chatter + 1);
                // A free slot that is now used needs other buttons and text as well as another
                // doll, so list and window are both read again.
                Reselect();
            }
            return;
        case GM_MERC_CHILD_SPINNER:
            if (n.notifyId == UI_CTL_SPINNER_NOTIFY_UP) ShowChatter(1);
            if (n.notifyId == UI_CTL_SPINNER_NOTIFY_DOWN) ShowChatter(-1);
            return;
        case GM_MERC_CHILD_LIST:
            if (n.notifyId == GM_MERC_LIST_NOTIFY_CHOSEN && n.wparam < GM_MERC_SLOTS)
                Select((unsigned)n.wparam);
            return;
        case GM_MERC_CHILD_CONFIRM:
            if (n.notifyId == GM_NAME_CONFIRM_NOTIFY_OK && m_selected >= 0) {
                // The value 0 asks for the dismissal. This is reached through the dialog's Ok,
                // which stays disabled until the name has been typed.
                MercCalls().store(GM_MERC_FIRST_HERO + (uint32_t)m_selected, 0);
                Reselect();
            }
            return;
        default:
            return;
        }
    }

private:
    void Button(uint32_t code, uint32_t text, const wchar* name) {
        const CtlBtnCreateParam caption = {TextGet(text)};
        FrameCreate(frameId, 0, code, UiCtlBtnProc, (uintptr_t)&caption, name);
    }
    uint32_t Child(uint32_t code) const { return FrameGetChild(frameId, code); }

    // The preview: a stored mercenary's look, its slots emptied and its own items on, or the player's look
    // and the equipment it wears outside the weapon slots (7 and 8 as the display flags show them).
    void Preview(const GmMercSlot& slot) {
        const uint32_t preview = Child(GM_MERC_CHILD_PREVIEW);
        const GmMercCalls& calls = MercCalls();
        // A free slot has appearance 0 and falls back to the player's own look, showing who would
        // be stored there.
        uint32_t appearance = slot.appearance ? slot.appearance : calls.playerAppearance();
        FrameSendMsg(preview, DOLL_MSG_APPEARANCE, (uintptr_t)&appearance, nullptr);
        const uint32_t display = slot.appearance ? 0 : calls.displayFlags();
        // All nine slots are sent, empty ones as item 0, so that nothing worn by the doll shown
        // before stays on. For a free slot with display flags 0x10, slot 7 keeps its item and slot
        // 8 is emptied; slots 0 and 1, the weapons, are empty in either case.
        for (uint32_t equip = 0; equip < 9; ++equip) {
            uint32_t item = slot.appearance || equip < 2 ? 0 : calls.equipped(equip);
            if ((equip == 7 && !(display & 0x10)) || (equip == 8 && !(display & 0x40))) item = 0;
            const GmDollSlot record = {item, equip, 0};
            FrameSendMsg(preview, DOLL_MSG_SLOT, (uintptr_t)&record, nullptr);
        }
        // Follows both the look and the emptied slots, so the stored items go onto a bare doll.
        if (slot.appearance) MercDressItems(preview, slot);
        m_fadeElapsed = 0;
        FadePreview();
        FrameSetTimer(frameId, GM_MERC_FADE_TIMER, GM_MERC_FADE_PERIOD);
    }
    void FadePreview() {
        const float opacity = MercFadeOpacity(m_fadeElapsed);
        FrameSendMsg(Child(GM_MERC_CHILD_PREVIEW), DOLL_MSG_OPACITY, (uintptr_t)&opacity, nullptr);
    }

    // The one place where the selection changes. It sets the preview, the list's mark, the text
    // and the controls together, so they agree. A used slot offers dismissal through "Apply"; a
    // free one offers storing through "Random", with the chatter spinner and its text.
    void Select(unsigned index) {
        m_selected = (int32_t)index;
        const GmMercSlot slot = MercSlotAt(index);
        Preview(slot);
        if (const uint32_t list = Child(GM_MERC_CHILD_LIST))
            FrameSendMsg(list, GM_MERC_LIST_MSG_SELECT, index, nullptr);
        const uint32_t info = Child(GM_MERC_CHILD_INFO);
        if (slot.appearance) {
            m_info = GM_MERC_TEXT_NAME;
            CtlTextMlSetText(info, MercNameText(slot.name));
            FrameEnable(Child(GM_MERC_CHILD_APPLY), 1);
            FrameEnable(Child(GM_MERC_CHILD_RANDOM), 0);
            FrameShow(Child(GM_MERC_CHILD_SPINNER), 0);
            FrameShow(Child(GM_MERC_CHILD_COST), 0);
            return;
        }
        // Why: one character is one mercenary; a second copy of it is refused here.
        const wchar* player = MercCalls().playerName();
        // Without a player name nothing can be stored, and the search below is skipped.
        bool mayStore = player && *player;
        for (unsigned i = 0; i < GM_MERC_SLOTS && mayStore; ++i) {
            // The search covers every slot, not just the selected one; the first match ends it
            // through the loop's condition.
            const GmMercSlot other = MercSlotAt(i);
            if (other.appearance && MercSameName(other.name, player)) mayStore = false;
        }
        m_info = mayStore ? GM_MERC_TEXT_MAY_STORE : GM_MERC_TEXT_STORED;
        CtlTextMlSetText(info, TextGet(m_info));
        FrameEnable(Child(GM_MERC_CHILD_RANDOM), mayStore ? 1 : 0);
        FrameShow(Child(GM_MERC_CHILD_SPINNER), mayStore ? 1 : 0);
        FrameShow(Child(GM_MERC_CHILD_COST), mayStore ? 1 : 0);
        FrameEnable(Child(GM_MERC_CHILD_APPLY), 0);
    }
    // The list is refreshed first, then the current slot is selected again, so that the mark and
    // the controls follow the slot's new contents.
    void Reselect() {
        if (const uint32_t list = Child(GM_MERC_CHILD_LIST))
            FrameSendMsg(list, GM_MERC_LIST_MSG_REFRESH, 0, nullptr);
        if (m_selected >= 0) Select((unsigned)m_selected);
    }
    void ShowChatter(int32_t step) {
        // Signed, so that a step down from 0 is seen as -1 and wraps to GM_MERC_CHATTERS - 1; a
        // step up from the last wraps to 0.
        int32_t chatter = (int32_t)m_chatter + step;
        if (chatter < 0) chatter = (int32_t)GM_MERC_CHATTERS - 1;
        if (chatter >= (int32_t)GM_MERC_CHATTERS) chatter = 0;
        m_chatter = (uint32_t)chatter;
        CtlTextMlSetText(Child(GM_MERC_CHILD_COST), TextGet(GmMercChatterText(m_chatter)));
    }
    void Confirm() {
        if (m_selected < 0) return;
        const GmMercSlot slot = MercSlotAt((unsigned)m_selected);
        // The slot is read again at the click; a free one has nobody to dismiss and opens no
        // dialog.
        if (!slot.appearance) return;
        // A dialog still open is removed first, so that a second click on "Apply" does not leave
        // two children under one code.
        if (const uint32_t old = Child(GM_MERC_CHILD_CONFIRM)) FrameDestroy(old);
        // The name lives in a local of this method, which is why the dialog copies it into m_name
        // when it is created.
        FrameCreate(frameId, 0, GM_MERC_CHILD_CONFIRM, GmNameConfirmProc, (uintptr_t)slot.name, nullptr);
    }

    // The selected slot, or -1 before the first Select; code that turns it into a hero id or an
    // index checks for that first.
    int32_t m_selected = -1;
    uint32_t m_chatter = 0;
    uint32_t m_info = 0;
    float m_fadeElapsed = GM_MERC_FADE_SECONDS; // the preview's fade
};

// ---- The name-confirm dialog ------------------------------------------------------------------------------

class GmNameConfirm : public UiCtlHandler {
public:
    static void ClassCreate(FrameClassCreate* record) { record->baseProc = UiCtlDlgProc; }
    void OnCreate(uintptr_t record) override {
        // The record points at the create parameter, and the parameter is itself the pointer to
        // the name, hence the two steps. If either is missing the name stays empty, and Ok can
        // then not be enabled.
        const wchar* name = record ? (const wchar*)*(const uintptr_t*)record : nullptr;
        StrCopy(m_name, name ? name : u"", GM_MERC_NAME_CHARS);
        const uint32_t prompt = FrameCreate(frameId, 0, 0, CtlTextProc, 0, u"Prompt");
        CtlTextSetText(prompt, TextFormat(GM_MERC_TEXT_PROMPT, TEXT_PARAM_STR1, (const wchar*)m_name));
        FrameSetTextStyle(prompt, GM_NAME_CONFIRM_TEXT_STYLE);
        const uint32_t edit = FrameCreate(frameId, 0, 1, UiCtlGameEditProc, 0, u"Edit");
        const CtlBtnCreateParam ok = {TextGet(GM_MERC_TEXT_OK)}, cancel = {TextGet(TEXT_ID_CANCEL)};
        const uint32_t button = FrameCreate(frameId, 0, 2, UiCtlBtnProc, (uintptr_t)&ok, u"Ok");
        // Starts disabled, as nothing has been typed yet. OnNotify re-evaluates it whenever the
        // edit reports a change.
        FrameEnable(button, 0);
        FrameCreate(frameId, 0, 3, UiCtlBtnProc, (uintptr_t)&cancel, u"Cancel");
        FrameSetKeyFocus(edit);
    }
    void OnNotify(uintptr_t record) override {
        const FrameNotifyRecord& n = *(const FrameNotifyRecord*)record;
        if (n.childCode == 1 && n.notifyId == CTL_EDIT_NOTIFY_CHANGED) {
            wchar typed[64] = {};
            CtlEditGetText(FrameGetChild(frameId, 1), 64, typed);
            // Normalising runs first, so the comparison sees typed as that call leaves it, and a
            // nonzero result refuses the text. The check on m_name is needed because two empty
            // strings compare equal, which would enable Ok for a dialog without a name.
            const bool same = GmNameNormalize(typed) == 0 && m_name[0] && MercSameName(typed, m_name);
            FrameEnable(FrameGetChild(frameId, 2), same ? 1 : 0);
            return;
        }
        if (n.notifyId != CTL_BTN_NOTIFY_CLICKED) return;
        // The parent may destroy this dialog while it handles the notification. The id is
        // therefore copied beforehand, and afterwards no member is touched.
        const uint32_t self = frameId;
        if (n.childCode == 2)
            FrameNotify(self, GM_NAME_CONFIRM_NOTIFY_OK, (uintptr_t)m_name, 0);
        else if (n.childCode == 3)
            FrameNotify(self, GM_NAME_CONFIRM_NOTIFY_CANCEL, 0, 0);
        else
            return;
        // Both buttons close the dialog, unless the parent has already done so.
        if (FrameIsValid(self)) FrameDestroy(self);
    }

    // Prompt and edit at the widths they were made for, the taller button, and a line's room above and below
    // the edit. Why the buttons' row counts in the width too: beside a short prompt they would stick out.
    void OnMeasure(uintptr_t record) override {
        const FrameMsgMeasure& measure = *(const FrameMsgMeasure*)record;
        // With a prompt of 300 by 20, an edit of 240 by 24, a button row of 240 by 30 and a line
        // of 16, the dialog asks for 300 by 106.
        const Sizes sizes = Measure();
        *measure.result = {std::max({sizes.prompt.x, sizes.edit.x, sizes.buttons.x}),
                           sizes.prompt.y + sizes.edit.y + sizes.buttons.y + 2 * sizes.line};
    }
    // Prompt at the top and the edit a line below it, both across the width; the two buttons side by side a
    // line below the edit, each at least 120 units wide, centred.
    void OnLayout(uintptr_t record) override {
        const FrameMsgLayout& layout = *(const FrameMsgLayout*)record;
        const Sizes sizes = Measure();
        // Heights count from the bottom up, so top starts at the full height and moves down. In a
        // dialog 106 high with a 20 prompt, 24 edit, 30 button row and 16 line, the prompt stands
        // at 86, the edit at 46 and the buttons at 0.
        float top = layout.height;
        FrameSetRect(Child(0), {0, top - sizes.prompt.y}, {layout.width, sizes.prompt.y});
        top -= sizes.prompt.y + sizes.line;
        FrameSetRect(Child(1), {0, top - sizes.edit.y}, {layout.width, sizes.edit.y});
        top -= sizes.edit.y + sizes.line;
        // The same minimum as in Measure; if the two differed, the row would no longer be as wide
        // as sizes.buttons.x and would stand off centre.
        const float okWidth = std::max(sizes.ok.x, GM_NAME_CONFIRM_BUTTON_MIN);
        const float cancelWidth = std::max(sizes.cancel.x, GM_NAME_CONFIRM_BUTTON_MIN);
        // A row of 240 in a width of 300 starts at 30. In a dialog narrower than the row it starts
        // at 0 rather than left of the edge.
        const float left = std::max(0.0f, (layout.width - sizes.buttons.x) / 2);
        FrameSetRect(Child(2), {left, top - sizes.buttons.y}, {okWidth, sizes.buttons.y});
        FrameSetRect(Child(3), {left + okWidth, top - sizes.buttons.y}, {cancelWidth, sizes.buttons.y});
    }

private:
    struct Sizes {
        MathVec2 prompt, edit, ok, cancel, buttons;
        float line;
    };
    uint32_t Child(uint32_t code) const { return FrameGetChild(frameId, code); }
    // Used by both OnMeasure and OnLayout, so that the size asked for and the places given out
    // rest on the same numbers.
    Sizes Measure() const {
        Sizes sizes = {};
        FrameMeasure(&sizes.prompt, Child(0), {GM_NAME_CONFIRM_PROMPT_WIDTH, 0});
        FrameMeasure(&sizes.edit, Child(1), {GM_NAME_CONFIRM_EDIT_WIDTH, 0});
        FrameMeasure(&sizes.ok, Child(2), {GM_NAME_CONFIRM_BUTTON_MIN, 0});
        FrameMeasure(&sizes.cancel, Child(3), {GM_NAME_CONFIRM_BUTTON_MIN, 0});
        // Each button counts with at least 120: widths of 90 and 140 give a row of 260. The taller
        // of the two sets the height for both.
        sizes.buttons = {std::max(sizes.ok.x, GM_NAME_CONFIRM_BUTTON_MIN) +
                             std::max(sizes.cancel.x, GM_NAME_CONFIRM_BUTTON_MIN),
                         std::max(sizes.ok.y, sizes.cancel.y)};
        sizes.line = FrameGetTextStyleHeight(GM_NAME_CONFIRM_TEXT_STYLE);
        return sizes;
    }

    wchar m_name[GM_MERC_NAME_CHARS] = {};
};

} // namespace

// Goes from the list to its scrolling view, to the view's page and to the page's child. It needs
// the list's own frame, not the window's, and the row must already have been created.
uint32_t GmMercRosterIcon(uint32_t list, uint32_t slot) {
    return FrameGetChild(CtlViewGetPage(FrameGetChild(list, GM_MERC_LIST_CHILD_ICONS)), slot);
}

// An entry packs the item into its low 16 bits and the dye byte above them: 0x00050123 is item
// 0x123 with dye byte 5, and 0x00000123 gets 43. A zero low half means no item, whatever the upper
// half holds; out is then left as it was.
bool GmMercDollItem(const GmMercSlot& slot, unsigned entry, GmDollItem* out) {
    if (entry >= GM_MERC_ITEMS || !(slot.items[entry] & 0xFFFF)) return false;
    const uint32_t dyeByte = slot.items[entry] >> 16;
    // An entry without a dye byte is shown with dye byte 43.
    *out = {slot.items[entry] & 0xFFFF, dyeByte ? dyeByte : 43, slot.dyes[entry]};
    return true;
}

GmMercCalls GmMercDefaultCalls() {
    GmMercCalls calls = {};
    calls.slot = GmMercDefaultSlot;
    calls.playerName = [] { return CharCliPlayerGetName(MissionCliGetPlayerId()); };
    // The counterpart of the window's two store calls: 0 removes the hero from the roster, and any
    // other value is sent as a hero command after taking off the 1 that the window added.
    calls.store = [](uint32_t hero, uint32_t value) {
        if (value) CharCliHeroCommand(hero, value - 1);
        else CharCliHeroKickFromRoster(hero);
    };
    calls.playerAppearance = []() -> uint32_t {
        CpsSummary summary;
        // Without a summary the appearance is 0, so a free slot's preview has no look to show.
        return CpsGetSummary(nullptr, &summary) ? summary.appearance : 0;
    };
    const GmDyeCalls dye = GmDyeDefaultCalls();
    calls.equipped = dye.equipped;
    calls.displayFlags = dye.displayFlags;
    return calls;
}

void GmMercSetCallsForTest(const GmMercCalls* calls) {
    // The caller's table is used in place, so it has to stay alive until null is set again.
    s_mercCalls = calls;
}

uint32_t GmMercChatterText(uint32_t chatter) {
    // The first ten texts lie 16 apart, so chatter 3 is 93783. The last four carry on the same
    // spacing but in another order, which the formula cannot give: 10 is 93927 and 12 is 93895.
    // With four entries here, GM_MERC_CHATTERS must not exceed 14; a chatter past the end gets the
    // last entry.
    static const uint32_t s_tail[4] = {93927, 93943, 93895, 93911};
    if (chatter < 10) return 93735 + 16 * chatter;
    return chatter < GM_MERC_CHATTERS ? s_tail[chatter - 10] : s_tail[3];
}

int32_t GmMercenaryRosterProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return UiCtlInstance<GmMercWindow>::Proc(hdr, msg, result);
}

int32_t GmNameConfirmProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return UiCtlInstance<GmNameConfirm>::Proc(hdr, msg, result);
}
