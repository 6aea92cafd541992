// PlatProcess.h: starting programs, the arguments this process was started with, the mode of executable
// images the program writes, and the lock file that lets one process at a time go on.
#pragma once

#include "Platform/Process/PlatExit.h"

// Makes writes to a pipe or socket whose reader has gone fail with an error instead of ending the process
// with SIGPIPE, for the whole process. False (errno kept) when the system refuses. Any thread.
bool PlatProcessIgnoreBrokenPipes();

// Starts the program at the native path with argv (argv[0] first, null-terminated) and this process's
// environment and folder; with mark (a "NAME=value" entry, null for none) added to its environment.
// Descriptors opened close-on-exec (all of the program's own) are not inherited. True when the program runs;
// false with the system's error in the last error (Platform/Error) and in *error (an errno value, when
// error is not null). Any thread.
bool PlatProcessSpawn(const char* path, const char* const* argv, const char* mark, int* error);
// True when this process's environment holds the entry mark ("NAME=value") as it stands. Any thread.
bool PlatProcessHasMark(const char* mark);

// The arguments this process was started with, argv[0] first, each followed by its terminator: the bytes
// written, or 0 when they cannot be read or do not fit in bytes. Any thread.
unsigned PlatProcessGetArgs(char* dest, unsigned bytes);

// Gives an executable image that the program wrote the mode 0755: its owner may change it, everyone may
// read and run it, nobody else may write it. False with the last error set on failure. Any thread.
bool PlatProcessSetImageMode(int file);

// Takes the lock file at the native path (created when missing), waiting without a time limit while
// another process holds it. The file is opened close-on-exec, so a started program never inherits the
// lock. The descriptor that holds it, or -1 with the last error set when the file cannot be opened or
// locked. A process that ends lets go of its locks. Any thread.
int PlatProcessLockTake(const char* path);
void PlatProcessLockRelease(int lock); // -1 is ignored

// Reads one line of standard input (without its line break, at most bytes - 1 bytes, the rest of a longer
// line dropped) into dest, terminated. False (dest empty) at the end of the input or on an error. The caller
// wipes what it read when it is a secret. Any thread; blocks until a line or the end arrives.
bool PlatProcessReadStdinLine(char* dest, unsigned bytes);
