// CharCliRequest.h: the character client's requests to the game server. The windows, the game view and the
// other modules call them; each checks what the game's state allows (the guard in brackets), may move or stop
// the controlled character's object first, and has the character message's sender pack and send it. A guard
// that fails sends nothing. Arguments out of their range are the caller's mistake (asserted). The game
// thread.
//
// Guards: [alive] the controlled character's object exists and is not dead; [controlled] it exists;
// [game map] the mission module reports a game map (not an outpost); [outpost] it reports an outpost;
// [stops first] the controlled object stops before the message goes out.
#pragma once

#include "Base/Rtl/RtlMath.h"
#include "Base/Rtl/Types.h"
#include "Engine/Map/Map.h"

#include <cstdint>

constexpr unsigned CHAR_AI_MODES = 3;
constexpr unsigned CHAR_VOTES = 6;
constexpr unsigned CHAR_HEROES = 38;
constexpr unsigned CHAR_HERO_UNUSED = 0;
constexpr unsigned CHAR_MAX_TRANSACT_ITEM_COUNT = 16;
constexpr unsigned CHAR_COMPASS_KNOTS = 16;
constexpr unsigned CHAR_PREF_BYTES = 256; // the largest preference block message 69 carries

// The seven values of a guild tabard, in the message's order.
struct CharCliTabard {
    uint8_t values[5];
    uint16_t value6;
    uint8_t value7;
};

// ---- Heroes, pets, flags
void CharCliSetAiMode(uint32_t agent, uint32_t mode); // mode < CHAR_AI_MODES
void CharCliSetAiTarget(uint32_t agent, uint32_t target);
void CharCliClearAiTarget(uint32_t agent);
void CharCliUseSkillHotKey(uint32_t agent, uint32_t hotKey);            // hotKey < CHAR_SKILL_HOTKEYS
void CharCliCompassFlagAgent(uint32_t agent, const MapPoint& position); // [game map]
void CharCliCompassFlag(const MapPoint& position);                      // [game map]
void CharCliHeroAdd(uint32_t hero);                                     // 0 < hero < CHAR_HEROES; [outpost]
void CharCliHeroKick(uint32_t hero);                                    // 0 < hero <= CHAR_HEROES; [outpost]
// The roster's two requests, each the kick above then 86 (in any map). Dismissing disables the pool hero and
// forgets the player's look it had; storing the player gives the hero the player's look and name (the
// composite's appearance word as its on value) and sends the chosen chatter + 1.
void CharCliHeroKickFromRoster(uint32_t hero);
void CharCliHeroCommand(uint32_t hero, uint32_t choice);

// ---- Calls to the team, effects, preferences
void CharCliSendPrefFlag(uint8_t value);
void CharCliEffectCommandA(uint32_t agent, uint32_t value);
void CharCliEffectCommandB(uint32_t agent, uint32_t skill);
void CharCliSendMsg35(uint8_t callKind, uint32_t target);
void CharCliSkillMonitorCommand(uint32_t agent, uint32_t value);
void CharCliWeaponBarCommand(uint32_t agent, uint32_t item1, uint32_t item2);
void CharCliEffectDrop(uint32_t effect);                                            // [controlled]
void CharCliCompassDraw(uint32_t value, unsigned knotCount, const uint32_t* knots); // knots <= 16
// Sends the character preference block (message 69) for the controlled character: 1 when sent; 0 when there
// is no controlled character, the game connection is missing, or the block is larger than CHAR_PREF_BYTES
// (an Error line; nothing sent). The preferences keep an unsent block dirty.
uint32_t CharCliSendPrefs(unsigned bytes, const void* data);

// ---- Targets and agents
void CharCliTargetAction0(uint32_t target, uint8_t call); // [game map] [controlled] [stops first]
void CharCliSendMsg40();                                  // [alive]
void CharCliTargetInteract(uint32_t target);              // [alive] [stops first]
void CharCliTargetAction2(uint32_t target, uint8_t call); // [alive] [stops first]
void CharCliTargetAction3(uint32_t target, uint8_t call); // [alive] [stops first]
void CharCliTargetAction5(uint32_t target, uint8_t call); // [alive] [stops first]
void CharCliAgentCommand(uint32_t agent, uint32_t value); // [alive] [stops first]
void CharCliTradeRequest(uint32_t agent);                 // [alive] [stops first]
void CharCliAgentClick(uint32_t agent);
void CharCliAgentClickView(uint32_t value);
void CharCliMapCommand(uint8_t value);
void CharCliSelectReport(uint32_t agent1, uint32_t agent2);
void CharCliTemplateApply(uint32_t agent, uint8_t secondaryProfession);

// ---- Items
void CharCliItemTargetUse(uint32_t item);            // [game map]; the byte 1
void CharCliItemTarget(uint32_t item, uint8_t byte); // [game map]
void CharCliDropBundle(); // only while the controlled character carries a bundle in item slot 0
void CharCliItemCommandA(uint32_t value);
void CharCliItemCommandB(uint32_t item);
void CharCliItemCommandC(uint32_t agent, uint32_t item);
void CharCliWeaponSetSelect(uint8_t slot);
void CharCliItemMove(uint8_t value1, uint16_t quantity, uint8_t value2);
void CharCliItemMoveAgent(uint32_t agent, uint8_t value1, uint16_t quantity, uint8_t value2);

// ---- Guilds, vendors, traders [alive]
void CharCliTransactGuildService(uint32_t selection, uint8_t value, unsigned itemCount,
                                 const uint32_t* items);
void CharCliTransactGuildFaction(uint32_t value1, uint8_t value2, uint32_t value3);
void CharCliTransactGuildRegister(uint32_t value, const wchar* name, const wchar* tag);
void CharCliTransactGuildTabard(uint32_t value, const CharCliTabard& tabard);
void CharCliSendMsg59(uint32_t value);
void CharCliSkillUnequip(uint32_t skill);
void CharCliTradeQuoteCancel(uint8_t service);
// Lists of at most CHAR_MAX_TRANSACT_ITEM_COUNT; flag goes as 0 or 1.
void CharCliTradeQuoteRequest(uint8_t service, bool flag, uint32_t gold1, unsigned itemCount1,
                              const uint32_t* items1, uint32_t gold2, unsigned itemCount2,
                              const uint32_t* items2);
void CharCliSetAccountName(uint8_t value, const wchar* name);
void CharCliNpcDialogue(uint32_t value);
// A vendor transaction: at most CHAR_MAX_TRANSACT_ITEM_COUNT items a side, each side's quantities (null:
// none) one per item; given quantities that are each their item's whole stack are not sent. 0 when sent or
// when there is no controlled character; a dead one's status, shifted right by 4 and inverted.
uint32_t CharCliTransact(uint8_t service, uint32_t goldGiven, unsigned giveCount, const uint32_t* itemsGiven,
                         const uint8_t* quantitiesGiven, uint32_t goldReceived, unsigned receiveCount,
                         const uint32_t* itemsReceived, const uint8_t* quantitiesReceived);

// ---- Walking and facing of the controlled character [alive]
// A key walk: direction (the walking direction) times factor is the way searched and sent; the signs of
// the forward and side inputs give the direction code (forward > 0, = 0, < 0 against side < 0, = 0, > 0:
// forward 2, 1, 3; none 7, 1, 8; back 5, 4, 6), which sets the pace and the facing. The object starts the
// local walk, or stops (and the agent engine resynchronises when the map does not hold the character's
// position). With send, message 61 goes out with the character's position.
void CharCliMoveDirection(MathVec2 direction, float factor, int forwardSign, int sideSign, bool send);
// A click walk to point, which must lie in the map's rectangle (x0 <= x < x1, y0 <= y < y1): the object
// starts the local walk or stops (as above); message 62 goes out in both cases.
void CharCliMoveTo(const MapPoint& point);
void CharCliSendMapClick(const MapPoint& point); // inside the map's rectangle
void CharCliSetFacing(float rotation);           // rotation in [-1, 1]: the object's turn (message 64)
// Message 71 when the character stands 1 or more away from the last reported position in x or y, or on
// another plane; the agent's movement ends and the position becomes the last reported.
void CharCliReportPosition();
// The controlled character's current action ends: a living one stops where it stands (its walk or path);
// nothing is sent, the position report that the cancel key sends next tells the server.
void CharCliCancelAction();
// The controlled object's direction (and a movement update): 0, or a dead one's status shifted right by 4
// and inverted, or 0 when there is none.
uint32_t CharCliControlledSetDirection(MathVec2 direction);
void CharCliControlledSetFlag2(bool on); // [controlled]: key turning

// ---- Skills

// The use of a skill that the skill bar gave for one of the controlled character's hot keys: in a game map
// with a controlled character. Refused, with a nonzero code, when the character is dead (its status shifted
// right by 4 and inverted), or, unless the mission makes every skill available or is sealed-deck, when the
// skill's chapter is not open to the player (the chapter's bit), or when the skill is of type 0 or 17 (the
// chapter's bit). Otherwise the character stops unless the skill is used on the move, message 39 (type 14)
// or 70 goes out, and 0 is returned. 0 also when nothing was asked (no game map or no controlled character).
uint32_t CharCliSkillUse(uint32_t skill, uint32_t skillData, uint32_t target, uint8_t call);

// ---- Titles, votes and the rest
void CharCliHairStyle(uint32_t value);
void CharCliRequestVisibility(uint32_t set, uint32_t mask);
void CharCliTitleSelect(uint32_t title);
void CharCliTitleClear();
void CharCliCaptureCancel();
void CharCliCaptureSelect(uint32_t skill);
void CharCliCreateCommand(uint8_t value1, uint8_t value2);
void CharCliVote(const wchar* name, uint32_t vote); // vote < CHAR_VOTES
