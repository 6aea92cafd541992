// MapWriter.h: writes map containers and the payloads the map owns from a small description, for tests,
// fuzz seeds, benchmarks and the map tool; never linked into the client.
#pragma once

#include "Engine/Map/Map.h"

#include <cstdint>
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
// mission, a terrain and a path payload, a collision polygon and a light: what most tests start from.
MapDesc MapDescSmall(unsigned stage, const std::u16string& fileName,
                     MathRect rect = {-3072, -3072, 3072, 3072});
// The chunk of kind in desc (added empty when missing).
MapDescChunk& MapDescFind(MapDesc& desc, unsigned kind);
void MapDescRemove(MapDesc& desc, unsigned kind);
