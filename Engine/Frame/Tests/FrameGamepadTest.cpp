// FrameGamepadTest.cpp: the gamepad's button side: taps against holds, bound keys and their modifiers with
// and without the latch, actions taken before bindings, the order the list walk offers frames in, the
// gamepad focus's overrides, the input-device switch, gamepad support off, the player's switch, and bad
// recorded events.
#include "Engine/Frame/Tests/FrameGamepadTest.h"

#include <cstring>

namespace {

constexpr uint32_t BUTTON_A = 1, BUTTON_B = 2, BUTTON_X = 3, BUTTON_Y = 4, PAD_RIGHT = 16;
constexpr uint32_t KEY_TAP = 40, KEY_HOLD = 41, KEY_PLAIN = 42, KEY_MOD1 = 50, KEY_MOD2 = 51,
                   KEY_SHIFTED = 43;

struct Bindings {
    FrameGamepadBinding buttons[GAMEPAD_BUTTON_COUNT] = {};
    uint32_t axes[GAMEPAD_AXIS_COUNT] = {};
    void Set(unsigned modifier) {
        FrameSetGamepadBindings(modifier, GAMEPAD_BUTTON_COUNT, buttons, GAMEPAD_AXIS_COUNT, axes);
    }
};

} // namespace

class FrameGamepad : public FrameGamepadFixture {
public:
    // A drawn frame with the key focus: every key the gamepad presses reaches it.
    uint32_t KeyFrame() {
        const uint32_t frameId = Box(0, 10, 10, 100, 100);
        Pass();
        FrameSetKeyFocus(frameId);
        LogClear();
        return frameId;
    }
    // Only the key messages of the log.
    std::string Keys() {
        std::string all = Log(), kept;
        size_t start = 0;
        while (start < all.size()) {
            size_t end = all.find(", ", start);
            if (end == std::string::npos) end = all.size();
            const std::string entry = all.substr(start, end - start);
            if (entry.find(" KEY_") != std::string::npos && entry.find("KEY_FOCUS") == std::string::npos)
                kept += (kept.empty() ? "" : ", ") + entry;
            start = end + 2;
        }
        return kept;
    }
};

struct TapCase {
    uint32_t heldMs; // the passes between the press and the release
    const char* keys;
};

TEST_F(FrameGamepad, ATapIsReleasedWithin250MsAndAHoldIsPressedAt250) {
    KeyFrame();
    Bindings bindings;
    bindings.buttons[BUTTON_X] = {0, KEY_TAP, KEY_HOLD};
    bindings.Set(0);
    static const TapCase CASES[] = {
        {100, "2 KEY_DOWN 40 0 0, 2 KEY_UP 40 1 0"},
        {249, "2 KEY_DOWN 40 0 0, 2 KEY_UP 40 1 0"},
        {250, "2 KEY_DOWN 41 0 0, 2 KEY_UP 41 1 0"},
        {600, "2 KEY_DOWN 41 0 0, 2 KEY_UP 41 1 0"},
    };
    for (const TapCase& c : CASES) {
        SCOPED_TRACE(c.heldMs);
        Button(true, BUTTON_X);
        // The press's own pass counts: its rendered frame gives the pending tap its milliseconds.
        for (uint32_t held = 0; held < c.heldMs;) {
            const uint32_t step = c.heldMs - held < 50 ? c.heldMs - held : 50;
            Pass(step);
            held += step;
            if (held < 250) {
                EXPECT_EQ(Keys(), "") << "nothing is pressed while it may still be a tap";
            }
        }
        Button(false, BUTTON_X);
        Pass(1);
        EXPECT_EQ(Keys(), c.keys);
    }
}

TEST_F(FrameGamepad, ModifierKeysHoldOrLatchTheirModifier) {
    const uint32_t keys = KeyFrame();
    const uint32_t watcher = Create();
    FrameSubscribeMsg(watcher, FRAME_MSG_GAMEPAD_MODIFIER);
    Watch(watcher, FRAME_MSG_GAMEPAD_MODIFIER);
    const uint32_t modifierKeys[OS_GAMEPAD_MODIFIER_COUNT] = {0, KEY_MOD1, KEY_MOD2};
    FrameSetGamepadModifierKeys(OS_GAMEPAD_MODIFIER_COUNT, modifierKeys);
    EXPECT_EQ(FrameGetGamepadModifierKey(2), KEY_MOD2);

    // Held: a press pushes, a release pops; the keys never reach a frame.
    Key(EVENT_KEY_DOWN, KEY_MOD1);
    Key(EVENT_KEY_DOWN, KEY_MOD2);
    Pass();
    EXPECT_TRUE(FrameIsGamepadModifierHeld(2));
    EXPECT_FALSE(FrameIsGamepadModifierHeld(1));
    EXPECT_TRUE(FrameIsGamepadModifierHeld(0));
    Key(EVENT_KEY_UP, KEY_MOD2);
    Key(EVENT_KEY_UP, KEY_MOD1);
    Pass();
    EXPECT_EQ(Seen(), "3:modifier 1 1, 3:modifier 1 0, 3:modifier 2 1, 3:modifier 2 0, 3:modifier 1 1, "
                      "3:modifier 1 0");
    EXPECT_EQ(Keys(), "");

    // Latched: a second press turns it off; releases change nothing.
    FrameSetGamepadHoldModifiers(1);
    Key(EVENT_KEY_DOWN, KEY_MOD1);
    Key(EVENT_KEY_UP, KEY_MOD1);
    Pass();
    EXPECT_TRUE(FrameIsGamepadModifierHeld(1));
    Key(EVENT_KEY_DOWN, KEY_MOD1);
    Key(EVENT_KEY_UP, KEY_MOD1);
    Pass();
    EXPECT_FALSE(FrameIsGamepadModifierHeld(1));
    EXPECT_EQ(Seen(), "3:modifier 1 1, 3:modifier 1 0");
    // Clearing the latch releases whatever it held.
    Key(EVENT_KEY_DOWN, KEY_MOD2);
    Pass();
    FrameSetGamepadHoldModifiers(0);
    EXPECT_EQ(Seen(), "3:modifier 2 1, 3:modifier 2 0");
    EXPECT_TRUE(FrameIsGamepadModifierHeld(0));
    (void)keys;
}

TEST_F(FrameGamepad, AButtonBoundToAModifierKeyHoldsTheModifierForTheOthers) {
    KeyFrame();
    const uint32_t modifierKeys[OS_GAMEPAD_MODIFIER_COUNT] = {0, KEY_MOD1, KEY_MOD2};
    FrameSetGamepadModifierKeys(OS_GAMEPAD_MODIFIER_COUNT, modifierKeys);
    Bindings base, shifted;
    base.buttons[BUTTON_Y] = {KEY_MOD1, 0, 0};
    base.buttons[BUTTON_A] = {KEY_PLAIN, 0, 0};
    base.buttons[PAD_RIGHT] = {KEY_PLAIN, 0, 0};
    shifted.buttons[BUTTON_A] = {KEY_SHIFTED, 0, 0};
    shifted.buttons[PAD_RIGHT] = {KEY_SHIFTED, 0, 0};
    base.Set(0);
    shifted.Set(1);
    // With modifier 1 held, buttons with actions go straight to their modifier-1 bindings.
    Button(true, BUTTON_Y);
    Button(true, BUTTON_A);
    Button(false, BUTTON_A);
    Button(true, PAD_RIGHT);
    Button(false, PAD_RIGHT);
    Button(false, BUTTON_Y);
    Button(true, BUTTON_A);
    Button(false, BUTTON_A);
    Pass();
    EXPECT_EQ(Keys(), "2 KEY_DOWN 43 0 0, 2 KEY_UP 43 1 0, 2 KEY_DOWN 43 0 0, 2 KEY_UP 43 1 0, "
                      "2 KEY_DOWN 42 0 0, 2 KEY_UP 42 1 0");
}

TEST_F(FrameGamepad, AnActionTakenAtThePressSwallowsTheRelease) {
    Bindings bindings;
    bindings.buttons[BUTTON_B] = {KEY_PLAIN, 0, 0};
    bindings.Set(0);
    const uint32_t listener = Create();
    FrameSetGamepadFlags(listener, FRAME_GAMEPAD_DOWN_UP, 0);
    FrameGamepadLink(listener);
    Watch(listener, FRAME_MSG_GAMEPAD_DOWN);
    Watch(listener, FRAME_MSG_GAMEPAD_UP);
    const uint32_t popup = Box(0, 300, 300, 100, 100, FRAME_STYLE_EPHEMERAL);
    const uint32_t keys = KeyFrame();
    // B closes the ephemeral frame: no offer, no key, and nothing at its release.
    Button(true, BUTTON_B);
    Button(false, BUTTON_B);
    Pass();
    EXPECT_FALSE(FrameIsValid(popup));
    EXPECT_EQ(Seen(), "");
    EXPECT_EQ(Keys(), "");
    // Without it B is offered and then bound.
    Button(true, BUTTON_B);
    Button(false, BUTTON_B);
    Pass();
    EXPECT_EQ(Seen(), "2:down 2, 2:up 2");
    EXPECT_EQ(Keys(), "4 KEY_DOWN 42 0 0, 4 KEY_UP 42 1 0");

    // The key focus frame that takes the action takes the press too.
    FrameSetGamepadFlags(keys, FRAME_GAMEPAD_BUTTONS, 0);
    Watch(keys, FRAME_MSG_GAMEPAD_BUTTON, 1);
    Button(true, BUTTON_A, 3);
    Button(false, BUTTON_A, 3);
    Pass();
    EXPECT_EQ(Seen(), "4:button 3 1");
    EXPECT_EQ(Keys(), "");
}

TEST_F(FrameGamepad, TheListWalkOffersHigherLayersFirstAndLaterLinksFirst) {
    uint32_t ids[4];
    for (uint32_t& id : ids) {
        id = Create();
        FrameSetGamepadFlags(id, FRAME_GAMEPAD_DOWN_UP | FRAME_GAMEPAD_AXES, 0);
        FrameGamepadLink(id);
        Watch(id, FRAME_MSG_GAMEPAD_DOWN);
    }
    FrameSetDepthLayer(ids[1], 5);
    FrameSetDepthLayer(ids[3], -2);
    Button(true, BUTTON_X);
    Pass();
    EXPECT_EQ(Seen(), "3:down 3, 4:down 3, 2:down 3, 5:down 3");

    // The first frame that sets the result word ends the offer; a frame without the flags is passed over.
    Watch(ids[2], FRAME_MSG_GAMEPAD_DOWN, 1);
    FrameSetGamepadFlags(ids[1], 0, FRAME_GAMEPAD_DOWN_UP);
    Button(true, BUTTON_Y);
    Pass();
    EXPECT_EQ(Seen(), "4:down 4");

    // Axes go the same way with the binding of the modifier in force; an unbound axis goes nowhere.
    Bindings bindings;
    bindings.axes[2] = 77;
    bindings.Set(0);
    Watch(ids[0], FRAME_MSG_GAMEPAD_AXIS, 1);
    Stick(2, 0.5f, 0);
    Stick(3, 0.5f, 0);
    Pass();
    EXPECT_EQ(Seen(), "2:axis 77 0.5 0");
}

TEST_F(FrameGamepad, TheGamepadFocusOverridesModifierZero) {
    const uint32_t keys = KeyFrame();
    const uint32_t watcher = Create();
    FrameSubscribeMsg(watcher, FRAME_MSG_GAMEPAD_BINDINGS);
    Watch(watcher, FRAME_MSG_GAMEPAD_BINDINGS);
    Bindings bindings;
    bindings.buttons[BUTTON_X] = {KEY_PLAIN, 0, 0};
    bindings.buttons[BUTTON_Y] = {0, KEY_PLAIN, KEY_HOLD};
    bindings.Set(0);
    static const FrameGamepadOverride OVERRIDES[] = {{BUTTON_X, KEY_SHIFTED}};
    const uint32_t dialog = Create();
    FrameGamepadInit(dialog, 1, OVERRIDES);

    // The enumeration walks modifier, button, slot and resumes where it stopped.
    FrameGamepadBindingDesc desc = {};
    ASSERT_TRUE(FrameFindGamepadBinding(KEY_PLAIN, &desc));
    EXPECT_EQ(desc.button, BUTTON_X);
    EXPECT_EQ(desc.slot, 0u);
    ++desc.slot;
    ASSERT_TRUE(FrameFindGamepadBinding(KEY_PLAIN, &desc));
    EXPECT_EQ(desc.button, BUTTON_Y);
    EXPECT_EQ(desc.slot, 1u);
    ++desc.slot;
    EXPECT_FALSE(FrameFindGamepadBinding(KEY_PLAIN, &desc));
    EXPECT_EQ(desc.key, 0u);

    InContext([&] { FrameGamepadSetFocus(FrameFromId(dialog)); });
    EXPECT_EQ(Seen(), "3:GAMEPAD_BINDINGS 0");
    Button(true, BUTTON_X);
    Button(false, BUTTON_X);
    Pass();
    EXPECT_EQ(Keys(), "2 KEY_DOWN 43 0 0, 2 KEY_UP 43 1 0");
    // Setting the bindings again keeps the focus's override in force.
    bindings.Set(0);
    desc = {};
    ASSERT_TRUE(FrameFindGamepadBinding(KEY_SHIFTED, &desc));
    EXPECT_EQ(desc.button, BUTTON_X);
    // The focus's end brings the base back.
    FrameDestroy(dialog);
    EXPECT_EQ(Seen(), "3:GAMEPAD_BINDINGS 0");
    desc = {};
    EXPECT_FALSE(FrameFindGamepadBinding(KEY_SHIFTED, &desc));
    (void)keys;
}

TEST_F(FrameGamepad, TheInputDeviceIsBroadcastOnChangesOnly) {
    const uint32_t watcher = Create();
    FrameSubscribeMsg(watcher, FRAME_MSG_INPUT_DEVICE);
    Watch(watcher, FRAME_MSG_INPUT_DEVICE);
    EXPECT_EQ(FrameGetGamepadIndex(), -1);
    Button(true, BUTTON_X, 1);
    Button(false, BUTTON_X, 1);
    Button(true, BUTTON_X, 2);
    Pass();
    EXPECT_EQ(Seen(), "2:device 1 1, 2:device 2 1");
    EXPECT_EQ(FrameGetGamepadIndex(), 2);
    EXPECT_TRUE(FrameIsGamepadActive());
    // The keyboard takes over once the gamepad rested 2,000 ms; the gamepad in use going away does too.
    Key(EVENT_KEY_DOWN, KEY_PLAIN);
    Pass(1000);
    EXPECT_EQ(Seen(), "");
    Pass(1000);
    Key(EVENT_KEY_UP, KEY_PLAIN);
    Pass();
    EXPECT_EQ(Seen(), "2:device -1 0");
    Button(true, BUTTON_X, 2);
    const uint32_t pad = 2;
    Inject(EVENT_GAMEPAD_DISCONNECT, &pad, sizeof(pad));
    Pass();
    EXPECT_EQ(Seen(), "2:device 2 1, 2:device -1 0");
    EXPECT_FALSE(FrameIsGamepadActive());
}

TEST_F(FrameGamepad, WithSupportOffTheGamepadCallsChangeNothing) {
    FrameGamepadTestReset();
    const uint32_t frameId = Create();
    FrameSetGamepadFlags(frameId, FRAME_GAMEPAD_DOWN_UP, 0);
    FrameGamepadLink(frameId);
    Watch(frameId, FRAME_MSG_GAMEPAD_DOWN);
    FrameSetInputDevice(1, 0);
    Button(true, BUTTON_X);
    Pass();
    EXPECT_EQ(Seen(), "");
    EXPECT_EQ(FrameGetGamepadIndex(), -1);
    EXPECT_EQ(FrameFromId(frameId)->gamepad.m_flags, 0u);
}

TEST_F(FrameGamepad, SwitchedOffItLetsGoOfWhatItHeldAndDropsItsInputUntilSwitchedOn) {
    KeyFrame();
    const uint32_t watcher = Create();
    FrameSubscribeMsg(watcher, FRAME_MSG_INPUT_DEVICE);
    FrameSubscribeMsg(watcher, FRAME_MSG_GAMEPAD_CONNECTED);
    Watch(watcher, FRAME_MSG_INPUT_DEVICE);
    Watch(watcher, FRAME_MSG_GAMEPAD_CONNECTED);
    FrameSetGamepadFlags(watcher, FRAME_GAMEPAD_DOWN_UP | FRAME_GAMEPAD_AXES, 0);
    FrameGamepadLink(watcher);
    Watch(watcher, FRAME_MSG_GAMEPAD_DOWN);
    Watch(watcher, FRAME_MSG_GAMEPAD_AXIS);
    Bindings bindings;
    bindings.buttons[BUTTON_X] = {KEY_PLAIN, 0, 0};
    bindings.buttons[BUTTON_Y] = {0, KEY_TAP, KEY_HOLD};
    bindings.axes[2] = 77;
    bindings.Set(0);
    EXPECT_TRUE(FrameGamepadSwitchedOn()) << "on until the player switches it";

    // X holds its key down, Y waits to become a tap or a hold.
    Button(true, BUTTON_X);
    Button(true, BUTTON_Y);
    Pass();
    EXPECT_EQ(Keys(), "2 KEY_DOWN 42 0 0");
    EXPECT_EQ(Seen(), "3:device 0 1, 3:down 3, 3:down 4");
    FrameGamepadSetActive(0);
    EXPECT_FALSE(FrameGamepadSwitchedOn());
    EXPECT_EQ(Keys(), "2 KEY_UP 42 1 0") << "a key left down would repeat for ever";
    EXPECT_EQ(Seen(), "3:device -1 0");
    EXPECT_FALSE(FrameIsGamepadActive());
    // Y never becomes a hold, and the releases, presses and sticks that follow reach nobody; a connection is
    // still told.
    Pass(300);
    Button(false, BUTTON_X);
    Button(false, BUTTON_Y);
    Button(true, BUTTON_X);
    Stick(2, 0.5f, 0);
    const uint32_t pad = 1;
    Inject(EVENT_GAMEPAD_CONNECT, &pad, sizeof(pad));
    Pass();
    EXPECT_EQ(Keys(), "");
    EXPECT_EQ(Seen(), "3:GAMEPAD_CONNECTED 1");
    EXPECT_FALSE(FrameIsGamepadActive());
    // Off again changes nothing; on again, the gamepad works as before.
    FrameGamepadSetActive(0);
    EXPECT_EQ(Seen(), "");
    FrameGamepadSetActive(2);
    EXPECT_TRUE(FrameGamepadSwitchedOn());
    Button(true, BUTTON_X);
    Button(false, BUTTON_X);
    Pass();
    EXPECT_EQ(Keys(), "2 KEY_DOWN 42 0 0, 2 KEY_UP 42 1 0");
    EXPECT_EQ(Seen(), "3:device 0 1, 3:down 3");
}

TEST_F(FrameGamepad, RecordedEventsThatMakeNoSenseAreDropped) {
    const uint32_t frameId = Create();
    FrameSetGamepadFlags(frameId, FRAME_GAMEPAD_DOWN_UP | FRAME_GAMEPAD_AXES, 0);
    FrameGamepadLink(frameId);
    Watch(frameId, FRAME_MSG_GAMEPAD_DOWN);
    Watch(frameId, FRAME_MSG_GAMEPAD_AXIS);
    Button(true, GAMEPAD_BUTTON_COUNT);
    Button(false, 0xFFFFFFFF);
    Stick(GAMEPAD_AXIS_COUNT, 1, 1);
    const uint32_t shortData = BUTTON_X;
    Inject(EVENT_GAMEPAD_BUTTON_DOWN, &shortData, sizeof(shortData));
    Pass();
    EXPECT_EQ(Seen(), "");
    // The layer still works afterwards.
    Button(true, BUTTON_X);
    Pass();
    EXPECT_EQ(Seen(), "2:down 3");
}
