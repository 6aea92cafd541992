// GmMapLocal.h: every call the map windows' shared routines make into other modules, as one table that tests
// script. The game thread.
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Rtl/RtlMath.h"
#include "Base/Rtl/Types.h"
#include "Engine/Gr/Gr.h"
#include "Engine/Gr/Img/Img.h"
#include "Vq/Char/Cli/ChCliMap.h"
#include "Vq/Const/ConstMission.h"
#include "Vq/Guild/Cli/GuildCli.h"

#include <cstdint>

struct GmMapCalls {
    // The mission module: observer (0/1), the current map's kind (0 outpost, 1 game, 2 none), the current
    // mission (MISSIONS none).
    uint32_t (*isObserver)();
    uint32_t (*mapKind)();
    uint32_t (*mission)();
    // The loaded game map: whether one exists, and its world rectangle (asked only while one exists).
    bool (*mapLoaded)();
    void (*mapRect)(MathRect* rect);
    // The character module: the active quest's map (MISSIONS none), flag 11 of the controlled player, the
    // unlocked-mission bits (bit = mission id; null or short: clear), the explored-block grid.
    uint32_t (*activeQuestMap)();
    uint32_t (*activeQuestId)(); // 0: none
    uint32_t (*playerFlag11)();
    const TArray<uint32_t>* (*unlockedMissions)();
    const uint32_t* (*mapDims)();
    const TArray<uint32_t>* (*mapBits)();
    // The character's five location bit sets Sa to Se (set 0..4; bit = mission id; null or short: clear) and
    // a mission's effective tag type (mission < MISSIONS).
    const TArray<uint32_t>* (*locationTags)(unsigned set);
    uint32_t (*tagType)(uint32_t mission);
    // The guild module's faction balance, and the guild holding a place (mission < MISSIONS; null when nobody
    // holds it or no guild can).
    uint32_t (*factionBalance)();
    const GuildListEntry* (*locationHolder)(uint32_t mission);
    // Constant tables (mission < MISSIONS, chapter < CHAPTERS, world < WORLDS or CONST_MISSION_WORLDS for the
    // mission lists: callers check).
    const ConstMissionClientData* (*missionData)(uint32_t mission);
    const ConstMissionChapterData* (*chapterData)(uint32_t chapter);
    const uint32_t* (*worldMissions)(uint32_t world, unsigned* count);
    const ConstWorldData* (*worldData)(uint32_t world);
    // A guild emblem's art file id (0: none; an emblem past the table reads as the default one).
    uint32_t (*emblemFile)(uint32_t emblem);
    // The world-map file grids: a cell's archive path, or null without a file (worlds 7 and 8 have none).
    const wchar* (*chunkFile)(uint32_t world, ConstWorldCell cell);
    const wchar* (*parchmentFile)(uint32_t world, ConstWorldCell cell);
    const wchar* (*satelliteFile)(uint32_t world, ConstWorldCell cell);
    // Content files: open (null when it cannot be opened), whether its data is resident, lock (waits),
    // unlock, close.
    void* (*fileOpen)(const wchar* path);
    bool (*fileReady)(void* file);
    const void* (*fileLock)(void* file, unsigned* bytes);
    void (*fileUnlock)(void* file, const void* data);
    void (*fileClose)(void* file);
    // The agent view's trail grid of the current map (null before there is one).
    const uint16_t* (*trailGrid)(unsigned* columns, unsigned* rows);
    // Whether the device can draw a material (1 without a device to ask).
    bool (*validateMaterial)(HGrMaterial material);
    // The agent view: the focus agent (0 none), whether it has a live view, its position (world units); the
    // active map marker (0 none) and a marker's position (false when it does not exist).
    uint32_t (*focusAgent)();
    bool (*agentValid)(uint32_t agent);
    MathVec2 (*agentPosition)(uint32_t agent);
    uint32_t (*activeMarker)();
    bool (*markerPosition)(uint32_t marker, MathVec2* position);
    // A frame's rectangle on screen {left, top, right, bottom} in root units with y down; false when the
    // frame is gone.
    bool (*screenRect)(uint32_t frame, MathRect* rect);
    // The character module's map markers: one by id (0 when it does not exist), the next from *iterator
    // (start at 0; 0 at the end); a marker clicked by an observer (the server hears of it).
    uint32_t (*getMarker)(uint32_t marker, CharCliMarker* out);
    uint32_t (*enumMarkers)(unsigned* iterator, CharCliMarker* out);
    void (*sendMarkerClick)(uint32_t marker);
    // A texture recoloured by a tint colour id.
    void (*tintTexture)(HGrTexture texture, uint32_t tint);
    // An image file by content file id: 1 and its bits (GrImageFree), format, dims and levels; 0 when it
    // cannot be read.
    unsigned (*loadImage)(uint32_t fileId, void*** bits, unsigned* format, Coord2u* dims, unsigned* levels);
    // The party flag's world position (+infinity: none); the flag of the active hero of index (0-based in the
    // hero table; false when there is none); an agent's 1-based place in the hero table (0: not a hero); the
    // number of active heroes.
    MathVec2 (*partyFlag)();
    bool (*heroFlag)(unsigned index, MathVec2* position);
    uint32_t (*heroIndex)(uint32_t agent);
    uint32_t (*heroCount)();
    // The window frame's tooltip: a coded text placed with its point 10 on the frame's point 10 plus offset
    // (frame units); null text removes it.
    void (*setTooltip)(uint32_t frame, const wchar* text, MathVec2 offset);
    // The agent view for the observer's dots: the agents of a filter mask, an agent's 2D position (world
    // units), its colour (ARGB) and name (coded; null for none); the selection broadcast (UI message
    // 0x100000b3 {flags, agent}).
    void (*enumAgents)(uint32_t mask, TArray<uint32_t>* agents);
    MathVec2 (*agentPoint)(uint32_t agent);
    uint32_t (*agentColor)(uint32_t agent);
    const wchar* (*agentName)(uint32_t agent);
    void (*selectAgent)(uint32_t flags, uint32_t agent);
};
GmMapCalls GmMapDefaultCalls();
// Replaces the table; null restores the real calls.
void GmMapSetCallsForTest(const GmMapCalls* calls);
const GmMapCalls& GmMapCallsGet();

// Bit n of a module's bit array (word n / 32, bit n mod 32); null arrays and bits past the end read as clear.
bool GmMapTestBit(const TArray<uint32_t>* bits, uint32_t n);
