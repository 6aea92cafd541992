// GmContextTest.cpp: the game-UI context's life and reset values with the per-feature contexts in their
// order, and the shared helpers: display seconds, item captions, the desktop HUD and who may be watched.
#include "Vq/Ui/Game/GmContext.h"

#include "Vq/Ui/Game/AutoTourn/AtnContext.h"

#include "Base/Rtl/StandIn.h"
#include "Vq/Ui/Game/Tests/GmTestWorld.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Takes the one global UI context through create, reset and destroy, and checks a few free helpers
// that sit beside it. SetUp empties the call list and hooks the recorder, a test creates the
// context itself when it needs one, and TearDown destroys it. Get and Reset demand an existing
// context and Create demands that there is none, while Destroy tolerates both states. The watching
// test works on a scripted world instead and creates no context.
std::vector<std::string> s_gmContextCalls;

// Only the receiver's name is kept, as the list is just checked for being empty.
void GmContextTestRecorder(const char* receiver, const char*) {
    s_gmContextCalls.push_back(receiver);
}

class GmContextTest : public ::testing::Test {
protected:
    void SetUp() override {
        s_gmContextCalls.clear();
        StandInSetRecorder(GmContextTestRecorder);
    }
    // The recorder comes off only after the context is gone, so calls made during the destroy are
    // still recorded.
    void TearDown() override {
        GmContextDestroy();
        StandInSetRecorder(nullptr);
        GmTestWorld::Uninstall();
    }
};

TEST_F(GmContextTest, ResetGivesTheResetValuesAndKeepsTheCommanderStorage) {
    GmContextCreate();
    GmContext* context = GmContextGet();
    EXPECT_GE(context->commanders.Alloc(), 7u);
    context->deckWords[7] = 5;
    context->commanderSlots[6] = 9;
    context->mapScale = 0.5f;
    context->battleSelection = 3;
    context->partySearchTab = 2;
    // Thirty records go on top of a room of at least 7. Pointer and capacity are read only after
    // these adds, because growth may move the storage.
    for (uint32_t i = 0; i < 30; ++i) context->commanders.Add({0, i % 7, i});
    context->battleListA.Add(7);
    context->battleListA.Add(8);
    // One list is now longer than its reset state and the other is empty, so the reset has to
    // shorten as well as refill to leave a single 0 in both.
    context->battleListB.SetCount(0);
    const GmCommanderRecord* storage = context->commanders.Ptr();
    const unsigned room = context->commanders.Alloc();

    GmContextReset();
    EXPECT_EQ(GmContextGet(), context);
    EXPECT_EQ(context->deckWords[7], 0u);
    EXPECT_EQ(context->commanderSlots[6], 0u);
    // The reset values 1 here and 11 below are not zero, so zeroing the fields would not be
    // enough.
    EXPECT_EQ(context->mapScale, 1.0f);
    EXPECT_EQ(context->battleSelection, 11u);
    EXPECT_EQ(context->partySearchTab, 0u);
    EXPECT_EQ(context->commanders.Count(), 0u);
    EXPECT_EQ(context->commanders.Ptr(), storage);
    EXPECT_EQ(context->commanders.Alloc(), room);
    for (const TArray<uint16_t>* list : {&context->battleListA, &context->battleListB}) {
        ASSERT_EQ(list->Count(), 1u);
        EXPECT_EQ((*list)[0], 0u);
    }
}

TEST_F(GmContextTest, TheFiveContextsComeAndGoInOneOrder) {
    GmContextCreate();
    EXPECT_TRUE(AtnContextExists());
    AtnContextSetInstance(7, 3);
    GmContextReset();
    EXPECT_TRUE(AtnContextExists());
    EXPECT_EQ(AtnContextGetInstance(7), 0u); // the tournament instances viewed are forgotten
    GmContextDestroy();
    GmContextDestroy(); // nothing left to free
    EXPECT_FALSE(AtnContextExists());
    // The help guide's context is built (GmHelpGuideTest), so are the person notifications (GmPersonTest),
    // the guild's (GuildMotdTest), the observer's (ObContextTest) and the tournaments' (AtnTest): none is a
    // stand-in any more.
    EXPECT_TRUE(s_gmContextCalls.empty());
}

// EXPECT_DEATH runs its statement in a child process, so the parent's state is untouched and the
// context created here remains for TearDown.
TEST_F(GmContextTest, MisuseIsFatal) {
    EXPECT_DEATH(GmContextGet(), "s_context");
    EXPECT_DEATH(GmContextReset(), "s_context");
    GmContextCreate();
    EXPECT_DEATH(GmContextCreate(), "!s_context");
    EXPECT_DEATH(GmTextDisplaySeconds(nullptr), "text");
}

// The time is 1 second plus 0.075 for each character: 40 characters give 1 + 3 = 4, one gives
// 1.075.
TEST(GmApi, DisplaySecondsGrowByCharacter) {
    EXPECT_EQ(GmTextDisplaySeconds(u""), 1.0f);
    EXPECT_EQ(GmTextDisplaySeconds(u"0123456789012345678901234567890123456789"), 4.0f);
    EXPECT_FLOAT_EQ(GmTextDisplaySeconds(u"a"), 1.075f);
}

TEST(GmApi, ItemCaptionsByTypeAndFlags) {
    struct Case {
        uint32_t type, flags, text;
    };
    // Flag 0x4000000 wins over the type's own caption, and for type 27 flag 0x10000 wins over
    // 0x100000. Where type and flags have no caption of their own, as with type 12 and 0x10000,
    // the result is 100298.
    const Case cases[] = {
        {27, 0, 100298},          {27, 0x100000, 8640},     {27, 0x10000, 8628},
        {27, 0x110000, 8628},     {4, 0, 8629},             {4, 0x10000, 53717},
        {2, 0, 100298},           {36, 0x100000, 39540},    {12, 0x10000, 100298},
        {12, 0x100000, 39659},    {24, 0x110000, 39661},    {99, 0x100000, 100298},
        {99, 0x4000000, 39906},   {27, 0x4100000, 39906},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.type << " " << std::hex << c.flags);
        EXPECT_EQ(GmItemTypeFlagText(c.type, c.flags), c.text);
    }
}

TEST_F(GmContextTest, WhoMayBeWatched) {
    GmTestWorld world;
    world.agents[1] = {219, 1, 0, 0, 1, {}};  // the controlled character, player 1
    world.agents[2] = {219, 1, 0, 0, 2, {}};  // player 2's character
    world.agents[3] = {219, 1, 0, 0, 0, {}};  // a hero of the own party
    world.agents[4] = {219, 3, 0, 0, 0, {}};  // a creature
    world.partyPlayers = {2};
    world.partyAgents = {3};
    // The installed world is read live: the changes made to it further down take effect without
    // another Install.
    world.Install();

    EXPECT_FALSE(GmCanWatchPlayer(0));
    EXPECT_FALSE(GmCanWatchAgent(0));
    EXPECT_TRUE(GmCanWatchPlayer(1));
    EXPECT_TRUE(GmCanWatchAgent(1)) << "the controlled character even alive";
    EXPECT_FALSE(GmCanWatchAgent(2)) << "alive: no party member";
    EXPECT_FALSE(GmCanWatchAgent(3));

    // With the controlled character dead, agent 2 passes through its player's place in
    // partyPlayers and agent 3 through partyAgents.
    world.agents[1].flags = 0x10; // dead
    EXPECT_TRUE(GmCanWatchAgent(2));
    EXPECT_TRUE(GmCanWatchAgent(3));
    EXPECT_FALSE(GmCanWatchAgent(4)) << "not of the party";
    EXPECT_FALSE(GmCanWatchPlayer(9));

    // The character is alive again, so it is observer mode alone that admits the unlisted player 9
    // and the creature.
    world.agents[1].flags = 0;
    world.observer = 1;
    EXPECT_TRUE(GmCanWatchPlayer(9));
    EXPECT_TRUE(GmCanWatchAgent(4));
    world.observer = 0;
    // Player 2 is still in partyPlayers, yet is refused once the local player id is 0.
    world.playerId = 0;
    EXPECT_FALSE(GmCanWatchPlayer(2)) << "no local player";

    EXPECT_TRUE(GmViewIsDesktopHud());
    world.mobileHud = 1;
    EXPECT_FALSE(GmViewIsDesktopHud());
}

} // namespace
