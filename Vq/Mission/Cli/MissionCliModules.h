// MissionCliModules.h: what the mission module asks of the party module above it (the tournament reminder and
// the match notices). The party module calls the mission module directly; the mission module reaches it only
// through this table, which the party module fills when its state is created and empties when it is
// destroyed. An entry left null answers "none": no own party, no entry state, not the leader. The game
// thread.
#pragma once

#include <cstdint>

struct MissionCliModuleHooks {
    uint32_t (*partyGetOwnPartyId)(); // the own party's id, 0 without one
    bool (*partyTestEntryState)();    // bit 0 of the entry options (message 445)
    bool (*partyHasEntryState)();     // an entry state is set (message 473)
    bool (*partyIsLeader)();          // the player leads the own party
};
extern MissionCliModuleHooks g_missionCliModuleHooks;

// The entries as the mission module reads them, with the answers of an empty entry.
uint32_t MissionCliModPartyGetOwnPartyId();
bool MissionCliModPartyTestEntryState();
bool MissionCliModPartyHasEntryState();
bool MissionCliModPartyIsLeader();
