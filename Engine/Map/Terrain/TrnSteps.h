// TrnSteps.h: the steps of chunk geometry, level of detail, texturing and lighting that the work queues call,
// in the order the queues call them. Each charges nothing itself unless it says so; the queues charge the
// fixed costs. The game thread.
#pragma once

#include "Engine/Map/Terrain/TrnData.h"

// Geometry: the detailed vertices into update.detailedVertices (made here), or the decimated ones into
// update.decimatedVertices.
void TrnBuildDetailedGeometry(TrnTerrain* terrain, TrnChunk* chunk);
void TrnBuildVertexGrid(TrnTerrain* terrain, TrnChunk* chunk);
void TrnComputeNodeErrors(TrnTerrain* terrain, TrnChunk* chunk);
void TrnChunkCalcPeaks(TrnTerrain* terrain, TrnChunk* chunk);

// Level of detail and triangulation.
void TrnChunkPredecimate(TrnTerrain* terrain, TrnChunk* chunk, const MathVec3& camera,
                         TArray<TrnDims>* triangulateList);
void TrnChunkTriangulate(TrnTerrain* terrain, TrnChunk* chunk, TArray<TrnDims>* triangulateList,
                         TArray<TrnSendEntry>* sendList);
void TrnChunkRequestResend(TrnChunk* chunk, TArray<TrnSendEntry>* sendList);
void TrnChunkReceiveSplits(TrnTerrain* terrain, TrnChunk* chunk, TrnChunk* neighbour, unsigned direction,
                           TArray<TrnSendEntry>* sendList);
void TrnChunkBuildIndices(TrnTerrain* terrain, TrnChunk* chunk);
// Moves the chunk's pending geoset, indices and material into its model; clears CHUNK_FLAG_AWAITING_INSTALL.
void TrnChunkInstall(TrnTerrain* terrain, TrnChunk* chunk);
void TrnChunkUpdateOutline(TrnChunk* chunk, TrnTerrain* terrain);

// Lighting of the intensity grid over a cell rectangle.
void TrnIntensityUpdateRect(TrnTerrain* terrain, const TrnRect& cells);

// Texturing: phases 1 to 4 of a texture task charge their own costs from units; 0 when the budget is short
// (the task then stays as it is). The material steps give 0 to stop the update.
void TrnTexComputeCornerCodes(TrnTerrain* terrain, TrnChunk* chunk);
unsigned TrnTexShadowStep(TrnTerrain* terrain, TrnChunk* chunk, ITerrain::TextureTask* task, int64_t* units);
unsigned TrnTexLightStep(TrnTerrain* terrain, TrnChunk* chunk, ITerrain::TextureTask* task, int64_t* units);
unsigned TrnTexBlendLoStep(TrnTerrain* terrain, TrnChunk* chunk, ITerrain::TextureTask* task, int64_t* units);
unsigned TrnTexBlendLoMipStep(TrnTerrain* terrain, TrnChunk* chunk, ITerrain::TextureTask* task,
                              int64_t* units);
unsigned TrnTexCreateHiMaterial(TrnTerrain* terrain, TrnChunk* chunk);
unsigned TrnTexCreateLoMaterial(TrnTerrain* terrain, TrnChunk* chunk);
void TrnTexSetQuality(TrnTerrain* terrain, unsigned quality);
void TrnTexFreeBuffers(TrnTerrain* terrain);
