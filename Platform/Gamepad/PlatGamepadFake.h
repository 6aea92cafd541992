// PlatGamepadFake.h: game controllers for tests: scripted library and states, calls counted.
#pragma once

#include "Platform/Gamepad/PlatGamepad.h"

class CPlatGamepadFake final : public CPlatGamepadBackEnd {
public:
    bool library = true;                // Load's answer
    bool connected[PLAT_GAMEPADS] = {}; // controllers that answer GetState
    PlatGamepadRaw states[PLAT_GAMEPADS] = {};
    unsigned loads = 0, getStates = 0, unloads = 0;

    bool Load() override;
    unsigned GetState(unsigned index, PlatGamepadRaw* state) override;
    void Unload() override;
};
