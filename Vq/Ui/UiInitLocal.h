// UiInitLocal.h: what the interface's start-up shares with the log-in at start, the frame-rate choice and
// their tests: the UI's copy of the start-up record, the mock device chosen at start, the seams that stand
// for the device, context, language and alert calls, and the observer of the start-up's steps.
#pragma once

#include "Engine/Gr/Gr.h"
#include "Vq/Login/ClientLogin.h"
#include "Vq/Ui/UiDevice.h"

#include <cstdint>

// The UI's copy of the start-up record, kept from UiInitialize on for the life of the process. Its password
// is wiped once the log-in at start has taken it (UiInitWipePassword). The game thread.
ClientLogin* UiInitGetLogin();
void UiInitWipePassword();
// The row of the mock-device table chosen by the "mock" option at start; null when none.
const UiMockDevice* UiInitGetMockDevice();

// The frame-rate choice without the device or the preferences: requested (0: as fast as allowed), the
// device's refresh rate and vertical sync (hasDevice 0: none; refresh 0: not reported), the FpsLimit
// preference and the "fps" option. The limit to pace the context to; 0 means none.
uint32_t UiFrameRateChoose(uint32_t requested, uint32_t hasDevice, uint32_t refresh, uint32_t verticalSync,
                           int32_t fpsLimit, uint32_t fpsOption);

// The calls of the start-up that other modules answer; tests replace them. Null members keep the module's.
struct UiInitSeams {
    const UiMockDevice* (*findMockDevice)(const wchar* name);
    uint32_t (*createDevice)(HGrDevice* device, bool safeMode, const UiMockDevice* mock);
    uint32_t (*checkAdapter)(HGrDevice device);
    void (*contextCreate)();
    void (*contextDestroy)();
    bool (*languageTrySet)(uint32_t language, unsigned use, uint32_t* reason);
    void (*languageRegisterFiles)();
    void (*alertShow)(const char* message, uint32_t urlId);
};
// Null restores every call.
void UiInitSetSeamsForTest(const UiInitSeams* seams);

// The observer of the start-up's steps: called with "init" and 1..19 as each step of UiInitialize begins, and
// with "shutdown" and 1..8 for UiShutdown. Null: none.
typedef void (*FUiInitStepObserver)(const char* phase, unsigned step);
void UiInitSetStepObserverForTest(FUiInitStepObserver observer);
// Forgets the copy, the mock device and the started state (tests).
void UiInitResetForTest();

// The handler of a graphics driver failure (event 8): the alert with embedded text 58, an Error line, and the
// client context ends.
struct EventHdr;
void UiOnDriverError(const EventHdr* hdr, const void* data);
// Registers the constant tables' fonts and text styles with the frame toolkit; the fonts registered (rows
// the toolkit cannot take are skipped and logged).
unsigned UiInitRegisterFonts();
