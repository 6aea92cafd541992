// Ctf.cpp: the text-services framework's start-up, which finds no framework on this system.
#include "Base/Os/Win32/Ime/Ctf.h"

bool CtfInit() {
    // The window system hands composition and commits to the plain input-method mode; there is no
    // framework of text services to activate.
    return false;
}
