// AvApiTest.cpp: the agent-view API on a running agent view: the answers for agents without a view or a
// record, what the character operations change in the record and in what a view shows, the UI messages they
// send, server calls that name no agent, and the agent view's life (the frame, cut-scenes, shut-down).
#include "Engine/Gr/Tests/GrLogCapture.h"
#include "Engine/Map/Map.h"
#include "Vq/AgentView/Tests/AvTestScene.h"

#include <cmath>
#include <functional>
#include <iterator>

using IAgentView::CChar;
using IAgentView::CCharData;

namespace {

using AvApiTest = AvTestScene;

const uint32_t MASK = CHAR_STATUS_UI_MASK;

TEST_F(AvApiTest, AgentsWithoutViewOrRecordReadTheDefaults) {
    AvStatRecord stat;
    AvGetHealth(40, &stat);
    EXPECT_EQ(stat.fraction, 1.0f);
    EXPECT_EQ(stat.maximum, 0u);
    EXPECT_EQ(stat.rate, 0.0f);
    EXPECT_EQ(stat.cap, 0.0f);
    EXPECT_EQ(stat.status, 0u);
    EXPECT_EQ(AvGetLevel(40), 255u);
    EXPECT_EQ(AvGetAllegiance(40), 7u);
    EXPECT_EQ(AvGetCharFlags(40), 0u);
    uint32_t primary = 9, secondary = 9;
    AvGetProfessions(40, &primary, &secondary);
    EXPECT_EQ(primary, 0u);
    EXPECT_EQ(secondary, 0u);
    EXPECT_FALSE(AvCharExists(40));
    EXPECT_FALSE(AvValidate(40));
    EXPECT_EQ(AvGetType(40), 0u);
    EXPECT_EQ(AvGetPlayerId(40), 0u);
    EXPECT_EQ(AvItemGetId(40), 0u);
    EXPECT_EQ(AvHasOverheadMarker(40), 0u);
    EXPECT_EQ(AvTestCharClassFlag(40), 0u);
    EXPECT_FALSE(AvAgentMatches(40, 0xFFFFFFFF));
    EXPECT_EQ(AvCharSetFade(40, 0.5f, 0), 0u);
    EXPECT_EQ(AvCharPlaySequence(40, 1, true), 0u);
    EXPECT_EQ(AvCharFindData(40), nullptr); // reading makes no record

    // A record alone answers; it counts as a character once a level was reported.
    AvCharSetGuild(41, 3);
    EXPECT_FALSE(AvCharExists(41));
    AvCharSetLevel(41, 12);
    EXPECT_TRUE(AvCharExists(41));
    EXPECT_EQ(AvGetLevel(41), 12u);
    EXPECT_EQ(AvGetAllegiance(41), 7u); // allegiance needs a view
}

TEST_F(AvApiTest, DeadCharactersReadNoHealth) {
    // Without a view: the record's own cap.
    AvCharSetStatMax(40, AV_CHAR_STAT_HEALTH, 480);
    AvCharSetStatCap(40, AV_CHAR_STAT_HEALTH, 0.75f, 0);
    AvCharSetStatRate(40, AV_CHAR_STAT_HEALTH, 0.1f);
    AvCharSetStatus(40, CHAR_STATUS_DEAD, false);
    AvStatRecord stat;
    AvGetHealth(40, &stat);
    EXPECT_EQ(stat.fraction, 0.0f);
    EXPECT_EQ(stat.rate, 0.0f);
    EXPECT_EQ(stat.cap, 0.75f);
    EXPECT_EQ(stat.maximum, 480u);
    EXPECT_EQ(stat.status, CHAR_STATUS_DEAD);

    // With a view: cap 1.
    CChar* view = MakeChar(5);
    AvCharSetStatCap(5, AV_CHAR_STAT_HEALTH, 0.75f, 0);
    AvCharSetStatus(5, CHAR_STATUS_DEAD, false);
    view->ApplyUnboundEffects(); // what the view shows waits in its effect queue for its turn
    AvGetHealth(5, &stat);
    EXPECT_EQ(stat.fraction, 0.0f);
    EXPECT_EQ(stat.rate, 0.0f);
    EXPECT_EQ(stat.cap, 1.0f);
    AvGetEnergy(5, &stat);
    EXPECT_EQ(stat.fraction, 0.0f);
    EXPECT_EQ(stat.cap, 1.0f);
}

TEST_F(AvApiTest, AnItemReplacesACharacterView) {
    MakeChar(5);
    GrLogCapture log;
    AvItemCreate(5, 77);
    EXPECT_EQ(log.Count(LOG_ERROR, "Agentview type 219 replaced by item"), 1u);
    EXPECT_EQ(AvGetType(5), AV_VIEW_ITEM);
    EXPECT_EQ(AvManagerFindChar(5), nullptr);
    EXPECT_EQ(AvItemGetId(5), 77u);
    EXPECT_TRUE(AvValidate(5));
    AvItemRemove(5);
    EXPECT_EQ(AvGetType(5), 0u);
}

TEST_F(AvApiTest, CreatingAndRemovingCharactersTellTheInterface) {
    g_avTestModules.allegiance[5] = 3;
    MakeChar(5);
    EXPECT_EQ(AvGetAllegiance(5), 3u);
    ASSERT_EQ(Messages(AV_MSG_CHAR_CREATED).size(), 1u);
    EXPECT_EQ(Messages(AV_MSG_CHAR_CREATED)[0].words[0], 5u);
    AvSetFocusAgent(5);
    ASSERT_EQ(Messages(AV_MSG_FOCUS_AGENT).size(), 1u);
    EXPECT_EQ(Messages(AV_MSG_FOCUS_AGENT)[0].words[0], 5u);
    AvCharRemove(5);
    EXPECT_EQ(AvGetType(5), 0u);
    AvCharRemove(5); // no view: still told
    ASSERT_EQ(Messages(AV_MSG_CHAR_REMOVED).size(), 2u);
    EXPECT_EQ(Messages(AV_MSG_CHAR_REMOVED)[1].words[0], 5u);
}

TEST_F(AvApiTest, UpdateWithoutElapsedTimeChangesNothing) {
    CChar* view = MakeChar(5, 100, 100);
    AvCharSetStatValue(5, AV_CHAR_STAT_HEALTH, 0.5f);
    AvCharSetStatRate(5, AV_CHAR_STAT_HEALTH, 0.1f);
    AvCharSetStatRate(40, AV_CHAR_STAT_ENERGY, -0.1f);
    view->SetFade(0, 1000);
    Walk(5, 900, 100, 500);
    const MathVec3 position = view->m_position;
    const float alpha = view->m_alpha;
    const CCharData shown = view->m_dataVisible, record = *view->m_data, other = *AvCharFindData(40);
    AvUpdate(0);
    EXPECT_EQ(memcmp(&view->m_position, &position, sizeof(position)), 0);
    EXPECT_EQ(view->m_alpha, alpha);
    EXPECT_EQ(memcmp(&view->m_dataVisible, &shown, sizeof(shown)), 0);
    EXPECT_EQ(memcmp(view->m_data, &record, sizeof(record)), 0);
    EXPECT_EQ(memcmp(AvCharFindData(40), &other, sizeof(other)), 0);

    // The same frame with time moves all of them.
    AvUpdate(0.5f);
    EXPECT_NE(view->m_position.x, position.x);
    EXPECT_LT(view->m_alpha, alpha);
    EXPECT_GT(view->m_dataVisible.stats[AV_CHAR_STAT_HEALTH].value, 0.5f);
    EXPECT_GT(view->m_data->stats[AV_CHAR_STAT_HEALTH].value, 0.5f);
    EXPECT_LT(AvCharFindData(40)->stats[AV_CHAR_STAT_ENERGY].value, 1.0f);
}

TEST_F(AvApiTest, PrepareRenderReportsWhatTheViewsAdded) {
    const CChar* view = MakeChar(5);
    MakeChar(6, 200, 0);
    TArray<HGrModel> models;
    models.Add(HandleCast<HGrModel>(HandleDuplicate(view->m_healthBar.bar))); // the caller's own
    unsigned before = 9, added = 9;
    AvPrepareRender(0.016f, &models, &before, &added);
    EXPECT_EQ(before, 1u);
    EXPECT_EQ(added, 2u);
    EXPECT_EQ(models.Count(), 3u);
    EXPECT_EQ(g_avTestModules.cpsUpdates, 1u);
    for (unsigned i = 0; i < models.Count(); ++i) HandleClose(models[i]);
}

// The record changes at once; what the view shows of a level up and a combo state waits for its turn in the
// view's effect queue.
TEST_F(AvApiTest, ShownRecordFollowsTheServers) {
    CChar* view = MakeChar(5);
    AvCharSetLevel(5, 20);
    AvCharLevelUp(5, 21);
    AvCharSetProfessions(5, 3, 4);
    AvCharSetPose(5, 2);
    AvCharSetGuild(5, 9);
    AvCharSetTeamColor(5, 6);
    EXPECT_EQ(view->m_dataVisible.level, 20u);
    EXPECT_EQ(view->m_data->level, 21u);
    view->ApplyUnboundEffects();
    EXPECT_EQ(view->m_dataVisible.level, 21u);
    EXPECT_EQ(view->m_data->level, 21u);
    EXPECT_EQ(AvGetLevel(5), 21u);
    EXPECT_EQ(view->m_dataVisible.pose, 2u);
    EXPECT_EQ(view->m_data->pose, 2u);
    EXPECT_EQ(view->m_data->guild, 9u);
    EXPECT_EQ(AvGetTeamColor(5), 6u);
    uint32_t primary = 0, secondary = 0;
    AvGetProfessions(5, &primary, &secondary);
    EXPECT_EQ(primary, 3u);
    EXPECT_EQ(secondary, 4u);

    const std::vector<AvTestUiMsg> levels = Messages(AV_MSG_CHAR_LEVEL);
    ASSERT_EQ(levels.size(), 2u);
    EXPECT_EQ(levels[1].words, (std::vector<uint32_t>{5, 21}));
    ASSERT_EQ(Messages(AV_MSG_CHAR_PROFESSIONS).size(), 1u);
    EXPECT_EQ(Messages(AV_MSG_CHAR_PROFESSIONS)[0].words, (std::vector<uint32_t>{5, 3, 4}));

    // Without a view only the record changes, and the interface hears the same.
    AvCharSetProfessions(40, 1, 2);
    AvGetProfessions(40, &primary, &secondary);
    EXPECT_EQ(primary, 1u);
    EXPECT_EQ(Messages(AV_MSG_CHAR_PROFESSIONS).size(), 2u);

    // Only the newest combo state waits; 0 shows at once.
    AvCharSetComboState(5, 3);
    AvCharSetComboState(5, 2);
    EXPECT_EQ(AvGetComboState(5), 0u);
    view->ApplyUnboundEffects();
    EXPECT_EQ(AvGetComboState(5), 2u);
    ASSERT_EQ(Messages(AV_MSG_CHAR_COMBO).size(), 1u);
    EXPECT_EQ(Messages(AV_MSG_CHAR_COMBO)[0].words, (std::vector<uint32_t>{5, 2}));
    AvCharSetComboState(5, 0);
    EXPECT_EQ(AvGetComboState(5), 0u);
    EXPECT_EQ(Messages(AV_MSG_CHAR_COMBO).size(), 2u);
}

TEST_F(AvApiTest, PrimaryProfessionFallsBackToTheClasssFor0x2030Classes) {
    g_avTestModules.classData[AV_TEST_CLASS][CHAR_DATA_PRIMARY] = 6;
    MakeChar(5);
    g_avTestModules.classData[AV_TEST_CLASS][CHAR_DATA_FLAGS] = 0x2000;
    uint32_t primary = 0, secondary = 0;
    AvGetProfessions(5, &primary, &secondary);
    EXPECT_EQ(primary, 6u);
    g_avTestModules.classData[AV_TEST_CLASS][CHAR_DATA_FLAGS] = 0x4000;
    AvGetProfessions(5, &primary, &secondary);
    EXPECT_EQ(primary, 0u);
    AvCharSetProfessions(5, 2, 0);
    g_avTestModules.classData[AV_TEST_CLASS][CHAR_DATA_FLAGS] = 0x10;
    AvGetProfessions(5, &primary, &secondary);
    EXPECT_EQ(primary, 2u);
    EXPECT_EQ(AvTestCharClassFlag(5), 0x10u);
}

// A stat operation on an agent with and without a view: the health the record and the view end with.
struct HealthCase {
    const char* name;
    std::function<void(uint32_t agent)> op;
    float record, shown; // the record of an agent without a view ends with record too
    float recordAlone;
};
const HealthCase s_healthCases[] = {
    {"damage", [](uint32_t a) { AvCharDamage(a, 9, -0.25f, 0, 0); }, 0.5f, 0.5f, 0.5f},
    {"damage without change", [](uint32_t a) { AvCharDamage(a, 9, -0.25f, 0, 2); }, 0.75f, 0.75f, 0.75f},
    {"stat change", [](uint32_t a) { AvCharChangeStat(a, 9, AV_CHAR_STAT_HEALTH, 0.5f, 0, 0); }, 1, 1, 1},
    // Kept from the shown value by the change, the record's reaches it when the effect queue empties.
    {"stat change kept", [](uint32_t a) { AvCharChangeStat(a, 9, AV_CHAR_STAT_HEALTH, -0.5f, 0, 1); }, 0.25f,
     0.25f, 0.75f},
    {"value", [](uint32_t a) { AvCharSetStatValue(a, AV_CHAR_STAT_HEALTH, 0.1f); }, 0.1f, 0.1f, 0.1f},
    // 75 of 100 points and 50 more: 125 of 150.
    {"maximum", [](uint32_t a) { AvCharSetStatMax(a, AV_CHAR_STAT_HEALTH, 150); }, 125.0f / 150, 125.0f / 150,
     0.75f},
};

TEST_F(AvApiTest, StatOperationsWithAndWithoutAView) {
    CChar* view = MakeChar(5);
    for (const HealthCase& c : s_healthCases) {
        SCOPED_TRACE(c.name);
        for (uint32_t agent : {5u, 40u}) {
            AvCharSetStatMax(agent, AV_CHAR_STAT_HEALTH, 100);
            AvCharSetStatValue(agent, AV_CHAR_STAT_HEALTH, 0.75f);
            c.op(agent);
        }
        view->ApplyUnboundEffects();
        EXPECT_NEAR(view->m_data->stats[AV_CHAR_STAT_HEALTH].value, c.record, 1e-6);
        EXPECT_NEAR(view->m_dataVisible.stats[AV_CHAR_STAT_HEALTH].value, c.shown, 1e-6);
        EXPECT_NEAR(AvCharFindData(40)->stats[AV_CHAR_STAT_HEALTH].value, c.recordAlone, 1e-6);
        AvCharSetStatMax(5, AV_CHAR_STAT_HEALTH, 0);
        AvCharFindData(40)->stats[AV_CHAR_STAT_HEALTH] = {0, 0, 1, 1, 0};
    }
}

TEST_F(AvApiTest, OutpostsShowEveryStatFull) {
    g_avTestModules.mapKind = MISSION_MAP_OUTPOST;
    CChar* view = MakeChar(5);
    AvCharSetStatValue(5, AV_CHAR_STAT_ENERGY, 0.2f);
    AvCharSetStatMax(5, AV_CHAR_STAT_ENERGY, 60);
    view->ApplyUnboundEffects();
    EXPECT_EQ(view->m_data->stats[AV_CHAR_STAT_ENERGY].value, 1.0f);
    EXPECT_EQ(view->m_dataVisible.stats[AV_CHAR_STAT_ENERGY].value, 1.0f);
    EXPECT_EQ(view->m_dataVisible.stats[AV_CHAR_STAT_ENERGY].maximum, 60u);
}

TEST_F(AvApiTest, DeadShownCharactersTakeNoDamage) {
    CChar* view = MakeChar(5);
    AvCharSetStatus(5, CHAR_STATUS_DEAD, false);
    AvCharSetStatValue(5, AV_CHAR_STAT_HEALTH, 0.5f); // the server's record only...
    view->m_dataVisible.stats[AV_CHAR_STAT_HEALTH].value = 0;
    AvCharDamage(5, 9, -0.25f, 0, 0);
    view->ApplyUnboundEffects();
    EXPECT_FLOAT_EQ(view->m_data->stats[AV_CHAR_STAT_HEALTH].value, 0.25f);
    EXPECT_EQ(view->m_dataVisible.stats[AV_CHAR_STAT_HEALTH].value, 0.0f);
}

TEST_F(AvApiTest, EnergyChangesApplyToEnergyOnly) {
    CChar* view = MakeChar(5);
    AvCharAddEnergy(5, AV_CHAR_STAT_ENERGY, -0.25f);
    AvCharAddEnergy(40, AV_CHAR_STAT_ENERGY, -0.5f);
    view->ApplyUnboundEffects();
    EXPECT_FLOAT_EQ(view->m_data->stats[AV_CHAR_STAT_ENERGY].value, 0.75f);
    EXPECT_FLOAT_EQ(view->m_dataVisible.stats[AV_CHAR_STAT_ENERGY].value, 0.75f);
    EXPECT_FLOAT_EQ(AvCharFindData(40)->stats[AV_CHAR_STAT_ENERGY].value, 0.5f);
    EXPECT_EQ(view->m_data->stats[AV_CHAR_STAT_HEALTH].value, 1.0f);
}

TEST_F(AvApiTest, StatusShowsInItsTurnAndTellsTheInterfaceOfItsBits) {
    CChar* view = MakeChar(5);
    AvCharSetStatus(5, CHAR_STATUS_DEAD | 0x2, true);
    EXPECT_FALSE(view->m_viewFlags & AV_CHAR_DEAD); // the status waits in the effect queue
    EXPECT_EQ(view->m_data->stats[AV_CHAR_STAT_HEALTH].value, 0.0f);
    view->ApplyUnboundEffects();
    EXPECT_TRUE(view->m_viewFlags & AV_CHAR_DEATH_PENDING);
    Frame(0.016f); // the next frame lays the dead down
    EXPECT_TRUE(view->m_viewFlags & AV_CHAR_DEAD);
    EXPECT_TRUE(view->m_flags & AV_FLAG_GROUND_ALIGNED);
    EXPECT_EQ(AvGetCharFlags(5), CHAR_STATUS_DEAD | 0x2);
    EXPECT_EQ(view->m_dataVisible.stats[AV_CHAR_STAT_HEALTH].value, 0.0f);
    EXPECT_EQ(view->m_data->stats[AV_CHAR_STAT_HEALTH].value, 0.0f);
    AvCharChangeStatus(5, 0x2 | 0x1, true); // alive again; 0x1 is not the interface's
    view->ApplyUnboundEffects();
    EXPECT_FALSE(view->m_viewFlags & AV_CHAR_DEAD);
    EXPECT_FALSE(view->m_flags & AV_FLAG_GROUND_ALIGNED);
    AvCharChangeStatus(5, 0x2 | 0x1 | 0x20, true); // nothing the interface is told of
    view->ApplyUnboundEffects();
    std::vector<AvTestUiMsg> status = Messages(AV_MSG_CHAR_STATUS);
    ASSERT_EQ(status.size(), 2u);
    EXPECT_EQ(status[0].words,
              (std::vector<uint32_t>{5, (CHAR_STATUS_DEAD | 0x2) & MASK, (CHAR_STATUS_DEAD | 0x2) & MASK}));
    EXPECT_EQ(status[1].words, (std::vector<uint32_t>{5, 0x2 & MASK, CHAR_STATUS_DEAD & MASK}));

    // Without a view: set always tells the whole mask, change only what changed; neither when not asked.
    ClearMessages();
    AvCharSetStatus(40, 0x80000000, true);
    AvCharChangeStatus(40, 0x80000000 | 0x1, true);
    AvCharChangeStatus(40, 0x80, true);
    AvCharSetStatus(40, 0x2, false);
    status = Messages(AV_MSG_CHAR_STATUS);
    ASSERT_EQ(status.size(), 2u);
    EXPECT_EQ(status[0].words, (std::vector<uint32_t>{40, 0x80000000, MASK}));
    EXPECT_EQ(status[1].words, (std::vector<uint32_t>{40, 0x80, 0x80000080}));
    EXPECT_EQ(AvGetCharFlags(40), 0x2u);
}

TEST_F(AvApiTest, ServerCallsNamingNoAgentOrNoStatChangeNothing) {
    const std::function<void()> calls[] = {
        [] { AvCharSetTeamColor(0, 3); },
        [] { AvCharSetProfessions(0, 1, 2); },
        [] { AvCharSetPose(0, 1); },
        [] { AvCharSetStatValue(0, AV_CHAR_STAT_HEALTH, 0.5f); },
        [] { AvCharSetStatRate(0, AV_CHAR_STAT_HEALTH, 0.5f); },
        [] { AvCharSetStatCap(0, AV_CHAR_STAT_HEALTH, 0.5f, 0); },
        [] { AvCharSetStatMax(0, AV_CHAR_STAT_HEALTH, 5); },
        [] { AvCharChangeStat(0, 1, AV_CHAR_STAT_HEALTH, -0.5f, 0, 0); },
        [] { AvCharDamage(0, 1, -0.5f, 0, 0); },
        [] { AvCharSetStatus(0, CHAR_STATUS_DEAD, true); },
        [] { AvCharChangeStatus(0, CHAR_STATUS_DEAD, true); },
    };
    GrLogCapture log;
    for (const std::function<void()>& call : calls) call();
    EXPECT_EQ(log.Count(LOG_ERROR, "no agent"), std::size(calls));
    EXPECT_EQ(AvCharFindData(0), nullptr);
    EXPECT_TRUE(Messages(AV_MSG_CHAR_STATUS).empty());
    EXPECT_TRUE(Messages(AV_MSG_CHAR_PROFESSIONS).empty());

    // So is an id no agent can have, and a stat that does not exist.
    AvCharSetLevel(AGENT_ID_LIMIT, 3);
    AvCharSetGuild(0xFFFFFFFF, 3);
    AvCharAddEnergy(0xFFFFFFFF, AV_CHAR_STAT_ENERGY, -0.5f);
    AvCharDamage(AGENT_ID_LIMIT, 1, -0.5f, 0, 0);
    EXPECT_EQ(log.Count(LOG_ERROR, "ignored"), 4u);
    EXPECT_EQ(AvCharFindData(AGENT_ID_LIMIT), nullptr);
    EXPECT_TRUE(Messages(AV_MSG_CHAR_LEVEL).empty());
    MakeChar(5);
    const CCharData before = *AvCharFindData(5);
    AvCharSetStatValue(5, 2, 0.5f);
    AvCharSetStatMax(40, 7, 100);
    AvCharChangeStat(5, 1, 0xFFFFFFFF, -0.5f, 0, 0);
    EXPECT_EQ(log.Count(LOG_ERROR, "ignored"), 7u);
    EXPECT_EQ(memcmp(AvCharFindData(5), &before, sizeof(before)), 0);
    EXPECT_EQ(AvCharFindData(40), nullptr);
}

TEST_F(AvApiTest, ViewsAreMadeOnlyForAgentsTheEngineHolds) {
    GrLogCapture log;
    AvCharCreate(9, AV_TEST_CLASS); // no such agent
    AvCharCreateEx(0, AV_TEST_CLASS, 3);
    AvItemCreate(AGENT_ID_LIMIT, 77);
    AvGadgetCreate(0xFFFFFFFF, 1);
    EXPECT_EQ(log.Count(LOG_ERROR, "no view made"), 4u);
    EXPECT_EQ(AvManagerRegistryCount(), 0u);
    EXPECT_TRUE(Messages(AV_MSG_CHAR_CREATED).empty());
}

TEST_F(AvApiTest, ASecondCreationReplacesTheFirstView) {
    CChar* first = MakeChar(5);
    GrLogCapture log;
    AvCharCreate(5, AV_TEST_CLASS);
    EXPECT_EQ(log.Count(LOG_ERROR, "Agentview type 219 replaced by character"), 1u);
    CChar* second = AvManagerFindChar(5);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, first);
    TArray<uint32_t> agents;
    AvEnumAgents(AV_VIEW_CHAR, &agents);
    EXPECT_EQ(agents.Count(), 1u); // the first view left every list
}

TEST_F(AvApiTest, AmountsThatAreNotNumbersChangeNothing) {
    MakeChar(5);
    AvCharSetStatMax(5, AV_CHAR_STAT_HEALTH, 100);
    const CCharData record = *AvCharFindData(5);
    const CCharData shown = AvManagerFindChar(5)->m_dataVisible;
    const float nan = std::nanf(""), inf = HUGE_VALF;
    const std::function<void()> calls[] = {
        [&] { AvCharSetStatValue(5, AV_CHAR_STAT_HEALTH, nan); },
        [&] { AvCharSetStatRate(5, AV_CHAR_STAT_HEALTH, inf); },
        [&] { AvCharSetStatCap(5, AV_CHAR_STAT_ENERGY, 0.5f, nan); },
        [&] { AvCharAddEnergy(5, AV_CHAR_STAT_ENERGY, -inf); },
        [&] { AvCharChangeStat(5, 1, AV_CHAR_STAT_HEALTH, nan, 0, 0); },
        [&] { AvCharDamage(5, 1, nan, 0, 0); },
        [&] { AvCharSetFade(5, nan, 100); },
    };
    GrLogCapture log;
    for (const std::function<void()>& call : calls) call();
    EXPECT_EQ(log.Count(LOG_ERROR, "not a number ignored"), std::size(calls));
    EXPECT_EQ(memcmp(AvCharFindData(5), &record, sizeof(record)), 0);
    EXPECT_EQ(memcmp(&AvManagerFindChar(5)->m_dataVisible, &shown, sizeof(shown)), 0);
    EXPECT_EQ(AvManagerFindChar(5)->m_alphaTarget, 1.0f);
    // Energy the server names with another stat is refused the same way.
    AvCharAddEnergy(5, AV_CHAR_STAT_HEALTH, -0.5f);
    EXPECT_EQ(log.Count(LOG_ERROR, "is not energy"), 1u);
}

TEST_F(AvApiTest, OverlaySequencesNeedAViewWithAModel) {
    MakeChar(5);
    EXPECT_EQ(AvCharPlaySequence(5, 0x339EC012, true), 1u);
    EXPECT_EQ(AvCharSetSequenceWeight(5, 0x339EC012, 0.5f), 1u);
    EXPECT_EQ(AvCharStopSequence(5, 0x339EC012), 1u);
    SetClass(AV_TEST_CLASS + 1, 0, 0, 1);
    MakeChar(6, 100, 0, AV_TEST_CLASS + 1);
    EXPECT_EQ(AvCharPlaySequence(6, 0x339EC012, false), 0u);
}

TEST_F(AvApiTest, CutsceneHoldsTheSelection) {
    EXPECT_FALSE(AvIsCutsceneActive());
    AvCutsceneBegin();
    EXPECT_TRUE(AvIsCutsceneActive());
    EXPECT_FALSE(AvManagerSelectionIsEnabled());
    AvCutsceneEnd();
    EXPECT_FALSE(AvIsCutsceneActive());
    EXPECT_TRUE(AvManagerSelectionIsEnabled());
}

TEST_F(AvApiTest, ShutdownFreesEverythingOnceEvenAfterTheMap) {
    MakeChar(5);
    MakeChar(6, 200, 0);
    AvCharSetLevel(40, 3);
    Frame(0.016f);
    // The map may go first; the agent engine's world is cleared without it. (The map's own handles go with
    // it, before the fixture counts.)
    const unsigned withMap = HandleGetLiveCount();
    MapUnload();
    m_handlesBefore -= withMap - HandleGetLiveCount();
    AvShutdown();
    EXPECT_EQ(AvCharFindData(40), nullptr);
    EXPECT_EQ(AvCharGetWorld(), nullptr);
    EXPECT_EQ(ManagerFindAgent(5), nullptr);
    EXPECT_FALSE(AgentExists(5));
    AvShutdown(); // a second time does nothing
}

// A blow's damage waits for the blow; when it lands and empties the target's effect queue, the target shows
// the server's health, which the server may have set meanwhile.
TEST_F(AvApiTest, ABlowsDamageShowsWhenItLandsThenTheServersHealth) {
    MakeChar(5);
    CChar* target = MakeChar(6, 100, 0);
    AvCharSetStatMax(6, AV_CHAR_STAT_HEALTH, 100);
    Frame(0.016f);
    AvCharQueueAction(5, AV_ACTION_ATTACK_BEGIN, 0, 0);
    AvCharDamage(6, 5, -0.25f, 0, 0);
    ASSERT_FALSE(target->m_effectQueue.Empty());
    ASSERT_NE(AvEffectGetHead(target->m_effectQueue.Head())->action, nullptr);
    EXPECT_FLOAT_EQ(target->m_dataVisible.stats[AV_CHAR_STAT_HEALTH].value, 1.0f); // not yet
    AvCharSetStatValue(6, AV_CHAR_STAT_HEALTH, 0.9f);
    for (unsigned frame = 0; frame < 10 && !target->m_effectQueue.Empty(); ++frame) Frame(0.016f);
    ASSERT_TRUE(target->m_effectQueue.Empty());
    EXPECT_FLOAT_EQ(target->m_dataVisible.stats[AV_CHAR_STAT_HEALTH].value, 0.9f);
}

// What a view still holds at the shut-down finishes without starting anything: the level up's ghost and the
// projectile would outlive the agent view (the fixture counts the handles that do).
TEST_F(AvApiTest, ShutdownFinishesWhatTheViewsHoldWithoutStartingGhosts) {
    CChar* view = MakeChar(5);
    AvCharLevelUp(5, 3);
    AvCharQueueProjectile(5, {100, 0, 0}, 1, 1, 0);
    ASSERT_FALSE(view->m_effectQueue.Empty());
    ASSERT_FALSE(view->m_actionQueue.Empty());
    ClearMessages();
    AvShutdown();
    EXPECT_EQ(Messages(AV_MSG_CHAR_LEVEL).size(), 1u);
}

// A new map: the previous map's agents and views go, and views of the new map's agents can be made at once
// (their health bars need the shared art that the start made), whether or not the views had started.
TEST_F(AvApiTest, ResetViewsStartsAfreshForTheNewMap) {
    MakeChar(5);
    AvResetViews();
    EXPECT_EQ(ManagerFindAgent(5), nullptr);
    EXPECT_FALSE(AgentExists(5));
    EXPECT_NE(MakeChar(6, 200, 0), nullptr);
    EXPECT_TRUE(AvValidate(6));
    Frame(0.016f);

    AvShutdown();
    AvResetViews();
    EXPECT_NE(MakeChar(7), nullptr);
    EXPECT_TRUE(AvValidate(7));
}

} // namespace
