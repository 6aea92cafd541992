// TrnTask.h: the terrain's five work queues (build, predecimate, decimate, light, texture). Every task
// carries the generation that queued it; the update always works on the queue whose head has the smallest
// key, so one request's work is done kind by kind before the next request's starts. Work is paid in budget
// units: a step that does not fit in what is left stays where it is for a later update. The game thread.
#pragma once

#include "Engine/Map/Terrain/TrnData.h"

void TrnTaskMgrCreate(TrnTaskMgr* mgr);
void TrnTaskMgrDestroy(TrnTaskMgr* mgr);
// Build, predecimate, light or texture (asserted) for the chunk at coord.
void TrnTaskAdd(TrnTaskMgr* mgr, unsigned type, uint32_t key, TrnDims coord);
void TrnTaskAddDecimate(TrnTaskMgr* mgr, unsigned type, uint32_t key);
void TrnTaskRemoveHead(TrnTaskMgr* mgr, unsigned type);
void TrnTaskRemoveForChunk(TrnTaskMgr* mgr, unsigned type, TrnDims coord);
// The key of the work to run now; selects the queue first when none is active.
uint32_t TrnTaskGetActiveKey(TrnTaskMgr* mgr);

// Runs the head task of the active queue once (one phase or one pass over a list) with units left in
// *units; 0 when it stopped for lack of budget.
unsigned TrnTaskRun(TrnTerrain* terrain, unsigned type, int64_t* units);
// Runs the decimate task to its end while it is the active task (before chunks go away).
void TrnFinishDecimate(TrnTerrain* terrain);
// Marks a built chunk for install once and lists it.
void TrnChunkQueueInstall(TrnTerrain* terrain, TrnChunk* chunk);
