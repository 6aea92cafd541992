// PackSelect.h: the selection art the agent view lays on the ground and shows at a target point: the ring
// picture, its dashed form and the ground target cursor model.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

constexpr uint32_t PACK_SELECT_RING_ID = 9089, PACK_SELECT_RING_DASHED_ID = 9091;
constexpr uint32_t PACK_TARGET_CURSOR_ID = 9097;
// The rings are white (the overlay's colour tints them), opaque between these fractions of the half width
// and clear elsewhere; the dashed one is cut into this many dashes and gaps around.
constexpr float PACK_SELECT_RING_INNER = 0.75f, PACK_SELECT_RING_OUTER = 1.0f;
constexpr unsigned PACK_SELECT_RING_DASHES = 12;

// A ring texture's file (TGA, 64 x 64), plain or dashed; empty when it cannot be encoded.
std::vector<uint8_t> PackSelectRing(bool dashed);
// Stores the two ring textures (TGA, 64 x 64) and the cursor (the fixture model of one sequence, with its
// expanded streams) into the default archive. False with the reason in error when one could not be made.
bool PackSelectArt(std::string* error);
