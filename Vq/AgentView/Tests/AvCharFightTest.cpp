// AvCharFightTest.cpp: the fight's timing (swing, impact, release, waiting sequences, second strikes, casts),
// its choices (animations, streaks, colours, texts, the hit spark's place), the attack speed the server sets,
// and on a running agent view the objects attached to a character with their fading removal, the triggers an
// attack adds, the effect queue's numbers and stats, and ghosts whose file does not load left out.
#include "Base/Rtl/Time.h"
#include "Engine/Model/MdlInstance.h"
#include "Engine/Model/MdlPreload.h"
#include "Engine/Model/Tests/MdlPackWriter.h"
#include "Engine/Sound/Tests/SndScriptTestSupport.h"
#include "Tools/Pack/Pack.h"
#include "Vq/AgentView/AvCharAttack.h"
#include "Vq/AgentView/AvCharAction.h"
#include "Vq/AgentView/AvGhost.h"
#include "Vq/AgentView/AvSeq.h"
#include "Vq/AgentView/Tests/AvTestScene.h"

#include <cmath>
#include <cstring>

using IAgentView::CChar;
using IAgentView::CTrigger;
using IAgentView::LinkObject;

namespace {

// ---- Timing

struct AttackCase {
    const char* name;
    float interval, modifier;
    bool followUp;
    float strike, secondStrike, nock;
    uint32_t mainType;
    // expected
    float release, swing, impact;
    bool wait;
    float waitDelay, scale, secondStrikeAt, heldPropAt;
};
const float INF = INFINITY;
const AttackCase s_attacks[] = {
    // A sequence striking at 1.0 that must strike at 1.0 plays as it is.
    {"interval 2, modifier 1", 2, 1, false, 1.0f, INF, INF, 46, 1.0f, 0.9f, 0.95f, false, 0, 1, INF, INF},
    // The follow-up lasts 2.5 s, releases at 1.0 and strikes again 0.3 of the duration later.
    {"follow-up", 2, 1, true, 1.0f, INF, INF, 46, 1.0f, 0.9f, 0.95f, false, 0, 1, 1.75f, INF},
    // Striking at 0.4 but wanted at 1.0: animation 35 first, the attack 0.6 s later; its second strike moves.
    {"slow attack waits", 2, 1, false, 0.4f, 0.8f, INF, 46, 1.0f, 0.9f, 0.95f, true, 0.6f, 1, 1.4f, INF},
    // A strike later than wanted is sped up: the sequence (and its second strike) scale by r / h.
    {"fast attack scales", 1, 1, false, 1.0f, 1.2f, INF, 46, 0.5f, 0.4f, 0.45f, false, 0, 0.5f, 0.6f, INF},
    // Within 0.05 s of the wanted strike the sequence is stretched, not held back.
    {"slack of 0.05 s", 2, 1, false, 0.96f, INF, INF, 46, 1.0f, 0.9f, 0.95f, false, 0, 1.0f / 0.96f, INF, INF},
    // A sequence without a strike counts it at 0.001 s, so it waits nearly the whole release time.
    {"no strike", 2, 1, false, INF, INF, INF, 46, 1.0f, 0.9f, 0.95f, true, 0.999f, 1, INF, INF},
    // A bow nocks its arrow at key 19, scaled like the sequence; other hands ignore the key.
    {"bow nocks", 1, 1, false, 1.0f, INF, 0.3f, 5, 0.5f, 0.4f, 0.45f, false, 0, 0.5f, INF, 0.15f},
    {"nock ignored", 1, 1, false, 1.0f, INF, 0.3f, 28, 0.5f, 0.4f, 0.45f, false, 0, 0.5f, INF, INF},
    // The attack modifier scales the whole timing.
    {"modifier 0.5", 2, 0.5f, false, 0.5f, INF, INF, 46, 0.5f, 0.4f, 0.45f, false, 0, 1, INF, INF},
    // A very fast attack cannot swing before now.
    {"swing not before now", 0.1f, 1, false, 0.05f, INF, INF, 46, 0.05f, 0, 0, false, 0, 1, INF, INF},
};

TEST(AvAttackTiming, Cases) {
    for (const AttackCase& c : s_attacks) {
        SCOPED_TRACE(c.name);
        AvAttackInput in = {AvAttackDuration(c.interval, c.modifier, c.followUp), c.followUp, 3.0f, c.strike,
                            c.nock, c.secondStrike, c.mainType};
        AvAttackPlan plan;
        AvAttackPlanTiming(in, &plan);
        EXPECT_NEAR(plan.release, c.release, 1e-5f);
        EXPECT_NEAR(plan.swing, c.swing, 1e-5f);
        EXPECT_NEAR(plan.impact, c.impact, 1e-5f);
        EXPECT_EQ(plan.wait, c.wait);
        if (c.wait) {
            EXPECT_NEAR(plan.waitDelay, c.waitDelay, 1e-5f);
        }
        EXPECT_NEAR(plan.scale, c.scale, 1e-5f);
        EXPECT_NEAR(plan.playSeconds, c.wait ? 3.0f : 3.0f * c.scale, 1e-4f);
        EXPECT_EQ(plan.streak, !c.wait);
        if (std::isinf(c.secondStrikeAt)) {
            EXPECT_TRUE(std::isinf(plan.secondStrike));
        } else {
            EXPECT_NEAR(plan.secondStrike, c.secondStrikeAt, 1e-5f);
            EXPECT_NEAR(plan.secondSwing, std::max(c.secondStrikeAt - 0.05f, 0.0f), 1e-5f);
        }
        if (std::isinf(c.heldPropAt)) {
            EXPECT_TRUE(std::isinf(plan.heldProp));
        } else {
            EXPECT_NEAR(plan.heldProp, c.heldPropAt, 1e-5f);
        }
    }
    EXPECT_FLOAT_EQ(AvAttackDuration(2, 1, true), 2.5f);
}

TEST(AvAttackChoices, AnimationAndStreak) {
    EXPECT_EQ(AvAttackAnimation(true, 1, 0x20), 42u);
    EXPECT_EQ(AvAttackAnimation(false, 2, 0x20), 43u);
    EXPECT_EQ(AvAttackAnimation(false, 0, 0x20), 44u);
    EXPECT_EQ(AvAttackAnimation(false, 0, 0x10), 41u);

    struct StreakCase {
        uint32_t status, mainType, streak, value;
    };
    const StreakCase cases[] = {
        {6u << 16, 27, 13, 13},  {14u << 16, 27, 21, 21}, {15u << 16, 27, 12, 12},
        {2u << 24, 27, 10, 2},   {2u << 24, 36, 10, 10},  {2u << 24, 35, 9, 2},
        {2u << 24, 15, 11, 2},   {2u << 24, 5, 1, 2},     {0, 36, 1, 2},
        {(16u << 16) | (3u << 24), 36, 1, 2}, // kind 16 and sub-kind 3 count for nothing
    };
    for (const StreakCase& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.status << " type " << std::dec << c.mainType);
        uint32_t streak = 0, value = 0;
        AvAttackStreak(c.status, c.mainType, &streak, &value);
        EXPECT_EQ(streak, c.streak);
        EXPECT_EQ(value, c.value);
    }
}

TEST(AvCastTiming, AnimationsAndWindUp) {
    struct CastCase {
        float activation;
        uint32_t flags, type;
        bool other;
        uint32_t cast, windUp;
    };
    const CastCase cases[] = {
        {1.0f, 0x100, 22, true, 46, 38}, {1.0f, 0x100, 3, false, 47, 39}, {0.667f, 0, 3, true, 52, 37},
        {0.7f, 0, 3, false, 50, 36},     {1.5f, 0, 3, true, 51, 37},      {1.6f, 0, 3, false, 48, 36},
        {3.0f, 0, 3, true, 49, 37},
    };
    for (const CastCase& c : cases) {
        SCOPED_TRACE(c.activation);
        uint32_t cast = 0, windUp = 0;
        AvCastAnimations(c.activation, c.flags, c.type, c.other, &cast, &windUp);
        EXPECT_EQ(cast, c.cast);
        EXPECT_EQ(windUp, c.windUp);
    }

    AvCastPlan plan;
    AvCastPlanTiming(2.0f, 0.5f, 1.0f, &plan); // strikes 1.5 s early: wind up first
    EXPECT_TRUE(plan.windUp);
    EXPECT_FLOAT_EQ(plan.castDelay, 1.5f);
    AvCastPlanTiming(0.55f, 0.5f, 1.0f, &plan); // close enough: stretched to 1.1 s
    EXPECT_FALSE(plan.windUp);
    EXPECT_FLOAT_EQ(plan.playSeconds, 1.1f);
    // Without a strike (and an activation of exactly 0.1) the cast plays at its own length, not stretched
    // by a / 0.
    AvCastPlanTiming(0.1f, INF, 1.0f, &plan);
    EXPECT_FALSE(plan.windUp);
    EXPECT_FLOAT_EQ(plan.playSeconds, 1.0f);
}

TEST(AvHitChoices, BlendSparkColoursTexts) {
    const AvHitBlend critical = AvHitBlendOf(true), plain = AvHitBlendOf(false);
    EXPECT_FLOAT_EQ(critical.blend, 0.4f);
    EXPECT_FLOAT_EQ(critical.weight, 0.8f);
    EXPECT_FLOAT_EQ(plain.blend, 0.25f);
    EXPECT_FLOAT_EQ(plain.rampIn, 0.05f);
    EXPECT_FLOAT_EQ(plain.rampOut, 0.2f);
    EXPECT_FLOAT_EQ(plain.weight, 0.5f);

    // Half the radius toward the other agent, 0.45 of the height up (z grows downwards).
    MathVec3 spark = AvHitSparkPoint({100, 0, -10}, 20, 100, {100, 50});
    EXPECT_FLOAT_EQ(spark.x, 100);
    EXPECT_FLOAT_EQ(spark.y, 10);
    EXPECT_FLOAT_EQ(spark.z, -55);
    spark = AvHitSparkPoint({100, 0, 0}, 20, 100, {100, 0}); // the same place: toward (1, 0)
    EXPECT_FLOAT_EQ(spark.x, 110);
    EXPECT_FLOAT_EQ(spark.y, 0);

    const uint32_t colours[] = {0xFF0000FF, 0xFFFF0000, 0xFFFADC46, 0xFF7D6E96, 0xFFFFFFFF, 0xFFFFFFFF};
    for (uint32_t kind = 0; kind < 6; ++kind) EXPECT_EQ(AvEffectNumberColour(kind), colours[kind]) << kind;
    const uint32_t texts[] = {471, 473, 475, 476, 478, 480, 480};
    for (uint32_t reason = 0; reason < 7; ++reason) EXPECT_EQ(AvEffectAvoidedText(reason), texts[reason]);
}

// ---- On a running agent view

using AvCharFightTest = AvTestScene;

std::u16string FixturePath() {
    wchar path[FILE_ID_PATH_CHARS];
    FileIdToPath(AV_TEST_MODEL_FILE, path);
    return path;
}

unsigned CountLinks(const CChar* view, uint32_t type) {
    unsigned count = 0;
    for (LinkObject* object = view->m_linkObjects.Head(); object; object = view->m_linkObjects.Next(object))
        count += object->type == type;
    return count;
}

float s_particleSeconds = 0;
float FakeParticles(HModel, bool) {
    return s_particleSeconds;
}

TEST_F(AvCharFightTest, AttackSpeedRefusesWhatCannotTimeAnAttack) {
    CChar* view = MakeChar(5);
    AvCharSetAttackSpeed(5, 2, 1);
    EXPECT_FLOAT_EQ(view->m_attackInterval, 2);
    const float bad[][2] = {{0, 1}, {-1, 1}, {NAN, 1}, {INF, 1}, {2, 0}, {2, -0.5f}, {2, NAN}};
    for (const auto& pair : bad) {
        SCOPED_TRACE(testing::Message() << pair[0] << " " << pair[1]);
        EXPECT_FALSE(view->SetAttackSpeed(pair[0], pair[1]));
        EXPECT_FLOAT_EQ(view->m_attackInterval, 2);
        EXPECT_FLOAT_EQ(view->m_attackModifier, 1);
    }
    AvCharSetAttackSpeed(5, 1.5f, 0.8f);
    EXPECT_FLOAT_EQ(view->m_attackInterval, 1.5f);
    EXPECT_FLOAT_EQ(view->m_attackModifier, 0.8f);
}

TEST_F(AvCharFightTest, AttachReusesAndRefusesTheDead) {
    CChar* view = MakeChar(5);
    const std::u16string path = FixturePath();
    LinkObject* prop = view->AttachObject(AV_LINK_HELD_PROP, 0, path.c_str(), 1, 0);
    ASSERT_NE(prop, nullptr);
    EXPECT_NE(prop->models[0], nullptr);
    EXPECT_EQ(prop->models[1], nullptr);
    EXPECT_EQ(view->AttachObject(AV_LINK_HELD_PROP, 0, path.c_str(), 1, AV_ATTACH_REUSE), prop);
    EXPECT_NE(view->AttachObject(AV_LINK_HELD_PROP, 0, path.c_str(), 1, 0), prop); // without reuse: another
    LinkObject* pair = view->AttachObject(AV_LINK_PROFESSION, 1, path.c_str(), 1, 0);
    ASSERT_NE(pair, nullptr);
    EXPECT_NE(pair->models[1], nullptr);
    ASSERT_NE(view->AttachObject(AV_LINK_AURA, 2, path.c_str(), 1, 0), nullptr);
    Frame(0.016f);

    // Death fades out everything but the auras (without particles: at once); the dead take nothing new.
    AvCharSetStatus(5, CHAR_STATUS_DEAD, false);
    view->ApplyUnboundEffects(); // the status waits in the effect queue for its turn
    Frame(0.016f);               // and the next frame lays the dead down
    ASSERT_TRUE(view->m_viewFlags & AV_CHAR_DEAD);
    EXPECT_EQ(view->AttachObject(AV_LINK_AURA, 3, path.c_str(), 1, 0), nullptr);
    EXPECT_EQ(CountLinks(view, AV_LINK_HELD_PROP), 0u);
    EXPECT_EQ(CountLinks(view, AV_LINK_PROFESSION), 0u);
    EXPECT_EQ(CountLinks(view, AV_LINK_AURA), 1u);
    // Removal of the view frees the rest (the scene checks that no handle outlives it).
}

TEST_F(AvCharFightTest, DetachWithLiveParticlesFadesOnce) {
    CChar* view = MakeChar(5);
    const std::u16string path = FixturePath();
    ASSERT_NE(view->AttachObject(AV_LINK_AURA, 7, path.c_str(), 1, 0), nullptr);
    AvSetStopEmittersForTest(FakeParticles);
    s_particleSeconds = 1.5f;
    EXPECT_FLOAT_EQ(view->DetachObject(AV_LINK_AURA, 7), 1.5f);
    ASSERT_EQ(CountLinks(view, AV_LINK_AURA), 1u);
    EXPECT_EQ(view->m_linkObjects.Head()->fading, 1u);
    // A second detach meanwhile leaves the fading object alone; a reusing attach makes a new one.
    EXPECT_EQ(view->DetachObject(AV_LINK_AURA, 7), 0.0f);
    EXPECT_EQ(CountLinks(view, AV_LINK_AURA), 1u);
    LinkObject* fresh = view->AttachObject(AV_LINK_AURA, 7, path.c_str(), 1, AV_ATTACH_REUSE);
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(fresh->fading, 0u);
    EXPECT_EQ(CountLinks(view, AV_LINK_AURA), 2u);
    // Trigger 21's removal takes only the fading one.
    view->RemoveFadedObjects(AV_LINK_AURA, 7);
    ASSERT_EQ(CountLinks(view, AV_LINK_AURA), 1u);
    EXPECT_EQ(view->m_linkObjects.Head(), fresh);
    // Detaching all but held props at once ignores particle time.
    EXPECT_EQ(view->DetachObjectsExcept(true, AV_LINK_HELD_PROP), 0.0f);
    EXPECT_EQ(CountLinks(view, AV_LINK_AURA), 0u);
    AvSetStopEmittersForTest(nullptr);
    s_particleSeconds = 0;
}

TEST_F(AvCharFightTest, AttackAddsItsTriggersAtTheScaledTimes) {
    CChar* view = MakeChar(5);
    ASSERT_NE(view->m_model, nullptr);
    Frame(0.016f);
    view->SetAttackSpeed(2, 1);
    const double now = AvTriggerGetClock();
    float release = 0;
    uint32_t word = 7;
    // The fixture's sequence 0 strikes at h < 1: it waits r - h, and its second strike moves with it.
    const float h = AvSeqGetEventTime(view->m_model, 0, AV_ATK_EVENT_STRIKE);
    const float q = AvSeqGetEventTime(view->m_model, 0, AV_ATK_EVENT_SECOND_STRIKE);
    ASSERT_LT(h, 0.9f);
    view->PlayAttack(41, AV_SEQ_NONE, 0, false, AvAttackDuration(2, 1, false), 1, 2, &release, &word);
    EXPECT_FLOAT_EQ(release, 1.0f);
    EXPECT_EQ(word, 7u); // no bow or held prop in hand
    struct Due {
        int32_t code;
        float at;
    };
    const Due due[] = {{AV_TRIGGER_SWING, 0.9f}, {AV_TRIGGER_IMPACT, 0.95f}, {AV_TRIGGER_RELEASE, 1.0f},
                       {AV_TRIGGER_ATTACK_START, 1.0f - h},
                       {AV_TRIGGER_SECOND_STRIKE, std::isfinite(q) ? q + 1.0f - h : INF}};
    for (const Due& d : due) {
        SCOPED_TRACE(d.code);
        const CTrigger* trigger = view->FindTrigger(d.code);
        if (std::isinf(d.at)) {
            EXPECT_EQ(trigger, nullptr);
            continue;
        }
        ASSERT_NE(trigger, nullptr);
        EXPECT_NEAR(trigger->m_fireTime - now, d.at, 1e-3);
    }
    EXPECT_EQ(view->FindTrigger(AV_TRIGGER_HELD_PROP), nullptr);
}

TEST_F(AvCharFightTest, AlertLastsFourSecondsFromTheLastFight) {
    CChar* view = MakeChar(5);
    Frame(0.016f);
    view->EnterAlert();
    EXPECT_TRUE(view->m_viewFlags & AV_CHAR_ALERT);
    for (unsigned i = 0; i < 150; ++i) Frame(0.02f); // 3 s
    view->EnterAlert();                              // fights again: 4 s from now
    for (unsigned i = 0; i < 150; ++i) Frame(0.02f);
    EXPECT_TRUE(view->m_viewFlags & AV_CHAR_ALERT);
    for (unsigned i = 0; i < 60; ++i) Frame(0.02f);
    EXPECT_FALSE(view->m_viewFlags & AV_CHAR_ALERT);
    EXPECT_EQ(view->FindTrigger(AV_TRIGGER_LEAVE_ALERT), nullptr);
    // Leaving by hand takes the pending trigger with it.
    view->EnterAlert();
    view->LeaveAlert(false);
    EXPECT_FALSE(view->m_viewFlags & AV_CHAR_ALERT);
    EXPECT_EQ(view->FindTrigger(AV_TRIGGER_LEAVE_ALERT), nullptr);
}

TEST_F(AvCharFightTest, EffectsApplyInOrderAndStatsFollowAnEmptyQueue) {
    CChar* view = MakeChar(5);
    AvCharSetStatMax(5, AV_CHAR_STAT_HEALTH, 400);
    Frame(0.016f);
    // A stat rate and an energy change apply unbound; the emptied queue copies the server's values.
    IAgentView::EffectChar* rate = view->QueueEffect(15);
    AvEffectGetHead(rate)->payload[0] = AV_CHAR_STAT_HEALTH;
    const float half = 0.5f;
    std::memcpy(&AvEffectGetHead(rate)->payload[1], &half, sizeof half);
    IAgentView::EffectChar* bad = view->QueueEffect(12); // a stat past the two: logged, nothing changes
    AvEffectGetHead(bad)->payload[0] = 9;
    IAgentView::EffectChar* combo = view->QueueEffect(3);
    AvEffectGetHead(combo)->payload[0] = 2;
    ClearMessages();
    view->ApplyUnboundEffects();
    EXPECT_TRUE(view->m_effectQueue.Empty());
    EXPECT_FLOAT_EQ(view->m_dataVisible.stats[AV_CHAR_STAT_HEALTH].rate, 0.5f);
    EXPECT_EQ(view->m_comboState, 2u);
    ASSERT_EQ(Messages(AV_MSG_CHAR_COMBO).size(), 1u);
    EXPECT_EQ(Messages(AV_MSG_CHAR_COMBO)[0].words, (std::vector<uint32_t>{5, 2}));
    EXPECT_FLOAT_EQ(view->m_dataVisible.stats[AV_CHAR_STAT_HEALTH].value,
                    std::min(view->m_data->stats[AV_CHAR_STAT_HEALTH].cap,
                             view->m_data->stats[AV_CHAR_STAT_HEALTH].value));
}

} // namespace

namespace {

TEST_F(AvCharFightTest, QuickActivationCastsNothingAndReleasesAtOnce) {
    CChar* view = MakeChar(5);
    Frame(0.016f);
    const unsigned before = view->m_animation;
    const uint32_t skill = 1;
    const uint32_t payload[2] = {0, skill};
    view->m_castTime = 0.05f;
    const double now = AvTriggerGetClock();
    ASSERT_NE(view->QueueActionWith(AV_ACTION_SKILL_ACTIVATION, payload, 2), nullptr);
    view->ProcessActions();
    EXPECT_EQ(view->m_skill, skill);
    EXPECT_EQ(view->m_castTime, 0.0f); // used up
    EXPECT_EQ(view->m_animation, before);
    const CTrigger* release = view->FindTrigger(AV_TRIGGER_RELEASE);
    ASSERT_NE(release, nullptr);
    EXPECT_NEAR(release->m_fireTime - now, 0.05, 1e-4);
    EXPECT_EQ(view->FindTrigger(AV_TRIGGER_CAST_START), nullptr);
    EXPECT_TRUE(view->m_actionQueue.Empty());

    // An override from the server that is not a time is refused; the skill's own activation counts.
    view->m_castTime = NAN;
    ASSERT_NE(view->QueueActionWith(AV_ACTION_SKILL_ACTIVATION, payload, 2), nullptr);
    view->ProcessActions();
    EXPECT_EQ(view->m_castTime, 0.0f);
    EXPECT_TRUE(view->m_actionQueue.Empty());
}

} // namespace

namespace {

bool s_filesReady = true;
bool FakeReady(HFile) {
    return s_filesReady;
}

TEST_F(AvCharFightTest, GhostWaitsForItsFileAndStartsTheFrameAfter) {
    constexpr uint32_t LATE_FILE = AV_TEST_MODEL_FILE + 7;
    std::string error;
    ASSERT_TRUE(PackCharacter(LATE_FILE, &error)) << error;
    MdlPreloadSetReadyCheck(FakeReady);
    s_filesReady = false; // still downloading
    CChar* view = MakeChar(5);
    MakeChar(6, 100, 0);
    Frame(0.016f);
    const unsigned ghostsBefore = AvGhostLiveCount();
    view->StartGhost(LATE_FILE, 6);
    AvManagerFindChar(6)->StartGhost(LATE_FILE, 5);
    EXPECT_EQ(AvCharPendingGhostCount(), 2u);
    Frame(0.016f);
    EXPECT_EQ(AvCharPendingGhostCount(), 2u);
    EXPECT_EQ(AvGhostLiveCount(), ghostsBefore);
    // The second owner goes while its ghost waits: its ghost is dropped, not started on a stale view.
    AvCharRemove(6);
    s_filesReady = true;
    Frame(0.016f);
    EXPECT_EQ(AvCharPendingGhostCount(), 0u);
    EXPECT_EQ(AvGhostLiveCount(), ghostsBefore + 1);
    MdlPreloadSetReadyCheck(nullptr);
    MdlPreloadClear(); // the preload cache's files and models are not the agent view's
}

// A ghost whose file is missing or broken is left out, with one Error line naming the file, rather than
// standing over its owner as the model engine's stand-in box; one whose file loads starts.
class AvGhostFileTest : public AvTestScene, protected AvErrorLines {};

TEST_F(AvGhostFileTest, AGhostWhoseFileDoesNotLoadIsLeftOutAndSaysWhy) {
    constexpr uint32_t MISSING_FILE = AV_TEST_MODEL_FILE + 9, BROKEN_FILE = AV_TEST_MODEL_FILE + 10;
    PackWriteArchiveFile(nullptr, BROKEN_FILE, std::vector<uint8_t>(64, 0xA5));
    CChar* view = MakeChar(5);
    Frame(0.016f);
    LogAddHandler(RecordError);
    s_errors.clear();
    const struct {
        uint32_t fileId;
        bool starts;
    } cases[] = {{MISSING_FILE, false}, {BROKEN_FILE, false}, {AV_TEST_MODEL_FILE, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fileId);
        const unsigned ghosts = AvGhostLiveCount(), errors = (unsigned)s_errors.size();
        view->StartGhost(c.fileId, 0);
        Frame(0.016f);
        EXPECT_EQ(AvCharPendingGhostCount(), 0u);
        EXPECT_EQ(AvGhostLiveCount(), ghosts + (c.starts ? 1 : 0));
        ASSERT_EQ(s_errors.size(), errors + (c.starts ? 0 : 1));
        if (!c.starts)
            EXPECT_NE(s_errors.back().find("did not load; the effect is left out"), std::string::npos);
    }
    LogRemoveHandler(RecordError);
    MdlPreloadClear(); // the preload cache's files and models are not the agent view's
}

} // namespace

namespace {

// The character's voice on the sound engine itself (the mute device): a voice line is a script that keeps
// sounding until the test lets it end.
class AvCharVoiceTest : public AvTestScene {
protected:
    static constexpr uint32_t VOICE_FILE = 700101, OTHER_VOICE_FILE = 700102;
    static constexpr uint32_t VOICE_END_KEY = 0x30000D21;
    void SetUp() override {
        AvTestScene::SetUp();
        SndSetDeviceSetting(SND_DEVICE_MUTE);
        SndLoadCategories(nullptr);
        SndInitialize(1);
        // Waits 20 ms at a time until the engine's value VOICE_END_KEY turns 1.
        const std::string script = ScriptAsm()
                                       .Push(20)
                                       .Op(SND_OP_WAIT)
                                       .Push((int32_t)VOICE_END_KEY)
                                       .Op(SND_OP_GETVALUE)
                                       .Jump(SND_OP_JZ, 0)
                                       .Container();
        for (uint32_t file : {VOICE_FILE, OTHER_VOICE_FILE}) {
            HFile out = FileOpenId(nullptr, file, 0, FILE_OPEN_WRITE, nullptr);
            FileWrite(out, script.data(), (unsigned)script.size());
            HandleClose(out);
        }
        SndSetValue(VOICE_END_KEY, 0);
    }
    void TearDown() override {
        AvShutdown(); // the views close their voices before the engine goes
        SndDestroy();
        SndSetDeviceSetting(SND_DEVICE_DEFAULT);
        AvTestScene::TearDown();
    }
    static std::u16string Path(uint32_t file) {
        wchar path[FILE_ID_PATH_CHARS];
        FileIdToPath(file, path);
        return path;
    }
    static void Frames(unsigned count) {
        for (unsigned i = 0; i < count; ++i) {
            TimeAdvance(20);
            SndUpdate();
            Frame(0.02f);
        }
    }
};

TEST_F(AvCharVoiceTest, SecondLineIsDroppedWhileTheFirstSpeaks) {
    CChar* view = MakeChar(5, 100, 200);
    Frames(1);
    AvCharSpeak(5, Path(VOICE_FILE).c_str(), SND_FLAG_NO_HANDLE);
    HSound first = view->m_loopSound;
    ASSERT_NE(first, nullptr); // the voice keeps its handle even when asked for none
    Frames(5);
    ASSERT_TRUE(SndIsPlaying(first));
    AvCharSpeak(5, Path(OTHER_VOICE_FILE).c_str(), 0);
    EXPECT_EQ(view->m_loopSound, first);
    // The line ends: the next frame closes it, and a new line may speak.
    SndSetValue(VOICE_END_KEY, 1);
    Frames(5);
    EXPECT_EQ(view->m_loopSound, nullptr);
    AvCharSpeak(5, Path(OTHER_VOICE_FILE).c_str(), 0);
    EXPECT_NE(view->m_loopSound, nullptr);
}

TEST_F(AvCharVoiceTest, LipSyncFollowsTheMeasuredLineAndEndsWithIt) {
    CChar* view = MakeChar(5);
    Frames(1);
    view->PlayVoice(Path(VOICE_FILE).c_str(), SND_FLAG_MEASURE);
    ASSERT_NE(view->m_lipSyncSound, nullptr);
    EXPECT_NE(view->m_lipSyncSound, view->m_loopSound); // a duplicate of its own
    Frames(5);
    EXPECT_NE(view->m_lipSyncSound, nullptr);
    SndSetValue(VOICE_END_KEY, 1);
    Frames(5);
    EXPECT_EQ(view->m_lipSyncSound, nullptr);
    EXPECT_EQ(view->m_loopSound, nullptr);
    // A view removed while it speaks closes both.
    SndSetValue(VOICE_END_KEY, 0);
    view->PlayVoice(Path(VOICE_FILE).c_str(), SND_FLAG_MEASURE);
    Frames(2);
    AvCharRemove(5);
    Frames(1);
}

// A cut-scene's line: the view keeps its own duplicate of the scene's sound until the scene releases it; an
// agent without a view takes none.
TEST_F(AvCharVoiceTest, ACutSceneGivesAndTakesTheLipSyncSound) {
    CChar* view = MakeChar(5);
    Frames(1);
    HSound sound = SndPlay(Path(VOICE_FILE).c_str(), 0);
    ASSERT_NE(sound, nullptr);
    AvCharSetLipSyncSound(5, sound);
    ASSERT_NE(view->m_lipSyncSound, nullptr);
    EXPECT_NE(view->m_lipSyncSound, sound);
    Frames(2);
    EXPECT_NE(view->m_lipSyncSound, nullptr);
    AvCharReleaseLipSyncSound(5);
    EXPECT_EQ(view->m_lipSyncSound, nullptr);
    AvCharSetLipSyncSound(9, sound);
    AvCharSetLipSyncSound(5, nullptr);
    EXPECT_EQ(view->m_lipSyncSound, nullptr);
    SndStop(sound, 0);
    HandleClose(sound);
}

} // namespace

namespace {

bool IsBlending(HModel model) {
    return MdlInstanceFromHandle(model, "model")->m_flags & MODEL_FLAG_BLENDING;
}

TEST_F(AvCharFightTest, KillingBlowShowsNoHitReaction) {
    CChar* attacker = MakeChar(5);
    CChar* target = MakeChar(6, 60, 0);
    Frame(0.016f);
    ASSERT_NE(target->m_model, nullptr);
    attacker->ShowHit(6, AV_EFFECT_KILLING_BLOW, 0);
    EXPECT_FALSE(IsBlending(target->m_model));
    attacker->ShowHit(7, 0, 0); // no such view: nothing
    attacker->ShowHit(6, 0, 0);
    EXPECT_TRUE(IsBlending(target->m_model));
    // The dead show no reaction either.
    CChar* dead = MakeChar(8, -60, 0);
    AvCharSetStatus(8, CHAR_STATUS_DEAD, false);
    Frame(0.016f);
    attacker->ShowHit(8, 1, 0);
    EXPECT_FALSE(IsBlending(dead->m_model));
}

} // namespace

namespace {

void SetPayloadFloat(IAgentView::EffectChar* effect, unsigned index, float value) {
    std::memcpy(&AvEffectGetHead(effect)->payload[index], &value, sizeof value);
}

TEST_F(AvCharFightTest, LevelUpAndGroundEffects) {
    constexpr uint32_t LEVEL_UP_GHOST_FILE = 9190; // the level-up ghost's model file
    ASSERT_TRUE(PackModelFile(LEVEL_UP_GHOST_FILE, MdlPackedCharacterModel()));
    CChar* view = MakeChar(5);
    Frame(0.016f);
    const unsigned ghosts = AvGhostLiveCount();
    ClearMessages();
    AvEffectGetHead(view->QueueEffect(6))->payload[0] = 12;
    view->ApplyUnboundEffects();
    EXPECT_EQ(view->m_dataVisible.level, 12u);
    ASSERT_EQ(Messages(AV_MSG_CHAR_LEVEL).size(), 1u);
    EXPECT_EQ(Messages(AV_MSG_CHAR_LEVEL)[0].words, (std::vector<uint32_t>{5, 12}));
    EXPECT_EQ(AvGhostLiveCount(), ghosts + 1); // the level-up ghost at the agent

    // A ground effect at a place that is not a number is refused with nothing started; the queue goes on.
    IAgentView::EffectChar* ground = view->QueueEffect(10);
    SetPayloadFloat(ground, 0, NAN);
    AvEffectGetHead(ground)->payload[4] = 1;
    IAgentView::EffectChar* rate = view->QueueEffect(15);
    AvEffectGetHead(rate)->payload[0] = AV_CHAR_STAT_ENERGY;
    SetPayloadFloat(rate, 1, -0.25f);
    view->ApplyUnboundEffects();
    EXPECT_TRUE(view->m_effectQueue.Empty());
    EXPECT_FLOAT_EQ(view->m_dataVisible.stats[AV_CHAR_STAT_ENERGY].rate, -0.25f);
    EXPECT_EQ(AvGhostLiveCount(), ghosts + 1);
    MdlPreloadClear(); // the ghost's file and model the preload cache keeps are not the agent view's
}

} // namespace

namespace {

TEST_F(AvCharFightTest, ProjectileLandsItsEffectsAfterTheFlight) {
    struct LaunchCase {
        const char* name;
        float seconds, x, y;
        float landsAfter; // trigger 14's delay
    };
    const LaunchCase cases[] = {
        {"flight", 1.5f, 300, 0, 1.5f},
        {"target not a number", 1.5f, NAN, 0, 0},
        {"flight not a number", NAN, 300, 0, 0},
        {"negative flight", -2, 300, 0, 0},
    };
    CChar* view = MakeChar(5);
    Frame(0.016f);
    for (const LaunchCase& c : cases) {
        SCOPED_TRACE(c.name);
        IAgentView::ActionChar* action = view->QueueAction(AV_ACTION_PROJECTILE);
        AvActionData* data = AvActionGetData(action);
        data->payload[0] = 77;
        data->payload[1] = AvFloatBits(c.seconds);
        data->payload[2] = 1;
        data->payload[3] = AvFloatBits(c.x);
        data->payload[4] = AvFloatBits(c.y);
        const double now = AvTriggerGetClock();
        view->LaunchProjectile(action);
        view->ReleaseAction(action);
        const CTrigger* lands = view->FindTrigger(AV_TRIGGER_CALLBACK_POINT);
        ASSERT_NE(lands, nullptr);
        EXPECT_EQ(lands->m_data, 77u);
        EXPECT_NEAR(lands->m_fireTime - now, c.landsAfter, 1e-4);
        view->RemoveTriggers(AV_TRIGGER_CALLBACK_POINT);
    }
}

} // namespace

namespace {

TEST_F(AvCharFightTest, UnboundEffectsApplyInTheNextFrame) {
    CChar* view = MakeChar(5);
    Frame(0.016f);
    AvEffectGetHead(view->QueueEffect(3))->payload[0] = 3;
    EXPECT_EQ(view->m_comboState, 0u);
    Frame(0.016f);
    EXPECT_EQ(view->m_comboState, 3u);
    EXPECT_TRUE(view->m_effectQueue.Empty());
}

// The server's stats become the shown ones when the frame empties the effect queue, not in a frame that finds
// it empty (the shown stats advance on their own then).
TEST_F(AvCharFightTest, ShownStatsTakeTheServerValuesWhenTheEffectQueueEmpties) {
    CChar* view = MakeChar(5);
    Frame(0.016f);
    CharStat& shown = view->m_dataVisible.stats[AV_CHAR_STAT_HEALTH];
    CharStat& server = view->m_data->stats[AV_CHAR_STAT_HEALTH];
    shown.rate = server.rate = 0;
    shown.value = 0.25f;
    server.cap = 0.75f;
    server.value = 0.75f;
    Frame(0.016f);
    EXPECT_FLOAT_EQ(shown.value, 0.25f);
    AvEffectGetHead(view->QueueEffect(3))->payload[0] = 1;
    Frame(0.016f);
    EXPECT_FLOAT_EQ(shown.value, 0.75f);
}

} // namespace
