// TrnTexturing.h: what the terrain's texturing derives from its tile data: per tile of a chunk, the order
// of its four corners by tile type. The game thread only.
#pragma once

#include "Engine/Map/Terrain/TrnData.h"

// One byte per tile of the chunk, row by row (32 x 32): bits 0-1 the corner (0 top-left, 1 top-right,
// 2 bottom-left, 3 bottom-right) of the lowest tile type, bits 2-3 the second, 4-5 the third, 6-7 the
// highest. Equal types keep the order of a fixed sorting network.
void TrnTexComputeCornerCodes(const TrnTerrain* terrain, TrnDims chunk,
                              uint8_t codes[CHUNK_SIZE * CHUNK_SIZE]);

// The light-map colour of shadowed ground from colour bytes B, G, R: a colour brighter than 0.15 is scaled
// down to that (its brightest component becomes 38), then packed to RGB 565 with rounding; the 16-bit
// value fills both halves.
uint32_t TrnTexShadowColor(const uint8_t bgr[3]);
// The two light colours of the terrain's programs from the diffuse and ambient colour bytes (B, G, R) and
// intensities and the light direction: ambient = colour / 255 x intensity; diffuse plus ambient adds
// direction.z x the diffuse intensity x colour / 255, capped at 1; w is 1 in both.
void TrnTexComputeLightColors(const uint8_t diffuseBgr[3], float diffuseIntensity,
                              const uint8_t ambientBgr[3], float ambientIntensity, const MathVec3& direction,
                              float ambient[4], float diffusePlusAmbient[4]);
// Sets those colours as the device constants "lightAmbient" and "lightDiffusePlusAmbient" (null: the
// current device). Called every frame.
void TrnSetLightColors(TrnTerrain* terrain, HGrDevice device, const uint8_t diffuseBgr[3],
                       float diffuseIntensity, const uint8_t ambientBgr[3], float ambientIntensity,
                       const MathVec3& direction);
