// GmHairStyle.cpp: the stylist window, its option lists of doll icons and its preview doll: the choices
// clamped to the lists of the sex shown, the random draw, Apply enabled by a change, and the confirmed word.
#include "Vq/Ui/Game/GmHairStyle.h"

#include "Vq/Lang/LangText.h"
#include "Vq/Ui/Controls/UiCtlDlg.h"
#include "Vq/Ui/Controls/UiCtlSkin.h"
#include "Vq/Ui/Game/GmDoll.h"
#include "Vq/Ui/Game/GmDyeLocal.h"
#include "Vq/Ui/UiArt.h"
#include "Vq/Ui/UiCtlHandler.h"
#include "Vq/Ui/UiServices.h"
#include "Vq/UiMsg/UiMsg.h"

#include "Base/Rtl/Log.h"
#include "Base/Rtl/Random.h"
#include "Engine/Controls/CtlBtn.h"
#include "Engine/Controls/CtlSlider.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Controls/CtlView.h"
#include "Engine/Controls/DlgMsg.h"
#include "Engine/Text/Text.h"
#include "Vq/Char/CharData.h"
#include "Vq/Char/Cli/CharCliRequest.h"
#include "Vq/Composite/CpsApi.h"
#include "Vq/Const/ConstAppearance.h"

#include <algorithm>

namespace {

// Fields of the appearance word.
enum : unsigned {
    // Restyles a character by laying list positions, a height and a sex swap over its packed
    // appearance word. A clicked icon reports through its row, view and option list to the window,
    // which clamps the position, sends it to the preview and sends it back to the list as the
    // selection. List limits depend on the sex shown, so they are computed before positions are
    // clamped, and a list receives its limit before its base word because the icons must exist
    // first. Confirming sends the finished word and closes the window.
    GM_HAIR_FIELD_FACE = 0,
    GM_HAIR_FIELD_HAIR_COLOR = 1,
    GM_HAIR_FIELD_HAIR_STYLE = 2,
    GM_HAIR_FIELD_PROFESSION = 3,
    GM_HAIR_FIELD_HEIGHT = 5,
    GM_HAIR_FIELD_SEX = 6,
    GM_HAIR_FIELD_SKIN = 7,
};
constexpr unsigned GM_HAIR_CHAPTER_SETS = 3;
// One past the highest slot: the preview goes through slots 0 to 8.
constexpr uint32_t GM_HAIR_EQUIP_SLOTS = 9;
constexpr uint32_t GM_HAIR_TYPE_HELM = 45, GM_HAIR_TYPE_HEADGEAR = 16;
constexpr uint32_t GM_HAIR_HEIGHT_HIGHEST = 15;
constexpr uint32_t GM_HAIR_SOUND_APPLIED = 144759;
constexpr uint32_t GM_HAIR_CONFIRM_STYLE = 0x254000;
constexpr uint32_t GM_HAIR_TEXT_CONFIRM = 87543, GM_HAIR_TEXT_CONFIRM_SWAP = 87544;
// The side is shared by the row's measuring, the icon placement and the scroll position; changing
// it for one of them alone would scroll to the wrong place.
constexpr float GM_HAIR_ICON_SIDE = 84, GM_HAIR_ICON_SELECTED_GROW = 4;
// The opacity follows the elapsed time that ticks report, not the number of ticks, so late ticks
// make the fade coarser rather than slower.
constexpr float GM_HAIR_FADE_PERIOD = 1.0f / 60;
constexpr uint32_t GM_HAIR_FADE_TIMER = 0;
constexpr float GM_HAIR_FADE_SECONDS = 1.0f;
constexpr uint32_t GM_HAIR_ICON_TINT = 0xff100060, GM_HAIR_ICON_TINT_SELECTED = 0xfff0d050;
constexpr uint32_t GM_HAIR_ICON_ART = 144524, GM_HAIR_ICON_ART_SELECTED = 257163;
constexpr unsigned GM_HAIR_ICON_MSG_MARK = 99;

// Hair styles that hide the hair colour, and the style a colour icon shows instead.
struct GmHairSubstitute {
    unsigned profession, sex;
    uint32_t style, replacement;
};
// A row is matched on profession, sex and style together. No replacement is itself a listed style
// for the same profession and sex, so a single lookup is enough; a new row should keep it that
// way.
constexpr GmHairSubstitute GM_HAIR_SUBSTITUTES[] = {
    {4, 0, 19, 15}, {3, 0, 0, 3},  {3, 0, 4, 3},   {3, 0, 5, 3},  {3, 0, 6, 3},  {3, 0, 7, 3},
    {3, 0, 8, 3},   {3, 0, 17, 3}, {3, 0, 18, 3},  {3, 0, 19, 3}, {3, 1, 4, 3},  {1, 0, 0, 3},
    {1, 0, 1, 3},   {1, 0, 21, 3}, {1, 1, 20, 10}, {2, 0, 17, 4}, {2, 0, 20, 4}, {2, 1, 22, 2},
    {10, 0, 1, 0},  {10, 1, 6, 3}, {8, 0, 2, 3},   {9, 0, 3, 2},
};

// On failure both outputs are left untouched, so callers must test the result or set the values
// beforehand.
bool GmHairDefaultCurrent(uint32_t* word, uint32_t* profession) {
    CpsSummary summary;
    if (!CpsGetSummary(nullptr, &summary)) return false;
    *word = summary.appearance;
    *profession = summary.profession;
    return true;
}
// Guards the count queries and the random draw. The profession 0 that the window stores when no
// character was read fails here, which leaves its lists empty.
bool GmHairProfessionOk(unsigned profession) {
    return profession >= 1 && profession <= 10;
}

GmHairStyleCalls s_hairDefault = GmHairStyleDefaultCalls();
// Null selects s_hairDefault. The table is looked up at each use, so a replacement also reaches
// windows that are already open.
const GmHairStyleCalls* s_hairCalls = nullptr;
const GmHairStyleCalls& HairCalls() {
    return s_hairCalls ? *s_hairCalls : s_hairDefault;
}

uint32_t Field(uint32_t word, unsigned field) {
    return CharDataAppearanceUnpack(field, word);
}
// Packing all ones yields the mask of the field's bits. They are cleared first, because OR alone
// would mix the old value with the new: 5 over 2 would give 7.
uint32_t WithField(uint32_t word, unsigned field, uint32_t value) {
    return (word & ~CharDataAppearancePack(field, 0xFFFFFFFF)) | CharDataAppearancePack(field, value);
}

// A fade's opacity after elapsed seconds: from 0 to 1 over GM_HAIR_FADE_SECONDS.
float GmHairFadeOpacity(float elapsed) {
    return elapsed < GM_HAIR_FADE_SECONDS ? std::max(0.0f, elapsed / GM_HAIR_FADE_SECONDS) : 1.0f;
}

// ---- Option icon: a doll cell showing one choice ----------------------------------------------------------

// An icon doll's tint (its background colour, at once).
void HairIconTint(uint32_t icon, bool selected) {
    const uint32_t argb = selected ? GM_HAIR_ICON_TINT_SELECTED : GM_HAIR_ICON_TINT;
    // The colour is split from 0xAARRGGBB into red, green, blue and alpha bytes: 0xfff0d050
    // becomes f0, d0, 50, ff.
    const GmDollBackgroundColour tint = {
        {(uint8_t)(argb >> 16), (uint8_t)(argb >> 8), (uint8_t)argb, (uint8_t)(argb >> 24)}, 1};
    FrameSendMsg(icon, DOLL_MSG_BACKGROUND, (uintptr_t)&tint, nullptr);
}

// A doll with a click, a frame and a selected state added. It keeps its own copy of the appearance
// word so that the word can be read back, and it does not select itself: the mark comes from the
// list.
class GmHairIcon : public UiCtlHandler {
public:
    // Builds this class on the doll's procedure, which is why messages that AnswerMsg declines
    // still work as doll messages.
    static void ClassCreate(FrameClassCreate* record) { record->baseProc = GmDollProc; }
    bool AnswerMsg(const FrameMsgHdr* hdr, uintptr_t msg, void* result, int32_t* answer) {
        switch (hdr->msgId) {
        case DOLL_MSG_APPEARANCE:
            if (msg) m_word = *(const uint32_t*)msg;
            return false; // the doll takes it too
        case GM_HAIR_ICON_MSG_MARK:
            // The flag is stored before the redraw is requested, because OnContent picks the frame
            // art and its size from it.
            m_selected = msg != 0;
            HairIconTint(frameId, m_selected);
            FrameContentInvalidate(frameId);
            *answer = 0;
            return true;
        case GM_HAIR_ICON_MSG_GET_WORD:
            if (result) *(uint32_t*)result = m_word;
            *answer = 0;
            return true;
        default:
            return false;
        }
    }
    // Reports on the press, without waiting for the release. The child code sent along is the
    // icon's position in the list, since the list creates its icons with codes counting from 0.
    void OnMouseDown(uintptr_t) override {
        FrameNotify(frameId, CTL_BTN_NOTIFY_CLICKED, FrameGetChildCode(frameId), 0);
    }
    void OnContent(uintptr_t record) override {
        const FrameMsgContent& content = *(const FrameMsgContent*)record;
        // The frame art is added for layer 0 alone; content requests for other layers add nothing.
        if (!(content.layerMask & 1u)) return;
        // A selected icon's frame reaches 4 units past each edge, so for an 84 by 84 cell it runs
        // from -4 to 88 both ways, overlapping the neighbouring cells.
        const float grow = m_selected ? GM_HAIR_ICON_SELECTED_GROW : 0;
        UiCtlAddArtGrid(frameId, {-grow, -grow, content.width + grow, content.height + grow},
                        m_selected ? GM_HAIR_ICON_ART_SELECTED : GM_HAIR_ICON_ART, 64, 64, 0, nullptr);
    }
    bool Selected() const { return m_selected; }

private:
    uint32_t m_word = 0;
    bool m_selected = false;
};
int32_t GmHairIconProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return UiCtlInstance<GmHairIcon>::Proc(hdr, msg, result);
}

// ---- Option list ------------------------------------------------------------------------------------------

// The page of a list's scrolling view: the icons in one row, icon i at i * 84 from the left; an icon's click
// goes on to the view (and through it to the list) as GM_HAIR_ROW_NOTIFY_CHOSEN {index}.
constexpr unsigned GM_HAIR_ROW_NOTIFY_CHOSEN = 9;
class GmHairRow : public UiCtlHandler {
public:
    // The width grows with the number of icons, which gives the view something to scroll: 12 icons
    // measure 1008 by 84.
    void OnMeasure(uintptr_t record) override {
        const FrameMsgMeasure& measure = *(const FrameMsgMeasure*)record;
        *measure.result = {(float)Count() * GM_HAIR_ICON_SIDE, GM_HAIR_ICON_SIDE};
    }
    void OnLayout(uintptr_t) override {
        for (uint32_t i = 0; const uint32_t icon = FrameGetChild(frameId, i); ++i)
            FrameSetRect(icon, {(float)i * GM_HAIR_ICON_SIDE, 0}, {GM_HAIR_ICON_SIDE, GM_HAIR_ICON_SIDE});
    }
    void OnNotify(uintptr_t record) override {
        const FrameNotifyRecord& n = *(const FrameNotifyRecord*)record;
        if (n.notifyId == CTL_BTN_NOTIFY_CLICKED)
            FrameNotify(frameId, GM_HAIR_ROW_NOTIFY_CHOSEN, n.childCode, 0);
    }

private:
    // Counting stops at the first missing child code, so the icons' codes must run from 0 without
    // gaps. OnLayout and the list's fade walk the icons the same way.
    uint32_t Count() const {
        uint32_t count = 0;
        while (FrameGetChild(frameId, count)) ++count;
        return count;
    }
};
int32_t GmHairRowProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return UiCtlInstance<GmHairRow>::Proc(hdr, msg, result);
}

// One scrolling strip of icons for one field of the appearance word. The list draws and marks what
// it is told to and reports clicks, while the window owns the chosen value and its limit. Messages
// must come in the order HIGHEST, then BASE and SELECT, since the last two act on icons that
// HIGHEST creates.
class GmHairOptions : public UiCtlHandler {
public:
    void OnCreate(uintptr_t record) override {
        // The window passes the field number as the creation parameter; without a record the list
        // shows field 0, the face.
        m_property = record ? (unsigned)*(const uintptr_t*)record : 0;
        const CtlViewPageDesc page = {0, GmHairRowProc, 0};
        FrameCreate(frameId, CTL_VIEW_STYLE_SCROLL_ON_BOTTOM, GM_HAIR_LIST_CHILD_ICONS, CtlViewProc,
                    (uintptr_t)&page, u"Icons");
        FrameApplyForm(frameId, u"GmView-StylistOptions");
    }
    bool AnswerMsg(const FrameMsgHdr* hdr, uintptr_t msg, void*, int32_t* answer) {
        *answer = 0;
        switch (hdr->msgId) {
        case GM_HAIR_LIST_MSG_BASE:
            // The base word supplies what the icons have in common; each icon then overrides the
            // list's own field with its position.
            m_base = (uint32_t)msg;
            RefreshIcons();
            return true;
        case GM_HAIR_LIST_MSG_SELECT:
            // The old icon is unmarked while m_selected still names it. Selecting does not scroll;
            // that is left to REFRESH and to the view's page-size notification.
            Mark(m_selected, 0);
            m_selected = (int32_t)msg;
            Mark(m_selected, 1);
            return true;
        case GM_HAIR_LIST_MSG_HIGHEST: {
            // An unchanged limit keeps the existing icons. This also covers a new list told -1,
            // which has no icons to remove.
            if ((int32_t)msg == m_highest) return true;
            m_highest = (int32_t)msg;
            const uint32_t row = Row();
            FrameDestroyChildren(row);
            // The limit is inclusive, so 4 creates five icons and -1 creates none. The position
            // doubles as the child code, which lookups and click reports rely on. The dolls have
            // no appearance until BASE or REFRESH follows.
            for (int32_t i = 0; i <= m_highest; ++i)
                HairIconTint(FrameCreate(row, DOLL_STYLE_BACKGROUND, (uint32_t)i, GmHairIconProc, 0, nullptr),
                             false);
            // The rebuilt icons start unmarked, so the selection is marked again; Mark ignores it
            // when the new limit has dropped below it.
            Mark(m_selected, 1);
            // The row's width depends on the number of icons, so it must be measured again as well
            // as laid out again.
            FrameInvalidateSize(row);
            FrameInvalidateLayout(row);
            return true;
        }
        case GM_HAIR_LIST_MSG_PROPERTY:
            // Takes effect on the icons at the next BASE or REFRESH.
            m_property = (unsigned)msg;
            return true;
        case GM_HAIR_LIST_MSG_REFRESH:
            RefreshIcons();
            ShowSelected();
            return true;
        default:
            return false;
        }
    }
    void OnNotify(uintptr_t record) override {
        const FrameNotifyRecord& n = *(const FrameNotifyRecord*)record;
        // Why: the row's width is known only once the view has laid it out; the selection is brought into
        // sight again then.
        if (n.childCode == GM_HAIR_LIST_CHILD_ICONS && n.notifyId == CTL_VIEW_NOTIFY_PAGE_SIZE)
            return ShowSelected();
        if (n.childCode != GM_HAIR_LIST_CHILD_ICONS || n.notifyId != GM_HAIR_ROW_NOTIFY_CHOSEN) return;
        // Why: a click reported for an icon the list no longer holds picks nothing.
        if ((int32_t)n.wparam > m_highest) return;
        // The list does not mark the clicked icon here. The window clamps the choice and answers
        // with SELECT, so the mark and the window's value stay in step.
        FrameNotify(frameId, GM_HAIR_LIST_NOTIFY_CHOSEN, n.wparam, 0);
    }
    void OnLayout(uintptr_t record) override {
        const FrameMsgLayout& layout = *(const FrameMsgLayout*)record;
        FrameSetRect(FrameGetChild(frameId, GM_HAIR_LIST_CHILD_ICONS), {0, 0}, {layout.width, layout.height});
    }
    void OnTimer(uintptr_t record) override {
        const FrameMsgTimer& timer = *(const FrameMsgTimer*)record;
        if (timer.code != GM_HAIR_FADE_TIMER) return;
        m_fadeElapsed += timer.elapsed;
        FadeIcons();
        // The timer is armed again only while the fade is unfinished. The tick that passes one
        // second has already sent opacity 1 above, so stopping here leaves nothing half faded.
        if (m_fadeElapsed < GM_HAIR_FADE_SECONDS)
            FrameSetTimer(frameId, GM_HAIR_FADE_TIMER, GM_HAIR_FADE_PERIOD);
    }

private:
    uint32_t Row() const { return CtlViewGetPage(FrameGetChild(frameId, GM_HAIR_LIST_CHILD_ICONS)); }
    // Positions outside the list are ignored, which lets callers pass the initial -1 or a
    // selection the list no longer reaches.
    void Mark(int32_t index, uintptr_t on) {
        if (index < 0 || index > m_highest) return;
        if (const uint32_t icon = FrameGetChild(Row(), (uint32_t)index))
            FrameSendMsg(icon, GM_HAIR_ICON_MSG_MARK, on, nullptr);
    }
    // The icons' dolls at the fade's opacity.
    void FadeIcons() {
        const float opacity = GmHairFadeOpacity(m_fadeElapsed);
        for (uint32_t i = 0; const uint32_t icon = FrameGetChild(Row(), i); ++i)
            FrameSendMsg(icon, DOLL_MSG_OPACITY, (uintptr_t)&opacity, nullptr);
    }
    // Scrolls the row so that the selected icon is in sight.
    void ShowSelected() {
        // With nothing selected, or a selection beyond the limit, the scroll position is left
        // alone.
        if (m_selected < 0 || m_selected > m_highest) return;
        const float x = (float)m_selected * GM_HAIR_ICON_SIDE;
        CtlViewEnsureVisible(FrameGetChild(frameId, GM_HAIR_LIST_CHILD_ICONS),
                             {x, 0, x + GM_HAIR_ICON_SIDE, GM_HAIR_ICON_SIDE});
    }
    // Gives each icon the base word with one field replaced by its position, then fades the dolls
    // in from nothing. In a face list, for example, icon 3 shows the base look with face 3.
    void RefreshIcons() {
        for (int32_t b = 0; b <= m_highest; ++b) {
            uint32_t word = m_base;
            // A colour icon must show hair for its colour to be seen, so a style in the table is
            // replaced for display. For profession 3, sex 0 and style 17 the icons show style 3;
            // the window's chosen style is not affected.
            if (m_property == GM_HAIR_FIELD_HAIR_COLOR)
                word = WithField(word, GM_HAIR_FIELD_HAIR_STYLE,
                                 GmHairStyleSubstituteStyle(Field(word, GM_HAIR_FIELD_PROFESSION),
                                                            Field(word, GM_HAIR_FIELD_SEX),
                                                            Field(word, GM_HAIR_FIELD_HAIR_STYLE)));
            // Styles run to 63 and the other fields to 31, the same bounds as in
            // GmHairStyleBuildWord. An icon past the bound keeps the base word's value instead of
            // packing a number the field has no room for.
            const uint32_t limit = m_property == GM_HAIR_FIELD_HAIR_STYLE ? 64 : 32;
            const bool listed = m_property == GM_HAIR_FIELD_FACE || m_property == GM_HAIR_FIELD_HAIR_COLOR ||
                                m_property == GM_HAIR_FIELD_HAIR_STYLE || m_property == GM_HAIR_FIELD_SKIN;
            if (listed && (uint32_t)b < limit) word = WithField(word, m_property, (uint32_t)b);
            const uint32_t icon = FrameGetChild(Row(), (uint32_t)b);
            if (!icon) continue;
            FrameSendMsg(icon, DOLL_MSG_APPEARANCE, (uintptr_t)&word, nullptr);
            const GmDollView view = {3, 1};
            FrameSendMsg(icon, DOLL_MSG_VIEW, (uintptr_t)&view, nullptr);
        }
        // Opacity 0 is sent at once rather than at the first tick, so the changed dolls do not
        // flash at full strength. A refresh during a fade starts it over.
        m_fadeElapsed = 0;
        FadeIcons();
        FrameSetTimer(frameId, GM_HAIR_FADE_TIMER, GM_HAIR_FADE_PERIOD);
    }

    unsigned m_property = 0;
    uint32_t m_base = 0;
    // Both are positions in the list, signed so that -1 can mean no selection and no icons.
    int32_t m_selected = -1, m_highest = -1;
    float m_fadeElapsed = 0;
};

// ---- Preview doll -----------------------------------------------------------------------------------------

enum : unsigned {
    GM_HAIR_PREVIEW_FACE = 100,
    GM_HAIR_PREVIEW_SWAP = 101,
    GM_HAIR_PREVIEW_COLOR = 102,
    GM_HAIR_PREVIEW_STYLE = 103,
    GM_HAIR_PREVIEW_HEIGHT = 104,
    GM_HAIR_PREVIEW_SKIN = 105,
    GM_HAIR_PREVIEW_HELM = 106,
};

// The doll that wears the choices. It stores the values the window sends and rebuilds the whole
// look after each one, so a message may arrive in any order and the last one leaves the doll
// complete.
class GmHairPreview : public UiCtlHandler {
public:
    static void ClassCreate(FrameClassCreate* record) { record->baseProc = GmDollProc; }
    void OnCreate(uintptr_t) override {
        const GmDollView view = {3, 1};
        FrameSendMsg(frameId, DOLL_MSG_VIEW, (uintptr_t)&view, nullptr);
        // The character's equipment changing while the window is open.
        FrameSubscribeMsg(frameId, UI_MSG_ITEM_0EF);
        FrameSubscribeMsg(frameId, UI_MSG_ITEM_0F2);
    }
    bool AnswerMsg(const FrameMsgHdr* hdr, uintptr_t msg, void*, int32_t* answer) {
        uint32_t* field = nullptr;
        switch (hdr->msgId) {
        // An equipment change carries no value to store; it goes straight to the refresh and the
        // fade.
        case UI_MSG_ITEM_0EF:
        case UI_MSG_ITEM_0F2:
            break;
        case GM_HAIR_PREVIEW_FACE:
            field = &m_values.face;
            break;
        case GM_HAIR_PREVIEW_COLOR:
            field = &m_values.hairColor;
            break;
        case GM_HAIR_PREVIEW_STYLE:
            field = &m_values.hairStyle;
            break;
        case GM_HAIR_PREVIEW_HEIGHT:
            field = &m_values.height;
            break;
        case GM_HAIR_PREVIEW_SKIN:
            field = &m_values.skinColor;
            break;
        case GM_HAIR_PREVIEW_SWAP:
            m_swap = msg != 0;
            break;
        case GM_HAIR_PREVIEW_HELM:
            m_helm = msg != 0;
            break;
        default:
            return false;
        }
        // Stored unchecked: the window clamps before sending, and GmHairStyleBuildWord skips a
        // value that is out of range.
        if (field) *field = (uint32_t)msg;
        Refresh();
        // Why not for the height: the slider's steps would restart the fade over and over.
        if (hdr->msgId != GM_HAIR_PREVIEW_HEIGHT) RestartFade();
        *answer = 0;
        return true;
    }
    void OnTimer(uintptr_t record) override {
        const FrameMsgTimer& timer = *(const FrameMsgTimer*)record;
        if (timer.code != GM_HAIR_FADE_TIMER) return;
        m_fadeElapsed += timer.elapsed;
        Fade();
        if (m_fadeElapsed < GM_HAIR_FADE_SECONDS)
            FrameSetTimer(frameId, GM_HAIR_FADE_TIMER, GM_HAIR_FADE_PERIOD);
    }

private:
    void Fade() {
        const float opacity = GmHairFadeOpacity(m_fadeElapsed);
        FrameSendMsg(frameId, DOLL_MSG_OPACITY, (uintptr_t)&opacity, nullptr);
    }
    // Goes to opacity 0 immediately, then lets OnTimer raise it over the next second.
    void RestartFade() {
        m_fadeElapsed = 0;
        Fade();
        FrameSetTimer(frameId, GM_HAIR_FADE_TIMER, GM_HAIR_FADE_PERIOD);
    }

    // The character's equipment on the doll: slots 7 and 8 as the display flags show them, the head items
    // only with show helm.
    void Refresh() {
        const GmHairStyleCalls& calls = HairCalls();
        const uint32_t display = calls.displayFlags();
        const uint32_t helmSlots[2] = {calls.typeEquipSlot(GM_HAIR_TYPE_HELM),
                                       calls.typeEquipSlot(GM_HAIR_TYPE_HEADGEAR)};
        for (uint32_t slot = 0; slot < GM_HAIR_EQUIP_SLOTS; ++slot) {
            // A hidden item becomes 0 and is still sent, so that the slot does not keep the item
            // from an earlier refresh.
            uint32_t item = calls.equipped(slot);
            if ((slot == 7 && !(display & 0x20)) || (slot == 8 && !(display & 0x80))) item = 0;
            // The two head item types are looked up separately because they may map to different
            // slots. m_helm starts false, so headgear stays off until the checkbox is ticked.
            if (!m_helm && (slot == helmSlots[0] || slot == helmSlots[1])) item = 0;
            const GmDollSlot record = {item, slot, 0};
            FrameSendMsg(frameId, DOLL_MSG_SLOT, (uintptr_t)&record, nullptr);
        }
        uint32_t word = 0, profession = 0;
        // Without a character the equipment has been updated, but the doll's appearance stays as
        // it was.
        if (!calls.current(&word, &profession)) return;
        // The choices are laid over the word as it is now, not over the copy the window took when
        // it opened.
        const uint32_t look = GmHairStyleBuildWord(word, m_values, m_swap);
        FrameSendMsg(frameId, DOLL_MSG_APPEARANCE, (uintptr_t)&look, nullptr);
    }

    GmHairStyleValues m_values = {};
    bool m_swap = false, m_helm = false;
    // Starts as a finished fade, so there is nothing to animate until a message restarts it.
    float m_fadeElapsed = GM_HAIR_FADE_SECONDS;
};
int32_t GmHairPreviewProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return UiCtlInstance<GmHairPreview>::Proc(hdr, msg, result);
}

// ---- The window -------------------------------------------------------------------------------------------

struct GmHairLabel {
    uint32_t code;
    const wchar* name;
    uint32_t text;
};
constexpr GmHairLabel GM_HAIR_LABELS[] = {
    {GM_HAIR_CHILD_COLOR_LABEL, u"ColorLabel", 84435}, {GM_HAIR_CHILD_STYLE_LABEL, u"StyleLabel", 84434},
    {GM_HAIR_CHILD_SCALE_LABEL, u"ScaleLabel", 84438}, {GM_HAIR_CHILD_SKIN_LABEL, u"SkinColorLabel", 84437},
    {GM_HAIR_CHILD_FACE_LABEL, u"FaceLabel", 84436},
};
struct GmHairList {
    uint32_t code;
    const wchar* name;
    unsigned property;
    unsigned previewMsg;
};
// The order here is a contract: a row's index is also the index into the window's m_values and
// m_highest, the argument of SetList and the list number in the random draws. Moving a row means
// changing those places too.
constexpr GmHairList GM_HAIR_LISTS[] = {
    {GM_HAIR_CHILD_STYLE_LIST, u"HairStylePicker", GM_HAIR_FIELD_HAIR_STYLE, GM_HAIR_PREVIEW_STYLE},
    {GM_HAIR_CHILD_COLOR_LIST, u"HairColorPicker", GM_HAIR_FIELD_HAIR_COLOR, GM_HAIR_PREVIEW_COLOR},
    {GM_HAIR_CHILD_FACE_LIST, u"FacePicker", GM_HAIR_FIELD_FACE, GM_HAIR_PREVIEW_FACE},
    {GM_HAIR_CHILD_SKIN_LIST, u"SkinColorPicker", GM_HAIR_FIELD_SKIN, GM_HAIR_PREVIEW_SKIN},
};

// Owns the choices and is the one place where they change. SetList and SetHeight clamp a value and
// pass it to the preview and the control that shows it; UpdateApply must follow them so that the
// button matches the new state.
class GmHairStyleWindow : public UiCtlHandler {
public:
    void OnCreate(uintptr_t) override {
        Button(GM_HAIR_CHILD_APPLY, 87740, u"Apply", 0);
        Button(GM_HAIR_CHILD_CANCEL, TEXT_ID_CANCEL, u"Cancel", 0);
        Button(GM_HAIR_CHILD_RANDOM, 34, u"Random", 0);
        FrameCreate(frameId, 0, GM_HAIR_CHILD_PREVIEW, GmHairPreviewProc, 0, u"Preview");
        for (const GmHairLabel& label : GM_HAIR_LABELS)
            FrameCreate(frameId, 0, label.code, CtlTextProc, (uintptr_t)TextGet(label.text), label.name);
        Button(GM_HAIR_CHILD_GENDER, 84439, u"CheckboxGender", CTL_BTN_STYLE_CHECKBOX);
        Button(GM_HAIR_CHILD_HELM, 84440, u"CheckboxHelm", CTL_BTN_STYLE_CHECKBOX);
        for (const GmHairList& list : GM_HAIR_LISTS)
            FrameCreate(frameId, 0, list.code, GmHairStyleOptionsProc, list.property, list.name);
        const CtlSliderRange range = {0, (int32_t)GM_HAIR_HEIGHT_HIGHEST};
        FrameCreate(frameId, 0, GM_HAIR_CHILD_SLIDER, CtlSliderProc, (uintptr_t)&range, u"SizeSlider");
        FrameApplyForm(frameId, u"GmView-Hair");
        Preview(GM_HAIR_PREVIEW_SWAP, 0);
        if (!HairCalls().current(&m_word, &m_profession) || !GmHairProfessionOk(m_profession)) {
            // Why: without the playing character's look there is nothing to restyle.
            LogMsg(LOG_ERROR, "GmHairStyle: no playing character with a profession; nothing to change");
            m_word = 0;
            m_profession = 0;
        } else {
            m_valid = true;
        }
        // After a failed read the word is 0, which still gives usable values: positions 0 and
        // height 8. The window opens with empty lists and Apply disabled.
        const GmHairStyleValues now = Current();
        m_height = now.height;
        // Must come before the SetList calls, which clamp against these limits; with the initial
        // limits of 0, larger values would be lost.
        ComputeMax();
        SetList(0, now.hairStyle);
        SetList(1, now.hairColor);
        SetList(2, now.face);
        SetList(3, now.skinColor);
        // Forced because m_height already equals this value; otherwise the call would return early
        // and neither the preview nor the slider would receive the height.
        SetHeight(now.height, true);
        UpdateApply();
        // Sent after the selections are set, because REFRESH also scrolls each list to its
        // selected icon.
        for (const GmHairList& list : GM_HAIR_LISTS) Send(list.code, GM_HAIR_LIST_MSG_REFRESH, 0);
    }

    bool AnswerMsg(const FrameMsgHdr* hdr, uintptr_t, void* result, int32_t* answer) {
        if (hdr->msgId != GM_HAIR_MSG_GET_STATE) return false;
        if (GmHairStyleState* state = (GmHairStyleState*)result) {
            // Positions 3 and 2 are crossed on purpose: the lists run face then skin colour, while
            // GmHairStyleValues holds skin colour before face. The same holds for the limits on
            // the next line.
            state->chosen = {m_values[0], m_values[1], m_values[3], m_values[2], m_height};
            state->highest = {m_highest[0], m_highest[1], m_highest[3], m_highest[2], GM_HAIR_HEIGHT_HIGHEST};
            state->swap = m_swap;
            state->applyEnabled = FrameIsEnabled(FrameGetChild(frameId, GM_HAIR_CHILD_APPLY)) != 0;
        }
        *answer = 0;
        return true;
    }

    void OnNotify(uintptr_t record) override {
        const FrameNotifyRecord& n = *(const FrameNotifyRecord*)record;
        switch (n.childCode) {
        case GM_HAIR_CHILD_APPLY:
            if (n.notifyId == CTL_BTN_NOTIFY_CLICKED) Confirm();
            return;
        case GM_HAIR_CHILD_CANCEL:
            if (n.notifyId == CTL_BTN_NOTIFY_CLICKED) FrameDestroy(frameId);
            return;
        case GM_HAIR_CHILD_RANDOM:
            if (n.notifyId == CTL_BTN_NOTIFY_CLICKED) {
                Randomise();
                UpdateApply();
            }
            return;
        case GM_HAIR_CHILD_GENDER:
            if (n.notifyId == CTL_BTN_NOTIFY_CLICKED) SwapChanged();
            return;
        case GM_HAIR_CHILD_HELM:
            if (n.notifyId == CTL_BTN_NOTIFY_CLICKED)
                Preview(GM_HAIR_PREVIEW_HELM, CtlBtnIsChecked(FrameGetChild(frameId, GM_HAIR_CHILD_HELM)));
            return;
        case GM_HAIR_CHILD_SLIDER:
            if (n.notifyId == CTL_SLIDER_NOTIFY_CHANGED || n.notifyId == CTL_SLIDER_NOTIFY_RELEASED) {
                // Changes and the release both lead here. A release at the position last reported
                // does nothing more, since SetHeight drops an unchanged value.
                SetHeight((uint32_t)(int32_t)n.wparam, false);
                UpdateApply();
            }
            return;
        case GM_HAIR_CHILD_CONFIRM:
            // Why: without the character's own word a sent word would overwrite its profession and chapter.
            if (n.notifyId == DLG_MSG_RESULT_YES && m_valid) {
                // The word is built when Yes arrives, so it carries the choices as they stand at
                // that moment. Destroying the window comes last, after the steps that read its
                // members.
                HairCalls().sendStyle(GmHairStyleBuildWord(m_word, Chosen(), m_swap));
                HairCalls().playSound(GM_HAIR_SOUND_APPLIED);
                FrameDestroy(frameId);
            }
            return;
        default:
            break;
        }
        // Reached by children the switch does not name. Here the lists' codes are matched and the
        // row index tells SetList which value to change.
        for (unsigned i = 0; i < 4; ++i)
            if (n.childCode == GM_HAIR_LISTS[i].code && n.notifyId == GM_HAIR_LIST_NOTIFY_CHOSEN) {
                SetList(i, (uint32_t)n.wparam);
                UpdateApply();
            }
    }

private:
    // List positions by GM_HAIR_LISTS' order: hair style, hair colour, face, skin colour.
    uint32_t m_values[4] = {};
    // Inclusive limits in the same order as m_values; an empty list holds 0xFFFFFFFF.
    uint32_t m_highest[4] = {};
    // A slider position from 0 to 15; 8 corresponds to a height field of 0 in the word.
    uint32_t m_height = 8;
    bool m_swap = false;
    bool m_valid = false; // the playing character's word and profession were read
    // Read once on creation. They are the base for the word that is sent and the standard
    // UpdateApply compares with.
    uint32_t m_word = 0, m_profession = 0;

    void Button(uint32_t code, uint32_t text, const wchar* name, uint32_t style) {
        const CtlBtnCreateParam caption = {TextGet(text)};
        FrameCreate(frameId, style, code, UiCtlBtnProc, (uintptr_t)&caption, name);
    }
    void Send(uint32_t code, unsigned msgId, uintptr_t msg) {
        if (const uint32_t child = FrameGetChild(frameId, code)) FrameSendMsg(child, msgId, msg, nullptr);
    }
    void Preview(unsigned msgId, uintptr_t value) { Send(GM_HAIR_CHILD_PREVIEW, msgId, value); }

    // The swap flips the sex bit without touching m_word: sex 1 with the swap on shows 0.
    unsigned SexShown() const { return (Field(m_word, GM_HAIR_FIELD_SEX) ^ (m_swap ? 1u : 0u)) & 1u; }
    // The height field is offset by 8 and wraps in four bits, so it is turned into a slider
    // position: field 0 gives 8, 7 gives 15 and 11 gives 3. GmHairStyleBuildWord does the reverse.
    GmHairStyleValues Current() const {
        return {Field(m_word, GM_HAIR_FIELD_HAIR_STYLE), Field(m_word, GM_HAIR_FIELD_HAIR_COLOR),
                Field(m_word, GM_HAIR_FIELD_SKIN), Field(m_word, GM_HAIR_FIELD_FACE),
                (Field(m_word, GM_HAIR_FIELD_HEIGHT) - 8) & 15};
    }
    // Crosses positions 2 and 3 because the struct holds skin colour before face.
    GmHairStyleValues Chosen() const {
        return {m_values[0], m_values[1], m_values[3], m_values[2], m_height};
    }
    // The icons take the sex shown but a height field of 0, so dolls in the lists keep the same
    // height wherever the slider stands.
    uint32_t ListWord() const {
        return WithField(WithField(m_word, GM_HAIR_FIELD_HEIGHT, 0), GM_HAIR_FIELD_SEX, SexShown());
    }

    // Highest positions for the sex shown (a list without entries: -1, read unsigned, which clamps to it).
    void ComputeMax() {
        const GmHairStyleCalls& calls = HairCalls();
        const unsigned sex = SexShown();
        unsigned faces = 0;
        // Faces are counted per chapter and added up, so a face position runs across the three
        // chapters' sets in one sequence.
        if (GmHairProfessionOk(m_profession))
            for (unsigned chapter = 0; chapter < GM_HAIR_CHAPTER_SETS; ++chapter)
                faces += calls.appearanceCount(GM_HAIR_FIELD_FACE, chapter, m_profession, sex);
        const bool ok = GmHairProfessionOk(m_profession);
        // A count becomes an inclusive limit: 20 styles give 19. A count of 0 wraps to 0xFFFFFFFF,
        // which the list reads as -1 and shows as empty.
        m_highest[0] = (ok ? calls.hairStyleCount(m_profession, sex) : 0) - 1;
        m_highest[1] = (ok ? calls.hairColorCount(m_profession) : 0) - 1;
        m_highest[2] = faces - 1;
        m_highest[3] = (ok ? calls.skinColorCount(m_profession) : 0) - 1;
        for (unsigned i = 0; i < 4; ++i) {
            // The limit goes first because it creates the icons that the base word then dresses. A
            // list whose limit did not change keeps its icons and is just dressed again.
            Send(GM_HAIR_LISTS[i].code, GM_HAIR_LIST_MSG_HIGHEST, (uintptr_t)(int32_t)m_highest[i]);
            Send(GM_HAIR_LISTS[i].code, GM_HAIR_LIST_MSG_BASE, ListWord());
        }
    }
    // Stores the clamped value before passing it on, so the preview and the mark receive what was
    // kept and not what was asked for.
    void SetList(unsigned list, uint32_t value) {
        m_values[list] = GmHairStyleClamp(value, m_highest[list]);
        Preview(GM_HAIR_LISTS[list].previewMsg, m_values[list]);
        Send(GM_HAIR_LISTS[list].code, GM_HAIR_LIST_MSG_SELECT, m_values[list]);
    }
    void SetHeight(uint32_t value, bool force) {
        // Skips repeated slider reports. Callers that set m_height beforehand, or need the preview
        // and slider updated regardless, pass force.
        if (!force && value == m_height) return;
        m_height = GmHairStyleClamp(value, GM_HAIR_HEIGHT_HIGHEST);
        Preview(GM_HAIR_PREVIEW_HEIGHT, m_height);
        if (const uint32_t slider = FrameGetChild(frameId, GM_HAIR_CHILD_SLIDER))
            CtlSliderSetValue(slider, (int32_t)m_height);
    }
    void SwapChanged() {
        m_swap = CtlBtnIsChecked(FrameGetChild(frameId, GM_HAIR_CHILD_GENDER)) != 0;
        Preview(GM_HAIR_PREVIEW_SWAP, m_swap);
        ComputeMax();
        // The other sex may have fewer choices, so each value is clamped again. With 20 styles for
        // the new sex, style 25 becomes 19, while style 20 becomes 0. Running this before
        // ComputeMax would clamp against the old sex's limits.
        for (unsigned i = 0; i < 4; ++i) SetList(i, m_values[i]);
        SetHeight(m_height, true);
        UpdateApply();
        for (const GmHairList& list : GM_HAIR_LISTS) Send(list.code, GM_HAIR_LIST_MSG_BASE, ListWord());
    }
    // A sum of counts of 0 leaves that choice as it stands (no division by zero).
    void Randomise() {
        // Height and sex are not drawn; the four list choices are, for the sex shown at the
        // moment.
        if (!GmHairProfessionOk(m_profession)) return;
        const GmHairStyleCalls& calls = HairCalls();
        const unsigned sex = SexShown();
        auto sum = [&](unsigned property) {
            unsigned total = 0;
            for (unsigned chapter = 0; chapter < GM_HAIR_CHAPTER_SETS; ++chapter)
                total += calls.appearanceCount(property, chapter, m_profession, sex);
            return total;
        };
        // The draws in this order: face, hair colour, hair style, skin colour.
        const struct {
            unsigned property, list;
        } draws[4] = {{GM_HAIR_FIELD_FACE, 2},
                      {GM_HAIR_FIELD_HAIR_COLOR, 1},
                      {GM_HAIR_FIELD_HAIR_STYLE, 0},
                      {GM_HAIR_FIELD_SKIN, 3}};
        for (const auto& draw : draws) {
            const unsigned total = sum(draw.property);
            // Drawn even when the total is 0, so a draw without choices still uses one number and
            // the later draws keep their place in the sequence.
            const uint32_t r = calls.random();
            // The remainder lies between 0 and total - 1: 29 with a total of 12 picks 5. SetList
            // clamps it again to the list's own limit, which may come from a different count.
            if (total) SetList(draw.list, r % total);
        }
    }
    // Compares the choices with the word read on creation, so going back to the starting look
    // disables Apply again. A swap counts as a change by itself, and so does a starting value that
    // had to be clamped.
    void UpdateApply() {
        const GmHairStyleValues now = Current();
        const bool changed = m_swap || m_values[0] != now.hairStyle || m_values[1] != now.hairColor ||
                             m_values[2] != now.face || m_values[3] != now.skinColor ||
                             m_height != now.height;
        if (const uint32_t apply = FrameGetChild(frameId, GM_HAIR_CHILD_APPLY))
            FrameEnable(apply, changed && m_valid ? 1 : 0);
    }
    void Confirm() {
        // At most one confirmation is kept open: an earlier one is destroyed before its child code
        // is used again.
        if (const uint32_t old = FrameGetChild(frameId, GM_HAIR_CHILD_CONFIRM)) FrameDestroy(old);
        const uint32_t text = m_swap ? GM_HAIR_TEXT_CONFIRM_SWAP : GM_HAIR_TEXT_CONFIRM;
        FrameCreate(frameId, GM_HAIR_CONFIRM_STYLE, GM_HAIR_CHILD_CONFIRM, UiCtlMsgBoxProc,
                    (uintptr_t)TextGet(text), nullptr);
    }
};

} // namespace

GmHairStyleCalls GmHairStyleDefaultCalls() {
    GmHairStyleCalls calls = {};
    calls.current = GmHairDefaultCurrent;
    calls.appearanceCount = ConstCharGetAppearanceCount;
    // Wrapped because the table takes profession then sex, while the called function takes them
    // the other way round. Both are plain numbers, so a mix-up would compile without complaint.
    calls.hairStyleCount = [](unsigned profession, unsigned sex) {
        return ConstCharGetModelPartChoices(sex, profession);
    };
    calls.hairColorCount = ConstCharGetHairColorChoices;
    calls.skinColorCount = ConstCharGetSkinColorChoices;
    // The equipment queries are taken from the dye calls' defaults, so both controls read worn
    // items in the same way.
    const GmDyeCalls dye = GmDyeDefaultCalls();
    calls.equipped = dye.equipped;
    calls.displayFlags = dye.displayFlags;
    calls.typeEquipSlot = dye.typeEquipSlot;
    calls.sendStyle = CharCliHairStyle;
    calls.playSound = [](uint32_t fileId) { UiPlaySound(UiArtPath(fileId).text, 0); };
    calls.random = RandomUnsigned;
    return calls;
}

// Keeps the pointer and not a copy, so the table must stay alive until this is called again with
// another table or null.
void GmHairStyleSetCallsForTest(const GmHairStyleCalls* calls) {
    s_hairCalls = calls;
}

// Starts from the current word so that fields not offered here, such as the profession, pass
// through unchanged. A value outside its field's range is skipped and leaves the current one,
// which also covers the 0xFFFFFFFF an empty list can produce.
uint32_t GmHairStyleBuildWord(uint32_t current, const GmHairStyleValues& values, bool swap) {
    uint32_t word = current;
    if (values.hairStyle < 64) word = WithField(word, GM_HAIR_FIELD_HAIR_STYLE, values.hairStyle);
    if (values.hairColor < 32) word = WithField(word, GM_HAIR_FIELD_HAIR_COLOR, values.hairColor);
    if (values.skinColor < 32) word = WithField(word, GM_HAIR_FIELD_SKIN, values.skinColor);
    if (values.face < 32) word = WithField(word, GM_HAIR_FIELD_FACE, values.face);
    if (values.height < 16)
        word = WithField(word, GM_HAIR_FIELD_HEIGHT, (uint32_t)((int32_t)(values.height & 15) - 8));
    // Flips the sex of the current word instead of setting one, so applying the swap to a word
    // that is already swapped would undo it.
    if (swap) word = WithField(word, GM_HAIR_FIELD_SEX, Field(word, GM_HAIR_FIELD_SEX) ^ 1u);
    return word;
}

// Returns the style itself when no row matches. For profession 1, sex 1 and style 20 the answer is
// 10; style 20 with sex 0 has no row and stays 20.
uint32_t GmHairStyleSubstituteStyle(unsigned profession, unsigned sex, uint32_t hairStyle) {
    for (const GmHairSubstitute& row : GM_HAIR_SUBSTITUTES)
        if (row.profession == profession && row.sex == sex && row.style == hairStyle) return row.replacement;
    return hairStyle;
}

// One past the end wraps to the start and anything further stops at the end: with highest 9, 10
// gives 0, 12 gives 9 and 7 stays 7. When highest is 0xFFFFFFFF the sum wraps to 0, so 0 stays 0
// and other values become 0xFFFFFFFF.
uint32_t GmHairStyleClamp(uint32_t value, uint32_t highest) {
    if (value == highest + 1) return 0;
    if (value > highest + 1) return highest;
    return value;
}

// The icons are not direct children of the list: they sit in the page of its scrolling view, so
// the lookup goes from list to view to page to icon.
uint32_t GmHairStyleOptionIcon(uint32_t list, uint32_t index) {
    return FrameGetChild(CtlViewGetPage(FrameGetChild(list, GM_HAIR_LIST_CHILD_ICONS)), index);
}

int32_t GmHairStyleProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return UiCtlInstance<GmHairStyleWindow>::Proc(hdr, msg, result);
}

int32_t GmHairStyleOptionsProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return UiCtlInstance<GmHairOptions>::Proc(hdr, msg, result);
}
