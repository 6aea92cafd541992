// OsWindowTest.cpp: the native window kit on the window system's dummy driver: DPI scaling of windows and
// clicks, the wrap rules of text drawing, its pump, timers and closing.
#include "Base/Os/Win32/OsWindow.h"

#include "Base/Os/Win32/Input/OsInputLocal.h"

#include "Platform/Clock/PlatClock.h"
#include "Platform/Clock/PlatClockFake.h"
#include "Platform/Locale/PlatLocale.h"
#include "Platform/Locale/PlatLocaleFake.h"
#include "Platform/Window/PlatWindowFake.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Drives the window kit through SDL's dummy video driver, with faked DPI, locale and clock. This
// owner records the callbacks it gets, and its onPaint hook lets a test draw while a paint is
// under way. Tests create a window, push SDL events or post messages, run the pump until the queue
// is empty, then look at what the owner recorded. The fixture sets up the window system before
// each test and clears the DPI and locale fakes afterwards; the clock's fake is stopped by the
// test that starts it.
class TestOwner final : public OsWindow {
public:
    void OnIdle() override { ++idles; }
    void OnInput(const OsMsg& msg) override { input.push_back(msg); }
    void OnPaint(uint8_t* pixels, unsigned width, unsigned height) override {
        ++paints;
        paintWidth = width;
        paintHeight = height;
        // Read before the hook runs, so it shows the background the kit prepared and not something
        // a test drew.
        firstPixel = pixels[0];
        if (onPaint) onPaint(this);
    }
    unsigned idles = 0, paints = 0, paintWidth = 0, paintHeight = 0;
    uint8_t firstPixel = 0;
    std::vector<OsMsg> input;
    // A plain function pointer cannot capture anything, so a hook gets its inputs and leaves its
    // results in the owner's fields.
    void (*onPaint)(TestOwner*) = nullptr;
    // Filled by the painting cases.
    unsigned font = 0;
    std::string text;
    int rectWidth = 0;
    // Points into text, so text must not change between the drawing and the check.
    const char* next = nullptr;
    unsigned measured = 0;
};

class OsWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        // SDL reads the driver name while it starts up, so this has to come before PlatWindowInit.
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        ASSERT_TRUE(PlatWindowInit());
    }
    void TearDown() override {
        PlatWindowFakeDpi(0);
        PlatLocaleSetFake(nullptr);
        OsInputReset();
        PlatWindowShutdown();
    }
    // Looks for a waiting message before each pump call. OsWindowPump cannot end the loop by
    // itself, because it also returns true for an open window with nothing to do.
    static void PumpAll() {
        while (true) {
            PlatMsg msg;
            if (!PlatWindowPeek(&msg, false)) break;
            OsWindowPump(false);
        }
    }
    // The argument is not used: the result is the lowest id from 1 to 63 that has a live window.
    // Callers therefore keep just one window open.
    static uint32_t SdlId(HPlatWindow) {
        for (uint32_t id = 1; id < 64; ++id)
            if (SDL_GetWindowFromID(id)) return id;
        return 0;
    }
};

TEST_F(OsWindowTest, AWindowAt144DpiIsScaledAndClicksScaleBack) {
    PlatWindowFakeDpi(144);
    TestOwner owner;
    ASSERT_TRUE(OsWindowCreate(&owner, "kit", 600, 200, true));
    const HPlatWindow window = OsWindowGetActive();
    unsigned width, height;
    ASSERT_TRUE(PlatWindowGetClientSize(window, &width, &height));
    // 144 DPI is 1.5 times 96, so the requested 600 by 200 becomes 900 by 300 real pixels.
    EXPECT_EQ(width, 900u);
    EXPECT_EQ(height, 300u);
    EXPECT_NEAR(OsGetUiScale(), 1.5f, 1e-6);
    PumpAll();
    // Drops whatever creating the window produced, so that the count below covers the click alone.
    owner.input.clear();

    SDL_Event e{};
    e.type = SDL_MOUSEBUTTONDOWN;
    e.button.windowID = SdlId(window);
    e.button.button = SDL_BUTTON_LEFT;
    e.button.clicks = 1;
    e.button.x = 300;
    e.button.y = 150;
    SDL_PushEvent(&e);
    // The same event is sent again with only its type changed, so the release carries the position
    // of the press. Clicks are divided by the scale: 300, 150 reaches the owner as 200, 100.
    e.type = SDL_MOUSEBUTTONUP;
    SDL_PushEvent(&e);
    PumpAll();
    // The kit lets the capture go before the release is translated, so the owner hears of that first.
    ASSERT_EQ(owner.input.size(), 3u);
    EXPECT_EQ(owner.input[0].type, (uint32_t)OS_MSG_MOUSE_DOWN);
    EXPECT_EQ(owner.input[0].x, 200);
    EXPECT_EQ(owner.input[0].y, 100);
    EXPECT_EQ(owner.input[1].type, (uint32_t)OS_MSG_CAPTURE_LOST);
    EXPECT_EQ(owner.input[2].type, (uint32_t)OS_MSG_MOUSE_UP);
    EXPECT_EQ(owner.input[2].x, 200);
    EXPECT_GE(owner.paints, 1u);
    // Painting is not scaled back as clicks are: the owner gets a buffer in real pixels.
    EXPECT_EQ(owner.paintWidth, 900u);

    // A move to a 96-DPI screen brings the window back to its own size.
    PlatWindowPost(window, WM_DPICHANGED, 96 | 96 << 16, 0);
    PumpAll();
    ASSERT_TRUE(PlatWindowGetClientSize(window, &width, &height));
    EXPECT_EQ(width, 600u);
    EXPECT_EQ(height, 200u);
    OsWindowDestroy(&owner);
    EXPECT_EQ(OsWindowGetActive(), PLAT_WINDOW_NONE);
}

TEST_F(OsWindowTest, ThePaintBufferIsRoundedAndStartsAsButtonFace) {
    PlatWindowFakeDpi(96);
    TestOwner owner;
    ASSERT_TRUE(OsWindowCreate(&owner, "kit", 601, 201, false));
    OsWindowRedraw(&owner);
    // Both sides are rounded up to a multiple of 4: 601 becomes 604 and 201 becomes 204.
    EXPECT_EQ(owner.paintWidth, 604u);
    EXPECT_EQ(owner.paintHeight, 204u);
    EXPECT_EQ(owner.firstPixel, 0xF0);
    OsWindowDestroy(&owner);
}

// The cases draw "Hello world" into a rectangle as wide as a prefix of it and look where next points.
void DrawHello(TestOwner* owner) {
    // The font is added and the text measured inside the paint, because measuring outside one
    // gives 0.
    owner->font = OsWindowAddFont(owner, 13, false, false);
    const char* text = owner->text.c_str();
    // rectWidth counts characters here, not pixels. Measuring that prefix gives the rectangle's
    // width, so the expected cuts do not depend on the font's real metrics.
    const std::string prefix = owner->text.substr(0, (size_t)owner->rectWidth);
    const unsigned width = OsWindowMeasureText(owner, owner->font, prefix.c_str());
    owner->measured = width;
    OsWindowDrawText(owner, owner->font, OsWindowColour{0, 0, 0}, OsWindowRect{0, 0, (int)width, 40},
                     OS_WINDOW_TEXT_WRAP, text, &owner->next);
}

TEST_F(OsWindowTest, WrapCutsAtTheSpaceBeforeTheWordThatDoesNotFit) {
    PlatWindowFakeDpi(96);
    struct Case {
        const char* name;
        const char* locale;
        int prefix; // characters whose width is the rectangle's
        int next;   // where the next line starts
    };
    // With room for "Hello wo" the line is cut at the space and the next starts at 6, the "w".
    // With room for just "Hello" the space is still skipped, so it is 6 again. A zero width moves
    // on by one character, so a caller looping over next always gets to the end.
    const Case cases[] = {
        {"the second word does not fit", "en_US.UTF-8", 8, 6},
        {"the first word exactly fills the line", "en_US.UTF-8", 5, 6},
        {"Japanese cuts where the width ends", "ja_JP.UTF-8", 8, 8},
        {"nothing fits: still one character", "en_US.UTF-8", 0, 1},
        {"everything fits", "en_US.UTF-8", 11, 11},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PlatLocaleSetFake(c.locale);
        TestOwner owner;
        owner.text = "Hello world";
        owner.rectWidth = c.prefix;
        owner.onPaint = DrawHello;
        ASSERT_TRUE(OsWindowCreate(&owner, "kit", 300, 100, true));
        OsWindowRedraw(&owner);
        // next stays null if the paint hook did not run, and the subtraction below needs a real
        // pointer into text.
        ASSERT_NE(owner.next, nullptr);
        EXPECT_EQ(owner.next - owner.text.c_str(), c.next);
        OsWindowDestroy(&owner);
    }
}

TEST_F(OsWindowTest, LinesEndAtLineFeedsAndNextMovesOutsideAPaint) {
    PlatWindowFakeDpi(96);
    TestOwner owner;
    ASSERT_TRUE(OsWindowCreate(&owner, "kit", 300, 100, true));
    const unsigned font = OsWindowAddFont(&owner, -12, true, true);
    // A negative size gives a font of that height without the sign.
    EXPECT_EQ(OsWindowGetFontHeight(&owner, font), 12u);
    EXPECT_EQ(OsWindowMeasureText(&owner, font, "abc"), 0u); // outside a paint
    const char* text = "ab  \ncd";
    const char* next = nullptr;
    OsWindowDrawText(&owner, font, OsWindowColour{}, OsWindowRect{0, 0, 100, 20}, 0, text, &next);
    // The line feed is at index 4, after two trailing spaces; the next line starts just behind it,
    // at 5.
    EXPECT_EQ(next, text + 5);
    // Font 99 was not added to this window, yet next still moves to the end of the text. The same
    // variable serves as start and result.
    OsWindowDrawText(&owner, 99, OsWindowColour{}, OsWindowRect{0, 0, 100, 20}, 0, next, &next);
    EXPECT_EQ(*next, 0);
    OsWindowDestroy(&owner);
}

TEST_F(OsWindowTest, FontClassesFollowTheLocale) {
    PlatWindowFakeDpi(96);
    TestOwner owner;
    ASSERT_TRUE(OsWindowCreate(&owner, "kit", 300, 100, true));
    const unsigned small = OsWindowAddFont(&owner, 11, false, false);
    const unsigned middle = OsWindowAddFont(&owner, -17, false, false);
    const unsigned large = OsWindowAddFont(&owner, 18, false, false);
    // The locale changes after the fonts were added, so the class is worked out when asked for.
    // Under Korean the sizes 11, 17 and 18 fall into classes 1, 2 and 3; under English the small
    // font gives 0.
    PlatLocaleSetFake("en_US.UTF-8");
    EXPECT_EQ(OsWindowGetFontClass(&owner, small), 0u);
    PlatLocaleSetFake("ko_KR.UTF-8");
    EXPECT_EQ(OsWindowGetFontClass(&owner, small), 1u);
    EXPECT_EQ(OsWindowGetFontClass(&owner, middle), 2u);
    EXPECT_EQ(OsWindowGetFontClass(&owner, large), 3u);
    OsWindowDestroy(&owner);
}

TEST_F(OsWindowTest, ThePumpRunsIdleTimersAndStopsWithTheLastWindow) {
    // With no window open the pump reports that there is nothing to run for.
    EXPECT_FALSE(OsWindowPump(false));
    PlatClockFakeStart(0xFFFFFF00u, 0);
    TestOwner owner;
    ASSERT_TRUE(OsWindowCreate(&owner, "kit", 200, 100, true));
    PumpAll();
    // The queue is empty but a window is open, so the pump calls OnIdle and asks to be called
    // again.
    EXPECT_TRUE(OsWindowPump(false));
    EXPECT_GE(owner.idles, 1u);
    OsWindowSetTimer(&owner, 100);
    PlatClockFakeAdvance(100); // across the tick's wrap
    owner.input.clear();
    PumpAll();
    ASSERT_EQ(owner.input.size(), 1u);
    EXPECT_EQ(owner.input[0].type, (uint32_t)OS_MSG_TIMER);
    OsWindowKillTimer(&owner);
    // Ten times the timer's period passes, so a timer that was still alive would show up.
    PlatClockFakeAdvance(1000);
    owner.input.clear();
    PumpAll();
    EXPECT_TRUE(owner.input.empty());

    // A close box click destroys the window once; the pump then has nothing left.
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.windowID = SdlId(OsWindowGetActive());
    e.window.event = SDL_WINDOWEVENT_CLOSE;
    SDL_PushEvent(&e);
    // The call that handles the close still returns true; only the next one finds no window and
    // returns false.
    EXPECT_TRUE(OsWindowPump(true));
    EXPECT_EQ(OsWindowGetActive(), PLAT_WINDOW_NONE);
    EXPECT_FALSE(OsWindowPump(true));
    // The window is already gone, so closing reports false, and destroying it again must do no
    // harm.
    EXPECT_FALSE(OsWindowClose(&owner));
    OsWindowDestroy(&owner);
    PlatClockFakeStop();
}

TEST_F(OsWindowTest, AWindowWithoutACloseBoxIgnoresCloseRequests) {
    TestOwner owner;
    ASSERT_TRUE(OsWindowCreate(&owner, "kit", 200, 100, false));
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.windowID = SdlId(OsWindowGetActive());
    e.window.event = SDL_WINDOWEVENT_CLOSE;
    SDL_PushEvent(&e);
    PumpAll();
    EXPECT_NE(OsWindowGetActive(), PLAT_WINDOW_NONE);
    // The missing close box stops only the user's request; the program's own call still closes the
    // window.
    EXPECT_TRUE(OsWindowClose(&owner));
    EXPECT_FALSE(OsWindowPump(false));
    OsWindowDestroy(&owner);
}

TEST_F(OsWindowTest, SlotsAreReusedLastFreedFirst) {
    TestOwner a, b, c;
    ASSERT_TRUE(OsWindowCreate(&a, "a", 100, 100, true));
    ASSERT_TRUE(OsWindowCreate(&b, "b", 100, 100, true));
    const unsigned slotA = a.m_slot;
    OsWindowDestroy(&a);
    ASSERT_TRUE(OsWindowCreate(&c, "c", 100, 100, true));
    // b still holds its slot, so c must take the number that a gave back and not a fresh one.
    EXPECT_EQ(c.m_slot, slotA);
    OsWindowDestroy(&b);
    OsWindowDestroy(&c);
}

TEST(OsWindowDeathTest, DestroyingDuringItsOwnPaintAsserts) {
    // The assertion must end the child with code 1. The _exit(0) is reached only if destroying the
    // window inside its own paint went through, which fails the test.
    EXPECT_EXIT(
        {
            setenv("SDL_VIDEODRIVER", "dummy", 1);
            TestOwner owner;
            owner.onPaint = [](TestOwner* self) { OsWindowDestroy(self); };
            OsWindowCreate(&owner, "kit", 100, 100, true);
            OsWindowRedraw(&owner);
            _exit(0);
        },
        ::testing::ExitedWithCode(1), "");
}

} // namespace
