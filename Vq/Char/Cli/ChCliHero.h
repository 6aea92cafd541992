// ChCliHero.h: the heroes of the account (the pool and the activated ones) and the pets, as the server's
// character messages drive them, and the queries the party, hero and pet windows read. The game thread.
#pragma once

#include "Base/Rtl/RtlMath.h"
#include "Base/Rtl/Types.h"

#include <cstdint>

constexpr unsigned CHAR_HERO_RECORD_WORDS = 5; // the two appearance records of a hero: slots 2 to 6
constexpr unsigned CHAR_HERO_LIST = 8;         // entries of 115's list
constexpr unsigned CHAR_HERO_NAME_CHARS = 20;  // a hero's name: 19 characters and the terminator
constexpr uint32_t CHAR_HERO_FLAG_DISABLED = 0x1;

struct ChCliHeroState;

// A hero of the pool, sorted by hero id. name is player-written: windows quoting it show it as a literal.
struct CharCliHeroRecord {
    uint32_t hero;
    uint32_t agent; // while activated, else 0
    uint32_t level;
    uint32_t values[4]; // the second and third bytes and the two 32-bit values; the fourth also set by 121
    uint32_t trailing;  // the first trailing byte
    uint32_t listCount; // <= CHAR_HERO_LIST
    uint32_t list[CHAR_HERO_LIST];
    uint32_t flags;                                   // CHAR_HERO_FLAG_...
    uint32_t appearanceSet;                           // nonzero: the two records below hold the hero's look
    uint32_t appearanceItems[CHAR_HERO_RECORD_WORDS]; // slots 2 to 6: composite id, dye byte in bits 16..23
    uint32_t appearanceDyes[CHAR_HERO_RECORD_WORDS];  // the dye colour words of the same slots
    wchar name[CHAR_HERO_NAME_CHARS];
};

// A hero activated in the map as an agent, sorted by agent id; x and y +infinity until a position arrives.
struct CharCliHeroActive {
    uint32_t agent;
    uint32_t hero;
    uint32_t inventoryId;
    uint32_t aiMode;
    float x, y;
    uint32_t plane;
    uint32_t word4;
    uint32_t value; // set by 99
};

// A pet, sorted by agent id. name is player-written (owned by the store; null for none).
struct CharCliPetRecord {
    uint32_t agent;
    uint32_t owner;
    const wchar* name;
    uint32_t value1, value2;
    uint32_t aiMode;
    uint32_t value; // set by 99
};

// UI messages of the store, each broadcast with a pointer to its record.
enum : unsigned {
    CHAR_UI_HERO_ACTIVATED = 0x10000038,   // CharCliHeroActive
    CHAR_UI_HERO_ADDED = 0x10000039,       // CharCliHeroRecord
    CHAR_UI_HERO_AI_MODE = 0x1000003a,     // CharCliHeroActive
    CHAR_UI_HERO_DEACTIVATED = 0x1000003b, // CharCliHeroActive: a copy taken before the removal
    CHAR_UI_HERO_DISABLED = 0x1000003c,    // CharCliHeroRecord
    CHAR_UI_HERO_ENABLED = 0x1000003d,     // CharCliHeroRecord
    CHAR_UI_HERO_VALUE = 0x1000003e,       // CharCliHeroRecord
    CHAR_UI_HERO_AGENT_VALUE = 0x1000003f, // CharCliHeroActive
    CHAR_UI_HERO_POSITION = 0x100000a0,    // CharUiHeroPosition
    CHAR_UI_PET_ADDED = 0x10000049,        // CharUiPetWords {agent, AI mode}
    CHAR_UI_PET_REMOVED = 0x1000004a,      // uint32_t: the agent
    CHAR_UI_PET_AI_MODE = 0x1000004b,      // CharUiPetWords {agent, AI mode}
    CHAR_UI_PET_VALUE = 0x1000004c,        // CharUiPetWords {agent, value}
    CHAR_UI_PET_RENAMED = 0x100000ad,      // uint32_t: the agent
};
struct CharUiHeroPosition {
    uint32_t agent;
    float x, y;
    uint32_t plane;
    uint32_t word4;
};
struct CharUiPetWords {
    uint32_t agent;
    uint32_t value;
};

// ---- Life (held by CharCliContext)

ChCliHeroState* ChCliHeroCreate();
void ChCliHeroReset(ChCliHeroState* state); // the pool, the activated heroes and the pets emptied
void ChCliHeroDestroy(ChCliHeroState* state);

// ---- Queries (records stay valid until the next message changes the store)

// The next record from *index (start it at 0); null at the end.
const CharCliHeroActive* CharCliHeroEnumActive(unsigned* index);
const CharCliHeroRecord* CharCliHeroEnumPool(unsigned* index);
const CharCliHeroRecord* CharCliHeroGetData(uint32_t hero);    // null when not in the pool
const CharCliHeroActive* CharCliHeroGetActive(uint32_t agent); // null when the agent is no activated hero
uint32_t CharCliHeroIsDisabled(uint32_t hero);                 // 0 when not in the pool
uint32_t CharCliPetGet(uint32_t agent, CharCliPetRecord* out); // 1 and the record copied out when found
bool CharCliPetEnum(unsigned* index, CharCliPetRecord* out);   // the next pet from *index; false at the end

// ---- Receivers of the server's messages: inconsistent ones (duplicates, missing heroes, agents or pets, a
// hero activated outside the pool, a list past CHAR_HERO_LIST) are logged at Error and change nothing.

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
void CharCliPetSetAiMode(uint32_t agent, uint32_t value);  // 98
void CharCliPetSetValue99(uint32_t agent, uint32_t value); // 99
// 178: name is player-written.
void CharCliPetAdd(uint32_t agent, uint32_t owner, const wchar* name, uint32_t value1, uint32_t value2,
                   uint32_t aiMode);
void CharCliPetRemove(uint32_t agent);                    // 179
void CharCliPetRename(uint32_t agent, const wchar* name); // 180
void CharCliPetRemoveAgent(uint32_t agent);               // 248
// The owner of the agent's pet record; 0 when the agent has none (the skill target test asks).
uint32_t CharCliPetGetOwner(uint32_t agent);
// The player's own character shown as a hero of the roster: on takes the look of the player's equipment (with
// the costume body and hat the equipment display flags show) and the player's name; off forgets the look.
// Logged at Error when the hero is not in the pool.
void CharCliHeroSetPlayerAppearance(uint32_t hero, uint32_t on);
