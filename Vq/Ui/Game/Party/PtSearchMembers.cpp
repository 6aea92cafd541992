// PtSearchMembers.cpp: the party search window's hero and henchman pages.
#include "Vq/Ui/Game/Party/PtSearchMembers.h"

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Log.h"
#include "Engine/Agent/Agent.h"
#include "Engine/Controls/CtlFrameList.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Controls/CtlView.h"
#include "Engine/Text/Text.h"
#include "Vq/Ui/Controls/UiCtlSkin.h"
#include "Vq/Ui/Game/Controls/GmCtlSelection.h"
#include "Vq/Ui/Game/GmAgentDoll.h"
#include "Vq/Ui/Game/Party/PtLocal.h"
#include "Vq/Ui/Game/Party/PtSearch.h"
#include "Vq/Ui/Game/Party/PtSearchLocal.h"
#include "Vq/Ui/UiCtlHandler.h"
#include "Vq/UiMsg/UiMsg.h"

#include <algorithm>
#include <vector>

namespace {

// Builds the hero and henchman pages, each a view around a selectable frame list whose items are
// keyed by hero id or agent id. One list class and one entry class serve both pages, told apart by
// m_hero. Party and character messages reach the list, which adds or removes entries and sends
// them their in-party state; entries combine it with their selected state to choose colours and
// layout. Clicks travel the other way, from the entry through the frame list to the page, which
// notifies its parent 8 with the selected id and 7 for an activation.
constexpr uint32_t PT_SEARCH_VIEW_STYLE = 0x20000, PT_SEARCH_PAGE_STYLE = 0x1C000;
constexpr uint32_t PT_SEARCH_NAME_STYLE = 0x80000;
constexpr uint32_t PT_SEARCH_TEXT_IN_PARTY = 57760, PT_SEARCH_TEXT_MEMBER = 1222;
constexpr float PT_SEARCH_ENTRY_HEIGHT = 24, PT_SEARCH_ENTRY_MARGIN_X = 4, PT_SEARCH_ENTRY_MARGIN_Y = 2;
// Independent bits of an entry's m_state: an entry can be selected, in the party, both or neither.
constexpr uint32_t PT_SEARCH_STATE_IN_PARTY = 1, PT_SEARCH_STATE_SELECTED = 2;

// Every step overwrites out, so its contents count only when the answer is true; after a failed
// search it may hold some other hero's record.
bool PtSearchFindHeroInfo(uint32_t hero, PtHeroInfo* out) {
    const PtCalls& calls = PtCallsGet();
    for (unsigned i = 0; calls.heroAt(i, out); ++i)
        if (out->hero == hero) return true;
    return false;
}

// ---- Entries

class PtSearchMember : public UiCtlHandler {
public:
    explicit PtSearchMember(bool hero) : m_hero(hero) {}
    void OnCreate(uintptr_t record) override {
        // The creation parameter is the id that the list's Add passed. It must be stored before
        // NameLine runs, since that looks the member up by m_id.
        m_id = (uint32_t)*(const uintptr_t*)record;
        if (const uint32_t highlight = FrameCreate(frameId, 0x300, PT_SEARCH_MEMBER_CHILD_HIGHLIGHT, GmCtlSelectionProc, 0, nullptr))
            FrameSetDepthLayer(highlight, -1);
        const uint32_t name = FrameCreate(frameId, PT_SEARCH_NAME_STYLE, PT_SEARCH_MEMBER_CHILD_NAME, CtlTextProc, 0, nullptr);
        // Starts hidden to match m_state, which begins without the in-party bit;
        // PT_SEARCH_MEMBER_MSG_IN_PARTY shows it later.
        const uint32_t inParty = FrameCreate(frameId, PT_SEARCH_NAME_STYLE | FRAME_STYLE_HIDDEN, PT_SEARCH_MEMBER_CHILD_IN_PARTY,
                                             CtlTextProc, 0, nullptr);
        if (inParty) CtlTextSetText(inParty, TextGet(PT_SEARCH_TEXT_IN_PARTY));
        if (name) CtlTextSetText(name, NameLine());
        // Comes last because Recolour finds the children by code and skips those that do not exist
        // yet.
        Recolour();
    }
    void OnMouseDown(uintptr_t record) override {
        const FrameMsgMouse* mouse = (const FrameMsgMouse*)record;
        if (!mouse || mouse->button != 0) return;
        // Sent before the activation, so that the entry is reported as selected before anything
        // acts on the selection.
        FrameNotify(frameId, CTL_FRAMELIST_ITEM_NOTIFY_SELECT, 0, 0);
        if (mouse->flags & 1) FrameNotify(frameId, 9, 0, 0); // activation
    }
    void OnMouseHover(uintptr_t hover) override {
        if (const uint32_t highlight = FrameGetChild(frameId, PT_SEARCH_MEMBER_CHILD_HIGHLIGHT))
            FrameSendMsg(highlight, GM_CTL_SELECTION_MSG_HIGHLIGHT, hover ? 1 : 0, nullptr);
    }
    // The in-party line takes its measured width at the right edge and the name gets the rest. In
    // a frame 200 wide, w is 192; a line measuring 50 starts at 4 + 192 - 50 = 146 and leaves the
    // name 142. While the line is hidden, right stays 0 and the name has all 192.
    void OnLayout(uintptr_t record) override {
        const FrameMsgLayout& layout = *(const FrameMsgLayout*)record;
        // Clamped so that a frame narrower than its two margins gives 0 and not a negative size.
        const float w = std::max(0.0f, layout.width - 2 * PT_SEARCH_ENTRY_MARGIN_X);
        const float h = std::max(0.0f, layout.height - 2 * PT_SEARCH_ENTRY_MARGIN_Y);
        if (const uint32_t highlight = FrameGetChild(frameId, PT_SEARCH_MEMBER_CHILD_HIGHLIGHT))
            FrameSetRect(highlight, {0, 0}, {layout.width, layout.height});
        float right = 0;
        const uint32_t inParty = FrameGetChild(frameId, PT_SEARCH_MEMBER_CHILD_IN_PARTY);
        if (inParty && FrameIsShown(inParty)) {
            MathVec2 size = {0, 0};
            FrameMeasure(&size, inParty, {w, h});
            // Capped at w so that the name's width, w - right, cannot fall below 0.
            right = std::min(size.x, w);
            FrameSetRect(inParty, {PT_SEARCH_ENTRY_MARGIN_X + w - right, PT_SEARCH_ENTRY_MARGIN_Y}, {right, h});
        }
        if (const uint32_t name = FrameGetChild(frameId, PT_SEARCH_MEMBER_CHILD_NAME))
            FrameSetRect(name, {PT_SEARCH_ENTRY_MARGIN_X, PT_SEARCH_ENTRY_MARGIN_Y}, {w - right, h});
    }
    void OnMeasure(uintptr_t record) override {
        const FrameMsgMeasure& measure = *(const FrameMsgMeasure*)record;
        // The width offered is taken whole and the height is fixed, so the text's length has no
        // influence on the size of an entry.
        if (measure.result) *measure.result = {measure.width, PT_SEARCH_ENTRY_HEIGHT};
    }
    bool AnswerMsg(const FrameMsgHdr* hdr, uintptr_t msg, void*, int32_t* answer) {
        *answer = 0;
        switch (hdr->msgId) {
        // Touches just the selected bit, so an entry that loses the selection keeps its in-party
        // look.
        case CTL_FRAMELIST_ITEM_MSG_DESELECTED: SetState(m_state & ~PT_SEARCH_STATE_SELECTED); return true;
        case CTL_FRAMELIST_ITEM_MSG_SELECTED: SetState(m_state | PT_SEARCH_STATE_SELECTED); return true;
        case PT_SEARCH_MEMBER_MSG_IN_PARTY: {
            const uint32_t state = msg ? m_state | PT_SEARCH_STATE_IN_PARTY : m_state & ~PT_SEARCH_STATE_IN_PARTY;
            // The exclusive or leaves the bit set only if the new state differs from the old. A
            // repeated message therefore recolours but does not show the line or lay out the entry
            // again. It must be worked out before SetState overwrites m_state.
            const bool changed = (state ^ m_state) & PT_SEARCH_STATE_IN_PARTY;
            SetState(state);
            if (changed) {
                if (const uint32_t inParty = FrameGetChild(frameId, PT_SEARCH_MEMBER_CHILD_IN_PARTY))
                    FrameShow(inParty, msg ? 1 : 0);
                // Showing or hiding the line alone does not resize the name; OnLayout has to
                // divide the width again.
                FrameInvalidateLayout(frameId);
            }
            return true;
        }
        default: return false;
        }
    }

private:
    // Builds the professions and the name separately, then joins them with one member text. A hero
    // is looked up in the hero records by id; a henchman is asked for by agent id and gets a
    // placeholder name when none is known.
    const wchar* NameLine() const {
        const PtCalls& calls = PtCallsGet();
        // Arrays of their own keep the first text intact while the second is formatted, and both
        // must live until the final TextFormat has read them.
        TArray<wchar> professions, name;
        if (m_hero) {
            PtHeroInfo hero;
            if (!PtSearchFindHeroInfo(m_id, &hero)) {
                LogMsg(LOG_ERROR, "PtSearchHeroProc: hero %u has no record; its entry stays empty", m_id);
                return TextGet(PT_TEXT_NONE);
            }
            TextFormatInto(&professions, 1, TEXT_PARAM_SEGMENT1, GmDescribeProfessions(hero.primary, hero.secondary, (int32_t)hero.level));
            // A name given to the hero goes through the quoting function first; the standard name
            // is a text id and is fetched directly.
            if (hero.customName)
                TextFormatInto(&name, 1, TEXT_PARAM_SEGMENT1, GmAgentNameQuote(hero.customName));
            else
                TextGetInto(&name, hero.nameText);
        } else {
            // Why: the server may announce a henchman before his agent enters the map; the character module
            // stops the program when asked the professions of an agent it does not hold.
            TextFormatInto(&professions, 1, TEXT_PARAM_SEGMENT1,
                           AgentExists(m_id) ? GmDescribeAgentProfessions(m_id, true) : u"");
            const wchar* agentName = calls.agentName(m_id);
            if (agentName)
                TextFormatInto(&name, 1, TEXT_PARAM_SEGMENT1, agentName);
            else
                TextGetInto(&name, PT_TEXT_NAMELESS);
        }
        return TextFormat(PT_SEARCH_TEXT_MEMBER, TEXT_PARAM_SEGMENT1, (const wchar*)professions.Ptr(), TEXT_PARAM_SEGMENT1 + 1,
                          (const wchar*)name.Ptr());
    }
    // Stores first, because Recolour reads m_state and not an argument.
    void SetState(uint32_t state) {
        m_state = state;
        Recolour();
    }
    // Reapplies all colours from both state bits, so it can be called after any change without
    // knowing which bit moved. The name depends on both bits, the in-party line and the highlight
    // on the selection alone.
    void Recolour() {
        const bool inParty = m_state & PT_SEARCH_STATE_IN_PARTY, selected = m_state & PT_SEARCH_STATE_SELECTED;
        if (const uint32_t name = FrameGetChild(frameId, PT_SEARCH_MEMBER_CHILD_NAME))
            CtlTextSetColor(name, PtSearchGetMemberColour(inParty, selected));
        if (const uint32_t line = FrameGetChild(frameId, PT_SEARCH_MEMBER_CHILD_IN_PARTY))
            CtlTextSetColor(line, PtSearchGetInPartyColour(selected));
        if (const uint32_t highlight = FrameGetChild(frameId, PT_SEARCH_MEMBER_CHILD_HIGHLIGHT))
            FrameSendMsg(highlight, 86, selected ? 1 : 0, nullptr);
    }

    bool m_hero;
    uint32_t m_id = 0;
    uint32_t m_state = 0;
};

// UiCtlInstance is given a type and no constructor argument, so the kind of entry is fixed by a
// subclass with a default constructor.
class PtSearchHero : public PtSearchMember {
public:
    PtSearchHero() : PtSearchMember(true) {}
};
class PtSearchHenchman : public PtSearchMember {
public:
    PtSearchHenchman() : PtSearchMember(false) {}
};

// ---- Lists

class PtSearchMemberList : public UiCtlHandler {
public:
    explicit PtSearchMemberList(bool hero) : m_hero(hero) {}
    // The order matters: the view brings the frame list that Add fills, and RefreshMembership can
    // mark only entries that are already in it.
    void OnCreate(uintptr_t) override {
        const CtlViewPageDesc page = {PT_SEARCH_PAGE_STYLE, CtlFrameListSelProc, 0};
        FrameCreate(frameId, PT_SEARCH_VIEW_STYLE, PT_SEARCH_MEMBERS_CHILD_VIEW, UiCtlViewSkinProc, (uintptr_t)&page, nullptr);
        std::vector<uint32_t> ids;
        if (m_hero)
            PtSearchGetHeroOrder(&ids);
        else
            PtSearchGetHenchmen(&ids);
        // Entries are added in the order the ids come, so the sorting by profession is done
        // entirely by PtSearchGetHeroOrder.
        for (uint32_t id : ids) Add(id);
        RefreshMembership();
        if (m_hero) {
            for (uint32_t msgId : {UI_MSG_CHAR_038, UI_MSG_CHAR_039, UI_MSG_CHAR_03B, UI_MSG_CHAR_03C, UI_MSG_TOURN_REMINDER, UI_MSG_PARTY_OWN})
                FrameSubscribeMsg(frameId, msgId);
        } else {
            for (uint32_t msgId : {UI_MSG_CHAR_036, UI_MSG_CHAR_037, UI_MSG_PARTY_OWN, UI_MSG_PARTY_NPC_ADDED,
                                   UI_MSG_PARTY_NPC_REMOVED, UI_MSG_PARTY_NPCS_CLEARED})
                FrameSubscribeMsg(frameId, msgId);
        }
    }
    // Translates the frame list's notifications into this page's own. Clicking the entry of hero 5
    // makes the frame list report code 5, and the parent receives 8 with 5; losing the selection
    // sends 8 with 0. Notifications from other children are ignored.
    void OnNotify(uintptr_t record) override {
        const FrameNotifyRecord& notify = *(const FrameNotifyRecord*)record;
        if (notify.childCode != PT_SEARCH_MEMBERS_CHILD_VIEW) return;
        switch (notify.notifyId) {
        case CTL_FRAMELIST_NOTIFY_SELECTED: FrameNotify(frameId, 8, notify.wparam, 0); break;
        case CTL_FRAMELIST_NOTIFY_DESELECTED: FrameNotify(frameId, 8, 0, 0); break;
        case CTL_FRAMELIST_NOTIFY_ITEM: {
            // Here wparam points to the entry's own notification, forwarded by the frame list. An
            // id of 9 is the activation that PtSearchMember sends, passed on as 7 without an id;
            // the parent can ask for it with PT_SEARCH_MEMBERS_MSG_GET_SELECTION.
            const FrameNotifyRecord* item = (const FrameNotifyRecord*)notify.wparam;
            if (item && item->notifyId == 9) FrameNotify(frameId, 7, 0, 0);
            break;
        }
        default: break;
        }
    }
    bool AnswerMsg(const FrameMsgHdr* hdr, uintptr_t msg, void* result, int32_t* answer) {
        *answer = 0;
        switch (hdr->msgId) {
        case PT_SEARCH_MEMBERS_MSG_GET_SELECTION: {
            uint32_t code = 0;
            const uint32_t list = List();
            // Answers 0 both when nothing is selected and when the list does not exist, which
            // works because Add refuses id 0.
            if (result) *(uint32_t*)result = list && CtlFrameListGetSelection(list, &code) ? code : 0;
            return true;
        }
        // A change of the own party may touch many members at once, so the marks are rebuilt
        // instead of patched.
        case UI_MSG_PARTY_OWN: RefreshMembership(); return true;
        default: break;
        }
        // The character module's hero and henchman messages carry {id}.
        const auto word = [msg] { return msg ? *(const uint32_t*)msg : 0u; };
        if (m_hero) {
            switch (hdr->msgId) {
            case UI_MSG_CHAR_038: SetInParty(word(), true); return true;
            case UI_MSG_CHAR_03B: SetInParty(word(), false); return true;
            case UI_MSG_CHAR_039: {
                PtHeroInfo hero;
                const uint32_t id = word();
                // Why checked: a hero of profession 0 is never listed, and a record must exist.
                if (id && PtSearchFindHeroInfo(id, &hero) && hero.primary >= 1 && hero.primary <= 10) Add(id);
                return true;
            }
            default: return hdr->msgId == UI_MSG_CHAR_03C || hdr->msgId == UI_MSG_TOURN_REMINDER;
            }
        }
        switch (hdr->msgId) {
        case UI_MSG_CHAR_036: Add(word()); return true;
        case UI_MSG_CHAR_037: Remove(word()); return true;
        case UI_MSG_PARTY_NPC_ADDED: {
            const PartyUiEntry* record = (const PartyUiEntry*)msg;
            // Party 0 is the one RefreshMembership reads as well, so henchmen joining other
            // parties leave the marks alone. Entries are keyed by agent id, hence the id is taken
            // from the member record.
            if (record && record->party == 0 && record->entry) SetInParty(((const PartyNpcMember*)record->entry)->agentId, true);
            return true;
        }
        case UI_MSG_PARTY_NPC_REMOVED: {
            const PartyUiWords2* record = (const PartyUiWords2*)msg;
            // The two words are the party and the agent id.
            if (record && record->a == 0) SetInParty(record->b, false);
            return true;
        }
        case UI_MSG_PARTY_NPCS_CLEARED: {
            const PartyUiWord* record = (const PartyUiWord*)msg;
            if (record && record->value == 0) ClearInParty();
            return true;
        }
        default: return false;
        }
    }

private:
    // Looked up on each use and not cached, so the answer is 0, and the callers do nothing,
    // whenever the view is absent.
    uint32_t List() const {
        return PtSearchMembersGetList(frameId);
    }
    void Add(uint32_t id) {
        const uint32_t list = List();
        // Why checked: the ids come from the server's messages.
        if (!list || !id || CtlFrameListGetItemFrameId(list, id)) return;
        // The id is passed twice: once as the item's code, by which the list finds it again, and
        // once as the creation parameter that PtSearchMember reads in OnCreate.
        CtlFrameListAddItem(list, 0, id, m_hero ? PtSearchHeroProc : PtSearchHenchmanProc, id);
    }
    void Remove(uint32_t id) {
        const uint32_t list = List();
        if (list && id && CtlFrameListGetItemFrameId(list, id)) CtlFrameListRemoveItem(list, id);
    }
    // An id without an entry is skipped, as with a party henchman who is not on this page.
    void SetInParty(uint32_t id, bool inParty) {
        const uint32_t list = List();
        const uint32_t item = list && id ? CtlFrameListGetItemFrameId(list, id) : 0;
        if (item) FrameSendMsg(item, PT_SEARCH_MEMBER_MSG_IN_PARTY, inParty ? 1 : 0, nullptr);
    }
    // Steps from entry to entry by code, feeding the last code back in to get the next one. The
    // loop ends when no item frame is answered; item starts at 0, so an empty list sends nothing.
    void ClearInParty() {
        const uint32_t list = List();
        uint32_t item = 0, code = 0;
        if (!list) return;
        for (CtlFrameListGetRelatedItem(list, CTL_FRAMELIST_REL_FIRST, 0, &item, &code); item;
             CtlFrameListGetRelatedItem(list, CTL_FRAMELIST_REL_NEXT, code, &item, &code))
            FrameSendMsg(item, PT_SEARCH_MEMBER_MSG_IN_PARTY, 0, nullptr);
    }
    // Clears every mark first, because the loops below only set marks and would leave members who
    // have gone still shown as in the party.
    void RefreshMembership() {
        ClearInParty();
        const PtCalls& calls = PtCallsGet();
        if (m_hero) {
            PtHeroInfo hero;
            for (unsigned i = 0; calls.heroAt(i, &hero); ++i)
                if (hero.agent) SetInParty(hero.hero, true);
            return;
        }
        // Has no count to go by: the members of party 0 are read by index until the first null.
        for (unsigned i = 0;; ++i) {
            const PartyNpcMember* member = calls.npc(0, i);
            if (!member) break;
            SetInParty(member->agentId, true);
        }
    }

    // Set once by the subclass; it decides where the ids come from, which entry procedure is used
    // and which messages are followed.
    bool m_hero;
};

class PtSearchHeroList : public PtSearchMemberList {
public:
    PtSearchHeroList() : PtSearchMemberList(true) {}
};
class PtSearchHenchmanList : public PtSearchMemberList {
public:
    PtSearchHenchmanList() : PtSearchMemberList(false) {}
};

} // namespace

// Takes the page's frame id, so code outside the class can reach the frame list too. The answer is
// 0 until the view has been created.
uint32_t PtSearchMembersGetList(uint32_t listFrameId) {
    const uint32_t view = FrameGetChild(listFrameId, PT_SEARCH_MEMBERS_CHILD_VIEW);
    return view ? CtlViewGetPage(view) : 0;
}

int32_t PtSearchHeroListProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return UiCtlInstance<PtSearchHeroList>::Proc(hdr, msg, result);
}
int32_t PtSearchHenchmanListProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return UiCtlInstance<PtSearchHenchmanList>::Proc(hdr, msg, result);
}
// Expects the hero id as creation parameter; PtSearchMemberList::Add creates the hero entries with
// it.
int32_t PtSearchHeroProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return UiCtlInstance<PtSearchHero>::Proc(hdr, msg, result);
}
// Expects an agent id as creation parameter, where the hero entry expects a hero id.
int32_t PtSearchHenchmanProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return UiCtlInstance<PtSearchHenchman>::Proc(hdr, msg, result);
}
