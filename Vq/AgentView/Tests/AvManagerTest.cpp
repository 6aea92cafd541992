// AvManagerTest.cpp: the registry of the agent views: entering and removing, the update in registry order,
// the partition and its region queries, the render pass with its visibility marks and model list, the
// name-tag masks, the selection switch, the focus and the camera.
#include "Vq/AgentView/Tests/AvTestView.h"

#include "Engine/Gr/GrNull.h"
#include "Vq/AgentView/AvModules.h"

#include <algorithm>
#include <cmath>

namespace {

const wchar AV_MANAGER_TEST_NAME[] = u"Orrin";

// The views of this fixture record what the manager calls on them in g_avTestCalls, as "flush 5"
// or "render 4", so a test can compare both the calls and their order in one expectation. The
// static helpers turn the engine's arrays into vectors for such comparisons.
class AvManagerTest : public AvViewFixture {
protected:
    // Tests put their own functions into the global g_avModuleHooks. Clearing them here keeps them
    // from reaching the next test, and doing it first means the base teardown already runs without
    // them.
    void TearDown() override {
        g_avModuleHooks = {};
        AvViewFixture::TearDown();
    }
    // A view with a name tag, entered as the API enters views.
    static CAvTestView* NamedView(uint32_t agent, float x, float y, uint32_t type = AV_VIEW_GADGET) {
        AddAgent(agent, x, y);
        CAvTestView* view = new CAvTestView(agent, type);
        // The tag has to be set before AvManagerAdd: entering a view applies the name-tag masks to
        // it, and a matching mask shows the tag at once.
        view->m_tag = {AV_MANAGER_TEST_NAME, 1, 0xFFFFFFFF, 0xFF808080, 0};
        AvManagerAdd(view);
        return view;
    }
    static std::vector<uint32_t> Ids(const TArray<uint32_t>& agents) {
        return std::vector<uint32_t>(agents.Ptr(), agents.Ptr() + agents.Count());
    }
    // The ids are sorted, so the order in which the query walks the cells does not matter.
    // Duplicates are left in: a view returned once for each cell it lies in would fail the
    // comparison.
    static std::vector<uint32_t> Region(const MathRect& region, uint32_t mask) {
        TArray<uint32_t> agents;
        AvManagerQueryRegion(region, mask, &agents);
        std::vector<uint32_t> ids = Ids(agents);
        std::sort(ids.begin(), ids.end());
        return ids;
    }
    // Both visibility sets at the manager's level (bits of 8 tiles): all shown, all hidden, or only set 1.
    static void SetVisible(bool set0, bool set1) {
        // This writes straight into the map's own visibility bits, whole words at a time from the
        // start of the level to the end pointer the call gives back. The setting therefore
        // outlasts the call, and a test that hides cells has to show them again itself.
        for (unsigned set = 0; set < 2; ++set) {
            const uint32_t* end = nullptr;
            uint32_t* bits = const_cast<uint32_t*>(MapVisGetLevel(set, 2, &end));
            std::fill(bits, const_cast<uint32_t*>(end), (set ? set1 : set0) ? 0xFFFFFFFFu : 0u);
        }
    }
    // The handles returned are the caller's own duplicates. Each must go through Close, or the
    // live handle count stays too high.
    static std::vector<HGrModel> Collect(float elapsed = 0.02f) {
        TArray<HGrModel> models;
        AvManagerCollectModels(elapsed, &models);
        return std::vector<HGrModel>(models.Ptr(), models.Ptr() + models.Count());
    }
    static void Close(const std::vector<HGrModel>& models) {
        for (HGrModel model : models) HandleClose(model);
    }
};

} // namespace

// ---- Registry --------------------------------------------------------------------------------------------

TEST_F(AvManagerTest, RemovingTheHighestViewShrinksTheRegistryPastTrailingEmpties) {
    CAvTestView* a = AddView(3, 0, 0);
    CAvTestView* b = AddView(7, 0, 0);
    CAvTestView* c = AddView(5, 0, 0);
    // The count is the highest agent id in the registry plus one, not the number of views: three
    // views with 7 as the highest id give 8. An id inside the range without a view (4) and one
    // past its end (100) both find null.
    EXPECT_EQ(AvManagerRegistryCount(), 8u);
    EXPECT_EQ(ManagerFindAgent(5), c);
    EXPECT_EQ(ManagerFindAgent(4), nullptr);
    EXPECT_EQ(ManagerFindAgent(100), nullptr);
    AvManagerRemove(c); // not the highest: the count stays
    EXPECT_EQ(AvManagerRegistryCount(), 8u);
    EXPECT_EQ(ManagerFindAgent(5), nullptr);
    AvManagerRemove(b); // the highest: past the empty 6 and 5 down to the view at 3
    EXPECT_EQ(AvManagerRegistryCount(), 4u);
    EXPECT_EQ(ManagerFindAgent(3), a);
    AvManagerRemove(a);
    EXPECT_EQ(AvManagerRegistryCount(), 0u);
    // Each view was flushed before it went.
    EXPECT_EQ(g_avTestCalls, (std::vector<std::string>{"flush 5", "flush 7", "flush 3"}));
}

TEST_F(AvManagerTest, ViewsAreFoundByType) {
    CAvTestView* gadget = AddView(2, 0, 0, AV_VIEW_GADGET);
    CAvTestView* item = AddView(3, 0, 0, AV_VIEW_ITEM);
    EXPECT_EQ(AvManagerFindGadget(2), gadget);
    // The finders by type check the type as well as the id: agent 3 has a view, but it is an item,
    // so asking for a gadget gives null just as an id without a view does.
    EXPECT_EQ(AvManagerFindGadget(3), nullptr);
    EXPECT_EQ(AvManagerFindItem(3), item);
    EXPECT_EQ(AvManagerFindItem(2), nullptr);
    EXPECT_EQ(AvManagerFindChar(2), nullptr);
    EXPECT_EQ(AvManagerFindChar(9), nullptr);
    TArray<uint32_t> agents;
    AvManagerEnumAgents(AV_VIEW_ITEM | AV_VIEW_GADGET, &agents);
    EXPECT_EQ(Ids(agents), (std::vector<uint32_t>{2, 3}));
    // Emptied first, so that the ids of the first enumeration cannot be taken for results of the
    // second.
    agents.Trim(0);
    AvManagerEnumAgents(AV_VIEW_ITEM, &agents);
    EXPECT_EQ(Ids(agents), (std::vector<uint32_t>{3}));
}

TEST_F(AvManagerTest, ViewsUpdateInRegistryOrder) {
    // The views are entered out of order and with different types, so the expected 2, 5, 9 can
    // come only from the ids. Characters get no precedence here, unlike in the render pass.
    AddView(5, 0, 0);
    AddView(2, 0, 0, AV_VIEW_CHAR);
    AddView(9, 0, 0, AV_VIEW_ITEM);
    AvManagerUpdate(0.02f);
    EXPECT_EQ(g_avTestCalls, (std::vector<std::string>{"update 2", "update 5", "update 9"}));
}

TEST_F(AvManagerTest, ShutdownRemovesEveryView) {
    AddView(5, 0, 0);
    AddView(2, 0, 0, AV_VIEW_CHAR);
    AvManagerShutdown();
    EXPECT_EQ(AvManagerRegistryCount(), 0u);
    // The higher id is flushed first, the reverse of the order in which views update.
    EXPECT_EQ(g_avTestCalls, (std::vector<std::string>{"flush 5", "flush 2"}));
    AvManagerStartup(); // the fixture shuts down again
}

// ---- Partition -------------------------------------------------------------------------------------------

TEST_F(AvManagerTest, ARegionFindsTheViewsOfTheCellsItTouchesEachOnce) {
    // Cells are 768 units across; the map's rectangle starts a cell at its low x and at its high y.
    const float x0 = m_world.x0, y1 = m_world.y1;
    AddView(2, x0 + 100, y1 - 100);               // cell (0, 0)
    AddView(3, x0 + 700, y1 - 100, AV_VIEW_ITEM); // cell (0, 0)
    AddView(4, x0 + 1000, y1 - 100);              // cell (1, 0)
    // Before the update this view lies at 2000 / 768, in column 2. With the radius of 1500 it
    // reaches from x0 + 500 to x0 + 3500, which is columns 0 to 4, and so it turns up in queries
    // of the first cell.
    CAvTestView* wide = AddView(5, x0 + 2000, y1 - 100);
    wide->SetModel(Model(1500, 60)); // over cells 0 to 4 of the first row
    AvManagerUpdate(0.02f);          // re-entered with its radius
    // Neither view 2 nor view 3 stands inside this rectangle, which covers only x0 + 10 to x0 +
    // 20. They are found because the query works by whole cells and does not test positions.
    const MathRect firstCell = {x0 + 10, y1 - 20, x0 + 20, y1 - 10};
    EXPECT_EQ(Region(firstCell, AV_VIEW_GADGET | AV_VIEW_ITEM), (std::vector<uint32_t>{2, 3, 5}));
    EXPECT_EQ(Region(firstCell, AV_VIEW_ITEM), (std::vector<uint32_t>{3}));
    // The right edge at x0 + 800 lies past 768, so column 1 is visited too and adds view 4. View 5
    // is in both cells and must still come back once.
    const MathRect twoCells = {x0 + 10, y1 - 20, x0 + 800, y1 - 10};
    EXPECT_EQ(Region(twoCells, AV_VIEW_GADGET), (std::vector<uint32_t>{2, 4, 5}));
    // Until the next collection only the views the last query visited count as visible.
    AddView(7, x0 + 4000, y1 - 4000);
    EXPECT_TRUE(AvManagerIsVisible(ManagerFindAgent(4)));
    EXPECT_TRUE(AvManagerIsVisible(ManagerFindAgent(3))); // visited, though its type was not asked for
    EXPECT_FALSE(AvManagerIsVisible(ManagerFindAgent(7)));

    // A view that moves is found where it went after the next update.
    Shown(2)->Place({x0 + 4000, y1 - 3000, 0, 0});
    AvManagerUpdate(0.02f);
    EXPECT_EQ(Region(firstCell, AV_VIEW_GADGET), (std::vector<uint32_t>{5}));
    // This rectangle touches column 5 in rows 3 and 4. View 2 now stands in row 3 (3000 / 768);
    // view 7 shares the column but is in row 5, and the wide view ends in column 4, so neither is
    // found.
    EXPECT_EQ(Region({x0 + 3900, y1 - 3100, x0 + 4100, y1 - 2900}, AV_VIEW_GADGET),
              (std::vector<uint32_t>{2}));
}

TEST_F(AvManagerTest, WithoutAMapNoViewIsPlacedAndNothingBreaks) {
    // The order matters: the manager starts while no map is loaded and so has no cells to place
    // views in. The map loaded afterwards does not supply them, which is why the query below stays
    // empty.
    AvManagerShutdown();
    MapUnload();
    AvManagerStartup();
    MapLoad(u"(null)", 0, nullptr, nullptr); // the agents' world stays as it was
    CAvTestView* view = AddView(3, 0, 0);
    AvManagerUpdate(0.02f);
    EXPECT_TRUE(Region({-5000, -5000, 5000, 5000}, AV_VIEW_GADGET).empty());
    Close(Collect());
    EXPECT_TRUE(view->m_notVisible);
}

// ---- Render pass -----------------------------------------------------------------------------------------

TEST_F(AvManagerTest, CharacterViewsRenderFirstAndTheirModelsGetTheCamera) {
    CAvTestView* gadget = AddView(2, 0, 0);
    CAvTestView* character = AddView(4, 100, 0, AV_VIEW_CHAR);
    CAvTestView* bare = AddView(6, 200, 0, AV_VIEW_ITEM);
    gadget->SetModel(Model(20, 60));
    character->SetModel(Model(20, 60));
    const std::vector<HGrModel> models = Collect();
    // All three views are rendered, the one without a model included. It adds nothing to the list,
    // so its count is 0.
    EXPECT_EQ(g_avTestCalls, (std::vector<std::string>{"render 4", "render 2", "render 6"}));
    ASSERT_EQ(models.size(), 2u);
    EXPECT_EQ(character->m_modelCount, 1u);
    // m_modelFirst and m_modelCount give the view's stretch of the collected list. The character
    // rendered first, so its model is at index 0 and the gadget's at 1, although the gadget has
    // the lower id.
    EXPECT_EQ(character->m_modelFirst, 0u);
    EXPECT_EQ(gadget->m_modelCount, 1u);
    EXPECT_EQ(gadget->m_modelFirst, 1u);
    EXPECT_EQ(bare->m_modelCount, 0u);
    GrNullModelInfo info;
    GrNullModelGetInfo(models[0], &info);
    EXPECT_TRUE(info.hasCamera);
    GrNullModelGetInfo(models[1], &info);
    EXPECT_FALSE(info.hasCamera);
    Close(models);
}

TEST_F(AvManagerTest, TheModelListKeepsTheFramesModelsUntilTheNextCollection) {
    CAvTestView* view = AddView(2, 0, 0);
    view->SetModel(Model(20, 60));
    // The view's own handle is already part of this number. That is why the count is back at this
    // value once the view has closed its handle and only the list's remains, and one below it when
    // the list lets go too.
    const unsigned before = HandleGetLiveCount();
    const std::vector<HGrModel> models = Collect();
    ASSERT_EQ(models.size(), 1u);
    EXPECT_EQ(HandleGetLiveCount(), before + 2); // the caller's duplicate and the list's own
    Close(models);
    EXPECT_EQ(HandleGetLiveCount(), before + 1);
    Close(Collect()); // the list lets last frame's go and holds this frame's
    EXPECT_EQ(HandleGetLiveCount(), before + 1);
    view->ReleaseModel();
    AvManagerUpdate(0.02f); // the view's own handle closes
    EXPECT_EQ(HandleGetLiveCount(), before);
    Close(Collect()); // nothing drawn: the list's last reference goes
    EXPECT_EQ(HandleGetLiveCount(), before - 1);
    EXPECT_EQ(view->m_modelCount, 0u);
}

TEST_F(AvManagerTest, AViewIsVisibleWhenEitherVisibilitySetShowsItsCell) {
    struct Case {
        bool set0, set1, visible;
    };
    const Case cases[] = {
        {true, true, true}, {false, false, false}, {false, true, true}, {true, false, true}};
    CAvTestView* view = AddView(2, 300, 300);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.set0) + std::to_string(c.set1));
        SetVisible(c.set0, c.set1);
        Close(Collect());
        EXPECT_EQ(view->m_notVisible, !c.visible);
        EXPECT_EQ(AvManagerIsVisible(view), c.visible);
    }
    SetVisible(true, true);
}

TEST_F(AvManagerTest, ThePulsePhaseAdvancesEightRadiansASecondModuloTwoPi) {
    const float start = AvManagerGetPulsePhase();
    Close(Collect(0.25f));
    // At 8 radians a second, 0.25 s adds 2 and 0.75 s adds 6. From a start of 0 that gives 2, then
    // 8 - 6.2832 = 1.7168. The start is read rather than assumed to be 0.
    EXPECT_NEAR(AvManagerGetPulsePhase(), fmodf(start + 2, 6.2831853f), 1e-5f);
    Close(Collect(0.75f));
    EXPECT_NEAR(AvManagerGetPulsePhase(), fmodf(fmodf(start + 2, 6.2831853f) + 6, 6.2831853f), 1e-5f);
}

// ---- Name-tag masks --------------------------------------------------------------------------------------

TEST_F(AvManagerTest, ANewViewCarriesTheMaskFlagsFromItsFirstFrame) {
    AvManagerSetNameTagMask(AV_VIEW_GADGET);
    AvManagerSetNearNameTagMask(AV_VIEW_ITEM);
    CAvTestView* gadget = NamedView(2, 0, 0, AV_VIEW_GADGET);
    CAvTestView* item = NamedView(3, 0, 0, AV_VIEW_ITEM);
    // Each view carries only the flag of the mask that names its type: A for the name-tag mask, B
    // for the near mask.
    EXPECT_EQ(gadget->m_flags & (AV_FLAG_NAME_MASK_A | AV_FLAG_NAME_MASK_B), AV_FLAG_NAME_MASK_A);
    EXPECT_EQ(item->m_flags & (AV_FLAG_NAME_MASK_A | AV_FLAG_NAME_MASK_B), AV_FLAG_NAME_MASK_B);
    // The gadget's tag shows at once; the item's waits for the focus to come near.
    std::vector<AvTestMsg> msgs = TakeMsgs();
    ASSERT_EQ(msgs.size(), 1u);
    EXPECT_EQ(msgs[0].id, AV_MSG_NAME_TAG_SHOW);
    EXPECT_EQ(msgs[0].agent, 2u);

    // Changing the mask moves flag A from the gadget to the item, with one message for each view
    // in registry order. The item's tag now shows without the focus coming near, since flag A
    // alone is enough.
    AvManagerSetNameTagMask(AV_VIEW_ITEM);
    EXPECT_EQ(gadget->m_flags & AV_FLAG_NAME_MASK_A, 0u);
    EXPECT_NE(item->m_flags & AV_FLAG_NAME_MASK_A, 0u);
    msgs = TakeMsgs();
    ASSERT_EQ(msgs.size(), 2u);
    EXPECT_EQ(msgs[0].id, AV_MSG_NAME_TAG_HIDE);
    EXPECT_EQ(msgs[0].agent, 2u);
    EXPECT_EQ(msgs[1].id, AV_MSG_NAME_TAG_SHOW);
    EXPECT_EQ(msgs[1].agent, 3u);

    // The flag is set by hand against the current mask, as a marker: had the next call gone over
    // the views again, it would have cleared it.
    gadget->SetFlags(AV_FLAG_NAME_MASK_A, true);
    AvManagerSetNameTagMask(AV_VIEW_ITEM); // the same mask: nothing is re-evaluated
    EXPECT_NE(gadget->m_flags & AV_FLAG_NAME_MASK_A, 0u);
    AvManagerSetNearNameTagMask(0);
    EXPECT_EQ(item->m_flags & AV_FLAG_NAME_MASK_B, 0u);
}

// ---- Selection switch ------------------------------------------------------------------------------------

TEST_F(AvManagerTest, TheSelectionSwitchNests) {
    CAvTestView* view = NamedView(2, 0, 0);
    // No mask is set here, so the hover is what makes the tag show. Without a shown tag, disabling
    // the selection would have nothing to hide. The message for showing it is dropped by the next
    // line.
    view->SetFlags(AV_FLAG_HOVER, true);
    TakeMsgs();
    AvManagerDisableSelection();
    EXPECT_FALSE(AvManagerSelectionIsEnabled());
    EXPECT_NE(view->m_flags & AV_FLAG_NO_SELECTION, 0u);
    std::vector<AvTestMsg> msgs = TakeMsgs();
    ASSERT_EQ(msgs.size(), 1u);
    EXPECT_EQ(msgs[0].id, AV_MSG_NAME_TAG_HIDE);

    // The switch is a counter that here goes 0, -1, -2, -1, 0. Selection is off while it is below
    // zero, and the views' flags change only on the step from 0 to -1 and on the step back.
    AvManagerDisableSelection(); // nested: no work
    AvManagerEnableSelection();
    EXPECT_FALSE(AvManagerSelectionIsEnabled());
    EXPECT_NE(view->m_flags & AV_FLAG_NO_SELECTION, 0u);
    AvManagerEnableSelection();
    EXPECT_TRUE(AvManagerSelectionIsEnabled());
    EXPECT_EQ(view->m_flags & AV_FLAG_NO_SELECTION, 0u);
    msgs = TakeMsgs();
    ASSERT_EQ(msgs.size(), 1u);
    EXPECT_EQ(msgs[0].id, AV_MSG_NAME_TAG_SHOW);
}

TEST_F(AvManagerTest, TwoEnablesAfterOneDisableLeaveOneToSpare) {
    CAvTestView* view = AddView(2, 0, 0);
    // The counter runs -1, 0, +1, 0, -1 through this test. It is not held at 0, so a surplus
    // enable uses up one later disable.
    AvManagerDisableSelection();
    AvManagerEnableSelection();
    AvManagerEnableSelection(); // the counter at +1
    EXPECT_TRUE(AvManagerSelectionIsEnabled());
    AvManagerDisableSelection(); // back to 0: nothing happens
    EXPECT_TRUE(AvManagerSelectionIsEnabled());
    EXPECT_EQ(view->m_flags & AV_FLAG_NO_SELECTION, 0u);
    AvManagerDisableSelection();
    EXPECT_FALSE(AvManagerSelectionIsEnabled());
    EXPECT_NE(view->m_flags & AV_FLAG_NO_SELECTION, 0u);
}

// ---- Focus, state and camera -----------------------------------------------------------------------------

TEST_F(AvManagerTest, TheFocusOnAnotherThanThePlayersOwnAgentIsObserving) {
    // Player 7 owns agent 5. The manager finds its own agent through these two hooks and compares
    // the focus with it, so focusing 5 is not observing and focusing 6 is.
    g_avModuleHooks.missionGetPlayerId = [] { return 7u; };
    g_avModuleHooks.charPlayerGetAgent = [](uint32_t player) { return player == 7 ? 5u : 0u; };
    AddView(5, 0, 0);
    AddView(6, 0, 0);
    AvManagerSetFocusAgent(5);
    EXPECT_EQ(AvManagerGetFocusAgent(), 5u);
    EXPECT_EQ(AvManagerTestState(AV_STATE_NOT_OWN), 0u);
    EXPECT_FALSE(AvManagerIsObserving());
    AvManagerSetFocusAgent(6);
    EXPECT_NE(AvManagerTestState(AV_STATE_NOT_OWN), 0u);
    EXPECT_TRUE(AvManagerIsObserving());
    AvManagerSetFocusAgent(12); // no view: the id is kept but not reported
    EXPECT_EQ(AvManagerGetFocusAgent(), 0u);
    AvManagerSetFocusAgent(5);
    EXPECT_FALSE(AvManagerIsObserving());
    // The mission's observer state is enough by itself: the focus is still the player's own agent
    // 5.
    g_avModuleHooks.missionIsObserver = [] { return 1u; };
    EXPECT_TRUE(AvManagerIsObserving());
}

TEST_F(AvManagerTest, AFocusChangeReappliesTheMasksToBothViews) {
    AvManagerSetNameTagMask(AV_VIEW_GADGET);
    CAvTestView* first = AddView(5, 0, 0);
    CAvTestView* second = AddView(6, 0, 0);
    AvManagerSetFocusAgent(5);
    // Both flags are cleared by hand although the mask covers both views. Finding them set again
    // shows that the change of focus went over the view that lost it as well as the one that
    // gained it.
    first->SetFlags(AV_FLAG_NAME_MASK_A, false);
    second->SetFlags(AV_FLAG_NAME_MASK_A, false);
    AvManagerSetFocusAgent(6);
    EXPECT_NE(first->m_flags & AV_FLAG_NAME_MASK_A, 0u);
    EXPECT_NE(second->m_flags & AV_FLAG_NAME_MASK_A, 0u);
}

TEST_F(AvManagerTest, StartupClearsTheFocusMasksSelectionAndState) {
    // Every piece of state is first moved off its starting value, including a disable and an alert
    // that are never undone, so the checks below pass only if the restart resets it.
    AddView(5, 0, 0);
    AvManagerSetFocusAgent(5);
    AvManagerSetFocusPoint({1, 2, 3});
    AvManagerSetNameTagMask(AV_VIEW_GADGET);
    AvManagerDisableSelection();
    AvManagerSetState(AV_STATE_CUTSCENE);
    AvManagerAlertAdd();
    AvManagerShutdown();
    AvManagerStartup();
    // Shutdown removed view 5, so a new view is entered to see which mask and selection flags the
    // restarted manager gives it.
    CAvTestView* view = AddView(6, 0, 0);
    EXPECT_EQ(AvManagerGetFocusAgent(), 0u);
    EXPECT_EQ(AvManagerGetFocusPoint().z, 0.0f);
    EXPECT_EQ(view->m_flags & (AV_FLAG_NAME_MASK_A | AV_FLAG_NO_SELECTION), 0u);
    EXPECT_TRUE(AvManagerSelectionIsEnabled());
    EXPECT_EQ(AvManagerTestState(~0u), 0u);
    EXPECT_FALSE(AvManagerAlertActive());
}

TEST_F(AvManagerTest, TheAlertCountCountsAndMustNotGoBelowZero) {
    AvManagerAlertAdd();
    AvManagerAlertAdd();
    AvManagerAlertRelease();
    EXPECT_TRUE(AvManagerAlertActive());
    AvManagerAlertRelease();
    EXPECT_FALSE(AvManagerAlertActive());
    // The death test runs the release in a child process, so the failed assertion ends only that
    // process and the count here stays at 0. The text must appear in what the child writes to its
    // error output.
    EXPECT_DEATH(AvManagerAlertRelease(), "s_refCountAlert");
}

TEST_F(AvManagerTest, TheCameraGivesItsGroundDirectionAndDistances) {
    // From eye to target is (30, 40, 300). On the ground that is (30, 40) with length 50, hence
    // 0.6 and 0.8; the height plays no part. Distances are measured from the eye: z from -300 to
    // 100 gives 400.
    AvManagerSetCamera({100, 100, -300}, {130, 140, 0});
    const MathVec2 direction = AvManagerGetCameraDirection2d();
    EXPECT_NEAR(direction.x, 0.6f, 1e-6f);
    EXPECT_NEAR(direction.y, 0.8f, 1e-6f);
    EXPECT_FLOAT_EQ(AvManagerGetCameraDistance({100, 100, 100}), 400);
    EXPECT_EQ(AvManagerGetCameraEye().z, -300.0f);
    // With eye and target above one another the ground vector has length 0 and cannot be
    // normalized, so callers must expect a direction of (0, 0) and not rely on a unit vector.
    AvManagerSetCamera({0, 0, -300}, {0, 0, 0}); // straight down: no ground direction
    EXPECT_EQ(AvManagerGetCameraDirection2d().x, 0.0f);
    EXPECT_EQ(AvManagerGetCameraDirection2d().y, 0.0f);
}
