// PtRoster.cpp: the party roster: member lists kept in the party module's order by its UI messages, the
// counts by member type, the selection and the layout of the lists.
#include "Vq/Ui/Game/Party/PtRoster.h"

#include "Base/Rtl/Log.h"
#include "Engine/Controls/CtlFrameList.h"
#include "Engine/Controls/CtlTextMl.h"
#include "Engine/Text/Text.h"
#include "Vq/Ui/Controls/UiCtlLink.h"
#include "Vq/Ui/Game/Party/PtEntry.h"
#include "Vq/Ui/Game/Party/PtLocal.h"
#include "Vq/Ui/Game/Party/PtMember.h"
#include "Vq/Ui/Game/Party/PtMinionRoster.h"
#include "Vq/Ui/Game/Party/PtUtil.h"
#include "Vq/Ui/UiCtlHandler.h"
#include "Vq/UiMsg/UiMsg.h"

#include <algorithm>

namespace {

// Keeps one party's roster on screen or, with ROSTER_STYLE_INCOMING_INVITES_ONLY, just a list of
// received invitations. OnCreate makes a frame list per kind of member, fills the lists from the
// party module and subscribes; later messages reach UiMessage, which adds and removes entries.
// AddCounted and Uncount keep m_count and m_totalCount in step with the players, henchmen and
// invitations, while pets and other team agents are listed uncounted. A choice comes up from an
// entry through OnNotify and Select into m_selection, and Highlight sends the mark back down.
// Changes of height end in Relayout.
constexpr uint32_t PT_TITLE_STYLE = 0x2300, PT_MINIONS_STYLE = 0x300;
constexpr uint32_t PT_TEXT_PETS = 51862, PT_TEXT_AGENTS = 56559;
// Two bits; either one keeps a team agent that is no pet out of the list, see AddTeamAgent.
constexpr uint32_t PT_MONSTER_FLAGS_HIDDEN = 0x4100;
// PT_TITLE_INSET covers both sides of the title together, half of it on the left.
constexpr float PT_TITLE_INSET = 8, PT_TITLE_GAP = 2, PT_MINIONS_GAP = 2, PT_TITLE_DIM = 0.7f;
constexpr unsigned PT_ROSTER_MSG_GET_COUNTS = 120;
// The children in their order from the top, after the title.
constexpr uint32_t s_pt_layoutOrder[] = {PT_ROSTER_CHILD_PLAYERS,        PT_ROSTER_CHILD_HENCHMEN, PT_ROSTER_CHILD_INVITES_IN,
                                      PT_ROSTER_CHILD_PETS_HEADING,   PT_ROSTER_CHILD_PETS,     PT_ROSTER_CHILD_AGENTS_HEADING,
                                      PT_ROSTER_CHILD_AGENTS,         PT_ROSTER_CHILD_INVITES_OUT};

// Gives {0, 0} for a child that is missing or hidden, so OnMeasure can sum over lists that were
// never created.
MathVec2 PtShownSize(uint32_t frameId, float width) {
    MathVec2 size = {0, 0};
    if (frameId && FrameIsShown(frameId)) FrameMeasure(&size, frameId, {width, 0});
    return size;
}

// State of one roster frame. An entry's code in its list is the member's id (player, agent or
// party of an invitation), so an id finds its entry directly and 0 cannot name one.
class PtRoster : public UiCtlHandler {
public:
    // record points at the creation parameter, which is the party id itself. The lists must exist
    // before anything is added: the add methods return quietly when their list is missing, and
    // that is also how a kind of member is left out.
    void OnCreate(uintptr_t record) override {
        const PtCalls& calls = PtCallsGet();
        m_party = (uint32_t)*(const uintptr_t*)record;
        const bool incoming = IncomingOnly();
        if (!incoming) {
            CreateList(PT_ROSTER_CHILD_PLAYERS);
            CreateList(PT_ROSTER_CHILD_HENCHMEN);
            CreateList(PT_ROSTER_CHILD_PETS);
            CreateHeading(PT_ROSTER_CHILD_PETS_HEADING, PT_TEXT_PETS);
            CreateList(PT_ROSTER_CHILD_AGENTS);
            CreateHeading(PT_ROSTER_CHILD_AGENTS_HEADING, PT_TEXT_AGENTS);
        }
        if (FrameTestStyles(frameId, ROSTER_STYLE_TITLE)) {
            const uint32_t title = FrameCreate(frameId, PT_TITLE_STYLE, PT_ROSTER_CHILD_TITLE, CtlTextMlProc, 0, nullptr);
            if (title) {
                CtlTextMlSetText(title, PtUtilGetPartyName(m_party));
                if (FrameTestStyles(frameId, ROSTER_STYLE_TITLE_DIM)) FrameSetOpacity(title, PT_TITLE_DIM);
            }
        }
        // Invitations are listed in outposts only, the received ones in the incoming-only roster
        // and the sent ones in any other, so a roster has at most one of the two lists.
        if (calls.mapKind() == PT_MAP_OUTPOST) {
            CreateList(incoming ? PT_ROSTER_CHILD_INVITES_IN : PT_ROSTER_CHILD_INVITES_OUT);
            TArray<uint32_t> parties;
            (incoming ? calls.invitesReceived : calls.invitesSent)(&parties);
            for (unsigned i = 0; i < parties.Count(); ++i) AddInvite(incoming, parties[i]);
            if (incoming && !m_selection.valid) SelectNextInvite();
            FrameSubscribeMsg(frameId, incoming ? UI_MSG_PARTY_INVITE_RECEIVED : UI_MSG_PARTY_INVITE_SENT);
            FrameSubscribeMsg(frameId, UI_MSG_PARTY_INVITE_ENDED);
        }
        // The incoming-only roster is complete here: it has no member lists and does not subscribe
        // to membership messages.
        if (incoming) return;
        for (unsigned i = 0, n = calls.playerCount(m_party); i < n; ++i) {
            // Built like the record of the added message, so the first filling and later arrivals
            // share AddPlayer and AddHenchman.
            const PartyUiEntry entry = {m_party, calls.player(m_party, i)};
            if (entry.entry) AddPlayer(entry);
        }
        for (unsigned i = 0, n = calls.npcCount(m_party); i < n; ++i) {
            const PartyUiEntry entry = {m_party, calls.npc(m_party, i)};
            if (entry.entry) AddHenchman(entry);
        }
        // AddTeamAgent decides by pet state and monster flags whether and where the agent is
        // listed.
        for (unsigned i = 0, n = calls.minionCount(m_party); i < n; ++i)
            if (const uint32_t* agent = calls.minion(m_party, i)) AddTeamAgent(*agent);
        for (unsigned id : {UI_MSG_PARTY_NPC_ADDED, UI_MSG_PARTY_NPC_REMOVED, UI_MSG_PARTY_NPCS_CLEARED, UI_MSG_PARTY_PLAYER_ADDED,
                            UI_MSG_PARTY_PLAYER_REMOVED, UI_MSG_PARTY_MINION_ADDED, UI_MSG_PARTY_MINION_REMOVED})
            FrameSubscribeMsg(frameId, id);
    }
    // Passes the state on to the items and the title. An entry added while the roster is disabled
    // misses this loop, so the add methods switch it off themselves.
    void OnEnable(uintptr_t record) override {
        const unsigned enable = record ? 1 : 0;
        FrameSetMouseMask(frameId, enable ? PT_MOUSE_MASK_ENABLED : 0, enable ? 0 : 0xFFFFFFFF);
        for (uint32_t code = PT_ROSTER_CHILD_PLAYERS; code <= PT_ROSTER_CHILD_INVITES_OUT; ++code) {
            const uint32_t list = FrameGetChild(frameId, code);
            uint32_t item = 0, itemCode = 0;
            if (!list) continue;
            // The walk goes from code to code: itemCode names the item whose successor is asked
            // for next, and item 0 ends it.
            for (CtlFrameListGetRelatedItem(list, CTL_FRAMELIST_REL_FIRST, 0, &item, &itemCode); item;
                 CtlFrameListGetRelatedItem(list, CTL_FRAMELIST_REL_NEXT, itemCode, &item, &itemCode))
                EnableFrame(item, enable);
        }
        if (const uint32_t title = FrameGetChild(frameId, PT_ROSTER_CHILD_TITLE)) EnableFrame(title, enable);
    }
    // Serves the group headings, the minion panel and the lists. A list wraps what its item
    // reported: notify.wparam points at the item's own record, and that record's wparam carries
    // the payload, for a choice a PartySelection.
    void OnNotify(uintptr_t record) override {
        const FrameNotifyRecord& notify = *(const FrameNotifyRecord*)record;
        switch (notify.childCode) {
        case PT_ROSTER_CHILD_PETS_HEADING:
        case PT_ROSTER_CHILD_AGENTS_HEADING:
            if (notify.notifyId == 7)
                if (const uint32_t list = FrameGetChild(frameId, notify.childCode == PT_ROSTER_CHILD_PETS_HEADING ? PT_ROSTER_CHILD_PETS
                                                                                                              : PT_ROSTER_CHILD_AGENTS)) {
                    // A closed heading hides its list, which then takes no height in layout and
                    // measuring.
                    FrameShow(list, notify.wparam ? 1 : 0);
                    Relayout();
                }
            return;
        case PT_ROSTER_CHILD_MINIONS:
            // The minion panel's notifications go up unchanged.
            if (notify.notifyId == 7 || notify.notifyId == 8) FrameNotify(frameId, notify.notifyId, notify.wparam, notify.lparam);
            return;
        default: break;
        }
        if (notify.childCode > PT_ROSTER_CHILD_INVITES_OUT || notify.notifyId != CTL_FRAMELIST_NOTIFY_ITEM || !notify.wparam) return;
        const FrameNotifyRecord& item = *(const FrameNotifyRecord*)notify.wparam;
        if (item.notifyId == PT_ENTRY_NOTIFY_SELECT && item.wparam) {
            Select(*(const PartySelection*)item.wparam);
        } else if (item.notifyId == PT_ENTRY_NOTIFY_MOVE && notify.childCode == PT_ROSTER_CHILD_AGENTS) {
            // A creature became a pet: it moves to the pet list.
            const uint32_t agent = (uint32_t)item.wparam;
            // The agent is taken out and added again, so that AddTeamAgent asks isPet anew and
            // picks the list. Once it is among the pets, a repeated notification changes nothing.
            if (!InList(PT_ROSTER_CHILD_PETS, agent) && InList(PT_ROSTER_CHILD_AGENTS, agent)) {
                RemoveTeamAgent(agent);
                AddTeamAgent(agent);
            }
        }
    }
    // y grows upwards, so the children are stacked down from layout.height. At width 200 and
    // height 100 a title 12 high goes to {4, 88} with width 192, top becomes 86, and a player list
    // 30 high follows at {0, 56}.
    void OnLayout(uintptr_t record) override {
        const FrameMsgLayout& layout = *(const FrameMsgLayout*)record;
        float top = layout.height;
        if (const uint32_t title = FrameGetChild(frameId, PT_ROSTER_CHILD_TITLE); title && FrameIsShown(title)) {
            const float h = PtShownSize(title, layout.width - PT_TITLE_INSET).y;
            FrameSetRect(title, {PT_TITLE_INSET / 2, top - h}, {std::max(0.0f, layout.width - PT_TITLE_INSET), h});
            top -= h + PT_TITLE_GAP;
        }
        for (uint32_t code : s_pt_layoutOrder) {
            const uint32_t child = FrameGetChild(frameId, code);
            if (!child || !FrameIsShown(child)) continue;
            const float h = PtShownSize(child, layout.width).y;
            FrameSetRect(child, {0, top - h}, {layout.width, h});
            top -= h;
        }
        // Kept out of s_pt_layoutOrder because it has a gap above it, which must not be taken when
        // the panel is missing.
        if (const uint32_t minions = FrameGetChild(frameId, PT_ROSTER_CHILD_MINIONS); minions && FrameIsShown(minions)) {
            top -= PT_MINIONS_GAP;
            const float h = PtShownSize(minions, layout.width).y;
            FrameSetRect(minions, {0, top - h}, {layout.width, h});
        }
    }
    // Has to add up the same children and gaps that OnLayout places: a title of 12, lists of 40
    // and a minion panel of 18 give 12 + 2 + 40 + 2 + 18 = 74.
    void OnMeasure(uintptr_t record) override {
        const FrameMsgMeasure& measure = *(const FrameMsgMeasure*)record;
        if (!measure.result) return;
        float height = 0;
        if (const uint32_t title = FrameGetChild(frameId, PT_ROSTER_CHILD_TITLE); title && FrameIsShown(title))
            height += PtShownSize(title, measure.width - PT_TITLE_INSET).y + PT_TITLE_GAP;
        for (uint32_t code : s_pt_layoutOrder) height += PtShownSize(FrameGetChild(frameId, code), measure.width).y;
        if (const uint32_t minions = FrameGetChild(frameId, PT_ROSTER_CHILD_MINIONS); minions && FrameIsShown(minions))
            height += PT_MINIONS_GAP + PtShownSize(minions, measure.width).y;
        *measure.result = {measure.width, height};
    }
    // Answers the queries here and leaves other ids to UiMessage. Only the counts query sets
    // answer to 1, which PtRosterGetCounts takes as the sign of a filled record.
    bool AnswerMsg(const FrameMsgHdr* hdr, uintptr_t msg, void* result, int32_t* answer) {
        *answer = 0;
        switch (hdr->msgId) {
        case PT_ROSTER_MSG_GET_PARTY:
            if (result) *(uint32_t*)result = m_party;
            return true;
        case PT_ROSTER_MSG_GET_SELECTION: GetSelection((PartySelection*)result); return true;
        case PT_ROSTER_MSG_GET_CHANGED: {
            // Reading clears the flag, so a change is reported once, to whoever asks first. The
            // minion panel keeps a flag of its own, which is ORed in.
            uint32_t changed = m_changed ? 1 : 0, minions = 0;
            if (const uint32_t panel = FrameGetChild(frameId, PT_ROSTER_CHILD_MINIONS))
                FrameSendMsg(panel, PT_MINION_MSG_GET_CHANGED, 0, &minions);
            if (result) *(uint32_t*)result = changed | minions;
            m_changed = false;
            return true;
        }
        case PT_ROSTER_MSG_SHOW_MINIONS: ShowMinions(msg != 0); return true;
        case PT_ROSTER_MSG_GET_COUNTS:
            if (result) {
                PtRosterCounts& counts = *(PtRosterCounts*)result;
                std::copy(std::begin(m_count), std::end(m_count), counts.count);
                counts.total = m_totalCount;
                *answer = 1;
            }
            return true;
        default: return UiMessage(hdr->msgId, msg);
        }
    }

private:
    bool IncomingOnly() const { return FrameTestStyles(frameId, ROSTER_STYLE_INCOMING_INVITES_ONLY) != 0; }
    void EnableFrame(uint32_t frame, unsigned enable) {
        FrameEnable(frame, enable);
        FrameSetMouseMask(frame, enable ? PT_MOUSE_MASK_ENABLED : 0, enable ? 0 : 0xFFFFFFFF);
    }
    void CreateList(uint32_t code) { FrameCreate(frameId, PT_LIST_STYLE, code, CtlFrameListProc, 0, nullptr); }
    // Created hidden because its list is still empty; ShowHeading brings it up with the first
    // entry. It starts open to match the list, which is hidden only when the heading reports a
    // close.
    void CreateHeading(uint32_t code, uint32_t text) {
        const uint32_t heading =
            FrameCreate(frameId, PT_HEADING_STYLE | FRAME_STYLE_HIDDEN, code, UiCtlGroupHeaderProc, (uintptr_t)TextGet(text), nullptr);
        if (heading) FrameSendMsg(heading, UI_CTL_GROUP_HEADER_MSG_SET_OPEN, 1, nullptr);
    }
    bool InList(uint32_t code, uint32_t item) const {
        const uint32_t list = FrameGetChild(frameId, code);
        return list && CtlFrameListGetItemFrameId(list, item);
    }
    // Belongs after every change that alters the height; besides asking for a new layout and size
    // it sets the flag that PT_ROSTER_MSG_GET_CHANGED reads.
    void Relayout() {
        m_changed = true;
        FrameInvalidateLayout(frameId);
        FrameInvalidateSize(frameId);
    }

    // ---- UI messages of the party module
    bool UiMessage(unsigned msgId, uintptr_t msg) {
        // In the invitation messages words[0] is the other party, so they are handled before the
        // filter that compares words[0] with m_party.
        const uint32_t* words = (const uint32_t*)msg;
        switch (msgId) {
        case UI_MSG_PARTY_INVITE_RECEIVED:
        case UI_MSG_PARTY_INVITE_SENT:
            if (words && words[0]) {
                const bool incoming = msgId == UI_MSG_PARTY_INVITE_RECEIVED;
                // A roster takes only the direction it keeps a list for.
                if (incoming == IncomingOnly()) AddInvite(incoming, words[0]);
            }
            return true;
        case UI_MSG_PARTY_INVITE_ENDED:
            if (words) InviteEnded(words[0], words[1]);
            return true;
        // Below, a membership message for another party is dropped but still reported as handled,
        // while an unknown id returns false.
        default: break;
        }
        // Membership messages concern one party: this roster's only.
        if (!words || words[0] != m_party || IncomingOnly()) return msgId == UI_MSG_PARTY_NPC_ADDED || msgId == UI_MSG_PARTY_NPC_REMOVED ||
                                                                    msgId == UI_MSG_PARTY_NPCS_CLEARED || msgId == UI_MSG_PARTY_PLAYER_ADDED ||
                                                                    msgId == UI_MSG_PARTY_PLAYER_REMOVED || msgId == UI_MSG_PARTY_MINION_ADDED ||
                                                                    msgId == UI_MSG_PARTY_MINION_REMOVED;
        // The added messages carry a PartyUiEntry that points at the member's record, the removals
        // plain words with the id in words[1]. Both begin with the party, so the filter can read
        // words[0] in either case.
        const PartyUiEntry* entry = (const PartyUiEntry*)msg;
        switch (msgId) {
        case UI_MSG_PARTY_NPC_ADDED:
            if (entry->entry) AddHenchman(*entry);
            return true;
        case UI_MSG_PARTY_NPC_REMOVED:
            // The selection is touched only after a real removal; an id that was not listed leaves
            // it alone.
            if (RemoveCounted(PT_ROSTER_CHILD_HENCHMEN, PT_MEMBER_HENCHMAN, words[1])) ClearIf(PT_MEMBER_HENCHMAN, words[1]);
            return true;
        case UI_MSG_PARTY_NPCS_CLEARED: ClearHenchmen(); return true;
        case UI_MSG_PARTY_PLAYER_ADDED:
            if (entry->entry) AddPlayer(*entry);
            return true;
        case UI_MSG_PARTY_PLAYER_REMOVED:
            if (RemoveCounted(PT_ROSTER_CHILD_PLAYERS, PT_MEMBER_PLAYER, words[1])) ClearIf(PT_MEMBER_PLAYER, words[1]);
            return true;
        case UI_MSG_PARTY_MINION_ADDED:
            if (entry->entry) AddTeamAgent(*(const uint32_t*)entry->entry);
            return true;
        case UI_MSG_PARTY_MINION_REMOVED: RemoveTeamAgent(words[1]); return true;
        default: return false;
        }
    }

    // ---- Entries
    void AddPlayer(const PartyUiEntry& entry) {
        // The entry gets a pointer to the caller's record, to be used only while the item is
        // created; PtPlayer copies its ids out in OnCreate. The roster's low 16 style bits become
        // the item's style.
        AddCounted(PT_ROSTER_CHILD_PLAYERS, PT_MEMBER_PLAYER, ((const PartyPlayer*)entry.entry)->playerId, PtPlayerProc,
                   FrameTestStyles(frameId, 0xFFFF), (uintptr_t)&entry);
    }
    void AddHenchman(const PartyUiEntry& entry) {
        AddCounted(PT_ROSTER_CHILD_HENCHMEN, PT_MEMBER_HENCHMAN, ((const PartyNpcMember*)entry.entry)->agentId, PtHenchmanProc,
                   FrameTestStyles(frameId, 0xFFFF), (uintptr_t)&entry);
    }
    void AddInvite(bool incoming, uint32_t party) {
        // The party id serves as list code and as creation parameter, so no record is passed.
        // Since the test is for a count of 1, an invitation that arrives after the list ran empty
        // is selected as well.
        const bool added = AddCounted(incoming ? PT_ROSTER_CHILD_INVITES_IN : PT_ROSTER_CHILD_INVITES_OUT,
                                      incoming ? PT_MEMBER_INVITE_IN : PT_MEMBER_INVITE_OUT, party, PtPartyEntryProc,
                                      incoming ? PT_PARTY_ENTRY_STYLE_INCOMING : 0, party);
        // The first received invitation is selected.
        if (added && incoming && m_count[PT_MEMBER_INVITE_IN] == 1 && !m_selection.valid) SelectNextInvite();
    }
    // Adds an entry at the end of its list and counts it; false (logged) for one listed already.
    bool AddCounted(uint32_t listCode, uint32_t type, uint32_t code, FrameProc proc, uint32_t style, uintptr_t param) {
        const uint32_t list = FrameGetChild(frameId, listCode);
        if (!list) return false;
        // Why logged instead of asserted: the roster mirrors server data, which may repeat a member.
        if (!code || CtlFrameListGetItemFrameId(list, code)) {
            LogMsg(LOG_ERROR, "PtRosterProc: member %u of type %u is listed already in party %u (or has no id); dropped", code, type,
                   m_party);
            return false;
        }
        const uint32_t item = CtlFrameListAddItem(list, style, code, proc, param);
        // The counts change only once the item exists, so a failed creation leaves list and counts
        // in step.
        if (!item) return false;
        if (!FrameIsEnabled(frameId)) EnableFrame(item, 0);
        ++m_count[type];
        // Sent only on the step from 0 to 1; Uncount sends the counterpart on the way back to 0.
        // Changes in between are not notified.
        if (m_totalCount++ == 0) FrameNotify(frameId, PT_ROSTER_NOTIFY_COUNT, 1, 0);
        Relayout();
        return true;
    }
    // Removes code's entry and uncounts it; false (logged) when it is not listed.
    bool RemoveCounted(uint32_t listCode, uint32_t type, uint32_t code) {
        const uint32_t list = FrameGetChild(frameId, listCode);
        // An id that is not listed must not reach Uncount, or the count would fall below the
        // number of entries shown.
        if (!list || !CtlFrameListGetItemFrameId(list, code)) {
            LogMsg(LOG_ERROR, "PtRosterProc: member %u of type %u is not listed in party %u; removal dropped", code, type, m_party);
            return false;
        }
        CtlFrameListRemoveItem(list, code);
        Uncount(type, 1);
        return true;
    }
    // The counts are unsigned: taking 2 from a count of 1 would wrap to 4294967295. Such a request
    // is refused as a whole, so m_totalCount stays the sum of m_count.
    void Uncount(uint32_t type, uint32_t count) {
        if (type >= PT_MEMBER_TYPES || m_count[type] < count || m_totalCount < count) {
            LogMsg(LOG_ERROR, "PtRosterProc: %u members of type %u leave party %u, which counts fewer; counts kept", count, type,
                   m_party);
            return;
        }
        m_count[type] -= count;
        m_totalCount -= count;
        if (count && m_totalCount == 0) FrameNotify(frameId, PT_ROSTER_NOTIFY_COUNT, 0, 0);
        Relayout();
    }
    // The items are counted before the list is cleared, as nothing is left to count afterwards. A
    // single Uncount for all of them means one relayout however many leave.
    void ClearHenchmen() {
        const uint32_t list = FrameGetChild(frameId, PT_ROSTER_CHILD_HENCHMEN);
        if (!list) return;
        uint32_t count = 0, item = 0, code = 0;
        for (CtlFrameListGetRelatedItem(list, CTL_FRAMELIST_REL_FIRST, 0, &item, &code); item;
             CtlFrameListGetRelatedItem(list, CTL_FRAMELIST_REL_NEXT, code, &item, &code))
            ++count;
        CtlFrameListClear(list);
        if (count) Uncount(PT_MEMBER_HENCHMAN, count);
        if (m_selection.valid && m_selection.memberType == PT_MEMBER_HENCHMAN) Clear();
    }
    // Sorts an agent into the pet list or the agent list. A compact roster takes only agents with
    // PT_MONSTER_FLAG_COMPACT. The hidden flags do not apply to pets: in a roster that is not
    // compact, flags of 0x100 keep a creature out, while a pet with the same flags is listed.
    void AddTeamAgent(uint32_t agent) {
        const PtCalls& calls = PtCallsGet();
        const uint32_t flags = calls.monsterFlags(agent);
        if (FrameTestStyles(frameId, ROSTER_STYLE_COMPACT) && !(flags & PT_MONSTER_FLAG_COMPACT)) return;
        const bool pet = calls.isPet(agent);
        if (!pet && (flags & PT_MONSTER_FLAGS_HIDDEN)) return;
        const uint32_t code = pet ? PT_ROSTER_CHILD_PETS : PT_ROSTER_CHILD_AGENTS;
        const uint32_t list = FrameGetChild(frameId, code);
        if (!list) return;
        // Both lists are searched, because the agent may have been listed before it became a pet.
        if (InList(PT_ROSTER_CHILD_PETS, agent) || InList(PT_ROSTER_CHILD_AGENTS, agent)) {
            LogMsg(LOG_ERROR, "PtRosterProc: team agent %u of party %u is listed already; dropped", agent, m_party);
            return;
        }
        // Points at the parameter itself, which gives the record the shape it has in
        // UI_MSG_PARTY_MINION_ADDED; it is good only until this method returns.
        const PartyUiEntry record = {m_party, &agent};
        const uint32_t item = CtlFrameListAddItem(list, FrameTestStyles(frameId, 0xFFFF), agent, PtTeamAgentProc, (uintptr_t)&record);
        // Neither m_count nor m_totalCount changes here, so a roster holding only pets still has a
        // total of 0 and sends no count notification.
        if (item && !FrameIsEnabled(frameId)) EnableFrame(item, 0);
        ShowHeading(code);
        Relayout();
    }
    // Looks where the agent is really listed instead of asking isPet, whose answer may have
    // changed since. An agent found nowhere is not logged, as AddTeamAgent may have filtered it
    // out.
    void RemoveTeamAgent(uint32_t agent) {
        for (uint32_t code : {PT_ROSTER_CHILD_AGENTS, PT_ROSTER_CHILD_PETS}) {
            if (!InList(code, agent)) continue;
            CtlFrameListRemoveItem(FrameGetChild(frameId, code), agent);
            ShowHeading(code);
            Relayout();
            return;
        }
    }
    // Has to follow each change to a pet or agent list, so that a heading never stands over an
    // empty one.
    void ShowHeading(uint32_t listCode) {
        const uint32_t list = FrameGetChild(frameId, listCode);
        const uint32_t heading =
            FrameGetChild(frameId, listCode == PT_ROSTER_CHILD_PETS ? PT_ROSTER_CHILD_PETS_HEADING : PT_ROSTER_CHILD_AGENTS_HEADING);
        if (list && heading) FrameShow(heading, CtlFrameListIsEmpty(list) ? 0 : 1);
    }
    // Creates and destroys the panel instead of hiding it, and only for party id 0 outside an
    // outpost. A request that changes nothing returns before Relayout, so it does not count as a
    // change.
    void ShowMinions(bool show) {
        const uint32_t panel = FrameGetChild(frameId, PT_ROSTER_CHILD_MINIONS);
        if (m_party != 0 || PtCallsGet().mapKind() == PT_MAP_OUTPOST) return;
        if (show && !panel)
            FrameCreate(frameId, PT_MINIONS_STYLE, PT_ROSTER_CHILD_MINIONS, PtMinionRosterProc, m_party, nullptr);
        else if (!show && panel)
            FrameDestroy(panel);
        else
            return;
        Relayout();
    }

    // ---- Invitations
    void InviteEnded(uint32_t party, uint32_t kind) {
        // Kinds 0 and 2 end a received invitation, any other kind a sent one. Both sorts of roster
        // subscribe to this message, so the one without the matching list returns below.
        const bool incoming = kind == 0 || kind == 2;
        const uint32_t type = incoming ? PT_MEMBER_INVITE_IN : PT_MEMBER_INVITE_OUT;
        const uint32_t listCode = incoming ? PT_ROSTER_CHILD_INVITES_IN : PT_ROSTER_CHILD_INVITES_OUT;
        if (!FrameGetChild(frameId, listCode)) return;
        const bool selected = m_selection.valid && m_selection.memberType == type && m_selection.id == party;
        // The replacement of a selected received invitation is found while the entry is still there.
        uint32_t next = 0;
        if (selected && incoming) next = NextInvite();
        if (!RemoveCounted(listCode, type, party)) return;
        if (!selected) return;
        if (next) {
            // The old entry is gone by now; Highlight finds no item for it and returns, then the
            // new one is marked.
            SetSelection({PT_MEMBER_INVITE_IN, 1, next});
            return;
        }
        m_selection = {};
        FrameNotify(frameId, PT_ROSTER_NOTIFY_SELECTION, (uintptr_t)&m_selection, 0);
    }
    // The invitation after the selected one, else the one before it; without a selection the first; 0 none.
    uint32_t NextInvite() const {
        // With 4, 7 and 9 in the list, a selected 7 gives 9, a selected 9 gives 7, and a selected
        // single entry gives 0. The code 0 can stand for none because AddCounted refuses to list
        // it.
        const uint32_t list = FrameGetChild(frameId, PT_ROSTER_CHILD_INVITES_IN);
        if (!list) return 0;
        uint32_t item = 0, code = 0;
        if (m_selection.valid && m_selection.memberType == PT_MEMBER_INVITE_IN && InList(PT_ROSTER_CHILD_INVITES_IN, m_selection.id)) {
            CtlFrameListGetRelatedItem(list, CTL_FRAMELIST_REL_NEXT, m_selection.id, &item, &code);
            if (!code) CtlFrameListGetRelatedItem(list, CTL_FRAMELIST_REL_PREV, m_selection.id, &item, &code);
            return code;
        }
        CtlFrameListGetRelatedItem(list, CTL_FRAMELIST_REL_FIRST, 0, &item, &code);
        return code;
    }
    // With nothing selected this takes the first invitation; with an empty list the selection
    // stays as it is.
    void SelectNextInvite() {
        if (!IncomingOnly()) {
            LogMsg(LOG_ERROR, "PtRosterProc: only a roster of received invitations selects the next one");
            return;
        }
        if (const uint32_t next = NextInvite()) SetSelection({PT_MEMBER_INVITE_IN, 1, next});
    }

    // ---- Selection
    void Select(const PartySelection& chosen) {
        const bool current = chosen.memberType == m_selection.memberType && chosen.id == m_selection.id;
        // A deselection counts only for the member selected now: if 5 was replaced by 7, a late
        // deselection of 5 must not clear 7.
        if (!chosen.valid && !current) return;
        if (chosen.valid) {
            SetSelection(chosen);
            return;
        }
        if (m_selection.valid) Highlight(m_selection, false);
        m_selection = {};
        FrameNotify(frameId, PT_ROSTER_NOTIFY_SELECTION, (uintptr_t)&m_selection, 0);
    }
    // The order matters: the old member is unmarked while m_selection still names it, then the new
    // one is stored and marked. The parent is told last, when a query already gives the new
    // selection.
    void SetSelection(const PartySelection& selection) {
        if (m_selection.valid) Highlight(m_selection, false);
        m_selection = selection;
        Highlight(m_selection, true);
        FrameNotify(frameId, PT_ROSTER_NOTIFY_SELECTION, (uintptr_t)&m_selection, 0);
    }
    // The selected member left.
    void ClearIf(uint32_t type, uint32_t id) {
        if (m_selection.valid && m_selection.memberType == type && m_selection.id == id) Clear();
    }
    // For a member whose entry is gone already, so nothing is unmarked. The parent gets a record
    // with valid 0.
    void Clear() {
        m_selection = {};
        FrameNotify(frameId, PT_ROSTER_NOTIFY_SELECTION, (uintptr_t)&m_selection, 0);
    }
    // Sends the mark to the list item that shows the member. A hero has no item in the roster's
    // lists: his key gives the player's id, and the player's entry gets the record with the full
    // key and passes it to the hero's frame. A member whose item is missing is skipped without a
    // log.
    void Highlight(const PartySelection& selection, bool on) {
        uint32_t listCode, code = selection.id;
        switch (selection.memberType) {
        case PT_MEMBER_HENCHMAN: listCode = PT_ROSTER_CHILD_HENCHMEN; break;
        case PT_MEMBER_HERO:
            listCode = PT_ROSTER_CHILD_PLAYERS;
            PtUtilSplitHeroKey(selection.id, &code, nullptr);
            break;
        case PT_MEMBER_INVITE_IN: listCode = PT_ROSTER_CHILD_INVITES_IN; break;
        case PT_MEMBER_INVITE_OUT: listCode = PT_ROSTER_CHILD_INVITES_OUT; break;
        case PT_MEMBER_PLAYER: listCode = PT_ROSTER_CHILD_PLAYERS; break;
        default:
            LogMsg(LOG_ERROR, "PtRosterProc: a selection of member type %u names no list; not highlighted", selection.memberType);
            return;
        }
        const uint32_t list = FrameGetChild(frameId, listCode);
        const uint32_t item = list ? CtlFrameListGetItemFrameId(list, code) : 0;
        if (!item) return;
        // A copy, with valid taken from on: when unmarking, the stored selection still says valid.
        const PartySelection record = {selection.memberType, on ? 1u : 0u, selection.id};
        FrameSendMsg(item, PT_ENTRY_MSG_SELECTION, (uintptr_t)&record, nullptr);
    }
    // A valid selection in the minion panel goes before the roster's own, which is kept and
    // answers again once the panel has none.
    void GetSelection(PartySelection* out) {
        if (!out) {
            LogMsg(LOG_ERROR, "PtRosterProc: the selection was asked without a record to fill");
            return;
        }
        if (const uint32_t panel = FrameGetChild(frameId, PT_ROSTER_CHILD_MINIONS)) {
            PartySelection minion = {};
            FrameSendMsg(panel, PT_MINION_MSG_GET_SELECTION, 0, &minion);
            if (minion.valid) {
                *out = minion;
                return;
            }
        }
        *out = m_selection;
    }

    uint32_t m_party = 0;
    // valid 0 means that nothing is selected.
    PartySelection m_selection = {};
    // Indexed by member type. Heroes are not counted, since they live inside their player's entry.
    uint32_t m_count[PT_MEMBER_TYPES] = {};
    uint32_t m_totalCount = 0;
    // Stays set until PT_ROSTER_MSG_GET_CHANGED reads it.
    bool m_changed = false;
};

} // namespace

int32_t PtRosterProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return UiCtlInstance<PtRoster>::Proc(hdr, msg, result);
}

// out is zeroed first, so a caller that ignores the result reads counts of 0. frameId has to be a
// roster, because the message number is not unique among frame classes.
bool PtRosterGetCounts(uint32_t frameId, PtRosterCounts* out) {
    *out = {};
    if (!FrameIsValid(frameId)) return false;
    return FrameSendMsg(frameId, PT_ROSTER_MSG_GET_COUNTS, 0, out) == 1;
}
