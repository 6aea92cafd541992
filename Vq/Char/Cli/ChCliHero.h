// ChCliHero.h: the heroes of the account (the pool and the activated ones) and the pets, as the server's
// character messages drive them. Their store comes with the hero windows; until then each receiver is a
// stand-in (Base/Rtl/StandIn.h). The game thread.
#pragma once

#include "Base/Rtl/RtlMath.h"
#include "Base/Rtl/Types.h"

#include <cstdint>

constexpr unsigned CHAR_HERO_RECORD_WORDS = 5; // the two appearance records of a hero: slots 2 to 6

// What 115 and 116 tell of a hero.
struct CharCliHeroData {
    uint32_t hero;
    uint32_t level, value1, value2; // the three bytes
    uint32_t value3, value4;        // the two 32-bit values
    unsigned listCount;             // 115's list; 0 for 116
    const uint32_t* list;
    uint32_t trailing1, trailing2; // the two last bytes
    uint32_t appearanceSet;        // 116's first of eleven values; 0 for 115
    uint32_t items[CHAR_HERO_RECORD_WORDS], dyes[CHAR_HERO_RECORD_WORDS];
    const wchar* name; // 116's, player-written; null for 115
};

void CharCliHeroSetAiMode(uint32_t agent, uint32_t value);                                      // 98
void CharCliHeroSetValue99(uint32_t agent, uint32_t value);                                     // 99
void CharCliHeroMoveToPoint(uint32_t agent, MathVec2 point, uint32_t plane);                    // 102
void CharCliHeroActivate(uint32_t hero, uint32_t agent, uint32_t inventoryId, uint32_t aiMode); // 114
void CharCliHeroDataAdd(const CharCliHeroData& data);                                           // 115, 116
void CharCliHeroDeactivate(uint32_t agent);                                                     // 117
void CharCliHeroDisable(uint32_t hero);                                                         // 118
void CharCliHeroEnable(uint32_t hero);                                                          // 119
void CharCliHeroSetValue(uint32_t hero, uint32_t value);                                        // 121
void CharCliHeroRemoveAgent(uint32_t agent);                                                    // 248
// Value code 37 (a level up): the pool entry of the hero activated as the agent takes the level.
void CharCliHeroSetLevel(uint32_t agent, uint32_t level);
void CharCliPetSetAiMode(uint32_t agent, uint32_t value);                                       // 98
void CharCliPetSetValue99(uint32_t agent, uint32_t value);                                      // 99
// 178: name is player-written.
void CharCliPetAdd(uint32_t agent, uint32_t owner, const wchar* name, uint32_t value1, uint32_t value2,
                   uint32_t aiMode);
void CharCliPetRemove(uint32_t agent);                    // 179
void CharCliPetRename(uint32_t agent, const wchar* name); // 180
void CharCliPetRemoveAgent(uint32_t agent);               // 248
