// ScoreSummaryTest.cpp: the score summary banner: the single white line and the two coloured sides, pulses
// only beside a side whose text changed (never for the first record), a null text keeping the shown text
// while emptying its copy, and the sides laid out below the single line.
#include "Vq/Ui/Game/Score/ScoreSummary.h"

#include "Engine/Controls/CtlText.h"
#include "Engine/Frame/Tests/FrameTestHarness.h"
#include "Engine/Text/Text.h"
#include "Vq/Char/CharMsgUi.h"
#include "Vq/Ui/Game/Score/ScoreLocal.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class ScoreSummaryTest : public FrameTest {
protected:
    void SetUp() override {
        FrameTest::SetUp();
        OpenWindow();
        m_calls = ScoreDefaultCalls();
        m_calls.colourLight = [](uint32_t colour) { return 0xFF000000u | colour * 0x111111u; };
        ScoreSetCallsForTest(&m_calls);
    }
    void TearDown() override {
        InContext([this] {
            if (m_banner) FrameDestroy(m_banner);
        });
        ScoreSetCallsForTest(nullptr);
        FrameTest::TearDown();
    }
    // A record with literal texts; a null pointer stands for a null text.
    void Send(uint32_t colour1, const char16_t* text1, uint32_t colour2, const char16_t* text2) {
        InContext([&] {
            const std::u16string coded1 = text1 ? TextFormat(8, TEXT_PARAM_STR1, text1) : u"";
            const std::u16string coded2 = text2 ? TextFormat(8, TEXT_PARAM_STR1, text2) : u"";
            const CharUiScoreText record = {colour1, text1 ? coded1.c_str() : nullptr, colour2,
                                            text2 ? coded2.c_str() : nullptr, 99};
            if (!m_banner) {
                m_banner = FrameCreate(0, 0x100, 112, ScoreSummaryProc, (uintptr_t)&record, nullptr);
                FrameSetRect(m_banner, {200, 100}, {400, 60});
            } else {
                FrameSendMsg(m_banner, SCORE_SUMMARY_MSG_UPDATE, (uintptr_t)&record, nullptr);
            }
        });
    }
    uint32_t Child(uint32_t code) { return FrameGetChild(m_banner, code); }
    std::u16string Coded(uint32_t frameId) {
        std::u16string text;
        InContext([&] {
            TArray<wchar> coded;
            CtlTextGetCodedText(frameId, &coded);
            if (coded.Count()) text = coded.Ptr();
        });
        return text;
    }
    std::u16string Literal(const char16_t* text) {
        std::u16string coded;
        InContext([&] { coded = TextFormat(8, TEXT_PARAM_STR1, text); });
        return coded;
    }
    // Which pulses exist: bit 0 left, bit 1 right; the pulses are destroyed after the look.
    unsigned Pulses() {
        unsigned bits = 0;
        InContext([&] {
            for (unsigned side = 0; side < 2; ++side)
                if (const uint32_t pulse = Child(SCORE_SUMMARY_CHILD_PULSE_LEFT + side)) {
                    bits |= 1u << side;
                    FrameDestroy(pulse);
                }
        });
        return bits;
    }

    ScoreCalls m_calls;
    uint32_t m_banner = 0;
};

} // namespace

TEST_F(ScoreSummaryTest, BothColoursZeroShowOneWhiteLineAndRemoveTheSides) {
    Send(1, u"Blue 3", 2, u"Red 4");
    ASSERT_NE(Child(SCORE_SUMMARY_CHILD_LEFT), 0u);
    ASSERT_NE(Child(SCORE_SUMMARY_CHILD_RIGHT), 0u);
    EXPECT_EQ(Child(SCORE_SUMMARY_CHILD_SINGLE), 0u);
    InContext([&] {
        EXPECT_EQ(CtlTextGetColor(Child(SCORE_SUMMARY_CHILD_LEFT)), 0xFF111111u)
            << "the light variant of colour 1";
        EXPECT_EQ(CtlTextGetColor(Child(SCORE_SUMMARY_CHILD_RIGHT)), 0xFF222222u);
    });
    EXPECT_EQ(Coded(Child(SCORE_SUMMARY_CHILD_RIGHT)), Literal(u"Red 4"));

    Send(0, u"Sudden death", 0, u"ignored");
    EXPECT_EQ(Child(SCORE_SUMMARY_CHILD_LEFT), 0u);
    EXPECT_EQ(Child(SCORE_SUMMARY_CHILD_RIGHT), 0u);
    const uint32_t single = Child(SCORE_SUMMARY_CHILD_SINGLE);
    ASSERT_NE(single, 0u);
    EXPECT_EQ(Coded(single), Literal(u"Sudden death"));
    InContext([&] { EXPECT_EQ(CtlTextGetColor(single), 0xFFFFFFFFu); });
    EXPECT_EQ(Pulses(), 0u);

    // A two-sided record after it keeps the single line on top with the sides below.
    Send(1, u"Blue 5", 2, u"Red 5");
    EXPECT_EQ(Child(SCORE_SUMMARY_CHILD_SINGLE), single);
    RunPass(16);
    RunPass(16);
    InContext([&] {
        MathVec2 top = {0, 0}, left = {0, 0}, right = {0, 0}, topSize = {0, 0}, leftSize = {0, 0};
        FrameGetGeometry(single, &top, &topSize, nullptr, nullptr);
        FrameGetGeometry(Child(SCORE_SUMMARY_CHILD_LEFT), &left, &leftSize, nullptr, nullptr);
        FrameGetGeometry(Child(SCORE_SUMMARY_CHILD_RIGHT), &right, nullptr, nullptr, nullptr);
        EXPECT_FLOAT_EQ(topSize.x, 400);
        EXPECT_FLOAT_EQ(leftSize.x, 200);
        EXPECT_FLOAT_EQ(left.x, 0);
        EXPECT_FLOAT_EQ(right.x, 200);
        EXPECT_FLOAT_EQ(left.y + leftSize.y, top.y) << "the sides right below the single line";
    });
}

TEST_F(ScoreSummaryTest, PulsesOnlyBesideAChangedTextAndNeverForTheFirstRecord) {
    struct PulseCase {
        const char16_t* text1;
        const char16_t* text2;
        unsigned pulses;
    };
    const PulseCase cases[] = {
        {u"Blue 3", u"Red 4", 0},  // the first record: nothing to compare with
        {u"Blue 3", u"Red 4", 0},  // the same texts again
        {u"Blue 3", u"Red 5", 2},  // only the right side changed
        {u"Blue 4", u"Red 6", 3},  // both
        {nullptr, u"Red 6", 0},    // a null text1 keeps the shown text and empties its copy
        {u"Blue 9", u"Red 6", 0},  // so its next change does not pulse
        {u"Blue 10", u"Red 6", 1}, // the one after does
    };
    unsigned step = 0;
    for (const PulseCase& c : cases) {
        SCOPED_TRACE(step++);
        Send(1, c.text1, 2, c.text2);
        EXPECT_EQ(Pulses(), c.pulses);
        if (step == 5) EXPECT_EQ(Coded(Child(SCORE_SUMMARY_CHILD_LEFT)), Literal(u"Blue 4"));
    }
}

TEST_F(ScoreSummaryTest, APulseSitsTwelveUnitsInsideTheOuterEndOfItsSide) {
    Send(3, u"Blue 3", 4, u"Red 4");
    RunPass(16);
    RunPass(16);
    Send(3, u"Blue 4", 4, u"Red 5");
    ASSERT_NE(Child(SCORE_SUMMARY_CHILD_PULSE_LEFT), 0u);
    ASSERT_NE(Child(SCORE_SUMMARY_CHILD_PULSE_RIGHT), 0u);
    RunPass(16);
    InContext([&] {
        MathVec2 pulse0 = {0, 0}, pulse1 = {0, 0}, size = {0, 0}, left = {0, 0}, leftSize = {0, 0};
        FrameGetGeometry(Child(SCORE_SUMMARY_CHILD_PULSE_LEFT), &pulse0, &size, nullptr, nullptr);
        FrameGetGeometry(Child(SCORE_SUMMARY_CHILD_PULSE_RIGHT), &pulse1, nullptr, nullptr, nullptr);
        FrameGetGeometry(Child(SCORE_SUMMARY_CHILD_LEFT), &left, &leftSize, nullptr, nullptr);
        EXPECT_NEAR(pulse0.x, left.x + 12, 0.5f);
        EXPECT_NEAR(pulse1.x, 400 - 12, 0.5f);
        EXPECT_FLOAT_EQ(size.x, 1);
        EXPECT_NEAR(pulse0.y, left.y + leftSize.y / 2, 0.5f);
    });
}
