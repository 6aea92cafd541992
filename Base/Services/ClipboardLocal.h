// ClipboardLocal.h: the clipboard's seam for tests: the clipboard used.
#pragma once

#include "Base/Services/Clipboard.h"

// Test seam: the clipboard used; null restores the system's.
void ClipboardSetPlatform(CPlatClipboard* clipboard);
