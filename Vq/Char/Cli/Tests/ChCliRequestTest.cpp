// ChCliRequestTest.cpp: the character client's requests as the game server receives them: the guards on the
// controlled character (none of the alive-guarded requests leaves with a dead one), the position report's
// threshold, the key walk's direction codes, the click walk's map rectangle, the skill use's refusals and its
// two messages, the preference block's size, the roster's hero requests and the transactions' quantities.
#include "Vq/Char/Cli/Tests/ChCliTestObject.h"

#include "Vq/AgentView/AvCharData.h"
#include "Vq/Char/Cli/ChCliHero.h"
#include "Vq/Char/Cli/ChCliModules.h"
#include "Vq/Const/ConstImage.h"
#include "Vq/Const/ConstSkill.h"
#include "Vq/Item/Cli/ItCliRecv.h"

#include <cmath>
#include <functional>

namespace {

using ChCliRequestTest = ChCliTestObject;

// Both components start at 0, and either one being nonzero counts as moving, so a walk along a
// single axis is enough. Velocity is the local side of a walk. The tests check it apart from the
// recorded messages, because a walk can start without a message and a message can leave without a
// walk.
bool ChReqTestMoving(uint32_t agent) {
    float x = 0, y = 0;
    AgentGetVelocity(&x, &y, agent);
    return x || y;
}

// ---- The alive guard
// -------------------------------------------------------------------------------------------

struct ChReqTestAlive {
    // The single message id the request must produce while the character lives; it also labels the
    // row in failure traces.
    uint32_t id;
    // The call is deferred, so building the table sends nothing and the same rows can run with a
    // living character, a dead one or none.
    std::function<void()> request;
};

// The rows that use this array pass a count of 2 beside it, so the count must follow if the array
// changes. It sits at namespace scope so that the lambdas can name it without a capture.
const uint32_t s_chReqTestItems[] = {11, 12};
const CharCliTabard s_chReqTestTabard = {{1, 2, 3, 4, 5}, 6, 7};

// Both the dead-character test and the no-character test run from this table, so a new
// alive-guarded request is covered by adding one row. A row needs arguments that every other guard
// accepts, since the living pass demands exactly one message from it.
std::vector<ChReqTestAlive> ChReqTestAliveRequests() {
    return {
        {CHAR_CLI_MSG_40, [] { CharCliSendMsg40(); }},
        {CHAR_CLI_TARGET_INTERACT, [] { CharCliTargetInteract(9); }},
        {CHAR_CLI_TRANSACT_GUILD_SERVICE, [] { CharCliTransactGuildService(1, 2, 2, s_chReqTestItems); }},
        {CHAR_CLI_TRANSACT_GUILD_FACTION, [] { CharCliTransactGuildFaction(1, 2, 3); }},
        {CHAR_CLI_TRANSACT_GUILD_REGISTER, [] { CharCliTransactGuildRegister(1, u"Guild", u"GLD"); }},
        {CHAR_CLI_TRANSACT_GUILD_TABARD, [] { CharCliTransactGuildTabard(1, s_chReqTestTabard); }},
        {CHAR_CLI_TARGET_ACTION_2, [] { CharCliTargetAction2(9, 1); }},
        {CHAR_CLI_VENDOR_OPEN, [] { CharCliSendMsg59(4); }},
        {CHAR_CLI_SKILL_UNEQUIP, [] { CharCliSkillUnequip(4); }},
        {CHAR_CLI_MOVE_DIRECTION,
         [] {
             // The last argument asks for the message. With false the walk would start but nothing
             // would leave, and the row would fail in the living pass.
             CharCliMoveDirection({1, 0}, 100, 1, 0, true);
         }},
        {CHAR_CLI_MOVE_TO,
         [] {
             // The point has to lie inside the map's rectangle. A click outside it is dropped even
             // for a living character, so silence from a dead one would then prove nothing.
             CharCliMoveTo({100, 100, 0, 0});
         }},
        {CHAR_CLI_TARGET_ACTION_3, [] { CharCliTargetAction3(9, 1); }},
        {CHAR_CLI_FACING, [] { CharCliSetFacing(0.5f); }},
        {CHAR_CLI_POSITION_REPORT, [] { CharCliReportPosition(); }},
        {CHAR_CLI_MAP_CLICK,
         [] {
             CharCliSendMapClick({100, 100, 0, 0});
         }},
        {CHAR_CLI_TRADE_REQUEST, [] { CharCliTradeRequest(9); }},
        {CHAR_CLI_TRANSACT,
         [] { CharCliTransact(1, 5, 2, s_chReqTestItems, nullptr, 0, 0, nullptr, nullptr); }},
        {CHAR_CLI_TRADE_QUOTE_CANCEL, [] { CharCliTradeQuoteCancel(1); }},
        {CHAR_CLI_TRADE_QUOTE_REQUEST,
         [] { CharCliTradeQuoteRequest(1, true, 2, 2, s_chReqTestItems, 3, 0, nullptr); }},
        {CHAR_CLI_ACCOUNT_NAME_SET, [] { CharCliSetAccountName(1, u"Name"); }},
        {CHAR_CLI_TARGET_ACTION_5, [] { CharCliTargetAction5(9, 1); }},
        {CHAR_CLI_AGENT_COMMAND, [] { CharCliAgentCommand(9, 1); }},
        {CHAR_CLI_NPC_DIALOGUE, [] { CharCliNpcDialogue(1); }},
    };
}

// The table runs twice. The first pass shows that each request does leave for a living character,
// so the silence of the second pass can be put down to the dead status alone.
TEST_F(ChCliRequestTest, NothingAliveGuardedLeavesWithADeadCharacter) {
    ChCliBase* object = Controlled();
    // Reading the record also empties it, so messages from setting up the character do not count
    // against the first row.
    Sent();
    for (const ChReqTestAlive& c : ChReqTestAliveRequests()) {
        SCOPED_TRACE(c.id);
        c.request();
        // The whole list is compared, so a request that sends a second message fails as well as
        // one that sends none.
        EXPECT_EQ(SentIds(), std::vector<uint32_t>{c.id});
    }
    CharCliAgentStatusSet(AGENT, CHAR_STATUS_DEAD);
    ASSERT_TRUE(object->IsDead());
    // The living pass has already reported a position, and a report from the same spot is
    // withheld. Clearing the last report makes one due again, so that only the dead status can
    // hold it back.
    m_context->lastReportedPosition = CHAR_POSITION_NONE;
    for (const ChReqTestAlive& c : ChReqTestAliveRequests()) {
        SCOPED_TRACE(c.id);
        c.request();
        EXPECT_TRUE(Sent().empty());
    }
    // The requests that answer tell the window why: the status shifted right by 4 and inverted.
    EXPECT_EQ(CharCliTransact(1, 5, 0, nullptr, nullptr, 0, 0, nullptr, nullptr), ~(CHAR_STATUS_DEAD >> 4));
    // A refused turn must return the status code and leave the stored direction alone, so both
    // components are kept for comparison. As an example of the code, a status of 0x10 would become
    // 1 after the shift and 0xFFFFFFFE after inverting 32 bits.
    const MathVec2 direction = object->m_direction;
    EXPECT_EQ(CharCliControlledSetDirection({0, -1}), ~(CHAR_STATUS_DEAD >> 4));
    EXPECT_EQ(object->m_direction.x, direction.x);
    EXPECT_EQ(object->m_direction.y, direction.y);
}

// Controlled() is deliberately not called. The three extra requests are not in the table because
// they have conditions of their own, such as the map kind or a carried bundle.
TEST_F(ChCliRequestTest, WithoutAControlledCharacterTheGuardedRequestsSendNothing) {
    for (const ChReqTestAlive& c : ChReqTestAliveRequests()) {
        SCOPED_TRACE(c.id);
        c.request();
    }
    CharCliTargetAction0(9, 1);
    CharCliEffectDrop(3);
    CharCliDropBundle();
    // A transaction returns 0 both when it is sent and when there is no character, so the return
    // value cannot tell the two apart. The empty record at the end of the test does.
    EXPECT_EQ(CharCliTransact(1, 5, 0, nullptr, nullptr, 0, 0, nullptr, nullptr), 0u);
    EXPECT_EQ(CharCliSendPrefs(1, "x"), 0u);
    EXPECT_TRUE(Sent().empty());
}

// ---- Map kinds and the bundle
// ------------------------------------------------------------------------------

TEST_F(ChCliRequestTest, HeroesJoinInOutpostsAndFlagsAndItemsGoInGameMaps) {
    Controlled();
    Sent();
    // The same five calls run under both map kinds. In a game map the two hero requests are
    // dropped and the other three leave; in an outpost it is the other way round.
    g_chCliTestModules.mapKind = MISSION_MAP_GAME;
    CharCliHeroAdd(3);
    CharCliHeroKick(CHAR_HEROES);
    CharCliCompassFlag({1, 2, 0, 0});
    CharCliItemTargetUse(5);
    CharCliTargetAction0(9, 1);
    EXPECT_EQ(SentIds(),
              (std::vector<uint32_t>{CHAR_CLI_AI_FLAG_ALL, CHAR_CLI_ITEM_USE, CHAR_CLI_TARGET_ACTION_0}));
    g_chCliTestModules.mapKind = MISSION_MAP_OUTPOST;
    CharCliHeroAdd(3);
    CharCliHeroKick(CHAR_HEROES);
    CharCliCompassFlag({1, 2, 0, 0});
    CharCliItemTargetUse(5);
    CharCliTargetAction0(9, 1);
    const std::vector<ChTestSent> sent = Sent();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].id, (uint32_t)CHAR_CLI_HERO_ADD);
    EXPECT_EQ(sent[1].id, (uint32_t)CHAR_CLI_HERO_KICK);
    // CHAR_HEROES goes out unchanged as the hero word, so the kick must not refuse this value the
    // way it might refuse a bad hero id.
    EXPECT_EQ(sent[1].words[0], CHAR_HEROES);
}

// The roster's requests: the pool hero first takes or loses the player's look (the composite's appearance
// word as its on value, the player's name) or is disabled, then the kick goes in an outpost only and 86 in
// any map with the chatter + 1, or 0 for a dismissal.
TEST_F(ChCliRequestTest, RosterRequestsChangeTheHeroThenKickAndCommand) {
    constexpr uint32_t HERO = 12, LOOK = 0x2a51;
    g_chCliTestModules.playerId = PLAYER;
    g_charCliModuleHooks.compositeGetPlayerAppearance = [] { return LOOK; };
    Controlled();
    CharCliHeroData data = {};
    data.hero = HERO;
    // The hero has to be in the pool first. Without this the look and the disabling could not be
    // stored, which is the case that hero 13 covers at the end.
    CharCliHeroDataAdd(data);
    Sent();
    struct Case {
        uint32_t mapKind;
        bool dismiss;
        // The command carries this value plus 1: a choice of 2 goes out as 3 and a choice of 0 as
        // 1. That keeps 0 free to mean a dismissal.
        uint32_t choice;
        std::vector<std::vector<uint32_t>> sent; // id, then the words
        // The hero's state after the row. The rows share one pool record, so their order matters:
        // the dismissal in the second row disables the hero, and the store in the third gives back
        // the look but leaves disabled at 1.
        uint32_t appearanceSet, disabled;
    };
    const uint32_t KICK = CHAR_CLI_HERO_KICK, COMMAND = CHAR_CLI_HERO_COMMAND;
    const Case cases[] = {
        {MISSION_MAP_OUTPOST, false, 2, {{KICK, HERO}, {COMMAND, HERO, 3}}, LOOK, 0},
        {MISSION_MAP_OUTPOST, true, 0, {{KICK, HERO}, {COMMAND, HERO, 0}}, 0, 1},
        {MISSION_MAP_GAME, false, 0, {{COMMAND, HERO, 1}}, LOOK, 1},
        {MISSION_MAP_GAME, true, 0, {{COMMAND, HERO, 0}}, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.mapKind << (c.dismiss ? " dismiss" : " store"));
        g_chCliTestModules.mapKind = c.mapKind;
        if (c.dismiss)
            CharCliHeroKickFromRoster(HERO);
        else
            CharCliHeroCommand(HERO, c.choice);
        // Each message is flattened to its id followed by its words, so one comparison catches a
        // wrong order, a missing message and an extra word.
        std::vector<std::vector<uint32_t>> sent;
        for (const ChTestSent& each : Sent()) {
            sent.push_back({each.id});
            sent.back().insert(sent.back().end(), each.words.begin(), each.words.end());
        }
        EXPECT_EQ(sent, c.sent);
        const CharCliHeroRecord* hero = CharCliHeroGetData(HERO);
        ASSERT_NE(hero, nullptr);
        EXPECT_EQ(hero->appearanceSet, c.appearanceSet);
        EXPECT_EQ(CharCliHeroIsDisabled(HERO), c.disabled);
        // The player's name stays once taken: a dismissal forgets only the look.
        EXPECT_EQ(std::u16string(hero->name), u"Player");
    }
    // A hero the pool does not hold: both changes are logged, the requests still go to the server.
    g_chCliTestModules.mapKind = MISSION_MAP_GAME;
    CharCliHeroKickFromRoster(HERO + 1);
    EXPECT_EQ(ChCliTestErrorCount("HeroDisable (hero 13): Hero not in hero pool"), 1u);
    EXPECT_EQ(SentIds(), std::vector<uint32_t>{CHAR_CLI_HERO_COMMAND});
}

// A transaction sends 74 unless a quantity tells the server something: given quantities that are each their
// item's whole stack are dropped; a part of a stack, an item the item module does not hold or quantities on
// the received side send 77.
TEST_F(ChCliRequestTest, WholeStacksGoOutWithoutQuantities) {
    Controlled();
    // Item 11 becomes a stack of 5 and item 12 a stack of 3. Item 13 is left out on purpose, to
    // serve as the one the item module does not hold.
    for (const auto& [item, quantity] : {std::pair<uint32_t, uint32_t>{11, 5}, {12, 3}}) {
        ItemCliOnGeneral({item, 40, 4, 0, 0, 0, 0, 0, 0}, false);
        ItemCliOnQuantity(item, quantity);
    }
    Sent();
    const uint32_t items[] = {11, 12}, unknown[] = {11, 13};
    // In part, item 11 is given whole but only 2 of the 3 in stack 12 are. One partial stack is
    // enough to send the quantities for the whole transaction.
    const uint8_t whole[] = {5, 3}, part[] = {5, 2}, one[] = {1, 1};
    struct Case {
        const char* name;
        const uint32_t* given;
        const uint8_t* quantities;
        const uint8_t* received;
        uint32_t id;
    };
    const Case cases[] = {
        {"whole stacks", items, whole, nullptr, CHAR_CLI_TRANSACT},
        {"no quantities", items, nullptr, nullptr, CHAR_CLI_TRANSACT},
        {"part of a stack", items, part, nullptr, CHAR_CLI_TRANSACT_QUANTITIES},
        {"an unknown item", unknown, whole, nullptr, CHAR_CLI_TRANSACT_QUANTITIES},
        {"received quantities", items, whole, one, CHAR_CLI_TRANSACT_QUANTITIES},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The received side names two items in every row, so what decides the message is whether
        // quantities come with them, not whether items are received. Both messages return 0.
        EXPECT_EQ(CharCliTransact(1, 0, 2, c.given, c.quantities, 0, 2, items, c.received), 0u);
        EXPECT_EQ(SentIds(), std::vector<uint32_t>{c.id});
    }
}

TEST_F(ChCliRequestTest, ABundleIsDroppedOnlyWhileOneIsCarried) {
    ChCliBase* object = Controlled();
    Sent();
    CharCliDropBundle();
    // Holding something in slot 0 is not enough. Its last argument must be CHAR_CARRIED_BUNDLE, so
    // this call and the earlier one with an empty slot both send nothing.
    object->SetEquipment(0, 40, 2);
    CharCliDropBundle();
    EXPECT_TRUE(Sent().empty());
    object->SetEquipment(0, 41, CHAR_CARRIED_BUNDLE);
    CharCliDropBundle();
    EXPECT_EQ(SentIds(), std::vector<uint32_t>{CHAR_CLI_BUNDLE_DROP});
}

// ---- Walking
// ------------------------------------------------------------------------------------------------

struct ChReqTestCode {
    // Each input is -1, 0 or 1: forward is positive ahead and negative back, and side tells the
    // two sideways keys apart.
    int forward, side;
    uint32_t code;
};
// The nine input pairs share eight codes, because no input at all sends 1, the same as straight
// ahead. The codes for walking back are those for walking forward plus 3: 2, 1, 3 become 5, 4, 6.
const ChReqTestCode s_chReqTestCodes[] = {
    {1, -1, 2},  {1, 0, 1},  {1, 1, 3},  // forward
    {0, -1, 7},  {0, 0, 1},  {0, 1, 8},  // none
    {-1, -1, 5}, {-1, 0, 4}, {-1, 1, 6}, // back
};

TEST_F(ChCliRequestTest, AKeyWalkSendsThePositionTheScaledDirectionAndTheCodeOfTheInputs) {
    Controlled(30, 40);
    // The scripted path ends 100 units along x from the start, so the walk in direction {1, 0}
    // finds a way and the character does move.
    MapFakeGetScript().walk = {{130, 40, 0, 0}};
    Sent();
    for (const ChReqTestCode& c : s_chReqTestCodes) {
        SCOPED_TRACE(testing::Message() << c.forward << " " << c.side);
        // The position is read again before each call, since the message must carry where the
        // character stands when the key is pressed and not where an earlier pass began.
        const MapPoint at = Position(AGENT);
        CharCliMoveDirection({1, 0}, 50, c.forward, c.side, true);
        const std::vector<ChTestSent> sent = Sent();
        ASSERT_EQ(sent.size(), 1u);
        ASSERT_EQ(sent[0].id, (uint32_t)CHAR_CLI_MOVE_DIRECTION);
        EXPECT_EQ(sent[0].F(0), at.x);
        EXPECT_EQ(sent[0].F(1), at.y);
        EXPECT_EQ(sent[0].words[2], at.plane);
        // The unit direction is multiplied by the distance: {1, 0} times 50 gives 50 in word 3 and
        // 0 in word 4.
        EXPECT_EQ(sent[0].F(3), 50.0f);
        EXPECT_EQ(sent[0].F(4), 0.0f);
        EXPECT_EQ(sent[0].words[5], c.code);
    }
    // Not asked to send: the walk starts all the same.
    RemoveAgent(AGENT);
    // A new character is set up so that the movement checked below comes from the unsent walk and
    // is not left over from the loop.
    Controlled(30, 40);
    Sent();
    CharCliMoveDirection({1, 0}, 50, 1, 0, false);
    EXPECT_TRUE(Sent().empty());
    EXPECT_TRUE(ChReqTestMoving(AGENT));
}

TEST_F(ChCliRequestTest, AWalkWithoutAPathStopsTheCharacterAndStillSends) {
    Controlled();
    // A scripted route first gives the character a movement. Without it the later check that a
    // pathless walk stops the character would pass with nothing to stop.
    MapFakeGetScript().walk = {{1000, 0, 0, 0}, {1000, 1000, 0, 0}};
    CharCliMoveTo({1000, 1000, 0, 0});
    ASSERT_TRUE(ChReqTestMoving(AGENT));
    Sent();
    MapFakeGetScript().walk.clear();
    CharCliMoveDirection({0, 1}, 50, 1, 0, true);
    EXPECT_FALSE(ChReqTestMoving(AGENT));
    ASSERT_EQ(SentIds(), std::vector<uint32_t>{CHAR_CLI_MOVE_DIRECTION});
    // The click walk behaves like the key walk when there is no path: the server still receives
    // the point that was asked for.
    CharCliMoveTo({-1000, 0, 0, 0});
    const std::vector<ChTestSent> sent = Sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].id, (uint32_t)CHAR_CLI_MOVE_TO);
    EXPECT_EQ(sent[0].F(0), -1000.0f);
}

TEST_F(ChCliRequestTest, AClickOutsideTheMapsRectangleIsDropped) {
    Controlled();
    MathRect rect;
    MapGetRect(&rect);
    Sent();
    // Each point breaks one bound and leaves the other coordinate at 0. The rectangle includes its
    // low edges and excludes its high ones: x1 and y1 themselves are already outside, while the
    // corner (x0, y0) is accepted further down.
    for (const MapPoint& point : {MapPoint{rect.x1, 0, 0, 0}, MapPoint{0, rect.y1, 0, 0},
                                  MapPoint{rect.x0 - 1, 0, 0, 0}, MapPoint{0, rect.y0 - 1, 0, 0}}) {
        CharCliMoveTo(point);
        CharCliSendMapClick(point);
    }
    EXPECT_TRUE(Sent().empty());
    CharCliMoveTo({rect.x0, rect.y0, 0, 0});
    CharCliSendMapClick({rect.x0, rect.y0, 0, 0});
    EXPECT_EQ(SentIds(), (std::vector<uint32_t>{CHAR_CLI_MOVE_TO, CHAR_CLI_MAP_CLICK}));
}

// ---- The position report -------------------------------------------------------------------------------

struct ChReqTestReport {
    const char* what;
    // The position written into the context as the last report before the row runs.
    CharCliPosition last;
    bool sent;
};
// The character stands at (100, 200) on plane 0.
const ChReqTestReport s_chReqTestReports[] = {
    {"1.0 in x", {99, 200, 0, 0}, true},
    {"1.0 in y", {100, 201, 0, 0}, true},
    {"0.99 in x and y", {99.01f, 200.99f, 0, 0}, false},
    {"the same point", {100, 200, 0, 0}, false},
    {"another plane", {100, 200, 2, 0}, true},
    {"none reported yet", CHAR_POSITION_NONE, true},
};

// The threshold applies to each axis by itself. In the 0.99 row both axes are just short of 1, and
// the report is withheld although the straight-line distance is about 1.4. A change of plane is
// enough with no distance at all.
TEST_F(ChCliRequestTest, APositionReportGoesOutFrom1AwayOrOnAnotherPlane) {
    Controlled(100, 200);
    Sent();
    for (const ChReqTestReport& c : s_chReqTestReports) {
        SCOPED_TRACE(c.what);
        m_context->lastReportedPosition = c.last;
        CharCliReportPosition();
        const std::vector<ChTestSent> sent = Sent();
        ASSERT_EQ(sent.size(), c.sent ? 1u : 0u);
        const CharCliPosition& now = m_context->lastReportedPosition;
        if (!c.sent) {
            // A withheld report must not touch the stored position. If it did, a slow walk could
            // creep along below the threshold and never be reported.
            EXPECT_EQ(memcmp(&now, &c.last, sizeof(now)), 0) << "the last report stays";
            continue;
        }
        EXPECT_EQ(sent[0].id, (uint32_t)CHAR_CLI_POSITION_REPORT);
        EXPECT_EQ(sent[0].F(0), 100.0f);
        EXPECT_EQ(sent[0].F(1), 200.0f);
        EXPECT_EQ(sent[0].words[2], 0u);
        // A report that leaves becomes the base for measuring the next one.
        EXPECT_EQ(now.x, 100.0f);
        EXPECT_EQ(now.y, 200.0f);
        EXPECT_EQ(now.plane, 0u);
    }
}

TEST_F(ChCliRequestTest, APositionReportEndsTheLocalMovement) {
    Controlled();
    MapFakeGetScript().walk = {{1000, 0, 0, 0}};
    CharCliMoveTo({1000, 0, 0, 0});
    ASSERT_TRUE(ChReqTestMoving(AGENT));
    CharCliReportPosition();
    EXPECT_FALSE(ChReqTestMoving(AGENT));
}

// ---- Skill use
// ----------------------------------------------------------------------------------------------

// Skills of the test's table: chapter, type and flags.
struct ChReqTestSkill {
    uint32_t skill, chapter, type, flags;
};
const ChReqTestSkill s_chReqTestSkills[] = {
    {10, 1, 14, 0}, // an attack
    {11, 1, 5, 0},
    {12, 1, 0, 0},
    {13, 1, 17, 0},
    {14, 2, 5, 0}, // of a chapter the ordinary player does not have
    {15, 1, 3, 0}, // used on the move
    {16, 1, 5, SKILLFLAG_NO_PRE_USE},
};

// The skill tables from their placeholder rows, with the test's skills written in when patched.
void ChReqTestLoadSkills(bool patched) {
    // Every table is built and read before the first is committed, so a failed read returns with
    // the tables in use unchanged.
    const ConstTableList list = ConstSkillTables();
    for (unsigned n = 0; n < list.count; ++n) {
        TArray<uint8_t> bytes;
        ConstWriter writer(&bytes);
        list.tables[n].writePlaceholder(writer);
        if (n == 0 && patched) {
            for (const ChReqTestSkill& s : s_chReqTestSkills) {
                // Rows lie one after another by skill id, so skill 10 begins at ten times the
                // record size. The test's values go into the first table only.
                uint8_t* record = bytes.Ptr() + s.skill * list.tables[n].recordBytes;
                memcpy(record + 8, &s.chapter, 4); // after the id and the key: chapter, type, flags
                memcpy(record + 12, &s.type, 4);
                memcpy(record + 16, &s.flags, 4);
            }
        }
        ConstReader reader(bytes.Ptr(), bytes.Count());
        ASSERT_TRUE(list.tables[n].read(reader));
    }
    for (unsigned n = 0; n < list.count; ++n) list.tables[n].commit();
}

// The mission hook is a plain lambda without captures, so the value it returns lives here. Tests
// change it between calls.
uint32_t g_chReqTestMission = 0;

class ChCliSkillUseTest : public ChCliTestObject {
protected:
    void SetUp() override {
        ChCliTestObject::SetUp();
        // A fatal failure in the base SetUp() returns from that function alone, so it is checked
        // here before anything is built on it. The table loader below is wrapped for the same
        // reason.
        if (HasFatalFailure()) return;
        ASSERT_NO_FATAL_FAILURE(ChReqTestLoadSkills(true));
        // Reading a patched type back shows that the byte offsets used by the loader still match
        // the record's layout.
        ASSERT_EQ(ConstSkillGetData(10)->type, 14u);
        g_chReqTestMission = 0;
        g_charCliModuleHooks.missionGetMission = [] { return g_chReqTestMission; };
        // A chapter is open when its bit is set: 0x2 is 1 shifted left by chapter 1, and 0x4 is 1
        // shifted left by chapter 2.
        g_charCliModuleHooks.missionGetChapterMaskPvm = [] { return 0x2u; };
        g_charCliModuleHooks.missionGetChapterMaskPvp = [] { return 0x4u; };
    }
    // The hooks and the placeholder rows are put back before the base class is torn down, so later
    // tests do not see the patched skills.
    void TearDown() override {
        g_charCliModuleHooks.missionGetMission = nullptr;
        g_charCliModuleHooks.missionGetChapterMaskPvm = nullptr;
        g_charCliModuleHooks.missionGetChapterMaskPvp = nullptr;
        ChReqTestLoadSkills(false);
        ChCliTestObject::TearDown();
    }
};

struct ChReqTestUse {
    uint32_t skill;
    // 0 when the message leaves. In the refused rows the value equals 1 shifted left by the
    // skill's chapter: 0x2 for skills 12 and 13 of chapter 1, 0x4 for skill 14 of chapter 2.
    uint32_t result;
    std::vector<uint32_t> sent;
};

TEST_F(ChCliSkillUseTest, TypesZeroAnd17AndClosedChaptersAreRefusedAttacksGoAs39) {
    Controlled();
    Sent();
    const ChReqTestUse cases[] = {
        {10, 0, {CHAR_CLI_SKILL_USE_TYPE14}},
        {11, 0, {CHAR_CLI_SKILL_USE}},
        {12, 0x2, {}},
        {13, 0x2, {}},
        {14, 0x4, {}},
    };
    for (const ChReqTestUse& c : cases) {
        SCOPED_TRACE(c.skill);
        EXPECT_EQ(CharCliSkillUse(c.skill, 3, 9, 1), c.result);
        const std::vector<ChTestSent> sent = Sent();
        std::vector<uint32_t> ids;
        for (const ChTestSent& each : sent) ids.push_back(each.id);
        EXPECT_EQ(ids, c.sent);
        if (sent.empty()) continue;
        EXPECT_EQ(sent[0].words, (std::vector<uint32_t>{c.skill, 3, 9, 1}));
    }
}

TEST_F(ChCliSkillUseTest, TheChapterRuleFollowsThePlayerAndTheMission) {
    // A PvP character has the other mask: chapter 2 open, chapter 1 closed.
    CharCliSetPlayerTeamToken(TEAM);
    // The player is built by hand here instead of through Controlled(), because the data words
    // have to differ before the character is added and taken under control.
    const uint32_t data[CHAR_DATA_WORDS] = {0, 0, 0, 0, 0x800};
    CharCliPlayerSet(PLAYER, AGENT, data, u"Player");
    AddChar(AGENT, CHAR_CLASS_PLAYER_BASE + PLAYER, TEAM);
    Post(NOTIFY_CONTROL, AGENT, 3);
    Sent();
    EXPECT_EQ(CharCliSkillUse(11, 0, 9, 1), 0x2u);
    EXPECT_EQ(CharCliSkillUse(14, 0, 9, 1), 0u);
    EXPECT_EQ(SentIds(), std::vector<uint32_t>{CHAR_CLI_SKILL_USE});
    // Missions that make every skill available, or sealed-deck ones, lift it; types 0 and 17 stay refused.
    for (uint32_t mission : {721u, 796u}) {
        g_chReqTestMission = mission;
        EXPECT_EQ(CharCliSkillUse(11, 0, 9, 1), 0u);
        EXPECT_EQ(CharCliSkillUse(12, 0, 9, 1), 0x2u);
        // Two uses were tried but one message is expected: skill 11 leaves, and skill 12 is still
        // refused for its type.
        EXPECT_EQ(SentIds(), std::vector<uint32_t>{CHAR_CLI_SKILL_USE});
    }
}

TEST_F(ChCliSkillUseTest, OnlyInAGameMapWithALivingCharacter) {
    // Without a character, and later in an outpost, the result is 0, the same as for a skill that
    // was sent. Only the empty record at the end shows that nothing left.
    EXPECT_EQ(CharCliSkillUse(11, 0, 9, 1), 0u);
    Controlled();
    g_chCliTestModules.mapKind = MISSION_MAP_OUTPOST;
    EXPECT_EQ(CharCliSkillUse(11, 0, 9, 1), 0u);
    g_chCliTestModules.mapKind = MISSION_MAP_GAME;
    CharCliAgentStatusSet(AGENT, CHAR_STATUS_DEAD);
    EXPECT_EQ(CharCliSkillUse(11, 0, 9, 1), ~(CHAR_STATUS_DEAD >> 4));
    EXPECT_TRUE(Sent().empty());
}

TEST_F(ChCliSkillUseTest, ASkillStopsTheCharacterUnlessItIsUsedOnTheMove) {
    Controlled();
    MapFakeGetScript().walk = {{1000, 0, 0, 0}};
    CharCliMoveTo({1000, 0, 0, 0});
    // Skill 15 moves freely because of its type and skill 16 because of its flag. They have to run
    // before skill 11, which ends the walk that all three share.
    for (uint32_t skill : {15u, 16u}) {
        EXPECT_EQ(CharCliSkillUse(skill, 0, 9, 1), 0u);
        EXPECT_TRUE(ChReqTestMoving(AGENT)) << skill;
    }
    EXPECT_EQ(CharCliSkillUse(11, 0, 9, 1), 0u);
    EXPECT_FALSE(ChReqTestMoving(AGENT));
}

// ---- The preference block ---------------------------------------------------------------------------------

TEST_F(ChCliRequestTest, APreferenceBlockGoesOutUpTo256Bytes) {
    // One byte longer than the limit, so the oversized call still points at memory that exists.
    std::string block(CHAR_PREF_BYTES + 1, '\x5A');
    EXPECT_EQ(CharCliSendPrefs(4, block.data()), 0u) << "no controlled character";
    Controlled();
    Sent();
    EXPECT_EQ(CharCliSendPrefs(CHAR_PREF_BYTES + 1, block.data()), 0u);
    EXPECT_EQ(ChCliTestErrorCount("CharCliSendPrefs"), 1u);
    EXPECT_TRUE(Sent().empty());
    // The limit itself is allowed, and 1 is returned when the block leaves. Refusals return 0, the
    // opposite of the transactions and skill uses above.
    EXPECT_EQ(CharCliSendPrefs(CHAR_PREF_BYTES, block.data()), 1u);
    const std::vector<ChTestSent> sent = Sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].id, (uint32_t)CHAR_CLI_PREFS);
    // The first word holds the byte count, and the bytes follow packed from the second word on.
    EXPECT_EQ(sent[0].words[0], CHAR_PREF_BYTES);
    EXPECT_EQ(memcmp(&sent[0].words[1], block.data(), CHAR_PREF_BYTES), 0);
}

} // namespace
