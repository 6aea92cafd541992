// GmHeroCommander.h: the hero commander slots: which of the seven commander slots (dialog row, hot key,
// window preference, pet commander row) each of the local player's heroes in his party holds, and the
// hero's number in party order; kept in the game-UI context (GmContext.h). Also the game view's part:
// opening, closing and toggling a hero's or a pet's commander dialog. The game thread.
#pragma once

#include "Vq/Party/Cli/PartyCli.h"
#include "Vq/Ui/Game/GmContext.h"

#include <cstdint>

struct CharCliHeroActive;
struct CharCliPetRecord;

constexpr uint32_t GM_HERO_COMMANDER_NO_INDEX = 0xFFFFFFFF; // a roster index not known yet
constexpr unsigned GM_PET_COMMANDER_DIALOG_PLAYER = 31;    // "PetCommanderPlayer"; heroes' from 32 by slot

// The UI messages of the commanders, each with a pointer to its words.
constexpr uint32_t GM_COMMANDER_UI_CLOSED = 0x10000188;       // {agent}: a hero commander closed
constexpr uint32_t GM_COMMANDER_UI_IS_OPEN = 0x10000189;      // {agent}, out uint32_t: 1 when a dialog commands the agent
constexpr uint32_t GM_COMMANDER_UI_OPENED = 0x1000018a;       // {agent}
constexpr uint32_t GM_COMMANDER_UI_RETITLE = 0x1000018b;      // {agent}: the hero's number changed
constexpr uint32_t GM_COMMANDER_UI_CLOSE = 0x1000019e;        // {hero}
constexpr uint32_t GM_COMMANDER_UI_OPEN = 0x1000019f;         // {hero}
constexpr uint32_t GM_COMMANDER_UI_TOGGLE = 0x100001a0;       // {hero}
constexpr uint32_t GM_PET_COMMANDER_UI_NUMBER = 0x100001ac;   // {pet}, out uint32_t: the pet's commander number
constexpr uint32_t GM_PET_COMMANDER_UI_CLOSE = 0x100001b2;    // {pet}
constexpr uint32_t GM_PET_COMMANDER_UI_CLOSED = 0x100001b3;   // {pet}
constexpr uint32_t GM_PET_COMMANDER_UI_IS_OPEN = 0x100001b4;  // {pet}, out uint32_t: 1 when a dialog commands the pet
constexpr uint32_t GM_PET_COMMANDER_UI_OPEN = 0x100001b5;     // {pet}
constexpr uint32_t GM_PET_COMMANDER_UI_OPENED = 0x100001b6;   // {pet}

// What the commanders ask of the modules around them, as one table that tests replace.
struct GmCommanderCalls {
    // The party and mission modules: the local player and the own party's owned members in party order.
    uint32_t (*playerId)();
    unsigned (*ownedCount)();
    const PartyOwnedMember* (*owned)(unsigned i);
    uint32_t (*mapKind)(); // 0 outpost, 1 game map, 2 none
    // The character module.
    uint32_t (*heroAgent)(uint32_t hero);                     // the hero's agent; 0 without data or agent
    const CharCliHeroActive* (*heroActive)(uint32_t agent);   // the agent's hero record; null when none
    bool (*petInfo)(uint32_t agent, CharCliPetRecord* out);   // the pet record; false when the agent is none
    uint32_t (*bundle)(uint32_t agent);                       // the item it carries; 0 none
    uint32_t (*controlledAgent)();
    const wchar* (*agentName)(uint32_t agent);                // coded; null when unknown
    const wchar* (*itemName)(uint32_t item);                  // coded; null when unknown
    const wchar* (*professions)(uint32_t agent);              // coded professions with level
    void (*setAiMode)(uint32_t agent, uint32_t mode);         // game message 21
    void (*setTarget)(uint32_t agent, uint32_t target);       // 22, target 0 releases
    void (*heroDropBundle)(uint32_t agent);                   // 23
    void (*dropBundle)();                                     // 46, the controlled character's
    // The agent view and the preferences.
    uint32_t (*currentTarget)();
    bool (*agentExists)(uint32_t agent);
    bool (*isEnemy)(uint32_t agent); // a live character view of allegiance 2 or 3
    bool (*windowVisible)(uint32_t windowPref);
};
GmCommanderCalls GmCommanderDefaultCalls();
void GmCommanderSetCallsForTest(const GmCommanderCalls* calls); // null restores the real calls
const GmCommanderCalls& GmCommanderCallsGet();

// ---- The slots (the game-UI context must exist; asserted)

const GmCommanderRecord* GmHeroCommanderGet(uint32_t hero);        // null when the hero has no slot
const GmCommanderRecord* GmHeroCommanderGetBySlot(uint32_t slot);  // null for a free slot or one above 6
// The next occupied slot's record from *iterator (start it at 0) in slot order; null at the end.
const GmCommanderRecord* GmHeroCommanderEnum(unsigned* iterator);
// A hero of the local player joined his party: the hero's slot (kept when it has one, else the first free)
// and number. Null with an Error line, nothing changed, when the hero is not among the player's owned
// members or all seven slots are taken.
const GmCommanderRecord* GmHeroCommanderOnHeroAdded(uint32_t hero);
// A hero of the local player left: his slot is freed and the numbers above his close up (each of those
// heroes' dialogs told with GM_COMMANDER_UI_RETITLE). Nothing for a hero without slot.
void GmHeroCommanderOnHeroRemoved(uint32_t hero);
// After the party window was made again: slots of heroes no longer in the party freed, every active hero
// given a slot and its number, and GM_COMMANDER_UI_OPEN broadcast for each whose window preference is
// visible. Heroes past the seventh are left without slot (an Error line).
void GmHeroCommanderSync();

// ---- The game view's part

// The hero's commander dialog in view: shown (with message 85 {the hero's agent}), closed, or toggled.
// A hero without slot or without agent is an Error line and nothing changes.
enum GmCommanderShow : unsigned { GM_COMMANDER_SHOW, GM_COMMANDER_CLOSE, GM_COMMANDER_TOGGLE };
void GmHeroCommanderShow(uint32_t view, uint32_t hero, GmCommanderShow how);
// The pet's commander in the row of its owner (the controlled character's, or the owner hero's slot).
// A pet without record, or whose owner hero has no slot, is an Error line and nothing opens.
void GmPetCommanderOpen(uint32_t view, uint32_t pet);
