// PlatLibrary.cpp: shared libraries through the dynamic loader.
#include "Platform/Library/PlatLibrary.h"

#include "Base/Rtl/Log.h"

#include <dlfcn.h>

// Wraps the loader's handles as opaque pointers and binds a table of entry points in one step:
// open, resolve, and on failure log and release.
PlatLibrary* PlatLibraryOpen(const char* name) {
    return (PlatLibrary*)dlopen(name, RTLD_NOW | RTLD_LOCAL);
}

void* PlatLibrarySymbol(PlatLibrary* library, const char* name) {
    return dlsym(library, name);
}

bool PlatLibraryClose(PlatLibrary* library) {
    return !library || dlclose(library) == 0;
}

bool PlatLibraryBind(const char* name, const char* who, const char* without,
                     bool (*resolve)(PlatLibrary* library, const char** missing)) {
    PlatLibrary* library = PlatLibraryOpen(name);
    if (!library) {
        LogMsg(LOG_ERROR, "%s: %s cannot be loaded; %s", who, name, without);
        return false;
    }
    const char* missing = nullptr;
    // A resolver that returns false must have set missing first, because the log line prints it as
    // a string.
    if (!resolve(library, &missing)) {
        LogMsg(LOG_ERROR, "%s: %s lacks %s; %s", who, name, missing, without);
        PlatLibraryClose(library);
        return false;
    }
    // The handle is not passed back, so the resolved pointers stay valid without the caller
    // holding anything.
    return true;
}
