// ScoreBoxTest.cpp: the score boxes over a scripted mission module on the fake clock (icons by kind and their
// tint, the attention pulse only for a changed value, the countdown and its half-second refresh, the
// backdrop class) and the host (slots by id in both shapes, rows swapped by the screen half, ids without a
// slot refused, boxes removed).
#include "Vq/Ui/Game/Score/ScoreBox.h"

#include "Base/Rtl/Log.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Frame/Tests/FrameTestHarness.h"
#include "Engine/Text/Text.h"
#include "Vq/Const/ConstTime.h"
#include "Vq/Mission/Cli/MissionCliMatch.h"
#include "Vq/Ui/Controls/UiCtlDlg.h"
#include "Vq/Ui/Game/Score/ScoreLocal.h"
#include "Vq/UiMsg/UiMsg.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct ScoreBoxWorld {
    uint32_t timerMs = 0;
    unsigned timerAsks = 0;
    std::vector<uint32_t> tints;
    unsigned errors = 0;
};
ScoreBoxWorld* s_world;

unsigned ScoreBoxTestLog(unsigned severity, const wchar* text) {
    if (severity == LOG_ERROR && text[0] == 'S' && text[1] == 'c') ++s_world->errors;
    return 0;
}

class ScoreBoxTest : public FrameTest {
protected:
    void SetUp() override {
        FrameTest::SetUp();
        OpenWindow();
        s_world = &m_world;
        m_calls = ScoreDefaultCalls();
        m_calls.boxTimer = [](uint32_t) {
            ++s_world->timerAsks;
            return s_world->timerMs;
        };
        m_calls.tint = [](HGrTexture, uint32_t colour) { s_world->tints.push_back(colour); };
        ScoreSetCallsForTest(&m_calls);
        LogAddHandler(ScoreBoxTestLog);
        InContext([this] { m_host = FrameCreate(0, 0, 40, ScoreBoxHostProc, 0, nullptr); });
        PlaceHost({279, 500}, {466, 208});
    }
    void TearDown() override {
        InContext([this] {
            if (m_host) FrameDestroy(m_host);
        });
        LogRemoveHandler(ScoreBoxTestLog);
        ScoreSetCallsForTest(nullptr);
        s_world = nullptr;
        FrameTest::TearDown();
    }
    void PlaceHost(MathVec2 position, MathVec2 size) {
        InContext([&] { FrameSetRect(m_host, position, size); });
        RunPass(16);
        RunPass(16);
    }
    // Broadcasts a box record as the mission module does; value and label are literal texts ("" for none).
    void Send(uint32_t id, uint32_t flags, const char16_t* value, uint32_t iconKind = 18,
              uint32_t iconColour = 0, const char16_t* label = u"") {
        InContext([&] {
            const std::u16string valueText = value[0] ? TextFormat(8, TEXT_PARAM_STR1, value) : u"";
            const std::u16string labelText = label[0] ? TextFormat(8, TEXT_PARAM_STR1, label) : u"";
            const MissionUiScoreEntry entry = {
                flags, 0, labelText.c_str(), 0xFFFFEAB8, valueText.c_str(), 0xFFFFFFFF, iconKind, iconColour};
            const MissionUiScoreSet set = {id, &entry};
            FrameBroadcastMsg(UI_MSG_SCORE_ENTRY_SET, (uintptr_t)&set, nullptr);
        });
    }
    void Remove(uint32_t id) {
        InContext([&] {
            const MissionUiWord word = {id};
            FrameBroadcastMsg(UI_MSG_SCORE_ENTRY_REMOVED, (uintptr_t)&word, nullptr);
        });
    }
    uint32_t Box(uint32_t id) { return FrameGetChild(m_host, id); }
    uint32_t Child(uint32_t id, uint32_t code) {
        const uint32_t box = Box(id);
        return box ? FrameGetChild(box, code) : 0;
    }
    std::u16string Coded(uint32_t frameId) {
        std::u16string text;
        InContext([&] {
            TArray<wchar> coded;
            CtlTextGetCodedText(frameId, &coded);
            if (coded.Count()) text = coded.Ptr();
        });
        return text;
    }
    std::u16string Duration(uint32_t seconds) {
        std::u16string text;
        InContext([&] { text = ConstTimeFormatDuration(seconds); });
        return text;
    }
    MathRect Rect(uint32_t frameId) {
        MathVec2 position = {0, 0}, size = {0, 0};
        InContext([&] { FrameGetGeometry(frameId, &position, &size, nullptr, nullptr); });
        return {position.x, position.y, position.x + size.x, position.y + size.y};
    }

    ScoreBoxWorld m_world;
    ScoreCalls m_calls;
    uint32_t m_host = 0;
};

} // namespace

TEST_F(ScoreBoxTest, IconKindsShowTheirImageTintedOrNoIcon) {
    struct IconCase {
        uint32_t kind, colour;
        bool shown;
        bool tinted;
    };
    const IconCase cases[] = {
        {12, 2, false, false}, {16, 2, true, true},    {0, 5, true, true},   {10, 7, true, true},
        {11, 2, false, false}, {14, 1, true, true},    {17, 3, true, true},  {15, 2, false, false},
        {18, 2, false, false}, {200, 2, false, false}, {16, 0, true, false}, // colour 0: no tint record
    };
    for (const IconCase& c : cases) {
        SCOPED_TRACE(c.kind * 100 + c.colour);
        m_world.tints.clear();
        Send(1, 0, u"5", c.kind, c.colour);
        EXPECT_EQ(Child(1, SCORE_BOX_CHILD_ICON) != 0, c.shown);
        EXPECT_EQ(m_world.tints, c.tinted ? std::vector<uint32_t>{c.colour} : std::vector<uint32_t>{});
    }
    // An icon that goes away takes its child with it; a box without value text still shows its icon.
    Send(2, 0, u"", 16, 2);
    EXPECT_NE(Child(2, SCORE_BOX_CHILD_ICON), 0u);
    EXPECT_EQ(Child(2, SCORE_BOX_CHILD_VALUE), 0u);
    Send(2, 0, u"", 12, 2);
    EXPECT_EQ(Child(2, SCORE_BOX_CHILD_ICON), 0u);
    EXPECT_EQ(m_world.errors, 0u);
}

TEST_F(ScoreBoxTest, OnlyAChangedValueTextStartsTheAttentionEffect) {
    Send(0, 0, u"3", 18, 0, u"Relics");
    ASSERT_NE(Box(0), 0u);
    EXPECT_EQ(Child(0, SCORE_BOX_CHILD_EFFECT), 0u) << "creation applies without attention";
    EXPECT_NE(Child(0, SCORE_BOX_CHILD_LABEL), 0u);
    Send(0, 0, u"3", 18, 0, u"Relics");
    EXPECT_EQ(Child(0, SCORE_BOX_CHILD_EFFECT), 0u) << "the same value again";
    Send(0, 0, u"4", 18, 0, u"Relics");
    const uint32_t effect = Child(0, SCORE_BOX_CHILD_EFFECT);
    EXPECT_NE(effect, 0u) << "a new value";
    Send(0, 0, u"5", 18, 0, u"Relics");
    EXPECT_NE(Child(0, SCORE_BOX_CHILD_EFFECT), 0u);
    EXPECT_NE(Child(0, SCORE_BOX_CHILD_EFFECT), effect) << "a further change replaces the effect";

    // The value text and the label go with empty texts; the box stays.
    Send(0, 0, u"", 18, 0, u"");
    EXPECT_NE(Box(0), 0u);
    EXPECT_EQ(Child(0, SCORE_BOX_CHILD_VALUE), 0u);
    EXPECT_EQ(Child(0, SCORE_BOX_CHILD_LABEL), 0u);
    // A value that comes back counts as new.
    InContext([&] { FrameDestroy(Child(0, SCORE_BOX_CHILD_EFFECT)); });
    Send(0, 0, u"5", 18, 0, u"");
    EXPECT_NE(Child(0, SCORE_BOX_CHILD_EFFECT), 0u);
}

TEST_F(ScoreBoxTest, ACountdownShowsWholeSecondsAndRefreshesEveryHalfSecond) {
    m_world.timerMs = 59999;
    Send(3, SCORE_BOX_FLAG_COUNTDOWN, u"");
    const uint32_t countdown = Child(3, SCORE_BOX_CHILD_COUNTDOWN);
    ASSERT_NE(countdown, 0u);
    EXPECT_EQ(Coded(countdown), Duration(59));

    // Frames of 16 ms: nothing before half a second, then one refresh every half second.
    m_world.timerMs = 58999;
    m_world.timerAsks = 0;
    for (int frame = 0; frame < 31; ++frame) RunPass(16);
    EXPECT_EQ(m_world.timerAsks, 0u) << "not yet half a second";
    EXPECT_EQ(Coded(countdown), Duration(59));
    RunPass(16);
    EXPECT_EQ(m_world.timerAsks, 1u);
    EXPECT_EQ(Coded(countdown), Duration(58));
    for (int frame = 0; frame < 93; ++frame) RunPass(16);
    EXPECT_EQ(m_world.timerAsks, 4u) << "four refreshes in two seconds";

    // From an hour the hours show too.
    m_world.timerMs = 3600 * 1000 + 61000;
    RunPass(500);
    EXPECT_EQ(Coded(countdown), Duration(3661));

    // Without the flag the countdown goes and is not asked for again.
    Send(3, 0, u"7");
    EXPECT_EQ(Child(3, SCORE_BOX_CHILD_COUNTDOWN), 0u);
    EXPECT_NE(Child(3, SCORE_BOX_CHILD_VALUE), 0u);
    m_world.timerAsks = 0;
    RunPass(600);
    RunPass(600);
    EXPECT_EQ(m_world.timerAsks, 0u);
}

TEST_F(ScoreBoxTest, TheBackdropFlagAddsAndRemovesTheTipClass) {
    Send(4, SCORE_BOX_FLAG_BACKDROP, u"1");
    ASSERT_NE(Box(4), 0u);
    InContext([&] { EXPECT_EQ(FrameHasClass(Box(4), UiCtlTipProc), 1u); });
    Send(4, SCORE_BOX_FLAG_BACKDROP, u"2"); // the update passes through the added class
    EXPECT_NE(Child(4, SCORE_BOX_CHILD_EFFECT), 0u);
    Send(4, 0, u"2");
    InContext([&] { EXPECT_EQ(FrameHasClass(Box(4), UiCtlTipProc), 0u); });
    Send(4, SCORE_BOX_FLAG_BACKDROP, u"2");
    RunPass(16);
    InContext([&] { EXPECT_EQ(FrameHasClass(Box(4), UiCtlTipProc), 1u); });
}

TEST(ScoreBoxSlot, Cases) {
    struct SlotCase {
        uint32_t placement;
        uint32_t id;
        MathVec2 origin; // the cell's bottom-left corner, y upward
    };
    const MathVec2 wide = {466, 208}, tall = {308, 316};
    const uint32_t upper = SCORE_BOX_PLACE_UPPER, portrait = SCORE_BOX_PLACE_PORTRAIT;
    const uint32_t right = SCORE_BOX_PLACE_RIGHT;
    const SlotCase cases[] = {
        // Landscape, upper half: the first row at the top (box 1, 0, 2; 4 and 5 a pair), box 3 below.
        {upper, 0, {158, 108}},
        {upper, 1, {0, 108}},
        {upper, 2, {316, 108}},
        {upper, 3, {158, 0}},
        {upper, 4, {79, 108}},
        {upper, 5, {237, 108}},
        // Landscape, lower half: the first row at the bottom, box 3 above it.
        {0, 0, {158, 0}},
        {0, 1, {0, 0}},
        {0, 2, {316, 0}},
        {0, 3, {158, 108}},
        {0, 4, {79, 0}},
        {0, 5, {237, 0}},
        // Portrait, left half: a column at the left edge (1 at the top), box 3 in the column right of it.
        {portrait, 1, {0, 216}},
        {portrait, 0, {0, 108}},
        {portrait, 2, {0, 0}},
        {portrait, 3, {158, 108}},
        {portrait, 4, {0, 162}},
        {portrait, 5, {0, 54}},
        // Portrait, right half: the column at the right edge, box 3 left of it.
        {portrait | right, 0, {158, 108}},
        {portrait | right, 3, {0, 108}},
    };
    for (const SlotCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "placement " << c.placement << " id " << c.id);
        const MathRect cell = ScoreBoxSlot(c.id, c.placement, c.placement & portrait ? tall : wide);
        EXPECT_FLOAT_EQ(cell.x0, c.origin.x);
        EXPECT_FLOAT_EQ(cell.y0, c.origin.y);
        EXPECT_FLOAT_EQ(cell.x1 - cell.x0, SCORE_BOX_CELL_W);
        EXPECT_FLOAT_EQ(cell.y1 - cell.y0, SCORE_BOX_CELL_H);
    }
}

TEST(ScoreBoxMeasure, HostShapeAndBoxHeight) {
    EXPECT_FLOAT_EQ(ScoreBoxHostMeasure({800, 800}).x, 466);
    EXPECT_FLOAT_EQ(ScoreBoxHostMeasure({800, 300}).y, 208);
    EXPECT_FLOAT_EQ(ScoreBoxHostMeasure({300, 800}).x, 308);
    EXPECT_FLOAT_EQ(ScoreBoxHostMeasure({300, 800}).y, 316);
    struct HeightCase {
        bool icon, text;
        float textHeight, expected;
    };
    for (const HeightCase& c :
         {HeightCase{true, true, 20, 16 + 4 + 52}, HeightCase{true, true, 60, 16 + 4 + 60},
          HeightCase{false, true, 20, 16 + 4 + 20}, HeightCase{true, false, 20, 16 + 4 + 52},
          HeightCase{false, false, 20, 16 + 4}}) {
        SCOPED_TRACE(c.icon * 10 + c.text);
        EXPECT_FLOAT_EQ(ScoreBoxMeasureHeight(16, c.icon, c.text, c.textHeight), c.expected);
    }
    // The placement flags: centre right of and above the middle, narrower than tall.
    EXPECT_EQ(ScoreBoxPlacement({600, 500}, {1024, 768}, {100, 50}),
              SCORE_BOX_PLACE_RIGHT | SCORE_BOX_PLACE_UPPER);
    EXPECT_EQ(ScoreBoxPlacement({512, 384}, {1024, 768}, {50, 100}), SCORE_BOX_PLACE_PORTRAIT);
}

TEST_F(ScoreBoxTest, MovingTheHostToTheLowerHalfPutsTheSecondRowAboveTheFirst) {
    Send(0, 0, u"1", 16, 2, u"Left");
    Send(3, 0, u"2", 16, 2, u"Right");
    RunPass(16);
    RunPass(16);
    const MathRect first = Rect(Box(0)), second = Rect(Box(3));
    EXPECT_FLOAT_EQ(first.y0, 108) << "upper half: the first row on top";
    EXPECT_FLOAT_EQ(second.y0, 0);
    EXPECT_FLOAT_EQ(first.x0, 158);
    EXPECT_FLOAT_EQ(first.x1 - first.x0, SCORE_BOX_CELL_W);
    EXPECT_GT(first.y1 - first.y0, SCORE_BOX_ICON) << "label, gap and the icon row";
    EXPECT_LE(first.y1 - first.y0, SCORE_BOX_CELL_H);

    PlaceHost({279, 60}, {466, 208});
    EXPECT_FLOAT_EQ(Rect(Box(0)).y0, 0);
    EXPECT_FLOAT_EQ(Rect(Box(3)).y0, 108) << "lower half: the second row above the first";

    // Narrower than tall in the right half: one column at the right edge.
    PlaceHost({700, 60}, {308, 316});
    EXPECT_FLOAT_EQ(Rect(Box(0)).x0, 158);
    EXPECT_FLOAT_EQ(Rect(Box(3)).x0, 0);
}

TEST_F(ScoreBoxTest, IdsWithoutASlotAndRecordsWithoutEntriesAreRefusedAndRemovalsDestroy) {
    Send(6, 0, u"1");
    Send(255, 0, u"1");
    EXPECT_EQ(Box(6), 0u);
    EXPECT_EQ(Box(255), 0u);
    InContext([&] {
        const MissionUiScoreSet set = {2, nullptr};
        FrameBroadcastMsg(UI_MSG_SCORE_ENTRY_SET, (uintptr_t)&set, nullptr);
        FrameBroadcastMsg(UI_MSG_SCORE_ENTRY_SET, 0, nullptr);
    });
    EXPECT_EQ(Box(2), 0u);
    EXPECT_EQ(m_world.errors, 4u);

    Send(2, 0, u"1");
    Send(5, 0, u"1");
    Remove(2);
    Remove(9); // nothing there
    EXPECT_EQ(Box(2), 0u);
    EXPECT_NE(Box(5), 0u);
    RunPass(16);
}
