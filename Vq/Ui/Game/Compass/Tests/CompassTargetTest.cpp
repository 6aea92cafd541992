// CompassTargetTest.cpp: the compass's agent dots, target ring, player arrow and quest marker on the
// recording back end with the agent view and the modules scripted: who gets a dot and where, the groups'
// styles, the ring on the target, the arrow while locked, the quest marker's fade, rim arrow and effect.
#include "Vq/Ui/Game/Compass/CompassTarget.h"

#include "Engine/Frame/Tests/FrameTestHarness.h"
#include "Vq/Char/Cli/ChCliQuest.h"
#include "Vq/Ui/Game/Compass/CompassProject.h"
#include "Vq/Ui/Game/Compass/Tests/CompassTestWorld.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

constexpr MathRect CT_RECT = {0, 20, 200, 220}; // a 200 x 220 compass frame
constexpr uint32_t CT_SELF = 1, CT_OTHER = 2, CT_FAR = 3, CT_FOE = 4;
// Masks that put an agent into the dimmed group 1, the second-shape group 4 and the plain group 7,
// in the order the group test expects them drawn.
constexpr uint32_t CT_GROUP_DIM = 0xFC0008, CT_GROUP_SHAPE = 0x1F8D0, CT_GROUP_PLAIN = 0x801;

// Kept at file level because a frame procedure is a plain function that cannot see the fixture;
// SetUp zeroes the count.
unsigned s_compassTargetTestEffects;
float s_compassTargetTestScale;
// Stands in for the quest effect: it counts creations and copies the scale it was given, then
// passes every message on to the base procedure.
int32_t CompassTestEffectProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    if (hdr->msgId == FRAME_MSG_CREATE) {
        ++s_compassTargetTestEffects;
        // The effect's procedure reads its scale through the create parameter.
        s_compassTargetTestScale = *(const float*)*(const uintptr_t*)msg;
    }
    return FrameCallBaseProc(hdr, msg, result);
}

class CompassTargetTest : public FrameTest {
protected:
    // The world is installed before any compass part exists. The own character stands at (1000,
    // 1000), so positions in the tests read as offsets from there.
    void SetUp() override {
        FrameTest::SetUp();
        OpenWindow();
        world.Install();
        world.agents[CT_SELF] = {{1000, 1000}, {CT_GROUP_PLAIN}, 0xFF00FF00};
        world.focus = CT_SELF;
        s_compassTargetTestEffects = 0;
        InContext([&] {
            m_frame = FrameCreate(0, 0, 14, nullptr, 0, nullptr);
            FrameSetRect(m_frame, {0, 0}, {200, 220});
        });
    }
    // The target goes before the frame it was made on, and both go while the world still answers
    // calls. Deleting is harmless when a test made no target.
    void TearDown() override {
        InContext([&] {
            delete m_target;
            FrameDestroy(m_frame);
        });
        CompassTestWorld::Uninstall();
        FrameTest::TearDown();
    }
    // Separate from SetUp because the constructor already reads the world, such as the active
    // quest; a test sets that up first.
    void Make() {
        InContext([&] { m_target = new CompassTarget(m_frame, CT_RECT, CompassTestEffectProc); });
    }
    // Centres on the own character even when the focus is cleared. r is the camera's direction on
    // the map, and a dt of 0 holds animations still.
    void Update(MathVec2 r = {0, 1}, float dt = 0) {
        InContext([&] { m_target->Update(world.agents[CT_SELF].position, r, {0, 1}, dt); });
    }
    // The centre of dot i (its four corners' mean).
    MathVec2 DotCentre(unsigned i) const {
        // Corners 0 and 3 are diagonal, so their midpoint is the mean of all four.
        const CompassVertex* v = m_target->DotVertices() + 4 * i;
        return {(v[0].x + v[3].x) / 2, (v[0].y + v[3].y) / 2};
    }

    CompassTestWorld world;
    uint32_t m_frame = 0;
    CompassTarget* m_target = nullptr;
};

TEST_F(CompassTargetTest, AgentsInsideTheRangeGetDotsWhereTheProjectionPutsThem) {
    // 4,500 units reach the disc's edge at 0.40625 of the side. 4,000 units make 0.3611 of it, or
    // 72.2 on a side of 200, so with north up this dot is at y 120 + 72.2 = 192.2.
    world.agents[CT_OTHER] = {{1000, 1000 + 4000}, {CT_GROUP_PLAIN}, 0xFF123456}; // north, inside
    world.agents[CT_FAR] = {{1000 + 4600, 1000}, {CT_GROUP_PLAIN}, 0xFF123456};  // 0.4153 of the side: outside
    Make();
    struct Case {
        const char* what;
        MathVec2 r;
        MathVec2 otherAt; // with y0
    } cases[] = {
        {"north up", {0, 1}, {100, 20 + (0.5f + 4000 * COMPASS_SCALE) * 200}},
        {"camera along +x: north turns left", {1, 0}, {(0.5f - 4000 * COMPASS_SCALE) * 200, 120}},
    };
    // Both cases update the same target, so a count of 2 the second time also shows that the dots
    // are rebuilt and not appended.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Update(c.r);
        ASSERT_EQ(m_target->DotCount(), 2u) << "the far agent has no dot";
        EXPECT_EQ(m_target->DotAgent(0), CT_SELF);
        EXPECT_EQ(m_target->DotAgent(1), CT_OTHER);
        EXPECT_NEAR(DotCentre(0).x, 100, 1e-3) << "unlocked, the own character is the centre's dot";
        EXPECT_NEAR(DotCentre(0).y, 120, 1e-3);
        EXPECT_NEAR(DotCentre(1).x, c.otherAt.x, 1e-2);
        EXPECT_NEAR(DotCentre(1).y, c.otherAt.y, 1e-2);
        const CompassVertex* v = m_target->DotVertices();
        // 200 * 12 / 256 = 9.375.
        EXPECT_NEAR(v[1].x - v[0].x, 2 * 200 * 6.0f / 256, 1e-4) << "a dot is 12/256 of the side";
    }
    EXPECT_FALSE(m_target->ArrowShown());
}

TEST_F(CompassTargetTest, GroupsDrawInOrderWithTheirStylesAndAnAgentInTwoGroupsGetsTwoDots) {
    // An agent without a group gets no dot, which leaves the own character out of the count below.
    world.agents[CT_SELF].masks.clear();
    world.agents[CT_OTHER] = {{1100, 1000}, {CT_GROUP_PLAIN, CT_GROUP_DIM}, 0x80FF8040};
    world.agents[CT_FOE] = {{900, 1000}, {CT_GROUP_SHAPE}, 0xFF0000FF};
    Make();
    Update();
    ASSERT_EQ(m_target->DotCount(), 3u);
    const CompassVertex* v = m_target->DotVertices();
    EXPECT_EQ(m_target->DotAgent(0), CT_OTHER) << "group 1 (dimmed) first";
    // Halving drops the remainder: FF, 80 and 40 become 7F, 40 and 20, while the alpha stays 80.
    EXPECT_EQ(v[0].colour, 0x807F4020u) << "dimmed: colour halved, alpha kept";
    EXPECT_EQ(v[0].u, 0.0f);
    EXPECT_EQ(m_target->DotAgent(1), CT_FOE) << "group 4 (second shape)";
    // Four vertices a dot, so dot 1 starts at vertex 4 and dot 2 at vertex 8.
    EXPECT_EQ(v[4].colour, 0xFF0000FFu);
    EXPECT_EQ(v[4].u, 0.5f) << "the texture's right half";
    EXPECT_EQ(v[5].u, 1.0f);
    EXPECT_EQ(m_target->DotAgent(2), CT_OTHER) << "group 7 (plain) last, over the rest";
    EXPECT_EQ(v[8].colour, 0x80FF8040u);
}

TEST_F(CompassTargetTest, TheRingFollowsTheTargetAndTheObserversFocus) {
    world.agents[CT_OTHER] = {{1000, 2000}, {CT_GROUP_PLAIN}};
    // 8,000 units away, well beyond the 4,500 of the disc.
    world.agents[CT_FAR] = {{1000, 9000}, {CT_GROUP_PLAIN}};
    Make();
    world.target = CT_OTHER;
    Update();
    ASSERT_TRUE(m_target->RingShown());
    EXPECT_NEAR(m_target->RingPoint().x, DotCentre(1).x, 1e-3);
    EXPECT_NEAR(m_target->RingPoint().y, DotCentre(1).y, 1e-3);
    world.target = CT_FAR;
    Update();
    EXPECT_FALSE(m_target->RingShown()) << "a target without a dot has no ring";
    // The target is still the far agent, so the ring's return shows that an observer's target is
    // not consulted.
    world.observer = true;
    Update();
    ASSERT_TRUE(m_target->RingShown()) << "an observer's ring is on the focus";
    EXPECT_NEAR(m_target->RingPoint().x, 100, 1e-3);
}

TEST_F(CompassTargetTest, LockedTheOwnCharacterIsAnArrowInsteadOfADot) {
    world.agents[CT_OTHER] = {{1000, 2000}, {CT_GROUP_PLAIN}};
    Make();
    // Set after the target was made: the lock is read again on update.
    world.locked = true;
    Update();
    EXPECT_TRUE(m_target->ArrowShown());
    EXPECT_NEAR(m_target->ArrowPoint().x, 100, 1e-3);
    EXPECT_NEAR(m_target->ArrowPoint().y, 120, 1e-3);
    ASSERT_EQ(m_target->DotCount(), 1u);
    EXPECT_EQ(m_target->DotAgent(0), CT_OTHER);
    // Update still passes the own character's position, so the arrow depends on the focus and not
    // on the centre.
    world.focus = 0;
    Update();
    EXPECT_FALSE(m_target->ArrowShown()) << "no focus agent, no arrow";
}

TEST_F(CompassTargetTest, TheQuestMarkerFadesNearTheCentreAndPulsesOnTheRimOutside) {
    Make();
    struct Case {
        float distance;
        bool inside;
        // The values follow distance * 255 / 1125, rounded down and held at 255: 500 gives 113.3
        // and so 113, 1,000 gives 226. Full strength comes at 1,125 units, a quarter of the disc's
        // range.
        unsigned alpha;
    } cases[] = {
        {0, true, 0}, {500, true, 113}, {1000, true, 226}, {1125, true, 255}, {3000, true, 255}, {6000, false, 255},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.distance);
        InContext([&] { m_target->SetQuestMarker(7, {1000 + c.distance, 1000}, false); });
        Update();
        EXPECT_EQ(m_target->QuestInside(), c.inside);
        EXPECT_EQ(m_target->QuestColour() >> 24, c.alpha);
    }
    // Outside: on the rim in the quest's direction, 1.4 to 1.6 times its size over a turn of the spin.
    float low = 10, high = 0;
    // The last case left the marker 6,000 units to the east, so its point must hold still on the
    // rim while its size changes. The 64 small steps sample the pulse closely enough to come
    // within 0.01 of both ends.
    for (int i = 0; i < 64; ++i) {
        Update({0, 1}, 0.25f);
        EXPECT_NEAR(m_target->QuestPoint().x, (0.5f + COMPASS_RADIUS) * 200, 1e-3);
        EXPECT_NEAR(m_target->QuestPoint().y, 120, 1e-3);
        low = std::min(low, m_target->QuestPulse());
        high = std::max(high, m_target->QuestPulse());
    }
    EXPECT_NEAR(low, 1.4f, 0.01f);
    EXPECT_NEAR(high, 1.6f, 0.01f);
}

TEST_F(CompassTargetTest, AnAnimatedQuestMarkerRestartsItsEffectAndHidingEndsIt) {
    // Set before Make, since the constructor is what shows an active quest.
    world.activeQuest = 3;
    world.activeQuestMarker = {1200, 1300};
    Make();
    EXPECT_TRUE(m_target->QuestShown()) << "the active quest's marker shows from the start";
    EXPECT_EQ(m_target->QuestId(), 3);
    EXPECT_EQ(s_compassTargetTestEffects, 0u) << "without an effect";
    EXPECT_TRUE(world.uiSounds.empty());
    uint32_t first = 0, second = 0;
    world.activeQuest = 4;
    // Quest 4 is the active one; quest 5 is there to be ignored.
    const CharUiQuest quest = {4, {1500, 1000, 0, 0}, 0, 0}, other = {5, {1800, 1000, 0, 0}, 0, 0};
    InContext([&] {
        m_target->OnQuestMsg(CHAR_UI_QUEST_MARKER, &quest);
        // The effect is the frame's first child. Reading it after each message shows whether the
        // old effect was replaced, as a replacement has a different id.
        first = FrameGetChild(m_frame, 0);
        m_target->OnQuestMsg(CHAR_UI_QUEST_ACTIVE, &quest);
        second = FrameGetChild(m_frame, 0);
        m_target->OnQuestMsg(CHAR_UI_QUEST_MARKER, &other);
    });
    EXPECT_EQ(m_target->QuestId(), 4) << "another quest's marker is not the active one's";
    // Two and not three: the marker message for quest 5 started nothing.
    EXPECT_EQ(s_compassTargetTestEffects, 2u);
    EXPECT_EQ(s_compassTargetTestScale, 65.0f);
    EXPECT_NE(first, second) << "the effect starts again";
    // One sound for each start of the effect.
    EXPECT_EQ(world.uiSounds, (std::vector<uint32_t>{122702, 122702}));
    Update();
    // Update moves the marker's point; the pass then lays out the frames, so that the geometry
    // read below is current. Quest 4 is 500 units east, at x 109.03, and half of the effect's 65
    // is 32.5, which puts its corner at 76.53.
    RunPass(16);
    InContext([&] {
        MathVec2 position = {0, 0};
        FrameGetGeometry(second, &position, nullptr, nullptr, nullptr);
        EXPECT_NEAR(position.x + 32.5f, m_target->QuestPoint().x, 1e-3) << "the effect is centred on the marker";
        m_target->SetQuestMarker(4, {std::numeric_limits<float>::infinity(), 5}, false);
        EXPECT_FALSE(m_target->QuestShown()) << "a position not finite hides it";
        EXPECT_EQ(FrameGetChild(m_frame, 0), 0u);
        // Shows the marker again, so that the removal has something to hide. The removal message
        // carries just the quest's id.
        m_target->OnQuestMsg(CHAR_UI_QUEST_ACTIVE, &quest);
        const uint32_t removed = 4;
        m_target->OnQuestMsg(CHAR_UI_QUEST_REMOVE, &removed);
        EXPECT_FALSE(m_target->QuestShown()) << "its quest removed";
    });
}

} // namespace
