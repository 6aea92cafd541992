// MissionCliModules.h: what the mission module asks of the modules above it: of the party module (the
// tournament reminder and the match notices) and of the composite models (the model files a manifest adds).
// Those modules call the mission module directly; the mission module reaches them only through this table,
// which the party module fills when its state is created and empties when it is destroyed, and the composite
// models fill at their start-up and empty at the program's end. An entry left null answers "none": no own
// party, no entry state, not the leader, no composite files. The game thread.
#pragma once

#include "Base/Rtl/Array.h"

#include <cstdint>

struct MissionCliModuleHooks {
    uint32_t (*partyGetOwnPartyId)(); // the own party's id, 0 without one
    bool (*partyTestEntryState)();    // bit 0 of the entry options (message 445)
    bool (*partyHasEntryState)();     // an entry state is set (message 473)
    bool (*partyIsLeader)();          // the player leads the own party
    // The model files of count composite ids, appended to files.
    void (*cpsGetManifestFiles)(unsigned count, const uint32_t* compositeIds, TArray<uint32_t>* files);
    // The model files of every usable composite, appended to files.
    void (*cpsGetAllManifestFiles)(TArray<uint32_t>* files);
};
extern MissionCliModuleHooks g_missionCliModuleHooks;

// The entries as the mission module reads them, with the answers of an empty entry.
uint32_t MissionCliModPartyGetOwnPartyId();
bool MissionCliModPartyTestEntryState();
bool MissionCliModPartyHasEntryState();
bool MissionCliModPartyIsLeader();
void MissionCliModCpsGetManifestFiles(unsigned count, const uint32_t* compositeIds, TArray<uint32_t>* files);
void MissionCliModCpsGetAllManifestFiles(TArray<uint32_t>* files);
