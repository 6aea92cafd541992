// CpsApiTest.cpp: the module's calls around the composites: start-up and shut-down with the entries the agent
// view and the item module read, the controlled player's reference, the pending list's frame, the data
// queries, the manifests, the item previews' geometry and models.
#include "Vq/Composite/Tests/CpsModelTestSupport.h"

#include "Vq/AgentView/AvModules.h"
#include "Vq/Item/Cli/ItCliModules.h"
#include "Vq/Mission/Cli/MissionCliModules.h"

#include <algorithm>

namespace {

constexpr unsigned CPS_API_TEST_P1 = PACK_CPS_PROFESSIONS[0];

class CpsApiTest : public CpsModelFixture {
protected:
    void SetUp() override {
        CpsModelFixture::SetUp();
        m_name = "CpsApiTest";
    }
    static std::vector<uint32_t> Files(const TArray<uint32_t>& files) {
        return std::vector<uint32_t>(files.Ptr(), files.Ptr() + files.Count());
    }
};

TEST_F(CpsApiTest, StartupFillsTheModulesEntriesAndShutdownKeepsThem) {
    g_avModuleHooks = {};
    g_itemCliModuleHooks = {};
    g_missionCliModuleHooks.cpsGetManifestFiles = nullptr;
    g_missionCliModuleHooks.cpsGetAllManifestFiles = nullptr;
    ASSERT_NO_FATAL_FAILURE(Start(PackCpsFixtureDesc()));
    EXPECT_EQ(g_avModuleHooks.cpsUpdatePending, &CpsUpdatePending);
    EXPECT_EQ(g_itemCliModuleHooks.cpsOnItemDataChanged, &CpsOnItemDataChanged);
    EXPECT_EQ(g_itemCliModuleHooks.cpsGetManifestFiles, &CpsGetManifestFiles);
    EXPECT_EQ(g_missionCliModuleHooks.cpsGetManifestFiles, &CpsGetManifestFiles);
    EXPECT_EQ(g_missionCliModuleHooks.cpsGetAllManifestFiles, &CpsGetAllManifestFiles);
    // The agent view's frame reaches the pending composites through its entry.
    HCompositePlayer player = Player(CpsTestAppearance(CPS_API_TEST_P1));
    AvModCpsUpdatePending();
    EXPECT_FALSE(Object(player)->IsPending());
    // The character creation window's shut-down frees the caches; the game's figures are still finished.
    CpsSetControlled(player);
    CpsShutdown();
    EXPECT_EQ(CpsCacheGetCount(), 0u);
    EXPECT_EQ(Object(player)->RefCount(), 1) << "the controlled reference went";
    EXPECT_EQ(g_avModuleHooks.cpsUpdatePending, &CpsUpdatePending);
    CpsSetItem(player, PACK_CPS_ID_ITEM_MASKED, ITEM_COLOR_DEFAULT, 0);
    AvModCpsUpdatePending();
    EXPECT_FALSE(Object(player)->IsPending());
    EXPECT_EQ(Object(player)->m_componentItem[6].m_id, PACK_CPS_ID_ITEM_MASKED);
}

TEST_F(CpsApiTest, StartupWithoutTheDataFileFailsAndFillsNothing) {
    g_avModuleHooks = {};
    g_itemCliModuleHooks = {};
    g_missionCliModuleHooks.cpsGetManifestFiles = nullptr;
    g_missionCliModuleHooks.cpsGetAllManifestFiles = nullptr;
    ASSERT_NO_FATAL_FAILURE(m_scratch.OpenAsDefault(m_name));
    CCpsLogLines log;
    EXPECT_FALSE(CpsStartup());
    EXPECT_EQ(log.Errors(), 1u) << log.All();
    EXPECT_EQ(g_avModuleHooks.cpsUpdatePending, nullptr);
    EXPECT_EQ(g_itemCliModuleHooks.cpsGetManifestFiles, nullptr);
    // The mission module's manifests then add no composite files.
    TArray<uint32_t> files;
    MissionCliModCpsGetAllManifestFiles(&files);
    EXPECT_EQ(files.Count(), 0u);
}

TEST_F(CpsApiTest, ControlledPlayerHoldsOneReferenceHoweverOftenItIsNamed) {
    ASSERT_NO_FATAL_FAILURE(Start(PackCpsFixtureDesc()));
    const MathVec3 origin = {0, 0, 0};
    HCompositePlayer player =
        CpsCreatePlayer(0, 0, CpsTestAppearance(CPS_API_TEST_P1), &origin, nullptr, nullptr);
    CIComposite* object = Base(player);
    CpsSetControlled(player);
    CpsSetControlled(player);
    EXPECT_EQ(object->RefCount(), 2);
    // Null composites take the controlled one.
    CpsSummary summary;
    EXPECT_EQ(CpsGetSummary(nullptr, &summary), 1u);
    EXPECT_EQ(summary.profession, CPS_API_TEST_P1);
    HandleClose(player);
    EXPECT_FALSE(CpsGetAllList().Empty()) << "the controlled reference keeps it";
    EXPECT_EQ(CpsGetCompositeGeometry(PACK_CPS_ID_COSTUME), PACK_CPS_FILE_COSTUME[0]);
    CpsSetControlled(nullptr);
    EXPECT_TRUE(CpsGetAllList().Empty());
    EXPECT_EQ(CpsGetSummary(nullptr, &summary), 0u);
}

TEST_F(CpsApiTest, PendingListUnlinksTheCompleteAndKeepsGoing) {
    ASSERT_NO_FATAL_FAILURE(Start(PackCpsFixtureDesc(), false));
    // The first figure waits for its textures (only reduced copies, none here at all: the cache makes them
    // from the file names), the second is a creature whose work is done in one frame.
    PackWriteArchiveFile(nullptr, PACK_CPS_TEX_HAIR + 1,
                         PackCpsTexture(GR_FORMAT_DXT5, 32, 32, PackCpsTextureColor(PACK_CPS_TEX_HAIR + 1)));
    HCompositePlayer waiting = Player(CpsTestAppearance(CPS_API_TEST_P1));
    const MathVec3 origin = {0, 0, 0};
    HComposite creature = Keep(CpsCreateCreature(PACK_CPS_FILE_SKELETON[0][0], 0, &origin, nullptr, nullptr));
    MakeItem(40, PACK_CPS_FILE_LINK_WEAPON, 2, 0);
    CpsSetSlotItem(creature, 3, 40, 0);
    ASSERT_TRUE(Object(waiting)->IsPending());
    ASSERT_EQ(CpsGetPendingList().Head()->owner, Base(waiting));
    CpsUpdatePending();
    EXPECT_TRUE(Object(waiting)->IsPending());
    EXPECT_FALSE(Base(creature)->IsPending());
    EXPECT_TRUE(Base(creature)->m_linkModels[1]);
    // Queued again, a composite goes to the tail.
    CpsSetSlotItem(creature, 3, 40, 9);
    Object(waiting)->Queue();
    EXPECT_EQ(CpsGetPendingList().Tail()->owner, Object(waiting));
}

// The data file the file servers serve (the fixture's) lists skeletons for the interface's figures too: every
// sex of both professions builds without a substitute.
TEST_F(CpsApiTest, InterfaceFiguresBuildFromTheServedDataFile) {
    ASSERT_NO_FATAL_FAILURE(Start(PackCpsFixtureDesc()));
    for (const unsigned profession : PACK_CPS_PROFESSIONS) {
        for (const unsigned sex : {0u, 1u}) {
            SCOPED_TRACE(testing::Message() << "profession " << profession << " sex " << sex);
            unsigned count = 0;
            const uint16_t* list = CpsGetBaseComposites(2, PACK_CPS_RACE, profession, &count);
            ASSERT_EQ(count, 1u);
            EXPECT_EQ(list[0], profession == PACK_CPS_PROFESSIONS[0] ? PACK_CPS_ID_SKELETON_P1
                                                                     : PACK_CPS_ID_SKELETON_P2);
            CCpsLogLines log;
            CICompositePlayer* object = Object(Player(CpsTestAppearance(profession, PACK_CPS_RACE, sex), 3));
            EXPECT_EQ(object->m_profession, profession);
            EXPECT_EQ(object->m_sex, sex);
            EXPECT_EQ(log.All().find("Missing"), std::string::npos) << log.All();
            EXPECT_EQ(log.Errors(), 0u) << log.All();
        }
    }
}

TEST_F(CpsApiTest, DataQueriesAnswerOutOfRangeIds) {
    PackCpsDesc desc = PackCpsFixtureDesc();
    desc.records[13].type = PackCpsType(16, 2);
    ASSERT_NO_FATAL_FAILURE(Start(desc));
    struct Case {
        uint32_t id;
        uint32_t item, kind;
    };
    const Case cases[] = {
        {0, 0, 20},
        {PACK_CPS_RECORDS, 0, 20},
        {PACK_CPS_ID_FACE_SEX0, 0, 11},
        {PACK_CPS_ID_ITEM_MASKED, 1, 14},
        {13, 1, 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(CpsIsItem(c.id), c.item);
        EXPECT_EQ(CpsGetKind(c.id), c.kind);
    }
    EXPECT_EQ(CpsItemMatches(13, 2, 16), 1u);
    EXPECT_EQ(CpsItemMatches(13, 1, 16), 0u);
    EXPECT_EQ(CpsItemMatches(13, 2, 15), 0u);
    EXPECT_EQ(CpsItemMatches(0, 0, 0), 0u);
    unsigned count = 0;
    const uint16_t* list = CpsGetBaseComposites(3, PACK_CPS_RACE, CPS_API_TEST_P1, &count);
    ASSERT_EQ(count, 1u);
    EXPECT_EQ(list[0], PACK_CPS_ID_BODY_3);
}

// Asked as the mission module asks, through its entries, which the start-up filled.
TEST_F(CpsApiTest, ManifestsListTheRecordsFiles) {
    PackCpsDesc desc = PackCpsFixtureDesc();
    desc.records[13] = desc.records[PACK_CPS_ID_ITEM_MASKED];
    desc.records[13].type |= COMPOSITE_TYPE_DEV;
    ASSERT_NO_FATAL_FAILURE(Start(desc));
    const PackCpsRecord& masked = desc.records[PACK_CPS_ID_ITEM_MASKED];

    TArray<uint32_t> files;
    MissionCliModCpsGetManifestFiles(0, nullptr, &files);
    EXPECT_EQ(files.Count(), 0u);

    CCpsLogLines log;
    const uint32_t ids[] = {PACK_CPS_ID_ITEM_MASKED, 13, PACK_CPS_ID_BODY_3, PACK_CPS_RECORDS + 1};
    MissionCliModCpsGetManifestFiles(4, ids, &files);
    std::vector<uint32_t> expected;
    for (const uint32_t file : masked.file)
        if (file) expected.push_back(file);
    for (const uint32_t file : desc.records[PACK_CPS_ID_BODY_3].file)
        if (file) expected.push_back(file);
    EXPECT_EQ(Files(files), expected);
    EXPECT_EQ(log.Count(LOG_PERF, "Non-item composite 7 requested for manifest"), 1u) << log.All();
    EXPECT_EQ(log.Count(LOG_ERROR, "CpsGetManifestFiles"), 1u) << log.All();

    // The whole file: texture slots as their reduced copies, DEV records left out.
    TArray<uint32_t> all;
    MissionCliModCpsGetAllManifestFiles(&all);
    std::vector<uint32_t> whole;
    for (uint32_t id = 1; id < desc.records.size(); ++id) {
        if (desc.records[id].type & COMPOSITE_TYPE_DEV) continue;
        for (unsigned slot = 0; slot < 11; ++slot) {
            const uint32_t file = desc.records[id].file[slot];
            const bool texture = slot != 0 && slot != 5 && slot != 10;
            if (file) whole.push_back(file + (texture ? 1 : 0));
        }
    }
    EXPECT_EQ(Files(all), whole);
    EXPECT_NE(std::find(whole.begin(), whole.end(), PACK_CPS_TEX_ITEM_MASK + 1), whole.end());
}

TEST_F(CpsApiTest, ItemPreviewGeometryAndModels) {
    ASSERT_NO_FATAL_FAILURE(Start(PackCpsFixtureDesc()));
    CCpsLogLines log;
    // Geometry: the picture geometry first, else the controlled player's sex (none: sex 0).
    EXPECT_EQ(CpsGetCompositeGeometry(PACK_CPS_ID_ITEM_MASKED), PACK_CPS_FILE_ITEM_MASKED_UI);
    EXPECT_EQ(CpsGetCompositeGeometry(PACK_CPS_ID_COSTUME), PACK_CPS_FILE_COSTUME[0]);
    HCompositePlayer player = Player(CpsTestAppearance(CPS_API_TEST_P1, PACK_CPS_RACE, 1));
    CpsSetControlled(player);
    EXPECT_EQ(CpsGetCompositeGeometry(PACK_CPS_ID_COSTUME), PACK_CPS_FILE_COSTUME[1]);
    EXPECT_EQ(CpsGetCompositeGeometry(PACK_CPS_ID_FACE_SEX0), 0u);
    EXPECT_EQ(log.Count(LOG_ERROR, "Composite id 3 is not an item."), 1u) << log.All();

    // Models: the costume has no picture geometry, so it stands on its profession's skeleton.
    const MathVec3 origin = {0, 0, 0};
    MakeItem(80, PACK_CPS_ID_COSTUME, 0, ITEM_FLAG_COMPOSITE);
    MakeItem(81, PACK_CPS_ID_ITEM_MASKED, 0, ITEM_FLAG_COMPOSITE);
    MakeItem(82, PACK_CPS_ID_FACE_SEX0, 0, ITEM_FLAG_COMPOSITE);
    HModel costume = Keep(CpsCreateItemModel(80, &origin));
    ASSERT_TRUE(costume);
    EXPECT_EQ(ModelIsLoaded(costume), 1u);
    // A preview has the armour texture alone.
    for (const unsigned slot : {0u, 1u, 2u}) {
        HGrTexture texture = ModelGetBlitTexture(costume, slot);
        EXPECT_EQ(texture != nullptr, slot == 1) << slot;
        HandleCloseIfValid(texture);
    }
    wchar name[16] = {};
    ModelGetFileName(costume, 16, name);
    wchar skeleton[FILE_ID_MAX_PATH];
    CpsFilePath(PACK_CPS_FILE_SKELETON[0][1], skeleton);
    EXPECT_EQ(std::u16string(name), std::u16string(skeleton));
    HModel picture = Keep(CpsCreateItemModel(81, &origin));
    ModelGetFileName(picture, 16, name);
    wchar ui[FILE_ID_MAX_PATH];
    CpsFilePath(PACK_CPS_FILE_ITEM_MASKED_UI, ui);
    EXPECT_EQ(std::u16string(name), std::u16string(ui));
    log.Clear();
    HModel none = Keep(CpsCreateItemModel(82, &origin));
    EXPECT_TRUE(none);
    EXPECT_EQ(log.Count(LOG_ERROR, "CICompositePlayer::CreateItemModel(): Composite id 3 is not an item."),
              1u);
    CpsSetControlled(nullptr);
}

// The agent view dresses a player's character through its entries: the figure with a part on it, the
// stand-alone geometry of a part for the figure's own sex, the controlled figure, and emblems with and
// without a cape or team colour.
TEST_F(CpsApiTest, PlayersFiguresThroughTheAgentViewsEntries) {
    ASSERT_NO_FATAL_FAILURE(Start(PackCpsFixtureDesc()));
    const MathVec3 origin = {0, 0, 0};
    HModel model = nullptr;
    float scale = 0;
    HHandle figure = AvModCpsCreatePlayer(0, 1, CpsTestAppearance(CPS_API_TEST_P1, PACK_CPS_RACE, 1), &origin,
                                          &model, &scale);
    ASSERT_TRUE(figure && model);
    Keep(figure);
    Keep(model);
    EXPECT_GT(scale, 0);
    AvModCpsSetItem(figure, PACK_CPS_ID_ITEM_MASKED, ITEM_COLOR_DEFAULT, 0);
    AvModCpsUpdatePending();
    EXPECT_EQ(Object(HandleCast<HComposite>(figure))->m_componentItem[6].m_id, PACK_CPS_ID_ITEM_MASKED);
    // The figure's own sex, with no controlled player to ask.
    EXPECT_EQ(AvModCpsGetItemGeometry(figure, PACK_CPS_ID_COSTUME), PACK_CPS_FILE_COSTUME[1]);

    CpsSummary summary;
    AvModCpsSetControlled(figure);
    EXPECT_EQ(CpsGetSummary(nullptr, &summary), 1u);
    AvModCpsSetControlled(nullptr);
    EXPECT_EQ(CpsGetSummary(nullptr, &summary), 0u);

    // Neither cape nor colour only clears the emblem; the others paint it (the fixture's constant tables have
    // no tabard pictures, which each painting logs).
    CCpsLogLines log;
    const uint32_t cape[AV_CAPE_WORDS] = {1, 2, 3, 1, 0, 5, 0};
    AvModCpsSetEmblem(figure, nullptr, 0);
    EXPECT_EQ(log.Errors(), 0u) << log.All();
    AvModCpsSetEmblem(figure, cape, 2);
    AvModCpsSetEmblem(figure, cape, 0);
    AvModCpsSetEmblem(figure, nullptr, 2);
    EXPECT_EQ(log.Count(LOG_ERROR, "CpsTexComposeEmblem: tabard shape 1 has"), 2u) << log.All();
    EXPECT_EQ(log.Count(LOG_ERROR, "CpsTexComposeEmblem: tabard shape 0 has"), 1u) << log.All();
}

} // namespace
