// PtSearchParty.cpp: the party search list, its category sections and entries as frames.
#include "Vq/Ui/Game/Party/PtSearchParty.h"

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Str.h"
#include "Engine/Controls/CtlFrameList.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Controls/CtlTextMl.h"
#include "Engine/Controls/CtlView.h"
#include "Engine/Text/Text.h"
#include "Vq/Lang/Lang.h"
#include "Vq/Ui/Controls/UiCtlLink.h"
#include "Vq/Ui/Controls/UiCtlSkin.h"
#include "Vq/Ui/Game/Controls/GmCtlSelection.h"
#include "Vq/Ui/Game/GmAgentDoll.h"
#include "Vq/Ui/Game/Party/PtSearchList.h"
#include "Vq/Ui/Game/Party/PtSearchLocal.h"
#include "Vq/Ui/Game/Party/PtUtil.h"
#include "Vq/Ui/UiCtlHandler.h"
#include "Vq/UiMsg/UiMsg.h"

#include <algorithm>

namespace {

// Shows party searches as a tree of frames: a view whose page is a list of category sections, each
// with a heading and a frame list of its own, which holds one row per search. State flows down: a
// game message changes the list's model first, then Sync brings sections and rows in step with it,
// and each existing row is told to read its entry again. Input flows up: a row notifies its frame
// list, the section turns that into notification 8 (selection) or 7 (activation), and the list
// records a selection in the model before telling its own parent. Categories and search ids double
// as item codes, so frames are looked up by id and not by position.
constexpr uint32_t PT_SEARCH_PARTY_VIEW_STYLE = 0x20000, PT_SEARCH_PARTY_PAGE_STYLE = 0x4000;
constexpr uint32_t PT_SEARCH_HEADING_STYLE = 0x300, PT_SEARCH_ENTRIES_STYLE = 0x4200;
constexpr uint32_t PT_SEARCH_TEXT_LEADER_LINE = 1222;
constexpr float PT_SEARCH_PARTY_HEIGHT = 24, PT_SEARCH_LEADER_WIDTH = 200, PT_SEARCH_SIZE_WIDTH = 50;
constexpr float PT_SEARCH_DISTRICT_WIDTH = 60, PT_SEARCH_GAP = 2, PT_SEARCH_MARGIN_X = 4, PT_SEARCH_MARGIN_Y = 2;
constexpr float PT_SEARCH_HEADING_HEIGHT = 20;
// The collapsed preference of each category.
constexpr uint32_t s_ptSearchCollapsePrefs[PT_SEARCH_CATEGORIES] = {39, 40, 41, 42, 38};

// ---- Entry (list form)

class PtSearchParty : public UiCtlHandler {
public:
    // The children have to exist before Refresh, which finds each one by its code and skips those
    // it can't find.
    void OnCreate(uintptr_t record) override {
        // The record's first word is the create parameter, which Sync sets to the search id when
        // it adds the row.
        m_searchId = (uint32_t)*(const uintptr_t*)record;
        if (const uint32_t highlight = FrameCreate(frameId, 0x300, PT_SEARCH_PARTY_CHILD_HIGHLIGHT, GmCtlSelectionProc, 0, nullptr))
            FrameSetDepthLayer(highlight, -1);
        for (uint32_t code : {PT_SEARCH_PARTY_CHILD_LEADER, PT_SEARCH_PARTY_CHILD_SIZE, PT_SEARCH_PARTY_CHILD_DISTRICT,
                              PT_SEARCH_PARTY_CHILD_DESCRIPTION})
            // Why marked-up texts beside the leader line: the description arrives quoted (<quote=N>), which
            // only a marked-up text shows as the characters typed; a plain text would show the tag itself.
            FrameCreate(frameId, code == PT_SEARCH_PARTY_CHILD_LEADER ? 0x80300 : 0x2300, code,
                        code == PT_SEARCH_PARTY_CHILD_LEADER ? CtlTextProc : CtlTextMlProc, 0, nullptr);
        Refresh();
    }
    // Only button 0 counts. The select notification goes out before 9, because 9 carries no id and
    // whoever handles it depends on the selection already made.
    void OnMouseDown(uintptr_t record) override {
        const FrameMsgMouse* mouse = (const FrameMsgMouse*)record;
        if (!mouse || mouse->button != 0) return;
        FrameNotify(frameId, CTL_FRAMELIST_ITEM_NOTIFY_SELECT, 0, 0);
        if (mouse->flags & 1) FrameNotify(frameId, 9, 0, 0);
    }
    // Hover and selection reach the highlight as two separate messages, so leaving a selected row
    // with the mouse doesn't clear its selected look; Recolour sends the other one.
    void OnMouseHover(uintptr_t hover) override {
        if (const uint32_t highlight = FrameGetChild(frameId, PT_SEARCH_PARTY_CHILD_HIGHLIGHT))
            FrameSendMsg(highlight, GM_CTL_SELECTION_MSG_HIGHLIGHT, hover ? 1 : 0, nullptr);
    }
    // Three fixed columns, then the description in whatever width is left. The columns start at x
    // = 4, 206 and 258 and the description at 320, so a row 500 wide gives it 500 - 4 - 320 = 176.
    // At a width of 324 or less it gets 0, never a negative width.
    void OnLayout(uintptr_t record) override {
        const FrameMsgLayout& layout = *(const FrameMsgLayout*)record;
        if (const uint32_t highlight = FrameGetChild(frameId, PT_SEARCH_PARTY_CHILD_HIGHLIGHT))
            FrameSetRect(highlight, {0, 0}, {layout.width, layout.height});
        // The margin is taken off at top and bottom: a row of 24 leaves 20 for the texts.
        const float h = std::max(0.0f, layout.height - 2 * PT_SEARCH_MARGIN_Y);
        float x = PT_SEARCH_MARGIN_X;
        const float widths[] = {PT_SEARCH_LEADER_WIDTH, PT_SEARCH_SIZE_WIDTH, PT_SEARCH_DISTRICT_WIDTH};
        const uint32_t codes[] = {PT_SEARCH_PARTY_CHILD_LEADER, PT_SEARCH_PARTY_CHILD_SIZE, PT_SEARCH_PARTY_CHILD_DISTRICT};
        for (unsigned i = 0; i < 3; ++i) {
            if (const uint32_t child = FrameGetChild(frameId, codes[i])) FrameSetRect(child, {x, PT_SEARCH_MARGIN_Y}, {widths[i], h});
            // x advances even if a child is missing, so the later columns keep their places.
            x += widths[i] + PT_SEARCH_GAP;
        }
        if (const uint32_t child = FrameGetChild(frameId, PT_SEARCH_PARTY_CHILD_DESCRIPTION))
            FrameSetRect(child, {x, PT_SEARCH_MARGIN_Y}, {std::max(0.0f, layout.width - PT_SEARCH_MARGIN_X - x), h});
    }
    // Takes the full width offered and a fixed height, so long texts never make a row taller.
    void OnMeasure(uintptr_t record) override {
        const FrameMsgMeasure& measure = *(const FrameMsgMeasure*)record;
        if (measure.result) *measure.result = {measure.width, PT_SEARCH_PARTY_HEIGHT};
    }
    // The return value says whether the message was handled; the answer itself is 0 in every case.
    // The selected state changes only here, on word from the frame list, so a selection made by
    // Sync colours the row just as a mouse press does.
    bool AnswerMsg(const FrameMsgHdr* hdr, uintptr_t, void*, int32_t* answer) {
        *answer = 0;
        switch (hdr->msgId) {
        case CTL_FRAMELIST_ITEM_MSG_DESELECTED: m_selected = false; Recolour(); return true;
        case CTL_FRAMELIST_ITEM_MSG_SELECTED: m_selected = true; Recolour(); return true;
        case 89: Refresh(); return true; // full refresh
        default: return false;
        }
    }

private:
    // The leader line is a plain text control and the others are marked-up ones, so the setter has
    // to match the control that OnCreate made for the code.
    void Set(uint32_t code, const wchar* coded) {
        const uint32_t child = FrameGetChild(frameId, code);
        if (!child) return;
        if (code == PT_SEARCH_PARTY_CHILD_LEADER)
            CtlTextSetText(child, coded);
        else
            CtlTextMlSetText(child, coded);
    }
    // Looks the entry up again on each call instead of keeping a pointer to it. If the search is
    // no longer known, the row keeps its last texts and colours until Sync removes it.
    void Refresh() {
        const PtSearchCalls& calls = PtSearchCallsGet();
        const PartySearchEntry* entry = calls.entry(m_searchId);
        if (!entry) return;
        // Leader line: the professions and level (the listing's three bytes) and the leader's name.
        TArray<wchar> professions, name;
        // Professions and name are each formatted into an array of their own, since they go into
        // the leader line as finished segments. Both arrays have to live until that line has been
        // formatted.
        TextFormatInto(&professions, 1, TEXT_PARAM_SEGMENT1, GmDescribeProfessions(entry->bytes[0], entry->bytes[1], (int32_t)entry->bytes[2]));
        wchar leader[PARTY_LISTING_NAME_CHARS];
        StrCopy(leader, entry->leaderName, PARTY_LISTING_NAME_CHARS);
        TextFormatInto(&name, 1, TEXT_PARAM_SEGMENT1, GmAgentNameQuote(leader));
        Set(PT_SEARCH_PARTY_CHILD_LEADER, TextFormat(PT_SEARCH_TEXT_LEADER_LINE, TEXT_PARAM_SEGMENT1, (const wchar*)professions.Ptr(),
                                                     TEXT_PARAM_SEGMENT1 + 1, (const wchar*)name.Ptr()));
        // The same three numbers are passed whichever text PtSearchGetSizeText picks, in the order
        // size, largest party size, byteD.
        Set(PT_SEARCH_PARTY_CHILD_SIZE, TextFormat(PtSearchGetSizeText(*entry, false), TEXT_PARAM_NUM1, entry->size, TEXT_PARAM_NUM1 + 1,
                                                   calls.maxPartySize(), TEXT_PARAM_NUM1 + 2, entry->byteD));
        TArray<wchar> language;
        TextGetInto(&language, LangGetAudioNameTextId(entry->byteC));
        Set(PT_SEARCH_PARTY_CHILD_DISTRICT, TextFormat(PtSearchGetDistrictText(*entry), TEXT_PARAM_SEGMENT1, (const wchar*)language.Ptr(),
                                                       TEXT_PARAM_NUM1, entry->district));
        if (const uint32_t line = FrameGetChild(frameId, PT_SEARCH_PARTY_CHILD_DESCRIPTION)) {
            const bool shown = PtSearchIsDescriptionShown(*entry);
            // A hidden description keeps its old text; it is written again by the next refresh
            // that shows it.
            FrameShow(line, shown ? 1 : 0);
            if (shown) CtlTextMlSetText(line, PtSearchFormatDescription(*entry, false));
        }
        Recolour();
    }
    // The own search id is read afresh each time, so a row gains or loses its own-search colour at
    // the next refresh. An own id of 0 means no own search and never matches a row.
    void Recolour() {
        const uint32_t own = PtSearchCallsGet().ownSearchId();
        const uint32_t colour = PtSearchGetColour(own && own == m_searchId, m_selected);
        for (uint32_t code : {PT_SEARCH_PARTY_CHILD_LEADER, PT_SEARCH_PARTY_CHILD_SIZE, PT_SEARCH_PARTY_CHILD_DISTRICT,
                              PT_SEARCH_PARTY_CHILD_DESCRIPTION})
            if (const uint32_t child = FrameGetChild(frameId, code)) {
                // As in Set, the colour call has to match the kind of control behind the code.
                if (code == PT_SEARCH_PARTY_CHILD_LEADER)
                    CtlTextSetColor(child, colour);
                else
                    CtlTextMlSetColor(child, colour);
            }
        if (const uint32_t highlight = FrameGetChild(frameId, PT_SEARCH_PARTY_CHILD_HIGHLIGHT))
            FrameSendMsg(highlight, 86, m_selected ? 1 : 0, nullptr);
    }

    // Also the row's item code in the section's frame list, so it must stay the same for the life
    // of the row.
    uint32_t m_searchId = 0;
    bool m_selected = false;
};

// ---- Category section

class PtSearchPartyCategory : public UiCtlHandler {
public:
    void OnCreate(uintptr_t record) override {
        // Used as an index into s_ptSearchCollapsePrefs, so it is checked against
        // PT_SEARCH_CATEGORIES before each use. A category out of range starts closed and stores
        // no preference.
        m_category = (uint32_t)*(const uintptr_t*)record;
        const uint32_t heading = FrameCreate(frameId, PT_SEARCH_HEADING_STYLE, PT_SEARCH_CATEGORY_CHILD_HEADING, UiCtlGroupHeaderProc, 0, nullptr);
        const uint32_t entries = FrameCreate(frameId, PT_SEARCH_ENTRIES_STYLE, PT_SEARCH_CATEGORY_CHILD_ENTRIES, CtlFrameListSelProc, 0, nullptr);
        // The heading is expanded unless the category's collapsed preference is set.
        const bool open = m_category < PT_SEARCH_CATEGORIES && !PtSearchCallsGet().getFlag(s_ptSearchCollapsePrefs[m_category]);
        // Heading and entries are set from the same value, so the open mark and the visible rows
        // agree from the start.
        if (heading) FrameSendMsg(heading, UI_CTL_GROUP_HEADER_MSG_SET_OPEN, open ? 1 : 0, nullptr);
        if (entries) FrameShow(entries, open ? 1 : 0);
    }
    // Stacks the children from the top down, with y measured from the bottom edge. In a section
    // 120 high with a heading of 20 and entries of 100, the heading goes to y = 100 and the
    // entries to y = 0. Hidden children take no room.
    void OnLayout(uintptr_t record) override {
        const FrameMsgLayout& layout = *(const FrameMsgLayout*)record;
        float top = layout.height;
        for (uint32_t code : {PT_SEARCH_CATEGORY_CHILD_HEADING, PT_SEARCH_CATEGORY_CHILD_ENTRIES}) {
            const uint32_t child = FrameGetChild(frameId, code);
            if (!child || !FrameIsShown(child)) continue;
            const float h = Measure(child, layout.width);
            FrameSetRect(child, {0, top - h}, {layout.width, h});
            top -= h;
        }
    }
    // Must count the same children by the same test as OnLayout, or the section's height won't fit
    // what is placed in it. A heading of 20 with entries of 72 gives 92; collapsed, it gives 20.
    void OnMeasure(uintptr_t record) override {
        const FrameMsgMeasure& measure = *(const FrameMsgMeasure*)record;
        if (!measure.result) return;
        float h = 0;
        for (uint32_t code : {PT_SEARCH_CATEGORY_CHILD_HEADING, PT_SEARCH_CATEGORY_CHILD_ENTRIES}) {
            const uint32_t child = FrameGetChild(frameId, code);
            if (child && FrameIsShown(child)) h += Measure(child, measure.width);
        }
        *measure.result = {measure.width, h};
    }
    void OnNotify(uintptr_t record) override {
        const FrameNotifyRecord& notify = *(const FrameNotifyRecord*)record;
        // The heading: the new expanded state (notify 7) stores the collapsed preference and shows the entries.
        if (notify.childCode == PT_SEARCH_CATEGORY_CHILD_HEADING && notify.notifyId == 7) {
            // The preference means collapsed while the notification means open, so the value is
            // inverted: opening stores 0, closing stores 1.
            if (m_category < PT_SEARCH_CATEGORIES) PtSearchCallsGet().setFlag(s_ptSearchCollapsePrefs[m_category], notify.wparam ? 0 : 1);
            if (const uint32_t entries = FrameGetChild(frameId, PT_SEARCH_CATEGORY_CHILD_ENTRIES))
                FrameShow(entries, notify.wparam ? 1 : 0);
            // Showing or hiding the entries changes both where the children go and how tall the
            // section measures, so layout and size are both invalidated.
            FrameInvalidateLayout(frameId);
            FrameInvalidateSize(frameId);
            return;
        }
        if (notify.childCode != PT_SEARCH_CATEGORY_CHILD_ENTRIES) return;
        // The frame list's parameter, the selected search id, is passed on unchanged for the list
        // to give to its model.
        if (notify.notifyId == CTL_FRAMELIST_NOTIFY_SELECTED) FrameNotify(frameId, 8, notify.wparam, 0);
        if (notify.notifyId == CTL_FRAMELIST_NOTIFY_ITEM) {
            // A row's own notification arrives wrapped: the parameter points to the record the row
            // sent. Its 9 goes on as 7, without an id, because the selection was reported before
            // it.
            const FrameNotifyRecord* item = (const FrameNotifyRecord*)notify.wparam;
            if (item && item->notifyId == 9) FrameNotify(frameId, 7, 0, 0);
        }
    }

private:
    // Gives the height a child wants at this width. A negative answer is raised to 0, since it
    // would otherwise push the next child up over the one before it.
    static float Measure(uint32_t child, float width) {
        MathVec2 size = {0, 0};
        FrameMeasure(&size, child, {width, 0});
        return std::max(size.y, 0.0f);
    }
    uint32_t m_category = 0;
};

// ---- List

class PtSearchPartyList : public UiCtlHandler {
public:
    // The order matters: sections first, because Sync skips a category whose frames it can't find,
    // then the model's contents, then Sync to make the rows. The create parameter isn't used.
    void OnCreate(uintptr_t) override {
        const CtlViewPageDesc page = {PT_SEARCH_PARTY_PAGE_STYLE, CtlFrameListProc, 0};
        FrameCreate(frameId, PT_SEARCH_PARTY_VIEW_STYLE, PT_SEARCH_PARTY_CHILD_VIEW, UiCtlViewSkinProc, (uintptr_t)&page, nullptr);
        const uint32_t list = Page();
        // PtUtilGetSearchCategory turns a display position into a category. The category becomes
        // the item code, so later lookups don't depend on the display order. Sections start hidden
        // until Sync decides which to show.
        for (unsigned position = 0; list && position < PT_SEARCH_CATEGORIES; ++position) {
            const uint32_t category = PtUtilGetSearchCategory(position);
            CtlFrameListAddItem(list, FRAME_STYLE_HIDDEN, category, PtSearchPartyCategoryProc, category);
        }
        m_model.Fill();
        Sync();
        // Each message subscribed to here has its case in AnswerMsg; a new one needs both, or it
        // is either not delivered or not handled.
        for (uint32_t msgId : {UI_MSG_PARTY_LISTING_ADDED, UI_MSG_PARTY_SEARCH_ID, UI_MSG_PARTY_REQUEST_RECEIVED,
                               UI_MSG_PARTY_REQUEST_ENDED, UI_MSG_PARTY_REQUEST_SENT, UI_MSG_PARTY_LISTING_REMOVED,
                               UI_MSG_PARTY_LISTING_CHANGED})
            FrameSubscribeMsg(frameId, msgId);
    }
    void OnNotify(uintptr_t record) override {
        const FrameNotifyRecord& notify = *(const FrameNotifyRecord*)record;
        if (notify.childCode != PT_SEARCH_PARTY_CHILD_VIEW) return;
        // Sections report through the view's page as their own notifications.
        if (notify.notifyId != CTL_FRAMELIST_NOTIFY_ITEM || !notify.wparam) return;
        // Unwraps the section's record from the page's item notification. Its childCode is the
        // category, because sections were added with the category as their item code.
        const FrameNotifyRecord& section = *(const FrameNotifyRecord*)notify.wparam;
        if (section.notifyId == 8) {
            // The model takes the selection first, then the other sections drop theirs, and only
            // then is the parent told. The id it gets is read back from the model, so it agrees
            // with what PT_SEARCH_PARTY_MSG_GET_SELECTION answers.
            m_model.Select((uint32_t)section.wparam);
            ClearOtherSelections(section.childCode);
            FrameNotify(frameId, 8, m_model.GetSelection(), 0);
        } else if (section.notifyId == 7) {
            FrameNotify(frameId, 7, 0, 0);
        }
    }
    // The list's own messages return at once, while the game's messages change the model, break
    // out of the switch and share the Sync at the end. A null record leaves the model as it is,
    // but Sync still runs.
    bool AnswerMsg(const FrameMsgHdr* hdr, uintptr_t msg, void* result, int32_t* answer) {
        *answer = 0;
        switch (hdr->msgId) {
        case PT_SEARCH_PARTY_MSG_GET_SELECTION:
            if (result) *(uint32_t*)result = m_model.GetSelection();
            return true;
        // No listing changes here; Sync alone is enough, because it refreshes every row and
        // formats the headings again.
        case PT_SEARCH_PARTY_MSG_OWN_SIZE: Sync(); return true;
        // Refilter has to come before Sync, which only copies the model's shown flags to the rows.
        case PT_SEARCH_PARTY_MSG_REFILTER: m_model.Refilter(); Sync(); return true;
        case UI_MSG_PARTY_LISTING_ADDED: {
            const PartyUiListing* record = (const PartyUiListing*)msg;
            if (record) m_model.OnAdded(record->listing);
            break;
        }
        case UI_MSG_PARTY_SEARCH_ID: m_model.OnReset(); break;
        case UI_MSG_PARTY_LISTING_REMOVED:
            if (msg) m_model.OnRemoved(*(const uint32_t*)msg);
            break;
        case UI_MSG_PARTY_LISTING_CHANGED: {
            const PartyUiListing* record = (const PartyUiListing*)msg;
            if (record) m_model.OnChanged(record->listing, record->change);
            break;
        }
        case UI_MSG_PARTY_REQUEST_RECEIVED:
            if (msg) m_model.OnRequestIn(*(const uint32_t*)msg);
            break;
        case UI_MSG_PARTY_REQUEST_ENDED:
            if (msg) m_model.OnRequestEnded(*(const uint32_t*)msg);
            break;
        case UI_MSG_PARTY_REQUEST_SENT:
            if (msg) m_model.OnRequestOut(*(const uint32_t*)msg);
            break;
        default: return false;
        }
        Sync();
        return true;
    }

private:
    uint32_t Page() const {
        const uint32_t view = FrameGetChild(frameId, PT_SEARCH_PARTY_CHILD_VIEW);
        return view ? CtlViewGetPage(view) : 0;
    }
    // Each section's frame list keeps a selection of its own, so a single selection across the
    // whole party list holds only if the others are cleared whenever one of them selects.
    void ClearOtherSelections(uint32_t keep) {
        for (uint32_t category = 0; category < PT_SEARCH_CATEGORIES; ++category) {
            if (category == keep) continue;
            const uint32_t entries = FrameGetChild(PtSearchPartyGetCategory(frameId, category), PT_SEARCH_CATEGORY_CHILD_ENTRIES);
            if (entries) CtlFrameListClearSelection(entries);
        }
    }
    // Brings every section in step with the model: entries added, removed, ordered, shown and refreshed;
    // the heading's text and the section's visibility.
    void Sync() {
        for (uint32_t category = 0; category < PT_SEARCH_CATEGORIES; ++category) {
            const uint32_t section = PtSearchPartyGetCategory(frameId, category);
            const uint32_t entries = FrameGetChild(section, PT_SEARCH_CATEGORY_CHILD_ENTRIES);
            if (!entries) continue;
            const std::vector<PtSearchItem>& items = m_model.GetItems(category);
            uint32_t item = 0, code = 0;
            // Stale codes are gathered first and removed after the walk, because the walk uses the
            // current item's code to find the next one; removing that item on the way would lose
            // the place.
            std::vector<uint32_t> stale;
            for (CtlFrameListGetRelatedItem(entries, CTL_FRAMELIST_REL_FIRST, 0, &item, &code); item;
                 CtlFrameListGetRelatedItem(entries, CTL_FRAMELIST_REL_NEXT, code, &item, &code)) {
                if (std::none_of(items.begin(), items.end(), [code](const PtSearchItem& i) { return i.searchId == code; }))
                    stale.push_back(code);
            }
            for (uint32_t id : stale) CtlFrameListRemoveItem(entries, id);
            // Moving each item to the end in turn leaves the rows in the model's order. With rows
            // A, B, C and a model order of C, A, B, the steps give A B C, then B C A, then C A B.
            for (const PtSearchItem& held : items) {
                uint32_t entry = CtlFrameListGetItemFrameId(entries, held.searchId);
                // A new row fills itself in when it is created, so only a row that was already
                // there needs the refresh message.
                if (!entry) entry = CtlFrameListAddItem(entries, 0, held.searchId, PtSearchPartyProc, held.searchId);
                else FrameSendMsg(entry, 89, 0, nullptr);
                CtlFrameListMoveItem(entries, held.searchId, CTL_FRAMELIST_REL_LAST, 0);
                // Rows that are filtered out stay in the list and are only hidden, so a change of
                // filter doesn't have to create them again.
                CtlFrameListShowItem(entries, held.searchId, held.shown ? 1 : 0);
            }
            const PtSearchHeading heading = m_model.GetHeading(category);
            const wchar* name = TextGet(heading.nameText);
            // Text 57885 takes two numbers, shown and then total: with 3 of 8 searches shown it
            // gets 3 and 8. The other heading texts take the total alone, so a new text with two
            // numbers has to be added to this test.
            const wchar* text = heading.textId == 57885
                                    ? TextFormat(heading.textId, TEXT_PARAM_SEGMENT1, name, TEXT_PARAM_NUM1, heading.shown,
                                                 TEXT_PARAM_NUM1 + 1, heading.total)
                                    : TextFormat(heading.textId, TEXT_PARAM_SEGMENT1, name, TEXT_PARAM_NUM1, heading.total);
            if (const uint32_t header = FrameGetChild(section, PT_SEARCH_CATEGORY_CHILD_HEADING))
                FrameSendMsg(header, UI_CTL_GROUP_HEADER_MSG_SET_NAME, (uintptr_t)text, nullptr);
            FrameShow(section, m_model.IsCategoryShown(category) ? 1 : 0);
        }
        // Runs after all sections are up to date, because a search that changes category loses its
        // row in one list and gets a new, unselected one in another. The model's selection is put
        // back only if its row is shown and isn't already the selected one, so an ordinary refresh
        // doesn't select it again.
        const uint32_t selection = m_model.GetSelection(), held = m_model.GetSelectionCategory();
        if (selection && held < PT_SEARCH_CATEGORIES) {
            const uint32_t entries = FrameGetChild(PtSearchPartyGetCategory(frameId, held), PT_SEARCH_CATEGORY_CHILD_ENTRIES);
            uint32_t current = 0;
            if (entries && CtlFrameListIsItemShown(entries, selection) &&
                !(CtlFrameListGetSelection(entries, &current) && current == selection))
                CtlFrameListSelectItem(entries, selection);
        }
    }

    // Holds the items, their order, the filter results and the selection; the frames are only
    // brought in step with it. Any change to it has to be followed by Sync to become visible.
    CPtSearchList m_model;
};

} // namespace

// Goes from the list to its view, to the view's page and then to the item whose code is the
// category. Gives 0 if there is no view or page.
uint32_t PtSearchPartyGetCategory(uint32_t listFrameId, uint32_t category) {
    const uint32_t view = FrameGetChild(listFrameId, PT_SEARCH_PARTY_CHILD_VIEW);
    const uint32_t page = view ? CtlViewGetPage(view) : 0;
    return page ? CtlFrameListGetItemFrameId(page, category) : 0;
}

// Takes the section's frame id, as PtSearchPartyGetCategory returns it, and not the list's. Gives
// 0 when the section has no entries list.
uint32_t PtSearchPartyGetEntry(uint32_t categoryFrameId, uint32_t searchId) {
    const uint32_t entries = FrameGetChild(categoryFrameId, PT_SEARCH_CATEGORY_CHILD_ENTRIES);
    return entries ? CtlFrameListGetItemFrameId(entries, searchId) : 0;
}

int32_t PtSearchPartyListProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return UiCtlInstance<PtSearchPartyList>::Proc(hdr, msg, result);
}
// The create parameter must be the category.
int32_t PtSearchPartyCategoryProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return UiCtlInstance<PtSearchPartyCategory>::Proc(hdr, msg, result);
}
// The create parameter must be the search id, which is also the code the row is added under.
int32_t PtSearchPartyProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return UiCtlInstance<PtSearchParty>::Proc(hdr, msg, result);
}
