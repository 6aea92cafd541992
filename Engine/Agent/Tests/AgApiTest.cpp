// AgApiTest.cpp: the agent API: the world rectangle and its cells, queries of missing agents, misuse,
// clearing both worlds and the shut-down.
#include "Engine/Agent/Tests/AgTestWorld.h"

#include "Engine/Map/Tests/MapLogCapture.h"

#include <functional>

namespace {

// text goes to EXPECT_DEATH as a regular expression, so the parentheses and bars of an assertion
// are escaped in the table. run holds the call back until the death test executes it.
struct AgApiMisuseCase {
    const char* text; // the assertion's expression
    std::function<void()> run;
};

} // namespace

class AgApiTest : public AgTestWorld {};

TEST_F(AgApiTest, AWorldBeyondSignedByteCellsIsClampedWithAnError) {
    MapLogCapture log;
    AgentSetWorldRect({-300000, 0, 300000, 1000});
    // One error is expected for the call as a whole, although the loop below checks the clamped
    // cells of each world.
    EXPECT_EQ(log.Count(LOG_ERROR, "AgentSetWorldRect"), 1u);
    const AgCellRect cells = {-128, -1, 127, 1};
    for (const AgWorld& world : AgContextGet()->world) EXPECT_TRUE(world.cellMap.Dims() == cells);
    // Inside the rectangle but outside the cells: a handler refuses it.
    EXPECT_FALSE(AgWorldContains(-290000, 500));
    EXPECT_TRUE(AgWorldContains(0, 500));
    EXPECT_FALSE(AgWorldContains(0, 3000));
    EXPECT_FALSE(AgWorldContains(NAN, 0));

    // The capture from the start of the test is still open, so the total stays at the one error of
    // the first call.
    AgentSetWorldRect({0, 0, 10000, 10000});
    EXPECT_EQ(log.Count(LOG_ERROR), 1u); // a map that fits logs nothing
}

TEST_F(AgApiTest, MissingAgentsAnswerZero) {
    Create(Init(3, 0, 0));
    Create(Init(5, 100, 0));
    // Both worlds' agents are destroyed directly and nothing is delivered yet. That holds agent 5
    // in the state between: AgentExists already answers 0 while its object can still be fetched.
    Agent(WORLD_SYNC, 5)->Destroy();
    Agent(WORLD_ASYNC, 5)->Destroy();
    const struct {
        uint32_t id;
        uint32_t exists;
    } cases[] = {
        {3, 1}, {4, 0}, {5, 0} /* being destroyed */, {6, 0} /* beyond the array */, {0xFFFFFFFF, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(AgentExists(c.id), c.exists);
    }
    // 99 and the address of def are marker values that no right answer equals, so a result left
    // unwritten shows up.
    uint32_t def = 99;
    void* object = &def;
    EXPECT_EQ(AgentGetDefObject(3, &def, &object), 1u);
    EXPECT_EQ(def, VQ_AGENTDEF_CHAR);
    EXPECT_EQ(object, AgTestObject(3));
    for (uint32_t id : {0u, 4u, 100u}) {
        SCOPED_TRACE(id);
        // The markers are set again for each id. Otherwise the 0 and null left by one pass would
        // hide a missing write in the next.
        def = 99;
        object = &def;
        EXPECT_EQ(AgentGetDefObject(id, &def, &object), 0u);
        EXPECT_EQ(def, 0u);
        EXPECT_EQ(object, nullptr);
    }
    // World 0's object of 5 lives until its destroy notification is delivered.
    EXPECT_EQ(AgentGetDefObject(5, &def, &object), 1u);
    Deliver();
    EXPECT_EQ(AgentGetDefObject(5, &def, &object), 0u);
}

TEST_F(AgApiTest, MisuseAsserts) {
    Create(Init(3, 0, 0));
    // Agent 3 exists, so the rows that name it test their arguments and not the lookup. Id 4 fails
    // the index check, 4.0 lies beyond PI (about 3.14), and 0xFFFFFFFF milliseconds read as an int
    // are -1.
    const AgApiMisuseCase cases[] = {
        {"agentDef", [] { AgentRegisterDef(0, AgTestFactory); }},
        {"agentDef < AGENT_MAX_DEF_COUNT", [] { AgentRegisterDef(9, AgTestFactory); }},
        {"index < m_count", [] { AgentStop(4, 0); }},
        {"ptr", [] { AgentGetTeamToken(2); }},
        {"targetPoint.position != AGENT_INVALID_POSITION",
         [] { AgentMove(3, AGENT_INVALID_POSITION, 0.5f, 0, 0); }},
        {"targetPoint.x <= worldDims.x1",
         [] {
             AgentMove(3, {100000, 0, 0, 0}, 0.5f, 0, 0);
         }},
        {"rotationRate > 0", [] { AgentRotate(3, 0, 0, 0); }},
        {"infinity \\|\\| \\(targetAngle <= PI\\)", [] { AgentRotate(3, 4.0f, 1, 0); }},
        {"infinity \\|\\| \\(targetAngle >= -PI\\)", [] { AgentRotate(3, -4.0f, 1, 0); }},
        {"!\\(facing & ~AGENT_FACING_MASK\\)", [] { AgentSetFacing(3, 1, 0, 0x10); }},
        {"\\(int\\)elapsedMs >= 0", [] { AgentUpdate(0xFFFFFFFF); }},
    };
    for (const AgApiMisuseCase& c : cases) {
        SCOPED_TRACE(c.text);
        // The call dies in a child process, so a failed assertion neither ends the test run nor
        // changes the world for the next row.
        EXPECT_DEATH(c.run(), c.text);
    }
}

TEST_F(AgApiTest, ClearingWithoutFlushLeavesTheDestroyNotificationsQueued) {
    Create(Init(3, 0, 0));
    Create(Init(8, 50, 50));
    // Drops the notes of the creation, so the two counted below can only come from the clearing.
    g_agTestNotes.clear();
    AgentClearAll(0);
    EXPECT_EQ(AgentExists(3), 0u);
    EXPECT_NE(Agent(WORLD_SYNC, 8), nullptr); // freed at the delivery
    EXPECT_TRUE(g_agTestNotes.empty());
    Deliver();
    ASSERT_EQ(g_agTestNotes.size(), 2u);
    EXPECT_EQ(g_agTestNotes[0].agent, 8u); // the highest id first
    EXPECT_EQ(g_agTestNotes[1].agent, 3u);
    for (uint32_t world : {WORLD_SYNC, WORLD_ASYNC})
        for (uint32_t id : {3u, 8u}) EXPECT_EQ(Agent(world, id), nullptr);
}

TEST_F(AgApiTest, ShutdownLogsItsLineAndFreesEveryAgent) {
    Create(Init(3, 0, 0));
    // The shut-down has to meet an agent on the move. The single destroy note expected below shows
    // that the interrupted move reports neither a stop nor an arrival.
    AgentMove(3, {200, 0, 0, 0}, 0.5f, 0, 1);
    g_agTestNotes.clear();
    MapLogCapture log;
    AgentShutdown(1);
    EXPECT_EQ(log.Count(LOG_DEBUG, "AgentShutdown(1)"), 1u);
    // No Deliver() comes before this check: the shut-down itself has to hand out the destroy note.
    EXPECT_EQ(Codes(3), std::vector<uint32_t>{NOTIFY_DESTROY});
    EXPECT_EQ(Agent(WORLD_SYNC, 3), nullptr);
    EXPECT_EQ(Agent(WORLD_ASYNC, 3), nullptr);
    EXPECT_EQ(AgContextGet()->world[WORLD_ASYNC].timerQueue.Count(), 0u);
    EXPECT_EQ(AgContextGet()->tracks.m_agentCount, 0u);
}

TEST_F(AgApiTest, TheGameConnectionIsKeptForTheClientMessages) {
    EXPECT_EQ(AgGetGameConn(), nullptr);
    // The pointer serves as a distinct non-null address and must not be dereferenced. It is taken
    // out again below, before the fixture is torn down.
    MsgConn* conn = reinterpret_cast<MsgConn*>(this);
    AgSetGameConn(conn);
    EXPECT_EQ(AgGetGameConn(), conn);
    AgSetGameConn(nullptr);
    EXPECT_EQ(AgGetGameConn(), nullptr);
}

TEST_F(AgApiTest, PathOutOfSyncIsAFlagOfTheContext) {
    EXPECT_EQ(AgentIsPathOutOfSync(), 0u);
    AgentSetPathOutOfSync();
    EXPECT_EQ(AgentIsPathOutOfSync(), 1u);
    // Another world's agents keep their own flag.
    PropContext* other = PropContextCreate(PROP_FLAG_INTERACTIVE);
    PropContextSet(other);
    EXPECT_EQ(AgentIsPathOutOfSync(), 0u);
    // Switches back before the destruction, so the context being destroyed is not the current one.
    PropContextSet(m_context);
    PropContextDestroy(other);
    EXPECT_EQ(AgentIsPathOutOfSync(), 1u);
}
