// AvMannequinTest.cpp: mannequins (their figures from the composites, placement, the still pose within
// 5,000 units, slots refused) and the compass's flag markers (shown, replaced, hidden, none while selection
// is disabled).
#include "Vq/AgentView/AvMannequin.h"
#include "Vq/AgentView/AvFlag.h"

#include "Engine/Gr/Tests/GrLogCapture.h"
#include "Engine/Model/MdlInstance.h"
#include "Engine/Model/Tests/MdlPackWriter.h"
#include "Vq/AgentView/Tests/AvTestScene.h"

namespace {

constexpr uint32_t MANNEQUIN_TEST_IDS[AV_MANNEQUIN_ITEMS] = {11, 12, 13, 14, 15};
constexpr uint32_t MANNEQUIN_TEST_DYES[AV_MANNEQUIN_ITEMS] = {21, 22, 23, 24, 25};
constexpr uint32_t MANNEQUIN_TEST_BYTES[AV_MANNEQUIN_ITEMS] = {31, 32, 33, 34, 35};

class AvMannequinTest : public AvTestScene {
protected:
    void SetUp() override {
        AvTestScene::SetUp();
        g_avTestModules.composites = true;
        g_avTestModules.playerModelFile = AV_TEST_MODEL_FILE;
    }
    static void Set(uint32_t slot, uint32_t count) {
        AvMannequinSet(slot, 77, count, MANNEQUIN_TEST_IDS, MANNEQUIN_TEST_DYES, MANNEQUIN_TEST_BYTES);
    }
    void TearDown() override {
        g_avModuleHooks.cpsGetManifestFiles = nullptr;
        g_avMannequinQueueFiles = m_queueFiles;
        AvTestScene::TearDown();
    }
    // The composites' files are ten times their ids; the queued requests as "flags: files".
    void RecordDownloads() {
        g_avModuleHooks.cpsGetManifestFiles = [](unsigned count, const uint32_t* ids,
                                                 TArray<uint32_t>* files) {
            for (unsigned i = 0; i < count; ++i) files->Add(ids[i] * 10);
        };
        g_avMannequinQueueFiles = [](uint32_t count, const uint32_t* files, uint32_t flags) {
            std::string line = std::to_string(flags) + ":";
            for (uint32_t i = 0; i < count; ++i) line += " " + std::to_string(files[i]);
            s_downloads.push_back(line);
        };
    }
    static const MdlInstance* Instance(uint32_t slot) {
        return MdlInstanceFromHandle(AvMannequinGetModel(slot), "mannequin");
    }
    static unsigned Drawn(const MathVec3& eye) {
        TArray<HGrModel> models;
        AvMannequinCollectModels(eye, &models);
        return models.Count();
    }
    static inline std::vector<std::string> s_downloads;
    void (*m_queueFiles)(uint32_t, const uint32_t*, uint32_t) = g_avMannequinQueueFiles;
};

} // namespace

TEST_F(AvMannequinTest, AFigureStandsWhereItWasPlacedUntilItIsSetAgain) {
    RecordDownloads();
    s_downloads.clear();
    AvMannequinPlace(3, {0, 1}, {100, 200, -5});
    Set(3, 2);
    // The files of the items it wears are fetched first of all.
    EXPECT_EQ(s_downloads, std::vector<std::string>{"16: 110 120"});
    ASSERT_TRUE(AvMannequinGetModel(3));
    EXPECT_FALSE(AvMannequinGetModel(2)); // the slots before it stay empty
    EXPECT_EQ(Instance(3)->m_position.x, 100);
    EXPECT_EQ(Instance(3)->m_position.y, 200);
    EXPECT_EQ(ModelGetScale(AvMannequinGetModel(3)), AV_MANNEQUIN_SCALE);
    ASSERT_EQ(g_avTestModules.figures.size(), 1u);
    const AvTestFigure& figure = g_avTestModules.figures.begin()->second;
    EXPECT_EQ(figure.appearance, 77u);
    EXPECT_EQ(figure.createFlags, 2u);
    ASSERT_EQ(figure.items.size(), 2u); // the first count of the items
    EXPECT_EQ(figure.items[1], (std::array<uint32_t, 3>{12, 22, 32}));
    // A new place waits for the next figure.
    AvMannequinPlace(3, {1, 0}, {900, 900, 0});
    EXPECT_EQ(Instance(3)->m_position.x, 100);
    Set(3, 9); // a count past the arrays takes what they hold
    EXPECT_EQ(Instance(3)->m_position.x, 900);
    EXPECT_EQ(g_avTestModules.figures.rbegin()->second.items.size() +
                  g_avTestModules.figures.begin()->second.items.size(),
              7u);
    AvMannequinClear(3);
    EXPECT_FALSE(AvMannequinGetModel(3));
    AvMannequinClear(40); // never used: nothing
}

TEST_F(AvMannequinTest, OnlyFiguresWithinFiveThousandUnitsAreDrawnStill) {
    AvMannequinPlace(0, {1, 0}, {0, 0, 0});
    Set(0, 1);
    struct Case {
        float distance;
        bool drawn;
    };
    const Case cases[] = {{0, true}, {4999, true}, {5000, false}, {7000, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.distance);
        EXPECT_EQ(Drawn({c.distance, 0, 0}) > 0, c.drawn);
        EXPECT_EQ(Drawn({0, 0, -c.distance}) > 0, c.drawn);
    }
    // The pose holds: drawing again moves no sequence on.
    const int32_t before = Instance(0)->m_seqSlot.time;
    Drawn({0, 0, 0});
    EXPECT_EQ(Instance(0)->m_seqSlot.time, before);
    // The frame's draw carries them with the views' models.
    AvSetCamera({0, 0, -500}, {0, 0, 0});
    EXPECT_GT(Frame(0.1f), 0u);
}

TEST_F(AvMannequinTest, ASlotPastTheTableFromTheServerIsRefused) {
    GrLogCapture log;
    Set(64, 1);
    AvMannequinPlace(1000000, {1, 0}, {0, 0, 0});
    EXPECT_EQ(log.Count(LOG_ERROR, "mannequin slot"), 2u);
    EXPECT_TRUE(g_avTestModules.figures.empty());
    EXPECT_FALSE(AvMannequinGetModel(64));
    Set(63, 1);
    EXPECT_TRUE(AvMannequinGetModel(63));
}

TEST_F(AvMannequinTest, FlagMarkersShowReplaceAndHide) {
    for (uint32_t flag = 0; flag < AV_FLAGS; ++flag) {
        ASSERT_TRUE(PackModelFile(AvFlagModelFile(flag), MdlPackedFixtureModel()));
    }
    AvFlagShow(2, {100, 50, 0, 0});
    Ghost* first = AvFlagGetGhost(2);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->position.x, 100);
    EXPECT_EQ(first->position.y, 50);
    EXPECT_FALSE(AvFlagGetGhost(0));
    AvFlagShow(5, {0, 0, 0, 0});
    AvFlagShow(2, {300, 50, 0, 0}); // replaces the first
    ASSERT_TRUE(AvFlagGetGhost(2));
    EXPECT_EQ(AvFlagGetGhost(2)->position.x, 300);
    EXPECT_FALSE(first->model); // destroyed
    AvFlagHide(2);
    EXPECT_FALSE(AvFlagGetGhost(2));
    EXPECT_TRUE(AvFlagGetGhost(5)); // the others keep theirs
    AvFlagHide(2);                  // none: nothing
    AvFlagHide(7);
    // Selection disabled: the old marker goes and none shows.
    AvSelectionDisable();
    AvFlagShow(5, {10, 10, 0, 0});
    EXPECT_FALSE(AvFlagGetGhost(5));
    AvSelectionEnable();
    GrLogCapture log;
    AvFlagShow(AV_FLAGS, {0, 0, 0, 0});
    EXPECT_EQ(log.Count(LOG_ERROR, "AvFlagShow"), 1u);
}

TEST_F(AvMannequinTest, AMarkerThatEndsByItselfLeavesTheOtherFlagsTheirs) {
    for (uint32_t flag = 0; flag < AV_FLAGS; ++flag)
        ASSERT_TRUE(PackModelFile(AvFlagModelFile(flag), MdlPackedFixtureModel()));
    AvFlagShow(1, {0, 0, 0, 0});
    AvFlagShow(2, {50, 0, 0, 0});
    AvFlagShow(3, {100, 0, 0, 0});
    Ghost* second = AvFlagGetGhost(2);
    Ghost* third = AvFlagGetGhost(3);
    AvGhostDestroyAfter(AvFlagGetGhost(1), 0.1f);
    Frame(0.2f);
    Frame(0.2f);
    EXPECT_FALSE(AvFlagGetGhost(1));
    // Each flag keeps its own marker: none moved down into the emptied place.
    EXPECT_EQ(AvFlagGetGhost(2), second);
    EXPECT_EQ(AvFlagGetGhost(3), third);
    AvFlagHide(2);
    EXPECT_FALSE(AvFlagGetGhost(2));
    EXPECT_EQ(AvFlagGetGhost(3), third);
}
