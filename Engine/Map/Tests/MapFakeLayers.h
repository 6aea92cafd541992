// MapFakeLayers.h: the scripted terrain, path data and path-finder holder that the map's tests, fuzz targets
// and benchmarks link in place of the stand-ins: each call is recorded, failures are scripted, and live
// objects are counted so that a test sees every layer destroyed.
#pragma once

#include "Engine/Map/Map.h"
#include "Engine/Map/MapProp.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

struct MapFakeScript {
    bool terrainCreateFails = false;
    bool terrainImportFails = false;
    bool terrainBloatFails = false;
    bool pathImportFails = false;
    bool pathBloatFails = false;
    bool peLoadFails = false;
    // The queries.
    bool altitudeFound = true;
    float altitude = 0;             // the terrain's answer
    float terrainHitDistance = -1;  // below 0: the terrain ray query misses
    int tile = -1;                  // the tile under any point; -1: none
    uint32_t tileFlags = 0;
    int propOfPlane = -1, layerOfPlane = -1; // PathGetProp's answer
    std::vector<MapPoint> walk;     // PathWalk's points
    std::vector<MapPoint> path;     // PathFind's points
    bool locates = true;            // PathLocatePoint answers the point itself
    bool obstructed = false;
    bool peLoaded = false;
    unsigned geoChanged = 0;        // TrnQueryGeoCircle and TrnQueryGeoQuad report a change
    HGrGeoset geoset = nullptr;     // and hand over a duplicate of this geoset (null: none)
    // The path data's ground tile map: columns, rows and the bytes (PathGetTileMap).
    uint32_t tileDims[2] = {0, 0};
    std::vector<uint8_t> tileMap;
    unsigned vertexRectFound = 1; // TrnQueryRect's answer
    float terrainSegmentFraction = -1; // below 0: the terrain segment query misses
    bool terrainLineFound = true;         // TrnQueryLine's answer, with these points appended
    std::vector<MathVec3> terrainLine;
    // PathFindObstacle's obstacle circles (its limit rectangle is not applied); until obstaclesScripted is
    // set it answers 7 without naming a circle.
    bool obstaclesScripted = false;
    std::vector<MathCircle> obstacles;
};

// Bytes that the fake's bloats put before the source payload, so a test can tell a bloated chunk.
constexpr char MAP_FAKE_TERRAIN_BLOATED[] = "TRNB";
constexpr char MAP_FAKE_PATH_BLOATED[] = "PTHB";

// The terrain's corner heights: vertices across and down, and a height per vertex (z points down).
typedef float (*FMapFakeHeight)(unsigned x, unsigned y);
void MapFakeSetHeights(unsigned verticesX, unsigned verticesY, FMapFakeHeight height);
// The first vertex of every height rectangle read, in order; cleared by MapFakeReset.
std::vector<std::pair<unsigned, unsigned>>& MapFakeGetHeightReads();

// The terrain's texture byte per cell (cells across and down, up to the vertices' counts) and its colour
// table; an empty table is a terrain without textures. Kept across MapFakeReset.
typedef uint8_t (*FMapFakeTexture)(unsigned x, unsigned y);
void MapFakeSetTextures(unsigned cellsX, unsigned cellsY, FMapFakeTexture texture,
                        std::vector<uint16_t> colors);

// What the last path bloat received of the props' collision build.
struct MapFakePathProps {
    bool present = false;
    std::vector<PropCollisionPoint> points;
    std::vector<uint16_t> owners;
    std::vector<MathVec2> portals;
};
MapFakePathProps& MapFakeGetPathProps();

MapFakeScript& MapFakeGetScript();
// Calls in order: "TrnCreate 0", "TrnImport 12" (payload bytes), "TrnDataBloat", "TrnFree", "PathCreate 0",
// ...
std::vector<std::string>& MapFakeGetCalls();
unsigned MapFakeGetLive(); // fake objects not yet destroyed
void MapFakeReset();       // empty script and calls; live objects stay counted

// The circles the terrain's altitude queries were asked for, in order; cleared by MapFakeReset.
std::vector<MathCircle>& MapFakeGetAltitudeQueries();

// The texture the terrain was last given for its overlay display (a duplicate kept until the next one or
// MapFakeReleaseOverlay), null when none.
HGrTexture MapFakeGetOverlay();
void MapFakeReleaseOverlay();
