// PlatSdl.cpp: SDL2 loaded with its entry points at the first use.
#include "Platform/Library/PlatSdl.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"
#include "Platform/Library/PlatLibrary.h"

#include <SDL_syswm.h>

#include <type_traits>

static_assert(std::is_same_v<decltype(PlatSdlApi::SDL_GetWindowWMInfo), decltype(&::SDL_GetWindowWMInfo)>,
              "the window-manager call keeps SDL2's own type");

namespace {

// Why a bare system name: the loader then searches only the system's library paths, never the program's
// folder.
constexpr const char* PLAT_SDL_LIBRARY = "libSDL2-2.0.so.0";

PlatSdlApi s_platSdlApi;

const PlatSdlApi* PlatSdlBind() {
    PlatLibrary* library = PlatLibraryOpen(PLAT_SDL_LIBRARY);
    if (!library) {
        LogMsg(LOG_ERROR, "PlatSdlLoad: %s cannot be loaded; no windows, controllers or sound",
               PLAT_SDL_LIBRARY);
        return nullptr;
    }
    PlatSdlApi& api = s_platSdlApi;
    const char* missing = nullptr;
#define PLAT_SDL_RESOLVE(name) PlatLibraryResolve(library, #name, &api.name, &missing)&&
    const bool bound = PLAT_SDL_ENTRIES(PLAT_SDL_RESOLVE)
        PlatLibraryResolve(library, "SDL_GetWindowWMInfo", &api.SDL_GetWindowWMInfo, &missing);
#undef PLAT_SDL_RESOLVE
    if (!bound) {
        LogMsg(LOG_ERROR, "PlatSdlLoad: %s lacks %s; no windows, controllers or sound", PLAT_SDL_LIBRARY,
               missing);
        PlatLibraryClose(library);
        return nullptr;
    }
    return &api; // the library stays loaded for the process
}

} // namespace

const PlatSdlApi* PlatSdlLoad() {
    static const PlatSdlApi* const s_loaded = PlatSdlBind();
    return s_loaded;
}

const PlatSdlApi& PlatSdl() {
    const PlatSdlApi* api = PlatSdlLoad();
    if (!api)
        ASSERT_TEXT("PlatSdl: SDL2 (libSDL2-2.0.so.0) is missing or incomplete; the program cannot go on");
    return *api;
}
