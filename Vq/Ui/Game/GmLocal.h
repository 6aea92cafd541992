// GmLocal.h: what the game view, the core actions and the game-UI helpers call in the modules around them, as
// one table that tests replace. The game thread.
#pragma once

#include "Base/Rtl/RtlMath.h"
#include "Base/Rtl/Types.h"
#include "Engine/Map/Map.h"

#include <cstdint>

// A hero of the player as the game view's start-up lines read it.
struct GmViewHero {
    uint32_t agent;
    int32_t unspentPoints;
    int32_t attributeTotal;
    const wchar* customName; // the player-written name (literal), or null when it has none
    const wchar* codedName;  // the agent's coded name (null when the class has none)
    bool skillsEmpty;  // none of its eight skill slots holds a skill
    bool weaponEmpty;  // no item in weapon slot 0
    uint32_t hero;     // the hero's number
};

struct GmCalls {
    // The agent view.
    bool (*avValidate)(uint32_t agent);
    uint32_t (*avGetType)(uint32_t agent);       // 219 character, 512 gadget, 1024 item, 0 none
    uint32_t (*avGetAllegiance)(uint32_t agent); // 7 without a character view
    uint32_t (*avGetCharFlags)(uint32_t agent);  // a character view's status bits (0x10 dead)
    uint32_t (*avTestCharClassFlag)(uint32_t agent);
    uint32_t (*avGetPlayerId)(uint32_t agent);
    uint32_t (*avSelectGetAuto)();
    void (*avSelectSetManual)(uint32_t agent);
    // The agent world: the agent's map position.
    void (*agentGetPosition)(MapPoint* position, uint32_t agent);
    // The mission module.
    uint32_t (*mapKind)(); // 0 outpost, 1 explorable, 2 none
    uint32_t (*isObserver)();
    uint32_t (*playerId)(); // the local player; 0 when none
    uint32_t (*clientFeature)(unsigned feature);
    // The character module: the controlled character (0: none), a character's bundle, the requests.
    uint32_t (*controlledAgent)();
    uint32_t (*agentBundle)(uint32_t agent);
    void (*sendMsg35)(uint8_t kind, uint32_t agent);
    void (*sendMsg38)(uint32_t agent, uint8_t call);
    void (*sendMsg51)(uint32_t agent);
    void (*sendMsg57)(uint32_t agent, uint8_t call);
    void (*sendMsg63)(uint32_t agent, uint8_t call);
    void (*sendMsg81)(uint32_t agent, uint8_t call);
    void (*sendMsg66)(uint32_t agent);
    void (*sendMsg68)(uint32_t player);
    // The item module: the item in an equipment slot of the player's inventory (0: none) and an item's flags.
    uint32_t (*equippedItem)(uint32_t slot);
    uint32_t (*itemFlags)(uint32_t item);
    // The party module: a player among the own party's players; an agent among its NPC or owned members.
    bool (*ownPartyHasPlayer)(uint32_t playerId);
    bool (*ownPartyHasAgent)(uint32_t agent);
    // Walking and the key actions.
    void (*walkToPosition)(const MapPoint& position);
    bool (*keyAction148Held)();

    // ---- The game view's per-frame work
    // The game camera.
    void (*camUpdate)(float dt, MathVec3* eye, MathVec3* target, float* fov);
    void (*camZoom)(float steps);
    void (*camLook)(uint32_t flags, MathVec2 delta);
    void (*camSetMode)(unsigned mode, bool on);
    void (*camReset)();
    void (*camSetAgent)(uint32_t agent);
    void (*camSetInvertLook)(bool on);
    void (*camSetRotateRate)(MathVec2 rate);
    // The agent view: the followed agent, the camera it is handed, its step, the pick under a screen point
    // (-1..1, +y up) and the hover.
    uint32_t (*avFocusAgent)();
    void (*avSetCamera)(const MathVec3& eye, const MathVec3& target);
    void (*avUpdate)(float seconds);
    uint32_t (*avPick)(uint32_t mask, MathVec2 screen);
    void (*avClearHover)();
    // The world: whether a map is loaded; at the prepare its camera, model time and the frame's models (the
    // map's, with its reflection pass, and the agents'); at the render their drawing, through post-processing
    // or directly.
    uint32_t (*mapIsCreated)();
    void (*prepareWorld)(float seconds, const MathVec3& eye, const MathVec3& target);
    void (*drawWorld)(float seconds, bool postProcess);
    void (*releaseWorld)(); // what the last prepare collected, without drawing it (the view goes)
    // The upkeep the root does outside the game view: the downloader, the account client's flush.
    void (*downloadPoll)();
    void (*flush)(uint32_t intervalMs);
    void (*playLeaveSound)();
    // Flag preferences by row, the player's heroes (iterator from 0; false at the end), a chat line.
    uint32_t (*prefFlag)(uint32_t pref);
    bool (*heroNext)(unsigned* iterator, GmViewHero* hero);
    // The skill lists re-read the controlled character's and the heroes' attributes (a newly entered map).
    void (*skillListSync)();
    void (*chatLine)(uint32_t channel, const wchar* codedText);
    // The name of the key bound to a key action.
    const wchar* (*keyName)(uint32_t action);
    // The current mission's flags (0 without a map) and whether a cut-scene plays.
    uint32_t (*missionFlags)();
    bool (*cutscene)();
    // The relative mouse capture for a held button (the frame toolkit's).
    int32_t (*captureMouse)(uint32_t button);
};
GmCalls GmDefaultCalls();
// Replaces the table; null restores the real calls.
void GmSetCallsForTest(const GmCalls* calls);
const GmCalls& GmCallsGet();
