// ChCliHeroTest.cpp: the hero pool, the activated heroes and the pets: what each message stores and tells the
// windows, the names kept (a hero's cut to 19 characters, a pet's whole), and the inconsistent messages that
// are logged with their texts and leave the stores as they were.
#include "Vq/Char/Cli/ChCliHero.h"
#include "Vq/Char/Cli/Tests/ChCliTestContext.h"
#include "Vq/Char/Cli/Tests/ChCliTestCostumes.h"

#include "Vq/Char/Cli/ChCliValues.h"
#include "Vq/Item/Cli/ItCliRecv.h"
#include "Vq/Item/Cli/ItemCliInv.h"

#include <cmath>
#include <string>
#include <vector>

namespace {

// Records by pointer are read by layout up to the words the tests compare.
const bool s_chHeroLayouts = ChCliTestUiRegister({
    {CHAR_UI_HERO_ACTIVATED, "wwww"},
    {CHAR_UI_HERO_ADDED, "ww"},
    {CHAR_UI_HERO_AI_MODE, "wwww"},
    {CHAR_UI_HERO_DEACTIVATED, "wwww"},
    {CHAR_UI_HERO_DISABLED, "w"},
    {CHAR_UI_HERO_ENABLED, "w"},
    {CHAR_UI_HERO_VALUE, "w"},
    {CHAR_UI_HERO_AGENT_VALUE, "w"},
    {CHAR_UI_HERO_POSITION, "wwwww"},
    {CHAR_UI_PET_ADDED, "ww"},
    {CHAR_UI_PET_REMOVED, "w"},
    {CHAR_UI_PET_AI_MODE, "ww"},
    {CHAR_UI_PET_VALUE, "ww"},
    {CHAR_UI_PET_RENAMED, "w"},
});

// The expected log texts further down spell these numbers out, as in "hero 3, agent 20", so
// changing a constant means changing those strings too.
constexpr uint32_t CH_HERO = 3, CH_HERO_AGENT = 20, CH_HERO_OTHER = 4;

// Messages are compared as 32-bit words, so a coordinate has to be expected as its raw bit
// pattern: 1.5f is 0x3FC00000, not 1. Copying the bytes avoids the conversion a cast would make.
uint32_t ChHeroFloatBits(float value) {
    uint32_t bits;
    memcpy(&bits, &value, 4);
    return bits;
}

// The helpers are static so that the captureless lambdas in the case table below can call them; a
// call needing the fixture object would force a capture, and the lambda would no longer convert to
// a plain function pointer.
class ChCliHeroTest : public ChCliTestContext {
protected:
    // What 115 (no name, a list) or 116 (the appearance and a name) tells of a hero.
    static void AddHero(uint32_t hero, const wchar* name = nullptr, uint32_t trailing2 = 0) {
        static const uint32_t list[] = {7, 8};
        CharCliHeroData data = {};
        // Nearly every field gets a number of its own, so a store that swaps two fields or skips
        // one fails the comparison instead of passing by chance.
        data.hero = hero;
        data.level = 20;
        data.value1 = 1;
        data.value2 = 2;
        data.value3 = 5;
        data.value4 = 6;
        data.trailing1 = 9;
        data.trailing2 = trailing2;
        // The name picks the shape of the record: with one, the appearance is filled and the list
        // stays empty; without one, the list is filled and the appearance and name stay zero.
        if (name) {
            data.appearanceSet = 11;
            for (unsigned i = 0; i < CHAR_HERO_RECORD_WORDS; ++i) {
                // Items count up from 12 and dyes from 17, so items[4] is 16 and dyes[0] is 17;
                // neighbouring values at the seam show whether the two arrays were kept apart.
                data.items[i] = 12 + i;
                data.dyes[i] = 17 + i;
            }
            data.name = name;
        } else {
            data.listCount = 2;
            data.list = list;
        }
        CharCliHeroDataAdd(data);
    }
    // Reduces the recorded messages of one id to their words, in recorded order, so that a single
    // comparison checks the number of messages, their order and their content. No message gives an
    // empty vector.
    static std::vector<std::vector<uint32_t>> Words(unsigned id) {
        std::vector<std::vector<uint32_t>> words;
        for (const ChCliTestMsg& msg : Messages(id)) words.push_back(msg.words);
        return words;
    }
    // Walks the pets from index 0 until the enumeration returns zero. The call advances the index
    // itself, and the result keeps the order of the store, which the tests rely on.
    static std::vector<uint32_t> PetAgents() {
        std::vector<uint32_t> agents;
        unsigned index = 0;
        CharCliPetRecord pet;
        while (CharCliPetEnum(&index, &pet)) agents.push_back(pet.agent);
        return agents;
    }
};

// Adds one hero in each shape AddHero offers, reads both back, then changes them by hero number
// and checks that every change is stored and announced once.
TEST_F(ChCliHeroTest, PoolEntriesKeepTheFieldsInOrderAndTheNameCut) {
    AddHero(CH_HERO);
    const std::u16string longName(32, u'x');
    AddHero(CH_HERO_OTHER, longName.c_str(), 1);
    // Fetched after both adds and read again after the enable, disable and value calls, so the
    // test also relies on the record staying in place while it is changed.
    const CharCliHeroRecord* plain = CharCliHeroGetData(CH_HERO);
    ASSERT_NE(plain, nullptr);
    // value1 to value4 land in values[0] to values[3] in that order.
    EXPECT_EQ(std::vector<uint32_t>(plain->values, plain->values + 4), (std::vector<uint32_t>{1, 2, 5, 6}));
    EXPECT_EQ(plain->level, 20u);
    EXPECT_EQ(plain->trailing, 9u);
    EXPECT_EQ(std::vector<uint32_t>(plain->list, plain->list + plain->listCount),
              (std::vector<uint32_t>{7, 8}));
    EXPECT_EQ(plain->appearanceSet, 0u);
    EXPECT_EQ(plain->name[0], 0);
    EXPECT_EQ(CharCliHeroIsDisabled(CH_HERO), 0u);

    const CharCliHeroRecord* full = CharCliHeroGetData(CH_HERO_OTHER);
    ASSERT_NE(full, nullptr);
    // Building the string stops at the terminator, so this proves both the cut from 32 to 19
    // characters and that a terminator follows them.
    EXPECT_EQ(std::u16string(full->name), std::u16string(19, u'x'));
    EXPECT_EQ(full->appearanceItems[4], 16u);
    EXPECT_EQ(full->appearanceDyes[0], 17u);
    EXPECT_EQ(CharCliHeroIsDisabled(CH_HERO_OTHER), 1u); // the second trailing byte
    EXPECT_EQ(Words(CHAR_UI_HERO_ADDED),
              (std::vector<std::vector<uint32_t>>{{CH_HERO, 0}, {CH_HERO_OTHER, 0}}));

    // The enumeration needs an index that starts at 0 and ends with a null pointer; both heroes
    // come back in ascending order.
    unsigned index = 0;
    std::vector<uint32_t> heroes;
    while (const CharCliHeroRecord* r = CharCliHeroEnumPool(&index)) heroes.push_back(r->hero);
    EXPECT_EQ(heroes, (std::vector<uint32_t>{CH_HERO, CH_HERO_OTHER}));

    CharCliHeroEnable(CH_HERO_OTHER);
    CharCliHeroDisable(CH_HERO);
    // Replaces the last of the four values: values[3] goes from 6 to 44.
    CharCliHeroSetValue(CH_HERO, 44);
    EXPECT_EQ(CharCliHeroIsDisabled(CH_HERO_OTHER), 0u);
    EXPECT_EQ(CharCliHeroIsDisabled(CH_HERO), 1u);
    EXPECT_EQ(plain->values[3], 44u);
    EXPECT_EQ(Messages(CHAR_UI_HERO_ENABLED).size(), 1u);
    EXPECT_EQ(Messages(CHAR_UI_HERO_DISABLED).size(), 1u);
    EXPECT_EQ(Messages(CHAR_UI_HERO_VALUE).size(), 1u);
    EXPECT_TRUE(g_chCliTestErrors.empty());
}

TEST_F(ChCliHeroTest, ActivationTwiceLogsOnceAndKeepsTheFirst) {
    AddHero(CH_HERO);
    CharCliHeroActivate(CH_HERO, CH_HERO_AGENT, 4, 1);
    CharCliHeroActivate(CH_HERO, CH_HERO_AGENT, 5, 2);
    // The same hero as another agent is one activation too many as well.
    CharCliHeroActivate(CH_HERO, CH_HERO_AGENT + 5, 6, 2);
    for (const char* text :
         {"HeroActivate (hero 3, agent 20, inventoryId 5, aiMode 2): Hero already activated",
          "HeroActivate (hero 3, agent 25, inventoryId 6, aiMode 2): Hero already activated"})
        EXPECT_EQ(ChCliTestErrorCount(text), 1u);
    // The refused activation must not leave an entry under its own agent, 25, either.
    EXPECT_EQ(CharCliHeroGetActive(CH_HERO_AGENT + 5), nullptr);
    const CharCliHeroActive* active = CharCliHeroGetActive(CH_HERO_AGENT);
    ASSERT_NE(active, nullptr);
    EXPECT_EQ(active->inventoryId, 4u);
    EXPECT_EQ(active->aiMode, 1u);
    // Right after activation no point is known, which the record shows as infinite coordinates
    // rather than as 0, 0.
    EXPECT_TRUE(std::isinf(active->x) && std::isinf(active->y));
    // Activation also links the pool entry to its agent; an agent of 0 there stands for a hero
    // that is not activated.
    EXPECT_EQ(CharCliHeroGetData(CH_HERO)->agent, CH_HERO_AGENT);
    // Three calls but one message: the refused ones tell the windows nothing. The words are agent,
    // hero, inventoryId and aiMode.
    EXPECT_EQ(Words(CHAR_UI_HERO_ACTIVATED),
              (std::vector<std::vector<uint32_t>>{{CH_HERO_AGENT, CH_HERO, 4, 1}}));

    // The agent's messages reach the activated record; a level up its pool entry.
    CharCliHeroSetAiMode(CH_HERO_AGENT, 3);
    CharCliHeroSetValue99(CH_HERO_AGENT, 8);
    CharCliHeroMoveToPoint(CH_HERO_AGENT, {1.5f, -2}, 2);
    // The call names the agent, yet the level belongs to the pool entry, so agent 20 has to lead
    // back to hero 3.
    CharCliHeroSetLevel(CH_HERO_AGENT, 21);
    EXPECT_EQ(active->aiMode, 3u);
    EXPECT_EQ(active->value, 8u);
    EXPECT_EQ(CharCliHeroGetData(CH_HERO)->level, 21u);
    EXPECT_EQ(Words(CHAR_UI_HERO_POSITION),
              (std::vector<std::vector<uint32_t>>{
                  {CH_HERO_AGENT, ChHeroFloatBits(1.5f), ChHeroFloatBits(-2), 2, 0}}));
    EXPECT_EQ(Messages(CHAR_UI_HERO_AI_MODE).size(), 1u);
    EXPECT_EQ(Messages(CHAR_UI_HERO_AGENT_VALUE).size(), 1u);

    // Deactivation hands the windows a copy of the record that is gone.
    CharCliHeroDeactivate(CH_HERO_AGENT);
    // From here on the pointer in active must not be read, since the record it pointed to is gone.
    EXPECT_EQ(CharCliHeroGetActive(CH_HERO_AGENT), nullptr);
    EXPECT_EQ(CharCliHeroGetData(CH_HERO)->agent, 0u);
    // The copy carries the state at the time of leaving: aiMode is the 3 set later, not the 1 from
    // activation, while inventoryId is still 4.
    EXPECT_EQ(Words(CHAR_UI_HERO_DEACTIVATED),
              (std::vector<std::vector<uint32_t>>{{CH_HERO_AGENT, CH_HERO, 4, 3}}));
    // An agent leaving that is no hero is silent; a hero leaving is deactivated.
    CharCliHeroRemoveAgent(CH_HERO_AGENT);
    // A deactivated hero can be activated again, here as agent 21, without counting as a
    // duplicate.
    CharCliHeroActivate(CH_HERO, CH_HERO_AGENT + 1, 4, 1);
    CharCliHeroRemoveAgent(CH_HERO_AGENT + 1);
    EXPECT_EQ(CharCliHeroGetData(CH_HERO)->agent, 0u);
    // One message came from the explicit deactivation and one from agent 21 leaving; the removal
    // of agent 20, already gone by then, added none.
    EXPECT_EQ(Messages(CHAR_UI_HERO_DEACTIVATED).size(), 2u);
    // Still just the two refused activations from the start of the test.
    EXPECT_EQ(g_chCliTestErrors.size(), 2u);
}

// Runs each bad message against a store that holds one activated hero and one pet, expects exactly
// one log entry from each, and finally checks that neither the stores nor the windows noticed.
TEST_F(ChCliHeroTest, InconsistentMessagesAreLoggedWithTheirTexts) {
    AddHero(CH_HERO);
    CharCliHeroActivate(CH_HERO, CH_HERO_AGENT, 4, 1);
    CharCliPetAdd(30, 7, u"Rex", 1, 2, 3);
    // The valid setup above sends window messages of its own; without clearing them the check for
    // no messages at the end would fail.
    ClearMessages();
    g_chCliTestErrors.clear();

    struct Case {
        const char* logged;
        void (*message)();
    };
    // Setting a value for an unknown hero logs the same text as enabling one, so the first two
    // rows expect equal strings.
    const Case cases[] = {
        {"HeroEnable (hero 9): Hero not in hero pool", [] { CharCliHeroSetValue(9, 1); }},
        {"HeroEnable (hero 9): Hero not in hero pool", [] { CharCliHeroEnable(9); }},
        {"HeroDisable (hero 9): Hero not in hero pool", [] { CharCliHeroDisable(9); }},
        {"HeroDataAdd (hero 3, level 20): Hero already added", [] { AddHero(CH_HERO, u"Other"); }},
        {"HeroDeactivate (agent 21): Hero not activated", [] { CharCliHeroDeactivate(21); }},
        {"CommandMoveToPoint (agent 21, point 1.500000, 2.000000): Hero not activated",
         [] {
             CharCliHeroMoveToPoint(21, {1.5f, 2}, 0);
         }},
        {"HeroActivate (hero 9, agent 22): Hero not in hero pool", [] { CharCliHeroActivate(9, 22, 1, 1); }},
        {"HeroActivate (hero 3): agent 0", [] { CharCliHeroActivate(CH_HERO, 0, 1, 1); }},
        {"PetAdd (agent 30, aiMode 5): Pet already added", [] { CharCliPetAdd(30, 8, u"Max", 0, 0, 5); }},
        {"PetRemove (agent 31): Pet not added", [] { CharCliPetRemove(31); }},
        {"PetRename (agent 31): Pet data not reported", [] { CharCliPetRename(31, u"Max"); }},
        {"HeroDataAdd (hero 10): a list of 9 entries",
         [] {
             // The contents do not matter, only the count: the whole record is refused rather than
             // shortened, so hero 10 must be missing from the pool afterwards.
             static const uint32_t list[9] = {};
             CharCliHeroData data = {};
             data.hero = 10;
             data.listCount = 9;
             data.list = list;
             CharCliHeroDataAdd(data);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.logged);
        // Cleared before each case, so the entry of the last case is still there after the loop.
        g_chCliTestErrors.clear();
        c.message();
        ASSERT_EQ(g_chCliTestErrors.size(), 1u);
        EXPECT_EQ(ChCliTestErrorCount(c.logged), 1u);
    }
    // What the server may send for any agent changes nothing for one that is neither hero nor pet.
    CharCliHeroSetAiMode(21, 1);
    CharCliPetSetValue99(21, 1);
    CharCliHeroRemoveAgent(21);
    CharCliPetRemoveAgent(21);
    // The one entry is left over from the last case of the loop; the four calls above added
    // nothing.
    EXPECT_EQ(g_chCliTestErrors.size(), 1u);
    EXPECT_TRUE(AllMessages().empty());
    // The refused second add carried the name "Other"; the name is still empty, so the first
    // record was not overwritten.
    EXPECT_EQ(CharCliHeroGetData(CH_HERO)->name[0], 0);
    EXPECT_EQ(CharCliHeroGetData(10), nullptr);
    CharCliPetRecord pet;
    // The refused add for agent 30 came with "Max" and owner 8, so "Rex" and owner 7 show that the
    // first pet survived.
    ASSERT_EQ(CharCliPetGet(30, &pet), 1u);
    EXPECT_EQ(std::u16string(pet.name), u"Rex");
    EXPECT_EQ(pet.owner, 7u);
}

TEST_F(ChCliHeroTest, PetsKeepTheWholeNewNameAndLeaveWithTheirAgent) {
    // Added out of order on purpose: the enumeration is expected to return the pets sorted by
    // agent.
    for (uint32_t agent : {40u, 30u, 35u}) CharCliPetAdd(agent, 7, u"Rex", 1, 2, 3);
    EXPECT_EQ(PetAgents(), (std::vector<uint32_t>{30, 35, 40}));
    EXPECT_EQ(CharCliPetGetOwner(35), 7u);
    // An agent that is no pet has owner 0, without a log entry.
    EXPECT_EQ(CharCliPetGetOwner(36), 0u);
    const std::u16string longName(32, u'n');
    CharCliPetRename(35, longName.c_str());
    CharCliPetSetAiMode(35, 4);
    CharCliPetSetValue99(35, 9);
    CharCliPetRecord pet;
    ASSERT_EQ(CharCliPetGet(35, &pet), 1u);
    // All 32 characters are kept, where a hero's name of the same length would be cut.
    EXPECT_EQ(std::u16string(pet.name), longName);
    EXPECT_EQ(pet.aiMode, 4u);
    EXPECT_EQ(pet.value, 9u);
    EXPECT_EQ(Words(CHAR_UI_PET_RENAMED), (std::vector<std::vector<uint32_t>>{{35}}));
    EXPECT_EQ(Words(CHAR_UI_PET_AI_MODE), (std::vector<std::vector<uint32_t>>{{35, 4}}));
    EXPECT_EQ(Words(CHAR_UI_PET_VALUE), (std::vector<std::vector<uint32_t>>{{35, 9}}));
    EXPECT_EQ(Words(CHAR_UI_PET_ADDED).size(), 3u);

    CharCliPetRemove(30);
    CharCliPetRemoveAgent(40);
    EXPECT_EQ(PetAgents(), (std::vector<uint32_t>{35}));
    // A pet removed by its own message and one whose agent left are announced alike, in the order
    // of the calls.
    EXPECT_EQ(Words(CHAR_UI_PET_REMOVED), (std::vector<std::vector<uint32_t>>{{30}, {40}}));
    EXPECT_EQ(CharCliPetGet(30, &pet), 0u);
    // A cleared context frees what is left (the sanitizer would report the names).
    CharCliReset();
    EXPECT_TRUE(PetAgents().empty());
    EXPECT_TRUE(g_chCliTestErrors.empty());
}

// The look of the player's equipment: slots 2 to 6 as equipped, then the costume body (bit 0x10) over slots
// 2, 3, 5 and 6 with its parts 3, 1, 0 and 2 of the controlled character's profession, and the hat (bit 0x40)
// over slot 4.
TEST_F(ChCliHeroTest, PlayerAppearanceTakesEquipmentCostumeAndName) {
    constexpr uint32_t PLAYER = 5, AGENT = 7, INV = 1, EQUIP_BAG = 20, PROFESSION = 3;
    g_chCliTestModules.playerId = PLAYER;
    const uint32_t data[CHAR_DATA_WORDS] = {};
    CharCliPlayerSet(PLAYER, AGENT, data, u"A player with a long name");
    CharCliProfessionSet(AGENT, PROFESSION, 0, 0);
    // Body set 2 starts with file 600, hat set 3 holds file 700; profession index 2 has files of its own.
    const ChAgentCostumes costumes({{2, ITEM_AURA_NONE, 600, PROFESSION - 1, 800}},
                                   {{3, ITEM_AURA_NONE, 700, PROFESSION - 1, 900}});
    // Built from the outside in: the inventory, its equipment bag, then each item is described
    // before it is put into a slot of that bag.
    ItemCliOnInventoryCreate(INV, 0);
    ItemCliOnBagAdd(INV, ITEM_BAG_KIND_EQUIP, 0, EQUIP_BAG, ITEM_EQUIP_SLOTS, 0);
    // Items 102 to 106 in slots 2 to 6 (file 50 + slot, dye byte slot, colour 0x100 + slot), the costume
    // body in 7, the hat in 8.
    for (uint32_t slot = 2; slot <= 8; ++slot) {
        const uint32_t file = slot == 7 ? 600 : slot == 8 ? 700 : 50 + slot;
        ItemCliOnGeneral({100 + slot, file, 4, slot, 0x100 + slot, 0, 0, 0, 0}, false);
        ItemCliOnPut(INV, 100 + slot, EQUIP_BAG, slot);
    }
    AddHero(CH_HERO);
    struct Case {
        uint32_t display;
        std::vector<uint32_t> items, dyes;
    };
    // An item word holds the dye byte above the low 16 bits and the file below: slot 2 gives
    // 0x20034, dye 2 and file 52. With the body shown, slot 2 takes part 3 of the files from 800
    // on and the dye of the costume in slot 7, giving 0x70000 | 803 and colour 0x107. 0x50 is both
    // bits together, so slot 4 changes to the hat as well.
    const Case cases[] = {
        {0, {0x20034, 0x30035, 0x40036, 0x50037, 0x60038}, {0x102, 0x103, 0x104, 0x105, 0x106}},
        {0x10,
         {0x70000 | 803, 0x70000 | 801, 0x40036, 0x70000 | 800, 0x70000 | 802},
         {0x107, 0x107, 0x104, 0x107, 0x107}},
        {0x50,
         {0x70000 | 803, 0x70000 | 801, 0x80000 | 900, 0x70000 | 800, 0x70000 | 802},
         {0x107, 0x107, 0x108, 0x107, 0x107}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.display);
        CharCliSetVisibility(c.display, ~0u);
        // The same hero is used in every round, so each call has to replace the look left by the
        // one before.
        CharCliHeroSetPlayerAppearance(CH_HERO, 1);
        const CharCliHeroRecord* hero = CharCliHeroGetData(CH_HERO);
        EXPECT_EQ(hero->appearanceSet, 1u);
        EXPECT_EQ(std::vector<uint32_t>(hero->appearanceItems, hero->appearanceItems + 5), c.items);
        EXPECT_EQ(std::vector<uint32_t>(hero->appearanceDyes, hero->appearanceDyes + 5), c.dyes);
        // The player's name is cut to 19 characters like any other hero name.
        EXPECT_EQ(std::u16string(hero->name), u"A player with a lon");
    }
    // Passing 0 takes the look away again: the flag and all five items return to zero.
    CharCliHeroSetPlayerAppearance(CH_HERO, 0);
    const CharCliHeroRecord* hero = CharCliHeroGetData(CH_HERO);
    EXPECT_EQ(hero->appearanceSet, 0u);
    EXPECT_EQ(std::vector<uint32_t>(hero->appearanceItems, hero->appearanceItems + 5),
              std::vector<uint32_t>(5, 0));
    // An unknown hero is logged here with the text that enabling one uses.
    CharCliHeroSetPlayerAppearance(9, 1);
    EXPECT_EQ(ChCliTestErrorCount("HeroEnable (hero 9): Hero not in hero pool"), 1u);
}

} // namespace

// Windows (the party search's hero page) read the heroes before a game: without state nothing is found.
TEST(ChCliHeroWithoutStateTest, ReadsFindNothing) {
    // This is a plain TEST without the fixture, so no test context is constructed before the
    // reads.
    unsigned index = 0;
    EXPECT_EQ(CharCliHeroEnumPool(&index), nullptr);
    index = 0;
    EXPECT_EQ(CharCliHeroEnumActive(&index), nullptr);
    EXPECT_EQ(CharCliHeroGetData(3), nullptr);
}
