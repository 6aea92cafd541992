// UiGameLocal.h: what the game frame calls in the modules around it, as one table that tests replace, and
// the game frame's state for the tests. The game thread.
#pragma once

#include "Vq/Ui/UiGame.h"
#include "Vq/Ui/UiTravel.h"
#include "Vq/UiMsg/UiMsg.h"

#include <cstdint>

struct UiGameCalls {
    // The mission module.
    void (*missionAttach)();
    void (*missionDetach)();
    void (*travelResume)(const void* option);
    void (*cancelTravel)();
    void (*retryTravel)();
    void (*disconnect)();
    uint32_t (*reconnect)(); // 1 when a connect started
    uint32_t (*hasReconnectRecord)(const uint8_t characterId[MISSION_CHARACTER_ID_BYTES]);
    void (*deleteReconnectRecord)();
    uint32_t (*isTravelPending)();
    // Where the player is: the map kind (0 an outpost), the mission's type, the district's language and
    // territory.
    void (*getDistrict)(uint32_t* mapKind, uint32_t* missionType, uint32_t* language, int32_t* territory);
    // The account client: the log-out, and whether the account connection is up and logged in.
    void (*gcLogout)();
    uint32_t (*gcIsLoggedIn)();
    // The account's preference block fetched and loaded (log-in).
    void (*loadAccountPrefs)();
    // The interface language checked again for the account: 0 when still allowed, else why it was refused
    // (LANGUAGE_REFUSED_*), the best allowed one then chosen.
    uint32_t (*languageRecheck)();
    // The downloader.
    void (*downloadSetMode)(uint32_t mode);
    void (*downloadRequeueManifest)();
    void (*downloadCancelTracked)();
    // The map: the load with its preparation (1 on success), whether one is loaded, its release with the
    // agent views'.
    uint32_t (*mapLoad)(const UiMsgMapLoad* load);
    uint32_t (*mapIsCreated)();
    void (*mapUnload)();
    // The controlled player's composite let go (leaving the game).
    void (*releaseControlled)();
    // Friends and chat.
    void (*friendInit)();
    void (*friendShutdown)();
    void (*friendSetStatus)(uint32_t status);
    void (*chatDestroy)();
    // Travel requests and the character summary.
    void (*travel)(uint32_t gameFrame, const UiTravelDestination& dest, uint32_t flag);
    void (*travelLast)(uint32_t gameFrame);
    void (*enterGame)(uint32_t gameFrame, uint32_t mission, const uint8_t place[UI_TRAVEL_PLACE_BYTES],
                      uint32_t friendStatus, const void* appearance, const GcCharacterEntry* character);
    void (*sendSummary)(uint32_t mission, uint32_t value, uint32_t flag);
    // The crash report's account line.
    void (*crashSetAccountName)(const wchar* name);
    // The account-creation page: the interface's text language, the installation's territory (-1 when
    // none) and the web page asked of the root by URL id.
    uint32_t (*textLanguage)();
    int32_t (*installTerritory)();
    void (*openUrl)(unsigned urlId);
    // The installation told the account's territory (at the account data).
    void (*installSetTerritory)(int32_t territory);
};
// The calls of the real modules.
UiGameCalls UiGameDefaultCalls();
// Replaces the table; null restores the real calls.
void UiGameSetCallsForTest(const UiGameCalls* calls);

struct UiGameTestState {
    uint32_t flags;
    uint32_t missionConnectFlags;
    uint32_t downloadMode;
    uint32_t downloadModeFrameCount;
    uint32_t downloadArmed; // frame message 69 is subscribed
};
UiGameTestState UiGameGetTestState();
