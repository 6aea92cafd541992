// CompassCanvasLocal.h: what the compass's canvas (strokes, pings, flag icons) and its targets (agent dots,
// target ring, player arrow, quest marker) call outside the frame toolkit and the graphics core: the clock,
// the agent view, the mission, character and preference modules, the sound; one table that tests replace.
// The game thread.
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Rtl/RtlMath.h"
#include "Engine/Map/Map.h"

#include <cstdint>

struct CompassCanvasCalls {
    uint32_t (*timeMs)(); // the millisecond tick
    // The agent view.
    bool (*avValidate)(uint32_t agent);
    MathVec2 (*avPosition)(uint32_t agent);      // the rendered position of a valid agent's view
    MathVec2 (*agentPosition)(uint32_t agent);   // the agent's current position in the agent world
    uint32_t (*avFocusAgent)();                  // 0 when none
    uint32_t (*avSelectTarget)();                // 0 when none
    void (*avEnumAgents)(uint32_t mask, TArray<uint32_t>* agents);
    uint32_t (*avAgentColor)(uint32_t agent);    // ARGB of the agent's dot
    void (*avSetFlagGhost)(unsigned flag, const MapPoint& position); // flag 0..7
    void (*avClearFlagGhost)(unsigned flag);
    // The mission module: observer mode; the map kind (0 outpost, 1 game map, 2 none).
    bool (*isObserver)();
    uint32_t (*mapKind)();
    // Flag preference 92: the compass keeps north up.
    bool (*compassLocked)();
    // The character module: the compass drawing (message 43), the heroes' and the party's flags.
    void (*sendDraw)(uint32_t strokeId, unsigned knotCount, const uint32_t* knots);
    void (*sendHeroFlag)(uint32_t agent, const MapPoint& position);  // message 26
    void (*sendPartyFlag)(const MapPoint& position);                 // message 27
    // The agent of the index-th activated hero (0-based); 0 when there are not that many. Its flag position
    // in *flag when flag is not null ((+inf, +inf) while none is planted).
    uint32_t (*heroAgent)(unsigned index, MapPoint* flag);
    MapPoint (*partyFlag)(); // (+inf, +inf) while none is planted
    // The active quest: false when there is none; else its id and marker position ((+inf, +inf): none).
    bool (*activeQuest)(uint32_t* id, MathVec2* marker);
    const wchar* (*heroName)(uint32_t agent); // the agent's coded name; null when none
    // Sounds: a content file played as a UI sound (fire and forget); a positional-free sound whose handle the
    // caller keeps and closes (null when none plays).
    void (*uiPlaySound)(uint32_t fileId);
    void* (*playSound)(uint32_t fileId);
    void (*closeSound)(void* sound);
};
CompassCanvasCalls CompassCanvasDefaultCalls();
// Replaces the table; null restores the real calls.
void CompassCanvasSetCallsForTest(const CompassCanvasCalls* calls);
const CompassCanvasCalls& CompassCanvasCallsGet();
