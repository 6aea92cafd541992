// ChCliContextTest.cpp: the character state's life (the factory and the agent view's entries it fills and
// empties, the reset that keeps the map's and the completion data), the account name, the accumulators of
// coded texts and value lists with their bounds, the pending records and the map's readiness.
#include "Vq/Char/Cli/Tests/ChCliTestContext.h"

#include "Vq/Char/Cli/ChCliQuest.h"

#include "Engine/Text/Text.h"

#include <functional>

using ChCliContextTest = ChCliTestContext;

namespace {

// The two sets differ at both ends (1 against 9, 6 against 4), which are the positions the tests
// read to tell which set is stored.
const uint32_t CH_CTX_VALUES[CHAR_ACCT_VALUES] = {1, 2, 3, 4, 5, 6};
const uint32_t CH_CTX_OTHER_VALUES[CHAR_ACCT_VALUES] = {9, 8, 7, 6, 5, 4};

// A valid coded string of several words: text 100 with a number and a literal.
std::u16string ChCtxCoded() {
    // Taking an accumulated text refuses one that is not validly coded, so tests that expect a
    // text back need this string and not a plain literal.
    return TextFormat(100, 1u, 77u, TEXT_PARAM_STR1, u"Ann");
}

} // namespace

// The fixture has already made the state, so the entries are expected to be filled from the first
// line. The hooks are one global set and not one per context, which the second half relies on.
TEST_F(ChCliContextTest, CreatingFillsTheAgentViewsEntriesAndDestroyingEmptiesThem) {
    EXPECT_EQ(g_avModuleHooks.charClassGetData, CharCliClassGetData);
    EXPECT_EQ(g_avModuleHooks.charAgentGetAllegiance, CharCliAgentGetAllegiance);
    EXPECT_EQ(g_avModuleHooks.charAgentGetEquipProp, CharCliAgentGetEquipProp);
    EXPECT_EQ(g_avModuleHooks.charAgentIsDisplayed, CharCliAgentIsDisplayed);
    EXPECT_EQ(g_avModuleHooks.charPlayerGetAgent, CharCliPlayerGetAgent);
    EXPECT_NE(g_avModuleHooks.charAppearanceUnpack, nullptr);
    // The agent view reads the module through them.
    DefineClass(4, 0, 17);
    // Reads the level given to DefineClass, 17, by way of the view's own accessor, so the hook is
    // called and not just compared.
    EXPECT_EQ(AvModCharClassGetData(CHAR_CLASS_MONSTER_BASE + 4)[CHAR_DATA_LEVEL], 17u);
    CharCliAgentAdd(30, 5, CHAR_CLASS_MONSTER_BASE + 4);
    EXPECT_EQ(AvModCharAgentIsDisplayed(30), 1u);

    // A second state in a context of its own fills them again; its end empties them.
    PropContext* current = PropContextGet();
    PropContext* other = PropContextCreate(PROP_FLAG_INTERACTIVE);
    // The new context is expected to have a character state of its own as soon as it is created.
    EXPECT_NE(CharCliGetContext(), nullptr);
    PropContextDestroy(other);
    // The first state is current again and still holds agent 30. The 0 returned below therefore
    // comes from the emptied hook and not from a missing agent.
    PropContextSet(current);
    EXPECT_EQ(g_avModuleHooks.charClassGetData, nullptr);
    EXPECT_EQ(g_avModuleHooks.charPlayerGetAgent, nullptr);
    EXPECT_EQ(g_avModuleHooks.charAppearanceUnpack, nullptr);
    EXPECT_EQ(AvModCharAgentIsDisplayed(30), 0u);
}

TEST_F(ChCliContextTest, TheFactoryMakesTheCharacterObjectOfEveryCharacterAgent) {
    // The class is defined before any agent names it, since a character of an undefined class
    // would be refused.
    DefineClass(1, 0, 5);
    AddChar(10, CHAR_CLASS_MONSTER_BASE + 1);
    AddChar(11, CHAR_CLASS_MONSTER_BASE + 1);
    ChCliBase* first = Object(10);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->m_agent, 10u);
    EXPECT_EQ(first->m_classId, CHAR_CLASS_MONSTER_BASE + 1);
    // Linked into the list in the order made.
    EXPECT_EQ(m_context->charList.Head(), first);
    EXPECT_EQ(m_context->charList.Next(first), Object(11));
    // The object goes with its agent and must leave the list as well, so the second object becomes
    // the head.
    RemoveAgent(10);
    EXPECT_EQ(Object(10), nullptr);
    EXPECT_EQ(m_context->charList.Head(), Object(11));
}

TEST_F(ChCliContextTest, ResetKeepsTheMapTheCompletionSetsAndTheTitleTiersOnly) {
    // Every table of the game filled.
    CharCliAcctNameSet(u"Account", CH_CTX_VALUES);
    CharCliCodedTextAppend(u"a");
    CharCliCodedText2Append(u"b");
    const uint32_t values[2] = {1, 2};
    CharCliIntListAppend(2, values);
    CharCliIntList2Append(2, values);
    CharCliPendingRecordAdd(1, 2, 3, 4);
    CharCliAgentPoolsSet(12, 0.5f, 0);
    CharCliAgentAdd(12, 7, CHAR_CLASS_MONSTER_BASE + 1);
    CharCliListedAgentAdd(12);
    CharCliAgentEvent(23, 12, 0, 9);
    CharCliAgentEvent(10, 12, 0, 9);
    CharCliAgentEvent(64, 12, 0, 9);
    CharCliAgentSetName(12, ChCtxCoded().c_str());
    DefineClass(1);
    CharCliPlayerSetName(3, u"Ann");
    CharCliSetPlayerNameOverride(ChCtxCoded().c_str());
    CharCliSetPlayerTeamToken(7);
    m_context->clientFlags = CHAR_CLIENT_FLAG_SYNTH;
    m_context->controlledPlayerId = 3;
    // A valid position, so that the validity check after the reset can fail if the reset leaves it
    // alone.
    m_context->lastReportedPosition = {1, 2, 0, 0};
    // What the reset keeps.
    m_context->mapBits.Add(0xF0F0);
    m_context->mapDims[0] = 32;
    m_context->mapDims[1] = 16;
    for (TArray<uint32_t>& set : m_context->completionSets) set.Add(3);
    m_context->completionSetF.Add(5);
    // The tier holds a pointer to a duplicated string. The reset must keep that string alive along
    // with the entry, and the name is read back afterwards to check it.
    CharCliTitleTier tier = {1, 2, CharCliTextDup(u"Tier")};
    m_context->titleTiers.Add(tier);

    CharCliReset();

    EXPECT_EQ(CharCliGetSelf(), nullptr);
    EXPECT_EQ(m_context->codedText.Count(), 0u);
    EXPECT_EQ(m_context->codedText2.Count(), 0u);
    EXPECT_EQ(m_context->accumIntList[0].Count() + m_context->accumIntList[1].Count(), 0u);
    EXPECT_EQ(m_context->pendingRecordList.Count(), 0u);
    EXPECT_EQ(m_context->agentPools.Count(), 0u);
    EXPECT_EQ(m_context->displayList.Count(), 0u);
    EXPECT_EQ(m_context->listedAgents.Count(), 0u);
    EXPECT_EQ(m_context->agentRecords.Count(), 0u);
    EXPECT_EQ(m_context->npcClasses.Count(), 0u);
    EXPECT_EQ(m_context->players.Count(), 0u);
    EXPECT_EQ(m_context->clientFlags, 0u);
    // Each parameter is checked, so one left over from the events above would be found.
    for (uint32_t param : m_context->pendingParams) EXPECT_EQ(param, 0u);
    EXPECT_EQ(m_context->eventValue, 0u);
    EXPECT_EQ(m_context->lastEventAgent, 0u);
    EXPECT_EQ(m_context->playerTeamToken, 0u);
    EXPECT_EQ(m_context->controlledPlayerId, 0u);
    EXPECT_EQ(CharCliGetPlayerNameOverride(), nullptr);
    // The stored position is wrapped in a map point with plane 0, because the validity test takes
    // a point.
    EXPECT_FALSE(
        AgentPointIsValid({m_context->lastReportedPosition.x, m_context->lastReportedPosition.y, 0, 0}));

    // Fatal if the count is wrong, as the next line reads element 0.
    ASSERT_EQ(m_context->mapBits.Count(), 1u);
    EXPECT_EQ(m_context->mapBits[0], 0xF0F0u);
    EXPECT_EQ(m_context->mapDims[0], 32u);
    EXPECT_EQ(m_context->mapDims[1], 16u);
    for (const TArray<uint32_t>& set : m_context->completionSets) EXPECT_EQ(set.Count(), 1u);
    EXPECT_EQ(m_context->completionSetF.Count(), 1u);
    ASSERT_EQ(m_context->titleTiers.Count(), 1u);
    EXPECT_EQ(std::u16string(m_context->titleTiers[0].name), u"Tier");

    // The account name can come again.
    CharCliAcctNameSet(u"Again", CH_CTX_VALUES);
    ASSERT_NE(CharCliGetSelf(), nullptr);
    EXPECT_EQ(std::u16string(CharCliGetSelf()->name), u"Again");
}

TEST_F(ChCliContextTest, TheAccountNameIsSetRenamedAndUpdated) {
    CharCliAcctNameSet(u"Account", CH_CTX_VALUES);
    // This pointer is used through the rename and the update, so both must change the record in
    // place. The name is a separate string that a rename replaces, and for that reason it is read
    // through the record each time.
    const CharCliAcctNameData* self = CharCliGetSelf();
    ASSERT_NE(self, nullptr);
    EXPECT_EQ(std::u16string(self->name), u"Account");
    EXPECT_EQ(self->values[5], 6u);
    EXPECT_EQ(self->zero, 0u);
    CharCliAcctNameRename(u"Renamed");
    EXPECT_EQ(std::u16string(self->name), u"Renamed");
    CharCliAcctNameUpdate(CH_CTX_OTHER_VALUES);
    EXPECT_EQ(self->values[0], 9u);
    // An update replaces the six values only and leaves the name alone.
    EXPECT_EQ(std::u16string(self->name), u"Renamed");
    // An empty name reads as none.
    CharCliAcctNameRename(u"");
    EXPECT_EQ(self->name, nullptr);

    // Each accepted change sends one message, and so does the rename to an empty name, which is
    // why the rename id appears twice.
    const std::vector<unsigned> expected = {CHAR_UI_ACCT_NAME_SET, CHAR_UI_ACCT_NAME_RENAME,
                                            CHAR_UI_ACCT_NAME_UPDATE, CHAR_UI_ACCT_NAME_RENAME};
    std::vector<unsigned> ids;
    for (const ChCliTestMsg& msg : AllMessages()) ids.push_back(msg.id);
    EXPECT_EQ(ids, expected);
    EXPECT_EQ(AllMessages()[0].text, u"Account");
    EXPECT_EQ(AllMessages()[2].words, std::vector<uint32_t>(CH_CTX_OTHER_VALUES, CH_CTX_OTHER_VALUES + 6));
}

// Server data the receivers of this part refuse: logged, dropped, the state as it was, nothing broadcast.
TEST_F(ChCliContextTest, AccountRecordsOutOfOrderAreDropped) {
    // withRecord says whether an account record exists before the call: renaming and updating need
    // one, while setting must not find one.
    struct Row {
        const char* what;
        bool withRecord;
        std::function<void()> receive;
        const char* error;
    };
    const Row rows[] = {
        {"49 before 48", false, [] { CharCliAcctNameRename(u"x"); }, "CharCliAcctNameRename"},
        {"50 before 48", false, [] { CharCliAcctNameUpdate(CH_CTX_OTHER_VALUES); }, "CharCliAcctNameUpdate"},
        {"48 twice", true, [] { CharCliAcctNameSet(u"Second", CH_CTX_OTHER_VALUES); }, "CharCliAcctNameSet"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // Gives each row a context without an account record, whatever the row before it left
        // behind.
        CharCliReset();
        if (row.withRecord) CharCliAcctNameSet(u"First", CH_CTX_VALUES);
        ClearMessages();
        g_chCliTestErrors.clear();
        // The digest is taken after the setup and just before the call, so any difference
        // afterwards is the refused call's doing.
        const ChCliTestDigest before(m_context);
        row.receive();
        EXPECT_TRUE(ChCliTestDigest(m_context) == before);
        EXPECT_TRUE(AllMessages().empty());
        EXPECT_EQ(ChCliTestErrorCount(row.error), 1u);
    }
}

TEST_F(ChCliContextTest, CodedTextPiecesAccumulateUntilTaken) {
    const std::u16string coded = ChCtxCoded();
    // Guarantees that the split after two units leaves text in both pieces.
    ASSERT_GT(coded.size(), 3u);
    // Split anywhere: each piece overwrites the terminator before it.
    const std::u16string head = coded.substr(0, 2), tail = coded.substr(2);
    CharCliCodedTextAppend(head.c_str());
    CharCliCodedTextAppend(tail.c_str());
    // Pieces may be cut anywhere, so a single piece cannot be judged. The check for a valid coded
    // string is made here, on the joined text.
    const wchar* text = CharCliCodedTextTake(&m_context->codedText);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(std::u16string(text), coded);
    // Taken: the next message finds nothing, and the next piece starts a new string.
    EXPECT_EQ(CharCliCodedTextTake(&m_context->codedText), nullptr);
    // This time the whole text comes in one piece. If the take had left the old units in place,
    // the result would be longer than the string sent.
    CharCliCodedTextAppend(coded.c_str());
    text = CharCliCodedTextTake(&m_context->codedText);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(std::u16string(text), coded);
    // The second accumulator is a string of its own.
    CharCliCodedText2Append(head.c_str());
    // The first accumulator was emptied by its last take and must stay empty while the second one
    // fills.
    EXPECT_EQ(m_context->codedText.Count(), 0u);
    CharCliCodedText2Append(tail.c_str());
    // The same function serves both accumulators and empties the one it is given.
    text = CharCliCodedTextTake(&m_context->codedText2);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(std::u16string(text), coded);
    EXPECT_TRUE(g_chCliTestErrors.empty());
}

TEST_F(ChCliContextTest, AnInvalidCodedTextIsLoggedAndDropped) {
    CharCliCodedTextAppend(u"plain words");
    // A refused text is emptied just like a delivered one. Otherwise the next pieces would be
    // joined to it and refused as well.
    EXPECT_EQ(CharCliCodedTextTake(&m_context->codedText), nullptr);
    EXPECT_EQ(ChCliTestErrorCount("Invalid coded string received from server"), 1u);
    EXPECT_EQ(m_context->codedText.Count(), 0u);
    // A valid text after it is whole again.
    CharCliCodedTextAppend(ChCtxCoded().c_str());
    EXPECT_NE(CharCliCodedTextTake(&m_context->codedText), nullptr);
}

TEST_F(ChCliContextTest, TextsAndListsPastTheirBoundAreDroppedWhole) {
    // A text of exactly the bound (with its terminator) is kept; one more unit drops the text.
    const std::u16string longest(CHAR_ACCUM_LIMIT - 1, u'a');
    // The count includes the terminator: CHAR_ACCUM_LIMIT - 1 letters and one terminator fill the
    // bound exactly.
    CharCliCodedTextAppend(longest.c_str());
    EXPECT_EQ(m_context->codedText.Count(), CHAR_ACCUM_LIMIT);
    EXPECT_TRUE(g_chCliTestErrors.empty());
    // The new unit takes the terminator's place and a new terminator follows, which makes the
    // limit plus one. The earlier units are dropped too, not just the excess.
    CharCliCodedTextAppend(u"b");
    EXPECT_EQ(m_context->codedText.Count(), 0u);
    EXPECT_EQ(ChCliTestErrorCount("Invalid coded string received from server"), 1u);
    CharCliCodedText2Append(longest.c_str());
    // Goes past the bound by almost a full text rather than by one unit, with the same result.
    CharCliCodedText2Append(longest.c_str());
    EXPECT_EQ(m_context->codedText2.Count(), 0u);

    // The value lists alike.
    const std::vector<uint32_t> values(CHAR_ACCUM_LIMIT, 7);
    // Value lists have no terminator, so the full CHAR_ACCUM_LIMIT values fit.
    CharCliIntListAppend(CHAR_ACCUM_LIMIT, values.data());
    EXPECT_EQ(m_context->accumIntList[0].Count(), CHAR_ACCUM_LIMIT);
    CharCliIntListAppend(1, values.data());
    EXPECT_EQ(m_context->accumIntList[0].Count(), 0u);
    CharCliIntList2Append(CHAR_ACCUM_LIMIT - 1, values.data());
    // The list has room for one of these two values. It is still dropped whole and not filled up
    // to the bound, since a list cut short would look like a complete one.
    CharCliIntList2Append(2, values.data());
    EXPECT_EQ(m_context->accumIntList[1].Count(), 0u);
    // Each list logs under its own function's name, and neither name contains the other, so the
    // two counts stay separate.
    EXPECT_EQ(ChCliTestErrorCount("CharCliIntListAppend"), 1u);
    EXPECT_EQ(ChCliTestErrorCount("CharCliIntList2Append"), 1u);
}

TEST_F(ChCliContextTest, ValueListsAreDeliveredAndEmptied) {
    const uint32_t first[3] = {1, 2, 3}, second[3] = {4, 5, 6};
    // Sent as two pieces, 1 and 2 and then 3, which must arrive as one list of three.
    CharCliIntListAppend(2, first);
    CharCliIntListAppend(1, first + 2);
    CharCliIntListDeliver(40);
    // The delivery before this one emptied the list. An empty list is still delivered, with a
    // count of 0.
    CharCliIntListDeliver(41);
    CharCliIntListAppend(3, first);
    CharCliIntList2Append(3, second);
    // Takes both lists in one message. The words are the id, the length of each list (3, not 6),
    // all of the first list and then all of the second.
    CharCliIntListDeliverPairs(42);
    std::vector<ChCliTestMsg> lists = Messages(CHAR_UI_INT_LIST);
    ASSERT_EQ(lists.size(), 2u);
    EXPECT_EQ(lists[0].words, (std::vector<uint32_t>{40, 3, 1, 2, 3}));
    EXPECT_EQ(lists[1].words, (std::vector<uint32_t>{41, 0}));
    std::vector<ChCliTestMsg> pairs = Messages(CHAR_UI_INT_LIST_PAIRS);
    ASSERT_EQ(pairs.size(), 1u);
    EXPECT_EQ(pairs[0].words, (std::vector<uint32_t>{42, 3, 1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(m_context->accumIntList[0].Count() + m_context->accumIntList[1].Count(), 0u);

    // Lists of different counts make no pairs: logged, both emptied, nothing shown.
    CharCliIntListAppend(2, first);
    CharCliIntList2Append(1, second);
    ClearMessages();
    CharCliIntListDeliverPairs(43);
    EXPECT_TRUE(AllMessages().empty());
    EXPECT_EQ(ChCliTestErrorCount("CharCliIntListDeliverPairs"), 1u);
    EXPECT_EQ(m_context->accumIntList[0].Count() + m_context->accumIntList[1].Count(), 0u);
}

TEST_F(ChCliContextTest, PendingRecordsAreCollectedForOneMessage) {
    CharCliPendingRecordAdd(1, 2, 3, 4);
    CharCliPendingRecordAdd(5, 6, 7, 8);
    // Delivers all the records collected so far: the words are the id 9, the record count 2 and
    // four words from each record, in the order added.
    CharCliPendingRecordDeliver(9, u"Result");
    // Neither a text nor any records are left here, yet a message still goes out with a count of
    // 0. That also shows that the first delivery emptied the list.
    CharCliPendingRecordDeliver(10, nullptr);
    std::vector<ChCliTestMsg> shown = Messages(CHAR_UI_PENDING_RECORDS);
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].words, (std::vector<uint32_t>{9, 2, 1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(shown[0].text, u"Result");
    EXPECT_EQ(shown[1].words, (std::vector<uint32_t>{10, 0}));
    // The four words the server does not set are 0.
    CharCliPendingRecordAdd(1, 2, 3, 4);
    // The record is at index 0 because the deliveries emptied the list. Words 0 to 3 hold the
    // arguments of the add, and 4 to 7 must be cleared, not left uninitialised.
    for (unsigned i = 4; i < 8; ++i) EXPECT_EQ(m_context->pendingRecordList[0].words[i], 0u);
}

TEST_F(ChCliContextTest, MapReadyForgetsTheLastReportedPositionAndQuestLogAndOpensTheGameView) {
    // A real position on plane 1 and one quest entry, so that each of the resets checked below has
    // something to undo.
    m_context->lastReportedPosition = {10, 20, 1, 0};
    CharCliQuestLogAdd(7, 0, u"Old road");
    CharCliMapReady();
    unsigned iterator = 0;
    EXPECT_EQ(CharCliEnumQuestEntries(&iterator), 0xFFFFFFFFu); // the end: the log is empty
    // Infinity in both coordinates is the mark for no position reported yet, and the plane returns
    // to 0 with it.
    EXPECT_EQ(m_context->lastReportedPosition.x, HUGE_VALF);
    EXPECT_EQ(m_context->lastReportedPosition.y, HUGE_VALF);
    EXPECT_EQ(m_context->lastReportedPosition.plane, 0u);
    EXPECT_EQ(Messages(CHAR_UI_MAP_READY).size(), 1u);
}
