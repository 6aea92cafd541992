// PeerCinematic.h: the game peer's cut-scenes: the fixture cut-scene script written from a list of statements
// (one scene with its camera moves, a fade, the tone played, a spoken line of a character token and an end
// marker), the steps that stream a script in chunks of message 260, and the lever's cut-scene, played when the
// company's lever is used, in which a character takes an animation. Test support only.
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

// The lever's cut-scene, long enough to watch: scene 1 fades in and looks at character token 1 (statement 29)
// from 240 away, 15 degrees above it, turning from yaw -60 to yaw 60 by PEER_CINEMATIC_LEVER_END_MS; the token
// plays animation once (50) at PEER_CINEMATIC_LEVER_ANIMATION_MS and again at
// PEER_CINEMATIC_LEVER_AGAIN_MS; a marker ends the scene at PEER_CINEMATIC_LEVER_END_MS.
constexpr uint32_t PEER_CINEMATIC_LEVER_ANIMATION_MS = 300;
constexpr uint32_t PEER_CINEMATIC_LEVER_AGAIN_MS = 2000;
constexpr uint32_t PEER_CINEMATIC_LEVER_END_MS = 3600;
constexpr uint32_t PEER_CINEMATIC_LEVER_TOKEN = 1;
std::string PeerCinematicLeverFixture(uint32_t animation);
// From now on peer answers the use of the company's lever (81 {PEER_COMPANY_GADGET, call}) with the lever's
// cut-scene at once: the script in chunks (260), agent as its character token (258), the start (259), scene 1
// (256) and the request to end (261), which the client heeds once the script's events are done. Replaces the
// peer's answer to 81. Any thread.
void PeerCinematicLeverInstall(PeerGame* peer, uint32_t agent, uint32_t animation);
