// PackZones.h: the fixture map with the content it names: a tree model (a trunk and a crown of plain
// colours), a grass sprite model for ground cover, a rock, their one-colour textures, and the map's own art
// (skies, sea, shore, ground tile, water frames). The content-pack program stores them for a run of the
// client, the test servers serve them, and the map's tests store them the same way into an archive of their
// own.
#pragma once

#include "Engine/Map/MapWater.h"
#include "Engine/Map/Tests/MapWriter.h"
#include "Engine/Model/Tests/MdlWriter.h"

#include "Base/Rtl/Exe/File.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// The colours of the textures (ARGB), one-colour texture files (PackPlainTexture) of 16 x 16: the grass's is
// the size the map's ground-cover list gives it, so that it fills its place in the atlas.
constexpr uint32_t PACK_TRUNK_ARGB = 0xFF6A4020; // brown
constexpr uint32_t PACK_CROWN_ARGB = 0xFF1C8A2A; // green
constexpr uint32_t PACK_GRASS_ARGB = 0xFFD8D030; // yellow

// The files after the map's own id: mapId + PACK_ZONE_TREE is the tree model, and so on. The models and
// their textures come first (the map's expansion reads the models), then the map's art (PackMapArt.h): the
// skies, the sea's pattern, the shore, the ground tile and the water's 32 frames; then its sounds
// (PackSound.h): the wind it plays everywhere, its music and the waves by its shore; then, in the same order,
// the sound scripts that play each of them over and over, which the map's sound layer names.
enum : uint32_t {
    PACK_ZONE_TREE = 1,
    PACK_ZONE_GRASS = 2,
    PACK_ZONE_TRUNK_TEXTURE = 3,
    PACK_ZONE_CROWN_TEXTURE = 4,
    PACK_ZONE_GRASS_TEXTURE = 5,
    PACK_ZONE_ROCK = 6,
    PACK_ZONE_MODEL_FILES = 6,
    PACK_ZONE_SKY_WEST_TEXTURE = 7,
    PACK_ZONE_SKY_EAST_TEXTURE = 8,
    PACK_ZONE_SEA_TEXTURE = 9,
    PACK_ZONE_SHORE_TEXTURE = 10,
    PACK_ZONE_GROUND_TEXTURE = 11,
    PACK_ZONE_WATER_TEXTURES = 12, // frame i is PACK_ZONE_WATER_TEXTURES + i
    PACK_ZONE_WIND_SOUND = PACK_ZONE_WATER_TEXTURES + MAP_WATER_ANIM_FRAMES,
    PACK_ZONE_THEME_SOUND,
    PACK_ZONE_WAVES_SOUND,
    PACK_ZONE_WIND_LOOP,
    PACK_ZONE_THEME_LOOP,
    PACK_ZONE_WAVES_LOOP,
    PACK_ZONE_FILES = PACK_ZONE_WAVES_LOOP,
};

// Model units: the tree stands 320 high with a crown 120 across; a grass tuft is two crossed quads 36
// wide and 28 high. Up is -z, as on the map.
constexpr float PACK_TREE_HEIGHT = 320, PACK_CROWN_SIDE = 120, PACK_GRASS_HEIGHT = 28;

// The map's shape beyond its flat ground. The terrain chunk west of x = 0 and north of y = 0 is a ramp that
// rises towards the map's west edge in steps of 32 every 4 cells (from 16 up at its east side to 240 up at
// the edge; z grows downward); the rest stays flat at 0. A rock, a box 200 across and 300 high on the flat
// ground at (PACK_ROCK_X, PACK_ROCK_Y), blocks sight (both sight classes) and carries no walking shape.
constexpr float PACK_ROCK_X = 400, PACK_ROCK_Y = 1200, PACK_ROCK_HALF = 100, PACK_ROCK_HEIGHT = 300;
constexpr float PACK_RAMP_X0 = -3072, PACK_RAMP_X1 = 0, PACK_RAMP_Y0 = 0, PACK_RAMP_Y1 = 3072;
// The level of the map's seas: 64 under the flat ground, which their waves (at most 3 a side) never reach.
constexpr float PACK_SEA_LEVEL = -64;

// The tree: two box geosets, each with a material of one layer on its own texture (trunk name 0, crown
// name 1), faces wound both ways so that no side is culled.
MdlDesc PackTreeModel(const std::u16string& trunkTexture, const std::u16string& crownTexture);
// The grass: one geoset of crossed quads and one layered material of one stage with operation 7 and no
// culling, as ground cover takes its sprites.
MdlDesc PackGrassModel(const std::u16string& texture);

// The rock: one box geoset on texture name 0.
MdlDesc PackRockModel(const std::u16string& texture);
// The rock's sight solid as a collision-planes payload (version 1, one group of kind 0 with the box's six
// outward planes in model units): the collision stream's chunk 4011, the packed stream's chunk 3007.
std::vector<uint8_t> PackRockPlanes();
// Gives a fixture map description (MapDescSmall in the strip stage, stored as mapId) the ramp with the ground
// tile as its one tile texture, the rock prop, the stripped sight payload the client's bloat fills from the
// props, its seas at PACK_SEA_LEVEL, and names its files after mapId by their archive paths (the rock, the
// ground tile, the skies, the sea, the shore, the water frames and the sounds).
void PackFixtureMapShape(MapDesc& desc, uint32_t mapId);
// The textures after the map's id, as (offset after mapId, file bytes) in offset order: the zones' one-colour
// textures and the map's art. Empty when one could not be encoded.
std::vector<std::pair<uint32_t, std::vector<uint8_t>>> PackFixtureMapTextures();
// The sounds after mapId, as (offset after mapId, file bytes) in offset order: the three sounds, then the
// scripts that loop them.
std::vector<std::pair<uint32_t, std::vector<uint8_t>>> PackFixtureMapSounds(uint32_t mapId);

// Stores the fixture map (Engine/Map's small test map, stripped as the file servers deliver maps, with its
// zone of trees and zone of grass) as file mapId of archive, and the models, textures and sounds it names as
// the PACK_ZONE_FILES files after it (models as their expanded and collision streams). False with the reason
// in error when mapId leaves no room for them.
bool PackFixtureMap(HArchive archive, uint32_t mapId, std::string* error);
