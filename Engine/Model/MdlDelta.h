// MdlDelta.h: the two variable-length integer codecs of compressed model files: a signed 16-bit step from
// a previous value, and runs of non-decreasing 32-bit values predicted from the two before each. Every
// number is little groups of bits, least significant first, bit 7 of a byte set when another follows.
#pragma once

#include <cstdint>

// Reads one word form (1 to 3 bytes) from *cursor, never past end, and stores previous plus or minus its
// magnitude (modulo 65536) in *result: 1. On failure (a byte missing, or bits 3-7 of the third byte set)
// logs "ExpandSignedDeltaVLEToWord() parse error lvl(n)" at Error and answers 0 with *cursor after the
// bytes already read and *result untouched. Any thread.
unsigned ExpandSignedDeltaVLEToWord(const uint8_t** cursor, const uint8_t* end, uint16_t* result,
                                    uint16_t previous);

// Decodes count dword forms (1 to 5 bytes each) from *cursor into (*out)[0 .. count-1], each a step up
// (bit 6 set) or down from the prediction last + (last - before last), both 0 at the start: 1, with *out
// advanced by count values and *cursor after the last byte read. The caller provides room for count values.
// On failure answers 0 with *out unmoved (values already stored stay) and *cursor where reading stopped;
// logs "ExpandUnsignedDeltaDeltaVLEToDword() parse error lvl(n)" at Error, except for a missing first
// byte of a number, which is not logged; a value below the one before it also logs the "decomp error"
// line with the value, last, before last and the magnitude. Count 0 succeeds at once. Any thread.
unsigned ExpandUnsignedDeltaDeltaVLEToDword(uint32_t** out, const uint8_t** cursor, const uint8_t* end,
                                            unsigned count);
