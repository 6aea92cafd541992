// TrnTask.cpp: the work queues' ordering and the work each kind of task does to its chunk.
#include "Engine/Map/Terrain/TrnTask.h"

#include "Base/Rtl/Assert.h"
#include "Engine/Gr/GrGeoset.h"
#include "Engine/Map/Terrain/TrnChunkMesh.h"
#include "Engine/Map/Terrain/TrnChunkMeshBuild.h"
#include "Engine/Map/Terrain/TrnChunkModel.h"
#include "Engine/Map/Terrain/TrnLight.h"
#include "Engine/Map/Terrain/TrnLod.h"
#include "Engine/Map/Terrain/TrnSteps.h"
#include "Engine/Map/Terrain/TrnTexture.h"
#include "Engine/Map/Terrain/TrnUpdate.h"

#include <cmath>
#include <new>

namespace {

// Keeps the terrain's pending work in one queue per kind and carries it out in paid steps. Tasks
// are appended with a key; Select and Advance choose the active queue from the keys at the queue
// heads, and TrnTaskRun works on the head task of the kind it is given, which is removed once
// finished. Kinds feed each other through the lists in terrain->update: predecimation is handed
// the triangulate list, triangulation the send list, and both triangulating and receiving splits
// list chunks for modeling. Flags on each chunk record which stage it is in and keep it from being
// listed twice for modeling or install.
template <typename T> T* NewTask(TPool<T>& pool) {
    return new (pool.New()) T{};
}

// The cast is unchecked, so the pool has to be the one whose record type the task really has;
// FreeTask makes that match from the queue's type.
template <typename T> void DeleteTask(TPool<T>& pool, TrnTask* task) {
    T* record = static_cast<T*>(task);
    record->~T(); // unlinks it
    pool.Delete(record);
}

// Leaves the counts alone: Remove lowers them task by task, while TrnTaskMgrDestroy sets them to
// zero itself.
void FreeTask(TrnTaskMgr* mgr, unsigned type, TrnTask* task) {
    switch (type) {
    case TASK_BUILD:
        return DeleteTask(mgr->buildPool, task);
    case TASK_PREDECIMATE:
        return DeleteTask(mgr->predecimatePool, task);
    case TASK_DECIMATE:
        return DeleteTask(mgr->decimatePool, task);
    case TASK_LIGHT:
        return DeleteTask(mgr->lightPool, task);
    case TASK_TEXTURE:
        return DeleteTask(mgr->texturePool, task);
    default:
        ASSERT_NO_CASE(taskType);
    }
}

void Append(TrnTaskMgr* mgr, unsigned type, uint32_t key, TrnTask* task) {
    TrnTaskQueue& q = mgr->queues[type];
    task->key = key;
    // headKey mirrors the key of the first task, so it changes here only when the new task becomes
    // the head. The test has to come before LinkTail, after which the queue is no longer empty.
    if (q.m_queue.Empty()) q.headKey = key;
    q.m_queue.LinkTail(task);
    ++q.count;
    ++mgr->count;
}

// Picks the non-empty queue with the smallest head key. The comparison is strict, so a tie goes to
// the lower type: heads 7, 5 and 5 in queues 0, 1 and 2 choose queue 1. With nothing queued the
// active task becomes TASK_NONE and the key 0.
void Select(TrnTaskMgr* mgr) {
    unsigned best = TASK_NONE;
    for (unsigned type = 0; type < TASKS; ++type) {
        const TrnTaskQueue& q = mgr->queues[type];
        if (q.m_queue.Empty()) continue;
        if (best == TASK_NONE || q.headKey < mgr->queues[best].headKey) best = type;
    }
    if (mgr->count && best == TASK_NONE) ASSERT_TEXT("bestTask != TASK_NONE");
    mgr->m_activeTask = best;
    mgr->activeKey = best == TASK_NONE ? 0 : mgr->queues[best].headKey;
}

// Moves to the next kind of work for the same key, looking only at later types; if none holds that
// key, Select starts over from all queues. With key 5 active in queue 1, a head of 6 in queue 2 is
// passed over for a head of 5 in queue 3.
void Advance(TrnTaskMgr* mgr) {
    ASSERT(mgr->m_activeTask < TASKS);
    unsigned type = mgr->m_activeTask + 1;
    while (type < TASKS && (mgr->queues[type].m_queue.Empty() || mgr->queues[type].headKey != mgr->activeKey))
        ++type;
    ASSERT(type <= TASK_NONE);
    mgr->m_activeTask = type;
    if (type == TASK_NONE) Select(mgr);
}

// Unlinks and frees one task of a queue, keeping its head key.
void Remove(TrnTaskMgr* mgr, unsigned type, TrnTask* task) {
    TrnTaskQueue& q = mgr->queues[type];
    FreeTask(mgr, type, task);
    --q.count;
    --mgr->count;
    // Read after FreeTask has unlinked the task, so this sees the new head. An emptied queue keeps
    // its old headKey, which is why readers test for emptiness first.
    if (TrnTask* head = q.m_queue.Head()) q.headKey = head->key;
}

// True when the queue's head no longer belongs to the active key, which is the sign to call
// Advance.
bool QueueLeftKey(const TrnTaskMgr* mgr, unsigned type) {
    const TrnTaskQueue& q = mgr->queues[type];
    return q.m_queue.Empty() || q.headKey != mgr->activeKey;
}

// Takes c units when they are there.
bool Pay(int64_t* units, int64_t c) {
    // Refuses before subtracting, so a refused step leaves the budget as it was: with 100 units
    // left, a step of 120 takes nothing.
    if (*units < c) return false;
    *units -= c;
    return true;
}

// Tasks and lists hold coordinates, not pointers, so the chunk is looked up again at each use. A
// chunk that is absent and one not built yet both come back as null, and callers skip them alike.
TrnChunk* BuiltChunk(TrnTerrain* terrain, uint32_t x, uint32_t y) {
    TrnChunk* chunk = TrnChunkGet(terrain, {x, y});
    return chunk && chunk->FlagTest(CHUNK_FLAG_BUILT) ? chunk : nullptr;
}

template <typename T> T* QueueHead(TrnTerrain* terrain, unsigned type) {
    return static_cast<T*>(terrain->taskMgr.queues[type].m_queue.Head());
}

// Both tables share one numbering: 0 is x - 1, 1 is x + 1, 2 is y - 1 and 3 is y + 1. OPPOSITE has
// to name the direction with the negated offset, or LinkNeighbours would tie the wrong edges
// together.
constexpr unsigned OPPOSITE[DIRECTIONS] = {1, 0, 3, 2};
constexpr int OFFSET[DIRECTIONS][2] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}};

TrnChunk* Neighbour(TrnTerrain* terrain, const TrnChunk* chunk, unsigned direction) {
    // Widened to signed 64 bits so that column 0 minus 1 is -1 and fails the range test below
    // instead of wrapping to a huge column.
    const int64_t x = (int64_t)chunk->coord.x + OFFSET[direction][0];
    const int64_t y = (int64_t)chunk->coord.y + OFFSET[direction][1];
    if (x < 0 || y < 0 || x >= terrain->gridDims.x || y >= terrain->gridDims.y) return nullptr;
    return BuiltChunk(terrain, (uint32_t)x, (uint32_t)y);
}

// Links both sides at once, so whichever of two adjacent chunks is built later completes the pair.
// A bit in m_splitsReceived marks a side whose neighbour has edge splits: for direction 0, splits
// of this chunk set bit 1 in the other, and splits on the other's facing edge set bit 0 here.
void LinkNeighbours(TrnTerrain* terrain, TrnChunk* chunk) {
    for (unsigned d = 0; d < DIRECTIONS; ++d) {
        TrnChunk* other = Neighbour(terrain, chunk, d);
        chunk->m_neighbours[d] = other;
        if (!other) continue;
        const unsigned back = OPPOSITE[d];
        other->m_neighbours[back] = chunk;
        if (chunk->m_edgeSplits[d].count) other->m_splitsReceived |= (uint8_t)(1u << back);
        if (other->m_edgeSplits[back].count) chunk->m_splitsReceived |= (uint8_t)(1u << d);
    }
}

// Made on first use and then kept for the terrain. It carries the vertices from one build phase to
// the next; the running build stays at the head of its queue, so another build does not overwrite
// them in between.
TrnGeometryState* Geometry(TrnTerrain* terrain) {
    TrnGeometryState*& g = terrain->update.geometry;
    if (!g) g = new TrnGeometryState;
    return g;
}

// Builds in two calls: phase 0 sets up the chunk and fills the geometry state, phase 1 makes the
// geoset from it. Each phase pays before it changes anything, so a refused call can simply be
// repeated. A fresh chunk without detail costs 120 + 970 units, a later rebuild of it 120 + 100.
unsigned RunBuild(TrnTerrain* terrain, int64_t* units) {
    ITerrain::BuildTask* task = QueueHead<ITerrain::BuildTask>(terrain, TASK_BUILD);
    TrnChunk* chunk = TrnChunkGet(terrain, {task->x, task->y});
    ASSERT(chunk);
    const bool detailed = chunk->FlagTest(CHUNK_FLAG_DETAILED);
    if (task->phase == 0) {
        if (!Pay(units, detailed ? 1000 : 120)) return 0;
        if (!chunk->FlagTest(CHUNK_FLAG_BUILT)) {
            const TrnDims coord = {task->x, task->y};
            // The coordinates come first because LinkNeighbours finds the adjacent chunks from
            // them.
            TrnChunkSetCoord(terrain, chunk, coord);
            LinkNeighbours(terrain, chunk);
            const TBlockGrid<float>& h = terrain->mapMgr.heights;
            const unsigned x0 = coord.x * CHUNK_SIZE, y0 = coord.y * CHUNK_SIZE;
            // The far corners lie at x0 + CHUNK_SIZE and y0 + CHUNK_SIZE, where the next chunks
            // begin, so adjacent chunks take the same heights at the corners they share.
            TrnChunkSetCornerHeights(chunk, h.At(x0, y0), h.At(x0 + CHUNK_SIZE, y0),
                                     h.At(x0, y0 + CHUNK_SIZE), h.At(x0 + CHUNK_SIZE, y0 + CHUNK_SIZE));
            TrnChunkClassify(terrain, chunk, terrain->update.camera);
            chunk->flags |= CHUNK_FLAG_BUILT;
        }
        // Tests the flag again, since detailed was read before the first-build steps above; the
        // geometry follows whatever those steps leave in the flag.
        if (chunk->FlagTest(CHUNK_FLAG_DETAILED))
            TrnBuildDetailedGeometry(Geometry(terrain), terrain, chunk->coord);
        else
            TrnBuildVertexGrid(Geometry(terrain), terrain, chunk->coord);
        chunk->flags = (chunk->flags & ~CHUNK_FLAG_BUILD_QUEUED) | CHUNK_FLAG_BUILDING;
        task->phase = 1;
        return 1;
    }
    ASSERT(chunk->FlagTest(CHUNK_FLAG_BUILT));
    const bool fresh = chunk->FlagTest(CHUNK_FLAG_FRESH);
    // A fresh chunk costs 870 units more in either form, for the node errors and peaks computed
    // just below. Clearing the flag afterwards keeps later rebuilds from repeating them.
    if (!Pay(units, fresh ? (detailed ? 1000 : 970) : (detailed ? 130 : 100))) return 0;
    if (fresh) {
        TrnComputeNodeErrors(terrain, chunk->coord);
        TrnChunkCalcPeaks(terrain, chunk->coord);
        chunk->flags &= ~CHUNK_FLAG_FRESH;
    }
    HGrGeoset geoset;
    TrnGeometryState* g = Geometry(terrain);
    if (detailed) {
        ASSERT(g->detailed);
        uint16_t* indices = new uint16_t[TRN_MAX_CHUNK_INDICES];
        TrnChunkBuildQuadIndices(indices);
        geoset = GrGeosetCreate(TRN_DETAILED_VERTICES, TRN_DETAILED_FVF, g->detailed, TRN_MAX_CHUNK_INDICES,
                                indices, GR_GEOSET_ADOPT_VERTICES | GR_GEOSET_ADOPT_INDICES);
        // The geoset has taken over the vertices and indices, so the state must let go of its
        // pointer. The other branch passes no adopt flags: its vertices stay with the state, and
        // its indices come later from the decimate task.
        g->detailed = nullptr;
    } else {
        geoset = GrGeosetCreate(TRN_VERTEX_COUNT, TRN_DECIMATED_FVF, g->decimated, 0, nullptr, 0);
    }
    TrnChunkSetGeoset(chunk, geoset);
    HandleClose(geoset);
    chunk->flags = (chunk->flags & ~CHUNK_FLAG_BUILDING) | CHUNK_FLAG_HAS_GEOSET;
    TrnChunkQueueInstall(terrain, chunk);
    // Frees the record and may switch the active queue, so task must not be used after this.
    TrnTaskRemoveHead(&terrain->taskMgr, TASK_BUILD);
    return 1;
}

// Pays and drops the task even when the chunk is gone or unbuilt; only the work is skipped.
unsigned RunPredecimate(TrnTerrain* terrain, int64_t* units) {
    const ITerrain::PredecimateTask* task = QueueHead<ITerrain::PredecimateTask>(terrain, TASK_PREDECIMATE);
    if (!Pay(units, 45)) return 0;
    if (TrnChunk* chunk = BuiltChunk(terrain, task->x, task->y)) {
        chunk->flags &= ~CHUNK_FLAG_PREDECIMATE_QUEUED;
        TrnChunkPredecimate(chunk, terrain->update.camera, &terrain->update.triangulateList);
    }
    TrnTaskRemoveHead(&terrain->taskMgr, TASK_PREDECIMATE);
    return 1;
}

// The flag keeps a chunk on the list once, even when it is triangulated and then receives splits
// from several neighbours.
void ListForModeling(TrnTerrain* terrain, TrnChunk* chunk) {
    if (!chunk->FlagTest(CHUNK_FLAG_AWAITING_MODELING)) {
        chunk->flags |= CHUNK_FLAG_AWAITING_MODELING;
        terrain->update.modelList.Add(chunk->coord);
    }
    TrnChunkQueueInstall(terrain, chunk);
}

// One task serves every chunk on the lists: triangulate, pass edge splits to neighbours, then
// build indices. The positions live in terrain->update, so a pass that runs out of units resumes
// at the entry it could not pay for.
unsigned RunDecimate(TrnTerrain* terrain, int64_t* units) {
    ITerrain::DecimateTask* task = QueueHead<ITerrain::DecimateTask>(terrain, TASK_DECIMATE);
    ASSERT(task);
    TrnUpdateState& u = terrain->update;
    switch (task->phase) {
    case 0:
        // Count is read on each round and the entry is copied, because TrnChunkTriangulate is
        // handed this same list and may extend it while it is being walked.
        for (; u.triangulatePos < u.triangulateList.Count(); ++u.triangulatePos) {
            const TrnDims c = u.triangulateList[u.triangulatePos];
            TrnChunk* chunk = BuiltChunk(terrain, c.x, c.y);
            if (!chunk || !chunk->FlagTest(CHUNK_FLAG_AWAITING_TRIANGULATION)) continue;
            // About 200 units plus 1.4 for each leaf: 512 leaves cost 916. The cap of 1000 takes
            // hold at 572 leaves, so no chunk needs more than that to go ahead.
            const int64_t cost = ((int64_t)chunk->m_boxes.leafCount * 1433 + 204800) / 1024;
            if (!Pay(units, cost < 1000 ? cost : 1000)) return 0;
            TrnChunkTriangulate(chunk, terrain->gridDims, &u.triangulateList, &u.sendList);
            TrnChunkRequestResend(chunk, &u.sendList);
            ListForModeling(terrain, chunk);
        }
        task->phase = u.sendList.Count() ? 1 : 2;
        return 1;
    case 1:
        for (; u.sendPos < u.sendList.Count(); ++u.sendPos) {
            const TrnSendRecord e = u.sendList[u.sendPos];
            TrnChunk* chunk = BuiltChunk(terrain, e.x, e.y);
            // The record names the sending chunk and a direction; the neighbour on that side
            // receives the splits and is the one listed for modeling. A record without a built
            // chunk at both ends is passed over at no cost.
            TrnChunk* other =
                chunk && e.direction < DIRECTIONS ? Neighbour(terrain, chunk, e.direction) : nullptr;
            if (!other) continue;
            if (!Pay(units, 5)) return 0;
            TrnChunkReceiveSplits(chunk, terrain->gridDims, other, e.direction, &u.sendList);
            ListForModeling(terrain, other);
        }
        task->phase = 2;
        return 1;
    case 2:
        for (; u.modelPos < u.modelList.Count(); ++u.modelPos) {
            const TrnDims c = u.modelList[u.modelPos];
            TrnChunk* chunk = BuiltChunk(terrain, c.x, c.y);
            if (!chunk || !chunk->FlagTest(CHUNK_FLAG_AWAITING_MODELING)) continue;
            // 250 leaves cost 350 units; from 900 leaves on the price stays at 1000.
            const int64_t cost = (int64_t)chunk->m_boxes.leafCount + 100;
            if (!Pay(units, cost < 1000 ? cost : 1000)) return 0;
            // Indices not installed yet belong to the selection this one replaces.
            MemFree(chunk->m_indexBuffer.indices);
            chunk->m_indexBuffer = {};
            TrnChunkBuildIndices(chunk);
        }
        TrnTaskRemoveHead(&terrain->taskMgr, TASK_DECIMATE);
        // The lists and their positions are reset together; a position left behind would make the
        // next decimate task skip its first entries.
        u.triangulateList.Trim(0);
        u.sendList.Trim(0);
        u.modelList.Trim(0);
        u.triangulatePos = u.sendPos = u.modelPos = 0;
        return 1;
    default:
        ASSERT_NO_CASE(phase);
    }
}

unsigned RunLight(TrnTerrain* terrain, int64_t* units) {
    const ITerrain::LightTask* task = QueueHead<ITerrain::LightTask>(terrain, TASK_LIGHT);
    if (!Pay(units, 1000)) return 0;
    if (TrnChunk* chunk = BuiltChunk(terrain, task->x, task->y)) {
        chunk->flags = (chunk->flags & ~CHUNK_FLAG_LIGHT_QUEUED) | CHUNK_FLAG_LIGHTING;
        const unsigned x0 = task->x * CHUNK_SIZE, y0 = task->y * CHUNK_SIZE;
        const float angle = terrain->tex.lightAngle;
        // The rectangle reaches one sample past CHUNK_SIZE on the far sides, to take in the border
        // shared with the next chunks. CHUNK_FLAG_LIGHTING stands only while this call runs.
        TrnIntensityUpdateRect(terrain, {x0, y0, x0 + CHUNK_SIZE + 1, y0 + CHUNK_SIZE + 1},
                               {cosf(angle), 0, sinf(angle)});
        chunk->flags &= ~CHUNK_FLAG_LIGHTING;
    }
    TrnTaskRemoveHead(&terrain->taskMgr, TASK_LIGHT);
    return 1;
}

// Starting is free, and a task whose chunk is gone or unbuilt is dropped at no cost. Only the move
// from phase 0 to 1 is made here; the shadow, light and blend steps are given the task, and its
// phase has to reach 5 before the material is made.
unsigned RunTexture(TrnTerrain* terrain, int64_t* units) {
    ITerrain::TextureTask* task = QueueHead<ITerrain::TextureTask>(terrain, TASK_TEXTURE);
    ASSERT(task);
    TrnChunk* chunk = TrnChunkGet(terrain, {task->x, task->y});
    switch (task->phase) {
    case 0:
        if (!chunk || !chunk->FlagTest(CHUNK_FLAG_BUILT)) {
            TrnTaskRemoveHead(&terrain->taskMgr, TASK_TEXTURE);
            return 1;
        }
        chunk->textureLevel = chunk->detailLevel;
        chunk->flags = (chunk->flags & ~CHUNK_FLAG_TEXTURE_QUEUED) | CHUNK_FLAG_TEXTURING;
        // Called to fill the corner-code cache in texState; the returned pointer is not needed
        // here.
        if (terrain->texState) TrnTexGetCornerCodes(terrain, chunk->coord);
        task->phase = 1;
        return 1;
    case 1:
        return TrnTexShadowStep(terrain, chunk, task, units);
    case 2:
        return TrnTexLightStep(terrain, chunk, task, units);
    case 3:
        return TrnTexBlendLoStep(terrain, chunk, task, units);
    case 4:
        return TrnTexBlendLoMipStep(terrain, chunk, task, units);
    case 5: {
        ASSERT(chunk);
        const unsigned made = chunk->FlagTest(CHUNK_FLAG_DETAILED) ? TrnTexCreateHiMaterial(terrain, chunk, units)
                                                                   : TrnTexCreateLoMaterial(terrain, chunk, units);
        // The phase stays at 5, so the next run tries the material again.
        if (!made) return 0;
        TrnChunkQueueInstall(terrain, chunk);
        chunk->flags &= ~CHUNK_FLAG_TEXTURING;
        TrnTaskRemoveHead(&terrain->taskMgr, TASK_TEXTURE);
        return 1;
    }
    default:
        ASSERT_NO_CASE(task->phase);
    }
}

} // namespace

void TrnTaskMgrCreate(TrnTaskMgr* mgr) {
    mgr->activeKey = 0;
    mgr->m_activeTask = TASK_NONE;
    mgr->count = 0;
}

// The tasks are destroyed before the pools are cleared, because each destructor unlinks its record
// from a queue and needs the records still in place.
void TrnTaskMgrDestroy(TrnTaskMgr* mgr) {
    for (unsigned type = 0; type < TASKS; ++type) {
        TrnTaskQueue& q = mgr->queues[type];
        while (TrnTask* task = q.m_queue.Head()) FreeTask(mgr, type, task);
        q.count = 0;
    }
    mgr->buildPool.Clear();
    mgr->decimatePool.Clear();
    mgr->lightPool.Clear();
    mgr->predecimatePool.Clear();
    mgr->texturePool.Clear();
    for (const TrnTaskQueue& q : mgr->queues) ASSERT(!q.m_queue.Head());
    mgr->count = 0;
    mgr->m_activeTask = TASK_NONE;
}

// Does not look for a task already queued for coord, nor set the chunk's queued flag that the Run
// functions clear; both are left to the caller.
void TrnTaskAdd(TrnTaskMgr* mgr, unsigned type, uint32_t key, TrnDims coord) {
    TrnChunkTask* task;
    switch (type) {
    case TASK_BUILD:
        task = NewTask(mgr->buildPool);
        break;
    case TASK_PREDECIMATE:
        task = NewTask(mgr->predecimatePool);
        break;
    case TASK_LIGHT:
        task = NewTask(mgr->lightPool);
        break;
    case TASK_TEXTURE:
        task = NewTask(mgr->texturePool);
        break;
    default:
        ASSERT_NO_CASE(taskType);
    }
    task->x = coord.x;
    task->y = coord.y;
    Append(mgr, type, key, task);
}

void TrnTaskAddDecimate(TrnTaskMgr* mgr, unsigned type, uint32_t key) {
    if (type != TASK_DECIMATE) ASSERT_TEXT("taskType == TASK_DECIMATE");
    Append(mgr, type, key, NewTask(mgr->decimatePool));
}

// Meant for the active queue: the test and Advance both go by the active key and task.
void TrnTaskRemoveHead(TrnTaskMgr* mgr, unsigned type) {
    ASSERT(type < TASKS);
    TrnTask* head = mgr->queues[type].m_queue.Head();
    ASSERT(head);
    Remove(mgr, type, head);
    if (QueueLeftKey(mgr, type)) Advance(mgr);
}

void TrnTaskRemoveForChunk(TrnTaskMgr* mgr, unsigned type, TrnDims coord) {
    // Decimate tasks are queued without coordinates, so there is nothing to compare for them.
    if (type == TASK_DECIMATE || type >= TASKS) ASSERT_NO_CASE(taskType);
    TrnTaskQueue& q = mgr->queues[type];
    for (TrnTask* task = q.m_queue.Head(); task;) {
        // Fetched first, because Remove frees the task it would be read from.
        TrnTask* next = q.m_queue.Next(task);
        const TrnChunkTask* ct = static_cast<const TrnChunkTask*>(task);
        if (ct->x == coord.x && ct->y == coord.y) Remove(mgr, type, task);
        task = next;
    }
    // Unlike TrnTaskRemoveHead, this may work on a queue that is not active, and then the choice
    // of queue must stay as it is.
    if (mgr->m_activeTask == type && QueueLeftKey(mgr, type)) Advance(mgr);
}

// Selects only when no queue is active, so a task added with a smaller key waits until the active
// queue is done with its current key.
uint32_t TrnTaskGetActiveKey(TrnTaskMgr* mgr) {
    if (mgr->count && mgr->m_activeTask == TASK_NONE) Select(mgr);
    return mgr->activeKey;
}

unsigned TrnTaskRun(TrnTerrain* terrain, unsigned type, int64_t* units) {
    switch (type) {
    case TASK_BUILD:
        return RunBuild(terrain, units);
    case TASK_PREDECIMATE:
        return RunPredecimate(terrain, units);
    case TASK_DECIMATE:
        return RunDecimate(terrain, units);
    case TASK_LIGHT:
        return RunLight(terrain, units);
    case TASK_TEXTURE:
        return RunTexture(terrain, units);
    default:
        ASSERT_NO_CASE(taskType);
    }
}

void TrnFinishDecimate(TrnTerrain* terrain) {
    // The key is discarded; the call is made so that a queue is selected before m_activeTask is
    // tested. Each pass gets a new budget, enough for 5000 chunks at the top price of 1000, and a
    // longer list just takes another pass. Decimate work behind another active queue is left
    // alone.
    while (TrnTaskGetActiveKey(&terrain->taskMgr), terrain->taskMgr.m_activeTask == TASK_DECIMATE) {
        int64_t units = 5000000;
        TrnTaskRun(terrain, TASK_DECIMATE, &units);
    }
}

// While CHUNK_FLAG_AWAITING_INSTALL stands, further calls do nothing, so whoever takes the list
// has to clear it before the chunk can be listed again.
void TrnChunkQueueInstall(TrnTerrain* terrain, TrnChunk* chunk) {
    if (!chunk->FlagTest(CHUNK_FLAG_BUILT) || chunk->FlagTest(CHUNK_FLAG_AWAITING_INSTALL)) return;
    chunk->flags |= CHUNK_FLAG_AWAITING_INSTALL;
    terrain->update.installList.Add(chunk->coord);
}
