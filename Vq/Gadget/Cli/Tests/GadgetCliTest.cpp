// GadgetCliTest.cpp: the gadget kinds, the texts for the windows and the gadgets, from the server's wire
// bytes: the kind table's growth and names, the bounds on kinds, on their models' file ids and on the pending
// text, the gadgets' views made and removed with their agents, their names, launch, colour, team and state
// flags, and the messages about agents that are not gadgets.
#include "Vq/Gadget/Cli/Tests/GadgetCliTestContext.h"

#include <string>
#include <vector>

namespace {

class GadgetCliTest : public GadgetCliTestContext {
protected:
    static std::string Kind(uint32_t kind, uint32_t model, uint32_t flags, uint32_t percent,
                            const std::u16string& name) {
        return MsgTestWire(GADGET_SRV_KIND_SET).U32(kind).U32(model).U32(flags).U8(percent).Text(name);
    }
    static std::string Hide(uint32_t kind) { return MsgTestWire(GADGET_SRV_KIND_HIDE).U32(kind); }
    static std::string Append(const std::u16string& text) {
        return MsgTestWire(GADGET_SRV_TEXT_APPEND).Text(text);
    }
    static std::string Post(uint32_t value) { return MsgTestWire(GADGET_SRV_TEXT_POST).U32(value); }
    static std::string AgentWord(uint16_t id, uint32_t agent, uint32_t word) {
        MsgTestWire wire(id);
        wire.U32(agent);
        if (id == GADGET_SRV_COLOR)
            wire.U8(word);
        else if (id != GADGET_SRV_LAUNCH)
            wire.U32(word);
        return wire;
    }
    static std::string Name(uint32_t agent, const std::u16string& name) {
        return MsgTestWire(GADGET_SRV_NAME).U32(agent).Text(name);
    }

    // The kind entry as {model, flags, percent, name or "(null)"}.
    static std::vector<std::u16string> Entry(uint32_t kind) {
        const GadgetCliKind* entry = GadgetCliGetKind(kind);
        auto n = [](uint32_t v) {
            const std::string s = std::to_string(v);
            return std::u16string(s.begin(), s.end());
        };
        return {n(entry->model), n(entry->flags), n(entry->percent), entry->name ? entry->name : u"(null)"};
    }
};

// ---- Kinds

TEST_F(GadgetCliTest, KindTableGrowsToTheKindAndKeepsNamesOverEmptyOnes) {
    Send(Kind(10, 0x1234, 0x6, 80, u"Chest"));
    ASSERT_EQ(m_context->kinds.Count(), 11u);
    for (uint32_t kind = 0; kind < 10; ++kind)
        EXPECT_EQ(Entry(kind), (std::vector<std::u16string>{u"0", u"0", u"0", u"(null)"})) << kind;
    EXPECT_EQ(Entry(10), (std::vector<std::u16string>{u"4660", u"6", u"80", u"Chest"}));

    // A second description without a name keeps the name and takes the rest.
    Send(Kind(10, 0x99, 0x1, 100, u""));
    EXPECT_EQ(Entry(10), (std::vector<std::u16string>{u"153", u"1", u"100", u"Chest"}));
    Send(Kind(10, 0x99, 0x1, 100, u"Lid"));
    EXPECT_EQ(Entry(10)[3], u"Lid");
    // A lower kind fills its entry without shrinking the table.
    Send(Kind(3, 7, 0, 50, u"Lever"));
    EXPECT_EQ(m_context->kinds.Count(), 11u);
    EXPECT_EQ(Entry(3), (std::vector<std::u16string>{u"7", u"0", u"50", u"Lever"}));

    // Hiding grows the table too and leaves flag 1 alone, the rest of the entry kept.
    Send(Hide(12));
    EXPECT_EQ(m_context->kinds.Count(), 13u);
    EXPECT_EQ(Entry(12), (std::vector<std::u16string>{u"0", u"1", u"0", u"(null)"}));
    Send(Hide(3));
    EXPECT_EQ(Entry(3), (std::vector<std::u16string>{u"7", u"1", u"50", u"Lever"}));
    EXPECT_EQ(TakeErrors(""), 0u);
}

TEST_F(GadgetCliTest, KindsPastTheBoundAreDropped) {
    Send(Kind(2, 5, 0, 100, u"Door"));
    for (uint32_t kind : {GADGET_KIND_LIMIT, GADGET_KIND_LIMIT + 1, 0xFFFFFFFFu}) {
        SCOPED_TRACE(kind);
        Send(Kind(kind, 1, 0, 100, u"Big"));
        EXPECT_EQ(TakeErrors("GadgetCliSetKind"), 1u);
        Send(Hide(kind));
        EXPECT_EQ(TakeErrors("GadgetCliHideKind"), 1u);
        EXPECT_EQ(m_context->kinds.Count(), 3u);
    }
    Send(Kind(GADGET_KIND_LIMIT - 1, 1, 0, 100, u"Last"));
    EXPECT_EQ(m_context->kinds.Count(), GADGET_KIND_LIMIT);
    EXPECT_EQ(Entry(2)[3], u"Door");
}

TEST_F(GadgetCliTest, AModelPastTheArchiveIdsIsDroppedAndTheKindKeepsItsLook) {
    Send(Kind(2, 5, 0, 100, u"Door"));
    for (uint32_t model : {FILE_ID_MAX + 1, 0xFFFF0005u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(model);
        Send(Kind(2, model, 0x6, 50, u"Big"));
        Send(Kind(3, model, 0, 100, u"New"));
        EXPECT_EQ(TakeErrors("GadgetCliSetKind"), 2u);
        EXPECT_EQ(Entry(2), (std::vector<std::u16string>{u"5", u"0", u"100", u"Door"}));
        EXPECT_EQ(m_context->kinds.Count(), 3u) << "a refused kind does not grow the table";
    }
    // A gadget of the kind appears with the model the kind kept; the last archive id is taken.
    AddGadget(5, 2);
    ASSERT_NE(View(5), nullptr);
    Send(Kind(3, FILE_ID_MAX, 0, 100, u"Last"));
    AddGadget(6, 3);
    ASSERT_NE(View(6), nullptr);
    EXPECT_EQ(TakeErrors("GadgetCliSetKind"), 0u);
}

// ---- Texts

TEST_F(GadgetCliTest, TextsReachTheWindows) {
    Send(MsgTestWire(GADGET_SRV_TEXT_VALUE).U32(77).Text(u"Opened"));
    Send(MsgTestWire(GADGET_SRV_TEXT_NOTICE).U8(4).Text(u"Captured").U32(0x10000).U16(65535));
    const std::vector<GadgetTestMsg> messages = TakeMessages();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0].id, UI_MSG_GADGET_0A4);
    EXPECT_EQ(messages[0].values, (std::vector<uint32_t>{77}));
    EXPECT_EQ(messages[0].text, u"Opened");
    EXPECT_EQ(messages[1].id, UI_MSG_CHAR_0A3);
    EXPECT_EQ(messages[1].values, (std::vector<uint32_t>{4, 0x10000, 65535}));
    EXPECT_EQ(messages[1].text, u"Captured");
}

TEST_F(GadgetCliTest, PendingTextIsPostedOnceFromItsFragments) {
    Send(Append(u"Hel"));
    Send(Append(u"lo"));
    EXPECT_TRUE(TakeMessages().empty());
    Send(Post(5));
    Send(Post(6)); // nothing pending any more
    Send(Append(u""));
    Send(Post(7)); // an empty fragment still makes a text, an empty one
    const std::vector<GadgetTestMsg> messages = TakeMessages();
    ASSERT_EQ(messages.size(), 3u);
    for (const GadgetTestMsg& msg : messages) EXPECT_EQ(msg.id, UI_MSG_CHAR_0A6);
    EXPECT_EQ(messages[0].values, (std::vector<uint32_t>{5}));
    EXPECT_TRUE(messages[0].hasText);
    EXPECT_EQ(messages[0].text, u"Hello");
    EXPECT_EQ(messages[1].values, (std::vector<uint32_t>{6}));
    EXPECT_FALSE(messages[1].hasText);
    EXPECT_TRUE(messages[2].hasText);
    EXPECT_EQ(messages[2].text, u"");
}

TEST_F(GadgetCliTest, PendingTextStopsAtItsBound) {
    // 34 fragments of 121 characters: 4,114 sent, the last one cut after 4,096.
    std::u16string sent;
    for (unsigned i = 0; i < 34; ++i) {
        const std::u16string fragment(121, (char16_t)(u'A' + i % 26));
        Send(Append(fragment));
        sent += fragment;
        EXPECT_EQ(TakeErrors("the pending text holds at most 4096 characters; 18 dropped"),
                  i == 33 ? 1u : 0u);
    }
    Send(Append(u"more")); // full: all of it dropped
    EXPECT_EQ(TakeErrors("4 dropped"), 1u);
    Send(Post(1));
    std::vector<GadgetTestMsg> messages = TakeMessages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, sent.substr(0, GADGET_PENDING_TEXT_CHARS));
    // The next text starts afresh.
    Send(Append(u"x"));
    Send(Post(2));
    messages = TakeMessages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, u"x");
}

// ---- Gadgets

TEST_F(GadgetCliTest, GadgetsOfAKindWithViewGetOneForTheirLife) {
    Send(Kind(2, 5, 0, 100, u"Door"));
    AddGadget(5, 2);
    EXPECT_EQ(TakeCalls(), (std::vector<std::string>{"viewCreate 5 2"}));
    ASSERT_NE(View(5), nullptr);
    EXPECT_EQ(View(5)->m_value, 2u);
    EXPECT_EQ(std::u16string(GadgetCliGetName(5)), u"Door");

    // The gadget's own name replaces its kind's; an empty one keeps it. The kind's later name does not
    // reach a gadget with its own.
    Send(Name(5, u"Gate"));
    Send(Name(5, u""));
    Send(Kind(2, 5, 0, 100, u"Portal"));
    EXPECT_EQ(std::u16string(GadgetCliGetName(5)), u"Gate");

    Send(AgentWord(GADGET_SRV_COLOR, 5, 3));
    EXPECT_EQ(View(5)->m_color, 3u);
    Send(AgentWord(GADGET_SRV_STATE, 5, 0x21));
    Send(AgentWord(GADGET_SRV_LAUNCH, 5, 0));
    EXPECT_EQ(TakeErrors("Gadget lacks launch animation"), 1u); // the view has no model yet
    EXPECT_EQ(GadgetCliFindGadget(5)->stateFlags, 0x20u) << "the launch clears bit 0";
    EXPECT_EQ(TakeCalls(), (std::vector<std::string>{"viewSetColor 5 3", "viewSetActive 5 33",
                                                     "viewSetMarked 5 1", "viewLaunch 5"}));

    RemoveAgent(5);
    EXPECT_EQ(TakeCalls(), (std::vector<std::string>{"viewRemove 5"}));
    EXPECT_EQ(View(5), nullptr);
    EXPECT_EQ(AvGetType(5), 0u);
}

TEST_F(GadgetCliTest, StateFlagsReachTheView) {
    Send(Kind(1, 5, 0, 100, u"Lever"));
    AddGadget(5, 1);
    TakeCalls();
    const struct {
        uint32_t flags;
        std::vector<std::string> calls;
        bool active;
        uint32_t marked;
    } steps[] = {
        {0x20, {"viewSetIdle 5 32", "viewSetMarked 5 1"}, false, 1}, // only bit 5 toggled: marked once
        {0x21, {"viewSetActive 5 33"}, true, 1},
        {0x01, {"viewSetActive 5 1", "viewSetMarked 5 0"}, true, 0},
        {0x01, {"viewSetActive 5 1"}, true, 0},
        {0x40, {"viewSetIdle 5 64"}, false, 0},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.flags);
        Send(AgentWord(GADGET_SRV_STATE, 5, step.flags));
        EXPECT_EQ(TakeCalls(), step.calls);
        EXPECT_EQ(GadgetCliFindGadget(5)->stateFlags, step.flags);
        EXPECT_EQ(View(5)->IsOpen(), step.active);
        EXPECT_EQ(View(5)->m_animFlags, step.flags);
        EXPECT_EQ(View(5)->IsHidden(), step.marked != 0);
    }
}

TEST_F(GadgetCliTest, AKindWithoutViewStillTakesNamesAndState) {
    Send(Kind(4, 5, 0, 100, u"Trap"));
    Send(Hide(4));
    const uint32_t token = 0x5150;
    ASSERT_NO_FATAL_FAILURE(AddTeam(token));
    AddGadget(6, 4);
    Send(AgentWord(GADGET_SRV_STATE, 6, 0x21));
    Send(AgentWord(GADGET_SRV_LAUNCH, 6, 0));
    Send(AgentWord(GADGET_SRV_COLOR, 6, 3));
    Send(AgentWord(GADGET_SRV_TEAM, 6, token));
    Send(Name(6, u"Pit"));
    EXPECT_EQ(AvGetType(6), 0u);
    EXPECT_EQ(std::u16string(GadgetCliGetName(6)), u"Pit");
    EXPECT_EQ(GadgetCliFindGadget(6)->stateFlags, 0x21u) << "the launch left no mark";
    // Bit 5 goes to the view whether or not the kind has one (the view operation ignores the agent).
    EXPECT_EQ(TakeCalls(), (std::vector<std::string>{"viewSetMarked 6 1"}));
    // The kind's flags are taken when the gadget is made: a kind shown later keeps this gadget unshown.
    Send(Kind(4, 5, 0, 100, u""));
    Send(AgentWord(GADGET_SRV_COLOR, 6, 2));
    EXPECT_TRUE(TakeCalls().empty());
    RemoveAgent(6);
    EXPECT_TRUE(TakeCalls().empty());
    EXPECT_EQ(TakeErrors(""), 0u);
}

TEST_F(GadgetCliTest, TeamsMustBeInTheMatch) {
    Send(Kind(1, 5, 0, 100, u"Flag"));
    Send(Kind(4, 5, 1, 100, u"Hidden"));
    ASSERT_NO_FATAL_FAILURE(AddTeam(0x77));
    AddGadget(5, 1);
    AddGadget(6, 4);
    TakeCalls();
    for (uint32_t agent : {5u, 6u}) {
        SCOPED_TRACE(agent);
        Send(AgentWord(GADGET_SRV_TEAM, agent, 0x78));
        EXPECT_EQ(TakeErrors("team 120 is not in the match"), 1u);
        EXPECT_TRUE(TakeCalls().empty());
    }
    Send(AgentWord(GADGET_SRV_TEAM, 5, 0x77));
    EXPECT_EQ(TakeCalls(), (std::vector<std::string>{"viewSetTeam 5 119"}));
}

TEST_F(GadgetCliTest, GadgetsOfAKindTheTableLacksGetNothing) {
    Send(Kind(1, 5, 0, 100, u"Flag"));
    AddGadget(7, 2);
    EXPECT_EQ(TakeErrors("GadgetCliAgentCreate: gadget 7 of kind 2"), 1u);
    EXPECT_EQ(AvGetType(7), 0u);
    EXPECT_EQ(GadgetCliFindGadget(7), nullptr);
    EXPECT_EQ(std::u16string(GadgetCliGetName(7)), u"");
    // Its kind arriving later makes no record either: the agent was made without one.
    Send(Kind(2, 5, 0, 100, u"Late"));
    for (uint16_t id : {GADGET_SRV_LAUNCH, GADGET_SRV_COLOR, GADGET_SRV_STATE}) Send(AgentWord(id, 7, 1));
    Send(Name(7, u"Name"));
    EXPECT_EQ(std::u16string(GadgetCliGetName(7)), u"");
    RemoveAgent(7);
    EXPECT_TRUE(TakeCalls().empty());
}

// Messages 269 and 274 to 277 about agents that are missing or not gadgets do nothing.
TEST_F(GadgetCliTest, MessagesAboutOtherAgentsDoNothing) {
    Send(Kind(1, 5, 0, 100, u"Flag"));
    ASSERT_NO_FATAL_FAILURE(AddTeam(0x77));
    AddAgent(8, VQ_AGENTDEF_CHAR);
    AddAgent(9, VQ_AGENTDEF_GADGET_COMPANION);
    for (uint32_t agent : {8u, 9u, 40u, AGENT_ID_LIMIT, 0xFFFFFFFFu}) {
        SCOPED_TRACE(agent);
        for (uint16_t id : {GADGET_SRV_LAUNCH, GADGET_SRV_COLOR, GADGET_SRV_TEAM, GADGET_SRV_STATE})
            Send(AgentWord(id, agent, id == GADGET_SRV_TEAM ? 0x77 : 0x21));
        Send(Name(agent, u"Name"));
        EXPECT_EQ(GadgetCliFindGadget(agent), nullptr);
    }
    EXPECT_TRUE(TakeCalls().empty());
    EXPECT_EQ(TakeErrors(""), 0u);
    RemoveAgent(9);
}

// An agent id that another module's view holds (its module left it behind) gets no gadget view, and the
// gadget's removal leaves that view alone.
TEST_F(GadgetCliTest, AnotherViewOnTheAgentIsLeftAlone) {
    Send(Kind(1, 5, 0, 100, u"Flag"));
    AddAgent(8, VQ_AGENTDEF_CHAR);
    AvItemCreate(8, 3);
    RemoveAgent(8);
    AddGadget(8, 1);
    EXPECT_EQ(TakeErrors("agent 8 already has a view of type 1024"), 1u);
    EXPECT_EQ(AvGetType(8), AV_VIEW_ITEM);
    RemoveAgent(8);
    EXPECT_EQ(AvGetType(8), AV_VIEW_ITEM);
    EXPECT_TRUE(TakeCalls().empty());
    AvItemRemove(8);
}

} // namespace
