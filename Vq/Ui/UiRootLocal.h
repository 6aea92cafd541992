// UiRootLocal.h: what the root frame calls outside the frame toolkit, as one table that tests replace, and
// the root's state for the tests. The game thread.
#pragma once

#include "Vq/Ui/UiRoot.h"

#include <cstdint>

struct UiRootCalls {
    bool (*openAddress)(const char* url); // the system's browser
    void (*postQuit)();
    void (*minimize)();
    void (*setWindowed)(); // leave full screen (or the borderless style) for a window
    void (*downloadPoll)();
    void (*flush)(unsigned intervalMs); // the account client's message queue
    void (*soundUpkeep)();
    void (*chatCreate)();
    void (*chatDestroy)();
    void (*chatAdd)(const wchar* coded, uint32_t commType);
    void (*chatDisplay)(uint32_t commType, const wchar* coded); // a line of the interface's own
    void (*chatReady)(uint32_t ready);
    void (*chatEditRefresh)();
    void (*freeSentTexts)();
    void (*disconnect)();
    void (*resetChapterMasks)();
    uint32_t (*isGameMaster)();
    uint32_t (*serverPerfAvailable)();
    uint32_t (*accountTerritory)();
    void (*setAppCaption)(const char* text); // the hardware-fault report's caption
    uint32_t (*stressMs)();                  // the command line's "stress" value, 0 when not given
    bool (*hardwareCheck)(unsigned budgetMs); // false once a fault was found
    // The device leaves full screen for a window and is validated, then the fault report ends the process
    // (the test's stand-in returns).
    void (*hardwareFailure)();
};
UiRootCalls UiRootDefaultCalls();
// Replaces the table; null restores the real calls.
void UiRootSetCallsForTest(const UiRootCalls* calls);

struct UiRootTestState {
    uint32_t count;
    uint32_t debugMode;
    uint32_t interfaceHidden;
    uint32_t confirmResult;
    uint32_t graphs; // how many performance graphs exist
    uint32_t updating; // frame message 68 is subscribed
    const char* urlCopy;
};
UiRootTestState UiRootGetTestState();

// The UI scale for a screen mode of width x height (-1 at 800 x 600 or less), on a handheld or not.
int32_t UiRootChooseUiScale(uint32_t width, uint32_t height, uint32_t handheld);

// The hardware check's budget per frame for the command line's "stress" value: 0 (no check) when not
// given, else the value bounded to 1..UI_ROOT_STRESS_MAX_MS milliseconds.
constexpr uint32_t UI_ROOT_STRESS_MAX_MS = 100;
uint32_t UiRootStressBudget(uint32_t stressMs);

// The first OS key (lowest number) that the key remap table maps to the options key 141, whose name labels
// the options dialog: false when none is.
bool UiRootOptionsOsKey(uint32_t* osKey);

// Timer codes of the root.
constexpr uint32_t UI_ROOT_TIMER_RATING = 0;
constexpr uint32_t UI_ROOT_TIMER_PLAYTIME = 1;
constexpr uint32_t UI_ROOT_TIMER_GRAPHS = 2;
