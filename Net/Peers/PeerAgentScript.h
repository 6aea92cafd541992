// PeerAgentScript.h: the three-agent walk the game-server peer plays to a client that entered the game,
// and where each agent stands on the server's clock: three standing agents are created, each walks one
// straight segment, time messages come every 100 ms, stop for 2 s (the server heard of again with the
// whole gap) and go on. Test support: never linked into the client.
#pragma once

#include "Net/Peers/PeerGame.h"

#include <cstdint>
#include <vector>

constexpr uint32_t PEER_AGENT_SCRIPT_CLOCK = 100000;  // the server clock the script sets first, ms
constexpr uint32_t PEER_AGENT_SCRIPT_PAUSE_AT = 3000;  // script time of the last time message before the gap
constexpr uint32_t PEER_AGENT_SCRIPT_RESUME_AT = 5000; // script time of the first one after it
constexpr uint32_t PEER_AGENT_SCRIPT_END = 6000;       // script time of the last step
constexpr uint32_t PEER_AGENT_SCRIPT_IDS[] = {1, 2, 3};

// The script's steps in order; a time message's elapsed time always brings the server clock to
// PEER_AGENT_SCRIPT_CLOCK plus the step's time.
std::vector<PeerGameStep> PeerAgentScript();

// Where agentId stands at serverMs of the server clock, on its straight segment; standing: the walk has
// not begun or has ended. false (outputs untouched) for an id the script does not create.
struct PeerAgentScriptPoint {
    float x;
    float y;
    bool standing;
};
bool PeerAgentScriptExpect(uint32_t agentId, uint32_t serverMs, PeerAgentScriptPoint* point);
