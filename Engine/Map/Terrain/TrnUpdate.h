// TrnUpdate.h: the terrain's per-frame update: the camera moves the active rectangle of chunks around it,
// chunks that leave it are destroyed and chunks that enter it requested, and the work queues run within a
// budget of work units; plus the terrain preferences. The game thread; one terrain updates at a time.
#pragma once

#include "Engine/Map/Terrain/TrnData.h"

constexpr unsigned MAP_PREF_REFLECTIONS_TERM = 4;
constexpr unsigned MAP_PREF_TEX_QUALITY_TERM = 5;

// Moves the camera to point; with run non-zero an update with the configured budget follows at once.
void TrnSetCamera(TrnTerrain* terrain, const MathVec3& point, const MathVec3& view, unsigned run);
// Appends the models of the visible built chunks of the active rectangle: rows holds 25 masks of 25 bits
// centred on the camera chunk (bit x - cx + 12 of row y - cy + 12).
void TrnGetModels(TrnTerrain* terrain, const uint32_t rows[25], TArray<HGrModel>* models);
// The budget, the enable switch and the preferences are in Trn.h.

// budget 0: the configured one.
void TrnUpdate(TrnTerrain* terrain, unsigned budget);
// Runs one update of 5,000 when work is queued.
void TrnFlush(TrnTerrain* terrain);
// Updates, even while updates are disabled, until the chunk is triangulated.
void TrnSyncChunk(TrnTerrain* terrain, TrnChunk* chunk, unsigned budget);
// Queue work over a chunk rectangle: flags 1 fresh geometry, 2 light.
void TrnRequestRect(TrnTerrain* terrain, const TrnRect& rect, unsigned flags);
void TrnRequestRefresh(TrnTerrain* terrain, const TrnRect& rect, unsigned flags);
void TrnRequestRebuild(TrnTerrain* terrain, const TrnRect& rect, unsigned flags);
void TrnRequestRelight(TrnTerrain* terrain, const TrnRect& rect, unsigned flags);
void TrnDestroyRect(TrnTerrain* terrain, const TrnRect& rect);
// View radius in world units: at least 3 chunks.
void TrnSetViewRadius(TrnTerrain* terrain, unsigned radius);
// The chunk's detail level from the camera; the change code: 1 rebuild, 2 retexture, 0 nothing.
unsigned TrnChunkClassify(TrnTerrain* terrain, TrnChunk* chunk, const MathVec3& camera);
