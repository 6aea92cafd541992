// UiTravelLocal.h: what the travel requests and the character summary call in the modules around them, as
// one table that tests replace. The game thread.
#pragma once

#include "Vq/Composite/CpsApi.h"
#include "Vq/Ui/UiTravel.h"

#include <cstdint>

struct UiTravelCalls {
    // The mission module: the connection and the current map.
    uint32_t (*isConnected)();
    uint32_t (*isObserver)();
    uint32_t (*isPvpMode)();
    uint32_t (*getMission)();          // MISSIONS: none
    uint32_t (*getMap)();              // MISSION_MAP_*
    uint32_t (*getDistrictLanguage)(); // LANGUAGES: none
    int32_t (*getDistrictInstance)();
    uint32_t (*getPlayerId)();
    const wchar* (*getPlayerName)();
    const uint8_t* (*getCharacterId)(); // 16 bytes, null with no state
    uint32_t (*getGameType)(uint32_t mission, uint32_t mapFlag);
    // The mission module's travels.
    void (*travelTo)(uint32_t gameType, const uint8_t place[16]);
    void (*redirectMission)(uint32_t gameType, uint32_t mission, int32_t territory, uint32_t district,
                            uint32_t language);
    // The party module's travels.
    void (*partyTravelGuildHall)(const uint8_t place[16], uint32_t flag);
    void (*partyTravel)(uint32_t mission, uint32_t territory, uint32_t district, uint32_t language,
                        uint32_t flag);
    void (*partyTravel178)(uint32_t flag);
    // Friends, the account client, the command line, the preferences.
    void (*friendSetStatus)(uint32_t status);
    uint32_t (*accountTerritory)();
    uint32_t (*currentTerritory)(); // -2 (international) as its 32-bit pattern
    void (*sendSummary)(const wchar* name, const uint8_t id[16], unsigned bytes, const void* data);
    uint32_t (*paramFlag)(uint32_t id);
    uint32_t (*paramValue)(uint32_t id);
    uint32_t (*prefValue)(uint32_t pref);
    // Characters, composites and the own guild.
    uint32_t (*agentControlled)();
    uint32_t (*agentPrimary)(uint32_t agent);
    uint32_t (*agentSecondary)(uint32_t agent);
    uint32_t (*agentLevel)(uint32_t agent);
    uint32_t (*playerFlags)(uint32_t player);
    uint32_t (*appearanceSummary)(CpsSummary* summary); // 1 when filled
    uint32_t (*isItem)(uint32_t compositeId);
    uint32_t (*ownGuildStatus)();
    uint32_t (*ownGuildFlagged)();
    const uint8_t* (*ownGuildId)(); // 16 bytes, null without a guild
    // The frame toolkit's cached art.
    void (*releaseFrameArt)();
};
class UiChSummary;

// The calls of the real modules.
UiTravelCalls UiTravelDefaultCalls();
// Replaces the table; null restores the real calls. Also forgets the last destination.
void UiTravelSetCallsForTest(const UiTravelCalls* calls);
const UiTravelCalls& UiTravelGetCalls();
// The character-summary builder the entry into the game loads and the upload merges into.
UiChSummary& UiTravelSummary();
