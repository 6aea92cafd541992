// PlatWindowLocal.h: what the window layer's files share: the system window behind a window id.
#pragma once

#include "Platform/Window/PlatWindow.h"

#include <SDL.h>

// Null when not a window.
SDL_Window* PlatWindowSdl(HPlatWindow window);
