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
    const bool bound = PlatLibraryBind(PLAT_SDL_LIBRARY, "PlatSdlLoad", "no windows, controllers or sound",
                                       [](PlatLibrary* library, const char** missing) {
                                           PlatSdlApi& api = s_platSdlApi;
#define PLAT_SDL_RESOLVE(name) PlatLibraryResolve(library, #name, &api.name, missing)&&
                                           return PLAT_SDL_ENTRIES(PLAT_SDL_RESOLVE)
                                               PlatLibraryResolve(library, "SDL_GetWindowWMInfo",
                                                                  &api.SDL_GetWindowWMInfo, missing);
#undef PLAT_SDL_RESOLVE
                                       });
    return bound ? &s_platSdlApi : nullptr; // the library stays loaded for the process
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
