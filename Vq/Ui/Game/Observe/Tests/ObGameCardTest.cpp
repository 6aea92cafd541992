// ObGameCardTest.cpp: the observer window's card over real frames with the observe table scripted: a game's
// teams in their colours (one team: text 834 for the second), its running time growing by whole minutes as
// the fake clock passes the 30-second checks, and a key of 0 or one not in the table hiding the card.
#include "Vq/Ui/Game/Observe/ObGameCard.h"

#include "Engine/Controls/CtlText.h"
#include "Engine/Frame/FrameLocal.h"
#include "Engine/Frame/Tests/FrameTestHarness.h"
#include "Vq/Const/ConstChar.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

ObGameCardGame s_game;

class ObGameCardTest : public FrameTest {
protected:
    void SetUp() override {
        FrameTest::SetUp();
        s_game = {3, 12, 2, {2, 0}, {u"Reds", u"Blues"}};
        m_calls.game = [](uint32_t key, ObGameCardGame* out) {
            if (key != 41) return false;
            *out = s_game;
            return true;
        };
        m_calls.missionName = [](uint32_t) { return 0u; };
        ObGameCardSetCallsForTest(&m_calls);
        InContext([&] { m_card = FrameCreate(0, 0, 0, ObGameCardProc, 0, nullptr); });
    }
    void TearDown() override {
        InContext([&] { FrameDestroy(m_card); });
        ObGameCardSetCallsForTest(nullptr);
        FrameTest::TearDown();
    }
    void Set(uint32_t key) {
        InContext([&] { FrameSendMsg(m_card, OB_CARD_MSG_SET_GAME, key, nullptr); });
    }
    // The fake clock passes passMs a second at a time; the card's own 30-second timer does the checks.
    void Check(uint32_t passMs) {
        for (uint32_t ms = 0; ms < passMs; ms += 1000) RunPass(1000);
    }
    bool Shown(uint32_t code) {
        bool shown = false;
        InContext([&] { shown = FrameIsShown(FrameGetChild(m_card, code)); });
        return shown;
    }
    uint32_t Colour(uint32_t code) {
        uint32_t colour = 0;
        InContext([&] { colour = CtlTextGetColor(FrameGetChild(m_card, code)); });
        return colour;
    }

    ObGameCardCalls m_calls = {};
    uint32_t m_card = 0;
};

TEST_F(ObGameCardTest, TeamsAndShowing) {
    EXPECT_FALSE(Shown(OB_CARD_CHILD_TIME)) << "hidden until a game is set";
    Set(41);
    EXPECT_TRUE(Shown(OB_CARD_CHILD_TIME));
    EXPECT_TRUE(Shown(OB_CARD_CHILD_IMAGE));
    InContext([&] { EXPECT_EQ(Colour(OB_CARD_CHILD_TEAM1), ConstColorGetArgbLight(2)); });
    EXPECT_EQ(Colour(OB_CARD_CHILD_TEAM2), OB_CARD_TEXT_COLOUR) << "colour id 0";
    s_game.teamCount = 1;
    Set(41);
    EXPECT_EQ(Colour(OB_CARD_CHILD_TEAM2), OB_CARD_TEXT_COLOUR);
    Set(0);
    EXPECT_FALSE(Shown(OB_CARD_CHILD_TIME));
    Set(41);
    Set(77); // not in the table
    EXPECT_FALSE(Shown(OB_CARD_CHILD_TEAM1));
}

TEST_F(ObGameCardTest, TimeGrowsByWholeMinutes) {
    Set(41);
    EXPECT_EQ(ObGameCardMinutes(m_card), 12u);
    // Four minutes of the fake clock a second at a time: the card's 30-second checks add a minute at a time,
    // never before a whole minute has passed since the last change and never more than a check (and the
    // dropped remainder) after it.
    std::vector<uint32_t> changes; // seconds
    uint32_t shown = 12;
    for (uint32_t second = 1; second <= 240; ++second) {
        Check(1000);
        const uint32_t minutes = ObGameCardMinutes(m_card);
        if (minutes == shown) continue;
        EXPECT_EQ(minutes, shown + 1) << second;
        shown = minutes;
        changes.push_back(second);
    }
    ASSERT_GE(changes.size(), 2u);
    uint32_t since = 0;
    for (uint32_t at : changes) {
        EXPECT_GE(at - since, 60u);
        EXPECT_LE(at - since, 92u);
        since = at;
    }
    // Another game starts its own count.
    s_game.minutes = 3;
    Set(41);
    Check(30000);
    EXPECT_EQ(ObGameCardMinutes(m_card), 3u);
}

} // namespace

// A team's tabard: its colour and cape with an emblem, its colour alone without one, 7 and no cape for a team
// without either or one the game lacks.
TEST(ObGameCardTabard, ByEmblemAndColour) {
    ObGameCardGame game = {};
    game.teamCount = 2;
    game.colour[0] = 3;
    game.capeValid[0] = true;
    for (unsigned v = 0; v < OB_CARD_CAPE_VALUES; ++v) game.cape[0][v] = 10 + v;
    game.colour[1] = 5;
    uint32_t value = 0;
    const uint32_t* cape = ObGameCardTabard(game, 0, &value);
    EXPECT_EQ(value, 3u);
    ASSERT_EQ(cape, game.cape[0]);
    EXPECT_EQ(cape[6], 16u);
    EXPECT_EQ(ObGameCardTabard(game, 1, &value), nullptr);
    EXPECT_EQ(value, 5u);
    game.colour[1] = 0;
    EXPECT_EQ(ObGameCardTabard(game, 1, &value), nullptr);
    EXPECT_EQ(value, OB_CARD_TABARD_NONE);
    // One team: the second tabard shows none whatever its slot holds.
    game.teamCount = 1;
    game.colour[1] = 5;
    game.capeValid[1] = true;
    EXPECT_EQ(ObGameCardTabard(game, 1, &value), nullptr);
    EXPECT_EQ(value, OB_CARD_TABARD_NONE);
}
