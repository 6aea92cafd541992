// ChCliBaseTest.cpp: the character object on the agent engine over the map fake: what creation and control
// make of it (and what the server may name that it cannot take), key and click walks with their paces and
// paths, move-finished notifications, turning and its facing messages, and its two timers on the agent clock.
#include "Vq/Char/Cli/Tests/ChCliTestObject.h"

#include "Vq/AgentView/AgentView.h"
#include "Vq/AgentView/AvChar.h"
#include "Vq/AgentView/AvCharData.h"
#include "Vq/AgentView/AvManager.h"

#include <cmath>

namespace {

constexpr float CH_BASE_TEST_SPEED = 200; // the agents' maximum speed, units per second
constexpr float CH_BASE_TEST_TURN_RATE = 2.0943952f;

float ChBaseTestSpeed(uint32_t agent) {
    float x = 0, y = 0;
    AgentGetVelocity(&x, &y, agent);
    return std::sqrt(x * x + y * y) / CH_BASE_TEST_SPEED;
}

MathVec2 ChBaseTestFacing(uint32_t agent) {
    MathVec2 facing;
    AgentGetDirection(&facing.x, &facing.y, agent);
    return facing;
}

using ChCliBaseTest = ChCliTestObject;

// ---- Creation and control ---------------------------------------------------------------------------------

TEST_F(ChCliBaseTest, TheLocalPlayersCharacterBecomesTheControlledObjectAndLeavesIt) {
    ChCliBase* object = Controlled(10, 20);
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(m_context->playerControlledChar, object);
    EXPECT_EQ(m_context->controlledPlayerId, PLAYER);
    EXPECT_TRUE(object->IsControlled());
    EXPECT_EQ(AvGetFocusAgent(), AGENT);
    EXPECT_TRUE(AvCharExists(AGENT));

    // A character of the same player made again (the map changed) is the controlled one at once.
    m_context->lastReportedPosition = {1, 2, 0, 0};
    RemoveAgent(AGENT);
    EXPECT_EQ(m_context->playerControlledChar, nullptr);
    EXPECT_EQ(m_context->lastReportedPosition.x, HUGE_VALF);
    EXPECT_FALSE(AvCharExists(AGENT));
    AddChar(AGENT + 1, CHAR_CLASS_PLAYER_BASE + PLAYER, TEAM);
    EXPECT_EQ(m_context->playerControlledChar, Object(AGENT + 1));
    EXPECT_TRUE(Object(AGENT + 1)->IsControlled());
}

TEST_F(ChCliBaseTest, ANonPlayerTakesItsDefinitionsFlags) {
    const uint32_t data[CHAR_DATA_WORDS] = {0, 0, 0, 0, 0x1010};
    CharCliNpcClassSet(3, data, u"");
    AddChar(20, CHAR_CLASS_MONSTER_BASE + 3, TEAM);
    ASSERT_NE(Object(20), nullptr);
    EXPECT_EQ(Object(20)->m_flags, CHAR_OBJ_DEF_BIT4 | CHAR_OBJ_NO_TURNING);
    EXPECT_TRUE(AvCharExists(20));
    EXPECT_EQ(m_context->playerControlledChar, nullptr);
}

// The server moving a character to another team (agent message 47 sets both worlds' tokens; the shown
// world's agent tells the object) changes the allegiance its view shows.
TEST_F(ChCliBaseTest, ATeamChangeGivesTheViewTheNewAllegiance) {
    DefineClass(3);
    CharCliSetPlayerTeamToken(TEAM);
    AddChar(20, CHAR_CLASS_MONSTER_BASE + 3, TEAM);
    ASSERT_EQ(AvGetAllegiance(20), (uint32_t)CHAR_ALLEGIANCE_NPC);
    const struct {
        uint32_t team;
        uint32_t allegiance;
    } cases[] = {
        {0x666F6531, CHAR_ALLEGIANCE_HOSTILE},
        {CHAR_TEAM_ANIMAL, CHAR_ALLEGIANCE_ANIMAL},
        {CHAR_TEAM_NEUTRAL_N, CHAR_ALLEGIANCE_NEUTRAL},
        {TEAM, CHAR_ALLEGIANCE_NPC},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.team);
        for (uint32_t world : {WORLD_SYNC, WORLD_ASYNC}) AgWorldAgent(AgContextGet(), world, 20)->SetTeam(c.team);
        Deliver();
        AvManagerFindChar(20)->ApplyUnboundEffects(); // as the view's next frame does
        EXPECT_EQ(AvGetAllegiance(20), c.allegiance);
    }
}

// What the server may name that the module cannot take: the object stays out of the game (no view, no
// control), with one Error line, until the server destroys it.
struct ChBaseTestRefusal {
    const char* what;
    uint32_t classId;
    uint32_t team;
    uint32_t control; // the control word handed over after creation, 0 for none
    const char* line;
};
const ChBaseTestRefusal s_chBaseTestRefusals[] = {
    {"neither base", 0x40000001, 0x74656D31, 0, "of no character base"},
    {"unknown definition", CHAR_CLASS_MONSTER_BASE + 9, 0x74656D31, 0, "never defined"},
    {"foreign team", CHAR_CLASS_PLAYER_BASE + 5, 0x666F6531, 0, "has team"},
    {"control of a non-player", CHAR_CLASS_MONSTER_BASE + 3, 0x74656D31, 1, "not a player's"},
    {"control of a foreign team", CHAR_CLASS_PLAYER_BASE + 6, 0x666F6531, 1, "of team"},
};

TEST_F(ChCliBaseTest, WhatTheModuleCannotTakeIsLoggedAndLeftOut) {
    const uint32_t data[CHAR_DATA_WORDS] = {};
    CharCliNpcClassSet(3, data, u"");
    CharCliSetPlayerTeamToken(TEAM);
    m_context->controlledPlayerId = PLAYER;
    uint32_t agent = 30;
    for (const ChBaseTestRefusal& c : s_chBaseTestRefusals) {
        SCOPED_TRACE(c.what);
        CLogRecorder log;
        AddChar(agent, c.classId, c.team);
        if (c.control) Post(NOTIFY_CONTROL, agent, c.control);
        ChCliBase* object = Object(agent);
        ASSERT_NE(object, nullptr);
        EXPECT_FALSE(object->IsControlled());
        EXPECT_EQ(m_context->playerControlledChar, nullptr);
        EXPECT_EQ(log.Count(LOG_ERROR, c.line), 1u);
        EXPECT_EQ(AvCharExists(agent), c.control != 0); // refused control leaves the character as it was
        RemoveAgent(agent);
        EXPECT_EQ(Object(agent), nullptr);
        ++agent;
    }
}

// ---- Walking by keys
// ------------------------------------------------------------------------------------------

TEST_F(ChCliBaseTest, AKeyWalkWhosePointsAllLieWithin1StartsNoMove) {
    ChCliBase* object = Controlled();
    MapFakeGetScript().walk = {{0.5f, 0, 0, 0}, {0.95f, 0, 0, 0}, {0.6f, 0.6f, 0, 0}};
    const uint32_t moveId = object->m_moveId;
    EXPECT_EQ(object->WalkByKeys(Position(AGENT), {1, 0}, {100, 0}, 1), 0u);
    EXPECT_EQ(object->m_moveId, moveId);
    EXPECT_EQ(ChBaseTestSpeed(AGENT), 0.0f);
    EXPECT_FALSE(AgentPointIsValid(object->m_path[0]));
}

// The pace of a key walk: the code's factor times how straight the first point lies ahead (at least 0.33).
struct ChBaseTestPace {
    const char* what;
    MathVec2 direction;
    uint32_t code;
    MapPoint first;
    float speed;
    MathVec2 facing; // the code's facing rule on the walking direction
};
const ChBaseTestPace s_chBaseTestPaces[] = {
    {"forward", {1, 0}, 1, {100, 0, 0, 0}, 1.0f, {1, 0}},
    {"backward", {-1, 0}, 4, {-100, 0, 0, 0}, 0.66f, {1, 0}},
    {"backward, first point at a right angle", {-1, 0}, 4, {0, 100, 0, 0}, 0.66f * 0.33f, {1, 0}},
    {"sideways", {0, 1}, 7, {0, 100, 0, 0}, 0.75f, {1, 0}},
    {"forward, first point at 60 degrees", {1, 0}, 1, {50, 86.60254f, 0, 0}, 0.51f, {1, 0}},
};

TEST_F(ChCliBaseTest, AKeyWalkGoesAtItsCodesPaceTimesItsDirectionFactor) {
    for (const ChBaseTestPace& c : s_chBaseTestPaces) {
        SCOPED_TRACE(c.what);
        ChCliBase* object = Controlled();
        MapFakeGetScript().walk = {{0.5f, 0, 0, 0}, c.first, {300, 300, 0, 0}};
        EXPECT_EQ(object->WalkByKeys(Position(AGENT), c.direction, {100 * c.direction.x, 100 * c.direction.y},
                                     c.code),
                  1u);
        EXPECT_NEAR(ChBaseTestSpeed(AGENT), c.speed, 1e-4f);
        EXPECT_NEAR(ChBaseTestFacing(AGENT).x, c.facing.x, 1e-3f);
        EXPECT_NEAR(ChBaseTestFacing(AGENT).y, c.facing.y, 1e-3f);
        // The point after the first waits in the path; the near one was dropped.
        EXPECT_EQ(object->m_path[0].x, 300);
        EXPECT_FALSE(AgentPointIsValid(object->m_path[1]));
        EXPECT_EQ(m_context->lastReportedPosition.x, HUGE_VALF);
        RemoveAgent(AGENT);
    }
}

TEST_F(ChCliBaseTest, AHeldDeadOrPinnedCharacterWalksNowhere) {
    ChCliBase* object = Controlled();
    MapFakeGetScript().walk = {{100, 0, 0, 0}};
    for (auto hold :
         {+[](ChCliBase* o) { o->SetHeld(true); }, +[](ChCliBase* o) { o->SetStatus(CHAR_STATUS_DEAD); },
          +[](ChCliBase* o) { o->SetStatus(CHAR_STATUS_NO_MOVE); }}) {
        hold(object);
        EXPECT_EQ(object->WalkByKeys(Position(AGENT), {1, 0}, {100, 0}, 1), 0u);
        EXPECT_EQ(ChBaseTestSpeed(AGENT), 0.0f);
        object->SetHeld(false);
        object->SetStatus(0);
    }
    EXPECT_EQ(object->WalkByKeys(Position(AGENT), {1, 0}, {100, 0}, 1), 1u);
}

// ---- The path and move-finished notifications
// ---------------------------------------------------------------

TEST_F(ChCliBaseTest, AMoveFinishedWithAnOlderMoveIdDoesNotAdvanceThePath) {
    ChCliBase* object = Controlled();
    MapFakeGetScript().walk = {{100, 0, 0, 0}, {200, 0, 0, 0}, {500, 0, 0, 0}};
    const MapPoint target = {500, 0, 0, 0};
    ASSERT_EQ(object->WalkToPoint(target), 1u);
    EXPECT_EQ(object->m_path[0].x, 200);
    const uint32_t moveId = object->m_moveId;

    Post(NOTIFY_ARRIVED, AGENT, moveId - 1);
    EXPECT_EQ(object->m_moveId, moveId);
    EXPECT_FALSE(AgentPointIsValid(object->m_path[0])) << "the path is given up";

    // With the current id the next point is taken and the path moves up.
    ASSERT_EQ(object->WalkToPoint(target), 1u);
    Post(NOTIFY_ARRIVED, AGENT, object->m_moveId);
    EXPECT_EQ(AgWorldAgent(AgContextGet(), WORLD_ASYNC, AGENT)->m_targetPoint.x, 200);
    EXPECT_EQ(object->m_path[0].x, 500) << "the walk's last point is the target itself";
    EXPECT_FALSE(AgentPointIsValid(object->m_path[1]));
    EXPECT_NEAR(ChBaseTestSpeed(AGENT), 1.0f, 1e-4f);
}

TEST_F(ChCliBaseTest, ThePathOfAKeyWalkKeepsItsPaceAndFollowsTheKeysDirection) {
    ChCliBase* object = Controlled();
    MapFakeGetScript().walk = {{-100, 0, 0, 0}, {-300, -100, 0, 0}};
    ASSERT_EQ(object->WalkByKeys(Position(AGENT), {-1, 0}, {-100, 0}, 4), 1u);
    AdvanceAsync(600); // 132 units a second: not there yet
    Post(NOTIFY_ARRIVED, AGENT, object->m_moveId);
    // From about (-79, 0) toward (-300, -100): the walk's direction (-1, 0) against that step, at the back
    // pace.
    const MapPoint at = Position(AGENT);
    const float dx = -300 - at.x, dy = -100 - at.y, length = std::sqrt(dx * dx + dy * dy);
    EXPECT_NEAR(ChBaseTestSpeed(AGENT), 0.66f * (-dx / length), 1e-3f);
}

// ---- Turning and facing
// -------------------------------------------------------------------------------------

TEST_F(ChCliBaseTest, TheSameTurnTwiceSendsTheFacingOnce) {
    ChCliBase* object = Controlled();
    Sent();
    object->SetTurn(0.5f);
    object->SetTurn(0.5f);
    std::vector<ChTestSent> sent = Sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].id, (uint32_t)CHAR_CLI_FACING);
    EXPECT_EQ(sent[0].F(0), HUGE_VALF);
    EXPECT_EQ(sent[0].F(1), 0.5f);
    EXPECT_EQ(object->m_turn, 0.5f);

    // Ending the turn reports the angle reached, once.
    AdvanceAsync(500);
    object->SetTurn(0);
    object->SetTurn(0);
    sent = Sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_NEAR(sent[0].F(0), 0.5f * CH_BASE_TEST_TURN_RATE * 0.5f, 1e-3f);
    EXPECT_EQ(sent[0].F(1), 1.0f);

    object->SetTurn(-1);
    sent = Sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].F(0), -HUGE_VALF);
    EXPECT_EQ(sent[0].F(1), 1.0f);
}

TEST_F(ChCliBaseTest, ADeadHeldOrUncontrolledObjectOnlyClearsItsTurn) {
    ChCliBase* object = Controlled();
    object->SetTurn(0.5f);
    Sent();
    object->SetStatus(CHAR_STATUS_DEAD);
    EXPECT_EQ(object->m_turn, 0.0f);
    object->SetTurn(0.7f);
    EXPECT_EQ(object->m_turn, 0.0f);
    EXPECT_TRUE(Sent().empty());

    object->SetStatus(0);
    object->SetHeld(true);
    object->SetTurn(0.7f);
    EXPECT_EQ(object->m_turn, 0.0f);

    AddChar(40, CHAR_CLASS_PLAYER_BASE + 9, TEAM);
    Object(40)->m_turn = 0.3f;
    Object(40)->SetTurn(0.7f);
    EXPECT_EQ(Object(40)->m_turn, 0.0f);
    EXPECT_TRUE(Sent().empty());
}

// ---- Timers on the agent clock
// --------------------------------------------------------------------------------

TEST_F(ChCliBaseTest, KeyTurningTurnsTowardTheDirection250MsLater) {
    ChCliBase* object = Controlled();
    Sent();
    object->SetDirection(0, 1); // a quarter turn from facing +x
    object->SetKeyTurning(true);
    AdvanceSync(249);
    EXPECT_TRUE(Sent().empty());
    AdvanceSync(1);
    const std::vector<ChTestSent> sent = Sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].id, (uint32_t)CHAR_CLI_FACING);
    EXPECT_NEAR(sent[0].F(0), 1.5707964f, 1e-5f);
    EXPECT_EQ(sent[0].F(1), 1.0f); // a quarter turn is past half of 2pi/3
    AdvanceAsync(1000);
    EXPECT_NEAR(ChBaseTestFacing(AGENT).y, 1.0f, 1e-4f);

    // A small difference turns at twice its share of the rate; below 0.1 of it nothing turns.
    object->SetDirection(std::cos(1.5707964f + 0.2f), std::sin(1.5707964f + 0.2f));
    AdvanceSync(250);
    std::vector<ChTestSent> small = Sent();
    ASSERT_EQ(small.size(), 1u);
    EXPECT_NEAR(small[0].F(1), 2 * 0.2f / CH_BASE_TEST_TURN_RATE, 1e-4f);
    AdvanceAsync(1000);
    object->SetDirection(std::cos(1.5707964f + 0.25f), std::sin(1.5707964f + 0.25f));
    AdvanceSync(250);
    EXPECT_TRUE(Sent().empty());
}

TEST_F(ChCliBaseTest, AMovementUpdateWaitsWhileTheCharacterTurnsOrWalks) {
    ChCliBase* object = Controlled();
    object->SetTurn(0.5f);
    Sent();
    object->SetDirection(0, 1);
    object->SetKeyTurning(true);
    AdvanceSync(250);
    EXPECT_TRUE(Sent().empty());
    EXPECT_TRUE(object->IsLinked()) << "scheduled again";
    EXPECT_EQ(object->GetTargetMs(), AgentTimerGetTime() + 250);
    object->SetTurn(0);
    Sent();
    AdvanceSync(250);
    EXPECT_EQ(SentIds(), std::vector<uint32_t>{CHAR_CLI_FACING});
}

TEST_F(ChCliBaseTest, AClickWalkIsCheckedEvery100MsWhileItMoves) {
    ChCliBase* object = Controlled();
    MapFakeGetScript().walk = {{1000, 0, 0, 0}, {1000, 1000, 0, 0}};
    AdvanceSync(1000);
    ASSERT_EQ(object->WalkToPoint({1000, 1000, 0, 0}), 1u);
    EXPECT_NEAR(object->m_direction.x, std::sqrt(0.5f), 1e-5f); // toward the point clicked
    AdvanceSync(99);
    EXPECT_EQ(object->m_lastMoveTime, 0u);
    AdvanceSync(1);
    EXPECT_EQ(object->m_lastMoveTime, 1100u);
    // The direction is the velocity, along the path's first leg.
    EXPECT_NEAR(object->m_direction.x, CH_BASE_TEST_SPEED, 1e-3f);
    EXPECT_EQ(object->m_direction.y, 0);
    AdvanceSync(100);
    EXPECT_EQ(object->m_lastMoveTime, 1200u);

    // Stopped, the checks go on for 2 s after the last movement, then end.
    object->Stop();
    AdvanceSync(1999);
    EXPECT_TRUE(object->IsLinked());
    AdvanceSync(300);
    EXPECT_FALSE(object->IsLinked());
}

TEST_F(ChCliBaseTest, TheTimersFollowTheServerSettingTheClock) {
    ChCliBase* object = Controlled();
    object->SetDirection(0, 1);
    object->SetKeyTurning(true);
    AdvanceSync(100);
    AgContextGet()->world[WORLD_SYNC].timerQueue.SetTime(50000);
    Sent();
    AdvanceSync(149);
    EXPECT_TRUE(Sent().empty());
    AdvanceSync(1);
    EXPECT_EQ(SentIds(), std::vector<uint32_t>{CHAR_CLI_FACING});
    EXPECT_FALSE(object->IsLinked());
}

// ---- State
// ---------------------------------------------------------------------------------------------------

TEST_F(ChCliBaseTest, TheServerPinningTheCharacterStopsItsWalk) {
    ChCliBase* object = Controlled();
    MapFakeGetScript().walk = {{1000, 0, 0, 0}};
    ASSERT_EQ(object->WalkToPoint({1000, 0, 0, 0}), 1u);
    object->SetStatus(CHAR_STATUS_NO_MOVE);
    Deliver();
    EXPECT_EQ(ChBaseTestSpeed(AGENT), 0.0f);
    EXPECT_EQ(object->WalkToPoint({1000, 0, 0, 0}), 0u);
}

TEST_F(ChCliBaseTest, SlotZeroCarriesItsItemsTypeOrNone) {
    ChCliBase* object = Controlled();
    object->SetEquipment(0, 77, CHAR_CARRIED_BUNDLE);
    EXPECT_EQ(object->m_carried, CHAR_CARRIED_BUNDLE);
    object->SetEquipment(3, 78, 2);
    EXPECT_EQ(object->m_carried, CHAR_CARRIED_BUNDLE);
    EXPECT_EQ(object->m_items[3], 78u);
    object->SetEquipment(0, 0, CHAR_CARRIED_BUNDLE);
    EXPECT_EQ(object->m_carried, CHAR_CARRIED_NONE);
}

} // namespace
