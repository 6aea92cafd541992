// Time.cpp: the context-aware clock readers.
#include "Base/Rtl/Time.h"

#include "Base/Os/Win32/Exe/ExeClock.h"

uint32_t TimeGetMs() { return ExeGetMs(); }
