// GmCtlSkList.cpp: the grouped skill list and its option menu buttons.
#include "Vq/Ui/Game/Controls/GmCtlSkList.h"

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"
#include "Engine/Controls/CtlFrameList.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Controls/CtlView.h"
#include "Engine/Text/Text.h"
#include "Vq/Char/Cli/ChCliAttrib.h"
#include "Vq/Char/Cli/ChCliMorale.h"
#include "Vq/Const/ConstSkill.h"
#include "Vq/Pref/Pref.h"
#include "Vq/Ui/Controls/UiCtlDropMenu.h"
#include "Vq/Ui/Controls/UiTip.h"
#include "Vq/Ui/Game/Controls/GmCtlSkCard.h"
#include "Vq/Ui/Game/Controls/GmCtlSkListGroup.h"
#include "Vq/Ui/Game/Controls/GmCtlSkListLocal.h"
#include "Vq/Ui/Game/Controls/GmCtlSkListSort.h"
#include "Vq/Ui/Game/SkillListContext.h"
#include "Vq/Ui/UiCtlHandler.h"
#include "Vq/UiMsg/UiMsg.h"

#include <algorithm>

namespace {

// Shows skills sorted into groups inside a view, with drop menus beside a header and a card for
// the selected skill. A grouping strategy, chosen by the sort method, turns a skill and the agent
// into a group code, and every lookup, add and remove goes through that code. A pick in the sort
// or view menu only writes a preference; the change comes back as a preference message, and that
// applies it. Groups report through the view to the list, which updates the card and passes
// selections and drags on to its owner. The children must exist before the first sort method is
// set, since that already messages them.
constexpr uint32_t SKL_PREF_SORT = PREF_VALUE_SKILL_LIST_SORT_METHOD, SKL_PREF_VIEW = PREF_VALUE_SKILL_LIST_VIEW_MODE,
                   SKL_PREF_RARITY = PREF_VALUE_SKILL_LIST_FILTER_RARITY, SKL_PREF_FLAG_REFRESH = 53,
                   SKL_PREF_FLAG_SEALED_C0 = 73;
// Card height and gap together take 148 from the list; OnLayout gives that up only when at least
// SKL_MIN_LIST_HEIGHT remains for the view.
constexpr float SKL_CARD_HEIGHT = 145, SKL_CARD_GAP = 3, SKL_MIN_LIST_HEIGHT = 60, SKL_WHEEL_STEP = 64;

// ---- Option menu button

class CSkListMenu : public UiCtlHandler {
public:
    void OnCreate(uintptr_t) override {
        const UiCtlDropMenuCreate create = {GmCtlSkListMenuItemProc, 0};
        m_menu = FrameCreate(frameId, 0x280, 0, UiCtlDropMenuProc, (uintptr_t)&create, nullptr);
    }
    void OnMeasure(uintptr_t record) override {
        const auto& m = *(const FrameMsgMeasure*)record;
        uint32_t button = 0;
        FrameSendMsg(m_menu, UI_CTL_DROP_MENU_MSG_GET_BUTTON, (uintptr_t)&button, nullptr);
        // Why: the drop menu has no size of its own (its button fills it), so its button's is the menu's.
        FrameMeasure(m.result, button, {m.width, m.height});
    }
    void OnLayout(uintptr_t record) override {
        const auto& l = *(const FrameMsgLayout*)record;
        FrameSetRect(m_menu, {0, 0}, {l.width, l.height});
    }
    // The tooltip text depends on whether the menu is enabled, so a change of that state has to
    // run Update again.
    void OnEnable(uintptr_t) override { Update(); }
    void OnNotify(uintptr_t record) override {
        const auto& n = *(const FrameNotifyRecord*)record;
        if (n.childId != m_menu) return;
        // m_mode is 0 until a mode message arrives, so a fill or pick before that message ends up
        // here.
        if (m_mode < GM_CTL_SKILL_LIST_MENU_RARITY || m_mode > GM_CTL_SKILL_LIST_MENU_SEALED)
            ASSERT_TEXT("No valid case for switch variable 'm_menuMode'");
        // The entries are made when the drop menu asks for them. Each is added under its value,
        // not its position, and that value is what a later pick is looked up by.
        if (n.notifyId == UI_CTL_DROP_MENU_NOTIFY_FILL) {
            const uint32_t* values = nullptr;
            const unsigned count = GmCtlSkListMenuPopupOrder(m_mode, &values);
            for (unsigned i = 0; i < count; ++i) {
                SkillListMenuEntry entry{};
                GmCtlSkListMenuEntryOf(m_mode, values[i], &entry);
                const UiCtlDropMenuEntryCreate item = {0, GmCtlSkListMenuItemProc, entry.skillMenuIconIndex,
                                                       TextGet(entry.labelText)};
                const UiCtlDropMenuEntrySpec added = {nullptr, (uintptr_t)&item, values[i]};
                FrameSendMsg(m_menu, UI_CTL_DROP_MENU_MSG_ADD, (uintptr_t)&added, nullptr);
            }
        } else if (n.notifyId == UI_CTL_DROP_MENU_NOTIFY_PICKED) {
            const uint32_t value = (uint32_t)n.wparam;
            // A value with no entry for this mode ends here, so the owner hears nothing about it.
            if (!GmCtlSkListMenuEntryOf(m_mode, value, &m_entry)) return;
            Update();
            // The button already shows the new entry when the owner is told. The notify id depends
            // on the mode: CSkList waits for 9 from its sort menu and 10 from its view and sealed
            // menus.
            FrameNotify(frameId, GmCtlSkListMenuNotifyId(m_mode), value, 0);
        }
    }
    bool AnswerMsg(const FrameMsgHdr* hdr, uintptr_t msg, void*, int32_t*) {
        if (hdr->msgId < GM_CTL_SKILL_LIST_MENU_MSG_RARITY || hdr->msgId > GM_CTL_SKILL_LIST_MENU_MSG_SEALED)
            return false;
        // The mode follows from the message's distance to the first one: the rarity message gives
        // 1, the next id gives 2, and so on. Mode constants and message ids therefore have to keep
        // the same order.
        m_mode = hdr->msgId - GM_CTL_SKILL_LIST_MENU_MSG_RARITY + 1;
        // The sealed menu always starts at value 0; whatever its message carries is ignored.
        const uint32_t value = m_mode == GM_CTL_SKILL_LIST_MENU_SEALED ? 0 : (uint32_t)msg;
        if (!GmCtlSkListMenuEntryOf(m_mode, value, &m_entry)) {
            if (m_mode == GM_CTL_SKILL_LIST_MENU_RARITY) ASSERT_NO_CASE(rarityFilter);
            if (m_mode == GM_CTL_SKILL_LIST_MENU_SORT) ASSERT_NO_CASE(sortMethod);
            if (m_mode == GM_CTL_SKILL_LIST_MENU_VIEW) ASSERT_NO_CASE(viewMode);
            ASSERT_NO_CASE(value);
        }
        Update();
        return true;
    }

private:
    // Brings icon and tooltip in line with m_entry and the enabled state. The tooltip hangs on the
    // drop menu's inner button, which is asked for anew each time, not on the menu frame itself.
    void Update() {
        FrameSendMsg(m_menu, UI_CTL_DROP_MENU_MSG_SET_ICON, m_entry.skillMenuIconIndex, nullptr);
        uint32_t button = 0;
        FrameSendMsg(m_menu, UI_CTL_DROP_MENU_MSG_GET_BUTTON, (uintptr_t)&button, nullptr);
        if (!button) ASSERT_TEXT("buttonFrameId");
        const bool enabled = FrameIsEnabled(m_menu);
        // An enabled menu explains its current entry. A disabled one shows a fixed text instead,
        // one for the rarity and two-state modes and another for the rest.
        const uint32_t text = enabled ? m_entry.tooltipText
                              : m_mode == GM_CTL_SKILL_LIST_MENU_RARITY || m_mode == GM_CTL_SKILL_LIST_MENU_TWO_STATE
                                  ? 58762
                                  : 3;
        const wchar* coded = TextGet(text);
        // The size is in bytes and counts the terminator: a coded text of 5 units gives (5 + 1) *
        // 2 = 12.
        FrameSetTooltip(button, 0, UiTipTextProc, (uintptr_t)coded, (StrLen(coded) + 1) * (unsigned)sizeof(wchar));
    }

    uint32_t m_menu = 0, m_mode = 0;
    // Update uses this entry if it runs before the first mode message, for example from OnEnable.
    SkillListMenuEntry m_entry = {17, 100298, 100298};
};

// ---- The list

uint32_t SkListGroupSortCode(uint32_t group) {
    uint32_t code = 0;
    FrameSendMsg(group, GM_CTL_SKILL_LIST_GROUP_MSG_GET_SORT_CODE, 0, &code);
    return code;
}

// Sort handler of the page: answers 1 when a belongs after b, else 0. The sort code decides first,
// the text only on a tie. Codes 5 and 3 give 1, 3 and 5 give 0; with equal codes and equal texts
// both orders give 0.
uint32_t SkListCompareGroups(uint32_t a, uint32_t b) {
    const uint32_t sa = SkListGroupSortCode(a), sb = SkListGroupSortCode(b);
    if (sa != sb) return sb < sa ? 1 : 0;
    const wchar* ta = u"";
    const wchar* tb = u"";
    FrameSendMsg(a, GM_CTL_SKILL_LIST_GROUP_MSG_GET_TEXT, 0, &ta);
    FrameSendMsg(b, GM_CTL_SKILL_LIST_GROUP_MSG_GET_TEXT, 0, &tb);
    // Why: the first answer lives in a's buffer and b's in b's, so both stay valid for the comparison.
    return StrCmp(ta, tb) > 0 ? 1 : 0;
}

// The list holds no entries of its own: they live in the group frames, one group per code on
// m_page. Anything that changes how codes are worked out must collect the entries from the old
// groups before those are cleared, which is what Rebuild does.
class CSkList : public UiCtlHandler {
public:
    void OnCreate(uintptr_t) override {
        const GmCtlSkListLocalCalls& calls = GmCtlSkListCallsGet();
        m_noCard = FrameTestStyles(frameId, GM_CTL_SKILL_LIST_STYLE_NO_CARD) != 0;
        const CtlViewPageDesc page = {0x8000, CtlFrameListSelProc, 0};
        m_view = FrameCreate(frameId, 0x20000 | 0x300, GM_CTL_SKILL_LIST_CHILD_VIEW, CtlViewProc, (uintptr_t)&page, nullptr);
        CtlViewSetWheelStep(m_view, (int32_t)SKL_WHEEL_STEP);
        m_page = CtlViewGetPage(m_view);
        // Set while the page is still empty, so every group added later is placed by this order.
        CtlFrameListSetSortHandler(m_page, SkListCompareGroups);
        // Only a sealed deck mission gets this menu, so other code must cope with the child being
        // absent, as OnLayout does.
        if (calls.missionIsSealedDeck()) {
            const uint32_t sealed = FrameCreate(frameId, 0x100 | 0x200, GM_CTL_SKILL_LIST_CHILD_SEALED_MENU,
                                                GmCtlSkListMenuProc, 0, nullptr);
            FrameSendMsg(sealed, GM_CTL_SKILL_LIST_MENU_MSG_SEALED, 0, nullptr);
        }
        FrameCreate(frameId, 0x100 | 0x200, GM_CTL_SKILL_LIST_CHILD_SORT_MENU, GmCtlSkListMenuProc, 0, nullptr);
        FrameCreate(frameId, 0x100 | 0x200, GM_CTL_SKILL_LIST_CHILD_VIEW_MENU, GmCtlSkListMenuProc, 0, nullptr);
        if (!m_noCard) FrameCreate(frameId, 0x300, GM_CTL_SKILL_LIST_CHILD_CARD, GmCtlSkCardProc, 0, nullptr);
        FrameCreate(frameId, 0x80100 | 0x200, GM_CTL_SKILL_LIST_CHILD_HEADER, CtlTextProc, 0, nullptr);
        // SetSortMethod asserts on a value out of range, so the stored one is capped first: with
        // five methods a stored 9 becomes 4. Both setters message their menus, so they have to
        // follow the creation of those children.
        SetSortMethod(std::min(calls.prefValue(SKL_PREF_SORT), SKILL_LIST_SORT_METHODS - 1));
        SetViewMode(std::min(calls.prefValue(SKL_PREF_VIEW), SKILL_LIST_VIEW_MODES - 1));
        for (unsigned msg : {CHAR_UI_ATTRIB_RECORD, (unsigned)CHAR_UI_PROFESSION, UI_MSG_PREF_FLAG_CHANGED,
                             UI_MSG_PREF_VALUE_CHANGED, UI_MSG_SKILL_LIST_GROUP_EXPANDED})
            FrameSubscribeMsg(frameId, msg);
    }
    void OnMeasure(uintptr_t record) override {
        const auto& m = *(const FrameMsgMeasure*)record;
        *m.result = {m.width, m.height};
    }
    void OnLayout(uintptr_t record) override;
    void OnNotify(uintptr_t record) override;
    bool AnswerMsg(const FrameMsgHdr* hdr, uintptr_t msg, void* result, int32_t*);

private:
    // Calls f with the frame and code of each group. The next group is looked up before f runs, so
    // f may remove the group it is given, but not the one after it. An empty page makes no calls.
    template <typename F> void EachGroup(F f) const {
        uint32_t item = 0, code = 0;
        CtlFrameListGetRelatedItem(m_page, CTL_FRAMELIST_REL_FIRST, 0, &item, &code);
        while (item) {
            uint32_t next = 0, nextCode = 0;
            CtlFrameListGetRelatedItem(m_page, CTL_FRAMELIST_REL_NEXT, code, &next, &nextCode);
            f(item, code);
            item = next, code = nextCode;
        }
    }
    // Asks the strategy for the code alone. The answer depends on m_agentId and m_strategy, so it
    // finds an existing group only while those are the values the group was filed under. Callers
    // check m_strategy for null first.
    uint32_t GroupOf(uint32_t skill) const {
        uint32_t code = 0;
        m_strategy(skill, m_agentId, &code, nullptr, nullptr, nullptr);
        return code;
    }
    // Used for adding, where a bad id is logged. Remove, Select and the copy count turn down the
    // same ids, 0 and SKILLS or above, without a log line.
    static bool Listable(const char* where, uint32_t skill) {
        if (skill && skill < SKILLS) return true;
        LogMsg(LOG_ERROR, "%s: skill %u is no listable skill; left out", where, skill);
        return false;
    }
    // Skill 0 with flags 0 is sent when nothing is selected. Only the low three flag bits reach
    // the card: 0x1A becomes 2.
    void Card(uint32_t skill, uint32_t flags) {
        if (m_noCard) return;
        const uint32_t card = FrameGetChild(frameId, GM_CTL_SKILL_LIST_CHILD_CARD);
        if (!card) return;
        FrameSendMsg(card, GM_CTL_SK_CARD_MSG_SET_SKILL, skill, nullptr);
        FrameSendMsg(card, GM_CTL_SK_CARD_MSG_SET_FLAGS, flags & 7, nullptr);
    }
    void Add(const SkillListEntryData& entry);
    void Remove(uint32_t skill);
    void Select(uint32_t skill);
    void Rebuild();
    void SetAgent(uint32_t agent);
    // Expansion is stored per agent, preference type, sort method and group code. When the agent
    // or the type changes, the groups shown have to be given the state stored under the new key.
    void ReadExpanded() {
        EachGroup([&](uint32_t group, uint32_t code) {
            FrameSendMsg(group, GM_CTL_SKILL_LIST_GROUP_MSG_SET_EXPANDED,
                         SkillListContextGetExpanded(m_agentId, m_prefType, m_sortMethod, code), nullptr);
        });
    }
    // Switches the method and tells the sort menu. The method is stored before Rebuild because Add
    // reads the expanded state under it. Two methods that share a strategy file skills under the
    // same codes, so the groups are then kept.
    void SetSortMethod(uint32_t method) {
        if (method >= SKILL_LIST_SORT_METHODS) ASSERT_TEXT("sortMethod < SKILL_LIST_SORT_METHODS");
        if (method == m_sortMethod) return;
        m_sortMethod = method;
        FrameSendMsg(FrameGetChild(frameId, GM_CTL_SKILL_LIST_CHILD_SORT_MENU), GM_CTL_SKILL_LIST_MENU_MSG_SORT, method,
                     nullptr);
        const GmCtlSkListGroupingStrategy strategy = GmCtlSkListGetStrategy(method);
        if (strategy == m_strategy) return;
        m_strategy = strategy;
        Rebuild();
    }
    // Existing groups are told at once; groups made later get the stored mode from Add.
    void SetViewMode(uint32_t mode) {
        if (mode >= SKILL_LIST_VIEW_MODES) ASSERT_TEXT("viewMode < SKILL_LIST_VIEW_MODES");
        if (mode == m_viewMode) return;
        m_viewMode = mode;
        FrameSendMsg(FrameGetChild(frameId, GM_CTL_SKILL_LIST_CHILD_VIEW_MENU), GM_CTL_SKILL_LIST_MENU_MSG_VIEW, mode,
                     nullptr);
        EachGroup([&](uint32_t group, uint32_t) {
            FrameSendMsg(group, GM_CTL_SKILL_LIST_GROUP_MSG_SET_VIEW_MODE, mode, nullptr);
        });
    }
    void OnPrefValue(const PrefMsg& pref) {
        // A stored value outside the methods or modes (a preference file of another build) is not applied.
        if (pref.pref == SKL_PREF_SORT) {
            if (pref.payload < SKILL_LIST_SORT_METHODS) SetSortMethod((uint32_t)pref.payload);
            else LogMsg(LOG_ERROR, "GmCtlSkListProc: sort method %u refused", (uint32_t)pref.payload);
        } else if (pref.pref == SKL_PREF_VIEW) {
            if (pref.payload < SKILL_LIST_VIEW_MODES) SetViewMode((uint32_t)pref.payload);
            else LogMsg(LOG_ERROR, "GmCtlSkListProc: view mode %u refused", (uint32_t)pref.payload);
        }
    }

    // m_page is the page inside m_view and the parent of the groups; all CtlFrameList calls go to
    // it, not to the view. m_agentId 0 means that no agent is set.
    uint32_t m_view = 0, m_page = 0, m_agentId = 0, m_flags = 0xFFFFFFFF;
    GmCtlSkListGroupingStrategy m_strategy = nullptr;
    // The starting values lie one past the last method and mode, so the first SetSortMethod and
    // SetViewMode in OnCreate never match them and do their full work.
    uint32_t m_prefType = GM_CTL_SKILL_LIST_PREF_TYPES, m_sortMethod = SKILL_LIST_SORT_METHODS,
             m_viewMode = SKILL_LIST_VIEW_MODES;
    bool m_noCard = false;
};

// Puts one entry into the group its strategy names, creating that group if it is the first of its
// code. Needs a strategy, which OnCreate sets through SetSortMethod. Adding a skill again goes to
// the same group, which counts the copies.
void CSkList::Add(const SkillListEntryData& entry) {
    if (!m_strategy) ASSERT_TEXT("m_groupingStrategy");
    if (!Listable("GmCtlSkListAdd", entry.skillId)) return;
    uint32_t code = 0, sortCode = 0;
    const wchar* name = nullptr;
    CtlFrameListSortHandler compare = nullptr;
    m_strategy(entry.skillId, m_agentId, &code, &sortCode, &name, &compare);
    uint32_t group = CtlFrameListGetItemFrameId(m_page, code);
    // Read before the group is added, because afterwards the page is no longer empty.
    const bool wasEmpty = CtlFrameListIsEmpty(m_page) != 0;
    if (!group) {
        const uint32_t expanded = SkillListContextGetExpanded(m_agentId, m_prefType, m_sortMethod, code);
        const GmCtlSkListGroupCreate create = {sortCode, name, compare};
        group = CtlFrameListAddItem(m_page, m_noCard ? GM_CTL_SKILL_LIST_STYLE_NO_CARD : 0, code, GmCtlSkListGroupProc,
                                    (uintptr_t)&create);
        // A new group gets agent, view mode and expansion before its first entry, as it missed the
        // messages that earlier groups received.
        FrameSendMsg(group, GM_CTL_SKILL_LIST_GROUP_MSG_SET_AGENT, m_agentId, nullptr);
        FrameSendMsg(group, GM_CTL_SKILL_LIST_GROUP_MSG_SET_VIEW_MODE, m_viewMode, nullptr);
        FrameSendMsg(group, GM_CTL_SKILL_LIST_GROUP_MSG_SET_EXPANDED, expanded, nullptr);
    }
    FrameSendMsg(group, GM_CTL_SKILL_LIST_GROUP_MSG_ADD, (uintptr_t)&entry, nullptr);
    // The first group of an empty list becomes the selected one, and only after it holds its
    // entry.
    if (wasEmpty) FrameSendMsg(m_page, CTL_FRAMELIST_MSG_SELECT_ITEM, code, nullptr);
}

// Takes one skill out of its group and drops the group once it is empty, so no header is left
// without entries. A skill that is not listed changes nothing.
void CSkList::Remove(uint32_t skill) {
    if (!m_strategy || !skill || skill >= SKILLS) return;
    const uint32_t code = GroupOf(skill);
    const uint32_t group = CtlFrameListGetItemFrameId(m_page, code);
    uint32_t copies = 0;
    if (group) FrameSendMsg(group, GM_CTL_SKILL_LIST_GROUP_MSG_COPY_COUNT, skill, &copies);
    // Why: owners may remove a skill they listed under another id (a mapped related skill); nothing to do.
    if (!copies) return;
    FrameSendMsg(group, GM_CTL_SKILL_LIST_GROUP_MSG_REMOVE, skill, nullptr);
    uint32_t empty = 0;
    FrameSendMsg(group, GM_CTL_SKILL_LIST_GROUP_MSG_IS_EMPTY, 0, &empty);
    if (empty) CtlFrameListRemoveItem(m_page, code);
}

// Selects a skill in its group and then shows on the card what the group reports as selected, not
// simply the skill asked for. Without a matching group the card stays as it is.
void CSkList::Select(uint32_t skill) {
    if (!m_strategy || !skill || skill >= SKILLS) return;
    const uint32_t group = CtlFrameListGetItemFrameId(m_page, GroupOf(skill));
    if (!group) return;
    FrameSendMsg(group, GM_CTL_SKILL_LIST_GROUP_MSG_SELECT, skill, nullptr);
    SkillListSelection sel{};
    // Handling the selection may have destroyed the group, so it is checked before being asked. If
    // it is gone, sel stays zero and the card is emptied.
    if (FrameIsValid(group)) FrameSendMsg(group, GM_CTL_SKILL_LIST_GROUP_MSG_GET_SELECTION, 0, &sel);
    Card(sel.skillId, sel.flags);
}

// Files all entries again under the current strategy and agent. The selection and the entries are
// read first, since clearing the page destroys the groups that hold them. The selection is kept as
// a skill id because group codes may differ afterwards.
void CSkList::Rebuild() {
    SkillListSelection selection{};
    CtlFrameListSelection groupSel{};
    FrameSendMsg(m_page, CTL_FRAMELIST_MSG_GET_SELECTION, 0, &groupSel);
    if (groupSel.hasSelection)
        if (const uint32_t group = CtlFrameListGetItemFrameId(m_page, groupSel.code))
            FrameSendMsg(group, GM_CTL_SKILL_LIST_GROUP_MSG_GET_SELECTION, 0, &selection);
    TArray<SkillListEntryData> entries;
    entries.SetCount(100, 0);
    EachGroup([&](uint32_t group, uint32_t) {
        FrameSendMsg(group, GM_CTL_SKILL_LIST_GROUP_MSG_GET_ENTRIES, (uintptr_t)&entries, nullptr);
    });
    CtlFrameListClear(m_page);
    for (unsigned i = 0; i < entries.Count(); ++i) Add(entries[i]);
    // Add has already selected the first group of the refilled page; this puts back the earlier
    // choice if there was one.
    if (selection.skillId) Select(selection.skillId);
}

// The order matters: m_agentId changes first, as the strategy and the expansion key both use it.
// Only sorting by profession regroups for a new agent. The expanded states are read last, so they
// reach whichever groups are then on the page.
void CSkList::SetAgent(uint32_t agent) {
    if (agent == m_agentId) return;
    m_agentId = agent;
    if (!m_noCard)
        if (const uint32_t card = FrameGetChild(frameId, GM_CTL_SKILL_LIST_CHILD_CARD))
            FrameSendMsg(card, GM_CTL_SK_CARD_MSG_SET_AGENT, agent, nullptr);
    EachGroup([&](uint32_t group, uint32_t) { FrameSendMsg(group, GM_CTL_SKILL_LIST_GROUP_MSG_SET_AGENT, agent, nullptr); });
    if (m_sortMethod == SKILL_LIST_SORT_PROFESSION) Rebuild();
    ReadExpanded();
}

// Menus are placed from the right edge along the l.height side, the header takes the width left
// over, the card sits at y 0, and the view fills the space between.
void CSkList::OnLayout(uintptr_t record) {
    const auto& l = *(const FrameMsgLayout*)record;
    if (l.width <= 0 || l.height <= 0) return;
    float right = l.width, bar = 0;
    for (uint32_t code : {GM_CTL_SKILL_LIST_CHILD_VIEW_MENU, GM_CTL_SKILL_LIST_CHILD_SORT_MENU,
                          GM_CTL_SKILL_LIST_CHILD_SEALED_MENU}) {
        const uint32_t menu = FrameGetChild(frameId, code);
        if (!menu) continue;
        MathVec2 size{};
        FrameGetPreferredSize(&size, menu);
        // Each menu moves the edge further left: at width 300 with three menus 20 wide they start
        // at 280, 260 and 240, and the header gets 240.
        right -= size.x;
        FrameSetRect(menu, {right, l.height - size.y}, size);
        bar = std::max(bar, size.y);
    }
    if (const uint32_t header = FrameGetChild(frameId, GM_CTL_SKILL_LIST_CHILD_HEADER)) {
        MathVec2 size{};
        // Menus wider than the frame push the edge below 0; the header then gets width 0 rather
        // than a negative one.
        FrameMeasure(&size, header, {std::max(right, 0.f), 0});
        FrameSetRect(header, {0, l.height - 4 - size.y}, {std::max(right, 0.f), size.y});
    }
    float top = l.height - bar - 2, bottom = 0;
    if (!m_noCard)
        if (const uint32_t card = FrameGetChild(frameId, GM_CTL_SKILL_LIST_CHILD_CARD)) {
            // At height 300 with menus 20 high, top is 278 and 278 - 145 - 3 = 130 remains, so the
            // card shows and the view gets 130. At height 220, top is 198 and only 50 would
            // remain, so the card is hidden and the view takes all 198.
            const bool fits = top - SKL_CARD_HEIGHT - SKL_CARD_GAP >= SKL_MIN_LIST_HEIGHT;
            FrameShow(card, fits);
            if (fits) {
                FrameSetRect(card, {0, 0}, {l.width, SKL_CARD_HEIGHT});
                bottom = SKL_CARD_HEIGHT + SKL_CARD_GAP;
            }
        }
    FrameSetRect(m_view, {0, bottom}, {l.width, std::max(top - bottom, 0.f)});
}

void CSkList::OnNotify(uintptr_t record) {
    const auto& n = *(const FrameNotifyRecord*)record;
    const uint32_t self = frameId;
    if (n.childId == m_view && n.notifyId == CTL_FRAMELIST_NOTIFY_ITEM) {
        // The view wraps a group's notification: wparam points to the group's own record, whose
        // childCode is the group code used below.
        const auto& g = *(const FrameNotifyRecord*)n.wparam;
        switch (g.notifyId) {
            case GM_CTL_SKILL_LIST_GROUP_NOTIFY_CLEARED: {
                Card(0, 0);
                const SkillListSelection none = {0, 0};
                FrameNotify(self, GM_CTL_SKILL_LIST_NOTIFY_SELECTION, (uintptr_t)&none, 0);
                break;
            }
            case GM_CTL_SKILL_LIST_GROUP_NOTIFY_DRAG_SIZE:
                FrameNotify(self, GM_CTL_SKILL_LIST_NOTIFY_DRAG_SIZE, g.wparam, g.lparam);
                break;
            case GM_CTL_SKILL_LIST_GROUP_NOTIFY_DRAG_ALLOW:
                FrameNotify(self, GM_CTL_SKILL_LIST_NOTIFY_DRAG_ALLOW, g.wparam, g.lparam);
                break;
            case GM_CTL_SKILL_LIST_GROUP_NOTIFY_HEADER:
                // Only the shared expansion state is changed here. The group itself is switched
                // when UI_MSG_SKILL_LIST_GROUP_EXPANDED arrives in AnswerMsg.
                SkillListContextToggleExpanded(m_agentId, m_prefType, m_sortMethod, g.childCode);
                break;
            case GM_CTL_SKILL_LIST_GROUP_NOTIFY_RESORT: CtlFrameListResortItem(m_page, g.childCode); break;
            case GM_CTL_SKILL_LIST_GROUP_NOTIFY_ENTRY: {
                // Copied out of the group's record before the card and the owner are told. The
                // owner receives the address of this local, so it must take the values during the
                // notification.
                const SkillListSelection sel = *(const SkillListSelection*)g.wparam;
                if (!sel.skillId) ASSERT_TEXT("selection.skillId");
                Card(sel.skillId, sel.flags);
                FrameNotify(self, GM_CTL_SKILL_LIST_NOTIFY_SELECTION, (uintptr_t)&sel, 0);
                break;
            }
            default: break;
        }
        return;
    }
    if (n.childCode == GM_CTL_SKILL_LIST_CHILD_SORT_MENU && n.notifyId == 9) {
        // The list does not switch directly: OnPrefValue does so when the preference change is
        // reported, and refuses values out of range in the same way.
        if (n.wparam < SKILL_LIST_SORT_METHODS) GmCtlSkListCallsGet().prefSetValue(SKL_PREF_SORT, (uint32_t)n.wparam);
    } else if (n.childCode == GM_CTL_SKILL_LIST_CHILD_VIEW_MENU && n.notifyId == 10) {
        if (n.wparam < SKILL_LIST_VIEW_MODES) GmCtlSkListCallsGet().prefSetValue(SKL_PREF_VIEW, (uint32_t)n.wparam);
    } else if (n.childCode == GM_CTL_SKILL_LIST_CHILD_SEALED_MENU && n.notifyId == 10) {
        // The sealed deck of the preferences with the scope chosen, to every window that lists it.
        const GmCtlSkListLocalCalls& calls = GmCtlSkListCallsGet();
        // Layout of the eight values: 0 is the seed, 1 the count, 2 to 6 the five flags 73 to 77,
        // and 7 the value picked in the menu. The array is local, so receivers must read it during
        // the broadcast.
        uint32_t settings[8] = {calls.prefValue(PREF_VALUE_SEALED_SEED),
                                calls.prefValue(PREF_VALUE_SEALED_COUNT)};
        for (uint32_t i = 0; i < 5; ++i) settings[2 + i] = calls.prefFlag(SKL_PREF_FLAG_SEALED_C0 + i);
        settings[7] = (uint32_t)n.wparam;
        FrameBroadcastMsg(GM_CTL_SKILL_LIST_UI_MSG_SEALED_SETTINGS, (uintptr_t)settings, nullptr);
    } else if (n.childCode == GM_CTL_SKILL_LIST_CHILD_CARD && !m_noCard && (n.notifyId == 7 || n.notifyId == 8)) {
        FrameNotify(self, n.notifyId, n.wparam, n.lparam);
    }
}

// Returns true for each message it handles, even when there was nothing to change. Requests with
// an answer assert that a result pointer was given.
bool CSkList::AnswerMsg(const FrameMsgHdr* hdr, uintptr_t msg, void* result, int32_t*) {
    switch (hdr->msgId) {
        case GM_CTL_SKILL_LIST_MSG_CLEAR: CtlFrameListClear(m_page); return true;
        case GM_CTL_SKILL_LIST_MSG_ADD:
            if (!msg) ASSERT_TEXT("entry");
            Add(*(const SkillListEntryData*)msg);
            return true;
        case GM_CTL_SKILL_LIST_MSG_REMOVE: Remove((uint32_t)msg); return true;
        case GM_CTL_SKILL_LIST_MSG_IS_EMPTY:
            if (!result) ASSERT_TEXT("isEmpty");
            *(uint32_t*)result = CtlFrameListIsEmpty(m_page) ? 1 : 0;
            return true;
        case GM_CTL_SKILL_LIST_MSG_GET_SELECTION: {
            if (!result) ASSERT_TEXT("selection");
            // With no group selected, or a selected group that is gone, the caller gets skill 0
            // and flags 0.
            SkillListSelection sel = {0, 0};
            CtlFrameListSelection groupSel{};
            FrameSendMsg(m_page, CTL_FRAMELIST_MSG_GET_SELECTION, 0, &groupSel);
            if (groupSel.hasSelection)
                if (const uint32_t group = CtlFrameListGetItemFrameId(m_page, groupSel.code))
                    FrameSendMsg(group, GM_CTL_SKILL_LIST_GROUP_MSG_GET_SELECTION, 0, &sel);
            *(SkillListSelection*)result = sel;
            return true;
        }
        case GM_CTL_SKILL_LIST_MSG_COPY_COUNT: {
            if (!result) ASSERT_TEXT("copyCount");
            // Stays 0 for an id out of range or a skill whose group is not on the page, so callers
            // can ask about any skill.
            uint32_t copies = 0;
            const uint32_t skill = (uint32_t)msg;
            if (m_strategy && skill && skill < SKILLS)
                if (const uint32_t group = CtlFrameListGetItemFrameId(m_page, GroupOf(skill)))
                    FrameSendMsg(group, GM_CTL_SKILL_LIST_GROUP_MSG_COPY_COUNT, skill, &copies);
            *(uint32_t*)result = copies;
            return true;
        }
        case GM_CTL_SKILL_LIST_MSG_SELECT: Select((uint32_t)msg); return true;
        case GM_CTL_SKILL_LIST_MSG_SET_AGENT: SetAgent((uint32_t)msg); return true;
        case GM_CTL_SKILL_LIST_MSG_SET_FLAGS: m_flags = (uint32_t)msg; return true;
        case GM_CTL_SKILL_LIST_MSG_SET_PREF_TYPE: {
            const uint32_t type = (uint32_t)msg;
            // GM_CTL_SKILL_LIST_PREF_TYPES itself passes, and it is also the value m_prefType
            // starts with.
            if (type > GM_CTL_SKILL_LIST_PREF_TYPES) ASSERT_TEXT("m_prefType < GM_CTL_SKILL_LIST_PREF_TYPES");
            if (type == m_prefType) return true;
            m_prefType = type;
            ReadExpanded();
            return true;
        }
        case GM_CTL_SKILL_LIST_MSG_SET_HEADER:
            CtlTextSetText(FrameGetChild(frameId, GM_CTL_SKILL_LIST_CHILD_HEADER), (const wchar*)msg);
            return true;
        case UI_MSG_SKILL_LIST_GROUP_EXPANDED: {
            const auto& m = *(const UiMsgSkillListGroupExpanded*)msg;
            // Only a list with the same agent, preference type and sort method shows this state;
            // for any other the same group code may mean a different group.
            if (m.agent != m_agentId || m.prefType != m_prefType || m.sortMethod != m_sortMethod) return true;
            if (const uint32_t group = CtlFrameListGetItemFrameId(m_page, m.groupCode))
                FrameSendMsg(group, GM_CTL_SKILL_LIST_GROUP_MSG_SET_EXPANDED, m.expanded, nullptr);
            return true;
        }
        case UI_MSG_PREF_VALUE_CHANGED: OnPrefValue(*(const PrefMsg*)msg); return true;
        case CHAR_UI_PROFESSION: {
            const auto& m = *(const CharUiProfession*)msg;
            // A change of profession can move skills to other groups only when the list is sorted
            // by profession, and it concerns only the agent shown here.
            if (m_agentId && m.agent == m_agentId && m_sortMethod == SKILL_LIST_SORT_PROFESSION) Rebuild();
            return true;
        }
        // Refresh triggers (attribute changes, preference flag 53, the rarity filter): a refresh changes
        // nothing that shows, so there is nothing to redo.
        case CHAR_UI_ATTRIB_RECORD:
        case UI_MSG_PREF_FLAG_CHANGED: return true;
        default: return false;
    }
}

} // namespace

int32_t GmCtlSkListMenuProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return UiCtlInstance<CSkListMenu>::Proc(hdr, msg, result);
}

int32_t GmCtlSkListProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return UiCtlInstance<CSkList>::Proc(hdr, msg, result);
}
