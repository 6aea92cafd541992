// MissionCliModules.cpp: the party module's entries as the mission module reads them, "none" where the party
// module has not filled its entry.
#include "Vq/Mission/Cli/MissionCliModules.h"

MissionCliModuleHooks g_missionCliModuleHooks = {};

uint32_t MissionCliModPartyGetOwnPartyId() {
    return g_missionCliModuleHooks.partyGetOwnPartyId ? g_missionCliModuleHooks.partyGetOwnPartyId() : 0;
}

bool MissionCliModPartyTestEntryState() {
    return g_missionCliModuleHooks.partyTestEntryState && g_missionCliModuleHooks.partyTestEntryState();
}

bool MissionCliModPartyHasEntryState() {
    return g_missionCliModuleHooks.partyHasEntryState && g_missionCliModuleHooks.partyHasEntryState();
}

bool MissionCliModPartyIsLeader() {
    return g_missionCliModuleHooks.partyIsLeader && g_missionCliModuleHooks.partyIsLeader();
}
