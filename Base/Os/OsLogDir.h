// OsLogDir.h: the folder that the log and crash files go to.
#pragma once

#include "Base/Rtl/Types.h"

// Longest log folder in characters, terminator included.
constexpr unsigned OS_LOG_DIR_CHARS = 260;

// Copies the log folder into dest. When none is set yet it becomes the program's folder (with a
// trailing separator) and is created. False (dest empty) when the folder does not fit in chars or none
// can be had. Any thread; async-signal-safe, so the crash report can call it.
bool OsGetLogDir(unsigned chars, wchar* dest);

// Sets the log folder and creates it with its missing parents, only while none is set: true when this
// call set it. False when one was set already; false and logged when the path is too long (the folder
// stays unset) or cannot be created (it is set all the same). Any thread.
bool OsSetLogDir(const wchar* path);
