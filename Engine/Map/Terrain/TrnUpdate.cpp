// TrnUpdate.cpp: the camera step, the active rectangle, the visibility pass with the chunks' detail
// classification, requests and destruction of chunks, the budgeted update and the terrain preferences.
#include "Engine/Map/Terrain/TrnUpdate.h"

#include "Base/Rtl/Assert.h"
#include "Engine/Map/Terrain/TrnChunkMeshBuild.h"
#include "Engine/Map/Terrain/TrnChunkModel.h"
#include "Engine/Map/Terrain/TrnSteps.h"
#include "Engine/Map/Terrain/TrnTask.h"
#include "Engine/Map/Terrain/TrnTexture.h"
#include "Engine/Map/Terrain/TrnTexturing.h"

#include <cmath>

namespace {

// Keeps a square of chunks around the camera and feeds their work to task queues that run in
// budgeted slices. TrnSetCamera turns the position into half-chunk cells: a new half cell raises
// the generation and asks for a visibility pass, and a new chunk also moves the active rectangle,
// which destroys the chunks left behind and requests those entered. TrnUpdate then runs the
// queues, and whenever the active key changes it installs finished chunks and runs a pending
// visibility pass. Nearly all state is in terrain->update, while the preferences in s_prefs are
// shared by all terrains; a new texture quality reaches a terrain through TrnPrefsApply.
struct TrnPrefs {
    unsigned texQuality = 2;
    unsigned reflections = 1;
    unsigned viewRangeScale = 1;
};
TrnPrefs s_prefs;

// Chunk distances are divided by the level-of-detail factor, which stays 1 until levels of detail are
// built.
constexpr float LOD_DISTANCE_SCALE = 1.0f;

// Indexed by texture quality. Up to this distance a chunk still has detail level 0;
// TrnChunkClassify adds a level for each chunk width begun beyond it.
constexpr float DETAIL_THRESHOLD[MAP_PREF_TEX_QUALITY_TERM] = {
    1535.69287109375f, 1535.69287109375f, 3071.69287109375f, 3071.69287109375f, 3071.69287109375f};
// For each quadrant of the camera's chunk, the 2 by 2 block of chunks around the nearest chunk
// corner. In the right upper half (quadrant 1) of chunk (2, 2) that is (2, 1), (3, 1), (2, 2) and
// (3, 2).
constexpr int REFINE_OFFSETS[4][4][2] = {
    {{-1, -1}, {0, -1}, {-1, 0}, {0, 0}},
    {{0, -1}, {1, -1}, {0, 0}, {1, 0}},
    {{-1, 0}, {0, 0}, {-1, 1}, {0, 1}},
    {{0, 0}, {1, 0}, {0, 1}, {1, 1}},
};
// In thousands of work units: TrnUpdate multiplies by 1000, so level 0 allows 3,000,000 units an
// update.
constexpr unsigned BUDGET_LEVELS[MAP_TERRAIN_BUDGETS] = {3000, 5000, 5000000};
// Doubles as a marker: TrnUpdate and TrnSyncChunk test for exactly this value to recognise a
// camera jump, so no ordinary boost may equal it.
constexpr uint32_t JUMP_BOOST = 5000;
constexpr float CHUNK_UNITS = (float)(XY_DIST * CHUNK_SIZE);

void CheckTerrain(const TrnTerrain* terrain) {
    if (!terrain) ASSERT_TEXT("terrainPtr");
    if (terrain->type != TERRAIN_TYPE_CLIENT) ASSERT_TEXT("terrainPtr->type == TERRAIN_TYPE_CLIENT");
}

// floor(v / size), kept within the int range for far-off or non-finite positions.
int32_t CellOf(float v, float size) {
    const double cell = std::floor((double)v / size);
    // The negated test also catches NaN, for which every comparison is false, so the cast below
    // gets only values that fit an int32_t.
    if (!(cell > -1e9)) return -1000000000;
    return cell < 1e9 ? (int32_t)cell : 1000000000;
}

bool Empty(const TrnRect& r) {
    return r.x0 >= r.x1 || r.y0 >= r.y1;
}

// The three flags record that the chunk has entries in these queues. Callers test
// CHUNK_FLAG_BUILD_QUEUED before coming here, and DestroyChunk reads the flags to know which
// queues to clear of the chunk.
void QueueChunkWork(TrnTerrain* terrain, TrnChunk* chunk, TrnDims coord) {
    const uint32_t key = terrain->update.generation;
    chunk->flags |= CHUNK_FLAG_BUILD_QUEUED | CHUNK_FLAG_PREDECIMATE_QUEUED | CHUNK_FLAG_TEXTURE_QUEUED;
    TrnTaskAdd(&terrain->taskMgr, TASK_BUILD, key, coord);
    TrnTaskAdd(&terrain->taskMgr, TASK_PREDECIMATE, key, coord);
    TrnTaskAdd(&terrain->taskMgr, TASK_TEXTURE, key, coord);
}

void RunVisibility(TrnTerrain* terrain) {
    TrnUpdateState& u = terrain->update;
    // Cleared before the empty test, so the request is used up even when there is no chunk to look
    // at.
    u.flags &= ~TRN_UPDATE_VISIBILITY;
    if (Empty(u.activeRect)) return;
    bool seen = false;
    TrnChunkIter iter;
    TrnChunkIterBegin(terrain, u.activeRect, &iter);
    while (TrnChunk** slot = TrnChunkIterNext(&iter)) {
        TrnChunk* chunk = *slot;
        if (!chunk || !chunk->FlagTest(CHUNK_FLAG_BUILT)) continue;
        seen = true;
        // Code 1 queues geometry and texture again, code 2 the texture alone. The queued flags
        // keep a chunk that is still waiting from being entered twice.
        const unsigned change = TrnChunkClassify(terrain, chunk, u.camera);
        if ((change & 1) && !chunk->FlagTest(CHUNK_FLAG_BUILD_QUEUED)) {
            QueueChunkWork(terrain, chunk, chunk->coord);
        } else if ((change & 2) && !chunk->FlagTest(CHUNK_FLAG_TEXTURE_QUEUED)) {
            chunk->flags |= CHUNK_FLAG_TEXTURE_QUEUED;
            TrnTaskAdd(&terrain->taskMgr, TASK_TEXTURE, u.generation, chunk->coord);
        }
        // Done for each built chunk, even when its classification did not change. A chunk that
        // went through QueueChunkWork just above already has the flag and gets no second entry.
        if (!chunk->FlagTest(CHUNK_FLAG_PREDECIMATE_QUEUED)) {
            chunk->flags |= CHUNK_FLAG_PREDECIMATE_QUEUED;
            TrnTaskAdd(&terrain->taskMgr, TASK_PREDECIMATE, u.generation, chunk->coord);
        }
    }
    if (seen) TrnTaskAddDecimate(&terrain->taskMgr, TASK_DECIMATE, u.generation);
}

// The list holds coordinates, not pointers, so every entry must still lead to a built chunk
// awaiting installation. DestroyChunk keeps this true by taking a destroyed chunk out of the list.
void InstallAll(TrnTerrain* terrain) {
    TArray<TrnDims>& list = terrain->update.installList;
    for (unsigned i = 0; i < list.Count(); ++i) {
        TrnChunk* chunk = TrnChunkGet(terrain, list[i]);
        if (!(chunk && chunk->FlagTest(CHUNK_FLAG_BUILT) && chunk->FlagTest(CHUNK_FLAG_AWAITING_INSTALL)))
            ASSERT_TEXT("ChunkIsBuilt(chunk) && chunk->FlagTest(CHUNK_FLAG_AWAITING_INSTALL)");
        TrnChunkInstall(chunk, terrain, terrain->texState ? terrain->texState->m_displayMode : 0);
    }
    list.Trim(0);
}

// Moves the active rectangle to the camera chunk: chunks that leave it go, chunks that enter it are
// requested, chunks in both keep their state. Every side that moves is handled, so the rectangle always
// holds exactly its chunks even when the radius changes on both sides of an axis.
void UpdateActiveRect(TrnTerrain* terrain, int32_t cx, int32_t cy) {
    TrnUpdateState& u = terrain->update;
    // The cap of 12 matches TrnGetModels, whose masks cover 12 chunks on either side of the camera
    // chunk, 25 in all.
    unsigned r = u.viewRadius * s_prefs.viewRangeScale;
    if (r > 12) r = 12;
    // Works in 64 bits so that a negative edge is still negative when compared. With cx 2, r 3 and
    // a grid 10 wide, the edges -1 and 6 become 0 and 6; the upper edge is exclusive.
    auto clamp = [](int64_t v, unsigned limit) { return (unsigned)(v < 0 ? 0 : v > limit ? limit : v); };
    TrnRect n = {clamp((int64_t)cx - r, terrain->gridDims.x), clamp((int64_t)cy - r, terrain->gridDims.y),
                 clamp((int64_t)cx + r + 1, terrain->gridDims.x),
                 clamp((int64_t)cy + r + 1, terrain->gridDims.y)};
    // All empty results become the same zero rectangle, so a camera that stays far off the map
    // meets the early return below.
    if (Empty(n)) n = {};
    const TrnRect o = u.activeRect;
    if (n.x0 == o.x0 && n.y0 == o.y0 && n.x1 == o.x1 && n.y1 == o.y1) return;
    const TrnRect i = {n.x0 > o.x0 ? n.x0 : o.x0, n.y0 > o.y0 ? n.y0 : o.y0, n.x1 < o.x1 ? n.x1 : o.x1,
                       n.y1 < o.y1 ? n.y1 : o.y1};
    if (!Empty(o) && !Empty(n) && !Empty(i)) {
        // The left and right strips take the old rectangle's full height, the other two only the
        // columns in between, so no corner is handled twice. Moving from 0..5 to 1..6 on both axes
        // leaves a 4 by 4 overlap; the strips that go are 1 by 5 and 4 by 1, which is the 9 chunks
        // of 25 minus 16.
        const TrnRect gone[] = {{o.x0, o.y0, i.x0, o.y1},
                                {i.x1, o.y0, o.x1, o.y1},
                                {i.x0, o.y0, i.x1, i.y0},
                                {i.x0, i.y1, i.x1, o.y1}};
        for (const TrnRect& strip : gone)
            if (!Empty(strip)) TrnDestroyRect(terrain, strip);
        // Same split with the new rectangle's height. In the example above, column 5 (5 chunks)
        // and row 5 (4 chunks) are requested.
        const TrnRect added[] = {{i.x1, n.y0, n.x1, n.y1},
                                 {n.x0, n.y0, i.x0, n.y1},
                                 {i.x0, n.y0, i.x1, i.y0},
                                 {i.x0, i.y1, i.x1, n.y1}};
        for (const TrnRect& strip : added)
            if (!Empty(strip)) TrnRequestRect(terrain, strip, 0);
    } else {
        if (!Empty(o)) TrnDestroyRect(terrain, o);
        if (!Empty(n)) TrnRequestRect(terrain, n, 0);
    }
    u.activeRect = n;
}

void UpdateCamera(TrnTerrain* terrain, const MathVec3& p) {
    TrnUpdateState& u = terrain->update;
    const MathRect& m = terrain->mapRect;
    // Rows count downwards from the map's upper edge y1, hence the swapped subtraction. Half-chunk
    // cells give both the chunk and the quadrant within it: hx 5 is the right half of column 2.
    const int32_t hx = CellOf(p.x - m.x0, CHUNK_UNITS / 2), hy = CellOf(m.y1 - p.y, CHUNK_UNITS / 2);
    const int32_t cx = hx / 2, cy = hy / 2;
    const int32_t q = hx % 2 + 2 * (hy % 2);
    u.flags &= ~TRN_UPDATE_NEAR_REFINE;
    // Outside the map the remainders can be negative; a negative q skips the loop and so never
    // indexes the table.
    for (unsigned k = 0; q >= 0 && k < 4; ++k) {
        const int64_t x = (int64_t)cx + REFINE_OFFSETS[q][k][0], y = (int64_t)cy + REFINE_OFFSETS[q][k][1];
        if (x < 0 || y < 0 || x >= terrain->gridDims.x || y >= terrain->gridDims.y) continue;
        const TrnChunk* chunk = TrnChunkGet(terrain, {(uint32_t)x, (uint32_t)y});
        if (chunk && chunk->FlagTest(CHUNK_FLAG_REFINE)) {
            u.flags |= TRN_UPDATE_NEAR_REFINE;
            break;
        }
    }
    const double dx = (double)p.x - u.camera.x, dy = (double)p.y - u.camera.y;
    // The limit is 1536 units squared, measured from the previous camera position. The negated
    // test makes a NaN distance count as a jump as well.
    uint32_t boost = !(dx * dx + dy * dy <= 2359296.0)    ? JUMP_BOOST
                     : (u.flags & TRN_UPDATE_NEAR_REFINE) ? 10
                                                          : 3;
    // The last move had no update, so its boost has not been used yet; the larger of the two
    // counts, and the mark is dropped.
    if (u.flags & TRN_UPDATE_BOOST_HELD) {
        u.flags &= ~TRN_UPDATE_BOOST_HELD;
        if (u.boost > boost) boost = u.boost;
    }
    u.boost = boost;
    if (hx != u.cameraHalfCell[0] || hy != u.cameraHalfCell[1]) {
        // Raised before the active rectangle moves, so the tasks requested for entering chunks
        // carry the new key.
        ++u.generation;
        u.cameraHalfCell[0] = hx;
        u.cameraHalfCell[1] = hy;
        // Computed afresh because cx rounds towards zero: just left of the map hx is -1 and cx is
        // 0, while the chunk column must be -1.
        const int32_t chunkX = CellOf(p.x - m.x0, CHUNK_UNITS), chunkY = CellOf(m.y1 - p.y, CHUNK_UNITS);
        if (chunkX != u.cameraChunk[0] || chunkY != u.cameraChunk[1]) {
            u.cameraChunk[0] = chunkX;
            u.cameraChunk[1] = chunkY;
            UpdateActiveRect(terrain, chunkX, chunkY);
        }
        u.flags |= TRN_UPDATE_VISIBILITY;
    }
    // Stored last, because the jump test above needs the previous position.
    u.camera = p;
}

// Compared in 64 bits so that -1, the mark for no chunk in builtX, stays negative and lies in no
// rectangle.
bool InRect(int32_t x, int32_t y, const TrnRect& r) {
    return x >= (int64_t)r.x0 && x < (int64_t)r.x1 && y >= (int64_t)r.y0 && y < (int64_t)r.y1;
}

void DestroyChunk(TrnTerrain* terrain, TrnChunk* chunk, TrnDims c) {
    TrnTaskMgr* tasks = &terrain->taskMgr;
    // A task in progress sits at the head of its queue and is dropped there, before the waiting
    // entries are searched by coordinate.
    if (chunk->FlagTest(CHUNK_FLAG_BUILDING)) {
        TrnTaskRemoveHead(tasks, TASK_BUILD);
        chunk->flags &= ~CHUNK_FLAG_BUILDING;
    } else if (chunk->FlagTest(CHUNK_FLAG_TEXTURING)) {
        if (terrain->texState) TrnTexFreeBuffers(terrain->texState);
        TrnTaskRemoveHead(tasks, TASK_TEXTURE);
        chunk->flags &= ~CHUNK_FLAG_TEXTURING;
    }
    const struct {
        uint32_t flag;
        unsigned type;
    } queued[] = {{CHUNK_FLAG_BUILD_QUEUED, TASK_BUILD},
                  {CHUNK_FLAG_PREDECIMATE_QUEUED, TASK_PREDECIMATE},
                  {CHUNK_FLAG_LIGHT_QUEUED, TASK_LIGHT},
                  {CHUNK_FLAG_TEXTURE_QUEUED, TASK_TEXTURE}};
    for (const auto& q : queued) {
        if (chunk->FlagTest(q.flag)) TrnTaskRemoveForChunk(tasks, q.type, c);
        chunk->flags &= ~q.flag;
    }
    if (chunk->FlagTest(CHUNK_FLAG_AWAITING_INSTALL)) {
        TArray<TrnDims>& list = terrain->update.installList;
        unsigned at = 0;
        while (at < list.Count() && !(list[at].x == c.x && list[at].y == c.y)) ++at;
        if (at == list.Count()) ASSERT_TEXT("ptr != term");
        // The last entry fills the gap, so the order of the list is not kept: removing A from A,
        // B, C leaves C, B.
        list[at] = list[list.Count() - 1];
        list.Trim(list.Count() - 1);
    }
    // Directions pair up as 0 with 1 and 2 with 3. A neighbour in direction 2 knows this chunk
    // under 3, so its link 3 and split bit 8 are cleared; otherwise it would keep a pointer to a
    // destroyed record.
    static constexpr unsigned OPPOSITE[DIRECTIONS] = {1, 0, 3, 2};
    for (unsigned d = 0; d < DIRECTIONS; ++d) {
        TrnChunk* other = chunk->m_neighbours[d];
        if (!other) continue;
        other->m_neighbours[OPPOSITE[d]] = nullptr;
        other->m_splitsReceived &= (uint8_t) ~(1u << OPPOSITE[d]);
    }
    TrnChunkDestroy(terrain, c);
}

} // namespace

void TrnDestroyRect(TrnTerrain* terrain, const TrnRect& rect) {
    // The key itself is not needed; m_activeTask is read after the call, in the same order as in
    // TrnUpdate. A decimation under way is finished while the chunks still exist.
    if (TrnTaskGetActiveKey(&terrain->taskMgr), terrain->taskMgr.m_activeTask == TASK_DECIMATE)
        TrnFinishDecimate(terrain);
    TrnUpdateState& u = terrain->update;
    // The geometry scratch state names the chunk it was built for; -1 parts it from a record that
    // is about to go.
    if (u.geometry && InRect(u.geometry->builtX, u.geometry->builtY, rect)) u.geometry->builtX = -1;
    // The corner codes cached for a chunk of the rectangle would outlive its record.
    if (TrnTexState* tex = terrain->texState; tex && InRect((int32_t)tex->codeKey.x, (int32_t)tex->codeKey.y, rect))
        tex->codeKey.x = ~0u;
    ASSERT(rect.x1 <= terrain->gridDims.x && rect.y1 <= terrain->gridDims.y);
    for (unsigned y = rect.y0; y < rect.y1; ++y)
        for (unsigned x = rect.x0; x < rect.x1; ++x)
            if (TrnChunk* chunk = TrnChunkGet(terrain, {x, y})) DestroyChunk(terrain, chunk, {x, y});
}

unsigned TrnChunkClassify(TrnTerrain* terrain, TrnChunk* chunk, const MathVec3& p) {
    const float x0 = chunk->corner.x, y1 = chunk->corner.y;
    // The gap between the camera and the chunk's square on each axis, 0 within its span; the
    // corner is the upper left one, so the square extends towards smaller y. The larger gap is the
    // distance: 100 in x and 40 in y give 100. Height plays no part.
    const float dx = p.x < x0 ? x0 - p.x : p.x > x0 + CHUNK_UNITS ? p.x - (x0 + CHUNK_UNITS) : 0.0f;
    const float dy = p.y > y1 ? p.y - y1 : p.y < y1 - CHUNK_UNITS ? (y1 - CHUNK_UNITS) - p.y : 0.0f;
    const float distance = (dx > dy ? dx : dy) * LOD_DISTANCE_SCALE;
    chunk->cameraDist = distance;
    const unsigned q = terrain->tex.quality;
    ASSERT(q < MAP_PREF_TEX_QUALITY_TERM);
    int32_t level = 0;
    if (distance != 0.0f) {
        const float beyond = distance - DETAIL_THRESHOLD[q];
        const float steps = std::ceil((beyond > 0 ? beyond : 0.0f) / CHUNK_UNITS);
        // Up to the threshold the level is 0, within one chunk width beyond it 1, within two 2,
        // and 3 from there on. The negated test also sends an infinite value to 3 before the cast.
        level = !(steps < 3.0f) ? 3 : (int32_t)steps;
    }
    const int32_t oldLevel = chunk->detailLevel;
    chunk->detailLevel = level;
    // The old flags must be read before the next line clears them, since the change code depends
    // on the chunk having been near.
    const bool wasNear = chunk->FlagTest(CHUNK_FLAG_NEAR), wasDetailed = chunk->FlagTest(CHUNK_FLAG_DETAILED);
    chunk->flags &= ~(CHUNK_FLAG_REFINE | CHUNK_FLAG_DETAILED | CHUNK_FLAG_NEAR);
    // At the two lowest qualities chunks never become detailed, so a change of level only needs a
    // new texture and code 1 does not occur.
    if (q < 2) {
        if (level == 0) chunk->flags |= CHUNK_FLAG_NEAR;
        return level == oldLevel ? 0 : 2;
    }
    if (level == 0) {
        chunk->flags |= CHUNK_FLAG_NEAR | CHUNK_FLAG_DETAILED;
        // Set only by the pass in which the chunk becomes detailed, and cleared by the next one.
        // Meanwhile UpdateCamera finds it near the camera and raises the boost to 10.
        if (!wasDetailed) chunk->flags |= CHUNK_FLAG_REFINE;
        return wasNear ? 0 : 1;
    }
    // Leaving level 0 needs new geometry. Between far levels only the texture changes: 1 to 2
    // gives code 2, and 2 to 2 gives 0.
    return wasNear ? 1 : level == oldLevel ? 0 : 2;
}

void TrnSetCamera(TrnTerrain* terrain, const MathVec3& point, const MathVec3&, unsigned run) {
    CheckTerrain(terrain);
    UpdateCamera(terrain, point);
    // Why: without an update this frame, the boost of this move must still count in the next one.
    if (run)
        TrnUpdate(terrain, 0);
    else
        terrain->update.flags |= TRN_UPDATE_BOOST_HELD;
}

void TrnUpdate(TrnTerrain* terrain, unsigned budget) {
    TrnUpdateState& u = terrain->update;
    TrnTaskMgr* tasks = &terrain->taskMgr;
    if (u.flags & TRN_UPDATE_DISABLED) return;
    if (!tasks->count) {
        // With empty queues the loop below is not reached, so a pending pass has to run here; it
        // may itself queue the work for this update.
        if (u.flags & TRN_UPDATE_VISIBILITY) RunVisibility(terrain);
        if (!tasks->count) return;
    }
    // A non-zero argument wins; otherwise the larger of the configured level and the boost counts.
    // The sum needs 64 bits: the highest level gives 5,000,000,000 units.
    int64_t units = 1000 * (int64_t)(budget ? budget : u.budgetLevel > u.boost ? u.budgetLevel : u.boost);
    // The jump boost lasts for one update, a smaller one fades by 1 per update: 10, 9, 8 and so on
    // down to 3.
    u.boost = u.boost == JUMP_BOOST ? 3 : u.boost > 4 ? u.boost - 1 : 3;
    while (units > 0) {
        const uint32_t key = TrnTaskGetActiveKey(tasks);
        // A new key means the work of another generation begins, so finished chunks are installed
        // first. The wide comparison keeps -1 different from every unsigned key.
        if ((int64_t)key != u.activeKeySeen) {
            InstallAll(terrain);
            u.activeKeySeen = (int32_t)key;
            if (u.flags & TRN_UPDATE_VISIBILITY) RunVisibility(terrain);
        }
        const unsigned type = tasks->m_activeTask;
        if (type == TASK_NONE) return;
        const unsigned ran = TrnTaskRun(terrain, type, &units);
        // With nothing queued the generation can start again from 0. The seen key -1 makes the
        // next turn of the loop count as a change, which installs what the last tasks finished.
        if (!tasks->count) {
            u.generation = 0;
            u.activeKeySeen = -1;
        }
        if (!ran || units < 1) return;
    }
}

void TrnFlush(TrnTerrain* terrain) {
    // Work left over when the 5,000,000 units are spent stays queued for later updates.
    if (terrain->taskMgr.count) TrnUpdate(terrain, 5000);
}

void TrnSyncChunk(TrnTerrain* terrain, TrnChunk* chunk, unsigned budget) {
    TrnUpdateState& u = terrain->update;
    const uint32_t flags = u.flags;
    // While disabled, TrnUpdate returns at once and the loop below would never end. The saved
    // flags bring the switch back afterwards.
    u.flags &= ~TRN_UPDATE_DISABLED;
    if (u.boost == JUMP_BOOST) {
        TrnUpdate(terrain, JUMP_BOOST);
    } else {
        // Why: a chunk whose work is no longer queued would never be triangulated; stop with the queues.
        while (chunk->FlagTest(CHUNK_FLAG_UNREFINED) && terrain->taskMgr.count) TrnUpdate(terrain, budget);
    }
    u.flags = flags;
}

void TrnRequestRect(TrnTerrain* terrain, const TrnRect& rect, unsigned flags) {
    const uint32_t key = terrain->update.generation;
    bool any = false;
    ASSERT(rect.x1 <= terrain->gridDims.x && rect.y1 <= terrain->gridDims.y);
    for (unsigned y = rect.y0; y < rect.y1; ++y) {
        for (unsigned x = rect.x0; x < rect.x1; ++x) {
            TrnChunk* chunk = TrnChunkGetOrCreate(terrain, {x, y});
            // A chunk already waiting to be built is left as it is, so neither the fresh mark nor
            // the light task is added to it.
            if (chunk->FlagTest(CHUNK_FLAG_BUILD_QUEUED)) continue;
            QueueChunkWork(terrain, chunk, {x, y});
            if (flags & 1) chunk->flags |= CHUNK_FLAG_FRESH;
            if (flags & 2) {
                chunk->flags |= CHUNK_FLAG_LIGHT_QUEUED;
                TrnTaskAdd(&terrain->taskMgr, TASK_LIGHT, key, {x, y});
            }
            any = true;
        }
    }
    if (any) TrnTaskAddDecimate(&terrain->taskMgr, TASK_DECIMATE, key);
}

// Unlike TrnRequestRect this creates no chunks and touches only built ones. With flag 1 detailed
// chunks are rebuilt; the rest, and every chunk without that flag, only get a new texture.
void TrnRequestRefresh(TrnTerrain* terrain, const TrnRect& rect, unsigned flags) {
    const uint32_t key = terrain->update.generation;
    bool built = false;
    TrnChunkIter iter;
    TrnChunkIterBegin(terrain, rect, &iter);
    while (TrnChunk** slot = TrnChunkIterNext(&iter)) {
        TrnChunk* chunk = *slot;
        if (!chunk || !chunk->FlagTest(CHUNK_FLAG_BUILT)) continue;
        if (flags & 2) TrnTaskAdd(&terrain->taskMgr, TASK_LIGHT, key, chunk->coord);
        if ((flags & 1) && chunk->FlagTest(CHUNK_FLAG_DETAILED) &&
            !chunk->FlagTest(CHUNK_FLAG_BUILD_QUEUED)) {
            QueueChunkWork(terrain, chunk, chunk->coord);
            built = true;
        } else if (!chunk->FlagTest(CHUNK_FLAG_TEXTURE_QUEUED)) {
            chunk->flags |= CHUNK_FLAG_TEXTURE_QUEUED;
            TrnTaskAdd(&terrain->taskMgr, TASK_TEXTURE, key, chunk->coord);
        }
    }
    if (built) TrnTaskAddDecimate(&terrain->taskMgr, TASK_DECIMATE, key);
}

void TrnRequestRebuild(TrnTerrain* terrain, const TrnRect& rect, unsigned flags) {
    TrnUpdateState& u = terrain->update;
    ++u.generation;
    TrnRequestRect(terrain, rect, flags);
    const TrnRect& a = u.activeRect;
    if (rect.x1 < a.x1) {
        // Up to two columns to the right of the rectangle are refreshed too, clipped to the active
        // one. Rebuilding columns 2..5 of an active 0..9 also refreshes 5..7.
        const TrnRect next = {a.x0 > rect.x1 ? a.x0 : rect.x1, a.y0 > rect.y0 ? a.y0 : rect.y0,
                              rect.x1 + 2 < a.x1 ? rect.x1 + 2 : a.x1, rect.y1 < a.y1 ? rect.y1 : a.y1};
        if (!Empty(next)) TrnRequestRefresh(terrain, next, 1);
    }
}

void TrnRequestRelight(TrnTerrain* terrain, const TrnRect& rect, unsigned flags) {
    ++terrain->update.generation;
    TrnRequestRefresh(terrain, rect, flags);
}

void TrnGetModels(TrnTerrain* terrain, const uint32_t rows[25], TArray<HGrModel>* models) {
    CheckTerrain(terrain);
    ASSERT(models);
    const TrnRect& a = terrain->update.activeRect;
    if (!(a.x1 >= a.x0 && a.y1 >= a.y0)) ASSERT_TEXT("MathRectIsValid(rect)");
    if (Empty(a)) return;
    // Counts two models per chunk, the model and the outline model added below.
    models->SetCount(models->Count() + 2 * (a.x1 - a.x0) * (a.y1 - a.y0), models->Count());
    const int64_t cx = terrain->update.cameraChunk[0], cy = terrain->update.cameraChunk[1];
    for (unsigned y = a.y0; y < a.y1; ++y) {
        // The camera's row maps to mask 12: with cy 20, row 8 uses mask 0 and row 32 mask 24.
        // Columns choose their bit in the same way.
        const int64_t row = (int64_t)y - cy + 12;
        if (row < 0 || row >= 25) continue;
        for (unsigned x = a.x0; x < a.x1; ++x) {
            const int64_t bit = (int64_t)x - cx + 12;
            if (bit < 0 || bit >= 25 || !(rows[row] >> bit & 1)) continue;
            TrnChunk* chunk = TrnChunkGet(terrain, {x, y});
            if (!chunk || !chunk->FlagTest(CHUNK_FLAG_BUILT)) continue;
            if (chunk->model) models->Add(chunk->model);
            if (chunk->outlineModel) models->Add(chunk->outlineModel);
        }
    }
}

void TrnEnableUpdates(TrnTerrain* terrain, unsigned enable) {
    CheckTerrain(terrain);
    if (enable)
        terrain->update.flags &= ~TRN_UPDATE_DISABLED;
    else
        terrain->update.flags |= TRN_UPDATE_DISABLED;
}

void TrnSetBudget(TrnTerrain* terrain, unsigned level) {
    CheckTerrain(terrain);
    if (!(level < MAP_TERRAIN_BUDGETS)) ASSERT_TEXT("budget < MAP_TERRAIN_BUDGETS");
    terrain->update.budgetLevel = BUDGET_LEVELS[level];
}

// Only stores the value; a terrain takes up the texture quality in TrnPrefsApply. Other preference
// numbers are ignored here, whereas TrnPrefsGet asserts on them.
void TrnPrefsSet(unsigned pref, unsigned value) {
    if (pref == 1) {
        if (!(value < MAP_PREF_REFLECTIONS_TERM))
            ASSERT_TEXT("s_prefs.reflections < MAP_PREF_REFLECTIONS_TERM");
        s_prefs.reflections = value;
    } else if (pref == 2) {
        if (!(value < MAP_PREF_TEX_QUALITY_TERM))
            ASSERT_TEXT("s_prefs.texQuality < MAP_PREF_TEX_QUALITY_TERM");
        s_prefs.texQuality = value;
    }
}

unsigned TrnPrefsGet(unsigned pref) {
    if (pref == 1) return s_prefs.reflections;
    if (pref == 2) return s_prefs.texQuality;
    ASSERT_TEXT("No valid case for switch variable '\"Invalid pref\"'");
}

void TrnPrefsApply(TrnTerrain* terrain) {
    CheckTerrain(terrain);
    if (s_prefs.texQuality == terrain->tex.quality) return;
    // Set before the rebuild is requested and flushed, because TrnChunkClassify chooses its
    // threshold by this field.
    terrain->tex.quality = s_prefs.texQuality;
    if (terrain->texState) TrnTexSetQuality(terrain->texState, s_prefs.texQuality);
    TrnRequestRebuild(terrain, terrain->update.activeRect, 0);
    terrain->update.flags |= TRN_UPDATE_VISIBILITY;
    TrnFlush(terrain);
}

void TrnSetViewRangeScale(unsigned scale) {
    // Takes effect when UpdateActiveRect next runs, that is when the camera enters another chunk.
    // A scale of 0 would shrink the radius to nothing, so it counts as 1.
    s_prefs.viewRangeScale = scale ? scale : 1;
}

void TrnSetViewRadius(TrnTerrain* terrain, unsigned radius) {
    // Rounds to the nearest whole chunk: 4.4 chunk widths give 4, and 4.5 give 5.
    const unsigned chunks = (radius + CHUNK_SIZE * XY_DIST / 2) / (CHUNK_SIZE * XY_DIST);
    terrain->update.viewRadius = chunks > 3 ? chunks : 3;
}

void TrnApplyTexRefresh(TrnTerrain* terrain) {
    CheckTerrain(terrain);
    if (!terrain->texState) return;
    const uint32_t refresh = TrnTexTakeRefresh(terrain->texState);
    const TrnRect& a = terrain->update.activeRect;
    if (!refresh || Empty(a)) return;
    // A texture task remakes the chunk's light map too; flag 2 adds the vertex light first.
    TrnRequestRelight(terrain, a, refresh & TRN_REFRESH_LIGHT ? 2 : 0);
}

void TrnSetLight(TrnTerrain* terrain, const uint8_t sunBgr[3], float sunIntensity, const uint8_t ambientBgr[3],
                 float ambientIntensity, float sunAngle, const MathVec3& sunDirection) {
    CheckTerrain(terrain);
    // The colours are set even without a texture state; only the levels and the angle below need
    // one.
    TrnSetLightColors(terrain, nullptr, sunBgr, sunIntensity, ambientBgr, ambientIntensity, sunDirection);
    const float ambient = ambientIntensity, diffuse = sunIntensity;
    TrnTexState* state = terrain->texState;
    if (!state) return;
    // Why: every setter requests a relight of the whole active rectangle; the environment hands its light
    // on every frame.
    if (state->ambientLevel != ambient) TrnTexSetAmbientLevel(state, ambient);
    if (state->diffuseLevel != diffuse) TrnTexSetDiffuseLevel(state, diffuse);
    if (state->lightAngle != sunAngle) TrnTexSetLightAngle(state, sunAngle);
}
