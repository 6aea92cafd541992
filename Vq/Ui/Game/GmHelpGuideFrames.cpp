// GmHelpGuideFrames.cpp: the help guide's dialog (search box and button over a scrolling page), its page (the
// topics list and the groups list) and its groups (a header over a list of web links).
#include "Vq/Ui/Game/GmHelpGuide.h"

#include "Base/Rtl/Log.h"
#include "Base/Services/Url.h"
#include "Engine/Controls/CtlBtn.h"
#include "Engine/Controls/CtlEdit.h"
#include "Engine/Controls/CtlFrameList.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Controls/CtlView.h"
#include "Engine/Text/Text.h"
#include "Vq/Ui/Controls/UiCtlEditBox.h"
#include "Vq/Ui/Controls/UiCtlFamily.h"
#include "Vq/Ui/Controls/UiCtlLink.h"
#include "Vq/Ui/Controls/UiCtlSkin.h"
#include "Vq/Ui/Game/GmStartMenuParts.h"
#include "Vq/Ui/UiCtlHandler.h"

#include <algorithm>
#include <vector>

namespace {

// Builds the help guide's frame tree and keeps its visible links in step with the game. The
// dialog's view holds a page with two frame lists; their items are groups, and a group fills its
// own list with web links from GmHelpGuideGroupEntries. Availability travels upward: a link
// notifies its group, which shows or hides it and tells the page only when the number of available
// links reaches or leaves zero. Game messages enter at a group, which rebuilds its links. The open
// bits are shared by all groups and outlive the frames.
constexpr uint32_t GM_HELP_LIST_STYLE = 0x300;
constexpr uint32_t GM_HELP_LINK_STYLE = 0x1000;
constexpr uint32_t GM_HELP_HEADING_STYLE = 0x80300;
constexpr int32_t GM_HELP_HEADING_TEXT_STYLE = 8;
constexpr uint32_t GM_HELP_TEXT_TOPICS = 69096, GM_HELP_TEXT_GROUPS = 70163;
constexpr uint32_t GM_HELP_TEXT_SEARCH = 70138;
constexpr uint32_t GM_HELP_BUTTON_STYLE = 0x40100, GM_HELP_EDIT_STYLE = 0x100;
constexpr uint32_t GM_HELP_DIVIDER_STYLE = 0x2100, GM_HELP_VIEW_STYLE = 0x20100;
constexpr float GM_HELP_BUTTON_MIN_WIDTH = 100, GM_HELP_EDIT_GAP = 3;
constexpr float GM_HELP_LIST_GAP = 12, GM_HELP_GROUP_INDENT = 18;
// The link's 7 has the same number as the header's notification and the group's own; they are told
// apart by the child code and by whether the record came wrapped by a list.
constexpr unsigned GM_HELP_LINK_NOTIFY_AVAILABLE = 7, GM_HELP_LINK_NOTIFY_DECODED = 8;
// One bit for each group type: six types give (1 << 6) - 1 = 0x3F.
constexpr uint32_t GM_HELP_ALL_OPEN = (1u << HELP_ENTRY_GROUP_TYPES) - 1;

// Indexed by group type, so the order must follow the GM_HELP_GROUP_ values, not the order on the
// page.
constexpr uint32_t s_helpHeaderTexts[HELP_ENTRY_GROUP_TYPES] = {69095, 70159, 70160, 70161, 70162, 69096};
// The page's groups list, in order.
constexpr uint32_t s_helpPageGroups[] = {GM_HELP_GROUP_QUESTS, GM_HELP_GROUP_CHARACTER, GM_HELP_GROUP_SKILLS,
                                         GM_HELP_GROUP_MISSIONS, GM_HELP_GROUP_GUILDS};

// sm_groupTypeOpenBits: made when the group class registers, kept while the process runs.
uint32_t s_helpOpenBits;
// Kept apart from the bits because 0 is a valid value: with all six groups closed, a test of the
// bits alone would open them again at the next registration.
bool s_helpOpenBitsMade;

// Frame 0 measures as {0, 0}, so callers can pass the result of FrameGetChild untested and a
// missing child takes no space.
MathVec2 GmHelpPreferred(uint32_t frame, float width) {
    MathVec2 size = {0, 0};
    if (frame) FrameMeasure(&size, frame, {width, 0});
    return size;
}

// Nonzero when link a must come after link b: by their decoded captions.
uint32_t GmHelpEntryCompareText(uint32_t itemA, uint32_t itemB) {
    TArray<wchar> a, b;
    FrameSendMsg(itemA, UI_CTL_WEB_LINK_MSG_GET_TEXT, (uintptr_t)&a, nullptr);
    FrameSendMsg(itemB, UI_CTL_WEB_LINK_MSG_GET_TEXT, (uintptr_t)&b, nullptr);
    // A null array pointer counts as an empty caption and sorts first. Strings compare by UTF-16
    // code unit, so "Zeal" (90) comes before "apple" (97); equal captions answer 0 in both
    // directions, so neither has to move.
    const std::u16string sa = a.Ptr() ? a.Ptr() : u"", sb = b.Ptr() ? b.Ptr() : u"";
    return sa > sb;
}

// ---- Group (CHelpEntryGroupFrame)

class GmHelpEntryGroup : public UiCtlHandler {
public:
    static void ClassCreate(FrameClassCreate*) {
        // Why no assertion on a second registration: the toolkit registers a class once per procedure.
        if (!s_helpOpenBitsMade) s_helpOpenBits = GM_HELP_ALL_OPEN, s_helpOpenBitsMade = true;
    }

    void OnCreate(uintptr_t record) override {
        m_type = (uint32_t) * (const uintptr_t*)record;
        // A type past the table becomes the sentinel HELP_ENTRY_GROUP_TYPES. The group then has no
        // children, no links and no subscriptions, and the later type checks keep it from shifting
        // a bit or indexing the header texts out of range.
        if (m_type >= HELP_ENTRY_GROUP_TYPES) {
            LogMsg(LOG_ERROR, "CHelpEntryGroupFrame::Init: group type %u is past the types; empty", m_type);
            m_type = HELP_ENTRY_GROUP_TYPES;
            return;
        }
        // With bits 0x3F every group starts open; after type 3 was closed they are 0x37, and (0x37
        // >> 3) & 1 is 0.
        const bool open = (s_helpOpenBits >> m_type) & 1;
        if (FrameTestStyles(frameId, GM_HELP_GROUP_STYLE_HEADER)) {
            // The text given here is a placeholder until SET_NAME below. Should the header report
            // SET_OPEN back as a notification, SetOpen finds no list yet and writes the same bit
            // again.
            if (const uint32_t header = FrameCreate(frameId, 0, GM_HELP_GROUP_CHILD_HEADER, UiCtlGroupHeaderProc,
                                                    (uintptr_t)TextGet(GM_HELP_TEXT_NO_KIND), nullptr))
                FrameSendMsg(header, UI_CTL_GROUP_HEADER_MSG_SET_OPEN, open, nullptr);
        }
        if (const uint32_t list =
                FrameCreate(frameId, GM_HELP_LIST_STYLE, GM_HELP_GROUP_CHILD_LIST, CtlFrameListProc, 0, nullptr)) {
            // The page makes the topics group without a header, so no notification clears its bit
            // there and its list stays shown.
            FrameShow(list, open);
            // Set before Fill, so the handler is in place when the links arrive. The other groups
            // keep the order of GmHelpGuideGroupEntries.
            if (m_type == GM_HELP_GROUP_QUESTS || m_type == GM_HELP_GROUP_GUILDS)
                FrameSendMsg(list, CTL_FRAMELIST_MSG_SET_SORT_HANDLER, (uintptr_t)GmHelpEntryCompareText, nullptr);
        }
        // Fill and not Refill: nothing is announced during creation, because the page asks with
        // message 85 once the group exists.
        Fill();
        if (const uint32_t header = FrameGetChild(frameId, GM_HELP_GROUP_CHILD_HEADER))
            FrameSendMsg(header, UI_CTL_GROUP_HEADER_MSG_SET_NAME, (uintptr_t)TextGet(s_helpHeaderTexts[m_type]),
                         nullptr);
        for (const uint32_t msgId : Refreshers()) FrameSubscribeMsg(frameId, msgId);
    }

    // True means that *answer holds the reply. A refresh message returns false even after the
    // refill, so it still counts as unanswered for the caller.
    bool AnswerMsg(const FrameMsgHdr* hdr, uintptr_t msg, void* result, int32_t* answer) {
        // Handled before the type check, so a group with a refused type answers too: it has no
        // items and reports 0.
        if (hdr->msgId == GM_HELP_GROUP_MSG_PAGES_AVAILABLE) {
            if (result) *(uint32_t*)result = AvailableCount() != 0;
            *answer = 0;
            return true;
        }
        if (m_type < HELP_ENTRY_GROUP_TYPES) {
            // The same list serves the subscriptions in OnCreate, so a message added to Refreshers
            // is both received and acted on.
            const std::vector<uint32_t> refreshers = Refreshers();
            if (std::find(refreshers.begin(), refreshers.end(), hdr->msgId) != refreshers.end() &&
                ForControlled(hdr->msgId, msg))
                Refill();
        }
        return false;
    }

    void OnNotify(uintptr_t record) override {
        const FrameNotifyRecord& notify = *(const FrameNotifyRecord*)record;
        // Notification 7 of the header carries the new open state in wparam.
        if (notify.childCode == GM_HELP_GROUP_CHILD_HEADER && notify.notifyId == 7) {
            SetOpen(notify.wparam != 0);
            return;
        }
        if (notify.childCode != GM_HELP_GROUP_CHILD_LIST) return;
        if (notify.notifyId == FRAME_NOTIFY_DESTROYING) {
            m_items.clear(); // the list takes its links along; nothing is left to remove
        } else if (notify.notifyId == CTL_FRAMELIST_NOTIFY_ITEM && notify.wparam) {
            // The list wraps the link's own notification: the outer wparam points to the inner
            // record, whose childCode is the item code given in AddEntry.
            const FrameNotifyRecord& item = *(const FrameNotifyRecord*)notify.wparam;
            const uint32_t list = FrameGetChild(frameId, GM_HELP_GROUP_CHILD_LIST);
            if (item.notifyId == GM_HELP_LINK_NOTIFY_AVAILABLE) {
                // The count has to be taken before SetPage changes the item, or Announce would
                // compare the new count with itself.
                const uint32_t before = AvailableCount();
                SetPage(item.childCode, item.wparam != 0);
                Announce(before);
            } else if (item.notifyId == GM_HELP_LINK_NOTIFY_DECODED && list) {
                // Captions decode after the links were added, so a link's place is only right once
                // its text has arrived; just that one item is sorted again.
                FrameSendMsg(list, CTL_FRAMELIST_MSG_RESORT_ITEM, item.childCode, nullptr);
            }
        }
    }

    void OnLayout(uintptr_t record) override {
        const FrameMsgLayout& layout = *(const FrameMsgLayout*)record;
        // Rectangles are placed by their lower edge with y growing upward, so the stack starts at
        // the full height and subtracts. With height 100, a header of 20 and a list of 50, the
        // header sits at y 80 and the list at y 30.
        float top = layout.height;
        if (const uint32_t header = FrameGetChild(frameId, GM_HELP_GROUP_CHILD_HEADER)) {
            const MathVec2 size = GmHelpPreferred(header, 0);
            top -= size.y;
            FrameSetRect(header, {0, top}, size);
        }
        const uint32_t list = FrameGetChild(frameId, GM_HELP_GROUP_CHILD_LIST);
        if (list && FrameIsShown(list)) {
            // Clamped because the group can be narrower than the indent: a width of 10 gives 0,
            // not -8.
            const float width = std::max(layout.width - GM_HELP_GROUP_INDENT, 0.0f);
            const MathVec2 size = GmHelpPreferred(list, width);
            FrameSetRect(list, {GM_HELP_GROUP_INDENT, top - size.y}, {width, size.y});
        }
    }

    // Must add up the same parts as OnLayout, with the same indent, or the group would get a
    // height its children don't fit. A header of 20 over a list of 50 gives 70 when open and 20
    // when closed.
    void Measure(const FrameMsgMeasure& measure) {
        float height = GmHelpPreferred(FrameGetChild(frameId, GM_HELP_GROUP_CHILD_HEADER), 0).y;
        const uint32_t list = FrameGetChild(frameId, GM_HELP_GROUP_CHILD_LIST);
        if (list && FrameIsShown(list))
            height += GmHelpPreferred(list, std::max(measure.width - GM_HELP_GROUP_INDENT, 0.0f)).y;
        *measure.result = {measure.width, height};
    }

private:
    // One link of the list: its item code and whether it has a page to open. Hidden links stay in
    // m_items, since they may become available later; the order is that of adding, not the sorted
    // one.
    struct Item {
        uint32_t code;
        bool page;
    };

    // The messages after which the group's links may be out of date. Topics and the sentinel type
    // have none, so their links are filled once, at most.
    std::vector<uint32_t> Refreshers() const {
        switch (m_type) {
        case GM_HELP_GROUP_QUESTS:
            return {UI_MSG_CHAR_14E, UI_MSG_CHAR_152, UI_MSG_CHAR_15A};
        case GM_HELP_GROUP_GUILDS:
            return {UI_MSG_GUILD_ALLIANCE_ENTRY, UI_MSG_GUILD_ALLIANCE_REMOVED, UI_MSG_GUILD_ALLIANCE_CLEARED,
                    UI_MSG_GUILD_OWN,           UI_MSG_GUILD_RESET,            UI_MSG_GUILD_HISTORY_READY,
                    UI_MSG_GUILD_INVITE_ADDED,  UI_MSG_GUILD_INVITE_REMOVED};
        case GM_HELP_GROUP_MISSIONS:
            return {GM_HELP_MSG_MISSIONS};
        case GM_HELP_GROUP_SKILLS:
            return {GM_HELP_MSG_SKILLS, UI_MSG_CHAR_05E};
        case GM_HELP_GROUP_CHARACTER:
            return {UI_MSG_CHAR_04E, UI_MSG_CHAR_05E};
        default:
            return {};
        }
    }

    // The character module's agent messages refresh only for the controlled character (first word: agent).
    bool ForControlled(uint32_t msgId, uintptr_t msg) const {
        if (msgId != UI_MSG_CHAR_04E && msgId != UI_MSG_CHAR_05E) return true;
        // A message without a record never matches. With no controlled character the call gives 0,
        // so a message about a nonzero agent is passed over.
        return msg && *(const uint32_t*)msg == GmHelpGuideCallsGet().controlledAgent();
    }

    uint32_t AvailableCount() const {
        return (uint32_t)std::count_if(m_items.begin(), m_items.end(), [](const Item& i) { return i.page; });
    }

    // Notifies only when the count crosses zero: 0 to 2 sends 1, 1 to 0 sends 0, and 3 to 1 sends
    // nothing, as the group stays shown either way.
    void Announce(uint32_t before) {
        const uint32_t after = AvailableCount();
        if ((before == 0) != (after == 0)) FrameNotify(frameId, GM_HELP_GROUP_NOTIFY_AVAILABLE, after != 0, 0);
    }

    // Does nothing for a code without an item. A link that reports while AddEntry is still giving
    // it its value is such a case; AddEntry asks for its state afterwards, so nothing is lost.
    void SetPage(uint32_t code, bool page) {
        for (Item& item : m_items) {
            if (item.code != code) continue;
            item.page = page;
            if (const uint32_t list = FrameGetChild(frameId, GM_HELP_GROUP_CHILD_LIST)) {
                const CtlFrameListShow show = {code, page};
                FrameSendMsg(list, CTL_FRAMELIST_MSG_SHOW_ITEM, (uintptr_t)&show, nullptr);
            }
        }
    }

    void SetOpen(bool open) {
        if (const uint32_t list = FrameGetChild(frameId, GM_HELP_GROUP_CHILD_LIST)) FrameShow(list, open);
        // Closing type 2 turns 0x3F into 0x3B, and opening it sets the bit again. The next group
        // made with this type reads it in OnCreate.
        if (m_type < HELP_ENTRY_GROUP_TYPES)
            s_helpOpenBits = open ? s_helpOpenBits | (1u << m_type) : s_helpOpenBits & ~(1u << m_type);
        // The open state changes both where the children go and the height the group measures, so
        // layout and size are invalidated.
        FrameInvalidateLayout(frameId);
        FrameInvalidateSize(frameId);
    }

    void Clear() {
        // Loops over a copy, so a notification that changes m_items while a link is being removed
        // can't invalidate the iteration.
        if (const uint32_t list = FrameGetChild(frameId, GM_HELP_GROUP_CHILD_LIST))
            for (const Item& item : std::vector<Item>(m_items))
                FrameSendMsg(list, CTL_FRAMELIST_MSG_REMOVE_ITEM, item.code, nullptr);
        m_items.clear();
    }

    // Compares the counts around the whole refill, so a group that goes from 2 links through none
    // to 3 tells the page nothing. The size is invalidated in any case, since the number of rows
    // may differ.
    void Refill() {
        const uint32_t before = AvailableCount();
        Fill();
        Announce(before);
        FrameInvalidateSize(frameId);
    }

    // Replaces all links and leaves announcing to the caller. An empty entry list just leaves the
    // group empty.
    void Fill() {
        Clear();
        const uint32_t list = FrameGetChild(frameId, GM_HELP_GROUP_CHILD_LIST);
        if (!list || m_type >= HELP_ENTRY_GROUP_TYPES) return;
        std::vector<GmHelpEntry> entries;
        GmHelpGuideGroupEntries(m_type, &entries);
        for (const GmHelpEntry& entry : entries) AddEntry(list, entry);
    }

    // The link is given its value before it is asked for a page: a page exists only for a value.
    void AddEntry(uint32_t list, const GmHelpEntry& entry) {
        // Codes go on counting across refills instead of starting at 0 again, so a late
        // notification from a removed link doesn't match a new one.
        const CtlFrameListItemDesc desc = {GM_HELP_LINK_STYLE, m_nextCode++, UiCtlWebLinkProc, 0};
        uint32_t link = 0;
        FrameSendMsg(list, CTL_FRAMELIST_MSG_ADD_ITEM, (uintptr_t)&desc, &link);
        if (!link) return;
        // Why: the link takes map kinds 0 and 1 only; another kind from the server points at the outpost page
        // (its caption already says text 3).
        const UiCtlWebLinkMission mission = {entry.value, entry.mapKind < UI_MISSION_MAPS ? entry.mapKind : 0};
        // The payload depends on the message: a guild is passed as a pointer to its name, a
        // mission as a pointer to the id and map kind pair, and everything else as the plain
        // value.
        switch (entry.linkMsg) {
        case UI_CTL_WEB_LINK_MSG_SET_GUILD:
            FrameSendMsg(link, entry.linkMsg, (uintptr_t)entry.name.c_str(), nullptr);
            break;
        case UI_CTL_WEB_LINK_MSG_SET_MISSION:
            FrameSendMsg(link, entry.linkMsg, (uintptr_t)&mission, nullptr);
            break;
        default:
            FrameSendMsg(link, entry.linkMsg, entry.value, nullptr);
            break;
        }
        // Starts at 0, so a link that doesn't answer counts as having no page and stays hidden.
        uint32_t page = 0;
        FrameSendMsg(link, UI_CTL_WEB_LINK_MSG_GET_AVAILABLE, (uintptr_t)&page, nullptr);
        // Recorded before the remaining messages to the list and link, so an availability
        // notification they cause finds its item.
        m_items.push_back({desc.code, page != 0});
        const CtlFrameListShow show = {desc.code, page != 0};
        FrameSendMsg(list, CTL_FRAMELIST_MSG_SHOW_ITEM, (uintptr_t)&show, nullptr);
        // Sent last: when the caption is decoded the link notifies, and by then its item is in the
        // list and can be sorted again.
        FrameSendMsg(link, UI_CTL_WEB_LINK_MSG_SET_TEXT, (uintptr_t)entry.caption.c_str(), nullptr);
    }

    // Starts as the sentinel, so a message that arrives before OnCreate has read the type
    // refreshes nothing.
    uint32_t m_type = HELP_ENTRY_GROUP_TYPES;
    uint32_t m_nextCode = 0;
    std::vector<Item> m_items;
};

// ---- Page

class GmHelpGuidePage : public UiCtlHandler {
public:
    void OnCreate(uintptr_t) override {
        // Both lists must exist before AddGroup runs, as it looks them up by child code and
        // returns without adding when one is missing.
        FrameCreate(frameId, GM_HELP_LIST_STYLE, GM_HELP_PAGE_CHILD_TOPICS, CtlFrameListProc, 0, nullptr);
        FrameCreate(frameId, GM_HELP_LIST_STYLE, GM_HELP_PAGE_CHILD_GROUPS, CtlFrameListProc, 0, nullptr);
        Heading(GM_HELP_PAGE_CHILD_HEADING_TOPICS, GM_HELP_TEXT_TOPICS);
        Heading(GM_HELP_PAGE_CHILD_HEADING_GROUPS, GM_HELP_TEXT_GROUPS);
        AddGroup(GM_HELP_PAGE_CHILD_TOPICS, GM_HELP_GROUP_TOPICS, 0);
        for (const uint32_t type : s_helpPageGroups)
            AddGroup(GM_HELP_PAGE_CHILD_GROUPS, type, GM_HELP_GROUP_STYLE_HEADER);
    }

    void OnNotify(uintptr_t record) override {
        const FrameNotifyRecord& notify = *(const FrameNotifyRecord*)record;
        if (notify.notifyId != CTL_FRAMELIST_NOTIFY_ITEM || !notify.wparam) return;
        const FrameNotifyRecord& item = *(const FrameNotifyRecord*)notify.wparam;
        if (item.notifyId != GM_HELP_GROUP_NOTIFY_AVAILABLE) return;
        // AddGroup uses the group type as item code, so the childCode of the wrapped record names
        // the item to show or hide.
        const CtlFrameListShow show = {item.childCode, item.wparam != 0};
        // Sent to the list that forwarded the notification, so one path serves both the topics
        // list and the groups list.
        FrameSendMsg(notify.childId, CTL_FRAMELIST_MSG_SHOW_ITEM, (uintptr_t)&show, nullptr);
    }

    void OnLayout(uintptr_t record) override {
        const FrameMsgLayout& layout = *(const FrameMsgLayout*)record;
        Stack(layout.width, layout.height, true);
    }

    // Serves layout and measuring alike, so the two can't disagree. Headings of 20, lists of 60
    // and 100 and the gap of 12 give 212. Only the difference is returned, so measuring can start
    // from height 0: top ends at -212 and the result is still 212.
    float Stack(float width, float height, bool place) {
        float top = height;
        const uint32_t order[] = {GM_HELP_PAGE_CHILD_HEADING_TOPICS, GM_HELP_PAGE_CHILD_TOPICS,
                                  GM_HELP_PAGE_CHILD_HEADING_GROUPS, GM_HELP_PAGE_CHILD_GROUPS};
        for (const uint32_t code : order) {
            if (code == GM_HELP_PAGE_CHILD_HEADING_GROUPS) top -= GM_HELP_LIST_GAP;
            const uint32_t child = FrameGetChild(frameId, code);
            if (!child) continue;
            const MathVec2 size = GmHelpPreferred(child, width);
            top -= size.y;
            if (place) FrameSetRect(child, {0, top}, {width, size.y});
        }
        return height - top;
    }

private:
    void Heading(uint32_t code, uint32_t text) {
        if (const uint32_t heading =
                FrameCreate(frameId, GM_HELP_HEADING_STYLE, code, CtlTextProc, (uintptr_t)TextGet(text), nullptr))
            FrameSetTextStyle(heading, GM_HELP_HEADING_TEXT_STYLE);
    }

    void AddGroup(uint32_t listCode, uint32_t type, uint32_t style) {
        const uint32_t list = FrameGetChild(frameId, listCode);
        if (!list) return;
        // The type goes in twice: as the item code that OnNotify relies on, and as the create
        // parameter that GmHelpEntryGroup::OnCreate reads. A type can therefore appear only once
        // in a list.
        const CtlFrameListItemDesc desc = {style, type, GmHelpEntryGroupProc, type};
        uint32_t group = 0;
        FrameSendMsg(list, CTL_FRAMELIST_MSG_ADD_ITEM, (uintptr_t)&desc, &group);
        if (!group) return;
        // The group filled itself without announcing, so its state is asked for here; later
        // changes arrive as notifications. A group without an available link starts hidden, header
        // included.
        uint32_t pages = 0;
        FrameSendMsg(group, GM_HELP_GROUP_MSG_PAGES_AVAILABLE, 0, &pages);
        const CtlFrameListShow show = {type, pages != 0};
        FrameSendMsg(list, CTL_FRAMELIST_MSG_SHOW_ITEM, (uintptr_t)&show, nullptr);
    }
};

// ---- Dialog

class GmHelpGuideDialog : public UiCtlHandler {
public:
    void OnCreate(uintptr_t) override {
        const CtlBtnCreateParam caption = {TextGet(GM_HELP_TEXT_SEARCH)};
        if (const uint32_t button = FrameCreate(frameId, GM_HELP_BUTTON_STYLE, GM_HELP_CHILD_SEARCH, UiCtlBtnProc,
                                                (uintptr_t)&caption, nullptr))
            FrameSetClassFlags(button, UiCtlBtnProc, 1, 0);
        FrameCreate(frameId, GM_HELP_EDIT_STYLE, GM_HELP_CHILD_EDIT, UiCtlGameEditProc, 0, nullptr);
        FrameCreate(frameId, GM_HELP_DIVIDER_STYLE, GM_HELP_CHILD_DIVIDER, UiCtlDividerProc, 0, nullptr);
        // The view makes the page through this procedure. The page's measured height comes from
        // Stack and changes as groups open, close or refill.
        const CtlViewPageDesc page = {0, GmHelpGuidePageProc, 0};
        FrameCreate(frameId, GM_HELP_VIEW_STYLE, GM_HELP_CHILD_VIEW, CtlViewProc, (uintptr_t)&page, nullptr);
    }

    void OnNotify(uintptr_t record) override {
        const FrameNotifyRecord& notify = *(const FrameNotifyRecord*)record;
        // Enter clicks the button instead of calling Search, so both ways end in the button's
        // clicked notification and the search runs from one place.
        if (notify.childCode == GM_HELP_CHILD_EDIT && notify.notifyId == CTL_EDIT_NOTIFY_ENTER) {
            if (const uint32_t button = FrameGetChild(frameId, GM_HELP_CHILD_SEARCH))
                FrameSendMsg(button, CTL_BTN_MSG_CLICK, 0, nullptr);
        } else if (notify.childCode == GM_HELP_CHILD_SEARCH && notify.notifyId == CTL_BTN_NOTIFY_CLICKED) {
            Search();
        }
    }

    void OnLayout(uintptr_t record) override {
        const FrameMsgLayout& layout = *(const FrameMsgLayout*)record;
        // Built from the bottom edge upward. In 400 by 300, a button wanting 80 by 24 is widened
        // to 100 and sits at x 300, which leaves 297 for the edit; a divider of 4 lies at y 24 and
        // the view takes the 272 above y 28.
        float bottom = 0;
        const uint32_t button = FrameGetChild(frameId, GM_HELP_CHILD_SEARCH);
        MathVec2 buttonSize = {0, 0};
        if (button) {
            buttonSize = GmHelpPreferred(button, 0);
            buttonSize.x = std::max(buttonSize.x, GM_HELP_BUTTON_MIN_WIDTH);
            FrameSetRect(button, {layout.width - buttonSize.x, 0}, buttonSize);
            bottom = buttonSize.y;
        }
        if (const uint32_t edit = FrameGetChild(frameId, GM_HELP_CHILD_EDIT)) {
            const float width = std::max(layout.width - buttonSize.x - GM_HELP_EDIT_GAP, 0.0f);
            const float height = GmHelpPreferred(edit, width).y;
            // Centres the edit on the button's height: 24 and 20 give y 2.
            FrameSetRect(edit, {0, buttonSize.y / 2 - height / 2}, {width, height});
        }
        if (const uint32_t divider = FrameGetChild(frameId, GM_HELP_CHILD_DIVIDER)) {
            const float height = GmHelpPreferred(divider, layout.width).y;
            FrameSetRect(divider, {0, bottom}, {layout.width, height});
            bottom += height;
        }
        if (const uint32_t view = FrameGetChild(frameId, GM_HELP_CHILD_VIEW))
            FrameSetRect(view, {0, bottom}, {layout.width, std::max(layout.height - bottom, 0.0f)});
    }

private:
    void Search() {
        const uint32_t edit = FrameGetChild(frameId, GM_HELP_CHILD_EDIT);
        wchar text[GM_HELP_SEARCH_CHARS] = {};
        if (edit) FrameSendMsg(edit, CTL_EDIT_MSG_GET_TEXT, GM_HELP_SEARCH_CHARS, text);
        // Ends the text whatever the edit wrote, so at most 255 characters reach the URL builder.
        text[GM_HELP_SEARCH_CHARS - 1] = 0;
        // Zeroed, so if neither call below writes an address the first character is still 0 and
        // the test before openUrl catches it.
        char url[GM_HELP_SEARCH_CHARS] = {};
        if (text[0])
            UrlBuildSearch(text, GM_HELP_SEARCH_CHARS, url);
        else
            UrlGet(GM_HELP_URL_EMPTY_SEARCH, GM_HELP_SEARCH_CHARS, url);
        // Why: the page's site may not be configured; the URL opener asserts an empty address.
        if (!url[0]) {
            LogMsg(LOG_ERROR, "GmHelpGuideProc: the search built no address; nothing opened");
            return;
        }
        GmHelpGuideCallsGet().openUrl(url);
    }
};

// The frame's param points to the slot that holds its handler object; a missing or empty slot
// gives null. The cast is unchecked, so T must be the class that the calling procedure binds.
template <class T> T* GmHelpBound(const FrameMsgHdr* hdr) {
    return hdr->param && *hdr->param ? (T*)*hdr->param : nullptr;
}

} // namespace

int32_t GmHelpEntryGroupProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    // Measuring is taken out before the shared handler: the base procedure runs first, then the
    // group overwrites its result. Without a bound object the base's size stands.
    if (hdr->msgId == FRAME_MSG_MEASURE) {
        const int32_t answer = FrameCallBaseProc(hdr, msg, result);
        if (GmHelpEntryGroup* group = GmHelpBound<GmHelpEntryGroup>(hdr))
            group->Measure(*(const FrameMsgMeasure*)msg);
        return answer;
    }
    return UiCtlInstance<GmHelpEntryGroup>::Proc(hdr, msg, result);
}

int32_t GmHelpGuidePageProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    if (hdr->msgId == FRAME_MSG_MEASURE) {
        const int32_t answer = FrameCallBaseProc(hdr, msg, result);
        const FrameMsgMeasure& measure = *(const FrameMsgMeasure*)msg;
        // Height 0 and place false make Stack add up the children without moving them; the page
        // keeps the width it was offered.
        if (GmHelpGuidePage* page = GmHelpBound<GmHelpGuidePage>(hdr))
            *measure.result = {measure.width, page->Stack(measure.width, 0, false)};
        return answer;
    }
    return UiCtlInstance<GmHelpGuidePage>::Proc(hdr, msg, result);
}

int32_t GmHelpGuideProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return UiCtlInstance<GmHelpGuideDialog>::Proc(hdr, msg, result);
}

// Gives 0 until the group class has registered for the first time, since only ClassCreate sets the
// bits to all open.
uint32_t GmHelpGuideOpenBits() {
    return s_helpOpenBits;
}
