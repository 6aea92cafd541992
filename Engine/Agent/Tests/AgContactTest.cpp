// AgContactTest.cpp: agent contacts, map obstacles and detours on the shown world: the touch distances, the
// heading cone, blocking, arrival at a target agent, the detour limit, the side steps, and random crowds
// checked millisecond by millisecond against a brute-force look at every pair.
#include "Engine/Agent/Tests/AgTestWorld.h"

#include <cmath>
#include <cstdio>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr uint32_t AG_CONTACT_TEST_MOVER = 1;
constexpr uint32_t AG_CONTACT_TEST_OTHER = 2;
// Not zero, so a note's value can be told from the 0 that moveToken holds once a move is over.
constexpr uint32_t AG_CONTACT_TEST_TOKEN = 9;
constexpr float AG_CONTACT_TEST_SPEED = 20.0f; // units per second
// How far a contact found on the last millisecond of its 64-ms slot lets a mover run in at that speed.
constexpr float AG_CONTACT_TEST_LATE = AG_CONTACT_TEST_SPEED * 0.064f;
constexpr float AG_CONTACT_TEST_DEG = 3.1415927f / 180.0f;

// Callers use the result without a null check, so the id must belong to an agent that exists in
// world 1.
AgAgent* AgContactTestAsync(uint32_t id) {
    return AgWorldAgent(AgContextGet(), WORLD_ASYNC, id);
}

float AgContactTestDistance(const MapPoint& a, const MapPoint& b) {
    return std::hypot(a.x - b.x, a.y - b.y);
}

// Samples the agent at its own current time, which lets the tests follow a walk millisecond by
// millisecond.
MapPoint AgContactTestPosition(uint32_t id) {
    const AgAgent* a = AgContactTestAsync(id);
    return a->ShownPositionAt(a->Now());
}

// The notes delivered for the mover, as "code/other/value" strings.
std::vector<std::string> AgContactTestMoverNotes() {
    std::vector<std::string> notes;
    for (const AgTestNote& n : g_agTestNotes) {
        if (n.agent != AG_CONTACT_TEST_MOVER) continue;
        // Three numbers of at most 10 digits, two slashes and the terminator take 33 characters,
        // so no note is cut short.
        char text[48];
        snprintf(text, sizeof(text), "%u/%u/%u", n.code, n.other, n.value);
        notes.push_back(text);
    }
    return notes;
}

// Builds the same form as AgContactTestMoverNotes, with the fixed token as the value: an arrival
// at agent 2 ends in "/2/9".
std::string AgContactTestNote(uint32_t code, uint32_t other) {
    return std::to_string(code) + "/" + std::to_string(other) + "/" + std::to_string(AG_CONTACT_TEST_TOKEN);
}

// A uniform float in [low, high) from the generator's raw words (the standard distributions differ between
// libraries; the scenes must not).
float AgContactTestUniform(std::mt19937* random, float low, float high) {
    // The shift leaves 24 bits, which a float holds exactly, and 16777216 is 2 to the 24th, so the
    // fraction stays below 1. For the range -700 to 700 the word 0x80000000 gives 8388608 /
    // 16777216 = 0.5 and so 0.
    return low + (high - low) * (float)((*random)() >> 8) / 16777216.0f;
}

} // namespace

class AgContactTest : public AgTestWorld {
protected:
    // Renew() comes through here too, so scripted obstacles stay switched on for each row. Tests
    // fill in the obstacles themselves after Renew().
    void SetUp() override {
        AgTestWorld::SetUp();
        MapFakeGetScript().obstaclesScripted = true;
    }

    // A fresh engine and map for the next row of a table.
    void Renew() {
        // Agent pointers from before this call belong to the old engine and must be looked up
        // again.
        TearDown();
        SetUp();
    }
    // An agent of the character kind with bounding radius 20 at (x, y), moving at AG_CONTACT_TEST_SPEED.
    static AgAgentInit Body(uint32_t id, float x, float y, uint32_t flags) {
        AgAgentInit init = Init(id, x, y);
        init.flags = flags;
        init.maxSpeed = AG_CONTACT_TEST_SPEED;
        init.moveSpeed = 1.0f;
        return init;
    }
    // Creates the agents, lets the creation's first events pass and forgets their notes.
    static void Place(std::initializer_list<AgAgentInit> inits) {
        for (const AgAgentInit& init : inits) Create(init);
        AdvanceAsync(100);
        // From here on the list holds just what the test's own move brings about, so tests can
        // compare it as a whole.
        g_agTestNotes.clear();
    }
    static void MoveMover(float x, float y, uint32_t goal = 0) {
        AgAgent* a = AgContactTestAsync(AG_CONTACT_TEST_MOVER);
        // Set before the move starts, so that any note the move raises carries the token as its
        // value. A goal of 0 means a plain point as the target, and the notes then name 0 as the
        // other agent.
        a->moveToken = AG_CONTACT_TEST_TOKEN;
        a->MoveTo({x, y, 0, 0}, goal, -1);
    }
    // World 1 runs on in single milliseconds; each is handed to check.
    static void RunMs(uint32_t ms, const std::function<void()>& check) {
        // The notes are delivered before each check, so check sees the state and the notes of the
        // same millisecond. A failed ASSERT inside check leaves only that one call; the run goes
        // on with the next millisecond.
        for (uint32_t i = 0; i < ms; ++i) {
            AdvanceAsync(1);
            Deliver();
            check();
        }
    }
    static void Run(uint32_t ms) {
        // One long step with a single delivery at its end, for tests that look at the outcome and
        // not at the way there.
        AdvanceAsync(ms);
        Deliver();
    }
};

// ---- Touch distances ------------------------------------------------------------------------------------

struct AgContactTouchCase {
    const char* name;
    uint32_t otherDef;
    float moverRadius, otherRadius;
    uint32_t moverTeam, otherTeam;
    bool otherIsGoal;
    // Distance between the two centres at the touch. With radii 20 and 30 it is 50 for different
    // kinds, and 20 + 30 + 56 of spacing = 106 for the same kind. Teammates with team radii 10 and
    // 15 get 2 x 10 = 20.
    float touchAt;
};

TEST_F(AgContactTest, MoversTouchAtTheCombinedRadius) {
    const AgContactTouchCase cases[] = {
        {"different kinds touch at the sum of the radii", VQ_AGENTDEF_GADGET, 20, 30, 0, 0, false, 50},
        {"the same kind keeps the spacing", VQ_AGENTDEF_CHAR, 20, 30, 0, 0, false, 106},
        {"team token 0 is no team", VQ_AGENTDEF_CHAR, 20, 30, 0, 0, false, 106},
        {"different teams keep the spacing", VQ_AGENTDEF_CHAR, 20, 30, 5, 6, false, 106},
        {"teammates close to twice the smaller team radius", VQ_AGENTDEF_CHAR, 20, 30, 5, 5, false, 20},
        {"a teammate that is the target keeps the spacing", VQ_AGENTDEF_CHAR, 20, 30, 5, 5, true, 106},
        {"a target of another kind is reached at the sum", VQ_AGENTDEF_GADGET, 20, 30, 0, 0, true, 50},
    };
    for (const AgContactTouchCase& c : cases) {
        SCOPED_TRACE(c.name);
        Renew();
        AgAgentInit mover = Body(AG_CONTACT_TEST_MOVER, 0, 0, AGENT_FLAG_CONTACTS);
        mover.boundingRadius = c.moverRadius;
        mover.teamToken = c.moverTeam;
        // The mover has the smaller team radius, so the teammate row tells twice the smaller (20)
        // from the sum of the two (25).
        mover.teamRadius = 10;
        AgAgentInit other = Body(AG_CONTACT_TEST_OTHER, 300, 0, AGENT_FLAG_CONTACTS);
        other.agentDef = c.otherDef;
        other.boundingRadius = c.otherRadius;
        other.teamToken = c.otherTeam;
        other.teamRadius = 15;
        Place({mover, other});
        // The target is the other agent's place: no side step can lead there, so a touch blocks.
        MoveMover(300, 0, c.otherIsGoal ? AG_CONTACT_TEST_OTHER : 0);
        const AgAgent* a = AgContactTestAsync(AG_CONTACT_TEST_MOVER);
        // Checks the rule itself, in squared units, before the walk below checks what the contacts
        // make of it: 106 gives 11236.
        EXPECT_FLOAT_EQ(a->CombinedRadiusSq(*AgContactTestAsync(AG_CONTACT_TEST_OTHER)),
                        c.touchAt * c.touchAt);
        // At 20 units per second this is enough for 400 units. The longest walk, up to a teammate,
        // is 300 - 20 = 280.
        Run(20000);
        EXPECT_FALSE(a->IsMoving());
        const float gap = AgContactTestDistance(AgContactTestPosition(AG_CONTACT_TEST_MOVER), {300, 0, 0, 0});
        // The mover may stop late but not early. A touch at 106 allows a gap from 104.72 to 106,
        // with 0.01 on top for rounding.
        EXPECT_LE(gap, c.touchAt + 0.01f);
        EXPECT_GE(gap, c.touchAt - AG_CONTACT_TEST_LATE);
        // The same touch ends the move in two ways: as an arrival that names the other agent when
        // that agent is the goal, or else as a stop that names nobody.
        const std::vector<std::string> expected = {
            c.otherIsGoal ? AgContactTestNote(NOTIFY_ARRIVED, AG_CONTACT_TEST_OTHER)
                          : AgContactTestNote(NOTIFY_STOPPED, 0)};
        EXPECT_EQ(AgContactTestMoverNotes(), expected);
    }
}

TEST_F(AgContactTest, ArrivalAtTheTargetAgentNamesIt) {
    Place({Body(AG_CONTACT_TEST_MOVER, 0, 0, AGENT_FLAG_CONTACTS),
           Body(AG_CONTACT_TEST_OTHER, 400, 0, AGENT_FLAG_CONTACTS)});
    MoveMover(400, 0, AG_CONTACT_TEST_OTHER);
    // The mover touches at 400 - 96 = 304 units, after about 15 seconds, so the run leaves ample
    // time for a second note that should not come.
    Run(30000);
    // The list is taken unfiltered here, so the standing agent must not have received a note
    // either.
    ASSERT_EQ(g_agTestNotes.size(), 1u);
    const AgTestNote& n = g_agTestNotes[0];
    EXPECT_EQ(n.code, NOTIFY_ARRIVED);
    EXPECT_EQ(n.agent, AG_CONTACT_TEST_MOVER);
    EXPECT_EQ(n.other, AG_CONTACT_TEST_OTHER);
    EXPECT_EQ(n.otherDef, VQ_AGENTDEF_CHAR);
    EXPECT_EQ(n.otherObject, AgTestObject(AG_CONTACT_TEST_OTHER));
    EXPECT_EQ(n.value, AG_CONTACT_TEST_TOKEN);
    EXPECT_EQ(AgContactTestAsync(AG_CONTACT_TEST_MOVER)->moveToken, 0u);
    // World 0 runs the same rules but tells nobody.
    EXPECT_EQ(AgWorldAgent(AgContextGet(), WORLD_SYNC, AG_CONTACT_TEST_MOVER)->moveToken, 0u);
}

// ---- The heading cone and who takes part ----------------------------------------------------------------

TEST_F(AgContactTest, OnlyAnAgentWithinSixtyDegreesAheadBlocks) {
    struct Case {
        float angleDeg; // of the touching agent, seen from the mover, off its heading
        bool blocks;
    };
    // The angles 59 and 61 lie on both sides of the limit, on the left and on the right. As the
    // mover walks toward x = 60 the bearing of an agent it was let past only widens. One at 61
    // degrees stands at about (43.6, 78.7), so it does not come back into the cone.
    const Case cases[] = {{0, true},    {59, true},   {-59, true}, {61, false},
                          {-61, false}, {120, false}, {180, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.angleDeg);
        Renew();
        // At 90 units the two (radii 20, same kind: 96) already touch; the target lies within the other's
        // reach, so a touch can only stop the mover.
        const float angle = c.angleDeg * AG_CONTACT_TEST_DEG;
        Place({Body(AG_CONTACT_TEST_MOVER, 0, 0, AGENT_FLAG_CONTACTS),
               Body(AG_CONTACT_TEST_OTHER, 90 * std::cos(angle), 90 * std::sin(angle), AGENT_FLAG_CONTACTS)});
        MoveMover(60, 0);
        Run(10000);
        const MapPoint end = AgContactTestPosition(AG_CONTACT_TEST_MOVER);
        // The two touch from the start, so a blocked mover has not taken a single step and its x
        // is exactly 0. A free one needs 3 of the 10 seconds.
        EXPECT_EQ(end.x, c.blocks ? 0.0f : 60.0f);
        const std::vector<std::string> expected = {
            AgContactTestNote(c.blocks ? NOTIFY_STOPPED : NOTIFY_ARRIVED, 0)};
        EXPECT_EQ(AgContactTestMoverNotes(), expected);
    }
}

TEST_F(AgContactTest, AnAgentWithoutContactsNeitherBlocksNorIsBlocked) {
    struct Case {
        const char* name;
        uint32_t moverFlags, otherFlags;
        bool obstacle; // an obstacle circle on the way instead of the other agent
    };
    const Case cases[] = {
        {"the mover takes no part", 0, AGENT_FLAG_CONTACTS, false},
        {"the agent on the way takes no part", AGENT_FLAG_CONTACTS, 0, false},
        {"the mover meets no obstacle", 0, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Renew();
        if (c.obstacle) MapFakeGetScript().obstacles = {{200, 0, 40}};
        // In the obstacle row the other agent is parked at x = -2000, behind the mover, so nothing
        // but the circle is on the way.
        Place({Body(AG_CONTACT_TEST_MOVER, 0, 0, c.moverFlags),
               Body(AG_CONTACT_TEST_OTHER, c.obstacle ? -2000 : 200, 0, c.otherFlags)});
        MoveMover(400, 0);
        // The 400 units take 20 seconds, and one more is added for the arrival. Looking at y in
        // each millisecond also catches a side step that has returned to the line by the end.
        RunMs(21000, [] { ASSERT_EQ(AgContactTestPosition(AG_CONTACT_TEST_MOVER).y, 0.0f); });
        EXPECT_EQ(AgContactTestPosition(AG_CONTACT_TEST_MOVER).x, 400.0f);
        const std::vector<std::string> expected = {AgContactTestNote(NOTIFY_ARRIVED, 0)};
        EXPECT_EQ(AgContactTestMoverNotes(), expected);
    }
}

// ---- Blocking and detours around agents ------------------------------------------------------------------

TEST_F(AgContactTest, ABlockerCoveringTheTargetStopsTheMoverWithoutADetour) {
    Place({Body(AG_CONTACT_TEST_MOVER, 0, 0, AGENT_FLAG_CONTACTS),
           Body(AG_CONTACT_TEST_OTHER, 330, 0, AGENT_FLAG_CONTACTS)});
    // The target is 30 units from the blocker, well inside the reach of 96, so no way around could
    // end there. The mover should stop near x = 330 - 96 = 234, after about 12 seconds.
    MoveMover(300, 0);
    RunMs(20000, [] { ASSERT_EQ(AgContactTestPosition(AG_CONTACT_TEST_MOVER).y, 0.0f); });
    const AgAgent* a = AgContactTestAsync(AG_CONTACT_TEST_MOVER);
    EXPECT_FALSE(a->IsMoving());
    const float gap = AgContactTestDistance(AgContactTestPosition(AG_CONTACT_TEST_MOVER), {330, 0, 0, 0});
    EXPECT_LE(gap, 96.01f);
    EXPECT_GE(gap, 96 - AG_CONTACT_TEST_LATE);
    const std::vector<std::string> expected = {AgContactTestNote(NOTIFY_STOPPED, 0)};
    EXPECT_EQ(AgContactTestMoverNotes(), expected);
}

TEST_F(AgContactTest, AMoverStepsAroundAStandingAgentAndArrives) {
    Place({Body(AG_CONTACT_TEST_MOVER, 0, 0, AGENT_FLAG_CONTACTS),
           Body(AG_CONTACT_TEST_OTHER, 300, 0, AGENT_FLAG_CONTACTS)});
    MoveMover(700, 0);
    // The extremes are gathered over the whole walk, because the end position alone would not show
    // how near the mover passed.
    float closest = INFINITY, widest = 0;
    // The straight way of 700 units would take 35 seconds. The rest is room for the longer way
    // around.
    RunMs(80000, [&] {
        const MapPoint p = AgContactTestPosition(AG_CONTACT_TEST_MOVER);
        closest = std::fmin(closest, AgContactTestDistance(p, {300, 0, 0, 0}));
        widest = std::fmax(widest, std::fabs(p.y));
    });
    // A touch more than 60 degrees off the heading is let pass, so the way may graze the other's reach, but
    // never nearer than reach x sin 60 degrees: at any nearer line the touch lies within the cone.
    EXPECT_GE(closest, 96 * 0.8660254f - AG_CONTACT_TEST_LATE);
    // Proves that the mover left the line and did not simply walk through the other agent.
    EXPECT_GT(widest, 50.0f);
    const MapPoint end = AgContactTestPosition(AG_CONTACT_TEST_MOVER);
    // The comparison is exact: after its detours the mover must end on the target itself, not near
    // it.
    EXPECT_EQ(end.x, 700.0f);
    EXPECT_EQ(end.y, 0.0f);
    const std::vector<std::string> expected = {AgContactTestNote(NOTIFY_ARRIVED, 0)};
    EXPECT_EQ(AgContactTestMoverNotes(), expected);
}

TEST_F(AgContactTest, TheSeventhDetourOfAMoveIsRefused) {
    struct Case {
        const char* name;
        bool obstacle; // a map obstacle on the way, else a standing agent
        // Side steps already counted when the touch comes. The limit is 6, so 5 leaves room for
        // one more and 6 leaves none.
        uint32_t detoursTaken;
        bool detours, keepsGoing;
    };
    const Case cases[] = {
        {"the sixth around an agent is taken", false, 5, true, true},
        {"the seventh around an agent stops it blocked", false, 6, false, false},
        {"the sixth around an obstacle is taken", true, 5, true, true},
        {"the seventh around an obstacle lets it go on", true, 6, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Renew();
        if (c.obstacle) MapFakeGetScript().obstacles = {{300, 0, 50}};
        // Starting at x = 150 brings the touch inside the 5 seconds of the run. The agent is
        // reached at 300 - 96 = 204, after 2.7 seconds, and the obstacle at 300 - 50 - 20 = 230,
        // after 4. A detour just begun is then still under way when the flags are read.
        Place({Body(AG_CONTACT_TEST_MOVER, 150, 0, AGENT_FLAG_CONTACTS),
               Body(AG_CONTACT_TEST_OTHER, c.obstacle ? -2000 : 300, 0, AGENT_FLAG_CONTACTS)});
        MoveMover(700, 0);
        AgAgent* a = AgContactTestAsync(AG_CONTACT_TEST_MOVER);
        // Written after MoveMover, since the count belongs to the running move.
        a->detourCount = c.detoursTaken; // as if this move had stepped aside that often already
        Run(5000);
        EXPECT_EQ((a->m_flags & INTERNAL_FLAG_DETOUR) != 0, c.detours);
        EXPECT_EQ(a->IsMoving(), c.keepsGoing);
        // The move runs along the x axis, so a y component in the velocity means the mover is
        // heading for a side step.
        EXPECT_EQ(a->velocity.y != 0, c.detours);
        const std::vector<std::string> blocked = {AgContactTestNote(NOTIFY_STOPPED, 0)};
        // A mover that keeps going has not finished, so it must have no note at all. Of the
        // refused cases, only the one at an agent reports a stop.
        EXPECT_EQ(AgContactTestMoverNotes(), c.keepsGoing ? std::vector<std::string>{} : blocked);
    }
}

// ---- Map obstacles ---------------------------------------------------------------------------------------

TEST_F(AgContactTest, ObstaclesAreWalkedAroundUnlessTheyHoldTheTarget) {
    struct Case {
        const char* name;
        uint32_t flags;
        // The obstacle's reach is its radius 50 plus the body's 20 = 70 around x = 300. A target
        // at 320 lies inside it, one at 700 far outside.
        float targetX;
        bool refusePlane; // the straight walk to any side step leaves the plane
        bool arrives, straight;
    };
    const Case cases[] = {
        {"around the obstacle to the target", AGENT_FLAG_CONTACTS, 700, false, true, false},
        {"a target within reach of the obstacle stops it", AGENT_FLAG_CONTACTS, 320, false, false, true},
        {"flag 0x8 goes on toward a target inside", AGENT_FLAG_CONTACTS | AGENT_FLAG_OBSTACLE_GOAL, 320,
         false, true, true},
        {"no side step on the plane: it goes on", AGENT_FLAG_CONTACTS, 700, true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Renew();
        MapFakeGetScript().obstacles = {{300, 0, 50}};
        // The scripted walk ends on another plane than the agent's plane 0, so each side step is
        // refused. Around an obstacle that does not stop the mover: it goes straight through.
        if (c.refusePlane) MapFakeGetScript().walk = {{0, 0, 1, 0}};
        Place({Body(AG_CONTACT_TEST_MOVER, 0, 0, c.flags)});
        MoveMover(c.targetX, 0);
        float closest = INFINITY, widest = 0;
        // Straight ahead 700 units take 35 seconds, so 60 leave room for the detour.
        RunMs(60000, [&] {
            const MapPoint p = AgContactTestPosition(AG_CONTACT_TEST_MOVER);
            closest = std::fmin(closest, AgContactTestDistance(p, {300, 0, 0, 0}));
            widest = std::fmax(widest, std::fabs(p.y));
        });
        const MapPoint end = AgContactTestPosition(AG_CONTACT_TEST_MOVER);
        // Compared with exactly 0: on a straight walk no side step may have moved the mover off
        // the axis, not even for a moment.
        EXPECT_EQ(widest == 0, c.straight);
        if (!c.straight) {
            // The bound is 70 - 1.28 = 68.72. Straight walks are left out because those that
            // arrive pass through or into the circle.
            EXPECT_GE(closest, 70 - AG_CONTACT_TEST_LATE);
        }
        if (c.arrives) {
            EXPECT_EQ(end.x, c.targetX);
        } else {
            // A stopped mover stands at the edge of the reach, near x = 230, and not at its
            // target.
            EXPECT_NEAR(AgContactTestDistance(end, {300, 0, 0, 0}), 70, AG_CONTACT_TEST_LATE);
        }
        const std::vector<std::string> expected = {
            AgContactTestNote(c.arrives ? NOTIFY_ARRIVED : NOTIFY_STOPPED, 0)};
        EXPECT_EQ(AgContactTestMoverNotes(), expected);
    }
}

// ---- Side steps ------------------------------------------------------------------------------------------

TEST_F(AgContactTest, DetourPointStepsAwayFromTheCentreWhenTheWayIsFree) {
    struct Case {
        const char* name;
        // Centre of whatever is in the way. The mover stands at the origin and heads along +x, so
        // a positive y is on its left.
        MathVec2 centre;
        std::function<void()> setup;
        bool found;
        // The step reaches 10 units past the reach of 96, less the centre's own distance from the
        // line. A centre 30 to the side gives 96 + 10 - 30 = 76 toward the opposite side, and one
        // on the line gives 106.
        MathVec2 expected;
    };
    const Case cases[] = {
        {"a centre left of the line: a step right", {100, 30}, [] {}, true, {0, -76}},
        {"a centre right of the line: a step left", {100, -30}, [] {}, true, {0, 76}},
        {"a centre on the line: a full step left", {100, 0}, [] {}, true, {0, 106}},
        {"a target within reach of the centre", {560, 0}, [] {}, false, {}},
        {"the path map does not hold the step",
         {100, 0},
         [] { MapFakeGetScript().locates = false; },
         false,
         {}},
        {"the straight walk there leaves the plane",
         {100, 0},
         [] {
             // The walk is still on plane 0 at y = 50 but on plane 1 at the step's end, so a
             // change anywhere along the way is enough to refuse the step.
             MapFakeGetScript().walk = {{0, 50, 0, 0}, {0, 106, 1, 0}};
         },
         false,
         {}},
        {"an agent ahead on the way",
         {100, 0},
         [] { Create(Body(AG_CONTACT_TEST_OTHER, 20, 80, AGENT_FLAG_CONTACTS)); },
         false,
         {}},
        {"an agent off the way's cone does not matter",
         {100, 0},
         [] { Create(Body(AG_CONTACT_TEST_OTHER, -80, 0, AGENT_FLAG_CONTACTS)); },
         true,
         {0, 106}},
        {"an obstacle touched on the way",
         {100, 0},
         [] {
             // Reach is 30 + 20 = 50 and the centre is 45 ahead on the way to the step, so the
             // mover would touch it at once.
             MapFakeGetScript().obstacles = {{0, 45, 30}};
         },
         false,
         {}},
        {"an obstacle further on leaves time",
         {100, 0},
         [] {
             // With a reach of 50 the touch would come at y = 160 - 50 = 110, beyond the step's
             // end at 106.
             MapFakeGetScript().obstacles = {{0, 160, 30}};
         },
         true,
         {0, 106}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Renew();
        Place({Body(AG_CONTACT_TEST_MOVER, 0, 0, AGENT_FLAG_CONTACTS)});
        MoveMover(600, 0);
        // Runs once the move is under way, with no time advanced afterwards, so the mover still
        // stands at the origin with its heading along +x when DetourPoint is asked.
        c.setup();
        const AgAgent* a = AgContactTestAsync(AG_CONTACT_TEST_MOVER);
        // The last argument is the squared reach: 20 + 20 + 56 = 96 for two bodies of the same
        // kind.
        const MapPoint detour = a->DetourPoint(a->PositionAt(a->Now()), c.centre, 96 * 96);
        ASSERT_EQ(AgentPointIsValid(detour), c.found);
        // A refused step has no coordinates to compare.
        if (!c.found) continue;
        // The side vector is normalised with the table-driven reciprocal square root (0.4%).
        EXPECT_NEAR(detour.x, c.expected.x, 0.5f);
        EXPECT_NEAR(detour.y, c.expected.y, 0.5f);
        EXPECT_EQ(detour.plane, 0u);
    }
}

// ---- Random crowds against every pair --------------------------------------------------------------------

TEST_F(AgContactTest, RandomCrowdsNeverWalkIntoAnAgentAhead) {
    constexpr uint32_t agents = 50;
    for (uint32_t seed : {11u, 12u, 13u, 14u}) {
        SCOPED_TRACE(seed);
        Renew();
        // Fixed seeds make each crowd repeatable, so a failure can be replayed from the seed in
        // the trace.
        std::mt19937 random(seed);
        std::vector<MathCircle> obstacles;
        for (int i = 0; i < 2; ++i)
            obstacles.push_back({AgContactTestUniform(&random, -500, 500),
                                 AgContactTestUniform(&random, -500, 500),
                                 AgContactTestUniform(&random, 40, 90)});
        MapFakeGetScript().obstacles = obstacles;
        // Bodies of one kind without teams: every pair keeps the spacing, so a body overlap is a missed
        // contact.
        std::vector<AgAgentInit> inits;
        // Candidates that stand too close are thrown away and drawn again. The id comes from the
        // number already accepted, so the ids run from 1 to 50 without gaps, as the loops below
        // require.
        while (inits.size() < agents) {
            AgAgentInit init = Init((uint32_t)inits.size() + 1, AgContactTestUniform(&random, -700, 700),
                                    AgContactTestUniform(&random, -700, 700));
            init.boundingRadius = AgContactTestUniform(&random, 15, 30);
            init.teamRadius = init.boundingRadius * 0.5f;
            // About four in five agents take part in contacts. The others mix in bodies that must
            // be ignored.
            init.flags = AgContactTestUniform(&random, 0, 1) < 0.8f ? (uint32_t)AGENT_FLAG_CONTACTS : 0u;
            init.maxSpeed = AgContactTestUniform(&random, 40, 150);
            init.moveSpeed = 1.0f;
            // An accepted agent starts more than one unit outside the touch distance of each
            // earlier one, and its body is clear of the obstacles. No pair thus begins in contact.
            bool free = true;
            for (const AgAgentInit& other : inits)
                free = free && AgContactTestDistance(init.position, other.position) >
                                   init.boundingRadius + other.boundingRadius + AGENT_SPACING + 1;
            for (const MathCircle& o : obstacles)
                free = free && AgContactTestDistance(init.position, {o.x, o.y, 0, 0}) >
                                   o.radius + init.boundingRadius;
            if (free) inits.push_back(init);
        }
        for (const AgAgentInit& init : inits) Create(init);
        AdvanceAsync(100);
        // Agents with odd ids walk and those with even ids stand, so movers meet both standing and
        // moving agents.
        for (uint32_t id = 1; id <= agents; id += 2)
            AgContactTestAsync(id)->MoveTo(
                {AgContactTestUniform(&random, -700, 700), AgContactTestUniform(&random, -700, 700), 0, 0}, 0,
                -1);
        unsigned checks = 0;
        // Why gathered once a tick: every pair below reads both agents' shown positions, and looking each
        // one up again for every pair was most of this case's time.
        struct Seen {
            const AgAgent* agent;
            MapPoint shown;
            MathVec2 velocity; // zero when standing
        };
        // Indexed by agent id, so slot 0 stays unused.
        std::vector<Seen> seen(agents + 1);
        RunMs(8000, [&] {
            for (uint32_t j = 1; j <= agents; ++j) {
                const AgAgent* o = AgContactTestAsync(j);
                // All agents are sampled before the first pair is compared, so both positions of a
                // pair belong to the same millisecond.
                seen[j] = {o, o->ShownPositionAt(o->Now()), o->IsMoving() ? o->velocity : MathVec2{0, 0}};
            }
            for (uint32_t i = 1; i <= agents; ++i) {
                const AgAgent* a = seen[i].agent;
                // Only a mover that takes part in contacts and has not gone past the limit of 6
                // detours is held to the rule.
                if (!a->IsMoving() || !(a->m_flags & AGENT_FLAG_CONTACTS) || a->detourCount > 6) continue;
                // Without a velocity there is no heading, and the division by speed below would be
                // by zero.
                if (a->velocity.x == 0 && a->velocity.y == 0) continue;
                const MapPoint p = seen[i].shown;
                const float speed = std::hypot(a->velocity.x, a->velocity.y);
                // Runs over all the others and not just the higher ids, because the cone belongs
                // to the mover: i may have j ahead while j does not have i ahead.
                for (uint32_t j = 1; j <= agents; ++j) {
                    const AgAgent* o = seen[j].agent;
                    if (j == i || !(o->m_flags & AGENT_FLAG_CONTACTS)) continue;
                    const MapPoint q = seen[j].shown;
                    const MathVec2 d = {q.x - p.x, q.y - p.y};
                    const float dist = std::hypot(d.x, d.y);
                    const MathVec2 ov = seen[j].velocity;
                    // The quotient is the cosine of the angle between the heading and the way to
                    // the other agent. Above 0.5 means less than 60 degrees, the same cone that
                    // decides about blocking.
                    const bool ahead = (d.x * a->velocity.x + d.y * a->velocity.y) / (dist * speed) > 0.5f;
                    // The gap shrinks when the relative velocity points against d. With d = (50,
                    // 0), a mover at (20, 0) and a standing other the sum is 50 x -20 = -1000, so
                    // they close. If the other leaves at (30, 0) it is 500 and they part.
                    const bool closing = d.x * (ov.x - a->velocity.x) + d.y * (ov.y - a->velocity.y) < 0;
                    ++checks;
                    // Tests for overlapping bodies, not for the touch distance, which is 56 units
                    // wider. Even two agents at 150 units per second cover only 2 x 9.6 = 19.2
                    // units together in a 64-ms slot, so a late contact stays well clear of this
                    // bound.
                    ASSERT_FALSE(ahead && closing && dist < a->m_boundingRadius + o->m_boundingRadius - 0.5f)
                        << "agent " << i << " walks into agent " << j << " at " << a->Now() << ", " << dist
                        << " apart";
                }
            }
        });
        // Guards against a run in which the filters above let no pair through, which would pass
        // without having tested anything.
        EXPECT_GT(checks, 0u);
    }
}
