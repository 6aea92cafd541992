// VnUnlockHero.cpp: the hero unlock page, its hero list and the list's entries.
#include "Vq/Ui/Game/Vendor/VnUnlockHero.h"

#include "Base/Rtl/BitArray.h"
#include "Base/Rtl/Log.h"
#include "Engine/Controls/CtlBtn.h"
#include "Engine/Controls/CtlFrameList.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Controls/CtlTextMl.h"
#include "Engine/Controls/CtlView.h"
#include "Engine/Controls/DlgMsg.h"
#include "Engine/Text/Text.h"
#include "Vq/Char/CharMsgUi.h"
#include "Vq/Const/ConstChar.h"
#include "Vq/Ui/Controls/UiCtlDlg.h"
#include "Vq/Ui/Controls/UiCtlFamily.h"
#include "Vq/Ui/Controls/UiCtlSkin.h"
#include "Vq/Ui/Game/Controls/GmCtlSelection.h"
#include "Vq/Ui/Game/Vendor/VnLocal.h"
#include "Vq/Ui/Game/Vendor/VnSell.h"
#include "Vq/Ui/Game/Vendor/VnTransaction.h"
#include "Vq/Ui/Game/Vendor/VnUnlockLocal.h"
#include "Vq/Ui/UiCtlHandler.h"
#include "Vq/UiMsg/UiMsg.h"

#include <algorithm>

namespace {

// Lets the player browse heroes and spend points to unlock one. A broadcast hero list reaches the
// page, which joins its records with the costs from the hero table and sends them to the list,
// where a row keeps its own copy. Presses travel the other way, from row to list to page, as
// notifications, and the page asks the list for the selected hero's definition by message. An
// unlock goes out as a learn-skill request, and the page remembers its hero until the done or
// failed broadcast arrives, because it reads no hero from either.
constexpr uint32_t VN_HERO_TEXT_INTRO = 54517, VN_HERO_TEXT_POINTS = 1070, VN_HERO_TEXT_UNLOCK = 35046,
                   VN_HERO_TEXT_CLOSE = 967, VN_HERO_TEXT_PRICE = 54516, VN_HERO_TEXT_OWNED = 54559,
                   VN_HERO_TEXT_ENTRY = 56262, VN_HERO_TEXT_UNLOCKED = 1076, VN_HERO_TEXT_NUMBER = 4;
constexpr uint32_t VN_HERO_STYLE_TEXT = 0x100, VN_HERO_STYLE_BTN = 0x40100, VN_HERO_LIST_PAGE_STYLE = 0x18000;
constexpr uint32_t VN_HERO_ENTRY_NAME_STYLE = 0x20300, VN_HERO_ENTRY_PRICE_STYLE = 0x80300, VN_HERO_ENTRY_TEXT_FLAGS = 64;
constexpr uint32_t VN_HERO_PLACE_INTRO = 304, VN_HERO_PLACE_POINTS = 280, VN_HERO_PLACE_CLOSE = 137,
                   VN_HERO_PLACE_UNLOCK = 9, VN_HERO_PLACE_PRICE = 265, VN_HERO_PLACE_FILL = 96,
                   VN_HERO_PLACE_PREVIEW = 289, VN_HERO_PLACE_ENTRY_PRICE = 138;
constexpr float VN_HERO_BUTTON_WIDTH = 100;

// Asks for the balance afresh on each use, so no copy of it can go stale between the rows and the
// page.
uint32_t VnHeroStat() {
    return VnCallsGet().stat(VN_UNLOCK_STAT_POINTS);
}

// The hero's name text, 0 for a hero outside the table.
uint32_t VnHeroName(uint32_t hero) {
    VnUnlockHeroData data = {};
    return VnUnlockCallsGet().heroData(hero, &data) ? data.nameText : 0;
}

// ---- Entry

class VnUnlockHeroEntry : public UiCtlHandler {
public:
    void OnCreate(uintptr_t record) override {
        // The record points to the create parameter, which is itself the address of a VnHeroDef,
        // hence the two steps. The definition is copied because the page builds it in a local that
        // ends with the loop pass.
        const VnHeroDef* def = record ? (const VnHeroDef*)*(const uintptr_t*)record : nullptr;
        if (def) m_def = *def;
        const uint32_t name = FrameCreate(frameId, VN_HERO_ENTRY_NAME_STYLE, VN_UNLOCK_HERO_ENTRY_CHILD_NAME, CtlTextProc, 0, nullptr);
        CtlTextSetTextFlags(name, VN_HERO_ENTRY_TEXT_FLAGS);
        TArray<wchar> heroName, profession;
        TextGetInto(&heroName, VnHeroName(m_def.record.heroId));
        // The profession comes from the hero broadcast and is checked before it indexes the names;
        // an unknown one gets the no-text id, so the format still has both of its segments.
        if (m_def.record.profession < CHAR_PROFESSIONS)
            TextGetInto(&profession, ConstCharGetProfessionName(m_def.record.profession));
        else
            TextGetInto(&profession, VN_TEXT_NONE);
        CtlTextSetText(name, TextFormat(VN_HERO_TEXT_ENTRY, TEXT_PARAM_SEGMENT1, heroName.Ptr(), TEXT_PARAM_SEGMENT1 + 1,
                                        profession.Ptr()));
        CtlTextSetColor(name, VN_UNLOCK_HERO_COLOR_NORMAL);
        const uint32_t price = FrameCreate(frameId, VN_HERO_ENTRY_PRICE_STYLE, VN_UNLOCK_HERO_ENTRY_CHILD_PRICE, CtlTextProc, 0, nullptr);
        CtlTextSetTextFlags(price, VN_HERO_ENTRY_TEXT_FLAGS);
        const uint32_t highlight = FrameCreate(frameId, 0, VN_UNLOCK_HERO_ENTRY_CHILD_SELECTION, GmCtlSelectionProc, 0, nullptr);
        // The highlight covers nearly the whole row and shares that area with both texts, so it
        // gets a depth layer of its own.
        FrameSetDepthLayer(highlight, -1);
        FrameSubscribeMsg(frameId, UI_MSG_CHAR_066);
        // Comes after the price child is created, since Price looks that child up.
        Price();
    }
    void OnMouseDown(uintptr_t record) override {
        const FrameMsgMouse& mouse = *(const FrameMsgMouse*)record;
        if (mouse.button != 0) return;
        // The list answers 8 by selecting the row and merely passes 9 on, so a double click acts
        // on the selection that is already there.
        FrameNotify(frameId, mouse.flags & FRAME_MOUSE_DOUBLE_CLICK ? 9 : 8, 0, 0);
    }
    void OnMouseHover(uintptr_t record) override {
        FrameSendMsg(Child(VN_UNLOCK_HERO_ENTRY_CHILD_SELECTION), GM_CTL_SELECTION_MSG_HIGHLIGHT, record ? 1 : 0, nullptr);
    }
    void OnMeasure(uintptr_t record) override {
        const FrameMsgMeasure& msg = *(const FrameMsgMeasure*)record;
        // Two text lines plus 6, which is what OnLayout takes off: 1 and then 2 at both top and
        // bottom. With a text height of 14 the row is 34 high and 28 remain for the text.
        if (msg.result) *msg.result = {msg.width, FrameGetTextHeight(frameId) * 2 + 6};
    }
    void OnLayout(uintptr_t record) override {
        const FrameMsgLayout& layout = *(const FrameMsgLayout*)record;
        MathRect margins = {0, 0, layout.width, layout.height};
        FrameMarginsShrink(1, FRAME_MARGINS_TOP | FRAME_MARGINS_BOTTOM, &margins);
        // The highlight is placed in a copy, so its placement cannot change the rectangle that the
        // texts are laid out in.
        MathRect highlight = margins;
        FrameMarginsPlace(Child(VN_UNLOCK_HERO_ENTRY_CHILD_SELECTION), VN_HERO_PLACE_FILL, &highlight, nullptr);
        FrameMarginsShrink(2, FRAME_MARGINS_TOP | FRAME_MARGINS_BOTTOM, &margins);
        FrameMarginsShrink(4, FRAME_MARGINS_LEFT | FRAME_MARGINS_RIGHT, &margins);
        // The price goes first and the name fills what is left; in the other order the name would
        // claim the whole row.
        FrameMarginsPlace(Child(VN_UNLOCK_HERO_ENTRY_CHILD_PRICE), VN_HERO_PLACE_ENTRY_PRICE, &margins, nullptr);
        FrameMarginsShrink(4, FRAME_MARGINS_RIGHT, &margins);
        FrameMarginsPlace(Child(VN_UNLOCK_HERO_ENTRY_CHILD_NAME), VN_HERO_PLACE_FILL, &margins, nullptr);
    }
    bool AnswerMsg(const FrameMsgHdr* hdr, uintptr_t msg, void* result, int32_t* answer) {
        *answer = 0;
        switch (hdr->msgId) {
        case CTL_FRAMELIST_ITEM_MSG_DESELECTED:
        case CTL_FRAMELIST_ITEM_MSG_SELECTED: {
            const bool selected = hdr->msgId == CTL_FRAMELIST_ITEM_MSG_SELECTED;
            CtlTextSetColor(Child(VN_UNLOCK_HERO_ENTRY_CHILD_NAME),
                            selected ? VN_UNLOCK_HERO_COLOR_POINTS : VN_UNLOCK_HERO_COLOR_NORMAL);
            FrameSendMsg(Child(VN_UNLOCK_HERO_ENTRY_CHILD_SELECTION), GM_CTL_SELECTION_MSG_SELECT, selected, nullptr);
            return true;
        }
        // Hands out the row's copy of the definition. The list forwards the page's result pointer
        // here, so the row writes straight into the caller's VnHeroDef.
        case 87:
            if (!result) ASSERT_TEXT("heroDef");
            *(VnHeroDef*)result = m_def;
            return true;
        // Marks the hero as unlocked and redraws the price; receiving it twice changes nothing
        // further.
        case 88:
            m_def.flags |= VN_HERO_FLAG_UNLOCKED;
            Price();
            return true;
        case UI_MSG_CHAR_066:
            // The first word names the stat that changed. Points can turn a price affordable or
            // not, while other stats have no effect on the row.
            if (msg && *(const uint32_t*)msg == VN_UNLOCK_STAT_POINTS) Price();
            return true;
        default:
            return false;
        }
    }

private:
    uint32_t Child(uint32_t code) const { return FrameGetChild(frameId, code); }
    // Being unlocked outranks the balance: such a row shows the unlocked text whatever its cost.
    // Otherwise a cost of 5 is drawn as unaffordable with 4 points and as normal with 5, the same
    // limit that the page uses for its button.
    void Price() {
        const uint32_t price = Child(VN_UNLOCK_HERO_ENTRY_CHILD_PRICE);
        const bool unlocked = (m_def.flags & VN_HERO_FLAG_UNLOCKED) != 0;
        CtlTextSetText(price, unlocked ? TextGet(VN_HERO_TEXT_UNLOCKED) : TextFormat(VN_HERO_TEXT_NUMBER, TEXT_PARAM_NUM1, m_def.cost));
        CtlTextSetColor(price, unlocked                    ? VN_UNLOCK_HERO_COLOR_UNLOCKED
                               : VnHeroStat() < m_def.cost ? VN_UNLOCK_HERO_COLOR_UNAFFORDABLE
                                                           : VN_UNLOCK_HERO_COLOR_NORMAL);
    }

    VnHeroDef m_def = {};
};

// ---- List

class VnUnlockHeroList : public UiCtlHandler {
public:
    void OnCreate(uintptr_t) override {
        FrameCreate(frameId, VN_HERO_STYLE_TEXT, VN_UNLOCK_HERO_LIST_CHILD_PREVIEW, VnHeroPreviewProc, 0, nullptr);
        // The rows live in the view's page, not directly under this frame, which is why Entries
        // goes through the view to reach them.
        const CtlViewPageDesc page = {VN_HERO_LIST_PAGE_STYLE, CtlFrameListSelProc, 0};
        const uint32_t view =
            FrameCreate(frameId, 0, VN_UNLOCK_HERO_LIST_CHILD_VIEW, UiCtlViewSkinProc, (uintptr_t)&page, nullptr);
        FrameAddClass(view, UiCtlBackdropProc, 0);
    }
    // The preview goes when it would take more than half the list; else it sits on top.
    void OnLayout(uintptr_t record) override {
        const FrameMsgLayout& layout = *(const FrameMsgLayout*)record;
        MathRect margins = {0, 0, layout.width, layout.height};
        const uint32_t preview = Child(VN_UNLOCK_HERO_LIST_CHILD_PREVIEW);
        MathVec2 size = {0, 0};
        FrameMeasure(&size, preview, {layout.width, layout.height});
        // In a list 400 high a preview of 200 still fits and one of 201 is hidden. A hidden
        // preview is not placed, so the view below gets the whole rectangle.
        const bool fits = size.y <= layout.height / 2;
        FrameShow(preview, fits);
        if (fits) {
            // Passes on the height just measured, so that the placement uses the same size as the
            // test above.
            FrameMarginsParams params = {FRAME_MARGINS_INPUT_HEIGHT, 0, size.y, {}, {}};
            FrameMarginsPlace(preview, VN_HERO_PLACE_PREVIEW, &margins, &params);
        }
        FrameMarginsPlace(Child(VN_UNLOCK_HERO_LIST_CHILD_VIEW), VN_HERO_PLACE_FILL, &margins, nullptr);
    }
    void OnNotify(uintptr_t record) override {
        const FrameNotifyRecord& n = *(const FrameNotifyRecord*)record;
        if (n.childCode != VN_UNLOCK_HERO_LIST_CHILD_VIEW) return;
        if (n.notifyId == CTL_FRAMELIST_NOTIFY_SELECTED) {
            Selected((uint32_t)n.wparam);
        } else if (n.notifyId == CTL_FRAMELIST_NOTIFY_DESELECTED) {
            uint32_t code = 0;
            // A deselection may belong to a move to another row. The preview and the page are
            // cleared when nothing is selected any more, not while a new selection stands.
            if (!CtlFrameListGetSelection(Entries(), &code)) Selected(0);
        } else if (n.notifyId == CTL_FRAMELIST_NOTIFY_ITEM && n.wparam) {
            // The row's own notification arrives wrapped in the frame list's. Its child code is
            // the hero id, because rows are added under that id.
            const FrameNotifyRecord& entry = *(const FrameNotifyRecord*)n.wparam;
            if (entry.notifyId == 8) CtlFrameListSelectItem(Entries(), entry.childCode);
            else if (entry.notifyId == 9) FrameNotify(frameId, VN_UNLOCK_HERO_LIST_NOTIFY_DOUBLE_CLICK, 0, 0);
        }
    }
    bool AnswerMsg(const FrameMsgHdr* hdr, uintptr_t msg, void* result, int32_t* answer) {
        *answer = 0;
        switch (hdr->msgId) {
        case VN_UNLOCK_HERO_LIST_MSG_ADD: {
            const VnHeroDef* def = (const VnHeroDef*)msg;
            if (!def) return true;
            // The hero id is the item code, so a hero has one row. A repeated hero keeps the
            // record and cost it was first listed with.
            if (const uint32_t old = CtlFrameListGetItemFrameId(Entries(), def->record.heroId)) {
                // A later hero list names a hero listed already: only an unlock is news.
                if (def->flags & VN_HERO_FLAG_UNLOCKED) FrameSendMsg(old, 88, 0, nullptr);
                return true;
            }
            CtlFrameListAddItem(Entries(), 0, def->record.heroId, VnUnlockHeroEntryProc, (uintptr_t)def);
            return true;
        }
        case VN_UNLOCK_HERO_LIST_MSG_GET:
        case VN_UNLOCK_HERO_LIST_MSG_MARK_UNLOCKED: {
            const uint32_t entry = CtlFrameListGetItemFrameId(Entries(), (uint32_t)msg);
            // Both messages require a hero that is already listed. The page sends ids that came
            // from a selection, and Selected reports a nonzero id just when it found the row.
            if (!entry) ASSERT_TEXT("heroFrame");
            FrameSendMsg(entry, hdr->msgId == VN_UNLOCK_HERO_LIST_MSG_GET ? 87 : 88, 0, result);
            return true;
        }
        default:
            return false;
        }
    }

private:
    uint32_t Child(uint32_t code) const { return FrameGetChild(frameId, code); }
    uint32_t Entries() const { return CtlViewGetPage(Child(VN_UNLOCK_HERO_LIST_CHILD_VIEW)); }
    // Shows the hero in the preview and tells the page. Hero 0 and a hero without a row are
    // treated alike: the preview is cleared and the page receives 0.
    void Selected(uint32_t hero) {
        const uint32_t preview = Child(VN_UNLOCK_HERO_LIST_CHILD_PREVIEW);
        const uint32_t entry = hero ? CtlFrameListGetItemFrameId(Entries(), hero) : 0;
        if (entry) {
            VnHeroDef def = {};
            FrameSendMsg(entry, 87, 0, &def);
            // The record lies in a local, so its address is good until this method returns.
            FrameSendMsg(preview, VN_HERO_PREVIEW_MSG_SHOW, (uintptr_t)&def.record, nullptr);
        } else {
            FrameSendMsg(preview, VN_HERO_PREVIEW_MSG_CLEAR, 0, nullptr);
        }
        FrameNotify(frameId, VN_UNLOCK_HERO_LIST_NOTIFY_SELECTION, entry ? hero : 0, 0);
    }
};

// ---- Page

uint32_t VnHeroButton(uint32_t parent, uint32_t code, uint32_t textId) {
    const CtlBtnCreateParam caption = {TextGet(textId)};
    return FrameCreate(parent, VN_HERO_STYLE_BTN, code, UiCtlBtnProc, (uintptr_t)&caption, nullptr);
}

// The page holds the state of the unlock: the selected hero, the hero whose request is under way
// and the set of unlocked heroes. Changes to any of these are followed by Update, which derives
// the price line and the button from them again.
class VnUnlockHero : public UiCtlHandler {
public:
    void OnCreate(uintptr_t) override {
        const uint32_t intro = FrameCreate(frameId, VN_HERO_STYLE_TEXT, VN_UNLOCK_HERO_CHILD_INTRO, CtlTextMlProc, 0, nullptr);
        FrameSendMsg(intro, CTLTEXTML_MSG_SET_TEXT, (uintptr_t)TextGet(VN_HERO_TEXT_INTRO), nullptr);
        const uint32_t points = FrameCreate(frameId, VN_HERO_STYLE_TEXT, VN_UNLOCK_HERO_CHILD_POINTS, CtlTextProc, 0, nullptr);
        CtlTextSetColor(points, VN_UNLOCK_HERO_COLOR_POINTS);
        const uint32_t price = FrameCreate(frameId, VN_HERO_STYLE_TEXT, VN_UNLOCK_HERO_CHILD_PRICE, CtlTextProc, 0, nullptr);
        FrameSetDepthLayer(price, 1);
        VnHeroButton(frameId, VN_UNLOCK_HERO_CHILD_UNLOCK, VN_HERO_TEXT_UNLOCK);
        VnHeroButton(frameId, VN_UNLOCK_HERO_CHILD_CLOSE, VN_HERO_TEXT_CLOSE);
        FrameCreate(frameId, 0, VN_UNLOCK_HERO_CHILD_LIST, VnUnlockHeroListProc, 0, nullptr);
        // Points and Update write to children, so these calls stand after the creation of all of
        // them. With no hero selected yet, Update hides the price and disables the button.
        Points();
        Update();
        for (uint32_t msgId : {UI_MSG_CHAR_066, VN_UI_TRANSACTION_FAILED, UI_MSG_CHAR_0B7, VN_UI_TRANSACTION_DONE})
            FrameSubscribeMsg(frameId, msgId);
    }
    void OnLayout(uintptr_t record) override {
        const FrameMsgLayout& layout = *(const FrameMsgLayout*)record;
        const float line = FrameGetTextHeight(frameId);
        MathRect margins = {0, 0, layout.width, layout.height};
        FrameMarginsPlace(Child(VN_UNLOCK_HERO_CHILD_INTRO), VN_HERO_PLACE_INTRO, &margins, nullptr);
        FrameMarginsShrink(line, FRAME_MARGINS_BOTTOM, &margins);
        FrameMarginsPlace(Child(VN_UNLOCK_HERO_CHILD_POINTS), VN_HERO_PLACE_POINTS, &margins, nullptr);
        FrameMarginsShrink(line, FRAME_MARGINS_BOTTOM, &margins);
        // The button row is laid out in a copy; the real rectangle is cut once, below, when the
        // height of both buttons is known.
        MathRect row = margins;
        FrameMarginsParams button = {FRAME_MARGINS_INPUT_MIN_WIDTH, VN_HERO_BUTTON_WIDTH, 0, {}, {}};
        FrameMarginsPlace(Child(VN_UNLOCK_HERO_CHILD_CLOSE), VN_HERO_PLACE_CLOSE, &row, &button);
        // The second placement overwrites placedSize, so the first height has to be saved before
        // it.
        float height = button.placedSize.y;
        FrameMarginsPlace(Child(VN_UNLOCK_HERO_CHILD_UNLOCK), VN_HERO_PLACE_UNLOCK, &row, &button);
        height = std::max(height, button.placedSize.y);
        // Reserves the taller button plus half a line: with a line of 14 and buttons 20 and 24
        // high, 7 + 24 = 31 is taken off.
        FrameMarginsShrink(line / 2 + height, FRAME_MARGINS_TOP, &margins);
        FrameMarginsPlace(Child(VN_UNLOCK_HERO_CHILD_PRICE), VN_HERO_PLACE_PRICE, &margins, nullptr);
        FrameMarginsShrink(line, FRAME_MARGINS_TOP, &margins);
        FrameMarginsPlace(Child(VN_UNLOCK_HERO_CHILD_LIST), VN_HERO_PLACE_FILL, &margins, nullptr);
    }
    void OnNotify(uintptr_t record) override {
        const FrameNotifyRecord& n = *(const FrameNotifyRecord*)record;
        if (n.childCode == VN_UNLOCK_HERO_CHILD_LIST) {
            if (n.notifyId == VN_UNLOCK_HERO_LIST_NOTIFY_SELECTION) {
                m_selection = (uint32_t)n.wparam;
                Update();
            } else if (n.notifyId == VN_UNLOCK_HERO_LIST_NOTIFY_DOUBLE_CLICK) {
                // Goes through the button, so a double click and a press on it end in the same
                // Unlock path.
                CtlBtnClick(Child(VN_UNLOCK_HERO_CHILD_UNLOCK));
            }
        } else if (n.childCode == VN_UNLOCK_HERO_CHILD_UNLOCK && n.notifyId == CTL_BTN_NOTIFY_CLICKED) {
            Unlock();
        } else if (n.childCode == VN_UNLOCK_HERO_CHILD_CLOSE && n.notifyId == CTL_BTN_NOTIFY_CLICKED) {
            FrameNotify(frameId, VN_PAGE_NOTIFY_CLOSE, 0, 0);
        }
    }
    bool AnswerMsg(const FrameMsgHdr* hdr, uintptr_t msg, void*, int32_t* answer) {
        *answer = 0;
        const uint32_t* words = (const uint32_t*)msg;
        switch (hdr->msgId) {
        case UI_MSG_CHAR_066:
            // A new balance affects both the points line and whether the selected hero can be
            // bought. The rows listen for the same broadcast themselves.
            if (words && words[0] == VN_UNLOCK_STAT_POINTS) {
                Points();
                Update();
            }
            return true;
        case UI_MSG_CHAR_0B7:
            if (msg) Heroes(*(const CharUiEntryList*)msg);
            return true;
        case VN_UI_TRANSACTION_FAILED:
            // The failure carries a kind and a reason but no hero, so m_pending decides whether it
            // belongs to this page. Without a request under way it is ignored.
            if (words && words[0] == VN_SERVICE_HERO_UNLOCK && m_pending) {
                // Cleared before Update, which would otherwise keep the button disabled and block
                // another try.
                m_pending = 0;
                Update();
                ShowFailure(words[1]);
            }
            return true;
        case VN_UI_TRANSACTION_DONE:
            if (words && words[0] == VN_SERVICE_HERO_UNLOCK && m_pending) {
                // Marks the hero that was requested, not the selected one, since the selection may
                // have moved during the wait. Both uses of m_pending must come before it is
                // cleared, and Update must follow to see the new bit.
                m_unlocked.SetBit(m_pending);
                FrameSendMsg(Child(VN_UNLOCK_HERO_CHILD_LIST), VN_UNLOCK_HERO_LIST_MSG_MARK_UNLOCKED, m_pending, nullptr);
                m_pending = 0;
                Update();
            }
            return true;
        default:
            return false;
        }
    }

private:
    uint32_t Child(uint32_t code) const { return FrameGetChild(frameId, code); }
    void Points() {
        CtlTextSetText(Child(VN_UNLOCK_HERO_CHILD_POINTS), TextFormat(VN_HERO_TEXT_POINTS, TEXT_PARAM_NUM1, VnHeroStat()));
    }
    VnHeroDef Selected() const {
        // Stays all zero when nothing is selected, so the cost reads as 0 in that case.
        VnHeroDef def = {};
        if (m_selection)
            FrameSendMsg(Child(VN_UNLOCK_HERO_CHILD_LIST), VN_UNLOCK_HERO_LIST_MSG_GET, m_selection, &def);
        return def;
    }
    // The price line and the unlock button.
    void Update() {
        const uint32_t price = Child(VN_UNLOCK_HERO_CHILD_PRICE);
        const VnHeroDef def = Selected();
        // Taken from the page's own bit set, which the done broadcast and the hero lists both
        // feed.
        const bool unlocked = m_selection && m_unlocked.IsSet(m_selection);
        const uint32_t points = VnHeroStat();
        FrameShow(price, m_selection != 0);
        if (m_selection && unlocked) {
            TArray<wchar> name;
            TextGetInto(&name, VnHeroName(m_selection));
            CtlTextSetText(price, TextFormat(VN_HERO_TEXT_OWNED, TEXT_PARAM_SEGMENT1, name.Ptr()));
            CtlTextSetColor(price, VN_UNLOCK_HERO_COLOR_UNLOCKED);
        } else if (m_selection) {
            CtlTextSetText(price, TextFormat(VN_HERO_TEXT_PRICE, TEXT_PARAM_NUM1, def.cost));
            CtlTextSetColor(price, points < def.cost ? VN_UNLOCK_HERO_COLOR_UNAFFORDABLE : VN_UNLOCK_HERO_COLOR_NORMAL);
        }
        // The selection is tested on its own because an empty definition costs 0 and would pass
        // the points test. A hero for 5 points enables the button at 5 but not at 4, and a request
        // under way disables it for every hero, so one request runs at a time.
        FrameEnable(Child(VN_UNLOCK_HERO_CHILD_UNLOCK), m_selection && !m_pending && !unlocked && points >= def.cost);
    }
    void Heroes(const CharUiEntryList& list) {
        // Why: the count and the records come from the server; heroes outside the hero table are left out.
        const uint32_t count = list.entries ? list.count : 0;
        for (uint32_t i = 0; i < count; ++i) {
            const CharUiEntry& entry = list.entries[i];
            VnUnlockHeroData data = {};
            // Id 0 is refused because 0 stands for no hero in the selection and in m_pending. The
            // table check also bounds the id before it is used as a bit index.
            if (!entry.id || !VnUnlockCallsGet().heroData(entry.id, &data)) {
                LogMsg(LOG_ERROR, "VnUnlockHero: hero %u is outside the hero table; left out", entry.id);
                continue;
            }
            // The cost comes from the hero table and not from the broadcast, and of the entry's
            // flags just the unlocked bit is kept.
            const VnHeroDef def = {{entry.id, entry.value, entry.c, entry.d}, data.cost, entry.flags & VN_HERO_FLAG_UNLOCKED};
            // Bits are set and not cleared, so a later list that lacks the flag does not lock a
            // hero again.
            if (def.flags) m_unlocked.SetBit(entry.id);
            FrameSendMsg(Child(VN_UNLOCK_HERO_CHILD_LIST), VN_UNLOCK_HERO_LIST_MSG_ADD, (uintptr_t)&def, nullptr);
        }
        // One refresh after the loop is enough; it is needed because the selected hero may have
        // become unlocked through this list.
        Update();
    }
    void Unlock() {
        // Affordability and ownership are judged in Update through the button state; this line
        // keeps out a second request and an empty selection.
        if (m_pending || !m_selection) return;
        // Why: the character module sends nothing without a controlled character; the page shows that failure
        // instead of waiting for an answer that never comes.
        if (!VnCallsGet().learnSkill(VN_UNLOCK_HERO_REQUEST_TAG | m_selection)) {
            // With this service kind the refused reason resolves to the general failure text,
            // 1084.
            ShowFailure(VN_REASON_REFUSED);
            return;
        }
        // Set after the request was accepted for sending, so a refusal leaves no pending hero and
        // the button stays usable.
        m_pending = m_selection;
        Update();
    }
    void ShowFailure(uint32_t reason) {
        // The box has a fixed child code, so an older one is removed first and a second failure
        // replaces the first.
        if (const uint32_t old = Child(VN_UNLOCK_HERO_CHILD_MESSAGE)) FrameDestroy(old);
        FrameCreate(frameId, DLG_MSG_STYLE_BTN_OK, VN_UNLOCK_HERO_CHILD_MESSAGE, UiCtlMsgBoxProc,
                    (uintptr_t)TextGet(VnTransactionErrorText(VN_SERVICE_HERO_UNLOCK, reason)), nullptr);
    }

    // The hero whose unlock is awaited, 0 for none. It may differ from m_selection, as rows can
    // still be selected during the wait.
    uint32_t m_pending = 0;
    uint32_t m_selection = 0;
    // Indexed by hero id.
    TBitArray m_unlocked;
};

} // namespace

int32_t VnUnlockHeroProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return UiCtlInstance<VnUnlockHero>::Proc(hdr, msg, result);
}

int32_t VnUnlockHeroListProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return UiCtlInstance<VnUnlockHeroList>::Proc(hdr, msg, result);
}

// The list passes this to the frame list with a VnHeroDef address as the create parameter; with a
// null one the row would keep an all-zero definition.
int32_t VnUnlockHeroEntryProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return UiCtlInstance<VnUnlockHeroEntry>::Proc(hdr, msg, result);
}
