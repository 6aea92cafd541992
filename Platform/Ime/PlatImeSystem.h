// PlatImeSystem.h: what the window layer tells the window system's input method about text events.
#pragma once

#include "Base/Rtl/Types.h"
#include "Platform/Window/PlatWindow.h"

// The input method's composition is now text (UTF-8; empty ends it) with the caret at character start
// and length characters selected after it. Posts the composition messages to window. Window thread.
void PlatImeSystemOnEditing(HPlatWindow window, const char* textUtf8, int start, int length);
// Committed text (UTF-8). While a composition runs it becomes its result (WM_IME_COMPOSITION with
// GCS_RESULTSTR, then WM_IME_ENDCOMPOSITION) and true; otherwise false and the caller posts it as WM_CHAR.
bool PlatImeSystemOnCommit(HPlatWindow window, const char* textUtf8);
