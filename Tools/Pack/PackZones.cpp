// PackZones.cpp: the fixture map and the models and textures it names.
#include "Tools/Pack/PackZones.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Handle.h"
#include "Base/Services/Riff.h"
#include "Engine/Map/Tests/MapWriter.h"
#include "Engine/Model/MdlCache.h"
#include "Engine/Sound/SndScript.h"
#include "Tools/Pack/Pack.h"
#include "Tools/Pack/PackMapArt.h"
#include "Tools/Pack/PackSoundData.h"
#include "Tools/Pack/PackTexture.h"
#include "Tools/Terrain/TwTerrain.h"

#include <cstring>

namespace {

// A box from (x0, y0, z0) to (x1, y1, z1) as a geoset of 8 corners whose 12 triangles are each listed in
// both windings.
MdlDescGeoset Box(uint16_t material, float x0, float y0, float z0, float x1, float y1, float z1) {
    MdlDescGeoset geoset;
    geoset.material = material;
    for (unsigned c = 0; c < 8; ++c)
        geoset.positions.push_back({c & 1 ? x1 : x0, c & 2 ? y1 : y0, c & 4 ? z1 : z0});
    geoset.vertexCount = 8;
    geoset.vertsPerGroup = {8};
    // The six faces as corner quads.
    const uint16_t faces[6][4] = {{0, 1, 3, 2}, {4, 5, 7, 6}, {0, 1, 5, 4},
                                  {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 3, 7, 5}};
    geoset.indices.clear(); // the default triangle
    for (const auto& f : faces)
        for (const uint16_t t : {f[0], f[1], f[2], f[0], f[2], f[3], f[0], f[2], f[1], f[0], f[3], f[2]})
            geoset.indices.push_back(t);
    return geoset;
}

std::u16string IdPath(uint32_t fileId) {
    wchar path[FILE_ID_PATH_CHARS];
    FileIdToPath(fileId, path);
    return path;
}

// The class-flags record alone: a model without collision shapes (no radius, never an obstacle).
std::vector<uint8_t> NoShapes() {
    MdlDescCollisionFile collision;
    return MdlWriteCollisionFile(collision);
}

} // namespace

MdlDesc PackTreeModel(const std::u16string& trunkTexture, const std::u16string& crownTexture) {
    MdlDesc desc;
    MdlDescLayeredMtl trunk{0, 0, 0, {MdlDescStage{}}};
    MdlDescLayeredMtl crown = trunk;
    crown.stages[0].texIndex = 1;
    desc.layered = {trunk, crown};
    desc.textureNames = {trunkTexture, crownTexture};
    const float t = 14, c = PACK_CROWN_SIDE / 2;
    desc.geosets = {Box(0, -t, -t, 0, t, t, -0.45f * PACK_TREE_HEIGHT),
                    Box(1, -c, -c, -0.35f * PACK_TREE_HEIGHT, c, c, -PACK_TREE_HEIGHT)};
    desc.cylinders = {{0, c, 0, -PACK_TREE_HEIGHT}};
    return desc;
}

MdlDesc PackGrassModel(const std::u16string& texture) {
    MdlDesc desc;
    MdlDescLayeredMtl material;
    material.flags = 0x1; // no culling: a sprite is seen from both sides
    material.stages = {MdlDescStage{}};
    material.stages[0].texOp = 7;
    desc.layered = {material};
    desc.textureNames = {texture};
    const float w = 18, h = -PACK_GRASS_HEIGHT;
    MdlDescGeoset geoset;
    geoset.positions = {{-w, 0, 0}, {w, 0, 0}, {w, 0, h}, {-w, 0, h},
                        {0, -w, 0}, {0, w, 0}, {0, w, h}, {0, -w, h}};
    geoset.vertexCount = 8;
    geoset.vertsPerGroup = {8};
    geoset.indices = {0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7};
    desc.geosets = {geoset};
    return desc;
}

MdlDesc PackRockModel(const std::u16string& texture) {
    MdlDesc desc;
    desc.layered = {MdlDescLayeredMtl{0, 0, 0, {MdlDescStage{}}}};
    desc.textureNames = {texture};
    const float h = PACK_ROCK_HALF;
    desc.geosets = {Box(0, -h, -h, 0, h, h, -PACK_ROCK_HEIGHT)};
    return desc;
}

namespace {

// The rock's box as outward planes {nx, ny, nz, d} (a point p is inside when n . p + d <= 0); up is -z.
std::vector<MathPlane> PackRockPlaneValues() {
    const float h = PACK_ROCK_HALF;
    return {{1, 0, 0, -h}, {-1, 0, 0, -h}, {0, 1, 0, -h}, {0, -1, 0, -h}, {0, 0, -1, -PACK_ROCK_HEIGHT},
            {0, 0, 1, 0}};
}

} // namespace

std::vector<uint8_t> PackRockPlanes() {
    std::vector<uint8_t> out;
    const auto put = [&out](const void* p, size_t n) {
        out.insert(out.end(), (const uint8_t*)p, (const uint8_t*)p + n);
    };
    const std::vector<MathPlane> planes = PackRockPlaneValues();
    const uint32_t head[4] = {1, 1, 0, (uint32_t)planes.size()}; // version, groups, kind 0, planes
    for (const uint32_t word : head) put(&word, 4);
    for (const MathPlane& plane : planes)
        for (const float v : {plane.nx, plane.ny, plane.nz, plane.d}) put(&v, 4);
    return out;
}

void PackFixtureMapShape(MapDesc& desc, uint32_t mapId) {
    // 64 x 64 cells in 2 x 2 chunks; chunk 0 is the one west of x = 0 and north of y = 0 (the rows run from
    // the map's north edge). Every cell takes tile 0, the ground tile.
    TwTerrain terrain = TwMakeTerrain(64, 64, TwShape::Flat, 0);
    terrain.heights[0] = TwGenerate(TwShape::Ramp, 64, 64, -256, false)[0];
    MapBytes ground;
    TwWriteStripped(terrain, &ground);
    MapDescChunk& terrainChunk = MapDescFind(desc, MAP_CHUNK_TERRAIN);
    terrainChunk.data = ground;
    terrainChunk.hasList = true;
    terrainChunk.list = {IdPath(mapId + PACK_ZONE_GROUND_TEXTURE)};

    MapDescProp rock;
    rock.nameIndex = 0;
    rock.position = {PACK_ROCK_X, PACK_ROCK_Y, 0};
    MapDescProps props;
    props.props = {rock};
    MapDescChunk& chunk = MapDescFind(desc, MAP_CHUNK_PROPS);
    chunk.data = MapWritePropsStripped(props);
    chunk.hasList = true;
    chunk.list = {IdPath(mapId + PACK_ZONE_ROCK)};
    MapDescFind(desc, MAP_CHUNK_SIGHT).data = MapWriteSightStripped();

    // Why: the small map's seas lie at level 0, on the flat ground itself; their waves lifted them over the
    // ground and sank them under it in turn, so the ground flickered between the ground and the sea.
    MapDescEnvironment env = MapDescEnvSmall();
    for (MapDescEnvWater& water : env.water) water.values[0] = PACK_SEA_LEVEL;
    MapDescFind(desc, MAP_CHUNK_ENVIRONMENT).data = MapWriteEnvironment(env);

    // Why archive paths: a content file missing from the archive is waited for while it downloads, where a
    // missing loose file is an error and leaves the layer its blank stand-in for good.
    // The sound list in the order the small map's sound payload indexes it: the default ambience, the
    // default music, the emitter's ambience.
    MapDescChunk& sounds = MapDescFind(desc, MAP_CHUNK_SOUND);
    ASSERT(sounds.list.size() == 3);
    sounds.list = {IdPath(mapId + PACK_ZONE_WIND_LOOP), IdPath(mapId + PACK_ZONE_THEME_LOOP),
                   IdPath(mapId + PACK_ZONE_WAVES_LOOP)};
    MapDescNameArt(desc, [mapId](MapDescArt art, unsigned frame) {
        switch (art) {
        case MapDescArt::SkyWest:
            return IdPath(mapId + PACK_ZONE_SKY_WEST_TEXTURE);
        case MapDescArt::SkyEast:
            return IdPath(mapId + PACK_ZONE_SKY_EAST_TEXTURE);
        case MapDescArt::Sea:
            return IdPath(mapId + PACK_ZONE_SEA_TEXTURE);
        case MapDescArt::Shore:
            return IdPath(mapId + PACK_ZONE_SHORE_TEXTURE);
        case MapDescArt::WaterFrame:
            break;
        }
        return IdPath(mapId + PACK_ZONE_WATER_TEXTURES + frame);
    });
}

std::vector<std::pair<uint32_t, std::vector<uint8_t>>> PackFixtureMapTextures() {
    std::vector<std::pair<uint32_t, std::vector<uint8_t>>> textures = {
        {PACK_ZONE_TRUNK_TEXTURE, PackPlainTexture(PACK_TRUNK_ARGB)},
        {PACK_ZONE_CROWN_TEXTURE, PackPlainTexture(PACK_CROWN_ARGB)},
        {PACK_ZONE_GRASS_TEXTURE, PackPlainTexture(PACK_GRASS_ARGB)},
        {PACK_ZONE_SKY_WEST_TEXTURE, PackSkyTexture(PACK_SKY_WEST_HORIZON_ARGB)},
        {PACK_ZONE_SKY_EAST_TEXTURE, PackSkyTexture(PACK_SKY_EAST_HORIZON_ARGB)},
        {PACK_ZONE_SEA_TEXTURE, PackSeaTexture()},
        {PACK_ZONE_SHORE_TEXTURE, PackShoreTexture()},
        {PACK_ZONE_GROUND_TEXTURE, PackGroundTile()},
    };
    for (unsigned frame = 0; frame < MAP_WATER_ANIM_FRAMES; ++frame)
        textures.push_back({PACK_ZONE_WATER_TEXTURES + frame, PackWaterFrame(frame)});
    for (const auto& texture : textures)
        if (texture.second.empty()) return {};
    return textures;
}

namespace {

// A sound script that plays the archive's file fileId looping and ends; its sound lives while the loop
// plays and stops it when stopped itself. Why a script: the map's sound layer plays its names without the
// looping flag, so a map's ambience and music loop only when their files ask for it (REPEAT 0).
std::vector<uint8_t> PackLoopScript(uint32_t fileId) {
    const std::u16string name = IdPath(fileId);
    HRiff riff = RiffCreate(SND_SCRIPT_RIFF_TYPE);
    TArray<uint8_t>* names = RiffChunkWriteLock(riff, SND_SCRIPT_CHUNK_FILES);
    for (const char16_t ch : name + u'\0') {
        names->Add((uint8_t)ch);
        names->Add((uint8_t)(ch >> 8));
    }
    RiffChunkWriteUnlock(riff, SND_SCRIPT_CHUNK_FILES);
    TArray<uint8_t>* code = RiffChunkWriteLock(riff, SND_SCRIPT_CHUNK_CODE);
    // PUSH 0, REPEAT (for ever); PUSH 0, PLAY (the first name); END.
    const uint8_t program[] = {SND_OP_PUSH, 0, 0, 0, 0, SND_OP_REPEAT, SND_OP_PUSH, 0, 0, 0, 0, SND_OP_PLAY, SND_OP_END};
    code->Add(program, sizeof(program));
    RiffChunkWriteUnlock(riff, SND_SCRIPT_CHUNK_CODE);
    TArray<uint8_t> bytes;
    RiffWrite(riff, &bytes);
    HandleClose(riff);
    return std::vector<uint8_t>(bytes.Ptr(), bytes.Term());
}

} // namespace

std::vector<std::pair<uint32_t, std::vector<uint8_t>>> PackFixtureMapSounds(uint32_t mapId) {
    return {{PACK_ZONE_WIND_SOUND, PackSoundFile(PackSound::Wind)},
            {PACK_ZONE_THEME_SOUND, PackSoundFile(PackSound::Theme)},
            {PACK_ZONE_WAVES_SOUND, PackSoundFile(PackSound::Waves)},
            {PACK_ZONE_WIND_LOOP, PackLoopScript(mapId + PACK_ZONE_WIND_SOUND)},
            {PACK_ZONE_THEME_LOOP, PackLoopScript(mapId + PACK_ZONE_THEME_SOUND)},
            {PACK_ZONE_WAVES_LOOP, PackLoopScript(mapId + PACK_ZONE_WAVES_SOUND)}};
}

bool PackFixtureMap(HArchive archive, uint32_t mapId, std::string* error) {
    if (!mapId || mapId > FILE_ID_MAX - PACK_ZONE_FILES) {
        *error = "the map's id leaves no room for the files it names";
        return false;
    }
    const std::vector<std::pair<uint32_t, std::vector<uint8_t>>> textures = PackFixtureMapTextures();
    if (textures.empty()) {
        *error = "a texture could not be encoded";
        return false;
    }
    for (const auto& [offset, bytes] : textures) PackWriteArchiveFile(archive, mapId + offset, bytes);
    for (const auto& [offset, bytes] : PackFixtureMapSounds(mapId))
        PackWriteArchiveFile(archive, mapId + offset, bytes);
    const std::u16string trunkTexture = IdPath(mapId + PACK_ZONE_TRUNK_TEXTURE);
    const struct {
        uint32_t offset;
        MdlDesc desc;
    } models[] = {{PACK_ZONE_TREE, PackTreeModel(trunkTexture, IdPath(mapId + PACK_ZONE_CROWN_TEXTURE))},
                  {PACK_ZONE_GRASS, PackGrassModel(IdPath(mapId + PACK_ZONE_GRASS_TEXTURE))}};
    for (const auto& model : models) {
        PackWriteArchiveStream(archive, mapId + model.offset, MDL_STREAM_EXPANDED, MdlWriteFile(model.desc));
        PackWriteArchiveStream(archive, mapId + model.offset, MDL_STREAM_COLLISION, NoShapes());
    }
    PackWriteArchiveStream(archive, mapId + PACK_ZONE_ROCK, MDL_STREAM_EXPANDED,
                           MdlWriteFile(PackRockModel(trunkTexture)));
    MdlDescCollisionFile rockCollision;
    rockCollision.planeGroups = {MdlDescPlaneGroup{0, 0, PackRockPlaneValues()}};
    PackWriteArchiveStream(archive, mapId + PACK_ZONE_ROCK, MDL_STREAM_COLLISION,
                           MdlWriteCollisionFile(rockCollision));
    MapDesc map = MapDescSmall(MAP_STAGE_STRIP, IdPath(mapId));
    MapDescAddZones(map, IdPath(mapId + PACK_ZONE_TREE), IdPath(mapId + PACK_ZONE_GRASS));
    PackFixtureMapShape(map, mapId);
    PackWriteArchiveFile(archive, mapId, MapWriteFile(map));
    return true;
}
