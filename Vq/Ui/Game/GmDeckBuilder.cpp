// GmDeckBuilder.cpp: the deck builder window with its attribute pane. It starts on the controlled character,
// tells the other windows its agent and follows theirs.
#include "Vq/Ui/Game/GmDeckBuilder.h"

#include "Base/Rtl/Log.h"
#include "Engine/Controls/CtlDropList.h"
#include "Engine/Controls/CtlTextMl.h"
#include "Engine/Text/Text.h"
#include "Vq/Ui/Game/Attributes/Attrib.h"
#include "Vq/Ui/Game/Attributes/AttribLocal.h"
#include "Vq/Ui/Game/GmDeckBuilderLocal.h"
#include "Vq/Ui/Game/GmSkSlot.h"
#include "Vq/Char/Cli/ChCliMorale.h"
#include "Vq/Ui/Controls/UiCtlSkin.h"
#include "Vq/Ui/UiCtlHandler.h"

#include <algorithm>

namespace {

constexpr uint32_t DECK_PANE_STYLE = 0x100;
constexpr float DECK_PANE_GAP = 6;
constexpr int32_t DECK_DRAG_TAKEN = 5;
constexpr uint32_t DECK_WINDOW_TEXT_NONE = 3, DECK_TEXT_LABEL = 44161, DECK_TEXT_TWO_PROFESSIONS = 44162;
constexpr uint32_t DECK_LABEL_TEXT_STYLE = 8;
constexpr float DECK_LABEL_INDENT = 10, DECK_DROP_GAP = 5;
constexpr uint32_t DECK_TEXT_TITLE = 35886;
constexpr uint32_t DECK_PROFESSIONS = 11, DECK_ALL_PROFESSIONS = 2047;
constexpr uint32_t DECK_TEXT_HERO_MARKED = 10, DECK_TEXT_HERO_PLAIN = 11;

class GmDeckBuilder : public UiCtlHandler {
public:
    void OnCreate(uintptr_t) override {
        FrameCreate(frameId, DECK_PANE_STYLE, GM_DECK_BUILDER_CHILD_ATTRIBUTES, AttribPaneProc, 0, nullptr);
        const uint32_t drop =
            FrameCreate(frameId, DECK_PANE_STYLE, GM_DECK_BUILDER_CHILD_PROFESSIONS, UiCtlDropListSkinProc, 0, nullptr);
        FrameEnable(drop, 0);
        const uint32_t label = FrameCreate(frameId, DECK_PANE_STYLE, GM_DECK_BUILDER_CHILD_LABEL, CtlTextMlProc, 0, nullptr);
        FrameSetTextStyle(label, DECK_LABEL_TEXT_STYLE);
        CtlTextMlSetText(label, TextGet(DECK_TEXT_LABEL));
        FrameCreate(frameId, DECK_PANE_STYLE, GM_DECK_BUILDER_CHILD_SKILLS, GmDeckSkillsProc, 0, nullptr);
        FrameSetTitle(frameId, TextGet(DECK_TEXT_TITLE));
        FrameSubscribeMsg(frameId, GM_DECK_BUILDER_UI_MSG_AGENT);
        FrameSubscribeMsg(frameId, GM_DECK_BUILDER_UI_MSG_GET_AGENT);
        FrameSubscribeMsg(frameId, CHAR_UI_PROFESSION_BITS);
        FrameSubscribeMsg(frameId, CHAR_UI_PROFESSION);
        SetAgent(AttribCallsGet().controlledAgent());
    }
    void OnDestroy() override {
        m_destroying = true;
        FrameBroadcastMsg(GM_DECK_BUILDER_UI_MSG_AGENT, 0, nullptr);
    }
    void OnLayout(uintptr_t record) override {
        const FrameMsgLayout& layout = *(const FrameMsgLayout*)record;
        float top = layout.height;
        // The label and the drop list share a row at the top.
        const uint32_t label = FrameGetChild(frameId, GM_DECK_BUILDER_CHILD_LABEL);
        const uint32_t drop = FrameGetChild(frameId, GM_DECK_BUILDER_CHILD_PROFESSIONS);
        if (label && drop) {
            MathVec2 labelSize = {0, 0}, dropSize = {0, 0};
            FrameMeasure(&labelSize, label, {layout.width, 0});
            FrameMeasure(&dropSize, drop, {layout.width, 0});
            const float row = std::max(labelSize.y, dropSize.y), labelX = 1 + DECK_LABEL_INDENT;
            const float dropX = labelX + labelSize.x + DECK_DROP_GAP;
            top -= row;
            FrameSetRect(label, {labelX, top + (row - labelSize.y) / 2}, labelSize);
            FrameSetRect(drop, {dropX, top + (row - dropSize.y) / 2},
                         {std::max(layout.width - dropX, 1e-6f), dropSize.y});
            top -= DECK_PANE_GAP;
        }
        if (const uint32_t pane = FrameGetChild(frameId, GM_DECK_BUILDER_CHILD_ATTRIBUTES)) {
            MathVec2 size = {0, 0};
            FrameMeasure(&size, pane, {layout.width, 0});
            top -= size.y;
            FrameSetRect(pane, {0, top}, {layout.width, size.y});
            top -= DECK_PANE_GAP;
        }
        if (const uint32_t skills = FrameGetChild(frameId, GM_DECK_BUILDER_CHILD_SKILLS))
            FrameSetRect(skills, {0, 0}, {layout.width, top > 0 ? top : 0});
    }
    bool AnswerMsg(const FrameMsgHdr* hdr, uintptr_t msg, void* result, int32_t* answer) {
        *answer = 0;
        if (hdr->msgId == GM_DECK_BUILDER_UI_MSG_AGENT) {
            if (msg) SetAgent((uint32_t)msg);
            return true;
        }
        if (hdr->msgId == CHAR_UI_PROFESSION_BITS || hdr->msgId == CHAR_UI_PROFESSION) {
            if (msg && m_agent && *(const uint32_t*)msg == m_agent) FillProfessions();
            return false;
        }
        if (hdr->msgId == GM_DECK_BUILDER_UI_MSG_GET_AGENT) {
            if (result && !m_destroying) *(uint32_t*)result = m_agent;
            return true;
        }
        return false;
    }

    void OnNotify(uintptr_t record) override {
        const FrameNotifyRecord& notify = *(const FrameNotifyRecord*)record;
        if (notify.childCode != GM_DECK_BUILDER_CHILD_PROFESSIONS || notify.notifyId != CTL_DROPLIST_NOTIFY_SELECTED ||
            !m_agent)
            return;
        const uint32_t drop = FrameGetChild(frameId, GM_DECK_BUILDER_CHILD_PROFESSIONS);
        if (notify.wparam >= CtlDropListGetCount(drop)) return;
        GmDeckCallsGet().setSecondary(m_agent, CtlDropListGetItemData(drop, (uint32_t)notify.wparam));
    }

private:
    // The secondary-profession choices of the agent; enabled only in an outpost with a choice to make.
    void FillProfessions() {
        const uint32_t drop = FrameGetChild(frameId, GM_DECK_BUILDER_CHILD_PROFESSIONS);
        if (!drop) return;
        CtlDropListClear(drop);
        uint32_t choices[DECK_PROFESSIONS];
        unsigned selected = 0;
        uint32_t heroMark = 0;
        const unsigned count = GmDeckProfessionChoices(m_agent, choices, &selected, &heroMark);
        const AttribCalls& calls = AttribCallsGet();
        uint32_t primary = 0, secondary = 0;
        if (count) calls.professions(m_agent, &primary, &secondary);
        for (unsigned i = 0; i < count; ++i) {
            const wchar* primaryName = TextGet(primary ? calls.professionName(primary) : DECK_WINDOW_TEXT_NONE);
            const wchar* text = primaryName;
            if (choices[i]) {
                TArray<wchar> first;
                TextAppendCoded(&first, primaryName);
                text = TextFormat(DECK_TEXT_TWO_PROFESSIONS, TEXT_PARAM_SEGMENT1, (const wchar*)first.Ptr(),
                                  TEXT_PARAM_SEGMENT1 + 1, TextGet(calls.professionName(choices[i])));
            }
            if (heroMark) text = TextConcatId(text, heroMark);
            CtlDropListAddItem(drop, text, choices[i]);
        }
        if (count) CtlDropListSetSelection(drop, (int32_t)selected);
        FrameEnable(drop, calls.mapKind() == 0 && count >= 2);
    }

    void SetAgent(uint32_t agent) {
        if (agent == m_agent) return;
        m_agent = agent;
        if (const uint32_t pane = FrameGetChild(frameId, GM_DECK_BUILDER_CHILD_ATTRIBUTES))
            FrameSendMsg(pane, ATTRIB_PANE_MSG_SET_AGENT, agent, nullptr);
        if (const uint32_t skills = FrameGetChild(frameId, GM_DECK_BUILDER_CHILD_SKILLS))
            FrameSendMsg(skills, GM_DECK_SKILLS_MSG_SET_AGENT, agent, nullptr);
        FillProfessions();
        FrameBroadcastMsg(GM_DECK_BUILDER_UI_MSG_AGENT, agent, nullptr);
    }

    uint32_t m_agent = 0;
    bool m_destroying = false;
};

} // namespace

int32_t GmDeckBuilderProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    // A skill dragged off a bar slot over the window, in an outpost: the answer tells the slot to let it go.
    if (hdr->msgId == FRAME_MSG_DRAG_QUERY && msg) {
        const FrameMsgDrag& drag = *(const FrameMsgDrag*)msg;
        if (drag.value == MOUSE_OP_DRAG_SKILL && drag.data && drag.acceptWord &&
            ((const GmSkillDragData*)drag.data)->hotKeyIndex != SKILL_DRAG_FROM_OUTSIDE &&
            GmDeckCallsGet().mapKind() == 0)
            *drag.acceptWord = DECK_DRAG_TAKEN;
    }
    return UiCtlInstance<GmDeckBuilder>::Proc(hdr, msg, result);
}

unsigned GmDeckProfessionChoices(uint32_t agent, uint32_t out[11], unsigned* selected, uint32_t* heroMark) {
    *selected = 0;
    *heroMark = 0;
    if (!agent) return 0;
    const AttribCalls& calls = AttribCallsGet();
    uint32_t primary = 0, secondary = 0;
    calls.professions(agent, &primary, &secondary);
    if (primary >= DECK_PROFESSIONS || secondary >= DECK_PROFESSIONS) {
        LogMsg(LOG_ERROR, "GmDeckBuilder: agent %u has professions %u and %u, past the %u professions; none offered",
               agent, primary, secondary, DECK_PROFESSIONS);
        return 0;
    }
    if (secondary && secondary == primary) {
        // Why: the professions are the server's; equal ones are shown as no secondary profession.
        LogMsg(LOG_ERROR, "GmDeckBuilder: agent %u has profession %u as primary and secondary; shown as none", agent,
               primary);
        secondary = 0;
    }
    uint32_t allowed = calls.secondaryBits(agent);
    bool heroFound = false;
    uint32_t heroFlags = 0;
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
        if (p != secondary && (p == 0 || p == primary || !((allowed >> p) & 1))) continue;
        if (p == secondary) *selected = count;
        out[count++] = p;
    }
    return count;
}
