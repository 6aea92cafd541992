// OsDialogTestSupport.h: synthetic input for the kit's dialogs on the window system's dummy driver:
// clicks at a control, typed text and keys, each pumped through the dialog's own step.
#pragma once

#include "Base/Os/Win32/Input/OsInputLocal.h"
#include "Base/Os/Win32/OsWindow.h"
#include "Platform/Input/PlatKeyState.h"
#include "Platform/Signal/PlatSignal.h"
#include "Platform/Window/PlatWindowFake.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <unistd.h>

// The newest window of the window system: the dialog's (it makes its window anew when it grows).
inline uint32_t DialogSdlId() {
    for (uint32_t id = 64; id > 0; --id)
        if (SDL_GetWindowFromID(id)) return id;
    return 0;
}

inline void DialogPush(SDL_Event e) {
    ASSERT_EQ(SDL_PushEvent(&e), 1);
}

// Runs step until the window system has nothing waiting (at most a bounded number of steps).
template <typename FStep> void DialogPump(FStep step) {
    for (unsigned i = 0; i < 1000; ++i) {
        PlatMsg msg;
        if (!PlatWindowPeek(&msg, false)) break;
        if (!step()) break;
    }
    step(); // what a step asked for afterwards (a window made anew)
}

// A left click at the middle of rect (96-DPI units; the tests run at 96 DPI), or at (x, y).
inline void DialogClickAt(int x, int y, uint8_t clicks = 1) {
    SDL_Event e{};
    e.type = SDL_MOUSEBUTTONDOWN;
    e.button.windowID = DialogSdlId();
    e.button.button = SDL_BUTTON_LEFT;
    e.button.state = SDL_PRESSED;
    e.button.clicks = clicks;
    e.button.x = x;
    e.button.y = y;
    DialogPush(e);
    e.type = SDL_MOUSEBUTTONUP;
    e.button.state = SDL_RELEASED;
    DialogPush(e);
}
inline void DialogClick(const OsWindowRect& rect) {
    DialogClickAt((rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2);
}

// Typed text, in as many text events as it takes (an event holds a few bytes; ASCII text only).
inline void DialogType(const char* text) {
    for (size_t at = 0, length = strlen(text); at < length;) {
        SDL_Event e{};
        e.type = SDL_TEXTINPUT;
        e.text.windowID = DialogSdlId();
        const size_t piece = std::min(length - at, sizeof(e.text.text) - 1);
        memcpy(e.text.text, text + at, piece);
        DialogPush(e);
        at += piece;
    }
}

inline void DialogKey(SDL_Scancode scancode) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.windowID = DialogSdlId();
    e.key.state = SDL_PRESSED;
    e.key.keysym.scancode = scancode;
    DialogPush(e);
    e.type = SDL_KEYUP;
    e.key.state = SDL_RELEASED;
    DialogPush(e);
}

// The window system on its dummy driver at 96 DPI, and everything put back afterwards.
class CDialogTestWindows {
public:
    CDialogTestWindows() {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        m_ok = PlatWindowInit();
        PlatWindowFakeDpi(96);
    }
    ~CDialogTestWindows() {
        PlatWindowFakeDpi(0);
        OsInputReset();
        PlatWindowShutdown();
        for (unsigned vk = 0; vk < PLAT_KEY_CODES; ++vk) PlatKeySetDown(vk, false);
    }
    bool Ok() const { return m_ok; }

private:
    bool m_ok;
};

// For a death test: ends the process with what run() returns, run right after the system asked the process
// to quit (SIGINT). A dialog loop that never looks at the request ends by the alarm, not by hanging the run.
template <typename FRun> [[noreturn]] void DialogExitAfterQuitRequest(FRun run) {
    alarm(60);
    PlatSignalWatchQuit([] {});
    kill(getpid(), SIGINT);
    _exit((int)run());
}
