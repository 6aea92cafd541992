// Crc.h: the standard CRC-32 (reflected, polynomial 0xEDB88320, complemented before and after).
#pragma once

#include "Base/Rtl/Types.h"

// CRC-32 of bytes bytes at data, continuing from crc: pass 0 to start, or an earlier result to go on over
// more bytes. Returns crc unchanged for 0 bytes. Null data with bytes > 0 asserts. Any thread.
uint32_t CrcCompute(uint32_t crc, const void* data, unsigned bytes);
