// ChCliAgentTest.cpp: the character agents: class resolution with the override, levels, model adjustments,
// allegiance, the agent events (pools, object, context words, the view's steps, the attack chosen from the
// pending parameters, the synthetic mode), facing, equipment and bundles with the view's slots and costume
// auras, transformations, the announced and listed agents with their party records, names, composites, pools
// and status, and the server data the receivers refuse.
#include "Vq/Char/Cli/Tests/ChCliTestContext.h"

#include "Engine/Text/Text.h"
#include "Vq/AgentView/AvChar.h"
#include "Vq/AgentView/AvCharData.h"
#include "Vq/AgentView/AvManager.h"
#include "Vq/Char/Cli/ChCliEntry.h"
#include "Vq/Char/Cli/ChCliHero.h"
#include "Vq/Char/Cli/ChCliMorale.h"
#include "Vq/Char/Cli/Tests/ChCliTestCostumes.h"
#include "Vq/Const/ConstImage.h"
#include "Vq/Const/ConstItem.h"
#include "Vq/Const/ConstSkill.h"
#include "Vq/Item/Cli/ItCliRecv.h"

#include <functional>
#include <map>
#include <random>
#include <set>

namespace {

// The tests use 5, 9 and 99 as other teams' tokens, so none of them can match the local side by
// accident.
constexpr uint32_t CH_AGENT_TEAM = 7; // the local player's side

// Walks the list from its head until Next gives null and changes nothing, so a test can count a
// queue and then still read its head. Being a template, it serves the action queue and the effect
// queue alike.
template <class T> unsigned ChAgentCount(const TList<T>& list) {
    unsigned count = 0;
    for (T* each = list.Head(); each; each = list.Next(each)) ++count;
    return count;
}

// Turns the index that DefineClass takes into the class id an agent carries.
// CharCliAgentSetOverride takes the bare index instead and stores this form: setting 3 leaves
// ChAgentMonster(3) in the object.
uint32_t ChAgentMonster(uint32_t index) {
    return CHAR_CLASS_MONSTER_BASE + index;
}
// The argument is the player's number, not the agent's id: below, player 4 is played by agent 11.
uint32_t ChAgentPlayer(uint32_t player) {
    return CHAR_CLASS_PLAYER_BASE + player;
}

// Adds the local side's team token to the shared test context. Tests feed the receivers directly
// and then compare three places that hold an agent's state: the module's records, the character
// object and the agent view.
class ChCliAgentTest : public ChCliTestContext {
protected:
    // The base's set-up goes first, so that the token lands in the state it prepares. Without the
    // token the allegiance cases for the own team would have nothing to match.
    void SetUp() override {
        ChCliTestContext::SetUp();
        CharCliSetPlayerTeamToken(CH_AGENT_TEAM);
    }
    // Moves the timers of the async world alone, which is where the facing tests let a turn run to
    // its end; the sync world's time stays put.
    static void AdvanceAsync(uint32_t ms) { AgContextGet()->world[WORLD_ASYNC].timerQueue.Advance(ms); }
    // The effects the agent's view holds that no action waits for take their turn, as in the view's frame.
    static void ShowQueued(uint32_t agent) {
        // An agent without a view is passed over, so the helper can be called for any id. Stat
        // changes wait in the effect queue until this runs, and reading them earlier gives the old
        // numbers.
        if (IAgentView::CChar* view = AvManagerFindChar(agent)) view->ApplyUnboundEffects();
    }
    // The record is zeroed before the query fills it. Any stat other than the energy is answered
    // with the health.
    static AvStatRecord Stat(uint32_t agent, unsigned stat) {
        AvStatRecord record = {};
        if (stat == AV_CHAR_STAT_ENERGY)
            AvGetEnergy(agent, &record);
        else
            AvGetHealth(agent, &record);
        return record;
    }
};

} // namespace

TEST_F(ChCliAgentTest, ClassesResolveThroughTheOverrideExceptForTheOwnClass) {
    const std::u16string second = TextFormat(502), third = TextFormat(503);
    DefineClass(2, 0, 7, second.c_str());
    DefineClass(3, 0, 9, third.c_str());
    // The eighth word is the level: player 4 reads as level 20 below.
    const uint32_t playerData[CHAR_DATA_WORDS] = {0, 0, 0, 0, 0, 0, 0, 20};
    CharCliPlayerSet(4, 11, playerData, u"Ann");
    AddChar(10, ChAgentMonster(2));
    AddChar(11, ChAgentPlayer(4), CH_AGENT_TEAM);

    EXPECT_EQ(CharCliAgentGetClassData(10)[CHAR_DATA_LEVEL], 7u);
    EXPECT_EQ(CharCliAgentGetLevel(11), 20u);
    // This compares addresses: the agent's class data is the player table's own entry, not a copy
    // of it. The name check for agent 11 works the same way.
    EXPECT_EQ(CharCliAgentGetClassData(11), CharCliPlayerGetData(4));
    EXPECT_EQ(std::u16string(CharCliAgentGetName(10)), second);
    EXPECT_EQ(CharCliAgentGetName(11), CharCliPlayerGetName(4));

    // From here the own class (level 7) and the override (level 9) differ, so each getter shows
    // which of the two it reads: the plain getters follow the override, the own-class getter does
    // not.
    CharCliAgentSetOverride(10, 3);
    EXPECT_EQ(Object(10)->m_classOverride, ChAgentMonster(3));
    EXPECT_EQ(CharCliAgentGetClassData(10)[CHAR_DATA_LEVEL], 9u);
    EXPECT_EQ(CharCliAgentGetOwnClassData(10)[CHAR_DATA_LEVEL], 7u);
    EXPECT_EQ(CharCliAgentGetLevel(10), 9u);
    EXPECT_EQ(std::u16string(CharCliAgentGetName(10)), second); // the name is the own class's
    // A player transformed into a creature reads the creature's data.
    CharCliAgentSetOverride(11, 2);
    EXPECT_EQ(CharCliAgentGetLevel(11), 7u);
    // Index 0 means no override, so it gives the own class back instead of selecting class 0.
    CharCliAgentSetOverride(10, 0);
    EXPECT_EQ(Object(10)->m_classOverride, 0u);
    EXPECT_EQ(CharCliAgentGetLevel(10), 7u);

    // A level override beats the class's.
    CharCliAgentEvent(36, 10, 0, 33);
    // Event arguments are the type, the agent, the source agent and the value. Type 36 carries a
    // level as its value, and both the module and the view must answer with it.
    EXPECT_EQ(CharCliAgentGetLevel(10), 33u);
    EXPECT_EQ(AvGetLevel(10), 33u);

    // Ids the tables do not hold have no data.
    EXPECT_EQ(CharCliClassGetData(0x40000001), nullptr);
    EXPECT_EQ(CharCliClassGetData(ChAgentMonster(99)), nullptr);
    EXPECT_EQ(CharCliClassGetData(ChAgentPlayer(900)), nullptr);
}

// The party's rosters group creatures by their class flags: a creature's class (the override first) answers,
// a player (unless transformed into a creature's class) or an absent agent does not.
TEST_F(ChCliAgentTest, OnlyCreaturesHaveMonsterInfo) {
    // The flag words differ between the two classes, so the value read back tells whether class 2
    // or the override 3 answered.
    DefineClass(2, 0x4100);
    DefineClass(3, 0x400);
    const uint32_t playerData[CHAR_DATA_WORDS] = {0, 0, 0, 0, 0x100, 0, 0, 20};
    CharCliPlayerSet(4, 11, playerData, u"Ann");
    AddChar(10, ChAgentMonster(2));
    AddChar(11, ChAgentPlayer(4), CH_AGENT_TEAM);

    ASSERT_NE(CharCliAgentGetMonsterInfo(10), nullptr);
    EXPECT_EQ(CharCliAgentGetMonsterInfo(10)[CHAR_DATA_FLAGS], 0x4100u);
    // The player has class data of its own, but that does not count as a creature's, so the answer
    // is null. The absent agent 13 gets null too, and neither case logs anything, unlike the
    // undefined class below.
    EXPECT_EQ(CharCliAgentGetMonsterInfo(11), nullptr);
    EXPECT_EQ(CharCliAgentGetMonsterInfo(13), nullptr);
    EXPECT_TRUE(g_chCliTestErrors.empty());
    AddChar(12, ChAgentMonster(99)); // a class the server never described
    // Adding an object of an undefined class logs an error by itself, as the test of inert objects
    // counts. Emptying the log here makes the count below measure the query alone.
    g_chCliTestErrors.clear();
    EXPECT_EQ(CharCliAgentGetMonsterInfo(12), nullptr);
    EXPECT_EQ(ChCliTestErrorCount("is unknown"), 1u);

    CharCliAgentSetOverride(10, 3);
    EXPECT_EQ(CharCliAgentGetMonsterInfo(10)[CHAR_DATA_FLAGS], 0x400u);
    // The same player who had no monster info a moment ago gets that of class 3 once transformed,
    // because the override is looked at before the own class.
    CharCliAgentSetOverride(11, 3);
    ASSERT_NE(CharCliAgentGetMonsterInfo(11), nullptr);
    EXPECT_EQ(CharCliAgentGetMonsterInfo(11)[CHAR_DATA_FLAGS], 0x400u);
}

TEST_F(ChCliAgentTest, TheNameComesFromTheOverridesFirst) {
    const std::u16string own = TextFormat(502), record = TextFormat(504), controlled = TextFormat(505);
    DefineClass(2, 0, 1, own.c_str());
    AddChar(10, ChAgentMonster(2));
    EXPECT_EQ(std::u16string(CharCliAgentGetName(10)), own);
    // The agent's own override replaces the class's name, and it stays set for the rest of the
    // test.
    CharCliAgentSetName(10, record.c_str());
    EXPECT_EQ(std::u16string(CharCliAgentGetName(10)), record);
    // The controlled character's name is the player's override.
    const uint32_t data[CHAR_DATA_WORDS] = {};
    // Player 3 is tied to agent 10, and the next line makes player 3 the local one. Both steps are
    // needed before the player's name override can apply to this agent.
    CharCliPlayerSet(3, 10, data, u"Me");
    g_chCliTestModules.playerId = 3;
    CharCliSetPlayerNameOverride(controlled.c_str());
    // The record's override is still set here, so this also shows the order: the controlled
    // character's name comes before the record's, and the record's before the class's.
    EXPECT_EQ(std::u16string(CharCliAgentGetName(10)), controlled);
    // An agent not in the world is "unknown" (text 3).
    EXPECT_EQ(std::u16string(CharCliAgentGetName(12)), std::u16string(TextGet(3)));
}

// A hero's agent is named by its hero's name text while it is activated; the record's override still comes
// first (when not empty), and a hero id past the constant table leaves the class's name.
TEST_F(ChCliAgentTest, AnActivatedHerosAgentCarriesItsHerosName) {
    const std::u16string own = TextFormat(502), record = TextFormat(504);
    DefineClass(2, 0, 1, own.c_str());
    AddChar(10, ChAgentMonster(2));
    AddChar(11, ChAgentMonster(2));
    // Hero ids run from 0 to CONST_HEROES - 1, so the second id is the first one past the constant
    // table. Its data is accepted all the same; what it lacks is a name text.
    for (uint32_t hero : {4u, (uint32_t)CONST_HEROES}) {
        CharCliHeroData data = {};
        data.hero = hero;
        CharCliHeroDataAdd(data);
    }
    CharCliHeroActivate(4, 10, 1, 0);
    CharCliHeroActivate(CONST_HEROES, 11, 2, 0);
    const std::u16string heroName = TextGet(ConstHeroGetClientData(4)->nameText);
    // If the hero's name happened to equal the class's, the comparisons after this would pass
    // without proving anything, so the test stops here in that case.
    ASSERT_NE(heroName, own);
    EXPECT_EQ(std::u16string(CharCliAgentGetName(10)), heroName);
    EXPECT_EQ(std::u16string(CharCliAgentGetName(11)), own);
    CharCliAgentSetName(10, record.c_str());
    EXPECT_EQ(std::u16string(CharCliAgentGetName(10)), record);
    CharCliAgentSetName(10, u""); // an empty override names nothing
    EXPECT_EQ(std::u16string(CharCliAgentGetName(10)), heroName);
    // Deactivation takes the agent's id, not the hero's. The record's override is empty by now, so
    // the name falls through to the class's.
    CharCliHeroDeactivate(10);
    EXPECT_EQ(std::u16string(CharCliAgentGetName(10)), own);
}

TEST_F(ChCliAgentTest, AModelAdjustmentOverrideWithoutScaleIsIgnored) {
    // The third word is the model adjustment. Its top byte is 0 here and the value is still
    // returned below, so the demand for a scale applies to the override and not to the class's own
    // value.
    const uint32_t data[CHAR_DATA_WORDS] = {0, 0, 0x00112233, 0, 0, 0, 0, 1};
    CharCliNpcClassSet(2, data, nullptr);
    CharCliPlayerSet(4, 11, data, u"Ann");
    AddChar(10, ChAgentMonster(2));
    AddChar(11, ChAgentPlayer(4), CH_AGENT_TEAM);
    EXPECT_EQ(CharCliAgentGetModelAdjust(10), 0x00112233u);
    // 0x00FFFFFF has 0 in its top byte, so the class's value keeps answering. 0x64000000 further
    // down has 0x64, or 100, there and is taken.
    CharCliAgentSetModelAdjust(10, 0x00FFFFFF); // top byte (the scale) 0
    EXPECT_EQ(CharCliAgentGetModelAdjust(10), 0x00112233u);
    CharCliAgentSetModelAdjust(10, 0x64000000);
    EXPECT_EQ(CharCliAgentGetModelAdjust(10), 0x64000000u);
    // A player's is always its class's.
    CharCliAgentSetModelAdjust(11, 0x64000000);
    EXPECT_EQ(CharCliAgentGetModelAdjust(11), 0x00112233u);
}

TEST_F(ChCliAgentTest, AllegianceByTeamTokenAndClassFlags) {
    // One agent's team token, kind and class flags with the allegiance expected of them. The flags
    // are used for creatures only; a player row leaves them at 0.
    struct AllegianceCase {
        const char* what;
        uint32_t token;
        bool player;
        uint32_t flags;
        uint32_t allegiance;
    };
    // The rows fix the order of the tests. The animal and neutral tokens decide first, whatever
    // the flags or kind; any other token but the own one gives 3, also token 0. On the own side a
    // player is 1, then the flags are tried in order: 0x10 or 0x20 gives 1, 0x200 gives 6, 0x100
    // gives 5, and none of them gives 4. So 0x210 is 1 and 0x300 is 6.
    const AllegianceCase cases[] = {
        {"animals", CHAR_TEAM_ANIMAL, false, 0x10, 2},
        {"neutral c", CHAR_TEAM_NEUTRAL_C, false, 0x10, 6},
        {"neutral n", CHAR_TEAM_NEUTRAL_N, true, 0, 6},
        {"another team", 99, false, 0x10, 3},
        {"another team's player", 99, true, 0, 3},
        {"no team", 0, false, 0, 3},
        {"own player", CH_AGENT_TEAM, true, 0, 1},
        {"own ally 0x10", CH_AGENT_TEAM, false, 0x10, 1},
        {"own ally 0x20", CH_AGENT_TEAM, false, 0x20, 1},
        {"own 0x200", CH_AGENT_TEAM, false, 0x200, 6},
        {"own 0x100", CH_AGENT_TEAM, false, 0x100, 5},
        {"own 0x300: 0x200 first", CH_AGENT_TEAM, false, 0x300, 6},
        {"own 0x210: the ally first", CH_AGENT_TEAM, false, 0x210, 1},
        {"own without flags", CH_AGENT_TEAM, false, 0x4000, 4},
    };
    uint32_t agent = 100;
    for (const AllegianceCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Each row gets a fresh agent, and the same number serves as its class index or player
        // number, so no row sees the data of another.
        ++agent;
        if (c.player) {
            CharCliPlayerSetName(agent, u"P");
            AddChar(agent, ChAgentPlayer(agent), c.token);
        } else {
            DefineClass(agent, c.flags);
            AddChar(agent, ChAgentMonster(agent), c.token);
        }
        EXPECT_EQ(CharCliAgentGetAllegiance(agent), c.allegiance);
        // The view took the same when it was made.
        EXPECT_EQ(AvGetAllegiance(agent), c.allegiance);
        // The records are indexed by agent id, so the table must have grown past this id once the
        // agent exists.
        EXPECT_GT(m_context->agentRecords.Count(), agent);
    }
}

TEST_F(ChCliAgentTest, TheAttackIsChosenFromThePendingParameters) {
    // The five pending parameters and the request's type, with the action that must come out. The
    // action's number and its three values are compared one by one.
    struct AttackCase {
        const char* what;
        uint32_t pending[CHAR_PENDING_PARAMS]; // parameters 23 to 27
        uint32_t type;
        CharCliPendingAction attack;
    };
    // With type 22 the order is 26, then 27, then 25, and each gives its own action (7, 8, 6) with
    // the parameter as second value. When those three are 0, the plain action 5 carries parameter
    // 24 second and 23 third. Type 28 takes action 5 even with all five set and adds 0x10 to the
    // third value: 3 | 0x10 is 0x13.
    const AttackCase cases[] = {
        {"none", {0, 0, 0, 0, 0}, 22, {5, {9, 0, 0}}},
        {"23 and 24", {3, 4, 0, 0, 0}, 22, {5, {9, 4, 3}}},
        {"25", {3, 4, 5, 0, 0}, 22, {6, {9, 5, 0}}},
        {"27 beats 25", {0, 0, 5, 0, 7}, 22, {8, {9, 7, 0}}},
        {"26 beats 25", {0, 0, 5, 6, 0}, 22, {7, {9, 6, 0}}},
        {"26 beats 27", {0, 0, 0, 6, 7}, 22, {7, {9, 6, 0}}},
        {"28 takes 23 and 24 only", {3, 4, 5, 6, 7}, 28, {5, {9, 4, 3 | 0x10}}},
    };
    for (const AttackCase& c : cases) {
        SCOPED_TRACE(c.what);
        for (unsigned i = 0; i < CHAR_PENDING_PARAMS; ++i) m_context->pendingParams[i] = c.pending[i];
        // The 9 passed here comes back as the first value of each action.
        const CharCliPendingAction attack = CharCliTakePendingAction(m_context, c.type, 9);
        EXPECT_EQ(attack.action, c.attack.action);
        for (unsigned i = 0; i < 3; ++i) EXPECT_EQ(attack.values[i], c.attack.values[i]);
        // Taking the action clears all five parameters, also those that lost to another, so that
        // no leftover can steer the next attack.
        for (uint32_t param : m_context->pendingParams) EXPECT_EQ(param, 0u);
    }

    // Through the events: 23 to 27 collect, 22 and 28 leave all five at 0.
    for (uint32_t type : {22u, 28u}) {
        // Each event's value is its own type, so slot 3, which is 26 - 23, must hold 26. No
        // character was added in this test: the parameters belong to the context and not to an
        // agent.
        for (uint32_t pending = 23; pending <= 27; ++pending) CharCliAgentEvent(pending, 10, 0, pending);
        EXPECT_EQ(m_context->pendingParams[3], 26u);
        CharCliAgentEvent(type, 10, 0, 1);
        for (uint32_t param : m_context->pendingParams) EXPECT_EQ(param, 0u);
    }
}

TEST_F(ChCliAgentTest, SyntheticModeKeepsPoolsObjectAndContextWordsButNoViewStep) {
    DefineClass(2, 0, 7);
    AddChar(10, ChAgentMonster(2));
    AddChar(11, ChAgentMonster(2));
    // Set only after the characters exist, so both have views, and the checks below show that the
    // events, not missing views, leave those views unchanged.
    m_context->clientFlags = CHAR_CLIENT_FLAG_SYNTH;
    // Taken before the events, for comparing the view's energy afterwards. The record's pool and
    // the view's stat are separate copies, and the mode lets the first change without the second.
    const AvStatRecord energy = Stat(10, AV_CHAR_STAT_ENERGY);

    CharCliAgentEvent(41, 10, 0, 200);         // pools: range of A and B
    CharCliAgentEvent(13, 10, 0, 0x5);         // object: the class word
    CharCliAgentEvent(8, 10, 0, 1);            // object: held
    CharCliAgentEvent(10, 10, 0, 77);          // context: the event value
    CharCliAgentEvent(64, 11, 0, 0);           // context: the last event agent
    CharCliAgentEvent(36, 10, 0, 50);          // view: the level
    CharCliAgentEvent(0, 10, 0, 9);            // view: the record word and a rebuild
    CharCliAgentEvent(48, 10, 0, 9);           // view: a UI message
    CharCliAgentEventFloat(33, 10, 0, 0.25f);  // pools: A's fraction; view: the energy value
    CharCliAgentEventFloat(16, 10, 11, -0.5f); // view: damage

    const CharCliAgentPools& pools = m_context->agentPools[10];
    EXPECT_EQ(pools.pools[CHAR_POOL_A].maximum, 200.0f);
    // Event 41 set the maximum to 200 and event 33 the fraction to 0.25, so the stored value is
    // 200 * 0.25 = 50.
    EXPECT_EQ(pools.pools[CHAR_POOL_A].value, 50.0f);
    EXPECT_EQ(Object(10)->m_classWord, 0x5u);
    EXPECT_TRUE(Object(10)->m_flags & CHAR_OBJ_HELD);
    EXPECT_EQ(m_context->eventValue, 77u); // a damage step would have used it up
    // The last event went to agent 11, which is remembered although the events after it were for
    // agent 10.
    EXPECT_EQ(m_context->lastEventAgent, 11u);
    EXPECT_EQ(CharCliAgentGetLevel(10), 7u);
    EXPECT_EQ(AvGetLevel(10), 7u);
    EXPECT_EQ(CharCliAgentGetCharRecord(10), 0u);
    EXPECT_TRUE(Messages(CHAR_UI_AGENT_EVENT).empty());
    const AvStatRecord after = Stat(10, AV_CHAR_STAT_ENERGY);
    EXPECT_EQ(after.fraction, energy.fraction);
    EXPECT_EQ(after.maximum, energy.maximum);

    // Without the mode the same events reach the view.
    m_context->clientFlags = 0;
    // These are the same values as before, so any difference in the view comes from the mode being
    // off.
    CharCliAgentEvent(36, 10, 0, 50);
    CharCliAgentEvent(0, 10, 0, 9);
    CharCliAgentEvent(48, 10, 0, 9);
    CharCliAgentEvent(41, 10, 0, 200);
    CharCliAgentEventFloat(33, 10, 0, 0.25f);
    // The energy changes are waiting as effects, and the stat reads further down need them
    // applied.
    ShowQueued(10);
    EXPECT_EQ(CharCliAgentGetLevel(10), 50u);
    EXPECT_EQ(AvGetLevel(10), 50u);
    EXPECT_EQ(CharCliAgentGetCharRecord(10), 9u);
    // Exactly one message shows that the earlier event 48 was not kept back for later but sent
    // nothing at all. Its words are the agent and the event's value.
    ASSERT_EQ(Messages(CHAR_UI_AGENT_EVENT).size(), 1u);
    EXPECT_EQ(Messages(CHAR_UI_AGENT_EVENT)[0].words, (std::vector<uint32_t>{10, 9}));
    EXPECT_EQ(Stat(10, AV_CHAR_STAT_ENERGY).maximum, 200u);
    EXPECT_FLOAT_EQ(Stat(10, AV_CHAR_STAT_ENERGY).fraction, 0.25f);
}

TEST_F(ChCliAgentTest, OverheadMarkerEventsReachTheView) {
    DefineClass(2, 0, 7);
    AddChar(10, ChAgentMonster(2));
    m_context->clientFlags = CHAR_CLIENT_FLAG_SYNTH; // the mode keeps the view's steps back
    CharCliAgentEvent(11, 10, 0, 0);
    EXPECT_EQ(AvHasOverheadMarker(10), 0u);
    m_context->clientFlags = 0;
    // The value is the marker's number, and event 12 takes the same number off again. The first
    // attempt above left no marker, so the answer 1 belongs to this event.
    CharCliAgentEvent(11, 10, 0, 0); // marker 0
    EXPECT_EQ(AvHasOverheadMarker(10), 1u);
    CharCliAgentEvent(12, 10, 0, 0);
    EXPECT_EQ(AvHasOverheadMarker(10), 0u);
}

TEST_F(ChCliAgentTest, EventStepsOnTheRecordsAndTheView) {
    DefineClass(2, 0, 7);
    AddChar(10, ChAgentMonster(2));
    // 14 and 15: the value arrays at the source's index.
    CharCliAgentEvent(14, 10, 4, 40);
    // Index 4 is the highest the arrays take; 5 is refused in the test of dropped data. Writing B
    // at 0 must leave A at 0 alone, which the third check below confirms.
    CharCliAgentEvent(15, 10, 0, 50);
    EXPECT_EQ(CharCliAgentGetValueA(10, 4), 40u);
    EXPECT_EQ(CharCliAgentGetValueB(10, 0), 50u);
    EXPECT_EQ(CharCliAgentGetValueA(10, 0), 0u);
    // 42: the health's maximum; 32: full health without rate.
    CharCliAgentEvent(42, 10, 0, 480);
    // A rate is set first so that event 32 has something to clear; otherwise the rate of 0 below
    // would prove nothing.
    CharCliAgentEventFloat(44, 10, 0, -0.1f);
    CharCliAgentEvent(32, 10, 0, 0);
    ShowQueued(10);
    AvStatRecord health = Stat(10, AV_CHAR_STAT_HEALTH);
    EXPECT_EQ(health.maximum, 480u);
    EXPECT_EQ(health.rate, 0.0f);
    EXPECT_EQ(health.fraction, 1.0f);
    // 10 gives the next damage (16) or health change (55) its kind, once.
    CharCliAgentEvent(10, 10, 0, 3);
    // The health was full, so a loss of a quarter leaves 0.75. The kind stored by event 10 is used
    // up at once, before the view shows the effect.
    CharCliAgentEventFloat(16, 10, 0, -0.25f);
    EXPECT_EQ(m_context->eventValue, 0u);
    ShowQueued(10);
    EXPECT_FLOAT_EQ(Stat(10, AV_CHAR_STAT_HEALTH).fraction, 0.75f);
    CharCliAgentEventFloat(18, 10, 0, -0.25f); // flag 2: the health stays
    ShowQueued(10);
    EXPECT_FLOAT_EQ(Stat(10, AV_CHAR_STAT_HEALTH).fraction, 0.75f);
    CharCliAgentEvent(10, 10, 0, 3);
    // The quarter lost above comes back, 0.75 + 0.25 = 1, and this event uses up the stored kind
    // just as damage does.
    CharCliAgentEventFloat(55, 10, 0, 0.25f);
    EXPECT_EQ(m_context->eventValue, 0u);
    ShowQueued(10);
    EXPECT_FLOAT_EQ(Stat(10, AV_CHAR_STAT_HEALTH).fraction, 1.0f);
    // Types past 66 reach the pools and the object only.
    const ChCliTestDigest before(m_context);
    // The digest of the module's state is compared instead of single fields, so a change anywhere
    // it covers would show. For types 67 and 70 there is none.
    CharCliAgentEvent(67, 10, 0, 5);
    CharCliAgentEvent(70, 10, 0, 5);
    EXPECT_TRUE(ChCliTestDigest(m_context) == before);
}

TEST_F(ChCliAgentTest, EventsWithASourceTurnTheCharacterTowardIt) {
    DefineClass(2);
    DefineClass(3, 0x1000); // does not turn
    // The last two arguments are the position. Agent 11 stands straight up the y axis from agent
    // 10, and 12 stands on the x axis, so turning toward the source would show clearly in either
    // direction.
    AddChar(10, ChAgentMonster(2), 0, 0, 0);
    AddChar(11, ChAgentMonster(2), 0, 0, 300);
    AddChar(12, ChAgentMonster(3), 0, 300, 0);
    CharCliAgentEvent(4, 10, 11, 0);
    // The object remembers where the source stood and when, here agent 11's y of 300. The turn
    // itself happens later, on the timer.
    EXPECT_EQ(Object(10)->m_source.y, 300.0f);
    EXPECT_NE(Object(10)->m_sourceTime, 0u);
    CharCliAgentEvent(50, 12, 10, 0);
    // A turn takes time, so the direction is read only after the async world has run for 1500 ms.
    // Agent 10 then faces (0, 1), toward agent 11.
    AdvanceAsync(1500);
    float x = 0, y = 0;
    AgentGetDirection(&x, &y, 10);
    EXPECT_NEAR(x, 0, 0.01f);
    EXPECT_NEAR(y, 1, 0.01f);
    AgentGetDirection(&x, &y, 12);
    // Facing the source would give x = -1, as agent 10 lies at the origin and agent 12 at x = 300.
    // The class flag 0x1000 keeps it at its starting direction of 1, 0.
    EXPECT_NEAR(x, 1, 0.01f); // it keeps its facing
    // No source, or a source that is not in the world: nothing.
    CharCliAgentEvent(60, 11, 0, 0);
    // Agent 44 was never added. The source id alone is not enough, since its position has to be
    // looked up.
    CharCliAgentEvent(60, 11, 44, 0);
    AdvanceAsync(1500);
    AgentGetDirection(&x, &y, 11);
    EXPECT_NEAR(x, 1, 0.01f);
}

TEST_F(ChCliAgentTest, EquipmentFillsTheObjectsSlotsAndBundlesTellTheInterface) {
    // The items the server told of: 500 and 502 are bundles (type 6), 501 a plain item.
    ItemCliOnGeneral({500, 1, 6, 0, 0, 0, 0, 0, 0}, false);
    // The first three fields are the item's id, its file and its type. A bundle is recognized by
    // type 6, so the item must be known before it is equipped.
    ItemCliOnGeneral({501, 1, 2, 0, 0, 0, 0, 0, 0}, false);
    ItemCliOnGeneral({502, 1, 6, 0, 0, 0, 0, 0, 0}, false);
    DefineClass(2);
    AddChar(10, ChAgentMonster(2));
    // Nine different numbers, so that a value landing in a wrong slot cannot go unnoticed.
    const uint32_t nine[CHAR_EQUIP_PROPS] = {501, 11, 12, 13, 14, 15, 16, 17, 18};
    CharCliAgentSetEquipment(10, 0, CHAR_EQUIP_PROPS, nine);
    for (unsigned slot = 0; slot < CHAR_EQUIP_PROPS; ++slot) EXPECT_EQ(Object(10)->m_items[slot], nine[slot]);
    // The agent view's properties name slots 0, 1, 2, 4, 6, 3, 5, 7, 8.
    const uint32_t byProperty[CHAR_EQUIP_PROPS] = {501, 11, 12, 14, 16, 13, 15, 17, 18};
    // The object keeps the server's order while the properties are permuted: property 3 names slot
    // 4 and so gives 14, and property 5 names slot 3 and gives 13.
    for (unsigned prop = 0; prop < CHAR_EQUIP_PROPS; ++prop)
        EXPECT_EQ(CharCliAgentGetEquipProp(10, prop), byProperty[prop]);
    // The same question through the agent view's entry point, which must use the same order of
    // properties: property 3 again gives 14.
    EXPECT_EQ(AvModCharAgentGetEquipProp(10, 3), 14u);
    EXPECT_TRUE(AllMessages().empty());

    const uint32_t bundle[2] = {500, 11};
    // A message depends on what slot 0 held before and what it holds now. Here a plain item gives
    // way to bundle 500, which is the first case of a bundle being taken.
    CharCliAgentSetEquipment(10, 0, 2, bundle); // taken
    EXPECT_EQ(CharCliAgentGetBundle(10), 500u);
    CharCliAgentSetEquipment(10, 0, 2, bundle); // the same again: nothing
    const uint32_t other = 502, plain = 501, unknown = 999;
    // Going from bundle 500 straight to 502 sends the taken message alone, with no dropped message
    // for 500 in between.
    CharCliAgentSetEquipment(10, 0, 1, &other); // another bundle: taken only
    CharCliAgentSetEquipment(10, 0, 1, &plain); // dropped
    EXPECT_EQ(CharCliAgentGetBundle(10), 0u);
    // Item 999 was never described, so it does not count as a bundle. As the plain item 501 did
    // not either, nothing is sent.
    CharCliAgentSetEquipment(10, 0, 1, &unknown); // neither was a bundle
    std::vector<uint32_t> shown;
    // Flattens the messages into one list, each id followed by its words, so a single comparison
    // checks their number, order and contents. A taken bundle names the agent and the item, a
    // dropped one the agent only.
    for (const ChCliTestMsg& msg : AllMessages()) {
        shown.push_back(msg.id);
        shown.insert(shown.end(), msg.words.begin(), msg.words.end());
    }
    EXPECT_EQ(shown, (std::vector<uint32_t>{CHAR_UI_BUNDLE_TAKEN, 10, 500, CHAR_UI_BUNDLE_TAKEN, 10, 502,
                                            CHAR_UI_BUNDLE_DROPPED, 10}));
    // One slot of message 111.
    const uint32_t hat = 88;
    // The arguments are the first slot and the number of slots, so this writes slot 8 and no
    // other.
    CharCliAgentSetEquipment(10, 8, 1, &hat);
    EXPECT_EQ(CharCliAgentGetEquipProp(10, 8), 88u);

    // The controlled character's bundle.
    EXPECT_EQ(CharCliControlledGetBundle(), 0u);
    CharCliAgentSetEquipment(10, 0, 1, &other);
    // The pointer is set by hand because no control notification was sent in this test, and it is
    // cleared again after the read.
    m_context->playerControlledChar = Object(10);
    EXPECT_EQ(CharCliControlledGetBundle(), 502u);
    m_context->playerControlledChar = nullptr;
    EXPECT_EQ(CharCliAgentGetBundle(77), 0u); // no character
}

TEST_F(ChCliAgentTest, AnnouncedAgentsTellTheirTeamsPartyRecordsInAGameMap) {
    // Team token 5 stands for two parties, 3 and 4. The agent is therefore added to each, and the
    // pairs below are the party and the agent.
    g_chCliTestModules.teams[5] = {3, 4};
    CharCliAgentAdd(20, 5, ChAgentMonster(1));
    // The second announcement names another team. The first one stays in force, as the token 5
    // read below shows, and the parties are not told again.
    CharCliAgentAdd(20, 6, ChAgentMonster(2)); // announced already: nothing
    EXPECT_EQ(g_chCliTestModules.partyAdds, (std::vector<std::pair<uint32_t, uint32_t>>{{3, 20}, {4, 20}}));
    EXPECT_EQ(CharCliAgentIsDisplayed(20), 1u);
    EXPECT_EQ(CharCliDisplayFind(&m_context->displayList, 20)->teamToken, 5u);
    g_chCliTestModules.mapKind = MISSION_MAP_OUTPOST;
    // Outside a game map the agent is listed as displayed like any other, but its team's parties
    // are not told, so the count of adds stays at 2.
    CharCliAgentAdd(21, 5, ChAgentMonster(1));
    EXPECT_EQ(g_chCliTestModules.partyAdds.size(), 2u);
    EXPECT_EQ(CharCliAgentIsDisplayed(21), 1u);

    // Forgetting the agent: the party records first (in a game map), the view's record, the agent record,
    // and the listed agents.
    g_chCliTestModules.mapKind = MISSION_MAP_GAME;
    // Agent 20 was announced but has no character object. Its level and name are kept by agent id
    // all the same, which gives the removal below something to clean up.
    CharCliAgentEvent(36, 20, 0, 12);
    CharCliAgentSetName(20, TextFormat(500));
    CharCliListedAgentAdd(20);
    // Drops the messages of the set-up steps, so that the count below holds only what the removal
    // sent.
    ClearMessages();
    CharCliAgentRemove(20);
    EXPECT_EQ(g_chCliTestModules.partyRemoves,
              (std::vector<std::pair<uint32_t, uint32_t>>{{3, 20}, {4, 20}}));
    EXPECT_EQ(CharCliAgentIsDisplayed(20), 0u);
    // The view's record is gone as well: the level 12 set above no longer answers, and the unknown
    // level stands in.
    EXPECT_EQ(AvGetLevel(20), AV_LEVEL_UNKNOWN);
    EXPECT_EQ(m_context->agentRecords[20].nameOverride, nullptr);
    EXPECT_EQ(m_context->agentRecords[20].levelOverride, 0u);
    ASSERT_EQ(Messages(CHAR_UI_LISTED_AGENT_REMOVE).size(), 1u);
    // An agent that was not listed is removed silently.
    ClearMessages();
    CharCliAgentRemove(21);
    EXPECT_TRUE(AllMessages().empty());
    // Whether the parties are told depends on the map at the time of removal. Agent 21 was
    // announced in an outpost and never added to them, yet it is reported to both in the game map:
    // two pairs for agent 20 and two for 21.
    EXPECT_EQ(g_chCliTestModules.partyRemoves.size(), 4u);
}

TEST_F(ChCliAgentTest, ListedAgentsAreASortedSet) {
    // Agent 10 comes twice. The message goes out for each call, four in all, while the set keeps
    // one entry for it.
    for (uint32_t agent : {30u, 10u, 20u, 10u}) CharCliListedAgentAdd(agent);
    EXPECT_EQ(Messages(CHAR_UI_LISTED_AGENT_ADD).size(), 4u);
    std::vector<uint32_t> listed;
    // The caller owns the iterator and starts it at 0. The walk ends when the function returns 0,
    // so 0 cannot stand for an agent here.
    unsigned iterator = 0;
    while (uint32_t agent = CharCliEnumListedAgents(&iterator)) listed.push_back(agent);
    EXPECT_EQ(listed, (std::vector<uint32_t>{10, 20, 30}));
}

// Runs the same random inserts, removals and lookups on the sorted arrays and on standard
// containers, and compares the answers after each step. This reaches mixes of duplicates, gaps and
// missing ids that hand-written cases would hardly cover.
TEST_F(ChCliAgentTest, TheSortedTablesMatchAStandardMapOverRandomSteps) {
    TArray<CharCliDisplay> display;
    TArray<uint32_t> listed;
    std::map<uint32_t, CharCliDisplay> displayRef;
    std::set<uint32_t> listedRef;
    // The seed is fixed, so a failure comes back at the same step on each run.
    std::mt19937 random(90);
    for (unsigned step = 0; step < 4000; ++step) {
        // With 300 ids over 4000 steps each id turns up about 13 times, so repeated inserts and
        // removals of missing entries are common.
        const uint32_t agent = random() % 300;
        const uint32_t what = random() % 3;
        if (what == 0) {
            // The step number goes in as the team token, which makes each record recognizable. If
            // a duplicate insert overwrote the first record, a later lookup or removal would show
            // the newer step.
            const CharCliDisplay record = {agent, step, agent * 3};
            // Both sides must agree on whether the id was new. emplace keeps the old record for a
            // known id, so the array has to do the same.
            EXPECT_EQ(CharCliDisplayInsert(&display, record), displayRef.emplace(agent, record).second);
            EXPECT_EQ(CharCliListedInsert(&listed, agent), listedRef.insert(agent).second);
        } else if (what == 1) {
            CharCliDisplay removed = {};
            const bool had = displayRef.count(agent) != 0;
            EXPECT_EQ(CharCliDisplayRemove(&display, agent, &removed), had);
            if (had) {
                // The reference is read before it is erased below, so it still holds the record
                // that the removal must have handed out.
                EXPECT_EQ(removed.teamToken, displayRef[agent].teamToken);
            }
            displayRef.erase(agent);
            EXPECT_EQ(CharCliListedRemove(&listed, agent), listedRef.erase(agent) != 0);
        } else {
            const CharCliDisplay* found = CharCliDisplayFind(&display, agent);
            // This must stop the test on a mismatch: the lookup with [] below would add an empty
            // record to the reference if the id were missing there.
            ASSERT_EQ(found != nullptr, displayRef.count(agent) != 0);
            if (found) {
                EXPECT_EQ(found->teamToken, displayRef[agent].teamToken);
            }
        }
        ASSERT_EQ(display.Count(), displayRef.size());
        ASSERT_EQ(listed.Count(), listedRef.size());
    }
    unsigned i = 0;
    // The standard containers iterate in ascending order, so matching them index by index proves
    // that the arrays are sorted. The counts were compared in the last step, so the index stays in
    // range.
    for (const auto& [agent, record] : displayRef) EXPECT_EQ(display[i++].agent, agent);
    i = 0;
    for (uint32_t agent : listedRef) EXPECT_EQ(listed[i++], agent);
}

TEST_F(ChCliAgentTest, AnAgentsNameIsShownWhenItChanges) {
    const std::u16string first = TextFormat(500), second = TextFormat(501);
    CharCliAgentSetName(21, first.c_str()); // not announced: stored, not shown
    EXPECT_TRUE(AllMessages().empty());
    CharCliAgentAdd(20, 5, ChAgentMonster(1));
    CharCliAgentSetName(20, first.c_str());
    CharCliAgentSetName(20, first.c_str()); // the same: nothing
    // Only a different text is shown again: three calls for agent 20 give two messages, the first
    // and this one.
    CharCliAgentSetName(20, second.c_str());
    std::vector<ChCliTestMsg> shown = Messages(CHAR_UI_AGENT_NAME);
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].words, std::vector<uint32_t>{20});
    EXPECT_EQ(shown[0].text, first);
    EXPECT_EQ(shown[1].text, second);
    // The name given to the agent that was not announced is kept in its record, ready for when it
    // is needed.
    EXPECT_EQ(std::u16string(m_context->agentRecords[21].nameOverride), first);
}

TEST_F(ChCliAgentTest, CompositesAreWalkedPastTheMaskedOnes) {
    DefineClass(5);
    const uint32_t ids[4] = {100, 101, 102, 103};
    CharCliNpcClassSetComposites(5, 4, ids);
    AddChar(10, ChAgentMonster(5));
    // The class word works as a mask with one bit for each composite. 0x5 is binary 101, so
    // positions 0 and 2 drop out and 101 and 103 remain.
    CharCliAgentEvent(13, 10, 0, 0x5); // hides composites 0 and 2
    std::vector<uint32_t> walked;
    unsigned iterator = 0;
    uint32_t id = 0;
    while (CharCliCharacterEnumCompositeData(10, &iterator, &id)) walked.push_back(id);
    EXPECT_EQ(walked, (std::vector<uint32_t>{101, 103}));
    // Defining the class again empties its list; players have none.
    DefineClass(5);
    // Without the reset the finished iterator could end the walk at once, and the check would not
    // show that the list is empty.
    iterator = 0;
    EXPECT_EQ(CharCliCharacterEnumCompositeData(10, &iterator, &id), 0u);
    CharCliPlayerSetName(3, u"P");
    AddChar(11, ChAgentPlayer(3));
    iterator = 0;
    EXPECT_EQ(CharCliCharacterEnumCompositeData(11, &iterator, &id), 0u);
}

TEST_F(ChCliAgentTest, TheNpcClassOfAnAnnouncedAgent) {
    DefineClass(5, 0, 9);
    // Announcing is enough here; none of these agents gets a character object. The class id given
    // with the announcement is what the lookup uses.
    CharCliAgentAdd(20, 5, ChAgentMonster(5));
    CharCliAgentAdd(21, 5, ChAgentPlayer(5));
    CharCliAgentAdd(22, 5, ChAgentMonster(6));
    ASSERT_NE(CharCliAgentGetNpcClass(20), nullptr);
    EXPECT_EQ(CharCliAgentGetNpcClass(20)->data[CHAR_DATA_LEVEL], 9u);
    EXPECT_EQ(CharCliAgentGetNpcClass(21), nullptr); // a player
    EXPECT_EQ(CharCliAgentGetNpcClass(22), nullptr); // a class never defined
    EXPECT_EQ(CharCliAgentGetNpcClass(23), nullptr); // not announced
}

TEST_F(ChCliAgentTest, PoolsAndStatusReachTheRecordTheViewAndTheObject) {
    // Status before the agent: the object takes it when it is made.
    CharCliAgentStatusSet(12, 0x2);
    DefineClass(2);
    AddChar(12, ChAgentMonster(2));
    EXPECT_EQ(Object(12)->m_status, 0x2u);

    CharCliAgentEvent(41, 12, 0, 100); // ranges of A and B
    // The two arguments are fractions of the range. With a maximum of 100 set just above, 0.5
    // becomes a value of 50 and 0.1 a rate of 10.
    CharCliAgentPoolsSet(12, 0.5f, 0.1f);
    const CharCliAgentPools& pools = m_context->agentPools[12];
    EXPECT_FLOAT_EQ(pools.pools[CHAR_POOL_B].value, 50.0f);
    EXPECT_FLOAT_EQ(pools.pools[CHAR_POOL_B].rate, 10.0f);
    ShowQueued(12);
    // The view receives the energy as a fraction, so it reads 0.5 where the record holds 50.
    EXPECT_FLOAT_EQ(Stat(12, AV_CHAR_STAT_ENERGY).cap, 0.5f);

    CharCliAgentStatusSet(12, CHAR_STATUS_DEAD);
    EXPECT_EQ(m_context->agentPools[12].flags, CHAR_STATUS_DEAD);
    // Death empties the pools and stops their rates, so that a dead agent cannot go on
    // regenerating in the record.
    for (const CharPool& pool : m_context->agentPools[12].pools) {
        EXPECT_EQ(pool.value, 0.0f);
        EXPECT_EQ(pool.rate, 0.0f);
    }
    EXPECT_EQ(Object(12)->m_status, CHAR_STATUS_DEAD);
    ShowQueued(12);
    EXPECT_EQ(Stat(12, AV_CHAR_STAT_HEALTH).status & CHAR_STATUS_DEAD, CHAR_STATUS_DEAD);
}

// Server data the receivers of this part refuse: logged, dropped, the state as it was, nothing broadcast.
TEST_F(ChCliAgentTest, AgentDataTheStateCannotTakeIsDropped) {
    DefineClass(2);
    AddChar(10, ChAgentMonster(2));
    AddAgent(40, VQ_AGENTDEF_GADGET, 0, 0, 100, 100);
    // The agent is announced so that a name it wrongly accepted would also be broadcast and caught
    // by the message check.
    CharCliAgentAdd(10, CH_AGENT_TEAM, ChAgentMonster(2));
    // The first id that is not valid; AGENT_ID_LIMIT - 1 is the last one that may be used.
    const uint32_t limit = AGENT_ID_LIMIT;
    const float nan = std::nanf("");
    const uint32_t items[CHAR_EQUIP_PROPS] = {};
    const uint32_t data[CHAR_DATA_WORDS] = {};
    // A label for the trace and the call that delivers the bad data. Each call goes through the
    // same entry points as good data.
    struct Row {
        const char* what;
        std::function<void()> receive;
    };
    // The rows cover ids out of range, class ids of no known kind, agents of the wrong kind or not
    // in the world, slots out of range, floats that are not finite and names that are not coded
    // strings. A range of slots is checked by its end: starting at 5 with 5 items would need slot
    // 9, and 8 is the last.
    const Row rows[] = {
        {"62 past the engine's ids", [=] { CharCliAgentRemove(limit); }},
        {"113", [=] { CharCliListedAgentAdd(limit); }},
        {"154", [=] { CharCliAgentSetModelAdjust(limit + 1, 0x64000000); }},
        {"155", [&] { CharCliAgentSetName(0xFFFFFFFF, TextFormat(500)); }},
        {"170", [=] { CharCliAgentAdd(limit, 1, ChAgentMonster(2)); }},
        {"157", [=] { CharCliAgentPoolsSet(limit, 0.5f, 0); }},
        {"240", [=] { CharCliAgentStatusSet(limit, 0x10); }},
        {"159", [=] { CharCliAgentEvent(36, limit, 0, 5); }},
        {"162", [=] { CharCliAgentEventFloat(33, limit, 0, 0.5f); }},
        {"110", [&] { CharCliAgentSetEquipment(limit, 0, CHAR_EQUIP_PROPS, items); }},
        {"86 class index", [&] { CharCliNpcClassSet(CHAR_ID_LIMIT, data, nullptr); }},
        {"87 class index", [&] { CharCliNpcClassSetComposites(CHAR_ID_LIMIT + 9, 1, items); }},
        {"170 class index", [] { CharCliAgentAdd(11, 1, ChAgentMonster(CHAR_ID_LIMIT)); }},
        {"170 class of no base", [] { CharCliAgentAdd(11, 1, 0x40000001); }},
        {"174 class index", [] { CharCliAgentSetOverride(10, CHAR_ID_LIMIT); }},
        {"14 with value id 5", [] { CharCliAgentEvent(14, 10, 5, 1); }},
        {"15 with value id 5", [] { CharCliAgentEvent(15, 10, 0xFFFFFFFF, 1); }},
        {"159 for a gadget", [] { CharCliAgentEvent(36, 40, 0, 5); }},
        {"162 for a gadget", [] { CharCliAgentEventFloat(33, 40, 0, 0.5f); }},
        {"240 for a gadget", [] { CharCliAgentStatusSet(40, 0x10); }},
        {"157 for a gadget", [] { CharCliAgentPoolsSet(40, 0.5f, 0); }},
        {"174 for a gadget", [] { CharCliAgentSetOverride(40, 2); }},
        {"174 for an agent not in the world", [] { CharCliAgentSetOverride(12, 2); }},
        {"111 for a gadget", [&] { CharCliAgentSetEquipment(40, 0, 1, items); }},
        {"111 slot 9", [&] { CharCliAgentSetEquipment(10, 9, 1, items); }},
        {"slots past 8", [&] { CharCliAgentSetEquipment(10, 5, 5, items); }},
        {"162 NaN", [=] { CharCliAgentEventFloat(33, 10, 0, nan); }},
        {"163 infinity", [] { CharCliAgentEventFloat(16, 10, 0, HUGE_VALF); }},
        {"157 NaN", [=] { CharCliAgentPoolsSet(10, nan, 0); }},
        {"86 name no coded string", [&] { CharCliNpcClassSet(2, data, u"Plain"); }},
        {"155 name no coded string", [] { CharCliAgentSetName(10, u"Plain"); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        ClearMessages();
        g_chCliTestErrors.clear();
        // The digest is taken anew for each row. As every row must leave the state untouched, all
        // of them can share one context.
        const ChCliTestDigest before(m_context);
        row.receive();
        EXPECT_TRUE(ChCliTestDigest(m_context) == before);
        EXPECT_TRUE(AllMessages().empty());
        // Exactly one error: the data is reported, and reported only once on its way through the
        // module.
        EXPECT_EQ(g_chCliTestErrors.size(), 1u);
    }
}

// Character objects the module cannot take stay inert: no view, no control, no record changes.
TEST_F(ChCliAgentTest, ObjectsOfClassesOrTeamsTheModuleCannotTakeStayInert) {
    DefineClass(2);
    // Makes player 3 the one to be controlled, which the last row needs: its class is fine, and
    // only the team 9 is wrong.
    m_context->controlledPlayerId = 3;
    CharCliPlayerSetName(3, u"Me");
    // An agent to add with its class and team. Each row has its own agent id, so an object left
    // from one row could not be mistaken for the next.
    struct Row {
        const char* what;
        uint32_t agent;
        uint32_t classId;
        uint32_t team;
    };
    const Row rows[] = {
        {"a class of neither base", 41, 0x40000001, CH_AGENT_TEAM},
        {"a definition never sent", 42, ChAgentMonster(77), CH_AGENT_TEAM},
        {"the controlled player on a foreign team", 43, ChAgentPlayer(3), 9},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        g_chCliTestErrors.clear();
        const ChCliTestDigest before(m_context, false);
        AddChar(row.agent, row.classId, row.team);
        // The object itself exists. What is refused is its part in the module: it gets the inert
        // flag, no view and no control.
        ASSERT_NE(Object(row.agent), nullptr);
        EXPECT_TRUE(Object(row.agent)->m_flags & CHAR_OBJ_INERT);
        EXPECT_EQ(AvGetType(row.agent), 0u);
        EXPECT_EQ(m_context->playerControlledChar, nullptr);
        EXPECT_TRUE(ChCliTestDigest(m_context, false) == before);
        EXPECT_EQ(g_chCliTestErrors.size(), 1u);
        // Removed before the next row, so that each object is judged alone.
        RemoveAgent(row.agent);
    }
    // Control of a non-player is refused.
    AddChar(44, ChAgentMonster(2), CH_AGENT_TEAM);
    g_chCliTestErrors.clear();
    const ChCliTestDigest before(m_context);
    // Posting only queues the notification; the delivery on the next line runs the handler. Agent
    // 44 is otherwise a valid character, so being a creature is the reason for the refusal.
    AgNotifyPost(AgContextGet(), NOTIFY_CONTROL, AgWorldAgent(AgContextGet(), WORLD_SYNC, 44), nullptr, 1);
    AgNotifyDeliver(AgContextGet());
    EXPECT_EQ(m_context->playerControlledChar, nullptr);
    EXPECT_FALSE(Object(44)->m_flags & CHAR_OBJ_CONTROLLED);
    EXPECT_TRUE(ChCliTestDigest(m_context) == before);
    EXPECT_EQ(g_chCliTestErrors.size(), 1u);
}

// The value codes that become the view's actions and effects: each queues its code with the payload the view
// reads (floats as their bits), on the agent's own view.
TEST_F(ChCliAgentTest, ValueCodesQueueTheViewsActionsAndEffects) {
    DefineClass(2);
    AddChar(10, ChAgentMonster(2));
    AddChar(11, ChAgentMonster(2), 0, 0, 300);
    // The pointer is used to the end of the test, which works because agent 10 is not removed or
    // made again.
    IAgentView::CChar* view = AvManagerFindChar(10);
    ASSERT_NE(view, nullptr);
    const auto bits = [](float x) { return AvFloatBits(x); };
    // One event with what it must queue. An empty payload means that only the code is checked, and
    // a payload shorter than the real one leaves the remaining words unchecked.
    struct Row {
        const char* what;
        std::function<void()> event;
        bool action; // else an effect
        uint32_t code;
        std::vector<uint32_t> payload; // the first words
    };
    const Row rows[] = {
        {"1 attack begins", [] { CharCliAgentEvent(1, 10, 0, 0); }, true, AV_ACTION_ATTACK_BEGIN, {}},
        {"2 attack follows up", [] { CharCliAgentEvent(2, 10, 0, 0); }, true, AV_ACTION_ATTACK_FOLLOW_UP, {}},
        {"3 attack ends", [] { CharCliAgentEvent(3, 10, 0, 0); }, true, AV_ACTION_ATTACK_END, {}},
        {"4 attack on the source", [] { CharCliAgentEvent(4, 10, 11, 9); }, true, AV_ACTION_ATTACK, {11, 0, 0, 0}},
        {"19 marks the next attack", [] {
             // Event 19 queues nothing itself; it leaves a mark that the next attack carries as
             // its fourth word. The row before it, without the mark, has 0 there.
             CharCliAgentEvent(19, 10, 0, 0);
             CharCliAgentEvent(4, 10, 11, 0);
         },
         true, AV_ACTION_ATTACK, {11, 0, 0, 1}},
        {"13 composite", [] { CharCliAgentEvent(13, 10, 0, 0); }, true, AV_ACTION_COMPOSITE, {}},
        {"39 pick up", [] { CharCliAgentEvent(39, 10, 0, 7); }, true, AV_ACTION_PICK_UP, {7}},
        {"46 skill begins", [] { CharCliAgentEvent(46, 10, 0, 0); }, true, AV_ACTION_SKILL_BEGIN, {}},
        {"47 skill follows up", [] { CharCliAgentEvent(47, 10, 0, 0); }, true, AV_ACTION_SKILL_FOLLOW_UP, {}},
        {"49 skill finished", [] { CharCliAgentEvent(49, 10, 0, 0); }, true, AV_ACTION_SKILL_FINISHED, {}},
        {"50 skill use", [] { CharCliAgentEvent(50, 10, 11, 300); }, true, AV_ACTION_SKILL_USE, {11, 0, 300, 0}},
        {"58 skill released", [] { CharCliAgentEvent(58, 10, 0, 0); }, true, AV_ACTION_SKILL_RELEASE, {}},
        {"59 skill interrupted", [] { CharCliAgentEvent(59, 10, 0, 0); }, true, AV_ACTION_SKILL_INTERRUPTED, {}},
        {"60 skill activation", [] { CharCliAgentEvent(60, 10, 11, 300); }, true, AV_ACTION_SKILL_ACTIVATION,
         {11, 300}},
        {"61 cast time", [] { CharCliAgentEventFloat(61, 10, 0, 1.5f); }, true, AV_ACTION_CAST_TIME, {bits(1.5f)}},
        {"6 aura on", [] { CharCliAgentEvent(6, 10, 0, 3); }, false, 0, {3, 1}},
        {"7 aura off", [] { CharCliAgentEvent(7, 10, 0, 3); }, false, 0, {3, 0}},
        {"9 flash", [] { CharCliAgentEvent(9, 10, 0, 0); }, false, 1, {}},
        {"20 ghost toward the source", [] { CharCliAgentEvent(20, 10, 11, 5); }, false, 9, {11, 5}},
        {"21 ghost at the agent", [] { CharCliAgentEvent(21, 10, 11, 5); }, false, 9, {10, 5}},
        {"35 knock-down", [] { CharCliAgentEvent(35, 10, 0, 0); }, false, AV_EFFECT_KNOCK_DOWN, {bits(0.4f)}},
        {"63 knock-down", [] { CharCliAgentEventFloat(63, 10, 0, 2); }, false, AV_EFFECT_KNOCK_DOWN, {bits(2)}},
        {"37 level up", [] { CharCliAgentEvent(37, 10, 0, 20); }, false, AV_EFFECT_LEVEL_UP, {20}},
        {"38 avoided", [] { CharCliAgentEvent(38, 10, 11, 2); }, false, 7, {11, 2}},
        {"54 number", [] { CharCliAgentEvent(54, 10, 0, 99); }, false, 13, {0, 99}},
        {"41 energy maximum", [] { CharCliAgentEvent(41, 10, 0, 200); }, false, AV_EFFECT_STAT_MAX,
         {AV_CHAR_STAT_ENERGY, 200}},
        {"44 health rate", [] { CharCliAgentEventFloat(44, 10, 0, -0.5f); }, false, AV_EFFECT_STAT_RATE,
         {AV_CHAR_STAT_HEALTH, bits(-0.5f)}},
        {"16 damage", [] { CharCliAgentEventFloat(16, 10, 11, -0.25f); }, false, AV_EFFECT_DAMAGE,
         {11, bits(-0.25f), bits(-0.25f), 0, 0}},
        {"56 health change kept", [] { CharCliAgentEventFloat(56, 10, 11, 0.5f); }, false,
         AV_EFFECT_STAT_CHANGE, {11, AV_CHAR_STAT_HEALTH, bits(0.5f)}},
        {"62 energy change", [] { CharCliAgentEventFloat(62, 10, 0, -0.5f); }, false, AV_EFFECT_ENERGY,
         {AV_CHAR_STAT_ENERGY, bits(-0.5f)}},
        {"240 status", [] { CharCliAgentStatusSet(10, 0x2); }, false, AV_EFFECT_STATUS_SET, {0x2}},
        {"241 status change", [] { CharCliAgentStatusChange(10, 0x6); }, false, AV_EFFECT_STATUS_CHANGE, {0x6}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        g_chCliTestErrors.clear();
        row.event();
        EXPECT_TRUE(g_chCliTestErrors.empty());
        const uint32_t* payload = nullptr;
        if (row.action) {
            // Exactly one entry, so an event that queued its action twice or added a second one
            // fails here.
            ASSERT_EQ(ChAgentCount(view->m_actionQueue), 1u);
            IAgentView::ActionChar* action = view->m_actionQueue.Head();
            EXPECT_EQ((uint32_t)action->code, row.code);
            payload = AvActionGetData(action)->payload;
        } else {
            ASSERT_EQ(ChAgentCount(view->m_effectQueue), 1u);
            AvEffectHead* head = AvEffectGetHead(view->m_effectQueue.Head());
            EXPECT_EQ(head->code, row.code);
            payload = head->payload;
        }
        for (unsigned i = 0; i < row.payload.size(); ++i) EXPECT_EQ(payload[i], row.payload[i]) << "word " << i;
        // Agent 11 is the source in several rows. The event must queue its action on the agent it
        // names and leave the source's view alone.
        EXPECT_TRUE(AvManagerFindChar(11)->m_actionQueue.Empty());
        // Flush lets the actions go and the helper applies the remaining effects. Both queues must
        // be empty again, since the next row expects exactly one entry.
        view->Flush();
        ShowQueued(10);
        ASSERT_TRUE(view->m_actionQueue.Empty());
        ASSERT_TRUE(view->m_effectQueue.Empty());
    }

    // The damage a blow deals waits for it: queued after the attacker's blow begins, it is bound to that.
    CharCliAgentEvent(4, 11, 10, 0);
    // Agent 11 attacks agent 10 and its blow begins. This has to come before the damage, because
    // the damage looks for a blow that is already queued on the attacker's view.
    CharCliAgentEvent(1, 11, 0, 0);
    CharCliAgentEventFloat(16, 10, 11, -0.25f);
    ASSERT_EQ(ChAgentCount(view->m_effectQueue), 1u);
    IAgentView::ActionChar* blow = AvEffectGetHead(view->m_effectQueue.Head())->action;
    ASSERT_NE(blow, nullptr);
    EXPECT_EQ(blow->code, AV_ACTION_ATTACK_BEGIN);
    EXPECT_EQ(AvActionGetData(blow)->agentId, 11u);
    // ... and the record knows it at once, while the view shows it once the blow lets it go.
    const float shown = Stat(10, AV_CHAR_STAT_HEALTH).fraction;
    // The record's health already includes the damage, while the fraction read above is still the
    // one the view shows.
    const float record = view->m_data->stats[AV_CHAR_STAT_HEALTH].value;
    // The helper skips effects bound to an action, so the shown health and the queue stay as they
    // were.
    ShowQueued(10);
    EXPECT_EQ(Stat(10, AV_CHAR_STAT_HEALTH).fraction, shown);
    EXPECT_EQ(ChAgentCount(view->m_effectQueue), 1u);
    // Flushing the attacker's view ends the blow, and that applies the effect waiting on the other
    // agent's view. The shown health then equals the record's.
    AvManagerFindChar(11)->Flush();
    EXPECT_TRUE(view->m_effectQueue.Empty());
    EXPECT_FLOAT_EQ(Stat(10, AV_CHAR_STAT_HEALTH).fraction, record);

    // Times that are no times are refused with an Error line; an agent without a view queues nothing.
    g_chCliTestErrors.clear();
    // A negative cast time and, below, a negative knock-down time each log one error and queue
    // nothing.
    CharCliAgentEventFloat(61, 10, 0, -1);
    CharCliAgentEventFloat(63, 10, 0, -1);
    EXPECT_EQ(g_chCliTestErrors.size(), 2u);
    EXPECT_TRUE(view->m_actionQueue.Empty());
    EXPECT_TRUE(view->m_effectQueue.Empty());
    m_context->clientFlags = CHAR_CLIENT_FLAG_SYNTH;
    CharCliAgentEvent(1, 10, 0, 0);
    CharCliAgentEvent(6, 10, 0, 3);
    EXPECT_TRUE(view->m_actionQueue.Empty());
    EXPECT_TRUE(view->m_effectQueue.Empty());
}

namespace {

// What one equipment message queued on a view: the actions {code, first two words} and the effects {code,
// two words}, in order.
struct ChAgentQueued {
    std::vector<std::vector<uint32_t>> actions, effects;
    bool operator==(const ChAgentQueued&) const = default;
};

// Copies the first two payload words of each entry before the queues are emptied, because the
// payloads belong to the queued entries. It then flushes and applies everything, so the next
// message starts from empty queues and the view holds the items just equipped.
ChAgentQueued ChAgentTakeQueued(IAgentView::CChar* view) {
    ChAgentQueued queued;
    for (IAgentView::ActionChar* a = view->m_actionQueue.Head(); a; a = view->m_actionQueue.Next(a)) {
        const uint32_t* p = AvActionGetData(a)->payload;
        queued.actions.push_back({(uint32_t)a->code, p[0], p[1]});
    }
    for (IAgentView::EffectChar* e = view->m_effectQueue.Head(); e; e = view->m_effectQueue.Next(e)) {
        const AvEffectHead* head = AvEffectGetHead(e);
        queued.effects.push_back({head->code, head->payload[0], head->payload[1]});
    }
    view->Flush();
    view->ApplyUnboundEffects();
    return queued;
}

} // namespace

TEST_F(ChCliAgentTest, EquipmentSetsTheViewsSlotsAndSwitchesTheCostumeAuras) {
    // Body set 1 (aura 12) and 2 (aura 5), hat set 59 (aura 43); body set 3 names aura 44, none.
    const ChAgentCostumes costumes({{1, 12, 500}, {2, 5, 501}, {3, ITEM_AURA_NONE, 502}}, {{59, 43, 901}});
    // 600 a plain item; 601, 603 and 605 body costumes, 602 a hat; 604 carries the hat's file, which no body
    // set holds.
    const std::pair<uint32_t, uint32_t> items[] = {{600, 77},  {601, 500}, {602, 901},
                                                   {603, 501}, {604, 901}, {605, 502}};
    // The file, the second field, is what ties an item to a costume set: item 601 has file 500 and
    // so belongs to body set 1. The item id plays no part in the choice.
    for (const auto& [item, file] : items) ItemCliOnGeneral({item, file, 2, 0, 0, 0, 0, 0, 0}, false);
    for (uint32_t armour = 12; armour <= 16; ++armour)
        ItemCliOnGeneral({armour, 70, 2, 0, 0, 0, 0, 0, 0}, false);
    DefineClass(2);
    AddChar(10, ChAgentMonster(2));
    IAgentView::CChar* view = AvManagerFindChar(10);
    ASSERT_NE(view, nullptr);
    const uint32_t on = 1, off = 0, equip = AV_ACTION_EQUIP, unequip = AV_ACTION_UNEQUIP;
    // What the full message must queue, in the order of the server's slots. An empty slot becomes
    // an unequip, and the server's slot 3 with item 13 appears as the view's slot 5.
    const std::vector<std::vector<uint32_t>> allNine = {{equip, 0, 600}, {unequip, 1, 0}, {equip, 2, 12},
                                                        {equip, 5, 13},  {equip, 3, 14},  {equip, 6, 15},
                                                        {equip, 4, 16},  {equip, 7, 601}, {equip, 8, 602}};

    // One equipment message, given as its first slot and its items, with the actions and effects
    // it must queue.
    struct Step {
        const char* what;
        unsigned first;
        std::vector<uint32_t> items;
        ChAgentQueued queued;
    };
    // The steps build on each other, since an aura switches only when the costume's aura differs
    // from the one now on. Item 603 belongs to set 2, so aura 12 goes off before 5 comes on. Item
    // 604 has a file no body set holds, so 5 goes off and nothing replaces it. After that 605,
    // whose set has no aura, finds nothing to switch.
    const Step steps[] = {
        {"110: the server's slots 3 to 6 are the view's 5, 3, 6, 4",
         0,
         {600, 0, 12, 13, 14, 15, 16, 601, 602},
         {allNine, {{0, 12, on}, {0, 43, on}}}},
        {"110 again: the unchanged costumes keep their auras",
         0,
         {600, 0, 12, 13, 14, 15, 16, 601, 602},
         {allNine, {}}},
        {"111: another body costume switches the aura",
         7,
         {603},
         {{{equip, 7, 603}}, {{0, 12, off}, {0, 5, on}}}},
        {"111: the hat taken off", 8, {0}, {{{unequip, 8, 0}}, {{0, 43, off}}}},
        {"111: a body item of no body set", 7, {604}, {{{equip, 7, 604}}, {{0, 5, off}}}},
        {"111: a set without aura", 7, {605}, {{{equip, 7, 605}}, {}}},
        {"109: the hands", 0, {0, 600}, {{{unequip, 0, 0}, {equip, 1, 600}}, {}}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        g_chCliTestErrors.clear();
        CharCliAgentSetEquipment(10, step.first, (unsigned)step.items.size(), step.items.data());
        // Unequip's slot is its first word.
        ChAgentQueued queued = ChAgentTakeQueued(view);
        // The second payload word of an unequip is not part of what is tested, so it is set to the
        // 0 that the expected lists hold.
        for (std::vector<uint32_t>& action : queued.actions)
            if (action[0] == unequip) action[2] = 0;
        EXPECT_EQ(queued.actions, step.queued.actions);
        EXPECT_EQ(queued.effects, step.queued.effects);
        EXPECT_TRUE(g_chCliTestErrors.empty());
    }
    // The view holds what the actions equipped: the item moved to the off hand.
    EXPECT_EQ(view->m_mainItem, 0u);
    EXPECT_EQ(view->m_offItem, 600u);

    // Without a view the object still takes the items.
    AddChar(11, ChAgentMonster(2));
    // Takes away the view alone; the character object stays in the world and must still accept its
    // equipment.
    AvCharRemove(11);
    const uint32_t hat = 602;
    CharCliAgentSetEquipment(11, 8, 1, &hat);
    EXPECT_EQ(Object(11)->m_items[8], 602u);
}

TEST_F(ChCliAgentTest, AClassOverrideTransformsTheViewAndItsRemovalGivesItBack) {
    DefineClass(2);
    DefineClass(3);
    AddChar(10, ChAgentMonster(2));
    IAgentView::CChar* view = AvManagerFindChar(10);
    ASSERT_NE(view, nullptr);
    ItemCliOnGeneral({600, 77, 2, 0, 0, 0, 0, 0, 0}, false);
    const uint32_t sword = 600;
    CharCliAgentSetEquipment(10, 0, 1, &sword);
    // The equip action has to run before the transformation, so that the view really holds the
    // sword when its class changes.
    view->Flush();

    CharCliAgentSetOverride(10, 3);
    EXPECT_EQ(view->m_transformClassId, ChAgentMonster(3));
    EXPECT_EQ(view->m_mainItem, 600u); // the creature holds the same items
    // Going from one creature to another needs no return to the own class in between. Index 2 is
    // also the agent's own class, but set as an override it still counts as a transformation.
    CharCliAgentSetOverride(10, 2);    // another creature
    EXPECT_EQ(view->m_transformClassId, ChAgentMonster(2));
    CharCliAgentSetOverride(10, 0);
    EXPECT_EQ(view->m_transformClassId, 0u);
    EXPECT_EQ(view->m_mainItem, 600u);
    // Removing an override that is not there leaves the view as it is.
    g_chCliTestErrors.clear();
    CharCliAgentSetOverride(10, 0);
    EXPECT_EQ(view->m_transformClassId, 0u);
    EXPECT_TRUE(g_chCliTestErrors.empty());
}

TEST_F(ChCliAgentTest, ALevelUpTellsTheHeroStateAndTheView) {
    DefineClass(2);
    AddChar(10, ChAgentMonster(2));
    // The hero's level is left at 0 in the data, so the 21 read below can only come from the
    // event.
    CharCliHeroData hero = {};
    hero.hero = 4;
    CharCliHeroDataAdd(hero);
    CharCliHeroActivate(4, 10, 1, 0);
    CharCliAgentEvent(37, 10, 0, 21);
    // One event updates three places: the hero's data, the agent's level override and the view,
    // where it waits as an effect.
    EXPECT_EQ(CharCliHeroGetData(4)->level, 21u);
    EXPECT_EQ(CharCliAgentGetLevel(10), 21u);
    ASSERT_EQ(ChAgentCount(AvManagerFindChar(10)->m_effectQueue), 1u);
    EXPECT_EQ(AvEffectGetHead(AvManagerFindChar(10)->m_effectQueue.Head())->code, AV_EFFECT_LEVEL_UP);
    // Synthetic mode keeps the step back.
    m_context->clientFlags = CHAR_CLIENT_FLAG_SYNTH;
    CharCliAgentEvent(37, 10, 0, 22);
    // The hero's level still reads 21 and not 22, so the mode holds back the hero's update
    // together with the view's.
    EXPECT_EQ(CharCliHeroGetData(4)->level, 21u);
}

// The party search's henchman page reads the listed agents and the template code window an agent's name before
// a game: without state none is listed, a name is the unknown one and an agent has no profession
// and no attributes.
TEST(ChCliAgentWithoutStateTest, ListedAgentsAreNoneAndNamesUnknown) {
    // This test runs without the fixture, so no context exists. The check comes first because the
    // answers below mean something only in that state.
    ASSERT_EQ(CharCliGetContext(), nullptr);
    unsigned iterator = 0;
    EXPECT_EQ(CharCliEnumListedAgents(&iterator), 0u);
    // The iterator is left at its start, so a caller may use the same one again later.
    EXPECT_EQ(iterator, 0u);
    const wchar* name = CharCliAgentGetName(7);
    // Callers may use the name without a null check, even before any state exists.
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(std::u16string(name), std::u16string(TextGet(3))); // the unknown agent's name
    EXPECT_EQ(CharCliProfessionGetPrimary(7), CHAR_PROFESSION_NONE);
    unsigned attribute = 0;
    EXPECT_EQ(CharCliAttribEnum(7, &attribute), nullptr);
}
