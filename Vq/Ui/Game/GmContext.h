// GmContext.h: what the in-game windows keep while the player moves from map to map (the game-UI context),
// made, reset and destroyed with the interface's context (UiContext.h), and the small helpers several HUD
// windows share. The game thread.
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Types.h"

#include <cstdint>

constexpr unsigned GM_CONTEXT_DECK_WORDS = 8;   // the controlled character, then seven heroes
constexpr unsigned DLG_AGENT_COMMANDERS = 7;    // agent-commander slots
constexpr unsigned GM_CONTEXT_PARTY_SEARCH_LISTS = 3;
constexpr uint32_t GM_CONTEXT_BATTLE_SELECTION_DEFAULT = 11;

// The commander of one of the local player's heroes (GmHeroCommander.h), kept sorted by heroId: his number
// in party order (0-based; 0xFFFFFFFF not known yet) and his slot.
struct GmCommanderRecord {
    uint32_t rosterIndex;
    uint32_t slotIndex;
    uint32_t heroId;
};
static_assert(sizeof(GmCommanderRecord) == 12);

struct GmContext {
    uint32_t deckWords[GM_CONTEXT_DECK_WORDS];
    TArray<GmCommanderRecord> commanders; // growth step 21, room for 7 at creation
    uint32_t commanderSlots[DLG_AGENT_COMMANDERS];
    float mapScale;                       // the map window keeps it at or below 1
    uint32_t battleSelection;
    TArray<uint16_t> battleListA;         // outposts of mission type 15; growth step 128
    TArray<uint16_t> battleListB;         // outposts of mission type 4; growth step 128
    uint32_t partySearchTab;              // below GM_CONTEXT_PARTY_SEARCH_LISTS
};

// Once, with the interface's context ("!s_context" asserts a second creation); then the five per-feature
// contexts (tournaments, guild, help guide, observer, person notifications) in that order.
void GmContextCreate();
// The five contexts in the same order, then the record; nothing to the record when there is none.
void GmContextDestroy();
// Whenever the interface's location changes: the five contexts, the skill lists' state, then every field
// back to its reset value (the commander list's storage stays). Asserts a context.
void GmContextReset();
GmContext* GmContextGet(); // asserts a context
bool GmContextExists();    // between GmContextCreate and GmContextDestroy
// The reset values, field by field: the battle-guide lists hold one 0 each, the selection is 11.
void GmContextClear(GmContext* context);

// ---- Shared helpers (GmApi.cpp)

// Seconds a transient text stays up: 1.0 + 0.075 per character (text must not be null).
float GmTextDisplaySeconds(const wchar* text);
// The caption text id of an item of itemType by its flags; 100298 (no text) when none.
uint32_t GmItemTypeFlagText(uint32_t itemType, uint32_t itemFlags);
// The client feature "MobileHUD" is off, asked each time.
bool GmViewIsDesktopHud();
// Whether the local player may ask to watch a player's (an agent's) character.
bool GmCanWatchPlayer(uint32_t playerId);
bool GmCanWatchAgent(uint32_t agentId);
