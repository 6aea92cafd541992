// GmDeckBuilder.cpp: the deck builder window with its attribute pane. It starts on the controlled character,
// tells the other windows its agent and follows theirs.
#include "Vq/Ui/Game/GmDeckBuilder.h"

#include "Base/Rtl/Log.h"
#include "Engine/Controls/CtlDropList.h"
#include "Engine/Controls/CtlText.h"
#include "Vq/Account/AcctCliTemplate.h"
#include "Vq/Pref/Pref.h"
#include "Vq/Ui/Game/GmPosseRoster.h"
#include "Vq/Ui/Game/GmTipSkill.h"
#include "Vq/Ui/Game/Templates/TemplatesStorageMenu.h"
#include "Engine/Text/Text.h"
#include "Vq/Ui/Game/Attributes/Attrib.h"
#include "Vq/Ui/Game/Attributes/AttribLocal.h"
#include "Vq/Ui/Game/GmDeckBuilderLocal.h"
#include "Vq/Ui/Game/GmSkSlot.h"
#include "Vq/Char/Cli/ChCliMorale.h"
#include "Vq/Ui/Controls/UiCtlSkin.h"
#include "Vq/Ui/UiCtlHandler.h"

#include <algorithm>
#include <string>

namespace {

// Shows the panes named by a bit mask around one current agent and keeps that agent the same
// across the deck builder windows. Creation, a roster choice and another window's broadcast all
// end in SetAgent, which passes the agent to the panes, refills the professions and broadcasts it
// in turn. Children are found by their child code when needed, so a window with fewer panes runs
// the same code. GmDeckBuilderProc looks at drags and tooltip queries before the class gets the
// message, and GmDeckProfessionChoices works out the rows of the profession list.
constexpr uint32_t DECK_PANE_STYLE = 0x100;
constexpr float DECK_PANE_GAP = 6;
constexpr int32_t DECK_DRAG_TAKEN = 5;
constexpr uint32_t DECK_WINDOW_TEXT_NONE = 3, DECK_TEXT_LABEL = 44161, DECK_TEXT_TWO_PROFESSIONS = 44162;
constexpr uint32_t DECK_LABEL_TEXT_STYLE = 8;
constexpr float DECK_LABEL_INDENT = 10, DECK_DROP_GAP = 5;
constexpr uint32_t DECK_TEXT_TITLE = 35886, DECK_TEXT_TITLE_CH5 = 78942, DECK_TEXT_TITLE_AGENT = 51772;
constexpr uint32_t DECK_DIVIDER_STYLE = 0x300, DECK_DIVIDER_STYLE_MOBILE = 0x4300;
constexpr uint32_t DECK_LABEL_COLOUR = 0xFFFFEAB8, DECK_LABEL_TEXT_FLAGS = 16;
constexpr float DECK_ROSTER_GAP = 3, DECK_ROW_MEASURE_EXTRA = 16;
constexpr uint32_t DECK_PREF_FLAG_ATTRIB_HINT = 49;
constexpr uint32_t DECK_SKILLS = 3436; // skill ids below this are in the table
// 2047 has bits 0 to 10 set, one for each of the 11 professions. The two values and the size of
// the out array in GmDeckProfessionChoices have to change together.
constexpr uint32_t DECK_PROFESSIONS = 11, DECK_ALL_PROFESSIONS = 2047;
constexpr uint32_t DECK_TEXT_HERO_MARKED = 10, DECK_TEXT_HERO_PLAIN = 11;

class GmDeckBuilder : public UiCtlHandler {
public:
    void OnCreate(uintptr_t record) override {
        // record points to a word that holds the address of the creation data. If either is null
        // the window starts with all panes and no agent.
        const GmDeckBuilderCreate* create =
            record && *(const uintptr_t*)record ? (const GmDeckBuilderCreate*)*(const uintptr_t*)record : nullptr;
        const uint32_t startAgent = create ? create->agent : 0;
        // A pane mask of 0 also means all panes.
        m_panes = create && create->panes ? create->panes : GM_DECK_PANE_ALL;
        FrameSetMouseMask(frameId, FRAME_MOUSE_DRAG, 0);
        const GmDeckCalls& deck = GmDeckCallsGet();
        const bool mobile = AttribCallsGet().mobileHud();
        if (Has(GM_DECK_PANE_ATTRIBUTES)) Make(GM_DECK_BUILDER_CHILD_ATTRIBUTES, DECK_PANE_STYLE, AttribPaneProc);
        if (Has(GM_DECK_PANE_PROFESSION)) {
            // Disabled until FillProfessions finds a choice to make. With no agent SetAgent
            // returns early, so the list stays disabled.
            if (const uint32_t drop = Make(GM_DECK_BUILDER_CHILD_PROFESSIONS, DECK_PANE_STYLE, UiCtlDropListSkinProc))
                FrameEnable(drop, 0);
            if (const uint32_t menu = Make(GM_DECK_BUILDER_CHILD_TEMPLATES, DECK_PANE_STYLE, deck.templatesProc))
                FrameSendMsg(menu, TEMPLATES_MENU_MSG_SET_TYPE, ACCOUNT_TEMPLATE_TYPE_SKILL, nullptr);
        }
        if (Has(GM_DECK_PANE_ROSTER))
            Make(GM_DECK_BUILDER_CHILD_DIVIDER, mobile ? DECK_DIVIDER_STYLE_MOBILE : DECK_DIVIDER_STYLE,
                 deck.dividerProc);
        if (Has(GM_DECK_PANE_PROFESSION))
            if (const uint32_t label = Make(GM_DECK_BUILDER_CHILD_LABEL, DECK_PANE_STYLE, CtlTextProc)) {
                CtlTextSetColor(label, DECK_LABEL_COLOUR);
                FrameSendMsg(label, CTLTEXT_MSG_SET_TEXT_FLAGS, DECK_LABEL_TEXT_FLAGS, nullptr);
                FrameSetTextStyle(label, DECK_LABEL_TEXT_STYLE);
                CtlTextSetText(label, TextGet(DECK_TEXT_LABEL));
            }
        const uint32_t roster =
            Has(GM_DECK_PANE_ROSTER) ? Make(GM_DECK_BUILDER_CHILD_ROSTER, DECK_PANE_STYLE, deck.rosterProc) : 0;
        // Created directly rather than through Make, which would hide it in chapter-5 missions.
        if (Has(GM_DECK_PANE_SKILLS))
            FrameCreate(frameId, DECK_PANE_STYLE, GM_DECK_BUILDER_CHILD_SKILLS, GmDeckSkillsProc, 0, nullptr);
        if (roster) {
            if (startAgent) FrameSendMsg(roster, GM_POSSE_ROSTER_MSG_SET_AGENT, startAgent, nullptr);
            uint32_t agent = 0;
            // The roster is asked back instead of relying on startAgent, so the window takes the
            // agent the roster really holds. If it leaves the answer at 0, SetAgent does nothing.
            FrameSendMsg(roster, GM_POSSE_ROSTER_MSG_GET_AGENT, 0, &agent);
            SetAgent(agent);
        } else if (Has(GM_DECK_PANE_SKILLS)) {
            SetAgent(startAgent);
        } else {
            // Why: a frame of other panes alone (the attributes window's strips) would show nothing until the
            // agent next changed; it starts on the given agent or the one the other deck builders hold.
            uint32_t agent = startAgent;
            // This window subscribes to the question only further down, so it does not get to
            // answer with its own empty agent.
            if (!agent) FrameBroadcastMsg(GM_DECK_BUILDER_UI_MSG_GET_AGENT, 0, &agent);
            SetAgent(agent);
        }
        // SetAgent returns early when the agent stays 0, so a full window without an agent has to
        // set its title here.
        if (m_panes == GM_DECK_PANE_ALL && !m_agent) ShowTitle();
        const uint32_t pane = FrameGetChild(frameId, GM_DECK_BUILDER_CHILD_ATTRIBUTES);
        // The flag is cleared only when the pane is really visible, so not in chapter-5 missions,
        // where Make hides it.
        if (pane && FrameIsShown(pane)) deck.prefSetFlag(DECK_PREF_FLAG_ATTRIB_HINT, 0);
        // The subscriptions come after the first SetAgent, once the panes exist and the starting
        // agent is known.
        FrameSubscribeMsg(frameId, GM_DECK_BUILDER_UI_MSG_AGENT);
        FrameSubscribeMsg(frameId, GM_DECK_BUILDER_UI_MSG_GET_AGENT);
        FrameSubscribeMsg(frameId, CHAR_UI_PROFESSION_BITS);
        FrameSubscribeMsg(frameId, CHAR_UI_PROFESSION);
        FrameSubscribeMsg(frameId, PREF_MSG_FLAG);
        if (Has(GM_DECK_PANE_SKILLS) && mobile) FrameSubscribeMsg(frameId, FRAME_MSG_TOOLTIP_QUERY);
    }
    void OnDestroy() override {
        // Set before the broadcast, so a window that reacts by asking for an agent gets no answer
        // from this one. The 0 sent is ignored by other deck builders, which keep their agent.
        m_destroying = true;
        FrameBroadcastMsg(GM_DECK_BUILDER_UI_MSG_AGENT, 0, nullptr);
    }
    void OnLayout(uintptr_t record) override {
        const FrameMsgLayout& layout = *(const FrameMsgLayout*)record;
        const bool mobile = AttribCallsGet().mobileHud();
        // Frame coordinates grow upward: the children are stacked down from the top edge.
        float top = layout.height;
        // Hidden children count as absent, so they take up no room.
        const uint32_t roster = Shown(GM_DECK_BUILDER_CHILD_ROSTER), divider = Shown(GM_DECK_BUILDER_CHILD_DIVIDER);
        if (roster || divider) {
            if (mobile) {
                // Side by side from the left, each as tall as it asks.
                float x = 0, row = 0;
                for (uint32_t child : {roster, divider}) {
                    if (!child) continue;
                    MathVec2 size = {0, 0};
                    FrameMeasure(&size, child, {0, layout.height});
                    // Positions name the lower edge, so a child 40 high in a window of 300 is
                    // placed at 260 and hangs from the top.
                    FrameSetRect(child, {x, layout.height - size.y}, size);
                    x += size.x, row = std::max(row, size.y);
                }
                top -= row;
            } else {
                // Full width, one below the other: in a window 400 high a roster of 100 sits at
                // 300 and a divider of 10 at 290, and the gap then leaves top at 287.
                for (uint32_t child : {roster, divider}) {
                    if (!child) continue;
                    MathVec2 size = {0, 0};
                    FrameMeasure(&size, child, {layout.width, 0});
                    top -= size.y;
                    FrameSetRect(child, {0, top}, {layout.width, size.y});
                }
            }
            top -= DECK_ROSTER_GAP;
        }
        // The templates menu, the label and the drop list share a row.
        const uint32_t menu = Shown(GM_DECK_BUILDER_CHILD_TEMPLATES), label = Shown(GM_DECK_BUILDER_CHILD_LABEL);
        const uint32_t drop = Shown(GM_DECK_BUILDER_CHILD_PROFESSIONS);
        if (menu || label || drop) {
            MathVec2 menuSize = {0, 0}, labelSize = {0, 0}, dropSize = {0, 0};
            if (menu) FrameMeasure(&menuSize, menu, {layout.width, 0});
            if (label) FrameMeasure(&labelSize, label, {layout.width, 0});
            if (drop) FrameMeasure(&dropSize, drop, {layout.width, 0});
            const float row = std::max({menuSize.y, labelSize.y, dropSize.y});
            top -= row;
            // Each child starts where the one before it ends. With a menu 20 wide and a label 60
            // wide, the label starts at 31 and the drop list at 96. An absent child has width 0,
            // but its margin stays.
            const float menuX = 1, labelX = menuX + menuSize.x + DECK_LABEL_INDENT;
            const float dropX = labelX + labelSize.x + DECK_DROP_GAP;
            // Centred in the row: a child 16 high in a row of 24 is raised by 4.
            if (menu) FrameSetRect(menu, {menuX, top + (row - menuSize.y) / 2}, menuSize);
            if (label) FrameSetRect(label, {labelX, top + (row - labelSize.y) / 2}, labelSize);
            // The drop list takes the rest of the width. The lower bound keeps its width above
            // zero when the label and menu leave no room.
            if (drop)
                FrameSetRect(drop, {dropX, top + (row - dropSize.y) / 2},
                             {std::max(layout.width - dropX, 1e-6f), dropSize.y});
            top -= DECK_PANE_GAP;
        }
        if (const uint32_t pane = Shown(GM_DECK_BUILDER_CHILD_ATTRIBUTES)) {
            MathVec2 size = {0, 0};
            FrameMeasure(&size, pane, {layout.width, 0});
            top -= size.y;
            FrameSetRect(pane, {0, top}, {layout.width, size.y});
            top -= DECK_PANE_GAP;
        }
        float bottom = 0;
        // The tip takes the bottom quarter whenever the child exists, shown or not. In a window
        // 400 high it covers 0 to 100 and the skills start at 106.
        if (const uint32_t tip = FrameGetChild(frameId, GM_DECK_BUILDER_CHILD_TIP)) {
            const float height = layout.height / 4;
            FrameSetRect(tip, {0, 0}, {layout.width, height});
            bottom = height + DECK_PANE_GAP;
        }
        // The skills get whatever is left between bottom and top, or height 0 when the other panes
        // have used it up.
        if (const uint32_t skills = FrameGetChild(frameId, GM_DECK_BUILDER_CHILD_SKILLS))
            FrameSetRect(skills, {0, bottom}, {layout.width, top > bottom ? top - bottom : 0});
    }
    void OnMeasure(uintptr_t record) override {
        const FrameMsgMeasure& measure = *(const FrameMsgMeasure*)record;
        // Only the mobile HUD's strips of one pane ask the window its size.
        if (!measure.result || !AttribCallsGet().mobileHud()) return;
        auto sizeOf = [&](uint32_t code) {
            MathVec2 size = {0, 0};
            if (const uint32_t child = FrameGetChild(frameId, code))
                FrameMeasure(&size, child, {measure.width, measure.height});
            return size;
        };
        // The roster is tested first, so a window with several panes reports the roster strip. Its
        // height is the roster's alone. A window with neither pane leaves the result untouched.
        if (Has(GM_DECK_PANE_ROSTER)) {
            const MathVec2 roster = sizeOf(GM_DECK_BUILDER_CHILD_ROSTER), divider = sizeOf(GM_DECK_BUILDER_CHILD_DIVIDER);
            *measure.result = {roster.x + divider.x + DECK_ROSTER_GAP, roster.y};
        } else if (Has(GM_DECK_PANE_PROFESSION)) {
            // The extra 16 equals the margins OnLayout puts in this row, 1 + 10 + 5, so at the
            // measured width the drop list gets exactly the width it asked for.
            const MathVec2 label = sizeOf(GM_DECK_BUILDER_CHILD_LABEL), drop = sizeOf(GM_DECK_BUILDER_CHILD_PROFESSIONS),
                           menu = sizeOf(GM_DECK_BUILDER_CHILD_TEMPLATES);
            *measure.result = {label.x + drop.x + menu.x + DECK_ROW_MEASURE_EXTRA, std::max({label.y, drop.y, menu.y})};
        }
    }
    bool AnswerMsg(const FrameMsgHdr* hdr, uintptr_t msg, void* result, int32_t* answer) {
        *answer = 0;
        if (hdr->msgId == GM_DECK_BUILDER_UI_MSG_AGENT) {
            // 0 comes from a window that is closing and must not clear the agent here.
            if (msg) SetAgent((uint32_t)msg);
            return true;
        }
        if (hdr->msgId == CHAR_UI_PROFESSION_BITS || hdr->msgId == CHAR_UI_PROFESSION) {
            // Both messages start with the id of the agent concerned; changes of other agents do
            // not touch the list.
            if (msg && m_agent && *(const uint32_t*)msg == m_agent) FillProfessions();
            return false;
        }
        if (hdr->msgId == GM_DECK_BUILDER_UI_MSG_GET_AGENT) {
            // A window being destroyed leaves the result alone, so its agent is not picked up by a
            // new window.
            if (result && !m_destroying) *(uint32_t*)result = m_agent;
            return true;
        }
        if (hdr->msgId == PREF_MSG_FLAG) {
            const PrefMsg* pref = (const PrefMsg*)msg;
            if (pref && pref->pref == GM_DECK_PREF_FLAG_EDIT) {
                if (const uint32_t tip = FrameGetChild(frameId, GM_DECK_BUILDER_CHILD_TIP))
                    FrameShowAlt(tip, pref->payload != 0);
                // Needed even without a tip, since the handler does not know which panes react to
                // the flag.
                FrameInvalidateLayout(frameId);
            }
            return false;
        }
        if (hdr->msgId == GM_DECK_BUILDER_MSG_GET_TITLE) {
            // The pointer leads into m_title and holds until the title is next set or the window
            // goes.
            if (result) *(const wchar**)result = m_title.c_str();
            return true;
        }
        return false;
    }

    void OnNotify(uintptr_t record) override {
        const FrameNotifyRecord& notify = *(const FrameNotifyRecord*)record;
        if (notify.childCode == GM_DECK_BUILDER_CHILD_ROSTER && notify.notifyId == GM_POSSE_ROSTER_NOTIFY_CHOSEN) {
            if (notify.wparam) SetAgent((uint32_t)notify.wparam);
            return;
        }
        if (notify.childCode != GM_DECK_BUILDER_CHILD_PROFESSIONS || notify.notifyId != CTL_DROPLIST_NOTIFY_SELECTED ||
            !m_agent)
            return;
        const uint32_t drop = FrameGetChild(frameId, GM_DECK_BUILDER_CHILD_PROFESSIONS);
        // An index past the end is dropped, which includes a negative one read as unsigned.
        if (notify.wparam >= CtlDropListGetCount(drop)) return;
        // Only the request goes out here. The list is refilled when a profession message for this
        // agent arrives.
        GmDeckCallsGet().setSecondary(m_agent, CtlDropListGetItemData(drop, (uint32_t)notify.wparam));
    }

private:
    bool Has(uint32_t pane) const { return (m_panes & pane) != 0; }
    // A child of the table; all but the skills pane stay hidden in chapter-5 missions. A table without the
    // child's procedure (the fuzz program's) leaves it out.
    uint32_t Make(uint32_t code, uint32_t style, FrameProc proc) {
        if (!proc) return 0;
        const uint32_t child = FrameCreate(frameId, style, code, proc, 0, nullptr);
        if (child && GmDeckCallsGet().chapter5()) FrameShow(child, 0);
        return child;
    }
    // Gives 0 for a missing child and for a hidden one, so callers need a single test.
    uint32_t Shown(uint32_t code) const {
        const uint32_t child = FrameGetChild(frameId, code);
        return child && FrameIsShown(child) ? child : 0;
    }
    void ShowTitle() {
        const GmDeckCalls& deck = GmDeckCallsGet();
        const wchar* title = TextGet(deck.chapter5() ? DECK_TEXT_TITLE_CH5 : DECK_TEXT_TITLE);
        // The agent's name joins the title only while the roster is visible.
        const wchar* name = m_agent && Shown(GM_DECK_BUILDER_CHILD_ROSTER) ? deck.agentName(m_agent) : nullptr;
        if (name) {
            // Both arrays have to live until TextFormat returns, as it is given their pointers.
            TArray<wchar> first, second;
            TextAppendCoded(&first, title);
            TextAppendCoded(&second, name);
            title = TextFormat(DECK_TEXT_TITLE_AGENT, TEXT_PARAM_SEGMENT1, (const wchar*)first.Ptr(),
                               TEXT_PARAM_SEGMENT1 + 1, (const wchar*)second.Ptr());
        }
        // A copy is kept because GM_DECK_BUILDER_MSG_GET_TITLE answers from it later.
        m_title = title;
        FrameSetTitle(frameId, title);
    }

    // The secondary-profession choices of the agent; enabled only in an outpost with a choice to make.
    void FillProfessions() {
        const uint32_t drop = FrameGetChild(frameId, GM_DECK_BUILDER_CHILD_PROFESSIONS);
        if (!drop) return;
        CtlDropListClear(drop);
        uint32_t choices[DECK_PROFESSIONS];
        unsigned selected = 0;
        uint32_t heroMark = 0;
        // A count of 0, for no agent or unusable professions, leaves the list empty and disabled.
        const unsigned count = GmDeckProfessionChoices(m_agent, choices, &selected, &heroMark);
        const AttribCalls& calls = AttribCallsGet();
        uint32_t primary = 0, secondary = 0;
        // Read again because GmDeckProfessionChoices returns only the rows. A nonzero count means
        // the agent was given and its professions were in range.
        if (count) GmDeckCallsGet().professions(m_agent, &primary, &secondary);
        for (unsigned i = 0; i < count; ++i) {
            const wchar* primaryName = TextGet(primary ? calls.professionName(primary) : DECK_WINDOW_TEXT_NONE);
            const wchar* text = primaryName;
            // Choice 0 is the row without a secondary profession and shows the primary's name
            // alone.
            if (choices[i]) {
                TArray<wchar> first;
                TextAppendCoded(&first, primaryName);
                text = TextFormat(DECK_TEXT_TWO_PROFESSIONS, TEXT_PARAM_SEGMENT1, (const wchar*)first.Ptr(),
                                  TEXT_PARAM_SEGMENT1 + 1, TextGet(calls.professionName(choices[i])));
            }
            if (heroMark) text = TextConcatId(text, heroMark);
            // The profession is stored as item data because row and profession differ: the rows
            // skip the primary and whatever is not allowed. OnNotify reads it back.
            CtlDropListAddItem(drop, text, choices[i]);
        }
        if (count) CtlDropListSetSelection(drop, (int32_t)selected);
        // A single row is the present state, so there is nothing to choose.
        FrameEnable(drop, calls.mapKind() == 0 && count >= 2);
    }

    void SetAgent(uint32_t agent) {
        // Ends the exchange between windows: each one that takes a new agent broadcasts it again,
        // and a window that already holds it stops here. For that, m_agent has to be stored before
        // any message goes out.
        if (agent == m_agent) return;
        m_agent = agent;
        if (const uint32_t pane = FrameGetChild(frameId, GM_DECK_BUILDER_CHILD_ATTRIBUTES))
            FrameSendMsg(pane, ATTRIB_PANE_MSG_SET_AGENT, agent, nullptr);
        if (const uint32_t skills = FrameGetChild(frameId, GM_DECK_BUILDER_CHILD_SKILLS))
            FrameSendMsg(skills, GM_DECK_SKILLS_MSG_SET_AGENT, agent, nullptr);
        // A tip that is already open follows the agent; on the mobile HUD ShowSlotTip may then
        // replace it.
        if (const uint32_t tip = FrameGetChild(frameId, GM_DECK_BUILDER_CHILD_TIP))
            FrameSendMsg(tip, GM_DECK_BUILDER_TIP_MSG_SET_AGENT, agent, nullptr);
        if (const uint32_t menu = FrameGetChild(frameId, GM_DECK_BUILDER_CHILD_TEMPLATES))
            FrameSendMsg(menu, TEMPLATES_MENU_MSG_SET_AGENT, agent, nullptr);
        FillProfessions();
        // Partial windows, such as strips of a single pane, leave their title alone.
        if (m_panes == GM_DECK_PANE_ALL) ShowTitle();
        // Sent after this window's own panes are up to date, since receivers may ask it questions
        // in return.
        FrameBroadcastMsg(GM_DECK_BUILDER_UI_MSG_AGENT, agent, nullptr);
        if (Has(GM_DECK_PANE_SKILLS) && AttribCallsGet().mobileHud()) ShowSlotTip();
    }
    // The mobile HUD's tooltip child: the skill in the first slot of the agent's bar. Without one the
    // tooltip shown before stays, told the new agent.
    void ShowSlotTip() {
        const GmDeckCalls& deck = GmDeckCallsGet();
        const uint32_t skill = deck.barSkill(m_agent, 0);
        // Covers an empty slot, an id past the skill table and a table without a tip procedure. It
        // returns before the old tip is destroyed.
        if (!skill || skill >= DECK_SKILLS || !deck.skillTipProc) return;
        // Both tips use the same child code, so the old one has to go first.
        if (const uint32_t tip = FrameGetChild(frameId, GM_DECK_BUILDER_CHILD_TIP)) FrameDestroy(tip);
        const TipSkillMsgCreate create = {skill, 0,
                                          m_agent ? (uint32_t)TipSkillMsgCreate::POWER_AGENT
                                                  : (uint32_t)TipSkillMsgCreate::POWER_RANGE,
                                          m_agent, 0};
        FrameCreate(frameId, DECK_PANE_STYLE, GM_DECK_BUILDER_CHILD_TIP, deck.skillTipProc, (uintptr_t)&create, nullptr);
        FrameInvalidateLayout(frameId);
    }

    // 0 means no agent. SetAgent is the one place that changes it.
    uint32_t m_agent = 0;
    uint32_t m_panes = GM_DECK_PANE_ALL;
    std::u16string m_title; // coded, as last set
    bool m_destroying = false;
};

} // namespace

int32_t GmDeckBuilderProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    // A skill dragged off a bar slot over the window, in an outpost: the answer tells the slot to let it go.
    if (hdr->msgId == FRAME_MSG_DRAG_QUERY && msg) {
        // The drag's kind is tested before its data is read as GmSkillDragData, because other
        // kinds may carry something else. The message still goes on to the class below.
        const FrameMsgDrag& drag = *(const FrameMsgDrag*)msg;
        if (drag.value == MOUSE_OP_DRAG_SKILL && drag.data && drag.acceptWord &&
            ((const GmSkillDragData*)drag.data)->hotKeyIndex != SKILL_DRAG_FROM_OUTSIDE &&
            GmDeckCallsGet().mapKind() == 0)
            *drag.acceptWord = DECK_DRAG_TAKEN;
    }
    // The mobile HUD: a tooltip asked for inside the window's grandparent shows in the window instead.
    if (hdr->msgId == FRAME_MSG_TOOLTIP_QUERY && msg && AttribCallsGet().mobileHud()) {
        const FrameMsgTooltipQuery& query = *(const FrameMsgTooltipQuery*)msg;
        // A window without a parent has no such surroundings to test and takes any tooltip that
        // comes with a procedure and creation data.
        const uint32_t grandparent = FrameGetParent(FrameGetParent(hdr->frameId));
        if (query.createParam && query.frameProc &&
            (!FrameGetParent(hdr->frameId) || FrameIsAncestor(grandparent, query.ownerId))) {
            if (const uint32_t tip = FrameGetChild(hdr->frameId, GM_DECK_BUILDER_CHILD_TIP)) FrameDestroy(tip);
            FrameCreate(hdr->frameId, DECK_PANE_STYLE, GM_DECK_BUILDER_CHILD_TIP, query.frameProc, query.createParam,
                        nullptr);
            // Tells the asker not to show its own tooltip as well.
            if (query.cancel) *query.cancel = 1;
            FrameInvalidateLayout(hdr->frameId);
        }
    }
    return UiCtlInstance<GmDeckBuilder>::Proc(hdr, msg, result);
}

const wchar* GmDeckBuilderGetTitle(uint32_t frameId) {
    // Stays the answer for an invalid frame or one that does not know the message, so callers do
    // not get null. Otherwise the pointer belongs to the window and should be copied if kept.
    const wchar* title = u"";
    if (FrameIsValid(frameId)) FrameSendMsg(frameId, GM_DECK_BUILDER_MSG_GET_TITLE, 0, &title);
    return title;
}

// Fills out in rising order and returns the number of rows; selected is the row of the present
// secondary. With primary 1, secondary 0 and allowed bits 0xE the rows are 0, 2, 3 and selected is
// 0. With secondary 3 they become 2, 3 and selected is 1. Both other outputs are set even when
// nothing is offered.
unsigned GmDeckProfessionChoices(uint32_t agent, uint32_t out[11], unsigned* selected, uint32_t* heroMark) {
    *selected = 0;
    *heroMark = 0;
    if (!agent) return 0;
    const AttribCalls& calls = AttribCallsGet();
    uint32_t primary = 0, secondary = 0;
    // The character module's professions: the agent view's follow them only later.
    GmDeckCallsGet().professions(agent, &primary, &secondary);
    // Values past the table would match no row and have no name to show, so the agent gets no
    // list.
    if (primary >= DECK_PROFESSIONS || secondary >= DECK_PROFESSIONS) {
        LogMsg(LOG_ERROR, "GmDeckBuilder: agent %u has professions %u and %u, past the %u professions; none offered",
               agent, primary, secondary, DECK_PROFESSIONS);
        return 0;
    }
    if (secondary && secondary == primary) {
        // Why: the professions are the server's; equal ones are shown as no secondary profession.
        LogMsg(LOG_ERROR, "GmDeckBuilder: agent %u has profession %u as primary and secondary; shown as none", agent,
               primary);
        // With 0 as the secondary, row 0 is listed and selected. Otherwise the primary would
        // appear as its own second profession.
        secondary = 0;
    }
    uint32_t allowed = calls.secondaryBits(agent);
    bool heroFound = false;
    uint32_t heroFlags = 0;
    // A hero is offered every profession, whatever its secondary bits say. An agent that is not a
    // hero keeps those bits and a heroMark of 0.
    if (calls.hero(agent, &heroFound, &heroFlags)) {
        if (!heroFound) {
            LogMsg(LOG_ERROR, "GmDeckBuilder: hero agent %u has no hero record; no professions offered", agent);
            return 0;
        }
        allowed = DECK_ALL_PROFESSIONS;
        *heroMark = heroFlags ? DECK_TEXT_HERO_MARKED : DECK_TEXT_HERO_PLAIN;
    }
    unsigned count = 0;
    for (uint32_t p = 0; p < DECK_PROFESSIONS; ++p) {
        // The present secondary is kept even if it is 0 or no longer allowed, so there is a row to
        // select. Any other row is dropped if it is 0, the primary, or not allowed. Choosing none
        // is thus offered only while there is no secondary.
        if (p != secondary && (p == 0 || p == primary || !((allowed >> p) & 1))) continue;
        // Taken before count moves on, so it is a row index and not a profession number.
        if (p == secondary) *selected = count;
        out[count++] = p;
    }
    return count;
}
