// GuildContext.h: what the guild dialog keeps while the game UI lives: the selected page of the navigation
// pane and which member and alliance categories are collapsed; and the navigation pane's rules (the travel
// button). The game thread.
#pragma once

#include <cstdint>

struct GuildContext {
    uint32_t page;              // the navigation pane's selected page, 0 at creation
    uint32_t collapsedAlliance; // bit = alliance category state
    uint32_t collapsedMembers;  // bit = member category type
};
void GuildContextCreate(); // a second one is an assertion
void GuildContextDestroy();
void GuildContextReset();        // all three words to 0
GuildContext* GuildContextGet(); // asserts that it exists
bool GuildContextExists();
// Sets or clears a type's bit (types of 32 and up have none: nothing).
void GuildContextSetCollapsed(uint32_t* bits, uint32_t type, bool collapsed);
bool GuildContextIsCollapsed(uint32_t bits, uint32_t type);

// The travel button: shown unless the world is 1 or the guild status is below 40.
bool GuildNavTravelShown(uint32_t world, uint32_t status);
// Its caption: 512 in a mission of type 4 for an unflagged guild, else 511.
uint32_t GuildNavTravelCaption(uint32_t missionType, bool flagged);
// What pressing it broadcasts: 0x1000017C with the own guild's id unless in a mission of type 4 for an
// unflagged guild, then 0x1000017E.
uint32_t GuildNavTravelMessage(uint32_t missionType, bool flagged);
