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

// True when this process may write the folder of a wide path: it exists and files can be created in it, or
// it does not exist yet and its nearest existing parent folder lets it be made. Any thread.
bool PlatPathCanWriteDir(const wchar* path);

// ---- Beyond the crash path: these use the heap and are not for signal handlers. -------------------------

// Windows form of a native UTF-8 path: every "/" becomes "\". Characters written; 0 (dest empty) when
// the text is not valid UTF-8 or does not fit in chars. Any thread.
unsigned PlatPathFromNative(wchar* dest, unsigned chars, const char* native);

// Matches an existing path whose case differs: each component that does not exist as written is replaced
// in place by the first entry of its folder (in byte order) that equals it with "A".."Z" folded, which
// keeps the length. True when the whole path names an existing entry afterwards; false when some
// component has no match (the components from there on stay as written). Any thread.
bool PlatPathResolveCase(char* native);

// The user's folders as native paths ending with "/", terminated; bytes written without the terminator,
// 0 (dest empty) when the folder cannot be had or does not fit. None is created. Any thread.
unsigned PlatPathGetHomeDir(char* dest, unsigned bytes);   // $HOME, else the password database
unsigned PlatPathGetConfigDir(char* dest, unsigned bytes); // $XDG_CONFIG_HOME, else home + ".config/"
unsigned PlatPathGetDocumentsDir(char* dest,
                                 unsigned bytes);           // XDG documents folder, else home + "Documents/"
unsigned PlatPathGetTempDir(char* dest, unsigned bytes);    // $TMPDIR, else "/tmp/"
// The user's runtime folder, where locks and local sockets live: $XDG_RUNTIME_DIR, else the product's
// folder under the configuration folder ("Tarnholm/"), which alone of these is made (mode 0700) when missing.
unsigned PlatPathGetRuntimeDir(char* dest, unsigned bytes);
unsigned PlatPathGetCurrentDir(char* dest, unsigned bytes); // the process's current folder
// Absolute file of the module that holds address (null: the executable), terminated; bytes written
// without the terminator, 0 (dest empty) when it cannot be read or does not fit. Any thread.
unsigned PlatPathGetModuleFile(const void* address, char* dest, unsigned bytes);
// Makes a native folder the process's current folder; false (errno kept) on failure. Any thread.
bool PlatPathSetCurrentDir(const char* native);
