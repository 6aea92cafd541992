// OsRestart.h: starting the program file again, as the client does before it quits to take an update.
#pragma once

// Starts a new copy of the program file with the arguments this one was given, which goes on only once this
// process has ended; 1 when it started (the caller then quits), else 0, logged at Error (the caller keeps
// running). The game thread.
unsigned OsRestartProgram();
