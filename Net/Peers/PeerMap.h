// PeerMap.h: the fixture map of a local run as the file servers deliver it (the map, its tree, grass and rock
// models packed as stream 0, their one-colour textures, the map's art and sounds), the dependency-table
// entries that serve them, and the game server's half of a travel to it: the map's manifest (408, 406, 407)
// and, once the client reported the manifest's files in (136), the map to load (405).
// Test support only: never linked into the client.
#pragma once

#include "Net/Peers/PeerFile.h"
#include "Net/Peers/PeerGame.h"

#include <cstdint>
#include <vector>

// The map file's base id; the files it names follow it (Tools/Pack's PACK_ZONE_ offsets).
constexpr uint32_t PEER_MAP_FILE_ID = 0x00A00000;
// The map, its five zone files, the rock, two skies, the sea, the shore, the ground tile, 32 water frames,
// three sounds (wind, music, waves) and the three scripts that loop them.
constexpr unsigned PEER_MAP_FILES = 50;

// A file as the file server delivers it, under its base id.
struct PeerMapFile {
    uint32_t baseId;
    std::vector<uint8_t> bytes;
};
// The fixture map and the files it names in base-id order, built anew by each call (models expand with the
// client's own model expansion). Empty when a texture could not be encoded.
std::vector<PeerMapFile> PeerMapFiles();
// The files as the file server's content (valid while files lives): the map depends on its models, their
// textures and its ground tile, so a request for it fetches them first and they are stored before the map's
// expansion reads the models' collision data and its load reads the tile.
std::vector<PeerContentFile> PeerMapContent(const std::vector<PeerMapFile>& files);

// A manifest id list (uint16 count, uint32 first id, then one delta code per id) of ids in ascending order.
std::vector<uint8_t> PeerMapManifestList(const std::vector<uint32_t>& ids);

// The manifest of mission's map files (type 0, the current map's content; version 1), each step at time 0.
// The client fetches the files and sends 136 once they are in.
std::vector<PeerGameStep> PeerMapManifestScript(uint32_t mission);
// The map load (405) at time 0: the map file at position (x, y), the server time in 100-ns units since 1601.
// The client loads the file at once, so it goes after the client's 136, never before.
PeerGameStep PeerMapLoadStep(float x, float y, uint64_t serverTime);
