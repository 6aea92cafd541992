// AgAgentTest.cpp: the agent object's movement, facing, rotation and event timing on the shown world, and the
// engine's edge cases in one table.
#include "Engine/Agent/Tests/AgTestWorld.h"

#include <cmath>
#include <functional>

namespace {

constexpr uint32_t AG_AGENT_TEST_ID = 7;
constexpr float AG_AGENT_TEST_DEG = 3.1415927f / 180.0f;

// Looks the agent up afresh each time, because AgentClearAll between cases destroys the object and
// a pointer kept from an earlier case would dangle.
AgAgent* AgAgentTestAsync() {
    return AgWorldAgent(AgContextGet(), WORLD_ASYNC, AG_AGENT_TEST_ID);
}

// atan2 gives an angle from -180 to 180 degrees, so a direction turned past 180 reads as negative:
// 187.19 comes back as -172.81.
float AgAgentTestDegrees(MathVec2 direction) {
    return std::atan2(direction.y, direction.x) / AG_AGENT_TEST_DEG;
}

// One row of the edge-case table. The loop in EdgeCasesOfTheEngine creates a new agent from the
// two numbers, calls run, then clears both worlds, so a row depends on no agent left by the row
// before.
struct AgAgentEdgeCase {
    const char* name;
    // In units per second at moveSpeed 1; the moveSpeed passed to AgentMove scales it, so 200 with
    // 0.5 walks at 100.
    float maxSpeed;   // of the agent, created at the origin facing +x
    float facingDeg;
    std::function<void()> run;
};

} // namespace

class AgAgentTest : public AgTestWorld {
protected:
    // Creates the agent at the origin and empties the note list last, so the counts checked by a
    // test cover only what its own commands caused. The shown clock has by then moved on 100 ms,
    // which the resync test relies on.
    static void CreateAgent(float maxSpeed, float facingDeg) {
        AgAgentInit init = Init(AG_AGENT_TEST_ID, 0, 0);
        init.maxSpeed = maxSpeed;
        init.facing = {std::cos(facingDeg * AG_AGENT_TEST_DEG), std::sin(facingDeg * AG_AGENT_TEST_DEG)};
        Create(init);
        AdvanceAsync(100); // past the creation's first contact check
        g_agTestNotes.clear();
    }
    static MapPoint Position() {
        MapPoint p;
        AgentGetPosition(&p, AG_AGENT_TEST_ID);
        return p;
    }
};

TEST_F(AgAgentTest, EdgeCasesOfTheEngine) {
    const AgAgentEdgeCase cases[] = {
        {"rate 100 rad/s turns at the highest rate", 200, 0,
         [] {
             AgentRotate(AG_AGENT_TEST_ID, 1.0f, 100.0f, 1);
             EXPECT_FLOAT_EQ(AgAgentTestAsync()->rotationRate, 62.831856f);
         }},
        {"rate 0.001 rad/s turns at the lowest rate", 200, 0,
         [] {
             AgentRotate(AG_AGENT_TEST_ID, 1.0f, 0.001f, 1);
             EXPECT_FLOAT_EQ(AgAgentTestAsync()->rotationRate, 0.03141593f);
         }},
        {"moveSpeed below the range asserts", 200, 0,
         [] { EXPECT_DEATH(AgentMove(AG_AGENT_TEST_ID, {100, 0, 0, 0}, 0.005f, 0, 1), "AGENT_MIN_MOVE_SPEED"); }},
        {"moveSpeed above the range asserts", 200, 0,
         [] { EXPECT_DEATH(AgentMove(AG_AGENT_TEST_ID, {100, 0, 0, 0}, 1.5f, 0, 1), "AGENT_MAX_MOVE_SPEED"); }},
        {"the world rectangle is padded and cut into cells", 200, 0,
         [] {
             // AgentSetWorldRect replaces the rectangle for the whole engine, so the loaded map's
             // own one is fetched here and set again at the end for the cases that follow.
             MathRect mapRect;
             MapGetRect(&mapRect);
             AgentSetWorldRect({0, 0, 10000, 10000});
             // The padding of 1,024 units goes on every side: 0 - 1,024 = -1,024 and 10,000 +
             // 1,024 = 11,024.
             const MathRect& dims = AgContextGet()->worldDims;
             EXPECT_EQ(dims.x0, -1024.0f);
             EXPECT_EQ(dims.y0, -1024.0f);
             EXPECT_EQ(dims.x1, 11024.0f);
             EXPECT_EQ(dims.y1, 11024.0f);
             for (const AgWorld& world : AgContextGet()->world) {
                 const AgCellRect cells = {-1, -1, 6, 6};
                 EXPECT_TRUE(world.cellMap.Dims() == cells);
             }
             AgentSetWorldRect(mapRect);
         }},
        {"facing rules 2 and 5", 200, 0,
         [] {
             AgAgent* ptr = AgAgentTestAsync();
             ptr->ApplyFacingRule({1, 0}, 2);
             // Rule 2 turns the direction (1, 0) to (2, -1) scaled to length 1, about 26.6 degrees
             // clockwise; rule 5 below turns it 135 degrees clockwise.
             EXPECT_NEAR(ptr->facing.x, 2 / std::sqrt(5.0f), 0.005f);
             EXPECT_NEAR(ptr->facing.y, -1 / std::sqrt(5.0f), 0.005f);
             EXPECT_EQ(ptr->facingAngle, HUGE_VALF);
             ptr->ApplyFacingRule({1, 0}, 5);
             EXPECT_NEAR(ptr->facing.x, -std::sqrt(0.5f), 0.005f);
             EXPECT_NEAR(ptr->facing.y, -std::sqrt(0.5f), 0.005f);
             ptr->ApplyFacingRule({0, 1}, 9); // rules from 9 on keep the facing
             EXPECT_NEAR(ptr->facing.y, -std::sqrt(0.5f), 0.005f);
         }},
        {"170 deg to -170 deg turns +20 deg through pi", 200, 170,
         [] {
             AgentRotate(AG_AGENT_TEST_ID, -170 * AG_AGENT_TEST_DEG, 1.0f, 3);
             AgAgent* ptr = AgAgentTestAsync();
             // The plain difference of -340 degrees is taken the short way round as +20, which is
             // 0.34907 rad or 349.07 ms at 1 rad/s.
             EXPECT_EQ(ptr->timeRotationEnd - ptr->pointTime, 349u); // 20 deg at 1 rad/s, whole ms
             float x, y;
             AdvanceAsync(100);
             AgentGetDirection(&x, &y, AG_AGENT_TEST_ID);
             // 100 ms at 1 rad/s is 0.1 rad or 5.73 degrees, so 170 becomes 175.73.
             EXPECT_NEAR(AgAgentTestDegrees({x, y}), 175.73f, 0.05f);
             AdvanceAsync(200);
             AgentGetDirection(&x, &y, AG_AGENT_TEST_ID);
             // After 300 ms the turn is 17.19 degrees; 187.19 has passed 180 and reads as -172.81.
             EXPECT_NEAR(AgAgentTestDegrees({x, y}), -172.81f, 0.05f);
             // 100 + 200 + 49 makes the full 349 ms, so the rotation's end falls due in exactly
             // this step.
             AdvanceAsync(49);
             AgentGetDirection(&x, &y, AG_AGENT_TEST_ID);
             EXPECT_NEAR(AgAgentTestDegrees({x, y}), -170.0f, 0.01f);
             ASSERT_EQ(g_agTestNotes.size(), 1u);
             EXPECT_EQ(g_agTestNotes[0].code, NOTIFY_ROTATION_FINISHED);
             EXPECT_EQ(g_agTestNotes[0].value, 3u);
         }},
        {"-170 deg to 170 deg turns the other way", 200, -170,
         [] {
             AgentRotate(AG_AGENT_TEST_ID, 170 * AG_AGENT_TEST_DEG, 1.0f, 3);
             AdvanceAsync(100);
             float x, y;
             AgentGetDirection(&x, &y, AG_AGENT_TEST_ID);
             EXPECT_NEAR(AgAgentTestDegrees({x, y}), -175.73f, 0.05f);
         }},
        {"200 x 0.5 over 250 units stops 2,500 ms on", 200, 0,
         [] {
             AgentMove(AG_AGENT_TEST_ID, {250, 0, 0, 0}, 0.5f, 0, 9);
             AgAgent* ptr = AgAgentTestAsync();
             // 200 x 0.5 is 100 units per second, so 250 units take 2.5 s.
             EXPECT_EQ(ptr->m_timeStopMovement - ptr->pointTime, 2500u);
             EXPECT_FLOAT_EQ(std::hypot(ptr->velocity.x, ptr->velocity.y), 100.0f);
             AdvanceAsync(1250);
             EXPECT_NEAR(Position().x, 125.0f, 0.01f);
             EXPECT_TRUE(g_agTestNotes.empty());
             AdvanceAsync(1250);
             // Compared exactly, unlike the midway point: on arrival the agent must stand on the
             // target itself, with no rounding left from velocity times time.
             EXPECT_EQ(Position().x, 250.0f);
             ASSERT_EQ(g_agTestNotes.size(), 1u);
             EXPECT_EQ(g_agTestNotes[0].code, NOTIFY_ARRIVED);
             EXPECT_EQ(g_agTestNotes[0].value, 9u);
             EXPECT_FALSE(ptr->IsMoving());
         }},
        {"a cell event due at 1,000 runs at the end of its 64-ms slot", 200, 0,
         [] {
             AgContextGet()->world[WORLD_ASYNC].timerQueue.SetTime(950);
             AgAgent* ptr = AgAgentTestAsync();
             // The other event times are cleared, since 0 means no event, so that the cell event
             // alone decides the timer's target.
             ptr->timeObstacleEvent = ptr->m_timeRadiusEvent = 0;
             ptr->timeCellEvent = 1000;
             ptr->Reschedule();
             // Slots start at multiples of 64: 1,000 lies in the one from 960 to 1,023, and its
             // last millisecond is the target.
             EXPECT_EQ(ptr->GetTargetMs(), 1023u);
             ptr->timeCellEvent = 0;
             ptr->m_timeStopMovement = 1000; // a segment's end is not moved
             ptr->Reschedule();
             EXPECT_EQ(ptr->GetTargetMs(), 1000u);
             ptr->m_timeStopMovement = 0;
             ptr->Reschedule();
             // With no event time left the timer must leave the queue.
             EXPECT_FALSE(ptr->IsLinked());
         }},
        {"a move within 1 unit snaps and ends 1 ms later", 200, 0,
         [] {
             AgentMove(AG_AGENT_TEST_ID, {0.5f, 0.5f, 0, 0}, 0.5f, 0, 4);
             // The target is 0.71 units away, so the position changes at once, while the arrival
             // note waits for the clock to advance.
             EXPECT_EQ(Position().x, 0.5f);
             AdvanceAsync(0);
             EXPECT_TRUE(g_agTestNotes.empty());
             AdvanceAsync(1);
             ASSERT_EQ(g_agTestNotes.size(), 1u);
             EXPECT_EQ(g_agTestNotes[0].code, NOTIFY_ARRIVED);
             EXPECT_EQ(g_agTestNotes[0].value, 4u);
             EXPECT_EQ(g_agTestNotes[0].other, 0u);
         }},
        {"speed 0 over more than 1 unit does not move and reports a stop", 0, 0,
         [] {
             AgentMove(AG_AGENT_TEST_ID, {500, 0, 0, 0}, 0.5f, 0, 6);
             EXPECT_FALSE(AgAgentTestAsync()->IsMoving());
             AdvanceAsync(1000);
             EXPECT_EQ(Position().x, 0.0f);
             // A move that cannot start is still answered, once and with its own token.
             ASSERT_EQ(g_agTestNotes.size(), 1u);
             EXPECT_EQ(g_agTestNotes[0].code, NOTIFY_STOPPED);
             EXPECT_EQ(g_agTestNotes[0].value, 6u);
         }},
    };
    for (const AgAgentEdgeCase& c : cases) {
        SCOPED_TRACE(c.name);
        CreateAgent(c.maxSpeed, c.facingDeg);
        c.run();
        // Flushing delivers the destroy notes now, so none reaches the next case, which uses the
        // same agent id.
        AgentClearAll(1);
    }
}

TEST_F(AgAgentTest, ARotationWhileMovingNeedsFlag4) {
    for (uint32_t flags : {0u, 0x4u}) {
        SCOPED_TRACE(flags);
        AgAgentInit init = Init(AG_AGENT_TEST_ID, 0, 0);
        init.flags = flags;
        Create(init);
        AgAgent* ptr = AgAgentTestAsync();
        AgentRotate(AG_AGENT_TEST_ID, 1.0f, 1.0f, 1);
        AgentMove(AG_AGENT_TEST_ID, {300, 0, 0, 0}, 0.5f, 0, 2); // ends the rotation silently without 4
        // With flag 4 the rotation must outlast the start of the move.
        EXPECT_EQ(ptr->IsRotating(), flags != 0);
        AgentRotate(AG_AGENT_TEST_ID, 1.0f, 1.0f, 1); // ignored while moving without flag 4
        EXPECT_EQ(ptr->IsRotating(), flags != 0);
        Deliver();
        for (const AgTestNote& note : g_agTestNotes) EXPECT_NE(note.code, NOTIFY_ROTATION_ENDED);
        AgentClearAll(1);
        g_agTestNotes.clear();
    }
}

TEST_F(AgAgentTest, StopAndStopRotationAnswerWithTheirTokens) {
    CreateAgent(200, 0);
    AgentMove(AG_AGENT_TEST_ID, {400, 0, 0, 0}, 1.0f, 0, 11);
    AgentRotate(AG_AGENT_TEST_ID, HUGE_VALF, 1.0f, 12); // ignored: moving without flag 4
    AdvanceAsync(1000);
    AgentStop(AG_AGENT_TEST_ID, 13);
    // One second at 200 units per second, half of the way to the target.
    EXPECT_NEAR(Position().x, 200.0f, 0.01f);
    AgentRotate(AG_AGENT_TEST_ID, HUGE_VALF, 1.0f, 14); // turns without end
    AdvanceAsync(500);
    float x, y;
    AgentGetDirection(&x, &y, AG_AGENT_TEST_ID);
    // 500 ms at 1 rad/s is 0.5 rad, about 28.65 degrees; the same value is expected after the
    // stop.
    EXPECT_NEAR(AgAgentTestDegrees({x, y}), 0.5f / AG_AGENT_TEST_DEG, 0.05f);
    AgentStopRotation(AG_AGENT_TEST_ID, 15);
    AdvanceAsync(500);
    AgentGetDirection(&x, &y, AG_AGENT_TEST_ID);
    EXPECT_NEAR(AgAgentTestDegrees({x, y}), 0.5f / AG_AGENT_TEST_DEG, 0.05f);
    // Just two notes: the answers carry the tokens of the stop calls, 13 and 15, and the
    // interrupted move 11 and rotation 14 get none of their own.
    ASSERT_EQ(g_agTestNotes.size(), 2u);
    EXPECT_EQ(g_agTestNotes[0].code, NOTIFY_STOPPED);
    EXPECT_EQ(g_agTestNotes[0].value, 13u);
    EXPECT_EQ(g_agTestNotes[1].code, NOTIFY_ROTATION_ENDED);
    EXPECT_EQ(g_agTestNotes[1].value, 15u);
    float vx, vy;
    AgentGetVelocity(&vx, &vy, AG_AGENT_TEST_ID);
    EXPECT_EQ(vx, 0.0f);
}

TEST_F(AgAgentTest, ResyncCopiesTheServerStateIntoTheShownWorld) {
    CreateAgent(200, 0);
    AgAgent* twin = AgWorldAgent(AgContextGet(), WORLD_SYNC, AG_AGENT_TEST_ID);
    twin->MoveTo({0, 500, 0, 0}, 0, -1); // the server's agent walks north; world 0's clock stays at 0
    AgentMove(AG_AGENT_TEST_ID, {300, 0, 0, 0}, 0.5f, 0, 21); // the client predicts east
    EXPECT_TRUE(AgTrackIsClientOwned(AgContextGet(), AG_AGENT_TEST_ID));
    AgentResyncAll();
    // Reads the flag itself, because AgTrackIsClientOwned also returns true while controlledAgent
    // names the agent, and AgTrackForget leaves that field alone.
    EXPECT_FALSE(AgContextGet()->tracks.states[AG_AGENT_TEST_ID].clientControlled);
    AgAgent* ptr = AgAgentTestAsync();
    // World 1 (at 100 ms) sees the twin 10 units along and follows it to its target.
    EXPECT_NEAR(Position().y, 10.0f, 0.01f);
    EXPECT_EQ(Position().x, 0.0f);
    EXPECT_TRUE(ptr->IsMoving());
    EXPECT_EQ(ptr->m_targetPoint.y, 500.0f);
    Deliver();
    ASSERT_EQ(g_agTestNotes.size(), 1u);
    EXPECT_EQ(g_agTestNotes[0].code, NOTIFY_STOPPED); // the client's move was ended
    // Token 21 is the predicted move's own, as no stop call supplied another.
    EXPECT_EQ(g_agTestNotes[0].value, 21u);
}
