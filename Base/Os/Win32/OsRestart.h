// OsRestart.h: starting the program file again, as the client does before it quits to take an update.
#pragma once

// Starts a new copy of the program file with the arguments this one was given; 1 when it started, else 0
// (the caller then keeps running). The game thread.
unsigned OsRestartProgram();
