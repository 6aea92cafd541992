// GmAnimMonitorTest.cpp: the animation monitor: one row per reported agent (a second report updates it), the
// window shown with its first row and hidden by closing or when the last row ends, rows that never shrink, the
// bound on rows, and reports without a record.
#include "Vq/Ui/Game/GmAnimMonitor.h"

#include "Base/Rtl/Log.h"
#include "Engine/Controls/CtlFrameList.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Frame/Tests/FrameTestHarness.h"
#include "Engine/Text/Tests/TextTestPack.h"
#include "Engine/Text/Text.h"
#include "Vq/Pref/PrefLocal.h"
#include "Vq/Pref/Tests/PrefQuietSeams.h"

#include <gtest/gtest.h>

#include <string>

namespace {

unsigned s_animErrors;
// Counts only error lines that begin with "Gm", so errors logged by other modules do not upset the
// exact counts the tests expect. An empty text fails on its first character, before the second is
// read.
unsigned GmAnimTestLog(unsigned severity, const wchar* text) {
    if (severity == LOG_ERROR && text[0] == 'G' && text[1] == 'm') ++s_animErrors;
    return 0;
}

// The helpers make their frame calls inside InContext and copy results out through captured
// locals, so the expectations run outside it. Report and End also settle, so a test can read the
// rows straight after them.
class GmAnimMonitorTest : public FrameTest {
protected:
    void SetUp() override {
        FrameTest::SetUp();
        OpenWindow(1000, 800);
        // The dialog class keeps its placement in the window preferences.
        PrefResetForTest();
        m_prefSeams = PrefQuietSeams();
        m_prefSeams.localCopyPath = u"GmAnimMonitorTestMissing.dat";
        // The seams are passed by address, hence a member that lives until TearDown clears them.
        // They are installed before PrInitialize runs.
        PrefSetSeams(&m_prefSeams);
        InContext([] { PrInitialize(); });
        s_animErrors = 0;
        LogAddHandler(GmAnimTestLog);
        InContext([this] {
            // The closing test looks the window up again by this child id, 77, under parent 0.
            m_monitor = FrameCreate(0, 0, 77, GmAnimMonitorProc, 0, u"AnimMonitor");
            FrameSetRect(m_monitor, {100, 100}, {600, 400});
        });
        Settle();
    }
    void TearDown() override {
        // The monitor goes first, while the preferences it keeps its placement in are still set
        // up.
        InContext([this] { FrameDestroy(m_monitor); });
        LogRemoveHandler(GmAnimTestLog);
        PrefResetForTest();
        PrefSetSeams(nullptr);
        FrameTest::TearDown();
    }
    void Settle() {
        for (int i = 0; i < 3; ++i) RunPass(16);
    }
    void Report(uint32_t agent, const char16_t* sequence, const char16_t* animation = u"idle") {
        // The message carries only the address of this local, which is valid until Report returns.
        const GmAnimReport report = {agent, nullptr, sequence, animation};
        InContext([&] { FrameBroadcastMsg(GM_ANIM_MSG_REPORT, (uintptr_t)&report, nullptr); });
        Settle();
    }
    // The record of an end is just the agent id, passed by address.
    void End(uint32_t agent) {
        InContext([&] { FrameBroadcastMsg(GM_ANIM_MSG_REPORT_END, (uintptr_t)&agent, nullptr); });
        Settle();
    }
    uint32_t Row(uint32_t agent) {
        uint32_t row = 0;
        InContext([&] { row = CtlFrameListGetItemFrameId(GmAnimMonitorGetList(m_monitor), agent); });
        return row;
    }
    unsigned RowCount() {
        unsigned count = 0;
        InContext([&] {
            const uint32_t list = GmAnimMonitorGetList(m_monitor);
            uint32_t frame = 0, code = 0;
            // The code returned for one item is the key for finding the next, and frame 0 ends the
            // walk. An empty list therefore counts 0.
            for (CtlFrameListGetRelatedItem(list, CTL_FRAMELIST_REL_FIRST, 0, &frame, &code); frame;
                 CtlFrameListGetRelatedItem(list, CTL_FRAMELIST_REL_NEXT, code, &frame, &code))
                ++count;
        });
        return count;
    }
    // Whether the agent's sequence column holds text as its literal.
    bool Sequence(uint32_t agent, const char16_t* text) {
        // Compares coded strings, not displayed text: the expected literal is coded through
        // TextFormat and must match the column exactly.
        TArray<wchar> held;
        std::u16string expected;
        InContext([&] {
            CtlTextGetCodedText(FrameGetChild(Row(agent), GM_ANIM_ROW_CHILD_SEQUENCE), &held);
            expected = TextFormat(8, TEXT_PARAM_STR1, text);
        });
        // The pointer is tested first because comparing a u16string with a null pointer is
        // undefined.
        return held.Ptr() && expected == held.Ptr();
    }
    bool Shown() {
        bool shown = false;
        InContext([&] { shown = FrameIsShown(m_monitor) != 0; });
        return shown;
    }
    float RowHeight(uint32_t agent) {
        MathVec2 position, size;
        InContext([&] { FrameGetGeometry(Row(agent), &position, &size, nullptr, nullptr); });
        return size.y;
    }

    uint32_t m_monitor = 0;
    PrefSeams m_prefSeams;
};

} // namespace

TEST_F(GmAnimMonitorTest, ASecondReportUpdatesTheAgentsRow) {
    EXPECT_FALSE(Shown()) << "hidden until a row exists";
    Report(12, u"walk");
    Report(12, u"run");
    Report(13, u"walk");
    EXPECT_TRUE(Shown());
    EXPECT_EQ(RowCount(), 2u);
    EXPECT_TRUE(Sequence(12, u"run"));
    EXPECT_TRUE(Sequence(13, u"walk"));
}

// Sequence and animation names come from model files: the coded strings' own characters are left out of
// them instead of reaching the formatter, which asserts on them.
TEST_F(GmAnimMonitorTest, NamesHoldingCodedCharactersShowTheRest) {
    // Dropping 0x0001 and 0x0009 leaves w, a, l, k.
    const char16_t name[] = {u'w', 0x0001, u'a', 0x0009, u'l', u'k', 0};
    Report(14, name);
    EXPECT_TRUE(Sequence(14, u"walk"));
}

TEST_F(GmAnimMonitorTest, ClosingHidesUntilTheNextNewRowAndTheLastEndHides) {
    Report(5, u"walk");
    InContext([&] { FrameClose(m_monitor); });
    Settle();
    bool alive = false;
    InContext([&] { alive = FrameGetChild(0, 77) == m_monitor; });
    EXPECT_TRUE(alive) << "closing only hides the window";
    EXPECT_FALSE(Shown());
    // Agent 5 still has its row after the close, so this is only an update; agent 6 below needs a
    // new row, and that brings the window back.
    Report(5, u"run");
    EXPECT_FALSE(Shown()) << "an update of a row does not show the window";
    Report(6, u"run");
    EXPECT_TRUE(Shown());
    End(5);
    EXPECT_TRUE(Shown());
    End(99); // not monitored
    End(6);
    EXPECT_EQ(RowCount(), 0u);
    EXPECT_FALSE(Shown());
    // The tournament notes share the end's id and carry no record.
    InContext([&] { FrameBroadcastMsg(GM_ANIM_MSG_REPORT_END, 0, nullptr); });
    InContext([&] { FrameBroadcastMsg(GM_ANIM_MSG_REPORT, 0, nullptr); });
    // The count covers the whole test: of the unknown end and the two broadcasts without a record,
    // just one may log.
    EXPECT_EQ(s_animErrors, 1u);
}

TEST_F(GmAnimMonitorTest, ARowNeverShrinks) {
    CTextTestPack pack(16, 0);
    pack.AddStandard();
    InContext([&] { pack.Register(); });
    std::u16string tall;
    // Twelve copies of 18 characters make 216, enough to wrap.
    for (int i = 0; i < 12; ++i) tall += u"a long agent name ";
    const auto name = [&](uint32_t agent, const std::u16string& text) {
        std::u16string coded;
        InContext([&] { coded = TextFormat(FIXTURE_STR1, TEXT_PARAM_STR1, text.c_str()); });
        // The record points into coded, which has to outlive the broadcast.
        const GmAnimReport report = {agent, coded.c_str(), u"walk", u"idle"};
        InContext([&] { FrameBroadcastMsg(GM_ANIM_MSG_REPORT, (uintptr_t)&report, nullptr); });
        // Each round pumps the text pack and then runs layout passes, so the height is read after
        // the name has had time to resolve.
        for (int i = 0; i < 4; ++i) {
            InContext([&] { pack.PumpAll(); });
            Settle();
        }
    };
    name(8, tall);
    const float high = RowHeight(8);
    name(8, u"Ann");
    // Agent 9 never had the long name, so its row gives the natural height for "Ann" to hold row 8
    // against.
    name(9, u"Ann");
    EXPECT_GT(high, RowHeight(9)) << "the long name takes more than one line";
    // Rules out a row that was never laid out, whose zero height would satisfy the comparison
    // above.
    EXPECT_GT(RowHeight(9), 0);
    EXPECT_EQ(RowHeight(8), high);
}

TEST_F(GmAnimMonitorTest, RowsAreBounded) {
    // Runs three agents past the bound, one refused row and one error for each. The reports go out
    // without settling in between, so the bound must hold before any layout pass.
    for (uint32_t agent = 1; agent <= GM_ANIM_ROWS_MAX + 3; ++agent) {
        const GmAnimReport report = {agent, nullptr, u"walk", u"idle"};
        InContext([&] { FrameBroadcastMsg(GM_ANIM_MSG_REPORT, (uintptr_t)&report, nullptr); });
    }
    Settle();
    EXPECT_EQ(RowCount(), GM_ANIM_ROWS_MAX);
    EXPECT_EQ(s_animErrors, 3u);
    End(1);
    Report(200, u"walk");
    EXPECT_NE(Row(200), 0u) << "room again after an end";
}
