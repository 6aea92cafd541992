// AvGhostTest.cpp: the trigger queue on its clock, the action and effect records, and ghosts: their life by
// duration and by particles, the reuse of their records, their facing and the water registry.
#include "Vq/AgentView/AvGhost.h"
#include "Vq/AgentView/AvTrigger.h"
#include "Vq/AgentView/Tests/AvModelFixture.h"
#include "Vq/AgentView/Tests/AvTestScene.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using IAgentView::ActionChar;
using IAgentView::CTrigger;

namespace {

// The trigger receiver, the particle hook and the end callbacks are plain functions with no test
// object to write to, so these file-level variables carry switches into them and results out. Each
// fixture's SetUp resets the ones its own tests read, so nothing leaks from one test into the
// next.
std::vector<uintptr_t> s_ghostTestFired; // the data of each trigger delivered, in order
bool s_ghostTestRelease = false;
float s_ghostTestParticleTime = 0;
unsigned s_ghostTestEndCalls = 0;

// Reads the trigger's data before any release, because a released trigger's record may already be
// back in its pool. With the release switch off, the queue itself disposes of the trigger after
// delivery.
void AvGhostTestRecord(CTrigger* trigger) {
    s_ghostTestFired.push_back(trigger->m_data);
    if (s_ghostTestRelease) AvTriggerRelease(trigger);
}

// Returns the seconds that a ghost's particles still need once its emitters stop: 0 lets the ghost
// end at once, 0.5 keeps it fading for half a second.
float AvGhostTestParticles(HModel, bool) {
    return s_ghostTestParticleTime;
}

class AvTriggerTest : public ::testing::Test {
protected:
    void SetUp() override {
        s_ghostTestFired.clear();
        s_ghostTestRelease = false;
        AvTriggerResetClock();
    }
    // The order matters: the shutdown frees triggers still waiting, such as one with an infinite
    // delay, so the live count must then be zero. Only after that check are the pools emptied.
    void TearDown() override {
        AvTriggerShutdown();
        EXPECT_EQ(AvCharRecordLiveCount(), 0u);
        AvCharRecordPoolsClear();
    }
};

} // namespace

TEST_F(AvTriggerTest, FireInTimeOrderOnTheClockAndInfinityNever) {
    // The data values number the expected order of delivery, while creation runs 3, 1, 9, 2, so a
    // queue that kept creation order would fail.
    AvTriggerCreate(50, 0.3f, 3, nullptr, AvGhostTestRecord);
    AvTriggerCreate(50, 0.1f, 1, nullptr, AvGhostTestRecord);
    AvTriggerCreate(50, INFINITY, 9, nullptr, AvGhostTestRecord);
    AvTriggerCreate(50, 0.2f, 2, nullptr, AvGhostTestRecord);
    // The clock stands at 0.15 after this step, which reaches only the 0.1 trigger. The next 0.05
    // brings it to 0.2, and the huge step delivers the 0.3 one but still not the infinite one,
    // leaving a queue count of 1.
    AvTriggerAdvance(0.15);
    EXPECT_EQ(s_ghostTestFired, (std::vector<uintptr_t>{1}));
    AvTriggerAdvance(0.05); // exactly due counts
    EXPECT_EQ(s_ghostTestFired, (std::vector<uintptr_t>{1, 2}));
    AvTriggerAdvance(1e6);
    EXPECT_EQ(s_ghostTestFired, (std::vector<uintptr_t>{1, 2, 3}));
    EXPECT_EQ(AvTriggerQueueCount(), 1u);
    // A delay that is not a number is due at once; a negative one too.
    AvTriggerCreate(50, NAN, 4, nullptr, AvGhostTestRecord);
    AvTriggerCreate(50, -5, 5, nullptr, AvGhostTestRecord);
    AvTriggerAdvance(0.001);
    // Three earlier deliveries plus these two make five. Only the number is checked, not which of
    // the two came first.
    EXPECT_EQ(s_ghostTestFired.size(), 5u);
}

TEST_F(AvTriggerTest, ReleasedByItsReceiverIsFreedOnceWithItsActions) {
    // The receiver now releases the trigger in the middle of its own delivery, so the queue must
    // not free it a second time when the call returns.
    s_ghostTestRelease = true;
    CTrigger* trigger = AvTriggerCreate(50, 0.1f, 1, nullptr, AvGhostTestRecord);
    for (int i = 0; i < 2; ++i) {
        ActionChar* action = AvActionCharNew();
        ActionChar* sub = AvActionCharNew();
        action->m_subList.LinkTail(sub);
        trigger->m_actions.LinkTail(action);
        // Deleting the sub-action has to unlink it from its parent, otherwise freeing the parent
        // with the trigger would reach a record that is already gone.
        AvActionCharDelete(sub); // leaves the sub-list
        EXPECT_TRUE(action->m_subList.Empty());
    }
    AvTriggerAdvance(0.2);
    EXPECT_EQ(s_ghostTestFired.size(), 1u);
    EXPECT_EQ(AvTriggerQueueCount(), 0u);
    EXPECT_EQ(AvCharRecordLiveCount(), 0u);
    // A record returned twice to its pool would be handed out twice.
    CTrigger* a = AvTriggerCreate(50, 1, 0, nullptr, nullptr);
    CTrigger* b = AvTriggerCreate(50, 1, 0, nullptr, nullptr);
    EXPECT_NE(a, b);
}

TEST_F(AvTriggerTest, ReleaseCancelsFireNowDeliversAndAnAbsentViewGetsNothing) {
    CTrigger* cancelled = AvTriggerCreate(50, 0.1f, 1, nullptr, AvGhostTestRecord);
    cancelled->m_actions.LinkTail(AvActionCharNew());
    // The clock has not moved, so a live count of zero shows that the release itself frees both
    // the trigger and the action linked to it.
    AvTriggerRelease(cancelled);
    EXPECT_EQ(AvCharRecordLiveCount(), 0u);
    // The delay of 100 is ignored: delivery happens in this call. Of the data values 1, 2 and 3,
    // only 2 is therefore ever recorded.
    AvTriggerFireNow(AvTriggerCreate(50, 100, 2, nullptr, AvGhostTestRecord));
    AvTriggerCreateForAgent(50, 0.1f, 3, nullptr, 77); // no view of agent 77: dropped
    AvTriggerAdvance(1);
    EXPECT_EQ(s_ghostTestFired, (std::vector<uintptr_t>{2}));
    EXPECT_EQ(AvTriggerQueueCount(), 0u);
    // An owner's list loses the trigger when it goes.
    TList<CTrigger> owned;
    AvTriggerInitOwnerList(&owned);
    // The trigger sits in the owner's list and in the time queue together. The clock already reads
    // 1, and the delay counts from creation, so it is due at 1.5 and the step to 2 delivers it.
    owned.LinkTail(AvTriggerCreate(50, 0.5f, 4, nullptr, AvGhostTestRecord));
    AvTriggerAdvance(1);
    EXPECT_TRUE(owned.Empty());
}

TEST_F(AvTriggerTest, RecordsStartEmptyAndZeroed) {
    ActionChar* action = AvActionCharNew();
    // Values are written before the delete so that leftovers would show if the pool hands the same
    // record out again.
    action->code = ACTION_GHOST_CHANGE_SEQUENCE;
    action->AnimationId() = 0x1234;
    AvActionCharDelete(action);
    ActionChar* again = AvActionCharNew();
    EXPECT_EQ(again->code, 0);
    EXPECT_EQ(again->AnimationId(), 0u);
    EXPECT_FALSE(again->m_link.IsLinked());
    IAgentView::EffectChar* effect = AvEffectCharNew();
    EXPECT_EQ(*effect->Data<uint32_t>(), 0u);
    AvEffectCharDelete(effect);
    AvActionCharDelete(again);
}

// ---- Ghosts on models of their own

namespace {

constexpr uint32_t GHOST_ANIM_A = 0x100, GHOST_ANIM_B = 0x200;

// Fixture for ghosts on a generated two-sequence model, with the particle time under the test's
// control. Time moves only through Frame or a direct advance of the trigger clock.
class AvGhostTest : public AvModelFixture {
protected:
    void SetUp() override {
        AvModelFixture::SetUp();
        s_ghostTestFired.clear();
        s_ghostTestParticleTime = 0;
        s_ghostTestEndCalls = 0;
        AvSetStopEmittersForTest(AvGhostTestParticles);
        AvTriggerResetClock();
        // Sequence A lasts 0.1 s, B 0.2 s.
        m_model = CreateModel(910001, {GHOST_ANIM_A, GHOST_ANIM_B});
    }
    // Ghosts go first because destroying one releases the triggers it owns, then the queue drops
    // the rest and the count must be zero. The particle hook is taken out before the model fixture
    // closes.
    void TearDown() override {
        AvGhostShutdown();
        AvTriggerShutdown();
        EXPECT_EQ(AvCharRecordLiveCount(), 0u);
        AvCharRecordPoolsClear();
        AvSetStopEmittersForTest(nullptr);
        AvModelFixture::TearDown();
    }
    // A frame: the clock, then the ghosts.
    static void Frame(float elapsed) {
        AvTriggerAdvance(elapsed);
        TArray<HGrModel> drawn;
        // Besides moving and drawing the ghosts, this update makes the records of destroyed ghosts
        // available again, so tests that depend on reuse must run it.
        AvGhostUpdateAll(elapsed, &drawn);
    }
    Ghost* At(uint32_t animation, float duration, uint32_t flags = 0) {
        const MathVec3 point = {10, 20, 0};
        return AvGhostCreateAtPoint(m_model, animation, duration, &point, flags);
    }
    // Destroying a ghost clears its model but leaves the record readable, so a held pointer can
    // still be asked. Once the record is reused, the answer concerns the new ghost.
    static bool IsLive(const Ghost* ghost) { return ghost->model != nullptr; }

    HModel m_model = nullptr;
};

} // namespace

TEST_F(AvGhostTest, DurationZeroLivesItsFirstSequenceAndInfinityHasNoTrigger) {
    struct Case {
        uint32_t animation;
        float seconds; // the first sequence's length
    } cases[] = {{GHOST_ANIM_A, 0.1f}, {GHOST_ANIM_B, 0.2f}, {0x999, 0.1f}}; // no such animation: sequence 0
    for (const Case& c : cases) {
        Ghost* ghost = At(c.animation, 0);
        // Sequence A is checked at 0.09 s, still living, and at 0.11 s, gone; B at 0.19 s and 0.21
        // s. The unknown animation falls back to sequence 0, which is A, and so has A's times.
        Frame(c.seconds - 0.01f);
        EXPECT_TRUE(IsLive(ghost)) << c.animation;
        Frame(0.02f);
        EXPECT_FALSE(IsLive(ghost)) << c.animation;
        Frame(0);
    }
    Ghost* forever = At(GHOST_ANIM_A, INFINITY);
    EXPECT_EQ(AvTriggerQueueCount(), 0u);
    EXPECT_TRUE(forever->triggers.Empty());
    // Only the clock runs here, far enough to deliver any trigger with a finite delay, so the
    // ghost's survival shows that none was made for it.
    AvTriggerAdvance(1e5);
    Frame(0.01f);
    EXPECT_TRUE(IsLive(forever));
    AvGhostDestroy(forever);
    EXPECT_FALSE(IsLive(forever));
    AvGhostDestroy(forever); // a second destroy changes nothing
    EXPECT_EQ(AvGhostLiveCount(), 0u);
}

TEST_F(AvGhostTest, DestroyStartEndsAtOnceWithoutParticlesAndFadesWithThem) {
    for (float particles : {0.0f, 0.5f}) {
        s_ghostTestParticleTime = particles;
        s_ghostTestEndCalls = 0;
        Ghost* ghost = At(GHOST_ANIM_A, 1);
        ghost->endProc = [](Ghost*) { ++s_ghostTestEndCalls; };
        // The duration of 1 s has run out, which calls the end callback. With 0.5 s of particles
        // the ghost is still living after a further 0.45 s and gone after another 0.1 s, and the
        // callback is not repeated when it finally goes.
        Frame(1.01f);
        EXPECT_EQ(s_ghostTestEndCalls, 1u);
        if (particles == 0) {
            EXPECT_FALSE(IsLive(ghost));
            continue;
        }
        EXPECT_TRUE(IsLive(ghost));
        EXPECT_TRUE(ghost->m_flags & GHOST_FLAG_DESTROYING);
        Frame(0.45f);
        EXPECT_TRUE(IsLive(ghost));
        Frame(0.1f);
        EXPECT_FALSE(IsLive(ghost));
        EXPECT_EQ(s_ghostTestEndCalls, 1u);
    }
    EXPECT_EQ(AvTriggerQueueCount(), 0u);
}

TEST_F(AvGhostTest, DestroyedRecordIsReusedOnlyAfterTheNextUpdate) {
    Ghost* first = At(GHOST_ANIM_A, INFINITY);
    AvGhostDestroy(first);
    Ghost* second = At(GHOST_ANIM_A, INFINITY);
    // The destroyed record is held back until an update, so a pointer kept during the same frame
    // cannot suddenly mean a different ghost.
    EXPECT_NE(second, first);
    Frame(0.01f);
    Ghost* third = At(GHOST_ANIM_A, INFINITY);
    EXPECT_EQ(third, first);
    EXPECT_TRUE(IsLive(third));
    EXPECT_EQ(AvGhostLiveCount(), 2u);
}

TEST_F(AvGhostTest, DestroyReleasesPendingTriggersWithTheirActions) {
    Ghost* ghost = At(GHOST_ANIM_A, 5);
    CTrigger* change = AvTriggerCreate(TRIGGER_TYPE_SEQUENCE_CHANGE, 1, (uintptr_t)ghost, nullptr, nullptr);
    ActionChar* action = AvActionCharNew();
    action->code = ACTION_GHOST_CHANGE_SEQUENCE;
    action->AnimationId() = GHOST_ANIM_B;
    change->m_actions.LinkTail(action);
    // Linking the trigger to the ghost is what lets the ghost's end release it. Its data holds the
    // ghost's address, so left in the queue it would outlive what it points to.
    ghost->triggers.LinkTail(change);
    AvGhostDestroyAfter(ghost, 0.5f);
    // The ghost ends at 0.5 s, before the sequence change due at 1 s and its own duration of 5 s.
    // An empty queue shows that neither of them stayed behind.
    Frame(0.6f);
    EXPECT_FALSE(IsLive(ghost));
    EXPECT_EQ(AvTriggerQueueCount(), 0u);
    EXPECT_EQ(AvCharRecordLiveCount(), 0u);
}

TEST_F(AvGhostTest, SequenceChangePlaysItsActionsAndLeavesTheGhostLiving) {
    Ghost* ghost = At(GHOST_ANIM_A, INFINITY);
    // The ghost travels as the trigger's data, and the type tells the shared receiver to play the
    // linked actions instead of ending the ghost.
    CTrigger* change = AvTriggerCreate(TRIGGER_TYPE_SEQUENCE_CHANGE, 0.5f, (uintptr_t)ghost, nullptr,
                                       AvGhostTriggerProc);
    for (uint32_t animation : {GHOST_ANIM_B, GHOST_ANIM_A}) {
        ActionChar* action = AvActionCharNew();
        action->code = ACTION_GHOST_CHANGE_SEQUENCE;
        action->AnimationId() = animation;
        change->m_actions.LinkTail(action);
    }
    ghost->triggers.LinkTail(change);
    Frame(0.6f);
    EXPECT_TRUE(IsLive(ghost));
    EXPECT_TRUE(ghost->triggers.Empty());
    EXPECT_EQ(AvCharRecordLiveCount(), 0u);
}

TEST_F(AvGhostTest, FacingZeroDrawsAlongX) {
    Ghost* ghost = At(GHOST_ANIM_A, INFINITY);
    const MathVec2 none = {0, 0};
    // A zero vector has no direction to normalise. Setting it only marks the orientation as stale;
    // the next update replaces it with (1, 0) and clears the mark.
    AvGhostSetFacing(ghost, &none);
    EXPECT_TRUE(ghost->m_flags & GHOST_FLAG_ORIENT_DIRTY);
    Frame(0.01f);
    EXPECT_EQ(ghost->facing[0], 1.0f);
    EXPECT_EQ(ghost->facing[1], 0.0f);
    EXPECT_FALSE(ghost->m_flags & GHOST_FLAG_ORIENT_DIRTY);
}

TEST_F(AvGhostTest, WaterRegistryFindsTheFirstAndForgetsEndingGhosts) {
    Ghost* first = At(GHOST_ANIM_A, INFINITY, GHOST_FLAG_WATER_EFFECT);
    Ghost* second = At(GHOST_ANIM_A, INFINITY, GHOST_FLAG_WATER_EFFECT);
    // The flag given at creation makes the ghost a water effect, and following an agent supplies
    // the id it is found by. With two on agent 5, the earlier one is returned.
    AvGhostFollowAgent(first, 5);
    AvGhostFollowAgent(second, 5);
    EXPECT_EQ(AvGhostFindWaterEffect(5), first);
    EXPECT_EQ(AvGhostFindWaterEffect(6), nullptr);
    AvGhostDestroyAfter(first, 1); // leaves the registry at once
    EXPECT_EQ(AvGhostFindWaterEffect(5), second);
    AvGhostDestroy(second);
    EXPECT_EQ(AvGhostFindWaterEffect(5), nullptr);
    Frame(0.01f); // a follower without a view stays where it was
    EXPECT_EQ(first->position.x, 10.0f);
}

// ---- Ghosts on agents

using AvGhostAgentTest = AvTestScene;

TEST_F(AvGhostAgentTest, FollowsItsAgentRaisedByHalfItsHeight) {
    IAgentView::CChar* view = MakeChar(3, 100, 200);
    ASSERT_NE(view, nullptr);
    Frame(0.02f);
    Ghost* ghost = AvGhostCreateAtAgent(view->m_model, 0, INFINITY, 3, GHOST_FLAG_CENTER_ON_BODY);
    EXPECT_FLOAT_EQ(ghost->position.x, view->m_position.x);
    // Up is negative z, so raising the ghost by half the body's height subtracts it.
    EXPECT_FLOAT_EQ(ghost->position.z, view->m_position.z - view->Height() * 0.5f);
    AvGhostFollowAgent(ghost, 3);
    Walk(3, 300, 200, 500);
    Frame(0.5f);
    EXPECT_FLOAT_EQ(ghost->position.x, view->m_position.x);
    // Makes sure the agent really moved; without this the equal x positions would also hold for a
    // ghost that follows nothing.
    EXPECT_GT(view->m_position.x, 100.0f);
    // A ghost at an agent without a view stands at the origin.
    Ghost* lost = AvGhostCreateAtAgent(view->m_model, 0, 1, 99, 0);
    EXPECT_EQ(lost->position.x, 0.0f);
    // Two seconds outlast the lost ghost's duration of 1, so the one left is the endless follower.
    Frame(2);
    EXPECT_EQ(AvGhostLiveCount(), 1u);
}
