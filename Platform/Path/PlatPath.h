// PlatPath.h: the program's Windows-form wide paths turned into the system's UTF-8 POSIX paths, the
// program's own folder, and folder creation.
#pragma once

#include "Base/Rtl/Types.h"

// Longest native path the calls below produce or accept, terminator included.
constexpr unsigned PLAT_PATH_NATIVE_BYTES = 4096;

// UTF-8 form of a wide path, with every "\" turned into "/". False (dest empty) when the path holds an
// unpaired surrogate or does not fit in destBytes. Async-signal-safe.
bool PlatPathToNative(char* dest, unsigned destBytes, const wchar* path);

// Folder of the running executable (from /proc/self/exe) with a trailing "/", as wide text; characters
// written, 0 (dest empty) when it cannot be read or does not fit. Async-signal-safe.
unsigned PlatPathGetProgramDir(wchar* dest, unsigned chars);

// Creates the folder of a wide path and its missing parents (mode 0777 less the umask). True when the
// folder exists afterwards; false when it cannot be made or a part of it is a file. Async-signal-safe.
bool PlatPathCreateDir(const wchar* path);
