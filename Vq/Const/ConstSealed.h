// ConstSealed.h: the sealed-deck skill sets: the skills a seed deals each profession in the sealed-deck
// missions, asked either as a membership test (can this skill be slotted?) or as the whole deck. Both derive
// the same deck from the same seed, draw for draw. The pools of skill ids come from the table image
// (ConstSealedTables); the counts, draws and rules are fixed. Pure functions of their arguments and the
// loaded pools; read on the game thread.
#pragma once

#include "Base/Rtl/Array.h"

#include <cstdint>

constexpr unsigned CONST_SEALED_DECK_SKILLS = 20;     // the deck size the pools' counts are made for
constexpr unsigned CONST_SEALED_ALL_PROFESSIONS = 11; // ConstSealedDeckBuild's selector for every profession
constexpr unsigned CONST_SEALED_POOL_SKILLS = 1209;   // skill ids in the image, every profession's pools

// True when skill belongs to the deck seed deals profession (0..10, above asserts): to its elite part when
// elite is set, else to its normal part with the always-included skills; for profession 0 when skill is one
// of the common skills 0 and 2. Seed 0 means there is no sealed deck: every skill belongs. The skill rules
// ask for the skill's own profession and for profession 0 and accept either.
bool ConstSealedDeckContains(unsigned skill, uint32_t seed, unsigned profession, bool elite);

// Appends to skills the deck seed deals for a deck of deckSize skills a profession (the pools' own counts at
// CONST_SEALED_DECK_SKILLS, else deckSize - deckSize / 4 normal and deckSize / 4 elite skills). professions
// selects: 0 the common skills only, 1..10 that profession's share, CONST_SEALED_ALL_PROFESSIONS every
// profession's and then the common skills; above asserts. Elite skills are left out when excludeElites is
// set. Seed 0 appends nothing. Pool entries that are "none" (SKILLS) take their draw but are never appended.
void ConstSealedDeckBuild(TArray<uint32_t>* skills, uint32_t seed, unsigned deckSize, unsigned professions,
                          bool excludeElites);
