// CtlProgressTest.cpp: the progress bar's automatic advance and its one end notification, the bar and the
// automatic texts it draws (also at a maximum of 0), where it draws no text, its decoded label, and the label
// an automatic-text bar refuses.
#include "Engine/Controls/CtlProgress.h"
#include "Engine/Frame/Tests/FrameInputTest.h"
#include "Engine/Text/Tests/TextTestPack.h"

#include <string>
#include <vector>

namespace {

// Fixture whose bars each get their own parent. The end count and the draw record belong to the
// fixture, not to a bar: done keeps adding up through a test, while drawn is restarted by Drawn.
class CtlProgressTest : public FrameInputTest {
protected:
    // A bar of size at (100, 100) under a parent that counts its notifications; a class on top records the
    // bar rectangles and texts it draws.
    uint32_t Bar(uint32_t style, MathVec2 size) {
        const uint32_t parent = Box(0, 0, 0, 1024, 768);
        On(parent, FRAME_MSG_NOTIFY, [this](const FrameMsgHdr*, uintptr_t msg, void*) {
            if (((const FrameNotifyRecord*)msg)->notifyId == CTL_PROGRESS_NOTIFY_DONE) ++done;
            return 0;
        });
        const uint32_t bar = FrameCreate(parent, style, 0, CtlProgressProc, 0, nullptr);
        // Stacked over the bar's own class, so the handlers below see each message first and pass
        // it on with FrameCallBaseProc. Recording therefore does not replace the bar's behaviour.
        FrameAddClass(bar, FrameTestProc(1), 0);
        On(
            bar, FRAME_MSG_DRAW_LAYER,
            [this](const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
                const FrameMsgDrawLayer* layer = (const FrameMsgDrawLayer*)msg;
                const MathRect& rect = layer->rect;
                if (layer->kind == 1) // the bar; kind 0 is the background
                    drawn.push_back("bar " + std::to_string((int)rect.x0) + ".." +
                                    std::to_string((int)rect.x1));
                return FrameCallBaseProc(hdr, msg, result);
            },
            1);
        On(
            bar, CTL_PROGRESS_MSG_DRAW_TEXT,
            [this](const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
                const wchar* text = ((const FrameTextMsg*)msg)->text;
                // Each UTF-16 unit is narrowed to one char, which keeps the text intact only for
                // ASCII, as used in these tests.
                drawn.push_back("text " + std::string(text, text + std::char_traits<char16_t>::length(text)));
                return FrameCallBaseProc(hdr, msg, result);
            },
            1);
        FrameSetRect(bar, {100, 100}, size);
        return bar;
    }
    // Returns what a single pass draws. A bar that has no reason to redraw would add nothing, so
    // tests invalidate it first when an earlier pass may already have drawn it.
    std::vector<std::string> Drawn() {
        drawn.clear();
        Pass();
        return drawn;
    }

    unsigned done = 0;
    std::vector<std::string> drawn;
};

} // namespace

TEST_F(CtlProgressTest, ARateAdvancesToTheMaximumAndReportsTheEndOnce) {
    const uint32_t bar = Bar(0, {200, 30});
    Pass();
    CtlProgressSetRate(bar, 2);
    // At 2 units per second, each pass of 500 ms adds 1, so 99 passes end one short of the maximum
    // of 100.
    for (int i = 0; i < 99; ++i) Pass(500);
    EXPECT_EQ(CtlProgressGetCurrent(bar), 99u);
    EXPECT_EQ(done, 0u);
    Pass(500); // 50 seconds
    EXPECT_EQ(CtlProgressGetCurrent(bar), 100u);
    EXPECT_EQ(done, 1u);
    // The rate is still set, but a bar resting at its maximum must not report the end again.
    for (int i = 0; i < 10; ++i) Pass(500);
    EXPECT_EQ(done, 1u);

    // Counting down stops at 0.
    CtlProgressSetCurrent(bar, 3);
    CtlProgressSetRate(bar, -4);
    // At -4 per second, 250 ms takes away 1, so 3 reaches 0 on the third pass. The fourth checks
    // that it neither goes below 0 nor notifies twice.
    for (int i = 0; i < 4; ++i) Pass(250);
    EXPECT_EQ(CtlProgressGetCurrent(bar), 0u);
    // The count includes the end reported at the maximum above, so the countdown added exactly
    // one.
    EXPECT_EQ(done, 2u);
}

TEST_F(CtlProgressTest, DrawsTheBarGrownToItsFractionWithTheAutomaticText) {
    struct Case {
        uint32_t style;
        uint32_t max, curr;
        std::vector<std::string> drawn;
    };
    // The bar is 200 wide: 25 of 100 and 2 of 8 both fill a quarter, 50, and 4 of 4 fills it all.
    // Style 0 draws no automatic text.
    const Case cases[] = {
        {CTL_PROGRESS_STYLE_PERCENT, 100, 25, {"bar 0..50", "text 25%"}},
        {CTL_PROGRESS_STYLE_FRACTION, 8, 2, {"bar 0..50", "text 2 / 8"}},
        {CTL_PROGRESS_STYLE_PERCENT, 0, 0, {"bar 0..0", "text 0%"}}, // nothing to divide by: empty
        {0, 4, 4, {"bar 0..200"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.style);
        const uint32_t bar = Bar(c.style, {200, 30});
        CtlProgressSetMax(bar, c.max);
        CtlProgressSetCurrent(bar, c.curr);
        EXPECT_EQ(Drawn(), c.drawn);
        EXPECT_EQ(CtlProgressGetMax(bar), c.max);
        FrameDestroy(FrameGetParent(bar));
    }
}

TEST_F(CtlProgressTest, NoTextOnAVerticalBarNorOnOneLowerThanMostOfALine) {
    // A throwaway bar that only supplies the text height, so the sizes below follow the font
    // instead of fixed numbers.
    const uint32_t probe = Bar(0, {10, 10});
    const float line = FrameGetTextHeight(probe);
    FrameDestroy(FrameGetParent(probe));
    ASSERT_GT(line, 4);
    struct Case {
        MathVec2 size;
        bool text;
    };
    // The limit lies between 0.8 and 0.85 of a line's height. The last bar is tall enough for a
    // line but higher than wide, which makes it vertical.
    const Case cases[] = {
        {{200, line}, true}, {{200, line * 0.85f}, true}, {{200, line * 0.8f}, false}, {{20, 200}, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size.y);
        const uint32_t bar = Bar(CTL_PROGRESS_STYLE_PERCENT, c.size);
        CtlProgressSetPercent(bar, 50);
        const std::vector<std::string> drawn = Drawn();
        // Two entries are the bar and its text, one is the bar alone.
        EXPECT_EQ(drawn.size(), c.text ? 2u : 1u);
        FrameDestroy(FrameGetParent(bar));
    }
    MathRect rect = {0, 0, 20, 200};
    // The rectangle is turned by a quarter: the old y range 0..200 becomes x, and the old x range
    // 0..20 becomes y negated, -20..0.
    CtlProgressRectToHorizontal(&rect);
    EXPECT_EQ(rect.x0, 0);
    EXPECT_EQ(rect.y0, -20);
    EXPECT_EQ(rect.x1, 200);
    EXPECT_EQ(rect.y1, 0);
}

TEST_F(CtlProgressTest, ShowsItsLabelOnceDecodedUntilItIsCleared) {
    CTextTestPack pack(16, 0);
    pack.AddStandard();
    const uint32_t bar = Bar(0, {200, 30});
    CtlProgressSetPercent(bar, 50);
    // The text calls and the label that depends on them run inside the frame context, with the
    // pack registered and the language chosen before the coded string is set.
    InContext([&] {
        pack.Register();
        TextSetLanguage(LANGUAGE_ENGLISH);
        CtlProgressSetLabel(bar, TextFormat(FIXTURE_STR1, 7, u"Loading"));
    });
    // The label is not available at once: these passes give it time to be decoded before the
    // drawing that is checked.
    Pass();
    Pass();
    // Forces a redraw, so that the pass inside Drawn has something to record.
    FrameContentInvalidate(bar);
    EXPECT_EQ(Drawn(), (std::vector<std::string>{"bar 0..100", "text Loading"}));
    // A null label clears the text, leaving only the bar at 50% of 200.
    CtlProgressSetLabel(bar, nullptr);
    FrameContentInvalidate(bar);
    EXPECT_EQ(Drawn(), (std::vector<std::string>{"bar 0..100"}));
}

TEST_F(CtlProgressTest, AnAutomaticTextBarTakesNoLabel) {
    const uint32_t bar = Bar(CTL_PROGRESS_STYLE_FRACTION, {200, 30});
    // The bar already writes its own "current / maximum" text, so setting a label is a caller's
    // mistake that ends in an assertion. The pattern matches the style mask named in its message.
    EXPECT_DEATH(CtlProgressSetLabel(bar, u"x"), "CTL_PROGRESS_AUTO_TEXT_STYLE_MASK");
}
