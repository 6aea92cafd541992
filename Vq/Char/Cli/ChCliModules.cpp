// ChCliModules.cpp: the game modules' entries as the character module reads them, "none" where a module
// has not filled its entry.
#include "Vq/Char/Cli/ChCliModules.h"

#include "Vq/AgentView/AvModules.h"
#include "Vq/Const/ConstMission.h"

// Calls from the character module to the modules above it pass through this one table of function
// pointers, which starts out all null. Each wrapper tests its entry at the time of the call, so a
// module may fill or empty its entries at any moment between calls. With a null entry a query
// returns its fixed "none" value and a command does nothing, and callers need no test of their
// own.
CharCliModuleHooks g_charCliModuleHooks = {};

uint32_t CharCliModMissionGetMap() {
    // The fallback is a named map kind and not 0, so callers compare with MISSION_MAP_NONE to
    // learn that there is no map.
    return g_charCliModuleHooks.missionGetMap ? g_charCliModuleHooks.missionGetMap() : MISSION_MAP_NONE;
}

uint32_t CharCliModMissionGetPlayerId() {
    return g_charCliModuleHooks.missionGetPlayerId ? g_charCliModuleHooks.missionGetPlayerId() : 0;
}

uint32_t CharCliModMissionFindTeam(uint32_t teamToken, unsigned index) {
    return g_charCliModuleHooks.missionFindTeam ? g_charCliModuleHooks.missionFindTeam(teamToken, index) : 0;
}

uint32_t CharCliModMissionGetMission() {
    // "No mission" is MISSIONS here too, so a test against 0 would not detect it.
    return g_charCliModuleHooks.missionGetMission ? g_charCliModuleHooks.missionGetMission() : MISSIONS;
}

uint32_t CharCliModMissionGetChapterMask(bool pvp) {
    // The entry is chosen first and only that one is tested. If just the PvM entry is filled, a
    // PvP request gets 0 and does not fall back to the other mask.
    uint32_t (*mask)() =
        pvp ? g_charCliModuleHooks.missionGetChapterMaskPvp : g_charCliModuleHooks.missionGetChapterMaskPvm;
    return mask ? mask() : 0;
}

void CharCliModPartyTeamAddAgent(uint32_t partyIndex, uint32_t agent) {
    if (g_charCliModuleHooks.partyTeamAddAgent) g_charCliModuleHooks.partyTeamAddAgent(partyIndex, agent);
}

void CharCliModPartyTeamRemoveAgent(uint32_t partyIndex, uint32_t agent) {
    if (g_charCliModuleHooks.partyTeamRemoveAgent)
        g_charCliModuleHooks.partyTeamRemoveAgent(partyIndex, agent);
}

void CharCliModPartySetMemberTarget(uint32_t member, uint32_t agent) {
    if (g_charCliModuleHooks.partySetMemberTarget) g_charCliModuleHooks.partySetMemberTarget(member, agent);
}

uint32_t CharCliModIsKeyAction148Held() {
    return g_charCliModuleHooks.isKeyAction148Held ? g_charCliModuleHooks.isKeyAction148Held() : 0;
}

void CharCliModPrefLoadCharacter(uint32_t bytes, const void* data) {
    if (g_charCliModuleHooks.prefLoadCharacter) g_charCliModuleHooks.prefLoadCharacter(bytes, data);
}

void CharCliModPrefSetValue(uint32_t pref, uint32_t value) {
    if (g_charCliModuleHooks.prefSetValue) g_charCliModuleHooks.prefSetValue(pref, value);
}

void CharCliModPrefSetFlag(uint32_t pref, uint32_t value) {
    if (g_charCliModuleHooks.prefSetFlag) g_charCliModuleHooks.prefSetFlag(pref, value);
}

uint32_t CharCliModFriendIsIgnored(const wchar* characterName) {
    // The name is tested along with the entry, so the hook is never called with a null name and a
    // null name counts as not ignored.
    return characterName && g_charCliModuleHooks.friendIsIgnored
               ? g_charCliModuleHooks.friendIsIgnored(characterName)
               : 0;
}

void CharCliModCommDisplayCodedText(uint32_t commType, const wchar* codedText) {
    if (g_charCliModuleHooks.commDisplayCodedText)
        g_charCliModuleHooks.commDisplayCodedText(commType, codedText);
}

uint32_t CharCliModCompositeGetPlayerAppearance() {
    uint32_t (*appearance)() = g_charCliModuleHooks.compositeGetPlayerAppearance;
    return appearance ? appearance() : 0;
}
