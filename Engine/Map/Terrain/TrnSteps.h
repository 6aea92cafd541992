// TrnSteps.h: the texture task's phases that make a chunk's light-map and blended bits, and the material
// steps over them, in the order the task calls them. The game thread.
#pragma once

#include "Engine/Map/Terrain/TrnData.h"

// Each step charges its cost from units; 0 when the budget is short (the task then stays as it is and the
// update stops). A terrain without light-map buffers (no interactive context) makes no textures: its
// phases pass on at no cost and the chunk gets no material.
// Phase 1: the chunk's shadow mask; a record that does not decode leaves the chunk unshadowed.
unsigned TrnTexShadowStep(TrnTerrain* terrain, TrnChunk* chunk, ITerrain::TextureTask* task, int64_t* units);
// Phase 2: the light rows, then their DXT5 compression (task->step 0x10000); then phase 5 for a detailed
// chunk, else 3.
unsigned TrnTexLightStep(TrnTerrain* terrain, TrnChunk* chunk, ITerrain::TextureTask* task, int64_t* units);
// Phase 3: the next rows of the low-resolution texture at the current blend level (task->step: the row in
// the low 16 bits, blend level minus the chunk's level in the high 16).
unsigned TrnTexBlendLoStep(TrnTerrain* terrain, TrnChunk* chunk, ITerrain::TextureTask* task, int64_t* units);
// Phase 4: the low-resolution mip levels below 4 texels a tile; next phase 5.
unsigned TrnTexBlendLoMipStep(TrnTerrain* terrain, TrnChunk* chunk, ITerrain::TextureTask* task,
                              int64_t* units);
// Phase 5: the chunk's textures and material on the current device (full detail over the tile atlas).
unsigned TrnTexCreateHiMaterial(TrnTerrain* terrain, TrnChunk* chunk, int64_t* units);
unsigned TrnTexCreateLoMaterial(TrnTerrain* terrain, TrnChunk* chunk, int64_t* units);
