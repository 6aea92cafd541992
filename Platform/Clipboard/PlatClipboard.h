// PlatClipboard.h: the clipboard's Unicode text.
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Types.h"

// The clipboard, behind an interface so that tests can script it (CPlatClipboardFake).
class CPlatClipboard {
public:
    // Appends the clipboard's text and a terminator to text: true; false, with text untouched, when the
    // clipboard holds no text or cannot be read.
    virtual bool GetText(TArray<wchar>* text) = 0;
    // Replaces the clipboard's contents with text (terminated); false when it cannot be set.
    virtual bool SetText(const wchar* text) = 0;

protected:
    ~CPlatClipboard() = default;
};

// The window system's clipboard while its video subsystem runs; before that, and in headless runs, a
// clipboard inside this process. The thread that runs the windows.
CPlatClipboard* PlatClipboardSystem();
