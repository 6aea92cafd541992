// PtMinionRoster.cpp: the minion roster and the "PartyMinions" window.
#include "Vq/Ui/Game/Party/PtMinionRoster.h"

#include "Base/Rtl/Log.h"
#include "Engine/Controls/CtlFrameList.h"
#include "Engine/Controls/CtlView.h"
#include "Engine/Text/Text.h"
#include "Vq/Ui/Controls/UiCtlLink.h"
#include "Vq/Ui/Controls/UiCtlSkin.h"
#include "Vq/Ui/Game/Party/PtLocal.h"
#include "Vq/Ui/Game/Party/PtMember.h"
#include "Vq/Ui/Game/Party/PtUtil.h"
#include "Vq/Ui/UiCtlHandler.h"
#include "Vq/UiMsg/UiMsg.h"

#include <algorithm>
#include <cmath>

namespace {

// Shows a party's listed creatures in two headed groups and keeps the window around them at a
// fitting size. The roster fills its lists once from the party module and then follows the added
// and removed messages, using the agent id as the item code. Each change of content sets a flag
// and invalidates the roster's size. When the view reports a new page size, the window reads that
// flag, which also clears it, and resizes only if it was set. Selections made in the items are
// remembered by the roster and passed on to its parent.
constexpr uint32_t PT_VIEW_STYLE = 0x20380;
constexpr uint32_t PT_TEXT_FIRST_GROUP = 88052, PT_TEXT_SECOND_GROUP = 94075;
// PT_HOST_INSET covers both sides together: the host is 8 narrower than the roster and starts 4
// from the left.
constexpr float PT_HOST_INSET = 8, PT_HOST_GAP = 2, PT_LIST_OFFSET = 5;
constexpr float PT_MINIONS_HEIGHT = 50, PT_MINIONS_EXTRA = 100;

// Hidden or missing children measure as {0, 0}. OnLayout and OnMeasure both rely on this, so a
// closed or empty group takes no space in either.
MathVec2 PtMeasureShown(uint32_t frameId, float width) {
    MathVec2 size = {0, 0};
    if (frameId && FrameIsShown(frameId)) FrameMeasure(&size, frameId, {width, 0});
    return size;
}

// An agent is in at most one of the two lists: Add refuses one that is listed already, and Remove
// stops at the first list that has it.
class PtMinionRoster : public UiCtlHandler {
public:
    void OnCreate(uintptr_t record) override {
        m_party = (uint32_t)*(const uintptr_t*)record;
        // An empty-style roster creates no lists and does not subscribe, so it stays without
        // entries.
        if (FrameTestStyles(frameId, PT_MINION_STYLE_EMPTY)) return;
        CreateGroup(PT_MINION_CHILD_FIRST_LIST, PT_MINION_CHILD_FIRST_HEADING, PT_TEXT_FIRST_GROUP);
        CreateGroup(PT_MINION_CHILD_SECOND_LIST, PT_MINION_CHILD_SECOND_HEADING, PT_TEXT_SECOND_GROUP);
        const PtCalls& calls = PtCallsGet();
        for (unsigned i = 0, n = calls.minionCount(m_party); i < n; ++i) {
            const uint32_t* agent = calls.minion(m_party, i);
            // A gap in the party data costs one row and a log line; the agents after it are still
            // added.
            if (!agent) {
                LogMsg(LOG_ERROR, "PtMinionRosterProc: team agent %u of party %u is missing; skipped", i, m_party);
                continue;
            }
            Add(agent);
        }
        FrameSubscribeMsg(frameId, UI_MSG_PARTY_MINION_ADDED);
        FrameSubscribeMsg(frameId, UI_MSG_PARTY_MINION_REMOVED);
    }
    void OnEnable(uintptr_t record) override {
        const unsigned enable = record ? 1 : 0;
        for (uint32_t code = 0; code <= PT_MINION_CHILD_SECOND_LIST; ++code) {
            const uint32_t list = FrameGetChild(frameId, code);
            uint32_t item = 0, itemCode = 0;
            if (!list) continue;
            // itemCode is both the position to continue from and the output for the next item. The
            // walk ends when the list returns item 0, so an empty list skips the body.
            for (CtlFrameListGetRelatedItem(list, CTL_FRAMELIST_REL_FIRST, 0, &item, &itemCode); item;
                 CtlFrameListGetRelatedItem(list, CTL_FRAMELIST_REL_NEXT, itemCode, &item, &itemCode)) {
                FrameEnable(item, enable);
                // Items need both steps, the enabled state and the mouse mask. Add repeats the
                // pair for items that arrive while the roster is disabled.
                FrameSetMouseMask(item, enable ? PT_MOUSE_MASK_ENABLED : 0, enable ? 0 : 0xFFFFFFFF);
            }
        }
        if (const uint32_t host = FrameGetChild(frameId, PT_MINION_CHILD_HOST)) {
            FrameEnable(host, enable);
            FrameSetMouseMask(host, enable ? PT_MOUSE_MASK_ENABLED : 0, enable ? 0 : 0xFFFFFFFF);
        }
    }
    void OnNotify(uintptr_t record) override {
        const FrameNotifyRecord& notify = *(const FrameNotifyRecord*)record;
        if ((notify.childCode == PT_MINION_CHILD_FIRST_HEADING || notify.childCode == PT_MINION_CHILD_SECOND_HEADING) &&
            notify.notifyId == 7) {
            const uint32_t list = FrameGetChild(frameId, notify.childCode == PT_MINION_CHILD_FIRST_HEADING ? PT_MINION_CHILD_FIRST_LIST
                                                                                                  : PT_MINION_CHILD_SECOND_LIST);
            // The heading's notification carries the open state in wparam. Folding a group hides
            // its list but leaves the items in it, and the roster's height changes, hence the call
            // to Changed.
            if (list) FrameShow(list, notify.wparam ? 1 : 0);
            Changed();
            return;
        }
        // The item's notification arrives wrapped: the list's wparam points to the item's own
        // record, whose wparam points to the selection. Each level is checked before it is
        // followed.
        if (notify.notifyId != CTL_FRAMELIST_NOTIFY_ITEM || !notify.wparam) return;
        const FrameNotifyRecord& item = *(const FrameNotifyRecord*)notify.wparam;
        if (item.notifyId != PT_ENTRY_NOTIFY_SELECT || !item.wparam) return;
        const PartySelection& chosen = *(const PartySelection*)item.wparam;
        // A valid selection replaces the current one. An invalid one clears it only if it names
        // the same member: with B selected, a late deselection of A changes nothing and is not
        // passed on. The selection is copied because the sender's record need not outlive the
        // notification.
        if (chosen.valid)
            m_selection = chosen;
        else if (chosen.memberType == m_selection.memberType && chosen.id == m_selection.id)
            m_selection = {};
        else
            return;
        FrameNotify(frameId, PT_ENTRY_NOTIFY_SELECT, (uintptr_t)&m_selection, 0);
    }
    void OnLayout(uintptr_t record) override {
        const FrameMsgLayout& layout = *(const FrameMsgLayout*)record;
        // y grows upward, so the stack starts at the full height and works down. In a roster 100
        // high, a host of 20 goes to y = 80; after the gap of 2 the next child, 12 high, goes to y
        // = 66.
        float top = layout.height;
        if (const uint32_t host = FrameGetChild(frameId, PT_MINION_CHILD_HOST); host && FrameIsShown(host)) {
            const float h = PtMeasureShown(host, layout.width - PT_HOST_INSET).y;
            FrameSetRect(host, {PT_HOST_INSET / 2, top - h}, {std::max(0.0f, layout.width - PT_HOST_INSET), h});
            top -= h + PT_HOST_GAP;
        }
        for (uint32_t code : s_order) {
            const uint32_t child = FrameGetChild(frameId, code);
            if (!child || !FrameIsShown(child)) continue;
            const float h = PtMeasureShown(child, layout.width).y;
            FrameSetRect(child, {0, top - h}, {layout.width, h});
            top -= h;
        }
    }
    void OnMeasure(uintptr_t record) override {
        const FrameMsgMeasure& measure = *(const FrameMsgMeasure*)record;
        if (!measure.result) return;
        // Adds up heights and takes the largest width, with the same inset and gap as OnLayout;
        // the two must be changed together. A host of 100 x 20, a heading of 80 x 12 and a list of
        // 120 x 40 give a height of 20 + 2 + 12 + 40 = 74 and a width of max(108, 80, 120) = 120.
        float height = 0, width = 0;
        if (const uint32_t host = FrameGetChild(frameId, PT_MINION_CHILD_HOST); host && FrameIsShown(host)) {
            const MathVec2 size = PtMeasureShown(host, measure.width - PT_HOST_INSET);
            height += size.y + PT_HOST_GAP, width = std::max(width, size.x + PT_HOST_INSET);
        }
        for (uint32_t code : s_order) {
            const MathVec2 size = PtMeasureShown(FrameGetChild(frameId, code), measure.width);
            height += size.y, width = std::max(width, size.x);
        }
        *measure.result = {width, height};
    }
    bool AnswerMsg(const FrameMsgHdr* hdr, uintptr_t msg, void* result, int32_t* answer) {
        *answer = 0;
        switch (hdr->msgId) {
        case PT_MINION_MSG_GET_SELECTION:
            if (result) *(PartySelection*)result = m_selection;
            return true;
        case PT_MINION_MSG_GET_CHANGED:
            if (result) *(uint32_t*)result = m_changed ? 1 : 0;
            // Reading clears the flag, even when no result pointer is given, so one reader takes
            // each change. A second reader would miss it.
            m_changed = false;
            return true;
        case UI_MSG_PARTY_MINION_ADDED: {
            const PartyUiEntry* record = (const PartyUiEntry*)msg;
            // The message is broadcast for any party, so the party index is compared before the
            // agent is added.
            if (record && record->party == m_party && record->entry) Add((const uint32_t*)record->entry);
            return true;
        }
        case UI_MSG_PARTY_MINION_REMOVED: {
            const PartyUiWords2* record = (const PartyUiWords2*)msg;
            if (record && record->a == m_party) Remove(record->b);
            return true;
        }
        default: return false;
        }
    }

private:
    // Order from top to bottom, used for both placing and measuring. Codes without a child are
    // skipped.
    static constexpr uint32_t s_order[] = {0, PT_MINION_CHILD_FIRST_HEADING, PT_MINION_CHILD_FIRST_LIST,
                                           PT_MINION_CHILD_SECOND_HEADING, PT_MINION_CHILD_SECOND_LIST};

    void CreateGroup(uint32_t listCode, uint32_t headingCode, uint32_t text) {
        FrameCreate(frameId, PT_LIST_STYLE, listCode, CtlFrameListProc, 0, nullptr);
        // The heading starts hidden because its list is still empty; ShowHeading reveals it with
        // the first entry. It is set to open so that those entries are visible.
        const uint32_t heading = FrameCreate(frameId, PT_HEADING_STYLE | FRAME_STYLE_HIDDEN, headingCode, UiCtlGroupHeaderProc,
                                             (uintptr_t)TextGet(text), nullptr);
        if (heading) FrameSendMsg(heading, UI_CTL_GROUP_HEADER_MSG_SET_OPEN, 1, nullptr);
    }
    // The group list a creature goes to; 0 when it is not listed.
    uint32_t GroupOf(uint32_t agent) const {
        const uint32_t flags = PtCallsGet().monsterFlags(agent);
        if (!(flags & (PT_MONSTER_FLAG_FIRST | PT_MONSTER_FLAG_SECOND))) return 0;
        if (FrameTestStyles(frameId, PT_MINION_STYLE_COMPACT) && !(flags & PT_MONSTER_FLAG_COMPACT)) return 0;
        // A creature with both group flags goes to the second list. In a compact roster it must
        // also carry the compact flag, or it was turned away above.
        return flags & PT_MONSTER_FLAG_SECOND ? PT_MINION_CHILD_SECOND_LIST : PT_MINION_CHILD_FIRST_LIST;
    }
    // Used for the first fill and for later messages alike. A creature that belongs to no group is
    // left out without a log line, as that is a normal case.
    void Add(const uint32_t* agent) {
        const uint32_t code = GroupOf(*agent);
        const uint32_t list = code ? FrameGetChild(frameId, code) : 0;
        if (!list) return;
        // Why logged instead of asserted: the roster mirrors server data.
        if (FrameGetChild(FrameGetChild(frameId, PT_MINION_CHILD_FIRST_LIST), *agent) ||
            FrameGetChild(FrameGetChild(frameId, PT_MINION_CHILD_SECOND_LIST), *agent)) {
            LogMsg(LOG_ERROR, "PtMinionRosterProc: agent %u of party %u is listed already; dropped", *agent, m_party);
            return;
        }
        // This record is a local. The entry's OnCreate copies the agent id out of it and keeps no
        // pointer.
        const PartyUiEntry record = {m_party, agent};
        // The low 16 bits of the roster's style are handed to the item. The agent id becomes the
        // item code, which the duplicate check above and Remove both depend on.
        const uint32_t item = CtlFrameListAddItem(list, FrameTestStyles(frameId, 0xFFFF), *agent, PtTeamAgentProc, (uintptr_t)&record);
        // OnEnable reaches only the items present at that moment, so one added to a disabled
        // roster has to be switched off here.
        if (item && !FrameIsEnabled(frameId)) {
            FrameEnable(item, 0);
            FrameSetMouseMask(item, 0, 0xFFFFFFFF);
        }
        // Must come after the item is added, because ShowHeading decides by whether the list is
        // empty.
        ShowHeading(code);
        Changed();
    }
    void Remove(uint32_t agent) {
        // Looks in both lists instead of asking GroupOf, so an agent is found where it was put
        // even if its flags have changed since. An agent that is not listed changes nothing.
        for (uint32_t code : {PT_MINION_CHILD_FIRST_LIST, PT_MINION_CHILD_SECOND_LIST}) {
            const uint32_t list = FrameGetChild(frameId, code);
            if (!list || !CtlFrameListGetItemFrameId(list, agent)) continue;
            CtlFrameListRemoveItem(list, agent);
            ShowHeading(code);
            Changed();
            return;
        }
    }
    // A heading shows while its list has an entry.
    void ShowHeading(uint32_t listCode) {
        const uint32_t list = FrameGetChild(frameId, listCode);
        const uint32_t heading = FrameGetChild(frameId, listCode == PT_MINION_CHILD_FIRST_LIST ? PT_MINION_CHILD_FIRST_HEADING
                                                                                        : PT_MINION_CHILD_SECOND_HEADING);
        if (list && heading) FrameShow(heading, CtlFrameListIsEmpty(list) ? 0 : 1);
    }
    void Changed() {
        // Set before the invalidations, so that a size notification they lead to finds the flag
        // already set.
        m_changed = true;
        FrameInvalidateLayout(frameId);
        FrameInvalidateSize(frameId);
    }

    uint32_t m_party = 0;
    bool m_changed = false;
    PartySelection m_selection = {};
};

// ---- The window

class PtPartyMinions : public UiCtlHandler {
public:
    void OnCreate(uintptr_t) override {
        const CtlViewPageDesc page = {0, PtMinionRosterProc, 0};
        FrameCreate(frameId, PT_VIEW_STYLE, PT_MINIONS_CHILD_VIEW, UiCtlViewSkinProc, (uintptr_t)&page, nullptr);
        // The window subscribes for itself as well as the roster: the roster updates its rows, the
        // window its own size.
        PtUtilSubscribePartyMessages(frameId);
        FrameSubscribeMsg(frameId, UI_MSG_PARTY_MINION_ADDED);
        FrameSubscribeMsg(frameId, UI_MSG_PARTY_MINION_REMOVED);
        Resize();
    }
    void OnCloseQuery(uint32_t* refuse) override {
        // The game view decides whether the window closes.
        const int32_t answer = FrameNotify(frameId, 7, refuse ? *refuse : 0, 0);
        // The parent's answer replaces the value that came in; with no refuse pointer the parent
        // is still asked, with 0.
        if (refuse) *refuse = (uint32_t)answer;
    }
    void OnNotify(uintptr_t record) override {
        const FrameNotifyRecord& notify = *(const FrameNotifyRecord*)record;
        if (notify.childCode != PT_MINIONS_CHILD_VIEW || notify.notifyId != CTL_VIEW_NOTIFY_PAGE_SIZE) return;
        uint32_t changed = 0;
        if (const uint32_t page = CtlViewGetPage(notify.childId)) FrameSendMsg(page, PT_MINION_MSG_GET_CHANGED, 0, &changed);
        // The flag was cleared by the question, so a further size notification caused by Resize
        // itself finds 0 and stops there instead of resizing again.
        if (changed) Resize();
    }
    void OnMeasure(uintptr_t record) override {
        const FrameMsgMeasure& measure = *(const FrameMsgMeasure*)record;
        if (!measure.result) return;
        // Takes the size of the first child found and stops. With no child the result is left
        // untouched.
        for (uint32_t code = 0; code <= 2; ++code)
            if (const uint32_t child = FrameGetChild(frameId, code)) {
                FrameMeasure(measure.result, child, {measure.width, measure.height});
                return;
            }
    }
    bool AnswerMsg(const FrameMsgHdr* hdr, uintptr_t, void*, int32_t* answer) {
        if (!PtUtilIsPartyMessage(hdr->msgId) && hdr->msgId != UI_MSG_PARTY_MINION_ADDED &&
            hdr->msgId != UI_MSG_PARTY_MINION_REMOVED)
            return false;
        *answer = 0;
        // Any party message may change the content's height, so the window measures again without
        // looking at what the message says.
        Resize();
        return true;
    }

private:
    // The window takes the roster's height, at least 200 wide.
    void Resize() {
        float h = PT_MINIONS_HEIGHT;
        MathVec2 size;
        FrameGetGeometry(frameId, nullptr, &size, nullptr, nullptr);
        if (const uint32_t page = Page()) {
            MathVec2 content = {0, 0};
            // Measured at the width the page will really get: a window 150 wide is measured at the
            // minimum of 200, as the content's height can depend on its width.
            FrameMeasure(&content, page, {std::max(size.x, PT_MINIONS_MIN_WIDTH), 0});
            h = std::max(h, content.y);
        }
        // The minimum size takes whole numbers, so the height is rounded to the nearest: 180.4
        // becomes 180. Content lower than 50 still gives 50.
        FrameSetMinSize(frameId, {(int32_t)PT_MINIONS_MIN_WIDTH, (int32_t)std::lround(h)});
        // A window without a width yet gets only its minimum size; the rest would measure at width
        // 0.
        if (size.x <= 0) return;
        MathVec2 measured = {0, 0};
        FrameMeasure(&measured, frameId, {size.x, 0});
        // Neither side may fall below the minimum just set, whatever the window's own measurement
        // returned.
        FrameSetSize(frameId, {std::max(measured.x, PT_MINIONS_MIN_WIDTH), std::max(measured.y, h)});
    }
    uint32_t Page() const {
        const uint32_t view = FrameGetChild(frameId, PT_MINIONS_CHILD_VIEW);
        // 0 while the view does not exist; Resize then falls back to the default height.
        return view ? CtlViewGetPage(view) : 0;
    }
};

} // namespace

int32_t PtMinionRosterProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return UiCtlInstance<PtMinionRoster>::Proc(hdr, msg, result);
}

int32_t PtPartyMinionsProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return UiCtlInstance<PtPartyMinions>::Proc(hdr, msg, result);
}
