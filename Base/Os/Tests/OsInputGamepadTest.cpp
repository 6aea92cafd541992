// OsInputGamepadTest.cpp: the dead zone and its rescaling, triggers and buttons, and a missing library.
#include "Base/Os/Win32/Input/OsInput.h"

#include "Platform/Gamepad/PlatGamepadFake.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

TEST(OsInputGamepad, SticksHaveARoundDeadZoneRescaledToTheFullRange) {
    struct Case {
        int16_t x, y;
        float wantX, wantY;
    };
    const Case cases[] = {
        {6553, 3277, 0.0f, 0.0f},         // (0.2, 0.1): inside the dead zone
        {9830, 0, 0.0795f, 0.0f},         // (0.3, 0): the fast root reads 0.09 as about 0.3006
        {32767, 0, 0.9961f, 0.0f},        // full deflection: the fast root reads 1 as about 1.0039
        {-32768, 0, -0.9961f, 0.0f},      // symmetric
        {0, 32767, 0.0f, 0.9961f},        // y up
        {32767, 32767, 0.7044f, 0.7044f}, // a corner stays inside the unit circle
        {0, 0, 0.0f, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << ", " << c.y);
        PlatGamepadRaw raw{};
        raw.thumbLX = c.x;
        raw.thumbLY = c.y;
        raw.thumbRX = c.y; // the right stick maps alike
        raw.thumbRY = c.x;
        OsGamepadState state{};
        OsInputGamepadMap(raw, &state);
        // The tolerance has to stay well below 0.0039, the gap between 1 and the expected 0.9961,
        // or the rows could no longer tell the fast root from an exact one.
        EXPECT_NEAR(state.leftX, c.wantX, 5e-4);
        EXPECT_NEAR(state.leftY, c.wantY, 5e-4);
        // The right stick was fed (y, x), so its wanted values swap as well.
        EXPECT_NEAR(state.rightX, c.wantY, 5e-4);
        EXPECT_NEAR(state.rightY, c.wantX, 5e-4);
        // EXPECT_NEAR would accept a drift of up to 5e-4, so the rows that want zero on both axes
        // are compared exactly too.
        if (c.wantX == 0.0f && c.wantY == 0.0f) {
            EXPECT_EQ(state.leftX, 0.0f); // exactly 0 inside the dead zone
            EXPECT_EQ(state.leftY, 0.0f);
        }
    }
}

// Each row but the last sets a single input and expects a single bit, which pins the whole
// translation table. Bits 9 and 10 come from the triggers, and a raw value of 1 is already enough
// to set one. In the last row both triggers rest, so these two bits stay clear: 0x1FE (bits 1-8)
// plus 0x1F800 (bits 11-16) is 0x1F9FE.
TEST(OsInputGamepad, TriggersAndButtons) {
    struct Case {
        uint16_t buttons;
        uint8_t left, right;
        uint32_t want;
    };
    const Case cases[] = {
        {XINPUT_GAMEPAD_A, 0, 0, 1u << 1},
        {XINPUT_GAMEPAD_B, 0, 0, 1u << 2},
        {XINPUT_GAMEPAD_X, 0, 0, 1u << 3},
        {XINPUT_GAMEPAD_Y, 0, 0, 1u << 4},
        {XINPUT_GAMEPAD_START, 0, 0, 1u << 5},
        {XINPUT_GAMEPAD_BACK, 0, 0, 1u << 6},
        {XINPUT_GAMEPAD_LEFT_SHOULDER, 0, 0, 1u << 7},
        {XINPUT_GAMEPAD_RIGHT_SHOULDER, 0, 0, 1u << 8},
        {0, 1, 0, 1u << 9},
        {0, 0, 255, 1u << 10},
        {XINPUT_GAMEPAD_LEFT_THUMB, 0, 0, 1u << 11},
        {XINPUT_GAMEPAD_RIGHT_THUMB, 0, 0, 1u << 12},
        {XINPUT_GAMEPAD_DPAD_DOWN, 0, 0, 1u << 13},
        {XINPUT_GAMEPAD_DPAD_LEFT, 0, 0, 1u << 14},
        {XINPUT_GAMEPAD_DPAD_UP, 0, 0, 1u << 15},
        {XINPUT_GAMEPAD_DPAD_RIGHT, 0, 0, 1u << 16},
        {0xFFFF, 0, 0, 0x1F9FE}, // every button: bits 1-8 and 11-16, never bit 0
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.buttons);
        PlatGamepadRaw raw{};
        raw.buttons = c.buttons;
        raw.leftTrigger = c.left;
        raw.rightTrigger = c.right;
        OsGamepadState state{};
        OsInputGamepadMap(raw, &state);
        EXPECT_EQ(state.buttons, c.want);
        EXPECT_FLOAT_EQ(state.leftTrigger, c.left / 255.0f);
        EXPECT_FLOAT_EQ(state.rightTrigger, c.right / 255.0f);
    }
    // The smallest raw value must come through as 1/255, about 0.0039: triggers, unlike sticks,
    // have no dead zone.
    PlatGamepadRaw raw{};
    raw.leftTrigger = 1;
    OsGamepadState state{};
    OsInputGamepadMap(raw, &state);
    EXPECT_NEAR(state.leftTrigger, 0.0039f, 1e-4);
}

// The library is loaded once per process, so each case runs in a child process.
TEST(OsInputGamepad, WithoutTheLibraryNoControllerAnswers) {
    // The child gathers its checks in ok and hands them back as the exit code. One load after a
    // support query and a read of every slot shows that a failed load is remembered and not tried
    // again. No state read reaches the fake, although its slot 0 is marked connected.
    EXPECT_EXIT(
        {
            CPlatGamepadFake fake;
            fake.library = false;
            fake.connected[0] = true;
            PlatGamepadSetFake(&fake);
            bool ok = OsInputGamepadGetSupport(0) == OS_GAMEPAD_SUPPORT_NONE;
            OsGamepadState state{};
            for (unsigned i = 0; i < OS_INPUT_MAX_GAMEPADS; ++i)
                ok = ok && !OsInputGamepadGetState(i, &state);
            ok = ok && fake.loads == 1 && fake.getStates == 0;
            _exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// Support is asked for slot 3, which is empty, and is still present: the answer is about the
// library, not about a controller in that slot. Only the read tells them apart, failing for slot 1
// and succeeding for slot 2.
TEST(OsInputGamepad, AConnectedControllerIsRead) {
    EXPECT_EXIT(
        {
            CPlatGamepadFake fake;
            fake.connected[2] = true;
            fake.states[2].buttons = XINPUT_GAMEPAD_A;
            fake.states[2].thumbLX = 32767;
            PlatGamepadSetFake(&fake);
            bool ok = OsInputGamepadGetSupport(3) == OS_GAMEPAD_SUPPORT_PRESENT;
            OsGamepadState state{};
            ok = ok && !OsInputGamepadGetState(1, &state);
            ok = ok && OsInputGamepadGetState(2, &state) && state.buttons == 2u && state.leftX > 0.99f;
            ok = ok && fake.loads == 1;
            _exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// Index 3 is accepted by the test above, so 4 is the first index refused. The assert ends the
// child with code 1.
TEST(OsInputGamepadDeathTest, AnIndexBeyondFourAsserts) {
    EXPECT_EXIT(OsInputGamepadGetSupport(4), ::testing::ExitedWithCode(1), "");
}

// The fakes above were set only inside child processes, so these calls reach the real backend. The
// test counts on a machine with no controller attached.
TEST(OsInputGamepad, TheSystemLibraryWithoutControllersReportsNone) {
    // SDL's controller support needs no device: it is present, and no controller answers.
    EXPECT_EXIT(
        {
            bool ok = OsInputGamepadGetSupport(0) == OS_GAMEPAD_SUPPORT_PRESENT;
            OsGamepadState state{};
            for (unsigned i = 0; i < OS_INPUT_MAX_GAMEPADS; ++i)
                ok = ok && !OsInputGamepadGetState(i, &state);
            _exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

} // namespace
