// GmDmgMonitorTest.cpp: the damage monitor over scripted calls on the fake clock: repeat hits merged into one
// row, skill 0 and skills past the table, the oldest row replaced when no room is left, faded rows reused first,
// a monitor too low for a row, rows held while the character is dead, the trim after a smaller layout, and the
// row's layout on the left and right of the screen.
#include "Vq/Ui/Game/GmDmgMonitor.h"

#include "Base/Rtl/Log.h"
#include "Engine/Controls/CtlFrameList.h"
#include "Engine/Frame/Tests/FrameTestHarness.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// What the scripted calls answer and record for one test. recorded and icons get one entry for
// each call, so they count hits as well as naming the skills.
struct GmDmgWorld {
    std::vector<uint32_t> recorded, icons;
    bool hold = false;
    unsigned errors = 0;
};
GmDmgWorld* s_dmg;

GmDmgMonitorCalls GmDmgTestCalls() {
    // Starts empty instead of from defaults, so every call the monitor makes has to be filled in
    // here.
    GmDmgMonitorCalls calls = {};
    calls.recordSkill = [](uint32_t skill) { s_dmg->recorded.push_back(skill); };
    calls.skillNameText = [](uint32_t skill) { return 500 + skill; };
    calls.holdRows = [] { return s_dmg->hold; };
    calls.openIcons = []() -> HFrameImageList { return nullptr; };
    calls.closeIcons = [](HFrameImageList) {};
    // Creates a bare frame under the icon's child code, so the row can find and lay it out like
    // any icon; the null image list from openIcons is not used.
    calls.makeIcon = [](uint32_t row, HFrameImageList, unsigned, uint32_t skill) {
        s_dmg->icons.push_back(skill);
        return FrameCreate(row, 0x100, GM_DMG_ROW_CHILD_ICON, nullptr, 0, nullptr);
    };
    return calls;
}

unsigned GmDmgTestLog(unsigned severity, const wchar* text) {
    // Counts Error lines that begin with Gm. The second character is read only if the first one
    // matched, so an empty text is not read past its end.
    if (severity == LOG_ERROR && s_dmg && text[0] == 'G' && text[1] == 'm') ++s_dmg->errors;
    return 0;
}

// A copy of one row's state, taken in list order. A faded row stays in the list and reports skill
// 0.
struct GmDmgRow {
    uint32_t frame, amount, skill, count;
};

class GmDmgMonitorTest : public FrameTest {
protected:
    void SetUp() override {
        FrameTest::SetUp();
        OpenWindow(1000, 800);
        s_dmg = &m_world;
        m_calls = GmDmgTestCalls();
        GmDmgMonitorSetCallsForTest(&m_calls);
        LogAddHandler(GmDmgTestLog);
    }
    void TearDown() override {
        // Destroyed while the calls and the world are still in place. m_monitor is 0 when a test
        // has already destroyed its monitor.
        if (m_monitor) InContext([this] { FrameDestroy(m_monitor); });
        LogRemoveHandler(GmDmgTestLog);
        GmDmgMonitorSetCallsForTest(nullptr);
        s_dmg = nullptr;
        FrameTest::TearDown();
    }
    // A monitor at x with room for rows rows (a fraction gives the rest of a row).
    void MakeMonitor(float rows, float x = 20, float width = 300) {
        InContext([&] {
            m_monitor = FrameCreate(0, 0, 15, GmDmgMonitorProc, 0, nullptr);
            // The row height is asked of the monitor itself, so the frame has to exist before its
            // rectangle can be sized in rows.
            m_h = GmDmgMonitorRowHeight(m_monitor);
            FrameSetRect(m_monitor, {x, 100}, {width, rows * m_h});
        });
        Settle();
    }
    void Settle() {
        // Each settle moves the fake clock on by 32 ms, so consecutive hits never share a time and
        // the oldest row is well defined.
        for (int i = 0; i < 2; ++i) RunPass(16);
    }
    void Hit(uint32_t points, uint32_t skill) {
        const GmDmgRecord record = {points, skill};
        // The record lives on the stack, so it is valid only while the broadcast runs.
        InContext([&] { FrameBroadcastMsg(GM_DMG_MSG_DAMAGE, (uintptr_t)&record, nullptr); });
        Settle();
    }
    std::vector<GmDmgRow> Rows() {
        std::vector<GmDmgRow> rows;
        InContext([&] {
            const uint32_t list = FrameGetChild(m_monitor, GM_DMG_CHILD_LIST);
            uint32_t frame = 0, code = 0;
            CtlFrameListGetRelatedItem(list, CTL_FRAMELIST_REL_FIRST, 0, &frame, &code);
            // code is both the position to continue from and the output for the next item; the
            // walk ends when no frame comes back.
            while (frame) {
                GmDmgRecord held = {};
                uint32_t count = 0;
                FrameSendMsg(frame, GM_DMG_ROW_MSG_GET, 0, &held);
                FrameSendMsg(frame, GM_DMG_ROW_MSG_COUNT, 0, &count);
                rows.push_back({frame, held.points, held.skill, count});
                CtlFrameListGetRelatedItem(list, CTL_FRAMELIST_REL_NEXT, code, &frame, &code);
            }
        });
        return rows;
    }
    static std::vector<uint32_t> Skills(const std::vector<GmDmgRow>& rows) {
        std::vector<uint32_t> skills;
        for (const GmDmgRow& r : rows) skills.push_back(r.skill);
        return skills;
    }
    bool CountShown(uint32_t row) {
        bool shown = false;
        InContext([&] { shown = FrameIsShown(FrameGetChild(row, GM_DMG_ROW_CHILD_COUNT)) != 0; });
        return shown;
    }

    GmDmgWorld m_world;
    GmDmgMonitorCalls m_calls;
    uint32_t m_monitor = 0;
    float m_h = 0;
};

} // namespace

TEST_F(GmDmgMonitorTest, RepeatHitsOfASkillMergeIntoOneRowAndSkillZeroChangesNothing) {
    MakeMonitor(4);
    Hit(10, 40);
    ASSERT_EQ(Rows().size(), 1u);
    EXPECT_FALSE(CountShown(Rows()[0].frame)) << "no count before the second hit";
    // Two seconds after a hit the row is still there to take the next one, and the amounts add up:
    // 10 + 15 + 20 = 45.
    RunPass(2000);
    Hit(15, 40);
    RunPass(2000);
    Hit(20, 40);
    const std::vector<GmDmgRow> rows = Rows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].amount, 45u);
    EXPECT_EQ(rows[0].count, 3u);
    EXPECT_TRUE(CountShown(rows[0].frame));
    EXPECT_EQ(m_world.icons, (std::vector<uint32_t>{40, 40, 40})) << "the icon pops at each hit";
    EXPECT_EQ(m_world.recorded, (std::vector<uint32_t>{40, 40, 40}));

    Hit(99, 0);
    Hit(99, 3436); // past the table: dropped with an Error line
    EXPECT_EQ(Rows().size(), 1u);
    EXPECT_EQ(Rows()[0].amount, 45u);
    EXPECT_EQ(m_world.recorded.size(), 3u) << "skill 0 is not recorded by the help guide";
    EXPECT_EQ(m_world.errors, 1u);
    // A broadcast without a record logs a second Error line and is otherwise ignored.
    InContext([&] { FrameBroadcastMsg(GM_DMG_MSG_DAMAGE, 0, nullptr); }); // no record
    EXPECT_EQ(m_world.errors, 2u);
}

TEST_F(GmDmgMonitorTest, WithRoomForTwoRowsAThirdSkillReplacesTheOldest) {
    // Half a row does not count, so 2.5 rows of height leave room for two.
    MakeMonitor(2.5f);
    Hit(1, 11);
    RunPass(500);
    Hit(2, 12);
    RunPass(500);
    Hit(3, 11); // 11 was set again: now 12 is the oldest
    RunPass(500);
    Hit(4, 13);
    const std::vector<GmDmgRow> rows = Rows();
    // 13 takes over the place of 12, so it appears second in list order. Its amount is 4 and not
    // 6, since nothing of the old row is carried over.
    EXPECT_EQ(Skills(rows), (std::vector<uint32_t>{11, 13}));
    EXPECT_EQ(rows[1].amount, 4u);
    EXPECT_EQ(rows[1].count, 1u) << "a replaced row starts its count again";
    EXPECT_FALSE(CountShown(rows[1].frame));
}

TEST_F(GmDmgMonitorTest, AFadedRowIsReusedBeforeANewOneAndADeadCharacterHoldsTheRows) {
    MakeMonitor(4);
    Hit(5, 21);
    Hit(5, 22);
    m_world.hold = true;
    // Ten seconds would be long enough for the rows to fade; once the hold ends, 600 ms are enough
    // for both to go.
    for (int i = 0; i < 40; ++i) RunPass(250); // ten seconds while dead
    EXPECT_EQ(Skills(Rows()), (std::vector<uint32_t>{21, 22})) << "held while the character is dead";
    m_world.hold = false;
    for (int i = 0; i < 6; ++i) RunPass(100);
    EXPECT_EQ(Skills(Rows()), (std::vector<uint32_t>{0, 0})) << "both faded once nothing holds them";
    Hit(7, 23);
    // There is room for four rows, yet the list still has two: the free row is reused before a new
    // one is made.
    EXPECT_EQ(Skills(Rows()), (std::vector<uint32_t>{23, 0})) << "the first free row in list order";
    uint32_t opacity100 = 0;
    RunPass(16);
    const uint32_t row = Rows()[0].frame;
    InContext([&] { opacity100 = (uint32_t)(FrameGetOpacity(row) * 100 + 0.5f); });
    EXPECT_EQ(opacity100, 100u) << "a set row is fully visible at once";
}

TEST_F(GmDmgMonitorTest, AMonitorTooLowForARowShowsNothingAndASmallerLayoutTrimsRows) {
    MakeMonitor(0.9f);
    Hit(5, 31);
    EXPECT_TRUE(Rows().empty());
    EXPECT_EQ(m_world.recorded, (std::vector<uint32_t>{31})) << "still recorded for the help guide";
    // The same monitor is enlarged, so capacity follows the current layout and is not fixed at
    // creation.
    InContext([&] { FrameSetRect(m_monitor, {20, 100}, {300, 5 * m_h}); });
    Settle();
    for (uint32_t skill = 41; skill <= 45; ++skill) Hit(1, skill);
    EXPECT_EQ(Rows().size(), 5u);
    InContext([&] { FrameSetRect(m_monitor, {20, 100}, {300, 2 * m_h}); });
    Settle();
    // Room for two keeps three rows. The trim takes rows from the end of the list, so 44 and 45 go
    // although they are the most recent.
    EXPECT_EQ(Skills(Rows()), (std::vector<uint32_t>{41, 42, 43})) << "capacity + 1 rows remain";
}

TEST_F(GmDmgMonitorTest, ARowOnTheRightPutsItsIconAtTheRightEndAndDropsANarrowName) {
    struct Case {
        float x, width;
        bool right, name;
    };
    // The window is 1000 wide. The first and third monitors lie wholly in its left half, the other
    // two wholly in its right half.
    const Case cases[] = {
        {20, 300, false, true},
        {700, 290, true, true},
        {20, 150, false, false}, // too narrow for the name
        {850, 140, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x);
        MakeMonitor(2, c.x, c.width);
        Hit(5, 51);
        const std::vector<GmDmgRow> rows = Rows();
        ASSERT_EQ(rows.size(), 1u);
        MathVec2 rowPos, rowSize, iconPos, iconSize;
        bool nameShown = false, right = false;
        InContext([&] {
            FrameGetGeometry(rows[0].frame, &rowPos, &rowSize, nullptr, nullptr);
            FrameGetGeometry(FrameGetChild(rows[0].frame, GM_DMG_ROW_CHILD_ICON), &iconPos, &iconSize, nullptr,
                             nullptr);
            nameShown = FrameIsShown(FrameGetChild(rows[0].frame, GM_DMG_ROW_CHILD_NAME)) != 0;
            right = GmDmgMonitorRowIsRightSide(rows[0].frame, rowSize.x);
        });
        EXPECT_EQ(right, c.right);
        EXPECT_EQ(iconSize.x, GM_DMG_ICON_SIDE);
        if (c.right) {
            // The icon's position is relative to its row, so its right edge must equal the row's
            // width; on the left side it starts at 0.
            EXPECT_FLOAT_EQ(iconPos.x + iconSize.x, rowSize.x);
        } else {
            EXPECT_FLOAT_EQ(iconPos.x, 0);
        }
        EXPECT_EQ(nameShown, c.name);
        InContext([&] { FrameDestroy(m_monitor); });
        // Cleared so that TearDown does not destroy the last case's monitor a second time.
        m_monitor = 0;
    }
}
