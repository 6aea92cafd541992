// In.h: the client's own installation: installing and uninstalling itself (its folder, its executable,
// its launchers and its registry-store values, rolled back in reverse when a step fails), the values the
// installation records, the installer texts, the user data folder, and the install folder: the proposed
// one, the check that a folder is usable and the folder dialog.
#pragma once

#include "Base/Rtl/Str.h"
#include "Base/Rtl/Types.h"
#include "Platform/Window/PlatWindow.h"

#include <cstdint>

// Installer texts, by index: 0 the product's display name, 1 the location label, 2 the folder-list label,
// 3 the folder dialog's title, 4 "invalid folder name", 5 "the folder cannot be created", 6 OK, 7 Cancel,
// 8 the default root of the install folder, 9 and 10 the names of the web-site and support-site
// launchers, 11 and 12 their addresses, 13 "not enough disk space" (needed and available MB, two "%u"),
// 14 "uninstall completed".
constexpr unsigned IN_TEXTS = 15;
// Free space an installation needs, in MB of 1,000,000 bytes.
constexpr unsigned IN_NEEDED_MB = 3600;

// Every call below is for the start-up thread, after InInit (before it they assert).

// Keeps the 15 texts (the pointers: the texts must live as long as the process) and sets the registry
// folder "Software\Corvane\<product name>". gameGuid named the game to a games list that this system
// does not have. A second call asserts.
void InInit(const char* const texts[IN_TEXTS], const Guid& gameGuid);

// Installs the program to targetPath: its folder, the image (written beside as the ".tmp" copy when the
// running program is targetPath itself), the registry folder's "Path" and "Src", and the launchers; then
// starts the written program (with "-image" when imageFlag is set), which holds the patch lock for the
// rest of this process. False when a required step failed: what was done is undone, last first, and
// nothing is started. image must hold imageBytes (> 0) bytes.
bool InInstall(const void* image, unsigned imageBytes, const wchar* targetPath, bool imageFlag);
// Uninstalls the installation recorded in "Path" (nothing when there is none): launchers, values, the
// program, the ".dat" and ".tmp" files beside it and the ".log" files of its folder, then the registry
// folder; ends with the completion message.
void InUninstall();

// "Path" made absolute: true, or false with dest empty.
bool InGetPath(unsigned chars, wchar* dest);
void InGetCdPath(wchar* dest, unsigned chars); // "CD"; empty when absent
int32_t InGetTerritory();                      // "Territory"; -1 when absent
// Write "Territory" or "Chapter <chapter>" = "1" under each root that holds "Path" (nothing without one).
void InSetTerritory(int32_t territory);
void InSetChapter(unsigned chapter);
// The user's documents folder joined with the display name.
void InGetUserDataPath(wchar* dest, unsigned chars);
// 1 when the install folder (InGetDefaultFolder) can be written: go on. Otherwise shows text 5 with caption
// text 0 and answers 0: stop. Nothing is ever run elevated.
unsigned InCheckAdmin();
// Nothing: no elevated copy is ever started.
void InRelaunchElevated();
const char* InStrGet(unsigned index);                        // index above 14 asserts
void InStrGetW(unsigned index, unsigned chars, wchar* dest); // the text as wide text

// ---- The install folder ----

// The display name as wide text (the name of the folder added to a chosen parent).
const wchar* IInStrGetLocalizedGameName();
// The proposed install folder: the recorded installation's folder; else the running program's folder
// (unless it is the setup program); else the user's data folder (~/.local/share) joined with the display
// name when that folder can be created and written; else the home folder joined with the display name.
void InGetDefaultFolder(unsigned chars, wchar* dest);
// The folder dialog: true with the chosen (checked) folder in path; false when cancelled or when no window
// can be shown. path holds the initial text on entry.
bool InChooseFolder(unsigned chars, wchar* path);
// True when the folder can be created, written and has IN_NEEDED_MB free; path then holds its absolute
// form. Otherwise shows why (owner is unused: message boxes here have no owner) and returns false. A
// folder that the check created is removed again; folders that existed before are left alone.
bool InCheckFolder(HPlatWindow owner, unsigned chars, wchar* path);
