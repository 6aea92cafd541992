// CtlScrollTest.cpp: the scroll bar's clamping, thumb sizes, a skin's metrics, the reverse style, held
// buttons repeating on the frame timer, presses with other buttons held, spans made visible, and the
// smoothed scroll with its resynchronisation.
#include "Engine/Controls/CtlScroll.h"
#include "Engine/Frame/Tests/FrameInputTest.h"

#include "Engine/Event/Event.h"

#include <map>
#include <string>
#include <vector>

namespace {

class CtlScrollTest : public FrameInputTest {
protected:
    void SetUp() override {
        FrameInputTest::SetUp();
        m_parent = Create();
        FrameSetRect(m_parent, {0, 0}, {1024, 768});
        On(m_parent, FRAME_MSG_NOTIFY, [this](const FrameMsgHdr*, uintptr_t msg, void*) {
            const FrameNotifyRecord* record = (const FrameNotifyRecord*)msg;
            if (record->notifyId < FRAME_NOTIFY_EX) return 0;
            std::string entry = std::to_string(record->notifyId);
            if (record->notifyId == CTL_SCROLL_NOTIFY_POSITION) {
                entry += "=" + std::to_string((int32_t)record->wparam);
                // A parent that follows the bar, as the scrolling view does.
                if (follow) CtlScrollSetPos(record->childId, (int32_t)record->wparam);
            }
            notified.push_back(entry);
            return 0;
        });
    }
    // A bar at (100, 100) of size (w, h) with a range, a page size and a position.
    uint32_t Bar(uint32_t style, float w, float h, CtlScrollRange range = {0, 99}, uint32_t size = 10,
                 int32_t pos = 0) {
        const uint32_t bar = FrameCreate(m_parent, style, 0, CtlScrollProc, 0, nullptr);
        FrameSetRect(bar, {100, 100}, {w, h});
        CtlScrollSetRange(bar, range);
        CtlScrollSetSize(bar, size);
        CtlScrollSetPos(bar, pos);
        return bar;
    }
    // Stacks a skin class that answers the metrics query with metrics and records what is drawn by kind.
    void Skin(uint32_t bar, CtlScrollMetrics metrics) {
        FrameAddClass(bar, FrameTestProc(1), 0);
        On(
            bar, CTL_SCROLL_MSG_METRICS,
            [metrics](const FrameMsgHdr*, uintptr_t msg, void*) {
                *(CtlScrollMetrics*)msg = metrics;
                return 0;
            },
            1);
        On(
            bar, FRAME_MSG_DRAW_LAYER,
            [this](const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
                const FrameMsgDrawLayer* layer = (const FrameMsgDrawLayer*)msg;
                drawn[layer->kind] = layer->rect;
                return FrameCallBaseProc(hdr, msg, result);
            },
            1);
    }
    std::string Notified() {
        std::string text;
        for (const std::string& entry : notified) text += (text.empty() ? "" : " ") + entry;
        notified.clear();
        return text;
    }

    uint32_t m_parent = 0;
    bool follow = false;
    std::vector<std::string> notified;
    std::map<uint32_t, MathRect> drawn; // the last rectangle drawn of each kind
};

} // namespace

TEST_F(CtlScrollTest, SizesAndPositionsAreClamped) {
    struct Case {
        const char* what;
        CtlScrollRange range;
        uint32_t size;
        int32_t pos;
        uint32_t sizeAfter;
        int32_t posAfter;
        unsigned canScroll;
    };
    const Case cases[] = {
        {"size 0 stores 1", {0, 9}, 0, 3, 1, 3, 1},
        {"size 1 stores 1", {0, 9}, 1, 3, 1, 3, 1},
        {"the page holds the range", {0, 9}, 10, 5, 10, 0, 0},
        {"a larger page", {0, 9}, 12, 5, 12, 0, 0},
        {"past the last position", {0, 100}, 50, 60, 50, 51, 1},
        {"before the first", {0, 100}, 50, -5, 50, 0, 1},
        {"a range below 0", {-20, -1}, 5, -10, 5, -10, 1},
        {"a range below 0, past its end", {-20, -1}, 5, 7, 5, -5, 1},
        {"a range from below 0", {-20, 20}, 5, -30, 5, -20, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const uint32_t bar = Bar(0, 12, 100, c.range, c.size, c.pos);
        EXPECT_EQ(CtlScrollGetSize(bar), c.sizeAfter);
        EXPECT_EQ(CtlScrollGetPos(bar), c.posAfter);
        EXPECT_EQ(CtlScrollCanScroll(bar), c.canScroll);
        CtlScrollRange range;
        CtlScrollGetRange(bar, &range);
        EXPECT_EQ(range.min, c.range.min);
        EXPECT_EQ(range.max, c.range.max);
        FrameDestroy(bar);
    }
    EXPECT_EQ(Notified(), "");
}

TEST_F(CtlScrollTest, TheThumbIsProportionalButAtLeast32OrHalfTheTrack) {
    struct Case {
        float track;
        uint32_t size;
        float thumb;
    };
    // Range 0..99: 100 units. Buttons as long as the bar is thick (12).
    const Case cases[] = {{40, 10, 20}, {200, 10, 32}, {200, 50, 100}, {200, 100, 200}, {200, 150, 200}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.track << " " << c.size);
        const uint32_t bar = Bar(0, 12, c.track + 24, {0, 99}, c.size, 0);
        Skin(bar, {0, 0});
        drawn.clear();
        Pass();
        const MathRect thumb = drawn[4], track = drawn[3];
        EXPECT_FLOAT_EQ(thumb.y1 - thumb.y0, c.thumb);
        EXPECT_FLOAT_EQ(track.y1 - track.y0, c.track);
        EXPECT_FLOAT_EQ(thumb.y1, track.y1); // position 0: at the top
        FrameDestroy(bar);
    }
}

TEST_F(CtlScrollTest, APageLargerThanTheRangeFillsTheTrackAndEveryPressOnItHitsTheThumb) {
    const uint32_t bar = Bar(0, 12, 124, {0, 9}, 10, 0);
    Pass();
    for (float y : {113.0f, 160.0f, 211.0f}) {
        Move(106, y);
        Down(0, 106, y, 1);
        Pass();
        EXPECT_EQ(CtlScrollGetElement(bar), CTL_SCROLL_THUMB) << y;
        Move(106, y - 50, 1);
        Up(0, 106, y - 50, 0);
        Pass();
        EXPECT_EQ(CtlScrollGetElement(bar), CTL_SCROLL_NONE);
    }
    EXPECT_EQ(Notified(), ""); // the scale is 0: no drag moves it
}

TEST_F(CtlScrollTest, NegativeButtonLengthsMeanNoButtons) {
    for (uint32_t style : {0u, (uint32_t)CTL_SCROLL_STYLE_HORIZONTAL}) {
        SCOPED_TRACE(style);
        const bool horizontal = style != 0;
        const uint32_t bar = Bar(style, horizontal ? 100 : 8, horizontal ? 8 : 100);
        Skin(bar, {8, -1});
        drawn.clear();
        Pass();
        EXPECT_EQ(drawn.count(1), 0u);
        EXPECT_EQ(drawn.count(2), 0u);
        const MathRect track = drawn[3];
        EXPECT_FLOAT_EQ(horizontal ? track.x1 - track.x0 : track.y1 - track.y0, 100);
        MathVec2 size;
        FrameMeasure(&size, bar, {10, 10}); // less room than two buttons' default
        EXPECT_FLOAT_EQ(horizontal ? size.x : size.y, 24);
        EXPECT_FLOAT_EQ(horizontal ? size.y : size.x, 8);
        FrameDestroy(bar);
    }
}

TEST_F(CtlScrollTest, TheReverseStyleMirrorsTheThumbTheKeysAndTheDrag) {
    struct Case {
        uint32_t style;
        int32_t pos;          // where the thumb is drawn at the top (back) end
        const char* downKey;  // what Down sends
        const char* pageDown; // what Page Down sends
        const char* dragUp;   // dragging the thumb from position 25 by 20 units toward the back end
    };
    // Track 200, range 0..99, size 50: thumb 100, 2 units per position.
    const Case cases[] = {
        {0, 0, "7", "9", "11=15"},
        {CTL_SCROLL_STYLE_REVERSE, 50, "8", "10", "11=35"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.style);
        const uint32_t bar = Bar(c.style, 12, 224, {0, 99}, 50, c.pos);
        Skin(bar, {0, 0});
        drawn.clear();
        Pass();
        EXPECT_FLOAT_EQ(drawn[4].y1, 224 - 12); // at the back end
        FrameSetKeyFocus(bar);
        for (uint32_t key : {28u, 26u}) {
            Key(EVENT_KEY_DOWN, key);
            Key(EVENT_KEY_UP, key, 1);
        }
        Pass();
        EXPECT_EQ(Notified(), std::string(c.downKey) + " " + c.pageDown);
        // From the back end, dragging toward the front asks for larger positions unless reversed.
        CtlScrollSetPos(bar, 25);
        Pass();
        const float thumbTop = 100 + drawn[4].y1;
        Move(106, thumbTop - 10);
        Down(0, 106, thumbTop - 10, 1);
        Pass();
        ASSERT_EQ(CtlScrollGetElement(bar), CTL_SCROLL_THUMB);
        Move(106, thumbTop - 10 + 20, 1); // up: toward the back end
        Pass();
        Up(0, 106, thumbTop + 10, 0);
        Pass();
        EXPECT_EQ(Notified(), c.dragUp);
        FrameDestroy(bar);
    }
}

TEST_F(CtlScrollTest, AHeldButtonStepsAtOnceAfterHalfASecondThenEveryTenth) {
    // The parent ignores the notifications: nothing moves, the steps go on.
    const uint32_t bar = Bar(0, 12, 124, {0, 99}, 10, 0);
    Pass();
    Move(106, 105);
    Down(0, 106, 105, 1);        // the forward button at the bottom
    std::vector<uint32_t> times; // ms since the press
    uint32_t now = 0;
    Pass(0);
    for (; now <= 800; now += 100) {
        if (now) Pass(100);
        for (const std::string& entry : notified) {
            EXPECT_EQ(entry, "7");
            times.push_back(now);
        }
        notified.clear();
    }
    EXPECT_EQ(times, (std::vector<uint32_t>{0, 500, 600, 700, 800}));
    EXPECT_EQ(CtlScrollGetElement(bar), CTL_SCROLL_FORWARD_BUTTON);
    EXPECT_EQ(CtlScrollGetPos(bar), 0);
    Up(0, 106, 105, 0);
    for (int i = 0; i < 10; ++i) Pass(100);
    EXPECT_EQ(Notified(), "");
    EXPECT_EQ(CtlScrollGetElement(bar), CTL_SCROLL_NONE);
}

TEST_F(CtlScrollTest, APressWithAnotherButtonHeldIsIgnoredAndItsReleaseEndsNothing) {
    const uint32_t bar = Bar(0, 12, 124, {0, 99}, 10, 0);
    Pass();
    Move(106, 105);
    Down(2, 106, 105, 4);
    Down(0, 106, 105, 5);
    Pass();
    EXPECT_EQ(CtlScrollGetElement(bar), CTL_SCROLL_NONE);
    EXPECT_EQ(Notified(), "");
    Up(0, 106, 105, 4);
    Up(2, 106, 105, 0);
    Pass();
    // The primary press goes on through a secondary press and release.
    Down(0, 106, 218, 1); // the back button at the top
    Down(2, 106, 218, 5);
    Up(2, 106, 218, 1);
    Pass();
    EXPECT_EQ(CtlScrollGetElement(bar), CTL_SCROLL_BACK_BUTTON);
    EXPECT_EQ(Notified(), "8");
    Up(0, 106, 218, 0);
    Pass();
    EXPECT_EQ(CtlScrollGetElement(bar), CTL_SCROLL_NONE);
}

TEST_F(CtlScrollTest, EnsureVisibleAsksForTheNearEdgeOrTheSpansStart) {
    struct Case {
        CtlScrollRange span;
        const char* notified;
    };
    // Position 10, page 20: units 10..30 show.
    const Case cases[] = {
        {{12, 25}, ""},       // inside
        {{0, 100}, ""},       // over both edges
        {{5, 8}, "11=5"},     // before, fits: its start
        {{25, 40}, "11=20"},  // after, fits: its end at the page's end
        {{20, 60}, "11=20"},  // after, longer than the page: its start
        {{-10, 25}, "11=5"},  // before, longer: its end
        {{90, 120}, "11=80"}, // clamped to the last position
    };
    const uint32_t bar = Bar(0, 12, 124, {0, 99}, 20, 10);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.span.min << ".." << c.span.max);
        CtlScrollEnsureVisible(bar, c.span);
        EXPECT_EQ(Notified(), c.notified);
    }
}

TEST_F(CtlScrollTest, ASmoothScrollEndsOnItsTargetAndFollowsAPositionSetMeanwhile) {
    follow = true;
    const uint32_t bar = Bar(0, 12, 124, {0, 199}, 10, 0);
    Pass();
    CtlScrollScrollBy(bar, 40);
    std::vector<int32_t> steps;
    for (int i = 0; i < 60; ++i) {
        Pass(16);
        if (CtlScrollGetPos(bar) != (steps.empty() ? 0 : steps.back())) steps.push_back(CtlScrollGetPos(bar));
    }
    ASSERT_GT(steps.size(), 2u);
    EXPECT_EQ(steps.back(), 40);
    for (size_t i = 1; i < steps.size(); ++i) EXPECT_GT(steps[i], steps[i - 1]);
    notified.clear();
    Pass(16);
    Pass(16);
    EXPECT_EQ(Notified(), ""); // done: no more steps

    // A glide under way, the position set elsewhere: the next scroll-by goes on from there.
    CtlScrollScrollBy(bar, 40); // toward 80
    Pass(16);
    CtlScrollSetPos(bar, 150);
    CtlScrollScrollBy(bar, 10); // toward 90, from 150
    Pass(16);
    ASSERT_FALSE(notified.empty());
    const int32_t first = std::stoi(notified.back().substr(3));
    EXPECT_GT(first, 90);
    EXPECT_LE(first, 150);
    for (int i = 0; i < 60; ++i) Pass(16);
    EXPECT_EQ(CtlScrollGetPos(bar), 90);

    // A press stops a glide.
    CtlScrollScrollBy(bar, 60);
    Pass(16);
    Move(106, 160); // on the thumb
    Down(0, 106, 160, 1);
    Pass(16);
    const int32_t stopped = CtlScrollGetPos(bar);
    Up(0, 106, 160, 0);
    for (int i = 0; i < 20; ++i) Pass(16);
    EXPECT_LT(stopped, 150);
    EXPECT_EQ(CtlScrollGetPos(bar), stopped);
}

TEST_F(CtlScrollTest, ACallersMistakesAreFatal) {
    const uint32_t bar = Bar(0, 12, 124);
    EXPECT_DEATH(CtlScrollSetRange(bar, {5, 4}), "range.max >= range.min");
    EXPECT_DEATH(CtlScrollEnsureVisible(bar, {5, 4}), "range.max >= range.min");
    EXPECT_DEATH(FrameSendMsg(bar, CTL_SCROLL_MSG_GET_POS, 0, nullptr), "pos");
}

TEST_F(CtlScrollTest, AHeldTrackPagesUntilTheThumbReachesThePointer) {
    // A parent that pages by the page size. Track 100 (12..112), range 0..99, page 10: a 32-unit thumb
    // that moves 68 / 90 of a unit per position.
    On(m_parent, FRAME_MSG_NOTIFY, [](const FrameMsgHdr*, uintptr_t msg, void*) {
        const FrameNotifyRecord* record = (const FrameNotifyRecord*)msg;
        if (record->notifyId == CTL_SCROLL_NOTIFY_PAGE_NEXT)
            CtlScrollSetPos(record->childId, CtlScrollGetPos(record->childId) + 10);
        return 0;
    });
    const uint32_t bar = Bar(0, 12, 124, {0, 99}, 10, 0);
    Pass();
    Move(106, 130);
    Down(0, 106, 130, 1); // 30 units up the bar: below the thumb
    Pass(0);
    EXPECT_EQ(CtlScrollGetElement(bar), CTL_SCROLL_PAGE_FORWARD);
    for (int i = 0; i < 20; ++i) Pass(100);
    // At 70 the thumb (its bottom at 80 - 70 * 68 / 90 = 27) covers the pointer: no further steps.
    EXPECT_EQ(CtlScrollGetPos(bar), 70);
    EXPECT_EQ(CtlScrollGetElement(bar), CTL_SCROLL_PAGE_FORWARD);
    Up(0, 106, 130, 0);
    Pass();
}
