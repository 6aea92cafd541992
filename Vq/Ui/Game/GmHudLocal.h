// GmHudLocal.h: what the HUD and the floating dialogs call outside the frame toolkit and the game view's own
// table (GmLocal.h): window preferences, the start menu, the mobile menu and the map's details; one table
// that tests replace. The start menu's and the mobile menu's entries are stand-ins until those land. The
// game thread.
#pragma once

#include "Vq/Pref/Pref.h"

#include <cstdint>

// The district of the map the player is in (an outpost's instance; instance -1: none).
struct GmHudDistrict {
    uint32_t mission, territory, language, instance;
};

struct GmHudCalls {
    // Window preferences (Vq/Pref).
    void (*windowGet)(uint32_t pref, PrWindow* record);
    void (*windowSet)(uint32_t pref, const PrWindow* record);
    void (*windowSetVisible)(uint32_t pref, uint32_t visible);
    // The start menu: whether an item is available (enabled) and placed on the bar as a button; making the
    // button of an item (child 127 + item).
    bool (*startMenuAvailable)(uint32_t item);
    bool (*startMenuOnBar)(uint32_t item);
    void (*startMenuCreateButton)(uint32_t view, uint32_t item);
    // The mobile menu: toggles page (opens it when closed, closes it when open).
    void (*mobileMenuToggle)(uint32_t view, uint32_t page);
    // The current target (0: none) and the map's details.
    uint32_t (*currentTarget)();
    void (*district)(GmHudDistrict* out);
    bool (*chapter5Mission)(); // the current mission belongs to chapter 5
    bool (*pvpCharacter)();    // the controlled player's character is a PvP one (its flag 11)
    bool (*bagInSlot)(uint32_t slot);       // the player's inventory holds a bag in the bag slot
    bool (*commandLineFlag)(uint32_t flag); // a command-line switch by its id was given
    uint32_t (*playerWorld)();
    // The party module: the player's own party exists; an observer has parties to watch.
    bool (*hasOwnParty)();
    bool (*hasObservedParties)();
    // The mission's type (0 without a map); a player's agent and the character module's record of a player
    // (null when it has none).
    uint32_t (*missionType)();
    uint32_t (*playerAgent)(uint32_t player);
    const uint32_t* (*playerData)(uint32_t player);
    // Flag preferences written by the HUD.
    void (*setFlag)(uint32_t pref, uint32_t value);
};
GmHudCalls GmHudDefaultCalls();
// Replaces the table; null restores the real calls.
void GmHudSetCallsForTest(const GmHudCalls* calls);
const GmHudCalls& GmHudCallsGet();
