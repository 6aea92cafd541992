// CrcLocal.h: the CRC's seam for tests: which way of computing it may take.
#pragma once

#include "Base/Rtl/Crc.h"

// Test seam: the ways of computing, slowest first; CrcTestLimitWay keeps to the given way or a slower one
// even where the processor offers a faster (CRC_WAY_WIDE_FOLDING: no limit). Any thread.
enum : unsigned {
    CRC_WAY_TABLES = 0,       // eight bytes at a step through tables
    CRC_WAY_FOLDING = 1,      // carry-less multiplication on 16-byte registers
    CRC_WAY_WIDE_FOLDING = 2, // the same on 64-byte registers
};
void CrcTestLimitWay(unsigned way);
