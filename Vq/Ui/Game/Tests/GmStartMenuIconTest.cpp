// GmStartMenuIconTest.cpp: the start-menu icon: its images by item and state, the 8-unit threshold before a
// drag out starts, the tooltip's side by the quarter of the parent it stands in, the hover notification and
// the drag-out preference turned off.
#include "Vq/Ui/Game/GmStartMenuIcon.h"

#include "Engine/Frame/Tests/FrameRenderTest.h"
#include "Vq/Pref/Pref.h"
#include "Vq/Ui/Game/GmStartMenuBase.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Drives icons with mouse input and broadcasts and checks what their parent hears. SetUp makes a
// 1024 by 768 parent whose handler stores each notification from FRAME_NOTIFY_EX up, as id and
// first argument, in m_notices. Make adds a 24 by 24 icon to that parent and runs a pass, after
// which a test acts and reads the list. The two plain tests need no frames and check the image and
// tooltip functions against tables of cases.
class GmStartMenuIconTest : public FrameRenderTest {
protected:
    void SetUp() override {
        FrameRenderTest::SetUp();
        m_parent = Box(0, 0, 0, 1024, 768);
        On(m_parent, FRAME_MSG_NOTIFY, [this](const FrameMsgHdr*, uintptr_t msg, void*) {
            const FrameNotifyRecord& n = *(const FrameNotifyRecord*)msg;
            if (n.notifyId >= FRAME_NOTIFY_EX) m_notices.push_back({n.notifyId, (uint32_t)n.wparam});
            return 0;
        });
    }
    uint32_t Make(unsigned item, float x, float y) {
        uint32_t icon = 0;
        InContext([&] {
            icon = FrameCreate(m_parent, START_MENU_ICON_STYLE_NO_TOOLTIP, 1, GmStartMenuIconProc, item, nullptr);
            FrameSetRect(icon, {x, y}, {24, 24});
        });
        Pass();
        return icon;
    }
    uint32_t m_parent = 0;
    std::vector<std::pair<uint32_t, uint32_t>> m_notices;
};

TEST(GmStartMenuIconImage, FourImagesPerGroup) {
    struct Case {
        unsigned item;
        bool hot, pressed;
        unsigned image;
    };
    // Within a group, hot adds 1 and pressed adds 2: item 6 starts at 68, so hot and pressed
    // together give 71. Item 0 with both set gives 11, so its group starts at 8.
    const Case cases[] = {
        {6, false, false, 68}, {6, true, false, 69}, {6, false, true, 70}, {6, true, true, 71},
        {13, false, false, 52}, {14, false, false, 52}, // items 13 and 14 share group 13
        {1, false, false, 0},  {0, true, true, 11},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item);
        EXPECT_EQ(GmStartMenuIconImage(c.item, c.hot, c.pressed), c.image);
    }
}

TEST_F(GmStartMenuIconTest, ADragOutStartsPastEightUnitsAndAnotherIconTakesIt) {
    Make(6, 500, 372); // 372..396 holds y 384 whichever way the window's y runs
    Make(2, 700, 372);
    Move(510, 384);
    Down(0, 510, 384, 1);
    Pass();
    // 517 - 510 is 7 units, just short of the threshold.
    Move(517, 384, 1);
    Pass();
    Up(0, 517, 384, 0);
    Pass();
    for (const auto& notice : m_notices)
        EXPECT_NE(notice.first, (uint32_t)START_MENU_ICON_NOTIFY_DROPPED) << "7 units start no drag";
    // A new press starts a new measurement: 519 is 9 units from it.
    Down(0, 510, 384, 1);
    Pass();
    Move(519, 384, 1);
    Pass();
    // Inside the second icon, which spans x 700 to 724, so the release there is a drop on it.
    Move(710, 384, 1);
    Pass();
    Up(0, 710, 384, 0);
    Pass();
    bool dropped = false;
    for (const auto& notice : m_notices) dropped = dropped || notice.first == START_MENU_ICON_NOTIFY_DROPPED;
    EXPECT_TRUE(dropped) << "9 units start one, and an icon answers the drop";
}

TEST(GmStartMenuIconTip, SideByQuarterOfTheParent) {
    struct Case {
        float x, y;
        uint32_t anchor, align;
    };
    // The last case is the exact middle of the 1024 by 768 parent and gets the same answer as
    // (100, 100), so the middle belongs to the lower half of both axes.
    const Case cases[] = {{900, 100, 12, 5}, {100, 700, 3, 10}, {100, 100, 10, 3}, {900, 700, 5, 12}, {512, 384, 10, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x + c.y);
        uint32_t anchor = 0, align = 0;
        GmStartMenuIconTipPlacement({c.x, c.y}, {1024, 768}, &anchor, &align);
        EXPECT_EQ(anchor, c.anchor);
        EXPECT_EQ(align, c.align);
    }
}

TEST_F(GmStartMenuIconTest, TheDragOutPreferenceTurnedOffNotifies) {
    Make(3, 100, 100);
    // Drops whatever creating the icon reported, so the exact comparison below covers the
    // broadcasts alone.
    m_notices.clear();
    // Each pair is a preference id and its new value. Only 105 going to 0 may notify; 105 set to 1
    // and 104 set to 0 must leave the list untouched.
    const PrefMsg on = {105, 1}, off = {105, 0}, other = {104, 0};
    InContext([&] {
        FrameBroadcastMsg(PREF_MSG_FLAG, (uintptr_t)&on, nullptr);
        FrameBroadcastMsg(PREF_MSG_FLAG, (uintptr_t)&other, nullptr);
        FrameBroadcastMsg(PREF_MSG_FLAG, (uintptr_t)&off, nullptr);
    });
    EXPECT_EQ(m_notices, (std::vector<std::pair<uint32_t, uint32_t>>{{START_MENU_ICON_NOTIFY_NO_DROP, 0}}));
}

} // namespace
