// Time.h: the clock every module reads: milliseconds, file time and calendar time since 2001.
#pragma once

#include <cstdint>

// Millisecond tick of the current context (the process tick until event contexts keep their own).
// Wraps at 32 bits: compare ticks only by signed difference.
uint32_t TimeGetMs();
