// PlatExit.cpp: _exit.
#include "Platform/Process/PlatExit.h"

#include <unistd.h>

// The system passes on only the low eight bits of code.
void PlatProcessExitNow(int code) {
    _exit(code);
}
