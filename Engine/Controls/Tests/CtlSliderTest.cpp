// CtlSliderTest.cpp: the slider pages toward a press with its repeat timing, snaps a released drag, steps
// with the arrow keys, sets values silently, measures from its metrics, and stays still on an empty range.
#include "Engine/Controls/CtlSlider.h"
#include "Engine/Frame/Tests/FrameInputTest.h"

#include <string>

namespace {

// A horizontal slider over 0..10 at (100, 100), 108 x 16: the default thumb is 8 wide, so the track is 100
// long and each value 10 units; value v's thumb centre lies at x 104 + 10 v.
class CtlSliderTest : public FrameInputTest {
protected:
    uint32_t Slider(CtlSliderRange range) {
        const uint32_t parent = Box(0, 0, 0, 1024, 768);
        On(parent, FRAME_MSG_NOTIFY, [this](const FrameMsgHdr*, uintptr_t msg, void*) {
            const FrameNotifyRecord* record = (const FrameNotifyRecord*)msg;
            if (record->notifyId >= FRAME_NOTIFY_EX)
                notes += (notes.empty() ? "" : " ") + std::to_string(record->notifyId) + ":" +
                         std::to_string((int32_t)record->wparam);
            return 0;
        });
        slider = FrameCreate(parent, 0, 0, CtlSliderProc, (uintptr_t)&range, nullptr);
        FrameSetRect(slider, {100, 100}, {108, 16});
        Pass();
        return slider;
    }
    std::string Notes() {
        std::string all;
        all.swap(notes);
        return all;
    }

    uint32_t slider = 0;
    std::string notes;
};

} // namespace

TEST_F(CtlSliderTest, APressOnTheTrackPagesAtOnceAfterAQuarterSecondThenEveryStep) {
    Slider({0, 10});
    CtlSliderSetValue(slider, 10);
    EXPECT_EQ(Notes(), ""); // setting the value is silent
    Down(0, 134, 108, 1);   // the pointer at value 3
    Pass(1);
    EXPECT_EQ(Notes(), "7:0 8:9");
    struct Step {
        uint32_t ms;
        const char* notes;
    };
    const Step steps[] = {{200, ""},    {60, "8:8"},  {100, "8:7"}, {100, "8:6"}, {100, "8:5"},
                          {100, "8:4"}, {100, "8:3"}, {100, ""},    {500, ""}};
    for (const Step& step : steps) {
        Pass(step.ms);
        EXPECT_EQ(Notes(), step.notes) << step.ms;
    }
    Up(0, 134, 108, 0);
    Pass();
    EXPECT_EQ(Notes(), "9:3");

    // Beside the thumb (130..138) but within half a step of its place: nothing moves and no timer runs.
    Down(0, 138.5f, 108, 1);
    Pass(1);
    Pass(1000);
    Up(0, 138.5f, 108, 0);
    Pass();
    EXPECT_EQ(Notes(), "7:0 9:3");
}

TEST_F(CtlSliderTest, ADragFollowsThePointerAndSnapsSilentlyOnRelease) {
    Slider({0, 10});
    Down(0, 105, 108, 1); // on the thumb at 0, one unit right of its centre
    Pass();
    Move(148, 108, 1); // the centre at 147: 4.3
    Pass();
    EXPECT_EQ(Notes(), "7:0 8:4");
    Move(138, 108, 1); // the centre at 137: 3.3
    Pass();
    Up(0, 138, 108, 0); // snapped to 3
    Pass();
    EXPECT_EQ(Notes(), "8:3 9:3");
    Down(0, 135, 108, 1);
    Move(141, 108, 1); // 3.6: still 4 when rounded
    Pass();
    EXPECT_EQ(Notes(), "7:0 8:4");
    Up(0, 141, 108, 0); // 3.6 snaps to 4: no 8 for the snap
    Pass();
    EXPECT_EQ(Notes(), "9:4");
    EXPECT_EQ(CtlSliderGetValue(slider), 4);
}

TEST_F(CtlSliderTest, ArrowKeysStepInsideTheRange) {
    Slider({-2, 2});
    FrameSetKeyFocus(slider);
    struct Step {
        uint32_t key;
        int32_t value;
        const char* notes;
    };
    const Step steps[] = {{30, -1, "8:-1"}, {28, 0, "8:0"}, {31, -1, "8:-1"},
                          {29, -2, "8:-2"}, {29, -2, ""},   {99, -2, ""}};
    for (const Step& step : steps) {
        Key(EVENT_KEY_DOWN, step.key);
        Key(EVENT_KEY_UP, step.key, 1);
        Pass();
        EXPECT_EQ(CtlSliderGetValue(slider), step.value) << step.key;
        EXPECT_EQ(Notes(), step.notes) << step.key;
    }
}

TEST_F(CtlSliderTest, MeasuresFromItsMetricsAlongItsAxis) {
    struct Case {
        uint32_t style;
        CtlSliderRange range;
        MathVec2 size;
    };
    const Case cases[] = {
        {0, {0, 20}, {160, 16}},
        {CTL_SLIDER_STYLE_VERTICAL, {0, 20}, {8, 80}},
        {0, {5, 5}, {0, 16}},
    };
    for (const Case& c : cases) {
        const uint32_t frameId = FrameCreate(0, c.style, 0, CtlSliderProc, (uintptr_t)&c.range, nullptr);
        MathVec2 size = {-1, -1};
        FrameMeasure(&size, frameId, {1000, 1000});
        EXPECT_EQ(size.x, c.size.x) << c.style << " " << c.range.max;
        EXPECT_EQ(size.y, c.size.y) << c.style << " " << c.range.max;
        FrameDestroy(frameId);
    }
}

TEST_F(CtlSliderTest, AnEmptyRangeStaysAtItsValueWithNoStepsAndNoTimer) {
    Slider({0, 0});
    EXPECT_EQ(CtlSliderGetValue(slider), 0);
    CtlSliderSetValue(slider, 0);
    Down(0, 200, 108, 1); // far right of the thumb
    Pass(1);
    Pass(1000);
    Up(0, 200, 108, 0);
    Pass();
    EXPECT_EQ(Notes(), "7:0 9:0");
    FrameSetKeyFocus(slider);
    Key(EVENT_KEY_DOWN, 30);
    Pass();
    EXPECT_EQ(CtlSliderGetValue(slider), 0);

    // A range that empties keeps no fraction behind.
    CtlSliderSetRange(slider, 0, 10);
    CtlSliderSetValue(slider, 7);
    CtlSliderSetRange(slider, 4, 4);
    EXPECT_EQ(CtlSliderGetValue(slider), 4);
    EXPECT_EQ(Notes(), "");
}

TEST_F(CtlSliderTest, AValueOutsideTheRangeIsTheCallersMistake) {
    Slider({0, 10});
    EXPECT_DEATH(CtlSliderSetValue(slider, -1), "value >= m_range.min");
    EXPECT_DEATH(CtlSliderSetValue(slider, 11), "value <= m_range.max");
}
