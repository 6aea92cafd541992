// MapWriter.h: writes map containers and the payloads the map owns from a small description, and reads back
// the file names a map container gives, for tests, fuzz seeds, benchmarks and the map tool; never linked into
// the client.
#pragma once

#include "Engine/Map/Map.h"

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

typedef std::vector<uint8_t> MapBytes;

struct MapDescStart {
    int32_t x, y;
    int8_t angle; // x pi / 127
    uint32_t value;
};
struct MapDescMission {
    MathVec3 viewPoint = {1, 2, -300};
    MathVec3 viewDir = {0, 1, 0};
    std::vector<MapDescStart> lists[2];
    bool hasList2 = false;
    std::vector<MathVec2> list2;
};
struct MapDescVisChunk {
    bool present = true;
    float base = 0, scale = 1;
    MapBytes codes; // the run-length coded list as stored
};
struct MapDescLight {
    int32_t x, y, z;
    uint32_t rangeNear, rangeFar;
    uint8_t rgb[3];
    uint8_t intensityCode;
};
struct MapDescPolygon {
    struct Vertex {
        int32_t x, y;
        uint8_t flags;
    };
    std::vector<Vertex> vertices;
};

MapBytes MapWriteHeader(uint32_t version = MAP_HEADER_VERSION);
// version: the flags' high byte as stored; the guid words are masked with fileName's mask.
MapBytes MapWriteParams(MathRect rect, uint32_t flags, const uint32_t guid[4],
                        const std::u16string& fileName);
MapBytes MapWriteMission(const MapDescMission& mission);
MapBytes MapWriteVisData(float heightOffset, unsigned chunksX, unsigned chunksY,
                         const std::vector<MapDescVisChunk>& chunks);
MapBytes MapWriteLights(const std::vector<MapDescLight>& lights);
MapBytes MapWriteCollision(const std::vector<MapDescPolygon>& polygons);
// A flat terrain payload at altitude 0 covering rect, stripped in the strip stage and bloated otherwise; a
// rectangle that is not a whole number of terrain chunks gets one chunk.
MapBytes MapWriteTerrain(unsigned stage, MathRect rect);
// A path payload in stage: stripped, one ground seed a quarter into rect from its south-west corner;
// bloated, importable path data.
MapBytes MapWritePath(unsigned stage, MathRect rect);
MapBytes MapWriteDependencies(const std::vector<std::u16string>& names, uint32_t signature = 0x29939830);

// Props in the stripped payload: angles and scale as their byte codes, the outline as offsets.
struct MapDescProp {
    uint16_t nameIndex;
    MathVec3 position;
    uint8_t angles[3] = {0, 0, 0};
    uint8_t scaleCode = 127;
    uint8_t flags = 0;
    std::vector<std::pair<int16_t, int16_t>> outline;
};
struct MapDescProps {
    uint8_t type = 17;
    std::vector<MapDescProp> props;
    std::vector<std::pair<uint16_t, uint16_t>> keys; // key, prop index
    bool hasTextures = false;
    uint8_t textureVersion = 0;
    std::vector<std::pair<uint16_t, uint16_t>> textures; // prop index, name index
};
MapBytes MapWritePropsStripped(const MapDescProps& props);

struct MapDescLocation {
    float x, y;
    uint8_t angleCode;
    uint16_t valueCode;
};
// Each record is {list tag, its locations}; a list may appear twice. Stripped or bloated stage.
MapBytes MapWriteLocations(unsigned stage,
                           const std::vector<std::pair<uint8_t, std::vector<MapDescLocation>>>& records,
                           uint32_t version = 0);

struct MapDescOccluder {
    uint32_t id;
    std::vector<MathVec3> points;
};
MapBytes MapWriteOccluders(const std::vector<MapDescOccluder>& occluders, uint32_t version = 1);

// A whole map: the kinds' chunks at one stage, each with its optional dependency list.
struct MapDescChunk {
    unsigned kind;
    MapBytes data; // not written when empty and without a list
    bool hasList = false;
    std::vector<std::u16string> list;
};
struct MapDesc {
    unsigned containerType = 3;
    unsigned stage = MAP_STAGE_BLOAT;
    std::vector<MapDescChunk> chunks;
};
MapBytes MapWriteFile(const MapDesc& desc);

// A client map of the given stage holding a header, parameters over rect (version 3) for fileName, a
// mission, a terrain and a path payload, a collision polygon, a light, a water chunk with its 32 names,
// the environments of MapDescEnvSmall with their names, a shore chain across the south of the map, a sound
// emitter with default sounds and one global cube-map sample: what most tests start from.
MapDesc MapDescSmall(unsigned stage, const std::u16string& fileName,
                     MathRect rect = {-3072, -3072, 3072, 3072});
// The chunk of kind in desc (added empty when missing).
MapDescChunk& MapDescFind(MapDesc& desc, unsigned kind);
void MapDescRemove(MapDesc& desc, unsigned kind);

// The environment payload, its tables' entries as stored (name indices 0xFFFF for none).
struct MapDescEnvClouds {
    uint8_t opacity = 255, fadeBand = 0;
    uint32_t height = 1600;
    uint8_t tiling = 51, scrollSpeed = 128;
    uint16_t texture = 0xFFFF;
};
struct MapDescEnvPost {
    uint8_t bloom = 0, saturation = 255, tintAmount = 0;
    uint8_t tintBgr[3] = {255, 255, 255};
};
struct MapDescEnvHaze {
    uint8_t bgr[3] = {128, 128, 96};
    uint32_t start = 5000, end = 15000;
    int32_t heightLow = -1000, heightHigh = -1000;
};
struct MapDescEnvLight {
    uint8_t ambientBgr[3] = {255, 200, 200};
    uint8_t ambientIntensity = 179;
    uint8_t sunBgr[3] = {128, 255, 255};
    uint8_t sunIntensity = 205;
};
struct MapDescEnvSky {
    uint8_t layerScale = 255;
    uint16_t textures[3] = {0xFFFF, 0xFFFF, 0xFFFF};
    uint16_t sunTexture = 0xFFFF;
    uint8_t hazeHeight = 0;
    uint16_t scrollU = 32768, scrollV = 32768;
    uint8_t sunSize = 0;
    uint8_t hazeOffset = 0; // written only in the 16-byte form
};
struct MapDescEnvWater {
    uint8_t kind = 1, flags = 7;
    // level, wave amplitude, pattern scale, second pattern scale, pattern scroll, surface scale, surface
    // scroll, Fresnel, specular, specular size
    float values[10] = {0, 1, 1, 1, 1, 1, 1, 0.5f, 0, 0.5f};
    uint32_t absorption = 0xC080B0D0, surface = 0x60808080;
    uint16_t pattern = 0xFFFF, perturbation = 0xFFFF;
};
struct MapDescEnvWind {
    uint8_t direction = 0, elevation = 0, gust = 0, speed = 0;
};
// Indices in the order clouds, post, haze, light, extra name, sky, water, wind.
struct MapDescEnvRow {
    uint16_t index[8] = {};
    int32_t x = 0, y = 0;
    uint32_t inner = 0, outer = 0;
};
struct MapDescEnvTag {
    uint16_t tag, index; // index 0xFFFF: the global environment
    uint8_t flags;       // 2: disabled
};
struct MapDescEnvPolygon {
    uint16_t index;
    std::vector<MathVec2> points; // written with their count as one byte
};
struct MapDescEnvironment {
    uint32_t version = 0x00010010;
    std::vector<MapDescEnvClouds> clouds = {{}};
    std::vector<MapDescEnvPost> post = {{}};
    std::vector<MapDescEnvHaze> haze = {{}};
    std::vector<MapDescEnvLight> light = {{}};
    std::vector<uint16_t> extraNames = {0xFFFF};
    std::vector<MapDescEnvSky> sky = {{}};
    std::vector<MapDescEnvWater> water = {{}};
    std::vector<MapDescEnvWind> wind = {{}};
    uint16_t global[8] = {};
    uint8_t sunAngle = 32; // pi / 4
    std::vector<MapDescEnvRow> rows;
    std::vector<MapDescEnvTag> tags;
    bool hasPolygons = false;
    std::vector<MapDescEnvPolygon> polygons;
};
MapBytes MapWriteEnvironment(const MapDescEnvironment& env);
// Two overlapping circles east and west of the origin, each with a sky of one plain colour (names 0 and 1 of
// MAP_ENV_SMALL_NAMES) and the western one with a sea at level 0 (pattern name 2).
MapDescEnvironment MapDescEnvSmall();
extern const std::vector<std::u16string> MAP_ENV_SMALL_NAMES;

// A name list as the map hands one to its layers: each name with its terminator, then an empty name.
TArray<wchar> MapNameList(const std::vector<std::u16string>& names);

// The water payload: version, then the reflection quality byte (left out when quality is negative).
MapBytes MapWriteWater(uint32_t version = 1, int quality = 1);
// water00.tga to water31.tga: the 32 animation names of the fixture map's water chunk.
std::vector<std::u16string> MapWaterNames();

// The textures MapDescSmall's layers name: the environment's two skies and its sea (MAP_ENV_SMALL_NAMES in
// that order), the shore's one texture and the water's animation frames.
enum class MapDescArt { SkyWest, SkyEast, Sea, Shore, WaterFrame };
// Gives those names of desc (a MapDescSmall) as name(art, frame) makes them (frame 0 to 31 for the water's
// frames, else 0): the files a test or a content pack writes for them.
void MapDescNameArt(MapDesc& desc, const std::function<std::u16string(MapDescArt art, unsigned frame)>& name);
// The names of the dependency list of kind in a map file (at whichever stage it has one); empty for bytes
// that are no map container and for a kind without a list.
std::vector<std::u16string> MapReadNames(const MapBytes& file, unsigned kind);

// The shore payload (bloated form). texture is an index into the chunk's names; flags bit 0 closes the chain.
struct MapDescShoreChain {
    uint32_t flags = 0;
    float height = 0, opacity = 1, rate = 0.5f;
    std::vector<MathVec2> points;
    uint32_t texture = 0;
};
MapBytes MapWriteShore(const std::vector<MapDescShoreChain>& chains, uint32_t version = 3);

// The sound payload: defaults and emitters with name indices (0xFFFF for none) and whole-unit radii.
struct MapDescSoundEmitter {
    uint16_t ambient = 0xFFFF, music = 0xFFFF;
    int32_t x = 0, y = 0;
    uint32_t inner = 100, outer = 300, mid = 200;
};
MapBytes MapWriteSounds(uint16_t defaultAmbient, uint16_t defaultMusic,
                        const std::vector<MapDescSoundEmitter>& emitters, uint32_t version = 2);

// A DDS cube file of side x side ARGB 8888 texels (one level), face f filled with colours[f].
MapBytes MapWriteCubeDds(unsigned side, const uint32_t colours[6]);
// The cube-map payload: samples with their position, flags and image data as stored.
struct MapDescCubeSample {
    MathVec3 position;
    uint32_t flags = 0;
    MapBytes image;
};
MapBytes MapWriteCubeMaps(const std::vector<MapDescCubeSample>& samples, uint32_t version = 2);

// The zones payload in the stripped stage (names, quantised heights, no masks) or the bloated one (heights
// as floats, each zone's mask offset and rectangle, the mask block). A definition's models take the next
// names of the chunk's list, layer by layer.
struct MapDescZoneLayer {
    uint32_t fadeClass = 1;
    float spacing = 50, radius = 0, density = 1, scale = 0;
    uint8_t pattern = 0;
    std::vector<std::pair<float, uint32_t>> models; // threshold, model flags
};
struct MapDescZoneDef {
    uint32_t id = 0;
    std::u16string name;
    std::vector<MapDescZoneLayer> layers;
    int32_t modelCountDelta = 0; // added to the stored model count (malformed content)
};
struct MapDescZone {
    uint32_t defId = 1;
    uint8_t seed = 0;
    uint16_t heightCode = 32768; // stripped
    float height = 0;            // bloated
    std::vector<MathVec2> vertices;
    uint32_t maskOffset = 0;        // bloated
    int32_t maskRect[4] = {0, 0, 0, 0}; // bloated
};
struct MapDescZones {
    std::vector<MapDescZoneDef> defs;
    std::vector<std::pair<uint32_t, uint8_t>> cover; // name index, size code
    std::vector<MapDescZone> zones;
    MapBytes masks; // bloated
};
MapBytes MapWriteZones(unsigned stage, const MapDescZones& zones);
// The sight payload. Stripped: the header and the end record. Bloated: nodes laid out in list order (node 0
// the root; a child is a later node's index, -1 none), placement records, and models of solids laid out in
// list order, each model's solid table before its solids.
MapBytes MapWriteSightStripped();
struct MapDescSightSolid {
    uint32_t flags;
    std::vector<MathPlane> planes;
};
struct MapDescSightPlacement {
    unsigned model;     // index into models
    float matrix[3][4]; // world -> model
    uint32_t key = 0xFFFFFFFF;
};
struct MapDescSightNode {
    int child[2] = {-1, -1};
    float split = 0;
    std::vector<uint32_t> placements;
};
struct MapDescSight {
    std::vector<MapDescSightNode> nodes;
    std::vector<MapDescSightPlacement> placements;
    std::vector<std::vector<MapDescSightSolid>> models;
};
MapBytes MapWriteSightBloated(const MapDescSight& sight);

// The fixture map's zones over the east of rect, whose definitions name the chunk's names 0 (a tree model)
// and 1 (a grass sprite): a zone of trees (one level-2 layer) over the southern three quarters and a zone of
// grass (one level-0 layer, the sprite in the ground-cover list at 16 x 16) over the northern three quarters,
// so both grow in the middle half. Both lie 1,000 units below the map's flat ground at 0 (z grows downward),
// so every site on it passes their height test.
MapDescZones MapDescZonesSmall(MathRect rect = {-3072, -3072, 3072, 3072});
// Adds that zones chunk, with treeModel and grassModel as its names, to desc (a map in the strip stage; the
// map's own bloat makes the bloated form).
void MapDescAddZones(MapDesc& desc, const std::u16string& treeModel, const std::u16string& grassModel,
                     MathRect rect = {-3072, -3072, 3072, 3072});
