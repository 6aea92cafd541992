// PlatChild.h: a program run with a fixed argument list, never through a shell, whose standard output and
// error its caller reads through two pipes.
#pragma once

// One started program. The pipes are the caller's read ends; -1 once closed.
struct PlatChild {
    int pid = -1;
    int out = -1; // its standard output
    int err = -1; // its standard error
};

// Starts the program argv[0] (searched on PATH when it holds no "/") with argv (null-terminated) and this
// process's environment; standard input reads from /dev/null, standard output and error go to the pipes.
// Nothing of this process's close-on-exec descriptors is inherited. True with *child filled; false with
// the system's error in *error (an errno value, may be null), the last error set and nothing left open.
// Any thread.
bool PlatChildStart(const char* const* argv, PlatChild* child, int* error);
// Reads up to bytes from one of the child's pipes, waiting for them: the bytes read, 0 when every writer
// has closed it, -1 on an error. Any thread; one reader per pipe.
int PlatChildRead(int pipe, void* buffer, unsigned bytes);
// Waits until the program has ended, leaving it unreaped, so that its id cannot be reused meanwhile.
void PlatChildWaitEnd(const PlatChild* child);
// Ends the program at once (SIGKILL). Only before PlatChildReap. Any thread.
void PlatChildKill(const PlatChild* child);
// Reaps the program (waiting for it) and closes both pipes: true with its exit code when it ended by
// itself, false when a signal ended it.
bool PlatChildReap(PlatChild* child, int* exitCode);
