// GmMobileActionClusterTest.cpp: the mobile HUD's touch controls over real frames: the action cluster's slots,
// grid and buttons, the weapon button's press and release, the mobile menu's pages and insets, and the camera
// swipe zone's taps, holds, drags and second fingers (touches and time steps sent as the toolkit sends them).
#include "Vq/Ui/Game/GmMobileActionCluster.h"

#include "Engine/Controls/CtlBtn.h"
#include "Engine/Frame/Tests/FrameInputTest.h"
#include "Vq/Pref/PrefLocal.h"
#include "Vq/Pref/Tests/PrefQuietSeams.h"
#include "Vq/Ui/Game/GmStartMenuCmd.h"
#include "Vq/Ui/Game/GmViewNotify.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

// One recorded notification. Touch and point stay zero unless it came from the child with code 12,
// the code under which the swipe tests create their zone.
struct GmMobileHeard {
    unsigned notify;
    uintptr_t wparam;
    uint32_t touch;
    MathVec2 point;
};

class GmMobileControlsTest : public FrameInputTest {
protected:
    void SetUp() override {
        FrameInputTest::SetUp();
        // The mobile menu's dialog chrome reads the real preferences.
        PrefResetForTest();
        m_prefSeams = PrefQuietSeams();
        m_prefSeams.localCopyPath = u"GmMobileControlsTestMissing.dat";
        // The seams are set before PrInitialize so that the preferences start on the quiet ones.
        // The struct is a member because its address is handed over.
        PrefSetSeams(&m_prefSeams);
        InContext([] { PrInitialize(); });
        InContext([&] { m_parent = Create(0, FRAME_STYLE_FILL_PARENT, 6); });
        On(m_parent, FRAME_MSG_NOTIFY, [this](const FrameMsgHdr*, uintptr_t msg, void*) {
            const FrameNotifyRecord* n = (const FrameNotifyRecord*)msg;
            GmMobileHeard heard = {n->notifyId, n->wparam, 0, {0, 0}};
            // The record behind lparam is read as a GmSwipeTouch for child 12 alone. A zone
            // created under another code would be recorded without its touch and point.
            if (n->childCode == 12 && n->lparam) {
                const GmSwipeTouch* touch = (const GmSwipeTouch*)n->lparam;
                heard.touch = touch->slot;
                heard.point = touch->point;
            }
            // Ids below 7 are dropped, so the tests can compare whole lists of the controls' own
            // notifications, which here run from 7 to 11.
            if (n->notifyId >= 7) m_heard.push_back(heard);
            return 0;
        });
    }
    void TearDown() override {
        // The slot procedure is global state, so it is put back even for tests that never replaced
        // it. The preference seams are withdrawn last, after the frames and the preferences.
        GmMobileActionClusterSetSlotProcForTest(nullptr);
        FrameTest::TearDown();
        PrefResetForTest();
        PrefSetSeams(nullptr);
    }
    // Creates without running a frame, so the caller can look at what creation alone does.
    // MakeFilling runs one, which gives the control its place before touches are sent.
    uint32_t Make(uint32_t code, FrameProc proc, uintptr_t param = 0) {
        uint32_t frame = 0;
        InContext([&] { frame = FrameCreate(m_parent, 0, code, proc, param, nullptr); });
        return frame;
    }
    uint32_t MakeFilling(uint32_t code, FrameProc proc) {
        uint32_t frame = 0;
        InContext([&] { frame = FrameCreate(m_parent, FRAME_STYLE_FILL_PARENT, code, proc, 0, nullptr); });
        Pass();
        return frame;
    }
    std::vector<unsigned> Notifies() const {
        std::vector<unsigned> ids;
        for (const GmMobileHeard& h : m_heard) ids.push_back(h.notify);
        return ids;
    }
    static unsigned Count(const std::string& log, const std::string& part) {
        unsigned n = 0;
        // A plain substring count that restarts one character after each hit. "a MSG85" would also
        // match a longer number with the same beginning.
        for (size_t at = log.find(part); at != std::string::npos; at = log.find(part, at + 1)) ++n;
        return n;
    }
    MathRect Rect(uint32_t frame) {
        MathVec2 position = {}, size = {};
        InContext([&] { FrameGetGeometry(frame, &position, &size, nullptr, nullptr); });
        return {position.x, position.y, position.x + size.x, position.y + size.y};
    }

    PrefSeams m_prefSeams{};
    uint32_t m_parent = 0;
    std::vector<GmMobileHeard> m_heard;
};

TEST_F(GmMobileControlsTest, AClusterWithoutAnAgentSetsTheSlotsModeButNoAgentUntilMessage85) {
    // The slots run a logging procedure in place of their own, which writes each message as "a
    // MSG" and its number. That makes what the cluster sends to its slots countable.
    GmMobileActionClusterSetSlotProcForTest(FrameTestProc(1));
    // Agent 0 means none. The eight slots must still get message 86 at creation, while message 85
    // waits until an agent is known.
    const GmMobileActionClusterCreate create = {0, GM_MOBILE_CLUSTER_USABLE};
    LogClear();
    const uint32_t cluster = Make(93, GmMobileActionClusterProc, (uintptr_t)&create);
    std::string log = Log();
    EXPECT_EQ(Count(log, "a MSG86"), 8u);
    EXPECT_EQ(Count(log, "a MSG85"), 0u);
    const uint32_t agent = 42;
    InContext([&] { FrameSendMsg(cluster, GM_MOBILE_CLUSTER_MSG_AGENT, (uintptr_t)&agent, nullptr); });
    log = Log();
    EXPECT_EQ(Count(log, "a MSG85"), 8u);

    // With an agent at creation the slots get it at once.
    const GmMobileActionClusterCreate withAgent = {7, GM_MOBILE_CLUSTER_USABLE};
    Make(94, GmMobileActionClusterProc, (uintptr_t)&withAgent);
    // Reading the log also empties it: the count is 8 for the second cluster alone, not 16 with
    // the eight from before.
    EXPECT_EQ(Count(Log(), "a MSG85"), 8u);
}

TEST_F(GmMobileControlsTest, TheClusterLaysOutItsGridAndNamesTheTargetingButtonsKeyActions) {
    GmMobileActionClusterSetSlotProcForTest(FrameTestProc(1));
    uint32_t rows = 0, cols = 0;
    GmMobileActionClusterGetGrid(&rows, &cols);
    EXPECT_EQ(rows, 10u);
    EXPECT_EQ(cols, 12u);
    const uint32_t cluster = Make(93, GmMobileActionClusterProc);
    // 12 columns and 10 rows over 1200 by 1000 make cells of 100 by 100, so the expected corners
    // read directly as cells: child 9 covers columns 6 to 12 and rows 0 to 6.
    InContext([&] { FrameSetRect(cluster, {0, 0}, {1200, 1000}); });
    RunPass(16);
    struct Place {
        uint32_t code;
        MathRect rect;
    };
    const Place places[] = {
        {0, {100, 300, 300, 500}},   {4, {700, 800, 900, 1000}}, {9, {600, 0, 1200, 600}},
        {10, {0, 700, 200, 900}},    {11, {200, 700, 400, 900}}, {12, {400, 700, 600, 900}},
    };
    for (const Place& p : places) {
        SCOPED_TRACE(p.code);
        uint32_t child = 0;
        InContext([&] { child = FrameGetChild(cluster, p.code); });
        const MathRect r = Rect(child);
        EXPECT_FLOAT_EQ(r.x0, p.rect.x0);
        EXPECT_FLOAT_EQ(r.y0, p.rect.y0);
        EXPECT_FLOAT_EQ(r.x1, p.rect.x1);
        EXPECT_FLOAT_EQ(r.y1, p.rect.y1);
    }
    // The three targeting buttons share notification 8 and differ in the key action in wparam, so
    // the order of the values follows the order of the clicks.
    for (uint32_t code : {10u, 11u, 12u}) InContext([&] { CtlBtnClick(FrameGetChild(cluster, code)); });
    ASSERT_EQ(m_heard.size(), 3u);
    EXPECT_EQ(m_heard[0].wparam, 158u);
    EXPECT_EQ(m_heard[1].wparam, 147u);
    EXPECT_EQ(m_heard[2].wparam, 149u);
    EXPECT_EQ(Notifies(), (std::vector<unsigned>{8, 8, 8}));
}

TEST_F(GmMobileControlsTest, TheWeaponButtonNotifiesOnlyForTheReleaseOfThePressedButton) {
    MakeFilling(9, GmMobileWeaponSlotButtonProc);
    // The last argument runs 1, 5, 1, 0: bit 0 for button 0 and bit 2 for button 2, as held after
    // each event.
    Down(0, 300, 300, 1);
    Down(2, 300, 300, 5); // a second button does not replace the first
    Up(2, 300, 300, 1);
    Pass();
    EXPECT_TRUE(m_heard.empty());
    Up(0, 300, 300, 0);
    Pass();
    EXPECT_EQ(Notifies(), (std::vector<unsigned>{7}));
}

TEST_F(GmMobileControlsTest, TheMobileMenuShowsOnePageWithinTheScreensInsets) {
    struct MenuCase {
        uint32_t width, height;
        float left, right, top;
    };
    // The insets are fractions of the root's size and depend on the aspect ratio. For a root 1600
    // wide the 16:9 row puts the menu from x 100 to 1500.
    const MenuCase cases[] = {
        {1600, 900, 0.0625f, 0.9375f, 0.985f}, // 16:9
        {1024, 768, 0.005f, 0.995f, 0.99f},    // 4:3
    };
    for (const MenuCase& c : cases) {
        SCOPED_TRACE(c.width);
        InjectSize(c.width, c.height);
        RunPass(16);
        MathVec2 root = {};
        // Read back after the resize, since the root's units need not equal the window's pixels.
        InContext([&] { FrameGetRootSize(&root); });
        uint32_t menu = 0;
        InContext([&] { menu = FrameCreate(0, GM_MOBILE_MENU_STYLE, 92, GmMobileMenuProc, 5, nullptr); });
        // Two frames, so that the menu has settled into its insets before it is measured. The
        // bottom edge stays at 0, and the inset above is taken from the top.
        RunPass(16);
        RunPass(16);
        const MathRect r = Rect(menu);
        EXPECT_NEAR(r.x0, c.left * root.x, 0.5f);
        EXPECT_NEAR(r.x1, c.right * root.x, 0.5f);
        EXPECT_NEAR(r.y0, 0, 0.5f);
        EXPECT_NEAR(r.y1, c.top * root.y, 0.5f);
        InContext([&] { FrameDestroy(menu); });
    }
}

TEST_F(GmMobileControlsTest, PageZeroOrAbove16GivesAnEmptyMenu) {
    struct PageCase {
        uint32_t page;
        bool child;
        uint32_t userData;
    };
    // Pages 1 and 16 are the ends of the range and 0 and 17 their neighbours. The user data keeps
    // the page asked for even when no page frame is made.
    const PageCase cases[] = {{0, false, 0}, {1, true, 1}, {16, true, 16}, {17, false, 17}, {40, false, 40}};
    for (const PageCase& c : cases) {
        SCOPED_TRACE(c.page);
        uint32_t menu = 0, child = 0, data = 0;
        InContext([&] {
            menu = FrameCreate(0, 0, 92, GmMobileMenuProc, c.page, nullptr);
            child = c.page ? FrameGetChild(menu, c.page) : 0;
            data = FrameGetUserData(menu);
        });
        EXPECT_EQ(child != 0, c.child);
        EXPECT_EQ(data, c.userData);
        InContext([&] { FrameDestroy(menu); });
    }
}

TEST_F(GmMobileControlsTest, TheImageStripUnfoldsMeasuringAFullHeightPerEntryAndNotifiesTheEntrysValue) {
    uint32_t strip = 0;
    InContext([&] {
        const HFrameImageList list = FrameImageListCreateEmpty(17, 7, 0, {64, 64});
        const unsigned image = FrameImageListAllocIndex(list);
        // The entries and the creation record are local to this block, yet the clicks below come
        // after it has ended, so the strip must not keep pointers to them.
        const GmMobileActionImageEntry entries[] = {{31, list, image}, {32, list, image}, {33, list, image}};
        const GmMobileActionImages create = {0, list, image, entries, 3};
        strip = FrameCreate(m_parent, 0, 96, GmMobileActionImagesProc, (uintptr_t)&create, nullptr);
        // The test gives up its handle right after creation, so the strip has to manage without
        // the creator keeping the list open.
        HandleClose(list);
        FrameSetRect(strip, {0, 0}, {400, 40});
    });
    Pass();
    auto measure = [&] {
        MathVec2 size = {};
        InContext([&] { FrameMeasure(&size, strip, {1000, 40}); });
        return size;
    };
    auto shown = [&](uint32_t code) {
        uint32_t visible = 0;
        InContext([&] { visible = FrameIsShown(FrameGetChild(strip, code)); });
        return visible != 0;
    };
    // Folded, the strip is one square of its height, 40. Child 0 is the button that unfolds and
    // folds it, and children 1 to 3 are the entries.
    EXPECT_EQ(measure().x, 40);
    EXPECT_FALSE(shown(1));
    InContext([&] { CtlBtnClick(FrameGetChild(strip, 0)); });
    Pass();
    EXPECT_EQ(measure().x, 160) << "four full heights, although the entries are laid out at 0.9 of it";
    EXPECT_TRUE(shown(3));
    const MathRect entry = Rect([&] {
        uint32_t child = 0;
        InContext([&] { child = FrameGetChild(strip, 2); });
        return child;
    }());
    // The first entry starts at 40 after the button and is 0.9 * 40 = 36 wide, so the second
    // starts at 76. Unfolded, the strip still measures 4 * 40 = 160.
    EXPECT_NEAR(entry.x0, 40 + 36, 0.01f);
    EXPECT_NEAR(entry.x1 - entry.x0, 36, 0.01f);
    InContext([&] { CtlBtnClick(FrameGetChild(strip, 2)); });
    ASSERT_FALSE(m_heard.empty());
    EXPECT_EQ(m_heard.back().notify, 7u);
    // Child 2 is the second entry, so its value 32 comes back and not its index. The check looks
    // at the last notification, which leaves open what the unfolding click reported.
    EXPECT_EQ(m_heard.back().wparam, 32u);
    InContext([&] { CtlBtnClick(FrameGetChild(strip, 0)); });
    Pass();
    EXPECT_EQ(measure().x, 40);
    EXPECT_FALSE(shown(1));
}

TEST_F(GmMobileControlsTest, ASwipeZoneTapHoldAndDrag) {
    MakeFilling(12, GmCameraSwipeZoneProc);
    // A quick tap that moves less than 3 units: begin and tap at the start point.
    Touch(EVENT_TOUCH_DOWN, 4, 100, 100);
    Pass(16);
    // The finger moves 2 and 1, about 2.2 units, which stays under the limit of 3. The tap
    // therefore names 100, where the touch began, and not 102.
    Touch(EVENT_TOUCH_MOVE, 4, 102, 101);
    Touch(EVENT_TOUCH_UP, 4, 102, 101);
    Pass(16);
    ASSERT_EQ(Notifies(), (std::vector<unsigned>{7, 8}));
    EXPECT_EQ(m_heard[1].touch, 4u);
    EXPECT_NEAR(m_heard[1].point.x, 100, 0.01f);

    // A hold past 0.2 s becomes a drag at the start point; no movement, no 10; the release ends the drag.
    m_heard.clear();
    Touch(EVENT_TOUCH_DOWN, 5, 200, 200);
    Pass(16);
    Pass(150);
    EXPECT_EQ(Notifies(), (std::vector<unsigned>{7})) << "0.166 s held";
    // 16 + 150 + 50 = 216 ms exceeds the 0.2 s, and the drag begins from time alone. Its end is 11
    // and not 8, so a long hold never counts as a tap.
    Pass(50);
    Touch(EVENT_TOUCH_UP, 5, 200, 200);
    Pass(16);
    EXPECT_EQ(Notifies(), (std::vector<unsigned>{7, 9, 11}));

    // A move past 3 units drags at once; further moves report their scaled movement (8 x, 4 y by default).
    m_heard.clear();
    Touch(EVENT_TOUCH_DOWN, 6, 10, 10);
    Pass(16);
    // 4 units exceed the limit, so this move starts the drag but is not itself reported as
    // movement: no 10 comes for it.
    Touch(EVENT_TOUCH_MOVE, 6, 14, 10);
    Pass(16);
    // Measured from the previous position, the step is 1 and 2; scaled by 8 and 4 it gives 8 and
    // 8. The sign of y is left open.
    Touch(EVENT_TOUCH_MOVE, 6, 15, 12);
    Pass(16);
    Touch(EVENT_TOUCH_UP, 6, 15, 12);
    Pass(16);
    ASSERT_EQ(Notifies(), (std::vector<unsigned>{7, 9, 10, 11}));
    EXPECT_NEAR(m_heard[2].point.x, 8, 0.01f);
    EXPECT_NEAR(std::fabs(m_heard[2].point.y), 8, 0.01f);
    EXPECT_NEAR(m_heard[3].point.x, 10, 0.01f) << "the drag's end names its start";
}

TEST_F(GmMobileControlsTest, ASwipeZoneTakesOneFingerAndNoTouchPassedOn) {
    const uint32_t zone = MakeFilling(12, GmCameraSwipeZoneProc);
    // A frame inside the zone that takes no touches of its own.
    InContext([&] { FrameSetRect(Create(zone, 0, 1), {0, 0}, {100, 100}); });
    Pass();
    Touch(EVENT_TOUCH_DOWN, 1, 50, 50);
    Pass();
    EXPECT_TRUE(m_heard.empty()) << "a touch that began on a frame inside the zone";
    Touch(EVENT_TOUCH_UP, 1, 50, 50);
    Touch(EVENT_TOUCH_DOWN, 2, 500, 500);
    Pass();
    // Finger 2 is still down. Finger 3 touches, moves far beyond the limit and lifts, yet it
    // neither starts a gesture nor turns finger 2's into a drag.
    Touch(EVENT_TOUCH_DOWN, 3, 600, 600);
    Pass();
    Touch(EVENT_TOUCH_MOVE, 3, 700, 700);
    Touch(EVENT_TOUCH_UP, 3, 700, 700);
    Pass();
    EXPECT_EQ(Notifies(), (std::vector<unsigned>{7})) << "a second finger is not taken";
    Touch(EVENT_TOUCH_UP, 2, 500, 500);
    Pass();
    // Finger 2 still ends as a tap, so the zone kept following the finger it took first.
    EXPECT_EQ(Notifies(), (std::vector<unsigned>{7, 8}));

    // Message 85 sets the scale (its tuning words are ignored).
    const GmSwipeZoneParams params = {{1, 2, 3, 4, 5, 1}, 2.0f, 3.0f};
    InContext([&] { FrameSendMsg(zone, GM_SWIPE_ZONE_MSG_SCALE, (uintptr_t)&params, nullptr); });
    m_heard.clear();
    Touch(EVENT_TOUCH_DOWN, 4, 300, 300);
    Pass();
    // 10 units start the drag. The next step of 1 unit is reported as 1 * 2 = 2, where the default
    // scale would give 8.
    Touch(EVENT_TOUCH_MOVE, 4, 310, 300);
    Pass();
    Touch(EVENT_TOUCH_MOVE, 4, 311, 300);
    Pass();
    // Begin, drag start and one movement: the finger is still down, so no end is reported yet.
    ASSERT_EQ(m_heard.size(), 3u);
    EXPECT_NEAR(m_heard[2].point.x, 2, 0.01f);
}

} // namespace
