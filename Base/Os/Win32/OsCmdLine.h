// OsCmdLine.h: the process's command line as one wide text, the form the command-line parser reads.
#pragma once

#include "Base/Rtl/Types.h"

// The program's name and its arguments separated by blanks; an argument that is empty or holds a blank,
// tab, line break or 0x1A is put in double quotes. Arguments are read as the system's narrow text (UTF-8,
// else Windows-1252). Captured at start-up; the text lives as long as the process. Never null (empty,
// with a line logged at Error, when the process was started without even a program name). Any thread.
const wchar* OsGetCommandLine();
