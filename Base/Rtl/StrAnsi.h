// StrAnsi.h: conversion between wide text and the system's narrow text: UTF-8 out, and in either UTF-8 or,
// for bytes that are not valid UTF-8, Windows-1252.
#pragma once

#include "Base/Rtl/Types.h"

// Wide text to the system's narrow text (UTF-8; an unpaired surrogate becomes U+FFFD). Bytes written
// without the terminator. A text that does not fit is cut before the first character that would not fit
// with the terminator. destChars 0 writes nothing and answers 0; a null dest or a size of (unsigned)-1
// asserts. Any thread.
unsigned StrToAnsi(char* dest, const wchar* source, unsigned destChars);

// The system's narrow text to wide: read as UTF-8 when the whole text is valid UTF-8, else as Windows-1252
// (each byte one character). Characters written without the terminator; a text that does not fit is cut
// at destChars - 1 (never inside a surrogate pair). destChars 0 answers 0; a null dest or a size of
// (unsigned)-1 asserts. Any thread.
unsigned StrFromAnsi(wchar* dest, const char* source, unsigned destChars);
