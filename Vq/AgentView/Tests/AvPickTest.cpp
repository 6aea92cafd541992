// AvPickTest.cpp: the view under the cursor (near cut, priority cap, hover marks) and the target cycle
// around the focus view (scores, next and previous, sideways wrap, a new mask, a removed view).
#include "Vq/AgentView/Tests/AvTestView.h"

#include "Engine/Gr/Gr.h"
#include "Engine/Map/Tests/MapFakeLayers.h"
#include "Vq/AgentView/AgentView.h"
#include "Vq/AgentView/AvPick.h"

#include <cmath>

namespace {

constexpr uint32_t AV_PICK_TEST_TYPE = 0x800; // a view kind of its own, so masks pick these views only
constexpr uint32_t AV_PICK_TEST_OTHER = 0x1;
constexpr float AV_PICK_TEST_EYE_Z = -50; // the camera's height: the rays run level, through the views

// A view of the test kind with a priority and a cylinder of radius 5 and height 100.
class CAvPickView : public CAvTestView {
public:
    CAvPickView(uint32_t agent, uint32_t type, unsigned priority)
        : CAvTestView(agent, type), m_priority(priority) {}
    uint32_t Filter(uint32_t mask, unsigned* priority) override {
        *priority = m_priority;
        return mask & m_type;
    }
    unsigned m_priority;
};

class AvPickTest : public AvViewFixture {
protected:
    void TearDown() override {
        AvTargetCycleReset();
        AvViewFixture::TearDown();
    }
    CAvPickView* View(uint32_t agent, float x, float y, unsigned priority = 0,
                      uint32_t type = AV_PICK_TEST_TYPE, MathVec2 facing = {1, 0}) {
        AddAgent(agent, x, y, facing);
        CAvPickView* view = new CAvPickView(agent, type, priority);
        view->SetModel(Model(5, 100));
        AvManagerAdd(view);
        return view;
    }
    // The camera at eye looking along +y, level, on the device and in the manager; a render pass marks the
    // views seen in this frame.
    static void Look(MathVec3 eye) {
        const MathVec3 target = {eye.x, eye.y + 1000, eye.z}, up = {0, 0, -1};
        GrTransformSetIdentity(GR_TRANSFORM_PROJECTION);
        // Why the short depth: the ray starts at the near plane (depth / 1024), here 0.1 units from the eye.
        GrTransformPerspective(GR_TRANSFORM_PROJECTION, 0.8f, 102.4f, 1, GR_PERSPECTIVE_VERTICAL);
        GrTransformSetIdentity(GR_TRANSFORM_VIEW);
        GrTransformLookAt(GR_TRANSFORM_VIEW, &eye, &target, &up);
        AvManagerSetCamera(eye, target);
        TArray<HGrModel> models;
        AvManagerCollectModels(0.02f, &models);
        for (unsigned i = 0; i < models.Count(); ++i) HandleClose(models[i]);
    }
    static uint32_t Pick(uint32_t mask = AV_PICK_TEST_TYPE) {
        IAgentView::CAgent* view = AvManagerPickAgent(mask, {0, 0});
        return view ? view->m_agentId : 0;
    }
    static uint32_t Id(IAgentView::CAgent* view) { return view ? view->m_agentId : 0; }
};

} // namespace

// ---- Picking ---------------------------------------------------------------------------------------------

TEST_F(AvPickTest, HitsNearerThanNineTenthsOfTheFocusAreNeverPicked) {
    // The focus, 100 units ahead at the eye's height: near cut 90.
    View(1, 0, 100, 0, AV_PICK_TEST_OTHER)->m_position.z = AV_PICK_TEST_EYE_Z;
    AvManagerSetFocusAgent(1);
    struct Case {
        float nearY;
        uint32_t picked;
    };
    // The view at nearY (its side at nearY - 5) against one farther behind it.
    const Case cases[] = {{80, 3}, {94, 3}, {100, 2}, {120, 2}};
    CAvPickView* nearView = View(2, 0, 0);
    CAvPickView* farView = View(3, 0, 400);
    Look({0, 0, AV_PICK_TEST_EYE_Z});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nearY);
        nearView->m_position.y = c.nearY;
        EXPECT_EQ(Pick(), c.picked);
    }
    // Without a focus view the cut is 500 units.
    AvManagerSetFocusAgent(0);
    nearView->m_position.y = 450;
    EXPECT_EQ(Pick(), 0u);
    farView->m_position.y = 550;
    EXPECT_EQ(Pick(), 3u);
}

TEST_F(AvPickTest, APriorityPastTheLimitIsCappedAndStillPicked) {
    View(2, 0, 300, 30); // 200 x 30 + 295 is past 5,000: 5,000
    Look({0, 0, AV_PICK_TEST_EYE_Z});
    EXPECT_EQ(Pick(), 2u);
    View(3, 0, 600, 1); // 200 + 595 beats the capped one although it lies farther
    Look({0, 0, AV_PICK_TEST_EYE_Z});
    EXPECT_EQ(Pick(), 3u);
    // A view the mask does not pass, or one not seen in this frame, is never picked.
    EXPECT_EQ(Pick(AV_PICK_TEST_OTHER), 0u);
    ManagerFindAgent(2)->m_partition.words[0] = ManagerFindAgent(2)->m_partition.words[1] = 0;
    ManagerFindAgent(3)->m_partition.words[0] = ManagerFindAgent(3)->m_partition.words[1] = 0;
    EXPECT_EQ(Pick(), 0u);
}

TEST_F(AvPickTest, HoverIsEnteredCloseToTheRayAndKeptFartherOut) {
    CAvPickView* view = View(2, 0, 400); // radius 5: enters within 15 units of the ray, stays within 55
    struct Step {
        float eyeX;
        bool hovered;
    };
    const Step steps[] = {{-30, false}, {-12, true}, {-40, true}, {-70, false}, {-40, false}};
    for (const Step& s : steps) {
        SCOPED_TRACE(s.eyeX);
        Look({s.eyeX, 0, AV_PICK_TEST_EYE_Z});
        Pick();
        EXPECT_EQ((view->m_flags & AV_FLAG_HOVER) != 0, s.hovered);
    }
    Look({-12, 0, AV_PICK_TEST_EYE_Z});
    Pick();
    ASSERT_NE(view->m_flags & AV_FLAG_HOVER, 0u);
    AvManagerClearHover();
    EXPECT_EQ(view->m_flags & AV_FLAG_HOVER, 0u);

    // Disabled selection and the no-hover state drop the mark at the next pick and set none.
    for (bool disabled : {true, false}) {
        Pick();
        ASSERT_NE(view->m_flags & AV_FLAG_HOVER, 0u);
        if (disabled)
            AvManagerDisableSelection();
        else
            AvManagerSetState(AV_STATE_NO_HOVER);
        Pick();
        EXPECT_EQ(view->m_flags & AV_FLAG_HOVER, 0u);
        Pick();
        EXPECT_EQ(view->m_flags & AV_FLAG_HOVER, 0u);
        if (disabled)
            AvManagerEnableSelection();
        else
            AvManagerClearState(AV_STATE_NO_HOVER);
    }
    // A hovered view that goes leaves the list: a later clear touches nothing freed (ASan).
    Pick();
    AvManagerRemove(view);
    AvManagerClearHover();
}

// The interface hands one agent to the hover (the shown target, a locked hover): it alone is marked, until the
// next pick's upkeep or clear; what cannot be hovered leaves none marked.
TEST_F(AvPickTest, SetHoverMarksTheOneAgentOnly) {
    CAvPickView* near = View(2, 0, 400);
    CAvPickView* other = View(3, 300, 400);
    Look({-12, 0, AV_PICK_TEST_EYE_Z});
    Pick();
    ASSERT_NE(near->m_flags & AV_FLAG_HOVER, 0u);
    AvSelectSetHover(3);
    EXPECT_EQ(near->m_flags & AV_FLAG_HOVER, 0u);
    EXPECT_NE(other->m_flags & AV_FLAG_HOVER, 0u);
    AvClearHover(); // the mark is in the list: the clear reaches it
    EXPECT_EQ(other->m_flags & AV_FLAG_HOVER, 0u);

    struct Case {
        const char* what;
        uint32_t agent;
        bool disabled, noHover;
    };
    const Case cases[] = {
        {"none", 0, false, false},
        {"no view", 99, false, false},
        {"selection disabled", 3, true, false},
        {"no-hover state", 3, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AvSelectSetHover(2);
        ASSERT_NE(near->m_flags & AV_FLAG_HOVER, 0u);
        if (c.disabled) AvManagerDisableSelection();
        if (c.noHover) AvManagerSetState(AV_STATE_NO_HOVER);
        AvSelectSetHover(c.agent);
        EXPECT_EQ((near->m_flags | other->m_flags) & AV_FLAG_HOVER, 0u);
        if (c.disabled) AvManagerEnableSelection();
        if (c.noHover) AvManagerClearState(AV_STATE_NO_HOVER);
    }
}

// ---- Target cycle ----------------------------------------------------------------------------------------

TEST_F(AvPickTest, CycleScoresWeighTheTurnAgainstTheDistance) {
    View(1, 0, 0, 0, AV_PICK_TEST_OTHER, {0, 1}); // the focus faces +y
    AvManagerSetFocusAgent(1);
    CAvPickView* behind = View(2, 0, -10);
    CAvPickView* ahead = View(3, 0, 15);
    CAvPickView* far = View(4, 100, 0, 6);                      // 750 x 6 + 5 + 100 is past 4,500
    EXPECT_EQ(Id(AvTargetCycleNearest(AV_PICK_TEST_TYPE)), 3u); // the origin is the focus view from here on
    float score = 0;
    ASSERT_TRUE(AvTargetCycleScore(behind, AV_PICK_TEST_TYPE, &score));
    EXPECT_NEAR(score, 20, 1e-4f);
    ASSERT_TRUE(AvTargetCycleScore(ahead, AV_PICK_TEST_TYPE, &score));
    EXPECT_NEAR(score, 15, 1e-4f);
    EXPECT_FALSE(AvTargetCycleScore(far, AV_PICK_TEST_TYPE, &score)); // past 4,500
    far->m_priority = 5;
    ASSERT_TRUE(AvTargetCycleScore(far, AV_PICK_TEST_TYPE, &score));
    EXPECT_NEAR(score, 3855, 1e-2f);
    behind->m_priority = 1; // 750 per priority step
    ASSERT_TRUE(AvTargetCycleScore(behind, AV_PICK_TEST_TYPE, &score));
    EXPECT_NEAR(score, 770, 1e-3f);
}

TEST_F(AvPickTest, NextAndPreviousWalkTheScoresAndWrap) {
    View(1, 0, 0, 0, AV_PICK_TEST_OTHER, {0, 1});
    AvManagerSetFocusAgent(1);
    View(2, 0, 30);
    View(3, 0, 10);
    View(4, 0, 20);
    EXPECT_EQ(Id(AvTargetCycleNext(AV_PICK_TEST_TYPE)), 3u);
    EXPECT_EQ(Id(AvTargetCycleNext(AV_PICK_TEST_TYPE)), 4u);
    EXPECT_EQ(Id(AvTargetCycleNext(AV_PICK_TEST_TYPE)), 2u);
    EXPECT_EQ(Id(AvTargetCycleNext(AV_PICK_TEST_TYPE)), 3u); // all visited: from the head again
    EXPECT_EQ(Id(AvTargetCycleNext(AV_PICK_TEST_TYPE)), 4u);
    // The list is now 2 3 4 (each wrap moved the one taken to the tail): back from 4, then from the tail.
    EXPECT_EQ(Id(AvTargetCyclePrevious(AV_PICK_TEST_TYPE)), 3u);
    EXPECT_EQ(Id(AvTargetCyclePrevious(AV_PICK_TEST_TYPE)), 2u);
    EXPECT_EQ(Id(AvTargetCyclePrevious(AV_PICK_TEST_TYPE)), 4u);

    // A new mask restarts at the nearest of its views.
    View(5, 0, 5, 0, AV_PICK_TEST_TYPE | 0x1000);
    View(6, 0, 2, 0, 0x1000);
    EXPECT_EQ(Id(AvTargetCycleNext(0x1000)), 6u);
    EXPECT_EQ(Id(AvTargetCycleNext(AV_PICK_TEST_TYPE)), 5u);

    // Without a focus view nothing is cycled.
    AvManagerSetFocusAgent(0);
    EXPECT_EQ(AvTargetCycleNext(AV_PICK_TEST_TYPE), nullptr);
    EXPECT_EQ(AvTargetCycleNearest(AV_PICK_TEST_TYPE), nullptr);
}

TEST_F(AvPickTest, ARemovedCurrentViewHandsOnToTheNextVisited) {
    View(1, 0, 0, 0, AV_PICK_TEST_OTHER, {0, 1});
    AvManagerSetFocusAgent(1);
    View(2, 0, 10);
    View(3, 0, 20);
    View(4, 0, 30);
    AvTargetCycleNext(AV_PICK_TEST_TYPE);
    AvTargetCycleNext(AV_PICK_TEST_TYPE);
    AvTargetCycleNext(AV_PICK_TEST_TYPE); // visited 2 3 4, current 4
    AvTargetCyclePrevious(AV_PICK_TEST_TYPE);
    ASSERT_EQ(Id(AvTargetCycleNext(AV_PICK_TEST_TYPE)), 4u);
    AvManagerRemove(ManagerFindAgent(4));                    // none after it: the one before
    EXPECT_EQ(Id(AvTargetCycleNext(AV_PICK_TEST_TYPE)), 2u); // 3 was current; the list is 3 2
    AvManagerRemove(ManagerFindAgent(2));                    // the current again: 3 before it takes over
    EXPECT_EQ(Id(AvTargetCycleNext(AV_PICK_TEST_TYPE)), 3u);
    AvManagerRemove(ManagerFindAgent(3));
    EXPECT_EQ(AvTargetCycleNext(AV_PICK_TEST_TYPE), nullptr);
}

TEST_F(AvPickTest, SidewaysTakesTheNearestOnThatSideAndWrapsToTheFarSide) {
    View(1, 0, 0, 0, AV_PICK_TEST_OTHER, {0, 1});
    AvManagerSetFocusAgent(1);
    Look({0, -200, AV_PICK_TEST_EYE_Z});
    const CAvPickView* a = View(2, -60, 100);
    View(3, 0, 100);
    const CAvPickView* b = View(4, 40, 100);
    View(5, 0, -300); // behind the camera: never
    // Which world side is the screen's right follows from the camera; 3 projects to x 0.
    float sa[2], sb[2];
    GrTransformProjectPoint(sa, &a->m_position);
    GrTransformProjectPoint(sb, &b->m_position);
    ASSERT_NE(sa[0] < 0, sb[0] < 0);
    const uint32_t right = sa[0] > 0 ? 2 : 4, left = right == 2 ? 4 : 2;
    EXPECT_EQ(Id(AvTargetCycleSideways(AV_PICK_TEST_TYPE, true)), right);  // from x 0: the nearest right
    EXPECT_EQ(Id(AvTargetCycleSideways(AV_PICK_TEST_TYPE, true)), left);   // none right of it: the leftmost
    EXPECT_EQ(Id(AvTargetCycleSideways(AV_PICK_TEST_TYPE, false)), right); // none left of it: the rightmost
    EXPECT_EQ(Id(AvTargetCycleSideways(AV_PICK_TEST_TYPE, false)), 3u);
    AvManagerRemove(ManagerFindAgent(2));
    AvManagerRemove(ManagerFindAgent(4));
    EXPECT_EQ(Id(AvTargetCycleSideways(AV_PICK_TEST_TYPE, true)), 3u); // alone: it stays
}
