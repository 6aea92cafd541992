// OsInputTest.cpp: window-system events through the render window's queue into OsMsg records, the
// queue's compaction and close handling, key queries and input providers.
#include "Base/Os/Win32/Input/OsInputLocal.h"

#include "Base/Rtl/Mem.h"
#include "Platform/Input/PlatKeyMap.h"
#include "Platform/Input/PlatKeyState.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Counts the WM_DESTROY messages RenderProc has seen. SetUp clears it, and the close tests use it
// to show that the window is destroyed once and at which step.
unsigned s_destroys;

// The render window's procedure as far as input goes: everything to the input layer, the rest default.
uint32_t RenderProc(HPlatWindow window, uint32_t message, uint32_t wParam, uint32_t lParam) {
    // Counted ahead of the input layer, so the number does not depend on what that layer does with
    // the message.
    if (message == WM_DESTROY) {
        ++s_destroys;
        return 0;
    }
    // SetUp creates the window before it calls OsInputInit, so a create message is answered here
    // and not passed to the input layer.
    if (message == WM_CREATE) return 0;
    // A nonzero return means the input layer has dealt with the message, and the default procedure
    // must not see it again.
    if (OsInputWindowProc(window, message, wParam, lParam)) return 0;
    // A close request waits in the queue for the event loop; the default would destroy the window now.
    if (message == WM_CLOSE) return 0;
    return PlatWindowDefProc(window, message, wParam, lParam);
}

// The comparable part of an OsMsg. The data pointer is left out because Poll frees the block
// before the test sees the record.
struct Rec {
    uint32_t type;
    int32_t x, y;
    uint32_t a, b;
};

bool operator==(const Rec& l, const Rec& r) {
    return l.type == r.type && l.x == r.x && l.y == r.y && l.a == r.a && l.b == r.b;
}

// gtest prints a failed comparison through this operator; without it the records would show up as
// raw bytes.
std::ostream& operator<<(std::ostream& out, const Rec& r) {
    return out << "{" << r.type << ", " << r.x << ", " << r.y << ", " << r.a << ", " << r.b << "}";
}

// Gives each test a real window with the offscreen driver. A test pushes SDL events; pumping turns
// them into window messages for RenderProc, which passes them to the input layer and its queue;
// Poll then reads the queue back as Rec values. Tests that need the steps apart call
// OsInputPumpOne, OsInputReadMsg and OsInputCompact themselves.
class OsInputTest : public ::testing::Test {
protected:
    void SetUp() override {
        // SDL chooses its video driver when video starts, so this has to come before
        // PlatWindowInit. With it the tests need no display.
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        ASSERT_TRUE(PlatWindowInit());
        s_destroys = 0;
        m_window = PlatWindowCreate("input", 40, 30, 640, 480, PLAT_WINDOW_DOUBLE_CLICKS, RenderProc, 0);
        ASSERT_NE(m_window, PLAT_WINDOW_NONE);
        PlatWindowRegisterTouch(m_window);
        OsInputInit();
        PlatWindowGetPos(m_window, &m_left, &m_top);
        // The first Poll throws away whatever creating the window left behind. The second does the
        // same for the focus gain, so every test starts with an active window and no old records.
        Poll();
        Push(Window(SDL_WINDOWEVENT_FOCUS_GAINED));
        Poll();
    }
    void TearDown() override {
        OsInputReset();
        PlatWindowShutdown();
        // Key states live outside the window and the queue, so a key a test left pressed would
        // still be down in the next one.
        for (unsigned vk = 0; vk < PLAT_KEY_CODES; ++vk) PlatKeySetDown(vk, false);
    }

    // The SDL id of the test's window (the only one).
    static uint32_t SdlId() {
        // The id is looked up rather than assumed, by trying 1 to 63. It is 0 when there is no
        // window, as after a close has destroyed it, so events must be built while the window
        // exists.
        SDL_Window* window = SDL_GetWindowFromID(1);
        for (uint32_t id = 1; !window && id < 64; ++id) window = SDL_GetWindowFromID(id);
        return window ? SDL_GetWindowID(window) : 0;
    }
    static SDL_Event Window(uint8_t what) {
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.windowID = SdlId();
        e.window.event = what;
        return e;
    }
    // Only the scancode and the modifiers are filled in; the keycode stays 0. The key cases
    // therefore show that ids come from the physical key and not from the layout's symbol.
    static SDL_Event Key(bool down, SDL_Scancode scancode, uint16_t mod = 0, bool repeat = false) {
        SDL_Event e{};
        e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        e.key.windowID = SdlId();
        e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
        e.key.repeat = repeat;
        e.key.keysym.scancode = scancode;
        e.key.keysym.mod = mod;
        return e;
    }
    // A clicks value of 2 marks the press as the second of a double click, as SDL itself reports
    // it.
    static SDL_Event Button(bool down, uint8_t button, int x, int y, uint8_t clicks = 1) {
        SDL_Event e{};
        e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        e.button.windowID = SdlId();
        e.button.button = button;
        e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
        e.button.clicks = clicks;
        e.button.x = x;
        e.button.y = y;
        return e;
    }
    // Position and movement are set independently, so a test can give them different values and
    // see which pair ended up in the record.
    static SDL_Event Motion(int x, int y, int dx, int dy) {
        SDL_Event e{};
        e.type = SDL_MOUSEMOTION;
        e.motion.windowID = SdlId();
        e.motion.x = x;
        e.motion.y = y;
        e.motion.xrel = dx;
        e.motion.yrel = dy;
        return e;
    }
    // x and y are fractions of the window from 0 to 1, as SDL reports touches, not pixels.
    static SDL_Event Finger(uint32_t type, SDL_FingerID finger, float x, float y) {
        SDL_Event e{};
        e.type = type;
        e.tfinger.windowID = SdlId();
        e.tfinger.touchId = 1;
        e.tfinger.fingerId = finger;
        e.tfinger.x = x;
        e.tfinger.y = y;
        return e;
    }
    static SDL_Event Text(const char* text) {
        SDL_Event e{};
        e.type = SDL_TEXTINPUT;
        e.text.windowID = SdlId();
        // The event was zeroed and the last byte is never copied to, so the text is terminated
        // even when it is cut.
        strncpy(e.text.text, text, sizeof(e.text.text) - 1);
        return e;
    }
    // SDL_PushEvent returns 1 only when the event was queued; 0 means a filter dropped it. A
    // failed ASSERT leaves Push alone, not the test that called it.
    static void Push(SDL_Event e) { ASSERT_EQ(SDL_PushEvent(&e), 1); }

    // Pumps every waiting message into the queue, then reads every record out of it.
    static std::vector<Rec> Poll() {
        bool quit = false;
        // All pumping comes before any reading, so events pushed together lie in the queue
        // together, as they would between two frames.
        while (OsInputPumpOne(&quit) && !quit) {
        }
        std::vector<Rec> out;
        OsMsg msg{};
        while (OsInputReadMsg(&msg)) {
            out.push_back(Rec{msg.type, msg.x, msg.y, msg.a, msg.b});
            // The reader owns the data block of a record. Clearing msg afterwards keeps the freed
            // pointer from being freed again on the next pass.
            MemFree(msg.data);
            msg = OsMsg{};
        }
        return out;
    }

    HPlatWindow m_window{};
    int m_left = 0, m_top = 0;
};

// The events are pushed together and polled once, and want is the complete result: an empty list
// means that every event was dropped.
struct EventCase {
    const char* name;
    std::vector<SDL_Event> events;
    std::vector<Rec> want;
};

// In key records b is 0 for a fresh press and 0x4000 when the key was already down, so a repeat
// and every release carry it. Alt swallows the press of F4 or Enter, but the release of F4 still
// arrives. For mouse buttons a is the button number and b is 1 for a double click. The last
// character of the text case is U+1F600: less 0x10000 it is 0xF600, which splits into the
// surrogates 0xD83D and 0xDE00.
TEST_F(OsInputTest, EventsBecomeRecords) {
    // Num Lock changes what keypad 7 means in Windows, yet both presses must give id 102, while
    // the separate Home key gives 24.
    constexpr uint16_t NUM = KMOD_NUM;
    const EventCase cases[] = {
        {"Alt+F4 gives no press",
         {Key(1, SDL_SCANCODE_LALT), Key(1, SDL_SCANCODE_F4), Key(0, SDL_SCANCODE_F4),
          Key(0, SDL_SCANCODE_LALT)},
         {{OS_MSG_KEY_DOWN, 0, 0, OS_KEY_ALT, 0},
          {OS_MSG_KEY_UP, 0, 0, OS_KEY_F4, 0x4000},
          {OS_MSG_KEY_UP, 0, 0, OS_KEY_ALT, 0x4000}}},
        {"Alt+Enter gives no press",
         {Key(1, SDL_SCANCODE_RALT), Key(1, SDL_SCANCODE_RETURN)},
         {{OS_MSG_KEY_DOWN, 0, 0, OS_KEY_RIGHT_ALT, 0}}},
        {"F4 alone", {Key(1, SDL_SCANCODE_F4)}, {{OS_MSG_KEY_DOWN, 0, 0, OS_KEY_F4, 0}}},
        {"keypad 7 with and without Num Lock, Home",
         {Key(1, SDL_SCANCODE_KP_7, NUM), Key(1, SDL_SCANCODE_KP_7), Key(1, SDL_SCANCODE_HOME)},
         {{OS_MSG_KEY_DOWN, 0, 0, 102, 0}, {OS_MSG_KEY_DOWN, 0, 0, 102, 0}, {OS_MSG_KEY_DOWN, 0, 0, 24, 0}}},
        {"keypad keys keep their own ids",
         {Key(1, SDL_SCANCODE_KP_0, NUM), Key(1, SDL_SCANCODE_KP_ENTER), Key(1, SDL_SCANCODE_KP_DIVIDE),
          Key(1, SDL_SCANCODE_SLASH), Key(1, SDL_SCANCODE_KP_PERIOD)},
         {{OS_MSG_KEY_DOWN, 0, 0, 95, 0},
          {OS_MSG_KEY_DOWN, 0, 0, 105, 0},
          {OS_MSG_KEY_DOWN, 0, 0, 93, 0},
          {OS_MSG_KEY_DOWN, 0, 0, 15, 0},
          {OS_MSG_KEY_DOWN, 0, 0, 92, 0}}},
        {"right and left Ctrl",
         {Key(1, SDL_SCANCODE_RCTRL), Key(1, SDL_SCANCODE_LCTRL)},
         {{OS_MSG_KEY_DOWN, 0, 0, OS_KEY_RIGHT_CTRL, 0}, {OS_MSG_KEY_DOWN, 0, 0, OS_KEY_CTRL, 0}}},
        {"repeat and release",
         {Key(1, SDL_SCANCODE_A), Key(1, SDL_SCANCODE_A, 0, true), Key(0, SDL_SCANCODE_A)},
         {{OS_MSG_KEY_DOWN, 0, 0, 65, 0},
          {OS_MSG_KEY_DOWN, 0, 0, 65, 0x4000},
          {OS_MSG_KEY_UP, 0, 0, 65, 0x4000}}},
        {"a key without an id still arrives",
         {Key(1, SDL_SCANCODE_F13)},
         {{OS_MSG_KEY_DOWN, 0, 0, OS_KEY_UNKNOWN, 0}}},
        {"print screen",
         {Key(0, SDL_SCANCODE_PRINTSCREEN)},
         {{OS_MSG_KEY_UP, 0, 0, OS_KEY_PRINT_SCREEN, 0x4000}}},
        {"text, one record per UTF-16 unit",
         {Text("a\xC3\xA9\xF0\x9F\x98\x80")},
         {{OS_MSG_CHAR, 0, 0, 'a', 0},
          {OS_MSG_CHAR, 0, 0, 0xE9, 0},
          {OS_MSG_CHAR, 0, 0, 0xD83D, 0},
          {OS_MSG_CHAR, 0, 0, 0xDE00, 0}}},
        {"middle double click",
         {Button(1, SDL_BUTTON_MIDDLE, 5, 6, 2), Button(0, SDL_BUTTON_MIDDLE, 5, 6)},
         {{OS_MSG_MOUSE_DOWN, 5, 6, 1, 1}, {OS_MSG_MOUSE_UP, 5, 6, 1, 0}}},
        {"extra buttons",
         {Button(1, SDL_BUTTON_X1, 1, 2), Button(1, SDL_BUTTON_X2, 1, 2)},
         {{OS_MSG_MOUSE_DOWN, 1, 2, 3, 0}, {OS_MSG_MOUSE_DOWN, 1, 2, 4, 0}}},
        {"a button beyond the known ones is dropped", {Button(1, 9, 1, 2), Button(1, 0, 1, 2)}, {}},
        {"move", {Motion(10, 20, 1, 1)}, {{OS_MSG_MOUSE_MOVE, 10, 20, 0, 0}}},
        {"events without a record are dropped",
         {[] {
              SDL_Event e{};
              e.type = SDL_USEREVENT;
              return e;
          }(),
          [] {
              SDL_Event e{};
              e.type = SDL_JOYAXISMOTION;
              return e;
          }(),
          Window(SDL_WINDOWEVENT_HIT_TEST), Window(200)},
         {}},
        {"size",
         {[] {
             // SDL puts the new width and height in data1 and data2, and they arrive as x and y of
             // the record.
             SDL_Event e = Window(SDL_WINDOWEVENT_SIZE_CHANGED);
             e.window.data1 = 800;
             e.window.data2 = 600;
             return e;
         }()},
         {{OS_MSG_SIZE, 800, 600, 0, 0}}},
    };
    for (const EventCase& c : cases) {
        SCOPED_TRACE(c.name);
        for (const SDL_Event& e : c.events) Push(e);
        EXPECT_EQ(Poll(), c.want);
        // Several cases leave keys pressed. After Alt+Enter the right Alt is still down, and
        // without this cleanup the next case, F4 alone, could be taken for Alt+F4 and lose its
        // press.
        OsInputReset();
        for (unsigned vk = 0; vk < PLAT_KEY_CODES; ++vk) PlatKeySetDown(vk, false);
    }
}

// A notch counts 120, as in Windows, so two notches toward the user give -240, carried in an
// unsigned field. The point is the one inside the event, with no mouse motion needed first.
TEST_F(OsInputTest, WheelCountsNotchesAtTheClientPoint) {
    SDL_Event e{};
    e.type = SDL_MOUSEWHEEL;
    e.wheel.windowID = SdlId();
    e.wheel.y = -2;
    e.wheel.preciseY = -2.0f;
    e.wheel.mouseX = 33;
    e.wheel.mouseY = 44;
    Push(e);
    EXPECT_EQ(Poll(), (std::vector<Rec>{{OS_MSG_MOUSE_WHEEL, 33, 44, (uint32_t)-240, 0}}));
}

// The first press takes the capture, and it must outlast the left button because the right one is
// still down. A drag that uses two buttons would otherwise lose the mouse halfway.
TEST_F(OsInputTest, CaptureIsHeldUntilTheLastButtonIsReleased) {
    Push(Button(1, SDL_BUTTON_LEFT, 1, 1));
    Push(Button(1, SDL_BUTTON_RIGHT, 2, 2));
    Poll();
    EXPECT_EQ(PlatWindowGetCapture(), m_window);
    Push(Button(0, SDL_BUTTON_LEFT, 3, 3));
    EXPECT_EQ(Poll(), (std::vector<Rec>{{OS_MSG_MOUSE_UP, 3, 3, 0, 0}}));
    EXPECT_EQ(PlatWindowGetCapture(), m_window);
    Push(Button(0, SDL_BUTTON_RIGHT, 4, 4));
    // Releasing the capture ourselves reports no lost capture.
    EXPECT_EQ(Poll(), (std::vector<Rec>{{OS_MSG_MOUSE_UP, 4, 4, 2, 0}}));
    EXPECT_EQ(PlatWindowGetCapture(), PLAT_WINDOW_NONE);

    // Losing the focus with a button held loses the capture once.
    Push(Button(1, SDL_BUTTON_LEFT, 1, 1));
    EXPECT_EQ(Poll(), (std::vector<Rec>{{OS_MSG_MOUSE_DOWN, 1, 1, 0, 0}}));
    // This time the capture is taken away rather than given up, so one OS_MSG_CAPTURE_LOST is
    // expected, ahead of the activation records. What those are is left to FocusRecords; here they
    // only must not repeat the loss.
    Push(Window(SDL_WINDOWEVENT_FOCUS_LOST));
    const std::vector<Rec> got = Poll();
    ASSERT_GE(got.size(), 1u);
    EXPECT_EQ(got[0], (Rec{OS_MSG_CAPTURE_LOST, 0, 0, 0, 0}));
    for (size_t i = 1; i < got.size(); ++i) EXPECT_NE(got[i].type, (uint32_t)OS_MSG_CAPTURE_LOST);
    EXPECT_EQ(PlatWindowGetCapture(), PLAT_WINDOW_NONE);
}

// Records carry a small slot number in a, not SDL's finger id. Finger 11 gets slot 0 and finger 12
// slot 1; lifting 11 frees slot 0, so finger 13 gets 0 and not 2. Finger 99 has no slot, and its
// motion gives no record.
TEST_F(OsInputTest, TouchSlotsAreReusedLowestFirst) {
    unsigned width, height;
    PlatWindowGetClientSize(m_window, &width, &height);
    Push(Finger(SDL_FINGERDOWN, 11, 0.25f, 0.5f));
    Push(Finger(SDL_FINGERDOWN, 12, 0.5f, 0.5f));
    Push(Finger(SDL_FINGERUP, 11, 0.25f, 0.5f));
    Push(Finger(SDL_FINGERDOWN, 13, 0.75f, 0.25f));
    Push(Finger(SDL_FINGERMOTION, 99, 0.1f, 0.1f)); // a contact that never went down
    // For a client area of 640 by 480 the points are (160, 240), (320, 240) and (480, 120).
    const int x1 = (int)(width / 4), x2 = (int)(width / 2), x3 = (int)(width * 3 / 4);
    const int y1 = (int)(height / 2), y3 = (int)(height / 4);
    EXPECT_EQ(Poll(), (std::vector<Rec>{{OS_MSG_TOUCH_DOWN, x1, y1, 0, 0},
                                        {OS_MSG_TOUCH_DOWN, x2, y1, 1, 0},
                                        {OS_MSG_TOUCH_UP, x1, y1, 0, 0},
                                        {OS_MSG_TOUCH_DOWN, x3, y3, 0, 0}}));
}

// No finger is lifted, so the first 32 fill slots 0 to 31, and the 33rd gets neither a slot nor a
// record.
TEST_F(OsInputTest, TouchSlotsStopAtThirtyTwo) {
    for (SDL_FingerID finger = 1; finger <= 33; ++finger) Push(Finger(SDL_FINGERDOWN, finger, 0.5f, 0.5f));
    const std::vector<Rec> got = Poll();
    ASSERT_EQ(got.size(), 32u);
    EXPECT_EQ(got.back().a, 31u);
    // A slot number from another sender is checked before anyone shifts by it.
    OsInputPostMsg(OsWinMsg{m_window, WM_OS_TOUCH_DOWN, 40, 0, nullptr});
    // This message went straight to the queue, past RenderProc and the handing out of slots, so
    // the check on slot 40 cannot rely on that path.
    EXPECT_TRUE(Poll().empty());
}

TEST_F(OsInputTest, RelativeModeTakesRawMotion) {
    ASSERT_TRUE(OsInputRelativeBegin());
    // Beginning twice succeeds but is not counted: the single OsInputRelativeEnd below is enough
    // to bring absolute positions back.
    EXPECT_TRUE(OsInputRelativeBegin());
    Push(Motion(100, 100, 3, -2));
    EXPECT_EQ(Poll(), (std::vector<Rec>{{OS_MSG_MOUSE_MOVE_RELATIVE, 3, -2, 0, 0}}));
    OsInputRelativeEnd();
    Push(Motion(100, 100, 3, -2));
    EXPECT_EQ(Poll(), (std::vector<Rec>{{OS_MSG_MOUSE_MOVE, 100, 100, 0, 0}}));
    // Without an active window there is no relative mode.
    Push(Window(SDL_WINDOWEVENT_FOCUS_LOST));
    // The loss takes effect only once the event is pumped, so this Poll has to come before the
    // next attempt.
    Poll();
    EXPECT_FALSE(OsInputRelativeBegin());
}

// The window is already active after SetUp, so the loss comes first. The two directions are not
// mirror images: on a loss the window's record precedes the application's, on a gain the
// application's comes first. The focus record closes both, and a is 1 for a gain.
TEST_F(OsInputTest, FocusRecords) {
    Push(Window(SDL_WINDOWEVENT_FOCUS_LOST));
    Push(Window(SDL_WINDOWEVENT_FOCUS_GAINED));
    EXPECT_EQ(Poll(), (std::vector<Rec>{{OS_MSG_ACTIVATE, 0, 0, 0, 0},
                                        {OS_MSG_ACTIVATE_APP, 0, 0, 0, 0},
                                        {OS_MSG_KILL_FOCUS, 0, 0, 0, 0},
                                        {OS_MSG_ACTIVATE_APP, 0, 0, 1, 0},
                                        {OS_MSG_ACTIVATE, 0, 0, 1, 0},
                                        {OS_MSG_SET_FOCUS, 0, 0, 0, 0}}));
}

// Reading a close destroys the window and hands no record to the caller, hence the empty result.
// The two compactions afterwards get a handle that is no longer valid and must not destroy a
// second time.
TEST_F(OsInputTest, ACloseThatIsReadDestroysTheWindowOnce) {
    Push(Window(SDL_WINDOWEVENT_CLOSE));
    EXPECT_TRUE(Poll().empty());
    EXPECT_EQ(s_destroys, 1u);
    EXPECT_FALSE(PlatWindowIsWindow(m_window));
    OsInputCompact(m_window);
    OsInputCompact(m_window);
    EXPECT_EQ(s_destroys, 1u);
}

// Covers a program that pumps messages but does not read them: the close must still take effect.
// The record survives two compactions, and the third drops it and destroys the window in the
// reader's place.
TEST_F(OsInputTest, ACloseNobodyReadsIsDestroyedWhenItsRecordIsDropped) {
    Push(Window(SDL_WINDOWEVENT_CLOSE));
    bool quit = false;
    while (OsInputPumpOne(&quit)) {
    }
    // The marker is the position of the waiting close in the queue, here the very first record. It
    // is -1 when no close is waiting.
    EXPECT_EQ(OsInputQueueCloseMarker(), 0);
    // The first compaction notes where the queue ends; the second after that drops what lay before.
    OsInputCompact(m_window);
    OsInputCompact(m_window);
    EXPECT_EQ(s_destroys, 0u);
    OsInputCompact(m_window);
    EXPECT_EQ(s_destroys, 1u);
    EXPECT_EQ(OsInputQueueBytes(), 0u);
    EXPECT_EQ(OsInputQueueCloseMarker(), -1);
    OsInputCompact(m_window);
    EXPECT_TRUE(Poll().empty());
    EXPECT_EQ(s_destroys, 1u);
}

// Compaction removes the move that was read, so the close slides to the front, and its marker and
// the read position must both follow to 0. One compaction is not enough to drop an unread close,
// so the window lives until Poll reads it.
TEST_F(OsInputTest, ACloseLeftAtTheFrontWaitsForItsReader) {
    Push(Motion(1, 1, 0, 0));
    Push(Window(SDL_WINDOWEVENT_CLOSE));
    bool quit = false;
    while (OsInputPumpOne(&quit)) {
    }
    OsMsg msg{};
    ASSERT_TRUE(OsInputReadMsg(&msg)); // the move; the close stays unread
    EXPECT_EQ(msg.type, (uint32_t)OS_MSG_MOUSE_MOVE);
    OsInputCompact(m_window);
    EXPECT_EQ(OsInputQueueCloseMarker(), 0);
    EXPECT_EQ(OsInputQueueReadPos(), 0u);
    EXPECT_EQ(s_destroys, 0u);
    EXPECT_TRUE(Poll().empty());
    EXPECT_EQ(s_destroys, 1u);
}

// No window is involved: messages are posted straight into the queue. In records, the queue holds
// 2, then 1 once the read timer is dropped, 2 with the input-method message, then 1 and 0. An
// unread record is still there after two compactions and gone after the third, which gives a slow
// reader time to fetch it.
TEST(OsInputQueue, CompactionDropsReadRecordsAndUnreadOnesOnTheSecondPass) {
    OsInputReset();
    const unsigned size = sizeof(OsWinMsg);
    auto post = [](uint32_t message, void* data = nullptr) {
        OsInputPostMsg(OsWinMsg{PLAT_WINDOW_NONE, message, 0, 0, data});
    };
    post(WM_TIMER);
    post(WM_TIMER);
    OsMsg msg{};
    ASSERT_TRUE(OsInputReadMsg(&msg));
    OsInputCompact(PLAT_WINDOW_NONE); // drops the one read record
    EXPECT_EQ(OsInputQueueBytes(), size);
    EXPECT_EQ(OsInputQueueReadPos(), 0u);
    // Unread records, one carrying an input-method block, go on the second compaction after they came.
    post(WM_OS_IME_COMPOSITION, MemAlloc(64, 0, __FILE__, __LINE__));
    OsInputCompact(PLAT_WINDOW_NONE);
    // Nothing goes in this pass: it only saves the new end, which now lies behind the input-method
    // record.
    EXPECT_EQ(OsInputQueueBytes(), 2 * size);
    OsInputCompact(PLAT_WINDOW_NONE); // the end the first pass saved: the unread timer goes
    EXPECT_EQ(OsInputQueueBytes(), size);
    OsInputCompact(PLAT_WINDOW_NONE); // the block goes with its record (the leak check would see it)
    EXPECT_EQ(OsInputQueueBytes(), 0u);
    // Reading to the end empties the queue at once.
    post(WM_TIMER);
    // The last record was read, so the queue is emptied without waiting for a compaction, and the
    // next read finds nothing.
    ASSERT_TRUE(OsInputReadMsg(&msg));
    EXPECT_EQ(OsInputQueueBytes(), 0u);
    EXPECT_FALSE(OsInputReadMsg(&msg));
}

// Positions in the queue advance in steps of sizeof(OsWinMsg), so a 4-byte write would shift every
// record after it. It ends the process with code 1 instead.
TEST(OsInputQueueDeathTest, ARecordOfAnotherSizeAsserts) {
    OsInputReset();
    OsInputPostMsg(OsWinMsg{});
    uint32_t small = 0;
    EXPECT_EXIT(OsInputQueueWrite(&small, sizeof(small)), ::testing::ExitedWithCode(1), "");
}

// As in Windows, the same key code can stand for two keys, and the extended flag tells them apart.
// Plain VK_HOME is keypad 7 without Num Lock (102), and with the flag it is the separate Home key
// (24); for Enter the flag marks the keypad key instead (105). Codes without an id give
// OS_KEY_UNKNOWN.
TEST(OsInputKeys, TableLookups) {
    struct Case {
        uint32_t vk;
        unsigned key;
    };
    const Case cases[] = {
        {'A', 65},
        {'9', 57},
        {VK_F1 + 11, 43},
        {VK_NUMPAD0 + 7, 102},
        {VK_HOME, 102},
        {VK_EXTENDED | VK_HOME, 24},
        {VK_EXTENDED | VK_CONTROL, 115},
        {VK_OEM_7, 3},
        {VK_EXTENDED | VK_RETURN, 105},
        {VK_LWIN, OS_KEY_UNKNOWN},
        {0, OS_KEY_UNKNOWN},
    };
    for (const Case& c : cases) EXPECT_EQ(OsInputKeyFromVk(c.vk), c.key) << std::hex << c.vk;
}

// Characters are looked up by key id, not by Windows key code: id 3 is the apostrophe key. Keys
// that type nothing, and the unknown id, give 0.
TEST_F(OsInputTest, KeyCharactersAndStates) {
    EXPECT_EQ(OsInputGetKeyChar(65), u'A');
    EXPECT_EQ(OsInputGetKeyChar(49), u'1');
    EXPECT_EQ(OsInputGetKeyChar(3), u'\'');
    EXPECT_EQ(OsInputGetKeyChar(28), 0); // down arrow types nothing
    EXPECT_EQ(OsInputGetKeyChar(OS_KEY_UNKNOWN), 0);

    Push(Key(1, SDL_SCANCODE_RSHIFT));
    Push(Key(1, SDL_SCANCODE_LSHIFT));
    Push(Key(0, SDL_SCANCODE_RSHIFT));
    // Key states change as the events are pumped, so each group of pushes needs a Poll before the
    // queries.
    Poll();
    EXPECT_TRUE(OsInputIsKeyDownAsync(OS_KEY_SHIFT)); // the left one is still down
    EXPECT_TRUE(OsInputIsShiftDown(OS_KEY_SHIFT));
    Push(Key(0, SDL_SCANCODE_LSHIFT));
    Push(Key(1, SDL_SCANCODE_SPACE));
    Poll();
    EXPECT_FALSE(OsInputIsKeyDownAsync(OS_KEY_SHIFT));
    EXPECT_TRUE(OsInputIsKeyDownAsync(OS_KEY_SPACE));
    EXPECT_FALSE(OsInputIsKeyDownAsync(OS_KEY_ALT));
}

// Each query accepts only certain keys and asserts on others instead of answering false. Every
// call gets its own EXPECT_EXIT, since the assert ends the process.
TEST(OsInputKeysDeathTest, OtherKeysAssert) {
    EXPECT_EXIT(OsInputIsKeyDownAsync(65), ::testing::ExitedWithCode(1), "");
    EXPECT_EXIT(OsInputIsShiftDown(OS_KEY_ALT), ::testing::ExitedWithCode(1), "");
    EXPECT_EXIT(OsInputIsKeyToggled(OS_KEY_SHIFT), ::testing::ExitedWithCode(1), "");
}

// Writes its name into a log shared by all providers of a test, so the order of calls across them
// can be read from one string. The log is borrowed and must outlive the provider.
class FakeProvider final : public OsInputProvider {
public:
    FakeProvider(const char* name, bool available, std::string* log)
        : m_name(name), m_available(available), m_log(log) {}
    void Poll(FOsInputPostProc post, void* context) override {
        *m_log += m_name;
        OsMsg msg{OS_MSG_OSK_DISMISSED, 0, 0, 0, 0, nullptr};
        post(msg, context);
    }
    bool IsOskAvailable() override { return m_available; }
    bool OskShow(const OsInputOskRect&) override {
        *m_log += std::string("show ") + m_name;
        return true;
    }
    void OskHide() override { *m_log += std::string("hide ") + m_name; }

private:
    const char* m_name;
    bool m_available;
    std::string* m_log;
};

// Registered as L, A, B with priorities 1, 1000 and 1000, they are polled as A, B, L: higher
// priority first, and equal ones in order of registration. All three are polled, available or not,
// which makes three posts.
TEST(OsInputProviders, PriorityOrderAndTheFirstAvailableKeyboard) {
    std::string log;
    FakeProvider low("L", true, &log), first("A", false, &log), second("B", true, &log);
    OsInputRegisterProvider(&low, 1);
    OsInputRegisterProvider(&first, 1000);
    OsInputRegisterProvider(&second, 1000); // equal priority: after the earlier one
    unsigned posted = 0;
    OsInputPollProviders(
        [](const OsMsg& msg, void* context) {
            if (msg.type == OS_MSG_OSK_DISMISSED) ++*(unsigned*)context;
        },
        &posted);
    EXPECT_EQ(log, "ABL");
    EXPECT_EQ(posted, 3u);
    log.clear();
    // A comes first but has no keyboard to offer, so B shows it, and the hide goes to B alone.
    EXPECT_TRUE(OsInputOskShow(OsInputOskRect{0, 0, 10, 10}));
    OsInputOskHide();
    EXPECT_EQ(log, "show Bhide B");
    OsInputUnregisterProvider(&second);
    OsInputUnregisterProvider(&second); // absent: nothing
    OsInputUnregisterProvider(&low);
    log.clear();
    // Only A is left, and it is unavailable, so showing fails without any provider being called.
    EXPECT_FALSE(OsInputOskShow(OsInputOskRect{}));
    EXPECT_EQ(log, "");
    // Providers are registered by address in a list that outlives the test, so the last one must
    // leave before these local objects are gone.
    OsInputUnregisterProvider(&first);
}

} // namespace
