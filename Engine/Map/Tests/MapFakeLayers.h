// MapFakeLayers.h: the scripted terrain, path data and path-finder holder that the map's tests, fuzz targets
// and benchmarks link in place of the stand-ins: each call is recorded, failures are scripted, and live
// objects are counted so that a test sees every layer destroyed.
#pragma once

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
