// TrnUpdateTest.cpp: the budget and its boost, disabled updates, detail classification, the active rectangle
// following the camera, and the preferences.
#include "Engine/Map/Terrain/TrnUpdate.h"
#include "Engine/Map/Terrain/Tests/TrnMeshDriver.h"
#include "Engine/Map/Terrain/TrnData.h"
#include "Engine/Map/Terrain/TrnTask.h"
#include "Engine/Map/Terrain/TrnTexture.h"
#include "Engine/Gr/DdiRecord.h"

#include <gtest/gtest.h>

#include <random>

namespace {

constexpr float CHUNK = 3072.0f;

// A map of chunksX x chunksY chunks whose top-left corner is the origin.
struct UpdateFixture : ::testing::Test {
    void Make(unsigned chunksX, unsigned chunksY) {
        t = TrnCreate({0.0f, -CHUNK * chunksY, CHUNK * chunksX, 0.0f}, 0);
        ASSERT_TRUE(t);
    }
    void TearDown() override {
        if (t) TrnFree(t);
        TrnPrefsSet(2, 2);
        TrnSetViewRangeScale(1);
    }
    // The camera in the middle of chunk (cx, cy), moved by dx.
    void Camera(float cx, float cy, unsigned run, float dx = 0) {
        TrnSetCamera(t, {CHUNK * (cx + 0.5f) + dx, -CHUNK * (cy + 0.5f), 0}, {0, 1, 0}, run);
    }
    void Settle() {
        for (unsigned i = 0; i < 100 && t->taskMgr.count; ++i) TrnUpdate(t, 5000000);
        ASSERT_EQ(t->taskMgr.count, 0u);
    }
    // Exactly the active rectangle's chunks exist.
    void ExpectActiveChunksOnly() {
        const TrnRect& a = t->update.activeRect;
        for (unsigned y = 0; y < t->gridDims.y; ++y)
            for (unsigned x = 0; x < t->gridDims.x; ++x) {
                const bool inside = x >= a.x0 && x < a.x1 && y >= a.y0 && y < a.y1;
                ASSERT_EQ(TrnChunkGet(t, {x, y}) != nullptr, inside) << x << "," << y;
            }
    }

    TrnTerrain* t = nullptr;
};

} // namespace

TEST_F(UpdateFixture, JumpBoostsOneUpdateThenTheLevelHolds) {
    Make(2, 2);
    TrnSetBudget(t, 0);
    Camera(0, 0, 1);
    Settle();
    // Light work of chunks that are gone costs 1,000 units a task: the tasks done count the units.
    for (unsigned i = 0; i < 10000; ++i) TrnTaskAdd(&t->taskMgr, TASK_LIGHT, 0, {1, 1});
    TrnChunkDestroy(t, {1, 1});
    Camera(0, 0, 1, 1537); // 1,537 units in one frame
    EXPECT_EQ(t->taskMgr.queues[TASK_LIGHT].count, 5000u);
    TrnUpdate(t, 0); // the configured level again
    EXPECT_EQ(t->taskMgr.queues[TASK_LIGHT].count, 2000u);
    TrnUpdate(t, 1); // an explicit budget wins
    EXPECT_EQ(t->taskMgr.queues[TASK_LIGHT].count, 1999u);
    TrnTaskMgrDestroy(&t->taskMgr);
    TrnTaskMgrCreate(&t->taskMgr);
}

TEST_F(UpdateFixture, JumpWithoutAnUpdateKeepsItsBoostForTheNext) {
    Make(2, 2);
    TrnSetBudget(t, 0);
    Camera(0, 0, 1);
    Settle();
    for (unsigned i = 0; i < 10000; ++i) TrnTaskAdd(&t->taskMgr, TASK_LIGHT, 0, {1, 1});
    TrnChunkDestroy(t, {1, 1});
    Camera(0, 0, 0, 1537);
    EXPECT_EQ(t->taskMgr.queues[TASK_LIGHT].count, 10000u);
    Camera(0, 0, 1, 1500); // a small move: its own boost is 3
    EXPECT_EQ(t->taskMgr.queues[TASK_LIGHT].count, 5000u);
    TrnTaskMgrDestroy(&t->taskMgr);
    TrnTaskMgrCreate(&t->taskMgr);
}

TEST_F(UpdateFixture, SmallMovesKeepTheLevelBudget) {
    Make(2, 2);
    TrnSetBudget(t, 1);
    Camera(0, 0, 1);
    Settle();
    for (unsigned i = 0; i < 10000; ++i) TrnTaskAdd(&t->taskMgr, TASK_LIGHT, 0, {1, 1});
    TrnChunkDestroy(t, {1, 1});
    Camera(0, 0, 1, 1536);
    EXPECT_EQ(t->taskMgr.queues[TASK_LIGHT].count, 5000u);
    TrnTaskMgrDestroy(&t->taskMgr);
    TrnTaskMgrCreate(&t->taskMgr);
}

TEST_F(UpdateFixture, SyncRunsWhileUpdatesAreDisabled) {
    Make(3, 3);
    TrnEnableUpdates(t, 0);
    Camera(1, 1, 1);
    const unsigned queued = t->taskMgr.count;
    ASSERT_GT(queued, 0u);
    TrnUpdate(t, 0);
    EXPECT_EQ(t->taskMgr.count, queued);
    TrnChunk* chunk = TrnChunkGet(t, {1, 1});
    ASSERT_TRUE(chunk);
    TrnSyncChunk(t, chunk, 3);
    EXPECT_FALSE(chunk->FlagTest(CHUNK_FLAG_UNREFINED));
    EXPECT_TRUE(chunk->FlagTest(CHUNK_FLAG_BUILT));
    EXPECT_TRUE(t->update.flags & TRN_UPDATE_DISABLED);
    // With nothing left queued for it, a chunk that stays unrefined does not hold the sync forever.
    TrnEnableUpdates(t, 1);
    Settle();
    chunk->flags |= CHUNK_FLAG_UNREFINED;
    TrnSyncChunk(t, chunk, 3);
    EXPECT_TRUE(chunk->FlagTest(CHUNK_FLAG_UNREFINED));
}

TEST_F(UpdateFixture, DetailByDistanceAndQuality) {
    Make(4, 1);
    struct Case {
        unsigned quality;
        float distance; // from the chunk's right edge
        int32_t level;
        uint32_t flags; // of REFINE, DETAILED and NEAR
        unsigned change;
    };
    // Each row classifies the same chunk again, so the changes follow from the row before.
    const Case cases[] = {
        {2, 3071, 0, CHUNK_FLAG_REFINE | CHUNK_FLAG_DETAILED | CHUNK_FLAG_NEAR, 1},
        {2, 0, 0, CHUNK_FLAG_DETAILED | CHUNK_FLAG_NEAR, 0},
        {2, 3072, 1, 0, 1},
        {2, 3072 * 2, 2, 0, 2},
        {2, 3072 * 2 + 100, 2, 0, 0},
        {2, 3072 * 9, 3, 0, 2},
        {1, 3071, 1, 0, 2},
        {1, 1535, 0, CHUNK_FLAG_NEAR, 2},
        {1, 1000, 0, CHUNK_FLAG_NEAR, 0},
        {0, 1536, 1, 0, 2},
        {4, 3071, 0, CHUNK_FLAG_REFINE | CHUNK_FLAG_DETAILED | CHUNK_FLAG_NEAR, 1},
    };
    TrnChunk* chunk = TrnChunkGetOrCreate(t, {0, 0});
    TrnChunkSetCoord(t, chunk, {0, 0});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.distance);
        t->tex.quality = c.quality;
        const unsigned change = TrnChunkClassify(t, chunk, {CHUNK + c.distance, -10, 0});
        EXPECT_EQ(chunk->detailLevel, c.level);
        EXPECT_EQ(chunk->flags & (CHUNK_FLAG_REFINE | CHUNK_FLAG_DETAILED | CHUNK_FLAG_NEAR), c.flags);
        EXPECT_EQ(change, c.change);
        EXPECT_EQ(chunk->cameraDist, c.distance);
    }
}

TEST_F(UpdateFixture, OneChunkMoveSwapsOneColumn) {
    Make(20, 3);
    Camera(9, 1, 1);
    Settle();
    EXPECT_EQ(t->update.activeRect.x0, 1u);
    EXPECT_EQ(t->update.activeRect.x1, 18u);
    TrnChunk* kept = TrnChunkGet(t, {9, 1});
    const uint32_t keptFlags = kept->flags;
    Camera(10, 1, 0);
    EXPECT_EQ(t->update.activeRect.x0, 2u);
    EXPECT_EQ(t->update.activeRect.x1, 19u);
    ExpectActiveChunksOnly();
    EXPECT_EQ(TrnChunkGet(t, {9, 1}), kept);
    EXPECT_EQ(kept->flags, keptFlags);
    for (unsigned y = 0; y < 3; ++y) EXPECT_TRUE(TrnChunkGet(t, {18, y})->FlagTest(CHUNK_FLAG_BUILD_QUEUED));
    // The new column reuses the records of the old one.
    EXPECT_EQ(t->chunkMgr.reusable, nullptr);
}

TEST_F(UpdateFixture, PrefsApplyRebuildsOnlyOnAChange) {
    Make(3, 3);
    Camera(1, 1, 1);
    Settle();
    const uint32_t generation = t->update.generation;
    TrnPrefsSet(2, t->tex.quality);
    TrnPrefsApply(t);
    EXPECT_EQ(t->taskMgr.count, 0u);
    EXPECT_EQ(t->update.generation, generation);
    TrnPrefsSet(2, 1);
    TrnPrefsApply(t);
    EXPECT_EQ(t->tex.quality, 1u);
    EXPECT_EQ(t->texState->quality, 1u); // the texture state makes the chunks' textures at that quality
    Settle();
    // At quality 1 no chunk is detailed any more.
    for (unsigned y = 0; y < 3; ++y)
        for (unsigned x = 0; x < 3; ++x) EXPECT_FALSE(TrnChunkGet(t, {x, y})->FlagTest(CHUNK_FLAG_DETAILED));
    EXPECT_EQ(TrnPrefsGet(2), 1u);
}

TEST_F(UpdateFixture, LightAndRefreshRequestsQueueWorkOverTheActiveChunks) {
    DdiRecordInstall();
    HGrDevice device = GrDeviceCreate(GR_INTERFACE_RECORD, 0, nullptr); // takes the light colours
    Make(3, 3);
    Camera(1, 1, 1);
    Settle();
    TrnApplyTexRefresh(t); // what the creation's settings asked for
    Settle();
    // The environment's light as the state holds it: no relight.
    const TrnTexState* state = t->texState;
    const uint8_t sun[3] = {200, 180, 160}, ambient[3] = {40, 50, 60};
    const MathVec3 down = {0.6f, 0, 0.8f};
    TrnSetLight(t, sun, state->diffuseLevel, ambient, state->ambientLevel, state->lightAngle, down);
    TrnApplyTexRefresh(t);
    EXPECT_EQ(t->taskMgr.count, 0u);
    // A new sun angle relights every built chunk once: a light and a texture task each.
    TrnSetLight(t, sun, state->diffuseLevel, ambient, state->ambientLevel, 0.5f, down);
    EXPECT_FLOAT_EQ(state->lightAngle, 0.5f);
    TrnApplyTexRefresh(t);
    EXPECT_EQ(t->taskMgr.queues[TASK_LIGHT].count, 9u);
    EXPECT_EQ(t->taskMgr.queues[TASK_TEXTURE].count, 9u);
    TrnApplyTexRefresh(t); // taken: nothing more
    EXPECT_EQ(t->taskMgr.queues[TASK_LIGHT].count, 9u);
    Settle();
    // A display mode retextures without relighting.
    TrnSetDisplayMode(t, 3);
    TrnApplyTexRefresh(t);
    EXPECT_EQ(t->taskMgr.queues[TASK_LIGHT].count, 0u);
    EXPECT_EQ(t->taskMgr.queues[TASK_TEXTURE].count, 9u);
    Settle();
    HandleClose(device);
    DdiRecordUninstall();
}

TEST_F(UpdateFixture, ScriptedFlightKeepsExactlyTheActiveChunks) {
    Make(30, 30);
    struct Step {
        float cx, cy;
        unsigned radiusUnits, scale, budget;
    };
    const Step steps[] = {
        {0, 0, 25000, 1, 3},   {1, 0, 25000, 1, 3},      {15, 15, 25000, 1, 5}, {15, 16, 9000, 1, 5},
        {16, 16, 9000, 2, 1},  {16, 17, 40000, 2, 5000}, {17, 17, 40000, 1, 1}, {29, 29, 25000, 1, 3},
        {-5, 10, 25000, 1, 5}, {40, 40, 25000, 1, 5},    {28, 2, 3000, 1, 1},   {27, 2, 3000, 2, 2},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.cx);
        TrnSetViewRadius(t, s.radiusUnits);
        TrnSetViewRangeScale(s.scale);
        Camera(s.cx, s.cy, 0);
        TrnUpdate(t, s.budget);
        ExpectActiveChunksOnly();
    }
    TrnSetViewRangeScale(1);
}

TEST(TrnUpdate, ViewRadiusAndPrefs) {
    TrnTerrain* t = TrnCreate({0, -CHUNK, CHUNK, 0}, 0);
    const struct {
        unsigned units, chunks;
    } radii[] = {{0, 3}, {10000, 3}, {15360, 5}, {25000, 8}, {16896, 6}};
    for (const auto& r : radii) {
        TrnSetViewRadius(t, r.units);
        EXPECT_EQ(t->update.viewRadius, r.chunks) << r.units;
    }
    TrnPrefsSet(1, 3);
    EXPECT_EQ(TrnPrefsGet(1), 3u);
    TrnPrefsSet(7, 9); // not a terrain preference
    TrnPrefsSet(1, 1);
    TrnSetBudget(t, 2);
    EXPECT_EQ(t->update.budgetLevel, 5000000u);
    TrnFree(t);
}

// The queues run the level-of-detail steps in the order the mesh driver does: along a flight over rough
// ground, the triangulations they leave give meshes without cracks across boxes and chunks.
TEST(TrnUpdate, QueuedLevelOfDetailStaysCrackFree) {
    std::mt19937 random(7);
    std::uniform_real_distribution<float> height(-400.0f, 0.0f);
    TrnTestTerrain map(4, 4, [&](unsigned, unsigned) { return height(random); });
    TrnTerrain* t = map.terrain;
    // The update makes its own chunks from the heights.
    TrnDestroyRect(t, {0, 0, 4, 4});
    const MathVec3 cameras[] = {
        {1500, -1500, -600}, {6000, -7000, -300}, {11000, -11500, -900}, {6144, -6144, -5000}};
    for (const MathVec3& camera : cameras) {
        SCOPED_TRACE(camera.x);
        TrnSetCamera(t, camera, {0, 1, 0}, 0);
        for (unsigned i = 0; i < 100 && (i == 0 || t->taskMgr.count); ++i) TrnUpdate(t, 5000000);
        ASSERT_EQ(t->taskMgr.count, 0u);
        // Installing without materials drops the indices: build them again from the triangulations.
        unsigned triangulated = 0;
        for (unsigned y = 0; y < 4; ++y)
            for (unsigned x = 0; x < 4; ++x) {
                TrnChunk* c = map.Chunk(x, y);
                ASSERT_TRUE(c && c->FlagTest(CHUNK_FLAG_BUILT));
                triangulated += !c->FlagTest(CHUNK_FLAG_UNREFINED);
                // A detailed chunk draws every cell's quad: nothing of it can crack.
                if (c->FlagTest(CHUNK_FLAG_DETAILED))
                    c->m_indexBuffer = {};
                else
                    TrnTestBuildIndices(c);
            }
        EXPECT_GT(triangulated, 0u);
        EXPECT_EQ(TrnTestFindCrack(map), "");
    }
}
