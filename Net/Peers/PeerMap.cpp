// PeerMap.cpp: the fixture map in its delivered form and the game server's messages that send a client to it.
#include "Net/Peers/PeerMap.h"

#include "Engine/Map/Tests/MapWriter.h"
#include "Engine/Model/MdlChunkExpand.h"
#include "Engine/Model/MdlSkeletonExpand.h"
#include "Engine/Model/Tests/MdlPackWriter.h"
#include "Tools/Pack/PackZones.h"
#include "Vq/Mission/Cli/MissionCliMsg.h"

#include <algorithm>
#include <string>

namespace {

// Builds the fixture map's files in memory and encodes the records that send a client to them.
// PeerMapFiles writes the map, packs its models and adds textures and sounds; PeerMapContent then
// wraps those bytes for the file server and attaches the map's dependencies. PeerMapManifestScript
// lists the same id range through PeerMapManifestList, and PeerMapLoadStep encodes the load
// itself. Ids are PEER_MAP_FILE_ID plus an offset throughout, so files, dependencies and manifest
// must keep to the same offsets.
std::u16string PeerMapIdPath(uint32_t fileId) {
    wchar path[FILE_ID_PATH_CHARS];
    FileIdToPath(fileId, path);
    return path;
}

// Why: the file servers deliver a model as its packed stream 0, which the client's download expands; the
// content-pack tool stores the expanded streams, so the same description is packed here.
// planes: the packed collision planes (chunk 3007), none when empty.
std::vector<uint8_t> PeerMapPackedModel(const MdlDesc& desc, const std::vector<uint8_t>& planes = {}) {
    MdlPackGeometry geometry;
    geometry.layered = desc.layered;
    for (const MdlDescGeoset& source : desc.geosets) {
        MdlPackGeoset geoset;
        geoset.material = source.material;
        geoset.indices = source.indices;
        // The packed form takes a flat list of scalars, so two points become six values in x, y, z
        // order.
        for (const MathVec3& p : source.positions)
            geoset.positions.insert(geoset.positions.end(), {p.x, p.y, p.z});
        geometry.geosets.push_back(geoset);
    }
    MdlPackDesc skeleton;
    skeleton.cylinders = desc.cylinders;
    std::vector<std::pair<uint32_t, std::vector<uint8_t>>> chunks = {
        {MDL_CHUNK_PACKED_GEOMETRY, MdlWritePackedGeometry(geometry)},
        {MDL_CHUNK_PACKED_SKELETON, MdlWritePackedSkeleton(skeleton)},
        {MDL_CHUNK_PACKED_TEXTURE_NAMES, MdlWritePackedNameList(desc.textureNames)}};
    // The chunk is left out altogether when there are no planes, as for the tree and the grass.
    if (!planes.empty()) chunks.push_back({MDL_CHUNK_PACKED_PLANES, planes});
    return MdlWritePackedContainer(2, chunks);
}

} // namespace

static_assert(PEER_MAP_FILES == 1 + PACK_ZONE_FILES, "the map and every file after it");

std::vector<PeerMapFile> PeerMapFiles() {
    const uint32_t map = PEER_MAP_FILE_ID;
    const std::vector<std::pair<uint32_t, std::vector<uint8_t>>> textures = PackFixtureMapTextures();
    // Checked before anything else is built, so a caller gets the whole set or an empty vector,
    // never a partial one.
    if (textures.empty()) return {};
    std::vector<PeerMapFile> files;
    MapDesc desc = MapDescSmall(MAP_STAGE_STRIP, PeerMapIdPath(map));
    // The map names its models by paths derived from their ids, so these offsets must match those
    // the models are filed under below.
    MapDescAddZones(desc, PeerMapIdPath(map + PACK_ZONE_TREE), PeerMapIdPath(map + PACK_ZONE_GRASS));
    PackFixtureMapShape(desc, map);
    files.push_back({map, MapWriteFile(desc)});
    files.push_back({map + PACK_ZONE_TREE,
                     PeerMapPackedModel(PackTreeModel(PeerMapIdPath(map + PACK_ZONE_TRUNK_TEXTURE),
                                                      PeerMapIdPath(map + PACK_ZONE_CROWN_TEXTURE)))});
    files.push_back({map + PACK_ZONE_GRASS,
                     PeerMapPackedModel(PackGrassModel(PeerMapIdPath(map + PACK_ZONE_GRASS_TEXTURE)))});
    // The rock shares the tree's trunk texture and is the one model here given collision planes.
    files.push_back({map + PACK_ZONE_ROCK, PeerMapPackedModel(PackRockModel(PeerMapIdPath(map + PACK_ZONE_TRUNK_TEXTURE)),
                                                              PackRockPlanes())});
    for (const auto& [offset, bytes] : textures) files.push_back({map + offset, bytes});
    for (const auto& [offset, bytes] : PackFixtureMapSounds(map)) files.push_back({map + offset, bytes});
    // The files were added by kind, not by id, so the base-id order has to be made here.
    std::sort(files.begin(), files.end(),
              [](const PeerMapFile& a, const PeerMapFile& b) { return a.baseId < b.baseId; });
    return files;
}

std::vector<PeerContentFile> PeerMapContent(const std::vector<PeerMapFile>& files) {
    // Why these: the map's expansion reads the models' collision data and its load reads the ground tile at
    // once, so they come with the map; the rest of its art is waited for and comes with the manifest.
    static const uint32_t s_loadFiles[] = {PEER_MAP_FILE_ID + 1,
                                           PEER_MAP_FILE_ID + 2,
                                           PEER_MAP_FILE_ID + 3,
                                           PEER_MAP_FILE_ID + 4,
                                           PEER_MAP_FILE_ID + 5,
                                           PEER_MAP_FILE_ID + 6,
                                           PEER_MAP_FILE_ID + PACK_ZONE_GROUND_TEXTURE};
    // The list above spells out offsets 1 to 6 by hand; a change in the number of model files
    // stops the build until the list follows.
    static_assert(PACK_ZONE_MODEL_FILES == 6);
    constexpr unsigned LOAD_FILES = sizeof(s_loadFiles) / sizeof(s_loadFiles[0]);
    std::vector<PeerContentFile> content;
    for (const PeerMapFile& file : files) {
        const bool isMap = file.baseId == PEER_MAP_FILE_ID;
        // The entry points into file.bytes and s_loadFiles and owns neither. The array is static
        // so that it outlives this call; files other than the map get no dependencies.
        content.push_back({file.baseId, file.bytes.data(), (unsigned)file.bytes.size(),
                           isMap ? s_loadFiles : nullptr, isMap ? LOAD_FILES : 0});
    }
    return content;
}

// Example: {10, 11, 300, 100000} gives the count 04 00 and the first id 0A 00 00 00. Delta 1
// becomes 00, delta 289 becomes FE 22 00 (289 - 255 = 34), and delta 99700 becomes FF 74 85 01 00.
std::vector<uint8_t> PeerMapManifestList(const std::vector<uint32_t>& ids) {
    std::vector<uint8_t> list;
    const auto put = [&list](uint32_t value, unsigned bytes) {
        // Low byte first. Bits above the requested width are dropped, so the two-byte count holds
        // at most 65535.
        for (unsigned i = 0; i < bytes; ++i) list.push_back((uint8_t)(value >> (8 * i)));
    };
    put((uint32_t)ids.size(), 2);
    if (ids.empty()) return list;
    put(ids[0], 4);
    for (size_t i = 1; i < ids.size(); ++i) {
        const uint32_t delta = ids[i] - ids[i - 1];
        // Storing delta - 1 makes the codes 0 to 253, which leaves 254 and 255 free as markers for
        // the longer forms.
        if (delta >= 1 && delta <= 254) {
            put(delta - 1, 1);
        } else if (delta >= 255 && delta <= 255 + 0xFFFF) {
            // Two bytes hold the delta less 255, so this form spans 255 (stored as 0) to 65790
            // (stored as 0xFFFF).
            put(254, 1);
            put(delta - 255, 2);
        } else {
            // Also taken by a repeated id (delta 0) and a descending one, whose unsigned
            // difference wraps; adding it back modulo 2^32 still yields the id.
            put(255, 1);
            put(delta, 4);
        }
    }
    return list;
}

std::vector<PeerGameStep> PeerMapManifestScript(uint32_t mission) {
    std::vector<uint32_t> ids;
    // The ids are consecutive, so each of the 49 after the first costs a single zero byte and the
    // list is 2 + 4 + 49 = 55 bytes.
    for (uint32_t n = 0; n < PEER_MAP_FILES; ++n) ids.push_back(PEER_MAP_FILE_ID + n);
    constexpr uint32_t MANIFEST_VERSION = 1, CURRENT_MAP = 0;
    return {
        PeerCharRecord(MISSION_SRV_MANIFEST_PHASE).Word(1).Step(0), // the files
        PeerCharRecord(MISSION_SRV_MANIFEST_DATA).Bytes(PeerMapManifestList(ids)).Step(0),
        PeerCharRecord(MISSION_SRV_MANIFEST_PHASE).Word(0).Step(0), // no items
        PeerCharRecord(MISSION_SRV_MANIFEST_START)
            .Word(CURRENT_MAP)
            .Word(mission)
            .Word(MANIFEST_VERSION)
            .Step(0),
    };
}

PeerGameStep PeerMapLoadStep(float x, float y, uint64_t serverTime) {
    std::vector<uint8_t> time;
    // Split by shifts, low byte first, so the layout does not depend on the host's byte order.
    for (unsigned i = 0; i < MISSION_TIME_BYTES; ++i) time.push_back((uint8_t)(serverTime >> (8 * i)));
    return PeerCharRecord(MISSION_SRV_MAP_LOAD)
        .Word(PEER_MAP_FILE_ID)
        .Pair(x, y)
        .Word(0) // plane
        .Word(0) // facing
        .Word(0) // map value
        .Block(time)
        .Step(0);
}
