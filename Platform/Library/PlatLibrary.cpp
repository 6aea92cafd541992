// PlatLibrary.cpp: shared libraries through the dynamic loader.
#include "Platform/Library/PlatLibrary.h"

#include <dlfcn.h>

PlatLibrary* PlatLibraryOpen(const char* name) {
    return (PlatLibrary*)dlopen(name, RTLD_NOW | RTLD_LOCAL);
}

void* PlatLibrarySymbol(PlatLibrary* library, const char* name) {
    return dlsym(library, name);
}

bool PlatLibraryClose(PlatLibrary* library) {
    return !library || dlclose(library) == 0;
}
