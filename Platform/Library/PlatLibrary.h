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

// Resolves the entry point called name into *entry (a pointer to a function of that entry's type): false,
// with name in *missing, when the library has none. For tables of entry points resolved in a row.
template <typename T>
bool PlatLibraryResolve(PlatLibrary* library, const char* name, T* entry, const char** missing) {
    *entry = reinterpret_cast<T>(PlatLibrarySymbol(library, name));
    if (!*entry) *missing = name;
    return *entry != nullptr;
}

// Loads the library of that system name and resolves its table with resolve (a row of PlatLibraryResolve
// calls), keeping it loaded for the process: false, with one Error line "who: name cannot be loaded;
// without" or "who: name lacks entry; without" and the library released, when either fails.
bool PlatLibraryBind(const char* name, const char* who, const char* without,
                     bool (*resolve)(PlatLibrary* library, const char** missing));
