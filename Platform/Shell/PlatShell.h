// PlatShell.h: the desktop's folders for launchers and user data, and the launcher files (".desktop"
// entries) that stand in for shortcuts: one that starts a program, one that opens a web address.
#pragma once

// Folders of PlatShellGetFolder.
enum : unsigned {
    PLAT_SHELL_APPS_ALL_USERS = 0, // launchers of every user: the first of $XDG_DATA_DIRS + "applications/"
    PLAT_SHELL_APPS_USER = 1,      // the user's launchers: $XDG_DATA_HOME (~/.local/share/) + "applications/"
    PLAT_SHELL_DESKTOP_USER = 2, // the user's desktop (XDG_DESKTOP_DIR, else ~/Desktop/), only when it exists
    PLAT_SHELL_DATA_USER = 3,    // the user's data: $XDG_DATA_HOME, else ~/.local/share/
};

// The folder as a native path ending with "/", terminated: its bytes without the terminator, or 0 (dest
// empty) when the system has none or it does not fit. Nothing is created. Any thread.
unsigned PlatShellGetFolder(unsigned folder, char* dest, unsigned bytes);

// Writes (creates or empties) the launcher file at the native path, with the default file mode: it is
// named nameUtf8 and starts the native program target with the arguments args (null-terminated; null for
// none), each given to the program exactly as written. False with the last error set on failure (a file
// left half written is removed). Any thread.
bool PlatShellWriteLauncher(const char* path, const char* nameUtf8, const char* target,
                            const char* const* args);
// The same for a launcher named nameUtf8 that opens the web address url.
bool PlatShellWriteLink(const char* path, const char* nameUtf8, const char* url);

// Whether a file can be written in the native folder: an unnamed temporary file is made there and let go,
// so nothing is left behind. False with the last error set. Any thread.
bool PlatShellProbeFolder(const char* folder);
