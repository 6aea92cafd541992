// GmPosseRoster.cpp: the roster stand-in: one agent picture per agent (the controlled character and its
// activated heroes), the choice with its highlight, rebuilt when heroes come and go.
#include "Vq/Ui/Game/GmPosseRoster.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"
#include "Vq/Char/Cli/CharCli.h"
#include "Vq/Ui/Game/GmAgentDoll.h"
#include "Vq/Ui/UiCtlHandler.h"

#include <algorithm>
#include <vector>

namespace {

constexpr uint32_t ROSTER_PICTURE_STYLE = 0x7300;
constexpr uint32_t ROSTER_COLOUR_OTHER = 0xFF100060, ROSTER_COLOUR_CHOSEN = 0xFFF0D050;
constexpr uint32_t ROSTER_AGENT_MAX = 0xFFFFFF;
constexpr unsigned ROSTER_PLACES = 8;
constexpr float ROSTER_PICTURE_WIDTH = 45;

GmPosseRosterCalls s_rosterCalls = GmPosseRosterDefaultCalls();

class GmPosseRoster : public UiCtlHandler {
public:
    void OnCreate(uintptr_t) override {
        for (uint32_t id : {(uint32_t)CHAR_UI_HERO_ACTIVATED, (uint32_t)CHAR_UI_HERO_DEACTIVATED})
            FrameSubscribeMsg(frameId, id);
        Rebuild();
        m_chosen = s_rosterCalls.controlledAgent();
        Highlight(m_chosen, true);
    }

    void OnNotify(uintptr_t record) override {
        const FrameNotifyRecord& n = *(const FrameNotifyRecord*)record;
        if (n.childCode < GM_POSSE_ROSTER_CHILD_AGENT_FIRST || n.notifyId != AGENT_DOLL_NOTIFY_MOUSE_DOWN) return;
        Choose(n.childCode - GM_POSSE_ROSTER_CHILD_AGENT_FIRST);
    }

    void OnMeasure(uintptr_t record) override {
        const FrameMsgMeasure& m = *(const FrameMsgMeasure*)record;
        const float w = Width(m.width);
        if (m.result) *m.result = {w * (float)m_agents.size(), 1.5f * w};
    }

    void OnLayout(uintptr_t record) override {
        const FrameMsgLayout& l = *(const FrameMsgLayout*)record;
        const float w = Width(l.width);
        float x = 0;
        for (uint32_t agent : m_agents) {
            if (const uint32_t picture = Picture(agent)) FrameSetRect(picture, {x, l.height - 1.5f * w}, {w, 1.5f * w});
            x += w;
        }
    }

    bool AnswerMsg(const FrameMsgHdr* hdr, uintptr_t msg, void* result, int32_t* answer) {
        *answer = 0;
        switch (hdr->msgId) {
        case GM_POSSE_ROSTER_MSG_GET_AGENT:
            if (!result) ASSERT_TEXT("agentId");
            *(uint32_t*)result = m_chosen;
            *answer = (int32_t)m_chosen;
            return true;
        case GM_POSSE_ROSTER_MSG_SET_AGENT: Choose((uint32_t)msg); return true;
        case CHAR_UI_HERO_ACTIVATED:
        case CHAR_UI_HERO_DEACTIVATED:
            Rebuild();
            if (!Picture(m_chosen)) Choose(s_rosterCalls.controlledAgent());
            return true;
        default: return false;
        }
    }

private:
    uint32_t Picture(uint32_t agent) const {
        return agent && agent <= ROSTER_AGENT_MAX ? FrameGetChild(frameId, GM_POSSE_ROSTER_CHILD_AGENT_FIRST + agent) : 0;
    }
    float Width(float available) const {
        const unsigned n = std::max<unsigned>((unsigned)m_agents.size(), 1);
        return std::min(ROSTER_PICTURE_WIDTH, available / (float)n);
    }

    void Rebuild() {
        for (uint32_t agent : m_agents)
            if (const uint32_t picture = Picture(agent)) FrameDestroy(picture);
        m_agents.clear();
        Add(s_rosterCalls.controlledAgent());
        unsigned index = 0;
        while (const CharCliHeroActive* hero = s_rosterCalls.heroEnum(&index))
            if (m_agents.size() < ROSTER_PLACES) Add(hero->agent);
        if (m_chosen) Highlight(m_chosen, true);
        FrameInvalidateLayout(frameId);
    }

    void Add(uint32_t agent) {
        if (!agent || agent > ROSTER_AGENT_MAX || Picture(agent)) return;
        const uint32_t picture =
            FrameCreate(frameId, ROSTER_PICTURE_STYLE, GM_POSSE_ROSTER_CHILD_AGENT_FIRST + agent, GmAgentDollProc, 0, nullptr);
        FrameSendMsg(picture, AGENT_DOLL_MSG_SET_AGENT, agent, nullptr);
        Colour(picture, ROSTER_COLOUR_OTHER);
        m_agents.push_back(agent);
    }

    static void Colour(uint32_t picture, uint32_t argb) {
        const uint8_t rgba[4] = {(uint8_t)(argb >> 16), (uint8_t)(argb >> 8), (uint8_t)argb, (uint8_t)(argb >> 24)};
        FrameSendMsg(picture, AGENT_DOLL_MSG_BACKGROUND, (uintptr_t)rgba, nullptr);
    }

    void Highlight(uint32_t agent, bool on) const {
        const uint32_t picture = Picture(agent);
        if (!picture) return;
        Colour(picture, on ? ROSTER_COLOUR_CHOSEN : ROSTER_COLOUR_OTHER);
        FrameSendMsg(picture, AGENT_DOLL_MSG_HIGHLIGHT_B, on ? 1 : 0, nullptr);
    }

    void Choose(uint32_t agent) {
        if (agent == m_chosen) return;
        if (!Picture(agent)) {
            // Why: the agent comes from another window's memory; one the roster does not list is not chosen.
            LogMsg(LOG_ERROR, "GmPosseRoster: agent %u is neither the character nor one of its heroes; not chosen",
                   agent);
            return;
        }
        const uint32_t previous = m_chosen;
        m_chosen = agent;
        Highlight(previous, false);
        Highlight(agent, true);
        if (previous) FrameNotify(frameId, GM_POSSE_ROSTER_NOTIFY_CHOSEN, agent, 0);
    }

    std::vector<uint32_t> m_agents;
    uint32_t m_chosen = 0;
};

} // namespace

GmPosseRosterCalls GmPosseRosterDefaultCalls() {
    GmPosseRosterCalls calls = {};
    calls.controlledAgent = CharCliAgentGetControlled;
    calls.heroEnum = CharCliHeroEnumActive;
    return calls;
}

void GmPosseRosterSetCallsForTest(const GmPosseRosterCalls* calls) {
    s_rosterCalls = calls ? *calls : GmPosseRosterDefaultCalls();
}

int32_t GmPosseRosterProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return UiCtlInstance<GmPosseRoster>::Proc(hdr, msg, result);
}
