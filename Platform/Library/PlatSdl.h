// PlatSdl.h: SDL2's entry points as the platform layer calls them. The program does not link SDL2: the
// library (with the window-system, sound-server and codec libraries it brings) is loaded at the first call,
// so that a run that never opens a window, a controller or a sound device ("-exit", "-help", "-diag")
// never loads it.
#pragma once

#include <SDL.h>

struct SDL_SysWMinfo; // SDL_syswm.h, which brings the window system's headers, is left to its one user

// Every SDL2 function the platform layer calls, but SDL_GetWindowWMInfo (declared with SDL_syswm.h).
// clang-format off
#define PLAT_SDL_ENTRIES(X)                                                                                 \
    X(SDL_CaptureMouse) X(SDL_ClearComposition) X(SDL_CloseAudioDevice) X(SDL_ConvertPixels)                 \
    X(SDL_CreateColorCursor) X(SDL_CreateCursor) X(SDL_CreateRGBSurfaceWithFormatFrom) X(SDL_CreateWindow)   \
    X(SDL_Delay) X(SDL_DestroyWindow) X(SDL_FreeCursor) X(SDL_FreeSurface) X(SDL_GameControllerClose)        \
    X(SDL_GameControllerGetAttached) X(SDL_GameControllerGetAxis) X(SDL_GameControllerGetButton)             \
    X(SDL_GameControllerGetJoystick) X(SDL_GameControllerOpen) X(SDL_GameControllerUpdate)                   \
    X(SDL_GetAudioDeviceName) X(SDL_GetClipboardText) X(SDL_GetCurrentVideoDriver)                           \
    X(SDL_GetDefaultAudioInfo) X(SDL_GetDesktopDisplayMode) X(SDL_GetDisplayBounds) X(SDL_GetDisplayDPI)     \
    X(SDL_GetDisplayMode) X(SDL_GetNumDisplayModes)                                                          \
    X(SDL_GetDisplayUsableBounds) X(SDL_GetError) X(SDL_GetGlobalMouseState) X(SDL_GetKeyFromScancode)       \
    X(SDL_GetKeyboardFocus) X(SDL_GetModState) X(SDL_GetNumAudioDevices) X(SDL_GetWindowBordersSize)         \
    X(SDL_GetWindowDisplayIndex) X(SDL_GetWindowFlags) X(SDL_GetWindowID) X(SDL_GetWindowPosition)           \
    X(SDL_GetWindowSize) X(SDL_GetWindowSizeInPixels) X(SDL_GetWindowSurface) X(SDL_HasClipboardText)        \
    X(SDL_HideWindow) X(SDL_InitSubSystem) X(SDL_IsGameController) X(SDL_IsTextInputActive)                  \
    X(SDL_JoystickGetDeviceInstanceID) X(SDL_JoystickInstanceID) X(SDL_LockSurface) X(SDL_MinimizeWindow)    \
    X(SDL_NumJoysticks) X(SDL_OpenAudioDevice) X(SDL_PauseAudioDevice) X(SDL_PollEvent) X(SDL_PushEvent)     \
    X(SDL_QuitSubSystem) X(SDL_RestoreWindow) X(SDL_SetClipboardText) X(SDL_SetCursor) X(SDL_SetHint)        \
    X(SDL_SetRelativeMouseMode) X(SDL_SetTextInputRect) X(SDL_SetWindowBordered)                             \
    X(SDL_SetWindowFullscreen) X(SDL_SetWindowGrab) X(SDL_SetWindowPosition) X(SDL_SetWindowSize)            \
    X(SDL_SetWindowTitle) X(SDL_ShowCursor) X(SDL_ShowSimpleMessageBox) X(SDL_ShowWindow)                    \
    X(SDL_StartTextInput) X(SDL_StopTextInput) X(SDL_UnlockSurface) X(SDL_UpdateWindowSurface)               \
    X(SDL_WaitEventTimeout) X(SDL_WarpMouseGlobal) X(SDL_WasInit) X(SDL_free)
// clang-format on

struct PlatSdlApi {
#define PLAT_SDL_MEMBER(name) decltype(&::name) name;
    PLAT_SDL_ENTRIES(PLAT_SDL_MEMBER)
#undef PLAT_SDL_MEMBER
    SDL_bool (*SDL_GetWindowWMInfo)(SDL_Window* window, SDL_SysWMinfo* info);
};

// Loads SDL2 and resolves its entry points, once (any thread): null, with one Error line, when the library
// or one of them is missing. For the start of a subsystem, which then fails as when SDL2 refuses it.
const PlatSdlApi* PlatSdlLoad();
// The entry points, loaded first if they were not (any thread). Without them the program ends through the
// crash-report path, as a missing library ended its start before: callers that can do without SDL2 start
// with PlatSdlLoad.
const PlatSdlApi& PlatSdl();
