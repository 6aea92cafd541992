// GmCaptureWorld.h: a game view over the fixture map without the agent view: one character standing on the
// map for the camera to follow (the camera's world scripted for that character only; the map's queries are
// the map's own) and the view's calls to the agent view answered for it. Shared by the headless captures of
// the view and its frame benchmark.
#pragma once

#include "Vq/Ui/Game/GmCamLocal.h"
#include "Vq/Ui/Game/GmLocal.h"

#include <cstdint>

inline constexpr uint32_t GM_CAPTURE_AGENT = 1;
inline constexpr MathVec2 GM_CAPTURE_AT = {1300, -1300}; // the followed character, facing east over the trees

// The camera's world: the map's own queries, one character standing at GM_CAPTURE_AT on the ground.
inline GmCamWorld GmCaptureWorld() {
    GmCamWorld world = GmCamRealWorld();
    world.agentValid = [](uint32_t agent) { return agent == GM_CAPTURE_AGENT; };
    world.agentPosition = [](uint32_t) {
        return MathVec3{GM_CAPTURE_AT.x, GM_CAPTURE_AT.y, GmCamRealWorld().groundAltitude(GM_CAPTURE_AT)};
    };
    world.agentFacing = [](uint32_t) { return MathVec2{1, 0}; };
    world.agentHeight = [](uint32_t) { return 100.0f; };
    world.agentCharFlags = [](uint32_t) { return 0u; };
    world.agentHealthStatus = [](uint32_t) { return 0u; };
    world.enumAgents = [](uint32_t, TArray<uint32_t>*) {};
    world.teamToken = [](uint32_t) { return 0u; };
    world.focusAgent = [] { return GM_CAPTURE_AGENT; };
    world.setOpacity = [](uint32_t, uint8_t) {};
    world.charFacing = [] { return MathVec2{1, 0}; };
    world.charSetFacingDir = [](MathVec2) {};
    world.charSetCameraHidden = [](bool) {};
    world.charRecentMove = [] { return false; };
    return world;
}

// The view's calls with the agent view's answered for the standing character: it is focused, and nothing
// else is picked, hovered or stepped.
inline GmCalls GmCaptureCalls() {
    GmCalls calls = GmDefaultCalls();
    calls.avFocusAgent = [] { return GM_CAPTURE_AGENT; };
    calls.avSetCamera = [](const MathVec3&, const MathVec3&) {};
    calls.avUpdate = [](float) {};
    calls.avPick = [](uint32_t, MathVec2) { return 0u; };
    calls.avClearHover = [] {};
    return calls;
}
