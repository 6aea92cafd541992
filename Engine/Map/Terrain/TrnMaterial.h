// TrnMaterial.h: the graphics material of a chunk by the terrain's display mode, and the technique the
// device can run for a lit chunk: the precompiled material on a device without programmable stages
// (capability 0x200 clear), else the programmable material, the one-pass multi-stage material or the
// fixed-function layers without light map, each validated against the device once per terrain. The game
// thread only.
#pragma once

#include "Engine/Map/Terrain/Trn.h"
#include "Engine/Map/Terrain/TrnTexture.h"

constexpr unsigned TRN_METRIC_CAPS = 19; // the device metric holding its capability bits
constexpr uint32_t TRN_CAP_PROGRAMMABLE = 0x200, TRN_CAP_PIXEL_PROGRAMS = 0x8000,
                   TRN_CAP_PROGRAMS_2 = 0x1000000, TRN_CAP_SHINE = 0x2000000;
// The shine normal map of a terrain that names none (or whose map does not load): flat, made by the first
// shine material built, full-detail or low-resolution.
constexpr uint32_t TRN_SHINE_STAND_IN_HI = 0xFF0000FF, TRN_SHINE_STAND_IN_LO = 0xFF8080FF;

// The textures of a chunk's material: a full-detail chunk samples the tile atlas three times, a
// low-resolution one its blended texture.
struct TrnChunkTextures {
    bool detailed;
    HGrTexture base; // the atlas or the blended texture
    HGrTexture lightMap;
    HGrTexture cubeMap = nullptr; // nearest the chunk (TrnSetCubeMapSource), for the shine; null: no shine
};


// The chunk's material in the state's display mode on device (null: the current one); a handle the caller
// closes. Where the shine applies (TrnTexShineApplies) mode 0 builds the shine chain: with capabilities
// 0x2000000 and 0x8000 and a cube map, the normal-mapped shine at quality 3 or more, else the plain
// reflection, each the precompiled material without capability 0x200 and the two-pass programmable one
// with it, a material that cannot be made giving way to the next; else the lit chain. Mode 2 draws such
// chunks unlit.
HGrMaterial TrnTexBuildMaterial(TrnTexState* state, HGrDevice device, const TrnChunk* chunk,
                                const TrnChunkTextures& textures);
// The lit material alone (TrnTexBuildLitHi or TrnTexBuildLitLo by textures.detailed).
HGrMaterial TrnTexBuildLit(TrnTexState* state, HGrDevice device, const TrnChunkTextures& textures);
// True when the chunk reaches the shine band: shine on and its lowest ground not below the shine height.
bool TrnTexShineApplies(const TrnTexState* state, const TrnChunk* chunk);

// The last texturing step of a chunk: its light map from the state's light-map bits (and, at low
// resolution, its blended texture from the low-resolution bits), which the textures take, then its material
// (TrnTexBuildMaterial), both set on the chunk. Costs 500 budget units at full detail (the chunk's level is
// 0), 1300, 900, 90 or 50 by level at low resolution, charged as at most 1000. Returns 0 with nothing done
// when less budget is left (the step is retried later), else 1 with the cost taken from *budget. The bits
// must hold every level down to 1 x 1 (asserted: the texturing steps wrote them).
unsigned TrnTexCreateHiMaterial(TrnTerrain* terrain, TrnChunk* chunk, HGrDevice device, HGrTexture atlas,
                                int* budget);
unsigned TrnTexCreateLoMaterial(TrnTerrain* terrain, TrnChunk* chunk, HGrDevice device, int* budget);
// Bytes of a chain of 4 x 4-block levels (blockBytes each) from side x side down to 1 x 1.
unsigned TrnTexBlockChainBytes(unsigned side, unsigned blockBytes);
