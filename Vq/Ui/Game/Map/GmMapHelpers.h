// GmMapHelpers.h: questions the world map, its location tags and its information panel ask about missions:
// the ports a player may sail to, the faction that holds a mission, whether a mission's tag shows and may be
// travelled to. They read the constant tables and the character's unlocks and keep no state. The game thread.
#pragma once

#include <cstdint>

constexpr unsigned GM_MAP_PORTS_MAX = 7;    // chapters 5..1, chapter 0 last, and mission 857
constexpr uint32_t GM_MAP_PORT_EXTRA = 857; // appended beside a port of its world once unlocked
constexpr uint32_t GM_MAP_FACTION_NONE = 4;

// Travel flags.
constexpr uint32_t GM_MAP_TRAVEL_CLICKABLE = 0x1; // the tag may be clicked and travelled from
constexpr uint32_t GM_MAP_TRAVEL_NAMED = 0x2;     // the tag shows (with its name)
constexpr uint32_t GM_MAP_TRAVEL_SHOWN = 0x4;     // the tag shows

struct GmMapPortList {
    unsigned count;
    uint32_t missions[GM_MAP_PORTS_MAX];
};

// The ports a player may sail to from sourceWorld (< WORLDS); empty for an observer.
void GmMapGetPortList(uint32_t sourceWorld, GmMapPortList* out);
// The faction holding a mission of world 2: 0 or 1; GM_MAP_FACTION_NONE elsewhere and for none.
uint32_t GmMapGetMissionFaction(uint32_t mission);
// Tint colour id of a faction: 0 -> 1, 1 -> 2, any other -> 5.
uint32_t GmMapFactionToTint(uint32_t faction);
// The travel flags (GM_MAP_TRAVEL_...) in the low word and the locked bit (1) in the high word. A mission
// that stands for a missing successor answers 0 with an Error line.
uint64_t GmMapGetTravelFlags(uint32_t mission);
