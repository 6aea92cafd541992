// ChCliEntryTest.cpp: the skill target test over every target type for the controlled character, friends,
// foes, the dead and party members, and the entry points that reach the context's attribute, profession
// and score states.
#include "Vq/Char/Cli/ChCliEntry.h"
#include "Vq/Char/Cli/Tests/ChCliTestContext.h"

#include "Vq/AgentView/AvCharData.h"
#include "Vq/Char/Cli/ChCliSkill.h"

#include <set>
#include <vector>

namespace {

// Builds a small world in memory and checks the character client's query functions against literal
// answers. The fixture's SetUp makes the controlled character, player 3 with agent 10, and points
// the two party hooks at file-level sets, so a test puts someone in the party by inserting an id.
// AddPlayer and AddNpc differ in how they pick the class index but both end in AddChar; ValidTypes
// then turns one agent's target tests into a set that compares in one step. The later tests write
// a state first and read it back through the entry points.
constexpr uint32_t CH_ENTRY_TEAM = 0x6F776E31;
constexpr uint32_t CH_ENTRY_FOES = 0x666F6531;
constexpr uint32_t CH_ENTRY_PLAYER = 3;
constexpr uint32_t CH_ENTRY_SELF = 10;

// The hook lambdas capture nothing, so they can only reach objects of static storage like these.
// The first holds player numbers, the second agent ids. They outlive each fixture, which is why
// SetUp empties them.
std::set<uint32_t> g_chEntryPartyPlayers, g_chEntryPartyNpcs;

class ChCliEntryTest : public ChCliTestContext {
protected:
    void SetUp() override {
        ChCliTestContext::SetUp();
        CharCliSetPlayerTeamToken(CH_ENTRY_TEAM);
        g_chCliTestModules.playerId = CH_ENTRY_PLAYER;
        AddPlayer(CH_ENTRY_PLAYER, CH_ENTRY_SELF, CH_ENTRY_TEAM);
        g_chEntryPartyPlayers.clear();
        g_chEntryPartyNpcs.clear();
        g_avModuleHooks.partyFindPlayer = [](uint32_t player) -> uint32_t {
            // count on a set is 0 or 1, which serves as the hook's not found or found.
            return g_chEntryPartyPlayers.count(player);
        };
        g_avModuleHooks.partyFindNpcMember = [](uint32_t agent) -> uint32_t {
            return g_chEntryPartyNpcs.count(agent);
        };
    }
    // The hooks are global and would stay set for later tests, so they are reset before the base
    // fixture goes down.
    void TearDown() override {
        g_avModuleHooks.partyFindPlayer = nullptr;
        g_avModuleHooks.partyFindNpcMember = nullptr;
        ChCliTestContext::TearDown();
    }
    // The player number and the agent id are separate keys: the player's record is stored under
    // the first, and the class index is derived from it, not from the agent.
    static void AddPlayer(uint32_t player, uint32_t agent, uint32_t team) {
        const uint32_t data[CHAR_DATA_WORDS] = {};
        CharCliPlayerSet(player, agent, data, u"P");
        AddChar(agent, CHAR_CLASS_PLAYER_BASE + player, team);
    }
    // A non-player of its own class index (= agent) with class flags.
    static void AddNpc(uint32_t agent, uint32_t team, uint32_t flags) {
        // The class is defined under the same index that AddChar gets as base plus agent. With a
        // class per agent, the flags of one case cannot change another.
        DefineClass(agent, flags);
        AddChar(agent, CHAR_CLASS_MONSTER_BASE + agent, team);
    }
    // The target types (0..19 but 17) the agent is valid for.
    static std::set<uint32_t> ValidTypes(uint32_t agent) {
        std::set<uint32_t> types;
        // The check for 17 stands before the call, so the target test is never entered with that
        // type.
        for (uint32_t type = 0; type < CHAR_SKILL_TARGET_TYPES; ++type)
            if (type != 17 && CharCliSkillTargetTest(type, agent)) types.insert(type);
        return types;
    }
};

} // namespace

TEST_F(ChCliEntryTest, TargetTypesByAllegianceLifeSelfAndClassFlags) {
    struct TargetCase {
        const char* what;
        uint32_t agent;
        uint32_t player; // 0: a non-player of the agent's own class
        uint32_t team;
        uint32_t classFlags;
        uint32_t status;
        bool inParty;
        std::set<uint32_t> valid;
    };
    const uint32_t dead = CHAR_STATUS_DEAD;
    // Rows are best read in pairs. Between the living players 20 and 23 only the team differs, and
    // types 3 and 4 give way to 5 and 16. Foe 30 is like 23 but no player, and loses 12 and 13.
    // Row 31 has class flags 0x100 and 0x4000 yet is valid for 11 alone, as it is dead.
    const TargetCase cases[] = {
        {"a living friendly player", 20, 4, CH_ENTRY_TEAM, 0, 0, false, {1, 2, 3, 4, 12, 13}},
        {"a dead friendly player in the party", 21, 5, CH_ENTRY_TEAM, 0, dead, true, {6, 15}},
        {"a dead friendly player outside the party", 22, 6, CH_ENTRY_TEAM, 0, dead, false, {15}},
        {"a living hostile player", 23, 7, CH_ENTRY_FOES, 0, 0, false, {1, 2, 5, 12, 13, 16}},
        {"a living foe", 30, 0, CH_ENTRY_FOES, 0, 0, false, {1, 2, 5, 16}},
        {"a dead foe", 31, 0, CH_ENTRY_FOES, 0x100 | 0x4000, dead, false, {11}},
        {"a dead foe that cannot rise (status)", 32, 0, CH_ENTRY_FOES, 0, dead | 0x4, false, {}},
        {"a dead foe that cannot rise (class)", 33, 0, CH_ENTRY_FOES, 0x8, dead, false, {}},
        {"a living foe of flags 0x200 and 0x4000",
         34,
         0,
         CH_ENTRY_FOES,
         0x200 | 0x4000,
         0,
         false,
         {1, 2, 5, 9, 16, 19}},
        {"a living ally of flags 0x100 and 0x4000",
         35,
         0,
         CH_ENTRY_TEAM,
         0x100 | 0x4000,
         0,
         false,
         {1, 2, 3, 4, 14, 18, 19}},
        {"a dead ally in the party", 36, 0, CH_ENTRY_TEAM, 0, dead, true, {6, 11, 15}},
        {"an animal", 37, 0, CHAR_TEAM_ANIMAL, 0, 0, false, {1, 2, 3, 4}},
    };
    // Every agent is set up before the first is tested, so each row is judged with all the others
    // present.
    for (const TargetCase& c : cases) {
        if (c.player)
            AddPlayer(c.player, c.agent, c.team);
        else
            AddNpc(c.agent, c.team, c.classFlags);
        if (c.status) CharCliAgentStatusSet(c.agent, c.status);
        // The key must suit the hook that looks it up: the player number for a player, the agent
        // id for a non-player.
        if (c.inParty)
            (c.player ? g_chEntryPartyPlayers.insert(c.player) : g_chEntryPartyNpcs.insert(c.agent));
    }
    for (const TargetCase& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ValidTypes(c.agent), c.valid);
    }

    // The controlled character alive: types 0 and 1 of a self target, never 2, 4 or 13.
    EXPECT_EQ(ValidTypes(CH_ENTRY_SELF), (std::set<uint32_t>{0, 1, 3, 12}));
    // Dead, in the party or not, it is never its own type 6 or 15 target (nor 11: a player's class flags
    // carry 0x8).
    g_chEntryPartyPlayers.insert(CH_ENTRY_PLAYER);
    CharCliAgentStatusSet(CH_ENTRY_SELF, CHAR_STATUS_DEAD);
    // Agent 21, also a dead friendly player in the party, is valid for 6 and 15; the empty set
    // here comes from being the controlled character.
    EXPECT_EQ(ValidTypes(CH_ENTRY_SELF), (std::set<uint32_t>{}));
}

TEST_F(ChCliEntryTest, TargetsThatAreNoCharacterOrNoLongerInTheWorldAreInvalid) {
    AddAgent(50, VQ_AGENTDEF_GADGET, 0, CH_ENTRY_TEAM, 0, 0);
    // A living foe like agent 30, valid for types 1 and 5 until it is removed. Agent 99 is never
    // added at all.
    AddNpc(51, CH_ENTRY_FOES, 0);
    RemoveAgent(51);
    for (uint32_t type : {0u, 1u, 5u, 11u, 19u}) {
        EXPECT_EQ(CharCliSkillTargetTest(type, 50), 0u) << type;
        EXPECT_EQ(CharCliSkillTargetTest(type, 51), 0u) << type;
        EXPECT_EQ(CharCliSkillTargetTest(type, 99), 0u) << type;
    }
}

TEST_F(ChCliEntryTest, Type7TakesOnlyTheControlledCharactersDeadPet) {
    AddNpc(40, CH_ENTRY_TEAM, 0); // the own pet
    AddNpc(41, CH_ENTRY_TEAM, 0); // another player's pet
    AddNpc(42, CH_ENTRY_TEAM, 0); // no pet
    AddPlayer(4, 20, CH_ENTRY_TEAM);
    CharCliPetAdd(40, CH_ENTRY_SELF, u"Rex", 0, 0, 0);
    CharCliPetAdd(41, 20, u"Max", 0, 0, 0);
    EXPECT_EQ(CharCliSkillTargetTest(7, 40), 0u); // alive
    // All three die, so 41 and 42 are refused for their owner or lack of one, not for being alive.
    for (uint32_t agent : {40u, 41u, 42u}) CharCliAgentStatusSet(agent, CHAR_STATUS_DEAD);
    EXPECT_EQ(CharCliSkillTargetTest(7, 40), 1u);
    EXPECT_EQ(CharCliSkillTargetTest(7, 41), 0u);
    EXPECT_EQ(CharCliSkillTargetTest(7, 42), 0u);
    // Outside the party, the dead pet is no type 6 target.
    EXPECT_EQ(ValidTypes(40), (std::set<uint32_t>{7, 11, 15}));
}

TEST_F(ChCliEntryTest, ProfessionsAnswerNoneForAnAgentWithoutAnEntry) {
    EXPECT_EQ(CharCliAgentGetPrimaryProfession(40), CHAR_PROFESSION_NONE);
    EXPECT_EQ(CharCliAgentGetSecondaryProfession(40), CHAR_PROFESSION_NONE);
    EXPECT_EQ(CharCliAgentGetSecondaryBits(40), 0u);
    CharCliProfessionSet(40, 2, 5, 0);
    // The mask is set by a call of its own and reads back whole. Agent 40 is never created here:
    // these calls work from the id alone.
    CharCliProfessionSetSecondaryBits(40, 0x24);
    EXPECT_EQ(CharCliAgentGetPrimaryProfession(40), 2u);
    EXPECT_EQ(CharCliAgentGetSecondaryProfession(40), 5u);
    EXPECT_EQ(CharCliAgentGetSecondaryBits(40), 0x24u);
    CharCliProfessionRemoveAgent(40);
    EXPECT_EQ(CharCliAgentGetPrimaryProfession(40), CHAR_PROFESSION_NONE);
    EXPECT_EQ(CharCliAgentGetSecondaryBits(40), 0u);
}

TEST_F(ChCliEntryTest, ScoresEnumerateSeriesWithEntriesAndReadColumns) {
    unsigned iterator = 0;
    EXPECT_EQ(CharCliEnumScores(&iterator), 0u);
    // Series 1 and 3, two slices each: series by series, three values per slice.
    const uint32_t data[] = {1, 2, 3, 4, 5, 6, 31, 32, 33, 34, 35, 36};
    // 0xA is binary 1010, bits 1 and 3, hence series 1 and 3. Two series of two slices with three
    // values each make the 12 words.
    ASSERT_TRUE(CharCliScoreReset(2, 0xA, 12, data));
    iterator = 0;
    EXPECT_EQ(CharCliEnumScores(&iterator), 1u);
    EXPECT_EQ(CharCliEnumScores(&iterator), 3u);
    EXPECT_EQ(CharCliEnumScores(&iterator), 0u);
    TArray<uint32_t> column;
    column.Add(99); // appended after what the caller holds
    // Series 3 holds the slices 31, 32, 33 and 34, 35, 36; column 2, counted from 0, takes the
    // last of each, 33 and 36.
    CharCliScoreGet(3, 2, &column);
    ASSERT_EQ(column.Count(), 3u);
    EXPECT_EQ(column[0], 99u);
    EXPECT_EQ(column[1], 33u);
    EXPECT_EQ(column[2], 36u);
}

TEST_F(ChCliEntryTest, AttributeEntriesReachTheContextsState) {
    EXPECT_EQ(CharCliAttribGetRecord(CH_ENTRY_SELF, 0), nullptr);
    unsigned iterator = 0;
    EXPECT_EQ(CharCliAttribEnum(CH_ENTRY_SELF, &iterator), nullptr);
    // The entry is made directly in the context's state while the checks use the entry points, so
    // they pass only if both reach the same state.
    ChCliAttribOnCreate(m_context->attribState, CH_ENTRY_SELF, 30, 200);
    EXPECT_EQ(CharCliAttribGetPoints(CH_ENTRY_SELF), 30);
    EXPECT_EQ(CharCliAttribGetTotal(CH_ENTRY_SELF), 200);
    ASSERT_NE(CharCliAttribGetRecord(CH_ENTRY_SELF, 0), nullptr);
}

TEST_F(ChCliEntryTest, PetsAndKnownSkillsEnumerateToAZeroEnd) {
    unsigned iterator = 5;
    EXPECT_EQ(CharCliEnumPets(&iterator), 0u); // no pets: at once, the iterator untouched
    EXPECT_EQ(iterator, 5u);
    // Added as 41, then 40, but expected back as 40, 41: the order follows the agent id, not the
    // insertion.
    CharCliPetAdd(41, CH_ENTRY_SELF, u"Rex", 0, 0, 0);
    CharCliPetAdd(40, CH_ENTRY_SELF, u"Max", 0, 0, 0);
    std::vector<uint32_t> pets;
    iterator = 0;
    for (uint32_t agent; (agent = CharCliEnumPets(&iterator)) != 0;) pets.push_back(agent);
    EXPECT_EQ(pets, (std::vector<uint32_t>{40, 41}));
    CharCliPetRecord pet = {};
    ASSERT_EQ(CharCliPetGetInfo(41, &pet), 1u);
    EXPECT_EQ(pet.owner, CH_ENTRY_SELF);
    EXPECT_EQ(CharCliPetGetInfo(42, &pet), 0u);
    EXPECT_EQ(CharCliHeroCount(), 0u);

    // 0x12 is binary 10010, bits 1 and 4.
    const uint32_t known[] = {0x12}; // skills 1 and 4
    CharCliSkillSetKnown(1, known);
    CharCliSkillAddCopies(4, 2);
    unsigned bit = 0;
    // Starting at 9 shows that the call writes both outputs, also when it zeroes them at the end.
    uint32_t skill = 9, copies = 9;
    ASSERT_EQ(CharCliEnumKnownSkills(&bit, &skill, &copies), 1u);
    EXPECT_EQ(skill, 1u);
    EXPECT_EQ(copies, 1u);
    ASSERT_EQ(CharCliEnumKnownSkills(&bit, &skill, &copies), 1u);
    EXPECT_EQ(skill, 4u);
    // The iterator is left one past the skill found, 4 + 1, where the next search begins.
    EXPECT_EQ(bit, 5u);
    EXPECT_EQ(CharCliEnumKnownSkills(&bit, &skill, &copies), 0u);
    EXPECT_EQ(skill, 0u);
    EXPECT_EQ(copies, 0u);
    EXPECT_EQ(CharCliSkillGetCopyCount(2), 0u);
}

using ChCliEntryDeathTest = ChCliEntryTest;

TEST_F(ChCliEntryDeathTest, BarQueriesTakeAgent0OnlyWithSyntheticQueries) {
    // The dying statement runs in a child process, so this context is intact for the checks below;
    // the text must match what the child prints to stderr.
    EXPECT_DEATH(CharCliSkillBarGetAdrenaline(0, 0), "CHAR_CLIENT_FLAG_SYNTH");
    EXPECT_DEATH(CharCliSkillGetRechargeRemaining(0, 0), "CHAR_CLIENT_FLAG_SYNTH");
    // From here on agent 0 is accepted, and the bar queries answer with zeros and false.
    m_context->clientFlags = CHAR_CLIENT_FLAG_SYNTH;
    uint32_t skill = 1, copy = 1;
    CharCliSkillBarGetSkill(0, 0, &skill, &copy);
    EXPECT_EQ(skill + copy, 0u);
    EXPECT_EQ(CharCliSkillBarGetAdrenaline(0, 1) + CharCliSkillGetRechargeRemaining(0, 2), 0u);
    EXPECT_FALSE(CharCliSkillBarIsDisabled(0, 3) || CharCliSkillBarIsPending(0, 4) ||
                 CharCliSkillBarIsActive(0, 5));
}

TEST_F(ChCliEntryTest, AHotKeysSkillTellsWhetherTheAgentHasABar) {
    uint32_t skill = 9, copy = 9;
    // Without a bar the call returns 0 and still clears both outputs. An empty hot key on a loaded
    // bar also gives skill 0, so only the return value tells the two apart.
    EXPECT_EQ(CharCliSkillBarGetHotKeySkill(CH_ENTRY_SELF, 0, &skill, &copy), 0u);
    EXPECT_EQ(skill + copy, 0u);
    const uint32_t skills[] = {291, 0}, copies[] = {2, 0};
    CharCliSkillBarLoad(CH_ENTRY_SELF, 2, skills, copies, 1);
    EXPECT_EQ(CharCliSkillBarGetHotKeySkill(CH_ENTRY_SELF, 0, &skill, &copy), 1u);
    EXPECT_EQ(skill, 291u);
    EXPECT_EQ(copy, 2u);
    EXPECT_EQ(CharCliSkillBarGetHotKeySkill(CH_ENTRY_SELF, 1, &skill, &copy), 1u); // an empty hot key
    EXPECT_EQ(skill, 0u);

    const uint32_t known[] = {0x4};
    CharCliSkillSetKnown(1, known);
    const TBitArray* bits = nullptr;
    // EXPECT_EQ takes its arguments by reference and compares after the call, so bits is read as
    // the call filled it, not as the null it started with.
    EXPECT_EQ(CharCliGetUnlockBits(&bits), bits);
    ASSERT_NE(bits, nullptr);
    EXPECT_TRUE(bits->IsSet(2));
    EXPECT_EQ(CharCliSkillTestUnlock(2), 1u);
}
