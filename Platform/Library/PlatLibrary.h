// PlatLibrary.h: shared libraries loaded at run time by their system names, and their entry points.
#pragma once

struct PlatLibrary;

// Loads the shared library of that system name ("libopenal.so.1"), resolving every symbol now: null when
// it cannot be loaded. The caller releases it with PlatLibraryClose. Any thread.
PlatLibrary* PlatLibraryOpen(const char* name);
// Address of the named entry point, or null when the library has none.
void* PlatLibrarySymbol(PlatLibrary* library, const char* name);
// Releases the library; false when the system refuses. Null is ignored (true).
bool PlatLibraryClose(PlatLibrary* library);
