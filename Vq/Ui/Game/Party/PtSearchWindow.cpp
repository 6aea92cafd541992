// PtSearchWindow.cpp: the "PartySearch" window (status line, listing row, invite field, language switch,
// button row and the three pages) and its listing panel, over the rules of PtSearch.cpp.
#include "Vq/Ui/Game/Party/PtSearch.h"

#include "Base/Rtl/Str.h"
#include "Engine/Controls/CtlBtn.h"
#include "Engine/Controls/CtlDef.h"
#include "Engine/Controls/CtlDropList.h"
#include "Engine/Controls/CtlEdit.h"
#include "Engine/Controls/CtlPages.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Text/Text.h"
#include "Vq/Ui/Controls/UiCtlFamily.h"
#include "Vq/Ui/Controls/UiCtlSkin.h"
#include "Vq/Ui/Game/GmAgentDoll.h"
#include "Vq/Ui/Game/GmContext.h"
#include "Vq/Ui/Game/Party/PtButtons.h"
#include "Vq/Ui/Game/Party/PtSearchList.h"
#include "Vq/Ui/Game/Party/PtSearchLocal.h"
#include "Vq/Ui/Game/Party/PtSearchMembers.h"
#include "Vq/Ui/Game/Party/PtSearchParty.h"
#include "Vq/Ui/Game/Party/PtUtil.h"
#include "Vq/Ui/UiCtlHandler.h"
#include "Vq/UiMsg/UiMsg.h"

#include <algorithm>
#include <cmath>

namespace {

// Builds the party search window and the description panel inside it, and keeps both in step with
// the party module. Button presses, check boxes and panel notifications reach
// PtSearchWindow::OnNotify, which gathers the typed text and category through WithListing and
// hands them to the rules in PtSearch.cpp. Results come back as subscribed UI messages in
// AnswerMsg, which refresh buttons, status line and invite field. m_state holds the open list and
// a selection per list; the button rules read it, so it has to be updated before UpdateButtons
// runs.
constexpr uint32_t PT_SEARCH_STYLE_CHILD = 0x100;
constexpr uint32_t PT_SEARCH_STYLE_CHECK = 0x10100;
constexpr uint32_t PT_SEARCH_STYLE_BUTTON = 0x40100;
constexpr uint32_t PT_SEARCH_STYLE_EDIT = 0x20000;
constexpr uint32_t PT_SEARCH_STYLE_DROP = 0x2300;
constexpr uint32_t PT_SEARCH_TEXT_STATUS = 52135, PT_SEARCH_TEXT_ALL_LANGUAGES = 57829, PT_SEARCH_TEXT_LISTED_BOX = 53637;
constexpr uint32_t PT_SEARCH_TEXT_PROMPT = 57316;
constexpr uint32_t PT_SEARCH_BUTTON_TEXTS[PT_SEARCH_BUTTONS] = {1219, 57768, 57765, 1220, 40, 1210, 1209, 1211, 39926, 77606};
constexpr uint32_t PT_SEARCH_TAB_TEXTS[PT_SEARCH_LISTS] = {52140, 52139, 52138};
constexpr FrameProc PT_SEARCH_PAGE_PROCS[PT_SEARCH_LISTS] = {PtSearchPartyListProc, PtSearchHeroListProc, PtSearchHenchmanListProc};
constexpr uint32_t PT_SEARCH_WINDOW_PREF_LANGUAGES = 43;
constexpr uint32_t PT_SEARCH_CODE_LISTING_A = 63, PT_SEARCH_CODE_LISTING_B = 73;
constexpr float PT_SEARCH_PANEL_WIDTH = 400, PT_SEARCH_BUTTON_MIN_WIDTH = 100;
constexpr unsigned PT_SEARCH_NOTIFY_ACTIVATED = 7, PT_SEARCH_NOTIFY_SELECTED = 8;
// The button row: from the left, then from the right.
constexpr uint32_t PT_SEARCH_LEFT_BUTTONS[] = {8, 9};
// Ordered from the window's right edge inwards: code 4 ends up rightmost and code 0 furthest left.
// Hidden buttons take no room, so their neighbours close up.
constexpr uint32_t PT_SEARCH_RIGHT_BUTTONS[] = {4, 6, 2, 1, 5, 7, 3, 0};

// A frame id of 0 measures as {0, 0}, so layout code can add or compare the size of a child that
// was not created without testing for it first.
MathVec2 PtSearchMeasure(uint32_t frameId, float width = 0) {
    MathVec2 size = {0, 0};
    if (frameId) FrameMeasure(&size, frameId, {width, 0});
    return size;
}

// Treats a missing child (id 0) as hidden, so one test covers both cases in the layout.
bool PtSearchShown(uint32_t frameId) {
    return frameId && FrameIsShown(frameId);
}

// ---- Listing panel

class PtSearchDescriptionPanel : public UiCtlHandler {
public:
    void OnCreate(uintptr_t) override {
        if (const uint32_t edit = FrameCreate(frameId, PT_SEARCH_STYLE_EDIT, PT_SEARCH_PANEL_CHILD_EDIT, UiCtlGameEditProc, 0, nullptr)) {
            // The same count as the text buffers in Load and WithListing, which are
            // PARTY_LISTING_TEXT_CHARS + 1 long.
            CtlEditSetMaxChars(edit, PARTY_LISTING_TEXT_CHARS + 1);
            FrameSendMsg(edit, CTL_EDIT_MSG_SET_PROMPT, (uintptr_t)TextGet(PT_SEARCH_TEXT_PROMPT), nullptr);
        }
        if (const uint32_t drop = FrameCreate(frameId, PT_SEARCH_STYLE_DROP, PT_SEARCH_PANEL_CHILD_CATEGORY, UiCtlDropListSkinProc, 0, nullptr)) {
            for (unsigned position = 0; position < PT_SEARCH_CATEGORIES; ++position) {
                // Each item carries its category as item data because list position and category
                // differ: position 0 holds category 1 and position 2 holds category 0. Category()
                // reads the data back, and Select() converts the other way.
                const uint32_t category = PtUtilGetSearchCategory(position);
                CtlDropListAddItem(drop, TextGet(PtUtilGetSearchCategoryName(category)), category);
            }
        }
        // Runs after both children exist, since Load looks them up by child code. Passing false
        // keeps the description of a listing the player already has.
        Load(false);
    }
    // Narrows the children's notifications to the two the window acts on: Enter in the edit
    // becomes 7, a new choice in the drop list becomes 8. The window then asks the panel for its
    // text and category by message.
    void OnNotify(uintptr_t record) override {
        const FrameNotifyRecord& n = *(const FrameNotifyRecord*)record;
        if (n.childCode == PT_SEARCH_PANEL_CHILD_EDIT && n.notifyId == CTL_EDIT_NOTIFY_ENTER)
            FrameNotify(frameId, PT_SEARCH_NOTIFY_ACTIVATED, 0, 0);
        else if (n.childCode == PT_SEARCH_PANEL_CHILD_CATEGORY && n.notifyId == CTL_DROPLIST_NOTIFY_SELECTED)
            FrameNotify(frameId, PT_SEARCH_NOTIFY_SELECTED, Category(), 0);
    }
    void OnLayout(uintptr_t record) override {
        const FrameMsgLayout& layout = *(const FrameMsgLayout*)record;
        float x = 0;
        if (const uint32_t drop = Child(PT_SEARCH_PANEL_CHILD_CATEGORY)) {
            // The drop list takes its natural width, capped at the panel's, and the edit gets the
            // rest. At 400 wide with a 120 wide drop list, the edit starts at 120 and is 280 wide;
            // without a drop list it starts at 0 and fills the row.
            const float w = std::min(layout.width, PtSearchMeasure(drop).x);
            FrameSetRect(drop, {0, 0}, {w, layout.height});
            x = w;
        }
        if (const uint32_t edit = Child(PT_SEARCH_PANEL_CHILD_EDIT))
            FrameSetRect(edit, {x, 0}, {std::max(0.0f, layout.width - x), layout.height});
    }
    void OnMeasure(uintptr_t record) override {
        const FrameMsgMeasure& measure = *(const FrameMsgMeasure*)record;
        // Side by side, the children's widths add up and the taller one sets the height.
        if (!measure.result) return;
        const MathVec2 drop = PtSearchMeasure(Child(PT_SEARCH_PANEL_CHILD_CATEGORY));
        const MathVec2 edit = PtSearchMeasure(Child(PT_SEARCH_PANEL_CHILD_EDIT));
        *measure.result = {drop.x + edit.x, std::max(drop.y, edit.y)};
    }
    // Returns true for a message it handled, even when a null pointer left nothing to write, and
    // false to pass the message on.
    bool AnswerMsg(const FrameMsgHdr* hdr, uintptr_t msg, void* result, int32_t* answer) {
        *answer = 0;
        switch (hdr->msgId) {
        case PT_SEARCH_PANEL_MSG_GET_TEXT: {
            const PtSearchPanelText* text = (const PtSearchPanelText*)msg;
            if (!text || !text->buffer || !text->maxChars) return true;
            // Terminated before the edit is asked, so the caller reads an empty string when there
            // is no edit child.
            text->buffer[0] = 0;
            if (const uint32_t edit = Child(PT_SEARCH_PANEL_CHILD_EDIT)) CtlEditGetText(edit, text->maxChars, text->buffer);
            return true;
        }
        case PT_SEARCH_PANEL_MSG_GET_LENGTH: {
            const uint32_t edit = Child(PT_SEARCH_PANEL_CHILD_EDIT);
            if (result) *(uint32_t*)result = edit ? CtlEditGetTextLength(edit) : 0;
            return true;
        }
        case PT_SEARCH_PANEL_MSG_GET_CATEGORY:
            if (result) *(uint32_t*)result = Category();
            return true;
        // Any non-zero msg asks for the description to be blanked; 0 asks for the listing's own
        // text.
        case PT_SEARCH_PANEL_MSG_RELOAD: Load(msg != 0); return true;
        default: return false;
        }
    }

private:
    uint32_t Child(uint32_t code) const { return FrameGetChild(frameId, code); }
    uint32_t Category() const {
        const uint32_t drop = Child(PT_SEARCH_PANEL_CHILD_CATEGORY);
        const int32_t selection = drop ? CtlDropListGetSelection(drop) : -1;
        // With no drop list or no selection this falls back to the category in the first position,
        // so callers get a category that has a place in the list.
        return selection >= 0 ? CtlDropListGetItemData(drop, (uint32_t)selection) : PtUtilGetSearchCategory(0);
    }
    void Select(uint32_t category) {
        const uint32_t drop = Child(PT_SEARCH_PANEL_CHILD_CATEGORY);
        const int32_t position = PtUtilGetSearchCategoryPosition(category);
        // A category without a position gives -1, which selects the first item instead. Category
        // 4, for example, sits at position 3.
        if (drop) CtlDropListSetSelection(drop, position >= 0 ? position : 0);
    }
    // Three cases. With an own listing, its category is selected and its description shown, or
    // blanked when clear is set. Without one, clear resets both fields. Without either, typed text
    // stays and a category is chosen only if none is selected yet.
    void Load(bool clear) {
        const PtSearchCalls& calls = PtSearchCallsGet();
        const uint32_t own = calls.ownSearchId();
        // An own search id does not guarantee an entry: the lookup can still give null, which is
        // then treated like having no listing.
        const PartySearchEntry* entry = own ? calls.entry(own) : nullptr;
        const uint32_t edit = Child(PT_SEARCH_PANEL_CHILD_EDIT), drop = Child(PT_SEARCH_PANEL_CHILD_CATEGORY);
        if (entry) {
            wchar text[PARTY_LISTING_TEXT_CHARS + 1];
            StrCopy(text, clear ? u"" : entry->description, PARTY_LISTING_TEXT_CHARS + 1);
            if (edit) CtlEditSetText(edit, text);
            Select(entry->category);
        } else if (clear) {
            if (edit) CtlEditSetText(edit, u"");
            Select(PT_SEARCH_DEFAULT_CATEGORY);
        } else if (drop && CtlDropListGetSelection(drop) < 0) {
            Select(PT_SEARCH_DEFAULT_CATEGORY);
        }
    }
};

// ---- Window

class PtSearchWindow : public UiCtlHandler {
public:
    void OnCreate(uintptr_t) override {
        const uint32_t status = FrameCreate(frameId, PT_SEARCH_STYLE_CHILD, PT_SEARCH_CHILD_STATUS, CtlTextProc, 0, nullptr);
        if (status) CtlTextSetText(status, TextGet(PT_SEARCH_TEXT_STATUS));
        Button(PT_SEARCH_CHILD_ALL_LANGUAGES, PT_SEARCH_STYLE_CHECK, PT_SEARCH_TEXT_ALL_LANGUAGES);
        Button(PT_SEARCH_CHILD_LISTED, PT_SEARCH_STYLE_CHECK, PT_SEARCH_TEXT_LISTED_BOX);
        FrameCreate(frameId, PT_SEARCH_STYLE_CHILD, PT_SEARCH_CHILD_INVITE, PtInviteProc, 0, nullptr);
        FrameCreate(frameId, PT_SEARCH_STYLE_CHILD | FRAME_STYLE_HIDDEN, PT_SEARCH_CHILD_PANEL, PtSearchDescriptionProc, 0, nullptr);
        // The child code doubles as the index into the caption table and as the button number
        // passed to Pressed. All but the close button start hidden, until UpdateButtons decides
        // from the state.
        for (uint32_t code = 0; code < PT_SEARCH_BUTTONS; ++code)
            if (const uint32_t button = Button(code, PT_SEARCH_STYLE_BUTTON, PT_SEARCH_BUTTON_TEXTS[code]))
                if (code != PT_SEARCH_CHILD_CLOSE) FrameShow(button, 0);
        if (const uint32_t pages = FrameCreate(frameId, 0, PT_SEARCH_CHILD_PAGES, UiCtlPageSkinProc, 0, nullptr)) {
            for (uint32_t list = 0; list < PT_SEARCH_LISTS; ++list) {
                // Why without content: where no party can form, the party list would only offer what no one can join.
                const bool empty = list == PT_SEARCH_LIST_PARTIES && !PtSearchIsPageEnabled(list);
                CtlPageAddPage(pages, {TextGet(PT_SEARCH_TAB_TEXTS[list]), 0, (int32_t)list,
                                       empty ? CtlDefProc : PT_SEARCH_PAGE_PROCS[list], 0});
                // A disabled page is still added, so PageAvailability can enable it later without
                // rebuilding the tabs.
                CtlPageEnablePage(pages, (int32_t)list, PtSearchIsPageEnabled(list) ? 1 : 0);
            }
        }
        // One past the last list, so no comparison with activeList matches before ShowPage has
        // opened a page.
        m_state.activeList = PT_SEARCH_LISTS; // nothing shown yet
        // The remembered tab is only a starting point: PtSearchFindEnabledPage picks the page to
        // open. This comes after the buttons and pages are created because ShowPage refreshes
        // them.
        ShowPage(PtSearchFindEnabledPage(RememberedPage()), false);
        PushOwnSize();
        // False because the preference has not changed: the check box is set up, but the party
        // list is not told to filter again.
        ApplyLanguageFilter(false);
        for (uint32_t msgId : {UI_MSG_GAME_1AE, UI_MSG_CHAR_036, UI_MSG_CHAR_037, UI_MSG_CHAR_039, UI_MSG_PARTY_OWN,
                               UI_MSG_PARTY_CODE, UI_MSG_PARTY_LEADER, UI_MSG_PARTY_SEARCH_ID, UI_MSG_PARTY_REQUEST_RECEIVED,
                               UI_MSG_PARTY_REQUEST_ENDED, UI_MSG_PARTY_REQUEST_SENT, UI_MSG_PARTY_LISTING_CHANGED,
                               UI_MSG_PREF_FLAG_CHANGED})
            FrameSubscribeMsg(frameId, msgId);
        // The roster messages come from PtUtil's shared table, the same one the default branch of
        // AnswerMsg tests against.
        PtUtilSubscribePartyMessages(frameId);
        // Sent last, when the children, state and subscriptions are in place. OnDestroy broadcasts
        // the counterpart, UI_MSG_GAME_1AD.
        FrameBroadcastMsg(UI_MSG_GAME_1AF, 0, nullptr);
    }
    void OnDestroy() override { FrameBroadcastMsg(UI_MSG_GAME_1AD, 0, nullptr); }

    bool AnswerMsg(const FrameMsgHdr* hdr, uintptr_t msg, void* result, int32_t* answer) {
        *answer = 0;
        // Several payloads start with a 32-bit id or code, so it is read once here. A null payload
        // also gives 0, which is why the cases below test msg as well.
        const uint32_t first = msg ? *(const uint32_t*)msg : 0;
        switch (hdr->msgId) {
        case UI_MSG_GAME_1AE:
            if (result) *(uint32_t*)result = 1;
            return true;
        case UI_MSG_CHAR_036:
        case UI_MSG_CHAR_037: PageAvailability(PT_SEARCH_LIST_HENCHMEN); return true;
        case UI_MSG_CHAR_039: PageAvailability(PT_SEARCH_LIST_HEROES); return true;
        case UI_MSG_PARTY_OWN:
            UpdateButtons();
            SyncInvite();
            return true;
        case UI_MSG_PARTY_CODE:
            // On these two codes the switch and panel go back to what the party module holds: the
            // check box follows the own search id, and the panel reloads without clearing. With no
            // listing, the reload leaves the player's typed text alone.
            if (msg && (first == PT_SEARCH_CODE_LISTING_A || first == PT_SEARCH_CODE_LISTING_B)) {
                if (const uint32_t listed = Child(PT_SEARCH_CHILD_LISTED)) CtlBtnSetChecked(listed, PtSearchCallsGet().ownSearchId() ? 1 : 0);
                if (const uint32_t panel = Child(PT_SEARCH_CHILD_PANEL)) FrameSendMsg(panel, PT_SEARCH_PANEL_MSG_RELOAD, 0, nullptr);
            }
            return true;
        case UI_MSG_PARTY_LEADER:
            UpdateButtons();
            UpdateStatus();
            SyncInvite();
            return true;
        case UI_MSG_PARTY_SEARCH_ID:
            UpdateButtons();
            UpdateStatus();
            return true;
        case UI_MSG_PARTY_LISTING_CHANGED: {
            const PartyUiListing* record = (const PartyUiListing*)msg;
            if (!record || !record->listing) return true;
            const uint32_t id = record->listing->searchId;
            // Other listings cannot affect the buttons, so only the one selected on the open party
            // page triggers a refresh.
            if (m_state.activeList == PT_SEARCH_LIST_PARTIES && id == m_state.selection[PT_SEARCH_LIST_PARTIES]) UpdateButtons();
            // The test for 0 matters: ownSearchId() is 0 while the player has no listing, and a
            // record with id 0 would otherwise match it.
            if (id && id == PtSearchCallsGet().ownSearchId()) UpdateStatus();
            return true;
        }
        case UI_MSG_PARTY_REQUEST_RECEIVED:
        case UI_MSG_PARTY_REQUEST_ENDED:
        case UI_MSG_PARTY_REQUEST_SENT:
            if (msg && m_state.activeList == PT_SEARCH_LIST_PARTIES && first == m_state.selection[PT_SEARCH_LIST_PARTIES])
                UpdateButtons();
            return true;
        case UI_MSG_PREF_FLAG_CHANGED:
            // The check box only stores the preference in OnNotify; the filter itself is applied
            // from this message.
            if (msg && first == PT_SEARCH_WINDOW_PREF_LANGUAGES) ApplyLanguageFilter(true);
            return true;
        default:
            if (!PtUtilIsPartyMessage(hdr->msgId)) return false;
            // Only changes to party 0 count, the party whose size, buttons and invite state this
            // window shows. The size goes to the pages before the buttons are worked out again.
            if (msg && first == 0) {
                PushOwnSize();
                UpdateButtons();
                SyncInvite();
            }
            return true;
        }
    }

    // Child codes below PT_SEARCH_BUTTONS are buttons. Close is matched before the default case,
    // so Pressed does not receive it.
    void OnNotify(uintptr_t record) override {
        const FrameNotifyRecord& n = *(const FrameNotifyRecord*)record;
        switch (n.childCode) {
        case PT_SEARCH_CHILD_ALL_LANGUAGES:
            if (n.notifyId == CTL_BTN_NOTIFY_CHECKED || n.notifyId == CTL_BTN_NOTIFY_UNCHECKED)
                PtSearchCallsGet().setFlag(PT_SEARCH_WINDOW_PREF_LANGUAGES, n.notifyId == CTL_BTN_NOTIFY_CHECKED ? 1 : 0);
            return;
        case PT_SEARCH_CHILD_LISTED:
            if (n.notifyId == CTL_BTN_NOTIFY_CHECKED || n.notifyId == CTL_BTN_NOTIFY_UNCHECKED)
                WithListing([&](const PtSearchListing& listing) { PtSearchOnListedSwitched(n.notifyId == CTL_BTN_NOTIFY_CHECKED, listing); });
            return;
        case PT_SEARCH_CHILD_PANEL:
            if (n.notifyId == PT_SEARCH_NOTIFY_ACTIVATED) {
                // Enter in the description field also means being listed, so the switch is ticked
                // before the text is passed on.
                if (const uint32_t listed = Child(PT_SEARCH_CHILD_LISTED)) CtlBtnSetChecked(listed, 1);
                WithListing([](const PtSearchListing& listing) { PtSearchOnDescriptionConfirmed(listing); });
            } else if (n.notifyId == PT_SEARCH_NOTIFY_SELECTED) {
                WithListing([](const PtSearchListing& listing) { PtSearchOnCategoryChanged(listing); });
            }
            return;
        case PT_SEARCH_CHILD_PAGES: PagesNotified(n); return;
        case PT_SEARCH_CHILD_CLOSE:
            if (n.notifyId == CTL_BTN_NOTIFY_CLICKED) FrameClose(frameId);
            return;
        default:
            if (n.childCode < PT_SEARCH_BUTTONS && n.notifyId == CTL_BTN_NOTIFY_CLICKED) Pressed(n.childCode);
            return;
        }
    }

    // Stacks rows downwards from the upper edge, with `top` as the height still free, and gives
    // the pages what remains. With height 600, text height 20 and rows of 20 (status), 30
    // (listing), 25 (invite) and 20 (languages), top falls to 505; the blank line leaves 485, a 30
    // high button row leaves 455, and the pages fill 0 to 455.
    void OnLayout(uintptr_t record) override {
        const FrameMsgLayout& layout = *(const FrameMsgLayout*)record;
        const float h = FrameGetTextHeight(frameId), width = std::max(0.0f, layout.width);
        float top = layout.height;
        if (const uint32_t status = Child(PT_SEARCH_CHILD_STATUS)) {
            const float sh = std::max(h, PtSearchMeasure(status, width).y);
            FrameSetRect(status, {0, top - sh}, {width, sh});
            top -= sh;
        }
        const uint32_t listed = Child(PT_SEARCH_CHILD_LISTED), panel = Child(PT_SEARCH_CHILD_PANEL);
        // Testing the switch covers the whole row, because UpdateStatus shows or hides it and the
        // panel by the same condition.
        if (PtSearchShown(listed)) {
            const MathVec2 box = PtSearchMeasure(listed);
            // The taller of the two sets the row height. A hidden panel counts as 0, so it cannot
            // stretch the row.
            const float row = std::max(box.y, PtSearchShown(panel) ? PtSearchMeasure(panel, PT_SEARCH_PANEL_WIDTH).y : 0.0f);
            FrameSetRect(listed, {0, top - row}, box);
            if (PtSearchShown(panel)) {
                const float w = std::min(width, PT_SEARCH_PANEL_WIDTH);
                FrameSetRect(panel, {width - w, top - row}, {w, row});
            }
            top -= row;
        }
        for (uint32_t code : {PT_SEARCH_CHILD_INVITE, PT_SEARCH_CHILD_ALL_LANGUAGES}) {
            const uint32_t child = Child(code);
            if (!PtSearchShown(child)) continue;
            // The invite field is given up to the panel width, while the check box keeps its
            // natural width. The height is then measured at that width, since it may depend on it.
            const float w = code == PT_SEARCH_CHILD_INVITE ? std::min(width, PT_SEARCH_PANEL_WIDTH) : PtSearchMeasure(child).x;
            const float ch = PtSearchMeasure(child, w).y;
            FrameSetRect(child, {0, top - ch}, {w, ch});
            top -= ch;
        }
        top -= h;
        // All shown buttons share the height of the tallest, so the row has to be measured
        // completely before any button is placed.
        float row = 0;
        for (uint32_t code = 0; code < PT_SEARCH_BUTTONS; ++code)
            if (PtSearchShown(Child(code))) row = std::max(row, PtSearchMeasure(Child(code)).y);
        float left = 0, right = width;
        for (uint32_t code : PT_SEARCH_LEFT_BUTTONS) {
            const uint32_t button = Child(code);
            if (!PtSearchShown(button)) continue;
            const float w = std::max(PT_SEARCH_BUTTON_MIN_WIDTH, PtSearchMeasure(button).x);
            FrameSetRect(button, {left, top - row}, {w, row});
            left += w;
        }
        // Each button moves `right` inwards by its own width. At width 800, with code 4 measuring
        // 80 and code 6 measuring 130, code 4 is widened to 100 and placed at 700, and code 6 goes
        // to 570.
        for (uint32_t code : PT_SEARCH_RIGHT_BUTTONS) {
            const uint32_t button = Child(code);
            if (!PtSearchShown(button)) continue;
            const float w = std::max(PT_SEARCH_BUTTON_MIN_WIDTH, PtSearchMeasure(button).x);
            right -= w;
            FrameSetRect(button, {right, top - row}, {w, row});
        }
        top -= row;
        if (const uint32_t pages = Child(PT_SEARCH_CHILD_PAGES)) FrameSetRect(pages, {0, 0}, {width, std::max(0.0f, top)});
    }

    const PtSearchState& State() const { return m_state; }

private:
    uint32_t Child(uint32_t code) const { return FrameGetChild(frameId, code); }
    uint32_t Pages() const { return Child(PT_SEARCH_CHILD_PAGES); }

    uint32_t Button(uint32_t code, uint32_t style, uint32_t text) {
        const uint32_t button = FrameCreate(frameId, style, code, UiCtlBtnProc, 0, nullptr);
        if (button) CtlBtnSetText(button, TextGet(text));
        return button;
    }

    // Falls back to page 0 without a game context or when the stored tab is out of range, so the
    // result can index the page tables.
    static uint32_t RememberedPage() {
        const uint32_t page = GmContextExists() ? GmContextGet()->partySearchTab : 0;
        return page < PT_SEARCH_LISTS ? page : 0;
    }

    // Reads the panel's current text and category by message and passes them to `act`. The text
    // buffer lives in this call, so `act` must not keep a pointer to it. Without a panel, `act`
    // gets an empty text and the default category.
    template <class F> void WithListing(F act) {
        wchar text[PARTY_LISTING_TEXT_CHARS + 1] = {};
        uint32_t category = PT_SEARCH_DEFAULT_CATEGORY;
        if (const uint32_t panel = Child(PT_SEARCH_CHILD_PANEL)) {
            const PtSearchPanelText read = {PARTY_LISTING_TEXT_CHARS + 1, text};
            FrameSendMsg(panel, PT_SEARCH_PANEL_MSG_GET_TEXT, (uintptr_t)&read, nullptr);
            FrameSendMsg(panel, PT_SEARCH_PANEL_MSG_GET_CATEGORY, 0, &category);
        }
        // Why nothing is refreshed here: the listing changes only when the server answers, with its own messages.
        act(PtSearchListing{text, category});
    }

    void Pressed(uint32_t button) {
        const uint32_t list = m_state.activeList;
        // A selection counts only on the party page; on the others it is 0, and buttons 8 and 9
        // then do nothing.
        const uint32_t selection = list == PT_SEARCH_LIST_PARTIES ? m_state.selection[list] : 0;
        if (button == 8 || button == 9) {
            // Why the copy: the broadcast's receivers may outlive a listing the module drops meanwhile.
            const PartySearchEntry* entry = selection ? PtSearchCallsGet().entry(selection) : nullptr;
            if (!entry) return;
            wchar name[PARTY_LISTING_NAME_CHARS + 1];
            StrCopy(name, entry->leaderName, PARTY_LISTING_NAME_CHARS + 1);
            if (button == 8) {
                FrameBroadcastMsg(UI_MSG_GAME_092, (uintptr_t)name, nullptr);
            } else {
                const struct {
                    // Receivers get a pointer to this pair, so the order of the fields is part of
                    // the message. The record and the name it points to are gone once Pressed
                    // returns.
                    uint32_t flag;
                    const wchar* name;
                } record = {0, name};
                FrameBroadcastMsg(UI_MSG_GAME_06E, (uintptr_t)&record, nullptr);
            }
            return;
        }
        WithListing([&](const PtSearchListing& listing) { PtSearchPress(m_state, button, listing); });
    }

    void PagesNotified(const FrameNotifyRecord& n) {
        if (n.notifyId == CTL_PAGE_NOTIFY_SELECTED) {
            // The control has already switched pages, so ShowPage is told not to select the page
            // again.
            if (n.wparam < PT_SEARCH_LISTS) ShowPage((uint32_t)n.wparam, true);
            return;
        }
        if (n.notifyId != CTL_PAGE_NOTIFY_PAGE_NOTIFY || !n.wparam) return;
        // A page's own notification arrives wrapped: wparam points to a record with the page code,
        // the original notification id and its argument. Codes outside the three lists are dropped
        // because the code indexes m_state.selection.
        const CtlPageNotify& relayed = *(const CtlPageNotify*)n.wparam;
        if (relayed.pageCode < 0 || relayed.pageCode >= (int32_t)PT_SEARCH_LISTS) return;
        const uint32_t list = (uint32_t)relayed.pageCode;
        if (relayed.notifyId == PT_SEARCH_NOTIFY_ACTIVATED && list == m_state.activeList) {
            // Activating an entry clicks the default button by message, so it takes the same route
            // as a mouse click.
            if (const uint32_t button = Child(PtSearchDefaultButton(m_state))) FrameSendMsg(button, CTL_BTN_MSG_CLICK, 0, nullptr);
        } else if (relayed.notifyId == PT_SEARCH_NOTIFY_SELECTED) {
            const uint32_t id = (uint32_t)relayed.wparam;
            const bool changed = m_state.selection[list] != id;
            // Stored for background pages too, but the buttons are refreshed only when the open
            // list's selection really changed.
            m_state.selection[list] = id;
            if (changed && list == m_state.activeList) UpdateButtons();
        }
    }

    void ShowPage(uint32_t page, bool fromControl) {
        const uint32_t pages = Pages();
        if (!pages || page >= PT_SEARCH_LISTS) return;
        if (!fromControl) CtlPageSelectPage(pages, (int32_t)page);
        // Stays 0 if the page has no frame or does not answer, as can happen for the party page
        // created without content.
        uint32_t selection = 0;
        if (const uint32_t frame = CtlPageGetPageFrame(pages, (int32_t)page))
            FrameSendMsg(frame, PT_SEARCH_PARTY_MSG_GET_SELECTION, 0, &selection);
        m_state.selection[page] = selection;
        // State first, refresh afterwards: UpdateButtons and UpdateStatus read activeList and the
        // selection set here. The tab is also stored in the game context for RememberedPage.
        m_state.activeList = page;
        if (GmContextExists()) GmContextGet()->partySearchTab = page;
        UpdateButtons();
        UpdateStatus();
        SyncInvite();
    }

    // A page's availability changed: enable or disable it, and leave it when it went while shown.
    void PageAvailability(uint32_t list) {
        const uint32_t pages = Pages();
        if (!pages) return;
        const bool enabled = PtSearchIsPageEnabled(list);
        CtlPageEnablePage(pages, (int32_t)list, enabled ? 1 : 0);
        // The search starts at the following list and wraps round: from list 2 it begins at (2 +
        // 1) % 3 = 0. A page that becomes available is only enabled; the player is not moved to
        // it.
        if (!enabled && m_state.activeList == list) ShowPage(PtSearchFindEnabledPage((list + 1) % PT_SEARCH_LISTS), false);
    }

    void PushOwnSize() {
        m_ownSize = PtSearchCallsGet().ownSize();
        const uint32_t pages = Pages();
        // Every page that has a frame gets the size, not just the open one, so a background page
        // is up to date when it is opened.
        for (uint32_t list = 0; pages && list < PT_SEARCH_LISTS; ++list)
            if (const uint32_t frame = CtlPageGetPageFrame(pages, (int32_t)list))
                FrameSendMsg(frame, PT_SEARCH_PARTY_MSG_OWN_SIZE, m_ownSize, nullptr);
    }

    void ApplyLanguageFilter(bool changed) {
        const PtSearchCalls& calls = PtSearchCallsGet();
        if (const uint32_t box = Child(PT_SEARCH_CHILD_ALL_LANGUAGES)) {
            FrameShow(box, PtUtilIsLanguageFilterTerritory(calls.territory()) ? 1 : 0);
            CtlBtnSetChecked(box, calls.allLanguages() ? 1 : 0);
        }
        if (changed)
            if (const uint32_t list = CtlPageGetPageFrame(Pages(), PT_SEARCH_LIST_PARTIES))
                FrameSendMsg(list, PT_SEARCH_PARTY_MSG_REFILTER, 0, nullptr);
        // Showing or hiding the check box adds or removes a row, so the rows must be placed again.
        FrameInvalidateLayout(frameId);
    }

    void UpdateButtons() {
        const PtSearchButtonMasks masks = PtSearchGetButtons(m_state);
        for (uint32_t code = 0; code < PT_SEARCH_BUTTONS; ++code) {
            // Close is left out because the button rules do not govern it; it keeps the visible
            // state it was created with.
            if (code == PT_SEARCH_CHILD_CLOSE) continue;
            const uint32_t button = Child(code);
            if (!button) continue;
            FrameShow(button, PtSearchIsButtonShown(masks, code) ? 1 : 0);
            FrameEnable(button, PtSearchIsButtonEnabled(masks, code) ? 1 : 0);
        }
        // OnLayout skips hidden buttons, so a change of visibility moves the others.
        FrameInvalidateLayout(frameId);
    }

    void UpdateStatus() {
        const PtSearchCalls& calls = PtSearchCallsGet();
        const bool allowed = PtSearchIsListingAllowed();
        if (const uint32_t listed = Child(PT_SEARCH_CHILD_LISTED)) {
            CtlBtnSetChecked(listed, calls.ownSearchId() ? 1 : 0);
            FrameShow(listed, allowed ? 1 : 0);
        }
        if (const uint32_t panel = Child(PT_SEARCH_CHILD_PANEL)) {
            // Read before FrameShow changes it. The clearing reload is sent only when the panel
            // goes from hidden to shown; otherwise each status refresh would wipe what the player
            // is typing.
            const bool wasShown = FrameIsShown(panel) != 0;
            FrameShow(panel, allowed ? 1 : 0);
            if (allowed && !wasShown) FrameSendMsg(panel, PT_SEARCH_PANEL_MSG_RELOAD, 1, nullptr);
        }
        if (const uint32_t status = Child(PT_SEARCH_CHILD_STATUS)) CtlTextSetText(status, StatusText());
        FrameInvalidateLayout(frameId);
    }

    const wchar* StatusText() const {
        const PtSearchCalls& calls = PtSearchCallsGet();
        const uint32_t textId = PtSearchGetStatusText(m_state.activeList);
        const uint32_t own = calls.ownSearchId();
        const PartySearchEntry* entry = own ? calls.entry(own) : nullptr;
        switch (textId) {
        case PT_SEARCH_TEXT_STATUS_LISTED: {
            // The status can say listed while the entry cannot be found; the text is then returned
            // without parameters instead of reading a null entry.
            if (!entry) return TextGet(textId);
            wchar quoted[PT_SEARCH_QUOTED_CHARS];
            PtSearchQuoteDescription(*entry, quoted);
            return TextFormat(textId, TEXT_PARAM_SEGMENT1, GmAgentNameQuote(entry->leaderName), TEXT_PARAM_SEGMENT1 + 1,
                              (const wchar*)quoted);
        }
        case PT_SEARCH_TEXT_STATUS_LISTED_PLAIN:
            if (!entry) return TextGet(textId);
            return TextFormat(textId, TEXT_PARAM_SEGMENT1, GmAgentNameQuote(entry->leaderName));
        case PT_SEARCH_TEXT_STATUS_UNLISTED:
        case PT_SEARCH_TEXT_STATUS_HENCHMEN:
            // No listing is needed for these texts; they name the leader of party 0, or use the
            // empty text when no name is known.
            return TextFormat(textId, TEXT_PARAM_SEGMENT1, PtUtilGetLeaderName(0));
        default: return TextGet(textId);
        }
    }

    void SyncInvite() {
        const uint32_t invite = Child(PT_SEARCH_CHILD_INVITE);
        if (!invite) return;
        const bool can = PtSearchCanInvite();
        // The field is touched only when its current answer differs from the rule, so the frequent
        // roster and leader messages do not set the same state again.
        if (can != (CtlSendMsg85Get(invite) != 0)) PtInviteSetEnabled(invite, can, false);
    }

    PtSearchState m_state = {};
    uint32_t m_ownSize = 0;
};

} // namespace

int32_t PartySearch(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return UiCtlInstance<PtSearchWindow>::Proc(hdr, msg, result);
}

int32_t PtSearchDescriptionProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return UiCtlInstance<PtSearchDescriptionPanel>::Proc(hdr, msg, result);
}
