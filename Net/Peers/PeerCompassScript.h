// PeerCompassScript.h: what the game peer plays to fill the compass after the character's entry: an
// exploration grid (139, empty) with the blocks around the player explored (140), and map markers (141) near
// the player (at (0, 0)): two always shown, one tinted, one beyond the compass's range (drawn on its rim) and
// one shown only where explored. Test support: never linked into the client.
#pragma once

#include "Net/Peers/PeerGame.h"

#include <cstdint>
#include <vector>

constexpr uint32_t PEER_COMPASS_GRID_BLOCKS = 64; // the grid's side in blocks
constexpr uint32_t PEER_COMPASS_MARKERS = 4;      // markers 1 to 4
constexpr uint32_t PEER_COMPASS_MARKER_ICON = 141061;

struct PeerCompassMarker {
    uint32_t id;
    float x, y;
    uint32_t tint, flags;
};
// The markers the script sets, by id.
extern const PeerCompassMarker PEER_COMPASS_MARKER_LIST[PEER_COMPASS_MARKERS];

// The steps, all at time 0: the grid, the explored blocks around block (bx, by), the markers.
std::vector<PeerGameStep> PeerCompassScript(uint32_t bx = 8, uint32_t by = 8);
