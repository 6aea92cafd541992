// AvSelectTest.cpp: the player's targets: the shown target and its secondary with their marks and reports,
// a manual target that comes back with its view, hiding and showing with the selection switch, the
// automatic choice (by facing with its stickiness, by nearness, its ranges), the rings under marked views
// and the ground target cursor.
#include "Vq/AgentView/Tests/AvTestScene.h"
#include "Vq/AgentView/Tests/AvTestView.h"

#include "Vq/AgentView/AvGhost.h"
#include "Vq/AgentView/AvPick.h"
#include "Vq/AgentView/AvSelect.h"

#include <utility>

namespace {

constexpr uint32_t AV_SELECT_TEST_TYPE = 0x800; // passes every mask the choice enumerates with

// A view the choice's masks pass: the test view's kind of its own.
class CAvSelectView : public CAvTestView {
public:
    CAvSelectView(uint32_t agent) : CAvTestView(agent, AV_SELECT_TEST_TYPE) {}
};

class AvSelectTest : public AvTestScene, protected AvErrorLines {
protected:
    void SetUp() override {
        AvTestScene::SetUp();
        s_errors.clear();
        LogAddHandler(RecordError);
    }
    void TearDown() override {
        LogRemoveHandler(RecordError);
        AvTestScene::TearDown();
    }
    static IAgentView::CAgent* Plain(uint32_t agent, float x, float y) {
        CreateAgent(agent, x, y);
        IAgentView::CAgent* view = new CAvSelectView(agent);
        AvManagerAdd(view);
        return view;
    }
    static IAgentView::CChar* Hostile(uint32_t agent, float x = 0, float y = 0) {
        g_avTestModules.allegiance[agent] = 3;
        return MakeChar(agent, x, y);
    }
    // The focus point at (0, 0) on the ground the views stand on.
    static void FocusAtOrigin(const IAgentView::CAgent* onGround) {
        AvManagerSetFocusPoint({0, 0, onGround->m_position.z});
    }
    static uint32_t Flags(uint32_t agent) { return ManagerFindAgent(agent)->m_flags; }
    static std::vector<std::pair<uint32_t, uint32_t>> TakeReports() {
        std::vector<std::pair<uint32_t, uint32_t>> reports;
        reports.swap(g_avTestModules.selectReports);
        return reports;
    }
};

typedef std::vector<std::pair<uint32_t, uint32_t>> AvReports;

} // namespace

// ---- The shown target and its secondary
// --------------------------------------------------------------------

TEST_F(AvSelectTest, TheSecondaryIsTheAutoTargetBesideAManualOneUnlessThatIsHostileInMode0) {
    MakeChar(2);     // a friendly manual target
    Hostile(3);      // a hostile one
    Plain(4, 50, 0); // the automatic target
    struct Case {
        uint32_t manual, mode, secondary;
    };
    const Case cases[] = {{2, 0, 4}, {2, 1, 4}, {3, 0, 0}, {3, 1, 4}, {4, 0, 0}, {0, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.manual << " mode " << c.mode);
        AvSelectSet(0, 0);
        AvSelectSetAutoTargetMode(c.mode);
        AvSelectSet(c.manual, 4);
        const uint32_t shown = c.manual ? c.manual : 4;
        EXPECT_EQ(AvSelectGetTarget(), shown);
        EXPECT_NE(Flags(shown) & AV_FLAG_HIGHLIGHTED, 0u);
        for (uint32_t agent : {2u, 3u, 4u}) {
            EXPECT_EQ((Flags(agent) & AV_FLAG_EMPHASISED) != 0, agent == c.secondary) << agent;
            EXPECT_EQ((Flags(agent) & AV_FLAG_HIGHLIGHTED) != 0, agent == shown) << agent;
        }
        ASSERT_FALSE(g_avTestModules.selectReports.empty());
        EXPECT_EQ(g_avTestModules.selectReports.back(), std::make_pair(shown, c.secondary));
    }
}

TEST_F(AvSelectTest, TheServerHearsOnlyOfAChangedShownPair) {
    Hostile(2);
    MakeChar(3);
    Plain(4, 50, 0);
    Plain(5, 60, 0);
    struct Step {
        uint32_t manual, autoId;
        AvReports reports;
    };
    const Step steps[] = {
        {0, 4, {{4, 0}}}, {0, 4, {}}, // nothing changed
        {3, 4, {{3, 4}}},             // a manual target: the auto one becomes its secondary
        {3, 5, {{3, 5}}},             // the secondary changed
        {2, 5, {{2, 0}}},             // hostile in mode 0: no secondary
        {2, 4, {}},                   // the auto target changed, the pair did not
        {0, 4, {{4, 0}}},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(testing::Message() << s.manual << " " << s.autoId);
        ClearMessages();
        AvSelectSet(s.manual, s.autoId);
        EXPECT_EQ(TakeReports(), s.reports);
    }
    // The interface hears of every change of either id, with what changed.
    ClearMessages();
    AvSelectSet(3, 4);
    const std::vector<AvTestUiMsg> msgs = Messages(AV_MSG_SELECT);
    ASSERT_EQ(msgs.size(), 1u);
    EXPECT_EQ(msgs[0].words, (std::vector<uint32_t>{3, 1, 4, 0, 3, 1}));
}

TEST_F(AvSelectTest, ARemovedManualTargetComesBackWithItsViewUnlessReplaced) {
    MakeChar(2);
    MakeChar(3);
    AvSelectSetManual(2);
    AvCharRemove(2);
    EXPECT_EQ(AvSelectGetManual(), 0u);
    EXPECT_EQ(AvSelectGetPending(), 2u);
    AvCharCreate(2, AV_TEST_CLASS);
    EXPECT_EQ(AvSelectGetManual(), 2u);
    EXPECT_NE(Flags(2) & AV_FLAG_HIGHLIGHTED, 0u);

    // Another manual target meanwhile wins.
    AvCharRemove(2);
    AvSelectSetManual(3);
    AvCharCreate(2, AV_TEST_CLASS);
    EXPECT_EQ(AvSelectGetManual(), 3u);

    // Not on an outpost, nor for a class that is never reselected.
    struct Case {
        uint32_t mapKind, classFlags;
    };
    for (const Case c : {Case{MISSION_MAP_OUTPOST, 0}, Case{MISSION_MAP_GAME, 0x10000}}) {
        g_avTestModules.mapKind = c.mapKind;
        SetClass(AV_TEST_CLASS, AV_TEST_MODEL_FILE, c.classFlags, AV_TEST_CLASS_LEVEL);
        AvSelectSetManual(2);
        AvCharRemove(2);
        AvCharCreate(2, AV_TEST_CLASS);
        EXPECT_EQ(AvSelectGetManual(), 0u);
        EXPECT_EQ(AvSelectGetPending(), 2u);
    }
    // An item or gadget view that was the target is not pending.
    Plain(4, 10, 0);
    AvSelectSetManual(4);
    AvManagerRemove(ManagerFindAgent(4));
    EXPECT_EQ(AvSelectGetPending(), 0u);
}

TEST_F(AvSelectTest, AManualTargetNamedWithoutAViewIsLoggedAndIgnored) {
    MakeChar(2);
    AvSelectSetManual(2);
    AvSelectSetManual(9);
    EXPECT_EQ(AvSelectGetManual(), 2u);
    ASSERT_EQ(s_errors.size(), 1u);
    EXPECT_EQ(s_errors[0].rfind("AvSelectSetManual", 0), 0u);
    AvSelectSetManual(0);
    EXPECT_EQ(AvSelectGetManual(), 0u);
}

TEST_F(AvSelectTest, DisablingHidesTheTargetsAndEnablingBringsThemBack) {
    MakeChar(2);
    MakeChar(3);
    AvSelectSetManual(2);
    AvSelectSetTargetedMark(3);
    ASSERT_NE(Flags(3) & AV_FLAG_TARGETED, 0u);
    AvSelectionDisable();
    EXPECT_EQ(AvSelectGetTarget(), 0u);
    EXPECT_EQ(AvSelectGetMarked(), 0u);
    EXPECT_EQ(Flags(2) & AV_FLAG_HIGHLIGHTED, 0u);
    EXPECT_EQ(Flags(3) & AV_FLAG_TARGETED, 0u);
    AvSelectSetManual(3); // nothing changes while disabled
    EXPECT_EQ(AvSelectGetManual(), 0u);
    AvSelectionEnable();
    EXPECT_EQ(AvSelectGetManual(), 2u);
    EXPECT_EQ(AvSelectGetMarked(), 3u);
    EXPECT_NE(Flags(3) & AV_FLAG_TARGETED, 0u);

    // A saved target whose view went meanwhile stays away.
    AvSelectionDisable();
    AvCharRemove(2);
    AvCharRemove(3);
    AvSelectionEnable();
    EXPECT_EQ(AvSelectGetTarget(), 0u);
    EXPECT_EQ(AvSelectGetMarked(), 0u);
}

// ---- The focus ------------------------------------------------------------------------------------------

TEST_F(AvSelectTest, AMarkerBecomesTheFocusAndAnUnknownOneChangesNothing) {
    IAgentView::CChar* own = MakeChar(2, 10, 20);
    g_avTestModules.playerAgents[1] = 2;
    g_avTestModules.playerId = 1;
    AvSetFocusAgent(2);
    ASSERT_EQ(AvManagerTestState(AV_STATE_NOT_OWN), 0u);
    const MathVec3 before = AvGetFocusPoint();

    AvSetMarker(5); // unknown: the server named it
    EXPECT_EQ(AvGetFocusAgent(), 2u);
    EXPECT_EQ(AvGetMarker(), 0u);
    EXPECT_EQ(AvManagerTestState(AV_STATE_NOT_OWN), 0u);
    EXPECT_EQ(s_errors.size(), 1u);

    g_avTestModules.markers[5] = {300, 400, 0, 0};
    ClearMessages();
    AvSetMarker(5);
    EXPECT_EQ(AvGetFocusAgent(), 0u);
    EXPECT_EQ(AvGetMarker(), 5u);
    EXPECT_NE(AvManagerTestState(AV_STATE_NOT_OWN), 0u);
    const MathVec3 point = AvGetFocusPoint();
    EXPECT_EQ(point.x, 300);
    EXPECT_EQ(point.y, 400);
    EXPECT_FALSE(before.x == point.x && before.y == point.y);
    ASSERT_EQ(Messages(AV_MSG_MARKER).size(), 1u);
    EXPECT_EQ(Messages(AV_MSG_MARKER)[0].words[0], 5u);

    AvSetFocusAgent(2); // an agent again: the marker goes
    EXPECT_EQ(AvGetMarker(), 0u);
    EXPECT_EQ(AvManagerTestState(AV_STATE_NOT_OWN), 0u);
    (void)own;
}

// ---- The automatic choice ------------------------------------------------------------------------------

TEST_F(AvSelectTest, TheCurrentAutoTargetKeepsATenPercentEdgeForAFifthOfASecond) {
    AvSetCamera({0, -100, -100}, {0, 0, -100}); // looking along +y
    FocusAtOrigin(Plain(1, 0, 1000));           // ahead at 1,000: (12,500 - 1,000) / 12,500 / 1.2 = 0.767
    AvSelectSetAutoOptionA(true);
    ASSERT_EQ(AvSelectGetAuto(), 1u);
    Plain(2, 0, 500); // 0.8: 4.3 % better
    AvSelectChooseAuto(0);
    EXPECT_EQ(AvSelectGetAuto(), 1u);
    AvSelectUpdate(0.1f); // half the edge left: 5 %
    EXPECT_EQ(AvSelectGetAuto(), 1u);
    AvSelectUpdate(0.1f); // the frame between choices
    AvSelectUpdate(0.1f); // no edge left
    EXPECT_EQ(AvSelectGetAuto(), 2u);
}

// Either choice turns automatic targeting on.
TEST_F(AvSelectTest, AheadBeatsBesideAndNothingIsChosenOutOfRange) {
    AvSetCamera({0, -100, -100}, {0, 0, -100});
    struct Case {
        bool facing;
        MathVec2 beside, ahead;
        uint32_t chosen; // 2 beside, 3 ahead, 0 none
    };
    const Case cases[] = {
        {true, {100, 0}, {0, 100}, 3},   {true, {-100, 0}, {0, 100}, 3},
        {true, {1300, 0}, {0, 1300}, 0},                                    // past 1,250 units by direction
        {true, {1300, 0}, {0, 1200}, 3}, {true, {0, -1000}, {0, -1200}, 0}, // both behind: neither aims
        {false, {0, 210}, {0, 220}, 0},                                     // past 200 units by nearness
        {false, {0, 190}, {0, 150}, 3},                                     // the nearest
        {false, {150, 0}, {0, 150}, 2}, // a tie keeps the first in registry order
    };
    IAgentView::CAgent* beside = Plain(2, 0, 0);
    IAgentView::CAgent* ahead = Plain(3, 0, 0);
    const float z = beside->m_position.z;
    FocusAtOrigin(beside);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.facing << " " << c.beside.x << "," << c.beside.y << " "
                                        << c.ahead.x << "," << c.ahead.y);
        AvSelectSetAutoOptionA(false);
        AvSelectSetAutoOptionB(false);
        EXPECT_FALSE(AvAutoTargetEnabled()); // neither choice: automatic targeting is off
        beside->m_position = {c.beside.x, c.beside.y, z};
        ahead->m_position = {c.ahead.x, c.ahead.y, z};
        if (c.facing)
            AvSelectSetAutoOptionA(true);
        else
            AvSelectSetAutoOptionB(true);
        EXPECT_TRUE(AvAutoTargetEnabled());
        EXPECT_EQ(AvSelectGetAuto(), c.chosen);
    }
}

TEST_F(AvSelectTest, InMode1SteeringPicksByDirectionAndMayTakeTheManualTarget) {
    AvSetCamera({0, -100, -100}, {0, 0, -100});
    IAgentView::CAgent* manual = Plain(2, 0, -2500); // beyond 2,168 units: the search runs
    Plain(3, 0, 300);                                // ahead of the steering
    FocusAtOrigin(manual);
    AvSelectSetAutoTargetMode(1);
    AvSelectSetManual(2);
    AvSelectSetAutoOptionA(true); // no steering direction yet: nothing by direction
    EXPECT_EQ(AvSelectGetAuto(), 0u);

    AvSelectSetSteering(0, 2); // any length from 0.2 up: its direction
    AvSelectChooseAuto(0);
    EXPECT_EQ(AvSelectGetAuto(), 3u);
    EXPECT_EQ(AvSelectGetManual(), 2u);
    EXPECT_TRUE(AvSelectIsSteerTimerRunning()); // half a second of cue

    // Not steering: the cue runs down.
    AvSelectSetSteering(0.1f, 0.1f);
    AvSelectChooseAuto(0.3f);
    EXPECT_TRUE(AvSelectIsSteerTimerRunning());
    AvSelectChooseAuto(0.3f);
    EXPECT_FALSE(AvSelectIsSteerTimerRunning());

    // With client feature 2 the steered-at agent becomes the manual target.
    g_avTestModules.clientFeatures.insert(2);
    AvSelectSet(2, 0);
    AvSelectSetSteering(0, 1);
    AvSelectChooseAuto(0);
    EXPECT_EQ(AvSelectGetManual(), 3u);
    EXPECT_EQ(AvSelectGetAuto(), 0u);
}

TEST_F(AvSelectTest, InMode1AManualTargetNearbyStopsTheSearchUnlessAsked) {
    IAgentView::CAgent* manual = Plain(2, 0, 1000); // within 2,168 units
    Plain(3, 0, 100);
    FocusAtOrigin(manual);
    AvSelectSetAutoTargetMode(1);
    AvSelectSetManual(2);
    AvSelectSetAutoOptionB(true);
    EXPECT_EQ(AvSelectGetAuto(), 0u);
    AvSelectSetOption(true);
    AvSelectChooseAuto(0);
    EXPECT_EQ(AvSelectGetAuto(), 3u);
}

TEST_F(AvSelectTest, TheCycleKeysSetTheManualTargetAndClearEndsBoth) {
    IAgentView::CChar* focus = MakeChar(1);
    AvSetFocusAgent(1);
    const float x = focus->m_position.x, y = focus->m_position.y;
    Plain(2, x + 30, y);
    Plain(3, x + 10, y);
    EXPECT_EQ(AvTargetNext(AV_SELECT_TEST_TYPE), 3u);
    EXPECT_EQ(AvSelectGetManual(), 3u);
    EXPECT_EQ(AvTargetNext(AV_SELECT_TEST_TYPE), 2u);
    EXPECT_EQ(AvSelectGetManual(), 2u);
    AvSelectSet(2, 3);
    AvTargetClear();
    EXPECT_EQ(AvSelectGetTarget(), 0u);
    EXPECT_EQ(AvSelectGetAuto(), 0u);
    EXPECT_EQ(AvTargetNext(AV_SELECT_TEST_TYPE), 3u); // the cycle starts again
}

// ---- The art ----------------------------------------------------------------------------------------------

TEST_F(AvSelectTest, AMarkedOrShownViewHasOneRingOfItsRadius) {
    IAgentView::CChar* view = MakeChar(2);
    ASSERT_EQ(view->m_targetRing, nullptr);
    AvSelectSetTargetedMark(2);
    ASSERT_NE(view->m_targetRing, nullptr);
    MapOverlayInfo info;
    MapOverlayGetInfo(view->m_targetRing, &info);
    EXPECT_TRUE(info.circle);
    EXPECT_FLOAT_EQ(info.radius, fmaxf(view->Radius(), 1));
    EXPECT_EQ(info.alpha, 96u); // the character's ring style: faint while only targeted
    AvSelectSetManual(2);       // highlighted too: still one ring, now strong
    AvSelectSetTargetedMark(0);
    ASSERT_NE(view->m_targetRing, nullptr);
    MapOverlayGetInfo(view->m_targetRing, &info);
    EXPECT_EQ(info.alpha, 192u);
    AvSelectSetManual(0);
    EXPECT_EQ(view->m_targetRing, nullptr);
    AvSelectSetManual(2);
    EXPECT_NE(view->m_targetRing, nullptr); // closed with the view (the fixture counts live handles)
    for (unsigned art = 0; art < SELECT_ART; ++art) HandleClose(AvSelectArtCreate(20, art));
}

TEST_F(AvSelectTest, ARefreshedAgentKeepsItsPlaceAndGetsItsMarksAnew) {
    IAgentView::CChar* view = MakeChar(2);
    Plain(3, 50, 0);
    AvSelectSet(3, 2);
    AvSelectSetTargetedMark(2);
    const HMapOverlay ring = view->m_targetRing;
    ASSERT_NE(ring, nullptr);
    ClearMessages();
    TakeReports();
    AvSelectRefreshAgent(2); // e.g. its team colour changed: the ring takes its new style
    EXPECT_EQ(AvSelectGetAuto(), 2u);
    EXPECT_EQ(AvSelectGetManual(), 3u);
    EXPECT_EQ(AvSelectGetMarked(), 2u);
    EXPECT_NE(Flags(2) & AV_FLAG_EMPHASISED, 0u);
    EXPECT_NE(view->m_targetRing, nullptr);
    EXPECT_EQ(Messages(AV_MSG_SELECT).size(), 2u); // away and back
    EXPECT_EQ(TakeReports(), (AvReports{{3, 0}, {3, 2}}));
}

TEST_F(AvSelectTest, TheTargetCursorIsOneGhostAndNoneWhileDisabled) {
    const unsigned before = AvGhostLiveCount();
    AvSelectShowTargetCursor({10, 20, 0, 0});
    EXPECT_EQ(AvGhostLiveCount(), before + 1);
    AvSelectShowTargetCursor({30, 20, 0, 0}); // the first goes
    EXPECT_EQ(AvGhostLiveCount(), before + 1);
    AvSelectionDisable();
    AvSelectShowTargetCursor({30, 20, 0, 0});
    EXPECT_EQ(AvGhostLiveCount(), before);
    AvSelectionEnable();
}
