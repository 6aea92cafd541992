// ObObserveOptions.h: the observer's options panel, a small HUD panel while observing: a check for the
// observer camera (told to the server and kept in preference 24) and the hide-interface check (preference
// 25). The game thread.
#pragma once

#include "Engine/Frame/Frame.h"

#include <cstdint>

enum : uint32_t { OB_OPTIONS_CHILD_CAMERA = 0, OB_OPTIONS_CHILD_HIDE_UI = 1 };
constexpr uint32_t OB_OPTIONS_PREF_CAMERA = 24, OB_OPTIONS_PREF_HIDE_UI = 25;
constexpr uint32_t OB_OPTIONS_CAMERA_MODE = 8;
constexpr float OB_OPTIONS_WIDTH = 130;

int32_t ObObserveOptionsProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);

// What the panel asks of the modules around it; tests script it.
struct ObObserveOptionsCalls {
    void (*sendOption)(uint32_t value); // game message 32 {value}
    bool (*cameraMode)();
    void (*setCameraMode)(bool on);
};
ObObserveOptionsCalls ObObserveOptionsDefaultCalls();
void ObObserveOptionsSetCallsForTest(const ObObserveOptionsCalls* calls); // null restores the real calls
