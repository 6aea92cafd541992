// AvCharTest.cpp: the character view on a running agent view: what it takes from the class and the
// character record when it is made, what it draws each frame, water, the opacity fade, the health bar's
// fill, the ally bit with the alert count, and what its record keeps when it goes.
#include "Engine/Map/MapQuery.h"
#include "Engine/Map/Tests/MapFakeLayers.h"
#include "Vq/AgentView/Tests/AvTestScene.h"

using IAgentView::CChar;
using IAgentView::CCharData;

namespace {

using AvCharTest = AvTestScene;

// Frame returns how many models were drawn. The world character has no model, and neither its data
// nor an agent can be found under id 0.
TEST_F(AvCharTest, WorldCharacterOwnsNoAgentAndIsNeverDrawn) {
    const CChar* world = AvCharGetWorld();
    ASSERT_NE(world, nullptr);
    EXPECT_EQ(world->m_agentId, 0u);
    EXPECT_EQ(world->m_allegiance, 1u);
    EXPECT_EQ(world->m_model, nullptr);
    EXPECT_EQ(world->m_data, nullptr);
    EXPECT_EQ(AvCharFindData(0), nullptr);
    EXPECT_EQ(ManagerFindAgent(0), nullptr);
    EXPECT_EQ(Frame(0.016f), 0u);
}

TEST_F(AvCharTest, EachViewDrawsItsModelOnceAFrame) {
    CChar* views[3] = {MakeChar(5, 100, 200), MakeChar(6, -300, 50), MakeChar(9, 0, 0)};
    for (const CChar* view : views) {
        ASSERT_NE(view, nullptr);
        ASSERT_NE(view->m_model, nullptr);
        // The flag is set by the first frame, not when the view is made.
        EXPECT_FALSE(view->m_flags & AV_FLAG_ANIMATED);
    }
    for (unsigned frame = 0; frame < 3; ++frame) EXPECT_EQ(Frame(0.016f), 3u) << "frame " << frame;
    for (const CChar* view : views) EXPECT_TRUE(view->m_flags & AV_FLAG_ANIMATED);

    // A class without a model file has nothing to draw.
    SetClass(AV_TEST_CLASS + 1, 0, 0, 1);
    // The view is still made, only without a model, so it can be used but is not counted as drawn.
    EXPECT_EQ(MakeChar(11, 10, 10, AV_TEST_CLASS + 1)->m_model, nullptr);
    AvCharRemove(6);
    // Three views with a model less the removed one leaves 2, and the view without a model adds
    // nothing.
    EXPECT_EQ(Frame(0.016f), 2u);
}

TEST_F(AvCharTest, TakesLevelSexAndOwnershipFromItsClassAndRecord) {
    // The second argument is the sex: 1 marks the view female, 0 does not. It must be set before
    // the view is made, since the class is read then.
    g_avTestModules.classData[AV_TEST_CLASS][CHAR_DATA_APPEARANCE] = AvTestAppearance(6, 1);
    const CChar* creature = MakeChar(5);
    EXPECT_EQ(creature->m_dataVisible.level, AV_TEST_CLASS_LEVEL); // no level reported: the class's
    // The class's level goes into the lasting record as well as into the shown data.
    EXPECT_EQ(creature->m_data->level, AV_TEST_CLASS_LEVEL);
    EXPECT_TRUE(creature->m_viewFlags & AV_CHAR_FEMALE);
    EXPECT_FALSE(creature->m_viewFlags & AV_CHAR_OWN);

    // A reported level stands; the local player's own character is marked.
    g_avTestModules.classData[AV_TEST_CLASS][CHAR_DATA_APPEARANCE] = AvTestAppearance(6, 0);
    g_avTestModules.playerId = 3;
    // The level arrives before the agent and its view exist. The record holds it until then, and a
    // known level keeps the class's from being used.
    AvCharSetLevel(7, 20);
    CreateAgent(7, 50, 50);
    AvCharCreateEx(7, AV_TEST_CLASS, 3);
    const CChar* own = AvManagerFindChar(7);
    EXPECT_EQ(own->m_dataVisible.level, 20u);
    EXPECT_TRUE(own->m_viewFlags & AV_CHAR_OWN);
    EXPECT_FALSE(own->m_viewFlags & AV_CHAR_FEMALE);
    CreateAgent(8, 60, 60);
    AvCharCreateEx(8, AV_TEST_CLASS, 4);
    EXPECT_FALSE(AvManagerFindChar(8)->m_viewFlags & AV_CHAR_OWN);
}

TEST_F(AvCharTest, CreatedDeadLiesOnTheGroundWithoutDying) {
    CreateAgent(5, 0, 0);
    // The maximum and the death are reported before the view is made. The view must find them in
    // the record and start out dead instead of playing the change.
    AvCharSetStatMax(5, AV_CHAR_STAT_HEALTH, 480);
    AvCharSetStatus(5, CHAR_STATUS_DEAD, false);
    AvCharCreate(5, AV_TEST_CLASS);
    const CChar* view = AvManagerFindChar(5);
    EXPECT_TRUE(view->m_viewFlags & AV_CHAR_DEAD);
    EXPECT_FALSE(view->m_viewFlags & 0x10000); // no death pending: it does not die again
    EXPECT_TRUE(view->m_flags & AV_FLAG_GROUND_ALIGNED);
    EXPECT_EQ(view->m_animation, 61u); // lying dead, not dying (62)
    AvStatRecord health;
    AvGetHealth(5, &health);
    // Only the maximum was reported, so the zero fraction comes from being dead.
    EXPECT_EQ(health.fraction, 0.0f);
    EXPECT_EQ(health.maximum, 480u);
    Frame(0.5f);
    EXPECT_TRUE(view->m_flags & AV_FLAG_GROUND_ALIGNED);

    // A living one stands.
    EXPECT_FALSE(MakeChar(6, 100, 0)->m_flags & AV_FLAG_GROUND_ALIGNED);
}

TEST_F(AvCharTest, OpacityIsFullExactlyWhenTheFadeReachesOne) {
    CChar* view = MakeChar(5);
    // A duration of 0 applies the target at once, without a frame.
    view->SetFade(0, 0);
    EXPECT_EQ(view->m_targetOpacity, 0u);
    EXPECT_TRUE(view->m_flags & AV_FLAG_KEEP_OPACITY);
    view->SetFade(1, 1000);
    unsigned frames = 0;
    // The limit of 100 frames ends the loop if the fade never arrives, and the range check below
    // then fails.
    while (view->m_alpha < 1 && frames < 100) {
        Frame(0.1f);
        ++frames;
        SCOPED_TRACE(frames);
        // Compares two conditions, not two values: 255 may appear only at exactly 1. Rounding to
        // nearest would break this, as an alpha of 0.999 gives 254.7 and must stay at 254.
        EXPECT_EQ(view->m_targetOpacity == 255, view->m_alpha == 1.0f) << view->m_alpha;
        EXPECT_EQ((view->m_flags & AV_FLAG_KEEP_OPACITY) != 0, view->m_targetOpacity < 255);
    }
    // 1000 ms in steps of 0.1 s takes ten frames. An eleventh is allowed because ten float steps
    // of 0.1 may add up to slightly less than 1.
    EXPECT_GE(frames, 10u);
    EXPECT_LE(frames, 11u);
    EXPECT_EQ(view->m_targetOpacity, 255u);

    // Down again, never past the target; an alpha outside 0..1 is held to it.
    view->SetFade(0.5f, 200);
    // The frame is longer than the 200 ms fade, so an unclamped step would carry the alpha below
    // 0.5.
    Frame(0.5f);
    EXPECT_EQ(view->m_alpha, 0.5f);
    // 0.5 times 255 is 127.5, cut down to 127.
    EXPECT_EQ(view->m_targetOpacity, 127u);
    view->SetFade(7, 0);
    EXPECT_EQ(view->m_targetOpacity, 255u);
    view->SetFade(-1, 0);
    EXPECT_EQ(view->m_targetOpacity, 0u);
}

TEST_F(AvCharTest, WaterBitsFollowTheDepthInOneFrame) {
    const float surface = MapGetWaterHeight();
    CChar* view = MakeChar(5, 0, 0);
    struct Step {
        float depth; // of the ground below the surface; z grows downward
        bool inWater, submerged;
    };
    // With the 1 taken off, a depth of 26 puts the view 25 below the surface, 10 puts it 9 below,
    // and 0.5 leaves it half a unit above. The last step goes from submerged to dry, so both bits
    // must clear in the same frame.
    const Step steps[] = {
        {-10, false, false}, {26, true, true}, {10, true, false}, {26, true, true}, {0.5f, false, false}};
    float x = 0;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.depth);
        // The view stands at the ground's altitude less 1.
        MapFakeGetScript().altitude = surface + step.depth;
        x += 50;
        Walk(5, x, 0, 100);
        Frame(0.1f);
        EXPECT_EQ((view->m_viewFlags & AV_CHAR_IN_WATER) != 0, step.inWater);
        EXPECT_EQ((view->m_viewFlags & AV_CHAR_SUBMERGED) != 0, step.submerged);
    }
}

TEST_F(AvCharTest, StrangersRecordsStartCleanAlliesKeepTheirs) {
    g_avTestModules.displayed = {6}; // on a game map the character module's display list makes allies
    for (uint32_t agent : {5u, 6u}) {
        SCOPED_TRACE(agent);
        CChar* view = MakeChar(agent, 100.0f * agent, 0);
        EXPECT_EQ((view->m_viewFlags & AV_CHAR_ALLY) != 0, agent == 6);
        AvCharSetLevel(agent, 20);
        AvCharSetStatMax(agent, AV_CHAR_STAT_HEALTH, 480);
        // Health starts at the full fraction of 1, so a change of -0.25 leaves 0.75.
        AvCharDamage(agent, 1, -0.25f, 0, 0);
        // The removal decides what stays: the record can still be found for both agents, but only
        // the ally's keeps its values, while the stranger's returns to the defaults.
        AvCharRemove(agent);
        const CCharData* data = AvCharFindData(agent);
        ASSERT_NE(data, nullptr);
        if (agent == 6) {
            EXPECT_EQ(data->level, 20u);
            EXPECT_EQ(data->stats[AV_CHAR_STAT_HEALTH].maximum, 480u);
            EXPECT_FLOAT_EQ(data->stats[AV_CHAR_STAT_HEALTH].value, 0.75f);
        } else {
            EXPECT_EQ(data->level, AV_LEVEL_UNKNOWN);
            EXPECT_EQ(data->stats[AV_CHAR_STAT_HEALTH].maximum, 0u);
            EXPECT_EQ(data->stats[AV_CHAR_STAT_HEALTH].value, 1.0f);
        }
        AvCharCreate(agent, AV_TEST_CLASS);
        // The new view shows the outcome: the ally is still at level 20, and the stranger's
        // unknown level is filled from the class again.
        EXPECT_EQ(AvGetLevel(agent), agent == 6 ? 20u : AV_TEST_CLASS_LEVEL);
    }
}

struct AllyCase {
    const char* name;
    uint32_t mapKind, playerId, classFlags;
    bool inParty; // the party list that fits the character holds it
    bool ally;
};
// On a game map the bit follows the list that fits the kind of character. In an outpost the lists
// do not matter: players and non-player member classes are allies without them, and the hero in
// the last row is none although it is listed.
const AllyCase s_allyCases[] = {
    {"game map, player in the party", MISSION_MAP_GAME, 4, 0, true, true},
    {"game map, player elsewhere", MISSION_MAP_GAME, 4, 0, false, false},
    {"game map, non-player member", MISSION_MAP_GAME, 0, CHAR_CLASS_FLAG_NPC, true, true},
    {"game map, non-player stranger", MISSION_MAP_GAME, 0, CHAR_CLASS_FLAG_NPC, false, false},
    {"game map, hero of the party", MISSION_MAP_GAME, 0, CHAR_CLASS_FLAG_HERO, true, true},
    {"game map, someone's hero", MISSION_MAP_GAME, 0, CHAR_CLASS_FLAG_HERO, false, false},
    {"game map, creature displayed", MISSION_MAP_GAME, 0, 0, true, true},
    {"game map, creature", MISSION_MAP_GAME, 0, 0, false, false},
    {"outpost, any player", MISSION_MAP_OUTPOST, 4, 0, false, true},
    {"outpost, non-player member class", MISSION_MAP_OUTPOST, 0, CHAR_CLASS_FLAG_NPC, false, true},
    {"outpost, creature", MISSION_MAP_OUTPOST, 0, CHAR_CLASS_FLAG_HERO, true, false},
};

TEST_F(AvCharTest, AllyBitByMapKindAndParty) {
    uint32_t agent = 10;
    for (const AllyCase& c : s_allyCases) {
        SCOPED_TRACE(c.name);
        ++agent;
        // Only this set is keyed by player id, and rows share the ids 4 and 0, so an entry would
        // leak into the next row. The other sets are keyed by agent, which is new for each row.
        g_avTestModules.partyPlayers.clear();
        g_avTestModules.mapKind = c.mapKind;
        SetClass(AV_TEST_CLASS, AV_TEST_MODEL_FILE, c.classFlags, 1);
        if (c.inParty) {
            g_avTestModules.partyPlayers.insert(c.playerId);
            if (c.classFlags & CHAR_CLASS_FLAG_NPC) g_avTestModules.partyNpcs.insert(agent);
            if (c.classFlags & CHAR_CLASS_FLAG_HERO) g_avTestModules.partyHeroes.insert(agent);
            if (!c.playerId && !c.classFlags) g_avTestModules.displayed.insert(agent);
        }
        CreateAgent(agent, 10.0f * agent, 0);
        AvCharCreateEx(agent, AV_TEST_CLASS, c.playerId);
        EXPECT_EQ((AvManagerFindChar(agent)->m_viewFlags & AV_CHAR_ALLY) != 0, c.ally);
    }
}

TEST_F(AvCharTest, PartyChangesMoveTheAlertCountOfAlertCharacters) {
    CChar* view = MakeChar(5);
    view->m_viewFlags |= AV_CHAR_ALERT; // as a fight would leave it
    // Setting the bit by hand does not touch the count, and the character is no ally yet. Only a
    // change of the party can start the alert.
    EXPECT_FALSE(AvManagerAlertActive());
    g_avTestModules.displayed = {5};
    AvCharRefreshParty(5);
    EXPECT_TRUE(view->m_viewFlags & AV_CHAR_ALLY);
    EXPECT_TRUE(AvManagerAlertActive());
    AvCharRefreshPartyAll(); // unchanged: counted once
    g_avTestModules.displayed.clear();
    AvCharRefreshPartyAll();
    // Had the unchanged refresh counted the character a second time, one departure would leave the
    // count at 1 and the alert active.
    EXPECT_FALSE(AvManagerAlertActive());

    // Not recomputed on an outpost; an alert ally that goes takes its count along.
    g_avTestModules.displayed = {5};
    g_avTestModules.mapKind = MISSION_MAP_OUTPOST;
    AvCharRefreshParty(5);
    EXPECT_FALSE(view->m_viewFlags & AV_CHAR_ALLY);
    g_avTestModules.mapKind = MISSION_MAP_GAME;
    AvCharRefreshParty(5);
    EXPECT_TRUE(AvManagerAlertActive());
    AvCharRemove(5);
    EXPECT_FALSE(AvManagerAlertActive());
}

TEST_F(AvCharTest, BarFillFollowsTheShownHealthInSteps) {
    CChar* view = MakeChar(5);
    struct Step {
        float health, fill;
    };
    // The step from 0.003 to 0 is smaller than 0.005 and would be ignored if empty were not a
    // special case.
    const Step steps[] = {
        {1, 1},                                   // full and not targeted: the bar stays as it is
        {0.5f, 0.5f},                             // below full it follows
        {0.498f, 0.5f},                           // but not by less than 0.005
        {0.49f, 0.49f}, {0.003f, 0.003f}, {0, 0}, // reaching empty always shows
        {-0.2f, 0},                               // clamped
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.health);
        AvCharSetStatValue(5, AV_CHAR_STAT_HEALTH, step.health);
        Frame(0.016f);
        EXPECT_FLOAT_EQ(view->m_healthBar.fill, step.fill);
    }
    // A targeted character's bar follows at full health too.
    view->SetFlags(AV_FLAG_TARGETED, true);
    AvCharSetStatValue(5, AV_CHAR_STAT_HEALTH, 1);
    Frame(0.016f);
    EXPECT_FLOAT_EQ(view->m_healthBar.fill, 1);
}

TEST_F(AvCharTest, ShownStatsAdvanceUntilDeath) {
    CChar* view = MakeChar(5);
    AvCharSetStatValue(5, AV_CHAR_STAT_ENERGY, 0.5f);
    AvCharSetStatRate(5, AV_CHAR_STAT_ENERGY, 0.1f);
    // One second at a rate of 0.1 takes 0.5 to 0.6.
    Frame(1);
    EXPECT_FLOAT_EQ(view->m_dataVisible.stats[AV_CHAR_STAT_ENERGY].value, 0.6f);
    EXPECT_FLOAT_EQ(view->m_data->stats[AV_CHAR_STAT_ENERGY].value, 0.6f); // the record in step
    view->SetDead(true);
    // The rate is set again after the death, so the value staying at 0 is due to the character
    // being dead and not to a missing rate.
    AvCharSetStatRate(5, AV_CHAR_STAT_ENERGY, 0.1f);
    Frame(1);
    EXPECT_FLOAT_EQ(view->m_dataVisible.stats[AV_CHAR_STAT_ENERGY].value, 0.0f);
}

TEST_F(AvCharTest, FocusCharacterCarriesTheFocusPoint) {
    CChar* view = MakeChar(5, 100, 100);
    view->SetFocus(true);
    Walk(5, 500, 100, 200);
    Frame(0.2f);
    const MathVec3 focus = AvManagerGetFocusPoint();
    // Exact equality is meant: the focus point has to be taken from the position after this
    // frame's movement, not from the one before it.
    EXPECT_EQ(focus.x, view->m_position.x);
    EXPECT_EQ(focus.y, view->m_position.y);
    // Shows that the view has left its starting x of 100. Otherwise the comparisons above would
    // also pass with a focus point that does not follow.
    EXPECT_GT(focus.x, 100.0f);
    view->SetFocus(false);
    EXPECT_FALSE(view->m_viewFlags & AV_CHAR_FOCUS);
}

} // namespace
