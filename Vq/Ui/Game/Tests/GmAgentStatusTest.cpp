// GmAgentStatusTest.cpp: the agent status control and the target frame over real frames with the agent view,
// the selection and the mission, character and party modules scripted: the name plate's lines and colours,
// the status dot, the bars' values on the scale of 2048, call-outs and target clicks, hidden stats and
// clicks, measures, the ready icon; the target frame's showing, close button, fade and backdrop tint.
#include "Vq/Ui/Game/GmAgentStatus.h"

#include "Engine/Controls/CtlBtn.h"
#include "Engine/Controls/CtlProgress.h"
#include "Engine/Controls/CtlTextMl.h"
#include "Engine/Frame/FrameLocal.h"
#include "Engine/Frame/Tests/FrameTestHarness.h"
#include "Engine/Text/Text.h"
#include "Vq/Party/Cli/PartyCli.h"
#include "Vq/Ui/Controls/UiCtlDlg.h"
#include "Vq/Ui/Controls/UiCtlProgress.h"
#include "Vq/Ui/Game/GmAgentDoll.h"
#include "Vq/Ui/Game/GmAgentDollLocal.h"
#include "Vq/Ui/Game/GmAgentStatusDot.h"
#include "Vq/Ui/Game/GmAgentStatusLocal.h"
#include "Vq/UiMsg/UiMsg.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

// HOSTILE gets allegiance 3 in SetUp, SELF is the controlled agent, and NO_VIEW is known to the
// script but has neither a view nor validity.
constexpr uint32_t HOSTILE = 11, FRIEND = 12, SELF = 13, NO_VIEW = 14;

// One scripted agent. view and valid are separate because the control reacts differently to them:
// without a view the agent counts as gone, while a view whose agent is not valid still has bars
// but takes colour 7.
struct StTestAgent {
    bool view = true, valid = true;
    uint32_t flags = 0, type = 219, allegiance = 1, colorIndex = 2, nameColor = 0xFF112233, team = 5;
    uint32_t primary = 1, secondary = 0; // what the name plate's description line names
    int32_t number = 20;
    // The fields are, as the bar tests use them, the current share of the maximum, the maximum,
    // the rate as a share of the maximum, the cap as a share, and flag bits. Here 0.5 of 480 is
    // shown as 240.
    AvStatRecord health = {0.5f, 480, 0.0f, 1.0f, 0};
    AvStatRecord energy = {0.25f, 40, 0.0f, 1.0f, 0};
};

// The scripted modules behind the control's call table.
struct StTestWorld {
    std::map<uint32_t, StTestAgent> agents;
    // A non-zero manual target wins over autoId. mapKind 0 is the outpost case in these tests and
    // 1 a map outside outposts.
    uint32_t manual = 0, autoId = 0, mapKind = 1, missionFlags = 0, controlled = SELF;
    bool observer = false, mobile = false, key148 = false;
    std::map<uint32_t, uint32_t> playerAgents;
    std::map<uint32_t, std::u16string> names, playerNames; // coded agent names; players' names as written
    std::set<uint32_t> party, ready;
    // The call-outs sent, as kind and agent in sending order; the order is part of what the tests
    // compare.
    std::vector<std::pair<unsigned, uint32_t>> callouts;

    // The lambdas in the call tables cannot capture the fixture, so they find the world through
    // this one pointer. It is returned by reference so that Install and Uninstall can assign it.
    static StTestWorld*& Current() {
        static StTestWorld* world = nullptr;
        return world;
    }
    // Needs an installed world, since the pointer is dereferenced unchecked; frames that may still
    // call the tables must be gone before Uninstall.
    static StTestWorld& W() { return *Current(); }
    // Looks up with find rather than operator[], so asking about an unknown id does not add a
    // default agent that would then count as valid.
    static const StTestAgent* Find(uint32_t agent) {
        auto it = W().agents.find(agent);
        return it == W().agents.end() ? nullptr : &it->second;
    }
    // What the agent view does when the manual target changes.
    static void Broadcast() {
        // The first word is the effective target, manual before automatic; the third and fifth
        // words carry the automatic and the manual one separately. With manual 0 and autoId FRIEND
        // the first word is FRIEND and the fifth is 0, which is how a receiver can tell an
        // automatic target from a manual one.
        AvMsgSelect select = {W().manual ? W().manual : W().autoId, 1, W().autoId, 0, W().manual, 1};
        FrameBroadcastMsg(UI_MSG_AGENT_020, (uintptr_t)&select, nullptr);
    }

    // Fills the three call tables from this world: the status control's, the name plate's and the
    // status dot's. It must run before a control is created, and the world must stay at its
    // address until Uninstall.
    void Install() {
        Current() = this;
        GmAgentStatusCalls c = {};
        c.validate = [](uint32_t a) { return Find(a) && Find(a)->valid; };
        c.charExists = [](uint32_t a) { return Find(a) && Find(a)->view; };
        // Here and in the stat, colour index and name colour calls Find's result is used directly,
        // so the id must be in agents. Calls that can meet id 0, such as the type or the team,
        // carry a fallback instead.
        c.charFlags = [](uint32_t a) { return Find(a)->flags; };
        c.agentType = [](uint32_t a) { return Find(a) ? Find(a)->type : 0u; };
        // An unknown agent answers 7, a value none of the scripted agents has, so it cannot pass
        // for the hostile allegiance 3.
        c.allegiance = [](uint32_t a) { return Find(a) ? Find(a)->allegiance : 7u; };
        c.health = [](uint32_t a, AvStatRecord* s) { *s = Find(a)->health; };
        c.energy = [](uint32_t a, AvStatRecord* s) { *s = Find(a)->energy; };
        c.colorIndex = [](uint32_t a) { return Find(a)->colorIndex; };
        c.nameColor = [](uint32_t a) { return Find(a)->nameColor; };
        c.teamToken = [](uint32_t a) { return Find(a) ? Find(a)->team : 0u; };
        c.selectTarget = [] { return W().manual ? W().manual : W().autoId; };
        c.selectManual = [] { return W().manual; };
        // Broadcasts before it returns, so a click that changes the manual target has already
        // reached the subscribed frames when the test looks at them.
        c.selectSetManual = [](uint32_t a) {
            W().manual = a;
            Broadcast();
        };
        c.mapKind = [] { return W().mapKind; };
        c.missionFlags = [] { return W().missionFlags; };
        c.isObserver = [] { return W().observer; };
        c.mobileHud = [] { return W().mobile; };
        c.controlledAgent = [] { return W().controlled; };
        // operator[] adds a zero entry for an unknown player, so such a player simply has no
        // agent.
        c.playerAgent = [](uint32_t p) { return W().playerAgents[p]; };
        c.sendMsg35 = [](uint8_t kind, uint32_t a) { W().callouts.push_back({kind, a}); };
        c.keyAction148Held = [] { return W().key148; };
        c.partyHasPlayer = [](uint32_t p) { return W().party.count(p) != 0; };
        c.partyPlayerReady = [](uint32_t p) { return W().ready.count(p) != 0; };
        GmAgentStatusSetCallsForTest(&c);

        // What the name plate asks of the character module and the agent view.
        GmAgentDollCalls n = {};
        // Type 0 for an agent without a view makes the name plate treat it as no character;
        // NamePlateStyleFollowsTheStatusStyle relies on that for its empty description.
        n.viewType = [](uint32_t a) { return Find(a) && Find(a)->view ? Find(a)->type : 0u; };
        // The pointer leads into the string held by the map, so it stays good until that entry is
        // changed or removed.
        n.agentName = [](uint32_t a) {
            auto it = W().names.find(a);
            return it == W().names.end() ? (const wchar*)nullptr : (const wchar*)it->second.c_str();
        };
        n.playerAgent = [](uint32_t p) { return W().playerAgents[p]; };
        // No scripted agent belongs to a player from the plate's side; the link runs the other
        // way, through playerAgents.
        n.agentPlayer = [](uint32_t) { return 0u; };
        n.playerRawName = [](uint32_t p) {
            auto it = W().playerNames.find(p);
            return it == W().playerNames.end() ? (const wchar*)nullptr : (const wchar*)it->second.c_str();
        };
        n.professions = [](uint32_t a, uint32_t* primary, uint32_t* secondary) {
            *primary = Find(a) ? Find(a)->primary : 0;
            *secondary = Find(a) ? Find(a)->secondary : 0;
        };
        // -1 stands for no number, the same value the tests hand to GmDescribeProfessions to leave
        // the number out.
        n.number = [](uint32_t a) { return Find(a) ? Find(a)->number : -1; };
        n.gadgetName = [](uint32_t) { return (const wchar*)nullptr; };
        n.itemName = [](uint32_t) { return (const wchar*)nullptr; };
        GmAgentDollSetCallsForTest(&n);

        GmAgentStatusDotCalls d = {};
        d.validate = [](uint32_t a) { return Find(a) && Find(a)->valid; };
        d.type = [](uint32_t a) { return Find(a) ? Find(a)->type : 0u; };
        d.charFlags = [](uint32_t a) { return Find(a) ? Find(a)->flags : 0u; };
        // Combo state 0 keeps the combo icon out of these tests; it has its own tests with the dot
        // control.
        d.comboState = [](uint32_t) { return 0u; };
        GmAgentStatusDotSetCallsForTest(&d);
    }
    // Drops the three tables before the world pointer, so no lambda is still installed when W()
    // has nothing to return.
    static void Uninstall() {
        GmAgentStatusSetCallsForTest(nullptr);
        GmAgentDollSetCallsForTest(nullptr);
        GmAgentStatusDotSetCallsForTest(nullptr);
        Current() = nullptr;
    }
};

// The last word of each message a watched child received (bars, backdrop), and the labels as text.
std::map<uint32_t, std::map<unsigned, uintptr_t>> s_stLast;
// The label arrives as a pointer, so its text is copied during the message; the raw word kept in
// s_stLast may not be good to read later.
std::map<uint32_t, std::u16string> s_stLabel;

// Added as a class on top of a child, it notes each control-specific message and then passes it
// on, so the child behaves as it would unwatched. What was sent before the class was added is not
// recorded.
int32_t StTestWatchProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    if (hdr->msgId >= FRAME_MSG_EX) {
        s_stLast[hdr->frameId][hdr->msgId] = msg;
        // A null label is recorded as empty text, so clearing a label and setting an empty one
        // compare alike.
        if (hdr->msgId == CTL_PROGRESS_MSG_SET_LABEL)
            s_stLabel[hdr->frameId] = msg ? std::u16string((const char16_t*)msg) : std::u16string();
    }
    return FrameCallBaseProc(hdr, msg, result);
}

// The colour each line of a name plate was last given (the text control takes it by address).
std::map<uint32_t, uint32_t> s_stLineColour;

// Reads the colour while the message is being handled, since the word is just the address of the
// sender's value.
int32_t StTestLineWatchProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    if (hdr->msgId == CTLTEXTML_MSG_SET_COLOR && msg) s_stLineColour[hdr->frameId] = *(const uint32_t*)msg;
    return FrameCallBaseProc(hdr, msg, result);
}

// The owner: records the notifications of its children.
std::vector<std::pair<uint32_t, unsigned>> s_stNotes;
// Target requests as message id, then the first two words: the kind of click and the agent, or the
// player for UI_MSG_GAME_0B4.
std::vector<std::pair<unsigned, std::pair<uint32_t, uint32_t>>> s_stTargets;

// Stands in for the owner of the controls: notifications reach it from its children, target
// requests through the subscriptions made in SetUp.
int32_t StTestHostProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    if (hdr->msgId == FRAME_MSG_NOTIFY) {
        const FrameNotifyRecord& note = *(const FrameNotifyRecord*)msg;
        // Ids below FRAME_NOTIFY_EX are left out, so tests can compare the complete list with the
        // controls' own notifications.
        if (note.notifyId >= FRAME_NOTIFY_EX) s_stNotes.push_back({note.childCode, note.notifyId});
    }
    // The words are copied now because the record belongs to the sender. Returning here ends the
    // handling in this class; the base does not see the two messages.
    if (hdr->msgId == UI_MSG_GAME_0B3 || hdr->msgId == UI_MSG_GAME_0B4) {
        const uint32_t* record = (const uint32_t*)msg;
        s_stTargets.push_back({hdr->msgId, {record[0], record[1]}});
        return 0;
    }
    return FrameCallBaseProc(hdr, msg, result);
}

class GmAgentStatusTest : public FrameTest {
protected:
    // The order matters: the agents and call tables come first, then the cleared records, then the
    // host, then the names. Status controls are created later by the tests and find all of it in
    // place.
    void SetUp() override {
        FrameTest::SetUp();
        OpenWindow(1024, 768);
        m_world.agents[HOSTILE] = StTestAgent{};
        m_world.agents[HOSTILE].allegiance = 3;
        m_world.agents[FRIEND] = StTestAgent{};
        m_world.agents[SELF] = StTestAgent{};
        m_world.agents[NO_VIEW] = StTestAgent{};
        m_world.agents[NO_VIEW].view = false;
        // Both are cleared, so NO_VIEW fails charExists and validate alike;
        // TeamColourAndNoViewFullBar covers a view without validity.
        m_world.agents[NO_VIEW].valid = false;
        // The agents get different professions so that their description lines differ and a plate
        // that kept the former agent's text would be noticed.
        m_world.agents[FRIEND].primary = 2;
        m_world.agents[SELF].primary = 3;
        m_world.agents[SELF].secondary = 4;
        m_world.agents[NO_VIEW].primary = 5;
        m_world.Install();
        // These records are file-scope and keyed by frame id, so entries left from an earlier test
        // could be mistaken for messages to a new frame with the same id.
        s_stLast.clear();
        s_stLabel.clear();
        s_stLineColour.clear();
        s_stNotes.clear();
        s_stTargets.clear();
        InContext([&] {
            m_host = FrameCreate(0, 0, 6, StTestHostProc, 0, nullptr);
            FrameSetRect(m_host, {0, 0}, {1024, 768});
            // Without these subscriptions the broadcast target requests would not reach the host
            // and s_stTargets would stay empty.
            FrameSubscribeMsg(m_host, UI_MSG_GAME_0B3);
            FrameSubscribeMsg(m_host, UI_MSG_GAME_0B4);
        });
        InContext([&] {
            // A different text id per agent (911 for HOSTILE, 912 for FRIEND) gives each a
            // distinct coded name. The text is copied into the world, which the agentName call
            // then points into.
            for (auto& [id, agent] : m_world.agents) m_world.names[id] = (const char16_t*)TextGet(900 + id);
        });
        RunPass(16);
    }
    void TearDown() override {
        // The host goes while the scripted calls are still installed, because a frame that calls
        // through them needs a current world.
        InContext([&] { FrameDestroy(m_host); });
        StTestWorld::Uninstall();
        FrameTest::TearDown();
    }

    // A status control of style under the host with its bars watched, and the lines of its name plate.
    uint32_t Status(uint32_t style, uint32_t agent = 0) {
        // The control has child code 3 under the host, the code expected in its notifications. The
        // watchers go on before the agent is set, so the messages caused by that are recorded; a
        // final pass lets the control do its per-frame work.
        uint32_t frame = 0;
        InContext([&] {
            frame = FrameCreate(m_host, style, 3, GmAgentStatusProc, 0, nullptr);
            // TakesClicks depends on this rectangle: its centre is 100 + 200 / 2 = 200 by 100 + 34
            // / 2 = 117.
            FrameSetRect(frame, {100, 100}, {200, 34});
            for (uint32_t code : {AGENT_STATUS_CHILD_HEALTH, AGENT_STATUS_CHILD_ENERGY})
                if (const uint32_t bar = FrameGetChild(frame, code)) FrameAddClass(bar, StTestWatchProc, 0);
            // 0 for styles without a name plate, such as the own bars; the guards below then skip
            // its lines.
            const uint32_t name = FrameGetChild(frame, AGENT_STATUS_CHILD_NAME);
            for (uint32_t code : {AGENT_NAME_CHILD_NAME, AGENT_NAME_CHILD_DESCRIPTION})
                if (const uint32_t line = name ? FrameGetChild(name, code) : 0) FrameAddClass(line, StTestLineWatchProc, 0);
        });
        // Agent 0 sends nothing, which leaves a control that has not been given an agent yet.
        if (agent) Send(frame, AGENT_STATUS_MSG_SET_AGENT, agent);
        RunPass(16);
        return frame;
    }
    void Send(uint32_t frame, unsigned msgId, uintptr_t word) {
        InContext([&] { FrameSendMsg(frame, msgId, word, nullptr); });
    }
    uint32_t Child(uint32_t frame, uint32_t code) {
        uint32_t child = 0;
        InContext([&] { child = FrameGetChild(frame, code); });
        return child;
    }
    // Answers 0 when the bar has not received the message, so an expected 0 does not prove by
    // itself that a 0 was sent.
    uintptr_t Bar(uint32_t frame, uint32_t code, unsigned msgId) { return s_stLast[Child(frame, code)][msgId]; }
    // A line (AGENT_NAME_CHILD_*) of a status control's name plate; 0 without one.
    uint32_t NameLine(uint32_t frame, uint32_t code) {
        uint32_t line = 0;
        InContext([&] {
            if (const uint32_t name = FrameGetChild(frame, AGENT_STATUS_CHILD_NAME)) line = FrameGetChild(name, code);
        });
        return line;
    }
    // The colour the name plate's lines were given last (both get the same).
    uint32_t NameColour(uint32_t frame) {
        // Checks on the way that name and description were given the same colour. It reports the
        // last recorded one, so it needs a control made by Status, which attaches the line
        // watchers.
        const uint32_t name = NameLine(frame, AGENT_NAME_CHILD_NAME);
        const uint32_t description = NameLine(frame, AGENT_NAME_CHILD_DESCRIPTION);
        EXPECT_NE(name, 0u);
        EXPECT_EQ(s_stLineColour[name], s_stLineColour[description]);
        return s_stLineColour[name];
    }
    // The coded text a line of the name plate shows.
    std::u16string Shows(uint32_t frame, uint32_t code) {
        const uint32_t line = NameLine(frame, code);
        EXPECT_NE(line, 0u);
        std::u16string text;
        InContext([&] {
            // The line writes its coded text into this array through the result pointer; an array
            // left empty comes back as an empty string.
            TArray<wchar> coded;
            if (line) FrameSendMsg(line, CTLTEXTML_MSG_GET_CODED_TEXT, 0, &coded);
            if (coded.Count()) text = (const char16_t*)coded.Ptr();
        });
        return text;
    }
    // What a description line of an agent shows, with or without its number.
    std::u16string Describes(uint32_t agent, bool withNumber = true) {
        const StTestAgent& a = m_world.agents[agent];
        std::u16string text;
        InContext([&] { text = (const char16_t*)GmDescribeProfessions(a.primary, a.secondary, withNumber ? a.number : -1); });
        return text;
    }
    // Takes a copy, so the text can still be compared after later text calls and outside the
    // context.
    std::u16string Coded(const wchar* scratch) { return (const char16_t*)scratch; }
    // Sends the press straight to the frame without a hit test, so it reaches even a control that
    // lets clicks through; TakesClicks checks that part. A double click is one press with the flag
    // set, not two presses.
    void Click(uint32_t frame, bool dbl) {
        FrameMsgMouse mouse = {};
        mouse.button = 0;
        mouse.flags = dbl ? (uint32_t)FRAME_MOUSE_DOUBLE_CLICK : 0u;
        mouse.buttonState = 1;
        InContext([&] { FrameMsgSend(FrameArg(frame), FRAME_MSG_MOUSE_DOWN, (uintptr_t)&mouse, nullptr); });
    }
    // The frame writes its wish through the pointer in the record; a size left at {0, 0} means the
    // message was not answered.
    MathVec2 Measure(uint32_t frame, float w, float h) {
        MathVec2 size = {0, 0};
        FrameMsgMeasure measure = {w, h, &size};
        InContext([&] { FrameMsgSend(FrameArg(frame), FRAME_MSG_MEASURE, (uintptr_t)&measure, nullptr); });
        return size;
    }
    // Whether a mouse press at the control's centre finds it.
    bool TakesClicks(uint32_t frame) {
        // Goes through the mouse hit test, and compares the frame found and not the extra hit
        // value. With the control letting clicks through, something else, such as the host behind
        // it, may be found.
        uint32_t hit = 0, found = 0;
        InContext([&] { found = FrameHitTestMouse({200, 117}, 1, &hit); });
        return found == frame;
    }
    // Formats through the same text module as the label, so the comparison is between coded texts
    // and not plain digits.
    static std::u16string Number(unsigned n) {
        return std::u16string((const char16_t*)TextFormat(4, TEXT_PARAM_NUM1, n));
    }

    StTestWorld m_world;
    uint32_t m_host = 0;
};

constexpr uint32_t STYLE_TARGET = AGENT_STATUS_STYLE_SHOW_HEALTH | 0x100;
// Both bars without a name plate and dot; the tests below use it for SELF, the controlled agent.
constexpr uint32_t STYLE_OWN = AGENT_STATUS_STYLE_OWN_BARS | AGENT_STATUS_STYLE_SHOW_HEALTH |
                               AGENT_STATUS_STYLE_SHOW_ENERGY;

// ---- Status control ----------------------------------------------------------------------------------------

TEST_F(GmAgentStatusTest, NameColourFollowsTheFirstMatchingCondition) {
    struct Case {
        const char* what;
        uint32_t style, agent, flags;
        bool hide, select;
        uint32_t colour;
    };
    // Highlight and presence tracking are both on, so several conditions can hold at once and the
    // order between them decides; the rows with STYLE_TARGET show what drops out without them.
    const uint32_t all = STYLE_TARGET | AGENT_STATUS_STYLE_HIGHLIGHT | AGENT_STATUS_STYLE_TRACK_PRESENCE;
    // The rows settle the order where conditions overlap. The hidden row also has the dead bit
    // 0x10 and stays 0xFF808080, and the dead row is also selected with highlight and still gives
    // 0xFFA0A0A0 rather than 0xFFFFEB46.
    const Case cases[] = {
        {"plain", all, HOSTILE, 0, false, false, 0xFFFFFFFF},
        {"hidden wins over dead", all, HOSTILE, 0x10, true, false, 0xFF808080},
        {"dead", all, HOSTILE, 0x10, false, true, 0xFFA0A0A0},
        {"gone", all, NO_VIEW, 0, false, false, 0xFFC0C0C0},
        {"gone needs presence tracking", STYLE_TARGET, NO_VIEW, 0, false, false, 0xFFFFFFFF},
        {"selected with highlight", all, HOSTILE, 0, false, true, 0xFFFFEB46},
        {"selected without highlight", STYLE_TARGET, HOSTILE, 0, false, true, 0xFFFFFFFF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_world.agents[HOSTILE].flags = c.flags;
        // Set before the control is made and without a broadcast, so the control has to ask for
        // the manual target itself when it is given its agent.
        m_world.manual = c.select ? c.agent : 0;
        const uint32_t frame = Status(c.style, c.agent);
        if (c.hide) Send(frame, AGENT_STATUS_MSG_SHOW_STATS, 0);
        EXPECT_EQ(NameColour(frame), c.colour);
        InContext([&] { FrameDestroy(frame); });
    }
}

TEST_F(GmAgentStatusTest, StatusMessagesKeepTheNameColourCurrent) {
    const uint32_t frame =
        Status(STYLE_TARGET | AGENT_STATUS_STYLE_HIGHLIGHT | AGENT_STATUS_STYLE_TRACK_PRESENCE, FRIEND);
    InContext([&] {
        // The words are the agent, its new flags and the changed bits. The scripted agent's own
        // flags stay 0, so the dead colour can come just from the message.
        AvMsgAgentPair died = {FRIEND, 0x10, 0x10};
        FrameBroadcastMsg(UI_MSG_AGENT_009, (uintptr_t)&died, nullptr);
    });
    EXPECT_EQ(NameColour(frame), 0xFFA0A0A0u);
    InContext([&] {
        // The flags word has no 0x10, but the mask 0x4 says that bit did not change, so the
        // control must not take this for a revival.
        AvMsgAgentPair other = {FRIEND, 0, 0x4}; // another bit changed: dead stays
        FrameBroadcastMsg(UI_MSG_AGENT_009, (uintptr_t)&other, nullptr);
        AvMsgAgentPair revived = {FRIEND, 0, 0x10};
        FrameBroadcastMsg(UI_MSG_AGENT_009, (uintptr_t)&revived, nullptr);
    });
    EXPECT_EQ(NameColour(frame), 0xFFFFFFFFu);
    InContext([&] {
        // Removal turns the name to the gone colour although the script still reports a view; the
        // message alone is enough, as the later add message is to undo it.
        AvMsgAgent removed = {FRIEND};
        FrameBroadcastMsg(UI_MSG_AGENT_008, (uintptr_t)&removed, nullptr);
    });
    EXPECT_EQ(NameColour(frame), 0xFFC0C0C0u);
    InContext([&] {
        AvMsgAgent added = {FRIEND};
        FrameBroadcastMsg(UI_MSG_AGENT_007, (uintptr_t)&added, nullptr);
    });
    EXPECT_EQ(NameColour(frame), 0xFFFFFFFFu);
    // The owner can mark the control as selected although no manual target is set. The health bar
    // takes its other mark along with the name's highlight.
    Send(frame, AGENT_STATUS_MSG_SET_SELECTED, 1);
    EXPECT_EQ(NameColour(frame), 0xFFFFEB46u);
    EXPECT_EQ(Bar(frame, AGENT_STATUS_CHILD_HEALTH, UI_CTL_PROGRESS_STAT_MSG_SET_MARK_ALT), 1u);
}

TEST_F(GmAgentStatusTest, NamePlateAndDotFollowTheAgentAndRestWhileStatsAreHidden) {
    m_world.agents[HOSTILE].flags = 0x80; // the first dot's flag
    const uint32_t frame = Status(STYLE_TARGET, HOSTILE);
    EXPECT_EQ(Shows(frame, AGENT_NAME_CHILD_NAME), m_world.names[HOSTILE]);
    EXPECT_EQ(Shows(frame, AGENT_NAME_CHILD_DESCRIPTION), Describes(HOSTILE));
    const uint32_t dot = Child(frame, AGENT_STATUS_CHILD_DOT);
    ASSERT_NE(dot, 0u);
    EXPECT_TRUE(FrameIsShown(Child(dot, AGENT_DOT_CHILD_FIRST_DOT)));

    // Hidden stats: the plate stays as it was while the agent changes; shown again, it catches up.
    const std::u16string before = Describes(HOSTILE);
    Send(frame, AGENT_STATUS_MSG_SHOW_STATS, 0);
    // Changes the number behind the hidden plate; the broadcast that follows is the prompt the
    // plate must not act on yet.
    m_world.agents[HOSTILE].number = 7;
    InContext([&] {
        const uint32_t changed[2] = {HOSTILE, 0};
        FrameBroadcastMsg(UI_MSG_AGENT_014, (uintptr_t)changed, nullptr);
    });
    EXPECT_EQ(Shows(frame, AGENT_NAME_CHILD_DESCRIPTION), before);
    // Guards the test itself: if both descriptions were equal, the check before it would pass
    // without showing that the plate had rested.
    ASSERT_NE(before, Describes(HOSTILE));
    Send(frame, AGENT_STATUS_MSG_SHOW_STATS, 1);
    EXPECT_EQ(Shows(frame, AGENT_NAME_CHILD_DESCRIPTION), Describes(HOSTILE));

    // The texts the owner gives pass through to the plate's lines.
    std::u16string title;
    // The title is kept in a string of the test, so the pointer sent is good through the call and
    // the text is there to compare with.
    InContext([&] {
        title = Coded(TextGet(960));
        FrameSendMsg(frame, AGENT_STATUS_MSG_NAME_TEXT, (uintptr_t)title.c_str(), nullptr);
        // Primary profession, secondary profession and number, in the order of
        // GmDescribeProfessions(2, 3, 9) below. They differ from HOSTILE's own values, so the line
        // can show them just by taking the owner's record.
        const GmAgentNameProfessions professions = {2, 3, 9};
        FrameSendMsg(frame, AGENT_STATUS_MSG_NAME_SUBTEXT, (uintptr_t)&professions, nullptr);
    });
    EXPECT_EQ(Shows(frame, AGENT_NAME_CHILD_NAME), title);
    std::u16string described;
    InContext([&] { described = Coded(GmDescribeProfessions(2, 3, 9)); });
    EXPECT_EQ(Shows(frame, AGENT_NAME_CHILD_DESCRIPTION), described);

    // Another agent: its name, and the dots of its own flags.
    Send(frame, AGENT_STATUS_MSG_SET_AGENT, FRIEND);
    EXPECT_EQ(Shows(frame, AGENT_NAME_CHILD_NAME), m_world.names[FRIEND]);
    EXPECT_EQ(Shows(frame, AGENT_NAME_CHILD_DESCRIPTION), Describes(FRIEND));
    EXPECT_FALSE(FrameIsShown(Child(dot, AGENT_DOT_CHILD_FIRST_DOT)));
    // No agent: both lines empty.
    Send(frame, AGENT_STATUS_MSG_SET_AGENT, 0);
    std::u16string empty;
    // Text 1 is the coded form of an empty line here; it is compared as coded text, so it need not
    // equal an empty string.
    InContext([&] { empty = Coded(TextGet(1)); });
    EXPECT_EQ(Shows(frame, AGENT_NAME_CHILD_NAME), empty);
    EXPECT_EQ(Shows(frame, AGENT_NAME_CHILD_DESCRIPTION), empty);
}

TEST_F(GmAgentStatusTest, NamePlateStyleFollowsTheStatusStyle) {
    enum Description { WITH_NUMBER, WITHOUT_NUMBER, NUMBER_ONLY, EMPTY };
    struct Case {
        const char* what;
        uint32_t style, agent;
        Description description;
        float opacity;
        bool dot;
    };
    // The last two rows use the same agent, which has no view: STYLE_TARGET alone gives an empty
    // description, and 0x400000 makes the plate describe it in full, professions 5 and 0 with
    // number 20.
    const Case cases[] = {
        {"plain", STYLE_TARGET, FRIEND, WITH_NUMBER, 1.0f, true},
        {"no dot: no number either", STYLE_TARGET | AGENT_STATUS_STYLE_NO_DOT, FRIEND, WITHOUT_NUMBER, 1.0f, false},
        {"dim: half opacity", STYLE_TARGET | 0x200000, FRIEND, WITH_NUMBER, 0.5f, true},
        {"the number instead of professions", STYLE_TARGET | 0x2000000, FRIEND, NUMBER_ONLY, 1.0f, true},
        {"an agent without a view is no character", STYLE_TARGET, NO_VIEW, EMPTY, 1.0f, true},
        {"name at the left: always a character", STYLE_TARGET | 0x400000, NO_VIEW, WITH_NUMBER, 1.0f, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const uint32_t frame = Status(c.style, c.agent);
        const StTestAgent& a = m_world.agents[c.agent];
        std::u16string expected;
        // The expected text is built inside the context and copied before it ends, as with the
        // other coded texts.
        InContext([&] {
            switch (c.description) {
            case WITH_NUMBER: expected = Coded(GmDescribeProfessions(a.primary, a.secondary, a.number)); break;
            case WITHOUT_NUMBER: expected = Coded(GmDescribeProfessions(a.primary, a.secondary, -1)); break;
            case NUMBER_ONLY: expected = Coded(TextFormat(4, TEXT_PARAM_NUM1, (uint32_t)a.number)); break;
            case EMPTY: expected = Coded(TextGet(1)); break;
            }
        });
        EXPECT_EQ(Shows(frame, AGENT_NAME_CHILD_DESCRIPTION), expected);
        EXPECT_FLOAT_EQ(FrameGetOpacity(Child(frame, AGENT_STATUS_CHILD_NAME)), c.opacity);
        EXPECT_EQ(Child(frame, AGENT_STATUS_CHILD_DOT) != 0, c.dot);
        InContext([&] { FrameDestroy(frame); });
    }
    // Own bars carry neither a name plate nor a dot.
    const uint32_t own = Status(STYLE_OWN, SELF);
    EXPECT_EQ(Child(own, AGENT_STATUS_CHILD_NAME), 0u);
    EXPECT_EQ(Child(own, AGENT_STATUS_CHILD_DOT), 0u);
}

TEST_F(GmAgentStatusTest, OwnBarsOfADeadCharacterShowZeroAndCallOutDeathOnly) {
    StTestAgent& self = m_world.agents[SELF];
    // Both the agent's flags and the two stat records carry 0x10. A living character with a share
    // of 0 would show 1 on the health bar, so the label 0 below depends on the dead state.
    self.flags = 0x10;
    self.health = {0.0f, 480, 0.0f, 1.0f, 0x10};
    self.energy = {0.0f, 40, 0.0f, 1.0f, 0x10};
    const uint32_t frame = Status(STYLE_OWN, SELF);
    EXPECT_EQ(s_stLabel[Child(frame, AGENT_STATUS_CHILD_HEALTH)], Number(0));
    EXPECT_EQ(s_stLabel[Child(frame, AGENT_STATUS_CHILD_ENERGY)], Number(0));
    EXPECT_EQ(Bar(frame, AGENT_STATUS_CHILD_HEALTH, CTL_PROGRESS_MSG_SET_CURRENT), 0u);

    m_world.key148 = true;
    // Kind 0 must be the sole call-out; neither the health nor the energy kind may follow it while
    // the agent is dead.
    Click(frame, false);
    ASSERT_EQ(m_world.callouts.size(), 1u);
    EXPECT_EQ(m_world.callouts[0], (std::pair<unsigned, uint32_t>{0, SELF}));

    // Alive: health (5), then energy (1); without the key nothing is called out.
    self.flags = 0;
    Send(frame, AGENT_STATUS_MSG_SET_AGENT, SELF);
    m_world.callouts.clear();
    Click(frame, false);
    EXPECT_EQ(m_world.callouts, (std::vector<std::pair<unsigned, uint32_t>>{{5, SELF}, {1, SELF}}));
    m_world.key148 = false;
    m_world.callouts.clear();
    Click(frame, false);
    EXPECT_TRUE(m_world.callouts.empty());
}

TEST_F(GmAgentStatusTest, OwnBarsNumbersPipsAndScale) {
    // healthCurrent and healthLowMax are on the bar's scale of 2048, the two numbers are what the
    // labels show, and the pips are signed values carried in an unsigned word, hence the cast of
    // -3.
    struct Case {
        const char* what;
        AvStatRecord health, energy;
        unsigned healthNumber, energyNumber;
        uintptr_t healthCurrent, healthLowMax, healthPips, healthSkin, energyPips;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    // Number and bar are worked out separately. For 0.5 of 480 the label is 240 and the bar 0.5 *
    // 2048 = 1024; a cap of 0.5 turns 0.9 of 100 into 50 and both bar values into 1024. Flag 0x20
    // shortens just the bar, 0.8 * 2048 = 1638.4 to 1638, while the label stays 100. A rate is a
    // share of the maximum: -0.06 * 100 = -6 gives -3 pips on health, 0.033 * 40 = 1.32 gives 4 on
    // energy.
    const Case cases[] = {
        {"a living value below 1 shows 1 on health, 0 on energy", {0.0004f, 1000, 0, 1, 0}, {0.0004f, 1000, 0, 1, 0},
         1, 0, 1, 2048, 0, 5, 0},
        {"half of 480, an energy rate", {0.5f, 480, 0, 1, 0}, {0.25f, 40, 0.033f, 1, 0}, 240, 10, 1024, 2048, 0, 5, 4},
        {"a cap below the value", {0.9f, 100, 0, 0.5f, 0}, {0.5f, 40, 0, 1, 0}, 50, 20, 1024, 1024, 0, 5, 0},
        {"flag 0x20 reaches 80 %", {1.0f, 100, 0, 1, 0x20}, {0.5f, 40, 0, 1, 0}, 100, 20, 1638, 1638, 0, 5, 0},
        {"degeneration pips", {0.5f, 100, -0.06f, 1, 0x1}, {0.5f, 40, 0, 1, 0}, 50, 20, 1024, 2048,
         (uintptr_t)(uint32_t)-3, 0, 0},
        {"skin 0x40 before 0x1", {0.5f, 100, 0, 1, 0x41}, {0.5f, 40, 0, 1, 0}, 50, 20, 1024, 2048, 0, 7, 0},
        {"skin 0x400", {0.5f, 100, 0, 1, 0x400}, {0.5f, 40, 0, 1, 0}, 50, 20, 1024, 2048, 0, 1, 0},
        {"a maximum single precision rounds to 2^32 shows the largest below", {1.0f, 0xFFFFFFFFu, 0, 1, 0},
         {1.0f, 0xFFFFFF80u, 0, 1, 0}, 0xFFFFFF00u, 0xFFFFFF00u, 2048, 2048, 0, 5, 0},
        {"not finite counts as 0", {nan, 100, inf, nan, 0}, {inf, 40, nan, 1, 0}, 1, 0, 0, 0, 0, 5, 0},
    };
    // One control serves all rows, so a value left over from the row before would show up as a
    // mismatch.
    const uint32_t frame = Status(STYLE_OWN, SELF);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_world.agents[SELF].health = c.health;
        m_world.agents[SELF].energy = c.energy;
        // No message announces the new stats; the control reads them again in the pass, so without
        // it the old row's values would be compared.
        RunPass(16);
        EXPECT_EQ(s_stLabel[Child(frame, AGENT_STATUS_CHILD_HEALTH)], Number(c.healthNumber));
        EXPECT_EQ(s_stLabel[Child(frame, AGENT_STATUS_CHILD_ENERGY)], Number(c.energyNumber));
        EXPECT_EQ(Bar(frame, AGENT_STATUS_CHILD_HEALTH, CTL_PROGRESS_MSG_SET_CURRENT), c.healthCurrent);
        EXPECT_EQ(Bar(frame, AGENT_STATUS_CHILD_HEALTH, UI_CTL_PROGRESS_STAT_MSG_SET_LOW_MAX), c.healthLowMax);
        EXPECT_EQ(Bar(frame, AGENT_STATUS_CHILD_HEALTH, UI_CTL_PROGRESS_STAT_MSG_SET_RATE), c.healthPips);
        EXPECT_EQ(Bar(frame, AGENT_STATUS_CHILD_HEALTH, UI_CTL_PROGRESS_STAT_MSG_SET_SKIN), c.healthSkin);
        EXPECT_EQ(Bar(frame, AGENT_STATUS_CHILD_ENERGY, UI_CTL_PROGRESS_STAT_MSG_SET_RATE), c.energyPips);
        // The health flags that switch the health skin between 0, 1, 5 and 7 leave the energy bar
        // at skin 3.
        EXPECT_EQ(Bar(frame, AGENT_STATUS_CHILD_ENERGY, UI_CTL_PROGRESS_STAT_MSG_SET_SKIN), 3u);
    }
    // Hidden stats: empty skin-2 bars; an agent without a view: skin 8.
    Send(frame, AGENT_STATUS_MSG_SHOW_STATS, 0);
    EXPECT_EQ(Bar(frame, AGENT_STATUS_CHILD_HEALTH, UI_CTL_PROGRESS_STAT_MSG_SET_SKIN), 2u);
    EXPECT_EQ(Bar(frame, AGENT_STATUS_CHILD_HEALTH, CTL_PROGRESS_MSG_SET_CURRENT), 0u);
    EXPECT_EQ(s_stLabel[Child(frame, AGENT_STATUS_CHILD_HEALTH)], u"");
    Send(frame, AGENT_STATUS_MSG_SHOW_STATS, 1); // the same number as before hiding comes back
    EXPECT_EQ(s_stLabel[Child(frame, AGENT_STATUS_CHILD_HEALTH)], Number(1));
    // An agent without a view also gets the full low maximum of 2048 back, after the last row left
    // it at 0 through its cap that is not a number.
    Send(frame, AGENT_STATUS_MSG_SET_AGENT, NO_VIEW);
    EXPECT_EQ(Bar(frame, AGENT_STATUS_CHILD_ENERGY, UI_CTL_PROGRESS_STAT_MSG_SET_SKIN), 8u);
    EXPECT_EQ(Bar(frame, AGENT_STATUS_CHILD_HEALTH, UI_CTL_PROGRESS_STAT_MSG_SET_LOW_MAX), 2048u);
}

TEST_F(GmAgentStatusTest, TeamColourAndNoViewFullBar) {
    // Differs from the default index 2, so the colour id on the bar must have come from this
    // agent.
    m_world.agents[FRIEND].colorIndex = 4;
    const uint32_t team = Status(STYLE_TARGET | AGENT_STATUS_STYLE_TEAM_COLOR, FRIEND);
    EXPECT_EQ(Bar(team, AGENT_STATUS_CHILD_HEALTH, UI_CTL_PROGRESS_STAT_MSG_SET_COLOR_ID), 4u);
    EXPECT_EQ(Bar(team, AGENT_STATUS_CHILD_HEALTH, UI_CTL_PROGRESS_STAT_MSG_SET_SKIN), 5u);
    m_world.agents[FRIEND].valid = false; // a view whose agent is not valid: colour 7
    // Again found by the pass alone: validity is checked anew without a message, and 7 replaces
    // the colour index 4, which the script still reports.
    RunPass(16);
    EXPECT_EQ(Bar(team, AGENT_STATUS_CHILD_HEALTH, UI_CTL_PROGRESS_STAT_MSG_SET_COLOR_ID), 7u);

    // With 0x400000 the missing view leads to a full bar in skin 5 rather than the skin 8 an own
    // bar shows for the same agent.
    const uint32_t full = Status(STYLE_TARGET | 0x400000, NO_VIEW);
    EXPECT_EQ(Bar(full, AGENT_STATUS_CHILD_HEALTH, CTL_PROGRESS_MSG_SET_CURRENT), 2048u);
    EXPECT_EQ(Bar(full, AGENT_STATUS_CHILD_HEALTH, UI_CTL_PROGRESS_STAT_MSG_SET_SKIN), 5u);
}

TEST_F(GmAgentStatusTest, HiddenStatsLetClicksThroughOnlyOutsideOutposts) {
    // Kind 1 runs first and lets clicks through while stats are hidden; kind 0, the outpost, keeps
    // taking them. The dot hides and returns in both.
    for (uint32_t mapKind : {1u, 0u}) {
        SCOPED_TRACE(mapKind);
        m_world.mapKind = mapKind;
        const uint32_t frame = Status(STYLE_TARGET, HOSTILE);
        EXPECT_TRUE(TakesClicks(frame));
        Send(frame, AGENT_STATUS_MSG_SHOW_STATS, 0);
        EXPECT_EQ(TakesClicks(frame), mapKind == 0);
        EXPECT_FALSE(FrameIsShown(Child(frame, AGENT_STATUS_CHILD_DOT)));
        Send(frame, AGENT_STATUS_MSG_SHOW_STATS, 1);
        EXPECT_TRUE(TakesClicks(frame));
        EXPECT_TRUE(FrameIsShown(Child(frame, AGENT_STATUS_CHILD_DOT)));
        InContext([&] { FrameDestroy(frame); });
    }
}

TEST_F(GmAgentStatusTest, ClicksTargetTheAgentOrThePlayer) {
    const uint32_t frame = Status(STYLE_TARGET, HOSTILE);
    Click(frame, false);
    Click(frame, true);
    const uint32_t own = Status(STYLE_OWN, SELF);
    Click(own, true);
    // Links player 77 to FRIEND before the player is set, as the control looks the agent up
    // through playerAgents.
    m_world.playerAgents[77] = FRIEND;
    Send(frame, AGENT_STATUS_MSG_SET_PLAYER, 77);
    Click(frame, false);
    using T = std::pair<unsigned, std::pair<uint32_t, uint32_t>>;
    // The first word tells the clicks apart: 6 for a single and 3 for a double click on a target
    // control, 7 for a double click on the own bars. A control set to a player sends
    // UI_MSG_GAME_0B4 with the player id 77, not the agent behind it.
    EXPECT_EQ(s_stTargets, (std::vector<T>{{UI_MSG_GAME_0B3, {6, HOSTILE}},
                                           {UI_MSG_GAME_0B3, {3, HOSTILE}},
                                           {UI_MSG_GAME_0B3, {7, SELF}},
                                           {UI_MSG_GAME_0B4, {6, 77}}}));
    EXPECT_TRUE(s_stNotes.empty()); // not in an outpost

    // The existing control picks up the new map kind at the click; in an outpost the press also
    // notifies the owner, under child code 3.
    m_world.mapKind = 0;
    Click(frame, false);
    EXPECT_EQ(s_stNotes, (std::vector<std::pair<uint32_t, unsigned>>{{3, AGENT_STATUS_NOTIFY_ACTIVATED}}));
}

TEST_F(GmAgentStatusTest, OutpostSelectionStaysUntilTheOwnerClearsIt) {
    m_world.mapKind = 0;
    const uint32_t frame = Status(STYLE_TARGET | AGENT_STATUS_STYLE_HIGHLIGHT, HOSTILE);
    InContext([&] {
        m_world.manual = HOSTILE;
        StTestWorld::Broadcast();
    });
    EXPECT_EQ(GmAgentStatusGetState(frame) & AGENT_STATUS_STATE_SELECTED, AGENT_STATUS_STATE_SELECTED);
    // The selection by broadcast notifies the owner once, as a click does in an outpost.
    EXPECT_EQ(s_stNotes.size(), 1u);
    InContext([&] {
        // Selecting another agent leaves the mark in an outpost; there the owner decides when it
        // goes, through AGENT_STATUS_MSG_SET_SELECTED.
        m_world.manual = FRIEND;
        StTestWorld::Broadcast();
    });
    EXPECT_EQ(GmAgentStatusGetState(frame) & AGENT_STATUS_STATE_SELECTED, AGENT_STATUS_STATE_SELECTED);
    Send(frame, AGENT_STATUS_MSG_SET_SELECTED, 0);
    EXPECT_EQ(GmAgentStatusGetState(frame) & AGENT_STATUS_STATE_SELECTED, 0u);

    // Elsewhere another selection clears it at once.
    m_world.mapKind = 1;
    InContext([&] {
        // HOSTILE is selected again first, because the owner has just cleared the mark and there
        // would be nothing for the second broadcast to remove.
        m_world.manual = HOSTILE;
        StTestWorld::Broadcast();
        m_world.manual = FRIEND;
        StTestWorld::Broadcast();
    });
    EXPECT_EQ(GmAgentStatusGetState(frame) & AGENT_STATUS_STATE_SELECTED, 0u);
    EXPECT_EQ(NameColour(frame), 0xFFFFFFFFu);
}

TEST_F(GmAgentStatusTest, MeasureByStyle) {
    struct Case {
        uint32_t style;
        float w, h, outW, outH;
    };
    // Slim controls keep the longer side and limit the shorter to 24, whichever way they lie: 300
    // x 100 becomes 300 x 24 and 40 x 300 becomes 24 x 300. A short one is thinner still, 30 x 10
    // giving 30 x 4.
    const uint32_t slim = AGENT_STATUS_STYLE_SLIM | AGENT_STATUS_STYLE_SHOW_HEALTH;
    const Case cases[] = {
        {slim, 300, 10, 300, 10}, {slim, 300, 100, 300, 24}, {slim, 40, 300, 24, 300}, {slim, 30, 10, 30, 4},
        {STYLE_TARGET, 300, 100, 300, 22}, {STYLE_OWN, 300, 100, 300, 34},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.style << " " << c.w << " x " << c.h);
        // No agent is set: the measure depends on the style and the offered size.
        const uint32_t frame = Status(c.style);
        const MathVec2 size = Measure(frame, c.w, c.h);
        EXPECT_FLOAT_EQ(size.x, c.outW);
        EXPECT_FLOAT_EQ(size.y, c.outH);
        InContext([&] { FrameDestroy(frame); });
    }
}

TEST_F(GmAgentStatusTest, LayoutPutsEnergyUnderHealthAndTheDotAtTheRight) {
    struct Placed {
        MathVec2 position, size;
    };
    auto placed = [&](uint32_t frame, uint32_t code) {
        Placed p = {};
        // Positions are relative to the parent, so the control's own place at {100, 100} does not
        // enter into the numbers below.
        InContext([&] { FrameGetGeometry(FrameGetChild(frame, code), &p.position, &p.size, nullptr, nullptr); });
        return p;
    };
    const uint32_t own = Status(STYLE_OWN, SELF);
    RunPass(16);
    const Placed energy = placed(own, AGENT_STATUS_CHILD_ENERGY), health = placed(own, AGENT_STATUS_CHILD_HEALTH);
    EXPECT_FLOAT_EQ(energy.position.y, 0);
    EXPECT_FLOAT_EQ(energy.size.y, 12);
    EXPECT_FLOAT_EQ(energy.size.x, 200);
    EXPECT_FLOAT_EQ(health.position.y, 12);
    // Energy has a fixed height of 12 and health takes what remains, 22 of the 34.
    EXPECT_FLOAT_EQ(health.size.y, 34 - 12);

    const uint32_t target = Status(STYLE_TARGET, HOSTILE);
    RunPass(16);
    const Placed bar = placed(target, AGENT_STATUS_CHILD_HEALTH), dot = placed(target, AGENT_STATUS_CHILD_DOT);
    EXPECT_FLOAT_EQ(bar.size.x, 200); // one bar fills the control
    // The dot's right edge is at 196, 4 units inside the control's width of 200, and it lies over
    // the bar, which keeps the full width.
    EXPECT_FLOAT_EQ(dot.position.x + dot.size.x, 200 - 4);
}

TEST_F(GmAgentStatusTest, ReadyIconOnlyForOtherPartyPlayersInOutposts) {
    m_world.mapKind = 0;
    m_world.playerNames[71] = u"Ria";
    // Player 70 is the controlled character and 71 another member; both are in the party, so just
    // the identity separates the two cases.
    m_world.playerAgents = {{70, SELF}, {71, FRIEND}};
    m_world.party = {70, 71};
    const uint32_t frame = Status(STYLE_TARGET);
    Send(frame, AGENT_STATUS_MSG_SET_PLAYER, 70);
    EXPECT_EQ(Child(frame, AGENT_STATUS_CHILD_READY), 0u); // the own character

    Send(frame, AGENT_STATUS_MSG_SET_PLAYER, 71);
    const uint32_t icon = Child(frame, AGENT_STATUS_CHILD_READY);
    ASSERT_NE(icon, 0u);
    // The icon is created with the player but stays hidden until that player is ready.
    EXPECT_FALSE(FrameIsShown(icon));
    // The module's state changes before the broadcast, so the icon comes out right whether it is
    // taken from the message or asked from the party module.
    m_world.ready.insert(71);
    InContext([&] {
        PartyPlayer player = {71, 0, 0x2};
        PartyUiEntry entry = {0, &player};
        FrameBroadcastMsg(UI_MSG_PARTY_PLAYER_OPTION, (uintptr_t)&entry, nullptr);
    });
    EXPECT_TRUE(FrameIsShown(icon));

    m_world.mapKind = 1; // no icon outside outposts
    // Setting the same player again makes the control decide anew about the icon; after the change
    // of map kind the child must be gone, not merely hidden.
    Send(frame, AGENT_STATUS_MSG_SET_PLAYER, 71);
    EXPECT_EQ(Child(frame, AGENT_STATUS_CHILD_READY), 0u);
    // The name plate names the player as written and describes the player's agent.
    std::u16string quoted;
    // A player's name is plain text, so it is put into coded form with GmAgentNameQuote, unlike
    // the agent names, which are coded already.
    InContext([&] { quoted = Coded(GmAgentNameQuote(u"Ria")); });
    EXPECT_EQ(Shows(frame, AGENT_NAME_CHILD_NAME), quoted);
    EXPECT_EQ(Shows(frame, AGENT_NAME_CHILD_DESCRIPTION), Describes(FRIEND));
}

// ---- Target frame ------------------------------------------------------------------------------------------

class GmAgentSelectionTest : public GmAgentStatusTest {
protected:
    // The base comes first, as it supplies the world and the host; the target frame is then
    // created with nothing selected. The backdrop's watcher is added after creation, so the tests
    // see the colours sent from then on.
    void SetUp() override {
        GmAgentStatusTest::SetUp();
        InContext([&] {
            m_frame = FrameCreate(m_host, 0, 123, GmAgentSelectionProc, 0, u"Target");
            FrameSetRect(m_frame, {300, 600}, {400, 80});
            FrameAddClass(FrameGetChild(m_frame, AGENT_SELECTION_CHILD_BACKDROP), StTestWatchProc, 0);
        });
        RunPass(16);
    }
    // Both targets are written before the one broadcast, so the frame sees a single consistent
    // change and not a state in between.
    void Select(uint32_t manual, uint32_t autoId) {
        InContext([&] {
            m_world.manual = manual;
            m_world.autoId = autoId;
            StTestWorld::Broadcast();
        });
    }
    // The three children must be shown or hidden together; a mixed state fails the check and does
    // not pass for hidden.
    bool Shown() {
        bool all = true, none = true;
        for (uint32_t code : {0u, 1u, 2u}) {
            const bool shown = FrameIsShown(Child(m_frame, code)) != 0;
            all = all && shown;
            none = none && !shown;
        }
        EXPECT_TRUE(all || none);
        return all;
    }
    // The name the status control's plate shows.
    std::u16string StatusName() { return Shows(Child(m_frame, AGENT_SELECTION_CHILD_STATUS), AGENT_NAME_CHILD_NAME); }
    uint32_t m_frame = 0;
};

TEST_F(GmAgentSelectionTest, ShowsOnlyWhileAManualSelectionExists) {
    EXPECT_FALSE(Shown());
    // An automatic target alone has 0 in the broadcast's manual word, which keeps the frame
    // hidden.
    Select(0, FRIEND);
    EXPECT_FALSE(Shown());
    EXPECT_EQ(StatusName(), m_world.names[FRIEND]); // the automatic target still reaches the control
    Select(HOSTILE, FRIEND);
    EXPECT_TRUE(Shown());
    EXPECT_EQ(StatusName(), m_world.names[HOSTILE]);

    // The close button drops the manual selection, and the frame hides with the broadcast that follows.
    InContext([&] { FrameSendMsg(FrameGetChild(m_frame, AGENT_SELECTION_CHILD_CLOSE), CTL_BTN_MSG_CLICK, 0, nullptr); });
    // The click went through selectSetManual, which clears the target and broadcasts within the
    // same call, so no pass is needed before looking. FRIEND is still the automatic target and
    // does not keep the frame open.
    EXPECT_EQ(m_world.manual, 0u);
    EXPECT_FALSE(Shown());
}

TEST_F(GmAgentSelectionTest, AnotherSelectionFadesTheBarIn) {
    Select(HOSTILE, 0);
    const uint32_t status = Child(m_frame, AGENT_SELECTION_CHILD_STATUS);
    RunPass(100);
    EXPECT_FLOAT_EQ(FrameGetOpacity(status), 1.0f); // the first showing appears at once
    Select(FRIEND, 0);
    // A pass of no length shows the start of the fade, 0.65, before time moves it on.
    RunPass(0);
    EXPECT_NEAR(FrameGetOpacity(status), 0.65f, 0.01f);
    RunPass(100);
    // The bounds are loose because the smoothed clock does not advance by exactly 100; they just
    // ask that the fade is under way and not finished.
    EXPECT_GT(FrameGetOpacity(status), 0.66f);
    EXPECT_LT(FrameGetOpacity(status), 0.99f);
    // Gives another 300 in small steps, enough for the smoothed clock to reach the end of the
    // fade.
    for (int pass = 0; pass < 6; ++pass) RunPass(50); // the frame clock smooths its steps
    EXPECT_FLOAT_EQ(FrameGetOpacity(status), 1.0f);
}

TEST_F(GmAgentSelectionTest, BackdropTint) {
    struct Case {
        const char* what;
        uint32_t mapKind, missionFlags, target, allegiance, team;
        uintptr_t colour;
    };
    // The tint is the agent's name colour 0xFF112233 with its alpha replaced by 0x80. Mission flag
    // 0x20000 limits it to allegiance 3, and either of the two team tokens in the last rows turns
    // it off, as an outpost does; 0 means no tint.
    const Case cases[] = {
        {"a character in a mission", 1, 0, FRIEND, 1, 5, 0x80112233},
        {"never in an outpost", 0, 0, FRIEND, 1, 5, 0},
        {"hostile-only mission, friend", 1, 0x20000, FRIEND, 1, 5, 0},
        {"hostile-only mission, hostile", 1, 0x20000, FRIEND, 3, 5, 0x80112233},
        {"no team", 1, 0, FRIEND, 1, 0x6E6F6E63, 0},
        {"the other no-team token", 1, 0, FRIEND, 1, 0x6E6F6E6E, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_world.mapKind = c.mapKind;
        m_world.missionFlags = c.missionFlags;
        m_world.agents[FRIEND].allegiance = c.allegiance;
        m_world.agents[FRIEND].team = c.team;
        // The world is set up before the selection because the tint is worked out as the selection
        // arrives; no pass runs in between.
        Select(c.target, 0);
        EXPECT_EQ(s_stLast[Child(m_frame, AGENT_SELECTION_CHILD_BACKDROP)][UI_CTL_MSG_SET_COLOR], c.colour);
        // Drops the selection, so the next row selects its target afresh although it is the same
        // agent.
        Select(0, 0);
    }
}

TEST_F(GmAgentSelectionTest, MeasureAndLayout) {
    MathVec2 size = {0, 0};
    FrameMsgMeasure measure = {400, 500, &size};
    // Of the offered 500 the frame takes 80, its largest height; an offer of 50 below that limit
    // is taken as it is.
    InContext([&] { FrameMsgSend(FrameArg(m_frame), FRAME_MSG_MEASURE, (uintptr_t)&measure, nullptr); });
    EXPECT_FLOAT_EQ(size.x, 400);
    EXPECT_FLOAT_EQ(size.y, 80);
    measure = {400, 50, &size};
    InContext([&] { FrameMsgSend(FrameArg(m_frame), FRAME_MSG_MEASURE, (uintptr_t)&measure, nullptr); });
    EXPECT_FLOAT_EQ(size.y, 50);

    // The close button at the right inside the 7-unit side margin; the status control fills the rest.
    Select(HOSTILE, 0);
    RunPass(16);
    MathVec2 position, closeSize, statusPosition, statusSize;
    InContext([&] {
        FrameGetGeometry(FrameGetChild(m_frame, AGENT_SELECTION_CHILD_CLOSE), &position, &closeSize, nullptr, nullptr);
        FrameGetGeometry(FrameGetChild(m_frame, AGENT_SELECTION_CHILD_STATUS), &statusPosition, &statusSize, nullptr,
                         nullptr);
    });
    // With a width of 400 the button spans 377 to 393, so the status control runs from 7 to 377,
    // 370 wide, and the two meet without a gap.
    EXPECT_FLOAT_EQ(closeSize.x, 16);
    EXPECT_FLOAT_EQ(position.x + closeSize.x, 400 - 7);
    EXPECT_FLOAT_EQ(statusPosition.x, 7);
    EXPECT_FLOAT_EQ(statusPosition.x + statusSize.x, position.x);
}

} // namespace
