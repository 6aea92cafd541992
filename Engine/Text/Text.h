// Text.h: the localised-text service the frame toolkit uses to turn coded strings into display text.
#pragma once

#include "Base/Rtl/Types.h"

#include <cstdint>

// Receives one finished decode: param as given to TextDecode, text valid only during the call.
using FTextDecodeResult = void (*)(void* param, const wchar* text);

// Starts decoding a coded string (0-terminated 16-bit words) into display text; the result procedure is
// called with (param, text) on the toolkit's thread from TextUpdate. Several requests for the same
// (proc, param) may be outstanding. The coded string is copied; a null one decodes to empty text.
// Returns a request id, never 0. A null proc is a fatal assertion. The toolkit's thread.
unsigned TextDecode(const wchar* coded, FTextDecodeResult proc, void* param);

// Cancels every pending request of (proc, param); none pending: nothing happens. The toolkit's thread.
void TextDecodeCancel(FTextDecodeResult proc, void* param);

// The text system's per-frame update: delivers the finished decodes, oldest first. A procedure called
// from here may start decodes (delivered on a later update) or cancel pending ones. The toolkit's thread.
void TextUpdate();

// Hands the text system the table of strings that code must not encode: count bits, bit i set for text id
// i. The table must outlive the process. The game thread, at the client's creation.
void TextSetSecureStrings(unsigned count, const uint8_t* bits);
