// ChCliModules.h: what the character module asks of the game modules above it (the mission and party
// modules, the game view, the preference store). Those modules call the character module directly; it
// reaches them only through this table, which each fills when its state is created and empties when it is
// destroyed. An entry left null answers "none": map kind 2 (no map), no local player, no team, no mission,
// no chapter open, no party, no key held, no preference store, no player's appearance.
// The game thread.
#pragma once

#include "Base/Rtl/Types.h"

#include <cstdint>

struct CharCliModuleHooks {
    // The mission module.
    uint32_t (*missionGetMap)(); // MISSION_MAP_* (Vq/AgentView/AvModules.h)
    uint32_t (*missionGetPlayerId)();
    // The party record index of the index-th team (0, 1, 2 ...) of the current match with teamToken; 0 past
    // the last. Only on a game map.
    uint32_t (*missionFindTeam)(uint32_t teamToken, unsigned index);
    uint32_t (*missionGetMission)();        // the current mission, MISSIONS (Vq/Const) when none
    uint32_t (*missionGetChapterMaskPvm)(); // the chapters open to an ordinary character (bit n: chapter n)
    uint32_t (*missionGetChapterMaskPvp)(); // the chapters open to a PvP character
    // The party module: the agent added once to, or removed from, the agent list of a party record.
    void (*partyTeamAddAgent)(uint32_t partyIndex, uint32_t agent);
    void (*partyTeamRemoveAgent)(uint32_t partyIndex, uint32_t agent);
    // The party module: the target the server names for a party member (message 52).
    void (*partySetMemberTarget)(uint32_t member, uint32_t agent);
    // The game view: whether a key bound to key action 148 is held.
    uint32_t (*isKeyAction148Held)();
    // The preference store: the character's preference block the server keeps (message 181), and the value
    // and flag preferences the server sets (message 223).
    void (*prefLoadCharacter)(uint32_t bytes, const void* data);
    void (*prefSetValue)(uint32_t pref, uint32_t value);
    void (*prefSetFlag)(uint32_t pref, uint32_t value);
    // The friend list: whether a character name is on the ignore list.
    uint32_t (*friendIsIgnored)(const wchar* characterName);
    // The chat: a coded line shown in a channel.
    void (*commDisplayCodedText)(uint32_t commType, const wchar* codedText);
    // The composite module: the appearance word of the controlled player's composite summary.
    uint32_t (*compositeGetPlayerAppearance)();
};
extern CharCliModuleHooks g_charCliModuleHooks;

// The entries as the character module reads them, with the answers of an empty entry.
uint32_t CharCliModMissionGetMap();
uint32_t CharCliModMissionGetPlayerId();
uint32_t CharCliModMissionFindTeam(uint32_t teamToken, unsigned index);
uint32_t CharCliModMissionGetMission();
uint32_t CharCliModMissionGetChapterMask(bool pvp);
void CharCliModPartyTeamAddAgent(uint32_t partyIndex, uint32_t agent);
void CharCliModPartyTeamRemoveAgent(uint32_t partyIndex, uint32_t agent);
void CharCliModPartySetMemberTarget(uint32_t member, uint32_t agent);
uint32_t CharCliModIsKeyAction148Held();
void CharCliModPrefLoadCharacter(uint32_t bytes, const void* data);
void CharCliModPrefSetValue(uint32_t pref, uint32_t value);
void CharCliModPrefSetFlag(uint32_t pref, uint32_t value);
uint32_t CharCliModFriendIsIgnored(const wchar* characterName); // 0 without a friend list or name
void CharCliModCommDisplayCodedText(uint32_t commType, const wchar* codedText);
uint32_t CharCliModCompositeGetPlayerAppearance(); // 0 without a composite module or a player's composite
