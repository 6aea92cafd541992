// Clipboard.h: copy and paste of Unicode text for the edit controls.
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Types.h"

class CPlatClipboard;

// Appends the clipboard's text, at most maxChars (> 0) - 1 characters (a surrogate pair is never split), and
// a terminator to text, which must be empty; returns the array's text. The empty text when the clipboard
// holds no text or cannot be read. The thread that runs the windows.
const wchar* ClipboardGetText(unsigned maxChars, TArray<wchar>* text);

// Replaces the clipboard's contents with a copy of text; nothing is set when the clipboard cannot be
// written (logged at Error). The thread that runs the windows.
void ClipboardSetText(const wchar* text);
