// Base64.h: Base64 text of bytes (standard alphabet, "=" padding) and back.
#pragma once

#include "Base/Rtl/Types.h"

// Characters that Base64Encode may write for sourceBytes bytes, NUL included: 4n/3 + 4. Sizes whose text
// would not fit in 32 bits are a fatal assertion.
unsigned Base64EncodeSize(unsigned sourceBytes);
// Bytes that Base64Decode may write for sourceChars characters: 3n/4 + 3.
unsigned Base64DecodeSize(unsigned sourceChars);

// Writes the Base64 text of source and a NUL into dest; returns the characters written, NUL included (1 for
// no bytes). source and dest are not null and destChars >= Base64EncodeSize(sourceBytes). Any thread.
unsigned Base64Encode(const void* source, unsigned sourceBytes, char* dest, unsigned destChars);

// Decodes source by groups of 4 characters while 4 remain and returns the bytes written. The data ends at
// padding or at the first character outside the alphabet ("-" reads as "/"); text that ends early or leaves
// characters over is logged at Error, and what was decoded before stays. source and dest are not null and
// destBytes >= Base64DecodeSize(sourceChars). Any thread.
unsigned Base64Decode(const char* source, unsigned sourceChars, void* dest, unsigned destBytes);
