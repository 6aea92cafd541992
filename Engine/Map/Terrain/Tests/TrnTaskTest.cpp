// TrnTaskTest.cpp: the order the work queues run in, what each kind of work costs, and work that resumes
// or disappears.
#include "Engine/Map/Terrain/TrnTask.h"
#include "Engine/Map/Terrain/TrnData.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A map of 4 x 1 chunks.
struct TaskFixture : ::testing::Test {
    void SetUp() override { t = TrnCreate({0.0f, -3072.0f, 4 * 3072.0f, 0.0f}, 0); }
    void TearDown() override { TrnFree(t); }

    TrnChunk* Built(unsigned x) {
        TrnChunk* chunk = TrnChunkGetOrCreate(t, {x, 0});
        TrnChunkSetCoord(t, chunk, {x, 0});
        chunk->flags |= CHUNK_FLAG_BUILT;
        chunk->detailLevel = 3; // as the update classifies a far chunk
        return chunk;
    }
    // Runs the queues with plenty of units and names each task as it starts: "build 7 (0)" is the build task
    // of key 7 for chunk (0, 0).
    std::vector<std::string> RunAll() {
        static const char* const names[] = {"build", "predecimate", "decimate", "light", "texture"};
        std::vector<std::string> order;
        const void* last = nullptr;
        while (t->taskMgr.count) {
            const uint32_t key = TrnTaskGetActiveKey(&t->taskMgr);
            const unsigned type = t->taskMgr.m_activeTask;
            const TrnTask* head = t->taskMgr.queues[type].m_queue.Head();
            if (head != last) {
                std::string name = std::string(names[type]) + " " + std::to_string(key);
                if (type != TASK_DECIMATE)
                    name += " (" + std::to_string(static_cast<const TrnChunkTask*>(head)->x) + ")";
                order.push_back(name);
                last = head;
            }
            int64_t units = 1000000;
            EXPECT_EQ(TrnTaskRun(t, type, &units), 1u);
        }
        return order;
    }

    TrnTerrain* t = nullptr;
};

} // namespace

TEST_F(TaskFixture, SmallestKeyFirstThenTypesOfThatKeyInOrder) {
    TrnChunkGetOrCreate(t, {0, 0});
    TrnChunkGetOrCreate(t, {1, 0});
    TrnTaskAdd(&t->taskMgr, TASK_BUILD, 7, {0, 0});
    TrnTaskAdd(&t->taskMgr, TASK_LIGHT, 7, {0, 0});
    TrnTaskAdd(&t->taskMgr, TASK_BUILD, 8, {1, 0});
    EXPECT_EQ(RunAll(), (std::vector<std::string>{"build 7 (0)", "light 7 (0)", "build 8 (1)"}));
    EXPECT_TRUE(TrnChunkGet(t, {1, 0})->FlagTest(CHUNK_FLAG_BUILT | CHUNK_FLAG_HAS_GEOSET));
    EXPECT_EQ(t->update.installList.Count(), 2u);
}

TEST_F(TaskFixture, LastTaskOfTheKeyHandsOverToTheNextTypeOfThatKey) {
    Built(0);
    Built(1);
    TrnTaskAdd(&t->taskMgr, TASK_LIGHT, 5, {0, 0});
    TrnTaskAdd(&t->taskMgr, TASK_PREDECIMATE, 6, {1, 0});
    TrnTaskAdd(&t->taskMgr, TASK_TEXTURE, 5, {1, 0});
    ASSERT_EQ(TrnTaskGetActiveKey(&t->taskMgr), 5u);
    ASSERT_EQ(t->taskMgr.m_activeTask, (unsigned)TASK_LIGHT);
    // Queued after the light work started, with the same key: it waits until the key's later types are done.
    TrnTaskAdd(&t->taskMgr, TASK_BUILD, 5, {0, 0});
    EXPECT_EQ(RunAll(),
              (std::vector<std::string>{"light 5 (0)", "texture 5 (1)", "build 5 (0)", "predecimate 6 (1)"}));
}

TEST_F(TaskFixture, StepsRunOnlyWhenTheirCostIsLeft) {
    struct Case {
        unsigned type;
        bool detailed;
        int64_t cost;
    };
    const Case cases[] = {
        {TASK_BUILD, false, 120},
        {TASK_BUILD, true, 1000},
        {TASK_PREDECIMATE, false, 45},
        {TASK_LIGHT, false, 1000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        for (const int64_t given : {c.cost - 1, c.cost}) {
            TrnChunk* chunk = Built(0);
            chunk->flags = (chunk->flags & ~CHUNK_FLAG_DETAILED) | (c.detailed ? CHUNK_FLAG_DETAILED : 0);
            TrnTaskAdd(&t->taskMgr, c.type, 1, {0, 0});
            TrnTaskGetActiveKey(&t->taskMgr);
            int64_t units = given;
            const unsigned ran = TrnTaskRun(t, c.type, &units);
            EXPECT_EQ(ran, given == c.cost ? 1u : 0u);
            EXPECT_EQ(units, given == c.cost ? 0 : given);
            // A short step leaves its task as it was, to run in a later update.
            const TrnTaskQueue& q = t->taskMgr.queues[c.type];
            if (given < c.cost) EXPECT_EQ(q.count, 1u);
            TrnTaskMgrDestroy(&t->taskMgr);
            TrnTaskMgrCreate(&t->taskMgr);
        }
    }
}

TEST_F(TaskFixture, BuildPhasesChargeByFreshnessAndDetail) {
    TrnChunk* chunk = TrnChunkGetOrCreate(t, {2, 0});
    TrnTaskAdd(&t->taskMgr, TASK_BUILD, 0, {2, 0});
    TrnTaskGetActiveKey(&t->taskMgr);
    int64_t units = 120 + 969;
    EXPECT_EQ(TrnTaskRun(t, TASK_BUILD, &units), 1u);
    EXPECT_TRUE(chunk->FlagTest(CHUNK_FLAG_BUILT | CHUNK_FLAG_BUILDING));
    EXPECT_FALSE(chunk->FlagTest(CHUNK_FLAG_BUILD_QUEUED));
    EXPECT_EQ(TrnTaskRun(t, TASK_BUILD, &units), 0u); // a fresh chunk's second phase needs 970
    units += 1;
    EXPECT_EQ(TrnTaskRun(t, TASK_BUILD, &units), 1u);
    EXPECT_EQ(units, 0);
    EXPECT_FALSE(chunk->FlagTest(CHUNK_FLAG_FRESH | CHUNK_FLAG_BUILDING));
    EXPECT_TRUE(chunk->pendingGeoset);
    // The corners and the corner position come from the chunk's place in the map.
    EXPECT_EQ(chunk->corner.x, 2 * 3072.0f);
    EXPECT_EQ(chunk->cornerHeights[0], -100.0f);
    EXPECT_EQ(chunk->cornerHeights[3], 0.0f); // the extra last row
    // Rebuilt, it is no longer fresh: 100.
    TrnTaskAdd(&t->taskMgr, TASK_BUILD, 0, {2, 0});
    TrnTaskGetActiveKey(&t->taskMgr);
    units = 120 + 100;
    EXPECT_EQ(TrnTaskRun(t, TASK_BUILD, &units), 1u);
    EXPECT_EQ(TrnTaskRun(t, TASK_BUILD, &units), 1u);
    EXPECT_EQ(units, 0);
}

TEST_F(TaskFixture, NeighboursLinkBothWaysWhenBuilt) {
    TrnChunk* left = Built(0);
    TrnChunk* chunk = TrnChunkGetOrCreate(t, {1, 0});
    left->m_edgeSplits[1].count = 1; // splits waiting towards the new chunk
    TrnTaskAdd(&t->taskMgr, TASK_BUILD, 0, {1, 0});
    RunAll();
    EXPECT_EQ(chunk->m_neighbours[0], left);
    EXPECT_EQ(left->m_neighbours[1], chunk);
    EXPECT_EQ(chunk->m_neighbours[1], nullptr); // (2, 0) is not built
    EXPECT_EQ(chunk->m_splitsReceived, 1u);
    left->m_edgeSplits[1].count = 0;
}

TEST_F(TaskFixture, DecimateCutInTriangulationResumesAtTheNextEntry) {
    TrnChunk* a = Built(0);
    TrnChunk* b = Built(1);
    a->flags |= CHUNK_FLAG_AWAITING_TRIANGULATION;
    b->flags |= CHUNK_FLAG_AWAITING_TRIANGULATION;
    t->update.triangulateList.Add({0, 0});
    t->update.triangulateList.Add({1, 0});
    TrnTaskAddDecimate(&t->taskMgr, TASK_DECIMATE, 0);
    TrnTaskGetActiveKey(&t->taskMgr);
    // One leaf: (1,433 + 204,800) / 1,024 = 201 units per chunk.
    int64_t units = 201 + 200;
    EXPECT_EQ(TrnTaskRun(t, TASK_DECIMATE, &units), 0u);
    EXPECT_EQ(units, 200);
    EXPECT_EQ(t->update.triangulatePos, 1u);
    EXPECT_TRUE(a->FlagTest(CHUNK_FLAG_AWAITING_MODELING));
    EXPECT_FALSE(b->FlagTest(CHUNK_FLAG_AWAITING_MODELING));
    units = 201;
    EXPECT_EQ(TrnTaskRun(t, TASK_DECIMATE, &units), 1u);
    EXPECT_EQ(units, 0);
    ASSERT_EQ(t->update.modelList.Count(), 2u);
    EXPECT_EQ(t->update.modelList[0].x, 0u);
    EXPECT_EQ(t->update.modelList[1].x, 1u);
    // No splits to send: straight on to index building, 101 a chunk, then the lists are emptied.
    units = 202;
    EXPECT_EQ(TrnTaskRun(t, TASK_DECIMATE, &units), 1u);
    EXPECT_EQ(units, 0);
    EXPECT_EQ(t->taskMgr.count, 0u);
    EXPECT_EQ(t->update.triangulateList.Count() + t->update.modelList.Count(), 0u);
    EXPECT_EQ(t->update.triangulatePos + t->update.modelPos, 0u);
    EXPECT_FALSE(a->FlagTest(CHUNK_FLAG_AWAITING_MODELING));
}

TEST_F(TaskFixture, WorkOfAGoneChunkIsDropped) {
    TrnChunkGetOrCreate(t, {3, 0});
    TrnTaskAdd(&t->taskMgr, TASK_TEXTURE, 0, {3, 0});
    TrnTaskAdd(&t->taskMgr, TASK_LIGHT, 0, {3, 0});
    TrnChunkDestroy(t, {3, 0});
    TrnTaskGetActiveKey(&t->taskMgr);
    // A light task costs its 1,000 even then.
    int64_t units = 999;
    EXPECT_EQ(TrnTaskRun(t, TASK_LIGHT, &units), 0u);
    units = 1000;
    EXPECT_EQ(TrnTaskRun(t, TASK_LIGHT, &units), 1u);
    EXPECT_EQ(units, 0);
    // A texture task goes before its first step, for nothing.
    EXPECT_EQ(TrnTaskGetActiveKey(&t->taskMgr), 0u);
    EXPECT_EQ(t->taskMgr.m_activeTask, (unsigned)TASK_TEXTURE);
    EXPECT_EQ(TrnTaskRun(t, TASK_TEXTURE, &units), 1u);
    EXPECT_EQ(t->taskMgr.count, 0u);
    EXPECT_EQ(t->taskMgr.m_activeTask, (unsigned)TASK_NONE);
}

TEST_F(TaskFixture, RemovingAChunksTasksKeepsTheOthersInOrder) {
    for (unsigned x = 0; x < 3; ++x) TrnTaskAdd(&t->taskMgr, TASK_PREDECIMATE, x, {x % 2, 0});
    TrnTaskRemoveForChunk(&t->taskMgr, TASK_PREDECIMATE, {0, 0});
    EXPECT_EQ(t->taskMgr.count, 1u);
    EXPECT_EQ(t->taskMgr.queues[TASK_PREDECIMATE].headKey, 1u);
    EXPECT_EQ(RunAll(), (std::vector<std::string>{"predecimate 1 (1)"}));
}
