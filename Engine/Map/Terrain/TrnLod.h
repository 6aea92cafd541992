// TrnLod.h: how much of each chunk's box quadtree is split: the error of every splittable box against the two
// triangles of its corners, the camera-distance metric, and the per-chunk box selection that queues chunks
// (and the neighbours whose shared side changes) for triangulation. The game thread only.
#pragma once

#include "Engine/Map/Terrain/TrnData.h"

// Fills the chunk's 341 error bytes from the height grid, one per box in box order: 0 for a box whose heights
// lie on its corner triangles, up to 255.
void TrnComputeNodeErrors(TrnTerrain* terrain, TrnDims chunk);
// One error byte for the box of c cells (f = 96 c world units) whose top-left grid point is (x, y) of the
// map's vertex grid.
unsigned TrnNodeError(const TrnTerrain* terrain, unsigned x, unsigned y, unsigned c, float f);

// The process-wide level-of-detail factor (stored as 1 / max(factor, 0.1); 1 at start). With a terrain, it
// must be a client terrain.
void TrnSetLodFactor(TrnTerrain* terrain, float factor);
// The selection metric between the camera and a world point: grows with the distance, steeply far away.
float TrnLodMetric(const MathVec3& camera, const MathVec3& point);

// Rewrites m_boxes for the camera; edgeMask gets the direction bits of chunk sides whose boxes changed
// between split and unsplit against m_prevBoxes, changed whether the selection differs from it.
void TrnChunkSelectBoxes(TrnChunk* chunk, const MathVec3& camera, uint32_t* edgeMask, bool* changed);
// The predecimate step of a built chunk: a new selection, kept or dropped, and the chunks queued for
// triangulation appended to the list.
void TrnChunkPredecimate(TrnChunk* chunk, const MathVec3& camera, TArray<TrnDims>* triangulate);
