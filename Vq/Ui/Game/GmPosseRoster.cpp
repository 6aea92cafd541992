// GmPosseRoster.cpp: the posse roster: one agent picture per agent (the player's character, then his heroes
// in the party), empty places up to eight, and the choice every roster shares.
#include "Vq/Ui/Game/GmPosseRoster.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"
#include "Vq/Char/Cli/CharCli.h"
#include "Vq/Mission/Cli/MissionCli.h"
#include "Vq/Party/Cli/PartyCli.h"
#include "Vq/Ui/Game/GmAgentDoll.h"
#include "Vq/Ui/Game/GmView.h"
#include "Vq/Ui/UiCtlHandler.h"
#include "Vq/UiMsg/UiMsg.h"

#include <algorithm>
#include <vector>

namespace {

// Shows the player's character and his party heroes as a strip of doll frames and keeps one of
// them chosen across all living rosters. Party and hero messages either rebuild the strip or add
// or drop a single picture, and FillPlaces then pads it and asks for a new layout. Clicks, the set
// message and broadcasts from other rosters all go through Choose, which updates the roster, tells
// the owner, writes the shared choice and broadcasts. The shared choice is seeded by the first
// roster created and cleared with the last one destroyed.
constexpr uint32_t ROSTER_PICTURE_STYLE = 0x7300, ROSTER_PLACE_STYLE = 0x3300;
constexpr uint32_t ROSTER_COLOUR_OTHER = 0xFF100060, ROSTER_COLOUR_CHOSEN = 0xFFF0D050, ROSTER_COLOUR_PLACE = 0xFF000000;
constexpr float ROSTER_PICTURE_WIDTH = 45, ROSTER_ASPECT = 1.5f;

// Tests may swap this table. playerAgent, playerId and mobileHud are checked for null before use,
// but controlledAgent and heroEnum are called unchecked, so a table must supply both.
GmPosseRosterCalls s_rosterCalls = GmPosseRosterDefaultCalls();
// The choice every roster shares, and the rosters alive.
uint32_t s_rosterShared;
unsigned s_rosterCount;

uint32_t RosterPlayerAgent() {
    return s_rosterCalls.playerAgent ? s_rosterCalls.playerAgent() : s_rosterCalls.controlledAgent();
}
uint32_t RosterPlayerId() {
    return s_rosterCalls.playerId ? s_rosterCalls.playerId() : 0;
}

class GmPosseRoster : public UiCtlHandler {
public:
    void OnCreate(uintptr_t) override {
        // Only the first roster alive seeds the shared choice; a later one adopts it, so opening a
        // second window does not reset what was chosen in the first.
        if (!s_rosterCount++) s_rosterShared = s_rosterCalls.controlledAgent();
        // Set before Rebuild, because Add highlights a picture only when its agent equals
        // m_chosen.
        m_chosen = s_rosterShared;
        Rebuild();
        for (uint32_t id : {UI_MSG_PARTY_OWN, UI_MSG_PARTY_HERO_ADDED, UI_MSG_PARTY_HERO_REMOVED, UI_MSG_GAME_1B8,
                            (uint32_t)CHAR_UI_HERO_ACTIVATED, (uint32_t)CHAR_UI_HERO_DEACTIVATED})
            FrameSubscribeMsg(frameId, id);
    }
    void OnDestroy() override {
        if (s_rosterCount && !--s_rosterCount) s_rosterShared = 0;
    }

    void OnNotify(uintptr_t record) override {
        const FrameNotifyRecord& n = *(const FrameNotifyRecord*)record;
        // Codes below the first agent code are the empty places, which take neither clicks nor
        // hover. The check also keeps the subtraction below from wrapping.
        if (n.childCode < GM_POSSE_ROSTER_CHILD_AGENT_FIRST) return;
        // A mouse press without a record counts the same as one whose first word is 0; other
        // values do not choose.
        if (n.notifyId == AGENT_DOLL_NOTIFY_MOUSE_DOWN && (!n.wparam || *(const uint32_t*)n.wparam == 0))
            Choose(n.childCode - GM_POSSE_ROSTER_CHILD_AGENT_FIRST);
        else if (n.notifyId == AGENT_DOLL_NOTIFY_HOVER)
            FrameSendMsg(n.childId, AGENT_DOLL_MSG_HIGHLIGHT_A, n.wparam, nullptr);
    }

    void OnMeasure(uintptr_t record) override {
        const FrameMsgMeasure& m = *(const FrameMsgMeasure*)record;
        if (!m.result) return;
        const float n = (float)std::max(Count(), 1u);
        // The mobile strip is a column that fills the height: with 8 slots and a height of 600,
        // each is 600 / 8 / 1.5 = 50 wide and 75 tall, so the result is 50 by 600.
        if (Mobile()) {
            const float w = m.height / n / ROSTER_ASPECT;
            *m.result = {w, n * ROSTER_ASPECT * w};
        } else {
            // The normal strip is a row. With 8 slots, a width of 400 gives min(45, 50) = 45 and a
            // strip of 360 by 67.5, while a width of 240 shrinks each slot to 30.
            const float w = Width(m.width);
            *m.result = {w * n, ROSTER_ASPECT * w};
        }
    }

    void OnLayout(uintptr_t record) override {
        const FrameMsgLayout& l = *(const FrameMsgLayout*)record;
        // Works from the frames that exist, so an agent whose picture is gone leaves no gap in the
        // strip.
        const std::vector<uint32_t> children = Children();
        const float n = (float)std::max((unsigned)children.size(), 1u);
        const bool mobile = Mobile();
        const float w = mobile ? l.height / n / ROSTER_ASPECT : Width(l.width);
        const float h = ROSTER_ASPECT * w;
        float offset = 0;
        for (uint32_t child : children) {
            // Frame coordinates grow upward: the top edge is at the layout's height.
            if (mobile)
                FrameSetRect(child, {0, l.height - offset - h}, {w, h});
            else
                FrameSetRect(child, {offset, l.height - h}, {w, h});
            offset += mobile ? h : w;
        }
    }

    bool AnswerMsg(const FrameMsgHdr* hdr, uintptr_t msg, void* result, int32_t* answer) {
        *answer = 0;
        switch (hdr->msgId) {
        case GM_POSSE_ROSTER_MSG_GET_AGENT:
            // The choice goes out twice, through result and as the answer; result is mandatory.
            if (!result) ASSERT_TEXT("agentId");
            *(uint32_t*)result = m_chosen;
            *answer = (int32_t)m_chosen;
            return true;
        case GM_POSSE_ROSTER_MSG_SET_AGENT: Choose((uint32_t)msg); return true;
        case UI_MSG_PARTY_OWN:
        case CHAR_UI_HERO_ACTIVATED:
        case CHAR_UI_HERO_DEACTIVATED:
            // Why both: the character module's activation and the party's member record may come in either
            // order; a rebuild reads both lists as they are.
            Rebuild();
            return true;
        case UI_MSG_PARTY_HERO_ADDED: {
            const PartyUiEntry* entry = (const PartyUiEntry*)msg;
            const PartyOwnedMember* member = entry ? (const PartyOwnedMember*)entry->entry : nullptr;
            // Heroes of other parties or other owners are handled but ignored: the strip lists
            // just the local player's heroes in party 0.
            if (!entry || entry->party != 0 || !member || member->ownerId != RosterPlayerId()) return true;
            Add(member->agentId);
            FillPlaces();
            return true;
        }
        case UI_MSG_PARTY_HERO_REMOVED: {
            const PartyUiWords4* words = (const PartyUiWords4*)msg;
            if (!words || words->a != 0 || words->c != RosterPlayerId()) return true;
            const uint32_t picture = Picture(words->b);
            // Why logged: the removal names what the party module held; a roster without it has nothing to drop.
            if (!picture) {
                LogMsg(LOG_ERROR, "GmPosseRoster: removed hero agent %u has no picture; nothing removed", words->b);
                return true;
            }
            // The choice moves to the player's character while the hero's picture still exists, so
            // the highlight changes and the owner is told before the frame goes.
            if (words->b == m_chosen) Choose(RosterPlayerAgent());
            FrameDestroy(picture);
            // Count, Children and FillPlaces work from m_agents, so the id must go before
            // FillPlaces. Dropping from 3 agents to 2 raises the empty places from 5 to 6.
            m_agents.erase(std::remove(m_agents.begin(), m_agents.end(), words->b), m_agents.end());
            FillPlaces();
            return true;
        }
        case UI_MSG_GAME_1B8:
            // Another roster chose: follow it when this roster lists the agent.
            if (Picture(s_rosterShared)) Choose(s_rosterShared);
            return true;
        default: return false;
        }
    }

private:
    static bool Mobile() { return s_rosterCalls.mobileHud && s_rosterCalls.mobileHud(); }
    static bool Valid(uint32_t agent) { return agent && agent < GM_POSSE_ROSTER_AGENT_BOUND; }
    uint32_t Picture(uint32_t agent) const {
        // Pictures are looked up by child code instead of being stored: agent 5 is child
        // 0x1000005. An id outside the bound yields 0 without a lookup, so callers may pass 0 for
        // no agent.
        return Valid(agent) ? FrameGetChild(frameId, GM_POSSE_ROSTER_CHILD_AGENT_FIRST + agent) : 0;
    }
    // Never below eight, since empty places fill the rest; a larger party counts in full, so 10
    // agents make 10 slots.
    unsigned Count() const { return (unsigned)std::max<size_t>(m_agents.size(), GM_POSSE_ROSTER_PLACES); }
    float Width(float available) const {
        return std::min(ROSTER_PICTURE_WIDTH, available / (float)std::max(Count(), 1u));
    }
    // The pictures in their order, then the empty places.
    std::vector<uint32_t> Children() const {
        std::vector<uint32_t> children;
        for (uint32_t agent : m_agents)
            if (const uint32_t picture = Picture(agent)) children.push_back(picture);
        for (uint32_t code = 0; code < GM_POSSE_ROSTER_PLACES; ++code)
            if (const uint32_t place = FrameGetChild(frameId, code)) children.push_back(place);
        return children;
    }

    void Rebuild() {
        // The old frames must be gone before anything is added, because Add refuses an agent whose
        // child code still finds a picture.
        for (uint32_t agent : m_agents)
            if (const uint32_t picture = Picture(agent)) FrameDestroy(picture);
        m_agents.clear();
        Add(RosterPlayerAgent());
        unsigned index = 0;
        // The player's character goes in first and stays first. An agent that already has a
        // picture is skipped here, which avoids the error Add would log for a duplicate.
        while (const CharCliHeroActive* hero = s_rosterCalls.heroEnum(&index))
            if (!Picture(hero->agent)) Add(hero->agent);
        // If the chosen agent dropped out of the list, or none was chosen, the choice falls back
        // to the player's character. This has to wait until the pictures exist, since Choose
        // refuses an agent without one.
        if (!Picture(m_chosen)) Choose(RosterPlayerAgent());
        FillPlaces();
    }

    void Add(uint32_t agent) {
        // Why logged instead of asserted: the ids come from the party and character modules' server data.
        if (!Valid(agent)) {
            LogMsg(LOG_ERROR, "GmPosseRoster: agent %u is outside 1 to %u; no picture", agent, GM_POSSE_ROSTER_AGENT_BOUND - 1);
            return;
        }
        if (Picture(agent)) {
            LogMsg(LOG_ERROR, "GmPosseRoster: agent %u has a picture already; not added again", agent);
            return;
        }
        const uint32_t picture =
            FrameCreate(frameId, ROSTER_PICTURE_STYLE, GM_POSSE_ROSTER_CHILD_AGENT_FIRST + agent, GmAgentDollProc, 0, nullptr);
        // An agent is listed only once its frame exists, so a failed creation leaves m_agents
        // unchanged.
        if (!picture) return;
        FrameSetGamepadFlags(picture, 0x30, 0);
        FrameSendMsg(picture, AGENT_DOLL_MSG_SET_AGENT, agent, nullptr);
        Colour(picture, ROSTER_COLOUR_OTHER);
        m_agents.push_back(agent);
        // A rebuilt picture starts in the plain colour, so the chosen agent needs its highlight
        // put back; Choose would return early for an unchanged choice.
        if (agent == m_chosen) Highlight(agent, true);
    }

    // With n pictures, 8 - n empty places (codes 0 up), kept behind the pictures.
    void FillPlaces() {
        // The comparison comes first because the subtraction is unsigned and would wrap with more
        // than eight agents.
        unsigned wanted = m_agents.size() >= GM_POSSE_ROSTER_PLACES ? 0 : GM_POSSE_ROSTER_PLACES - (unsigned)m_agents.size();
        for (uint32_t code = 0; code < GM_POSSE_ROSTER_PLACES; ++code) {
            uint32_t place = FrameGetChild(frameId, code);
            // Walks all eight codes, keeping or making the first wanted ones and destroying the
            // rest. With 3 agents wanted is 5: codes 0 to 4 stay and 5 to 7 go.
            if (wanted) {
                --wanted;
                if (!place) {
                    place = FrameCreate(frameId, ROSTER_PLACE_STYLE, code, GmAgentDollProc, 0, nullptr);
                    if (place) Colour(place, ROSTER_COLOUR_PLACE);
                }
            } else if (place) {
                FrameDestroy(place);
            }
        }
        // Add and the removal path do not ask for a layout themselves; they rely on this call.
        FrameInvalidateLayout(frameId);
    }

    static void Colour(uint32_t picture, uint32_t argb) {
        // Reorders 0xAARRGGBB into the bytes R, G, B, A: 0xFFF0D050 becomes F0 D0 50 FF. The array
        // lives on the stack, so the pointer is good only while the message is being sent.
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
        // Also ends the echo: a roster that hears the broadcast of its own choice already holds
        // that agent.
        if (agent == m_chosen) return;
        if (!Picture(agent)) {
            // Why: the agent comes from another window's memory; one the roster does not list is not chosen.
            LogMsg(LOG_ERROR, "GmPosseRoster: agent %u is neither the character nor one of its heroes; not chosen", agent);
            return;
        }
        const uint32_t previous = m_chosen;
        // Changed before the owner is notified, so an owner that asks for the agent from its
        // handler gets the new one. A first choice, from 0, sends no notification.
        m_chosen = agent;
        if (previous) FrameNotify(frameId, GM_POSSE_ROSTER_NOTIFY_CHOSEN, agent, 0);
        // The previous picture may already be gone, as after a rebuild; Highlight then does
        // nothing.
        Highlight(previous, false);
        Highlight(agent, true);
        if (s_rosterShared != agent) {
            // Written before the broadcast, since the other rosters read the shared value when
            // they hear it. They then find it equal to their new choice and do not broadcast
            // again.
            s_rosterShared = agent;
            FrameBroadcastMsg(UI_MSG_GAME_1B8, 0, nullptr);
        }
    }

    // Agent ids in display order, the player's character first; a hero who joins later is
    // appended.
    std::vector<uint32_t> m_agents;
    uint32_t m_chosen = 0;
};

// The local player's heroes among the own party's owned members, as hero records (only the agent is set).
const CharCliHeroActive* RosterOwnedHeroes(unsigned* index) {
    // One static record serves every call, so a caller must read the agent before asking for the
    // next hero.
    static CharCliHeroActive s_hero;
    const uint32_t player = MissionCliGetPlayerId();
    const unsigned count = PartyCliGetOwnedMemberCount(0);
    while (*index < count) {
        // The index moves past skipped members too. With owners 5, 9, 5 and player 5, the calls
        // return member 0 (index now 1), then member 2 (index now 3), then null.
        const PartyOwnedMember* member = PartyCliGetOwnedMember(0, (*index)++);
        if (!member || member->ownerId != player) continue;
        s_hero = {};
        s_hero.agent = member->agentId;
        return &s_hero;
    }
    return nullptr;
}
// Until the player's record names his agent, the character the client controls stands for him.
uint32_t RosterDefaultPlayerAgent() {
    const uint32_t player = MissionCliGetPlayerId();
    const uint32_t agent = player ? CharCliPlayerGetAgent(player) : 0;
    return agent ? agent : CharCliAgentGetControlled();
}

} // namespace

GmPosseRosterCalls GmPosseRosterDefaultCalls() {
    GmPosseRosterCalls calls = {};
    calls.controlledAgent = CharCliAgentGetControlled;
    calls.heroEnum = RosterOwnedHeroes;
    calls.playerAgent = RosterDefaultPlayerAgent;
    calls.playerId = MissionCliGetPlayerId;
    calls.mobileHud = GmViewIsMobileHud;
    return calls;
}

void GmPosseRosterSetCallsForTest(const GmPosseRosterCalls* calls) {
    // The table is copied, so the caller's may go away afterwards. Rosters already alive use the
    // new calls from their next request on.
    s_rosterCalls = calls ? *calls : GmPosseRosterDefaultCalls();
}

int32_t GmPosseRosterProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return UiCtlInstance<GmPosseRoster>::Proc(hdr, msg, result);
}
