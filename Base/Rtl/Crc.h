// Crc.h: the standard CRC-32 (reflected, polynomial 0xEDB88320, complemented before and after).
#pragma once

#include "Base/Rtl/Types.h"

// CRC-32 of bytes bytes at data, continuing from crc: pass 0 to start, or an earlier result to go on over
// more bytes. Returns crc unchanged for 0 bytes. Null data with bytes > 0 asserts. Any thread.
uint32_t CrcCompute(uint32_t crc, const void* data, unsigned bytes);

// Test seam: the ways of computing, slowest first; CrcTestLimitWay keeps to the given way or a slower one
// even where the processor offers a faster (CRC_WAY_WIDE_FOLDING: no limit). Any thread.
enum : unsigned {
    CRC_WAY_TABLES = 0,       // eight bytes at a step through tables
    CRC_WAY_FOLDING = 1,      // carry-less multiplication on 16-byte registers
    CRC_WAY_WIDE_FOLDING = 2, // the same on 64-byte registers
};
void CrcTestLimitWay(unsigned way);
