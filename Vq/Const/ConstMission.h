// ConstMission.h: the mission, chapter and world tables: every map the player can enter (a "mission"),
// the six chapters, the world maps with the file grids of their art, the marker rule of the world map and
// the two mission sets with special skill rules. Read-only after start-up; read on the game thread.
#pragma once

#include "Base/Rtl/Types.h"

#include <cstdint>

constexpr unsigned MISSIONS = 880;              // mission ids; also the "none" of a mission field
constexpr unsigned CHAPTERS = 6;                // chapters 0..5
constexpr unsigned WORLDS = 9;                  // world maps 0..8
constexpr unsigned CONST_MISSION_WORLDS = 6;    // the worlds a mission lies in (0..5)
constexpr unsigned CONST_WORLD_GRID_WORLDS = 7; // worlds 0..6 have world-map file grids; 7 and 8 none
constexpr unsigned CONST_MISSION_QUEST_NONE = 1453;
// The cells of all world-map file grids together: the image holds the grids of worlds 0..6, each kind
// (chunk, parchment, satellite) in turn, back to back in this many cells.
constexpr unsigned CONST_WORLD_MAP_FILES = 16384;

// The mission stands for its successor on the world map (which must then exist).
constexpr uint32_t CONST_MISSION_FLAG_SUCCESSOR = 0x8000000;

constexpr unsigned CONST_MAP_KIND_OUTPOST = 0; // the current map's kind; any other value is a game map

// An area on the world map in world-map pixels; all zero = none.
struct ConstMissionRect {
    uint32_t left, top, right, bottom;
};

struct ConstMissionClientData {
    uint32_t chapter;       // 0..5
    uint32_t world;         // 0..5; the mission is in that world's ConstMissionGetWorldMissions list
    uint32_t region;        // 0..27: the loading screen's art
    uint32_t type;          // mission kind 0..21
    uint32_t flags;         // mission flag bits
    uint32_t mapFileId;     // the map's 256 x 256 picture; 0 = none
    uint32_t partyMin;      // 1..8
    uint32_t partyMax;      // 1..12
    uint32_t partyValue;    // 1..4
    uint32_t partyMax2;     // 1..12: the party search's second maximum
    uint32_t guildMap;      // 0, or 1..18 for a map held by a guild
    uint32_t value44;       // 0..4: the map's side in world 2; 4 = none
    uint32_t levelLow;      // 1..20
    uint32_t levelHigh;     // 1..20
    uint32_t quest;         // 502..1452, CONST_MISSION_QUEST_NONE = none
    uint32_t successor;     // a mission id, MISSIONS = none (present when flag CONST_MISSION_FLAG_SUCCESSOR)
    uint32_t mapX, mapY;    // the marker on the world map in world-map pixels; (0, 0) = none
    ConstMissionRect rect1; // the area covered when entered as an outpost
    ConstMissionRect rect2; // the area covered when entered as a game map
    uint32_t imageFileId;   // the map's own overview picture (DXT1); 0 = none: the world-map tiles are drawn
    uint32_t value108;      // 0..25
    uint32_t value112;      // 0..11: the observer list's match icon
    uint32_t nameText;      // text id of the name
    uint32_t descText;      // text id of the second text
};

struct ConstMissionChapterData {
    uint32_t firstMission; // the chapter's entry point; MISSIONS when absent
    uint32_t secondMission;
    uint32_t thirdMission;
    uint32_t worldCount;     // 0..WORLDS
    uint32_t worlds[WORLDS]; // the first worldCount hold the world maps the chapter opens
};

struct ConstWorldData {
    uint32_t chapterKey;               // 0..4
    uint32_t chunkCX, chunkCY;         // grid of map chunks
    uint32_t parchmentCX, parchmentCY; // grid of the drawn parchment map
    uint32_t tileSize;                 // 512
    uint32_t satelliteCX, satelliteCY; // grid of the satellite map
    uint32_t originX, originY;
    uint32_t pixelWidth, pixelHeight; // extent of the world map in pixels
};

struct ConstWorldCell {
    unsigned x, y;
};

// A point on the world map in world-map pixels; none = both coordinates positive infinity.
struct ConstMapPoint {
    float x, y;
};

const ConstMissionClientData& ConstMissionGetClientData(unsigned mission);   // mission < MISSIONS, else fatal
const ConstMissionChapterData& ConstMissionGetChapterData(unsigned chapter); // chapter < CHAPTERS, else fatal
// The ids (ascending) of the missions of world < CONST_MISSION_WORLDS (else fatal); their number in *count.
const uint32_t* ConstMissionGetWorldMissions(unsigned world, unsigned* count);
uint32_t ConstChapterGetText1(unsigned chapter); // the chapter's text ids; chapter < CHAPTERS, else fatal
uint32_t ConstChapterGetText2(unsigned chapter);
uint32_t ConstChapterGetText3(unsigned chapter);
const ConstWorldData& ConstWorldGetData(unsigned world); // world < WORLDS, else fatal

// The archive path (FileIdToPath form) of a world map's art at a cell, or null for a cell without art and
// for worlds 7 and 8. world < WORLDS and a cell inside the kind's grid, else fatal.
const wchar* ConstWorldMapGetChunkFile(unsigned world, ConstWorldCell chunk);
const wchar* ConstWorldMapGetParchmentFile(unsigned world, ConstWorldCell chunk);
const wchar* ConstWorldMapGetSatelliteFile(unsigned world, ConstWorldCell chunk);

bool ConstMissionIsSealedDeck(unsigned mission); // 796 and 823..836; any value accepted
bool ConstMissionHasAllSkills(unsigned mission); // 721..725; any value accepted

// The area a mission covers on the world map while the current map is of mapKind: rect1 on an outpost,
// else rect2; the other one when the chosen one is all zero. mission < MISSIONS, else fatal.
const ConstMissionRect& ConstMissionGetMapRect(unsigned mission, unsigned mapKind);
// Where the world map marks a mission: none when its world is not currentWorld; else its marker position
// raised by 35 pixels when it has one; else the centre of its area (halved in whole pixels) when it has
// one; else none. mission < MISSIONS, else fatal.
ConstMapPoint ConstMissionGetMapMarker(unsigned mission, unsigned currentWorld, unsigned mapKind);
