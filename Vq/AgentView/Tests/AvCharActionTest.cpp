// AvCharActionTest.cpp: the character view's action queue on a running agent view: effects waiting for the
// trigger of the action they follow, the busy queue's congestion limit, catching up a backlog, deferred
// callbacks in global order, shared start-beside triggers, the per-call limit, trigger masks and flush.
#include "Engine/Gr/Tests/GrLogCapture.h"
#include "Base/Rtl/Exe/File.h"
#include "Vq/AgentView/AvCharAction.h"
#include "Vq/AgentView/AvGhost.h"
#include "Vq/AgentView/Tests/AvTestScene.h"

#include <cmath>

using IAgentView::ActionChar;
using IAgentView::CChar;
using IAgentView::CTrigger;

namespace {

constexpr uint32_t COMBO_EFFECT = 3; // applied: m_comboState = its first word

ActionChar* Queue(CChar* view, int32_t code, std::initializer_list<uint32_t> payload = {}) {
    return view->QueueActionWith(code, payload.begin(), (unsigned)payload.size());
}

void QueueCombo(CChar* view, uint32_t state) {
    AvEffectGetHead(view->QueueEffect(COMBO_EFFECT))->payload[0] = state;
}

unsigned Count(const TList<ActionChar>& list) {
    unsigned count = 0;
    for (ActionChar* a = list.Head(); a; a = list.Next(a)) ++count;
    return count;
}

unsigned CountTriggers(const CChar* view, int32_t code) {
    unsigned count = 0;
    for (CTrigger* t = view->m_triggerList.Head(); t; t = view->m_triggerList.Next(t)) count += t->GetType() == code;
    return count;
}

// count frames of seconds each.
class AvCharActionTest : public AvTestScene {
protected:
    static void Frames(float seconds, unsigned count) {
        for (unsigned i = 0; i < count; ++i) Frame(seconds);
    }
};

TEST_F(AvCharActionTest, EffectAfterAttackBeginWaitsForImpactAndRelease) {
    CChar* view = MakeChar(5);
    view->AddTrigger(0.5f, AV_TRIGGER_IMPACT, 0, 0); // the attack's impact and release
    view->AddTrigger(1.0f, AV_TRIGGER_RELEASE, 0, 0);
    Queue(view, AV_ACTION_ATTACK_BEGIN);
    QueueCombo(view, 7);
    ASSERT_NE(AvEffectGetHead(view->m_effectQueue.Head())->action, nullptr);

    Frame(0.1f);
    view->ApplyUnboundEffects(); // the frame's effect step stops at the bound effect
    EXPECT_EQ(view->m_comboState, 0u);
    EXPECT_TRUE(view->m_animFlags & AV_ANIM_BUSY);
    EXPECT_EQ(Count(view->m_actionSidelineQueue), 1u);
    Frame(0.5f); // trigger 8 moved the action to trigger 6; still waiting
    EXPECT_EQ(view->m_comboState, 0u);
    EXPECT_EQ(CountTriggers(view, AV_TRIGGER_IMPACT), 0u);
    ASSERT_EQ(CountTriggers(view, AV_TRIGGER_RELEASE), 1u);
    EXPECT_EQ(Count(view->FindTrigger(AV_TRIGGER_RELEASE)->m_actions), 1u);
    Frame(0.5f); // trigger 6: released, the effect applied, the queue free
    EXPECT_EQ(view->m_comboState, 7u);
    EXPECT_FALSE(view->m_animFlags & AV_ANIM_BUSY);
    EXPECT_EQ(view->m_actionSidelineQueue.Head(), nullptr);
    EXPECT_EQ(view->m_effectQueue.Head(), nullptr);
}

TEST_F(AvCharActionTest, EffectAfterTargetClearingActionAppliesNextFrame) {
    CChar* view = MakeChar(5);
    view->AddTrigger(5.0f, AV_TRIGGER_IMPACT, 0, 0);
    Queue(view, AV_ACTION_ATTACK_BEGIN); // sets the target
    Queue(view, AV_ACTION_COMPOSITE);    // clears it
    QueueCombo(view, 4);
    EXPECT_EQ(AvEffectGetHead(view->m_effectQueue.Head())->action, nullptr);
    uint32_t agent = 1;
    int32_t code = -1;
    AvCharGetSequenceTarget(&agent, &code);
    EXPECT_EQ(agent, 0u);
    Frame(0.016f);
    view->ApplyUnboundEffects(); // the frame's effect step
    EXPECT_EQ(view->m_comboState, 4u); // though the attack is still busy
    EXPECT_TRUE(view->m_animFlags & AV_ANIM_BUSY);
}

TEST_F(AvCharActionTest, CongestedHeadLogsOnceAndResumes) {
    CChar* view = MakeChar(5);
    view->AddTrigger(100, AV_TRIGGER_IMPACT, 0, 0); // never lands in time
    Queue(view, AV_ACTION_ATTACK_BEGIN);
    Queue(view, AV_ACTION_CAST_TIME, {AvFloatBits(1.5f)});
    GrLogCapture log;
    Frames(1.0f, 6); // 6.0 s: busy, waiting
    EXPECT_EQ(log.Count(LOG_ERROR, "ActionChar queue congestion"), 0u);
    EXPECT_EQ(view->m_castTime, 0.0f);
    Frame(0.1f); // 6.1 s
    EXPECT_EQ(log.Count(LOG_ERROR, "ActionChar queue congestion"), 1u);
    EXPECT_EQ(view->m_castTime, 1.5f);
    EXPECT_EQ(view->m_actionQueue.Head(), nullptr);
    Frames(1.0f, 3);
    EXPECT_EQ(log.Count(LOG_ERROR, "ActionChar queue congestion"), 1u);
    EXPECT_EQ(view->m_actionSidelineQueue.Head(), nullptr); // the early impact's release came
    EXPECT_FALSE(view->m_animFlags & AV_ANIM_BUSY);
}

TEST_F(AvCharActionTest, BacklogIsWorkedOffDownToYoungEntries) {
    CChar* view = MakeChar(5);
    view->AddTrigger(2.5f, AV_TRIGGER_IMPACT, 0, 0);  // the first attack's
    view->AddTrigger(100.0f, AV_TRIGGER_IMPACT, 0, 0); // a later one, far off
    Queue(view, AV_ACTION_ATTACK_BEGIN);
    Queue(view, AV_ACTION_CAST_TIME, {AvFloatBits(2.0f)});
    Queue(view, AV_ACTION_ATTACK_BEGIN);
    Frames(0.5f, 4); // 2.0 s: busy
    Frame(0.48f);
    ActionChar* young = Queue(view, AV_ACTION_CAST_TIME, {AvFloatBits(3.0f)});
    Frame(0.02f); // 2.5 s: the first release; the backlog is 2.5 s old, the young entry 0.02 s
    EXPECT_EQ(view->m_castTime, 2.0f);
    // The far trigger fired early; the second attack begin took a new one and made the queue busy again.
    for (CTrigger* t = view->m_triggerList.Head(); t; t = view->m_triggerList.Next(t))
        EXPECT_LT(t->m_fireTime, 10.0f);
    EXPECT_EQ(view->m_actionQueue.Head(), young);
    EXPECT_EQ(Count(view->m_actionSidelineQueue), 1u);
    Frame(0.02f);
    Frame(0.02f);
    EXPECT_EQ(view->m_castTime, 3.0f);
    EXPECT_EQ(view->m_actionQueue.Head(), nullptr);
}

unsigned s_deferred;
void CountDeferred() {
    ++s_deferred;
}

TEST_F(AvCharActionTest, DeferredCallbackWaitsForEveryEarlierAction) {
    s_deferred = 0;
    AvCharDefer(CountDeferred); // nothing pending: at once
    EXPECT_EQ(s_deferred, 1u);

    CChar* first = MakeChar(5);
    CChar* second = MakeChar(6);
    first->AddTrigger(1.0f, AV_TRIGGER_IMPACT, 0, 0);
    second->AddTrigger(2.0f, AV_TRIGGER_IMPACT, 0, 0);
    Queue(first, AV_ACTION_ATTACK_BEGIN);
    Queue(second, AV_ACTION_ATTACK_BEGIN);
    AvCharDefer(CountDeferred);
    Queue(first, AV_ACTION_CAST_TIME, {AvFloatBits(1.0f)}); // after it: does not hold it back
    Frame(0.016f); // both attack begins wait for their impacts
    Frame(1.0f);
    EXPECT_EQ(first->m_actionSidelineQueue.Head(), nullptr);
    EXPECT_EQ(s_deferred, 1u); // the second character's action is still pending
    Frame(1.0f);
    EXPECT_EQ(second->m_actionSidelineQueue.Head(), nullptr);
    EXPECT_EQ(s_deferred, 2u);
    Frame(1.0f);
    EXPECT_EQ(s_deferred, 2u);
}

TEST_F(AvCharActionTest, TwoAttackBeginsShareOneTrigger) {
    CChar* view = MakeChar(5);
    view->AddTrigger(1.0f, AV_TRIGGER_IMPACT, 0, 0);
    Queue(view, AV_ACTION_ATTACK_BEGIN);
    Queue(view, AV_ACTION_ATTACK_BEGIN);
    Frame(0.1f);
    ASSERT_EQ(CountTriggers(view, AV_TRIGGER_IMPACT), 1u);
    EXPECT_EQ(Count(view->FindTrigger(AV_TRIGGER_IMPACT)->m_actions), 2u);
    EXPECT_EQ(view->m_actionQueue.Head(), nullptr);
    Frame(1.0f);
    EXPECT_EQ(view->m_actionSidelineQueue.Head(), nullptr);
}

TEST_F(AvCharActionTest, BurstBeyondTheCallLimitAppliesOverTwoFrames) {
    CChar* view = MakeChar(5);
    for (unsigned i = 0; i < 600; ++i) Queue(view, AV_ACTION_CAST_TIME, {AvFloatBits((float)(i + 1))});
    GrLogCapture log;
    Frame(0.016f);
    EXPECT_EQ(Count(view->m_actionQueue), 100u);
    EXPECT_EQ(view->m_castTime, 500.0f);
    EXPECT_EQ(log.Count(LOG_ERROR, "CChar::ProcessActions"), 1u);
    Frame(0.016f);
    EXPECT_EQ(view->m_actionQueue.Head(), nullptr);
    EXPECT_EQ(view->m_castTime, 600.0f);
    EXPECT_EQ(log.Count(LOG_ERROR, "CChar::ProcessActions"), 1u);
}

TEST_F(AvCharActionTest, TriggerMaskStaysWhileAnotherOfTheCodeIsPending) {
    CChar* view = MakeChar(5);
    view->AddTrigger(5, AV_TRIGGER_SEQUENCE_END, 2, 0);
    view->AddTrigger(6, AV_TRIGGER_SEQUENCE_END, 2, 0);
    EXPECT_TRUE(view->m_animFlags & 0x40);
    view->RemoveTrigger(AV_TRIGGER_SEQUENCE_END);
    EXPECT_TRUE(view->m_animFlags & 0x40);
    EXPECT_EQ(CountTriggers(view, AV_TRIGGER_SEQUENCE_END), 1u);
    view->RemoveTrigger(AV_TRIGGER_SEQUENCE_END);
    EXPECT_FALSE(view->m_animFlags & 0x40);

    view->AddTrigger(5, AV_TRIGGER_FOOTSTEP, 0, 0);
    view->AddTrigger(5, AV_TRIGGER_FOOTSTEP, 1, 0);
    view->RemoveTriggers(AV_TRIGGER_FOOTSTEP);
    EXPECT_EQ(CountTriggers(view, AV_TRIGGER_FOOTSTEP), 0u);
    EXPECT_FALSE(view->m_animFlags & 0x80);
}

TEST_F(AvCharActionTest, NeverQueuedCodesAreRefused) {
    CChar* view = MakeChar(5);
    GrLogCapture log;
    for (int32_t code : {-1, 4, 10, 14, 16, 20, 26, 28, 1000}) {
        SCOPED_TRACE(code);
        EXPECT_EQ(Queue(view, code), nullptr);
    }
    EXPECT_EQ(log.Count(LOG_ERROR, "CChar::QueueActionWith"), 9u);
    EXPECT_EQ(view->m_actionQueue.Head(), nullptr);
}

TEST_F(AvCharActionTest, FlushFinishesEverythingAndRunsDeferredCallbacks) {
    s_deferred = 0;
    CChar* view = MakeChar(5);
    view->AddTrigger(50, AV_TRIGGER_IMPACT, 0, 0);
    view->AddTrigger(50, AV_TRIGGER_FIDGET, 0, 0); // discarded, not fired
    Queue(view, AV_ACTION_ATTACK_BEGIN);
    QueueCombo(view, 9);
    Queue(view, AV_ACTION_CALLBACK_POINT, {77, 1});
    Queue(view, AV_ACTION_CAST_TIME, {AvFloatBits(4.0f)});
    AvCharDefer(CountDeferred);
    Frame(0.016f);
    view->Flush();
    EXPECT_EQ(view->m_actionQueue.Head(), nullptr);
    EXPECT_EQ(view->m_actionSidelineQueue.Head(), nullptr);
    EXPECT_EQ(view->m_triggerList.Head(), nullptr);
    EXPECT_EQ(view->m_effectQueue.Head(), nullptr);
    EXPECT_EQ(view->m_comboState, 9u);
    EXPECT_EQ(view->m_castTime, 4.0f);
    EXPECT_FALSE(view->m_animFlags & AV_ANIM_BUSY);
    EXPECT_EQ(s_deferred, 1u);
}

TEST_F(AvCharActionTest, WorldCallbackPointCompletesNewestMatchingKey) {
    CChar* world = AvCharGetWorld();
    Queue(world, AV_ACTION_CALLBACK_POINT, {3, 0});
    ActionChar* older = Queue(world, AV_ACTION_CALLBACK_POINT, {4, 0});
    ActionChar* newer = Queue(world, AV_ACTION_CALLBACK_POINT, {4, 0});
    AvCharCompleteCallbackPoint(9); // no such key: nothing
    EXPECT_EQ(Count(world->m_actionQueue), 3u);
    AvCharCompleteCallbackPoint(4);
    EXPECT_EQ(Count(world->m_actionQueue), 2u);
    EXPECT_EQ(world->m_actionQueue.Tail(), older);
    (void)newer;
    world->Flush();
    EXPECT_EQ(world->m_actionQueue.Head(), nullptr);
}

} // namespace

namespace {

TEST_F(AvCharActionTest, StoredSequenceOfTheTriggerPlaysOnlyWhileTheModelHoldsIt) {
    CChar* view = MakeChar(5);
    ASSERT_NE(view->m_model, nullptr);
    TArray<uint32_t> ids;
    ModelGetSequenceIds(view->m_model, &ids);
    ASSERT_GT(ids.Count(), 0u);
    unsigned count = 0, first = 0;
    ModelFindSequences(view->m_model, ids[0], &count, &first);
    ASSERT_GT(count, 0u);
    constexpr uint32_t ANIMATION = 12;
    struct Case {
        const char* name;
        uint32_t index;
        bool stored; // the stored index is played
    };
    const Case cases[] = {
        {"held", first, true},
        {"rebuilt since: out of the model's range", 0xFFFF, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        view->AddTrigger(0, AV_TRIGGER_CAST_START, ids[0], AvTriggerPackSequence(c.index, ANIMATION, false));
        Frame(0.016f);
        EXPECT_EQ(view->m_animation, ANIMATION);
        if (c.stored) {
            EXPECT_EQ(view->m_seqIndex, (int)c.index);
        } else {
            EXPECT_NE(view->m_seqIndex, (int)c.index);
        }
        Frame(0.016f); // the render pass plays whatever was chosen
    }
}

TEST_F(AvCharActionTest, SkillBeginAndReleaseGoWithTheReleaseTrigger) {
    CChar* view = MakeChar(5);
    view->m_skill = 321;
    view->AddTrigger(1, AV_TRIGGER_RELEASE, 0, 0);
    Queue(view, AV_ACTION_SKILL_BEGIN);   // start word 5: waits on trigger 8, added at once
    Queue(view, AV_ACTION_SKILL_RELEASE); // start word 1: beside the busy queue, on the pending trigger 6
    Frame(0.016f);
    EXPECT_EQ(Count(view->FindTrigger(AV_TRIGGER_RELEASE)->m_actions), 1u);
    Frame(1.0f);
    EXPECT_EQ(view->m_actionSidelineQueue.Head(), nullptr);
    EXPECT_EQ(view->m_skill, 0u); // cleared after the release, no second strike pending
}

} // namespace

namespace {

float s_actionParticleSeconds;
float ActionTestParticles(HModel, bool) {
    return s_actionParticleSeconds;
}

unsigned CountHeldProps(const CChar* view) {
    unsigned count = 0;
    for (auto* object = view->m_linkObjects.Head(); object; object = view->m_linkObjects.Next(object))
        count += object->type == AV_LINK_HELD_PROP;
    return count;
}

// Every action that takes the held props off (an attack's end, a skill's finish, a projectile's launch): one
// whose particles still live goes when trigger 21 fires.
TEST_F(AvCharActionTest, HeldPropsTakenOffFadeOutThroughTrigger21) {
    struct TakeOffCase {
        const char* name;
        int32_t code;
        std::initializer_list<uint32_t> payload;
    };
    const TakeOffCase cases[] = {
        {"attack end", AV_ACTION_ATTACK_END, {}},
        {"skill finished", AV_ACTION_SKILL_FINISHED, {}},
        {"projectile", AV_ACTION_PROJECTILE, {77, AvFloatBits(0.1f), 1, AvFloatBits(300), AvFloatBits(0), 0}},
    };
    CChar* view = MakeChar(5);
    wchar path[FILE_ID_PATH_CHARS];
    FileIdToPath(AV_TEST_MODEL_FILE, path);
    for (const TakeOffCase& c : cases) {
        for (float particles : {0.0f, 0.5f}) {
            SCOPED_TRACE(c.name);
            SCOPED_TRACE(particles);
            ASSERT_NE(view->AttachObject(AV_LINK_HELD_PROP, 0, path, 1, 0), nullptr);
            s_actionParticleSeconds = particles;
            AvSetStopEmittersForTest(ActionTestParticles);
            Queue(view, c.code, c.payload);
            // The projectile launches when its release trigger fires, the frame after it starts.
            Frames(0.016f, 2);
            AvSetStopEmittersForTest(nullptr);
            EXPECT_EQ(CountHeldProps(view), particles > 0 ? 1u : 0u);
            Frame(0.6f);
            EXPECT_EQ(CountHeldProps(view), 0u);
        }
    }
}

} // namespace

namespace {

// A server burst of 600 equips in one frame: 500 apply at once (with an Error line), the rest the next frame.
TEST_F(AvCharActionTest, SixHundredEquipsApplyOverTwoFrames) {
    g_avTestModules.composites = true;
    constexpr unsigned SLOT = 4;
    for (uint32_t item = 1001; item <= 1600; ++item) g_avTestModules.itemTypes[item] = 10;
    CChar* view = MakeChar(5);
    ASSERT_NE(view->m_composite, nullptr);
    for (uint32_t item = 1001; item <= 1600; ++item) Queue(view, AV_ACTION_EQUIP, {SLOT, item});
    GrLogCapture log;
    Frame(0.016f);
    EXPECT_EQ(g_avTestModules.slots[view->m_composite][SLOT], 1500u);
    EXPECT_EQ(Count(view->m_actionQueue), 100u);
    EXPECT_EQ(log.Count(LOG_ERROR, "CChar::ProcessActions"), 1u);
    Frame(0.016f);
    EXPECT_EQ(g_avTestModules.slots[view->m_composite][SLOT], 1600u);
    EXPECT_EQ(view->m_actionQueue.Head(), nullptr);
}

} // namespace

namespace {

// The API's projectile and callback point of one source: the effect bound to the callback point lands when
// the projectile has flown, not before.
TEST_F(AvCharActionTest, ApiProjectileLandsTheEffectsOfItsCallbackPointAfterTheFlight) {
    CChar* view = MakeChar(5);
    Frame(0.016f);
    AvCharQueueProjectile(5, {300, 0, 0}, 1.5f, 1, 77);
    AvCharQueueCallbackPoint(5, 77, 0);
    QueueCombo(view, 6); // binds to the callback point
    ASSERT_NE(AvEffectGetHead(view->m_effectQueue.Head())->action, nullptr);
    Frames(0.1f, 10);
    EXPECT_EQ(view->m_comboState, 0u);
    Frames(0.1f, 7);
    EXPECT_EQ(view->m_comboState, 6u);
    EXPECT_EQ(view->m_actionQueue.Head(), nullptr);
    EXPECT_EQ(view->m_actionSidelineQueue.Head(), nullptr);
}

TEST_F(AvCharActionTest, ApiQueuesOnlySequenceActionsAndOnlyOnAView) {
    CChar* view = MakeChar(5);
    GrLogCapture log;
    AvCharQueueAttack(5, AV_ACTION_INTENSITY, 11, 6, 0);
    ActionChar* queued = view->m_actionQueue.Head();
    ASSERT_NE(queued, nullptr);
    EXPECT_EQ(queued->code, AV_ACTION_INTENSITY);
    EXPECT_EQ(AvActionGetData(queued)->payload[0], 11u);
    EXPECT_EQ(AvActionGetData(queued)->payload[1], 6u);
    for (uint32_t action : {0u, 4u, 9u, 16u, 0xFFFFFFFFu}) AvCharQueueAttack(5, action, 1, 2, 3);
    EXPECT_EQ(log.Count(LOG_ERROR, "AvCharQueueAttack"), 5u);
    EXPECT_EQ(Count(view->m_actionQueue), 1u);
    // An agent without a view keeps nothing, and no queue of another view grows.
    AvCharQueueAttack(6, AV_ACTION_EMOTE, 1, 2, 3);
    AvCharQueueProjectile(6, {300, 0, 0}, 1, 1, 1);
    AvCharQueueCallbackPoint(6, 1, 1);
    EXPECT_EQ(Count(view->m_actionQueue), 1u);
    EXPECT_EQ(log.Count(LOG_ERROR, ""), 5u);
    view->Flush();
}

} // namespace
