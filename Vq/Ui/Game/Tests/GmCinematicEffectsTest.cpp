// GmCinematicEffectsTest.cpp: the cut-scene effects frame over real frames on a fake clock: the bars' height
// on different roots and their place, a cut-scene's start and end, the fade overlay's timing, the skip count
// and button, the subtitle's time, and records from the server that are refused.
#include "Vq/Ui/Game/GmCinematicEffects.h"

#include "Base/Rtl/Log.h"
#include "Engine/Controls/CtlBtn.h"
#include "Engine/Frame/Tests/FrameTestHarness.h"
#include "Engine/Text/Text.h"
#include "Vq/Cinematic/Cli/CinematicCli.h"
#include "Vq/UiMsg/UiMsg.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

// These sit at file scope because the call table and the log handler below have no fixture to
// reach through. SetUp clears them, so no count carries from one test into the next.
unsigned s_gmCineTestSkips = 0;
bool s_gmCineTestDeveloper = false;
unsigned s_gmCineTestErrors = 0;
// The effects' own Error lines (the test program has no string files, so texts log their own).
unsigned GmCineTestCountErrors(unsigned severity, const wchar* text) {
    // Counts a line only if it is an Error and its text starts with "Gm". The null test comes
    // before the reads of text[0] and text[1], and a text of one letter is still fine because
    // text[1] is then the terminator.
    if (severity == LOG_ERROR && text && text[0] == u'G' && text[1] == u'm') ++s_gmCineTestErrors;
    return 0;
}
const GmCinematicCalls GM_CINE_TEST_CALLS = {[] { return s_gmCineTestDeveloper; }, [] { ++s_gmCineTestSkips; }};

// Each height is for one bar, so the pair covers twice as much. At 1280x720 a 1.85 picture needs
// 1280 / 1.85 = 691.9, leaving 28.1; an eighth of 720 is 90, which is more, so each bar gets 45.
// At 720x1280 the remainder of 890.8 is cut to half the height, 640, so each gets 320.
TEST(GmCinematicBarsTest, BarHeightLetterboxesTo185WithinAnEighthAndAHalf) {
    struct Case {
        MathVec2 root;
        float bar;
    };
    const Case cases[] = {
        {{1280, 720}, 45},        // 16:9: (720 - 691.9) is less than an eighth
        {{1720.8f, 720}, 45},     // 2.39:1 still covers an eighth
        {{1000, 1000}, 229.73f},  // square: 1000 - 540.5
        {{720, 1280}, 320},       // portrait: at most half
    };
    for (const Case& c : cases) EXPECT_NEAR(GmCinematicBarHeight(c.root), c.bar, 0.01f) << c.root.x;
}

class GmCinematicEffectsTest : public FrameTest {
protected:
    // The calls and the log handler go in before Make, so that errors logged while the frame is
    // being created are counted too.
    void SetUp() override {
        FrameTest::SetUp();
        OpenWindow(1280, 720);
        s_gmCineTestSkips = 0;
        s_gmCineTestDeveloper = false;
        s_gmCineTestErrors = 0;
        GmCinematicTestSetCalls(&GM_CINE_TEST_CALLS);
        LogAddHandler(GmCineTestCountErrors);
        Make(0);
    }
    // Undoes SetUp in reverse: the frame goes first, while the test calls and the log handler are
    // still in place for whatever its destruction does.
    void TearDown() override {
        InContext([&] { FrameDestroy(m_fx); });
        LogRemoveHandler(GmCineTestCountErrors);
        GmCinematicTestSetCalls(nullptr);
        FrameTest::TearDown();
    }
    // Replaces the frame SetUp made when a test wants another style, so there is one effects frame
    // at a time. The pass at the end lets the new frame be laid out before a test looks at it.
    void Make(uint32_t style) {
        InContext([&] {
            if (m_fx) FrameDestroy(m_fx);
            m_fx = FrameCreate(0, style, 1, GmCinematicEffectsProc, 0, nullptr);
            FrameSetRect(m_fx, {0, 0}, {1280, 720});
        });
        RunPass(16);
    }
    // The param is either a plain number or the address of a record in the test's own scope, which
    // outlives this call. The pass adds 16 ms to the clock, which counts towards any timing tested
    // afterwards.
    void Send(uint32_t id, uintptr_t param) {
        InContext([&] { FrameBroadcastMsg(id, param, nullptr); });
        RunPass(16);
    }
    // Runs frames of 20 ms for ms on the clock.
    void Advance(uint32_t ms) {
        // Whole steps only, so a time that is not a multiple of 20 is rounded up: 50 would run 60
        // ms.
        for (uint32_t t = 0; t < ms; t += 20) RunPass(20);
    }
    uint32_t Child(uint32_t code) {
        uint32_t child = 0;
        InContext([&] { child = FrameGetChild(m_fx, code); });
        return child;
    }
    MathRect Rect(uint32_t code) {
        MathVec2 pos = {-1, -1}, size = {-1, -1};
        InContext([&] { FrameGetGeometry(FrameGetChild(m_fx, code), &pos, &size, nullptr, nullptr); });
        // Turns position and size into two corners. y grows upwards from the bottom of the root,
        // so the bottom bar starts at 0 and the top bar ends at 720.
        return {pos.x, pos.y, pos.x + size.x, pos.y + size.y};
    }
    float Opacity(uint32_t code) {
        // Stays -1 if there is no such child, so a check for more than 0 also proves the overlay
        // exists, and one for at most 0 passes whether it is clear or destroyed.
        float opacity = -1;
        InContext([&] {
            if (const uint32_t child = FrameGetChild(m_fx, code)) opacity = FrameGetOpacity(child);
        });
        return opacity;
    }
    uint32_t m_fx = 0;
};

TEST_F(GmCinematicEffectsTest, AStartShowsBarsBlackAndTitleAndTheEndTakesThemAway) {
    Send(UI_MSG_CINEMATIC_BEGIN, 0);
    ASSERT_NE(Child(GM_CINEMATIC_CHILD_SKIP), 0u);
    ASSERT_NE(Child(GM_CINEMATIC_CHILD_SKIP_COUNT), 0u);
    EXPECT_NE(Child(GM_CINEMATIC_CHILD_TITLE), 0u);
    const MathRect bottom = Rect(GM_CINEMATIC_CHILD_BAR_BOTTOM), top = Rect(GM_CINEMATIC_CHILD_BAR_TOP);
    EXPECT_EQ(bottom.y0, 0);
    EXPECT_EQ(bottom.y1, 45);
    EXPECT_EQ(bottom.x1, 1280);
    EXPECT_EQ(top.y0, 675);
    EXPECT_EQ(top.y1, 720);
    EXPECT_FLOAT_EQ(Opacity(GM_CINEMATIC_CHILD_FADE), 1); // black at once
    MathRect insets = {};
    InContext([&] { GmCinematicGetBarInsets(&insets); });
    EXPECT_EQ(insets.x0, 0);
    // Insets are thicknesses measured from each edge, not corners, so y1 is 45 here and not 675.
    EXPECT_EQ(insets.y0, 45);
    EXPECT_EQ(insets.y1, 45);
    // The skip button sits at the bottom right, in the bottom bar.
    const MathRect skip = Rect(GM_CINEMATIC_CHILD_SKIP);
    EXPECT_EQ(skip.x1, 1280);
    EXPECT_EQ(skip.y0, 0);

    Send(UI_MSG_CINEMATIC_END, 0);
    EXPECT_EQ(Child(GM_CINEMATIC_CHILD_SKIP), 0u);
    EXPECT_EQ(Child(GM_CINEMATIC_CHILD_SKIP_COUNT), 0u);
    EXPECT_EQ(Child(GM_CINEMATIC_CHILD_BAR_BOTTOM), 0u);
    EXPECT_EQ(Child(GM_CINEMATIC_CHILD_BAR_TOP), 0u);
    EXPECT_EQ(Child(GM_CINEMATIC_CHILD_TITLE), 0u); // the opening's title goes with its cut-scene
    Advance(600);
    EXPECT_EQ(Child(GM_CINEMATIC_CHILD_FADE), 0u); // faded back over half a second
    EXPECT_EQ(s_gmCineTestErrors, 0u);
}

TEST_F(GmCinematicEffectsTest, APlainStartKeepsThePictureAndBarsOffTwiceChangeNothing) {
    Send(UI_MSG_CINEMATIC_BEGIN, 1);
    EXPECT_EQ(Child(GM_CINEMATIC_CHILD_FADE), 0u);
    EXPECT_EQ(Child(GM_CINEMATIC_CHILD_TITLE), 0u);
    const uint32_t off = 0, on = 1;
    Send(UI_MSG_GAME_079, (uintptr_t)&off);
    EXPECT_EQ(Child(GM_CINEMATIC_CHILD_BAR_BOTTOM), 0u);
    // The bars are already gone by now, so this second off and the end after it must both pass
    // without an error. The later on then brings them back with no cut-scene running.
    Send(UI_MSG_GAME_079, (uintptr_t)&off);
    Send(UI_MSG_CINEMATIC_END, 0);
    EXPECT_EQ(Child(GM_CINEMATIC_CHILD_BAR_TOP), 0u);
    Send(UI_MSG_GAME_079, (uintptr_t)&on);
    EXPECT_NE(Child(GM_CINEMATIC_CHILD_BAR_TOP), 0u);
    EXPECT_EQ(s_gmCineTestErrors, 0u);
}

TEST_F(GmCinematicEffectsTest, FadesScaleTheirTimeByTheDistanceLeft) {
    const CinematicUiColorFade out = {0, 0xFF203040, 7};
    Send(UI_MSG_CINEMATIC_07D, (uintptr_t)&out); // 0 seconds: covered at once
    EXPECT_FLOAT_EQ(Opacity(GM_CINEMATIC_CHILD_FADE), 1);
    // Sets the overlay partly clear, so the fade back has 0.6 of the way to go: 0.6 * 2 s = 1.2 s.
    // It must still show after 1100 ms and be gone after 1240 ms, even with the 16 ms from Send
    // added.
    InContext([&] { FrameSetOpacity(Child(GM_CINEMATIC_CHILD_FADE), 0.6f); });
    const CinematicUiFade back = {2};
    Send(UI_MSG_CINEMATIC_07C, (uintptr_t)&back);
    Advance(1100);
    EXPECT_GT(Opacity(GM_CINEMATIC_CHILD_FADE), 0);
    Advance(140);
    EXPECT_LE(Opacity(GM_CINEMATIC_CHILD_FADE), 0); // gone after 1.2 s
    // A timed fade out rises from 0.
    const CinematicUiColorFade slow = {1, 0xFF000000, 7};
    Send(UI_MSG_CINEMATIC_07D, (uintptr_t)&slow);
    Advance(500);
    const float half = Opacity(GM_CINEMATIC_CHILD_FADE);
    EXPECT_GT(half, 0.3f);
    EXPECT_LT(half, 0.7f);
}

TEST_F(GmCinematicEffectsTest, SkipCountShowsOnlyForVotesAndTheButtonAsksOnce) {
    Send(UI_MSG_CINEMATIC_BEGIN, 1);
    // The same id is used for both checks, since the count is hidden and shown rather than
    // destroyed and made again.
    const uint32_t count = Child(GM_CINEMATIC_CHILD_SKIP_COUNT);
    const CinematicUiSignal votes = {2, 5}, none = {0, 5};
    Send(UI_MSG_CINEMATIC_SIGNAL, (uintptr_t)&votes);
    unsigned shown = 0;
    InContext([&] { shown = FrameIsShown(count); });
    EXPECT_EQ(shown, 1u);
    Send(UI_MSG_CINEMATIC_SIGNAL, (uintptr_t)&none);
    InContext([&] { shown = FrameIsShown(count); });
    EXPECT_EQ(shown, 0u);

    const uint32_t skip = Child(GM_CINEMATIC_CHILD_SKIP);
    InContext([&] { CtlBtnClick(skip); });
    RunPass(16);
    InContext([&] { CtlBtnClick(skip); }); // disabled now
    RunPass(16);
    EXPECT_EQ(s_gmCineTestSkips, 1u);
    unsigned enabled = 1;
    InContext([&] { enabled = FrameIsEnabled(skip); });
    EXPECT_EQ(enabled, 0u);
}

TEST_F(GmCinematicEffectsTest, SubtitleShowsInTheBottomBarForItsTime) {
    Send(UI_MSG_CINEMATIC_BEGIN, 1);
    std::u16string coded;
    // Copied into a local string so that the record's pointer stays good through Send, whatever
    // becomes of the buffer TextGet returned.
    InContext([&] { coded = (const char16_t*)TextGet(47340); });
    const CinematicUiSubtitle line = {(const wchar*)coded.c_str(), 1500};
    Send(UI_MSG_CINEMATIC_SUBTITLE, (uintptr_t)&line);
    ASSERT_NE(Child(GM_CINEMATIC_CHILD_SUBTITLE), 0u);
    const MathRect r = Rect(GM_CINEMATIC_CHILD_SUBTITLE);
    // Half of the 45 high bar is 22.5, and half of the 1280 wide root is 640.
    EXPECT_NEAR((r.y0 + r.y1) / 2, 22.5f, 0.5f);
    EXPECT_NEAR((r.x0 + r.x1) / 2, 640, 0.5f);
    Advance(1400);
    EXPECT_NE(Child(GM_CINEMATIC_CHILD_SUBTITLE), 0u);
    Advance(200);
    EXPECT_EQ(Child(GM_CINEMATIC_CHILD_SUBTITLE), 0u);
}

TEST_F(GmCinematicEffectsTest, RecordsItCannotTakeAreLoggedAndChangeNothing) {
    Send(UI_MSG_CINEMATIC_END, 0); // an end while idle
    // The same message is accepted elsewhere with 7 as its last value; 16 is refused. NAN needs
    // its own case because every ordered comparison with it is false, so a plain range check can
    // let it through.
    const CinematicUiColorFade effectOp = {1, 0xFF000000, 16}, badTime = {NAN, 0xFF000000, 7};
    Send(UI_MSG_CINEMATIC_07D, (uintptr_t)&effectOp);
    Send(UI_MSG_CINEMATIC_07D, (uintptr_t)&badTime);
    EXPECT_EQ(Child(GM_CINEMATIC_CHILD_FADE), 0u);
    const CinematicUiSubtitle empty = {nullptr, 1000};
    Send(UI_MSG_CINEMATIC_SUBTITLE, (uintptr_t)&empty);
    EXPECT_EQ(Child(GM_CINEMATIC_CHILD_SUBTITLE), 0u);
    Send(UI_MSG_CINEMATIC_BEGIN, 1);
    const uint32_t skip = Child(GM_CINEMATIC_CHILD_SKIP);
    Send(UI_MSG_CINEMATIC_BEGIN, 1); // a start while running
    // An unchanged id shows that the second start did not rebuild the children.
    EXPECT_EQ(Child(GM_CINEMATIC_CHILD_SKIP), skip);
    const CinematicUiFade infinite = {INFINITY};
    Send(UI_MSG_CINEMATIC_07C, (uintptr_t)&infinite);
    // One each for the idle end, the two colour fades, the null subtitle, the second start and the
    // infinite fade. The first start is valid and adds none.
    EXPECT_EQ(s_gmCineTestErrors, 6u);
}

TEST_F(GmCinematicEffectsTest, TheBlackStyleCoversFromTheStart) {
    // No message is sent: the style alone has to bring up the overlay at full opacity.
    Make(GM_CINEMATIC_STYLE_BLACK);
    EXPECT_FLOAT_EQ(Opacity(GM_CINEMATIC_CHILD_FADE), 1);
}

} // namespace
