// GmViewGameMasterLocal.h: what the game master's keys call in the modules around them, as one table that
// tests replace. The game thread.
#pragma once

#include "Base/Rtl/RtlMath.h"
#include "Base/Rtl/Types.h"

#include <cstdint>

struct GmGameMasterCalls {
    bool (*gameMaster)(); // the mission module's game-master flag
    // The map: its locations of list 1 (0 without a map), its developer displays and preference 0, the
    // cursor's ray (false without a view transform), the terrain's and the props' ray queries (length in/out;
    // true on a hit), a prop's file (null when unknown).
    unsigned (*locationCount)();
    void (*mapToggleVisData)();
    void (*mapCyclePropVisMode)();
    void (*mapToggleTerrainDisplay)();
    unsigned (*mapGetPref)(unsigned pref);
    void (*mapSetPref)(unsigned pref, unsigned value);
    bool (*cursorRay)(uint32_t view, MathVec3* origin, MathVec3* direction);
    bool (*terrainRay)(const MathVec3& origin, const MathVec3& direction, float* length);
    bool (*propRay)(const MathVec3& origin, const MathVec3& direction, float* length, unsigned* prop);
    const wchar* (*propFileName)(unsigned prop);
    // The walking module: the controlled character moved to location index of list 1, or to the ground under
    // the view's cursor.
    void (*teleportToLocation)(unsigned index);
    void (*teleportToCursor)(uint32_t view);
    // The model engine's highest detail without impostors (a nesting request on or its withdrawal), the
    // graphics core's cloth, the agent view's error log written to fileName in the program folder.
    void (*modelHighDetail)(bool on);
    void (*clothSetEnabled)(bool on);
    void (*avWriteErrorLog)(const char* fileName);
    // The chat module: a line or command sent to the server with value.
    void (*chatSend)(const wchar* text, uint32_t value);
    // Flag preferences, post-processing presets (kind 0-8 at amount; amount 0 fades out), the camera's free
    // mode, the view's key registration.
    uint32_t (*prefFlag)(uint32_t pref);
    void (*prefSetFlag)(uint32_t pref, uint32_t value);
    void (*postEffect)(uint32_t kind, float amount);
    bool (*camFree)();
    void (*camSetFree)(bool on);
    void (*registerKeys)(uint32_t view);
};
GmGameMasterCalls GmGameMasterDefaultCalls();
void GmGameMasterSetCallsForTest(const GmGameMasterCalls* calls); // null restores the real calls
const GmGameMasterCalls& GmGameMasterCallsGet();
