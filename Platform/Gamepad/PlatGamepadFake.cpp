// PlatGamepadFake.cpp: the scripted controllers of the tests.
#include "Platform/Gamepad/PlatGamepadFake.h"

// Answers from fields the test sets and counts calls, failed ones included; a refused GetState
// leaves the caller's state untouched.
bool CPlatGamepadFake::Load() {
    ++loads;
    return library;
}

unsigned CPlatGamepadFake::GetState(unsigned index, PlatGamepadRaw* state) {
    ++getStates;
    if (!library || index >= PLAT_GAMEPADS || !connected[index]) return 1167;
    *state = states[index];
    return 0;
}

void CPlatGamepadFake::Unload() {
    ++unloads;
}
