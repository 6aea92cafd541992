// AgTestWalk.h: both worlds of the agent engine against the game peer's three-agent walk, for the tests that
// play it in (in memory or over a connection): world 0 on the walk's straight lines at its clock, world 1
// following them at its own. Each answers a gtest predicate result; the caller asserts on it, on the thread
// that owns the engine.
#pragma once

#include "Engine/Agent/AgLocal.h"
#include "Net/Peers/PeerAgentScript.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

constexpr float AG_TEST_WALK_LINE_UNITS = 0.01f; // world 0, on each axis
constexpr float AG_TEST_WALK_FOLLOW_UNITS = 25;  // world 1 is put back on the server's track beyond this
constexpr float AG_TEST_WALK_STANDING_UNITS = 1; // world 1 once the walk stands

// Every agent of the walk in world 0, at world 0's time, within AG_TEST_WALK_LINE_UNITS of its line on each
// axis.
inline ::testing::AssertionResult AgTestWalkWorldZeroOnTheLines() {
    const uint32_t now = AgentTimerGetTime();
    for (uint32_t id : PEER_AGENT_SCRIPT_IDS) {
        PeerAgentScriptPoint line;
        if (!PeerAgentScriptExpect(id, now, &line))
            return ::testing::AssertionFailure() << "agent " << id << " is not the walk's";
        const MapPoint at = AgWorldAgent(AgContextGet(), WORLD_SYNC, id)->PositionAt(now);
        if (!(std::fabs(at.x - line.x) <= AG_TEST_WALK_LINE_UNITS &&
              std::fabs(at.y - line.y) <= AG_TEST_WALK_LINE_UNITS))
            return ::testing::AssertionFailure()
                   << "agent " << id << " at " << now << " stands at (" << at.x << ", " << at.y
                   << "), its line at (" << line.x << ", " << line.y << ")";
    }
    return ::testing::AssertionSuccess();
}

// Every agent of the walk as the engine reports it (world 1), at world 1's time, within
// AG_TEST_WALK_FOLLOW_UNITS of its line while walking and AG_TEST_WALK_STANDING_UNITS while standing.
inline ::testing::AssertionResult AgTestWalkWorldOneFollowing() {
    const uint32_t now = AgentTimerGetAsyncTime();
    for (uint32_t id : PEER_AGENT_SCRIPT_IDS) {
        PeerAgentScriptPoint line;
        if (!PeerAgentScriptExpect(id, now, &line))
            return ::testing::AssertionFailure() << "agent " << id << " is not the walk's";
        float x, y;
        AgentGetPosition2d(&x, &y, id);
        const float bound = line.standing ? AG_TEST_WALK_STANDING_UNITS : AG_TEST_WALK_FOLLOW_UNITS;
        const float distance = std::hypot(x - line.x, y - line.y);
        if (!(distance <= bound))
            return ::testing::AssertionFailure() << "agent " << id << " at " << now << " is " << distance
                                                 << " from its line, beyond " << bound;
    }
    return ::testing::AssertionSuccess();
}
