// AtnContext.h: the automatic tournament context: the instance last viewed per tournament id, created and
// destroyed with the game UI context (AtnContextCreate, AtnContextDestroy in GmContextParts.h) and emptied
// when it is reset. The game thread.
#pragma once

#include <cstdint>

// Why bounded: tournament ids come from the server; the mission module keeps ids below this.
constexpr uint32_t ATN_TOURNAMENT_IDS = 1024;

bool AtnContextExists();
// The instance last viewed of a tournament; 0 none (and for an id out of range, or without the context).
uint32_t AtnContextGetInstance(uint32_t tournamentId);
// Remembers it. False, and nothing remembered, without the context or for an id of 1,024 or more (that
// one with an Error line).
bool AtnContextSetInstance(uint32_t tournamentId, uint32_t instance);
// Empties the context (the game UI context's reset); nothing without one.
void AtnContextEmpty();
