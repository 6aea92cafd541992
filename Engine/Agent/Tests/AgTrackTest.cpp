// AgTrackTest.cpp: the shown world's clock rate and the silence messages, the shown agents following the
// server's recorded history, the check of the client's prediction, and the recycling of history blocks.
#include "Engine/Agent/Tests/AgTestWorld.h"

#include "Engine/Agent/AgMsg.h"
#include "Net/Msg/Tests/MsgTestSupport.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <utility>
#include <vector>

namespace {

constexpr uint32_t AG_TRACK_TEST_T0 = 0xFFFFFF00; // both clocks start 256 ms before the wrap
constexpr uint32_t AG_TRACK_TEST_CHANNEL = 142;

MapPoint AgTrackTestPoint(float x, float y) {
    return {x, y, 0, 0};
}

AgTrackState& AgTrackTestState(uint32_t id) {
    return AgContextGet()->tracks.states[id];
}

// Nodes from the newest; a chain longer than every block together (a cycle) stops there.
unsigned AgTrackTestHistoryLength(uint32_t id) {
    unsigned length = 0;
    const unsigned bound = 3 * AG_HISTORY_BLOCK_NODES + 1;
    for (const AgHistoryNode* node = AgTrackTestState(id).history; node && length < bound; node = node->older)
        ++length;
    return length;
}

unsigned AgTrackTestBlockCount() {
    unsigned count = 0;
    const AgTrackSet& tracks = AgContextGet()->tracks;
    for (const AgHistoryBlock* block = tracks.blocks.Head(); block; block = tracks.blocks.Next(block))
        ++count;
    return count;
}

// The ids of the engine's messages the server end decoded.
std::vector<uint32_t> s_agTrackTestHeard;

int AgTrackTestKeep(const void* msg, void*) {
    uint32_t id;
    memcpy(&id, msg, 4);
    s_agTrackTestHeard.push_back(id);
    return 1;
}

int AgTrackTestIgnore(const void*, void*) {
    return 1;
}

} // namespace

class AgTrackTest : public AgTestWorld {
protected:
    void SetUp() override {
        AgTestWorld::SetUp();
        for (AgWorld& world : AgContextGet()->world) world.timerQueue.SetTime(AG_TRACK_TEST_T0);
    }
    static AgAgent* Sync(uint32_t id) { return Agent(WORLD_SYNC, id); }
    static AgAgent* Async(uint32_t id) { return Agent(WORLD_ASYNC, id); }
    static void AdvanceSync(uint32_t ms) { AgContextGet()->world[WORLD_SYNC].timerQueue.Advance(ms); }
    static MapPoint ShownAsync(uint32_t id) { return Async(id)->ShownPositionAt(AgentTimerGetAsyncTime()); }
    static void ExpectAt(const MapPoint& got, float x, float y) {
        EXPECT_NEAR(got.x, x, 0.01f);
        EXPECT_NEAR(got.y, y, 0.01f);
    }
};

// ---- The clock -----------------------------------------------------------------------------------------

TEST_F(AgTrackTest, TheShownClockRunsAtTheRateOfLagAndSilence) {
    const struct {
        int32_t lag;
        uint32_t silence, remainder; // before the step
        uint32_t elapsed, advance, carried;
    } cases[] = {
        {300, 0, 0, 16, 16, 16}, // ahead of the server's time: 33/32
        {-60, 0, 0, 16, 15, 16}, // behind: 31/32
        {250, 0, 0, 16, 16, 0},  // the bounds themselves run at full rate
        {-50, 0, 0, 16, 16, 0},
        {300, 0, 16, 16, 17, 0},       // the carried remainder adds up to a whole millisecond
        {0, 1234, 0, 16, 16, 0},       // 1,250 ms of silence: still full rate
        {300, 1300, 0, 16, 15, 16},    // silent: the lag no longer counts
        {0, 2234, 0, 16, 8, 0},        // 2,250 ms: rate 16
        {0, 3233, 0, 16, 0, 16},       // 3,249 ms: rate 1
        {0, 3234, 5, 16, 0, 5},        // 3,250 ms: stopped, the remainder kept
        {0, 0xFFFFFFF0, 0, 100, 0, 0}, // a silence that would wrap stays stopped
    };
    AgContext* context = AgContextGet();
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.lag << " " << c.silence);
        context->lag = c.lag;
        context->silence = context->tracks.previousSilence = c.silence;
        context->tracks.rateRemainder = c.remainder;
        uint32_t elapsed = c.elapsed;
        AgTrackClockStep(context, &elapsed);
        EXPECT_EQ(elapsed, c.advance);
        EXPECT_EQ(context->tracks.rateRemainder, c.carried);
    }
}

TEST_F(AgTrackTest, AServerThatFallsSilentSlowsTheShownWorldToAStop) {
    uint32_t shown = AgentTimerGetAsyncTime();
    unsigned frames = 0;
    for (; frames * 16 < 1248; ++frames) AgentUpdate(16);
    EXPECT_EQ(AgentTimerGetAsyncTime() - shown, 1248u); // full rate until 1,250 ms
    for (; frames * 16 < 3250; ++frames) {
        const uint32_t before = AgentTimerGetAsyncTime();
        AgentUpdate(16);
        EXPECT_LE(AgentTimerGetAsyncTime() - before, 16u);
    }
    shown = AgentTimerGetAsyncTime();
    for (unsigned i = 0; i < 100; ++i) AgentUpdate(16);
    EXPECT_EQ(AgentTimerGetAsyncTime(), shown);
    // A time message resets the silence: the shown world runs again.
    AgContextGet()->silence = 0;
    AgentUpdate(16);
    EXPECT_EQ(AgentTimerGetAsyncTime() - shown, 16u);
}

// A game connection paired in memory with a server end that decodes the engine's messages.
class AgTrackConnTest : public AgTrackTest {
protected:
    void SetUp() override {
        AgTrackTest::SetUp();
        PeerKeyMaterialMake(&m_material);
        PeerKeyMaterialInstall(&m_material);
        MsgCapture::Start();
        s_agTrackTestHeard.clear();
        for (const MsgSendDesc& desc : AG_SRV_MSGS)
            m_clientRows.push_back({desc.cmds, desc.count, AgTrackTestIgnore});
        for (const MsgSendDesc& desc : AG_CLI_MSGS)
            m_serverRows.push_back({desc.cmds, desc.count, AgTrackTestKeep});
        MsgChannelRegister(AG_TRACK_TEST_CHANNEL, nullptr, AG_CLI_MSGS, AG_CLI_MSG_COUNT, m_clientRows.data(),
                           AG_SRV_MSG_COUNT);
        MsgChannelRegister(AG_TRACK_TEST_CHANNEL, MsgTestServerOwner(), AG_SRV_MSGS, AG_SRV_MSG_COUNT,
                           m_serverRows.data(), AG_CLI_MSG_COUNT);
        m_pair = new CConnPair(&m_material, AG_TRACK_TEST_CHANNEL);
        ASSERT_TRUE(m_pair->Handshake());
    }
    void TearDown() override {
        AgSetGameConn(nullptr);
        delete m_pair;
        MsgChannelUnregister(AG_TRACK_TEST_CHANNEL, nullptr);
        MsgChannelUnregister(AG_TRACK_TEST_CHANNEL, MsgTestServerOwner());
        MsgCapture::Stop();
        MsgSetKeyBlob(0, nullptr);
        MsgSetRc4Mix(nullptr);
        AgTrackTest::TearDown();
    }
    // One 16-ms client frame; what the server heard during it.
    std::vector<uint32_t> Frame() {
        s_agTrackTestHeard.clear();
        AgentUpdate(16);
        MsgConnFlushPending(m_pair->client);
        EXPECT_EQ(m_pair->ToServer(), 1);
        return s_agTrackTestHeard;
    }

    PeerKeyMaterial m_material;
    std::vector<MsgRecvDesc> m_clientRows, m_serverRows;
    CConnPair* m_pair = nullptr;
};

TEST_F(AgTrackConnTest, SilenceSendsTwelveOnceAndTheNextTimeMessageThirteenOnce) {
    for (const bool connected : {true, false}) {
        SCOPED_TRACE(connected);
        AgSetGameConn(connected ? m_pair->client : nullptr);
        AgContextGet()->silence = 0;
        AgentUpdate(0);
        std::vector<std::pair<unsigned, uint32_t>> heard; // frame, message
        for (unsigned frame = 1; frame <= 300; ++frame) {
            if (frame == 250) AgContextGet()->silence = 0; // what a time message does
            for (uint32_t id : Frame()) heard.push_back({frame, id});
        }
        std::vector<std::pair<unsigned, uint32_t>> expected;
        if (connected) {
            expected.push_back({79, AG_CLI_SERVER_SILENT}); // 1,264 ms: the first frame at 1,250 ms or more
            expected.push_back({250, AG_CLI_SERVER_HEARD});
        }
        EXPECT_EQ(heard, expected);
    }
}

// ---- Following the server ------------------------------------------------------------------------------

TEST_F(AgTrackTest, AShownAgentFollowsTheServersRecordedMovement) {
    const struct {
        const char* name;
        uint32_t shownMs; // the shown clock after the server's move started
        MapPoint shown;   // where the shown agent stands then
        MapPoint server;  // where the record puts the server's agent at that time
        MapPoint expectAt;
        MapPoint expectTarget; // invalid: standing
    } cases[] = {
        {"30 units off: placed and sent on", 1000, AgTrackTestPoint(100, 30), AgTrackTestPoint(100, 0),
         AgTrackTestPoint(100, 0), AgTrackTestPoint(1000, 0)},
        {"10 units off: only sent on", 1000, AgTrackTestPoint(100, 10), AgTrackTestPoint(100, 0),
         AgTrackTestPoint(100, 10), AgTrackTestPoint(1000, 0)},
        {"at the record's start, 40 units off", 0, AgTrackTestPoint(0, 40), AgTrackTestPoint(0, 0),
         AgTrackTestPoint(0, 0), AgTrackTestPoint(1000, 0)},
        {"well past the recorded end: placed there", 10300, AgTrackTestPoint(1000, 30),
         AgTrackTestPoint(1000, 0), AgTrackTestPoint(1000, 0), AGENT_INVALID_POSITION},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Create(Init(1, 0, 0));
        AdvanceSync(500);
        Sync(1)->MoveTo(AgTrackTestPoint(1000, 0), 0, -1); // 100 units a second from T0 + 500
        AgContextGet()->world[WORLD_ASYNC].timerQueue.SetTime(AG_TRACK_TEST_T0 + 500 + c.shownMs);
        Async(1)->Place(c.shown);
        // A path through the midpoint makes the travel distance the straight one.
        MapFakeGetScript().path = {
            AgTrackTestPoint((c.server.x + c.shown.x) / 2, (c.server.y + c.shown.y) / 2)};

        AgTrackRun(AgContextGet());
        ExpectAt(ShownAsync(1), c.expectAt.x, c.expectAt.y);
        EXPECT_EQ(Async(1)->IsMoving(), AgentPointIsValid(c.expectTarget));
        if (AgentPointIsValid(c.expectTarget)) {
            ExpectAt(Async(1)->m_targetPoint, c.expectTarget.x, c.expectTarget.y);
            EXPECT_EQ(Async(1)->moveSpeed, Sync(1)->moveSpeed);
        }
        AgentClearAll(1);
        for (AgWorld& world : AgContextGet()->world) world.timerQueue.SetTime(AG_TRACK_TEST_T0);
    }
}

TEST_F(AgTrackTest, RecordsMergeWithinTwoAndAHalfSecondsAndStayFresh) {
    Create(Init(1, 0, 0));
    const AgTrackState& state = AgTrackTestState(1);
    const struct {
        const char* name;
        uint32_t advance;
        std::function<void()> act;
        unsigned length;
        uint32_t endMs; // the recorded end time after T0
    } steps[] = {
        {"placed", 0, [] { Sync(1)->Place(AgTrackTestPoint(0, 0)); }, 1, 0},
        {"placed again at once: the end time moves", 1000, [] { Sync(1)->Place(AgTrackTestPoint(0, 0)); }, 1,
         1000},
        {"placed again 3 s after the node: a new one", 2000, [] { Sync(1)->Place(AgTrackTestPoint(0, 0)); },
         2, 3000},
        {"a move", 0, [] { Sync(1)->MoveTo(AgTrackTestPoint(1000, 0), 0, -1); }, 3, 13000},
        {"the same move again", 1000, [] { Sync(1)->MoveTo(AgTrackTestPoint(1000, 0), 0, -1); }, 3, 13000},
        {"3.4 s later the run records again", 2400, [] { AgTrackRun(AgContextGet()); }, 4, 13000},
        {"and not again 3 s later", 3000, [] { AgTrackRun(AgContextGet()); }, 4, 13000},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        AdvanceSync(step.advance);
        step.act();
        EXPECT_EQ(AgTrackTestHistoryLength(1), step.length);
        EXPECT_EQ(state.endTime, AG_TRACK_TEST_T0 + step.endMs);
    }
    EXPECT_FALSE(state.clientControlled);
    ExpectAt(state.endPoint, 1000, 0);
}

// ---- The controlled agent ------------------------------------------------------------------------------

TEST_F(AgTrackTest, AServerMoveOfTheControlledAgentIsCheckedAgainstThePrediction) {
    const struct {
        const char* name;
        MapPoint server; // where the server places the agent (or moves it to)
        uint32_t facingRule;
        std::vector<MapPoint> path; // the map's path to the nearest recorded point
        std::vector<MapPoint> walk; // the map's straight walk toward the shown agent
        std::vector<MathCircle> obstacles;
        bool fits;
        unsigned kept; // history nodes left when it fits
    } cases[] = {
        {"on the newest recorded segment", AgTrackTestPoint(100, 500), 0, {}, {}, {}, true, 1},
        {"80 units off it, 80 to walk",
         AgTrackTestPoint(180, 500),
         0,
         {AgTrackTestPoint(140, 500)},
         {},
         {},
         true,
         1},
        {"80 units off it, 100 to walk",
         AgTrackTestPoint(180, 500),
         0,
         {AgTrackTestPoint(140, 530)},
         {},
         {},
         false,
         0},
        {"far from every segment and the shown agent",
         AgTrackTestPoint(-2000, 2000),
         0,
         {},
         {},
         {},
         false,
         0},
        {"near the shown agent, the way open",
         AgTrackTestPoint(-150, -150),
         0,
         {},
         {AgTrackTestPoint(100, 0)},
         {},
         true,
         2},
        {"near the shown agent, no walk toward it", AgTrackTestPoint(-150, -150), 0, {}, {}, {}, false, 0},
        {"near the shown agent, an obstacle in the way",
         AgTrackTestPoint(-150, -150),
         0,
         {},
         {AgTrackTestPoint(100, 0)},
         {{-140, -144, 5}},
         false,
         0},
        {"a move with facing rule 9 fits anywhere", AgTrackTestPoint(-2000, 2000), 9, {}, {}, {}, true, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Create(Init(1, 0, 0));
        Create(Init(2, -500, -500));
        Async(2)->Place(AgTrackTestPoint(500, 500)); // the shown world went its own way
        AgentMove(1, AgTrackTestPoint(1000, 0), 0.5f, 0, 7);
        AdvanceAsync(1000);
        AgentMove(1, AgTrackTestPoint(100, 1000), 0.5f, 0, 8); // turns at (100, 0)
        const AgHistoryNode* newest = AgTrackTestState(1).history;
        ASSERT_EQ(AgTrackTestHistoryLength(1), 2u);

        MapFakeScript& script = MapFakeGetScript();
        script.path = c.path;
        script.walk = c.walk;
        script.obstacles = c.obstacles;
        script.obstaclesScripted = !c.obstacles.empty();
        if (c.facingRule) {
            Sync(1)->SetMoveSpeed(0.5f, c.facingRule);
            Sync(1)->MoveTo(c.server, 0, -1);
        } else {
            Sync(1)->Place(c.server);
        }
        const AgTrackState& state = AgTrackTestState(1);
        EXPECT_EQ((bool)state.clientControlled, c.fits);
        if (c.fits) {
            // The prediction goes on; what lies before the fitting segment is forgotten.
            EXPECT_EQ(state.history, newest);
            EXPECT_EQ(AgTrackTestHistoryLength(1), c.kept);
            ExpectAt(Async(1)->m_targetPoint, 100, 1000);
            ExpectAt(ShownAsync(2), 500, 500);
        } else {
            // Every shown agent is reset from the server's world.
            EXPECT_EQ(state.history, nullptr);
            EXPECT_FALSE(Async(1)->IsMoving());
            ExpectAt(ShownAsync(1), c.server.x, c.server.y);
            ExpectAt(ShownAsync(2), -500, -500);
        }
        AgentClearAll(1);
        script = MapFakeScript();
        for (AgWorld& world : AgContextGet()->world) world.timerQueue.SetTime(AG_TRACK_TEST_T0);
    }
}

// ---- History storage -----------------------------------------------------------------------------------

TEST_F(AgTrackTest, HistoryBlocksAreRecycledAfterFiveSeconds) {
    Create(Init(1, 0, 0));
    Create(Init(2, 500, 500));
    Sync(2)->Place(AgTrackTestPoint(500, 500)); // one record, never renewed
    ASSERT_NE(AgTrackTestState(2).history, nullptr);
    unsigned mostBlocks = 0;
    // A new segment every 10 ms for 60 s: 6,000 nodes.
    for (unsigned step = 0; step < 6000; ++step) {
        AdvanceSync(10);
        Sync(1)->MoveTo(AgTrackTestPoint(step % 2 ? 1000.0f : -1000.0f, 0), 0, -1);
        mostBlocks = std::max(mostBlocks, AgTrackTestBlockCount());
    }
    EXPECT_LE(mostBlocks, 3u); // 2.56 s a block: the third is the first that may be reused
    EXPECT_EQ(AgTrackTestState(2).history, nullptr);
    // The surviving history is ordered, recent, and ends where its block was taken back.
    const unsigned length = AgTrackTestHistoryLength(1);
    EXPECT_GE(length, AG_HISTORY_BLOCK_NODES);
    ASSERT_LE(length, 3 * AG_HISTORY_BLOCK_NODES);
    const uint32_t now = AgentTimerGetTime();
    for (const AgHistoryNode* node = AgTrackTestState(1).history; node; node = node->older) {
        EXPECT_LE(now - node->time, 8000u);
        if (node->older) {
            EXPECT_LT((int32_t)(node->older->time - node->time), 0);
        }
    }
}
