// PackWorldMap.cpp: the fixture's test world on the world map, its table rows and its art.
#include "Tools/Pack/PackWorldMap.h"

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Assert.h"
#include "Tools/Pack/Pack.h"
#include "Vq/Const/ConstImage.h"

#include <cstring>
#include <utility>

namespace {

constexpr uint32_t PACK_WORLD_MAP_FLAG_REVEALED = 0x40000; // shown whole, no trail
constexpr uint32_t PACK_WORLD_MAP_FLAG_OPEN = 0x10000;     // travel open

// The rows of table index `table` of the mission tables as the image holds them: the count, then the records.
const ConstTable& PackWorldMapTable(unsigned table) {
    const ConstTableList tables = ConstMissionTables();
    ASSERT(table < tables.count);
    return tables.tables[table];
}

// Copies the table's chunk out of riff, so records can be patched in place.
TArray<uint8_t> PackWorldMapChunk(HRiff riff, const ConstTable& table) {
    unsigned bytes = 0;
    const void* rows = RiffChunkLock(riff, table.chunkId, &bytes);
    const bool placeholderRows = rows && bytes == 4 + table.count * table.recordBytes;
    ASSERT(placeholderRows);
    TArray<uint8_t> copy;
    copy.Add((const uint8_t*)rows, bytes);
    RiffChunkUnlock(riff, table.chunkId);
    return copy;
}

void PackWorldMapStore(HRiff riff, const ConstTable& table, const TArray<uint8_t>& rows) {
    TArray<uint8_t>* chunk = RiffChunkWriteLock(riff, table.chunkId);
    chunk->Clear();
    chunk->Add(rows.Ptr(), rows.Count());
    RiffChunkWriteUnlock(riff, table.chunkId);
}

// Writes a record made only of 32-bit fields, in their order, over record `index` of rows.
template <typename Row>
void PackWorldMapPut(TArray<uint8_t>* rows, const ConstTable& table, unsigned index, const Row& row) {
    static_assert(sizeof(Row) % 4 == 0);
    const bool fits = sizeof(Row) == table.recordBytes && index < table.count;
    ASSERT(fits);
    TArray<uint8_t> record;
    ConstWriter writer(&record);
    for (size_t offset = 0; offset < sizeof(Row); offset += 4) {
        uint32_t field = 0;
        memcpy(&field, (const uint8_t*)&row + offset, 4);
        writer.U32(field);
    }
    memcpy(rows->Ptr() + 4 + (size_t)index * table.recordBytes, record.Ptr(), record.Count());
}

ConstMissionClientData PackWorldMapMission() {
    ConstMissionClientData m = {};
    m.chapter = 0;
    m.world = PACK_WORLD_MAP_WORLD;
    m.type = 2;
    m.partyMin = 1;
    m.partyMax = 8;
    m.partyValue = 1;
    m.partyMax2 = 8;
    m.value44 = 4;
    m.levelLow = 1;
    m.levelHigh = 20;
    m.quest = CONST_MISSION_QUEST_NONE;
    m.successor = MISSIONS;
    m.nameText = m.descText = CONST_NO_TEXT;
    return m;
}

std::vector<PackUiArt> PackWorldMapArtList() {
    std::vector<PackUiArt> art;
    for (uint32_t i = 0; i < PACK_WORLD_MAP_CHUNKS * PACK_WORLD_MAP_CHUNKS; ++i)
        art.push_back(
            {PACK_WORLD_MAP_CHUNK_ART + i, PACK_WORLD_MAP_CHUNK_SIDE, PACK_WORLD_MAP_CHUNK_SIDE, 0, 0});
    for (uint32_t i = 0; i < PACK_WORLD_MAP_TILES * PACK_WORLD_MAP_TILES; ++i)
        art.push_back({PACK_WORLD_MAP_PARCHMENT_ART + i, PACK_WORLD_MAP_PARCHMENT_SIDE,
                       PACK_WORLD_MAP_PARCHMENT_SIDE, 0, 0});
    for (uint32_t i = 0; i < PACK_WORLD_MAP_TILES * PACK_WORLD_MAP_TILES; ++i)
        art.push_back({PACK_WORLD_MAP_SATELLITE_ART + i, PACK_WORLD_MAP_SATELLITE_SIDE,
                       PACK_WORLD_MAP_SATELLITE_SIDE, 0, 0});
    art.push_back({PACK_WORLD_MAP_IMAGE, PACK_WORLD_MAP_IMAGE_WIDTH, PACK_WORLD_MAP_IMAGE_HEIGHT,
                   PACK_WORLD_MAP_IMAGE_CELL, PACK_WORLD_MAP_IMAGE_CELL});
    // The layers' art: the view's ramp, overlays, grain and trail dots; the frontier's two textures; the
    // agents' dot (two halves) and highlight; the marker highlight; the markers (two cells); the flags
    // (party and three heroes, two rows).
    for (uint32_t fileId :
         {52024u, 78881u, 78880u, 72304u, 72168u, 66630u, 265588u, 265590u, 50466u, 191421u})
        art.push_back({fileId, 64, 64, 0, 0});
    art.push_back({50465, 64, 32, 32, 32});
    art.push_back({111829, 64, 32, 32, 32});
    art.push_back({256682, 128, 64, 32, 32});
    return art;
}

} // namespace

std::vector<std::pair<uint32_t, ConstMissionClientData>> PackWorldMapMissions() {
    ConstMissionClientData entry = PackWorldMapMission();
    entry.flags = PACK_WORLD_MAP_FLAG_OPEN;
    entry.value44 = 1;
    entry.mapX = 350;
    entry.mapY = 300;
    entry.rect2 = {310, 260, 390, 340};
    ConstMissionClientData outpost = PackWorldMapMission();
    outpost.type = 1;
    outpost.flags = PACK_WORLD_MAP_FLAG_OPEN | PACK_WORLD_MAP_FLAG_REVEALED;
    // Why the image's size: its own overview picture covers the area pixel for pixel.
    outpost.rect1 = {1200, 1100, 1200 + PACK_WORLD_MAP_IMAGE_WIDTH, 1100 + PACK_WORLD_MAP_IMAGE_HEIGHT};
    outpost.imageFileId = PACK_WORLD_MAP_IMAGE;
    ConstMissionClientData standIn = PackWorldMapMission();
    standIn.flags = CONST_MISSION_FLAG_SUCCESSOR;
    standIn.successor = PACK_WORLD_MAP_ENTRY;
    standIn.value44 = 0;
    standIn.mapX = 450;
    standIn.mapY = 300;
    return {
        {PACK_WORLD_MAP_ENTRY, entry}, {PACK_WORLD_MAP_OUTPOST, outpost}, {PACK_WORLD_MAP_STAND_IN, standIn}};
}

ConstWorldData PackWorldMapWorld() {
    ConstWorldData world = {};
    world.chunkCX = world.chunkCY = PACK_WORLD_MAP_CHUNKS;
    world.parchmentCX = world.parchmentCY = PACK_WORLD_MAP_TILES;
    world.tileSize = 512;
    world.satelliteCX = world.satelliteCY = PACK_WORLD_MAP_TILES;
    world.pixelWidth = world.pixelHeight = PACK_WORLD_MAP_PIXELS;
    return world;
}

void PackWorldMapRows(HRiff riff) {
    // The mission tables in their order: missions, chapters, worlds, world-map files.
    const ConstTable &missions = PackWorldMapTable(0), &chapters = PackWorldMapTable(1),
                     &worlds = PackWorldMapTable(2), &files = PackWorldMapTable(3);

    TArray<uint8_t> rows = PackWorldMapChunk(riff, missions);
    for (const auto& [id, row] : PackWorldMapMissions()) PackWorldMapPut(&rows, missions, id, row);
    PackWorldMapStore(riff, missions, rows);

    // A chapter row is the chapter's record, then its three text ids.
    struct ChapterRow {
        ConstMissionChapterData data;
        uint32_t text[3];
    } chapter = {{PACK_WORLD_MAP_ENTRY, MISSIONS, MISSIONS, 0, {}},
                 {CONST_NO_TEXT, CONST_NO_TEXT, CONST_NO_TEXT}};
    chapter.data.worldCount = 1;
    chapter.data.worlds[0] = PACK_WORLD_MAP_WORLD;
    rows = PackWorldMapChunk(riff, chapters);
    PackWorldMapPut(&rows, chapters, 0, chapter);
    PackWorldMapStore(riff, chapters, rows);

    rows = PackWorldMapChunk(riff, worlds);
    PackWorldMapPut(&rows, worlds, PACK_WORLD_MAP_WORLD, PackWorldMapWorld());
    PackWorldMapStore(riff, worlds, rows);

    // Why every other grid is empty: the world's chunk grid, parchment grid and satellite grid are then the
    // first cells of the files, in that order.
    rows = PackWorldMapChunk(riff, files);
    uint32_t cell = 0;
    const uint32_t tiles = PACK_WORLD_MAP_TILES * PACK_WORLD_MAP_TILES;
    for (uint32_t i = 0; i < PACK_WORLD_MAP_CHUNKS * PACK_WORLD_MAP_CHUNKS; ++i)
        PackWorldMapPut(&rows, files, cell++, PACK_WORLD_MAP_CHUNK_ART + i);
    for (uint32_t i = 0; i < tiles; ++i)
        PackWorldMapPut(&rows, files, cell++, PACK_WORLD_MAP_PARCHMENT_ART + i);
    for (uint32_t i = 0; i < tiles; ++i)
        PackWorldMapPut(&rows, files, cell++, PACK_WORLD_MAP_SATELLITE_ART + i);
    PackWorldMapStore(riff, files, rows);
}

const std::vector<PackUiArt>& PackWorldMapArt() {
    static const std::vector<PackUiArt> s_packWorldMapArt = PackWorldMapArtList();
    return s_packWorldMapArt;
}

bool PackWriteWorldMap(HArchive archive, std::string* error) {
    for (const PackUiArt& art : PackWorldMapArt())
        if (!PackWriteFlatArt(archive, {art.fileId, art.width, art.height, art.cellWidth, art.cellHeight},
                              error))
            return false;
    return true;
}
