// GmAgentDollTest.cpp: the agent doll over a scripted world, with a recording stand-in for the doll control:
// which agent it shows and how (slots, figure messages, cape, display flags), what it takes when dropped on,
// its overlay's art, its border; the agent name control's lines (a player's name shown literally) and the
// profession description texts.
#include "Vq/Ui/Game/GmAgentDoll.h"

#include "Engine/Controls/CtlTextMl.h"
#include "Engine/Frame/Tests/FrameRenderTest.h"
#include "Engine/Text/Text.h"
#include "Vq/AgentView/AvModules.h"
#include "Vq/Char/Cli/CharCli.h"
#include "Vq/Const/ConstChar.h"
#include "Vq/Ui/Controls/UiCtlFamily.h"
#include "Vq/Ui/Game/GmAgentDollLocal.h"
#include "Vq/Ui/Game/GmViewNotify.h"
#include "Vq/UiMsg/UiMsg.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

// One message the doll control received: its id and its argument's words (empty for a null argument).
struct DollRecord {
    uint32_t msgId;
    std::vector<uint32_t> words;
    bool operator==(const DollRecord&) const = default;
};

// The state that the call table built by AgentDollTestCalls answers from, and where the doll
// recorder and closeComposite leave their results. The members hold defaults that suit most cases:
// an outpost map, all display bits clear, view type 219 and number 20. A test therefore sets only
// what it is about, and must do so before the message whose handling reads it.
struct AgentDollTestWorld {
    uint32_t controlled = 0, appearance = 0;
    // slotValues is keyed by agent * 10 + slot, so agent 9 with slot 2 is key 92. Keys stay
    // distinct as long as slots are below 10.
    std::map<uint32_t, uint32_t> charRecords, heroes, inventories, masks, slotValues;
    std::map<uint32_t, const wchar*> names, rawNames;
    std::map<uint32_t, uint32_t> players; // player -> agent
    std::map<uint32_t, std::map<uint32_t, uint32_t>> equipped; // inventory -> slot -> item
    uint32_t displayFlags = 0, mapKind = MISSION_MAP_OUTPOST, missionFlags = 0, gold = 0;
    const GmDollDyeRecord* guildCape = nullptr;
    uint32_t viewType = 219, primary = 0, secondary = 0;
    int32_t number = 20;
    std::vector<DollRecord> doll;
    unsigned closed = 0;
};
// Global because the lambdas in the call table capture nothing and need a fixed place to read
// from. SetUp resets it, so nothing carries over from one test to the next.
AgentDollTestWorld s_dollWorld;

// Turns a plain number into a handle so that a test can recognise it in a recorded message. It
// points at nothing and may only be passed along and compared; the recorder turns it back into the
// same number.
HComposite FakeComposite(uint32_t value) {
    return (HComposite)(uintptr_t)value;
}

// How many 32-bit words the recorder copies out of a message's argument. A count larger than the
// real argument would read past its end. An id not listed gives 0 and is recorded without words,
// so a new message needs its row here before a test can check its contents.
unsigned DollArgWords(uint32_t msgId) {
    switch (msgId) {
    case DOLL_MSG_APPEARANCE:
    case DOLL_MSG_HIDE: return 1;
    case DOLL_MSG_SHOW:
    case DOLL_MSG_SHOW_NARROW: return 1; // the composite handle, as a number
    case DOLL_MSG_SLOT:
    case DOLL_MSG_ITEM:
    case DOLL_MSG_OPTIONS: return 3; // the agent doll's options carry the cape slot's out value third
    case DOLL_MSG_VIEW: return 2;
    case DOLL_MSG_DYE: return 7;
    case DOLL_MSG_BACKGROUND: return 2;
    default: return 0;
    }
}

// Stands in for the doll control. Messages below FRAME_MSG_EX belong to the frame system and are
// dropped, so the recording holds just the control's own messages, in order of arrival. A null
// argument leaves the words empty, which the tests rely on to tell "sent without a value" from
// "sent with zeros".
int32_t RecordingDollProc(const FrameMsgHdr* hdr, uintptr_t msg, void*) {
    if (hdr->msgId < FRAME_MSG_EX) return 0;
    DollRecord record = {hdr->msgId, {}};
    if (msg) {
        // The argument points at a handle, which is as wide as a pointer. It is read whole and
        // then cut to 32 bits, which loses nothing for the small numbers made by FakeComposite.
        if (hdr->msgId == DOLL_MSG_SHOW || hdr->msgId == DOLL_MSG_SHOW_NARROW)
            record.words.push_back((uint32_t)(uintptr_t) * (const HComposite*)msg);
        else
            for (unsigned i = 0; i < DollArgWords(hdr->msgId); ++i) record.words.push_back(((const uint32_t*)msg)[i]);
    }
    s_dollWorld.doll.push_back(record);
    return 0;
}

// Builds the scripted call table. The entries read s_dollWorld when they are called, so a test can
// change the world after the table is installed. Entries not set here stay null. Lookups go
// through count first because operator[] would insert a zero entry for a missing key.
GmAgentDollCalls AgentDollTestCalls() {
    GmAgentDollCalls calls = {};
    AgentDollTestWorld& w = s_dollWorld;
    auto find = [](const std::map<uint32_t, uint32_t>& map, uint32_t key) {
        const auto it = map.find(key);
        return it == map.end() ? 0u : it->second;
    };
    (void)find;
    calls.dollProc = RecordingDollProc;
    calls.controlled = [] { return s_dollWorld.controlled; };
    calls.controlledAppearance = [] { return s_dollWorld.appearance; };
    calls.charRecord = [](uint32_t agent) {
        return s_dollWorld.charRecords.count(agent) ? s_dollWorld.charRecords[agent] : 0u;
    };
    calls.slotValue = [](uint32_t agent, unsigned slot) {
        return s_dollWorld.slotValues.count(agent * 10 + slot) ? s_dollWorld.slotValues[agent * 10 + slot] : 0u;
    };
    // A value derived from the slot alone, so that a test can see which slot was asked for: slot 2
    // gives 102.
    calls.slotExtra = [](uint32_t, unsigned slot) { return 100u + slot; };
    // Writes the hero number even when there is none (0) and returns a model only for a hero: hero
    // 3 gives 0x503 and hero 16 gives 0x510. The count check matters here, since an inserted entry
    // would make isHero report the agent as a hero.
    calls.heroModel = [](uint32_t agent, uint32_t* hero) {
        *hero = s_dollWorld.heroes.count(agent) ? s_dollWorld.heroes[agent] : 0u;
        return *hero ? FakeComposite(0x500 + *hero) : nullptr;
    };
    // No agent is a pet in these tests, so one that is neither the controlled agent nor a hero
    // ends up with the model from viewModel, for example 0x908 for agent 8.
    calls.petModel = [](uint32_t) { return (HComposite) nullptr; };
    calls.viewModel = [](uint32_t agent) { return FakeComposite(0x900 + agent); };
    // Counts closes instead of freeing, since the handles are only numbers.
    // FigureMessagesByKindOfAgent uses the count to check that a model handed out is given back.
    calls.closeComposite = [](HComposite) { ++s_dollWorld.closed; };
    calls.isHero = [](uint32_t agent) { return s_dollWorld.heroes.count(agent) != 0; };
    calls.agentName = [](uint32_t agent) {
        return s_dollWorld.names.count(agent) ? s_dollWorld.names[agent] : (const wchar*)nullptr;
    };
    calls.playerAgent = [](uint32_t player) { return s_dollWorld.players.count(player) ? s_dollWorld.players[player] : 0u; };
    // The reverse of playerAgent, found by walking the map, since only player to agent is stored.
    // An agent without a player gives 0, so 0 cannot serve as a player id in a test.
    calls.agentPlayer = [](uint32_t agent) {
        for (const auto& [player, a] : s_dollWorld.players)
            if (a == agent) return player;
        return 0u;
    };
    calls.playerRawName = [](uint32_t player) {
        return s_dollWorld.rawNames.count(player) ? s_dollWorld.rawNames[player] : (const wchar*)nullptr;
    };
    calls.displayFlags = [] { return s_dollWorld.displayFlags; };
    calls.inventory = [](uint32_t agent) {
        return s_dollWorld.inventories.count(agent) ? s_dollWorld.inventories[agent] : 0u;
    };
    // Returns the item in a slot, or 0 for an empty one. The out value is optional and says
    // whether something was there (1 or 0). An unknown inventory behaves like an empty one.
    calls.equipped = [](uint32_t inventory, uint32_t slot, uint32_t* out) {
        const uint32_t item = s_dollWorld.equipped[inventory].count(slot) ? s_dollWorld.equipped[inventory][slot] : 0u;
        if (out) *out = item ? 1 : 0;
        return item;
    };
    // An item counts as equippable when it has an entry in masks, whatever the mask's value. That
    // is why item 77 is refused in the drop test.
    calls.equippable = [](uint32_t item) { return s_dollWorld.masks.count(item) ? 1u : 0u; };
    // One bit for each slot the item fits: 0x1 is slot 0 for the sword and 0x8 is slot 3 for the
    // helm.
    calls.equipMask = [](uint32_t item) { return s_dollWorld.masks.count(item) ? s_dollWorld.masks[item] : 0u; };
    calls.goldWithdrawable = [] { return s_dollWorld.gold; };
    calls.ownGuildCape = [] { return s_dollWorld.guildCape; };
    calls.mapKind = [] { return s_dollWorld.mapKind; };
    calls.missionFlags = [] { return s_dollWorld.missionFlags; };
    calls.viewType = [](uint32_t) { return s_dollWorld.viewType; };
    calls.professions = [](uint32_t, uint32_t* primary, uint32_t* secondary) {
        *primary = s_dollWorld.primary;
        *secondary = s_dollWorld.secondary;
    };
    calls.number = [](uint32_t) { return s_dollWorld.number; };
    calls.gadgetName = [](uint32_t) { return (const wchar*)nullptr; };
    calls.itemName = [](uint32_t) { return (const wchar*)nullptr; };
    (void)w;
    return calls;
}

// The four kinds of agent the doll tells apart: the controlled one, one that is neither controlled
// nor a hero, a hero, and the hero numbered 16, whose figure goes out with the narrow message.
// OTHER is left without an inventory on purpose; several tests depend on that.
constexpr uint32_t ME = 7, OTHER = 8, HERO = 9, HERO16 = 10;
constexpr uint32_t MY_INVENTORY = 1, HERO_INVENTORY = 2;
constexpr uint32_t SWORD = 40, HELM = 41; // a weapon (slot 0) and armour (slot 3)

// Gives each test a fresh scripted world and a parent box that collects the notifications of the
// frames made in it. A test makes a frame with Make, drives it with Send or Broadcast, and reads
// the doll's side through Of and Options. Frames from Make stay alive until the test ends unless
// it destroys them, so broadcasts also reach dolls made earlier.
class GmAgentDollTest : public FrameRenderTest {
protected:
    void SetUp() override {
        FrameRenderTest::SetUp();
        // Assigning a fresh value restores the defaults too, so this has to come before the ids
        // below are filled in.
        s_dollWorld = {};
        s_dollWorld.controlled = ME;
        s_dollWorld.inventories = {{ME, MY_INVENTORY}, {HERO, HERO_INVENTORY}, {HERO16, HERO_INVENTORY}};
        s_dollWorld.heroes = {{HERO, 3}, {HERO16, 16}};
        s_dollWorld.masks = {{SWORD, 0x1}, {HELM, 0x8}};
        const GmAgentDollCalls calls = AgentDollTestCalls();
        GmAgentDollSetCallsForTest(&calls);
        m_parent = Box(0, 0, 0, 1024, 768);
        // Keeps only the controls' own notifications; the frame system's, below FRAME_NOTIFY_EX,
        // would otherwise mix into the lists the tests compare.
        On(m_parent, FRAME_MSG_NOTIFY, [this](const FrameMsgHdr*, uintptr_t msg, void*) {
            const FrameNotifyRecord& n = *(const FrameNotifyRecord*)msg;
            if (n.notifyId >= FRAME_NOTIFY_EX) m_notices.push_back({n.notifyId, (uint32_t)n.wparam});
            return 0;
        });
    }
    // The base is torn down first so that the scripted calls are still installed while it runs;
    // then the table is reset.
    void TearDown() override {
        FrameRenderTest::TearDown();
        GmAgentDollSetCallsForTest(nullptr);
    }
    uint32_t Make(FrameProc proc, uint32_t style) {
        uint32_t frame = 0;
        InContext([&] {
            frame = FrameCreate(m_parent, style, 5, proc, 0, nullptr);
            FrameSetRect(frame, {100, 100}, {200, 200});
        });
        return frame;
    }
    void Send(uint32_t frame, unsigned msg, uintptr_t value = 0) {
        InContext([&] { FrameSendMsg(frame, msg, value, nullptr); });
    }
    // Passes the address of the words, which live only until the statement ends. The vector must
    // hold as many words as the receiver reads for that message.
    void Broadcast(unsigned msg, const std::vector<uint32_t>& words) {
        InContext([&] { FrameBroadcastMsg(msg, (uintptr_t)words.data(), nullptr); });
    }
    uint32_t Child(uint32_t frame, uint32_t code) {
        uint32_t child = 0;
        InContext([&] { child = FrameGetChild(frame, code); });
        return child;
    }
    std::vector<DollRecord> Of(uint32_t msgId) const {
        std::vector<DollRecord> out;
        for (const DollRecord& r : s_dollWorld.doll)
            if (r.msgId == msgId) out.push_back(r);
        return out;
    }
    // The display bits are the second word of the latest options message. 0xDEAD stands for "none
    // was sent" and matches no expected value. The message must have carried an argument, since an
    // empty word list has no second word.
    uint32_t Options() const {
        const std::vector<DollRecord> options = Of(DOLL_MSG_OPTIONS);
        return options.empty() ? 0xDEAD : options.back().words[1];
    }
    // Drags (kind, item) from a source box onto the doll and releases; the drop's answer.
    int32_t Drop(uint32_t doll, uint32_t kind, uint32_t item) {
        // Why these places: each point lies inside its frame whichever way the window's y runs.
        InContext([&] { FrameSetRect(doll, {0, 0}, {600, 768}); });
        // The box spans 374 to 394 in a parent 768 high, so its middle, 384, is also its own
        // mirror image: 768 - 384 = 384.
        const uint32_t source = Box(m_parent, 800, 374, 20, 20);
        // Stays -1 if the drag never ends, which keeps a lost drop apart from a refused one, where
        // accept is 0. The handler writes to this local by reference, so the source must be
        // destroyed before the function returns.
        int32_t accepted = -1;
        On(source, FRAME_MSG_DRAG_END, [&](const FrameMsgHdr*, uintptr_t msg, void*) {
            accepted = ((const FrameMsgDrag*)msg)->accept;
            return 0;
        });
        Move(810, 384);
        Pass();
        Down(0, 810, 384, 1);
        Pass();
        // The payload handed to the drop target. The kind is also given to FrameDragBegin itself,
        // and the two must agree. The record stays in scope until the drop is over.
        const GmDragSource data = {kind, item, 0};
        InContext([&] { FrameDragBegin(source, 0, 0, kind, &data, sizeof(data)); });
        Move(300, 384, 1);
        Up(0, 300, 384, 0);
        Pass();
        InContext([&] { FrameDestroy(source); });
        return accepted;
    }

    uint32_t m_parent = 0;
    std::vector<std::pair<uint32_t, uint32_t>> m_notices;
};

// Setting the agent sends more than the nine slot clears. Setting the same agent again sends
// nothing, and agent 0 also sends nothing: the doll frame is just hidden and loses its tooltip.
// The name is scripted because agentName answers null without it.
TEST_F(GmAgentDollTest, SettingAnAgentShowsTheFigureOnceAndAgentZeroHidesIt) {
    s_dollWorld.names[OTHER] = TextGet(5);
    const uint32_t frame = Make(GmAgentDollProc, AGENT_DOLL_STYLE_NAME_TIP);
    const uint32_t doll = Child(frame, AGENT_DOLL_CHILD_DOLL);
    Send(frame, AGENT_DOLL_MSG_SET_AGENT, OTHER);
    const size_t first = s_dollWorld.doll.size();
    EXPECT_GT(first, 9u);
    InContext([&] {
        EXPECT_TRUE(FrameIsShown(doll));
        EXPECT_TRUE(FrameHasTooltip(doll));
    });
    Send(frame, AGENT_DOLL_MSG_SET_AGENT, OTHER);
    EXPECT_EQ(s_dollWorld.doll.size(), first) << "the same agent again sends nothing";
    Send(frame, AGENT_DOLL_MSG_SET_AGENT, 0);
    EXPECT_EQ(s_dollWorld.doll.size(), first);
    InContext([&] {
        EXPECT_FALSE(FrameIsShown(doll));
        EXPECT_FALSE(FrameHasTooltip(doll));
    });
}

// The own agent gives 18 slot messages: nine clears and then nine fills, empty slots included. An
// agent with a character record gives 9 + 2 = 11, for slots 0 and 1; its helm in slot 3 is not
// sent although it is equipped.
TEST_F(GmAgentDollTest, SlotsAreClearedThenFilledAndACharacterRecordKeepsOnlyTheWeapons) {
    s_dollWorld.equipped[MY_INVENTORY] = {{0, SWORD}, {3, HELM}};
    const uint32_t frame = Make(GmAgentDollProc, 0);
    Send(frame, AGENT_DOLL_MSG_SET_AGENT, ME);
    std::vector<DollRecord> slots = Of(DOLL_MSG_SLOT);
    ASSERT_EQ(slots.size(), 18u);
    for (uint32_t slot = 0; slot < 9; ++slot) {
        EXPECT_EQ(slots[slot].words, (std::vector<uint32_t>{0, slot, 0})) << "cleared first";
        const uint32_t item = slot == 0 ? SWORD : slot == 3 ? HELM : 0;
        EXPECT_EQ(slots[9 + slot].words, (std::vector<uint32_t>{item, slot, 0}));
    }
    // Another agent with a character record and an inventory: after the nine clears, slots 0 and 1 only.
    s_dollWorld.charRecords[HERO] = 0x1234;
    s_dollWorld.equipped[HERO_INVENTORY] = {{0, SWORD}, {3, HELM}};
    // The low half is the composite item and the high half the second value, so the item message
    // expected below is 6, 5 and then 102 from slotExtra.
    s_dollWorld.slotValues[HERO * 10 + 2] = 0x00050006; // composite 6, extra 5
    s_dollWorld.doll.clear();
    Send(frame, AGENT_DOLL_MSG_SET_AGENT, HERO);
    slots = Of(DOLL_MSG_SLOT);
    ASSERT_EQ(slots.size(), 11u);
    EXPECT_EQ(slots[9].words, (std::vector<uint32_t>{SWORD, 0, 0}));
    EXPECT_EQ(slots[10].words, (std::vector<uint32_t>{0, 1, 0}));
    EXPECT_EQ(Of(DOLL_MSG_APPEARANCE), (std::vector<DollRecord>{{DOLL_MSG_APPEARANCE, {0x1234}}}));
    EXPECT_EQ(Of(DOLL_MSG_ITEM), (std::vector<DollRecord>{{DOLL_MSG_ITEM, {6, 5, 102}}}));
}

// Another character's figure as the character module's agent record holds it (not scripted): the
// appearance word, then each slot whose first value names a composite item, with its dye.
TEST_F(GmAgentDollTest, AnotherCharactersFigureComesFromItsAgentRecord) {
    // Only the three calls that read an agent's character record are the real ones; the rest stay
    // scripted, so the recorder still receives the messages.
    GmAgentDollCalls calls = AgentDollTestCalls();
    const GmAgentDollCalls real = GmAgentDollDefaultCalls();
    calls.charRecord = real.charRecord;
    calls.slotValue = real.slotValue;
    calls.slotExtra = real.slotExtra;
    GmAgentDollSetCallsForTest(&calls);
    InContext([] {
        CharCliAgentEvent(0, OTHER, 0, 0x1234);      // the appearance word
        // The low half, which names the item, is 0 here. The 3 in the high half must not be enough
        // to produce an item message.
        CharCliAgentEvent(14, OTHER, 1, 0x00030000); // a second value without an item: skipped
        CharCliAgentEvent(14, OTHER, 2, 0x00050006); // composite item 6, second value 5
        CharCliAgentEvent(15, OTHER, 2, 0x77);       // its dye
        CharCliAgentEvent(14, OTHER, 4, 0x00000009); // composite item 9, no dye
    });
    const uint32_t frame = Make(GmAgentDollProc, 0);
    s_dollWorld.doll.clear();
    Send(frame, AGENT_DOLL_MSG_SET_AGENT, OTHER);
    EXPECT_EQ(Of(DOLL_MSG_APPEARANCE), (std::vector<DollRecord>{{DOLL_MSG_APPEARANCE, {0x1234}}}));
    EXPECT_EQ(Of(DOLL_MSG_ITEM),
              (std::vector<DollRecord>{{DOLL_MSG_ITEM, {6, 5, 0x77}}, {DOLL_MSG_ITEM, {9, 0, 0}}}));
    // These records live in the character module, which the fixture does not reset, so they would
    // reach later tests. The checks above are EXPECTs, so this line runs even when one of them
    // fails.
    InContext([] { CharCliReset(); });
}

// The own figure is shown with a null argument followed by the appearance word. The others are
// shown by a model handle alone, hero 16 with the narrow message. The whole list is compared, so
// the order of the messages counts as well.
TEST_F(GmAgentDollTest, FigureMessagesByKindOfAgent) {
    struct Case {
        uint32_t agent;
        std::vector<DollRecord> figure;
    };
    s_dollWorld.appearance = 0xABCD;
    const Case cases[] = {
        {ME, {{DOLL_MSG_SHOW, {}}, {DOLL_MSG_APPEARANCE, {0xABCD}}}},
        {HERO, {{DOLL_MSG_SHOW, {0x503}}}},
        {HERO16, {{DOLL_MSG_SHOW_NARROW, {0x510}}}},
        {OTHER, {{DOLL_MSG_SHOW, {0x900 + OTHER}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.agent);
        const uint32_t frame = Make(GmAgentDollProc, 0);
        s_dollWorld.doll.clear();
        s_dollWorld.closed = 0;
        Send(frame, AGENT_DOLL_MSG_SET_AGENT, c.agent);
        std::vector<DollRecord> figure;
        for (const DollRecord& r : s_dollWorld.doll)
            if (r.msgId == DOLL_MSG_SHOW || r.msgId == DOLL_MSG_SHOW_NARROW || r.msgId == DOLL_MSG_APPEARANCE)
                figure.push_back(r);
        EXPECT_EQ(figure, c.figure);
        EXPECT_EQ(s_dollWorld.closed, c.agent == ME ? 0u : 1u) << "a made model is closed once sent";
        // A figure refresh for another agent is ignored; for this one it sends the figure again.
        s_dollWorld.doll.clear();
        // Dolls from earlier cases are still alive and hear this too. Ids from 107 to 110 match
        // none of them, so the recording has to stay empty.
        Broadcast(UI_MSG_AGENT_007, {c.agent + 100});
        EXPECT_TRUE(s_dollWorld.doll.empty());
        Broadcast(UI_MSG_AGENT_007, {c.agent});
        EXPECT_FALSE(s_dollWorld.doll.empty());
    }
}

// The options word has four bits. Each map kind reads its own four bits of the display word, and a
// set bit hides: the even ones on a game map, the odd ones in an outpost. For 0x14 on a game map,
// bits 2 and 4 clear option bits 1 and 2, so 0xF becomes 0x9.
TEST_F(GmAgentDollTest, DisplayFlagsFollowTheMapTheWordAndTheCape) {
    struct Case {
        const char* name;
        uint32_t agent, mapKind, word, missionFlags;
        bool cape;
        uint32_t options;
    };
    // Two things override the display word. Mission flag 0x40000 forces option bits 2 and 3 on a
    // game map, giving 0xC, unless 0x40000000 is set as well. A stored cape forces the same two
    // bits and clears bit 0, so 0xF becomes 0xE on the own doll and 0 becomes 0xC on another
    // agent's.
    const Case cases[] = {
        {"outpost, all shown", ME, MISSION_MAP_OUTPOST, 0, 0, false, 0xF},
        {"outpost, odd bits hide", ME, MISSION_MAP_OUTPOST, 0xAA, 0, false, 0x0},
        {"outpost ignores even bits", ME, MISSION_MAP_OUTPOST, 0x55, 0, false, 0xF},
        {"game map, even bits hide", ME, MISSION_MAP_GAME, 0x55, 0, false, 0x0},
        {"game map, bits 2 and 4", ME, MISSION_MAP_GAME, 0x14, 0, false, 0x9},
        {"mission capes", ME, MISSION_MAP_GAME, 0x55, 0x40000, false, 0xC},
        {"mission capes turned off", ME, MISSION_MAP_GAME, 0x55, 0x40040000, false, 0x0},
        {"mission flag in an outpost", ME, MISSION_MAP_OUTPOST, 0xAA, 0x40000, false, 0x0},
        {"no map", ME, MISSION_MAP_NONE, 0, 0, false, 0x0},
        {"another agent", OTHER, MISSION_MAP_OUTPOST, 0, 0, false, 0x0},
        {"stored cape", ME, MISSION_MAP_OUTPOST, 0, 0, true, 0xE},
        {"stored cape, another agent", OTHER, MISSION_MAP_OUTPOST, 0, 0, true, 0xC},
    };
    const GmDollDyeRecord cape = {{1, 2, 3, 4, 5, 6, 7}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        s_dollWorld.mapKind = c.mapKind;
        s_dollWorld.displayFlags = c.word;
        s_dollWorld.missionFlags = c.missionFlags;
        const uint32_t frame = Make(GmAgentDollProc, 0);
        if (c.cape) Send(frame, AGENT_DOLL_MSG_CAPE, (uintptr_t)&cape);
        // The cape is stored before the agent is set, and its messages are dropped here, so the
        // single dye message counted below comes from setting the agent. Without a cape it is
        // still sent, with a null argument.
        s_dollWorld.doll.clear();
        Send(frame, AGENT_DOLL_MSG_SET_AGENT, c.agent);
        EXPECT_EQ(Options(), c.options);
        const std::vector<DollRecord> dyes = Of(DOLL_MSG_DYE);
        ASSERT_EQ(dyes.size(), 1u);
        EXPECT_EQ(dyes[0].words.size(), c.cape ? 7u : 0u);
    }
}

TEST_F(GmAgentDollTest, TheOwnGuildCapeOnlyOnTheOwnDollAndEquipmentBroadcastsForItsInventory) {
    const GmDollDyeRecord guild = {{9, 9, 9, 9, 9, 9, 9}};
    s_dollWorld.guildCape = &guild;
    const uint32_t mine = Make(GmAgentDollProc, 0);
    Send(mine, AGENT_DOLL_MSG_SET_AGENT, ME);
    EXPECT_EQ(Of(DOLL_MSG_DYE).back().words, std::vector<uint32_t>(7, 9));
    const uint32_t other = Make(GmAgentDollProc, 0);
    s_dollWorld.doll.clear();
    Send(other, AGENT_DOLL_MSG_SET_AGENT, OTHER);
    EXPECT_TRUE(Of(DOLL_MSG_DYE).back().words.empty());

    // Both dolls are alive from here on. The second one's agent has no inventory, so it must stay
    // silent; otherwise the slot messages would appear twice.
    s_dollWorld.doll.clear();
    // The words are inventory, item, slot and whether the item is now equipped. The next line's 0
    // empties slot 3. The hero's inventory belongs to neither doll, and slot 99 is out of range,
    // so those two send nothing. The last message empties slot 0, which leaves three slot messages
    // in all.
    Broadcast(UI_MSG_ITEM_0EF, {MY_INVENTORY, SWORD, 0, 1});
    Broadcast(UI_MSG_ITEM_0EF, {MY_INVENTORY, HELM, 3, 0});
    Broadcast(UI_MSG_ITEM_0EF, {HERO_INVENTORY, HELM, 3, 1});
    Broadcast(UI_MSG_ITEM_0EF, {MY_INVENTORY, HELM, 99, 1});
    Broadcast(UI_MSG_ITEM_0F2, {MY_INVENTORY, SWORD, 0});
    EXPECT_EQ(Of(DOLL_MSG_SLOT), (std::vector<DollRecord>{{DOLL_MSG_SLOT, {SWORD, 0, 0}},
                                                          {DOLL_MSG_SLOT, {0, 3, 0}},
                                                          {DOLL_MSG_SLOT, {0, 0, 0}}}));
}

// An item is taken when it is equippable, the agent has an inventory and the mask fits what may
// change on that agent: a hero takes the sword (0x1) but not the helm (0x8). Gold is taken only by
// the own doll and only when some can be withdrawn.
TEST_F(GmAgentDollTest, DropsByKindAgentAndEquipMask) {
    struct Case {
        const char* name;
        uint32_t agent, kind, item, gold;
        int32_t accept;
    };
    const Case cases[] = {
        {"own doll takes a weapon", ME, AGENT_DOLL_DROP_ITEM, SWORD, 0, AGENT_DOLL_ACCEPT_ITEM},
        {"own doll takes armour", ME, AGENT_DOLL_DROP_ITEM, HELM, 0, AGENT_DOLL_ACCEPT_ITEM},
        {"hero takes a weapon", HERO, AGENT_DOLL_DROP_ITEM, SWORD, 0, AGENT_DOLL_ACCEPT_ITEM},
        {"hero refuses armour", HERO, AGENT_DOLL_DROP_ITEM, HELM, 0, 0},
        {"not equippable", ME, AGENT_DOLL_DROP_ITEM, 77, 0, 0},
        {"no inventory", OTHER, AGENT_DOLL_DROP_ITEM, SWORD, 0, 0},
        {"own doll takes gold", ME, AGENT_DOLL_DROP_GOLD, 0, 100, AGENT_DOLL_ACCEPT_GOLD},
        {"no gold to withdraw", ME, AGENT_DOLL_DROP_GOLD, 0, 0, 0},
        {"a hero takes no gold", HERO, AGENT_DOLL_DROP_GOLD, 0, 100, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        s_dollWorld.gold = c.gold;
        const uint32_t frame = Make(GmAgentDollProc, 0);
        Send(frame, AGENT_DOLL_MSG_SET_AGENT, c.agent);
        uint32_t equipped[2] = {0, 0};
        const uint32_t listener = Box(m_parent, 0, 0, 1, 1);
        // Accepting an item also sends a message with the item and the agent. The array stays at
        // zeros if it is not sent, so the refused and gold cases check that as well.
        On(listener, UI_MSG_GADGET_0A4, [&](const FrameMsgHdr*, uintptr_t msg, void*) {
            equipped[0] = ((const uint32_t*)msg)[0];
            equipped[1] = ((const uint32_t*)msg)[1];
            return 0;
        });
        InContext([&] { FrameSubscribeMsg(listener, UI_MSG_GADGET_0A4); });
        EXPECT_EQ(Drop(frame, c.kind, c.item), c.accept);
        const bool equips = c.accept == AGENT_DOLL_ACCEPT_ITEM;
        EXPECT_EQ(equipped[0], equips ? c.item : 0u);
        EXPECT_EQ(equipped[1], equips ? c.agent : 0u);
        InContext([&] {
            // Drop has stretched this doll over the drop point, so a leftover would lie under the
            // pointer in the next case. The listener has to go too, because its handler refers to
            // the array of this round.
            FrameDestroy(frame);
            FrameDestroy(listener);
        });
    }
}

TEST_F(GmAgentDollTest, TheDollsNotificationsReachTheParentRenumbered) {
    const uint32_t frame = Make(GmAgentDollProc, 0);
    const uint32_t doll = Child(frame, AGENT_DOLL_CHILD_DOLL);
    InContext([&] {
        // Sent from the doll child as the real control would. The parent must see the agent doll's
        // own ids, while the first value passes through unchanged.
        FrameNotify(doll, DOLL_NOTIFY_MOUSE_DOWN, 11, 0);
        FrameNotify(doll, DOLL_NOTIFY_HOVER, 1, 0);
    });
    EXPECT_EQ(m_notices, (std::vector<std::pair<uint32_t, uint32_t>>{{AGENT_DOLL_NOTIFY_MOUSE_DOWN, 11},
                                                                      {AGENT_DOLL_NOTIFY_HOVER, 1}}));
}

TEST_F(GmAgentDollTest, HighlightsDrawInLayersZeroAndFive) {
    const uint32_t frame = Make(GmAgentDollProc, 0);
    EXPECT_EQ(Child(frame, AGENT_DOLL_CHILD_OVERLAY), 0u) << "made on first use";
    // The overlay frame comes into being with the first highlight. Highlight B draws in layer 0
    // and A in layer 5. Each is switched on with 1 and off with 0, independently of the other, and
    // the models are looked up after a pass.
    Send(frame, AGENT_DOLL_MSG_HIGHLIGHT_B, 1);
    const uint32_t overlay = Child(frame, AGENT_DOLL_CHILD_OVERLAY);
    ASSERT_NE(overlay, 0u);
    Pass();
    InContext([&] {
        EXPECT_NE(LayerModel(overlay, 0), nullptr);
        EXPECT_EQ(LayerModel(overlay, 5), nullptr);
    });
    Send(frame, AGENT_DOLL_MSG_HIGHLIGHT_B, 0);
    Send(frame, AGENT_DOLL_MSG_HIGHLIGHT_A, 1);
    Pass();
    InContext([&] {
        EXPECT_EQ(LayerModel(overlay, 0), nullptr);
        EXPECT_NE(LayerModel(overlay, 5), nullptr);
    });
}

TEST_F(GmAgentDollTest, TheBorderStyleLaysAFrameBorderOverTheFigureThatLetsTheMouseThrough) {
    const uint32_t frame = Make(GmAgentDollProc, AGENT_DOLL_STYLE_BORDER);
    const uint32_t border = Child(frame, AGENT_DOLL_CHILD_BORDER);
    ASSERT_NE(border, 0u);
    // It is made hidden and unplaced; once shown over the figure it draws the border over it.
    InContext([&] {
        FrameShow(border, 1);
        // The same size as the doll frame from Make, so the border covers all of it and could take
        // the mouse if it did not let it through.
        FrameSetRect(border, {0, 0}, {200, 200});
    });
    Pass();
    InContext([&] {
        EXPECT_NE(LayerModel(border, UI_FRAME_BORDER_LAYER), nullptr);
        uint32_t result = 0;
        EXPECT_NE(FrameHitTestMouse({200, 200}, FRAME_MOUSE_LEFT, &result), border);
    });
    EXPECT_EQ(Child(Make(GmAgentDollProc, 0), AGENT_DOLL_CHILD_BORDER), 0u) << "no border without the style";
}

TEST_F(GmAgentDollTest, BackgroundWithoutAnAgentShowsTheDefaultFigureHidden) {
    const uint32_t frame = Make(GmAgentDollProc, AGENT_DOLL_STYLE_ENABLE_BACKGROUND);
    const uint8_t rgba[4] = {1, 2, 3, 4};
    Send(frame, AGENT_DOLL_MSG_BACKGROUND, (uintptr_t)rgba);
    ASSERT_EQ(Of(DOLL_MSG_BACKGROUND).size(), 1u);
    EXPECT_EQ(Of(DOLL_MSG_HIDE), (std::vector<DollRecord>{{DOLL_MSG_HIDE, {0xFFFFFFFF}}}));
    // The second half compares the entire recording: the view message has to come first, followed
    // by one hide message that carries a different word than the one sent before a view was given.
    const GmAgentDollView view = {3, 1};
    s_dollWorld.doll.clear();
    Send(frame, AGENT_DOLL_MSG_VIEW, (uintptr_t)&view);
    EXPECT_EQ(s_dollWorld.doll, (std::vector<DollRecord>{{DOLL_MSG_VIEW, {3, 1}}, {DOLL_MSG_HIDE, {0xff70}}}));
}

// ---- The name control ----

std::u16string CodedOf(uint32_t text) {
    // Asks a text frame for its coded text, which it writes into the array; an empty array becomes
    // an empty string. Unlike Send, this does not enter the frame context by itself, so callers
    // wrap it in InContext.
    TArray<wchar> coded;
    FrameSendMsg(text, CTLTEXTML_MSG_GET_CODED_TEXT, 0, &coded);
    return coded.Count() ? std::u16string(coded.Ptr()) : std::u16string();
}

TEST_F(GmAgentDollTest, NameControlLinesAndASingleLineStyle) {
    s_dollWorld.names[OTHER] = TextGet(5);
    s_dollWorld.primary = 2;
    s_dollWorld.secondary = 3;
    const uint32_t two = Make(GmAgentNameProc, 0);
    const uint32_t single = Make(GmAgentNameProc, AGENT_NAME_STYLE_SINGLE_LINE);
    EXPECT_NE(Child(two, AGENT_NAME_CHILD_NAME), 0u);
    EXPECT_EQ(Child(single, AGENT_NAME_CHILD_NAME), 0u) << "only the description line";
    EXPECT_NE(Child(single, AGENT_NAME_CHILD_DESCRIPTION), 0u);
    Send(two, AGENT_NAME_MSG_SET_AGENT, OTHER);
    InContext([&] {
        EXPECT_EQ(CodedOf(Child(two, AGENT_NAME_CHILD_NAME)), std::u16string(TextGet(5)));
        EXPECT_EQ(CodedOf(Child(two, AGENT_NAME_CHILD_DESCRIPTION)), std::u16string(GmDescribeProfessions(2, 3, 20)));
    });
    // Suspended, a description change is not shown; enabling again refreshes it.
    Send(two, AGENT_NAME_MSG_ENABLE, 1);
    s_dollWorld.number = 5;
    // The number is now 5, but the suspended control must go on showing the text made with 20.
    Broadcast(UI_MSG_AGENT_014, {OTHER, 0});
    InContext([&] {
        EXPECT_EQ(CodedOf(Child(two, AGENT_NAME_CHILD_DESCRIPTION)), std::u16string(GmDescribeProfessions(2, 3, 20)));
    });
    // The value runs against the message's name: 1 suspends and 0 resumes. Resuming rebuilds the
    // text from the current world without a further broadcast.
    Send(two, AGENT_NAME_MSG_ENABLE, 0);
    InContext([&] {
        EXPECT_EQ(CodedOf(Child(two, AGENT_NAME_CHILD_DESCRIPTION)), std::u16string(GmDescribeProfessions(2, 3, 5)));
    });
    // Not a character (a gadget without a name): the description is empty.
    s_dollWorld.viewType = 512;
    // The agent is the same as before, yet the text has to be made anew. Unlike the doll, the name
    // control does not skip a repeated agent.
    Send(two, AGENT_NAME_MSG_SET_AGENT, OTHER);
    InContext([&] { EXPECT_EQ(CodedOf(Child(two, AGENT_NAME_CHILD_DESCRIPTION)), std::u16string(TextGet(1))); });
}

TEST_F(GmAgentDollTest, ANameControlNarrowerThanItsDescriptionAndGapIsLaidOut) {
    s_dollWorld.names[OTHER] = TextGet(5);
    s_dollWorld.primary = 2;
    s_dollWorld.secondary = 3;
    const uint32_t frame = Make(GmAgentNameProc, 0);
    Send(frame, AGENT_NAME_MSG_SET_AGENT, OTHER);
    // Both widths are smaller than the description plus its gap, so taking those from the width
    // would give the name a negative one. The pass must get through that and leave the name's text
    // as it was.
    for (const float width : {0.0f, 3.0f}) {
        InContext([&] { FrameSetRect(frame, {100, 100}, {width, 20}); });
        // The layout pass places the description, then the name in what is left (none here).
        Pass();
        InContext([&] { EXPECT_EQ(CodedOf(Child(frame, AGENT_NAME_CHILD_NAME)), std::u16string(TextGet(5))) << width; });
    }
}

TEST_F(GmAgentDollTest, APlayersNameIsShownLiterally) {
    s_dollWorld.players[4] = OTHER;
    s_dollWorld.rawNames[4] = u"<c=#ff0000>Bo";
    const uint32_t frame = Make(GmAgentNameProc, 0);
    Send(frame, AGENT_NAME_MSG_SET_PLAYER, 4);
    std::u16string coded;
    InContext([&] { coded = CodedOf(Child(frame, AGENT_NAME_CHILD_NAME)); });
    // The quote tag gives the length of what follows: the colour tag has 11 characters and "Bo"
    // has 2, so 13. Within that length the tag is shown as plain characters instead of colouring
    // the name.
    EXPECT_NE(coded.find(u"<quote=13><c=#ff0000>Bo"), std::u16string::npos);
}

TEST_F(GmAgentDollTest, DescribeProfessionsChoosesTheText) {
    InContext([&] {
        const std::u16string warrior(TextGet(ConstCharGetProfessionName(1)));
        const std::u16string ranger(TextGet(ConstCharGetProfessionName(2)));
        // Text 826 is for two professions, 825 for the first alone and 705 for a number alone;
        // with nothing to tell, the result is the empty text. A negative number leaves the number
        // parameter out altogether, while the choice between the two profession texts stays the
        // same.
        EXPECT_EQ(std::u16string(GmDescribeProfessions(1, 2, 20)),
                  std::u16string(TextFormat(826, TEXT_PARAM_SEGMENT1, warrior.c_str(), TEXT_PARAM_SEGMENT1 + 1,
                                            ranger.c_str(), TEXT_PARAM_NUM1, 20)));
        EXPECT_EQ(std::u16string(GmDescribeProfessions(1, 0, 20)),
                  std::u16string(TextFormat(825, TEXT_PARAM_SEGMENT1, warrior.c_str(), TEXT_PARAM_NUM1, 20)));
        EXPECT_EQ(std::u16string(GmDescribeProfessions(1, 0, -1)),
                  std::u16string(TextFormat(825, TEXT_PARAM_SEGMENT1, warrior.c_str())));
        EXPECT_EQ(std::u16string(GmDescribeProfessions(0, 0, 20)), std::u16string(TextFormat(705, TEXT_PARAM_NUM1, 20)));
        EXPECT_EQ(std::u16string(GmDescribeProfessions(0, 0, -1)), std::u16string(TextGet(1)));
        // A profession past the table (from a server record) reads as none instead of asserting.
        EXPECT_EQ(std::u16string(GmDescribeProfessions(200, 0, -1)), std::u16string(TextGet(1)));
    });
}

} // namespace
