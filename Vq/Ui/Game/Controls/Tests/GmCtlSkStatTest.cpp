// GmCtlSkStatTest.cpp: the skill stat control: each figure's value from fixture skill rows (strikes rounded
// up, quarters without a leading 0, the per-cent wrapper), the control's icon, value and tooltip, and its
// measure.
#include "Vq/Ui/Game/Controls/GmCtlSkStat.h"

#include "Base/Os/Tests/ExeTestSupport.h"
#include "Engine/Controls/CtlEdit.h"
#include "Engine/Controls/CtlImg.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Frame/Tests/FrameTestHarness.h"
#include "Engine/Text/Text.h"
#include "Vq/Ui/Game/Controls/Tests/GmSkTestTables.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

// Ids count from 1, so SKS_COSTS is 4. Id 0 stays unused, because elsewhere in these tests it
// stands for an empty hotkey.
enum : unsigned { SKS_ADRENALINE_26 = 1, SKS_ADRENALINE_25, SKS_QUARTER, SKS_COSTS };

// The rows are loaded once for the whole suite and the tests only read them. The window is opened
// anew for each test.
class GmCtlSkStatTest : public FrameTest {
protected:
    static void SetUpTestSuite() {
        ConstSkillData a26 = SkTestRow(SKS_ADRENALINE_26, 14), a25 = SkTestRow(SKS_ADRENALINE_25, 14);
        // 26 and 25 lie on either side of a full strike. 25 gives 1, and one more unit already
        // gives 2, so rounding down or to the nearest would fail the first case.
        a26.adrenaline = 26;
        a25.adrenaline = 25;
        ConstSkillData quarter = SkTestRow(SKS_QUARTER, 4);
        quarter.activation = 0.25f;
        // The field holds an index, not the cost itself. A control that printed the field directly
        // would show 12 where the case below expects 25.
        quarter.energyCostIndex = 12; // 25 energy
        ConstSkillData costs = SkTestRow(SKS_COSTS, 4);
        // The figures 10, 20, 15 and 2.5 all differ, so a stat that reads its neighbour's field
        // shows a wrong number instead of passing by chance.
        costs.healthSacrifice = 10;
        costs.recharge = 20;
        costs.extraCost = 15;
        costs.activation = 2.5f;
        SkTestLoad({a26, a25, quarter, costs});
    }
    // Loading an empty list takes the fixture rows out again, so a later suite in the same program
    // does not find them.
    static void TearDownTestSuite() { SkTestLoad({}); }
    void SetUp() override {
        FrameTest::SetUp();
        OpenWindow();
    }
    // The text functions return a pointer. It is copied into a string while still inside the
    // context, so the comparison outside does not depend on how long the returned text lives.
    template <typename F> std::u16string Coded(F f) {
        std::u16string words;
        InContext([&] { words = f(); });
        return words;
    }
};

TEST_F(GmCtlSkStatTest, FiguresByStatType) {
    auto number = [](uint32_t value) { return TextFormat(4, TEXT_PARAM_NUM1, value); };
    // The coded number goes in as a segment, so 10 becomes text 858 wrapped around text 4 with 10
    // as its number.
    auto percent = [&](uint32_t value) { return TextFormat(858, TEXT_PARAM_SEGMENT1, number(value)); };
    struct Case {
        unsigned skill;
        uint32_t type;
        // The expected text is held as a function, because the table is built outside the context.
        // Coded calls it later, inside the context, just like the text under test.
        std::function<const wchar*()> expected;
    };
    // 0.25 seconds must give the quarter character alone, while 2.5 gives the number 2 followed by
    // the half character. A stat type without a figure gives text 3, and so does a skill past the
    // table.
    const Case cases[] = {
        {SKS_ADRENALINE_26, GM_CTL_SKILL_STAT_TYPE_ADRENALINE, [&] { return number(2); }}, // rounded up
        {SKS_ADRENALINE_25, GM_CTL_SKILL_STAT_TYPE_ADRENALINE, [&] { return number(1); }},
        {SKS_QUARTER, GM_CTL_SKILL_STAT_TYPE_ACTIVATION, [] { return TextFormat(8, TEXT_PARAM_STR1, u"\u00BC"); }},
        {SKS_COSTS, GM_CTL_SKILL_STAT_TYPE_ACTIVATION,
         [] { return TextConcatFormat(TextFormat(4, TEXT_PARAM_NUM1, 2u), 8, TEXT_PARAM_STR1, u"\u00BD"); }},
        {SKS_QUARTER, GM_CTL_SKILL_STAT_TYPE_ENERGY, [&] { return number(25); }},
        {SKS_COSTS, GM_CTL_SKILL_STAT_TYPE_HEALTH_SACRIFICE, [&] { return percent(10); }},
        {SKS_COSTS, GM_CTL_SKILL_STAT_TYPE_5, [&] { return percent(5); }},
        {SKS_COSTS, GM_CTL_SKILL_STAT_TYPE_RECHARGE, [&] { return number(20); }},
        {SKS_COSTS, GM_CTL_SKILL_STAT_TYPE_UPKEEP, [] { return TextFormat(5, TEXT_PARAM_NUM1, 1u); }},
        {SKS_COSTS, GM_CTL_SKILL_STAT_TYPE_EXTRA_COST, [&] { return number(15); }},
        {SKS_COSTS, GM_CTL_SKILL_STAT_TYPE_NONE, [] { return TextGet(3); }},
        {SKS_COSTS, GM_CTL_SKILL_STAT_TYPE_8, [] { return TextGet(3); }},
        {SKILLS, GM_CTL_SKILL_STAT_TYPE_ENERGY, [] { return TextGet(3); }}, // past the table: logged
    };
    // The recorder must exist before the loop, or the error of the last case would go uncounted.
    CLogRecorder log;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "skill " << c.skill << " type " << c.type);
        EXPECT_EQ(Coded([&] { return GmCtlSkillGetStatText(c.skill, c.type); }), Coded(c.expected));
    }
    // SKILLS is 3436, the first id past the table, so this line can come only from the last case,
    // and just once.
    EXPECT_EQ(log.Count(LOG_ERROR, "GmCtlSkillGetStatText: skill 3436"), 1u);
}

TEST_F(GmCtlSkStatTest, TheControlShowsItsIconValueAndNamingTooltip) {
    uint32_t frame = 0;
    const GmCtlSkStatCreate create = {SKS_ADRENALINE_26, GM_CTL_SKILL_STAT_TYPE_ADRENALINE};
    InContext([&] { frame = FrameCreate(0, 0, 0, GmCtlSkillStatProc, (uintptr_t)&create, nullptr); });
    // ASSERT leaves only the function it stands in. Checked out here it ends the test; inside the
    // lambda the test would go on with frame 0.
    ASSERT_NE(frame, 0u);
    RunPass(16);
    InContext([&] {
        EXPECT_EQ(CtlImageListGetIndex(FrameGetChild(frame, GM_CTL_SKILL_STAT_CHILD_ICON)), 4);
        TArray<wchar> coded;
        CtlTextGetCodedText(FrameGetChild(frame, GM_CTL_SKILL_STAT_CHILD_TEXT), &coded);
        // The row's 26 units show as 2 here too, so the control and GmCtlSkillGetStatText agree on
        // the rounding.
        EXPECT_EQ(std::u16string(coded.Ptr()), std::u16string(TextFormat(4, TEXT_PARAM_NUM1, 2u)));
        EXPECT_EQ(FrameHasTooltip(frame), 1u);
        const std::u16string value(TextFormat(4, TEXT_PARAM_NUM1, 2u));
        // FrameHasTooltip shows only that a tooltip is there. Its words are checked through the
        // function, as text 905 around the same value.
        EXPECT_EQ(std::u16string(GmCtlSkillGetStatTooltip(SKS_ADRENALINE_26, GM_CTL_SKILL_STAT_TYPE_ADRENALINE)),
                  std::u16string(TextFormat(905, TEXT_PARAM_SEGMENT1, value.c_str())));

        // The control is as wide as icon and value together and as high as the higher of them.
        MathVec2 icon = {}, text = {}, whole = {};
        FrameGetPreferredSize(&icon, FrameGetChild(frame, GM_CTL_SKILL_STAT_CHILD_ICON));
        FrameGetPreferredSize(&text, FrameGetChild(frame, GM_CTL_SKILL_STAT_CHILD_TEXT));
        FrameGetPreferredSize(&whole, frame);
        EXPECT_FLOAT_EQ(whole.x, icon.x + text.x);
        EXPECT_FLOAT_EQ(whole.y, std::max(icon.y, text.y));
        FrameDestroy(frame);
    });
}

TEST_F(GmCtlSkStatTest, TheNumericEditKeepsTheFocusOnlyForTheNotificationsItsStyleNames) {
    struct Case {
        uint32_t style;
        unsigned notifyId;
        bool keeps;
    };
    const Case cases[] = {
        {GM_CTL_NUM_EDIT_STYLE_KEEP_FOCUS_ESCAPE, CTL_EDIT_NOTIFY_ESCAPE, true},
        {GM_CTL_NUM_EDIT_STYLE_KEEP_FOCUS_ESCAPE, CTL_EDIT_NOTIFY_ENTER, false},
        {GM_CTL_NUM_EDIT_STYLE_KEEP_FOCUS_ESCAPE, CTL_EDIT_NOTIFY_TAB, false},
        {GM_CTL_NUM_EDIT_STYLE_KEEP_FOCUS_ENTER | GM_CTL_NUM_EDIT_STYLE_KEEP_FOCUS_TAB, CTL_EDIT_NOTIFY_ENTER, true},
        {GM_CTL_NUM_EDIT_STYLE_KEEP_FOCUS_TAB, CTL_EDIT_NOTIFY_TAB, true},
        {0, CTL_EDIT_NOTIFY_CHANGED, true}, // other notifications leave the focus alone
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "style " << c.style << " notify " << c.notifyId);
        InContext([&] {
            // The numeric style is joined to each case's own bits, so the last case, with style 0,
            // still creates a numeric edit.
            const uint32_t edit = FrameCreate(0, c.style | CTL_EDIT_STYLE_NUMERIC, 0, GmCtlNumEditDropFocusProc, 0,
                                              nullptr);
            FrameSetKeyFocus(edit);
            // Without this check the cases that expect the focus to go would pass even if the edit
            // had never had it. On failure it leaves the lambda only, and the loop goes on.
            ASSERT_EQ(FrameGetKeyFocus(), edit);
            FrameNotify(edit, c.notifyId, 0, 0);
            // Focus 0 means that no frame holds it, so a dropped focus is not handed on to another
            // frame.
            EXPECT_EQ(FrameGetKeyFocus(), c.keeps ? edit : 0u);
            FrameDestroy(edit);
        });
    }
}

} // namespace
