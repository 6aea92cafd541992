// PeerCinematic.h: the game peer's cut-scenes: the fixture cut-scene script written from a list of statements
// (one scene with its camera moves, a fade, the tone played, a spoken line of a character token and an end
// marker), and the steps that stream a script in chunks of message 260. Test support only.
#pragma once

#include "Net/Peers/PeerGame.h"

#include <cstdint>
#include <string>
#include <vector>

// Statement times of the fixture's scene 1.
constexpr uint32_t PEER_CINEMATIC_TONE_MS = 100;  // statement 14: the tone
constexpr uint32_t PEER_CINEMATIC_LINE_MS = 200;  // statement 40: the character's line
constexpr uint32_t PEER_CINEMATIC_END_MS = 1500;  // statement 1: the last timed event
constexpr uint8_t PEER_CINEMATIC_POSITION = 1;    // the position token the camera looks at

// The fixture script: scene 1 plays the sound file toneFileId (volume 80) and the line "Welcome" of
// characterToken; its camera orbits position token 1.
std::string PeerCinematicFixture(uint32_t toneFileId, uint32_t characterToken);
// The steps of message 260 carrying script in chunks of at most chunkBytes (1 to 1024), then the empty chunk,
// each at timeMs.
std::vector<PeerGameStep> PeerCinematicScriptSteps(const std::string& script, unsigned chunkBytes,
                                                   uint32_t timeMs);
