// GrWindowTest.cpp: the render window under the dummy video driver, driven by synthetic messages: full-
// screen toggles, size and DPI messages, the cursor image, the quit after the last visible window, and the
// client-area placement against a table of fake displays.
#include "Engine/Gr/Window/Win32/GrWindow.h"

#include "Base/Os/Win32/Input/OsInput.h"
#include "Platform/Input/PlatKeyMap.h"
#include "Platform/Window/PlatWindowFake.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace {

// Drives a real CWin32Window with messages sent straight to its handle and compares what comes
// out: events passed to the callback, input records and quit messages. The fixture makes one
// window per test and points its callback at m_heard, then empties both queues and the list, so
// that a test sees what it caused itself. The fake displays, the fake DPI, the window count and
// the queues outlive a single test, so each must be put back or drained before the next one runs.
// Tests outside the fixture create the windows they need themselves.
struct Heard {
    std::vector<GrWindowEvent> events;
};

// Copies the event, so the list stays valid after the callback returns. The context is the Heard
// passed to GrWindowCreate, which has to outlive the window because Destroy still raises an event.
void RecordEvent(const GrWindowEvent* event, void* context) {
    static_cast<Heard*>(context)->events.push_back(*event);
}

// Takes every waiting platform message and every input record; the number of quit messages.
unsigned Drain() {
    // The count is exact rather than a flag, so a test can tell one quit message from two.
    unsigned quits = 0;
    PlatMsg msg;
    while (PlatWindowPeek(&msg, true)) quits += msg.message == WM_QUIT;
    OsMsg record = {};
    while (OsInputReadMsg(&record)) record = {};
    return quits;
}

// TearDown runs before the members are destroyed, so m_heard is still there for the events that
// Destroy raises.
class GrWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(PlatWindowInit());
        m_window = GrWindowCreate("Test", 0, RecordEvent, &m_heard);
        ASSERT_TRUE(m_window);
        m_hwnd = m_window->GetHwnd();
        // Creating a window raises events and may leave input records behind; both are dropped
        // here so that tests can compare whole lists.
        Drain();
        m_heard.events.clear();
    }
    void TearDown() override {
        // Asks the handle and not the pointer: a test may have destroyed the window already, and
        // m_window would then point at a freed object.
        if (PlatWindowIsWindow(m_hwnd)) m_window->Destroy();
        Drain();
        // Takes the fake displays away again, whether or not the test set them.
        PlatWindowFakeMonitors({}, nullptr, nullptr, 0);
        EXPECT_EQ(GrWindowGetCount(), 0u);
    }
    // Event types in order of arrival without their parameters, so one comparison covers which
    // events came, how many and in what order.
    std::vector<uint32_t> Types() const {
        std::vector<uint32_t> types;
        for (const GrWindowEvent& event : m_heard.events) types.push_back(event.type);
        return types;
    }

    Heard m_heard;
    CWin32Window* m_window = nullptr;
    // Stays PLAT_WINDOW_NONE when SetUp stops early; TearDown runs even then and looks at this
    // handle.
    HPlatWindow m_hwnd = PLAT_WINDOW_NONE;
};

} // namespace

// Alt+Enter arrives as SC_KEYMENU with character 13. Mode 2 answers with a maximize event and mode
// 0 with a restore event, while a hidden window raises none, yet the command returns 0 in all
// three cases.
TEST_F(GrWindowTest, AltEnterByMode) {
    struct Case {
        unsigned mode;
        std::vector<uint32_t> events;
    };
    const Case cases[] = {
        {2, {GR_WINDOW_EVENT_MAXIMIZE}},
        {0, {GR_WINDOW_EVENT_RESTORE}},
        {GR_MODE_HIDDEN, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        m_window->SetMode(c.mode, 0, PLAT_WINDOW_NONE);
        // Drops whatever the mode change itself raised.
        m_heard.events.clear();
        EXPECT_EQ(PlatWindowSend(m_hwnd, WM_SYSCOMMAND, SC_KEYMENU, 13), 0u);
        EXPECT_EQ(Types(), c.events);
        // Alt alone (the menu key without a character) is handled too and tells nobody.
        m_heard.events.clear();
        PlatWindowSend(m_hwnd, WM_SYSCOMMAND, SC_KEYMENU, 0);
        EXPECT_TRUE(m_heard.events.empty());
    }
    // Hidden mode takes the window out of the count, so it goes back to mode 2 before TearDown
    // destroys it.
    m_window->SetMode(2, 0, PLAT_WINDOW_NONE);
}

TEST_F(GrWindowTest, AltEnterKeyBecomesTheMenuKeyCommand) {
    // Bit 29 of lParam says that Alt is held, bit 30 that the key was already down. The first
    // message carries both (0x60000000) and must raise nothing, or a held key would keep toggling.
    const uint32_t altDown = 1u << 29, repeat = 1u << 30;
    PlatWindowSend(m_hwnd, WM_SYSKEYDOWN, VK_RETURN, altDown | repeat); // held: nothing more
    PlatWindowSend(m_hwnd, WM_KEYDOWN, VK_RETURN, 0);                   // without Alt: nothing
    EXPECT_TRUE(m_heard.events.empty());
    // No queue is pumped before the check, so the event has to come within this send.
    PlatWindowSend(m_hwnd, WM_SYSKEYDOWN, VK_RETURN, altDown);
    EXPECT_EQ(Types(), (std::vector<uint32_t>{GR_WINDOW_EVENT_MAXIMIZE}));
}

TEST_F(GrWindowTest, MaximizeCommandIsOnlyAnEvent) {
    PlatWindowMinimize(m_hwnd);
    // The system uses the low four bits of a WM_SYSCOMMAND parameter itself. The added 2 proves
    // that the window masks them off before it compares the command.
    PlatWindowSend(m_hwnd, WM_SYSCOMMAND, SC_MAXIMIZE | 2, 0);
    EXPECT_EQ(Types(), (std::vector<uint32_t>{GR_WINDOW_EVENT_MAXIMIZE}));
    EXPECT_FALSE(m_window->IsMinimized());
}

TEST_F(GrWindowTest, SizeKindsAndSignExtension) {
    struct Case {
        uint32_t kind;
        uint32_t lParam;
        bool heard;
        int32_t a, b;
    };
    // The low word of lParam is the width and the high word the height, each a signed 16-bit
    // number: 0xFFFF0010 gives 0x0010 = 16 and 0xFFFF = -1. Kinds 1 and 2 raise no size event
    // whatever the size.
    const Case cases[] = {
        {1, 0x00100020, false, 0, 0}, // minimized
        {2, 0x00100020, false, 0, 0}, // maximized
        {0, 0xFFFF0010, true, 16, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        m_heard.events.clear();
        PlatWindowSend(m_hwnd, WM_SIZE, c.kind, c.lParam);
        ASSERT_EQ(m_heard.events.size(), c.heard ? 1u : 0u);
        if (!c.heard) continue;
        EXPECT_EQ(m_heard.events[0].type, (uint32_t)GR_WINDOW_EVENT_SIZE);
        EXPECT_EQ(m_heard.events[0].a, c.a);
        EXPECT_EQ(m_heard.events[0].b, c.b);
    }
    m_heard.events.clear();
    // Positions are split the same way: the low word 0xFFFE is -2 and the high word 0x8000 is
    // -32768, the lowest value that fits.
    PlatWindowSend(m_hwnd, WM_MOVE, 0, 0x8000FFFE);
    ASSERT_EQ(m_heard.events.size(), 1u);
    EXPECT_EQ(m_heard.events[0].a, -2);
    EXPECT_EQ(m_heard.events[0].b, -32768);
}

// Of the two plain characters just the tab raises an event; 'a' passes without one. The system
// character is cut to its low byte, so 0x1F4 arrives as 0xF4.
TEST_F(GrWindowTest, CharactersTabAndSysChar) {
    PlatWindowSend(m_hwnd, WM_CHAR, 9, 1);
    PlatWindowSend(m_hwnd, WM_CHAR, 'a', 1);
    PlatWindowSend(m_hwnd, WM_SYSCHAR, 0x1F4, 1);
    ASSERT_EQ(Types(), (std::vector<uint32_t>{GR_WINDOW_EVENT_TAB, GR_WINDOW_EVENT_SYSCHAR}));
    EXPECT_EQ(m_heard.events[0].a, 0);
    EXPECT_EQ(m_heard.events[1].a, 0xF4);
}

// The two halves of wParam carry one DPI each. The smaller is high in the first message (120
// against 144) and low in the second (96 against 192), so code that reads a fixed half fails one
// of them.
TEST_F(GrWindowTest, DpiTakesTheSmallerHalf) {
    PlatWindowSend(m_hwnd, WM_DPICHANGED, 144 | 120 << 16, 0);
    EXPECT_EQ(m_window->m_dpi, 120u);
    PlatWindowSend(m_hwnd, WM_DPICHANGED, 96 | 192 << 16, 0);
    EXPECT_EQ(m_window->m_dpi, 96u);
}

TEST_F(GrWindowTest, FullScreenAnswersHitTestsAndReportsItsStoredSize) {
    // Answering 1 tells the system that the background is dealt with, so it does not erase it.
    EXPECT_EQ(PlatWindowSend(m_hwnd, WM_ERASEBKGND, 0, 0), 1u);
    m_window->SetMode(0, 0, PLAT_WINDOW_NONE);
    m_window->SetFullscreenSize(1280, 720);
    // The answer 1 is HTCLIENT: in full screen the point counts as client area, not as border or
    // caption.
    EXPECT_EQ(PlatWindowSend(m_hwnd, WM_NCHITTEST, 0, 0), 1u);
    PlatRect rect;
    // In mode 0 the rectangle comes from the stored size and starts at 0, not from where the
    // window really is.
    m_window->GetClientRect(&rect);
    EXPECT_EQ(rect.left, 0);
    EXPECT_EQ(rect.right, 1280);
    EXPECT_EQ(rect.bottom, 720);
    m_window->SetMode(2, 0, PLAT_WINDOW_NONE);
}

TEST_F(GrWindowTest, ClientRectMovesTheWindowedWindowOnly) {
    // Takes a position and a size, while GetClientRect gives edges: 50 + 320 = 370 and 60 + 200 =
    // 260.
    m_window->SetClientRect(50, 60, 320, 200);
    PlatRect rect;
    m_window->GetClientRect(&rect);
    EXPECT_EQ(rect.left, 50);
    EXPECT_EQ(rect.top, 60);
    EXPECT_EQ(rect.right, 370);
    EXPECT_EQ(rect.bottom, 260);
    // Full screen: the window stays where it is; the size goes to the input layer alone.
    m_window->SetMode(0, 0, PLAT_WINDOW_NONE);
    m_heard.events.clear();
    m_window->SetClientRect(0, 0, 800, 600);
    EXPECT_TRUE(m_heard.events.empty());
    m_window->SetMode(2, 0, PLAT_WINDOW_NONE);
    m_window->Show();
    EXPECT_TRUE(PlatWindowIsVisible(m_hwnd));
    m_window->SetMode(GR_MODE_HIDDEN, 0, PLAT_WINDOW_NONE);
    // Show must respect the mode: the same call that made the window visible in mode 2 leaves it
    // invisible here.
    m_window->Show();
    EXPECT_FALSE(PlatWindowIsVisible(m_hwnd));
    m_window->SetMode(2, 0, PLAT_WINDOW_NONE);
}

TEST(GrWindowCreate, PostsTheStartingDpiToTheInputLayer) {
    ASSERT_TRUE(PlatWindowInit());
    // Leftover records would upset the count of DPI records below.
    Drain();
    PlatWindowFakeDpi(144);
    Heard heard;
    CWin32Window* window = GrWindowCreate("Dpi", 0, RecordEvent, &heard);
    ASSERT_TRUE(window);
    // The fake value is needed during creation alone; clearing it here keeps it from later
    // windows.
    PlatWindowFakeDpi(0);
    EXPECT_EQ(window->m_dpi, 144u);
    ASSERT_FALSE(heard.events.empty());
    EXPECT_EQ(heard.events[0].type, (uint32_t)GR_WINDOW_EVENT_CREATE);
    EXPECT_EQ(heard.events[0].window, window);
    bool dpi = false;
    OsMsg record = {};
    while (OsInputReadMsg(&record)) {
        if (record.type == OS_MSG_DPI) {
            EXPECT_FALSE(dpi) << "one record only";
            dpi = true;
            EXPECT_EQ(record.x, 144);
        }
        record = {};
    }
    EXPECT_TRUE(dpi);
    window->Destroy();
    Drain();
}

TEST(GrWindowCreate, AWindowTheSystemRefusesLeavesTheCountAlone) {
    // SDL reads the driver name when its video part starts, so the layer has to be shut down
    // before the name can take effect.
    PlatWindowShutdown();
    setenv("SDL_VIDEODRIVER", "none-such", 1);
    Heard heard;
    EXPECT_EQ(GrWindowCreate("Refused", 0, RecordEvent, &heard), nullptr);
    EXPECT_EQ(GrWindowGetCount(), 0u);
    EXPECT_TRUE(heard.events.empty());
    // Brings the dummy driver back for the tests that follow in this process.
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    EXPECT_TRUE(PlatWindowInit());
}

// The colour has no alpha of its own; coverage decides it, with 128 as the first value shown. In
// RGB565, 0xF800 is full red, and its five bits widen to 0xFF. Format 2 is refused.
TEST(GrWindowCursor, ImageFromColourAndCoverage) {
    uint32_t argb[32 * 32];
    uint16_t rgb565[32 * 32];
    uint8_t coverage[32 * 32];
    for (unsigned i = 0; i < 32 * 32; ++i) {
        argb[i] = 0x00123456;
        rgb565[i] = 0xF800;
        coverage[i] = (uint8_t)(i < 2 ? 127 + i : 255);
    }
    uint32_t image[32 * 32] = {};
    ASSERT_TRUE(GrWindowCursorImage(GR_FORMAT_ARGB8888, argb, coverage, image));
    EXPECT_EQ(image[0], 0x00123456u); // coverage 127: transparent
    EXPECT_EQ(image[1], 0xFF123456u); // 128: shown
    ASSERT_TRUE(GrWindowCursorImage(GR_FORMAT_RGB565, rgb565, coverage, image));
    EXPECT_EQ(image[5], 0xFFFF0000u);
    EXPECT_FALSE(GrWindowCursorImage(2, argb, coverage, image));
}

TEST_F(GrWindowTest, UnsupportedCursorFormatClearsTheCursor) {
    uint32_t argb[32 * 32] = {};
    uint8_t coverage[32 * 32] = {};
    const GrPixel hot = {1, 1};
    // Set by hand, so that false afterwards can come from SetCursor alone.
    m_window->m_cursor = true; // as if a cursor were shown
    m_window->SetCursor(2, argb, coverage, &hot);
    EXPECT_FALSE(m_window->m_cursor);
}

TEST_F(GrWindowTest, LastVisibleWindowPostsQuitOnce) {
    Heard otherHeard;
    CWin32Window* other = GrWindowCreate("Other", 0, RecordEvent, &otherHeard);
    ASSERT_TRUE(other);
    EXPECT_EQ(GrWindowGetCount(), 2u);
    other->Destroy();
    EXPECT_EQ(otherHeard.events.back().type, (uint32_t)GR_WINDOW_EVENT_DESTROY);
    // One counted window is left, so destroying the other must not end the program.
    EXPECT_EQ(Drain(), 0u);
    m_window->Destroy();
    EXPECT_EQ(Types().back(), (uint32_t)GR_WINDOW_EVENT_DESTROY);
    EXPECT_EQ(Drain(), 1u);
    EXPECT_EQ(GrWindowGetCount(), 0u);
}

// A hidden window is not counted, so its end posts no quit. After the first destroy message the
// handle still exists without an object, and the later messages must go nowhere.
TEST_F(GrWindowTest, HiddenWindowQuitsNothingAndASecondDestroyReachesNoObject) {
    m_window->SetMode(GR_MODE_HIDDEN, 0, PLAT_WINDOW_NONE);
    EXPECT_EQ(GrWindowGetCount(), 0u);
    // A destroy message that is not the system's own frees the object; later ones find none.
    PlatWindowSend(m_hwnd, WM_DESTROY, 0, 0);
    const size_t heard = m_heard.events.size();
    PlatWindowSend(m_hwnd, WM_DESTROY, 0, 0);
    PlatWindowSend(m_hwnd, WM_SIZE, 0, 0x00100010);
    EXPECT_EQ(m_heard.events.size(), heard);
    EXPECT_EQ(Drain(), 0u);
    // Removes the handle too. Otherwise TearDown would still find a window and call Destroy
    // through the freed m_window.
    PlatWindowDestroy(m_hwnd);
}

TEST_F(GrWindowTest, ClientRectAgainstFakeDisplays) {
    const PlatRect bounds[] = {{0, 0, 1920, 1080}, {1920, 0, 3200, 1024}};
    const PlatRect works[] = {{0, 0, 1920, 1040}, {1920, 0, 3200, 1000}};
    PlatWindowFakeMonitors(works[0], bounds, works, 2);
    // Stands for the frame's part above the client area; the 30 in the expected values comes from
    // here.
    m_window->m_frame.top = 30;
    struct Case {
        int x, y; // where the window is
        unsigned style;
        PlatRect desired;
        bool atOrigin;
        PlatRect expected;
    };
    // In the second case a 1000 wide window keeps 30 pixels on screen, so right is 30 and left is
    // 30 - 1000 = -970; its top leaves room for the frame and its bottom stops at the work area's
    // 1040. In the fourth, left is 3200 - 30 = 3170. Style 1 takes the display's work area and
    // style 2 its full bounds, both ignoring the desired rectangle.
    const Case cases[] = {
        {100, 100, 0, {100, 100, 900, 700}, false, {100, 100, 900, 700}},
        {100, 100, 0, {-2000, -50, -1000, 2000}, false, {-970, 30, 30, 1040}}, // frame's height kept on
        {100, 100, 0, {100, 100, 900, 700}, true, {0, 30, 800, 630}},
        {2000, 10, 0, {5000, 5000, 5800, 5600}, false, {3170, 1000, 3970, 1600}},   // second display
        {-5000, -5000, 0, {-3000, 10, -2200, 610}, false, {-3000, 30, -2200, 630}}, // on none: no clamp
        {100, 100, 1, {1, 2, 3, 4}, false, {0, 0, 1920, 1040}},
        {2000, 10, 2, {1, 2, 3, 4}, false, {1920, 0, 3200, 1024}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.desired.left);
        // The window's present position picks the display, not the desired rectangle: x = 2000
        // lies on the second one.
        PlatWindowSetPos(m_hwnd, c.x, c.y);
        m_window->m_style = c.style;
        PlatRect out;
        m_window->CalcClientRect(&out, &c.desired, c.atOrigin);
        EXPECT_EQ(out.left, c.expected.left);
        EXPECT_EQ(out.top, c.expected.top);
        EXPECT_EQ(out.right, c.expected.right);
        EXPECT_EQ(out.bottom, c.expected.bottom);
    }
    m_window->m_style = 0;
}
