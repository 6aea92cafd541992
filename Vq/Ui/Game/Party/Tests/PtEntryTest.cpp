// PtEntryTest.cpp: the player entry's heroes (numbering, keys that cannot be made, the eighth hero), the
// assist button's latest caller, the add-hero list's grouping and visibility, the party entry's count and
// tooltip, and the hero and pet commander buttons.
#include "Vq/Ui/Game/Party/PtEntry.h"

#include "Engine/Controls/CtlBtn.h"
#include "Vq/Ui/Game/Party/PtMember.h"
#include "Vq/Ui/Game/Party/Tests/PtTestWorld.h"

#include <utility>

namespace {

// Makes entries for players, parties, heroes and pets against a fake world and checks that they
// keep up with it. World fields that decide which child frames an entry gets are set before it is
// made; afterwards roster helpers and UI messages bring the changes. Results are read from the
// entry's state, from which children exist or show, and from the world. Error lines and
// notifications pile up, so they are cleared before a step whose own are counted.
class PtEntryTest : public PtTest {
protected:
    // A player entry of the own party for player (his record kept in the world).
    uint32_t MakePlayer(uint32_t player, uint32_t value = 0) {
        PtTestParty& party = m_world.parties[0];
        party.players.push_back({player, value, 1});
        // The address is taken after push_back, since growing the vector can move the records in
        // it.
        m_record = {0, &party.players.back()};
        return MakeUnderParent(PtPlayerProc, (uintptr_t)&m_record);
    }
    PtPlayerState State(uint32_t entry) {
        PtPlayerState state;
        InContext([&] { EXPECT_TRUE(PtPlayerGetState(entry, &state)); });
        return state;
    }
    std::vector<uint32_t> Heroes(uint32_t entry) {
        std::vector<uint32_t> heroes;
        // An agent of 0 marks a free slot. Skipping it keeps the heroes in slot order but hides
        // any gap, so the numbering has to be checked through Number.
        for (uint32_t agent : State(entry).heroAgent)
            if (agent) heroes.push_back(agent);
        return heroes;
    }
    uint32_t Number(uint32_t entry, uint32_t agent) {
        PtMemberState state;
        InContext([&] { PtMemberGetState(FrameGetChild(entry, agent + PT_PLAYER_CHILD_HERO_FIRST), &state); });
        return state.number;
    }

    // Kept in the fixture because the frame is handed its address, and a local of MakePlayer would
    // be gone on return. The next MakePlayer overwrites it.
    PartyUiEntry m_record = {};
};

} // namespace

TEST_F(PtEntryTest, HeroesAreNumberedByArrivalWithoutGaps) {
    const uint32_t entry = MakePlayer(1);
    AddHero(0, 1, 40, 7);
    AddHero(0, 1, 41, 8);
    AddHero(0, 1, 42, 9);
    AddHero(0, 2, 43, 10); // another player's hero
    EXPECT_EQ(Heroes(entry), (std::vector<uint32_t>{40, 41, 42}));
    EXPECT_EQ(Number(entry, 42), 3u);
    // A hero leaves from the middle: 42 moves from number 3 to 2 and 41's frame goes, so the next
    // arrival takes 3 and leaves no hole.
    RemoveHero(0, 1, 41);
    EXPECT_EQ(Heroes(entry), (std::vector<uint32_t>{40, 42}));
    EXPECT_EQ(Number(entry, 42), 2u);
    EXPECT_FALSE(FrameGetChild(entry, 41 + PT_PLAYER_CHILD_HERO_FIRST));
    AddHero(0, 1, 44, 11);
    EXPECT_EQ(Number(entry, 44), 3u);
    EXPECT_TRUE(m_world.errors.empty());
}

TEST_F(PtEntryTest, HeroesTheEntryCannotShowAreLoggedAndLeaveItAsItWas) {
    const uint32_t entry = MakePlayer(1);
    for (uint32_t agent = 50; agent < 57; ++agent) AddHero(0, 1, agent, agent);
    struct Case {
        const char* what;
        uint32_t agent;
    };
    // Agents 50 to 56 already fill the seven places, so the list is full in every row. A hero
    // refused on more than one ground still gives a single Error line.
    const Case cases[] = {
        {"an eighth hero", 60},
        {"a hero without a key", 0xFFFF},
        {"a hero listed already", 52},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_world.errors.clear();
        AddHero(0, 1, c.agent, 99);
        EXPECT_EQ(m_world.errors.size(), 1u);
        EXPECT_EQ(Heroes(entry).size(), 7u);
    }
    m_world.errors.clear();
    RemoveHero(0, 1, 61); // never listed
    EXPECT_EQ(m_world.errors.size(), 1u);
    EXPECT_EQ(Heroes(entry).size(), 7u);
}

TEST_F(PtEntryTest, SelectedHeroRemovedNotifiesItsDeselection) {
    const uint32_t entry = MakePlayer(1);
    AddHero(0, 1, 40, 7);
    const PartySelection selected = {3, 1, PtUtilMakeHeroKey(1, 40)};
    InContext([&] { FrameSendMsg(entry, PT_ENTRY_MSG_SELECTION, (uintptr_t)&selected, nullptr); });
    EXPECT_EQ(State(entry).selectedHero, 40u);
    m_notes.clear();
    RemoveHero(0, 1, 40);
    ASSERT_EQ(m_notes.size(), 1u);
    // The notification repeats the type and key of the selection with the middle word turned from
    // 1 to 0, which marks it as a deselection.
    EXPECT_EQ(m_notes[0], (std::pair<unsigned, uintptr_t>{8, Sel(3, 0, PtUtilMakeHeroKey(1, 40))}));
    EXPECT_EQ(State(entry).selectedHero, 0u);
}

TEST_F(PtEntryTest, AssistHighlightFollowsTheLatestCaller) {
    m_world.latestCaller = 1;
    const uint32_t first = MakePlayer(1, 900);
    m_world.parties[0].players.push_back({2, 0, 1});
    PartyUiEntry second = {0, &m_world.parties[0].players.back()};
    const uint32_t other = Make(PtPlayerProc, (uintptr_t)&second, 0x300, 2);
    // Bit 0 is the highlight. The button itself shows only for a player with a called target:
    // player 1 starts with 900, player 2 with none.
    EXPECT_EQ(State(first).assistBits & 1, 1u);
    EXPECT_TRUE(Shown(first, PT_PLAYER_CHILD_ASSIST));
    EXPECT_FALSE(Shown(other, PT_PLAYER_CHILD_ASSIST));

    struct Step {
        PartyUiWords3 called;
        uint32_t firstBits, otherBits;
        bool firstShown, otherShown;
    };
    // A call is {player, target, 0}; a clearing names the player in the third word instead.
    // Clearing player 2's target hides only his button, and the highlight stays with player 1. The
    // world's latestCaller is not changed along the way, so the highlight has to follow the
    // messages.
    const Step steps[] = {
        {{2, 901, 0}, 0, 1, true, true},  // the other player calls: the highlight moves
        {{1, 902, 0}, 1, 0, true, true},  // and back
        {{0, 0, 2}, 1, 0, true, false},   // the other player's target is cleared
    };
    for (const Step& step : steps) {
        Send(UI_MSG_PARTY_NEWEST, &step.called);
        EXPECT_EQ(State(first).assistBits & 1, step.firstBits);
        EXPECT_EQ(State(other).assistBits & 1, step.otherBits);
        EXPECT_EQ(Shown(first, PT_PLAYER_CHILD_ASSIST), step.firstShown);
        EXPECT_EQ(Shown(other, PT_PLAYER_CHILD_ASSIST), step.otherShown);
    }
    EXPECT_EQ(State(first).calledTarget, 902u);
    // A click on the assist button targets the called agent.
    InContext([&] { CtlBtnClick(FrameGetChild(first, PT_PLAYER_CHILD_ASSIST)); });
    EXPECT_EQ(m_world.manual, 902u);
}

TEST_F(PtEntryTest, AddHeroListGroupsByProfessionAndHidesWhenFull) {
    // The fourth field is the profession that orders the list: 1 gives hero 12, 3 gives 11 and
    // then 15 in pool order, and 10 gives 14. Heroes 13 and 16 drop out, so six rows become four
    // items.
    m_world.pool = {
        {11, 0, 5, 3, 0, nullptr, 5011, false},
        {12, 0, 5, 1, 2, nullptr, 5012, false},
        {13, 77, 5, 1, 0, nullptr, 5013, false}, // in the party already
        {14, 0, 5, 10, 0, nullptr, 5014, true},  // unavailable: greyed
        {15, 0, 5, 3, 0, u"Tam", 0, false},
        {16, 0, 5, 0, 0, nullptr, 5016, false},  // no profession: in no group
    };
    m_world.maxParty = 4;
    const uint32_t entry = MakePlayer(1);
    const uint32_t list = FrameGetChild(entry, PT_PLAYER_CHILD_ADD_HERO);
    ASSERT_TRUE(list);
    PtAddHeroItem items[8];
    unsigned count = 0;
    InContext([&] { count = PtAddHeroGetItems(list, items, 8); });
    ASSERT_EQ(count, 4u);
    EXPECT_EQ(items[0].hero, 12u);
    EXPECT_EQ(items[1].hero, 11u);
    EXPECT_EQ(items[2].hero, 15u);
    EXPECT_EQ(items[3].hero, 14u);
    EXPECT_TRUE(items[3].greyed);
    EXPECT_TRUE(Shown(entry, PT_PLAYER_CHILD_ADD_HERO));

    // Choosing an item adds its hero.
    InContext([&] { FrameNotify(list, 7, 2, 0); });
    // Picks count from 1 over the sorted list, so 2 is items[1], hero 11, and not the pool's
    // second row.
    EXPECT_EQ(m_world.requests, std::vector<std::string>{"37 11"});

    struct Step {
        const char* what;
        std::function<void()> change;
        bool shown;
    };
    // The steps add up. Player 1, two heroes and player 2 make four, the limit; three leave room
    // again. In the last step only two members remain, yet the list hides because the heroes have
    // reached a limit of their own.
    const Step steps[] = {
        {"the party reaches its limit", [&] {
             AddHero(0, 1, 40, 12);
             AddHero(0, 1, 41, 13);
             AddPlayer(0, 2);
         }, false},
        {"a member leaves", [&] { RemovePlayer(0, 2); }, true},
        {"the hero limit is reached", [&] {
             // Both counts are set before RemoveHero, whose roster change gives the entry cause to
             // look at them.
             m_world.heroCount = 3;
             m_world.heroMax = 3;
             RemoveHero(0, 1, 41);
         }, false},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.change();
        EXPECT_EQ(Shown(entry, PT_PLAYER_CHILD_ADD_HERO), step.shown);
    }
}

TEST_F(PtEntryTest, AddHeroListOnlyOnTheLocalPlayersEntryInAnOutpost) {
    // One hero is free to be added, so a missing list comes from the row's condition and not from
    // an empty pool.
    m_world.pool = {{11, 0, 5, 3, 0, nullptr, 5011, false}};
    struct Case {
        const char* what;
        uint32_t player, mapKind, flags;
        bool list;
    };
    const Case cases[] = {
        {"own entry in an outpost", 1, 0, 0, true},
        {"another player's", 2, 0, 0, false},
        {"in a game map", 1, 1, 0, false},
        {"heroes barred by the mission", 1, 0, 0x4000000, false},
    };
    // The entries of earlier rows stay alive, so each new one gets its own code.
    uint32_t code = 10;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_world.mapKind = c.mapKind, m_world.missionFlags = c.flags;
        m_world.parties[0].players.push_back({c.player, 0, 1});
        PartyUiEntry record = {0, &m_world.parties[0].players.back()};
        const uint32_t entry = Make(PtPlayerProc, (uintptr_t)&record, 0x300, code++);
        EXPECT_EQ(FrameGetChild(entry, PT_PLAYER_CHILD_ADD_HERO) != 0, c.list);
    }
}

TEST_F(PtEntryTest, PartyEntryOfOneMemberHasNoCountUntilTheSecondArrives) {
    m_world.parties[21].players = {{5, 0, 1}};
    const uint32_t entry = MakeUnderParent(PtPartyEntryProc, 21, 0x300 | PT_PARTY_ENTRY_STYLE_INCOMING);
    EXPECT_FALSE(Shown(entry, PT_PARTY_ENTRY_CHILD_COUNT));
    EXPECT_FALSE(FrameHasTooltip(entry));
    // Count and tooltip go together: both appear at two members, and both go when the party is
    // back to one.
    AddPlayer(21, 6);
    EXPECT_TRUE(Shown(entry, PT_PARTY_ENTRY_CHILD_COUNT));
    EXPECT_TRUE(FrameHasTooltip(entry));
    AddPlayer(22, 7); // another party's: nothing changes
    RemovePlayer(21, 6);
    EXPECT_FALSE(Shown(entry, PT_PARTY_ENTRY_CHILD_COUNT));
    EXPECT_FALSE(FrameHasTooltip(entry));

    // A press selects the whole party as a received invitation.
    m_notes.clear();
    Press(entry);
    ASSERT_FALSE(m_notes.empty());
    EXPECT_EQ(m_notes.back(), (std::pair<unsigned, uintptr_t>{8, Sel(4, 1, 21)}));
}

// The pointer over a hero's commander toggle lays the highlight over it and turns its number yellow; a
// disabled toggle's number is grey whether hovered or not.
TEST_F(PtEntryTest, TheCommanderToggleLightsUnderThePointer) {
    m_world.parties[0].owned = {{40, 1, 7, {0, 0}, 0}};
    PartyUiEntry own = {0, &m_world.parties[0].owned[0]};
    const uint32_t hero = Make(PtHeroProc, (uintptr_t)&own, 0x300, 2);
    RunPass(16);
    uint32_t button = 0;
    InContext([&] { button = FrameGetChild(hero, PT_MEMBER_CHILD_HERO_COMMANDER); });
    ASSERT_NE(button, 0u);
    const auto look = [&] {
        // Starts from values unlike the first expected look, so a message left unanswered fails
        // the check instead of passing by chance.
        PtCommanderLook out = {true, 0};
        InContext([&] { FrameSendMsg(button, PT_COMMANDER_MSG_GET_LOOK, 0, &out); });
        return std::make_pair(out.highlight, out.captionColour);
    };
    EXPECT_EQ(look(), std::make_pair(false, 0xFFFFFFFFu));
    PointAt(button);
    EXPECT_EQ(look(), std::make_pair(true, 0xFFFFFF00u)) << "hovered";
    InContext([&] { FrameEnable(button, 0); });
    // The pointer is still over the button, so this shows that the disabled grey wins over the
    // hover's yellow.
    EXPECT_EQ(look().second, 0xFFA0A0A0u) << "disabled";
    InContext([&] { FrameEnable(button, 1); });
    PointAt(0);
    EXPECT_EQ(look(), std::make_pair(false, 0xFFFFFFFFu)) << "left";
}

TEST_F(PtEntryTest, CommanderButtonOnlyForTheLocalPlayersHeroesAndIgnoredWithoutOne) {
    m_world.parties[0].owned = {{40, 1, 7, {0, 0}, 0}, {41, 2, 8, {0, 0}, 0}};
    PartyUiEntry own = {0, &m_world.parties[0].owned[0]}, other = {0, &m_world.parties[0].owned[1]};
    const uint32_t ownHero = Make(PtHeroProc, (uintptr_t)&own, 0x300, 2);
    const uint32_t otherHero = Make(PtHeroProc, (uintptr_t)&other, 0x300, 3);
    PtMemberState state;
    InContext([&] { PtMemberGetState(ownHero, &state); });
    EXPECT_TRUE(state.commander);
    InContext([&] { PtMemberGetState(otherHero, &state); });
    EXPECT_FALSE(state.commander);

    const uint32_t opened = 40;
    Send(PT_UI_HERO_COMMANDER_OPENED, &opened);
    InContext([&] { PtMemberGetState(ownHero, &state); });
    EXPECT_TRUE(state.commanderChecked);
    const uint32_t otherOpened = 41; // a hero whose entry has no button
    Send(PT_UI_HERO_COMMANDER_OPENED, &otherOpened);
    EXPECT_TRUE(m_world.errors.empty()); // it is subscribed to none of these
    // A pet missing from the pet list is numbered 0 with an Error line.
    const uint32_t agent = 701;
    // The entry is made while the pet list is empty. The list then holds only 700, so the message
    // about 701 names a pet that cannot be found there.
    m_world.pets = {};
    const PartyUiEntry creature = {0, &agent};
    const uint32_t petEntry = Make(PtTeamAgentProc, (uintptr_t)&creature, 0x300, 4);
    m_world.pets = {700};
    m_world.errors.clear();
    auto isPet = m_calls.isPet;
    // Replaced just for this one message, so that agent 701 passes as a pet although the list
    // lacks it, and put back right after.
    m_calls.isPet = [](uint32_t) { return true; };
    const CharUiPetWords pet = {701, 0};
    Send(CHAR_UI_PET_ADDED, &pet);
    m_calls.isPet = isPet;
    InContext([&] { PtMemberGetState(petEntry, &state); });
    EXPECT_EQ(state.number, 0u);
    EXPECT_EQ(m_world.errors.size(), 1u);
}
