// StrBlock.h: walking a block of packed, terminated strings (name lists stored in file chunks), and a copy
// of 32-bit words. Pure; any thread.
#pragma once

#include "Base/Rtl/Types.h"

// The string that starts at *cursor, when its terminator lies before end: *cursor moves just past the
// terminator. Null, with the cursor kept, when no terminator lies before end (a wide terminator must lie
// whole before end).
const char* StrNextInBlock(const char** cursor, const char* end);
const wchar* StrNextInBlock(const wchar** cursor, const wchar* end);

// Copies count 32-bit words forward from source to dest.
void CopyWords(uint32_t* dest, const uint32_t* source, unsigned count);
