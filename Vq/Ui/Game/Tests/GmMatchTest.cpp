// GmMatchTest.cpp: the match presentation over scripted teams on the fake clock: when it is shown, the
// badges' order, delays and circle, their texts and cape, the end after the last badge, and teams that are
// missing or leave.
#include "Vq/Ui/Game/GmMatch.h"

#include "Base/Rtl/Log.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Frame/Tests/FrameTestHarness.h"
#include "Engine/Text/Text.h"
#include "Vq/AgentView/AvModules.h"
#include "Vq/Const/ConstChar.h"
#include "Vq/Ui/Game/GmDoll.h"
#include "Vq/Ui/Game/GmDollLocal.h"
#include "Vq/Ui/Game/GmView.h"
#include "Vq/Ui/Game/GmViewUiMsg.h"
#include "Vq/Ui/Game/Tests/GmTestWorld.h"
#include "Vq/Ui/Game/Tests/GmWalkTestWorld.h"
#include "Vq/UiMsg/UiMsg.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

namespace {

// Zero in number, rating or colour stands for a team without one, and the tests set each of them.
// The party is the key by which the callbacks below find the team's other values.
struct MatchTeam {
    uint32_t party, number, rating, colour;
    int32_t territory;
};
// The token list is kept apart from the teams so that a test can list a token twice, list one that
// has no team, or remove a team while its badge is on screen.
struct MatchWorld {
    uint32_t map = MISSION_MAP_GAME, type = 3;
    std::vector<uint32_t> tokens;         // as the module lists them
    std::map<uint32_t, MatchTeam> teams;  // by token
    unsigned errors = 0;
};
// The callbacks are lambdas without captures, so they reach the running test's world through this
// pointer, which is set in SetUp and cleared in TearDown.
MatchWorld* s_match;

// Copies coded text up to its terminator so that it can be compared after the frame context is
// left; null gives an empty string.
std::u16string MatchCoded(const wchar* coded) {
    std::u16string out;
    if (coded)
        for (const wchar* c = coded; *c; ++c) out += (char16_t)*c;
    return out;
}

unsigned MatchTestLog(unsigned severity, const wchar* text) {
    // rfind from position 0 is a prefix test: errors that begin with "GmMatch" are counted, while
    // other modules' errors do not disturb the tests.
    if (severity == LOG_ERROR && std::u16string(text).rfind(u"GmMatch", 0) == 0) ++s_match->errors;
    return 0;
}

// Returns null for a party no team has. The callbacks for number, rating, territory and colour use
// the result directly, so they may be asked only about a party that is still in the world.
const MatchTeam* MatchTeamOfParty(uint32_t party) {
    for (const auto& [token, team] : s_match->teams)
        if (team.party == party) return &team;
    return nullptr;
}

GmMatchCalls MatchTestCalls() {
    GmMatchCalls calls = {};
    calls.mapKind = [] { return s_match->map; };
    calls.missionType = [] { return s_match->type; };
    calls.teamTokens = [](TArray<uint32_t>* tokens) {
        for (uint32_t token : s_match->tokens) tokens->Add(token);
    };
    calls.party = [](uint32_t token) {
        const auto it = s_match->teams.find(token);
        // 0 means that the token has no party; the tests' own parties start at 10, so the two
        // cannot be confused.
        return it == s_match->teams.end() ? 0u : it->second.party;
    };
    calls.name = [](uint32_t party) { return TextFormat(2656, TEXT_PARAM_NUM1, party); };
    calls.number = [](uint32_t party) { return MatchTeamOfParty(party)->number; };
    calls.rating = [](uint32_t party) { return MatchTeamOfParty(party)->rating; };
    calls.territory = [](uint32_t party) { return MatchTeamOfParty(party)->territory; };
    calls.colour = [](uint32_t party) { return MatchTeamOfParty(party)->colour; };
    calls.cape = [](uint32_t) -> const uint32_t* {
        // Static because the callback hands out a pointer that must outlive the call.
        static const uint32_t s_cape[7] = {1, 2, 3, 4, 5, 600, 7};
        return s_cape;
    };
    return calls;
}

// The doll draws nothing here: no composite is ever made.
GmDollCalls MatchDollCalls() {
    // Starts from the real table and replaces three entries, so the rest of the doll's work runs
    // as usual.
    GmDollCalls calls = GmDollDefaultCalls();
    calls.createPlayer = [](uint32_t, uint32_t, uint32_t, HModel*) { return (HComposite) nullptr; };
    calls.clearDepth = [] {};
    calls.drawModels = [](unsigned, const HGrModel*) {};
    return calls;
}

class GmMatchTest : public FrameTest {
protected:
    void SetUp() override {
        FrameTest::SetUp();
        OpenWindow(1024, 768);
        s_match = &m_world;
        // The scripted tables are installed before any frame exists, so a presentation meets them
        // from its creation on.
        m_calls = MatchTestCalls();
        GmMatchSetCallsForTest(&m_calls);
        m_dollCalls = MatchDollCalls();
        GmDollSetCallsForTest(&m_dollCalls);
        LogAddHandler(MatchTestLog);
        InContext([this] {
            m_view = FrameCreate(0, 0, 6, nullptr, 0, nullptr);
            FrameSetRect(m_view, {0, 0}, {1024, 768});
        });
    }
    void TearDown() override {
        // The view goes first, while the scripted calls and s_match are still in place for
        // whatever its children do as they are destroyed.
        InContext([this] { FrameDestroy(m_view); });
        LogRemoveHandler(MatchTestLog);
        GmDollSetCallsForTest(nullptr);
        GmMatchSetCallsForTest(nullptr);
        s_match = nullptr;
        FrameTest::TearDown();
    }

    // Teams with tokens 0x100 + i, parties 10 + i and the given numbers.
    void Teams(const std::vector<uint32_t>& numbers) {
        // Appends to the world, so tokens already listed stay. Team 0 gets party 10, rating 1500
        // and colour 1; team 1 gets party 11, rating 1501 and colour 2. Colours run from 1 to 7,
        // so a team without a colour has to be set by hand.
        for (uint32_t i = 0; i < numbers.size(); ++i) {
            m_world.tokens.push_back(0x100 + i);
            m_world.teams[0x100 + i] = {10 + i, numbers[i], 1500 + i, i % 7 + 1, GM_MATCH_TERRITORY_NONE};
        }
    }
    uint32_t Show() {
        // The result is 0 when nothing is shown. The pass that follows has zero length, so the
        // clock in the timing tests still starts at 0.
        InContext([this] { m_presentation = GmMatchShowTeams(m_view); });
        RunPass(0);
        return m_presentation;
    }
    // Seconds on the clock in passes of 50 ms.
    void Wait(float seconds) {
        // Starting half a step in keeps float rounding from adding or losing a pass: 0.2 s tests t
        // at 0.025, 0.075, 0.125 and 0.175 and runs four passes of 50 ms.
        for (float t = 0.025f; t < seconds; t += 0.05f) RunPass(50);
    }
    bool Alive() {
        bool alive = false;
        // A frame can be marked for destruction and still be valid, so both states are checked,
        // validity first.
        InContext([&] { alive = FrameIsValid(m_presentation) && !FrameIsDestroying(m_presentation); });
        return alive;
    }
    // Lists the children in sibling order, which the tests read as the badges' order. Badges
    // already being destroyed are left out, and a presentation that is gone gives an empty list.
    std::vector<uint32_t> Badges() {
        std::vector<uint32_t> badges;
        InContext([&] {
            if (!FrameIsValid(m_presentation)) return;
            for (uint32_t b = FrameGetRelated(m_presentation, FRAME_REL_CHILD_FIRST, 0); b;
                 b = FrameGetRelated(m_presentation, FRAME_REL_CHILD_NEXT, b))
                if (!FrameIsDestroying(b)) badges.push_back(b);
        });
        return badges;
    }
    std::vector<uint32_t> Tokens() {
        std::vector<uint32_t> tokens;
        // A badge's child code is its team's token, which is how a badge is traced back to its
        // team.
        for (uint32_t badge : Badges()) InContext([&] { tokens.push_back(FrameGetChildCode(badge)); });
        return tokens;
    }
    float Opacity(uint32_t frame) {
        // -1 lies outside the opacity range, so a read that did not happen cannot pass for a
        // hidden badge.
        float opacity = -1;
        InContext([&] { opacity = FrameGetOpacity(frame); });
        return opacity;
    }
    // A badge's centre less the presentation's centre.
    MathVec2 Offset(uint32_t badge) {
        MathVec2 position = {}, size = {}, parent = {};
        InContext([&] { FrameGetGeometry(badge, &position, &size, &parent, nullptr); });
        // Position is the badge's lower left corner and y grows upwards, so a badge straight above
        // the middle has a positive y.
        return {position.x + size.x / 2 - parent.x / 2, position.y + size.y / 2 - parent.y / 2};
    }
    std::u16string LineText(uint32_t badge, uint32_t code) {
        std::u16string text;
        InContext([&] {
            TArray<wchar> coded;
            CtlTextGetCodedText(FrameGetChild(badge, code), &coded);
            text = MatchCoded(coded.Count() ? coded.Ptr() : nullptr);
        });
        return text;
    }
    // Builds the expected text with the same TextFormat call the badges' lines are compared
    // against, so the tests name text ids and parameters instead of wording.
    template <typename... A> std::u16string Text(unsigned id, A... args) {
        std::u16string text;
        InContext([&] { text = MatchCoded(TextFormat(id, args...)); });
        return text;
    }

    MatchWorld m_world;
    GmMatchCalls m_calls;
    GmDollCalls m_dollCalls;
    uint32_t m_view = 0, m_presentation = 0;
};

} // namespace

TEST_F(GmMatchTest, ShownOnlyOnAGameMapOfAMatchTypeWithTwoTeams) {
    struct Case {
        const char* name;
        uint32_t map, type;
        std::vector<uint32_t> tokens;
        bool shown;
    };
    const Case cases[] = {
        {"type 3", MISSION_MAP_GAME, 3, {0x100, 0x101}, true},
        {"type 12", MISSION_MAP_GAME, 12, {0x100, 0x101}, true},
        {"type 16", MISSION_MAP_GAME, 16, {0x100, 0x101}, true},
        {"another type", MISSION_MAP_GAME, 4, {0x100, 0x101}, false},
        {"an outpost", MISSION_MAP_OUTPOST, 3, {0x100, 0x101}, false},
        {"one team", MISSION_MAP_GAME, 3, {0x100}, false},
        {"one team of two parties", MISSION_MAP_GAME, 3, {0x100, 0x100}, false},
        {"no teams", MISSION_MAP_GAME, 3, {}, false},
    };
    // Supplies the teams behind both tokens; the token list it makes is replaced in each case
    // below.
    Teams({1, 2});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_world.map = c.map;
        m_world.type = c.type;
        m_world.tokens = c.tokens;
        EXPECT_EQ(c.shown, Show() != 0);
        if (!m_presentation) continue;
        InContext([&] {
            EXPECT_EQ(GM_MATCH_VIEW_CHILD, FrameGetChildCode(m_presentation));
            // Destroyed within the loop so that the next case starts from a view without a
            // presentation.
            FrameDestroy(m_presentation);
        });
    }
}

TEST_F(GmMatchTest, TwoTeamsAppearTogetherAfterTwoSecondsOppositeAtDistance100AndAreGoneAfter12AndAHalf) {
    // Token 0x100 has number 2 and 0x101 number 1, so sorting by number reverses the listed order.
    Teams({2, 1});
    ASSERT_NE(0u, Show());
    const std::vector<uint32_t> badges = Badges();
    ASSERT_EQ(2u, badges.size());
    EXPECT_EQ((std::vector<uint32_t>{0x101, 0x100}), Tokens()) << "by number";
    // 39 passes, one short of the 2 s delay, so both badges must still be fully transparent.
    Wait(1.95f);
    EXPECT_EQ(0, Opacity(badges[0]));
    EXPECT_EQ(0, Opacity(badges[1]));
    Wait(0.5f);
    EXPECT_GT(Opacity(badges[0]), 0.2f);
    EXPECT_FLOAT_EQ(Opacity(badges[0]), Opacity(badges[1]));
    const MathVec2 first = Offset(badges[0]), second = Offset(badges[1]);
    EXPECT_NEAR(0, first.x, 0.01f);
    EXPECT_NEAR(100, first.y, 0.01f) << "the first straight above the middle";
    EXPECT_NEAR(0, second.x, 0.01f);
    EXPECT_NEAR(-100, second.y, 0.01f);
    Wait(1);
    EXPECT_EQ(1, Opacity(badges[0]));
    // The waits so far add up to 3.45 s; this one brings the clock to 12.4 s and the next to 12.6
    // s, on either side of the end at 12.5 s.
    Wait(12.4f - 3.45f);
    EXPECT_TRUE(Alive());
    Wait(0.2f);
    EXPECT_FALSE(Alive()) << "both badges and the presentation gone after 12.5 s";
    EXPECT_EQ(0u, m_world.errors);
}

TEST_F(GmMatchTest, FiveTeamsStandOnRadius240AndStartOneFifthOfASecondApart) {
    Teams({1, 2, 3, 4, 5});
    ASSERT_NE(0u, Show());
    const std::vector<uint32_t> badges = Badges();
    ASSERT_EQ(5u, badges.size());
    std::vector<float> started(5, -1);
    float now = 0;
    for (; now < 3.2f; now += 0.05f) {
        RunPass(50);
        // The clock has already moved by this pass, so the moment recorded is the pass's end, now
        // + 0.05, for the first pass in which the badge is visible at all.
        for (unsigned i = 0; i < 5; ++i)
            if (started[i] < 0 && Opacity(badges[i]) > 0) started[i] = now + 0.05f;
    }
    for (unsigned i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        EXPECT_GE(started[i], 2.0f + 0.2f * i - 0.001f);
        // Badge 4 is due at 2.8 s. The upper bound leaves room for two passes of 50 ms, since a
        // start can be seen only at the end of a pass.
        EXPECT_LE(started[i], 2.0f + 0.2f * i + 0.11f);
        const MathVec2 offset = Offset(badges[i]);
        // A fifth of a turn, 72 degrees, for each badge. Sine gives x and cosine y, so badge 0 is
        // at (0, 240) and badge 1 at about (228, 74), to the right of it.
        const float angle = i * 2 * 3.14159265f / 5;
        EXPECT_NEAR(240 * std::sin(angle), offset.x, 0.01f);
        EXPECT_NEAR(240 * std::cos(angle), offset.y, 0.01f) << "clockwise from the top";
    }
    // Continues from the time the loop reached. The last badge starts 0.8 s after the first, so
    // the end moves from 12.5 s to 13.3 s.
    Wait(13.2f - now);
    EXPECT_TRUE(Alive()) << "the last badge ends at 13.3 s";
    Wait(0.2f);
    EXPECT_FALSE(Alive());
}

TEST_F(GmMatchTest, FourTeamsUseRadius200) {
    Teams({1, 2, 3, 4});
    ASSERT_NE(0u, Show());
    RunPass(16);
    // With four badges the step is a quarter turn, which puts the second exactly to the right of
    // the middle, at (200, 0).
    const MathVec2 second = Offset(Badges()[1]);
    EXPECT_NEAR(200, second.x, 0.01f);
    EXPECT_NEAR(0, second.y, 0.01f);
}

TEST_F(GmMatchTest, TheBadgeTextsNumberRatingTerritoryAndTheTeamWithoutNumberLast) {
    // Tokens 0x100, 0x101 and 0x102 get numbers 0, 5 and 2. Sorted they read 2, 5, and then the
    // team without a number, although 0 is the smallest value.
    Teams({0, 5, 2});
    m_world.teams[0x100].rating = 0;
    m_world.teams[0x101].territory = 2;
    ASSERT_NE(0u, Show());
    EXPECT_EQ((std::vector<uint32_t>{0x102, 0x101, 0x100}), Tokens());
    const std::vector<uint32_t> badges = Badges();
    // The number is itself a coded text that goes into the line as a segment: text 4 for a real
    // number, text 537 when there is none.
    const std::u16string noNumber = Text(537), five = Text(4, TEXT_PARAM_NUM1, 5);
    EXPECT_EQ(Text(531, TEXT_PARAM_SEGMENT1, noNumber.c_str(), TEXT_PARAM_NUM1, 1000),
              LineText(badges[2], GM_MATCH_BADGE_CHILD_NUMBER))
        << "text 537 as the number, 1000 for no rating";
    // Team 1 keeps the rating that Teams gave it, 1500 + 1.
    EXPECT_EQ(Text(531, TEXT_PARAM_SEGMENT1, five.c_str(), TEXT_PARAM_NUM1, 1501),
              LineText(badges[1], GM_MATCH_BADGE_CHILD_NUMBER));
    EXPECT_EQ(Text(2656, TEXT_PARAM_NUM1, 11), LineText(badges[1], GM_MATCH_BADGE_CHILD_NAME));
    EXPECT_EQ(Text(2578), LineText(badges[1], GM_MATCH_BADGE_CHILD_TERRITORY));
    EXPECT_EQ(u"", LineText(badges[0], GM_MATCH_BADGE_CHILD_TERRITORY)) << "no territory known";

    // The lines from the top edge down at x = 100, 4 apart; the doll in the left 96 by 96.
    RunPass(16);
    InContext([&] {
        MathVec2 client = {};
        float top = 0;
        FrameGetGeometry(FrameGetChild(badges[1], GM_MATCH_BADGE_CHILD_NAME), nullptr, nullptr, &client, nullptr);
        EXPECT_EQ(GM_MATCH_BADGE_WIDTH, client.x);
        EXPECT_EQ(GM_MATCH_BADGE_HEIGHT, client.y);
        top = client.y;
        // Walks the lines from the top down. Each line's upper edge, position.y + size.y, must
        // meet the expected top, which then drops to 4 below that line's lower edge.
        for (uint32_t code : {GM_MATCH_BADGE_CHILD_NAME, GM_MATCH_BADGE_CHILD_TERRITORY, GM_MATCH_BADGE_CHILD_NUMBER}) {
            MathVec2 position = {}, size = {};
            FrameGetGeometry(FrameGetChild(badges[1], code), &position, &size, nullptr, nullptr);
            EXPECT_EQ(100, position.x) << code;
            EXPECT_FLOAT_EQ(top, position.y + size.y) << code;
            top = position.y - 4;
        }
        MathVec2 position = {}, size = {};
        FrameGetGeometry(FrameGetChild(badges[1], GM_MATCH_BADGE_CHILD_DOLL), &position, &size, nullptr, nullptr);
        EXPECT_EQ(0, position.x);
        EXPECT_EQ(0, position.y);
        EXPECT_EQ(96, size.x);
    });

    // The rated type's line.
    InContext([&] { FrameDestroy(m_presentation); });
    // The same teams under type 16 must use text 61746 in place of 531, with the same two
    // parameters.
    m_world.type = 16;
    ASSERT_NE(0u, Show());
    EXPECT_EQ(Text(61746, TEXT_PARAM_SEGMENT1, noNumber.c_str(), TEXT_PARAM_NUM1, 1000),
              LineText(Badges()[2], GM_MATCH_BADGE_CHILD_NUMBER));
}

TEST_F(GmMatchTest, TheCapeDollWearsTheTeamColourAndFollowsTheBadgesOpacity) {
    Teams({1, 2});
    m_world.teams[0x101].colour = 0; // a team without a colour
    ASSERT_NE(0u, Show());
    const std::vector<uint32_t> badges = Badges();
    // Half a second after the badges start, so the fade is under way and the doll's opacity can be
    // compared with a value between 0 and 1.
    Wait(2.5f);
    GmDollInfo info = {};
    uint32_t argb = 0;
    InContext([&] {
        argb = ConstColorGetArgb(1);
        ASSERT_TRUE(GmDollGetInfo(FrameGetChild(badges[0], GM_MATCH_BADGE_CHILD_DOLL), &info));
    });
    EXPECT_GT(info.opacity, 0.2f);
    EXPECT_NEAR(Opacity(badges[0]), info.opacity, 0.06f);
    // Team 0 has colour 1. Red, bits 16 to 23, is compared with the first background channel and
    // blue, the low byte, with the third, so swapped channels would show.
    EXPECT_NEAR((float)((argb >> 16) & 0xFF), info.backgroundColour[0], 0.01f);
    EXPECT_NEAR((float)(argb & 0xFF), info.backgroundColour[2], 0.01f);
    // The team with colour 0 must still have a working doll, and the error count below shows that
    // a missing colour is not reported.
    InContext([&] { EXPECT_TRUE(GmDollGetInfo(FrameGetChild(badges[1], GM_MATCH_BADGE_CHILD_DOLL), &info)); });
    EXPECT_EQ(0u, m_world.errors);
}

TEST_F(GmMatchTest, ABadgeWhoseTeamIsGoneClosesAtOnceAndTheLastTakesThePresentation) {
    Teams({1, 2, 3});
    m_world.tokens.push_back(0x1FF); // listed, but the module knows no party of it
    ASSERT_NE(0u, Show());
    EXPECT_EQ((std::vector<uint32_t>{0x100, 0x101, 0x102}), Tokens()) << "no badge for the unknown team";
    EXPECT_EQ(1u, m_world.errors);

    Wait(3);
    // Removed while its badge is visible; a single pass must close the badge and add one more
    // error to the one from the unknown token.
    m_world.teams.erase(0x101);
    RunPass(16);
    EXPECT_EQ((std::vector<uint32_t>{0x100, 0x102}), Tokens()) << "closed at once";
    EXPECT_EQ(2u, m_world.errors);
    // Takes the parties of both remaining badges away at once, long before their normal end at
    // about 12.5 s.
    m_world.teams.clear();
    RunPass(16);
    RunPass(16);
    EXPECT_FALSE(Alive()) << "the last badge took the presentation with it";
}

TEST_F(GmMatchTest, AnEmptyTokenListShowsNothing) {
    // Creates the frame directly because GmMatchShowTeams shows nothing for fewer than two teams
    // and would not reach this case. The empty list has to be logged once and the frame must close
    // itself.
    const GmMatchTokens none = {nullptr, 0};
    InContext([&] {
        m_presentation = FrameCreate(m_view, GM_MATCH_STYLE, GM_MATCH_VIEW_CHILD, GmMatchProc, (uintptr_t)&none,
                                     nullptr);
    });
    RunPass(16);
    RunPass(16);
    EXPECT_FALSE(Alive());
    EXPECT_EQ(1u, m_world.errors);
}

// ---- What starts it: the game view

namespace {

// Adds the worlds that the whole game view needs to the scripted teams, and lets the view itself
// decide when to show them instead of calling Show.
class GmMatchViewTest : public GmMatchTest {
protected:
    void SetUp() override {
        GmMatchTest::SetUp();
        m_gm.agents[1] = {219, 1, 0, 0, 1, {}};
        m_gm.Install();
        m_walk.Install();
        Teams({1, 2});
    }
    void TearDown() override {
        InContext([&] {
            // A test may have destroyed the view already, so it is checked first. This must come
            // before the worlds are uninstalled, as the view still depends on them.
            if (FrameIsValid(m_game)) FrameDestroy(m_game);
        });
        GmWalkTestWorld::Uninstall();
        GmTestWorld::Uninstall();
        GmMatchTest::TearDown();
    }
    void MakeView(uint32_t connectFlags) {
        InContext([&] {
            // The connection flags are the view's creation parameter: 0 builds it without an
            // opening cut-scene, 1 with one.
            m_game = FrameCreate(0, 0, 6, GmViewProc, connectFlags, nullptr);
            FrameSetRect(m_game, {0, 0}, {1024, 768});
        });
        RunPass(16);
    }
    uint32_t Presentation() {
        uint32_t found = 0;
        InContext([&] {
            const uint32_t child = FrameGetChild(m_game, GM_MATCH_VIEW_CHILD);
            // Asks for the class as well as the code, so another kind of frame under the same
            // child code does not count as a presentation.
            if (child && FrameHasClass(child, GmMatchProc)) found = child;
        });
        return found;
    }

    GmTestWorld m_gm;
    GmWalkTestWorld m_walk;
    uint32_t m_game = 0;
};

} // namespace

TEST_F(GmMatchViewTest, TheViewPresentsTheTeamsWhenBuiltOrWhenItsOpeningCutSceneEnds) {
    MakeView(0);
    EXPECT_NE(0u, Presentation());
    EXPECT_TRUE(GmViewGetFlags() & GM_VIEW_FLAG_MATCH_PANEL);
    // The first view is removed so that the second starts without a presentation of its own.
    InContext([&] { FrameDestroy(m_game); });

    MakeView(1); // the connection asks for the cinematic start
    EXPECT_EQ(0u, Presentation()) << "not under the opening cut-scene";
    InContext([&] { FrameBroadcastMsg(UI_MSG_CINEMATIC_END, 0, nullptr); });
    RunPass(16);
    const uint32_t shown = Presentation();
    EXPECT_NE(0u, shown);
    // A later cut-scene's end must leave the same frame in place, neither replacing it nor adding
    // another.
    InContext([&] { FrameBroadcastMsg(UI_MSG_CINEMATIC_END, 0, nullptr); });
    RunPass(16);
    EXPECT_EQ(shown, Presentation());
    unsigned count = 0;
    InContext([&] {
        // Counts by class over every child, because looking up the child code returns one frame
        // and would not reveal a second presentation.
        for (uint32_t c = FrameGetRelated(m_game, FRAME_REL_CHILD_FIRST, 0); c;
             c = FrameGetRelated(m_game, FRAME_REL_CHILD_NEXT, c))
            count += FrameHasClass(c, GmMatchProc);
    });
    EXPECT_EQ(1u, count) << "once per view";
    // The view makes its animation monitor only while no child holds the monitor's code: the badges leave
    // that code free.
    InContext([&] { EXPECT_EQ(0u, FrameGetChild(m_game, GM_VIEW_CHILD_ANIM_MONITOR)); });
}
