// CharData.h: the character rules that client and server share, as pure functions over constant tables: the
// fields of the packed appearance word, the attribute rank costs, the experience curve and the price of
// learning skills. Any thread; no lock, no allocation.
#pragma once

#include <cstdint>

// The highest rank an attribute can be raised to with points; the rank functions take 0 to this.
constexpr unsigned CHAR_ATTRIB_RANK_MAX = 12;

// The value's low bits (as many as the slot's field holds) at the slot's place in the appearance word; every
// other bit 0, so the caller ORs the result into the word. slot < CHAR_APPEARANCES (8) or it asserts.
uint32_t CharDataAppearancePack(unsigned slot, uint32_t value);
// The slot's field of an appearance word. slot < CHAR_APPEARANCES (8) or it asserts.
uint32_t CharDataAppearanceUnpack(unsigned slot, uint32_t word);

// Attribute points paid to reach rank from rank - 1 (0 for rank 0). rank <= CHAR_ATTRIB_RANK_MAX or it
// asserts: callers check ranks the server sends first.
int CharDataAttribGetRankCost(unsigned rank);
// Attribute points the next rank costs; -1 at CHAR_ATTRIB_RANK_MAX (no next rank). rank <= 12 or it asserts.
int CharDataAttribGetNextRankCost(unsigned rank);

// The experience the count needs: 300 n^2 + 1700 n below 22, 15000 n - 147400 from 22 on (the two meet at
// 182600). 64 bits: from n = 286341 on it no longer fits 32.
uint64_t CharDataExperienceGetSkillRequirement(unsigned count);
// The range [start, end) of the curve that holds experience: start = S(n) <= experience < S(n + 1) = end,
// S as above. end saturates at 0xFFFFFFFF in the top range, whose S(n + 1) is past 32 bits.
void CharDataExperienceGetLevelRange(uint32_t experience, uint32_t* start, uint32_t* end);

// The price of learning a skill at count (the trainer's difference of two character stats) from the reduced
// or the normal table; a count above 20 takes the last price.
unsigned CharDataSkillGetPrice(unsigned count, bool reduced);
