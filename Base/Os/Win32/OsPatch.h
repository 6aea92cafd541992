// OsPatch.h: the client replacing its own executable (the new image is written beside it as a copy, the
// copy is started, puts itself in place and starts the real executable, which cleans up), and the
// relaunch of the client with the arguments it was started with.
#pragma once

#include "Base/Rtl/Types.h"

// Paths are the program's wide Windows-form paths. Only the start-up and updater thread calls these.

// The executable's names: the real one (say "Vq", without an extension) and its copies, the real name
// with ".tmp" or ".000" to ".999". dest = the real name behind path (path without a copy's extension)
// followed by ext (u"" for the real name itself). False (dest empty) when it does not fit in chars.
bool OsPatchSiblingPath(wchar* dest, unsigned chars, const wchar* path, const wchar* ext);
// True when path names a copy: its extension is ".tmp" or three decimal digits.
bool OsPatchIsCopy(const wchar* path);

// Takes the patch lock (the lock file "CV-Mutex-OsPatch.lock" in the user's runtime folder), waiting for a
// process that still holds it; a second call while held returns at once. False, logged at Error, when the
// lock file cannot be had: the caller goes on unserialised.
bool OsPatchLock();
// Starts the executable at path with this process's arguments, and "-image" after them when imageFlag
// is set. False, logged at Error, when it cannot be started.
bool OsPatchLaunch(const wchar* path, bool imageFlag);
// Opens path for writing (no sharing; created when missing, never emptied) or for reading (shared
// reads; must exist): a descriptor to close with OsCloseFile, or -1. The first failure moves the existing
// file aside to the first of the names ".000" to ".099" that accepts it and tries again; later sharing
// violations are retried for up to timeoutMs.
int OsPatchOpenFile(const wchar* path, bool write, unsigned timeoutMs);
// Writes count bytes (bytes may be null when count is 0) as the whole file at path, mode 0755. True
// when every byte was written; false, logged at Error, otherwise.
bool OsPatchWriteFile(const wchar* path, const void* bytes, unsigned count, unsigned timeoutMs);
// Takes the patch lock and starts the new executable: with count bytes of image, written first as the
// copy ".tmp" (then ".000" to ".999" while a name cannot be written) beside target (null or invalid: the
// running executable); with count 0, target itself. The caller verified the image; this layer runs what
// it is given. Returns with the lock held for the rest of the process: the caller shuts the client down.
// Failing to write or to start is fatal.
void OsPatchWriteAndRun(const void* image, unsigned count, const wchar* target, bool imageFlag);
// Starts the running executable (its file as the system names it) again with its arguments, directly, never
// through a shell; true when started, with the patch lock held for the rest of the process, so that the new
// copy's start-up waits until this one has gone: the caller then shuts the client down. False, logged at
// Error, when it cannot be started; the lock is then as it was.
bool OsPatchRelaunch();
// True when this process was started by OsPatchLaunch of another (a patch step or a relaunch), and so
// carries on that process's run.
bool OsPatchContinuesRun();
// The first call of the start-up. A copy puts itself in place of the real executable and starts it:
// false, and this process must exit at once. The real executable deletes its ".tmp" copy and the ".000"
// to ".099" copies up to the first that is missing, and lets the lock go: true, carry on. Every
// failure of a copy also ends in true, with the copy running as the client.
bool OsPatchFinish();
