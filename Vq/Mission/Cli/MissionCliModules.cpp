// MissionCliModules.cpp: the party module's and the composite models' entries as the mission module reads
// them, "none" where a module has not filled its entry.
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

void MissionCliModCpsGetManifestFiles(unsigned count, const uint32_t* compositeIds, TArray<uint32_t>* files) {
    if (g_missionCliModuleHooks.cpsGetManifestFiles)
        g_missionCliModuleHooks.cpsGetManifestFiles(count, compositeIds, files);
}

void MissionCliModCpsGetAllManifestFiles(TArray<uint32_t>* files) {
    if (g_missionCliModuleHooks.cpsGetAllManifestFiles) g_missionCliModuleHooks.cpsGetAllManifestFiles(files);
}
