// PlatClipboardFake.h: a clipboard for tests: holds what the test scripted and records every call.
#pragma once

#include "Platform/Clipboard/PlatClipboard.h"

#include <string>
#include <vector>

class CPlatClipboardFake final : public CPlatClipboard {
public:
    bool hasText = false;           // whether GetText finds text
    std::u16string text;            // the clipboard's text; SetText stores here
    bool failGet = false;           // GetText cannot read the clipboard
    bool failSet = false;           // SetText cannot set it (text stays)
    std::vector<std::string> calls; // "GetText" and "SetText" in order

    bool GetText(TArray<wchar>* text) override;
    bool SetText(const wchar* text) override;
};
