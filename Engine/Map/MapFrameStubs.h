// MapFrameStubs.h: the calls the frame makes into layers that are built beside it (shore, map sounds, cube
// maps, the environment's drawing and the water's). MapFrameStubs.cpp gives each a weak stand-in that does
// nothing until the layer's own definition is linked.
#pragma once

#include "Engine/Gr/GrTexture.h"
#include "Engine/Map/Map.h"

struct CEnvironment;
struct MapWater;

void MapSoundUpdate(MapSounds* sounds, const MathVec3& listener);
void ShrUpdate(Shore* shore, float elapsed, float waterLevel, const MathVec3& cameraPosition);
void ShrSetLight(Shore* shore, const MathVec3& direction, const uint32_t* diffuseColour,
                 float diffuseIntensity, const uint32_t* ambientColour, float ambientIntensity);
unsigned ShrGetModels(Shore* shore, TArray<HGrModel>* models);
HGrTextureCube CubeMapGetGlobal(CubeMaps* set, unsigned kind);
void EnvRender(CEnvironment* env, const MathVec3& position, TArray<HGrModel>* models);
void MapWaterAddModel(MapWater* water, TArray<HGrModel>* models);
void MapWaterRenderReflection(MapWater* water, unsigned count, const HGrModel* models);
