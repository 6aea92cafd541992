// TrnSteps.h: the texture task's phases that make a chunk's light-map and blended bits, and the material
// steps over them, in the order the task calls them. The game thread.
#pragma once

#include "Engine/Map/Terrain/TrnData.h"

// Phases 1 to 4 of a texture task charge their own costs from units; 0 when the budget is short (the task
// then stays as it is). The material steps give 0 to stop the update.
unsigned TrnTexShadowStep(TrnTerrain* terrain, TrnChunk* chunk, ITerrain::TextureTask* task, int64_t* units);
unsigned TrnTexLightStep(TrnTerrain* terrain, TrnChunk* chunk, ITerrain::TextureTask* task, int64_t* units);
unsigned TrnTexBlendLoStep(TrnTerrain* terrain, TrnChunk* chunk, ITerrain::TextureTask* task, int64_t* units);
unsigned TrnTexBlendLoMipStep(TrnTerrain* terrain, TrnChunk* chunk, ITerrain::TextureTask* task,
                              int64_t* units);
unsigned TrnTexCreateHiMaterial(TrnTerrain* terrain, TrnChunk* chunk);
unsigned TrnTexCreateLoMaterial(TrnTerrain* terrain, TrnChunk* chunk);
