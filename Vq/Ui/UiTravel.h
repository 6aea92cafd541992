// UiTravel.h: the interface's travel requests (through the mission module or, in a map, the party module),
// the choice of where a character enters the world, the district the player last used, and the upload of
// the character summary of the character in play. The game frame calls these from its handlers; the game
// thread.
#pragma once

#include "Vq/Net/Cli/Gc.h"

#include <cstdint>

// Targets of a travel destination.
enum : uint32_t {
    UI_TRAVEL_TARGET_PLACE = 0,   // the place named by the 16-byte id (a guild's place, for instance)
    UI_TRAVEL_TARGET_MISSION = 1, // the mission with the district values
    UI_TRAVEL_TARGET_DEFAULT = 2, // leave for the default place
    UI_TRAVEL_TARGET_NONE = 3,
};
constexpr uint32_t UI_TRAVEL_DISTRICT_ANY = 0;
constexpr int32_t UI_TRAVEL_LANGUAGE_ANY = -1;
constexpr int32_t UI_TRAVEL_TERRITORY_ANY = -3;
constexpr unsigned UI_TRAVEL_PLACE_BYTES = 16;

// Where a travel goes: nine 32-bit words.
struct UiTravelDestination {
    uint8_t place[UI_TRAVEL_PLACE_BYTES]; // zero unless the target is a place
    uint32_t district;                    // UI_TRAVEL_DISTRICT_ANY
    int32_t language;                     // UI_TRAVEL_LANGUAGE_ANY
    uint32_t mission;                     // MISSIONS: none
    int32_t territory;                    // UI_TRAVEL_TERRITORY_ANY
    uint32_t target;                      // UI_TRAVEL_TARGET_*
};
static_assert(sizeof(UiTravelDestination) == 36, "nine words");

// The four ways to fill a destination.
UiTravelDestination UiTravelDestFromPlace(const uint8_t place[UI_TRAVEL_PLACE_BYTES]); // null: zeros
UiTravelDestination UiTravelDestFromMission(uint32_t mission);                         // any district
UiTravelDestination UiTravelDestFromDistrict(uint32_t mission, uint32_t district, int32_t language,
                                             int32_t territory);
UiTravelDestination UiTravelDestEmpty(); // target UI_TRAVEL_TARGET_NONE

// Starts a travel and keeps dest for UiGameTravelLast. Connected as a player in a map that is not in PvP
// mode, the party module carries it with flag and nothing is shown; otherwise the mission module does and
// the network wait dialog (child 13 of gameFrame) shows until the game frame destroys it on the result, while
// children 3, 5 and 6 are disabled. A mission the mission module cannot travel to (none, or no game type
// for it) is logged at Error and starts nothing. flag: 1 for travels other windows ask for, else 0.
void UiGameTravel(uint32_t gameFrame, const UiTravelDestination& dest, uint32_t flag);
// The travel again to the last destination (flag 0); before any travel the empty one, which starts nothing.
void UiGameTravelLast(uint32_t gameFrame);
const UiTravelDestination& UiTravelGetLastDestination();

// Enters the game from the pregame: broadcasts the game presence {1, 0}, sets the friend status (4 is sent
// as 1), loads the character's summary (appearance: the pregame's, passed to the summary builder; character:
// its list entry, null when none) and travels (flag 0) to mission (MISSIONS: none), else place (null or zero:
// none), else where the command line, the summary or the preferences say.
void UiGameEnterGame(uint32_t gameFrame, uint32_t mission, const uint8_t place[UI_TRAVEL_PLACE_BYTES],
                     uint32_t friendStatus, const void* appearance, const GcCharacterEntry* character);

// The district the player last used for mission: the stored territory and language, each replaced when the
// account or the territory cannot use it, and the international district for an international mission.
// mission below MISSIONS and both outputs are the caller's to get right (asserted); stored and server values
// never assert.
void UiGetPreferredDistrict(uint32_t mission, int32_t* preferredTerritory, int32_t* preferredLanguage);

// Sends the summary of the character in play to the account server: mission (MISSIONS: the current one,
// with the current district and the location flag taken from the map), value and flag as the game server's
// request gave them. Without a controlled player or outside any mission nothing is sent; a summary whose
// profession or items are invalid is logged at Error and not sent.
void UiGameSendCharacterSummary(uint32_t mission, uint32_t value, uint32_t flag);
