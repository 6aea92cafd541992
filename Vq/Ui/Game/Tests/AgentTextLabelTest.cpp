// AgentTextLabelTest.cpp: the labels over agents on real frames: a name label's lines, badges and distance
// fade, a player's name shown literally, messages about other agents and players left alone; the party
// label's two forms; an image label kept on the bottom edge when its agent is behind the camera.
#include "Vq/Ui/Game/GmAgentDoll.h"
#include "Vq/Ui/Game/GmAgentDollLocal.h"
#include "Vq/Pref/Pref.h"
#include "Vq/Ui/Game/Tests/AgentTextTestWorld.h"

#include "Engine/Controls/CtlTextMl.h"

#include <map>

namespace {

// These tests put name, party and image labels on real frames and read back their child frames,
// flags, sizes and opacity. SetUp points the game callbacks at a small table of players, flags and
// names, so a test describes its world by filling that table before it makes a label. NameLabel
// then creates the label, lets its texts arrive and runs the view's pass, after which the children
// can be inspected inside InContext. Broadcast covers the other route, a change reaching a label
// that already lives.
constexpr uint32_t LABEL_AGENT = 7, LABEL_PLAYER = 4, OTHER_AGENT = 8, OTHER_PLAYER = 5;

struct LabelWorld {
    std::map<uint32_t, uint32_t> charFlags, playerOf, playerFlags;
    // Holds bare pointers that own nothing, so a name stored here must outlive the labels that ask
    // for it; the tests use string literals.
    std::map<uint32_t, const wchar*> rawNames;
    uint32_t opaquePref = 0;
};
// The callbacks installed in SetUp capture nothing and reach the test's data through this global.
// SetUp replaces it whole, so entries of one test don't leak into the next.
LabelWorld s_labelWorld;

// A missing key reads as 0, meaning no flags or no player, and isn't inserted as operator[] would
// do. Raw names need their own lookup because a missing one must be a null pointer.
template <typename T> uint32_t Find(const std::map<uint32_t, T>& map, uint32_t key) {
    const auto it = map.find(key);
    return it == map.end() ? 0u : it->second;
}

// Asks the text frame for its coded string by message. A zero frame id or an empty answer gives an
// empty string, so a missing child shows up as a failed comparison.
std::u16string CodedLine(uint32_t text) {
    TArray<wchar> coded;
    if (text) FrameSendMsg(text, CTLTEXTML_MSG_GET_CODED_TEXT, 0, &coded);
    return coded.Count() ? std::u16string(coded.Ptr()) : std::u16string();
}

class AgentTextLabelTest : public AgentTextTest {
protected:
    void SetUp() override {
        s_labelWorld = LabelWorld{};
        AgentTextTest::SetUp();
        m_calls.avGetCharFlags = [](uint32_t agent) { return Find(s_labelWorld.charFlags, agent); };
        m_calls.avGetPlayerId = [](uint32_t agent) { return Find(s_labelWorld.playerOf, agent); };
        m_calls.playerFlags = [](uint32_t player) { return Find(s_labelWorld.playerFlags, player); };
        // Searches playerOf backwards, from player to agent. If two agents shared a player, the
        // lower agent id would win, as the map is ordered; an unknown player gives 0.
        m_calls.playerAgent = [](uint32_t player) {
            for (const auto& [agent, p] : s_labelWorld.playerOf)
                if (p == player) return agent;
            return 0u;
        };
        m_calls.playerRawName = [](uint32_t player) {
            const auto it = s_labelWorld.rawNames.find(player);
            return it == s_labelWorld.rawNames.end() ? (const wchar*)nullptr : it->second;
        };
        // Answers for preference 60 alone; other preferences read as off.
        m_calls.prefFlag = [](uint32_t pref) { return pref == 60 ? s_labelWorld.opaquePref : 0u; };
        // The doll code gets the same lookups as the labels, so both agree on who is a player.
        // These copies must follow the assignments to m_calls above.
        m_dollCalls.playerAgent = m_calls.playerAgent;
        m_dollCalls.agentPlayer = m_calls.avGetPlayerId;
        m_dollCalls.playerRawName = m_calls.playerRawName;
        m_dollCalls.agentName = [](uint32_t) { return (const wchar*)nullptr; };
        m_dollCalls.viewType = [](uint32_t) { return 219u; };
        m_dollCalls.professions = [](uint32_t, uint32_t* a, uint32_t* b) { *a = *b = 0; };
        m_dollCalls.number = [](uint32_t) { return -1; };
        GmAgentDollSetCallsForTest(&m_dollCalls);
        m_world.agents[LABEL_AGENT].position = WorldAt(500, 350);
        m_world.agents[OTHER_AGENT].position = WorldAt(200, 350);
        m_name = Coded(u"Lantern Keeper");
    }
    void TearDown() override {
        AgentTextTest::TearDown();
        // SetUp handed over a pointer to a member of this fixture, so it is withdrawn before the
        // fixture goes, but after the base teardown has run.
        GmAgentDollSetCallsForTest(nullptr);
    }
    // The code is the label's child code under its parent; a test that keeps two labels alive
    // gives them different ones. The label is made with its background on, which the later text
    // replacement relies on.
    uint32_t NameLabel(const wchar* description, uint32_t code = 1) {
        const AtNameCreate create = {LABEL_AGENT, 1, 1, m_name.c_str(), 0, 0, 0, 0, description, 0, 0};
        const uint32_t frame = Make(AtNameFrameProc, &create, code);
        Decode();
        Pass();
        return frame;
    }
    // The record is passed by address and stays alive through the call. The pass of no time lets
    // frames settle without moving the clock.
    template <typename R> void Broadcast(uint32_t msg, const R& record) {
        InContext([&] { FrameBroadcastMsg(msg, (uintptr_t)&record, nullptr); });
        RunPass(0);
    }
    // A frame without a label gives 0xDEAD, which has 0x1, 0x200 and 0x400 set, so a check that
    // one of these bits is clear fails for a missing label.
    static uint32_t Flags(uint32_t frame) { return AtTextFind(frame) ? AtTextFind(frame)->m_flags : 0xDEAD; }
    static uint32_t Child(uint32_t frame, uint32_t code) { return FrameGetChild(frame, code); }

    GmAgentDollCalls m_dollCalls = {};
    std::u16string m_name;
};

TEST_F(AgentTextLabelTest, ANameLabelWithoutDescriptionIsOneLineAndTellsItsBadges) {
    s_labelWorld.playerOf[LABEL_AGENT] = LABEL_PLAYER;
    s_labelWorld.playerFlags[LABEL_PLAYER] = 0x5;
    // Both labels live at once under codes 1 and 2, over the same agent, so their sizes can be
    // compared directly.
    const uint32_t single = NameLabel(nullptr, 1);
    const std::u16string description = Coded(u"Guardian of the Gate");
    const uint32_t two = NameLabel(description.c_str(), 2);
    InContext([&] {
        EXPECT_TRUE(Flags(single) & 0x400);
        EXPECT_FALSE(Flags(two) & 0x400);
        EXPECT_FALSE(FrameIsShown(Child(single, 1)));
        EXPECT_TRUE(FrameIsShown(Child(two, 1)));
        // A failed ASSERT here leaves just the lambda, which is enough because the checks that
        // depend on it are inside too.
        ASSERT_NE(Child(single, 7), 0u) << "a player with flags gets the badge list";
        EXPECT_TRUE(FrameIsShown(Child(single, 7)));
        // One line: the label is the name line's height plus its margin; the second adds a line and a gap.
        MathVec2 name, label, name2, label2;
        FrameGetPreferredSize(&name, Child(single, 0));
        FrameGetPreferredSize(&label, single);
        FrameGetPreferredSize(&name2, Child(two, 0));
        FrameGetPreferredSize(&label2, two);
        EXPECT_FLOAT_EQ(label.y, name.y + 1);
        EXPECT_GT(label2.y, name2.y + 5);
    });
}

TEST_F(AgentTextLabelTest, OpacityFollowsDistanceUnlessLabelsAreOpaque) {
    const uint32_t frame = NameLabel(nullptr);
    struct Case {
        float distance, opacity;
    };
    // The opacity drops by 0.45 in all. At 2000 it has lost 0.16875, or 0.375 of that, whereas a
    // straight line from 1000 to 3000 would give 0.775; a change to the fade's start or shape
    // shows in this case.
    for (const Case c : {Case{500, 1}, Case{1000, 1}, Case{2000, 0.83125f}, Case{3000, 0.55f}, Case{9000, 0.55f}}) {
        m_world.agents[LABEL_AGENT].position = {0, c.distance, 0};
        RunPass(16);
        InContext([&] { EXPECT_NEAR(FrameGetOpacity(frame), c.opacity, 1e-4) << c.distance; });
    }
    // The preference switches the fade off and on while the label lives.
    const PrefMsg on = {60, 1}, off = {60, 0};
    // The agent still stands at 9000 from the last case, so the fade gives its floor of 0.55 and
    // any switch of the preference is plain to see.
    Broadcast(PREF_MSG_FLAG, on);
    RunPass(16);
    InContext([&] { EXPECT_FLOAT_EQ(FrameGetOpacity(frame), 1); });
    Broadcast(PREF_MSG_FLAG, off);
    RunPass(16);
    InContext([&] { EXPECT_NEAR(FrameGetOpacity(frame), 0.55f, 1e-4); });
    // Created with the preference set, a far label is opaque.
    s_labelWorld.opaquePref = 1;
    // No message is sent this time, so the label has to read the preference when it is created.
    const uint32_t opaque = NameLabel(nullptr, 2);
    RunPass(16);
    InContext([&] { EXPECT_FLOAT_EQ(FrameGetOpacity(opaque), 1); });
}

// The raw name contains colour markup that must not take effect. It is wrapped in a quote of 13,
// its length: 11 characters of tag and 2 of "Bo".
TEST_F(AgentTextLabelTest, APlayersNameIsShownLiterallyAndAnNpcsAsCoded) {
    s_labelWorld.playerOf[LABEL_AGENT] = LABEL_PLAYER;
    s_labelWorld.rawNames[LABEL_PLAYER] = u"<c=#ff0000>Bo";
    const uint32_t player = NameLabel(nullptr, 1);
    // With no player behind the agent, the next label falls back to the coded name in its create
    // record.
    s_labelWorld.playerOf.clear();
    const uint32_t npc = NameLabel(nullptr, 2);
    InContext([&] {
        EXPECT_NE(CodedLine(Child(player, 0)).find(u"<quote=13><c=#ff0000>Bo"), std::u16string::npos);
        EXPECT_EQ(CodedLine(Child(npc, 0)), m_name);
    });
}

TEST_F(AgentTextLabelTest, MessagesAboutOtherAgentsOrPlayersAreLeftAlone) {
    s_labelWorld.playerOf[LABEL_AGENT] = LABEL_PLAYER;
    s_labelWorld.playerOf[OTHER_AGENT] = OTHER_PLAYER;
    const uint32_t frame = NameLabel(nullptr);
    InContext([&] { EXPECT_EQ(Child(frame, 7), 0u) << "no player flags, no badges"; });

    // The charFlags table stays empty here, so bit 0x200 can only follow the message. The same
    // third field with a second field of 0 clears it again.
    Broadcast(UI_MSG_AGENT_009, AtAgentFlags{OTHER_AGENT, 0x80000000u, 0x80000000u});
    EXPECT_FALSE(Flags(frame) & 0x200);
    Broadcast(UI_MSG_AGENT_009, AtAgentFlags{LABEL_AGENT, 0x80000000u, 0x80000000u});
    EXPECT_TRUE(Flags(frame) & 0x200);
    Broadcast(UI_MSG_AGENT_009, AtAgentFlags{LABEL_AGENT, 0, 0x80000000u});
    EXPECT_FALSE(Flags(frame) & 0x200);

    Broadcast(UI_MSG_GAME_067, AtPlayerFlags{OTHER_PLAYER, 0x3});
    InContext([&] { EXPECT_EQ(Child(frame, 7), 0u); });
    Broadcast(UI_MSG_GAME_067, AtPlayerFlags{LABEL_PLAYER, 0x3});
    InContext([&] {
        ASSERT_NE(Child(frame, 7), 0u);
        EXPECT_TRUE(FrameIsShown(Child(frame, 7)));
    });
    Broadcast(UI_MSG_GAME_067, AtPlayerFlags{LABEL_PLAYER, 0});
    // Checks that the badge list is not shown, without requiring that its frame is gone.
    InContext([&] { EXPECT_FALSE(FrameIsShown(Child(frame, 7))); });

    // New texts for another agent leave the lines; for this one they replace them and show the description.
    const std::u16string other = Coded(u"Someone Else"), description = Coded(u"Warden");
    Broadcast(UI_MSG_GAME_01C, AtNameCreate{OTHER_AGENT, 0, 0, other.c_str(), 0, 0, 0, 0, description.c_str(), 0, 0});
    InContext([&] { EXPECT_TRUE(Flags(frame) & 0x400); });
    // The same record type that creates a label also updates it. Its background field is 0 where
    // the label was made with 1, hence the cleared 0x1 below.
    Broadcast(UI_MSG_GAME_01C, AtNameCreate{LABEL_AGENT, 0, 0, other.c_str(), 0, 0, 0, 0, description.c_str(), 0, 0});
    InContext([&] {
        EXPECT_FALSE(Flags(frame) & 0x400);
        EXPECT_FALSE(Flags(frame) & 0x1) << "background now off";
        EXPECT_TRUE(FrameIsShown(Child(frame, 1)));
        EXPECT_EQ(CodedLine(Child(frame, 1)), description);
    });
}

// A null record, or one without its name or image list, must log one error and leave nothing
// registered, neither as a label nor in the avoid and edge lists.
TEST_F(AgentTextLabelTest, CreateRecordsThatCannotMakeALabelAreRefused) {
    const AtNameCreate noName = {LABEL_AGENT, 0, 0, nullptr, 0, 0, 0, 0, nullptr, 0, 0};
    const uint32_t a = Make(AtNameFrameProc, nullptr, 1);
    const uint32_t b = Make(AtNameFrameProc, &noName, 2);
    const uint32_t c = Make(AtPartyFrameProc, nullptr, 3);
    const AtImageCreate noList = {LABEL_AGENT, nullptr, 0, 0, 0, 16, 16};
    const uint32_t d = Make(AtImageFrameProc, &noList, 4);
    for (uint32_t frame : {a, b, c, d}) EXPECT_EQ(AtTextFind(frame), nullptr);
    EXPECT_EQ(m_world.errors.size(), 4u);
    EXPECT_EQ(AtAvoidCount() + AtEdgeCount(), 0u);
}

TEST_F(AgentTextLabelTest, APartyLabelShowsACountOrThePlayersName) {
    s_labelWorld.playerOf[LABEL_AGENT] = LABEL_PLAYER;
    s_labelWorld.rawNames[LABEL_PLAYER] = u"Bo";
    // The record names a player, not an agent; the label finds its agent through the player
    // lookup, which is why playerOf is filled first.
    const AtPartyCreate three = {LABEL_PLAYER, 3, 0xFF00FF00}, one = {LABEL_PLAYER, 1, 0xFF00FF00};
    const uint32_t many = Make(AtPartyFrameProc, &three, 1);
    const uint32_t single = Make(AtPartyFrameProc, &one, 2);
    Decode();
    Pass();
    InContext([&] {
        // Children 4 and 6 belong to the count form and 5 to the name form; neither label may
        // carry the other's.
        EXPECT_NE(Child(many, 4), 0u);
        EXPECT_NE(Child(many, 6), 0u);
        EXPECT_EQ(Child(many, 5), 0u);
        EXPECT_EQ(Child(single, 4), 0u);
        EXPECT_EQ(Child(single, 6), 0u);
        ASSERT_NE(Child(single, 5), 0u);
        EXPECT_EQ(AtTextFind(many)->m_agent, LABEL_AGENT);
        EXPECT_EQ(Flags(many) & 0x31, 0x31u);
        // The icon sits right of the count: the label is 17 wider than the text and at least 16 tall, plus 4.
        MathVec2 text, label;
        FrameGetPreferredSize(&text, Child(many, 4));
        FrameGetPreferredSize(&label, many);
        EXPECT_FLOAT_EQ(label.x, text.x + 17 + 4);
        // A text 10 tall would give max(10, 16) + 4 = 20.
        EXPECT_FLOAT_EQ(label.y, std::max(text.y, 16.0f) + 4);
    });
}

TEST_F(AgentTextLabelTest, AnImageLabelBehindTheCameraStaysOnTheBottomEdge) {
    HFrameImageList list = nullptr;
    unsigned index = 0;
    InContext([&] {
        list = FrameImageListCreateEmpty(17, 7, 0, {16, 16});
        index = FrameImageListAllocIndex(list);
    });
    // Outside the lambda, so a failure ends the test before a null list reaches the create record.
    ASSERT_NE(list, nullptr);
    m_world.agents[LABEL_AGENT].position = {300, -500, 0}; // behind the eye
    const AtImageCreate create = {LABEL_AGENT, list, index, 2, 3, 20, 10};
    const uint32_t frame = Make(AtImageFrameProc, &create, 1);
    Pass();
    InContext([&] {
        const AtBase* label = AtTextFind(frame);
        ASSERT_NE(label, nullptr);
        EXPECT_TRUE(FrameIsShown(frame));
        EXPECT_FLOAT_EQ(label->m_rect.y0, 1) << "held one unit above the view's bottom";
        EXPECT_FLOAT_EQ(label->m_rect.y1 - label->m_rect.y0, 13 + 3) << "the image and its offset, measured";
        // The test made this list and closes it after its last check of the label.
        HandleClose(list);
    });
}

} // namespace

namespace {

TEST_F(AgentTextLabelTest, AHighlightedLabelDrawsItsHighlightOverTheTextsAlone) {
    const std::u16string description = Coded(u"Warden");
    auto drawn = [&](uint32_t charFlags, uint32_t background) {
        // Set before Make, so the flags are in place when the label is created.
        s_labelWorld.charFlags[LABEL_AGENT] = charFlags;
        const AtNameCreate create = {LABEL_AGENT, background, 0, m_name.c_str(), 0, 0, 0, 0, description.c_str(), 0, 0};
        const uint32_t frame = Make(AtNameFrameProc, &create, 9);
        Decode();
        Pass();
        // Cleared after the label is placed, so the count covers the single 16 ms pass that
        // follows.
        InContext([this] { GrNullDeviceClearDraws(m_device); });
        RunPass(16);
        const unsigned count = GrNullDeviceGetDrawnModels(m_device, nullptr, 0);
        // Destroyed and flushed with an empty pass, so the next call can reuse code 9 and doesn't
        // count this label's draws.
        InContext([frame] { FrameDestroy(frame); });
        RunPass(0);
        return count;
    };
    // Both labels have the same texts and no background, so additional models can only come from
    // the character flag.
    const unsigned plain = drawn(0, 0), highlighted = drawn(0x80000000u, 0);
    EXPECT_GT(highlighted, plain) << "the highlight around the name";
}

} // namespace
