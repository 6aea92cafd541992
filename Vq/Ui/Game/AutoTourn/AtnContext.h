// AtnContext.h: the automatic tournament context: the instance last viewed per tournament id, kept with the
// game UI context until it is reset. The game thread.
#pragma once

#include <cstdint>

// Why bounded: tournament ids come from the server; the mission module keeps ids below this.
constexpr uint32_t ATN_TOURNAMENT_IDS = 1024;

// The instance last viewed of a tournament; 0 none (and for an id out of range).
uint32_t AtnContextGetInstance(uint32_t tournamentId);
// Remembers it; an id of 1,024 or more is not remembered (an Error line). False then.
bool AtnContextSetInstance(uint32_t tournamentId, uint32_t instance);
// Empties the context (the game UI context's reset; its Create, Destroy and Reset calls still reach stand-ins).
void AtnContextEmpty();
