// ChCliPlayerTest.cpp: the players of the map: names (the display name a coded string with the raw name only
// as a literal), removal that keeps the names, the search by name, flags, values, groups and their owners,
// the controlled player, and the player ids the receivers refuse.
#include "Vq/Char/Cli/Tests/ChCliTestContext.h"

#include "Engine/Text/Text.h"

#include <functional>

using ChCliPlayerTest = ChCliTestContext;

namespace {

// Each word has its own value, so a check can tell which one was read. Word 4 is the flags word,
// and its 0x800 is bit 11, the bit CharCliPlayerTestFlag11 looks for. Words 5 and 6 are the
// primary and secondary profession, 3 and 6.
const uint32_t CH_PLAYER_DATA[CHAR_DATA_WORDS] = {11, 12, 13, 14, 0x800, 3, 6, 20};

// Returns a copy of the owner's member list, so a result keeps its contents when later calls move
// players. It indexes the table directly, so the owner must already have a row. An owner without a
// list object and one whose list has run empty both give an empty vector.
std::vector<uint32_t> ChPlayerMembers(uint32_t owner) {
    const CharCliPlayerGroup* group = &CharCliGetContext()->players[owner].group;
    if (!group->members) return {};
    return std::vector<uint32_t>(group->members->Ptr(), group->members->Ptr() + group->members->Count());
}

} // namespace

// Each case names a fresh player and compares the display name with a coded string built in the
// test from the expected literal. The raw name must come back unchanged. For the run markers the
// two differ: the raw name keeps all 6 units, while the literal loses 1, 2 and 3 and reads "Ann".
TEST_F(ChCliPlayerTest, TheDisplayNameHoldsTheRawNameOnlyAsALiteral) {
    struct NameCase {
        const char* what;
        std::u16string name;
        std::u16string literal; // what the display name's parameter holds
    };
    const NameCase cases[] = {
        {"plain", u"Ann Oakheart", u"Ann Oakheart"},
        {"markup characters", u"[b]Ann\\", u"[b]Ann\\"},
        {"run markers",
         std::u16string(u"A\x01"
                        u"n\x02"
                        u"n\x03",
                        6),
         u"Ann"},
        {"empty", u"", u""},
    };
    // Numbering starts at 1 and goes up by one per case, so no case sees a name left by the one
    // before.
    uint32_t player = 1;
    for (const NameCase& c : cases) {
        SCOPED_TRACE(c.what);
        CharCliPlayerSetName(player, c.name.c_str());
        const wchar* display = CharCliPlayerGetName(player);
        ASSERT_NE(display, nullptr);
        // The display name must be valid coded text even when the raw name holds markup characters
        // or markers, because text code parses it.
        EXPECT_TRUE(TextValidateCoded(display));
        EXPECT_EQ(std::u16string(display), std::u16string(TextFormat(CHAR_TEXT_PLAYER_NAME, TEXT_PARAM_STR1,
                                                                     (const wchar*)c.literal.c_str())));
        const wchar* raw = CharCliPlayerGetRawName(player);
        // A player with an empty name may answer null here, and a std::u16string must not be built
        // from null, so null is read as the empty name.
        EXPECT_EQ(raw ? std::u16string(raw) : std::u16string(), c.name);
        // Both sides are plain pointers, so this compares addresses: the two getters must hand out
        // the same stored string, not equal copies.
        EXPECT_EQ(CharCliPlayerGetNameAlt(player), raw);
        ++player;
    }
}

// The player has a name before it joins, which shows that joining replaces it. Joining also passes
// the professions on under the agent id, so they are read back through agent 40 and not through
// player 4.
TEST_F(ChCliPlayerTest, AJoiningPlayerTakesItsAgentDataAndProfessions) {
    CharCliPlayerSetName(4, u"Old");
    CharCliPlayerSet(4, 40, CH_PLAYER_DATA, u"Ann");
    EXPECT_EQ(CharCliPlayerGetAgent(4), 40u);
    const uint32_t* data = CharCliPlayerGetData(4);
    EXPECT_EQ(data[CHAR_DATA_MODEL], 11u);
    // The stored flags are not the words as received: 0x800 from the data and 0x8 added by the
    // join give 0x808.
    EXPECT_EQ(data[CHAR_DATA_FLAGS], 0x808u); // bit 3: the player has an agent
    EXPECT_EQ(std::u16string(CharCliPlayerGetRawName(4)), u"Ann");
    uint32_t primary = 0, secondary = 0;
    AvGetProfessions(40, &primary, &secondary);
    EXPECT_EQ(primary, 3u);
    EXPECT_EQ(secondary, 6u);
    // Message 88 takes the agent and the data away again.
    CharCliPlayerSetName(4, u"Ann");
    EXPECT_EQ(CharCliPlayerGetAgent(4), 0u);
    EXPECT_EQ(CharCliPlayerGetData(4)[CHAR_DATA_FLAGS], 0u);
}

// The player gets an agent, a listing, flags, a value and a group owner before it leaves, so each
// check after the removal has something that must have been reset. Only the two names and the
// search by name still answer.
TEST_F(ChCliPlayerTest, NamesSurviveThePlayersLeaving) {
    CharCliPlayerSet(5, 50, CH_PLAYER_DATA, u"Ann");
    // The class id is the player base plus the player id, which ties agent 50 to player 5.
    CharCliAgentAdd(50, 7, CHAR_CLASS_PLAYER_BASE + 5);
    CharCliListedAgentAdd(50);
    CharCliPlayerSetFlags(5, 0x3, 0);
    CharCliPlayerSetValue(5, 9);
    CharCliPlayerSetGroupOwner(5, 6);
    // The name is copied into a string because the removal works on the same player and a kept
    // pointer would not prove that the text stayed the same.
    const std::u16string display = CharCliPlayerGetName(5);
    ClearMessages();

    CharCliPlayerRemove(5);

    EXPECT_EQ(std::u16string(CharCliPlayerGetName(5)), display);
    EXPECT_EQ(std::u16string(CharCliPlayerGetRawName(5)), u"Ann");
    EXPECT_EQ(CharCliPlayerFindByName(u"Ann"), 5u);
    EXPECT_EQ(CharCliPlayerGetAgent(5), 0u);
    EXPECT_EQ(CharCliPlayerGetData(5)[CHAR_DATA_MODEL], 0u);
    EXPECT_EQ(CharCliPlayerGetFlags(5), 0u);
    EXPECT_EQ(CharCliPlayerGetValue(5), 0u);
    EXPECT_EQ(m_context->players[5].groupOwner, 0u);
    // Its agent was forgotten as message 62 forgets one.
    EXPECT_EQ(CharCliAgentIsDisplayed(50), 0u);
    // The listing must be empty as well: the enumeration answers 0 on its first call.
    unsigned iterator = 0;
    EXPECT_EQ(CharCliEnumListedAgents(&iterator), 0u);
    ASSERT_EQ(Messages(CHAR_UI_LISTED_AGENT_REMOVE).size(), 1u);
    EXPECT_EQ(Messages(CHAR_UI_LISTED_AGENT_REMOVE)[0].words, std::vector<uint32_t>{50});
}

// Three players share the name "Ann", among them player 0, so the answer 2 shows both the search
// order and the lowest id it considers. Since 0 means not found, player 0 could not be told from a
// miss.
TEST_F(ChCliPlayerTest, FindByNameComparesExactlyAndNeverAnswersPlayerZero) {
    CharCliPlayerSetName(0, u"Ann");
    CharCliPlayerSetName(1, u"Bob");
    CharCliPlayerSetName(2, u"Ann");
    CharCliPlayerSetName(3, u"Ann");
    CharCliPlayerSetName(4, u"Cy");
    EXPECT_EQ(CharCliPlayerFindByName(u"Ann"), 2u); // the first from 1 upward, never 0
    EXPECT_EQ(CharCliPlayerFindByName(u"Bob"), 1u);
    EXPECT_EQ(CharCliPlayerFindByName(u"Cy"), 4u);
    EXPECT_EQ(CharCliPlayerFindByName(u"ann"), 0u);
    EXPECT_EQ(CharCliPlayerFindByName(u"ANN"), 0u);
    EXPECT_EQ(CharCliPlayerFindByName(u"An"), 0u);
    EXPECT_EQ(CharCliPlayerFindByName(u""), 0u); // players without a name do not match
    EXPECT_EQ(CharCliPlayerFindByName(nullptr), 0u);
}

// The second argument is the bits to set and the third the bits to clear. Starting from 5,
// clearing 3 leaves 4, and setting 2 gives 6. In the other order bit 1 would be lost and the
// result would be 4.
TEST_F(ChCliPlayerTest, FlagsClearFirstThenSet) {
    CharCliPlayerSetFlags(2, 0x5, 0);
    CharCliPlayerSetFlags(2, 0x2, 0x3); // bit 0 cleared, bit 1 cleared and set again
    EXPECT_EQ(CharCliPlayerGetFlags(2), 0x6u);
    EXPECT_EQ(CharCliPlayerTestFlag(2, 1), 1u);
    EXPECT_EQ(CharCliPlayerTestFlag(2, 0), 0u);
    // Bit numbers past the 32 of the word must answer 0. In C++ shifting a 32-bit value by 40 is
    // undefined, so the number has to be tested before any shift.
    EXPECT_EQ(CharCliPlayerTestFlag(2, 40), 0u);
    std::vector<ChCliTestMsg> shown = Messages(CHAR_UI_PLAYER_FLAGS);
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[1].words, (std::vector<uint32_t>{2, 0x3, 0x6}));
    // Reading past the table answers 0 and grows nothing.
    const unsigned count = m_context->players.Count();
    EXPECT_EQ(CharCliPlayerGetFlags(900), 0u);
    EXPECT_EQ(CharCliPlayerGetValue(900), 0u);
    EXPECT_EQ(CharCliPlayerGetName(900), nullptr);
    EXPECT_EQ(CharCliPlayerGetRawName(900), nullptr);
    EXPECT_EQ(CharCliPlayerGetGroup(900), nullptr);
    EXPECT_EQ(m_context->players.Count(), count);
    // The two that read the agent and the data grow it.
    EXPECT_EQ(CharCliPlayerGetAgent(900), 0u);
    // Rows are indexed by player id, so holding id 900 takes 901 rows.
    EXPECT_EQ(m_context->players.Count(), 901u);
}

TEST_F(ChCliPlayerTest, ValuesAreStoredAndShown) {
    CharCliPlayerSetValue(3, 77);
    EXPECT_EQ(CharCliPlayerGetValue(3), 77u);
    ASSERT_EQ(Messages(CHAR_UI_PLAYER_VALUE).size(), 1u);
    EXPECT_EQ(Messages(CHAR_UI_PLAYER_VALUE)[0].words, (std::vector<uint32_t>{3, 77}));
}

// The owner's row holds the group and its member list, and each member only names its owner. The
// test follows players 2 and 3 through joining, a repeated call, a change of value, a move and
// leaving.
TEST_F(ChCliPlayerTest, GroupOwnersMoveMembersAndTheSameOwnerIsSilent) {
    CharCliPlayerSetGroupOwner(2, 5);
    CharCliPlayerSetGroupOwner(3, 5);
    EXPECT_EQ(ChPlayerMembers(5), (std::vector<uint32_t>{2, 3}));
    ClearMessages();
    // The same owner again: nothing changes, nothing is shown.
    const ChCliTestDigest before(m_context);
    CharCliPlayerSetGroupOwner(2, 5);
    EXPECT_TRUE(ChCliTestDigest(m_context) == before);
    EXPECT_TRUE(AllMessages().empty());

    CharCliPlayerSetGroup(5, 40);
    const CharCliPlayerGroup* group = CharCliPlayerGetGroup(2);
    ASSERT_NE(group, nullptr);
    // The same address for both members: they share the one group in row 5, so setting its value
    // once is enough for all of them.
    EXPECT_EQ(group, CharCliPlayerGetGroup(3));
    EXPECT_EQ(group->player, 5u);
    EXPECT_EQ(group->value, 40u);
    std::vector<ChCliTestMsg> shown = Messages(CHAR_UI_PLAYER_GROUP);
    ASSERT_EQ(shown.size(), 2u); // one per member
    EXPECT_EQ(shown[0].words, std::vector<uint32_t>{2});
    EXPECT_EQ(shown[1].words, std::vector<uint32_t>{3});

    // A new owner: the player leaves the old owner's list and joins the new one's.
    ClearMessages();
    CharCliPlayerSetGroupOwner(2, 7);
    EXPECT_EQ(ChPlayerMembers(5), std::vector<uint32_t>{3});
    EXPECT_EQ(ChPlayerMembers(7), std::vector<uint32_t>{2});
    // The address is taken from the table at the time of the check. Rows can move when the table
    // grows, so a group pointer must not be kept across calls that may add players.
    EXPECT_EQ(CharCliPlayerGetGroup(2), &m_context->players[7].group);
    ASSERT_EQ(Messages(CHAR_UI_PLAYER_GROUP).size(), 1u);
    EXPECT_EQ(Messages(CHAR_UI_PLAYER_GROUP)[0].words, std::vector<uint32_t>{2});
    // Owner 0 is none: the player is in no list.
    CharCliPlayerSetGroupOwner(2, 0);
    // Leaving for owner 0 must take the player out of list 7 and must not put it into a list in
    // row 0.
    EXPECT_TRUE(ChPlayerMembers(7).empty());
    EXPECT_TRUE(ChPlayerMembers(0).empty());
    EXPECT_EQ(CharCliPlayerGetGroup(2), nullptr);
}

// The id comes from the test's mission module and the agent from that player's row. Id 6 without a
// row first grows the table to 7 and answers 0, then answers 60 once the player has joined.
TEST_F(ChCliPlayerTest, TheControlledAgentComesFromTheMissionsPlayer) {
    // No local player: 0, and the table stays as it is.
    EXPECT_EQ(CharCliAgentGetControlled(), 0u);
    EXPECT_EQ(m_context->players.Count(), 0u);
    g_chCliTestModules.playerId = 6;
    EXPECT_EQ(CharCliAgentGetControlled(), 0u);
    EXPECT_EQ(m_context->players.Count(), 7u);
    CharCliPlayerSet(6, 60, CH_PLAYER_DATA, u"Me");
    EXPECT_EQ(CharCliAgentGetControlled(), 60u);
    // The mission module naming an id no player can have answers none.
    g_chCliTestModules.playerId = CHAR_CLASS_PLAYER_BASE + 6;
    EXPECT_EQ(CharCliAgentGetControlled(), 0u);
}

// The override is applied when a name is read, for the local player's id only. The stored display
// name stays as it was, so it shows again when the override is removed.
TEST_F(ChCliPlayerTest, TheNameOverrideNamesTheLocalPlayerOnly) {
    const std::u16string override = TextFormat(500);
    CharCliPlayerSetName(2, u"Ann");
    CharCliPlayerSetName(3, u"Cy");
    g_chCliTestModules.playerId = 2;
    const std::u16string display = CharCliPlayerGetName(2);
    CharCliSetPlayerNameOverride(override.c_str());
    EXPECT_EQ(std::u16string(CharCliGetPlayerNameOverride()), override);
    EXPECT_EQ(std::u16string(CharCliPlayerGetName(2)), override);
    EXPECT_NE(std::u16string(CharCliPlayerGetName(3)), override);
    // A text that is no coded string never becomes a name.
    CharCliSetPlayerNameOverride(u"Plain");
    EXPECT_EQ(std::u16string(CharCliGetPlayerNameOverride()), override);
    // The refused text logs one error and leaves the earlier override in force.
    EXPECT_EQ(ChCliTestErrorCount("Invalid coded string"), 1u);
    // An empty text is the way to remove the override, and it is accepted without being a coded
    // string.
    CharCliSetPlayerNameOverride(u"");
    EXPECT_EQ(CharCliGetPlayerNameOverride(), nullptr);
    EXPECT_EQ(std::u16string(CharCliPlayerGetName(2)), display);
}

TEST_F(ChCliPlayerTest, Flag11IsTheControlledPlayersClassFlag) {
    EXPECT_EQ(CharCliPlayerTestFlag11(), 0u); // no controlled player
    CharCliPlayerSet(4, 40, CH_PLAYER_DATA, u"Me");
    // This function goes by the id in the context, so the test sets it there and not in the
    // mission module.
    m_context->controlledPlayerId = 4;
    EXPECT_EQ(CharCliPlayerTestFlag11(), 1u);
    CharCliPlayerSetName(4, u"Me");
    // Setting the name clears the player's data, flags word included, so bit 11 is gone although
    // the player is still the controlled one.
    EXPECT_EQ(CharCliPlayerTestFlag11(), 0u);
}

// Each row makes one call with an id that must be refused, and then expects an unchanged digest,
// no UI message and exactly one logged error. The numbers in the row names are those of the
// messages received.
TEST_F(ChCliPlayerTest, PlayerIdsNoTableCanHoldAreDropped) {
    CharCliPlayerSet(2, 20, CH_PLAYER_DATA, u"Ann");
    CharCliPlayerSetGroupOwner(2, 3);
    // Without its class bits this id is 2, a player that exists and has a name, an agent and an
    // owner. A receiver that only masked the bits off would change that player, and the digest
    // would show it.
    const uint32_t classed = CHAR_CLASS_PLAYER_BASE + 2;
    struct Row {
        const char* what;
        std::function<void()> receive;
    };
    const Row rows[] = {
        {"60 with class bits", [=] { CharCliPlayerSetFlags(classed, 1, 0); }},
        {"60 past the bound", [] { CharCliPlayerSetFlags(CHAR_ID_LIMIT, 1, 0); }},
        {"88", [=] { CharCliPlayerSetName(classed, u"X"); }},
        {"89", [] { CharCliPlayerSet(CHAR_ID_LIMIT + 5, 21, CH_PLAYER_DATA, u"X"); }},
        {"89 with an agent id past the engine's",
         [] { CharCliPlayerSet(2, AGENT_ID_LIMIT, CH_PLAYER_DATA, u"X"); }},
        {"90", [=] { CharCliPlayerRemove(classed); }},
        {"176", [] { CharCliPlayerSetGroup(0xFFFFFFFF, 1); }},
        {"177 player", [=] { CharCliPlayerSetGroupOwner(classed, 4); }},
        {"177 owner", [] { CharCliPlayerSetGroupOwner(2, CHAR_CLASS_MONSTER_BASE + 4); }},
        {"244", [] { CharCliPlayerSetValue(CHAR_ID_LIMIT, 1); }},
        {"reading the agent", [=] { EXPECT_EQ(CharCliPlayerGetAgent(classed), 0u); }},
        {"reading the data", [=] { EXPECT_EQ(CharCliPlayerGetData(classed), nullptr); }},
        {"reading the name", [=] { EXPECT_EQ(CharCliPlayerGetName(classed), nullptr); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        ClearMessages();
        g_chCliTestErrors.clear();
        // The digest is taken anew for each row, after the messages and errors are cleared, so a
        // failure points to its own row.
        const ChCliTestDigest before(m_context);
        row.receive();
        EXPECT_TRUE(ChCliTestDigest(m_context) == before);
        EXPECT_TRUE(AllMessages().empty());
        EXPECT_EQ(g_chCliTestErrors.size(), 1u);
    }
}
