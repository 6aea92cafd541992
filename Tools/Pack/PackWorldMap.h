// PackWorldMap.h: the fixture's test world on the world map: world PACK_WORLD_MAP_WORLD of 4 x 4 chunks
// under 2 x 2 parchment and 2 x 2 satellite tiles, a picture for every chunk, three missions placed on it
// (a marker position, areas for an outpost and a game map, the flags the map reads) and a 300 x 200 DXT1
// overview image of its own for one of them; every picture solid (PackFlatArt), so that a drawing of the
// world map can be checked by sampling. Also the art of the world map's layers.
#pragma once

#include "Base/Rtl/Exe/File.h"
#include "Base/Services/Riff.h"
#include "Tools/Pack/PackUi.h"
#include "Vq/Const/ConstMission.h"

#include <cstdint>
#include <string>
#include <vector>

// World 2, the one with frontiers; worlds 0 and 1 have no grids, so its grids open the world-map files.
constexpr uint32_t PACK_WORLD_MAP_WORLD = 2;
constexpr uint32_t PACK_WORLD_MAP_CHUNKS = 4, PACK_WORLD_MAP_TILES = 2; // cells a side
constexpr uint32_t PACK_WORLD_MAP_PIXELS = 2048;                        // the world's side in map pixels
// File ids: the chunk pictures row by row, then the parchment tiles, then the satellite tiles, then the own
// overview image.
constexpr uint32_t PACK_WORLD_MAP_CHUNK_ART = 420000;
constexpr uint32_t PACK_WORLD_MAP_PARCHMENT_ART = PACK_WORLD_MAP_CHUNK_ART + 16;
constexpr uint32_t PACK_WORLD_MAP_SATELLITE_ART = PACK_WORLD_MAP_PARCHMENT_ART + 4;
constexpr uint32_t PACK_WORLD_MAP_IMAGE = PACK_WORLD_MAP_SATELLITE_ART + 4;
constexpr uint32_t PACK_WORLD_MAP_PARCHMENT_SIDE = 512, PACK_WORLD_MAP_SATELLITE_SIDE = 128;
constexpr uint32_t PACK_WORLD_MAP_CHUNK_SIDE = 128;
constexpr uint32_t PACK_WORLD_MAP_IMAGE_WIDTH = 300, PACK_WORLD_MAP_IMAGE_HEIGHT = 200;
constexpr uint32_t PACK_WORLD_MAP_IMAGE_CELL = 100; // 3 x 2 cells of their own colour

// The missions of the test world: the entry (a marker position and a game map's area, held by faction 1),
// an outpost (areas only, its own overview image, shown whole) and one that stands for its successor, the
// entry (held by faction 0, 100 pixels right of the entry, so a frontier runs between them at x = 400).
constexpr uint32_t PACK_WORLD_MAP_ENTRY = 100, PACK_WORLD_MAP_OUTPOST = 101, PACK_WORLD_MAP_STAND_IN = 102;

// The rows of the three missions as the tables hold them (every other mission keeps its placeholder row).
std::vector<std::pair<uint32_t, ConstMissionClientData>> PackWorldMapMissions();
// The test world's row.
ConstWorldData PackWorldMapWorld();

// Puts the test world into a table image being written: its world row, its grids of files, the three
// missions and chapter 0 opening the world with the entry as its first mission.
void PackWorldMapRows(HRiff riff);

// The solid art of the test world (chunk pictures, parchment and satellite tiles, the overview image) and
// of the world map's layers (the view's ramp, overlays, grain, trail and markers, the frontier's two
// textures, the flags, the agents' dots and the marker highlight).
const std::vector<PackUiArt>& PackWorldMapArt();
// Writes every PackWorldMapArt file into archive. False with the reason in error when one cannot be made.
bool PackWriteWorldMap(HArchive archive, std::string* error);
