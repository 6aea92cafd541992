// PeerAgentScript.h: the three-agent walk the game-server peer plays to a client that entered the game,
// and where each agent stands on the server's clock: three standing agents are created, each walks one
// straight segment, time messages come every 100 ms, stop for 2 s (the server heard of again with the
// whole gap) and go on. A scene to look at: three standing characters close together, one of which
// walks. And the player's own character handed to the client. Test support: never linked into the client.
#pragma once

#include "Net/Peers/PeerGame.h"

#include <cstdint>
#include <vector>

constexpr uint32_t PEER_AGENT_SCRIPT_CLOCK = 100000;   // the server clock the script sets first, ms
constexpr uint32_t PEER_AGENT_SCRIPT_PAUSE_AT = 3000;  // script time of the last time message before the gap
constexpr uint32_t PEER_AGENT_SCRIPT_RESUME_AT = 5000; // script time of the first one after it
constexpr uint32_t PEER_AGENT_SCRIPT_END = 6000;       // script time of the last step
constexpr uint32_t PEER_AGENT_SCRIPT_IDS[] = {1, 2, 3};

// The script's steps in order; a time message's elapsed time always brings the server clock to
// PEER_AGENT_SCRIPT_CLOCK plus the step's time.
std::vector<PeerGameStep> PeerAgentScript();

// Where agentId of the walk stands at serverMs of the server clock, on its straight segment; standing: the
// walk has not begun or has ended. false (outputs untouched) for an id the walk does not create.
struct PeerAgentScriptPoint {
    float x;
    float y;
    bool standing;
};
bool PeerAgentScriptExpect(uint32_t agentId, uint32_t serverMs, PeerAgentScriptPoint* point);

// The scene, played the same way: the time set to PEER_AGENT_SCRIPT_CLOCK, three characters of the ids
// PEER_AGENT_SCRIPT_IDS created standing within 200 units of (0, 0) facing +x, a time message every 100 ms
// up to PEER_AGENT_SCENE_END without a gap, and one move: one of them walks a straight segment from 200 ms
// on, turning to face along it, still walking at the end; the other two never move.
constexpr uint32_t PEER_AGENT_SCENE_END = 2000; // script time of the scene's last step
std::vector<PeerGameStep> PeerAgentSceneScript();

// The player's character: the time set to PEER_AGENT_SCRIPT_CLOCK, one character agent of classId (its
// creation value) created standing at (x, y) facing +x in team 0, handed to the client with message 34 and
// PEER_AGENT_CONTROL_WORD (bits 0, control, and 1, the game entered), then a time message every 100 ms up to
// endMs. The server moves it no further: the client walks it.
constexpr uint32_t PEER_AGENT_CONTROL_WORD = 3;
std::vector<PeerGameStep> PeerAgentControlScript(uint32_t agentId, uint32_t classId, float x, float y,
                                                 uint32_t endMs);

// Message 32 creating a character agent of classId (its creation value) standing at (x, y) facing +x in the
// team of teamToken, as the player's character above is created (other scripts create theirs with it).
std::vector<uint32_t> PeerAgentCharCreate(uint32_t agentId, uint32_t classId, float x, float y,
                                          uint32_t teamToken);
