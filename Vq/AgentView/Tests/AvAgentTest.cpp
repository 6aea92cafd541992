// AvAgentTest.cpp: the base of the agent views: following the agent's facing and position, the ground and the
// model's placement on it, the name-tag rule and the messages flag changes send, fading by the camera
// distance, the ray tests and the floating texts.
#include "Vq/AgentView/Tests/AvTestView.h"

#include "Vq/Const/ConstSkill.h"

#include <cmath>

namespace {

// Drives the base of the agent views through a test view and checks what comes out. A test changes
// the agent in the shown world, a flag, or manager state such as focus, camera and selection, then
// calls Update, UpdateFade or a setter. It compares the view's fields, the model instance and the
// messages the view sent. Update is what carries an agent's new facing or position into the view,
// so checks on those follow it. TakeMsgs empties the message list, so tests also call it to
// discard what their setup sent.
constexpr float AV_AGENT_TEST_PI = 3.14159265f;
const wchar AV_AGENT_TEST_NAME[] = u"Tamsin";

// Helpers that write straight into the shown agent, with no rotation or walk in between, so a test
// decides exactly what the view finds at its next Update.
class AvAgentTest : public AvViewFixture {
protected:
    // The agent's facing in the shown world, as a rotation would leave it.
    static void Face(uint32_t agent, MathVec2 facing) { Shown(agent)->facing = facing; }
    // Puts the agent down at once. No velocity or travel time is involved, unlike the AgentMove
    // used by the velocity test.
    static void Move(uint32_t agent, float x, float y, uint32_t plane = 0) {
        Shown(agent)->Place({x, y, plane, 0});
    }
    // Gives the view a name, without which targeting it would send no tag message. The two colours
    // differ so that a test can tell a tag shown by proximity (0xFF808080) from one shown by
    // highlighting or targeting (0xFF00FF00); 77 comes back in the message's extra field.
    static CAvTestView* NamedView(uint32_t agent, float x, float y) {
        CAvTestView* view = AddView(agent, x, y);
        view->m_tag = {AV_AGENT_TEST_NAME, 0, 0xFF00FF00, 0xFF808080, 77};
        return view;
    }
};

} // namespace

// ---- Facing ----------------------------------------------------------------------------------------------

TEST_F(AvAgentTest, AnAgentWithoutFacingFacesAlongX) {
    // A zero facing vector has no angle, so the view is expected to fall back to (1, 0) and angle
    // 0 before its first Update.
    AddAgent(4, 100, 200, {0, 0});
    CAvTestView* view = new CAvTestView(4, AV_VIEW_GADGET);
    AvManagerAdd(view);
    EXPECT_EQ(view->m_facing[0], 1.0f);
    EXPECT_EQ(view->m_facing[1], 0.0f);
    EXPECT_EQ(view->m_facingAngle, 0.0f);
    EXPECT_EQ(view->m_forward.x, 1.0f);
    // Still facing nowhere, the agent is not turned to every frame.
    view->Update(0.1f);
    EXPECT_EQ(view->m_facing[0], 1.0f);
    EXPECT_EQ(view->m_facingAngle, 0.0f);
    EXPECT_EQ(view->m_flags & (AV_FLAG_TURNING_POS | AV_FLAG_TURNING_NEG), 0u);
}

TEST_F(AvAgentTest, ANewViewTakesTheAgentsPlaceOnTheGroundAndStartsUnmarked) {
    AddAgent(6, -300, 250, {0, 1});
    // z grows downward: a ground altitude of -30 with the view one unit above it gives the -31
    // expected below.
    MapFakeGetScript().altitude = -30;
    // The view lives on the stack and this test neither adds it to the manager nor updates it, so
    // the values checked are those construction leaves.
    CAvTestView view(6, AV_VIEW_ITEM);
    EXPECT_EQ(view.m_position.x, -300.0f);
    EXPECT_EQ(view.m_position.y, 250.0f);
    EXPECT_EQ(view.m_position.z, -31.0f); // standing, it would not be placed again before it moves
    EXPECT_FLOAT_EQ(view.m_facingAngle, AV_AGENT_TEST_PI / 2);
    EXPECT_EQ(view.m_flags, 0u);
    EXPECT_EQ(view.m_opacity, 255);
    EXPECT_EQ(view.m_targetOpacity, 255);
    EXPECT_EQ(view.m_scale, 1.0f);
    EXPECT_EQ(view.m_groundCache.x, -300.0f);
    // Not seen in any collection yet.
    EXPECT_FALSE(AvManagerIsVisible(&view));
}

TEST_F(AvAgentTest, ASmallTurnSnapsAtOnce) {
    CAvTestView* view = AddView(3, 0, 0);
    // Half a degree is about 0.0087 rad. In 0.001 s the slowest turning rate of 5 rad/s would
    // cover just 0.005 rad, so reaching the target in one Update proves the snap.
    const float target = 0.5f * AV_AGENT_TEST_PI / 180;
    Face(3, {cosf(target), sinf(target)});
    view->Update(0.001f);
    // The comparison is exact on purpose: the angle must be taken afresh from the agent's facing,
    // since an angle built up from steps could differ in its last bits.
    EXPECT_EQ(view->m_facingAngle, atan2f(sinf(target), cosf(target)));
    EXPECT_EQ(view->m_facing[0], cosf(target));
    EXPECT_EQ(view->m_facing[1], sinf(target));
    // The turning flag is still set in the frame that lands on the target and goes in the
    // following one, which finds nothing left to turn.
    EXPECT_EQ(view->m_flags & (AV_FLAG_TURNING_POS | AV_FLAG_TURNING_NEG), AV_FLAG_TURNING_POS);
    view->Update(0.001f); // facing as the agent: the turn is over
    EXPECT_EQ(view->m_flags & (AV_FLAG_TURNING_POS | AV_FLAG_TURNING_NEG), 0u);
}

TEST_F(AvAgentTest, AQuarterTurnSlowsToFiveRadiansASecondAndEndsOnTheTarget) {
    struct Case {
        MathVec2 facing;
        float sign;
        uint32_t flag;
    };
    // A turn from +x towards +y raises the angle and sets the positive flag; towards -y it lowers
    // the angle and sets the negative one.
    const Case cases[] = {{{0, 1}, 1, AV_FLAG_TURNING_POS}, {{0, -1}, -1, AV_FLAG_TURNING_NEG}};
    uint32_t agent = 10;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sign);
        // Each case takes a new agent id, so its view starts again from angle 0 with no turn under
        // way.
        CAvTestView* view = AddView(++agent, 0, 0);
        Face(agent, c.facing);
        const float dt = 0.01f, target = c.sign * AV_AGENT_TEST_PI / 2;
        view->Update(dt);
        EXPECT_NEAR(view->m_facingAngle, c.sign * 0.1f, 1e-5f); // 20 / pi x pi / 2 = 10 rad/s
        EXPECT_NE(view->m_flags & c.flag, 0u);
        unsigned steps = 1;
        // Ending on exact equality works because the last step sets the target angle itself.
        // Halving the quarter turn takes about 11 frames and the rest at 5 rad/s about 16, so the
        // limit of 100 merely stops a turn that would not end.
        while (view->m_facingAngle != atan2f(c.facing.y, c.facing.x) && steps < 100) {
            const float before = view->m_facingAngle, left = fabsf(target - before);
            // The rate is proportional to the angle left, with a floor of 5 rad/s. The floor takes
            // over at pi / 4, where pi / 4 x 20 / pi = 5; without it the turn would creep ever
            // more slowly towards its target.
            const float rate = fmaxf(5.0f, left * 20 / AV_AGENT_TEST_PI);
            view->Update(dt);
            ++steps;
            const float turned = fabsf(view->m_facingAngle - before);
            if (view->m_facingAngle != atan2f(c.facing.y, c.facing.x))
                EXPECT_NEAR(turned, rate * dt, 1e-4f);
            else
                EXPECT_LE(turned, rate * dt + 1e-5f); // the last step stops on the target
            EXPECT_NE(view->m_flags & c.flag, 0u);
        }
        EXPECT_LT(steps, 100u);
        EXPECT_EQ(view->m_facing[0], c.facing.x);
        EXPECT_EQ(view->m_facing[1], c.facing.y);
        view->Update(dt);
        EXPECT_EQ(view->m_flags & (AV_FLAG_TURNING_POS | AV_FLAG_TURNING_NEG), 0u);
    }
}

TEST_F(AvAgentTest, ATurnAcrossTheBackTakesTheShortWay) {
    CAvTestView* view = AddView(3, 0, 0, AV_VIEW_GADGET);
    // The plain difference is -170 - 170 = -340 degrees. Brought into the range of a half turn it
    // is +20, so the view must keep turning in the positive direction.
    const float start = 170 * AV_AGENT_TEST_PI / 180, target = -170 * AV_AGENT_TEST_PI / 180;
    Face(3, {cosf(start), sinf(start)});
    // Bring the view fully round to 170 degrees first; a turn still under way would start the real
    // check from an unknown angle.
    for (unsigned i = 0; i < 100 && view->m_facing[0] != cosf(start); ++i) view->Update(0.1f);
    Face(3, {cosf(target), sinf(target)});
    // The frame is short on purpose: 0.01 s at 5 rad/s adds 0.05 to 2.967 rad, giving about 3.017.
    // That is still below pi, so the angle has not wrapped to a negative value and can be compared
    // with start.
    view->Update(0.01f);
    EXPECT_GT(view->m_facingAngle, start - 1e-4f); // turned on through pi, not back through 0
    EXPECT_NE(view->m_flags & AV_FLAG_TURNING_POS, 0u);
}

// ---- Position and ground ---------------------------------------------------------------------------------

TEST_F(AvAgentTest, AMovedAgentIsFollowedOntoTheGround) {
    CAvTestView* view = AddView(5, 0, 0);
    view->SetModel(Model(40, 80));
    MapFakeGetScript().altitude = -30;
    // Drop the ground queries made while the view was set up, so that the count below covers the
    // move alone.
    MapFakeGetAltitudeQueries().clear();
    Move(5, 100, -50);
    view->Update(0.05f);
    EXPECT_EQ(view->m_position.x, 100.0f);
    EXPECT_EQ(view->m_position.y, -50.0f);
    EXPECT_EQ(view->m_position.z, -31.0f); // one above the ground
    EXPECT_EQ(view->m_groundZ, -31.0f);
    EXPECT_EQ(view->m_groundNormal.y, 0.6f);
    ASSERT_EQ(MapFakeGetAltitudeQueries().size(), 1u);
    EXPECT_EQ(MapFakeGetAltitudeQueries()[0].radius, 10.0f); // a quarter of the radius above
    // The model instance is moved in the same Update as the view, not one frame later.
    EXPECT_EQ(Instance(view->m_model)->m_position.z, -31.0f);
    // Standing on the ground plane: no further query.
    view->Update(0.05f);
    EXPECT_EQ(MapFakeGetAltitudeQueries().size(), 1u);
}

TEST_F(AvAgentTest, AFailedGroundQueryKeepsTheLastGround) {
    CAvTestView* view = AddView(5, 0, 0);
    MapFakeGetScript().altitude = -30;
    Move(5, 100, 0);
    view->Update(0.05f);
    // From here the ground query fails. The view must still follow the agent in x and y while z
    // stays at the last known -31.
    MapFakeGetScript().altitudeFound = false;
    Move(5, 200, 0);
    view->Update(0.05f);
    EXPECT_EQ(view->m_position.x, 200.0f);
    EXPECT_EQ(view->m_position.z, -31.0f);
    EXPECT_NE(view->m_flags & AV_FLAG_GROUND_FAILED, 0u);
    // The cache keeps x 100, the place of the last successful query, rather than the 200 where the
    // query failed.
    EXPECT_EQ(view->m_groundCache.x, 100.0f);
    MapFakeGetScript().altitudeFound = true;
    MapFakeGetScript().altitude = -10;
    // A later query that succeeds replaces the old height and clears the failure flag, so one
    // failure does not hold the view at a stale z.
    Move(5, 210, 0);
    view->Update(0.05f);
    EXPECT_EQ(view->m_position.z, -11.0f);
    EXPECT_EQ(view->m_flags & AV_FLAG_GROUND_FAILED, 0u);
}

TEST_F(AvAgentTest, VelocityIsSmoothedWhileMovingAndZeroedOnStopping) {
    CAvTestView* view = AddView(8, 0, 0);
    AgentMove(8, {1000, 0, 0, 0}, 1, 0, 1);
    // The agent's own movement runs on the world's timer queue, apart from the frame time given to
    // Update, so the test has to advance both.
    AgContextGet()->world[WORLD_ASYNC].timerQueue.Advance(100);
    float vx, vy;
    AgentGetVelocity(&vx, &vy, 8);
    ASSERT_GT(vx, 0.0f);
    view->Update(0.1f);
    // The view starts at zero velocity and one update takes it half-way to the agent's: (0 + vx) /
    // 2.
    EXPECT_FLOAT_EQ(view->m_velocity.x, vx / 2);
    EXPECT_GT(view->m_position.x, 0.0f);
    AgentStop(8, 2);
    AgContextGet()->world[WORLD_ASYNC].timerQueue.Advance(1);
    // Two updates are needed: the first still finds a changed position, the second finds none and
    // sets the velocity to zero.
    view->Update(0.1f); // the last step of the move
    view->Update(0.1f); // standing where it was
    EXPECT_EQ(view->m_velocity.x, 0.0f);
    EXPECT_EQ(view->m_velocity.y, 0.0f);
}

TEST_F(AvAgentTest, TheFocusPointsNeighboursAreMarked) {
    CAvTestView* view = AddView(5, 0, 0);
    // The limit of 1500 is exclusive: a focus 1499 away marks the view, one at 1500 does not. The
    // flag is checked after an Update, since setting the focus point is not expected to change it
    // at once.
    AvManagerSetFocusPoint({1499, 0, 0});
    view->Update(0.1f);
    EXPECT_NE(view->m_flags & AV_FLAG_NEAR_FOCUS, 0u);
    AvManagerSetFocusPoint({1500, 0, 0});
    view->Update(0.1f);
    EXPECT_EQ(view->m_flags & AV_FLAG_NEAR_FOCUS, 0u);
}

// ---- Model placement -------------------------------------------------------------------------------------

TEST_F(AvAgentTest, TheModelStandsUprightPitchesOrLiesOnTheSlope) {
    // The map fake's ground rises along y: normal (0, 0.6, -0.8).
    struct Case {
        const char* name;
        bool pitches, aligned;
        MathVec2 facing;
        MathVec3 forward, up;
    };
    // Up is (0, 0, -1) because z grows downward. Facing (0, 1) laid onto the slope becomes (0,
    // 0.8, 0.6), square to the normal since 0.8 x 0.6 - 0.6 x 0.8 = 0. Facing (1, 0) already lies
    // in the slope, so pitching changes nothing there, while aligning still tips the up vector to
    // the normal.
    const Case cases[] = {
        {"upright", false, false, {0, 1}, {0, 1, 0}, {0, 0, -1}},
        {"pitched up the slope", true, false, {0, 1}, {0, 0.8f, 0.6f}, {0, 0.6f, -0.8f}},
        {"pitched across the slope", true, false, {1, 0}, {1, 0, 0}, {0, 0, -1}},
        {"aligned across the slope", false, true, {1, 0}, {1, 0, 0}, {0, 0.6f, -0.8f}},
        {"aligned up the slope", true, true, {0, 1}, {0, 0.8f, 0.6f}, {0, 0.6f, -0.8f}},
    };
    uint32_t agent = 20;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CAvTestView* view = AddView(++agent, 0, 0);
        // Pitching comes from the model's class, lying on the slope from the view's own setting,
        // which is why the cases can combine them freely.
        view->SetModel(Model(20, 60, c.pitches ? MODEL_CLASS_PITCH_WITH_SLOPE : 0));
        Face(agent, c.facing);
        Move(agent, 50, 50);
        // One second is enough to finish the quarter turn, which starts at 10 rad/s, so the model
        // is placed with the final facing.
        view->Update(1);
        // No Update follows, so the setter itself has to place the model again.
        view->SetGroundAligned(c.aligned);
        const MdlInstance* instance = Instance(view->m_model);
        EXPECT_NEAR(instance->m_forward.x, c.forward.x, 1e-5f);
        EXPECT_NEAR(instance->m_forward.y, c.forward.y, 1e-5f);
        EXPECT_NEAR(instance->m_forward.z, c.forward.z, 1e-5f);
        EXPECT_NEAR(instance->m_up.x, c.up.x, 1e-5f);
        EXPECT_NEAR(instance->m_up.y, c.up.y, 1e-5f);
        EXPECT_NEAR(instance->m_up.z, c.up.z, 1e-5f);
    }
}

TEST_F(AvAgentTest, TheModelsBoundsFollowTheScale) {
    CAvTestView* view = AddView(5, 0, 0);
    // The scale is set before there is a model, and SetModel must still apply it: radius 15 x 2 =
    // 30, height 70 x 2 = 140.
    view->SetScale(2, false);
    view->SetModel(Model(15, 70));
    EXPECT_EQ(view->m_bounds[0], 20.0f);
    EXPECT_EQ(view->m_bounds[1], 60.0f);
    EXPECT_EQ(view->Radius(), 30.0f);
    EXPECT_EQ(view->Height(), 140.0f);
    EXPECT_EQ(view->m_bounds[4], 10.0f);
    EXPECT_EQ(view->m_bounds[5], 12.0f);
    view->SetScale(0, true); // 0 counts as 1
    // Back to the model's own 15: bounds are worked out from the unscaled size each time, so
    // successive scales do not multiply.
    EXPECT_EQ(view->Radius(), 15.0f);
    EXPECT_EQ(view->Height(), 70.0f);
    EXPECT_EQ(Instance(view->m_model)->m_scale, 1.0f);
    view->SetScale(3, true);
    EXPECT_EQ(view->Radius(), 45.0f);
    EXPECT_EQ(Instance(view->m_model)->m_scale, 3.0f);
}

TEST_F(AvAgentTest, ANewModelTakesTheViewsOpacityAndAReleasedOneClosesAtTheNextUpdate) {
    CAvTestView* view = AddView(5, 0, 0);
    view->m_opacity = 90;
    HModel model = Model(20, 60);
    view->SetModel(model);
    EXPECT_EQ(Instance(model)->m_alpha, 90u);
    // Releasing empties the view's m_model at once but leaves the handle open; the manager's next
    // update closes it. The count therefore stays level after ReleaseModel and drops by one after
    // AvManagerUpdate.
    const unsigned handles = HandleGetLiveCount();
    view->ReleaseModel();
    EXPECT_EQ(view->m_model, nullptr);
    EXPECT_EQ(HandleGetLiveCount(), handles);
    AvManagerUpdate(0.1f);
    EXPECT_EQ(HandleGetLiveCount(), handles - 1);
}

// ---- Name tags -------------------------------------------------------------------------------------------

TEST_F(AvAgentTest, TheNameTagRule) {
    struct Case {
        uint32_t flags;
        bool shown;
    };
    // Hover, targeted, highlighted, emphasised or mask A is each enough alone. Near-focus and mask
    // B work just as a pair, and the reserved flag cancels that pair. No-selection overrules the
    // reasons it is combined with here.
    const Case cases[] = {
        {0, false},
        {AV_FLAG_HOVER, true},
        {AV_FLAG_TARGETED, true},
        {AV_FLAG_HIGHLIGHTED, true},
        {AV_FLAG_EMPHASISED, true},
        {AV_FLAG_NAME_MASK_A, true},
        {AV_FLAG_NO_SELECTION | AV_FLAG_TARGETED, false},
        {AV_FLAG_NEAR_FOCUS, false},
        {AV_FLAG_NAME_MASK_B, false},
        {AV_FLAG_NEAR_FOCUS | AV_FLAG_NAME_MASK_B, true},
        {AV_FLAG_NEAR_FOCUS | AV_FLAG_NAME_MASK_B | AV_FLAG_RESERVED, false},
        {AV_FLAG_NEAR_FOCUS | AV_FLAG_NAME_MASK_B | AV_FLAG_NO_SELECTION, false},
    };
    CAvTestView* view = AddView(5, 0, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        // The flags are passed in rather than read from the view, so a caller can ask about flags
        // the view does not hold, such as those before a change.
        EXPECT_EQ(view->IsNameTagShown(c.flags), c.shown);
    }
}

TEST_F(AvAgentTest, TargetingShowsTheTagAndOutlinesTheModelAndUntargetingHidesThem) {
    CAvTestView* view = NamedView(5, 0, 0);
    // Different values, 31 and 32, so that a message with the two swapped would fail.
    view->m_secondTag = {u"Level 3", 0, 31, 0, 32};
    view->SetModel(Model(20, 60));
    // Discard whatever the setup sent, so that the one message found next belongs to SetTargeted.
    TakeMsgs();
    view->SetTargeted(true);
    std::vector<AvTestMsg> msgs = TakeMsgs();
    ASSERT_EQ(msgs.size(), 1u);
    EXPECT_EQ(msgs[0].id, AV_MSG_NAME_TAG_SHOW);
    const AvNameTagMsg& tag = msgs[0].tag;
    EXPECT_EQ(tag.agent, 5u);
    EXPECT_EQ(tag.show, 1u);
    EXPECT_EQ(tag.show2, 1u);
    EXPECT_EQ(msgs[0].tagText, u"Tamsin");
    // The style depends on why the tag shows: 2 when targeted here, 1 when highlighted and 0 by
    // proximity in the colour test further down.
    EXPECT_EQ(tag.style, 2u);
    EXPECT_EQ(tag.color, 0xFF00FF00u);
    EXPECT_EQ(tag.extra, 77u);
    EXPECT_EQ(tag.targeted, 256u);
    EXPECT_EQ(msgs[0].secondText, u"Level 3");
    EXPECT_EQ(tag.secondValue1, 31u);
    EXPECT_EQ(tag.secondValue2, 32u);
    // Render mode 5 is the outlined state and 0 the plain one, to which untargeting has to return
    // the model.
    EXPECT_EQ(Instance(view->m_model)->m_renderModes[0], 5);

    view->SetTargeted(false);
    msgs = TakeMsgs();
    ASSERT_EQ(msgs.size(), 1u);
    EXPECT_EQ(msgs[0].id, AV_MSG_NAME_TAG_HIDE);
    EXPECT_EQ(msgs[0].agent, 5u);
    EXPECT_EQ(Instance(view->m_model)->m_renderModes[0], 0);
}

TEST_F(AvAgentTest, TheFocusAgentIsNotOutlined) {
    CAvTestView* view = NamedView(5, 0, 0);
    view->SetModel(Model(20, 60));
    // The focus agent is set before targeting. The targeted flag is still recorded; the outline
    // alone is left out.
    AvManagerSetFocusAgent(5);
    view->SetTargeted(true);
    EXPECT_NE(view->m_flags & AV_FLAG_TARGETED, 0u);
    EXPECT_EQ(Instance(view->m_model)->m_renderModes[0], 0);
}

TEST_F(AvAgentTest, ATagShownByProximityTakesItsColourUntilHighlighted) {
    CAvTestView* view = NamedView(5, 0, 0);
    view->SetFlags(AV_FLAG_NAME_MASK_B, true);
    EXPECT_TRUE(TakeMsgs().empty());
    // Mask B sent nothing by itself; near-focus completes the pair, and that change from hidden to
    // shown sends the message.
    view->SetFlags(AV_FLAG_NEAR_FOCUS, true);
    std::vector<AvTestMsg> msgs = TakeMsgs();
    ASSERT_EQ(msgs.size(), 1u);
    EXPECT_EQ(msgs[0].id, AV_MSG_NAME_TAG_SHOW);
    EXPECT_EQ(msgs[0].tag.show, 0u); // only near the focus, and not marked always-show
    EXPECT_EQ(msgs[0].tag.style, 0u);
    EXPECT_EQ(msgs[0].tag.color, 0xFF808080u);
    EXPECT_EQ(msgs[0].tag.targeted, 0u);
    EXPECT_TRUE(msgs[0].secondText.empty());

    // The tag is already on screen, so the new colour and style go out as a change rather than a
    // second show.
    view->SetHighlighted(true);
    msgs = TakeMsgs();
    ASSERT_EQ(msgs.size(), 1u);
    EXPECT_EQ(msgs[0].id, AV_MSG_NAME_TAG_CHANGE);
    EXPECT_EQ(msgs[0].tag.show, 1u);
    EXPECT_EQ(msgs[0].tag.style, 1u);
    EXPECT_EQ(msgs[0].tag.color, 0xFF00FF00u);

    // A flag that changes neither the style nor how the tag is shown sends nothing.
    view->SetEmphasised(true);
    EXPECT_TRUE(TakeMsgs().empty());
    // Old and new flags are the same, so the last argument alone forces the message out. That is
    // the way to resend a tag whose contents changed without a flag changing.
    view->UpdateNameTag(view->m_flags, view->m_flags, true);
    msgs = TakeMsgs();
    ASSERT_EQ(msgs.size(), 1u);
    EXPECT_EQ(msgs[0].id, AV_MSG_NAME_TAG_CHANGE);
}

TEST_F(AvAgentTest, AViewWithoutANameOrWithSelectionOffSendsNoTag) {
    CAvTestView* unnamed = AddView(5, 0, 0);
    unnamed->SetTargeted(true);
    EXPECT_TRUE(TakeMsgs().empty());
    CAvTestView* named = NamedView(6, 0, 0);
    // No-selection is set first, so neither targeting nor highlighting can bring the tag up,
    // although the view has a name.
    named->SetFlags(AV_FLAG_NO_SELECTION, true);
    named->SetTargeted(true);
    named->SetHighlighted(true);
    EXPECT_TRUE(TakeMsgs().empty());
}

TEST_F(AvAgentTest, RemovingAViewWithAShownTagHidesIt) {
    CAvTestView* view = NamedView(5, 0, 0);
    view->SetFlags(AV_FLAG_HOVER, true);
    // Takes the show message that hovering sent, leaving the hide as the sole message after
    // removal.
    TakeMsgs();
    AvManagerRemove(view);
    const std::vector<AvTestMsg> msgs = TakeMsgs();
    ASSERT_EQ(msgs.size(), 1u);
    EXPECT_EQ(msgs[0].id, AV_MSG_NAME_TAG_HIDE);
    EXPECT_EQ(msgs[0].agent, 5u);
}

TEST_F(AvAgentTest, SelectionOffGivesANewViewFlag512AndNoTag) {
    // Mask and selection are both set before the view exists, because this test is about the flags
    // a view receives when it is made.
    AvManagerSetNameTagMask(AV_VIEW_GADGET);
    AvManagerDisableSelection();
    CAvTestView* view = NamedView(5, 0, 0);
    EXPECT_NE(view->m_flags & AV_FLAG_NO_SELECTION, 0u);
    EXPECT_NE(view->m_flags & AV_FLAG_NAME_MASK_A, 0u);
    EXPECT_FALSE(view->IsNameTagShown(view->m_flags));
    EXPECT_TRUE(TakeMsgs().empty());
    // Enabling selection must reach the views that already exist: it lifts the block, and mask A
    // then lets the tag show, with one message.
    AvManagerEnableSelection();
    const std::vector<AvTestMsg> msgs = TakeMsgs();
    ASSERT_EQ(msgs.size(), 1u);
    EXPECT_EQ(msgs[0].id, AV_MSG_NAME_TAG_SHOW);
}

// ---- Fading ----------------------------------------------------------------------------------------------

TEST_F(AvAgentTest, TheModelFadesOutFrom4750To5000UnitsFromTheCamera) {
    struct Case {
        float distance;
        uint8_t target;
        uint32_t state, flags;
        uint8_t alpha;
    };
    // Opacity falls in proportion across the 250 units: at 4875, half-way, 200 - 125 x 200 / 250 =
    // 100. At 4750 nothing is taken off yet, and at 5000 nothing is left.
    const Case cases[] = {
        {4875, 200, 0, 0, 100},
        {4750, 200, 0, 0, 200},
        {1000, 200, 0, 0, 200},
        {4800, 255, 0, 0, 204}, // 255 - round(50 x 255 / 250 = 51)
        {5000, 200, 0, 0, 0},
        {5001, 200, 0, 0, 0},
        {1000, 200, AV_STATE_CUTSCENE, 0, 255}, // a cut-scene shows every view in full
        {1000, 200, AV_STATE_CUTSCENE, AV_FLAG_KEEP_OPACITY, 200},
    };
    uint32_t agent = 30;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.distance);
        CAvTestView* view = AddView(++agent, 0, 0);
        view->SetModel(Model(20, 60));
        view->SetTargetOpacity(c.target);
        view->SetKeepOpacity(c.flags != 0);
        AvManagerSetState(c.state);
        AvManagerSetCamera({c.distance, 0, 0}, {0, 0, 0});
        // Called directly rather than through Update, so no frame time enters and the expected
        // opacity must be there after one call.
        view->UpdateFade();
        // The state belongs to the manager, not to the view; left set, a cut-scene would show the
        // next case's view in full.
        AvManagerClearState(c.state);
        EXPECT_EQ(view->m_opacity, c.alpha);
        EXPECT_EQ(Instance(view->m_model)->m_alpha, c.alpha);
    }
}

// ---- Ray tests -------------------------------------------------------------------------------------------

TEST_F(AvAgentTest, RaysMeetTheUprightCylinderOfTheView) {
    CAvTestView* view = AddView(5, 0, 0);
    view->SetModel(Model(20, 60)); // stands from z 0 up to z -60
    const MathVec3 across = {1, 0, 0};
    float distance = 1000;
    // The ray runs along x from -100 and meets the near side at -20, hence the distance of 80.
    EXPECT_EQ(view->HitTest({-100, 0, -30}, across, &distance), 1u);
    EXPECT_NEAR(distance, 80, 1e-3f);
    // A hit shortens distance, and that value limits the next test, so it is set again before each
    // HitTest.
    distance = 1000;
    EXPECT_EQ(view->HitTest({-100, 0, -61}, across, &distance), 0u); // above the top
    distance = 50;
    EXPECT_EQ(view->HitTest({-100, 0, -30}, across, &distance), 0u); // beyond the distance

    EXPECT_EQ(view->ShapeTest({-100, 0, -30}, across, 1000, 0), 1u);
    EXPECT_EQ(view->ShapeTest({-100, 25, -30}, across, 1000, 0), 0u);     // beside the radius
    EXPECT_EQ(view->ShapeTest({-100, 25, -30}, across, 1000, 0.1f), 1u);  // within 20 + 100 x 0.1
    // ShapeTest measures to the ray's nearest approach to the axis, 100 units along, not to the
    // side at 80 as HitTest does, so a maximum of 99 is too short.
    EXPECT_EQ(view->ShapeTest({-100, 0, -30}, across, 99, 0), 0u);        // beyond the maximum
    // The slack grows with distance: 100 x 0.025 = 2.5, while the ray passes 5 above the top at
    // -60.
    EXPECT_EQ(view->ShapeTest({-100, 0, -65}, across, 1000, 0.025f), 0u); // above by more than the slack
    EXPECT_EQ(view->ShapeTest({0, 0, -100}, {0, 0, 1}, 1000, 0.5f), 0u);  // straight down: no approach

    // A view faded to nothing must not be picked, even by rays that hit it above.
    view->m_opacity = 0;
    distance = 1000;
    EXPECT_EQ(view->HitTest({-100, 0, -30}, across, &distance), 0u);
    EXPECT_EQ(view->ShapeTest({-100, 0, -30}, across, 1000, 0), 0u);
}

// ---- Floating texts --------------------------------------------------------------------------------------

TEST_F(AvAgentTest, FloatingTextsCarryTheirFields) {
    CAvTestView* view = AddView(5, 0, 0);
    const uint32_t color = 0xFFAA0011;
    view->ShowText(3, u"Blocked", &color, 8, 9);
    view->ShowNumber(11, 12, 13);
    view->ShowSkill(1, 21, 22, 23);
    // The style is manager state. Of the fields compared, it changes one of a skill's text, from 1
    // to 2, and it is put back so that later texts are not affected.
    AvManagerSetFloatingTextStyle(1);
    view->ShowSkill(1, 21, 22, 23);
    AvManagerSetFloatingTextStyle(0);
    view->ShowEffectText(31, 32, 33, 34);
    // Read from the skill table rather than written as a number, so the test holds when the
    // table's text ids change.
    const uint32_t name = ConstSkillGetData(1)->nameText;
    const std::vector<AvTestMsg> msgs = TakeMsgs();
    ASSERT_EQ(msgs.size(), 5u);
    EXPECT_EQ(msgs[0].id, AV_MSG_TEXT);
    EXPECT_EQ(msgs[0].text.agent, 5u);
    EXPECT_EQ(msgs[0].text.kind, 3u);
    EXPECT_EQ(msgs[0].tagText, u"Blocked");
    EXPECT_EQ(msgs[0].text.color, color);
    EXPECT_EQ(msgs[0].text.value1, 8u);
    EXPECT_EQ(msgs[0].text.value2, 9u);
    // The arguments do not keep their order in the message: ShowNumber(11, 12, 13) puts 13 in
    // field 0, 12 in field 7 and 11 in field 8, while ShowEffectText moves its last argument to
    // the front. Using a different value for each argument makes a misplaced one visible.
    const struct {
        unsigned id;
        uint32_t fields[10];
    } numbers[] = {
        {AV_MSG_NUMBER, {13, 0, 0, 0, 0, 0, 0, 12, 11, 0}},
        {AV_MSG_NUMBER, {23, name, 0, 7, 0, 1, 1, 22, 21, 0}},
        {AV_MSG_NUMBER, {23, name, 0, 7, 0, 1, 2, 22, 21, 0}},
        {AV_MSG_EFFECT_TEXT, {34, 31, 32, 33, 0, 0, 0, 0, 0, 0}},
    };
    // The first message is the plain text checked above, so the table's entries start at msgs[1].
    for (unsigned i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(msgs[i + 1].id, numbers[i].id);
        EXPECT_EQ(msgs[i + 1].number.agent, 5u);
        for (unsigned f = 0; f < 10; ++f) EXPECT_EQ(msgs[i + 1].number.fields[f], numbers[i].fields[f]) << f;
    }
}

TEST_F(AvAgentTest, NoFloatingTextWithoutSelectionFarFromTheCameraOrNearlyInvisible) {
    CAvTestView* view = AddView(5, 0, 0);
    // Tries all four kinds of text and returns how many messages came out. TakeMsgs empties the
    // list, so each call counts from zero.
    auto showAll = [&] {
        const uint32_t color = 0;
        view->ShowText(1, u"x", &color, 0, 0);
        view->ShowNumber(1, 2, 3);
        view->ShowSkill(1, 2, 3, 4);
        view->ShowEffectText(1, 2, 3, 4);
        return TakeMsgs().size();
    };
    AvManagerDisableSelection();
    EXPECT_EQ(showAll(), 0u);
    AvManagerEnableSelection();
    AvManagerSetCamera({5001, 0, 0}, {0, 0, 0});
    EXPECT_EQ(showAll(), 0u);
    // Exactly 5000 still shows the texts, 5001 does not. The camera then stays here, so the
    // opacity alone decides the checks below.
    AvManagerSetCamera({5000, 0, 0}, {0, 0, 0});
    EXPECT_EQ(showAll(), 4u);
    // The lowest target opacity that still lets texts through is 2; at 1 the view counts as nearly
    // invisible.
    view->SetTargetOpacity(1);
    EXPECT_EQ(showAll(), 0u);
    view->SetTargetOpacity(2);
    EXPECT_EQ(showAll(), 4u);
}

TEST_F(AvAgentTest, ASkillPastTheTableIsLoggedAndShowsNothing) {
    CAvTestView* view = AddView(5, 0, 0);
    // Created before the call so that it catches the error line.
    CLogRecorder log;
    // SKILLS is the first id past the table, so there is no entry to take a name from; the call
    // must log once and send nothing.
    view->ShowSkill(SKILLS, 1, 2, 3);
    EXPECT_TRUE(TakeMsgs().empty());
    EXPECT_EQ(log.Count(LOG_ERROR, "ShowSkill"), 1u);
}
